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
               const OutputDesc *out, int container, int32_t fromY, int32_t toY) {
    const TileComponent &c0 = t.comps[0], &c1 = t.comps[1], &c2 = t.comps[2];
    RenderThree(t, cps, ox, oy, out, container, fromY, toY, [&](size_t i, int32_t v[3]) {
        double r, g, b;
        InverseIct(c0.floats[i], c1.floats[i], c2.floats[i], r, g, b);
        v[0] = RoundToInt(r);
        v[1] = RoundToInt(g);
        v[2] = RoundToInt(b);
    });
}

} // namespace ZelkoJ2
