// Benchmarks of the filter modules against their peers in the same run:
// - blurfx on a 4000 x 3000 24-bit image, both directions, radii 156, 656 and 1654 (sigma 5, 20
//   and 50), against `vips gaussblur` (one thread) at the same sigmas, as a whole process over
//   a vips file (its load and save included);
// - smoothfx 31 x 31 against scipy.ndimage.uniform_filter over the same image, timed inside
//   Python (the import excluded).
// Goals: blur at radius 656 within half of vips' time at sigma 20; radii 156 and 1654 within
// 10 % of radius 656; smoothing within twice scipy's time.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fxtest.h"

namespace {

const int kW = 4000, kH = 3000;

fxt::Host &Shared() {
  static fxt::Host host("FilterBench");
  return host;
}

ZkWA2000::WA *Picture() {
  static ZkWA2000::WA *wa = nullptr;
  if (!wa) wa = fxt::ToWA(fxt::Noise(16, kW, kH, 3));
  return wa;
}

void RunTool(benchmark::State &state, const char *tool, const std::function<void(LVSITE *, LVTOOLINSTANCE *)> &setup) {
  fxt::Host &h = Shared();
  LVSITE *s = h.s;
  for (auto _ : state) {
    state.PauseTiming();
    ZkWA2000::WA *wa = NewWACopy(Picture());
    LVTOOLINSTANCE *t = h.Create(tool);
    FRAGMENT *all = CreateEmptyFrg(1);
    int mode = 1, quiet = 1;
    LVSetParameter(s, t, LVSP_INWA, 0, &wa);
    LVSetParameterByRef(s, t, LVSP_INFRG, 0, &all);
    LVSetParameter(s, t, LVSP_OUTMODE, 0, &mode);
    LVSetParameter(s, t, LVSP_NOPROGRESS, 0, &quiet);
    setup(s, t);
    state.ResumeTiming();
    if (int e = LVToolExecute(s, t, 0, 0, nullptr, nullptr)) state.SkipWithError(("the run failed: " + std::to_string(e)).c_str());
    state.PauseTiming();
    LVDeleteTool(s, t);
    DeleteFragment(all);
    wa->Release();
    state.ResumeTiming();
  }
}

void BM_Blur(benchmark::State &state) {
  const int radius = int(state.range(0));
  RunTool(state, "zk_gaussian_blur", [&](LVSITE *s, LVTOOLINSTANCE *t) {
    fxt::Set(s, t, 2, radius);
    fxt::Set(s, t, 0, 1);
    fxt::Set(s, t, 1, 1);
  });
}
BENCHMARK(BM_Blur)->Arg(156)->Arg(656)->Arg(1654)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// vips at the sigma of each radius: sqrt(-x^2 / (2 ln(1/255))), x = r / 10 + 1
std::string VipsFile() {
  static std::string file;
  if (file.empty()) {
    file = Shared().dir + "/bench.v";
    const std::string ppm = Shared().dir + "/bench.ppm";
    FILE *f = fopen(ppm.c_str(), "wb");
    fprintf(f, "P6\n%d %d\n255\n", kW, kH);
    fxt::Image im = fxt::FromWA(Picture());
    for (int v : im.v) fputc(v, f);
    fclose(f);
    if (system(("vips copy " + ppm + " " + file).c_str()) != 0) file.clear();
  }
  return file;
}

void BM_VipsGaussblur(benchmark::State &state) {
  const double x = state.range(0) / 10.0 + 1, sigma = std::sqrt(-x * x / (2 * std::log(1.0 / 255.0)));
  const std::string in = VipsFile(), out = Shared().dir + "/out.v";
  if (in.empty()) {
    state.SkipWithError("vips is not installed (libvips-tools)");
    return;
  }
  char cmd[1024];
  snprintf(cmd, sizeof cmd, "VIPS_CONCURRENCY=1 vips gaussblur %s %s %.6f", in.c_str(), out.c_str(), sigma);
  for (auto _ : state)
    if (system(cmd) != 0) state.SkipWithError("vips failed");
}
BENCHMARK(BM_VipsGaussblur)->Arg(156)->Arg(656)->Arg(1654)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Smooth31(benchmark::State &state) {
  RunTool(state, "zk_rsmooth", [&](LVSITE *s, LVTOOLINSTANCE *t) {
    fxt::Set(s, t, 0, 31);
    fxt::Set(s, t, 1, 31);
  });
}
BENCHMARK(BM_Smooth31)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// scipy's uniform filter on the same samples, the time measured inside Python
void BM_ScipyUniform31(benchmark::State &state) {
  const std::string raw = Shared().dir + "/bench.raw", script = Shared().dir + "/uniform.py";
  {
    FILE *f = fopen(raw.c_str(), "wb");
    fxt::Image im = fxt::FromWA(Picture());
    for (int v : im.v) fputc(v, f);
    fclose(f);
    FILE *p = fopen(script.c_str(), "w");
    fprintf(p,
            "import time, numpy as np\nfrom scipy import ndimage\n"
            "a=np.fromfile('%s',dtype=np.uint8).reshape(%d,%d,3)\n"
            "t=time.perf_counter()\nndimage.uniform_filter(a,size=(31,31,1),mode='nearest')\n"
            "print(time.perf_counter()-t)\n",
            raw.c_str(), kH, kW);
    fclose(p);
  }
  const char *py = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  for (auto _ : state) {
    FILE *p = popen((std::string(py) + " " + script).c_str(), "r");
    double seconds = 0;
    if (!p || fscanf(p, "%lf", &seconds) != 1) state.SkipWithError("python3 with scipy is missing");
    if (p) pclose(p);
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_ScipyUniform31)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
