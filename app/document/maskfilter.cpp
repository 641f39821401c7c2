// Window filters over 8-bit masks, the converting copy, and small helpers.
#include "maskfilter.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include <fraglib.h>

#include "pixelhelp.h"

using ZkWA2000::WA;

namespace {

void LoadRow(ZkWA2000::ReadWA::Access *acc, int y, int height, int width, int r, BYTE *buf) {
  // Zeroing first leaves r empty columns on either side, and a row above or below the image stays
  // wholly zero.
  std::memset(buf, 0, size_t(width + 2 * r));
  if (y >= 0 && y < height) std::memcpy(buf + r, acc->GetReadRow(y), size_t(width));
}

}  // namespace

// Filters in place. A stop from progress returns 0 with the rows done so far already overwritten.
// The count in rows is added to and not reset, so it can run on over several passes.
int ApplyWindowFilter(WA *wa, int r, WindowKernel kernel, RowProgress progress, void *user, int *rows) {
  if (!wa || wa->GetType() != 8 || r <= 0 || !kernel) return 0;
  int w = wa->GetW(), h = wa->GetH(), n = 2 * r + 1;
  std::vector<std::vector<BYTE>> ring;
  std::vector<BYTE> out(static_cast<size_t>(w)), scratch(static_cast<size_t>(n));
  try {
    ring.assign(size_t(n), std::vector<BYTE>(size_t(w + 2 * r)));
  } catch (...) {
    return 0;
  }
  // Rows are read through one object and written through another, so a pointer from one
  // never goes stale through the other.
  ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> rd = wa->GetAccess(), wr = wa->GetAccess();
  // The source rows still to come must be read before they are written: keep a copy of
  // the rows of the window ahead.
  for (int k = 0; k < n; ++k) LoadRow(rd.get(), k - r, h, w, r, ring[size_t(k)].data());
  std::vector<BYTE *> ptrs(static_cast<size_t>(n));
  size_t head = 0;
  for (int j = 0; j < h; ++j) {
    // Reading the ring from head, its oldest slot, gives the kernel rows j - r to j + r in order
    // without moving their bytes.
    for (int k = 0; k < n; ++k) ptrs[size_t(k)] = ring[(head + size_t(k)) % size_t(n)].data();
    kernel(ptrs.data(), w, n, scratch.data(), out.data());
    std::memcpy(wr->GetWriteRow(j), out.data(), size_t(w));
    // Row j has just been written, but the row fetched here lies below it and still holds source
    // pixels. With r = 1 the ring starts as rows -1, 0, 1; after j = 0, row 2 replaces row -1.
    LoadRow(rd.get(), j + r + 1, h, w, r, ring[head].data());
    head = (head + 1) % size_t(n);
    if (rows) ++*rows;
    if (j % 4 == 0 && progress && !progress(user, rows ? *rows : j + 1)) return 0;
  }
  return 1;
}

// Dilates the whole image into memory before the erosion writes its first row, so neither pass
// reads a result. That takes a buffer of (w + 2b) x (h + 2b) bytes, and progress counts the
// erosion rows only.
int ApplyClosingFilter(WA *wa, int a, WindowKernel dilate, int b, WindowKernel erode, RowProgress progress, void *user,
                       int *rows) {
  if (!wa || wa->GetType() != 8 || a <= 0 || b <= 0 || b < a || !dilate || !erode) return 0;
  int w = wa->GetW(), h = wa->GetH(), na = 2 * a + 1, nb = 2 * b + 1;
  // The dilated rows -b .. h - 1 + b, dilated from zero rows outside the image; outside
  // columns count as 0, as in every window (a shape that fills a row of the area out to its
  // ends would otherwise keep the dilation's growth there: a rectangle came back wider).
  std::vector<std::vector<BYTE>> dil;
  try {
    dil.assign(size_t(h + 2 * b), std::vector<BYTE>(size_t(w + 2 * b), 0));
  } catch (...) {
    return 0;
  }
  {
    ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> rd = wa->GetAccess();
    std::vector<std::vector<BYTE>> src(size_t(na), std::vector<BYTE>(size_t(w + 2 * a)));
    std::vector<BYTE *> ptrs(static_cast<size_t>(na));
    std::vector<BYTE> scratch(static_cast<size_t>(na));
    for (int y = -b; y < h + b; ++y) {
      for (int k = 0; k < na; ++k) {
        LoadRow(rd.get(), y - a + k, h, w, a, src[size_t(k)].data());
        ptrs[size_t(k)] = src[size_t(k)].data();
      }
      // Row y is stored at index y + b, and output starts b bytes in, so the side margins keep
      // their zeros.
      dilate(ptrs.data(), w, na, scratch.data(), dil[size_t(y + b)].data() + b);
    }
  }
  ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> wr = wa->GetAccess();
  std::vector<BYTE *> ptrs(static_cast<size_t>(nb));
  std::vector<BYTE> scratch(static_cast<size_t>(nb)), out(static_cast<size_t>(w));
  for (int j = 0; j < h; ++j) {
    // Slot j + k holds image row j + k - b: with b = 2 and j = 0, slots 0 to 4 are rows -2 to 2.
    for (int k = 0; k < nb; ++k) ptrs[size_t(k)] = dil[size_t(j + k)].data();
    erode(ptrs.data(), w, nb, scratch.data(), out.data());
    std::memcpy(wr->GetWriteRow(j), out.data(), size_t(w));
    if (rows) ++*rows;
    if (j % 16 == 0 && progress && !progress(user, rows ? *rows : j + 1)) return 0;
  }
  return 1;
}

// Slides one histogram of the n x n window along the row: each step removes the column left behind
// and adds the new one, 2n updates instead of recounting n * n bytes.
void MedianKernel(BYTE *const *rows, int width, int n, BYTE *, BYTE *out) {
  int hist[256] = {};
  // For n = 3 the rank is 4: four zeros and five 255s bring seen to 4 at v = 0, so the output is
  // 0.
  const int rank = n * n / 2;  // counting from 1
  for (int c = 0; c < n; ++c)
    for (int k = 0; k < n; ++k) ++hist[rows[k][c]];
  for (int x = 0; x < width; ++x) {
    if (x > 0)
      for (int k = 0; k < n; ++k) {
        --hist[rows[k][x - 1]];
        ++hist[rows[k][x + n - 1]];
      }
    int seen = 0, v = 0;
    for (; v < 256; ++v) {
      seen += hist[v];
      if (seen >= rank) break;
    }
    out[x] = BYTE(v > 255 ? 255 : v);
  }
}

namespace {
// The extreme of a square is the extreme of its column extremes, so each column is reduced once
// and shared by neighbouring windows. This needs a pick for which order and grouping do not
// matter, as with maximum and minimum.
template <class Pick>
void Extreme(BYTE *const *rows, int width, int n, BYTE *out, Pick pick) {
  std::vector<BYTE> col(size_t(width + n - 1));
  for (int c = 0; c < width + n - 1; ++c) {
    BYTE v = rows[0][c];
    for (int k = 1; k < n; ++k) v = pick(v, rows[k][c]);
    col[size_t(c)] = v;
  }
  for (int x = 0; x < width; ++x) {
    BYTE v = col[size_t(x)];
    for (int k = 1; k < n; ++k) v = pick(v, col[size_t(x + k)]);
    out[x] = v;
  }
}
}  // namespace

void MaxKernel(BYTE *const *rows, int width, int n, BYTE *, BYTE *out) {
  Extreme(rows, width, n, out, [](BYTE p, BYTE q) { return p > q ? p : q; });
}
void MinKernel(BYTE *const *rows, int width, int n, BYTE *, BYTE *out) {
  Extreme(rows, width, n, out, [](BYTE p, BYTE q) { return p < q ? p : q; });
}
void BinaryDilateKernel(BYTE *const *rows, int width, int n, BYTE *s, BYTE *out) {
  MaxKernel(rows, width, n, s, out);
  for (int x = 0; x < width; ++x) out[x] = out[x] ? 255 : 0;
}
void BinaryErodeKernel(BYTE *const *rows, int width, int n, BYTE *s, BYTE *out) {
  MinKernel(rows, width, n, s, out);
  // The offset n / 2 skips the padding, so centre[x] is the pixel itself. It keeps its value where
  // the whole window is non-zero: centre 90 with minimum 20 gives 90, while a single zero gives 0.
  const BYTE *centre = rows[n / 2] + n / 2;
  for (int x = 0; x < width; ++x) out[x] = out[x] ? centre[x] : 0;
}

int BoxAverageAt(ZkWA2000::ReadWA *wa, int x, int y, int width, int height, int w, int h) {
  if (!wa || width <= 0 || height <= 0) return 0;
  ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> acc = wa->GetReadAccess();
  long long sum = 0;
  // Clamping each coordinate repeats the border, so column -2 reads column 0. A 3 x 3 window adds
  // nine samples and divides by 9, rounding down.
  for (int yy = y - h / 2; yy <= y + h / 2; ++yy) {
    const BYTE *row = acc->GetReadRow(std::clamp(yy, 0, height - 1));
    for (int xx = x - w / 2; xx <= x + w / 2; ++xx) sum += row[std::clamp(xx, 0, width - 1)];
  }
  long long d = (long long)w * h;
  return int(sum / (d < 1 ? 1 : d));
}

// ---------------------------------------------------------------------------------------
// converting copy

namespace {

// One source pixel as (r, g, b) at the source's own depth and its grey flag pick.
struct Px {
  // Channels run to 255, or to 65535 for types 32 and 64. They are not scaled on reading, so
  // WritePx needs the source type as well.
  unsigned r, g, b;
};

Px ReadPx(int type, const BYTE *row, int x, const PALETTEENTRY *pal) {
  switch (type) {
    case 1: {
      // The leftmost pixel is the top bit: x = 10 reads byte 1 shifted right by 5.
      int bit = (row[x >> 3] >> (7 - (x & 7))) & 1;
      return Px{pal[bit].peRed, pal[bit].peGreen, pal[bit].peBlue};
    }
    case 2: {
      int v = (x & 1) ? row[x >> 1] & 15 : row[x >> 1] >> 4;
      return Px{pal[v].peRed, pal[v].peGreen, pal[v].peBlue};
    }
    case 4: return Px{pal[row[x]].peRed, pal[row[x]].peGreen, pal[row[x]].peBlue};
    case 8: return Px{row[x], row[x], row[x]};
    case 16: return Px{row[x * 3 + 2], row[x * 3 + 1], row[x * 3]};
    case 32: {
      unsigned v = row[x * 2] | row[x * 2 + 1] << 8;
      return Px{v, v, v};
    }
    default: {
      const BYTE *p = row + x * 6;
      return Px{unsigned(p[4] | p[5] << 8), unsigned(p[2] | p[3] << 8), unsigned(p[0] | p[1] << 8)};
    }
  }
}

bool IsPaletted(int t) { return t == 1 || t == 2 || t == 4; }
bool IsWide(int t) { return t == 32 || t == 64; }
bool IsGreyType(int t) { return t == 8 || t == 32; }

void WritePx(int dt, int st, BYTE *row, int x, Px p, BOOL grey) {
  bool wide = IsWide(st);
  switch (dt) {
    case 8: {
      // With grey set, blue alone is taken, which is exact where the three channels are equal. The
      // weights add up to 100, so (200, 100, 50) gives 12450 / 100 = 124; for wide sources 25600
      // also divides by 256.
      unsigned v;
      if (st == 8) v = p.r;
      else if (st == 32) v = p.r >> 8;
      else if (grey) v = wide ? p.b >> 8 : p.b;
      else if (wide) v = (30 * p.r + 59 * p.g + 11 * p.b) / 25600;
      else v = (30 * p.r + 59 * p.g + 11 * p.b) / 100;
      row[x] = BYTE(v);
      break;
    }
    case 16: {
      unsigned r = wide ? p.r >> 8 : p.r, g = wide ? p.g >> 8 : p.g, b = wide ? p.b >> 8 : p.b;
      row[x * 3] = BYTE(b);
      row[x * 3 + 1] = BYTE(g);
      row[x * 3 + 2] = BYTE(r);
      break;
    }
    case 32: {
      // Widening multiplies by 256, so 255 becomes 65280, and taking the high byte later gives
      // back exactly 255.
      unsigned v;
      if (st == 32) v = p.r;
      else if (st == 8) v = p.r * 256;
      else if (grey) v = wide ? p.b : p.b * 256;
      else if (wide) v = (30 * p.r + 59 * p.g + 11 * p.b) / 100;
      else v = (30 * p.r + 59 * p.g + 11 * p.b) / 100 * 256;
      row[x * 2] = BYTE(v);
      row[x * 2 + 1] = BYTE(v >> 8);
      break;
    }
    default: {
      unsigned m = wide ? 1 : 256;
      unsigned v[3] = {p.b * m, p.g * m, p.r * m};
      for (int k = 0; k < 3; ++k) {
        row[x * 6 + k * 2] = BYTE(v[k]);
        row[x * 6 + k * 2 + 1] = BYTE(v[k] >> 8);
      }
    }
  }
}

}  // namespace

int CopyWAWithConversion(WA *dst, const POINT *dAt, WA *src, const POINT *sAt, int width, int height, BOOL grey) {
  if (!dst || !src || !dAt || !sAt) return 0;
  int dt = dst->GetType(), st = src->GetType();
  if (dt == st) return ZkWA2000::ReadWriteWA::Copy(dst, *dAt, src, *sAt, width, height, 12);
  if (IsPaletted(dt)) return 0;
  // Trims to what both areas still hold: 40 columns from column 20 of a 50-wide source to column
  // 90 of a 100-wide target shrink to 10.
  width = std::min({width, dst->GetW() - dAt->x, src->GetW() - sAt->x});
  height = std::min({height, dst->GetH() - dAt->y, src->GetH() - sAt->y});
  // Nothing left to copy counts as success. A negative corner is not trimmed; it makes the call
  // copy nothing.
  if (width <= 0 || height <= 0 || dAt->x < 0 || dAt->y < 0 || sAt->x < 0 || sAt->y < 0) return 1;
  PALETTEENTRY pal[256] = {};
  if (IsPaletted(st)) src->GetPaletteEntries(0, WORD(st == 1 ? 2 : st == 2 ? 16 : 256), pal);
  (void)IsGreyType;
  ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> sa = src->GetReadAccess();
  ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> da = dst->GetAccess();
  for (int i = 0; i < height; ++i) {
    const BYTE *s = sa->GetReadRow(sAt->y + i);
    BYTE *d = da->GetWriteRow(dAt->y + i);
    for (int x = 0; x < width; ++x) WritePx(dt, st, d, dAt->x + x, ReadPx(st, s, sAt->x + x, pal), grey);
  }
  return 1;
}

// The caller gets a new work area. A stop returns it too, with only the rows so far converted, and
// sets stopped; that flag is not cleared otherwise, so set it to FALSE beforehand.
WA *ConvertWAPixelType(int type, WA *src, const PALETTEENTRY *palette, RowProgress progress, int *rows, void *user,
                       BOOL *stopped, BOOL grey) {
  if (!src || (type != 8 && type != 16 && type != 32 && type != 64)) return nullptr;
  WA *out = NewWA(type, src->GetW(), src->GetH(), nullptr);
  if (!out) return nullptr;
  int st = src->GetType();
  PALETTEENTRY pal[256] = {};
  // A given palette wins over the source's own. It must hold 256 entries unless the source is type
  // 1 or 2, even for a source without a palette.
  if (palette)
    std::memcpy(pal, palette, sizeof(PALETTEENTRY) * size_t(st == 1 ? 2 : st == 2 ? 16 : 256));
  else if (IsPaletted(st))
    src->GetPaletteEntries(0, WORD(st == 1 ? 2 : st == 2 ? 16 : 256), pal);
  out->SetXRes(src->GetXRes());
  out->SetYRes(src->GetYRes());
  ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> sa = src->GetReadAccess();
  ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> da = out->GetAccess();
  int w = src->GetW();
  for (int y = 0; y < src->GetH(); ++y) {
    const BYTE *s = sa->GetReadRow(y);
    BYTE *d = da->GetWriteRow(y);
    if (st == type)
      std::memcpy(d, s, size_t(src->GetBPLine()));
    else
      for (int x = 0; x < w; ++x) WritePx(type, st, d, x, ReadPx(st, s, x, pal), grey);
    if (progress && rows && user) {
      ++*rows;
      if (!progress(user, *rows)) {
        if (stopped) *stopped = TRUE;
        return out;
      }
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// small helpers

double ConvertLengthUnit(double v, int from, int to, DWORD resolution) {
  if (from == to) return v;
  double res = double(resolution & 0xFFFF);
  if (res <= 0) res = 300;  // a resolution of 0 counts as 300
  // Conversions go through pixels: 2.54 centimetres at 300 become 300 pixels, then 300 * 72 / 300
  // = 72 points. Codes other than 0, 1 and 3 count as pixels.
  double px;
  switch (from) {
    case 0: px = v * res * 0.39370078740157477; break;
    case 1: px = v * res; break;
    case 3: px = v * res * 0.013888888888888888; break;
    default: px = v; break;
  }
  switch (to) {
    case 0: return px * 2.54 / res;
    case 1: return px / res;
    case 3: return px * 72 / res;
    default: return px;
  }
}

// Holds zeros until GP_InitMulTable has run.
int GP_MulTable[16][16];
void GP_InitMulTable() {
  // Filled once: engines on different threads never write the table while another reads it.
  static std::once_flag once;
  std::call_once(once, [] {
    for (int a = 0; a < 16; ++a)
      for (int b = 0; b < 16; ++b) GP_MulTable[a][b] = a * b;
  });
}

void GetRectBands(const RECT &R, RECT S, RECT bands[4]) {
  // R must have left <= right and top <= bottom, as std::clamp requires. With R = 0, 0, 10, 10 and
  // S = 2, 3, 5, 12 the bottom of S becomes 10 and the last band is empty.
  S.left = std::clamp(S.left, R.left, R.right);
  S.right = std::clamp(S.right, R.left, R.right);
  S.top = std::clamp(S.top, R.top, R.bottom);
  S.bottom = std::clamp(S.bottom, R.top, R.bottom);
  // The top and bottom bands take the corners, so the four never overlap.
  bands[0] = RECT{R.left, R.top, R.right, S.top};
  bands[1] = RECT{R.left, S.top, S.left, S.bottom};
  bands[2] = RECT{S.right, S.top, R.right, S.bottom};
  bands[3] = RECT{R.left, S.bottom, R.right, R.bottom};
}

WA *CreatePaletteSwatchWA(int width, int height) {
  WA *wa = NewWA(16, width, height, nullptr);
  if (!wa) return nullptr;
  ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> acc = wa->GetAccess();
  for (int y = 0; y < height; ++y) {
    BYTE *row = acc->GetWriteRow(y);
    int hue = int((long long)y * 1536 / height);
    for (int x = 0; x < width; ++x) {
      int r = 0, g = 0, b = 0;
      // The left half raises the value from black; the right half lets the saturation fall towards
      // white. At width 256, x = 127 gives value 254, x = 128 saturation 255 and x = 255
      // saturation 2.
      if (x < width / 2) {
        HsvToRgb(hue, 255, int((long long)x * 512 / width), &r, &g, &b);
      } else {
        int k = x - width / 2;
        HsvToRgb(hue, int(255 - 511LL * k / width), 255, &r, &g, &b);
      }
      row[x * 3] = BYTE(std::clamp(b, 0, 255));
      row[x * 3 + 1] = BYTE(std::clamp(g, 0, 255));
      row[x * 3 + 2] = BYTE(std::clamp(r, 0, 255));
    }
  }
  return wa;
}
