#include "ZelkoJ2_ForwardDwt.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace ZelkoJ2 {

namespace {

constexpr double kAlpha = -1.586134342059924;
constexpr double kBeta = -0.052980118572961;
constexpr double kGamma = 0.882911075530934;
constexpr double kDelta = 0.443506852043971;
constexpr double kK = 1.230174104914001;
constexpr double kInvK = 0.812893066115961;

// Periodic symmetric extension: the index inside [i0, i1) that k mirrors to.
inline int Mirror(int k, int i0, int i1) {
    int n = i1 - i0;
    if (n == 1) return i0;
    int period = 2 * (n - 1);
    int r = (k - i0) % period;
    if (r < 0) r += period;
    if (r >= n) r = period - r;
    return i0 + r;
}

inline bool IsOdd(int v) { return v & 1; }

// Splits the rows of one level into low (even) then high (odd) rows, keeping their order.
// The rows move in place along the cycles of that permutation, through one spare row.
template <class T>
void SplitRows(T *data, ptrdiff_t stride, const Rect &r) {
    const int w = r.Width(), h = r.Height();
    const size_t rowBytes = sizeof(T) * size_t(w);
    const int firstEven = r.y0 + (r.y0 & 1), firstOdd = r.y0 | 1;
    const int lows = int(CeilDiv(r.y1, 2) - CeilDiv(r.y0, 2));
    // The row (from the top of the level) that ends at position p.
    auto source = [&](int p) { return p < lows ? firstEven + 2 * p - r.y0 : firstOdd + 2 * (p - lows) - r.y0; };
    auto row = [&](int i) { return data + ptrdiff_t(i) * stride; };
    std::vector<T> spare(static_cast<size_t>(w));
    std::vector<bool> done(size_t(h), false);
    for (int start = 0; start < h; ++start) {
        if (done[size_t(start)]) continue;
        done[size_t(start)] = true;
        int s = source(start);
        if (s == start) continue;
        std::memcpy(spare.data(), row(start), rowBytes);
        int pos = start;
        while (s != start) {
            std::memcpy(row(pos), row(s), rowBytes);
            pos = s;
            done[size_t(pos)] = true;
            s = source(pos);
        }
        std::memcpy(row(pos), spare.data(), rowBytes);
    }
}

template <class T>
void SplitRow(T *row, const T *ext, int x0, int x1, int margin) {
    int out = 0;
    int firstEven = x0 + (x0 & 1);
    for (int x = firstEven; x < x1; x += 2) row[out++] = ext[x - x0 + margin];
    int firstOdd = x0 + !(x0 & 1);
    for (int x = firstOdd; x < x1; x += 2) row[out++] = ext[x - x0 + margin];
}

} // namespace

void ForwardDwt53Level(int32_t *data, ptrdiff_t stride, const Rect &r) {
    const int w = r.Width(), h = r.Height();
    if (w <= 0 || h <= 0) return;
    // Vertical.
    if (h == 1) {
        if (IsOdd(r.y0))
            for (int x = 0; x < w; ++x) data[x] *= 2;
    } else {
        auto row = [&](int y) { return data + (Mirror(y, r.y0, r.y1) - r.y0) * stride; };
        for (int y = r.y0 | 1; y < r.y1; y += 2) {
            int32_t *c = row(y);
            const int32_t *a = row(y - 1), *b = row(y + 1);
            for (int x = 0; x < w; ++x) c[x] -= (a[x] + b[x]) >> 1;
        }
        for (int y = r.y0 + (r.y0 & 1); y < r.y1; y += 2) {
            int32_t *c = row(y);
            const int32_t *a = row(y - 1), *b = row(y + 1);
            for (int x = 0; x < w; ++x) c[x] += (a[x] + b[x] + 2) >> 2;
        }
        SplitRows(data, stride, r);
    }
    // Horizontal.
    if (w == 1) {
        if (IsOdd(r.x0))
            for (int k = 0; k < h; ++k) data[k * stride] *= 2;
        return;
    }
    const int M = 2;
    std::vector<int32_t> ext(size_t(w) + 2 * M);
    for (int k = 0; k < h; ++k) {
        int32_t *row = data + k * stride;
        for (int i = -M; i < w + M; ++i) ext[i + M] = row[Mirror(r.x0 + i, r.x0, r.x1) - r.x0];
        int32_t *e = ext.data() + M - r.x0; // e[x] is absolute column x
        int oddStart = (r.x0 - 1) | 1;
        for (int x = oddStart; x <= r.x1; x += 2) e[x] -= (e[x - 1] + e[x + 1]) >> 1;
        for (int x = r.x0 + (r.x0 & 1); x < r.x1; x += 2) e[x] += (e[x - 1] + e[x + 1] + 2) >> 2;
        SplitRow(row, ext.data(), r.x0, r.x1, M);
    }
}

void ForwardDwt97Level(double *data, ptrdiff_t stride, const Rect &r, const double div[4]) {
    const int w = r.Width(), h = r.Height();
    if (w <= 0 || h <= 0) return;
    int lowRows = int(CeilDiv(r.y1, 2) - CeilDiv(r.y0, 2));
    // Vertical.
    if (h == 1) {
        if (IsOdd(r.y0))
            for (int x = 0; x < w; ++x) data[x] *= 2;
    } else {
        auto row = [&](int y) { return data + (Mirror(y, r.y0, r.y1) - r.y0) * stride; };
        auto lift = [&](int parity, double coef) {
            int start = r.y0 + ((r.y0 & 1) != parity ? 1 : 0);
            for (int y = start; y < r.y1; y += 2) {
                double *c = row(y);
                const double *a = row(y - 1), *b = row(y + 1);
                for (int x = 0; x < w; ++x) c[x] += coef * (a[x] + b[x]);
            }
        };
        lift(1, kAlpha);
        lift(0, kBeta);
        lift(1, kGamma);
        lift(0, kDelta);
        for (int y = r.y0; y < r.y1; ++y) {
            double *c = row(y);
            double f = IsOdd(y) ? kK : kInvK;
            for (int x = 0; x < w; ++x) c[x] *= f;
        }
        SplitRows(data, stride, r);
    }
    // Horizontal.
    if (w == 1) {
        double d0, d1;
        if (IsOdd(r.x0)) {
            d0 = div[1] * 0.5;
            d1 = div[3] * 0.5;
        } else {
            d0 = div[0];
            d1 = div[2];
        }
        for (int k = 0; k < h; ++k) data[k * stride] /= (k < lowRows ? d0 : d1);
        return;
    }
    const int M = 4;
    std::vector<double> ext(size_t(w) + 2 * M);
    for (int k = 0; k < h; ++k) {
        double *row = data + k * stride;
        for (int i = -M; i < w + M; ++i) ext[i + M] = row[Mirror(r.x0 + i, r.x0, r.x1) - r.x0];
        double *e = ext.data() + M - r.x0;
        int odd0 = (r.x0 - 1) | 1;  // first odd position >= x0 - 1
        int even0 = r.x0 + (r.x0 & 1);
        for (int x = odd0 - 2; x <= r.x1 + 2; x += 2) e[x] += kAlpha * (e[x - 1] + e[x + 1]);
        for (int x = even0 - 2; x <= r.x1 + 1; x += 2) e[x] += kBeta * (e[x - 1] + e[x + 1]);
        for (int x = odd0; x <= r.x1; x += 2) e[x] += kGamma * (e[x - 1] + e[x + 1]);
        for (int x = even0; x < r.x1; x += 2) e[x] += kDelta * (e[x - 1] + e[x + 1]);
        bool lowRow = k < lowRows;
        double dl = lowRow ? div[0] : div[2], dh = lowRow ? div[1] : div[3];
        double fl = kInvK / dl, fh = kK / dh;
        for (int x = even0; x < r.x1; x += 2) e[x] *= fl;
        for (int x = odd0; x < r.x1; x += 2)
            if (x >= r.x0) e[x] *= fh;
        SplitRow(row, ext.data(), r.x0, r.x1, M);
    }
}

// ---------------------------------------------------------------------------------

namespace {

using Filter = std::vector<double>; // centred: index i stands for tap i - (size - 1) / 2

// a convolved with f upsampled by `factor` (f's taps stand `factor` apart).
Filter ConvolveUpsampled(const Filter &a, const Filter &f, int factor) {
    Filter c(a.size() + (f.size() - 1) * size_t(factor), 0.0);
    for (size_t j = 0; j < f.size(); ++j)
        for (size_t i = 0; i < a.size(); ++i) c[i + j * size_t(factor)] += a[i] * f[j];
    return c;
}

double Energy(const Filter &f) {
    double e = 0;
    for (double v : f) e += v * v;
    return e;
}

struct GainTables {
    double t[2][16][4]; // [reversible][nb - 1][kind]
    GainTables() {
        const double h0[9] = {0.02674875741081, -0.016864118442875, -0.07822326652899, 0.266864118442875,
                              0.60294901823636, 0.266864118442875, -0.07822326652899, -0.016864118442875,
                              0.02674875741081};
        const double h1[7] = {0.09127176311425, -0.0575435262285, -0.59127176311425, 1.115087052457,
                              -0.59127176311425, -0.0575435262285, 0.09127176311425};
        Filter lo97(7), hi97(9);
        for (int n = -3; n <= 3; ++n) lo97[n + 3] = ((n & 1) ? -1.0 : 1.0) * h1[n + 3];
        for (int n = -4; n <= 4; ++n) hi97[n + 4] = ((n & 1) ? 1.0 : -1.0) * h0[n + 4];
        Filter lo53 = {0.5, 1.0, 0.5};
        Filter hi53 = {-0.125, -0.25, 0.75, -0.25, -0.125};
        for (int rev = 0; rev < 2; ++rev) {
            const Filter &lo = rev ? lo53 : lo97;
            const Filter &hi = rev ? hi53 : hi97;
            Filter low = {1.0};
            for (int nb = 1; nb <= 16; ++nb) {
                int f = 1 << (nb - 1);
                Filter eh = ConvolveUpsampled(low, hi, f);
                low = ConvolveUpsampled(low, lo, f);
                double el = Energy(low), ehv = Energy(eh);
                double scale = std::ldexp(1.0, -2 * (nb - 2));
                t[rev][nb - 1][0] = el * el * scale;
                t[rev][nb - 1][1] = ehv * el * scale;
                t[rev][nb - 1][2] = el * ehv * scale;
                t[rev][nb - 1][3] = ehv * ehv * scale;
            }
        }
    }
};

const GainTables &Gains() {
    static const GainTables g;
    return g;
}

} // namespace

double SynthesisGainTable(bool reversible, int nb, int kind) {
    return Gains().t[reversible ? 1 : 0][nb - 1][kind];
}

double SynthesisGain(bool reversible, int nb, int kind) {
    if (nb <= 0) return 1.0;
    int row = nb < 16 ? nb : 16;
    return std::ldexp(1.0, 2 * (nb - 2)) * SynthesisGainTable(reversible, row, kind);
}

} // namespace ZelkoJ2
