// The marker segments of the main header and of tile-part headers, with the rules on
// where each may stand.
#include "ZelkoJ2_Decoder.h"

#include <algorithm>

namespace ZelkoJ2 {

namespace {

// What one header has delivered so far. The COD and QCD values wait here until the whole header is
// read, because a component's own COC or QCC may come before or after them and must win either
// way.
struct HeaderState {
    bool cod = false, qcd = false, poc = false;
    bool tilePart = false, firstPart = false;
    // One flag per component, set when this header holds its own segment for it; it catches
    // duplicates and shields the component in ApplyDefaults.
    std::vector<uint8_t> coc, qcc, rgn;
    GlobalStyle g;
    ComponentStyle codStyle;
    Quantization qcdQuant;
};

// Takes the caller's line so that the error tells which placement rule was broken.
[[noreturn]] void Misplaced(int line) { FormatError::Raise("ZelkoJ2_ReadInfo", line); }

// Reads segments until SOT (main header) or SOD (tile-part header).
void CollectSegments(InStream &in, CodingParams &p, HeaderState &hs, std::vector<uint8_t> *ppm,
                     std::vector<uint8_t> *ppt, bool hasPpm) {
    size_t n = p.comps.size();
    hs.coc.assign(n, 0);
    hs.qcc.assign(n, 0);
    hs.rgn.assign(n, 0);
    std::vector<std::pair<int, std::vector<uint8_t>>> packed;
    // Coding, quantisation and region segments may stand only in the main header or in a tile's
    // first tile-part; POC is not bound by this.
    bool mainOrFirst = !hs.tilePart || hs.firstPart;
    for (;;) {
        int64_t at = in.Position();
        uint8_t m = NextMarker(in);
        switch (m) {
        case kCOD: {
            if (!mainOrFirst || hs.cod) Misplaced(__LINE__);
            hs.cod = true;
            ReadCOD(in, p, hs.g, hs.codStyle);
            if (hs.g.mct && n < 3) CODMarkerError::Raise("ZelkoJ2_ReadInfo", __LINE__);
            break;
        }
        case kCOC: {
            if (!mainOrFirst) Misplaced(__LINE__);
            uint32_t c;
            ComponentStyle s;
            ReadCOC(in, p, c, s, s);
            // The index is known only after the segment is read. ReadCOC raises on one past the
            // components, so c is a valid subscript here.
            if (hs.coc[c]) Misplaced(__LINE__);
            hs.coc[c] = 1;
            p.comps[c].style = s;
            break;
        }
        case kQCD:
            if (!mainOrFirst || hs.qcd) Misplaced(__LINE__);
            hs.qcd = true;
            ReadQCD(in, hs.qcdQuant);
            break;
        case kQCC: {
            if (!mainOrFirst) Misplaced(__LINE__);
            uint32_t c;
            Quantization q;
            ReadQCC(in, p, c, q);
            if (hs.qcc[c]) Misplaced(__LINE__);
            hs.qcc[c] = 1;
            p.comps[c].quant = q;
            break;
        }
        case kRGN: {
            if (!mainOrFirst) Misplaced(__LINE__);
            uint32_t c;
            uint8_t shift;
            ReadRGN(in, p, c, shift);
            if (hs.rgn[c]) Misplaced(__LINE__);
            hs.rgn[c] = 1;
            p.comps[c].roiShift = shift;
            break;
        }
        // Allowed in any tile-part header, once in each. ReadPOC clears the list first, so the new
        // changes replace those p held.
        case kPOC:
            if (hs.poc) Misplaced(__LINE__);
            hs.poc = true;
            ReadPOC(in, p, p.pocs);
            break;
        case kPPM:
        case kPPT: {
            // PPM belongs to the main header and PPT to tile-part headers, and a PPM that brought
            // data rules out PPT.
            if ((m == kPPM) != !hs.tilePart || (m == kPPT && hasPpm)) Misplaced(__LINE__);
            // The length counts its own two bytes and the index byte, so the minimum of 3 keeps
            // len - 3 from going negative.
            uint16_t len = SegmentLength(in, 3);
            int z = in.GetByte();
            std::vector<uint8_t> bytes(len - 3);
            if (in.Read(bytes.data(), bytes.size()) != bytes.size()) EndOfFileError::Raise("ZelkoJ2_ReadInfo", __LINE__);
            packed.emplace_back(z, std::move(bytes));
            break;
        }
        case kTLM:
        case kPLM:
        case kPLT: {
            // Pointer segments are not needed to decode; they are skipped by their length,
            // since their lengths and pointers may hold any byte, 0xFF included.
            if ((m == kPLT) != hs.tilePart) Misplaced(__LINE__);
            uint16_t len = SegmentLength(in, 2);
            in.SkipOrRaise(len - 2);
            break;
        }
        case kCRG:
        case kCOM: {
            uint16_t len = SegmentLength(in, 2);
            in.SkipOrRaise(len - 2);
            break;
        }
        case kSOT:
            if (hs.tilePart) Misplaced(__LINE__);
            // Steps back over the two marker bytes so that the caller meets SOT again. SOD, by
            // contrast, stays consumed and leaves the stream at the first byte after it.
            in.SeekOrRaise(in.Position() - 2);
            (void)at;
            goto done;
        case kSOD:
            if (!hs.tilePart) Misplaced(__LINE__);
            goto done;
        default:
            Misplaced(__LINE__);
        }
    }
done:
    // Packed headers in the order of their index byte (segments of one index keep theirs).
    std::stable_sort(packed.begin(), packed.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    // The bytes are appended, so packed headers that the caller's buffer already holds stay in
    // front.
    std::vector<uint8_t> *dst = hs.tilePart ? ppt : ppm;
    if (dst)
        for (auto &pk : packed) dst->insert(dst->end(), pk.second.begin(), pk.second.end());
}

// The flags cover this header alone. A COD in a tile therefore also replaces a style that a
// component got from a main-header COC, unless the tile has its own COC for it. Without a COD or
// QCD the inherited values stay.
void ApplyDefaults(CodingParams &p, const HeaderState &hs) {
    if (hs.cod) {
        p.global = hs.g;
        for (size_t c = 0; c < p.comps.size(); ++c)
            if (!hs.coc[c]) p.comps[c].style = hs.codStyle;
    }
    if (hs.qcd)
        for (size_t c = 0; c < p.comps.size(); ++c)
            if (!hs.qcc[c]) p.comps[c].quant = hs.qcdQuant;
}

} // namespace

void CheckParams(const CodingParams &p) {
    for (auto &c : p.comps) {
        bool reversible = c.style.wavelet == 1;
        // The reversible wavelet needs quantisation style 0 and the other wavelet needs one of the
        // other styles; a COD and a QCD that are each valid can still clash.
        if (reversible != (c.quant.style == 0)) FormatError::Raise("ZelkoJ2_ReadInfo", __LINE__);
        if (c.quant.steps.empty()) FormatError::Raise("ZelkoJ2_ReadInfo", __LINE__);
    }
    if (p.global.mct) {
        if (p.comps.size() < 3) FormatError::Raise("ZelkoJ2_ReadInfo", __LINE__);
        // The component transform combines the first three components sample by sample, so their
        // wavelet, depth and subsampling must agree. Further components are free to differ.
        for (int i = 1; i < 3; ++i) {
            const auto &a = p.comps[0], &b = p.comps[size_t(i)];
            if (a.style.wavelet != b.style.wavelet || a.depth != b.depth || a.xr != b.xr || a.yr != b.yr)
                FormatError::Raise("ZelkoJ2_ReadInfo", __LINE__);
        }
    }
}

ReadInfo::ReadInfo(InStream &in) {
    if (NextMarker(in) != kSOC) FormatError::Raise("ZelkoJ2_ReadInfo", __LINE__);
    if (NextMarker(in) != kSIZ) FormatError::Raise("ZelkoJ2_ReadInfo", __LINE__);
    ReadSIZ(in, params_);
    HeaderState hs;
    std::vector<uint8_t> ppm;
    CollectSegments(in, params_, hs, &ppm, nullptr, false);
    // Both defaults are required, even if each component has a COC and a QCC of its own.
    if (!hs.cod || !hs.qcd) FormatError::Raise("ZelkoJ2_ReadInfo", __LINE__);
    // Main COC and QCC stay; COD and QCD fill the rest.
    ApplyDefaults(params_, hs);
    // Must be read before the move empties the vector.
    hasPpm_ = !ppm.empty();
    ppm_ = std::move(ppm);
    CheckParams(params_);
}

// Changes in tile only what this header's segments set, so the caller passes it in with the
// inherited parameters. The stream must stand just after the SOT segment and ends up just after
// SOD.
void ReadInfo::ReadTilePartHeader(InStream &in, CodingParams &tile, bool firstPart, std::vector<uint8_t> &ppt) const {
    HeaderState hs;
    hs.tilePart = true;
    hs.firstPart = firstPart;
    hs.g = tile.global;
    CollectSegments(in, tile, hs, nullptr, &ppt, hasPpm_);
    ApplyDefaults(tile, hs);
    // Checked again because a tile's new style may meet an inherited quantisation that does not
    // fit it.
    CheckParams(tile);
}

} // namespace ZelkoJ2
