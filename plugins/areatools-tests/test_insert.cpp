// The Insert tool: its column and row maps and the 49 row kernels against a numpy model, and
// runs through the test host (point sampling against ImageMagick's -sample, dithering, the
// mask and target checks, the settings).
#include <gtest/gtest.h>
#include <psworkarea.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../inserttool/insertkernels.cpp"
#include "plugtest.h"

#include <drawctx.h>
#include <xformlib.h>

using ZkWA2000::WA;

// (a named namespace: the test files of the program may share a unity batch)
namespace insert_test {

namespace {

const int kTypes[7] = {1, 2, 4, 8, 16, 32, 64};

// the instance data of a tool of the module
InsertData *Data(LVSITE *s, LVTOOLINSTANCE *t) { return static_cast<InsertData *>(LVGetDataAddress(s, t)); }

int RowBytes(int type, int w) {
  switch (type) {
    case 1: return (w + 7) / 8;
    case 2: return (w + 1) / 2;
    case 4: case 8: return w;
    case 16: return 3 * w;
    case 32: return 2 * w;
  }
  return 6 * w;
}

struct KernelCase {
  int out, img, interp, srcW, dstW, fy, targetX, outX, n;
  std::vector<BYTE> r0, r1, m0, m1, orow;
  InsertData d{};
  std::vector<BYTE> result;
};

// Fills a case with random rows (coverage mostly 0 or 255, some between), runs the kernel.
void RunKernel(KernelCase &k, std::mt19937 &rng) {
  auto bytes = [&](size_t n) {
    std::vector<BYTE> v(n);
    for (BYTE &b : v) b = BYTE(rng());
    return v;
  };
  k.r0 = bytes(size_t(RowBytes(k.img, k.srcW)));
  k.r1 = bytes(size_t(RowBytes(k.img, k.srcW)));
  k.orow = bytes(size_t(RowBytes(k.out, k.outX + k.n)));
  k.m0.resize(size_t(k.srcW)), k.m1.resize(size_t(k.srcW));
  for (auto *m : {&k.m0, &k.m1})
    for (BYTE &b : *m) {
      const unsigned r = rng() % 4;
      b = r == 0 ? 0 : r == 1 ? 255 : BYTE(rng());
    }
  InsertData &d = k.d;
  for (auto &e : d.srcPalette)
    for (BYTE &b : e) b = BYTE(rng());
  for (auto &e : d.outPalette)
    for (BYTE &b : e) b = BYTE(rng());
  std::vector<int> cmap(size_t(k.dstW));
  std::vector<BYTE> frac(size_t(k.dstW));
  InsertColumnMap(k.srcW, k.dstW, k.interp, cmap.data(), frac.data());
  d.colMap = cmap.data(), d.colFrac = frac.data();
  d.interpolating = k.interp;
  d.srcW = k.srcW;
  d.targetRect = {k.targetX, 0, k.dstW, 1};
  d.outRect = {k.outX, 0, k.n, 1};
  d.outWidth = k.n;
  d.covRow = k.m0.data(), d.covRow1 = k.interp ? k.m1.data() : nullptr;
  std::vector<BYTE> processed(size_t(k.n) * 8), dither(size_t(k.n) * 3);
  d.processed = processed.data(), d.ditherIn = dither.data();
  InsertRowKernel kernel = FindInsertKernel(k.out, k.img);
  ASSERT_NE(kernel, nullptr) << k.out << " " << k.img;
  kernel(k.orow.data(), k.r0.data(), k.interp ? k.r1.data() : nullptr, k.fy, &d);
  const bool paletted = k.out == 1 || k.out == 2 || k.out == 4;
  k.result = paletted ? std::vector<BYTE>(dither.begin(), dither.begin() + (k.out == 1 ? k.n : 3 * k.n)) : processed;
  d.colMap = nullptr, d.colFrac = nullptr, d.processed = d.ditherIn = nullptr, d.covRow = d.covRow1 = nullptr;
}

void Write(std::ofstream &f, const KernelCase &k) {
  const int head[9] = {k.out, k.img, k.interp, k.srcW, k.dstW, k.fy, k.targetX, k.outX, k.n};
  f.write(reinterpret_cast<const char *>(head), sizeof head);
  auto blob = [&](const void *p, int n) {
    f.write(reinterpret_cast<const char *>(&n), 4);
    f.write(static_cast<const char *>(p), n);
  };
  blob(k.r0.data(), int(k.r0.size())), blob(k.r1.data(), int(k.r1.size()));
  blob(k.m0.data(), int(k.m0.size())), blob(k.m1.data(), int(k.m1.size()));
  blob(k.orow.data(), int(k.orow.size()));
  blob(k.d.srcPalette, 1024), blob(k.d.outPalette, 1024);
  blob(k.result.data(), int(k.result.size()));
}

}  // namespace

TEST(InsertMaps, ColumnsOfTheEdgeCases) {
  struct Case {
    int src, dst, interp;
    std::vector<int> c, fx;
  } cases[] = {
      {2, 4, 1, {0, 0, 0, 1}, {0, 4, 12, 4}},  // enlarging with interpolation, centre-aligned
      {2, 4, 0, {0, 0, 1, 1}, {0, 0, 0, 0}},   // without: point sampling at pixel centres
      {4, 2, 1, {1, 3}, {0, 0}},                // shrinking samples points even when interpolating
      {3, 3, 1, {0, 1, 2}, {0, 0, 0}},
      {1, 3, 1, {0, 0, 0}, {0, 0, 5}},     // t = x - 1: nothing left of the first centre
  };
  for (const Case &k : cases) {
    std::vector<int> c(size_t(k.dst));
    std::vector<BYTE> fx(size_t(k.dst));
    InsertColumnMap(k.src, k.dst, k.interp, c.data(), fx.data());
    EXPECT_EQ(c, k.c) << k.src << " -> " << k.dst;
    EXPECT_EQ(std::vector<int>(fx.begin(), fx.end()), k.fx) << k.src << " -> " << k.dst;
  }
  // rows: enlarging in width while shrinking in height gives fy 0 on every row
  InsertData d{};
  d.srcH = 4, d.targetRect.height = 2, d.interpolating = 1;
  for (int dy = 0; dy < 2; ++dy) {
    int sy, fy;
    InsertRowMap(&d, dy, &sy, &fy);
    EXPECT_EQ(sy, 1 + 2 * dy);
    EXPECT_EQ(fy, 0);
  }
}

// Every pair of output and image type, point sampled, enlarged with interpolation and shrunk,
// against the numpy model of the conversions.
TEST(InsertKernels, AllPairsAgainstTheModel) {
  std::mt19937 rng(34);
  const std::string dir = TestTempDir("insert_kernels");
  const std::string path = dir + "/cases.bin";
  {
    std::ofstream f(path, std::ios::binary);
    struct Shape {
      int interp, srcW, dstW;
    } shapes[] = {{0, 9, 9}, {0, 7, 13}, {1, 7, 13}, {1, 11, 5}, {1, 2, 5}};
    for (int out : kTypes)
      for (int img : kTypes)
        for (const Shape &sh : shapes)
          for (int rep = 0; rep < 2; ++rep) {
            KernelCase k;
            k.out = out, k.img = img, k.interp = sh.interp, k.srcW = sh.srcW, k.dstW = sh.dstW;
            k.fy = sh.interp ? int(rng() % 16) : 0;
            k.targetX = 3, k.outX = 1 + rep, k.n = sh.dstW + 3;
            RunKernel(k, rng);
            if (HasFatalFailure()) return;
            Write(f, k);
          }
  }
  EXPECT_EQ(plugtest::Python("insert_kernels.py", path), 0);
  std::remove(path.c_str());
}

// The named cases, each checked by value.
TEST(InsertKernels, NamedConversions) {
  std::mt19937 rng(1);
  auto one = [&](int out, int img, std::vector<BYTE> pixel, BYTE m, std::vector<BYTE> old = {}) {
    KernelCase k;
    k.out = out, k.img = img, k.srcW = 1, k.dstW = 1, k.targetX = 0, k.outX = 0, k.n = 1;
    RunKernel(k, rng);
    // the case's own pixel, coverage and old output pixel
    std::memcpy(k.r0.data(), pixel.data(), std::min(pixel.size(), k.r0.size()));
    k.m0[0] = m;
    if (!old.empty()) std::memcpy(k.orow.data(), old.data(), std::min(old.size(), k.orow.size()));
    k.d.processed = nullptr;
    std::vector<BYTE> processed(8), dither(3);
    std::vector<int> cmap = {0};
    std::vector<BYTE> frac = {0};
    k.d.colMap = cmap.data(), k.d.colFrac = frac.data(), k.d.covRow = k.m0.data();
    k.d.processed = processed.data(), k.d.ditherIn = dither.data();
    FindInsertKernel(out, img)(k.orow.data(), k.r0.data(), nullptr, 0, &k.d);
    ULONGLONG v = 0;
    if (out == 1 || out == 2 || out == 4) std::memcpy(&v, dither.data(), out == 1 ? 1 : 3);
    else std::memcpy(&v, processed.data(), out == 32 || out == 64 ? 8 : 4);
    return v;
  };
  // 8-bit grey 255 into 48-bit colour: 65280 a channel; a 1-bit white: 65535 (switch, T 0)
  EXPECT_EQ(one(64, 8, {255}, 255), 0x0000FF00FF00FF00ull);
  EXPECT_EQ(one(64, 1, {0x80}, 255), 0x0000FFFFFFFFFFFFull);
  // 48-bit channel 0x12AB into 24-bit colour: 0x12 (soft, T 255 - 255)
  EXPECT_EQ(one(16, 64, {0xAB, 0x12, 0xAB, 0x12, 0xAB, 0x12}, 255), 0x00121212ull);
  // (200, 100, 50) into 8-bit grey: 124 with transparency 0 (a switch kernel into grey)
  EXPECT_EQ(one(8, 16, {50, 100, 200}, 255), 124ull);
  // into a 1-bit output's dither input: (350 + 1) / 3 = 117
  EXPECT_EQ(one(1, 16, {50, 100, 200}, 255), 117ull);
  // coverage 0: a soft kernel leaves the pixel (transparency 255), a switch kernel writes the
  // old pixel with transparency 0
  EXPECT_EQ(one(16, 16, {1, 2, 3}, 0) >> 24, 255ull);
  EXPECT_EQ(one(8, 16, {1, 2, 3}, 0, {77}), 77ull);
  EXPECT_EQ(one(32, 64, {1, 2, 3, 4, 5, 6}, 0, {0x34, 0x12}), 0x1234ull);
}

// ---- runs through the test host --------------------------------------------------------

namespace {

// The area tool that holds a tool window's panes is the test tree's stand-in while it is
// there, else the area tools' own.
std::vector<const char *> InsertModules() {
  if (std::ifstream(plugtest::ProgramDir() + "/testmodules/lvtm_area.so").good()) return {"inserttool.so"};
  return {"inserttool.so", "areakit.so"};
}

struct InsertHost : plugtest::Host {
  InsertHost() : plugtest::Host("insert", InsertModules(), "LV_KEEP_INSERT_TESTS") {}
};

WA *Paletted(int type, int w, int h, const std::vector<PALETTEENTRY> &pal, unsigned seed) {
  std::vector<PALETTEENTRY> full(256);
  std::copy(pal.begin(), pal.end(), full.begin());
  WA *wa = plugsupport::CreateWA(type, w, h, full.data());
  std::mt19937 rng(seed);
  WAPIX px(wa, 1);
  for (int y = 0; y < h; ++y) {
    BYTE *r = px.GetAccessToRow(y);
    for (int i = 0; i < RowBytes(type, w); ++i) r[i] = BYTE(rng());
    if (type == 4)
      for (int x = 0; x < w; ++x) r[x] = BYTE(r[x] % pal.size());
  }
  return wa;
}

WA *Filled(int type, int w, int h, int value) {
  plugtest::Image im = plugtest::Make(type, w, h);
  for (int &v : im.v) v = value;
  return plugtest::ToWA(im);
}

// One run of the insert tool over `out`: 0 or the run's code.
int Insert(plugtest::Host &h, WA *out, WA *image, WA *mask, FRAGMENT *target,
           const std::function<void(LVSITE *, LVTOOLINSTANCE *)> &setup = nullptr) {
  LVSITE *s = h.s;
  LVTOOLINSTANCE *t = LVCreateTool(s, "#Insert_Tool");
  if (!t) return -1;
  int mode = 1, quiet = 1;
  LVSetParameter(s, t, LVSP_INWA, 0, &out);
  if (image) LVSetParameter(s, t, 0, 0, &image);
  if (mask) LVSetParameter(s, t, 1, 0, &mask);
  if (target) LVSetParameterByRef(s, t, LVSP_INFRG, 0, &target);
  LVSetParameter(s, t, LVSP_OUTMODE, 0, &mode);
  LVSetParameter(s, t, LVSP_NOPROGRESS, 0, &quiet);
  if (setup) setup(s, t);
  const int r = LVToolExecute(s, t, 0, 0, nullptr, nullptr);
  LVDeleteTool(s, t);
  return r;
}

FRAGMENT *Rect(int x, int y, int w, int h) {
  LVRECT r = {x, y, w, h};
  return CreateRectFrg(&r, 0);
}

void WritePpm(const std::string &path, const plugtest::Image &im) {
  std::ofstream f(path, std::ios::binary);
  f << "P6\n" << im.w << " " << im.h << "\n255\n";
  for (int y = im.h - 1; y >= 0; --y)  // the work area's row 0 is the bottom row
    for (int x = 0; x < im.w; ++x)
      for (int c = 0; c < 3; ++c) f.put(char(im.at(x, y, c)));
}

plugtest::Image ReadPpm(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  f >> magic >> w >> h >> max;
  f.get();
  plugtest::Image im = plugtest::Make(16, w, h);
  for (int y = h - 1; y >= 0; --y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) im.at(x, y, c) = BYTE(f.get());
  return im;
}

}  // namespace

TEST(InsertTool, RegistersHiddenWithItsParameters) {
  InsertHost h;
  LVTOOLINFO info{};
  const WORD id = LVGetRegToolIDNumber(h.s, "#Insert_Tool");
  ASSERT_NE(id, 0);
  ASSERT_TRUE(LVGetRegToolInfo(h.s, reinterpret_cast<void *>(uintptr_t(id)), 1, &info));
  EXPECT_EQ(info.version, 0x300u);
  EXPECT_EQ(info.pixelTypes, 0x7F);
  EXPECT_GE(info.dataSize, sizeof(InsertData));  // the host appends its standard parameters
  for (int k = 0; k < 7; ++k) {
    EXPECT_EQ(info.fragmentFlags[k], 2u);
    EXPECT_EQ(info.methodFlags[k], 5u);
    EXPECT_EQ(info.capsFlags[k], 0x40u);
  }
  const int ids[12] = {-5, -4, 0, 1, -6, -8, -16, -9, 51, -28, 59, 2};
  const DWORD flags[12] = {0, 2, 2, 2, 0x1A, 0, 2, 0, 2, 2, 0, 0};
  ASSERT_GE(info.paramCount, 12);
  for (int k = 0; k < 12; ++k) {
    EXPECT_EQ(info.params[k].id, ids[k]);
    EXPECT_EQ(info.params[k].flags & flags[k], flags[k]) << ids[k];  // the host adds a standard one's own flags
  }
  char group[64] = {};
  LVGetRegToolGroupName(h.s, reinterpret_cast<void *>(uintptr_t(id)), 1, group, sizeof group);
  EXPECT_STREQ(group, "Hidden Group");
  // exactly its ten entries besides DllMain
  FILE *p = popen(("nm -D --defined-only " + plugtest::ProgramDir() + "/inserttool.so").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::vector<std::string> names;
  char line[512];
  while (fgets(line, sizeof line, p)) {
    std::string l(line);
    names.push_back(l.substr(l.rfind(' ') + 1, l.size() - l.rfind(' ') - 2));
  }
  pclose(p);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"DllMain", "DummyHookProc", "ImagePaneProc", "InsertHelp", "InsertInit",
                                             "InsertPreprocessRow", "InsertProcessBegin", "InsertProcessEnd",
                                             "InsertSetParameter", "InsertTerminate", "ToolEntryPoint"}));
}

// Point sampling (interpolation off) enlarging and shrinking, against ImageMagick's -sample.
TEST(InsertTool, PointSamplingAsImageMagickSample) {
  InsertHost h;
  struct Case {
    int sw, sh, tw, th;
  } cases[] = {{6, 4, 16, 16}, {10, 6, 4, 4}};
  for (const Case &c : cases) {
    plugtest::Image src = plugtest::Noise(16, c.sw, c.sh, 7);
    plugtest::Image before = plugtest::Noise(16, 22, 21, 8);
    WA *out = plugtest::ToWA(before), *image = plugtest::ToWA(src), *mask = Filled(8, c.sw, c.sh, 255);
    FRAGMENT *target = Rect(2, 3, c.tw, c.th);
    EXPECT_EQ(Insert(h, out, image, mask, target, [](LVSITE *s, LVTOOLINSTANCE *t) {
                Data(s, t)->interpolate = 0;
              }), 0);
    plugtest::Image got = plugtest::FromWA(out);
    const std::string in = h.dir + "/src.ppm", res = h.dir + "/sampled.ppm";
    WritePpm(in, src);
    const std::string cmd = "convert " + in + " -sample " + std::to_string(c.tw) + "x" + std::to_string(c.th) + "! " + res;
    ASSERT_EQ(system(cmd.c_str()), 0);
    plugtest::Image want = ReadPpm(res);
    ASSERT_EQ(want.w, c.tw);
    int bad = 0;
    for (int y = 0; y < before.h; ++y)
      for (int x = 0; x < before.w; ++x)
        for (int k = 0; k < 3; ++k) {
          const bool inside = x >= 2 && x < 2 + c.tw && y >= 3 && y < 3 + c.th;
          const int expect = inside ? want.at(x - 2, y - 3, k) : before.at(x, y, k);
          bad += got.at(x, y, k) != expect;
        }
    EXPECT_EQ(bad, 0) << c.sw << "x" << c.sh << " -> " << c.tw << "x" << c.th;
    DeleteFragment(target);
    out->Release(), image->Release(), mask->Release();
  }
}

// A mask larger than the image covers only the image's part; nothing outside the target moves.
TEST(InsertTool, MaskLargerThanTheImageStaysInsideTheTarget) {
  InsertHost h;
  plugtest::Image before = plugtest::Noise(16, 12, 12, 3);
  WA *out = plugtest::ToWA(before), *image = Filled(16, 4, 4, 200), *mask = Filled(8, 9, 7, 255);
  FRAGMENT *target = Rect(1, 2, 4, 4);
  ASSERT_EQ(Insert(h, out, image, mask, target), 0);
  plugtest::Image got = plugtest::FromWA(out);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) {
      const bool inside = x >= 1 && x < 5 && y >= 2 && y < 6;
      for (int k = 0; k < 3; ++k) EXPECT_EQ(got.at(x, y, k), inside ? 200 : before.at(x, y, k)) << x << "," << y;
    }
  DeleteFragment(target);
  out->Release(), image->Release(), mask->Release();
}

// A white colour image into a grey output is written as 255 (transparency 0), not 254.
TEST(InsertTool, WhiteIntoGreyStaysWhite) {
  InsertHost h;
  for (int outType : {8, 32}) {
    WA *out = Filled(outType, 8, 8, 0), *image = Filled(16, 3, 3, 255), *mask = Filled(8, 3, 3, 255);
    FRAGMENT *target = Rect(2, 2, 3, 3);
    ASSERT_EQ(Insert(h, out, image, mask, target), 0);
    plugtest::Image got = plugtest::FromWA(out);
    EXPECT_EQ(got.at(3, 3), outType == 8 ? 255 : 65280);
    EXPECT_EQ(got.at(0, 0), 0);
    DeleteFragment(target);
    out->Release(), image->Release(), mask->Release();
  }
}

// Bad parameters get 114 and leave the output as it was.
TEST(InsertTool, RefusesBadSources) {
  InsertHost h;
  plugtest::Image before = plugtest::Noise(16, 10, 10, 5);
  LVRECT er = {1, 1, 4, 4};
  struct Case {
    const char *what;
    int maskType, maskW, maskH, ellipse, noImage;
  } cases[] = {
      {"mask one pixel narrower", 8, 3, 4, 0, 0},
      {"16-bit grey mask", 32, 4, 4, 0, 0},
      {"elliptical target", 8, 4, 4, 1, 0},
      {"no image", 8, 4, 4, 0, 1},
  };
  for (const Case &c : cases) {
    WA *out = plugtest::ToWA(before), *image = Filled(16, 4, 4, 9), *mask = Filled(c.maskType, c.maskW, c.maskH, 255);
    FRAGMENT *target = c.ellipse ? CreateEllipticFrg(&er, 0) : Rect(1, 1, 4, 4);
    EXPECT_EQ(Insert(h, out, c.noImage ? nullptr : image, mask, target), 114) << c.what;
    EXPECT_EQ(plugtest::FromWA(out), before) << c.what;
    DeleteFragment(target);
    out->Release(), image->Release(), mask->Release();
  }
}

// The output layer's mask must be 8-bit grey of the output's size; with one, parameter 51
// (when set) gives the coverage instead of the mask.
TEST(InsertTool, OutputLayerMask) {
  InsertHost h;
  plugtest::Image before = plugtest::Noise(16, 10, 10, 6);
  struct Case {
    int type, w, h, withSource, result;
  } cases[] = {{8, 9, 10, 0, 114}, {32, 10, 10, 0, 114}, {8, 10, 10, 0, 0}, {8, 10, 10, 1, 0}};
  for (const Case &c : cases) {
    WA *out = plugtest::ToWA(before), *image = Filled(16, 4, 4, 200), *mask = Filled(8, 4, 4, 255);
    WA *layer = Filled(c.type, c.w, c.h, 255), *source = Filled(8, 4, 4, 0);
    FRAGMENT *target = Rect(1, 1, 4, 4);
    const int r = Insert(h, out, image, mask, target, [&](LVSITE *s, LVTOOLINSTANCE *t) {
      LVSetParameterByRef(s, t, LVSP_INMASKWA, 0, &layer);
      if (c.withSource) LVSetParameterByRef(s, t, 51, 0, &source);
    });
    EXPECT_EQ(r, c.result) << c.type << " " << c.w;
    // a coverage of 0 from parameter 51 leaves the pixels as they were
    const bool changed = !(plugtest::FromWA(out) == before);
    EXPECT_EQ(changed, c.result == 0 && !c.withSource) << c.type << " " << c.w;
    DeleteFragment(target);
    out->Release(), image->Release(), mask->Release(), layer->Release(), source->Release();
  }
}

// Paletted outputs get indices of their palette: with "None" the nearest colour; a 4-bit
// output takes a stored method 7 as error diffusion, a 1-bit output as "Horizontal 1".
TEST(InsertTool, DitheredOntoTheOutputPalette) {
  InsertHost h;
  const std::vector<PALETTEENTRY> pal = {{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0},
                                         {255, 255, 255, 0}, {128, 128, 128, 0}};
  plugtest::Image src = plugtest::Noise(16, 8, 8, 11);
  auto run = [&](int outType, int method) {
    WA *out = Paletted(outType, 8, 8, outType == 1 ? std::vector<PALETTEENTRY>{{0, 0, 0, 0}, {255, 255, 255, 0}} : pal, 1);
    if (outType == 4) {  // start from index 0 everywhere
      WAPIX px(out, 1);
      for (int y = 0; y < 8; ++y) std::memset(px.GetAccessToRow(y), 0, 8);
    }
    WA *image = plugtest::ToWA(src), *mask = Filled(8, 8, 8, 255);
    FRAGMENT *target = Rect(0, 0, 8, 8);
    EXPECT_EQ(Insert(h, out, image, mask, target, [&](LVSITE *s, LVTOOLINSTANCE *t) {
                Data(s, t)->ditherMethod = method;
              }), 0);
    std::vector<int> idx;
    WAPIX px(out, 0);
    for (int y = 0; y < 8; ++y) {
      const BYTE *r = px.GetAccessToRow(y);
      for (int x = 0; x < 8; ++x)
        idx.push_back(outType == 4 ? r[x] : outType == 2 ? (r[x >> 1] >> ((x & 1) ? 0 : 4)) & 15 : (r[x >> 3] >> (7 - (x & 7))) & 1);
    }
    DeleteFragment(target);
    out->Release(), image->Release(), mask->Release();
    return idx;
  };
  std::vector<int> none = run(4, 0);
  for (int i = 0; i < 64; ++i) {
    const int x = i % 8, y = i / 8;
    long best = -1, bestIdx = 0;
    for (size_t k = 0; k < pal.size(); ++k) {
      const long dr = src.at(x, y, 0) - pal[k].peRed, dg = src.at(x, y, 1) - pal[k].peGreen,
                 db = src.at(x, y, 2) - pal[k].peBlue;
      const long dist = dr * dr + dg * dg + db * db;
      if (best < 0 || dist < best) best = dist, bestIdx = long(k);
    }
    EXPECT_EQ(none[size_t(i)], bestIdx) << i;
  }
  std::vector<int> diffused = run(2, 1);
  for (int v : diffused) EXPECT_LT(v, int(pal.size()));
  EXPECT_EQ(run(2, 7), diffused);
  EXPECT_NE(run(2, 0), diffused);
  EXPECT_NE(run(1, 7), run(1, 1));
}

// "Insert Tool" settings: clamped where read; a missing key reads as 1.
TEST(InsertTool, SettingsClampedWhereRead) {
  InsertHost h;
  struct Case {
    const char *stored;
    int method;
  } cases[] = {{"25", 20}, {"-3", 0}, {nullptr, 1}, {"7", 7}};
  for (const Case &c : cases) {
    h.host->profile.erase("Insert Tool/DitheringType");
    h.host->profile.erase("Insert Tool/Interpolate");
    if (c.stored) h.host->profile["Insert Tool/DitheringType"] = c.stored;
    LVTOOLINSTANCE *t = LVCreateTool(h.s, "#Insert_Tool");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Data(h.s, t)->ditherMethod, c.method);
    EXPECT_EQ(Data(h.s, t)->interpolate, 1);
    EXPECT_EQ(Data(h.s, t)->previewOn, 1);
    LVDeleteTool(h.s, t);
    EXPECT_EQ(h.host->profile["Insert Tool/DitheringType"], std::to_string(c.method));
  }
}

// Setting the target clears the inversion of the target the tool keeps (the host stores a
// copy of the caller's fragment: the parameter is declared set-by-copy).
TEST(InsertTool, TargetLosesItsInversion) {
  InsertHost h;
  LVTOOLINSTANCE *t = LVCreateTool(h.s, "#Insert_Tool");
  LVRECT r = {0, 0, 5, 5};
  FRAGMENT *f = CreateRectFrg(&r, 1);
  ASSERT_TRUE(IsFrgInverted(f));
  LVSetParameterByRef(h.s, t, LVSP_INFRG, 0, &f);
  ASSERT_NE(Data(h.s, t)->target, nullptr);
  EXPECT_FALSE(IsFrgInverted(Data(h.s, t)->target));
  LVDeleteTool(h.s, t);
  DeleteFragment(f);
}

// Stopping the mask scaling fails the run with 1 and writes nothing; the scaling is not
// offered for stopping with parameter -9.
TEST(InsertTool, StoppedScaling) {
  InsertHost h;
  plugtest::Image before = plugtest::Noise(16, 12, 12, 4);
  for (int quiet : {0, 1}) {
    WA *out = plugtest::ToWA(before), *image = Filled(16, 3, 3, 9), *mask = Filled(8, 3, 3, 255);
    FRAGMENT *target = Rect(0, 0, 9, 9);
    h.host->abortAtStep = 2;
    h.host->progressOpened = 0;
    const int r = Insert(h, out, image, mask, target, [&](LVSITE *s, LVTOOLINSTANCE *t) { plugtest::Set(s, t, -9, quiet); });
    h.host->abortAtStep = -1;
    if (quiet) {
      EXPECT_EQ(r, 0);
    } else {
      EXPECT_EQ(r, 1);
      EXPECT_EQ(plugtest::FromWA(out), before);
    }
    DeleteFragment(target);
    out->Release(), image->Release(), mask->Release();
  }
}

// ---- the pane and the live preview ---------------------------------------------------------

namespace {

ZK_DRAWCONTEXT *g_drawContext = nullptr;
ZK_DRAWCONTEXT *TestDrawContext(LVHOSTINTERFACE *, HWND) { return g_drawContext; }

// A host whose image window has a draw context over the document's image, and the insert
// tool's panes open in a tool window.
struct PaneHost : InsertHost {
  WA *doc = nullptr;
  PaneHost(int type = 16) {
    doc = type == 1 || type == 2 || type == 4 ? Paletted(type, 30, 20, {{0, 0, 0, 0}, {255, 255, 255, 0}}, 2) : Filled(type, 30, 20, 0);
    host->SetImage(doc);
    g_drawContext = WACreateDrawContext(doc, nullptr);
    host->tables[LVIF_E][4] = reinterpret_cast<void *>(TestDrawContext);
  }
  ~PaneHost() {
    delete g_drawContext;
    g_drawContext = nullptr;
    doc->Release();
  }
};

// The overlay layer of the draw context: its image and the target it covers; 0 when none.
long Overlay(InsertData *d, RECT *covered = nullptr) {
  if (!d->overlayId || !g_drawContext) return 0;
  WA *layer = g_drawContext->GetLayerWA(d->overlayId);
  if (!layer) return 0;
  RECT r = {0, 0, layer->GetW(), layer->GetH()};
  layer->Release();
  ZKXFORM xf;
  g_drawContext->QueryLayer(d->overlayId, nullptr, nullptr, nullptr, &xf);
  xf.RevXForm(r, 0x40);
  if (covered) *covered = r;
  return d->overlayId;
}

}  // namespace

TEST(InsertPane, DitheringComboFollowsTheInput) {
  struct Case {
    int type, stored, entries, selected;
  } cases[] = {{16, 1, -1, -1}, {1, 1, 21, 1}, {4, 5, 2, 1}, {2, 0, 2, 0}};
  for (const Case &c : cases) {
    PaneHost h(c.type);
    h.host->profile["Insert Tool/DitheringType"] = std::to_string(c.stored);
    plugtest::Pane pane(h, "#Insert_Tool");
    ASSERT_TRUE(pane.window);
    LVSetParameterByRef(h.s, pane.tool, LVSP_INWA, 0, &h.doc);
    HWND combo = pane.Item(105);
    if (c.entries < 0) {
      EXPECT_FALSE(IsWindowVisible(combo)) << c.type;
      EXPECT_FALSE(IsWindowVisible(pane.Item(104))) << c.type;
      continue;
    }
    EXPECT_TRUE(IsWindowVisible(combo)) << c.type;
    EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), c.entries) << c.type;
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), c.selected) << c.type;
    char text[64] = {};
    SendMessageA(combo, CB_GETLBTEXT, WPARAM(c.entries - 1), reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, c.entries == 21 ? "Squares" : "Error diffusion");
    // the stored method stays until the user picks an entry
    EXPECT_EQ(Data(h.s, pane.tool)->ditherMethod, c.stored);
    SendMessageA(combo, CB_SETCURSEL, 0, 0);
    pane.Command(105, CBN_SELCHANGE);
    EXPECT_EQ(Data(h.s, pane.tool)->ditherMethod, 0);
  }
}

TEST(InsertPane, LivePreviewFollowsTheParameters) {
  PaneHost h;
  plugtest::Pane pane(h, "#Insert_Tool");
  ASSERT_TRUE(pane.window);
  LVSITE *s = h.s;
  LVTOOLINSTANCE *t = pane.tool;
  InsertData *d = Data(s, t);
  EXPECT_EQ(d->hookActive, 1);
  EXPECT_FALSE(IsWindowEnabled(pane.Item(102)));  // no target yet
  WA *image = Filled(16, 4, 3, 200), *mask = Filled(8, 4, 3, 255), *small = Filled(8, 3, 3, 255);
  LVSetParameterByRef(s, t, LVSP_INWA, 0, &h.doc);
  LVSetParameterByRef(s, t, 0, 0, &image);
  EXPECT_EQ(Overlay(d), 0);
  LVSetParameterByRef(s, t, 1, 0, &mask);
  FRAGMENT *target = Rect(5, 6, 8, 6);
  LVSetParameterByRef(s, t, LVSP_INFRG, 0, &target);
  EXPECT_TRUE(IsWindowEnabled(pane.Item(102)));
  RECT covered;
  const long first = Overlay(d, &covered);
  ASSERT_NE(first, 0);
  EXPECT_EQ(covered.left, 5);
  EXPECT_EQ(covered.top, 6);
  EXPECT_EQ(covered.right, 13);
  EXPECT_EQ(covered.bottom, 12);
  // the same rectangle again changes nothing; "&Interpolate" does not redraw
  LVSetParameterByRef(s, t, LVSP_INFRG, 0, &target);
  EXPECT_EQ(Overlay(d), first);
  SendMessageA(pane.Item(103), BM_SETCHECK, 0, 0);
  pane.Command(103, BN_CLICKED);
  EXPECT_EQ(d->interpolate, 0);
  EXPECT_EQ(Overlay(d), first);
  // another size: the old overlay goes, a new one covers the new rectangle
  FRAGMENT *other = Rect(1, 1, 12, 9);
  LVSetParameterByRef(s, t, LVSP_INFRG, 0, &other);
  const long second = Overlay(d, &covered);
  ASSERT_NE(second, 0);
  long count = 0;
  g_drawContext->QueryLayer(-2, &count, nullptr, nullptr, nullptr);
  EXPECT_EQ(count, 1);  // the old overlay is gone
  EXPECT_EQ(covered.left, 1);
  EXPECT_EQ(covered.right, 13);
  EXPECT_EQ(covered.bottom, 10);
  // inputs that do not qualify take it away: a mask smaller than the image, parameter -16,
  // an elliptical target; switching the preview off
  LVSetParameterByRef(s, t, 1, 0, &small);
  EXPECT_EQ(Overlay(d), 0);
  LVSetParameterByRef(s, t, 1, 0, &mask);
  EXPECT_NE(Overlay(d), 0);
  plugtest::Set(s, t, -16, 1);
  EXPECT_EQ(Overlay(d), 0);
  plugtest::Set(s, t, -16, 0);
  LVRECT er = {1, 1, 6, 6};
  FRAGMENT *ellipse = CreateEllipticFrg(&er, 0);
  LVSetParameterByRef(s, t, LVSP_INFRG, 0, &ellipse);
  EXPECT_EQ(Overlay(d), 0);
  LVSetParameterByRef(s, t, LVSP_INFRG, 0, &other);
  EXPECT_NE(Overlay(d), 0);
  // the two-state preview button: its check state switches the overlay
  EXPECT_EQ(SendMessageA(pane.Item(102), BM_GETCHECK, 0, 0), BST_CHECKED);
  SendMessageA(pane.Item(102), BM_SETCHECK, BST_UNCHECKED, 0);
  pane.Command(102, BN_CLICKED);
  EXPECT_EQ(d->previewOn, 0);
  EXPECT_EQ(Overlay(d), 0);
  SendMessageA(pane.Item(102), BM_SETCHECK, BST_CHECKED, 0);
  pane.Command(102, BN_CLICKED);
  EXPECT_NE(Overlay(d), 0);
  // a run switches the preview off and takes the overlay away
  int mode = 1, quiet = 1;
  LVSetParameter(s, t, LVSP_OUTMODE, 0, &mode);
  LVSetParameter(s, t, LVSP_NOPROGRESS, 0, &quiet);
  EXPECT_EQ(LVToolExecute(s, t, 0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(d->previewOn, 0);
  EXPECT_EQ(SendMessageA(pane.Item(102), BM_GETCHECK, 0, 0), 0);
  EXPECT_EQ(Overlay(d), 0);
  // a null target disables the button
  FRAGMENT *none = nullptr;
  LVSetParameterByRef(s, t, LVSP_INFRG, 0, &none);
  EXPECT_FALSE(IsWindowEnabled(pane.Item(102)));
  for (FRAGMENT *f : {target, other, ellipse}) DeleteFragment(f);
  image->Release(), mask->Release(), small->Release();
}

}  // namespace insert_test
