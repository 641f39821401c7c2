// The Insert tool enlarging a 2000 x 1500 24-bit image with an 8-bit mask to 4000 x 3000 with
// interpolation, through the test host's row road, against `vips resize 2 --kernel linear`
// (one thread) of the same image as a whole process, in the same run. Goal: within 2x.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "testhost.h"

using ZkWA2000::WA;

namespace {

const int kW = 2000, kH = 1500;

std::string ProgramDir() {
  char buf[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string p(buf, n > 0 ? size_t(n) : 0);
  return p.substr(0, p.rfind('/'));
}

// A picture with smooth gradients and some detail, the same for both sides.
BYTE Sample(int x, int y, int c) { return BYTE((x * (c + 1) + y * (3 - c) + ((x ^ y) & 31)) & 255); }

WA *Picture() {
  WA *wa = NewWA(16, kW, kH, nullptr);
  WAPIX px(wa, 1);
  for (int y = 0; y < kH; ++y) {
    BYTE *r = px.GetAccessToRow(y);
    for (int x = 0; x < kW; ++x)
      for (int c = 0; c < 3; ++c) r[3 * x + c] = Sample(x, y, 2 - c);
  }
  return wa;
}

WA *Mask() {
  WA *wa = NewWA(8, kW, kH, nullptr);
  WAPIX px(wa, 1);
  for (int y = 0; y < kH; ++y) {
    BYTE *r = px.GetAccessToRow(y);
    for (int x = 0; x < kW; ++x) r[x] = (x > 100 && x < kW - 100 && y > 100 && y < kH - 100) ? 255 : BYTE(x & 255);
  }
  return wa;
}

struct Folder {
  std::string dir;
  Folder() {
    dir = TestTempDir("bench_insert");
    std::ofstream f(dir + "/in.ppm", std::ios::binary);
    f << "P6\n" << kW << " " << kH << "\n255\n";
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        for (int c = 0; c < 3; ++c) f.put(char(Sample(x, y, c)));
    f.close();
    // vips' own format, so the timed run reads no codec
    std::system(("vips copy " + dir + "/in.ppm " + dir + "/in.v >/dev/null 2>&1").c_str());
  }
  ~Folder() { std::filesystem::remove_all(dir); }
};

Folder &Files() {
  static Folder f;
  return f;
}

void BM_InsertEnlarge(benchmark::State &state) {
  TestHost host(Files().dir + "/LVEXDB.DAT", {ProgramDir() + "/inserttool.so"});
  if (!host.Start()) {
    state.SkipWithError("no host");
    return;
  }
  LVSITE *s = &host.site;
  WA *image = Picture(), *mask = Mask();
  LVRECT r = {0, 0, 2 * kW, 2 * kH};
  FRAGMENT *target = CreateRectFrg(&r, 0);
  for (auto _ : state) {
    WA *out = NewWA(16, 2 * kW, 2 * kH, nullptr);
    LVTOOLINSTANCE *t = LVCreateTool(s, "#Insert_Tool");
    if (!t) {
      state.SkipWithError("no insert tool");
      out->Release();
      break;
    }
    int mode = 1, quiet = 1;
    LVSetParameter(s, t, LVSP_INWA, 0, &out);
    LVSetParameter(s, t, 0, 0, &image);
    LVSetParameter(s, t, 1, 0, &mask);
    LVSetParameterByRef(s, t, LVSP_INFRG, 0, &target);
    LVSetParameter(s, t, LVSP_OUTMODE, 0, &mode);
    LVSetParameter(s, t, LVSP_NOPROGRESS, 0, &quiet);
    if (LVToolExecute(s, t, 0, 0, nullptr, nullptr)) state.SkipWithError("run failed");
    LVDeleteTool(s, t);
    out->Release();
  }
  DeleteFragment(target);
  image->Release(), mask->Release();
  host.Stop();
}
BENCHMARK(BM_InsertEnlarge)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VipsResizeLinear(benchmark::State &state) {
  const std::string cmd = "VIPS_CONCURRENCY=1 vips resize " + Files().dir + "/in.v " + Files().dir +
                          "/out.v 2 --kernel linear >/dev/null 2>&1";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("vips failed");
      break;
    }
}
BENCHMARK(BM_VipsResizeLinear)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
