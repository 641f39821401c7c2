// Output of three components through the inverse irreversible component transform.
#include "ZelkoJ2_Decoder.h"

namespace ZelkoJ2 {

// The coefficients of the standard, so that files written elsewhere read the same here
// as in every other decoder.
void InverseIct(double y, double cb, double cr, double &r, double &g, double &b) {
    r = y + 1.402 * cr;
    g = y - 0.34413 * cb - 0.71414 * cr;
    b = y + 1.772 * cb;
}

namespace {

// A row of pixels through the transform, rounded half away from zero as RoundToInt does
// (v - 0.5 is v + -0.5), written so that it runs a vector of pixels at a time; no fused
// multiply-add, so the values are those of InverseIct.
__attribute__((target_clones("avx2", "default"))) void IctRow(const double *__restrict y, const double *__restrict cb,
                                                               const double *__restrict cr, int32_t *__restrict r,
                                                               int32_t *__restrict g, int32_t *__restrict b, int n) {
    for (int x = 0; x < n; ++x) {
        const double red = y[x] + 1.402 * cr[x];
        const double green = y[x] - 0.34413 * cb[x] - 0.71414 * cr[x];
        const double blue = y[x] + 1.772 * cb[x];
        r[x] = int32_t(red + (red >= 0 ? 0.5 : -0.5));
        g[x] = int32_t(green + (green >= 0 ? 0.5 : -0.5));
        b[x] = int32_t(blue + (blue >= 0 ? 0.5 : -0.5));
    }
}

} // namespace

void SeqICTRender::Render(const Region &region, const OutputDesc *out, int container) {
    RenderThree<double>(region, out, container, IctRow);
}

} // namespace ZelkoJ2
