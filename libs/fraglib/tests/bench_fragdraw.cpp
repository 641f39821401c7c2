// Drawing shapes into a 4000 x 3000 mask and combining two such masks, beside memset of
// the same bytes as the yardstick.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "fraglib.h"

namespace bench_fragdraw {

// Times PutFragmentToMask drawing ellipses, polygons and whole masks into a mask of 12 million
// pixels. DrawShape holds the timed loop for both shape benchmarks and frees what it used, while
// the combining benchmark loops over two masks prepared beforehand. Setup stays outside the timed
// loops, and each benchmark reports kW * kH bytes per pass, so that its rate can be set beside the
// one of memset.
constexpr int kW = 4000, kH = 3000;

FRAGMENT *NewMask() {
  LVRECT r{0, 0, kW, kH};
  return CreateEmptyMask(&r);
}

void BM_Memset(benchmark::State &state) {
  std::vector<unsigned char> buf((size_t)kW * kH);
  int v = 0;
  for (auto _ : state) {
    // The xor switches the fill value between 255 and 0, so each pass really changes the buffer.
    std::memset(buf.data(), v ^= 255, buf.size());
    benchmark::DoNotOptimize(buf.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)buf.size());
}
BENCHMARK(BM_Memset)->Unit(benchmark::kMillisecond);

// Takes over shape and deletes it along with the mask, so the caller must pass a fragment it does
// not use again.
void DrawShape(benchmark::State &state, FRAGMENT *shape, int antialias) {
  FRAGMENT *mask = NewMask();
  EnableFrgEdgeAntialiasing(shape, antialias);
  int table = FRGC_ADD;
  for (auto _ : state) {
    if (!PutFragmentToMask(mask, shape, table)) state.SkipWithError("drawing failed");
    // Adding and subtracting take turns, because a second add of the same shape would find its
    // pixels already set.
    table = table == FRGC_ADD ? FRGC_SUBTRACT : FRGC_ADD;
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)kW * kH);
  DeleteFragment(mask);
  DeleteFragment(shape);
}

void BM_Ellipse(benchmark::State &state) {
  LVRECT r{0, 0, kW, kH};
  DrawShape(state, CreateEllipticFrg(&r, 0), (int)state.range(0));
}
BENCHMARK(BM_Ellipse)->ArgName("antialias")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A 1000-point polygon across the whole mask: a round one, and a star whose spikes cross
// every row several hundred times.
void BM_Polygon1000(benchmark::State &state) {
  std::vector<POINT> p(1000);
  const bool star = state.range(1) != 0;
  for (int i = 0; i < 1000; ++i) {
    double a = 2 * M_PI * i / 1000, rad = star && i % 2 ? 0.6 : 1.0;
    // The horizontal radius is 2000 - 1 = 1999, which keeps x between 1 and 3999, inside the mask.
    p[i] = POINT{(LONG)std::lround(kW / 2 + rad * (kW / 2 - 1) * std::cos(a)),
                 (LONG)std::lround(kH / 2 + rad * (kH / 2 - 1) * std::sin(a))};
  }
  DrawShape(state, CreatePolygonFrg(p.data(), 1000, ALTERNATE, 0), (int)state.range(0));
}
BENCHMARK(BM_Polygon1000)->ArgNames({"antialias", "star"})->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_CombineMasks(benchmark::State &state) {
  FRAGMENT *dst = NewMask(), *src = NewMask();
  LVRECT r{0, 0, kW, kH};
  FRAGMENT *e = CreateEllipticFrg(&r, 0);
  PutFragmentToMask(src, e, FRGC_ADD);
  DeleteFragment(e);
  const int table = (int)state.range(0);
  for (auto _ : state)
    if (!PutFragmentToMask(dst, src, table)) state.SkipWithError("combining failed");
  state.SetBytesProcessed(state.iterations() * (int64_t)kW * kH);
  DeleteFragment(src);
  DeleteFragment(dst);
}
BENCHMARK(BM_CombineMasks)->ArgName("table")->Arg(FRGC_ADD)->Arg(FRGC_XOR)->Arg(FRGC_REPLACE)->Unit(benchmark::kMillisecond);

}  // namespace bench_fragdraw
