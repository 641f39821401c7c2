// Timings of the gradient fill and the oil paint (size 20, step 10) on a 24-bit 4000 x 3000
// image through the test host, with ImageMagick's gradient: of the same size and its -paint 4
// on the same image (whole processes, their output thrown away) in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "filltest.h"

namespace {

// Times two fill tools inside this process and ImageMagick commands as child processes, so that
// both can be read side by side. Gradient and OilPaint build their image once outside the loop;
// each iteration then creates a tool, sets it up, runs it and deletes it, all of which is timed.
// Magick takes a command line, puts the picture written by OilPicture in where asked, and reports
// its own clock readings.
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

void OilPaint(benchmark::State &state) {
  filltest::Host h("OilBench");
  // Size and seed must match those in OilPicture, or the two programs would paint different
  // images.
  ZkWA2000::WA *wa = plugtest::ToWA(plugtest::Noise(16, 4000, 3000, 7));
  for (auto _ : state) {
    LVTOOLINSTANCE *t = h.Create("art_oilpaint");
    FRAGMENT *all = CreateEmptyFrg(1);
    int mode = 1, quiet = 1;
    LVSetParameter(h.s, t, LVSP_INWA, 0, &wa);
    LVSetParameterByRef(h.s, t, LVSP_INFRG, 0, &all);
    LVSetParameter(h.s, t, LVSP_OUTMODE, 0, &mode);
    LVSetParameter(h.s, t, LVSP_NOPROGRESS, 0, &quiet);
    plugtest::Set(h.s, t, 0, 20), plugtest::Set(h.s, t, 1, 10), plugtest::Set(h.s, t, 2, 10);
    LVToolExecute(h.s, t, 0, 0, nullptr, nullptr);
    LVDeleteTool(h.s, t);
    DeleteFragment(all);
  }
  wa->Release();
}

// The same picture for ImageMagick, written once.
const std::string &OilPicture() {
  // The static is initialised on the first call only; later calls just return the path.
  static const std::string path = [] {
    const std::string p = "/tmp/lv_oilbench_" + std::to_string(getpid()) + ".ppm";
    const plugtest::Image im = plugtest::Noise(16, 4000, 3000, 7);
    std::FILE *f = std::fopen(p.c_str(), "wb");
    if (f) {
      // The header gives 255 as the largest value, so each sample must go out as exactly one byte.
      std::fprintf(f, "P6\n4000 3000\n255\n");
      std::vector<unsigned char> bytes(im.v.begin(), im.v.end());
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    std::atexit([] { std::remove(OilPicture().c_str()); });
    return p;
  }();
  return path;
}

void Magick(benchmark::State &state, const char *args) {
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    std::string a = args;
    // The leading seven letters are a placeholder: "PICTURE -paint 4 ppm:-" becomes the path
    // followed by " -paint 4 ppm:-".
    if (a.rfind("PICTURE", 0) == 0) a = OilPicture() + a.substr(7);
    std::system(("convert " + a + " > /dev/null").c_str());
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
}

BENCHMARK_CAPTURE(Gradient, Vertical, 0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Gradient, Free, 4)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(OilPaint)->Unit(benchmark::kMillisecond)->Iterations(2);
// The work is done in a child process, which this process's CPU time doesn't cover, so the time
// set in Magick is used instead.
BENCHMARK_CAPTURE(Magick, Gradient, "-size 4000x3000 gradient:red-blue -depth 8 rgb:-")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Magick, Paint, "PICTURE -paint 4 ppm:-")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
