// Output of one component: clamping, the inverse DC level shift and the containers.
#include "ZelkoJ2_Decoder.h"

#include <algorithm>
#include <cstring>

namespace ZelkoJ2 {

void StoreSample(int64_t v, int precision, bool isSigned, uint8_t *dst, int container) {
    int p = std::clamp(precision, 1, 63);
    int64_t lo = -(int64_t(1) << (p - 1)), hi = (int64_t(1) << (p - 1)) - 1;
    v = std::clamp(v, lo, hi);
    if (!isSigned) v += int64_t(1) << (p - 1);
    switch (container) {
    case 1: *dst = uint8_t(v); break;
    case 2: { uint16_t s = uint16_t(v); std::memcpy(dst, &s, 2); break; }
    case 4: { uint32_t s = uint32_t(v); std::memcpy(dst, &s, 4); break; }
    case 8: { uint64_t s = uint64_t(v); std::memcpy(dst, &s, 8); break; }
    default: break;
    }
}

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
