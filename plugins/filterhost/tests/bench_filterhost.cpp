// The invert test filter over a 4000 x 3000 24-bit layer under a feathered ellipse through
// the host road (tile store, transfers, weighted write-back), against a plain loop doing the
// same invert and blend on a buffer (goal: within 3x).
#include <benchmark/benchmark.h>
#include <smoothedge.h>

#include <vector>

#include "rig.h"
#include "writeback.h"

using namespace filterhost;
using ZkWA2000::WA;

namespace {

constexpr int kW = 4000, kH = 3000;

// Builds the feathered selection both benchmarks share. The first GetSmoothMask call makes the
// smoothing finish here, so its cost stays out of the timed loops. The caller owns the fragment
// and deletes it.
FRAGMENT *Ellipse() {
  LVRECT b = {400, 300, 3200, 2400};
  FRAGMENT *f = CreateEllipticFrg(&b, 0);
  SetSmoothEdge(f, 100, 0, nullptr);
  FRAGMENT *wait = GetSmoothMask(f);  // waits for the smoothed edge
  DeleteFragment(wait);
  return f;
}

// Image, mask and rig are made once, outside the timing. Each iteration pays for a new store, the
// binding, the filter run and the write-back into the same image, so a later iteration inverts
// what the one before left.
void HostRoad(benchmark::State &state) {
  fht::Rig rig;
  WA *image = fht::MakeWA(16, kW, kH, [](int x, int y, int c) { return (x + y * 3 + c * 7) & 255; });
  FRAGMENT *ellipse = Ellipse();
  FRAGMENT *smooth = GetSmoothMask(ellipse);
  LVRECT m = {};
  GetFragmentBoundRect(smooth, &m);
  WA *mask = GetMaskWA(smooth);
  DeleteFragment(smooth);
  for (auto _ : state) {
    ImageTileStore store(4, kW, kH);
    Sources s;
    s.layer = {0, 0, kW, kH};
    s.image = image;
    s.store = &store;
    s.mask = mask;
    // Turns origin and size into edges: 400, 300 with 3200 x 2400 would become 400, 300, 3600,
    // 2700.
    s.maskRect = {m.x, m.y, m.x + m.width, m.y + m.height};
    rig.inst.BindSources(s);
    rig.tf.set("tile", 128);
    rig.inst.Run(nullptr, rig.Id("Invert"), 2, 2, nullptr);
    WriteBackArgs a;
    a.store = &store;
    // The write-back is limited to pixels that the filter changed and the mask covers.
    a.out = Intersect(rig.inst.changed, s.maskRect);
    a.image = image;
    a.layer = s.layer;
    a.selection = ellipse;
    WriteStoreIntoLayer(a);
  }
  mask->Release();
  image->Release();
  DeleteFragment(ellipse);
}

void PlainLoop(benchmark::State &state) {
  std::vector<uint8_t> pixels(size_t(kW) * kH * 3);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7);
  FRAGMENT *ellipse = Ellipse();
  std::vector<uint8_t> edge(kW);
  for (auto _ : state) {
    SmoothedEdgeAccess *acc = InitAccessToSmoothedEdge(ellipse, nullptr);
    for (int y = 0; y < kH; ++y) {
      GetSmoothedEdgeRow(edge.data(), y, 0, kW, acc);
      uint8_t *row = &pixels[size_t(y) * kW * 3];
      for (int x = 0; x < kW; ++x) {
        // The edge value runs against the weight: edge 0 gives weight 255, edge 255 gives 0.
        const unsigned w = 255u - edge[size_t(x)];
        for (int k = 0; k < 3; ++k) row[x * 3 + k] = uint8_t(Blend(255u - row[x * 3 + k], row[x * 3 + k], w));
      }
    }
    FreeAccessToSmoothedEdge(acc);
    // Keeps the compiler from dropping the loop, as nothing else reads the pixels.
    benchmark::DoNotOptimize(pixels.data());
  }
  DeleteFragment(ellipse);
}

}  // namespace

BENCHMARK(HostRoad)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainLoop)->Unit(benchmark::kMillisecond);
