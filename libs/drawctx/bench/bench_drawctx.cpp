// Drawing a 24-bit 4000 x 3000 image into a 1600 x 1200 window at zoom 1/2, 1 and 4, with
// the whole window rendered again each time (direct and through the tile cache), against
// copying the window's bytes with memcpy.
#include <benchmark/benchmark.h>

#include "dcinternal.h"

#include <cstring>
#include <vector>

using ZkWA2000::WA;

namespace {

constexpr int kW = 4000, kH = 3000, kCW = 1600, kCH = 1200;

WA *Image() {
  static WA *wa = [] {
    WA *w = new WA(16, kW, kH, nullptr, true);
    auto acc = w->GetAccess();
    for (int y = 0; y < kH; ++y) {
      BYTE *row = acc->GetWriteRow(y);
      for (int x = 0; x < kW * 3; ++x) row[x] = (BYTE)(x * 7 + y * 13);
    }
    return w;
  }();
  return wa;
}

// zoom = num / den window pixels per image pixel; flags 1 direct, 0 tile cache.
void Draw(benchmark::State &st, int num, int den, int flags) {
  WA *wa = Image();
  void *bits = nullptr;
  HBITMAP surface = LvCreateSurface(kCW, kCH, &bits);
  HDC dc = LvCreateSurfaceDC(surface, 0, 0, nullptr, nullptr);
  ZK_DRAWCONTEXT *d = WACreateDrawContext(wa, nullptr);
  d->SetXF(RECT{0, 0, kW * num / den, kH * num / den}, RECT{0, kH, kW, 0}, 0);
  HRGN clip = CreateRectRgn(0, 0, kCW, kCH);
  for (auto _ : st) {
    d->RefreshAll();
    d->Draw(dc, clip, nullptr, 0, flags, nullptr);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * kCW * kCH * 4);
  DeleteObject(clip);
  delete d;
  LvReleaseSurfaceDC(dc);
  LvDestroySurface(surface);
}

void BM_DrawHalf(benchmark::State &st) { Draw(st, 1, 2, (int)st.range(0)); }
void BM_DrawOne(benchmark::State &st) { Draw(st, 1, 1, (int)st.range(0)); }
void BM_DrawFour(benchmark::State &st) { Draw(st, 4, 1, (int)st.range(0)); }

void BM_MemcpyWindow(benchmark::State &st) {
  std::vector<BYTE> a(size_t(kCW) * kCH * 4, 1), b(a.size());
  for (auto _ : st) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * kCW * kCH * 4);
}

}  // namespace

BENCHMARK(BM_DrawHalf)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawOne)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawFour)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyWindow)->Unit(benchmark::kMillisecond);
