// A whole 4000 x 3000 three-layer document composed through the redraw map's 256 x 256 cells
// (Invalidate, then FinishNow on this thread) against one ComposeRect of the whole image in
// the same run. Goal: the cells within 1.1 x the single composition. Run: bench_redraw.
#include <benchmark/benchmark.h>

#include <vector>

#include <fraglib.h>

#include "layermgr.h"
#include "maprect.h"

using ZkWA2000::WA;

namespace {

// With cells of 256 x 256 this size gives 16 columns and 12 rows, so one pass of the map composes
// 192 cells, the last column and row being partial.
const int W = 4000, H = 3000;

CLayer *MakeLayer(unsigned seed, bool masked) {
  WA *wa = NewWA(16, W, H, nullptr);
  {
    ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> acc = wa->GetAccess();
    for (int y = 0; y < H; ++y) {
      BYTE *row = acc->GetWriteRow(y);
      for (int x = 0; x < W; ++x) {
        row[x * 3] = BYTE((x * 255 / W + seed * 31) ^ (y & 15));
        row[x * 3 + 1] = BYTE(y * 255 / H + seed * 17 + (x & 7));
        row[x * 3 + 2] = BYTE((x + y) * 255 / (W + H));
      }
    }
  }
  CLayer *l = new CLayer(wa, POINT{0, 0}, FALSE, nullptr, 0);
  // Drops the creating reference; the layer passed in above goes on using the work area.
  wa->Release();
  if (masked) {
    l->AddMask(TRUE);
    WA *m = l->GetMask();
    ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> acc = m->GetAccess();
    for (int y = 0; y < H; ++y) {
      BYTE *row = acc->GetWriteRow(y);
      for (int x = 0; x < W; ++x) {
        // A triangle wave of 1600 pixels: x = 0 gives 0, 800 gives 255, and 1599 gives v = 509,
        // stored as 1. The seed shifts it by 500 pixels a layer, so the two masks differ.
        int v = ((x + int(seed) * 500) % 1600) * 255 / 800;
        row[x] = BYTE(v > 255 ? (510 - v < 0 ? 0 : 510 - v) : v);
      }
    }
    m->Release();
  }
  return l;
}

CLayersManager *TheStack() {
  // Built on first use, before the timed loops, and shared, so both benchmarks compose the same
  // layers.
  static CLayersManager *m = [] {
    auto *s = new CLayersManager(16, nullptr, W, H, 0, 0, TRUE);
    const int modes[] = {BLEND_NORMAL, BLEND_NORMAL, BLEND_MULTIPLY};
    for (int k = 0; k < 3; ++k) {
      CLayer *l = MakeLayer(unsigned(k + 1), k > 0);
      l->SetBlendMode(modes[k]);
      if (k == 1) l->SetOpacity(128);
      s->AddLayer(l);
      l->Release();
    }
    return s;
  }();
  return m;
}

struct StackDoc : CMapRectDoc {
  CLayersManager *m;
  explicit StackDoc(CLayersManager *s) : m(s) {}
  BOOL MapCompose(const RECT &rc) override {
    m->ComposeRect(&rc);
    return TRUE;
  }
  LPARAM MapActiveLayer() override { return 0; }
  // Without a frame the map skips its palette and Navigator messages at the end of each pass.
  HWND MapMainFrame() override { return nullptr; }
  void MapCompositionDone() override {}
};

void BM_ComposeWhole(benchmark::State &state) {
  CLayersManager *m = TheStack();
  RECT all{0, 0, W, H};
  for (auto _ : state) m->ComposeRect(&all);
}

void BM_RedrawCells(benchmark::State &state) {
  StackDoc doc(TheStack());
  CMapRect map(&doc);
  map.SetImageSize(W, H);
  for (auto _ : state) {
    map.Invalidate(nullptr);  // no view: every cell waits in deferred
    map.FinishNow();
  }
}

}  // namespace

// Wall-clock time, so that work done on other threads would count in both figures.
BENCHMARK(BM_ComposeWhole)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RedrawCells)->Unit(benchmark::kMillisecond)->UseRealTime();
