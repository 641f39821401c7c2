// "Image history": the document's named steps in a list; selecting one shows the image at that
// step at once, OK keeps it (the command restores the state on Cancel).
#include <lvex40doc.h>

#include "imagedialogs.h"

void LvImageCommandResources();

namespace {
enum { kHiList = 1195 };
}

CHistoryDlg::CHistoryDlg() : CMyModalDlg(223) { LvImageCommandResources(); }

void CHistoryDlg::DoDataExchange(CDataExchange *dx) {
  if (dx->m_bSaveAndValidate) m_selected = int(::SendDlgItemMessageA(m_hWnd, kHiList, LB_GETCURSEL, 0, 0));
}

BOOL CHistoryDlg::OnInitDialog() {
  CMyModalDlg::OnInitDialog();
  for (const CString &n : m_names) ::SendDlgItemMessageA(m_hWnd, kHiList, LB_ADDSTRING, 0, LPARAM(LPCSTR(n)));
  ::SendDlgItemMessageA(m_hWnd, kHiList, LB_SETCURSEL, WPARAM(m_selected), 0);
  return TRUE;
}

BOOL CHistoryDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == kHiList && HIWORD(wParam) == LBN_SELCHANGE) {
    int i = int(::SendDlgItemMessageA(m_hWnd, kHiList, LB_GETCURSEL, 0, 0));
    if (m_doc && i >= 0) m_doc->ApplyHistoryStep(i);
    return TRUE;
  }
  return CMyModalDlg::OnCommand(wParam, lParam);
}
