// Row access to smoothed edges and distances to them.
#include <algorithm>
#include <cstring>
#include <new>

#include "smoothint.h"

using namespace ZkWA2000;

// One access session: Init settles the smoothing and fixes the rectangle, row queries read the
// buffer or the coverage, and Free ends it. Since the buffer is borrowed, the fragment's smoothing
// must not be restarted or reset while rows are still being read.
struct SmoothedEdgeAccess {
  FRAGMENT *f;            // one share held
  FrgEdgeState *distance; // made on the first distance query
  BYTE smoothed;
  LVRECT rect;
  int stride;
  BYTE *buffer;  // the fragment's smoothing buffer, not owned
  WAPIX *pixels; // only when the unsmoothed coverage is read
};

namespace frg {
namespace {

// Mask states and shape states come from different builders, so the type in the state's header
// picks the matching release.
void FreeDistanceState(FrgEdgeState *s) {
  if (!s) return;
  if (reinterpret_cast<EdgeStateHeader *>(s)->type == FRGT_MASK) FreeMaskEdgeState(s);
  else EndSmoothEdge(s);
}

// The rectangle or ellipse state over a bounding rectangle, as the type measures it.
FrgEdgeState *ShapeStateOver(int type, const LVRECT &b) {
  FRAGMENT *shape = type == FRGT_RECT ? CreateRectFrg(&b, 0) : CreateEllipticFrg(&b, 0);
  if (!shape) return nullptr;
  FrgEdgeState *s = InitSmoothEdge(shape, 0);
  DeleteFragment(shape);  // the state holds its own share
  return s;
}

bool HasPrep(int type) { return type == FRGT_RECT || type == FRGT_ELLIPSE || type == FRGT_MASK; }

// f's type's distance preparation applied to m (f itself, or its smoothed mask).
FrgEdgeState *Prep(int type, FRAGMENT *m) {
  if (type == FRGT_MASK) return IsType(m, FRGT_MASK) ? BuildMaskEdgeState(m) : nullptr;
  // The types differ when m is the smoothed mask of a rectangle or ellipse; the shape is then
  // rebuilt over that mask's bounds.
  if (m->type == type) return InitSmoothEdge(m, 0);
  LVRECT b;
  if (!GetFragmentBoundRect(m, &b)) return nullptr;
  return ShapeStateOver(type, b);
}

// A smoothed fragment is measured on its smoothed mask, and a type without a preparation yields
// null. An unsmoothed one tries its own preparation first, then falls back to its mask.
FrgEdgeState *PrepareEdgeDistances(FRAGMENT *f) {
  if (!IsValid(f)) return nullptr;
  const int type = f->type;
  if (f->smooth.value != 0) {
    FRAGMENT *m = nullptr;
    if (f->smooth.flags & SMOOTH_RANDOM) {
      // Measured on the feathered mask without the dithering.
      FRAGMENT *copy = CreateFragmentIndirect(f);
      if (!copy) return nullptr;
      // Clearing the flag on a copy leaves f's own settings and result alone; GetSmoothMask joins
      // the worker this call starts.
      SetSmoothEdge(copy, f->smooth.value, f->smooth.flags & ~SMOOTH_RANDOM, nullptr);
      m = GetSmoothMask(copy);
      DeleteFragment(copy);
    } else {
      m = GetSmoothMask(f);
    }
    if (!m) return nullptr;
    FrgEdgeState *s = HasPrep(type) ? Prep(type, m) : nullptr;
    DeleteFragment(m);
    return s;
  }
  if (HasPrep(type))
    if (FrgEdgeState *s = Prep(type, f)) return s;
  FRAGMENT *m = GetSmoothMask(f);
  if (!m) return nullptr;
  FrgEdgeState *s = IsType(m, FRGT_MASK) ? BuildMaskEdgeState(m) : nullptr;
  DeleteFragment(m);
  return s;
}

// Leaves the distance state alone, so a caller that has one must free it first.
void Undo(SmoothedEdgeAccess *a) {
  delete a->pixels;
  DeleteFragment(a->f);
  delete a;
}

}  // namespace
}  // namespace frg

using namespace frg;

extern "C" {

SmoothedEdgeAccess *InitAccessToSmoothedEdge(FRAGMENT *f, int *value) {
  if (!IsValid(f)) return nullptr;
  try {
    if (value && *value != 0) SetSmoothEdge(f, *value, f->smooth.flags, nullptr);
    // The worker may reallocate the buffer, so it must be joined before the pointer is taken
    // below.
    WaitEdgeSmoothing(f);
    auto *a = new (std::nothrow) SmoothedEdgeAccess{};
    if (!a) return nullptr;
    ShareFragment(f);
    a->f = f;
    a->smoothed = 1;
    a->buffer = f->smooth.buffer;
    SmoothEdgeState &s = f->smooth;
    LVRECT P = s.placement, R = s.region;

    // A value pointing to 0 asks for the plain coverage even when f is smoothed; a null value
    // takes f as it stands.
    if ((s.value == 0 || (value && *value == 0)) && f->type != FRGT_EMPTY) {
      WA *cov = s.source;
      if (cov) {
        cov->AddRef();
      } else if ((cov = GetSourceCoverage(f, &P, &R)) == nullptr) {
        Undo(a);
        return nullptr;
      }
      a->rect = P;
      a->smoothed = 0;
      a->pixels = NewWAPIX(cov, 0);  // holds its own reference
      cov->Release();
      if (!a->pixels) {
        Undo(a);
        return nullptr;
      }
    }
    // Widening an empty region by d = 3 would make it 6 by 6, which the buffer check below could
    // refuse; return first.
    if (s.value != 0 && (R.width == 0 || R.height == 0)) {
      a->smoothed = 0;
      a->rect = P;
      a->stride = (P.width + 3) & ~3;
      return a;
    }
    // Must match the worker's layout: value 25 gives d = 2, so a region 10 wide at x = 5 becomes
    // 14 wide at x = 3, stride 16.
    const int d = a->smoothed ? SmoothWidening(f) : 0;
    POINT tl{R.x - d, R.y - d};
    // After a move the stored placement is stale, so the region's offset within it is added to the
    // current origin, which already includes the widening.
    if (s.moved) {
      POINT o = GetSmoothedOrigin(f, a->smoothed);
      tl = POINT{o.x + R.x - P.x, o.y + R.y - P.y};
    }
    a->rect = LVRECT{tl.x, tl.y, R.width + 2 * d, R.height + 2 * d};
    a->stride = (a->rect.width + 3) & ~3;
    bool empty = a->rect.width <= 0 || a->rect.height <= 0;
    if (!empty && !a->pixels && !a->buffer) {
      Undo(a);
      return nullptr;
    }
    return a;
  } catch (...) {
    return nullptr;
  }
}

int GetSmoothedEdgeRow(unsigned char *dst, int y, int x, int count, SmoothedEdgeAccess *a) {
  if (!dst || !a || count < 0) return 0;
  const bool inv = IsFrgInverted(a->f) != 0;
  const BYTE outside = inv ? 0 : 255;
  const LVRECT &r = a->rect;
  if (y < r.y || y >= r.y + r.height || r.width <= 0) {
    std::memset(dst, outside, count);
    return 1;
  }
  // Columns left and right of the rectangle read as outside.
  long long x0 = std::max<long long>(x, r.x), x1 = std::min<long long>((long long)x + count, (long long)r.x + r.width);
  // Must precede the fills: with x = 0, count = 10 and r.x = 20, the left fill would write 20
  // bytes into 10.
  if (x1 <= x0) {
    std::memset(dst, outside, count);
    return 1;
  }
  std::memset(dst, outside, size_t(x0 - x));
  std::memset(dst + (x1 - x), outside, size_t((long long)x + count - x1));
  const int row = y - r.y;
  const BYTE *src = nullptr;
  try {
    if (a->pixels) src = a->pixels->GetAccessToRow(row);
    else if (a->buffer && row < a->f->smooth.bufHeight && a->stride == a->f->smooth.bufStride &&
             a->rect.width <= a->f->smooth.bufWidth)
      src = a->buffer + std::size_t(a->stride) * row;
  } catch (...) {
    src = nullptr;
  }
  BYTE *out = dst + (x0 - x);
  const int n = int(x1 - x0), col = int(x0 - r.x);
  for (int i = 0; i < n; ++i) {
    // A row without a source counts as zero coverage, which gives the outside value in either
    // polarity.
    BYTE v = src ? src[col + i] : 0;
    out[i] = inv ? v : BYTE(255 - v);
  }
  return 1;
}

int GetDistanceToSmoothedEdges(EdgeDistances *out, int y, int x, int count, SmoothedEdgeAccess *a) {
  if (!a) return 0;
  try {
    // Built once and kept for the session; after a failure it stays null, so the next query tries
    // again.
    if (!a->distance) a->distance = PrepareEdgeDistances(a->f);
    if (!a->distance) return 0;
    return GetDistanceToEdges(out, y, x, count, a->distance);
  } catch (...) {
    return 0;
  }
}

void FreeAccessToSmoothedEdge(SmoothedEdgeAccess *a) {
  if (!a) return;
  FreeDistanceState(a->distance);
  Undo(a);
}

}  // extern "C"
