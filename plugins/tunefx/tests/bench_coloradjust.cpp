// Levels and Curves on 4000 x 3000 24-bit and 48-bit images through the test host's whole
// road (LVToolExecute: the host's row reader, the tool's rows, the host's blending), against
// `vips maplut` with the same table and ImageMagick's -level on the same picture, in the
// same run. The peers are timed as whole commands on files in memory-backed /dev/shm.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <hostapi.h>

#include <cstring>
#include <string>

#include "testhost.h"

using ZkWA2000::WA;

namespace {

// Times the tools inside this process and the peers as shell commands, each with the work area
// types 16 and 64. Levels and Curves share one host and go through RunTool, which prepares picture
// and tool outside the timed loop. The peers take their files from PeerInput and run through
// Command, which measures each iteration itself.
constexpr int kW = 4000, kH = 3000;

struct BenchHost {
  // Must stay above host, whose initialiser uses it for the database path.
  std::string dir = TestTempDir("bench_coloradjust");
  TestHost host{dir + "/LVEXDB.DAT", {"coloradjustfx.so"}};
  BenchHost() { host.Start(); }
};
BenchHost &Host() {
  // Built at the first call, so a run filtered to the peers alone doesn't start a host.
  static BenchHost h;
  return h;
}

WA *Picture(int type) {
  WA *wa = NewWA(type, kW, kH, nullptr);
  WAPIX px(wa, 1);
  for (int y = 0; y < kH; ++y) {
    BYTE *r = px.GetAccessToRow(y);
    // Counts bytes, not pixels: three a pixel for type 16, six for type 64. The pattern wraps at
    // 256, so byte 40 of row 0 is 280 - 256 = 24, and it is the same in every run.
    const int n = type == 16 ? kW * 3 : kW * 6;
    for (int x = 0; x < n; ++x) r[x] = BYTE(x * 7 + y * 13);
  }
  return wa;
}

void RunTool(benchmark::State &state, const char *name) {
  LVSITE *s = &Host().host.site;
  const int type = int(state.range(0));
  WA *wa = Picture(type);
  LVTOOLINSTANCE *t = LVCreateToolByIDNumber(s, LVGetRegToolIDNumber(s, name));
  if (!std::strcmp(name, "adjust_levels")) {
    int v = 20;
    LVSetParameter(s, t, 0, 0, &v);
    v = 230;
    LVSetParameter(s, t, 1, 0, &v);
    v = 800;
    LVSetParameter(s, t, 4, 0, &v);
  }
  FRAGMENT *all = CreateEmptyFrg(1);
  int mode = 1;
  LVSetParameter(s, t, LVSP_INWA, 0, &wa);
  LVSetParameterByRef(s, t, LVSP_INFRG, 0, &all);
  LVSetParameter(s, t, LVSP_OUTMODE, 0, &mode);
  for (auto _ : state) LVToolExecute(s, t, 0, 2, nullptr, nullptr);
  // The tool goes first, so it doesn't outlive the fragment and work area it was given.
  LVDeleteTool(s, t);
  DeleteFragment(all);
  wa->Release();
}

void Levels(benchmark::State &state) { RunTool(state, "adjust_levels"); }
void Curves(benchmark::State &state) { RunTool(state, "adjust_gamma"); }

// the peers' input files, made once with ImageMagick
std::string PeerInput(int type) {
  const std::string base = "/dev/shm/lvbench_colour_" + std::to_string(type);
  // The .v file marks the inputs as made; later runs reuse them, and it has to be deleted to get
  // new ones.
  if (!std::filesystem::exists(base + ".v")) {
    const std::string depth = type == 16 ? "8" : "16";
    // The && chain stops at the first step that fails. The 16-bit picture is cast to ushort to go
    // with the --ushort identity table.
    std::system(("convert -size " + std::to_string(kW) + "x" + std::to_string(kH) + " plasma:fractal -depth " + depth +
                 " " + base + ".ppm && vips copy " + base + ".ppm " + base + ".v" +
                 (type == 16 ? "" : " && vips cast " + base + ".v " + base + "_u.v ushort && mv " + base + "_u.v " + base + ".v") +
                 " && vips identity " + base + "_lut.v" + (type == 16 ? "" : " --ushort"))
                    .c_str());
  }
  return base;
}

void Command(benchmark::State &state, const std::string &cmd) {
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("the peer command failed");
    // Wall-clock time, since the work happens in a child process. It includes starting the command
    // and its file reads and writes.
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
}

void VipsMaplut(benchmark::State &state) {
  const std::string base = PeerInput(int(state.range(0)));
  // Held to one thread, like the ImageMagick command below.
  Command(state, "vips maplut " + base + ".v " + base + "_out.v " + base + "_lut.v --vips-concurrency=1");
}

void MagickLevel(benchmark::State &state) {
  const std::string base = PeerInput(int(state.range(0)));
  // The percentages are RunTool's 20 and 230 on a scale of 255: 20 / 255 = 7.84 % and 230 / 255 =
  // 90.2 %.
  Command(state, "convert -limit thread 1 " + base + ".ppm -level 7.84%,90.2%,1.25 " + base + "_out.ppm");
}

}  // namespace

// The arguments are work area types, not bit depths: 16 is the 24-bit picture and 64 the 48-bit
// one.
BENCHMARK(Levels)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(Curves)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
// Without UseManualTime the times that Command sets would be ignored.
BENCHMARK(VipsMaplut)->Arg(16)->Arg(64)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(MagickLevel)->Arg(16)->Arg(64)->UseManualTime()->Unit(benchmark::kMillisecond);
