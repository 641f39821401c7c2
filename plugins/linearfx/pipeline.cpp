// The row pipeline: ProcessBegin chooses the row fetch, the kernel and the pixel converter
// and fills the window; PreprocessRow turns the ring by one row, fetches the new bottom row
// and runs the kernel; SetPoint packs one pixel of the output row; ProcessEnd frees the run.
#include <pshsv.h>
#include <psrowowner.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "linearfx.h"

using ZkWA2000::WA;

namespace linearfx {

namespace {

// The block of the latest PreprocessRow on this thread (the preview worker and the
// user-interface thread never see each other's), read by SetPoint once a pixel.
using RowOwner = plugsupport::RowOwner<LinearFilterData>;

// Fetches image columns x0 .. x0 + count - 1 of row y into dst, bpp bytes a pixel; columns
// and rows outside the image repeat its edge.
int FetchClamped(LVSITE *s, int y, void *dst, WA *src, int x0, int count, LVROWREADER *reader, int w, int h,
                 int bpp) {
  if (x0 >= 0 && y >= 0 && y < h && x0 < w && int64_t(x0) + count <= w)
    return LVGetWARow(s, y, dst, src, x0, count, reader);
  y = std::clamp(y, 0, h - 1);
  BYTE *out = static_cast<BYTE *>(dst);
  const int first = std::max(x0, 0), end = int(std::min<int64_t>(int64_t(x0) + count, w));
  int result;
  if (first < end) {
    result = LVGetWARow(s, y, out + size_t(first - x0) * bpp, src, first, end - first, reader);
  } else {
    // the whole run lies left or right of the image: one edge pixel repeated
    const int col = x0 >= w ? w - 1 : 0;
    result = LVGetWARow(s, y, out, src, col, 1, reader);
    for (int p = 1; p < count; ++p) memcpy(out + size_t(p) * bpp, out, size_t(bpp));
    return result;
  }
  for (int p = 0; p < first - x0; ++p) memcpy(out + size_t(p) * bpp, out + size_t(first - x0) * bpp, size_t(bpp));
  const BYTE *last = out + size_t(end - 1 - x0) * bpp;
  for (int64_t p = int64_t(end) - x0; p < count; ++p) memcpy(out + size_t(p) * bpp, last, size_t(bpp));
  return result;
}

int FetchRow8(LVSITE *s, int y, void *dst, WA *src, int x0, int count, LVROWREADER *r, int w, int h) {
  return FetchClamped(s, y, dst, src, x0, count, r, w, h, 1);
}
int FetchRow16(LVSITE *s, int y, void *dst, WA *src, int x0, int count, LVROWREADER *r, int w, int h) {
  return FetchClamped(s, y, dst, src, x0, count, r, w, h, 2);
}
int FetchRow24(LVSITE *s, int y, void *dst, WA *src, int x0, int count, LVROWREADER *r, int w, int h) {
  return FetchClamped(s, y, dst, src, x0, count, r, w, h, 3);
}
int FetchRow48(LVSITE *s, int y, void *dst, WA *src, int x0, int count, LVROWREADER *r, int w, int h) {
  return FetchClamped(s, y, dst, src, x0, count, r, w, h, 6);
}
// Colour rows turned into hue, value and saturation words, from the last pixel to the first
// (a 24-bit row doubles its width).
int FetchRowHSV24(LVSITE *s, int y, void *dst, WA *src, int x0, int count, LVROWREADER *r, int w, int h) {
  int result = FetchRow24(s, y, dst, src, x0, count, r, w, h);
  BYTE *in = static_cast<BYTE *>(dst);
  uint16_t *out = static_cast<uint16_t *>(dst);
  for (int p = count - 1; p >= 0; --p) {
    const BYTE *px = in + size_t(p) * 3;
    int hue, sat, val;
    RgbToHsv240(px[2], px[1], px[0], &hue, &sat, &val);
    out[size_t(p) * 3] = uint16_t(hue), out[size_t(p) * 3 + 1] = uint16_t(val), out[size_t(p) * 3 + 2] = uint16_t(sat);
  }
  return result;
}
int FetchRowHSV48(LVSITE *s, int y, void *dst, WA *src, int x0, int count, LVROWREADER *r, int w, int h) {
  int result = FetchRow48(s, y, dst, src, x0, count, r, w, h);
  uint16_t *px = static_cast<uint16_t *>(dst);
  for (int p = count - 1; p >= 0; --p) {
    uint16_t *q = px + size_t(p) * 3;
    int hue, sat, val;
    RgbToHsv61440(q[2], q[1], q[0], &hue, &sat, &val);
    q[0] = uint16_t(hue), q[1] = uint16_t(val), q[2] = uint16_t(sat);
  }
  return result;
}

// ---- pixel converters ----------------------------------------------------------------------
// Output position i of the block's current row; false outside the row.
inline bool Locate(int x, const LinearFilterData *d, int &i) {
  if (!d->ring) return false;
  i = x - d->outRect.x;
  return i >= 0 && i < d->outRect.width;
}
template <typename T>
inline const T *OutPx(const LinearFilterData *d, int i, int S) {
  return reinterpret_cast<const T *>(d->ring[d->runHeight]) + size_t(i) * S;
}
template <typename T>
inline const T *CentrePx(const LinearFilterData *d, int i, int S) {
  return reinterpret_cast<const T *>(d->ring[d->runHeight / 2]) + size_t(i + d->runWidth / 2) * S;
}
inline ULONGLONG Pack32(int r, int g, int b) { return ULONGLONG(DWORD(r) | DWORD(g) << 8 | DWORD(b) << 16); }
inline ULONGLONG Pack64(int r, int g, int b) {
  return ULONGLONG(uint16_t(r)) | ULONGLONG(uint16_t(g)) << 16 | ULONGLONG(uint16_t(b)) << 32;
}

ULONGLONG OutputPixel8(const LinearFilterData *d, int x) {
  int i;
  if (!Locate(x, d, i)) return 0;
  int g = *OutPx<uint8_t>(d, i, 1);
  return Pack32(g, g, g);
}
ULONGLONG OutputPixel16(const LinearFilterData *d, int x) {
  int i;
  if (!Locate(x, d, i)) return 0;
  int g = *OutPx<uint16_t>(d, i, 1);
  return Pack64(g, g, g);
}
ULONGLONG OutputPixel24(const LinearFilterData *d, int x) {
  int i;
  if (!Locate(x, d, i)) return 0;
  const uint8_t *o = OutPx<uint8_t>(d, i, 3);
  return Pack32(o[2], o[1], o[0]);
}
// one channel (place d->place) from the output, the others from the centre
ULONGLONG OutputPixel24One(const LinearFilterData *d, int x) {
  int i;
  if (!Locate(x, d, i)) return 0;
  uint8_t px[3];
  memcpy(px, CentrePx<uint8_t>(d, i, 3), 3);
  px[d->place] = OutPx<uint8_t>(d, i, 3)[d->place];
  return Pack32(px[2], px[1], px[0]);
}
ULONGLONG OutputPixel48(const LinearFilterData *d, int x) {
  int i;
  if (!Locate(x, d, i)) return 0;
  const uint16_t *o = OutPx<uint16_t>(d, i, 3);
  return Pack64(o[2], o[1], o[0]);
}
ULONGLONG OutputPixel48One(const LinearFilterData *d, int x) {
  int i;
  if (!Locate(x, d, i)) return 0;
  uint16_t px[3];
  memcpy(px, CentrePx<uint16_t>(d, i, 3), sizeof px);
  px[d->place] = OutPx<uint16_t>(d, i, 3)[d->place];
  return Pack64(px[2], px[1], px[0]);
}
// hue (word 0), value (1) or saturation (2) from the output, the others from the centre,
// then back to red, green and blue
ULONGLONG OutputPixelHSV24(const LinearFilterData *d, int x) {
  int i;
  if (!Locate(x, d, i)) return 0;
  uint16_t px[3];
  memcpy(px, CentrePx<uint16_t>(d, i, 3), sizeof px);
  px[d->place] = OutPx<uint16_t>(d, i, 3)[d->place];
  int r, g, b;
  Hsv240ToRgb(px[0], px[2], px[1], &r, &g, &b);
  return Pack32(r, g, b);
}
ULONGLONG OutputPixelHSV48(const LinearFilterData *d, int x) {
  int i;
  if (!Locate(x, d, i)) return 0;
  uint16_t px[3];
  memcpy(px, CentrePx<uint16_t>(d, i, 3), sizeof px);
  px[d->place] = OutPx<uint16_t>(d, i, 3)[d->place];
  int r, g, b;
  Hsv61440ToRgb(px[0], px[2], px[1], &r, &g, &b);
  return Pack64(r, g, b);
}

void FreeRun(LVSITE *s, LinearFilterData *d) {
  if (d->ring) {
    for (int j = 0; j < d->ringRows; ++j) free(d->ring[j]);
    free(d->ring);
    d->ring = nullptr;
  }
  d->ringRows = 0;
  if (d->rowReader) {
    LVEndGetWARow(s, d->rowReader);
    d->rowReader = nullptr;
  }
  if (d->sourceWA) {
    d->sourceWA->Release();
    d->sourceWA = nullptr;
  }
  free(d->scratch);
  d->scratch = nullptr;
  RowOwner::Forget(d);
}

// x0 and count of every window row fetch
inline int FetchX0(const LinearFilterData *d) { return d->outRect.x - d->runWidth / 2; }
inline int FetchCount(const LinearFilterData *d) { return d->outRect.width + d->runWidth; }

void FetchWindowRow(LVSITE *s, LinearFilterData *d, int j, int row) {
  d->fetchRow(s, row, d->ring[j], d->sourceWA, FetchX0(d), FetchCount(d), d->rowReader, d->imageWidth,
              d->imageHeight);
}

uint64_t PhysicalMemory() {
  long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
  return pages > 0 && size > 0 ? uint64_t(pages) * uint64_t(size) : uint64_t(1) << 34;
}

}  // namespace

void EndRun(LVSITE *s, LinearFilterData *d) { FreeRun(s, d); }

}  // namespace linearfx

using namespace linearfx;

extern "C" {

LVEXPORT int SmoothProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  LinearFilterData *d = Data(s, t);
  if (!d) return LVE_BADARG;
  FreeRun(s, d);  // what an earlier run that failed part-way still holds
  WA *src = nullptr;
  if (int e = LVGetParameterByRef(s, t, LVSP_SRCWA, 0, &src)) return e;
  if (!src) return 114;
  d->sourceWA = src;
  d->imageWidth = src->GetW();
  d->imageHeight = src->GetH();
  const int type = src->GetType();
  d->isGrey = type == 8 || type == 32;
  if (d->imageWidth <= 0 || d->imageHeight <= 0) return 114;

  // the window this run uses: at least one pixel; emboss and the sharpenings 3 x 3; the
  // median at least two values
  int W = std::max(d->filterWidth, 1), H = std::max(d->filterHeight, 1);
  if (d->filterCode == kEmboss || d->filterCode == kSharp || d->filterCode == kHeavySharp) W = H = 3;
  if (d->filterCode == kMedian && int64_t(W) * H < 2) W = 2;
  d->runWidth = W;
  d->runHeight = H;

  int channel = d->channel < 0 || d->channel > 6 ? 0 : d->channel;
  int variant;
  if (type == 8) {
    d->fetchRow = FetchRow8, d->outputPixel = OutputPixel8, variant = kV8;
  } else if (type == 32) {
    d->fetchRow = FetchRow16, d->outputPixel = OutputPixel16, variant = kV16;
  } else if (type == 16) {
    static const int kVar[7] = {kV24, kV24R, kV24G, kV24B, kV24H, kV24V, kV24S};
    variant = kVar[channel];
    d->fetchRow = channel >= 4 ? FetchRowHSV24 : FetchRow24;
    d->outputPixel = channel == 0 ? OutputPixel24 : channel < 4 ? OutputPixel24One : OutputPixelHSV24;
  } else {
    static const int kVar[7] = {kV48, kV48R, kV48G, kV48B, kV48B, kV48G, kV48R};
    variant = kVar[channel];
    d->fetchRow = channel >= 4 ? FetchRowHSV48 : FetchRow48;
    d->outputPixel = channel == 0 ? OutputPixel48 : channel < 4 ? OutputPixel48One : OutputPixelHSV48;
  }
  // the channel place a one-channel converter takes from the output
  static const int kPlace[7] = {0, 2, 1, 0, 0, 1, 2};
  d->place = kPlace[channel];
  if (d->filterCode == kEmboss) DirectionOf(d->angle, &d->cosAngle, &d->sinAngle);
  d->kernel = ChooseKernel(d->filterCode, variant);
  if (!d->kernel) return LVE_BADARG;

  if (int e = LVGetOutRectE(s, t, &d->outRect)) return e;
  COLORREF bg = 0;
  LVGetBackgroundColor(s, &bg);
  d->backgroundColor = bg;
  {
    const int r = GetRValue(bg), g = GetGValue(bg), b = GetBValue(bg);
    if (variant == kV8 || variant == kV16) {
      const int grey = (r + g + b) / 3 * (variant == kV16 ? 256 : 1);
      d->background[0] = d->background[1] = d->background[2] = grey;
    } else if (variant >= kV24H && variant <= kV24S) {
      int h, sat, v;
      RgbToHsv240(r, g, b, &h, &sat, &v);
      d->background[0] = h, d->background[1] = v, d->background[2] = sat;
    } else {
      const int k = variant >= kV48 ? 256 : 1;
      d->background[0] = b * k, d->background[1] = g * k, d->background[2] = r * k;
    }
  }

  // the ring: H + 1 rows of (n + 2W) x 6 bytes, sized in 64 bits; more than the machine's
  // memory fails as out of memory
  const int n = std::max(d->outRect.width, 0);
  const uint64_t rowBytes = (uint64_t(n) + 2 * uint64_t(W)) * 6;
  const uint64_t rows = uint64_t(H) + 1;
  if (rowBytes > (uint64_t(1) << 40) / rows || rowBytes * rows > PhysicalMemory() ||
      uint64_t(n) + uint64_t(W) > uint64_t(INT32_MAX) / 4 || uint64_t(W) * 24 > PhysicalMemory() ||
      uint64_t(W) * uint64_t(H) > UINT32_MAX)  // a window's values are counted in 32 bits
    return LVE_MEMORY;
  d->ring = static_cast<BYTE **>(calloc(size_t(rows), sizeof(BYTE *)));
  if (!d->ring) return LVE_MEMORY;
  for (d->ringRows = 0; d->ringRows < int(rows); ++d->ringRows)
    if (!(d->ring[d->ringRows] = static_cast<BYTE *>(calloc(1, size_t(rowBytes))))) return LVE_MEMORY;
  if (!LVInitGetWARow(s, src, &d->rowReader) || !d->rowReader) {
    d->rowReader = nullptr;
    return LVE_MEMORY;
  }
  if (!(d->scratch = static_cast<BYTE *>(calloc(size_t(W), 24)))) return LVE_MEMORY;
  for (int j = 1; j < H; ++j) FetchWindowRow(s, d, j, d->outRect.y - H / 2 + j - 1);
  d->nextRow = d->outRect.y;
  return 0;
}

LVEXPORT int SmoothPreprocessRow(LVSITE *s, LVTOOLINSTANCE *t, int y) {
  LinearFilterData *d = Data(s, t);
  if (!d || !d->ring || !d->kernel) return 0;
  const int H = d->runHeight;
  if (y == d->nextRow) {
    BYTE *first = d->ring[0];
    memmove(d->ring, d->ring + 1, sizeof(BYTE *) * size_t(H - 1));
    d->ring[H - 1] = first;
    FetchWindowRow(s, d, H - 1, y - H / 2 + H - 1);
  } else {
    // not the row after the last one: the whole window is fetched again
    for (int j = 0; j < H; ++j) FetchWindowRow(s, d, j, y - H / 2 + j);
  }
  d->nextRow = y + 1;
  d->kernel(d, y);
  // colour, every channel, without a call (OutputPixel24's pixels; a row has room past its
  // last pixel)
  RowOwner::Current() = {d, d->outputPixel == OutputPixel24 ? d->ring[H] : nullptr, d->outRect.x,
                         unsigned(std::max(d->outRect.width, 0))};
  return 0;
}

LVEXPORT ULONGLONG SmoothSetPoint(int x) {
  const RowOwner::Row &r = RowOwner::Current();
  if (r.colour24) return RowOwner::Colour24(r, x);
  const LinearFilterData *d = r.owner;
  if (!d || !d->outputPixel) return 0;
  return d->outputPixel(d, x);
}

LVEXPORT int SmoothProcessEnd(LVSITE *s, LVTOOLINSTANCE *t) {
  if (LinearFilterData *d = Data(s, t)) FreeRun(s, d);
  return 0;
}

}  // extern "C"
