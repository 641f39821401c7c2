// The multiple-document client: activation and its messages, the Window menu's list, a
// maximised child in the frame's menu bar and title, cascading and tiling, minimised
// children, the keys between children and clicks that activate them, and the client's own
// scroll bars.
#include "user_test_util.h"

#include <functional>

#include "../testing/dialogscript.h"

using namespace ut;

namespace {

constexpr UINT kFirst = 0xFF00;
constexpr int kCascade = 0xE132;

struct Activation {
  HWND self, losing, gaining;
  bool operator==(const Activation &o) const { return self == o.self && losing == o.losing && gaining == o.gaining; }
};
std::vector<Activation> g_activations;
HWND g_client = nullptr;

// Steps the frame's timer takes, one each time it is due; the clock moves on to the next.
constexpr UINT_PTR kStepTimer = 7;
std::vector<std::function<void()>> g_steps;

// What the frame is told as each popup opens (WM_INITMENUPOPUP), when set.
std::function<void(HMENU)> g_initPopup;

LRESULT CALLBACK frameProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_INITMENUPOPUP && g_initPopup) g_initPopup(HMENU(w));
  if (m == WM_TIMER && w == kStepTimer) {
    if (!g_steps.empty()) {
      std::function<void()> step = g_steps.front();
      g_steps.erase(g_steps.begin());
      step();
    }
    if (g_steps.empty()) KillTimer(h, kStepTimer);
    else LvAdvanceTestClock(10);
    return 0;
  }
  return DefFrameProcA(h, g_client, m, w, l);
}

LRESULT CALLBACK childProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_MDIACTIVATE) g_activations.push_back({h, HWND(w), HWND(l)});
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT r;
    GetClientRect(h, &r);
    FillRect(dc, &r, HBRUSH(GetStockObject(WHITE_BRUSH)));
    EndPaint(h, &ps);
    return 0;
  }
  return DefMDIChildProcA(h, m, w, l);
}

std::string menuText(HMENU m, int pos) {
  char buf[128] = "";
  GetMenuStringA(m, UINT(pos), buf, sizeof buf, MF_BYPOSITION);
  return buf;
}

std::string title(HWND h) {
  char buf[256] = "";
  GetWindowTextA(h, buf, sizeof buf);
  return buf;
}

// A rectangle in the client's coordinates.
RECT placeOf(HWND h) {
  RECT r;
  GetWindowRect(h, &r);
  MapWindowPoints(nullptr, GetParent(h), reinterpret_cast<POINT *>(&r), 2);
  return r;
}

::testing::AssertionResult sameRect(const RECT &a, const RECT &b) {
  if (EqualRect(&a, &b)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.left << "," << a.top << "," << a.right << "," << a.bottom
                                       << ") != (" << b.left << "," << b.top << "," << b.right << "," << b.bottom << ")";
}

class UserMdi : public UserTest {
 protected:
  HWND frame = nullptr;
  HMENU bar = nullptr, windowMenu = nullptr;

  void SetUp() override {
    UserTest::SetUp();
    g_activations.clear();
    static bool registered = false;
    if (!registered) {
      WNDCLASSA wc{};
      wc.lpfnWndProc = frameProc;
      wc.lpszClassName = "MdiTestFrame";
      wc.hbrBackground = HBRUSH(COLOR_BTNFACE + 1);
      RegisterClassA(&wc);
      wc.lpfnWndProc = childProc;
      wc.lpszClassName = "MdiTestChild";
      RegisterClassA(&wc);
      registered = true;
    }
  }
  void TearDown() override {
    UserTest::TearDown();
    g_client = nullptr;
  }

  // A frame with File and Window menus and a client of exactly 600 x 400.
  void makeFrame(DWORD clientStyle = 0) {
    bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, 1, "&New");
    windowMenu = CreatePopupMenu();
    AppendMenuA(windowMenu, MF_STRING, kCascade, "&Cascade");
    AppendMenuA(bar, MF_POPUP, UINT_PTR(file), "&File");
    AppendMenuA(bar, MF_POPUP, UINT_PTR(windowMenu), "&Window");
    frame = CreateWindowExA(0, "MdiTestFrame", "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 700, 560, nullptr, bar,
                            nullptr, nullptr);
    ASSERT_TRUE(frame);
    CLIENTCREATESTRUCT ccs{windowMenu, kFirst};
    g_client = CreateWindowExA(0, "MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | clientStyle, 0, 0, 600,
                               400, frame, HMENU(UINT_PTR(0xE900)), nullptr, &ccs);
    ASSERT_TRUE(g_client);
  }
  HWND make(const char *name, DWORD style = 0, int x = CW_USEDEFAULT, int y = CW_USEDEFAULT, int cx = CW_USEDEFAULT,
            int cy = CW_USEDEFAULT) {
    return CreateMDIWindowA("MdiTestChild", name, style, x, y, cx, cy, g_client, nullptr, 0);
  }
  HWND active(BOOL *max = nullptr) { return HWND(SendMessageA(g_client, WM_MDIGETACTIVE, 0, LPARAM(max))); }
  std::vector<std::string> windowList() {
    std::vector<std::string> out;
    for (int i = 0, n = GetMenuItemCount(windowMenu); i < n; ++i) {
      UINT id = GetMenuItemID(windowMenu, i);
      if (id < kFirst) continue;
      std::string s = menuText(windowMenu, i);
      if (GetMenuState(windowMenu, UINT(i), MF_BYPOSITION) & MF_CHECKED) s += " *";
      out.push_back(s);
    }
    return out;
  }
  // Dispatches the queue with the client's keys first, as a program's loop does.
  void pumpKeys() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (TranslateMDISysAccel(g_client, &m)) continue;
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }
};

TEST_F(UserMdi, ActivationMessagesIdsAndTheWindowMenuList) {
  makeFrame();
  HWND a = make("A");
  HWND b = make("B");
  HWND c = make("C");
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(active(), c);
  EXPECT_EQ(GetFocus(), c);
  EXPECT_EQ(GetDlgCtrlID(a), int(kFirst));
  EXPECT_EQ(GetDlgCtrlID(c), int(kFirst + 2));
  std::vector<Activation> created = {{a, nullptr, a}, {a, a, b}, {b, a, b}, {b, b, c}, {c, b, c}};
  EXPECT_EQ(g_activations, created);
  // the list sits below a separator after the menu's own items
  EXPECT_EQ(GetMenuItemCount(windowMenu), 5);
  EXPECT_TRUE(GetMenuState(windowMenu, 1, MF_BYPOSITION) & MF_SEPARATOR);
  EXPECT_EQ(windowList(), (std::vector<std::string>{"&1 A", "&2 B", "&3 C *"}));

  g_activations.clear();
  SendMessageA(g_client, WM_MDIACTIVATE, WPARAM(a), 0);
  EXPECT_EQ(g_activations, (std::vector<Activation>{{c, c, a}, {a, c, a}}));
  EXPECT_EQ(GetFocus(), a);
  EXPECT_EQ(GetWindow(g_client, GW_CHILD), a);  // on top
  EXPECT_EQ(windowList(), (std::vector<std::string>{"&1 A *", "&2 B", "&3 C"}));

  // A child that goes hands its id on; the list follows, and a title change shows in it.
  SendMessageA(g_client, WM_MDIDESTROY, WPARAM(b), 0);
  EXPECT_FALSE(IsWindow(b));
  EXPECT_EQ(GetDlgCtrlID(c), int(kFirst + 1));
  SetWindowTextA(c, "C2");
  EXPECT_EQ(windowList(), (std::vector<std::string>{"&1 A *", "&2 C2"}));
  // Choosing an entry of the list activates its window.
  SendMessageA(frame, WM_COMMAND, kFirst + 1, 0);
  EXPECT_EQ(active(), c);
  // Destroying the active one activates the next in z-order; the last one leaves no list.
  SendMessageA(g_client, WM_MDIDESTROY, WPARAM(c), 0);
  EXPECT_EQ(active(), a);
  SendMessageA(a, WM_CLOSE, 0, 0);
  EXPECT_EQ(active(), nullptr);
  EXPECT_EQ(GetMenuItemCount(windowMenu), 1);
}

TEST_F(UserMdi, TenWindowsListNineAndMoreWindows) {
  makeFrame();
  std::vector<HWND> kids;
  for (int i = 0; i < 11; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "W%d", i + 1);
    kids.push_back(make(name));
  }
  std::vector<std::string> list = windowList();
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list[0], "&1 W1");
  EXPECT_EQ(list[8], "&9 W9");
  EXPECT_EQ(list[9], "&More Windows...");
  EXPECT_EQ(GetMenuItemID(windowMenu, GetMenuItemCount(windowMenu) - 1), kFirst + 9);

  // "More Windows..." lists every child; the one chosen (the eleventh, by the keys) comes up.
  SendMessageA(g_client, WM_MDIACTIVATE, WPARAM(kids[0]), 0);
  std::vector<std::string> shown;
  dialogscript::Script user({
      dialogscript::Look([&](HWND d) {
        HWND list = GetDlgItem(d, 100);
        for (int i = 0, n = int(SendMessageA(list, LB_GETCOUNT, 0, 0)); i < n; ++i) {
          char buf[64] = "";
          SendMessageA(list, LB_GETTEXT, WPARAM(i), LPARAM(buf));
          shown.push_back(buf);
        }
      }),
      [](HWND) {
        LvDriverKeyPress(VK_HOME);
        for (int i = 0; i < 10; ++i) LvDriverKeyPress(VK_DOWN);
        LvDriverKeyPress(VK_RETURN);
      },
  });
  SendMessageA(frame, WM_COMMAND, kFirst + 9, 0);
  EXPECT_EQ(user.Left(), 0u);
  EXPECT_EQ(user.Overruns(), 0);
  ASSERT_EQ(shown.size(), 11u);
  EXPECT_EQ(shown[0], "W1");
  EXPECT_EQ(shown[10], "W11");
  EXPECT_EQ(active(), kids[10]);
}

TEST_F(UserMdi, AChildMadeWithCreateWindowJoins) {
  makeFrame();
  HWND a = make("A");
  HWND direct = CreateWindowExA(WS_EX_MDICHILD, "MdiTestChild", "Direct", WS_CHILD | WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                10, 10, 100, 80, g_client, nullptr, nullptr, nullptr);
  ASSERT_TRUE(direct);
  EXPECT_EQ(active(), direct);
  EXPECT_EQ(GetDlgCtrlID(direct), int(kFirst + 1));
  EXPECT_EQ(windowList(), (std::vector<std::string>{"&1 A", "&2 Direct *"}));
  DestroyWindow(direct);
  EXPECT_EQ(active(), a);
  EXPECT_EQ(windowList(), (std::vector<std::string>{"&1 A *"}));
}

TEST_F(UserMdi, MaximisedChildMergesIntoTheMenuBarAndTitle) {
  makeFrame();
  HWND a = make("A", 0, 10, 20, 200, 150);
  HWND b = make("B", 0, 40, 50, 220, 160);
  int items = GetMenuItemCount(bar);
  SendMessageA(g_client, WM_MDIMAXIMIZE, WPARAM(b), 0);
  BOOL max = FALSE;
  EXPECT_EQ(active(&max), b);
  EXPECT_TRUE(max);
  // the child's client fills the client window exactly, its frame outside
  RECT cr, clientRect;
  GetClientRect(b, &cr);
  GetClientRect(g_client, &clientRect);
  EXPECT_TRUE(sameRect(cr, clientRect));
  POINT origin{0, 0};
  ClientToScreen(b, &origin);
  POINT clientOrigin{0, 0};
  ClientToScreen(g_client, &clientOrigin);
  EXPECT_EQ(origin.x, clientOrigin.x);
  EXPECT_EQ(origin.y, clientOrigin.y);
  EXPECT_EQ(title(frame), "Frame - [B]");
  ASSERT_EQ(GetMenuItemCount(bar), items + 4);
  EXPECT_EQ(GetSubMenu(bar, 0), GetSystemMenu(b, FALSE));
  const UINT buttons[] = {SC_MINIMIZE, SC_RESTORE, SC_CLOSE};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(GetMenuItemID(bar, items + 1 + i), buttons[i]);

  // The frame's own title changes under the child's; a child title change shows too.
  SetWindowTextA(frame, "App");
  EXPECT_EQ(title(frame), "App - [B]");
  SetWindowTextA(b, "Bee");
  EXPECT_EQ(title(frame), "App - [Bee]");

  // Activating another child carries the maximised state over; b gets its place back.
  SendMessageA(g_client, WM_MDIACTIVATE, WPARAM(a), 0);
  EXPECT_TRUE(IsZoomed(a));
  EXPECT_FALSE(IsZoomed(b));
  EXPECT_TRUE(sameRect(placeOf(b), RECT{40, 50, 260, 210}));
  EXPECT_EQ(GetSubMenu(bar, 0), GetSystemMenu(a, FALSE));
  EXPECT_EQ(GetMenuItemCount(bar), items + 4);
  EXPECT_EQ(title(frame), "App - [A]");

  // The restore button of the menu bar (a command to the frame) restores it.
  SendMessageA(frame, WM_COMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsZoomed(a));
  EXPECT_TRUE(sameRect(placeOf(a), RECT{10, 20, 210, 170}));
  EXPECT_EQ(GetMenuItemCount(bar), items);
  EXPECT_EQ(title(frame), "App");

  // Maximised again, its close button closes it and the bar is the frame's own again.
  SendMessageA(a, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  EXPECT_EQ(GetMenuItemCount(bar), items + 4);
  // a click on the close button drawn at the right end of the menu bar
  RECT fr;
  GetWindowRect(frame, &fr);
  int border = GetSystemMetrics(SM_CXFRAME);
  POINT close{fr.right - border - 2 - 9, fr.top + border + GetSystemMetrics(SM_CYCAPTION) - 1 + GetSystemMetrics(SM_CYMENU) / 2};
  LvDriverPump(nullptr);
  EXPECT_EQ(LvGetWindowSurfacePixel(frame, close.x - fr.left, close.y - fr.top), RGB(0, 0, 0));  // the cross
  LvDriverClick(close.x, close.y);
  LvDriverPump(nullptr);
  EXPECT_FALSE(IsWindow(a));
  EXPECT_EQ(active(&max), b);
  EXPECT_TRUE(max);  // the next child takes the maximised state
  SendMessageA(g_client, WM_MDIDESTROY, WPARAM(b), 0);
  EXPECT_EQ(GetMenuItemCount(bar), items);
  EXPECT_EQ(title(frame), "App");
}

// A maximised child's window menu, opened from its icon at the left of the menu bar, offers
// what a maximised window can do: Restore, Minimize and Close, not Move, Size or Maximize.
TEST_F(UserMdi, TheWindowMenuOfAMaximisedChildOffersWhatItCanDo) {
  makeFrame();
  HWND a = make("A", 0, 10, 20, 200, 150);
  SendMessageA(g_client, WM_MDIMAXIMIZE, WPARAM(a), 0);
  ASSERT_TRUE(IsZoomed(a));
  HMENU sys = GetSystemMenu(a, FALSE);
  ASSERT_EQ(GetSubMenu(bar, 0), sys);
  std::vector<std::pair<UINT, bool>> seen;
  g_initPopup = [&](HMENU m) {
    if (m != sys) return;
    for (UINT cmd : {SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_CLOSE})
      seen.emplace_back(cmd, !(GetMenuState(sys, cmd, MF_BYCOMMAND) & MF_GRAYED));
  };
  RECT fr;
  GetWindowRect(frame, &fr);
  int border = GetSystemMetrics(SM_CXFRAME);
  LvDriverPump(nullptr);
  LvDriverClick(fr.left + border + 8, fr.top + border + GetSystemMetrics(SM_CYCAPTION) - 1 + GetSystemMetrics(SM_CYMENU) / 2);
  LvDriverKeyPress(VK_ESCAPE);
  LvDriverKeyPress(VK_ESCAPE);
  LvDriverPump(nullptr);
  g_initPopup = nullptr;
  const std::vector<std::pair<UINT, bool>> want = {{SC_RESTORE, true},   {SC_MOVE, false},    {SC_SIZE, false},
                                                   {SC_MINIMIZE, true}, {SC_MAXIMIZE, false}, {SC_CLOSE, true}};
  EXPECT_EQ(seen, want);
  EXPECT_TRUE(IsZoomed(a));
  EXPECT_FALSE(FindWindowA("#32768", nullptr));
}

TEST_F(UserMdi, CascadeAndTileGeometry) {
  makeFrame();
  // z-order after creation: the last made on top
  HWND e[5];
  const char *names[] = {"A", "B", "C", "D", "E"};
  for (int i = 0; i < 3; ++i) e[i] = make(names[i]);
  struct Case {
    UINT msg;
    WPARAM how;
    RECT a, b, c;  // A at the bottom of the z-order, C on top
  } cases3[] = {
      {WM_MDICASCADE, 0, {0, 0, 556, 356}, {22, 22, 578, 378}, {44, 44, 600, 400}},
      {WM_MDITILE, MDITILE_HORIZONTAL, {0, 266, 600, 400}, {0, 133, 600, 266}, {0, 0, 600, 133}},
      {WM_MDITILE, MDITILE_VERTICAL, {400, 0, 600, 400}, {200, 0, 400, 400}, {0, 0, 200, 400}},
  };
  for (const Case &k : cases3) {
    EXPECT_TRUE(SendMessageA(g_client, k.msg, k.how, 0));
    EXPECT_TRUE(sameRect(placeOf(e[0]), k.a)) << k.msg << " " << k.how;
    EXPECT_TRUE(sameRect(placeOf(e[1]), k.b)) << k.msg << " " << k.how;
    EXPECT_TRUE(sameRect(placeOf(e[2]), k.c)) << k.msg << " " << k.how;
  }

  // Cascaded, the top window's caption covers the others and the bare client shows where
  // none lies: pixels of the frame's surface.
  SendMessageA(g_client, WM_MDICASCADE, 0, 0);
  LvDriverPump(nullptr);
  POINT bare{5, 390}, caption{44 + 60, 44 + 8};
  MapWindowPoints(g_client, frame, &bare, 1);
  MapWindowPoints(g_client, frame, &caption, 1);
  RECT fr;
  GetWindowRect(frame, &fr);
  POINT fo{0, 0};
  ClientToScreen(frame, &fo);
  int dx = fo.x - fr.left, dy = fo.y - fr.top;
  EXPECT_EQ(LvGetWindowSurfacePixel(frame, bare.x + dx, bare.y + dy), GetSysColor(COLOR_APPWORKSPACE));
  // the active child's caption is drawn active, the one below it inactive
  EXPECT_EQ(LvGetWindowSurfacePixel(frame, caption.x + dx, caption.y + dy), GetSysColor(COLOR_ACTIVECAPTION));
  POINT below{22 + 60, 22 + 8};
  MapWindowPoints(g_client, frame, &below, 1);
  EXPECT_EQ(LvGetWindowSurfacePixel(frame, below.x + dx, below.y + dy), GetSysColor(COLOR_INACTIVECAPTION));

  // Five windows make two groups, the extra one in the last.
  for (int i = 3; i < 5; ++i) e[i] = make(names[i]);
  struct Case5 {
    WPARAM how;
    RECT r[5];
  } cases5[] = {
      {MDITILE_HORIZONTAL,
       {{300, 266, 600, 400}, {300, 133, 600, 266}, {300, 0, 600, 133}, {0, 200, 300, 400}, {0, 0, 300, 200}}},
      {MDITILE_VERTICAL,
       {{400, 200, 600, 400}, {200, 200, 400, 400}, {0, 200, 200, 400}, {300, 0, 600, 200}, {0, 0, 300, 200}}},
  };
  for (const Case5 &k : cases5) {
    SendMessageA(g_client, WM_MDITILE, k.how, 0);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(sameRect(placeOf(e[i]), k.r[i])) << k.how << " window " << i;
  }

  // A minimised child lies at the bottom; tiling leaves its row free.
  SendMessageA(e[0], WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(IsIconic(e[0]));
  EXPECT_TRUE(sameRect(placeOf(e[0]), RECT{0, 374, 160, 400}));
  SendMessageA(g_client, WM_MDITILE, MDITILE_HORIZONTAL, 0);
  EXPECT_TRUE(sameRect(placeOf(e[4]), RECT{0, 0, 300, 187}));
  EXPECT_TRUE(sameRect(placeOf(e[1]), RECT{300, 187, 600, 374}));
  EXPECT_TRUE(sameRect(placeOf(e[0]), RECT{0, 374, 160, 400}));
  // Restored, it gets its place back.
  SendMessageA(g_client, WM_MDIRESTORE, WPARAM(e[0]), 0);
  EXPECT_FALSE(IsIconic(e[0]));
  EXPECT_TRUE(sameRect(placeOf(e[0]), RECT{400, 200, 600, 400}));  // where the vertical tiling put it
  EXPECT_EQ(active(), e[0]);
}

TEST_F(UserMdi, AChildMinimisedFromMaximisedComesBackMaximised) {
  makeFrame();
  HWND a = make("A");
  const RECT normal = placeOf(a);
  SendMessageA(g_client, WM_MDIMAXIMIZE, WPARAM(a), 0);
  ASSERT_TRUE(IsZoomed(a));
  SendMessageA(a, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  ASSERT_TRUE(IsIconic(a));
  SendMessageA(a, WM_SYSCOMMAND, SC_RESTORE, 0);  // its icon's double click, the Window menu
  EXPECT_TRUE(IsZoomed(a));
  BOOL maximized = FALSE;
  EXPECT_EQ(HWND(SendMessageA(g_client, WM_MDIGETACTIVE, 0, LPARAM(&maximized))), a);
  EXPECT_TRUE(maximized);
  // restored from there, it has its place from before it was maximised
  SendMessageA(g_client, WM_MDIRESTORE, WPARAM(a), 0);
  EXPECT_FALSE(IsZoomed(a) || IsIconic(a));
  EXPECT_TRUE(sameRect(placeOf(a), normal));
}

TEST_F(UserMdi, KeysMoveBetweenAndCloseChildren) {
  makeFrame();
  HWND a = make("A"), b = make("B"), c = make("C");
  ASSERT_EQ(GetFocus(), c);
  struct Step {
    bool shift;
    UINT vk;
    HWND expect;
  } steps[] = {
      {false, VK_F6, b},  // next: c goes to the bottom
      {false, VK_F6, a},
      {false, VK_F6, c},
      {true, VK_F6, a},  // previous: the bottom one comes up
      {false, VK_TAB, c},
  };
  for (const Step &s : steps) {
    LvDriverKey(VK_CONTROL, TRUE);
    if (s.shift) LvDriverKey(VK_SHIFT, TRUE);
    LvDriverKeyPress(s.vk);
    if (s.shift) LvDriverKey(VK_SHIFT, FALSE);
    LvDriverKey(VK_CONTROL, FALSE);
    pumpKeys();
    EXPECT_EQ(active(), s.expect) << s.vk;
  }
  // Ctrl+F4 closes the active child.
  LvDriverKeyCombo(VK_CONTROL, VK_F4);
  pumpKeys();
  EXPECT_FALSE(IsWindow(c));
  EXPECT_TRUE(IsWindow(a) && IsWindow(b));
  // Alt+F4 is not the client's.
  MSG alt{active(), WM_SYSKEYDOWN, VK_F4, 0, 0, {0, 0}};
  EXPECT_FALSE(TranslateMDISysAccel(g_client, &alt));
}

TEST_F(UserMdi, AClickActivatesAnInactiveChild) {
  makeFrame();
  HWND a = make("A"), b = make("B");
  SendMessageA(g_client, WM_MDITILE, MDITILE_VERTICAL, 0);
  ASSERT_EQ(active(), b);
  RECT ra;
  GetWindowRect(a, &ra);
  LvDriverClick((ra.left + ra.right) / 2, (ra.top + ra.bottom) / 2);
  LvDriverPump(nullptr);
  EXPECT_EQ(active(), a);
  EXPECT_EQ(GetFocus(), a);
}

TEST_F(UserMdi, CaptionClicksMaximiseRestoreAndClose) {
  makeFrame();
  HWND a = make("A", 0, 0, 0, 200, 150);
  HWND b = make("B", 0, 250, 0, 200, 150);
  RECT rb;
  GetWindowRect(b, &rb);
  int captionY = rb.top + GetSystemMetrics(SM_CYFRAME) + 8;
  LvDriverDoubleClick(rb.left + 40, captionY);
  LvDriverPump(nullptr);
  EXPECT_TRUE(IsZoomed(b));
  // maximised, its caption lies outside the client: the frame's restore item brings it back
  SendMessageA(frame, WM_COMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsZoomed(b));
  LvDriverDoubleClick(rb.left + 40, captionY);
  LvDriverPump(nullptr);
  SendMessageA(b, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_TRUE(sameRect(placeOf(b), RECT{250, 0, 450, 150}));
  // the close box at the caption's right end
  LvDriverClick(rb.right - GetSystemMetrics(SM_CXFRAME) - 10, captionY);
  LvDriverPump(nullptr);
  EXPECT_FALSE(IsWindow(b));
  EXPECT_EQ(active(), a);
}

// Messages naming windows that are not the client's children change nothing; a client
// made without its creation record works without a Window menu.
TEST_F(UserMdi, StrangersAndMissingRecordsChangeNothing) {
  makeFrame();
  HWND a = make("A");
  HWND stranger = CreateWindowExA(0, "MdiTestChild", "S", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, frame, nullptr, nullptr,
                                  nullptr);
  const UINT msgs[] = {WM_MDIACTIVATE, WM_MDIMAXIMIZE, WM_MDIRESTORE, WM_MDIDESTROY};
  for (UINT m : msgs) {
    for (HWND w : {stranger, HWND(nullptr), HWND(uintptr_t(0x7777))}) SendMessageA(g_client, m, WPARAM(w), 0);
  }
  EXPECT_TRUE(IsWindow(stranger));
  EXPECT_FALSE(IsZoomed(stranger));
  EXPECT_EQ(active(), a);
  EXPECT_EQ(SendMessageA(g_client, WM_MDICREATE, 0, 0), 0);
  EXPECT_EQ(windowList(), (std::vector<std::string>{"&1 A *"}));

  HWND bare = CreateWindowExA(0, "MDIClient", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, frame, nullptr, nullptr,
                              nullptr);
  ASSERT_TRUE(bare);
  HWND c = CreateMDIWindowA("MdiTestChild", "C", 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, bare,
                            nullptr, 0);
  ASSERT_TRUE(c);
  EXPECT_EQ(HWND(SendMessageA(bare, WM_MDIGETACTIVE, 0, 0)), c);
  EXPECT_TRUE(SendMessageA(bare, WM_MDITILE, MDITILE_VERTICAL, 0));
  EXPECT_EQ(HWND(SendMessageA(g_client, WM_MDIGETACTIVE, 0, 0)), a);  // each client its own
  DestroyWindow(bare);
  EXPECT_FALSE(IsWindow(c));
}

TEST_F(UserMdi, ChildStylesAndMenuSwap) {
  makeFrame();
  // Without MDIS_ALLCHILDSTYLES every child is an overlapped window with a caption.
  HWND plain = make("plain", WS_BORDER);
  EXPECT_EQ(DWORD(GetWindowLongA(plain, GWL_STYLE)) & WS_OVERLAPPEDWINDOW, DWORD(WS_OVERLAPPEDWINDOW));
  EXPECT_TRUE(GetWindowLongA(plain, GWL_EXSTYLE) & WS_EX_MDICHILD);
  SendMessageA(g_client, WM_MDIDESTROY, WPARAM(plain), 0);
  SetWindowLongA(g_client, GWL_STYLE, GetWindowLongA(g_client, GWL_STYLE) | MDIS_ALLCHILDSTYLES);
  HWND bare = make("bare", WS_BORDER);
  EXPECT_EQ(DWORD(GetWindowLongA(bare, GWL_STYLE)) & WS_CAPTION, DWORD(WS_BORDER));

  // A new menu bar and Window menu: the list moves over and the old bar comes back.
  HMENU bar2 = CreateMenu();
  HMENU window2 = CreatePopupMenu();
  AppendMenuA(window2, MF_STRING, kCascade, "&Cascade");
  AppendMenuA(bar2, MF_POPUP, UINT_PTR(window2), "&Window");
  EXPECT_EQ(HMENU(SendMessageA(g_client, WM_MDISETMENU, WPARAM(bar2), LPARAM(window2))), bar);
  EXPECT_EQ(GetMenu(frame), bar2);
  EXPECT_EQ(GetMenuItemCount(windowMenu), 1);
  ASSERT_EQ(GetMenuItemCount(window2), 3);
  EXPECT_EQ(menuText(window2, 2), "&1 bare");
  // a maximised child is in the new bar, not the old one
  SendMessageA(g_client, WM_MDIMAXIMIZE, WPARAM(bare), 0);
  EXPECT_EQ(GetMenuItemCount(bar2), 5);
  EXPECT_EQ(HMENU(SendMessageA(g_client, WM_MDISETMENU, WPARAM(bar), LPARAM(windowMenu))), bar2);
  EXPECT_EQ(GetMenuItemCount(bar2), 1);
  EXPECT_EQ(GetMenuItemCount(bar), 6);
  DestroyMenu(bar2);
}

// A window with a sizing frame asked for less than its caption and boxes need gets the least
// size that shows them; a frame without one takes the size it is given.
TEST_F(UserMdi, ASizingFrameKeepsItsLeastTrackingSize) {
  makeFrame();
  HWND c = make("tiny", 0, 10, 10, 200, 150);
  ASSERT_TRUE(c);
  const int least = GetSystemMetrics(SM_CXMIN), leastY = GetSystemMetrics(SM_CYMIN);
  SetWindowPos(c, nullptr, 20, 30, 12, 8, SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_TRUE(sameRect(placeOf(c), RECT{20, 30, 20 + least, 30 + leastY}));
  MoveWindow(c, 5, 6, least + 40, 2, TRUE);
  EXPECT_TRUE(sameRect(placeOf(c), RECT{5, 6, 5 + least + 40, 6 + leastY}));
  SetWindowPos(c, nullptr, 0, 0, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_TRUE(sameRect(placeOf(c), RECT{0, 0, 300, 200}));
  // minimised and restored: the icon's own size, then the size it had
  SendMessageA(c, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  RECT icon = placeOf(c);
  EXPECT_LT(icon.bottom - icon.top, 200);
  SendMessageA(g_client, WM_MDIRESTORE, WPARAM(c), 0);
  EXPECT_TRUE(sameRect(placeOf(c), RECT{0, 0, 300, 200}));

  HWND fixed = CreateWindowExA(0, "MdiTestChild", "fixed", WS_CHILD | WS_VISIBLE | WS_CAPTION, 0, 0, 100, 100, g_client,
                               nullptr, nullptr, nullptr);
  ASSERT_TRUE(fixed);
  SetWindowPos(fixed, nullptr, 0, 0, 12, 28, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
  EXPECT_TRUE(sameRect(placeOf(fixed), RECT{0, 0, 12, 28}));
}

// A client made with scroll bars shows them while a child reaches beyond it; a press on an
// arrow, on the trough or on the thumb scrolls the client, moving the children the other way.
TEST_F(UserMdi, ClientScrollBarsTakeClicksAndMoveTheChildren) {
  // the client is 600 x 400 at the frame's client origin; the child at (100, 100), 600 x 1000,
  // reaches beyond its right and bottom edges, so both bars show and the client area is
  // 584 x 384: a line is 16 pixels, a page the client's length
  const int sb = GetSystemMetrics(SM_CXVSCROLL);
  struct Case {
    const char *what;
    std::function<void(const RECT &)> act;  // given the client area in screen coordinates
    int dx, dy;                              // where the child ends, from where it began
  } cases[] = {
      {"the down arrow", [&](const RECT &c) { LvDriverClick(c.right + sb / 2, c.bottom - 4); }, 0, -16},
      {"the right arrow", [&](const RECT &c) { LvDriverClick(c.right - 4, c.bottom + sb / 2); }, -16, 0},
      {"the trough below the thumb", [&](const RECT &c) { LvDriverClick(c.right + sb / 2, c.top + 300); }, 0, -384},
      {"the trough right of the thumb", [&](const RECT &c) { LvDriverClick(c.left + 500, c.bottom + sb / 2); }, -116,
       0},
      // the thumb (the track's first 122 of 352 pixels) dragged down: 716 positions over the 230
      // pixels it can travel, counted from where the press began however far the children
      // have gone on the way
      {"the thumb dragged a little",
       [&](const RECT &c) { LvDriverDrag(c.right + sb / 2, c.top + sb + 20, c.right + sb / 2, c.top + sb + 43, 3); },
       0, -71},
      {"the thumb dragged past the child's top",
       [&](const RECT &c) { LvDriverDrag(c.right + sb / 2, c.top + sb + 20, c.right + sb / 2, c.top + sb + 89, 3); },
       0, -214},
      // the pointer moving only now and then, while a timer of the program's runs: the drag
      // lasts until the button goes up
      {"the thumb dragged slowly",
       [&](const RECT &c) {
         const int x = c.right + sb / 2, y = c.top + sb + 20;
         LvDriverMouseMove(x, y);
         LvDriverMouseButton(0, TRUE, x, y);
         g_steps = {[] {}, [=] { LvDriverMouseMove(x, y + 10); }, [] {}, [=] { LvDriverMouseMove(x, y + 23); },
                    [=] { LvDriverMouseButton(0, FALSE, x, y + 23); }};
         SetTimer(frame, kStepTimer, 10, nullptr);
         LvAdvanceTestClock(10);
       },
       0, -71},
      // a page down, then a click on the thumb without moving it leaves the children there
      {"the thumb pressed and let go",
       [&](const RECT &c) {
         LvDriverClick(c.right + sb / 2, c.top + 300);
         LvDriverPump(nullptr);
         LvDriverClick(c.right + sb / 2, c.top + 170);
       },
       0, -384},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    makeFrame(WS_HSCROLL | WS_VSCROLL);
    HWND a = make("A", 0, 100, 100, 600, 1000);
    ASSERT_TRUE(a);
    LONG style = GetWindowLongA(g_client, GWL_STYLE);
    EXPECT_TRUE((style & WS_VSCROLL) && (style & WS_HSCROLL));
    RECT c;
    GetClientRect(g_client, &c);
    EXPECT_TRUE(sameRect(c, RECT{0, 0, 584, 384}));
    MapWindowPoints(g_client, nullptr, reinterpret_cast<POINT *>(&c), 2);
    k.act(c);
    LvDriverPump(nullptr);
    EXPECT_TRUE(sameRect(placeOf(a), RECT{100 + k.dx, 100 + k.dy, 700 + k.dx, 1100 + k.dy}));
    DestroyWindow(frame);
  }

  // the bars go when no child reaches beyond the client, and come back when one does
  makeFrame(WS_HSCROLL | WS_VSCROLL);
  HWND a = make("A", 0, 100, 100, 600, 1000);
  SetWindowPos(a, nullptr, 10, 10, 200, 150, SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(GetWindowLongA(g_client, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL), 0);
  SetWindowPos(a, nullptr, -30, 10, 200, 150, SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(GetWindowLongA(g_client, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL), WS_HSCROLL);
  // scrolled to the left end the child lies at the client's left edge
  RECT c;
  GetClientRect(g_client, &c);
  MapWindowPoints(g_client, nullptr, reinterpret_cast<POINT *>(&c), 2);
  LvDriverClick(c.left + 4, c.bottom + sb / 2);
  LvDriverPump(nullptr);
  EXPECT_TRUE(sameRect(placeOf(a), RECT{-14, 10, 186, 160}));
}

}  // namespace
