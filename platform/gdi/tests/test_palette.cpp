// Palettes: nearest colours, the system palette of a palette display and animation.
#include <gtest/gtest.h>

#include <vector>

#include "gdi_test_util.h"

namespace {

// LOGPALETTE declares one entry, so the others need room behind it in a byte buffer. The buffer
// can go on return because CreatePalette copies the entries; the caller owns the handle.
HPALETTE MakePalette(std::vector<PALETTEENTRY> e) {
  std::vector<BYTE> buf(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * e.size());
  auto *lp = (LOGPALETTE *)buf.data();
  lp->palVersion = 0x300;
  lp->palNumEntries = (WORD)e.size();
  for (size_t i = 0; i < e.size(); i++) lp->palPalEntry[i] = e[i];
  return CreatePalette(lp);
}

// Each test of this fixture runs on an 8-bit palette display, and the 24-bit description is put
// back afterwards even when an assertion ends the test early.
struct PaletteDisplay : testing::Test {
  void SetUp() override { LvSetDisplayDescription(8, TRUE, 96, 96, 640, 480); }
  void TearDown() override { LvSetDisplayDescription(24, FALSE, 96, 96, 1024, 768); }
};

TEST(Palette, NearestIndexTakesTheFirstOfEqualDistances) {
  HPALETTE p = MakePalette({{0, 0, 0, 0}, {255, 255, 255, 0}, {255, 0, 0, 0}, {200, 0, 0, 0}, {2, 0, 0, 0}});
  // RGB(1, 0, 0) is one step from both entry 0 and entry 4, and the lower index wins; RGB(3, 0, 0)
  // is one step from entry 4 but three from entry 0.
  struct { COLORREF c; UINT want; } cases[] = {{RGB(190, 10, 0), 3}, {RGB(250, 250, 250), 1}, {RGB(240, 0, 0), 2},
                                               {RGB(1, 0, 0), 0}, {RGB(0, 0, 0), 0}, {RGB(3, 0, 0), 4}};
  for (auto c : cases) EXPECT_EQ(GetNearestPaletteIndex(p, c.c), c.want) << std::hex << c.c;
  EXPECT_EQ(GetNearestPaletteIndex(nullptr, 0), CLR_INVALID);
  PALETTEENTRY e[5];
  EXPECT_EQ(GetPaletteEntries(p, 3, 5, e), 2u);  // only what is there
  EXPECT_EQ(e[0].peRed, 200);
  // Without a buffer the call returns the palette's size.
  EXPECT_EQ(GetPaletteEntries(p, 0, 0, nullptr), 5u);
  DeleteObject(p);
  // The palette version must be 0x300, so this otherwise valid one is refused.
  LOGPALETTE bad{0x200, 1, {{0, 0, 0, 0}}};
  EXPECT_EQ(CreatePalette(&bad), nullptr);
}

TEST(Palette, PaletteIndexColoursUseTheSelectedPalette) {
  gditest::Canvas cv(2, 1);
  HPALETTE p = MakePalette({{10, 20, 30, 0}, {40, 50, 60, 0}});
  HPALETTE old = SelectPalette(cv.dc, p, FALSE);
  SetPixel(cv.dc, 0, 0, PALETTEINDEX(1));
  EXPECT_EQ(GetPixel(cv.dc, 0, 0), RGB(40, 50, 60));
  // The palette has to leave the DC before DeleteObject can succeed.
  SelectPalette(cv.dc, old, FALSE);
  EXPECT_TRUE(DeleteObject(p));
}

TEST_F(PaletteDisplay, RealizeFillsTheFreeSlotsAndCollapsesStaticColours) {
  HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  EXPECT_EQ(GetDeviceCaps(screen, SIZEPALETTE), 256);
  EXPECT_EQ(GetDeviceCaps(screen, NUMRESERVED), 20);
  PALETTEENTRY sys[256];
  ASSERT_EQ(GetSystemPaletteEntries(screen, 0, 256, sys), 256u);
  EXPECT_EQ(sys[249].peRed, 255);  // the static red
  EXPECT_EQ(sys[7].peGreen, 192);
  HPALETTE p = MakePalette({{255, 0, 0, 0}, {1, 2, 3, 0}, {4, 5, 6, 0}});
  SelectPalette(screen, p, FALSE);
  // Only the two new colours take slots: (1, 2, 3) goes to 10 and (4, 5, 6) to 11, the first ones
  // after the low static colours.
  EXPECT_EQ(RealizePalette(screen), 2u);  // red is already there
  GetSystemPaletteEntries(screen, 0, 256, sys);
  EXPECT_EQ(sys[10].peRed, 1);
  EXPECT_EQ(sys[11].peBlue, 6);
  EXPECT_EQ(RealizePalette(screen), 0u);  // realized again: nothing changes
  // a second palette realized in the background keeps the first one's colours
  HDC other = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  HPALETTE q = MakePalette({{7, 8, 9, 0}, {1, 2, 3, 0}});
  SelectPalette(other, q, TRUE);
  // (1, 2, 3) is found in slot 10, so just (7, 8, 9) is added, in the next free slot, 12.
  EXPECT_EQ(RealizePalette(other), 1u);
  GetSystemPaletteEntries(screen, 0, 256, sys);
  EXPECT_EQ(sys[10].peRed, 1);
  EXPECT_EQ(sys[12].peRed, 7);
  // a bitmap compatible with the display shows through the system palette
  HBITMAP b = CreateCompatibleBitmap(screen, 2, 1);
  HDC m = CreateCompatibleDC(screen);
  HGDIOBJ ob = SelectObject(m, b);
  SetPixel(m, 0, 0, RGB(4, 5, 6));
  // The colour comes back exactly since slot 11 holds it; an 8-bit bitmap could otherwise only
  // give the nearest one.
  EXPECT_EQ(GetPixel(m, 0, 0), RGB(4, 5, 6));
  SelectObject(m, ob);
  DeleteObject(b);
  DeleteDC(m);
  // Both DCs get the stock palette back so that neither p nor q is still selected when deleted.
  SelectPalette(other, (HPALETTE)GetStockObject(DEFAULT_PALETTE), FALSE);
  SelectPalette(screen, (HPALETTE)GetStockObject(DEFAULT_PALETTE), FALSE);
  DeleteObject(q);
  DeleteObject(p);
  DeleteDC(other);
  DeleteDC(screen);
}

TEST_F(PaletteDisplay, AnimationChangesReservedEntriesOnly) {
  HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  HPALETTE p = MakePalette({{100, 0, 0, PC_RESERVED}, {0, 100, 0, 0}});
  SelectPalette(screen, p, FALSE);
  EXPECT_EQ(RealizePalette(screen), 2u);
  PALETTEENTRY in[2] = {{1, 1, 1, 0}, {2, 2, 2, 0}};
  // The call succeeds although entry 1 lacks PC_RESERVED; that entry is passed over and keeps its
  // green of 100.
  EXPECT_TRUE(AnimatePalette(p, 0, 2, in));
  PALETTEENTRY e[2];
  GetPaletteEntries(p, 0, 2, e);
  EXPECT_EQ(e[0].peRed, 1);
  EXPECT_EQ(e[1].peGreen, 100);
  PALETTEENTRY sys[2];
  // The two entries were realized into slots 10 and 11. The animated colour shows there without
  // another RealizePalette.
  GetSystemPaletteEntries(screen, 10, 2, sys);
  EXPECT_EQ(sys[0].peRed, 1);
  EXPECT_EQ(sys[1].peGreen, 100);
  SelectPalette(screen, (HPALETTE)GetStockObject(DEFAULT_PALETTE), FALSE);
  DeleteObject(p);
  DeleteDC(screen);
}

TEST(Palette, TrueColourDisplayHasNoSystemPalette) {
  LvSetDisplayDescription(16, TRUE, 96, 96, 640, 480);  // only 8-bit displays use palettes
  HDC screen = CreateICA("DISPLAY", nullptr, nullptr, nullptr);
  EXPECT_EQ(GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE, 0);
  EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 16);
  PALETTEENTRY e[4];
  EXPECT_EQ(GetSystemPaletteEntries(screen, 0, 4, e), 0u);
  DeleteDC(screen);
  // This test does not use the fixture, so it puts the description back itself.
  LvSetDisplayDescription(24, FALSE, 96, 96, 1024, 768);
}

}  // namespace
