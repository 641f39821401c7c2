// Speed of the script's tool road and clipboard bitmaps on a 24-bit 4000 x 3000 image:
// - a script's feathered ellipse and one tool (the selection statements with the edge the
//   recorder writes, then the runner) against the same tool through the host's own road in the
//   same run, as the Ellipse selection tool hands it over: the ellipse made with the tools' edge
//   antialiasing, the edge width and flags from the selection tools' edge style (set as a
//   lesson's "setedge" sets it) given to the selection as the document smooths it, run row
//   by row. Before timing, one run of each road on its own copy of the image is compared,
//   and a warning says when their pixels differ;
// - pasting the image's packed bitmap into a work area against memcpy of the same bytes into
//   a buffer made once, and copying a work area into a new packed bitmap against malloc and
//   memcpy.
#include <benchmark/benchmark.h>
#include <hostapi.h>
#include <hostsel.h>
#include <langcmds.h>
#include <smoothedge.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "testhost.h"

using ZkWA2000::WA;

namespace {

const int W = 4000, H = 3000;
const LVRECT kEllipse = {200, 150, 3600, 2700};

WA *BsImage() {
  WA *image = NewWA(16, W, H, nullptr);
  WAPIX px(image, 1);
  for (int y = 0; y < H; ++y) {
    BYTE *r = px.GetAccessToRow(y);
    for (int x = 0; x < 3 * W; ++x) r[x] = BYTE(x + y);
  }
  return image;
}

struct BsScene {
  std::string dir = TestTempDir("benchscript");
  TestHost host{dir + "/LVEXDB.DAT", {"testmodules/lvtm_effects.so"}};
  LVSITE *s = &host.site;
  WA *image = nullptr;
  int width = 0, flags = 0;  // the selection tools' smooth edge
  BsScene() {
    host.Start();
    SetLangHostSite(s);
    InstallScriptCommands();
    // the Ellipse selection tool with a feathered edge of 20 pixels in the first row
    LVInitGlobalSelection(s);
    LVSetActiveSelection(s, "Area_Ellipse");
    GSEdgeStyle e{};
    LVGetGSStyleData(s, 2, &e);
    // (no random flag: its dithering draws on the C runtime's random numbers, so two runs
    // never give the same pixels)
    e.flagA = 0;
    e.flagB = 1;
    e.unit = 1;
    e.row = 0;
    e.absolute[0] = 20;
    LVSetGSStyleData(s, 2, &e);
    LVGetGSSmoothEdge(s, &width, &flags);
    image = BsImage();
  }
  ~BsScene() {
    image->Release();
    LVRemoveGlobalSelection(s);
    host.Stop();
    std::filesystem::remove_all(dir);
  }
  // The script the recorder writes for the run: the edge, the ellipse, then the tool.
  int ScriptRoad(WA *wa) const {
    RunContext ctx;
    ExecuteStatement("SetEdgeDegree", std::to_string(width).c_str(), &ctx);
    ExecuteStatement("SetEdgeType", std::to_string(flags).c_str(), &ctx);
    ExecuteStatement("AddEllipse", "200,150,3600,2700,14", &ctx);
    return ExecuteToolOnImage("Test_Invert", wa, "", "", &ctx.selection, ctx.edgeDegree, ctx.edgeType) ? 0 : 1;
  }
  // The host's road, as the area tools hand an effect the selection and its edge: the
  // document smooths a selection as it is set, with the selection tools' edge width x 10 and
  // flags, and the area tool passes that fragment with the width and flags as the tool's edge.
  int HostRoad(WA *wa) const {
    FRAGMENT *frag = CreateEllipticFrg(&kEllipse, 0);
    EnableFrgEdgeAntialiasing(frag, LVIsEdgeAntialiasingEnabled(s));
    SetSmoothEdge(frag, width * 10, flags, nullptr);
    LVTOOLINSTANCE *t = LVCreateTool(s, "Test_Invert");
    int mode = 1, w = width, f = flags, zero = 0;
    LVSetParameter(s, t, LVSP_INWA, 0, &wa);
    LVSetParameterByRef(s, t, LVSP_INFRG, 0, &frag);
    LVSetParameter(s, t, LVSP_OUTMODE, 0, &mode);
    LVSetParameter(s, t, LVSP_OUTFLAGS, 0, &f);
    LVSetParameter(s, t, LVSP_SMOOTHEDGE, 0, &w);
    LVSetParameter(s, t, LVSP_NOPROGRESS, 0, &zero);
    int r = LVToolExecute(s, t, 0, 2, nullptr, nullptr);
    LVDeleteTool(s, t);
    DeleteFragment(frag);
    return r;
  }
  // Both roads once on copies of their own: the same pixels, and some of them changed.
  bool RoadsAgree() const {
    WA *a = BsImage(), *b = BsImage();
    bool same = ScriptRoad(a) == 0 && HostRoad(b) == 0;
    bool changed = false;
    {
      WAPIX pa(a, 1), pb(b, 1), pi(image, 1);
      for (int y = 0; same && y < H; ++y) {
        same = memcmp(pa.GetAccessToRow(y), pb.GetAccessToRow(y), size_t(3 * W)) == 0;
        changed = changed || memcmp(pa.GetAccessToRow(y), pi.GetAccessToRow(y), size_t(3 * W)) != 0;
      }
    }
    a->Release();
    b->Release();
    return same && changed;
  }
};

void BM_ScriptEllipseAndTool(benchmark::State &state) {
  BsScene sc;
  if (!sc.width || !sc.RoadsAgree()) fprintf(stderr, "warning: the script's road and the host's give different pixels\n");
  for (auto _ : state)
    if (sc.ScriptRoad(sc.image)) state.SkipWithError("the runner failed");
}
BENCHMARK(BM_ScriptEllipseAndTool)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HostRoadEllipseAndTool(benchmark::State &state) {
  BsScene sc;
  for (auto _ : state)
    if (sc.HostRoad(sc.image)) state.SkipWithError("the host road failed");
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
