// Readers of the quantisation, region, progression-change and tile-part marker segments.
#include "ZelkoJ2_Decoder.h"

namespace ZelkoJ2 {

namespace {

// The first byte holds the style in its low five bits and the guard bits above: 0x42 is style 2
// with 2 guard bits. Here bytes counts what remains of the segment, that byte included.
void ReadQuantBody(InStream &in, Quantization &q, int bytes, int line) {
    if (bytes < 1) QCDMarkerError::Raise("ZelkoJ2_ReadMarkers2", line);
    uint8_t sq = in.GetByte();
    --bytes;
    q.style = sq & 0x1F;
    q.guardBits = sq >> 5;
    q.steps.clear();
    if (q.style == 0) {
        for (int i = 0; i < bytes; ++i) {
            StepSize s;
            // Style 0 has no mantissa, just an exponent in the upper five bits of one byte per
            // subband.
            s.exponent = in.GetByte() >> 3;
            q.steps.push_back(s);
        }
    } else if (q.style == 1 || q.style == 2) {
        if (bytes < 2) QCDMarkerError::Raise("ZelkoJ2_ReadMarkers2", line);
        // Style 1 carries a single step for the whole component, style 2 one per two bytes. The
        // value 0x4A10 splits into exponent 9 and mantissa 528.
        int n = q.style == 1 ? 1 : bytes / 2;
        for (int i = 0; i < n; ++i) {
            uint16_t v = in.Get16();
            q.steps.push_back(StepSize{int32_t(v & 0x7FF), int32_t(v >> 11)});
        }
        in.SkipOrRaise(bytes - 2 * n);
    } else {
        QCDMarkerError::Raise("ZelkoJ2_ReadMarkers2", line);
    }
    // Reached with no steps when style 0 is followed by no bytes, as in a QCC of length 5 with a
    // two-byte index.
    if (q.steps.empty()) QCDMarkerError::Raise("ZelkoJ2_ReadMarkers2", line);
}

uint32_t ReadComponentIndex(InStream &in, const CodingParams &p, int line) {
    uint32_t c = p.comps.size() < 257 ? in.GetByte() : in.Get16();
    if (c >= p.comps.size()) MarkerError::Raise("ZelkoJ2_ReadMarkers2", line);
    return c;
}

} // namespace

void ReadQCD(InStream &in, Quantization &q) {
    uint16_t len = SegmentLength(in, 4);
    ReadQuantBody(in, q, len - 2, __LINE__);
}

void ReadQCC(InStream &in, const CodingParams &p, uint32_t &comp, Quantization &q) {
    uint16_t len = SegmentLength(in, 5);
    int cbytes = p.comps.size() < 257 ? 1 : 2;
    comp = ReadComponentIndex(in, p, __LINE__);
    ReadQuantBody(in, q, len - 2 - cbytes, __LINE__);
}

void ReadRGN(InStream &in, const CodingParams &p, uint32_t &comp, uint8_t &shift) {
    uint16_t len = SegmentLength(in, 5);
    int cbytes = p.comps.size() < 257 ? 1 : 2;
    // The exact length is 2 for itself, the index, one style byte and one shift byte; the only
    // style accepted is 0.
    if (len != 4 + cbytes) RGNMarkerError::Raise("ZelkoJ2_ReadMarkers2", __LINE__);
    comp = ReadComponentIndex(in, p, __LINE__);
    if (in.GetByte() != 0) RGNMarkerError::Raise("ZelkoJ2_ReadMarkers2", __LINE__);
    shift = in.GetByte();
}

void ReadPOC(InStream &in, const CodingParams &p, std::vector<ProgressionChange> &out) {
    uint16_t len = SegmentLength(in, 9);
    int cbytes = p.comps.size() < 257 ? 1 : 2;
    // Five fixed bytes and two component bounds make 7 or 9 bytes. A length of 16 with one-byte
    // bounds holds 14 / 7 = 2 entries.
    int entry = 5 + 2 * cbytes;
    if ((len - 2) % entry != 0) POCMarkerError::Raise("ZelkoJ2_ReadMarkers2", __LINE__);
    out.clear();
    for (int i = 0; i < (len - 2) / entry; ++i) {
        ProgressionChange c;
        c.rs = in.GetByte();
        c.cs = cbytes == 1 ? in.GetByte() : in.Get16();
        c.lye = in.Get16();
        c.re = in.GetByte();
        c.ce = cbytes == 1 ? in.GetByte() : in.Get16();
        // An end of 0 stands for the full range, since 256 does not fit the one-byte field.
        if (c.ce == 0) c.ce = cbytes == 1 ? 256 : 16384;
        c.order = in.GetByte();
        if (c.order > 4) POCMarkerError::Raise("ZelkoJ2_ReadMarkers2", __LINE__);
        out.push_back(c);
    }
}

void ReadSOT(InStream &in, TilePartHeader &h) {
    uint16_t len = in.Get16();
    // The segment has a fixed size: 2 + 2 + 4 + 1 + 1 bytes. The fields are stored as read, with
    // no range check here.
    if (len != 10) SOTMarkerError::Raise("ZelkoJ2_ReadMarkers2", __LINE__);
    h.tile = in.Get16();
    h.psot = in.Get32();
    h.tpsot = in.GetByte();
    h.tnsot = in.GetByte();
}

} // namespace ZelkoJ2
