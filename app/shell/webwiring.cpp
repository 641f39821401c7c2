// The web page output joined to the program: the stack's slice renaming, the progress window,
// the background colour and the owner of its messages; the commands "As &HTML..." (the page
// of the active image's slices) and the image's "&Map..." (the HTML map of its selection).
// A build without the web output leaves the commands doing nothing.
#include <lvex40doc.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "docopen.h"
#include "filedlgs.h"
#include "shell.h"

#if LV_WEB_OUTPUT
#include <hostapi.h>
#include <lvex40view.h>
#include <slicedlg.h>
#include <slicetool.h>
#include <webpage.h>
#endif

namespace {

// The active image window's image document and its window document.
CLvex40Doc *ActiveImageDocument(void **windowDoc = nullptr) {
  HWND w = App().m_activeImage;
  void *d = w && IsImageViewWnd(w) ? GetDocOfImageWnd(w) : nullptr;
  if (windowDoc) *windowDoc = d;
  return d && docwin::IsOpen(d) ? ImageDocument(d) : nullptr;
}

#if LV_WEB_OUTPUT
COLORREF WebBackColor() {
  COLORREF c = RGB(255, 255, 255);
  App().GetBackgroundColor(&c);
  return c;
}
// The progress window, as the host's progress slots keep it: one at a time.
int g_webProgress = 0;
void WebProgressOpen(UINT textId) {
  if (App().m_progressOpen) return;
  char text[260] = "";
  LoadStringA(AfxGetResourceHandle(), textId, text, sizeof text);
  App().m_progressOpen = 1;
  g_webProgress = 1;
  OpenProgressIndicatorText(text);
}
int WebProgressStep(int position, int total) {
  if (!g_webProgress) return 1;
  if (total > 0xFFFF) position >>= 16, total >>= 16;
  return ProgressIndicatorCallback(position, total) != 0;
}
void WebProgressClose() {
  if (!g_webProgress) return;
  g_webProgress = 0;
  App().m_progressOpen = 0;
  CloseProgressIndicator();
}
HWND WebMessageOwner() {
  if (HWND w = GetActiveImageTopWnd()) return w;
  return App().m_mainFrame ? App().m_mainFrame->m_hWnd : nullptr;
}

// The file name part of a window's title (the document's path or its given name).
std::string TitleName(void *windowDoc) {
  std::string t = docwin::Title(windowDoc);
  size_t k = t.find_last_of("/\\");
  return k == std::string::npos ? t : t.substr(k + 1);
}
#endif

#if LV_WEB_OUTPUT
// ---- the slice tool and the Slice Attributes palette joined to the program
class ShellSliceHost : public CSliceHost {
 public:
  void SetStatusText(const char *text) override {
    CMainFrame *f = App().m_mainFrame;
    if (f && f->m_statusBar.m_hWnd) f->m_statusBar.SetPaneText(0, text ? text : "");
  }
  void SendMainCommand(UINT id) override {
    if (App().m_mainFrame && App().m_mainFrame->m_hWnd) App().m_mainFrame->SendMessage(WM_COMMAND, id, 0);
  }
  HWND ActiveImageTopWindow() override { return GetActiveImageTopWnd(); }
  HWND MainWindow() override { return App().m_mainFrame ? App().m_mainFrame->m_hWnd : nullptr; }
  std::vector<CLvex40Doc *> Documents() override {
    std::vector<CLvex40Doc *> out;
    for (CLvex40Doc *image : docwin::Documents())
      if (std::find(out.begin(), out.end(), image) == out.end()) out.push_back(image);
    return out;
  }
} g_shellSliceHost;

CLvex40View *WwViewOf(HWND w) {
  return w && IsImageViewWnd(w) ? dynamic_cast<CLvex40View *>(CWnd::FromHandlePermanent(w)) : nullptr;
}

// "S&lice": the slice tool made; the view's own tool, the brush, the selection tool and the
// moving of the selection dropped; the palette shown; the active view's slices shown.
void WwEnableSliceTool() {
  if (GetSliceTool()) return;
  CMainFrame *f = App().m_mainFrame;
  if (f && f->m_hWnd) {
    if (IsImageViewWnd(App().m_activeImage)) f->ClearViewTool();
    f->SetCurrentBrush(nullptr);
    f->SetMovingSelection(0);
  }
  LVSetActiveSelection(&App().m_site, "");
  CreateSliceTool();
  ShowSliceDlg();
  if (CLvex40View *v = WwViewOf(App().m_activeImage))
    if (!v->m_showSlices) v->OnViewCommand(ID_VIEW_SHOWSLICES);
}

// The commands that choose another tool: the painting tools, the selection and area tools,
// the move tool, zoom mode.
bool WwIsOtherTool(UINT id) {
  static const UINT painting[] = {32835, 32874, 32889, 32891, 32892, 32894, 32895, 32896, 32898, 32902, 32903, 33080};
  for (UINT p : painting)
    if (id == p) return true;
  return id == 32826 || id == 32930 || id == 33114 || (id >= 40010 && id <= 40029) || id == 40031 ||
         (id >= 33089 && id <= 33092) || (id >= 33127 && id <= 33130);
}

// The program's hook for the slices: the main frame's slice commands (class 2) and the image
// views' activation (class 4); everything is passed on but the slice commands.
int WwSliceHook(LVSITE *, MSG *msg, DWORD, int *value) {
  if (msg->message == 0x4C8 || msg->message == 0x4C9) return 1;
  const int cls = value ? *value : 0;
  if (cls == 2 && msg->message == WM_COMMAND && HIWORD(msg->wParam) <= 1) {
    const UINT id = LOWORD(msg->wParam);
    if (id == 33078) {
      WwEnableSliceTool();
      *value = 0;
      return 1;
    }
    if (id == 33077) {
      ToggleSliceDlg();
      *value = 0;
      return 1;
    }
    if (id == 33083) {
      if (CLvex40View *v = WwViewOf(App().m_activeImage)) ClearDocumentSlices(v->Doc());
      *value = 0;
      return 1;
    }
    if (WwIsOtherTool(id)) DeleteSliceTool();
    return 2;
  }
  if (cls == 4 && msg->message == WM_DESTROY) {
    CSliceTool *t = GetSliceTool();
    if (t && t->View() && t->View()->m_hWnd == msg->hwnd) t->SetView(nullptr);
    return 2;
  }
  if (cls == 4 && msg->message == WM_LV_VIEWACTIVE) {
    CLvex40View *v = WwViewOf(msg->hwnd);
    if (msg->wParam) {
      if (CSliceTool *t = GetSliceTool()) t->SetView(v);
      UpdateSliceDlgForView(v);
    } else if (CSliceTool *t = GetSliceTool()) {
      if (t->View() == v) t->SetView(nullptr);
    }
  }
  return 2;
}
#endif

}  // namespace

#if LV_WEB_OUTPUT
bool WebOutputBuilt() { return true; }
#else
bool WebOutputBuilt() { return false; }
#endif

void InstallWebOutput() {
#if LV_WEB_OUTPUT
  InstallSliceNaming();
  LvWebSite site;
  site.backColor = WebBackColor;
  site.progressOpen = WebProgressOpen;
  site.progressStep = WebProgressStep;
  site.progressClose = WebProgressClose;
  site.messageOwner = WebMessageOwner;
  SetWebSite(site);
  SetSliceHost(&g_shellSliceHost);
  InstallSliceEditing();
#endif
}

// The slice commands' hook, ahead of the program's own hooks (installed after them).
void InstallSliceCommands() {
#if LV_WEB_OUTPUT
  static HLVHOOK hook = nullptr;
  if (!hook && App().m_site.priv) {
    LVHOOKDESC d = {WwSliceHook, 0, 0x1006, nullptr};
    hook = LVSetLVHook(&App().m_site, &d);
  }
  // the palette comes back at start when it was shown at the end of the last run
  if (App().GetProfileInt("SLICE OPTIONS", "SHOW", 0) && !GetSliceDlg()) ShowSliceDlg();
#endif
}

// "&Clear Slices": only for an active image that has slices.
void CLvex40App::OnUpdateClearSlices(CCmdUI *ui) {
#if LV_WEB_OUTPUT
  CLvex40Doc *doc = ActiveImageDocument();
  ui->Enable(doc && doc->Layers() && !doc->Layers()->Slices().empty());
#else
  ui->Enable(FALSE);
#endif
}

// The slice commands are run by the program's hook, so only these handlers keep their bar
// buttons enabled: a bar greys a command nothing answers for. Slice: enabled for an image
// view, checked while the slice tool exists; Slice Attributes: checked while its palette shows.
void CLvex40App::OnUpdateSlice(CCmdUI *ui) {
#if LV_WEB_OUTPUT
  BOOL on = IsImageViewWnd(m_activeImage);
  if (on && m_transform) on = IsCommandAllowedInTransform(ui->m_nID);
  ui->Enable(on);
  ui->SetCheck(GetSliceTool() ? 1 : 0);
#else
  ui->Enable(FALSE);
#endif
}

void CLvex40App::OnUpdateSliceAttributes(CCmdUI *ui) {
#if LV_WEB_OUTPUT
  ui->Enable(!m_transform || IsCommandAllowedInTransform(ui->m_nID));
  ui->SetCheck(IsSliceDlgVisible() ? 1 : 0);
#else
  ui->Enable(FALSE);
#endif
}

// The palette filled again from the active image (after an undo or redo of its document).
void RefreshSlicePalette() {
#if LV_WEB_OUTPUT
  if (GetSliceDlg()) UpdateSliceDlg(ActiveImageDocument());
#endif
}

// "As &HTML...": the page's path from the save dialog (the title up to its last full stop
// proposed, ".htm" given to a name with another extension), then the page and its images.
void CLvex40App::OnSaveAsHtml() {
#if LV_WEB_OUTPUT
  void *windowDoc = nullptr;
  CLvex40Doc *doc = ActiveImageDocument(&windowDoc);
  if (!doc) return;
  std::string name = TitleName(windowDoc);
  if (doc->GetTitle().IsEmpty()) doc->SetTitle(name.c_str());
  CString proposed = WebDocumentName(doc->GetTitle());
  CMySaveFileDlg dlg(FALSE, "htm", proposed, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "HTML and Images (*.htm)|*.htm||",
                     m_mainFrame);
  if (dlg.DoModal() != IDOK) return;
  std::string path = static_cast<const char *>(dlg.GetPathName());
  if (path.empty()) return;
  size_t slash = path.find_last_of("/\\"), dot = path.rfind('.');
  bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  if (!hasExt)
    path += ".htm";
  else if (strcasecmp(path.c_str() + dot, ".htm") != 0)
    path = path.substr(0, dot) + ".htm";
  // the extension of the common format ("SLICE OPTIONS", "format"), which the page output takes
  char word[16] = "";
  GetPrivateProfileStringA("SLICE OPTIONS", "format", "gif", word, sizeof word, m_iniPath.c_str());
  std::string ext = word[0] == '.' ? word : std::string(".") + word;
  for (char &c : ext) c = char(tolower(static_cast<unsigned char>(c)));
  if (ext != ".gif" && ext != ".png" && ext != ".jpg") ext = ".gif";
  SaveAsWebPage(doc, path.c_str(), ext.c_str());
#endif
}

// "&Map...": the HTML map dialog over the image and its selection.
void CLvex40App::OnExportMap() {
#if LV_WEB_OUTPUT
  CLvex40Doc *doc = ActiveImageDocument();
  FRAGMENT *selection = doc ? doc->GetSelection() : nullptr;
  if (!selection) return;
  ShowHtmlMapForFragment(WebMessageOwner(), doc->ImageWidth(), doc->ImageHeight(), selection);
  DeleteFragment(selection);
#endif
}

void CLvex40App::OnUpdateExportMap(CCmdUI *ui) {
  CLvex40Doc *doc = ActiveImageDocument();
  FRAGMENT *selection = doc ? doc->GetSelection() : nullptr;
  ui->Enable(selection != nullptr);
  if (selection) DeleteFragment(selection);
}
