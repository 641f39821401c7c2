// Speed of the Measure tool's connected magic wand (colour by red, green and blue, T = 32)
// over a 4000 x 3000 24-bit image of large regions, against scipy: the same match mask
// built with numpy and labelled with scipy.ndimage.label, timed by python3 in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "measurecore.h"

using ZkWA2000::WA;

namespace {

const int W = 4000, H = 3000, SX = 2050, SY = 1530;

// blocks of 250 x 200 pixels in a few colours (neighbours often alike), a little noise
std::vector<BYTE> &Pixels() {
  static std::vector<BYTE> px = [] {
    std::vector<BYTE> v(size_t(W) * H * 3);
    std::mt19937 rng(7);
    const int bw = 250, bh = 200, cols = W / bw, rows = H / bh;
    std::vector<BYTE> colour(size_t(cols * rows * 3));
    for (BYTE &c : colour) c = BYTE(60 + 40 * (rng() % 4));
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        for (int c = 0; c < 3; ++c) {
          int n = int(rng() % 9) - 4;
          v[(size_t(y) * W + x) * 3 + c] = BYTE(colour[size_t(((y / bh) * cols + x / bw) * 3 + c)] + n);
        }
    return v;
  }();
  return px;
}

WA *Image() {
  static WA *wa = [] {
    WA *w = NewWA(16, W, H, nullptr);
    WAPIX px(w, 1);
    for (int y = 0; y < H; ++y) std::copy_n(&Pixels()[size_t(y) * W * 3], W * 3, px.GetAccessToRow(y));
    return w;
  }();
  return wa;
}

void BM_MeasureWandConnectedRgb32(benchmark::State &state) {
  WA *wa = Image();
  for (auto _ : state) {
    FRAGMENT *f = mt::BuildWandMask(wa, SX, SY, {1, 32, 0, 7}, nullptr);
    if (!f) state.SkipWithError("wand failed");
    DeleteFragment(f);
  }
}
BENCHMARK(BM_MeasureWandConnectedRgb32)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// numpy's match mask and scipy's 4-connected labelling of it, timed in python3 (best of 5)
void BM_ScipyLabelPeer(benchmark::State &state) {
  auto dir = std::filesystem::temp_directory_path() / "lv_bench_measure_wand";
  std::filesystem::create_directories(dir);
  auto raw = dir / "image.raw", script = dir / "peer.py";
  {
    std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char *>(Pixels().data()), Pixels().size());
    std::ofstream py(script);
    py << "import sys, time, numpy as np\nfrom scipy import ndimage\n"
       << "a = np.fromfile(sys.argv[1], dtype=np.uint8).reshape(" << H << ", " << W << ", 3).astype(np.int16)\n"
       << "best = 1e9\n"
       << "for _ in range(5):\n"
       << "    t = time.perf_counter()\n"
       << "    m = (np.abs(a - a[" << SY << ", " << SX << "]) < 32).all(axis=2)\n"
       << "    lab, n = ndimage.label(m)\n"
       << "    sel = lab == lab[" << SY << ", " << SX << "]\n"
       << "    best = min(best, time.perf_counter() - t)\n"
       << "print(best)\n";
  }
  std::string cmd = "/usr/bin/python3 " + script.string() + " " + raw.string();
  for (auto _ : state) {
    FILE *p = popen(cmd.c_str(), "r");
    double secs = -1;
    if (!p || fscanf(p, "%lf", &secs) != 1) secs = -1;
    if (p) pclose(p);
    if (secs < 0) {
      state.SkipWithError("python3 with numpy and scipy is needed");
      break;
    }
    state.SetIterationTime(secs);
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ScipyLabelPeer)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
