// The document's clipboard and edit commands: Copy, Cut, Copy Merged, Clear, the selection
// as a mask, Save as Image, the selection files, Invert, and the command handlers of the
// paste operations (docpaste.cpp, docimport.cpp).
#include <hostapi.h>
#include <imagesinks.h>
#include <imgio.h>
#include <win/commdlg.h>
#include <smoothedge.h>

#include <cstring>
#include <vector>

#include "docclip.h"
#include "docrecord.h"
#include "selstore.h"

using ZkWA2000::WA;

// ---------------------------------------------------------------------------------------
// the application's side: defaults

void CDocHost::RecordError(int code, const char *source, int line, const char *arg) {
  // Without a host site the error is dropped, so callers need not test for one.
  LVSITE *s = Site();
  if (!s) return;
  LVSetErrorCode(s, code, source, line, 0);
  if (arg) LVSetErrorStringExt(s, 0, arg, 0);
}
void CDocHost::ShowErrorState() {
  if (LVSITE *s = Site()) LVPrintErrorState(s);
}
UINT CDocHost::PasteSpecialDialog(OLEUIPASTESPECIALA *ps) { return OleUIPasteSpecialA(ps); }

BOOL CDocHost::OpenImageDialog(CString &path) {
  // Starts empty so that the dialog opens without a proposed name. The caller's path is written on
  // success alone and keeps its value when the user cancels.
  char file[MAX_PATH] = "";
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = MainWindow();
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.Flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST;
  if (!GetOpenFileNameA(&ofn)) return FALSE;
  path = file;
  return TRUE;
}

// The host's Gadget dialog over the "Selections" folder beside the program: "Save Selection"
// names a file to write (mode 0), "Load Selection" picks a stored one (mode 1). Without a host
// site there is nothing to pick from.
int CDocHost::SelectionFileDialog(CString &path, BOOL save) {
  LVSITE *site = Site();
  if (!site) return IDCANCEL;
  CSelectionFileInfo info;
  char file[MAX_PATH] = "";
  if (LVOpenGadgetDialog(site, MainWindow(), save ? "Save Selection" : "Load Selection", save ? 0 : 1, "Selections",
                         info.extension + 1, file, sizeof file, 0) != 1 ||
      !file[0])
    return IDCANCEL;
  path = file;
  return IDOK;
}

BOOL CDocHost::PutDocumentOnClipboard(CLvex40Doc *doc, BOOL pictureOnly) {
  return PutDocumentFormatsOnClipboard(doc, pictureOnly);
}

// ---------------------------------------------------------------------------------------
// texts

namespace {

// The texts given here take precedence over DocText, which serves every other id.
const char *ClipText(UINT id) {
  switch (id) {
    case 110: return "Cut";
    case 157: return "Clear";
    case 10243: return "Paste From File";
    case 10271: return "Can't copy a document's fragment to clipboard because there are no visible layers.";
    case 10166:
      return "Can't copy a document's fragment to clipboard because the selected area\n does not contain a layers.";
  }
  return DocText(id);
}

enum : UINT {
  ID_CLIP_COPY = 57634,
  ID_CLIP_CUT = 57635,
  ID_CLIP_COPYMERGED = 32860,
  ID_CLIP_CLEAR = 57632,
  ID_CLIP_PASTE = 57637,
  ID_CLIP_PASTESPECIAL = 247,
  ID_CLIP_PASTEFILE = 248,
  ID_CLIP_IMPORTFILE = 33101,
  ID_CLIP_PASTESEL = 244,
  ID_CLIP_PASTESELNEW = 254,
  ID_CLIP_SAVESEL = 33098,
  ID_CLIP_LOADSEL = 33099,
  ID_CLIP_INVERT = 33069,
  ID_CLIP_SAVELAYER = 33137,
};

// Restarts the manager's own enumeration, so do not call it from inside a BeginLayerEnum loop over
// the same stack.
bool ClipHasVisibleLayer(CLayersManager *m) {
  m->BeginLayerEnum();
  return m->GetNextVisibleLayer() != nullptr;
}

// The layers Cut empties under the mask: the active one, the visible ones or all.
void ClipCutLayers(CLvex40Doc *doc, FRAGMENT *mask, BOOL visibleOnly, BOOL activeOnly) {
  CLayersManager *m = doc->Layers();
  if (!m || !mask) return;
  LVRECT q{};
  WA *w = GetMaskWA(mask);
  if (!w) return;
  GetMaskRect(mask, &q);
  RECT rc;
  LVRectToRect(&rc, &q);
  std::vector<CLayer *> targets;
  // Active-only wins over visible-only: the active layer is taken even when it is hidden.
  if (activeOnly) {
    if (CLayer *a = doc->GetActiveLayer()) targets.push_back(a);
  } else {
    for (int i = 0; i < m->GetLayerCount(); ++i) {
      CLayer *l = m->GetLayerAt(i);
      if (l && (!visibleOnly || l->IsVisible())) targets.push_back(l);
    }
  }
  doc->LockLayers();
  // Cutting leaves the pixels alone and lowers the layer masks: where the selection mask is 255
  // the layer mask becomes 0, and where it is 0 the layer mask keeps its value.
  for (CLayer *l : targets) MultiplyLayerMask(l, rc, w, TRUE);
  doc->UnlockLayers();
  w->Release();
}

}  // namespace

// Gives back what the last copy kept. The pointers are reset so that a repeated call does nothing.
void CLvex40Doc::ClipState::Clear() {
  if (layers) layers->Release();
  if (selection) DeleteFragment(selection);
  layers = nullptr;
  selection = nullptr;
}

// ---------------------------------------------------------------------------------------
// copy, cut, copy merged

void CLvex40Doc::ShowClipboardCopyError(BOOL noVisibleLayers) {
  DocHost()->ShowMessageBox(ClipText(noVisibleLayers ? 10271 : 10166), DocText(369), MB_OK | MB_ICONERROR);
}

// Builds the transfer layers, cuts the document's layers if asked, keeps the result in m_clip and
// then offers it to the clipboard through the host. Returns 1 on success; on failure it has shown
// a message and returns 0. It records no undo step, which is left to Cut.
int CLvex40Doc::CopyToClipboard(BOOL cut) {
  const int activeOnly = DocHost()->ProfileInt("LoadOptions", "Copy/CutActiveLayerOnly", 0);
  const int visibleOnly = DocHost()->ProfileInt("LoadOptions", "CopyOnClipboardOnlyVisibleLayers", 0);
  BeginLayerChange(TRUE, FALSE, nullptr);
  // The previous copy goes first, so a failed copy leaves m_clip empty rather than holding the old
  // content.
  m_clip.Clear();
  FRAGMENT *sel = GetViewSelection();
  // Every early exit after BeginLayerChange goes through here, so that the change is closed and
  // the selection fragment deleted.
  auto fail = [&](BOOL noVisible) {
    ShowClipboardCopyError(noVisible);
    EndLayerChange(TRUE, FALSE, nullptr);
    if (sel) DeleteFragment(sel);
    return 0;
  };
  if (!m_hasLayers || !m_layers) return fail(FALSE);
  if (visibleOnly && !activeOnly && !ClipHasVisibleLayer(m_layers)) return fail(TRUE);
  const BOOL indexed = m_layers->IsPaletted();
  // A paletted stack is shared by reference instead of being rebuilt, and the host is later asked
  // for the picture alone. No transfer stack is set for it.
  if (indexed) {
    m_layers->AddRef();
    m_clip.layers = m_layers;
  } else {
    FRAGMENT *mask = SelectionToMask();
    // The copy is built before ClipCutLayers lowers the masks, and nothing is cut when the copy
    // could not be built.
    m_clip.layers = BuildTransferLayers(visibleOnly, mask, cut, activeOnly);
    if (m_clip.layers && cut) {
      if (mask) {
        ClipCutLayers(this, mask, visibleOnly, activeOnly);
      } else if (sel && GetFragmentType(sel) == 7 && IsFrgInverted(sel)) {
        // the whole image is selected (it has no mask of its own): cut everything copied
        FRAGMENT *whole = CreateFragmentMaskWA(sel, 0, 0, m_layers->Width(), m_layers->Height(), TRUE);
        ClipCutLayers(this, whole, visibleOnly, activeOnly);
        if (whole) DeleteFragment(whole);
      }
    }
    if (mask) DeleteFragment(mask);
  }
  if (!m_clip.layers) return fail(FALSE);
  if (sel) {
    // The clip state keeps its own copy because sel is deleted at the end of this method.
    FRAGMENT *copy = CreateFragmentIndirect(sel);
    if (copy && IsFrgInverted(sel)) {
      POINT o{0, 0};
      SetFragmentOriginPoint(copy, &o);
    }
    m_clip.selection = copy;
  }
  if (!indexed) {
    // m_clip and the host each hold a reference. The host's is dropped right after the clipboard
    // call, while m_clip's lasts until the next Clear.
    m_clip.layers->AddRef();
    if (DocHost()->transfer) DocHost()->transfer->Release();
    DocHost()->transfer = m_clip.layers;
  }
  DocHost()->PutDocumentOnClipboard(this, indexed);
  if (DocHost()->transfer) DocHost()->transfer->Release();
  DocHost()->transfer = nullptr;
  EndLayerChange(TRUE, FALSE, nullptr);
  if (sel) DeleteFragment(sel);
  return 1;
}

// The step is recorded before the copy because CopyToClipboard changes the layer masks itself.
int CLvex40Doc::Cut() {
  const int recorded = CreateBackup(ClipText(110));
  if (CopyToClipboard(TRUE)) {
    InvalidateImageRect(nullptr, TRUE, FALSE);
    DocHost()->UpdateLayerPalette(this);
    DocHost()->UpdateNavigator();
    SetModifiedFlag(TRUE);
    return 1;
  }
  // Taken back only if this call recorded a step; otherwise an earlier step would be undone.
  if (recorded) RevertLastBackup();
  return 0;
}

// Flattens the layers into one, cuts it to the selection if there is one, and wraps it in a new
// stack that the caller must release. Returns null when any of these stages fails.
CLayersManager *CLvex40Doc::CopyMergedLayers(FRAGMENT *selectionMask) {
  if (!m_layers) return nullptr;
  // The layers are gathered first, so the merge does not run in the middle of the manager's
  // enumeration.
  std::vector<CLayer *> all;
  m_layers->BeginLayerEnum();
  while (CLayer *l = m_layers->GetNextLayer()) all.push_back(l);
  RECT image{0, 0, m_layers->Width(), m_layers->Height()};
  CLayer *merged = nullptr;
  try {
    merged = m_layers->MergeLayerList(all, GetActiveLayerName(), TRUE, &image);
  } catch (...) {
    merged = nullptr;
  }
  if (!merged) return nullptr;
  // Without a mask, or with an empty one, the whole merged image is kept.
  if (selectionMask && GetFragmentType(selectionMask) != FRGT_EMPTY) {
    CLayer *cut = LayerViaCopyCut(merged, selectionMask, FALSE, FALSE, FALSE);
    // The cut yields a separate layer, so the merged one is released whether or not the cut
    // succeeded.
    merged->Release();
    if (!cut) return nullptr;
    merged = cut;
  }
  CLayersManager *out = nullptr;
  try {
    // the stack's composite is composed from that one layer when it is drawn
    out = new CLayersManager(static_cast<CLayersDocument *>(nullptr), merged);
  } catch (...) {
    if (out) out->Release();
    out = nullptr;
  }
  // Drops this method's own reference; the new stack keeps the layer alive.
  merged->Release();
  return out;
}

// Follows the same path as CopyToClipboard, but with a single merged layer and without touching
// the document's layers. Both ways out of the branches reach EndLayerChange and the cursor reset,
// so do not add an early return between them.
int CLvex40Doc::CopyMerged() {
  DocHost()->WaitCursor(TRUE);
  BeginLayerChange(TRUE, FALSE, nullptr);
  m_clip.Clear();
  const int activeOnly = DocHost()->ProfileInt("LoadOptions", "Copy/CutActiveLayerOnly", 0);
  const int visibleOnly = DocHost()->ProfileInt("LoadOptions", "CopyOnClipboardOnlyVisibleLayers", 0);
  int r = 0;
  if (m_layers && (!visibleOnly || activeOnly || ClipHasVisibleLayer(m_layers))) {
    FRAGMENT *mask = SelectionToMask();
    m_clip.layers = CopyMergedLayers(mask);
    if (mask) DeleteFragment(mask);
    if (!m_clip.layers) {
      ShowClipboardCopyError(FALSE);
    } else {
      // Fetched again because the first mask was deleted after the merge; this one belongs to
      // m_clip, which deletes it in Clear.
      m_clip.selection = SelectionToMask();
      m_clip.layers->AddRef();
      if (DocHost()->transfer) DocHost()->transfer->Release();
      DocHost()->transfer = m_clip.layers;
      DocHost()->PutDocumentOnClipboard(this, FALSE);
      DocHost()->transfer->Release();
      DocHost()->transfer = nullptr;
      r = 1;
    }
  } else {
    ShowClipboardCopyError(TRUE);
  }
  EndLayerChange(TRUE, FALSE, nullptr);
  DocHost()->WaitCursor(FALSE);
  return r;
}

// ---------------------------------------------------------------------------------------
// clear and the selection as a mask

FRAGMENT *CreateFragmentMaskWA(FRAGMENT *f, int left, int top, int right, int bottom, BOOL clip) {
  // Renders a fragment as a mask that the caller deletes. A plain fragment gives its smoothed
  // mask; an empty or inverted one needs the rectangle, since its own outline does not bound the
  // result. Null means no fragment or a failed stage.
  if (!f) return nullptr;
  const int type = GetFragmentType(f);
  if (type < 0) return nullptr;
  RECT t{left, top, right, bottom};
  LVRECT lt;
  RectToLVRect(&lt, &t);
  const BOOL inverted = IsFrgInverted(f);
  if (type != FRGT_EMPTY && !inverted) {
    FRAGMENT *g = GetSmoothMask(f);
    // Without clip the mask keeps the fragment's own bounds. With clip it is added onto an empty
    // mask of the given rectangle, so the result has exactly that extent.
    if (!g || !clip) return g;
    FRAGMENT *m = CreateEmptyMask(&lt);
    if (m && !PutFragmentToMask(m, g, FRGC_ADD)) DeleteFragment(m), m = nullptr;
    DeleteFragment(g);
    return m;
  }
  FRAGMENT *e = CreateEmptyMask(&lt);
  if (!e) return nullptr;
  if (type == FRGT_EMPTY) {
    // The inverse of nothing is everything, so the rectangle is filled; an empty fragment that is
    // not inverted returns the blank mask.
    if (inverted) {
      FRAGMENT *r = CreateRectFrg(&lt, 0);
      if (!r || !PutFragmentToMask(e, r, FRGC_ADD)) {
        if (r) DeleteFragment(r);
        DeleteFragment(e);
        return nullptr;
      }
      DeleteFragment(r);
    }
    return e;
  }
  SmoothedEdgeAccess *a = InitAccessToSmoothedEdge(f, nullptr);
  if (!a) {
    DeleteFragment(e);
    return nullptr;
  }
  WA *w = GetMaskWA(e);
  bool ok = w != nullptr;
  if (ok) {
    auto acc = w->GetAccess();
    for (int i = 0; ok && i < w->GetH(); ++i) {
      BYTE *row = acc->GetWriteRow(i);
      // Mask row i is image row lt.y + i: for a rectangle starting at y = 100, row 5 reads image
      // row 105.
      if (!row || !GetSmoothedEdgeRow(row, lt.y + i, lt.x, lt.width, a)) {
        ok = false;
        break;
      }
      // Turns the edge coverage around: 255 becomes 0, and a soft edge value of 55 becomes 200.
      for (int x = 0; x < lt.width; ++x) row[x] = BYTE(255 - row[x]);
    }
    w->Release();
  }
  // Freed before the result is tested, so success and failure both pass here.
  FreeAccessToSmoothedEdge(a);
  if (!ok) {
    DeleteFragment(e);
    return nullptr;
  }
  // The rows were written straight into the mask's work area, so the fragment has to be told that
  // its data changed.
  FrgInternalDataChanged(e);
  return e;
}

// Scales the layer's mask by another mask, or by its complement, where the two overlap. rc gives
// the mask's top left corner in image coordinates. Returns 1 also when they do not overlap, and 0
// when the mask is not type 8 or cannot be read or written.
int MultiplyLayerMask(CLayer *l, const RECT &rc, WA *mask, BOOL complement) {
  if (!l || !mask || mask->GetType() != 8) return 0;
  // A layer without a mask gets one first, as there would be nothing to multiply; AddMask returns
  // 0 on success.
  if (!l->HasMask() && l->AddMask(TRUE) != 0) return 0;
  POINT mo{};
  WA *lm = l->GetMask(&mo);
  if (!lm) return 0;
  const RECT &lr = l->MaskRect();
  // The extent comes from the mask's real size, not from rc's right and bottom, so the reads stay
  // inside the mask.
  RECT mr{rc.left, rc.top, rc.left + mask->GetW(), rc.top + mask->GetH()};
  RECT common;
  if (!IntersectRect(&common, &lr, &mr)) {
    lm->Release();
    return 1;
  }
  int ok = 1;
  try {
    auto dst = lm->GetAccess();
    auto src = mask->GetReadAccess();
    for (int y = common.top; y < common.bottom; ++y) {
      // Both rows are addressed relative to their own rectangle: with the layer mask starting at y
      // = 4 and the other at y = 10, image row 10 is row 6 in one and row 0 in the other.
      BYTE *d = dst->GetWriteRow(y - lr.top);
      const BYTE *s = src->GetReadRow(y - mr.top);
      if (!d || !s) {
        ok = 0;
        break;
      }
      for (int x = common.left; x < common.right; ++x) {
        const int m = s[x - mr.left];
        BYTE &v = d[x - lr.left];
        // With v = 200 and m = 55 the complement is 200, and 200 * 200 / 255 gives 156. The
        // division truncates, but a factor of 255 keeps v exactly, so unselected pixels do not
        // drift.
        v = BYTE(v * (complement ? 255 - m : m) / 255);
      }
    }
  } catch (...) {
    ok = 0;
  }
  lm->Release();
  l->RefreshSnapshots();
  return ok;
}

// Clears by lowering the active layer's mask, as Cut does. Returns 1 once a mask for the selection
// existed, even if applying it failed and the step was taken back; 0 means no layer or no usable
// selection.
int CLvex40Doc::ClearSelectionArea(FRAGMENT *selection) {
  CLayer *l = GetActiveLayer();
  if (!l) return 0;
  const RECT r = l->Rect();
  BeginLayerChange(TRUE, FALSE, nullptr);
  int result = 0;
  // Limited to the layer's rectangle, so an inverted selection does not produce a mask larger than
  // the layer needs.
  FRAGMENT *k = CreateFragmentMaskWA(selection, r.left, r.top, r.right, r.bottom, TRUE);
  WA *w = nullptr;
  RECT q{};
  if (k) {
    LVRECT lq{};
    GetMaskRect(k, &lq);
    LVRectToRect(&q, &lq);
    // The work area carries its own reference, so the fragment can be deleted at once while the
    // pixels stay in use.
    w = GetMaskWA(k);
    DeleteFragment(k);
  }
  if (w) {
    // Recorded only after the mask exists, so a missing selection leaves no empty undo step.
    const int recorded = CreateBackup(ClipText(157));
    LockLayers();
    int ok = MultiplyLayerMask(l, q, w, TRUE);
    UnlockLayers();
    w->Release();
    if (ok) {
      RECT inv;
      // Only the part of the layer that the mask covers needs redrawing.
      if (IntersectRect(&inv, &r, &q)) InvalidateImageRect(&inv, TRUE, FALSE);
      SetModifiedFlag(TRUE);
    } else if (recorded) {
      RevertLastBackup();
    }
    result = 1;
  }
  EndLayerChange(TRUE, FALSE, nullptr);
  return result;
}

// ---------------------------------------------------------------------------------------
// Save as Image

int CLvex40Doc::ExportLayer() {
  // Returns 21 when writing failed and 0 otherwise, which includes no layer, no image and a
  // cancelled dialog.
  CLayer *l = GetActiveLayer();
  if (!l) return 0;
  WA *img = l->GetImage();
  if (!img) return 0;
  // the file gets the layer's own pixels: a live preview shown in them is taken off while
  // the file is chosen and written, as around a save
  BeginLayerChange(TRUE, FALSE, nullptr);
  WA *mask = l->HasMask() ? l->GetMask() : nullptr;
  int r = 0;
  CString name = l->GetName();
  CString filter;
  // The first call, without a buffer, asks for the length; the second fills the list for this
  // image type.
  const int n = ImExp_FillSaveFormatsInfoEx(nullptr, 0, img->GetType());
  if (n > 0) {
    // Two bytes beyond the list hold the closing separator and the terminating zero. The list's
    // own zeros become '|', since a CString would otherwise end at the first one.
    std::vector<char> buf(size_t(n) + 2, 0);
    ImExp_FillSaveFormatsInfoEx(buf.data(), n, img->GetType());
    for (int i = 0; i < n; ++i)
      if (!buf[size_t(i)]) buf[size_t(i)] = '|';
    buf[size_t(n) - 1] = '|';
    buf[size_t(n)] = '|';
    buf[size_t(n) + 1] = 0;
    filter = buf.data();
  }
  // The name goes in as the layer's name, and after the dialog it is used as the path to write.
  if (DocHost()->SaveDialog(name, filter, nullptr, 2054)) {
    char path[MAX_PATH];
    std::strncpy(path, name, sizeof path - 1);
    // strncpy adds no zero when the name fills the buffer.
    path[sizeof path - 1] = 0;
    std::unique_ptr<CProgress> progress(DocHost()->MakeProgress(71));
    int format = 0;
    int ok;
    {
      CWriteFileWA source(img, mask);
      ok = ImExp_WriteFile(&source, DocHost()->MainWindow(), path, &format, progress.get(), nullptr,
                           DocHost()->interactiveSaving);
    }
    // A write that the user cancelled is not an error and leaves the result at 0.
    if (!ok && GetLastError() != IMEXP_CANCELLED) {
      // a failed write is reported with the path
      DocHost()->RecordError(21, "Lvex40Doc", __LINE__, path);
      DocHost()->ShowErrorState();
      r = 21;
    }
  }
  EndLayerChange(TRUE, FALSE, nullptr);
  img->Release();
  if (mask) mask->Release();
  return r;
}

// ---------------------------------------------------------------------------------------
// command handlers

void CLvex40Doc::OnEditCopy() {
  if (DocHost()->CommandAllowed(ID_CLIP_COPY)) CopyToClipboard(FALSE);
}
void CLvex40Doc::OnEditCut() {
  if (DocHost()->CommandAllowed(ID_CLIP_CUT)) Cut();
}
void CLvex40Doc::OnUpdateEditCut(CCmdUI *ui) {
  CLayer *a = GetActiveLayer();
  // Cutting changes layer masks, so it needs a visible active layer, a selection and a stack that
  // is not paletted.
  ui->Enable(a && a->IsVisible() && m_layers && !m_layers->IsPaletted() && HasViewSelection() &&
             DocHost()->CommandAllowed(ID_CLIP_CUT));
}
void CLvex40Doc::OnEditCopyMerged() { CopyMerged(); }
void CLvex40Doc::OnUpdateEditCopyMerged(CCmdUI *ui) {
  ui->Enable(m_layers && m_layers->GetLayerCount() > 1 && DocHost()->CommandAllowed(ID_CLIP_COPYMERGED));
}

void CLvex40Doc::OnEditClear() {
  if (!DocHost()->CommandAllowed(ID_CLIP_CLEAR)) return;
  FRAGMENT *s = GetViewSelection();
  // Without a selection nothing is cleared and nothing is recorded for playback.
  if (!s) return;
  int width = 0, flags = 0;
  DocHost()->GetSmoothEdge(&width, &flags);
  // Recorded with the smoothing settings in force, before the clearing runs.
  RecordClearSelection(s, width, flags);
  ClearSelectionArea(s);
  DeleteFragment(s);
}
void CLvex40Doc::OnUpdateEditClear(CCmdUI *ui) {
  ui->Enable(HasViewSelection() && m_layers && !m_layers->IsPaletted() && DocHost()->CommandAllowed(ID_CLIP_CLEAR));
}

void CLvex40Doc::OnUpdateNotIndexed(CCmdUI *ui) {
  // Asks about the command being updated rather than a fixed id, so several commands can share
  // this handler.
  ui->Enable(m_layers && !m_layers->IsPaletted() && DocHost()->CommandAllowed(ui->m_nID));
}

void CLvex40Doc::OnPasteFromFile() {
  if (!DocHost()->CommandAllowed(ID_CLIP_PASTEFILE)) return;
  BeginLayerChange(TRUE, FALSE, nullptr);
  const int r = PasteFromFile();
  // Results 0 and 1 pass quietly; any other value brings up the host's error state.
  if (r != 1 && r != 0) DocHost()->ShowErrorState();
  EndLayerChange(TRUE, FALSE, nullptr);
}

// Import from File swaps the whole layer stack, so it waits while a transform holds the layers.
void CLvex40Doc::OnImportFromFile() {
  if (!DocHost()->CommandAllowed(ID_CLIP_IMPORTFILE)) return;
  BeginLayerChange(TRUE, FALSE, nullptr);
  const int r = ImportFromFile();
  if (r != 1 && r != 0) DocHost()->ShowErrorState();
  EndLayerChange(TRUE, FALSE, nullptr);
}
void CLvex40Doc::OnUpdateImportFromFile(CCmdUI *ui) { ui->Enable(DocHost()->CommandAllowed(ID_CLIP_IMPORTFILE)); }

void CLvex40Doc::OnSaveSelection() {
  FRAGMENT *s = GetViewSelection();
  if (!s) return;
  DocHost()->WaitCursor(TRUE);
  CString path;
  // Starts as success so that cancelling the dialog is not reported as a failed save.
  int r = 1;
  if (DocHost()->SelectionFileDialog(path, TRUE) == IDOK) r = SaveSelectionToFile(s, path);
  DeleteFragment(s);
  DocHost()->WaitCursor(FALSE);
  if (!r) {
    DocHost()->RecordError(125, "Lvex40Doc", __LINE__, nullptr);
    DocHost()->ShowErrorState();
  }
}
void CLvex40Doc::OnUpdateSaveSelection(CCmdUI *ui) { ui->Enable(HasViewSelection()); }

void CLvex40Doc::OnLoadSelection() {
  DocHost()->WaitCursor(TRUE);
  CString path;
  if (DocHost()->SelectionFileDialog(path, FALSE) == IDOK) {
    int status = 0;
    FRAGMENT *f = LoadSelectionFromFile(path, &status);
    // Both the status and the fragment must be good before the current selection is replaced; a
    // failed load leaves it as it was.
    if (status == 1 && f) {
      SetSelection(f, TRUE);
      DocHost()->UpdateGlobalSelection();
    }
    // The fragment is still owned here after SetSelection, so it is deleted in either case.
    if (f) DeleteFragment(f);
  }
  DocHost()->WaitCursor(FALSE);
}

void CLvex40Doc::OnInvert() {
  BeginLayerChange(TRUE, FALSE, nullptr);
  int width = 0, flags = 0;
  DocHost()->GetSmoothEdge(&width, &flags);
  WA *wa = GetEditReadWA();
  FRAGMENT *sel = GetSelection();
  if (!sel) sel = CreateEmptyFrg(1);
  // The host's tool does the work on the edit work area; without one it is not run, but the layer
  // change is still closed below.
  if (wa) DocHost()->RunHostTool("zk_invert", wa, sel, width, flags);
  if (wa) wa->Release();
  if (sel) DeleteFragment(sel);
  EndLayerChange(TRUE, FALSE, nullptr);
}
void CLvex40Doc::OnUpdateInvert(CCmdUI *ui) {
  ui->Enable(DocHost()->HostToolRegistered("zk_invert") && m_layers && !m_layers->IsPaletted());
}

// The result can be dropped because ExportLayer has already shown a write error.
void CLvex40Doc::OnSaveLayerAsImage() { ExportLayer(); }
