// Speed of the script's tool road and clipboard bitmaps on a 24-bit 4000 x 3000 image:
// - a script's feathered ellipse and one tool (the selection statements, then the runner)
//   against the same tool through the host's own road in the same run (tool created,
//   parameters set, the ellipse feathered by the host's edge value, run row by row);
// - pasting the image's packed bitmap into a work area against memcpy of the same bytes into
//   a buffer made once, and copying a work area into a new packed bitmap against malloc and
//   memcpy.
#include <benchmark/benchmark.h>
#include <hostapi.h>
#include <langcmds.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "testhost.h"

using ZkWA2000::WA;

namespace {

const int W = 4000, H = 3000;

struct BsScene {
  std::string dir = TestTempDir("benchscript");
  TestHost host{dir + "/LVEXDB.DAT", {"testmodules/lvtm_effects.so"}};
  WA *image = NewWA(16, W, H, nullptr);
  BsScene() {
    host.Start();
    SetLangHostSite(&host.site);
    InstallScriptCommands();
    WAPIX px(image, 1);
    for (int y = 0; y < H; ++y) {
      BYTE *r = px.GetAccessToRow(y);
      for (int x = 0; x < 3 * W; ++x) r[x] = BYTE(x + y);
    }
  }
  ~BsScene() {
    image->Release();
    host.Stop();
    std::filesystem::remove_all(dir);
  }
};

void BM_ScriptEllipseAndTool(benchmark::State &state) {
  BsScene sc;
  for (auto _ : state) {
    RunContext ctx;
    ExecuteStatement("AddEllipse", "200,150,3600,2700,14", &ctx);
    ExecuteStatement("SetEdgeDegree", "20", &ctx);
    int r = ExecuteToolOnImage("Test_Invert", sc.image, "", "", &ctx.selection, ctx.edgeDegree, ctx.edgeType);
    if (!r) state.SkipWithError("the runner failed");
  }
}
BENCHMARK(BM_ScriptEllipseAndTool)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HostRoadEllipseAndTool(benchmark::State &state) {
  BsScene sc;
  LVSITE *s = &sc.host.site;
  for (auto _ : state) {
    LVRECT b = {200, 150, 3600, 2700};
    FRAGMENT *frag = CreateEllipticFrg(&b, 0);
    LVTOOLINSTANCE *t = LVCreateTool(s, "Test_Invert");
    int mode = 1, smooth = 20, zero = 0;
    LVSetParameter(s, t, LVSP_INWA, 0, &sc.image);
    LVSetParameterByRef(s, t, LVSP_INFRG, 0, &frag);
    LVSetParameter(s, t, LVSP_OUTMODE, 0, &mode);
    LVSetParameter(s, t, LVSP_SMOOTHEDGE, 0, &smooth);
    LVSetParameter(s, t, LVSP_NOPROGRESS, 0, &zero);
    int r = LVToolExecute(s, t, 0, 2, nullptr, nullptr);
    LVDeleteTool(s, t);
    DeleteFragment(frag);
    if (r) state.SkipWithError("the host road failed");
  }
}
BENCHMARK(BM_HostRoadEllipseAndTool)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<BYTE> BsPackedImage() {
  const size_t stride = (W * 3 + 3) & ~3u;
  std::vector<BYTE> dib(40 + stride * H);
  BITMAPINFOHEADER h = {};
  h.biSize = 40;
  h.biWidth = W;
  h.biHeight = H;
  h.biPlanes = 1;
  h.biBitCount = 24;
  memcpy(dib.data(), &h, 40);
  for (size_t i = 40; i < dib.size(); ++i) dib[i] = BYTE(i * 7);
  return dib;
}

void BM_PasteBitmap(benchmark::State &state) {
  std::vector<BYTE> dib = BsPackedImage();
  for (auto _ : state) {
    WA *wa = DIBToWorkArea(dib.data(), dib.size());
    benchmark::DoNotOptimize(wa);
    if (wa) wa->Release();
  }
}
BENCHMARK(BM_PasteBitmap)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyBitmap(benchmark::State &state) {
  std::vector<BYTE> dib = BsPackedImage();
  WA *wa = DIBToWorkArea(dib.data(), dib.size());
  for (auto _ : state) {
    HGLOBAL mem = WorkAreaToDIB(wa);
    benchmark::DoNotOptimize(mem);
    GlobalFree(mem);
  }
  wa->Release();
}
BENCHMARK(BM_CopyBitmap)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peers: the bitmap's bytes copied into a buffer made once (the work areas' strips come
// from the page store's pool), and into a new buffer each time (the copy's block is new global
// memory each time).
void BM_MemcpyBitmap(benchmark::State &state) {
  std::vector<BYTE> dib = BsPackedImage();
  std::vector<BYTE> copy(dib.size());
  for (auto _ : state) {
    memcpy(copy.data(), dib.data(), dib.size());
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_MemcpyBitmap)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MallocMemcpyBitmap(benchmark::State &state) {
  std::vector<BYTE> dib = BsPackedImage();
  for (auto _ : state) {
    BYTE *copy = static_cast<BYTE *>(malloc(dib.size()));
    memcpy(copy, dib.data(), dib.size());
    benchmark::DoNotOptimize(copy);
    free(copy);
  }
}
BENCHMARK(BM_MallocMemcpyBitmap)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
