// Warp's mesh editor on an image window: the mesh and its handles read back as pixels, a node
// dragged with the input driver stopping a thousandth short of its neighbour (compared with a
// run over a mesh file holding that offset), clicks between handles passed on, the hook gone
// with the tool.
#include <gtest/gtest.h>

#include <fstream>

#include "dftest.h"

using dft::Image;

namespace {

using dft::Dotted;
using dft::kGrey;

// a mesh file whose first record (node 0, 0) holds (x, 0)
std::string Mesh(const std::string &dir, int x) {
  const std::string path = dir + "/node" + std::to_string(x) + ".bin";
  std::vector<int32_t> records(512, 0);
  records[0] = x;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(records.data()), 2048);
  return path;
}

struct WarpEditor : ::testing::Test {
  dft::Host h{"WarpEditor"};
  dft::EditorView v{h, "Warp", 200, 150};
  FRAGMENT *sel = nullptr;
  void SetUp() override {
    ASSERT_NE(v.tool, nullptr);
    ASSERT_NE(v.pane, nullptr);
    const LVRECT r = {40, 30, 160, 120};  // nodes at x 80, 120, 160 and y 60, 90, 120
    sel = CreateRectFrg(&r, 0);
    LVSetParameterByRef(h.s, v.tool, LVSP_INFRG, 0, &sel);
    v.Command(1002);  // grid shown
    v.Paint();
  }
  void TearDown() override { DeleteFragment(sel); }
};

TEST_F(WarpEditor, MeshAndHandlesAreDrawnDotted) {
  for (int x : {80, 120, 160})
    for (int y : {60, 90, 120})
      for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx) ASSERT_TRUE(Dotted(v.Pixel(x + dx, y + dy))) << x << "," << y;
  for (int x = 42; x < 198; ++x) EXPECT_TRUE(Dotted(v.Pixel(x, 90))) << x;  // a row line, edge to edge
  for (int y = 32; y < 148; ++y) EXPECT_TRUE(Dotted(v.Pixel(120, y))) << y;  // a column line
  EXPECT_EQ(v.Pixel(100, 75), kGrey);
  EXPECT_EQ(v.Pixel(20, 90), kGrey) << "outside the grid rectangle";
  v.Command(1002);
  v.Paint();
  EXPECT_EQ(v.Pixel(120, 90), kGrey);
}

TEST_F(WarpEditor, ADraggedNodeStopsAThousandthShortOfItsNeighbour) {
  const Image source = dft::FromWA(v.image);
  const int clicks = dft::EditorView::ViewClicks();
  v.Drag(80, 60, 140, 60);  // node (0, 0) pulled past node (1, 0) at 120
  EXPECT_EQ(dft::EditorView::ViewClicks(), clicks);
  v.Paint();
  EXPECT_EQ(v.Pixel(76, 60 - 6), kGrey) << "the handle left its place";
  EXPECT_TRUE(Dotted(v.Pixel(120 - 3, 60 - 3)));
  // a press between handles goes on to the view
  v.Drag(100, 75, 100, 75, 1);
  EXPECT_EQ(dft::EditorView::ViewClicks(), clicks + 1);
  // the run with the dragged mesh equals a run over a mesh file with the offset 249 (absolute
  // 499 thousandths, the neighbour at 500) and differs from one with 250
  int kind = 1;
  LVSetParameter(h.s, v.tool, LVSP_OUTMODE, 0, &kind);
  ASSERT_EQ(LVToolExecute(h.s, v.tool, 0, 0, nullptr, nullptr), 0);
  const Image dragged = dft::FromWA(v.image);
  EXPECT_NE(dragged.v, source.v);
  for (int x : {249, 250}) {
    Image im = source;
    const std::string path = Mesh(h.dir, x);
    ASSERT_EQ(dft::Run(h, "Warp", im, [&](LVSITE *s, LVTOOLINSTANCE *t) {
                dft::Set(s, t, 0, 3), dft::Set(s, t, 1, 3);
                const char *p = path.c_str();
                LVSetParameter(s, t, 2, 0, &p);
              }, sel),
              0);
    if (x == 249) EXPECT_EQ(im.v, dragged.v);
    else EXPECT_NE(im.v, dragged.v);
  }
}

TEST_F(WarpEditor, DetailDrawsCurvedPieces) {
  auto det = [&](const char *n) {
    SetWindowTextA(v.Item(1004), n);
    v.Command(1004, EN_CHANGE);
    v.Paint();
  };
  det("4");
  v.Drag(120, 90, 120, 110);  // node (1, 1) 20 pixels down
  v.Paint();
  // the row piece from node (0, 1) at (80, 90) to the moved node at (120, 110): in four
  // pieces through the curve (at its middle 11 pixels down, not 10) ...
  EXPECT_TRUE(Dotted(v.Pixel(100, 101)));
  EXPECT_EQ(v.Pixel(100, 100), kGrey);
  // ... and with a detail of 1 one straight piece
  det("1");
  EXPECT_TRUE(Dotted(v.Pixel(100, 100)));
  EXPECT_EQ(v.Pixel(100, 101), kGrey);
}

TEST_F(WarpEditor, TheHookGoesWithTheTool) {
  EXPECT_TRUE(Dotted(v.Pixel(120, 90)));
  v.CloseTool();
  InvalidateRect(v.view, nullptr, FALSE);
  v.Paint();
  EXPECT_EQ(v.Pixel(120, 90), kGrey);
}

}  // namespace
