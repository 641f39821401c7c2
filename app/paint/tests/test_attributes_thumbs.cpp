// The shape lists' pictures: a registered shape's thumbnail from its grey file (copied at
// scale 1, box-averaged and interpolated when smaller, inverted on the button face; none for a
// colour picture ImageMagick wrote or a missing file) and the four-frame strips.
#include <gtest/gtest.h>

#include <paintattr.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

struct ShapeThumbnails : ::testing::Test {
  std::string dir;
  void SetUp() override {
    char tmpl[] = "/tmp/lvthumbsXXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    dir = tmpl;
    PaintSetProgramDir(dir.c_str());
  }
  void TearDown() override {
    PaintSetProgramDir(nullptr);
    std::system(("rm -rf '" + dir + "'").c_str());
  }
  // A grey shape file as the shape list writes them: the left `black` columns 0, the rest 255.
  void Shape(int w, int h, int black, const std::string &file) {
    ZkWA2000::WA *wa = new ZkWA2000::WA(8, w, h, nullptr, true);
    {
      auto acc = wa->GetAccess();
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) acc->GetWriteRow(y)[x] = BYTE(x < black ? 0 : 255);
    }
    ASSERT_TRUE(WriteImageFile(wa, (dir + "/" + file).c_str()));
    wa->Release();
  }
  void Magick(const std::string &args, const std::string &file) {
    ASSERT_EQ(std::system(("convert " + args + "'" + dir + "/" + file + "' 2>/dev/null").c_str()), 0);
  }
};

// The colour at x, y of a bitmap (y from the top).
COLORREF ThPixel(HBITMAP b, int x, int y) {
  HDC dc = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, b);
  COLORREF c = ::GetPixel(dc, x, y);
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  return c;
}

}  // namespace

TEST_F(ShapeThumbnails, TheShapeSitsSixPixelsInInvertedOnTheButtonFace) {
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
  // 20 x 10, the left half black: at 32 the inner square is 20, so it is copied pixel for pixel
  Shape(20, 10, 10, "half.bmp");
  FMItem item;
  item.file = "half.bmp";
  HBITMAP t = RenderShapeThumbnail(&item, 32, 32, TRUE);
  ASSERT_TRUE(t);
  BITMAP bm = {};
  ASSERT_TRUE(::GetObjectA(t, sizeof bm, &bm));
  EXPECT_EQ(bm.bmWidth, 32);
  EXPECT_EQ(bm.bmHeight, 32);
  // rows 6..15 from the bottom (top-down 16..25); black shape pixels give the face, white black
  const struct {
    int x, y;
    COLORREF want;
  } cases[] = {{6, 25, face}, {15, 20, face}, {16, 20, RGB(0, 0, 0)}, {25, 16, RGB(0, 0, 0)},
               {26, 20, face},  {20, 26, face}, {20, 15, face},       {2, 2, face}};
  for (const auto &c : cases) EXPECT_EQ(ThPixel(t, c.x, c.y), c.want) << c.x << "," << c.y;
  ::DeleteObject(t);
  // 40 x 40 shrunk into 20 x 20: the halves stay apart away from their border
  Shape(40, 40, 20, "big.bmp");
  item.file = "big.bmp";
  t = RenderShapeThumbnail(&item, 32, 32, FALSE);
  ASSERT_TRUE(t);
  EXPECT_EQ(ThPixel(t, 8, 16), RGB(0, 0, 0)) << "not inverted: black stays black";
  EXPECT_EQ(ThPixel(t, 23, 16), face);
  ::DeleteObject(t);
  // a colour picture or a missing file: none
  Magick("-size 8x8 xc:red -type TrueColor BMP3:", "red.bmp");
  for (const char *f : {"red.bmp", "none.bmp"}) {
    item.file = f;
    EXPECT_EQ(RenderShapeThumbnail(&item, 32, 32, TRUE), nullptr) << f;
  }
  item.file = "";
}

TEST(ShapeStrips, FourFramesOfTheBitmapCentredOnTheButtonFace) {
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
  HDC screen = ::GetDC(nullptr);
  HBITMAP red = ::CreateCompatibleBitmap(screen, 10, 10);
  ::ReleaseDC(nullptr, screen);
  HDC dc = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, red);
  RECT all{0, 0, 10, 10};
  HBRUSH br = ::CreateSolidBrush(RGB(255, 0, 0));
  ::FillRect(dc, &all, br);
  ::DeleteObject(br);
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  HBITMAP strip = MakeComboImageStrip(red, 32, 32);
  ASSERT_TRUE(strip);
  BITMAP bm = {};
  ::GetObjectA(strip, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 128);
  EXPECT_EQ(bm.bmHeight, 32);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(ThPixel(strip, 32 * k + 11, 11), RGB(255, 0, 0)) << k;
    EXPECT_EQ(ThPixel(strip, 32 * k + 20, 20), RGB(255, 0, 0)) << k;
    EXPECT_EQ(ThPixel(strip, 32 * k + 10, 10), face) << k;
    EXPECT_EQ(ThPixel(strip, 32 * k + 21, 21), face) << k;
  }
  // on the button face a black-on-white picture keeps its black and turns its white to the face
  HBITMAP laid = MakeButtonFaceBitmap(red);
  ASSERT_TRUE(laid);
  EXPECT_EQ(ThPixel(laid, 5, 5), RGB(GetRValue(face) & 255, 0, 0));
  ::DeleteObject(laid);
  ::DeleteObject(strip);
  ::DeleteObject(red);
}
