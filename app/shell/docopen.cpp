// How images reach windows: the document template's routes and the document manager's road of
// every path (declarations and the stand-in notes in docopen.h).
#include "docopen.h"

#include <layerfiles.h>
#include <layermgr.h>
#include <lvex40doc.h>
#include <imagedialogs.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "dochosthooks.h"
#include "shell.h"

namespace {

// The image documents behind the stand-in windows, by stand-in document, with the path a
// document was opened from.
struct DocEntry {
  CLvex40Doc *doc = nullptr;
  std::string path;
};
// (kept for the whole run: documents still open at exit stay reachable, never half torn down)
std::map<void *, DocEntry> &g_docs = *new std::map<void *, DocEntry>;
int g_untitled = 0;

void CloseImageDocument(CLvex40Doc *doc) {
  doc->BeginClosing();  // its redraw worker stops for good
  delete doc;
}

// Entries of documents that have gone are dropped, their image documents closed.
void Prune() {
  for (auto it = g_docs.begin(); it != g_docs.end();) {
    if (!standin::IsOpen(it->first)) {
      CloseImageDocument(it->second.doc);
      it = g_docs.erase(it);
    } else {
      ++it;
    }
  }
}

// The program's side of the image documents: the site, the active image window, the progress
// indicator and the wait cursor.
class ShellDocHost : public CShellDocHostHooks {
 public:
  LVSITE *Site() override {
    LVSITE *s = GlobalSite();
    return s && s->priv ? s : nullptr;  // the host answers once it is set up
  }
  // the dialogs the document's commands open through installable operations
  ShellDocHost() { InstallImageCommandDialogs(); }
  // "New image" over the main window: the size, the resolution packed y * 65536 + x, the colour.
  int NewImageDialog(int *width, int *height, DWORD *resolution, COLORREF *background) override {
    CCreateNewImgDlg dlg(Site());
    dlg.m_pParentWnd = App().m_mainFrame;
    if (dlg.DoModal() != IDOK) return 0;
    int xres = 0, yres = 0;
    dlg.GetImageParams(width, height, &xres, &yres, background);
    *resolution = DWORD(yres) * 65536 + DWORD(xres);
    return 1;
  }
  HWND ActiveImageWindow() override { return App().m_activeImage; }
  CLvex40Doc *ActiveDocument() override {
    HWND w = App().m_activeImage;
    if (!w) return nullptr;
    for (auto &[d, e] : g_docs)
      if (standin::IsOpen(d) && standin::ViewWindow(d) == w) return e.doc;
    return nullptr;
  }
  HWND MainWindow() override { return App().m_mainFrame ? App().m_mainFrame->m_hWnd : nullptr; }
  CProgress *MakeProgress(UINT id) override { return new CMyProgress(id); }
  // new images made elsewhere (paste as a new image, bitmaps, scanners) open in their windows
  CLvex40Doc *NewImageFromWA(ZkWA2000::WA *wa) override {
    void *d = wa ? App().CreateNewImage(nullptr, 0, wa, 0, 0) : nullptr;
    return d ? ImageDocument(d) : nullptr;
  }
  int CreateNewImage(ZkWA2000::WA *wa, const char *name, int kind, INT_PTR c, INT_PTR d) override {
    return App().CreateNewImage(name, kind, wa, int(c), int(d)) != nullptr;
  }
  int CreateNewOrReplaceDialog() override;
  void WaitCursor(BOOL on) override {
    if (on)
      App().BeginWaitCursor();
    else
      App().EndWaitCursor();
  }
};
INT_PTR CALLBACK CreateNewProc(HWND d, UINT m, WPARAM wp, LPARAM) {
  if (m == WM_INITDIALOG) return 1;
  if (m == WM_COMMAND && (LOWORD(wp) == 101 || LOWORD(wp) == 102 || LOWORD(wp) == IDCANCEL)) {
    EndDialog(d, LOWORD(wp));
    return 1;
  }
  return 0;
}

// "CREATENEW": a new image, or the contents of the active embedded picture replaced.
int ShellDocHost::CreateNewOrReplaceDialog() {
  INT_PTR r = DialogBoxParamA(AfxGetResourceHandle(), "CREATENEW", GetActiveImageTopWnd(), CreateNewProc, 0);
  return r == 101 || r == 102 ? int(r) : IDCANCEL;
}

ShellDocHost g_shellHost;

CLvex40Doc *NewImageDocument() {
  SetDocHost(&g_shellHost);
  auto *doc = new CLvex40Doc;
  doc->m_bAutoDelete = FALSE;
  return doc;
}

// A window over the document's composed picture; the entry owns the document from here. Null,
// with the document closed, when no window could be made.
void *ShowDocument(CLvex40Doc *doc, const char *title) {
  InstallViewHost();
  doc->UpdateComposite(FALSE);  // the first picture composed before the window shows it
  void *d = standin::NewDocument(doc, title);
  if (!d) {
    CloseImageDocument(doc);
    return nullptr;
  }
  g_docs[d].doc = doc;
  if (doc->IsModified()) standin::SetModified(d, 1);
  return d;
}

}  // namespace

// ---- paths

std::string DocumentFullPath(const char *path) {
  if (!path) return {};
  if (*path == '"') ++path;
  std::string s(path, strnlen(path, MAX_PATH - 1));
  size_t q = s.rfind('"');
  if (q != std::string::npos) s.erase(q);
  if (s.empty()) return {};
  char full[MAX_PATH] = "";
  DWORD n = GetFullPathNameA(s.c_str(), MAX_PATH, full, nullptr);
  if (n == 0 || n >= MAX_PATH) return {};
  return full;
}

bool IsLayeredExtension(const char *path) {
  if (!path) return false;
  const char *slash = strrchr(path, '/');
  const char *dot = strrchr(slash ? slash : path, '.');
  if (!dot) return false;
  // the last four characters of "*.LVD" (10210) and "*.PSD" (10114)
  return strcasecmp(dot, ".LVD") == 0 || strcasecmp(dot, ".PSD") == 0;
}

const char *DocumentPathName(void *doc) {
  auto it = g_docs.find(doc);
  return it != g_docs.end() && standin::IsOpen(doc) ? it->second.path.c_str() : "";
}
CLvex40Doc *ImageDocument(void *doc) {
  auto it = g_docs.find(doc);
  return it != g_docs.end() && standin::IsOpen(doc) ? it->second.doc : nullptr;
}
void CloseImageDocumentOf(void *doc) {
  auto it = g_docs.find(doc);
  if (it == g_docs.end()) return;
  CLvex40Doc *d = it->second.doc;
  g_docs.erase(it);
  CloseImageDocument(d);
}
ZkWA2000::WA *DocumentMask(void *doc) {
  CLvex40Doc *d = ImageDocument(doc);
  CLayer *l = d ? d->GetActiveLayer() : nullptr;
  ZkWA2000::WA *m = l ? l->GetMask() : nullptr;
  if (m) m->Release();  // the layer keeps its own reference
  return m;
}
CLayersManager *DocumentLayers(void *doc) {
  CLvex40Doc *d = ImageDocument(doc);
  return d ? d->Layers() : nullptr;
}

// ---- the template

std::string CLvex40DocTemplate::SetDefaultTitle() { return "UNTITLED." + std::to_string(g_untitled + 1); }
int CLvex40DocTemplate::UntitledCount() { return g_untitled; }
void CLvex40DocTemplate::ResetUntitledCount() { g_untitled = 0; }

void *CLvex40DocTemplate::OpenDocumentFileWithParams(const char *path, BOOL, const NewImageParams *record) {
  Prune();
  if (!record) return nullptr;
  const bool hasPath = path && *path;
  const int kind = record->kind;
  const bool newRoute = kind == 0 || kind == 3 || kind == 4 || (kind == 2 && !hasPath);
  CLvex40App &app = App();
  void *d = nullptr;
  if (!newRoute) {
    // the open route: the document opens the layered file, or makes a new image for an empty
    // ".LVD"
    if (kind != 1 || !hasPath) return nullptr;
    CLvex40Doc *doc = NewImageDocument();
    app.BeginWaitCursor();
    int ok = doc->OpenOrCreateDocument(path);
    app.EndWaitCursor();
    if (!ok) {
      CloseImageDocument(doc);
      return nullptr;
    }
    d = ShowDocument(doc, path);
    if (!d) return nullptr;
  } else {
    std::string title = hasPath ? std::string(path) : SetDefaultTitle();
    CLvex40Doc *doc = NewImageDocument();
    if (!doc->OnCreateImage(kind, record->first, record->second, record->third, record->fourth)) {
      CloseImageDocument(doc);
      return nullptr;
    }
    if (kind == 0 && record->third) doc->SetModifiedFlag(TRUE);
    d = ShowDocument(doc, title.c_str());
    if (!d) return nullptr;
    if (!hasPath) ++g_untitled;
  }
  if (hasPath) {
    g_docs[d].path = path;
    app.AddToRecentFileList(path);
  }
  return d;
}

// A new visible document from a creation record (kinds 0, 3, 4) under the given title, or
// "UNTITLED.n" without one (the application's CreateNewImage).
void *OpenNewImageDocument(const NewImageParams &record, const char *title) {
  Prune();
  CLvex40Doc *doc = NewImageDocument();
  if (!doc->OnCreateImage(record.kind, record.first, record.second, record.third, record.fourth)) {
    CloseImageDocument(doc);
    return nullptr;
  }
  if (record.kind == 0 && record.third) doc->SetModifiedFlag(TRUE);
  if (title && *title) return ShowDocument(doc, title);
  void *d = ShowDocument(doc, CLvex40DocTemplate::SetDefaultTitle().c_str());
  if (d) ++g_untitled;
  return d;
}

// ---- the manager

void *CLvex40DocManager::OpenDocumentFileWithParams(const char *path, const NewImageParams *record) {
  Prune();
  std::string full = DocumentFullPath(path);
  if (full.empty()) return nullptr;
  // a document whose path name equals the full path is already open: its window comes forward
  for (auto &[doc, entry] : g_docs) {
    if (entry.path != full || !standin::IsOpen(doc)) continue;
    HWND view = standin::ViewWindow(doc);
    HWND frame = view ? GetParent(view) : nullptr;
    CLvex40App &app = App();
    if (frame && app.m_mainFrame && app.m_mainFrame->m_hWndMDIClient)
      SendMessageA(app.m_mainFrame->m_hWndMDIClient, WM_MDIACTIVATE, WPARAM(frame), 0);
    if (view) app.m_activeImage = view;
    return doc;
  }
  return CLvex40DocTemplate::OpenDocumentFileWithParams(full.c_str(), TRUE, record);
}

// Every path: the document opens it, a layered file (by its first four bytes, whatever its
// name) through the layered reader, any other through the import library.
void *CLvex40DocManager::OpenImageFile(const char *path) {
  Prune();
  std::string full = DocumentFullPath(path);
  if (full.empty()) return nullptr;
  for (auto &[doc, entry] : g_docs)
    if (entry.path == full && standin::IsOpen(doc)) {
      NewImageParams rec;
      rec.kind = 1;
      return OpenDocumentFileWithParams(full.c_str(), &rec);  // brings its window forward
    }
  CLvex40Doc *doc = NewImageDocument();
  if (!doc->OnOpenDocument(full.c_str())) {
    CloseImageDocument(doc);
    return nullptr;
  }
  void *d = ShowDocument(doc, full.c_str());
  if (!d) return nullptr;
  g_docs[d].path = full;
  App().AddToRecentFileList(full.c_str());
  return d;
}
