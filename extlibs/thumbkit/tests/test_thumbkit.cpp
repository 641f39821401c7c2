// "ZK_TMB_1": the work area scaled to fit with its proportions, its own reference kept
// until cleared, a click told to the parent; the ordinals.
#include <gtest/gtest.h>

#include <dialogscript.h>
#include <rastercore.h>
#include <thumbkit.h>

#include <vector>

namespace {

std::vector<WPARAM> g_commands;

LRESULT CALLBACK OwnerProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_COMMAND) g_commands.push_back(wp);
  return DefWindowProcA(w, m, wp, lp);
}

HWND Owner() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = OwnerProc;
  wc.lpszClassName = "ThumbkitTestOwner";
  RegisterClassA(&wc);
  return CreateWindowExA(0, wc.lpszClassName, "owner", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                         nullptr, nullptr);
}

COLORREF At(HWND w, int x, int y) {
  HDC dc = GetDC(w);
  COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(w, dc);
  return c;
}

}  // namespace

TEST(Thumbnail, ScaledToFitWithItsProportions) {
  ASSERT_TRUE(ThumbStart(nullptr));
  HWND owner = Owner();
  HWND t = CreateWindowExA(0, THUMBKIT_TMB1, "ib_preview", WS_CHILD | WS_VISIBLE, 0, 0, 100, 50, owner,
                           reinterpret_cast<HMENU>(1298), nullptr, nullptr);
  ASSERT_NE(t, nullptr);
  // a 20 x 20 grey work area, white: a 50 x 50 white square in the middle of 100 x 50
  ZkWA2000::WA *wa = new ZkWA2000::WA(8, 20, 20, nullptr, true);
  {
    WAPIX px(wa, 1);
    for (int y = 0; y < 20; ++y) std::fill_n(px.GetAccessToRow(y), 20, BYTE(255));
  }
  EXPECT_EQ(SendMessageA(t, THUMBKIT_SETWA, WPARAM(wa), 0), 1);
  wa->Release();  // the control keeps its own reference
  UpdateWindow(t);
  EXPECT_EQ(At(t, 50, 25), RGB(255, 255, 255));
  EXPECT_EQ(At(t, 26, 25), RGB(255, 255, 255));
  EXPECT_NE(At(t, 10, 25), RGB(255, 255, 255)) << "outside the square the control's face shows";
  EXPECT_NE(At(t, 90, 25), RGB(255, 255, 255));
  // a click reaches the parent
  const POINT c = LvDriverCenter(t);
  LvDriverClick(c.x, c.y);
  LvDriverPump(nullptr);
  ASSERT_EQ(g_commands.size(), 1u);
  EXPECT_EQ(g_commands[0], MAKEWPARAM(1298, BN_CLICKED));
  // cleared
  SendMessageA(t, THUMBKIT_SETWA, 0, 0);
  UpdateWindow(t);
  EXPECT_NE(At(t, 50, 25), RGB(255, 255, 255));
  DestroyWindow(owner);
}
