// Tool-window records (pane hosts) and the system tool manager joining an effect with the
// selection-area tool.
#include <algorithm>

#include "hostint.h"

extern "C" {

LVTOOLWND *LVAddToolWndRef(LVTOOLWND *w) {
  if (w) ++w->refCount;
  return w;
}

void LVReleaseToolWnd(LVTOOLWND *w) {
  if (!w || --w->refCount > 0) return;
  if (SitePrivateData *p = Priv(w->site); p && p->toolWindows) {
    auto &v = p->toolWindows->windows;
    v.erase(std::remove(v.begin(), v.end(), w), v.end());
  }
  delete w;
}

LVTOOLINSTANCE *LVGetToolWndTool(LVTOOLWND *w, int n) {
  return w && n >= 0 && size_t(n) < w->tools.size() ? w->tools[size_t(n)] : nullptr;
}

}  // extern "C"

void ToolWndAttach(LVTOOLWND *w, LVTOOLINSTANCE *t) {
  if (std::find(w->tools.begin(), w->tools.end(), t) == w->tools.end()) w->tools.push_back(t);
}

void ToolWndDetach(LVTOOLWND *w, LVTOOLINSTANCE *t) {
  w->tools.erase(std::remove(w->tools.begin(), w->tools.end(), t), w->tools.end());
}

void ToolWindowListDestroy(ToolWindowList *l) {
  for (LVTOOLWND *w : l->windows) w->site = nullptr;  // records outlive the list only in tools' hands
  delete l;
}

namespace {

LVTOOLWND *NewToolWnd(LVSITE *s) {
  LVTOOLWND *w = new (std::nothrow) LVTOOLWND{};
  if (!w) return nullptr;
  w->refCount = 1;
  w->site = s;
  w->bigFont = LVGetProfileInt(s, "INTERFACE", "USEBIGFONT", 1) != 0;
  if (SitePrivateData *p = Priv(s); p && p->toolWindows) p->toolWindows->windows.push_back(w);
  return w;
}

}  // namespace

extern "C" {

LVTOOLINSTANCE *LVCreateToolInstanceByIDNumber(LVSITE *s, WORD id, void *windowData) {
  (void)windowData;
  HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  LVTOOLINSTANCE *tool = LVCreateToolByIDNumber(s, id);
  LVTOOLINSTANCE *area = nullptr;
  LVTOOLWND *w = nullptr;
  int code = 0;
  if (!tool) {
    LVERRK(s, LVE_MEMORY);
    SetCursor(old);
    return nullptr;
  }
  WORD areaId = LVGetRegToolIDNumber(s, "##lv_Area_Type");
  if (!areaId) {
    LVSetErrorString(s, 0, "System Tool Manager");
    code = LVERR(s, LVE_CREATETOOL_S);
  } else if (!(w = NewToolWnd(s)) || !(area = LVCreateToolByIDNumber(s, areaId))) {
    code = LVERRK(s, LVE_MEMORY);
  } else if ((code = LVSetParameter(s, tool, LVSP_TOOLWND, 0, &w)) ||
             (code = LVSetParameter(s, area, LVSP_TOOLWND, 0, &w)) ||
             (code = LVSetParameter(s, area, 1, 0, &tool))) {
  } else {
    LVUpdateToolBar(s, 2);
  }
  if (code) {
    LVFreezeError(s);
    if (area) {
      ClearParam(s, area, 1, 0);
      ClearParam(s, area, LVSP_TOOLWND, 0);
      LVDeleteTool(s, area);
      area = nullptr;
    }
    ClearParam(s, tool, LVSP_TOOLWND, 0);
    LVUnfreezeError(s);
  }
  if (w) LVReleaseToolWnd(w);
  LVDeleteTool(s, tool);
  SetCursor(old);
  return area;
}

LVTOOLINSTANCE *LVCreateToolInstance(LVSITE *s, const char *name, void *windowData) {
  WORD id = LVGetRegToolIDNumber(s, name);
  if (!id) {
    LVSetErrorString(s, 0, name);
    return LVERR(s, LVE_CREATETOOL_S), nullptr;
  }
  return LVCreateToolInstanceByIDNumber(s, id, windowData);
}

}  // extern "C"
