// Focus and activation, capture and hit-testing during a drag, double clicks, keys and the
// cursor, all through injected input.
#include "user_test_util.h"

#include <win/lvactivate.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace ut;

namespace {

class UserInput : public UserTest {};

std::vector<std::string> g_inputLog;

// Records mouse messages with their client position; takes the capture on a press.
LRESULT CALLBACK dragProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_GETTEXT || m == WM_GETTEXTLENGTH) return DefWindowProcA(h, m, w, l);
  char title[16] = "";
  GetWindowTextA(h, title, sizeof title);
  char buf[96];
  switch (m) {
    case WM_LBUTTONDOWN:
      SetCapture(h);
      [[fallthrough]];
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
      snprintf(buf, sizeof buf, "%s:%s %d,%d", title, msgName(m), GET_X_LPARAM(l), GET_Y_LPARAM(l));
      g_inputLog.push_back(buf);
      if (m == WM_LBUTTONUP && GetCapture() == h) ReleaseCapture();
      return 0;
    case WM_CAPTURECHANGED:
      g_inputLog.push_back(std::string(title) + ":WM_CAPTURECHANGED");
      return 0;
    case WM_NCLBUTTONDOWN:
      snprintf(buf, sizeof buf, "%s:WM_NCLBUTTONDOWN hit %d", title, (int)w);
      g_inputLog.push_back(buf);
      return DefWindowProcA(h, m, w, l);
  }
  return DefWindowProcA(h, m, w, l);
}

void registerDrag() {
  WNDCLASSA wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = dragProc;
  wc.lpszClassName = "LvDrag";
  wc.hCursor = LoadCursorA(nullptr, IDC_CROSS);
  RegisterClassA(&wc);
}

HWND dragWin(const char *title, HWND parent, int x, int y, int cx, int cy, DWORD style) {
  return CreateWindowExA(0, "LvDrag", title, style, x, y, cx, cy, parent, nullptr, nullptr, nullptr);
}

TEST_F(UserInput, ActivationAndFocusMessagesInOrder) {
  HWND a = top("A", 0, 0, 100, 100);
  HWND b = top("B", 200, 0, 100, 100, WS_POPUP);
  ShowWindow(b, SW_SHOWNA);
  EXPECT_EQ(GetActiveWindow(), a) << "shown without activation";
  g_trace.lines.clear();
  SetActiveWindow(b);
  std::vector<std::string> expect = {"A:WM_NCACTIVATE", "A:WM_ACTIVATE", "B:WM_NCACTIVATE",
                                     "B:WM_ACTIVATE",   "A:WM_KILLFOCUS", "B:WM_SETFOCUS"};
  EXPECT_EQ(g_trace.lines, expect);
  HWND c = child(a, "c", 5, 5, 20, 20, 1);
  g_trace.lines.clear();
  SetFocus(c);  // focus in an inactive window activates it first
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(GetFocus(), c);
  EXPECT_EQ(g_trace.lines.back(), "c:WM_SETFOCUS");
  HWND firstFocusTaker = nullptr;
  for (auto &l : g_trace.lines)
    if (l.find("WM_KILLFOCUS") != std::string::npos) firstFocusTaker = b;
  EXPECT_EQ(firstFocusTaker, b) << "B lost the focus";
}

TEST_F(UserInput, DragKeepsTheCaptureOutsideTheWindow) {
  registerDrag();
  HWND p = dragWin("P", nullptr, 100, 100, 200, 200, WS_POPUP | WS_VISIBLE);
  HWND c = dragWin("C", p, 50, 50, 40, 40, WS_CHILD | WS_VISIBLE);
  ASSERT_TRUE(c);
  g_inputLog.clear();
  LvDriverDrag(160, 160, 400, 90, 2);  // starts inside C, leaves the top-level window
  pump();
  std::vector<std::string> expect = {"C:WM_MOUSEMOVE 10,10", "C:WM_LBUTTONDOWN 10,10", "C:WM_MOUSEMOVE 130,-25",
                                     "C:WM_MOUSEMOVE 250,-60", "C:WM_LBUTTONUP 250,-60", "C:WM_CAPTURECHANGED"};
  EXPECT_EQ(g_inputLog, expect);
  EXPECT_EQ(GetCapture(), nullptr);
  g_inputLog.clear();
  LvDriverMouseMove(110, 110);  // without the capture the window under the pointer hears it
  pump();
  EXPECT_EQ(g_inputLog, (std::vector<std::string>{"P:WM_MOUSEMOVE 10,10"}));
  POINT pt;
  GetCursorPos(&pt);
  EXPECT_EQ(pt.x, 110);
}

TEST_F(UserInput, HitTestingChoosesTheTarget) {
  registerDrag();
  HWND p = dragWin("P", nullptr, 100, 100, 200, 150, WS_POPUP | WS_VISIBLE | WS_CAPTION);
  HWND hidden = dragWin("H", p, 0, 0, 50, 50, WS_CHILD);
  HWND disabled = dragWin("D", p, 60, 0, 50, 50, WS_CHILD | WS_VISIBLE | WS_DISABLED);
  HWND group = CreateWindowExA(0, "Button", "G", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 120, 0, 60, 60, p, nullptr,
                               nullptr, nullptr);
  ASSERT_TRUE(hidden && disabled && group);
  RECT cr;
  GetClientRect(p, &cr);
  POINT o{0, 0};
  ClientToScreen(p, &o);
  struct Case {
    int x, y;
    const char *expect;
  } cases[] = {
      {10, 10, "P:WM_LBUTTONDOWN 10,10"},   // the hidden child is not hit
      {70, 10, "P:WM_LBUTTONDOWN 70,10"},   // a disabled child passes the press to its parent
      {130, 20, "P:WM_LBUTTONDOWN 130,20"}, // a group box is transparent
  };
  for (auto &c : cases) {
    g_inputLog.clear();
    LvDriverMouseButton(0, TRUE, o.x + c.x, o.y + c.y);
    LvDriverMouseButton(0, FALSE, o.x + c.x, o.y + c.y);
    pump();
    ASSERT_FALSE(g_inputLog.empty()) << c.expect;
    EXPECT_EQ(g_inputLog.front(), c.expect);
  }
  g_inputLog.clear();
  RECT wr;
  GetWindowRect(p, &wr);
  LvDriverMouseButton(0, TRUE, wr.left + 30, wr.top + 8);  // on the caption
  LvDriverMouseButton(0, FALSE, wr.left + 30, wr.top + 8);
  pump();
  ASSERT_FALSE(g_inputLog.empty());
  EXPECT_EQ(g_inputLog.front(), "P:WM_NCLBUTTONDOWN hit 2");
}

INT_PTR CALLBACK framedProc(HWND, UINT m, WPARAM w, LPARAM) {
  if (m == WM_COMMAND) g_inputLog.push_back("cmd " + std::to_string(LOWORD(w)) + " " + std::to_string(HIWORD(w)));
  return m == WM_INITDIALOG;
}

// A group box takes no click from the controls it frames, whether the template lists it
// before them (above them in z-order) or after them.
TEST_F(UserInput, GroupBoxPassesClicksToTheControlsItFrames) {
  enum { ID_GROUP = 40, ID_PUSH, ID_CHECK };
  struct Case {
    bool groupFirst;
    int target;  // 0: the frame's empty inside
    std::vector<std::string> expect;
  } cases[] = {
      {true, ID_PUSH, {"cmd 41 0"}},  {true, ID_CHECK, {"cmd 42 0"}},  {true, 0, {}},
      {false, ID_PUSH, {"cmd 41 0"}}, {false, ID_CHECK, {"cmd 42 0"}}, {false, 0, {}},
  };
  for (const Case &c : cases) {
    DlgBuilder b(WS_POPUP | WS_VISIBLE, 0, 0, 160, 100, "framed");
    auto group = [&] { b.item(0x80, "Group", ID_GROUP, BS_GROUPBOX, 5, 5, 150, 90); };
    if (c.groupFirst) group();
    b.item(0x80, "Push", ID_PUSH, BS_PUSHBUTTON | WS_TABSTOP, 15, 20, 50, 14)
        .item(0x80, "Check", ID_CHECK, BS_AUTOCHECKBOX | WS_TABSTOP, 15, 45, 50, 10);
    if (!c.groupFirst) group();
    HWND d = CreateDialogIndirectParamA(nullptr, b.get(), nullptr, framedProc, 0);
    ASSERT_TRUE(d);
    LvDriverPump(d);
    POINT pt;
    if (c.target) {
      pt = LvDriverCenter(GetDlgItem(d, c.target));
    } else {
      RECT r;
      GetWindowRect(GetDlgItem(d, ID_GROUP), &r);
      pt = POINT{r.right - 20, r.bottom - 20};
    }
    HWND expectAt = c.target ? GetDlgItem(d, c.target) : d;
    EXPECT_EQ(WindowFromPoint(pt), expectAt) << c.groupFirst << " " << c.target;
    g_inputLog.clear();
    LvDriverClick(pt.x, pt.y);
    LvDriverPump(d);
    EXPECT_EQ(g_inputLog, c.expect) << (c.groupFirst ? "group first, " : "group last, ") << c.target;
    if (c.target == ID_CHECK) {
      EXPECT_EQ(IsDlgButtonChecked(d, ID_CHECK), (UINT)BST_CHECKED);
    }
    DestroyWindow(d);
  }
}

TEST_F(UserInput, PressingAnInactiveWindowActivatesIt) {
  registerDrag();
  HWND a = dragWin("A", nullptr, 0, 0, 100, 100, WS_POPUP | WS_VISIBLE);
  HWND b = dragWin("B", nullptr, 300, 300, 100, 100, WS_POPUP | WS_VISIBLE);
  SetActiveWindow(a);
  LvDriverClick(350, 350);
  pump();
  EXPECT_EQ(GetActiveWindow(), b);
  EXPECT_EQ(GetFocus(), b);
}

// The display's window manager moving the keyboard: another program's window deactivates the
// application once; the manager's activation of a window activates it with the focus it had;
// a window a modal dialog disabled hands the activation to the dialog.
TEST_F(UserInput, TheDisplaysActivationFollowsTheWindowManager) {
  HWND a = top("A", 0, 0, 100, 100);
  HWND c1 = child(a, "c1", 5, 5, 20, 20, 1), c2 = child(a, "c2", 30, 5, 20, 20, 2);
  ASSERT_TRUE(c1 && c2);
  SetFocus(c2);
  pump();
  g_trace.lines.clear();
  LvDriverActivate(nullptr);
  pump();
  std::vector<std::string> away = {"A:WM_NCACTIVATE", "A:WM_ACTIVATE", "c2:WM_KILLFOCUS", "A:WM_ACTIVATEAPP"};
  EXPECT_EQ(g_trace.lines, away);
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
  g_trace.lines.clear();
  LvDriverActivate(nullptr);  // still away: nothing more
  pump();
  EXPECT_TRUE(g_trace.lines.empty());

  LvDriverActivate(a);
  pump();
  EXPECT_EQ(g_trace.lines.front(), "A:WM_ACTIVATEAPP");
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(GetFocus(), c2) << "the focus is not where it was";

  HWND dialog = CreateWindowExA(0, kTraceClass, "D", WS_POPUP | WS_VISIBLE, 20, 20, 50, 50, a, nullptr, nullptr,
                                nullptr);
  EnableWindow(a, FALSE);
  LvDriverActivate(nullptr);
  LvDriverActivate(a);
  pump();
  EXPECT_EQ(GetActiveWindow(), dialog);
  EnableWindow(a, TRUE);
  DestroyWindow(dialog);
}

// Alt pressed in the program and let go while another program had the keyboard (Alt+Tab to
// it and back): the release that comes while no window is active still lets the key go, so
// that Ctrl+O coming back is not taken for Ctrl+Alt+O.
TEST_F(UserInput, AModifierLetGoWhileAwayIsUpOnReturn) {
  HWND a = top("A", 0, 0, 100, 100);
  SetFocus(a);
  LvDriverKey(VK_LMENU, TRUE);
  pump();
  ASSERT_LT(GetKeyState(VK_MENU), 0);
  LvDriverActivate(nullptr);
  LvDriverKey(VK_LMENU, FALSE);
  LvDriverActivate(a);
  pump();
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_GE(GetKeyState(VK_MENU), 0) << "Alt stays down after the program came back";
  EXPECT_GE(GetKeyState(VK_LMENU), 0);
}

// The window manager's close box and iconify come in turn with the input before them: a key
// typed just before the close box reaches the window first; a window disabled by the time the
// close comes (a dialog over it) stays.
TEST_F(UserInput, TheWindowManagersCommandsComeInTurnWithTheInput) {
  HWND a = top("A", 0, 0, 100, 100);
  SetActiveWindow(a);
  SetFocus(a);
  pump();
  g_trace.lines.clear();
  LvDriverKeyPress(VK_RETURN);
  LvDriverSysCommand(a, SC_CLOSE);
  pump();
  std::vector<std::string> seen;
  for (auto &l : g_trace.lines)
    if (l == "A:WM_KEYDOWN" || l == "A:WM_KEYUP" || l == "A:WM_CLOSE") seen.push_back(l);
  EXPECT_EQ(seen, (std::vector<std::string>{"A:WM_KEYDOWN", "A:WM_KEYUP", "A:WM_CLOSE"}));
  EXPECT_FALSE(IsWindow(a));

  HWND b = top("B", 0, 0, 100, 100);
  LvDriverSysCommand(b, SC_CLOSE);
  EnableWindow(b, FALSE);
  pump();
  EXPECT_TRUE(IsWindow(b)) << "a disabled window closed";
  EnableWindow(b, TRUE);
  LvDriverSysCommand(b, SC_MINIMIZE);
  pump();
  EXPECT_TRUE(IsIconic(b));
  LvDriverSysCommand(b, SC_RESTORE);
  pump();
  EXPECT_FALSE(IsIconic(b));
  DestroyWindow(b);
}

TEST_F(UserInput, DoubleClicksNeedTheClassStyleAndTheTime) {
  registerDrag();
  HWND a = dragWin("A", nullptr, 0, 0, 100, 100, WS_POPUP | WS_VISIBLE);
  ASSERT_TRUE(a);
  struct Case {
    DWORD pause;
    int dx;
    bool dbl;
  } cases[] = {{0, 0, true}, {500, 0, true}, {501, 0, false}, {0, 3, false}};
  for (auto &c : cases) {
    g_inputLog.clear();
    LvDriverClick(50, 50);
    LvAdvanceTestClock(c.pause);
    LvDriverMouseButton(0, TRUE, 50 + c.dx, 50);
    LvDriverMouseButton(0, FALSE, 50 + c.dx, 50);
    pump();
    bool sawDbl = false;
    for (auto &l : g_inputLog)
      if (l.find("DBLCLK") != std::string::npos) sawDbl = true;
    EXPECT_EQ(sawDbl, c.dbl) << "pause " << c.pause << " dx " << c.dx;
    LvAdvanceTestClock(1000);
  }
}

LRESULT CALLBACK charProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_CHAR) g_inputLog.push_back(std::string(1, (char)w));
  if (m == WM_KEYDOWN && w == 'B')
    g_inputLog.push_back((GetKeyState(VK_SHIFT) & 0x8000) ? "shift-down" : "shift-up");
  return DefWindowProcA(h, m, w, l);
}

TEST_F(UserInput, KeysBecomeCharactersThroughTranslateMessage) {
  HWND h = popupWindow("LvChars", charProc, "k", WS_POPUP | WS_VISIBLE, 50, 50);
  SetFocus(h);
  g_inputLog.clear();
  LvDriverType("aB1!\r");
  EXPECT_TRUE(GetAsyncKeyState(VK_SHIFT) == 0);
  pump();
  EXPECT_EQ(g_inputLog, (std::vector<std::string>{"a", "shift-down", "B", "1", "!", "\r"}));
  g_inputLog.clear();
  LvDriverKeyCombo(VK_CONTROL, 'C');
  pump();
  EXPECT_EQ(g_inputLog, (std::vector<std::string>{std::string(1, '\x03')}));
  EXPECT_EQ(GetKeyState(VK_CONTROL) & 0x8000, 0);
}

// F1 asks the focused window for help: WM_HELP for the window (a control's id and handle),
// which a control that does not take it passes on to its parent.
std::vector<std::string> g_helpLog;
LRESULT CALLBACK helpProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_HELP) {
    const HELPINFO *hi = reinterpret_cast<const HELPINFO *>(l);
    g_helpLog.push_back(std::string(hi->iContextType == HELPINFO_WINDOW ? "window " : "menu ") +
                        std::to_string(hi->iCtrlId) + (hi->hItemHandle == h ? " self" : " other"));
    return TRUE;
  }
  return DefWindowProcA(h, m, w, l);
}

TEST_F(UserInput, F1AsksTheFocusedWindowForHelp) {
  HWND h = popupWindow("LvHelpKeys", helpProc, "k", WS_POPUP | WS_VISIBLE, 120, 80);
  HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 5, 5, 80, 20, h, HMENU(7), nullptr, nullptr);
  struct Case {
    const char *what;
    HWND focus;
    std::vector<std::string> log;
  } cases[] = {
      {"the window itself", h, {"window 0 self"}},
      {"an edit control, through its parent", edit, {"window 7 other"}},
  };
  for (const Case &c : cases) {
    SetFocus(c.focus);
    pump();
    g_helpLog.clear();
    LvDriverKeyPress(VK_F1);
    pump();
    EXPECT_EQ(g_helpLog, c.log) << c.what;
  }
}

// A display's key types the characters its keyboard layout gives it, a WM_CHAR a UTF-8 byte,
// with the virtual key's messages; with Ctrl held it is the virtual key's control character.
TEST_F(UserInput, AKeyTypesTheCharactersItsLayoutGives) {
  HWND h = popupWindow("LvLayoutChars", charProc, "k", WS_POPUP | WS_VISIBLE, 50, 50);
  SetFocus(h);
  g_inputLog.clear();
  LvDriverKeyTyping(0xBC, "<");  // the US comma key
  LvDriverKey(0xBC, FALSE);
  LvDriverKeyTyping('E', "\xE2\x82\xAC");
  LvDriverKey('E', FALSE);
  LvDriverKeyTyping('B', "");  // a level the layout leaves empty types nothing
  LvDriverKey('B', FALSE);
  LvDriverType("a");
  LvDriverKey(VK_CONTROL, TRUE);
  LvDriverKeyTyping('Z', "z");
  LvDriverKey('Z', FALSE);
  LvDriverKey(VK_CONTROL, FALSE);
  pump();
  EXPECT_EQ(g_inputLog, (std::vector<std::string>{"<", "\xE2", "\x82", "\xAC", "shift-up", "a", "\x1A"}));
}

LRESULT CALLBACK sideProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_KEYDOWN || m == WM_KEYUP) {
    std::string s = (m == WM_KEYDOWN ? "down " : "up ") + std::to_string(w);
    if (l & (1 << 24)) s += " ext";
    for (int vk : {VK_CONTROL, VK_LCONTROL, VK_RCONTROL})
      if (GetKeyState(vk) < 0) s += " " + std::to_string(vk);
    g_inputLog.push_back(s);
  }
  return DefWindowProcA(h, m, w, l);
}

// A left or right modifier comes to the window as the generic key (a right Ctrl as an
// extended one); the key state keeps both sides and the generic key down while either is.
TEST_F(UserInput, ModifiersComeAsTheGenericKeyAndKeepTheirSide) {
  HWND h = popupWindow("LvSides", sideProc, "k", WS_POPUP | WS_VISIBLE, 50, 50);
  SetFocus(h);
  g_inputLog.clear();
  LvDriverKey(VK_LCONTROL, TRUE);
  LvDriverKey(VK_RCONTROL, TRUE);
  LvDriverKey(VK_LCONTROL, FALSE);
  LvDriverKey(VK_RCONTROL, FALSE);
  pump();
  const std::string c = std::to_string(VK_CONTROL), lc = std::to_string(VK_LCONTROL),
                    rc = std::to_string(VK_RCONTROL);
  EXPECT_EQ(g_inputLog, (std::vector<std::string>{"down " + c + " " + c + " " + lc,
                                                  "down " + c + " ext " + c + " " + lc + " " + rc,
                                                  "up " + c + " " + c + " " + rc, "up " + c + " ext"}));
  EXPECT_EQ(GetKeyState(VK_CONTROL) & 0x8000, 0);
}

// A window another thread shows and destroys (a print job's progress, owned by no window)
// takes the activation while it shows and hands it back when it goes: the keys typed after it
// reach the focus of the window that had it, not nowhere, nor a palette lying above that one.
TEST_F(UserInput, AWorkersWindowGoingHandsTheActivationBack) {
  HWND h = popupWindow("LvChars3", charProc, "k", WS_POPUP | WS_VISIBLE, 50, 50);
  SetActiveWindow(h);
  SetFocus(h);
  HWND palette = top("palette", 300, 0, 60, 60, WS_POPUP);
  ShowWindow(palette, SW_SHOWNA);
  ASSERT_EQ(GetActiveWindow(), h);
  std::atomic<bool> shown{false}, done{false};
  HWND progress = nullptr;
  std::thread worker([&] {
    progress = CreateWindowExA(0, kTraceClass, "P", WS_POPUP | WS_CAPTION, 200, 200, 80, 40, nullptr, nullptr,
                               nullptr, nullptr);
    ShowWindow(progress, SW_SHOW);
    shown = GetActiveWindow() == progress;
    DestroyWindow(progress);
    done = true;
  });
  while (!done) {  // the worker's activation and deactivation are sent to this thread's window
    pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  worker.join();
  EXPECT_TRUE(shown);
  g_inputLog.clear();
  LvDriverType("a");
  pump();
  EXPECT_EQ(GetActiveWindow(), h);
  EXPECT_EQ(GetFocus(), h);
  EXPECT_EQ(g_inputLog, (std::vector<std::string>{"a"}));
}

LRESULT CALLBACK eatX(int code, WPARAM w, LPARAM l) {
  if (code == HC_ACTION && w == 'X') return 1;
  return CallNextHookEx(nullptr, code, w, l);
}

TEST_F(UserInput, KeyboardHookCanSwallowKeys) {
  HWND h = popupWindow("LvChars2", charProc, "k", WS_POPUP | WS_VISIBLE, 50, 50);
  SetFocus(h);
  HHOOK k = SetWindowsHookExA(WH_KEYBOARD, eatX, nullptr, GetCurrentThreadId());
  g_inputLog.clear();
  LvDriverType("axb");
  pump();
  UnhookWindowsHookEx(k);
  EXPECT_EQ(g_inputLog, (std::vector<std::string>{"a", "shift-up", "b"}));
}

TEST_F(UserInput, CursorConfinementAndShape) {
  registerDrag();
  HWND a = dragWin("A", nullptr, 0, 0, 100, 100, WS_POPUP | WS_VISIBLE);
  ASSERT_TRUE(a);
  RECT clip{10, 20, 60, 70};
  ClipCursor(&clip);
  LvDriverMouseMove(500, 5);
  POINT pt;
  GetCursorPos(&pt);
  EXPECT_EQ(pt.x, 59);
  EXPECT_EQ(pt.y, 20);
  RECT got;
  GetClipCursor(&got);
  EXPECT_TRUE(EqualRect(&got, &clip));
  ClipCursor(nullptr);
  SetCursor(nullptr);
  pump();
  EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_CROSS)) << "the class cursor is set over the client area";
  EXPECT_EQ(LoadCursorA(nullptr, IDC_CROSS), LoadCursorA(nullptr, IDC_CROSS));
  EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), LoadCursorA(nullptr, IDC_CROSS));
}

}  // namespace
