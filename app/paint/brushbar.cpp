// The "Paint Bar" of the main frame.
#include "brushbar.h"


BOOL CBrushBar::ResetButtons() {
  RemoveAllButtons();
  if (!CCToolBar::ResetButtons()) return FALSE;
  if (m_bNoColorCtrl) return TRUE;
  return InsertColorControl();
}

BOOL CBrushBar::InsertColorControl() {
  if (!m_hWnd) return FALSE;
  int at = -1;
  for (int k = GetButtonCount() - 1; k >= 0; --k)
    if (ItemCommand(k) == 33136) {
      at = k;
      break;
    }
  CRect r(0, 0, 0, 0);
  if (at >= 0) {
    GetItemRect(at, &r);
    DeleteItem(at);
  } else {
    at = 0;
  }
  const CSize button = ToolBarButtonSize(!(m_resourceId == 252));
  const int w = r.Width() > 0 ? r.Width() : button.cx, h = r.Height() > 0 ? r.Height() : button.cy;
  // the inserted controls stay disabled while a toolbar button is being dragged
  CWnd *ctl = InsertControlObject(at, new CMColorCtrl, 0, 0, CRect(0, 0, w, h), 33136);
  if (ctl && ctl->m_hWnd) ctl->EnableWindow(!m_dragging);
  return ctl != nullptr;
}
