// Mix modes and ternary raster operations against a bitwise oracle, and pattern brushes.
#include <gtest/gtest.h>

#include "gdi_test_util.h"

using gditest::Canvas;

namespace {

// What a mix mode does to one bit of pen P and destination D, from its documented meaning.
uint32_t Rop2Oracle(int mode, uint32_t p, uint32_t d) {
  switch (mode) {
    case R2_BLACK: return 0;
    case R2_NOTMERGEPEN: return ~(p | d);
    case R2_MASKNOTPEN: return ~p & d;
    case R2_NOTCOPYPEN: return ~p;
    case R2_MASKPENNOT: return p & ~d;
    case R2_NOT: return ~d;
    case R2_XORPEN: return p ^ d;
    case R2_NOTMASKPEN: return ~(p & d);
    case R2_MASKPEN: return p & d;
    case R2_NOTXORPEN: return ~(p ^ d);
    case R2_NOP: return d;
    case R2_MERGENOTPEN: return ~p | d;
    case R2_COPYPEN: return p;
    case R2_MERGEPENNOT: return p | ~d;
    case R2_MERGEPEN: return p | d;
    default: return 0xFFFFFFFF;
  }
}

// A ternary operation, bit by bit: bit (P << 2 | S << 1 | D) of the operation's index byte.
uint32_t Rop3Oracle(DWORD rop, uint32_t p, uint32_t s, uint32_t d) {
  BYTE idx = (BYTE)(rop >> 16);
  uint32_t r = 0;
  for (int bit = 0; bit < 24; bit++) {
    int k = (int)((p >> bit & 1) << 2 | (s >> bit & 1) << 1 | (d >> bit & 1));
    r |= (uint32_t)(idx >> k & 1) << bit;
  }
  return r;
}

COLORREF FromPix(uint32_t v) { return RGB((v >> 16) & 255, (v >> 8) & 255, v & 255); }
uint32_t ToPix(COLORREF c) { return (uint32_t)GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c); }

TEST(Rop2, AllSixteenModesOnTrueColour) {
  const uint32_t pens[] = {0x000000, 0xFFFFFF, 0x12F0A5, 0x808080};
  const uint32_t dests[] = {0x000000, 0xFFFFFF, 0x5A3C0F, 0x7F8001};
  for (int mode = R2_BLACK; mode <= R2_WHITE; mode++)
    for (uint32_t p : pens)
      for (uint32_t d : dests) {
        Canvas cv(3, 1);
        SetPixel(cv.dc, 1, 0, FromPix(d));
        HPEN pen = CreatePen(PS_SOLID, 1, FromPix(p));
        HGDIOBJ old = SelectObject(cv.dc, pen);
        SetROP2(cv.dc, mode);
        MoveToEx(cv.dc, 1, 0, nullptr);
        LineTo(cv.dc, 2, 0);
        SelectObject(cv.dc, old);
        DeleteObject(pen);
        EXPECT_EQ(ToPix(GetPixel(cv.dc, 1, 0)), Rop2Oracle(mode, p, d) & 0xFFFFFF)
            << "mode " << mode << " pen " << std::hex << p << " dest " << d;
      }
}

TEST(Rop2, ModesWorkOnPaletteIndicesOfEightBitBitmaps) {
  // on a palette bitmap the mix works on indices: XOR of index 0x0F with 0xF0 is 0xFF
  Canvas cv(2, 1, 8, true, gditest::GreyTable().data(), 256);
  SetPixel(cv.dc, 0, 0, RGB(0x0F, 0x0F, 0x0F));
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0xF0, 0xF0, 0xF0));
  HGDIOBJ old = SelectObject(cv.dc, pen);
  SetROP2(cv.dc, R2_XORPEN);
  MoveToEx(cv.dc, 0, 0, nullptr);
  LineTo(cv.dc, 1, 0);
  EXPECT_EQ(((BYTE *)cv.bits)[0], 0xFF);
  // drawing the same again restores the pixel
  MoveToEx(cv.dc, 0, 0, nullptr);
  LineTo(cv.dc, 1, 0);
  EXPECT_EQ(((BYTE *)cv.bits)[0], 0x0F);
  SelectObject(cv.dc, old);
  DeleteObject(pen);
}

TEST(Rop3, EveryOperationThroughBitBlt) {
  const uint32_t P = 0x33CC5A, S = 0x0FF00F, D = 0x6699A5;
  Canvas src(1, 1), dst(1, 1);
  SetPixel(src.dc, 0, 0, FromPix(S));
  HBRUSH br = CreateSolidBrush(FromPix(P));
  HGDIOBJ old = SelectObject(dst.dc, br);
  for (int idx = 0; idx < 256; idx++) {
    DWORD rop = (DWORD)idx << 16;
    SetPixel(dst.dc, 0, 0, FromPix(D));
    ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, rop));
    EXPECT_EQ(ToPix(GetPixel(dst.dc, 0, 0)), Rop3Oracle(rop, P, S, D)) << "index " << idx;
  }
  SelectObject(dst.dc, old);
  DeleteObject(br);
}

TEST(Rop3, NamedOperations) {
  struct Case { DWORD rop; const char *name; } cases[] = {
      {SRCCOPY, "SRCCOPY"}, {SRCAND, "SRCAND"}, {SRCPAINT, "SRCPAINT"}, {SRCINVERT, "SRCINVERT"},
      {SRCERASE, "SRCERASE"}, {NOTSRCCOPY, "NOTSRCCOPY"}, {NOTSRCERASE, "NOTSRCERASE"}, {MERGECOPY, "MERGECOPY"},
      {MERGEPAINT, "MERGEPAINT"}, {PATCOPY, "PATCOPY"}, {PATPAINT, "PATPAINT"}, {PATINVERT, "PATINVERT"},
      {DSTINVERT, "DSTINVERT"}, {BLACKNESS, "BLACKNESS"}, {WHITENESS, "WHITENESS"}};
  const uint32_t P = 0xF0F0F0, S = 0xCCCCCC, D = 0xAAAAAA;
  Canvas src(1, 1), dst(1, 1);
  SetPixel(src.dc, 0, 0, FromPix(S));
  HBRUSH br = CreateSolidBrush(FromPix(P));
  HGDIOBJ old = SelectObject(dst.dc, br);
  for (auto &c : cases) {
    SetPixel(dst.dc, 0, 0, FromPix(D));
    BitBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, c.rop);
    // with P, S and D holding the truth-table columns the result spells the index byte
    EXPECT_EQ(GetPixel(dst.dc, 0, 0) & 0xFF, (c.rop >> 16) & 0xFF) << c.name;
  }
  SelectObject(dst.dc, old);
  DeleteObject(br);
}

// The striped 8 x 8 pattern of the selection outline: set bits take the background colour,
// clear bits the text colour, and the brush origin shifts the pattern.
TEST(PatternBrush, MonochromeBitmapWithOrigin) {
  const WORD rows[8] = {0xCC, 0x66, 0x33, 0x99, 0xCC, 0x66, 0x33, 0x99};
  HBITMAP pat = CreateBitmap(8, 8, 1, 1, rows);
  HBRUSH br = CreatePatternBrush(pat);
  DeleteObject(pat);  // the brush keeps its own copy
  for (int phase : {0, 3}) {
    Canvas cv(16, 8);
    SetBkColor(cv.dc, RGB(255, 255, 255));
    SetTextColor(cv.dc, RGB(0, 0, 0));
    SetBrushOrgEx(cv.dc, phase, 0, nullptr);
    HGDIOBJ old = SelectObject(cv.dc, br);
    PatBlt(cv.dc, 0, 0, 16, 8, PATCOPY);
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 16; x++) {
        int px = ((x - phase) % 8 + 8) % 8;
        bool set = rows[y] >> (7 - px) & 1;
        ASSERT_EQ(GetPixel(cv.dc, x, y), set ? RGB(255, 255, 255) : RGB(0, 0, 0)) << phase << ": " << x << "," << y;
      }
    // PATINVERT twice leaves the picture as it was
    PatBlt(cv.dc, 2, 2, 5, 3, PATINVERT);
    PatBlt(cv.dc, 2, 2, 5, 3, PATINVERT);
    EXPECT_EQ(GetPixel(cv.dc, 3, 3), (rows[3] >> (7 - ((3 - phase + 8) % 8)) & 1) ? RGB(255, 255, 255) : RGB(0, 0, 0));
    SelectObject(cv.dc, old);
  }
  DeleteObject(br);
}

TEST(PatternBrush, HatchBrushTransparentLeavesTheGaps) {
  Canvas cv(8, 8);
  cv.Clear(RGB(128, 128, 128));
  HBRUSH br = CreateHatchBrush(HS_CROSS, RGB(0, 0, 0));
  SetBkMode(cv.dc, TRANSPARENT);
  RECT r{0, 0, 8, 8};
  FillRect(cv.dc, &r, br);
  int black = 0, grey = 0;
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) (GetPixel(cv.dc, x, y) == 0 ? black : grey)++;
  EXPECT_EQ(black, 15);  // one row and one column of the 8 x 8 cell
  EXPECT_EQ(grey, 49);
  SetBkMode(cv.dc, OPAQUE);
  SetBkColor(cv.dc, RGB(255, 255, 255));
  FillRect(cv.dc, &r, br);
  EXPECT_EQ(GetPixel(cv.dc, 0, 0), RGB(255, 255, 255));
  DeleteObject(br);
}

TEST(Objects, SelectedObjectsAreNotDeletedAndStockObjectsStay) {
  Canvas cv(2, 2);
  HBRUSH br = CreateSolidBrush(RGB(1, 2, 3));
  HGDIOBJ old = SelectObject(cv.dc, br);
  // deleted while selected: it stays usable until the DC lets go of it
  EXPECT_TRUE(DeleteObject(br));
  EXPECT_EQ(GetObjectType(br), (DWORD)OBJ_BRUSH);
  Rectangle(cv.dc, 0, 0, 3, 3);
  EXPECT_EQ(GetPixel(cv.dc, 1, 1), RGB(1, 2, 3));
  SelectObject(cv.dc, old);
  EXPECT_EQ(GetObjectType(br), 0u);
  EXPECT_FALSE(DeleteObject(cv.bmp));  // a bitmap in a DC is not deleted
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_PEN)));
  EXPECT_EQ(GetObjectType(GetStockObject(BLACK_PEN)), (DWORD)OBJ_PEN);
  // a bitmap is selected into one memory DC at a time
  HDC other = CreateCompatibleDC(nullptr);
  EXPECT_EQ(SelectObject(other, cv.bmp), nullptr);
  DeleteDC(other);
  LOGBRUSH lb{};
  EXPECT_EQ(GetObjectA(GetStockObject(GRAY_BRUSH), sizeof lb, &lb), (int)sizeof lb);
  EXPECT_EQ(lb.lbColor, RGB(128, 128, 128));
}

}  // namespace
