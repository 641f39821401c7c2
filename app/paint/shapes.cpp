// The rectangle, ellipse and polygon tools: an inverting outline while dragging or clicking,
// then an outline of dabs, a fill, or both, painted as one undo step.
#include "brush.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <lvex40doc.h>
#include <lvex40view.h>

POINT g_lastRubberPoint = {INT_MAX, 0};

namespace {
CLvex40View *ShapeActiveView() {
  HWND w = DocHost()->ActiveImageWindow();
  if (!w) w = ViewHost()->ActiveImageWindow();
  return PaintHost()->GetViewOfImageWnd(w);
}

// Q turned so that P..Q is a square, towards the pointer.
POINT ShapeSquare(POINT P, POINT Q) {
  const int dx = std::abs(Q.x - P.x), dy = std::abs(Q.y - P.y);
  if (dx < dy)
    Q.y = P.y + (Q.y >= P.y ? dx : -dx);
  else
    Q.x = P.x + (Q.x >= P.x ? dy : -dy);
  return Q;
}

RECT ShapeWindowBounds(CLvex40View *v, POINT P, POINT Q) {
  POINT c[4] = {v->ImageToClientPoint(P), v->ImageToClientPoint(POINT{Q.x, P.y}), v->ImageToClientPoint(Q),
                v->ImageToClientPoint(POINT{P.x, Q.y})};
  RECT r{c[0].x, c[0].y, c[0].x, c[0].y};
  for (const POINT &p : c) {
    r.left = std::min(r.left, p.x), r.right = std::max(r.right, p.x);
    r.top = std::min(r.top, p.y), r.bottom = std::max(r.bottom, p.y);
  }
  return r;
}
}  // namespace

// ---- rectangle -----------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CRectBrush, CPaintBrush)

CRectBrush::CRectBrush(const char *nameKey, int commandId, int width) : CPaintBrush(nameKey, commandId, width) {
  m_bUsePressure = 0;
  m_strCaption = PaintText(10137);
  m_hCursor = ::LoadCursorA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(0x14E));
}

void CRectBrush::OnLButtonDown(UINT flags, int x, int y) {
  // as the line tool: no dab at the press point
  m_bDabAtPress = 0;
  brush::OnLButtonDown(flags, x, y);
  if (m_bPainting) m_ptLastDab = POINT{INT_MIN / 4, INT_MIN / 4};
  m_ptEnd = m_ptLast;
}

void CRectBrush::OnMouseMove(UINT flags, int x, int y) {
  if (!(flags & MK_LBUTTON) || !m_bPainting) return;
  m_ptMouse = POINT{x, y};
  DrawOutline(x, y, (flags & MK_SHIFT) ? 1 : 0, m_bFirstDab ? 0 : 1);
  m_bFirstDab = 0;
}

void CRectBrush::OnKeyDown(UINT key, UINT) {
  if (!m_bPainting || m_bShiftDown || key != VK_SHIFT) return;
  m_bShiftDown = 1;
  DrawOutline(m_ptMouse.x, m_ptMouse.y, 1, m_bFirstDab ? 0 : 1);
  m_bFirstDab = 0;
}

void CRectBrush::OnKeyUp(UINT key, UINT) {
  if (!m_bPainting || !m_bShiftDown || key != VK_SHIFT) return;
  m_bShiftDown = 0;
  DrawOutline(m_ptMouse.x, m_ptMouse.y, 0, m_bFirstDab ? 0 : 1);
  m_bFirstDab = 0;
}

void CRectBrush::DrawOutline(int x, int y, int constrain, int erase) {
  if (!m_pView) return;
  POINT q{x, y};
  WindowToImage(&q);
  if (erase) HideFeedback();
  if (constrain) q = ShapeSquare(m_ptLast, q);
  HDC dc = ::GetDC(m_pView->m_hWnd);
  if (dc) {
    const int old = ::SetROP2(dc, R2_NOT);
    RECT r = ShapeWindowBounds(m_pView, m_ptLast, q);
    POINT pts[5] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}, {r.left, r.top}};
    ::Polyline(dc, pts, 5);
    ::SetROP2(dc, old);
    ::ReleaseDC(m_pView->m_hWnd, dc);
  }
  m_ptEnd = q;
}

void CRectBrush::HideFeedback() {
  if (m_bFirstDab || !m_pView) return;
  RECT b = ShapeWindowBounds(m_pView, m_ptLast, m_ptEnd);
  HRGN rgn = ::CreateRectRgn(b.left, b.top, b.right, b.top + 1);
  const RECT strips[3] = {{b.right, b.top, b.right + 1, b.bottom},
                          {b.left, b.bottom, b.right + 1, b.bottom + 1},
                          {b.left, b.top, b.left + 1, b.bottom}};
  for (const RECT &s : strips) {
    HRGN r = ::CreateRectRgnIndirect(&s);
    ::CombineRgn(rgn, rgn, r, RGN_OR);
    ::DeleteObject(r);
  }
  ::InvalidateRgn(m_pView->m_hWnd, rgn, TRUE);
  ::DeleteObject(rgn);
  ::UpdateWindow(m_pView->m_hWnd);
}

void CRectBrush::OnLButtonUp(UINT flags, int x, int y) {
  if (!m_bPainting || !m_pView) {
    brush::OnLButtonUp(flags, x, y);
    return;
  }
  POINT p{x, y};
  WindowToImage(&p);
  if (p.x == m_ptLast.x && p.y == m_ptLast.y) {
    HideFeedback();
    brush::OnLButtonUp(flags, x, y);
    return;
  }
  CLvex40Doc *doc = Document();
  if (doc) doc->CreateBackup(PaintText(m_nShapeUndoID));
  HideFeedback();
  m_bFirstDab = 0;
  if (flags & MK_SHIFT) p = m_ptEnd;
  if (!PaintShape(m_ptLast.x, m_ptLast.y, p.x, p.y)) {
    if (m_pStrokeLayer) MergeStrokeLayer(m_pView, m_pLayer, 1);
    // nothing was painted: the step goes again
    if (doc) doc->RevertLastBackup();
  }
  brush::OnLButtonUp(flags, x, y);
}

int CRectBrush::FillRect(const RECT &rc, COLORREF colour, bool (*inside)(const CRectBrush *, int, int)) {
  if (!m_pStrokeLayer || !m_pStrokeWA || !m_pixStroke || !m_pixStrokeAlpha) return 0;
  const int type = m_pStrokeWA->GetType();
  if (type != 8 && type != 16 && type != 32 && type != 64) return 0;
  const RECT L = m_layerOptions.rect, S = m_pStrokeLayer->Rect();
  RECT a;
  if (!IntersectImageRect(&a, rc, L)) return 1;
  if (!IntersectImageRect(&a, a, S)) return 1;
  const unsigned R = GetRValue(colour), G = GetGValue(colour), B = GetBValue(colour);
  const unsigned grey = (30 * R + 59 * G + 11 * B) / 100;
  const int pw = m_pPaperWA ? m_pPaperWA->GetW() : 0, ph = m_pPaperWA ? m_pPaperWA->GetH() : 0;
  for (int y = a.top; y < a.bottom; ++y) {
    const int ly = y - L.top;
    BYTE *crow = m_pixStroke->GetWriteRow(y - S.top);
    BYTE *qrow = m_pixStrokeAlpha->GetWriteRow(y - S.top);
    BYTE *xrow = m_pixStrokeExtra ? m_pixStrokeExtra->GetWriteRow(y - S.top) : nullptr;
    const BYTE *prow = (m_pixPaper && ph > 0) ? m_pixPaper->GetReadRow(((ly % ph) + ph) % ph) : nullptr;
    for (int x = a.left; x < a.right; ++x) {
      const int lx = x - L.left, sx = x - S.left;
      if (inside && !inside(this, lx, ly)) {
        if (xrow) xrow[sx] = 0;
        continue;
      }
      int c = GetMaskValueXY(lx, ly);
      if (prow) c = (255 - prow[((lx % pw) + pw) % pw]) * c / 255;
      if (c) {
        switch (type) {
          case 8: crow[sx] = BYTE(grey); break;
          case 16: crow[3 * sx] = BYTE(B), crow[3 * sx + 1] = BYTE(G), crow[3 * sx + 2] = BYTE(R); break;
          case 32: crow[2 * sx] = 0, crow[2 * sx + 1] = BYTE(grey); break;
          case 64:
            for (int k = 0; k < 3; ++k) crow[6 * sx + 2 * k] = 0;
            crow[6 * sx + 1] = BYTE(B), crow[6 * sx + 3] = BYTE(G), crow[6 * sx + 5] = BYTE(R);
            break;
        }
        qrow[sx] = 255;
      }
      if (xrow) xrow[sx] = BYTE(c);
    }
  }
  return 1;
}

int CRectBrush::PaintShape(int x0, int y0, int x1, int y1) {
  CLvex40Doc *doc = Document();
  if (!doc) return 0;
  if (m_nStyle == 1 || m_nStyle == 2) {
    RECT f{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + 1, std::max(y0, y1) + 1};
    RECT image{0, 0, doc->ImageWidth(), doc->ImageHeight()};
    if (IntersectImageRect(&f, f, image)) {
      const RECT &L = m_layerOptions.rect;
      if (!m_bConfined && (f.left < L.left || f.top < L.top || f.right > L.right || f.bottom > L.bottom) &&
          !GrowLayer(f.left, f.top, f.right, f.bottom))
        return 0;
      if (!PrepareStrokeLayer(f, 0)) return 0;
      if (!FillRect(f, m_nStyle == 1 ? m_crFore : m_crBack)) return 0;
    }
  }
  if (m_nStyle == 0 || m_nStyle == 2) {
    const LPARAM me = reinterpret_cast<LPARAM>(static_cast<brush *>(this));
    ::LineDDA(x0, y0, x1, y0, OutlineDDAProc, me);
    ::LineDDA(x1, y0, x1, y1, OutlineDDAProc, me);
    ::LineDDA(x1, y1, x0, y1, OutlineDDAProc, me);
    ::LineDDA(x0, y1, x0, y0, OutlineDDAProc, me);
  }
  if (m_pStrokeLayer) {
    RECT r = m_pStrokeLayer->Rect();
    doc->InvalidateImageRect(&r, 0, 1);
  }
  return 1;
}

// ---- ellipse -------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CEllipseBrush, CRectBrush)

CEllipseBrush::CEllipseBrush(const char *nameKey, int commandId, int width) : CRectBrush(nameKey, commandId, width) {
  m_strCaption = PaintText(10139);
  m_hCursor = ::LoadCursorA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(0x150));
  m_nShapeUndoID = 171;
}

void CEllipseBrush::DrawOutline(int x, int y, int constrain, int erase) {
  if (!m_pView) return;
  POINT q{x, y};
  WindowToImage(&q);
  if (erase) HideFeedback();
  if (constrain) q = ShapeSquare(m_ptLast, q);
  HDC dc = ::GetDC(m_pView->m_hWnd);
  if (dc) {
    const int old = ::SetROP2(dc, R2_NOT);
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(HOLLOW_BRUSH));
    POINT a = m_pView->ImageToClientPoint(m_ptLast), b = m_pView->ImageToClientPoint(q);
    ::Ellipse(dc, std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
    ::SelectObject(dc, oldBrush);
    ::SetROP2(dc, old);
    ::ReleaseDC(m_pView->m_hWnd, dc);
  }
  m_ptEnd = q;
}

void CEllipseBrush::HideFeedback() {
  if (m_bFirstDab || !m_pView) return;
  POINT a = m_pView->ImageToClientPoint(m_ptLast), b = m_pView->ImageToClientPoint(m_ptEnd);
  RECT r{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1};
  ::InvalidateRect(m_pView->m_hWnd, &r, TRUE);
  ::UpdateWindow(m_pView->m_hWnd);
}

bool CEllipseBrush::IsInside(const CRectBrush *b, int x, int y) {
  const int a = b->m_fill[0], t = b->m_fill[1], c = b->m_fill[2], d = b->m_fill[3];
  if (const_cast<CRectBrush *>(b)->GetMaskValueXY(x, y) == 0) return false;
  const int rx = std::abs(c - a) / 2, ry = std::abs(d - t) / 2;
  if (rx == 0 || ry == 0) return false;
  const float mx = float(int(x - (a + (c - a) * 0.5))), my = float(int(y - (t + (d - t) * 0.5)));
  const float frx = float(rx), fry = float(ry);
  if (rx > ry) {
    const float k = my * frx / fry;
    return mx * mx <= frx * frx - k * k;
  }
  const float k = mx * fry / frx;
  return my * my <= fry * fry - k * k;
}

int CEllipseBrush::PaintShape(int x0, int y0, int x1, int y1) {
  CLvex40Doc *doc = Document();
  if (!doc) return 0;
  if (m_nStyle == 1 || m_nStyle == 2) {
    RECT f{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + 1, std::max(y0, y1) + 1};
    RECT image{0, 0, doc->ImageWidth(), doc->ImageHeight()};
    if (IntersectImageRect(&f, f, image)) {
      const RECT &L = m_layerOptions.rect;
      if (!m_bConfined && (f.left < L.left || f.top < L.top || f.right > L.right || f.bottom > L.bottom) &&
          !GrowLayer(f.left, f.top, f.right, f.bottom))
        return 0;
      if (!PrepareStrokeLayer(f, 0)) return 0;
      const RECT &L2 = m_layerOptions.rect;
      m_fill[0] = x0 - L2.left, m_fill[1] = y0 - L2.top, m_fill[2] = x1 - L2.left, m_fill[3] = y1 - L2.top;
      // every pixel type the rectangle fills (16-bit images included)
      if (!FillRect(f, m_nStyle == 1 ? m_crFore : m_crBack, &CEllipseBrush::IsInside)) return 0;
    }
  }
  if (m_nStyle == 0 || m_nStyle == 2) {
    const LPARAM me = reinterpret_cast<LPARAM>(static_cast<brush *>(this));
    const int my = y0 + (y1 - y0 + 1) / 2, mx = x0 + (x1 - x0 + 1) / 2;
    const RECT keep = g_arcBounds;
    DrawQuarterArc(x0, my, x0, y0, mx, y0, OutlineDDAProc, me);
    DrawQuarterArc(mx, y0, x1, y0, x1, my, OutlineDDAProc, me);
    DrawQuarterArc(x1, my, x1, y1, mx, y1, OutlineDDAProc, me);
    DrawQuarterArc(mx, y1, x0, y1, x0, my, OutlineDDAProc, me);
    g_arcBounds = keep;
  }
  if (m_pStrokeLayer) {
    RECT r = m_pStrokeLayer->Rect();
    doc->InvalidateImageRect(&r, 0, 1);
  }
  return 1;
}

// ---- polygon -------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CPolygonBrush, CRectBrush)

CPolygonBrush::CPolygonBrush(const char *nameKey, int commandId, int width) : CRectBrush(nameKey, commandId, width) {
  m_strCaption = PaintText(10140);
  m_hCursor = ::LoadCursorA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(0x152));
  m_nShapeUndoID = 172;
}

void CPolygonBrush::DrawPolyline() {
  if (!m_pView || m_xs.empty()) return;
  HDC dc = ::GetDC(m_pView->m_hWnd);
  if (!dc) return;
  const int old = ::SetROP2(dc, R2_NOT);
  std::vector<POINT> pts;
  for (size_t i = 0; i < m_xs.size(); ++i) pts.push_back(m_pView->ImageToClientPoint(POINT{m_xs[i], m_ys[i]}));
  ::Polyline(dc, pts.data(), int(pts.size()));
  ::SetROP2(dc, old);
  ::ReleaseDC(m_pView->m_hWnd, dc);
}

namespace {
void PolyRubberBand(CLvex40View *v, const std::vector<int> &xs, const std::vector<int> &ys, POINT pointer) {
  if (!v || xs.empty()) return;
  HDC dc = ::GetDC(v->m_hWnd);
  if (!dc) return;
  const int old = ::SetROP2(dc, R2_NOT);
  std::vector<POINT> pts;
  for (size_t i = 0; i + 1 < xs.size(); ++i) pts.push_back(v->ImageToClientPoint(POINT{xs[i], ys[i]}));
  if (pts.size() > 1) ::Polyline(dc, pts.data(), int(pts.size()));
  POINT a = v->ImageToClientPoint(POINT{xs.back(), ys.back()}), b = v->ImageToClientPoint(pointer);
  ::MoveToEx(dc, a.x, a.y, nullptr);
  ::LineTo(dc, b.x, b.y);
  ::SetROP2(dc, old);
  ::ReleaseDC(v->m_hWnd, dc);
}
}  // namespace

void CPolygonBrush::OnLButtonDown(UINT flags, int x, int y) {
  CLvex40View *view = ShapeActiveView();
  if (!CanPaintActiveLayer(view)) {
    m_xs.clear();
    m_ys.clear();
    return;
  }
  POINT p = view->ClientToImage(POINT{x, y});
  m_xs.push_back(p.x);
  m_ys.push_back(p.y);
  if (m_xs.size() == 1) {
    m_bDabAtPress = 0;
    brush::OnLButtonDown(flags, x, y);
    if (m_bPainting) {
      ::SetCapture(m_pView->m_hWnd);
      g_lastRubberPoint.x = INT_MAX;
      m_ptLastDab = POINT{INT_MIN / 4, INT_MIN / 4};
    } else {
      m_xs.clear();
      m_ys.clear();
    }
  }
}

void CPolygonBrush::OnMouseMove(UINT flags, int x, int y) {
  if (!m_bPainting || !m_pView) return;
  POINT p{x, y};
  WindowToImage(&p);
  if (flags & MK_LBUTTON) {
    DrawPolyline();
    m_xs.push_back(p.x);
    m_ys.push_back(p.y);
    g_lastRubberPoint = p;
    DrawPolyline();
  } else {
    if (g_lastRubberPoint.x != INT_MAX) PolyRubberBand(m_pView, m_xs, m_ys, g_lastRubberPoint);
    PolyRubberBand(m_pView, m_xs, m_ys, p);
    g_lastRubberPoint = p;
  }
}

void CPolygonBrush::OnLButtonUp(UINT, int, int) {}

void CPolygonBrush::OnLButtonDblClk(UINT flags, int x, int y) {
  if (!m_bPainting) return;
  if (m_xs.empty()) {
    OnLButtonDown(flags, x, y);
    return;
  }
  ::ReleaseCapture();
  DrawPolyline();
  RECT client;
  ::GetClientRect(m_pView->m_hWnd, &client);
  POINT w{x, y};
  if (::PtInRect(&client, w)) {
    m_xs.push_back(m_xs.front());
    m_ys.push_back(m_ys.front());
    m_bFirstDab = 0;
    CLvex40Doc *doc = Document();
    const int before = doc ? doc->Backups().UndoCount() : 0;
    if (doc) doc->CreateBackup(PaintText(m_nShapeUndoID));
    if (!PaintShape(0, 0, 0, 0) && doc && doc->Backups().UndoCount() > before) doc->RevertLastBackup();
  }
  brush::OnLButtonUp(flags, x, y);
  m_xs.clear();
  m_ys.clear();
}

RECT CPolygonBrush::GetBounds() const {
  RECT r{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  for (size_t i = 0; i < m_xs.size(); ++i) {
    int x = m_xs[i], y = m_ys[i];
    if (m_bConfined) {
      // the bounds are held to the layer; the clicked points stay as they are
      const RECT &L = m_layerOptions.rect;
      x = std::max<int>(L.left, std::min<int>(x, L.right - 1));
      y = std::max<int>(L.top, std::min<int>(y, L.bottom - 1));
    }
    r.left = std::min<LONG>(r.left, x), r.top = std::min<LONG>(r.top, y);
    r.right = std::max<LONG>(r.right, x), r.bottom = std::max<LONG>(r.bottom, y);
  }
  if (m_xs.empty()) return RECT{0, 0, 0, 0};
  r.right += 1, r.bottom += 1;
  return r;
}

namespace {
bool PolyInside(const CRectBrush *b, int x, int y) {
  if (const_cast<CRectBrush *>(b)->GetMaskValueXY(x, y) == 0) return false;
  const int ix = x + b->m_layerOptions.rect.left - b->m_polyLeft, iy = y + b->m_layerOptions.rect.top - b->m_polyTop;
  if (ix < 0 || iy < 0 || ix >= b->m_polyW || iy >= b->m_polyH) return false;
  return b->m_polyMask[size_t(iy) * size_t(b->m_polyStride) + size_t(ix)] == 255;
}
}  // namespace

int CPolygonBrush::PaintShape(int, int, int, int) {
  CLvex40Doc *doc = Document();
  if (!doc || m_xs.size() < 2) return 0;
  RECT b = GetBounds();
  if (!m_bConfined) {
    RECT image{0, 0, doc->ImageWidth(), doc->ImageHeight()};
    if (!IntersectImageRect(&b, b, image)) return 0;
    const RECT &L = m_layerOptions.rect;
    if ((b.left < L.left || b.top < L.top || b.right > L.right || b.bottom > L.bottom) &&
        !GrowLayer(b.left, b.top, b.right, b.bottom))
      return 0;
  }
  if (!PrepareStrokeLayer(b, 0)) return 0;
  const COLORREF colour = m_nStyle == 1 ? m_crFore : m_crBack;
  int ok = 1;
  if (m_nStyle == 1 || m_nStyle == 2) {
    const int w = b.right - b.left, h = b.bottom - b.top;
    const int stride = ((w + 3) / 4) * 4;
    ok = 0;
    HDC screen = ::GetDC(nullptr);
    HDC mem = ::CreateCompatibleDC(screen);
    struct {
      BITMAPINFOHEADER h;
      RGBQUAD pal[256];
    } bi = {};
    bi.h.biSize = sizeof(BITMAPINFOHEADER);
    bi.h.biWidth = w;
    bi.h.biHeight = h;
    bi.h.biPlanes = 1;
    bi.h.biBitCount = 8;
    for (int i = 0; i < 256; ++i) bi.pal[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    void *bits = nullptr;
    HBITMAP bmp = mem ? ::CreateDIBSection(mem, reinterpret_cast<BITMAPINFO *>(&bi), DIB_RGB_COLORS, &bits, nullptr, 0)
                      : nullptr;
    if (bmp && bits) {
      std::memset(bits, 0, size_t(stride) * size_t(h));
      HGDIOBJ oldBmp = ::SelectObject(mem, bmp);
      HGDIOBJ oldPen = ::SelectObject(mem, ::GetStockObject(NULL_PEN));
      HGDIOBJ oldBrush = ::SelectObject(mem, ::GetStockObject(WHITE_BRUSH));
      ::SetPolyFillMode(mem, ALTERNATE);
      // the bitmap is bottom-up: its memory row r is image row b.top + r
      std::vector<POINT> pts;
      for (size_t i = 0; i < m_xs.size(); ++i) pts.push_back(POINT{m_xs[i] - b.left, b.bottom - 1 - m_ys[i]});
      ::Polygon(mem, pts.data(), int(pts.size()));
      ::GdiFlush();
      m_polyMask = static_cast<const BYTE *>(bits);
      m_polyStride = stride, m_polyLeft = b.left, m_polyTop = b.top, m_polyW = w, m_polyH = h;
      // every pixel type the rectangle fills (16-bit images included)
      ok = FillRect(b, colour, PolyInside);
      m_polyMask = nullptr;
      ::SelectObject(mem, oldBrush);
      ::SelectObject(mem, oldPen);
      ::SelectObject(mem, oldBmp);
    }
    if (bmp) ::DeleteObject(bmp);
    if (mem) ::DeleteDC(mem);
    if (screen) ::ReleaseDC(nullptr, screen);
  }
  if (ok) {
    const LPARAM me = reinterpret_cast<LPARAM>(static_cast<brush *>(this));
    for (size_t i = 0; i + 1 < m_xs.size(); ++i) ::LineDDA(m_xs[i], m_ys[i], m_xs[i + 1], m_ys[i + 1], OutlineDDAProc, me);
  } else if (m_pStrokeLayer) {
    MergeStrokeLayer(m_pView, m_pLayer, 1);
  }
  if (m_pStrokeLayer) {
    RECT r = m_pStrokeLayer->Rect();
    doc->InvalidateImageRect(&r, 0, 1);
  }
  return ok;
}
