// Tool tips over the controls of a dialog template: the pointer resting on a control
// shows the tip after the initial delay with the text its window gives, which is cut to
// 79 characters; leaving, pressing and the auto-pop delay hide it; tracking tips stand
// where the program puts them.
#include "comctl_test_util.h"

namespace {

constexpr int kOne = 201, kTwo = 202;

// Two push buttons and one tip window owned by the dialog; the handler installed in SetUp writes
// each request, show and pop into notes, which a test compares in order.
class ComctlToolTip : public ComctlTest {
 public:
  void SetUp() override {
    ComctlTest::SetUp();
    DlgBuilder b(WS_POPUP | WS_VISIBLE | WS_CAPTION, 200, 100, "Tips");
    b.item(nullptr, 0x80, "One", kOne, BS_PUSHBUTTON, 10, 10, 50, 14);
    b.item(nullptr, 0x80, "Two", kTwo, BS_PUSHBUTTON, 80, 10, 50, 14);
    dlg = CreateDialogIndirectParamA(nullptr, b.get(), host, recordingDlgProc, 0);
    tip = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0, 0, 0, dlg, nullptr,
                          nullptr, nullptr);
    for (int id : {kOne, kTwo}) {
      TOOLINFOA ti{};
      ti.cbSize = sizeof ti;
      // TTF_IDISHWND makes uId a window handle instead of a number, and TTF_SUBCLASS lets the tip
      // see the button's mouse messages itself, so nothing has to relay them.
      ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
      ti.hwnd = dlg;
      ti.uId = (UINT_PTR)GetDlgItem(dlg, id);
      // The tip holds no text of its own and has to ask through TTN_NEEDTEXTA.
      ti.lpszText = LPSTR_TEXTCALLBACKA;
      EXPECT_TRUE(SendMessageA(tip, TTM_ADDTOOLA, 0, (LPARAM)&ti));
    }
    // Only these two delays are set. The step from One to Two depends on the reshow delay, which
    // is left as it was and must end within 100 ms.
    SendMessageA(tip, TTM_SETDELAYTIME, TTDT_INITIAL, 300);
    SendMessageA(tip, TTM_SETDELAYTIME, TTDT_AUTOPOP, 2000);
    // the dialog answers with the control's id and a long tail
    g_log.onNotify = [this](NMHDR *n) -> LRESULT {
      // The tools were added by handle, so idFrom is the button's window and has to be turned back
      // into 201 or 202.
      int id = GetDlgCtrlID((HWND)n->idFrom);
      if (n->code == TTN_NEEDTEXTA) {
        auto *di = (NMTTDISPINFOA *)n;
        // "tip " (4), the id (3), a space and 100 x make 108 characters, more than szText can
        // hold.
        std::string s = "tip " + std::to_string(id) + " " + std::string(100, 'x');
        // The cut already happens here: szText has 80 bytes, so snprintf keeps 79 characters and
        // the NUL.
        snprintf(di->szText, sizeof di->szText, "%s", s.c_str());
        notes.push_back("need " + std::to_string(id));
      } else if (n->code == TTN_SHOW) {
        notes.push_back("show " + std::to_string(id));
      } else if (n->code == TTN_POP) {
        notes.push_back("pop " + std::to_string(id));
      }
      return 0;
    };
  }
  // A small dx moves the pointer but stays on the same button. The clock is left to the caller's
  // advance().
  void moveTo(int id, int dx = 0) {
    POINT p = LvDriverCenter(GetDlgItem(dlg, id));
    LvDriverMouseMove(p.x + dx, p.y);
    pump();
  }
  // Reads the text in two calls: the first fills ti with the identity of the current tool, the
  // second asks for that tool's text. Without a current tool the answer is empty.
  std::string shownText() {
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    char buf[200] = "";
    ti.lpszText = buf;
    if (!SendMessageA(tip, TTM_GETCURRENTTOOLA, 0, (LPARAM)&ti)) return "";
    // The first call filled in the record, so lpszText is aimed at buf again before the text is
    // asked for.
    ti.lpszText = buf;
    SendMessageA(tip, TTM_GETTEXTA, sizeof buf, (LPARAM)&ti);
    return buf;
  }
  HWND dlg = nullptr, tip = nullptr;
  std::vector<std::string> notes;
};

TEST_F(ComctlToolTip, RestingPointerShowsTheOwnersTextCutTo79) {
  struct Step {
    const char *what;
    std::function<void(ComctlToolTip &)> act;
    bool visible;
    // The exact notifications of this step, in order; an empty list means that none may come.
    std::vector<std::string> notes;
  } steps[] = {
      {"onto One: nothing before the delay", [](ComctlToolTip &t) { t.moveTo(kOne); advance(290); }, false, {}},
      {"the delay passes", [](ComctlToolTip &) { advance(20); }, true, {"need 201", "show 201"}},
      {"moving within the tool keeps it", [](ComctlToolTip &t) { t.moveTo(kOne, 3); advance(100); }, true, {}},
      {"onto Two: the tip goes and comes back sooner", [](ComctlToolTip &t) { t.moveTo(kTwo); advance(100); },
       true, {"pop 201", "need 202", "show 202"}},
      {"auto-pop", [](ComctlToolTip &) { advance(2000); }, false, {"pop 202"}},
      {"no second show while resting", [](ComctlToolTip &) { advance(1000); }, false, {}},
      {"back onto One", [](ComctlToolTip &t) { t.moveTo(kOne); advance(310); }, true, {"need 201", "show 201"}},
      {"a press hides it",
       [](ComctlToolTip &t) {
         POINT p = LvDriverCenter(GetDlgItem(t.dlg, kOne));
         LvDriverMouseButton(0, TRUE, p.x, p.y);
         LvDriverMouseButton(0, FALSE, p.x, p.y);
         pump();
         // Longer than the 300 ms initial delay, so a tip that came back under the resting pointer
         // would be caught.
         advance(500);
       },
       false, {"pop 201"}},
      {"off every tool", [](ComctlToolTip &t) { t.moveTo(kTwo); POINT p = t.screen(t.dlg, 5, 80); LvDriverMouseMove(p.x, p.y); pump(); advance(500); },
       false, {}},
  };
  // The steps share one tip and one clock, so their order matters: 290 ms and then 20 ms add up to
  // 310, just past the initial delay of 300.
  for (auto &s : steps) {
    notes.clear();
    s.act(*this);
    EXPECT_EQ(IsWindowVisible(tip) != 0, s.visible) << s.what;
    EXPECT_EQ(notes, s.notes) << s.what;
  }
  // the shown text: 79 characters of the 104 the owner wrote
  moveTo(kTwo);
  advance(310);
  std::string text = shownText();
  EXPECT_EQ(text.size(), 79u);
  EXPECT_EQ(text.substr(0, 8), "tip 202 ");
  // below the pointer, in the tip colours
  RECT r;
  GetWindowRect(tip, &r);
  POINT c = LvDriverCenter(GetDlgItem(dlg, kTwo));
  // moveTo put the pointer on the button's centre, so c.y is the pointer's height on the screen.
  EXPECT_GT(r.top, c.y);
  // The pixel is addressed from the window's own corner, hence width minus 2 and half the height
  // instead of the screen values in r.
  EXPECT_EQ(LvGetWindowSurfacePixel(tip, r.right - r.left - 2, (r.bottom - r.top) / 2), GetSysColor(COLOR_INFOBK));
  // deactivated: no tips
  SendMessageA(tip, TTM_ACTIVATE, FALSE, 0);
  // Checked without advancing the clock: deactivating must hide a shown tip at once.
  EXPECT_FALSE(IsWindowVisible(tip));
  moveTo(kOne);
  advance(1000);
  EXPECT_FALSE(IsWindowVisible(tip));
}

TEST_F(ComctlToolTip, TheOwnerAnswersInEachOfTheThreeWays) {
  // The third case hands out a pointer into this string, so it has to outlive the loop.
  std::string longText(100, 'z');
  struct Case {
    const char *what;
    std::function<void(NMTTDISPINFOA *)> answer;
    std::string shown;
  } cases[] = {
      {"in the record's buffer", [](NMTTDISPINFOA *d) { strcpy(d->szText, "Layer options"); }, "Layer options"},
      {"a string resource",
       [](NMTTDISPINFOA *d) {
         // lpszText carries a resource number here, and hinst names the module whose string table
         // holds it.
         d->hinst = LvThisModule();
         d->lpszText = MAKEINTRESOURCEA(10277);
       },
       "Set opacity"},
      {"a text of its own, cut", [&](NMTTDISPINFOA *d) { d->lpszText = longText.data(); }, std::string(79, 'z')},
      {"a buffer filled to the end", [](NMTTDISPINFOA *d) { memset(d->szText, 'q', sizeof d->szText); },
       std::string(79, 'q')},
  };
  // In the last case all 80 bytes of szText are 'q' with no NUL, so the tip itself must stop after
  // 79.
  for (const Case &c : cases) {
    g_log.onNotify = [&](NMHDR *n) -> LRESULT {
      if (n->code == TTN_NEEDTEXTA) c.answer((NMTTDISPINFOA *)n);
      return 0;
    };
    moveTo(kOne);
    advance(310);
    EXPECT_TRUE(IsWindowVisible(tip)) << c.what;
    EXPECT_EQ(shownText(), c.shown) << c.what;
    // This point has to lie outside both buttons; leaving One makes the next case request its text
    // anew.
    POINT p = screen(dlg, 5, 80);
    LvDriverMouseMove(p.x, p.y);
    advance(200);
  }
}

TEST_F(ComctlToolTip, RectangleToolsRelayedByHandAndTexts) {
  HWND pane = dlg;  // a window that relays nothing by itself
  TOOLINFOA ti{};
  // uFlags stays 0: uId 5 is a plain number, rect counts in the pane's client pixels, and the tip
  // sees only the mouse messages relayed to it.
  ti.cbSize = sizeof ti;
  ti.hwnd = pane;
  ti.uId = 5;
  ti.rect = RECT{0, 80, 10, 90};
  std::string longText(120, 'y');
  ti.lpszText = longText.data();
  EXPECT_TRUE(SendMessageA(tip, TTM_ADDTOOLA, 0, (LPARAM)&ti));
  EXPECT_FALSE(SendMessageA(tip, TTM_ADDTOOLA, 0, (LPARAM)&ti)) << "one tool per window and id";
  // The two buttons from SetUp and this rectangle; the refused duplicate adds nothing.
  EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 3);

  // a small buffer gets a cut, terminated text; a text with a multibyte character is cut before it
  char small[10];
  // With '#' in every byte, a missing terminator would show up in the comparison below.
  memset(small, '#', sizeof small);
  TOOLINFOA q = ti;
  q.lpszText = small;
  // Ten bytes hold nine characters and the NUL, and the answer counts only the characters.
  EXPECT_EQ(SendMessageA(tip, TTM_GETTEXTA, sizeof small, (LPARAM)&q), 9);
  EXPECT_EQ(std::string(small), std::string(9, 'y'));
  std::string accented = std::string(78, 'a') + "\xC3\xA9" + "z";  // é straddles the 79th byte
  ti.lpszText = accented.data();
  SendMessageA(tip, TTM_UPDATETIPTEXTA, 0, (LPARAM)&ti);
  char buf[100];
  q.lpszText = buf;
  SendMessageA(tip, TTM_GETTEXTA, sizeof buf, (LPARAM)&q);
  // The accented letter takes bytes 79 and 80. Keeping 79 bytes would leave half of it, so the
  // text ends after 78.
  EXPECT_EQ(std::string(buf), std::string(78, 'a'));

  // the hit test names the rectangle tool; outside it nothing
  TTHITTESTINFOA hit{};
  hit.hwnd = pane;
  hit.pt = POINT{3, 83};
  hit.ti.cbSize = sizeof hit.ti;
  EXPECT_TRUE(SendMessageA(tip, TTM_HITTESTA, 0, (LPARAM)&hit));
  EXPECT_EQ(hit.ti.uId, 5u);
  hit.pt = POINT{30, 83};
  EXPECT_FALSE(SendMessageA(tip, TTM_HITTESTA, 0, (LPARAM)&hit));

  // relayed by hand, with the pointer there
  POINT at = screen(pane, 4, 84);
  LvDriverMouseMove(at.x, at.y);
  pump();
  MSG m{pane, WM_MOUSEMOVE, 0, MAKELPARAM(4, 84), 0, {0, 0}};
  SendMessageA(tip, TTM_RELAYEVENT, 0, (LPARAM)&m);
  advance(310);
  EXPECT_TRUE(IsWindowVisible(tip));
  // x = 40 is past the right edge at 10. The real pointer has not moved, so the relayed position
  // alone must hide the tip.
  m.lParam = MAKELPARAM(40, 84);
  SendMessageA(tip, TTM_RELAYEVENT, 0, (LPARAM)&m);
  EXPECT_FALSE(IsWindowVisible(tip)) << "left the rectangle";
  // the pointer leaving without a relayed message is noticed too
  SendMessageA(tip, TTM_RELAYEVENT, 0, (LPARAM)&(m = MSG{pane, WM_MOUSEMOVE, 0, MAKELPARAM(4, 84), 0, {0, 0}}));
  advance(310);
  EXPECT_TRUE(IsWindowVisible(tip));
  at = screen(pane, 40, 84);
  LvDriverMouseMove(at.x, at.y);
  advance(200);
  EXPECT_FALSE(IsWindowVisible(tip));

  ti.lpszText = nullptr;
  SendMessageA(tip, TTM_DELTOOLA, 0, (LPARAM)&ti);
  EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 2);
  // the record's 32-bit size (44) is taken; a forged size is refused
  TOOLINFOA old = ti;
  old.cbSize = 44;
  // Ids 6 and 7 are both unused, so the outcome of each add depends on cbSize and not on a
  // duplicate.
  old.uId = 6;
  EXPECT_TRUE(SendMessageA(tip, TTM_ADDTOOLA, 0, (LPARAM)&old));
  TOOLINFOA bad = ti;
  bad.cbSize = 8;
  bad.uId = 7;
  EXPECT_FALSE(SendMessageA(tip, TTM_ADDTOOLA, 0, (LPARAM)&bad));
}

TEST_F(ComctlToolTip, TrackingBalloonAtAnAbsolutePointWithLines) {
  HWND balloon = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, TTS_NOPREFIX | TTS_BALLOON, 0, 0, 0, 0, host, nullptr,
                                 nullptr, nullptr);
  char text[] = "first line\r\nsecond line";
  TOOLINFOA ti{};
  ti.cbSize = sizeof ti;
  // TTF_TRACK leaves showing and placing to the program, and TTF_ABSOLUTE puts the window exactly
  // at the given point.
  ti.uFlags = TTF_TRACK | TTF_ABSOLUTE | TTF_IDISHWND;
  ti.hwnd = host;
  ti.uId = (UINT_PTR)host;
  ti.lpszText = text;
  ASSERT_TRUE(SendMessageA(balloon, TTM_ADDTOOLA, 0, (LPARAM)&ti));
  // A maximum width turns on multi-line tips; without it the line break in the text would not give
  // a second line.
  SendMessageA(balloon, TTM_SETMAXTIPWIDTH, 0, 300);
  // Set before activation, so that the balloon first appears at (250, 180).
  SendMessageA(balloon, TTM_TRACKPOSITION, 0, MAKELPARAM(250, 180));
  SendMessageA(balloon, TTM_TRACKACTIVATE, TRUE, (LPARAM)&ti);
  EXPECT_TRUE(IsWindowVisible(balloon));
  RECT r;
  GetWindowRect(balloon, &r);
  EXPECT_EQ(r.left, 250);
  EXPECT_EQ(r.top, 180);
  int twoLines = r.bottom - r.top;
  // the pointer does not move a tracked tip, nor does time pop it
  LvDriverMouseMove(10, 10);
  advance(20000, 500);
  EXPECT_TRUE(IsWindowVisible(balloon));
  SendMessageA(balloon, TTM_TRACKPOSITION, 0, MAKELPARAM(300, 200));
  GetWindowRect(balloon, &r);
  EXPECT_EQ(r.left, 300);
  EXPECT_EQ(r.top, 200);
  char one[] = "one line";
  ti.lpszText = one;
  // The text changes while the balloon is visible, and its height must follow at once.
  SendMessageA(balloon, TTM_UPDATETIPTEXTA, 0, (LPARAM)&ti);
  GetWindowRect(balloon, &r);
  EXPECT_LT(r.bottom - r.top, twoLines) << "one line is lower than two";
  SendMessageA(balloon, TTM_TRACKACTIVATE, FALSE, (LPARAM)&ti);
  EXPECT_FALSE(IsWindowVisible(balloon));
}

}  // namespace
