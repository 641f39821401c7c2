// The frame's Layers palette and the program's services it uses.
#include "layerswiring.h"

#include <docclip.h>
#include <lvex40view.h>
#if LV_IMAGE_DIALOGS
#include <layerdialogs.h>
#endif
#include <textdlg.h>

#include "docopen.h"
#include "shell.h"

namespace {

class CProgramLayerHost : public CLayerPaletteHost {
 public:
  int ProfileInt(const char *section, const char *key, int def) override {
    return int(App().GetProfileInt(section, key, def));
  }
  void WriteProfileInt(const char *section, const char *key, int value) override {
    App().WriteProfileInt(section, key, value);
  }
  CString ProfileString(const char *section, const char *key, const char *def) override {
    return App().GetProfileString(section, key, def);
  }
  void WriteProfileString(const char *section, const char *key, const char *value) override {
    App().WriteProfileString(section, key, value);
  }
  HWND MainFrame() override { return App().m_mainFrame ? App().m_mainFrame->m_hWnd : nullptr; }
  CLvex40Doc *DocumentOfView(HWND view) override {
    return view && IsImageViewWnd(view) ? ImageDocument(GetDocOfImageWnd(view)) : nullptr;
  }
  BOOL CommandAllowed(UINT id) override { return !App().m_transform || CLvex40App::IsCommandAllowedInTransform(id); }
  // the active image view moves layers (the "Move" command put it in that mode)
  BOOL ViewInMoveMode() override {
    HWND w = App().m_activeImage;
    CLvex40View *v = w && IsImageViewWnd(w) ? ViewOfWindow(w) : nullptr;
    return v && v->m_moveWanted ? TRUE : FALSE;
  }
  // a filled new layer takes the program's background colour
  COLORREF BackgroundColour() override {
    COLORREF c = RGB(255, 255, 255);
    App().GetBackgroundColor(&c);
    return c;
  }
  BOOL SelColourWindowOpen() override { return GlobalSite() && LVIsSelColorWindowOpened(GlobalSite()) ? TRUE : FALSE; }
  HWND ShowSelColourWindow(HWND owner, COLORREF colour) override {
    LVSITE *s = GlobalSite();
    if (!s) return nullptr;
    if (!LVIsSelColorWindowOpened(s)) LVOpenSelColorWindow(s, INT_PTR(LVGetActiveOLEFrameWnd(s)), INT_PTR(owner), INT_PTR(colour));
    return reinterpret_cast<HWND>(LVShowSelColorWindow(s, INT_PTR(owner), INT_PTR(colour)));
  }
  void ReturnSelColourWindow(HWND) override {
    // the main window takes the open selection colour window back with its chosen colour
    LVSITE *s = GlobalSite();
    if (!s || !LVIsSelColorWindowOpened(s)) return;
    COLORREF c = 0;
    if (ColorChoiceFlag()) App().GetForegroundColor(&c);
    else App().GetBackgroundColor(&c);
    LVShowSelColorWindow(s, INT_PTR(MainFrame()), INT_PTR(c));
  }
#if LV_IMAGE_DIALOGS
  BOOL LayerMaskDisplayDialog(BYTE rgb[3], int *percent) override { return RunLayerMaskTuneDialog(rgb, percent); }
#endif
  // the view's own commands for the palette's keys: invert the selection, repaint
  void InvertSelection(HWND view) override {
    if (view && IsImageViewWnd(view)) ::SendMessageA(view, WM_COMMAND, 40036, 0);
  }
  void RepaintView(HWND view) override {
    if (view && IsImageViewWnd(view)) ::SendMessageA(view, WM_COMMAND, ID_VIEW_REPAINT, 0);
  }
  // after a key of the palette's table the image's frame is active again
  void FrameAfterKey(HWND frame) override {
    if (auto *f = dynamic_cast<CFrameWnd *>(CWnd::FromHandlePermanent(frame))) f->ActivateFrame(-1);
  }
  // the active layer's mask (or its opaque part) at the level as the active image's selection
  void SelectLayerMask(CLvex40Doc *doc, CLayer *layer, int level) override {
    LVSITE *s = GlobalSite();
    HWND view = App().m_activeImage;
    if (!doc || !layer || !s || !view || !::IsWindow(view)) return;
    doc->BeginLayerChange(TRUE, TRUE, layer);
    if (FRAGMENT *f = MakeLayerMaskFragment(layer, level, FALSE)) {
      LVSetImageFrg(s, view, f, 0);
      LVUpdateGSelection(s);
      DeleteFragment(f);
    }
    doc->EndLayerChange(TRUE, TRUE, layer);
  }
  void CombineMaskWithSelection(CLvex40Doc *doc, CLayer *layer, int code) override {
    if (doc && layer) doc->CombineLayerMaskWithSelection(layer, code);
  }
  void ExportLayer(CLvex40Doc *doc) override {
    if (doc) doc->ExportLayer();
  }
  void ReportError(int code, const char *source, int line) override {
    if (LVSITE *s = GlobalSite()) {
      LVSetErrorCode(s, code, source, line, 0);
      LVPrintErrorState(s);
    }
  }
  void MergeLinked(CLvex40Doc *doc) override {
    if (doc) doc->OnMergeLayers();
  }
  void MergeVisible(CLvex40Doc *doc) override {
    if (doc) doc->OnMergeVisible();
  }
};

CProgramLayerHost g_programLayerHost;

}  // namespace

void InstallLayerPaletteHost() {
  SetLayerPaletteHost(&g_programLayerHost);
  SetTextDialogOpener(&OpenTextDialogOn);  // the text tools open the Text window
}

BOOL CShellLayers::Make(CWnd *parent) {
  if (m_hWnd) return TRUE;
  return CreatePalette(parent);
}

void CShellLayers::ShowAfterFlag() {
  if (m_hWnd) ShowWindow(m_visible ? SW_SHOWNOACTIVATE : SW_HIDE);
}

void CShellLayers::Toggle() {
  HWND view = App().m_activeImage;
  TogglePalette(view && IsImageViewWnd(view) ? view : nullptr);
}
