// The geometry of editing a slice tiling: edges under the pointer, the slices along an edge
// and its limits, moving and erasing edges, cut lines, and moving or resizing a slice with
// its neighbours following.
#include "sliceedit.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>

#include "sliceset.h"

namespace {

RECT &SeRect(CSlice *s) { return s->Data()->rect; }
const RECT &SeRect(const CSlice *s) { return s->Data()->rect; }

// The pointer on an edge: at most 3 window pixels before it, less than 3 after it.
bool SeOnEdge(LONG pointer, LONG edge) { return pointer <= edge ? edge - pointer <= 3 : pointer - edge < 3; }

// Begin and end of a slice along a line: x for a horizontal line, y for a vertical one.
LONG SeBegin(const CSlice *s, BOOL horizontal) { return horizontal ? SeRect(s).left : SeRect(s).top; }
LONG SeEnd(const CSlice *s, BOOL horizontal) { return horizontal ? SeRect(s).right : SeRect(s).bottom; }

// Sorted along the line: each one after the last whose value is smaller than its own.
void SeInsertSorted(std::vector<CSlice *> &list, CSlice *s, BOOL horizontal) {
  const LONG v = SeBegin(s, horizontal);
  size_t at = 0;
  for (size_t i = 0; i < list.size(); ++i)
    if (SeBegin(list[i], horizontal) < v) at = i + 1;
  list.insert(list.begin() + std::ptrdiff_t(at), s);
}

// The run without gaps of a sorted list that holds from..to: the last gap at or before from
// starts it, the first gap at or beyond to ends it.
void SeStretch(const std::vector<CSlice *> &list, BOOL horizontal, LONG from, LONG to, LONG *start, LONG *end) {
  *start = SeBegin(list.front(), horizontal);
  *end = SeEnd(list.back(), horizontal);
  for (size_t i = 1; i < list.size(); ++i) {
    const LONG prevEnd = SeEnd(list[i - 1], horizontal), begin = SeBegin(list[i], horizontal);
    if (begin != prevEnd && begin <= from) *start = begin;
  }
  for (size_t i = 1; i < list.size(); ++i) {
    const LONG prevEnd = SeEnd(list[i - 1], horizontal), begin = SeBegin(list[i], horizontal);
    if (begin != prevEnd && prevEnd >= to) {
      *end = prevEnd;
      break;
    }
  }
}

void SeKeepWithin(std::vector<CSlice *> &list, BOOL horizontal, LONG start, LONG end) {
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](CSlice *s) { return SeBegin(s, horizontal) < start || SeEnd(s, horizontal) > end; }),
             list.end());
}

void SeSetRect(CSlice *s, const RECT &r) {
  if (EqualRect(&SeRect(s), &r)) return;
  s->MakeUnique();
  SeRect(s) = r;
}

// A new slice over the rectangle copying the source's fields, not selected.
CSlice *SePiece(LONG l, LONG t, LONG r, LONG b, const CSlice *source) {
  CSlice *s = new CSlice(l, t, r, b, *source);
  s->Data()->selected = 0;
  return s;
}

bool SeEmpty(LONG l, LONG t, LONG r, LONG b) { return r <= l || b <= t; }

// What the move or resize does to one neighbour's rectangle: each of its edges that lies on
// one of the slice's edge lines, in a side list of that line, follows the line. The tests
// read the neighbour's edges as they were before this move, so an edge moved onto another of
// the slice's lines (a move by exactly the slice's width) is not moved twice, and a slice
// follows only the lines it was found along (an edge that merely lies at the height of
// another line, beyond a gap, stays).
void SeFollow(RECT &n, BYTE lists, const RECT &s, LONG dL, LONG dT, LONG dR, LONG dB) {
  const RECT o = n;
  if (dL && (lists & 2) && o.right == s.left) n.right += dL;
  if (dR && (lists & 8) && o.left == s.right) n.left += dR;
  if (dT && (lists & 32) && o.bottom == s.top) n.bottom += dT;
  if (dB && (lists & 128) && o.top == s.bottom) n.top += dB;
  if (dL && (lists & 1) && o.left == s.left) n.left += dL;
  if (dT && (lists & 16) && o.top == s.top) n.top += dT;
  if (dR && (lists & 4) && o.right == s.right) n.right += dR;
  if (dB && (lists & 64) && o.bottom == s.bottom) n.bottom += dB;
}

// Back toward the start by d, never beyond it.
LONG SeToward(LONG v, LONG target, LONG d) { return v > target ? std::max(target, v - d) : std::min(target, v + d); }

}  // namespace

LONG SliceMapping::R(double v) const {
  const double q = p > 0 ? v / p + 0.5 : v + 0.5;
  if (!(q > double(INT_MIN / 2))) return INT_MIN / 2;
  if (!(q < double(INT_MAX / 2))) return INT_MAX / 2;
  return LONG(std::trunc(q));
}

BOOL FindSliceEdge(const std::vector<CSlice *> &set, const SliceMapping &m, POINT window, POINT image,
                   SliceEdge *edge) {
  for (const CSlice *s : set) {
    const RECT &r = SeRect(s);
    if (image.x >= r.left && image.x < r.right) {
      if (r.bottom != m.height && SeOnEdge(window.y, m.WindowY(r.bottom))) {
        *edge = SliceEdge{TRUE, r.left, r.bottom, r.right - r.left};
        return TRUE;
      }
      if (r.top != 0 && SeOnEdge(window.y, m.WindowY(r.top))) {
        *edge = SliceEdge{TRUE, r.left, r.top, r.right - r.left};
        return TRUE;
      }
    }
    if (image.y >= r.top && image.y < r.bottom) {
      if (r.left != 0 && SeOnEdge(window.x, m.WindowX(r.left))) {
        *edge = SliceEdge{FALSE, r.left, r.top, r.bottom - r.top};
        return TRUE;
      }
      if (r.right != m.width && SeOnEdge(window.x, m.WindowX(r.right))) {
        *edge = SliceEdge{FALSE, r.right, r.top, r.bottom - r.top};
        return TRUE;
      }
    }
  }
  return FALSE;
}

void NarrowSliceEdge(const std::vector<CSlice *> &set, SliceEdge *edge, POINT image) {
  for (size_t i = set.size(); i-- > 0;) {
    const RECT &r = SeRect(set[i]);
    if (edge->horizontal) {
      const LONG y = edge->y;
      if ((r.top == y || r.bottom == y) && r.right > edge->x && r.left < edge->x + edge->length && r.left <= image.x &&
          image.x <= r.right && r.right - r.left < edge->length) {
        edge->x = r.left;
        edge->length = r.right - r.left;
        return;
      }
    } else {
      const LONG x = edge->x;
      if ((r.left == x || r.right == x) && r.bottom > edge->y && r.top < edge->y + edge->length &&
          r.top <= image.y && image.y <= r.bottom && r.bottom - r.top < edge->length) {
        edge->y = r.top;
        edge->length = r.bottom - r.top;
        return;
      }
    }
  }
}

void CollectEdgeSides(const std::vector<CSlice *> &set, const SliceEdge &edge, BOOL wholeLine,
                      std::vector<CSlice *> &sideA, std::vector<CSlice *> &sideB, LONG *spanStart, LONG *spanEnd) {
  sideA.clear(), sideB.clear();
  const BOOL h = edge.horizontal;
  const LONG line = h ? edge.y : edge.x;
  const LONG from = h ? edge.x : edge.y, to = from + edge.length;
  for (CSlice *s : set) {
    const RECT &r = SeRect(s);
    const LONG a = h ? r.top : r.left, b = h ? r.bottom : r.right;
    if (a != line && b != line) continue;
    if (!wholeLine && !(SeBegin(s, h) < to && from < SeEnd(s, h))) continue;
    if (a == line) SeInsertSorted(sideA, s, h);
    if (b == line) SeInsertSorted(sideB, s, h);
  }
  LONG start = from, end = to;
  if (wholeLine) {
    const std::vector<CSlice *> &shorter = sideA.size() < sideB.size() ? sideA : sideB;
    if (shorter.size() == 1) {
      start = SeBegin(shorter[0], h), end = SeEnd(shorter[0], h);
    } else if (shorter.size() > 1) {
      SeStretch(shorter, h, from, to, &start, &end);
      SeKeepWithin(sideA, h, start, end);
      SeKeepWithin(sideB, h, start, end);
    }
  }
  if (spanStart) *spanStart = start;
  if (spanEnd) *spanEnd = end;
}

void EdgeDragLimits(const SliceEdge &edge, const std::vector<CSlice *> &sideA, const std::vector<CSlice *> &sideB,
                    LONG *toSmaller, LONG *toLarger) {
  const BOOL h = edge.horizontal;
  const LONG e = h ? edge.y : edge.x;
  LONG b = e + 1, c = e - 1;
  for (size_t i = 0; i < sideA.size(); ++i) {
    const LONG v = h ? SeRect(sideA[i]).bottom : SeRect(sideA[i]).right;
    b = i ? std::min(b, v) : v;
  }
  for (size_t i = 0; i < sideB.size(); ++i) {
    const LONG v = h ? SeRect(sideB[i]).top : SeRect(sideB[i]).left;
    c = i ? std::max(c, v) : v;
  }
  *toSmaller = std::labs(long(e) - c - 1);
  *toLarger = std::labs(long(b) - e - 1);
}

LONG ClampEdgeMove(LONG k, LONG toSmaller, LONG toLarger) { return std::clamp<LONG>(k, -toSmaller, toLarger); }

void MoveSliceEdge(BOOL horizontal, LONG k, const std::vector<CSlice *> &sideA, const std::vector<CSlice *> &sideB) {
  if (!k) return;
  for (CSlice *s : sideA) {
    s->MakeUnique();
    (horizontal ? SeRect(s).top : SeRect(s).left) += k;
  }
  for (CSlice *s : sideB) {
    s->MakeUnique();
    (horizontal ? SeRect(s).bottom : SeRect(s).right) += k;
  }
}

int MergeAcrossEdge(std::vector<CSlice *> &set, BOOL horizontal, std::vector<CSlice *> &sideA,
                    std::vector<CSlice *> &sideB) {
  std::vector<CSlice *> added, removed;
  std::map<const CSlice *, LONG> remembered;  // a slice's left before its last trimming
  auto rememberedLeft = [&](const CSlice *s) {
    auto it = remembered.find(s);
    return it != remembered.end() ? it->second : SeRect(s).left;
  };
  while (!sideA.empty() && !sideB.empty()) {
    CSlice *s = sideA.front(), *q = sideB.front();
    const RECT rs = SeRect(s), rq = SeRect(q);
    bool sGone, qGone;
    if (horizontal) {
      const LONG L = std::max(rs.left, rq.left), R = std::min(rs.right, rq.right);
      if (!SeEmpty(L, rq.top, R, rs.bottom)) {
        const bool fromS = rememberedLeft(s) == rememberedLeft(q) || rememberedLeft(s) == L;
        added.push_back(SePiece(L, rq.top, R, rs.bottom, fromS ? s : q));
      }
      if (!SeEmpty(rs.left, rs.top, L, rs.bottom)) added.push_back(SePiece(rs.left, rs.top, L, rs.bottom, s));
      if (!SeEmpty(rq.left, rq.top, L, rq.bottom)) added.push_back(SePiece(rq.left, rq.top, L, rq.bottom, q));
      sGone = SeEmpty(R, rs.top, rs.right, rs.bottom);
      qGone = SeEmpty(R, rq.top, rq.right, rq.bottom);
      if (!sGone) {
        remembered[s] = rs.left;
        SeSetRect(s, RECT{R, rs.top, rs.right, rs.bottom});
      }
      if (!qGone) {
        remembered[q] = rq.left;
        SeSetRect(q, RECT{R, rq.top, rq.right, rq.bottom});
      }
    } else {
      const LONG B0 = std::max(rs.top, rq.top), T1 = std::min(rs.bottom, rq.bottom);
      if (!SeEmpty(rq.left, B0, rs.right, T1))
        added.push_back(SePiece(rq.left, B0, rs.right, T1, rs.bottom < rq.bottom ? s : q));
      if (!SeEmpty(rs.left, rs.top, rs.right, B0)) added.push_back(SePiece(rs.left, rs.top, rs.right, B0, s));
      if (!SeEmpty(rq.left, rq.top, rq.right, B0)) added.push_back(SePiece(rq.left, rq.top, rq.right, B0, q));
      sGone = SeEmpty(rs.left, T1, rs.right, rs.bottom);
      qGone = SeEmpty(rq.left, T1, rq.right, rq.bottom);
      if (!sGone) SeSetRect(s, RECT{rs.left, T1, rs.right, rs.bottom});
      if (!qGone) SeSetRect(q, RECT{rq.left, T1, rq.right, rq.bottom});
    }
    if (sGone) sideA.erase(sideA.begin()), removed.push_back(s);
    if (qGone) sideB.erase(sideB.begin()), removed.push_back(q);
    if (!sGone && !qGone) break;  // no overlap left to merge: the lists do not meet
  }
  sideA.clear(), sideB.clear();
  for (CSlice *s : removed) {
    auto it = std::find(set.begin(), set.end(), s);
    if (it != set.end()) set.erase(it);
    delete s;
  }
  set.insert(set.end(), added.begin(), added.end());
  SortSlices(set);
  return FindSelectedSlice(&set);
}

BOOL CompleteCutLine(const std::vector<CSlice *> *set, LONG width, LONG height, POINT *p1, POINT *p2) {
  const bool horizontal = p1->y == p2->y;
  for (POINT *p : {p1, p2}) p->x = std::clamp<LONG>(p->x, 0, width), p->y = std::clamp<LONG>(p->y, 0, height);
  if (p1->x == p2->x && p1->y == p2->y) return FALSE;
  if (!set) {
    *p2 = *p1;
    return FALSE;
  }
  if (horizontal) {
    if (p1->x > p2->x) std::swap(p1->x, p2->x);
    p2->y = p1->y;
  } else {
    if (p1->y > p2->y) std::swap(p1->y, p2->y);
    p2->x = p1->x;
  }
  auto contains = [](const RECT &r, POINT p) { return p.x >= r.left && p.x < r.right && p.y > r.top && p.y <= r.bottom; };
  for (size_t i = set->size(); i-- > 0;) {
    const RECT &r = SeRect((*set)[i]);
    if (contains(r, *p1)) (horizontal ? p1->x : p1->y) = horizontal ? r.left : r.top;
    if (contains(r, *p2)) (horizontal ? p2->x : p2->y) = horizontal ? r.right : r.bottom;
  }
  return p1->x != p2->x || p1->y != p2->y;
}

int SliceHandleAt(const RECT &w, POINT p) {
  const RECT outer = {w.left - 4, w.top - 4, w.right + 4, w.bottom + 4};
  if (!PtInRect(&outer, p)) return SLICEHANDLE_NONE;
  const RECT inner = {w.left + 4, w.top + 4, w.right - 4, w.bottom - 4};
  if (PtInRect(&inner, p)) return SLICEHANDLE_MOVE;
  const bool left = std::labs(long(p.x) - w.left) <= 4, right = !left && std::labs(long(p.x) - w.right) <= 4;
  const bool top = std::labs(long(p.y) - w.top) <= 4, bottom = !top && std::labs(long(p.y) - w.bottom) <= 4;
  if (top) return left ? SLICEHANDLE_TOPLEFT : right ? SLICEHANDLE_TOPRIGHT : SLICEHANDLE_TOP;
  if (bottom) return left ? SLICEHANDLE_BOTTOMLEFT : right ? SLICEHANDLE_BOTTOMRIGHT : SLICEHANDLE_BOTTOM;
  return left ? SLICEHANDLE_LEFT : right ? SLICEHANDLE_RIGHT : SLICEHANDLE_NONE;
}

void CollectSliceNeighbours(const std::vector<CSlice *> &set, const CSlice *slice,
                            std::vector<SliceNeighbour> &neighbours, std::vector<SliceNeighbour> &anchors) {
  neighbours.clear(), anchors.clear();
  if (!slice) return;
  const RECT P = SeRect(slice);
  // the eight lists: the side on the line and the far side that collapses
  std::vector<CSlice *> lists[8];
  for (CSlice *s : set) {
    if (s == slice) continue;
    const RECT &r = SeRect(s);
    if (r.left == P.left) SeInsertSorted(lists[0], s, FALSE);
    if (r.right == P.left) SeInsertSorted(lists[1], s, FALSE);
    if (r.right == P.right) SeInsertSorted(lists[2], s, FALSE);
    if (r.left == P.right) SeInsertSorted(lists[3], s, FALSE);
    if (r.top == P.top) SeInsertSorted(lists[4], s, TRUE);
    if (r.bottom == P.top) SeInsertSorted(lists[5], s, TRUE);
    if (r.bottom == P.bottom) SeInsertSorted(lists[6], s, TRUE);
    if (r.top == P.bottom) SeInsertSorted(lists[7], s, TRUE);
  }
  // Each line keeps the run without gaps that holds the slice's own side: the slices on the
  // slice's side of the line, the slice among them, are walked for gaps (the other side has
  // its gaps at the same places, where a slice crosses the line).
  for (int line = 0; line < 4; ++line) {
    std::vector<CSlice *> &a = lists[2 * line], &b = lists[2 * line + 1];
    const BOOL h = line >= 2;
    std::vector<CSlice *> walk = a;
    SeInsertSorted(walk, const_cast<CSlice *>(slice), h);
    LONG start, end;
    SeStretch(walk, h, h ? P.left : P.top, h ? P.right : P.bottom, &start, &end);
    SeKeepWithin(a, h, start, end);
    SeKeepWithin(b, h, start, end);
  }
  auto add = [](std::vector<SliceNeighbour> &to, CSlice *s, int list) {
    for (SliceNeighbour &n : to)
      if (n.slice == s) {
        n.lists |= BYTE(1u << list);
        return;
      }
    to.push_back(SliceNeighbour{s, BYTE(1u << list)});
  };
  for (int i = 0; i < 8; ++i)
    for (CSlice *s : lists[i]) add(neighbours, s, i);
  // Every neighbour limits the move: a slice on two of the lines moves with both, so the one
  // nearest to a line is not always the first to collapse.
  anchors = neighbours;
  if (set.size() == 1 && set[0] == slice) anchors.push_back(SliceNeighbour{const_cast<CSlice *>(slice), 0});
}

void ConstrainSliceRect(const std::vector<SliceNeighbour> &anchors, const RECT &start, RECT *n, int handle,
                        BOOL proportions, LONG width, LONG height) {
  const LONG L0 = start.left, T0 = start.top, R0 = start.right, B0 = start.bottom;
  const bool move = handle == SLICEHANDLE_MOVE;
  LONG f = INT_MAX / 2, g = INT_MAX / 2;
  for (const SliceNeighbour &a : anchors) {
    RECT r = SeRect(a.slice);
    SeFollow(r, a.lists, start, n->left - L0, n->top - T0, n->right - R0, n->bottom - B0);
    if (r.right - r.left <= 0) f = std::min<LONG>(f, r.right - r.left);
    if (r.bottom - r.top <= 0) g = std::min<LONG>(g, r.bottom - r.top);
  }
  const bool corner = handle == SLICEHANDLE_TOPLEFT || handle == SLICEHANDLE_TOPRIGHT || handle == SLICEHANDLE_BOTTOMLEFT ||
                      handle == SLICEHANDLE_BOTTOMRIGHT;
  if (proportions && corner && (f <= 0 || g <= 0) && R0 > L0 && B0 > T0) {
    // the other axis pulled back in proportion, never less than its own anchors need
    if (f < g)
      g = std::min(g, LONG((long long)(B0 - T0) * f / (R0 - L0)));
    else
      f = std::min(f, LONG((long long)(R0 - L0) * g / (B0 - T0)));
  }
  if (f <= 0) {
    const LONG d = std::labs(long(f)) + 1;
    if (move) {
      const LONG to = n->left > L0 ? -std::min(d, n->left - L0) : std::min(d, L0 - n->left);
      n->left += to, n->right += to;
    } else if (handle == SLICEHANDLE_LEFT || handle == SLICEHANDLE_TOPLEFT || handle == SLICEHANDLE_BOTTOMLEFT) {
      n->left = SeToward(n->left, L0, d);
    } else {
      n->right = SeToward(n->right, R0, d);
    }
  }
  if (g <= 0) {
    const LONG d = std::labs(long(g)) + 1;
    if (move) {
      const LONG to = n->bottom > B0 ? -std::min(d, n->bottom - B0) : std::min(d, B0 - n->bottom);
      n->top += to, n->bottom += to;
    } else if (handle == SLICEHANDLE_BOTTOM || handle == SLICEHANDLE_BOTTOMLEFT || handle == SLICEHANDLE_BOTTOMRIGHT) {
      n->top = SeToward(n->top, T0, d);
    } else {
      n->bottom = SeToward(n->bottom, B0, d);
    }
  }
  // edges on the image border stay there
  if (L0 == 0) {
    if (move) n->right -= n->left;
    n->left = 0;
  }
  if (T0 == 0) {
    if (move) n->bottom -= n->top;
    n->top = 0;
  }
  if (R0 == width) {
    if (move) n->left += width - n->right;
    n->right = width;
  }
  if (B0 == height) {
    if (move) n->top += height - n->bottom;
    n->bottom = height;
  }
}

BOOL ApplySliceRect(CSlice *slice, const std::vector<SliceNeighbour> &neighbours, const RECT &start, const RECT &n) {
  if (!slice || n.right <= n.left || n.bottom <= n.top) return FALSE;
  const LONG dL = n.left - start.left, dT = n.top - start.top, dR = n.right - start.right, dB = n.bottom - start.bottom;
  BOOL changed = FALSE;
  for (const SliceNeighbour &nb : neighbours) {
    RECT r = SeRect(nb.slice);
    SeFollow(r, nb.lists, start, dL, dT, dR, dB);
    if (!EqualRect(&r, &SeRect(nb.slice))) SeSetRect(nb.slice, r), changed = TRUE;
  }
  if (!EqualRect(&SeRect(slice), &n)) SeSetRect(slice, n), changed = TRUE;
  return changed;
}
