// Window placement read back through every show state, and applied to hidden, minimized and
// maximized windows.
#include "user_test_util.h"

using namespace ut;

namespace {
class UserPlacement : public UserTest {};

RECT PlRect(int l, int t, int r, int b) { return RECT{l, t, r, b}; }
bool PlSame(const RECT &a, const RECT &b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
}  // namespace

TEST_F(UserPlacement, ReadsTheStateAndTheNormalRectangle) {
  HWND h = top("placed", 30, 40, 200, 100, WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_VISIBLE);
  WINDOWPLACEMENT p = {};
  ASSERT_TRUE(GetWindowPlacement(h, &p));
  EXPECT_EQ(p.showCmd, UINT(SW_SHOWNORMAL));
  EXPECT_TRUE(PlSame(p.rcNormalPosition, PlRect(30, 40, 230, 140)));
  EXPECT_EQ(p.ptMinPosition.x, -1);
  struct {
    int cmd;
    UINT shown;
  } cases[] = {{SW_MINIMIZE, SW_SHOWMINIMIZED}, {SW_RESTORE, SW_SHOWNORMAL}, {SW_MAXIMIZE, SW_SHOWMAXIMIZED}};
  for (auto c : cases) {
    ShowWindow(h, c.cmd);
    ASSERT_TRUE(GetWindowPlacement(h, &p));
    EXPECT_EQ(p.showCmd, c.shown) << c.cmd;
    EXPECT_TRUE(PlSame(p.rcNormalPosition, PlRect(30, 40, 230, 140))) << c.cmd;  // kept while maximized
  }
  EXPECT_FALSE(GetWindowPlacement(nullptr, &p));
  EXPECT_FALSE(GetWindowPlacement(h, nullptr));
}

TEST_F(UserPlacement, AppliesTheRectangleTheMinimizedPositionAndTheShowCommand) {
  HWND h = top("hidden", 0, 0, 50, 50, WS_POPUP | WS_CAPTION);
  WINDOWPLACEMENT p = {};
  p.flags = WPF_SETMINPOSITION;
  p.showCmd = SW_SHOWMINIMIZED;
  p.ptMinPosition = {7, 9};
  p.rcNormalPosition = PlRect(10, 20, 110, 220);
  ASSERT_TRUE(SetWindowPlacement(h, &p));
  EXPECT_TRUE(IsIconic(h));
  EXPECT_TRUE(IsWindowVisible(h));
  WINDOWPLACEMENT q = {};
  ASSERT_TRUE(GetWindowPlacement(h, &q));
  EXPECT_EQ(q.showCmd, UINT(SW_SHOWMINIMIZED));
  EXPECT_EQ(q.ptMinPosition.x, 7);
  EXPECT_EQ(q.ptMinPosition.y, 9);
  ShowWindow(h, SW_RESTORE);
  RECT r;
  GetWindowRect(h, &r);
  EXPECT_TRUE(PlSame(r, PlRect(10, 20, 110, 220)));
  // a maximized window keeps its size; the rectangle is where it goes back to
  ShowWindow(h, SW_MAXIMIZE);
  p.flags = 0;
  p.showCmd = SW_SHOWMAXIMIZED;
  p.rcNormalPosition = PlRect(5, 5, 65, 45);
  ASSERT_TRUE(SetWindowPlacement(h, &p));
  EXPECT_TRUE(IsZoomed(h));
  ShowWindow(h, SW_RESTORE);
  GetWindowRect(h, &r);
  EXPECT_TRUE(PlSame(r, PlRect(5, 5, 65, 45)));
  EXPECT_FALSE(SetWindowPlacement(nullptr, &p));
}
