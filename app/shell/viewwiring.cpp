// The program's side of the image views: the active image window, the transform guard, the
// MDI client's size, grid, guide and ruler settings, the frame's title and rulers, the status
// text and the frame-fitting switch.
#include <lvex40view.h>

#include "frame.h"
#include "layerswiring.h"
#include "navwiring.h"
#include "shell.h"

namespace {

CZelkoChildFrm *RulerFrameOf(CLvex40View *v) {
  HWND frame = v && v->m_hWnd ? ::GetParent(v->m_hWnd) : nullptr;
  return frame ? dynamic_cast<CZelkoChildFrm *>(CWnd::FromHandlePermanent(frame)) : nullptr;
}

class ShellViewHost : public CViewHost {
 public:
  void SetActiveImageWindow(HWND w) override { App().m_activeImage = w; }
  HWND ActiveImageWindow() override { return App().m_activeImage; }
  void ViewActivated(CLvex40View *v) override {
    if (CMainFrame *f = App().m_mainFrame) f->FollowActiveView(v->m_hWnd);
  }
  BOOL IsCommandAllowedInTransform() override { return TransformWindow() == nullptr; }
  BOOL PaintingBrushCurrent() override {
    CMainFrame *f = App().m_mainFrame;
    return f && f->m_brush;
  }
  BOOL CommandAllowedInTransform(UINT id) override {
    return TransformWindow() == nullptr || CLvex40App::IsCommandAllowedInTransform(id);
  }
  SIZE MdiClientSize() override {
    CMainFrame *m = App().m_mainFrame;
    RECT c = {};
    if (m && m->m_hWndMDIClient) ::GetClientRect(m->m_hWndMDIClient, &c);
    return SIZE{c.right, c.bottom};
  }
  void GridSettings(unsigned long *colour, int *style, double *step, int *unit, int *subdivisions) override {
    const CLvex40App &a = App();
    *colour = a.m_gridColor, *style = a.m_gridStyle, *step = a.m_gridStep, *unit = a.m_gridUnit;
    *subdivisions = a.m_gridSubdiv;
  }
  void GuideSettings(unsigned long *colour, int *style) override {
    *colour = App().m_guidesColor, *style = App().m_guidesStyle;
  }
  int RulerUnit() override { return App().m_rulersUnits; }
  ZK_MG MonitorGamma() override { return ZK_MG(App().m_gammaR, App().m_gammaG, App().m_gammaB); }
  HWND StatusBarWindow() override {
    CMainFrame *m = App().m_mainFrame;
    return m && m->m_statusBar.m_hWnd ? m->m_statusBar.m_hWnd : nullptr;
  }
  void UpdateImageStatusText() override { App().UpdateImageStatusText(App().m_activeImage); }
  int RegisterStatusSource(int pane, int priority, int buffered) override {
    return App().m_statusSources.RegisterSource(pane, priority, buffered);
  }
  void UnregisterStatusSource(int handle) override {
    if (handle) App().m_statusSources.UnregisterSource(handle);
  }
  void SetStatusMessage(int handle, const char *text) override {
    if (handle) App().m_statusSources.SetMessage(handle, text);
  }
  void DeleteStatusMessage(int handle) override {
    if (handle) App().m_statusSources.DeleteMessage(handle, 0);
  }
  void UpdateNavigatorRect(CLvex40View *v) override {
    if (CMainFrame *m = App().m_mainFrame; m && v) m->UpdateNavigatorRect(v->m_hWnd);
  }
  void UpdateFrameTitle(HWND frame) override {
    if (auto *f = dynamic_cast<CChildFrame *>(CWnd::FromHandlePermanent(frame))) f->OnUpdateFrameTitle(TRUE);
  }
  void InitRulers(CLvex40View *v) override {
    CZelkoChildFrm *f = RulerFrameOf(v);
    if (!f || !v->m_attached) return;
    DWORD res = 0x00600060;
    if (CLvex40Doc *doc = v->Doc())
      if (CLayersManager *layers = doc->Layers()) res = layers->Resolution();
    if (!LOWORD(res) || !HIWORD(res)) res = 0x00600060;
    const POINT o = v->ScrollOrigin();
    f->InitRulers(v->m_info.width, v->m_info.height, res, App().m_rulersUnits, v->ZoomRatio(), o.x, o.y);
    f->SetRulerOrigin(v->m_originX, v->m_originY, FALSE);
    f->ShowRulers(v->m_showRulers);
    if (v->m_showRulers) f->InvalidateRulers();
  }
  void UpdateRulers(CLvex40View *v) override {
    CZelkoChildFrm *f = RulerFrameOf(v);
    if (!f || !f->m_shown) return;
    const POINT o = v->ScrollOrigin();
    f->SetRulerOffsets(o.x, o.y);
    f->SetRulerScale(v->ZoomRatio());
    f->InvalidateRulers();
  }
  BOOL FitWindows() override { return App().m_fitWindows; }
  BOOL ColorManagement(const char **monitor, const char **target, int *monitorIntent, int *targetIntent) override {
    return cms::DrawContextProfiles(App().m_cms, monitor, target, monitorIntent, targetIntent);
  }
  // An interactive transform: the tool bars, the Navigator, the in-place frame's bars and the
  // tool panes are disabled and the current tool dropped; at the end they are enabled and the
  // remembered tool's command goes to the main frame again. The main frame itself stays
  // enabled (a disabled top-level window would keep the mouse from the transforming view);
  // its menus are narrowed by the transform-active flag. The Layers palette, which the main
  // frame's disabling held on the system the program was made for, is disabled with the
  // others: its buttons would otherwise delete or add layers under the pending transform.
  void EnableMainWindows(BOOL enable) override {
    CLvex40App &a = App();
    a.m_transform = enable ? 0 : 1;
    CMainFrame *m = a.m_mainFrame;
    if (!m || !m->m_hWnd) return;
    if (!enable) {
      m_toolCommand = a.m_currentToolCommand;
      m->SetCurrentBrush(nullptr);
      m->ResetSelectionTool();
      m->ClearViewTool();
    }
    auto able = [enable](CWnd *w) {
      if (w && w->m_hWnd && ::IsWindow(w->m_hWnd)) ::EnableWindow(w->m_hWnd, enable);
    };
    able(m->m_standardBar), able(m->m_paintBar), able(m->m_selectBar), able(m->m_toolsBar);
    able(m->m_navigator);
    able(m->m_layers);
    if (CInPlaceFrame *f = m->m_inPlace) able(f->m_standardBar), able(f->m_paintBar), able(f->m_selectBar), able(f->m_toolsBar);
    m->EnablePaneDialogs(enable);
    if (enable && m_toolCommand) {
      const UINT id = m_toolCommand;
      m_toolCommand = 0;
      m->SendMessage(WM_COMMAND, id, 0);
    }
  }
  BOOL MoveToolOn() override { return App().m_mainFrame && App().m_mainFrame->m_moveOn; }
  void ShowTransformPointer(CLvex40View *v, const char *text, POINT client) override {
    if (App().m_cursorPosSource && text) App().m_statusSources.SetMessage(App().m_cursorPosSource, text);
    if (CZelkoChildFrm *f = RulerFrameOf(v)) f->TrackRulerMarks(client.x, client.y);
  }

 private:
  UINT m_toolCommand = 0;  // the tool command current when a transform started
};

ShellViewHost g_viewHost;

}  // namespace

void InstallViewHost() {
  SetViewHost(&g_viewHost);
  RegisterImageViewClass();
}

CLvex40View *ViewOfWindow(HWND w) {
  if (!w || !IsImageViewWnd(w)) return nullptr;
  return dynamic_cast<CLvex40View *>(CWnd::FromHandlePermanent(w));
}
