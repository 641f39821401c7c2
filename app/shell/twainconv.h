// The application side of a TWAIN memory transfer as pure functions: the pixel converters
// (black and white, grey, RGB and YUV chunky or planar, paletted), the receiving palette and
// the store of one strip through a row giver. Header-only and free of the program's libraries,
// so that the fuzz target builds alone; twainstrip.h stores into a work area.
#pragma once

#include <algorithm>

#include <windows.h>

#include <cstdint>

namespace twain {

enum PixelType { kBW = 0, kGray = 1, kRGB = 2, kPalette = 3, kYUV = 6 };

// What the transfer's image information gives (the fields the converters use).
struct ImageInfo {
  int width = 0, length = 0;
  int samplesPerPixel = 0;
  int bitsPerSample[8] = {};
  int bitsPerPixel = 0;
  int planar = 0;
  int pixelType = 0;
  int compression = 0;
};

// One strip as DAT_IMAGEMEMXFER describes it (the buffer already locked to a pointer).
struct Strip {
  int compression = 0;
  uint32_t bytesPerRow = 0, columns = 0, rows = 0, xOffset = 0, yOffset = 0, bytesWritten = 0;
  const BYTE *data = nullptr;
  uint32_t length = 0;  // the buffer's length
};

// A sample of n bits (1..8) at a bit position of a row, most significant bit first.
inline int Sample(const BYTE *row, uint64_t bit, int n) {
  int v = 0;
  for (int i = 0; i < n; ++i, ++bit) v = (v << 1) | ((row[bit >> 3] >> (7 - (bit & 7))) & 1);
  return v;
}

// The fixed texts.
inline constexpr const char *kCompressed = "Can't read compressed data.   ";
inline constexpr const char *kIncompatible = "Incompatible TWAIN Source.   ";
inline constexpr const char *kOutOfMemory = "Out of memory.   ";

namespace detail {

inline uint64_t PlaneStride(uint32_t columns, int bits) { return ((uint64_t(columns) * uint64_t(bits) + 31) / 32) * 4; }
inline uint64_t BytePlane(uint32_t columns) { return (uint64_t(columns) + 3) / 4 * 4; }

inline bool ThreeEight(const ImageInfo &i) { return i.bitsPerSample[0] == 8 && i.bitsPerSample[1] == 8 && i.bitsPerSample[2] == 8; }

// the three samples of a colour pixel (RGB or YUV) in the image's layout
inline void ThreeSamples(const ImageInfo &i, const BYTE *row, uint32_t x, uint32_t columns, int s[3]) {
  if (!i.planar) {
    if (detail::ThreeEight(i)) {
      for (int k = 0; k < 3; ++k) s[k] = row[3 * uint64_t(x) + uint64_t(k)];
      return;
    }
    uint64_t bit = uint64_t(x) * uint64_t(i.bitsPerPixel);
    for (int k = 0; k < 3; ++k) {
      s[k] = Sample(row, bit, i.bitsPerSample[k]) << (8 - i.bitsPerSample[k]);
      bit += uint64_t(i.bitsPerSample[k]);
    }
    return;
  }
  if (detail::ThreeEight(i)) {
    for (int k = 0; k < 3; ++k) s[k] = row[detail::BytePlane(columns) * uint64_t(k) + x];
    return;
  }
  uint64_t plane = 0;
  for (int k = 0; k < 3; ++k) {
    s[k] = Sample(row + plane, uint64_t(x) * uint64_t(i.bitsPerSample[k]), i.bitsPerSample[k]) << (8 - i.bitsPerSample[k]);
    plane += detail::PlaneStride(columns, i.bitsPerSample[k]);
  }
}

}  // namespace detail

// Whether any of the first samples-per-pixel sample depths exceeds 8 bits (the transfer is
// then native).
inline bool NeedsNative(const ImageInfo &info) {
  for (int k = 0; k < std::clamp(info.samplesPerPixel, 0, 8); ++k)
    if (info.bitsPerSample[k] > 8) return true;
  return false;
}

// Whether the converters can read the image (memory transfers): 1..8 bits a sample, the pixel
// types BW, GRAY, RGB, PALETTE, YUV, bits per pixel covering the samples, no compression.
inline bool Convertible(const ImageInfo &i) {
  if (i.width <= 0 || i.length <= 0 || i.compression != 0) return false;
  const bool colour = i.pixelType == kRGB || i.pixelType == kYUV;
  if (!colour && i.pixelType != kBW && i.pixelType != kGray && i.pixelType != kPalette) return false;
  const int used = colour ? 3 : 1;
  int sum = 0;
  for (int k = 0; k < used; ++k) {
    if (i.bitsPerSample[k] < 1 || i.bitsPerSample[k] > 8) return false;
    sum += i.bitsPerSample[k];
  }
  // chunky pixels hold their samples; planar ones are read per plane
  return i.bitsPerPixel >= 1 && (i.planar ? colour : i.bitsPerPixel >= sum);
}

// The bytes a strip row of `columns` pixels must hold for the converter to read it.
inline uint64_t RowBytesNeeded(const ImageInfo &i, uint32_t columns) {
  if (columns == 0) return 0;
  const bool colour = i.pixelType == kRGB || i.pixelType == kYUV;
  if (colour && i.planar) {
    if (detail::ThreeEight(i)) return detail::BytePlane(columns) * 2 + columns;
    return detail::PlaneStride(columns, i.bitsPerSample[0]) + detail::PlaneStride(columns, i.bitsPerSample[1]) +
           (uint64_t(columns) * uint64_t(i.bitsPerSample[2]) + 7) / 8;
  }
  if (colour && detail::ThreeEight(i)) return uint64_t(columns) * 3;
  if (i.pixelType == kGray && i.bitsPerSample[0] == 8) return columns;
  if (i.pixelType == kPalette && i.bitsPerSample[0] == 8) return columns;
  // the last pixel's samples end within its bits per pixel
  const int used = colour ? i.bitsPerSample[0] + i.bitsPerSample[1] + i.bitsPerSample[2] : i.bitsPerSample[0];
  return ((uint64_t(columns) - 1) * uint64_t(i.bitsPerPixel) + uint64_t(used) + 7) / 8;
}

// Pixel x of a strip row of `columns` columns as red, green, blue.
inline void ConvertPixel(const ImageInfo &i, const BYTE *row, uint32_t x, uint32_t columns, const PALETTEENTRY *palette,
                  BYTE rgb[3]) {
  switch (i.pixelType) {
    case kBW:
    case kGray: {
      int v = i.pixelType == kGray && i.bitsPerSample[0] == 8
                  ? row[x]
                  : Sample(row, uint64_t(x) * uint64_t(i.bitsPerPixel), i.bitsPerSample[0]) << (8 - i.bitsPerSample[0]);
      rgb[0] = rgb[1] = rgb[2] = BYTE(v);
      return;
    }
    case kPalette: {
      int n = i.bitsPerSample[0] == 8 ? row[x] : Sample(row, uint64_t(x) * uint64_t(i.bitsPerPixel), i.bitsPerSample[0]);
      const PALETTEENTRY e = palette ? palette[n & 255] : PALETTEENTRY{};
      rgb[0] = e.peRed;
      rgb[1] = e.peGreen;
      rgb[2] = e.peBlue;
      return;
    }
    case kRGB: {
      int s[3];
      detail::ThreeSamples(i, row, x, columns, s);
      rgb[0] = BYTE(s[0]);
      rgb[1] = BYTE(s[1]);
      rgb[2] = BYTE(s[2]);
      return;
    }
    case kYUV: {
      int s[3];
      detail::ThreeSamples(i, row, x, columns, s);
      const int y = s[0], s2 = s[1], s3 = s[2];
      rgb[0] = BYTE(std::min(y + s2, 255));
      rgb[1] = BYTE(std::max(y - ((521 * s3 + 191 * s2 + 512) >> 10), 0));
      rgb[2] = BYTE(std::min(y + s3, 255));
      return;
    }
    default: rgb[0] = rgb[1] = rgb[2] = 0;
  }
}

// The receiving palette from DAT_PALETTE8: RGB (0) and grey (1) taken as they are, CMY (2)
// inverted; another type is an incompatible source (false).
inline bool TakePalette(int paletteType, const BYTE (*colors)[3], int count, PALETTEENTRY out[256]) {
  if (paletteType < 0 || paletteType > 2 || !colors) return false;
  count = std::clamp(count, 0, 256);
  for (int n = 0; n < 256; ++n) {
    BYTE c[3] = {};
    if (n < count)
      for (int k = 0; k < 3; ++k) c[k] = paletteType == 2 ? BYTE(255 - colors[n][k]) : colors[n][k];
    out[n] = PALETTEENTRY{c[0], c[1], c[2], 0};
  }
  return true;
}

// The strip's rows through a row giver (image row -> its 24-bit B, G, R bytes, or null when it
// cannot be reached); the checks and texts of StoreStrip.
template <class RowOf>
const char *StoreStripRows(const ImageInfo &info, const Strip &s, const PALETTEENTRY *palette, RowOf rowOf) {
  if (s.compression != 0) return kCompressed;
  if (!Convertible(info)) return kIncompatible;
  // every row must hold the strip's columns as the converter reads them
  if (s.bytesPerRow == 0 || s.bytesPerRow < RowBytesNeeded(info, s.columns)) return kIncompatible;
  const uint64_t rows = std::min<uint64_t>(s.bytesWritten / s.bytesPerRow, s.rows);
  if (!s.data || uint64_t(s.length) < uint64_t(s.bytesPerRow) * rows) return kIncompatible;
  const int64_t x0 = std::max<int64_t>(s.xOffset, 0), x1 = std::min<int64_t>(int64_t(s.xOffset) + s.columns, info.width);
  const int64_t y0 = std::max<int64_t>(s.yOffset, 0), y1 = std::min<int64_t>(int64_t(s.yOffset) + int64_t(rows), info.length);
  for (int64_t y = y0; y < y1; ++y) {
    const BYTE *src = s.data + uint64_t(y - s.yOffset) * s.bytesPerRow;
    BYTE *dst = rowOf(int(y));
    if (!dst) return kOutOfMemory;
    for (int64_t x = x0; x < x1; ++x) {
      BYTE rgb[3];
      // the strip's own column: image column x lies XOffset columns into the strip
      ConvertPixel(info, src, uint32_t(x - s.xOffset), s.columns, palette, rgb);
      dst[3 * x] = rgb[2];
      dst[3 * x + 1] = rgb[1];
      dst[3 * x + 2] = rgb[0];
    }
  }
  return nullptr;
}

}  // namespace twain
