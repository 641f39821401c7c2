// Free transform and rotation handles: a rotation about a movable centre, whole moves and, with
// handles, resizing along the outline's own turned axes.
#include "transformhandles.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
const double kTrPi = 3.14159265358979323846;

POINT TrAdd(POINT a, POINT b) { return POINT{a.x + b.x, a.y + b.y}; }
POINT TrSub(POINT a, POINT b) { return POINT{a.x - b.x, a.y - b.y}; }
POINT TrTurn(POINT p, POINT c, double a) { return RotatePoint(p.x, p.y, c.x, c.y, a); }

// The centre of the points' bounding box: least + (greatest - least) / 2.
POINT TrBoxCentre(const POINT *p, int n) {
  // The first point seeds all four extremes, so n must be at least 1. Halving the difference drops
  // a half: 10 and 15 give 12.
  LONG l = p[0].x, t = p[0].y, r = p[0].x, b = p[0].y;
  for (int i = 1; i < n; ++i) l = std::min(l, p[i].x), t = std::min(t, p[i].y), r = std::max(r, p[i].x), b = std::max(b, p[i].y);
  return POINT{l + (r - l) / 2, t + (b - t) / 2};
}

bool TrNear(POINT a, POINT b, int d) { return std::abs(a.x - b.x) <= d && std::abs(a.y - b.y) <= d; }

// The direction cursor of an angle (radians).
UINT TrDirectionCursor(double x) {
  // The sign is turned because window y runs downward, and the remainder by 180 gives a direction
  // and its opposite the same cursor. An angle of -pi/4 gives 45 and cursor 207; pi/2 gives -90,
  // then 270, then 90 and cursor 203.
  int d = int(std::trunc(-x * 360 / (2 * kTrPi)));
  if (d < 0) d += 360;
  const int b = (d % 360) % 180;
  if (b > -22 && b <= 22) return 206;
  if (b > 22 && b <= 68) return 207;
  if (b > 68 && b <= 112) return 203;
  if (b > 112 && b <= 158) return 208;
  return 206;
}
}  // namespace

// The centre mark and the plain outline use an XOR pen, so a second drawing at the same place
// removes the first. f must therefore make its changes to C, P and M between the two Draw calls,
// or the old outline stays on screen. Without a window f still runs.
template <class F>
void RotateInterface::Change(F f) {
  HDC dc = view && view->m_hWnd ? ::GetDC(view->m_hWnd) : nullptr;
  if (dc) Draw(dc);
  f();
  if (dc) {
    Draw(dc);
    ::ReleaseDC(view->m_hWnd, dc);
  }
}

int RotateInterface::Attach(CLvex40View *v, int left, int top, int right, int bottom) {
  if (!THandleBase::Attach(v, left, top, right, bottom)) return 0;
  C = POINT{P[0].x + (P[1].x - P[0].x) / 2, P[3].y + (P[0].y - P[3].y) / 2};
  C1 = C2 = R1 = R2 = R3 = savedC = C;
  a0 = a1 = savedA1 = 0;
  T = D = savedT = POINT{0, 0};
  dL = dR = dT = dB = 0;
  std::fill(savedMargins, savedMargins + 4, 0);
  H = dragFlags = 0;
  centreMoved = 0;
  notYetRotated = 1;
  return 1;
}

void RotateInterface::Rebuild() {
  // Before the first turn MoveBy changes D and T alike, so they cancel here and T alone carries
  // the move. The first turn clears T, and D takes over: after a move of 10 the offset is 0 with T
  // = 10, then 10 with T = 0.
  const POINT o = notYetRotated ? TrSub(D, T) : D;
  for (int i = 0; i < 4; ++i) P[i] = TrAdd(O[i], o);
  // Taken before the margins are added, so that resizing an edge does not shift the pivot of a0.
  C2 = TrBoxCentre(P, 4);
  P[0].x += dL, P[3].x += dL, P[1].x += dR, P[2].x += dR;
  P[0].y += dT, P[1].y += dT, P[2].y += dB, P[3].y += dB;
  // First the turn about the box's own centre, then the one about the chosen centre, then the
  // move. ToUnrotated undoes these in reverse order, so the two must change together.
  for (POINT &p : P) p = TrAdd(TrTurn(TrTurn(p, C2, a0), C1, a1), T);
  ComputeMidpoints();
}

POINT RotateInterface::ToUnrotated(POINT p) const {
  p = TrTurn(TrTurn(TrSub(p, T), C1, -a1), C2, -a0);
  return notYetRotated ? p : TrSub(p, D);
}

void RotateInterface::Draw(HDC dc) {
  DrawCentre(dc, C.x, C.y);
  DrawOutline(dc, P, M);
}

void RotateInterface::DrawCentre(HDC dc, int x, int y) {
  if (!dc) return;
  HPEN pen = ::CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
  HGDIOBJ oldPen = ::SelectObject(dc, pen), oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
  const int oldRop = ::SetROP2(dc, R2_XORPEN);
  ::Ellipse(dc, x - 3, y - 3, x + 4, y + 4);
  auto line = [&](int x0, int y0, int x1, int y1) {
    ::MoveToEx(dc, x0, y0, nullptr);
    ::LineTo(dc, x1, y1);
  };
  line(x, y, x + 1, y);
  line(x - 3, y, x - 7, y), line(x + 4, y, x + 7, y), line(x, y - 3, x, y - 7), line(x, y + 4, x, y + 7);
  ::SetROP2(dc, oldRop);
  ::SelectObject(dc, oldPen), ::SelectObject(dc, oldBrush);
  ::DeleteObject(pen);
}

void RotateInterface::DrawOutline(HDC dc, const POINT *corners, const POINT *midpoints) {
  if (mode) return THandleBase::DrawOutline(dc, corners, midpoints);
  if (!dc) return;
  HPEN pen = ::CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
  HGDIOBJ oldPen = ::SelectObject(dc, pen), oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
  const int oldRop = ::SetROP2(dc, R2_XORPEN);
  POINT line[5] = {corners[0], corners[1], corners[2], corners[3], corners[0]};
  ::Polyline(dc, line, 5);
  ::SetROP2(dc, oldRop);
  ::SelectObject(dc, oldPen), ::SelectObject(dc, oldBrush);
  ::DeleteObject(pen);
}

void RotateInterface::Offset(int dx, int dy) {
  THandleBase::Offset(dx, dy);
  // D and T are differences between points and survive a scroll; the absolute points must shift,
  // or the next Rebuild would turn about the old place.
  for (POINT *p : {&C, &R1, &R2, &R3, &savedC, &C1, &C2}) p->x -= dx, p->y -= dy;
}

void RotateInterface::GetQuad(XFORMQUAD *out) {
  // The quad is measured from the unresized corner 0 and leaves out the turns, as it uses O and
  // the margins instead of P. One pixel is added to make the far edges exclusive: at 100 %,
  // corners at x 10 and 29 give 30 - 10 = 20 wide.
  const POINT R = ToImage(POINT{O[0].x, O[0].y + 1}, XF_NEAREST);
  const POINT q[4] = {ToImage(POINT{O[0].x + dL, O[0].y + dT + 1}, XF_NEAREST),
                      ToImage(POINT{O[1].x + dR + 1, O[1].y + dT + 1}, XF_NEAREST),
                      ToImage(POINT{O[2].x + dR + 1, O[2].y + dB}, XF_NEAREST),
                      ToImage(POINT{O[3].x + dL, O[3].y + dB}, XF_NEAREST)};
  *out = XFORMQUAD{q[0].x - R.x, q[0].y - R.y, q[1].x - R.x, q[1].y - R.y,
                   q[2].x - R.x, q[2].y - R.y, q[3].x - R.x, q[3].y - R.y};
}

int RotateInterface::HitTestInside(int x, int y) {
  const POINT p = ToUnrotated(POINT{x, y});
  // A margin can carry an edge past the opposite one, so the test looks for the extremes instead
  // of trusting the corner order.
  const LONG xs[4] = {O[0].x + dL, O[1].x + dR, O[2].x + dR, O[3].x + dL};
  const LONG ys[4] = {O[0].y + dT, O[1].y + dT, O[2].y + dB, O[3].y + dB};
  return p.x >= *std::min_element(xs, xs + 4) && p.x < *std::max_element(xs, xs + 4) &&
         p.y >= *std::min_element(ys, ys + 4) && p.y < *std::max_element(ys, ys + 4);
}

int RotateInterface::OnButtonDown(int x, int y) {
  THandleBase::OnButtonDown(x, y);
  H = 0;
  dragFlags = 0;
  const POINT at = {x, y};
  // The centre mark wins over a handle and a handle over the inside; a press anywhere else starts
  // a turn.
  if (TrNear(C, at, 3) && x < C.x + 4 && y < C.y + 4) {
    dragFlags = 1;
  } else if (mode && grabbed) {
    static const int order[8] = {0, 2, 4, 6, 1, 3, 5, 7};  // P0..P3, M0..M3
    dragFlags = 8;
    // H counts round the outline, so even values are corners and odd ones edges: grabbed 6 gives
    // 3, the edge that dR moves.
    H = order[grabbed - 1];
  } else if (HitTestInside(x, y)) {
    dragFlags = 2;
    // A centre still in the middle of the outline travels with the move (flags 2 and 1); one
    // placed elsewhere stays where it is.
    if (TrNear(C, TrBoxCentre(P, 4), 3)) dragFlags |= 1;
    ShowCursor(351);
  } else {
    dragFlags = 4;
  }
  return dragFlags != 0;
}

void RotateInterface::MoveBy(int x, int y) {
  Change([&] {
    const POINT was = T;
    // Reckoned from the start of the drag, so nothing adds up between messages: savedT 5, anchor
    // 100 and pointer 112 give 17.
    T = POINT{savedT.x + x - anchor.x, savedT.y + y - anchor.y};
    const POINT d = TrSub(T, was);
    R2 = TrAdd(R2, d);
    if (notYetRotated) R3 = TrAdd(R3, d), D = TrAdd(D, d);
    centreMoved = 1;
    Rebuild();
  });
  moved = 1;
}

void RotateInterface::OnDrag(int x, int y) {
  // These tests are not exclusive. With flags 2 and 1 the move must come first, so that the centre
  // snaps to the outline's new place.
  if (dragFlags & 2) MoveBy(x, y);
  if (dragFlags & 1) {
    Change([&] {
      C = POINT{savedC.x + x - anchor.x, savedC.y + y - anchor.y};
      LONG l = P[0].x, t = P[0].y, r = P[0].x, b = P[0].y;
      for (const POINT &p : P) l = std::min(l, p.x), t = std::min(t, p.y), r = std::max(r, p.x), b = std::max(b, p.y);
      const POINT centre = {(l + r + 1) / 2, (t + b + 1) / 2};
      const POINT targets[8] = {P[0], M[0], P[1], M[1], P[2], M[2], P[3], M[3]};
      if (TrNear(C, centre, 5)) {
        C = centre;
      } else {
        for (const POINT &p : targets)
          if (TrNear(C, p, 5)) {
            C = p;
            break;
          }
      }
      centreMoved = 1;
    });
  }
  if (dragFlags & 4) {
    Change([&] {
      C1 = C;
      if (notYetRotated) centreMoved = 0;
      // Changing the pivot with a1 still in force would make the outline jump. So the turn made so
      // far goes into a0, which pivots on the box's own centre, and the way that centre has
      // travelled becomes D. The flag is cleared below, so this happens once, at the start of the
      // drag.
      if (centreMoved) {
        a0 += a1;
        a1 = savedA1 = 0;
        D = TrSub(R2, R1);
        R3 = R2;
      }
      T = savedT = POINT{0, 0};
      double ta = std::atan2(double(anchor.y) - C.y, double(anchor.x) - C.x);
      double tp = std::atan2(double(y) - C.y, double(x) - C.x);
      // Directions below the centre are taken a full turn lower. From an anchor right of the
      // centre to a pointer straight below it, tp - ta is pi/2 - 2pi - 0 = -3pi/2, the same
      // position as a quarter turn.
      if (anchor.y - C.y > 0) ta -= 2 * kTrPi;
      if (y - C.y > 0) tp -= 2 * kTrPi;
      a1 = tp - ta + savedA1;
      // R3 is the box centre's place with a1 at zero; starting from it each time keeps rounding
      // from building up in R2.
      R2 = TrTurn(R3, C, a1);
      geometryChanged = 1;
      notYetRotated = 0;
      centreMoved = 0;
      Rebuild();
    });
  }
  if (dragFlags & 8) {
    Change([&] {
      dL = savedMargins[0], dR = savedMargins[1], dT = savedMargins[2], dB = savedMargins[3];
      const double ddx = double(x) - anchor.x, ddy = double(y) - anchor.y;
      const double r = std::sqrt(ddx * ddx + ddy * ddy);
      // Taking off both turns gives the drag's direction in the outline's own axes. With the
      // outline turned by pi/2 and the pointer dragged 10 straight down, alpha is 0: along is 10
      // and across 0.
      const double alpha = std::atan2(ddy, ddx) - a1 - a0;
      if (H & 1) {
        const int v = (H == 1 || H == 5) ? XformToInt(r * std::sin(alpha)) : XformToInt(r * std::cos(alpha));
        if (H == 1) dT += v;
        else if (H == 3) dR += v;
        else if (H == 5) dB += v;
        else dL += v;
      } else {
        int along = XformToInt(r * std::cos(alpha)), across = XformToInt(r * std::sin(alpha));
        if (shift == 16) {
          const bool main = H == 0 || H == 4;
          const POINT a = ToUnrotated(main ? S[0] : S[3]), b = ToUnrotated(main ? S[2] : S[1]);
          const POINT p = ToUnrotated(POINT{x, y});
          // the pointer's own place in the turned frame, kept on the saved diagonal
          const POINT c = PointToLineOffset(a, b, p.x, p.y);
          along += c.x, across += c.y;
        }
        if (H == 0) dL += along, dT += across;
        else if (H == 2) dR += along, dT += across;
        else if (H == 4) dR += along, dB += across;
        else dL += along, dB += across;
      }
      geometryChanged = 1;
      Rebuild();
    });
  }
}

void RotateInterface::OnButtonUp(int x, int y) {
  THandleBase::OnButtonUp(x, y);
  // The next drag reckons from these values, so they must be stored before another press.
  savedA1 = a1, savedC = C, savedT = T;
  savedMargins[0] = dL, savedMargins[1] = dR, savedMargins[2] = dT, savedMargins[3] = dB;
  for (int i = 0; i < 4; ++i) S[i] = P[i];
  dragFlags = 0;
}

int RotateInterface::OnSetCursor(HWND w, UINT hit, UINT msg) {
  THandleBase::OnSetCursor(w, hit, msg);
  if (!view || w != view->m_hWnd) return 0;
  if (buttonDown) return 1;
  POINT c = {0, 0};
  ::GetCursorPos(&c);
  ::ScreenToClient(w, &c);
  // Mirroring one axis swaps the two diagonals, so the corner cursors turn by 90 degrees;
  // mirroring both cancels out.
  const bool flipV = O[0].y + dT < O[3].y + dB, flipH = O[1].x + dR < O[0].x + dL;
  const double phi = flipV != flipH ? kTrPi / 2 : 0;
  const double a = a0 + a1;
  const int k = mode ? HandleAt(c.x, c.y) : 0;
  // Tested in the order of OnButtonDown, so that the cursor tells what a press would do.
  if (TrNear(C, c, 3) && c.x < C.x + 4 && c.y < C.y + 4) {
    ShowCursor(210), ShowStatus(10311);
  } else if (k == 5 || k == 7) {
    ShowCursor(TrDirectionCursor(a - kTrPi / 2)), ShowStatus(10308);
  } else if (k == 6 || k == 8) {
    ShowCursor(TrDirectionCursor(a)), ShowStatus(10308);
  } else if (k == 1 || k == 3) {
    ShowCursor(TrDirectionCursor(a - kTrPi / 4 - phi)), ShowStatus(10307);
  } else if (k == 2 || k == 4) {
    ShowCursor(TrDirectionCursor(a + kTrPi / 4 - phi)), ShowStatus(10307);
  } else if (HitTestInside(c.x, c.y)) {
    ShowCursor(349), ShowStatus(10305);
  } else {
    ShowCursor(292), ShowStatus(10312);
  }
  return 1;
}

bool RotateInterface::SignedSizeOf(const RECT &target, int *w, int *h) {
  XFORMQUAD q;
  GetQuad(&q);
  if (!MapQuadToRect(target, &q)) return false;
  int ww = std::max({q.x0, q.x1, q.x2, q.x3}) - std::min({q.x0, q.x1, q.x2, q.x3});
  int hh = std::max({q.y0, q.y1, q.y2, q.y3}) - std::min({q.y0, q.y1, q.y2, q.y3});
  // A negative size means mirrored along that axis.
  if (O[0].x + dL >= O[1].x + dR) ww = -ww;
  if (O[3].y + dB >= O[0].y + dT) hh = -hh;
  *w = ww, *h = hh;
  return true;
}

ZkWA2000::WA *RotateInterface::Apply(ZkWA2000::WA *src, int ox, int oy, int left, int top, int right, int bottom,
                                     int maskMode, int fillMode) {
  engine.SetSource(src, ox, oy, left, top, right, bottom, maskMode, 1);
  int counter = 0, cancelled = 0;
  int w = 0, h = 0;
  // The scaling is skipped when no edge was moved or either side would be 0. In these cases, and
  // when Scale fails, the unscaled source is rotated.
  if ((dL || dR || dT || dB) && SignedSizeOf(RECT{left, top, right, bottom}, &w, &h) && w && h &&
      engine.Scale(w, h, nullptr, 0, &counter, &cancelled) && engine.Result()) {
    ZkWA2000::WA *scaled = engine.Result();
    // Held across SetSource, since the engine that owns this result is about to take it as its new
    // source.
    scaled->AddRef();
    engine.SetSource(scaled, 0, 0, 0, 0, std::abs(w), std::abs(h), maskMode, fillMode);
    scaled->Release();
  }
  // Turns in a plane add up whatever their pivots, so the sum is enough here; the place of the
  // result comes from GetNewOrigin.
  engine.Rotate(-(a1 + a0), 1, nullptr, 0, &counter, &cancelled);
  ZkWA2000::WA *r = engine.Result();
  if (r) r->AddRef();
  return r;
}

RECT RotateInterface::RotatedBounds(RECT r) const {
  POINT c[4] = {ToWindow(POINT{r.left, r.top}, XF_NEAREST), ToWindow(POINT{r.right, r.top}, XF_NEAREST),
                ToWindow(POINT{r.right, r.bottom}, XF_NEAREST), ToWindow(POINT{r.left, r.bottom}, XF_NEAREST)};
  // Takes the exclusive edges back to the last pixel, against the one that GetQuad adds; the one
  // is added again before the mapping back to the image.
  c[0].y -= 1, c[1].y -= 1, c[1].x -= 1, c[2].x -= 1;
  const POINT o = notYetRotated ? TrSub(D, T) : D;
  POINT box[4];
  for (int i = 0; i < 4; ++i) box[i] = TrAdd(O[i], o);
  const POINT centre = TrBoxCentre(box, 4);
  for (POINT &p : c) p = TrAdd(TrTurn(TrTurn(TrAdd(p, o), centre, a0), C1, a1), T);
  LONG l = c[0].x, t = c[0].y, rr = c[0].x, b = c[0].y;
  for (const POINT &p : c) l = std::min(l, p.x), t = std::min(t, p.y), rr = std::max(rr, p.x), b = std::max(b, p.y);
  const POINT i0 = ToImage(POINT{l, b + 1}, XF_NEAREST), i1 = ToImage(POINT{rr + 1, t}, XF_NEAREST);
  return RECT{std::min(i0.x, i1.x), std::min(i0.y, i1.y), std::max(i0.x, i1.x), std::max(i0.y, i1.y)};
}

void RotateInterface::GetNewOrigin(POINT *out, const RECT &target, int flag) {
  XFORMQUAD q;
  GetQuad(&q);
  // MapQuadToRect rewrites q, so the box before the mapping has to be taken first. The origin is
  // then corrected by how far the turned bounds of the two boxes lie apart.
  const RECT A = {std::min({q.x0, q.x1, q.x2, q.x3}), std::min({q.y0, q.y1, q.y2, q.y3}),
                  std::max({q.x0, q.x1, q.x2, q.x3}), std::max({q.y0, q.y1, q.y2, q.y3})};
  THandleBase::GetNewOrigin(out, target, flag);
  if (!MapQuadToRect(target, &q)) return;
  const RECT B = {std::min({q.x0, q.x1, q.x2, q.x3}), std::min({q.y0, q.y1, q.y2, q.y3}),
                  std::max({q.x0, q.x1, q.x2, q.x3}), std::max({q.y0, q.y1, q.y2, q.y3})};
  const RECT ra = RotatedBounds(A), rb = RotatedBounds(B);
  out->x += rb.left - ra.left, out->y += rb.top - ra.top;
}

void RotateInterface::Describe(const RECT &target, Description *out) {
  *out = Description{};
  GetNewOrigin(&out->position, target, 1);
  int w = 0, h = 0;
  // as Apply: no resize to a size without width or height
  if ((dL || dR || dT || dB) && SignedSizeOf(target, &w, &h) && w && h) out->scaled = 1, out->size = SIZE{w, h};
  // Set even when the angle is 0.
  out->rotated = 1;
  out->angle = AngleDegrees();
}
