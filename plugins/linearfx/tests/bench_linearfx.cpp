// Median and minimum 15 x 15 through the test host's row road on a 4000 x 3000 24-bit
// image, and the peers in the same run: scipy.ndimage's median_filter and minimum_filter
// (the filter call alone, timed inside Python) and ImageMagick's "-statistic Median 15x15"
// on one thread (the whole command). Compare the times of one run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

#include "testhost.h"

using ZkWA2000::WA;

namespace {

// One copy of the pixels takes 4000 x 3000 x 3 = 36,000,000 bytes, and the shared setup holds the
// image, a packed copy and two files on disk.
const int kW = 4000, kH = 3000;

const char *Python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

// Built on the first call of Data() and kept until the process exits, so the benchmarks share one
// input. Our image, in.raw and in.ppm get the same pixel values, which makes the times comparable.
struct Shared {
  std::string dir;
  WA *image = nullptr;
  Shared() {
    dir = TestTempDir("bench_linearfx");
    image = NewWA(16, kW, kH, nullptr);
    // The fixed seed gives the same picture on every run of the program.
    std::mt19937 rng(7);
    std::vector<BYTE> all;
    all.reserve(size_t(kW) * kH * 3);
    WAPIX px(image, 1);
    for (int y = 0; y < kH; ++y) {
      BYTE *r = px.GetAccessToRow(y);
      // The sum wraps to a byte. For pixel 100 of row 80 it is (14 + 2) * 23 = 368, stored as 112
      // before noise of 0 to 63 is added, drawn anew for each channel.
      for (int x = 0; x < kW * 3; ++x) r[x] = BYTE(((x / 3) * 7 / 50 + y / 40) * 23 + rng() % 64);
      // Just the kW * 3 pixel bytes are kept, since the numpy reshape and the P6 format expect
      // rows without gaps.
      all.insert(all.end(), r, r + kW * 3);
    }
    std::ofstream(dir + "/in.raw", std::ios::binary).write(reinterpret_cast<const char *>(all.data()), std::streamsize(all.size()));
    std::ofstream ppm(dir + "/in.ppm", std::ios::binary);
    ppm << "P6\n" << kW << " " << kH << "\n255\n";
    ppm.write(reinterpret_cast<const char *>(all.data()), std::streamsize(all.size()));
  }
  ~Shared() {
    if (image) image->Release();
    std::filesystem::remove_all(dir);
  }
};
Shared &Data() {
  static Shared shared;
  return shared;
}

void Ours(benchmark::State &state, const char *tool) {
  Shared &sh = Data();
  TestHost host(sh.dir + "/LVEXDB.DAT", {"linearfx.so"});
  host.Start();
  LVSITE *s = &host.site;
  for (auto _ : state) {
    state.PauseTiming();
    // The tool overwrites its input, so each iteration takes a fresh copy. A second pass over the
    // same image would filter data that is already smoothed.
    WA *wa = NewWACopy(sh.image);
    LVTOOLINSTANCE *t = LVCreateToolByIDNumber(s, LVGetRegToolIDNumber(s, tool));
    LVSetParameter(s, t, LVSP_INWA, 0, &wa);
    int size = 15, mode = 1;
    LVSetParameter(s, t, 0, 0, &size);
    LVSetParameter(s, t, 1, 0, &size);
    FRAGMENT *f = CreateEmptyFrg(1);
    LVSetParameterByRef(s, t, LVSP_INFRG, 0, &f);
    LVSetParameter(s, t, LVSP_OUTMODE, 0, &mode);
    state.ResumeTiming();
    if (LVToolExecute(s, t, 0, 2, nullptr, nullptr) != 0) state.SkipWithError("the run failed");
    state.PauseTiming();
    LVDeleteTool(s, t);
    DeleteFragment(f);
    wa->Release();
    state.ResumeTiming();
  }
  host.Stop();
}

// A peer's time in seconds: the command prints it, or the whole command is timed.
double Peer(const std::string &command, bool printsTime) {
  auto start = std::chrono::steady_clock::now();
  FILE *p = popen(command.c_str(), "r");
  if (!p) return -1;
  char line[256] = {};
  double t = -1;
  if (fgets(line, sizeof line, p)) t = atof(line);
  // pclose waits for the command to end, so the elapsed time below covers its whole life. A
  // failing exit status gives -1 even if a line was printed.
  if (pclose(p) != 0) return -1;
  if (!printsTime) t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return t;
}

void Scipy(benchmark::State &state, const char *call) {
  Shared &sh = Data();
  // The import and the file read come before the first perf_counter call and stay outside the
  // figure. The size of 1 on the last axis keeps the channels from mixing.
  const std::string cmd = std::string(Python()) + " -c \"import numpy as n, scipy.ndimage as g, time\n" +
                          "a = n.fromfile('" + sh.dir + "/in.raw', n.uint8).reshape(" + std::to_string(kH) + ", " +
                          std::to_string(kW) + ", 3)\n" + "t = time.perf_counter(); g." + call +
                          "(a, size=(15, 15, 1), mode='nearest'); print(time.perf_counter() - t)\"";
  for (auto _ : state) {
    double t = Peer(cmd, true);
    if (t < 0) state.SkipWithError("python3-scipy is not available");
    // The manual time must still be set after a failure, and 0 keeps the negative marker out of
    // the result.
    state.SetIterationTime(t < 0 ? 0 : t);
  }
}

void Magick(benchmark::State &state) {
  Shared &sh = Data();
  const std::string cmd = "MAGICK_THREAD_LIMIT=1 convert " + sh.dir + "/in.ppm -statistic Median 15x15 " + sh.dir +
                          "/out.ppm";
  for (auto _ : state) {
    double t = Peer(cmd, false);
    if (t < 0) state.SkipWithError("ImageMagick is not available");
    state.SetIterationTime(t < 0 ? 0 : t);
  }
}

void BM_Median15_Ours(benchmark::State &state) { Ours(state, "median_filt"); }
void BM_Median15_Scipy(benchmark::State &state) { Scipy(state, "median_filter"); }
void BM_Median15_ImageMagick(benchmark::State &state) { Magick(state); }
void BM_Minimum15_Ours(benchmark::State &state) { Ours(state, "minimum_effect"); }
void BM_Minimum15_Scipy(benchmark::State &state) { Scipy(state, "minimum_filter"); }

BENCHMARK(BM_Median15_Ours)->Unit(benchmark::kMillisecond)->Iterations(2);
// UseManualTime reports what SetIterationTime was given, not the time of the loop, which would
// include starting Python.
BENCHMARK(BM_Median15_Scipy)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_Median15_ImageMagick)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_Minimum15_Ours)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Minimum15_Scipy)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

}  // namespace
