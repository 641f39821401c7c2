// "Border / Smooth / Expand / Contract Selection": one width in pixels, held to the command's
// range, warned about when the field is left outside it, and kept in the settings.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "imagedialogs.h"

void LvImageCommandResources();

namespace {
enum { kMsEdit = 1207 };
const char kMsSection[] = "Modify Selection";

// Leading digits (after an optional sign) as an integer, 0 without digits.
int MsLeadingInt(const char *t) {
  while (*t == ' ') ++t;
  bool neg = *t == '-';
  if (*t == '-' || *t == '+') ++t;
  long long v = 0;
  for (; *t >= '0' && *t <= '9'; ++t) v = std::min(v * 10 + (*t - '0'), 1LL << 40);
  return int(std::min(neg ? -v : v, 2147483647LL));
}
}  // namespace

CModifySelection::CModifySelection(UINT templateId) : CMyModalDlg(templateId) { LvImageCommandResources(); }

BOOL CModifySelection::OnInitDialog() {
  CMyModalDlg::OnInitDialog();
  int v = m_min;
  if (CWinApp *app = AfxGetApp()) v = int(app->GetProfileInt(kMsSection, m_key, m_min));
  m_value = v < m_min ? m_min : v > m_max ? m_max : v;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%i", m_value);
  SetDlgItemText(kMsEdit, buf);
  m_ready = 1;
  return TRUE;
}

// Whether the edit's value was outside the range (and was warned about and corrected).
bool CModifySelection::CheckRange() {
  char text[64] = "";
  ::GetDlgItemTextA(m_hWnd, kMsEdit, text, sizeof text);
  int v = MsLeadingInt(text);
  if (v >= m_min && v <= m_max) return false;
  m_checking = true;
  char caption[256] = "", msg[128];
  ::GetWindowTextA(m_hWnd, caption, sizeof caption);
  std::snprintf(msg, sizeof msg, "Please enter an integer between %i and %i.", m_min, m_max);
  ::MessageBoxA(m_hWnd, msg, caption, MB_OK | MB_ICONEXCLAMATION);
  m_value = v < m_min ? m_min : m_max;
  std::snprintf(msg, sizeof msg, "%i", m_value);
  SetDlgItemText(kMsEdit, msg);
  ::SetFocus(::GetDlgItem(m_hWnd, kMsEdit));
  m_checking = false;
  return true;
}

// OK with the edit still focused checks it as leaving it would, while the dialog is there: a
// value out of range is warned about and corrected in place, and the dialog stays for the user
// to see it. Once OK or Cancel is taken the edit is not checked again as the dialog goes: the
// warning would come after the dialog had gone, and Cancel would store the corrected value,
// not the one last accepted.
void CModifySelection::OnOK() {
  if (m_ready && ::GetFocus() == ::GetDlgItem(m_hWnd, kMsEdit) && CheckRange()) return;
  m_closing = true;
  CMyModalDlg::OnOK();
}

void CModifySelection::OnCancel() {
  m_closing = true;
  CMyModalDlg::OnCancel();
}

BOOL CModifySelection::OnCommand(WPARAM wParam, LPARAM lParam) {
  int id = LOWORD(wParam), code = HIWORD(wParam);
  if (id == kMsEdit && code == EN_CHANGE) {
    if (m_ready && !m_checking) {
      char text[64] = "";
      ::GetDlgItemTextA(m_hWnd, kMsEdit, text, sizeof text);
      int v = MsLeadingInt(text);
      if (v >= m_min && v <= m_max) m_value = v;
    }
    return TRUE;
  }
  if (id == kMsEdit && code == EN_KILLFOCUS) {
    if (m_ready && !m_checking && !m_closing) CheckRange();
    return TRUE;
  }
  return CMyModalDlg::OnCommand(wParam, lParam);
}

LRESULT CModifySelection::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DESTROY && m_ready)
    if (CWinApp *app = AfxGetApp()) app->WriteProfileInt(kMsSection, m_key, m_value);
  return CMyModalDlg::WindowProc(msg, wParam, lParam);
}
