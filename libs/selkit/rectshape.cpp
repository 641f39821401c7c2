// Rectangles and ellipses: drawn from the press point, resized by their edge and corner
// handles, moved, kept to an aspect ratio with Shift, resized with Shift and the arrows.
#include <cmath>
#include <utility>

#include "selkitint.h"

namespace sk {

namespace {

// Any type other than the ellipse gives a rectangle.
FRAGMENT *NewShape(SelHandler *h, const LVRECT &r, int inverted) {
  return h->type == FRGT_ELLIPSE ? CreateEllipticFrg(&r, inverted) : CreateRectFrg(&r, inverted);
}

// The width-to-height ratio that Shift keeps. In mode 1 it is the low word over the high word, so
// 4 and 3 give 1.333; a zero height gives a huge ratio, or 1 if both are zero. Mode 2 leaves the
// stored ratio as it is. Otherwise the held shape's box decides.
double AspectAtPress(SelHandler *h) {
  if (h->aspectMode == 1) {
    const unsigned w = LOWORD(h->aspectValue), hh = HIWORD(h->aspectValue);
    if (hh) return double(w) / double(hh);
    return w ? 2147483647.0 : 1.0;
  }
  if (h->aspectMode == 2) return h->aspectRatio;
  LVRECT b;
  if (h->fragment && GetFragmentBoundRect(h->fragment, &b)) {
    // If either side is below 1, both count as 1, which gives a square and avoids a division by
    // zero.
    const double w = b.width < 1 || b.height < 1 ? 1.0 : b.width, hh = b.width < 1 || b.height < 1 ? 1.0 : b.height;
    return w / hh;
  }
  return 1.0;
}

// Follows the zero rules of AspectAtPress, so that the two results can be compared.
double Ratio(long long w, long long hh) {
  if (hh == 0) return w != 0 ? 2147483647.0 : 1.0;
  return double(w) / double(hh);
}

}  // namespace

// Starts a new shape when none is held, otherwise grabs the held one by a handle or its inside.
void RectPress(SelHandler *h, int x, int y) {
  if (h->fragment && (h->state & SFS_NOMOVE)) return;
  const POINT a = ToImage(h, x, y, XF_NEAREST), hp = ToImage(h, x, y, XF_POINT);
  h->anchorX = a.x;
  h->anchorY = a.y;
  h->state |= SFS_DRAGGING;
  // Fixed once for the whole drag. Taken again from each rounded rectangle, the ratio would drift.
  h->aspectRatio = AspectAtPress(h);
  bool existing = false;
  if (!h->fragment) {
    h->state |= SFS_CREATING;
    // The shape starts empty; RectDrag builds its real box from the anchor.
    const LVRECT zero{0, 0, 0, 0};
    h->fragment = NewShape(h, zero, h->inversion);
  } else {
    existing = true;
    h->state &= WORD(~SFS_CREATING);
    h->hit = PointInFragment(h->fragment, &hp);
    const int inv = IsFrgInverted(h->fragment);
    if (MissHit(h->hit, inv)) {
      h->state &= WORD(~SFS_DRAGGING);
      return;
    }
    // the grab is measured from the anchor, mapped as the drag positions are (the hit pixel
    // lies a row below that corner on the upward image axis)
    LVRECT b;
    if (InsideHit(h->hit, inv) && GetFragmentBoundRect(h->fragment, &b))
      h->grab[h->type & 7] = POINT{Sat((long long)a.x - b.x), Sat((long long)a.y - b.y)};
  }
  NotifyFrgChanged(h, h->fragment, 1);
  if (existing) RefreshEmpty(h);
  else RefreshOutline(h, nullptr, false, false);
  SF_InitAutoScroll(h->window);
}

// Changes rc in image coordinates, with top as the smallest y and bottom as the largest. The
// result is 0 only when the hit was neither on an edge nor inside; `moved` is set for a move and
// not for a resize.
int ApplyDragToRect(SelHandler *h, WPARAM keys, RECT &rc, POINT p, bool &moved) {
  long long left = rc.left, right = rc.right, miny = rc.top, maxy = rc.bottom;
  const int hit = h->hit, e = hit & HIT_EDGES;
  // Corners carry two edge bits and must be tested before the single edges, or only one of their
  // sides would follow the pointer.
  if ((e & HIT_MINX) && (e & HIT_MINY)) left = p.x, miny = p.y;
  else if ((e & HIT_MINX) && (e & HIT_MAXY)) left = p.x, maxy = p.y;
  else if ((e & HIT_MAXX) && (e & HIT_MINY)) right = p.x, miny = p.y;
  else if ((e & HIT_MAXX) && (e & HIT_MAXY)) right = p.x, maxy = p.y;
  else if (e & HIT_MINX) left = p.x;
  else if (e & HIT_MAXX) right = p.x;
  else if (e & HIT_MINY) miny = p.y;
  else if (e & HIT_MAXY) maxy = p.y;
  else {
    if (!h->fragment || !InsideHit(hit, IsFrgInverted(h->fragment))) return 0;
    const long long dx = (long long)p.x - h->anchorX, dy = (long long)p.y - h->anchorY;
    LVRECT r;
    RectToLVRect(&r, &rc);
    r.x = Sat(r.x + dx);
    r.y = Sat(r.y + dy);
    LVRectToRect(&rc, &r);
    // The anchor follows the pointer, so the next call adds only the new distance.
    h->anchorX = p.x;
    h->anchorY = p.y;
    moved = true;
    return 1;
  }
  if ((keys & MK_SHIFT) && h->aspectMode != 2) {
    const double r = h->aspectRatio;
    const long long w = right - left, hh = maxy - miny;
    const double c = Ratio(std::llabs(w), std::llabs(hh));
    const bool xEdge = e & (HIT_MINX | HIT_MAXX), yEdge = e & (HIT_MINY | HIT_MAXY);
    if (xEdge && yEdge) {
      // At a corner the side that is too short for the ratio is extended. With r = 1, a box of 30
      // by 20 has c = 1.5 and becomes 30 by 30. The edge that moves is the one being dragged; the
      // opposite one stays.
      if (r < c) {
        const long long nh = RoundHalf(double(w) / r);
        if (e & HIT_MAXY) maxy = miny + nh;
        else miny = maxy - nh;
      } else {
        const long long nw = RoundHalf(double(hh) * r);
        if (e & HIT_MAXX) right = left + nw;
        else left = right - nw;
      }
    } else if (e & HIT_MINX) {
      maxy = miny + RoundHalf(double(w) / r);
    } else if (e & HIT_MAXX) {
      // On a single edge the dragged side sets the other one: with r = 2 and a width of 40 the
      // height becomes 20, measured from the edge that stays.
      miny = maxy - RoundHalf(double(w) / r);
    } else if (e & HIT_MINY) {
      right = left + RoundHalf(double(hh) * r);
    } else {
      left = right - RoundHalf(double(hh) * r);
    }
  }
  int swapped = hit;
  // An edge pulled past its opposite changes roles with it. Dragging the left edge to 50 with the
  // right one at 40 gives 40 to 50, and the hit becomes HIT_MAXX, so the next move still pulls the
  // edge under the pointer.
  if (left > right) {
    std::swap(left, right);
    if (hit & HIT_MINX) swapped = (swapped & ~HIT_MINX) | HIT_MAXX;
    else if (hit & HIT_MAXX) swapped = (swapped & ~HIT_MAXX) | HIT_MINX;
  }
  if (miny > maxy) {
    std::swap(miny, maxy);
    if (hit & HIT_MINY) swapped = (swapped & ~HIT_MINY) | HIT_MAXY;
    else if (hit & HIT_MAXY) swapped = (swapped & ~HIT_MAXY) | HIT_MINY;
  }
  h->hit = swapped;
  const LVRECT out = MakeLVRect(left, right, miny, maxy);
  LVRectToRect(&rc, &out);
  return 1;
}

// A shape being made is rebuilt from the anchor to the pointer on each move; a held one is changed
// from its present box by ApplyDragToRect.
void RectDrag(SelHandler *h, int x, int y, WPARAM keys) {
  if (!(h->state & SFS_DRAGGING)) return;
  const POINT p = ToImage(h, x, y, XF_NEAREST);
  if (h->state & SFS_CREATING) {
    DropFragment(h);
    long long left = std::min<long long>(h->anchorX, p.x), right = std::max<long long>(h->anchorX, p.x);
    long long miny = std::min<long long>(h->anchorY, p.y), maxy = std::max<long long>(h->anchorY, p.y);
    if ((keys & MK_SHIFT) && h->aspectMode != 2) {
      const double r = h->aspectRatio;
      const long long w = right - left, hh = maxy - miny;
      // The corner at the anchor stays put. From (10,10) to (40,30) with r = 1 the height grows
      // from 20 to 30 and the largest y becomes 40; when the pointer is at a smaller y than the
      // anchor, the smallest y gives way instead.
      if (r < Ratio(w, hh)) {
        const long long nh = RoundHalf(double(w) / r);
        if (miny == h->anchorY) maxy = miny + nh;
        else miny = maxy - nh;
      } else {
        const long long nw = RoundHalf(double(hh) * r);
        if (left == h->anchorX) right = left + nw;
        else left = right - nw;
      }
    }
    const LVRECT r = MakeLVRect(left, right, miny, maxy);
    h->fragment = NewShape(h, r, h->inversion);
    NotifyFrgChanged(h, h->fragment, 1);
    RefreshOutline(h, nullptr, false, false);
    return;
  }
  if (!h->fragment) {
    h->state &= WORD(~(SFS_DRAGGING | SFS_CREATING));
    SF_TerminateAutoScroll();
    return;
  }
  LVRECT b;
  if (!GetFragmentBoundRect(h->fragment, &b)) return;
  RECT rc;
  LVRectToRect(&rc, &b);
  // the right and top of a rectangle at the end of the range do not fit a RECT
  rc.right = Sat((long long)b.x + b.width);
  rc.bottom = Sat((long long)b.y + b.height);
  bool moved = false;
  const int changed = ApplyDragToRect(h, keys, rc, p, moved);
  LVRECT r;
  RectToLVRect(&r, &rc);
  // For a move the origin is worked out again from the pointer and the grab, replacing the one
  // ApplyDragToRect added up.
  if (moved) {
    const POINT o = AlignedOrigin(h, r, p, h->grab[h->type & 7]);
    r.x = o.x;
    r.y = o.y;
  }
  // A changed shape keeps its own inversion; the handler's default is only for new ones.
  FRAGMENT *f = NewShape(h, r, IsFrgInverted(h->fragment));
  ReplaceFragment(h, f);
  NotifyFrgChanged(h, h->fragment, 1);
  if (changed) {
    RefreshOutline(h, nullptr, false, moved);
  } else {
    RefreshEmpty(h, moved);
  }
}

// Shift with an arrow key resizes the shape when this window has the focus and no drag is under
// way; other keys go to KeyDownCommon.
int RectKeys(SelHandler *h, MSG *msg, int *value) {
  if (!h->fragment) return 2;
  const UINT vk = UINT(msg->wParam);
  // The range test works because the four arrow keys have consecutive codes.
  if (vk >= VK_LEFT && vk <= VK_DOWN && KeyDown(VK_SHIFT) && msg->hwnd == h->window && GetFocus() == h->window &&
      !(h->state & (SFS_DRAGGING | SFS_CREATING))) {
    const int step = KeyDown(VK_CONTROL) ? 1 : 10;
    LVRECT b;
    if (!GetFragmentBoundRect(h->fragment, &b)) return 2;
    long long x = b.x, y = b.y, w = b.width, hh = b.height;
    switch (vk) {
      case VK_LEFT:
        w -= step;
        break;
      case VK_RIGHT:
        w += step;
        break;
      case VK_UP:
        // The image's y axis points up, so Up raises the lower edge and leaves the top: y = 100
        // and height 50 become 110 and 40. The shift is limited to the height: 4 high with a step
        // of 10 moves y by 4 and ends at height 0, with the top unchanged.
        y += std::min<long long>(step, hh);
        hh -= step;
        break;
      default:
        y -= step;
        hh += step;
        break;
    }
    // Left and Up can take a side below zero, which is cut to 0 here.
    const LVRECT r = MakeLVRect(x, x + std::max<long long>(w, 0), y, y + std::max<long long>(hh, 0));
    if (FRAGMENT *f = NewShape(h, r, IsFrgInverted(h->fragment))) ReplaceFragment(h, f);
    NotifyFrgChanged(h, h->fragment, 0);
    RefreshOutline(h, nullptr, false, false);
    *value = 0;
    return 1;
  }
  return KeyDownCommon(h, msg, value);
}

}  // namespace sk
