// Output of three components through the inverse reversible component transform.
#include "ZelkoJ2_Decoder.h"

namespace ZelkoJ2 {

void InverseRct(int32_t y0, int32_t y1, int32_t y2, int32_t &r, int32_t &g, int32_t &b) {
    g = y0 - ((y1 + y2) >> 2);
    r = y2 + g;
    b = y1 + g;
}

void RenderRct(const DecodedTile &t, const std::vector<ComponentParams> &cps, int32_t ox, int32_t oy,
               const OutputDesc *out, int container, int32_t fromY, int32_t toY) {
    const TileComponent &c0 = t.comps[0], &c1 = t.comps[1], &c2 = t.comps[2];
    RenderThree(t, cps, ox, oy, out, container, fromY, toY, [&](size_t i, int32_t v[3]) {
        InverseRct(c0.ints[i], c1.ints[i], c2.ints[i], v[0], v[1], v[2]);
    });
}

} // namespace ZelkoJ2
