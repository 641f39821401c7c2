// The image lists of the fill and brush panes ("ZK_CTLS32") show the pictures of the module
// that added the items: a BITMAP resource of the item's name, centred in its cell.
#include <gtest/gtest.h>

#include <ctlkit.h>

#include <cstring>

#include "filltest.h"

namespace imagelist_tests {

TEST(ImageList, ItemsShowTheCallersPictures) {
  filltest::Host h("ImageList");
  HMODULE module = LoadLibraryA("oilpaintfx.so");
  ASSERT_TRUE(module);
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "LvTestImageListOwner";
  RegisterClassA(&wc);
  HWND owner = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                               nullptr, nullptr);
  HWND list = CreateWindowExA(0, CTLKIT_CTLS32, "", WS_CHILD | WS_VISIBLE, 0, 0, 120, 40, owner, nullptr, nullptr,
                              nullptr);
  ASSERT_TRUE(list);
  for (const char *item : {"STAR#Star", "WAVE#Wave", "NOSUCH#None"})
    SendMessageA(list, CB_ADDSTRING, reinterpret_cast<WPARAM>(module), reinterpret_cast<LPARAM>(item));
  UpdateWindow(list);
  // the star picture: its stored rows bottom up, blue, green, red
  HRSRC res = FindResourceA(module, "STAR", RT_BITMAP);
  ASSERT_TRUE(res);
  const BYTE *p = static_cast<const BYTE *>(LockResource(LoadResource(module, res)));
  BITMAPINFOHEADER bh;
  std::memcpy(&bh, p, sizeof bh);
  ASSERT_EQ(bh.biBitCount, 24);
  const int w = bh.biWidth, ht = bh.biHeight, stride = (24 * w + 31) / 32 * 4;
  // the first cell: 40 x 40 less its one-pixel border, the picture centred in it
  RECT cell{1, 1, 39, 39};
  const int x0 = (cell.left + cell.right - w) / 2, y0 = (cell.top + cell.bottom - ht) / 2;
  int same = 0, lit = 0;
  for (int y = 0; y < ht; ++y)
    for (int x = 0; x < w; ++x) {
      const BYTE *q = p + bh.biSize + size_t(ht - 1 - y) * stride + 3 * x;
      const COLORREF want = RGB(q[2], q[1], q[0]);
      same += LvGetWindowSurfacePixel(owner, x0 + x, y0 + y) == want;
      lit += q[0] + q[1] + q[2] > 300;
    }
  EXPECT_EQ(same, w * ht);
  EXPECT_GT(lit, 0);
  DestroyWindow(owner);
  FreeLibrary(module);
}

}  // namespace imagelist_tests
