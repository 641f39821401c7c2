// The error box (detail line by the option, moved onto the screen, dark red detail), the
// tip window (escapes, ten double-click times on the test clock, hidden by the mouse),
// context help of the dialog bases, tip texts cut to 79 characters, and the custom
// non-client dialog class copied from ctlkit's frame.
#include <gtest/gtest.h>

#include <dialogscript.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "uiframework.h"

namespace {

// Created by the first SiteScope and reused by the later ones. HelpDlg::Make passes it as the
// parent window, so a test makes its SiteScope before it calls Make.
HWND g_owner = nullptr;
BOOL g_detailed = FALSE;

// These functions read the globals at each call, so a test can change g_detailed after the site
// has been installed, as the error box test does between its two rounds.
HWND Owner() { return g_owner; }
BOOL Detailed() { return g_detailed; }

// The destructor installs an empty LvUiSite rather than the one that was there before, so these
// scopes must not be nested: the inner one would leave the outer one without its callbacks.
struct SiteScope {
  SiteScope() {
    if (!g_owner) g_owner = dialogscript::MakeOwner("UifTestOwner");
    LvUiSite s;
    s.activeImageTop = Owner;
    s.detailedErrors = Detailed;
    SetUiSite(s);
  }
  ~SiteScope() { SetUiSite(LvUiSite{}); }
};

// The buffer starts zeroed, so a control that is missing or empty gives an empty string. Text
// beyond 255 characters is cut.
std::string ItemText(HWND dlg, int id) {
  char b[256] = {};
  GetDlgItemTextA(dlg, id, b, sizeof b);
  return b;
}

TEST(ErrorBox, DetailLineOnlyWithTheOption) {
  SiteScope site;
  for (BOOL detailed : {FALSE, TRUE}) {
    g_detailed = detailed;
    std::string text, detail, caption, cls;
    COLORREF detailColour = 0;
    // The script has to exist before ShowErrorDialog is called. Its lambda looks at the box while
    // it is open and copies what it finds into locals, because the window is gone by the time the
    // expectations run.
    dialogscript::Script script({[&](HWND dlg) {
      text = ItemText(dlg, 102);
      detail = ItemText(dlg, 104);
      char b[128] = {};
      GetWindowTextA(dlg, b, sizeof b);
      caption = b;
      GetClassNameA(dlg, b, sizeof b);
      cls = b;
      HDC dc = GetDC(dlg);
      // Sends the message that a static control sends its parent before painting. The dialog's
      // answer leaves the text colour in the DC, where it can be read back without examining
      // pixels.
      SendMessageA(dlg, WM_CTLCOLORSTATIC, WPARAM(dc), LPARAM(GetDlgItem(dlg, 104)));
      detailColour = GetTextColor(dc);
      ReleaseDC(dlg, dc);
      // Posted rather than sent, so the box handles the command only after this lambda has
      // returned.
      PostMessageA(dlg, WM_COMMAND, 2, 0);
    }});
    EXPECT_EQ(ShowErrorDialog(0, "Not enough memory", "Blur", "code 114", 0), 1);
    EXPECT_EQ(text, "Not enough memory");
    EXPECT_EQ(caption, "Blur");
    EXPECT_EQ(cls, "ZK_ERRORMESSAGEBOX32");
    EXPECT_EQ(detail, detailed ? "code 114" : "");
    // A COLORREF holds red in its lowest byte, so 0x00007F is red 127 with no green or blue.
    EXPECT_EQ(detailColour, COLORREF(0x00007F));
    EXPECT_EQ(script.Overruns(), 0);
  }
}

TEST(ErrorBox, MovedFullyOntoTheScreen) {
  // The size stays the same and each axis moves on its own. In the second case right is 900 on a
  // screen 800 wide, so the box moves 100 left to 600..800, and top -5 moves down 5 to 0..100.
  struct Case {
    RECT in, out;
  } cases[] = {
      {{-30, 10, 170, 110}, {0, 10, 200, 110}},
      {{700, -5, 900, 95}, {600, 0, 800, 100}},
      {{650, 550, 850, 650}, {600, 500, 800, 600}},
      {{10, 10, 210, 110}, {10, 10, 210, 110}},
  };
  for (auto &c : cases) {
    RECT r = c.in;
    MoveRectOntoScreen(r, 800, 600);
    EXPECT_TRUE(EqualRect(&r, &c.out)) << c.in.left << "," << c.in.top;
  }
}

TEST(TipWindow, EscapesSplitLinesAndTextIsCut) {
  char out[512];
  // The doubled backslashes reach Unescape as a backslash and a letter. Only \n and \r are turned
  // into control characters here; the unknown \x keeps its backslash.
  ToolTipPopup::Unescape("first\\nsecond\\rthird\\x", out);
  EXPECT_STREQ(out, "first\nsecond\rthird\\x");
  std::string longText(600, 'a');
  ToolTipPopup::Unescape(longText.c_str(), out);
  // 600 characters go into a buffer of 512, which leaves 511 and the terminating zero.
  EXPECT_EQ(strlen(out), 511u);
}

TEST(TipWindow, HiddenAfterTenDoubleClickTimesOrWhenTheMouseMoves) {
  SiteScope site;  // a window under the pointer, so that moves reach the mouse hook
  // With the test clock on, time moves only through LvAdvanceTestClock, so the test needs no real
  // waiting.
  LvSetTestClock(TRUE, 1000);
  ToolTipPopup tip;
  // The -1 selects the default time. With a double-click time of 500 ms that is 5000 ms: the first
  // step reaches 4990 and the tip is still there, the second reaches 5010 and it is gone.
  ASSERT_TRUE(tip.Show(GetModuleHandleA(nullptr), 100, 100, "one\\ntwo", -1));
  EXPECT_STREQ(tip.Text(), "one\ntwo");
  EXPECT_TRUE(tip.Visible());
  UINT ten = 10 * GetDoubleClickTime();
  // Timer messages are acted on only when they are dispatched, so each step of the clock needs a
  // pump before Visible is checked.
  auto pump = [] {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  };
  LvAdvanceTestClock(ten - 10);
  pump();
  EXPECT_TRUE(tip.Visible());
  LvAdvanceTestClock(20);
  pump();
  EXPECT_FALSE(tip.Visible());

  // The clock is not advanced after this call, so the 5000 cannot run out and only the mouse move
  // can hide the tip.
  ASSERT_TRUE(tip.Show(GetModuleHandleA(nullptr), 100, 100, "again", 5000));
  EXPECT_TRUE(tip.Visible());
  LvDriverMouseMove(300, 200);
  pump();
  EXPECT_FALSE(tip.Visible());
  tip.Close();
  LvSetTestClock(FALSE, 0);
}

// A dialog from an in-memory template: an OK button (1), an edit 1001 with a help id and a
// static 1002 without one.
class HelpDlg : public CHelpSuppDlg {
 public:
  HelpDlg() : CHelpSuppDlg(300, nullptr) {}
  // A dialog window with three children: OK, an edit field and a static text.
  bool Make() {
    // Make builds the window directly on the system dialog class instead of loading template 300.
    // The number 300 still matters, as the help topic is computed from it.
    if (!CreateEx(0, "#32770", "Help", WS_POPUP, CRect(0, 0, 200, 100), CWnd::FromHandle(g_owner), 0)) return false;
    ok = CreateWindowExA(0, "BUTTON", "OK", WS_CHILD, 0, 0, 50, 20, m_hWnd, HMENU(1), nullptr, nullptr);
    edit = CreateWindowExA(0, "EDIT", "", WS_CHILD, 0, 30, 50, 20, m_hWnd, HMENU(1001), nullptr, nullptr);
    stat = CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 60, 50, 20, m_hWnd, HMENU(1002), nullptr, nullptr);
    return true;
  }
  HWND ok = nullptr, edit = nullptr, stat = nullptr;
};

class TipDlg : public CToolTipSuppDlg {
 public:
  TipDlg() : CToolTipSuppDlg(301, nullptr) {}
  // 100 characters are more than the limit of 79, and the letter shows which id was asked for: 3
  // gives 'd', and 1167 % 26 is 23, which gives 'x'.
  void GetToolTipText(UINT id, CString &text) override { text = CString(std::string(100, char('a' + id % 26)).c_str()); }
};

struct HelpLog {
  std::vector<std::pair<UINT, ULONG_PTR>> calls;
  std::vector<DWORD> pairs;
};

// For HELP_WM_HELP the data is a pointer to the caller's array, so the contents are copied at once
// and 0 is logged in its place. That keeps the logged calls comparable.
BOOL LogHelp(HWND, LPCSTR, UINT command, ULONG_PTR data, void *user) {
  auto *log = static_cast<HelpLog *>(user);
  log->calls.emplace_back(command, command == HELP_WM_HELP ? 0 : data);
  // The array holds pairs of control id and help id and ends with a pair of zeros; a single zero
  // within a pair does not stop the loop.
  if (command == HELP_WM_HELP)
    for (auto *p = reinterpret_cast<const DWORD *>(data); p[0] || p[1]; p += 2) log->pairs.push_back(p[0]), log->pairs.push_back(p[1]);
  return TRUE;
}

TEST(DialogBases, HelpOnOkOpensTheTopicOtherControlsTheirPopups) {
  SiteScope site;
  HelpDlg dlg;
  ASSERT_TRUE(dlg.Make());
  HWND ok = dlg.ok, edit = dlg.edit, stat = dlg.stat;
  HelpLog log;
  LvSetHelpHandler(LogHelp, &log);
  HELPINFO hi{sizeof(HELPINFO), HELPINFO_WINDOW, 1, ok, 0, {0, 0}};
  dlg.SendMessage(WM_HELP, 0, LPARAM(&hi));
  HELPINFO he{sizeof(HELPINFO), HELPINFO_WINDOW, 1001, edit, 0x5003E9, {0, 0}};
  dlg.SendMessage(WM_HELP, 0, LPARAM(&he));
  // The static has help id 0 and must cause no call, which is why four requests leave three
  // entries in the log.
  HELPINFO hs{sizeof(HELPINFO), HELPINFO_WINDOW, 1002, stat, 0, {0, 0}};
  dlg.SendMessage(WM_HELP, 0, LPARAM(&hs));
  dlg.SendMessage(WM_COMMAND, MAKEWPARAM(ID_HELP, BN_CLICKED), 0);
  // Removed before the assertions, because a failing ASSERT_EQ leaves the test at once and the
  // handler would keep a pointer to the local log.
  LvSetHelpHandler(nullptr, nullptr);
  ASSERT_EQ(log.calls.size(), 3u);
  EXPECT_EQ(log.calls[0], std::make_pair(UINT(HELP_CONTEXT), ULONG_PTR(0x20000 + 300)));
  EXPECT_EQ(log.calls[1].first, UINT(HELP_WM_HELP));
  EXPECT_EQ(log.pairs, (std::vector<DWORD>{1001, 0x5003E9}));
  EXPECT_EQ(log.calls[2], std::make_pair(UINT(HELP_CONTEXT), ULONG_PTR(0x20000 + 300)));
  dlg.DestroyWindow();
}

// Without a help file the requests fail: each one that asked the help file tells the user
// that help could not be started; a control without a help id still shows nothing.
TEST(DialogBases, HelpThatCannotStartSaysSo) {
  SiteScope site;
  HelpDlg dlg;
  ASSERT_TRUE(dlg.Make());
  HWND ok = dlg.ok, edit = dlg.edit, stat = dlg.stat;
  LvSetHelpHandler([](HWND, LPCSTR, UINT, ULONG_PTR, void *) -> BOOL { return FALSE; }, nullptr);
  // Static so that the message box handler, a lambda without captures, can reach it. It outlives
  // the test body and is therefore cleared before use.
  static std::vector<std::string> boxes;
  boxes.clear();
  LVMSGBOXHANDLER old = LvSetMessageBoxHandler(
      [](HWND, LPCSTR text, LPCSTR, UINT, void *) {
        boxes.push_back(text ? text : "");
        return IDOK;
      },
      nullptr);
  struct Case {
    const char *what;
    std::function<void()> ask;
    size_t boxes;
  } cases[] = {
      {"F1 on OK", [&] {
         HELPINFO hi{sizeof(HELPINFO), HELPINFO_WINDOW, 1, ok, 0, {0, 0}};
         dlg.SendMessage(WM_HELP, 0, LPARAM(&hi));
       }, 1},
      {"F1 on a control with a help id", [&] {
         HELPINFO he{sizeof(HELPINFO), HELPINFO_WINDOW, 1001, edit, 0x5003E9, {0, 0}};
         dlg.SendMessage(WM_HELP, 0, LPARAM(&he));
       }, 1},
      {"F1 on a control without one", [&] {
         HELPINFO hs{sizeof(HELPINFO), HELPINFO_WINDOW, 1002, stat, 0, {0, 0}};
         dlg.SendMessage(WM_HELP, 0, LPARAM(&hs));
       }, 0},
      {"the Help button", [&] { dlg.SendMessage(WM_COMMAND, MAKEWPARAM(ID_HELP, BN_CLICKED), 0); }, 1},
  };
  for (const Case &c : cases) {
    boxes.clear();
    c.ask();
    ASSERT_EQ(boxes.size(), c.boxes) << c.what;
    if (c.boxes) {
      EXPECT_EQ(boxes[0], "Unable to start Help.") << c.what;
    }
  }
  LvSetMessageBoxHandler(old, nullptr);
  LvSetHelpHandler(nullptr, nullptr);
  dlg.DestroyWindow();
}

TEST(DialogBases, TipTextsAreCutTo79Characters) {
  TipDlg dlg;
  NMTTDISPINFOA a{};
  a.hdr.code = TTN_NEEDTEXTA;
  a.hdr.idFrom = 1167;
  LRESULT r = 0;
  // OnNotify is called directly, so no dialog window is needed. The assertion comes first because
  // lpszText is only worth reading once the request was handled.
  ASSERT_TRUE(dlg.OnNotify(0, LPARAM(&a), &r));
  EXPECT_EQ(std::string(a.lpszText), std::string(79, char('a' + 1167 % 26)));
  NMTTDISPINFOW w{};
  w.hdr.code = TTN_NEEDTEXTW;
  w.hdr.idFrom = 3;
  ASSERT_TRUE(dlg.OnNotify(0, LPARAM(&w), &r));
  // Counts in WCHAR units, so the result does not depend on the size of wchar_t.
  EXPECT_EQ(std::char_traits<WCHAR>::length(w.lpszText), 79u);
  EXPECT_EQ(w.lpszText[0], WCHAR('d'));
}

TEST(CustomFrame, ClassCopiedFromTheControlLibrary) {
  HINSTANCE me = GetModuleHandleA(nullptr);
  // Failure without the library can be tested only while nothing in this process has loaded it,
  // and another test may have done so already.
  if (!GetModuleHandleA("CTLKIT")) {
    EXPECT_FALSE(RegisterCustomNCDialogClass(me)) << "without the control library";
  }
  HMODULE ctl = LoadLibraryA("ctlkit");
  ASSERT_NE(ctl, nullptr);
  auto start = LvProc<BOOL (*)(HINSTANCE)>(GetProcAddress(ctl, MAKEINTRESOURCEA(1)));
  auto stop = LvProc<void (*)()>(GetProcAddress(ctl, MAKEINTRESOURCEA(2)));
  ASSERT_TRUE(start && start(me));
  // Registration comes after the library's start function, since the class is copied from one the
  // library provides.
  ASSERT_TRUE(RegisterCustomNCDialogClass(me));
  HWND w = CreateWindowExA(0, "ZK_CUSTOMNCDLG32EX", "frame", WS_POPUP, 0, 0, 100, 80, nullptr, nullptr, me, nullptr);
  ASSERT_NE(w, nullptr);
  // the dialog manager answers through ordinal 56: a default push button is found
  HWND ok = CreateWindowExA(0, "BUTTON", "OK", WS_CHILD | BS_DEFPUSHBUTTON, 0, 0, 40, 20, w, HMENU(1), me, nullptr);
  ASSERT_NE(ok, nullptr);
  // The low word of the answer is the button's id; the high word carries a flag and is left out of
  // the comparison.
  EXPECT_EQ(LOWORD(SendMessageA(w, DM_GETDEFID, 0, 0)), 1);
  // The order matters: a class cannot be unregistered while a window of it exists, and the library
  // has to stay loaded until the class copied from it is gone.
  DestroyWindow(w);
  UnregisterCustomNCDialogClass(me);
  if (stop) stop();
  FreeLibrary(ctl);
}

}  // namespace
