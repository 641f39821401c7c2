// Thumbnail bitmaps of the Layers palette, the transparency pattern, and the small window
// measurements (combo box text width, toolbar hit test).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <vector>

#include <fraglib.h>

#include "layermgr.h"
#include "layerthumbs.h"
#include "maskfilter.h"
#include "pixelhelp.h"

using ZkWA2000::WA;

namespace {

// The bitmap's pixels as 0x00RRGGBB, rows from the top.
std::vector<DWORD> Pixels(HBITMAP bmp, int *w, int *h) {
  BITMAP bm;
  std::memset(&bm, 0, sizeof bm);
  GetObject(bmp, sizeof bm, &bm);
  *w = bm.bmWidth;
  *h = bm.bmHeight;
  BITMAPINFO bi;
  std::memset(&bi, 0, sizeof bi);
  bi.bmiHeader.biSize = 40;
  bi.bmiHeader.biWidth = bm.bmWidth;
  bi.bmiHeader.biHeight = -bm.bmHeight;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  std::vector<DWORD> px(size_t(bm.bmWidth) * size_t(bm.bmHeight));
  HDC dc = CreateCompatibleDC(nullptr);
  GetDIBits(dc, bmp, 0, UINT(bm.bmHeight), px.data(), &bi, DIB_RGB_COLORS);
  DeleteDC(dc);
  for (DWORD &p : px) p &= 0xFFFFFF;
  return px;
}

LRESULT CALLBACK FakeToolbar(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == 1048) return 5;  // five buttons 10 wide side by side
  if (msg == 1053) {
    *reinterpret_cast<RECT *>(lp) = RECT{LONG(wp) * 10, 0, LONG(wp) * 10 + 10, 10};
    return 1;
  }
  return DefWindowProc(hwnd, msg, wp, lp);
}

}  // namespace

TEST(ThumbnailBitmaps, SizesFramesAndPattern) {
  struct {
    int W, H;
    LONG w, h;
  } sizes[] = {{400, 100, 40, 10}, {100, 400, 10, 40}, {300, 300, 40, 40}};
  for (auto &c : sizes) {
    SIZE s = ThumbnailSize(c.W, c.H, 40, 40);
    EXPECT_EQ(s.cx, c.w);
    EXPECT_EQ(s.cy, c.h);
  }
  // A fully transparent 24-bit layer: the checkerboard in 5-pixel squares in a frame.
  CLayersManager mgr(16, nullptr, 400, 100, 96 | (96u << 16), RGB(255, 255, 255), FALSE);
  CLayer *l = mgr.GetLayerAt(0);
  ASSERT_EQ(l->AddMask(FALSE), 0);
  RECT target{0, 0, 40, 40};
  HBITMAP bmp = nullptr;
  mgr.DrawLayerThumbnail(&target, &bmp, l, RGB(0, 0, 0), RGB(10, 20, 30));
  ASSERT_NE(bmp, nullptr);
  int w = 0, h = 0;
  std::vector<DWORD> px = Pixels(bmp, &w, &h);
  ASSERT_EQ(w, 40);
  ASSERT_EQ(h, 10);
  auto at = [&](int x, int y) { return px[size_t(y) * size_t(w) + size_t(x)]; };
  EXPECT_EQ(at(0, 0), 0x0A141Eu);  // the frame colour
  EXPECT_EQ(at(39, 9), 0x0A141Eu);
  // Picture row 0 is the bottom (bitmap row 8): white from column 1 to 5, grey from 6.
  EXPECT_EQ(at(1, 8), 0xFFFFFFu);
  EXPECT_EQ(at(5, 8), 0xFFFFFFu);
  EXPECT_EQ(at(6, 8), 0xC0C0C0u);
  EXPECT_EQ(at(11, 8), 0xFFFFFFu);
  EXPECT_EQ(at(1, 3), 0xC0C0C0u);  // five rows up: grey
  DeleteObject(bmp);
  // A layer without a mask: its mask thumbnail is the picture as made, framed in black.
  CLayersManager mgr2(16, nullptr, 20, 20, 96 | (96u << 16), RGB(9, 9, 9), FALSE);
  bmp = nullptr;
  mgr2.DrawMaskThumbnail(&target, &bmp, mgr2.GetLayerAt(0));
  ASSERT_NE(bmp, nullptr);
  px = Pixels(bmp, &w, &h);
  EXPECT_EQ(w, 40);
  EXPECT_EQ(at(0, 0), 0u);
  DeleteObject(bmp);
  // The colour layer itself, opaque: its colour inside the frame.
  bmp = nullptr;
  mgr2.DrawLayerThumbnail(&target, &bmp, mgr2.GetLayerAt(0), 0, 0);
  px = Pixels(bmp, &w, &h);
  EXPECT_EQ(at(20, 20), 0x090909u);
  DeleteObject(bmp);
  // A layer of another stack, or a bitmap already held: nothing.
  bmp = nullptr;
  mgr2.DrawLayerThumbnail(&target, &bmp, l, 0, 0);
  EXPECT_EQ(bmp, nullptr);
}

TEST(ThumbnailBitmaps, TilingAndPackedBitmaps) {
  // A 3-pixel run at left 7 with a 10-pixel tile reads tile columns 7, 8, 9 (pattern 11, 12, 14).
  EXPECT_EQ(LoadTransparencyPattern(nullptr), nullptr);
  WA *probe = NewWA(16, 1, 1, nullptr);
  BITMAPINFOHEADER *pat = LoadTransparencyPattern(probe);
  probe->Release();
  ASSERT_NE(pat, nullptr);
  EXPECT_EQ(pat->biWidth, 16);
  EXPECT_EQ(pat->biBitCount, 24);
  const BYTE *bits = reinterpret_cast<const BYTE *>(pat) + 40;
  EXPECT_EQ(bits[0], 255);           // lower left white
  EXPECT_EQ(bits[8 * 3], 192);       // lower right grey
  EXPECT_EQ(bits[48 * 8 + 8 * 3], 255);  // upper right white
  WA *wa = NewWA(64, 12, 2, nullptr);
  RECT run{7, 0, 10, 1};
  TileTransparencyPattern(wa, pat, 0, &run, 60);
  {
    WAPIX p(wa, 0);
    unsigned short v[3];
    p.GetPixel(7, 0, &v[0], &v[1], &v[2]);
    EXPECT_EQ(v[0], 192 << 8);  // pattern column 11
    p.GetPixel(6, 0, &v[0], &v[1], &v[2]);
    EXPECT_EQ(v[0], 0);  // outside the run
  }
  FillWARectColor(wa, RGB(1, 2, 3), nullptr);
  {
    WAPIX p(wa, 0);
    unsigned short v[3];
    p.GetPixel(11, 1, &v[0], &v[1], &v[2]);
    EXPECT_EQ(v[0], 1 * 256);  // red (stored last)
    EXPECT_EQ(v[2], 3 * 256);
  }
  wa->Release();
  HGLOBAL hg = GlobalHandle(pat);
  GlobalUnlock(hg);
  GlobalFree(hg);
  EXPECT_EQ(BitmapToPackedDIB(nullptr), nullptr);
  // A copy of a stack takes a copy of its pattern.
  CLayersManager m(16, nullptr, 8, 8, 96 | (96u << 16), 0, FALSE);
  ASSERT_NE(m.TransparencyPattern(), nullptr);
  CLayersManager copy(&m);
  ASSERT_NE(copy.TransparencyPattern(), nullptr);
  EXPECT_NE(copy.TransparencyPattern(), m.TransparencyPattern());
  EXPECT_EQ(std::memcmp(copy.TransparencyPattern(), m.TransparencyPattern(), 40 + 16 * 48), 0);
  BITMAPINFOHEADER bad = *m.TransparencyPattern();
  bad.biSize = 12;
  EXPECT_EQ(CopyPackedDib(&bad), nullptr);
}

TEST(ThumbnailBitmaps, ComboWidthAndToolbarHits) {
  EXPECT_EQ(GetComboTextWidth(nullptr, 50), 200);
  WNDCLASSA wc;
  std::memset(&wc, 0, sizeof wc);
  wc.lpfnWndProc = FakeToolbar;
  wc.lpszClassName = "LvFakeToolbar";
  RegisterClassA(&wc);
  HWND tb = CreateWindowA("LvFakeToolbar", "", 0, 0, 0, 50, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(tb, nullptr);
  struct {
    int first, count;
    POINT pt;
    int want;
  } hits[] = {{0, 5, {25, 5}, 2}, {3, 5, {25, 5}, -1}, {-4, 3, {5, 5}, 0}, {10, 1, {45, 5}, 4},
              {10, 1, {25, 5}, -1}, {0, 9, {55, 5}, -1}};
  for (auto &c : hits) EXPECT_EQ(ToolbarHitTest(tb, c.first, c.count, c.pt), c.want) << c.first << " " << c.pt.x;
  DestroyWindow(tb);
  HWND combo = CreateWindowA("COMBOBOX", "", CBS_DROPDOWNLIST, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  if (combo) {
    EXPECT_EQ(GetComboTextWidth(combo, 33), 200);  // empty: 200 whatever the extra
    SendMessageA(combo, CB_ADDSTRING, 0, LPARAM("Normal"));
    SendMessageA(combo, CB_ADDSTRING, 0, LPARAM("Color Dodge"));
    HDC dc = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    SIZE sz;
    GetTextExtentPoint32(dc, "Color Dodge  ", 13, &sz);
    DeleteDC(dc);
    EXPECT_EQ(GetComboTextWidth(combo, 33), sz.cx + 43);
    DestroyWindow(combo);
  }
}
