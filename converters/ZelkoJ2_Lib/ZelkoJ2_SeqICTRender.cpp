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

void RenderIct(const DecodedTile &t, const std::vector<ComponentParams> &cps, int32_t ox, int32_t oy,
               const OutputDesc *out, int container) {
    const TileComponent &c0 = t.comps[0], &c1 = t.comps[1], &c2 = t.comps[2];
    int w = c0.rect.Width(), h = c0.rect.Height();
    for (int y = 0; y < h; ++y) {
        size_t row = size_t(y) * w;
        ptrdiff_t off = ptrdiff_t(c0.rect.y0 + y - oy);
        uint8_t *d[3];
        for (int k = 0; k < 3; ++k) d[k] = out[k].first + off * out[k].rowStep + ptrdiff_t(c0.rect.x0 - ox) * out[k].step;
        for (int x = 0; x < w; ++x) {
            double v[3];
            InverseIct(c0.floats[row + x], c1.floats[row + x], c2.floats[row + x], v[0], v[1], v[2]);
            for (int k = 0; k < 3; ++k) {
                StoreSample(RoundToInt(v[k]), cps[size_t(k)].depth, cps[size_t(k)].isSigned, d[k], container);
                d[k] += out[k].step;
            }
        }
    }
}

} // namespace ZelkoJ2
