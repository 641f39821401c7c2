// The painting tools' program side (CPaintHost): the application's foreground and background
// colours, the pen pressure and width ratio of the tablet service, the view of an image window
// and the frame's Layers palette.
#include "paintwiring.h"

#include <brush.h>
#include <dropper.h>
#include <paintattr.h>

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

// The screen colour dropper's side of the program: the colours it picks and the status bar's
// panes it writes while it runs.
class ShellDropperHost : public CDropperHost {
 public:
  void SetForegroundColor(COLORREF c) override { App().SetForegroundColor(c, TRUE); }
  void SetBackgroundColor(COLORREF c) override { App().SetBackgroundColor(c, TRUE); }
  HWND StatusBarWindow() override {
    CMainFrame *f = App().m_mainFrame;
    return f ? f->m_statusBar.m_hWnd : nullptr;
  }
  void SetStatusText(int pane, LPCSTR text) override {
    CMainFrame *f = App().m_mainFrame;
    if (f && f->m_statusBar.m_hWnd) f->m_statusBar.SetPaneText(pane, text ? text : "");
  }
};

ShellDropperHost g_shellDropperHost;
CColorDropper g_frameDropper;

}  // namespace

void InstallPaintHost() {
  SetPaintHost(&g_shellPaintHost);
  SetDropperHost(&g_shellDropperHost);
  PaintAttributesSetSite(&App().m_site);  // the attributes window's hooks
}

CColorDropper &FrameDropper() { return g_frameDropper; }
