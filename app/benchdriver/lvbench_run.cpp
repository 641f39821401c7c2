// lvbench_run: one tool path over a PPM, as a whole process for scripts/bench-peers.sh.
//
//   lvbench_run blur SIGMA IN.ppm OUT.ppm        Gaussian blur (blurfx), both directions
//   lvbench_run sharpen IN.ppm OUT.ppm           Sharpening 3 x 3 (linearfx)
//   lvbench_run levels IN.ppm OUT.ppm            Levels 20..230, exponent 0.8 (coloradjustfx)
//   lvbench_run huesat IN.ppm OUT.ppm            Hue/Saturation: master hue +30, saturation +20
//   lvbench_run resize W H METHOD IN.ppm OUT.ppm ResizeWA (0 nearest, 1 bilinear, 2 bicubic)
//   lvbench_run rotate DEGREES IN.ppm OUT.ppm    the transformation engine's rotation
//   lvbench_run compose A.ppm B.ppm C.ppm OUT.ppm  A, then B in Multiply, C in Screen
//
// `--threads N` first sets the worker pool's size (1: every path on the calling thread alone,
// for CPU-time comparisons with single-threaded peers); by default it has a thread a processor.
//
// Tool modules run through the plug-in host as the program's preview worker runs them: the
// input a copy of the image sharing its pixels, the output the image itself, the whole
// image selected, a row callback, no undo step. The modules are loaded from the program
// folder. Exit status 0 when the run and the files went well.
#include <hostapi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fraglib.h>

#include "imagexform.h"
#include "layermgr.h"
#include "lvpool.h"
#include "../../extlibs/imgio/swaprb.h"
#include "testhost.h"

using ZkWA2000::WA;

namespace {

// Rows of the file moved at a time: as many as fit 96 KB, so that the buffer comes from the
// C heap (below its threshold for blocks mapped on their own, each of whose pages would
// fault once) and a read or write call moves that much, as a converter's band does.
int BufferRows(int w) { return std::max(1, int(98304 / (size_t(w) * 3))); }

// A binary PPM of 8-bit samples as a 24-bit work area (row 0 the bottom, samples B, G, R).
WA *ReadPpm(const char *path) {
  FILE *f = std::fopen(path, "rb");
  if (!f) return nullptr;
  int w = 0, h = 0, maxval = 0;
  char magic[3] = {};
  if (std::fscanf(f, "%2s %d %d %d", magic, &w, &h, &maxval) != 4 || std::strcmp(magic, "P6") || maxval != 255 ||
      w <= 0 || h <= 0 || w > XFORM_MAX_SIZE || h > XFORM_MAX_SIZE || std::fgetc(f) == EOF) {
    std::fclose(f);
    return nullptr;
  }
  // a band of rows at a time (the file's top row is the work area's last)
  WA *wa = NewWA(16, w, h, nullptr);
  if (!wa) {
    std::fclose(f);
    return nullptr;
  }
  const int band = BufferRows(w);
  std::vector<BYTE> rgb(size_t(w) * 3 * band);
  bool whole = true;
  {
    ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> acc = wa->GetAccess();
    for (int top = 0; whole && top < h; top += band) {
      const int n = std::min(band, h - top);
      whole = std::fread(rgb.data(), size_t(w) * 3, size_t(n), f) == size_t(n);
      for (int j = 0; whole && j < n; ++j) imgio::SwapRedBlue(&rgb[size_t(j) * w * 3], acc->GetWriteRow(h - 1 - (top + j)), w);
    }
  }
  std::fclose(f);
  if (whole) return wa;
  wa->Release();
  return nullptr;
}

bool WritePpm(const char *path, WA *wa) {
  if (!wa || wa->GetType() != 16) return false;
  const int w = wa->GetW(), h = wa->GetH();
  FILE *f = std::fopen(path, "wb");
  if (!f) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", w, h);
  const int band = BufferRows(w);
  std::vector<BYTE> rgb(size_t(w) * 3 * band);
  ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> acc = wa->GetReadAccess();
  bool ok = true;
  for (int top = 0; ok && top < h; top += band) {
    const int n = std::min(band, h - top);
    for (int j = 0; j < n; ++j) imgio::SwapRedBlue(acc->GetReadRow(h - 1 - (top + j)), &rgb[size_t(j) * w * 3], w);
    ok = std::fwrite(rgb.data(), size_t(w) * 3, size_t(n), f) == size_t(n);
  }
  return std::fclose(f) == 0 && ok;
}

int Rows(LVSITE *, LVTOOLINSTANCE *) { return 0; }

// Runs a tool module over the image in place; the run's result.
int RunTool(const char *module, const char *tool, WA *image, const std::function<void(LVSITE *, LVTOOLINSTANCE *)> &setup) {
  const std::string dir = TestTempDir("lvbench_run");
  int r = -1;
  {
    TestHost host(dir + "/LVEXDB.DAT", {"testmodules/lvtm_area.so", module});
    if (host.Start()) {
      LVSITE *s = &host.site;
      LVTOOLINSTANCE *t = LVCreateToolByIDNumber(s, LVGetRegToolIDNumber(s, tool));
      WA *in = NewWACopy(image);
      FRAGMENT *all = CreateEmptyFrg(1);
      if (t && in && all) {
        int mode = 1;
        LVSetParameter(s, t, LVSP_OUTMODE, 0, &mode);
        LVSetParameterByRef(s, t, LVSP_INWA, 0, &in);
        LVSetParameterByRef(s, t, LVSP_OUTWA, 0, &image);
        LVSetParameterByRef(s, t, LVSP_INFRG, 0, &all);
        setup(s, t);
        r = LVToolExecute(s, t, 1, 2, nullptr, Rows);
      }
      if (t) LVDeleteTool(s, t);
      if (all) DeleteFragment(all);
      if (in) in->Release();
      host.Stop();
    }
  }
  std::filesystem::remove_all(dir);
  return r;
}

int Set(LVSITE *s, LVTOOLINSTANCE *t, int id, int v) { return LVSetParameter(s, t, id, 0, &v); }

int Usage() {
  std::fprintf(stderr,
               "usage: lvbench_run [--threads N] blur SIGMA | sharpen | levels | huesat | resize W H METHOD | rotate DEGREES  IN.ppm OUT.ppm\n"
               "       lvbench_run compose A.ppm B.ppm C.ppm OUT.ppm\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--threads") == 0) {
    const int n = std::atoi(argv[2]);
    if (n < 1) return Usage();
    lvpool::SetThreads(n);
    argv[2] = argv[0];
    argv += 2;
    argc -= 2;
  }
  if (argc < 4) return Usage();
  const std::string op = argv[1];
  const char *in = argv[argc - 2], *out = argv[argc - 1];
  WA *result = nullptr;
  if (op == "compose") {
    if (argc != 6) return Usage();
    WA *pics[3] = {ReadPpm(argv[2]), ReadPpm(argv[3]), ReadPpm(argv[4])};
    for (WA *p : pics)
      if (!p || p->GetW() != pics[0]->GetW() || p->GetH() != pics[0]->GetH()) return 1;
    const int w = pics[0]->GetW(), h = pics[0]->GetH();
    CLayersManager *m = new CLayersManager(16, nullptr, w, h, 0, 0, TRUE);
    const int modes[3] = {BLEND_NORMAL, BLEND_MULTIPLY, BLEND_SCREEN};
    for (int k = 0; k < 3; ++k) {
      CLayer *l = new CLayer(pics[k], POINT{0, 0}, FALSE, nullptr, 0);
      pics[k]->Release();
      l->SetBlendMode(modes[k]);
      m->AddLayer(l);
      l->Release();
    }
    RECT all{0, 0, w, h};
    m->ComposeRect(&all);
    result = m->GetCompositeWA();  // a reference of its own
    const bool ok = WritePpm(out, result);
    if (result) result->Release();
    m->Release();
    return ok ? 0 : 1;
  }
  WA *image = ReadPpm(in);
  if (!image) {
    std::fprintf(stderr, "%s: not a binary 8-bit PPM\n", in);
    return 1;
  }
  int r = -1;
  if (op == "blur" && argc == 5) {
    // the tool's radius for a sigma: sigma = x / sqrt(2 ln 255), x = radius / 10 + 1
    const double sigma = std::atof(argv[2]);
    const int radius = int(std::lround((sigma * std::sqrt(2 * std::log(255.0)) - 1) * 10));
    r = RunTool("blurfx.so", "zk_gaussian_blur", image, [&](LVSITE *s, LVTOOLINSTANCE *t) {
      Set(s, t, 2, radius);
      Set(s, t, 0, 1);
      Set(s, t, 1, 1);
    });
  } else if (op == "sharpen" && argc == 4) {
    r = RunTool("linearfx.so", "sharp_filt", image, [&](LVSITE *s, LVTOOLINSTANCE *t) {
      Set(s, t, 0, 3);
      Set(s, t, 1, 3);
    });
  } else if (op == "levels" && argc == 4) {
    r = RunTool("coloradjustfx.so", "adjust_levels", image, [&](LVSITE *s, LVTOOLINSTANCE *t) {
      Set(s, t, 0, 20);
      Set(s, t, 1, 230);
      Set(s, t, 4, 800);
    });
  } else if (op == "huesat" && argc == 4) {
    r = RunTool("coloradjustfx.so", "adjust_hs", image, [&](LVSITE *s, LVTOOLINSTANCE *t) {
      Set(s, t, 0, 30);
      Set(s, t, 1, 20);
    });
  } else if (op == "resize" && argc == 7) {
    result = ResizeWA(image, std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), 0, nullptr, 0, nullptr);
    r = result ? 0 : 1;
  } else if (op == "rotate" && argc == 5) {
    Transform t;
    t.SetSource(image, 0, 0, 0, 0, image->GetW(), image->GetH(), 0, 1);
    if (t.Rotate(std::atof(argv[2]), 0, nullptr, 0, nullptr, nullptr) && t.Result()) {
      result = t.Result();
      result->AddRef();
      r = 0;
    }
  } else {
    image->Release();
    return Usage();
  }
  if (r != 0) std::fprintf(stderr, "the run failed: %d\n", r);
  const bool ok = r == 0 && WritePpm(out, result ? result : image);
  if (result) result->Release();
  image->Release();
  return ok ? 0 : 1;
}
