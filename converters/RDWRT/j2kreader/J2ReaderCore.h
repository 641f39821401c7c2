// The reader front end: the file stream, the output layout chosen from the image
// description, and rows handed out from the top, decoded a row of tiles at a time as
// they are asked for.
#pragma once

#include <convapi.h>

#include <cstdint>
#include <vector>

#include "ZelkoJ2_Decoder.h"

namespace j2kr {

// Largest image (bytes of all its rows) the reader delivers; the fuzz target lowers it.
extern int64_t g_maxRowBuffer;

// Reading an open file handle; after the file's last byte come two bytes 0xFF.
class FileInStream : public ZelkoJ2::InStream {
public:
    explicit FileInStream(INT file);
    int64_t Length() const override { return size_ + 2; }

protected:
    size_t ReadSource(uint8_t *buffer, size_t count) override;
    bool SeekSource(int64_t pos) override;

private:
    INT file_;
    int64_t size_ = 0;
    int64_t pos_ = 0;
};

class Decoder {
public:
    // Reads the headers and chooses the layout; throws the codec's exceptions.
    explicit Decoder(ZelkoJ2::Ref<ZelkoJ2::InStream> in);
    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Colour() const { return colour_; }
    bool Alpha() const { return alpha_; }
    bool Palette() const { return dec_->HasPalette(); }
    int BytesPerPixel() const { return bytesPerPixel_; }
    int BytesPerRow() const { return bytesPerRow_; }
    int HorizontalResolution() const;
    int VerticalResolution() const;
    bool HasResolution() const { return dec_->HasResolution(); }
    // R[256], G[256], B[256] of a palette image (planes past the entries are zero).
    void FillPalette(BYTE *planes) const;
    // Reads the codestream's tile-parts and checks that the image can be rendered.
    void StartDecoding();
    // Delivers the next row (rows past the image, and parts no tile covers, are zero).
    void NextRow(BYTE *dst);
    // Fills the loader's records.
    void FillRecord(ConvImageRecord &rec) const;
    void FillInfo(ConvImageInfo &info) const;

private:
    ZelkoJ2::Ref<ZelkoJ2::InStream> in_;
    ZelkoJ2::Ref<ZelkoJ2::FullSeqDecoder> dec_;
    int width_ = 0, height_ = 0;
    bool colour_ = false, alpha_ = false;
    int bytesPerPixel_ = 0, bytesPerRow_ = 0, channels_ = 0, bytesPerSample_ = 1;
    int position_[4] = {0, 0, 0, 0};  // output place of each component
    int paletteColumn_[3] = {0, 1, 2};
    bool started_ = false;
    int nextRow_ = 0;
};

// The codec's failures as converter results.
template <class F>
ConvResult Guard(F &&f) {
    try {
        f();
        return CONV_OK;
    } catch (const ZelkoJ2::FormatError &) {
        return CONV_READ_ERROR;
    } catch (const ZelkoJ2::InStreamError &) {
        return CONV_READ_ERROR;
    } catch (const ZelkoJ2::NotSupportedError &) {
        return CONV_NOT_SUPPORTED;
    } catch (const ZelkoJ2::NotImplementedError &) {
        return CONV_NOT_SUPPORTED;
    } catch (...) {
        return CONV_FAILURE;
    }
}

} // namespace j2kr
