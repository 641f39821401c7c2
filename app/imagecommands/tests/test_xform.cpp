// The transformation engine and resampling against numpy (the turns and mirrors by numpy's
// own rot90 and flips, the interpolations by a transcription of their rules), and their
// edge cases.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <fraglib.h>

#include "imagexform.h"
#include "pixelhelp.h"

using ZkWA2000::WA;

namespace {

const char *GeoPython() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }
std::string GeoFolder() {
  char buf[4096] = {};
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string p(buf, n > 0 ? size_t(n) : 0);
  return p.substr(0, p.rfind('/'));
}

int Channels(int type) { return (type == 16 || type == 64) ? 3 : 1; }
int SampleBytes(int type) { return (type == 32 || type == 64) ? 2 : 1; }

// The rows of a grey or colour work area without padding.
std::vector<BYTE> Tight(WA *wa) {
  size_t rowBytes = size_t(wa->GetW()) * Channels(wa->GetType()) * SampleBytes(wa->GetType());
  std::vector<BYTE> out;
  ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> acc = wa->GetReadAccess();
  for (int y = 0; y < wa->GetH(); ++y) {
    const BYTE *r = acc->GetReadRow(y);
    out.insert(out.end(), r, r + rowBytes);
  }
  return out;
}

WA *Random(int type, int w, int h, std::mt19937 &rng, bool smooth) {
  WA *wa = NewWA(type, w, h, nullptr);
  ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> acc = wa->GetAccess();
  size_t n = size_t(w) * Channels(type) * SampleBytes(type);
  for (int y = 0; y < h; ++y) {
    BYTE *r = acc->GetWriteRow(y);
    for (size_t i = 0; i < n; ++i) r[i] = BYTE(smooth ? (i * 7 + size_t(y) * 11) : rng());
  }
  return wa;
}

unsigned Px(WA *wa, int x, int y, int k = 0) {
  WAPIX p(wa, 0);
  unsigned short v[3] = {};
  p.GetPixel(x, y, &v[0], &v[1], &v[2]);
  return v[k];
}

struct GeoCase {
  int op, type, p1, p2;
  double angle;
  WA *src;
  WA *ours;  // our result (owned)
};

int StopAtThird(int position, int) { return position < 3; }

}  // namespace

TEST(Xform, EngineAndResamplingEqualNumpy) {
  if (std::system((std::string(GeoPython()) + " -c 'import numpy' >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "python3-numpy is not installed";
  std::mt19937 rng(77);
  std::vector<GeoCase> cases;
  auto add = [&](int op, int type, int w, int h, int p1, int p2, double angle = 0) {
    GeoCase c{op, type, p1, p2, angle, Random(type, w, h, rng, false), nullptr};
    switch (op) {
      case 1: c.ours = ResizeWA(c.src, p1, p2, RESAMPLE_NEAREST, 0, nullptr, 0, nullptr); break;
      case 2: c.ours = ResizeWA(c.src, p1, p2, RESAMPLE_BILINEAR, 0, nullptr, 0, nullptr); break;
      case 3: c.ours = ResizeWA(c.src, p1, p2, RESAMPLE_BICUBIC, 0, nullptr, 0, nullptr); break;
      case 4: c.ours = ResizeWA(c.src, p1, p2, RESAMPLE_BICUBIC, 0, nullptr, 0, nullptr); break;
      case 8: c.ours = ResizeWA(c.src, p1, p2, RESAMPLE_AUGURAL, 0, nullptr, 0, nullptr); break;
      default: {
        Transform t;
        t.SetSource(c.src, 0, 0, 0, 0, w, h, op == 7 ? p2 : 0, op == 7 ? p1 : 0);
        int ok = op == 5   ? t.Rotate(p1, 0, nullptr, 0, nullptr, nullptr)
                 : op == 6 ? t.Scale(p1 ? -w : w, p2 ? -h : h, nullptr, 0, nullptr, nullptr)
                           : t.Rotate(angle, 0, nullptr, 0, nullptr, nullptr);
        EXPECT_EQ(ok, 1) << op;
        c.ours = t.Result();
        if (c.ours) c.ours->AddRef();
      }
    }
    cases.push_back(c);
  };
  for (int type : {8, 16, 32, 64}) {
    add(1, type, 7, 5, 17, 3);   // nearest, enlarged one way and reduced the other
    add(2, type, 6, 5, 13, 11);  // bilinear
    add(2, type, 9, 4, 20, 3);   // wider only: still bilinear
    add(3, type, 5, 6, 12, 9);   // bicubic with clamped overshoot on random data
    add(4, type, 23, 17, 10, 5); // block averages (3 x 3 and 3 x 3 blocks)
    add(4, type, 20, 20, 12, 20);  // single-pixel sampling horizontally, ratio 1 vertically
    add(5, type, 5, 3, 90, 0);
    add(5, type, 5, 3, -90, 0);
    add(5, type, 5, 3, 180, 0);
    add(5, type, 19, 75, 90, 0);  // turned in blocks of rows, across strips
    add(5, type, 19, 75, -90, 0);
    add(6, type, 6, 4, 1, 0);
    add(6, type, 6, 4, 1, 1);
    add(7, type, 9, 7, 1, 0, 30);
    add(7, type, 8, 6, 0, 0, -100.5);
    add(8, type, 7, 5, 14, 10);  // one doubling stage straight into the result
    add(8, type, 5, 4, 20, 16);  // two stages
    add(8, type, 6, 5, 20, 10);  // two stages, then blocks down to the size asked for
    if (type == 8 || type == 32) {
      add(7, type, 7, 7, 0, 1, 45);  // mask sampling
    }
  }
  std::vector<BYTE> in;
  for (auto &c : cases) {
    int32_t head[7] = {c.op, Channels(c.type), SampleBytes(c.type), c.src->GetW(), c.src->GetH(), c.p1, c.p2};
    in.insert(in.end(), reinterpret_cast<BYTE *>(head), reinterpret_cast<BYTE *>(head) + sizeof head);
    in.insert(in.end(), reinterpret_cast<BYTE *>(&c.angle), reinterpret_cast<BYTE *>(&c.angle) + 8);
    std::vector<BYTE> px = Tight(c.src);
    in.insert(in.end(), px.begin(), px.end());
  }
  char name[] = "/tmp/lvgeoXXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, in.data(), in.size()), ssize_t(in.size()));
  close(fd);
  std::string outName = std::string(name) + ".out";
  std::string cmd = std::string(GeoPython()) + " " + GeoFolder() + "/xform_ref.py " + name + " " + outName;
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  FILE *f = std::fopen(outName.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  for (size_t k = 0; k < cases.size(); ++k) {
    GeoCase &c = cases[k];
    int32_t wh[2] = {};
    ASSERT_EQ(std::fread(wh, 4, 2, f), 2u);
    std::vector<BYTE> ref(size_t(wh[0]) * wh[1] * Channels(c.type) * SampleBytes(c.type));
    ASSERT_EQ(std::fread(ref.data(), 1, ref.size(), f), ref.size());
    ASSERT_NE(c.ours, nullptr) << "case " << k;
    EXPECT_EQ(c.ours->GetW(), wh[0]) << "case " << k << " op " << c.op;
    EXPECT_EQ(c.ours->GetH(), wh[1]) << "case " << k << " op " << c.op;
    if (c.ours->GetW() == wh[0] && c.ours->GetH() == wh[1]) {
      std::vector<BYTE> got = Tight(c.ours);
      size_t first = 0;
      while (first < ref.size() && got[first] == ref[first]) ++first;
      EXPECT_EQ(first, ref.size()) << "case " << k << " op " << c.op << " type " << c.type << ": byte " << first
                                   << " ours " << (first < ref.size() ? int(got[first]) : -1) << " numpy "
                                   << (first < ref.size() ? int(ref[first]) : -1);
    }
  }
  std::fclose(f);
  std::remove(name);
  std::remove(outName.c_str());
  for (auto &c : cases) {
    c.src->Release();
    if (c.ours) c.ours->Release();
  }
}

TEST(Xform, EngineEdgeCases) {
  // A quarter turn of 3 x 2: row 0 of the result is column 0 read from the last row down.
  WA *src = NewWA(8, 3, 2, nullptr);
  {
    WAPIX p(src, 1);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) p.SetPixel(x, y, WORD(10 * y + x), 0, 0);
  }
  struct {
    double angle;
    int radians;
    unsigned row0[3];
  } turns[] = {{90, 0, {10, 0}}, {450, 0, {10, 0}}, {-630, 0, {10, 0}}, {-90, 0, {2, 12}}, {270, 0, {2, 12}}};
  for (auto &t : turns) {
    Transform tr;
    tr.SetSource(src, 0, 0, 0, 0, 3, 2, 0, 0);
    ASSERT_EQ(tr.Rotate(t.angle, t.radians, nullptr, 0, nullptr, nullptr), 1) << t.angle;
    ASSERT_EQ(tr.Result()->GetW(), 2);
    ASSERT_EQ(tr.Result()->GetH(), 3);
    EXPECT_EQ(Px(tr.Result(), 0, 0), t.row0[0]) << t.angle;
    EXPECT_EQ(Px(tr.Result(), 1, 0), t.row0[1]) << t.angle;
  }
  {
    Transform tr;  // 0, 360 and -360 are identical copies; a smaller rectangle cannot turn exactly
    for (double a : {0.0, 360.0, -360.0}) {
      tr.SetSource(src, 0, 0, 0, 0, 3, 2, 0, 0);
      ASSERT_EQ(tr.Rotate(a, 0, nullptr, 0, nullptr, nullptr), 1);
      EXPECT_EQ(Tight(tr.Result()), Tight(src));
    }
    tr.SetSource(src, 0, 0, 0, 0, 2, 2, 0, 0);
    EXPECT_EQ(tr.Rotate(90, 0, nullptr, 0, nullptr, nullptr), 0);
    // pi/2 in radians is resampled, not exact: still 2 x 3.
    tr.SetSource(src, 0, 0, 0, 0, 3, 2, 0, 0);
    EXPECT_EQ(tr.Rotate(1.5707963267948966, 1, nullptr, 0, nullptr, nullptr), 1);
  }
  // A stop at the third progress call: cancelled, counter 3, answer 0.
  {
    WA *big = NewWA(16, 10, 10, nullptr);
    Transform tr;
    tr.SetSource(big, 0, 0, 0, 0, 10, 10, 0, 0);
    int counter = 0, cancelled = 0;
    EXPECT_EQ(tr.Rotate(30, 0, StopAtThird, 100, &counter, &cancelled), 0);
    EXPECT_EQ(counter, 3);
    EXPECT_EQ(cancelled, 1);
    big->Release();
  }
  // A 1-bit picture 10 wide turned by 180: ten pixels in two bytes, the rest of byte 2 clear.
  {
    WA *bits = NewWA(1, 10, 2, nullptr);
    {
      WAPIX p(bits, 1);
      for (int x = 0; x < 10; ++x) p.SetPixel(x, 0, WORD(x == 0 || x == 9 || x == 3), 0, 0);
    }
    Transform tr;
    tr.SetSource(bits, 0, 0, 0, 0, 10, 2, 0, 0);
    ASSERT_EQ(tr.Rotate(180, 0, nullptr, 0, nullptr, nullptr), 1);
    ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> acc = tr.Result()->GetReadAccess();
    const BYTE *row = acc->GetReadRow(1);
    EXPECT_EQ(row[0], 0x82);  // source pixels 9 and 3 land at 0 and 6
    EXPECT_EQ(row[1], 0x40);  // source pixel 0 lands at 9: bit 6 of the second byte, the rest clear
    bits->Release();
  }
  // Scaling 4 x 4 to 8 x 8: output (1, 0) takes 8/15 of source (1, 0); row 7 repeats row 3.
  {
    WA *g = NewWA(8, 4, 4, nullptr);
    {
      WAPIX p(g, 1);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) p.SetPixel(x, y, WORD(x == 1 ? 150 : (y == 3 ? 90 : 0)), 0, 0);
    }
    Transform tr;
    tr.SetSource(g, 0, 0, 0, 0, 4, 4, 0, 0);
    ASSERT_EQ(tr.Scale(8, 8, nullptr, 0, nullptr, nullptr), 1);
    EXPECT_EQ(Px(tr.Result(), 1, 0), 80u);
    EXPECT_EQ(Px(tr.Result(), 7, 7), 90u);
    EXPECT_EQ(tr.Scale(0, 8, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(tr.Result()->GetW(), 8);  // the result held before stays
    g->Release();
  }
  // The rotated bounds of the documented example: (0, 0, 10, 20) about (5, 10) by 90 degrees.
  RECT b = GetRotatedBounds(0, 0, 10, 20, 5, 10, 90, 0);
  EXPECT_EQ(b.left, -5);
  EXPECT_EQ(b.top, 5);
  EXPECT_EQ(b.right, 15);
  EXPECT_EQ(b.bottom, 15);
  src->Release();
}

TEST(Xform, RotationOfASourceThatMaySwapOut) {
  // the source's strips may be swapped out under a memory limit far below the picture while
  // the output's pages press on it; the rotation reads rows from every strip throughout and
  // gives the bytes it gives with everything in memory
  std::mt19937 rng(5);
  WA *src = Random(16, 300, 400, rng, false);  // strips of 36 rows
  for (double angle : {30.0, 90.0}) {
    std::vector<BYTE> want, got;
    {
      Transform tr;
      tr.SetSource(src, 0, 0, 0, 0, 300, 400, 0, 0);
      ASSERT_EQ(tr.Rotate(angle, 0, nullptr, 0, nullptr, nullptr), 1);
      want = Tight(tr.Result());
    }
    src->MM_LockEnable();
    ZkWA2000::ReadWA::MM_SetMemoryLimits(200000);
    {
      Transform tr;
      tr.SetSource(src, 0, 0, 0, 0, 300, 400, 0, 0);
      const int ok = tr.Rotate(angle, 0, nullptr, 0, nullptr, nullptr);
      if (ok) got = Tight(tr.Result());
      ZkWA2000::ReadWA::MM_SetMemoryLimits(0);
      EXPECT_EQ(ok, 1) << angle;
    }
    src->MM_UnlockEnable();
    EXPECT_TRUE(got == want) << angle;
  }
  src->Release();
}

TEST(Xform, ResizeEdgeCases) {
  // Paletted pictures always go nearest and keep their palette; 4 is no method for colour.
  WA *p4 = NewWA(2, 6, 3, nullptr);
  PALETTEENTRY pe[16] = {};
  pe[5] = PALETTEENTRY{1, 2, 3, 0};
  p4->SetPaletteEntries(0, 16, pe);
  WA *r = ResizeWA(p4, 11, 5, RESAMPLE_BICUBIC, 0, nullptr, 0, nullptr);
  ASSERT_NE(r, nullptr);
  PALETTEENTRY got[16];
  r->GetPaletteEntries(0, 16, got);
  EXPECT_EQ(got[5].peGreen, 2);
  r->Release();
  p4->Release();
  WA *c = NewWA(16, 10, 10, nullptr);
  EXPECT_EQ(ResizeWA(c, 20, 20, 4, 0, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(ResizeWA(c, 0, 20, 1, 0, nullptr, 0, nullptr), nullptr);
  int counter = 0;
  auto stop = [](int, int) { return 0; };
  EXPECT_EQ(ResizeWA(c, 20, 20, RESAMPLE_BILINEAR, 1, stop, 40, &counter), nullptr);
  EXPECT_EQ(counter, 1);
  c->Release();
}

TEST(Xform, DoublingZoom) {
  std::mt19937 rng(5);
  WA *src = Random(64, 25, 25, rng, false);
  int counter = 7;
  auto go = [](int, int) { return 1; };
  // two stages straight into the result; the counter goes up by the height asked for
  WA *big = ResizeWA(src, 100, 100, RESAMPLE_AUGURAL, 1, go, 500, &counter);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(counter, 107);
  big->Release();
  // a flat picture doubles exactly, 16-bit samples whole (not only their high bytes)
  WA *flat = NewWA(64, 6, 5, nullptr);
  {
    WAPIX p(flat, 1);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 6; ++x) p.SetPixel(x, y, 0x1234, 0xABCD, 0x0101);
  }
  WA *twice = ResizeWA(flat, 24, 20, RESAMPLE_AUGURAL, 0, nullptr, 0, nullptr);
  ASSERT_NE(twice, nullptr);
  for (int y : {0, 7, 19})
    for (int x : {0, 11, 23}) {
      EXPECT_EQ(Px(twice, x, y, 0), 0x1234u);
      EXPECT_EQ(Px(twice, x, y, 1), 0xABCDu);
      EXPECT_EQ(Px(twice, x, y, 2), 0x0101u);
    }
  twice->Release();
  flat->Release();
  // Wider only: one stage in both directions, then blocks back to the height asked for.
  WA *wide = ResizeWA(src, 40, 25, RESAMPLE_AUGURAL, 0, nullptr, 0, nullptr);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->GetW(), 40);
  EXPECT_EQ(wide->GetH(), 25);
  wide->Release();
  int stopAt = 0;
  auto stop = [](int, int) { return 0; };
  EXPECT_EQ(ResizeWA(src, 100, 100, RESAMPLE_AUGURAL, 1, stop, 100, &stopAt), nullptr);
  EXPECT_EQ(stopAt, 0);  // the counter keeps its value on entry
  src->Release();
}

