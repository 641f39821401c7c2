// Readers of the image and coding-style marker segments: SIZ, COD and COC.
#include "ZelkoJ2_Decoder.h"

namespace ZelkoJ2 {

// The length includes its own two bytes, and so must the minimum. Callers subtract up to that
// minimum without going below zero.
uint16_t SegmentLength(InStream &in, int minimum) {
    uint16_t len = in.Get16();
    if (len < minimum) MarkerError::Raise("ZelkoJ2_ReadMarkers1", __LINE__);
    return len;
}

// Passes over bytes until an 0xFF and takes a run of 0xFF as fill before the code: 00 FF FF 52
// returns 0x52.
uint8_t NextMarker(InStream &in) {
    for (;;) {
        uint8_t b = in.GetByte();
        if (b != 0xFF) continue;
        uint8_t c = in.GetByte();
        while (c == 0xFF) c = in.GetByte();
        return c;
    }
}

void ReadSIZ(InStream &in, CodingParams &p) {
    // 41 is the length for one component: 2 for the length, 2 for Rsiz, 32 for the eight values, 2
    // for the count and 3 for the component.
    uint16_t len = SegmentLength(in, 41);
    // Rsiz: capabilities. Only the high-throughput block coder (bit 14) changes how the
    // code-blocks are decoded, and this decoder does not have it.
    if (in.Get16() & 0x4000) NotSupportedError::Raise("ZelkoJ2_ReadMarkers1", __LINE__);
    ImageSiz &s = p.siz;
    uint32_t v[8];
    for (auto &x : v) {
        x = in.Get32();
        // Sizes and offsets are refused at 2^31 so that every coordinate fits a signed int.
        if (x > kMaxSizValue) SIZMarkerError::Raise("ZelkoJ2_ReadMarkers1", __LINE__);
    }
    s.xsiz = v[0]; s.ysiz = v[1]; s.xosiz = v[2]; s.yosiz = v[3];
    s.xtsiz = v[4]; s.ytsiz = v[5]; s.xtosiz = v[6]; s.ytosiz = v[7];
    // The image area must not be empty, and the first tile must start at or before the image
    // origin and reach past it. A tile origin of 0 with tile width 128 and image offset 128 is
    // refused, since the first column would hold no image.
    if (s.xosiz >= s.xsiz || s.yosiz >= s.ysiz || s.xtsiz == 0 || s.ytsiz == 0 || s.xtosiz > s.xosiz ||
        s.ytosiz > s.yosiz || uint64_t(s.xtosiz) + s.xtsiz <= s.xosiz || uint64_t(s.ytosiz) + s.ytsiz <= s.yosiz)
        SIZMarkerError::Raise("ZelkoJ2_ReadMarkers1", __LINE__);
    // Counted only after zero tile sizes are ruled out; the product is formed in 64 bits.
    if (uint64_t(s.TileColumns()) * s.TileRows() > kMaxTiles) SIZMarkerError::Raise("ZelkoJ2_ReadMarkers1", __LINE__);
    uint16_t csiz = in.Get16();
    // The length must match the count exactly: three components need 38 + 9 = 47.
    if (csiz == 0 || csiz > kMaxComponents || len != 38 + 3 * csiz) SIZMarkerError::Raise("ZelkoJ2_ReadMarkers1", __LINE__);
    s.comps.clear();
    p.comps.clear();
    for (int i = 0; i < csiz; ++i) {
        uint8_t ssiz = in.GetByte();
        uint8_t xr = in.GetByte(), yr = in.GetByte();
        ComponentSiz c;
        c.isSigned = (ssiz & 0x80) != 0;
        // The low seven bits hold the depth less one and the top bit the sign: 0x87 means signed,
        // 8 bits.
        c.depth = (ssiz & 0x7F) + 1;
        c.xr = xr;
        c.yr = yr;
        if (c.depth > 38 || xr == 0 || yr == 0) SIZMarkerError::Raise("ZelkoJ2_ReadMarkers1", __LINE__);
        s.comps.push_back(c);
        // Both component lists grow together, so an index read from a later segment means the same
        // component in each.
        ComponentParams cp;
        cp.index = i;
        cp.isSigned = c.isSigned;
        cp.depth = c.depth;
        cp.xr = xr;
        cp.yr = yr;
        p.comps.push_back(cp);
    }
}

namespace {

// SPcod / SPcoc: levels, code-block size, style, transform and precinct sizes.
void ReadStyleBody(InStream &in, bool precincts, ComponentStyle &c, int bytesLeft, int line) {
    // bytesLeft runs from the level count to the segment's end; five of those bytes are always
    // present.
    if (bytesLeft < 5) CODMarkerError::Raise("ZelkoJ2_ReadMarkers1", line);
    c.levels = in.GetByte();
    // The stored exponents are less 2: a nibble of 4 gives 2^6 = 64 samples. The sum limit of 12
    // caps a block at 4096 samples.
    int xcb = (in.GetByte() & 0x0F) + 2, ycb = (in.GetByte() & 0x0F) + 2;
    c.blockStyle = in.GetByte();
    c.wavelet = in.GetByte();
    if (c.blockStyle & 0x40) NotSupportedError::Raise("ZelkoJ2_ReadMarkers1", line); // high-throughput blocks
    if (c.levels > kMaxLevels || xcb > 10 || ycb > 10 || xcb + ycb > 12 || c.wavelet > 1)
        CODMarkerError::Raise("ZelkoJ2_ReadMarkers1", line);
    c.cbw = 1 << xcb;
    c.cbh = 1 << ycb;
    c.precincts.clear();
    if (precincts) {
        // One byte per resolution, which is one more than the number of levels: 5 levels need 5 +
        // 6 = 11 bytes.
        if (bytesLeft < 5 + c.levels + 1) CODMarkerError::Raise("ZelkoJ2_ReadMarkers1", line);
        for (int r = 0; r <= c.levels; ++r) {
            uint8_t b = in.GetByte();
            int px = b & 0x0F, py = b >> 4;
            // Above the lowest resolution a precinct is halved between the subbands, which an
            // exponent of 0 does not allow.
            if (r > 0 && (px == 0 || py == 0)) CODMarkerError::Raise("ZelkoJ2_ReadMarkers1", line);
            c.precincts.emplace_back(px, py);
        }
        bytesLeft -= c.levels + 1;
    }
    // Skips surplus bytes so that the next marker search starts at the segment's end.
    in.SkipOrRaise(bytesLeft - 5);
}

uint32_t ReadComponentIndex(InStream &in, const CodingParams &p, int line) {
    // The index takes one byte below 257 components and two from there on. The range check lets
    // callers use it as a subscript.
    uint32_t c = p.comps.size() < 257 ? in.GetByte() : in.Get16();
    if (c >= p.comps.size()) MarkerError::Raise("ZelkoJ2_ReadMarkers1", line);
    return c;
}

} // namespace

void ReadCOD(InStream &in, CodingParams &, GlobalStyle &g, ComponentStyle &style) {
    uint16_t len = SegmentLength(in, 12);
    uint8_t scod = in.GetByte();
    g.sop = scod & 2;
    g.eph = scod & 4;
    g.progression = in.GetByte();
    g.layers = in.Get16();
    g.mct = in.GetByte();
    if (g.progression > 4 || g.layers == 0 || g.mct > 1) CODMarkerError::Raise("ZelkoJ2_ReadMarkers1", __LINE__);
    // The 7 bytes already read are the length (2), Scod (1), progression (1), layers (2) and
    // component transform (1).
    ReadStyleBody(in, scod & 1, style, len - 7, __LINE__);
}

void ReadCOC(InStream &in, const CodingParams &p, uint32_t &comp, ComponentStyle &style, const ComponentStyle &) {
    uint16_t len = SegmentLength(in, 9);
    int cbytes = p.comps.size() < 257 ? 1 : 2;
    comp = ReadComponentIndex(in, p, __LINE__);
    uint8_t scoc = in.GetByte();
    // The minimum of 9 assumes a one-byte index; with a two-byte index, ReadStyleBody's own check
    // catches a segment one byte short.
    ReadStyleBody(in, scoc & 1, style, len - 3 - cbytes, __LINE__);
}

} // namespace ZelkoJ2
