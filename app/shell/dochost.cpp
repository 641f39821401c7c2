// The program's side of the document's layer, mask and image commands: the Layers palette's
// dialogs, the image dialogs, printing, new documents through the document template, the
// frames and rulers of the document's windows and the slices' names. What the program does
// not route here goes on to the command host installed before this one.
#include "dochost.h"

#include <doccmdhost.h>
#include <layermgr.h>
#include <layerpalette.h>
#include <lvex40doc.h>
#include <lvex40view.h>
#include <printkit.h>
#include <viewxform.h>

#include "docopen.h"
#include "frame.h"
#include "shell.h"
#include "toolhold.h"

#if LV_IMAGE_DIALOGS
#include <applyimagedlg.h>
#include <layerdialogs.h>
#endif
#if LV_WEB_OUTPUT
#include <webprep.h>
#include <webslices.h>
#include <win/shellapi.h>

#include "filedlgs.h"
#endif

namespace {

// The document as the program shows it (none when it is not one of the open documents).
std::vector<void *> DhWindowDocs(CLvex40Doc *doc) {
  std::vector<void *> out;
  if (docwin::IsOpen(doc)) out.push_back(doc);
  return out;
}

#if LV_IMAGE_DIALOGS
std::vector<AiOpenDocument> DhOpenDocuments() {
  std::vector<AiOpenDocument> open;
  for (CLvex40Doc *d : docwin::Documents())
    if (docwin::ViewWindow(d)) open.push_back(AiOpenDocument{d, docwin::Title(d)});
  return open;
}
#endif

class CShellDocCommandHost : public CDocCommandHost {
 public:
  CDocCommandHost *m_inner = nullptr;

  // ---- the Layers palette's dialogs
  int NewLayerDialog(CLvex40Doc *doc, NewLayerValues &values, BOOL greyMode) override {
    return NewLayerDialogFor(doc, values, greyMode);
  }
  int LayerOptionsDialog(CLvex40Doc *doc, CLayer *layer, BOOL greyMode) override {
    return LayerOptionsDialogFor(doc, layer, greyMode);
  }
  int RemoveLayerMaskDialog(int *apply) override { return RemoveLayerMaskQuestion(apply); }

  // ---- the image dialogs
  // Image Size and Rotate are the image-dialog library's (installed as the inner host).
  int ImageSizeDialog(int &width, int &height, int &xRes, int &yRes, int bitsPerPixel, long long byteSize,
                      int &interpolation) override {
    return m_inner->ImageSizeDialog(width, height, xRes, yRes, bitsPerPixel, byteSize, interpolation);
  }
  int RotateDialog(double &angle) override { return m_inner->RotateDialog(angle); }
  // The view's Numeric Transform dialog: its offset is relative to the object's corner.
  // The dialog shows and takes the layer's rectangle as the user sees it, rows counted from the
  // picture's top (the layer's own count from the bottom): its offset, an absolute position
  // made relative to that rectangle's top-left corner, goes down for a positive Y, and the
  // document turns it round.
  int NumericTransformDialog(CLvex40Doc *doc, const RECT &object, NumericTransformValues &values) override {
    NUMXFORM c;
    const int height = doc ? doc->ImageHeight() : 0;
    const RECT shown = {object.left, height - object.bottom, object.right, height - object.top};
    if (ViewHost()->NumericTransformDialog(shown, &c) != IDOK) return IDCANCEL;
    values.move = c.positionOn != 0;
    values.relative = TRUE;
    values.offset = c.offset;
    values.size = c.scaleOn != 0;
    values.width = c.width;
    values.height = c.height;
    values.skew = c.skewOn != 0;
    values.quad = c.quad;
    values.rotate = c.rotateOn != 0;
    values.angle = c.angle;
    return IDOK;
  }
  int CanvasDialog(int width, int height, int xRes, int yRes, RECT &canvas) override {
    return m_inner->CanvasDialog(width, height, xRes, yRes, canvas);
  }
  // Duplicate Layer, Apply Image and Mixing offer the open image windows' documents under
  // their window titles.
  int DuplicateLayerDialog(CLvex40Doc *doc, CLvex40Doc *&target, CString &name, BOOL &activate) override {
#if LV_IMAGE_DIALOGS
    return RunDuplicateLayerDialog(doc, DhOpenDocuments(), TRUE, target, name, activate);
#else
    return m_inner->DuplicateLayerDialog(doc, target, name, activate);
#endif
  }
  int ApplyImageDialog(CLvex40Doc *doc, BOOL mixing) override {
#if LV_IMAGE_DIALOGS
    return RunApplyImageDialog(doc, mixing, DhOpenDocuments());
#else
    return m_inner->ApplyImageDialog(doc, mixing);
#endif
  }
  // The one-line prompter over the main frame (the layer's web link), the text as it stands.
  int PromptDialog(const char *title, CString &text) override {
    CMainFrame *frame = App().m_mainFrame;
    CPrompter dlg(0, frame && frame->m_hWnd ? frame : nullptr);
    dlg.m_caption = title ? title : "";
    dlg.m_text = text;
    if (dlg.DoModal() != IDOK) return IDCANCEL;
    text = dlg.m_text;
    return IDOK;
  }
  int EdgeDialog(CLvex40Doc *doc, ZkWA2000::WA *image, UINT &templateId, int &lighting) override {
    return m_inner->EdgeDialog(doc, image, templateId, lighting);
  }
  int HistoryDialog(CLvex40Doc *doc, const std::vector<CString> &names, int current, int &chosen) override {
    return m_inner->HistoryDialog(doc, names, current, chosen);
  }
  int FrameDialog(CLvex40Doc *doc, ZkWA2000::WA *picture, FrameValues &values) override {
    return m_inner->FrameDialog(doc, picture, values);
  }
  ZkWA2000::WA *ComposeFrame(int type, int width, int height, const FrameValues &values) override {
    return m_inner->ComposeFrame(type, width, height, values);
  }
  int ExportDialog(CLvex40Doc *doc, int kind, ZkWA2000::WA *picture, FRAGMENT *selection) override {
#if LV_WEB_OUTPUT
    return RunWebPrepDialog(kind, picture, selection, doc ? doc->GetWebLayers() : nullptr);
#else
    return m_inner->ExportDialog(doc, kind, picture, selection);
#endif
  }

  // ---- printing
  void PrintImage(CAbstractWriteWA *source, const char *title, BOOL marks) override {
    if (!source) return;
    App().StartPrinting();
    if (marks)
      printMarks(source, title ? title : "");
    else
      print(source, title ? title : "");
  }

  // ---- new documents through the document template
  CLvex40Doc *OpenDocumentFromStack(CLayersManager *stack) override {
    if (!stack) return nullptr;
    NewImageParams record;
    record.kind = 3;
    record.second = INT_PTR(stack);
    void *d = CLvex40DocTemplate::OpenDocumentFileWithParams(nullptr, TRUE, &record);
    return d ? ImageDocument(d) : nullptr;
  }
  CLvex40Doc *NewDocumentFromLayer(CLayer *layer, const char *name) override {
    if (!layer) return nullptr;
    NewImageParams record;
    record.kind = 4;
    record.first = INT_PTR(layer);
    void *d = OpenNewImageDocument(record, name && *name ? name : nullptr);
    return d ? ImageDocument(d) : nullptr;
  }

  // ---- frames, rulers, slices
  void ActivateDocument(CLvex40Doc *doc) override {
    CLvex40App &a = App();
    for (void *d : DhWindowDocs(doc)) {
      HWND view = docwin::ViewWindow(d);
      HWND frame = view ? ::GetParent(view) : nullptr;
      if (frame && a.m_mainFrame) a.m_mainFrame->MDIActivate(CWnd::FromHandle(frame));
      return;
    }
  }
  void ActivateMainFrame() override {
    CLvex40App &a = App();
    if (a.m_mainFrame && a.m_mainFrame->m_hWnd) ::SetActiveWindow(a.m_mainFrame->m_hWnd);
  }
  // The active view's frame fitted to the image, when the active view shows the document.
  void FitFrameToImage(CLvex40Doc *doc) override {
    HWND active = App().m_activeImage;
    for (void *d : DhWindowDocs(doc))
      if (docwin::ViewWindow(d) == active)
        if (CLvex40View *v = docwin::View(d)) v->FitFrameToImage(TRUE);
  }
  void InitRulers(CLvex40Doc *doc) override {
    for (void *d : DhWindowDocs(doc))
      if (CLvex40View *v = docwin::View(d)) ViewHost()->InitRulers(v);
  }
  void RenameSlices(CLvex40Doc *doc) override {
#if LV_WEB_OUTPUT
    if (doc && doc->Layers()) ::RenameSlices(doc, &doc->Layers()->Slices(), TRUE);
#else
    m_inner->RenameSlices(doc);
#endif
  }
  void UpdateSliceDialog() override {
#if LV_WEB_OUTPUT
    RefreshSlicePalette();
#else
    m_inner->UpdateSliceDialog();
#endif
  }
  // The crop tool by its name: its window holds the instance until the user closes it; a
  // failure answers the host's error code for the document to show.
  int StartCropTool(CLvex40Doc *) override {
    LVSITE *site = GlobalSite();
    if (!site) return 0;
    SweepHeldTools(false);
    LVTOOLINSTANCE *crop = LVCreateToolInstance(site, "Crop_Tool", nullptr);
    if (!crop) {
      const int code = LVGetErrorCode(site);
      return code ? code : 1;
    }
    HoldIfShown(site, crop);
    return 0;
  }
  BOOL CropToolRegistered() override {
    LVSITE *site = GlobalSite();
    return site && LVGetRegToolIDNumber(site, "Crop_Tool") != 0;
  }
  BOOL TextWindowOpen() override { return m_inner->TextWindowOpen(); }
};

CShellDocCommandHost g_shellDocCommandHost;

}  // namespace

#if LV_WEB_OUTPUT
namespace {
// What the web output's dialogs use of the program: its file dialogs, the folder browser,
// every image redrawn, the program's folder.
BOOL DhWebSavePath(HWND owner, LPCSTR defExt, LPCSTR filter, CString &path) {
  CMySaveFileDlg dlg(FALSE, defExt, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter,
                     owner ? CWnd::FromHandle(owner) : nullptr);
  if (dlg.DoModal() != IDOK) return FALSE;
  path = dlg.GetPathName();
  return !path.IsEmpty();
}
BOOL DhWebOpenPath(HWND owner, LPCSTR proposed, LPCSTR formatKey, LPCSTR folderKey, CString &path) {
  CMyOpenFileDlg dlg(TRUE, nullptr, proposed, OFN_HIDEREADONLY, nullptr, owner ? CWnd::FromHandle(owner) : nullptr);
  dlg.m_formatKey = formatKey;
  dlg.m_dirKey = folderKey;
  if (dlg.DoModal() != IDOK) return FALSE;
  POSITION pos = dlg.GetStartPosition();
  path = pos ? dlg.GetNextPathName(pos) : dlg.GetPathName();
  return !path.IsEmpty();
}
BOOL DhWebBrowseFolder(HWND owner, LPCSTR title, CString &path) {
  char name[MAX_PATH] = "";
  BROWSEINFOA bi{};
  bi.hwndOwner = owner;
  bi.pszDisplayName = name;
  bi.lpszTitle = title;
  PIDLIST_ABSOLUTE id = SHBrowseForFolderA(&bi);
  if (!id) return FALSE;
  char full[MAX_PATH] = "";
  const BOOL ok = SHGetPathFromIDListA(id, full);
  CoTaskMemFree(id);
  if (ok) path = full;
  return ok && full[0];
}
void DhWebRedrawAll() {
  for (CLvex40Doc *doc : docwin::Documents()) doc->UpdateAllViews(nullptr);
}
LPCSTR DhWebProgramFolder() {
  static std::string folder;
  folder = App().m_programFolder;
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  return folder.c_str();
}
}  // namespace
#endif

void InstallDocCommandHost() {
#if LV_WEB_OUTPUT
  LvWebPrepSite site;
  site.savePath = DhWebSavePath;
  site.openPath = DhWebOpenPath;
  site.browseFolder = DhWebBrowseFolder;
  site.redrawAllImages = DhWebRedrawAll;
  site.programFolder = DhWebProgramFolder;
  SetWebPrepSite(site);
  InstallWebPrepDialogs();
#endif
  if (DocCommandHost() == &g_shellDocCommandHost) return;
  g_shellDocCommandHost.m_inner = DocCommandHost();
  SetDocCommandHost(&g_shellDocCommandHost);
}
