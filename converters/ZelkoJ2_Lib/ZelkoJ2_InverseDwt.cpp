// Inverse wavelet transform of the decoder: one synthesis level at a time over the four
// bands of a resolution held in Mallat order, rows first, then columns (in batches of
// columns so that the column pass walks memory row by row).
#include "ZelkoJ2_Decoder.h"

#include <algorithm>
#include <vector>

namespace ZelkoJ2 {

namespace {

constexpr double kAlpha = -1.586134342059924;
constexpr double kBeta = -0.052980118572961;
constexpr double kGamma = 0.882911075530934;
constexpr double kDelta = 0.443506852043971;
constexpr double kK = 1.230174104914001;
constexpr double kInvK = 0.812893066115961;

constexpr int kBatch = 8;

// x points at sample 0 of n samples, each a group of B values; x[-B..-1] and x[n*B..]
// are one pad sample on each side. `odd` is the parity of the first sample's index.
template <class T, int B>
inline void Pad(T *x, int n) {
    for (int j = 0; j < B; ++j) {
        x[-B + j] = x[B + j];
        x[n * B + j] = x[(n - 2) * B + j];
    }
}

template <int B>
void Synth53(int32_t *x, int n, int odd) {
    if (n == 1) {
        if (odd)
            for (int j = 0; j < B; ++j) x[j] /= 2;
        return;
    }
    Pad<int32_t, B>(x, n);
    for (int k = odd; k < n; k += 2) // even positions: low-pass
        for (int j = 0; j < B; ++j) x[k * B + j] -= (x[(k - 1) * B + j] + x[(k + 1) * B + j] + 2) >> 2;
    Pad<int32_t, B>(x, n);
    for (int k = 1 - odd; k < n; k += 2)
        for (int j = 0; j < B; ++j) x[k * B + j] += (x[(k - 1) * B + j] + x[(k + 1) * B + j]) >> 1;
}

template <int B>
void LiftStep(double *x, int n, int first, double c) {
    Pad<double, B>(x, n);
    for (int k = first; k < n; k += 2)
        for (int j = 0; j < B; ++j) x[k * B + j] -= c * (x[(k - 1) * B + j] + x[(k + 1) * B + j]);
}

template <int B>
void Synth97(double *x, int n, int odd) {
    if (n == 1) {
        if (odd)
            for (int j = 0; j < B; ++j) x[j] *= 0.5;
        return;
    }
    int ev = odd, od = 1 - odd; // first low and first high sample
    for (int k = ev; k < n; k += 2)
        for (int j = 0; j < B; ++j) x[k * B + j] *= kK;
    for (int k = od; k < n; k += 2)
        for (int j = 0; j < B; ++j) x[k * B + j] *= kInvK;
    LiftStep<B>(x, n, ev, kDelta);
    LiftStep<B>(x, n, od, kGamma);
    LiftStep<B>(x, n, ev, kBeta);
    LiftStep<B>(x, n, od, kAlpha);
}

template <class T, void (*Row)(T *, int, int), void (*Cols)(T *, int, int)>
void Level(T *data, ptrdiff_t stride, const Rect &res) {
    int w = res.Width(), h = res.Height();
    if (w <= 0 || h <= 0) return;
    int xodd = res.x0 & 1, yodd = res.y0 & 1;
    int lw = int(CeilDiv(res.x1, 2) - CeilDiv(res.x0, 2));
    int lh = int(CeilDiv(res.y1, 2) - CeilDiv(res.y0, 2));
    std::vector<T> buf(size_t(std::max(w, h) + 2) * kBatch);
    T *x = buf.data() + kBatch;
    // Rows.
    for (int y = 0; y < h; ++y) {
        T *row = data + y * stride;
        T *xr = buf.data() + 1;
        int li = 0, hi = lw;
        for (int k = 0; k < w; ++k) xr[k] = ((res.x0 + k) & 1) ? row[hi++] : row[li++];
        Row(xr, w, xodd);
        for (int k = 0; k < w; ++k) row[k] = xr[k];
    }
    // Columns, kBatch at a time.
    int c = 0;
    for (; c + kBatch <= w; c += kBatch) {
        int li = 0, hi = lh;
        for (int k = 0; k < h; ++k) {
            const T *src = data + (((res.y0 + k) & 1) ? hi++ : li++) * stride + c;
            for (int j = 0; j < kBatch; ++j) x[k * kBatch + j] = src[j];
        }
        Cols(x, h, yodd);
        for (int k = 0; k < h; ++k)
            for (int j = 0; j < kBatch; ++j) data[k * stride + c + j] = x[k * kBatch + j];
    }
    for (; c < w; ++c) {
        T *xr = buf.data() + 1;
        int li = 0, hi = lh;
        for (int k = 0; k < h; ++k) xr[k] = data[(((res.y0 + k) & 1) ? hi++ : li++) * stride + c];
        Row(xr, h, yodd);
        for (int k = 0; k < h; ++k) data[k * stride + c] = xr[k];
    }
}

} // namespace

void InverseDwt53Level(int32_t *data, ptrdiff_t stride, const Rect &res) {
    Level<int32_t, Synth53<1>, Synth53<kBatch>>(data, stride, res);
}

void InverseDwt97Level(double *data, ptrdiff_t stride, const Rect &res) {
    Level<double, Synth97<1>, Synth97<kBatch>>(data, stride, res);
}

} // namespace ZelkoJ2
