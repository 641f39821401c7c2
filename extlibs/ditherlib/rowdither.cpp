// Row ditherers: rows of grey or B,G,R pixels onto grey levels, direct colour, a uniform
// cube or a palette, with error diffusion or an ordered threshold cell.
#include "ditherint.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <unordered_set>

namespace dither {
namespace {

// Converts an image one row at a time to fewer grey levels or colours. DitherBeginRows checks the
// request, builds the level tables or palette lookup and the threshold cell or error buffers, and
// returns a registered handle. DitherRow then quantizes each row by nearest level, error diffusion
// or thresholds, and DitherEndRows frees the state. Rows must be passed in order from the top,
// because the row counter sets the threshold line and the scan direction, and diffusion carries
// errors down from the row before. The lock covers only the set of handles, so one handle must not
// be used by two threads at once.
constexpr uint32_t kRowsMagic = 0x53574F52;  // "ROWS"
// Keeps three channels a pixel within int: 3 * 2^26 is about 201 million.
constexpr int kMaxWidth = 1 << 26;

// Levels of one channel: values ascending, with per-input-value the nearest level and the
// pair of levels around the value for ordered dithering.
struct Levels {
  int n = 0;
  uint8_t value[256] = {};
  uint8_t outIndex[256] = {};  // what is written for level i
  uint8_t nearest[256] = {};
  // At most n - 2, so that lower + 1 is a level too.
  uint8_t lower[256] = {};
  // Needs 16 bits, because 256 marks a value at or above the upper level.
  uint16_t pos[256] = {};  // 0..256 between lower and lower + 1

  // Builds the lookup tables from n and value, which must be set first and ascending. With levels
  // 0 and 255, value 127 is nearest to 0 and 128 to 255; an exact tie goes to the lower level.
  void Finish() {
    for (int v = 0; v < 256; ++v) {
      int lo = 0;
      while (lo + 1 < n && value[lo + 1] <= v) ++lo;
      nearest[v] = uint8_t(lo + 1 < n && value[lo + 1] - v < v - value[lo] ? lo + 1 : lo);
      // On the top level the pair is moved down by one, so its value is expressed as position 256
      // of the last pair.
      const int l = lo == n - 1 ? std::max(0, n - 2) : lo;
      lower[v] = uint8_t(l);
      const int a = value[l], b = n > 1 ? value[l + 1] : a;
      // Position 0 exceeds no threshold and 256 exceeds each of them, so a value that equals a
      // level is reproduced without dither.
      pos[v] = uint16_t(v <= a ? 0 : v >= b ? 256 : (v - a) * 256 / (b - a));
    }
  }
  // Spreads n levels over 0..255, rounded to nearest: n = 4 gives 0, 85, 170 and 255. n must be at
  // least 2, since the step divides by n - 1.
  static Levels Even(int n) {
    Levels l;
    l.n = n;
    for (int i = 0; i < n; ++i) l.value[i] = uint8_t((i * 255 * 2 + (n - 1)) / (2 * (n - 1))), l.outIndex[i] = uint8_t(i);
    l.Finish();
    return l;
  }
};

enum class Mode { Grey, Direct, Cube, Palette };

// Largest side whose cube fits: 256 colours give 6, as 216 fits and 343 does not. The search
// starts at 2, so callers need at least 8 colours.
int CubeSide(DWORD colours) {
  int n = 2;
  while (DWORD((n + 1) * (n + 1) * (n + 1)) <= colours) ++n;
  return n;
}

// Accepts the greys in whatever order they come, but a repeated grey or a different entry count
// fails.
bool IsGreyRecord(const LOGPALETTE *p, DWORD colours) {
  if (p->palNumEntries != colours) return false;
  std::unordered_set<int> seen;
  for (DWORD i = 0; i < colours; ++i) {
    const PALETTEENTRY &e = p->palPalEntry[i];
    if (e.peRed != e.peGreen || e.peRed != e.peBlue || !seen.insert(e.peRed).second) return false;
  }
  return true;
}

// Whether the record's first n*n*n entries are the cube on these levels, red slowest or fastest.
bool IsCubeRecord(const LOGPALETTE *p, const Levels &l, bool redSlowest) {
  const int n = l.n;
  if (p->palNumEntries < n * n * n) return false;
  for (int k = 0; k < n * n * n; ++k) {
    // The base-n digits of k, slowest first: with n = 6, entry 37 has the digits 1, 0, 1.
    const int a = k / (n * n), b = (k / n) % n, c = k % n;
    const int r = redSlowest ? a : c, bl = redSlowest ? c : a;
    const PALETTEENTRY &e = p->palPalEntry[k];
    if (e.peRed != l.value[r] || e.peGreen != l.value[b] || e.peBlue != l.value[bl]) return false;
  }
  return true;
}

}  // namespace
}  // namespace dither

using namespace dither;

// State of one conversion between calls. It keeps no reference to the raster, whose settings are
// turned into the cell, span and angle when it is built, so later edits of the raster do not
// change it.
struct DitherRows {
  uint32_t magic = kRowsMagic;
  int inputKind = 0;
  Mode mode = Mode::Grey;
  int method = 0;
  int width = 0;
  int phaseX = 0, phaseY = 0;
  // Rows finished so far. Its lowest bit gives the direction of error diffusion.
  int row = 0;
  Levels grey;     // Grey mode
  Levels chan[3];  // Direct and Cube modes, channels B, G, R as in the row
  int cubeN = 0;
  std::shared_ptr<const PaletteLookup> lookup;  // Palette mode
  int spread = 0;                                // Palette mode, ordered methods
  // Ordered methods.
  ThresholdCell cell;
  int cellSpan = 0;          // pixels one cell covers (raster cell size), 0 = the cell's own size
  double cosA = 1, sinA = 0;
  bool rotated = false;
  std::vector<uint8_t> thresholds;  // this row's threshold a pixel
  // Error diffusion: errors of this and the next row, 16 times the pixel value, with one
  // pixel to spare at each end.
  std::vector<int> errThis, errNext;
  // In the Direct and Cube modes it holds the level indices instead, three a pixel.
  std::vector<uint8_t> scratch;  // grey conversion of colour input
};

namespace {

std::mutex g_rowsLock;
// Callers hold g_rowsLock. The set is not destroyed, so it stays usable at exit.
std::unordered_set<DitherRows *> &LiveRows() {
  static auto *s = new std::unordered_set<DitherRows *>;
  return *s;
}

// Fills thresholds for the current row, so it must run before the row is quantized and before the
// counter moves on.
void RowThresholds(DitherRows &d) {
  const int w = d.width, m = d.cell.size;
  uint8_t *t = d.thresholds.data();
  const int y = d.row + d.phaseY;
  if (!d.rotated) {
    // The double remainder keeps the line within 0..m-1 even for a negative y.
    const uint8_t *line = d.cell.t.data() + size_t(((y % m) + m) % m) * m;
    for (int x = 0, c = d.phaseX % m; x < w; ++x) {
      t[x] = line[c];
      if (++c == m) c = 0;
    }
    return;
  }
  // Rotated screen: the cell's coordinates of each pixel in 16.16 fixed point.
  const double scale = double(m) / d.cellSpan;
  const double x0 = d.phaseX;
  const int64_t one = int64_t(1) << 16;
  const int64_t period = int64_t(m) << 16;
  // Rotates the first pixel of the row into the cell and scales it: a cell of 8 spread over 16
  // pixels moves half a cell position a pixel, 32768 in fixed point at angle 0.
  int64_t u = std::llround((x0 * d.cosA + y * d.sinA) * scale * one);
  int64_t v = std::llround((-x0 * d.sinA + y * d.cosA) * scale * one);
  const int64_t du = std::llround(d.cosA * scale * one), dv = std::llround(-d.sinA * scale * one);
  // The remainder keeps the sign of the dividend, so negative coordinates still need a period
  // added.
  u %= period, v %= period;
  if (u < 0) u += period;
  if (v < 0) v += period;
  for (int x = 0; x < w; ++x) {
    t[x] = d.cell.t[size_t(v >> 16) * m + size_t(u >> 16)];
    u += du, v += dv;
    // A step is at most m / cellSpan positions, no more than one period, so a single correction
    // brings u and v back inside the cell and the index in range.
    if (u >= period) u -= period;
    if (u < 0) u += period;
    if (v >= period) v -= period;
    if (v < 0) v += period;
  }
}

inline int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
// Sixteenths to whole levels, halves rounded up.
inline int Div16(int e) { return (e + 8) >> 4; }

// Channel quantizer used by the per-channel modes: 'ch' channels a pixel of the source,
// each through its own levels; writes the level index of each channel into idx.
void DiffuseChannels(DitherRows &d, const uint8_t *src, int ch, const Levels *lv, uint8_t *idx) {
  const int w = d.width;
  // Starting one pixel in lets the writes to the left and right neighbours at the row's ends land
  // in the margin, where they are not read.
  int *cur = d.errThis.data() + ch, *next = d.errNext.data() + ch;  // one pixel of margin
  std::fill(d.errNext.begin(), d.errNext.end(), 0);
  // Even rows run left to right and odd rows back, which keeps the errors from drifting to one
  // side. All neighbour offsets are multiplied by step so that the weights turn with the
  // direction.
  const bool ltr = (d.row & 1) == 0;
  const int step = ltr ? 1 : -1;
  for (int k = 0, x = ltr ? 0 : w - 1; k < w; ++k, x += step) {
    for (int c = 0; c < ch; ++c) {
      const int p = x * ch + c;
      // Clamped before the error is taken, so errors cannot pile up beyond the range of a pixel.
      const int v = Clamp255(src[p] + Div16(cur[p]));
      const int li = lv[c].nearest[v];
      idx[p] = uint8_t(li);
      const int e = v - lv[c].value[li];
      // Floyd-Steinberg weights 7, 3, 5 and 1, left undivided to lose nothing before Div16. A
      // value of 100 set to level 0 passes 700 to the next pixel, which reads it as 44.
      cur[p + step * ch] += 7 * e;
      next[p - step * ch] += 3 * e;
      next[p] += 5 * e;
      next[p + step * ch] += e;
    }
  }
  // The errors collected for the row below become current; the old buffer is cleared at the start
  // of the next call.
  d.errThis.swap(d.errNext);
}

void OrderedChannels(DitherRows &d, const uint8_t *src, int ch, const Levels *lv, uint8_t *idx) {
  const uint8_t *t = d.thresholds.data();
  for (int x = 0; x < d.width; ++x)
    for (int c = 0; c < ch; ++c) {
      const int p = x * ch + c, v = src[p];
      // With two levels, value 128 has position 128: threshold 127 gives the upper level and 128
      // the lower. The channels of a pixel share one threshold.
      idx[p] = uint8_t(lv[c].lower[v] + (lv[c].pos[v] > t[x] ? 1 : 0));
    }
}

void PlainChannels(DitherRows &d, const uint8_t *src, int ch, const Levels *lv, uint8_t *idx) {
  for (int p = 0, n = d.width * ch; p < n; ++p) idx[p] = lv[p % ch].nearest[src[p]];
}

// Method 0 takes the nearest level, 1 diffuses errors and higher ones compare with the thresholds
// RowThresholds has prepared.
void Channels(DitherRows &d, const uint8_t *src, int ch, const Levels *lv, uint8_t *idx) {
  if (d.method == 1)
    DiffuseChannels(d, src, ch, lv, idx);
  else if (d.method >= 2)
    OrderedChannels(d, src, ch, lv, idx);
  else
    PlainChannels(d, src, ch, lv, idx);
}

// Same three methods as Channels, but the colour is matched as a whole, since palette entries have
// no separate channel levels. Source bytes are B, G, R while Nearest takes red first.
void PaletteRow(DitherRows &d, const uint8_t *src, uint8_t *out) {
  const PaletteLookup &lk = *d.lookup;
  const auto &pal = lk.Palette();
  const int w = d.width;
  if (d.method == 1) {
    int *cur = d.errThis.data() + 3, *next = d.errNext.data() + 3;
    std::fill(d.errNext.begin(), d.errNext.end(), 0);
    const bool ltr = (d.row & 1) == 0;
    const int step = ltr ? 1 : -1, s3 = 3 * step;
    for (int k = 0, x = ltr ? 0 : w - 1; k < w; ++k, x += step) {
      const int p = 3 * x;
      const int b = Clamp255(src[p] + Div16(cur[p])), g = Clamp255(src[p + 1] + Div16(cur[p + 1]));
      const int r = Clamp255(src[p + 2] + Div16(cur[p + 2]));
      const int i = lk.Nearest(r, g, b);
      out[x] = uint8_t(i);
      // Measured against the entry actually chosen, in the byte order of the row so that c indexes
      // both.
      const int e[3] = {b - pal[i].b, g - pal[i].g, r - pal[i].r};
      for (int c = 0; c < 3; ++c) {
        cur[p + c + s3] += 7 * e[c];
        next[p + c - s3] += 3 * e[c];
        next[p + c] += 5 * e[c];
        next[p + c + s3] += e[c];
      }
    }
    d.errThis.swap(d.errNext);
  } else if (d.method >= 2) {
    const uint8_t *t = d.thresholds.data();
    for (int x = 0; x < w; ++x) {
      // Centres the threshold on 0 and scales it by spread. With a spread of 40, the thresholds 1
      // to 253 of an 8 by 8 cell shift the colour by -20 to 19.
      const int o = ((int(t[x]) - 128) * d.spread) >> 8;
      out[x] = uint8_t(lk.Nearest(Clamp255(src[3 * x + 2] + o), Clamp255(src[3 * x + 1] + o), Clamp255(src[3 * x] + o)));
    }
  } else {
    for (int x = 0; x < w; ++x) out[x] = uint8_t(lk.Nearest(src[3 * x + 2], src[3 * x + 1], src[3 * x]));
  }
}

}  // namespace

extern "C" {

// The packed word holds the kind in its low three bits and the method above them: 21 is kind 5
// with method 2. Methods run from 0 to 21, and colour input is required for all kinds but 0 and 2.
int DitherIsSupported(int colour, DWORD colours, DWORD kindAndDither) {
  if (kindAndDither > 0xFF || (colour != 0 && colour != 1)) return 0;
  const int kind = int(kindAndDither & 7), method = int(kindAndDither >> 3);
  if (method > 21) return 0;
  switch (kind) {
    case 0:
    case 2:
      return colours >= 2 && colours <= 256;
    case 1:
      return colour == 1 && (colours == 32768 || colours == 65536 || colours == 16777216);
    case 3:
    case 7:
      return colour == 1 && colours >= 2 && colours <= 256;
    case 5:
      return colour == 1 && colours >= 8 && colours <= 256;
    default:
      return 0;
  }
}

HDITHERROWS DitherBeginRows(int inputKind, DWORD colours, DWORD kindAndDither, DWORD lookupWord, LOGPALETTE *palette,
                            int phaseX, int phaseY, int /*reserved*/, int lastColumn, HRASTER raster) {
  if (!DitherIsSupported(inputKind, colours, kindAndDither)) return nullptr;
  if (lastColumn < 0 || lastColumn >= kMaxWidth) return nullptr;
  // A null raster is allowed and selects the built-in cells; a handle that is not live is refused.
  if (raster && !IsLiveRaster(raster)) return nullptr;
  const int kind = int(kindAndDither & 7);
  // Owned here until registered, so the early returns below and a failed allocation free it.
  std::unique_ptr<DitherRows> d(new (std::nothrow) DitherRows);
  if (!d) return nullptr;
  d->inputKind = inputKind;
  d->method = int(kindAndDither >> 3);
  d->width = lastColumn + 1;
  int channels = 1;
  try {
    switch (kind) {
      case 0:
      case 2:
        d->mode = Mode::Grey;
        // A nonzero lookupWord takes the record as it is, converting colours to grey; otherwise it
        // must already be a complete set of distinct greys.
        if (palette && (lookupWord != 0 || IsGreyRecord(palette, colours))) {
          // The record's own greys (or the grey of its colours), ascending, each writing its
          // own index; of equal greys the lower index.
          const int count = palette->palNumEntries;
          if (count < 2 || count > 256) return nullptr;
          std::vector<std::pair<int, int>> g;
          for (int i = 0; i < count; ++i) {
            const PALETTEENTRY &e = palette->palPalEntry[i];
            g.push_back({(299 * e.peRed + 587 * e.peGreen + 114 * e.peBlue + 500) / 1000, i});
          }
          std::sort(g.begin(), g.end());
          g.erase(std::unique(g.begin(), g.end(), [](auto &a, auto &b) { return a.first == b.first; }), g.end());
          // A single grey leaves no pair of levels to dither between.
          if (g.size() < 2) return nullptr;
          d->grey.n = int(g.size());
          for (size_t i = 0; i < g.size(); ++i) d->grey.value[i] = uint8_t(g[i].first), d->grey.outIndex[i] = uint8_t(g[i].second);
          d->grey.Finish();
        } else {
          d->grey = Levels::Even(int(colours));
          // The record is overwritten with the even greys, so the caller must provide room for
          // that many entries.
          if (palette) {
            palette->palVersion = 0x300;
            palette->palNumEntries = WORD(colours);
            for (DWORD i = 0; i < colours; ++i) {
              const uint8_t v = d->grey.value[i];
              palette->palPalEntry[i] = {v, v, v, 0};
            }
          }
        }
        break;
      case 1:
        d->mode = Mode::Direct;
        channels = 3;
        // Levels a channel in B, G, R order: 32, 64, 32 for 65536 colours, 32 each for 32768 and
        // 256 each for 16777216.
        d->chan[0] = Levels::Even(colours == 16777216 ? 256 : 32);
        d->chan[1] = Levels::Even(colours == 16777216 ? 256 : colours == 65536 ? 64 : 32);
        d->chan[2] = d->chan[0];
        break;
      case 5: {
        d->mode = Mode::Cube;
        channels = 3;
        d->cubeN = CubeSide(colours);
        d->chan[0] = d->chan[1] = d->chan[2] = Levels::Even(d->cubeN);
        const int n = d->cubeN;
        if (palette && !IsCubeRecord(palette, d->chan[0], true) && !IsCubeRecord(palette, d->chan[0], false)) {
          palette->palVersion = 0x300;
          palette->palNumEntries = WORD(n * n * n);
          for (int k = 0; k < n * n * n; ++k)
            palette->palPalEntry[k] = {d->chan[0].value[k % n], d->chan[0].value[(k / n) % n], d->chan[0].value[k / (n * n)], 0};
        }
        break;
      }
      default: {  // 3 and 7: the palette passed
        if (!palette || palette->palNumEntries < 1 || palette->palNumEntries > 256) return nullptr;
        d->mode = Mode::Palette;
        channels = 3;
        // Entries past the requested colour count are not used.
        const int n = std::min<int>(palette->palNumEntries, int(colours));
        std::vector<Rgb> pal(n);
        for (int i = 0; i < n; ++i) pal[i] = {palette->palPalEntry[i].peRed, palette->palPalEntry[i].peGreen, palette->palPalEntry[i].peBlue};
        d->lookup = LookupFor(lookupWord, pal);
        // Roughly the distance between neighbours if the n colours filled a cube evenly: 256
        // colours give 40, and fewer colours a wider shift.
        d->spread = std::max(8, int(256.0 / std::cbrt(double(n))));
        break;
      }
    }
    if (d->method == 1) {
      // Two pixels more than the row for the margins. The zeros let the first row start without
      // errors.
      d->errThis.assign(size_t(d->width + 2) * channels, 0);
      d->errNext.assign(size_t(d->width + 2) * channels, 0);
    } else if (d->method >= 2) {
      const RasterData *rd = raster ? RasterOf(raster) : nullptr;
      if (d->method == 2) {
        // Bayer cells have power-of-two sides, so the raster's cell size is rounded down: 10 gives
        // 8, and 64 stops at 16.
        int size = 8;
        if (rd) {
          size = 2;
          while (size * 2 <= std::min(rd->cellSize, 16)) size *= 2;
        }
        d->cell = BayerCell(size);
      } else if (d->method == 21) {
        RasterData def;
        if (!rd) DefaultCustomMatrix(def);
        d->cell = CustomCell(rd ? *rd : def);
        if (rd) d->cellSpan = rd->cellSize;
      } else {
        d->cell = PatternCell(d->method, rd ? rd->cellSize : 8);
        if (rd) d->cellSpan = rd->cellSize;
      }
      // The slower path also serves an unrotated cell that must be stretched, such as an 8 by 8
      // matrix over 16 pixels. Otherwise the lines of the cell are copied directly.
      if (rd && d->method != 2 && (rd->angle % 1800 != 0 || d->cellSpan != d->cell.size)) {
        const double a = rd->angle * 3.14159265358979323846 / 1800.0;
        d->cosA = std::cos(a), d->sinA = std::sin(a);
        d->rotated = true;
      }
      const int m = d->cell.size;
      // Wrapped to 0..m-1, negative values included: -3 with a cell of 8 becomes 5. RowThresholds
      // uses phaseX as a start index on this condition.
      d->phaseX = ((phaseX % m) + m) % m;
      d->phaseY = ((phaseY % m) + m) % m;
      d->thresholds.resize(size_t(d->width));
    }
    if (inputKind == 1 && d->mode == Mode::Grey) d->scratch.resize(size_t(d->width));
    if (d->mode != Mode::Grey && d->mode != Mode::Palette) d->scratch.resize(size_t(d->width) * 3);
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
  std::lock_guard<std::mutex> g(g_rowsLock);
  LiveRows().insert(d.get());
  return d.release();
}

// Input holds one byte a pixel for grey or three for colour. Output takes one byte a pixel, or
// three in Direct mode. Returns 0 without touching the row counter if the handle is not
// registered.
int DitherRow(const BYTE *input, BYTE *output, HDITHERROWS rows) {
  if (!input || !output || !rows) return 0;
  {
    std::lock_guard<std::mutex> g(g_rowsLock);
    if (!LiveRows().count(rows)) return 0;
  }
  DitherRows &d = *rows;
  if (d.method >= 2) RowThresholds(d);
  const int w = d.width;
  switch (d.mode) {
    case Mode::Grey: {
      const uint8_t *src = input;
      if (d.inputKind == 1) {
        for (int x = 0; x < w; ++x)
          d.scratch[x] = uint8_t((299 * input[3 * x + 2] + 587 * input[3 * x + 1] + 114 * input[3 * x] + 500) / 1000);
        src = d.scratch.data();
      }
      // The output first receives level indices, which the next loop replaces in place by the
      // palette indices to be written.
      Channels(d, src, 1, &d.grey, output);
      for (int x = 0; x < w; ++x) output[x] = d.grey.outIndex[output[x]];
      break;
    }
    case Mode::Direct: {
      uint8_t *idx = d.scratch.data();
      Channels(d, input, 3, d.chan, idx);
      // Direct colour writes the level's value, so each channel still takes a full byte.
      for (int p = 0; p < 3 * w; ++p) output[p] = d.chan[p % 3].value[idx[p]];
      break;
    }
    case Mode::Cube: {
      uint8_t *idx = d.scratch.data();
      Channels(d, input, 3, d.chan, idx);
      const int n = d.cubeN;
      // Red varies fastest: with n = 6, red level 1, green 2 and blue 3 give 1 + 12 + 108 = 121.
      for (int x = 0; x < w; ++x) output[x] = uint8_t(idx[3 * x + 2] + n * idx[3 * x + 1] + n * n * idx[3 * x]);
      break;
    }
    case Mode::Palette:
      PaletteRow(d, input, output);
      break;
  }
  ++d.row;
  return 1;
}

void DitherEndRows(HDITHERROWS rows) {
  {
    std::lock_guard<std::mutex> g(g_rowsLock);
    // Only the call that removes the handle goes on to delete it; null or a handle already ended
    // does nothing.
    if (!rows || !LiveRows().erase(rows)) return;
  }
  delete rows;
}

}  // extern "C"
