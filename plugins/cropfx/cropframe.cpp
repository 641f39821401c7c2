// The crop frame: corners, handles, hit test, cursors, drag and outline.
#include "cropframe.h"

#include <algorithm>

#include "pshandle.h"
#include "pslineoffset.h"

namespace crop {
namespace {

// Keeps a rectangle on an image window and lets the user move or resize it with the mouse. The
// corners are stored in image coordinates and mapped to client pixels through the current window
// whenever they are hit-tested or drawn. BeginDrag saves the corners and the pointer, ApplyDrag
// derives each later position from that start, and EndDrag closes the drag. During a drag the
// outline is inverted on screen, and each step relies on the pixels inverted by the one before it.
// DrawAnts paints the same outline region with a pattern brush.
constexpr int kHalf = 3;

// Falls back to a system cursor when the module lacks the resource. LoadCursor returns shared
// cursors, so the destructor has none to destroy.
HCURSOR Cursor(HMODULE m, int id, LPCSTR fallback) {
  HCURSOR c = LoadCursorA(m, MAKEINTRESOURCEA(id));
  return c ? c : LoadCursorA(nullptr, fallback);
}

HRGN RectRgn(int l, int t, int r, int b) { return CreateRectRgn(l, t, r, b); }

// Takes ownership of the second region, as Cut does; the caller must not use it afterwards.
void Or(HRGN into, HRGN add) {
  CombineRgn(into, into, add, RGN_OR);
  DeleteObject(add);
}
void Cut(HRGN from, HRGN cut) {
  CombineRgn(from, from, cut, RGN_DIFF);
  DeleteObject(cut);
}

}  // namespace

CropFrame::CropFrame(LVSITE *s, HMODULE m) : site(s), module(m) {
  hintSource = LVRegisterSBSource(s, 0, 100, 1);
  LVSetSBMessage(s, hintSource, "");
  arrow = LoadCursorA(nullptr, IDC_ARROW);
  curMove = Cursor(m, 349, IDC_SIZEALL);
  curMoving = Cursor(m, 351, IDC_SIZEALL);
  curNS = Cursor(m, 203, IDC_SIZENS);
  curWE = Cursor(m, 206, IDC_SIZEWE);
  curNESW = Cursor(m, 207, IDC_SIZENESW);
  curNWSE = Cursor(m, 208, IDC_SIZENWSE);
}

CropFrame::~CropFrame() {
  if (hintSource) {
    LVDeleteSBMessage(site, hintSource, 0);
    LVUnregisterSBSource(site, hintSource);
  }
}

// The window can be destroyed while its handle is still stored here, so a non-null handle is not
// enough.
bool CropFrame::IsWindowOk() const { return window && IsWindow(window); }

void CropFrame::Mapped(const POINT *c, POINT out[4]) const {
  // the numbers may be any 32-bit value: client coordinates are held far inside the range so
  // that handle and outline arithmetic cannot overflow
  constexpr LONG kFar = 1 << 28;
  for (int i = 0; i < 4; ++i) {
    out[i] = c[i];
    LVWAToClient(site, window, &out[i], 16);
    out[i].x = std::clamp(out[i].x, -kFar, kFar);
    out[i].y = std::clamp(out[i].y, -kFar, kFar);
  }
}

// Takes minimum and maximum over all four points, because a drag past the opposite edge leaves P0
// no longer at the top left.
void CropFrame::Bounds(const POINT *c, RECT *out) const {
  POINT m[4];
  Mapped(c, m);
  *out = {m[0].x, m[0].y, m[0].x, m[0].y};
  for (const POINT &p : m) {
    out->left = std::min<LONG>(out->left, p.x), out->right = std::max<LONG>(out->right, p.x);
    out->top = std::min<LONG>(out->top, p.y), out->bottom = std::max<LONG>(out->bottom, p.y);
  }
}

void CropFrame::HandlePoints(const POINT *c, POINT out[8]) const {
  POINT m[4];
  Mapped(c, m);
  for (int i = 0; i < 4; ++i) out[i] = m[i];
  // the edges P0-P1, P1-P2, P2-P3, P3-P0; a is the first point of P0-P1, the second of the others
  const int pairs[4][2] = {{0, 1}, {2, 1}, {3, 2}, {0, 3}};
  for (int e = 0; e < 4; ++e) {
    const POINT a = m[pairs[e][0]], b = m[pairs[e][1]];
    // The halving truncates toward zero, so the order of a pair decides the rounding: from 10 to
    // 20 gives 15, from 20 to 10 gives 16.
    out[4 + e] = {a.x + (b.x - a.x + 1) / 2, a.y + (b.y - a.y + 1) / 2};
  }
}

// Returns 1 to 4 for corners P0 to P3, 5 to 8 for the top, right, bottom and left edges of an
// unflipped frame, 9 for the inside and 0 elsewhere. Handles are tried first and in order, so
// where they overlap on a small frame a corner wins over an edge.
int CropFrame::HitTest(int x, int y) const {
  POINT h[8];
  HandlePoints(corners, h);
  const POINT p = {x, y};
  for (int i = 0; i < 8; ++i)
    if (PointOnHandle(p, h[i].x, h[i].y, kHalf)) return i + 1;
  RECT b;
  Bounds(corners, &b);
  return x >= b.left && x < b.right && y >= b.top && y < b.bottom ? 9 : 0;
}

void CropFrame::RebuildCorners() {
  if (IsWindowOk()) {
    corners[0] = {rect.left, rect.top};
    corners[1] = {rect.right, rect.top};
    corners[2] = {rect.right, rect.bottom};
    corners[3] = {rect.left, rect.bottom};
  } else {
    for (POINT &p : corners) p = {0, 0};
  }
}

void CropFrame::Invalidate(HRGN rgn, bool erase, bool update) {
  // InvalidateRgn would take a null region as the whole client area. The region stays the
  // caller's.
  if (!IsWindowOk() || !rgn) return;
  InvalidateRgn(window, rgn, erase ? TRUE : FALSE);
  if (update) UpdateWindow(window);
}

void CropFrame::SetRect(HWND w, const RECT &r) {
  // the old outline goes from the window it was drawn on
  HRGN old = IsWindowOk() ? OutlineRegion(corners) : nullptr;
  // The old region is computed before this point because OutlineRegion maps through the member
  // window, which changes next.
  const HWND oldWindow = window;
  window = w;
  rect = r;
  POINT before[4];
  std::copy(corners, corners + 4, before);
  RebuildCorners();
  if (old) {
    // Invalidate also works on the member window, so the old one is put back while its outline is
    // erased.
    const HWND keep = window;
    window = oldWindow;
    if (Empty() || oldWindow != keep) {
      Invalidate(old, true, true);
    } else {
      window = keep;
      // With the same window, only old outline pixels that the new outline does not cover are
      // repainted.
      HRGN now = OutlineRegion(corners);
      CombineRgn(old, old, now, RGN_DIFF);
      DeleteObject(now);
      Invalidate(old, true, true);
    }
    window = keep;
    DeleteObject(old);
  }
}

void CropFrame::SetRect(const RECT &r) { SetRect(window, r); }

HRGN CropFrame::OutlineRegion(const POINT *c) const {
  RECT b;
  Bounds(c, &b);
  HRGN rgn = RectRgn(b.left, b.top, b.left + 1, b.bottom);
  Or(rgn, RectRgn(b.left, b.top, b.right, b.top + 1));
  Or(rgn, RectRgn(b.right, b.top, b.right + 1, b.bottom));
  Or(rgn, RectRgn(b.left, b.bottom, b.right, b.bottom + 1));
  POINT h[8];
  HandlePoints(c, h);
  for (const POINT &p : h) {
    RECT sq;
    GetHandleRect(&sq, p, kHalf);
    // Clears the frame lines from inside the handle, then adds a one-pixel border, so handles
    // appear as hollow squares.
    Cut(rgn, RectRgn(sq.left + 1, sq.top + 1, sq.right - 1, sq.bottom - 1));
    HRGN border = RectRgn(sq.left, sq.top, sq.right, sq.bottom);
    Cut(border, RectRgn(sq.left + 1, sq.top + 1, sq.right - 1, sq.bottom - 1));
    Or(rgn, border);
  }
  return rgn;
}

void CropFrame::FillXor(HRGN rgn) {
  if (!IsWindowOk() || !rgn) return;
  HDC dc = GetDC(window);
  HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  HGDIOBJ oldBrush = SelectObject(dc, white);
  // White in exclusive-or inverts the pixels, and a second pass would restore them. Callers must
  // therefore pass only pixels that are not inverted yet.
  const int oldRop = SetROP2(dc, R2_XORPEN);
  PaintRgn(dc, rgn);
  SetROP2(dc, oldRop);
  SelectObject(dc, oldBrush);
  ReleaseDC(window, dc);
}

void CropFrame::DrawAnts(int phase) {
  if (!IsWindowOk() || Empty()) return;
  static const WORD kRows[8] = {0xCC, 0x66, 0x33, 0x99, 0xCC, 0x66, 0x33, 0x99};
  HBITMAP bits = CreateBitmap(8, 8, 1, 1, kRows);
  HBRUSH ants = CreatePatternBrush(bits);
  HRGN rgn = OutlineRegion(corners);
  HDC dc = GetDC(window);
  // Wraps the phase into 0 to 7 for negative values too: -3 gives (-3 + 8) % 8 = 5.
  SetBrushOrgEx(dc, ((phase % 8) + 8) % 8, 0, nullptr);
  FillRgn(dc, rgn, ants);
  ReleaseDC(window, dc);
  DeleteObject(rgn);
  DeleteObject(ants);
  DeleteObject(bits);
}

// Pixels in both outlines are already inverted and must stay untouched, or they would flip back.
// The old-only part is repainted at once, before the new-only part is inverted.
void CropFrame::RedrawMoved(const POINT *oldC, const POINT *newC) {
  HRGN a = OutlineRegion(oldC), b = OutlineRegion(newC);
  HRGN onlyOld = CreateRectRgn(0, 0, 0, 0), onlyNew = CreateRectRgn(0, 0, 0, 0);
  CombineRgn(onlyOld, a, b, RGN_DIFF);
  CombineRgn(onlyNew, b, a, RGN_DIFF);
  Invalidate(onlyOld, true, true);
  FillXor(onlyNew);
  for (HRGN r : {a, b, onlyOld, onlyNew}) DeleteObject(r);
}

bool CropFrame::SetCursorForHit(bool withHint) {
  if (!IsWindowOk() || Empty() || dragging) return false;
  POINT p;
  GetCursorPos(&p);
  ScreenToClient(window, &p);
  const int hit = HitTest(p.x, p.y);
  HCURSOR c = arrow;
  int hint = 0;
  if (hit == 5 || hit == 7) {
    c = curNS, hint = 304;
  } else if (hit == 6 || hit == 8) {
    c = curWE, hint = 304;
  } else if (hit != 0) {
    RECT b;
    Bounds(corners, &b);
    // Corners are told apart by position, not by hit number: P0 dragged past P1 lies at the top
    // right and needs the other diagonal cursor. A hit on the inside matches no corner and gets
    // the move cursor.
    auto on = [&](LONG x, LONG y) { return PointOnHandle(p, x, y, kHalf) != 0; };
    if (on(b.left, b.top) || on(b.right, b.bottom)) c = curNWSE, hint = 305;
    else if (on(b.right, b.top) || on(b.left, b.bottom)) c = curNESW, hint = 305;
    else c = curMove, hint = 306;
  }
  SetCursor(c);
  if (withHint) {
    char text[256] = {};
    if (hint) LoadStringA(module, UINT(hint), text, sizeof text);
    LVSetSBMessage(site, hintSource, text);
  }
  return true;
}

void CropFrame::BeginDrag(int x, int y) {
  if (!window) return;
  // Capture keeps pointer messages coming while the pointer is outside the window.
  SetCapture(window);
  std::copy(corners, corners + 4, startCorners);
  anchor = {x, y};
  lastPointer = anchor;
  dragging = true;
  dragHit = HitTest(x, y);
  moving = dragHit == 9;
  if (moving) SetCursor(curMoving);
  HRGN rgn = OutlineRegion(corners);
  // Repaints the outline first, so that whatever was drawn there is gone and the inversion starts
  // from plain image pixels. RedrawMoved depends on this state.
  Invalidate(rgn, true, true);
  FillXor(rgn);
  DeleteObject(rgn);
}

// Works from startCorners rather than the latest corners, so rounding does not build up over the
// drag and repeating a call with the same point gives the same frame.
void CropFrame::ApplyDrag(int x, int y) {
  POINT m[4];
  Mapped(startCorners, m);
  const int dx = x - anchor.x, dy = y - anchor.y;
  POINT n[4] = {m[0], m[1], m[2], m[3]};
  if (moving) {
    for (POINT &p : n) p.x += dx, p.y += dy;
  } else {
    switch (dragHit) {
      case 5: n[0].y += dy, n[1].y += dy; break;
      case 7: n[2].y += dy, n[3].y += dy; break;
      case 6: n[1].x += dx, n[2].x += dx; break;
      case 8: n[3].x += dx, n[0].x += dx; break;
      case 1:
      case 2:
      case 3:
      case 4: {
        const int k = dragHit - 1;
        int ddx = dx, ddy = dy;
        if (keyState == 16) {
          // along the diagonal through the start corners
          const POINT a = (k == 0 || k == 2) ? m[0] : m[3], b = (k == 0 || k == 2) ? m[2] : m[1];
          int ex = 0, ey = 0;
          PointToLineOffset(a, b, x, y, &ex, &ey);
          // The correction goes into the displacement itself, so the two neighbouring corners
          // follow the adjusted corner as well.
          ddx = dx + ex, ddy = dy + ey;
        }
        // the dragged corner, the neighbour sharing its x, the one sharing its y
        static const int kShareX[4] = {3, 2, 1, 0}, kShareY[4] = {1, 0, 3, 2};
        // Dragging P0 by (5, 2) moves P0 by both, P3 by 5 in x and P1 by 2 in y; P2 stays put.
        n[k].x += ddx, n[k].y += ddy;
        n[kShareX[k]].x += ddx;
        n[kShareY[k]].y += ddy;
        break;
      }
      // A drag begun outside the frame (hit 0) ends here, before any corner changes.
      default: return;
    }
  }
  POINT before[4];
  std::copy(corners, corners + 4, before);
  for (int i = 0; i < 4; ++i) {
    // A corner that did not move keeps its exact image coordinates instead of a round trip through
    // client pixels, which could shift it.
    if (n[i].x == m[i].x && n[i].y == m[i].y && !moving) {
      corners[i] = startCorners[i];
      continue;
    }
    POINT p = n[i];
    LVClientToWA(site, window, &p, 16);
    corners[i] = p;
  }
  RedrawMoved(before, corners);
  // The rectangle is kept ordered even when the corners are flipped: P0.x dragged to 50 with P1.x
  // at 40 gives left 40, right 50.
  rect = {std::min({corners[0].x, corners[1].x, corners[2].x, corners[3].x}),
          std::min({corners[0].y, corners[1].y, corners[2].y, corners[3].y}),
          std::max({corners[0].x, corners[1].x, corners[2].x, corners[3].x}),
          std::max({corners[0].y, corners[1].y, corners[2].y, corners[3].y})};
}

void CropFrame::Drag(int x, int y) {
  if (!window || !dragging) return;
  lastPointer = {x, y};
  ApplyDrag(x, y);
}

void CropFrame::EndDrag(int x, int y) {
  if (!window) return;
  (void)x, (void)y;
  // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once, so a handler asking
  // Dragging() already gets false. The point passed in is not applied; the frame stays where the
  // last step left it.
  dragging = false;
  if (GetCapture() == window) ReleaseCapture();
  rect = {std::min({corners[0].x, corners[1].x, corners[2].x, corners[3].x}),
          std::min({corners[0].y, corners[1].y, corners[2].y, corners[3].y}),
          std::max({corners[0].x, corners[1].x, corners[2].x, corners[3].x}),
          std::max({corners[0].y, corners[1].y, corners[2].y, corners[3].y})};
  // DrawAnts skips an empty rectangle, so the remains of the inverted outline are left to the next
  // repaint.
  if (Empty()) {
    HRGN rgn = OutlineRegion(corners);
    Invalidate(rgn, true, false);
    DeleteObject(rgn);
  }
}

void CropFrame::SetKeyState(int state) {
  if (state == keyState) return;
  keyState = state;
  // Reapplies the last pointer position, so a key change takes effect without waiting for the
  // mouse to move.
  if (dragging) ApplyDrag(lastPointer.x, lastPointer.y);
}

}  // namespace crop
