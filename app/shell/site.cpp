// The host site and the nine host interfaces: what the host library and the tool modules
// reach of the running program. Every callback takes its interface object first.
#include <dlgkit.h>
#include <drawctx.h>
#include <selkit.h>

#include <cstdio>
#include <cstring>

#include <layermgr.h>
#include <lvex40doc.h>
#include <lvhandles.h>
#include <lvex40view.h>

#include "docopen.h"
#include "shell.h"

using ZkWA2000::WA;

namespace {

CLvex40App &A() { return App(); }

// Copies text into a caller's buffer of n bytes: at most n - 1 characters and a terminator;
// answers the bytes written with the terminator, 0 for no room.
int CopyBounded(const char *text, char *buffer, int n) {
  if (!buffer || n < 1) return 0;
  size_t len = strlen(text);
  if (len > size_t(n - 1)) len = size_t(n - 1);
  memcpy(buffer, text, len);
  buffer[len] = 0;
  return int(len + 1);
}

std::string LoadText(HINSTANCE module, UINT id, int max) {
  std::vector<char> b(size_t(max) + 1);
  int n = LoadStringA(module, id, b.data(), max + 1);
  return n > 0 ? std::string(b.data(), size_t(n)) : std::string();
}

std::string FolderOf(const std::string &path) {
  size_t k = path.find_last_of("/\\");
  return k == std::string::npos ? std::string() : path.substr(0, k + 1);
}

// ---- A: host windows and help
int AHostName(LVHOSTINTERFACE *, char *buffer, int n) {
  if (n < 1) return 0;
  return CopyBounded(LoadText(AfxGetResourceHandle(), IDS_PRODUCT, 259).c_str(), buffer, n);
}
HINSTANCE AInstance(LVHOSTINTERFACE *) { return AfxGetResourceHandle(); }
HWND AMainWnd(LVHOSTINTERFACE *) { return A().m_mainFrame ? A().m_mainFrame->m_hWnd : nullptr; }
HWND AActiveOLEFrame(LVHOSTINTERFACE *) { return GetActiveImageTopWnd(); }
HWND AClientWnd(LVHOSTINTERFACE *) { return A().m_mainFrame ? A().m_mainFrame->m_hWndMDIClient : nullptr; }
HWND AActiveImage(LVHOSTINTERFACE *) { return IsImageViewWnd(A().m_activeImage) ? A().m_activeImage : nullptr; }
int AIsImageWnd(LVHOSTINTERFACE *, HWND w) { return IsImageViewWnd(w); }
int ABackups(LVHOSTINTERFACE *) { return A().m_createBackup > 0; }
int HelpPath(const char *base, char *buffer, int n) {
  if (!buffer || n < 1) return 0;
  std::string path = FolderOf(A().m_iniPath) + base + ".HLP";
  CopyBounded(path.c_str(), buffer, n);
  return 1;
}
int AHelpPath(LVHOSTINTERFACE *, char *buffer, int n) { return HelpPath("LVEX", buffer, n); }
int ACntHelpPath(LVHOSTINTERFACE *, char *buffer, int n) { return HelpPath("LVcnt", buffer, n); }
int AStandardHelp(LVHOSTINTERFACE *, HMODULE module, UINT id) {
  char path[MAX_PATH];
  if (!HelpPath("LVEX", path, sizeof path)) return -1;
  std::string text = LoadText(module, id, 259);
  LvWinHelp(GetActiveImageTopWnd(), path, HELP_CONTEXT, ULONG_PTR(strtoul(text.c_str(), nullptr, 10)));
  return 0;
}
int AGamma(LVHOSTINTERFACE *, int *r, int *g, int *b) {
  if (r) *r = A().m_gammaR;
  if (g) *g = A().m_gammaG;
  if (b) *b = A().m_gammaB;
  return 1;
}
void AWantMouse(LVHOSTINTERFACE *, INT_PTR) {
  CMainFrame *f = A().m_mainFrame;
  if (f && IsImageViewWnd(A().m_activeImage)) f->ClearViewTool();
  if (f && f->m_hWnd) f->OnToolCommandChosen(-1);
}

// ---- B: the dialog library's windows (the per-site data word first)
CDlgData *P(LVHOSTINTERFACE *i) { return static_cast<CDlgData *>(i->moduleData); }
INT_PTR BOpenSelColor(LVHOSTINTERFACE *i, INT_PTR parent, INT_PTR owner, INT_PTR color) {
  return INT_PTR(OpenSelColorWindow(P(i), HWND(parent), HWND(owner), COLORREF(color)));
}
INT_PTR BIsSelColorOpen(LVHOSTINTERFACE *i) { return IsSelColorWindowOpened(P(i)); }
INT_PTR BShowSelColor(LVHOSTINTERFACE *i, INT_PTR owner, INT_PTR color) {
  return INT_PTR(ShowSelColorWindow(P(i), HWND(owner), COLORREF(color)));
}
INT_PTR BCloseSelColor(LVHOSTINTERFACE *i) {
  CloseSelColorWindow(P(i));
  return 0;
}
int BOpenStyle(LVHOSTINTERFACE *i, int kind) { return OpenStyleDlg(P(i), kind); }
int BBindStyle(LVHOSTINTERFACE *i, int kind, HWND master, const void *block, DWORD reserved) {
  return BindStyleDlg(P(i), kind, master, block, reserved);
}
int BShowStyle(LVHOSTINTERFACE *i, int kind) { return ShowStyleDlg(P(i), kind); }
void BCloseStyle(LVHOSTINTERFACE *i, int kind) { CloseStyleDlg(P(i), kind); }
int BSaveStyle(LVHOSTINTERFACE *i, int kind, void *block, const char *section) {
  return SaveStyleData(P(i), kind, block, section);
}
int BLoadStyle(LVHOSTINTERFACE *i, int kind, void *block, const char *section) {
  return LoadStyleData(P(i), kind, block, section);
}
int BOpenPal(LVHOSTINTERFACE *i) { return OpenPalEditor(P(i)); }
int BBindPal(LVHOSTINTERFACE *i, HWND owner, const void *info) {
  return BindPalEditor(P(i), owner, static_cast<const PALEDITINFO *>(info));
}
int BActivatePal(LVHOSTINTERFACE *i) { return ActivatePalEditor(P(i)); }
int BShowPal(LVHOSTINTERFACE *i) { return ShowPalEditor(P(i)); }
int BClosePal(LVHOSTINTERFACE *i) { return ClosePalEditor(P(i)); }
INT_PTR BPickUp(LVHOSTINTERFACE *i, INT_PTR capture, INT_PTR module, WORD id) {
  return INT_PTR(PickUpColor(P(i), HWND(capture), HINSTANCE(module), id));
}
int BOpenStyleMng(LVHOSTINTERFACE *i) { return OpenStyleMngDlg(P(i)); }
int BIsStyleMngOpen(LVHOSTINTERFACE *i) { return IsStyleMngDlgOpen(P(i)); }
HWND BStyleMng(LVHOSTINTERFACE *i) { return GetStyleMngDlg(P(i)); }
int BShowStylePage(LVHOSTINTERFACE *i, int page) { return ShowStylePageDlg(P(i), page); }
void BCloseStylePage(LVHOSTINTERFACE *i) { CloseStylePageDlg(P(i)); }
HWND BStyleMaster(LVHOSTINTERFACE *i, int kind) { return GetStyleMasterWnd(P(i), kind); }
int BStyleOwner(LVHOSTINTERFACE *i, int kind, int restricted) { return SetStyleOwnerTool(P(i), kind, restricted); }
INT_PTR BSetupICM(LVHOSTINTERFACE *i, INT_PTR monitor, INT_PTR target, INT_PTR intent, INT_PTR proofIntent) {
  SetupICMSelColorWindow(P(i), reinterpret_cast<const char *>(monitor), reinterpret_cast<const char *>(target),
                         int(intent), int(proofIntent));
  return 0;
}
INT_PTR BGamma(LVHOSTINTERFACE *i, INT_PTR r, INT_PTR g, INT_PTR b) {
  SetSelColorWindowGamma(P(i), int(r), int(g), int(b));
  return 0;
}
int BGadget(LVHOSTINTERFACE *i, HWND owner, const char *caption, int mode, const char *folder, const char *ext,
            char *path, int size, INT_PTR reserved) {
  return OpenGadgetDialog(P(i), owner, caption, mode, folder, ext, path, size, int(reserved));
}
INT_PTR BSelColorVisible(LVHOSTINTERFACE *i) { return IsSelColorWindowVisible(P(i)); }

// ---- C: the selection library. Slot 0 wraps the caller's description in one of its own
// whose procedures call the caller's with the interface first.
SfrgData *S(LVHOSTINTERFACE *i) { return static_cast<SfrgData *>(i->moduleData); }
struct SelBlock {
  LVSITESELHANDLERDESC caller;
  LVHOSTINTERFACE *iface;
};
static_assert(sizeof(SelBlock) == 7 * sizeof(void *));
void SelHandlerNotify3(SelHandler *h, LPARAM context, FRAGMENT *f, int dragging) {
  auto *b = reinterpret_cast<SelBlock *>(context);
  if (b->caller.change) b->caller.change(b->iface, h, b->caller.user, f, dragging);
}
int SelHandlerQuery(SelHandler *h, LPARAM context, HWND w) {
  auto *b = reinterpret_cast<SelBlock *>(context);
  return b->caller.query ? b->caller.query(b->iface, h, b->caller.user, w) : 0;
}
void SelHandlerNotify(SelHandler *h, LPARAM context) {
  auto *b = reinterpret_cast<SelBlock *>(context);
  if (b->caller.finish) b->caller.finish(b->iface, h, b->caller.user);
}
void SelHandlerRelease(SelHandler *h, LPARAM context) {
  auto *b = reinterpret_cast<SelBlock *>(context);
  if (b->caller.release) b->caller.release(b->iface, h, b->caller.user);
  LocalFree(b);
}
SelHandler *CCreate(LVHOSTINTERFACE *i, const LVSITESELHANDLERDESC *d) {
  if (!d) return nullptr;
  auto *b = static_cast<SelBlock *>(LocalAlloc(LPTR, sizeof(SelBlock)));
  if (!b) return nullptr;
  b->caller = *d;
  b->iface = i;
  SelHandlerDesc own = {d->request, SelHandlerNotify3, SelHandlerQuery, SelHandlerNotify, SelHandlerRelease,
                        reinterpret_cast<LPARAM>(b)};
  SelHandler *h = SF_CreateSelHandler(S(i), &own);
  if (!h) LocalFree(b);
  return h;
}
int CSources(LVHOSTINTERFACE *, SelHandler *h, int a, int b) { return SF_SetStatusBarSources(h, a, b); }
HWND CGetWnd(LVHOSTINTERFACE *, SelHandler *h) { return SF_GetSelHandlerWnd(h); }
FRAGMENT *CGetFrg(LVHOSTINTERFACE *, SelHandler *h) { return SF_GetSelHandlerFrg(h); }
int CSetWnd(LVHOSTINTERFACE *, SelHandler *h, HWND w) { return SF_SetSelHandlerWnd(h, w); }
int CSetFrg(LVHOSTINTERFACE *, SelHandler *h, FRAGMENT *f, HRGN r) { return SF_SetSelHandlerFrg(h, f, r); }
int CFrgType(LVHOSTINTERFACE *, SelHandler *h) { return SF_GetFrgType(h); }
int CFrgInversion(LVHOSTINTERFACE *, SelHandler *h) { return SF_GetFrgInversion(h); }
int CAspectMode(LVHOSTINTERFACE *, SelHandler *h) { return SF_GetAspectMode(h); }
DWORD CAspectValue(LVHOSTINTERFACE *, SelHandler *h) { return SF_GetAspectValue(h); }
int CTextFont(LVHOSTINTERFACE *, SelHandler *h, LOGFONTA *f) { return SF_GetTextFrgFont(h, f); }
int CTextLength(LVHOSTINTERFACE *, SelHandler *h) { return SF_GetTextFrgTextLength(h); }
int CText(LVHOSTINTERFACE *, SelHandler *h, char *b, int n) { return SF_GetTextFrgText(h, b, n); }
int CLineWidth(LVHOSTINTERFACE *, SelHandler *h) { return SF_GetLineFrgWidth(h); }
int CLineStyle(LVHOSTINTERFACE *, SelHandler *h) { return SF_GetLineFrgStyle(h); }
int CLineHV(LVHOSTINTERFACE *, SelHandler *h) { return SF_GetLineFrgHV(h); }
int CFillMode(LVHOSTINTERFACE *, SelHandler *h) { return SF_GetPolygonFrgFillMode(h); }
int CSetType(LVHOSTINTERFACE *, SelHandler *h, int t) { return SF_SetDefFrgType(h, t); }
int CSetInversion(LVHOSTINTERFACE *, SelHandler *h, int v) { return SF_SetDefFrgInversion(h, v); }
int CSetAspect(LVHOSTINTERFACE *, SelHandler *h, int m, DWORD v) { return SF_SetAspect(h, m, v); }
int CSetText(LVHOSTINTERFACE *, SelHandler *h, const LOGFONTA *f, const char *t) { return SF_SetDefTextFrgData(h, f, t); }
int CSetLine(LVHOSTINTERFACE *, SelHandler *h, int w, int s, int hv) { return SF_SetDefLineFrgData(h, w, s, hv); }
int CSetPolygon(LVHOSTINTERFACE *, SelHandler *h, int m) { return SF_SetDefPolygonFrgData(h, m); }
int CBegin(LVHOSTINTERFACE *, SelHandler *h, MSG *m, int *r) { return SF_BeginSelectFrg(h, m, r); }
int CEnd(LVHOSTINTERFACE *, SelHandler *h) { return SF_EndSelectFrg(h); }
void CDelete(LVHOSTINTERFACE *, SelHandler *h) { SF_DeleteSelHandler(h); }
UINT_PTR CInitScroll(LVHOSTINTERFACE *, HWND w) { return SF_InitAutoScroll(w); }
BOOL CEndScroll(LVHOSTINTERFACE *) { return SF_TerminateAutoScroll(); }
int CNotMove(LVHOSTINTERFACE *, SelHandler *h, int lock) { return SF_DNotMoveFrg(h, lock); }
int CHideEdges(LVHOSTINTERFACE *, SelHandler *h, int hide) { return SF_HideSelectionEdges(h, hide); }

// ---- D: status-bar sources
int DRegister(LVHOSTINTERFACE *, int pane, int priority, int buffered) {
  return A().m_statusSources.RegisterSource(pane, priority, buffered);
}
void DSet(LVHOSTINTERFACE *, int source, const char *text) { A().m_statusSources.SetMessage(source, text); }
void DDelete(LVHOSTINTERFACE *, int source, int keep) { A().m_statusSources.DeleteMessage(source, keep); }
int DUnregister(LVHOSTINTERFACE *, int source) { return A().m_statusSources.UnregisterSource(source); }
void DFlush(LVHOSTINTERFACE *) { A().m_statusSources.Flush(); }

// ---- E: image windows (each shows its document through its image view)
void *DocOf(HWND w) {
  void *d = IsImageViewWnd(w) ? GetDocOfImageWnd(w) : nullptr;
  return d && docwin::IsOpen(d) ? d : nullptr;
}
// A new image window over a work area: an image document of one layer, a name its title (or
// with nameIsTitle 0 its path name), untitled without one; the main frame comes forward.
HWND ECreate(LVHOSTINTERFACE *, WA *wa, const char *name, INT_PTR, INT_PTR modified, INT_PTR nameIsTitle) {
  if (!wa) return nullptr;
  wa->AddRef();
  void *d = A().CreateNewImage(name, 0, wa, int(modified), int(nameIsTitle));
  wa->Release();
  return d ? docwin::ViewWindow(d) : nullptr;
}
// the frame fitted to the image, the display options and the scroll sizes of the view again
int ERefresh(LVHOSTINTERFACE *, HWND w, int) {
  CLvex40View *v = DocOf(w) ? ViewOfWindow(w) : nullptr;
  if (!v) return 0;
  v->FitFrameToImage(TRUE);
  v->ApplyDisplayOptions();
  v->UpdateScrollSizes(TRUE);
  InvalidateRect(w, nullptr, FALSE);
  return 1;
}
int ECorrect(LVHOSTINTERFACE *, HWND w) {
  CLvex40View *v = DocOf(w) ? ViewOfWindow(w) : nullptr;
  return v ? v->ApplyDisplayOptions() : 0;
}
// the draw context of the window's own view: each window of a document has its zoom and scroll
ZK_DRAWCONTEXT *EDrawContext(LVHOSTINTERFACE *, HWND w) {
  CLvex40View *v = DocOf(w) ? ViewOfWindow(w) : nullptr;
  return v ? v->m_dc : nullptr;
}
INT_PTR EUpdate(LVHOSTINTERFACE *, HWND w) {
  if (!DocOf(w)) return 0;
  return RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}
// The selection of the window's document: its painting record (the state word, then the
// inversion of new shapes), the fragment with a share of its own, and replacing or dropping it
// (mode 0 with an undo step, mode 2 without).
int *EPaintRecord(LVHOSTINTERFACE *, HWND w, int) {
  CLvex40Doc *doc = DocOf(w) ? ImageDocument(DocOf(w)) : nullptr;
  return doc ? &doc->SelectionRecord()->kind : nullptr;
}
FRAGMENT *EGetFrg(LVHOSTINTERFACE *, HWND w, int flag, int) {
  CLvex40Doc *doc = DocOf(w) ? ImageDocument(DocOf(w)) : nullptr;
  return doc && !flag ? doc->GetSelection() : nullptr;
}
void ESetFrg(LVHOSTINTERFACE *, HWND w, FRAGMENT *f, int mode) {
  CLvex40Doc *doc = DocOf(w) ? ImageDocument(DocOf(w)) : nullptr;
  if (doc && (mode == 0 || mode == 2)) doc->SetSelection(f, mode == 0);
}
void EFreeFrg(LVHOSTINTERFACE *, HWND w, int mode, int) {
  CLvex40Doc *doc = DocOf(w) ? ImageDocument(DocOf(w)) : nullptr;
  if (!doc) return;
  if (mode == 0 || mode == 2) doc->ClearSelection(mode == 0);
  else doc->NotifyViews();
}
// The fast repaint of slots 9 and 10: the view is posted a paint and repaints only what is
// invalid already; the rectangle or region is not used. The hooks that draw marks over the
// picture (the selection outline, the measuring points, the editors' frames) redraw them in
// that paint and invalidate themselves what must be repainted under them, so an outline's
// animation step draws its stripes without the picture within its bounds drawn again.
void EInvalidateFast(LVHOSTINTERFACE *, HWND w, INT_PTR) {
  if (DocOf(w)) PostMessageA(w, WM_PAINT, 0, 0);
}
HWND ESearch(LVHOSTINTERFACE *, WA *wa, HWND prev, int kind) {
  return kind == 1 ? SearchImageWndByPreviewWA(wa, prev) : SearchImageWndByEditWA(wa, prev);
}
INT_PTR ECopy(LVHOSTINTERFACE *) { return A().CopyActiveImage(); }
// the negated offset of the window document's active layer: what a tool adds to image
// coordinates to address the layer's work area
POINT EOrigin(LVHOSTINTERFACE *, HWND w) {
  CLvex40Doc *doc = DocOf(w) ? ImageDocument(DocOf(w)) : nullptr;
  POINT p{0, 0};
  if (doc) doc->GetActiveLayerOrigin(&p);
  return POINT{-p.x, -p.y};
}
// a point (window coordinates) snapped in place to the view's grid and guides
void EAlign(LVHOSTINTERFACE *, HWND w, POINT *p) {
  CLvex40View *v = DocOf(w) ? ViewOfWindow(w) : nullptr;
  if (v && p) v->SnapToGuides(RECT{0, 0, 0, 0}, p);
}
// A rectangle snapped through the view: out carries the offset that moves it in its first two
// fields (left, top) and gets the corrected offset. With the flag set rectangle and offset are
// image coordinates (y upwards), else window coordinates. Answers 1 when the view snapped (0
// without a draw context); without a view or out, whether the window is an image window.
int EAlignRect(LVHOSTINTERFACE *, HWND w, INT_PTR rect, RECT *out, int flag) {
  void *d = DocOf(w);
  CLvex40View *v = d ? ViewOfWindow(w) : nullptr;
  if (!v || !out) return d != nullptr;
  if (!rect) return 0;
  const RECT rc = *reinterpret_cast<const RECT *>(rect);
  POINT offset{out->left, out->top};
  int snapped = 0;
  if (flag) {
    snapped = v->SnapImageRectOffset(rc, &offset);
  } else if (v->m_dc) {
    v->SnapToGuides(rc, &offset);
    snapped = 1;
  }
  out->left = offset.x;
  out->top = offset.y;
  return snapped;
}
FRAGMENT *EProcessFrg(LVHOSTINTERFACE *, HWND w, FRAGMENT *f, int) {
  if (!f || !DocOf(w)) return nullptr;
  ShareFragment(f);
  return f;
}

// ---- F: documents. A document handed to a tool is the window's image document (layers, undo,
// source copies) under a handle of its own; it is not counted (F1 answers 1, F2 0). Every slot
// finds the open document of its handle: one that closed answers nothing, and its handle never
// reaches a document opened later.
void *F0(LVHOSTINTERFACE *, HWND w) { return docwin::ToolHandle(DocOf(w)); }
int F1(LVHOSTINTERFACE *, void *d) { return docwin::AddRef(d); }
int F2(LVHOSTINTERFACE *, void *d) { return docwin::Release(d); }
CLvex40Doc *SiteDocument(void *d) { return docwin::Open(d); }
CLayer *LayerOf(CLvex40Doc *doc, int index) {
  CLayersManager *m = doc ? doc->Layers() : nullptr;
  return m && index >= 0 && index < m->GetLayerCount() ? m->GetLayerAt(index) : nullptr;
}
// The window shows the document's composite as it is now (undo may have put another stack in
// place, with its own composite).
void ShowComposite(void *d, CLvex40Doc *doc) {
  doc->UpdateComposite(FALSE);
  WA *pic = doc->GetCompositeWA();
  docwin::SetPicture(d, pic);
  if (pic) pic->Release();
}
// kinds 0 to 5: the edited work area, the source copy, the composite, the active layer's
// mask, the visible layers merged, the source mask
WA *F3(LVHOSTINTERFACE *, void *handle, int kind) {
  void *d = docwin::FromToolHandle(handle);
  CLvex40Doc *doc = SiteDocument(d);
  return doc ? doc->GetWorkArea(kind) : nullptr;
}
WA *F4(LVHOSTINTERFACE *, void *handle, WA **second) {
  void *d = docwin::FromToolHandle(handle);
  CLvex40Doc *doc = SiteDocument(d);
  if (!doc) {
    if (second) *second = nullptr;
    return nullptr;
  }
  return doc->GetHostWA(second);
}
void F5(LVHOSTINTERFACE *, void *handle, WA *wa, int kind) {
  void *d = docwin::FromToolHandle(handle);
  CLvex40Doc *doc = SiteDocument(d);
  if (!doc || !doc->SetWorkArea(kind, wa)) return;
  if (kind == 0 || kind == 3) ShowComposite(d, doc);
}
int F6(LVHOSTINTERFACE *, void *handle, WA *first, WA *second) {
  void *d = docwin::FromToolHandle(handle);
  CLvex40Doc *doc = SiteDocument(d);
  if (!doc) return 0;
  doc->SetHostWAPair(first, second);
  return 1;
}
// an undo step named after the tool; none when the settings keep no steps
int F7(LVHOSTINTERFACE *, void *handle, const char *name) {
  void *d = docwin::FromToolHandle(handle);
  CLvex40Doc *doc = SiteDocument(d);
  if (!doc || A().m_createBackup <= 0) return 0;
  return doc->CreateBackupToTakeBack(name ? name : "");
}
// undo and redo answer what the undo list did
int UndoRedo(void *d, BOOL redo) {
  CLvex40Doc *doc = SiteDocument(d);
  if (!doc || !doc->UndoRedo(redo)) return 0;
  doc->SetModifiedFlag(TRUE);
  docwin::SetModified(d, 1);
  ShowComposite(d, doc);
  return 1;
}
int F8(LVHOSTINTERFACE *, void *handle) { return UndoRedo(docwin::FromToolHandle(handle), FALSE); }
int F9(LVHOSTINTERFACE *, void *handle) { return UndoRedo(docwin::FromToolHandle(handle), TRUE); }
int F10(LVHOSTINTERFACE *, void *handle, const LVRECT *r, INT_PTR erase, int fast) {
  void *d = docwin::FromToolHandle(handle);
  CLvex40Doc *doc = SiteDocument(d);
  if (!doc) return 0;
  RECT rc;
  if (r) rc = RECT{r->x, r->y, r->x + r->width, r->y + r->height};
  int answer = doc->InvalidateImageRect(r ? &rc : nullptr, BOOL(erase != 0), fast);
  ShowComposite(d, doc);
  return answer;
}
int F11(LVHOSTINTERFACE *, void *handle, char *buffer, int n) {
  void *d = docwin::FromToolHandle(handle);
  if (!SiteDocument(d)) return 0;
  std::string path = DocumentPathName(d);
  if (!path.empty() && buffer && n > 0) CopyBounded(path.c_str(), buffer, n);
  return int(path.size());
}
// The last save's option block as a handle of the process's handle table (the slot answers 32
// bits, a global block's handle does not fit them); 0 when there is none.
DWORD F12(LVHOSTINTERFACE *, void *handle) {
  void *d = docwin::FromToolHandle(handle);
  CLvex40Doc *doc = SiteDocument(d);
  HGLOBAL copy = doc ? doc->CopyToGlobal() : nullptr;
  if (!copy) return 0;
  DWORD token = LvHandleTable::Register(copy);
  if (!token) ::GlobalFree(copy);
  return token;
}
int F13(LVHOSTINTERFACE *, void *handle, int flag) {
  void *d = docwin::FromToolHandle(handle);
  CLvex40Doc *doc = SiteDocument(d);
  if (!doc) return 0;
  doc->SetModifiedFlag(flag != 0);
  docwin::SetModified(d, flag);
  return 1;
}
int F14(LVHOSTINTERFACE *, void *handle) {
  void *d = docwin::FromToolHandle(handle);
  CLvex40Doc *doc = SiteDocument(d);
  return doc && doc->Layers() ? doc->Layers()->IsFlat() : 0;
}
// the document converted to 24-bit colour (the value is not used) or to 8-bit grey (the flag
// shows the progress)
int F15(LVHOSTINTERFACE *, void *handle, INT_PTR) {
  void *d = docwin::FromToolHandle(handle);
  CLvex40Doc *doc = SiteDocument(d);
  if (!doc) return 0;
  int r = doc->ConvertToRGB();
  ShowComposite(d, doc);
  return r;
}
int F16(LVHOSTINTERFACE *, void *handle, INT_PTR flag) {
  void *d = docwin::FromToolHandle(handle);
  CLvex40Doc *doc = SiteDocument(d);
  if (!doc) return 0;
  int r = doc->ConvertToGrey(flag != 0);
  ShowComposite(d, doc);
  return r;
}
int F17(LVHOSTINTERFACE *, void *handle) {
  void *d = docwin::FromToolHandle(handle);
  CLvex40Doc *doc = SiteDocument(d);
  return doc && doc->Layers() ? doc->Layers()->GetLayerCount() : 0;
}
SIZE F18(LVHOSTINTERFACE *, void *handle) {
  void *d = docwin::FromToolHandle(handle);
  CLvex40Doc *doc = SiteDocument(d);
  return doc ? SIZE{doc->ImageWidth(), doc->ImageHeight()} : SIZE{0, 0};
}
// a new image size (a whole-image tool changed it); the layers keep their places
int F19(LVHOSTINTERFACE *, void *handle, int w, int h, INT_PTR) {
  void *d = docwin::FromToolHandle(handle);
  CLvex40Doc *doc = SiteDocument(d);
  if (!doc || w <= 0 || h <= 0) return 0;
  int r = doc->SetCanvasRect(RECT{0, 0, w, h});
  if (r) ShowComposite(d, doc);
  return r;
}
// a copy of the document as a new visible document (not flattened), its view's window
HWND F20(LVHOSTINTERFACE *, void *handle) {
  void *d = docwin::FromToolHandle(handle);
  if (!SiteDocument(d)) return nullptr;
  return A().DuplicateDocument(d, FALSE, TRUE, TRUE, TRUE);
}
// A tool closing a document never discards unsaved changes silently: the save prompt asks.
int F21(LVHOSTINTERFACE *, void *handle) {
  void *d = docwin::FromToolHandle(handle);
  if (!docwin::IsOpen(d) || !docwin::SaveModified(d)) return 0;
  return A().CloseDocument(d);
}
int F22(LVHOSTINTERFACE *, void *handle) {
  void *d = docwin::FromToolHandle(handle);
  CLvex40Doc *doc = SiteDocument(d);
  CLayer *l = doc ? doc->GetActiveLayer() : nullptr;
  return l ? doc->Layers()->GetLayerIndex(l) : -1;
}
int F23(LVHOSTINTERFACE *, void *handle, int index) {
  void *d = docwin::FromToolHandle(handle);
  CLvex40Doc *doc = SiteDocument(d);
  CLayer *l = LayerOf(doc, index);
  return l && doc->CanResizeLayer(l) ? 1 : 0;
}
// the layer given a new rectangle (the document tells of a failure itself)
int F24(LVHOSTINTERFACE *, void *handle, int index, int left, int top, int right, int bottom) {
  void *d = docwin::FromToolHandle(handle);
  CLvex40Doc *doc = SiteDocument(d);
  CLayer *l = LayerOf(doc, index);
  if (!l || right <= left || bottom <= top) return 0;
  int r = doc->SetLayerBounds(l, RECT{left, top, right, bottom});
  if (r) doc->InvalidateImageRect(nullptr, TRUE, FALSE);
  if (r) ShowComposite(d, doc);
  return r;
}
int F25(LVHOSTINTERFACE *, void *handle, int index, RECT *out) {
  void *d = docwin::FromToolHandle(handle);
  CLayer *l = LayerOf(SiteDocument(d), index);
  if (!l || !out) return 0;
  *out = l->Rect();
  return 1;
}
POINT F26(LVHOSTINTERFACE *, void *handle, int index) {
  void *d = docwin::FromToolHandle(handle);
  CLayer *l = LayerOf(SiteDocument(d), index);
  return l ? POINT{l->Rect().left, l->Rect().top} : POINT{0, 0};
}
WA *F27(LVHOSTINTERFACE *, void *handle, int index) {
  void *d = docwin::FromToolHandle(handle);
  CLayer *l = LayerOf(SiteDocument(d), index);
  return l ? l->GetImage() : nullptr;
}
WA *F28(LVHOSTINTERFACE *, void *handle, int index) {
  void *d = docwin::FromToolHandle(handle);
  CLayer *l = LayerOf(SiteDocument(d), index);
  return l ? l->GetMask() : nullptr;
}
void F29(LVHOSTINTERFACE *, void *handle, int index, int x, int y) {
  void *d = docwin::FromToolHandle(handle);
  CLvex40Doc *doc = SiteDocument(d);
  CLayer *l = LayerOf(doc, index);
  if (!l) return;
  doc->LockLayers();
  l->MoveTo(POINT{x, y});
  doc->UnlockLayers();
}
void F30(LVHOSTINTERFACE *, void *handle, int index, WA *wa) {
  void *d = docwin::FromToolHandle(handle);
  if (CLvex40Doc *doc = SiteDocument(d)) doc->ReplaceLayerImage(wa, index);
}
void F31(LVHOSTINTERFACE *, void *handle, int index, WA *wa) {
  void *d = docwin::FromToolHandle(handle);
  if (CLvex40Doc *doc = SiteDocument(d)) doc->ReplaceLayerMask(wa, index);
}
// the host's changes committed: the edited work area set again, the whole image and the Layers
// palette redrawn
INT_PTR F32(LVHOSTINTERFACE *, void *handle) {
  void *d = docwin::FromToolHandle(handle);
  CLvex40Doc *doc = SiteDocument(d);
  if (!doc) return 0;
  if (WA *e = doc->GetWorkArea(0)) {
    doc->SetWorkArea(0, e);
    e->Release();
  }
  doc->InvalidateImageRect(nullptr, TRUE, FALSE);
  ShowComposite(d, doc);
  // the Layers palette shows the layers as the tool left them (a conversion replaced them all)
  DocHost()->UpdateLayerPalette(doc);
  return 1;
}

// A new transparent layer of the document's pixel type over the rectangle, with the options of
// the layer at the template index (defaults without one), inserted after the active layer as
// one undo step; its index, -1 on failure.
int F33(LVHOSTINTERFACE *, void *handle, int left, int top, int right, int bottom, INT_PTR activate, INT_PTR redraw,
        int templateIndex) {
  void *d = docwin::FromToolHandle(handle);
  CLvex40Doc *doc = SiteDocument(d);
  CLayersManager *m = doc ? doc->Layers() : nullptr;
  if (!m || right <= left || bottom <= top) return -1;
  LAYEROPTIONS options;
  InitLayerOptions(&options);
  if (CLayer *t = LayerOf(doc, templateIndex)) options = t->GetOptions();
  const RECT rc = {left, top, right, bottom};
  CLayer *l = nullptr;
  try {
    l = new CLayer(&rc, &options, m->PixelType(), FALSE);
  } catch (...) {
    return -1;
  }
  int index = -1;
  if (doc->InsertLayer(doc->GetActiveLayer(), l, BOOL(activate != 0), BOOL(redraw != 0), TRUE)) {
    index = m->GetLayerIndex(l);
    ShowComposite(d, doc);
  }
  l->Release();
  return index;
}
// The layer's flag word with the clipping-group (0x100000), text-layer (0x400000) and
// indexed-colour document (0x200000) bits.
int F34(LVHOSTINTERFACE *, void *handle, int index, DWORD *out) {
  void *d = docwin::FromToolHandle(handle);
  CLvex40Doc *doc = SiteDocument(d);
  CLayer *l = LayerOf(doc, index);
  if (!l || !out) return 0;
  DWORD f = l->Flags();
  if (l->Clipping()) f |= 0x100000;
  if (l->IsText()) f |= 0x400000;
  const int type = doc->Layers()->PixelType();
  if (type == 2 || type == 4) f |= 0x200000;
  *out = f;
  return 1;
}
// The documents' background picture: the 16 x 16, 4-bit pattern drawn behind transparent
// pixels (8 x 8 squares, white at the top left, silver beside it) as a packed bitmap. Every
// document has the same one, made once and kept for the whole run.
const BITMAPINFOHEADER *BackgroundPattern() {
  struct Packed {
    BITMAPINFOHEADER head;
    RGBQUAD colours[16];
    BYTE bits[16 * 8];
  };
  static const Packed *pattern = [] {
    static Packed p = {};
    p.head.biSize = sizeof(BITMAPINFOHEADER);
    p.head.biWidth = 16;
    p.head.biHeight = 16;
    p.head.biPlanes = 1;
    p.head.biBitCount = 4;
    p.head.biSizeImage = sizeof p.bits;
    p.head.biClrUsed = 16;
    // the standard 16 colours
    static const BYTE rgb[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                    {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                    {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                    {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    for (int i = 0; i < 16; ++i) p.colours[i] = RGBQUAD{rgb[i][2], rgb[i][1], rgb[i][0], 0};
    // rows bottom up, 8 bytes (two pixels a byte, high nibble first); the top rows start white
    for (int row = 0; row < 16; ++row) {
      const bool topHalf = row >= 8;
      for (int b = 0; b < 8; ++b) {
        const bool leftHalf = b < 4;
        p.bits[row * 8 + b] = topHalf == leftHalf ? 0xFF : 0x77;
      }
    }
    return &p;
  }();
  return &pattern->head;
}

// The document's background picture's address (a pointer-sized answer); 1 when there is one.
int F35(LVHOSTINTERFACE *, void *handle, ULONG_PTR *out) {
  void *d = docwin::FromToolHandle(handle);
  if (!SiteDocument(d)) return 0;
  const ULONG_PTR picture = reinterpret_cast<ULONG_PTR>(BackgroundPattern());
  if (out) *out = picture;
  return picture != 0;
}

// The document cut to the rectangle (image coordinates) in place, or a cut copy in a new window
// (flattened when asked, under the name when one is given): the window of the resulting
// document's view, null on failure.
HWND F36(LVHOSTINTERFACE *, void *handle, const RECT *rc, int newWindow, int flatten, const char *name) {
  void *d = docwin::FromToolHandle(handle);
  CLvex40Doc *doc = SiteDocument(d);
  if (!doc || !rc) return nullptr;
  const CROPREQUEST q = {rc, newWindow ? 1 : 0, flatten ? 1 : 0, name};
  CDocImageView *v = doc->Crop(&q);
  if (v && !newWindow) ShowComposite(d, doc);
  return v ? v->ImageWindow() : nullptr;
}
// A tool run that came to nothing takes its undo step back: the picture, the undo and redo
// steps and the modified mark as they were before it recorded the step; 0 when the newest
// step is not that recording (the caller undoes it then).
int F37(LVHOSTINTERFACE *, void *handle, int takeBack) {
  void *d = docwin::FromToolHandle(handle);
  CLvex40Doc *doc = SiteDocument(d);
  if (!doc) return 0;
  if (!takeBack) {
    doc->SettleLastBackup();  // the run came to something: its step stands
    return 1;
  }
  if (!doc->TakeBackLastBackup()) return 0;
  docwin::SetModified(d, doc->IsModified() ? 1 : 0);
  ShowComposite(d, doc);
  return 1;
}

// ---- G: the error box
int GErrorBox(LVHOSTINTERFACE *, INT_PTR first, const char *msg, const char *title, const char *detail, UINT last) {
  return ShowErrorDialog(DWORD(first), msg, title, detail, DWORD(last));
}
void GRange(LVHOSTINTERFACE *, int *pane, int *priority) {
  if (pane) *pane = 0;
  if (priority) *priority = 100;
}

// ---- H: the Window menu's values
INT_PTR HZero(LVHOSTINTERFACE *) { return 0; }

// ---- I: progress, settings, tablet and colours
INT_PTR IOpenProgress(LVHOSTINTERFACE *, const char *text) {
  if (A().m_progressOpen) return 0;
  A().m_progressOpen = 1;
  OpenProgressIndicatorText(text ? text : "");
  return 1;
}
int IAbort(LVHOSTINTERFACE *, INT_PTR handle, int position, int total) {
  if (!handle) return 0;
  if (total > 0xFFFF) position >>= 16, total >>= 16;
  return ProgressIndicatorCallback(position, total) == 0;
}
void ICloseProgress(LVHOSTINTERFACE *, INT_PTR handle) {
  if (!handle) return;
  A().m_progressOpen = 0;
  CloseProgressIndicator();
}
INT_PTR INothing(LVHOSTINTERFACE *, INT_PTR) { return 0; }
int IProfileInt(LVHOSTINTERFACE *, const char *section, const char *key, int def) {
  return int(A().GetProfileInt(section, key, def));
}
int IProfileString(LVHOSTINTERFACE *, const char *section, const char *key, const char *def, char *buffer, int n) {
  if (!buffer || n < 1) return 0;
  return int(GetPrivateProfileStringA(section, key, def ? def : "", buffer, DWORD(n), A().m_iniPath.c_str()));
}
int IWriteInt(LVHOSTINTERFACE *, const char *section, const char *key, int value) {
  return A().WriteProfileInt(section, key, value);
}
int IWriteString(LVHOSTINTERFACE *, const char *section, const char *key, const char *text) {
  return A().WriteProfileString(section, key, text);
}
void INone(LVHOSTINTERFACE *) {}
int IPressure(LVHOSTINTERFACE *, int *offset, int *range) { return A().GetTabletPressure(offset, range); }
void IEmptyQueue(LVHOSTINTERFACE *) { A().EmptyTabletQueue(); }
int IGetBack(LVHOSTINTERFACE *, COLORREF *c) { return A().GetBackgroundColor(c); }
int IGetFore(LVHOSTINTERFACE *, COLORREF *c) { return A().GetForegroundColor(c); }
void ISetBack(LVHOSTINTERFACE *, COLORREF c) { A().SetBackgroundColor(c, TRUE); }
void ISetFore(LVHOSTINTERFACE *, COLORREF c) { A().SetForegroundColor(c, TRUE); }
INT_PTR IDocViewers(LVHOSTINTERFACE *) {
  if (A().m_mainFrame && A().m_mainFrame->m_hWnd) A().m_mainFrame->PostMessage(WM_COMMAND, 32935, 0);
  LVPreview_InvalidateImageData();
  return 0;
}

template <class F>
void *V(F f) {
  return reinterpret_cast<void *>(f);
}

void *g_tableA[LVIF_SLOTS_A] = {V(AHostName),   V(AInstance),      V(AMainWnd),    V(AActiveOLEFrame), V(AClientWnd),
                                V(AActiveImage), V(AIsImageWnd),   V(ABackups),    V(AHelpPath),       V(AStandardHelp),
                                V(AGamma),       V(AWantMouse),    V(ACntHelpPath)};
void *g_tableB[LVIF_SLOTS_B] = {
    V(BOpenSelColor), V(BIsSelColorOpen), V(BShowSelColor), V(BCloseSelColor), V(BOpenStyle),    V(BBindStyle),
    V(BShowStyle),    V(BCloseStyle),     V(BSaveStyle),    V(BLoadStyle),     V(BOpenPal),      V(BBindPal),
    V(BActivatePal),  V(BShowPal),        V(BClosePal),     V(BPickUp),        V(BOpenStyleMng), V(BIsStyleMngOpen),
    V(BStyleMng),     V(BShowStylePage),  V(BCloseStylePage), V(BStyleMaster), V(BStyleOwner),   V(BSetupICM),
    V(BGamma),        V(BGadget),         V(BSelColorVisible)};
void *g_tableC[LVIF_SLOTS_C] = {
    V(CCreate),    V(CSources),   V(CGetWnd),     V(CGetFrg),      V(CSetWnd),   V(CSetFrg),    V(CFrgType),
    V(CFrgInversion), V(CAspectMode), V(CAspectValue), V(CTextFont), V(CTextLength), V(CText),   V(CLineWidth),
    V(CLineStyle), V(CLineHV),    V(CFillMode),   V(CSetType),     V(CSetInversion), V(CSetAspect), V(CSetText),
    V(CSetLine),   V(CSetPolygon), V(CBegin),     V(CEnd),         V(CDelete),   V(CInitScroll), V(CEndScroll),
    V(CNotMove),   V(CHideEdges)};
void *g_tableD[LVIF_SLOTS_D] = {V(DRegister), V(DSet), V(DDelete), V(DUnregister), V(DFlush)};
void *g_tableE[LVIF_SLOTS_E] = {V(ECreate),  V(ERefresh),         V(ECorrect),       V(EUpdate),
                                V(EDrawContext), V(EPaintRecord), V(EGetFrg),        V(ESetFrg),
                                V(EFreeFrg), V(EInvalidateFast), V(EInvalidateFast), V(ESearch),
                                V(ECopy),   V(EOrigin),  V(EProcessFrg), V(EAlign),  V(EAlignRect)};
void *g_tableF[LVIF_SLOTS_F] = {V(F0),  V(F1),   V(F2),  V(F3),  V(F4),   V(F5),   V(F6),  V(F7),
                                V(F8),  V(F9),   V(F10), V(F11), V(F12), V(F13),  V(F14), V(F15),
                                V(F16),  V(F17), V(F18), V(F19), V(F20), V(F21), V(F22), V(F23),
                                V(F24), V(F25), V(F26), V(F27), V(F28),  V(F29),  V(F30), V(F31),
                                V(F32), V(F33), V(F34), V(F35), V(F36), V(F37)};
void *g_tableG[LVIF_SLOTS_G] = {V(GErrorBox), V(GRange)};
void *g_tableH[LVIF_SLOTS_H] = {V(HZero), V(HZero), V(HZero)};
void *g_tableI[LVIF_SLOTS_I] = {V(IOpenProgress), V(IAbort),      V(ICloseProgress), V(INothing),
                                V(IProfileInt),   V(IProfileString), V(IWriteInt),   V(IWriteString),
                                V(INone),         V(IPressure),   V(IEmptyQueue),    V(IGetBack),
                                V(IGetFore),      V(ISetBack),    V(ISetFore),       V(IDocViewers)};
void **g_tables[LVIF_COUNT] = {g_tableA, g_tableB, g_tableC, g_tableD, g_tableE,
                               g_tableF, g_tableG, g_tableH, g_tableI};

}  // namespace

void FillInterfaceTables(CLvex40App &app) {
  for (int k = 0; k < LVIF_COUNT; ++k) {
    LVHOSTINTERFACE &i = app.m_ifs[k];
    i.table = g_tables[k];
    i.version = 1;
    i.slotCount = kShellSlots[k];
    app.m_site.iface[k] = &i;
  }
}

int BuildHostSite(CLvex40App &app) {
  memset(&app.m_site, 0, sizeof app.m_site);
  app.m_site.version = 1;
  std::string db = FolderOf(app.m_iniPath) + "LVEXDB.DAT";
  snprintf(app.m_site.dbPath, sizeof app.m_site.dbPath, "%s", db.c_str());
  FillInterfaceTables(app);
  if (!app.m_ifs[LVIF_B].moduleData) {
    app.m_ifs[LVIF_B].moduleData = AllocCDlgData(&app.m_site);
    if (!app.m_ifs[LVIF_B].moduleData) return 0;
  }
  if (!app.m_ifs[LVIF_C].moduleData) {
    app.m_ifs[LVIF_C].moduleData = SF_AllocSfrgData(&app.m_site);
    if (!app.m_ifs[LVIF_C].moduleData) {
      FreeCDlgData(static_cast<CDlgData *>(app.m_ifs[LVIF_B].moduleData));
      app.m_ifs[LVIF_B].moduleData = nullptr;
      return 0;
    }
  }
  return LVInitSitePrivateData(&app.m_site);
}

void FreeHostSite(CLvex40App &app) {
  LVFreeSitePrivateData(&app.m_site);
  if (app.m_ifs[LVIF_C].moduleData) {
    SF_FreeSfrgData(static_cast<SfrgData *>(app.m_ifs[LVIF_C].moduleData));
    app.m_ifs[LVIF_C].moduleData = nullptr;
  }
  if (app.m_ifs[LVIF_B].moduleData) {
    FreeCDlgData(static_cast<CDlgData *>(app.m_ifs[LVIF_B].moduleData));
    app.m_ifs[LVIF_B].moduleData = nullptr;
  }
}
