// Image child frames with their rulers (drawn once into two strip bitmaps, marks drawn with
// an inverting pattern), the current-image mark in the caption, the title, ruler drags, the
// close guard; and the scroll-view base that centres small images.
#include <cmath>

#include <lvex40doc.h>
#include <lvex40view.h>

#include "docopen.h"
#include "frame.h"
#include "shell.h"

// ---- rulers --------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CZelkoChildFrm, CMDIChildWnd)

CZelkoChildFrm::CZelkoChildFrm() {
  // A stock object, which is why the destructor leaves it alone while it deletes the pen, pattern,
  // font and strips.
  m_background = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
  m_pen = ::CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  m_pattern = ::LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(207));
  HDC screen = ::GetDC(nullptr);
  // The font size in tenths of a point: 846 / 12 is cut to 70, so 7 points. At 96 dots per inch
  // MulDiv gives 70 * 96 / 720, rounded to 9, and the minus sign asks for that character height
  // without internal leading.
  const int tenths = (12 * 70 + 6) / 12;
  m_font = ::CreateFontA(-::MulDiv(tenths, ::GetDeviceCaps(screen, LOGPIXELSY), 720), 0, 0, 0, FW_NORMAL, 0, 0, 0,
                         DEFAULT_CHARSET, 0, 0, 0, 0, m_face.c_str());
  if (m_font) {
    HGDIOBJ old = ::SelectObject(screen, m_font);
    TEXTMETRICA tm = {};
    // Measured with the label font selected; StripGeometry hands the height on to the tick
    // calculation.
    if (::GetTextMetricsA(screen, &tm)) m_textHeight = tm.tmHeight;
    ::SelectObject(screen, old);
  }
  // Vertical resolution in the high word, horizontal in the low one, so 96 by 96 is 0x00600060.
  // StripGeometry and InitRulers rely on this packing.
  m_resolution = DWORD(::GetDeviceCaps(screen, LOGPIXELSY)) << 16 | DWORD(::GetDeviceCaps(screen, LOGPIXELSX));
  ::ReleaseDC(nullptr, screen);
}

CZelkoChildFrm::~CZelkoChildFrm() {
  for (HBITMAP &b : m_strip)
    if (b) ::DeleteObject(b), b = nullptr;
  if (m_font) ::DeleteObject(m_font);
  if (m_pen) ::DeleteObject(m_pen);
  if (m_pattern) ::DeleteObject(m_pattern);
}

BOOL CZelkoChildFrm::InitRulers(int width, int height, DWORD resolution, int units, double scale, int scrollX,
                                int scrollY) {
  // Refused input leaves every field as it was. Writing the scale test as !(scale > 0.0) also
  // catches a NaN, which scale <= 0.0 would let through. Nothing is redrawn here.
  if (width <= 0 || height <= 0 || LOWORD(resolution) == 0 || HIWORD(resolution) == 0 || !(scale > 0.0)) return FALSE;
  m_imageW = width, m_imageH = height, m_resolution = resolution, m_units = units, m_scale = scale;
  m_scrollX = scrollX, m_scrollY = scrollY;
  return TRUE;
}

void CZelkoChildFrm::ShowRulers(BOOL show) {
  show = show ? 1 : 0;
  if (m_shown == show) return;
  // Set before the window is resized, because the WM_SIZE that follows runs LayoutView, which
  // reads it.
  m_shown = show;
  CRect c;
  GetClientRect(&c);
  // The frame grows or shrinks by the ruler thickness so that the view keeps its size: with a
  // thickness of 20, a client area of 400 by 300 becomes 420 by 320 when the rulers appear.
  // AdjustWindowRectEx then adds the borders and caption.
  const int d = show ? m_thickness : -m_thickness;
  RECT w = {0, 0, c.Width() + d, c.Height() + d};
  ::AdjustWindowRectEx(&w, GetStyle(), FALSE, GetExStyle());
  SetWindowPos(nullptr, 0, 0, w.right - w.left, w.bottom - w.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Called directly as well, for the case that SetWindowPos did not change the size and so sent no
  // WM_SIZE. A second run finds the view already in place and does not move it.
  LayoutView();
}

void CZelkoChildFrm::SetRulerUnits(int units) {
  // Like the offsets and the scale below, this is just stored; the strips show it once they are
  // drawn again, for instance through InvalidateRulers.
  if (units != m_units) m_units = units;
}
void CZelkoChildFrm::SetRulerOrigin(int x, int y, BOOL redraw) {
  m_originX = x, m_originY = y;
  if (redraw) InvalidateRulers();
}
void CZelkoChildFrm::SetRulerOffsets(int x, int y) { m_scrollX = x, m_scrollY = y; }
void CZelkoChildFrm::SetRulerScale(double scale) {
  // A zero, negative or NaN scale is ignored and the old one stays.
  if (scale != m_scale && scale > 0.0) m_scale = scale;
}

int CZelkoChildFrm::HitTestRulers(int x, int y) const {
  CRect c;
  ::GetClientRect(m_hWnd, &c);
  // The result is read by CChildFrame::WindowProc as 0 for the top ruler, 1 for the left one, 2
  // for the corner box and 3 for none of them.
  return framecalc::RulerHitTest(x, y, m_thickness, c.Width(), c.Height());
}

HWND CZelkoChildFrm::FindView() const {
  // Looks at direct children and returns the first match in z-order. FromHandlePermanent gives
  // null for a window without a lasting MFC object, and the cast passes that null through, so
  // foreign windows are simply skipped.
  for (HWND c = ::GetWindow(m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
    if (IsImageViewWnd(c) || dynamic_cast<CView *>(CWnd::FromHandlePermanent(c))) return c;
  return nullptr;
}

void CZelkoChildFrm::GetViewMargins(HWND view, RECT *out) const {
  *out = {};
  // Without a view the margins stay zero and StripGeometry works on with an empty view.
  if (!view) return;
  RECT w, c;
  ::GetWindowRect(view, &w);
  ::GetClientRect(view, &c);
  POINT tl = {0, 0};
  ::ClientToScreen(view, &tl);
  out->left = tl.x - w.left;
  out->top = tl.y - w.top;
  // The right and bottom margins include scroll bars: a window 300 wide with a border of 2 and a
  // client width of 280 has its client end at 282, which leaves 18.
  out->right = w.right - (tl.x + c.right);
  out->bottom = w.bottom - (tl.y + c.bottom);
}

framecalc::RulerGeometry CZelkoChildFrm::StripGeometry(bool vertical) const {
  framecalc::RulerGeometry g;
  CRect c;
  ::GetClientRect(m_hWnd, &c);
  HWND view = FindView();
  RECT margins;
  GetViewMargins(view, &margins);
  RECT vc = {};
  if (view) ::GetClientRect(view, &vc);
  g.units = m_units;
  g.resolution = vertical ? HIWORD(m_resolution) : LOWORD(m_resolution);
  g.scale = m_scale;
  g.origin = vertical ? m_originY : m_originX;
  g.scroll = vertical ? m_scrollY : m_scrollX;
  // Where the view's client area begins along the strip, in frame coordinates: a thickness of 20
  // and a margin of 2 give 22. Ticks and pointer marks both take their geometry from here, so they
  // stay aligned.
  g.start = m_thickness + (vertical ? margins.top : margins.left);
  g.view = vertical ? vc.bottom : vc.right;
  g.image = vertical ? m_imageH : m_imageW;
  g.length = vertical ? c.Height() : c.Width();
  g.textHeight = m_textHeight;
  return g;
}

// One strip into its bitmap (the left strip's bitmap starts at y = thickness).
void CZelkoChildFrm::DrawStrip(HDC dc, bool vertical, int w, int h) {
  RECT all = {0, 0, w, h};
  ::FillRect(dc, &all, m_background);
  HGDIOBJ oldPen = ::SelectObject(dc, m_pen);
  HGDIOBJ oldFont = m_font ? ::SelectObject(dc, m_font) : nullptr;
  const int T = m_thickness;
  // Tick and extent positions are in frame coordinates, so the left strip subtracts the thickness:
  // with a thickness of 20, a tick at 50 lands in row 30.
  const int shift = vertical ? T : 0;  // strip coordinates of the bitmap's first row
  if (!vertical) {
    ::MoveToEx(dc, T, 0, nullptr), ::LineTo(dc, T, T);
    // The corner box gets two crossing lines at three quarters of the thickness. With a thickness
    // of 20 they lie at x = 14 and y = 14, each 16 pixels long from 2 on. Without the pattern
    // bitmap the box stays empty.
    if (m_pattern) {
      HBRUSH pat = ::CreatePatternBrush(m_pattern);
      HGDIOBJ ob = ::SelectObject(dc, pat);
      ::PatBlt(dc, 3 * T / 4 - 1, 2, 1, T - 4, PATINVERT);
      ::PatBlt(dc, 2, 3 * T / 4 - 1, T - 4, 1, PATINVERT);
      ::SelectObject(dc, ob);
      ::DeleteObject(pat);
    }
  } else {
    ::MoveToEx(dc, 0, 0, nullptr), ::LineTo(dc, w, 0);
  }
  framecalc::RulerGeometry g = StripGeometry(vertical);
  int first, count;
  framecalc::RulerVisibleExtent(g, &first, &count);
  HBRUSH grey = ::CreateSolidBrush(RGB(150, 150, 150));
  const int along = vertical ? h + shift : w;
  // Paints the part from a to b, both in frame coordinates and clipped to the strip beyond the
  // corner box. An empty or reversed range paints nothing, which happens when the image reaches
  // that end.
  auto fill = [&](int a, int b) {
    a = std::max(a, T), b = std::min(b, along);
    if (a >= b) return;
    RECT r = vertical ? RECT{0, a - shift, w, b - shift} : RECT{a, 0, b, h};
    ::FillRect(dc, &r, grey);
  };
  // Grey on both sides of the visible image, so the white part of the ruler shows its extent.
  fill(T, first);
  fill(first + count, along);
  ::DeleteObject(grey);
  ::SetBkMode(dc, TRANSPARENT);
  // Taken after the font was selected, as the stacked digits of the left ruler are spaced by these
  // metrics.
  TEXTMETRICA tm = {};
  ::GetTextMetricsA(dc, &tm);
  const int inner = T - m_inset - 1;  // the ticks' base (the strip's inner edge)
  for (const framecalc::RulerTick &t : framecalc::RulerTicks(g)) {
    // LineTo leaves out its end point, so a tick of length 5 covers exactly 5 pixels, counted from
    // the base outwards.
    const int len = t.numbered ? m_labelTick : t.length;
    if (!vertical) {
      ::MoveToEx(dc, t.pos, inner, nullptr), ::LineTo(dc, t.pos, inner - len);
    } else {
      ::MoveToEx(dc, inner, t.pos - shift, nullptr), ::LineTo(dc, inner - len, t.pos - shift);
    }
    if (!t.numbered && !t.halfLabel) continue;
    char text[32];
    // A half label is the whole value followed by ".5", so 2 prints as 2.5. Numbered ticks of the
    // left ruler print without their sign, -3 as 3.
    if (t.halfLabel) snprintf(text, sizeof text, "%i.5", t.value);
    else snprintf(text, sizeof text, "%i", vertical ? std::abs(t.value) : t.value);
    if (!vertical) {
      ::TextOutA(dc, t.pos + 2, 0, text, int(strlen(text)));
    } else {
      int y = t.pos - shift + 1;
      // The left ruler is too narrow for a text line, so the characters are stacked. Dropping the
      // internal leading brings them closer: a height of 13 with a leading of 2 steps by 11
      // pixels.
      for (const char *p = text; *p; ++p, y += tm.tmHeight - tm.tmInternalLeading) ::TextOutA(dc, 1, y, p, 1);
    }
  }
  if (oldFont) ::SelectObject(dc, oldFont);
  ::SelectObject(dc, oldPen);
}

void CZelkoChildFrm::DrawStrips() {
  // Nothing can be drawn until InitRulers has accepted an image size; strips already there are
  // kept in that case.
  if (m_imageW <= 0 || m_imageH <= 0 || !m_hWnd) return;
  // The marks live on the window and not in the bitmaps. Once fresh strips are copied over them
  // they are gone, and remembering them would make the next inversion draw a mark instead of
  // erasing it.
  m_markX = m_markY = -1;
  CRect c;
  GetClientRect(&c);
  for (HBITMAP &b : m_strip)
    if (b) ::DeleteObject(b), b = nullptr;
  // Leaves both strips null in a frame too small for them; WM_PAINT skips null strips.
  if (c.Width() <= 0 || c.Height() <= m_thickness) return;
  HDC screen = ::GetDC(m_hWnd);
  HDC dc = ::CreateCompatibleDC(screen);
  if (!dc) {
    ::ReleaseDC(m_hWnd, screen);
    return;
  }
  // The top strip has the full width and holds the corner box, the left one starts below it. A
  // client area of 400 by 300 with a thickness of 20 gives 400 by 20 and 20 by 280.
  const int sizes[2][2] = {{c.Width(), m_thickness}, {m_thickness, c.Height() - m_thickness}};
  for (int k = 0; k < 2; ++k) {
    m_strip[k] = ::CreateCompatibleBitmap(screen, sizes[k][0], sizes[k][1]);
    if (!m_strip[k]) break;
    HGDIOBJ old = ::SelectObject(dc, m_strip[k]);
    DrawStrip(dc, k == 1, sizes[k][0], sizes[k][1]);
    ::SelectObject(dc, old);
  }
  ::DeleteDC(dc);
  ::ReleaseDC(m_hWnd, screen);
}

void CZelkoChildFrm::InvalidateRulers() {
  // Does nothing until LayoutView has made the strips once, so setters may call it before the
  // rulers are shown.
  if (!m_shown || (!m_strip[0] && !m_strip[1])) return;
  DrawStrips();
  CRect c;
  GetClientRect(&c);
  RECT top = {0, 0, c.Width(), m_thickness}, left = {0, 0, m_thickness, c.Height()};
  InvalidateRect(&top, FALSE);
  InvalidateRect(&left, FALSE);
}

// The view (and its bars) beside the rulers, or back at the edges without them.
void CZelkoChildFrm::LayoutView() {
  HWND view = FindView();
  if (!view) return;
  CRect c;
  GetClientRect(&c);
  RECT r;
  ::GetWindowRect(view, &r);
  POINT tl = {r.left, r.top};
  ::ScreenToClient(m_hWnd, &tl);
  const int T = m_thickness;
  if (m_shown) {
    // The base frame's layout puts the view at 0, 0 over the whole client area, and that is the
    // position corrected here. With a thickness of 20, a client area of 400 by 300 leaves the view
    // 380 by 280 at 20, 20. The max keeps a tiny frame from asking for a negative size.
    if (tl.x == 0 && tl.y == 0)
      ::MoveWindow(view, T, T, std::max<int>(0, c.right - T), std::max<int>(0, c.bottom - T), TRUE);
  } else {
    // Moved back only from the place beside the rulers; the strips are freed, since hidden rulers
    // are not painted.
    if (tl.x == T && tl.y == T) ::MoveWindow(view, 0, 0, c.right, c.bottom, TRUE);
    for (HBITMAP &b : m_strip)
      if (b) ::DeleteObject(b), b = nullptr;
  }
  // The scroll position is read after the move and before DrawStrips, so the ticks match what the
  // view shows now.
  if (auto *sv = dynamic_cast<CZelkoScrollView *>(CWnd::FromHandlePermanent(view))) {
    POINT o = sv->GetScrollOrigin();
    m_scrollX = o.x, m_scrollY = o.y;
  }
  if (m_shown) {
    DrawStrips();
    Invalidate(FALSE);
  }
}

void CZelkoChildFrm::DrawMark(bool vertical, int at) {
  // Drawing with PATINVERT inverts what lies beneath, so a second call at the same position
  // restores the pixels. TrackRulerMarks erases its marks this way, and each remembered position
  // must therefore match a mark that is really on the window.
  if (!m_pattern) return;
  HDC dc = ::GetDC(m_hWnd);
  HBRUSH pat = ::CreatePatternBrush(m_pattern);
  HGDIOBJ old = ::SelectObject(dc, pat);
  if (!vertical) ::PatBlt(dc, at, 0, 1, m_thickness - m_inset, PATINVERT);
  else ::PatBlt(dc, 0, at, m_thickness - m_inset, 1, PATINVERT);
  ::SelectObject(dc, old);
  ::DeleteObject(pat);
  ::ReleaseDC(m_hWnd, dc);
}

// The marks follow the pointer: the old ones drawn again (erased), the new ones drawn where
// the pointer lies over the image.
void CZelkoChildFrm::TrackRulerMarks(int x, int y) {
  HWND view = FindView();
  if (!view || !m_shown) return;
  // The old marks go before the new ones are worked out, and both positions are reset so that a
  // pointer outside the image leaves no mark remembered.
  if (m_markX >= 0) DrawMark(false, m_markX);
  if (m_markY >= 0) DrawMark(true, m_markY);
  m_markX = m_markY = -1;
  for (int k = 0; k < 2; ++k) {
    framecalc::RulerGeometry g = StripGeometry(k == 1);
    int first, count;
    framecalc::RulerVisibleExtent(g, &first, &count);
    // The pointer comes in the view's client coordinates and the start turns it into a frame
    // position: x = 100 with a start of 22 marks 122. The extent includes its first position but
    // not first + count.
    int at = (k ? y : x) + g.start;
    if (at >= first && at < first + count) {
      DrawMark(k == 1, at);
      (k ? m_markY : m_markX) = at;
    }
  }
}

LRESULT CZelkoChildFrm::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      LRESULT r = CMDIChildWnd::WindowProc(message, wParam, lParam);
      HDC screen = ::GetDC(nullptr);
      m_resolution = DWORD(::GetDeviceCaps(screen, LOGPIXELSY)) << 16 | DWORD(::GetDeviceCaps(screen, LOGPIXELSX));
      ::ReleaseDC(nullptr, screen);
      return r;
    }
    case WM_ERASEBKGND:
      // The strips and the view cover the client area, so erasing it would just make the rulers
      // flicker.
      return TRUE;
    case WM_SIZE: {
      LRESULT r = CMDIChildWnd::WindowProc(message, wParam, lParam);
      // After the base class, whose layout has just spread the view over the whole client area.
      LayoutView();
      return r;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint and EndPaint run even with the rulers hidden; without them the area would stay
      // invalid and WM_PAINT would keep coming.
      HDC dc = ::BeginPaint(m_hWnd, &ps);
      if (m_shown) {
        CRect c;
        GetClientRect(&c);
        HDC mem = ::CreateCompatibleDC(dc);
        RECT strips[2] = {{0, 0, c.Width(), m_thickness}, {0, m_thickness, m_thickness, c.Height()}};
        for (int k = 0; k < 2; ++k) {
          RECT part;
          // Copies just the overlap of the strip with the area to be painted. For the left strip
          // the source row is the frame row less the thickness, since its bitmap begins below the
          // corner box.
          if (!m_strip[k] || !::IntersectRect(&part, &strips[k], &ps.rcPaint)) continue;
          HGDIOBJ old = ::SelectObject(mem, m_strip[k]);
          ::BitBlt(dc, part.left, part.top, part.right - part.left, part.bottom - part.top, mem, part.left,
                   part.top - (k ? m_thickness : 0), SRCCOPY);
          ::SelectObject(mem, old);
          (k ? m_markY : m_markX) = -1;
        }
        ::DeleteDC(mem);
      }
      ::EndPaint(m_hWnd, &ps);
      return 0;
    }
    default:
      return CMDIChildWnd::WindowProc(message, wParam, lParam);
  }
}

// ---- the image child frame -----------------------------------------------------------------

IMPLEMENT_DYNCREATE(CChildFrame, CZelkoChildFrm)
RECT CChildFrame::s_placement = {};

RECT CChildFrame::CurrentMarkRect(int width) {
  const int fx = ::GetSystemMetrics(SM_CXSIZEFRAME), fy = ::GetSystemMetrics(SM_CYSIZEFRAME);
  // caption buttons are as high as the caption less its border, and square
  const int bx = ::GetSystemMetrics(SM_CXBORDER), cx = ::GetSystemMetrics(SM_CYCAPTION) - 1, cy = cx;
  // Window coordinates that leave room for the icon on the left and three buttons on the right.
  // With a caption of 23, a border of 1, frame edges of 4 and a width of 300 this gives left 27,
  // top 4, right 227 and bottom 26.
  return {cx + bx + fx, fy, width - (fx + 3 * bx + 3 * cx), fy + cy};
}

// The dotted current-image mark in the caption (never in a minimised frame).
void CChildFrame::DrawCurrentMark() {
  if (IsIconic()) return;
  RECT w;
  GetWindowRect(&w);
  RECT r = CurrentMarkRect(w.right - w.left);
  // The window DC has its origin at the window's corner and reaches the caption, which a client DC
  // would clip away.
  HDC dc = ::GetWindowDC(m_hWnd);
  HPEN pen = ::CreatePen(PS_DOT, 1, ::GetSysColor(COLOR_ACTIVECAPTION));
  // The null brush keeps Rectangle from filling, so the caption text stays visible inside the
  // outline.
  HGDIOBJ oldPen = ::SelectObject(dc, pen), oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
  ::Rectangle(dc, r.left, r.top, r.right, r.bottom);
  ::SelectObject(dc, oldBrush);
  ::SelectObject(dc, oldPen);
  ::DeleteObject(pen);
  ::ReleaseDC(m_hWnd, dc);
}

// The title from the image window's document: name, "*", size, zoom, layer, window number.
void CChildFrame::OnUpdateFrameTitle(BOOL addToTitle) {
  if (CMDIFrameWnd *mdi = GetMDIFrame()) mdi->OnUpdateFrameTitle(addToTitle);
  framecalc::TitleParts p;
  HWND view = FindView();
  void *doc = view ? GetDocOfImageWnd(view) : nullptr;
  // The document found from the window is asked for its title and image only after the list of
  // open documents has confirmed it; otherwise the title falls back on the frame's own text.
  if (addToTitle && doc && docwin::IsOpen(doc)) {
    p.haveDocument = true;
    p.name = docwin::Title(doc);
    p.modified = docwin::Modified(doc) != 0;
    if (ZkWA2000::WA *wa = docwin::Image(doc)) p.width = wa->GetW(), p.height = wa->GetH();
    CLvex40View *v = ViewOfWindow(view);
    p.zoomRatio = v ? v->ZoomRatio() : 1.0;
    CLvex40Doc *d = docwin::Open(doc);
    if (CLayer *l = d && d->HasLayers() ? d->GetActiveLayer() : nullptr) p.layer = l->GetName().GetString();
    p.window = m_nWindow;
  }
  // An installed title source may change the parts gathered so far. The frame's own title is
  // filled in after it and so cannot be replaced by it.
  if (m_titleSource) m_titleSource(p);
  p.own = m_strTitle.GetString();
  std::string title = framecalc::ImageWindowTitle(p);
  char now[300] = "";
  int n = ::GetWindowTextA(m_hWnd, now, sizeof now);
  // An unchanged title is not set again, which saves a caption repaint and another WM_SETTEXT.
  // Titles over 256 characters skip the comparison and are set every time.
  if (title.size() > 256 || n > 256 || title != now) {
    ::SetWindowTextA(m_hWnd, title.c_str());
    ++m_titleSets;
    // the main frame's caption carries the active window's title: it follows the new one at once
    // (its own update above still read the old text)
    CMDIFrameWnd *mdi = GetMDIFrame();
    if (mdi && mdi->MDIGetActive() == this) mdi->OnUpdateFrameTitle(addToTitle);
  }
}

// The main frame hears of the view that became the active one from the view itself (the frame
// of a new image is activated before its view is made); here, of the last one going.
void CChildFrame::OnMDIActivate(BOOL activate, CWnd *activated, CWnd *deactivated) {
  CZelkoChildFrm::OnMDIActivate(activate, activated, deactivated);
  CMainFrame *main = App().m_mainFrame;
  auto *out = deactivated ? dynamic_cast<CZelkoChildFrm *>(deactivated) : nullptr;
  // A null activated window means no other child takes over, so switching between two image frames
  // does not clear the main frame's active view.
  if (main && !activated && out && out->FindView()) main->FollowActiveView(nullptr);
}

POINT CChildFrame::RulerPointInView(int x, int y) const {
  POINT p{x, y};
  // Points over the rulers come out negative: with the view's client area starting at 22, 22, the
  // frame point 10, 50 becomes -12, 28. Without a view the point stays in frame coordinates.
  if (HWND view = FindView()) ::MapWindowPoints(m_hWnd, view, &p, 1);
  return p;
}

LRESULT CChildFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  CMainFrame *main = App().m_mainFrame;
  // The caption mark is kept just for frames that sit inside the main window; elsewhere these
  // messages take their default course.
  const bool inMain = main && ::GetAncestor(m_hWnd, GA_ROOT) == main->m_hWnd;
  switch (message) {
    case WM_NCCREATE:
      if (inMain || !main) m_caption = 0;
      break;
    case WM_NCACTIVATE:
      if (inMain) {
        LRESULT r = CZelkoChildFrm::WindowProc(message, wParam, lParam);
        // Bit 1 stands for the active caption and bit 2 for the current image. Activation sets
        // both, 3; losing it clears bit 1, and the remaining 2 gets the dotted mark. The base
        // class has painted the caption by then, so the mark is not painted over.
        if (wParam) m_caption = 3;
        else {
          m_caption &= ~1;
          if (m_caption & 2) DrawCurrentMark();
        }
        return r;
      }
      break;
    case WM_NCPAINT:
    case WM_SETTEXT: {
      LRESULT r = CZelkoChildFrm::WindowProc(message, wParam, lParam);
      // The base class has just repainted the caption and wiped the mark. It is put back when the
      // frame is current but not active, the value 2.
      if (inMain && (m_caption & 3) == 2) DrawCurrentMark();
      if (message == WM_SETTEXT) LVWinMenu_CorrectName(&App().m_site, m_hWnd);
      return r;
    }
    case 0x4DC:
      if (inMain) {
        int before = m_caption;
        // A nonzero wParam makes this frame the current one, zero takes that away. The mark itself
        // is drawn or removed by the WM_NCPAINT that the redraw brings, and an unchanged state
        // causes no repaint.
        if (wParam) m_caption |= 2;
        else m_caption &= ~2;
        if (before != m_caption)
          // the caption again (the view's pixels stay as they are)
          ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
        return 0;
      }
      break;
    case WM_SYSCOMMAND:
      // closing and minimising ask a pending free transformation to end; the frame stays when
      // the user keeps it
      if ((wParam & 0xFFF0) == SC_CLOSE || (wParam & 0xFFF0) == SC_MINIMIZE)
        if (auto *view = dynamic_cast<CLvex40View *>(GetActiveView()); view && !view->CanCloseTransform()) return 0;
      break;
    case WM_CLOSE:
      // the window of a document: the document may refuse (a transform, the save prompt); while
      // another window shows the document only this one goes (unasked), else the document closes
      // with its window (this frame is gone afterwards)
      if (auto *doc = dynamic_cast<CLvex40Doc *>(GetActiveDocument())) {
        if (!doc->CanCloseFrame(this)) return 0;
        bool others = false;
        POSITION pos = doc->GetFirstViewPosition();
        // Stops at the first view that sits in another frame. Two views inside this same frame do
        // not count as another window, so closing it still closes the document.
        while (pos && !others) {
          CFrameWnd *f = doc->GetNextView(pos)->GetParentFrame();
          others = f && f != this;
        }
        if (!others) {
          doc->OnCloseDocument();
          return 0;
        }
        // The view's handle must be taken off the list while the view exists. WM_MDIDESTROY
        // destroys this frame, so nothing may touch a member after it.
        if (CView *v = GetActiveView()) App().m_imageWindows.Remove(v->m_hWnd);
        ::SendMessageA(::GetParent(m_hWnd), WM_MDIDESTROY, WPARAM(m_hWnd), 0);
        return 0;
      }
      break;
    case WM_LBUTTONDOWN: {
      int x = short(LOWORD(lParam)), y = short(HIWORD(lParam));
      // Kept for the whole drag, because the release has to know which ruler the drag began on,
      // wherever the pointer is by then.
      m_dragHit = HitTestRulers(x, y);
      if (m_dragHit == 3) break;
      // The drag leads from the ruler out over the view; without the capture the moves and the
      // release would go to the view instead of this frame.
      SetCapture();
      m_rulerDrag = 1;
      CLvex40App &a = App();
      HCURSOR c = m_dragHit == 0 ? a.m_extraCursors[0] : m_dragHit == 1 ? a.m_extraCursors[1] : a.m_extraCursors[2];
      // The previous cursor is kept and set again on release; a cursor that was not loaded is
      // replaced by the system cross.
      m_keptCursor = ::SetCursor(c ? c : ::LoadCursorA(nullptr, IDC_CROSS));
      m_dragPoints.clear();
      // the view's new guide is horizontal from the top ruler, vertical from the left one; the
      // corner box moves the ruler origin
      CLvex40View *view = dynamic_cast<CLvex40View *>(GetActiveView());
      if (view) {
        if (m_dragHit == 2) view->m_draggingOrigin = 1;
        else view->m_guideOrientation = m_dragHit == 0 ? 1 : 0;
      }
      // Points are stored and passed on in view coordinates, the same for press, move and release.
      const POINT p = RulerPointInView(x, y);
      m_dragPoints.push_back(p);
      if (view) view->TrackGuide(p, FALSE);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (m_rulerDrag) {
        const POINT p = RulerPointInView(short(LOWORD(lParam)), short(HIWORD(lParam)));
        m_dragPoints.push_back(p);
        if (auto *view = dynamic_cast<CLvex40View *>(GetActiveView())) view->DrawGuideTracking(p);
        return 0;
      }
      break;
    case WM_LBUTTONUP:
      if (m_rulerDrag) {
        m_rulerDrag = 0;
        ::ReleaseCapture();
        ::SetCursor(m_keptCursor);
        int x = short(LOWORD(lParam)), y = short(HIWORD(lParam));
        int hit = HitTestRulers(x, y);
        POINT p = RulerPointInView(x, y);
        // Dropping the origin on a ruler gives a position along that ruler and none across it. The
        // other coordinate becomes the smallest LONG, which no pointer position yields: over the
        // top ruler y is replaced, over the left one x, over the corner box both.
        if (m_dragHit == 2) {
          if (hit == 0 || hit == 2) p.y = LONG(0x80000000);
          if (hit == 1 || hit == 2) p.x = LONG(0x80000000);
        }
        m_dragPoints.push_back(p);
        if (auto *view = dynamic_cast<CLvex40View *>(GetActiveView())) view->EndGuideTracking(p.x, p.y, FALSE);
        return 0;
      }
      break;
    case WM_LBUTTONDBLCLK:
      // The first click of the pair has already run as a complete origin drag with both
      // coordinates replaced. The second press ends here without starting another, and its release
      // finds m_rulerDrag at 0.
      if (HitTestRulers(short(LOWORD(lParam)), short(HIWORD(lParam))) == 2) return 0;
      break;
    default:
      break;
  }
  return CZelkoChildFrm::WindowProc(message, wParam, lParam);
}
