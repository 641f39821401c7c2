// "Canvas size": the new width and height in inches, centimetres or pixels and the anchor,
// turned into the new canvas's rectangle in the old image's coordinates.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "imagedialogs.h"

// Lets the user pick a new canvas size and anchor, and leaves the resulting rectangle in m_result.
// The size is held in pixels throughout; the unit decides only how text is written and read.
// Typing goes through OnCommand and ParseLength into m_newWidth and m_newHeight, and the anchor
// icons are redrawn from these. OnOK derives the rectangle from the size difference and the
// anchor. m_ready keeps the dialog's own text updates from being taken as typing.
void LvImageCommandResources();

namespace {

enum {
  kCvWidth = 190,
  kCvHeight = 192,
  kCvInches = 207,
  kCvCentimeters = 210,
  kCvPixels = 213,
};

// The position in this table is row * 3 + column, so the order must stay row by row: m_anchor is
// split again with / 3 and % 3.
const int kCvButtons[9] = {1005, 1007, 1009, 1011, 1014, 1017, 1020, 1023, 1026};

int CvButtonIndex(int id) {
  for (int i = 0; i < 9; ++i)
    if (kCvButtons[i] == id) return i;
  return -1;
}

}  // namespace

CCanvasDlg::CCanvasDlg() : CMyModalDlg(364) { LvImageCommandResources(); }

// Falls back to pixels when there is no positive resolution to divide by. Decimals are cut, not
// rounded: 1000 pixels at 300 per inch give "3.333".
CString CCanvasDlg::FormatLength(int pixels, bool horizontal) const {
  char buf[64];
  int res = horizontal ? m_xres : m_yres;
  if (m_unit == 2 || res <= 0) {
    std::snprintf(buf, sizeof buf, "%i", pixels);
    return buf;
  }
  double v = double(pixels) / double(res);
  if (m_unit == 1) v *= 2.54;
  int whole = int(std::trunc(v));
  int thousandths = int(std::trunc((v - whole) * 1000));
  std::snprintf(buf, sizeof buf, "%i.%03i", whole, thousandths);
  return buf;
}

// Pixel text must be a whole number with at most trailing spaces, and 0 is accepted. In inches or
// centimetres trailing text is ignored, and a result of 0 pixels counts as failure, which also
// covers an empty field.
bool CCanvasDlg::ParseLength(const char *text, bool horizontal, int *pixels) const {
  if (m_unit == 2) {
    char *end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text) return false;
    while (*end == ' ') ++end;
    if (*end) return false;
    *pixels = v > 2147483647L ? 2147483647 : v < -2147483647L ? -2147483647 : int(v);
    return true;
  }
  double res = horizontal ? m_xres : m_yres;
  double v = std::strtod(text, nullptr);
  if (!std::isfinite(v)) return false;
  // Adding 0.5 before truncating rounds to the nearest pixel: 3.333 inches at 300 gives 999.9 +
  // 0.5, so 1000, undoing the cut made by FormatLength.
  double sum = m_unit == 0 ? res * v + 0.5 : res * v * 0.39370078740157477 + 0.5;
  long long p = sum > 2147483648.0 ? 2147483647LL : sum < -2147483648.0 ? -2147483647LL : (long long)std::trunc(sum);
  *pixels = int(p);
  return p != 0;
}

// Only the anchor and its direct neighbours get an icon; 0 means none. Shrinking swaps a button's
// icon with that of the opposite side, such as 302 with 308. Straight neighbours look at their own
// dimension, while diagonal ones swap as soon as either shrinks.
int CCanvasDlg::AnchorIconFor(int button) const {
  int ar = m_anchor / 3, ac = m_anchor % 3, br = button / 3, bc = button % 3;
  int dr = br - ar, dc = bc - ac;
  if (dr == 0 && dc == 0) return 305;
  if (dr < -1 || dr > 1 || dc < -1 || dc > 1) return 0;
  bool hShrinks = m_newHeight < m_oldHeight, wShrinks = m_newWidth < m_oldWidth;
  bool grows = !hShrinks && !wShrinks;
  if (dr == -1 && dc == -1) return grows ? 301 : 309;
  if (dr == -1 && dc == 0) return hShrinks ? 308 : 302;
  if (dr == -1 && dc == 1) return grows ? 303 : 311;
  if (dr == 0 && dc == -1) return wShrinks ? 306 : 304;
  if (dr == 0 && dc == 1) return wShrinks ? 304 : 306;
  if (dr == 1 && dc == -1) return grows ? 311 : 303;
  if (dr == 1 && dc == 0) return hShrinks ? 302 : 308;
  return grows ? 309 : 301;
}

void CCanvasDlg::UpdateAnchorIcons() {
  if (!m_hWnd) return;
  HINSTANCE inst = AfxGetResourceHandle();
  for (int i = 0; i < 9; ++i) {
    int icon = AnchorIconFor(i);
    // A null handle clears the icon left from an earlier anchor. LoadIconA returns shared icons,
    // so nothing is destroyed here.
    HICON h = icon ? LoadIconA(inst, MAKEINTRESOURCEA(icon)) : nullptr;
    ::SendDlgItemMessageA(m_hWnd, kCvButtons[i], BM_SETIMAGE, IMAGE_ICON, LPARAM(h));
  }
}

void CCanvasDlg::ShowLengths() {
  bool was = m_ready;
  // Setting the text raises EN_CHANGE; without this, the shortened decimals would be parsed back
  // into the size.
  m_ready = false;
  SetDlgItemText(kCvWidth, FormatLength(m_newWidth, true));
  SetDlgItemText(kCvHeight, FormatLength(m_newHeight, false));
  m_ready = was;
}

void CCanvasDlg::DoDataExchange(CDataExchange *dx) {
  DDX_Radio(dx, kCvInches, m_unit);
  DDX_Text(dx, kCvHeight, m_heightText);
  DDX_Text(dx, kCvWidth, m_widthText);
}

BOOL CCanvasDlg::OnInitDialog() {
  CMyModalDlg::OnInitDialog();
  m_result = {0, 0, m_oldWidth, m_oldHeight};
  m_newWidth = m_oldWidth;
  m_newHeight = m_oldHeight;
  m_anchor = 4;
  UpdateAnchorIcons();
  ::CheckRadioButton(m_hWnd, kCvInches, kCvPixels, m_unit == 0 ? kCvInches : m_unit == 1 ? kCvCentimeters : kCvPixels);
  ShowLengths();
  m_ready = true;
  return TRUE;
}

BOOL CCanvasDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  int id = LOWORD(wParam), code = HIWORD(wParam);
  if (!m_ready) return CMyModalDlg::OnCommand(wParam, lParam);
  if (id == kCvWidth || id == kCvHeight) {
    bool horizontal = id == kCvWidth;
    char text[256] = "";
    ::GetDlgItemTextA(m_hWnd, id, text, sizeof text);
    int p = 0;
    if (code == EN_CHANGE) {
      // Half-typed or out-of-range text leaves the last good size in force and isn't corrected
      // while the user types.
      if (ParseLength(text, horizontal, &p) && p >= 1 && p <= 30000) {
        (horizontal ? m_newWidth : m_newHeight) = p;
        UpdateAnchorIcons();
      }
      return TRUE;
    }
    if (code == EN_KILLFOCUS) {
      // Leaving the field clamps instead, so 40000 pixels becomes 30000, and unreadable text is
      // replaced by the last good size.
      if (ParseLength(text, horizontal, &p)) (horizontal ? m_newWidth : m_newHeight) = p > 29999 ? 30000 : p <= 0 ? 1 : p;
      ShowLengths();
      UpdateAnchorIcons();
      return TRUE;
    }
    return TRUE;
  }
  if (code == BN_CLICKED && (id == kCvInches || id == kCvCentimeters || id == kCvPixels)) {
    m_unit = id == kCvInches ? 0 : id == kCvCentimeters ? 1 : 2;
    ShowLengths();
    return TRUE;
  }
  int b = CvButtonIndex(id);
  if (b >= 0 && code == BN_CLICKED) {
    m_anchor = b;
    UpdateAnchorIcons();
    return TRUE;
  }
  return CMyModalDlg::OnCommand(wParam, lParam);
}

void CCanvasDlg::OnOK() {
  // a length typed last (Enter) counts as if its field had been left
  HWND focus = ::GetFocus();
  if (focus == ::GetDlgItem(m_hWnd, kCvWidth)) OnCommand(MAKEWPARAM(kCvWidth, EN_KILLFOCUS), 0);
  if (focus == ::GetDlgItem(m_hWnd, kCvHeight)) OnCommand(MAKEWPARAM(kCvHeight, EN_KILLFOCUS), 0);
  UpdateData(TRUE);
  // Negative when the canvas grows. From width 100 to 160 with a centred anchor, dw is -60, left
  // -30 and right 130.
  int dw = m_oldWidth - m_newWidth, dh = m_oldHeight - m_newHeight;
  int col = m_anchor % 3, row = m_anchor / 3;
  int left = col == 0 ? 0 : col == 1 ? dw / 2 : dw;
  // Here y runs upward: the top row gives dh, so that top + m_newHeight equals the old height and
  // the upper edge stays put.
  int top = row == 0 ? dh : row == 1 ? dh / 2 : 0;
  m_result = {left, top, left + m_newWidth, top + m_newHeight};
  CMyModalDlg::OnOK();
}
