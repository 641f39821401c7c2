// Unscaled BitBlt, StretchBlt and StretchDIBits between 4000 x 3000 true-colour DIBs with
// SRCCOPY (source depth / destination depth), against memcpy of the destination's bytes;
// and a half-size StretchDIBits. scripts/bench-peers.sh prints each as a ratio to memcpy.
#include <benchmark/benchmark.h>
#include <windows.h>

#include <cstring>
#include <vector>

namespace {

const int W = 4000, H = 3000;

BITMAPINFO Info(int bpp, bool topDown) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = W;
  bi.bmiHeader.biHeight = topDown ? -H : H;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = (WORD)bpp;
  return bi;
}

size_t Bytes(int bpp) { return (size_t)((W * bpp / 8 + 3) & ~3) * H; }

// A DIB section selected into a memory DC: 32-bit ones top-down, as window surfaces are,
// 24-bit ones bottom-up, as pictures are; filled with a pattern.
struct Dib {
  HDC dc;
  HBITMAP bmp;
  void *bits = nullptr;
  BITMAPINFO bi;
  explicit Dib(int bpp) : bi(Info(bpp, bpp == 32)) {
    dc = CreateCompatibleDC(nullptr);
    bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    SelectObject(dc, bmp);
    BYTE *p = (BYTE *)bits;
    for (size_t i = 0; i < Bytes(bpp); i++) p[i] = (BYTE)(i * 7);
  }
  ~Dib() {
    DeleteDC(dc);
    DeleteObject(bmp);
  }
};

void Done(benchmark::State &s, int dstBpp) { s.SetBytesProcessed((int64_t)s.iterations() * (int64_t)Bytes(dstBpp)); }

void Memcpy(benchmark::State &s) {
  size_t bytes = Bytes((int)s.range(0));
  std::vector<BYTE> a(bytes, 1), b(bytes, 2);
  for (auto _ : s) {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::DoNotOptimize(b.data());
  }
  Done(s, (int)s.range(0));
}

void BitBltUnscaled(benchmark::State &s) {
  Dib src((int)s.range(0)), dst((int)s.range(1));
  for (auto _ : s) BitBlt(dst.dc, 0, 0, W, H, src.dc, 0, 0, SRCCOPY);
  Done(s, (int)s.range(1));
}

void StretchBltUnscaled(benchmark::State &s) {
  Dib src((int)s.range(0)), dst((int)s.range(1));
  for (auto _ : s) StretchBlt(dst.dc, 0, 0, W, H, src.dc, 0, 0, W, H, SRCCOPY);
  Done(s, (int)s.range(1));
}

void StretchDIBitsUnscaled(benchmark::State &s) {
  Dib src((int)s.range(0)), dst((int)s.range(1));
  for (auto _ : s) StretchDIBits(dst.dc, 0, 0, W, H, 0, 0, W, H, src.bits, &src.bi, DIB_RGB_COLORS, SRCCOPY);
  Done(s, (int)s.range(1));
}

void StretchDIBitsHalf(benchmark::State &s) {
  Dib src((int)s.range(0)), dst((int)s.range(1));
  for (auto _ : s)
    StretchDIBits(dst.dc, 0, 0, W / 2, H / 2, 0, 0, W, H, src.bits, &src.bi, DIB_RGB_COLORS, SRCCOPY);
}

void Depths(benchmark::internal::Benchmark *b) { b->Args({24, 24})->Args({32, 32})->Args({24, 32}); }

}  // namespace

BENCHMARK(Memcpy)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BitBltUnscaled)->Apply(Depths)->Unit(benchmark::kMillisecond);
BENCHMARK(StretchBltUnscaled)->Apply(Depths)->Unit(benchmark::kMillisecond);
BENCHMARK(StretchDIBitsUnscaled)->Apply(Depths)->Unit(benchmark::kMillisecond);
BENCHMARK(StretchDIBitsHalf)->Args({24, 32})->Unit(benchmark::kMillisecond);
