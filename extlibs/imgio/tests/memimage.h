// A small in-memory image with a sink and a source over it, standing in for the program's
// work-area sinks and sources in the tests and the benchmark. The image keeps its rows top
// first (Row(0) is the top row, as ImageMagick and PIL count); the sink and the source
// translate the library's work-area row indexes, which count from the bottom.
#pragma once

#include <imgio.h>

#include <cstring>
#include <vector>

namespace imgiotest {

inline int Bits(int type) {
  switch (type) {
    case 1: return 1;
    case 2: return 4;
    case 4: case 8: return 8;
    case 16: return 24;
    case 32: return 16;
    case 64: return 48;
  }
  return 0;
}

struct MemImage {
  // Top-first row of work-area row index i.
  int FromIndex(int i) const { return h - 1 - i; }
  int w = 0, h = 0, type = 0;
  int dpiX = 300, dpiY = 300;
  PALETTEENTRY palette[256] = {};
  int paletteCount = 0;
  std::vector<BYTE> rows;
  std::vector<BYTE> alpha;   // empty: none
  bool hasAlpha = false;

  size_t Stride() const { return size_t((int64_t(w) * Bits(type) + 31) / 32 * 4); }
  size_t AlphaStride() const { return size_t(w) * ((type == 32 || type == 64) ? 2 : 1); }
  BYTE* Row(int y) { return rows.data() + Stride() * size_t(y); }
  const BYTE* Row(int y) const { return rows.data() + Stride() * size_t(y); }

  // 8-bit RGB of pixel (x, y).
  void Rgb(int x, int y, BYTE out[3]) const {
    const BYTE* r = Row(y);
    int i;
    switch (type) {
      case 1: i = (r[x >> 3] >> (7 - (x & 7))) & 1; goto pal;
      case 2: i = (r[x >> 1] >> ((x & 1) ? 0 : 4)) & 15; goto pal;
      case 4: i = r[x];
      pal:
        out[0] = palette[i].peRed;
        out[1] = palette[i].peGreen;
        out[2] = palette[i].peBlue;
        return;
      case 8: out[0] = out[1] = out[2] = r[x]; return;
      case 32: out[0] = out[1] = out[2] = r[2 * x + 1]; return;
      case 16: out[0] = r[3 * x + 2]; out[1] = r[3 * x + 1]; out[2] = r[3 * x]; return;
      case 64: out[0] = r[6 * x + 5]; out[1] = r[6 * x + 3]; out[2] = r[6 * x + 1]; return;
    }
  }
  int Alpha8(int x, int y) const {
    if (alpha.empty()) return 255;
    const BYTE* a = alpha.data() + AlphaStride() * size_t(y);
    return (type == 32 || type == 64) ? a[2 * x + 1] : a[x];
  }
};

// Receives a picture into a MemImage. Refuses pictures above maxPixels.
class MemSink : public CAbstractReadWA {
 public:
  explicit MemSink(MemImage& img, int64_t maxPixels = int64_t(1) << 30) : img_(img), max_(maxPixels) {}
  int calls = 0, rowsPut = 0, alphaRowsPut = 0;
  int failAtRow = -1;   // PutRow fails at this row from the top

  int BeginRead(int) override { return 0; }
  int BeginImage(int, int) override { return 0; }
  int SetSize(int, int, int w, int h) override {
    if (w <= 0 || h <= 0 || int64_t(w) * h > max_) return 1;
    img_.w = w;
    img_.h = h;
    return 0;
  }
  int SetType(int, int, int type) override {
    if (!Bits(type)) return 1;
    img_.type = type;
    img_.rows.assign(img_.Stride() * size_t(img_.h), 0);
    return 0;
  }
  int SetPalette(int, int, const PALETTEENTRY* p, int count) override {
    img_.paletteCount = count < 256 ? count : 256;
    memcpy(img_.palette, p, sizeof(PALETTEENTRY) * size_t(img_.paletteCount));
    return 0;
  }
  int SetResolution(int, int, int x, int y) override {
    img_.dpiX = x;
    img_.dpiY = y;
    return 0;
  }
  int PutRow(int, int, int row, const void* data) override {
    if (row < 0 || row >= img_.h || img_.rows.empty()) return 1;
    row = img_.FromIndex(row);
    if (row == failAtRow) return 1;
    memcpy(img_.Row(row), data, img_.Stride());
    ++rowsPut;
    return 0;
  }
  int PutAlphaRow(int, int, int row, const void* data) override {
    if (row < 0 || row >= img_.h) return 1;
    row = img_.FromIndex(row);
    if (img_.alpha.empty()) img_.alpha.assign(img_.AlphaStride() * size_t(img_.h), 0);
    memcpy(img_.alpha.data() + img_.AlphaStride() * size_t(row), data, img_.AlphaStride());
    img_.hasAlpha = true;
    ++alphaRowsPut;
    return 0;
  }
  int SetExtra(int, int, int) override { return 0; }
  int EndImage(int, int, int, int, int) override { return 0; }

 private:
  MemImage& img_;
  int64_t max_;
};

// Supplies a MemImage.
class MemSource : public CAbstractWriteWA {
 public:
  explicit MemSource(const MemImage& img) : img_(img) {}
  int GetImageCount(int* count) override { *count = 1; return 0; }
  int SelectImage(int, int* flag) override { *flag = 1; return 0; }
  int GetSize(int, int, int* w, int* h) override { *w = img_.w; *h = img_.h; return 0; }
  int GetType(int, int, int* type) override { *type = img_.type; return 0; }
  int GetPalette(int, int, PALETTEENTRY* p) override {
    memcpy(p, img_.palette, sizeof(PALETTEENTRY) << Bits(img_.type));
    return 0;
  }
  int GetResolution(int, int, int* x, int* y) override {
    if (x) *x = img_.dpiX;
    if (y) *y = img_.dpiY;
    return 0;
  }
  int GetRow(int, int, int row, void* data) override {
    if (row < 0 || row >= img_.h) return 1;
    memcpy(data, img_.Row(img_.FromIndex(row)), img_.Stride());
    return 0;
  }
  int GetAlphaRow(int, int, int row, void* data) override {
    if (img_.alpha.empty() || row < 0 || row >= img_.h) return 1;
    memcpy(data, img_.alpha.data() + img_.AlphaStride() * size_t(img_.FromIndex(row)), img_.AlphaStride());
    return 0;
  }
  int HasAlpha(int, int) override { return img_.alpha.empty() ? 0 : 1; }
  int EndImage(int, int, int, int, int) override { return 0; }

 private:
  const MemImage& img_;
};

}  // namespace imgiotest
