// The document commands' dialogs of this library, run over the program's main window, and the
// installation of the operations the document leaves to them.
#include <typeinfo>

#include <doctransform.h>
#include <lvex40doc.h>

#include "edgedlg.h"
#include "imagedialogs.h"
#include "xformdialogs.h"

namespace {

// Runs the dialogs that the document's commands ask for, with the main window as parent where
// there is one. The typical path copies the arguments into the dialog's members, runs it modally
// and copies the results out only after IDOK, so cancelling leaves the caller's variables as they
// were. InstallImageCommandDialogs connects these functions to the document's side.
CWnd *DhOwner() {
  HWND main = DocHost()->MainWindow();
  return main ? CWnd::FromHandle(main) : nullptr;
}

// Registered by address, so it must live as long as the host may be called; hence a global.
CImageCommandsHost g_imageCommandsHost;

}  // namespace

int CImageCommandsHost::CanvasDialog(int width, int height, int xRes, int yRes, RECT &canvas) {
  CCanvasDlg dlg;
  dlg.m_pParentWnd = DhOwner();
  dlg.m_oldWidth = width;
  dlg.m_oldHeight = height;
  dlg.m_xres = xRes;
  dlg.m_yres = yRes;
  if (dlg.DoModal() != IDOK) return IDCANCEL;
  canvas = dlg.m_result;
  return IDOK;
}

int CImageCommandsHost::HistoryDialog(CLvex40Doc *doc, const std::vector<CString> &names, int current, int &chosen) {
  CHistoryDlg dlg;
  dlg.m_pParentWnd = DhOwner();
  dlg.m_names = names;
  dlg.m_selected = current;
  dlg.m_doc = doc;
  if (dlg.DoModal() != IDOK) return IDCANCEL;
  chosen = dlg.m_selected;
  return IDOK;
}

int CImageCommandsHost::RotateDialog(double &angle) {
  CRotateDlg dlg;
  dlg.m_pParentWnd = DhOwner();
  if (dlg.DoModal() != IDOK) return IDCANCEL;
  angle = dlg.m_angle;
  return IDOK;
}

int CImageCommandsHost::ImageSizeDialog(int &width, int &height, int &xRes, int &yRes, int bitsPerPixel,
                                        long long byteSize, int &interpolation) {
  CImageSizeDlg dlg;
  dlg.m_pParentWnd = DhOwner();
  dlg.m_curWidth = width;
  dlg.m_curHeight = height;
  dlg.m_curResX = xRes;
  dlg.m_curResY = yRes;
  dlg.m_bitsPerPixel = bitsPerPixel;
  // The dialog takes a 32-bit size, so larger values are held at 4294967295 and negative ones
  // become 0 instead of wrapping.
  dlg.m_imageBytes = DWORD(byteSize > 0xFFFFFFFFLL ? 0xFFFFFFFFLL : byteSize < 0 ? 0 : byteSize);
  if (dlg.DoModal() != IDOK) return IDCANCEL;
  width = dlg.m_newWidth;
  height = dlg.m_newHeight;
  xRes = dlg.m_newResX;
  yRes = dlg.m_newResY;
  interpolation = dlg.m_method;
  return IDOK;
}

int CImageCommandsHost::EdgeDialog(CLvex40Doc *doc, ZkWA2000::WA *image, UINT &templateId, int &lighting) {
  return RunEdgeDialog(doc, image, templateId, lighting);
}

// Returns 1 or 0, not IDOK or IDCANCEL, and writes *value only for 1.
int RunModifySelectionDialog(UINT templateId, int largest, const char *key, int *value) {
  CModifySelection dlg(templateId);
  dlg.m_pParentWnd = DhOwner();
  dlg.m_min = 1;
  // Keeps the range from turning upside down when largest is 0 or negative.
  dlg.m_max = largest < 1 ? 1 : largest;
  dlg.m_key = key ? key : "";
  if (dlg.DoModal() != IDOK) return 0;
  *value = dlg.m_value;
  return 1;
}

void InstallImageCommandDialogs() {
  SetDropShadowDialogProc(CDropShadowDlgRun);
  SetEdgeTemplateProc(ApplyEdgeTemplateMask);
  CDocCommandHost *h = DocCommandHost();
  // The exact type is compared, so only the plain base host is replaced. A derived host set
  // earlier stays, and a second call changes nothing.
  if (h && typeid(*h) == typeid(CDocCommandHost)) SetDocCommandHost(&g_imageCommandsHost);
}
