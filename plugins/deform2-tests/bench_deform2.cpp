// Benchmark: Spherical correction (strength 25 on both axes) on a 4000 x 3000 24-bit image
// through the test host, against ImageMagick's `-distort Barrel` on the same picture in the
// same run (a whole process over a PPM file, its load and save included), with all cores and
// with one thread. Goal: faster than ImageMagick.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "d2test.h"

namespace {

const int kW = 4000, kH = 3000;

d2t::Host &Shared() {
  static d2t::Host host("Deform2Bench");
  return host;
}

ZkWA2000::WA *Picture() {
  static ZkWA2000::WA *wa = nullptr;
  if (!wa) wa = d2t::ToWA(d2t::Noise(16, kW, kH, 3));
  return wa;
}

void BM_SphericalCorrection(benchmark::State &state) {
  d2t::Host &h = Shared();
  LVSITE *s = h.s;
  for (auto _ : state) {
    state.PauseTiming();
    ZkWA2000::WA *wa = NewWACopy(Picture());
    LVTOOLINSTANCE *t = LVCreateToolByIDNumber(s, LVGetRegToolIDNumber(s, "zk_lenscorrs"));
    FRAGMENT *all = CreateEmptyFrg(1);
    int mode = 1, quiet = 1;
    LVSetParameter(s, t, LVSP_INWA, 0, &wa);
    LVSetParameter(s, t, LVSP_SRCWA, 0, &wa);
    LVSetParameterByRef(s, t, LVSP_INFRG, 0, &all);
    LVSetParameter(s, t, LVSP_OUTMODE, 0, &mode);
    LVSetParameter(s, t, LVSP_NOPROGRESS, 0, &quiet);
    d2t::Set(s, t, 2, 25);
    d2t::Set(s, t, 3, 25);
    state.ResumeTiming();
    if (int e = LVToolExecute(s, t, 0, 0, nullptr, nullptr))
      state.SkipWithError(("the run failed: " + std::to_string(e)).c_str());
    state.PauseTiming();
    LVDeleteTool(s, t);
    DeleteFragment(all);
    wa->Release();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SphericalCorrection)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void Magick(benchmark::State &state, const char *threads) {
  const std::string in = Shared().dir + "/bench.ppm", out = Shared().dir + "/out.ppm";
  {
    FILE *f = fopen(in.c_str(), "wb");
    fprintf(f, "P6\n%d %d\n255\n", kW, kH);
    d2t::Image im = d2t::FromWA(Picture());
    for (int v : im.v) fputc(v, f);
    fclose(f);
  }
  const std::string cmd = std::string(threads) + " convert " + in +
                          " -virtual-pixel background -distort Barrel '0.0 0.0 0.1 0.9' " + out + " 2>/dev/null";
  for (auto _ : state)
    if (system(cmd.c_str()) != 0) state.SkipWithError("ImageMagick failed or is missing");
}
void BM_MagickBarrel(benchmark::State &state) { Magick(state, ""); }
void BM_MagickBarrelOneThread(benchmark::State &state) { Magick(state, "MAGICK_THREAD_LIMIT=1"); }
BENCHMARK(BM_MagickBarrel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MagickBarrelOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
