// How the codec divides an image into tiles, tile-components, resolutions, bands,
// precincts and code-blocks, and how the packets of a tile are ordered. The encoder and
// the decoder build their tiles from these same rules.
#pragma once

#include <cstdint>
#include <vector>

#include "ZelkoJ2_Types.h"

namespace ZelkoJ2 {

struct ComponentSiz {
    bool isSigned = false;
    int32_t depth = 8;
    int32_t xr = 1, yr = 1;
};

// The image and tile geometry of SIZ.
struct ImageSiz {
    uint32_t xsiz = 0, ysiz = 0, xosiz = 0, yosiz = 0;
    uint32_t xtsiz = 0, ytsiz = 0, xtosiz = 0, ytosiz = 0;
    std::vector<ComponentSiz> comps;

    uint32_t TileColumns() const;
    uint32_t TileRows() const;
    Rect TileRect(uint32_t t) const;
};

enum BandKind { kLL = 0, kHL = 1, kLH = 2, kHH = 3 };

Rect TileComponentRect(const Rect &tile, int32_t xr, int32_t yr);
// Resolution r of a tile-component with nl decomposition levels.
Rect ResolutionRect(const Rect &tc, int nl, int r);
// A band of a resolution r >= 1 (HL, LH, HH); rule applied to any rectangle of it.
Rect BandRect(const Rect &res, int kind);

// Precinct grid of a resolution: index ranges [i0, i1) x [j0, j1).
struct PrecinctGrid {
    int32_t i0 = 0, j0 = 0, i1 = 0, j1 = 0;
    int32_t Count() const { return (i1 - i0) * (j1 - j0); }
};
PrecinctGrid PrecinctGridOf(const Rect &res, int ppxExp, int ppyExp);
Rect PrecinctRect(const Rect &res, int i, int j, int ppxExp, int ppyExp);

// Code-block grid of a band area, anchored at 0 of the band's coordinates.
struct BlockGrid {
    int32_t c0 = 0, r0 = 0, c1 = 0, r1 = 0;
    int32_t Columns() const { return c1 - c0; }
    int32_t Rows() const { return r1 - r0; }
};
BlockGrid BlockGridOf(const Rect &area, int cbwExp, int cbhExp);
Rect BlockRect(const Rect &area, int col, int row, int cbwExp, int cbhExp);

// Packet key and the comparators of the five progression orders.
struct PacketKey {
    int32_t component, layer, resolution, x, y;
};
// True when a comes before b in progression order `order` (0 LRCP, 1 RLCP, 2 RPCL,
// 3 PCRL, 4 CPRL; any other value LRCP).
bool PacketBefore(int order, const PacketKey &a, const PacketKey &b);

// Integer log2 rounded down of a positive value.
inline int FloorLog2(uint64_t v) {
    int n = -1;
    while (v) { v >>= 1; ++n; }
    return n;
}

} // namespace ZelkoJ2
