// The text tools' commands and the document's hold on the program's Text window: Text and the
// selection tools' Text wait for one click on the active image window (the image view's click
// hook places the text layer there), DblClick opens the window on the active text layer, and
// the open window follows the active document and layer.
#include "doctexttool.h"

#include "docclip.h"

namespace {

TextWindowOps g_ttOps;
TextClickStarter g_ttStarter = nullptr;

BOOL TtIsOpen() { return g_ttOps.isOpen && g_ttOps.isOpen(); }

// The document of the active image window.
CLvex40Doc *TtActiveDocument() { return DocHost()->ActiveDocument(); }

}  // namespace

void SetTextWindowOps(const TextWindowOps *ops) { g_ttOps = ops ? *ops : TextWindowOps(); }
void SetTextClickStarter(TextClickStarter starter) { g_ttStarter = starter; }

int StartTextTool(HWND imageWindow, int mode) {
  SetTextToolMode(mode);
  if (imageWindow && ::IsWindow(imageWindow) && g_ttStarter && g_ttStarter(imageWindow)) return 1;
  SetTextToolMode(0);
  return 0;
}

void OpenTextDialog() {
  if (TtIsOpen() || !g_ttOps.open) return;
  CLvex40Doc *doc = TtActiveDocument();
  if (!doc) return;
  g_ttOps.open(doc, doc->GetActiveLayer());
}

void EnableTextDialog(BOOL enable) {
  if (!TtIsOpen() || !g_ttOps.window) return;
  if (HWND w = g_ttOps.window()) ::EnableWindow(w, enable ? TRUE : FALSE);
}

int CloseTextDialog() {
  if (!TtIsOpen()) return 0;
  if (g_ttOps.destroy) g_ttOps.destroy();
  return 1;
}

void TextDialogDocumentClosing(CLvex40Doc *doc) {
  if (!doc || !TtIsOpen() || !g_ttOps.document || g_ttOps.document() != doc) return;
  if (g_ttOps.attach) g_ttOps.attach(nullptr, nullptr);
}

void CLvex40Doc::RetargetTextDialog(CLvex40Doc *doc, CLayer *layer) {
  if (!TtIsOpen()) return;
  // a window owned elsewhere than the active image's top-level window is made again there
  HWND image = DocHost()->ActiveImageWindow();
  HWND w = g_ttOps.window ? g_ttOps.window() : nullptr;
  if (image && w && g_ttOps.destroy && g_ttOps.open) {
    HWND owner = ::GetWindow(w, GW_OWNER);
    if (!owner) owner = ::GetParent(w);
    HWND top = ::GetAncestor(image, GA_ROOT);
    if (owner && top && owner != top) {
      g_ttOps.destroy();  // its layer is finished as it goes
      g_ttOps.open(doc, layer);
      return;
    }
  }
  if (g_ttOps.attach) g_ttOps.attach(doc, layer);
}

void CLvex40Doc::OnTextTool(UINT id) {
  HWND image = DocHost()->ActiveImageWindow();
  if (!image || !IsActiveDocument()) return;
  StartTextTool(image, id == 32930 ? 1 : 0);
}

void CLvex40Doc::OnUpdateTextTool(CCmdUI *ui) {
  const int type = m_hasLayers && m_layers ? m_layers->PixelType() : 0;
  const BOOL typed = type == 8 || type == 16 || type == 32 || type == 64;
  ui->Enable(typed && DocHost()->CommandAllowed(ui->m_nID));
}

void CLvex40Doc::OnTextDblClick() {
  CLayer *l = GetActiveLayer();
  if (!l || !l->IsText() || !g_ttOps.open) return;
  g_ttOps.open(this, l);  // made when none is open, then bound to the layer
}
