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
    thread_local std::vector<int32_t> vals;
    if (!tc.reversible) vals.resize(size_t(std::max(w, 0)));
    for (int y = first; y < h; ++y) {
        uint8_t *d = out.first + ptrdiff_t(tc.rect.y0 + y - oy) * out.rowStep + ptrdiff_t(tc.rect.x0 - ox) * out.step;
        tc.rows->Want(y, y + 1);
        if (tc.reversible) {
            StoreRow(tc.rows->IntRow(y), w, cp.depth, cp.isSigned, d, out.step, container);
        } else {
            const double *s = tc.rows->DoubleRow(y);
            for (int x = 0; x < w; ++x) vals[size_t(x)] = RoundToInt(s[x]);
            StoreRow(vals.data(), w, cp.depth, cp.isSigned, d, out.step, container);
        }
    }
}

} // namespace ZelkoJ2
