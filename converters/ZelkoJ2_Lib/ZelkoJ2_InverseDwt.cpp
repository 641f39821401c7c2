// Inverse wavelet transform of the decoder: the synthesis of one row, and the vertical
// lifting steps applied a row at a time (rows first, then columns, as the transform was
// defined; a row lifted between its neighbours gets the values the whole column would).
#include "ZelkoJ2_Decoder.h"

// The vertical steps run over whole rows, element by element: a build for the wider
// vectors where the processor has them (no fused multiply-add, so the values stay those of
// the plain build).
#define ZELKOJ2_COLUMN_CLONES __attribute__((target_clones("avx2", "default")))

namespace ZelkoJ2 {

namespace {

constexpr double kAlpha = -1.586134342059924;
constexpr double kBeta = -0.052980118572961;
constexpr double kGamma = 0.882911075530934;
constexpr double kDelta = 0.443506852043971;
constexpr double kK = 1.230174104914001;
constexpr double kInvK = 0.812893066115961;

// x points at sample 0 of n samples; x[-1] and x[n] are one pad sample on each side.
template <class T>
inline void Pad(T *x, int n) {
    x[-1] = x[1];
    x[n] = x[n - 2];
}

} // namespace

void SynthRow53(int32_t *x, int n, int odd) {
    if (n == 1) {
        if (odd) x[0] /= 2;
        return;
    }
    Pad(x, n);
    for (int k = odd; k < n; k += 2) x[k] -= (x[k - 1] + x[k + 1] + 2) >> 2;  // even positions: low-pass
    Pad(x, n);
    for (int k = 1 - odd; k < n; k += 2) x[k] += (x[k - 1] + x[k + 1]) >> 1;
}

namespace {
inline void LiftRow(double *x, int n, int first, double c) {
    Pad(x, n);
    for (int k = first; k < n; k += 2) x[k] -= c * (x[k - 1] + x[k + 1]);
}
} // namespace

void SynthRow97(double *x, int n, int odd) {
    if (n == 1) {
        if (odd) x[0] *= 0.5;
        return;
    }
    int ev = odd, od = 1 - odd;  // first low and first high sample
    for (int k = ev; k < n; k += 2) x[k] *= kK;
    for (int k = od; k < n; k += 2) x[k] *= kInvK;
    LiftRow(x, n, ev, kDelta);
    LiftRow(x, n, od, kGamma);
    LiftRow(x, n, ev, kBeta);
    LiftRow(x, n, od, kAlpha);
}

namespace {
// d[i] -= c * (a[i] + a[i + 1]) over n elements: a lifting step of one band's samples
// between the other band's neighbours.
inline void LiftHalf(double *__restrict d, const double *__restrict a, int n, double c) {
    for (int i = 0; i < n; ++i) d[i] -= c * (a[i] + a[i + 1]);
}
// The mirror of a band's samples at both ends.
inline void PadHalf(double *x, int n) {
    x[-1] = x[0];
    x[n] = x[n - 1];
}
} // namespace

// Low sample i sits at 2i + odd of the interleaved row, high sample i at 2i + 1 - odd, so
// that low i lies between high i - 1 + odd and i + odd, and high i between low i - odd
// and i + 1 - odd; an interleaved row's mirror x[-1] = x[1], x[n] = x[n - 2] is the
// band's own first or last sample.
ZELKOJ2_COLUMN_CLONES void SynthSplitRow97(double *lo, int nL, double *hi, int nH, int odd, double ml, double mh,
                                           double *__restrict out, bool vscale, double vf) {
    for (int i = 0; i < nL; ++i) lo[i] = lo[i] * ml * kK;
    for (int i = 0; i < nH; ++i) hi[i] = hi[i] * mh * kInvK;
    PadHalf(hi, nH);
    LiftHalf(lo, hi - 1 + odd, nL, kDelta);
    PadHalf(lo, nL);
    LiftHalf(hi, lo - odd, nH, kGamma);
    PadHalf(hi, nH);
    LiftHalf(lo, hi - 1 + odd, nL, kBeta);
    PadHalf(lo, nL);
    LiftHalf(hi, lo - odd, nH, kAlpha);
    const double *__restrict a = odd ? hi : lo, *__restrict b = odd ? lo : hi;
    const int pairs = (nL + nH) / 2;
    if (vscale) {
        for (int i = 0; i < pairs; ++i) {
            out[2 * i] = a[i] * vf;
            out[2 * i + 1] = b[i] * vf;
        }
        if ((nL + nH) & 1) out[2 * pairs] = a[pairs] * vf;
        return;
    }
    for (int i = 0; i < pairs; ++i) {
        out[2 * i] = a[i];
        out[2 * i + 1] = b[i];
    }
    if ((nL + nH) & 1) out[2 * pairs] = a[pairs];
}

double ScaleFactor97(bool high) { return high ? kInvK : kK; }

// One vertical lifting step on one row d between its neighbours a and b, the same
// operations a synthesis of the whole column applies to that row.
ZELKOJ2_COLUMN_CLONES void LiftRow53(int step, int32_t *d, const int32_t *a, const int32_t *b, int w) {
    if (step == 0)
        for (int x = 0; x < w; ++x) d[x] -= (a[x] + b[x] + 2) >> 2;
    else
        for (int x = 0; x < w; ++x) d[x] += (a[x] + b[x]) >> 1;
}

ZELKOJ2_COLUMN_CLONES void LiftRow97(int step, double *d, const double *a, const double *b, int w) {
    static constexpr double c[4] = {kDelta, kGamma, kBeta, kAlpha};
    const double k = c[step & 3];
    for (int x = 0; x < w; ++x) d[x] -= k * (a[x] + b[x]);
}

ZELKOJ2_COLUMN_CLONES void ScaleRow97(double *d, int w, bool high) {
    const double f = ScaleFactor97(high);
    for (int x = 0; x < w; ++x) d[x] *= f;
}

} // namespace ZelkoJ2
