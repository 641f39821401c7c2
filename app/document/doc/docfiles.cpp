// Document files and transfer: a new image from a creation record, opening (layered files by
// their first four bytes, every other file through imgio), reloading, saving by extension,
// exporting a copy, and the layered stream of OLE storages and the clipboard.
#include <imagesinks.h>
#include <imgio.h>
#include <layerfiles.h>

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "docclip.h"
#include "docrecord.h"
#include "lvex40doc.h"
#include "readahead.h"

using ZkWA2000::WA;

namespace {

// The longest path accepted is 259 characters. Callers refuse a length of 260 or more before
// copying into a buffer of this size, so the copy cannot cut a path short.
const size_t kMaxPath = 260;  // imgio's path buffer, terminator included
// Size in bytes of the buffer with which Serialize moves its temporary file into the archive.
const size_t kCopyPiece = 2097152;

// The last four characters of the path equal ext (".LVD", ".PSD") in any case.
bool HasExt(const char *path, const char *pattern) {
  // The pattern must have at least four characters, since only its last four are compared: "*.LVD"
  // is matched as ".LVD".
  const char *ext = pattern + std::strlen(pattern) - 4;
  size_t n = path ? std::strlen(path) : 0;
  // The length test guards the pointer arithmetic. A null path counts as length 0 and so gives
  // false.
  return n >= 4 && strncasecmp(path + n - 4, ext, 4) == 0;
}
// The pattern is the same text that SaveFilter offers in the dialog, so changing that text also
// changes which files count as the program's own.
bool IsOwnExt(const char *path) { return HasExt(path, DocText(10210)); }
// Used for saving only, where the extension picks the writer; opening goes by IsLayeredFile.
bool IsLayeredExt(const char *path) { return IsOwnExt(path) || HasExt(path, DocText(10114)); }

// Keeps the application's progress setting at 0 while the layered stream runs.
struct ProgressOff {
  int saved;
  // The destructor puts the old value back, which also covers the exceptions Serialize throws.
  ProgressOff() : saved(DocHost()->progressSetting) { DocHost()->progressSetting = 0; }
  ~ProgressOff() { DocHost()->progressSetting = saved; }
};

struct ProgressHolder {
  // The pointer is reachable from outside so that a caller can close the progress window before
  // the holder leaves its scope.
  std::unique_ptr<CProgress> p;
  explicit ProgressHolder(UINT id) : p(DocHost()->MakeProgress(id)) {}
  CProgress *get() { return p.get(); }
};

}  // namespace

// ---------------------------------------------------------------------------------------
// attaching content

namespace {

// The picture a read left in the sink, with the file's resolution, and its transparency (null
// without one).
WA *TakePicture(CReadFileWA &sink, WA **trans) {
  // The caller owns one reference to each returned picture and releases it. The sink must hold an
  // image, as the result is used without a test.
  WA *img = sink.TakeImage();
  *trans = sink.TakeTransparency();
  // A resolution of zero or less leaves the picture's own value. Only the low 16 bits are kept, so
  // 300 stays 300.
  if (sink.XRes() > 0) img->SetXRes(sink.XRes() & 0xFFFF);
  if (sink.YRes() > 0) img->SetYRes(sink.YRes() & 0xFFFF);
  return img;
}

// Gives an empty document the stack of a picture read with its transparency: one layer whose
// mask is the transparency, named and locked in place as the layer of a picture without one.
int AttachMaskedPicture(CLvex40Doc *doc, WA *img, WA *trans) {
  try {
    CLayer *l = new CLayer(img, POINT{0, 0}, TRUE, trans, 0);
    CLayersManager *m;
    try {
      m = new CLayersManager(doc, l);
    } catch (...) {
      // No stack took the layer, so the reference from new is dropped here before the outer
      // handler turns the failure into 0.
      l->Release();
      throw;
    }
    l->Release();  // the stack holds it
    l->SetName(m->MakeUniqueLayerName(l->GetName(), FALSE, l));
    l->SetPositionLock(TRUE);
    // The document takes its own reference, so the local one is released whether or not the attach
    // succeeded.
    const int r = doc->AttachLayersManager(m);
    m->Release();
    return r;
  } catch (...) {
    return 0;
  }
}

}  // namespace

int CLvex40Doc::AttachLayersManager(CLayersManager *m) {
  // A document that already has a stack refuses another, which is why Reload clears m_hasLayers
  // first.
  if (m_hasLayers || !m) return 0;
  try {
    m_closing = 0;
    m_modifiedRect = RECT{};
    // The new reference is taken before the old stack is released, so passing the stack already
    // held would not destroy it.
    m->AddRef();
    if (m_layers) m_layers->Release();
    m_layers = m;
    m->SetDocument(this);
    ResizeRedraw(m->Width(), m->Height());
    // Memory is on offer only during OnOpenDocument. It has to be handed over before
    // EnsureComposite, which sets up the composite.
    if (m_openComposite) m->TakeCompositeMemory(m_openComposite, m_openCoverage);
    m->EnsureComposite(m->PixelType());
    m_sourceValid = 0;
    for (int i = 0; i < m->GetLayerCount(); ++i) {
      CLayer *l = m->GetLayerAt(i);
      LAYEROPTIONS o = l->GetOptions();
      // a layer without a name (the new image's first) gets one too
      if (o.name.IsEmpty() || m->FindLayerExcept(o.name, l)) {
        // The loop runs upwards, so of two layers with the same name the one at the lower index is
        // renamed, and the other then keeps its name.
        o.name = m->MakeUniqueLayerName(o.name, FALSE, l);
        l->SetOptions(&o);
      }
      // The layer from AttachMaskedPicture has a mask and so does not get this lock.
      if (!l->HasMask()) l->SetTransparencyLock(TRUE);
    }
    // The stack may arrive without an active layer, and the first then becomes active. The count
    // test keeps index 0 from being used on an empty stack.
    if (!m->GetActiveLayer() && m->GetLayerCount()) m->SetActiveLayerAt(0);
    MarkChanged();
    m_needFullRecompose = 1;
    // Set last, so an attach that fails on the way leaves the document without the flag and open
    // to another try.
    m_hasLayers = TRUE;
    return 1;
  } catch (const layer_error &) {
    // m_layers may already hold the new stack with its reference at this point; Reload releases it
    // when it restores the old one. Exceptions other than layer_error pass through to the caller.
    return 0;
  }
}

// The caller keeps its own reference to the picture and still has to release it, as OnOpenDocument
// and Reload do.
int CLvex40Doc::AttachWA(WA *wa) {
  if (m_hasLayers || !wa) return 0;
  CLayersManager *m;
  try {
    m = new CLayersManager(this, wa);
  } catch (...) {
    return 0;
  }
  int r = AttachLayersManager(m);
  m->Release();
  return r;
}

// The meaning of a to d depends on kind: 0 takes a picture in a and its file name in b, 2 takes
// width, height, resolution and background colour, 3 takes a finished stack in b, and 4 takes a
// layer in a. An unknown kind returns 0 without a message, while the other failures show one.
int CLvex40Doc::OnCreateImage(int kind, INT_PTR a, INT_PTR b, INT_PTR c, INT_PTR d) {
  CLayersManager *m = nullptr;
  try {
    switch (kind) {
      case 0:
        if (!a) throw layer_err_params();
        m = new CLayersManager(this, reinterpret_cast<WA *>(a));
        break;
      case 2:
        // The limits are tested on the full INT_PTR values before they are narrowed to int. A side
        // of 30000 passes, 30001 is refused.
        if (a < 1 || b < 1 || a > 30000 || b > 30000) throw layer_err_params();
        m = new CLayersManager(16, this, int(a), int(b), DWORD(c), COLORREF(d), FALSE);
        break;
      case 3:
        m = reinterpret_cast<CLayersManager *>(b);
        if (!m) throw layer_err_nomemory();
        // The caller keeps its reference; this one balances the Release after the attach, which
        // the other kinds owe for their new.
        m->AddRef();
        break;
      case 4:
        if (!a) throw layer_err_params();
        m = new CLayersManager(this, reinterpret_cast<CLayer *>(a));
        break;
      default:
        return 0;
    }
  } catch (const layer_err_nomemory &) {
    // The handler for lack of memory must stand before the general one, or its separate message
    // would never show. A null stack in kind 3 ends here too.
    ShowMessage(33, nullptr, 369, MB_OK | MB_ICONERROR);
    return 0;
  } catch (...) {
    ShowMessage(10067, nullptr, 369, MB_OK | MB_ICONERROR);
    return 0;
  }
  int r = AttachLayersManager(m);
  if (r && kind == 0) SetImageFileName(reinterpret_cast<const char *>(b));
  m->Release();
  if (!r) ShowMessage(10067, nullptr, 369, MB_OK | MB_ICONERROR);
  return r;
}

// ---------------------------------------------------------------------------------------
// opening

int CLvex40Doc::ReadLayeredFile(LPCSTR path, CLayersManager **out) {
  *out = nullptr;
  // The stack is read without a document, so a damaged file leaves the open document untouched.
  // AttachLayersManager sets the document later.
  CLayersManager *m = new CLayersManager(static_cast<CLayersDocument *>(nullptr));
  int code = 0;
  try {
    CFile f;
    CFileException fe;
    // Other programs may read the file meanwhile but not write it. Failing to open gives code 27,
    // unreadable contents code 19.
    if (!f.Open(path, CFile::modeRead | CFile::shareDenyWrite, &fe)) {
      code = 27;
    } else {
      CRWLayers rw(m, &f);
      // A file that reads well but holds no layer counts as unreadable, so a caller that gets 1
      // has at least one layer.
      if (!rw.ReadLayers(TRUE) || m->GetLayerCount() == 0) code = 19;
      f.Close();
    }
  } catch (CFileException *e) {
    e->Delete();
    code = 19;
  } catch (CException *e) {
    e->Delete();
    code = 19;
  } catch (...) {
    code = 19;
  }
  // All failures meet here, after the file object has left its scope, so the file is no longer
  // held when the error is reported.
  if (code) {
    m->Release();
    DocHost()->ReportError(code, __LINE__, path);
    return 0;
  }
  *out = m;
  return 1;
}

BOOL CLvex40Doc::OnOpenDocument(LPCSTR path) {
  // Without a path the framework loads from the OLE storage and calls Serialize, which must do its
  // work then, so the opening flag is not set.
  if (!path) return COleServerDoc::OnOpenDocument(path);
  if (std::strlen(path) >= kMaxPath) {
    DocHost()->ReportError(27, __LINE__, path);
    return FALSE;
  }
  // While this is set Serialize returns at once, so the framework's open does not try to read the
  // contents; they are read below. Each way out has to clear it again, or later storage and
  // clipboard transfers would do nothing.
  DocHost()->opening = TRUE;
  if (!COleServerDoc::OnOpenDocument(path)) {
    DocHost()->opening = FALSE;
    return FALSE;
  }
  int r;
  if (IsLayeredFile(path)) {
    r = OpenOrCreateDocument(path);
  } else {
    ProgressHolder progress(70);
    // the picture named on the command line may have been read already
    std::unique_ptr<CReadFileWA> ahead;
    readahead::CompositeMemory memory;
    // Taken means the picture is already in the sink and the read below is skipped. Cancelled ends
    // the opening without an error message. Any other outcome makes the file be read here.
    const readahead::Outcome early = readahead::Take(path, progress.get(), &ahead, &memory);
    CReadFileWA own;
    CReadFileWA &sink = ahead ? *ahead : own;
    if (early == readahead::Outcome::Cancelled) {
      DocHost()->opening = FALSE;
      return FALSE;
    }
    char buffer[kMaxPath];
    std::strncpy(buffer, path, sizeof buffer - 1);
    buffer[sizeof buffer - 1] = 0;
    if (early != readahead::Outcome::Taken &&
        (!ImExp_ReadFile(&sink, DocHost()->MainWindow(), buffer, 0xFFFF, progress.get(), nullptr, 0) ||
         !sink.Image())) {
      // the import library tells the user nothing: a file that could not be read is
      // reported with its path, as a reload does; a read the user stopped is not
      if (GetLastError() != IMEXP_CANCELLED) {
        progress.p.reset();  // the progress window closes before the error shows
        DocHost()->ReportError(27, __LINE__, path);
      }
      DocHost()->opening = FALSE;
      return FALSE;
    }
    WA *trans = nullptr;
    WA *img = TakePicture(sink, &trans);
    // the stack's composition writes into the memory the reading made for it
    struct Offered {
      CLvex40Doc *doc;
      // Clears the offered pointers on the way out, by exception too, so that a later attach does
      // not find them. Being declared after memory, this object is destroyed before it.
      ~Offered() { doc->m_openComposite = doc->m_openCoverage = nullptr; }
    } offered{this};
    m_openComposite = memory.composite;
    m_openCoverage = memory.coverage;
    // Both ways of attaching take their own references, so the two releases below are right
    // whatever the result is.
    r = trans ? AttachMaskedPicture(this, img, trans) : OpenFromWA(path, img);
    img->Release();
    if (trans) trans->Release();
  }
  DocHost()->opening = FALSE;
  return r != 0;
}

int CLvex40Doc::OpenFromWA(LPCSTR, WA *wa) { return AttachWA(wa); }

int CLvex40Doc::OpenOrCreateDocument(LPCSTR path) {
  if (!path || std::strlen(path) >= kMaxPath) {
    DocHost()->ReportError(27, __LINE__, path);
    return 0;
  }
  BOOL own = IsOwnExt(path);
  ULONGLONG length = 0;
  {
    CFile f;
    // Opened only to learn the length, and closed again before ReadLayeredFile opens the file in
    // its own sharing mode.
    if (!f.Open(path, CFile::modeRead | CFile::shareDenyNone)) {
      DocHost()->ReportError(27, __LINE__, path);
      return 0;
    }
    length = f.GetLength();
    f.Close();
  }
  CLayersManager *m = nullptr;
  BOOL isNew = FALSE;
  int w = 0, h = 0;
  DWORD res = 0;
  COLORREF bg = 0;
  // An empty file with the program's own extension stands for an image still to be made, so the
  // user is asked for its size. Cancelling returns 0 without an error message.
  if (length == 0 && own) {
    if (!DocHost()->NewImageDialog(&w, &h, &res, &bg)) return 0;
    try {
      m = new CLayersManager(16, this, w, h, res, bg, FALSE);
    } catch (...) {
      DocHost()->ReportError(16, __LINE__, path);
      return 0;
    }
    isNew = TRUE;
  } else if (!ReadLayeredFile(path, &m)) {
    return 0;
  }
  int r = AttachLayersManager(m);
  m->Release();
  // A new image starts as modified because its file is still empty; one that was read starts as
  // unmodified.
  if (r) SetModifiedFlag(isNew);
  if (r && isNew) {
    // the new image's title is its file's name
    const char *name = path + strlen(path);
    while (name > path && name[-1] != '/' && name[-1] != '\\') --name;
    // From "C:\a\b.lvd" the name recorded is "b.lvd". The resolution is split into its two 16-bit
    // halves.
    RecordCreateNewImage(name, w, h, int(res & 0xFFFF), int(res >> 16), bg);
  }
  return r;
}

void CLvex40Doc::OnOpenEmbedding(LPSTORAGE storage) {
  // Serialize writes the transfer stack in preference to the document's own, so one left over from
  // earlier must not survive into this document.
  if (DocHost()->transfer) DocHost()->transfer->Release();
  DocHost()->transfer = nullptr;
  COleServerDoc::OnOpenEmbedding(storage);
}

void CLvex40Doc::OnNewEmbedding(LPSTORAGE storage) {
  DeleteContents();
  m_lpRootStg = storage;
  m_bEmbedded = TRUE;
  // An embedding starts as a white 320 by 240 image with 72 in both halves of the resolution.
  // OnCreateImage has shown its message by the time the exception stops the creation.
  if (!OnCreateImage(2, 320, 240, 72 | (72 << 16), RGB(255, 255, 255))) AfxThrowMemoryException();
  SetModifiedFlag(TRUE);
  UpdateAllViews(nullptr);
}

// ---------------------------------------------------------------------------------------
// saving

int CLvex40Doc::MakeFileNameFromTitle(CString &out, const char *title) {
  if (!title || !*title) return 0;
  // The name ends at the first space or opening bracket: "Untitled (2)" gives "Untitled" and "my
  // photo" gives "my". A title that starts with one of them gives an empty name but still returns
  // 1.
  size_t n = std::strcspn(title, " (");
  out = CString(title, int(n));
  return 1;
}

CString CLvex40Doc::SaveFilter(BOOL allFormats) {
  CString filter;
  int flat = m_layers ? m_layers->IsFlat() : 1;
  int type = m_layers ? m_layers->PixelType() : 16;
  // A flat picture of pixel type 2 is not offered the layered formats. Being flat, it gets the
  // imgio formats below instead.
  if (!(flat && type == 2)) {
    filter = CString(DocText(10209)) + "|" + DocText(10210) + "|" + DocText(10113) + "|" + DocText(10114);
  }
  // A picture with several layers sees the flat formats only in Export, which passes TRUE; a plain
  // save offers it the layered ones alone.
  if (flat || allFormats) {
    // The first call only asks for the length and the second fills the buffer. Zero or less means
    // there is nothing to add.
    int n = ImExp_FillSaveFormatsInfoEx(nullptr, 0, type);
    if (n > 0) {
      std::vector<char> buf(size_t(n) + 2, 0);
      ImExp_FillSaveFormatsInfoEx(buf.data(), n, type);
      // The list comes with zero bytes between its parts, while the dialog's filter uses bars.
      for (int i = 0; i < n; ++i)
        if (!buf[size_t(i)]) buf[size_t(i)] = '|';
      // the last part's separator ends the list
      CString rest(buf.data(), n);
      while (!rest.IsEmpty() && rest[rest.GetLength() - 1] == '|') rest = rest.Left(rest.GetLength() - 1);
      // The bar goes in only between two filled parts, since a doubled bar marks the end of the
      // filter.
      if (!filter.IsEmpty() && !rest.IsEmpty()) filter += "|";
      filter += rest;
    }
  }
  filter += "||";
  return filter;
}

BOOL CLvex40Doc::SaveFileDialog(CString &name, UINT titleId, DWORD flags, BOOL allFormats) {
  return DocHost()->SaveDialog(name, SaveFilter(allFormats), DocText(titleId), flags | 0x4 /* hide read-only */);
}

int CLvex40Doc::SaveLayered(LPCSTR path) {
  if (!path || !*path) return 0;
  UpdateComposite(FALSE);
  if (!m_hasLayers || !m_layers) return 0;
  BOOL own = IsOwnExt(path);
  int type = m_layers->PixelType();
  // Only the program's own format takes several layers with pixel type 32 or 64. The user is told,
  // and nothing is written.
  if (!own && !m_layers->IsFlat() && (type == 32 || type == 64)) {
    DocHost()->ShowMessageBox(DocText(209), DocText(10146), MB_OK | MB_ICONWARNING);
    return 0;
  }
  if (std::strlen(path) >= kMaxPath) {
    DocHost()->ReportError(21, __LINE__, path);
    return 0;
  }
  ProgressHolder progress(71);
  try {
    CRWLayers rw(m_layers);
    // The variant follows the extension and has to be set before WriteFile runs.
    rw.SetOwnVariant(own);
    rw.WriteFile(path, TRUE);
  } catch (CException *e) {
    e->Delete();
    DocHost()->ReportError(21, __LINE__, path);
    return 0;
  } catch (...) {
    DocHost()->ReportError(21, __LINE__, path);
    return 0;
  }
  return 1;
}

namespace {

// Every pixel of the 8-bit coverage is opaque (255).
bool SvCoversAll(WA *cov) {
  ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> a = cov->GetReadAccess();
  const int w = cov->GetW();
  for (int y = 0; y < cov->GetH(); ++y) {
    const BYTE *row = a->GetReadRow(y);
    // A row that cannot be read counts as not opaque, so in doubt the caller keeps the
    // transparency. One pixel of 254 is enough for false.
    if (!row || std::any_of(row, row + w, [](BYTE v) { return v != 255; })) return false;
  }
  return true;
}

}  // namespace

int CLvex40Doc::SaveWithImgio(LPCSTR path) {
  if (!path || !*path) return 0;
  if (std::strlen(path) >= kMaxPath) {
    DocHost()->ReportError(21, __LINE__, path);
    return 0;
  }
  ProgressHolder progress(71);
  WA *merged = GetMergedWAEx(TRUE);
  if (!merged) return 0;
  // The composite's coverage is the picture's transparency. A flat picture goes without one
  // only while its one layer covers the canvas whole: hidden, it leaves the canvas showing
  // through as a layered picture's uncovered parts do.
  WA *trans = nullptr;
  if (!m_layers->IsPaletted()) {
    WA *cov = m_layers->GetCompositeMaskWA();
    if (cov) {
      LockLayers();
      // The layered test comes first, so the pixels are scanned only for a flat picture. The copy
      // is made under the lock and can be written after it is given up.
      if (!m_layers->IsFlat() || !SvCoversAll(cov)) trans = NewWACopy(cov);
      UnlockLayers();
      cov->Release();
    }
  }
  int r;
  {
    // The inner block ends the source before the pictures it was built from are released.
    CWriteFileWA source(merged, trans);
    char buffer[kMaxPath];
    std::strncpy(buffer, path, sizeof buffer - 1);
    buffer[sizeof buffer - 1] = 0;
    int format = 0;
    r = ImExp_WriteFile(&source, DocHost()->MainWindow(), buffer, &format, progress.get(), nullptr,
                        DocHost()->interactiveSaving);
  }
  // Read before the releases below, which could overwrite the thread's last error.
  const DWORD why = r ? 0 : GetLastError();
  merged->Release();
  if (trans) trans->Release();
  // a write that failed is reported as a layered one is; a cancel is not (the file is as it
  // was), nor a script's save to a path it names (its statement fails instead)
  if (!r && why != IMEXP_CANCELLED && DocHost()->interactiveSaving) {
    progress.p.reset();  // the progress window closes before the error shows
    DocHost()->ReportError(21, __LINE__, path);
  }
  return r;
}

int CLvex40Doc::SaveToFile(LPCSTR path, BOOL markSaved) {
  int r = IsLayeredExt(path) ? SaveLayered(path) : SaveWithImgio(path);
  // Export passes FALSE, since a copy written elsewhere leaves the document's own file out of
  // date.
  if (r && markSaved) SetModifiedFlag(FALSE);
  return r;
}

BOOL CLvex40Doc::OnSaveDocument(LPCSTR path) {
  // A plain document goes to its file here. An embedded one, or a null path, goes on to the
  // framework, whose save calls Serialize.
  if (!IsEmbedded() && path) return SaveToFile(path, TRUE) != 0;
  BeginLayerChange(TRUE, FALSE, nullptr);
  UpdateComposite(FALSE);
  // The reference is taken before the old transfer stack is released, so it is safe for both to be
  // the same stack. It belongs to transfer and is given back after the save.
  if (m_layers) m_layers->AddRef();
  if (DocHost()->transfer) DocHost()->transfer->Release();
  DocHost()->transfer = m_layers;
  BOOL r = COleServerDoc::OnSaveDocument(path);
  if (DocHost()->transfer) DocHost()->transfer->Release();
  DocHost()->transfer = nullptr;
  EndLayerChange(TRUE, FALSE, nullptr);
  return r;
}

BOOL CLvex40Doc::DoSave(LPCSTR path, BOOL replace) {
  BeginLayerChange(TRUE, FALSE, nullptr);
  BOOL r;
  if (path) {
    r = OnSaveDocument(path);
  } else {
    CString name = GetPathName();
    // A document without a path gets a name proposed from its title; when a copy is saved, the
    // field stays empty.
    if (replace && name.IsEmpty() && !MakeFileNameFromTitle(name, GetTitle())) name.Empty();
    if (!SaveFileDialog(name, replace ? 61441 : 61444, 2054, FALSE)) {
      r = FALSE;
    } else {
      r = SaveToFile(name, TRUE) != 0;
      // The document takes the new path only after the file was written, so a failed save keeps
      // the old one. Saving a copy leaves it unchanged.
      if (r && replace) SetPathName(name, TRUE);
    }
  }
  EndLayerChange(TRUE, FALSE, nullptr);
  return r;
}

int CLvex40Doc::Export() {
  BeginLayerChange(TRUE, FALSE, nullptr);
  CString name;
  CString path = GetPathName();
  if (!path.IsEmpty()) {
    // ReverseFind gives -1 when nothing is found, so a bare file name is taken whole from index 0.
    // For "C:\a/b.psd" the last separator is at 4 and the name is "b.psd".
    int slash = std::max(path.ReverseFind('\\'), path.ReverseFind('/'));
    name = path.Mid(slash + 1);
  } else {
    MakeFileNameFromTitle(name, GetTitle());
  }
  if (!name.IsEmpty()) {
    char text[600];
    snprintf(text, sizeof text, DocText(10270), static_cast<const char *>(name));
    name = text;
  }
  int r = 0;
  if (SaveFileDialog(name, 61441, 2054, TRUE)) r = SaveToFile(name, FALSE);
  EndLayerChange(TRUE, FALSE, nullptr);
  return r;
}

// ---------------------------------------------------------------------------------------
// reload

int CLvex40Doc::Reload() {
  CString path = GetPathName();
  if (path.IsEmpty()) return 0;
  if (IsModified()) {
    char text[1024];
    snprintf(text, sizeof text, DocText(10180), static_cast<const char *>(path));
    if (DocHost()->ShowMessageBox(text, DocText(10146), MB_OKCANCEL | MB_ICONWARNING) != IDOK) return 0;
  }
  DocHost()->WaitCursor(TRUE);
  // The worker has to stop before the stack it draws from is exchanged.
  m_redraw->StopWorker();
  CLayersManager *fresh = nullptr;
  WA *wa = nullptr, *trans = nullptr;
  if (std::strlen(path) >= kMaxPath) {
    DocHost()->ReportError(27, __LINE__, path);
  } else if (IsLayeredFile(path)) {
    ReadLayeredFile(path, &fresh);
  } else {
    ProgressHolder progress(70);
    CReadFileWA sink;
    char buffer[kMaxPath];
    std::strncpy(buffer, path, sizeof buffer - 1);
    buffer[sizeof buffer - 1] = 0;
    if (ImExp_ReadFile(&sink, DocHost()->MainWindow(), buffer, 0xFFFF, progress.get(), nullptr, 0) && sink.Image()) {
      wa = TakePicture(sink, &trans);  // as the picture was opened: its resolution, its mask
    } else {
      DocHost()->ReportError(27, __LINE__, path);
    }
  }
  // Nothing in the document has changed so far and the error was already reported, so a failed
  // read only needs the worker and the cursor put back.
  if (!fresh && !wa) {
    m_redraw->RestartWorker();
    DocHost()->WaitCursor(FALSE);
    return 0;
  }
  // The active layer belongs to the old stack, so it is dropped while that stack is still in
  // place.
  SetActiveLayer(nullptr, FALSE, FALSE);
  CLayersManager *old = m_layers;
  // The document's reference moves to old. With the pointer null and the flag cleared, the attach
  // accepts the new stack and does not release the old one, which is needed if it fails.
  m_layers = nullptr;
  m_hasLayers = FALSE;
  int r = fresh ? AttachLayersManager(fresh) : trans ? AttachMaskedPicture(this, wa, trans) : AttachWA(wa);
  if (fresh) fresh->Release();
  if (wa) wa->Release();
  if (trans) trans->Release();
  if (r) {
    if (old) old->Release();
    // The undo steps belong to the replaced stack and cannot be applied to the new one.
    m_backups.Clear();
  } else {
    // A failed attach may have left the new stack here with a reference of its own, which goes
    // before the old stack returns.
    if (m_layers) m_layers->Release();
    m_layers = old;
    m_hasLayers = TRUE;
    if (old) {
      old->SetDocument(this);
      // The attach may already have resized the drawing to the new picture, so the old size is set
      // again.
      ResizeRedraw(old->Width(), old->Height());
    }
    DocHost()->ReportError(16, __LINE__, path);
  }
  InvalidateImageRect(nullptr, 1, 0);
  m_sourceValid = 0;
  ResetAllViews();
  MarkChanged();
  SetActiveLayer(m_layers ? m_layers->GetActiveLayer() : nullptr, TRUE, FALSE);
  // Only a successful reload matches the file; after a failure the restored stack keeps its
  // unsaved state.
  if (r) SetModifiedFlag(FALSE);
  ReplaceSelection(nullptr);
  m_step = BackupState();
  m_step.name = DocText(174);
  RefreshPalettes();
  DocHost()->WaitCursor(FALSE);
  return r;
}

// ---------------------------------------------------------------------------------------
// the layered stream of OLE storages and the clipboard

void CLvex40Doc::Serialize(CArchive &ar) {
  if (DocHost()->opening) return;
  ProgressOff off;
  if (ar.IsLoading()) {
    if (DocHost()->transfer) DocHost()->transfer->Release();
    DocHost()->transfer = nullptr;
    CLayersManager *m = new CLayersManager(static_cast<CLayersDocument *>(nullptr));
    bool ok = false;
    try {
      CRWLayers rw(m, ar.GetFile());
      ok = rw.ReadLayers(FALSE) && m->GetLayerCount() > 0;
    } catch (CException *e) {
      e->Delete();
    } catch (...) {
    }
    // The exception makes the framework give up the load, and the user has seen the message by
    // then. The type is the same whatever went wrong.
    if (!ok) {
      m->Release();
      DocHost()->ShowMessageBox(DocText(10000), DocText(180), MB_OK | MB_ICONWARNING);
      AfxThrowMemoryException();
    }
    if (DocHost()->pasteMode) {
      // In paste mode the stack is not attached: transfer keeps the reference from new, and
      // whoever replaces it there releases it.
      DocHost()->transfer = m;
    } else {
      AttachLayersManager(m);
      m->Release();
      // the selection the clipboard carries goes onto the active image
      PasteSelectionFromClipboard(this, 0);
    }
    return;
  }
  // OnSaveDocument puts the stack to be written in transfer; without one the document's own is
  // written.
  CLayersManager *m = DocHost()->transfer ? DocHost()->transfer : m_layers;
  if (!m) AfxThrowMemoryException();
  char dir[MAX_PATH], tmp[MAX_PATH];
  // The call with 0 creates the file as well as naming it, so each way out from here has to delete
  // it.
  if (!GetTempPathA(sizeof dir, dir) || !GetTempFileNameA(dir, "lvd", 0, tmp)) AfxThrowFileException(CFileException::genericException);
  try {
    {
      CFile f(tmp, CFile::modeCreate | CFile::modeWrite);
      CRWLayers rw(m, &f);
      if (!rw.WriteLayers(FALSE)) AfxThrowFileException(CFileException::genericException);
      // Closed here so that the whole stream is on disk before the file is opened again for
      // reading.
      f.Close();
    }
    DocHost()->WaitCursor(TRUE);
    CFile f(tmp, CFile::modeRead);
    std::vector<BYTE> buf(kCopyPiece);
    for (;;) {
      // A file of 5 MB goes over in pieces of 2, 2 and 1 MB, and the next read returns 0 and ends
      // the loop.
      UINT n = f.Read(buf.data(), UINT(buf.size()));
      if (!n) break;
      ar.Write(buf.data(), n);
    }
    f.Close();
    DocHost()->WaitCursor(FALSE);
  } catch (...) {
    DocHost()->WaitCursor(FALSE);
    // Unwinding has closed the file by now, so it can be deleted. The original exception then goes
    // on to the framework.
    DeleteFileA(tmp);
    throw;
  }
  DeleteFileA(tmp);
}
