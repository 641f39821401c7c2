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
    const double *r[3] = {nullptr, nullptr, nullptr};
    auto rows = [&](int y) {
        for (int k = 0; k < 3; ++k) {
            t.comps[size_t(k)].rows->Want(y, y + 1);
            r[k] = t.comps[size_t(k)].rows->DoubleRow(y);
        }
    };
    RenderThree(t, cps, ox, oy, out, container, fromY, toY, rows, [&](int x, int32_t v[3]) {
        double red, green, blue;
        InverseIct(r[0][x], r[1][x], r[2][x], red, green, blue);
        v[0] = RoundToInt(red);
        v[1] = RoundToInt(green);
        v[2] = RoundToInt(blue);
    });
}

} // namespace ZelkoJ2
