/*
 * Turns a JPEG 2000 file behind a host file handle into rows of interleaved samples. The Decoder
 * constructor reads the headers and accepts only 8-bit indices with an sRGB palette, or greyscale
 * and sRGB of 8 or 16 bits with optional opacity; other layouts raise NotSupportedError. The Fill
 * methods report what it worked out and do not need decoding to have started. StartDecoding must
 * come before NextRow, which delivers one row a call from the top down. FileInStream supplies the
 * decoder with bytes and keeps its own position.
 */
#include "J2ReaderCore.h"

#include <convio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace ZelkoJ2;

namespace j2kr {

int64_t g_maxRowBuffer = int64_t(1) << 31;

FileInStream::FileInStream(INT file) : file_(file) {
    long size = convio::Size(file);
    // If the size cannot be found the file is treated as empty.
    size_ = size < 0 ? 0 : size;
}

size_t FileInStream::ReadSource(uint8_t *buffer, size_t count) {
    if (count == 0) return 0;
    if (pos_ < size_) {
        // A single read is capped at 1 GiB, so the count fits in UINT and the result in long.
        UINT want = UINT(std::min<int64_t>(int64_t(count), std::min<int64_t>(size_ - pos_, 0x40000000)));
        long n = convio::Read(file_, buffer, want);
        if (n <= 0) return 0;
        // The position moves by what was really read; a short read is passed on and the caller can
        // ask again.
        pos_ += n;
        return size_t(n);
    }
    // The stream appears two bytes longer than the file. For a file of 100 bytes, positions 100
    // and 101 each give 0xFF, one a call, and position 102 is the end.
    if (pos_ < size_ + 2) {
        *buffer = 0xFF;
        ++pos_;
        return 1;
    }
    return 0;
}

bool FileInStream::SeekSource(int64_t pos) {
    if (pos < 0 || pos > size_ + 2) return false;
    // A position in the two added bytes is valid, but the handle itself goes no further than the
    // real end. pos_ keeps the requested position and changes only after a successful seek.
    int64_t target = std::min(pos, size_);
    if (convio::Seek(file_, long(target), 0) != long(target)) return false;
    pos_ = pos;
    return true;
}

namespace {
[[noreturn]] void Refuse(int line) { NotSupportedError::Raise("J2ReaderCore", line); }
} // namespace

Decoder::Decoder(Ref<InStream> in) : in_(std::move(in)) {
    dec_ = MakeRef<FullSeqDecoder>(in_, false);
    Rect a = dec_->ImageArea();
    width_ = a.Width();
    height_ = a.Height();
    const auto &comps = dec_->Components();
    const auto &chans = dec_->Channels();
    int depth = 8;
    if (dec_->HasPalette()) {
        if (dec_->ColourSpace() != kSRGB) Refuse(__LINE__);
        const ZelkoJ2::Palette &p = dec_->GetPalette();
        if (comps.size() != 1 || comps[0].isSigned || comps[0].depth != 8 || p.columns.size() != 3 ||
            p.entries.size() > 256)
            Refuse(__LINE__);
        for (auto &c : p.columns)
            if (c.isSigned || c.depth != 8) Refuse(__LINE__);
        // Counts the channels assigned to red, green and blue. Each must occur exactly once, so a
        // missing or doubled colour is refused.
        int found[3] = {0, 0, 0};
        for (auto &ch : chans) {
            if (ch.type != kChannelColour || ch.associations.empty()) continue;
            int as = ch.associations[0];
            if (as < 1 || as > 3) continue;
            if (!ch.mapped || ch.component != 0) Refuse(__LINE__);
            paletteColumn_[as - 1] = ch.paletteColumn;
            ++found[as - 1];
        }
        for (int f : found)
            if (f != 1) Refuse(__LINE__);
        channels_ = 1;
        colour_ = true;
    } else if (dec_->ColourSpace() == kGreyscale || dec_->ColourSpace() == kSRGB) {
        int colours = dec_->ColourSpace() == kSRGB ? 3 : 1;
        int seen[4] = {0, 0, 0, 0};
        for (auto &ch : chans) {
            if (ch.mapped) Refuse(__LINE__);
            if (ch.type == kChannelColour) {
                if (ch.associations.size() != 1) Refuse(__LINE__);
                int as = ch.associations[0];
                // The increment yields the old count, so a second channel for the same colour is
                // refused.
                if (as < 1 || as > colours || seen[as - 1]++) Refuse(__LINE__);
                // The cast turns a negative component number into a huge one, so this single test
                // covers both ends of the range.
                if (size_t(ch.component) >= 4) Refuse(__LINE__);
                position_[ch.component] = as - 1;
            } else if (ch.type == kChannelOpacity) {
                if (ch.associations.size() != 1 || ch.associations[0] != 0 || alpha_) Refuse(__LINE__);
                alpha_ = true;
                if (size_t(ch.component) >= 4) Refuse(__LINE__);
                // Opacity goes behind the colours: position 1 in grey pictures, 3 in RGB.
                position_[ch.component] = colours;
            }
        }
        for (int i = 0; i < colours; ++i)
            if (!seen[i]) Refuse(__LINE__);
        channels_ = colours + (alpha_ ? 1 : 0);
        // Components and channels must match in number, so a component without a role is refused.
        if (int(comps.size()) != channels_) Refuse(__LINE__);
        depth = comps[0].depth;
        for (auto &c : comps)
            if (c.isSigned || c.depth != depth) Refuse(__LINE__);
        if (depth != 8 && depth != 16) Refuse(__LINE__);
        colour_ = colours == 3;
    } else {
        Refuse(__LINE__);
    }
    bytesPerSample_ = depth / 8;
    bytesPerPixel_ = bytesPerSample_ * channels_;
    // The product is formed in 64 bits, since bytesPerRow_ has to fit in an int.
    if (int64_t(width_) * bytesPerPixel_ > INT32_MAX) Refuse(__LINE__);
    bytesPerRow_ = width_ * bytesPerPixel_;
}

int Decoder::HorizontalResolution() const {
    ResolutionHalf h = dec_->Horizontal();
    // The file gives points per metre as a fraction with a power of ten. Dividing by 100 gives
    // points per centimetre, and 0.5 rounds: 11811 / 100 + 0.5 becomes 118.
    return int(std::pow(10.0, h.exponent) * h.numerator / (double(h.denominator) * 100) + 0.5);
}

int Decoder::VerticalResolution() const {
    ResolutionHalf v = dec_->Vertical();
    return int(std::pow(10.0, v.exponent) * v.numerator / (double(v.denominator) * 100) + 0.5);
}

void Decoder::FillPalette(BYTE *planes) const {
    // Entries past the palette's count are zero rather than left as they were.
    std::memset(planes, 0, 768);
    const ZelkoJ2::Palette &p = dec_->GetPalette();
    // Each colour fills its own plane of 256 bytes. paletteColumn_ picks the file's column for it,
    // so the columns may be stored in any order.
    for (size_t i = 0; i < p.entries.size() && i < 256; ++i)
        for (int k = 0; k < 3; ++k) planes[256 * k + i] = BYTE(p.entries[i][size_t(paletteColumn_[k])]);
}

void Decoder::StartDecoding() {
    if (started_) return;
    started_ = true;
    // The size is checked before Prepare, so an oversized picture is refused before decoding
    // begins.
    if (int64_t(height_) * bytesPerRow_ > g_maxRowBuffer) OutOfMemoryError::Raise("J2ReaderCore", __LINE__);
    dec_->Prepare();
}

void Decoder::NextRow(BYTE *dst) {
    // Zero first: a row that a damaged file leaves undecoded comes out black, never as
    // stale memory.
    std::memset(dst, 0, size_t(bytesPerRow_));
    // Calls before the start or after the last row leave the row zeroed and raise no error.
    if (!started_ || nextRow_ >= height_) return;
    size_t n = dec_->Components().size();
    OutputDesc out[4];
    // Each component is written straight to its place in the pixel. In 16-bit RGBA, position 2
    // starts at byte 4 and advances 8 bytes a pixel.
    for (size_t c = 0; c < n && c < 4; ++c) out[c] = OutputDesc{dst + position_[c] * bytesPerSample_, bytesPerPixel_, bytesPerRow_};
    dec_->RenderRows(nextRow_, nextRow_ + 1, out, bytesPerSample_);
    // The row counts as delivered only once RenderRows has returned without throwing.
    ++nextRow_;
}

void Decoder::FillRecord(ConvImageRecord &rec) const {
    rec.width = width_;
    rec.height = height_;
    int bits = bytesPerPixel_ * 8;
    rec.fileBitsPerPixel = WORD(bits);
    if (!colour_) rec.colorType = alpha_ ? CONV_GREY_ALPHA : CONV_GREY;
    else if (Palette()) rec.colorType = CONV_PALETTE;
    else rec.colorType = alpha_ ? CONV_RGB_ALPHA : CONV_RGB;
    // bitsPerPixel leaves out the opacity while fileBitsPerPixel includes it: 8-bit RGBA gives 24
    // and 32, 16-bit grey with opacity gives 16 and 32.
    if (rec.colorType == CONV_GREY_ALPHA) bits /= 2;
    else if (rec.colorType == CONV_RGB_ALPHA) bits = bits / 4 * 3;
    rec.bitsPerPixel = WORD(bits);
    rec.planes = 1;
    rec.accessOffered = CONV_ACCESS_TOPDOWN;
    rec.rowDirection = CONV_ROWS_TOPDOWN;
    rec.fixedBands = 0;
    rec.rowsPerBand = 1;
    rec.bytesPerRow = bytesPerRow_;
    rec.layoutFlag1 = 0;
    rec.bgrOrder = 0;
    rec.xResolution = HorizontalResolution();
    rec.yResolution = VerticalResolution();
    rec.resolutionUnit = HasResolution() ? CONV_RES_CM : CONV_RES_NONE;
}

void Decoder::FillInfo(ConvImageInfo &info) const {
    std::snprintf(info.formatText, sizeof info.formatText, "%s", "JPEG 2000");
    std::snprintf(info.compressionText, sizeof info.compressionText, "%s", "Baseline JPEG 2000 Codestream");
    info.width = width_;
    info.height = height_;
    info.colorClass = !colour_ ? CONV_GREY : (Palette() ? CONV_PALETTE : CONV_RGB);
    info.bitsPerPixel = WORD(bytesPerPixel_ * 8);
    info.resolutionUnit = HasResolution() ? CONV_RES_CM : CONV_RES_NONE;
    info.xResolution = HorizontalResolution();
    info.yResolution = VerticalResolution();
}

} // namespace j2kr
