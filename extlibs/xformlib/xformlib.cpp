// The image-to-window transform, its rounding modes and the stretcher.
#include "xformlib.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <numeric>
#include <vector>

namespace {

using i128 = __int128;

// C++ division truncates towards zero, so an inexact negative quotient is lowered by one: -7 / 2
// gives -3, then -4. That test needs d > 0.
i128 FloorDiv(i128 n, i128 d) {
  if (d < 0) n = -n, d = -d;
  i128 q = n / d;
  if (n % d != 0 && n < 0) --q;
  return q;
}
i128 CeilDiv(i128 n, i128 d) { return -FloorDiv(-n, d); }

LONG Clamp(i128 v) {
  if (v > std::numeric_limits<LONG>::max()) return std::numeric_limits<LONG>::max();
  if (v < std::numeric_limits<LONG>::min()) return std::numeric_limits<LONG>::min();
  return static_cast<LONG>(v);
}

i128 Abs(i128 v) { return v < 0 ? -v : v; }

i128 Gcd(i128 a, i128 b) {
  a = Abs(a), b = Abs(b);
  while (b != 0) {
    i128 t = a % b;
    a = b;
    b = t;
  }
  return a;
}

// An exact coordinate num / den (den > 0).
struct Exact {
  i128 num, den;
  // Cross-multiplying keeps the order only while both denominators are positive; ReverseExact
  // flips signs for that.
  bool operator<(const Exact &o) const { return num * o.den < o.num * den; }
};

bool IsPixelMode(int mode) { return (mode & (XF_POINT | XF_COVER)) != 0; }

}  // namespace

// ---- XFFACT ----

XFFACT::XFFACT(LONG a0, LONG a1, LONG b0, LONG b1) {
  if (a0 == a1) {
    Set(0, b0, 1);
    return;
  }
  int64_t da = int64_t(a1) - a0, db = int64_t(b1) - b0;
  // Puts b0 + (c - a0) * db / da over da: 0..300 onto 100..0 gives -100, 30000 and 300, reduced to
  // (300 - c) / 3.
  Set(db, int64_t(b0) * da - int64_t(a0) * db, da);
}

void XFFACT::Set(int64_t a, int64_t b, int64_t d) {
  i128 A = a, B = b, D = d;
  if (D == 0) throw xfol_overflow();
  if (D < 0) A = -A, B = -B, D = -D;
  i128 g = Gcd(Gcd(A, B), D);
  A /= g, B /= g, D /= g;
  // Tested after the reduction, so large inputs with a common divisor can still fit, and before
  // any member is written, so a throw leaves the factor unchanged.
  if (A < std::numeric_limits<LONG>::min() || A > std::numeric_limits<LONG>::max() ||
      B < std::numeric_limits<LONG>::min() || B > std::numeric_limits<LONG>::max() ||
      D > std::numeric_limits<ULONG>::max())
    throw xfol_overflow();
  m_anum = static_cast<LONG>(A);
  m_bnum = static_cast<LONG>(B);
  m_den = static_cast<ULONG>(D);
}

int XFFACT::shift(LONG n) {
  // Putting c - n for c changes only the offset, and adding a multiple of anum to bnum leaves the
  // common gcd at 1, so no new reduction is needed.
  i128 b = i128(m_bnum) - i128(m_anum) * n;
  if (b < std::numeric_limits<LONG>::min() || b > std::numeric_limits<LONG>::max()) return 0;
  m_bnum = static_cast<LONG>(b);
  return 1;
}

XFFACT XFFACT::Compose(const XFFACT &inner) const {
  i128 a = i128(m_anum) * inner.m_anum;
  i128 b = i128(m_anum) * inner.m_bnum + i128(m_bnum) * inner.m_den;
  i128 d = i128(m_den) * inner.m_den;
  i128 g = Gcd(Gcd(a, b), d);
  a /= g, b /= g, d /= g;
  auto fits64 = [](i128 v) { return v >= INT64_MIN && v <= INT64_MAX; };
  if (!fits64(a) || !fits64(b) || !fits64(d)) throw xfol_overflow();
  XFFACT f;
  f.Set(static_cast<int64_t>(a), static_cast<int64_t>(b), static_cast<int64_t>(d));
  return f;
}

namespace {

// Client to work area, one coordinate.
LONG ForwardPixel(const XFFACT &f, LONG c) {
  i128 a = f.anum();
  // The centre c + 1/2 adds a / 2; dropping the half of an odd a cannot change the floor of an
  // integer division. With (300 - c) / 3, pixel 0 gives 299 / 3, row 99; a truncated -1 / 2 would
  // give row 100.
  return Clamp(FloorDiv(a * c + f.bnum() + FloorDiv(a, 2), f.den()));
}

// A tie goes down in ceil(v - 1/2) and up in floor(v + 1/2). With c / 2, client 1 is 0.5 and goes
// to 0; with -c / 2, client -1 is 0.5 and goes to 1.
LONG ForwardNearest(const XFFACT &f, LONG c) {
  i128 n = i128(f.anum()) * c + f.bnum(), d = f.den();
  // Halves go towards the value of smaller client coordinates.
  return Clamp(f.anum() >= 0 ? CeilDiv(2 * n - d, 2 * d) : FloorDiv(2 * n + d, 2 * d));
}

Exact ForwardExact(const XFFACT &f, LONG c) { return {i128(f.anum()) * c + f.bnum(), f.den()}; }

// Work area to client.
LONG ReversePixel(const XFFACT &f, LONG w) {
  i128 a = f.anum(), d = f.den(), b = f.bnum(), h = FloorDiv(a, 2);
  if (a == 0) return 0;
  // The first client pixel whose sample is w or beyond it (in the axis' direction).
  if (a > 0) return Clamp(CeilDiv(i128(w) * d - b - h, a));
  // Samples fall as c grows here, so the result is the first c strictly past the point where the
  // sample position equals w + 1, hence floor plus 1. With (300 - c) / 3 and w 99 the division
  // gives -1 and the result is 0.
  return Clamp(FloorDiv((i128(w) + 1) * d - b - h, a) + 1);
}

LONG ReverseNearest(const XFFACT &f, LONG w) {
  i128 a = f.anum();
  if (a == 0) return 0;
  // Computes floor(v + 1/2) over 2 * a; FloorDiv copes with a negative a. With work area = 4 *
  // client, w 42 is 10.5 and gives 88 / 8 = 11.
  return Clamp(FloorDiv(2 * (i128(w) * f.den() - f.bnum()) + a, 2 * a));
}

Exact ReverseExact(const XFFACT &f, LONG w) {
  i128 n = i128(w) * f.den() - f.bnum(), d = f.anum();
  if (d == 0) return {0, 1};
  if (d < 0) n = -n, d = -d;
  return {n, d};
}

// One axis of a rectangle: lo..hi (exclusive hi) mapped; coverLo/coverHi round the result's
// low/high edge outwards.
void MapRange(const XFFACT &f, bool reverse, int mode, bool coverLo, bool coverHi, LONG &lo, LONG &hi) {
  auto pixel = reverse ? ReversePixel : ForwardPixel;
  auto nearest = reverse ? ReverseNearest : ForwardNearest;
  auto exact = reverse ? ReverseExact : ForwardExact;
  if ((mode & XF_COVER) == 0 && (mode & XF_POINT) != 0 && lo < hi) {
    // Maps the end pixels, not the edges; min and max reorder them on a reversed axis. With (300 -
    // c) / 3, client 0..3 sends pixels 0 and 2 to 99, giving 99..100.
    LONG p = pixel(f, lo), q = pixel(f, static_cast<LONG>(i128(hi) - 1));
    lo = std::min(p, q);
    hi = Clamp(i128(std::max(p, q)) + 1);
    return;
  }
  if (mode & XF_COVER) coverLo = coverHi = true;
  Exact e0 = exact(f, lo), e1 = exact(f, hi);
  LONG n0 = nearest(f, lo), n1 = nearest(f, hi);
  // The rounded values are swapped along with the exact ones, so the cover flags apply to the
  // result's edges even on a reversed axis.
  if (e1 < e0) std::swap(e0, e1), std::swap(n0, n1);
  // With work area = 4 * client, 40..41 goes back to 10..10.25: nearest rounding leaves the empty
  // 10..10, covering gives 10..11.
  lo = coverLo ? Clamp(FloorDiv(e0.num, e0.den)) : n0;
  hi = coverHi ? Clamp(CeilDiv(e1.num, e1.den)) : n1;
  if (hi < lo) std::swap(lo, hi);
}

void MapRect(const ZKXFORM &xf, bool reverse, RECT &r, int mode) {
  LONG l = r.left, rt = r.right, t = r.top, b = r.bottom;
  MapRange(xf.GetXFactor(), reverse, mode, mode & XF_COVER_LEFT, mode & XF_COVER_RIGHT, l, rt);
  MapRange(xf.GetYFactor(), reverse, mode, mode & XF_COVER_TOP, mode & XF_COVER_BOTTOM, t, b);
  r = RECT{l, t, rt, b};
}

}  // namespace

LONG XFFACT::Forward(LONG c, int mode) const {
  return IsPixelMode(mode) ? ForwardPixel(*this, c) : ForwardNearest(*this, c);
}

LONG XFFACT::Reverse(LONG w, int mode) const {
  return IsPixelMode(mode) ? ReversePixel(*this, w) : ReverseNearest(*this, w);
}

// ---- ZKXFORM ----

ZKXFORM::ZKXFORM(const RECT &from, const RECT &to)
    : m_x(from.left, from.right, to.left, to.right), m_y(from.top, from.bottom, to.top, to.bottom) {}

void ZKXFORM::XForm(POINT &p, int mode) const {
  p.x = m_x.Forward(p.x, mode);
  p.y = m_y.Forward(p.y, mode);
}

void ZKXFORM::RevXForm(POINT &p, int mode) const {
  p.x = m_x.Reverse(p.x, mode);
  p.y = m_y.Reverse(p.y, mode);
}

void ZKXFORM::XForm(RECT &r, int mode) const { MapRect(*this, false, r, mode); }
void ZKXFORM::RevXForm(RECT &r, int mode) const { MapRect(*this, true, r, mode); }

ZKXFORM ZKXFORM::operator*(const ZKXFORM &inner) const {
  return ZKXFORM(m_x.Compose(inner.m_x), m_y.Compose(inner.m_y));
}

// ---- allocation base ----

namespace {
std::mutex g_freeListLock;
constexpr std::size_t kBlockObjects = 128;
}  // namespace

void *Zkxf_nd::Allocate(std::size_t size, void **freeList) {
  // A free slot keeps the link to the next one in its own first bytes, so it must hold a pointer;
  // rounding up keeps every slot in a block aligned. With 16-byte alignment, size 24 takes 32.
  std::size_t slot = (std::max(size, sizeof(void *)) + alignof(std::max_align_t) - 1) &
                     ~(alignof(std::max_align_t) - 1);
  std::lock_guard<std::mutex> lock(g_freeListLock);
  if (!*freeList) {
    auto *block = static_cast<unsigned char *>(::operator new(slot * kBlockObjects));
    for (std::size_t i = kBlockObjects; i-- > 0;) {
      void *obj = block + i * slot;
      *static_cast<void **>(obj) = *freeList;
      *freeList = obj;
    }
  }
  void *obj = *freeList;
  *freeList = *static_cast<void **>(obj);
  return obj;
}

// The link overwrites the start of the storage, so the object must already be destroyed, and its
// slot must come from this same list.
void Zkxf_nd::Release(void *p, std::size_t, void **freeList) {
  if (!p) return;
  std::lock_guard<std::mutex> lock(g_freeListLock);
  *static_cast<void **>(p) = *freeList;
  *freeList = p;
}

// ---- plane bases ----

ZKXFREADPLANEDATA::~ZKXFREADPLANEDATA() = default;
ZKXFPLANEDATA::~ZKXFPLANEDATA() = default;
ZKXFPLANE::~ZKXFPLANE() = default;
ZKXFPLANESITE::~ZKXFPLANESITE() = default;
ZK_ABORT::~ZK_ABORT() = default;

// ---- stretcher ----

ZKXFSTR::ZKXFSTR(const ZKXFORM &xf, ZKXFPLANESITE *source, int) : m_xf(xf), m_source(source) {}
// m_source is borrowed: it is not deleted here and must outlive the calls to Stretch.
ZKXFSTR::~ZKXFSTR() = default;

namespace {

bool Holds(const RECT &r, LONG x, LONG y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// The offset is not checked, so (x, y) must lie inside r. For x 0..4, y 5..7 and step 3, pixel (2,
// 6) is (1 * 4 + 2) * 3 = 18 bytes in.
BYTE *PixelAt(ZKXFREADPLANEDATA &d, const RECT &r, LONG x, LONG y, int step) {
  auto *bits = static_cast<BYTE *>(d.GetBits());
  if (!bits) return nullptr;
  std::size_t width = static_cast<std::size_t>(int64_t(r.right) - r.left);
  return bits + ((std::size_t(int64_t(y) - r.top) * width + std::size_t(int64_t(x) - r.left)) * step);
}

}  // namespace

int ZKXFSTR::Stretch(ZKXFPLANESITE *dest, const RECT *rc, ZK_ABORT *abort) {
  if (!dest || !rc || !m_source) return 0;
  if (rc->right <= rc->left || rc->bottom <= rc->top) return 1;
  int planes = std::min(dest->GetPlaneCount(), m_source->GetPlaneCount());
  if (planes <= 0) return 0;
  std::size_t width = static_cast<std::size_t>(int64_t(rc->right) - rc->left);
  std::vector<LONG> columns(width);
  for (std::size_t i = 0; i < width; ++i)
    columns[i] = m_xf.GetXFactor().Forward(static_cast<LONG>(rc->left + int64_t(i)), XF_POINT);

  for (int plane = 0; plane < planes; ++plane) {
    std::unique_ptr<ZKXFPLANE> sp(m_source->CreatePlane(plane)), dp(dest->CreatePlane(plane));
    if (!sp || !dp) return 0;
    ZKXFROWFMT sf = sp->GetRowFormat(), df = dp->GetRowFormat();
    if (sf.step <= 0 || df.step <= 0 || sf.size <= 0 || df.size <= 0) return 0;
    int copy = std::min({sf.size, df.size, sf.step}), dsize = std::min(df.size, df.step);
    std::unique_ptr<ZKXFREADPLANEDATA> src;
    RECT sr{};
    BYTE *uniform = nullptr;  // the one value of a uniform plane
    // The pointer refers to data owned by src, which the loop below does not replace in this case,
    // so the data lives as long as the pointer is used.
    if (sp->IsUniform()) {
      src.reset(sp->CreateData(0, 0));
      if (!src || !(uniform = static_cast<BYTE *>(src->GetBits()))) return 0;
    }
    for (LONG y = rc->top; y < rc->bottom; ++y) {
      if (abort && abort->IsAborted()) return 0;
      std::unique_ptr<ZKXFREADPLANEDATA> dd(dp->CreateData(rc->left, y));
      auto *wd = dynamic_cast<ZKXFPLANEDATA *>(dd.get());
      // A virtual base can be cast down only with dynamic_cast. It also yields null for null data,
      // so one test covers both failures.
      if (!wd) return 0;
      RECT dr = wd->GetRect();
      if (y < dr.top || y >= dr.bottom) return 0;
      LONG x0 = std::max(rc->left, dr.left), x1 = std::min(rc->right, dr.right);
      LONG sy = m_xf.GetYFactor().Forward(y, XF_POINT);
      for (LONG x = x0; x < x1; ++x) {
        BYTE *from = uniform;
        if (!from) {
          LONG sx = columns[std::size_t(int64_t(x) - rc->left)];
          // Data is kept across pixels and rows until a sample leaves its rectangle. At zoom 4, a
          // 16-pixel row needs one request if the data holds the whole 4-pixel source row.
          if (!src || !Holds(sr, sx, sy)) {
            src.reset(sp->CreateData(sx, sy));
            if (!src) return 0;
            sr = src->GetRect();
            if (!Holds(sr, sx, sy)) return 0;
          }
          from = PixelAt(*src, sr, sx, sy, sf.step);
        }
        BYTE *to = PixelAt(*wd, dr, x, y, df.step);
        if (!from || !to) return 0;
        std::copy(from, from + copy, to);
        // Destination bytes the source cannot supply become zero: source size 1 into size 3, step
        // 4 writes one copied byte and two zeros, and leaves the fourth alone.
        std::fill(to + copy, to + dsize, BYTE(0));
      }
    }
  }
  return 1;
}
