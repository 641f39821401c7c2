// The numbers of the measure types, the profile walk, the region histogram and the graph
// columns.
#include <cmath>
#include <cstring>
#include <new>

#include "measurecore.h"

namespace mt {

// Turns points and pixels into the numbers, statistics and graph columns that a measuring tool
// shows. The point functions return the string-table id of a format and store the value through a
// pointer. The pixel functions reset a result struct, fill it row by row or point by point, and
// report failure by their return value. For the graph, ComputeHistogramColumns works out heights
// and one common scale, which HistogramColumnTop turns into drawing positions. No state is kept
// between calls.
bool ParseRealNumber(const char *text, double *out) {
  if (!text) return false;
  const char *sep = nullptr;
  for (const char *p = text; *p; ++p) {
    if (*p == '.' || *p == ',') {
      if (sep) return false;
      sep = p;
    } else if (*p < '0' || *p > '9') {
      return false;
    }
  }
  double whole = 0.0, fraction = 0.0;
  const char *end = sep ? sep : text + strlen(text);
  for (const char *p = text; p < end; ++p) whole = whole * 10.0 + (*p - '0');
  if (sep) {
    double weight = 0.1;
    // "12,5" gives whole 12 and fraction 5 * 0.1, so 12.5; an empty text or a lone separator runs
    // neither loop and gives 0.
    for (const char *p = sep + 1; *p; ++p, weight /= 10.0) fraction += (*p - '0') * weight;
  }
  *out = whole + fraction;
  return true;
}

double AxisResolution(int stored) {
  int low = stored & 0xFFFF;
  return low ? double(low) : 300.0;
}

// Each axis is divided by its own resolution before the root is taken, so unequal resolutions are
// allowed: 300 by 400 pixels at 100 dots per inch are 3 by 4 inches, thus 5 inches or 12.7 cm. An
// unknown unit leaves *length unset.
int DistanceResult(POINT p0, POINT p1, int physical, int unitType, double xres, double yres, double *length) {
  double dx = double(p0.x) - p1.x, dy = double(p0.y) - p1.y;
  int format = 1030;
  if (physical) {
    if (unitType == 0) {
      dx /= xres, dy /= yres, format = 1032;
    } else if (unitType == 1) {
      dx = dx / xres * 2.54, dy = dy / yres * 2.54, format = 1031;
    } else {
      return 0;
    }
  }
  *length = std::sqrt(dx * dx + dy * dy);
  return format;
}

// The resolutions change the angle too: beams (1, 0) and (1, 1) enclose 45 degrees in pixels, but
// about 63.4 with xres 200 and yres 100.
int AngleResult(POINT p0, POINT p1, POINT p2, int physical, double xres, double yres, int radians, double *value) {
  double ax = double(p0.x) - p1.x, ay = double(p0.y) - p1.y;
  double bx = double(p2.x) - p1.x, by = double(p2.y) - p1.y;
  if (physical) ax /= xres, ay /= yres, bx /= xres, by /= yres;
  double n = std::sqrt((ax * ax + ay * ay) * (bx * bx + by * by));
  // One beam without length is enough to make the product 0; *value is then left untouched.
  if (n == 0.0) return 1035;
  double c = (ax * bx + ay * by) / n;
  if (c > 1.0) c = 1.0;  // rounding must not take the cosine out of its range
  if (c < -1.0) c = -1.0;
  double theta = std::acos(c);
  if (radians) {
    *value = theta;
    return 1034;
  }
  *value = theta * 57.29577951308232;
  return 1033;
}

// 600 pixels for 2 inches give 300 dots per inch; for 5.08 cm they give about 118.1 per cm, times
// 2.54 again 300. A real length of 0 yields 32000 per unit instead of a division by zero. An
// unknown unit leaves only *dpi unset.
int CalibrationResult(POINT p0, POINT p1, double realLength, int unitType, double *pixels, double *perUnit,
                      double *dpi) {
  double dx = double(p0.x) - p1.x, dy = double(p0.y) - p1.y;
  *pixels = std::sqrt(dx * dx + dy * dy);
  *perUnit = realLength == 0.0 ? 32000.0 : *pixels / realLength;
  if (unitType == 0) {
    *dpi = *perUnit;
    return 1043;
  }
  if (unitType == 1) {
    *dpi = *perUnit * 2.54;
    return 1042;
  }
  return 0;
}

// --- the profile
namespace {
void CALLBACK CollectPoint(int x, int y, LPARAM data) {
  reinterpret_cast<std::vector<POINT> *>(data)->push_back(POINT{x, y});
}
}  // namespace

std::vector<POINT> ProfileWalk(POINT a, POINT b) {
  std::vector<POINT> points;
  // LineDDA leaves out the end point, so equal a and b give an empty walk, which SampleProfile
  // answers with false.
  LineDDA(a.x, a.y, b.x, b.y, CollectPoint, reinterpret_cast<LPARAM>(&points));
  return points;
}

bool SampleProfile(ZkWA2000::WA *image, POINT a, POINT b, ProfileSamples *out) {
  *out = ProfileSamples{};
  if (!image) return false;
  std::vector<POINT> walk;
  try {
    walk = ProfileWalk(a, b);
  } catch (const std::bad_alloc &) {
    return false;
  }
  const int n = int(walk.size());
  if (n == 0) return false;
  const int type = image->GetType();
  PALETTEENTRY palette[256] = {};
  if (type == 1 || type == 2 || type == 4) image->GetPaletteEntries(0, WORD(1 << image->GetBPP()), palette);
  try {
    out->planes.assign(size_t(n) * 4, 0);
  } catch (const std::bad_alloc &) {
    return false;
  }
  out->count = n;
  for (int c = 0; c < 4; ++c) out->max[c] = 0, out->min[c] = 255;
  WAPIX px(image, 0);
  const int w = image->GetW(), h = image->GetH();
  for (int i = 0; i < n; ++i) {
    unsigned short va = 0, vb = 0, vc = 0;
    const POINT p = walk[size_t(i)];
    // Points off the image keep the zeros, which means palette entry 0 for types 1, 2 and 4 and
    // black for the others.
    if (p.x >= 0 && p.y >= 0 && p.x < w && p.y < h) px.GetPixel(p.x, p.y, &va, &vb, &vc);
    int r, g, bl;
    if (type == 1 || type == 2 || type == 4) {
      const PALETTEENTRY &e = palette[va & 0xFF];
      r = e.peRed, g = e.peGreen, bl = e.peBlue;
    } else if (type == 8) {
      r = g = bl = va & 0xFF;
    } else if (type == 32) {
      r = g = bl = va >> 8;
    } else if (type == 64) {
      r = va >> 8, g = vb >> 8, bl = vc >> 8;
    } else {
      r = va & 0xFF, g = vb & 0xFF, bl = vc & 0xFF;
    }
    // The first channel is the plain mean, unlike the weighted value in HistogramOfRegion: pure
    // green 255 is 85 here and 146 there.
    const int s[4] = {(r + g + bl) / 3, r, g, bl};
    for (int c = 0; c < 4; ++c) {
      out->planes[size_t(c) * size_t(n) + size_t(i)] = BYTE(s[c]);
      if (s[c] > out->max[c]) out->max[c] = s[c];
      if (s[c] < out->min[c]) out->min[c] = s[c];
    }
  }
  // Picks 256 samples at even steps for any n, repeating some when n is smaller: with n = 100, i =
  // 255 reads sample 99, so the index stays below n.
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 4; ++c) out->curve[c][i] = out->planes[size_t(c) * size_t(n) + size_t(i) * size_t(n) / 256];
  return true;
}

// --- the region histogram
bool HistogramOfRegion(ZkWA2000::WA *image, ZkWA2000::WA *mask, int left, int top, RegionStats *out) {
  *out = RegionStats{};
  if (!image || !mask) return false;
  const int type = image->GetType();
  if (type != 1 && type != 2 && type != 4 && type != 8 && type != 16 && type != 32 && type != 64) return false;
  const bool colour = type == 2 || type == 4 || type == 16 || type == 64;
  out->colour = colour;
  PALETTEENTRY palette[256] = {};
  if (type == 2 || type == 4) image->GetPaletteEntries(0, WORD(type == 2 ? 16 : 256), palette);
  uint64_t sum[4] = {}, squares[4] = {};
  WAPIX ip(image, 0), mp(mask, 0);
  const int mw = mask->GetW(), mh = mask->GetH();
  const int iw = image->GetW(), ih = image->GetH();
  for (int i = 0; i < mh; ++i) {
    const int y = top + i;
    if (y < 0 || y >= ih) continue;
    const BYTE *m = mp.GetAccessToRow(i);
    const BYTE *row = ip.GetAccessToRow(y);
    // A failed row ends the run with the counts so far left in out->hist, while mean and deviation
    // are still 0.
    if (!m || !row) return false;
    for (int j = 0; j < mw; ++j) {
      const int x = left + j;
      if (!m[j] || x < 0 || x >= iw) continue;
      int v = 0, r = 0, g = 0, b = 0;
      switch (type) {
        case 16:
          b = row[3 * x], g = row[3 * x + 1], r = row[3 * x + 2];
          break;
        case 64: {
          const BYTE *p = row + 6 * x;
          b = p[1], g = p[3], r = p[5];  // the high bytes of the little-endian words
          break;
        }
        case 4: {
          const PALETTEENTRY &e = palette[row[x]];
          r = e.peRed, g = e.peGreen, b = e.peBlue;
          break;
        }
        case 2: {
          const int index = (x & 1) ? row[x / 2] & 15 : row[x / 2] >> 4;
          const PALETTEENTRY &e = palette[index];
          r = e.peRed, g = e.peGreen, b = e.peBlue;
          break;
        }
        case 8:
          v = row[x];
          break;
        case 32:
          v = row[2 * x + 1];
          break;
        case 1:
          // Eight pixels share a byte, the leftmost in the top bit: x = 10 is bit 5 of byte 1.
          v = (row[x / 8] >> (7 - (x & 7))) & 1 ? 255 : 0;
          break;
      }
      // The weights sum to 7 and the 3 rounds, so v stays a valid index of hist: white gives 1788
      // / 7 = 255.
      if (colour) v = (2 * r + 4 * g + b + 3) / 7;
      const int values[4] = {v, r, g, b};
      const int channels = colour ? 4 : 1;
      for (int c = 0; c < channels; ++c) {
        ++out->hist[c][values[c]];
        sum[c] += uint64_t(values[c]);
        squares[c] += uint64_t(values[c]) * uint64_t(values[c]);
      }
      ++out->count;
    }
  }
  if (out->count) {
    const double n = double(out->count);
    for (int c = 0; c < (colour ? 4 : 1); ++c) {
      out->mean[c] = double(sum[c]) / n;
      // Mean of the squares minus square of the mean: 10 and 20 give 250 - 225 = 25, so deviation
      // 5. Rounding can push it just below 0, hence the check before the root.
      double variance = double(squares[c]) / n - out->mean[c] * out->mean[c];
      out->deviation[c] = std::sqrt(variance > 0.0 ? variance : 0.0);
    }
  }
  return true;
}

long long CountMaskPixels(ZkWA2000::WA *mask) {
  if (!mask) return -1;
  WAPIX mp(mask, 0);
  long long n = 0;
  const int w = mask->GetW();
  for (int y = 0; y < mask->GetH(); ++y) {
    const BYTE *m = mp.GetAccessToRow(y);
    if (!m) return -1;
    for (int x = 0; x < w; ++x) n += m[x] != 0;
  }
  return n;
}

// --- the histogram graph's columns
void ComputeHistogramColumns(const int *counts, const RECT &plot, HistColumns *out) {
  *out = HistColumns{};
  int w = plot.right - plot.left + 1;
  if (w < 1) w = 1;
  if (w > 256) w = 256;
  long long sums[256] = {}, counters[256] = {};
  double total = 0.0;
  for (int i = 0; i < 256; ++i) {
    // As w is at most 256, each column receives at least one count: with w = 128, counts 6 and 7
    // share column 3.
    const int k = i * w / 256;
    ++counters[k];
    sums[k] += counts ? counts[i] : 0;
    total += counts ? counts[i] : 0;
  }
  for (int k = 0; k < w; ++k)
    if (counters[k] > 1) sums[k] /= counters[k];
  const int plotHeight = plot.bottom - plot.top;
  // A height is the column's percentage of the total times the plot height: with plot height 200
  // and total 1000, a column of 50 becomes 50 * 20 = 1000.
  const double factor = total != 0.0 ? plotHeight * 100.0 / total : 0.0;
  int largest = 0;
  out->count = w;
  for (int k = 0; k < w; ++k) {
    out->x[k] = plot.left + k;
    out->height[k] = int(double(sums[k]) * factor);
    if (out->height[k] > largest) largest = out->height[k];
  }
  // Chosen so that the largest column fills the plot: height 1000 at plot height 200 gives 500,
  // and 1000 * 100 / 500 is 200 again.
  out->scale = plotHeight > 0 ? int(largest * 100LL / plotHeight) : 0;
}

int HistogramColumnTop(const HistColumns &c, const RECT &plot, int k) {
  const int s = c.scale < 1 ? 1 : c.scale;
  const int top = plot.bottom - int(c.height[k] * 100LL / s);
  // The scale is rounded down, so a column can come out taller than the plot: a largest height of
  // 3 at plot height 200 gives scale 1 and 300 pixels, cut here.
  return top > plot.top ? top : plot.top;
}

std::string ShortLogName(const std::string &path) {
  if (path.size() <= 16) return path;
  const size_t cut = path.find_last_of("\\/");
  // A long name without a separator has no folder part to drop and is shown whole.
  if (cut == std::string::npos) return path;
  return path.substr(0, 1) + ":\\...\\" + path.substr(cut + 1);
}

}  // namespace mt
