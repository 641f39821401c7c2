// A 4000 x 3000 photo-like picture reduced to 256 colours with the optimized palette and
// dithering and written as GIF, against ImageMagick's "convert -colors 256" to GIF of the
// same picture, both as whole runs from the PPM file (run by hand; read ours / peer).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <pixelhelp.h>

#include "webwriters.h"

namespace {

const char *kFolder = "/tmp/lvweb_bench";

std::string Picture() {
  const std::string path = std::string(kFolder) + "/photo.ppm";
  std::ifstream probe(path);
  if (!probe) {
    const std::string cmd = std::string("mkdir -p ") + kFolder +
                            " && convert -seed 5 -size 4000x3000 plasma:fractal -blur 0x3 -attenuate 0.4 +noise Gaussian"
                            " -depth 8 " + path;
    if (system(cmd.c_str()) != 0) return std::string();
  }
  return path;
}

// The PPM file as a 24-bit work area (bottom row first).
ZkWA2000::WA *ReadPPM(const std::string &path) {
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return nullptr;
  int w = 0, h = 0, maxv = 0;
  if (fscanf(f, "P6 %d %d %d", &w, &h, &maxv) != 3 || maxv != 255) {
    fclose(f);
    return nullptr;
  }
  fgetc(f);
  ZkWA2000::WA *wa = NewWorkArea(16, w, h, nullptr);
  std::vector<BYTE> row(size_t(w) * 3);
  ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> a = wa->GetAccess();
  for (int y = 0; y < h; ++y) {
    if (fread(row.data(), 1, row.size(), f) != row.size()) break;
    BYTE *d = a->GetWriteRow(h - 1 - y);
    for (int x = 0; x < w; ++x) d[3 * x] = row[3 * x + 2], d[3 * x + 1] = row[3 * x + 1], d[3 * x + 2] = row[3 * x];
  }
  fclose(f);
  return wa;
}

void BM_OursOptimizedDitheredGif(benchmark::State &state) {
  const std::string path = Picture();
  if (path.empty()) return state.SkipWithError("no picture");
  const std::string out = std::string(kFolder) + "/ours.gif";
  for (auto _ : state) {
    ZkWA2000::WA *wa = ReadPPM(path);
    ZkWA2000::WA *reduced = ReduceColors(wa, 8, 1, 1, nullptr, nullptr);
    PALETTEENTRY pal[256] = {};
    reduced->GetPaletteEntries(0, 256, pal);
    if (!WriteGIFFile(out.c_str(), reduced, pal, -1, nullptr)) state.SkipWithError("write failed");
    reduced->Release();
    wa->Release();
  }
}

void BM_ImageMagickColors256Gif(benchmark::State &state) {
  const std::string path = Picture();
  if (path.empty()) return state.SkipWithError("no picture");
  const std::string cmd = "OMP_NUM_THREADS=1 convert " + path + " -colors 256 " + kFolder + "/peer.gif";
  for (auto _ : state)
    if (system(cmd.c_str()) != 0) state.SkipWithError("convert failed");
}

}  // namespace

BENCHMARK(BM_OursOptimizedDitheredGif)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ImageMagickColors256Gif)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
