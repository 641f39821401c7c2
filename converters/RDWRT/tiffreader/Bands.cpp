// Band assembly: turns the strips or tiles of an image into the top-down rows
// the loader asks for, with the sample and colour conversions.
#include "TiffCore.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace tiffrd {

namespace {
// Below the C heap's threshold for mapping blocks of their own: the buffer comes from
// the heap, whose pages are used again, instead of fresh pages that cost a fault each.
const size_t kAheadBytes = size_t(64) << 10;
}  // namespace

// Derives the delivered format, the conversion, the reading mode and the band height from the
// parsed image fields. The steps build on each other: the colour type sets outSamples, that
// decides conv, conv decides mode, and the row sizes give rowsPerBand. BandReader relies on these
// results, so this has to run before Setup.
void ChooseLayout(ImageDesc &d) {
  const bool cmyk = d.photometric == 5;
  d.colorBits = uint32_t(d.colorSamples) * d.bits;
  d.storedBits = uint32_t(d.samples) * d.bits;
  d.outBits = cmyk ? 24 : d.colorBits;
  switch (d.photometric) {
    // Grey with any extra samples is delivered as two samples; a third or later one is dropped by
    // kConvExtraSamples.
    case 0: case 1: case 4: d.colorType = d.samples >= 2 ? 4 : 0; break;
    case 3: d.colorType = 2; break;
    case 5: d.colorType = 3; break;
    default: d.colorType = d.samples < 4 ? 3 : 5; break;
  }
  if (cmyk) d.outSamples = 3;
  else if (d.colorType == 4) d.outSamples = 2;
  else if (d.colorType == 5) d.outSamples = 4;
  else d.outSamples = d.colorSamples;
  // Layouts without a defined delivery.
  if (cmyk && d.bits != 8) Raise(kErrBitsCombination);
  if (d.planar && (d.colorType == 4 || d.colorType == 5)) Raise(kErrBitsCombination);
  if (d.ycbcr && d.bits == 16 && d.colorType == 5) Raise(kErrBitsCombination);

  d.outBitsPerPixel = uint16_t(d.outBits);
  d.fileBitsPerPixel = uint16_t(std::min<uint32_t>(d.storedBits, 0xFFFF));
  const size_t tw = d.tileWidth;
  const unsigned sampleBytes = d.bits / 8;
  // Without alpha, each tile's row is rounded up to whole bytes before multiplying by the tiles
  // across, so every column starts on a byte. With 1 bit, tiles 10 wide and 3 across, that is 2 *
  // 3 = 6 bytes.
  if (d.colorType == 4) d.outRowBytes = size_t(d.paddedWidth) * 2 * sampleBytes;
  else if (d.colorType == 5) d.outRowBytes = size_t(d.paddedWidth) * 4 * sampleBytes;
  else d.outRowBytes = (size_t(d.outBits) * tw + 7) / 8 * d.across;
  // In planar files a strip or tile holds one sample per pixel, so its row is sized by bits rather
  // than storedBits.
  d.unitRowBytes = d.planar ? (size_t(d.bits) * tw + 7) / 8 : (size_t(d.storedBits) * tw + 7) / 8;

  // CMYK is tested before planes because its conversion handles both chunky and planar input; the
  // mode below still follows the number of planes.
  if (cmyk) d.conv = kConvCmyk;
  else if (d.planes > 1) d.conv = kConvPlanar;
  else if (d.samples > d.outSamples) d.conv = kConvExtraSamples;
  else d.conv = kConvNone;

  if (d.across == 1) {
    if (d.conv == kConvNone && d.compression == kNone && !d.planar) {
      // Strips count as contiguous when each starts exactly where a full previous one ends. With
      // 100-byte rows and 8 rows a strip, offsets 1000, 1800, 2600 qualify, while 1000, 1800, 2700
      // fall back to reading strip by strip.
      bool contiguous = true;
      const uint64_t step = uint64_t(d.unitRowBytes) * d.tileLength;
      for (size_t i = 1; i < d.offsets.size() && contiguous; ++i)
        contiguous = uint64_t(d.offsets[i]) == d.offsets[i - 1] + step;
      d.mode = contiguous ? kDirectContiguous : kDirectByStrip;
    } else if (d.conv == kConvNone) {
      d.mode = kStripsChunky;
    } else if (d.planes > 1) {
      d.mode = kStripsPlanar;
    } else {
      d.mode = kStripsConverting;
    }
  } else {
    if (d.conv == kConvNone) d.mode = kTilesChunky;
    else if (d.planes > 1) d.mode = kTilesPlanar;
    else d.mode = kTilesConverting;
  }
  d.invert = d.photometric == 0;
  // A band aims to stay within 32512 bytes, both as delivered and in each staging buffer. Rows of
  // 1000 bytes give 32 rows; a row of 40000 bytes gives 0, which is raised to 1 so that ReadBand
  // always advances.
  size_t staged = (d.planes > 1 || d.conv != kConvNone) ? d.unitRowBytes * d.across : 0;
  size_t rowBytes = std::max(d.outRowBytes, staged);
  uint32_t rows = uint32_t(std::min<size_t>(32512 / std::max<size_t>(rowBytes, 1), d.height));
  d.rowsPerBand = std::max<uint32_t>(rows, 1);
}

BandReader::BandReader(ImageDesc &d, FileReader &f) : d_(d), f_(f) {}

// Allocates only what the chosen mode uses, and must run before the first ReadBand. Running out of
// memory is reported through Raise like the other errors.
void BandReader::Setup() {
  try {
    const size_t stride = d_.unitRowBytes * d_.across;
    if (d_.mode == kDirectContiguous) {
      f_.Seek(d_.offsets[0]);
      pos_ = d_.offsets[0];
      ahead_.resize(std::min<size_t>(kAheadBytes, d_.outRowBytes * d_.height));
      aheadLen_ = 0;
      return;
    }
    if (d_.mode == kDirectByStrip) return;
    // A band crosses all tiles side by side, so every column of every plane gets its own decoder,
    // which can carry on in the next band. Four tiles across and three planes make 12.
    const size_t n = size_t(d_.across) * d_.planes;
    dec_.clear();
    for (size_t i = 0; i < n; ++i) dec_.push_back(MakeDecoder(d_, f_));
    // UINT32_MAX marks a decoder that has not produced any row yet.
    expected_.assign(n, UINT32_MAX);
    if (d_.planes > 1) {
      planeBuf_.resize(d_.planes);
      for (auto &b : planeBuf_) b.assign(stride * d_.rowsPerBand, 0);
    } else if (d_.conv != kConvNone) {
      stage_.assign(stride * d_.rowsPerBand, 0);
    }
    scratch_.assign(d_.unitRowBytes, 0);
  } catch (const std::bad_alloc &) {
    Raise(kNoMemory);
  }
}

void BandReader::SwapRow(uint8_t *row, size_t bytes) {
  for (size_t i = 0; i + 1 < bytes; i += 2) std::swap(row[i], row[i + 1]);
}

void BandReader::DecodeOne(RowDecoder &dec, uint8_t *dst) {
  dec.DecodeRow(dst, d_.tileWidth, d_.unitRowBytes);
  // The predictor is undone while samples are still in file byte order, which is why it is told
  // bigEndian; swapping first would make it add up the wrong bytes.
  if (d_.predictor)
    UndoPredictor(dst, d_.tileWidth, d_.bits, d_.planar ? 1 : d_.samples, d_.bigEndian);
  if (d_.bits == 16 && d_.bigEndian) SwapRow(dst, d_.unitRowBytes);
}

// Decodes rows of one tile column of one plane, going down through as many units as needed. Rows
// land spacing bytes apart, so neighbouring columns can fill the same output rows.
void BandReader::ReadUnitRows(uint8_t *dst, uint32_t firstRow, uint32_t rows, size_t spacing,
                              unsigned plane, unsigned column) {
  const uint32_t tl = d_.tileLength;
  // Units are numbered left to right, then down, then plane by plane. With 4 across, 3 down and
  // length 16, row 20 of column 2 in plane 1 is unit 4 + 2 + 12 = 18, at its row 4.
  size_t unit = size_t(firstRow / tl) * d_.across + column + size_t(plane) * d_.across * d_.down;
  uint32_t rowInUnit = firstRow % tl;
  const size_t di = size_t(plane) * d_.across + column;
  RowDecoder &dec = *dec_[di];
  if (rowInUnit != 0 && expected_[di] != firstRow) {
    // Not where the last band stopped: decode the unit again from its top.
    dec.Start(d_.offsets[unit]);
    // Decoders only move forward a row at a time, so the rows above the wanted one are decoded
    // into scratch_ and thrown away.
    for (uint32_t i = 0; i < rowInUnit; ++i) DecodeOne(dec, scratch_.data());
  }
  while (rows) {
    if (rowInUnit == 0) dec.Start(d_.offsets[unit]);
    uint32_t k = std::min(rows, tl - rowInUnit);
    for (uint32_t i = 0; i < k; ++i) {
      DecodeOne(dec, dst);
      dst += spacing;
    }
    rows -= k;
    firstRow += k;
    unit += d_.across;
    rowInUnit = 0;
  }
  // Remembers the row after the last one decoded, so a band that follows on directly continues
  // without a restart.
  expected_[di] = firstRow;
}

void BandReader::ReadBand(uint8_t *dst, uint32_t firstRow, uint32_t rowCount) {
  // The sum is made in 64 bits so that a large firstRow cannot wrap round and pass the check.
  if (uint64_t(firstRow) + rowCount > d_.height) Raise(kUnexpected);
  if (d_.lab) Raise(kErrLab);
  while (rowCount) {
    // The staging buffers hold rowsPerBand rows, so a larger request is split into chunks of at
    // most that many.
    uint32_t n = std::min(rowCount, d_.rowsPerBand);
    ReadChunk(dst, firstRow, n);
    ColourConvert(dst, n);
    dst += size_t(n) * d_.outRowBytes;
    firstRow += n;
    rowCount -= n;
  }
}

// The image data of the direct contiguous mode is read a megabyte at a time and
// handed out band by band.
void BandReader::ReadAhead(uint8_t *dst, uint64_t at, size_t n) {
  const uint64_t end = d_.offsets[0] + uint64_t(d_.outRowBytes) * d_.height;
  while (n) {
    if (at >= aheadAt_ && at < aheadAt_ + aheadLen_) {
      const size_t k = std::min<uint64_t>(n, aheadAt_ + aheadLen_ - at);
      std::memcpy(dst, ahead_.data() + (at - aheadAt_), k);
      dst += k;
      at += k;
      n -= k;
      continue;
    }
    // pos_ mirrors the file position, which saves the seek when reads follow each other.
    if (at != pos_) f_.Seek(at);
    if (n >= ahead_.size()) {  // a band as large as the read-ahead goes straight in
      f_.ReadBytes(dst, n);
      pos_ = at + n;
      return;
    }
    // Reads ahead to the end of the image data at most, but never asks for less than the caller
    // still needs. With a 65536-byte buffer and 32512-byte bands, the third band takes its first
    // 512 bytes from the old buffer and 32000 from the refill.
    const size_t want = size_t(std::max<uint64_t>(n, std::min<uint64_t>(ahead_.size(), end - at)));
    const size_t got = f_.source().Read(ahead_.data(), want);
    pos_ = at + got;
    aheadAt_ = at;
    aheadLen_ = got;
    // A short read is accepted as long as it covers this request; the next pass of the loop copies
    // from the buffer.
    if (got < n) Raise(kErrEof);
  }
}

void BandReader::ReadChunk(uint8_t *dst, uint32_t firstRow, uint32_t rows) {
  const size_t orb = d_.outRowBytes;
  const bool swap16 = d_.bits == 16 && d_.bigEndian;
  switch (d_.mode) {
    case kDirectContiguous: {
      ReadAhead(dst, d_.offsets[0] + uint64_t(firstRow) * orb, orb * rows);
      if (swap16) SwapRow(dst, orb * rows);
      return;
    }
    case kDirectByStrip: {
      uint8_t *p = dst;
      uint32_t row = firstRow, left = rows;
      while (left) {
        uint32_t strip = row / d_.tileLength, in = row % d_.tileLength;
        // Takes what is left of the current strip at most. With 8 rows a strip, 10 rows from row 6
        // become 2 rows of strip 0 and 8 of strip 1.
        uint32_t k = std::min(left, d_.tileLength - in);
        f_.Seek(d_.offsets[strip] + uint64_t(in) * orb);
        f_.ReadBytes(p, orb * k);
        p += orb * k;
        row += k;
        left -= k;
      }
      if (swap16) SwapRow(dst, orb * rows);
      return;
    }
    // Nothing needs converting here, so each column decodes straight into its place in the output
    // rows.
    case kStripsChunky: case kTilesChunky:
      for (unsigned c = 0; c < d_.across; ++c)
        ReadUnitRows(dst + c * d_.unitRowBytes, firstRow, rows, orb, 0, c);
      return;
    default: break;
  }
  const size_t stride = d_.unitRowBytes * d_.across;
  const uint8_t *src[64] = {};
  for (unsigned p = 0; p < d_.planes; ++p) {
    uint8_t *buf = d_.planes > 1 ? planeBuf_[p].data() : stage_.data();
    for (unsigned c = 0; c < d_.across; ++c)
      ReadUnitRows(buf + c * d_.unitRowBytes, firstRow, rows, stride, p, c);
    src[p] = buf;
  }
  Convert(src, stride, dst, rows);
}

void BandReader::Convert(const uint8_t *const *src, size_t stride, uint8_t *dst, uint32_t rows) {
  const uint32_t w = d_.paddedWidth;
  const unsigned b = d_.bits / 8;
  const unsigned s = d_.samples, o = d_.outSamples;
  for (uint32_t r = 0; r < rows; ++r) {
    uint8_t *out = dst + r * d_.outRowBytes;
    const size_t at = r * stride;
    switch (d_.conv) {
      case kConvExtraSamples: {
        const uint8_t *in = src[0] + at;
        // Keeps the first o of the s samples in each pixel and skips the rest.
        for (uint32_t x = 0; x < w; ++x) std::memcpy(out + size_t(x) * o * b, in + size_t(x) * s * b, o * b);
        break;
      }
      case kConvPlanar:
        for (unsigned p = 0; p < o; ++p) {
          const uint8_t *in = src[p] + at;
          if (b == 1) {
            for (uint32_t x = 0; x < w; ++x) out[size_t(x) * o + p] = in[x];
          } else {
            for (uint32_t x = 0; x < w; ++x) std::memcpy(out + (size_t(x) * o + p) * 2, in + size_t(x) * 2, 2);
          }
        }
        break;
      case kConvCmyk:
        for (uint32_t x = 0; x < w; ++x) {
          unsigned c, m, y, k;
          if (d_.planes > 1) {
            c = src[0][at + x];
            m = src[1][at + x];
            y = src[2][at + x];
            k = src[3][at + x];
          } else {
            const uint8_t *px = src[0] + at + size_t(x) * s;
            c = px[0];
            m = px[1];
            y = px[2];
            k = px[3];
          }
          // Each ink is combined with black and inverted: c = 100 and k = 55 give 155 * 200 / 255
          // = 121.
          out[size_t(x) * 3] = uint8_t((255 - c) * (255 - k) / 255);
          out[size_t(x) * 3 + 1] = uint8_t((255 - m) * (255 - k) / 255);
          out[size_t(x) * 3 + 2] = uint8_t((255 - y) * (255 - k) / 255);
        }
        break;
      case kConvNone: break;
    }
  }
}

// Works in place on rows already in the delivered layout, including the padding columns. It comes
// after any byte swap, since the 16-bit YCbCr arithmetic needs native values.
void BandReader::ColourConvert(uint8_t *dst, uint32_t rows) {
  const size_t bytes = d_.outRowBytes * rows;
  if (d_.invert) {
    if (d_.colorType == 4) {
      // Only the grey samples: the alpha is not a WhiteIsZero value.
      const unsigned b = d_.bits / 8;
      for (size_t i = 0; i + 2 * b <= bytes; i += 2 * b)
        for (unsigned k = 0; k < b; ++k) dst[i + k] = uint8_t(~dst[i + k]);
    } else {
      // Flipping all bits equals maximum minus value at any sample depth, so packed samples need
      // no unpacking.
      for (size_t i = 0; i < bytes; ++i) dst[i] = uint8_t(~dst[i]);
    }
  }
  if (d_.ycbcr) {
    const unsigned stride = d_.outSamples;
    const int64_t kR = d_.kR, kB = d_.kB, kY = d_.kY, kRG = d_.kRG, kBG = d_.kBG;
    const size_t pixels = size_t(d_.paddedWidth) * rows;
    if (d_.bits == 8) {
      for (size_t i = 0; i < pixels; ++i) {
        uint8_t *p = dst + i * stride;
        int64_t Y = p[0], Cb = p[1], Cr = p[2];
        // The factors are scaled by 256: with kR = 359, Y = 100 and Cr = 178, R is 100 + 50 * 359
        // / 256 = 170. Signed 64-bit values let the differences go negative.
        int64_t R = Y + (Cr - 128) * kR / 256;
        int64_t B = Y + (Cb - 128) * kB / 256;
        // Green is worked out from the unclamped R and B; clamping them first would shift it for
        // colours out of range.
        int64_t G = (Y * kY - R * kRG - B * kBG) / 256;
        p[0] = uint8_t(std::clamp<int64_t>(R, 0, 255));
        p[1] = uint8_t(std::clamp<int64_t>(G, 0, 255));
        p[2] = uint8_t(std::clamp<int64_t>(B, 0, 255));
      }
    } else {
      for (size_t i = 0; i < pixels; ++i) {
        uint8_t *px = dst + i * stride * 2;
        uint16_t p[3];
        // Copying through a local array avoids reading 16-bit values from a byte buffer that may
        // not be aligned.
        std::memcpy(p, px, 6);
        int64_t Y = p[0], Cb = p[1], Cr = p[2];
        int64_t R = Y + (Cr - 32767) * kR / 256;
        int64_t B = Y + (Cb - 32767) * kB / 256;
        int64_t G = (Y * kY - R * kRG - B * kBG) / 256;
        p[0] = uint16_t(std::clamp<int64_t>(R, 0, 65535));
        p[1] = uint16_t(std::clamp<int64_t>(G, 0, 65535));
        p[2] = uint16_t(std::clamp<int64_t>(B, 0, 65535));
        std::memcpy(px, p, 6);
      }
    }
  }
}

}  // namespace tiffrd
