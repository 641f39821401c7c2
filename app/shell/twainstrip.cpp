// TWAIN memory transfers: converters, palette and strip store (twainstrip.h).
#include "twainstrip.h"

#include <algorithm>

namespace twain {

namespace {

uint64_t PlaneStride(uint32_t columns, int bits) { return ((uint64_t(columns) * uint64_t(bits) + 31) / 32) * 4; }
uint64_t BytePlane(uint32_t columns) { return (uint64_t(columns) + 3) / 4 * 4; }

bool ThreeEight(const ImageInfo &i) { return i.bitsPerSample[0] == 8 && i.bitsPerSample[1] == 8 && i.bitsPerSample[2] == 8; }

// the three samples of a colour pixel (RGB or YUV) in the image's layout
void ThreeSamples(const ImageInfo &i, const BYTE *row, uint32_t x, uint32_t columns, int s[3]) {
  if (!i.planar) {
    if (ThreeEight(i)) {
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
  if (ThreeEight(i)) {
    for (int k = 0; k < 3; ++k) s[k] = row[BytePlane(columns) * uint64_t(k) + x];
    return;
  }
  uint64_t plane = 0;
  for (int k = 0; k < 3; ++k) {
    s[k] = Sample(row + plane, uint64_t(x) * uint64_t(i.bitsPerSample[k]), i.bitsPerSample[k]) << (8 - i.bitsPerSample[k]);
    plane += PlaneStride(columns, i.bitsPerSample[k]);
  }
}

}  // namespace

bool NeedsNative(const ImageInfo &info) {
  for (int k = 0; k < std::clamp(info.samplesPerPixel, 0, 8); ++k)
    if (info.bitsPerSample[k] > 8) return true;
  return false;
}

bool Convertible(const ImageInfo &i) {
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

uint64_t RowBytesNeeded(const ImageInfo &i, uint32_t columns) {
  if (columns == 0) return 0;
  const bool colour = i.pixelType == kRGB || i.pixelType == kYUV;
  if (colour && i.planar) {
    if (ThreeEight(i)) return BytePlane(columns) * 2 + columns;
    return PlaneStride(columns, i.bitsPerSample[0]) + PlaneStride(columns, i.bitsPerSample[1]) +
           (uint64_t(columns) * uint64_t(i.bitsPerSample[2]) + 7) / 8;
  }
  if (colour && ThreeEight(i)) return uint64_t(columns) * 3;
  if (i.pixelType == kGray && i.bitsPerSample[0] == 8) return columns;
  if (i.pixelType == kPalette && i.bitsPerSample[0] == 8) return columns;
  // the last pixel's samples end within its bits per pixel
  const int used = colour ? i.bitsPerSample[0] + i.bitsPerSample[1] + i.bitsPerSample[2] : i.bitsPerSample[0];
  return ((uint64_t(columns) - 1) * uint64_t(i.bitsPerPixel) + uint64_t(used) + 7) / 8;
}

void ConvertPixel(const ImageInfo &i, const BYTE *row, uint32_t x, uint32_t columns, const PALETTEENTRY *palette,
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
      ThreeSamples(i, row, x, columns, s);
      rgb[0] = BYTE(s[0]);
      rgb[1] = BYTE(s[1]);
      rgb[2] = BYTE(s[2]);
      return;
    }
    case kYUV: {
      int s[3];
      ThreeSamples(i, row, x, columns, s);
      const int y = s[0], s2 = s[1], s3 = s[2];
      rgb[0] = BYTE(std::min(y + s2, 255));
      rgb[1] = BYTE(std::max(y - ((521 * s3 + 191 * s2 + 512) >> 10), 0));
      rgb[2] = BYTE(std::min(y + s3, 255));
      return;
    }
    default: rgb[0] = rgb[1] = rgb[2] = 0;
  }
}

bool TakePalette(int paletteType, const BYTE (*colors)[3], int count, PALETTEENTRY out[256]) {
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

const char *StoreStrip(ZkWA2000::WA *wa, const ImageInfo &info, const Strip &s, const PALETTEENTRY *palette) {
  if (s.compression != 0) return kCompressed;
  if (!wa || wa->GetType() != 16 || wa->GetW() != info.width || wa->GetH() != info.length) return kOutOfMemory;
  if (!Convertible(info)) return kIncompatible;
  // every row must hold the strip's columns as the converter reads them
  if (s.bytesPerRow == 0 || s.bytesPerRow < RowBytesNeeded(info, s.columns)) return kIncompatible;
  const uint64_t rows = std::min<uint64_t>(s.bytesWritten / s.bytesPerRow, s.rows);
  if (!s.data || uint64_t(s.length) < uint64_t(s.bytesPerRow) * rows) return kIncompatible;
  const int64_t x0 = std::max<int64_t>(s.xOffset, 0), x1 = std::min<int64_t>(int64_t(s.xOffset) + s.columns, info.width);
  const int64_t y0 = std::max<int64_t>(s.yOffset, 0), y1 = std::min<int64_t>(int64_t(s.yOffset) + int64_t(rows), info.length);
  try {
    WAPIX px(wa, 1);
    for (int64_t y = y0; y < y1; ++y) {
      const BYTE *src = s.data + uint64_t(y - s.yOffset) * s.bytesPerRow;
      BYTE *dst = px.GetAccessToRow(int(info.length - 1 - y));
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
  } catch (const ZkWA2000::Except &) {
    return kOutOfMemory;
  }
  return nullptr;
}

UINT ErrorStringForCondition(int c) {
  switch (c) {
    case 0: return 18;
    case 1: return 12;
    case 2: return 8;
    case 3: return 5;
    case 4: return 11;
    case 5: return 0;
    case 6: return 13;
    case 9: return 14;
    case 10: return 15;
    case 11: return 17;
    default: return 20;
  }
}

}  // namespace twain
