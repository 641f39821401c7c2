// The magic wand's colour-range mask against references written independently here: a
// breadth-first 4-connected flood fill and a per-pixel colour test.
#include <gtest/gtest.h>
#include <hostsel.h>

#include <cstdlib>
#include <queue>
#include <random>
#include <vector>

#include "testhost.h"

using ZkWA2000::WA;

namespace {

using Grid = std::vector<std::vector<int>>;  // [row][x], row = work-area row

// The planes are interleaved in the order given, so {b, g, r} puts blue first within each pixel.
// All planes must have the size of the first, which needs at least one row. The caller releases
// the work area.
WA *Make(int type, const std::vector<Grid> &planes) {  // planes: grey, or b, g, r
  int h = (int)planes[0].size(), w = (int)planes[0][0].size();
  WA *wa = NewWA(type, w, h, nullptr);
  WAPIX px(wa, 1);
  for (int y = 0; y < h; ++y) {
    BYTE *r = px.GetAccessToRow(y);
    for (int x = 0; x < w; ++x) {
      for (size_t c = 0; c < planes.size(); ++c) {
        int v = planes[c][y][x];
        if (type == 8 || type == 16 || type == 4) r[x * planes.size() + c] = (BYTE)v;
        // Types 32 and 64 hold 16-bit samples, so x counts words here and bytes in the branch
        // above.
        if (type == 32 || type == 64) ((WORD *)r)[x * planes.size() + c] = (WORD)v;
      }
    }
  }
  return wa;
}

// The mask as a grid of 0/1; empty grid when the call failed.
Grid Wand(WA *src, int x, int y, WandStyle st, WA *layerMask = nullptr, int *result = nullptr) {
  FRAGMENT *f = nullptr;
  int rc = LVColorRangeMask(src, layerMask, x, y, &st, &f, nullptr, 0);
  if (result) *result = rc;
  // A failure gives a grid without rows, while an empty selection gives a full-size grid of zeros,
  // so comparing grids tells the two apart.
  if (rc) return {};
  EXPECT_EQ(GetFragmentType(f), FRGT_MASK);
  WA *m = GetMaskWA(f);
  WAPIX px(m, 0);
  Grid g(src->GetH(), std::vector<int>(src->GetW()));
  for (int yy = 0; yy < src->GetH(); ++yy) {
    BYTE *r = px.GetAccessToRow(yy);
    for (int xx = 0; xx < src->GetW(); ++xx) {
      EXPECT_TRUE(r[xx] == 0 || r[xx] == 255);
      g[yy][xx] = r[xx] ? 1 : 0;
    }
  }
  m->Release();
  DeleteFragment(f);
  return g;
}

// Each digit becomes its value and a dot becomes 0, so "5.15" reads as 5, 0, 1, 5. The same
// notation serves for grey images and for 0/1 masks.
Grid Parse(const std::vector<const char *> &rows) {
  Grid g;
  for (auto *r : rows) {
    g.emplace_back();
    for (const char *p = r; *p; ++p) g.back().push_back(*p == '.' ? 0 : *p - '0');
  }
  return g;
}

// 4-connected flood over `cand` from the seed.
Grid Flood(const Grid &cand, int sx, int sy) {
  int h = (int)cand.size(), w = (int)cand[0].size();
  Grid out(h, std::vector<int>(w));
  // The seed can fail its own test, as with tolerance 0, and then nothing is selected.
  if (!cand[sy][sx]) return out;
  std::queue<std::pair<int, int>> q;
  q.push({sx, sy});
  // Pixels are marked when queued, not when taken out, so none enters the queue twice.
  out[sy][sx] = 1;
  while (!q.empty()) {
    auto [x, y] = q.front();
    q.pop();
    const int d[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (auto &e : d) {
      int nx = x + e[0], ny = y + e[1];
      // The bounds are tested before the grids are indexed; the order of the conditions matters.
      if (nx < 0 || ny < 0 || nx >= w || ny >= h || out[ny][nx] || !cand[ny][nx]) continue;
      out[ny][nx] = 1;
      q.push({nx, ny});
    }
  }
  return out;
}

// Hue, saturation, value from the integer rules (8-bit scale), written out again here.
void RefHSV(int r, int g, int b, int &h, int &s, int &v) {
  int mx = std::max({r, g, b}), mn = std::min({r, g, b});
  v = mx;
  s = mx == 0 ? 0 : (mx - mn) * 255 / mx;
  h = 0;
  // Saturation 0 means black or a pure grey. Leaving here keeps hue at 0 and avoids dividing by d,
  // which would be 0.
  if (s == 0) return;
  int d = mx - mn;
  if (r == mx)
    h = (mx - b) * 40 / d - (mx - g) * 40 / d;
  else if (g == mx)
    h = (mx - r) * 40 / d - (mx - b) * 40 / d + 80;
  else
    h = (mx - g) * 40 / d - (mx - r) * 40 / d + 160;
  // Only the red branch can go below zero. For r 255, g 0, b 6 it gives 249 * 40 / 255 - 40 = 39 -
  // 40 = -1, which wraps to 239.
  if (h < 0) h += 240;
}

}  // namespace

TEST(Wand, GreyCasesAgainstExpectedMasks) {
  const Grid img = Parse({
      "5512",
      "5.15",
      "1155",
      "5.5.",
  });
  WA *wa = Make(8, {img});
  struct Case {
    const char *what;
    int x, y;
    WandStyle st;
    std::vector<const char *> want;
  };
  // The style values are contiguous, tolerance, model and flags, in that order. A pixel matches
  // when its difference from the seed is strictly below the tolerance, so 0 rejects even the seed,
  // and 5 from a seed of 1 still takes a 5, whose difference is 4.
  const Case cases[] = {
      {"tolerance 0 selects nothing", 0, 0, {1, 0, 0, 7}, {"....", "....", "....", "...."}},
      {"tolerance 1 exact value, contiguous", 0, 0, {1, 1, 0, 7}, {"11..", "1...", "....", "...."}},
      {"not contiguous: every 5", 0, 0, {0, 1, 0, 7}, {"11..", "1..1", "..11", "1.1."}},
      {"diagonal neighbour does not join", 3, 1, {1, 1, 0, 7}, {"....", "...1", "..11", "..1."}},
      {"tolerance 5 takes 0, 1, 2 and 5", 2, 0, {1, 5, 0, 7}, {"1111", "1111", "1111", "1111"}},
      {"a seed on 0 with tolerance 1", 1, 1, {1, 1, 0, 7}, {"....", ".1..", "....", "...."}},
      {"grey ignores the component flags", 1, 1, {0, 1, 0, 0}, {"....", ".1..", "....", ".1.1"}},
  };
  for (const auto &c : cases) {
    Grid got = Wand(wa, c.x, c.y, c.st);
    EXPECT_EQ(got, Parse(c.want)) << c.what;
  }
  wa->Release();
}

TEST(Wand, SixteenBitGreyUsesToleranceTimes256) {
  const Grid img = {{1000, 1000 + 255, 1000 + 256, 1000 - 255}};
  WA *wa = Make(32, {img});
  // The limit is 1 * 256 and is strict: differences of 255 either way are in, 256 is out.
  // Tolerance 2 raises the limit to 512 and takes it in.
  EXPECT_EQ(Wand(wa, 0, 0, {0, 1, 0, 7}), Grid({{1, 1, 0, 1}}));
  EXPECT_EQ(Wand(wa, 0, 0, {0, 2, 0, 7}), Grid({{1, 1, 1, 1}}));
  wa->Release();
}

TEST(Wand, HueWrapsRoundTheCircleAndSaturationUsesTwiceTheTolerance) {
  // pure red has hue 0; (255, 0, 6) hue 239; (255, 6, 0) hue 0 (+0.94); cyan hue 120
  int h, s, v;
  WandToHSV8(255, 0, 6, &h, &s, &v);
  EXPECT_EQ(h, 239);
  // The distance goes the shorter way round: 239 directly, but 240 - 239 = 1 across zero.
  EXPECT_EQ(WandHueDistance(239, 0, 240), 1);
  // The 16-bit hue circle has 240 * 256 = 61440 steps.
  EXPECT_EQ(WandHueDistance(61439, 0, 61440), 1);
  EXPECT_EQ(WandHueDistance(120, 0, 240), 120);
  // row: red, magenta-ish red, cyan, grey (hue 0, saturation 0)
  const Grid b = {{0, 6, 255, 128}}, g = {{0, 0, 255, 128}}, r = {{255, 255, 0, 128}};
  WA *wa = Make(16, {b, g, r});
  // Grey has no hue of its own but counts as hue 0, so it matches red until saturation is tested
  // too.
  EXPECT_EQ(Wand(wa, 0, 0, {0, 2, 1, 8}), Grid({{1, 1, 0, 1}})) << "hue only";
  EXPECT_EQ(Wand(wa, 0, 0, {0, 2, 1, 8 | 16}), Grid({{1, 1, 0, 0}})) << "hue and saturation";
  EXPECT_EQ(Wand(wa, 0, 0, {0, 128, 1, 16}), Grid({{1, 1, 1, 1}})) << "saturation 255 vs 0: 255 < 256";
  EXPECT_EQ(Wand(wa, 0, 0, {0, 127, 1, 16}), Grid({{1, 1, 1, 0}}));
  wa->Release();
  // 48-bit: the same colours at 16-bit scale
  const Grid b16 = {{0, 6 * 257, 65535}}, g16 = {{0, 0, 65535}}, r16 = {{65535, 65535, 0}};
  WA *w48 = Make(64, {b16, g16, r16});
  EXPECT_EQ(Wand(w48, 0, 0, {0, 2, 1, 8}), Grid({{1, 1, 0}}));
  EXPECT_EQ(Wand(w48, 0, 0, {0, 1, 0, 4}), Grid({{1, 1, 0}})) << "red channel only, 256 x tolerance";
  w48->Release();
}

TEST(Wand, OtherTypesLayerMaskAndFailures) {
  WA *pal = Make(4, {{{1, 1}, {1, 1}}});
  // All four pixels equal the seed and the tolerance is generous, yet nothing is selected; the
  // call itself still succeeds.
  EXPECT_EQ(Wand(pal, 0, 0, {0, 10, 0, 7}), Grid({{0, 0}, {0, 0}})) << "paletted: empty mask";
  pal->Release();

  WA *wa = Make(8, {Parse({"111", "111"})});
  WA *lm = Make(8, {{{255, 0, 255}, {255, 255, 0}}});
  // Every pixel matches by colour, so the zeros in the result come from the layer mask alone.
  EXPECT_EQ(Wand(wa, 0, 0, {0, 1, 0, 7}, lm), Grid({{1, 0, 1}, {1, 1, 0}}));
  lm->Release();

  WandStyle st{1, 1, 0, 7};
  EXPECT_EQ(LVColorRangeMask(nullptr, nullptr, 0, 0, &st, nullptr, nullptr, 0), 16);
  wa->Release();
}

TEST(Wand, StopInTheProgressWindowGivesNoFragment) {
  TestHost host("", {});
  ASSERT_TRUE(host.Start());
  host.abortAtStep = 1;
  WA *wa = Make(8, {Parse({"11", "11", "11"})});
  WandStyle st{1, 1, 0, 7};
  // A non-null start value, which is not dereferenced, shows that the stopped call itself clears
  // the pointer.
  FRAGMENT *f = reinterpret_cast<FRAGMENT *>(1);
  EXPECT_EQ(LVColorRangeMask(wa, nullptr, 0, 0, &st, &f, &host.site, 1), 1);
  EXPECT_EQ(f, nullptr);
  wa->Release();
  host.Stop();
}

TEST(Wand, RandomImagesAgainstFloodFillAndPerPixelReferences) {
  // The fixed seed makes each run draw the same images, so a reported iteration can be reproduced.
  std::mt19937 rng(7);
  for (int iter = 0; iter < 30; ++iter) {
    int w = 1 + rng() % 40, h = 1 + rng() % 30;
    Grid pb(h, std::vector<int>(w)), pg = pb, pr = pb;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {  // few levels so that regions form
        pb[y][x] = (rng() % 4) * 60;
        pg[y][x] = (rng() % 3) * 90;
        pr[y][x] = (rng() % 2) * 200;
      }
    WA *wa = Make(16, {pb, pg, pr});
    // Braces evaluate the draws from left to right, which keeps the random sequence well defined.
    WandStyle st{int(rng() % 2), int(rng() % 120), int(rng() % 2), int(rng() % 64)};
    int sx = rng() % w, sy = rng() % h;
    Grid cand(h, std::vector<int>(w));
    int h0, s0, v0;
    RefHSV(pr[sy][sx], pg[sy][sx], pb[sy][sx], h0, s0, v0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int T = st.tolerance, f = st.flags;
        bool ok = true;
        // Flags belonging to the other model restrict nothing: model 1 with flags 7 leaves every
        // pixel a candidate.
        if (st.model == 1) {
          int hh, ss, vv;
          RefHSV(pr[y][x], pg[y][x], pb[y][x], hh, ss, vv);
          int dh = std::abs(hh - h0);
          dh = std::min(dh, 240 - dh);
          if ((f & 8) && dh >= T) ok = false;
          if ((f & 16) && std::abs(ss - s0) >= 2 * T) ok = false;
          if ((f & 32) && std::abs(vv - v0) >= 2 * T) ok = false;
        } else {
          if ((f & 4) && std::abs(pr[y][x] - pr[sy][sx]) >= T) ok = false;
          if ((f & 2) && std::abs(pg[y][x] - pg[sy][sx]) >= T) ok = false;
          if ((f & 1) && std::abs(pb[y][x] - pb[sy][sx]) >= T) ok = false;
        }
        if (!(f & 63)) ok = true;
        cand[y][x] = ok;
      }
    Grid want = st.contiguous ? Flood(cand, sx, sy) : cand;
    EXPECT_EQ(Wand(wa, sx, sy, st), want) << "iteration " << iter;
    wa->Release();
  }
}

TEST(Wand, ClickOnAnImageWindow) {
  TestHost host("", {});
  ASSERT_TRUE(host.Start());
  // left 6 columns value 10, the rest 200
  Grid g(5, std::vector<int>(10));
  for (auto &row : g)
    for (int x = 0; x < 10; ++x) row[x] = x < 6 ? 10 : 200;
  WA *wa = Make(8, {g});
  host.SetImage(wa);
  host.doc.size = {10, 5};
  WandStyle st{1, 5, 0, 7};
  // The click lands in the bright part, columns 6 to 9, hence the expected width of 4.
  FRAGMENT *f = LVWandShapeAtPoint(&host.site, host.imageWnd, 8, 2, &st);
  ASSERT_NE(f, nullptr);
  LVRECT b{};
  ASSERT_TRUE(GetFragmentBoundRect(f, &b));
  EXPECT_TRUE(b.x == 6 && b.y == 0 && b.width == 4 && b.height == 5) << b.x << " " << b.y << " " << b.width;
  DeleteFragment(f);
  EXPECT_EQ(LVWandShapeAtPoint(&host.site, host.imageWnd, 10, 2, &st), nullptr) << "outside the document";
  // a document wider than the layer: a click beside it selects the empty part
  host.doc.size = {16, 5};
  // Column 13 lies inside the document but beyond the image's last column, 9, so columns 10 to 15
  // are selected over the full height.
  f = LVWandShapeAtPoint(&host.site, host.imageWnd, 13, 1, &st);
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(GetFragmentBoundRect(f, &b));
  EXPECT_TRUE(b.x == 10 && b.y == 0 && b.width == 6 && b.height == 5) << b.x << " " << b.y << " " << b.width;
  DeleteFragment(f);
  EXPECT_EQ(LVWandShapeAtPoint(&host.site, nullptr, 1, 1, &st), nullptr) << "no document";
  wa->Release();
  host.Stop();
}
