// ComposeRect of a 4000 x 3000 24-bit stack: an opaque background and three masked layers
// (Normal at opacity 128, Multiply, Screen), against libvips composing the same layers with
// the same modes (`vips composite`, modes 2 14 15: over, multiply, screen; VIPS_CONCURRENCY=1) as a whole process in the same run.
// The layers go to vips as RGBA files made from the same pixels (the Normal layer's alpha
// is its mask times 128 / 255). Run: bench_compose (needs libvips-tools for the peer row).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <fraglib.h>

#include "layermgr.h"

using ZkWA2000::WA;

namespace {

const int W = 4000, H = 3000;

struct Stack {
  CLayersManager *m = nullptr;
  std::string dir;
  bool vipsFiles = false;
  ~Stack() {
    if (!dir.empty()) std::system(("rm -rf " + dir).c_str());
    if (m) m->Release();
  }
};

// A smooth picture with some texture, and a mask with soft gradients and hard zeros.
void Paint(std::vector<BYTE> &rgb, std::vector<BYTE> &mask, unsigned seed) {
  std::mt19937 rng(seed);
  rgb.resize(size_t(W) * H * 3);
  mask.resize(size_t(W) * H);
  int a = int(rng() % 97), b = int(rng() % 89);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      size_t i = size_t(y) * W + size_t(x);
      rgb[i * 3] = BYTE((x * 255 / W + a) ^ (y & 15));
      rgb[i * 3 + 1] = BYTE((y * 255 / H + b) + (x & 7));
      rgb[i * 3 + 2] = BYTE((x + y) * 255 / (W + H));
      int m = ((x + seed * 500) % 1600) * 255 / 800;
      mask[i] = BYTE(m > 255 ? 510 - m < 0 ? 0 : 510 - m : m);
    }
}

// Writes a PAM file (RGB or RGBA, top row first) that vips reads.
bool WritePam(const std::string &path, const std::vector<BYTE> &rgb, const std::vector<BYTE> *alpha, int opacity) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL 255\nTUPLTYPE %s\nENDHDR\n", W, H, alpha ? 4 : 3,
               alpha ? "RGB_ALPHA" : "RGB");
  std::vector<BYTE> row(size_t(W) * (alpha ? 4 : 3));
  for (int y = H - 1; y >= 0; --y) {  // work-area row 0 is the bottom
    for (int x = 0; x < W; ++x) {
      size_t i = size_t(y) * W + size_t(x), o = size_t(x) * (alpha ? 4 : 3);
      row[o] = rgb[i * 3];
      row[o + 1] = rgb[i * 3 + 1];
      row[o + 2] = rgb[i * 3 + 2];
      if (alpha) row[o + 3] = BYTE((*alpha)[i] * opacity / 255);
    }
    std::fwrite(row.data(), 1, row.size(), f);
  }
  return std::fclose(f) == 0;
}

CLayer *MakeLayer(const std::vector<BYTE> &rgb, const std::vector<BYTE> *mask) {
  WA *wa = NewWA(16, W, H, nullptr);
  {
    ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> acc = wa->GetAccess();
    for (int y = 0; y < H; ++y) {
      BYTE *row = acc->GetWriteRow(y);
      for (int x = 0; x < W; ++x) {
        size_t i = size_t(y) * W + size_t(x);
        row[x * 3] = rgb[i * 3 + 2];  // B, G, R
        row[x * 3 + 1] = rgb[i * 3 + 1];
        row[x * 3 + 2] = rgb[i * 3];
      }
    }
  }
  CLayer *l = new CLayer(wa, POINT{0, 0}, FALSE, nullptr, 0);
  wa->Release();
  if (mask) {
    l->AddMask(TRUE);
    WA *m = l->GetMask();
    ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> acc = m->GetAccess();
    for (int y = 0; y < H; ++y) std::copy_n(&(*mask)[size_t(y) * W], W, acc->GetWriteRow(y));
    m->Release();
  }
  return l;
}

Stack &TheStack() {
  static Stack s;
  if (s.m) return s;
  s.m = new CLayersManager(16, nullptr, W, H, 0, 0, TRUE);
  char tmpl[] = "/tmp/lvbenchcomposeXXXXXX";
  s.dir = mkdtemp(tmpl) ? tmpl : "";
  std::vector<BYTE> rgb, mask;
  const int modes[] = {BLEND_NORMAL, BLEND_NORMAL, BLEND_MULTIPLY, BLEND_SCREEN};
  bool ok = !s.dir.empty();
  for (int k = 0; k < 4; ++k) {
    Paint(rgb, mask, unsigned(k + 1));
    CLayer *l = MakeLayer(rgb, k ? &mask : nullptr);
    l->SetBlendMode(modes[k]);
    if (k == 1) l->SetOpacity(128);
    s.m->AddLayer(l);
    l->Release();
    ok = ok && WritePam(s.dir + "/l" + std::to_string(k) + ".pam", rgb, k ? &mask : nullptr, k == 1 ? 128 : 255);
  }
  if (ok) {
    std::string cmd = "cd " + s.dir + " && for i in 0 1 2 3; do vips copy l$i.pam l$i.v || exit 1; done >/dev/null 2>&1";
    s.vipsFiles = std::system(cmd.c_str()) == 0;
  }
  return s;
}

void BM_ComposeRect(benchmark::State &state) {
  Stack &s = TheStack();
  RECT all{0, 0, W, H};
  for (auto _ : state) s.m->ComposeRect(&all);
}

void BM_VipsComposite(benchmark::State &state) {
  Stack &s = TheStack();
  if (!s.vipsFiles) {
    state.SkipWithError("libvips-tools is not available");
    return;
  }
  std::string cmd = "cd " + s.dir +
                    " && VIPS_CONCURRENCY=1 vips composite 'l0.v l1.v l2.v l3.v' out.v '2 14 15'"
                    " >/dev/null 2>&1";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("vips composite failed");
}

}  // namespace

BENCHMARK(BM_ComposeRect)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsComposite)->Unit(benchmark::kMillisecond)->UseRealTime();
