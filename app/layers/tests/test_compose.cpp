// Row compositors against a numpy transcription of their rules; composition operations on
// small stacks with the values their rules give.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <fraglib.h>

#include "layercompose.h"

using ZkWA2000::WA;

namespace {

// Checks layer compositing at two levels. The row tests build pseudo-random rows, send them
// through a temporary file to a numpy script and compare both the pixels and the target coverage
// that the row compositors leave behind; the script's output is read in case order, so both sides
// must agree on every length. The composition tests build small images and layers with Filled and
// Layer, compose them and read single pixels back with CompPixel. Images and layers are reference
// counted, and each test releases what it made.
const char *CompPython() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }
// The scripts are looked for beside the running binary, so the tests do not depend on the working
// directory. The slash before the script name is added by the caller.
std::string CompProgramFolder() {
  char buf[4096] = {};
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string p(buf, n > 0 ? size_t(n) : 0);
  return p.substr(0, p.rfind('/'));
}
bool HaveNumpy() { return std::system((std::string(CompPython()) + " -c 'import numpy' >/dev/null 2>&1").c_str()) == 0; }

// Inputs of one row call. step is the bytes a pixel takes: 1 and 2 are grey, 3 and 6 colour, at 8
// and 16 bits a channel. dst and src hold n * step bytes. c1, c2 and t hold n bytes, or are empty,
// and then a null pointer is passed.
struct RowCase {
  int step, n, mode, opacity;
  uint32_t P;
  BYTE ranges[8][4];
  std::vector<BYTE> dst, src, c1, c2, t;
};

// Writes the object's bytes as they lie in memory, so T must be plain data without pointers. An
// array binds by reference and keeps its size: an int32_t[8] header adds 32 bytes, not the size of
// a pointer.
template <class T>
void Append(std::vector<BYTE> &out, const T &v) {
  const BYTE *p = reinterpret_cast<const BYTE *>(&v);
  out.insert(out.end(), p, p + sizeof v);
}

// k picks the channel, 0 to 2. The grey images in these tests are read through channel 0.
unsigned CompPixel(WA *wa, int x, int y, int k = 0) {
  WAPIX px(wa, 0);
  unsigned short v[3] = {};
  px.GetPixel(x, y, &v[0], &v[1], &v[2]);
  return v[k];
}

// The caller owns the returned image and must release it.
WA *Filled(int type, int w, int h, unsigned v0, unsigned v1 = 0, unsigned v2 = 0) {
  WA *wa = NewWA(type, w, h, nullptr);
  WAPIX px(wa, 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px.SetPixel(x, y, (unsigned short)v0, (unsigned short)v1, (unsigned short)v2);
  return wa;
}

// The image takes its size from rc and its position from rc's top left corner. The local reference
// is dropped once the layer is built, so the caller has just the layer to release.
CLayer *Layer(int type, RECT rc, unsigned v0, unsigned v1 = 0, unsigned v2 = 0) {
  WA *img = Filled(type, rc.right - rc.left, rc.bottom - rc.top, v0, v1, v2);
  CLayer *l = new CLayer(img, POINT{rc.left, rc.top}, FALSE, nullptr, 0);
  img->Release();
  return l;
}

}  // namespace

TEST(RowCompositing, EqualsTheTranscription) {
  if (!HaveNumpy()) GTEST_SKIP() << "python3-numpy is not installed";
  // A fixed seed repeats the same cases on each run, so a failing case number can be looked up
  // again. An added or removed draw changes the cases after it.
  std::mt19937 rng(2024);
  auto u = [&](int n) { return int(rng() % unsigned(n)); };
  std::vector<RowCase> cases;
  for (int k = 0; k < 300; ++k) {
    RowCase c;
    const int steps[] = {1, 2, 3, 6};
    c.step = steps[k % 4];
    c.n = 1 + u(40);
    // Draws again until the mode is something other than Dissolve, whose result hangs on a draw
    // for the pixel and not on the row's values alone.
    do c.mode = u(BLEND_MODE_COUNT); while (c.mode == BLEND_DISSOLVE);
    c.opacity = (k % 5 == 0) ? 255 : u(256);
    for (auto &r : c.ranges) r[0] = 0, r[1] = 0, r[2] = 255, r[3] = 255;
    if (k % 3 == 0)
      for (auto &r : c.ranges) {
        int a = u(120), b = a + u(80), cc = b + u(60), d = cc + u(256 - cc);
        r[0] = BYTE(a), r[1] = BYTE(b), r[2] = BYTE(cc), r[3] = BYTE(d > 255 ? 255 : d);
      }
    // With extremes set, about one byte in ten is forced to 0 and one in ten to 255. Plain random
    // bytes would seldom hit these two, the no-coverage and whole-coverage ends.
    auto bytes = [&](size_t n, bool extremes) {
      std::vector<BYTE> v(n);
      for (auto &b : v) {
        int r = u(10);
        b = BYTE(extremes && r == 0 ? 0 : extremes && r == 1 ? 255 : u(256));
      }
      return v;
    };
    c.dst = bytes(size_t(c.n * c.step), false);
    c.src = bytes(size_t(c.n * c.step), false);
    // Each optional row is present in some cases and absent in others, so the null-pointer paths
    // get mixed with the rest: c1 and t in about two thirds of the cases, c2 in about one third.
    if (u(3)) c.c1 = bytes(size_t(c.n), true);
    if (u(3) == 0) c.c2 = bytes(size_t(c.n), true);
    if (u(3)) c.t = bytes(size_t(c.n), true);
    // Add and Subtract get a scale from 10000 to 20000 above a signed offset from -255 to 255. The
    // cast to uint16_t keeps a negative offset out of the scale bits. The other modes get the
    // opacity here.
    c.P = c.mode == BLEND_ADD || c.mode == BLEND_SUBTRACT ? ((10000u + unsigned(u(10001))) << 16) | uint16_t(u(511) - 255) : unsigned(c.opacity);
    cases.push_back(c);
  }
  // the normal mode at whole coverage, no ranges, each pixel type, with and without a target
  // coverage holding 0, partial and whole values
  for (int k = 0; k < 8; ++k) {
    const int steps[] = {1, 2, 3, 6};
    RowCase c;
    c.step = steps[k % 4];
    c.n = 7;
    c.mode = BLEND_NORMAL;
    c.opacity = 255;
    for (auto &r : c.ranges) r[0] = 0, r[1] = 0, r[2] = 255, r[3] = 255;
    for (int i = 0; i < c.n * c.step; ++i) c.dst.push_back(BYTE(u(256))), c.src.push_back(BYTE(u(256)));
    // One value a pixel, so the list has to stay as long as n, which is 7.
    if (k >= 4) c.t = {0, 255, 1, 128, 254, 0, 77};
    c.P = 255;
    cases.push_back(c);
  }
  // Multiply and Screen at whole coverage, no ranges, 8-bit grey and colour, rows shorter
  // and longer than the blocks worked as bytes, with no target coverage, a whole one, and
  // one whole but for a pixel here and there
  for (int mode : {BLEND_MULTIPLY, BLEND_SCREEN})
    for (int step : {1, 3})
      for (int n : {1, 31, 32, 33, 64, 95, 130})
        for (int tk = 0; tk < 3; ++tk) {
          // The lengths sit around multiples of 32: one below, equal, one above, then 95 = 2 x 32
          // + 31 and 130 = 4 x 32 + 2, so both whole blocks and leftover pixels are reached.
          RowCase c;
          c.step = step;
          c.n = n;
          c.mode = mode;
          c.opacity = 255;
          for (auto &r : c.ranges) r[0] = 0, r[1] = 0, r[2] = 255, r[3] = 255;
          for (int i = 0; i < n * step; ++i) {
            // One draw steers both samples: 0 and 1 force the destination to an end value, 2 and 3
            // the source, and the remaining half of the draws leave both random.
            const int r = u(8);
            c.dst.push_back(BYTE(r == 0 ? 0 : r == 1 ? 255 : u(256)));
            c.src.push_back(BYTE(r == 2 ? 0 : r == 3 ? 255 : u(256)));
          }
          if (tk > 0) c.t.assign(size_t(n), 255);
          // Starts at pixel 0 and moves on by 1 to 40, so some stretches stay whole while others
          // have a hole. u(255) ends at 254, so a rewritten pixel is not whole.
          if (tk == 2)
            for (int i = 0; i < n; i += 1 + u(40)) c.t[size_t(i)] = BYTE(u(3) == 0 ? 0 : u(255));
          c.P = 255;
          cases.push_back(c);
        }
  std::vector<BYTE> in;
  for (auto &c : cases) {
    // The last three entries tell the script which optional rows follow, since an empty vector
    // adds no bytes. The header is followed by the 32 range bytes and then dst, src, c1, c2 and t;
    // compose_ref.py has to read them in this order.
    int32_t head[8] = {c.step, c.n, c.mode, c.opacity, int32_t(c.P), !c.c1.empty(), !c.c2.empty(), !c.t.empty()};
    Append(in, head);
    in.insert(in.end(), &c.ranges[0][0], &c.ranges[0][0] + 32);
    for (auto *v : {&c.dst, &c.src, &c.c1, &c.c2, &c.t}) in.insert(in.end(), v->begin(), v->end());
  }
  char name[] = "/tmp/lvcomposeXXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, in.data(), in.size()), ssize_t(in.size()));
  close(fd);
  std::string out = std::string(name) + ".out";
  int rc = std::system((std::string(CompPython()) + " " + CompProgramFolder() + "/compose_ref.py " + name + " " + out).c_str());
  // The input is removed before the result is checked, because a failed ASSERT returns at once and
  // would leave it behind.
  unlink(name);
  ASSERT_EQ(rc, 0);
  std::vector<BYTE> want;
  {
    FILE *f = std::fopen(out.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    BYTE buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) want.insert(want.end(), buf, buf + n);
    std::fclose(f);
    unlink(out.c_str());
  }
  // Position in the script's output, which holds dst and then t for each case. It must move by
  // exactly those sizes, or all later cases compare against the wrong bytes.
  size_t at = 0;
  RECT one{0, 0, 1, 1};
  for (size_t k = 0; k < cases.size(); ++k) {
    RowCase &c = cases[k];
    // The layer only carries settings such as opacity, mode and ranges. The pixels come in through
    // the row pointers, so a 1 x 1 layer of type 16 serves grey and colour rows alike.
    CLayer l(&one, nullptr, 16, FALSE);
    l.SetOpacity(c.opacity);
    l.SetBlendMode(c.mode);
    // Add and Subtract have separate setters. P is split again here, and the cast to int16_t
    // brings the sign back: 0xFFDB becomes -37.
    if (c.mode == BLEND_ADD) l.SetToneParams(int(c.P >> 16), int16_t(c.P & 0xFFFF));
    if (c.mode == BLEND_SUBTRACT) l.SetToneParams2(int(c.P >> 16), int16_t(c.P & 0xFFFF));
    for (int i = 0; i < 8; ++i) l.SetRange(i, c.ranges[i]);
    // The compositors write into dst and the target coverage in place, so they work on copies.
    std::vector<BYTE> dst = c.dst, t = c.t;
    const BYTE *c1 = c.c1.empty() ? nullptr : c.c1.data(), *c2 = c.c2.empty() ? nullptr : c.c2.data();
    BYTE *tp = t.empty() ? nullptr : t.data();
    if (c.step == 1 || c.step == 2)
      ComposeRowGrey(l, c.step, dst.data(), c.src.data(), c1, c2, c.n, tp, RowPlace{0, 0});
    else
      ComposeRowColor(l, c.step, dst.data(), c.src.data(), c1, c2, c.n, tp, RowPlace{0, 0});
    // Output that is too short must stop the test before iterators past the end of want are
    // formed.
    ASSERT_LE(at + dst.size() + t.size(), want.size());
    EXPECT_EQ(dst, std::vector<BYTE>(want.begin() + long(at), want.begin() + long(at + dst.size())))
        << "case " << k << " step " << c.step << " mode " << c.mode;
    at += dst.size();
    EXPECT_EQ(t, std::vector<BYTE>(want.begin() + long(at), want.begin() + long(at + t.size()))) << "case " << k;
    at += t.size();
  }
}

// Multiply and Screen of 8-bit rows at whole coverage work whole blocks as bytes; a coverage
// row of 255 everywhere means the same and takes the pixel loop, which must agree with it.
TEST(RowCompositing, WholeCoverageBlocksEqualThePixelLoop) {
  std::mt19937 rng(77);
  auto u = [&](int n) { return int(rng() % unsigned(n)); };
  RECT one{0, 0, 1, 1};
  // Lengths run from 0 to 70 one by one and then in steps of 13 up to 200. Length 0 checks that an
  // empty row is accepted.
  for (int mode : {BLEND_MULTIPLY, BLEND_SCREEN})
    for (int step : {1, 3})
      for (int n = 0; n <= 200; n += (n < 70 ? 1 : 13)) {
        CLayer l(&one, nullptr, 16, FALSE);
        l.SetBlendMode(mode);
        std::vector<BYTE> src(size_t(n * step)), dst(size_t(n * step));
        for (auto &b : src) b = BYTE(u(256));
        for (auto &b : dst) b = BYTE(u(256));
        const std::vector<BYTE> whole(size_t(n), 255);
        // The target coverage is absent for 0, whole for 1, whole with scattered lower values for
        // 2, and about half whole in random order for 3.
        for (int tk = 0; tk < 4; ++tk) {
          std::vector<BYTE> t(size_t(n), 255);
          if (tk == 2)
            for (int i = 0; i < n; i += 1 + u(50)) t[size_t(i)] = BYTE(u(255));
          if (tk == 3)
            for (auto &v : t) v = BYTE(u(2) ? 255 : u(256));
          // Both routes start from equal copies. Row a gets no coverage pointer, row b the
          // coverage row of 255, and afterwards both pixels and target coverage must match.
          std::vector<BYTE> a = dst, b = dst, ta = t, tb = t;
          BYTE *pa = tk == 0 ? nullptr : ta.data(), *pb = tk == 0 ? nullptr : tb.data();
          if (step == 1) {
            ComposeRowGrey(l, 1, a.data(), src.data(), nullptr, nullptr, n, pa, RowPlace{0, 0});
            ComposeRowGrey(l, 1, b.data(), src.data(), whole.data(), nullptr, n, pb, RowPlace{0, 0});
          } else {
            ComposeRowColor(l, 3, a.data(), src.data(), nullptr, nullptr, n, pa, RowPlace{0, 0});
            ComposeRowColor(l, 3, b.data(), src.data(), whole.data(), nullptr, n, pb, RowPlace{0, 0});
          }
          EXPECT_EQ(a, b) << "mode " << mode << " step " << step << " n " << n << " target " << tk;
          EXPECT_EQ(ta, tb) << "mode " << mode << " step " << step << " n " << n << " target " << tk;
        }
      }
  // every pair of samples, against the rule itself
  CLayer mul(&one, nullptr, 16, FALSE), scr(&one, nullptr, 16, FALSE);
  mul.SetBlendMode(BLEND_MULTIPLY);
  scr.SetBlendMode(BLEND_SCREEN);
  std::vector<BYTE> src(65536), dst(65536);
  // The index holds the pair, source in the high byte and destination in the low one. 32968 = 128
  // x 256 + 200 stands for source 128 over destination 200.
  for (int i = 0; i < 65536; ++i) src[size_t(i)] = BYTE(i >> 8), dst[size_t(i)] = BYTE(i);
  std::vector<BYTE> m = dst, sc = dst;
  ComposeRowGrey(mul, 1, m.data(), src.data(), nullptr, nullptr, 65536, nullptr, RowPlace{0, 0});
  ComposeRowGrey(scr, 1, sc.data(), src.data(), nullptr, nullptr, 65536, nullptr, RowPlace{0, 0});
  // Both rules truncate. For 128 and 200, Multiply gives 25600 / 255 = 100 and Screen gives 255 -
  // 127 x 55 / 255 = 255 - 27 = 228.
  for (int i = 0; i < 65536; ++i) {
    const unsigned a = unsigned(i >> 8), b = unsigned(i & 255);
    ASSERT_EQ(m[size_t(i)], a * b / 255) << a << " x " << b;
    ASSERT_EQ(sc[size_t(i)], 255 - (255 - a) * (255 - b) / 255) << a << " screen " << b;
  }
}

TEST(Composition, PartCases) {
  RECT all{0, 0, 4, 2};
  // Normal at opacity 128 over an opaque target.
  {
    WA *comp = Filled(16, 4, 2, 10, 20, 30);
    CLayer *l = Layer(16, all, 200, 100, 50);
    l->SetOpacity(128);
    // A null transparency image means the composite counts as opaque, so the layer is simply mixed
    // in by its opacity. Red becomes (25600 + 1270) / 255 = 105.
    ASSERT_EQ(l->ComposeUnclipped(comp, nullptr, &all, MaskDisplay()), 0);
    EXPECT_EQ(CompPixel(comp, 1, 1, 0), (200u * 128 + 10 * 127) / 255);
    EXPECT_EQ(CompPixel(comp, 1, 1, 2), (50u * 128 + 30 * 127) / 255);
    l->Release();
    comp->Release();
  }
  // Multiply over an empty target writes the layer's own pixel; two layers of coverage
  // 128 leave 191.
  {
    // trans holds the coverage built up so far; 0 means nothing has been composed yet.
    WA *comp = Filled(16, 4, 2, 0), *trans = Filled(8, 4, 2, 0);
    CLayer *a = Layer(16, all, 90, 80, 70), *b = Layer(16, all, 200, 200, 200);
    a->SetBlendMode(BLEND_MULTIPLY);
    a->AddMask(TRUE);
    b->AddMask(TRUE);
    FillLayerMaskRect(a, &all, 128, 12);
    FillLayerMaskRect(b, &all, 128, 12);
    a->ComposeUnclipped(comp, trans, &all, MaskDisplay());
    EXPECT_EQ(CompPixel(comp, 2, 0, 0), 90u);
    EXPECT_EQ(CompPixel(trans, 2, 0), 128u);
    b->ComposeUnclipped(comp, trans, &all, MaskDisplay());
    // The union of two coverages of 128 is 255 x 255 - 127 x 127 = 48896 in units of 1/255, and
    // 48896 / 255 truncates to 191. The same 48896 divides the colour below, which gives 7991040 /
    // 48896 = 163.
    EXPECT_EQ(CompPixel(trans, 2, 0), 191u);
    // out = (d t (255 - c) + r c t + s c (255 - t)) / U with r = s for Normal
    EXPECT_EQ(CompPixel(comp, 2, 0, 0), (90ull * 128 * 127 + 200ull * 128 * 128 + 200ull * 128 * 127) / 48896);
    a->Release();
    b->Release();
    comp->Release();
    trans->Release();
  }
  // A disabled mask composes as if there were none; a hidden layer adds nothing.
  {
    WA *comp = Filled(8, 4, 2, 5);
    CLayer *l = Layer(8, all, 77);
    l->AddMask(FALSE);
    // The mask stays on the layer and is merely switched off, so the full 77 has to come through.
    l->SetMaskEnabled(FALSE);
    l->ComposeUnclipped(comp, nullptr, &all, MaskDisplay());
    EXPECT_EQ(CompPixel(comp, 0, 0), 77u);
    CLayer *h = Layer(8, all, 200);
    h->SetVisible(FALSE);
    h->ComposeUnclipped(comp, nullptr, &all, MaskDisplay());
    EXPECT_EQ(CompPixel(comp, 0, 0), 77u);
    // Wrong composite type, empty and missing rectangles.
    WA *colour = Filled(16, 4, 2, 0);
    // The composite must have the layer's own pixel type; an 8-bit grey layer is refused by a
    // colour composite with an error code.
    EXPECT_EQ(l->ComposeUnclipped(colour, nullptr, &all, MaskDisplay()), LAYER_ERR_BAD);
    // A null rectangle, or one that misses the layer, means there is nothing to do. That is
    // reported as success, not as an error.
    EXPECT_EQ(l->ComposeUnclipped(comp, nullptr, nullptr, MaskDisplay()), 0);
    RECT outside{10, 10, 20, 20};
    EXPECT_EQ(l->ComposeUnclipped(comp, nullptr, &outside, MaskDisplay()), 0);
    colour->Release();
    l->Release();
    h->Release();
    comp->Release();
  }
  // Mask view of a 16-bit composite shows 128 as 32768.
  {
    WA *comp = Filled(64, 4, 2, 1), *trans = Filled(8, 4, 2, 0);
    CLayer *l = Layer(64, all, 5, 5, 5);
    l->AddMask(FALSE);
    FillLayerMaskRect(l, &all, 128, 12);
    // Switches the layer to showing its mask, so the composite gets the mask value in place of the
    // layer's 5s.
    l->SetMaskOption(TRUE);
    l->ComposeUnclipped(comp, trans, &all, MaskDisplay());
    // The mask value is multiplied by 256: 128 x 256 = 32768. Scaling by 257 would give 32896 and
    // fail here.
    EXPECT_EQ(CompPixel(comp, 3, 1, 1), 32768u);
    EXPECT_EQ(CompPixel(trans, 3, 1), 255u);
    l->Release();
    comp->Release();
    trans->Release();
  }
  // Overlay at opacity 255 over an opaque composite: the colour where the mask is 0, the
  // composite where it is 255.
  {
    WA *comp = Filled(16, 4, 2, 10, 20, 30), *trans = Filled(8, 4, 2, 255);
    CLayer *l = Layer(16, all, 0);
    l->AddMask(TRUE);
    RECT left{0, 0, 2, 2};
    // Zeroes columns 0 and 1. The rest of the mask keeps the 255 that AddMask(TRUE) gave it, so
    // both ends are on show in one row.
    FillLayerMaskRect(l, &left, 0, 12);
    l->SetMaskOption2(TRUE);
    MaskDisplay md;
    md.r = 250, md.g = 40, md.b = 3, md.a = 255;
    // The layer is black and its pixels must not show up: the overlay paints the colour from md
    // over what the composite already holds and leaves the transparency at 255.
    l->ComposeMaskOverlay(comp, trans, &all, nullptr, md);
    EXPECT_EQ(CompPixel(comp, 0, 0, 0), 250u);
    EXPECT_EQ(CompPixel(comp, 0, 0, 2), 3u);
    EXPECT_EQ(CompPixel(comp, 3, 0, 0), 10u);
    EXPECT_EQ(CompPixel(trans, 0, 0), 255u);
    l->Release();
    comp->Release();
    trans->Release();
  }
}

TEST(Composition, ClippingGroupOutsideAndInsideTheBase) {
  // The right edge is exclusive, so the base covers columns 2 and 3 of the six.
  RECT all{0, 0, 6, 1}, small{2, 0, 4, 1};
  WA *comp = Filled(8, 6, 1, 0), *trans = Filled(8, 6, 1, 0);
  CLayer *base = Layer(8, small, 100), *top = Layer(8, all, 200);
  base->SetKind(CLayer::KIND_PAINT);
  base->AddMask(TRUE);
  top->SetClipping(TRUE);
  top->SetBlendMode(BLEND_MULTIPLY);
  // The base has to be composed first, because the clipped layer is then blended onto what the
  // base left in comp.
  base->Compose(comp, trans, &all, nullptr, MaskDisplay());
  top->Compose(comp, trans, &all, base, MaskDisplay());
  EXPECT_EQ(CompPixel(comp, 0, 0), 200u);  // outside the base: as if it had no base
  EXPECT_EQ(CompPixel(comp, 5, 0), 200u);
  // Inside: the clipped pixel becomes the base's Normal over it, then Multiply onto what is
  // there (the base): 100 x 100 / 255.
  EXPECT_EQ(CompPixel(comp, 2, 0), 100u * 100 / 255);
  top->SetVisible(FALSE);
  // New images are needed, as comp and trans already hold the clipped layer's result. With the top
  // layer hidden, the base alone must remain: 0 outside it and 100 inside.
  WA *again = Filled(8, 6, 1, 0), *t2 = Filled(8, 6, 1, 0);
  base->Compose(again, t2, &all, nullptr, MaskDisplay());
  top->Compose(again, t2, &all, base, MaskDisplay());
  EXPECT_EQ(CompPixel(again, 0, 0), 0u);
  EXPECT_EQ(CompPixel(again, 3, 0), 100u);
  for (auto *w : {comp, trans, again, t2}) w->Release();
  base->Release();
  top->Release();
}

TEST(Composition, DissolveIsStableAndMergesUniformly) {
  RECT all{0, 0, 64, 64};
  CLayer *l = Layer(8, all, 255);
  l->SetOpacity(128);
  l->SetBlendMode(BLEND_DISSOLVE);
  WA *a = Filled(8, 64, 64, 0), *b = Filled(8, 64, 64, 0);
  l->ComposeUnclipped(a, nullptr, &all, MaskDisplay());
  RECT cell{16, 16, 48, 48};  // a recomposed part shows the same pattern
  // b is composed in the cell alone, so the comparison below keeps to columns and rows 16 to 47.
  l->ComposeUnclipped(b, nullptr, &cell, MaskDisplay());
  int shown = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      unsigned v = CompPixel(a, x, y);
      // Dissolve shows a pixel wholly or not at all; a value in between would mean the opacity had
      // been mixed in.
      ASSERT_TRUE(v == 0 || v == 255);
      shown += v == 255;
      if (x >= 16 && x < 48 && y >= 16 && y < 48) {
        ASSERT_EQ(CompPixel(b, x, y), v);
      }
    }
  // The exact share is 4096 x 128 / 255, about 2056. For independent draws the standard deviation
  // would be about 32.
  EXPECT_NEAR(shown, 2048, 200);
  // Merged down, the same layer is a uniform half-opaque layer.
  WA *target = Filled(8, 64, 64, 0);
  l->MergeInto(target, all, nullptr, &all);
  // 255 x 128 / 255 = 128 over a target of 0. The dissolve pattern could only give 0 or 255 at
  // these places.
  EXPECT_EQ(CompPixel(target, 5, 9), 128u);
  EXPECT_EQ(CompPixel(target, 60, 1), 128u);
  for (auto *w : {a, b, target}) w->Release();
  l->Release();
}

TEST(Composition, CopyLayerPixels) {
  RECT all{0, 0, 3, 1};
  CLayer *dst = Layer(16, all, 10, 10, 10), *src = Layer(16, all, 250, 250, 250), *grey = Layer(8, all, 99);
  dst->CopyLayerPixels(grey, nullptr, FALSE);  // different pixel types: nothing
  // GetImage hands out a reference that the caller must release, so each fetch here is paired with
  // a Release.
  WA *img = dst->GetImage();
  EXPECT_EQ(CompPixel(img, 0, 0), 10u);
  img->Release();
  src->AddMask(TRUE);
  RECT mid{1, 0, 2, 1};
  // Only pixel 1 gets mask value 51, one fifth of 255. It ends at (2040 + 12750) / 255 = 58, while
  // pixel 0 keeps a whole mask and is replaced outright.
  FillLayerMaskRect(src, &mid, 51, 12);
  // The lock sits on the source and must not hold back a copy made from it.
  src->SetTransparencyLock(TRUE);
  dst->CopyLayerPixels(src, nullptr, FALSE);
  img = dst->GetImage();
  EXPECT_EQ(CompPixel(img, 0, 0), 250u);
  EXPECT_EQ(CompPixel(img, 1, 0), (204u * 10 + 51 * 250) / 255);
  img->Release();

  CLayer *m = Layer(16, all, 0);
  m->AddMask(FALSE);
  // The grey layer's samples become the mask values unchanged, although the layer that owns the
  // mask is a colour one.
  m->CopyLayerToMask(grey, nullptr, FALSE);
  WA *mask = m->GetMask();
  EXPECT_EQ(CompPixel(mask, 2, 0), 99u);
  mask->Release();
  for (CLayer *l : {dst, src, grey, m}) l->Release();
}

TEST(RowCompositing, ClippingVariantsEqualTheTranscription) {
  if (!HaveNumpy()) GTEST_SKIP() << "python3-numpy is not installed";
  std::mt19937 rng(31);
  auto u = [&](int n) { return int(rng() % unsigned(n)); };
  struct ClipCase {
    // By index: 0 step, 1 pixel count, 2 and 3 mode and opacity of the layer, 4 and 5 those of the
    // base, 6 variant, 7 the extra flag of the plain variant, 8 whether the base is a mask, 9 full
    // coverage, 10 to 14 which of the five rows are present. The rows are mask, second coverage,
    // base mask, base second coverage and target coverage.
    int32_t h[15];
    std::vector<BYTE> dst, src, base, rows[5];
  };
  const int modes[] = {BLEND_NORMAL, BLEND_MULTIPLY, BLEND_SCREEN, BLEND_DARKEN, BLEND_DIFFERENCE};
  std::vector<ClipCase> cases;
  for (int k = 0; k < 240; ++k) {
    ClipCase c;
    const int steps[] = {1, 2, 3, 6};
    // The step changes with each case and the variant after four, so 12 cases go through all
    // pairings of the two and 240 give 20 of each.
    int step = steps[k % 4], n = 1 + u(24), var = (k / 4) % 3;
    // A mask as base comes up in variant 2 alone. The && also means that the other variants take
    // no draw here.
    int maskBase = var == 2 && u(2);
    // Values in a braced list are evaluated left to right, so the order of the draws is fixed even
    // though they share one statement.
    int32_t h[15] = {step, n, modes[u(5)], u(3) ? u(256) : 255, modes[u(5)], u(3) ? u(256) : 255, var, u(2),
                     maskBase, u(8) == 0, u(4) != 0, u(3) == 0, u(4) != 0, u(3) == 0, u(4) != 0};
    std::memcpy(c.h, h, sizeof h);
    auto bytes = [&](size_t len) {
      std::vector<BYTE> v(len);
      for (auto &b : v) {
        int r = u(8);
        b = BYTE(r == 0 ? 0 : r == 1 ? 255 : u(256));
      }
      return v;
    };
    c.dst = bytes(size_t(n * step));
    c.src = bytes(size_t(n * step));
    // A mask base has one byte a pixel whatever the step; a paint base has the layer's pixel size.
    c.base = bytes(size_t(maskBase ? n : n * step));
    for (int r = 0; r < 5; ++r)
      if (h[10 + r]) c.rows[r] = bytes(size_t(n));
    cases.push_back(c);
  }
  std::vector<BYTE> in;
  for (auto &c : cases) {
    // Fifteen integers, 60 bytes, then dst, src, base and the five rows. Absent rows add nothing,
    // so the script has to go by the flags in the header.
    Append(in, c.h);
    for (auto *v : {&c.dst, &c.src, &c.base, &c.rows[0], &c.rows[1], &c.rows[2], &c.rows[3], &c.rows[4]})
      in.insert(in.end(), v->begin(), v->end());
  }
  char name[] = "/tmp/lvclipXXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, in.data(), in.size()), ssize_t(in.size()));
  close(fd);
  std::string out = std::string(name) + ".out";
  int rc = std::system((std::string(CompPython()) + " " + CompProgramFolder() + "/clip_ref.py " + name + " " + out).c_str());
  unlink(name);
  ASSERT_EQ(rc, 0);
  std::vector<BYTE> want;
  {
    FILE *f = std::fopen(out.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    BYTE buf[4096];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) want.insert(want.end(), buf, buf + got);
    std::fclose(f);
    unlink(out.c_str());
  }
  size_t at = 0;
  RECT one{0, 0, 1, 1};
  for (size_t k = 0; k < cases.size(); ++k) {
    ClipCase &c = cases[k];
    const int32_t *h = c.h;
    // The base is an 8-bit grey layer when it stands for a mask and a colour one otherwise. As in
    // the other row test, the two layers carry settings and the pixels come from ClippedRow.
    CLayer l(&one, nullptr, 16, FALSE), base(&one, nullptr, h[8] ? 8 : 16, FALSE);
    l.SetBlendMode(h[2]);
    l.SetOpacity(h[3]);
    base.SetBlendMode(h[4]);
    base.SetOpacity(h[5]);
    base.SetKind(h[8] ? CLayer::KIND_MASK : CLayer::KIND_PAINT);
    base.SetSpecialCompositing(h[6] == 1);
    // dst and the target coverage are changed in place; the remaining rows are read straight from
    // the case.
    std::vector<BYTE> dst = c.dst, t = c.rows[4];
    // Borrows all its buffers, so dst, t, the case and the base must stay alive until the
    // compositor returns. An empty vector is turned into a null pointer, which marks the row as
    // absent.
    ClippedRow row;
    row.step = h[0];
    row.dst = dst.data();
    row.src = c.src.data();
    row.mask = c.rows[0].empty() ? nullptr : c.rows[0].data();
    row.cov2 = c.rows[1].empty() ? nullptr : c.rows[1].data();
    row.fullCoverage = h[9];
    row.count = h[1];
    row.targetCov = t.empty() ? nullptr : t.data();
    row.base = &base;
    row.basePix = c.base.data();
    row.baseMask = c.rows[2].empty() ? nullptr : c.rows[2].data();
    row.baseCov2 = c.rows[3].empty() ? nullptr : c.rows[3].data();
    bool grey = h[0] == 1 || h[0] == 2;
    RowPlace place{0, 0};
    // Variant 0 takes the ordinary clipped compositor, 1 the plain one and 2 the locked one. h[7]
    // reaches the plain compositor alone and has no effect on the other two.
    if (h[6] == 0)
      grey ? ComposeClippedRowGrey(l, row, place) : ComposeClippedRowColor(l, row, place);
    else if (h[6] == 1)
      grey ? ComposeClippedPlainRowGrey(l, row, h[7], place) : ComposeClippedPlainRowColor(l, row, h[7], place);
    else
      grey ? ComposeClippedLockedRowGrey(l, row, place) : ComposeClippedLockedRowColor(l, row, place);
    // As in the first row test, the length is checked before slicing, and the position moves by
    // dst and then by t.
    ASSERT_LE(at + dst.size() + t.size(), want.size());
    EXPECT_EQ(dst, std::vector<BYTE>(want.begin() + long(at), want.begin() + long(at + dst.size())))
        << "case " << k << " variant " << h[6] << " step " << h[0] << " mask base " << h[8];
    at += dst.size();
    EXPECT_EQ(t, std::vector<BYTE>(want.begin() + long(at), want.begin() + long(at + t.size()))) << "case " << k;
    at += t.size();
  }
}
