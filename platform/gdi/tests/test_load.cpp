// Bitmaps from the program's resources and from files.
#include <gtest/gtest.h>

#include "gdi_test_util.h"

namespace {

// Reads one pixel through a temporary memory DC. The bitmap must not be selected into another DC,
// and it is deselected again so that the caller can delete it.
COLORREF At(HBITMAP b, int x, int y) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, b);
  COLORREF c = GetPixel(dc, x, y);
  SelectObject(dc, old);
  DeleteDC(dc);
  return c;
}

TEST(ResourceBitmaps, ColourBitmapFromResources) {
  HBITMAP b = LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(7));
  ASSERT_NE(b, nullptr);
  BITMAP bm{};
  GetObjectA(b, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 3);
  EXPECT_EQ(bm.bmHeight, 2);
  EXPECT_EQ(At(b, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(At(b, 2, 0), RGB(0, 0, 255));
  EXPECT_EQ(At(b, 2, 1), RGB(128, 128, 128));
  DeleteObject(b);
  // An id without a bitmap resource must give null.
  EXPECT_EQ(LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(8)), nullptr);
}

// The selection outline's brush: a monochrome resource bitmap made into a pattern brush
// takes the text and background colours of the DC it paints on.
TEST(ResourceBitmaps, MonochromeResourceMakesAPatternBrush) {
  HBITMAP b = LoadBitmapA(GetModuleHandleA(nullptr), "Pattern");
  ASSERT_NE(b, nullptr);
  BITMAP bm{};
  GetObjectA(b, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  HBRUSH br = CreatePatternBrush(b);
  // The brush has to keep its own copy of the pattern, as the bitmap is gone before anything is
  // painted.
  DeleteObject(b);
  gditest::Canvas cv(8, 8);
  SetTextColor(cv.dc, RGB(255, 0, 0));
  SetBkColor(cv.dc, RGB(0, 0, 255));
  RECT r{0, 0, 8, 8};
  FillRect(cv.dc, &r, br);
  const BYTE rows[8] = {0xCC, 0x66, 0x33, 0x99, 0xCC, 0x66, 0x33, 0x99};
  // Set bits take the background colour, clear bits the text colour, highest bit leftmost: 0xCC
  // starts with two blue pixels, then two red.
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++)
      ASSERT_EQ(GetPixel(cv.dc, x, y), (rows[y] >> (7 - x) & 1) ? RGB(0, 0, 255) : RGB(255, 0, 0)) << x << "," << y;
  DeleteObject(br);
}

TEST(BitmapFiles, FileAsDibSectionAndScaled) {
  std::string path = std::string(GDI_TEST_SOURCE_DIR) + "/rgb.bmp";
  // With a size of 0 x 0 and no LR_DEFAULTSIZE the bitmap keeps the file's own size.
  HBITMAP b = (HBITMAP)LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
  ASSERT_NE(b, nullptr);
  DIBSECTION ds{};
  EXPECT_EQ(GetObjectA(b, sizeof ds, &ds), (int)sizeof ds);
  EXPECT_EQ(ds.dsBm.bmBitsPixel, 24);
  EXPECT_EQ(At(b, 1, 0), RGB(0, 255, 0));
  DeleteObject(b);
  b = (HBITMAP)LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 6, 4, LR_LOADFROMFILE);
  ASSERT_NE(b, nullptr);
  // The last pixel of the 6 x 4 result must come from the bottom right corner of the picture,
  // which shows that it was scaled and not cropped or padded.
  EXPECT_EQ(At(b, 5, 3), RGB(128, 128, 128));
  DeleteObject(b);
  EXPECT_EQ(LoadImageA(nullptr, "/nonexistent.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
}

}  // namespace
