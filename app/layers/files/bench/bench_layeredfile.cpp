// Writing a 4000 x 3000 24-bit ".PSD" of a background and three masked layers and reading it
// back (CRWLayers::WriteFile, then ReadLayers into a new stack), against ImageMagick's convert
// reading the same file and writing it again with its layers (one thread), as a whole process
// in the same run. Run: bench_layeredfile (needs imagemagick for the peer row).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <fraglib.h>

#include "layerfiles.h"

using ZkWA2000::WA;

namespace {

// Times a write-then-read round trip of a generated layer stack next to an external converter
// working on the same picture. TheSetup builds the stack on its first call, in a fresh temporary
// directory, and saves it as in.psd; later calls return the same object, so neither benchmark
// times that work. Both take their input from it, and its destructor removes the directory and
// releases the stack when the process exits.
const int W = 4000, H = 3000;

struct Setup {
  CLayersManager *m = nullptr;
  std::string dir;
  ~Setup() {
    if (!dir.empty()) std::system(("rm -rf " + dir).c_str());
    if (m) m->Release();
  }
};

CLayer *MakeLayer(unsigned seed, bool masked) {
  WA *wa = NewWA(16, W, H, nullptr);
  {
    ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> acc = wa->GetAccess();
    for (int y = 0; y < H; ++y) {
      BYTE *row = acc->GetWriteRow(y);
      for (int x = 0; x < W; ++x) {
        // The first byte steps about every 27 pixels (7000 / 255) and so leaves runs to pack,
        // while x & 7 changes the second byte at each pixel and breaks them up.
        row[x * 3] = BYTE((x + y) * 255 / (W + H));
        row[x * 3 + 1] = BYTE((y * 255 / H + seed * 31) + (x & 7));
        row[x * 3 + 2] = BYTE((x * 255 / W + seed * 17) ^ (y & 15));
      }
    }
  }
  CLayer *l = new CLayer(wa, POINT{0, 0}, FALSE, nullptr, 0);
  wa->Release();
  if (masked) {
    l->AddMask(TRUE);
    WA *m = l->GetMask();
    ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> acc = m->GetAccess();
    for (int y = 0; y < H; ++y) {
      BYTE *row = acc->GetWriteRow(y);
      for (int x = 0; x < W; ++x) {
        // A triangle wave 1600 pixels long: position 400 gives 127, 800 gives the peak of 255, and
        // 1200 gives 382, folded back to 510 - 382 = 128. The seed shifts it by 500 pixels a
        // layer.
        int v = ((x + int(seed) * 500) % 1600) * 255 / 800;
        row[x] = BYTE(v > 255 ? (510 - v < 0 ? 0 : 510 - v) : v);
      }
    }
    m->Release();
  }
  return l;
}

Setup &TheSetup() {
  static Setup s;
  if (s.m) return s;
  s.m = new CLayersManager(16, nullptr, W, H, 300 | (300u << 16), 0, TRUE);
  for (unsigned k = 0; k < 4; ++k) {
    CLayer *l = MakeLayer(k + 1, k > 0);
    if (k == 2) l->SetBlendMode(7);
    if (k == 3) l->SetBlendMode(8);
    s.m->AddLayer(l);
    l->Release();
  }
  s.m->SetActiveLayerAt(0);
  char tmpl[] = "/tmp/lvbenchpsdXXXXXX";
  s.dir = mkdtemp(tmpl) ? tmpl : "";
  CRWLayers(s.m).WriteFile((s.dir + "/in.psd").c_str(), TRUE);
  return s;
}

void BM_WriteAndReadPsd(benchmark::State &state) {
  Setup &s = TheSetup();
  const std::string path = s.dir + "/ours.psd";
  for (auto _ : state) {
    CRWLayers(s.m).WriteFile(path.c_str(), TRUE);
    CLayersManager *back = new CLayersManager(static_cast<CLayersDocument *>(nullptr));
    CFile f(path.c_str(), CFile::modeRead);
    CRWLayers(back, &f).ReadLayers(FALSE);
    if (back->GetLayerCount() != 4) state.SkipWithError("read back wrong");
    back->Release();
  }
}

void BM_ImageMagickConvert(benchmark::State &state) {
  Setup &s = TheSetup();
  if (access("/usr/bin/convert", X_OK) != 0) {
    state.SkipWithError("imagemagick is not available");
    return;
  }
  const std::string cmd = "cd " + s.dir + " && /usr/bin/convert -limit thread 1 in.psd out.psd >/dev/null 2>&1";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("convert failed");
}

}  // namespace

BENCHMARK(BM_WriteAndReadPsd)->Unit(benchmark::kMillisecond)->UseRealTime();
// Wall time is needed here, since convert runs in a child process whose CPU time is not charged to
// the benchmark's own thread.
BENCHMARK(BM_ImageMagickConvert)->Unit(benchmark::kMillisecond)->UseRealTime();
