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
    const int32_t *r[3] = {nullptr, nullptr, nullptr};
    auto rows = [&](int y) {
        for (int k = 0; k < 3; ++k) {
            t.comps[size_t(k)].rows->Want(y, y + 1);
            r[k] = t.comps[size_t(k)].rows->IntRow(y);
        }
    };
    RenderThree(t, cps, ox, oy, out, container, fromY, toY, rows,
                [&](int x, int32_t v[3]) { InverseRct(r[0][x], r[1][x], r[2][x], v[0], v[1], v[2]); });
}

} // namespace ZelkoJ2
