// Least stand-ins of what later parts of the program build, all in this one file: the window
// record of an image document (title, modified flag, tools' references, its child frame and
// image view) until the document template keeps documents, the document menu taken from the
// resources (until the template loads it), and the outside libraries bound by ordinal when
// they are there.
#include <drawctx.h>
#include <printkit.h>
#include <xformlib.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include <lvex40doc.h>
#include <lvex40view.h>

#include "docopen.h"
#include "frame.h"
#include "shell.h"

namespace standin {

struct Doc {
  int refs = 0;  // references tools hold (LVAddRefObj); the open document needs none
  bool open = true;
  std::string title;
  int modified = 0;
  CLvex40Doc *image = nullptr;     // the image document (docopen owns it)
  ZkWA2000::WA *wa = nullptr;      // the composite last handed out (one reference)
  ZkWA2000::WA *shown = nullptr;   // the composite the view's draw context shows (one reference)
  CLvex40View *viewObj = nullptr;  // the image view (it goes with its window)
  HWND frame = nullptr, view = nullptr;
};

namespace {
std::set<Doc *> g_live;
std::vector<Doc *> g_open;

Doc *Live(void *d) {
  auto *doc = static_cast<Doc *>(d);
  return d && g_live.count(doc) ? doc : nullptr;
}
void Free(Doc *d) {
  g_live.erase(d);
  g_open.erase(std::remove(g_open.begin(), g_open.end(), d), g_open.end());
  if (d->wa) d->wa->Release();
  if (d->shown) d->shown->Release();
  delete d;
}

}  // namespace

// The document's window: an image child frame (its title from the document, its rulers) with
// the image view of the document as its pane. The record keeps the window's title, modified
// flag and the references tools hold; word 8 of the view window points at it.
Doc *NewDocument(CLvex40Doc *image, const char *title) {
  CLvex40App &a = App();
  if (!image || !a.m_mainFrame || !a.m_mainFrame->m_hWndMDIClient) return nullptr;
  auto *d = new Doc;
  d->title = title ? title : "";
  d->image = image;
  auto *frame = new CChildFrame;
  RECT place = CChildFrame::s_placement;
  CRect at = IsRectEmpty(&place) ? CRect(0, 0, 320, 240) : CRect(place);
  if (!frame->Create(nullptr, d->title.c_str(), WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, at, a.m_mainFrame)) {
    delete d;
    return nullptr;  // a frame that never got its window goes with the failed creation
  }
  d->frame = frame->m_hWnd;
  RECT r;
  GetClientRect(d->frame, &r);
  auto *view = new CLvex40View;
  if (!view->CreateForDocument(image, frame, r, AFX_IDW_PANE_FIRST)) {
    if (view->m_hWnd)
      view->DestroyWindow();  // the view goes with its window
    else
      delete view;
    SendMessageA(a.m_mainFrame->m_hWndMDIClient, WM_MDIDESTROY, WPARAM(d->frame), 0);
    delete d;
    return nullptr;
  }
  d->viewObj = view;
  d->view = view->m_hWnd;
  d->shown = image->GetCompositeWA();
  g_live.insert(d);
  g_open.push_back(d);
  SetDocOfImageWnd(d->view, d);
  a.m_imageWindows.Add(d->view);
  ++a.m_openDocuments;
  SendMessageA(a.m_mainFrame->m_hWndMDIClient, WM_MDIACTIVATE, WPARAM(d->frame), 0);  // in front
  view->Activate();  // the active image window; the worker composes what it shows
  a.AdaptColorsToActiveImage(TRUE);
  view->FitFrameToImage(TRUE);
  frame->OnUpdateFrameTitle(TRUE);
  return d;
}

void CloseDocument(Doc *d) {
  if (!Live(d) || !d->open) return;
  CLvex40App &a = App();
  if (CLvex40Doc *image = ImageDocument(d)) image->BeginClosing();  // its redraw worker stops for good
  d->open = false;
  g_open.erase(std::remove(g_open.begin(), g_open.end(), d), g_open.end());
  a.m_imageWindows.Remove(d->view);
  --a.m_openDocuments;
  // the view goes with its window, before its document
  if (a.m_mainFrame && a.m_mainFrame->m_hWndMDIClient && IsWindow(d->frame))
    SendMessageA(a.m_mainFrame->m_hWndMDIClient, WM_MDIDESTROY, WPARAM(d->frame), 0);
  else if (IsWindow(d->view))
    DestroyWindow(d->view);
  if (a.m_activeImage == d->view || !IsWindow(a.m_activeImage)) {
    a.m_activeImage = g_open.empty() ? nullptr : g_open.back()->view;
    a.AdaptColorsToActiveImage(TRUE);
    a.UpdateImageStatusText(a.m_activeImage);  // the last one closed: "No images loaded"
  }
  d->frame = d->view = nullptr;
  d->viewObj = nullptr;
  CloseImageDocumentOf(d);
  d->image = nullptr;
  if (d->refs <= 0) Free(d);
}

// The framework's save prompt for a modified document: No lets it close, Cancel keeps it;
// Yes saves it, which the document part does; until then the document stays open.
bool SaveModified(Doc *d) {
  if (!Live(d) || !d->modified) return true;
  std::string name = d->title;
  size_t k = name.find_last_of("/\\");
  if (k != std::string::npos) name.erase(0, k + 1);
  int answer = AfxMessageBox(("Save changes to " + name + "?").c_str(), MB_YESNOCANCEL);
  return answer == IDNO;
}

void CloseAll() {
  std::vector<Doc *> docs = g_open;
  for (Doc *d : docs) CloseDocument(d);
}

bool IsLive(void *d) { return Live(d) != nullptr; }
bool IsOpen(void *d) {
  Doc *doc = Live(d);
  return doc && doc->open;
}
int AddRef(void *d) {
  Doc *doc = Live(d);
  if (!doc) return 0;
  ++doc->refs;
  return 1;
}
// A release without a matching LVAddRefObj changes nothing: an open document is never freed
// by a tool, a closed one goes with its last held reference.
int Release(void *d) {
  Doc *doc = Live(d);
  if (!doc || doc->refs <= 0) return 0;
  if (--doc->refs == 0 && !doc->open) Free(doc);
  return 1;
}
// The document's composite as it is now (the record keeps the reference it hands out).
ZkWA2000::WA *Image(void *d) {
  Doc *doc = Live(d);
  if (!doc || !doc->open || !doc->image) return doc ? doc->wa : nullptr;
  ZkWA2000::WA *c = doc->image->GetCompositeWA();
  if (c != doc->wa) {
    if (doc->wa) doc->wa->Release();
    doc->wa = c;
  } else if (c) {
    c->Release();
  }
  return doc->wa;
}
const char *Title(void *d) {
  Doc *doc = Live(d);
  return doc ? doc->title.c_str() : "";
}
namespace {
// the image window's title follows its document
void RetitleFrame(Doc *doc) {
  if (auto *f = dynamic_cast<CChildFrame *>(CWnd::FromHandlePermanent(doc->frame))) f->OnUpdateFrameTitle(TRUE);
}
}  // namespace

void SetTitle(void *d, const char *title) {
  if (Doc *doc = Live(d)) {
    std::string old = doc->title;
    doc->title = title ? title : "";
    App().m_imageWindows.RenameDocument(doc, old.c_str());
    RetitleFrame(doc);
  }
}
int Modified(void *d) {
  Doc *doc = Live(d);
  return doc ? doc->modified : 0;
}
void SetModified(void *d, int flag) {
  if (Doc *doc = Live(d)) {
    doc->modified = flag;
    RetitleFrame(doc);
  }
}
HWND ViewWindow(void *d) {
  Doc *doc = Live(d);
  return doc ? doc->view : nullptr;
}
std::vector<Doc *> Documents() { return g_open; }

// The window shows its document's composite as it is now: the view takes another composite
// (another stack after undo, a resized canvas) or repaints the one it shows.
void SetPicture(void *d, ZkWA2000::WA *wa) {
  Doc *doc = Live(d);
  if (!doc || !doc->open || !doc->viewObj) return;
  if (wa != doc->shown) {
    if (wa) wa->AddRef();
    if (doc->shown) doc->shown->Release();
    doc->shown = wa;
    doc->viewObj->RecreateDrawContext();
  } else {
    doc->viewObj->InvalidateImageRect(nullptr, FALSE);
  }
}

// An undo step of the window's image document, named after what made it.
int Backup(void *d, const char *name) {
  CLvex40Doc *doc = IsOpen(d) ? ImageDocument(d) : nullptr;
  if (!doc || App().m_createBackup <= 0) return 0;
  return doc->CreateBackup(name ? name : "");
}

ZK_DRAWCONTEXT *DrawContext(void *d) {
  Doc *doc = Live(d);
  return doc && doc->open && doc->viewObj ? doc->viewObj->m_dc : nullptr;
}

CLvex40View *View(void *d) {
  Doc *doc = Live(d);
  return doc && doc->open ? doc->viewObj : nullptr;
}

HMENU DocumentMenu() {
  static HMENU menu = LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDR_DOCMENU));
  return menu;
}

// ---- outside libraries

namespace {
HMODULE g_ctlkit = nullptr, g_thumbkit = nullptr;
void CallOrdinal(HMODULE m, int ordinal) {
  if (!m) return;
  if (auto f = LvProc<int (*)()>(GetProcAddress(m, MAKEINTRESOURCEA(ordinal)))) f();
}
}  // namespace

void StartOutsideLibraries() {
  g_ctlkit = LoadLibraryA("ctlkit");
  g_thumbkit = LoadLibraryA("thumbkit");
  CallOrdinal(g_ctlkit, 1);
  CallOrdinal(g_thumbkit, 1);
}

void StopOutsideLibraries() {
  CallOrdinal(g_ctlkit, 2);
  CallOrdinal(g_thumbkit, 2);
  if (g_thumbkit) FreeLibrary(g_thumbkit);
  if (g_ctlkit) FreeLibrary(g_ctlkit);
  g_ctlkit = g_thumbkit = nullptr;
}

int SendColorManagementRecord(const void *record, size_t) {
  HMODULE m = g_ctlkit ? g_ctlkit : GetModuleHandleA("ctlkit");
  auto f = m ? LvProc<int (*)(const void *)>(GetProcAddress(m, MAKEINTRESOURCEA(55))) : nullptr;
  return f ? f(record) : 0;
}

bool ColorManagementAvailable() {
  static HMODULE m = LoadLibraryA("MSCMS.DLL");
  return m != nullptr;
}

// The error box of the dialog bases (until they exist): the main windows disabled around a
// message box over the active image's window; the detail line only with the detailed-error
// option.
int ShowErrorDialog(INT_PTR, const char *message, const char *caption, const char *detail, UINT) {
  std::string text = message ? message : "";
  if (detail && *detail && App().m_detailedError) text += std::string("\n") + detail;
  EnableMainWindows(nullptr, FALSE);
  MessageBoxA(GetActiveImageTopWnd(), text.c_str(), caption ? caption : "", MB_OK | MB_ICONSTOP | MB_TASKMODAL);
  EnableMainWindows(nullptr, TRUE);
  return 1;
}

// A byte count as the image commands' formatting will give it.
std::string FormatByteSize(ULONGLONG v) {
  char b[64];
  if (v >= (1ull << 30)) snprintf(b, sizeof b, "%.2f GB", double(v) / double(1ull << 30));
  else if (v >= (1ull << 20)) snprintf(b, sizeof b, "%.1f MB", double(v) / double(1ull << 20));
  else if (v >= 1024) snprintf(b, sizeof b, "%.1f KB", double(v) / 1024.0);
  else snprintf(b, sizeof b, "%llu bytes", (unsigned long long)v);
  return b;
}

void InitPrinting() { initPrinting(); }
void EndPrinting() { endPrinting(); }

}  // namespace standin

namespace {
// The program's second static object: the outside libraries run as long as the process.
struct OutsideLibraries {
  OutsideLibraries() { standin::StartOutsideLibraries(); }
  ~OutsideLibraries() { standin::StopOutsideLibraries(); }
} g_outside;
}  // namespace

// ---- the frame's Navigator, script window and scanner sources ------------------------------
namespace standin {

BOOL Palette::Make(CWnd *parent) {
  if (m_hWnd) return TRUE;
  return Create(m_templateId, parent);
}

void Palette::ShowAfterFlag() {
  if (m_hWnd) ShowWindow(m_shown ? SW_SHOWNA : SW_HIDE);
}

void Palette::Toggle() {
  if (!m_hWnd) return;
  m_shown = IsWindowVisible() ? 0 : 1;
  ShowWindow(m_shown ? SW_SHOWNA : SW_HIDE);
}

int g_failBrushes = 0;
Brush *NewBrush(UINT command) {
  if (g_failBrushes > 0) {
    --g_failBrushes;
    return nullptr;
  }
  return new (std::nothrow) Brush{command};
}

std::vector<std::string> g_twainSources;
std::string g_twainDefault;
std::vector<std::string> g_twainDialogAnswer;
int g_twainDialogOk = 0;
std::vector<std::pair<UINT, std::vector<UINT>>> g_lastCustomize;

}  // namespace standin

// ---- the tutorial; the scanner source manager ------------------------------------------------
namespace standin {

Tutorial g_tutorial;
std::vector<HMENU> g_layerMenusEnabled;

std::vector<ScannerIdentity> g_scannerOpens;
bool OpenScannerManager(HWND owner, const ScannerIdentity &identity) {
  if (!owner) return false;
  g_scannerOpens.push_back(identity);
  return true;
}

}  // namespace standin
