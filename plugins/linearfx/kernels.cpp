// The row kernels: twelve families, each in thirteen variants generated from one template
// over the layout of a window row (value type, values a pixel, the channel places processed
// and the largest value).
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "linearfx.h"

namespace linearfx {

namespace {

// T the value type; S values a pixel; channel places C0 .. C0 + NC - 1 are processed; M the
// largest value; HSV24 the hue-value-saturation words of a 24-bit image.
template <typename T, int S_, int C0_, int NC_, int M_, bool HSV24_ = false>
struct Fmt {
  using V = T;
  // M is the processing limit, not always the range of V: the HSV24 layouts hold 16-bit words but
  // work to 255. S is the step between pixels, even when a single channel place is processed.
  static constexpr int S = S_, C0 = C0_, NC = NC_, M = M_;
  static constexpr bool HSV24 = HSV24_;
};

template <class F>
inline const typename F::V *Row(const LinearFilterData *d, int j) {
  return reinterpret_cast<const typename F::V *>(d->ring[j]);
}
// The output row sits in the ring slot just after the runHeight window rows, so j must stay below
// runHeight when a window row is read.
template <class F>
inline typename F::V *Out(const LinearFilterData *d) {
  return reinterpret_cast<typename F::V *>(d->ring[d->runHeight]);
}

// ---- hand drawing: (c - b) M / (hi - b), b = lo / 2, M where hi = 0 ------------------------
template <class F>
void HandDrawRow(LinearFilterData *d, int) {
  const int W = d->runWidth, H = d->runHeight, n = d->outRect.width;
  // The scratch buffer is split into W column minima followed by W column maxima, so it must hold
  // 2 W 32-bit values.
  int32_t *lo = reinterpret_cast<int32_t *>(d->scratch), *hi = lo + W;
  const auto *centre = Row<F>(d, H / 2);
  auto *out = Out<F>(d);
  for (int c = F::C0; c < F::C0 + F::NC; ++c) {
    auto fill = [&](int slot, int p) {
      int mn = F::M, mx = 0;
      for (int j = H - 1; j >= 0; --j) {
        int v = Row<F>(d, j)[size_t(p) * F::S + c];
        mn = std::min(mn, v), mx = std::max(mx, v);
      }
      lo[slot] = mn, hi[slot] = mx;
    };
    for (int k = 0; k < W; ++k) fill(k, k);
    int slot = 0;  // the slot of the window's first column
    for (int i = 0; i < n; ++i) {
      if (i > 0) {
        // The new right-hand column overwrites the slot of the one that has just left. With W = 3,
        // step 1 puts column 3 into slot 0. Only one column is scanned per step, and slot order
        // does not matter to a minimum or maximum.
        fill(slot, i + W - 1);
        slot = slot + 1 == W ? 0 : slot + 1;
      }
      int mn = F::M, mx = 0;
      for (int k = 0; k < W; ++k) mn = std::min(mn, int(lo[k])), mx = std::max(mx, int(hi[k]));
      const int v = centre[size_t(i + W / 2) * F::S + c];
      // b is at most half the maximum, so the divisor is positive whenever mx is. A window with
      // minimum 100, maximum 200 and centre 150 gives b = 50 and 100 * 255 / 150 = 170. The
      // product is 64-bit because 65535 squared does not fit an int.
      const int b = mn / 2;
      out[size_t(i) * F::S + c] =
          typename F::V(mx == 0 ? F::M : int(int64_t(v - b) * F::M / (mx - b)));
    }
  }
}

// ---- scatter, facetted glass, mosaic: copies of one window pixel ---------------------------
template <class F>
inline void Copy(const LinearFilterData *d, int i, int j, int p) {
  // Only the layout's own channel places are written; the others in the output pixel keep what
  // they held.
  const auto *src = Row<F>(d, j) + size_t(p) * F::S;
  auto *dst = Out<F>(d) + size_t(i) * F::S;
  for (int c = F::C0; c < F::C0 + F::NC; ++c) dst[c] = src[c];
}

// Each pixel copies a random one from the W columns starting at its own index and from any of the
// H rows. The column is capped at n - 1, so choices bunch up near the right end. Column is drawn
// before row, and swapping the calls would change the picture for a given rand sequence.
template <class F>
void TornadoRow(LinearFilterData *d, int) {
  const int W = d->runWidth, H = d->runHeight, n = d->outRect.width;
  for (int i = 0; i < n; ++i) {
    int p = i + rand() % W;
    if (p > n - 1) p = n - 1;
    const int dy = rand() % H;
    Copy<F>(d, i, dy, p);
  }
}

// One window row serves the whole output row, while the column offset m runs 0 to W - 1 and
// restarts. With W = 4 and outRect.x = 0, the columns read are 0, 2, 4, 6, 4, 6, 8, 10. Starting m
// from outRect.x ties the facets to the picture rather than to the rectangle being drawn.
template <class F>
void FacettedRow(LinearFilterData *d, int y) {
  const int W = d->runWidth, H = d->runHeight, n = d->outRect.width;
  const int r = int((int64_t(y) + H / 2) % H);
  int m = d->outRect.x % W;  // x mod W, stepped along the row
  for (int i = 0; i < n; ++i) {
    Copy<F>(d, i, r, i + m);
    if (++m == W) m = 0;
  }
}

template <class F>
void MosaicRow(LinearFilterData *d, int y) {
  const int W = d->runWidth, H = d->runHeight, n = d->outRect.width;
  // j falls by one as y rises by one, so a window that moves down one row per y keeps giving the
  // same source row throughout a cell.
  const int j = H - 1 - y % H;
  const int shift = F::HSV24 ? 1 : 0;
  // the cell's first column C as a window position: p = C - outRect.x + W - 1
  int m = d->outRect.x % W;
  // With outRect.x = 5 and W = 4, first is -1 and window column 2 is copied, before any shift. At
  // i = 3 a new cell starts, first becomes 3 and the column becomes 6.
  int first = -m;  // C - outRect.x of the first output position's cell
  for (int i = 0; i < n; ++i) {
    Copy<F>(d, i, j, first + W - 1 + shift);
    if (++m == W) m = 0, first = i + 1;
  }
}

// ---- emboss: C (D - U) + S (R - L), / 4096 toward zero, plus the background ---------------
template <class F>
void EmbossRow(LinearFilterData *d, int) {
  const int W = d->runWidth, H = d->runHeight, n = d->outRect.width, h = H / 2;
  const int C = d->cosAngle, Sn = d->sinAngle;
  // The rows and columns beside the centre are read, so both window sides must be at least 3.
  const auto *up = Row<F>(d, h - 1), *mid = Row<F>(d, h), *down = Row<F>(d, h + 1);
  auto *out = Out<F>(d);
  for (int i = 0; i < n; ++i) {
    const size_t at = size_t(i + W / 2) * F::S;
    for (int c = F::C0; c < F::C0 + F::NC; ++c) {
      // The factors are fixed point with 4096 as one. While neither exceeds 4096 in size, the sum
      // stays within 536,862,720 and fits an int. With C = 4096, Sn = 0, down 120, up 100 and
      // background 128, the result is 148.
      const int g = C * (int(down[at + c]) - int(up[at + c])) + Sn * (int(mid[at + F::S + c]) - int(mid[at - F::S + c]));
      const int v = g / 4096 + d->background[c];
      out[size_t(i) * F::S + c] = typename F::V(std::clamp(v, 0, F::M));
    }
  }
}

// ---- Graham: the mean of the values within T of the centre --------------------------------
template <class F>
void GrahamRow(LinearFilterData *d, int) {
  const int W = d->runWidth, H = d->runHeight, n = d->outRect.width;
  // The 16-bit threshold is the 8-bit one times 256. Both comparisons are strict, so an 8-bit
  // centre of 100 averages values 61 to 139.
  constexpr int T = F::M == 255 ? 40 : 10240;
  const auto *centre = Row<F>(d, H / 2);
  auto *out = Out<F>(d);
  for (int i = 0; i < n; ++i) {
    for (int c = F::C0; c < F::C0 + F::NC; ++c) {
      const int v0 = centre[size_t(i + W / 2) * F::S + c];
      // 64 bits, since a large window of 16-bit values can exceed 32. The centre lies within its
      // own threshold, so it is counted too.
      int64_t sum = 0;
      uint32_t count = 0;
      for (int j = 0; j < H; ++j) {
        const auto *r = Row<F>(d, j) + size_t(i) * F::S + c;
        for (int k = 0; k < W; ++k) {
          const int v = r[size_t(k) * F::S];
          if (v > v0 - T && v < v0 + T) sum += v, ++count;
        }
      }
      out[size_t(i) * F::S + c] = typename F::V(count ? sum / count : v0);
    }
  }
}

// ---- minimum, maximum, outlining: column extremes in W slots -------------------------------
enum { kExMin, kExMax, kExOutline };
// Uses the same rotating column slots as HandDrawRow, but with one extreme per column, so scratch
// needs W 32-bit values. Outlining shares the minimum path.
template <class F, int Kind>
void ExtremeRow(LinearFilterData *d, int) {
  const int W = d->runWidth, H = d->runHeight, n = d->outRect.width;
  constexpr bool isMax = Kind == kExMax;
  // The starting value is the one that loses every comparison within 0 to M.
  constexpr int E = isMax ? 0 : F::M;
  int32_t *slots = reinterpret_cast<int32_t *>(d->scratch);
  const auto *centre = Row<F>(d, H / 2);
  auto *out = Out<F>(d);
  for (int c = F::C0; c < F::C0 + F::NC; ++c) {
    auto fill = [&](int slot, int p) {
      int e = E;
      for (int j = H - 1; j >= 0; --j) {
        int v = Row<F>(d, j)[size_t(p) * F::S + c];
        e = isMax ? std::max(e, v) : std::min(e, v);
      }
      slots[slot] = e;
    };
    for (int k = 0; k < W; ++k) fill(k, k);
    int slot = 0;
    for (int i = 0; i < n; ++i) {
      if (i > 0) {
        fill(slot, i + W - 1);
        slot = slot + 1 == W ? 0 : slot + 1;
      }
      int e = E;
      for (int k = 0; k < W; ++k) e = isMax ? std::max(e, int(slots[k])) : std::min(e, int(slots[k]));
      int v = e;
      // The centre belongs to the window, so it is never below the minimum and the difference
      // cannot be negative.
      if constexpr (Kind == kExOutline) v = int(centre[size_t(i + W / 2) * F::S + c]) - e;
      out[size_t(i) * F::S + c] = typename F::V(v);
    }
  }
}

// ---- median: the lowest bin whose running count reaches K = N / 2 -------------------------
template <class F>
void MedianRow(LinearFilterData *d, int) {
  const int W = d->runWidth, H = d->runHeight, n = d->outRect.width;
  // 48-bit composite: 1024 bins of the top ten bits; other 16-bit values: 256 of the top eight
  constexpr bool wide = F::M == 65535;
  constexpr int shift = !wide ? 0 : F::NC == 3 && F::S == 3 ? 6 : 8;
  constexpr int B = !wide ? 256 : 65536 >> shift;
  // The count to reach, rounded down: a 3 x 3 window gives 4, so the fourth smallest value picks
  // the bin.
  const int64_t K = int64_t(W) * H / 2;
  uint32_t hist[B];
  auto *out = Out<F>(d);
  for (int c = F::C0; c < F::C0 + F::NC; ++c) {
    auto bin = [&](int j, int p) {
      int v = Row<F>(d, j)[size_t(p) * F::S + c] >> shift;
      // The HSV24 words can hold more than 255; capping them to the last bin keeps the index
      // inside hist.
      return v < B ? v : B - 1;
    };
    std::fill(hist, hist + B, 0u);
    for (int j = 0; j < H; ++j)
      for (int p = 0; p < W; ++p) ++hist[bin(j, p)];
    int m = 0;
    int64_t L = 0, total = 0;
    for (m = 0; m < B; ++m) {
      total += hist[m];
      if (total >= K) break;
    }
    if (m == B) m = B - 1;
    // From here L is the number of window values in bins below m. Each step restores L < K <= L +
    // hist[m], which makes m the wanted bin.
    L = total - hist[m];
    out[size_t(0) * F::S + c] = typename F::V(m << shift);
    for (int i = 1; i < n; ++i) {
      // Column i - 1 leaves and column i + W - 1 enters. L changes only for values below m, so it
      // stays exact without a recount.
      for (int j = 0; j < H; ++j) {
        int b = bin(j, i - 1);
        --hist[b];
        if (b < m) --L;
        b = bin(j, i + W - 1);
        ++hist[b];
        if (b < m) ++L;
      }
      // Too many values now lie below m, so it moves down until fewer than K do. L is 0 at bin 0,
      // so a K of at least 1 ends the walk there.
      if (L >= K) {
        do {
          --m;
          L -= hist[m];
        } while (L >= K);
      } else {
        // Adds bins until the count reaches K, then takes the last one back. With K = 4, L = 2 and
        // bins of 1 and 3 from m on, L goes 3, 6 and back to 3, and m ends one higher. If m was
        // already right, it is unchanged.
        do {
          L += hist[m];
          ++m;
        } while (L < K && m < B);
        --m;
        L -= hist[m];
      }
      // The bin's lower bound is written, so the shifted-out bits are lost: 1000 becomes 960 with
      // shift 6 and 768 with shift 8.
      out[size_t(i) * F::S + c] = typename F::V(m << shift);
    }
  }
}

// ---- sharpening: |(s - 16c) / 8| or |(32c - 3s) / 8|, capped -------------------------------
template <class F, bool Heavy>
void SharpRowT(LinearFilterData *d, int) {
  const int W = d->runWidth, n = d->outRect.width;
  const auto *r0 = Row<F>(d, 0), *r1 = Row<F>(d, 1), *r2 = Row<F>(d, 2);
  auto *out = Out<F>(d);
  // Holds for the layouts that process whole pixels; single-channel ones over three values take
  // the loop below.
  if constexpr (F::C0 == 0 && F::NC == F::S) {
    // every value of a pixel processed: one run over the row's values, the neighbours S apart
    // (the same sums, one value at a time, which the compiler does many at once)
    const size_t first = size_t(W / 2 - 1) * F::S, count = size_t(n) * F::S;
    const auto *p0 = r0 + first, *p1 = r1 + first, *p2 = r2 + first;
    constexpr size_t S = F::S;
    for (size_t j = 0; j < count; ++j) {
      const int centre = p1[j + S];
      const int s = int(p0[j]) + p0[j + S] + p0[j + 2 * S] + p1[j] + p1[j + 2 * S] + p2[j] + p2[j + S] + p2[j + 2 * S];
      // A flat area is unchanged by either formula, as s is 8 times the centre. A centre of 100
      // among neighbours of 90 gives 110, or 130 when Heavy. The sign is dropped by abs, so a 0
      // among 80s gives 80, or 240 when Heavy.
      const int t = Heavy ? (32 * centre - 3 * s) / 8 : (s - 16 * centre) / 8;
      out[j] = typename F::V(std::min(std::abs(t), F::M));
    }
    return;
  }
  for (int i = 0; i < n; ++i) {
    const size_t a = size_t(i + W / 2 - 1) * F::S, b = a + F::S, e = b + F::S;
    for (int c = F::C0; c < F::C0 + F::NC; ++c) {
      const int centre = r1[b + c];
      const int s = int(r0[a + c]) + r0[b + c] + r0[e + c] + r1[a + c] + r1[e + c] + r2[a + c] + r2[b + c] + r2[e + c];
      const int t = Heavy ? (32 * centre - 3 * s) / 8 : (s - 16 * centre) / 8;
      out[size_t(i) * F::S + c] = typename F::V(std::min(std::abs(t), F::M));
    }
  }
}

// the thirteen layouts, by variant
using L8 = Fmt<uint8_t, 1, 0, 1, 255>;
using L16 = Fmt<uint16_t, 1, 0, 1, 65535>;
using L24 = Fmt<uint8_t, 3, 0, 3, 255>;
using L24R = Fmt<uint8_t, 3, 2, 1, 255>;
using L24G = Fmt<uint8_t, 3, 1, 1, 255>;
using L24B = Fmt<uint8_t, 3, 0, 1, 255>;
using L24H = Fmt<uint16_t, 3, 0, 1, 255, true>;
using L24V = Fmt<uint16_t, 3, 1, 1, 255, true>;
using L24S = Fmt<uint16_t, 3, 2, 1, 255, true>;
using L48 = Fmt<uint16_t, 3, 0, 3, 65535>;
using L48R = Fmt<uint16_t, 3, 2, 1, 65535>;
using L48G = Fmt<uint16_t, 3, 1, 1, 65535>;
using L48B = Fmt<uint16_t, 3, 0, 1, 65535>;

// Position in the list is the variant number, so the order must match the variant constants. If
// kVariants grew without a new entry here, the extra places would be null.
template <template <class> class K>
struct Table {
  static constexpr KernelFn fns[kVariants] = {K<L8>::f,   K<L16>::f,  K<L24>::f,  K<L24R>::f, K<L24G>::f,
                                              K<L24B>::f, K<L24H>::f, K<L24V>::f, K<L24S>::f, K<L48>::f,
                                              K<L48R>::f, K<L48G>::f, K<L48B>::f};
};

// Function templates cannot be template arguments, so each family is wrapped in a struct that
// Table can instantiate for every layout.
template <class F> struct KHandDraw { static constexpr KernelFn f = HandDrawRow<F>; };
template <class F> struct KTornado { static constexpr KernelFn f = TornadoRow<F>; };
template <class F> struct KFacetted { static constexpr KernelFn f = FacettedRow<F>; };
template <class F> struct KMosaic { static constexpr KernelFn f = MosaicRow<F>; };
template <class F> struct KEmboss { static constexpr KernelFn f = EmbossRow<F>; };
template <class F> struct KGraham { static constexpr KernelFn f = GrahamRow<F>; };
template <class F> struct KOutline { static constexpr KernelFn f = ExtremeRow<F, kExOutline>; };
template <class F> struct KMinimum { static constexpr KernelFn f = ExtremeRow<F, kExMin>; };
template <class F> struct KMaximum { static constexpr KernelFn f = ExtremeRow<F, kExMax>; };
template <class F> struct KMedian { static constexpr KernelFn f = MedianRow<F>; };
template <class F> struct KSharp { static constexpr KernelFn f = SharpRowT<F, false>; };
template <class F> struct KHeavySharp { static constexpr KernelFn f = SharpRowT<F, true>; };

}  // namespace

// An out-of-range variant falls back to kV24, while an unknown code gives nullptr, which the
// caller must check before calling.
KernelFn ChooseKernel(int code, int variant) {
  if (variant < 0 || variant >= kVariants) variant = kV24;
  switch (code) {
    case kHandDraw: return Table<KHandDraw>::fns[variant];
    case kTornado: return Table<KTornado>::fns[variant];
    case kFacetted: return Table<KFacetted>::fns[variant];
    case kMosaic: return Table<KMosaic>::fns[variant];
    case kEmboss: return Table<KEmboss>::fns[variant];
    case kGraham: return Table<KGraham>::fns[variant];
    case kOutline: return Table<KOutline>::fns[variant];
    case kMinimum: return Table<KMinimum>::fns[variant];
    case kMaximum: return Table<KMaximum>::fns[variant];
    case kMedian: return Table<KMedian>::fns[variant];
    case kSharp: return Table<KSharp>::fns[variant];
    case kHeavySharp: return Table<KHeavySharp>::fns[variant];
    default: return nullptr;
  }
}

}  // namespace linearfx
