// The scroll-view base of the image view and the scroll-bar decision (zelkoscroll.h).
#include "zelkoscroll.h"

#include <algorithm>
#include <climits>

namespace framecalc {

// ---- scroll view --------------------------------------------------------------------------

ScrollBarsOutput DecideScrollBars(const ScrollBarsInput &in) {
  // B is the width of a vertical bar and C the height of a horizontal one, so each bar costs room
  // in the other direction. Bars now showing are first added back, so that the decision starts
  // from the area without bars.
  ScrollBarsOutput o;
  int AW = in.clientW + (in.vShown ? in.barW : 0);
  int AH = in.clientH + (in.hShown ? in.barH : 0);
  const int TX = in.totalX, TY = in.totalY, B = in.barW, C = in.barH;
  // A bar is needed when the total doesn't fit, or when it stops fitting once the other bar takes
  // its strip. With AW 100, TX 90, B 17, AH 50 and TY 200, the vertical bar leaves a width of 83,
  // so the horizontal bar is needed too.
  o.needH = AW < TX || (AW < TX + B && AH < TY);
  o.needV = AH < TY || (AH < TY + C && AW < TX);
  if (o.needH) AH -= C;
  if (o.needV) AW -= B;
  o.availW = AW;
  o.availH = AH;
  int RX = TX - AW, RY = TY - AH;
  int x = in.posX, y = in.posY;
  if (RX <= 0) {
    // With room to spare the position goes to zero or below: TX 90 in AW 100 gives RX -10 and x -4
    // when centred. The range is then 0.
    x = in.centre ? (RX + 1) / 2 : 0;
    RX = 0;
  } else if (x > RX) {
    x = RX;
  }
  if (RY <= 0) {
    y = in.centre ? (RY + 1) / 2 : 0;
    RY = 0;
  } else if (y > RY) {
    y = RY;
  }
  o.rangeX = RX;
  o.rangeY = RY;
  o.x = x;
  o.y = y;
  return o;
}

// Spare room is halved, rounding up: client 100 and total 90 give 5. Otherwise the origin moves
// back by the bar position.
int CentredViewportOrigin(int client, int total, int barPos) { return total < client ? (client - total + 1) / 2 : -barPos; }

}  // namespace framecalc

// ---- scroll view ---------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CZelkoScrollView, CScrollView)

BOOL CZelkoScrollView::OnScroll(UINT code, UINT pos, BOOL doScroll) {
  // Codes not listed, SB_THUMBPOSITION among them, leave the position as it is. SB_BOTTOM relies
  // on OnScrollBy to clamp INT_MAX to the real limit.
  auto target = [&](int current, int scrollCode, int line, int page) {
    switch (scrollCode) {
      case SB_LINEUP: return current - line;
      case SB_LINEDOWN: return current + line;
      case SB_PAGEUP: return current - page;
      case SB_PAGEDOWN: return current + page;
      case SB_THUMBTRACK: return int(pos);
      case SB_TOP: return 0;
      case SB_BOTTOM: return INT_MAX;
      default: return current;
    }
  };
  int x = ::GetScrollPos(m_hWnd, SB_HORZ), y = ::GetScrollPos(m_hWnd, SB_VERT);
  // The low byte of the code is the horizontal request and the next byte the vertical one. From
  // 0x800 up, which is SB_ENDSCROLL or more in the vertical byte, y stays put.
  int nx = target(x, code & 0xFF, m_lineDev.cx, m_pageDev.cx);
  int ny = code >= 0x800 ? y : target(y, (code >> 8) & 0xFF, m_lineDev.cy, m_pageDev.cy);
  long long dx = (long long)nx - x, dy = (long long)ny - y;
  dx = std::clamp(dx, -(long long)INT_MAX, (long long)INT_MAX), dy = std::clamp(dy, -(long long)INT_MAX, (long long)INT_MAX);
  BOOL moved = OnScrollBy(CSize(int(dx), int(dy)), doScroll);
  if (moved && doScroll && m_updateAfterScroll) UpdateWindow();
  return moved;
}

BOOL CZelkoScrollView::OnScrollBy(CSize size, BOOL doScroll) {
  // A direction whose bar is not showing does not move.
  const DWORD style = GetStyle();
  int dx = (style & WS_HSCROLL) ? size.cx : 0, dy = (style & WS_VSCROLL) ? size.cy : 0;
  int x = ::GetScrollPos(m_hWnd, SB_HORZ), y = ::GetScrollPos(m_hWnd, SB_VERT);
  long long nx = std::clamp((long long)x + dx, 0LL, (long long)std::max(0, GetScrollLimit(SB_HORZ)));
  long long ny = std::clamp((long long)y + dy, 0LL, (long long)std::max(0, GetScrollLimit(SB_VERT)));
  if (nx == x && ny == y) return FALSE;
  // Without doScroll the answer only tells whether the view would move.
  if (!doScroll) return TRUE;
  if (m_scrollFlags & 2) {
    ::ScrollWindow(m_hWnd, x - int(nx), y - int(ny), nullptr, nullptr);
  }
  // m_x and m_y follow the bars, because UpdateBarsOnce measures its shift from them.
  if (nx != x) m_x = int(nx), ::SetScrollPos(m_hWnd, SB_HORZ, int(nx), TRUE);
  if (ny != y) m_y = int(ny), ::SetScrollPos(m_hWnd, SB_VERT, int(ny), TRUE);
  return TRUE;
}

void CZelkoScrollView::OnPrepareDC(CDC *dc, void *info) {
  CScrollView::OnPrepareDC(dc, info);
  if (!m_centre || !dc || dc->IsPrinting()) return;
  CRect c;
  GetClientRect(&c);
  // This replaces the origin set by the base class, so that an image smaller than the client is
  // drawn centred.
  dc->SetViewportOrg(framecalc::CentredViewportOrigin(c.Width(), m_totalDev.cx, ::GetScrollPos(m_hWnd, SB_HORZ)),
                     framecalc::CentredViewportOrigin(c.Height(), m_totalDev.cy, ::GetScrollPos(m_hWnd, SB_VERT)));
}

void CZelkoScrollView::ScrollToPoint(int x, int y, BOOL redraw) {
  // With bit 2 clear, OnScrollBy changes the positions but does not shift the window's pixels.
  if (!redraw) m_scrollFlags &= ~2;
  OnScrollBy(CSize(x - ::GetScrollPos(m_hWnd, SB_HORZ), y - ::GetScrollPos(m_hWnd, SB_VERT)), TRUE);
  m_scrollFlags |= 2;
}

void CZelkoScrollView::SetScrollSizesQuiet(int mapMode, SIZE total, SIZE page, SIZE line) {
  HWND keep = m_hWnd;
  m_hWnd = nullptr;  // the framework neither redraws nor sets its bars
  SetScrollSizes(mapMode, total, page, line);
  // The handle must be back before the bars are updated. With no window yet, only the sizes are
  // stored.
  m_hWnd = keep;
  if (m_hWnd) UpdateBarsCentred();
}

// The bars as the view needs them, the image centred while it is smaller than the client.
void CZelkoScrollView::UpdateBarsCentred() {
  // Showing or hiding a bar can send WM_SIZE at once, which leads back here through WindowProc.
  // The counter makes that nested call return.
  if (m_inUpdate || !m_hWnd) return;
  ++m_inUpdate;
  // a bar shown or hidden changes the client the decision started from: decided once more then
  for (int pass = 0; pass < 2; ++pass) {
    const DWORD before = GetStyle() & (WS_HSCROLL | WS_VSCROLL);
    UpdateBarsOnce();
    if ((GetStyle() & (WS_HSCROLL | WS_VSCROLL)) == before) break;
  }
  --m_inUpdate;
}

void CZelkoScrollView::UpdateBarsOnce() {
  const DWORD style = GetStyle();
  framecalc::ScrollBarsInput in;
  CRect c;
  GetClientRect(&c);
  in.clientW = c.Width(), in.clientH = c.Height();
  in.hShown = (style & WS_HSCROLL) != 0, in.vShown = (style & WS_VSCROLL) != 0;
  in.totalX = m_totalDev.cx, in.totalY = m_totalDev.cy;
  in.barW = ::GetSystemMetrics(SM_CXVSCROLL) + ((style & WS_BORDER) ? 0 : 1);
  in.barH = ::GetSystemMetrics(SM_CYHSCROLL) + ((style & WS_BORDER) ? 0 : 1);
  in.posX = ::GetScrollPos(m_hWnd, SB_HORZ), in.posY = ::GetScrollPos(m_hWnd, SB_VERT);
  in.centre = m_centre != 0;
  framecalc::ScrollBarsOutput o = framecalc::DecideScrollBars(in);
  // Centred positions are negative, so a change from -4 to -10 shifts the pixels right by 6.
  if (o.x != m_x || o.y != m_y) {
    ::ScrollWindow(m_hWnd, m_x - o.x, m_y - o.y, nullptr, nullptr);
    m_x = o.x, m_y = o.y;
  }
  for (int k = 0; k < 2; ++k) {
    const int bar = k ? SB_VERT : SB_HORZ;
    const bool need = k ? o.needV : o.needH;
    const int total = k ? in.totalY : in.totalX, page = k ? o.availH : o.availW, pos = k ? o.y : o.x;
    ::ShowScrollBar(m_hWnd, bar, need);
    if (need) {
      // With a maximum of total - 1 and a page, the last reachable position is total - page: 500
      // and 200 give 300, the same as the decided range.
      SCROLLINFO si = {sizeof si, SIF_ALL, 0, std::max(0, total - 1), UINT(std::max(0, page)), std::max(0, pos), 0};
      // SetScrollInfo answers the position (0 at the start), not success: whether the bar took
      // the range and page is read back
      ::SetScrollInfo(m_hWnd, bar, &si, TRUE);
      SCROLLINFO got = {sizeof got, SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
      if (!::GetScrollInfo(m_hWnd, bar, &got) || got.nMax != si.nMax || got.nPage != si.nPage) {
        // The page is cleared first, since a page left in place would make the last reachable
        // position fall short of the range set next.
        SCROLLINFO plain = {sizeof plain, SIF_PAGE, 0, 0, 0, 0, 0};  // a range of positions, no page
        ::SetScrollInfo(m_hWnd, bar, &plain, FALSE);
        ::SetScrollRange(m_hWnd, bar, 0, k ? o.rangeY : o.rangeX, FALSE);
        ::SetScrollPos(m_hWnd, bar, std::max(0, pos), TRUE);
      }
    } else {
      ::SetScrollPos(m_hWnd, bar, 0, FALSE);
    }
  }
}

LRESULT CZelkoScrollView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_SIZE goes straight to the default procedure, so the size handling of CScrollView does not
  // run and the bars are set only by UpdateBarsCentred.
  if (message == WM_SIZE) {
    LRESULT r = ::DefWindowProcA(m_hWnd, message, wParam, lParam);
    UpdateBarsCentred();
    return r;
  }
  return CScrollView::WindowProc(message, wParam, lParam);
}
