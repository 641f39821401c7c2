// Speed of the dither library on a 24-bit 4000 x 3000 picture, next to ImageMagick doing
// the same jobs in the same run. Ours run in process on rows in memory; ImageMagick's are
// whole processes that also read and write the picture as PPM/PGM. The mean error against
// the source is reported as a counter ("err").
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "ditherlib.h"
#include "images.h"

namespace {

using testimg::Picture;

const Picture &Source() {
  static const Picture p = testimg::PhotoLike(4000, 3000, 5);
  return p;
}
const Picture &GreySource() {
  static const Picture g = [] {
    const Picture &s = Source();
    Picture p{s.w, s.h, 1, std::vector<uint8_t>(size_t(s.w) * s.h)};
    for (size_t i = 0; i < p.px.size(); ++i)
      p.px[i] = uint8_t((299 * s.px[3 * i + 2] + 587 * s.px[3 * i + 1] + 114 * s.px[3 * i] + 500) / 1000);
    return p;
  }();
  return g;
}
std::string SourceFile() {
  static const std::string f = [] {
    const std::string path = "/tmp/bench_ditherlib_" + std::to_string(getpid()) + ".ppm";
    testimg::WritePnm(path, Source());
    return path;
  }();
  return f;
}

void OptimizedFloydSteinberg(benchmark::State &state) {
  const Picture &src = Source();
  Picture out{src.w, src.h, 3, std::vector<uint8_t>(src.px.size())};
  std::vector<uint8_t> idx(size_t(src.w));
  std::vector<BYTE> table(DITHER_TABLE_SIZE);
  std::vector<BYTE> palBytes(4 + 256 * 4);
  auto *pal = reinterpret_cast<LOGPALETTE *>(palBytes.data());
  for (auto _ : state) {
    HDITHEROBJ obj = DitherCreateObject();
    void *work = DitherLockObject(obj);
    for (int y = 0; y < src.h; ++y) DitherAddRowStatistics(src.Row(y), src.w, work);
    const int n = DitherComputePalette(work, table.data(), 256);
    DitherWritePalette(work, pal, table.data(), n);
    HDITHERROWS rows = DitherBeginRows(1, 256, 15, *static_cast<uint32_t *>(work), pal, 0, 0, 0, src.w - 1, nullptr);
    for (int y = 0; y < src.h; ++y) {
      DitherRow(src.Row(y), idx.data(), rows);
      uint8_t *o = out.Row(y);
      for (int x = 0; x < src.w; ++x) {
        const PALETTEENTRY &e = pal->palPalEntry[idx[x]];
        o[3 * x] = e.peBlue, o[3 * x + 1] = e.peGreen, o[3 * x + 2] = e.peRed;
      }
    }
    DitherEndRows(rows);
    DitherUnlockObject(obj);
    DitherDestroyObject(obj);
  }
  state.counters["err"] = testimg::MeanError(out, src);
}

void BayerOneBit(benchmark::State &state) {
  const Picture &src = Source();
  Picture out{src.w, src.h, 1, std::vector<uint8_t>(size_t(src.w) * src.h)};
  for (auto _ : state) {
    HDITHERROWS rows = DitherBeginRows(1, 2, DITHER_BAYER, 0, nullptr, 0, 0, 0, src.w - 1, nullptr);
    for (int y = 0; y < src.h; ++y) DitherRow(src.Row(y), out.Row(y), rows);
    DitherEndRows(rows);
  }
  for (auto &v : out.px) v = v ? 255 : 0;
  state.counters["err"] = testimg::MeanError(out, GreySource());
}

void ImageMagick(benchmark::State &state, const std::string &args, bool grey) {
  if (testimg::Tool().empty()) {
    state.SkipWithError("ImageMagick's convert is not installed");
    return;
  }
  const std::string in = SourceFile(), out = in + (grey ? "-im.pgm" : "-im.ppm");
  for (auto _ : state) testimg::Convert(in, args, out);
  Picture r;
  testimg::ReadPnm(out, r);
  if (grey) {
    // The error is measured on the same grey picture as ours (untimed): ImageMagick's own
    // grey conversion differs, and the mean error of two levels depends on the greys.
    const std::string g = in + "-grey.pgm", go = in + "-grey-im.pgm";
    testimg::WritePnm(g, GreySource());
    testimg::Convert(g, args.substr(args.find("-ordered")), go);
    testimg::ReadPnm(go, r);
    state.counters["err"] = testimg::MeanError(r, GreySource());
    unlink(g.c_str());
    unlink(go.c_str());
  } else {
    state.counters["err"] = testimg::MeanError(r, Source());
  }
  unlink(out.c_str());
}

void ImColors256(benchmark::State &state) { ImageMagick(state, "-dither FloydSteinberg -colors 256", false); }
void ImOrderedOneBit(benchmark::State &state) { ImageMagick(state, "-colorspace Gray -ordered-dither o8x8", true); }

}  // namespace

BENCHMARK(OptimizedFloydSteinberg)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ImColors256)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BayerOneBit)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ImOrderedOneBit)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
