// The up-down control in a dialog template beside its buddy edit: clicks, arrow keys and
// a held arrow repeating on the test clock; what the dialog hears, what the buddy shows.
#include "comctl_test_util.h"

namespace {

constexpr int kEdit = 100, kSpin = 101;

class ComctlUpDown : public ComctlTest {
 protected:
  void SetUp() override {
    ComctlTest::SetUp();
    SystemParametersInfoA(SPI_GETKEYBOARDDELAY, 0, &oldDelay, 0);
    SystemParametersInfoA(SPI_GETKEYBOARDSPEED, 0, &oldSpeed, 0);
  }
  void TearDown() override {
    SystemParametersInfoA(SPI_SETKEYBOARDDELAY, (UINT)oldDelay, nullptr, 0);
    SystemParametersInfoA(SPI_SETKEYBOARDSPEED, oldSpeed, nullptr, 0);
    ComctlTest::TearDown();
  }
  // an edit and, created right after it, an up-down that takes it as buddy
  HWND dialog(DWORD spinStyle) {
    DlgBuilder b(WS_POPUP | WS_VISIBLE | WS_CAPTION, 120, 60, "Spin");
    b.edit(kEdit, ES_AUTOHSCROLL, 10, 10, 60, 12);
    b.control(UPDOWN_CLASSA, "", kSpin, UDS_AUTOBUDDY | spinStyle, 0, 0, 10, 12);
    dlg = CreateDialogIndirectParamA(nullptr, b.get(), host, recordingDlgProc, 0);
    spin = GetDlgItem(dlg, kSpin);
    edit = GetDlgItem(dlg, kEdit);
    return dlg;
  }
  POINT arrow(int which) {  // centre of the up (+1) or down (-1) arrow, on the screen
    RECT r;
    GetClientRect(spin, &r);
    return screen(spin, r.right / 2, which > 0 ? r.bottom / 4 : r.bottom * 3 / 4);
  }
  std::string text(HWND h) {
    char b[64];
    GetWindowTextA(h, b, sizeof b);
    return b;
  }
  int oldDelay = 1;
  DWORD oldSpeed = 31;
  HWND dlg = nullptr, spin = nullptr, edit = nullptr;
};

const std::string kDelta = "notify " + std::to_string((int)UDN_DELTAPOS) + " id 101";

TEST_F(ComctlUpDown, TakesThePreviousControlAsBuddyAndSitsAtItsRight) {
  dialog(UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS);
  ASSERT_TRUE(spin);
  EXPECT_EQ((HWND)SendMessageA(spin, UDM_GETBUDDY, 0, 0), edit);
  RECT e, s;
  GetWindowRect(edit, &e);
  GetWindowRect(spin, &s);
  EXPECT_EQ(s.left, e.right) << "the edit gives up the control's width";
  EXPECT_EQ(s.top, e.top);
  EXPECT_EQ(s.bottom, e.bottom);
  // naming the same buddy again leaves both where they are
  SendMessageA(spin, UDM_SETBUDDY, (WPARAM)edit, 0);
  RECT e2;
  GetWindowRect(edit, &e2);
  EXPECT_TRUE(EqualRect(&e, &e2));
}

TEST_F(ComctlUpDown, ClicksAndKeysAskTheParentThenReport) {
  struct Case {
    const char *what;
    DWORD style;
    int lo, hi, start;
    int act;      // +1 click up, -1 click down, +2 key up, -2 key down
    LRESULT answer;  // the dialog's answer to UDN_DELTAPOS
    int forceDelta;  // the dialog rewrites the step when not 0
    int pos;
    std::vector<std::string> log;
  };
  auto moved = [](int p) {
    // the buddy's new text reports itself (EN_UPDATE, EN_CHANGE) before the scroll report
    return std::vector<std::string>{kDelta, "command 100 1024", "command 100 768", "vscroll 4 " + std::to_string(p),
                                    "vscroll 8 " + std::to_string(p)};
  };
  Case cases[] = {
      {"click up", 0, 0, 10, 5, 1, 0, 0, 6, moved(6)},
      {"click down", 0, 0, 10, 5, -1, 0, 0, 4, moved(4)},
      {"click up at the top", 0, 0, 10, 10, 1, 0, 0, 10, moved(10)},
      {"click up at the top wraps", UDS_WRAP, 0, 10, 10, 1, 0, 0, 0, moved(0)},
      {"click down at the bottom wraps", UDS_WRAP, 0, 10, 0, -1, 0, 0, 10, moved(10)},
      {"inverted range: up goes toward the upper limit", 0, 10, 0, 5, 1, 0, 0, 4, moved(4)},
      {"the parent refuses", 0, 0, 10, 5, 1, 1, 0, 5, {kDelta, "vscroll 8 5"}},
      {"the parent doubles the step", 0, 0, 10, 5, 1, 0, 2, 7, moved(7)},
      {"arrow key in the buddy", UDS_ARROWKEYS, 0, 10, 5, 2, 0, 0, 6, moved(6)},
      {"down key in the buddy", UDS_ARROWKEYS, 0, 10, 5, -2, 0, 0, 4, moved(4)},
      {"arrow keys not asked for", 0, 0, 10, 5, 2, 0, 0, 5, {}},
      {"horizontal", UDS_HORZ, 0, 10, 5, -1, 0, 0, 4, {kDelta, "command 100 1024", "command 100 768", "hscroll 4 4", "hscroll 8 4"}},
  };
  for (const Case &c : cases) {
    dialog(UDS_SETBUDDYINT | UDS_ALIGNRIGHT | c.style);
    SendMessageA(spin, UDM_SETRANGE32, c.lo, c.hi);
    SendMessageA(spin, UDM_SETPOS32, 0, c.start);
    EXPECT_EQ(text(edit), std::to_string(c.start)) << c.what;
    SetFocus(edit);
    pump();
    g_log = Log{};
    g_log.onNotify = [&](NMHDR *n) -> LRESULT {
      auto *ud = (NMUPDOWN *)n;
      EXPECT_EQ(ud->iPos, c.start) << c.what << ": the position before the change";
      if (c.forceDelta) ud->iDelta *= c.forceDelta;
      return c.answer;
    };
    if (c.act == 1 || c.act == -1) {
      POINT p = c.style & UDS_HORZ ? screen(spin, c.act > 0 ? 7 : 2, 10) : arrow(c.act);
      LvDriverClick(p.x, p.y);
    } else {
      LvDriverKeyPress(c.act > 0 ? VK_UP : VK_DOWN);
    }
    pump();
    EXPECT_EQ(g_log.lines, c.log) << c.what;
    EXPECT_EQ((int)SendMessageA(spin, UDM_GETPOS32, 0, 0), c.pos) << c.what;
    EXPECT_EQ(text(edit), std::to_string(c.pos)) << c.what;
    EXPECT_EQ(GetCapture(), nullptr) << c.what;
    DestroyWindow(dlg);
  }
}

TEST_F(ComctlUpDown, HeldArrowRepeatsOnTheKeyboardTimingAndAccelerates) {
  SystemParametersInfoA(SPI_SETKEYBOARDDELAY, 0, nullptr, 0);  // 250 ms
  SystemParametersInfoA(SPI_SETKEYBOARDSPEED, 0, nullptr, 0);  // 400 ms between repeats
  dialog(UDS_SETBUDDYINT | UDS_NOTHOUSANDS);
  SendMessageA(spin, UDM_SETRANGE32, 0, 1000);
  UDACCEL acc[2] = {{0, 1}, {1, 10}};
  EXPECT_TRUE(SendMessageA(spin, UDM_SETACCEL, 2, (LPARAM)acc));
  UDACCEL back[4]{};
  EXPECT_EQ(SendMessageA(spin, UDM_GETACCEL, 4, (LPARAM)back), 2);
  EXPECT_EQ(back[1].nSec, 1u);
  EXPECT_EQ(back[1].nInc, 10u);
  POINT p = arrow(1);
  struct Step {
    DWORD after;  // ms held so far
    int pos;
  } steps[] = {
      {0, 1},      // the press steps at once
      {240, 1},    // nothing before the delay
      {250, 2},    // the first repeat after the delay
      {640, 2},
      {650, 3},    // then one each 400 ms
      {1040, 3},
      {1050, 13},  // a second held: steps of 10
  };
  LvDriverMouseButton(0, TRUE, p.x, p.y);
  pump();
  DWORD held = 0;
  for (const Step &s : steps) {
    advance(s.after - held);
    held = s.after;
    EXPECT_EQ((int)SendMessageA(spin, UDM_GETPOS32, 0, 0), s.pos) << "after " << s.after << " ms";
  }
  // moving off the arrow pauses the repeat; releasing ends it with SB_ENDSCROLL
  POINT off = screen(dlg, 150, 60);
  LvDriverMouseMove(off.x, off.y);
  advance(800);
  EXPECT_EQ((int)SendMessageA(spin, UDM_GETPOS32, 0, 0), 13);
  g_log.lines.clear();
  LvDriverMouseButton(0, FALSE, off.x, off.y);
  pump();
  EXPECT_EQ(g_log.lines, std::vector<std::string>{"vscroll 8 13"});
  advance(1000);
  EXPECT_EQ((int)SendMessageA(spin, UDM_GETPOS32, 0, 0), 13);
}

TEST_F(ComctlUpDown, AHeldKeyAcceleratesWithTheDefaultSteps) {
  dialog(UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS);
  SendMessageA(spin, UDM_SETRANGE32, 0, 10000);
  SendMessageA(spin, UDM_SETPOS32, 0, 0);
  UDACCEL acc[4]{};
  ASSERT_EQ(SendMessageA(spin, UDM_GETACCEL, 4, (LPARAM)acc), 3);
  SetFocus(edit);
  pump();
  // the keyboard repeats a held key; each repeat steps by the acceleration reached
  struct Step {
    DWORD at;
    int pos;
  } steps[] = {{0, 1}, {1000, 2}, {1990, 3}, {2000, 8}, {4990, 13}, {5000, 33}};
  DWORD now = 0;
  for (const Step &s : steps) {
    advance(s.at - now);
    now = s.at;
    LvDriverKey(VK_UP, TRUE);
    pump();
    EXPECT_EQ((int)SendMessageA(spin, UDM_GETPOS32, 0, 0), s.pos) << "at " << s.at << " ms";
  }
  g_log.lines.clear();
  LvDriverKey(VK_UP, FALSE);
  pump();
  EXPECT_EQ(g_log.lines, std::vector<std::string>{"vscroll 8 33"});
  // a new press starts from the first step again
  LvDriverKeyPress(VK_UP);
  pump();
  EXPECT_EQ((int)SendMessageA(spin, UDM_GETPOS32, 0, 0), 34);
}

TEST_F(ComctlUpDown, RangePositionAndBuddyText) {
  dialog(UDS_SETBUDDYINT);
  EXPECT_EQ(SendMessageA(spin, UDM_GETRANGE, 0, 0), MAKELONG(0, 100)) << "upper 0, lower 100 at first";
  struct Step {
    const char *what;
    UINT msg;
    WPARAM wp;
    LPARAM lp;
    int pos;
    const char *text;
  } steps[] = {
      {"16-bit range: upper in the low word", UDM_SETRANGE, 0, MAKELONG(5000, (WORD)-20), 0, ""},
      {"position with thousands", UDM_SETPOS, 0, MAKELONG(1234, 0), 1234, "1,234"},
      {"negative position", UDM_SETPOS, 0, MAKELONG((WORD)-20, 0), -20, "-20"},
      {"above the range is clamped", UDM_SETPOS, 0, MAKELONG(9000, 0), 5000, "5,000"},
      {"32-bit range", UDM_SETRANGE32, 0, 2000000, 5000, "5,000"},
      {"32-bit position", UDM_SETPOS32, 0, 1500000, 1500000, "1,500,000"},
      {"range below zero", UDM_SETRANGE32, (WPARAM)-2000000, 2000000, 1500000, "1,500,000"},
      {"negative with thousands", UDM_SETPOS32, 0, -1234567, -1234567, "-1,234,567"},
      {"negative of three digits", UDM_SETPOS32, 0, -123, -123, "-123"},
      {"back to the 32-bit position", UDM_SETPOS32, 0, 1500000, 1500000, "1,500,000"},
      {"hexadecimal", UDM_SETBASE, 16, 0, 1500000, "0x16E360"},
  };
  for (const Step &s : steps) {
    SendMessageA(spin, s.msg, s.wp, s.lp);
    EXPECT_EQ((int)SendMessageA(spin, UDM_GETPOS32, 0, 0), s.pos) << s.what;
    EXPECT_EQ(text(edit), s.text) << s.what;
  }
  SendMessageA(spin, UDM_SETBASE, 10, 0);
  // the position follows what is typed into the buddy; a text that is no number is an error
  SetWindowTextA(edit, "2,345");
  BOOL err = TRUE;
  EXPECT_EQ(SendMessageA(spin, UDM_GETPOS32, 0, (LPARAM)&err), 2345);
  EXPECT_FALSE(err);
  SetWindowTextA(edit, "12x");
  EXPECT_EQ(HIWORD(SendMessageA(spin, UDM_GETPOS, 0, 0)), 1);
  EXPECT_FALSE(SendMessageA(spin, UDM_SETACCEL, 0, 0));
}

TEST_F(ComctlUpDown, DrawsTwoArrowsAndThePressedOneSunken) {
  dialog(0);
  SetWindowPos(spin, nullptr, 0, 0, 16, 24, SWP_NOMOVE | SWP_NOZORDER);
  UpdateWindow(dlg);
  pump();
  auto at = [&](int x, int y) {
    POINT p{x, y};
    MapWindowPoints(spin, dlg, &p, 1);
    RECT wr;
    GetWindowRect(dlg, &wr);
    POINT c{0, 0};
    ClientToScreen(dlg, &c);
    return LvGetWindowSurfacePixel(dlg, p.x + c.x - wr.left, p.y + c.y - wr.top);
  };
  // the point of each arrow's triangle and the raised edge
  EXPECT_EQ(at(8, 5), GetSysColor(COLOR_BTNTEXT)) << "up arrow";
  EXPECT_EQ(at(8, 18), GetSysColor(COLOR_BTNTEXT)) << "down arrow";
  EXPECT_EQ(at(0, 0), GetSysColor(COLOR_3DLIGHT)) << "raised";
  POINT p = arrow(-1);
  LvDriverMouseButton(0, TRUE, p.x, p.y);
  pump();
  UpdateWindow(spin);
  EXPECT_EQ(at(0, 12), GetSysColor(COLOR_BTNSHADOW)) << "the pressed arrow is sunken";
  EXPECT_EQ(at(0, 0), GetSysColor(COLOR_3DLIGHT)) << "the other stays raised";
  LvDriverMouseButton(0, FALSE, p.x, p.y);
  pump();
}

}  // namespace
