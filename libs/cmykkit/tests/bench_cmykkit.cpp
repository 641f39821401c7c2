/*
 * Times whole-image colour conversion in both directions through the row functions, with a plain
 * memory copy as the baseline. The conversions reuse one synthetic row 3000 times per iteration,
 * while the copy walks full 36,000,000-byte buffers. All three report pixels as items, so their
 * rates compare directly.
 */
#include <benchmark/benchmark.h>
#include <windows.h>

#include <cstring>
#include <vector>

#include "cmykkit.h"

// A 4000 x 3000 image converted row by row, both ways, against memcpy of the same bytes.
namespace {
constexpr int kW = 4000, kH = 3000;

std::vector<BYTE> Source() {
  std::vector<BYTE> v(kW * 3);
  // The shifted term keeps the bytes from repeating every 256 positions: index 0 gives 0, index
  // 256 gives 2.
  for (size_t i = 0; i < v.size(); i++) v[i] = (BYTE)(i * 37 + (i >> 7));
  return v;
}

void BM_RgbToCmyk(benchmark::State &state) {
  CmykContext *ctx = InitCMYK("/nonexistent/cmyk.ini");
  ctx->separationMethod = (INT)state.range(0);
  auto row = Source();
  std::vector<BYTE> c(kW), m(kW), y(kW), k(kW);
  for (auto _ : state) {
    for (int r = 0; r < kH; r++) RowRGB2CMYK(row.data(), c.data(), m.data(), y.data(), k.data(), kW, 0, ctx);
    benchmark::DoNotOptimize(k.data());
  }
  // The iteration count is 64-bit and comes first, so the whole product is computed in 64 bits.
  state.SetItemsProcessed(state.iterations() * kW * kH);
  TermCMYK(ctx, 0, nullptr);
}
BENCHMARK(BM_RgbToCmyk)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CmykToRgb(benchmark::State &state) {
  CmykContext *ctx = InitCMYK("/nonexistent/cmyk.ini");
  // The 12000 bytes serve as three 4000-byte planes; the first is passed again as the fourth.
  auto plane = Source();
  std::vector<BYTE> out(kW * 3);
  for (auto _ : state) {
    for (int r = 0; r < kH; r++)
      RowCMYK2RGB(out.data(), plane.data(), plane.data() + kW, plane.data() + 2 * kW, plane.data(), kW, 0, ctx);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
  TermCMYK(ctx, 0, nullptr);
}
BENCHMARK(BM_CmykToRgb)->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State &state) {
  std::vector<BYTE> a((size_t)kW * kH * 3, 1), b((size_t)kW * kH * 3);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)a.size());
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
}  // namespace
