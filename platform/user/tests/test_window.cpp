// Window classes, a window's life as a message trace, relations, words, properties,
// subclassing and geometry.
#include "user_test_util.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <thread>

using namespace ut;

namespace {

class UserWindow : public UserTest {};

// Picks the trace lines of one window, in order. The colon is part of the prefix, so "A" does not
// match a window named "AB"; an empty name gives every line.
std::vector<std::string> traceOf(const std::string &who) {
  std::vector<std::string> r;
  for (auto &l : g_trace.lines)
    if (who.empty() || l.rfind(who + ":", 0) == 0) r.push_back(l);
  return r;
}

TEST_F(UserWindow, LifeOfATopLevelWindowWithAChildInOrder) {
  HWND a = top("A");
  ASSERT_TRUE(a);
  HWND b = child(a, "B", 10, 10, 50, 40, 7);
  ASSERT_TRUE(b);
  // The first line has no name before the colon: WM_GETMINMAXINFO comes ahead of WM_NCCREATE. The
  // child gets neither that message nor any activation, and its parent is told of it before it is
  // shown.
  std::vector<std::string> expectCreate = {
      ":WM_GETMINMAXINFO", "A:WM_NCCREATE",           "A:WM_NCCALCSIZE",         "A:WM_CREATE",
      "A:WM_SIZE",         "A:WM_MOVE",               "A:WM_SHOWWINDOW",         "A:WM_WINDOWPOSCHANGING",
      "A:WM_WINDOWPOSCHANGED", "A:WM_NCACTIVATE",     "A:WM_ACTIVATE",           "A:WM_SETFOCUS",
      "B:WM_NCCREATE",     "B:WM_NCCALCSIZE",         "B:WM_CREATE",             "B:WM_SIZE",
      "B:WM_MOVE",         "A:WM_PARENTNOTIFY",       "B:WM_SHOWWINDOW",         "B:WM_WINDOWPOSCHANGING",
      "B:WM_WINDOWPOSCHANGED"};
  EXPECT_EQ(g_trace.lines, expectCreate);
  g_trace.lines.clear();
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(GetFocus(), a);
  ASSERT_TRUE(DestroyWindow(a));
  // The window is hidden and loses activation and focus while it is still whole. WM_DESTROY then
  // goes from parent to child, and WM_NCDESTROY comes back from child to parent.
  std::vector<std::string> expectDestroy = {"A:WM_WINDOWPOSCHANGING", "A:WM_WINDOWPOSCHANGED", "A:WM_NCACTIVATE",
                                            "A:WM_ACTIVATE",          "A:WM_KILLFOCUS",        "A:WM_DESTROY",
                                            "B:WM_DESTROY",           "B:WM_NCDESTROY",        "A:WM_NCDESTROY"};
  EXPECT_EQ(g_trace.lines, expectDestroy);
  EXPECT_FALSE(IsWindow(a));
  EXPECT_FALSE(IsWindow(b));
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
  // The handle is dead by now, so a second destroy fails.
  EXPECT_FALSE(DestroyWindow(a));
}

TEST_F(UserWindow, DestroyingAChildTellsItsParent) {
  HWND a = top("A");
  HWND b = child(a, "B", 0, 0, 10, 10, 5);
  g_trace.lines.clear();
  DestroyWindow(b);
  // The parent hears first, while the child still exists and has not yet been hidden.
  std::vector<std::string> expect = {"A:WM_PARENTNOTIFY", "B:WM_WINDOWPOSCHANGING", "B:WM_WINDOWPOSCHANGED",
                                     "B:WM_DESTROY", "B:WM_NCDESTROY"};
  EXPECT_EQ(g_trace.lines, expect);
}

TEST_F(UserWindow, OwnedWindowsAreDestroyedWithTheirOwner) {
  HWND owner = top("O");
  // Without WS_CHILD the window given as parent becomes the owner, and GetParent answers the owner
  // for such a pop-up.
  HWND owned = CreateWindowExA(0, kTraceClass, "P", WS_POPUP, 0, 0, 10, 10, owner, nullptr, nullptr, nullptr);
  ASSERT_TRUE(owned);
  EXPECT_EQ(GetWindow(owned, GW_OWNER), owner);
  EXPECT_EQ(GetParent(owned), owner);
  g_trace.lines.clear();
  DestroyWindow(owner);
  EXPECT_FALSE(IsWindow(owned));
  auto p = traceOf("P");
  ASSERT_FALSE(p.empty());
  EXPECT_EQ(g_trace.lines.front(), "P:WM_DESTROY");  // the owned window goes before its owner hears anything
}

TEST_F(UserWindow, OwnedWindowsStayAboveTheirOwner) {
  HWND owner = top("O", 100, 100, 300, 200);
  HWND owned = CreateWindowExA(0, kTraceClass, "P", WS_POPUP | WS_VISIBLE, 150, 150, 50, 50, owner, nullptr, nullptr,
                               nullptr);
  HWND other = top("Q", 400, 100, 100, 100);
  ASSERT_TRUE(owned && other);
  // This point lies within the owner and the owned window but left of the third one, which starts
  // at x = 400. What is found there tells which of the two is on top.
  const POINT inside = {160, 160};
  // the owner activated, or brought up by position: the owned window still covers it
  SetActiveWindow(other);
  SetActiveWindow(owner);
  EXPECT_EQ(WindowFromPoint(inside), owned);
  SetWindowPos(other, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // SWP_NOACTIVATE leaves just the change of z-order to bring the owner up, the second way it can
  // happen.
  SetWindowPos(owner, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(WindowFromPoint(inside), owned);
  // The owner sits directly beneath, so the third window has not slipped in between.
  EXPECT_EQ(GetWindow(owned, GW_HWNDNEXT), owner);
  DestroyWindow(other);
  DestroyWindow(owner);
}

TEST_F(UserWindow, ClassRegistrationAndExtraWords) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcA;
  // 8 class bytes take one pointer-sized value. 12 window bytes take 4-byte words up to offset 8,
  // but no pointer-sized value there.
  wc.cbClsExtra = 8;
  wc.cbWndExtra = 12;
  wc.lpszClassName = "LvExtraTest";
  wc.hbrBackground = (HBRUSH)(uintptr_t)(COLOR_BTNFACE + 1);
  ATOM atom = RegisterClassExA(&wc);
  ASSERT_NE(atom, 0);
  EXPECT_EQ(RegisterClassExA(&wc), 0) << "a second registration fails";
  WNDCLASSA info{};
  ASSERT_TRUE(GetClassInfoA(nullptr, "lvextratest", &info)) << "class names ignore case";
  EXPECT_EQ(info.cbWndExtra, 12);
  EXPECT_EQ(info.cbClsExtra, 8);
  EXPECT_EQ(info.lpfnWndProc, (WNDPROC)DefWindowProcA);
  // Made by the class's atom; the name read back below shows that it leads to the same class.
  HWND h = CreateWindowExA(0, MAKEINTATOM(atom), "x", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(h);
  char name[32];
  GetClassNameA(h, name, sizeof name);
  EXPECT_STREQ(name, "LvExtraTest");
  EXPECT_EQ(GetWindowLongA(h, 8), 0);
  // The setter answers the value it replaces, and extra bytes start as zero.
  EXPECT_EQ(SetWindowLongA(h, 8, 0x12345678), 0);
  EXPECT_EQ(GetWindowLongA(h, 8), 0x12345678);
  // Offset 9 plus 4 bytes is 13, one more than the 12 there are.
  EXPECT_EQ(GetWindowLongA(h, 9), 0) << "a word past the extra bytes is refused";
  // Zero could also be a stored value, so the last error is cleared here and read after the call
  // to tell a refusal.
  SetLastError(0);
  EXPECT_EQ(GetWindowLongPtrA(h, 8), 0) << "8 bytes at offset 8 do not fit in 12";
  EXPECT_NE(GetLastError(), 0u);
  EXPECT_EQ(SetClassLongPtrA(h, 0, 77), 0u);
  EXPECT_EQ(GetClassLongPtrA(h, 0), 77u);
  EXPECT_EQ(GetClassLongPtrA(h, GCLP_HBRBACKGROUND), (ULONG_PTR)(COLOR_BTNFACE + 1));
  EXPECT_FALSE(UnregisterClassA("LvExtraTest", nullptr)) << "a class with windows stays";
  DestroyWindow(h);
  // The same call failed a moment ago; it succeeds once the class's last window is gone.
  EXPECT_TRUE(UnregisterClassA("LvExtraTest", nullptr));
  EXPECT_FALSE(GetClassInfoA(nullptr, "LvExtraTest", &info));
}

TEST_F(UserWindow, CreationFailsCleanly) {
  EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(CreateWindowExA(0, kTraceClass, "", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr)
      << "a child needs a parent";
  WNDCLASSA wc{};
  // Answering -1 to WM_CREATE refuses the window: it is destroyed again and the creating call
  // returns null.
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_CREATE) return -1;
    return DefWindowProcA(h, m, w, l);
  };
  wc.lpszClassName = "LvRefuseCreate";
  RegisterClassA(&wc);
  EXPECT_EQ(CreateWindowExA(0, "LvRefuseCreate", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  // A class with a window left cannot be unregistered, so success here shows that nothing remains
  // of the refused one.
  EXPECT_TRUE(UnregisterClassA("LvRefuseCreate", nullptr)) << "the refused window is gone";
}

TEST_F(UserWindow, ZOrderWalksAndEnumeration) {
  HWND p = top("P", 0, 0, 300, 300);
  HWND c1 = child(p, "c1", 0, 0, 10, 10, 1);
  HWND c2 = child(p, "c2", 0, 0, 10, 10, 2);
  HWND c3 = child(p, "c3", 0, 0, 10, 10, 3);
  HWND g = child(c2, "g", 0, 0, 5, 5, 4);
  // children are created at the bottom of the z-order, so creation order is the walk order
  EXPECT_EQ(GetWindow(p, GW_CHILD), c1);
  EXPECT_EQ(GetWindow(c1, GW_HWNDNEXT), c2);
  EXPECT_EQ(GetWindow(c3, GW_HWNDNEXT), nullptr);
  EXPECT_EQ(GetWindow(c3, GW_HWNDPREV), c2);
  EXPECT_EQ(GetWindow(c2, GW_HWNDFIRST), c1);
  EXPECT_EQ(GetWindow(c2, GW_HWNDLAST), c3);
  // The order becomes c3, c1, c2. Placing c3 after c1 then gives c1, c3, c2, and sending c1 to the
  // bottom gives c3, c2, c1.
  SetWindowPos(c3, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(p, GW_CHILD), c3);
  SetWindowPos(c3, c1, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(c1, GW_HWNDNEXT), c3);
  SetWindowPos(c1, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(c2, GW_HWNDLAST), c1);

  std::vector<HWND> all;
  EnumChildWindows(p, collectTop, (LPARAM)&all);
  // The three children and the one grandchild; the window itself is not counted.
  EXPECT_EQ(all.size(), 4u);
  EXPECT_NE(std::find(all.begin(), all.end(), g), all.end()) << "grandchildren are enumerated too";
  EXPECT_TRUE(IsChild(p, g));
  // g sits under c2, and c1 is merely a sibling of its parent.
  EXPECT_FALSE(IsChild(c1, g));
  EXPECT_EQ(GetAncestor(g, GA_ROOT), p);
  EXPECT_EQ(GetParent(g), c2);
  EXPECT_EQ(GetDlgCtrlID(c2), 2);

  HWND q = top("Q", 0, 0, 10, 10);
  EXPECT_EQ(FindWindowA(kTraceClass, "Q"), q);
  EXPECT_EQ(FindWindowA(nullptr, "P"), p);
  EXPECT_EQ(FindWindowA(nullptr, "nobody"), nullptr);
  EXPECT_EQ(FindWindowExA(p, nullptr, kTraceClass, "c2"), c2);
  std::vector<HWND> tops;
  EnumWindows(collectTop, (LPARAM)&tops);
  EXPECT_EQ(tops.front(), q) << "the newest active window is on top";
}

TEST_F(UserWindow, TitlesStylesAndProperties) {
  HWND h = top("first");
  char buf[8];
  EXPECT_EQ(GetWindowTextA(h, buf, sizeof buf), 5);
  SetWindowTextA(h, "a longer title");
  EXPECT_EQ(GetWindowTextLengthA(h), 14);
  // Eight bytes hold seven characters and the closing zero, and the answer does not count the
  // zero.
  EXPECT_EQ(GetWindowTextA(h, buf, sizeof buf), 7) << "the copy is cut to the buffer";
  EXPECT_STREQ(buf, "a longe");

  EXPECT_TRUE(SetPropA(h, "__LVEX_KEEP__", (HANDLE)0x1234));
  // A property may be keyed by a small integer in place of a name; the two kinds live side by
  // side.
  EXPECT_TRUE(SetPropA(h, MAKEINTATOM(77), (HANDLE)0x55));
  EXPECT_EQ(GetPropA(h, "__lvex_keep__"), (HANDLE)0x1234);
  EXPECT_EQ(GetPropA(h, MAKEINTATOM(77)), (HANDLE)0x55);
  EXPECT_EQ(RemovePropA(h, "__LVEX_KEEP__"), (HANDLE)0x1234);
  EXPECT_EQ(GetPropA(h, "__LVEX_KEEP__"), nullptr);

  EXPECT_TRUE(IsWindowEnabled(h));
  EnableWindow(h, FALSE);
  EXPECT_FALSE(IsWindowEnabled(h));
  EXPECT_TRUE(GetWindowLongA(h, GWL_STYLE) & WS_DISABLED);
  EnableWindow(h, TRUE);
  ShowWindow(h, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(h));
  // The window was hidden just before, so the answer is FALSE although the call succeeds.
  EXPECT_FALSE(ShowWindow(h, SW_SHOWNA)) << "answers the previous visibility";
  EXPECT_TRUE(IsWindowVisible(h));
}

LRESULT CALLBACK countingProc(HWND h, UINT m, WPARAM w, LPARAM l);
// The procedure that was there before. It must be set before countingProc passes a message on.
WNDPROC g_oldProc;
int g_subclassed;
LRESULT CALLBACK countingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER + 5) {
    g_subclassed++;
    // Answered without calling the old procedure, so the 99 can come from nowhere else.
    return 99;
  }
  return CallWindowProcA(g_oldProc, h, m, w, l);
}

TEST_F(UserWindow, SubclassingThroughTheWindowProcedureWord) {
  HWND h = top("S");
  g_subclassed = 0;
  g_oldProc = (WNDPROC)SetWindowLongPtrA(h, GWLP_WNDPROC, (LONG_PTR)countingProc);
  EXPECT_EQ(g_oldProc, (WNDPROC)TraceProc);
  EXPECT_EQ(SendMessageA(h, WM_USER + 5, 0, 0), 99);
  EXPECT_EQ(g_subclassed, 1);
  g_trace.lines.clear();
  SendMessageA(h, WM_CLOSE, 0, 0);  // passed on to the old procedure, which destroys
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(g_trace.lines.front(), "S:WM_CLOSE");
}

TEST_F(UserWindow, RectanglesAndPointMapping) {
  // The one-pixel border puts the client area's origin at 101,51, and a child's position counts
  // from there.
  HWND p = top("P", 100, 50, 300, 200, WS_POPUP | WS_VISIBLE | WS_BORDER);
  HWND c = child(p, "C", 20, 30, 100, 60, 1, WS_CHILD | WS_VISIBLE | WS_BORDER);
  RECT r;
  GetWindowRect(p, &r);
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.top, 50);
  EXPECT_EQ(r.right, 400);
  GetClientRect(p, &r);
  EXPECT_EQ(r.right, 298) << "a one-pixel border on each side";
  EXPECT_EQ(r.bottom, 198);
  GetWindowRect(c, &r);
  EXPECT_EQ(r.left, 100 + 1 + 20);
  EXPECT_EQ(r.top, 50 + 1 + 30);
  POINT pt{0, 0};
  // The child's own border adds one more pixel: 121 + 1 = 122 and 81 + 1 = 82.
  ClientToScreen(c, &pt);
  EXPECT_EQ(pt.x, 122);
  EXPECT_EQ(pt.y, 82);
  // Less the parent's client origin: 122 - 101 = 21 and 82 - 51 = 31.
  ScreenToClient(p, &pt);
  EXPECT_EQ(pt.x, 21);
  EXPECT_EQ(pt.y, 31);
  POINT pts[2] = {{0, 0}, {5, 5}};
  // The two client areas are 21,31 apart, so 5,5 becomes 26,36.
  MapWindowPoints(c, p, pts, 2);
  EXPECT_EQ(pts[1].x, 26);
  EXPECT_EQ(pts[1].y, 36);
  // A null window means the screen. Only the first point is converted, from 21 to 21 + 101 = 122.
  MapWindowPoints(p, nullptr, pts, 1);
  EXPECT_EQ(pts[0].x, 122);

  RECT adj{0, 0, 100, 100};
  // Works out the window needed around a client area, so the left and top edges move to negative
  // values.
  AdjustWindowRectEx(&adj, WS_POPUP | WS_CAPTION, FALSE, 0);
  EXPECT_EQ(adj.left, -3);
  EXPECT_EQ(adj.right, 103);
  EXPECT_EQ(adj.top, -3 - (GetSystemMetrics(SM_CYCAPTION) - 1));

  MoveWindow(c, 5, 6, 40, 30, TRUE);
  GetWindowRect(c, &r);
  EXPECT_EQ(r.right - r.left, 40);
  // The child now covers 106,57 to 146,87 on the screen, and this point is 116,67. The next one is
  // clear of it and finds the parent.
  EXPECT_EQ(WindowFromPoint(POINT{101 + 5 + 10, 51 + 6 + 10}), c);
  EXPECT_EQ(WindowFromPoint(POINT{101 + 200, 51 + 150}), p);
  EXPECT_EQ(ChildWindowFromPoint(p, POINT{10, 10}), c);
}

TEST_F(UserWindow, DeferredPositionsApplyTogether) {
  HWND p = top("P", 0, 0, 300, 300);
  HWND a = child(p, "a", 0, 0, 10, 10, 1);
  HWND b = child(p, "b", 0, 0, 10, 10, 2);
  // The count is only a hint: three requests go in. The handle is taken anew from each call, as it
  // may change or come back null.
  HDWP d = BeginDeferWindowPos(1);
  d = DeferWindowPos(d, a, nullptr, 5, 5, 20, 20, SWP_NOZORDER);
  d = DeferWindowPos(d, b, nullptr, 50, 60, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
  d = DeferWindowPos(d, a, nullptr, 7, 8, 20, 20, SWP_NOZORDER);  // a later request for a window wins
  // Cleared after the requests are gathered, so the trace holds what applying them sends.
  g_trace.lines.clear();
  ASSERT_TRUE(EndDeferWindowPos(d));
  RECT r;
  GetWindowRect(a, &r);
  EXPECT_EQ(r.left, 7);
  EXPECT_EQ(r.top, 8);
  GetWindowRect(b, &r);
  EXPECT_EQ(r.left, 50);
  // The zero size is ignored because of SWP_NOSIZE: 50 plus the old width of 10.
  EXPECT_EQ(r.right, 60);
  auto moved = traceOf("b");
  EXPECT_NE(std::find(moved.begin(), moved.end(), "b:WM_MOVE"), moved.end());
  EXPECT_EQ(std::find(moved.begin(), moved.end(), "b:WM_SIZE"), moved.end()) << "b kept its size";
  // A handle that is no window makes the request fail with null.
  EXPECT_EQ(DeferWindowPos(BeginDeferWindowPos(1), (HWND)0x1234, nullptr, 0, 0, 0, 0, 0), nullptr);
}

}  // namespace

// The rendezvous is per display: names of one display give one key, other displays and no
// display other keys.
TEST_F(UserWindow, TheRendezvousIsKeyedByTheDisplay) {
  // The screen number after the dot is dropped, as are the "unix" and "tcp/" parts, and host names
  // are put in lower case. A named host stays in the key, so "localhost:10" and ":10.0" differ.
  const struct {
    const char *display, *key;
  } cases[] = {{":0", "x0"},          {":0.0", "x0"},           {"unix:0", "x0"},         {":0.1", "x0"},
               {":1", "x1"},          {":10.0", "x10"},         {"Host:10.0", "host_x10"}, {"host:10", "host_x10"},
               {"localhost:10", "localhost_x10"}, {"tcp/host:3", "host_x3"}, {nullptr, "headless"}, {"", "headless"}};
  for (auto &c : cases) {
    char key[64] = "";
    // The answer is the key's length without the closing zero.
    EXPECT_EQ(LvRendezvousDisplayKey(c.display, key, sizeof key), int(strlen(c.key))) << (c.display ? c.display : "null");
    EXPECT_STREQ(key, c.key) << (c.display ? c.display : "null");
  }
  char small[4] = "abc";
  // "x0" needs three bytes with its closing zero; two are too few, and the answer is 0.
  EXPECT_EQ(LvRendezvousDisplayKey(":0", small, 2), 0);
  // "headless" cannot be a display's key
  char key[64];
  LvRendezvousDisplayKey("headless", key, sizeof key);
  EXPECT_STRNE(key, "headless");
  // without a display the socket carries the headless key, whatever DISPLAY says
  ASSERT_FALSE(LvDisplayRunning());
  // DISPLAY names a display here although none is running, so a path built from the variable alone
  // would carry "x7".
  setenv("DISPLAY", ":7", 1);
  char path[300] = "";
  ASSERT_GT(LvRendezvousPath("LvTestKeyed", path, sizeof path), 0);
  unsetenv("DISPLAY");
  EXPECT_NE(strstr(path, "-headless.sock"), nullptr) << path;
}

// A process that ends while its window still listens for other instances (never stopped)
// ends normally, and its socket goes with it: at exit, and at a quick exit (a program that
// ends at once from another thread, as when its display is lost).
TEST_F(UserWindow, AListenerLeftRunningAtExitEndsTheProcessNormally) {
  const char *cls = "LvTestRendezvousAtExit";
  char path[300] = "";
  // Worked out in the test's own process too, so that the socket can be looked for after the other
  // one has ended.
  ASSERT_GT(LvRendezvousPath(cls, path, sizeof path), 0);
  for (bool quick : {false, true}) {
    SCOPED_TRACE(quick ? "quick_exit" : "exit");
    // The block runs in a process of its own. Exit code 3 stands for a failed set-up, apart from
    // the 0 and 1 expected. A quick exit skips the handlers and destructors that a normal exit
    // runs, so each way out is tried.
    EXPECT_EXIT(
        {
          HWND w = top("R");
          if (!w || !LvRendezvousListen(cls, w)) _exit(3);
          if (quick) std::quick_exit(1);
          exit(0);
        },
        ::testing::ExitedWithCode(quick ? 1 : 0), "");
    struct stat st;
    // lstat looks at the name itself; a failure means that nothing is left there.
    EXPECT_NE(lstat(path, &st), 0);
  }
}

// A record for a window too busy to answer within the sender's wait still goes over: the
// sender is told so (answer 0), and the window gets the record when it next takes messages.
static std::string g_record;
static LRESULT CALLBACK recordProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_COPYDATA) {
    auto *c = reinterpret_cast<const COPYDATASTRUCT *>(l);
    // Copied by length, because the sender leaves out the closing zero and the data lasts only as
    // long as the message.
    g_record.assign(static_cast<const char *>(c->lpData), c->cbData);
    // Not zero, so the sender can tell this answer from the 0 it gets when the window was too
    // busy.
    return 7;
  }
  return DefWindowProcA(h, m, w, l);
}

// Sends the text as a record to the class's listener from another thread while this one takes
// its messages, until the record came or five seconds passed.
static BOOL SendWhileTakingMessages(const char *cls, const char *text, LRESULT *answer) {
  BOOL sent = FALSE;
  COPYDATASTRUCT c{0x1FF90, DWORD(strlen(text)), const_cast<char *>(text)};
  // The send waits for an answer that only this thread can give, as it owns the window; sent from
  // here it would block its own reply.
  std::thread t([&] { sent = LvRendezvousSend(cls, &c, answer); });
  // 500 rounds of 10 milliseconds make the five seconds. g_record must be empty on entry, or the
  // loop ends before a message is taken.
  for (int k = 0; k < 500 && g_record.empty(); ++k) {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    Sleep(10);
  }
  // The other thread writes sent and the answer, so they are read only after it has ended.
  t.join();
  return sent;
}

TEST_F(UserWindow, ARecordForABusyWindowIsTakenLater) {
  const char *cls = "LvTestRendezvousBusy";
  HWND w = popupWindow("LvRecordWindow", recordProc, "R", WS_POPUP, 50, 50);
  ASSERT_TRUE(LvRendezvousListen(cls, w));
  // answered while the window takes its messages
  LRESULT answer = -1;
  EXPECT_TRUE(SendWhileTakingMessages(cls, "first", &answer));
  EXPECT_EQ(answer, 7);
  EXPECT_EQ(g_record, "first");
  // the window busy all through the sender's wait
  g_record.clear();
  // Neither 0 nor 7, so the value checked below must have come from the send.
  answer = -1;
  {
    BOOL sent = FALSE;
    COPYDATASTRUCT c{0x1FF90, 6, const_cast<char *>("second")};
    std::thread t([&] { sent = LvRendezvousSend(cls, &c, &answer); });
    // Waiting here without taking messages is what keeps the window busy for the whole of the
    // sender's wait.
    t.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(answer, 0);
    // Nothing has been dispatched yet, so the record is still on its way although the send has
    // succeeded.
    EXPECT_EQ(g_record, "");
    for (int k = 0; k < 500 && g_record.empty(); ++k) {
      MSG m;
      while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
      Sleep(10);
    }
    EXPECT_EQ(g_record, "second");
  }
  // The listener is stopped while its window still exists.
  LvRendezvousStop(cls);
  DestroyWindow(w);
}

// Another copy is seen while something of this user answers on its socket (another process's
// listener stands in as a plain socket), not when the socket is left over from a copy that
// ended; this process's own listener counts too.
TEST_F(UserWindow, ARunningCopyIsSeenWhileItListens) {
  const char *cls = "LvTestRendezvousRunning";
  char path[300] = "";
  ASSERT_GT(LvRendezvousPath(cls, path, sizeof path), 0);
  // A socket file left by an earlier run would make the bind below fail.
  unlink(path);
  EXPECT_FALSE(LvRendezvousRunning(cls));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // One byte less than the room there is, so the zero from the initialiser closes the path.
  std::strncpy(addr.sun_path, path, sizeof addr.sun_path - 1);
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  // Binding creates the file, but a connection is refused until listen is called.
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
  EXPECT_FALSE(LvRendezvousRunning(cls)) << "a socket nobody listens on";
  ASSERT_EQ(listen(fd, 4), 0);
  EXPECT_TRUE(LvRendezvousRunning(cls));
  close(fd);
  // Closing does not remove the file, so the name is still there with nobody behind it.
  EXPECT_FALSE(LvRendezvousRunning(cls)) << "the socket of a copy that ended";
  unlink(path);
  HWND w = popupWindow("LvRecordWindow", recordProc, "R", WS_POPUP, 50, 50);
  ASSERT_TRUE(LvRendezvousListen(cls, w));
  EXPECT_TRUE(LvRendezvousRunning(cls));
  LvRendezvousStop(cls);
  EXPECT_FALSE(LvRendezvousRunning(cls));
  DestroyWindow(w);
}

// The socket lives in the runtime folder while its name fits there (a socket's path has room
// for 107 bytes), else in the private temporary folder; a copy finds another either way.
TEST_F(UserWindow, TheRendezvousSocketFitsUnderARuntimeFolderOfAnyDepth) {
  const char *cls = "LvTestRendezvousDepth";
  const char *saved = getenv("XDG_RUNTIME_DIR");
  // Copied, because changing the environment may invalidate the text that getenv returned. The
  // pointer itself is used later just to tell whether the variable was set.
  const std::string keep = saved ? saved : "";
  char base[] = "/tmp/lvrvXXXXXX";
  ASSERT_NE(mkdtemp(base), nullptr);
  // The shallow folder's name has 15 characters; with a slash and 90 more the deep one has 106,
  // which leaves no room for a socket's name within 107.
  const std::string shallow = base, deep = shallow + "/" + std::string(90, 'd');
  ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
  for (const std::string &dir : {shallow, deep}) {
    SCOPED_TRACE(dir);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    char path[300] = "";
    ASSERT_GT(LvRendezvousPath(cls, path, sizeof path), 0);
    EXPECT_LT(strlen(path), 108u);
    // The path must begin with the folder in the shallow case and must not in the deep one.
    EXPECT_EQ(strncmp(path, dir.c_str(), dir.size()) == 0, dir == shallow) << path;
    HWND w = popupWindow("LvRecordWindow", recordProc, "R", WS_POPUP, 50, 50);
    ASSERT_TRUE(LvRendezvousListen(cls, w));
    // The text left from the previous pass would end the message loop at once.
    g_record.clear();
    LRESULT answer = -1;
    EXPECT_TRUE(SendWhileTakingMessages(cls, "deep", &answer));
    EXPECT_EQ(g_record, "deep");
    LvRendezvousStop(cls);
    DestroyWindow(w);
  }
  // An unset variable is unset again, not left as an empty one.
  if (saved) setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
  else unsetenv("XDG_RUNTIME_DIR");
  // The inner folder goes first, since rmdir removes only empty ones.
  rmdir(deep.c_str());
  rmdir(base);
}
