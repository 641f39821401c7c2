// The JPEG preparation dialog's preview update (a 4000 x 3000 picture compressed into memory
// at quality 70 and decoded again) against libjpeg-turbo's cjpeg piped into djpeg on the same
// picture, in the same run (run by hand; read ours / peer). The peer also reads the PPM file
// from the page cache and writes its result to /dev/null.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <pixelhelp.h>

#include "webprep.h"

namespace {

const char *kBpFolder = "/tmp/lvweb_bench";

std::string BpPicture() {
  const std::string path = std::string(kBpFolder) + "/photo.ppm";
  std::ifstream probe(path);
  if (!probe) {
    const std::string cmd = std::string("mkdir -p ") + kBpFolder +
                            " && convert -seed 5 -size 4000x3000 plasma:fractal -blur 0x3 -attenuate 0.4 +noise Gaussian"
                            " -depth 8 " + path;
    if (system(cmd.c_str()) != 0) return std::string();
  }
  return path;
}

ZkWA2000::WA *BpReadPPM(const std::string &path) {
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

void BM_OursJpegPreviewUpdate(benchmark::State &state) {
  const std::string path = BpPicture();
  ZkWA2000::WA *wa = path.empty() ? nullptr : BpReadPPM(path);
  if (!wa) return state.SkipWithError("no picture");
  ZkWA2000::WA *decoded = NewWorkArea(16, wa->GetW(), wa->GetH(), nullptr);
  DWORD bytes = 0;
  for (auto _ : state) bytes = CPrepJPEG::CompressAndDecode(wa, decoded, 70, 0, 0);
  state.counters["bytes"] = double(bytes);
  decoded->Release();
  wa->Release();
}

void BM_CjpegPipedIntoDjpeg(benchmark::State &state) {
  const std::string path = BpPicture();
  if (path.empty()) return state.SkipWithError("no picture");
  const std::string cmd = "cjpeg -quality 70 " + path + " | djpeg -outfile /dev/null";
  for (auto _ : state)
    if (system(cmd.c_str()) != 0) state.SkipWithError("cjpeg or djpeg failed");
}

}  // namespace

BENCHMARK(BM_OursJpegPreviewUpdate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CjpegPipedIntoDjpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
