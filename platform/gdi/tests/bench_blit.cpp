// StretchDIBits and BitBlt of a 24-bit 4000 x 3000 picture into 24- and 32-bit DCs,
// against memcpy of the destination's bytes.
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

struct Target {
  HDC dc;
  HBITMAP bmp;
  void *bits = nullptr;
  explicit Target(int bpp) {
    BITMAPINFO bi = Info(bpp, bpp == 32);
    dc = CreateCompatibleDC(nullptr);
    bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    SelectObject(dc, bmp);
  }
  ~Target() {
    DeleteDC(dc);
    DeleteObject(bmp);
  }
};

std::vector<BYTE> &Source() {
  static std::vector<BYTE> src = [] {
    std::vector<BYTE> v((size_t)((W * 3 + 3) & ~3) * H);
    for (size_t i = 0; i < v.size(); i++) v[i] = (BYTE)(i * 7);
    return v;
  }();
  return src;
}

void Memcpy(benchmark::State &s) {
  size_t bytes = (size_t)((W * (int)s.range(0) / 8 + 3) & ~3) * H;
  std::vector<BYTE> a(bytes, 1), b(bytes);
  for (auto _ : s) {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::DoNotOptimize(b.data());
  }
  s.SetBytesProcessed((int64_t)s.iterations() * (int64_t)bytes);
}

void StretchDIBitsUnscaled(benchmark::State &s) {
  Target t((int)s.range(0));
  BITMAPINFO bi = Info(24, false);
  const BYTE *src = Source().data();
  for (auto _ : s) StretchDIBits(t.dc, 0, 0, W, H, 0, 0, W, H, src, &bi, DIB_RGB_COLORS, SRCCOPY);
  s.SetBytesProcessed((int64_t)s.iterations() * (int64_t)((W * (int)s.range(0) / 8 + 3) & ~3) * H);
}

void BitBltUnscaled(benchmark::State &s) {
  Target t((int)s.range(0));
  BITMAPINFO bi = Info(24, false);
  void *bits = nullptr;
  HDC sdc = CreateCompatibleDC(nullptr);
  HBITMAP sb = CreateDIBSection(sdc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  std::memcpy(bits, Source().data(), Source().size());
  SelectObject(sdc, sb);
  for (auto _ : s) BitBlt(t.dc, 0, 0, W, H, sdc, 0, 0, SRCCOPY);
  s.SetBytesProcessed((int64_t)s.iterations() * (int64_t)((W * (int)s.range(0) / 8 + 3) & ~3) * H);
  DeleteDC(sdc);
  DeleteObject(sb);
}

void StretchDIBitsHalf(benchmark::State &s) {
  Target t((int)s.range(0));
  BITMAPINFO bi = Info(24, false);
  const BYTE *src = Source().data();
  for (auto _ : s) StretchDIBits(t.dc, 0, 0, W / 2, H / 2, 0, 0, W, H, src, &bi, DIB_RGB_COLORS, SRCCOPY);
}

}  // namespace

BENCHMARK(Memcpy)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(StretchDIBitsUnscaled)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BitBltUnscaled)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(StretchDIBitsHalf)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond);
