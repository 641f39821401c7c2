// Output of three components through the inverse reversible component transform.
#include "ZelkoJ2_Decoder.h"

namespace ZelkoJ2 {

void InverseRct(int32_t y0, int32_t y1, int32_t y2, int32_t &r, int32_t &g, int32_t &b) {
    g = y0 - ((y1 + y2) >> 2);
    r = y2 + g;
    b = y1 + g;
}

void RenderRct(const DecodedTile &t, const std::vector<ComponentParams> &cps, int32_t ox, int32_t oy,
               const OutputDesc *out, int container) {
    const TileComponent &c0 = t.comps[0], &c1 = t.comps[1], &c2 = t.comps[2];
    int w = c0.rect.Width(), h = c0.rect.Height();
    for (int y = 0; y < h; ++y) {
        size_t row = size_t(y) * w;
        ptrdiff_t off = ptrdiff_t(c0.rect.y0 + y - oy);
        uint8_t *d[3];
        for (int k = 0; k < 3; ++k) d[k] = out[k].first + off * out[k].rowStep + ptrdiff_t(c0.rect.x0 - ox) * out[k].step;
        for (int x = 0; x < w; ++x) {
            int32_t v[3];
            InverseRct(c0.ints[row + x], c1.ints[row + x], c2.ints[row + x], v[0], v[1], v[2]);
            for (int k = 0; k < 3; ++k) {
                StoreSample(v[k], cps[size_t(k)].depth, cps[size_t(k)].isSigned, d[k], container);
                d[k] += out[k].step;
            }
        }
    }
}

} // namespace ZelkoJ2
