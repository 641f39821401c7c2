// The recursive Gaussian feathering filter.
//
// Every line runs the same sequence of double operations; several lines (adjacent columns,
// or a group of rows) go through it side by side in the lanes of a vector, which gives
// exactly the bytes a one-line-at-a-time run gives, only faster.
#include "gaussblur.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace {

struct Coeffs {
  double p[5], m[5], d[5], dAnti[5], bc[5], ba[5];
};

Coeffs CoeffsForValue(int value) {
  Coeffs c;
  ComputeGaussCoefficients(c.p, c.m, c.d, c.dAnti, c.bc, c.ba, GaussSigmaForValue(value));
  return c;
}

constexpr int kLanes = 8;
typedef double Vec __attribute__((vector_size(kLanes * sizeof(double))));
typedef float VecF __attribute__((vector_size(kLanes * sizeof(float))));
typedef int VecI __attribute__((vector_size(kLanes * sizeof(int))));
typedef unsigned char VecB __attribute__((vector_size(kLanes)));


// Rounds a sum as the filter's output does: to single precision, then to the nearest integer
// with halves to even, limited to 0 .. 255.
// (Vectors go by reference: passing them by value would change with the target's ABI.)
inline void ToBytes(const Vec &s, VecI &out) {
  VecF f = __builtin_convertvector(s, VecF);
  const VecF lo = VecF{} + 0.0f, hi = VecF{} + 255.0f, magic = VecF{} + 12582912.0f;  // 1.5 * 2^23
  f = f < lo ? lo : f;
  f = f > hi ? hi : f;
  // Adding and taking away 1.5 * 2^23 rounds to the nearest integer, halves to even.
  VecF r = (f + magic) - magic;
  out = __builtin_convertvector(r, VecI);
}

// Filters kLanes lines of n samples held in x (n vectors); c and a are work arrays of n
// vectors. The result goes back into out[i] as integers.
inline __attribute__((always_inline)) void FilterLanes(const Coeffs &k, const Vec *x, Vec *c, Vec *a, VecI *out, int n) {
  const int last = n - 1;
  const int start = std::min(last, 4);
  for (int i = 0; i < n; ++i) c[i] = a[i] = Vec{};
  for (int i = 0; i <= start; ++i) {
    int j = last - i;
    for (int q = 0; q <= i; ++q) {
      // c[i] = (x[i - k] * p[k] - c[i - k] * d[k]) + c[i], each partial sum a double.
      c[i] = (x[i - q] * k.p[q] - c[i - q] * k.d[q]) + c[i];
      a[j] = (x[j + q] * k.m[q] - a[j + q] * k.d[q]) + a[j];
    }
    for (int q = i + 1; q <= 4; ++q) {
      c[i] = x[0] * k.bc[q] + c[i];
      a[j] = x[last] * k.ba[q] + a[j];
    }
  }
  for (int i = start + 1; i < n; ++i) {
    int j = last - i;
    Vec ci = c[i], aj = a[j];
    ci = (x[i] * k.p[0] - k.d[0] * c[i]) + ci;  // c[i] is still 0 here
    ci = (x[i - 1] * k.p[1] - k.d[1] * c[i - 1]) + ci;
    ci = (x[i - 2] * k.p[2] - k.d[2] * c[i - 2]) + ci;
    ci = (x[i - 3] * k.p[3] - k.d[3] * c[i - 3]) + ci;
    ci = (x[i - 4] * k.p[4] - k.d[4] * c[i - 4]) + ci;
    c[i] = ci;
    aj = (x[j] * k.m[0] - k.d[0] * a[j]) + aj;
    aj = (x[j + 1] * k.m[1] - k.d[1] * a[j + 1]) + aj;
    aj = (x[j + 2] * k.m[2] - k.d[2] * a[j + 2]) + aj;
    aj = (x[j + 3] * k.m[3] - k.d[3] * a[j + 3]) + aj;
    aj = (x[j + 4] * k.m[4] - k.d[4] * a[j + 4]) + aj;
    a[j] = aj;
  }
  for (int i = 0; i < n; ++i) {
    Vec sum = c[i] + a[i];
    ToBytes(sum, out[i]);
  }
}

struct Work {
  Vec *x = nullptr, *c = nullptr, *a = nullptr;
  VecI *out = nullptr;
  VecB *bytes = nullptr;
  bool Alloc(int n) {
    std::size_t count = static_cast<std::size_t>(n) + 8;
    x = new (std::nothrow) Vec[count];
    c = new (std::nothrow) Vec[count];
    a = new (std::nothrow) Vec[count];
    out = new (std::nothrow) VecI[count];
    bytes = new (std::nothrow) VecB[count];
    return x && c && a && out && bytes;
  }
  ~Work() {
    delete[] x;
    delete[] c;
    delete[] a;
    delete[] out;
    delete[] bytes;
  }
};

bool Aborted(const char *abort) {
  return std::atomic_ref<char>(const_cast<char &>(*abort)).load(std::memory_order_acquire) != 0;
}

// The processor's choice is made by an indirect function that the loader resolves, which
// ThreadSanitizer's start-up cannot run yet: one baseline build there.
#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__) && !(defined(__clang__) && __clang_major__ < 16)
#define LV_BLUR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define LV_BLUR_CLONES
#endif

// Both passes over the buffer; false when the abort byte was found set. Built for wider
// vector units too, chosen at load time; every build runs the same IEEE operations in the
// same order (standard C++ mode does not fuse multiplies and adds), so all give the same bytes.
LV_BLUR_CLONES bool BlurPasses(const Coeffs &k, Work &w,
                                                                             unsigned char *buffer, int W, int H,
                                                                             std::ptrdiff_t stride, const char *abort) {
  // Columns, kLanes neighbouring ones at a time (the lanes past the last column stay 0).
  for (int x0 = 0; x0 < W; x0 += kLanes) {
    const int lanes = std::min(kLanes, W - x0);
    for (int i = 0; i < H; ++i) {
      const unsigned char *row = buffer + i * stride + x0;
      if (lanes == kLanes) {
        VecB b;
        std::memcpy(&b, row, sizeof b);
        w.x[i] = __builtin_convertvector(b, Vec);
      } else {
        Vec v{};
        for (int l = 0; l < lanes; ++l) v[l] = row[l];
        w.x[i] = v;
      }
    }
    FilterLanes(k, w.x, w.c, w.a, w.out, H);
    for (int i = 0; i < H; ++i) {
      unsigned char *row = buffer + i * stride + x0;
      if (lanes == kLanes) {
        VecB b = __builtin_convertvector(w.out[i], VecB);
        std::memcpy(row, &b, sizeof b);
      } else {
        for (int l = 0; l < lanes; ++l) row[l] = static_cast<unsigned char>(w.out[i][l]);
      }
    }
    if (Aborted(abort)) return false;
  }
  // Rows, kLanes at a time, interleaved through a byte array so that whole lanes convert at once.
  for (int y0 = 0; y0 < H; y0 += kLanes) {
    const int lanes = std::min(kLanes, H - y0);
    VecB *t = w.bytes;
    for (int l = 0; l < kLanes; ++l) {
      const unsigned char *row = buffer + (y0 + l) * stride;
      if (l < lanes)
        for (int i = 0; i < W; ++i) t[i][l] = row[i];
      else
        for (int i = 0; i < W; ++i) t[i][l] = 0;
    }
    for (int i = 0; i < W; ++i) w.x[i] = __builtin_convertvector(t[i], Vec);
    FilterLanes(k, w.x, w.c, w.a, w.out, W);
    for (int i = 0; i < W; ++i) t[i] = __builtin_convertvector(w.out[i], VecB);
    for (int l = 0; l < lanes; ++l) {
      unsigned char *row = buffer + (y0 + l) * stride;
      for (int i = 0; i < W; ++i) row[i] = t[i][l];
    }
    if (Aborted(abort)) return false;
  }
  return true;
}

}  // namespace

extern "C" {

double GaussSigmaForValue(int value) {
  double r = std::fabs(value * static_cast<double>(0.1f)) + 1.0;
  return std::sqrt(-(r * r) / (2.0 * std::log(1.0 / 255.0)));
}

void ComputeGaussCoefficients(double p[5], double m[5], double d[5], double dAnti[5], double bc[5], double ba[5],
                              double sigma) {
  const double s = std::sqrt(6.283185307179586) * sigma;
  const double a0 = 1.6803 / s, a1 = 3.735 / s, c0 = -0.6803 / s, c1 = -0.2598 / s;
  const double w0 = 0.6318 / sigma, w1 = 1.997 / sigma;
  const double e0 = std::exp(-1.783 / sigma), e1 = std::exp(-1.723 / sigma);
  const double cw0 = std::cos(w0), sw0 = std::sin(w0), cw1 = std::cos(w1), sw1 = std::sin(w1);

  p[0] = a0 + c0;
  p[1] = e1 * (c1 * sw1 - (c0 + 2 * a0) * cw1) + e0 * (a1 * sw0 - (2 * c0 + a0) * cw0);
  p[2] = 2 * e0 * e1 * ((a0 + c0) * cw1 * cw0 - a1 * cw1 * sw0 - c1 * cw0 * sw1) + c0 * e0 * e0 + a0 * e1 * e1;
  p[3] = e1 * e0 * e0 * (c1 * sw1 - c0 * cw1) + e0 * e1 * e1 * (a1 * sw0 - a0 * cw0);
  p[4] = 0;

  d[0] = 0;
  d[1] = -2 * e1 * cw1 - 2 * e0 * cw0;
  d[2] = 4 * cw1 * cw0 * e0 * e1 + e1 * e1 + e0 * e0;
  d[3] = -2 * cw0 * e0 * e1 * e1 - 2 * cw1 * e1 * e0 * e0;
  d[4] = e0 * e0 * e1 * e1;

  m[0] = 0;
  for (int k = 1; k <= 4; ++k) m[k] = p[k] - d[k] * p[0];

  double sp = 0, sm = 0, sd = 0;
  for (int k = 0; k <= 4; ++k) sp += p[k], sm += m[k], sd += d[k];
  const double kc = sp / (1 + sd), ka = sm / (1 + sd);
  for (int k = 0; k <= 4; ++k) {
    dAnti[k] = d[k];
    bc[k] = (1 - kc) * d[k];
    ba[k] = (1 - ka) * d[k];
  }
}

bool GaussFilterLine(unsigned char *line, int n, int step, int value) {
  if (!line || n < 1) return false;
  Work w;
  if (!w.Alloc(n)) return false;
  Coeffs k = CoeffsForValue(value);
  for (int i = 0; i < n; ++i) w.x[i] = Vec{} + double(line[std::ptrdiff_t(i) * step]);
  FilterLanes(k, w.x, w.c, w.a, w.out, n);
  for (int i = 0; i < n; ++i) line[std::ptrdiff_t(i) * step] = static_cast<unsigned char>(w.out[i][0]);
  return true;
}

bool RecursiveGaussBlur(int left, int top, int right, int bottom, unsigned char *buffer, const char *abort,
                        int value) {
  if (!buffer || !abort) return false;
  const int W = right - left, H = bottom - top;
  if (W <= 0 || H <= 0) return !Aborted(abort);
  const std::ptrdiff_t stride = (W + 3) & ~3;
  Work w;
  if (!w.Alloc(std::max(W, H))) return false;
  const Coeffs k = CoeffsForValue(value);

  return BlurPasses(k, w, buffer, W, H, stride, abort);
}

}  // extern "C"
