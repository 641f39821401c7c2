// Inside the dither library.
#pragma once

#include "ditherlib.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace dither {

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};

// Nearest-colour lookup for one palette: for each 4 x 4 x 4 cell of the colour cube, the
// entries that can be nearest to some colour of the cell. Immutable once built.
class PaletteLookup {
 public:
  explicit PaletteLookup(const std::vector<Rgb> &palette);
  int Nearest(int r, int g, int b) const {
    const uint32_t cell = (uint32_t(r >> 2) << 12) | (uint32_t(g >> 2) << 6) | uint32_t(b >> 2);
    const uint8_t *c = pool_.data() + start_[cell];
    const uint8_t *end = c + count_[cell];
    int best = *c, bestD = INT32_MAX;
    for (; c != end; ++c) {
      const Rgb &p = palette_[*c];
      const int dr = r - p.r, dg = g - p.g, db = b - p.b;
      const int d = dr * dr + dg * dg + db * db;
      if (d < bestD || (d == bestD && *c < best)) bestD = d, best = *c;
    }
    return best;
  }
  const std::vector<Rgb> &Palette() const { return palette_; }

 private:
  std::vector<Rgb> palette_;
  std::vector<uint32_t> start_;  // per cell: its first candidate in pool_
  std::vector<uint16_t> count_;  // and how many
  std::vector<uint8_t> pool_;
};

// The working address of an object: what ordinal 2 hands out. The first word is the
// object's lookup word.
struct WorkData {
  uint32_t lookupWord;
  uint32_t magic;
};

// Histogram of the colours counted through ordinal 5.
struct Histogram {
  static constexpr int kCells = 32 * 32 * 32;
  std::vector<uint32_t> count = std::vector<uint32_t>(kCells);
  std::vector<uint64_t> sum = std::vector<uint64_t>(kCells * 3);  // r, g, b per cell
  std::vector<double> sq = std::vector<double>(kCells);           // sum of r^2 + g^2 + b^2
  // Exact colours while there are at most 256 of them.
  std::vector<uint32_t> exact;  // 0xRRGGBB
  bool exactOverflow = false;
  uint64_t total = 0;
};

// Looks up the lookup word's object and returns its cached lookup when it was built for
// this palette; otherwise builds one and keeps it there.
std::shared_ptr<const PaletteLookup> LookupFor(uint32_t lookupWord, const std::vector<Rgb> &palette);

// Computes up to `wanted` colours from a histogram.
std::vector<Rgb> Quantize(const Histogram &h, int wanted);

// Rasters.
struct RasterData {
  int cellSize = 8;   // pixels, 2..64
  int angle = 450;    // tenths of a degree, 0..1799
  int matrixSize = 8; // custom matrix n, 2..16
  uint8_t matrix[256] = {};  // custom threshold ranks, n x n, 0..n*n-1
};
bool IsLiveRaster(HRASTER r);
const RasterData *RasterOf(HRASTER r);
RasterData *MutableRasterOf(HRASTER r);

// Threshold cell of an ordered method (2 Bayer, 3..20 patterns) or of a custom matrix:
// size x size ranks turned into thresholds 0..255 (a value above its threshold rounds up).
struct ThresholdCell {
  int size = 0;
  std::vector<uint8_t> t;  // size * size
};
ThresholdCell BayerCell(int size);
ThresholdCell PatternCell(int method, int size);
ThresholdCell CustomCell(const RasterData &r);
void DefaultCustomMatrix(RasterData &r);

HINSTANCE Module();

// The raster editor (template 100): works on a copy of the raster, given as the init
// parameter; OK leaves the edited copy in `work`.
struct EditState {
  RasterData work;
  int kind, resX, resY;
};
INT_PTR CALLBACK RasterEditProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);

}  // namespace dither
