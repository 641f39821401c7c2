// Bitmaps: DIB sections of every depth, the DIB calls, block transfers and PNG output.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gdi_test_util.h"

using gditest::Canvas;

namespace {

// Where a pixel lies in the bits of a DIB section: row stride and byte offset.
size_t Offset(int x, int y, int w, int h, int bpp, bool topDown) {
  // Rows are padded to whole 32-bit units: 13 pixels of 24 bits are 312 bits, (312 + 31) / 32 * 4
  // = 40 bytes for 39 bytes of pixels.
  size_t stride = ((size_t)w * bpp + 31) / 32 * 4;
  // A bottom-up DIB keeps the lowest picture row first, so y = 1 of 5 rows lies in memory row 3.
  int row = topDown ? y : h - 1 - y;
  // Below 8 bits the division rounds down to the byte that holds the pixel: x = 3 at 4 bits gives
  // byte 12 / 8 = 1, shared with pixel 2.
  return row * stride + (size_t)x * bpp / 8;
}

TEST(DibSection, MemoryLayoutOfEveryDepth) {
  const RGBQUAD mono[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  struct Case { int bpp; bool topDown; } cases[] = {{1, false}, {1, true}, {4, false}, {4, true}, {8, false},
                                                    {8, true},  {16, false}, {16, true}, {24, false}, {24, true},
                                                    {32, false}, {32, true}};
  for (auto c : cases) {
    // Width 13 leaves padding at the end of the row at every depth here but 32, and with height 5
    // row 1 is stored as row 1 or row 3, so a wrong stride or orientation moves the white pixel to
    // another byte.
    const int w = 13, h = 5;
    auto grey = gditest::GreyTable();
    std::vector<RGBQUAD> grey16(16);
    // Steps of 17 spread 16 greys over the full range: index 15 is 15 * 17 = 255, white, like the
    // last index of the other two tables.
    for (int i = 0; i < 16; i++) grey16[i] = {(BYTE)(i * 17), (BYTE)(i * 17), (BYTE)(i * 17), 0};
    const RGBQUAD *tab = c.bpp == 1 ? mono : c.bpp == 4 ? grey16.data() : c.bpp == 8 ? grey.data() : nullptr;
    // 1 << bpp is the full table size, 2, 16 or 256 entries; the deeper formats take no table.
    Canvas cv(w, h, c.bpp, c.topDown, tab, c.bpp <= 8 ? 1 << c.bpp : 0);
    ASSERT_NE(cv.bits, nullptr) << c.bpp;
    // Index 0 is black in all three tables, so zeroed bits are a black picture at every depth, and
    // the checks below can compare whole bytes.
    std::memset(cv.bits, 0, ((size_t)w * c.bpp + 31) / 32 * 4 * h);
    // white at (3, 1): where the bytes change tells the orientation and packing
    SetPixel(cv.dc, 3, 1, RGB(255, 255, 255));
    const BYTE *b = (const BYTE *)cv.bits;
    size_t off = Offset(3, 1, w, h, c.bpp, c.topDown);
    switch (c.bpp) {
      // The leftmost pixel is the highest bit, so x = 3 is bit 7 - 3 = 4, which is 0x10. Comparing
      // the whole byte also shows that the neighbours stayed 0.
      case 1: EXPECT_EQ(b[off], 0x10) << "bit 4 from the left"; break;
      case 4: EXPECT_EQ(b[off] & 0x0F, 15) << "odd pixel in the low nibble"; break;
      case 8: EXPECT_EQ(b[off], 255); break;
      // The low byte comes first; white sets all three 5-bit fields and leaves the top bit clear,
      // hence 0x7FFF and not 0xFFFF.
      case 16: EXPECT_EQ(b[off] | b[off + 1] << 8, 0x7FFF) << "5-5-5"; break;
      case 24: EXPECT_EQ(b[off] & b[off + 1] & b[off + 2], 255); break;
      case 32: EXPECT_EQ(b[off] & b[off + 1] & b[off + 2], 255); break;
    }
    EXPECT_EQ(GetPixel(cv.dc, 3, 1), RGB(255, 255, 255)) << c.bpp;
    EXPECT_EQ(GetPixel(cv.dc, 4, 1), RGB(0, 0, 0));
    DIBSECTION ds{};
    // For a DIB section GetObject can fill the larger DIBSECTION, and its return value is the
    // number of bytes written; a plain bitmap would only yield a BITMAP.
    ASSERT_EQ(GetObjectA(cv.bmp, sizeof ds, &ds), (int)sizeof ds);
    EXPECT_EQ(ds.dsBm.bmBitsPixel, c.bpp);
    // The sign of the height must survive, as it is what tells a top-down section from a bottom-up
    // one.
    EXPECT_EQ(ds.dsBmih.biHeight, c.topDown ? -h : h);
    EXPECT_EQ(ds.dsBm.bmBits, cv.bits);
  }
}

TEST(DibSection, RefusesBadHeaders) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = 4;
  bi.bmiHeader.biHeight = 4;
  bi.bmiHeader.biPlanes = 1;
  void *bits = nullptr;
  for (int bpp : {0, 2, 7, 48}) {
    bi.bmiHeader.biBitCount = (WORD)bpp;
    EXPECT_EQ(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr) << bpp;
  }
  // The depth is valid from here on, so that the width is the only thing left to refuse.
  bi.bmiHeader.biBitCount = 24;
  bi.bmiHeader.biWidth = 0;
  EXPECT_EQ(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  // One row would take 300000 bytes and the four rows 1.2 million, far from overflowing 32 bits,
  // so the refusal expected here rests on the width itself.
  bi.bmiHeader.biWidth = 100000;
  EXPECT_EQ(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  bi.bmiHeader.biWidth = 4;
  // The width is good again; run-length data has no fixed place for a pixel, so a DIB section
  // cannot hold it.
  bi.bmiHeader.biCompression = BI_RLE8;
  EXPECT_EQ(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  EXPECT_EQ(bits, nullptr);
}

TEST(DibCalls, GetAndSetDIBitsConvertBetweenDepths) {
  Canvas cv(3, 2, 32);
  const COLORREF px[2][3] = {{RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)},
                             {RGB(0, 0, 0), RGB(255, 255, 255), RGB(128, 128, 128)}};
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 3; x++) SetPixel(cv.dc, x, y, px[y][x]);
  SelectObject(cv.dc, cv.old);  // GetDIBits wants the bitmap out of any DC
  // the header alone
  BITMAPINFO info{};
  // With biBitCount left at 0 and no buffer, GetDIBits fills in the header from the bitmap instead
  // of copying pixels.
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  EXPECT_EQ(GetDIBits(cv.dc, cv.bmp, 0, 0, nullptr, &info, DIB_RGB_COLORS), 2);
  EXPECT_EQ(info.bmiHeader.biWidth, 3);
  EXPECT_EQ(info.bmiHeader.biBitCount, 32);
  // 24-bit bottom-up copy: rows padded to four bytes, the last row first
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = 3;
  bi.bmiHeader.biHeight = 2;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  // Three pixels of 3 bytes are 9 bytes, padded to 12 a row. Starting from zeros matters because
  // the comparison below covers the padding too.
  BYTE buf[2 * 12] = {};
  ASSERT_EQ(GetDIBits(cv.dc, cv.bmp, 0, 2, buf, &bi, DIB_RGB_COLORS), 2);
  // Bytes run blue, green, red: the red pixel at (0, 0) is 0, 0, 255 and opens the second memory
  // row.
  const BYTE want[24] = {0, 0, 0, 255, 255, 255, 128, 128, 128, 0, 0, 0,  // bottom row first
                         0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(buf, want, sizeof want), 0);
  // and back in, one scan line at a time counted from the bottom
  Canvas other(3, 2, 24, true);
  SelectObject(other.dc, other.old);
  EXPECT_EQ(SetDIBits(other.dc, other.bmp, 1, 1, buf + 12, &bi, DIB_RGB_COLORS), 1);
  SelectObject(other.dc, other.bmp);
  EXPECT_EQ(GetPixel(other.dc, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(other.dc, 2, 0), RGB(0, 0, 255));
  // Row 1 was not sent, so it must still be black.
  EXPECT_EQ(GetPixel(other.dc, 0, 1), RGB(0, 0, 0));
  SelectObject(cv.dc, cv.bmp);
}

TEST(DibCalls, StretchDIBitsFlipsBottomUpSourcesAndScales) {
  // a 2 x 2 bottom-up 8-bit DIB: memory row 0 is the bottom row
  struct {
    // BITMAPINFO declares a single colour, so this struct lays out the header with the four table
    // entries directly behind it.
    BITMAPINFOHEADER h;
    RGBQUAD c[4];
  } bi{};
  bi.h.biSize = sizeof(BITMAPINFOHEADER);
  bi.h.biWidth = 2;
  bi.h.biHeight = 2;
  bi.h.biPlanes = 1;
  bi.h.biBitCount = 8;
  // A count of 0 would mean the full 256 entries for 8 bits, which would be read past the end of
  // this struct.
  bi.h.biClrUsed = 4;
  bi.c[0] = {0, 0, 255, 0};      // red
  bi.c[1] = {0, 255, 0, 0};      // green
  bi.c[2] = {255, 0, 0, 0};      // blue
  bi.c[3] = {255, 255, 255, 0};  // white
  // Each row is two indices and two padding bytes. Red and green form the bottom row, blue and
  // white the top one.
  const BYTE bits[8] = {0, 1, 0, 0, 2, 3, 0, 0};
  Canvas cv(4, 4);
  // The result counts the source's scan lines, 2, not the 4 rows drawn.
  EXPECT_EQ(StretchDIBits(cv.dc, 0, 0, 4, 4, 0, 0, 2, 2, bits, (const BITMAPINFO *)&bi, DIB_RGB_COLORS, SRCCOPY), 2);
  EXPECT_EQ(GetPixel(cv.dc, 0, 0), RGB(0, 0, 255));  // top left: blue (memory row 1)
  // At double size each source pixel covers a 2 x 2 block, so (1, 1) still belongs to the top left
  // one.
  EXPECT_EQ(GetPixel(cv.dc, 1, 1), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(cv.dc, 3, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(cv.dc, 0, 3), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(cv.dc, 3, 3), RGB(0, 255, 0));
  // a negative destination width mirrors
  StretchDIBits(cv.dc, 4, 0, -4, 4, 0, 0, 2, 2, bits, (const BITMAPINFO *)&bi, DIB_RGB_COLORS, SRCCOPY);
  // The top row, blue then white, now reads white then blue; the bottom row likewise ends in red
  // at the right.
  EXPECT_EQ(GetPixel(cv.dc, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(cv.dc, 3, 3), RGB(255, 0, 0));
  // SetDIBitsToDevice: the source origin counts from the bottom-left corner
  cv.Clear(RGB(0, 0, 0));
  // Source x = 1, y = 0 is the second pixel of the bottom row, index 1, green. Counting from the
  // top would give white.
  SetDIBitsToDevice(cv.dc, 1, 1, 1, 1, 1, 0, 0, 2, bits, (const BITMAPINFO *)&bi, DIB_RGB_COLORS);
  EXPECT_EQ(GetPixel(cv.dc, 1, 1), RGB(0, 255, 0));
}

TEST(Blits, MonochromeConversionsUseTextAndBackgroundColours) {
  // colour to monochrome: pixels of the source's background colour become 1 (white)
  Canvas src(4, 1);
  src.Clear(RGB(10, 20, 30));
  SetPixel(src.dc, 1, 0, RGB(200, 0, 0));
  // For this direction the background colour is taken from the source DC; the monochrome DC's own
  // colours play no part.
  SetBkColor(src.dc, RGB(10, 20, 30));
  HDC mdc = CreateCompatibleDC(nullptr);
  HBITMAP mono = CreateBitmap(4, 1, 1, 1, nullptr);
  HGDIOBJ old = SelectObject(mdc, mono);
  BitBlt(mdc, 0, 0, 4, 1, src.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(mdc, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(mdc, 1, 0), RGB(0, 0, 0));
  // monochrome to colour: 0 takes the text colour, 1 the background colour of the target
  Canvas dst(4, 1);
  // For this direction the colours come from the destination DC. Pixel 0 of the mask is 1 and
  // takes the background colour, pixel 1 is 0 and takes the text colour.
  SetTextColor(dst.dc, RGB(1, 2, 3));
  SetBkColor(dst.dc, RGB(4, 5, 6));
  BitBlt(dst.dc, 0, 0, 4, 1, mdc, 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(dst.dc, 0, 0), RGB(4, 5, 6));
  EXPECT_EQ(GetPixel(dst.dc, 1, 0), RGB(1, 2, 3));
  // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
  SelectObject(mdc, old);
  DeleteObject(mono);
  DeleteDC(mdc);
}

TEST(Blits, OverlappingCopyAndClippedSource) {
  Canvas cv(6, 1);
  for (int x = 0; x < 6; x++) SetPixel(cv.dc, x, 0, RGB(x * 10, 0, 0));
  // a copy within one bitmap, as scrolling does
  BitBlt(cv.dc, 1, 0, 4, 1, cv.dc, 0, 0, SRCCOPY);
  // Columns 1 to 4 must hold 0, 10, 20, 30. A plain left-to-right copy would read pixels it had
  // just overwritten and smear the first 0 over all four.
  for (int x = 1; x < 5; x++) EXPECT_EQ(GetRValue(GetPixel(cv.dc, x, 0)), (x - 1) * 10) << x;
  // source pixels beyond the source bitmap leave the destination alone
  Canvas small(2, 1);
  small.Clear(RGB(0, 0, 0));
  cv.Clear(RGB(255, 255, 255));
  BitBlt(cv.dc, 0, 0, 6, 1, small.dc, 0, 0, SRCCOPY);
  // Column 1 is the last with a source pixel, column 2 the first without.
  EXPECT_EQ(GetPixel(cv.dc, 1, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(cv.dc, 2, 0), RGB(255, 255, 255));
}

// Unstretched true-colour copies, whatever the rows' order, padding, clip and overlap:
// every pixel as a pixel-by-pixel copy gives it.
TEST(Blits, StraightTrueColourCopiesPixelByPixel) {
  struct Case {
    const char *name;
    int sbpp, dbpp;
    bool sTop, dTop;
    int w;                   // of both bitmaps (8: rows without padding at 24 bits)
    int dx, dy, cx, cy, sx, sy;
    bool clip, same, dib;    // two-rectangle clip; copy within one bitmap; StretchDIBits
  } cases[] = {
      {"24/24 whole, bottom-up", 24, 24, false, false, 8, 0, 0, 8, 6, 0, 0, false, false, false},
      {"24/24 whole, top-down", 24, 24, true, true, 8, 0, 0, 8, 6, 0, 0, false, false, false},
      {"24/24 padded rows", 24, 24, false, false, 7, 0, 0, 7, 6, 0, 0, false, false, false},
      {"24/24 mixed order", 24, 24, true, false, 8, 0, 0, 8, 6, 0, 0, false, false, false},
      {"32/32 offsets past the source", 32, 32, true, true, 8, 2, 1, 8, 6, -1, 2, false, false, false},
      {"24/32 shifted", 24, 32, false, true, 7, 1, 2, 5, 3, 2, 0, false, false, false},
      {"24/32 clipped", 24, 32, false, true, 8, 0, 0, 8, 6, 0, 0, true, false, false},
      {"32/32 clipped whole", 32, 32, true, true, 8, 0, 0, 8, 6, 0, 0, true, false, false},
      {"24 scroll down", 24, 24, false, false, 7, 0, 1, 7, 5, 0, 0, false, true, false},
      {"32 scroll left", 32, 32, true, true, 8, 0, 0, 6, 6, 2, 0, false, true, false},
      {"StretchDIBits 24/32", 24, 32, false, true, 7, 1, 0, 6, 6, 0, 1, false, false, true},
      {"StretchDIBits 24/24 whole", 24, 24, false, false, 8, 0, 0, 8, 6, 0, 0, false, false, true},
      {"24/32 wide rows", 24, 32, false, true, 45, 3, 1, 41, 5, 1, 0, false, false, false},
      {"24/32 wide rows, clipped", 24, 32, true, true, 45, 0, 0, 45, 6, 0, 0, true, false, false},
  };
  const int h = 6;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Canvas dst(c.w, h, c.dbpp, c.dTop), srcCanvas(c.w, h, c.sbpp, c.sTop);
    // For a copy within one bitmap the source is the destination itself, and srcCanvas goes
    // unused.
    Canvas &src = c.same ? dst : srcCanvas;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < c.w; x++) {
        // In the 45-pixel rows red passes 255 and wraps in the RGB macro, but 30 * x repeats
        // modulo 256 only after 128 columns, so each column keeps its own red.
        SetPixel(src.dc, x, y, RGB(x * 30 + 1, y * 40 + 2, x * 7 + y * 11 + 3));
        // Source reds are odd even after wrapping, so the even 250 marks a pixel that was not
        // copied.
        if (!c.same) SetPixel(dst.dc, x, y, RGB(250, 250 - x, 250 - y));
      }
    std::vector<std::vector<COLORREF>> before(h, std::vector<COLORREF>(c.w)), from = before;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < c.w; x++) {
        // Both pictures are read before the copy: an overlapping copy overwrites its own source,
        // and reading back gives the colours as each depth stores them.
        before[y][x] = GetPixel(dst.dc, x, y);
        from[y][x] = GetPixel(src.dc, x, y);
      }
    // This mirrors the region built below. Region rectangles leave out their right and bottom
    // edges, so (0, 0, 3, 4) covers columns 0 to 2 and rows 0 to 3.
    auto clipped = [&](int x, int y) { return c.clip && !((x < 3 && y < 4) || (x >= 5 && x < 8 && y >= 2)); };
    if (c.clip) {
      HRGN a = CreateRectRgn(0, 0, 3, 4), b = CreateRectRgn(5, 2, 8, 6);
      CombineRgn(a, a, b, RGN_OR);
      // The DC takes a copy of the region, so both handles can be deleted at once.
      SelectClipRgn(dst.dc, a);
      DeleteObject(a);
      DeleteObject(b);
    }
    if (c.dib) {
      BITMAPINFO bi{};
      bi.bmiHeader.biSize = sizeof bi.bmiHeader;
      bi.bmiHeader.biWidth = c.w;
      bi.bmiHeader.biHeight = c.sTop ? -h : h;
      bi.bmiHeader.biPlanes = 1;
      bi.bmiHeader.biBitCount = (WORD)c.sbpp;
      // the source rectangle counts its rows from the bottom of a bottom-up DIB
      int ys = c.sTop ? c.sy : h - (c.sy + c.cy);
      // In the 24/32 case sy = 1 and cy = 6 give ys = 6 - 7 = -1: the rectangle hangs one row
      // below the picture, and destination row 5 must stay as it was.
      StretchDIBits(dst.dc, c.dx, c.dy, c.cx, c.cy, c.sx, ys, c.cx, c.cy, src.bits, &bi, DIB_RGB_COLORS, SRCCOPY);
    } else {
      BitBlt(dst.dc, c.dx, c.dy, c.cx, c.cy, src.dc, c.sx, c.sy, SRCCOPY);
    }
    SelectClipRgn(dst.dc, nullptr);  // GetPixel reads only inside the clip
    for (int y = 0; y < h; y++)
      for (int x = 0; x < c.w; x++) {
        // Going back from destination to source finds the pixels without a source: with dx = 2 and
        // sx = -1, column 2 maps to -1 and is kept, column 3 maps to 0 and is copied.
        int sx = x - c.dx + c.sx, sy = y - c.dy + c.sy;
        bool copied = x >= c.dx && x < c.dx + c.cx && y >= c.dy && y < c.dy + c.cy && sx >= 0 && sx < c.w && sy >= 0 &&
                      sy < h && !clipped(x, y);
        ASSERT_EQ(GetPixel(dst.dc, x, y), copied ? from[sy][sx] : before[y][x]) << x << "," << y;
      }
    // the unused byte of 32-bit pixels made from 24-bit ones is 0
    if (c.sbpp == 24 && c.dbpp == 32) {
      // 32-bit rows have no padding, so w * h pixels lie back to back. The loop takes in pixels
      // the copy left alone as well.
      for (int i = 0; i < c.w * h; i++) ASSERT_EQ(((BYTE *)dst.bits)[i * 4 + 3], 0) << i;
    }
  }
}

TEST(Blits, CompatibleBitmapFollowsTheDisplayDescription) {
  struct Case { int bpp; BOOL pal; int want; } cases[] = {{4, FALSE, 4}, {8, TRUE, 8}, {8, FALSE, 8}, {16, FALSE, 16},
                                                          {24, FALSE, 24}, {32, FALSE, 32}, {15, TRUE, 16}};
  for (auto c : cases) {
    // The description has to be set before the DC is created, as each round checks the DC against
    // its own case.
    LvSetDisplayDescription(c.bpp, c.pal, 96, 96, 800, 600);
    HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    HBITMAP b = CreateCompatibleBitmap(screen, 5, 5);
    BITMAP bm{};
    GetObjectA(b, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, c.want);
    EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), c.want);
    bool pal = c.pal && c.want == 8;
    EXPECT_EQ((GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE) != 0, pal);
    EXPECT_EQ(GetDeviceCaps(screen, SIZEPALETTE), pal ? 256 : 0);
    // A palette display reports its 20 static colours, other displays of up to 8 bits report 2 to
    // the power of the depth, and deeper ones -1.
    EXPECT_EQ(GetDeviceCaps(screen, NUMCOLORS), c.want <= 8 ? (pal ? 20 : 1 << c.want) : -1);
    EXPECT_EQ(GetDeviceCaps(screen, HORZRES), 800);
    DeleteObject(b);
    DeleteDC(screen);
  }
  LvSetDisplayDescription(24, FALSE, 120, 120, 1024, 768);
  HDC ic = CreateICA("DISPLAY", nullptr, nullptr, nullptr);
  EXPECT_EQ(GetDeviceCaps(ic, LOGPIXELSX), 120);
  EXPECT_EQ(GetDeviceCaps(ic, TECHNOLOGY), DT_RASDISPLAY);
  DeleteDC(ic);
  LvSetDisplayDescription(24, FALSE, 96, 96, 1024, 768);
}

TEST(Printer, PagesAreDrawnIntoMemory) {
  LvSetPrinterDescription(300, 200, 300, 300);
  HDC p = CreateDCA("WINSPOOL", "Test printer", nullptr, nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(GetDeviceCaps(p, TECHNOLOGY), DT_RASPRINTER);
  EXPECT_EQ(GetDeviceCaps(p, LOGPIXELSY), 300);
  EXPECT_EQ(GetDeviceCaps(p, PHYSICALWIDTH), 300);
  DOCINFOA di{sizeof di, "doc", nullptr, nullptr, 0};
  EXPECT_GT(StartDocA(p, &di), 0);
  EXPECT_GT(StartPage(p), 0);
  RECT r{10, 10, 20, 20};
  FillRect(p, &r, (HBRUSH)GetStockObject(BLACK_BRUSH));
  EXPECT_GT(EndPage(p), 0);
  EXPECT_GT(EndDoc(p), 0);
  // The page is fetched after the document has ended but read before DeleteDC(p).
  HBITMAP page = LvGetPrinterPage(p);
  HDC m = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(m, page);
  // The square covers 10 to 19 in both directions, so (15, 15) is inside and (25, 15) shows bare
  // white paper.
  EXPECT_EQ(GetPixel(m, 15, 15), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(m, 25, 15), RGB(255, 255, 255));
  SelectObject(m, old);
  DeleteDC(m);
  DeleteDC(p);
  LvSetPrinterDescription(2480, 3508, 300, 300);
}

// The PNG helper, read back by an independent tool.
TEST(Png, ReadBackByImageMagick) {
  if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick not installed";
  // The temporary table lives until the end of this statement, long enough because Canvas copies
  // the colours in its constructor. The rows are bottom-up, so an upside-down file would fail.
  Canvas cv(3, 2, 8, false, gditest::GreyTable().data(), 256);
  SetPixel(cv.dc, 0, 0, RGB(10, 10, 10));
  SetPixel(cv.dc, 2, 1, RGB(200, 200, 200));
  std::string path = testing::TempDir() + "lvgdi_png_test.png";
  ASSERT_TRUE(LvSaveDCPNG(cv.dc, path.c_str()));
  // The txt: output has one line a pixel with its position and colour, and -depth 8 keeps the
  // values in 0 to 255.
  std::string cmd = "convert '" + path + "' -depth 8 txt:- 2>/dev/null";
  FILE *f = popen(cmd.c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::string out;
  char line[256];
  while (fgets(line, sizeof line, f)) out += line;
  pclose(f);
  EXPECT_NE(out.find("0,0: (10,10,10)"), std::string::npos) << out;
  EXPECT_NE(out.find("2,1: (200,200,200)"), std::string::npos) << out;
  EXPECT_NE(out.find("1,0: (0,0,0)"), std::string::npos) << out;
  std::remove(path.c_str());
}

}  // namespace

namespace {

// Scaled and mirrored copies from a 24-bit source into 24- and 32-bit targets take the
// nearest source pixel: destination column k reads source column k * source width / width.
TEST(Blits, StretchedTrueColourCopies) {
  Canvas src(3, 2, 24, true);
  // Red carries the column and green the row, so a wrong colour tells which source pixel was read.
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 3; x++) SetPixel(src.dc, x, y, RGB(10 + x, 20 + y, 30));
  for (int bpp : {24, 32}) {
    Canvas dst(7, 4, bpp, bpp == 32);
    ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 7, 4, src.dc, 0, 0, 3, 2, SRCCOPY));
    // With 3 columns spread over 7, x * 3 / 7 gives 0, 0, 0, 1, 1, 2, 2; the rows give 0, 0, 1, 1.
    for (int y = 0; y < 4; y++)
      for (int x = 0; x < 7; x++)
        ASSERT_EQ(GetPixel(dst.dc, x, y), RGB(10 + x * 3 / 7, 20 + y * 2 / 4, 30)) << bpp << ": " << x << "," << y;
    // mirrored left to right
    ASSERT_TRUE(StretchBlt(dst.dc, 6, 0, -6, 2, src.dc, 0, 0, 3, 2, SRCCOPY));
    // Width -6 from x = 6 covers columns 5 down to 0. Column 0 is step 5, source column 5 * 3 / 6
    // = 2, red 12; column 5 is step 0, red 10.
    EXPECT_EQ(GetPixel(dst.dc, 0, 0), RGB(12, 20, 30));
    EXPECT_EQ(GetPixel(dst.dc, 5, 1), RGB(10, 21, 30));
  }
}

}  // namespace
