// Pasting a 4000 x 3000 24-bit packed bitmap as a layer (the conversion to a work area and the
// insertion into the document) against a memcpy of the bitmap's bytes in the same run; the
// goal is within 2x of the copy.
#include <benchmark/benchmark.h>

#include <docclip.h>

#include <cstring>
#include <vector>

namespace {

const int kW = 4000, kH = 3000;

std::vector<BYTE> MakeDib() {
  const size_t stride = (size_t(kW) * 3 + 3) / 4 * 4;
  std::vector<BYTE> d(40 + stride * kH);
  BITMAPINFOHEADER bi{};
  bi.biSize = 40;
  bi.biWidth = kW;
  bi.biHeight = kH;
  bi.biPlanes = 1;
  bi.biBitCount = 24;
  std::memcpy(d.data(), &bi, 40);
  for (size_t i = 40; i < d.size(); ++i) d[i] = BYTE(i * 31);
  return d;
}

void BM_PasteDIBAsLayer(benchmark::State &state) {
  std::vector<BYTE> dib = MakeDib();
  CDocHost host;
  SetDocHost(&host);
  CLvex40Doc doc;
  doc.SetRedraw(nullptr);  // composes on this thread: only while the timer is paused
  doc.OnCreateImage(2, kW, kH, 72 | (72 << 16), RGB(255, 255, 255));
  for (auto _ : state) {
    ZkWA2000::WA *wa = PackedDIBToWA(dib.data(), dib.size());
    POINT at = PasteCentre(doc.ImageWidth(), doc.ImageHeight(), kW, kH);
    CLayer *l = new CLayer(wa, at, FALSE, nullptr, 0);
    wa->Release();
    doc.InsertLayer(doc.GetActiveLayer(), l, TRUE, FALSE, FALSE);
    state.PauseTiming();
    doc.DeleteLayer(l, FALSE, FALSE);
    l->Release();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(dib.size()));
  SetDocHost(nullptr);
}
BENCHMARK(BM_PasteDIBAsLayer)->Unit(benchmark::kMillisecond);

// The conversion alone (the part of the paste that reads the bitmap).
void BM_PackedDIBToWA(benchmark::State &state) {
  std::vector<BYTE> dib = MakeDib();
  for (auto _ : state) {
    ZkWA2000::WA *wa = PackedDIBToWA(dib.data(), dib.size());
    benchmark::DoNotOptimize(wa);
    wa->Release();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(dib.size()));
}
BENCHMARK(BM_PackedDIBToWA)->Unit(benchmark::kMillisecond);

void BM_MemcpyOfTheBitmap(benchmark::State &state) {
  std::vector<BYTE> dib = MakeDib();
  std::vector<BYTE> out(dib.size());
  for (auto _ : state) {
    std::memcpy(out.data(), dib.data(), dib.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(dib.size()));
}
BENCHMARK(BM_MemcpyOfTheBitmap)->Unit(benchmark::kMillisecond);

}  // namespace

