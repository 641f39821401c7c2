// Reading and writing a 24-bit 4000 x 3000 picture as BMP and as run-length coded TGA
// through imgio, against ImageMagick's convert doing the same (read the file, write it
// again in its format) in the same run.
#include <benchmark/benchmark.h>
#include <convtest.h>
#include <imgio.h>

#include <string>

#include "memimage.h"

using namespace imgiotest;

namespace {

const int kW = 4000, kH = 3000;

std::string Dir() {
  static convtest::TempDir dir;
  return dir.path;
}

const MemImage& Picture() {
  static MemImage m = [] {
    MemImage p;
    p.w = kW;
    p.h = kH;
    p.type = 16;
    p.rows.resize(p.Stride() * kH);
    for (int y = 0; y < kH; ++y) {
      BYTE* r = p.Row(y);
      for (int x = 0; x < kW; ++x) {
        // flat areas and gradients, as in photographs of documents and drawings
        bool flat = ((x / 64) + (y / 64)) % 2 == 0;
        r[3 * x] = BYTE(flat ? 200 : x / 16);
        r[3 * x + 1] = BYTE(flat ? 180 : y / 12);
        r[3 * x + 2] = BYTE(flat ? 40 : (x + y) / 28);
      }
    }
    return p;
  }();
  return m;
}

// The options of tgacodec come from imgio's settings file: run-length coding on.
void UseTgaRle(bool on) {
  WritePrivateProfileStringA("TrueVision tgacodec", "Compression", on ? "1" : nullptr, "imgio.ini");
}

std::string Prepare(const char* ext) {
  std::string path = Dir() + "/bench." + ext;
  char buf[MAX_PATH];
  snprintf(buf, sizeof buf, "%s", path.c_str());
  MemSource src(Picture());
  int format = 0;
  UseTgaRle(true);
  ImExp_WriteFile(&src, nullptr, buf, &format, nullptr, nullptr, 0);
  UseTgaRle(false);
  return path;
}

void ImgioRoundTrip(benchmark::State& state, const char* ext) {
  std::string in = Prepare(ext);
  std::string out = Dir() + "/out." + ext;
  UseTgaRle(true);
  for (auto _ : state) {
    MemImage img;
    MemSink sink(img);
    char buf[MAX_PATH];
    snprintf(buf, sizeof buf, "%s", in.c_str());
    if (!ImExp_ReadFile(&sink, nullptr, buf, 0xFFFF, nullptr, nullptr, 0)) state.SkipWithError("read failed");
    MemSource src(img);
    snprintf(buf, sizeof buf, "%s", out.c_str());
    int format = 0;
    if (!ImExp_WriteFile(&src, nullptr, buf, &format, nullptr, nullptr, 0)) state.SkipWithError("write failed");
  }
  UseTgaRle(false);
}

void ConvertRoundTrip(benchmark::State& state, const char* ext, const char* options) {
  std::string in = Prepare(ext);
  std::string cmd = convtest::ConvertTool() + " " + in + " " + options + " " + Dir() + "/magick." + ext;
  for (auto _ : state)
    if (!convtest::Shell(cmd)) state.SkipWithError("convert failed");
}

BENCHMARK_CAPTURE(ImgioRoundTrip, bmp24, "bmp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvertRoundTrip, bmp24, "bmp", "")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ImgioRoundTrip, tga24rle, "tga")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvertRoundTrip, tga24rle, "tga", "-compress RLE")->Unit(benchmark::kMillisecond);

}  // namespace
