// The JP2 boxes a reader needs: signature, file type, the header box with image header,
// bit depths, colour specification, palette, component mapping, channel definitions and
// capture resolution, and the codestream box.
#include "ZelkoJ2_Decoder.h"

#include <algorithm>

namespace ZelkoJ2 {

namespace {

// The line of the failed check goes into the error. As this never returns, code after a check can
// rely on its condition.
[[noreturn]] void Bad(int line) { J2FormatError::Raise("ZelkoJ2_JP2ReadInfo", line); }

// Packs the four characters with the first one highest, as Get32 delivers them: "jp2h" becomes
// 0x6A703268. Being constexpr, it can serve as a case label.
constexpr uint32_t Tag(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 | uint8_t(s[3]);
}

// Both offsets are absolute stream positions, and end is one past the last content byte.
struct BoxHeader {
    uint32_t type = 0;
    int64_t contentStart = 0, end = 0;
};

// Reads a box header at the stream position; `limit` is the end of the enclosing box.
BoxHeader ReadBox(InStream &in, int64_t limit) {
    int64_t start = in.Position();
    if (limit - start < 8) Bad(__LINE__);
    BoxHeader b;
    uint32_t lbox = in.Get32();
    b.type = in.Get32();
    // A length of 1 announces a 64-bit length after the type, which counts the 16 header bytes
    // too. It is compared unsigned before the cast, so a huge value cannot turn negative.
    if (lbox == 1) {
        if (limit - start < 16) Bad(__LINE__);
        uint64_t xl = uint64_t(in.Get32()) << 32;
        xl |= in.Get32();
        if (xl < 16 || xl > uint64_t(limit - start)) Bad(__LINE__);
        b.contentStart = start + 16;
        b.end = start + int64_t(xl);
    } else if (lbox == 0) {
        // A length of 0 means that the box runs to the end of whatever encloses it.
        b.contentStart = start + 8;
        b.end = limit;
    } else {
        // Lengths 2 to 7 could not even cover the box's own header, and a box may not reach past
        // its parent.
        if (lbox < 8 || int64_t(lbox) > limit - start) Bad(__LINE__);
        b.contentStart = start + 8;
        b.end = start + lbox;
    }
    return b;
}

} // namespace

// Walks the top-level boxes up to the codestream, which is kept as a range for later decoding.
// Boxes after the codestream are not looked at.
JP2ReadInfo::JP2ReadInfo(Ref<InStream> inRef) {
    InStream &in = *inRef;
    int64_t fileEnd = in.Length();
    // With an unknown length, half the 64-bit range serves as the end, which leaves headroom for
    // adding to positions without overflow.
    if (fileEnd < 0) fileEnd = INT64_MAX / 2;
    static const uint8_t sig[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    uint8_t got[12];
    if (in.Read(got, 12) != 12 || !std::equal(got, got + 12, sig)) Bad(__LINE__);
    BoxHeader ft = ReadBox(in, fileEnd);
    if (ft.type != Tag("ftyp") || ft.end - ft.contentStart < 8) Bad(__LINE__);
    bool jp2 = in.Get32() == Tag("jp2 ");
    in.Get32();
    // The file is accepted when "jp2 " is either the main brand or one of the compatible brands,
    // which fill the rest of the box four bytes at a time.
    for (int64_t p = ft.contentStart + 8; p + 4 <= ft.end; p += 4)
        if (in.Get32() == Tag("jp2 ")) jp2 = true;
    if (!jp2) Bad(__LINE__);
    in.SeekOrRaise(ft.end);
    bool header = false;
    // The loop ends only at the codestream box or with an error. The header box must come before
    // it and may occur once; boxes of other types are skipped.
    for (;;) {
        if (fileEnd - in.Position() < 8) Bad(__LINE__);
        BoxHeader b = ReadBox(in, fileEnd);
        if (b.type == Tag("jp2h")) {
            if (header) Bad(__LINE__);
            header = true;
            ReadHeaderBox(in, b.end);
        } else if (b.type == Tag("jp2c")) {
            if (!header) Bad(__LINE__);
            codestream = MakeRef<CutStream>(inRef, b.contentStart, b.end - b.contentStart);
            break;
        }
        in.SeekOrRaise(b.end);
    }
    // Channels are built last because they combine the component mapping, palette and definitions,
    // which may stand in any order within the header box.
    BuildChannels();
}

// Reads the sub-boxes of the header. The image header must come first, since the component count
// it gives sizes comps and is needed to check the depth box.
void JP2ReadInfo::ReadHeaderBox(InStream &in, int64_t end) {
    BoxHeader ih = ReadBox(in, end);
    if (ih.type != Tag("ihdr") || ih.end - ih.contentStart < 14) Bad(__LINE__);
    height = in.Get32();
    width = in.Get32();
    uint16_t nc = in.Get16();
    uint8_t bpc = in.GetByte(), c = in.GetByte(), unk = in.GetByte(), ipr = in.GetByte();
    if (!height || !width || nc == 0 || nc > kMaxComponents || c != 7 || unk > 1 || ipr > 1) Bad(__LINE__);
    comps.assign(nc, ComponentInfo{});
    // The value 255 says that depths differ by component, so depthsKnown_ stays false and a "bpcc"
    // box has to follow. Otherwise the low seven bits hold depth minus one and the top bit the
    // sign: 7 is unsigned 8 bits, 0x8B signed 12 bits.
    if (bpc != 255) {
        if ((bpc & 127) + 1 > 38) Bad(__LINE__);
        for (auto &ci : comps) { ci.isSigned = bpc & 128; ci.depth = (bpc & 127) + 1; }
        depthsKnown_ = true;
    }
    in.SeekOrRaise(ih.end);
    bool pclr = false;
    while (in.Position() < end) {
        BoxHeader b = ReadBox(in, end);
        int64_t len = b.end - b.contentStart;
        switch (b.type) {
        case Tag("ihdr"): Bad(__LINE__);
        case Tag("bpcc"):
            // Refused when the image header already gave a common depth, or when an earlier box of
            // this type did.
            if (depthsKnown_ || len < nc) Bad(__LINE__);
            for (auto &ci : comps) {
                uint8_t v = in.GetByte();
                if ((v & 127) + 1 > 38) Bad(__LINE__);
                ci.isSigned = v & 128;
                ci.depth = (v & 127) + 1;
            }
            depthsKnown_ = true;
            break;
        case Tag("colr"): {
            // The first colour specification counts; later ones are passed over by the seek after
            // the switch.
            if (colrSeen_) break;
            if (len < 7) Bad(__LINE__);
            uint8_t meth = in.GetByte();
            in.GetByte();
            in.GetByte();
            if (meth == 2) NotImplementedError::Raise("ZelkoJ2_JP2ReadInfo", __LINE__);
            if (meth != 1) Bad(__LINE__);
            uint32_t cs = in.Get32();
            if (cs == 16) colourSpace = kSRGB;
            else if (cs == 17) colourSpace = kGreyscale;
            else Bad(__LINE__);
            colrSeen_ = true;
            break;
        }
        case Tag("pclr"): {
            if (pclr || len < 3) Bad(__LINE__);
            pclr = true;
            uint16_t ne = in.Get16();
            uint8_t npc = in.GetByte();
            if (ne < 1 || ne > 1024 || npc < 1 || npc > len - 3) Bad(__LINE__);
            palette.columns.clear();
            int64_t entryBytes = 0;
            for (int i = 0; i < npc; ++i) {
                uint8_t v = in.GetByte();
                PaletteColumn pc;
                pc.isSigned = v & 128;
                pc.depth = (v & 127) + 1;
                if (pc.depth > 38) Bad(__LINE__);
                palette.columns.push_back(pc);
                entryBytes += (pc.depth + 7) / 8;
            }
            // The whole table is checked against the box length before allocating and reading, so
            // a false entry count cannot lead the loops past the box.
            if (int64_t(ne) * entryBytes > len - 3 - npc) Bad(__LINE__);
            palette.entries.assign(ne, std::vector<int64_t>(npc, 0));
            for (int e = 0; e < ne; ++e)
                for (int i = 0; i < npc; ++i) {
                    const PaletteColumn &pc = palette.columns[size_t(i)];
                    uint64_t v = 0;
                    // Entries are big-endian and take whole bytes, so a depth of 12 uses two. Bits
                    // above the depth are masked off, and a set sign bit subtracts 2 to the depth:
                    // 0xFE at signed depth 8 gives 254 - 256 = -2.
                    for (int k = 0; k < (pc.depth + 7) / 8; ++k) v = v << 8 | in.GetByte();
                    if (pc.depth < 64) v &= (uint64_t(1) << pc.depth) - 1;
                    int64_t s = int64_t(v);
                    if (pc.isSigned && (v >> (pc.depth - 1)) & 1) s = int64_t(v) - (int64_t(1) << pc.depth);
                    palette.entries[size_t(e)][size_t(i)] = s;
                }
            hasPalette = true;
            break;
        }
        case Tag("cmap"): {
            if (cmapSeen_) Bad(__LINE__);
            int64_t n = len / 4;
            if (n < 1 || n > 65536) Bad(__LINE__);
            for (int64_t i = 0; i < n; ++i) {
                MapEntry m;
                m.component = in.Get16();
                m.mapped = in.GetByte();
                m.column = in.GetByte();
                if (m.mapped > 1) Bad(__LINE__);
                cmap_.push_back(m);
            }
            cmapSeen_ = true;
            break;
        }
        case Tag("cdef"): {
            if (cdefSeen_ || len < 2) Bad(__LINE__);
            uint16_t n = in.Get16();
            if (len < 6 * int64_t(n) + 2) Bad(__LINE__);
            for (int i = 0; i < n; ++i) {
                DefEntry d;
                d.channel = in.Get16();
                d.type = in.Get16();
                d.assoc = in.Get16();
                // Two channels may not claim the same type and association, except for the pair
                // 65535 and 65535, which may repeat. BuildChannels relies on this when it counts
                // the colours.
                for (auto &o : cdef_)
                    if (o.type == d.type && o.assoc == d.assoc && !(d.type == 65535 && d.assoc == 65535)) Bad(__LINE__);
                cdef_.push_back(d);
            }
            cdefSeen_ = true;
            break;
        }
        case Tag("res "): {
            while (in.Position() < b.end) {
                BoxHeader s = ReadBox(in, b.end);
                // The first capture resolution wins. Other resolution boxes are stepped over, and
                // the vertical values precede the horizontal ones.
                if (s.type == Tag("resc") && !hasResolution) {
                    if (s.end - s.contentStart < 10) Bad(__LINE__);
                    vertical.numerator = in.Get16();
                    vertical.denominator = in.Get16();
                    horizontal.numerator = in.Get16();
                    horizontal.denominator = in.Get16();
                    vertical.exponent = int8_t(in.GetByte());
                    horizontal.exponent = int8_t(in.GetByte());
                    if (!vertical.numerator || !vertical.denominator || !horizontal.numerator || !horizontal.denominator)
                        Bad(__LINE__);
                    hasResolution = true;
                }
                in.SeekOrRaise(s.end);
            }
            break;
        }
        default: break;
        }
        // Seeking to the box end skips unread content, so a case may stop early without upsetting
        // the next box.
        in.SeekOrRaise(b.end);
    }
    // A palette needs a component mapping, because without one nothing says which channel looks up
    // which column.
    if (!depthsKnown_ || !colrSeen_ || (hasPalette && !cmapSeen_)) Bad(__LINE__);
}

// Turns the mapping and definition entries into one ChannelDef per mapping entry, then checks that
// the colours are complete.
void JP2ReadInfo::BuildChannels() {
    // Without a mapping box, channel i is component i taken directly.
    if (!cmapSeen_)
        for (size_t i = 0; i < comps.size(); ++i) cmap_.push_back(MapEntry{int32_t(i), 0, 0});
    for (auto &m : cmap_) {
        if (size_t(m.component) >= comps.size()) Bad(__LINE__);
        if (m.mapped && (!hasPalette || size_t(m.column) >= palette.columns.size())) Bad(__LINE__);
    }
    channels.clear();
    for (size_t i = 0; i < cmap_.size(); ++i) {
        ChannelDef d;
        d.component = cmap_[i].component;
        d.mapped = cmap_[i].mapped != 0;
        d.paletteColumn = cmap_[i].column;
        if (cdefSeen_ || int(i) >= (colourSpace == kSRGB ? 3 : 1)) {
            // Without channel definitions only the colours of the colour space are known;
            // channels past them (an alpha written without "cdef") stay unspecified.
            d.type = kChannelUnspecified;
        } else {
            d.type = kChannelColour;
            d.associations.push_back(int32_t(i) + 1);
        }
        channels.push_back(d);
    }
    for (auto &e : cdef_) {
        if (size_t(e.channel) >= channels.size()) Bad(__LINE__);
        ChannelDef &d = channels[size_t(e.channel)];
        // The first definition of a channel sets its type. Further ones may add associations but
        // must agree on the type.
        if (!d.associations.empty() && d.type != e.type) Bad(__LINE__);
        d.type = e.type;
        d.associations.push_back(e.assoc);
    }
    int colours = colourSpace == kSRGB ? 3 : 1, count = 0;
    for (auto &d : channels) {
        if (d.type != kChannelColour) continue;
        if (d.associations.size() != 1 || d.associations[0] < 1 || d.associations[0] > colours) Bad(__LINE__);
        ++count;
    }
    // Each colour channel has exactly one colour in range and no colour is claimed twice, so a
    // matching count proves that every colour is present once.
    if (count != colours) Bad(__LINE__);
}

} // namespace ZelkoJ2
