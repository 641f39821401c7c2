// "ZK_TMB_1": the work area scaled to fit with its proportions, its own reference kept
// until cleared (then a framed face), a click told to the parent; the ordinals.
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
  // cleared: the face in a sunken frame, which shows where to click
  SendMessageA(t, THUMBKIT_SETWA, 0, 0);
  UpdateWindow(t);
  EXPECT_NE(At(t, 50, 25), RGB(255, 255, 255));
  EXPECT_NE(At(t, 0, 25), At(t, 50, 25)) << "no frame round the empty thumbnail";
  EXPECT_NE(At(t, 99, 25), At(t, 50, 25));
  DestroyWindow(owner);
}

// A user that starts and stops the library (a tool module loaded and unloaded again) leaves
// the class to the others: the program's controls made afterwards still come up.
TEST(Thumbnail, OneUsersStopLeavesTheClassToTheOthers) {
  ASSERT_TRUE(ThumbStart(nullptr));  // the program's start
  for (int module = 0; module < 3; ++module) {
    ASSERT_TRUE(ThumbStart(nullptr));
    ThumbStop();
  }
  HWND owner = Owner();
  HWND t = CreateWindowExA(0, THUMBKIT_TMB1, "", WS_CHILD | WS_VISIBLE, 0, 0, 40, 40, owner, nullptr, nullptr, nullptr);
  EXPECT_NE(t, nullptr);
  DestroyWindow(owner);
  ThumbStop();
}

// 0x467: the display gamma, per channel in hundredths, 255 (v / 255)^(g / 100) rounded (values
// from Python's float arithmetic); out-of-range values are held to 25..200.
TEST(Thumbnail, DisplayGammaPerChannel) {
  ASSERT_TRUE(ThumbStart(nullptr));
  HWND owner = Owner();
  HWND t = CreateWindowExA(0, THUMBKIT_TMB1, "", WS_CHILD | WS_VISIBLE, 0, 0, 40, 40, owner, nullptr, nullptr, nullptr);
  ZkWA2000::WA *wa = new ZkWA2000::WA(16, 8, 8, nullptr, true);
  {
    WAPIX px(wa, 1);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) px.GetAccessToRow(y)[3 * x] = 200, px.GetAccessToRow(y)[3 * x + 1] = 128, px.GetAccessToRow(y)[3 * x + 2] = 64;
  }
  SendMessageA(t, THUMBKIT_SETWA, WPARAM(wa), 0);
  wa->Release();
  struct Case {
    int r, g, b;
    COLORREF shown;
  } cases[] = {
      {100, 100, 100, RGB(64, 128, 200)},
      {200, 50, 25, RGB(16, 181, 240)},
      {10, 100, 500, RGB(180, 128, 157)},  // held to 25 and 200
      {0, 0, 0, RGB(180, 215, 240)},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(SendMessageA(t, THUMBKIT_SETGAMMA, WPARAM(c.r), MAKELPARAM(c.g, c.b)), 0);
    UpdateWindow(t);
    EXPECT_EQ(At(t, 20, 20), c.shown) << c.r << " " << c.g << " " << c.b;
  }
  DestroyWindow(owner);
}
