// The line and curve tools, the quarter-ellipse walk they and the ellipse share, and the
// inverting feedback of a line on the view window.
#include "brush.h"

#include <climits>
#include <cstdlib>

#include <lvex40doc.h>
#include <lvex40view.h>

// Lets the user drag out a straight line, or drag a line and then bend it with a second drag, and
// paints the result as a run of brush dabs on release. While the mouse moves, an outline goes
// straight onto the window and is erased by invalidating the pixels it covered; the dabs are laid
// at the final release, after a backup. Both tools feed image points one by one to OutlineDDAProc,
// the line from LineDDA and the curve from DrawQuarterArc. That walk also widens g_arcBounds, so a
// caller has to reset it beforehand or restore it afterwards.
RECT g_arcBounds = {0, 0, 0, 0};

// The curve leaves (x0, y0) towards (xc, yc) and arrives at (x1, y1) from that direction. From (0,
// 0) by (100, 0) to (100, 100), x follows 100 sin t and y follows 100 - 100 cos t, so half way it
// is near (71, 29).
void DrawQuarterArc(int x0, int y0, int xc, int yc, int x1, int y1, LINEDDAPROC callback, LPARAM data) {
  // 16.16 fixed point, rotated by 1/1024 radian a step (1609 steps make about pi / 2)
  long long ux = (static_cast<long long>(xc) - x0) * 65536, rx = (static_cast<long long>(xc) - x1) * 65536;
  // The added 32768 is half a pixel, so the later shift by 16 rounds to the nearest pixel instead
  // of down.
  long long bx = static_cast<long long>(x0) * 65536 - rx + 32768;
  long long uy = (static_cast<long long>(yc) - y0) * 65536, ry = (static_cast<long long>(yc) - y1) * 65536;
  long long by = static_cast<long long>(y0) * 65536 - ry + 32768;
  long long px = -1, py = -1;
  for (int i = 0; i < 1609; ++i) {
    const long long x = (bx + rx) >> 16, y = (by + ry) >> 16;
    // Many steps can fall on one pixel, so a point equal to the previous one is not reported
    // again.
    if ((x != px || y != py) && callback) callback(int(x), int(y), data);
    ux -= rx >> 10;
    uy -= ry >> 10;
    // Takes ux as just updated; with its old value the radius would grow a little at each step and
    // the curve would drift off its end point.
    rx += ux >> 10;
    ry += uy >> 10;
    px = x, py = y;
    if (x <= g_arcBounds.left) g_arcBounds.left = LONG(x);
    if (x >= g_arcBounds.right) g_arcBounds.right = LONG(x);
    if (y <= g_arcBounds.top) g_arcBounds.top = LONG(y);
    if (y >= g_arcBounds.bottom) g_arcBounds.bottom = LONG(y);
  }
}

// The data must have been a brush pointer when it was packed, which is why callers cast to brush
// first: the cast back adjusts nothing.
void CALLBACK OutlineDDAProc(int x, int y, LPARAM brushPtr) { reinterpret_cast<brush *>(brushPtr)->PlaceDab(x, y, 0); }

namespace {
struct LineBand {
  HRGN rgn = nullptr;
};
void CALLBACK LineBandStep(int x, int y, LPARAM data) {
  LineBand *b = reinterpret_cast<LineBand *>(data);
  // The right and bottom edges are exclusive, so (10, 10) gives the pixels 9 to 11 both ways. The
  // margin covers pixels where LineTo and LineDDA may differ.
  HRGN r = ::CreateRectRgn(x - 1, y - 1, x + 2, y + 2);
  if (!b->rgn) {
    b->rgn = r;
  } else {
    ::CombineRgn(b->rgn, b->rgn, r, RGN_OR);
    ::DeleteObject(r);
  }
}

// An inverting line between two image points on the view window.
void LineXorLine(CLvex40View *v, POINT a, POINT b) {
  if (!v) return;
  HDC dc = ::GetDC(v->m_hWnd);
  if (!dc) return;
  const int old = ::SetROP2(dc, R2_NOT);
  POINT wa = v->ImageToClientPoint(a), wb = v->ImageToClientPoint(b);
  ::MoveToEx(dc, wa.x, wa.y, nullptr);
  ::LineTo(dc, wb.x, wb.y);
  ::SetROP2(dc, old);
  ::ReleaseDC(v->m_hWnd, dc);
}

// LineArcPixels sets one of the two: dc to draw the pixels, rgn to collect them for repainting.
struct ArcPixels {
  HDC dc = nullptr;
  HRGN rgn = nullptr;
};
void CALLBACK ArcPixelStep(int x, int y, LPARAM data) {
  ArcPixels *a = reinterpret_cast<ArcPixels *>(data);
  if (a->dc) ::SetPixel(a->dc, x, y, RGB(0, 0, 0));
  if (a->rgn) {
    HRGN r = ::CreateRectRgn(x, y, x + 1, y + 1);
    ::CombineRgn(a->rgn, a->rgn, r, RGN_OR);
    ::DeleteObject(r);
  }
}

// The curve's preview pixels (drawn, or collected and repainted), walked in window points.
void LineArcPixels(CLvex40View *v, POINT s, POINT c, POINT e, bool draw) {
  if (!v) return;
  const RECT keep = g_arcBounds;
  POINT ws = v->ImageToClientPoint(s), wc = v->ImageToClientPoint(c), we = v->ImageToClientPoint(e);
  ArcPixels a;
  if (draw) {
    a.dc = ::GetDC(v->m_hWnd);
    if (!a.dc) return;
  } else {
    // CombineRgn needs an existing destination region, hence the empty one.
    a.rgn = ::CreateRectRgn(0, 0, 0, 0);
  }
  DrawQuarterArc(ws.x, ws.y, wc.x, wc.y, we.x, we.y, ArcPixelStep, reinterpret_cast<LPARAM>(&a));
  g_arcBounds = keep;  // window points are not the curve's bounds
  if (a.dc) ::ReleaseDC(v->m_hWnd, a.dc);
  if (a.rgn) {
    ::InvalidateRgn(v->m_hWnd, a.rgn, TRUE);
    ::UpdateWindow(v->m_hWnd);
    ::DeleteObject(a.rgn);
  }
}
}  // namespace

void InvalidateLineBand(CLvex40View *view, int x0, int y0, int x1, int y1) {
  if (!view) return;
  POINT a = view->ImageToClientPoint(POINT{x0, y0}), b = view->ImageToClientPoint(POINT{x1, y1});
  LineBand band;
  ::LineDDA(a.x, a.y, b.x, b.y, LineBandStep, reinterpret_cast<LPARAM>(&band));
  // LineDDA leaves out the last point, so a line of no length reports nothing and there is no
  // region to repaint.
  if (band.rgn) {
    ::InvalidateRgn(view->m_hWnd, band.rgn, TRUE);
    ::UpdateWindow(view->m_hWnd);
    ::DeleteObject(band.rgn);
  }
}

BOOL CanPaintActiveLayer(CLvex40View *view) {
  CLvex40Doc *doc = view ? view->Doc() : nullptr;
  CLayer *l = doc ? doc->GetActiveLayer() : nullptr;
  if (!l) return FALSE;
  LAYEROPTIONS o = l->GetOptions();
  // Changes the local copy; the layer's own options stay as they are.
  if (doc->EditMode() == 2) o.maskEditing = TRUE;
  if (o.transparencyLock && o.maskEditing) {
    DocHost()->ShowMessageBox(PaintText(10449), nullptr, MB_OK);
    return FALSE;
  }
  return TRUE;
}

// ---- the line tool -------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CLine, CPaintBrush)

CLine::CLine(const char *nameKey, int commandId, int width) : CPaintBrush(nameKey, commandId, width) {
  m_bUsePressure = 0;
  m_strCaption = PaintText(10141);
  m_hCursor = ::LoadCursorA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(0x154));
}

void CLine::OnLButtonDown(UINT flags, int x, int y) {
  m_bDabAtPress = 0;
  brush::OnLButtonDown(flags, x, y);
  // the first dab of the line is laid at its start whatever the last stroke left
  if (m_bPainting) m_ptLastDab = POINT{INT_MIN / 4, INT_MIN / 4};
}

void CLine::OnMouseMove(UINT flags, int x, int y) {
  if (!(flags & MK_LBUTTON) || !m_bPainting || !m_pView) return;
  POINT p{x, y};
  WindowToImage(&p);
  if (m_bFirstDab)
    m_bFirstDab = 0;
  else
    HideFeedback();
  if (flags & MK_SHIFT) {
    // Shift drops the smaller offset: from (100, 100), a pointer at (140, 115) gives (140, 100).
    // Equal offsets give a horizontal line.
    if (std::abs(p.x - m_ptLast.x) < std::abs(p.y - m_ptLast.y))
      p.x = m_ptLast.x;
    else
      p.y = m_ptLast.y;
  }
  LineXorLine(m_pView, m_ptLast, p);
  m_ptEnd = p;
}

void CLine::HideFeedback() {
  if (m_bFirstDab || !m_pView) return;
  InvalidateLineBand(m_pView, m_ptLast.x, m_ptLast.y, m_ptEnd.x, m_ptEnd.y);
}

void CLine::OnLButtonUp(UINT flags, int x, int y) {
  if (!m_bPainting || !m_pView) {
    brush::OnLButtonUp(flags, x, y);
    return;
  }
  POINT p{x, y};
  WindowToImage(&p);
  // The snapping is done in OnMouseMove, so the end stored there is reused.
  if (flags & MK_SHIFT) p = m_ptEnd;
  CLvex40Doc *doc = Document();
  if (doc) doc->CreateBackup(PaintText(69));
  // Must run before m_bFirstDab is cleared: while that flag is set no outline was drawn, and
  // HideFeedback relies on it to do nothing.
  HideFeedback();
  m_bFirstDab = 0;  // the step is recorded
  ::LineDDA(m_ptLast.x, m_ptLast.y, p.x, p.y, OutlineDDAProc, reinterpret_cast<LPARAM>(static_cast<brush *>(this)));
  if (doc) {
    // Widened by the dab size because dabs reach beyond the line: (10, 20) to (50, 5) with a 12 x
    // 12 dab gives -2, -7, 62, 32 before clipping to the image.
    RECT r{std::min(m_ptLast.x, p.x) - m_nDabW, std::min(m_ptLast.y, p.y) - m_nDabH, std::max(m_ptLast.x, p.x) + m_nDabW,
           std::max(m_ptLast.y, p.y) + m_nDabH};
    RECT image{0, 0, doc->ImageWidth(), doc->ImageHeight()};
    if (IntersectImageRect(&r, r, image)) doc->InvalidateImageRect(&r, 0, 1);
  }
  brush::OnLButtonUp(flags, x, y);
}

// ---- the curve tool ------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CCurve, CPaintBrush)

CCurve::CCurve(const char *nameKey, int commandId, int width) : CPaintBrush(nameKey, commandId, width) {
  m_bUsePressure = 0;
  m_strCaption = PaintText(10142);
  m_hCursor = ::LoadCursorA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(0x156));
}

// The first press starts the stroke and anchors the line; once m_bHaveEnd is set, the next press
// replaces the straight outline with a curve whose control point is the pointer.
void CCurve::OnLButtonDown(UINT flags, int x, int y) {
  HWND w = DocHost()->ActiveImageWindow();
  if (!w) w = ViewHost()->ActiveImageWindow();
  CLvex40View *view = PaintHost()->GetViewOfImageWnd(w);
  if (!CanPaintActiveLayer(view)) return;
  m_bPressed = 1;
  if (!m_bHaveEnd) {
    m_bDabAtPress = 0;
    brush::OnLButtonDown(flags, x, y);
    // A far-off last dab, as in the line tool; the quarter of INT_MIN leaves room to subtract
    // image coordinates without overflow.
    if (m_bPainting) m_ptLastDab = POINT{INT_MIN / 4, INT_MIN / 4};
    return;
  }
  if (!m_pView) return;
  POINT p{x, y};
  WindowToImage(&p);
  InvalidateLineBand(m_pView, m_ptLast.x, m_ptLast.y, m_ptFixedEnd.x, m_ptFixedEnd.y);
  m_ptControl = p;
  LineArcPixels(m_pView, m_ptLast, m_ptControl, m_ptFixedEnd, true);
}

void CCurve::OnMouseMove(UINT flags, int x, int y) {
  if (!(flags & MK_LBUTTON) || !m_bPainting || !m_pView) return;
  POINT p{x, y};
  WindowToImage(&p);
  if (m_bFirstDab)
    m_bFirstDab = 0;
  else if (!m_bHaveEnd)
    InvalidateLineBand(m_pView, m_ptLast.x, m_ptLast.y, m_ptEnd.x, m_ptEnd.y);
  if (!m_bHaveEnd) {
    LineXorLine(m_pView, m_ptLast, p);
    m_ptEnd = p;
  } else {
    // Has to come before m_ptControl changes, since the old outline is found again by walking the
    // same curve.
    HideFeedback();
    m_ptControl = p;
    LineArcPixels(m_pView, m_ptLast, m_ptControl, m_ptFixedEnd, true);
  }
}

void CCurve::HideFeedback() {
  if (m_bFirstDab || !m_pView) return;
  if (m_bHaveEnd)
    LineArcPixels(m_pView, m_ptLast, m_ptControl, m_ptFixedEnd, false);
  else
    InvalidateLineBand(m_pView, m_ptLast.x, m_ptLast.y, m_ptEnd.x, m_ptEnd.y);
}

void CCurve::OnLButtonUp(UINT flags, int x, int y) {
  // m_bPressed is clear if CanPaintActiveLayer refused the press, so that release is ignored.
  if (!m_bPressed || !m_bPainting || !m_pView) return;
  m_bPressed = 0;
  POINT p{x, y};
  WindowToImage(&p);
  // The first release fixes the end and returns without calling the base class or making a backup,
  // leaving the stroke open for the bending drag.
  if (!m_bHaveEnd) {
    m_bHaveEnd = 1;
    m_ptFixedEnd = p;
    if (m_bFirstDab) {
      // no move drew the line yet: the end point is fixed all the same
      m_bFirstDab = 0;
      m_ptEnd = p;
    }
    return;
  }
  // The curve keeps the control point of the last press or move; the release point does not change
  // it.
  HideFeedback();
  CLvex40Doc *doc = Document();
  if (doc) doc->CreateBackup(PaintText(169));
  m_bFirstDab = 0;
  // Inverted limits, so the first point walked replaces all four sides.
  g_arcBounds = RECT{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  DrawQuarterArc(m_ptLast.x, m_ptLast.y, m_ptControl.x, m_ptControl.y, m_ptFixedEnd.x, m_ptFixedEnd.y,
                 OutlineDDAProc, reinterpret_cast<LPARAM>(static_cast<brush *>(this)));
  if (doc) {
    RECT r{g_arcBounds.left - m_nSize, g_arcBounds.top - m_nSize, g_arcBounds.right + m_nSize,
           g_arcBounds.bottom + m_nSize};
    doc->InvalidateImageRect(&r, 0, 1);
  }
  brush::OnLButtonUp(flags, x, y);
  // The next press starts a new line again.
  m_bHaveEnd = 0;
}
