// A tool menu command's tool instance lives while its tool window shows it and is released
// when the user closes that window (or when the program ends with the window open).
#include <hostapi.h>

#include "shelltest.h"
#include "toolhold.h"

TEST(ToolRelease, ClosingTheToolWindowReleasesTheInstance) {
  LVSITE *s = GlobalSite();
  ToolMenuMap &map = *App().m_toolMenus;
  const WORD tool = LVGetRegToolIDNumber(s, "Menu_Paned");
  ASSERT_NE(tool, 0);
  const UINT command = map.CommandFromToolId(tool);
  ASSERT_NE(command, 0u);
  ASSERT_LT(command, 900u);
  const void *key = reinterpret_cast<const void *>(uintptr_t(tool));
  ASSERT_TRUE(LVLockRegToolLibrary(s, key, 1));  // the module and its count stay meanwhile
  auto live = LvProc<int (*)()>(GetProcAddress(LVGetRegToolModule(s, key, 1), "PanedLiveCount"));
  ASSERT_TRUE(live);
  const int before = live();
  const size_t held = HeldToolCount();
  for (int way = 0; way < 2; ++way) {
    SCOPED_TRACE(way);
    ASSERT_EQ(map.ExecuteCommand(command), 1);
    ShellTest::Pump();
    EXPECT_EQ(live(), before + 1);
    EXPECT_EQ(HeldToolCount(), held + 1);
    // the pane's tool window is open
    LVTOOLWND *record = nullptr;
    ASSERT_EQ(LVGetParameter(s, HeldTool(held), LVSP_TOOLWND, 0, &record), 0);
    ASSERT_TRUE(record);
    HWND window = LVGetPaneDialogWindow(s, record);
    LVReleaseToolWnd(record);
    ASSERT_TRUE(window);
    EXPECT_TRUE(LVIsPaneDlgWindow(s, window));
    if (way == 0) {
      // the user's close box
      ::SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    } else {
      // a plain close (as the rule on keeping tool windows closes the others)
      ::PostMessageA(window, WM_CLOSE, 0, 0);
    }
    ShellTest::Pump();
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_EQ(HeldToolCount(), held);
    EXPECT_EQ(live(), before);
  }
  // a window still open when the tool menus go is closed with its tool
  ASSERT_EQ(map.ExecuteCommand(command), 1);
  ShellTest::Pump();
  EXPECT_EQ(live(), before + 1);
  SweepHeldTools(true);
  ShellTest::Pump();
  EXPECT_EQ(live(), before);
  EXPECT_EQ(HeldToolCount(), 0u);
  LVUnlockRegToolLibrary(s, key, 1);
}
