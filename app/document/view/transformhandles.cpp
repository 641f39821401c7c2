// The handle objects of the interactive transforms: the shared outline with its eight handles
// (hit tests, XOR drawing, whole moves), free distortion, perspective, skew and scale.
#include "transformhandles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// Turns mouse drags on an outline in window pixels into a quad, size or position in image pixels
// and feeds these to the transform engine. O keeps the outline as attached, S as it stood at the
// last press, P as it is now. Attach comes first, a press saves S and the grabbed handle, and a
// drag rebuilds P from S. GetQuad then compares P with O, and MapQuadToRect carries the result to
// a target rectangle. Handles are numbered 1 to 4 for corners, 5 to 8 for side midpoints, 9 for
// the inside. The view's commands at the end choose the handle object.
void LvImageViewResources();

namespace {

// Only 10304 holds a %s and serves as a format; ShowStatus puts one of the other texts in its
// place. An unknown id gives an empty text, not null.
const char *ThText(UINT id) {
  switch (id) {
    case 10304: return "%sHit enter to commit. Hit escape to cancel.";
    case 10305: return "Click and drag to move. ";
    case 10306: return "Click and drag to distort. ";
    case 10307: return "Click and drag to scale from the corner. ";
    case 10308: return "Click and drag to scale from the side. ";
    case 10309: return "Click and drag to skew. ";
    case 10310: return "Click and drag to skew freely. ";
    case 10311: return "Click and drag to move the center point. ";
    case 10312: return "Click and drag to rotate. ";
    default: return "";
  }
}

// The system's shape standing in for a cursor of the program.
LPCSTR ThStandIn(UINT id) {
  // Used by ShowCursor when the module has no cursor of this id; an id not listed falls back to
  // the arrow.
  switch (id) {
    case 203: return IDC_SIZENS;
    case 206: return IDC_SIZEWE;
    case 207: return IDC_SIZENESW;
    case 208: return IDC_SIZENWSE;
    case 296: return IDC_SIZEALL;
    case 349:
    case 351: return IDC_HAND;
    default: return IDC_ARROW;
  }
}

// The same square that DrawOutline paints, with right and bottom excluded, so what can be hit is
// what is seen.
bool ThOnSquare(POINT p, int x, int y) {
  const RECT r = GetHandleRect(p, 3);
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// half(v): the arithmetic shift right by one
long long ThHalf(long long v) { return v >> 1; }

}  // namespace

// The y at x on the line through a and b, rounded by adding half the divisor first. For a (0,0), b
// (4,2) and x 1, num is 2 + 2 * 1 = 4 and 4 / 4 gives y 1. The division cuts towards zero from a,
// so swapping a and b can change the result by a pixel.
int LineYAt(POINT a, POINT b, int x) {
  long long d = (long long)b.x - a.x;
  const long long num = ThHalf(d) + ((long long)b.y - a.y) * ((long long)x - a.x);
  // A vertical line would divide by zero; with 1 in its place, x equal to a.x still gives a.y.
  if (d == 0) d = 1;
  return int(a.y + num / d);
}

// LineYAt with the axes exchanged; here the horizontal line is the one that needs the divisor 1.
int LineXAt(POINT a, POINT b, int y) {
  long long d = (long long)b.y - a.y;
  const long long num = ThHalf(d) + ((long long)b.x - a.x) * ((long long)y - a.y);
  if (d == 0) d = 1;
  return int(a.x + num / d);
}

// The step that takes the point (px, py) at a right angle onto the line through a and b. The cross
// product over the length gives the signed distance, which then scales the unit normal. For a
// (0,0), b (10,0) and the point (5,3), the distance is 3, the normal (0,-1) and the result (0,-3).
POINT PointToLineOffset(POINT a, POINT b, int px, int py) {
  const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
  const double len = std::sqrt(dx * dx + dy * dy);
  // Two equal points make no line, so no correction is given and the division by len is avoided.
  if (!(len > 0)) return POINT{0, 0};
  const double dist = (dx * (double(py) - a.y) - dy * (double(px) - a.x)) / len;
  const double nx = dy / len, ny = -dx / len;
  return POINT{LONG(XformToInt(dist * nx)), LONG(XformToInt(dist * ny))};
}

// ---------------------------------------------------------------------------------------
// the shared outline

THandleBase::THandleBase() {
  // Without a host no source is registered here; ShowStatus checks both the host and the source
  // before it sends.
  if (CViewHost *h = ViewHost()) statusSource = h->RegisterStatusSource(0, 100, 1);
  ShowStatus(0);
}

THandleBase::~THandleBase() {
  if (CViewHost *h = ViewHost(); h && statusSource) {
    // The message goes first, while its source is still registered.
    h->DeleteStatusMessage(statusSource);
    h->UnregisterStatusSource(statusSource);
  }
}

// The view's mapping from image to window pixels, its scroll origin taken off.
static ZKXFORM ThViewMapping(CLvex40View *view) {
  // Built anew on each call, so a changed zoom or scroll position counts at once. ToImage runs it
  // with XForm, ToWindow the other way with RevXForm.
  XFFACT fx = view->Zoom().GetXFactor(), fy = view->Zoom().GetYFactor();
  const POINT o = view->ScrollOrigin();
  fx.shift(-o.x), fy.shift(-o.y);
  return ZKXFORM(fx, fy);
}

// Before Attach there is no view and the point comes back unchanged. An exception from the mapping
// is swallowed, and p is returned as it then stands.
POINT THandleBase::ToImage(POINT p, int mode) const {
  if (!view) return p;
  try {
    ThViewMapping(view).XForm(p, mode);
  } catch (...) {
  }
  return p;
}

POINT THandleBase::ToWindow(POINT p, int mode) const {
  if (!view) return p;
  try {
    ThViewMapping(view).RevXForm(p, mode);
  } catch (...) {
  }
  return p;
}

RECT THandleBase::RectToImage(RECT r, int mode) const {
  if (!view) return r;
  try {
    ThViewMapping(view).XForm(r, mode);
  } catch (...) {
  }
  return r;
}

void THandleBase::ComputeMidpoints() {
  // Adding one before halving rounds an odd distance up: from 0 to 5 the midpoint is 3. For
  // negative distances the cut goes towards zero, so the order of a and b matters, and Redraw has
  // to repeat formula and order exactly.
  auto mid = [](POINT a, POINT b) { return POINT{a.x + (b.x - a.x + 1) / 2, a.y + (b.y - a.y + 1) / 2}; };
  M[0] = mid(P[0], P[1]);
  M[1] = mid(P[1], P[2]);
  M[2] = mid(P[3], P[2]);
  M[3] = mid(P[3], P[0]);
}

// Takes a rectangle in image pixels and resets everything that belongs to an earlier outline or
// drag. Returns 0 and changes nothing when there is no view.
int THandleBase::Attach(CLvex40View *v, int left, int top, int right, int bottom) {
  if (!v) return 0;
  // Must come before the ToWindow calls, which return their point unmapped while view is null.
  view = v;
  P[0] = ToWindow(POINT{left, top}, XF_NEAREST);
  P[1] = ToWindow(POINT{right, top}, XF_NEAREST);
  P[2] = ToWindow(POINT{right, bottom}, XF_NEAREST);
  P[3] = ToWindow(POINT{left, bottom}, XF_NEAREST);
  // Moves the corners from the excluded edge onto the last pixel inside. A right edge at window x
  // 20 is kept as 19, and GetQuad adds the one back before it maps to the image.
  P[0].y -= 1, P[1].y -= 1;
  P[1].x -= 1, P[2].x -= 1;
  for (int i = 0; i < 4; ++i) O[i] = S[i] = P[i];
  ComputeMidpoints();
  // The smallest LONG marks that no press has set an anchor yet.
  anchor = POINT{LONG(0x80000000), LONG(0x80000000)};
  translation = savedTranslation = POINT{0, 0};
  handleUnder = grabbed = 0;
  geometryChanged = moved = 0;
  return 1;
}

// Takes the corner with the smallest x and the largest window y of the four, because a drag may
// have mirrored or bent the outline and P[0] need not be that corner any more.
void THandleBase::GetNewOrigin(POINT *out, const RECT &, int) {
  LONG x = P[0].x, y = P[0].y;
  for (const POINT &p : P) x = std::min(x, p.x), y = std::max(y, p.y);
  *out = ToImage(POINT{x, y}, XF_POINT);
}

// The plain outline has no result. The distort and scale versions return the engine's result with
// a reference added for the caller.
ZkWA2000::WA *THandleBase::Apply(ZkWA2000::WA *, int, int, int, int, int, int, int, int) { return nullptr; }

// Corners are tested before midpoints, so on a small outline whose squares overlap the corner
// wins.
int THandleBase::HandleAt(int x, int y) const {
  for (int i = 0; i < 4; ++i)
    if (ThOnSquare(P[i], x, y)) return i + 1;
  for (int i = 0; i < 4; ++i)
    if (ThOnSquare(M[i], x, y)) return i + 5;
  return 0;
}

int THandleBase::OnSetCursor(HWND w, UINT, UINT) {
  handleUnder = 0;
  if (!view || w != view->m_hWnd) return 0;
  // While the button is down the cursor chosen earlier stays, and handleUnder remains 0.
  if (buttonDown) return 1;
  POINT c = {0, 0};
  ::GetCursorPos(&c);
  ::ScreenToClient(w, &c);
  handleUnder = HandleAt(c.x, c.y);
  // The inside counts only when no handle is hit, since the handle squares reach into the box.
  if (!handleUnder && HitTest(c.x, c.y)) handleUnder = 9;
  return handleUnder != 0;
}

// Freezes the state that later drag steps start from. The result is nonzero only for a handle; a
// press on the inside returns 0, and the derived class decides whether it is a whole move.
int THandleBase::OnButtonDown(int x, int y) {
  geometryChanged = moved = 0;
  grabbed = 0;
  for (int i = 0; i < 4; ++i) S[i] = P[i];
  savedTranslation = translation;
  anchor = POINT{x, y};
  buttonDown = 1;
  grabbed = HandleAt(x, y);
  return grabbed != 0;
}

void THandleBase::OnButtonUp(int x, int y) {
  anchor = POINT{x, y};
  buttonDown = 0;
}

// Returns the earlier state, by which ScaleInterface sees whether anything changed during a drag.
int THandleBase::SetShiftState(int state) {
  const int old = shift;
  shift = state;
  keyState = state;
  return old;
}

// Corner squares only, no midpoints. As the drawing is XOR, a second call with the same P wipes it
// out again.
void THandleBase::Draw(HDC dc) { DrawOutline(dc, P, nullptr); }

void THandleBase::Offset(int dx, int dy) {
  for (int i = 0; i < 4; ++i) {
    // O and P must shift by the same amount, because GetQuad reads the transform from their
    // difference. The translation is itself a difference and stays as it is.
    O[i].x -= dx, O[i].y -= dy;
    P[i].x -= dx, P[i].y -= dy;
    M[i].x -= dx, M[i].y -= dy;
  }
  anchor.x -= dx, anchor.y -= dy;
}

// Gives the present corners in image pixels, relative to the first corner as attached. The
// translation is taken off, so a mere move leaves the quad unchanged: with P = O + (7,3) and
// translation (7,3), the first corner is still (0,0).
void THandleBase::GetQuad(XFORMQUAD *out) {
  const POINT R = ToImage(POINT{O[0].x, O[0].y + 1}, XF_NEAREST);
  const LONG tx = translation.x, ty = translation.y;
  const POINT q[4] = {ToImage(POINT{P[0].x - tx, P[0].y - ty + 1}, XF_NEAREST),
                      ToImage(POINT{P[1].x - tx + 1, P[1].y - ty + 1}, XF_NEAREST),
                      ToImage(POINT{P[2].x - tx + 1, P[2].y - ty}, XF_NEAREST),
                      ToImage(POINT{P[3].x - tx, P[3].y - ty}, XF_NEAREST)};
  *out = XFORMQUAD{q[0].x - R.x, q[0].y - R.y, q[1].x - R.x, q[1].y - R.y,
                   q[2].x - R.x, q[2].y - R.y, q[3].x - R.x, q[3].y - R.y};
}

// Extends the transform from the attached box to another rectangle: the target goes through the
// mapping that takes the box to the quad. On failure it returns 0 and leaves the quad as it was.
int THandleBase::MapQuadToRect(const RECT &target, XFORMQUAD *quad) {
  LONG l = O[0].x, t = O[0].y, r = O[0].x, b = O[0].y;
  for (const POINT &p : O) l = std::min(l, p.x), t = std::min(t, p.y), r = std::max(r, p.x), b = std::max(b, p.y);
  // the box's corners as the quad's corners are mapped, so that an unchanged outline maps the
  // target onto itself
  const POINT c0 = ToImage(POINT{l, b + 1}, XF_NEAREST), c1 = ToImage(POINT{r + 1, t}, XF_NEAREST);
  // Sorted again because the mapping to the image can turn the vertical direction round.
  const RECT box = {std::min(c0.x, c1.x), std::min(c0.y, c1.y), std::max(c0.x, c1.x), std::max(c0.y, c1.y)};
  XFORMQUAD out;
  if (!MapRectThroughQuad(quad, &box, &target, &out, 0)) return 0;
  *quad = out;
  return 1;
}

void THandleBase::DrawOutline(HDC dc, const POINT *corners, const POINT *midpoints) {
  if (!dc) return;
  HPEN pen = ::CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
  // The null brush keeps Rectangle from filling the squares, so only their borders are inverted.
  HGDIOBJ oldPen = ::SelectObject(dc, pen), oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
  // White in XOR mode inverts what lies beneath, so drawing the same outline twice restores the
  // picture. Redraw relies on this.
  const int oldRop = ::SetROP2(dc, R2_XORPEN);
  POINT line[5] = {corners[0], corners[1], corners[2], corners[3], corners[0]};
  ::Polyline(dc, line, 5);
  auto square = [&](POINT p) {
    const RECT r = GetHandleRect(p, 3);
    ::Rectangle(dc, r.left, r.top, r.right, r.bottom);
  };
  for (int i = 0; i < 4; ++i) square(corners[i]);
  if (midpoints)
    for (int i = 0; i < 4; ++i) square(midpoints[i]);
  ::SetROP2(dc, oldRop);
  ::SelectObject(dc, oldPen), ::SelectObject(dc, oldBrush);
  ::DeleteObject(pen);
}

// Tests the bounding box and not the quad itself, so a point beside a slanted side still counts as
// inside. Minimum and maximum are needed because a drag can swap the corners.
int THandleBase::HitTest(int x, int y) {
  LONG l = P[0].x, t = P[0].y, r = P[0].x, b = P[0].y;
  for (const POINT &p : P) l = std::min(l, p.x), t = std::min(t, p.y), r = std::max(r, p.x), b = std::max(b, p.y);
  return x >= l && x < r && y >= t && y < b;
}

// Expects oldCorners to be exactly what is on screen: the first drawing erases it, the second
// shows P. M must already match P, so ComputeMidpoints has to run before.
void THandleBase::Redraw(const POINT *oldCorners, bool withMidpoints) {
  if (!view || !view->m_hWnd) return;
  HDC dc = ::GetDC(view->m_hWnd);
  POINT oldMid[4];
  if (withMidpoints) {
    auto mid = [](POINT a, POINT b) { return POINT{a.x + (b.x - a.x + 1) / 2, a.y + (b.y - a.y + 1) / 2}; };
    oldMid[0] = mid(oldCorners[0], oldCorners[1]), oldMid[1] = mid(oldCorners[1], oldCorners[2]);
    oldMid[2] = mid(oldCorners[3], oldCorners[2]), oldMid[3] = mid(oldCorners[3], oldCorners[0]);
  }
  DrawOutline(dc, oldCorners, withMidpoints ? oldMid : nullptr);
  DrawOutline(dc, P, withMidpoints ? M : nullptr);
  ::ReleaseDC(view->m_hWnd, dc);
}

// Works from S and the anchor instead of adding small steps, so repeated calls build up no error.
// With the anchor at (100,50) and the pointer at (110,45), each corner is S + (10,-5), and the
// translation grows by the same amount.
void THandleBase::MoveBy(int x, int y) {
  const POINT old[4] = {P[0], P[1], P[2], P[3]};
  const LONG dx = x - anchor.x, dy = y - anchor.y;
  for (int i = 0; i < 4; ++i) P[i] = POINT{S[i].x + dx, S[i].y + dy};
  translation = POINT{savedTranslation.x + dx, savedTranslation.y + dy};
  ComputeMidpoints();
  Redraw(old, true);
}

void THandleBase::ShowCursor(UINT id) {
  cursorId = id;
  LvImageViewResources();
  HCURSOR c = id == 32512 ? nullptr : ::LoadCursorA(::GetModuleHandleA(nullptr), MAKEINTRESOURCE(id));
  if (!c) c = ::LoadCursorA(nullptr, ThStandIn(id));
  ::SetCursor(c);
}

void THandleBase::ShowStatus(UINT placeholderId) {
  char text[256];
  std::snprintf(text, sizeof text, ThText(10304), placeholderId ? ThText(placeholderId) : "");
  // OnSetCursor comes here again and again as the mouse moves, so an unchanged text is not sent to
  // the host a second time.
  if (status == text) return;
  status = text;
  if (CViewHost *h = ViewHost(); h && statusSource) h->SetStatusMessage(statusSource, text);
}

// ---------------------------------------------------------------------------------------
// distort

int DistortInterface::OnSetCursor(HWND w, UINT hit, UINT msg) {
  // Called for its effect on handleUnder, which the choice below reads; its return value is not
  // needed.
  THandleBase::OnSetCursor(w, hit, msg);
  if (buttonDown) return 1;
  if (handleUnder == 0) ShowCursor(32512), ShowStatus(0);
  else if (handleUnder == 9) ShowCursor(349), ShowStatus(10305);
  else if (handleUnder <= 4) ShowCursor(296), ShowStatus(10306);
  else ShowCursor(296), ShowStatus(10310);
  return 1;
}

int DistortInterface::OnButtonDown(int x, int y) {
  const int hit = THandleBase::OnButtonDown(x, y);
  // Set on each press, so an earlier whole move cannot carry over. The return value still tells
  // only of handles, not of a whole move.
  wholeMove = !grabbed && HitTest(x, y);
  if (wholeMove) ShowCursor(351);
  return hit;
}

void DistortInterface::OnDrag(int x, int y) {
  if (wholeMove) {
    MoveBy(x, y);
    moved = 1;
    return;
  }
  if (!grabbed) return;
  // A press without movement leaves the flag alone. Once set, it holds until the next press, even
  // if the pointer comes back to the anchor.
  if (x != anchor.x || y != anchor.y) geometryChanged = 1;
  const POINT old[4] = {P[0], P[1], P[2], P[3]};
  for (int i = 0; i < 4; ++i) P[i] = S[i];
  const LONG dx = x - anchor.x, dy = y - anchor.y;
  auto move = [&](int i) { P[i] = POINT{S[i].x + dx, S[i].y + dy}; };
  if (grabbed <= 4) {
    move(grabbed - 1);
  } else {
    // Handle 8 gives e = 3 and moves P[3] and, through the remainder, P[0].
    const int e = grabbed - 5;  // M0: P0 P1, M1: P1 P2, M2: P2 P3, M3: P3 P0
    move(e), move((e + 1) % 4);
  }
  ComputeMidpoints();
  Redraw(old, true);
}

// The base gives the outline's own corner, but the target may reach further than the outline. The
// origin is therefore shifted by the difference of the smallest coordinates before and after
// mapping: if the mapped target starts 5 pixels further left, bx - ax is -5. If the mapping fails,
// the outline's corner stands.
void DistortInterface::GetNewOrigin(POINT *out, const RECT &target, int flag) {
  XFORMQUAD q;
  GetQuad(&q);
  const LONG ax = std::min({q.x0, q.x1, q.x2, q.x3}), ay = std::min({q.y0, q.y1, q.y2, q.y3});
  THandleBase::GetNewOrigin(out, target, flag);
  if (!MapQuadToRect(target, &q)) return;
  const LONG bx = std::min({q.x0, q.x1, q.x2, q.x3}), by = std::min({q.y0, q.y1, q.y2, q.y3});
  out->x += bx - ax, out->y += by - ay;
}

ZkWA2000::WA *DistortInterface::Apply(ZkWA2000::WA *src, int ox, int oy, int left, int top, int right, int bottom,
                                      int maskMode, int fillMode) {
  XFORMQUAD q;
  GetQuad(&q);
  if (MapQuadToRect(RECT{left, top, right, bottom}, &q)) {
    engine.SetSource(src, ox, oy, left, top, right, bottom, maskMode, fillMode);
    engine.MapQuad(&q);
  }
  ZkWA2000::WA *r = engine.Result();
  // The engine keeps its own reference, so the caller gets one of its own and must release it.
  if (r) r->AddRef();
  return r;
}

// ---------------------------------------------------------------------------------------
// perspective and skew

int PerspectiveInterface::OnSetCursor(HWND w, UINT hit, UINT msg) {
  THandleBase::OnSetCursor(w, hit, msg);
  if (buttonDown) return 1;
  const int k = handleUnder;
  if (k == 0) {
    ShowCursor(32512), ShowStatus(0);
  } else if (k == 9) {
    ShowCursor(349), ShowStatus(10305);
  } else if (k <= 4) {
    ShowCursor(296), ShowStatus(10306);
  } else {
    // The two ends of the side: handle 5 takes P[0] and P[1], handle 8 takes P[3] and P[0].
    const POINT a = P[k - 5], b = P[(k - 4) % 4];
    long long d = (long long)b.x - a.x;
    if (d == 0) d = 1;
    // Four times the slope, cut to a whole number, picks the cursor that lies along the side. A
    // side going 100 across and 30 down gives 120 / 100 = 1, the horizontal arrow; 60 down gives
    // 2, a diagonal one. An upright side has the divisor 1 and soon passes 13, which gives the
    // vertical arrow.
    const long long s = 4 * ((long long)b.y - a.y) / d;
    ShowCursor(s >= -1 && s <= 1 ? 206 : s >= 2 && s <= 13 ? 208 : s >= -13 && s <= -2 ? 207 : 203);
    ShowStatus(10309);
  }
  return 1;
}

// Shared start of the perspective, skew and scale drags. Returns true only when a handle is being
// dragged; otherwise dx and dy are not set and the caller must stop, a whole move being already
// done.
bool PerspectiveInterface::BeginStep(int x, int y, int *dx, int *dy) {
  if (wholeMove) {
    MoveBy(x, y);
    moved = 1;
    return false;
  }
  if (!grabbed) return false;
  // Each step changes only some corners, and which ones can switch with the drag's main direction,
  // so all must first go back to their place at the press.
  for (int i = 0; i < 4; ++i) P[i] = S[i];
  *dx = x - anchor.x, *dy = y - anchor.y;
  return true;
}

void PerspectiveInterface::EndStep(const POINT *old) {
  // Redraw paints M as well, so the midpoints have to be new by then.
  ComputeMidpoints();
  Redraw(old, true);
  geometryChanged = 1;
}

// A corner slides along one of its two sides, chosen by the larger of dx and dy, with a tie going
// to horizontal, while the other end of that side goes the opposite way. With S[0] (0,100), S[1]
// (100,100) and dx 10, handle 1 gives x 10 and 90. A midpoint handle moves both ends of its side
// the same way.
void PerspectiveInterface::OnDrag(int x, int y) {
  const POINT old[4] = {P[0], P[1], P[2], P[3]};
  int dx, dy;
  if (!BeginStep(x, y, &dx, &dy)) return;
  const bool horizontal = std::abs(dx) >= std::abs(dy);
  // Sets the new x and finds y on the side as it was at the press, so the corner stays on that
  // line; onY does the same with the axes exchanged.
  auto onX = [&](int i, POINT a, POINT b, LONG nx) { P[i].x = nx, P[i].y = LineYAt(a, b, nx); };
  auto onY = [&](int i, POINT a, POINT b, LONG ny) { P[i].y = ny, P[i].x = LineXAt(a, b, ny); };
  switch (grabbed) {
    case 1:
      if (horizontal) onX(0, S[0], S[1], S[0].x + dx), onX(1, S[0], S[1], S[1].x - dx);
      else onY(0, S[0], S[3], S[0].y + dy), onY(3, S[0], S[3], S[3].y - dy);
      break;
    case 2:
      if (horizontal) onX(1, S[0], S[1], S[1].x + dx), onX(0, S[0], S[1], S[0].x - dx);
      else onY(2, S[1], S[2], S[2].y - dy), onY(1, S[1], S[2], S[1].y + dy);
      break;
    case 3:
      if (horizontal) onX(2, S[3], S[2], S[2].x + dx), onX(3, S[3], S[2], S[3].x - dx);
      else onY(2, S[1], S[2], S[2].y + dy), onY(1, S[1], S[2], S[1].y - dy);
      break;
    case 4:
      if (horizontal) onX(2, S[3], S[2], S[2].x - dx), onX(3, S[3], S[2], S[3].x + dx);
      else onY(3, S[0], S[3], S[3].y + dy), onY(0, S[0], S[3], S[0].y - dy);
      break;
    case 5: onX(0, S[0], S[1], S[0].x + dx), onX(1, S[0], S[1], S[1].x + dx); break;
    case 6: onY(2, S[1], S[2], S[2].y + dy), onY(1, S[1], S[2], S[1].y + dy); break;
    case 7: onX(2, S[3], S[2], S[2].x + dx), onX(3, S[3], S[2], S[3].x + dx); break;
    case 8: onY(0, S[0], S[3], S[0].y + dy), onY(3, S[0], S[3], S[3].y + dy); break;
  }
  EndStep(old);
}

// Unlike perspective, only the grabbed corner moves and the other end of the side stays. The lines
// are given with that other end first, so LineYAt and LineXAt measure and round from there.
void SkewInterface::OnDrag(int x, int y) {
  const POINT old[4] = {P[0], P[1], P[2], P[3]};
  int dx, dy;
  if (!BeginStep(x, y, &dx, &dy)) return;
  const bool horizontal = std::abs(dx) >= std::abs(dy);
  auto onX = [&](int i, POINT a, POINT b, LONG nx) { P[i].x = nx, P[i].y = LineYAt(a, b, nx); };
  auto onY = [&](int i, POINT a, POINT b, LONG ny) { P[i].y = ny, P[i].x = LineXAt(a, b, ny); };
  switch (grabbed) {
    case 1:
      if (horizontal) onX(0, S[1], S[0], S[0].x + dx);
      else onY(0, S[3], S[0], S[0].y + dy);
      break;
    case 2:
      if (horizontal) onX(1, S[0], S[1], S[1].x + dx);
      else onY(1, S[2], S[1], S[1].y + dy);
      break;
    case 3:
      if (horizontal) onX(2, S[3], S[2], S[2].x + dx);
      else onY(2, S[1], S[2], S[2].y + dy);
      break;
    case 4:
      if (horizontal) onX(3, S[2], S[3], S[3].x + dx);
      else onY(3, S[0], S[3], S[3].y + dy);
      break;
    case 5: onX(0, S[1], S[0], S[0].x + dx), onX(1, S[0], S[1], S[1].x + dx); break;
    case 6: onY(2, S[1], S[2], S[2].y + dy), onY(1, S[2], S[1], S[1].y + dy); break;
    case 7: onX(2, S[3], S[2], S[2].x + dx), onX(3, S[2], S[3], S[3].x + dx); break;
    case 8: onY(0, S[3], S[0], S[0].y + dy), onY(3, S[0], S[3], S[3].y + dy); break;
  }
  EndStep(old);
}

// ---------------------------------------------------------------------------------------
// scale

int ScaleInterface::OnSetCursor(HWND w, UINT hit, UINT msg) {
  THandleBase::OnSetCursor(w, hit, msg);
  if (buttonDown) return 1;
  const int k = handleUnder;
  if (k == 0) {
    ShowCursor(32512), ShowStatus(0);
  } else if (k == 5 || k == 7) {
    ShowCursor(203), ShowStatus(10308);
  } else if (k == 6 || k == 8) {
    ShowCursor(206), ShowStatus(10308);
  } else {
    // The corner numbers do not tell the direction here, since P[0] may have been dragged past the
    // opposite corner. The pointer is compared with the corners of the bounding box instead, and
    // the inside, handle 9, falls through to the move cursor.
    POINT c = {0, 0};
    ::GetCursorPos(&c);
    ::ScreenToClient(w, &c);
    LONG l = P[0].x, t = P[0].y, r = P[0].x, b = P[0].y;
    for (const POINT &p : P) l = std::min(l, p.x), t = std::min(t, p.y), r = std::max(r, p.x), b = std::max(b, p.y);
    if (ThOnSquare(POINT{l, t}, c.x, c.y) || ThOnSquare(POINT{r, b}, c.x, c.y))
      ShowCursor(208), ShowStatus(10307);
    else if (ThOnSquare(POINT{r, t}, c.x, c.y) || ThOnSquare(POINT{l, b}, c.x, c.y))
      ShowCursor(207), ShowStatus(10307);
    else
      ShowCursor(349), ShowStatus(10305);
  }
  return 1;
}

void ScaleInterface::OnDrag(int x, int y) {
  const POINT old[4] = {P[0], P[1], P[2], P[3]};
  int dx, dy;
  if (!BeginStep(x, y, &dx, &dy)) return;
  POINT c = {0, 0};
  // Shift state 16 keeps the proportions by pulling the pointer onto the diagonal. With S[0]
  // (0,30), S[2] (40,0), a press on S[2] and the pointer at (65,0), dx is 25 and c is (-9,-12), so
  // P[2] becomes (56,-12) and 40 by 30 grows to 56 by 42.
  if (shift == 16 && grabbed <= 4) {
    const bool main = grabbed == 1 || grabbed == 3;  // the diagonal S0-S2, else S3-S1
    c = main ? PointToLineOffset(S[0], S[2], x, y) : PointToLineOffset(S[3], S[1], x, y);
  }
  // A corner takes along one coordinate of each neighbour, so the outline stays an upright
  // rectangle and the opposite corner stays put.
  switch (grabbed) {
    case 1:
      P[0] = POINT{S[0].x + dx + c.x, S[0].y + dy + c.y}, P[3].x = S[3].x + dx + c.x, P[1].y = S[1].y + dy + c.y;
      break;
    case 2:
      P[1] = POINT{S[1].x + dx + c.x, S[1].y + dy + c.y}, P[2].x = S[2].x + dx + c.x, P[0].y = S[0].y + dy + c.y;
      break;
    case 3:
      P[2] = POINT{S[2].x + dx + c.x, S[2].y + dy + c.y}, P[1].x = S[1].x + dx + c.x, P[3].y = S[3].y + dy + c.y;
      break;
    case 4:
      P[3] = POINT{S[3].x + dx + c.x, S[3].y + dy + c.y}, P[0].x = S[0].x + dx + c.x, P[2].y = S[2].y + dy + c.y;
      break;
    case 5: P[0].y = S[0].y + dy, P[1].y = S[1].y + dy; break;
    case 6: P[1].x = S[1].x + dx, P[2].x = S[2].x + dx; break;
    case 7: P[2].y = S[2].y + dy, P[3].y = S[3].y + dy; break;
    case 8: P[0].x = S[0].x + dx, P[3].x = S[3].x + dx; break;
  }
  EndStep(old);
}

// A change of state in mid-drag is applied at once at the present pointer position, without
// waiting for a mouse move. The base must store the state first, because OnDrag reads it.
int ScaleInterface::SetShiftState(int state) {
  const int old = THandleBase::SetShiftState(state);
  if (view && buttonDown && old != state) {
    POINT c = {0, 0};
    ::GetCursorPos(&c);
    ::ScreenToClient(view->m_hWnd, &c);
    OnDrag(c.x, c.y);
  }
  return old;
}

// Width and height of the mapped target, negative where the outline has been dragged over to its
// mirror image. Unmirrored, P[1] lies right of P[0] and P[3] above it in the window. On failure w
// and h are left untouched.
bool ScaleInterface::SignedSize(const RECT &target, int *w, int *h) {
  XFORMQUAD q;
  GetQuad(&q);
  if (!MapQuadToRect(target, &q)) return false;
  int ww = std::max({q.x0, q.x1, q.x2, q.x3}) - std::min({q.x0, q.x1, q.x2, q.x3});
  int hh = std::max({q.y0, q.y1, q.y2, q.y3}) - std::min({q.y0, q.y1, q.y2, q.y3});
  if (P[0].x >= P[1].x) ww = -ww;
  if (P[3].y >= P[0].y) hh = -hh;
  *w = ww, *h = hh;
  return true;
}

ZkWA2000::WA *ScaleInterface::Apply(ZkWA2000::WA *src, int ox, int oy, int left, int top, int right, int bottom,
                                    int maskMode, int) {
  int w = 0, h = 0;
  // An outline pressed flat has a size of 0 in one direction, and then the engine is not run.
  if (SignedSize(RECT{left, top, right, bottom}, &w, &h) && w != 0 && h != 0) {
    engine.SetSource(src, ox, oy, left, top, right, bottom, maskMode, 1);
    int counter = 0, cancelled = 0;
    engine.Scale(w, h, nullptr, 0, &counter, &cancelled);
  }
  ZkWA2000::WA *r = engine.Result();
  if (r) r->AddRef();
  return r;
}

// ---------------------------------------------------------------------------------------
// descriptions for the script recorder

void THandleBase::Describe(const RECT &, Description *out) { *out = Description{}; }

void DistortInterface::Describe(const RECT &target, Description *out) {
  *out = Description{};
  GetNewOrigin(&out->position, target, 1);
  GetQuad(&out->quad);
  // If the mapping fails, mapped is 0 and the quad remains that of the outline itself.
  out->mapped = MapQuadToRect(target, &out->quad);
}

void ScaleInterface::Describe(const RECT &target, Description *out) {
  *out = Description{};
  GetNewOrigin(&out->position, target, 1);
  int w = 0, h = 0;
  out->scaled = SignedSize(target, &w, &h) ? 1 : 0;
  // The size is filled in only when it could be worked out; its sign carries the mirroring.
  if (out->scaled) out->size = SIZE{w, h};
}

// ---------------------------------------------------------------------------------------
// the view's transform commands

BOOL CLvex40View::TransformCommandEnabled(UINT id) {
  // A running transform or an open transform window blocks these commands, so no second one can
  // start on top of it.
  if (!m_doc || !m_doc->Layers() || m_transform || TransformWindow()) return FALSE;
  // These two act on the selection and ask nothing of the active layer; the others need an
  // editable layer, and 32882 also an image without a palette.
  if (id == 32876 || id == 32924) return m_doc->SelectionRecord()->selection != nullptr;
  CLayer *l = m_doc->GetActiveLayer();
  if (!l || !l->IsEditable()) return FALSE;
  return id != 32882 || !m_doc->Layers()->IsPaletted();
}

// A known command returns TRUE even when it is disabled and does nothing, so it counts as handled;
// FALSE is for foreign ids only.
BOOL CLvex40View::OnTransformCommand(UINT id) {
  switch (id) {
    case 32876:
      if (TransformCommandEnabled(id)) BeginSelectionTransform(new RotateInterface(1));
      return TRUE;
    case 32882:
      if (TransformCommandEnabled(id)) BeginLayerTransform(new RotateInterface(1));
      return TRUE;
    case 32877:
      if (TransformCommandEnabled(id)) BeginLayerTransform(new DistortInterface);
      return TRUE;
    case 32878:
      if (TransformCommandEnabled(id)) BeginLayerTransform(new PerspectiveInterface);
      return TRUE;
    case 32879:
      if (TransformCommandEnabled(id)) BeginLayerTransform(new SkewInterface);
      return TRUE;
    case 32880:
      if (TransformCommandEnabled(id)) BeginLayerTransform(new RotateInterface(0));
      return TRUE;
    case 32881:
      if (TransformCommandEnabled(id)) BeginLayerTransform(new ScaleInterface);
      return TRUE;
    case 32924:
      if (TransformCommandEnabled(id)) OnNumericTransform();
      return TRUE;
    default:
      return FALSE;
  }
}

// The menus' and bars' road (main frame, active child frame, active view, document,
// application): the view's own commands end here, their states from UpdateViewCommand.
BOOL CLvex40View::OnCmdMsg(UINT id, int code, void *extra, AFX_CMDHANDLERINFO *info) {
  if (IsViewCommand(id) && code == int(CN_UPDATE_COMMAND_UI)) {
    if (auto *ui = static_cast<CCmdUI *>(extra)) UpdateViewCommand(ui);
    return TRUE;
  }
  if (IsViewCommand(id) && code == int(CN_COMMAND)) {
    // With info given, the framework only asks who would handle the command, so it must be
    // answered without running it.
    if (info) {
      info->pTarget = this;
      info->pmf = nullptr;
      return TRUE;
    }
    return OnViewCommand(id);
  }
  return CZelkoScrollView::OnCmdMsg(id, code, extra, info);
}
