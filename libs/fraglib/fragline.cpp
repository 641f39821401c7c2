// Line fragments (what a pen of a given width and style paints along a segment) and the
// empty fragment (no selection; everything when inverted).
#include <algorithm>
#include <climits>
#include <cmath>

#include "fraginternal.h"

using namespace ZkWA2000;

namespace frg {
namespace {

// Keeps a line as two end points, a pen width and a style, and paints it into masks in one of two
// ways: LineDraw sends solid antialiased lines to DrawLineAA, which fills a four-cornered polygon,
// and the others through a platform pen on a temporary bitmap. The bound is computed from the
// ends, and moving the line goes through that bound. The empty fragment has a zero bound and draws
// nothing. Both kinds reach the generic code through their operation tables and are built on the
// stack for CreateFragmentIndirect.
FRGLINEREC *AsLine(FRAGMENT *f) { return reinterpret_cast<FRGLINEREC *>(f); }

int LineBound(FRAGMENT *f, LVRECT *out) {
  const FRGLINEREC *l = AsLine(f);
  // Half the pen plus one pixel of margin: ends at x = 10 and 20 with width 5 give e = 3, so x = 7
  // and a bound width of 10 + 6 + 2 = 18.
  const long long e = l->width / 2 + 1;
  out->x = (int)std::clamp<long long>((long long)std::min(l->x1, l->x2) - e, INT_MIN, INT_MAX);
  out->y = (int)std::clamp<long long>((long long)std::min(l->y1, l->y2) - e, INT_MIN, INT_MAX);
  if (l->width < 1) {
    out->width = out->height = 0;
    return 1;
  }
  out->width = (int)std::min<long long>(std::llabs((long long)l->x2 - l->x1) + 2 * e + 2, INT_MAX);
  out->height = (int)std::min<long long>(std::llabs((long long)l->y2 - l->y1) + 2 * e + 2, INT_MAX);
  return 1;
}

// The point is the new corner of the bound, not of an end point. In the example of LineBound,
// moving to x = 0 shifts both ends by -7, to 3 and 13.
int LineSetOrigin(FRAGMENT *f, const POINT *p) {
  LVRECT b;
  LineBound(f, &b);
  FRGLINEREC *l = AsLine(f);
  const int dx = Sub(p->x, b.x), dy = Sub(p->y, b.y);
  l->x1 = Add(l->x1, dx);
  l->x2 = Add(l->x2, dx);
  l->y1 = Add(l->y1, dy);
  l->y2 = Add(l->y2, dy);
  return 1;
}

// The flag changes drawing only for style 0; LineDraw ignores it for other styles.
int LineAntialias(FRAGMENT *f, int on) {
  int old = AsLine(f)->antialias;
  AsLine(f)->antialias = on;
  return old;
}

// The slanted case stores ten times these values in a LONG. A coordinate then takes at most 10/16
// of the range and half the pen another 5/16, so the sum still fits.
bool Fits(long long v) { return v >= INT_MIN / 16 && v <= INT_MAX / 16; }

// The quadrilateral of an antialiased line, filled into the mask.
int DrawLineAA(FRGMASKREC *m, const FRGLINEREC *l, BYTE value) {
  if (l->width <= 0) return 1;
  const long long X1 = (long long)l->x1 - m->x, Y1 = (long long)l->y1 - m->y;
  const long long X2 = (long long)l->x2 - m->x, Y2 = (long long)l->y2 - m->y;
  const long long width = l->width;
  if (!Fits(X1) || !Fits(Y1) || !Fits(X2) || !Fits(Y2) || !Fits(width)) return 1;  // far beyond any mask
  WAINFO info;
  if (!FillWAInfo(m->wa, &info)) return 0;
  POINT pts[4];
  bool tenths;
  if (X1 != X2 && Y1 != Y2) {
    const long long hw = width / 2, DX = X2 - X1, DY = Y2 - Y1;
    const double L = std::sqrt((double)DX * DX + (double)DY * DY);
    // Offsets from the centre line to one long side, in tenths. For (0, 0) to (30, 40) with width
    // 4, L = 50, so sx = 16 and sy = 12.
    long long sx = (long long)std::trunc(std::llabs(DY) * (double)hw / L * 10);
    const long long sy = (long long)std::trunc(std::llabs(DX) * (double)hw / L * 10);
    double theta;
    long long P, Q;
    // Dividing by the larger difference keeps the quotient within -1 .. 1. Either branch makes P
    // and Q the full pen width across the line, about 32 and 24 in the same example.
    if (std::llabs(DX) > std::llabs(DY)) {
      theta = std::atan((double)DY / (double)DX);
      P = std::llabs((long long)std::trunc(std::sin(theta) * width * 10));
      Q = std::llabs((long long)std::trunc(std::cos(theta) * width * 10));
    } else {
      theta = std::atan((double)DX / (double)DY);
      P = std::llabs((long long)std::trunc(std::cos(theta) * width * 10));
      Q = std::llabs((long long)std::trunc(std::sin(theta) * width * 10));
    }
    // A negative angle means that x and y run in opposite directions, so the sideways offset has
    // to change sign.
    if (theta < 0) {
      P = -P;
      sx = -sx;
    }
    // The 5 moves from a pixel's corner to its centre. In the example the long sides pass the end
    // (305, 405) at (321, 393) and about (289, 417).
    const long long Ax = 10 * X2 + 5 + sx, Ay = 10 * Y2 + 5 - sy, Bx = 10 * X1 + 5 + sx, By = 10 * Y1 + 5 - sy;
    pts[0] = POINT{(LONG)Ax, (LONG)Ay};
    pts[1] = POINT{(LONG)Bx, (LONG)By};
    pts[2] = POINT{(LONG)(Bx - P), (LONG)(By + Q)};
    pts[3] = POINT{(LONG)(Ax - P), (LONG)(Ay + Q)};
    tenths = true;
  } else {
    long long left, right, top, bottom;
    // Upright and level lines use whole pixels, with right and bottom exclusive. An even pen
    // cannot be centred: with width 4 at position 10, a vertical line spans 8 to 12 and a
    // horizontal one 9 to 13.
    if (Y1 != Y2) {  // vertical
      left = X1 - width / 2;
      right = left + width;
      top = std::min(Y1, Y2);
      bottom = std::max(Y1, Y2) + 1;
    } else {  // horizontal, or a single point
      left = std::min(X1, X2);
      right = std::max(X1, X2) + 1;
      bottom = Y1 + width / 2 + 1;
      top = bottom - width;
    }
    pts[0] = POINT{(LONG)left, (LONG)top};
    pts[1] = POINT{(LONG)left, (LONG)bottom};
    pts[2] = POINT{(LONG)right, (LONG)bottom};
    pts[3] = POINT{(LONG)right, (LONG)top};
    tenths = false;
  }
  WAPIX *px = NewWAPIX(m->wa, 1);
  if (!px) return 0;
  try {
    FillPolygonAA(px, info.width, info.height, pts, 4, value, tenths);
  } catch (...) {
    delete px;
    return 0;
  }
  delete px;
  return 1;
}

int LineDraw(FRAGMENT *mask, FRAGMENT *f, int t) {
  if (t != 14 && t != 2) return 0;
  FRGMASKREC *m = AsMask(mask);
  const FRGLINEREC *l = AsLine(f);
  const BYTE value = t == 14 ? 255 : 0;
  if (l->style == 0 && l->antialias) return DrawLineAA(m, l, value);
  WAINFO info;
  if (!FillWAInfo(m->wa, &info)) return 0;
  const int H = info.height;
  const COLORREF white = RGB(255, 255, 255);
  const int X1 = Sub(l->x1, m->x), X2 = Sub(l->x2, m->x);
  // The bitmap is bottom-up, so y is flipped: in a mask of 100 rows, row 10 is drawn at y = 89.
  // The box below stays in mask rows.
  const int Y1 = Add(Sub(H - 1, l->y1), m->y), Y2 = Add(Sub(H - 1, l->y2), m->y);
  // what the pen can reach: the segment's box widened by the pen on each side
  const long long w = (long long)std::max(l->width, 1) + 2;
  const long long c0 = (long long)std::min(l->x1, l->x2) - m->x - w, c1 = (long long)std::max(l->x1, l->x2) - m->x + w + 1;
  const long long r0 = (long long)std::min(l->y1, l->y2) - m->y - w, r1 = (long long)std::max(l->y1, l->y2) - m->y + w + 1;
  const int style = l->style, width = l->width;
  // Painting is white even when value is 0, because painted pixels are recognised by being nonzero
  // and only then replaced by value.
  return PaintThroughDIB(mask, c0, r0, c1, r1, value, [&](HDC dc, int) {
    HPEN pen;
    if (style == 0) {
      LOGBRUSH lb{BS_SOLID, white, 0};
      pen = ExtCreatePen(0x10200, (DWORD)width, &lb, 0, nullptr);
    } else {
      pen = CreatePen(style, width, white);
    }
    if (!pen) return false;
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, X1, Y1, nullptr);
    LineTo(dc, X2, Y2);
    // The pen must be deselected before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(pen);
    return true;
  });
}

// ---- empty ---------------------------------------------------------------------------------

int EmptyBound(FRAGMENT *, LVRECT *out) {
  *out = LVRECT{0, 0, 0, 0};
  return 1;
}
// Succeeds without touching the mask for the two tables it knows; the inversion is not looked at
// here.
int EmptyDraw(FRAGMENT *, FRAGMENT *, int t) { return t == 14 || t == 2 ? 1 : 0; }
int EmptySetOrigin(FRAGMENT *, const POINT *) { return 1; }
// Uses the same answers as the ellipse, 1 inside and 2 outside, so an inverted empty fragment
// contains every point.
int EmptyPointTest(FRAGMENT *f, const POINT *) { return f->inverted ? 1 : 2; }

}  // namespace

// There is no point test or smoothing of its own here, so those null entries leave lines to the
// generic path.
extern const TypeOps kLineOps = {
    OpInitNothing, OpNothing,     LineBound, LineDraw,     nullptr,        LineSetOrigin, OpSwapNothing, LineAntialias,
    nullptr,       OpIsInverted,  OpSetInversion, nullptr, nullptr,        nullptr,       nullptr,       nullptr,
};

extern const TypeOps kEmptyOps = {
    OpInitNothing, OpNothing,    EmptyBound, EmptyDraw, nullptr, EmptySetOrigin, OpSwapNothing, nullptr,
    EmptyPointTest, OpIsInverted, OpSetInversion, nullptr, nullptr, nullptr,     nullptr,       nullptr,
};

}  // namespace frg

using namespace frg;

extern "C" {

// Width is raised to at least 1 and style to at least 0, so for such lines the -1 of GetLineWidth
// and GetLineStyle can only mean a wrong fragment.
FRAGMENT *CreateLineFrg(int x1, int y1, int x2, int y2, int width, int style, int inverted) {
  FRGLINEREC rec{};
  rec.h.type = FRGT_LINE;
  rec.h.inverted = inverted ? 1 : 0;
  rec.x1 = x1;
  rec.y1 = y1;
  rec.x2 = x2;
  rec.y2 = y2;
  rec.width = std::max(width, 1);
  rec.style = std::max(style, 0);
  return CreateFragmentIndirect(&rec.h);
}

// On failure the output point is left as it was.
int GetLineBeginPoint(FRAGMENT *f, POINT *out) {
  if (!IsType(f, FRGT_LINE) || !out) return 0;
  *out = POINT{AsLine(f)->x1, AsLine(f)->y1};
  return 1;
}

int GetLineEndPoint(FRAGMENT *f, POINT *out) {
  if (!IsType(f, FRGT_LINE) || !out) return 0;
  *out = POINT{AsLine(f)->x2, AsLine(f)->y2};
  return 1;
}

int GetLineWidth(FRAGMENT *f) { return IsType(f, FRGT_LINE) ? AsLine(f)->width : -1; }
int GetLineStyle(FRAGMENT *f) { return IsType(f, FRGT_LINE) ? AsLine(f)->style : -1; }

FRAGMENT *CreateEmptyFrg(int inverted) {
  FRAGMENT rec{};
  rec.type = FRGT_EMPTY;
  rec.inverted = inverted ? 1 : 0;
  return CreateFragmentIndirect(&rec);
}

}  // extern "C"
