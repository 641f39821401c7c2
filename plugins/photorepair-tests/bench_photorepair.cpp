// Timings of the red-eye analysis and the Dust Cleaner on a 24-bit 4000 x 3000 image through
// the test host, with scipy's rank filter (25 x 25) and median filter (7 x 7 on the half
// plane, the repair window on the specks) over the same planes in the same run as the peer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "prtest.h"

namespace {

prt::Image Photo() {
  prt::Image im = prt::Noise(16, 4000, 3000, 5);
  for (int y = 0; y < im.h; ++y)
    for (int x = 0; x < im.w; ++x)
      for (int k = 0; k < 3; ++k) im.at(x, y, k) = 120 + (x / 40 + y / 30 + 20 * k) % 80 + im.at(x, y, k) % 9;
  return im;
}

void Tool(benchmark::State &state, const char *tool) {
  prt::Host h("PhotoBench");
  const prt::Image src = Photo();
  for (auto _ : state) {
    prt::Image im = src;
    prt::Run(h, tool, im, nullptr);
  }
}

void Scipy(benchmark::State &state, const char *what) {
  prt::Host h("PhotoBenchScipy");
  std::string script = h.dir + "/peer.py";
  FILE *f = fopen(script.c_str(), "w");
  fprintf(f,
          "import sys, time\nimport numpy as np\nfrom scipy import ndimage\n"
          "rng = np.random.default_rng(5)\np = rng.integers(0, 256, (3000, 4000)).astype(np.uint8)\n"
          "t = time.perf_counter()\n"
          "if sys.argv[1] == 'redeye':\n"
          "    for _ in range(2): ndimage.rank_filter(p, rank=311, size=25, mode='nearest')\n"
          "else:\n"
          "    ndimage.median_filter(p[::2, ::2], size=7, mode='nearest')\n"
          "print(time.perf_counter() - t)\n");
  fclose(f);
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    std::system(("/usr/bin/python3 " + script + " " + what + " > /dev/null").c_str());
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
}

BENCHMARK_CAPTURE(Tool, RedEye, "zk_redeye")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(Scipy, RankFilter25, "redeye")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(Tool, Dust, "zk_dust")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(Scipy, MedianFilter7, "dust")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
