// Exporting a 4000 x 3000 picture as an A4 grey halftoned TIFF at 600 dpi, against
// ImageMagick doing the same (resize to 4960 x 7016, grey, 8 x 8 ordered dither, TIFF) as a
// whole process on the same picture in the same run. Run by hand: bench_printkit.
#include <windows.h>
#include <win/winspool.h>

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "printint.h"

using namespace pk;

namespace {

constexpr int kW = 4000, kH = 3000;

// An in-memory picture of 24-bit pixels in blue, green, red order with the bottom row first. It is
// computed, so the run needs no input file and both benchmarks work on the same pixels.
class Picture : public CAbstractWriteWA {
 public:
  // Rows are padded to four bytes; 4000 pixels give 96000 bits and a stride of 12000. stride_ must
  // stay declared before data_, whose size is computed from it.
  Picture() : stride_(((size_t(kW) * 24 + 31) / 32) * 4), data_(stride_ * kH) {
    for (int y = 0; y < kH; y++)
      for (int x = 0; x < kW; x++) {
        BYTE *p = &data_[stride_ * y + size_t(x) * 3];
        p[0] = BYTE(x * 255 / kW);
        p[1] = BYTE(y * 255 / kH);
        p[2] = BYTE((x ^ y) & 255);
      }
  }
  int GetImageCount(int *c) override { return *c = 1, 0; }
  int SelectImage(int, int *) override { return 0; }
  int GetSize(int, int, int *w, int *h) override { return *w = kW, *h = kH, 0; }
  int GetType(int, int, int *t) override { return *t = 16, 0; }
  int GetPalette(int, int, PALETTEENTRY *) override { return 0; }
  int GetResolution(int, int, int *x, int *y) override {
    if (x) *x = 300;
    if (y) *y = 300;
    return 0;
  }
  int GetRow(int, int, int row, void *d) override {
    std::memcpy(d, &data_[stride_ * size_t(row)], stride_);
    return 0;
  }
  int GetAlphaRow(int, int, int, void *) override { return 0; }
  int HasAlpha(int, int) override { return 0; }
  int EndImage(int, int, int, int, int) override { return 0; }
  // the same picture as a PPM file for the peer (rows from the top)
  void WritePpm(const std::string &path) const {
    std::ofstream f(path, std::ios::binary);
    f << "P6\n" << kW << " " << kH << "\n255\n";
    std::vector<char> row(size_t(kW) * 3);
    // PPM starts with the top row, which is the last one stored, and wants red first, so rows are
    // walked backwards and the bytes of each pixel swapped.
    for (int y = kH - 1; y >= 0; y--) {
      const BYTE *s = &data_[stride_ * size_t(y)];
      for (int x = 0; x < kW; x++) {
        row[size_t(x) * 3] = char(s[x * 3 + 2]);
        row[size_t(x) * 3 + 1] = char(s[x * 3 + 1]);
        row[size_t(x) * 3 + 2] = char(s[x * 3]);
      }
      f.write(row.data(), std::streamsize(row.size()));
    }
  }

 private:
  size_t stride_;
  std::vector<BYTE> data_;
};

std::string Dir() {
  static std::string d = [] {
    const char *t = getenv("TMPDIR");
    // The process id keeps runs apart, and the closing slash lets callers append a bare file name.
    std::string s = std::string(t && *t ? t : "/tmp") + "/lvprintbench-" + std::to_string(getpid()) + "/";
    mkdir(s.c_str(), 0700);
    return s;
  }();
  return d;
}

Picture &ThePicture() {
  static Picture p;
  return p;
}

// Both benchmarks call this before their timed loop, so either can run alone and writing the input
// file is not measured.
void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  LibraryState &s = State();
  s.folder = Dir();
  s.settingsPath = Dir() + "ZKPRINT40.DAT";
  s.separationPath = Dir() + "ZKPRINT40.INI";
  LvAddTestPrinter("Bench600", LV_PRINTER_RECORDING, nullptr, 600, 0, TRUE);
  App().SelectPrinter(nullptr, nullptr, TRUE);
  ThePicture().WritePpm(Dir() + "in.ppm");
}

void BM_OursGreyBayerTiff(benchmark::State &st) {
  Setup();
  for (auto _ : st) {
    auto *job = new PrintJob(&ThePicture());
    job->TakePrinter();
    auto *s = new PrintSettings;
    s->printMode = 1;
    s->rasterKind = DITHER_BAYER;
    s->outputTarget = 2;
    s->outputPath = CString((Dir() + "ours.tif").c_str());
    {
      // The probe borrows job and settings just to learn the printable size, which must be in the
      // settings before the real engine runs.
      PrintEngine probe(nullptr, nullptr);
      probe.job = job;
      probe.settings = s;
      probe.ReadPrinterMetrics();
      s->pictureWidth = probe.printableWHm;  // the printable A4 page
      s->pictureHeight = probe.printableHHm;
      // Both pointers are taken back before the probe goes out of scope, because the engine below
      // uses the same objects.
      probe.job = nullptr;
      probe.settings = nullptr;
    }
    PrintEngine e(job, s);
    e.RunPrintJob();
  }
}
// Wall-clock time, as for the other benchmark, so the two figures can be compared.
BENCHMARK(BM_OursGreyBayerTiff)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImageMagickGreyO8x8Tiff(benchmark::State &st) {
  Setup();
  // The exclamation mark makes ImageMagick take the exact size instead of keeping the proportions.
  std::string cmd = "convert " + Dir() + "in.ppm -resize 4960x7016! -colorspace Gray -ordered-dither o8x8 " + Dir() +
                    "peer.tif";
  for (auto _ : st)
    if (std::system(cmd.c_str()) != 0) st.SkipWithError("convert failed");
}
// The work happens in a child process, whose processor time would not be counted here, so real
// time is needed.
BENCHMARK(BM_ImageMagickGreyO8x8Tiff)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
