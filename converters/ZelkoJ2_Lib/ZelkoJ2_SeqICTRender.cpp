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

void SeqICTRender::Render(const Region &region, const OutputDesc *out, int container) {
    RenderThree<double>(region, out, container, [](double y, double cb, double cr, int32_t &r, int32_t &g, int32_t &b) {
        double red, green, blue;
        InverseIct(y, cb, cr, red, green, blue);
        r = RoundToInt(red);
        g = RoundToInt(green);
        b = RoundToInt(blue);
    });
}

} // namespace ZelkoJ2
