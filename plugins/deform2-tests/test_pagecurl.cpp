// Page curl: the geometry against a numpy.float32 transcription, the class map of the
// 200 x 150 example, the radius limit, the uncovered value, the smoothing's first column and
// edge, values held to the pane's ranges.
#include <gtest/gtest.h>

#include <cstdio>
#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <plugtest.h>

#include "../pagecurlfx/curlgeom.h"
#include "d2test.h"

using d2t::Image;

namespace {

// Written by SetBg and read by GetBg. It is one variable for the whole process, so a colour stored
// during one test is still there for the next.
COLORREF g_background = 0;
int GetBg(LVHOSTINTERFACE *, COLORREF *c) {
  if (c) *c = g_background;
  return 0;
}
void SetBg(LVHOSTINTERFACE *, COLORREF c) { g_background = c; }

// Replaces slots 11 and 13 of the LVIF_I table, so a background read returns the last colour
// written. The reinterpret_cast drops type checking: GetBg and SetBg must keep the signatures
// those slots are called with. The base constructor runs first, so host exists by then.
struct CurlHost : d2t::Host {
  explicit CurlHost(const char *name) : d2t::Host(name) {
    host->tables[LVIF_I][11] = reinterpret_cast<void *>(&GetBg);
    host->tables[LVIF_I][13] = reinterpret_cast<void *>(&SetBg);
  }
};

TEST(PageCurl, GeometryAgreesWithSinglePrecisionReference) {
  std::vector<std::array<int, 4>> cases;
  // Four phases, from 1 to 99, each in all eight directions, on wide, tall and odd sizes.
  for (int d = 0; d < 8; ++d) {
    cases.push_back({10, d, 200, 150});
    cases.push_back({50, d, 123, 77});
    cases.push_back({99, d, 64, 300});
    cases.push_back({1, d, 31, 30});
  }
  cases.push_back({30, 6, 1, 50});   // an extent of one pixel: a point circle
  cases.push_back({20, 4, 50, 1});
  // These are the phases at which the radius reaches its limit on 200 x 150: 75 for direction 0,
  // 67 for direction 2.
  cases.push_back({75, 0, 200, 150});
  cases.push_back({67, 2, 200, 150});
  const std::string dir = TestTempDir("CurlGeom"), out = dir + "/geom.txt";
  std::string args = "geom " + out;
  // The cases are flattened into groups of four numbers: phase, direction, width, height. The
  // reference answers with one line a case in the same order, which the loop below relies on.
  for (const auto &c : cases)
    for (int v : c) args += " " + std::to_string(v);
  ASSERT_EQ(d2t::Python("pagecurl_ref.py", args), 0);
  std::ifstream f(out);
  for (const auto &c : cases) {
    std::string line;
    ASSERT_TRUE(std::getline(f, line));
    int want[7];
    float s1, s2;
    ASSERT_EQ(sscanf(line.c_str(), "%d %d %d %d %d %d %d %f %f", &want[0], &want[1], &want[2], &want[3], &want[4],
                     &want[5], &want[6], &s1, &s2),
              9);
    curl::Frame fr;
    ASSERT_TRUE(curl::PrepareCurl(&fr, c[0], c[1], c[2], c[3]));
    const curl::Geometry &g = fr.g;
    const int got[7] = {g.x1, g.y1, g.x2, g.y2, g.cx, g.cy, g.r};
    for (int k = 0; k < 7; ++k) EXPECT_EQ(got[k], want[k]) << line << " field " << k;
    // The floats are compared without tolerance, so the text must carry enough digits (nine
    // significant) to give back the same float.
    EXPECT_EQ(g.s1, s1) << line;
    EXPECT_EQ(g.s2, s2) << line;
    // P1 lies on the line nearer the apex edge along which L runs
    if (c[1] == 0 || c[1] == 3 || c[1] == 4 || c[1] == 7) {
      EXPECT_GE(g.s1, g.s2) << line;
    } else {
      EXPECT_LE(g.s1, g.s2) << line;
    }
  }
  // Reached only when no ASSERT has returned early, so after such a failure the folder stays.
  std::filesystem::remove_all(dir);
}

TEST(PageCurl, ClassMapOfTheExample) {
  // phase 10, direction 0, 200 x 150, with the rows and columns just outside
  std::ifstream f(d2t::ProgramDir() + "/curl_a10_d0_200x150.txt");
  ASSERT_TRUE(f.good());
  curl::Frame fr;
  ASSERT_TRUE(curl::PrepareCurl(&fr, 10, 0, 200, 150));
  std::string line;
  // Row and column both start at -1 because the map has a border of one pixel: 152 rows of 202
  // pixels.
  int yr = -1, uncovered = 0, shaded = 0, roll = 0;
  while (std::getline(f, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream runs(line);
    std::string run;
    int x = -1;
    while (runs >> run) {
      // A run is a class digit, one separator character and a count. The digit is compared with
      // the number of the CURLCLASS value, so renumbering the enum invalidates the map.
      const int cls = run[0] - '0', n = std::stoi(run.substr(2));
      for (int k = 0; k < n; ++k, ++x) {
        curl::CURLCLASS got;
        curl::CurlPixel(100, 100, 7, x, yr, fr, &got, 0);
        ASSERT_EQ(int(got), cls) << "x " << x << " row " << yr;
        uncovered += cls == 2, shaded += cls == 3, roll += cls == 1;
      }
    }
    // x has stepped past column 200, so the runs of a row must add up to exactly 202.
    EXPECT_EQ(x, 201);
    ++yr;
  }
  EXPECT_EQ(yr, 151);
  EXPECT_GT(uncovered, 0);
  EXPECT_GT(shaded, 0);
  EXPECT_GT(roll, 0);
}

TEST(PageCurl, RadiusStopsGrowingAtHalfTheExtent) {
  for (int d = 0; d < 8; ++d) {
    const bool a = d == 0 || d == 3 || d == 4 || d == 7;
    // Directions 0, 3, 4 and 7 are limited by the height, the others by the width. The limits are
    // therefore 150 / 2 = 75 and 200 / 2 = 100.
    const int stop = a ? 75 : 67, E = a ? 150 : 200;
    curl::Frame f0, f1, f2;
    curl::PrepareCurl(&f0, stop - 1, d, 200, 150);
    curl::PrepareCurl(&f1, stop, d, 200, 150);
    curl::PrepareCurl(&f2, 99, d, 200, 150);
    // The phase just before the stop must still be below the limit, which pins where growth ends;
    // phase 99 shows that the radius then stays put.
    EXPECT_LT(f0.g.r, E / 2) << d;
    EXPECT_EQ(f1.g.r, E / 2) << d;
    EXPECT_EQ(f2.g.r, E / 2) << d;
  }
  // from phase 75 on in direction 0 every pixel is background or roll
  curl::Frame f;
  curl::PrepareCurl(&f, 75, 0, 200, 150);
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 200; ++x) {
      curl::CURLCLASS c;
      curl::CurlPixel(10, 10, 0, x, y, f, &c, 0);
      ASSERT_TRUE(c == curl::CURL_UNCOVERED || c == curl::CURL_ROLL) << x << "," << y;
    }
}

TEST(PageCurl, ShadeProfile) {
  // u = 0 at the P2 edge gives w = 1: 100 - 1400 x 0.07 = 2; the middle 255; the steps
  struct {
    float u;
    int want;
  } cases[] = {{0.0f, 2}, {0.5f, 255}, {1.0f, 50}, {0.93f, 96}, {0.2f, 74}, {0.4f, 131}};
  // The two ends differ (2 and 50), so a profile run backwards fails here.
  for (const auto &c : cases) EXPECT_EQ(curl::CurlShade(c.u), c.want) << c.u;
}

// Takes the picture by value, so the caller's source stays intact for comparison while Run works
// on the copy. A caller that passes no result pointer learns of a failed run only through the
// pixels.
Image Curl(CurlHost &h, Image im, int phase, int direction, COLORREF bg, int *result = nullptr) {
  const int r = d2t::Run(h, "zk_pagec", im, [&](LVSITE *s, LVTOOLINSTANCE *t) {
    LVSetParameter(s, t, 0, 0, &bg);
    d2t::Set(s, t, 1, phase);
    d2t::Set(s, t, 2, direction);
  });
  if (result) *result = r;
  return im;
}

TEST(PageCurl, RunUncoveredFirstColumnAndEdges) {
  CurlHost h("CurlRun");
  const Image src = d2t::Noise(32, 200, 150, 4);
  int r = -1;
  const Image out = Curl(h, src, 10, 0, RGB(200, 200, 200), &r);
  ASSERT_EQ(r, 0);
  curl::Frame f;
  curl::PrepareCurl(&f, 10, 0, 200, 150);
  int checked = 0;
  for (int y = 0; y < 150; ++y) {
    curl::CURLCLASS c0, c1, c2;
    curl::CurlPixel(0, 0, 0, 0, y, f, &c0, 1);
    if (c0 == curl::CURL_UNCOVERED) {
      // The colour's 200 becomes 200 x 256 = 51200 in the 16-bit values of this pixel type.
      EXPECT_EQ(out.at(0, y), 51200) << y;  // column 0 is never smoothed
      ++checked;
    }
    for (int x = 1; x + 1 < 200; ++x) {
      curl::CurlPixel(0, 0, 0, x - 1, y, f, &c1, 1);
      curl::CurlPixel(0, 0, 0, x, y, f, &c2, 1);
      // Smoothing can mix colours where the class changes, so a pixel is compared exactly only
      // when its left neighbour has the same class. Other pairs go unchecked, as does the last
      // column.
      if (c1 == curl::CURL_UNCOVERED && c2 == curl::CURL_UNCOVERED) {
        EXPECT_EQ(out.at(x, y), 51200) << x << "," << y;
      }
      if (c2 == curl::CURL_PAGE && c1 == curl::CURL_PAGE) {
        EXPECT_EQ(out.at(x, y), src.at(x, y)) << x << "," << y;
      }
    }
  }
  // Without this the column 0 check could pass by never meeting an uncovered pixel.
  EXPECT_GT(checked, 0);
  // every direction runs to the work area's edges (the smoothing samples beyond them) on
  // every pixel type
  for (int type : {8, 16, 32, 64})
    for (int d = 0; d < 8; ++d) {
      Curl(h, d2t::Noise(type, 37, 23, 9), 40, d, RGB(1, 2, 3), &r);
      EXPECT_EQ(r, 0) << type << " " << d;
    }
}

TEST(PageCurl, OutOfRangeValuesAreHeld) {
  // a phase of 100 or more breaks the geometry: it is 99; a direction outside 0..7 is 7
  CurlHost h("CurlClamp");
  const Image src = d2t::Noise(16, 40, 30, 6);
  // The limits are checked through the pictures: a value out of range must give the same pixels as
  // the limit it is held to.
  EXPECT_EQ(Curl(h, src, 150, 2, 0).v, Curl(h, src, 99, 2, 0).v);
  EXPECT_EQ(Curl(h, src, -3, 2, 0).v, Curl(h, src, 1, 2, 0).v);
  EXPECT_EQ(Curl(h, src, 30, 9, 0).v, Curl(h, src, 30, 7, 0).v);
  // Values from the profile do not pass through Set, so they are tried separately, in a run that
  // sets nothing itself.
  h.host->profile["Pagec/A"] = "1000";
  h.host->profile["Pagec/Direction"] = "-1";
  Image im = src;
  EXPECT_EQ(d2t::Run(h, "zk_pagec", im, nullptr), 0);
  EXPECT_NE(im.v, src.v);
}

}  // namespace

namespace {

TEST(PageCurl, PaneStoresDirectionAndPhase) {
  plugtest::Host h("CurlPane", {"pagecurlfx.so"}, "D2T_KEEP");
  h.host->profile["Pagec/Direction"] = "3";
  plugtest::Pane p(h, "zk_pagec");
  ASSERT_NE(p.window, nullptr);
  // Direction d belongs to button 1021 + d: the profile's 3 checks 1024, and the click on 1026
  // below stores 5.
  EXPECT_EQ(SendMessageA(p.Item(1024), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_NE(SendMessageA(p.Item(1021), BM_GETIMAGE, IMAGE_ICON, 0), 0);  // the buttons carry their icons
  const int *data = static_cast<const int *>(LVGetDataAddress(h.s, p.tool));
  // Index of the phase, counted in ints, after a colour, 4 bytes and a pointer. With 8-byte
  // pointers it is (4 + 4 + 8) / 4 = 4, so the phase is data[4] and the direction data[5]. It must
  // follow any change to the layout of the tool's data.
  const size_t phaseAt = (sizeof(COLORREF) + 4 + sizeof(void *)) / sizeof(int);
  p.Command(1026, BN_CLICKED);
  EXPECT_EQ(data[phaseAt + 1], 5);
  p.Type(1002, "42");
  p.Command(1002, EN_CHANGE);
  EXPECT_EQ(data[phaseAt], 42);
  p.Type(1002, "250");
  p.Command(1002, EN_CHANGE);
  EXPECT_EQ(data[phaseAt], 99);
}

}  // namespace
