// Outline chains: tracing, assembly of steps into chains, painting.
#include "outlinechain.h"

#include <algorithm>
#include <cstring>

using namespace ZkWA2000;

namespace frg {

namespace {

// The slot array grows by 8 entries and a step buffer to the next multiple of 32 bytes, which
// spares a reallocation for each new chain or step byte.
constexpr int kSlotStep = 8;
constexpr int kByteStep = 32;

bool Same(const POINT &a, int x, int y) { return a.x == x && a.y == y; }

// The margin of 1 keeps the bounds of a straight chain from having zero width or height.
// IntersectRect in PaintOutlineChains would report such a rectangle as empty and the chain would
// be skipped.
void Widen(RECT &b, POINT p) {
  b.left = std::min<LONG>(b.left, p.x - 1);
  b.top = std::min<LONG>(b.top, p.y - 1);
  b.right = std::max<LONG>(b.right, p.x + 1);
  b.bottom = std::max<LONG>(b.bottom, p.y + 1);
}

void FreeChain(OutlineChain *c) {
  if (!c) return;
  FreeLocked(c->steps);
  FreeLocked(c);
}

// Room for need step bytes (rounded up to the growth step); false when memory runs out.
bool Reserve(OutlineChain *c, int need) {
  // A need of 33 gives cap = 64 and a request for 68 bytes. The chain's fields change only after
  // the reallocation has succeeded.
  if (need <= c->capacity) return true;
  int cap = (need + kByteStep - 1) / kByteStep * kByteStep;
  void *p = ReAllocLocked(c->steps, std::size_t(cap) + 4);
  if (!p) return false;
  c->steps = static_cast<BYTE *>(p);
  c->capacity = cap;
  return true;
}

bool Full(const OutlineChain *c) { return c->used >= kChainMaxSteps; }

bool Append(OutlineChain *c, BYTE dir) {
  if (c->used > 0) {
    BYTE &last = c->steps[c->used - 1];
    // A run stops at 63 in the low six bits, that is 64 unit steps, because one more increment
    // would carry into the direction bits. After 64 steps to the right the byte is 191, and the
    // 65th step starts a new byte 128.
    if ((last & 0xC0) == dir && (last & 63) < 63) {
      ++last;
      return true;
    }
  }
  if (Full(c) || !Reserve(c, c->used + 1)) return false;
  c->steps[c->used++] = dir;
  return true;
}

bool Prepend(OutlineChain *c, BYTE dir) {
  // Only the run length is stored, so extending the first run at its front is the same increment
  // as extending it at its end. Otherwise all bytes move up by one to make room.
  if (c->used > 0 && (c->steps[0] & 0xC0) == dir && (c->steps[0] & 63) < 63) {
    ++c->steps[0];
    return true;
  }
  if (Full(c) || !Reserve(c, c->used + 1)) return false;
  std::memmove(c->steps + 1, c->steps, c->used);
  c->steps[0] = dir;
  ++c->used;
  return true;
}

int NewChain(OutlineChainTable *t, POINT p, POINT q, BYTE dir) {
  int slot = 0;
  while (slot < t->count && t->slots[slot]) ++slot;
  // No free slot was found, so the array grows, and slot, still the old count, is the first of the
  // new entries. The other new entries are not set here: the null tests elsewhere depend on
  // ReAllocLocked handing them out zeroed.
  if (slot == t->count) {
    void *s = ReAllocLocked(t->slots, sizeof(OutlineChain *) * (std::size_t(t->count) + kSlotStep) + 4);
    if (!s) return 0;
    t->slots = static_cast<OutlineChain **>(s);
    t->count += kSlotStep;
  }
  // The closed field is not set below, so a new chain counts as open only because AllocLocked
  // gives zeroed memory. The slot is filled last, so a failure leaves no half-built chain in the
  // table.
  auto *c = static_cast<OutlineChain *>(AllocLocked(sizeof(OutlineChain)));
  if (!c) return 0;
  c->steps = static_cast<BYTE *>(AllocLocked(kByteStep + 4));
  if (!c->steps) {
    FreeLocked(c);
    return 0;
  }
  c->capacity = kByteStep;
  c->steps[0] = dir;
  c->used = 1;
  c->startX = p.x, c->startY = p.y, c->endX = q.x, c->endY = q.y;
  // The step from (3, 2) to (4, 2) gets the bounds {2, 1, 5, 3}.
  c->bounds = RECT{std::min(p.x, q.x) - 1, std::min(p.y, q.y) - 1, std::max(p.x, q.x) + 1, std::max(p.y, q.y) + 1};
  t->slots[slot] = c;
  return 1;
}

}  // namespace

// The slots are not cleared here: free slots are recognised by null, so this too depends on zeroed
// memory from AllocLocked.
OutlineChainTable *NewChainTable() {
  auto *t = static_cast<OutlineChainTable *>(AllocLocked(sizeof(OutlineChainTable)));
  if (!t) return nullptr;
  t->slots = static_cast<OutlineChain **>(AllocLocked(sizeof(OutlineChain *) * kSlotStep + 4));
  if (!t->slots) {
    FreeLocked(t);
    return nullptr;
  }
  t->count = kSlotStep;
  return t;
}

void ReleaseChainTable(OutlineChainTable *t) {
  if (!t) return;
  for (int i = 0; i < t->count; ++i) FreeChain(t->slots[i]);
  FreeLocked(t->slots);
  FreeLocked(t);
}

// The caller must make sure that chain i ends where chain j starts, as this is not checked. Runs
// are not merged at the seam, so two neighbouring bytes may have the same direction, and the
// result may hold more than kChainMaxSteps bytes.
int JoinChainCodes(OutlineChainTable *t, int i, int j) {
  if (!t || i == j || i < 0 || j < 0 || i >= t->count || j >= t->count) return 0;
  OutlineChain *a = t->slots[i], *b = t->slots[j];
  if (!a || !b) return 0;
  // The room is reserved before anything is changed, so on failure both chains are still as they
  // were.
  if (!Reserve(a, a->used + b->used)) return 0;
  std::memcpy(a->steps + a->used, b->steps, b->used);
  a->used += b->used;
  a->endX = b->endX, a->endY = b->endY;
  a->closed = a->endX == a->startX && a->endY == a->startY;
  a->bounds = RECT{std::min(a->bounds.left, b->bounds.left), std::min(a->bounds.top, b->bounds.top),
                   std::max(a->bounds.right, b->bounds.right), std::max(a->bounds.bottom, b->bounds.bottom)};
  FreeChain(b);
  // The null makes the slot free again for NewChain and keeps the table from freeing chain j
  // twice.
  t->slots[j] = nullptr;
  return 1;
}

// Looks for a chain that ends at p or starts at q and extends it. The scan then goes on, since the
// step may have closed the gap to a second chain, and the two are joined. If no chain takes the
// step, it starts a new one.
int AddOutlineStep(POINT p, POINT q, BYTE dir, OutlineChainTable *t) {
  if (!t) return 0;
  int first = -1;  // the chain that took the step
  for (int n = 0; n < t->count; ++n) {
    OutlineChain *c = t->slots[n];
    // A full chain takes no more steps: the outline goes on in another chain, so that a
    // large noisy selection is still outlined rather than traced again at every painting.
    if (!c || c->closed || Full(c)) continue;
    if (c->used == 0) return 0;
    const bool endAtP = Same(p, c->endX, c->endY), startAtQ = Same(q, c->startX, c->startY);
    if (endAtP && !startAtQ) {
      // If the earlier chain took the step at its front, it now starts at p, so chain n, which
      // ends at p, has to come before it.
      if (first >= 0) return JoinChainCodes(t, n, first);
      if (!Append(c, dir)) return 0;
      c->endX = q.x, c->endY = q.y;
      Widen(c->bounds, q);
      first = n;
    } else if (startAtQ && endAtP) {
      if (first >= 0) return JoinChainCodes(t, n, first);
      if (!Append(c, dir)) return 0;
      c->endX = q.x, c->endY = q.y;
      Widen(c->bounds, q);
      // The step leads from the chain's end back to its own start. Closed chains are passed over
      // from now on, so another outline touching the same corner cannot extend this one.
      c->closed = 1;
      return 1;
    } else if (startAtQ) {
      // The earlier chain took the step at its end and now ends at q, where chain n starts, so
      // chain n goes behind it.
      if (first >= 0) return JoinChainCodes(t, first, n);
      if (!Prepend(c, dir)) return 0;
      c->startX = p.x, c->startY = p.y;
      Widen(c->bounds, q);
      Widen(c->bounds, p);
      first = n;
    }
  }
  if (first >= 0) return 1;
  return NewChain(t, p, q, dir);
}

// ---- tracing ----

namespace {

// Reads one mask row at a time (null outside the mask).
struct MaskRows {
  CPtr<ReadWA::Access> acc;
  int height;
  const BYTE *Row(int y) const { return (y < 0 || y >= height) ? nullptr : acc->GetReadRow(y); }
};

}  // namespace

int TraceOutlineChains(FRAGMENT *mask, const RECT &imageArea, int inverted, int clip, OutlineChainTable **out) {
  if (!out) return 0;
  // The old table is released before any check, so *out must hold null or a valid table on entry,
  // and the old chains are gone even when tracing fails.
  ReleaseChainTable(*out);
  *out = nullptr;
  if (!IsType(mask, FRGT_MASK) || !AsMask(mask)->wa) return 0;
  FRGMASKREC *m = AsMask(mask);
  const int W = m->wa->GetW(), H = m->wa->GetH();
  RECT r;
  if (clip) {
    r = imageArea;
  } else {
    r = RECT{m->x, m->y, m->x + W, m->y + H};
    // With inversion everything beyond the mask counts as inside. The extra ring of pixels is
    // visited so that mask pixels on the border get their edge from the neighbour outside.
    if (inverted) r = RECT{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1};
  }
  // From here on r is relative to the mask. With the clip it may begin at negative coordinates or
  // reach past W and H, which Row and value allow for.
  OffsetRect(&r, -m->x, -m->y);
  if (r.right <= r.left || r.bottom <= r.top) return 1;

  OutlineChainTable *t = NewChainTable();
  if (!t) return 0;
  try {
    MaskRows rows{m->wa->GetReadAccess(), H};
    const int beyond = inverted ? 255 : 0;  // what lies outside the mask
    auto value = [&](const BYTE *row, int x) -> int {
      if (!row || x < 0 || x >= W) return beyond;
      return inverted ? 255 - row[x] : row[x];
    };
    for (int y = r.top; y < r.bottom; ++y) {
      const BYTE *up = rows.Row(y - 1), *mid = rows.Row(y), *down = rows.Row(y + 1);
      for (int x = r.left; x < r.right; ++x) {
        // Without this test the clip rule for the first and last columns would make pixels inside
        // that the mask does not even cover.
        if (!inverted && (!mid || x < 0 || x >= W)) continue;
        // with the clip the area's first and last columns count as inside
        const int v = clip && (x == r.left || x == r.right - 1) ? 255 : value(mid, x);
        // The threshold splits the values without overlap: 128 is inside, and inverted it becomes
        // 127, which is outside.
        if (v < 128) continue;
        int nUp = value(up, x), nDown = value(down, x), nLeft = value(mid, x - 1), nRight = value(mid, x + 1);
        if (clip) {  // the rectangle's border closes the outline
          if (x == r.left) nLeft = 0;
          if (x == r.right - 1) nRight = 0;
          if (y == r.top) nUp = 0;
          if (y == r.bottom - 1) nDown = 0;
        }
        // A single inside pixel (2, 3) shows the order. Right starts slot 0 and left starts slot
        // 1; up goes to the front of slot 0 and then joins it behind slot 1; down closes the ring.
        // Slot 1 ends with the bytes 64, 0, 128, 192 and slot 0 is free.
        if (nUp < 128 && !AddOutlineStep(POINT{x, y}, POINT{x + 1, y}, OUTLINE_RIGHT, t)) throw 0;
        if (nDown < 128 && !AddOutlineStep(POINT{x + 1, y + 1}, POINT{x, y + 1}, OUTLINE_LEFT, t)) throw 0;
        if (nLeft < 128 && !AddOutlineStep(POINT{x, y + 1}, POINT{x, y}, OUTLINE_UP, t)) throw 0;
        if (nRight < 128 && !AddOutlineStep(POINT{x + 1, y}, POINT{x + 1, y + 1}, OUTLINE_DOWN, t)) throw 0;
      }
    }
  } catch (...) {
    // A failed step and an exception from the mask access both end here, so the caller never gets
    // a partial outline.
    ReleaseChainTable(t);
    return 0;
  }
  *out = t;
  return 1;
}

// ---- painting ----

namespace {

bool Empty(const RECT &r) { return r.right <= r.left || r.bottom <= r.top; }

// Holds one rectangle back and lets it grow while the next one continues it, so a straight line
// split over several step bytes is painted as one. Flush must follow the last Add, or the last
// rectangle is lost.
struct Painter {
  HDC dc;
  HBRUSH brush;
  DWORD rop;
  bool pending = false;
  RECT rc{};

  void Paint(const RECT &r) {
    if (Empty(r)) return;
    if (rop == PATCOPY) FillRect(dc, &r, brush);
    else PatBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, rop);
  }
  void Add(const RECT &r) {
    if (Empty(r)) return;
    if (pending) {
      // Touching is enough: {0, 0, 1, 64} and {0, 64, 1, 70} become {0, 0, 1, 70}. Where the two
      // overlap, an inverting operation now hits the pixels only once.
      bool column = r.left == rc.left && r.right == rc.right && r.top <= rc.bottom && r.bottom >= rc.top;
      bool row = r.top == rc.top && r.bottom == rc.bottom && r.left <= rc.right && r.right >= rc.left;
      if (column || row) {
        UnionRect(&rc, &rc, &r);
        return;
      }
      Paint(rc);
    }
    rc = r;
    pending = true;
  }
  void Flush() {
    if (pending) Paint(rc);
    pending = false;
  }
};

}  // namespace

int PaintOutlineChains(const OutlineChainTable *t, POINT origin, const ZKXFORM &xf, const RECT &imageArea, HDC dc,
                       int phase, int clip, HBRUSH brush, DWORD rop) {
  RECT winArea = imageArea;
  xf.RevXForm(winArea, XF_COVER);
  if (clip) IntersectClipRect(dc, winArea.left, winArea.top, winArea.right, winArea.bottom);
  RECT v;
  GetClipBox(dc, &v);
  // v becomes the visible part in the coordinates of the chains, with a margin for rounding, to be
  // compared with their bounds.
  InflateRect(&v, 1, 1);
  xf.XForm(v, XF_COVER);
  IntersectRect(&v, &v, &imageArea);
  OffsetRect(&v, -origin.x, -origin.y);

  // GDI gives the brush origin to the next brush selected, so this must come before SelectObject.
  // The phase counts modulo 8.
  SetBrushOrgEx(dc, phase & 7, 0, nullptr);
  UnrealizeObject(brush);
  HGDIOBJ old = SelectObject(dc, brush);
  Painter painter{dc, brush, rop};
  if (t) {
    for (int n = 0; n < t->count; ++n) {
      const OutlineChain *c = t->slots[n];
      if (!c) continue;
      if (clip) {
        RECT meet;
        if (!IntersectRect(&meet, &c->bounds, &v)) continue;
      }
      LONG x = c->startX + origin.x, y = c->startY + origin.y;
      for (int s = 0; s < c->used; ++s) {
        const BYTE b = c->steps[s];
        // Byte 131 is 128 + 3, a run of 4 pixels to the right.
        const LONG n1 = (b & 63) + 1;
        RECT seg;
        bool column = false;
        switch (b & 0xC0) {
          case OUTLINE_UP:
            // The strip lies on the inside of the edge, which is to the right of the direction of
            // travel. One step up from (2, 4) gives {2, 3, 3, 4}, the pixel (2, 3) itself.
            seg = RECT{x, y - n1, x + 1, y};
            y -= n1;
            column = true;
            break;
          case OUTLINE_DOWN:
            seg = RECT{x - 1, y, x, y + n1};
            y += n1;
            column = true;
            break;
          case OUTLINE_RIGHT:
            seg = RECT{x, y, x + n1, y + 1};
            x += n1;
            break;
          default:  // left
            seg = RECT{x - n1, y - 1, x, y};
            x -= n1;
            break;
        }
        // x and y have already moved on, so leaving out a segment does not displace those after
        // it.
        if (clip && (seg.right < imageArea.left || seg.left > imageArea.right || seg.bottom < imageArea.top ||
                     seg.top > imageArea.bottom))
          continue;
        xf.RevXForm(seg, column ? XF_COVER_LEFT | XF_COVER_RIGHT : XF_COVER_TOP | XF_COVER_BOTTOM);
        if (clip && !IntersectRect(&seg, &seg, &winArea)) continue;
        // When zoomed in, a mapped strip is several window pixels thick. It is cut down to one:
        // upwards, {40, 10, 48, 90} becomes {40, 10, 41, 90}.
        switch (b & 0xC0) {
          case OUTLINE_UP: seg.right = seg.left + 1; break;
          case OUTLINE_DOWN: seg.left = seg.right - 1; break;
          case OUTLINE_RIGHT: seg.top = seg.bottom - 1; break;
          default: seg.bottom = seg.top + 1; break;
        }
        painter.Add(seg);
      }
    }
  }
  // The last rectangle must go out while the brush is still selected, since PatBlt paints with the
  // selected brush.
  painter.Flush();
  SelectObject(dc, old);
  return 1;
}

}  // namespace frg
