/*
 * Wraps an encoded image in JP2 boxes, or passes on the bare codestream when no boxes are wanted.
 * The constructor builds the signature, file type and header boxes in memory, as their content is
 * known before any pixel arrives. PutRow then feeds the encoder, and the last row adds the
 * codestream box and writes the collected chunks out. The caller must therefore deliver exactly as
 * many rows as the height before any output appears.
 */
#include "ZelkoJ2_Jp2.h"

namespace ZelkoJ2 {

namespace {

// The length includes these 8 header bytes, and the caller has to work it out before writing the
// content.
void Box(ByteWriter &w, uint32_t length, const char type[4]) {
    w.Put32(length);
    w.Write(type, 4);
}

} // namespace

ResolutionHalf MakeResolution(double v) {
    ResolutionHalf r;
    r.denominator = 1;
    int e = 0;
    // Scales the value into 16 bits and counts the tens: 120000 becomes 12000 with exponent 1. The
    // fraction is cut off, and a negative value gives 0.
    while (v > 65535.0) {
        v *= 0.1;
        ++e;
    }
    r.numerator = uint16_t(v < 0 ? 0 : v);
    r.exponent = int8_t(e);
    return r;
}

Jp2FileWriter::Jp2FileWriter(Ref<OutStream> out, bool jp2, int32_t width, int32_t height,
                             const std::vector<ComponentInfo> &comps, int32_t colourSpace,
                             const std::vector<ChannelDef> *channels, const Palette *palette,
                             const ResolutionHalf *horizontal, const ResolutionHalf *vertical, RateTarget rate,
                             CodingOptions options)
    : out_(std::move(out)), jp2_(jp2), rowsLeft_(height) {
    encoder_ = MakeRef<CodestreamEncoder>(width, height, comps, rate, options);
    boxes_ = MakeRef<ChunkList>();
    // The bare form consists of the encoder's chunks alone, so PutRow has nothing to add to the
    // list later.
    if (!jp2_) {
        boxes_->Append(Ref<OutStream>(encoder_->Chunks()));
        return;
    }
    auto lead = MakeRef<ByteBuffer>();
    {
        ByteWriter w{Ref<OutStream>(lead.get())};
        const uint8_t sig[12] = {0, 0, 0, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
        w.Write(sig, 12);
        // 20 is the 8-byte header, the brand, the version and one compatible brand, at 4 bytes
        // each.
        Box(w, 20, "ftyp");
        w.Write("jp2 ", 4);
        w.Put32(0);
        w.Write("jp2 ", 4);
        w.Flush();
    }
    boxes_->Append(Ref<OutStream>(lead.get()));

    auto content = MakeRef<ByteBuffer>();
    {
        ByteWriter w{Ref<OutStream>(content.get())};
        bool same = true;
        for (auto &c : comps) same = same && c.isSigned == comps[0].isSigned && c.depth == comps[0].depth;
        // A common depth is stored as depth minus one with the sign in the top bit, so signed 12
        // bits gives 0x8B. 255 marks differing depths and calls for the "bpcc" box below.
        uint8_t bpc = same && !comps.empty() ? uint8_t((comps[0].depth - 1) | (comps[0].isSigned ? 0x80 : 0)) : 255;
        Box(w, 22, "ihdr");
        w.Put32(uint32_t(height));
        w.Put32(uint32_t(width));
        w.Put16(uint16_t(comps.size()));
        w.PutByte(bpc);
        w.PutByte(7);
        w.PutByte(0);
        w.PutByte(0);
        if (bpc == 255) {
            Box(w, uint32_t(8 + comps.size()), "bpcc");
            for (auto &c : comps) w.PutByte(uint8_t((c.depth - 1) | (c.isSigned ? 0x80 : 0)));
        }
        Box(w, 15, "colr");
        w.PutByte(1);
        w.PutByte(0);
        w.PutByte(0);
        w.Put32(colourSpace == kSRGB ? 16 : 17);
        if (palette) {
            uint32_t entryBytes = 0;
            for (auto &col : palette->columns) entryBytes += uint32_t((col.depth + 7) / 8);
            // 11 is the header, a two-byte entry count and a one-byte column count. 256 entries in
            // three 8-bit columns give 11 + 3 + 768 = 782.
            uint32_t len = uint32_t(11 + palette->columns.size() + palette->entries.size() * entryBytes);
            Box(w, len, "pclr");
            w.Put16(uint16_t(palette->entries.size()));
            w.PutByte(uint8_t(palette->columns.size()));
            for (auto &col : palette->columns) w.PutByte(uint8_t((col.depth - 1) | (col.isSigned ? 0x80 : 0)));
            for (auto &e : palette->entries)
                for (size_t k = 0; k < palette->columns.size(); ++k) {
                    int bytes = (palette->columns[k].depth + 7) / 8;
                    uint64_t v = uint64_t(e[k]);
                    // Writes the highest byte first, using only the bytes the column's depth
                    // needs. The reader takes the same count per entry.
                    for (int b = bytes - 1; b >= 0; --b) w.PutByte(uint8_t(v >> (8 * b)));
                }
            // The mapping is written only along with a palette; without one, channels refer to
            // components directly.
            if (channels) {
                Box(w, uint32_t(8 + 4 * channels->size()), "cmap");
                for (auto &ch : *channels) {
                    w.Put16(uint16_t(ch.component));
                    w.PutByte(ch.mapped ? 1 : 0);
                    w.PutByte(uint8_t(ch.paletteColumn));
                }
            }
        }
        if (channels) {
            uint32_t n = 0;
            // There is one entry per association, not per channel: a channel with two appears
            // twice, one with none is left out. Three entries make a box of 10 + 18 = 28 bytes.
            for (auto &ch : *channels) n += uint32_t(ch.associations.size());
            Box(w, 10 + 6 * n, "cdef");
            w.Put16(uint16_t(n));
            for (size_t i = 0; i < channels->size(); ++i)
                for (int32_t a : (*channels)[i].associations) {
                    w.Put16(uint16_t(i));
                    w.Put16(uint16_t((*channels)[i].type));
                    w.Put16(uint16_t(a));
                }
        }
        // Written only when both directions are given. The inner box holds 10 bytes after its
        // header, hence 18, and the outer header makes it 26. Vertical comes first, as the reader
        // expects.
        if (horizontal && vertical) {
            Box(w, 26, "res ");
            Box(w, 18, "resc");
            w.Put16(vertical->numerator);
            w.Put16(vertical->denominator);
            w.Put16(horizontal->numerator);
            w.Put16(horizontal->denominator);
            w.PutByte(uint8_t(vertical->exponent));
            w.PutByte(uint8_t(horizontal->exponent));
        }
        w.Flush();
    }
    auto header = MakeRef<ByteBuffer>();
    {
        ByteWriter w{Ref<OutStream>(header.get())};
        // The content was built in its own buffer because its size must be known for the length
        // that precedes it.
        Box(w, uint32_t(8 + content->Size()), "jp2h");
        w.Write(content->Data(), content->Size());
        w.Flush();
    }
    boxes_->Append(Ref<OutStream>(header.get()));
}

void Jp2FileWriter::PutRow(const SampleDesc *descs, const int *order, int sampleWidth) {
    // Rows beyond the height are ignored, so the closing steps below run only once.
    if (rowsLeft_ <= 0) return;
    encoder_->PutRow(descs, order, sampleWidth);
    if (--rowsLeft_ > 0) return;
    if (jp2_) {
        auto head = MakeRef<ByteBuffer>();
        {
            ByteWriter w{Ref<OutStream>(head.get())};
            // The codestream's length is settled only after the last row, which is why this header
            // is made here and not in the constructor.
            Box(w, uint32_t(8 + encoder_->Length()), "jp2c");
            w.Flush();
        }
        boxes_->Append(Ref<OutStream>(head.get()));
        boxes_->Append(Ref<OutStream>(encoder_->Chunks()));
    }
    // Without an output stream the result stays available through Boxes().
    if (out_) boxes_->WriteTo(*out_);
}

} // namespace ZelkoJ2
