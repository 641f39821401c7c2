// Threshold cells of the ordered methods: Bayer matrices, the named patterns and the
// custom matrix of a raster.
#include "ditherint.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace dither {
namespace {

// Ranks 0..n*n-1 to thresholds strictly between 0 and 255: a value whose position between
// two levels (0..255, 256 at the top) exceeds the threshold takes the upper level.
ThresholdCell FromRanks(int size, const std::vector<int> &rank) {
  ThresholdCell c;
  c.size = size;
  c.t.resize(size_t(size) * size);
  const int n = size * size;
  for (int i = 0; i < n; ++i) c.t[i] = uint8_t(((2 * rank[i] + 1) * 255) / (2 * n));
  return c;
}

std::vector<int> BayerRanks(int size) {
  std::vector<int> m{0};
  for (int s = 1; s < size; s *= 2) {
    std::vector<int> n(size_t(4 * s * s));
    for (int y = 0; y < s; ++y)
      for (int x = 0; x < s; ++x) {
        const int v = 4 * m[y * s + x];
        n[y * 2 * s + x] = v;
        n[y * 2 * s + x + s] = v + 2;
        n[(y + s) * 2 * s + x] = v + 3;
        n[(y + s) * 2 * s + x + s] = v + 1;
      }
    m.swap(n);
  }
  return m;
}

double Frac(double v) { return v - std::floor(v); }

// How long a cell position stays dark as the value rises (higher: lighter later), with
// x and y from -1 to 1 across the cell.
double Darkness(int method, double x, double y) {
  const double pi = 3.14159265358979323846;
  const double r = std::sqrt(x * x + y * y), th = std::atan2(y, x);
  auto line = [](double s, double period) {  // distance to the nearest line s = k * period
    const double f = Frac(s / period) * period;
    return std::min(f, period - f);
  };
  switch (method) {
    case 3: return -(x * x + y * y);                         // Fatting: a round dot grows
    case 4: return -std::fabs(x);                             // Vertical 1: one line a cell
    case 5: return -line(x + 0.5, 1.0);                       // Vertical 2: two lines a cell
    case 6: return -x;                                        // Vertical 3: grows from one side
    case 7: return -std::fabs(y);                             // Horizontal 1
    case 8: return -line(y + 0.5, 1.0);                       // Horizontal 2
    case 9: return -y;                                        // Horizontal 3
    case 10: return -std::min(x, y);                          // Angle: an L from two edges
    case 11:                                                  // Basket: woven quarters
      return (x < 0) == (y < 0) ? -std::fabs(Frac((y + 1) / 1.0) - 0.5) : -std::fabs(Frac((x + 1) / 1.0) - 0.5);
    case 12: return -std::min(std::fabs(x), std::fabs(y));    // Crosses
    case 13: return -line(x + y, 2.0);                        // Diagonal 1: "/"
    case 14: return -line(x - y, 2.0);                        // Diagonal 2: "\"
    case 15: return -line(x + y, 1.0);                        // Diagonal 3: "/" twice as dense
    case 16: return -line(x - y, 1.0);                        // Diagonal 4: "\" twice as dense
    case 17: return -(r * (1.0 + 0.45 * std::cos(4 * th)));   // Flowers: four petals
    case 18: return x * x + y * y;                            // Grater: round holes
    case 19: return -(2.0 * r + (th + pi) / (2 * pi));        // Helix: a spiral
    default: return -std::max(std::fabs(x), std::fabs(y));    // Squares
  }
}

}  // namespace

ThresholdCell BayerCell(int size) { return FromRanks(size, BayerRanks(size)); }

ThresholdCell PatternCell(int method, int size) {
  const int n = size * size;
  std::vector<double> d(n);
  for (int j = 0; j < size; ++j)
    for (int i = 0; i < size; ++i)
      d[j * size + i] = Darkness(method, (i + 0.5) * 2.0 / size - 1.0, (j + 0.5) * 2.0 / size - 1.0);
  // Ties are broken by a Bayer order, so equal positions fill evenly.
  int b = 2;
  while (b < size && b < 16) b *= 2;
  const std::vector<int> bayer = BayerRanks(b);
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int p, int q) {
    if (std::fabs(d[p] - d[q]) > 1e-9) return d[p] < d[q];
    return bayer[(p / size % b) * b + p % size % b] < bayer[(q / size % b) * b + q % size % b];
  });
  std::vector<int> rank(n);
  for (int k = 0; k < n; ++k) rank[order[k]] = k;
  return FromRanks(size, rank);
}

void DefaultCustomMatrix(RasterData &r) {
  r.matrixSize = 8;
  const ThresholdCell c = PatternCell(3, 8);
  std::vector<int> order(64);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int p, int q) { return c.t[p] < c.t[q]; });
  for (int k = 0; k < 64; ++k) r.matrix[order[k]] = uint8_t(k);
}

ThresholdCell CustomCell(const RasterData &r) {
  const int n = r.matrixSize;
  std::vector<int> rank(size_t(n) * n);
  for (int i = 0; i < n * n; ++i) rank[i] = std::min<int>(r.matrix[i], n * n - 1);
  return FromRanks(n, rank);
}

}  // namespace dither
