// The tutorial's menu show delay comes back on every way out; glides end on the clamped target.
#include <gtest/gtest.h>
#include <tutorplay.h>

#include <stdexcept>

// The delay is a setting of the whole system, so the test saves the user's value first and puts it
// back at the end. In between it checks an explicit Restore, the end of the keeper's scope and an
// exception.
TEST(TutorPlay, MenuDelayComesBackOnEveryWayOut) {
  DWORD before = 0;
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETMENUSHOWDELAY, 0, &before, 0));
  // A value other than 0, so that a restored delay can be told from a zeroed one.
  SystemParametersInfoA(SPI_SETMENUSHOWDELAY, 321, nullptr, 0);
  auto delay = [] {
    DWORD d = 0;
    SystemParametersInfoA(SPI_GETMENUSHOWDELAY, 0, &d, 0);
    return d;
  };
  {
    Tutor::MenuDelayKeeper keep;
    EXPECT_TRUE(keep.Known());
    keep.Zero();
    EXPECT_EQ(delay(), 0u);
    keep.Restore();  // the menu animation's own end
    EXPECT_EQ(delay(), 321u);
    // Zeroed again after a Restore: leaving the scope now has to bring the delay back a second
    // time.
    keep.Zero();
  }  // a tutorial closed in the middle of a menu
  EXPECT_EQ(delay(), 321u);
  try {
    Tutor::MenuDelayKeeper keep;
    keep.Zero();
    // Unwinding destroys the keeper before the handler runs, so the delay must already be back
    // after the catch.
    throw std::runtime_error("lesson failed");
  } catch (const std::runtime_error &) {
  }
  EXPECT_EQ(delay(), 321u);
  SystemParametersInfoA(SPI_SETMENUSHOWDELAY, before, nullptr, 0);
}

TEST(TutorPlay, GlideEndsOnTheClampedTarget) {
  const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
  // The start at 30,30 and the target 25,3 must lie on the screen, or the expected positions would
  // not hold.
  ASSERT_GT(cx, 40);
  ASSERT_GT(cy, 40);
  struct Case {
    int x, y, ex, ey;
  } cases[] = {
      {25, 3, 25, 3},
      {-5, 1 << 30, 0, cy - 1},
      {1 << 30, -7, cx - 1, 0},
  };
  for (const Case &c : cases) {
    // Every case starts from the same point, whatever the one before it left behind.
    SetCursorPos(30, 30);
    Tutor::GlidePointer(c.x, c.y, 0);
    POINT p{};
    ASSERT_TRUE(GetCursorPos(&p));
    EXPECT_EQ(p.x, c.ex) << c.x;
    EXPECT_EQ(p.y, c.ey) << c.y;
  }
}

TEST(TutorPlay, ScreenSearchFindsVisibleControlsByClassAndId) {
  HWND top = CreateWindowExA(0, "Static", "", WS_POPUP | WS_VISIBLE, 100, 100, 200, 150, nullptr, nullptr,
                             nullptr, nullptr);
  ASSERT_TRUE(top);
  // For a child window the menu argument carries the control id, here 1107.
  HWND next = CreateWindowExA(0, "Button", "Next", WS_CHILD | WS_VISIBLE, 20, 30, 80, 25, top,
                              (HMENU)(uintptr_t)1107, nullptr, nullptr);
  // Has the right class and an id of its own but no WS_VISIBLE, so the search for 77 must come
  // back with null.
  CreateWindowExA(0, "Button", "Hidden", WS_CHILD, 20, 80, 80, 25, top, (HMENU)(uintptr_t)77, nullptr, nullptr);
  struct Case {
    const char *cls;
    UINT id;
    HWND want;
  } cases[] = {
      {"Button", 1107, next},
      {"Edit", 1107, nullptr},   // the class must match exactly
      {"button", 1107, nullptr},
      {"Button", 77, nullptr},   // not on the screen
  };
  for (const Case &c : cases) EXPECT_EQ(Tutor::FindScreenControl(c.cls, c.id), c.want) << c.cls << c.id;
  // Destroying the parent destroys both buttons with it.
  DestroyWindow(top);
}
