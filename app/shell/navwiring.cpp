// The frame's Navigator and the settings it keeps.
#include "navwiring.h"

#include "shell.h"

namespace {

class CShellNavigatorProfile : public CNavigatorProfile {
 public:
  int Int(const char *key, int def) override { return int(App().GetProfileInt("NAVIGATOR", key, def)); }
  void SetInt(const char *key, int value) override { App().WriteProfileInt("NAVIGATOR", key, value); }
};

CShellNavigatorProfile g_navigatorProfile;

}  // namespace

CShellNavigator::CShellNavigator() : CNavigatorWnd(&g_navigatorProfile) {}

BOOL CShellNavigator::Make(CWnd *parent) {
  if (!m_hWnd && (!parent || !CreatePalette(parent->m_hWnd))) return FALSE;
  SetDocument(nullptr);
  return TRUE;
}

void CShellNavigator::ShowAfterFlag() {
  if (!m_hWnd) return;
  ShowWindow(m_visibleSetting ? SW_SHOWNOACTIVATE : SW_HIDE);
  SetDocument(m_view);
}

void CShellNavigator::Toggle() {
  if (!m_hWnd) return;
  // a minimised palette is out of sight: the command brings it back (see CLayerWnd)
  if (IsIconic()) SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
  else ShowWindow(IsWindowVisible() ? SW_HIDE : SW_SHOWNOACTIVATE);
  SaveVisibility();
  SetDocument(m_view);
}
