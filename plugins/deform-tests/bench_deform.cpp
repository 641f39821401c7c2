// Benchmark: Distort Free with Interpolate on a 4000 x 3000 24-bit image through the test
// host, against ImageMagick's `-distort Perspective` with the same corners in the same run
// (one thread, a whole process over a PPM file, its load and save included).
// Goal: faster than ImageMagick.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "dftest.h"

namespace {

const int kW = 4000, kH = 3000;
// corner shifts in pixels: top left, top right, bottom right, bottom left
const int kShift[4][2] = {{200, 120}, {-160, 240}, {-120, -200}, {80, -150}};

dft::Host &Shared() {
  static dft::Host host("DeformBench");
  return host;
}

ZkWA2000::WA *Picture() {
  static ZkWA2000::WA *wa = nullptr;
  if (!wa) wa = dft::ToWA(dft::Noise(16, kW, kH, 3));
  return wa;
}

void BM_DistortFree(benchmark::State &state) {
  dft::Host &h = Shared();
  LVSITE *s = h.s;
  for (auto _ : state) {
    state.PauseTiming();
    ZkWA2000::WA *wa = NewWACopy(Picture());
    LVTOOLINSTANCE *t = LVCreateToolByIDNumber(s, LVGetRegToolIDNumber(s, "Distort"));
    FRAGMENT *all = CreateEmptyFrg(1);
    int mode = 1, quiet = 1;
    LVSetParameter(s, t, LVSP_INWA, 0, &wa);
    LVSetParameterByRef(s, t, LVSP_INFRG, 0, &all);
    LVSetParameter(s, t, LVSP_OUTMODE, 0, &mode);
    LVSetParameter(s, t, LVSP_NOPROGRESS, 0, &quiet);
    dft::Set(s, t, 0, 3);
    dft::Set(s, t, 5, 1);
    for (int k = 0; k < 4; ++k) {
      POINT p = {kShift[k][0], kShift[k][1]};
      LVSetParameter(s, t, 1 + k, 0, &p);
    }
    state.ResumeTiming();
    if (int e = LVToolExecute(s, t, 0, 0, nullptr, nullptr)) state.SkipWithError(("the run failed: " + std::to_string(e)).c_str());
    state.PauseTiming();
    LVDeleteTool(s, t);
    DeleteFragment(all);
    wa->Release();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DistortFree)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_MagickPerspective(benchmark::State &state) {
  const std::string in = Shared().dir + "/bench.ppm", out = Shared().dir + "/out.ppm";
  {
    FILE *f = fopen(in.c_str(), "wb");
    fprintf(f, "P6\n%d %d\n255\n", kW, kH);
    dft::Image im = dft::FromWA(Picture());
    for (int v : im.v) fputc(v, f);
    fclose(f);
  }
  const int src[4][2] = {{0, 0}, {kW, 0}, {kW, kH}, {0, kH}};
  std::string pts;
  for (int k = 0; k < 4; ++k)
    pts += std::to_string(src[k][0]) + "," + std::to_string(src[k][1]) + " " + std::to_string(src[k][0] + kShift[k][0]) +
           "," + std::to_string(src[k][1] + kShift[k][1]) + " ";
  const std::string cmd = "MAGICK_THREAD_LIMIT=1 convert " + in + " -virtual-pixel transparent -distort Perspective '" + pts +
                          "' " + out + " 2>/dev/null";
  for (auto _ : state)
    if (system(cmd.c_str()) != 0) state.SkipWithError("ImageMagick failed or is missing");
}
BENCHMARK(BM_MagickPerspective)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
