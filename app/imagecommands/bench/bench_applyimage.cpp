// Apply Image over two 4000 x 3000 24-bit layers: Multiply at 50 % opacity, weighted by the
// grey of a third layer as the mask (the source taken, the mask weight, the composition over
// the target), against the same arithmetic as one numpy expression on arrays already in
// memory, timed inside python3 in the same run. Run by hand: bench_applyimage (the peer row
// needs python3-numpy).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <fraglib.h>
#include <layer.h>
#include <layermgr.h>

#include "applyimage.h"

using ZkWA2000::WA;

namespace {

// Times one masked Multiply composition through CApplyImageLayers against the same formula in a
// numpy script. Both benchmarks take their input from TheScene, which on its first call builds
// three patterned layers, shares them between two layer managers and writes their bytes to a raw
// file. The engine row works on the managers in memory. The peer row needs the raw file and is
// skipped when it could not be written, so the order of the layers in that file must match the
// order in which the script unpacks them.
const int W = 4000, H = 3000;

// TheScene keeps one static instance, so this destructor runs when the program exits. An empty dir
// means no directory was made, and then nothing is removed.
struct Scene {
  CLayersManager *target = nullptr, *sources = nullptr;
  std::string dir;
  bool files = false;
  ~Scene() {
    if (target) target->Release();
    if (sources) sources->Release();
    if (!dir.empty()) std::system(("rm -rf " + dir).c_str());
  }
};

// The seed makes the three layers differ, and BYTE keeps the low eight bits. With seed 3, x = 10
// and y = 2 the pixel is (32 >> 3) = 4, 6 ^ 10 = 12 and 10 + 6 + 3 = 19.
CLayer *BaLayer(int seed, const char *name, FILE *raw) {
  WA *wa = NewWA(16, W, H, nullptr);
  {
    // The inner block ends this access before the layer is built on wa.
    ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> acc = wa->GetAccess();
    for (int y = 0; y < H; ++y) {
      BYTE *row = acc->GetWriteRow(y);
      for (int x = 0; x < W; ++x) {
        row[3 * x] = BYTE((x * seed + y) >> 3);
        row[3 * x + 1] = BYTE((y * seed) ^ x);
        row[3 * x + 2] = BYTE(x + y * 3 + seed);
      }
      // Exactly W * 3 bytes a row go out, with no padding, because the script reshapes the file to
      // (3, h, w, 3).
      if (raw) std::fwrite(row, 1, size_t(W) * 3, raw);
    }
  }
  CLayer *l = new CLayer(wa, POINT{0, 0}, FALSE, nullptr, 0);
  wa->Release();
  l->SetName(name);
  return l;
}

Scene &TheScene() {
  static Scene s;
  if (s.target) return s;
  char tmpl[] = "/tmp/lvbenchapplyXXXXXX";
  s.dir = mkdtemp(tmpl) ? tmpl : "";
  // Without a directory raw stays null. The layers are still built, so the engine row can run
  // without the peer.
  FILE *raw = s.dir.empty() ? nullptr : std::fopen((s.dir + "/layers.raw").c_str(), "wb");
  s.target = new CLayersManager(16, nullptr, W, H, 72 | (72 << 16), RGB(255, 255, 255), TRUE);
  s.sources = new CLayersManager(16, nullptr, W, H, 72 | (72 << 16), RGB(255, 255, 255), TRUE);
  // The declarators run from left to right, so the file holds target, source, mask, which the
  // script reads as t, s and m.
  CLayer *t = BaLayer(3, "Target", raw), *src = BaLayer(7, "Source", raw), *m = BaLayer(11, "Mask", raw);
  s.target->AddLayer(t);
  s.sources->AddLayer(src);
  s.sources->AddLayer(m);
  s.target->SetActiveLayer(t);
  t->Release();
  src->Release();
  m->Release();
  // fclose writes out the last buffered bytes, so its result counts too before the file is used.
  s.files = raw && std::fclose(raw) == 0;
  return s;
}

void BM_ApplyImageMultiplyMasked(benchmark::State &state) {
  Scene &s = TheScene();
  for (auto _ : state) {
    // A fresh object in each pass puts the adding of the documents and the building of the source
    // inside the measured time.
    CApplyImageLayers ai;
    ai.m_type = 16;
    ai.m_image = RECT{0, 0, W, H};
    ai.m_target = s.target->GetActiveLayer();
    ai.AddDocument(nullptr, "target", s.target, nullptr);
    ai.AddDocument(nullptr, "sources", s.sources, nullptr);
    AiPick source, mask;
    // Index 1 is the second document added, "sources"; with merged off the layers are picked by
    // name.
    source.doc = mask.doc = 1;
    source.merged = mask.merged = FALSE;
    source.layer = "Source";
    mask.layer = "Mask";
    mask.channel = AI_CH_GREY;
    CLayer *src = ai.BuildSource(source, &mask);
    AiBlend b;
    b.mode = "Multiply";
    b.opacity = 50;
    CLayer *r = src ? ai.Compose(src, b) : nullptr;
    if (!r) state.SkipWithError("nothing composed");
    if (r) r->Release();
    if (src) src->Release();
  }
}

// The peer: the same integer arithmetic in numpy, timed around the expression alone.
const char kBaPeer[] = R"(
import sys, time, numpy as np
w, h = 4000, 3000
a = np.fromfile(sys.argv[1], dtype=np.uint8).reshape(3, h, w, 3)
t, s, m = (a[i].astype(np.int32) for i in range(3))
best = None
for _ in range(int(sys.argv[2])):
    t0 = time.perf_counter()
    g = (30 * m[..., 2] + 59 * m[..., 1] + 11 * m[..., 0]) // 100
    c = (g * 128 // 255)[..., None]
    y = s * t // 255
    out = ((c * y + (255 - c) * t) // 255).astype(np.uint8)
    d = time.perf_counter() - t0
    best = d if best is None else min(best, d)
print(best)
)";

// The script prints the time of the expression alone, so starting python and loading the file do
// not count. Its 128 stands for the 50 % opacity: with a mask of 255, s = 100 and t = 200, c is
// 128, y is 78 and the result is (9984 + 25400) // 255 = 138.
void BM_NumpyMultiplyMasked(benchmark::State &state) {
  Scene &s = TheScene();
  if (!s.files) {
    state.SkipWithError("the peer's input could not be written");
    return;
  }
  {
    // The block closes the stream, so the script is complete on disk before python opens it.
    std::ofstream f(s.dir + "/peer.py");
    f << kBaPeer;
  }
  const char *py = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  for (auto _ : state) {
    std::string cmd = std::string(py) + " " + s.dir + "/peer.py " + s.dir + "/layers.raw 1";
    FILE *p = popen(cmd.c_str(), "r");
    double secs = -1;
    // A failed start or output that is no number, such as that of a missing numpy, ends as -1 and
    // skips the row.
    if (!p || std::fscanf(p, "%lf", &secs) != 1) secs = -1;
    if (p) pclose(p);
    if (secs < 0) {
      state.SkipWithError("python3-numpy is needed");
      return;
    }
    state.SetIterationTime(secs);
  }
}

}  // namespace

BENCHMARK(BM_ApplyImageMultiplyMasked)->Unit(benchmark::kMillisecond)->UseRealTime();
// Manual time makes the row report what SetIterationTime was given, not the life of the python
// process.
BENCHMARK(BM_NumpyMultiplyMasked)->Unit(benchmark::kMillisecond)->UseManualTime();
