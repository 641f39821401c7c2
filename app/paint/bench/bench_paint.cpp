// A 1000-dab stroke of a 100-pixel soft round brush (80 pixels and a 20-pixel soft edge) with
// a paper over a 4000 x 3000 24-bit layer, the merge into the layer included, against a plain
// loop in the same run that applies the same dab mask with the same formulas (coverage, limit
// plane with the paper, then the merge with the coverage) to a buffer of the layer's size.
// Run: bench_paint. The ratio of the two rows is the figure to watch (goal: within 3x).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include <brush.h>
#include <lvex40doc.h>
#include <lvex40view.h>

using ZkWA2000::WA;

namespace {

const int W = 4000, H = 3000, DABS = 1000;

// The dab centres, 15 pixels apart (the spacing of a 100-pixel dab with the divisor 10 is the
// square root of 200): a zig-zag across the picture, or (sideways) one row from the middle of
// the picture to its left edge, then from the middle to its right edge, so that the stroke
// layer keeps growing to either side.
std::vector<POINT> BenchPath(bool sideways = false) {
  std::vector<POINT> pts;
  if (sideways) {
    for (int x = W / 2; x >= 100; x -= 15) pts.push_back(POINT{x, H / 2});
    for (int x = W / 2; x <= W - 100; x += 15) pts.push_back(POINT{x, H / 2});
    return pts;
  }
  int x = 100, y = 150, dir = 1;
  while (int(pts.size()) < DABS) {
    pts.push_back(POINT{x, y});
    x += 15 * dir;
    if (x > W - 100 || x < 100) {
      dir = -dir;
      x += 15 * dir;
      y += 250;
    }
  }
  return pts;
}

std::vector<BYTE> BenchPaper() {
  std::mt19937 rng(5);
  std::vector<BYTE> p(64 * 64);
  for (BYTE &v : p) v = BYTE(rng() % 256);
  return p;
}

WA *BenchPaperWA() {
  WA *wa = new WA(8, 64, 64, nullptr, true);
  auto acc = wa->GetAccess();
  std::vector<BYTE> p = BenchPaper();
  for (int y = 0; y < 64; ++y) std::memcpy(acc->GetWriteRow(y), &p[size_t(y) * 64], 64);
  return wa;
}

class BenchHost : public CPaintHost {
 public:
  COLORREF ForegroundColor() override { return RGB(200, 40, 10); }
};

LRESULT CALLBACK BenchFrameProc(HWND h, UINT m, WPARAM w, LPARAM l) { return ::DefWindowProcA(h, m, w, l); }

void BM_PaintStroke(benchmark::State &state) {
  const int update = int(state.range(0));
  const bool sideways = state.range(1) != 0;
  CDocHost docHost;
  CViewHost viewHost;
  BenchHost paintHost;
  SetDocHost(&docHost);
  SetViewHost(&viewHost);
  SetPaintHost(&paintHost);
  WA *wa = new WA(16, W, H, nullptr, true);
  {
    auto acc = wa->GetAccess();
    for (int y = 0; y < H; ++y) std::memset(acc->GetWriteRow(y), 128, size_t(W) * 3);
  }
  CLvex40Doc *doc = new CLvex40Doc;
  doc->m_bAutoDelete = FALSE;
  doc->OnCreateImage(0, reinterpret_cast<INT_PTR>(wa), 0, 0, 0);
  wa->Release();
  WNDCLASSA wc = {};
  wc.lpfnWndProc = BenchFrameProc;
  wc.lpszClassName = "LvPaintBenchFrame";
  ::RegisterClassA(&wc);
  HWND frame = ::CreateWindowExA(0, "LvPaintBenchFrame", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr,
                                 nullptr, nullptr);
  CLvex40View *view = new CLvex40View;
  view->CreateForDocument(doc, CWnd::FromHandle(frame), RECT{0, 0, 200, 200});
  view->Activate();
  viewHost.SetActiveImageWindow(view->m_hWnd);
  const std::vector<POINT> path = BenchPath(sideways);
  WA *paper = BenchPaperWA();
  for (auto _ : state) {
    CPaintBrush b;
    b.m_nSize = 80;
    b.m_nEdge = 20;
    b.m_nShape = 1;
    b.m_pPaperWA = paper;
    paper->AddRef();
    b.m_pixPaper = paper->GetAccess();
    b.m_bPaperStale = 0;
    b.m_nPaper = 1;
    b.m_crFore = RGB(200, 40, 10);
    if (!b.BeginPaint() || !b.Prepare()) {
      state.SkipWithError("no stroke");
      break;
    }
    b.m_bPainting = 1;
    b.m_nMinDist2 = 0;
    b.PlaceFirstDab(path[0].x, path[0].y);
    for (size_t i = 1; i < path.size(); ++i) b.PlaceDab(path[i].x, path[i].y, update);
    b.CommitStroke();
    state.PauseTiming();
    doc->UndoRedo(FALSE);  // the next round paints the same picture
    state.ResumeTiming();
  }
  paper->Release();
  ::DestroyWindow(frame);
  LvDriverPump(nullptr);
  doc->BeginClosing();
  delete doc;
  SetPaintHost(nullptr);
  SetViewHost(nullptr);
  SetDocHost(nullptr);
}

// The peer: the same mask (taken from a brush built alike), the same coverage and limit-plane
// formulas into buffers of the picture's size, then the merge with the coverage.
void BM_PlainLoop(benchmark::State &state) {
  CPaintBrush shape;
  shape.m_nSize = 80;
  shape.m_nEdge = 20;
  shape.m_nShape = 1;
  shape.m_bPaperStale = 0;
  shape.Prepare();
  const int D = shape.m_nDabW;
  std::vector<BYTE> mask(shape.m_pDabMask, shape.m_pDabMask + size_t(D) * D);
  const std::vector<POINT> path = BenchPath(state.range(0) != 0);
  const std::vector<BYTE> paper = BenchPaper();
  std::vector<BYTE> target(size_t(W) * H * 3, 128), colour(size_t(W) * H * 3), cover(size_t(W) * H), limit(size_t(W) * H);
  const BYTE N[3] = {10, 40, 200};
  for (auto _ : state) {
    std::memset(cover.data(), 0, cover.size());
    std::memset(limit.data(), 0, limit.size());
    RECT u{W, H, 0, 0};
    for (POINT p : path) {
      const int l = p.x - D / 2, t = p.y - D / 2;
      u.left = std::min<LONG>(u.left, l), u.top = std::min<LONG>(u.top, t);
      u.right = std::max<LONG>(u.right, l + D), u.bottom = std::max<LONG>(u.bottom, t + D);
      for (int j = 0; j < D; ++j) {
        const int y = t + j;
        if (y < 0 || y >= H) continue;
        const BYTE *m = &mask[size_t(j) * D];
        const BYTE *pr = &paper[size_t(y % 64) * 64];
        BYTE *c = &colour[size_t(y) * W * 3], *q = &cover[size_t(y) * W], *lm = &limit[size_t(y) * W];
        for (int i = 0; i < D; ++i) {
          const int x = l + i;
          if (x < 0 || x >= W) continue;
          lm[x] = BYTE(255 * (255 - pr[x % 64]) / 255);
          const unsigned a = m[i];
          if (!a) continue;
          q[x] = BYTE(255 - (255 - unsigned(q[x])) * (255 - a) / 255);
          c[3 * x] = N[0], c[3 * x + 1] = N[1], c[3 * x + 2] = N[2];
        }
      }
    }
    for (int y = std::max<LONG>(u.top, 0); y < std::min<LONG>(u.bottom, H); ++y)
      for (int x = std::max<LONG>(u.left, 0); x < std::min<LONG>(u.right, W); ++x) {
        const unsigned w = unsigned(cover[size_t(y) * W + x]) * limit[size_t(y) * W + x] / 255;
        if (!w) continue;
        BYTE *d = &target[(size_t(y) * W + x) * 3];
        const BYTE *s = &colour[(size_t(y) * W + x) * 3];
        for (int k = 0; k < 3; ++k) d[k] = BYTE(w == 255 ? s[k] : ((255 - w) * d[k] + w * s[k]) / 255);
      }
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
}

}  // namespace

// First argument 1: the dabs bring the window up to date as a stroke on the screen does (their
// rectangles composed together every batch of dabs, as a mouse move's dabs are); 0: the dabs
// alone (the window is brought up to date once, at the end). Second argument (the plain loop's
// only one) 1: the sideways path, 0: the zig-zag.
BENCHMARK(BM_PaintStroke)->Args({1, 0})->Args({0, 0})->Args({0, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
