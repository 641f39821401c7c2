// The transformation engine and resampling on a 4000 x 3000 24-bit picture against libvips
// (VIPS_CONCURRENCY=1) and ImageMagick (MAGICK_THREAD_LIMIT=1), each peer timed as a whole
// process in the same run: rotation by 30 degrees (`vips similarity --angle 30`,
// `convert -rotate 30`), bilinear and bicubic doubling (`vips resize 2 --kernel linear|cubic`,
// `convert -filter Triangle|Catrom -resize 200%`) and block reduction by 4 (`vips shrink 4 4`,
// `convert -resize 25%`). Run by hand: bench_xform (the peer rows need libvips-tools and
// ImageMagick).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fraglib.h>

#include "imagexform.h"

using ZkWA2000::WA;

namespace {

// Times rotation and resampling of one generated picture in this process and the same jobs in the
// vips and convert programs. ThePicture builds the picture once, as a WA for the engine and as
// in.ppm and in.v in a temporary directory for the peers. The engine rows call Transform or
// ResizeWA directly, while the peer rows pass a command line to Peer, which runs it in that
// directory. A peer's time therefore includes starting the process and reading and writing its
// files.
const int W = 4000, H = 3000;

// The static instance in ThePicture is destroyed at exit, which removes the directory with the
// inputs and all the peers' outputs.
struct Picture {
  WA *wa = nullptr;
  std::string dir;
  bool files = false;
  ~Picture() {
    if (!dir.empty()) std::system(("rm -rf " + dir).c_str());
    if (wa) wa->Release();
  }
};

Picture &ThePicture() {
  static Picture p;
  // A set wa marks the picture as built. The peers' files are tried once, and a failure there
  // stays in p.files for the whole run.
  if (p.wa) return p;
  p.wa = NewWA(16, W, H, nullptr);
  std::vector<BYTE> rgb(size_t(W) * H * 3);
  {
    ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> acc = p.wa->GetAccess();
    for (int y = 0; y < H; ++y) {
      BYTE *row = acc->GetWriteRow(y);
      for (int x = 0; x < W; ++x) {
        row[x * 3] = BYTE((x * 255 / W) ^ (y & 31));
        // The byte wraps near the last rows: y = 2999 and x = 15 give 254 + 15 = 269, stored as
        // 13.
        row[x * 3 + 1] = BYTE(y * 255 / H + (x & 15));
        row[x * 3 + 2] = BYTE((x + y) * 255 / (W + H));
        BYTE *o = &rgb[(size_t(H - 1 - y) * W + size_t(x)) * 3];  // top row first
        // PPM wants red first, so the first and third bytes change places.
        o[0] = row[x * 3 + 2], o[1] = row[x * 3 + 1], o[2] = row[x * 3];
      }
    }
  }
  char tmpl[] = "/tmp/lvbenchxformXXXXXX";
  p.dir = mkdtemp(tmpl) ? tmpl : "";
  if (!p.dir.empty()) {
    FILE *f = std::fopen((p.dir + "/in.ppm").c_str(), "wb");
    if (f) {
      std::fprintf(f, "P6\n%d %d\n255\n", W, H);
      std::fwrite(rgb.data(), 1, rgb.size(), f);
      // The flag needs both a complete in.ppm and a successful vips copy. Without vips the
      // ImageMagick rows are skipped too, though they read in.ppm only.
      p.files = std::fclose(f) == 0 && std::system(("cd " + p.dir + " && vips copy in.ppm in.v >/dev/null 2>&1").c_str()) == 0;
    }
  }
  return p;
}

void Peer(benchmark::State &state, const std::string &command) {
  Picture &p = ThePicture();
  if (!p.files) {
    state.SkipWithError("the peer's input could not be made (libvips-tools?)");
    return;
  }
  // Changing the directory first lets the commands use bare file names; the redirection keeps
  // their messages out of the benchmark's table.
  std::string cmd = "cd " + p.dir + " && " + command + " >/dev/null 2>&1";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError(("failed: " + command).c_str());
}

void BM_Rotate30(benchmark::State &state) {
  Picture &p = ThePicture();
  for (auto _ : state) {
    // The object is made and destroyed in each pass, so the time covers setting the source and
    // freeing the result as well as the rotation.
    Transform t;
    t.SetSource(p.wa, 0, 0, 0, 0, W, H, 0, 1);
    if (!t.Rotate(30, 0, nullptr, 0, nullptr, nullptr)) state.SkipWithError("rotation failed");
  }
}
void Resize(benchmark::State &state, int w, int h, int method) {
  Picture &p = ThePicture();
  for (auto _ : state) {
    // The caller owns the returned WA and must release it in each pass, or every round would keep
    // another picture of up to 8000 x 6000.
    WA *r = ResizeWA(p.wa, w, h, method, 0, nullptr, 0, nullptr);
    if (!r) state.SkipWithError("resampling failed");
    else r->Release();
  }
}
void BM_Bilinear2x(benchmark::State &state) { Resize(state, 2 * W, 2 * H, RESAMPLE_BILINEAR); }
void BM_Bicubic2x(benchmark::State &state) { Resize(state, 2 * W, 2 * H, RESAMPLE_BICUBIC); }
// The target is 1000 x 750, the size the peers reach by shrinking by 4.
void BM_Block4(benchmark::State &state) { Resize(state, W / 4, H / 4, RESAMPLE_BILINEAR); }

// The variable is set for the child process alone. kMagick already names its input, while the vips
// commands name in.v themselves.
const char *kVips = "VIPS_CONCURRENCY=1 vips ";
const char *kMagick = "MAGICK_THREAD_LIMIT=1 convert in.ppm ";
void BM_VipsRotate30(benchmark::State &s) { Peer(s, std::string(kVips) + "similarity in.v out.v --angle 30"); }
void BM_VipsLinear2x(benchmark::State &s) { Peer(s, std::string(kVips) + "resize in.v out.v 2 --kernel linear"); }
void BM_VipsCubic2x(benchmark::State &s) { Peer(s, std::string(kVips) + "resize in.v out.v 2 --kernel cubic"); }
void BM_VipsShrink4(benchmark::State &s) { Peer(s, std::string(kVips) + "shrink in.v out.v 4 4"); }
void BM_MagickRotate30(benchmark::State &s) { Peer(s, std::string(kMagick) + "-rotate 30 out.ppm"); }
void BM_MagickLinear2x(benchmark::State &s) { Peer(s, std::string(kMagick) + "-filter Triangle -resize 200% out.ppm"); }
void BM_MagickCubic2x(benchmark::State &s) { Peer(s, std::string(kMagick) + "-filter Catrom -resize 200% out.ppm"); }
void BM_MagickShrink4(benchmark::State &s) { Peer(s, std::string(kMagick) + "-resize 25% out.ppm"); }

}  // namespace

// Wall time is needed for a fair table: the peers work in child processes, whose processor time is
// not this process's own.
BENCHMARK(BM_Rotate30)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsRotate30)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MagickRotate30)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Bilinear2x)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsLinear2x)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MagickLinear2x)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Bicubic2x)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsCubic2x)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MagickCubic2x)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Block4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsShrink4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MagickShrink4)->Unit(benchmark::kMillisecond)->UseRealTime();
