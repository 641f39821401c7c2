// Feathering a 4000 x 3000 selection mask at edge values 10, 50 and 200: the time must not
// grow with the value. Compare with `VIPS_CONCURRENCY=1 vips gaussblur` of the same 8-bit
// image at the sigma this prints (GaussSigmaForValue).
#include <benchmark/benchmark.h>

#include <vector>

#include "gaussblur.h"

namespace bench_gaussblur {

constexpr int kW = 4000, kH = 3000, kStride = (kW + 3) & ~3;

// A selection: a large ellipse with a rectangular hole, zero border.
std::vector<unsigned char> Mask() {
  std::vector<unsigned char> m(std::size_t(kStride) * kH, 0);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      double dx = (x - 2000) / 1800.0, dy = (y - 1500) / 1300.0;
      bool hole = x > 1500 && x < 2300 && y > 1100 && y < 1700;
      m[std::size_t(y) * kStride + x] = (dx * dx + dy * dy < 1 && !hole) ? 255 : 0;
    }
  return m;
}

void BM_Feather(benchmark::State &state) {
  const int value = int(state.range(0));
  const std::vector<unsigned char> mask = Mask();
  std::vector<unsigned char> buf;
  const char go = 0;
  for (auto _ : state) {
    state.PauseTiming();
    buf = mask;
    state.ResumeTiming();
    benchmark::DoNotOptimize(RecursiveGaussBlur(0, 0, kW, kH, buf.data(), &go, value));
  }
  state.counters["sigma"] = GaussSigmaForValue(value);
}
BENCHMARK(BM_Feather)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace bench_gaussblur
