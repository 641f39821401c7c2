// Rectangle helpers over LVRECT.
#include "lvrect.h"

#include <algorithm>

namespace {

// Sums as the 32-bit Windows arithmetic makes them: wrapped, never undefined.
inline int Add(int a, int b) { return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b)); }
inline int Sub(int a, int b) { return static_cast<int>(static_cast<unsigned>(a) - static_cast<unsigned>(b)); }

// Edges are half-open: right and bottom are the first column and row past the rectangle. A zero or
// negative size makes it empty, and so does a sum that wraps past the largest int.
struct Edges {
  int left, top, right, bottom;
  bool Empty() const { return right <= left || bottom <= top; }
};

Edges EdgesOf(const LVRECT &r) { return Edges{r.x, r.y, Add(r.x, r.width), Add(r.y, r.height)}; }

void Store(LVRECT *out, const Edges &e) {
  *out = LVRECT{e.left, e.top, Sub(e.right, e.left), Sub(e.bottom, e.top)};
}

}  // namespace

extern "C" {

const LVRECT *LVRectToRect(RECT *out, const LVRECT *in) {
  if (!out || !in) return in;
  // The input is read completely before the output is written, which is what lets both pointers
  // name the same record.
  Edges e = EdgesOf(*in);
  *out = RECT{e.left, e.top, e.right, e.bottom};
  return in;
}

void RectToLVRect(LVRECT *out, const RECT *in) {
  if (!out || !in) return;
  Store(out, Edges{in->left, in->top, in->right, in->bottom});
}

int IntersectLVRect(LVRECT *out, const LVRECT *a, const LVRECT *b) {
  if (!out || !a || !b) return 0;
  Edges ea = EdgesOf(*a), eb = EdgesOf(*b);
  Edges r{std::max(ea.left, eb.left), std::max(ea.top, eb.top), std::min(ea.right, eb.right),
          std::min(ea.bottom, eb.bottom)};
  // Rectangles that only touch count as empty: columns 0 to 10 and 10 to 20 give left 10 and right
  // 10.
  if (ea.Empty() || eb.Empty() || r.Empty()) {
    *out = LVRECT{0, 0, 0, 0};
    return 0;
  }
  Store(out, r);
  return 1;
}

int UnionLVRect(LVRECT *out, const LVRECT *a, const LVRECT *b) {
  if (!out || !a || !b) return 0;
  Edges ea = EdgesOf(*a), eb = EdgesOf(*b);
  // An empty input is dropped rather than merged, or its position would stretch the result: an
  // empty rectangle at (100, 100) joined with {0, 0, 10, 10} leaves {0, 0, 10, 10}.
  if (ea.Empty()) {
    if (eb.Empty()) {
      *out = LVRECT{0, 0, 0, 0};
      return 0;
    }
    Store(out, eb);
    return 1;
  }
  if (eb.Empty()) {
    Store(out, ea);
    return 1;
  }
  // The result also covers the gap between the two: {0, 0, 10, 10} and {20, 5, 10, 10} give {0, 0,
  // 30, 15}.
  Store(out, Edges{std::min(ea.left, eb.left), std::min(ea.top, eb.top), std::max(ea.right, eb.right),
                   std::max(ea.bottom, eb.bottom)});
  return 1;
}

void OffsetLVRect(LVRECT *r, int dx, int dy) {
  if (!r) return;
  r->x = Add(r->x, dx);
  r->y = Add(r->y, dy);
}

void SetLVRectEmpty(LVRECT *r) {
  if (r) *r = LVRECT{0, 0, 0, 0};
}

int EqualLVRect(const LVRECT *a, const LVRECT *b) {
  if (!a || !b) return 0;
  // Fields are compared, not areas, so two empty rectangles at different origins are unequal.
  return a->x == b->x && a->y == b->y && a->width == b->width && a->height == b->height;
}

}  // extern "C"
