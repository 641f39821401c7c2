// How images reach windows: the document template's routes and the document manager's road of
// every path (declarations and the stand-in notes in docopen.h).
#include "docopen.h"

#include <hostapi.h>
#include <docrecord.h>
#include <langcmds.h>
#include <layerfiles.h>
#include <layermgr.h>
#include <lvex40doc.h>
#include <lvex40view.h>
#include <paintattr.h>
#include <imagedialogs.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "dochosthooks.h"
#include "filedlgs.h"
#include "layerswiring.h"
#include "shell.h"

namespace {

int g_untitled = 0;

// A document that never got its window.
void CloseImageDocument(CLvex40Doc *doc) {
  doc->BeginClosing();  // its redraw worker stops for good
  delete doc;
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
  BOOL ColorManagement(const char **monitor, const char **target, int *monitorIntent, int *targetIntent) override {
    return cms::DrawContextProfiles(App().m_cms, monitor, target, monitorIntent, targetIntent);
  }
  void MonitorGamma(int *red, int *green, int *blue) override {
    *red = App().m_gammaR, *green = App().m_gammaG, *blue = App().m_gammaB;
  }
  // a new document takes the undo limits as Preferences last left them (the settings file
  // holds them only once the program ends)
  void UndoLimits(int *depth, int *limitOn) override {
    *depth = App().m_createBackup, *limitOn = App().m_limitBackup;
  }
  // the view keeps the state its Show Selection Edges shows, and repaints without the edges
  void HideSelectionEdges() override {
    if (CLvex40View *v = ViewOfWindow(App().m_activeImage))
      v->HideSelectionEdges(TRUE);
    else
      CDocHost::HideSelectionEdges();
  }
  // While a transform runs, the document's commands run (and their items are enabled) only as
  // the application's list of commands allowed in a transform says.
  BOOL CommandAllowed(UINT id) override { return !App().m_transform || CLvex40App::IsCommandAllowedInTransform(id); }
  CLvex40Doc *ActiveDocument() override {
    HWND w = App().m_activeImage;
    return w && IsImageViewWnd(w) ? docwin::Open(GetDocOfImageWnd(w)) : nullptr;
  }
  HWND MainWindow() override { return App().m_mainFrame ? App().m_mainFrame->m_hWnd : nullptr; }
  CProgress *MakeProgress(UINT id) override { return new CMyProgress(id); }
  // new images made elsewhere (paste as a new image, bitmaps, scanners) open in their windows
  CLvex40Doc *NewImageFromWA(ZkWA2000::WA *wa) override {
    return wa ? docwin::Open(App().CreateNewImage(nullptr, 0, wa, 0, 0)) : nullptr;
  }
  int CreateNewImage(ZkWA2000::WA *wa, const char *name, int kind, INT_PTR c, INT_PTR d) override {
    return App().CreateNewImage(name, kind, wa, int(c), int(d)) != nullptr;
  }
  int CreateNewOrReplaceDialog() override;
  // The document's Close (and every framework close of it) is the program's: its window goes,
  // then the document. Documents the program did not open close the framework's way.
  BOOL CloseDocument(CLvex40Doc *doc) override { return docwin::IsOpen(doc) && App().CloseDocument(doc); }
  // The Layers palette and the Navigator hear of the document's changes: a palette that shows
  // the document (or should, as the active image's) is rebuilt, so that it never keeps layers
  // the document let go (after undo, a merge, a new stack).
  void UpdateLayerPalette(CLvex40Doc *doc) override {
    CMainFrame *m = App().m_mainFrame;
    if (!m || !m->m_layers) return;
    docwin::Retitle(doc);
    if (!doc || m->m_layers->m_doc == doc || docwin::Open(GetDocOfImageWnd(App().m_activeImage)) == doc)
      m->UpdateLayerPalette();
  }
  void RefreshLayerRow(CLayer *layer) override {
    if (CMainFrame *m = App().m_mainFrame) m->RefreshLayerInPalette(layer);
  }
  void ActiveLayerChanged(CLvex40Doc *doc) override { docwin::Retitle(doc); }
  void SelectLayerRow(CLayer *layer) override {
    docwin::Retitle(nullptr);  // another layer is active: the captions name it
    if (CMainFrame *m = App().m_mainFrame) m->RedrawLayerInPalette(layer);
  }
  void UpdateNavigator() override {
    if (CMainFrame *m = App().m_mainFrame) m->UpdateNavigator();
  }
  // A free transformation pending in one of the document's views is asked to end; when the user
  // keeps it, the document stays open and, unless embedded, its image comes to the front.
  BOOL CanCloseTransforms(CLvex40Doc *doc) override {
    CLvex40View *v = ViewOfWindow(TransformWindow());
    if (!v || v->Doc() != doc || v->CanCloseTransform()) return TRUE;
    CMainFrame *m = App().m_mainFrame;
    HWND frame = ::GetParent(v->m_hWnd);
    if (!doc->IsEmbedded() && m && frame && ::GetParent(frame) == m->m_hWndMDIClient)
      ::SendMessageA(m->m_hWndMDIClient, WM_MDIACTIVATE, WPARAM(frame), 0);
    return FALSE;
  }
  // the alignment menus' pictures are the main frame's
  void SetMenuPictogram(HMENU menu, UINT item, UINT picture) override {
    if (App().m_mainFrame) App().m_mainFrame->SetPictogram(menu, item, picture);
  }
  // a new title: the window list's entries follow (the frames follow the document themselves)
  void RenameDocument(CLvex40Doc *doc, const char *oldTitle) override {
    if (docwin::IsOpen(doc)) App().m_imageWindows.RenameDocument(doc, oldTitle);
  }
  void WaitCursor(BOOL on) override {
    if (on)
      App().BeginWaitCursor();
    else
      App().EndWaitCursor();
  }
  // The document's commands run registered tools through the script library's tool runner,
  // without parameter texts.
  int RunHostTool(const char *name, ZkWA2000::WA *wa, FRAGMENT *selection, int width, int flags) override {
    return ExecuteToolOnImage(name, wa, "", "", &selection, width, flags);
  }
  BOOL HostToolRegistered(const char *name) override {
    LVSITE *s = Site();
    return s && LVGetRegToolIDNumber(s, name) != 0;
  }
  // the selection bar's mode: a text used as a selection adds or subtracts as it says
  int SelectionMode() override {
    LVSITE *s = Site();
    return s ? LVGetSelectionMode(s) : 1;
  }
  // a layer mask edited: the paint attributes take grey values, and the colours follow
  void SetPaintGrayMode(BOOL maskMode) override {
    CMainFrame *m = App().m_mainFrame;
    if (!m || !m->m_paintAttributes || !m->m_paintAttributes->m_hWnd) return;
    HWND w = App().m_activeImage;
    m->m_paintAttributes->UpdateGrayMode(w && IsImageViewWnd(w) ? ViewOfWindow(w) : nullptr, maskMode);
  }
  int AdaptColors() override {
    App().AdaptColorsToActiveImage(TRUE);
    return 1;
  }
  // the last document closed: the main frame drops its selection tool
  void ResetSelectionTool() override {
    if (CMainFrame *m = App().m_mainFrame) m->ResetSelectionTool();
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
  InstallDocHost();
  auto *doc = new CLvex40Doc;
  doc->m_bAutoDelete = FALSE;
  return doc;
}

// A window over the document's composed picture; the program owns the document from here.
// Null, with the document closed (its memory given back), when the picture or the window could
// not be made.
void *ShowDocument(CLvex40Doc *doc, const char *title) {
  InstallViewHost();
  // the first picture composed before the window shows it
  if (!doc->ComposeFirstPicture() || !docwin::Show(doc, title)) {
    CloseImageDocument(doc);
    return nullptr;
  }
  return doc;
}

}  // namespace

void InstallDocHost() { SetDocHost(&g_shellHost); }

// ---- paths

std::string DocumentFullPath(const char *path) {
  if (!path) return {};
  // a path in double quotes is taken without them; any other is the file's name whole, double
  // quotes and all
  const bool quoted = *path == '"';
  if (quoted) ++path;
  std::string s(path, strnlen(path, MAX_PATH));
  if (size_t q = s.rfind('"'); quoted && q != std::string::npos) s.erase(q);
  return ExactFullPath(s.c_str());
}

std::string ExactFullPath(const char *name) {
  // a name longer than the 259 characters taken is refused, never cut to another file's name
  if (!name || !*name || strnlen(name, MAX_PATH) > MAX_PATH - 1) return {};
  char full[MAX_PATH] = "";
  DWORD n = GetFullPathNameA(name, MAX_PATH, full, nullptr);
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

const char *DocumentPathName(void *doc) { return docwin::Path(doc); }
CLvex40Doc *ImageDocument(void *doc) { return docwin::Open(doc); }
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

HMENU CLvex40DocTemplate::SharedMenu() {
  static HMENU menu = LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDR_DOCMENU));
  return menu;
}

std::string CLvex40DocTemplate::SetDefaultTitle() { return "UNTITLED." + std::to_string(g_untitled + 1); }
int CLvex40DocTemplate::UntitledCount() { return g_untitled; }
void CLvex40DocTemplate::ResetUntitledCount() { g_untitled = 0; }

void *CLvex40DocTemplate::OpenDocumentFileWithParams(const char *path, BOOL, const NewImageParams *record) {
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
    doc->SetPathName(path, FALSE);  // Save writes to it; the title is its name
    d = ShowDocument(doc, doc->GetTitle());
    if (!d) return nullptr;
  } else {
    std::string title = hasPath ? std::string(path) : SetDefaultTitle();
    CLvex40Doc *doc = NewImageDocument();
    if (!doc->OnCreateImage(kind, record->first, record->second, record->third, record->fourth)) {
      CloseImageDocument(doc);
      return nullptr;
    }
    if (kind == 0 && record->third) doc->SetModifiedFlag(TRUE);
    if (hasPath) {
      doc->SetPathName(path, FALSE);  // Save writes to it; the title is its name
      title = doc->GetTitle().GetString();
    }
    d = ShowDocument(doc, title.c_str());
    if (!d) return nullptr;
    if (!hasPath) ++g_untitled;
  }
  if (hasPath) app.AddToRecentFileList(path);
  return d;
}

// A new visible document from a creation record (kinds 0, 3, 4) under the given title, or
// "UNTITLED.n" without one (the application's CreateNewImage).
void *OpenNewImageDocument(const NewImageParams &record, const char *title) {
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

// A name too long to be taken whole: the framework's error for a bad path, naming it whole.
void ReportUnusablePath(const char *path) {
  if (!path || !*path) return;
  CFileException e(CFileException::badPath, ERROR_FILENAME_EXCED_RANGE, path);
  char text[1200] = "", caption[260] = "";
  e.GetErrorMessage(text, sizeof text, nullptr);
  LoadStringA(AfxGetResourceHandle(), IDS_PRODUCT, caption, sizeof caption);
  CMainFrame *main = App().m_mainFrame;
  MessageBoxA(main ? main->m_hWnd : nullptr, text, caption, MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL);
}

void *CLvex40DocManager::OpenDocumentFileWithParams(const char *path, const NewImageParams *record) {
  std::string full = DocumentFullPath(path);
  if (full.empty()) {
    ReportUnusablePath(path);
    return nullptr;
  }
  // a document whose path name equals the full path is already open: its window comes forward
  for (CLvex40Doc *doc : docwin::Documents()) {
    if (full != docwin::Path(doc)) continue;
    HWND view = docwin::ViewWindow(doc);
    HWND frame = view ? GetParent(view) : nullptr;
    CLvex40App &app = App();
    if (frame && app.m_mainFrame && app.m_mainFrame->m_hWndMDIClient)
      SendMessageA(app.m_mainFrame->m_hWndMDIClient, WM_MDIACTIVATE, WPARAM(frame), 0);
    if (view) app.m_activeImage = view;
    return doc;
  }
  return CLvex40DocTemplate::OpenDocumentFileWithParams(full.c_str(), TRUE, record);
}

// File New: cancelling the dialog ends the command.
void *CLvex40DocManager::OnFileNew() {
  int width = 0, height = 0;
  DWORD resolution = 0;
  COLORREF background = 0;
  InstallDocHost();  // the program's "New image" dialog also before the first image was made
  if (!DocHost()->NewImageDialog(&width, &height, &resolution, &background)) return nullptr;
  NewImageParams record;
  record.kind = 2;
  record.first = width;
  record.second = height;
  record.third = INT_PTR(resolution);
  record.fourth = INT_PTR(background);
  void *d = CLvex40DocTemplate::OpenDocumentFileWithParams(nullptr, TRUE, &record);
  if (CLvex40Doc *doc = d ? ImageDocument(d) : nullptr)
    RecordCreateNewImage(doc->GetTitle(), width, height, int(resolution & 0xFFFF), int(resolution >> 16), background);
  return d;
}

void CLvex40DocManager::OnFileOpen() {
  CMyOpenFileDlg dlg(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY, nullptr, App().m_pMainWnd);
  if (dlg.DoModal() != IDOK) return;
  for (POSITION pos = dlg.GetStartPosition(); pos;)
    if (const CString path = dlg.GetNextPathName(pos); !path.IsEmpty()) OpenImageFile(path);
}

// Every path: a name ending in ".LVD" or ".PSD" goes the template's open route (the layered
// reader, or the New image dialog for an empty ".LVD"); any other the document opens, a layered
// file (by its first four bytes, whatever its name) through the layered reader, any other
// through the import library.
void *CLvex40DocManager::OpenImageFile(const char *path) {
  std::string full = DocumentFullPath(path);
  if (full.empty()) {
    ReportUnusablePath(path);
    return nullptr;
  }
  bool open = IsLayeredExtension(full.c_str());
  for (CLvex40Doc *doc : docwin::Documents()) open = open || full == docwin::Path(doc);
  if (open) {
    NewImageParams rec;
    rec.kind = 1;
    return OpenDocumentFileWithParams(full.c_str(), &rec);  // an open one's window comes forward
  }
  CLvex40Doc *doc = NewImageDocument();
  if (!doc->OnOpenDocument(full.c_str())) {
    CloseImageDocument(doc);
    return nullptr;
  }
  doc->SetPathName(full.c_str(), FALSE);  // Save writes to it; the title is its name
  void *d = ShowDocument(doc, doc->GetTitle());
  if (!d) return nullptr;
  App().AddToRecentFileList(full.c_str());
  return d;
}
