// STAND-INS of the program's side of the document's commands, until the dialogs and the
// shell's parts they belong to are built; the program installs the real ones with
// SetDocCommandHost. Every item below is a stand-in.
#include "doccmdhost.h"

#include "lvex40doc.h"

#include <cstring>

namespace {
CDocCommandHost g_plainCmdHost;
CDocCommandHost *g_cmdHost = &g_plainCmdHost;
}  // namespace

CDocCommandHost *DocCommandHost() { return g_cmdHost; }
void SetDocCommandHost(CDocCommandHost *host) { g_cmdHost = host ? host : &g_plainCmdHost; }

// Stand-in: the values the New layer dialog starts with, taken without asking.
int CDocCommandHost::NewLayerDialog(CLvex40Doc *, NewLayerValues &, BOOL) { return IDOK; }

// Stand-in: no Layer options dialog yet; nothing changes.
int CDocCommandHost::LayerOptionsDialog(CLvex40Doc *, CLayer *, BOOL) { return IDCANCEL; }

// Stand-in: the question asked in a message box (Yes applies, No discards).
int CDocCommandHost::RemoveLayerMaskDialog(int *apply) {
  int r = DocHost()->ShowMessageBox("Apply mask to layer before removing ?", DocText(375),
                                    MB_YESNOCANCEL | MB_ICONWARNING);
  if (r == IDCANCEL) return 0;
  *apply = r == IDYES ? 1 : 0;
  return 1;
}

// Stand-ins: the image dialogs are not built yet; they answer Cancel.
int CDocCommandHost::ImageSizeDialog(int &, int &, int &, int &, int, long long, int &) { return IDCANCEL; }
int CDocCommandHost::CanvasDialog(int, int, int, int, RECT &) { return IDCANCEL; }
int CDocCommandHost::RotateDialog(double &) { return IDCANCEL; }
int CDocCommandHost::ApplyImageDialog(CLvex40Doc *, BOOL) { return IDCANCEL; }
int CDocCommandHost::PromptDialog(const char *, CString &) { return IDCANCEL; }
int CDocCommandHost::EdgeDialog(CLvex40Doc *, ZkWA2000::WA *, UINT &, int &) { return IDCANCEL; }
int CDocCommandHost::HistoryDialog(CLvex40Doc *, const std::vector<CString> &, int, int &) { return IDCANCEL; }
int CDocCommandHost::FrameDialog(CLvex40Doc *, ZkWA2000::WA *, FrameValues &) { return IDCANCEL; }
// Stand-in: no picture factory yet; the frame is plain mid grey.
ZkWA2000::WA *CDocCommandHost::ComposeFrame(int type, int width, int height, const FrameValues &) {
  ZkWA2000::WA *wa = NewWA(type, width, height, nullptr);
  if (!wa) return nullptr;
  int bytes = wa->GetBPLine();
  auto acc = wa->GetAccess();
  for (int y = 0; y < height; ++y) memset(acc->GetWriteRow(y), 128, size_t(bytes));
  return wa;
}
// Stand-ins: the program gives them the printing library and the web export dialogs.
void CDocCommandHost::PrintImage(CAbstractWriteWA *, const char *, BOOL) {}
int CDocCommandHost::ExportDialog(CLvex40Doc *, int, ZkWA2000::WA *, FRAGMENT *) { return IDCANCEL; }
int CDocCommandHost::NumericTransformDialog(CLvex40Doc *, const RECT &, NumericTransformValues &) { return IDCANCEL; }
int CDocCommandHost::DuplicateLayerDialog(CLvex40Doc *, CLvex40Doc *&, CString &, BOOL &) { return IDCANCEL; }

// Stand-ins: no document template here; no new document is made.
CLvex40Doc *CDocCommandHost::OpenDocumentFromStack(CLayersManager *) { return nullptr; }
CLvex40Doc *CDocCommandHost::NewDocumentFromLayer(CLayer *, const char *) { return nullptr; }
