// Timings of the gradient fill on a 24-bit 4000 x 3000 image through the test host, with
// ImageMagick's gradient: of the same size (a whole process, its output thrown away) in the
// same run as the peer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "filltest.h"

namespace {

void Gradient(benchmark::State &state, int type) {
  filltest::Host h("FillBench");
  ZkWA2000::WA *wa = plugtest::ToWA(plugtest::Make(16, 4000, 3000));
  for (auto _ : state) {
    LVTOOLINSTANCE *t = h.Create("GradientFill");
    FRAGMENT *all = CreateEmptyFrg(1);
    int mode = 1;
    LVSetParameter(h.s, t, LVSP_INWA, 0, &wa);
    LVSetParameterByRef(h.s, t, LVSP_INFRG, 0, &all);
    LVSetParameter(h.s, t, LVSP_OUTMODE, 0, &mode);
    plugtest::Set(h.s, t, 0, type);
    LVToolExecute(h.s, t, 0, 0, nullptr, nullptr);
    LVDeleteTool(h.s, t);
    DeleteFragment(all);
  }
  wa->Release();
}

void Magick(benchmark::State &state, const char *args) {
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    std::system((std::string("convert ") + args + " > /dev/null").c_str());
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
}

BENCHMARK_CAPTURE(Gradient, Vertical, 0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Gradient, Free, 4)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Magick, Gradient, "-size 4000x3000 gradient:red-blue -depth 8 rgb:-")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
