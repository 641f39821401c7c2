// The recursive Gaussian engine: Deriche's fourth-order approximation, a causal recursion
// forward and an anti-causal one backward on every line, the two added. Several lines are
// filtered side by side ("lanes") so that the loops vectorise; each line's arithmetic is
// the same as if it were filtered alone (every term formed and added in double, in order).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "blurfx.h"
#include "lvpool.h"

// The block kernel is compiled for AVX-512, AVX2 and the baseline, each in its own vector
// width, and the first run picks the one the processor has; the file is compiled without
// contraction into fused multiply-adds, so every build gives the same bytes.
#if defined(__x86_64__)
#define LV_BLUR_WIDE 1
#else
#define LV_BLUR_WIDE 0
#endif
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

constexpr int kMaxLanes = 24;

// Sample types and channels of the four kinds.
template <class S>
constexpr int MaxOf() {
  return sizeof(S) == 1 ? 255 : 65535;
}

// Rounds a sum to single precision, then to the nearest integer (halves to even) and clamps.
inline int RoundClamp(double sum, int maxValue) {
  float f = float(sum);
  if (!(f > -1.0f)) return 0;
  if (f > float(maxValue) + 1.0f) return maxValue;
  // adding and taking off 1.5 x 2^23 rounds a float below 2^22 to an integer, halves to even
  const float magic = 12582912.0f;
  int v = int((f + magic) - magic);
  return v < 0 ? 0 : v > maxValue ? maxValue : v;
}

// Filters N interleaved lines of L samples: I[k * N + lane].
template <int N>
void FilterLanes(const BlurData &d, const int32_t *I, double *Yp, double *Ym, int L) {
  double P[5], M[5], D[5], DA[5], BP[5], BM[5];
  std::copy_n(d.P, 5, P), std::copy_n(d.M, 5, M), std::copy_n(d.D, 5, D);
  std::copy_n(d.DA, 5, DA), std::copy_n(d.BP, 5, BP), std::copy_n(d.BM, 5, BM);
  std::fill_n(Yp, size_t(L) * N, 0.0);
  std::fill_n(Ym, size_t(L) * N, 0.0);
  const int K = std::min(L - 1, 4);
  const int32_t *first = I, *last = I + size_t(L - 1) * N;
  for (int n = 0; n <= K; ++n) {
    const int m = L - 1 - n;
    double *yp = Yp + size_t(n) * N, *ym = Ym + size_t(m) * N;
    for (int i = 0; i <= n; ++i) {
      const int32_t *ip = I + size_t(n - i) * N, *im = I + size_t(m + i) * N;
      const double *pp = Yp + size_t(n - i) * N, *pm = Ym + size_t(m + i) * N;
      for (int l = 0; l < N; ++l) {
        yp[l] += double(ip[l]) * P[i] - pp[l] * D[i];
        ym[l] += double(im[l]) * M[i] - pm[l] * DA[i];
      }
    }
    for (int i = n + 1; i <= 4; ++i) {
      const double cp = P[i] - BP[i], cm = M[i] - BM[i];
      for (int l = 0; l < N; ++l) {
        yp[l] += cp * double(first[l]);
        ym[l] += cm * double(last[l]);
      }
    }
  }
  for (int n = K + 1; n < L; ++n) {
    const int m = L - 1 - n;
    const int32_t *i0 = I + size_t(n) * N, *i1 = i0 - N, *i2 = i1 - N, *i3 = i2 - N, *i4 = i3 - N;
    const double *p1 = Yp + size_t(n - 1) * N, *p2 = p1 - N, *p3 = p2 - N, *p4 = p3 - N;
    const int32_t *j0 = I + size_t(m) * N, *j1 = j0 + N, *j2 = j1 + N, *j3 = j2 + N, *j4 = j3 + N;
    const double *q0 = Ym + size_t(m) * N, *q1 = q0 + N, *q2 = q1 + N, *q3 = q2 + N, *q4 = q3 + N;
    double *yp = Yp + size_t(n) * N, *ym = Ym + size_t(m) * N;
    for (int l = 0; l < N; ++l) {
      double a = 0.0;
      a += double(i0[l]) * P[0] - 0.0 * D[0];
      a += double(i1[l]) * P[1] - p1[l] * D[1];
      a += double(i2[l]) * P[2] - p2[l] * D[2];
      a += double(i3[l]) * P[3] - p3[l] * D[3];
      a += double(i4[l]) * P[4] - p4[l] * D[4];
      yp[l] = a;
      double b = 0.0;
      b += double(j0[l]) * M[0] - q0[l] * DA[0];
      b += double(j1[l]) * M[1] - q1[l] * DA[1];
      b += double(j2[l]) * M[2] - q2[l] * DA[2];
      b += double(j3[l]) * M[3] - q3[l] * DA[3];
      b += double(j4[l]) * M[4] - q4[l] * DA[4];
      ym[l] = b;
    }
  }
}

template <int N>
void Filter(const BlurData &d, int L) {
  FilterLanes<N>(d, d.lines, d.yp, d.ym, L);
}

inline int Result(const BlurData &d, int k, int lanes, int lane, int maxValue) {
  size_t at = size_t(k) * lanes + lane;
  return RoundClamp(d.yp[at] + d.ym[at], maxValue);
}

// ---- the block kernel: 24 lanes at a time -------------------------------------------------
//
// The rectangle passes filter kLanes lines side by side: in the row pass kLanes / C rows of C
// channels, in the column pass kLanes / C pixels' worth of columns. A line source (`Lines`)
// hands the kernel the samples of a run of positions of every lane as doubles (sample k of
// lane l at x[k * kLanes + l]) and takes the results of a run of positions back as integers,
// so the samples go from the pixels straight into a small window that stays in the first-level
// cache, and the results straight back into the pixels. The kernel runs the causal recursion
// forward into Y+ (the one line of the block's length it keeps), then the anti-causal one
// backward: at each position it adds Y+, rounds and clamps; Y- and the samples of the last
// four positions are carried in the window (and, in the AVX builds, the last four results of
// each recursion in registers through a run of positions). Each lane's
// arithmetic is the one of FilterLanes, term for term in the same order. Results are handed
// back only after every sample a later step reads has been taken, so a source may write them
// where it read them (the column pass works in place).

constexpr int kLanes = kBlurLanes;
static_assert(kLanes <= kMaxLanes);
constexpr int kRun = 32;  // positions of a window
constexpr int kAhead = 2 * kRun;  // a source fetches positions this far ahead into the cache

#define LV_INLINE __attribute__((always_inline)) inline

// Vectors of B bytes of doubles, and of the floats and integers of as many lanes.
template <int B>
struct Vec {
  typedef double D __attribute__((vector_size(B)));
  typedef float F __attribute__((vector_size(B / 2)));
  typedef int32_t I __attribute__((vector_size(B / 2)));
  static constexpr int kLen = B / 8;
};

template <int B>
LV_INLINE typename Vec<B>::D LoadD(const double *p) {
  typename Vec<B>::D r;
  memcpy(&r, p, sizeof r);
  return r;
}

// Whether the runs' short sums give the full ones for these coefficients: with P[0] > 0 and
// D[0] == 0 the causal sum starts at x[0] * P[0] (0.0 + (x[0] * P[0] - 0) is that product, a
// zero product being +0); with M[0] == 0 (and DA[0] finite) the anti-causal one's first term is
// a zero, and 0.0 plus a zero is +0, so it starts at 0.0 + the second term; the runs start at
// the second term itself, which differs from that only when it is -0 (0.0 + -0 is +0): a
// zero's sign changes no nonzero sum or product of finite values, so Y- differs at most in
// the signs of its zeros, and a zero sum rounds to 0 whatever its sign. With P[4] == +0 the
// causal sum's last term x[4] * P[4] - y[4] * D[4] is a zero minus y[4] * D[4]: adding it is
// subtracting y[4] * D[4] (the sum, never -0, is the same whatever the zero's sign).
inline bool ShortSteps(const BlurData &d) {
  return d.P[0] > 0.0 && d.D[0] == 0.0 && d.M[0] == 0.0 && std::isfinite(d.DA[0]) && d.P[4] == 0.0 &&
         !std::signbit(d.P[4]);
}

// RoundClamp of the lanes of v: to single precision, to the nearest integer (halves to even),
// clamped to 0 .. maxValue; anything at or below -1 (or not a number) gives 0. The float is
// clamped before it is rounded: whatever lies below 0 rounds to 0 or below and whatever lies
// above maxValue to maxValue or above, so the clamped float rounds to the clamped integer.
// Adding 1.5 x 2^23 rounds it into the low bits of the sum's significand, whose bits less
// those of 1.5 x 2^23 are the integer.
// The AVX builds do it in one instruction each: the larger (smaller) of two floats, the first
// unless it is not larger (smaller), as the selections below; the conversion rounding to the
// nearest integer, halves to even, as the sum with 1.5 x 2^23 (written out, as the vector
// types here have no such operations). The operands stay in the first sixteen registers,
// which need no AVX-512 encoding.
template <int B, class VD = typename Vec<B>::D>
LV_INLINE void StoreRounded(int32_t *out, VD sum, int maxValue) {
  typedef typename Vec<B>::F VF;
  typedef typename Vec<B>::I VI;
  const VF zero = VF{}, top = VF{} + float(maxValue), magic = VF{} + 12582912.0f;
  VF f = __builtin_convertvector(sum, VF);
#if LV_BLUR_WIDE
  if constexpr (B >= 32) {
    VI v;
    asm("vmaxps %2, %1, %0" : "=x"(f) : "x"(f), "x"(zero));
    asm("vminps %2, %1, %0" : "=x"(f) : "x"(f), "x"(top));
    asm("vcvtps2dq %1, %0" : "=x"(v) : "x"(f));
    memcpy(out, &v, sizeof v);
    return;
  }
#endif
  f = f > zero ? f : zero;  // (not a number: 0)
  f = f < top ? f : top;
  f += magic;
  VI v;
  memcpy(&v, &f, sizeof v);
  v -= 0x4B400000;  // the bits of 1.5 x 2^23
  memcpy(out, &v, sizeof v);
}

// The interior runs of the AVX builds keep the last four results of each recursion in
// registers: a result is the next step's input, and reading it back from memory would put a
// store and a load on the recursion's chain. They take every lane at once, kVectorsInFlight
// vectors (independent chains that overlap): in AVX2 that is more values than its sixteen
// registers hold, and the compiler keeps the older results on the stack, off the chain,
// which still beats fewer chains (too few to cover the chain's latency) and stepping through
// memory (a load of every result on the chain).
template <int B>
constexpr int kVectorsInFlight = kLanes / Vec<B>::kLen;

// The causal recursion over positions 0 .. cnt - 1 of one group of lanes: samples at x + j N
// (the four positions before at negative j), results to Y + j N (the four before read there).
template <int B, bool Short, class VD = typename Vec<B>::D>
LV_INLINE void CausalRun(const double *x, double *Y, int cnt, const VD *K, const VD *D, VD z) {
  constexpr int G = kVectorsInFlight<B>, W = Vec<B>::kLen;
  constexpr ptrdiff_t N = kLanes;
  VD y1[G], y2[G], y3[G], y4[G];
#pragma GCC unroll 4
  for (int g = 0; g < G; ++g)
    y1[g] = LoadD<B>(Y - N + g * W), y2[g] = LoadD<B>(Y - 2 * N + g * W), y3[g] = LoadD<B>(Y - 3 * N + g * W),
    y4[g] = LoadD<B>(Y - 4 * N + g * W);
  for (int j = 0; j < cnt; ++j) {
#pragma GCC unroll 4
    for (int g = 0; g < G; ++g) {
      const double *p = x + j * N + g * W;
      VD s;
      if (Short) {
        s = LoadD<B>(p) * K[0];
      } else {
        s = VD{} + 0.0;
        s += LoadD<B>(p) * K[0] - z;
      }
      s += LoadD<B>(p - N) * K[1] - y1[g] * D[1];
      s += LoadD<B>(p - 2 * N) * K[2] - y2[g] * D[2];
      s += LoadD<B>(p - 3 * N) * K[3] - y3[g] * D[3];
      if (Short) s -= y4[g] * D[4];
      else s += LoadD<B>(p - 4 * N) * K[4] - y4[g] * D[4];
      memcpy(Y + j * N + g * W, &s, sizeof s);
      y4[g] = y3[g], y3[g] = y2[g], y2[g] = y1[g], y1[g] = s;
    }
  }
}

// The anti-causal recursion over positions cnt - 1 .. 0 of one group of lanes: samples at x +
// j N (the four positions after at j = cnt .. cnt + 3), Y- of positions 0 .. 3 (those the next
// run reads) to ym + j N (the four after read there), Y+ at Yp + j N; the rounded sums to
// out + j N.
template <int B, bool Short, class VD = typename Vec<B>::D>
LV_INLINE void AnticausalRun(const double *x, double *ym, const double *Yp, int32_t *out, int cnt, const VD *K,
                             const VD *D, VD z, int maxValue) {
  constexpr int G = kVectorsInFlight<B>, W = Vec<B>::kLen;
  constexpr ptrdiff_t N = kLanes;
  VD y1[G], y2[G], y3[G], y4[G];
  const ptrdiff_t top = ptrdiff_t(cnt) * N;
#pragma GCC unroll 4
  for (int g = 0; g < G; ++g)
    y1[g] = LoadD<B>(ym + top + g * W), y2[g] = LoadD<B>(ym + top + N + g * W),
    y3[g] = LoadD<B>(ym + top + 2 * N + g * W), y4[g] = LoadD<B>(ym + top + 3 * N + g * W);
  for (int j = cnt - 1; j >= 0; --j) {
#pragma GCC unroll 4
    for (int g = 0; g < G; ++g) {
      const double *p = x + j * N + g * W;
      VD s;
      if (Short) {
        s = LoadD<B>(p + N) * K[1] - y1[g] * D[1];
      } else {
        s = VD{} + 0.0;
        s += LoadD<B>(p) * K[0] - z;
        s += LoadD<B>(p + N) * K[1] - y1[g] * D[1];
      }
      s += LoadD<B>(p + 2 * N) * K[2] - y2[g] * D[2];
      s += LoadD<B>(p + 3 * N) * K[3] - y3[g] * D[3];
      s += LoadD<B>(p + 4 * N) * K[4] - y4[g] * D[4];
      StoreRounded<B>(out + j * N + g * W, LoadD<B>(Yp + j * N + g * W) + s, maxValue);
      if (j < 4) memcpy(ym + j * N + g * W, &s, sizeof s);  // (only the four carried on are read)
      y4[g] = y3[g], y3[g] = y2[g], y2[g] = y1[g], y1[g] = s;
    }
  }
}

// The baseline's vectors (two lanes, sixteen registers) step through the lanes one vector at a
// time at each position, reading the last results back from memory: all of a position's
// vectors overlap.
template <int B, bool Short, class VD = typename Vec<B>::D>
LV_INLINE VD Step(const double *x, const double *y, ptrdiff_t step, const VD *K, const VD *D, VD z) {
  VD s;
  if (Short && step < 0) {
    s = LoadD<B>(x) * K[0];
  } else if (Short) {
    s = LoadD<B>(x + step) * K[1] - LoadD<B>(y + step) * D[1];
  } else {
    s = VD{} + 0.0;
    s += LoadD<B>(x) * K[0] - z;
  }
  if (!Short || step < 0) s += LoadD<B>(x + step) * K[1] - LoadD<B>(y + step) * D[1];
  s += LoadD<B>(x + 2 * step) * K[2] - LoadD<B>(y + 2 * step) * D[2];
  s += LoadD<B>(x + 3 * step) * K[3] - LoadD<B>(y + 3 * step) * D[3];
  if (Short && step < 0) s -= LoadD<B>(y + 4 * step) * D[4];
  else s += LoadD<B>(x + 4 * step) * K[4] - LoadD<B>(y + 4 * step) * D[4];
  return s;
}

template <int B, bool Short, class VD = typename Vec<B>::D>
LV_INLINE void CausalSteps(const double *x, double *Y, int cnt, const VD *K, const VD *D, VD z) {
  constexpr int W = Vec<B>::kLen;
  constexpr ptrdiff_t N = kLanes;
  for (int j = 0; j < cnt; ++j)
    for (int v = 0; v < N; v += W) {
      const VD y = Step<B, Short>(x + j * N + v, Y + j * N + v, -N, K, D, z);
      memcpy(Y + j * N + v, &y, sizeof y);
    }
}

template <int B, bool Short, class VD = typename Vec<B>::D>
LV_INLINE void AnticausalSteps(const double *x, double *ym, const double *Yp, int32_t *out, int cnt, const VD *K,
                               const VD *D, VD z, int maxValue) {
  constexpr int W = Vec<B>::kLen;
  constexpr ptrdiff_t N = kLanes;
  for (int j = cnt - 1; j >= 0; --j)
    for (int v = 0; v < N; v += W) {
      const ptrdiff_t at = j * N + v;
      const VD s = Step<B, Short>(x + at, ym + at, N, K, D, z);
      StoreRounded<B>(out + at, LoadD<B>(Yp + at) + s, maxValue);
      memcpy(ym + at, &s, sizeof s);
    }
}

// Filters the kLanes lines of `lines` (L positions) in vectors of B bytes; Y holds L x kLanes
// doubles. `lines.Load(k, n, x)` gives the samples of positions k .. k + n - 1, `lines.Store(k,
// n, v)` takes their results, `lines.Ahead(k, n)` hears that positions k .. k + n - 1 (some
// perhaps outside the line) are loaded next but one.
template <int B, bool Short, class Lines>
LV_INLINE void FilterBlockOf(const BlurData &d, Lines &lines, double *Y, int L, int maxValue) {
  typedef typename Vec<B>::D VD;
  constexpr int N = kLanes, W = Vec<B>::kLen, kGroup = kVectorsInFlight<B>;
  static_assert(N % (kGroup * W) == 0);
  if (L <= 0) return;
  double P[5], M[5], D[5], DA[5], BP[5], BM[5];
  std::copy_n(d.P, 5, P), std::copy_n(d.M, 5, M), std::copy_n(d.D, 5, D);
  std::copy_n(d.DA, 5, DA), std::copy_n(d.BP, 5, BP), std::copy_n(d.BM, 5, BM);
  const double zp = 0.0 * D[0], zm = 0.0 * DA[0];
  VD vP[5], vM[5], vD[5], vDA[5];
  for (int i = 0; i < 5; ++i) vP[i] = VD{} + P[i], vM[i] = VD{} + M[i], vD[i] = VD{} + D[i], vDA[i] = VD{} + DA[i];
  const VD vzp = VD{} + zp, vzm = VD{} + zm;
  const int K = std::min(L - 1, 4);
  // the ends: boundary terms at the first and last K + 1 positions (Y- of L - 1 - n in tail[n])
  alignas(64) double head[5][N], end[5][N], tail[5][N];
  lines.Load(0, K + 1, head[0]);
  lines.Load(L - 1 - K, K + 1, end[0]);  // end[j]: position L - 1 - K + j
  auto X = [&](int k) -> const double * { return k <= K ? head[k] : end[k - (L - 1 - K)]; };
  const double *first = head[0], *last = end[K];
  for (int n = 0; n <= K; ++n) {
    const int m = L - 1 - n;
    double *y = Y + size_t(n) * N;
    for (int l = 0; l < N; ++l) y[l] = 0.0, tail[n][l] = 0.0;
    for (int i = 0; i <= n; ++i) {
      const double *ip = X(n - i), *im = X(m + i);
      const double *pp = i ? Y + size_t(n - i) * N : nullptr, *pm = i ? tail[n - i] : nullptr;
      for (int l = 0; l < N; ++l) {
        y[l] += ip[l] * P[i] - (i ? pp[l] * D[i] : zp);
        tail[n][l] += im[l] * M[i] - (i ? pm[l] * DA[i] : zm);
      }
    }
    for (int i = n + 1; i <= 4; ++i) {
      const double cp = P[i] - BP[i], cm = M[i] - BM[i];
      for (int l = 0; l < N; ++l) {
        y[l] += cp * first[l];
        tail[n][l] += cm * last[l];
      }
    }
  }
  // the window: samples (and in the backward run Y-) of kRun positions and the four before
  alignas(64) double xw[(kRun + 4) * N], yw[(kRun + 4) * N];
  alignas(64) int32_t out[kRun * N];
  // forward through the interior (K is 4 here): xw + 4 N is position n0
  if (L > 5) {
    std::copy_n(head[1], 4 * N, xw);
    for (int n0 = 5; n0 < L; n0 += kRun) {
      const int cnt = std::min(kRun, L - n0);
      lines.Load(n0, cnt, xw + 4 * N);
      lines.Ahead(n0 + kAhead, kRun);
      if constexpr (B >= 32) {
        for (int v = 0; v < N; v += kGroup * W)
          CausalRun<B, Short>(xw + 4 * N + v, Y + size_t(n0) * N + v, cnt, vP, vD, vzp);
      } else {
        CausalSteps<B, Short>(xw + 4 * N, Y + size_t(n0) * N, cnt, vP, vD, vzp);
      }
      std::copy_n(xw + size_t(cnt) * N, 4 * N, xw);
    }
  }
  // the ends' results; Y- of the last positions into the window
  for (int n = K; n >= 0; --n) {
    const size_t at = size_t(L - 1 - n) * N;
    for (int v = 0; v < N; v += W)
      StoreRounded<B>(out + (K - n) * N + v, LoadD<B>(Y + at + v) + LoadD<B>(tail[n] + v), maxValue);
  }
  lines.Store(L - 1 - K, K + 1, out);
  if (L <= 5) return;
  // backward through the interior: xw and yw + j N are position lo + j; positions hi + 1 ..
  // hi + 4 follow the run
  for (int j = 0; j < 4; ++j) std::copy_n(end[j], N, xw + j * N), std::copy_n(tail[4 - j], N, yw + j * N);
  int carried = 0;  // where the four positions above the run are
  for (int hi = L - 6; hi >= 0; hi -= kRun) {
    const int lo = std::max(0, hi - kRun + 1), cnt = hi - lo + 1;
    memmove(xw + cnt * N, xw + carried * N, 4 * N * sizeof(double));
    memmove(yw + cnt * N, yw + carried * N, 4 * N * sizeof(double));
    lines.Load(lo, cnt, xw);
    lines.Ahead(lo - kAhead, kRun);
    if constexpr (B >= 32) {
      for (int v = 0; v < N; v += kGroup * W)
        AnticausalRun<B, Short>(xw + v, yw + v, Y + size_t(lo) * N + v, out + v, cnt, vM, vDA, vzm, maxValue);
    } else {
      AnticausalSteps<B, Short>(xw, yw, Y + size_t(lo) * N, out, cnt, vM, vDA, vzm, maxValue);
    }
    lines.Store(lo, cnt, out);
    carried = 0;
  }
}

// Lines held as integers side by side (sample k of lane l at I[k * kLanes + l]), filtered in
// place: BlurBlock's.
struct LanesOfInts {
  int32_t *I;
  LV_INLINE void Load(int k, int n, double *x) const {
    const int32_t *s = I + size_t(k) * kLanes;
    for (int i = 0; i < n * kLanes; ++i) x[i] = double(s[i]);
  }
  LV_INLINE void Store(int k, int n, const int32_t *v) const { std::copy_n(v, size_t(n) * kLanes, I + size_t(k) * kLanes); }
  void Ahead(int, int) const {}
};

// The kernel in the widest vectors the processor has (chosen once): AVX-512, AVX2, or the
// baseline's SSE2.
int WidestKernel() {
#if LV_BLUR_WIDE
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) return 2;
  if (__builtin_cpu_supports("avx2")) return 1;
#endif
  return 0;
}

bool KernelRuns(int which) {
  if (which == 0) return true;
#if LV_BLUR_WIDE
  __builtin_cpu_init();
  if (which == 1) return __builtin_cpu_supports("avx2");
  if (which == 2) return __builtin_cpu_supports("avx512f");
#endif
  return false;
}

// The widest build of the sources' byte-row helpers that may run (asked once): 2 AVX-512,
// 1 AVX2, 0 none (the plain loops).
int RowHelpers() {
  static const int widest = KernelRuns(2) ? 2 : KernelRuns(1) ? 1 : 0;
  return widest;
}

template <class Lines>
void FilterBlock128(const BlurData &d, Lines &lines, double *Y, int L, int maxValue) {
  if (ShortSteps(d)) FilterBlockOf<16, true>(d, lines, Y, L, maxValue);
  else FilterBlockOf<16, false>(d, lines, Y, L, maxValue);
}
#if LV_BLUR_WIDE
template <class Lines>
__attribute__((target("avx2"))) void FilterBlock256(const BlurData &d, Lines &lines, double *Y, int L, int maxValue) {
  if (ShortSteps(d)) FilterBlockOf<32, true>(d, lines, Y, L, maxValue);
  else FilterBlockOf<32, false>(d, lines, Y, L, maxValue);
}
template <class Lines>
__attribute__((target("avx512f"))) void FilterBlock512(const BlurData &d, Lines &lines, double *Y, int L,
                                                       int maxValue) {
  if (ShortSteps(d)) FilterBlockOf<64, true>(d, lines, Y, L, maxValue);
  else FilterBlockOf<64, false>(d, lines, Y, L, maxValue);
}
#endif

template <class Lines>
void FilterBlockIn(int which, const BlurData &d, Lines &lines, double *Y, int L, int maxValue) {
  switch (which) {
#if LV_BLUR_WIDE
    case 2: FilterBlock512(d, lines, Y, L, maxValue); break;
    case 1: FilterBlock256(d, lines, Y, L, maxValue); break;
#endif
    default: FilterBlock128(d, lines, Y, L, maxValue); break;
  }
}

template <class Lines>
void FilterBlock(const BlurData &d, Lines &lines, double *Y, int L, int maxValue) {
  static const int widest = WidestKernel();
  FilterBlockIn(widest, d, lines, Y, L, maxValue);
}

// Samples c of pixel x of a row of the kind.
template <class S, int C>
inline int Sample(const BYTE *row, int x, int c) {
  return int(reinterpret_cast<const S *>(row)[size_t(x) * C + c]);
}
template <class S, int C>
inline void Store(BYTE *row, int x, int c, int v) {
  reinterpret_cast<S *>(row)[size_t(x) * C + c] = S(v);
}

// The width of source row y that lies in the source (pixels beyond it read as 0).
inline int Readable(const BlurData &d, int x, int w) {
  int sw = d.src ? d.src->GetW() : 0;
  return std::clamp(sw - x, 0, w);
}

// Gathers R rows (r0 .. r0 + R - 1 of the rectangle) of the source into the lanes, row j's
// channel c in lane j * C + c; rows past `count` are zero.
template <class S, int C, int R>
void GatherRows(BlurData &d, WAPIX *px, int r0, int count) {
  const int w = d.rect.width, x = d.rect.x, N = C * R;
  std::fill_n(d.lines, size_t(w) * N, 0);
  const int readable = Readable(d, x, w);
  for (int j = 0; j < count; ++j) {
    const BYTE *row = GetWAPIXRow(d.rect.y + r0 + j, px);
    if (!row) continue;
    const S *s = reinterpret_cast<const S *>(row) + size_t(x) * C;
    int32_t *dst = d.lines + j * C;
    for (int k = 0; k < readable; ++k)
      for (int c = 0; c < C; ++c) dst[size_t(k) * N + c] = int32_t(s[size_t(k) * C + c]);
  }
}

// The row pass of one row into the processed row.
template <class S, int C>
void RowPass(BlurData &d, int r, WAPIX *px) {
  const int w = d.rect.width, maxV = MaxOf<S>();
  GatherRows<S, C, 1>(d, px, r, 1);
  Filter<C>(d, w);
  const bool wide = sizeof(S) == 2;
  for (int k = 0; k < w; ++k) {
    if (C == 1) {
      fx::PutPixel(d.row, k, wide, unsigned(Result(d, k, C, 0, maxV)), 0, 0);
    } else {
      // lanes in the work area's order blue, green, red
      fx::PutPixel(d.row, k, wide, unsigned(Result(d, k, C, 2, maxV)), unsigned(Result(d, k, C, 1, maxV)),
                   unsigned(Result(d, k, C, 0, maxV)));
    }
  }
}

// Copies the rectangle's rows unchanged into the buffer.
template <class S, int C>
int CopyRows(LVSITE *s, BlurData &d, WAPIX *px, BYTE *const *rows) {
  const int w = d.rect.width, h = d.rect.height, readable = Readable(d, d.rect.x, w);
  for (int r = 0; r < h; ++r) {
    const BYTE *row = GetWAPIXRow(d.rect.y + r, px);
    BYTE *dst = rows[r];
    if (row) memcpy(dst, row + size_t(d.rect.x) * C * sizeof(S), size_t(readable) * C * sizeof(S));
    if (BlurProgressStep(s, d)) return 1;
  }
  return 0;
}

#if LV_BLUR_WIDE
// Positions 0 .. n - 1 of eight rows of 8-bit colour (from in[j] + at on) side by side as
// doubles, row j's channel c in lane 3 j + c: four bytes read from each row make one vector
// of a position's 24 samples, which is widened a third at a time. Reads byte at + 3 n of
// each row.
__attribute__((target("avx512f"))) void GatherColourRows(const BYTE *const *in, size_t at, int n, double *x) {
  const __m256i pick = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                        0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);  // the 24 bytes at the bottom
  for (int i = 0; i < n; ++i) {
    const size_t o = at + 3 * size_t(i);
    uint32_t w[8];
    for (int j = 0; j < 8; ++j) memcpy(&w[j], in[j] + o, 4);
    __m256i v = _mm256_setr_epi32(int(w[0]), int(w[1]), int(w[2]), int(w[3]), int(w[4]), int(w[5]), int(w[6]), int(w[7]));
    v = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, pick), join);
    const __m128i lo = _mm256_castsi256_si128(v), hi = _mm256_extracti128_si256(v, 1);
    double *d = x + size_t(i) * 24;
    _mm512_storeu_pd(d, _mm512_maskz_cvtepi32_pd(0xFF, _mm256_cvtepu8_epi32(lo)));
    _mm512_storeu_pd(d + 8, _mm512_maskz_cvtepi32_pd(0xFF, _mm256_cvtepu8_epi32(_mm_srli_si128(lo, 8))));
    _mm512_storeu_pd(d + 16, _mm512_maskz_cvtepi32_pd(0xFF, _mm256_cvtepu8_epi32(hi)));
  }
}
#endif

#if LV_BLUR_WIDE
// Positions 0 .. n - 1 of eight rows of 8-bit colour from the lanes' bytes (row j's channel c
// at b[k * kLanes + 3 j + c]) into the rows out[j] from byte `at` on: a pixel's three bytes
// moved as four (the fourth is the next pixel's first, written again with it; the last
// pixel's three alone).
inline void ScatterColourRows(BYTE *const *out, size_t at, int n, const BYTE *b) {
  for (int j = 0; j < 8; ++j) {
    BYTE *dst = out[j] + at;
    const BYTE *src = b + 3 * j;
    for (int k = 0; k < n - 1; ++k) memcpy(dst + 3 * k, src + size_t(k) * kLanes, 4);
    memcpy(dst + 3 * (n - 1), src + size_t(n - 1) * kLanes, 3);
  }
}
#endif

#if LV_BLUR_WIDE
// Whether the processor permutes bytes across a 64-byte vector and stores masked bytes
// (AVX-512 VBMI, BW and VL; asked once).
bool ByteShuffles() {
  static const bool yes = RowHelpers() == 2 && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
  return yes;
}

// The byte indices that take four positions of eight rows of 8-bit colour, row j's 16 bytes
// from position 0 on in slot j % 4 of the first vector (j < 4) or the second (j >= 4), to
// two positions a vector side by side (24 bytes each, lane 3 j + c): positions 0 and 1 in
// the first 64, 2 and 3 in the second.
struct ColourRowPicks {
  alignas(64) BYTE index[2][64];
  constexpr ColourRowPicks() : index{} {
    for (int h = 0; h < 2; ++h)
      for (int b = 0; b < 64; ++b) {
        const int pos = 2 * h + std::min(b, 47) / 24, lane = std::min(b, 47) % 24, j = lane / 3, c = lane % 3;
        index[h][b] = BYTE((j >= 4 ? 64 : 0) + 16 * (j % 4) + 3 * pos + c);
      }
  }
};
constexpr ColourRowPicks kColourRowPicks;

// And back: the bytes of four positions' lanes (96, from two vectors) to each row's twelve
// bytes, rows 0 .. 3 in the 16-byte slots of the first 64, rows 4 .. 7 of the second.
struct ColourRowPuts {
  alignas(64) BYTE index[2][64];
  constexpr ColourRowPuts() : index{} {
    for (int h = 0; h < 2; ++h)
      for (int s = 0; s < 64; ++s) {
        const int j = 4 * h + s / 16, k = s % 16;  // row j's byte k: position k / 3, channel k % 3
        index[h][s] = BYTE(k < 12 ? 24 * (k / 3) + 3 * j + k % 3 : 0);
      }
  }
};
constexpr ColourRowPuts kColourRowPuts;

// GatherColourRows four positions a step: sixteen bytes of each row (four pixels and four
// bytes over) in two vectors, two byte permutations into the positions' lanes, each eight
// bytes widened to doubles. Each row holds `have` pixels from byte `at` on (have > n); no
// byte past them is read.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void GatherColourRowsVbmi(const BYTE *const *in, size_t at,
                                                                                 int n, int have, double *x) {
  const __m512i pick01 = _mm512_load_si512(kColourRowPicks.index[0]);
  const __m512i pick23 = _mm512_load_si512(kColourRowPicks.index[1]);
  const BYTE *r[8];
  for (int j = 0; j < 8; ++j) r[j] = in[j];
  alignas(64) BYTE lanes[128];
  int i = 0;
  for (; i + 4 <= n && 3 * i + 16 <= 3 * have; i += 4) {
    const size_t o = at + 3 * size_t(i);
    auto row = [&](int j) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(r[j] + o)); };
    __m512i lo = _mm512_castsi128_si512(row(0)), hi = _mm512_castsi128_si512(row(4));
    lo = _mm512_inserti32x4(lo, row(1), 1), hi = _mm512_inserti32x4(hi, row(5), 1);
    lo = _mm512_inserti32x4(lo, row(2), 2), hi = _mm512_inserti32x4(hi, row(6), 2);
    lo = _mm512_inserti32x4(lo, row(3), 3), hi = _mm512_inserti32x4(hi, row(7), 3);
    _mm512_store_si512(lanes, _mm512_permutex2var_epi8(lo, pick01, hi));
    _mm512_store_si512(lanes + 64, _mm512_permutex2var_epi8(lo, pick23, hi));
    double *d = x + size_t(i) * 24;
    for (int p = 0; p < 4; ++p)
      for (int g = 0; g < 3; ++g) {
        const BYTE *b = lanes + (p / 2) * 64 + (p % 2) * 24 + 8 * g;
        const __m256i v = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(b)));
        _mm512_storeu_pd(d + p * 24 + 8 * g, _mm512_maskz_cvtepi32_pd(0xFF, v));
      }
  }
  if (i < n) GatherColourRows(in, at + 3 * size_t(i), n - i, x + size_t(i) * 24);
}

// ScatterColourRows four positions a step: the lanes' 96 bytes in two vectors, two byte
// permutations into each row's twelve bytes, twelve bytes stored to each row (no byte past
// the row's pixels); the rest of the positions as there.
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) void ScatterColourRowsVbmi(BYTE *const *out,
                                                                                           size_t at, int n,
                                                                                           const BYTE *b) {
  const __m512i rows03 = _mm512_load_si512(kColourRowPuts.index[0]);
  const __m512i rows47 = _mm512_load_si512(kColourRowPuts.index[1]);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const BYTE *src = b + size_t(i) * kLanes;
    const __m512i v0 = _mm512_loadu_si512(src), v1 = _mm512_maskz_loadu_epi8(0xFFFFFFFFull, src + 64);
    const __m512i a = _mm512_permutex2var_epi8(v0, rows03, v1), c = _mm512_permutex2var_epi8(v0, rows47, v1);
    const size_t o = at + 3 * size_t(i);
    _mm_mask_storeu_epi8(out[0] + o, 0xFFF, _mm512_maskz_extracti32x4_epi32(0xF, a, 0));
    _mm_mask_storeu_epi8(out[1] + o, 0xFFF, _mm512_maskz_extracti32x4_epi32(0xF, a, 1));
    _mm_mask_storeu_epi8(out[2] + o, 0xFFF, _mm512_maskz_extracti32x4_epi32(0xF, a, 2));
    _mm_mask_storeu_epi8(out[3] + o, 0xFFF, _mm512_maskz_extracti32x4_epi32(0xF, a, 3));
    _mm_mask_storeu_epi8(out[4] + o, 0xFFF, _mm512_maskz_extracti32x4_epi32(0xF, c, 0));
    _mm_mask_storeu_epi8(out[5] + o, 0xFFF, _mm512_maskz_extracti32x4_epi32(0xF, c, 1));
    _mm_mask_storeu_epi8(out[6] + o, 0xFFF, _mm512_maskz_extracti32x4_epi32(0xF, c, 2));
    _mm_mask_storeu_epi8(out[7] + o, 0xFFF, _mm512_maskz_extracti32x4_epi32(0xF, c, 3));
  }
  if (i < n) ScatterColourRows(out, at + 3 * size_t(i), n - i, b + size_t(i) * kLanes);
}

// The results of positions 0 .. n - 1 of eight rows of 8-bit colour (0 .. 255 each, row j's
// channel c in lane 3 j + c of v) into the rows out[j] from byte `at` on: the lanes narrowed
// to bytes in vectors, then moved into the rows as ScatterColourRows moves them (four
// positions a step where the processor permutes bytes).
__attribute__((target("avx512f"))) void NarrowColourRows(BYTE *const *out, size_t at, int n, const int32_t *v) {
  alignas(64) BYTE b[kRun * kLanes];
  static_assert(kLanes == 24 && kRun * kLanes % 16 == 0);
  if (n <= 0) return;
  const int all = n * kLanes;  // a multiple of 8
  int i = 0;
  for (; i + 16 <= all; i += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i *>(b + i), _mm512_maskz_cvtepi32_epi8(0xFFFF, _mm512_loadu_si512(v + i)));
  if (i < all)
    _mm_storel_epi64(reinterpret_cast<__m128i *>(b + i),
                     _mm512_maskz_cvtepi32_epi8(0xFF, _mm512_maskz_loadu_epi32(0xFF, v + i)));
  if (ByteShuffles()) ScatterColourRowsVbmi(out, at, n, b);
  else ScatterColourRows(out, at, n, b);
}

// GatherColourRows in AVX2: the eight four-byte reads of a position packed as there, the 24
// bytes widened four at a time.
__attribute__((target("avx2"))) void GatherColourRows2(const BYTE *const *in, size_t at, int n, double *x) {
  const __m256i pick = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                        0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
  for (int i = 0; i < n; ++i) {
    const size_t o = at + 3 * size_t(i);
    uint32_t w[8];
    for (int j = 0; j < 8; ++j) memcpy(&w[j], in[j] + o, 4);
    __m256i v = _mm256_setr_epi32(int(w[0]), int(w[1]), int(w[2]), int(w[3]), int(w[4]), int(w[5]), int(w[6]), int(w[7]));
    v = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, pick), join);
    const __m256i lo = _mm256_cvtepu8_epi32(_mm256_castsi256_si128(v));
    const __m256i mid = _mm256_cvtepu8_epi32(_mm_srli_si128(_mm256_castsi256_si128(v), 8));
    const __m256i hi = _mm256_cvtepu8_epi32(_mm256_extracti128_si256(v, 1));
    double *d = x + size_t(i) * 24;
    _mm256_storeu_pd(d, _mm256_cvtepi32_pd(_mm256_castsi256_si128(lo)));
    _mm256_storeu_pd(d + 4, _mm256_cvtepi32_pd(_mm256_extracti128_si256(lo, 1)));
    _mm256_storeu_pd(d + 8, _mm256_cvtepi32_pd(_mm256_castsi256_si128(mid)));
    _mm256_storeu_pd(d + 12, _mm256_cvtepi32_pd(_mm256_extracti128_si256(mid, 1)));
    _mm256_storeu_pd(d + 16, _mm256_cvtepi32_pd(_mm256_castsi256_si128(hi)));
    _mm256_storeu_pd(d + 20, _mm256_cvtepi32_pd(_mm256_extracti128_si256(hi, 1)));
  }
}

// Eight lanes' results (0 .. 255) as bytes in the low half of a vector of 16.
__attribute__((target("avx2"))) inline __m128i Bytes8(const int32_t *v) {
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(v));
  const __m128i w = _mm_packus_epi32(_mm256_castsi256_si128(a), _mm256_extracti128_si256(a, 1));
  return _mm_packus_epi16(w, w);
}

// NarrowColourRows in AVX2.
__attribute__((target("avx2"))) void NarrowColourRows2(BYTE *const *out, size_t at, int n, const int32_t *v) {
  alignas(64) BYTE b[kRun * kLanes];
  static_assert(kLanes == 24 && kRun * kLanes % 16 == 0);
  if (n <= 0) return;
  const int all = n * kLanes;  // a multiple of 8
  int i = 0;
  for (; i + 16 <= all; i += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i *>(b + i), _mm_unpacklo_epi64(Bytes8(v + i), Bytes8(v + i + 8)));
  if (i < all) _mm_storel_epi64(reinterpret_cast<__m128i *>(b + i), Bytes8(v + i));
  ScatterColourRows(out, at, n, b);
}
#endif

// R rows of C channels side by side (row j's channel c in lane j * C + c), read from `in`
// (a missing row, and anything at or past `readable`, reads as 0) and written to `out` (the
// first `made` rows).
template <class S, int C>
struct RowsOfPixels {
  static constexpr int R = kLanes / C;
  const S *in[R];
  S *out[R];
  int readable, made;
  void Ahead(int, int) const {}  // (the rows are read in order)
  LV_INLINE void Load(int k, int n, double *x) const {
    const int have = std::clamp(readable - k, 0, n);
#if LV_BLUR_WIDE
    if constexpr (sizeof(S) == 1 && C == 3 && R == 8) {
      // eight whole rows: the positions whose four-byte reads stay in the rows in vectors
      const int helpers = RowHelpers();
      bool all = helpers > 0;
      for (int j = 0; j < R; ++j) all = all && in[j];
      const int fast = std::min(have, readable - k - 1);
      if (all && fast > 0) {
        const BYTE *const *bytes = reinterpret_cast<const BYTE *const *>(in);
        if (helpers == 2 && ByteShuffles()) GatherColourRowsVbmi(bytes, size_t(k) * C, fast, readable - k, x);
        else if (helpers == 2) GatherColourRows(bytes, size_t(k) * C, fast, x);
        else GatherColourRows2(bytes, size_t(k) * C, fast, x);
        for (int j = 0; j < R; ++j)
          for (int i = fast; i < have; ++i)
            for (int c = 0; c < C; ++c) x[size_t(i) * kLanes + j * C + c] = double(in[j][size_t(k + i) * C + c]);
        std::fill(x + size_t(have) * kLanes, x + size_t(n) * kLanes, 0.0);
        return;
      }
    }
#endif
    for (int j = 0; j < R; ++j) {
      double *dst = x + j * C;
      if (const S *src = in[j]) {
        src += size_t(k) * C;
        for (int i = 0; i < have; ++i)
          for (int c = 0; c < C; ++c) dst[size_t(i) * kLanes + c] = double(src[i * C + c]);
      } else {
        for (int i = 0; i < have; ++i)
          for (int c = 0; c < C; ++c) dst[size_t(i) * kLanes + c] = 0.0;
      }
    }
    std::fill(x + size_t(have) * kLanes, x + size_t(n) * kLanes, 0.0);
  }
  LV_INLINE void Store(int k, int n, const int32_t *v) const {
#if LV_BLUR_WIDE
    if constexpr (sizeof(S) == 1 && C == 3 && R == 8) {
      if (made == R && RowHelpers() == 2) return NarrowColourRows(reinterpret_cast<BYTE *const *>(out), size_t(k) * C, n, v);
      if (made == R && RowHelpers() == 1) return NarrowColourRows2(reinterpret_cast<BYTE *const *>(out), size_t(k) * C, n, v);
    }
#endif
    for (int j = 0; j < made; ++j) {
      S *dst = out[j] + size_t(k) * C;
      const int32_t *src = v + j * C;
      for (int i = 0; i < n; ++i)
        for (int c = 0; c < C; ++c) dst[i * C + c] = S(src[size_t(i) * kLanes + c]);
    }
  }
};

// Rectangle rows first .. first + count - 1 filtered along the row from the source into the
// buffer, kLanes / C rows at a time. No progress steps: the caller takes them.
template <class S, int C>
void RowLines(const BlurData &d, WAPIX *px, BYTE *const *rows, int first, int count, BlurLines &work) {
  constexpr int R = kLanes / C;
  const int w = d.rect.width, x = d.rect.x, maxV = MaxOf<S>();
  RowsOfPixels<S, C> lines;
  lines.readable = Readable(d, x, w);
  for (int r0 = first; r0 < first + count; r0 += R) {
    lines.made = std::min(R, first + count - r0);
    for (int j = 0; j < R; ++j) {
      const BYTE *row = j < lines.made ? GetWAPIXRow(d.rect.y + r0 + j, px) : nullptr;
      lines.in[j] = row ? reinterpret_cast<const S *>(row) + size_t(x) * C : nullptr;
      lines.out[j] = j < lines.made ? reinterpret_cast<S *>(rows[r0 + j]) : nullptr;
    }
    FilterBlock(d, lines, work.yp, w, maxV);
  }
}

#if LV_BLUR_WIDE
// kLanes bytes of each of rows[0 .. n - 1] from byte `at` on as doubles, a row's at x + i kLanes.
__attribute__((target("avx512f"))) void WidenByteRows(const BYTE *const *rows, size_t at, int n, double *x) {
  static_assert(kLanes == 24);
  for (int i = 0; i < n; ++i) {
    const BYTE *p = rows[i] + at;
    double *d = x + size_t(i) * kLanes;
    for (int j = 0; j < kLanes; j += 8)
      _mm512_storeu_pd(d + j, _mm512_maskz_cvtepi32_pd(0xFF, _mm256_cvtepu8_epi32(_mm_loadl_epi64(
                                                                  reinterpret_cast<const __m128i *>(p + j)))));
  }
}

// The results of kLanes lanes (0 .. 255 each) as bytes into each of rows[0 .. n - 1] from
// byte `at` on, a row's from v + i kLanes.
__attribute__((target("avx512f"))) void NarrowToByteRows(BYTE *const *rows, size_t at, int n, const int32_t *v) {
  for (int i = 0; i < n; ++i) {
    BYTE *p = rows[i] + at;
    const int32_t *s = v + size_t(i) * kLanes;
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), _mm512_maskz_cvtepi32_epi8(0xFFFF, _mm512_loadu_si512(s)));
    const __m128i hi = _mm512_maskz_cvtepi32_epi8(0xFF, _mm512_maskz_loadu_epi32(0xFF, s + 16));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(p + 16), hi);
  }
}

// WidenByteRows and NarrowToByteRows in AVX2.
__attribute__((target("avx2"))) void WidenByteRows2(const BYTE *const *rows, size_t at, int n, double *x) {
  static_assert(kLanes == 24);
  for (int i = 0; i < n; ++i) {
    const BYTE *p = rows[i] + at;
    double *d = x + size_t(i) * kLanes;
    for (int j = 0; j < kLanes; j += 8) {
      const __m256i v = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p + j)));
      _mm256_storeu_pd(d + j, _mm256_cvtepi32_pd(_mm256_castsi256_si128(v)));
      _mm256_storeu_pd(d + j + 4, _mm256_cvtepi32_pd(_mm256_extracti128_si256(v, 1)));
    }
  }
}

__attribute__((target("avx2"))) void NarrowToByteRows2(BYTE *const *rows, size_t at, int n, const int32_t *v) {
  for (int i = 0; i < n; ++i) {
    BYTE *p = rows[i] + at;
    const int32_t *s = v + size_t(i) * kLanes;
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), _mm_unpacklo_epi64(Bytes8(s), Bytes8(s + 8)));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(p + 16), Bytes8(s + 16));
  }
}
#endif

// `used` samples of each row from column c0 on, side by side (the rest of the lanes read as
// 0), read and written in place: row k is position k.
template <class S, int C>
struct ColumnsOfPixels {
  BYTE *const *rows;
  size_t at;  // the first sample's index in a row
  int used;
  int length;  // rows
  // positions k .. k + n - 1 are read next: their rows are fetched into the cache meanwhile
  LV_INLINE void Ahead(int k, int n) const {
    const int b = std::max(k, 0), e = std::min(k + n, length);
    for (int i = b; i < e; ++i) {
      const char *p = reinterpret_cast<const char *>(reinterpret_cast<const S *>(rows[i]) + at);
      __builtin_prefetch(p);
      __builtin_prefetch(p + kLanes * sizeof(S) - 1);
    }
  }
  LV_INLINE void Load(int k, int n, double *x) const {
#if LV_BLUR_WIDE
    if constexpr (sizeof(S) == 1) {
      if (used == kLanes && RowHelpers() == 2) return WidenByteRows(rows + k, at, n, x);
      if (used == kLanes && RowHelpers() == 1) return WidenByteRows2(rows + k, at, n, x);
    }
#endif
    for (int i = 0; i < n; ++i) {
      const S *src = reinterpret_cast<const S *>(rows[k + i]) + at;
      double *dst = x + size_t(i) * kLanes;
      if (used == kLanes) {
        for (int l = 0; l < kLanes; ++l) dst[l] = double(src[l]);
      } else {
        for (int l = 0; l < used; ++l) dst[l] = double(src[l]);
        for (int l = used; l < kLanes; ++l) dst[l] = 0.0;
      }
    }
  }
  LV_INLINE void Store(int k, int n, const int32_t *v) const {
#if LV_BLUR_WIDE
    if constexpr (sizeof(S) == 1) {
      if (used == kLanes && RowHelpers() == 2) return NarrowToByteRows(rows + k, at, n, v);
      if (used == kLanes && RowHelpers() == 1) return NarrowToByteRows2(rows + k, at, n, v);
    }
#endif
    for (int i = 0; i < n; ++i) {
      S *dst = reinterpret_cast<S *>(rows[k + i]) + at;
      const int32_t *src = v + size_t(i) * kLanes;
      if (used == kLanes) {
        for (int l = 0; l < kLanes; ++l) dst[l] = S(src[l]);
      } else {
        for (int l = 0; l < used; ++l) dst[l] = S(src[l]);
      }
    }
  }
};

// Rectangle columns first .. first + count - 1 of the buffer filtered in place, kLanes / C
// columns at a time.
template <class S, int C>
void ColumnLines(const BlurData &d, BYTE *const *rows, int first, int count, BlurLines &work) {
  constexpr int R = kLanes / C;
  const int h = d.rect.height, maxV = MaxOf<S>();
  for (int c0 = first; c0 < first + count; c0 += R) {
    ColumnsOfPixels<S, C> lines{rows, size_t(c0) * C, std::min(R, first + count - c0) * C, h};
    FilterBlock(d, lines, work.yp, h, maxV);
  }
}

// Work lines for the pool's threads over the passes of one rectangle: a chunk takes a set
// (the run's own first, then sets made when none is free) and gives it back; the sets made
// are freed at the end.
class BlurShelf {
 public:
  explicit BlurShelf(const BlurData &d)
      : length_(std::max(d.rect.width, d.rect.height)), most_(size_t(lvpool::Threads())) {
    all_.reserve(most_);
    free_.reserve(most_);
    free_.push_back(BlurLines{d.lines, d.ym, d.yp});
    made_ = 1;
  }
  ~BlurShelf() {
    for (BlurLines &w : all_) FreeBlurLines(w);
  }
  bool Take(BlurLines &out) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!free_.empty()) {
      out = free_.back();
      free_.pop_back();
      return true;
    }
    BlurLines w{};
    if (made_ == most_ || !AllocBlurLines(w, length_)) return false;
    all_.push_back(w);
    ++made_;
    out = w;
    return true;
  }
  void Give(const BlurLines &w) {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(w);
  }

 private:
  std::mutex mutex_;
  int length_;
  size_t most_, made_;
  std::vector<BlurLines> all_, free_;
};

// Lines 0 .. n - 1 of a pass in groups of R (as the single-thread loop takes them) on the
// worker pool, each chunk with its own work lines and, in the row pass, its own accessor of
// the source; the progress steps of the lines done are taken on this thread as the work goes.
// 1 when the progress stopped the run, LVE_MEMORY when memory ran out.
template <class Pass>
int PooledLines(LVSITE *s, BlurData &d, BlurShelf &shelf, int n, int R, bool readsSource, Pass &&pass) {
  const int groups = (n + R - 1) / R;
  int stepped = 0;  // groups whose steps were taken
  bool stopped = false;
  const bool whole = lvpool::ParallelForSteps(
      groups, 1,
      [&](int b, int e, auto &tick) -> bool {
        BlurLines work;
        if (!shelf.Take(work)) return false;
        WAPIX *own = readsSource ? NewWAPIX(d.src, 0) : nullptr;
        bool going = own || !readsSource;
        try {
          for (int g = b; going && g < e; ++g) {
            pass(own, g * R, std::min(R, n - g * R), work);
            going = tick();
          }
        } catch (...) {  // (the source could not be read)
          going = false;
        }
        fx::DeleteAccessor(own);
        shelf.Give(work);
        return going;
      },
      [&] {
        const int lines = std::min(R, n - stepped++ * R);
        for (int j = 0; j < lines; ++j)
          if (BlurProgressStep(s, d)) return !(stopped = true);
        return true;
      });
  return whole ? 0 : stopped ? 1 : LVE_MEMORY;
}

// Filters every row of the rectangle from the source into the buffer.
template <class S, int C>
int FilterRows(LVSITE *s, BlurData &d, WAPIX *px, BYTE *const *rows, BlurShelf *shelf) {
  constexpr int R = kLanes / C;
  if (shelf)
    return PooledLines(s, d, *shelf, d.rect.height, R, true, [&](WAPIX *own, int first, int count, BlurLines &work) {
      RowLines<S, C>(d, own, rows, first, count, work);
    });
  BlurLines work = {d.lines, d.ym, d.yp};
  for (int r0 = 0; r0 < d.rect.height; r0 += R) {
    const int count = std::min(R, d.rect.height - r0);
    RowLines<S, C>(d, px, rows, r0, count, work);
    for (int j = 0; j < count; ++j)
      if (BlurProgressStep(s, d)) return 1;
  }
  return 0;
}

// Filters every column of the buffer in place.
template <class S, int C>
int FilterColumns(LVSITE *s, BlurData &d, BYTE *const *rows, BlurShelf *shelf) {
  constexpr int R = kLanes / C;
  if (shelf)
    return PooledLines(s, d, *shelf, d.rect.width, R, false, [&](WAPIX *, int first, int count, BlurLines &work) {
      ColumnLines<S, C>(d, rows, first, count, work);
    });
  BlurLines work = {d.lines, d.ym, d.yp};
  for (int c0 = 0; c0 < d.rect.width; c0 += R) {
    const int count = std::min(R, d.rect.width - c0);
    ColumnLines<S, C>(d, rows, c0, count, work);
    for (int j = 0; j < count; ++j)
      if (BlurProgressStep(s, d)) return 1;
  }
  return 0;
}

template <class S, int C>
int ColumnsOnly(LVSITE *s, BlurData &d, WAPIX *px, BYTE *const *rows) {
  if (CopyRows<S, C>(s, d, px, rows)) return 1;
  if (lvpool::Threads() == 1) return FilterColumns<S, C>(s, d, rows, nullptr);
  BlurShelf shelf(d);
  return FilterColumns<S, C>(s, d, rows, &shelf);
}

template <class S, int C>
int RowsColumns(LVSITE *s, BlurData &d, WAPIX *px, BYTE *const *rows) {
  if (lvpool::Threads() == 1) {
    if (FilterRows<S, C>(s, d, px, rows, nullptr)) return 1;
    return FilterColumns<S, C>(s, d, rows, nullptr);
  }
  BlurShelf shelf(d);
  if (int e = FilterRows<S, C>(s, d, px, rows, &shelf)) return e;
  return FilterColumns<S, C>(s, d, rows, &shelf);
}

}  // namespace

double BlurSigma(int radius) {
  const float tenth = 0.1f;
  const double x = std::fabs(double(radius) * double(tenth)) + 1.0;
  return std::sqrt(-(x * x) / (2.0 * std::log(1.0 / 255.0)));
}

void ComputeBlurCoefficients(double P[5], double M[5], double D[5], double DA[5], double BP[5], double BM[5],
                             double sigma) {
  const double a0 = 1.6803, a1 = 3.735, c0 = -0.6803, c1 = -0.2598, b0 = 1.783, b1 = 1.723, w0 = 0.6318,
               w1 = 1.997;
  const double s = std::sqrt(6.283185307179586) * sigma;
  const double A0 = a0 / s, A1 = a1 / s, C0 = c0 / s, C1 = c1 / s;
  const double B0 = b0 / sigma, B1 = b1 / sigma, W0 = w0 / sigma, W1 = w1 / sigma;
  const double cw0 = std::cos(W0), sw0 = std::sin(W0), cw1 = std::cos(W1), sw1 = std::sin(W1);
  P[0] = A0 + C0;
  P[1] = std::exp(-B1) * (C1 * sw1 - (2 * A0 + C0) * cw1) + std::exp(-B0) * (A1 * sw0 - (2 * C0 + A0) * cw0);
  P[2] = 2 * std::exp(-(B0 + B1)) * ((A0 + C0) * cw1 * cw0 - A1 * cw1 * sw0 - C1 * cw0 * sw1) +
         C0 * std::exp(-2 * B0) + A0 * std::exp(-2 * B1);
  P[3] = std::exp(-(B1 + 2 * B0)) * (C1 * sw1 - C0 * cw1) + std::exp(-(B0 + 2 * B1)) * (A1 * sw0 - A0 * cw0);
  P[4] = 0;
  D[0] = 0;
  D[1] = -2 * std::exp(-B1) * cw1 - 2 * std::exp(-B0) * cw0;
  D[2] = 4 * cw1 * cw0 * std::exp(-(B0 + B1)) + std::exp(-2 * B1) + std::exp(-2 * B0);
  D[3] = -2 * cw0 * std::exp(-(B0 + 2 * B1)) - 2 * cw1 * std::exp(-(B1 + 2 * B0));
  D[4] = std::exp(-2 * (B0 + B1));
  for (int i = 0; i < 5; ++i) DA[i] = D[i];
  M[0] = 0;
  for (int i = 1; i < 5; ++i) M[i] = P[i] - D[i] * P[0];
  double SP = 0, SM = 0, SD = 0;
  for (int i = 0; i < 5; ++i) SP += P[i], SM += M[i], SD += D[i];
  const double kP = SP / (1 + SD), kM = SM / (1 + SD);
  for (int i = 0; i < 5; ++i) BP[i] = kP * D[i], BM[i] = kM * D[i];
}

namespace {
// work lines of `length` samples in kMaxLanes lanes, aligned for the block kernel's vectors.
// Not cleared: every pass writes what it reads first, and a pass that uses only some of the
// lines (the rectangle's use Y+ alone) leaves the memory of the others untouched.
template <class T>
T *AllocLanes(int length) {
  const size_t bytes = (size_t(length + 8) * kMaxLanes * sizeof(T) + 63) / 64 * 64;
  return static_cast<T *>(aligned_alloc(64, bytes));
}
}  // namespace

bool AllocBlurLines(BlurData &d, int length) {
  FreeBlurLines(d);
  d.lines = AllocLanes<int32_t>(length);
  d.yp = AllocLanes<double>(length);
  d.ym = AllocLanes<double>(length);
  d.lineCap = length + 8;
  if (d.lines && d.yp && d.ym) return true;
  FreeBlurLines(d);
  return false;
}

bool AllocBlurLines(BlurLines &work, int length) {
  work.lines = AllocLanes<int32_t>(length);
  work.x = AllocLanes<double>(length);
  work.yp = AllocLanes<double>(length);
  if (work.lines && work.x && work.yp) return true;
  FreeBlurLines(work);
  return false;
}

void FreeBlurLines(BlurLines &work) {
  free(work.lines), free(work.x), free(work.yp);
  work.lines = nullptr, work.x = work.yp = nullptr;
}

void FreeBlurLines(BlurData &d) {
  free(d.lines), free(d.yp), free(d.ym);
  d.lines = nullptr, d.yp = d.ym = nullptr;
  d.lineCap = 0;
}

// The rectangle's rows lie in work areas of one strip each (of the page store's strip height
// for the width and kind), each pinned by a band for the run. A band whose rows have all been
// handed over is given back at once: the page store keeps its page for the next strip of that
// size, which is the copy-on-write copy of the output strip the next rows land in, so the
// output takes no fresh pages from the system (each of which the system clears first) and
// the rectangle and the output are not held whole at the same time.
struct BlurRect {
  struct Piece {
    ZkWA2000::WA *wa = nullptr;
    ZkWA2000::Ptr<ZkWA2000::ReadWriteWA::Band> band;
    int left = 0;  // rows not yet handed over
  };
  std::vector<BYTE *> rows;
  std::vector<Piece> pieces;
  int pieceRows = 1;
};

namespace {
int WAType(int bytesPerPixel) {
  switch (bytesPerPixel) {
    case 1: return 8;
    case 2: return 32;
    case 3: return 16;
    default: return 64;
  }
}

void FreePiece(BlurRect::Piece &p) {
  p.band = {};  // unpinned before the page goes
  if (p.wa) p.wa->Release();
  p.wa = nullptr;
}
}  // namespace

BlurRect *NewBlurRect(int width, int height, int bytesPerPixel) {
  BlurRect *r = new (std::nothrow) BlurRect;
  if (!r || width <= 0 || height <= 0) return r;
  const int type = WAType(bytesPerPixel);
  try {
    r->rows.resize(size_t(height));
    ZkWA2000::WA *first = NewWA(type, width, height, nullptr);  // its strip height, before any page is made
    if (!first) throw ZkWA2000::OutOfMemory();
    r->pieceRows = std::max(first->GetBandSize(), 1);
    first->Release();
    r->pieces.resize(size_t((height + r->pieceRows - 1) / r->pieceRows));
    for (size_t i = 0; i < r->pieces.size(); ++i) {
      BlurRect::Piece &p = r->pieces[i];
      const int top = int(i) * r->pieceRows, n = std::min(r->pieceRows, height - top);
      if (!(p.wa = NewWA(type, width, n, nullptr))) throw ZkWA2000::OutOfMemory();
      p.band = p.wa->GetBand(0, n, 0);  // zero when made
      p.left = n;
      BYTE *at = p.band->GetAddress();
      const size_t stride = size_t(p.wa->GetBPLine());
      for (int j = 0; j < n; ++j) r->rows[size_t(top + j)] = at + size_t(j) * stride;
    }
  } catch (...) {
    DeleteBlurRect(r);
    return nullptr;
  }
  return r;
}

BYTE *const *BlurRectRows(const BlurRect *r) { return r ? r->rows.data() : nullptr; }

const BYTE *BlurRectRow(const BlurRect *r, int row) {
  return r && row >= 0 && size_t(row) < r->rows.size() ? r->rows[size_t(row)] : nullptr;
}

void BlurRectHandedOver(BlurRect *r, int row) {
  if (!BlurRectRow(r, row)) return;
  r->rows[size_t(row)] = nullptr;
  BlurRect::Piece &p = r->pieces[size_t(row / r->pieceRows)];
  if (--p.left == 0) FreePiece(p);
}

void DeleteBlurRect(BlurRect *r) {
  if (!r) return;
  for (BlurRect::Piece &p : r->pieces) FreePiece(p);
  delete r;
}

void BlurLine(const BlurData &d, const int32_t *in, int length, int maxValue, int32_t *out) {
  if (length <= 0) return;
  double *yp = static_cast<double *>(calloc(size_t(length), sizeof(double)));
  double *ym = static_cast<double *>(calloc(size_t(length), sizeof(double)));
  if (yp && ym) {
    FilterLanes<1>(d, in, yp, ym, length);
    for (int k = 0; k < length; ++k) out[k] = RoundClamp(yp[k] + ym[k], maxValue);
  }
  free(yp), free(ym);
}

bool BlurProgressStep(LVSITE *s, BlurData &d) {
  ++d.count;
  if (d.step > 0 && d.count % d.step == 0 && d.indicator)
    return LVProcessAbortProc(s, d.indicator, d.count, d.total) != 0;
  return false;
}

void BlurRowGrey8(BlurData &d, int r, WAPIX *px, bool mask) {
  if (!mask) {
    RowPass<BYTE, 1>(d, r, px);
    return;
  }
  const int w = d.rect.width;
  GatherRows<BYTE, 1, 1>(d, px, r, 1);
  Filter<1>(d, w);
  const bool wide = fx::IsWide(d.outType);
  for (int k = 0; k < w; ++k) {
    const unsigned t = 255u - unsigned(Result(d, k, 1, 0, 255));
    if (wide) {
      ULONGLONG &p = static_cast<ULONGLONG *>(d.row)[k];
      p = (p & 0x0000FFFFFFFFFFFFull) | ULONGLONG(t) << 48;
    } else {
      DWORD &p = static_cast<DWORD *>(d.row)[k];
      p = (p & 0x00FFFFFFu) | DWORD(t) << 24;
    }
  }
}
void BlurRowGrey16(BlurData &d, int r, WAPIX *px) { RowPass<WORD, 1>(d, r, px); }
void BlurRowRGB24(BlurData &d, int r, WAPIX *px) { RowPass<BYTE, 3>(d, r, px); }
void BlurRowRGB48(BlurData &d, int r, WAPIX *px) { RowPass<WORD, 3>(d, r, px); }

bool BlurBlock(const BlurData &d, int kernel, int32_t *lines, double *, double *y, int length, int maxValue) {
  if (!KernelRuns(kernel)) return false;
  LanesOfInts ints{lines};
  FilterBlockIn(kernel, d, ints, y, length, maxValue);
  return true;
}

void BlurRowRange(const BlurData &d, int pixelBytes, WAPIX *px, BYTE *const *rows, int first, int count,
                  BlurLines &work) {
  switch (pixelBytes) {
    case 1: RowLines<BYTE, 1>(d, px, rows, first, count, work); break;
    case 2: RowLines<WORD, 1>(d, px, rows, first, count, work); break;
    case 3: RowLines<BYTE, 3>(d, px, rows, first, count, work); break;
    default: RowLines<WORD, 3>(d, px, rows, first, count, work); break;
  }
}

void BlurColumnRange(const BlurData &d, int pixelBytes, BYTE *const *rows, int first, int count,
                     BlurLines &work) {
  switch (pixelBytes) {
    case 1: ColumnLines<BYTE, 1>(d, rows, first, count, work); break;
    case 2: ColumnLines<WORD, 1>(d, rows, first, count, work); break;
    case 3: ColumnLines<BYTE, 3>(d, rows, first, count, work); break;
    default: ColumnLines<WORD, 3>(d, rows, first, count, work); break;
  }
}

int BlurColumnsGrey8(LVSITE *s, BlurData &d, WAPIX *px, BYTE *const *b) { return ColumnsOnly<BYTE, 1>(s, d, px, b); }
int BlurColumnsGrey16(LVSITE *s, BlurData &d, WAPIX *px, BYTE *const *b) { return ColumnsOnly<WORD, 1>(s, d, px, b); }
int BlurColumnsRGB24(LVSITE *s, BlurData &d, WAPIX *px, BYTE *const *b) { return ColumnsOnly<BYTE, 3>(s, d, px, b); }
int BlurColumnsRGB48(LVSITE *s, BlurData &d, WAPIX *px, BYTE *const *b) { return ColumnsOnly<WORD, 3>(s, d, px, b); }
int BlurRowsColumnsGrey8(LVSITE *s, BlurData &d, WAPIX *px, BYTE *const *b) { return RowsColumns<BYTE, 1>(s, d, px, b); }
int BlurRowsColumnsGrey16(LVSITE *s, BlurData &d, WAPIX *px, BYTE *const *b) { return RowsColumns<WORD, 1>(s, d, px, b); }
int BlurRowsColumnsRGB24(LVSITE *s, BlurData &d, WAPIX *px, BYTE *const *b) { return RowsColumns<BYTE, 3>(s, d, px, b); }
int BlurRowsColumnsRGB48(LVSITE *s, BlurData &d, WAPIX *px, BYTE *const *b) { return RowsColumns<WORD, 3>(s, d, px, b); }
