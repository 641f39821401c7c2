// Reading and writing an 8000 x 6000 24-bit TIFF, uncompressed, LZW with the
// predictor and PackBits, through the converter modules; libtiff's tiffcp
// doing the same decode (to an uncompressed file) or encode (from one) in
// the same run for comparison.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>

#include <convsettings.h>

#include "../../tiffcommon/TiffTestTools.h"

using namespace tifftest;

namespace {

constexpr int kW = 8000, kH = 6000;

struct Fixture {
  Fixture() : writer("tiffwriter.so"), reader("tiffreader.so") {
    picture = Picture(kW, kH, 3, 8, 1);
    for (int c : {0, 3, 4}) Write(c, Path(c));
  }
  std::string Path(int comp) const { return dir / ("src" + std::to_string(comp) + ".tif"); }
  bool Write(int comp, const std::string &path) {
    char *section = nullptr;
    convsettings::SetSectionInt(&section, "RCompression", comp);
    convsettings::SetSectionInt(&section, "RLzwPredictor", 1);
    INT fh = convio::Create(path.c_str());
    ConvImageRecord rec{};
    rec.file = fh;
    rec.width = kW;
    rec.height = kH;
    rec.colorType = CONV_RGB;
    rec.bitsPerPixel = 24;
    const size_t rb = size_t(kW) * 3;
    ConvResult r = convdrive::Write(writer.fn, rec, &section, 0, nullptr, [&](int row, BYTE *data) {
      std::memcpy(data, picture.data() + size_t(row) * rb, rb);
      return true;
    });
    convio::Close(fh);
    free(section);
    return r == CONV_OK;
  }
  TempDir dir;
  Module writer, reader;
  std::vector<uint8_t> picture;
};

Fixture &F() {
  static Fixture f;
  return f;
}

// CPU seconds used by finished child processes so far.
double ChildCpu() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs a command once an iteration; reports tiffcp's own CPU time a run as
// "child_cpu_ms" (the CPU column shows only this process).
void RunTiffcp(benchmark::State &st, const std::string &cmd) {
  const double before = ChildCpu();
  for (auto _ : st)
    if (system(cmd.c_str())) st.SkipWithError("tiffcp failed");
  st.counters["child_cpu_ms"] = (ChildCpu() - before) * 1000 / double(st.iterations());
  st.SetBytesProcessed(int64_t(st.iterations()) * kW * kH * 3);
}

const char *TiffcpName(int comp) { return comp == 0 ? "none" : comp == 3 ? "packbits" : "lzw:2"; }

void BM_OurWrite(benchmark::State &st) {
  const int comp = int(st.range(0));
  for (auto _ : st)
    if (!F().Write(comp, F().dir / "out.tif")) st.SkipWithError("write failed");
  st.SetBytesProcessed(int64_t(st.iterations()) * kW * kH * 3);
}

void BM_OurRead(benchmark::State &st) {
  const int comp = int(st.range(0));
  const std::string path = F().Path(comp);
  for (auto _ : st) {
    INT fh = convio::OpenRead(path.c_str());
    ConvImageRecord rec{};
    rec.file = fh;
    rec.imageIndex = CONV_FIRST_IMAGE;
    uint8_t palette[768];
    rec.palette = palette;
    uint64_t sum = 0;
    ConvResult r = convdrive::Read(F().reader.fn, rec, nullptr, [&](int, const BYTE *data) {
      sum += data[0];
      return true;
    });
    convio::Close(fh);
    benchmark::DoNotOptimize(sum);
    if (r != CONV_OK) st.SkipWithError("read failed");
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * kW * kH * 3);
}

// libtiff decoding the file (and writing it uncompressed).
void BM_TiffcpDecode(benchmark::State &st) {
  const int comp = int(st.range(0));
  RunTiffcp(st, "tiffcp -c none " + F().Path(comp) + " " + (F().dir / "cp.tif"));
}

// libtiff encoding the uncompressed file.
void BM_TiffcpEncode(benchmark::State &st) {
  const int comp = int(st.range(0));
  RunTiffcp(st, std::string("tiffcp -c ") + TiffcpName(comp) + " " + F().Path(0) + " " + (F().dir / "cp.tif"));
}

// 0 uncompressed, 3 PackBits, 4 LZW with the predictor.
#define TIFF_CASES ->Arg(0)->Arg(4)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)
BENCHMARK(BM_OurRead) TIFF_CASES;
BENCHMARK(BM_TiffcpDecode) TIFF_CASES;
BENCHMARK(BM_OurWrite) TIFF_CASES;
BENCHMARK(BM_TiffcpEncode) TIFF_CASES;

}  // namespace
