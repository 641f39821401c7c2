// Conversion of a 24-bit 4000 x 3000 picture through the test host, against ImageMagick in
// the same run: to 8-bit paletted with an optimized palette of 256 colours and error
// diffusion ("-colors 256 -dither FloydSteinberg"), and to 1 bit with Bayer dithering
// ("-ordered-dither o8x8"). Whole processes for ImageMagick (reading and writing a PPM);
// the counters give each side's mean error a sample against the source.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <psworkarea.h>

#include "modestest.h"

using ZkWA2000::WA;

namespace {

const int kW = 4000, kH = 3000;

// a photo-like picture: smooth gradients, a few shapes, mild noise (B, G, R rows)
std::vector<unsigned char> &Source() {
  static std::vector<unsigned char> px;
  if (px.empty()) {
    px.resize(size_t(kW) * kH * 3);
    unsigned seed = 1;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        seed = seed * 1103515245u + 12345u;
        const int n = int((seed >> 16) & 15) - 8;
        const double cx = x - 2000.0, cy = y - 1500.0;
        const bool disc = cx * cx + cy * cy < 900.0 * 900.0;
        int r = int(255.0 * x / kW) + n, g = int(255.0 * y / kH) + n, b = disc ? 200 + n : int(128 + 100 * std::sin(x / 300.0)) + n;
        unsigned char *p = &px[(size_t(y) * kW + x) * 3];
        p[0] = (unsigned char)std::clamp(b, 0, 255), p[1] = (unsigned char)std::clamp(g, 0, 255),
        p[2] = (unsigned char)std::clamp(r, 0, 255);
      }
  }
  return px;
}

WA *SourceWA() {
  WA *wa = modes::NewImage(16, kW, kH);
  const auto &s = Source();
  // rows through the work area's own row access: row y of the picture is work-area row y
  WAPIX *px = plugsupport::NewWAPIX(wa, 1);
  for (int y = 0; y < kH; ++y) {
    BYTE *row = plugsupport::GetWAPIXRow(y, px);
    if (row) std::memcpy(row, &s[size_t(y) * kW * 3], size_t(kW) * 3);
  }
  plugsupport::DeleteWAPIX(px);
  return wa;
}

std::string Dir() {
  static std::string d = [] {
    std::string p = std::filesystem::temp_directory_path().string() + "/bench_modes";
    std::filesystem::create_directories(p);
    std::ofstream f(p + "/in.ppm", std::ios::binary);
    f << "P6\n" << kW << ' ' << kH << "\n255\n";
    const auto &s = Source();
    std::vector<unsigned char> rgb(s.size());
    for (size_t i = 0; i < s.size(); i += 3) rgb[i] = s[i + 2], rgb[i + 1] = s[i + 1], rgb[i + 2] = s[i];
    f.write(reinterpret_cast<const char *>(rgb.data()), std::streamsize(rgb.size()));
    return p;
  }();
  return d;
}

// mean absolute error a sample of a PPM (or PGM taken as grey) against the source
double PnmError(const std::string &path) {
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return -1;
  char magic[3] = {};
  int w = 0, h = 0, mx = 0;
  if (fscanf(f, "%2s %d %d %d", magic, &w, &h, &mx) != 4 || w != kW || h != kH) return fclose(f), -1;
  fgetc(f);
  const bool colour = magic[1] == '6';
  std::vector<unsigned char> d(size_t(w) * h * (colour ? 3 : 1));
  const size_t got = fread(d.data(), 1, d.size(), f);
  fclose(f);
  if (got != d.size()) return -1;
  const auto &s = Source();
  double sum = 0;
  for (size_t i = 0; i < size_t(w) * h; ++i)
    for (int c = 0; c < 3; ++c) {
      const int ours = colour ? d[i * 3 + c] : d[i];
      sum += std::abs(ours - int(s[i * 3 + 2 - c]));
    }
  return sum / (double(w) * h * 3);
}

double WAError(WA *out) {
  const auto &s = Source();
  PALETTEENTRY pal[256] = {};
  const int type = out->GetType();
  out->GetPaletteEntries(0, WORD(type == 1 ? 2 : 256), pal);
  if (type == 1) pal[0] = {0, 0, 0, 0}, pal[1] = {255, 255, 255, 0};
  double sum = 0;
  WAPIX *px = plugsupport::NewWAPIX(out, 0);
  for (int y = 0; y < kH; ++y) {
    const BYTE *row = plugsupport::GetAccessToWAPIXRow(y, px);
    for (int x = 0; x < kW; ++x) {
      const int v = type == 1 ? (row[x >> 3] >> (7 - (x & 7))) & 1 : row[x];
      const unsigned char *p = &s[(size_t(y) * kW + x) * 3];
      sum += std::abs(pal[v].peRed - p[2]) + std::abs(pal[v].peGreen - p[1]) + std::abs(pal[v].peBlue - p[0]);
    }
  }
  plugsupport::DeleteWAPIX(px);
  return sum / (double(kW) * kH * 3);
}

void Ours(benchmark::State &state, const char *tool, int paletteType, int dither) {
  modes::Host h("bench_modes");
  WA *in = SourceWA();
  double err = 0;
  for (auto _ : state) {
    WA *out = modes::Convert(h, tool, in, [&](convtool::ConvertData *d) {
      d->paletteType = paletteType, d->dither = dither, d->numColors = 256;
    });
    if (!out) {
      state.SkipWithError("conversion failed");
      break;
    }
    state.PauseTiming();
    err = WAError(out);
    out->Release();
    state.ResumeTiming();
  }
  state.counters["mean_error"] = err;
  in->Release();
}

void Magick(benchmark::State &state, const char *options, const char *outName) {
  const std::string dir = Dir();
  const std::string cmd = "MAGICK_THREAD_LIMIT=1 convert " + dir + "/in.ppm " + options + " " + dir + "/" + outName +
                          " 2>/dev/null";
  for (auto _ : state)
    if (system(cmd.c_str()) != 0) state.SkipWithError("ImageMagick failed");
  state.counters["mean_error"] = PnmError(dir + "/" + outName);
}

void BM_Ours_8p_Optimized_Diffusion(benchmark::State &s) { Ours(s, "Convert_To_8p", 1, 1); }
void BM_Magick_8p_Colors256_FloydSteinberg(benchmark::State &s) {
  Magick(s, "-dither FloydSteinberg -colors 256", "out8.ppm");
}
void BM_Ours_1_Bayer(benchmark::State &s) { Ours(s, "Convert_To_1", 0, 2); }
void BM_Magick_1_OrderedDither_o8x8(benchmark::State &s) {
  Magick(s, "-colorspace gray -ordered-dither o8x8", "out1.pgm");
}

BENCHMARK(BM_Ours_8p_Optimized_Diffusion)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Magick_8p_Colors256_FloydSteinberg)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ours_1_Bayer)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Magick_1_OrderedDither_o8x8)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
