// Scrolling views and views that are a control.
//
// The scroll position lives in the window's scroll bars, in device units. The drawing
// layer maps one logical unit to a pixel only (MM_TEXT): the metric modes size the
// surface and the scroll steps from the screen's resolution, and a view that scales to
// fit draws at its own scale (GetTotalSize against the client).
#include <win/afxwin.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

// Keeps a drawing surface larger than its window in view. SetScrollSizes converts the surface,
// page and line sizes to pixels, and UpdateBars turns them into scroll bar ranges, again after
// each WM_SIZE. Bar and wheel messages become pixel offsets that OnScrollBy limits and applies,
// while OnPrepareDC shifts the origin by the same position, so drawing code can use surface
// coordinates. In MM_SCALETOFIT mode the bars are hidden and the position stays zero. CCtrlView,
// at the end, leaves painting to a window class named by its creator.
IMPLEMENT_DYNAMIC(CScrollView, CView)
IMPLEMENT_DYNAMIC(CCtrlView, CView)

const SIZE CScrollView::sizeDefault = {0, 0};

BEGIN_MESSAGE_MAP(CScrollView, CView)
  ON_WM_SIZE()
  ON_WM_HSCROLL()
  ON_WM_VSCROLL()
  ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()

namespace {
// Logical units of a mapping mode per inch (0: one unit a pixel).
int unitsPerInch(int mode) {
  switch (mode) {
    case MM_LOMETRIC: return 254;
    case MM_HIMETRIC: return 2540;
    case MM_LOENGLISH: return 100;
    case MM_HIENGLISH: return 1000;
    case MM_TWIPS: return 1440;
  }
  return 0;
}

// Negative sizes become 0, and the product is formed in 64 bits so that large surfaces do not
// overflow. At 96 dpi, 850 x 1100 in MM_LOENGLISH gives 850 * 96 / 100 = 816 by 1056 pixels.
// Without a screen DC, 96 dpi is assumed.
CSize toDevice(int mode, SIZE s) {
  s.cx = std::max<LONG>(s.cx, 0);
  s.cy = std::max<LONG>(s.cy, 0);
  int per = unitsPerInch(mode);
  if (!per) return CSize(s);
  HDC dc = ::GetDC(nullptr);
  int dx = dc ? ::GetDeviceCaps(dc, LOGPIXELSX) : 96, dy = dc ? ::GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc) ::ReleaseDC(nullptr, dc);
  return CSize(int((long long)s.cx * dx / per), int((long long)s.cy * dy / per));
}

// The reverse of toDevice, but negative values are kept. Both divisions drop the remainder, so a
// round trip can end a pixel lower: at 96 dpi in MM_LOENGLISH, pixel 1 becomes unit 1, which
// becomes pixel 0.
CSize toLogical(int mode, POINT p) {
  int per = unitsPerInch(mode);
  if (!per) return CSize(p.x, p.y);
  HDC dc = ::GetDC(nullptr);
  int dx = dc ? ::GetDeviceCaps(dc, LOGPIXELSX) : 96, dy = dc ? ::GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc) ::ReleaseDC(nullptr, dc);
  return CSize(int((long long)p.x * per / std::max(dx, 1)), int((long long)p.y * per / std::max(dy, 1)));
}
}  // namespace

void CScrollView::SetScrollSizes(int mapMode, SIZE total, const SIZE &page, const SIZE &line) {
  m_nMapMode = mapMode;
  m_totalLog = CSize(std::max<LONG>(total.cx, 0), std::max<LONG>(total.cy, 0));
  m_totalDev = toDevice(mapMode, m_totalLog);
  m_pageDev = toDevice(mapMode, page);
  m_lineDev = toDevice(mapMode, line);
  // A page or line size left at zero is derived from the surface: 800 x 600 pixels give pages of
  // 80 x 60 and lines of 8 x 6.
  if (m_pageDev.cx == 0) m_pageDev.cx = m_totalDev.cx / 10;
  if (m_pageDev.cy == 0) m_pageDev.cy = m_totalDev.cy / 10;
  if (m_lineDev.cx == 0) m_lineDev.cx = m_totalDev.cx / 100;
  if (m_lineDev.cy == 0) m_lineDev.cy = m_totalDev.cy / 100;
  // The sizes may be set before the window exists; the bars then follow with the first WM_SIZE.
  if (m_hWnd) {
    UpdateBars();
    Invalidate(TRUE);
  }
}

void CScrollView::SetScaleToFitSize(SIZE total) {
  m_nMapMode = MM_SCALETOFIT;
  m_totalLog = CSize(std::max<LONG>(total.cx, 0), std::max<LONG>(total.cy, 0));
  m_totalDev = m_totalLog;
  // UpdateBars does nothing in this mode, so the bars are reset and hidden here.
  if (m_hWnd) {
    ::SetScrollPos(m_hWnd, SB_HORZ, 0, FALSE);
    ::SetScrollPos(m_hWnd, SB_VERT, 0, FALSE);
    ::ShowScrollBar(m_hWnd, SB_BOTH, FALSE);
    Invalidate(TRUE);
  }
}

CPoint CScrollView::GetDeviceScrollPosition() const {
  if (!m_hWnd) return CPoint();
  // UpdateBars writes only to the bars it shows, so a hidden bar may still hold an old position.
  // The style bit tells whether the value counts.
  DWORD style = GetStyle();
  return CPoint((style & WS_HSCROLL) ? ::GetScrollPos(m_hWnd, SB_HORZ) : 0,
                (style & WS_VSCROLL) ? ::GetScrollPos(m_hWnd, SB_VERT) : 0);
}

CPoint CScrollView::GetScrollPosition() const {
  if (m_nMapMode == MM_SCALETOFIT) return CPoint();
  CSize l = toLogical(m_nMapMode, GetDeviceScrollPosition());
  return CPoint(l.cx, l.cy);
}

void CScrollView::GetDeviceScrollSizes(int &mapMode, SIZE &total, SIZE &page, SIZE &line) const {
  mapMode = m_nMapMode;
  total = m_totalDev;
  page = m_pageDev;
  line = m_lineDev;
}

int CScrollView::GetScrollLimit(int bar) {
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
  if (!m_hWnd || !::GetScrollInfo(m_hWnd, bar, &si)) return 0;
  // The thumb's length is part of the range, so the last reachable position is below nMax. For a
  // surface of 1000 in a client of 300, nMax is 999 and the limit 999 - 300 + 1 = 700. A page
  // longer than the range gives nMin.
  int limit = si.nPage > 0 ? si.nMax - int(si.nPage) + 1 : si.nMax;
  return std::max(limit - si.nMin, 0) + si.nMin;
}

void CScrollView::GetScrollBarSizes(CSize &sizeSb) {
  sizeSb = CSize(::GetSystemMetrics(SM_CXVSCROLL), ::GetSystemMetrics(SM_CYHSCROLL));
}

BOOL CScrollView::GetTrueClientSize(CSize &size, CSize &sizeSb) {
  CRect r;
  GetClientRect(&r);
  size = r.Size();
  GetScrollBarSizes(sizeSb);
  DWORD style = GetStyle();
  // The room taken by visible bars is added back, giving the client as it would be without them.
  // The result tells whether both bars would still leave some of it free.
  if (style & WS_VSCROLL) size.cx += sizeSb.cx;
  if (style & WS_HSCROLL) size.cy += sizeSb.cy;
  return size.cx > sizeSb.cx && size.cy > sizeSb.cy;
}

void CScrollView::UpdateBars() {
  // Showing or hiding a bar resizes the client and sends WM_SIZE, whose handler calls this method
  // again. The flag stops that inner call.
  if (m_bInsideUpdate || !m_hWnd || m_nMapMode == 0 || m_nMapMode == MM_SCALETOFIT) return;
  m_bInsideUpdate = TRUE;
  CSize client, sb;
  GetTrueClientSize(client, sb);
  // A bar is needed when the surface does not fit; one bar may make the other needed.
  bool h = false, v = false;
  // The second pass lets the vertical bar's width count against the horizontal fit. With a client
  // of 300 x 200, bars of 17 and a surface of 290 x 500, the first pass finds only v; in the
  // second, 283 < 290 sets h too.
  for (int pass = 0; pass < 2; ++pass) {
    h = client.cx - (v ? sb.cx : 0) < m_totalDev.cx;
    v = client.cy - (h ? sb.cy : 0) < m_totalDev.cy;
  }
  CSize avail(std::max(0, int(client.cx - (v ? sb.cx : 0))), std::max(0, int(client.cy - (h ? sb.cy : 0))));
  // Must be read before the bars change, because a hidden bar reports 0 and the distance the
  // contents have to move would be lost.
  CPoint old = GetDeviceScrollPosition();
  // A grown client can leave the old position too far along. With a surface of 1000, a client
  // growing from 300 to 400 lowers a position of 700 to 600.
  CPoint pos(h ? std::clamp(int(old.x), 0, std::max(0, int(m_totalDev.cx - avail.cx))) : 0,
             v ? std::clamp(int(old.y), 0, std::max(0, int(m_totalDev.cy - avail.cy))) : 0);
  ::ShowScrollBar(m_hWnd, SB_HORZ, h);
  ::ShowScrollBar(m_hWnd, SB_VERT, v);
  SCROLLINFO si{sizeof si, SIF_ALL & ~SIF_TRACKPOS, 0, 0, 0, 0, 0};
  // The range includes both ends, hence the 1 taken off.
  si.nMax = std::max(0, int(m_totalDev.cx) - 1);
  si.nPage = UINT(avail.cx);
  si.nPos = pos.x;
  if (h) ::SetScrollInfo(m_hWnd, SB_HORZ, &si, TRUE);
  si.nMax = std::max(0, int(m_totalDev.cy) - 1);
  si.nPage = UINT(avail.cy);
  si.nPos = pos.y;
  if (v) ::SetScrollInfo(m_hWnd, SB_VERT, &si, TRUE);
  if (pos != old) ::ScrollWindow(m_hWnd, old.x - pos.x, old.y - pos.y, nullptr, nullptr);
  m_bInsideUpdate = FALSE;
}

void CScrollView::ScrollToDevicePosition(POINT device) {
  if (!m_hWnd) return;
  CPoint old = GetDeviceScrollPosition();
  DWORD style = GetStyle();
  int x = (style & WS_HSCROLL) ? std::clamp(int(device.x), 0, GetScrollLimit(SB_HORZ)) : 0;
  int y = (style & WS_VSCROLL) ? std::clamp(int(device.y), 0, GetScrollLimit(SB_VERT)) : 0;
  // Without a change nothing is scrolled or repainted.
  if (x == old.x && y == old.y) return;
  if (x != old.x) ::SetScrollPos(m_hWnd, SB_HORZ, x, TRUE);
  if (y != old.y) ::SetScrollPos(m_hWnd, SB_VERT, y, TRUE);
  ::ScrollWindow(m_hWnd, old.x - x, old.y - y, nullptr, nullptr);
}

void CScrollView::ScrollToPosition(POINT logical) {
  if (m_nMapMode == MM_SCALETOFIT) return;
  CSize d = toDevice(m_nMapMode, CSize(logical.x, logical.y));
  ScrollToDevicePosition(CPoint(logical.x < 0 ? 0 : d.cx, logical.y < 0 ? 0 : d.cy));
}

void CScrollView::CenterOnPoint(CPoint client) {
  CRect r;
  GetClientRect(&r);
  CPoint pos = GetDeviceScrollPosition();
  // Moves the given client point to the middle, as far as the limits allow: at position 100 in a
  // client 300 wide, point 250 leads to 100 + 250 - 150 = 200.
  ScrollToDevicePosition(CPoint(pos.x + client.x - r.Width() / 2, pos.y + client.y - r.Height() / 2));
}

void CScrollView::FillOutsideRect(CDC *dc, HBRUSH brush) {
  // The client outside the surface (device units, before OnPrepareDC moves the origin).
  CRect r;
  GetClientRect(&r);
  CPoint pos = GetDeviceScrollPosition();
  int right = int(m_totalDev.cx) - pos.x, bottom = int(m_totalDev.cy) - pos.y;
  if (right < r.right) {
    CRect a(std::max(right, 0), r.top, r.right, r.bottom);
    dc->FillRect(&a, brush);
  }
  if (bottom < r.bottom) {
    // The right strip has the full height, so this one stops at the surface's right edge and the
    // corner is filled once. A surface of 250 x 200 in a client of 400 x 300 leaves x 250 to 400
    // for the first and x 0 to 250, y 200 to 300 for the second.
    CRect b(r.left, std::max(bottom, 0), std::min<int>(std::max(right, 0), r.right), r.bottom);
    dc->FillRect(&b, brush);
  }
}

void CScrollView::ResizeParentToFit(BOOL shrinkOnly) {
  CFrameWnd *frame = GetParentFrame();
  if (!frame || m_nMapMode == MM_SCALETOFIT) return;
  CRect view(0, 0, int(m_totalDev.cx), int(m_totalDev.cy));
  ::AdjustWindowRectEx(&view, GetStyle() & ~(WS_HSCROLL | WS_VSCROLL), FALSE, GetExStyle());
  CRect frameClient;
  frame->GetClientRect(&frameClient);
  CRect now;
  GetWindowRect(&now);
  // The frame keeps what surrounds the view (bars) and gives the view its size.
  int cx = frameClient.Width() - now.Width() + view.Width();
  int cy = frameClient.Height() - now.Height() + view.Height();
  // Each direction is capped separately, so one may shrink while the other stays.
  if (shrinkOnly) {
    cx = std::min(cx, frameClient.Width());
    cy = std::min(cy, frameClient.Height());
  }
  CRect fr(0, 0, cx, cy);
  ::AdjustWindowRectEx(&fr, frame->GetStyle(), !(frame->GetStyle() & WS_CHILD) && frame->GetMenu(), frame->GetExStyle());
  frame->SetWindowPos(nullptr, 0, 0, fr.Width(), fr.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CScrollView::OnScroll(UINT code, UINT pos, BOOL doScroll) {
  CPoint now = GetDeviceScrollPosition();
  auto target = [&](BYTE c, int cur, int line, int page) {
    switch (c) {
      case SB_TOP: return 0;
      // Far beyond the end on purpose: OnScrollBy cuts it down to the limit.
      case SB_BOTTOM: return INT_MAX;
      case SB_LINEUP: return cur - line;
      case SB_LINEDOWN: return cur + line;
      case SB_PAGEUP: return cur - page;
      case SB_PAGEDOWN: return cur + page;
      case SB_THUMBTRACK:
      case SB_THUMBPOSITION: return int(pos);
    }
    // Codes without a case keep the position. That includes the 0xFF that OnHScroll and OnVScroll
    // put in for the other direction.
    return cur;
  };
  // The low byte of code is the horizontal command, the high byte the vertical one.
  long long x = target(LOBYTE(code), now.x, m_lineDev.cx, m_pageDev.cx);
  long long y = target(HIBYTE(code), now.y, m_lineDev.cy, m_pageDev.cy);
  long long dx = std::clamp<long long>(x - now.x, INT_MIN, INT_MAX), dy = std::clamp<long long>(y - now.y, INT_MIN, INT_MAX);
  BOOL moved = OnScrollBy(CSize(int(dx), int(dy)), doScroll);
  // Repaints at once, so the contents keep up while the thumb is dragged.
  if (moved && doScroll) UpdateWindow();
  return moved;
}

// Returns whether the position would change; with doScroll FALSE this is only a test.
BOOL CScrollView::OnScrollBy(CSize size, BOOL doScroll) {
  DWORD style = GetStyle();
  if (!(style & WS_VSCROLL)) size.cy = 0;
  if (!(style & WS_HSCROLL)) size.cx = 0;
  CPoint old = GetDeviceScrollPosition();
  // Added in 64 bits because size can be close to INT_MAX after SB_BOTTOM, and an int sum could
  // overflow.
  int x = int(std::clamp<long long>((long long)old.x + size.cx, 0, GetScrollLimit(SB_HORZ)));
  int y = int(std::clamp<long long>((long long)old.y + size.cy, 0, GetScrollLimit(SB_VERT)));
  if (!(style & WS_HSCROLL)) x = old.x;
  if (!(style & WS_VSCROLL)) y = old.y;
  if (x == old.x && y == old.y) return FALSE;
  if (doScroll) {
    ::ScrollWindow(m_hWnd, old.x - x, old.y - y, nullptr, nullptr);
    if (x != old.x) ::SetScrollPos(m_hWnd, SB_HORZ, x, TRUE);
    if (y != old.y) ::SetScrollPos(m_hWnd, SB_VERT, y, TRUE);
  }
  return TRUE;
}

void CScrollView::OnPrepareDC(CDC *dc, void *info) {
  if (m_nMapMode > 0 && m_nMapMode != MM_SCALETOFIT) {
    CPoint org;
    // Printing starts at the surface's origin, whatever the screen's scroll position.
    if (!dc->IsPrinting()) {
      CPoint pos = GetDeviceScrollPosition();
      org = CPoint(-pos.x, -pos.y);
      if (m_bCenter) {
        CRect r;
        GetClientRect(&r);
        // A direction in which the surface is smaller than the client has nothing to scroll, so
        // its origin is free for centring: 300 in a client of 500 starts at 100.
        if (m_totalDev.cx < r.Width()) org.x = (r.Width() - int(m_totalDev.cx)) / 2;
        if (m_totalDev.cy < r.Height()) org.y = (r.Height() - int(m_totalDev.cy)) / 2;
      }
    }
    dc->SetViewportOrg(org.x, org.y);
  }
  CView::OnPrepareDC(dc, info);
}

void CScrollView::OnSize(UINT type, int cx, int cy) {
  CView::OnSize(type, cx, cy);
  UpdateBars();
}

void CScrollView::OnHScroll(UINT code, UINT pos, CWnd *bar) {
  if (bar && bar->m_hWnd) return;  // a scroll-bar control of the view's own
  if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) {
    // The position in the message has only 16 bits; the bar itself supplies the full 32-bit thumb
    // position for long surfaces.
    SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
    if (::GetScrollInfo(m_hWnd, SB_HORZ, &si)) pos = UINT(si.nTrackPos);
  }
  OnScroll(MAKEWORD(code, 0xFF), pos, TRUE);
}

void CScrollView::OnVScroll(UINT code, UINT pos, CWnd *bar) {
  if (bar && bar->m_hWnd) return;
  if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) {
    SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
    if (::GetScrollInfo(m_hWnd, SB_VERT, &si)) pos = UINT(si.nTrackPos);
  }
  OnScroll(MAKEWORD(0xFF, code), pos, TRUE);
}

BOOL CScrollView::OnMouseWheel(UINT flags, short delta, CPoint) {
  DWORD style = GetStyle();
  // vertical, or sideways with Shift held (or when only the horizontal bar is there)
  bool vertical = (style & WS_VSCROLL) != 0 && !((flags & MK_SHIFT) && (style & WS_HSCROLL));
  if (!vertical && !(style & WS_HSCROLL)) return FALSE;
  // Only whole notches count; a smaller delta returns FALSE.
  int notches = delta / WHEEL_DELTA;
  if (!notches) return FALSE;
  int step = (flags & MK_CONTROL) ? (vertical ? m_pageDev.cy : m_pageDev.cx) : 3 * (vertical ? m_lineDev.cy : m_lineDev.cx);
  // A negative delta moves towards the end. With a line of 8, a delta of -240 is -2 notches, a
  // step is 3 * 8 = 24, and the view moves 48 pixels down.
  long long d = -(long long)notches * step;
  d = std::clamp<long long>(d, INT_MIN / 2, INT_MAX / 2);
  BOOL moved = OnScrollBy(vertical ? CSize(0, int(d)) : CSize(int(d), 0), TRUE);
  if (moved) UpdateWindow();
  return moved;
}

// ---------------------------------------------------------------------------------------
// Views of a control

BEGIN_MESSAGE_MAP(CCtrlView, CView)
  ON_WM_PAINT()
END_MESSAGE_MAP()

CCtrlView::CCtrlView(LPCSTR className, DWORD style) : m_strClass(className ? className : ""), m_dwDefaultStyle(style) {}

BOOL CCtrlView::PreCreateWindow(CREATESTRUCTA &cs) {
  cs.lpszClass = m_strClass;
  // The control's styles are added to those already requested, none of which are removed.
  cs.style |= LONG(m_dwDefaultStyle);
  return TRUE;
}

// Hands WM_PAINT to the control's own window procedure; the painting of CView, which calls OnDraw,
// is not used.
void CCtrlView::OnPaint() { Default(); }
