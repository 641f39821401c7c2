// The painting tools' program side (CPaintHost): the application's foreground and background
// colours, the pen pressure and width ratio of the tablet service, the view of an image window
// and the frame's Layers palette; the tools the frame's commands make and its attributes window.
#include "paintwiring.h"

#include <brush.h>
#include <dropper.h>
#include <lvex40view.h>
#include <paintattr.h>

#include <new>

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
  // an open Select Color window is opened again on the picked colour, so that it shows it
  BOOL IsSelColorWindowOpen() override {
    LVSITE *s = GlobalSite();
    return s && LVIsSelColorWindowOpened(s) ? TRUE : FALSE;
  }
  void ReopenSelColorWindow(COLORREF c) override {
    if (LVSITE *s = GlobalSite())
      LVOpenSelColorWindow(s, INT_PTR(LVGetActiveOLEFrameWnd(s)), INT_PTR(LVGetMainWnd(s)), INT_PTR(c));
  }
  HWND StatusBarWindow() override {
    CMainFrame *f = App().m_mainFrame;
    return f ? f->m_statusBar.m_hWnd : nullptr;
  }
  // The texts are messages of the status-bar buffer, whose panes the indicators show at every
  // idle moment: pane 1 the application's pointer-position source, pane 2 the dropper's own
  // source. The bar gets the text at once as well, so that it follows the pointer.
  void SetStatusText(int pane, LPCSTR text) override {
    CLvex40App &a = App();
    int source = 0;
    if (pane == 1) {
      source = a.m_cursorPosSource;
      a.m_lastCursorPos = {0x7FFF, 0x7FFF};  // the pointer's own text is written anew after the dropper
    } else if (pane == 2) {
      if (!m_source) m_source = a.m_statusSources.RegisterSource(2, 0, 1);
      source = m_source;
    }
    if (text) a.m_statusSources.SetMessage(source, text);
    else a.m_statusSources.DeleteMessage(source, 0);
    CMainFrame *f = a.m_mainFrame;
    if (f && f->m_statusBar.m_hWnd) f->m_statusBar.SetPaneText(pane, text ? text : "");
  }

 private:
  int m_source = 0;  // the dropper's colour text, pane 2, registered at its first text
};

ShellDropperHost g_shellDropperHost;
CColorDropper g_frameDropper;

// After a view's paint: the current tool's feedback (the clone source's cross) over it.
void PwToolOverlay(CLvex40View *view, HDC dc) {
  CMainFrame *f = App().m_mainFrame;
  if (f && f->m_brush && f->m_paintAttributes) f->m_paintAttributes->DrawBrushFeedback(view, dc);
}

}  // namespace

void InstallPaintHost() {
  SetPaintHost(&g_shellPaintHost);
  SetDropperHost(&g_shellDropperHost);
  PaintAttributesSetSite(&App().m_site);  // the attributes window's hooks
  SetToolOverlayProc(PwToolOverlay);
}

CColorDropper &FrameDropper() { return g_frameDropper; }

int g_failPaintTools = 0;

brush *MakePaintTool(UINT command) {
  if (g_failPaintTools > 0) {
    --g_failPaintTools;
    return nullptr;
  }
  switch (command) {
    case ID_TOOL_PAINTBRUSH: return new (std::nothrow) CPaintBrush("PAINTBRUSH", ID_TOOL_PAINTBRUSH, 10);
    case ID_TOOL_AIRBRUSH: return new (std::nothrow) CAirBrush;
    case ID_TOOL_CLONE: return new (std::nothrow) CClone("CLONEBRUSH", ID_TOOL_CLONE, 10);
    case ID_TOOL_CURVE: return new (std::nothrow) CCurve("CURVEBRUSH", ID_TOOL_CURVE, 10);
    case ID_TOOL_ELLIPSE: return new (std::nothrow) CEllipseBrush("ELLIPSEBRUSH", ID_TOOL_ELLIPSE, 10);
    case ID_TOOL_ERASER: return new (std::nothrow) CEraseBrush;
    case ID_TOOL_LINE: return new (std::nothrow) CLine("LINEBRUSH", ID_TOOL_LINE, 10);
    case ID_TOOL_POLYGON: return new (std::nothrow) CPolygonBrush("POLYBRUSH", ID_TOOL_POLYGON, 10);
    case ID_TOOL_RECTANGLE: return new (std::nothrow) CRectBrush("RECTBRUSH", ID_TOOL_RECTANGLE, 10);
    case ID_TOOL_WATERBRUSH: return new (std::nothrow) CWaterBrush;
    case ID_TOOL_STAMP: return new (std::nothrow) CStampBrush;
    default: return nullptr;
  }
}

CPaintAttributes *NewPaintAttributes() {
  auto *w = new CPaintAttributes;
  const std::string &program = App().m_programPath;
  if (!program.empty()) {
    w->m_strArchivePath = BrushArchivePath(program.c_str());
    PaintSetProgramDir(App().m_programFolder.c_str());
  }
  return w;
}

void ShowPaintAttributesIfHidden() {
  if (CMainFrame *f = App().m_mainFrame) f->m_paintAttributes->ShowIfHidden();
}
