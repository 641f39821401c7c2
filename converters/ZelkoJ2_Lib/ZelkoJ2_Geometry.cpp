/*
 * Maps the sizes in the image header to rectangles by one scheme: a tile is cut from the grid,
 * scaled to a component, halved per decomposition level, split into bands, then divided into
 * precincts and blocks. Rectangles are half-open, and edges that are scaled down round up, so
 * neighbours meet without gap or overlap. The functions keep no state, and each takes the
 * rectangle made by the step before it. PacketBefore orders packets by comparing their keys field
 * by field.
 */
#include "ZelkoJ2_Geometry.h"

#include <algorithm>

namespace ZelkoJ2 {

uint32_t ImageSiz::TileColumns() const {
    // Example: xsiz 1000, xtosiz 0 and xtsiz 256 give 4 columns, the last one partial. A zero tile
    // width gives 0 instead of a division by zero.
    return xtsiz ? static_cast<uint32_t>(CeilDiv(int64_t(xsiz) - xtosiz, xtsiz)) : 0;
}

uint32_t ImageSiz::TileRows() const {
    return ytsiz ? static_cast<uint32_t>(CeilDiv(int64_t(ysiz) - ytosiz, ytsiz)) : 0;
}

Rect ImageSiz::TileRect(uint32_t t) const {
    uint32_t cols = TileColumns();
    if (!cols) return Rect{};
    uint32_t p = t % cols, q = t / cols;
    // Tiles are numbered row by row. The nominal tile is clipped to the image area, so with the
    // sizes above tile 3 covers x 768 to 1000.
    int64_t x0 = std::max<int64_t>(int64_t(xtosiz) + int64_t(p) * xtsiz, xosiz);
    int64_t y0 = std::max<int64_t>(int64_t(ytosiz) + int64_t(q) * ytsiz, yosiz);
    int64_t x1 = std::min<int64_t>(int64_t(xtosiz) + int64_t(p + 1) * xtsiz, xsiz);
    int64_t y1 = std::min<int64_t>(int64_t(ytosiz) + int64_t(q + 1) * ytsiz, ysiz);
    if (x1 <= x0 || y1 <= y0) return Rect{};
    return Rect{int32_t(x0), int32_t(y0), int32_t(x1), int32_t(y1)};
}

Rect TileComponentRect(const Rect &t, int32_t xr, int32_t yr) {
    return Rect{int32_t(CeilDiv(t.x0, xr)), int32_t(CeilDiv(t.y0, yr)), int32_t(CeilDiv(t.x1, xr)),
                int32_t(CeilDiv(t.y1, yr))};
}

Rect ResolutionRect(const Rect &tc, int nl, int r) {
    // Each level below nl halves the size: with nl 5 and r 3 the divisor is 4, and r equal to nl
    // keeps the full size. r must not exceed nl.
    int64_t d = int64_t(1) << (nl - r);
    return Rect{int32_t(CeilDiv(tc.x0, d)), int32_t(CeilDiv(tc.y0, d)), int32_t(CeilDiv(tc.x1, d)),
                int32_t(CeilDiv(tc.y1, d))};
}

Rect BandRect(const Rect &res, int kind) {
    // Bit 0 of kind selects horizontal high-pass, bit 1 vertical. For x 0 to 5 the low band gets 3
    // columns and the high band 2.
    int xo = kind & 1, yo = kind >> 1 & 1;
    return Rect{int32_t(CeilDiv(int64_t(res.x0) - xo, 2)), int32_t(CeilDiv(int64_t(res.y0) - yo, 2)),
                int32_t(CeilDiv(int64_t(res.x1) - xo, 2)), int32_t(CeilDiv(int64_t(res.y1) - yo, 2))};
}

PrecinctGrid PrecinctGridOf(const Rect &res, int ppxExp, int ppyExp) {
    if (res.Empty()) return PrecinctGrid{};
    int64_t px = int64_t(1) << ppxExp, py = int64_t(1) << ppyExp;
    return PrecinctGrid{int32_t(FloorDiv(res.x0, px)), int32_t(FloorDiv(res.y0, py)), int32_t(CeilDiv(res.x1, px)),
                        int32_t(CeilDiv(res.y1, py))};
}

Rect PrecinctRect(const Rect &res, int i, int j, int ppxExp, int ppyExp) {
    int64_t px = int64_t(1) << ppxExp, py = int64_t(1) << ppyExp;
    // Cells are anchored at 0, not at the rectangle's corner, so border precincts are clipped and
    // may be smaller.
    Rect r{int32_t(std::max<int64_t>(i * px, res.x0)), int32_t(std::max<int64_t>(j * py, res.y0)),
           int32_t(std::min<int64_t>((i + 1) * px, res.x1)), int32_t(std::min<int64_t>((j + 1) * py, res.y1))};
    return r;
}

BlockGrid BlockGridOf(const Rect &a, int cbwExp, int cbhExp) {
    if (a.Empty()) return BlockGrid{};
    int64_t w = int64_t(1) << cbwExp, h = int64_t(1) << cbhExp;
    return BlockGrid{int32_t(FloorDiv(a.x0, w)), int32_t(FloorDiv(a.y0, h)), int32_t(CeilDiv(a.x1, w)),
                     int32_t(CeilDiv(a.y1, h))};
}

Rect BlockRect(const Rect &a, int col, int row, int cbwExp, int cbhExp) {
    int64_t w = int64_t(1) << cbwExp, h = int64_t(1) << cbhExp;
    return Rect{int32_t(std::max<int64_t>(col * w, a.x0)), int32_t(std::max<int64_t>(row * h, a.y0)),
                int32_t(std::min<int64_t>((col + 1) * w, a.x1)), int32_t(std::min<int64_t>((row + 1) * h, a.y1))};
}

bool PacketBefore(int order, const PacketKey &a, const PacketKey &b) {
    // Both lists must have the same length. Equal keys give false, as a strict ordering for
    // sorting requires.
    auto tie = [](std::initializer_list<int32_t> ka, std::initializer_list<int32_t> kb) {
        auto ia = ka.begin();
        for (auto ib = kb.begin(); ib != kb.end(); ++ia, ++ib)
            if (*ia != *ib) return *ia < *ib;
        return false;
    };
    switch (order) {
    case 1: return tie({a.resolution, a.layer, a.component, a.y, a.x}, {b.resolution, b.layer, b.component, b.y, b.x});
    case 2: return tie({a.resolution, a.y, a.x, a.component, a.layer}, {b.resolution, b.y, b.x, b.component, b.layer});
    case 3: return tie({a.y, a.x, a.component, a.resolution, a.layer}, {b.y, b.x, b.component, b.resolution, b.layer});
    case 4: return tie({a.component, a.y, a.x, a.resolution, a.layer}, {b.component, b.y, b.x, b.resolution, b.layer});
    default: return tie({a.layer, a.resolution, a.component, a.y, a.x}, {b.layer, b.resolution, b.component, b.y, b.x});
    }
}

} // namespace ZelkoJ2
