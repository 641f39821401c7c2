// Owner-drawn controls: the ball control, the four-thumb slider, the combo box with
// separators, the edit that reports Enter and the selection-logic texts.
#include "uiframework.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// ---- CBallButton -------------------------------------------------------------------------------

void CBallButton::SetLimitX(int limit) {
  // A smaller limit pulls the position down with it: position 40 with a new limit of 30 becomes
  // 30. A larger limit leaves it alone, and neither case repaints.
  m_limitX = limit;
  if (m_posX > limit) m_posX = limit;
}

void CBallButton::SetLimitY(int limit) {
  m_limitY = limit;
  if (m_posY > limit) m_posY = limit;
}

// Tells whether the value changed, so the caller can repaint once for both axes. No limit is
// applied here; the mouse code caps the value itself.
BOOL CBallButton::SetPosX(int pos) {
  if (pos == m_posX) return FALSE;
  m_posX = pos;
  return TRUE;
}

BOOL CBallButton::SetPosY(int pos) {
  if (pos == m_posY) return FALSE;
  m_posY = pos;
  return TRUE;
}

// Turns a point into polar steps: posX is the distance from the centre, posY the angle, growing
// clockwise from the right because y points down. With width 100 and limits 100 and 360, the point
// (50, 67) has distance 17 and a quarter turn, which gives posX 49 and posY 90.
void CBallButton::PositionOfPoint(int width, int limitX, int limitY, int px, int py, int &posX, int &posY) {
  int margin = width / 10;
  int centre = width / 2;  // (left + right) / 2 of a client rectangle from 0
  double dx = px - centre, dy = py - centre;
  double a = std::atan2(dy, dx);
  // atan2 returns negative angles for the upper half; a full turn is added so that the steps run
  // from 0 upwards.
  if (a < 0) a += 6.283185307179586;
  posY = int(a * limitY * 0.15915963711602737);
  int c = width - 3 * margin;
  double dist = std::sqrt(dx * dx + dy * dy);
  int half = c / 2;
  // Adding c / 4 before dividing by half of c is worth about half a step, so the truncation rounds
  // to the nearest. Points beyond the ball stop at limitX, and a control too narrow to have a
  // radius gives 0 instead of dividing by zero.
  posX = half > 0 ? int(std::min<double>(limitX, (limitX * dist + c / 4) / half)) : 0;
}

// The way back from steps to a pixel. The angle aims at the middle of its step, hence the 0.5.
// Width 100, limits 100 and 360, posX 50 and posY 90 give radius 18 and the point (49, 67). A zero
// limit puts its part at 0.
POINT CBallButton::PointOfPosition(int width, int limitX, int limitY, int posX, int posY) {
  int margin = width / 10;
  int centre = width / 2;
  double r = limitX ? (limitX + double(width - 3 * margin) * posX) / (2.0 * limitX) : 0;
  double a = limitY ? 6.283 / limitY * (posY + 0.5) : 0;
  return POINT{LONG(centre + r * std::cos(a)), LONG(centre + r * std::sin(a))};
}

void CBallButton::Render(HDC dc, int width) {
  int d = width - 3, R = d / 2, c = width / 2;
  POINT p = PointOfPosition(width, m_limitX, m_limitY, m_posX, m_posY);
  // T sets the wide falloff over the ball and S a tight spot around the marker, with radius d / 8.
  // Very small widths make S or T zero, which the divisions below test for.
  double T = 2.0 * R * R, S = 2.0 * (d / 8) * (d / 8);
  for (int y = 0; y < width; y++)
    for (int x = 0; x < width; x++) {
      int m = x - c, h = y - c, l = x - p.x, b = y - p.y;
      int r2 = m * m + h * h;
      COLORREF col = RGB(128, 128, 128);
      if (r2 <= R * R && T > 0) {
        double u = std::max(0.0, (T - r2) / T), B = S > 0 ? std::max(0.0, (S - l * l - b * b) / S) : 0,
               C = std::max(0.0, (T - l * l - b * b) / T);
        // Pixels in the outermost half pixel of the ball are averaged with the grey 128 of the
        // surroundings, which softens the edge. Inside, a marker at the very centre makes u, B and
        // C all 1 there, so g is 254.
        int g = R * R - R < r2 ? int((128 + 127 * (C + u * B)) / 2) : int((C + u * B) * 127);
        g = std::clamp(g, 0, 255);
        col = RGB(g, g, g);
      }
      SetPixel(dc, x, y, col);
    }
}

LRESULT CBallButton::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SIZE: {
      int w = LOWORD(lParam), h = HIWORD(lParam);
      m_margin = w / 10;
      // Keeps the control square with the width deciding. The call brings another WM_SIZE, which
      // finds equal sides and stops there.
      if (w != h) SetWindowPos(nullptr, 0, 0, w, w, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      break;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE:
      if (msg != WM_MOUSEMOVE || (wParam & MK_LBUTTON)) {
        RECT rc;
        GetClientRect(&rc);
        int px, py;
        // The casts to short keep coordinates left of or above the window negative, as they arrive
        // when a drag leaves the button.
        PositionOfPoint(rc.right, m_limitX, m_limitY, short(LOWORD(lParam)), short(HIWORD(lParam)), px, py);
        BOOL changed = SetPosX(std::min(px, m_limitX));
        // Uses |= and not ||, because the second setter must run even when the first has already
        // reported a change.
        changed |= SetPosY(py);
        if (changed) Invalidate(FALSE);
      }
      break;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = ::BeginPaint(m_hWnd, &ps);
      RECT rc;
      GetClientRect(&rc);
      m_margin = rc.right / 10;
      // Rendering sets pixel after pixel, so it is done in a memory bitmap and copied in one go.
      // The base class is not called, or the button would paint its own face over it.
      HDC mem = CreateCompatibleDC(dc);
      HBITMAP bmp = CreateCompatibleBitmap(dc, rc.right, rc.right);
      HGDIOBJ old = SelectObject(mem, bmp);
      Render(mem, rc.right);
      RECT edge{0, 0, rc.right, rc.right};
      DrawEdge(mem, &edge, EDGE_SUNKEN, BF_RECT);
      BitBlt(dc, 0, 0, rc.right, rc.right, mem, 0, 0, SRCCOPY);
      SelectObject(mem, old);
      DeleteObject(bmp);
      DeleteDC(mem);
      ::EndPaint(m_hWnd, &ps);
      return 0;
    }
    default:
      break;
  }
  return CButton::WindowProc(msg, wParam, lParam);
}

// ---- CSliderCtrl4 ----------------------------------------------------------------------------------

CSliderCtrl4::Drag CSliderCtrl4::s_drag;

CSliderCtrl4::~CSliderCtrl4() {
  if (m_gradient) DeleteObject(m_gradient);
}

void CSliderCtrl4::SetThumbs(int ll, int lr, int hl, int hr) {
  // The order is the lower pair, left then right, followed by the upper pair. The values are
  // stored as given, neither sorted nor limited to the range.
  m_thumbs[0] = ll, m_thumbs[1] = lr, m_thumbs[2] = hl, m_thumbs[3] = hr;
  if (m_hWnd) Invalidate(FALSE);
}

DWORD CSliderCtrl4::GetThumbs() const {
  // One byte per thumb, the first in the lowest: 10, 20, 200, 255 pack to 0xFFC8140A. Values above
  // 255 lose their upper bits.
  return DWORD(BYTE(m_thumbs[0])) | DWORD(BYTE(m_thumbs[1])) << 8 | DWORD(BYTE(m_thumbs[2])) << 16 |
         DWORD(BYTE(m_thumbs[3])) << 24;
}

void CSliderCtrl4::SetChannel(int channel) {
  if (channel == m_channel) return;
  m_channel = channel;
  if (m_gradient) DeleteObject(m_gradient), m_gradient = nullptr;
  if (m_hWnd) Invalidate(FALSE);
}

// The track is inset by 7 pixels at each end. Adding half the span rounds to the nearest for
// points on the track: width 114, range 0 to 255 and x 57 give (12750 + 50) / 100 = 128. Points
// off the track are held at the ends.
int CSliderCtrl4::ValueOfX(int x, int width, int minimum, int maximum) {
  int span = width - 14;
  if (span <= 0) return minimum;
  int v = minimum + ((maximum - minimum) * (x - 7) + span / 2) / span;
  return std::clamp(v, std::min(minimum, maximum), std::max(minimum, maximum));
}

// The inverse of ValueOfX: 128 in the same 114-pixel slider comes back to x 57. An empty range
// puts the thumb at the left end instead of dividing by zero.
int CSliderCtrl4::XOfValue(int v, int width, int minimum, int maximum) {
  if (maximum == minimum) return 7;
  return int(std::lround(double(width - 14) * (v - minimum) / (maximum - minimum))) + 7;
}

void CSliderCtrl4::UpdateThumbs(int t[4], Drag &drag, int v) {
  // The pair is chosen once per drag and then kept, even when the pointer passes the other pair.
  // With thumbs 0, 20, 200, 255 a press at 100 is 80 from the lower pair and 100 from the upper,
  // so the lower one moves. A tie also goes to the lower pair.
  if (drag.pair < 0) {
    int dLow = std::min(std::abs(v - t[0]), std::abs(v - t[1]));
    int dHigh = std::min(std::abs(v - t[2]), std::abs(v - t[3]));
    drag.pair = dHigh < dLow ? 1 : 0;
  }
  int &l = t[2 * drag.pair], &r = t[2 * drag.pair + 1];
  int before[4] = {t[0], t[1], t[2], t[3]};
  // In a plain drag the nearer thumb follows, and both do at equal distance: a joined pair at 20
  // moves to 30 as one, and the pair 10, 30 joins when pressed at 20. A split drag moves a thumb
  // outwards and ignores values between the two.
  if (!drag.split) {
    int dl = std::abs(v - l), dr = std::abs(v - r);
    if (dl <= dr) l = v;
    if (dr <= dl) r = v;
  } else if (v < l) {
    l = v;
  } else if (v > r) {
    r = v;
  }
  // The test that follows looks at both pairs. Splitting 50, 50 into 50, 55 while the other pair
  // is still joined ends the split too, and from then on the nearer thumb follows.
  bool changed = !std::equal(before, before + 4, t);
  // A split that has been made ends the split drag once a pair is joined again; a press
  // on a joined thumb keeps it until the pointer leaves the value.
  if (changed && (t[0] == t[1] || t[2] == t[3])) drag.split = FALSE;
}

LRESULT CSliderCtrl4::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  auto report = [&](int code, int v) {
    if (CWnd *parent = GetParent()) parent->SendMessage(WM_HSCROLL, MAKEWPARAM(code, v), LPARAM(m_hWnd));
  };
  auto valueAt = [&](LPARAM lp) {
    RECT rc;
    GetClientRect(&rc);
    int lo = int(SendMessage(TBM_GETRANGEMIN, 0, 0)), hi = int(SendMessage(TBM_GETRANGEMAX, 0, 0));
    return ValueOfX(short(LOWORD(lp)), rc.right, lo, hi);
  };
  switch (msg) {
    case WM_ERASEBKGND:
      return 1;
    case WM_LBUTTONDOWN: {
      // Capture keeps the drag alive outside the window. The drag state is shared by all sliders,
      // which works because just one window can hold the capture.
      SetCapture();
      s_drag = Drag{};
      s_drag.split = (wParam & MK_CONTROL) ? TRUE : FALSE;
      int v = valueAt(lParam);
      UpdateThumbs(m_thumbs, s_drag, v);
      Invalidate(FALSE);
      // Paints the thumbs before the parent is told, so a slow handler there does not hold back
      // the picture.
      UpdateWindow();
      report(4 /* SB_THUMBPOSITION */, v);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (::GetCapture() == m_hWnd) {
        int v = valueAt(lParam);
        UpdateThumbs(m_thumbs, s_drag, v);
        Invalidate(FALSE);
        UpdateWindow();
        report(4, v);
      }
      return 0;
    case WM_LBUTTONUP:
      if (::GetCapture() == m_hWnd) {
        // The release reports the final value without moving the thumbs again. The value is read
        // first, then capture and drag state are dropped before the parent runs.
        int v = valueAt(lParam);
        ::ReleaseCapture();
        s_drag = Drag{};
        report(8 /* SB_ENDSCROLL */, v);
      }
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = ::BeginPaint(m_hWnd, &ps);
      RECT rc;
      GetClientRect(&rc);
      int w = rc.right, half = rc.bottom / 2;
      RECT top{0, 0, w, half}, bottom{0, half, w, rc.bottom};
      FillRect(dc, &top, GetSysColorBrush(COLOR_BTNFACE));
      FillRect(dc, &bottom, GetSysColorBrush(COLOR_BTNFACE));
      HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
      HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
      Rectangle(dc, 7, 0, w - 7, half);
      for (int x = 9; x <= w - 10; x++) {
        int g = int(std::lround(255.0 * x / w));
        COLORREF c = m_channel == 1 ? RGB(g, 0, 0) : m_channel == 2 ? RGB(0, g, 0) : m_channel == 3 ? RGB(0, 0, g) : RGB(g, g, g);
        HPEN pen = CreatePen(PS_SOLID, 1, c);
        HGDIOBJ op = SelectObject(dc, pen);
        MoveToEx(dc, x, 2, nullptr);
        LineTo(dc, x, half - 2);
        SelectObject(dc, op);
        DeleteObject(pen);
      }
      int lo = int(SendMessage(TBM_GETRANGEMIN, 0, 0)), hi = int(SendMessage(TBM_GETRANGEMAX, 0, 0));
      for (int i = 0; i < 4; i++) {
        int x = XOfValue(m_thumbs[i], w, lo, hi);
        bool left = i % 2 == 0;
        // Left thumbs are right-angled triangles pointing away to the left and right thumbs to the
        // right, so a joined pair looks like one symmetrical arrow.
        POINT tri[3] = {{x, half}, {left ? x - 7 : x + 7, half + 7}, {x, half + 7}};
        HBRUSH br = i < 2 ? HBRUSH(GetStockObject(BLACK_BRUSH)) : GetSysColorBrush(COLOR_BTNFACE);
        SelectObject(dc, br);
        Polygon(dc, tri, 3);
      }
      SelectObject(dc, oldBrush);
      SelectObject(dc, oldPen);
      ::EndPaint(m_hWnd, &ps);
      return 0;
    }
    default:
      break;
  }
  return CWnd::WindowProc(msg, wParam, lParam);
}

// ---- CComboBoxSeparator -----------------------------------------------------------------------------

int CComboBoxSeparator::SkipSeparator(int sel, int remembered, int count) {
  // Steps over the separator in the direction of travel: from 3 onto a separator at 4 goes to 5,
  // from 5 it goes to 3. A jump from further away returns to the remembered entry.
  int to = remembered;
  if (remembered == sel + 1) to = sel - 1;
  else if (remembered == sel - 1) to = sel + 1;
  return std::clamp(to, -1, count - 1);
}

LRESULT CComboBoxSeparator::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  static bool busy = false;
  // The base class acts first and the selection is compared afterwards, so a change is noticed
  // whether it came from mouse, keyboard or a message.
  LRESULT r = CComboBox::WindowProc(msg, wParam, lParam);
  if (busy || !m_hWnd || msg == WM_NCDESTROY || msg == WM_DESTROY) return r;
  busy = true;  // the queries below come back through this procedure
  int sel = int(::SendMessageA(m_hWnd, CB_GETCURSEL, 0, 0));
  if (sel == m_lastSel) {
    busy = false;
    return r;
  }
  char text[4] = {};
  // The length is asked before the text is fetched, so that just a one-character string is copied
  // into the four-byte buffer.
  bool separator = sel >= 0 && ::SendMessageA(m_hWnd, CB_GETLBTEXTLEN, WPARAM(sel), 0) == 1 &&
                   ::SendMessageA(m_hWnd, CB_GETLBTEXT, WPARAM(sel), LPARAM(text)) == 1 && text[0] == '_';
  if (!separator) {
    m_lastSel = sel;
  } else if (m_lastSel >= 0 || !m_needRemembered) {
    int to = SkipSeparator(sel, m_lastSel, int(::SendMessageA(m_hWnd, CB_GETCOUNT, 0, 0)));
    ::SendMessageA(m_hWnd, CB_SETCURSEL, WPARAM(to), 0);
    m_lastSel = to;
  }
  busy = false;
  return r;
}

void CComboBoxSeparator::DrawItem(LPDRAWITEMSTRUCT d) {
  if (!(d->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) || int(d->itemID) < 0) return;
  CString t;
  GetLBText(int(d->itemID), t);
  RECT rc = d->rcItem;
  if (t == "_") {
    FillRect(d->hDC, &rc, HBRUSH(GetStockObject(WHITE_BRUSH)));
    int y = (rc.top + rc.bottom) / 2;
    MoveToEx(d->hDC, rc.left, y, nullptr);
    LineTo(d->hDC, rc.right, y);
    return;
  }
  // The closed part of the box also reports itself as selected; it is drawn plain, and the
  // inverted colours are kept for the open list.
  bool sel = (d->itemState & ODS_SELECTED) && !(d->itemState & ODS_COMBOBOXEDIT);
  FillRect(d->hDC, &rc, HBRUSH(GetStockObject(sel ? BLACK_BRUSH : WHITE_BRUSH)));
  SetTextColor(d->hDC, sel ? RGB(255, 255, 255) : RGB(0, 0, 0));
  SetBkMode(d->hDC, TRANSPARENT);
  DrawTextA(d->hDC, t, -1, &rc, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
}

// ---- CMyEdit -------------------------------------------------------------------------------------

UINT CMyEdit::ReturnMessage() {
  static UINT msg = RegisterWindowMessageA("MY_EN_RETURN");
  return msg;
}

BOOL CMyEdit::PreTranslateMessage(MSG *msg) {
  // The base class result is returned unchanged, so the parent is told about Enter but the key is
  // not swallowed here.
  BOOL r = CEdit::PreTranslateMessage(msg);
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN)
    if (HWND parent = ::GetParent(m_hWnd)) ::SendMessageA(parent, ReturnMessage(), 0, 0);
  return r;
}

// ---- the selection-logic combo ------------------------------------------------------------------------

const char *const kSelectionLogicTexts[6] = {"NEW", "ADD", "SUB", "AND", "RSUB", "XOR"};

int MeasureSelectionLogicWidth(HDC dc, HFONT font) {
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  // The result is at least 50 and otherwise the widest text plus 31: a text of 40 pixels gives 71.
  // Without a font the one already selected in the device context is measured.
  int best = 50;
  for (const char *t : kSelectionLogicTexts) {
    SIZE sz{};
    GetTextExtentPoint32A(dc, t, int(strlen(t)), &sz);
    best = std::max<int>(best, sz.cx + 31);
  }
  if (old) SelectObject(dc, old);
  return best;
}

// ---- CMySBComboBox -------------------------------------------------------------------------------

BOOL CMySBComboBox::OnInitDialog() {
  CDialog::OnInitDialog();
  HWND combo = ::GetDlgItem(m_hWnd, 1180);
  for (int i = 0; i < 6; i++) {
    CString t;
    if (!t.LoadString(1182 + i)) t = kSelectionLogicTexts[i];
    // The mode, i + 1, is stored at the index the list returned. Later lookups go by this data and
    // not by position, so the order of the entries does not matter.
    int at = int(::SendMessageA(combo, CB_ADDSTRING, 0, LPARAM(t.GetString())));
    ::SendMessageA(combo, CB_SETITEMDATA, WPARAM(at), LPARAM(i + 1));
  }
  SelectLogic(UiSite().selectionMode ? UiSite().selectionMode() : 1);
  // The box is made whenever its bar is built or reset (large buttons, a reset in the
  // customisation), while the user works elsewhere: it takes no focus of its own, or the keys
  // meant for the picture would go to it.
  return FALSE;
}

void CMySBComboBox::SelectLogic(int mode) {
  HWND combo = ::GetDlgItem(m_hWnd, 1180);
  int n = int(::SendMessageA(combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; i++) {
    int data = int(::SendMessageA(combo, CB_GETITEMDATA, WPARAM(i), 0));
    // An entry without data counts as mode 1, as it does in OnCommand. CB_SETCURSEL raises no
    // CBN_SELCHANGE, so selecting here does not call setSelectionMode back.
    if ((data ? data : 1) == mode) {
      ::SendMessageA(combo, CB_SETCURSEL, WPARAM(i), 0);
      return;
    }
  }
}

BOOL CMySBComboBox::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == 1180 && HIWORD(wParam) == CBN_SELCHANGE) {
    if (m_applying) return TRUE;  // a choice made while the last one is applied
    m_applying++;
    HWND combo = ::GetDlgItem(m_hWnd, 1180);
    int sel = int(::SendMessageA(combo, CB_GETCURSEL, 0, 0));
    if (sel >= 0) {
      int data = int(::SendMessageA(combo, CB_GETITEMDATA, WPARAM(sel), 0));
      if (UiSite().setSelectionMode) UiSite().setSelectionMode(data ? data : 1);
    }
    m_applying--;
    return TRUE;
  }
  return CToolTipSuppDlg::OnCommand(wParam, lParam);
}

LRESULT CMySBComboBox::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_SIZE) {
    HWND combo = ::GetDlgItem(m_hWnd, 1180);
    if (combo) {
      int w = LOWORD(lParam), h = HIWORD(lParam);
      RECT rc;
      ::GetWindowRect(combo, &rc);
      // The present height centres the box: 22 in a 28-pixel control gives y 3. The 100 passed
      // below is the size with the list open.
      int ch = rc.bottom - rc.top;
      ::SetWindowPos(combo, nullptr, 2, (h - ch) / 2, std::max(0, w - 4), 100, SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  return CToolTipSuppDlg::WindowProc(msg, wParam, lParam);
}

void CMySBComboBox::GetToolTipText(UINT id, CString &text) {
  text.Empty();
  if (id == 1180 && !text.LoadString(1181)) text = "Logic of selections combination";
}

// ---- CSelColBtn --------------------------------------------------------------------------------------

void CSelColBtn::SetColor(COLORREF c) {
  m_color = c;
  if (m_hWnd) Invalidate();
}

void CSelColBtn::DrawItem(LPDRAWITEMSTRUCT d) {
  HBRUSH fill = CreateSolidBrush(m_color);
  HGDIOBJ ob = SelectObject(d->hDC, fill), op = SelectObject(d->hDC, GetStockObject(BLACK_PEN));
  Rectangle(d->hDC, d->rcItem.left, d->rcItem.top, d->rcItem.right, d->rcItem.bottom);
  // The brush must leave the device context before it can be deleted.
  SelectObject(d->hDC, ob), SelectObject(d->hDC, op);
  DeleteObject(fill);
  if (d->itemState & ODS_FOCUS) DrawFocusRect(d->hDC, &d->rcItem);
}

BOOL CSelColBtn::OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT *result) {
  if (msg == WM_DRAWITEM) {
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (result) *result = TRUE;
    return TRUE;
  }
  return CButton::OnChildNotify(msg, wParam, lParam, result);
}
