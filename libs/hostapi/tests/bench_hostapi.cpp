// Speed of the whole host road: an invert over a 24-bit 4000 x 3000 image under a feathered
// elliptical selection (tool created, parameters set, run row by row, rows blended back),
// against a plain loop doing the same arithmetic on a buffer with the same edge rows.
#include <benchmark/benchmark.h>
#include <hostapi.h>

#include <filesystem>
#include <vector>

#include "testhost.h"

using ZkWA2000::WA;

namespace bench_hostapi {

const int W = 4000, H = 3000;

struct Scene {
  std::string dir = TestTempDir("bench");
  TestHost host{dir + "/LVEXDB.DAT", {"testmodules/lvtm_effects.so", "testmodules/lvtm_area.so"}};
  WA *image = NewWA(16, W, H, nullptr);
  FRAGMENT *frag = nullptr;
  LVTOOLINSTANCE *area = nullptr, *effect = nullptr;
  Scene() {
    host.Start();
    host.SetImage(image);
    WAPIX px(image, 1);
    for (int y = 0; y < H; ++y) {
      BYTE *r = px.GetAccessToRow(y);
      for (int x = 0; x < 3 * W; ++x) r[x] = BYTE(x + y);
    }
    LVRECT b = {200, 150, 3600, 2700};
    frag = CreateEllipticFrg(&b, 0);
    SetSmoothEdge(frag, 200, 0, nullptr);
    LVSITE *s = &host.site;
    area = LVCreateToolInstanceByIDNumber(s, LVGetRegToolIDNumber(s, "Test_Invert"), nullptr);
    LVGetParameter(s, area, 1, 0, &effect);
    int mode = 1, smooth = 20, noProgress = 1;
    void *doc = LVGetImageObj(s, host.imageWnd);
    LVSetParameter(s, effect, LVSP_INWA, 0, &image);
    LVSetParameterByRef(s, effect, LVSP_INFRG, 0, &frag);
    LVSetParameter(s, effect, LVSP_OUTMODE, 0, &mode);
    LVSetParameter(s, effect, LVSP_SMOOTHEDGE, 0, &smooth);
    LVSetParameter(s, effect, LVSP_NOPROGRESS, 0, &noProgress);
    LVSetParameter(s, effect, LVSP_IMAGEOBJ, 0, &doc);
  }
  ~Scene() {
    LVDeleteTool(&host.site, effect);
    LVDeleteTool(&host.site, area);
    DeleteFragment(frag);
    image->Release();
    host.Stop();
    std::filesystem::remove_all(dir);
  }
};

void BM_HostRoadInvert(benchmark::State &state) {
  Scene sc;
  for (auto _ : state) {
    int r = LVToolExecute(&sc.host.site, sc.effect, 0, 2, nullptr, nullptr);
    if (r) state.SkipWithError("run failed");
  }
  state.SetItemsProcessed(state.iterations() * int64_t(W) * H);
}
BENCHMARK(BM_HostRoadInvert)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same arithmetic on a flat buffer: invert, weight a = 255 - E, blend, over the same
// rectangle with the same edge rows (read beforehand).
void BM_PlainLoopInvert(benchmark::State &state) {
  Scene sc;
  LVRECT out;
  LVGetOutRectE(&sc.host.site, sc.effect, &out);
  int value = 200;
  SmoothedEdgeAccess *acc = InitAccessToSmoothedEdge(sc.frag, &value);
  std::vector<BYTE> edges(size_t(out.width) * out.height);
  for (int y = 0; y < out.height; ++y)
    GetSmoothedEdgeRow(&edges[size_t(y) * out.width], out.y + y, out.x, out.width, acc);
  FreeAccessToSmoothedEdge(acc);
  std::vector<BYTE> buf(size_t(W) * H * 3);
  for (size_t i = 0; i < buf.size(); ++i) buf[i] = BYTE(i);
  for (auto _ : state) {
    for (int y = 0; y < out.height; ++y) {
      BYTE *row = &buf[(size_t(out.y + y) * W + size_t(out.x)) * 3];
      const BYTE *e = &edges[size_t(y) * out.width];
      for (int x = 0; x < out.width; ++x) {
        unsigned E = e[x];
        if (E == 255) continue;
        unsigned a = 255 - E;
        for (int c = 0; c < 3; ++c) {
          unsigned O = row[3 * x + c], N = 255 - O;
          row[3 * x + c] = BYTE(a == 255 ? N : (a * N + (255 - a) * O) / 255);
        }
      }
    }
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(W) * H);
}
BENCHMARK(BM_PlainLoopInvert)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace bench_hostapi
