// The attributes window shown and hidden by the main frame, its shown state recorded.
#include "paintattr.h"

void CPaintAttributes::Toggle() {
  if (!m_hWnd) return;
  // a minimised palette is out of sight: the command brings it back (see CLayerWnd)
  if (::IsIconic(m_hWnd)) SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
  else ShowWindow(::IsWindowVisible(m_hWnd) ? SW_HIDE : SW_SHOW);
  SaveShowState();
}

void CPaintAttributes::ShowIfHidden() {
  if (!m_hWnd) return;
  if (!::IsWindowVisible(m_hWnd)) ShowWindow(SW_SHOW);
  SaveShowState();
}

void CPaintAttributes::ShowAfterFlag() {
  if (!m_hWnd) return;
  ShowWindow(m_bShow ? SW_SHOWNOACTIVATE : SW_HIDE);
}
