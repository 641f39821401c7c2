// Window placement read back through every show state, and applied to hidden, minimized and
// maximized windows.
#include "user_test_util.h"

using namespace ut;

namespace {
class UserPlacement : public UserTest {};

RECT PlRect(int l, int t, int r, int b) { return RECT{l, t, r, b}; }
// Compares all four edges and takes its arguments by reference, so a temporary from PlRect can be
// passed straight into an expectation; EqualRect would need the address of a named variable.
bool PlSame(const RECT &a, const RECT &b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
}  // namespace

TEST_F(UserPlacement, ReadsTheStateAndTheNormalRectangle) {
  // The last two numbers are a width and a height, while the placement speaks in edges: 30 + 200 =
  // 230 and 40 + 100 = 140 are the right and bottom expected below.
  HWND h = top("placed", 30, 40, 200, 100, WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_VISIBLE);
  WINDOWPLACEMENT p = {};
  ASSERT_TRUE(GetWindowPlacement(h, &p));
  EXPECT_EQ(p.showCmd, UINT(SW_SHOWNORMAL));
  EXPECT_TRUE(PlSame(p.rcNormalPosition, PlRect(30, 40, 230, 140)));
  // -1 is what a window reports while no minimized position has been given to it.
  EXPECT_EQ(p.ptMinPosition.x, -1);
  struct {
    int cmd;
    UINT shown;
  } cases[] = {{SW_MINIMIZE, SW_SHOWMINIMIZED}, {SW_RESTORE, SW_SHOWNORMAL}, {SW_MAXIMIZE, SW_SHOWMAXIMIZED}};
  // The commands run in this order on one window, so each starts from the state the one before
  // left: the restore undoes the minimize, and the maximize starts from the normal size.
  for (auto c : cases) {
    ShowWindow(h, c.cmd);
    ASSERT_TRUE(GetWindowPlacement(h, &p));
    EXPECT_EQ(p.showCmd, c.shown) << c.cmd;
    EXPECT_TRUE(PlSame(p.rcNormalPosition, PlRect(30, 40, 230, 140))) << c.cmd;  // kept while maximized
  }
  EXPECT_FALSE(GetWindowPlacement(nullptr, &p));
  EXPECT_FALSE(GetWindowPlacement(h, nullptr));
}

namespace {
// All bits set matches no WM_SIZE kind, so finding this value afterwards means that no WM_SIZE
// arrived.
WPARAM g_plSizeKind = ~WPARAM(0);
// Keeps only the kind of the latest WM_SIZE, then lets the default procedure handle the message as
// usual.
LRESULT CALLBACK PlSizeSeen(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_SIZE) g_plSizeKind = w;
  return DefWindowProcA(h, m, w, l);
}
}  // namespace

// Minimised from maximised, a window is given back maximised by a restore (the system's
// WPF_RESTORETOMAXIMIZED, its owner told SIZE_MAXIMIZED); SW_SHOWNORMAL gives it its normal
// rectangle, and one minimised from its normal size comes back so.
TEST_F(UserPlacement, AWindowMinimisedFromMaximisedIsRestoredMaximised) {
  HWND h = top("max", 30, 40, 200, 100, WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_VISIBLE);
  SetWindowLongPtrA(h, GWLP_WNDPROC, LONG_PTR(PlSizeSeen));
  const RECT normal = PlRect(30, 40, 230, 140);
  // Each pass must leave the window at its normal size, because the next one starts by maximising
  // it again. SW_SHOWNORMAL gets there in one step, SW_RESTORE needs the second restore below.
  for (int back : {SW_RESTORE, SW_SHOWNORMAL}) {
    ShowWindow(h, SW_MAXIMIZE);
    ShowWindow(h, SW_MINIMIZE);
    WINDOWPLACEMENT p = {};
    ASSERT_TRUE(GetWindowPlacement(h, &p));
    EXPECT_EQ(p.showCmd, UINT(SW_SHOWMINIMIZED));
    EXPECT_EQ(p.flags & WPF_RESTORETOMAXIMIZED, UINT(WPF_RESTORETOMAXIMIZED)) << back;
    EXPECT_TRUE(PlSame(p.rcNormalPosition, normal)) << back;
    // Reset only now, since the maximize and the minimize above can report sizes of their own and
    // just the one caused by the next command counts.
    g_plSizeKind = ~WPARAM(0);
    ShowWindow(h, back);
    RECT r;
    GetWindowRect(h, &r);
    EXPECT_FALSE(IsIconic(h)) << back;
    if (back == SW_RESTORE) {
      EXPECT_TRUE(IsZoomed(h));
      EXPECT_EQ(g_plSizeKind, WPARAM(SIZE_MAXIMIZED));
      EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXSCREEN));
      ShowWindow(h, SW_RESTORE);  // and from there its normal size
      GetWindowRect(h, &r);
    } else {
      EXPECT_FALSE(IsZoomed(h));
      EXPECT_EQ(g_plSizeKind, WPARAM(SIZE_RESTORED));
    }
    // In the SW_RESTORE pass r was read again after the second restore, so both branches compare
    // the final rectangle.
    EXPECT_TRUE(PlSame(r, normal)) << back;
  }
  // Both passes above minimised from maximised. Minimising from the normal size must leave the
  // flag clear, which shows that it does not stick from earlier rounds.
  ShowWindow(h, SW_MINIMIZE);
  WINDOWPLACEMENT p = {};
  ASSERT_TRUE(GetWindowPlacement(h, &p));
  EXPECT_EQ(p.flags & WPF_RESTORETOMAXIMIZED, 0u);
  ShowWindow(h, SW_RESTORE);
  EXPECT_FALSE(IsZoomed(h) || IsIconic(h));
}

TEST_F(UserPlacement, AppliesTheRectangleTheMinimizedPositionAndTheShowCommand) {
  // The style has no WS_VISIBLE, so applying the placement has to show the window as well as
  // minimize it.
  HWND h = top("hidden", 0, 0, 50, 50, WS_POPUP | WS_CAPTION);
  WINDOWPLACEMENT p = {};
  // ptMinPosition is taken into account only when this flag is set.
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
  // The structure is used again and still holds the old minimized position; with the flag cleared
  // that field is not applied.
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

namespace {
// Whole copies, because the structure passed to the hook is only good during the call.
std::vector<CWPRETSTRUCT> g_plReturns;
LRESULT CALLBACK PlRetHook(int code, WPARAM w, LPARAM l) {
  const CWPRETSTRUCT *r = reinterpret_cast<const CWPRETSTRUCT *>(l);
  // Other messages sent on this thread reach the hook too; recording just this one keeps the count
  // below exact.
  if (r->message == WM_USER + 7) g_plReturns.push_back(*r);
  return CallNextHookEx(nullptr, code, w, l);
}
// The answer uses both parameters, 40 + 2 = 42, so a right result shows that each of them arrived.
LRESULT CALLBACK PlAnswer(HWND h, UINT m, WPARAM w, LPARAM l) {
  return m == WM_USER + 7 ? LRESULT(w + l) : DefWindowProcA(h, m, w, l);
}
}  // namespace

TEST_F(UserPlacement, MenuBarItemRectanglesOnTheScreen) {
  HMENU bar = CreateMenu();
  AppendMenuA(bar, MF_POPUP, UINT_PTR(CreatePopupMenu()), "&File");
  AppendMenuA(bar, MF_POPUP, UINT_PTR(CreatePopupMenu()), "&Edit");
  HWND h = CreateWindowExA(0, kTraceClass, "menus", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 60, 300, 200, nullptr, bar,
                           nullptr, nullptr);
  RECT w, a, b, none;
  GetWindowRect(h, &w);
  ASSERT_TRUE(GetMenuItemRect(h, bar, 0, &a));
  ASSERT_TRUE(GetMenuItemRect(h, bar, 1, &b));
  EXPECT_GE(a.left, w.left);
  EXPECT_GT(a.top, w.top);  // below the caption
  EXPECT_LE(a.right, b.left);
  EXPECT_EQ(a.top, b.top);
  EXPECT_LT(b.right, w.right);
  EXPECT_FALSE(GetMenuItemRect(h, bar, 2, &none));
  EXPECT_FALSE(GetMenuItemRect(h, GetSubMenu(bar, 0), 0, &none));  // a pop-up that is not open
  EXPECT_FALSE(GetMenuItemRect(h, bar, 0, nullptr));
}

TEST_F(UserPlacement, MenuShowDelayAndReturnHook) {
  DWORD delay = 0;
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETMENUSHOWDELAY, 0, &delay, 0));
  // The delay is a shared setting, so it is kept here and put back below.
  const DWORD before = delay;
  // Setting passes the new value in the second argument, where reading writes through the pointer
  // in the third.
  ASSERT_TRUE(SystemParametersInfoA(SPI_SETMENUSHOWDELAY, 0, nullptr, 0));
  SystemParametersInfoA(SPI_GETMENUSHOWDELAY, 0, &delay, 0);
  EXPECT_EQ(delay, 0u);
  SystemParametersInfoA(SPI_SETMENUSHOWDELAY, before, nullptr, 0);
  EXPECT_FALSE(SystemParametersInfoA(SPI_GETMENUSHOWDELAY, 0, nullptr, 0));
  // the procedure's answer reaches the return hook
  HWND h = top("answers");
  SetWindowLongPtrA(h, GWLP_WNDPROC, LONG_PTR(PlAnswer));
  HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROCRET, PlRetHook, nullptr, GetCurrentThreadId());
  ASSERT_TRUE(hook);
  g_plReturns.clear();
  EXPECT_EQ(SendMessageA(h, WM_USER + 7, 40, 2), 42);
  UnhookWindowsHookEx(hook);
  // Sent after the hook is removed: the single record expected below shows that this message was
  // not seen.
  SendMessageA(h, WM_USER + 7, 1, 1);
  ASSERT_EQ(g_plReturns.size(), 1u);
  EXPECT_EQ(g_plReturns[0].lResult, 42);
  EXPECT_EQ(g_plReturns[0].hwnd, h);
  EXPECT_EQ(g_plReturns[0].wParam, 40u);
}
