// Polygons: drawn click by click (or by dragging, which lays a run of points) and shown
// meanwhile as an exclusive-or polyline; finished by a double-click; then moved, their
// vertices dragged, a vertex inserted on an edge with Ctrl.
#include <algorithm>
#include <vector>

#include "selkitint.h"

namespace sk {

namespace {

// Returns a copy, so callers can go on using the points after the fragment is changed or deleted.
// A null fragment gives an empty list.
std::vector<POINT> Points(FRAGMENT *f) {
  std::vector<POINT> v;
  if (!f) return v;
  const int n = GetPolygonFrgSize(f);
  const POINT *p = GetPolygonFrgArray(f);
  if (n > 0 && p) v.assign(p, p + n);
  return v;
}

bool Same(const POINT &a, const POINT &b) { return a.x == b.x && a.y == b.y; }

// Counts equal points from the start and stops at the first difference or at the end of the
// shorter list.
size_t CommonPrefixLength(const std::vector<POINT> &a, const std::vector<POINT> &b) {
  size_t n = 0;
  while (n < a.size() && n < b.size() && Same(a[n], b[n])) ++n;
  return n;
}

// c of the paint: the common prefix less one, 0 when either polygon is missing.
size_t SharedPrefix(const std::vector<POINT> &cur, const std::vector<POINT> &drawn, bool both) {
  if (!both) return 0;
  const size_t n = CommonPrefixLength(cur, drawn);
  // The result is the index of the last shared point, because the first differing segment starts
  // there. With A B C D held and A B C E drawn, n is 3 and c is 2: A-B-C is common, C-D and C-E
  // differ.
  return n > 0 ? n - 1 : 0;
}

// Draws the points from `from` up to but not including `to`. The pen is white and exclusive-or, so
// drawing the same stretch again restores the pixels; PolyPaint both draws and erases with this
// function.
void DrawPolyline(SelHandler *h, HDC dc, const std::vector<POINT> &pts, size_t from, size_t to) {
  if (from >= pts.size() || to <= from + 1) return;  // fewer than two points draw nothing
  to = std::min(to, pts.size());
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  const int oldRop = SetROP2(dc, R2_XORPEN);
  const int oldBk = SetBkMode(dc, TRANSPARENT);
  POINT p = ToClient(h, pts[from], XF_NEAREST);
  MoveToEx(dc, p.x, p.y, nullptr);
  // LineTo leaves out the end pixel of a segment, so a joint is inverted once and not twice, which
  // would make it vanish. It also lets a polyline be drawn in two stretches that meet at one
  // point.
  for (size_t i = from + 1; i < to; ++i) {
    p = ToClient(h, pts[i], XF_NEAREST);
    LineTo(dc, p.x, p.y);
  }
  SetBkMode(dc, oldBk);
  SetROP2(dc, oldRop);
  // The pen has to be out of the device context before it can be deleted.
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

// Adds the client-area bounding box of the points from `from` to the end; an index past the end
// adds nothing.
void AddBox(SelHandler *h, HRGN rgn, const std::vector<POINT> &pts, size_t from) {
  if (from >= pts.size()) return;
  long long l = INT64_MAX, t = INT64_MAX, r = INT64_MIN, b = INT64_MIN;
  for (size_t i = from; i < pts.size(); ++i) {
    const POINT p = ToClient(h, pts[i], XF_NEAREST);
    l = std::min<long long>(l, p.x), t = std::min<long long>(t, p.y);
    r = std::max<long long>(r, p.x), b = std::max<long long>(b, p.y);
  }
  // A region leaves out its right and bottom edges, hence the + 1: points from x = 10 to x = 20
  // need a right edge of 21.
  HRGN box = CreateRectRgn(Sat(l), Sat(t), Sat(r + 1), Sat(b + 1));
  if (!box) return;
  CombineRgn(rgn, rgn, box, RGN_OR);
  DeleteObject(box);
}

// The window area where the held polygon and the drawn copy differ.
HRGN PolygonChangedRegion(SelHandler *h) {
  // The caller must delete the region; null means it could not be created. Two equal polygons
  // still give a box around their last point, since c is then the last index.
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  if (!rgn) return nullptr;
  const std::vector<POINT> cur = Points(h->fragment), drawn = Points(h->drawnPolygon);
  const bool haveCur = h->fragment != nullptr, haveDrawn = h->drawnPolygon != nullptr;
  if (haveCur && haveDrawn) {
    const size_t c = SharedPrefix(cur, drawn, true);
    AddBox(h, rgn, cur, c);
    AddBox(h, rgn, drawn, c);
  } else if (haveCur) {
    AddBox(h, rgn, cur, 0);
  } else if (haveDrawn) {
    AddBox(h, rgn, drawn, 0);
  }
  return rgn;
}

// Call this after changing the fragment: the area is found by comparing it with the copy last
// painted, which PolyPaint renews.
void InvalidateChanged(SelHandler *h) {
  if (!h->window) return;
  if (HRGN r = PolygonChangedRegion(h)) {
    InvalidateFast(h, r);
    DeleteObject(r);
  }
}

// Fill mode and inversion come from `like`, so an edited polygon keeps them instead of taking the
// handler's defaults.
FRAGMENT *NewPolygon(const std::vector<POINT> &pts, FRAGMENT *like) {
  return CreatePolygonFrg(pts.data(), int(pts.size()), GetPolygonFrgFillMode(like), IsFrgInverted(like));
}

void StopCreating(SelHandler *h) {
  h->state &= WORD(~(SFS_DRAGGING | SFS_CREATING));
  SF_TerminateAutoScroll();
}

// The upper 16 bits of a hit code hold the vertex or edge number: 0x00030010 is HIT_MINX on vertex
// 3. A number outside the polygon gives -1, so callers must test before indexing.
int Index(int hit, size_t n) {
  const int k = (hit >> 16) & 0xFFFF;
  return size_t(k) < n ? k : -1;
}

}  // namespace

// The copy is deleted even when the window is already gone; only the repaint depends on a live
// window.
void PolyForgetDrawn(SelHandler *h) {
  if (!h->drawnPolygon) return;
  if (h->window && IsWindow(h->window)) {
    // the view repaints the polyline away
    const std::vector<POINT> drawn = Points(h->drawnPolygon);
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    if (rgn) {
      AddBox(h, rgn, drawn, 0);
      InvalidateRgn(h->window, rgn, TRUE);
      DeleteObject(rgn);
    }
  }
  DeleteFragment(h->drawnPolygon);
  h->drawnPolygon = nullptr;
}

// A press either continues a polygon being drawn, grabs a held one, or starts a new one. The point
// is mapped twice: XF_NEAREST gives the coordinates that are stored, XF_POINT the position for the
// hit test.
void PolyPress(SelHandler *h, int x, int y, WPARAM keys) {
  const POINT a = ToImage(h, x, y, XF_NEAREST), hp = ToImage(h, x, y, XF_POINT);
  h->anchorX = a.x;
  h->anchorY = a.y;
  h->state |= SFS_DRAGGING;
  // No point is added here; PolyDrag and PolyRelease do that.
  if (h->state & SFS_CREATING) {
    SF_InitAutoScroll(h->window);
    return;
  }
  if (h->fragment) {
    h->hit = PointInFragment(h->fragment, &hp);
    const int inv = IsFrgInverted(h->fragment);
    if (MissHit(h->hit, inv)) {
      // Without the flag, the moves and the release that follow leave the held polygon alone.
      h->state &= WORD(~SFS_DRAGGING);
      return;
    }
    const bool inside = InsideHit(h->hit, inv);
    // Edge e runs from vertex e to the next, so the new vertex goes in at e + 1: on edge 2 it
    // becomes vertex 3 and the old vertex 3 becomes 4. The hit is then taken again, because the
    // old code names an edge and PolyDrag moves a single vertex only under HIT_MINX.
    if ((h->hit & HIT_MAXX) && (keys & MK_CONTROL)) {
      std::vector<POINT> pts = Points(h->fragment);
      const int e = Index(h->hit, pts.size());
      if (e >= 0) {
        pts.insert(pts.begin() + e + 1, a);
        if (FRAGMENT *f = NewPolygon(pts, h->fragment)) {
          ReplaceFragment(h, f);
          h->hit = PointInFragment(f, &hp);
        }
      }
    }
    // The grab is the distance from the box origin to the press; PolyDrag passes it to
    // AlignedOrigin so that the shape keeps its place under the pointer.
    LVRECT b;
    if (inside && GetFragmentBoundRect(h->fragment, &b))
      h->grab[FRGT_POLYGON] = POINT{Sat((long long)a.x - b.x), Sat((long long)a.y - b.y)};
    NotifyFrgChanged(h, h->fragment, 1);
    RefreshEmpty(h);
    SF_InitAutoScroll(h->window);
    return;
  }
  RefreshOutline(h, nullptr, true, false);
  LVUpdateImageWindow(h->site, h->window);
  h->state |= SFS_CREATING;
  // One point draws nothing yet; the release or a drag adds the second.
  h->fragment = CreatePolygonFrg(&a, 1, ResolvedFillMode(h), h->inversion);
  InvalidateChanged(h);
  SF_InitAutoScroll(h->window);
}

bool PolyPressElsewhere(SelHandler *h, const MSG *msg) {
  // Applies only between clicks of an unfinished polygon, while this window still has the capture
  // and so receives presses made outside it.
  if (!(h->state & SFS_CREATING) || (h->state & SFS_DRAGGING) || !h->window || GetCapture() != h->window) return false;
  // The casts to short keep the sign of positions left of or above the client area: 0xFFF6 is -10,
  // not 65526.
  POINT p{short(LOWORD(msg->lParam)), short(HIWORD(msg->lParam))};
  RECT rc;
  if (!GetClientRect(h->window, &rc) || PtInRect(&rc, p)) return false;
  ClientToScreen(h->window, &p);
  SF_TerminateAutoScroll();
  HWND to = WindowFromPoint(p);
  if (!to || to == h->window) return true;
  // The target's own hit test decides the message. A client press is posted in the target's client
  // coordinates, a frame or caption press with its hit code and in screen coordinates. For the
  // remaining answers nothing is posted, yet the result is still true.
  const LRESULT hit = SendMessageA(to, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
  if (hit == HTCLIENT) {
    POINT c = p;
    ScreenToClient(to, &c);
    PostMessageA(to, WM_LBUTTONDOWN, msg->wParam, MAKELPARAM(c.x, c.y));
  } else if (hit != HTNOWHERE && hit != HTERROR && hit != HTTRANSPARENT) {
    PostMessageA(to, WM_NCLBUTTONDOWN, WPARAM(hit), MAKELPARAM(p.x, p.y));
  }
  return true;
}

// While a polygon is drawn, its last point floats with the pointer. With the button up a move
// replaces that point; with the button down it appends a new one, which lays the run of points. On
// a finished polygon a drag moves one vertex or the whole shape.
void PolyDrag(SelHandler *h, int x, int y) {
  const POINT p = ToImage(h, x, y, XF_NEAREST);
  if (!h->fragment) {
    StopCreating(h);
    return;
  }
  const bool creating = h->state & SFS_CREATING, dragging = h->state & SFS_DRAGGING;
  if (creating) {
    std::vector<POINT> pts = Points(h->fragment);
    if (dragging) {
      // A pointer that stays on the same image point adds no duplicate.
      if (pts.empty() || !Same(pts.back(), p)) AddPointToPolygonFrg(h->fragment, p.x, p.y);
    } else {
      DeletePolygonFrgLastPoint(h->fragment);
      AddPointToPolygonFrg(h->fragment, p.x, p.y);
    }
    InvalidateChanged(h);
    return;
  }
  if (!dragging || (h->state & SFS_NOMOVE)) return;
  std::vector<POINT> pts = Points(h->fragment);
  FRAGMENT *f = nullptr;
  bool moved = false;
  if (h->hit & HIT_MINX) {
    const int k = Index(h->hit, pts.size());
    if (k >= 0) {
      pts[size_t(k)] = p;
      f = NewPolygon(pts, h->fragment);
    }
  } else if (InsideHit(h->hit, IsFrgInverted(h->fragment))) {
    h->anchorX = p.x;
    h->anchorY = p.y;
    LVRECT b;
    if (GetFragmentBoundRect(h->fragment, &b)) {
      // The whole shape moves by the shift of its box origin: if the box is at x = 100 and the
      // aligned origin is 108, dx is 8 for every vertex. The sum is made in 64 bits and saturated,
      // so it can't wrap.
      const POINT o = AlignedOrigin(h, b, p, h->grab[FRGT_POLYGON]);
      const long long dx = (long long)o.x - b.x, dy = (long long)o.y - b.y;
      for (POINT &q : pts) q = POINT{Sat(q.x + dx), Sat(q.y + dy)};
      f = NewPolygon(pts, h->fragment);
      moved = true;
    }
  }
  if (f) {
    ReplaceFragment(h, f);
    NotifyFrgChanged(h, h->fragment, 1);
    RefreshOutline(h, nullptr, false, moved);
  } else {
    // Nothing was rebuilt, for example because the vertex number was out of range; the owner is
    // still told that the drag goes on.
    NotifyFrgChanged(h, h->fragment, 1);
    RefreshEmpty(h);
  }
}

// Ends a click or a drag but not the polygon, so SFS_CREATING stays set.
void PolyRelease(SelHandler *h, int x, int y) {
  if (!(h->state & SFS_DRAGGING)) return;
  const POINT p = ToImage(h, x, y, XF_NEAREST);
  h->state &= WORD(~SFS_DRAGGING);
  if (h->state & SFS_CREATING) {
    if (!h->fragment) {
      StopCreating(h);
      return;
    }
    const std::vector<POINT> pts = Points(h->fragment);
    // The added point is the new floating one. A click at A gives A A; moving to B turns that into
    // A B, and the click there gives A B B. A second release at B finds B already next to last and
    // adds nothing.
    if (pts.size() == 1 || (pts.size() >= 2 && !Same(pts[pts.size() - 2], p))) AddPointToPolygonFrg(h->fragment, p.x, p.y);
    InvalidateChanged(h);
    return;
  }
  NotifyFrgChanged(h, h->fragment, 0);
  RefreshEmpty(h);
  SF_TerminateAutoScroll();
  h->hold = 0;
}

// Finishes a polygon being drawn; on a finished one it only toggles the inversion.
void PolyDoubleClick(SelHandler *h, int x, int y) {
  if (!(h->state & SFS_CREATING)) {
    ToggleInversionAt(h, x, y);
    return;
  }
  h->state &= WORD(~SFS_DRAGGING);
  h->hold = 0;
  SF_TerminateAutoScroll();
  if (!h->fragment) {
    h->state &= WORD(~SFS_CREATING);
    return;
  }
  // Removes the floating point, so that A B B ends as A B.
  DeletePolygonFrgLastPoint(h->fragment);
  FRAGMENT *f = h->fragment;
  h->fragment = nullptr;  // set aside: the repaint erases the polyline
  // With no fragment held, the changed area is the whole drawn polyline. SFS_CREATING must stay
  // set until the window is updated, because PolyQueryRgn reports that area only under this flag.
  InvalidateChanged(h);
  LVUpdateImageWindow(h->site, h->window);
  h->state &= WORD(~SFS_CREATING);
  h->fragment = f;
  NotifyFrgChanged(h, h->fragment, 0);
  RefreshOutline(h, nullptr, false, false);
}

// Backspace takes back the last fixed point, Escape the whole polygon. Backspace with two points
// or fewer also drops it, as only the first point and the floating one are left.
int PolyKeys(SelHandler *h, MSG *msg, int *value) {
  if (!h->fragment) return 2;
  const UINT vk = UINT(msg->wParam);
  const bool creating = h->state & SFS_CREATING, dragging = h->state & SFS_DRAGGING;
  if ((vk == VK_ESCAPE && creating) || (vk == VK_BACK && creating && !dragging)) {
    const int n = GetPolygonFrgSize(h->fragment);
    if (vk == VK_BACK && n > 2) {
      // The floating point must survive, so it is saved first: A B C F loses F and C, then gets F
      // back and becomes A B F.
      const std::vector<POINT> pts = Points(h->fragment);
      DeletePolygonFrgLastPoint(h->fragment);
      DeletePolygonFrgLastPoint(h->fragment);
      AddPointToPolygonFrg(h->fragment, pts.back().x, pts.back().y);
      InvalidateChanged(h);
      *value = 0;
      return 1;
    }
    DropFragment(h);
    InvalidateChanged(h);
    LVUpdateImageWindow(h->site, h->window);
    h->state &= WORD(~SFS_CREATING);
    h->hold = 0;
    SF_TerminateAutoScroll();
    NotifyFrgChanged(h, nullptr, 0);
    RefreshOutline(h, nullptr, false, false);
    *value = 0;
    return 1;
  }
  // Reached when no polygon is being drawn, or for Backspace with the button down; neither key
  // goes on to KeyDownCommon.
  if (vk == VK_ESCAPE || vk == VK_BACK) return 2;
  return KeyDownCommon(h, msg, value);
}

int PolyCursor(SelHandler *h, HWND w, bool pressed) {
  int hit, answer;
  if (!PointerHit(h, w, C_POLYGON, &hit, &answer)) return answer;
  // The same test as in PolyPress: an edge counts as a handle only with Ctrl, when a press would
  // insert a vertex.
  if ((hit & HIT_MINX) || ((hit & HIT_MAXX) && KeyDown(VK_CONTROL)))
    return ApplyCursor(Cursor(pressed ? C_FINGER : C_MOVE1), 1);
  if (InsideHit(hit, IsFrgInverted(h->fragment))) return ApplyCursor(Cursor(pressed ? C_HAND : C_MOVE), pressed);
  return -1;
}

// Keeps the exclusive-or polyline right across a repaint in three steps: erase the old line where
// its pixels would survive, let the rest of the chain paint, then draw the new line. The part both
// polygons share is touched only where the picture under it is painted anew, so it doesn't
// flicker.
int PolyPaint(SelHandler *h, MSG *msg, int *value) {
  HWND w = h->window;
  HDC dc = GetDC(w);
  if (!dc) return 2;
  LVFreezeError(h->site);
  HRGN u = CreateRectRgn(0, 0, 0, 0), b = CreateRectRgn(0, 0, 0, 0), clip = CreateRectRgn(0, 0, 0, 0);
  RECT client;
  GetClientRect(w, &client);
  // Read before the chain paints, since painting validates the area.
  GetUpdateRgn(w, u, FALSE);
  // Asks the hooks further down the chain which area their marks will change. The update region is
  // then taken out of b, because the old line disappears there anyway.
  MSG q = *msg;
  q.message = WM_QUERYVIEWRGN;
  q.wParam = reinterpret_cast<WPARAM>(b);
  q.lParam = 0;
  int r = 4;
  LVDefLVHookProc(h->site, &q, &r);
  CombineRgn(b, b, u, RGN_DIFF);
  const std::vector<POINT> cur = Points(h->fragment), drawn = Points(h->drawnPolygon);
  const size_t c = SharedPrefix(cur, drawn, h->fragment && h->drawnPolygon);
  // With fromClient the clip is the client area without `area`, otherwise `area` itself.
  auto clipTo = [&](HRGN area, bool fromClient) {
    if (fromClient) {
      SetRectRgn(clip, client.left, client.top, client.right, client.bottom);
      CombineRgn(clip, clip, area, RGN_DIFF);
    } else {
      CombineRgn(clip, area, nullptr, RGN_COPY);
    }
    SelectClipRgn(dc, clip);
  };
  // The differing tail is erased wherever the view won't repaint. The shared part is erased only
  // in b, where the other hooks are about to draw; c + 1 makes it end at point c, where the tail
  // begins.
  if (h->drawnPolygon) {
    clipTo(u, true);
    DrawPolyline(h, dc, drawn, c, drawn.size());
    if (c != 0) {
      clipTo(b, false);
      DrawPolyline(h, dc, drawn, 0, c + 1);
    }
  }
  LVDefLVHookProc(h->site, msg, value);
  if (h->fragment) {
    HRGN left = CreateRectRgn(0, 0, 0, 0);
    // What is still invalid after the chain has painted will be painted later, so nothing is drawn
    // there now. The window is tested again because the chain ran in between.
    if (IsWindow(w)) GetUpdateRgn(w, left, FALSE);
    // b becomes the area just painted, the only place where the shared part is missing.
    CombineRgn(b, b, u, RGN_OR);
    CombineRgn(b, b, left, RGN_DIFF);
    if (c != 0) {
      clipTo(b, false);
      DrawPolyline(h, dc, cur, 0, c + 1);
    }
    clipTo(left, true);
    DrawPolyline(h, dc, cur, c, cur.size());
    DeleteObject(left);
  }
  // The copy must match what is now on the screen, as the next paint erases by drawing it again.
  if (h->drawnPolygon) DeleteFragment(h->drawnPolygon);
  h->drawnPolygon = h->fragment ? CreateFragmentIndirect(h->fragment) : nullptr;
  SelectClipRgn(dc, nullptr);
  DeleteObject(u);
  DeleteObject(b);
  DeleteObject(clip);
  LVUnfreezeError(h->site);
  ReleaseDC(w, dc);
  *value = 0;
  return 1;
}

// The chain is called first and the handler's own area added afterwards, because the image view
// empties the region. While a polygon is drawn that area is the difference from the drawn copy,
// otherwise the outline's two regions.
int PolyQueryRgn(SelHandler *h, MSG *msg, int *value) {
  HRGN rgn = reinterpret_cast<HRGN>(msg->wParam);
  if (!(h->state & SFS_CREATING)) {
    if (!rgn) return 2;
    LVDefLVHookProc(h->site, msg, value);
    CombineRgn(rgn, rgn, h->eraseRgn, RGN_OR);
    *value = CombineRgn(rgn, rgn, h->paintRgn, RGN_OR);
    return 1;
  }
  if (!rgn) return 2;
  LVDefLVHookProc(h->site, msg, value);
  if (HRGN c = PolygonChangedRegion(h)) {
    *value = CombineRgn(rgn, rgn, c, RGN_OR);
    DeleteObject(c);
  }
  return 1;
}

}  // namespace sk
