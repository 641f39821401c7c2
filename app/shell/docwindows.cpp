// The program's open image documents and their windows: each open document is shown in an image
// child frame whose active view is the document's image view; the view is in the document's
// list of views, so that the frame's commands reach the document. The program owns its
// documents: it makes their windows and closes them with their windows.
//
// A document handle (the `void *` the window words and the workspaces carry) is the image
// document itself, checked against the open documents: a handle of a closed document answers
// nothing. Tools get handles of their own (ToolHandle): numbers never given twice, so that a
// tool holding a closed document's handle never reaches a later document made at its address.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <lvex40doc.h>
#include <lvex40view.h>

#include "docopen.h"
#include "frame.h"
#include "layerswiring.h"
#include "shell.h"

namespace {

// What the program keeps beside a document it shows.
struct DwEntry {
  ZkWA2000::WA *wa = nullptr;      // the composite last handed out (one reference)
  ZkWA2000::WA *shown = nullptr;   // the composite the view's draw context shows (one reference)
  bool closing = false;
  uintptr_t toolHandle = 0;        // the document's handle for tools
};
// (kept for the whole run: documents still open at exit stay reachable, never half torn down)
std::map<CLvex40Doc *, DwEntry> &g_dwEntries = *new std::map<CLvex40Doc *, DwEntry>;
std::vector<CLvex40Doc *> &g_dwOrder = *new std::vector<CLvex40Doc *>;  // open documents, oldest first

// Tools' handles of the open documents: odd numbers (never an object's address), counted up.
std::map<uintptr_t, CLvex40Doc *> &g_dwToolHandles = *new std::map<uintptr_t, CLvex40Doc *>;
uintptr_t g_dwLastToolHandle = 1;

DwEntry *DwFind(void *d) {
  auto it = g_dwEntries.find(static_cast<CLvex40Doc *>(d));
  return it == g_dwEntries.end() ? nullptr : &it->second;
}

void DwRetitle(CLvex40Doc *doc) {
  POSITION pos = doc->GetFirstViewPosition();
  while (pos)
    if (auto *f = dynamic_cast<CChildFrame *>(doc->GetNextView(pos)->GetParentFrame())) f->OnUpdateFrameTitle(TRUE);
}

// A child frame at the preset place (the platform's own without one) whose pane and active view
// is a new image view of the document; the view, or null when either could not be made.
CLvex40View *DwMakeWindow(CLvex40Doc *doc) {
  CLvex40App &a = App();
  auto *frame = new CChildFrame;
  frame->m_hMenuShared = CLvex40DocTemplate::SharedMenu();  // the main frame's menu while it is active
  frame->LoadAccelTable(MAKEINTRESOURCEA(IDR_DOCMENU));  // the image window's keys (its own copy)
  RECT place = CChildFrame::s_placement;
  CRect at = IsRectEmpty(&place) ? CFrameWnd::rectDefault : CRect(place);  // the default: staggered
  if (!frame->Create(nullptr, doc->GetTitle(), WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, at, a.m_mainFrame))
    return nullptr;  // a frame that never got its window goes with the failed creation
  HWND frameWnd = frame->m_hWnd;
  RECT r;
  GetClientRect(frameWnd, &r);
  auto *view = new CLvex40View;
  if (!view->CreateForDocument(doc, frame, r, AFX_IDW_PANE_FIRST)) {
    if (view->m_hWnd)
      view->DestroyWindow();  // the view goes with its window (and leaves the document's list)
    else
      delete view;
    SendMessageA(a.m_mainFrame->m_hWndMDIClient, WM_MDIDESTROY, WPARAM(frameWnd), 0);
    return nullptr;
  }
  frame->SetActiveView(view, FALSE);  // the frame's commands go to the view, then the document
  // a frame that became the active child before it had its view holds the focus: the view takes
  // it, as the frame hands it on (the wheel and keys reach the picture)
  if (::GetFocus() == frameWnd) view->SetFocus();
  return view;
}

// The new window in front, its view the active image window.
void DwBringForward(CLvex40View *view) {
  CLvex40App &a = App();
  HWND frameWnd = ::GetParent(view->m_hWnd);
  a.m_imageWindows.Add(view->m_hWnd);
  SendMessageA(a.m_mainFrame->m_hWndMDIClient, WM_MDIACTIVATE, WPARAM(frameWnd), 0);  // in front
  view->Activate();  // the active image window; the worker composes what it shows
  // The frame became the active child when it was made, before it had its view and before the
  // document was among the open ones, so that activation told the Layers palette of nothing:
  // the palette takes the new active image's document now (the view's activation above told
  // the palettes that follow the active view).
  a.m_mainFrame->UpdateLayerPalette();
  a.AdaptColorsToActiveImage(TRUE);
  view->FitFrameToImage(TRUE);
  // the document's windows numbered again (a second one numbers the first), each caption with it
  if (CDocument *doc = view->GetDocument()) doc->UpdateFrameCounts();
  if (auto *f = dynamic_cast<CChildFrame *>(CWnd::FromHandle(frameWnd))) f->OnUpdateFrameTitle(TRUE);
}

}  // namespace

namespace docwin {

CLvex40Doc *Open(void *d) {
  DwEntry *e = DwFind(d);
  return e && !e->closing ? static_cast<CLvex40Doc *>(d) : nullptr;
}
bool IsOpen(void *d) { return Open(d) != nullptr; }
bool IsLive(void *d) { return DwFind(d) != nullptr; }

// The window: an image child frame titled by the document, with the image view of the document
// as its pane and active view.
bool Show(CLvex40Doc *doc, const char *title) {
  CLvex40App &a = App();
  if (!doc || DwFind(doc) || !a.m_mainFrame || !a.m_mainFrame->m_hWndMDIClient) return false;
  doc->SetTitle(title ? title : "");
  CLvex40View *view = DwMakeWindow(doc);
  if (!view) return false;
  DwEntry &e = g_dwEntries[doc];
  e.shown = doc->GetCompositeWA();
  e.toolHandle = g_dwLastToolHandle += 2;
  g_dwToolHandles[e.toolHandle] = doc;
  g_dwOrder.push_back(doc);
  ++a.m_openDocuments;
  DwBringForward(view);
  return true;
}

// Another window on a shown document (its frame at the preset place), in front.
HWND NewWindow(void *d) {
  CLvex40Doc *doc = Open(d);
  CLvex40App &a = App();
  if (!doc || !a.m_mainFrame || !a.m_mainFrame->m_hWndMDIClient) return nullptr;
  CLvex40View *view = DwMakeWindow(doc);
  if (!view) return nullptr;
  DwBringForward(view);
  return view->m_hWnd;
}

// The document's windows go (each view leaves the document's list with its window), then the
// document itself.
void Close(CLvex40Doc *doc) {
  DwEntry *e = DwFind(doc);
  if (!e || e->closing) return;
  CLvex40App &a = App();
  e->closing = true;
  doc->BeginClosing();  // its redraw worker stops for good
  g_dwOrder.erase(std::remove(g_dwOrder.begin(), g_dwOrder.end(), doc), g_dwOrder.end());
  std::vector<HWND> frames, views;
  POSITION pos = doc->GetFirstViewPosition();
  while (pos) {
    CView *v = doc->GetNextView(pos);
    views.push_back(v->m_hWnd);
    CFrameWnd *f = v->GetParentFrame();
    frames.push_back(f ? f->m_hWnd : nullptr);
  }
  for (HWND v : views) a.m_imageWindows.Remove(v);
  --a.m_openDocuments;
  for (size_t k = 0; k < views.size(); ++k) {
    if (a.m_mainFrame && a.m_mainFrame->m_hWndMDIClient && IsWindow(frames[k]))
      SendMessageA(a.m_mainFrame->m_hWndMDIClient, WM_MDIDESTROY, WPARAM(frames[k]), 0);
    else if (IsWindow(views[k]))
      DestroyWindow(views[k]);
  }
  if (!IsWindow(a.m_activeImage) || std::find(views.begin(), views.end(), a.m_activeImage) != views.end()) {
    a.m_activeImage = g_dwOrder.empty() ? nullptr : ViewWindow(g_dwOrder.back());
    a.AdaptColorsToActiveImage(TRUE);
    a.UpdateImageStatusText(a.m_activeImage);  // the last one closed: "No images loaded"
  }
  // The Layers palette lets go of the document's layers before they go, whatever view became
  // active: a frame that is not the source of active images (hidden, or its program inactive)
  // hears of no activation when the windows go.
  if (CMainFrame *m = a.m_mainFrame; m && m->m_layers && (m->m_layers->m_doc == doc || m->m_layers->m_target == doc)) {
    m->UpdateLayerPalette();
    if (m->m_layers->m_doc == doc) m->m_layers->AttachDocument(nullptr, nullptr);  // a palette without its window
  }
  // the last document takes the main frame's selection tool with it
  if (g_dwOrder.empty() && a.m_mainFrame) a.m_mainFrame->ResetSelectionTool();
  e = DwFind(doc);
  g_dwToolHandles.erase(e->toolHandle);
  if (e->wa) e->wa->Release();
  if (e->shown) e->shown->Release();
  g_dwEntries.erase(doc);
  doc->RenderClipboardCopy();  // a copy of it on the clipboard outlives it
  delete doc;  // a view whose window outlived it no longer points at it
}

void CloseAll() {
  std::vector<CLvex40Doc *> docs = g_dwOrder;
  for (CLvex40Doc *d : docs) Close(d);
}

std::vector<CLvex40Doc *> Documents() { return g_dwOrder; }

// The document's own path name, which Save As moves to the new file.
const char *Path(void *d) {
  CLvex40Doc *doc = Open(d);
  return doc ? doc->GetPathName().GetString() : "";
}

// The framework's save prompt: No lets the document close, Yes saves it first (a failed or
// cancelled save keeps it), Cancel keeps it.
bool SaveModified(void *d) {
  CLvex40Doc *doc = Open(d);
  return !doc || doc->SaveModified();
}

// Documents handed to tools are not counted: holding one changes nothing.
int AddRef(void *) { return 1; }
int Release(void *) { return 0; }

void *ToolHandle(void *d) {
  DwEntry *e = Open(d) ? DwFind(d) : nullptr;
  return e ? reinterpret_cast<void *>(e->toolHandle) : nullptr;
}
CLvex40Doc *FromToolHandle(void *handle) {
  auto it = g_dwToolHandles.find(reinterpret_cast<uintptr_t>(handle));
  return it == g_dwToolHandles.end() ? nullptr : Open(it->second);
}

ZkWA2000::WA *Image(void *d) {
  CLvex40Doc *doc = Open(d);
  if (!doc) return nullptr;
  DwEntry *e = DwFind(d);
  ZkWA2000::WA *c = doc->GetCompositeWA();
  if (c != e->wa) {
    if (e->wa) e->wa->Release();
    e->wa = c;
  } else if (c) {
    c->Release();
  }
  return e->wa;
}

const char *Title(void *d) { return IsLive(d) ? static_cast<CLvex40Doc *>(d)->GetTitle().GetString() : ""; }
void SetTitle(void *d, const char *title) {
  if (CLvex40Doc *doc = Open(d)) doc->SetTitle(title ? title : "");  // the window list and frames follow
}
void Retitle(void *d) {
  if (d) {
    if (CLvex40Doc *doc = Open(d)) DwRetitle(doc);
    return;
  }
  for (CLvex40Doc *doc : Documents()) DwRetitle(doc);
}
int Modified(void *d) {
  CLvex40Doc *doc = Open(d);
  return doc && doc->IsModified() ? 1 : 0;
}
void SetModified(void *d, int flag) {
  if (CLvex40Doc *doc = Open(d)) {
    doc->SetModifiedFlag(flag != 0);
    DwRetitle(doc);
  }
}

CLvex40View *View(void *d) {
  CLvex40Doc *doc = Open(d);
  POSITION pos = doc ? doc->GetFirstViewPosition() : nullptr;
  while (pos)
    if (auto *v = dynamic_cast<CLvex40View *>(doc->GetNextView(pos))) return v;
  return nullptr;
}
HWND ViewWindow(void *d) {
  CLvex40View *v = View(d);
  return v ? v->m_hWnd : nullptr;
}
ZK_DRAWCONTEXT *DrawContext(void *d) {
  CLvex40View *v = View(d);
  return v ? v->m_dc : nullptr;
}

// The window shows its document's composite as it is now: the view takes another composite
// (another stack after undo, a resized canvas) or repaints the one it shows.
void SetPicture(void *d, ZkWA2000::WA *wa) {
  CLvex40View *first = View(d);
  if (!first) return;
  DwEntry *e = DwFind(d);
  const bool other = wa != e->shown;
  if (other) {
    if (wa) wa->AddRef();
    if (e->shown) e->shown->Release();
    e->shown = wa;
  }
  // every window of the document shows it
  for (CLvex40View *v : first->ViewsOfDocument()) {
    if (other)
      v->RecreateDrawContext();
    else
      v->InvalidateImageRect(nullptr, FALSE);
  }
}

// An undo step of the document, named after what made it (none when the settings keep none).
int Backup(void *d, const char *name) {
  CLvex40Doc *doc = Open(d);
  if (!doc || App().m_createBackup <= 0) return 0;
  return doc->CreateBackup(name ? name : "");
}

}  // namespace docwin
