// The application side of a TWAIN memory transfer as pure functions: the pixel converters
// (black and white, grey, RGB and YUV chunky or planar, paletted), the receiving palette, the
// store of one strip into the 24-bit work area, and the texts of the TWAIN error box.
#pragma once

#include <rastercore.h>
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

// Whether any of the first samples-per-pixel sample depths exceeds 8 bits (the transfer is
// then native).
bool NeedsNative(const ImageInfo &info);
// Whether the converters can read the image (memory transfers): 1..8 bits a sample, the pixel
// types BW, GRAY, RGB, PALETTE, YUV, bits per pixel covering the samples, no compression.
bool Convertible(const ImageInfo &info);
// The bytes a strip row of `columns` pixels must hold for the converter to read it.
uint64_t RowBytesNeeded(const ImageInfo &info, uint32_t columns);
// Pixel x of a strip row of `columns` columns as red, green, blue.
void ConvertPixel(const ImageInfo &info, const BYTE *row, uint32_t x, uint32_t columns, const PALETTEENTRY *palette,
                  BYTE rgb[3]);

// The receiving palette from DAT_PALETTE8: RGB (0) and grey (1) taken as they are, CMY (2)
// inverted; another type is an incompatible source (false).
bool TakePalette(int paletteType, const BYTE (*colors)[3], int count, PALETTEENTRY out[256]);

// Stores a strip into the 24-bit work area (rows counted from the bottom: image row Y is
// work-area row length - 1 - Y). Null when done, else the error box's text.
const char *StoreStrip(ZkWA2000::WA *wa, const ImageInfo &info, const Strip &strip, const PALETTEENTRY *palette);

// The fixed texts.
inline constexpr const char *kCompressed = "Can't read compressed data.   ";
inline constexpr const char *kIncompatible = "Incompatible TWAIN Source.   ";
inline constexpr const char *kOutOfMemory = "Out of memory.   ";
// The string id of the error box for a status condition code (0 for none shown).
UINT ErrorStringForCondition(int condition);

}  // namespace twain
