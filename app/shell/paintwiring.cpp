// The painting tools' program side (CPaintHost): the application's foreground and background
// colours, the pen pressure and width ratio of the tablet service, the view of an image window
// and the frame's Layers palette.
#include "paintwiring.h"

#include <brush.h>

#include "shell.h"

namespace {

class ShellPaintHost : public CPaintHost {
 public:
  COLORREF ForegroundColor() override {
    COLORREF c = RGB(0, 0, 0);
    App().GetForegroundColor(&c);
    return c;
  }
  COLORREF BackgroundColor() override {
    COLORREF c = RGB(255, 255, 255);
    App().GetBackgroundColor(&c);
    return c;
  }
  int GetTabletPressure(int *num, int *den) override { return App().GetTabletPressure(num, den); }
  CLvex40View *GetViewOfImageWnd(HWND w) override { return ViewOfWindow(w); }
  void RefreshLayerInPalette(CLayer *layer) override {
    if (CMainFrame *f = App().m_mainFrame) f->RefreshLayerInPalette(layer);
  }
};

ShellPaintHost g_shellPaintHost;

}  // namespace

void InstallPaintHost() { SetPaintHost(&g_shellPaintHost); }
