// "Rotate": the angle in degrees with up to two decimals, the direction, and the angle dial
// (ctlkit's "ZK_SELECTANGLE", in tenths of a degree), kept in step with each other.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>

#include "xformdialogs.h"

void LvImageCommandResources();

namespace {

enum {
  kRotateEdit = 1119,
  kRotateClockwise = 1123,
  kRotateCounter = 1125,
  kRotateDial = 1287,
  kDialSet = 0x602,
  kDialStart = 0x5FE,
  kDialDrag = 0x5FF,
  kDialChosen = 0x601,
};

}  // namespace

CString FormatRotateAngle(float angle) {
  long w = long(std::trunc(angle));
  long h = long(std::trunc((double(angle) - double(w)) * 100 + 0.5));
  char buf[64];
  if (h == 0)
    std::snprintf(buf, sizeof buf, "%ld", w);
  else if (h % 10 == 0)
    std::snprintf(buf, sizeof buf, "%ld.%ld", w, h / 10);
  else
    std::snprintf(buf, sizeof buf, "%ld.%02ld", w, h);
  return buf;
}

float ReadRotateAngle(LPCSTR text) {
  std::string t = text ? text : "";
  size_t n = 0;
  while (n < t.size() && (std::isdigit(static_cast<unsigned char>(t[n])) || t[n] == '.')) ++n;
  t.resize(n);
  // Whole degrees and hundredths, read digit by digit so that no length overflows. Past a
  // hundred turns the whole turns are taken off as the digits come (OK takes them off anyway):
  // the angle keeps its hundredths in a float and turns the picture as far as the text says,
  // whatever its length.
  long long whole = 0;
  size_t i = 0;
  for (; i < t.size() && t[i] != '.'; ++i) {
    whole = whole * 10 + (t[i] - '0');
    if (whole >= 36000) whole %= 360;
  }
  int hundredths = 0;
  if (i < t.size()) {
    int scale = 10;
    for (size_t k = i + 1; k < t.size() && std::isdigit(static_cast<unsigned char>(t[k])) && scale > 0; ++k) {
      hundredths += (t[k] - '0') * scale;
      scale /= 10;
    }
  }
  return float(double(whole * 100 + hundredths) * 0.01);
}

CRotateDlg::CRotateDlg() : CMyModalDlg(365) { LvImageCommandResources(); }

void CRotateDlg::FormatAngle(float angle) { m_angleText = FormatRotateAngle(angle); }

float CRotateDlg::ReadAngleText() {
  CString text;
  GetDlgItemText(kRotateEdit, text);
  return ReadRotateAngle(text);
}

void CRotateDlg::SendAngleToDial() {
  double a = m_angle;
  double x = a - 360.0 * double((long long)std::trunc(a) / 360);
  long v = long(std::trunc((x + 0.05) * 10));
  if (m_direction == 1) v = -v;
  ::SendDlgItemMessageA(m_hWnd, kRotateDial, kDialSet, 0, LPARAM(v));
}

void CRotateDlg::Refill() {
  m_refilling = true;
  UpdateData(FALSE);
  m_refilling = false;
}

BOOL CRotateDlg::OnInitDialog() {
  CMyModalDlg::OnInitDialog();
  FormatAngle(m_angle);
  SendAngleToDial();
  Refill();
  m_ready = 1;
  return TRUE;
}

void CRotateDlg::DoDataExchange(CDataExchange *dx) {
  DDX_Text(dx, kRotateEdit, m_angleText);
  DDX_Radio(dx, kRotateClockwise, m_direction);
}

BOOL CRotateDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  int id = LOWORD(wParam), code = HIWORD(wParam);
  if (id == kRotateEdit && code == EN_CHANGE) {
    if (m_ready && !m_refilling) {
      UpdateData(TRUE);
      m_angle = ReadAngleText();
      SendAngleToDial();
    }
    return TRUE;
  }
  if (id >= kRotateClockwise && id <= kRotateCounter && code == BN_CLICKED) {
    BOOL r = CMyModalDlg::OnCommand(wParam, lParam);
    if (m_ready && !m_refilling) {
      UpdateData(TRUE);
      m_angle = ReadAngleText();
    }
    SendAngleToDial();
    return r;
  }
  return CMyModalDlg::OnCommand(wParam, lParam);
}

LRESULT CRotateDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kDialChosen || msg == kDialStart || msg == kDialDrag) {
    double a = double(long(wParam)) * 0.1;
    float b = float(m_direction == 1 ? 360 - a : a);
    if (b != m_angle) {
      m_angle = b;
      FormatAngle(m_angle);
      Refill();
    }
    return 0;
  }
  return CMyModalDlg::WindowProc(msg, wParam, lParam);
}

void CRotateDlg::OnOK() {
  UpdateData(TRUE);
  CMyModalDlg::OnOK();
  double a = m_angle;
  if (m_direction == 1) a = -a;
  a -= 360.0 * double((long long)std::trunc(a) / 360);
  a = a > 0 ? std::trunc((a + 0.005) * 100) : std::trunc((a - 0.005) * 100);
  m_angle = float(a * 0.01);
}
