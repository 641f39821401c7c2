// Warp: all offsets 0 reproduce the selection, a mesh file written with Python's struct
// moves its node, short and missing files, NumX and NumY held to 1 .. 16 on every path,
// and the curve segment whose nodes share their free coordinate.
#include <gtest/gtest.h>

#include <fstream>

#include "../warpfx/warpmesh.h"
#include "dftest.h"

using dft::Image;

namespace {

Image MeshRamp(int w, int h, bool columns) {
  Image im = dft::Make(32, w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) im.at(x, y) = 300 * (columns ? x : y);
  return im;
}

int LoadMesh(LVSITE *s, LVTOOLINSTANCE *t, const std::string &path) {
  const char *p = path.c_str();
  return LVSetParameter(s, t, 2, 0, &p);
}

TEST(Warp, NoOffsetsCopyTheSelection) {
  dft::Host h("WarpIdentity");
  Image im = dft::Noise(16, 160, 160, 5), before = im;
  ASSERT_EQ(dft::Run(h, "Warp", im, [&](LVSITE *s, LVTOOLINSTANCE *t) {
              dft::Set(s, t, 0, 3);
              dft::Set(s, t, 1, 3);
            }),
            0);
  EXPECT_EQ(im.v, before.v);
  // other counts on sizes they divide (others round by up to a sixteenth), 8 and 16 bits
  for (auto [w, hg, nx, ny, type] : {std::tuple{36, 34, 1, 16, 8}, {51, 42, 16, 2, 64}, {10, 10, 4, 4, 32}}) {
    Image a = dft::Noise(type, w, hg, 6), b = a;
    ASSERT_EQ(dft::Run(h, "Warp", a, [&](LVSITE *s, LVTOOLINSTANCE *t) {
                dft::Set(s, t, 0, nx);
                dft::Set(s, t, 1, ny);
              }),
              0);
    EXPECT_EQ(a.v, b.v) << w << "x" << hg;
  }
}

TEST(Warp, MeshFileMovesItsNode) {
  dft::Host h("WarpMesh");
  const std::string mesh = h.dir + "/mesh.bin", shortMesh = h.dir + "/short.bin";
  ASSERT_EQ(dft::Python("mesh_file.py", mesh + " 2048 2 1 100 0"), 0);
  ASSERT_EQ(dft::Python("mesh_file.py", shortMesh + " 20 2 1 100 0"), 0);  // record 18 missing
  int loaded = -1, missing = -1, shortLoaded = -1;
  for (bool columns : {true, false}) {
    Image im = MeshRamp(160, 160, columns), before = im;
    ASSERT_EQ(dft::Run(h, "Warp", im, [&](LVSITE *s, LVTOOLINSTANCE *t) {
                dft::Set(s, t, 0, 3);
                dft::Set(s, t, 1, 3);
                loaded = LoadMesh(s, t, mesh);
              }),
              0);
    // node (2, 1) lay at (120, 80); moved right by a tenth of 160 it shows that point at (136, 80)
    EXPECT_EQ(im.at(136, 80), before.at(120, 80)) << columns;
    if (columns) {
      EXPECT_NE(im.v, before.v);
    }
    // a missing file answers 26 and changes nothing; a short one gives 0 for what it lacks
    Image again = MeshRamp(160, 160, columns);
    ASSERT_EQ(dft::Run(h, "Warp", again, [&](LVSITE *s, LVTOOLINSTANCE *t) {
                dft::Set(s, t, 0, 3);
                dft::Set(s, t, 1, 3);
                shortLoaded = LoadMesh(s, t, shortMesh);
                missing = LoadMesh(s, t, h.dir + "/none.bin");
              }),
              0);
    EXPECT_EQ(again.v, before.v);
  }
  EXPECT_EQ(loaded, 0);
  EXPECT_EQ(shortLoaded, 0);
  EXPECT_EQ(missing, 26);
}

TEST(Warp, CountsHeldOnEveryPath) {
  // without a pane a script's 40 or 0 would overrun the 16 x 16 arrays
  dft::Host h("WarpCounts");
  h.host->profile["Warp/NumX"] = "40";
  h.host->profile["Warp/NumY"] = "0";
  Image im = dft::Noise(16, 34, 34, 8), before = im;
  ASSERT_EQ(dft::Run(h, "Warp", im, nullptr), 0);
  EXPECT_EQ(im.v, before.v);
  ASSERT_EQ(dft::Run(h, "Warp", im, [&](LVSITE *s, LVTOOLINSTANCE *t) {
              dft::Set(s, t, 0, 1000);
              dft::Set(s, t, 1, -5);
            }),
            0);
  EXPECT_EQ(im.v, before.v);
}

TEST(Warp, CurveSegments) {
  // Hermite segment through P1 and P2; nodes sharing the free coordinate make it straight
  const int s[4] = {0, 160, 320, 480}, z[4] = {100, 100, 100, 100};
  for (int at : {160, 200, 320}) EXPECT_EQ(warp::CurveValue(s, z, at), 100);
  const int s2[4] = {0, 160, 320, 480}, z2[4] = {0, 160, 320, 480};  // a straight diagonal
  EXPECT_EQ(warp::CurveValue(s2, z2, 240), 240);
  const int same[4] = {0, 160, 160, 480}, zz[4] = {5, 7, 9, 11};
  EXPECT_EQ(warp::CurveValue(same, zz, 160), 7);
  const int edge[4] = {160, 160, 320, 320}, ze[4] = {5, 7, 9, 11};
  const int v = warp::CurveValue(edge, ze, 240);
  EXPECT_GE(v, 7);
  EXPECT_LE(v, 9);
}

}  // namespace
