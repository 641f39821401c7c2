// Block averages: the sum of a box of samples, edges repeated, divided by its area.
#include "blockaverage.h"

#include <algorithm>

namespace {

// Averages one channel over a box centred on a pixel, clamping outside coordinates to the nearest
// edge. Both public functions go through BlockMean, which fetches samples here; layouts 1 and 2
// ignore ch, and two-byte samples are read low byte first.
inline unsigned BlockSample(const BYTE *row, int layout, int x, int ch) {
  switch (layout) {
    case 1: return row[x];
    case 2: return unsigned(row[x * 2] | row[x * 2 + 1] << 8);
    case 3: return row[x * 3 + ch];
    default: return unsigned(row[x * 6 + ch * 2] | row[x * 6 + ch * 2 + 1] << 8);
  }
}

unsigned BlockMean(const ZkWA2000::ReadWA::Access *acc, int layout, int x, int y, int W, int H, int kx, int ky, int ch,
                   bool reduce) {
  unsigned long long sum = 0;
  // A ky of 3 covers y - 1 to y + 1.
  for (int yy = y - ky / 2; yy <= y + ky / 2; ++yy) {
    const BYTE *row = acc->GetReadRow(std::clamp(yy, 0, H - 1));
    if (!row) continue;
    for (int xx = x - kx / 2; xx <= x + kx / 2; ++xx) sum += BlockSample(row, layout, std::clamp(xx, 0, W - 1), ch);
  }
  // The shift comes before the division: nine samples of 65535 sum to 589815, which becomes 2303
  // and then 255.
  if (reduce) sum >>= 8;
  long long d = (long long)kx * ky;
  return unsigned(sum / (unsigned long long)(d < 1 ? 1 : d));
}

}  // namespace

unsigned AverageColorBlock(const ZkWA2000::ReadWA::Access *acc, int layout, int x, int y, int W, int H, int kx, int ky,
                           int ch, bool reduce) {
  return BlockMean(acc, layout, x, y, W, H, kx, ky, ch, reduce);
}
unsigned AverageGreyBlock(const ZkWA2000::ReadWA::Access *acc, int layout, int x, int y, int W, int H, int kx, int ky,
                          bool reduce) {
  return BlockMean(acc, layout, x, y, W, H, kx, ky, 0, reduce);
}
