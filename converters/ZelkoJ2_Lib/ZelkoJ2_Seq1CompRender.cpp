// Output of one component: clamping, the inverse DC level shift and the containers.
#include "ZelkoJ2_Decoder.h"

#include <algorithm>
#include <cstring>

namespace ZelkoJ2 {

void RenderOneComponent(const TileComponent &tc, const ComponentParams &cp, int32_t ox, int32_t oy,
                        const OutputDesc &out, int container, int32_t fromY, int32_t toY) {
    int w = tc.rect.Width();
    int first = int(std::max<int64_t>(0, int64_t(fromY) - tc.rect.y0));
    int h = int(std::min<int64_t>(tc.rect.Height(), int64_t(toY) - tc.rect.y0));
    for (int y = first; y < h; ++y) {
        uint8_t *d = out.first + ptrdiff_t(tc.rect.y0 + y - oy) * out.rowStep + ptrdiff_t(tc.rect.x0 - ox) * out.step;
        tc.rows->Want(y, y + 1);
        if (tc.reversible) {
            const int32_t *s = tc.rows->IntRow(y);
            for (int x = 0; x < w; ++x, d += out.step) StoreSample(s[x], cp.depth, cp.isSigned, d, container);
        } else {
            const double *s = tc.rows->DoubleRow(y);
            for (int x = 0; x < w; ++x, d += out.step) StoreSample(RoundToInt(s[x]), cp.depth, cp.isSigned, d, container);
        }
    }
}

} // namespace ZelkoJ2
