// Speed of the magic wand over a 4000 x 3000 photo-like 24-bit image at tolerance 32 (the
// candidate pass and the scanline fill), against scipy: the same tolerance mask built with
// numpy and labelled with scipy.ndimage.label, timed by python3 in the same run.
#include <benchmark/benchmark.h>
#include <hostsel.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using ZkWA2000::WA;

namespace bench_wand {

const int W = 4000, H = 3000, SX = 2000, SY = 1500;

// smooth shading with a little noise, like a photograph of a sky over a landscape
std::vector<BYTE> &Pixels() {
  static std::vector<BYTE> px = [] {
    std::vector<BYTE> v(size_t(W) * H * 3);
    unsigned seed = 1;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        seed = seed * 1103515245 + 12345;
        int n = int(seed >> 16 & 15) - 8;
        double a = std::sin(x / 310.0) * std::cos(y / 170.0), b = std::sin((x + y) / 900.0);
        BYTE *p = &v[(size_t(y) * W + x) * 3];
        p[0] = BYTE(std::clamp(150 + int(60 * a) + n, 0, 255));
        p[1] = BYTE(std::clamp(120 + int(50 * b) + n, 0, 255));
        p[2] = BYTE(std::clamp(90 + int(40 * a * b) + n, 0, 255));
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

void BM_WandTolerance32(benchmark::State &state) {
  WA *wa = Image();
  WandStyle st{1, 32, 0, 7};
  for (auto _ : state) {
    FRAGMENT *f = nullptr;
    if (LVColorRangeMask(wa, nullptr, SX, SY, &st, &f, nullptr, 0)) state.SkipWithError("wand failed");
    DeleteFragment(f);
  }
}
BENCHMARK(BM_WandTolerance32)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// numpy's tolerance mask and scipy's labelling of it, timed inside python3 (best of 5)
void BM_ScipyLabelPeer(benchmark::State &state) {
  auto dir = std::filesystem::temp_directory_path() / "lv_bench_wand";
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
       << "    d = np.abs(a - a[" << SY << ", " << SX << "])\n"
       << "    m = (d < 32).all(axis=2)\n"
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

}  // namespace bench_wand
