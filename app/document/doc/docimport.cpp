// Paste from File (the file's picture or layers added to the image, centred) and Import from
// File (the image's stack replaced by the file's). The file is read, and for a paste
// converted, before the undo step is recorded, so a file that cannot be read leaves the
// document and its undo list as they were.
#include <imagesinks.h>
#include <imgio.h>
#include <layerfiles.h>
#include <maskfilter.h>

#include <strings.h>

#include <cstring>
#include <memory>

#include "docclip.h"

using ZkWA2000::WA;

namespace {

// Brings a picture or a layered file into the open document, either as extra layers or as a
// replacement for the whole stack. Both commands take the path from the image dialog, let its
// extension choose between the picture reader and the layer reader, and change m_layers only once
// the reading has succeeded. A paste also brings the pixels to the document's type and renames the
// layers, while an import hands the file's stack over as it was read. Both return 0 when done, 1
// for a cancelled dialog, and 16 or 27 after recording an error.
const char *const kImpStepName = "Paste From File";  // string 10243

// Hands the code back so that a caller can record the error and leave in one statement.
int ImpError(int code, int line, const char *path) {
  DocHost()->RecordError(code, "Lvex40Doc", line, path);
  return code;
}

// Layered when the extension, dot included, is that of "*.LVD" (10210) or "*.PSD" (10114).
bool ImpLayered(const char *path) {
  // The later of the two separators counts, so a dot in a folder name is not taken for the
  // extension: "a.psd/photo" is searched from "/photo" and has none.
  const char *slash = strrchr(path, '/');
  const char *back = strrchr(path, '\\');
  if (back > slash) slash = back;
  const char *dot = strrchr(slash ? slash : path, '.');
  return dot && (strcasecmp(dot, DocText(10210) + 1) == 0 || strcasecmp(dot, DocText(10114) + 1) == 0);
}

// A single picture; null when it could not be read.
WA *ImpReadPicture(const char *path) {
  char buffer[MAX_PATH];
  std::strncpy(buffer, path, sizeof buffer - 1);
  // strncpy writes no terminator when the path fills the buffer, so it is set here and a longer
  // path is cut.
  buffer[sizeof buffer - 1] = 0;
  std::unique_ptr<CProgress> progress(DocHost()->MakeProgress(70));
  CReadFileWA sink;
  int ok = ImExp_ReadFile(&sink, DocHost()->MainWindow(), buffer, 0xFFFF, progress.get(), nullptr, 0);
  return ok ? sink.TakeImage() : nullptr;
}

// Returns a manager tied to no document, with one reference for the caller, or null.
CLayersManager *ImpReadLayers(const char *path) {
  CLayersManager *m = new CLayersManager(static_cast<CLayersDocument *>(nullptr));
  bool ok = false;
  try {
    CFile f(path, CFile::modeRead | CFile::shareDenyWrite);
    CRWLayers rw(m, &f);
    // A file without layers counts as unreadable, so callers may rely on there being a layer at
    // index 0.
    ok = rw.ReadLayers(TRUE) && m->GetLayerCount() > 0;
  } catch (CException *e) {
    // MFC throws its exceptions as pointers, and the catcher has to delete them.
    e->Delete();
  } catch (...) {
  }
  if (!ok) {
    m->Release();
    return nullptr;
  }
  return m;
}

// Clearing the link group suits a layer pasted alone: its partners did not come along, and its old
// id could match a group already in the image.
void ImpUniqueName(CLvex40Doc *doc, CLayer *l, BOOL unlink) {
  LAYEROPTIONS o = l->GetOptions();
  o.name = doc->MakeUniqueLayerName(o.name, FALSE, nullptr);
  if (unlink) o.linkGroup = 0;
  l->SetOptions(&o);
}

}  // namespace

int CLvex40Doc::PasteFromFile() {
  CString path;
  if (!DocHost()->OpenImageDialog(path)) return 1;
  if (!m_layers) return ImpError(16, __LINE__, nullptr);
  const int docType = m_layers->PixelType();
  CLayer *single = nullptr;
  CLayersManager *stack = nullptr;
  int w = 0, h = 0;
  if (!ImpLayered(path)) {
    WA *img = ImpReadPicture(path);
    if (!img) return ImpError(27, __LINE__, path);
    w = img->GetW(), h = img->GetH();
    try {
      single = new CLayer(img, POINT{0, 0}, FALSE, nullptr, 0);
    } catch (...) {
      img->Release();
      return ImpError(16, __LINE__, nullptr);
    }
    img->Release();
    ImpUniqueName(this, single, FALSE);
    if (single->PixelType() != docType && !ConvertLayerPixelType(single, docType, TRUE, FALSE)) {
      single->Release();
      return ImpError(16, __LINE__, nullptr);
    }
  } else {
    stack = ImpReadLayers(path);
    if (!stack) return ImpError(27, __LINE__, path);
    w = stack->Width(), h = stack->Height();
    if (stack->PixelType() != docType) {
      for (int i = 0; i < stack->GetLayerCount(); ++i) {
        CLayer *l = stack->GetLayerAt(i);
        WA *img = l ? l->GetImage() : nullptr;
        if (!img) continue;
        PALETTEENTRY pal[256] = {};
        const int t = img->GetType();
        // The entry count follows the depth: 8 bits give 1 << 8 = 256 entries, exactly what pal
        // holds. Other types leave pal zeroed.
        if (t == 1 || t == 2 || t == 4) img->GetPaletteEntries(0, WORD(1 << img->GetBPP()), pal);
        WA *conv = ConvertWAPixelType(docType, img, pal, nullptr, nullptr, nullptr, nullptr, FALSE);
        img->Release();
        if (!conv) {
          stack->Release();
          return ImpError(16, __LINE__, nullptr);
        }
        l->SetImage(conv);
        conv->Release();
      }
      // Set only after the loop, when each layer that has an image has been converted.
      stack->SetPixelType(docType);
    }
  }
  const int recorded = CreateBackup(kImpStepName);
  const POINT off = PasteCentre(ImageWidth(), ImageHeight(), w, h);
  // Reverts only if this paste recorded a step; otherwise an earlier step of the user's would be
  // taken back.
  auto failInsert = [&]() {
    if (recorded) RevertLastBackup();
    return ImpError(16, __LINE__, nullptr);
  };
  if (single) {
    // The layer was created at 0,0, so its origin can be set outright. Layers from a file are
    // offset instead, which keeps their positions relative to one another.
    single->MoveTo(off);
    int ok = InsertLayer(GetActiveLayer(), single, TRUE, TRUE, TRUE);
    single->Release();
    if (!ok) return failInsert();
    SetModifiedFlag(TRUE);
    return 0;
  }
  if (stack->GetLayerCount() == 1) {
    CLayer *l = stack->GetLayerAt(0);
    l->Offset(off.x, off.y);
    ImpUniqueName(this, l, TRUE);
    // This reference keeps the layer alive when the stack that held it is released on the next
    // line.
    l->AddRef();
    stack->Release();
    int ok = InsertLayer(GetActiveLayer(), l, TRUE, TRUE, TRUE);
    l->Release();
    if (!ok) return failInsert();
  } else {
    // the pasted groups take ids above the image's largest, so they join none of its groups
    RaisePastedLinkGroups(m_layers, stack);
    for (int i = 0; i < stack->GetLayerCount(); ++i) {
      CLayer *l = stack->GetLayerAt(i);
      l->Offset(off.x, off.y);
      ImpUniqueName(this, l, FALSE);
      if (!m_layers->CanAddLayer(l)) continue;
      LockLayers();
      int r = m_layers->AddLayer(l);
      UnlockLayers();
      // AddLayer reports success as 0, whereas InsertLayer reports it as non-zero.
      if (r != 0) {
        stack->Release();
        return failInsert();
      }
    }
    stack->Release();
  }
  DocHost()->UpdateLayerPalette(this);
  DocHost()->UpdateNavigator();
  InvalidateImageRect(nullptr, FALSE, FALSE);
  SetModifiedFlag(TRUE);
  return 0;
}

int CLvex40Doc::ImportFromFile() {
  CString path;
  if (!DocHost()->OpenImageDialog(path)) return 1;
  CLayersManager *stack = nullptr;
  if (!ImpLayered(path)) {
    WA *img = ImpReadPicture(path);
    if (!img) return ImpError(27, __LINE__, path);
    try {
      stack = new CLayersManager(this, img);
    } catch (...) {
      stack = nullptr;
    }
    img->Release();
    if (!stack) return ImpError(16, __LINE__, nullptr);
  } else {
    stack = ImpReadLayers(path);
    if (!stack) return ImpError(27, __LINE__, path);
  }
  CreateBackup(kImpStepName);
  SetActiveLayer(nullptr, FALSE, FALSE);
  // The old stack is kept, unreleased, until the new one is attached, so that a failure can put it
  // back.
  CLayersManager *old = m_layers;
  m_hasLayers = FALSE;
  m_layers = nullptr;
  DocHost()->WaitCursor(TRUE);
  int r = 0;
  if (AttachLayersManager(stack)) {
    if (old) old->Release();
  } else {
    m_layers = old;
    m_hasLayers = old != nullptr;
    if (old && m_redraw) ResizeRedraw(old->Width(), old->Height());
    r = ImpError(16, __LINE__, nullptr);
  }
  stack->Release();
  DocHost()->UpdateLayerPalette(this);
  DocHost()->UpdateNavigator();
  InvalidateImageRect(nullptr, TRUE, FALSE);
  m_sourceValid = 0;
  ResetAllViews();
  MarkChanged();
  SetActiveLayer(GetActiveLayer(), TRUE, FALSE);
  SetModifiedFlag(TRUE);
  DocHost()->WaitCursor(FALSE);
  return r;
}
