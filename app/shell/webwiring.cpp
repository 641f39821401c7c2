// The web page output joined to the program: the stack's slice renaming, the progress window,
// the background colour and the owner of its messages; the commands "As &HTML..." (the page
// of the active image's slices) and the image's "&Map..." (the HTML map of its selection).
// A build without the web output leaves the commands doing nothing.
#include <lvex40doc.h>

#include <cstring>
#include <string>

#include "docopen.h"
#include "filedlgs.h"
#include "shell.h"

#if LV_WEB_OUTPUT
#include <webpage.h>
#endif

namespace {

// The active image window's image document and its window document.
CLvex40Doc *ActiveImageDocument(void **windowDoc = nullptr) {
  HWND w = App().m_activeImage;
  void *d = w && IsImageViewWnd(w) ? GetDocOfImageWnd(w) : nullptr;
  if (windowDoc) *windowDoc = d;
  return d && standin::IsOpen(d) ? ImageDocument(d) : nullptr;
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
  std::string t = standin::Title(windowDoc);
  size_t k = t.find_last_of("/\\");
  return k == std::string::npos ? t : t.substr(k + 1);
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
