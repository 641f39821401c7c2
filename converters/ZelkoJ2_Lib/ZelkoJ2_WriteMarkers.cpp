/*
 * Emits the marker segments of a JPEG 2000 codestream as big-endian bytes into a ByteWriter. A
 * segment starts with WriteMarker, followed by a 16-bit length that counts its own two bytes but
 * not the marker, then the payload. Lengths are computed before the payload goes out and nothing
 * is patched later, so a field added to a body or to a shared helper must also be added to every
 * length formula that covers it.
 */
#include "ZelkoJ2_Markers.h"

namespace ZelkoJ2 {

void WriteMarker(ByteWriter &w, uint8_t code) {
    w.PutByte(0xFF);
    w.PutByte(code);
}

void WriteSIZ(ByteWriter &w, const ImageSiz &s) {
    WriteMarker(w, kSIZ);
    // 38 is 2 for the length, 2 for the zero word, 32 for eight 32-bit fields and 2 for the count;
    // three components give 47.
    w.Put16(uint16_t(38 + 3 * s.comps.size()));
    w.Put16(0);
    w.Put32(s.xsiz);
    w.Put32(s.ysiz);
    w.Put32(s.xosiz);
    w.Put32(s.yosiz);
    w.Put32(s.xtsiz);
    w.Put32(s.ytsiz);
    w.Put32(s.xtosiz);
    w.Put32(s.ytosiz);
    w.Put16(uint16_t(s.comps.size()));
    for (auto &c : s.comps) {
        // The low seven bits hold depth minus one and the top bit the sign: 8-bit unsigned gives
        // 0x07, 12-bit signed 0x8B.
        w.PutByte(uint8_t((c.depth - 1) | (c.isSigned ? 0x80 : 0)));
        w.PutByte(uint8_t(c.xr));
        w.PutByte(uint8_t(c.yr));
    }
}

static void WriteSPco(ByteWriter &w, const ComponentStyle &c) {
    w.PutByte(uint8_t(c.levels));
    // Block sides are stored as exponents less 2, so 64 becomes 4; a side must be a power of two
    // of at least 4.
    w.PutByte(uint8_t(FloorLog2(uint32_t(c.cbw)) - 2));
    w.PutByte(uint8_t(FloorLog2(uint32_t(c.cbh)) - 2));
    w.PutByte(c.blockStyle);
    w.PutByte(c.wavelet);
    // The first exponent takes the low nibble and the second the high one: {7, 8} gives 0x87.
    for (auto &p : c.precincts) w.PutByte(uint8_t((p.first & 15) | (p.second & 15) << 4));
}

void WriteCOD(ByteWriter &w, const GlobalStyle &g, const ComponentStyle &c) {
    WriteMarker(w, kCOD);
    // 12 covers the length (2), the flag byte, progression, layers (2), mct and the five fixed
    // bytes of WriteSPco; each precinct adds one.
    w.Put16(uint16_t(12 + c.precincts.size()));
    // Bit 0 tells the reader that precinct bytes follow, so it must agree with what WriteSPco puts
    // out.
    w.PutByte(uint8_t((c.precincts.empty() ? 0 : 1) | (g.sop ? 2 : 0) | (g.eph ? 4 : 0)));
    w.PutByte(g.progression);
    w.Put16(g.layers);
    w.PutByte(g.mct);
    WriteSPco(w, c);
}

static void PutComponent(ByteWriter &w, uint32_t comp, uint32_t csiz) {
    // With 256 components the highest index is 255 and still fits a byte; the length formulas of
    // the callers repeat this same test.
    if (csiz > 256) w.Put16(uint16_t(comp));
    else w.PutByte(uint8_t(comp));
}

void WriteCOC(ByteWriter &w, uint32_t comp, uint32_t csiz, const ComponentStyle &c) {
    WriteMarker(w, kCOC);
    w.Put16(uint16_t(9 + (csiz > 256 ? 1 : 0) + c.precincts.size()));
    PutComponent(w, comp, csiz);
    w.PutByte(c.precincts.empty() ? 0 : 1);
    WriteSPco(w, c);
}

static void WriteSteps(ByteWriter &w, const Quantization &q) {
    w.PutByte(uint8_t(q.style | q.guardBits << 5));
    for (auto &s : q.steps) {
        // Style 0 has no mantissa: the exponent sits in the upper five bits of one byte, so 8
        // gives 0x40.
        if (q.style == 0) w.PutByte(uint8_t(s.exponent << 3));
        else w.Put16(uint16_t(s.exponent << 11 | (s.mantissa & 0x7FF)));
    }
}

// Must mirror the sizes WriteSteps writes, since QCD and QCC take their lengths from here.
static size_t StepBytes(const Quantization &q) {
    return q.style == 0 ? q.steps.size() : 2 * q.steps.size();
}

void WriteQCD(ByteWriter &w, const Quantization &q) {
    WriteMarker(w, kQCD);
    w.Put16(uint16_t(3 + StepBytes(q)));
    WriteSteps(w, q);
}

void WriteQCC(ByteWriter &w, uint32_t comp, uint32_t csiz, const Quantization &q) {
    WriteMarker(w, kQCC);
    w.Put16(uint16_t(4 + (csiz > 256 ? 1 : 0) + StepBytes(q)));
    PutComponent(w, comp, csiz);
    WriteSteps(w, q);
}

void WriteRGN(ByteWriter &w, uint32_t comp, uint32_t csiz, uint8_t shift) {
    WriteMarker(w, kRGN);
    w.Put16(uint16_t(csiz > 256 ? 6 : 5));
    PutComponent(w, comp, csiz);
    w.PutByte(0);
    w.PutByte(shift);
}

void WriteCOM(ByteWriter &w, const std::string &text) {
    WriteMarker(w, kCOM);
    // The length field is 16 bits wide, so the text may have at most 65531 bytes.
    w.Put16(uint16_t(4 + text.size()));
    w.Put16(1);
    w.Write(text.data(), text.size());
}

// psot must be known before the call, because the header goes out ahead of the tile-part's data.
void WriteSOT(ByteWriter &w, uint16_t tile, uint32_t psot, uint8_t tpsot, uint8_t tnsot) {
    WriteMarker(w, kSOT);
    w.Put16(10);
    w.Put16(tile);
    w.Put32(psot);
    w.PutByte(tpsot);
    w.PutByte(tnsot);
}

void WriteSOP(ByteWriter &w, uint16_t nsop) {
    WriteMarker(w, kSOP);
    w.Put16(4);
    w.Put16(nsop);
}

} // namespace ZelkoJ2
