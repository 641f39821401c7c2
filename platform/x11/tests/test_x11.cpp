// The X presenter on a virtual X server: what the screen shows is read with xwd and
// netpbm, input comes through XTEST, and another client covers, sizes and takes the focus.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>
#include <win/afxext.h>
#include <win/afxwin.h>
#include <win/lvdisplaylost.h>

// X last: its macros (None, Bool, Status) would break the headers above
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>

namespace {

struct Shot {
  int cx = 0, cy = 0;
  std::vector<unsigned char> rgb;
  COLORREF at(int x, int y) const {
    const unsigned char *p = &rgb[((size_t)y * cx + x) * 3];
    return RGB(p[0], p[1], p[2]);
  }
};

std::vector<UINT> g_msgs;
std::vector<std::pair<WPARAM, LPARAM>> g_params;
std::vector<std::string> g_keys;  // key and press messages with the modifiers' state then

std::string KeyNote(UINT msg, WPARAM wp) {
  std::string s = msg == WM_KEYDOWN ? "down " : msg == WM_KEYUP ? "up " : "press ";
  if (msg == WM_LBUTTONDOWN) s += (wp & MK_CONTROL) ? "ctrl" : "-";
  else s += wp == VK_CONTROL ? "ctrl" : wp == VK_SHIFT ? "shift" : std::to_string(wp);
  static const struct {
    int vk;
    const char *name;
  } keys[] = {{VK_CONTROL, "C"}, {VK_LCONTROL, "LC"}, {VK_RCONTROL, "RC"},
              {VK_SHIFT, "S"},   {VK_LSHIFT, "LS"},   {VK_RSHIFT, "RS"}};
  for (auto &k : keys)
    if (GetKeyState(k.vk) < 0) s += std::string(" ") + k.name;
  return s;
}

LRESULT CALLBACK RecordProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      RECT rc;
      GetClientRect(h, &rc);
      // blocks of colour that differ in every channel, and text with its smoothing
      for (int y = 0; y < rc.bottom; y += 16)
        for (int x = 0; x < rc.right; x += 16) {
          HBRUSH b = CreateSolidBrush(RGB(x * 7 & 255, y * 5 & 255, (x + y) * 3 & 255));
          RECT r{x, y, x + 16, y + 16};
          FillRect(dc, &r, b);
          DeleteObject(b);
        }
      SetBkMode(dc, TRANSPARENT);
      TextOutA(dc, 10, 10, "Lumivex", 7);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_LBUTTONDOWN:
      g_keys.push_back(KeyNote(msg, wp));
      break;
    case WM_COMMAND:
    case WM_MENUSELECT:
    case WM_ACTIVATEAPP:
    case WM_ACTIVATE:
    case WM_MOUSEWHEEL:
    case WM_SYSCOMMAND:
    case WM_CLOSE:
      g_msgs.push_back(msg);
      g_params.push_back({wp, lp});
      if (msg == WM_CLOSE) return 0;  // the test keeps the window
      break;
  }
  return DefWindowProcA(h, msg, wp, lp);
}

// The highest keycode the keyboard map gives no key symbol (0 when every one has some).
int keycodeWithoutSymbol(Display *d) {
  int minKc, maxKc;
  XDisplayKeycodes(d, &minKc, &maxKc);
  for (int kc = maxKc; kc >= minKc; kc--) {
    int per = 0;
    KeySym *syms = XGetKeyboardMapping(d, (KeyCode)kc, 1, &per);
    bool empty = true;
    for (int i = 0; i < per; i++)
      if (syms[i] != NoSymbol) empty = false;
    XFree(syms);
    if (empty) return kc;
  }
  return 0;
}

bool seen(UINT msg, WPARAM wp) {
  for (size_t i = 0; i < g_msgs.size(); i++)
    if (g_msgs[i] == msg && g_params[i].first == wp) return true;
  return false;
}

class X11 : public ::testing::Test {
 protected:
  pid_t server = 0;
  std::string display;
  Display *peer = nullptr;  // the test's own connection: XTEST, the other client
  const char *screenSpec = "1280x1024x24";

  void SetUp() override {
    if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    server = fork();
    ASSERT_GE(server, 0);
    if (server == 0) {
      dup2(fds[1], 3);
      if (fds[0] != 3) close(fds[0]);
      if (fds[1] != 3) close(fds[1]);
      execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screenSpec, "-nolisten", "tcp",
            (char *)nullptr);
      _exit(127);
    }
    close(fds[1]);
    char buf[32] = {};
    size_t got = 0;
    while (got < sizeof buf - 1) {
      ssize_t r = read(fds[0], buf + got, 1);
      if (r <= 0 || buf[got] == '\n') break;
      got++;
    }
    close(fds[0]);
    buf[got] = 0;
    ASSERT_GT(got, 0u) << "Xvfb did not start";
    display = std::string(":") + buf;
    setenv("DISPLAY", display.c_str(), 1);
    peer = XOpenDisplay(display.c_str());
    ASSERT_NE(peer, nullptr);
    WNDCLASSA wc{};
    wc.lpfnWndProc = RecordProc;
    wc.lpszClassName = "X11Test";
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    RegisterClassA(&wc);
    g_msgs.clear();
    g_keys.clear();
    g_params.clear();
  }

  void TearDown() override {
    LvStopDisplay();
    if (peer) XCloseDisplay(peer);
    if (server > 0) {
      kill(server, SIGTERM);
      waitpid(server, nullptr, 0);
    }
    unsetenv("DISPLAY");
  }

  // Runs the message loop until the condition holds (or a generous limit passes).
  bool pumpUntil(const std::function<bool()> &cond) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < end) {
      MSG m;
      while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
      }
      if (cond()) return true;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return false;
  }

  Shot screenshot() {
    Shot s;
    std::string cmd = "xwd -root -silent -display " + display + " | xwdtopnm 2>/dev/null";
    FILE *f = popen(cmd.c_str(), "r");
    if (!f) return s;
    int maxv = 0;
    if (fscanf(f, "P6 %d %d %d", &s.cx, &s.cy, &maxv) == 3 && maxv == 255 && fgetc(f) != EOF) {
      s.rgb.resize((size_t)s.cx * s.cy * 3);
      if (fread(s.rgb.data(), 1, s.rgb.size(), f) != s.rgb.size()) s.rgb.clear();
    } else if (s.cx > 0 && s.cy > 0 && maxv == 65535 && fgetc(f) != EOF) {
      // a colormap's 16-bit colours (a palette screen): the high byte of each sample
      std::vector<unsigned char> wide((size_t)s.cx * s.cy * 6);
      if (fread(wide.data(), 1, wide.size(), f) == wide.size()) {
        s.rgb.resize((size_t)s.cx * s.cy * 3);
        for (size_t i = 0; i < s.rgb.size(); i++) s.rgb[i] = wide[2 * i];
      }
    }
    pclose(f);
    if (s.rgb.empty()) s.cx = s.cy = 0;
    return s;
  }

  // The screen holds the window's surface byte for byte at the window's rectangle (each
  // channel within tolerance of it, on a display with fewer bits).
  bool showsSurface(HWND h, std::string *why = nullptr, int tolerance = 0) {
    Shot s = screenshot();
    RECT r;
    GetWindowRect(h, &r);
    if (s.cx == 0) return false;
    for (int y = r.top; y < r.bottom; y++)
      for (int x = r.left; x < r.right; x++) {
        if (x < 0 || y < 0 || x >= s.cx || y >= s.cy) continue;
        COLORREF want = LvGetWindowSurfacePixel(h, x - r.left, y - r.top), got = s.at(x, y);
        bool near = std::abs(GetRValue(got) - GetRValue(want)) <= tolerance &&
                    std::abs(GetGValue(got) - GetGValue(want)) <= tolerance &&
                    std::abs(GetBValue(got) - GetBValue(want)) <= tolerance;
        if (tolerance ? !near : got != want) {
          if (why) *why = "at " + std::to_string(x) + "," + std::to_string(y);
          return false;
        }
      }
    return true;
  }

  // Our X window at a screen rectangle, as another client sees the tree.
  Window xWindowAt(const RECT &r) {
    Window root = DefaultRootWindow(peer), parent, *kids = nullptr;
    unsigned n = 0;
    Window found = 0;
    XQueryTree(peer, root, &root, &parent, &kids, &n);
    for (unsigned i = 0; i < n; i++) {
      XWindowAttributes a;
      if (XGetWindowAttributes(peer, kids[i], &a) && a.map_state == IsViewable && a.x == r.left && a.y == r.top &&
          a.width == r.right - r.left && a.height == r.bottom - r.top)
        found = kids[i];
    }
    if (kids) XFree(kids);
    return found;
  }

  void click(int x, int y, unsigned button = 1) {
    XTestFakeMotionEvent(peer, -1, x, y, 0);
    XTestFakeButtonEvent(peer, button, True, 0);
    XTestFakeButtonEvent(peer, button, False, 0);
    XFlush(peer);
  }

  void key(KeySym ks, bool down) {
    XTestFakeKeyEvent(peer, XKeysymToKeycode(peer, ks), down, 0);
    XFlush(peer);
  }
};

// Each Xvfb case takes seconds (a server, screenshots through xwd), so the cases are kept in
// several suites: CTest runs each suite as a process of its own, well within its time limit.
class X11Clipboard : public X11 {
 protected:
  // The CF_DIB our clipboard makes of the PNG that the command writes to path, once xclip holds it.
  std::vector<unsigned char> pastedPng(HWND h, const std::string &make, const std::string &path) {
    DWORD seq = GetClipboardSequenceNumber();
    std::vector<unsigned char> got;
    if (system((make + " && xclip -selection clipboard -i -t image/png -display " + display + " " + path).c_str()) !=
        0) {
      ADD_FAILURE() << make;
      return got;
    }
    EXPECT_TRUE(pumpUntil([&] {
      if (GetClipboardSequenceNumber() == seq || !OpenClipboard(h)) return false;
      if (HANDLE d = GetClipboardData(CF_DIB)) {
        auto *p = (const unsigned char *)GlobalLock(d);
        got.assign(p, p + GlobalSize(d));
        GlobalUnlock(d);
      }
      CloseClipboard();
      return !got.empty();
    })) << make;
    return got;
  }
};
class X11Depth16 : public X11 {
 public:
  X11Depth16() { screenSpec = "1280x1024x16"; }
};
class X11Depth8 : public X11 {
 public:
  X11Depth8() { screenSpec = "1280x1024x8"; }
};
class X11Program : public X11 {};

// A copy on this display and one without a display (or on another) meet at different sockets:
// the rendezvous follows the display the windows show on.
TEST_F(X11, TheRendezvousFollowsTheDisplay) {
  char headless[300] = "", shown[300] = "", key[64] = "";
  ASSERT_GT(LvRendezvousPath("LvTestDisplayKey", headless, sizeof headless), 0);
  ASSERT_TRUE(LvStartDisplay("x11"));
  ASSERT_GT(LvRendezvousPath("LvTestDisplayKey", shown, sizeof shown), 0);
  ASSERT_GT(LvRendezvousDisplayKey(display.c_str(), key, sizeof key), 0);
  EXPECT_STRNE(headless, shown);
  EXPECT_NE(strstr(shown, (std::string("-") + key + ".sock").c_str()), nullptr) << shown;
  // the screen number is no other display
  ASSERT_GT(LvRendezvousDisplayKey((display + ".0").c_str(), key, sizeof key), 0);
  EXPECT_NE(strstr(shown, (std::string("-") + key + ".sock").c_str()), nullptr) << shown;
  LvStopDisplay();
  char after[300] = "";
  ASSERT_GT(LvRendezvousPath("LvTestDisplayKey", after, sizeof after), 0);
  EXPECT_STREQ(after, headless);
}

TEST_F(X11, ScreenShowsTheSurfaceThroughMovesSizesAndCovering) {
  HWND h = CreateWindowExA(0, "X11Test", "Bild ü", WS_POPUP | WS_VISIBLE, 100, 80, 240, 160, nullptr, nullptr,
                           nullptr, nullptr);
  ASSERT_TRUE(h);
  ASSERT_TRUE(LvStartDisplay("x11"));
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
  std::string why;
  EXPECT_TRUE(pumpUntil([&] { return showsSurface(h, &why); })) << why;

  // moved by the program
  SetWindowPos(h, nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_TRUE(pumpUntil([&] { return showsSurface(h, &why); })) << why;

  // sized by another client acting as window manager: the platform follows
  Window xw = xWindowAt(RECT{300, 200, 540, 360});
  ASSERT_TRUE(xw);
  XMoveResizeWindow(peer, xw, 50, 60, 320, 200);
  XFlush(peer);
  RECT want{50, 60, 370, 260};
  EXPECT_TRUE(pumpUntil([&] {
    RECT r;
    GetWindowRect(h, &r);
    return EqualRect(&r, &want) && showsSurface(h, &why);
  })) << why;

  // covered and uncovered by another client's window: served again without repainting
  Window cover = XCreateSimpleWindow(peer, DefaultRootWindow(peer), 80, 90, 150, 100, 0, 0, 0xFFFFFF);
  XSetWindowAttributes a{};
  a.override_redirect = True;
  XChangeWindowAttributes(peer, cover, CWOverrideRedirect, &a);
  XMapRaised(peer, cover);
  XSync(peer, False);
  EXPECT_TRUE(pumpUntil([&] {
    Shot s = screenshot();
    return s.cx && s.at(120, 120) == RGB(255, 255, 255);
  }));
  XDestroyWindow(peer, cover);
  XSync(peer, False);
  EXPECT_TRUE(pumpUntil([&] { return showsSurface(h, &why); })) << why;
  DestroyWindow(h);
}

// Shared-memory segments this process made that still exist (attached here or by the server);
// with `lasting`, those not marked to go once nobody holds them (a process killed then would
// leave them behind for good).
int ourSegments(bool lasting = false) {
  FILE *f = fopen("/proc/sysvipc/shm", "r");
  if (!f) return -1;
  char line[512];
  int n = 0;
  if (!fgets(line, sizeof line, f)) n = -1;
  while (n >= 0 && fgets(line, sizeof line, f)) {
    long key, shmid, perms, size, cpid;
    if (sscanf(line, "%ld %ld %lo %ld %ld", &key, &shmid, &perms, &size, &cpid) == 5 && cpid == getpid() &&
        (!lasting || !(perms & 01000)))  // SHM_DEST
      n++;
  }
  fclose(f);
  return n;
}

TEST_F(X11, SurfacesMadeUnderTheDisplayGoOutWithoutACopy) {
  ASSERT_TRUE(LvStartDisplay("x11"));
  int before = ourSegments();
  HWND h = CreateWindowExA(0, "X11Test", "lent", WS_POPUP | WS_VISIBLE, 40, 30, 300, 200, nullptr, nullptr, nullptr,
                           nullptr);
  ASSERT_TRUE(h);
  // a surface lent before the server reached it (a window never shown) is already marked to go
  HWND hidden = CreateWindowExA(0, "X11Test", "hidden", WS_POPUP, 0, 0, 64, 48, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(hidden);
  if (before >= 0) {
    EXPECT_EQ(ourSegments(), before + 2);
    EXPECT_EQ(ourSegments(true), 0);
  }
  DestroyWindow(hidden);
  std::string why;
  auto draw = [&](int x, int y, int cx, int cy, COLORREF c) {
    HDC dc = GetDC(h);
    HBRUSH b = CreateSolidBrush(c);
    RECT r{x, y, x + cx, y + cy};
    FillRect(dc, &r, b);
    DeleteObject(b);
    ReleaseDC(h, dc);
  };
  draw(0, 0, 300, 200, RGB(10, 200, 30));
  EXPECT_TRUE(pumpUntil([&] { return showsSurface(h, &why); })) << why;
  if (before >= 0) {
    EXPECT_EQ(ourSegments(), before + 1);  // its surface lies in shared memory
  }
  for (int i = 0; i < 20; i++) draw(7 * i, 5 * i, 64, 64, RGB(i * 12, 255 - i * 12, i));  // small changes
  EXPECT_TRUE(pumpUntil([&] { return showsSurface(h, &why); })) << why;
  // a new size is a new surface; the old one goes
  SetWindowPos(h, nullptr, 0, 0, 420, 260, SWP_NOMOVE | SWP_NOZORDER);
  draw(100, 100, 300, 100, RGB(200, 0, 200));
  EXPECT_TRUE(pumpUntil([&] { return showsSurface(h, &why); })) << why;
  if (before >= 0) {
    EXPECT_TRUE(pumpUntil([&] { return ourSegments() == before + 1; })) << ourSegments();
  }
  DestroyWindow(h);
  if (before >= 0) {
    EXPECT_TRUE(pumpUntil([&] { return ourSegments() == before; })) << ourSegments();
  }
  // after the display stops, a surface made before is still drawn on, and given back
  HWND late = CreateWindowExA(0, "X11Test", "late", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr,
                              nullptr);
  LvStopDisplay();
  HDC dc = GetDC(late);
  RECT r{0, 0, 50, 50};
  FillRect(dc, &r, (HBRUSH)GetStockObject(WHITE_BRUSH));
  ReleaseDC(late, dc);
  EXPECT_EQ(LvGetWindowSurfacePixel(late, 10, 10), RGB(255, 255, 255));
  DestroyWindow(late);
  if (before >= 0) {
    EXPECT_EQ(ourSegments(), before);
  }
}

// A window sized and sized back at once gets a new surface of its old size, which the
// system maps where the old one lay, as a rule: the screen still follows what is drawn.
TEST_F(X11, ASurfaceMadeWhereTheOldOneLayIsShown) {
  ASSERT_TRUE(LvStartDisplay("x11"));
  HWND h = CreateWindowExA(0, "X11Test", "again", WS_POPUP | WS_VISIBLE, 40, 30, 300, 200, nullptr, nullptr, nullptr,
                           nullptr);
  ASSERT_TRUE(h);
  auto bitsOf = [](HWND w) {
    const void *at = nullptr;
    LvReadWindowSurface(
        w, [](const void *bits, int, int, int, void *user) { *static_cast<const void **>(user) = bits; }, &at);
    return at;
  };
  auto draw = [&](COLORREF c) {
    HDC dc = GetDC(h);
    HBRUSH b = CreateSolidBrush(c);
    RECT r{20, 20, 280, 180};
    FillRect(dc, &r, b);
    DeleteObject(b);
    ReleaseDC(h, dc);
  };
  std::string why;
  draw(RGB(10, 200, 30));
  ASSERT_TRUE(pumpUntil([&] { return showsSurface(h, &why); })) << why;
  const void *first = bitsOf(h);
  bool again = false;
  for (int i = 0; i < 4; i++) {
    SetWindowPos(h, nullptr, 0, 0, 300, 120, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(h, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    again = again || bitsOf(h) == first;
    pumpUntil([&] { return !GetUpdateRect(h, nullptr, FALSE); });  // painted at its size again
    draw(RGB(40 + 20 * i, 30, 220 - 20 * i));
    if (!pumpUntil([&] { return showsSurface(h, &why); })) {
      ADD_FAILURE() << why << " after sizing back " << i + 1 << (again ? ", the surface where the first lay" : "");
      break;
    }
  }
  DestroyWindow(h);
}

// A thread that goes to wait for messages sends what it drew itself, when the presenter's
// connection is free: the screen holds the surface after each wait, through a new surface,
// full redraws and small changes; a server lost meanwhile leaves the program running.
TEST_F(X11, AWaitingThreadSendsWhatItDrew) {
  ASSERT_TRUE(LvStartDisplay("x11"));
  void *lib = dlopen("libwinx11.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_TRUE(lib);
  auto waitSends = (unsigned long (*)(void))dlsym(lib, "LvX11WaitingThreadRounds");
  auto rounds = (unsigned long (*)(void))dlsym(lib, "LvX11PresentedRounds");
  auto waitRounds = (unsigned long (*)(unsigned long, unsigned))dlsym(lib, "LvX11WaitPresentedRounds");
  ASSERT_TRUE(waitSends && rounds && waitRounds);
  HWND h = CreateWindowExA(0, "X11Test", "waits", WS_POPUP | WS_VISIBLE, 60, 40, 320, 240, nullptr, nullptr, nullptr,
                           nullptr);
  ASSERT_TRUE(h);
  auto draw = [&](int x, int y, int cx, int cy, COLORREF c) {
    HDC dc = GetDC(h);
    HBRUSH b = CreateSolidBrush(c);
    RECT r{x, y, x + cx, y + cy};
    FillRect(dc, &r, b);
    DeleteObject(b);
    ReleaseDC(h, dc);
  };
  // one wait for messages, ended by a timer
  auto waitOnce = [&] {
    SetTimer(h, 7, 1, nullptr);
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0)) {
      if (m.message == WM_TIMER && m.hwnd == h && m.wParam == 7) break;
      DispatchMessageA(&m);
    }
    KillTimer(h, 7);
  };
  std::string why;
  // a thread that never waits for messages (a busy loop) still has its drawing shown
  unsigned long sentBefore = waitSends();
  draw(0, 0, 320, 240, RGB(0, 90, 200));
  bool shown = false;
  for (int i = 0; i < 100 && !shown; i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    shown = showsSurface(h, &why);
  }
  EXPECT_TRUE(shown) << why;
  EXPECT_EQ(waitSends(), sentBefore);
  for (int i = 0; i < 9; i++) {
    if (i == 5) SetWindowPos(h, nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER);  // a new surface
    unsigned long before = rounds();
    if (i % 3 == 0)
      draw(0, 0, 400, 300, RGB(20 * i, 255 - 20 * i, 90));
    else
      draw(17 * i, 11 * i, 64, 64, RGB(255 - 20 * i, 40, 20 * i));
    waitOnce();
    waitRounds(before, 2000);  // on the server once the round is (no more rounds are waited for)
    // a loaded machine (a new surface after the resize, the journeys' servers beside) may take
    // a round or two more
    bool there = showsSurface(h, &why);
    for (int k = 0; k < 100 && !there; k++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      there = showsSurface(h, &why);
    }
    EXPECT_TRUE(there) << i << ": " << why;
  }
  EXPECT_GT(waitSends(), sentBefore);

  XCloseDisplay(peer);
  peer = nullptr;
  kill(server, SIGKILL);
  waitpid(server, nullptr, 0);
  server = 0;
  for (int i = 0; i < 500 && LvDisplayRunning(); i++) {
    draw(0, 0, 400, 300, RGB(i & 255, 0, 0));
    waitOnce();
  }
  EXPECT_FALSE(LvDisplayRunning());
  draw(0, 0, 10, 10, RGB(1, 2, 3));
  waitOnce();
  EXPECT_EQ(LvGetWindowSurfacePixel(h, 5, 5), RGB(1, 2, 3));
  DestroyWindow(h);
}

// A 16-bit display: surfaces are not lent (their bytes are not its pixels) but converted into
// images of its own, on the presenter's thread also when a waiting thread drew them.
TEST_F(X11Depth16, OtherVisualsAreConverted) {
  ASSERT_TRUE(LvStartDisplay("x11"));
  void *lib = dlopen("libwinx11.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_TRUE(lib);
  auto waitSends = (unsigned long (*)(void))dlsym(lib, "LvX11WaitingThreadRounds");
  ASSERT_TRUE(waitSends);
  HWND h = CreateWindowExA(0, "X11Test", "16", WS_POPUP | WS_VISIBLE, 30, 20, 256, 120, nullptr, nullptr, nullptr,
                           nullptr);
  ASSERT_TRUE(h);
  unsigned long sentBefore = waitSends();
  HDC dc = GetDC(h);
  for (int x = 0; x < 256; x += 8) {
    const COLORREF bands[] = {RGB(x, 0, 0), RGB(0, x, 0), RGB(0, 0, x), RGB(x, 255 - x, x / 2)};
    for (int b = 0; b < 4; b++) {
      HBRUSH br = CreateSolidBrush(bands[b]);
      RECT r{x, b * 30, x + 8, b * 30 + 30};
      FillRect(dc, &r, br);
      DeleteObject(br);
    }
  }
  ReleaseDC(h, dc);
  SetTimer(h, 3, 1, nullptr);
  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0) && !(m.message == WM_TIMER && m.wParam == 3)) DispatchMessageA(&m);
  KillTimer(h, 3);
  std::string why;
  EXPECT_TRUE(pumpUntil([&] { return showsSurface(h, &why, 9); })) << why;
  EXPECT_EQ(waitSends(), sentBefore);
  DestroyWindow(h);
}

// Colours drawn in blocks, and the colour an 8-bit palette screen shows for each: the nearest
// entry of the halftone palette (the static colours and the 6 x 6 x 6 cube; of the cube, the
// server's default colormap keeps the entries the colours it already holds stand in for worst,
// these among them).
const struct {
  COLORREF drawn, onPalette;
} kPaletteCases[] = {
    {RGB(192, 192, 192), RGB(192, 192, 192)},  // static colours
    {RGB(128, 0, 0), RGB(128, 0, 0)},
    {RGB(255, 251, 240), RGB(255, 251, 240)},
    {RGB(166, 202, 240), RGB(166, 202, 240)},
    {RGB(51, 102, 153), RGB(51, 102, 153)},  // the cube
    {RGB(250, 5, 5), RGB(255, 0, 0)},
    {RGB(100, 149, 237), RGB(102, 153, 255)},
    {RGB(20, 200, 90), RGB(0, 204, 102)},
    {RGB(0, 0, 0), RGB(0, 0, 0)},
    {RGB(255, 255, 255), RGB(255, 255, 255)},
};

// A window painting blocks of colours (20 x 20 each, in a row), at (40, 30): the cases' unless
// told which.
std::vector<COLORREF> g_blocks;
LRESULT CALLBACK PaletteCasesProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != WM_PAINT) return DefWindowProcA(h, msg, wp, lp);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  for (int i = 0; i < (int)g_blocks.size(); i++) {
    HBRUSH br = CreateSolidBrush(g_blocks[i]);
    RECT r{20 * i, 0, 20 * i + 20, 20};
    FillRect(dc, &r, br);
    DeleteObject(br);
  }
  EndPaint(h, &ps);
  return 0;
}

HWND PaletteCasesWindow(std::vector<COLORREF> colours = {}) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = PaletteCasesProc;
  wc.lpszClassName = "X11PaletteCases";
  RegisterClassA(&wc);
  if (colours.empty())
    for (const auto &c : kPaletteCases) colours.push_back(c.drawn);
  g_blocks = colours;
  const int n = (int)g_blocks.size();
  HWND h = CreateWindowExA(0, "X11PaletteCases", "colours", WS_POPUP | WS_VISIBLE, 40, 30, 20 * n, 20, nullptr,
                           nullptr, nullptr, nullptr);
  if (h) UpdateWindow(h);
  return h;
}

// An 8-bit PseudoColor screen shows colours from cells of its colormap (xwd reads them back
// through it), each the nearest entry of the halftone palette; reading the screen looks the
// cells up the same way.
TEST_F(X11Depth8, APaletteScreenShowsTheNearestHalftoneColours) {
  ASSERT_TRUE(LvStartDisplay("x11"));
  XVisualInfo want{};
  want.visualid = XVisualIDFromVisual(DefaultVisual(peer, DefaultScreen(peer)));
  int nv = 0;
  XVisualInfo *vi = XGetVisualInfo(peer, VisualIDMask, &want, &nv);
  ASSERT_TRUE(vi && nv == 1);
  ASSERT_EQ(vi->c_class, PseudoColor);
  ASSERT_EQ(vi->depth, 8);
  XFree(vi);
  HWND h = PaletteCasesWindow();
  ASSERT_TRUE(h);
  const int n = (int)(sizeof kPaletteCases / sizeof kPaletteCases[0]);
  std::string why;
  bool shown = pumpUntil([&] {
    Shot s = screenshot();
    if (s.cx == 0) return false;
    for (int i = 0; i < n; i++) {
      COLORREF got = s.at(40 + 20 * i + 10, 40);
      if (got != kPaletteCases[i].onPalette) {
        char b[96];
        snprintf(b, sizeof b, "case %d: shows %06lX, not %06lX", i, (unsigned long)got,
                 (unsigned long)kPaletteCases[i].onPalette);
        why = b;
        return false;
      }
    }
    return true;
  });
  EXPECT_TRUE(shown) << why;
  // the screen DC reads the colours the cells show
  HDC screen = GetDC(nullptr);
  ASSERT_TRUE(screen);
  for (int i = 0; i < n; i++) EXPECT_EQ(GetPixel(screen, 40 + 20 * i + 10, 40), kPaletteCases[i].onPalette) << i;
  ReleaseDC(nullptr, screen);
  DestroyWindow(h);
}

// Other clients hold much of the default colormap, more than the halftone palette leaves free:
// their shared cells show their own colours exactly, and every colour drawn shows as one near it,
// wherever it lies in the cube.
TEST_F(X11Depth8, AFullColormapIsSharedAndItsLossSpread) {
  Colormap cmap = DefaultColormap(peer, DefaultScreen(peer));
  std::vector<COLORREF> theirs;  // read-only cells of another client, as a desktop's theme holds them
  for (int i = 0; i < 40; i++) {
    XColor c{};
    c.red = (unsigned short)((20 + i * 37 % 220) * 257);
    c.green = (unsigned short)((40 + i * 53 % 200) * 257);
    c.blue = (unsigned short)((10 + i * 71 % 230) * 257);
    c.flags = DoRed | DoGreen | DoBlue;
    ASSERT_TRUE(XAllocColor(peer, cmap, &c)) << i;
    theirs.push_back(RGB(c.red >> 8, c.green >> 8, c.blue >> 8));
  }
  XSync(peer, False);
  ASSERT_TRUE(LvStartDisplay("x11"));
  const COLORREF spread[] = {RGB(204, 102, 51), RGB(204, 204, 204), RGB(255, 153, 0),  RGB(230, 230, 230),
                             RGB(204, 0, 0),    RGB(255, 204, 153), RGB(153, 255, 204), RGB(255, 102, 255),
                             RGB(102, 51, 204), RGB(51, 204, 255),  RGB(30, 30, 30),    RGB(240, 200, 60)};
  std::vector<COLORREF> drawn(std::begin(spread), std::end(spread));
  drawn.insert(drawn.end(), theirs.begin(), theirs.begin() + 8);
  HWND h = PaletteCasesWindow(drawn);
  ASSERT_TRUE(h);
  const size_t nspread = sizeof spread / sizeof spread[0];
  std::string why;
  bool shown = pumpUntil([&] {
    Shot s = screenshot();
    if (s.cx == 0) return false;
    for (size_t i = 0; i < drawn.size(); i++) {
      COLORREF got = s.at(40 + 20 * (int)i + 10, 40), want = drawn[i];
      int off = std::max({std::abs(GetRValue(got) - GetRValue(want)), std::abs(GetGValue(got) - GetGValue(want)),
                          std::abs(GetBValue(got) - GetBValue(want))});
      // well within a step of the cube (51); the other client's colours exactly
      if (off > (i < nspread ? 32 : 0)) {
        char b[96];
        snprintf(b, sizeof b, "block %zu: (%d, %d, %d) shows as (%d, %d, %d)", i, GetRValue(want), GetGValue(want),
                 GetBValue(want), GetRValue(got), GetGValue(got), GetBValue(got));
        why = b;
        return false;
      }
    }
    return true;
  });
  EXPECT_TRUE(shown) << why;
  DestroyWindow(h);
}

// The same blocks on a 24-bit screen show exactly the colours drawn.
TEST_F(X11, ATrueColourScreenShowsTheColoursDrawn) {
  ASSERT_TRUE(LvStartDisplay("x11"));
  HWND h = PaletteCasesWindow();
  ASSERT_TRUE(h);
  std::string why;
  EXPECT_TRUE(pumpUntil([&] { return showsSurface(h, &why); })) << why;
  const int n = (int)(sizeof kPaletteCases / sizeof kPaletteCases[0]);
  for (int i = 0; i < n; i++) EXPECT_EQ(LvGetWindowSurfacePixel(h, 20 * i + 10, 10), kPaletteCases[i].drawn) << i;
  DestroyWindow(h);
}

TEST_F(X11, StackingFollowsTheZOrder) {
  HWND a = CreateWindowExA(0, "X11Test", "a", WS_POPUP | WS_VISIBLE, 100, 100, 200, 200, nullptr, nullptr, nullptr,
                           nullptr);
  HWND b = CreateWindowExA(0, "X11Test", "b", WS_POPUP | WS_VISIBLE, 150, 150, 200, 200, nullptr, nullptr, nullptr,
                           nullptr);
  ASSERT_TRUE(LvStartDisplay("x11"));
  std::string why;
  EXPECT_TRUE(pumpUntil([&] { return showsSurface(b, &why); })) << why;
  SetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_TRUE(pumpUntil([&] { return showsSurface(a, &why); })) << why;
  // hidden: unmapped, the one beneath shows whole
  ShowWindow(a, SW_HIDE);
  EXPECT_TRUE(pumpUntil([&] { return showsSurface(b, &why); })) << why;

  // an owned window with a caption is transient for its owner's X window; an owned popup
  // (a menu, a list, a tip) is override-redirect; titles go out as UTF-8
  HWND dlg = CreateWindowExA(0, "X11Test", "Größe ✓", WS_POPUP | WS_CAPTION | WS_VISIBLE, 400, 300, 200, 120, b,
                             nullptr, nullptr, nullptr);
  HWND tip = CreateWindowExA(0, "X11Test", "", WS_POPUP | WS_VISIBLE, 700, 300, 80, 20, b, nullptr, nullptr, nullptr);
  ASSERT_TRUE(dlg && tip);
  Window xb = 0, xdlg = 0, xtip = 0;
  ASSERT_TRUE(pumpUntil([&] {
    xb = xWindowAt(RECT{150, 150, 350, 350});
    xdlg = xWindowAt(RECT{400, 300, 600, 420});
    xtip = xWindowAt(RECT{700, 300, 780, 320});
    return xb && xdlg && xtip;
  }));
  Window owner = 0;
  EXPECT_TRUE(XGetTransientForHint(peer, xdlg, &owner));
  EXPECT_EQ(owner, xb);
  XWindowAttributes at{};
  XGetWindowAttributes(peer, xtip, &at);
  EXPECT_TRUE(at.override_redirect);
  XGetWindowAttributes(peer, xdlg, &at);
  EXPECT_FALSE(at.override_redirect);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char *title = nullptr;
  ASSERT_EQ(XGetWindowProperty(peer, xdlg, XInternAtom(peer, "_NET_WM_NAME", False), 0, 64, False,
                               XInternAtom(peer, "UTF8_STRING", False), &type, &format, &items, &after, &title),
            Success);
  EXPECT_EQ(std::string(title ? (const char *)title : "", items), "Größe ✓");
  if (title) XFree(title);
  // WM_NAME, for those who read only it: Latin-1 as STRING, anything wider as COMPOUND_TEXT,
  // each read back by Xlib's own conversion
  SetWindowTextA(b, "café");
  auto wmName = [&](Window x, Atom *kind) {
    XTextProperty p{};
    std::string out;
    if (!XGetWMName(peer, x, &p)) return out;
    *kind = p.encoding;
    const char *old = setlocale(LC_CTYPE, nullptr);
    const std::string keep = old ? old : "C";
    setlocale(LC_CTYPE, "C.UTF-8");
    char **list = nullptr;
    int n = 0;
    if (Xutf8TextPropertyToTextList(peer, &p, &list, &n) >= Success && n > 0) out = list[0];
    if (list) XFreeStringList(list);
    setlocale(LC_CTYPE, keep.c_str());
    XFree(p.value);
    return out;
  };
  Atom kind = 0;
  EXPECT_TRUE(pumpUntil([&] { return wmName(xb, &kind) == "café"; })) << wmName(xb, &kind);
  EXPECT_EQ(kind, XA_STRING);
  EXPECT_EQ(wmName(xdlg, &kind), "Größe ✓");
  EXPECT_EQ(kind, XInternAtom(peer, "COMPOUND_TEXT", False));
  DestroyWindow(tip);
  DestroyWindow(dlg);
  DestroyWindow(a);
  DestroyWindow(b);
}

// A title with bytes that are no UTF-8 (a Latin-1 file name) takes them as Latin-1 in every
// name the window manager reads: _NET_WM_NAME is valid UTF-8, WM_NAME reads back the same.
TEST_F(X11, TitlesWithBytesThatAreNoUtf8TakeThemAsLatin1) {
  const struct {
    const char *title, *utf8;
    bool wide;  // WM_NAME as COMPOUND_TEXT, not STRING
  } cases[] = {
      {"caf\xe9.png", "café.png", false},
      {"\xff\xfe", "ÿþ", false},
      {"Größe \xe9", "Größe é", false},            // Latin-1 written as UTF-8 beside a byte of it
      {"✓ \xe9.png", "✓ é.png", true},             // wider than Latin-1
      {"ab\xe2\x9c", "abâ\xc2\x9c", false},       // a sequence cut short
  };
  HWND h = CreateWindowExA(0, "X11Test", "start", WS_POPUP | WS_CAPTION | WS_VISIBLE, 100, 100, 200, 120, nullptr,
                           nullptr, nullptr, nullptr);
  ASSERT_TRUE(h);
  ASSERT_TRUE(LvStartDisplay("x11"));
  Window xw = 0;
  ASSERT_TRUE(pumpUntil([&] { return (xw = xWindowAt(RECT{100, 100, 300, 220})) != 0; }));
  const Atom netName = XInternAtom(peer, "_NET_WM_NAME", False), utf8 = XInternAtom(peer, "UTF8_STRING", False);
  auto netWmName = [&] {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *v = nullptr;
    std::string out = "(none)";
    if (XGetWindowProperty(peer, xw, netName, 0, 256, False, utf8, &type, &format, &items, &after, &v) == Success &&
        type == utf8)
      out.assign(v ? (const char *)v : "", items);
    if (v) XFree(v);
    return out;
  };
  // WM_NAME as Xlib converts it to UTF-8
  auto legacyName = [&](Atom *kind) {
    XTextProperty p{};
    std::string out = "(none)";
    if (!XGetWMName(peer, xw, &p)) return out;
    *kind = p.encoding;
    const char *old = setlocale(LC_CTYPE, nullptr);
    const std::string keep = old ? old : "C";
    setlocale(LC_CTYPE, "C.UTF-8");
    char **list = nullptr;
    int n = 0;
    if (Xutf8TextPropertyToTextList(peer, &p, &list, &n) >= Success && n > 0) out = list[0];
    if (list) XFreeStringList(list);
    setlocale(LC_CTYPE, keep.c_str());
    XFree(p.value);
    return out;
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.utf8);
    SetWindowTextA(h, c.title);
    EXPECT_TRUE(pumpUntil([&] { return netWmName() == c.utf8; })) << netWmName();
    Atom kind = 0;
    EXPECT_EQ(legacyName(&kind), c.utf8);
    EXPECT_EQ(kind, c.wide ? XInternAtom(peer, "COMPOUND_TEXT", False) : XA_STRING);
  }
  DestroyWindow(h);
}

// The test's connection as a window manager that puts each window it maps into a frame of
// its own (as openbox and most others do), and carries out what clients ask of their windows.
struct FramingManager {
  Display *d;
  std::vector<std::pair<Window, Window>> frames;  // client, frame
  std::vector<XClientMessageEvent> asked;        // what clients asked of the manager (on the root)
  bool focusNew = false;                         // each window it maps gets the focus
  std::function<void(const XConfigureRequestEvent &)> onConfigure;  // sees each request before it is carried out
  explicit FramingManager(Display *dpy) : d(dpy) {
    XSelectInput(d, DefaultRootWindow(d), SubstructureRedirectMask);
    // a manager owns the screen's manager selection while it runs
    XSetSelectionOwner(d, XInternAtom(d, "WM_S0", False), DefaultRootWindow(d), CurrentTime);
    XSync(d, False);
  }
  ~FramingManager() {
    XSetSelectionOwner(d, XInternAtom(d, "WM_S0", False), None, CurrentTime);
    XSync(d, False);
  }
  Window frameOf(Window c) const {
    for (auto &f : frames)
      if (f.first == c) return f.second;
    return 0;
  }
  // The manager puts a framed client at a rectangle of the screen, as a user's drag or its
  // own placement does.
  void place(Window client, const RECT &r) {
    XMoveResizeWindow(d, frameOf(client), r.left, r.top, unsigned(r.right - r.left), unsigned(r.bottom - r.top));
    XResizeWindow(d, client, unsigned(r.right - r.left), unsigned(r.bottom - r.top));
    XSync(d, False);
  }
  void serve() {
    while (XPending(d) > 0) {
      XEvent ev;
      XNextEvent(d, &ev);
      if (ev.type == MapRequest) {
        Window c = ev.xmaprequest.window;
        XWindowAttributes a{};
        XGetWindowAttributes(d, c, &a);
        Window f = XCreateSimpleWindow(d, DefaultRootWindow(d), a.x, a.y, (unsigned)a.width, (unsigned)a.height, 0,
                                       0, 0);
        XSelectInput(d, f, SubstructureRedirectMask);  // what the client asks of its window comes here
        XReparentWindow(d, c, f, 0, 0);
        XMapWindow(d, c);
        XMapRaised(d, f);
        if (focusNew) XSetInputFocus(d, c, RevertToParent, CurrentTime);
        frames.push_back({c, f});
      } else if (ev.type == ConfigureRequest) {
        XConfigureRequestEvent &r = ev.xconfigurerequest;
        if (onConfigure) onConfigure(r);
        Window f = frameOf(r.window);
        XWindowChanges ch{};
        ch.x = r.x, ch.y = r.y, ch.width = r.width, ch.height = r.height;
        ch.sibling = frameOf(r.above) ? frameOf(r.above) : r.above;
        ch.stack_mode = r.detail;
        if (!f) {
          XConfigureWindow(d, r.window, (unsigned)r.value_mask, &ch);
          continue;
        }
        // the frame takes the place and the stacking, the client the size
        XConfigureWindow(d, f, (unsigned)(r.value_mask & (CWX | CWY | CWWidth | CWHeight | CWSibling | CWStackMode)),
                         &ch);
        XConfigureWindow(d, r.window, (unsigned)(r.value_mask & (CWWidth | CWHeight)), &ch);
      } else if (ev.type == ClientMessage) {
        asked.push_back(ev.xclient);
      }
    }
    XFlush(d);
  }
};

// A manager that focuses each window it maps leaves the focus on the last one mapped: windows
// shown together are mapped from the lowest up, so the program's top and active window keeps
// the activation (a message box shown with the window it came up over).
TEST_F(X11, WindowsShownTogetherLeaveTheTopOneActive) {
  FramingManager wm(peer);
  wm.focusNew = true;
  const DWORD style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
  HWND low = CreateWindowExA(0, "X11Test", "low", style, 100, 100, 300, 200, nullptr, nullptr, nullptr, nullptr);
  HWND top = CreateWindowExA(0, "X11Test", "top", style, 150, 150, 200, 120, low, nullptr, nullptr, nullptr);
  ASSERT_EQ(GetActiveWindow(), top);
  ASSERT_TRUE(LvStartDisplay("x11"));
  std::string why;
  ASSERT_TRUE(pumpUntil([&] {
    wm.serve();
    return wm.frames.size() == 2 && showsSurface(top, &why);
  })) << why;
  Window xtop = 0;
  for (auto &f : wm.frames) {
    XWindowAttributes at{};
    if (XGetWindowAttributes(peer, f.first, &at) && at.width == 200) xtop = f.first;
  }
  ASSERT_TRUE(xtop);
  // the focus the manager gave has reached the program: nothing moves after it
  auto focused = [&] {
    Window f = 0;
    int revert = 0;
    XGetInputFocus(peer, &f, &revert);
    return f;
  };
  for (int round = 0; round < 10; round++) {
    EXPECT_TRUE(pumpUntil([&] {
      wm.serve();
      return true;
    }));
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  EXPECT_EQ(GetActiveWindow(), top);
  EXPECT_EQ(focused(), xtop);
  DestroyWindow(top);
  DestroyWindow(low);
}

TEST_F(X11, StackingReachesWindowsInAManagersFrames) {
  FramingManager wm(peer);
  const DWORD style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
  HWND a = CreateWindowExA(0, "X11Test", "a", style, 100, 100, 200, 200, nullptr, nullptr, nullptr, nullptr);
  HWND b = CreateWindowExA(0, "X11Test", "b", style, 150, 150, 200, 200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(LvStartDisplay("x11"));
  std::string why;
  EXPECT_TRUE(pumpUntil([&] {
    wm.serve();
    return wm.frames.size() == 2 && showsSurface(b, &why);
  })) << why;
  SetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_TRUE(pumpUntil([&] {
    wm.serve();
    return showsSurface(a, &why);
  })) << why;

  // a window owned by one shown only later is told its owner once the owner shows, and
  // stays above it
  ShowWindow(a, SW_HIDE);
  HWND owner = CreateWindowExA(0, "X11Test", "owner", WS_POPUP | WS_CAPTION, 300, 100, 300, 300, nullptr, nullptr,
                               nullptr, nullptr);
  HWND owned = CreateWindowExA(0, "X11Test", "owned", style, 350, 150, 120, 100, owner, nullptr, nullptr, nullptr);
  ASSERT_TRUE(owner && owned);
  Window xowned = 0;
  ASSERT_TRUE(pumpUntil([&] {
    wm.serve();
    xowned = 0;
    for (auto &f : wm.frames) {
      XWindowAttributes at{};
      XGetWindowAttributes(peer, f.second, &at);
      if (at.x == 350 && at.y == 150 && at.width == 120) xowned = f.first;
    }
    return xowned != 0;
  }));
  ShowWindow(owner, SW_SHOWNA);
  Window xowner = 0;
  EXPECT_TRUE(pumpUntil([&] {
    wm.serve();
    for (auto &f : wm.frames) {
      XWindowAttributes at{};
      XGetWindowAttributes(peer, f.second, &at);
      if (at.x == 300 && at.y == 100 && at.width == 300) xowner = f.first;
    }
    Window named = 0;
    return xowner && XGetTransientForHint(peer, xowned, &named) && named == xowner && showsSurface(owned, &why);
  })) << why;
  // the manager raises the owner, as for a click on it: the owned window comes back above it,
  // while a window of another program over both stays there
  Window other = XCreateSimpleWindow(peer, DefaultRootWindow(peer), 500, 100, 100, 100, 0, 0, 0xFFFFFF);
  XSetWindowAttributes oa{};
  oa.override_redirect = True;
  XChangeWindowAttributes(peer, other, CWOverrideRedirect, &oa);
  XMapRaised(peer, other);
  XRaiseWindow(peer, wm.frameOf(xowner));
  XRaiseWindow(peer, other);
  XSync(peer, False);
  EXPECT_TRUE(pumpUntil([&] {
    wm.serve();
    if (!showsSurface(owned, &why)) return false;
    Shot s = screenshot();
    return s.cx && s.at(550, 150) == RGB(255, 255, 255);
  })) << why;
  // the manager sizes a framed window (a user's resize): the server tells the client its
  // place in the frame, yet the window stays where the frame stands on the screen
  Window xb = 0;
  for (auto &f : wm.frames) {
    XWindowAttributes at{};
    XGetWindowAttributes(peer, f.second, &at);
    if (at.x == 150 && at.y == 150) xb = f.first;
  }
  ASSERT_TRUE(xb);
  XResizeWindow(peer, wm.frameOf(xb), 260, 240);
  XResizeWindow(peer, xb, 260, 240);
  XSync(peer, False);
  RECT sized{150, 150, 410, 390}, got{};
  EXPECT_TRUE(pumpUntil([&] {
    wm.serve();
    GetWindowRect(b, &got);
    return EqualRect(&got, &sized);
  })) << got.left << "," << got.top << " " << got.right << "," << got.bottom;
  XDestroyWindow(peer, other);
  DestroyWindow(owned);
  DestroyWindow(owner);
  DestroyWindow(a);
  DestroyWindow(b);
}

// A manager that sizes a window it framed (as for a drag on its border) gives it the new
// size with the place inside its frame: the window stays where the screen shows it, and a
// click lands on what shows under the pointer.
TEST_F(X11, AWindowSizedInAManagersFrameKeepsItsPlaceOnTheScreen) {
  FramingManager wm(peer);
  HWND h = CreateWindowExA(0, "X11Test", "framed", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr, nullptr,
                           nullptr, nullptr);
  HWND button = CreateWindowExA(0, "BUTTON", "B", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 150, 10, 100, 30, h,
                                (HMENU)202, nullptr, nullptr);
  ASSERT_TRUE(h && button);
  SetActiveWindow(h);
  ASSERT_TRUE(LvStartDisplay("x11"));
  std::string why;
  ASSERT_TRUE(pumpUntil([&] {
    wm.serve();
    return wm.frames.size() == 1 && showsSurface(h, &why);
  })) << why;
  const Window client = wm.frames[0].first;
  const RECT places[] = {{100, 100, 420, 340}, {200, 150, 480, 350}};
  for (const RECT &want : places) {
    wm.place(client, want);
    RECT r{};
    EXPECT_TRUE(pumpUntil([&] {
      wm.serve();
      GetWindowRect(h, &r);
      return r.right - r.left == want.right - want.left && r.bottom - r.top == want.bottom - want.top;
    }));
    EXPECT_TRUE(EqualRect(&r, &want)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    g_msgs.clear();
    g_params.clear();
    click(want.left + 200, want.top + 25);
    EXPECT_TRUE(pumpUntil([&] {
      wm.serve();
      return seen(WM_COMMAND, MAKEWPARAM(202, BN_CLICKED));
    })) << "no click on the button at " << want.left << "," << want.top;
  }
  DestroyWindow(h);
}

// Maximised and restored, a window asks the window manager for the state, as EWMH has a
// client ask (a window that fills the screen unknown to the manager is taken for an old
// full-screen one and stacked above the windows it owns), and takes the rectangle the manager
// gives it; a window shown maximised from the start is mapped with the state.
TEST_F(X11, MaximisingAndRestoringAskTheWindowManager) {
  FramingManager wm(peer);
  HWND h = CreateWindowExA(0, "X11Test", "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300, nullptr,
                           nullptr, nullptr, nullptr);
  ASSERT_TRUE(h);
  ASSERT_TRUE(LvStartDisplay("x11"));
  ASSERT_TRUE(pumpUntil([&] {
    wm.serve();
    return wm.frames.size() == 1;
  }));
  const Window client = wm.frames[0].first;
  const Atom state = XInternAtom(peer, "_NET_WM_STATE", False),
             vert = XInternAtom(peer, "_NET_WM_STATE_MAXIMIZED_VERT", False),
             horz = XInternAtom(peer, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
  auto askedFor = [&](long action) {
    for (const XClientMessageEvent &m : wm.asked)
      if (m.window == client && m.message_type == state && m.format == 32 && m.data.l[0] == action &&
          (((Atom)m.data.l[1] == vert && (Atom)m.data.l[2] == horz) ||
           ((Atom)m.data.l[1] == horz && (Atom)m.data.l[2] == vert)))
        return true;
    return false;
  };
  auto clientSize = [&](int cx, int cy) {
    XWindowAttributes at{};
    return XGetWindowAttributes(peer, client, &at) && at.width == cx && at.height == cy;
  };
  ShowWindow(h, SW_MAXIMIZE);
  EXPECT_TRUE(pumpUntil([&] {
    wm.serve();
    return askedFor(1) && clientSize(1280, 1024);
  })) << "the window manager was not asked to maximise the window";
  EXPECT_FALSE(askedFor(0));
  // the manager maximises it to its work area, below a panel along the top
  const RECT area{0, 24, 1280, 1024};
  wm.place(client, area);
  RECT r{};
  EXPECT_TRUE(pumpUntil([&] {
    wm.serve();
    GetWindowRect(h, &r);
    return EqualRect(&r, &area);
  })) << r.left << "," << r.top << " " << r.right << "," << r.bottom;
  EXPECT_TRUE(IsZoomed(h));
  // restored: the manager is asked to let go, and the window has its own rectangle back
  ShowWindow(h, SW_RESTORE);
  const RECT normal{100, 100, 500, 400};
  EXPECT_TRUE(pumpUntil([&] {
    wm.serve();
    GetWindowRect(h, &r);
    return askedFor(0) && clientSize(400, 300) && EqualRect(&r, &normal);
  })) << "not asked to restore the window; it stands at " << r.left << "," << r.top << " " << r.right << ","
      << r.bottom;

  HWND shown = CreateWindowExA(0, "X11Test", "shown", WS_OVERLAPPEDWINDOW, 50, 50, 300, 200, nullptr, nullptr,
                               nullptr, nullptr);
  ASSERT_TRUE(shown);
  ShowWindow(shown, SW_SHOWMAXIMIZED);
  ASSERT_TRUE(pumpUntil([&] {
    wm.serve();
    return wm.frames.size() == 2;
  }));
  std::vector<Atom> states;
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char *data = nullptr;
  if (XGetWindowProperty(peer, wm.frames[1].first, state, 0, 16, False, XA_ATOM, &type, &format, &items, &after,
                         &data) == Success &&
      data && format == 32)
    states.assign((Atom *)data, (Atom *)data + items);
  if (data) XFree(data);
  EXPECT_NE(std::find(states.begin(), states.end(), vert), states.end());
  EXPECT_NE(std::find(states.begin(), states.end(), horz), states.end());
  DestroyWindow(shown);
  DestroyWindow(h);
}

// What the window manager is told a window may do: one without a sizing border has its size as
// the least and the most it may have (the manager offers no resizing nor maximising, and holds
// another client's resize to it), and the Motif hints take away resizing and maximising where
// the window has no sizing border or no maximise box. Sized by the program, the hints say the
// new size before the manager is asked for it.
TEST_F(X11, WindowsWithoutASizingBorderKeepTheirSizeForTheWindowManager) {
  FramingManager wm(peer);
  enum : long { kResize = 2, kMaximise = 16 };
  struct Case {
    const char *what;
    DWORD style, exStyle;
    bool fixed;
    long functions;  // of kResize and kMaximise
  } const cases[] = {
      {"a dialog", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, WS_EX_DLGMODALFRAME, true, 0},
      {"a tool window", WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_TOOLWINDOW, true, 0},
      {"a main window", WS_OVERLAPPEDWINDOW, 0, false, kResize | kMaximise},
      {"a sizable palette", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, WS_EX_TOOLWINDOW, false, kResize},
  };
  const Atom motif = XInternAtom(peer, "_MOTIF_WM_HINTS", False);
  auto hints = [&](Window xw) {
    XSizeHints sh{};
    long supplied = 0;
    if (!XGetWMNormalHints(peer, xw, &sh, &supplied)) sh.flags = 0;
    return sh;
  };
  auto functions = [&](Window xw) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    long out = -1;
    if (XGetWindowProperty(peer, xw, motif, 0, 5, False, motif, &type, &format, &items, &after, &data) == Success &&
        data && format == 32 && items == 5) {
      const long *v = (const long *)data;
      out = (v[0] & 1) ? v[1] & (kResize | kMaximise) : kResize | kMaximise;  // no functions named: all
    }
    if (data) XFree(data);
    return out;
  };
  std::vector<HWND> made;
  for (const Case &c : cases) {
    int at = (int)made.size();
    HWND h = CreateWindowExA(c.exStyle, "X11Test", c.what, c.style | WS_VISIBLE, 20 + at % 2 * 480, 20 + at / 2 * 480,
                             381, 401, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(h) << c.what;
    made.push_back(h);
  }
  ASSERT_TRUE(LvStartDisplay("x11"));
  ASSERT_TRUE(pumpUntil([&] {
    wm.serve();
    return wm.frames.size() == made.size();
  }));
  for (size_t i = 0; i < made.size(); i++) {
    const Case &c = cases[i];
    RECT r{};
    GetWindowRect(made[i], &r);
    Window xw = 0;
    for (auto &f : wm.frames) {
      XWindowAttributes at{};
      int sx = 0, sy = 0;
      Window child = 0;
      if (XGetWindowAttributes(peer, f.first, &at) &&
          XTranslateCoordinates(peer, f.first, DefaultRootWindow(peer), 0, 0, &sx, &sy, &child) && sx == r.left &&
          sy == r.top)
        xw = f.first;
    }
    ASSERT_NE(xw, 0u) << c.what << ": no X window at its place";
    XSizeHints sh = hints(xw);
    bool pinned = (sh.flags & PMinSize) && (sh.flags & PMaxSize) && sh.min_width == 381 && sh.max_width == 381 &&
                  sh.min_height == 401 && sh.max_height == 401;
    EXPECT_EQ(pinned, c.fixed) << c.what << ": hints " << sh.flags << ", least " << sh.min_width << "x"
                               << sh.min_height << ", most " << sh.max_width << "x" << sh.max_height;
    if (!c.fixed) {
      EXPECT_FALSE(sh.flags & (PMinSize | PMaxSize)) << c.what;
    }
    EXPECT_EQ(functions(xw), c.functions) << c.what;
  }

  // the dialog grows by itself (a "More" part shown): the hints say so before the manager is asked
  const HWND dialog = made[0];
  RECT r{};
  GetWindowRect(dialog, &r);
  Window dialogX = 0;
  for (auto &f : wm.frames) {
    int sx = 0, sy = 0;
    Window child = 0;
    if (XTranslateCoordinates(peer, f.first, DefaultRootWindow(peer), 0, 0, &sx, &sy, &child) && sx == r.left &&
        sy == r.top)
      dialogX = f.first;
  }
  ASSERT_NE(dialogX, 0u);
  std::vector<std::string> asked;
  wm.onConfigure = [&](const XConfigureRequestEvent &e) {
    if (e.window != dialogX || !(e.value_mask & CWHeight)) return;
    XSizeHints sh = hints(dialogX);
    asked.push_back(std::to_string(e.width) + "x" + std::to_string(e.height) + " with hints " +
                    std::to_string(sh.min_width) + "x" + std::to_string(sh.min_height) + ".." +
                    std::to_string(sh.max_width) + "x" + std::to_string(sh.max_height));
  };
  SetWindowPos(dialog, nullptr, 0, 0, 381, 561, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_TRUE(pumpUntil([&] {
    wm.serve();
    XWindowAttributes at{};
    return XGetWindowAttributes(peer, dialogX, &at) && at.height == 561;
  })) << "the dialog's X window did not grow";
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back(), "381x561 with hints 381x561..381x561");
  wm.onConfigure = nullptr;
  for (HWND h : made) DestroyWindow(h);
}

// A main window at 100, 100 and a palette of its (a tool window with a minimise box) at 600, 120.
void MainAndPalette(HWND &main, HWND &tool) {
  main = CreateWindowExA(0, "X11Test", "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300, nullptr, nullptr,
                         nullptr, nullptr);
  tool = CreateWindowExA(WS_EX_TOOLWINDOW, "X11Test", "tool", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE,
                         600, 120, 150, 100, main, nullptr, nullptr, nullptr);
}

// A palette minimised by its own box is iconic alone: named transient for the main window, it
// would take the main window and every other palette with it (a manager iconifies a transient's
// whole group). While it is, the desktop lists it (task bar, pager, window switching), where the
// user finds it to give it back; given back by the manager, it is restored, stays above the main
// window again and leaves the lists.
TEST_F(X11, APaletteMinimisedByItselfGoesAndComesBackAlone) {
  FramingManager wm(peer);
  HWND main = nullptr, tool = nullptr;
  MainAndPalette(main, tool);
  ASSERT_TRUE(main && tool);
  ASSERT_TRUE(LvStartDisplay("x11"));
  Window xmain = 0, xtool = 0;
  auto owner = [&]() -> Window {
    Window named = 0;
    return XGetTransientForHint(peer, xtool, &named) ? named : 0;
  };
  ASSERT_TRUE(pumpUntil([&] {
    wm.serve();
    for (auto &f : wm.frames) {
      XWindowAttributes at{};
      XGetWindowAttributes(peer, f.second, &at);
      if (at.x == 100 && at.y == 100) xmain = f.first;
      if (at.x == 600 && at.y == 120) xtool = f.first;
    }
    return xmain && xtool && owner() == xmain;
  }));
  const Atom change = XInternAtom(peer, "WM_CHANGE_STATE", False), wmState = XInternAtom(peer, "WM_STATE", False);
  auto askedIconic = [&](Window c) {
    for (const XClientMessageEvent &m : wm.asked)
      if (m.window == c && m.message_type == change && m.data.l[0] == IconicState) return true;
    return false;
  };
  const Atom netState = XInternAtom(peer, "_NET_WM_STATE", False),
             skipTaskbar = XInternAtom(peer, "_NET_WM_STATE_SKIP_TASKBAR", False),
             skipPager = XInternAtom(peer, "_NET_WM_STATE_SKIP_PAGER", False);
  // the last change of its skip states the client asked for: 1 added, 0 removed, -1 none
  auto askedSkip = [&](Window c) {
    long last = -1;
    for (const XClientMessageEvent &m : wm.asked) {
      if (m.window != c || m.message_type != netState) continue;
      bool taskbar = false, pager = false;
      for (int i = 1; i <= 2; i++) {
        taskbar = taskbar || Atom(m.data.l[i]) == skipTaskbar;
        pager = pager || Atom(m.data.l[i]) == skipPager;
      }
      if (taskbar && pager) last = m.data.l[0];
    }
    return last;
  };
  auto tell = [&](Window c, long state) {  // the manager's answer: WM_STATE on the client
    long v[2] = {state, 0};
    XChangeProperty(peer, c, wmState, wmState, 32, PropModeReplace, (unsigned char *)v, 2);
    XSync(peer, False);
  };

  ShowWindow(tool, SW_MINIMIZE);
  ASSERT_TRUE(pumpUntil([&] {
    wm.serve();
    return askedIconic(xtool);
  })) << "the manager was not asked to iconify the palette";
  // asked, the palette names no owner whose group the manager would iconify with it
  EXPECT_EQ(owner(), 0u);
  EXPECT_FALSE(askedIconic(xmain));
  EXPECT_EQ(askedSkip(xtool), 0) << "the minimised palette is kept out of the task bar and pager";
  EXPECT_EQ(askedSkip(xmain), -1);
  XUnmapWindow(peer, xtool);
  tell(xtool, IconicState);
  // the user gives it back later, once the program has seen it iconic: the two notices read
  // together would both read the second state
  const auto later = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  pumpUntil([&] {
    wm.serve();
    return std::chrono::steady_clock::now() > later;
  });

  // the manager gives it back (a task list, Alt+Tab): the palette is restored, above its owner
  XMapWindow(peer, xtool);
  tell(xtool, NormalState);
  EXPECT_TRUE(pumpUntil([&] {
    wm.serve();
    return !IsIconic(tool) && owner() == xmain && askedSkip(xtool) == 1;
  })) << "the palette given back stays minimised (" << IsIconic(tool) << "), names no owner or stays listed ("
      << askedSkip(xtool) << ")";
  EXPECT_FALSE(IsIconic(main));
  DestroyWindow(tool);
  DestroyWindow(main);
}

// Without a window manager nothing takes a minimised window to an icon, nor gives it back: the
// main window or palette minimised by its box is restored at once, instead of staying on the
// screen laid out as a minimised window (its bars and contents gone).
TEST_F(X11, WithoutAWindowManagerAMinimisedWindowIsGivenBack) {
  HWND main = nullptr, tool = nullptr;
  MainAndPalette(main, tool);
  ASSERT_TRUE(main && tool);
  ASSERT_TRUE(LvStartDisplay("x11"));
  const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  pumpUntil([&] { return std::chrono::steady_clock::now() > settled; });
  for (HWND h : {tool, main}) {
    SendMessageA(h, WM_SYSCOMMAND, SC_MINIMIZE, 0);  // its minimise box
    EXPECT_TRUE(pumpUntil([&] { return !IsIconic(h); })) << (h == main ? "main" : "palette") << " stays minimised";
    EXPECT_TRUE(IsWindowVisible(h));
  }
  DestroyWindow(tool);
  DestroyWindow(main);
}

TEST_F(X11, InputThroughXtest) {
  HWND h = CreateWindowExA(0, "X11Test", "input", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300, nullptr, nullptr,
                           nullptr, nullptr);
  HWND button = CreateWindowExA(0, "BUTTON", "OK", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 10, 100, 30, h,
                                (HMENU)101, nullptr, nullptr);
  HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 60, 200, 24, h, (HMENU)102,
                              nullptr, nullptr);
  ASSERT_TRUE(button && edit);
  SetActiveWindow(h);
  ASSERT_TRUE(LvStartDisplay("x11"));
  std::string why;
  ASSERT_TRUE(pumpUntil([&] { return showsSurface(h, &why); })) << why;

  // a click on the button
  click(100 + 60, 100 + 25);
  EXPECT_TRUE(pumpUntil([&] { return seen(WM_COMMAND, MAKEWPARAM(101, BN_CLICKED)); }));

  // typing into the edit, with a character the keyboard map gains only now
  click(100 + 50, 100 + 72);
  EXPECT_TRUE(pumpUntil([&] { return GetFocus() == edit; }));
  const int spare = keycodeWithoutSymbol(peer);
  ASSERT_TRUE(spare);
  KeySym eacute = XK_eacute;
  XChangeKeyboardMapping(peer, spare, 1, &eacute, 1);
  XSync(peer, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  for (KeySym ks : {XK_h, XK_i}) {
    key(ks, true);
    key(ks, false);
  }
  XTestFakeKeyEvent(peer, spare, True, 0);
  XTestFakeKeyEvent(peer, spare, False, 0);
  XFlush(peer);
  char text[64] = {};
  EXPECT_TRUE(pumpUntil([&] {
    GetWindowTextA(edit, text, sizeof text);
    return std::string(text) == "hi\xC3\xA9";
  })) << text;

  // a key another client sends is not the user's
  Window xw = xWindowAt(RECT{100, 100, 500, 400});
  ASSERT_TRUE(xw);
  XKeyEvent fake{};
  fake.type = KeyPress;
  fake.display = peer;
  fake.window = xw;
  fake.root = DefaultRootWindow(peer);
  fake.keycode = XKeysymToKeycode(peer, XK_z);
  fake.same_screen = True;
  XSendEvent(peer, xw, True, KeyPressMask, (XEvent *)&fake);
  fake.type = KeyRelease;
  XSendEvent(peer, xw, True, KeyReleaseMask, (XEvent *)&fake);
  XFlush(peer);
  key(XK_j, true);
  key(XK_j, false);
  EXPECT_TRUE(pumpUntil([&] {
    GetWindowTextA(edit, text, sizeof text);
    return std::string(text).size() >= 5;
  }));
  EXPECT_STREQ(text, "hi\xC3\xA9j");

  // the wheel, a notch down, to the window under the pointer
  SetFocus(h);
  click(300, 300, 5);
  EXPECT_TRUE(pumpUntil([&] { return seen(WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(short)-120)); }));
  // and on a list box with the focus: three lines a notch
  HWND list = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_BORDER, 230, 10, 150, 100, h,
                              (HMENU)104, nullptr, nullptr);
  ASSERT_TRUE(list);
  for (int i = 0; i < 30; i++) SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)("line " + std::to_string(10 + i)).c_str());
  SetFocus(list);
  click(100 + 300, 100 + 50, 5);
  click(100 + 300, 100 + 50, 5);
  EXPECT_TRUE(pumpUntil([&] { return SendMessageA(list, LB_GETTOPINDEX, 0, 0) == 6; }))
      << SendMessageA(list, LB_GETTOPINDEX, 0, 0);
  click(100 + 300, 100 + 50, 4);
  EXPECT_TRUE(pumpUntil([&] { return SendMessageA(list, LB_GETTOPINDEX, 0, 0) == 3; }))
      << SendMessageA(list, LB_GETTOPINDEX, 0, 0);
  DestroyWindow(list);

  // the focus going to another client's window, then Alt+F4 back in ours
  Window other = XCreateSimpleWindow(peer, DefaultRootWindow(peer), 700, 700, 50, 50, 0, 0, 0);
  XMapWindow(peer, other);
  XSync(peer, False);
  XSetInputFocus(peer, other, RevertToParent, CurrentTime);
  XFlush(peer);
  g_msgs.clear();
  g_params.clear();
  EXPECT_TRUE(pumpUntil([&] { return seen(WM_ACTIVATEAPP, FALSE); }));
  click(100 + 300, 100 + 200);
  EXPECT_TRUE(pumpUntil([&] { return seen(WM_ACTIVATEAPP, TRUE); }));
  key(XK_Alt_L, true);
  key(XK_F4, true);
  key(XK_F4, false);
  key(XK_Alt_L, false);
  EXPECT_TRUE(pumpUntil([&] { return seen(WM_CLOSE, 0); }));
  DestroyWindow(h);
}

// The left and right Shift and Ctrl keys reach window procedures as the generic keys, while
// the key state tells the sides apart, also for a press made with the key held.
TEST_F(X11, ModifierKeysKeepTheirSide) {
  HWND h = CreateWindowExA(0, "X11Test", "sides", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr, nullptr,
                           nullptr, nullptr);
  SetActiveWindow(h);
  ASSERT_TRUE(LvStartDisplay("x11"));
  std::string why;
  ASSERT_TRUE(pumpUntil([&] { return showsSurface(h, &why); })) << why;
  click(200, 200);
  ASSERT_TRUE(pumpUntil([&] { return !g_keys.empty(); }));
  g_keys.clear();
  key(XK_Control_L, true);
  click(200, 200);
  key(XK_Control_L, false);
  key(XK_Control_R, true);
  key(XK_Control_R, false);
  key(XK_Shift_R, true);
  key(XK_Shift_R, false);
  key(XK_Shift_L, true);
  key(XK_Shift_L, false);
  const std::vector<std::string> want = {"down ctrl C LC", "press ctrl C LC", "up ctrl", "down ctrl C RC",
                                         "up ctrl", "down shift S RS", "up shift", "down shift S LS", "up shift"};
  pumpUntil([&] { return g_keys.size() >= want.size(); });
  EXPECT_EQ(g_keys, want);
  DestroyWindow(h);
}

// Keys of other layouts type what the layout gives them, at the level Shift and AltGr pick,
// while their virtual keys stay the ones shortcuts know (the letter, the digit of a French
// keyboard's top row). One key of the server's keyboard takes each layout key's symbols in
// turn: the one beside the left Shift, whose third and fourth levels AltGr reaches.
TEST_F(X11, KeysOfOtherLayoutsTypeTheirCharacters) {
  HWND h = CreateWindowExA(0, "X11Test", "layouts", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300, nullptr, nullptr,
                           nullptr, nullptr);
  HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 60, 200, 24, h, (HMENU)102,
                              nullptr, nullptr);
  ASSERT_TRUE(edit);
  SetActiveWindow(h);
  ASSERT_TRUE(LvStartDisplay("x11"));
  std::string why;
  ASSERT_TRUE(pumpUntil([&] { return showsSurface(h, &why); })) << why;
  const KeyCode kc = XKeysymToKeycode(peer, XK_less);
  int per = 0;
  KeySym *was = XGetKeyboardMapping(peer, kc, 1, &per);
  ASSERT_TRUE(was && per >= 5 && was[4] == XK_bar) << "the server's '<' key has no third level";
  std::vector<KeySym> saved(was, was + per);
  XFree(was);
  auto layoutKey = [&](std::initializer_list<KeySym> levels) {
    KeySym syms[6] = {};
    auto it = levels.begin();
    syms[0] = syms[2] = it[0];
    syms[1] = syms[3] = it[1];
    syms[4] = it[2];
    syms[5] = it[3];
    XChangeKeyboardMapping(peer, kc, 6, syms, 1);
    XSync(peer, False);
  };
  auto press = [&](KeySym modifier) {
    if (modifier) key(modifier, true);
    XTestFakeKeyEvent(peer, kc, True, 0);
    XTestFakeKeyEvent(peer, kc, False, 0);
    if (modifier) key(modifier, false);
    XFlush(peer);
  };
  const KeySym none = NoSymbol, shift = XK_Shift_L, altGr = XK_ISO_Level3_Shift;
  static const struct {
    const char *key;
    KeySym levels[4];
    KeySym modifier;
    const char *text;
  } typed[] = {
      {"German <", {XK_less, XK_greater, XK_bar, XK_brokenbar}, none, "<"},
      {"German >", {XK_less, XK_greater, XK_bar, XK_brokenbar}, shift, ">"},
      {"German AltGr+<", {XK_less, XK_greater, XK_bar, XK_brokenbar}, altGr, "|"},
      {"German #", {XK_numbersign, XK_apostrophe, 0x1002019 /* ’ */, 0x1002018 /* ‘ */}, none, "#"},
      {"German Shift+#", {XK_numbersign, XK_apostrophe, 0x1002019 /* ’ */, 0x1002018 /* ‘ */}, shift, "'"},
      {"German z", {XK_z, XK_Z, 0x1002190 /* ← */, XK_yen}, none, "z"},
      {"German y", {XK_y, XK_Y, XK_guillemotright, XK_guillemotleft}, none, "y"},
      {"German AltGr+q", {XK_q, XK_Q, XK_at, XK_Greek_OMEGA}, altGr, "@"},
      {"German AltGr+e", {XK_e, XK_E, XK_EuroSign, XK_EuroSign}, altGr, "\xE2\x82\xAC"},
      {"German Shift+7", {XK_7, XK_slash, XK_braceleft, 0x100215E /* ⅞ */}, shift, "/"},
      {"German AltGr+7", {XK_7, XK_slash, XK_braceleft, 0x100215E /* ⅞ */}, altGr, "{"},
      {"French &", {XK_ampersand, XK_1, XK_onesuperior, XK_exclamdown}, none, "&"},
      {"French Shift+1", {XK_ampersand, XK_1, XK_onesuperior, XK_exclamdown}, shift, "1"},
      {"French Shift+2", {XK_eacute, XK_2, XK_asciitilde, 0x100215B /* ⅛ */}, shift, "2"},
      {"French Shift+8", {XK_underscore, XK_8, XK_backslash, 0x1002122 /* ™ */}, shift, "8"},
      {"French Shift+0", {XK_agrave, XK_0, XK_at, XK_degree}, shift, "0"},
  };
  click(100 + 50, 100 + 72);
  ASSERT_TRUE(pumpUntil([&] { return GetFocus() == edit; }));
  char text[64] = {};
  for (auto &t : typed) {
    SetWindowTextA(edit, "");
    layoutKey({t.levels[0], t.levels[1], t.levels[2], t.levels[3]});
    press(t.modifier);
    const std::string want = t.text;
    EXPECT_TRUE(pumpUntil([&] {
      GetWindowTextA(edit, text, sizeof text);
      return std::string(text).size() >= want.size();
    })) << t.key;
    EXPECT_EQ(std::string(text), want) << t.key;
  }

  // held with Ctrl, the keys are their virtual keys: the letter, the digit of the top row
  SetFocus(h);
  static const struct {
    const char *key;
    KeySym levels[4];
    KeySym modifier;
    const char *down;
  } shortcuts[] = {
      {"German Ctrl+z", {XK_z, XK_Z, 0x1002190 /* ← */, XK_yen}, XK_Control_L, "down 90 C LC"},
      {"German Ctrl+y", {XK_y, XK_Y, XK_guillemotright, XK_guillemotleft}, XK_Control_L, "down 89 C LC"},
      {"French Ctrl+1", {XK_ampersand, XK_1, XK_onesuperior, XK_exclamdown}, XK_Control_L, "down 49 C LC"},
      {"French Shift+2", {XK_eacute, XK_2, XK_asciitilde, 0x100215B /* ⅛ */}, shift, "down 50 S LS"},
  };
  // the key's own press among what arrives: the releases of the key typed before may still come
  // after the list is emptied
  auto keyDown = [&] {
    for (const std::string &k : g_keys)
      if (k.rfind("down ", 0) == 0 && k.rfind("down ctrl", 0) != 0 && k.rfind("down shift", 0) != 0) return k;
    return std::string();
  };
  for (auto &s : shortcuts) {
    layoutKey({s.levels[0], s.levels[1], s.levels[2], s.levels[3]});
    g_keys.clear();
    press(s.modifier);
    pumpUntil([&] { return !keyDown().empty(); });
    EXPECT_EQ(keyDown(), s.down) << s.key;
  }
  XChangeKeyboardMapping(peer, kc, per, saved.data(), 1);
  XSync(peer, False);
  DestroyWindow(h);
}

// Another client moving the X focus, as a window manager does for Alt+Tab, a pager or an
// activation request: the window it names becomes the active window with the focus it last
// had, keys go there, and another client's window deactivates the program.
TEST_F(X11, TheFocusAWindowManagerGivesActivates) {
  HWND a = CreateWindowExA(0, "X11Test", "first", WS_POPUP | WS_VISIBLE | WS_CAPTION, 100, 100, 300, 200, nullptr,
                           nullptr, nullptr, nullptr);
  HWND b = CreateWindowExA(0, "X11Test", "second", WS_POPUP | WS_VISIBLE | WS_CAPTION, 500, 100, 300, 200, nullptr,
                           nullptr, nullptr, nullptr);
  HWND edits[3];
  for (int i = 0; i < 3; i++)
    edits[i] = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10 + 40 * (i % 2), 200, 24,
                               i < 2 ? a : b, (HMENU)(INT_PTR)(102 + i), nullptr, nullptr);
  SetFocus(edits[2]);  // the second window's edit, then the second edit of the first window
  SetFocus(edits[1]);
  ASSERT_TRUE(LvStartDisplay("x11"));
  std::string why;
  ASSERT_TRUE(pumpUntil([&] { return showsSurface(a, &why) && showsSurface(b, &why); })) << why;
  RECT ra, rb;
  GetWindowRect(a, &ra);
  GetWindowRect(b, &rb);
  Window xa = xWindowAt(ra), xb = xWindowAt(rb);
  ASSERT_TRUE(xa && xb);
  auto focusOn = [&](Window w) {
    XSetInputFocus(peer, w, RevertToParent, CurrentTime);
    XFlush(peer);
  };
  auto typeInto = [&](HWND edit, KeySym ks, const char *want) {
    key(ks, true);
    key(ks, false);
    char text[32] = "";
    bool got = pumpUntil([&] {
      GetWindowTextA(edit, text, sizeof text);
      return strcmp(text, want) == 0;
    });
    return got ? std::string() : std::string("the edit holds \"") + text + "\"";
  };
  focusOn(xa);
  EXPECT_TRUE(pumpUntil([&] { return GetActiveWindow() == a && GetFocus() == edits[1]; }));

  const struct {
    const char *step;
    Window to;
    HWND active, focus;
    KeySym key;
    const char *typed;
  } steps[] = {
      {"to the second window", xb, b, edits[2], XK_b, "b"},
      {"back to the first: its focus as it was", xa, a, edits[1], XK_a, "a"},
      {"to the second again", xb, b, edits[2], XK_c, "bc"},
  };
  for (auto &s : steps) {
    SCOPED_TRACE(s.step);
    focusOn(s.to);
    EXPECT_TRUE(pumpUntil([&] { return GetActiveWindow() == s.active && GetFocus() == s.focus; }))
        << GetActiveWindow() << " " << GetFocus();
    EXPECT_EQ(typeInto(s.focus, s.key, s.typed), "");
  }

  // another client's window: the program is deactivated, and activated again by the manager
  Window other = XCreateSimpleWindow(peer, DefaultRootWindow(peer), 900, 700, 50, 50, 0, 0, 0);
  XMapWindow(peer, other);
  XSync(peer, False);
  g_msgs.clear();
  g_params.clear();
  focusOn(other);
  EXPECT_TRUE(pumpUntil([&] { return seen(WM_ACTIVATEAPP, FALSE) && GetActiveWindow() == nullptr; }));
  EXPECT_TRUE(seen(WM_ACTIVATE, WA_INACTIVE));
  EXPECT_EQ(GetFocus(), nullptr);
  focusOn(xa);
  EXPECT_TRUE(pumpUntil([&] { return seen(WM_ACTIVATEAPP, TRUE) && GetActiveWindow() == a && GetFocus() == edits[1]; }));

  // the program activating a window itself moves the X focus there
  SetActiveWindow(b);
  EXPECT_TRUE(pumpUntil([&] {
    Window f = 0;
    int revert = 0;
    XGetInputFocus(peer, &f, &revert);
    return f == xb;
  }));
  // and so does a window it makes and shows active at once, as soon as it is on the screen: the
  // focus left on the window that opened it, the manager's activation of that one later would
  // not reach the program (the new window kept the keys)
  HWND c = CreateWindowExA(0, "X11Test", "third", WS_POPUP | WS_VISIBLE | WS_CAPTION, 100, 400, 300, 200, nullptr,
                           nullptr, nullptr, nullptr);
  ASSERT_EQ(GetActiveWindow(), c);
  RECT rc;
  GetWindowRect(c, &rc);
  Window xc = 0;
  EXPECT_TRUE(pumpUntil([&] {
    if (!xc) xc = xWindowAt(rc);
    Window f = 0;
    int revert = 0;
    XGetInputFocus(peer, &f, &revert);
    return xc && f == xc;
  }));
  focusOn(xb);
  EXPECT_TRUE(pumpUntil([&] { return GetActiveWindow() == b && GetFocus() == edits[2]; }));
  DestroyWindow(c);
  XDestroyWindow(peer, other);
  DestroyWindow(b);
  DestroyWindow(a);
}

// A dialog hidden while it still holds the activation (a modal dialog ends: hidden, then its
// owner activated) hands the X focus to its owner before its X window goes, so that the focus
// never falls to nothing for a window manager to give to a window of its own choosing.
TEST_F(X11, AFocusedDialogGoingHandsTheFocusToItsOwner) {
  HWND owner = CreateWindowExA(0, "X11Test", "owner", WS_POPUP | WS_VISIBLE | WS_CAPTION, 100, 100, 300, 200, nullptr,
                               nullptr, nullptr, nullptr);
  HWND dlg = CreateWindowExA(0, "X11Test", "dialog", WS_POPUP | WS_VISIBLE | WS_CAPTION, 500, 100, 200, 120, owner,
                             nullptr, nullptr, nullptr);
  ASSERT_TRUE(owner && dlg);
  ASSERT_TRUE(LvStartDisplay("x11"));
  std::string why;
  ASSERT_TRUE(pumpUntil([&] { return showsSurface(owner, &why) && showsSurface(dlg, &why); })) << why;
  RECT ro, rd;
  GetWindowRect(owner, &ro);
  GetWindowRect(dlg, &rd);
  Window xo = xWindowAt(ro), xd = xWindowAt(rd);
  ASSERT_TRUE(xo && xd);
  auto focus = [&] {
    Window f = 0;
    int revert = 0;
    XGetInputFocus(peer, &f, &revert);
    return f;
  };
  XSetInputFocus(peer, xd, RevertToParent, CurrentTime);
  XFlush(peer);
  ASSERT_TRUE(pumpUntil([&] { return GetActiveWindow() == dlg; }));
  SetWindowPos(dlg, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_TRUE(pumpUntil([&] { return focus() == xo; })) << "the focus is on " << focus();
  // the program's own move: the display activates nothing
  EXPECT_EQ(GetActiveWindow(), dlg);
  SetActiveWindow(owner);
  EXPECT_TRUE(pumpUntil([&] { return GetActiveWindow() == owner && focus() == xo; }))
      << "active " << (GetActiveWindow() == owner ? "owner" : GetActiveWindow() == dlg ? "dialog" : "other")
      << ", the focus on " << focus() << " (owner " << xo << ", dialog " << xd << ")";
  DestroyWindow(dlg);
  DestroyWindow(owner);
}

TEST_F(X11, MenusOpenOnTheScreenAndChoose) {
  HMENU bar = CreateMenu(), file = CreatePopupMenu();
  AppendMenuA(file, MF_STRING, 10, "&Open");
  AppendMenuA(file, MF_STRING, 12, "E&xit");
  AppendMenuA(bar, MF_POPUP, (UINT_PTR)file, "&File");
  HWND h = CreateWindowExA(0, "X11Test", "menus", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 100, 100, 300,
                           200, nullptr, bar, nullptr, nullptr);
  SetActiveWindow(h);
  ASSERT_TRUE(LvStartDisplay("x11"));
  std::string why;
  ASSERT_TRUE(pumpUntil([&] { return showsSurface(h, &why); })) << why;
  POINT c{0, 0};
  ClientToScreen(h, &c);
  POINT onFile{100 + 3 + 10, c.y - GetSystemMetrics(SM_CYMENU) / 2};

  // The menu loop holds this thread, so the person is another thread: it clicks the bar,
  // waits for the popup on the screen, then clicks the second item.
  bool shown = false;
  std::thread person([&] {
    click(onFile.x, onFile.y);
    HWND popup = nullptr;
    for (int i = 0; i < 40 && !shown; i++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      popup = FindWindowA("#32768", nullptr);
      // the popup as its surface holds it, and the open item highlighted on the bar
      if (popup)
        shown = showsSurface(popup, &why) && screenshot().at(onFile.x, onFile.y) == GetSysColor(COLOR_HIGHLIGHT);
    }
    if (!shown) {
      key(XK_Escape, true);  // ends the menu loop
      key(XK_Escape, false);
      key(XK_Escape, true);
      key(XK_Escape, false);
      return;
    }
    RECT r;
    GetWindowRect(popup, &r);
    XTestFakeMotionEvent(peer, -1, r.left + 20, r.top + 3 + 18 + 9, 0);
    XFlush(peer);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    click(r.left + 20, r.top + 3 + 18 + 9);
  });
  bool chosen = pumpUntil([&] { return seen(WM_COMMAND, 12); });
  person.join();
  EXPECT_TRUE(shown) << "the screenshot shows the open menu";
  EXPECT_TRUE(chosen);
  EXPECT_TRUE(seen(WM_MENUSELECT, MAKEWPARAM(12, MF_HILITE))) << "the hover selects the item";
  EXPECT_FALSE(FindWindowA("#32768", nullptr));

  // the same by the keyboard: Alt selects the bar, Down opens the menu, Down and Enter choose
  g_msgs.clear();
  g_params.clear();
  click(c.x + 150, c.y + 100);  // the X focus back on our window, wherever the popup left it
  std::thread typist([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto tap = [&](KeySym ks) {
      key(ks, true);
      key(ks, false);
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    };
    tap(XK_Alt_L);
    tap(XK_Down);
    for (int i = 0; i < 40 && !FindWindowA("#32768", nullptr); i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    tap(XK_Down);
    tap(XK_Return);
  });
  chosen = pumpUntil([&] { return seen(WM_COMMAND, 12) || seen(WM_COMMAND, 10); });
  typist.join();
  EXPECT_TRUE(chosen);
  EXPECT_TRUE(seen(WM_COMMAND, 12)) << "the second item";
  EXPECT_TRUE(seen(WM_MENUSELECT, MAKEWPARAM(12, MF_HILITE)));
  EXPECT_FALSE(FindWindowA("#32768", nullptr));
  DestroyWindow(h);
}

TEST_F(X11, MovingAndSizingByDrags) {
  HWND h = CreateWindowExA(0, "X11Test", "drag me", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200, nullptr,
                           nullptr, nullptr, nullptr);
  SetActiveWindow(h);
  ASSERT_TRUE(LvStartDisplay("x11"));
  std::string why;
  ASSERT_TRUE(pumpUntil([&] { return showsSurface(h, &why); })) << why;
  auto drag = [&](POINT a, POINT b) {
    XTestFakeMotionEvent(peer, -1, a.x, a.y, 0);
    XTestFakeButtonEvent(peer, 1, True, 0);
    for (int i = 1; i <= 5; i++) XTestFakeMotionEvent(peer, -1, a.x + (b.x - a.x) * i / 5, a.y + (b.y - a.y) * i / 5, 0);
    XTestFakeButtonEvent(peer, 1, False, 0);
    XFlush(peer);
  };
  auto at = [&](RECT want) {
    return pumpUntil([&] {
      RECT r;
      GetWindowRect(h, &r);
      why = std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
            std::to_string(r.bottom);
      return EqualRect(&r, &want) && showsSurface(h, &why);
    });
  };
  drag(POINT{150, 110}, POINT{350, 260});  // the caption
  EXPECT_TRUE(at(RECT{300, 250, 600, 450})) << why;
  drag(POINT{598, 448}, POINT{698, 498});  // the bottom-right corner
  EXPECT_TRUE(at(RECT{300, 250, 700, 500})) << why;
  // the maximise button, then restore
  click(700 - 4 - 2 - 18 - 8, 250 + 4 + 9);
  EXPECT_TRUE(at(RECT{0, 0, 1280, 1024})) << why;
  click(1280 - 4 - 2 - 18 - 8, 4 + 9);
  EXPECT_TRUE(at(RECT{300, 250, 700, 500})) << why;
  DestroyWindow(h);
}

// What other clients send and odd values from the server: a click another client sends is
// not a click, events naming windows not ours and Expose rectangles off the window are let be,
// configure sizes of 0 are ignored and sizes beyond 32767 held to it, a key without a key
// symbol types nothing.
TEST_F(X11, SentAndOutOfRangeEventsAreIgnoredOrClamped) {
  HWND h = CreateWindowExA(0, "X11Test", "odd", WS_POPUP | WS_VISIBLE, 40, 40, 300, 200, nullptr, nullptr, nullptr,
                           nullptr);
  HWND sent = CreateWindowExA(0, "BUTTON", "A", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 10, 100, 30, h, (HMENU)201,
                              nullptr, nullptr);
  HWND real = CreateWindowExA(0, "BUTTON", "B", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 150, 10, 100, 30, h,
                              (HMENU)202, nullptr, nullptr);
  HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 60, 200, 24, h, (HMENU)203,
                              nullptr, nullptr);
  ASSERT_TRUE(sent && real && edit);
  SetActiveWindow(h);
  ASSERT_TRUE(LvStartDisplay("x11"));
  std::string why;
  ASSERT_TRUE(pumpUntil([&] { return showsSurface(h, &why); })) << why;
  Window xw = xWindowAt(RECT{40, 40, 340, 240});
  ASSERT_TRUE(xw);
  auto send = [&](XEvent &ev, long mask) {
    XSendEvent(peer, xw, False, mask, &ev);
    XFlush(peer);
  };

  // a click another client sends on button A, then the user's on button B
  for (int type : {ButtonPress, ButtonRelease}) {
    XEvent ev{};
    ev.xbutton.type = type;
    ev.xbutton.window = xw;
    ev.xbutton.root = DefaultRootWindow(peer);
    ev.xbutton.x = 60;
    ev.xbutton.y = 25;
    ev.xbutton.x_root = 100;
    ev.xbutton.y_root = 65;
    ev.xbutton.button = Button1;
    ev.xbutton.same_screen = True;
    send(ev, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask);
  }
  click(40 + 200, 40 + 25);
  EXPECT_TRUE(pumpUntil([&] { return seen(WM_COMMAND, MAKEWPARAM(202, BN_CLICKED)); }));
  EXPECT_FALSE(seen(WM_COMMAND, MAKEWPARAM(201, BN_CLICKED)));

  // Expose naming a window that is not ours, and rectangles reaching far off the window
  struct {
    Window w;
    int x, y, cx, cy;
  } exposes[] = {{0x7ffff, 0, 0, 100, 100}, {xw, 60000, 60000, 65535, 65535}, {xw, 0, 0, 65535, 65535},
                 {xw, 299, 199, 65535, 1}};
  for (auto &e : exposes) {
    XEvent ev{};
    ev.xexpose.type = Expose;
    ev.xexpose.window = e.w;
    ev.xexpose.x = e.x;
    ev.xexpose.y = e.y;
    ev.xexpose.width = e.cx;
    ev.xexpose.height = e.cy;
    send(ev, ExposureMask);
  }

  // configure sizes of 0, then beyond what a window may be, as a window manager tells them
  auto configure = [&](int x, int y, int cx, int cy) {
    XEvent ev{};
    ev.xconfigure.type = ConfigureNotify;
    ev.xconfigure.event = xw;
    ev.xconfigure.window = xw;
    ev.xconfigure.x = x;
    ev.xconfigure.y = y;
    ev.xconfigure.width = cx;
    ev.xconfigure.height = cy;
    send(ev, StructureNotifyMask);
  };
  configure(40, 40, 0, 0);
  configure(40, 40, 0, 150);
  // the user's click on B again marks the events before it as handled
  g_msgs.clear();
  g_params.clear();
  click(40 + 200, 40 + 25);
  EXPECT_TRUE(pumpUntil([&] { return seen(WM_COMMAND, MAKEWPARAM(202, BN_CLICKED)); }));
  RECT r;
  GetWindowRect(h, &r);
  EXPECT_EQ(r.right - r.left, 300);
  EXPECT_EQ(r.bottom - r.top, 200);
  configure(40, 40, 40000, 200);
  EXPECT_TRUE(pumpUntil([&] {
    GetWindowRect(h, &r);
    return r.right - r.left != 300;
  }));
  EXPECT_LE(r.right - r.left, 32767);
  EXPECT_LE(r.bottom - r.top, 32767);
  configure(40, 40, 300, 200);
  EXPECT_TRUE(pumpUntil([&] {
    GetWindowRect(h, &r);
    return r.right - r.left == 300 && r.bottom - r.top == 200 && showsSurface(h, &why);
  })) << why;

  // a key whose keycode has no key symbol types nothing; the next key types as ever
  click(40 + 50, 40 + 72);
  EXPECT_TRUE(pumpUntil([&] { return GetFocus() == edit; }));
  const int bare = keycodeWithoutSymbol(peer);
  ASSERT_TRUE(bare);
  XTestFakeKeyEvent(peer, bare, True, 0);
  XTestFakeKeyEvent(peer, bare, False, 0);
  key(XK_k, true);
  key(XK_k, false);
  char text[32] = {};
  EXPECT_TRUE(pumpUntil([&] {
    GetWindowTextA(edit, text, sizeof text);
    return text[0] != 0;
  }));
  EXPECT_STREQ(text, "k");
  EXPECT_TRUE(LvDisplayRunning());
  DestroyWindow(h);
}

TEST_F(X11, WindowManagerCloseBecomesTheCloseCommand) {
  HWND h = CreateWindowExA(0, "X11Test", "close", WS_POPUP | WS_VISIBLE, 20, 20, 100, 100, nullptr, nullptr, nullptr,
                           nullptr);
  ASSERT_TRUE(LvStartDisplay("x11"));
  Window xw = 0;
  ASSERT_TRUE(pumpUntil([&] { return (xw = xWindowAt(RECT{20, 20, 120, 120})) != 0; }));
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = xw;
  ev.xclient.message_type = XInternAtom(peer, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = (long)XInternAtom(peer, "WM_DELETE_WINDOW", False);
  XSendEvent(peer, xw, False, NoEventMask, &ev);
  XFlush(peer);
  EXPECT_TRUE(pumpUntil([&] { return seen(WM_SYSCOMMAND, SC_CLOSE) && seen(WM_CLOSE, 0); }));
  DestroyWindow(h);
}

TEST_F(X11, WindowManagerPingIsAnswered) {
  HWND h = CreateWindowExA(0, "X11Test", "ping", WS_POPUP | WS_VISIBLE, 20, 20, 100, 100, nullptr, nullptr, nullptr,
                           nullptr);
  ASSERT_TRUE(LvStartDisplay("x11"));
  Window xw = 0;
  ASSERT_TRUE(pumpUntil([&] { return (xw = xWindowAt(RECT{20, 20, 120, 120})) != 0; }));
  const Atom protocols = XInternAtom(peer, "WM_PROTOCOLS", False), ping = XInternAtom(peer, "_NET_WM_PING", False);
  Atom *listed = nullptr;
  int n = 0;
  ASSERT_TRUE(XGetWMProtocols(peer, xw, &listed, &n));
  EXPECT_NE(std::find(listed, listed + n, ping), listed + n);
  XFree(listed);
  // the answer comes to the root window, where the window manager listens for it
  Window root = DefaultRootWindow(peer);
  XSelectInput(peer, root, SubstructureNotifyMask);
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = xw;
  ev.xclient.message_type = protocols;
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = (long)ping;
  ev.xclient.data.l[1] = 4242;
  ev.xclient.data.l[2] = (long)xw;
  XSendEvent(peer, xw, False, NoEventMask, &ev);
  XFlush(peer);
  XEvent got{};
  EXPECT_TRUE(pumpUntil([&] {
    while (XPending(peer)) {
      XNextEvent(peer, &got);
      if (got.type == ClientMessage && got.xclient.message_type == protocols && (Atom)got.xclient.data.l[0] == ping)
        return true;
    }
    return false;
  }));
  EXPECT_EQ(got.xclient.window, root);
  EXPECT_EQ(got.xclient.data.l[1], 4242);
  EXPECT_EQ((Window)got.xclient.data.l[2], xw);
  XSelectInput(peer, root, NoEventMask);
  DestroyWindow(h);
}

// ---- the CLIPBOARD selection, against xclip ----


std::string run(const std::string &cmd) {
  std::string out;
  FILE *f = popen(cmd.c_str(), "r");
  if (!f) return out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  pclose(f);
  return out;
}

void putText(HWND h, const std::string &text) {
  ASSERT_TRUE(OpenClipboard(h));
  EmptyClipboard();
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  memcpy(GlobalLock(g), text.c_str(), text.size() + 1);
  GlobalUnlock(g);
  SetClipboardData(CF_TEXT, g);
  CloseClipboard();
}

// CF_TEXT as the program reads it; "(none)" when there is none.
std::string pastedText(HWND h) {
  if (!OpenClipboard(h)) return "(not open)";
  std::string s = "(none)";
  if (HANDLE g = GetClipboardData(CF_TEXT)) {
    s = (const char *)GlobalLock(g);
    GlobalUnlock(g);
  }
  CloseClipboard();
  return s;
}


TEST_F(X11Clipboard, ClipboardTextGoesToOtherClients) {
  HWND h = CreateWindowA("X11Test", "clip", WS_POPUP | WS_VISIBLE, 10, 10, 50, 50, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(LvStartDisplay("x11"));
  Atom clip = XInternAtom(peer, "CLIPBOARD", False);
  putText(h, "line one\r\nZ\xC3\xBCrich \xE2\x9C\x93");
  ASSERT_TRUE(pumpUntil([&] { return XGetSelectionOwner(peer, clip) != 0; }));
  std::string xc = "xclip -selection clipboard -o -display " + display;
  EXPECT_EQ(run(xc), "line one\nZ\xC3\xBCrich \xE2\x9C\x93");
  EXPECT_EQ(run(xc + " -t STRING"), "line one\nZ\xFCrich ?");
  std::string targets = run(xc + " -t TARGETS");
  EXPECT_NE(targets.find("UTF8_STRING"), std::string::npos) << targets;
  EXPECT_EQ(run(xc + " -t image/png"), "");  // not offered: refused
  // a large text goes incrementally, whole
  std::string big;
  for (int i = 0; big.size() < 3000000; i++) big += "row " + std::to_string(i) + " \xC3\xA9\r\n";
  putText(h, big);
  std::string want;
  for (size_t i = 0; i < big.size(); i++)
    if (big[i] != '\r') want += big[i];
  // still ours: the new text is what the next request gets
  EXPECT_TRUE(run(xc) == want);
  DestroyWindow(h);
}

TEST_F(X11Clipboard, OtherClientsTextIsPasted) {
  HWND h = CreateWindowA("X11Test", "clip", WS_POPUP | WS_VISIBLE, 10, 10, 50, 50, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(LvStartDisplay("x11"));
  putText(h, "ours");
  Atom clip = XInternAtom(peer, "CLIPBOARD", False);
  ASSERT_TRUE(pumpUntil([&] { return XGetSelectionOwner(peer, clip) != 0; }));
  struct Case {
    std::string put, want;
  } cases[] = {
      {"a\nb\r\nc\rd", "a\r\nb\r\nc\r\nd"},
      {"Z\xC3\xBCrich \xE2\x9C\x93", "Z\xC3\xBCrich \xE2\x9C\x93"},
      {"bad \xFF\xC3 end", "bad \xEF\xBF\xBD\xEF\xBF\xBD end"},  // not UTF-8: replaced
      {std::string("nul\0inside", 10), "nulinside"},
  };
  for (auto &c : cases) {
    std::string path = "/tmp/lv_xclip_" + std::to_string(getpid());
    FILE *f = fopen(path.c_str(), "wb");
    fwrite(c.put.data(), 1, c.put.size(), f);
    fclose(f);
    (void)!system(("xclip -selection clipboard -i -display " + display + " " + path).c_str());
    unlink(path.c_str());
    EXPECT_TRUE(pumpUntil([&] { return pastedText(h) == c.want; })) << pastedText(h);
  }
  // a large text comes incrementally, whole
  std::string big;
  for (int i = 0; big.size() < 2000000; i++) big += "line " + std::to_string(i) + "\n";
  std::string path = "/tmp/lv_xclip_big_" + std::to_string(getpid());
  FILE *f = fopen(path.c_str(), "wb");
  fwrite(big.data(), 1, big.size(), f);
  fclose(f);
  (void)!system(("xclip -selection clipboard -i -display " + display + " " + path).c_str());
  unlink(path.c_str());
  std::string want;
  for (char ch : big) want += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  EXPECT_TRUE(pumpUntil([&] { return pastedText(h) == want; }));
  DestroyWindow(h);
}

// Text selected in an edit with the mouse is the display's PRIMARY selection, which other
// clients read; a middle click in an edit pastes the text another client selected where it was
// clicked. Neither touches the CLIPBOARD.
TEST_F(X11Clipboard, SelectedTextIsThePrimarySelection) {
  HWND top = CreateWindowA("X11Test", "sel", WS_POPUP | WS_VISIBLE, 10, 10, 300, 100, nullptr, nullptr, nullptr,
                           nullptr);
  HWND e = CreateWindowExA(0, "Edit", "hello world", WS_CHILD | WS_VISIBLE, 10, 10, 200, 24, top, (HMENU)1, nullptr,
                           nullptr);
  ASSERT_TRUE(LvStartDisplay("x11"));
  RECT r;
  GetWindowRect(top, &r);
  ASSERT_TRUE(pumpUntil([&] { return xWindowAt(r) != 0; }));
  const Atom clip = XInternAtom(peer, "CLIPBOARD", False);
  // a drag from before the first letter to past the last
  XTestFakeMotionEvent(peer, -1, 21, 32, 0);
  XTestFakeButtonEvent(peer, 1, True, 0);
  XTestFakeMotionEvent(peer, -1, 120, 32, 0);
  XTestFakeMotionEvent(peer, -1, 215, 32, 0);
  XTestFakeButtonEvent(peer, 1, False, 0);
  XFlush(peer);
  ASSERT_TRUE(pumpUntil([&] { return XGetSelectionOwner(peer, XA_PRIMARY) != 0; }));
  std::string xc = "xclip -selection primary -o -display " + display;
  EXPECT_EQ(run(xc), "hello world");
  EXPECT_EQ(run(xc + " -t STRING"), "hello world");
  EXPECT_EQ(XGetSelectionOwner(peer, clip), 0u) << "selecting put nothing on the clipboard";

  // another client selects text: a middle click at the start of the field puts it there
  const Window ours = XGetSelectionOwner(peer, XA_PRIMARY);
  std::string path = "/tmp/lv_xclip_primary_" + std::to_string(getpid());
  FILE *f = fopen(path.c_str(), "wb");
  fputs("new \xC3\xA9 ", f);
  fclose(f);
  ASSERT_EQ(system(("xclip -selection primary -i -display " + display + " " + path).c_str()), 0);
  unlink(path.c_str());
  ASSERT_TRUE(pumpUntil([&] { return XGetSelectionOwner(peer, XA_PRIMARY) != ours; }));
  click(21, 32, 2);
  char buf[64] = {};
  EXPECT_TRUE(pumpUntil([&] {
    GetWindowTextA(e, buf, sizeof buf);
    return !strcmp(buf, "new \xC3\xA9 hello world");
  })) << buf;
  EXPECT_EQ(XGetSelectionOwner(peer, clip), 0u) << "the middle click put nothing on the clipboard";
  DestroyWindow(top);
}

TEST_F(X11Clipboard, PicturesGoBothWaysAsPng) {
  if (system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0) GTEST_SKIP() << "python3-pil is not installed";
  HWND h = CreateWindowA("X11Test", "clip", WS_POPUP | WS_VISIBLE, 10, 10, 50, 50, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(LvStartDisplay("x11"));
  // a 3 x 2 24-bit bottom-up DIB: its rows padded to 12 bytes
  const int w = 3, hgt = 2, stride = 12;
  std::vector<unsigned char> dib(sizeof(BITMAPINFOHEADER) + stride * hgt);
  BITMAPINFOHEADER bh{};
  bh.biSize = sizeof bh;
  bh.biWidth = w;
  bh.biHeight = hgt;
  bh.biPlanes = 1;
  bh.biBitCount = 24;
  memcpy(dib.data(), &bh, sizeof bh);
  for (int y = 0; y < hgt; y++)
    for (int x = 0; x < w; x++) {
      unsigned char *px = &dib[sizeof bh + (hgt - 1 - y) * stride + x * 3];  // B, G, R of (x, y)
      px[0] = (unsigned char)(10 * x + 1), px[1] = (unsigned char)(100 + y), px[2] = (unsigned char)(200 + x + y);
    }
  ASSERT_TRUE(OpenClipboard(h));
  EmptyClipboard();
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, dib.size());
  memcpy(GlobalLock(g), dib.data(), dib.size());
  GlobalUnlock(g);
  SetClipboardData(CF_DIB, g);
  CloseClipboard();
  Atom clip = XInternAtom(peer, "CLIPBOARD", False);
  ASSERT_TRUE(pumpUntil([&] { return XGetSelectionOwner(peer, clip) != 0; }));
  std::string py = " | /usr/bin/python3 -c 'import sys,io; from PIL import Image; "
                   "im=Image.open(io.BytesIO(sys.stdin.buffer.read())).convert(\"RGB\"); "
                   "print(im.size, list(im.getdata()))'";
  EXPECT_EQ(run("xclip -selection clipboard -o -t image/png -display " + display + py),
            "(3, 2) [(200, 100, 1), (201, 100, 11), (202, 100, 21), (201, 101, 1), (202, 101, 11), (203, 101, 21)]\n");
  // a PNG from PIL with transparency comes in as a 24-bit DIB over white
  std::string path = "/tmp/lv_xclip_png_" + std::to_string(getpid()) + ".png";
  std::vector<unsigned char> got =
      pastedPng(h, "/usr/bin/python3 -c 'from PIL import Image; im=Image.new(\"RGBA\",(2,2)); "
                   "im.putdata([(255,0,0,255),(0,255,0,255),(0,0,255,255),(0,0,0,0)]); im.save(\"" + path + "\")'",
                path);
  unlink(path.c_str());
  ASSERT_GE(got.size(), sizeof(BITMAPINFOHEADER) + 16);
  BITMAPINFOHEADER gh;
  memcpy(&gh, got.data(), sizeof gh);
  EXPECT_EQ(gh.biWidth, 2);
  EXPECT_EQ(gh.biHeight, 2);
  EXPECT_EQ(gh.biBitCount, 24);
  const unsigned char *bits = got.data() + gh.biSize;  // bottom row first, rows of 8 bytes
  std::vector<int> bottom(bits, bits + 6), top(bits + 8, bits + 14);
  EXPECT_EQ(top, (std::vector<int>{0, 0, 255, 0, 255, 0}));
  EXPECT_EQ(bottom, (std::vector<int>{255, 0, 0, 255, 255, 255}));
  DestroyWindow(h);
}

// Another program's picture is pasted whole however much its PNG weighs: a 4800 x 4800 one
// stored uncompressed is over 64 MiB, more than a text may be.
TEST_F(X11Clipboard, APngOfMoreThan64MiBIsPasted) {
  if (system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0) GTEST_SKIP() << "python3-pil is not installed";
  HWND h = CreateWindowA("X11Test", "clip", WS_POPUP | WS_VISIBLE, 10, 10, 50, 50, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(LvStartDisplay("x11"));
  const int side = 4800;
  std::string path = "/tmp/lv_xclip_bigpng_" + std::to_string(getpid()) + ".png";
  // grey, red top left, blue bottom right
  ASSERT_EQ(system(("/usr/bin/python3 -c 'from PIL import Image; im=Image.new(\"RGB\",(4800,4800),(90,90,90)); "
                    "im.putpixel((0,0),(255,0,0)); im.putpixel((4799,4799),(0,0,255)); "
                    "im.save(\"" + path + "\",compress_level=0)'").c_str()),
            0);
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  ASSERT_GT(st.st_size, 64 << 20);
  DWORD seq = GetClipboardSequenceNumber();
  ASSERT_EQ(system(("xclip -selection clipboard -i -t image/png -display " + display + " " + path).c_str()), 0);
  unlink(path.c_str());
  ASSERT_TRUE(pumpUntil([&] { return GetClipboardSequenceNumber() != seq; }));
  std::vector<unsigned char> got;
  ASSERT_TRUE(OpenClipboard(h));
  if (HANDLE d = GetClipboardData(CF_DIB)) {
    auto *p = (const unsigned char *)GlobalLock(d);
    got.assign(p, p + GlobalSize(d));
    GlobalUnlock(d);
  }
  CloseClipboard();
  const size_t stride = side * 3;  // a multiple of 4
  ASSERT_EQ(got.size(), sizeof(BITMAPINFOHEADER) + stride * side);
  BITMAPINFOHEADER gh;
  memcpy(&gh, got.data(), sizeof gh);
  EXPECT_EQ(gh.biWidth, side);
  EXPECT_EQ(gh.biHeight, side);
  EXPECT_EQ(gh.biBitCount, 24);
  const unsigned char *bits = got.data() + gh.biSize;  // bottom row first, B, G, R
  auto at = [&](int x, int y) {
    const unsigned char *px = bits + (size_t)(side - 1 - y) * stride + x * 3;
    return std::vector<int>{px[2], px[1], px[0]};
  };
  EXPECT_EQ(at(0, 0), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(at(side - 1, side - 1), (std::vector<int>{0, 0, 255}));
  EXPECT_EQ(at(2400, 1200), (std::vector<int>{90, 90, 90}));
  DestroyWindow(h);
}

// A bottom-up CF_DIB from its colour table (B, G, R, 0 words) and raw rows, top row first.
std::vector<unsigned char> makeDib(int bits, int w, const std::vector<uint32_t> &table,
                                   const std::vector<std::vector<unsigned char>> &rows) {
  int h = (int)rows.size();
  size_t stride = (((size_t)w * bits + 31) / 32) * 4;
  BITMAPINFOHEADER bh{};
  bh.biSize = sizeof bh;
  bh.biWidth = w;
  bh.biHeight = h;
  bh.biPlanes = 1;
  bh.biBitCount = (WORD)bits;
  bh.biClrUsed = (DWORD)table.size();
  std::vector<unsigned char> dib(sizeof bh + table.size() * 4 + stride * h);
  memcpy(dib.data(), &bh, sizeof bh);
  if (!table.empty()) memcpy(&dib[sizeof bh], table.data(), table.size() * 4);
  for (int y = 0; y < h; y++)
    memcpy(&dib[sizeof bh + table.size() * 4 + stride * (h - 1 - y)], rows[y].data(), rows[y].size());
  return dib;
}

void putDib(HWND h, const std::vector<unsigned char> &dib) {
  ASSERT_TRUE(OpenClipboard(h));
  EmptyClipboard();
  HGLOBAL g = nullptr;
  if (!dib.empty()) {  // none: rendered by the owner when asked
    g = GlobalAlloc(GMEM_MOVEABLE, dib.size());
    memcpy(GlobalLock(g), dib.data(), dib.size());
    GlobalUnlock(g);
  }
  SetClipboardData(CF_DIB, g);
  CloseClipboard();
}

TEST_F(X11Clipboard, PalettedAndSixteenBitPicturesAndAnnouncedFormats) {
  if (system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0) GTEST_SKIP() << "python3-pil is not installed";
  if (system("convert -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "imagemagick is not installed";
  HWND h = CreateWindowA("X11Test", "clip", WS_POPUP | WS_VISIBLE, 10, 10, 50, 50, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(LvStartDisplay("x11"));
  Atom clip = XInternAtom(peer, "CLIPBOARD", False);
  std::string xc = "xclip -selection clipboard -o -display " + display;

  // a picture announced for rendering later is in TARGETS already, and no text is
  putDib(h, {});
  ASSERT_TRUE(pumpUntil([&] { return XGetSelectionOwner(peer, clip) != 0; }));
  std::string targets = run(xc + " -t TARGETS");
  EXPECT_NE(targets.find("image/png"), std::string::npos) << targets;
  EXPECT_EQ(targets.find("UTF8_STRING"), std::string::npos) << targets;
  putText(h, "text");
  targets = run(xc + " -t TARGETS");
  EXPECT_NE(targets.find("UTF8_STRING"), std::string::npos) << targets;
  EXPECT_EQ(targets.find("image/png"), std::string::npos) << targets;

  // our DIBs as other programs read the PNG
  std::string pil = " | /usr/bin/python3 -c 'import sys,io; from PIL import Image; "
                    "im=Image.open(io.BytesIO(sys.stdin.buffer.read())); p=im.getpalette() or []; "
                    "print(im.mode, im.size, list(im.getdata()), p[:9])'";
  std::string magick = " | convert png:- -depth 16 txt:- | sed 1d | cut -d\" \" -f2";
  struct Out {
    std::vector<unsigned char> dib;
    std::string tool, want;
  } outs[] = {
      // 8-bit, 3 colours: red, green, blue; index 7 lies past the table and reads as 0
      {makeDib(8, 3, {0x00FF0000, 0x0000FF00, 0x000000FF}, {{2, 1, 0}, {0, 7, 1}}), pil,
       "P (3, 2) [2, 1, 0, 0, 0, 1] [255, 0, 0, 0, 255, 0, 0, 0, 255]\n"},
      // 1-bit across a byte: 9 pixels 1,0,1,1,0,0,1,1 | 1
      {makeDib(1, 9, {0x00000000, 0x00FFFFFF}, {{0xB3, 0x80}}), pil,
       "P (9, 1) [1, 0, 1, 1, 0, 0, 1, 1, 1] [0, 0, 0, 255, 255, 255]\n"},
      // 16-bit grey words
      {makeDib(16, 2, {}, {{0x02, 0x01, 0xFF, 0xFF}, {0x00, 0x00, 0x00, 0x80}}), pil.substr(0, pil.find("; p=")) +
           "; print(im.size, list(im.getdata()))'",
       "(2, 2) [258, 65535, 0, 32768]\n"},
      // 48-bit words blue, green, red
      {makeDib(48, 2, {}, {{3, 0, 2, 0, 1, 0, 0xFF, 0xFF, 0x00, 0x80, 0x34, 0x12}}), magick,
       "(1,2,3)\n(4660,32768,65535)\n"},
  };
  for (auto &o : outs) {
    putDib(h, o.dib);
    EXPECT_EQ(run(xc + " -t image/png" + o.tool), o.want);
  }

  // other programs' PNGs as our DIBs
  std::string path = "/tmp/lv_xclip_deep_" + std::to_string(getpid()) + ".png";
  struct In {
    std::string make;  // python writing the PNG to sys.argv[1]
    int bits;
    std::vector<uint32_t> table;      // the first entries
    std::vector<unsigned char> top;   // the top row's bytes
  } ins[] = {
      // paletted with a transparent entry: it shows white
      {"from PIL import Image; im=Image.new(\"P\",(3,1)); im.putpalette([255,0,0, 0,0,255, 9,9,9]); "
       "im.putdata([2,0,1]); im.save(sys.argv[1], transparency=bytes([255,255,0]))",
       8, {0x00FF0000, 0x000000FF, 0x00FFFFFF}, {2, 0, 1}},
      // 16-bit samples as the nearest 8-bit values in a 24-bit DIB (a 16-bit one is 5-5-5 colour to
      // every program, a 48-bit one none reads): 258 is 1
      {"from PIL import Image; im=Image.new(\"I;16\",(2,1)); im.putdata([258,65535]); im.save(sys.argv[1])", 24, {},
       {1, 1, 1, 0xFF, 0xFF, 0xFF}},
      // 16-bit RGB written by hand (PIL has no such mode): (1, 2, 3), (0x1234, 0x8000, 0xFFFF)
      {"import struct,zlib; c=lambda t,d: struct.pack(\">I\",len(d))+t+d+struct.pack(\">I\",zlib.crc32(t+d)); "
       "raw=b\"\\0\"+struct.pack(\">6H\",1,2,3,0x1234,0x8000,0xFFFF); "
       "open(sys.argv[1],\"wb\").write(b\"\\x89PNG\\r\\n\\x1a\\n\"+c(b\"IHDR\",struct.pack(\">IIBBBBB\",2,1,16,2,0,0,0))"
       "+c(b\"IDAT\",zlib.compress(raw))+c(b\"IEND\",b\"\"))",
       24, {}, {0, 0, 0, 0xFF, 0x80, 0x12}},
  };
  auto pasted = [&](const std::string &make) { return pastedPng(h, make, path); };
  for (auto &in : ins) {
    std::string py = "/usr/bin/python3 -c 'import sys; " + in.make + "' " + path;
    std::vector<unsigned char> got = pasted(py);
    ASSERT_GE(got.size(), sizeof(BITMAPINFOHEADER)) << py;
    BITMAPINFOHEADER gh;
    memcpy(&gh, got.data(), sizeof gh);
    EXPECT_EQ(gh.biBitCount, in.bits) << py;
    EXPECT_EQ(gh.biHeight, 1) << py;
    size_t table = in.bits <= 8 ? gh.biClrUsed : 0;
    ASSERT_GE(table, in.table.size()) << py;
    ASSERT_GE(got.size(), gh.biSize + table * 4 + in.top.size()) << py;
    std::vector<uint32_t> gotTable(in.table.size());
    if (!gotTable.empty()) memcpy(gotTable.data(), &got[gh.biSize], gotTable.size() * 4);
    EXPECT_EQ(gotTable, in.table) << py;
    const unsigned char *row = &got[gh.biSize + table * 4];
    EXPECT_EQ(std::vector<unsigned char>(row, row + in.top.size()), in.top) << py;
  }
  // an interlaced 16-bit PNG comes in as the same picture without interlacing does, each sample
  // within a level of ImageMagick's 8-bit value, in colour and in grey
  for (const char *kind : {"", " -colorspace gray"}) {
    SCOPED_TRACE(kind[0] ? "grey" : "colour");
    std::string picture = std::string("convert -size 9x7 -seed 7 plasma:fractal") + kind + " -depth 16";
    std::vector<unsigned char> plain = pasted(picture + " " + path);
    std::vector<unsigned char> reference = [&] {
      std::string bgr = run("convert " + path + " -depth 8 -type TrueColor bgr:-");
      return std::vector<unsigned char>(bgr.begin(), bgr.end());
    }();
    std::vector<unsigned char> interlaced = pasted(picture + " -interlace PNG " + path);
    ASSERT_EQ(interlaced.size(), sizeof(BITMAPINFOHEADER) + 7 * 28u);
    EXPECT_EQ(interlaced, plain);
    ASSERT_EQ(reference.size(), 9 * 7 * 3u);
    int worst = 0;
    for (int y = 0; y < 7; y++)
      for (int i = 0; i < 27; i++)  // the DIB bottom-up, its rows padded to 28 bytes
        worst = std::max(worst, std::abs(int(interlaced[sizeof(BITMAPINFOHEADER) + (6 - y) * 28 + i]) -
                                         int(reference[y * 27 + i])));
    EXPECT_LE(worst, 1);
  }
  unlink(path.c_str());
  DestroyWindow(h);
}

// Another program's PNG with transparency comes in over white as other programs show it over
// white: each sample composed on its stored value (its nearest 8-bit one), whatever kind of PNG
// carries the alpha, the same as a paletted PNG's transparent entries; opaque PNGs keep their
// samples.
TEST_F(X11Clipboard, TransparentPngsComeInOverWhiteOnTheirStoredValues) {
  if (system("convert -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "imagemagick is not installed";
  HWND h = CreateWindowA("X11Test", "clip", WS_POPUP | WS_VISIBLE, 10, 10, 50, 50, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(LvStartDisplay("x11"));
  std::string path = "/tmp/lv_xclip_alpha_" + std::to_string(getpid()) + ".png";
  // writes a PNG: colour type, bit depth, the samples, PLTE and tRNS (or nothing), its width (or
  // one row)
  const std::string writer = R"py(import sys,struct,zlib
t,dep=int(sys.argv[2]),int(sys.argv[3]); s=[int(v) for v in sys.argv[4].split(",")]
num=lambda a: [int(v) for v in a.split(",")] if a else []
c=lambda k,d: struct.pack(">I",len(d))+k+d+struct.pack(">I",zlib.crc32(k+d))
n=len(s)//{0:1,2:3,3:1,4:2,6:4}[t]; w=int(sys.argv[7]) or n; row=len(s)//(n//w)
out=c(b"IHDR",struct.pack(">IIBBBBB",w,n//w,dep,t,0,0,0))
if sys.argv[5]: out+=c(b"PLTE",bytes(num(sys.argv[5])))
tr=num(sys.argv[6])
if tr: out+=c(b"tRNS",bytes(tr) if t==3 else struct.pack(">%dH"%len(tr),*tr))
raw=b"".join(b"\0"+struct.pack(">%d%s"%(row,"H" if dep==16 else "B"),*s[i:i+row]) for i in range(0,len(s),row))
open(sys.argv[1],"wb").write(b"\x89PNG\r\n\x1a\n"+out+c(b"IDAT",zlib.compress(raw))+c(b"IEND",b""))
)py";
  struct Kind {
    const char *what;
    int type, depth;
    std::vector<unsigned> samples, plte = {}, trns = {};
    int width = 0;  // 0: one row
  } kinds[] = {
      {"RGBA", 6, 8, {200, 0, 30, 128, 200, 105, 30, 128, 10, 250, 99, 1, 77, 66, 55, 0, 1, 2, 3, 254, 90, 180, 45, 255}},
      {"grey and alpha", 4, 8, {200, 128, 0, 128, 10, 1, 77, 0, 255, 64, 90, 255}},
      {"16-bit RGBA", 6, 16,
       {0xC8C8, 0x0000, 0x1E00, 0x8080, 0x1234, 0xFFFF, 0x0080, 0x7F7F, 0xFFFF, 0x0101, 0x9999, 0x0000, 3, 4, 5, 0xFFFF}},
      {"16-bit grey and alpha", 4, 16, {0xC8C8, 0x8080, 0x1234, 0x0101, 0x0000, 0x4000, 0x7777, 0xFFFF}},
      // rows of 3 pixels, padded in the DIB
      {"RGBA of three rows", 6, 8, {200, 0, 30, 128, 10, 250, 99, 1, 77, 66, 55, 0, 1, 2, 3, 254, 90, 180, 45, 255,
                                    9, 8, 7, 6, 255, 0, 255, 64, 0, 0, 0, 200, 128, 128, 128, 128}, {}, {}, 3},
      {"RGB with tRNS", 2, 8, {200, 0, 30, 1, 2, 3, 9, 9, 9}, {}, {1, 2, 3}},
      {"grey with tRNS", 0, 8, {200, 7, 0}, {}, {7}},
      {"16-bit RGB with tRNS", 2, 16, {0x1234, 0x8000, 0xFFFF, 0x0102, 0x0304, 0x0506}, {}, {0x0102, 0x0304, 0x0506}},
      {"paletted with tRNS", 3, 8, {0, 1, 2, 3}, {200, 0, 30, 200, 105, 30, 10, 250, 99, 77, 66, 55}, {128, 128, 1}},
      // opaque: the samples themselves
      {"RGB", 2, 8, {200, 0, 30, 1, 2, 3, 255, 255, 255}},
      {"grey", 0, 8, {200, 7, 0, 255}},
      {"16-bit RGB", 2, 16, {0x1234, 0x8000, 0xFFFF, 0x0080, 0x0081, 0x7F7F}},
      {"16-bit grey", 0, 16, {0x1234, 0x8000, 0xFFFF, 0x0080}},
      {"paletted", 3, 8, {1, 0}, {200, 0, 30, 10, 250, 99}},
  };
  auto join = [](const std::vector<unsigned> &v) {
    std::string s;
    for (unsigned x : v) s += (s.empty() ? "" : ",") + std::to_string(x);
    return s;
  };
  auto near8 = [](unsigned v, int depth) { return depth == 16 ? (v * 510 + 65535) / 131070 : v; };
  auto overWhite = [](unsigned c, unsigned a) { return (c * a + 255 * (255 - a) + 127) / 255; };
  for (const Kind &k : kinds) {
    SCOPED_TRACE(k.what);
    const int channels = k.type == 2 ? 3 : k.type == 4 ? 2 : k.type == 6 ? 4 : 1;
    const size_t n = k.samples.size() / channels;
    // the pixels over white, B, G, R
    std::vector<int> want;
    for (size_t i = 0; i < n; i++) {
      const unsigned *s = &k.samples[i * channels];
      unsigned rgb[3], a = 255;
      if (k.type == 3) {
        for (int c = 0; c < 3; c++) rgb[c] = k.plte[s[0] * 3 + c];
        if (s[0] < k.trns.size()) a = k.trns[s[0]];
      } else {
        for (int c = 0; c < 3; c++) rgb[c] = near8(s[channels >= 3 ? c : 0], k.depth);
        if (channels == 2 || channels == 4) a = near8(s[channels - 1], k.depth);
        if (!k.trns.empty() && std::equal(k.trns.begin(), k.trns.end(), s)) a = 0;
      }
      for (int c = 2; c >= 0; c--) want.push_back((int)overWhite(rgb[c], a));
    }
    std::string make = "/usr/bin/python3 -c '" + writer + "' " + path + " " + std::to_string(k.type) + " " +
                       std::to_string(k.depth) + " " + join(k.samples) + " '" + join(k.plte) + "' '" +
                       join(k.trns) + "' " + std::to_string(k.width);
    std::vector<unsigned char> got = pastedPng(h, make, path);
    ASSERT_GE(got.size(), sizeof(BITMAPINFOHEADER));
    BITMAPINFOHEADER gh;
    memcpy(&gh, got.data(), sizeof gh);
    const size_t w = k.width ? k.width : n, rows = n / w;
    ASSERT_EQ(gh.biWidth, (LONG)w);
    ASSERT_EQ(gh.biHeight, (LONG)rows);
    ASSERT_EQ(gh.biBitCount, k.type == 3 ? 8 : 24);
    const size_t table = gh.biBitCount == 8 ? gh.biClrUsed : 0, stride = (w * gh.biBitCount / 8 + 3) / 4 * 4;
    ASSERT_EQ(got.size(), gh.biSize + table * 4 + stride * rows);
    std::vector<int> pixels;  // top row first
    for (size_t y = 0; y < rows; y++) {
      const unsigned char *row = &got[gh.biSize + table * 4 + stride * (rows - 1 - y)];
      for (size_t x = 0; x < w; x++) {
        const unsigned char *px = row + x * 3;
        if (table) {
          ASSERT_LT(row[x], table);
          px = &got[gh.biSize + row[x] * 4];
        }
        pixels.insert(pixels.end(), px, px + 3);
      }
    }
    EXPECT_EQ(pixels, want);
    // and ImageMagick shows it over white within a level
    std::string flat = run("convert " + path + " -background white -flatten -depth 8 -type TrueColor bgr:-");
    ASSERT_EQ(flat.size(), n * 3);
    for (size_t i = 0; i < flat.size(); i++)
      EXPECT_LE(std::abs((int)(unsigned char)flat[i] - pixels[i]), 1) << "sample " << i;
  }
  unlink(path.c_str());
  DestroyWindow(h);
}

// A window on a thread of its own that announces CF_TEXT for rendering later and renders it
// when asked (or, when hung, stops taking messages for a while).
struct LateOwner {
  static inline std::atomic<int> renders{0};
  static inline std::atomic<bool> hung{false};
  std::atomic<bool> stop{false}, ready{false};
  HWND wnd = nullptr;
  std::thread thread;

  static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_RENDERFORMAT && wp == CF_TEXT) {
      renders++;
      const char text[] = "rendered late";
      HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, sizeof text);
      memcpy(GlobalLock(g), text, sizeof text);
      GlobalUnlock(g);
      if (!SetClipboardData(CF_TEXT, g)) GlobalFree(g);
      return 0;
    }
    return DefWindowProcA(h, msg, wp, lp);
  }

  void start() {
    renders = 0;
    hung = false;
    thread = std::thread([this] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = Proc;
      wc.lpszClassName = "X11LateOwner";
      RegisterClassA(&wc);
      wnd = CreateWindowA("X11LateOwner", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
      OpenClipboard(wnd);
      EmptyClipboard();
      SetClipboardData(CF_TEXT, nullptr);
      CloseClipboard();
      ready = true;
      while (!stop) {
        if (hung) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
          continue;
        }
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
      }
      DestroyWindow(wnd);
    });
    while (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LateOwner() {
    stop = true;
    if (thread.joinable()) thread.join();
  }
};

TEST_F(X11Clipboard, DelayedRenderingByAnotherThreadsOwner) {
  HWND h = CreateWindowA("X11Test", "clip", WS_POPUP | WS_VISIBLE, 10, 10, 50, 50, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(LvStartDisplay("x11"));
  Atom clip = XInternAtom(peer, "CLIPBOARD", False);
  std::string xc = "xclip -selection clipboard -o -display " + display;
  LateOwner owner;
  owner.start();
  ASSERT_TRUE(pumpUntil([&] { return XGetSelectionOwner(peer, clip) != 0; }));
  // another program asks while this (the user-interface) thread is busy: the owner's thread
  // renders it
  EXPECT_EQ(run(xc), "rendered late");
  EXPECT_EQ(LateOwner::renders.load(), 1);
  EXPECT_EQ(run(xc), "rendered late");  // rendered once, kept
  EXPECT_EQ(LateOwner::renders.load(), 1);

  // a hung owner: the request is refused after a bounded wait and the display goes on
  LateOwner hungOwner;
  hungOwner.start();
  LateOwner::hung = true;
  ASSERT_TRUE(pumpUntil([&] { return XGetSelectionOwner(peer, clip) != 0; }));
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(run(xc), "");
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
  EXPECT_TRUE(LvDisplayRunning());
  std::string why;
  EXPECT_TRUE(pumpUntil([&] { return showsSurface(h, &why); })) << why;
  // awake again: this thread's paste has it rendered by the owner's thread
  LateOwner::hung = false;
  EXPECT_EQ(pastedText(h), "rendered late");
  EXPECT_EQ(run(xc), "rendered late");
  DestroyWindow(h);
}

TEST_F(X11Clipboard, OtherProgramsOfferOnlyTheFormatsTheirTargetsName) {
  HWND h = CreateWindowA("X11Test", "clip", WS_POPUP | WS_VISIBLE, 10, 10, 50, 50, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(LvStartDisplay("x11"));
  std::string path = "/tmp/lv_xclip_targets_" + std::to_string(getpid());
  // a PNG made by hand: 1 x 1, grey
  std::string png = run("printf 'P5 1 1 255\\n\\200' | pnmtopng 2>/dev/null");
  ASSERT_FALSE(png.empty());
  const struct {
    std::string data, type;
    bool text, picture;
    std::string pasted;  // as the program reads it: UTF-8
  } cases[] = {{png, "image/png", false, true, "(none)"},
               {"words", "UTF8_STRING", true, false, "words"},
               {"latin", "STRING", true, false, "latin"},
               {"caf\xE9 na\xEFve", "STRING", true, false, "caf\xC3\xA9 na\xC3\xAFve"},  // STRING is Latin-1
               {"<b>x</b>", "text/html", false, false, "(none)"}};
  for (auto &c : cases) {
    FILE *f = fopen(path.c_str(), "wb");
    fwrite(c.data.data(), 1, c.data.size(), f);
    fclose(f);
    DWORD seq = GetClipboardSequenceNumber();
    ASSERT_EQ(system(("xclip -selection clipboard -i -t " + c.type + " -display " + display + " " + path).c_str()), 0);
    ASSERT_TRUE(pumpUntil([&] { return GetClipboardSequenceNumber() != seq; })) << c.type;
    EXPECT_EQ(!!IsClipboardFormatAvailable(CF_TEXT), c.text) << c.type;
    EXPECT_EQ(!!IsClipboardFormatAvailable(CF_DIB), c.picture) << c.type;
    EXPECT_EQ(CountClipboardFormats(), (int)c.text + (int)c.picture) << c.type;
    EXPECT_EQ(pastedText(h), c.pasted) << c.type;
  }
  unlink(path.c_str());
  EXPECT_EQ(pastedText(h), "(none)");  // the last owner offers no text
  DestroyWindow(h);
}

TEST_F(X11Clipboard, AnOwnerThatVanishesMidRequestGivesNoText) {
  HWND h = CreateWindowA("X11Test", "clip", WS_POPUP | WS_VISIBLE, 10, 10, 50, 50, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(LvStartDisplay("x11"));
  // another client takes the selection and never answers, then goes away
  Display *other = XOpenDisplay(display.c_str());
  ASSERT_NE(other, nullptr);
  Window w = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 1, 1, 0, 0, 0);
  DWORD seq = GetClipboardSequenceNumber();
  XSetSelectionOwner(other, XInternAtom(other, "CLIPBOARD", False), w, CurrentTime);
  XSync(other, False);
  ASSERT_TRUE(pumpUntil([&] { return GetClipboardSequenceNumber() != seq; }));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  std::thread gone([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    XCloseDisplay(other);
  });
  EXPECT_EQ(pastedText(h), "(none)");
  gone.join();
  EXPECT_TRUE(LvDisplayRunning());
  DestroyWindow(h);
}

// The display's colour profile is the root window's _ICC_PROFILE: the display's DCs name a
// file holding its bytes while the display runs, follow its changes and its removal, and
// name none once the display is stopped.
TEST_F(X11, TheDisplayProfileIsTheRootWindowsIccProfile) {
  char cache[] = "/tmp/lv-x11icc-XXXXXX";
  ASSERT_NE(mkdtemp(cache), nullptr);
  setenv("XDG_CACHE_HOME", cache, 1);
  const Atom icc = XInternAtom(peer, "_ICC_PROFILE", False);
  auto setProfile = [&](const std::string &bytes) {
    XChangeProperty(peer, DefaultRootWindow(peer), icc, XA_CARDINAL, 8, PropModeReplace,
                    (const unsigned char *)bytes.data(), int(bytes.size()));
    XFlush(peer);
  };
  // what the display's DCs answer: the named file's bytes, or "none"
  auto answered = [](HDC dc) -> std::string {
    char name[MAX_PATH] = {};
    DWORD size = sizeof name;
    if (!GetICMProfileA(dc, &size, name)) return "none";
    FILE *f = fopen(name, "rb");
    if (!f) return std::string("unreadable ") + name;
    std::string bytes;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
    fclose(f);
    return bytes;
  };
  std::string first(3000, '\0'), second = "a second profile\0with a zero byte";
  for (size_t i = 0; i < first.size(); ++i) first[i] = char(i * 7 + 1);
  setProfile(first);
  HDC ic = CreateICA("DISPLAY", nullptr, nullptr, nullptr);
  ASSERT_NE(ic, nullptr);
  EXPECT_EQ(answered(ic), "none");  // headless: no display, no profile
  ASSERT_TRUE(LvStartDisplay("x11"));
  EXPECT_EQ(answered(ic), first);
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(answered(screen), first);
  ReleaseDC(nullptr, screen);
  setProfile(second);
  EXPECT_TRUE(pumpUntil([&] { return answered(ic) == second; })) << answered(ic);
  XDeleteProperty(peer, DefaultRootWindow(peer), icc);
  XFlush(peer);
  EXPECT_TRUE(pumpUntil([&] { return answered(ic) == "none"; }));
  setProfile(first);
  EXPECT_TRUE(pumpUntil([&] { return answered(ic) == first; }));
  LvStopDisplay();
  EXPECT_EQ(answered(ic), "none");
  DeleteDC(ic);
  unsetenv("XDG_CACHE_HOME");
  std::string rm = std::string("rm -rf '") + cache + "'";
  EXPECT_EQ(std::system(rm.c_str()), 0);
}

TEST_F(X11, LosingTheServerLeavesTheProgramRunningHeadless) {
  HWND h = CreateWindowExA(0, "X11Test", "lost", WS_POPUP | WS_VISIBLE, 20, 20, 100, 100, nullptr, nullptr, nullptr,
                           nullptr);
  ASSERT_TRUE(LvStartDisplay("x11"));
  std::string why;
  ASSERT_TRUE(pumpUntil([&] { return showsSurface(h, &why); })) << why;
  XCloseDisplay(peer);
  peer = nullptr;
  kill(server, SIGKILL);
  waitpid(server, nullptr, 0);
  server = 0;
  EXPECT_TRUE(pumpUntil([] { return !LvDisplayRunning(); }));
  // the windows live on, headless
  InvalidateRect(h, nullptr, TRUE);
  UpdateWindow(h);
  SetWindowPos(h, nullptr, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  LvDriverClick(60, 60);
  EXPECT_TRUE(pumpUntil([] { return true; }));
  EXPECT_TRUE(IsWindow(h));
  EXPECT_FALSE(LvStartDisplay("x11"));
  DestroyWindow(h);
}

// A program that ends with its display hears of the loss from the presenter's thread, once,
// with no lock held (it may still ask of the windowing layer); with the handler gone the
// windows run on headless.
std::atomic<int> g_lostCalls{0};
std::atomic<bool> g_lostOnOtherThread{false}, g_lostRunning{true};
DWORD g_lostMainThread = 0;

TEST_F(X11, LosingTheServerTellsTheProgramsHandler) {
  g_lostCalls = 0;
  g_lostMainThread = GetCurrentThreadId();
  LvSetDisplayLostHandler([] {
    g_lostOnOtherThread = GetCurrentThreadId() != g_lostMainThread;
    g_lostRunning = LvDisplayRunning() != FALSE;
    g_lostCalls++;
  });
  HWND h = CreateWindowExA(0, "X11Test", "lost", WS_POPUP | WS_VISIBLE, 20, 20, 100, 100, nullptr, nullptr, nullptr,
                           nullptr);
  ASSERT_TRUE(LvStartDisplay("x11"));
  std::string why;
  ASSERT_TRUE(pumpUntil([&] { return showsSurface(h, &why); })) << why;
  EXPECT_EQ(g_lostCalls, 0);
  XCloseDisplay(peer);
  peer = nullptr;
  kill(server, SIGKILL);
  waitpid(server, nullptr, 0);
  server = 0;
  EXPECT_TRUE(pumpUntil([] { return g_lostCalls > 0; }));
  EXPECT_TRUE(pumpUntil([] { return !LvDisplayRunning(); }));
  EXPECT_EQ(g_lostCalls, 1);
  EXPECT_TRUE(g_lostOnOtherThread);
  EXPECT_FALSE(g_lostRunning);
  LvSetDisplayLostHandler(nullptr);
  EXPECT_TRUE(IsWindow(h));
  EXPECT_FALSE(LvStartDisplay("x11"));
  EXPECT_EQ(g_lostCalls, 1);
  DestroyWindow(h);
}

}  // namespace

namespace {

// Mouse messages with their positions; a press takes the capture until the release.
struct MouseMsg {
  UINT msg;
  POINT pt;
};
std::vector<MouseMsg> g_mouse;

LRESULT CALLBACK MouseProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
      g_mouse.push_back({msg, POINT{(short)LOWORD(lp), (short)HIWORD(lp)}});
      if (msg == WM_LBUTTONDOWN && (GetWindowLongA(h, GWL_USERDATA) & 1)) SetCapture(h);
      if (msg == WM_LBUTTONUP && GetCapture() == h && (GetWindowLongA(h, GWL_USERDATA) & 1)) ReleaseCapture();
      return 0;
  }
  return DefWindowProcA(h, msg, wp, lp);
}

bool mouseSeen(UINT msg, POINT pt) {
  for (auto &m : g_mouse)
    if (m.msg == msg && m.pt.x == pt.x && m.pt.y == pt.y) return true;
  return false;
}

// The cursor the server shows now, as premultiplied ARGB words.
struct CursorShot {
  int cx = 0, cy = 0, hx = 0, hy = 0;
  std::vector<uint32_t> px;
  bool operator==(const CursorShot &o) const {
    return cx == o.cx && cy == o.cy && hx == o.hx && hy == o.hy && px == o.px;
  }
};

CursorShot cursorShot(Display *d) {
  CursorShot s;
  XFixesCursorImage *img = XFixesGetCursorImage(d);
  if (!img) return s;
  s.cx = img->width, s.cy = img->height, s.hx = img->xhot, s.hy = img->yhot;
  for (int i = 0; i < s.cx * s.cy; i++) s.px.push_back((uint32_t)img->pixels[i]);
  XFree(img);
  return s;
}

POINT pointer(Display *d) {
  Window root, child;
  int rx = -1, ry = -1, wx, wy;
  unsigned mask;
  XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask);
  return POINT{rx, ry};
}

TEST_F(X11, CursorShapesWarpsConfinementAndCaptureGrab) {
  // the server's own I-beam, shown by another client's window, is the reference
  Window ref = XCreateSimpleWindow(peer, DefaultRootWindow(peer), 1000, 900, 60, 60, 0, 0, 0);
  XDefineCursor(peer, ref, XCreateFontCursor(peer, XC_xterm));
  XMapRaised(peer, ref);
  XSync(peer, False);
  XWarpPointer(peer, None, DefaultRootWindow(peer), 0, 0, 0, 0, 1030, 930);
  XSync(peer, False);
  CursorShot ibeam = cursorShot(peer);
  ASSERT_GT(ibeam.cx, 0);
  XDestroyWindow(peer, ref);
  XSync(peer, False);

  WNDCLASSA wc{};
  wc.lpfnWndProc = MouseProc;
  wc.lpszClassName = "X11Cursor";  // no class cursor: only SetCursor sets the shape
  RegisterClassA(&wc);
  HWND h = CreateWindowExA(0, "X11Cursor", "cursor", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300, nullptr, nullptr,
                           nullptr, nullptr);
  ASSERT_TRUE(h);
  ASSERT_TRUE(LvStartDisplay("x11"));
  std::string why;
  ASSERT_TRUE(pumpUntil([&] { return showsSurface(h, &why); })) << why;

  // SetCursorPos warps the X pointer
  SetCursorPos(300, 250);
  EXPECT_TRUE(pumpUntil([&] {
    POINT p = pointer(peer);
    return p.x == 300 && p.y == 250;
  }));

  // a system cursor from the cursor font
  SetCursor(LoadCursorA(nullptr, IDC_IBEAM));
  EXPECT_TRUE(pumpUntil([&] { return cursorShot(peer) == ibeam; }));

  // the program's own cursor resource from its image: transparent, white, black; the
  // inverting column shows black
  HCURSOR own = LoadCursorA(LvThisModule(), "TESTCUR");
  ASSERT_TRUE(own);
  CursorShot want;
  want.cx = want.cy = 32, want.hx = 5, want.hy = 7;
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++) {
      uint32_t p = 0;
      if (x == 2 || (x >= 12 && x < 20 && y >= 12 && y < 20)) p = 0xFF000000;
      else if (x >= 8 && x < 24 && y >= 8 && y < 24) p = 0xFFFFFFFF;
      want.px.push_back(p);
    }
  SetCursor(own);
  CursorShot got;
  EXPECT_TRUE(pumpUntil([&] { return (got = cursorShot(peer)) == want; }))
      << got.cx << "x" << got.cy << " hot " << got.hx << "," << got.hy;

  // CreateCursor's masks: AND set and XOR clear is transparent, XOR alone white
  BYTE andBits[32], xorBits[32];
  for (int y = 0; y < 16; y++) {
    andBits[y * 2] = andBits[y * 2 + 1] = y < 8 ? 0xFF : 0x00;
    xorBits[y * 2] = 0xFF, xorBits[y * 2 + 1] = 0x00;
  }
  HCURSOR made = CreateCursor(nullptr, 3, 4, 16, 16, andBits, xorBits);
  ASSERT_TRUE(made);
  CursorShot wantMade;
  wantMade.cx = wantMade.cy = 16, wantMade.hx = 3, wantMade.hy = 4;
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++)
      wantMade.px.push_back(y < 8 ? (x < 8 ? 0xFF000000u : 0u) : (x < 8 ? 0xFFFFFFFFu : 0xFF000000u));
  SetCursor(made);
  EXPECT_TRUE(pumpUntil([&] { return cursorShot(peer) == wantMade; }));
  SetCursor(own);
  DestroyCursor(made);

  // hidden by ShowCursor: nothing shows
  ShowCursor(FALSE);
  EXPECT_TRUE(pumpUntil([&] {
    CursorShot s = cursorShot(peer);
    return s.cx > 0 && std::all_of(s.px.begin(), s.px.end(), [](uint32_t p) { return (p >> 24) == 0; });
  }));
  ShowCursor(TRUE);
  EXPECT_TRUE(pumpUntil([&] { return cursorShot(peer) == want; }));

  // ClipCursor confines the X pointer; released, it goes anywhere
  RECT clip{150, 150, 250, 220};
  ClipCursor(&clip);
  EXPECT_TRUE(pumpUntil([&] {
    XTestFakeMotionEvent(peer, -1, 900, 900, 0);
    XSync(peer, False);
    POINT p = pointer(peer);
    return p.x == 249 && p.y == 219;
  }));
  ClipCursor(nullptr);
  EXPECT_TRUE(pumpUntil([&] {
    XTestFakeMotionEvent(peer, -1, 900, 900, 0);
    XSync(peer, False);
    POINT p = pointer(peer);
    return p.x == 900 && p.y == 900;
  }));

  // a capture with no button held grabs the pointer: a click far outside reaches the window
  auto othersCanGrab = [&] {
    int r = XGrabPointer(peer, DefaultRootWindow(peer), False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None,
                         None, CurrentTime);
    if (r == GrabSuccess) XUngrabPointer(peer, CurrentTime);
    XSync(peer, False);
    return r == GrabSuccess;
  };
  SetCapture(h);
  EXPECT_TRUE(pumpUntil([&] { return !othersCanGrab(); }));
  g_mouse.clear();
  click(900, 800);
  EXPECT_TRUE(pumpUntil([&] { return mouseSeen(WM_LBUTTONDOWN, POINT{800, 700}); }));
  ReleaseCapture();
  EXPECT_TRUE(pumpUntil([&] { return othersCanGrab(); }));
  DestroyWindow(h);
}

TEST_F(X11, SizingBordersShowTheSizingCursors) {
  // the server's own shapes, shown by another client's window, are the references
  auto fontShot = [&](unsigned shape) {
    Window ref = XCreateSimpleWindow(peer, DefaultRootWindow(peer), 1000, 900, 60, 60, 0, 0, 0);
    XDefineCursor(peer, ref, XCreateFontCursor(peer, shape));
    XMapRaised(peer, ref);
    XSync(peer, False);
    XWarpPointer(peer, None, DefaultRootWindow(peer), 0, 0, 0, 0, 1030, 930);
    XSync(peer, False);
    CursorShot s = cursorShot(peer);
    XDestroyWindow(peer, ref);
    XSync(peer, False);
    return s;
  };
  CursorShot we = fontShot(XC_sb_h_double_arrow), ns = fontShot(XC_sb_v_double_arrow),
             nwse = fontShot(XC_bottom_right_corner), nesw = fontShot(XC_bottom_left_corner);
  ASSERT_GT(we.cx, 0);
  ASSERT_FALSE(we == ns);
  ASSERT_FALSE(nwse == nesw);

  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "X11Sizing";
  wc.hCursor = LoadCursorA(nullptr, IDC_IBEAM);
  RegisterClassA(&wc);
  // a 400 x 300 sizable window at (100, 100): its sizing border is 4 pixels wide
  HWND h = CreateWindowExA(0, "X11Sizing", "sizing", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300, nullptr,
                           nullptr, nullptr, nullptr);
  ASSERT_TRUE(h);
  ASSERT_TRUE(LvStartDisplay("x11"));
  std::string why;
  ASSERT_TRUE(pumpUntil([&] { return showsSurface(h, &why); })) << why;
  struct Case {
    int x, y;
    LRESULT hit;
    const CursorShot *want;
  } cases[] = {
      {101, 250, HTLEFT, &we},        {498, 250, HTRIGHT, &we},        {300, 101, HTTOP, &ns},
      {300, 398, HTBOTTOM, &ns},      {101, 101, HTTOPLEFT, &nwse},    {498, 398, HTBOTTOMRIGHT, &nwse},
      {498, 101, HTTOPRIGHT, &nesw},  {101, 398, HTBOTTOMLEFT, &nesw},
  };
  for (auto &c : cases) {
    EXPECT_EQ(SendMessageA(h, WM_NCHITTEST, 0, MAKELPARAM(c.x, c.y)), c.hit) << c.x << "," << c.y;
    // between the cases the pointer rests in the client area (the class's I-beam)
    XTestFakeMotionEvent(peer, -1, 300, 250, 0);
    XSync(peer, False);
    EXPECT_TRUE(pumpUntil([&] { return !(cursorShot(peer) == *c.want); })) << c.x << "," << c.y;
    EXPECT_TRUE(pumpUntil([&] {
      XTestFakeMotionEvent(peer, -1, c.x, c.y, 0);
      XSync(peer, False);
      return cursorShot(peer) == *c.want;
    })) << c.x << "," << c.y;
  }
  DestroyWindow(h);
}

TEST_F(X11, DoubleClicksAndADragLeavingTheWindow) {
  WNDCLASSA wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = MouseProc;
  wc.lpszClassName = "X11Mouse";
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  RegisterClassA(&wc);
  HWND h = CreateWindowExA(0, "X11Mouse", "mouse", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr, nullptr,
                           nullptr, nullptr);
  ASSERT_TRUE(h);
  SetWindowLongA(h, GWL_USERDATA, 1);  // presses capture
  ASSERT_TRUE(LvStartDisplay("x11"));
  std::string why;
  ASSERT_TRUE(pumpUntil([&] { return showsSurface(h, &why); })) << why;

  // two quick clicks: the second is a double click; a third later is a plain press again
  g_mouse.clear();
  click(150, 150);
  click(150, 150);
  EXPECT_TRUE(pumpUntil([&] {
    return mouseSeen(WM_LBUTTONDBLCLK, POINT{50, 50}) && g_mouse.back().msg == WM_LBUTTONUP;
  }));
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  g_mouse.clear();
  click(150, 150);
  EXPECT_TRUE(pumpUntil([&] { return mouseSeen(WM_LBUTTONUP, POINT{50, 50}); }));
  EXPECT_TRUE(mouseSeen(WM_LBUTTONDOWN, POINT{50, 50}));
  EXPECT_FALSE(mouseSeen(WM_LBUTTONDBLCLK, POINT{50, 50}));

  // a drag from inside to far outside: the captured window follows it and gets the release
  g_mouse.clear();
  XTestFakeMotionEvent(peer, -1, 200, 200, 0);
  XTestFakeButtonEvent(peer, 1, True, 0);
  for (int i = 1; i <= 4; i++) XTestFakeMotionEvent(peer, -1, 200 + 200 * i, 200 + 150 * i, 0);
  XTestFakeButtonEvent(peer, 1, False, 0);
  XFlush(peer);
  EXPECT_TRUE(pumpUntil([&] { return mouseSeen(WM_LBUTTONUP, POINT{900, 700}); }));
  EXPECT_TRUE(mouseSeen(WM_LBUTTONDOWN, POINT{100, 100}));
  EXPECT_TRUE(mouseSeen(WM_MOUSEMOVE, POINT{900, 700}));
  EXPECT_EQ(GetCapture(), nullptr);
  DestroyWindow(h);
}


TEST_F(X11, TheScreenDcReadsWhatTheDisplayShowsAndDrawsOnOurWindows) {
  HWND h = CreateWindowExA(0, "X11Test", "screen", WS_POPUP | WS_VISIBLE, 100, 100, 240, 160, nullptr, nullptr,
                           nullptr, nullptr);
  ASSERT_TRUE(h);
  ASSERT_TRUE(LvStartDisplay("x11"));
  std::string why;
  ASSERT_TRUE(pumpUntil([&] { return showsSurface(h, &why); })) << why;
  // another client's window in a known colour
  Window other = XCreateSimpleWindow(peer, DefaultRootWindow(peer), 700, 500, 100, 100, 0, 0, 0x3366CC);
  XSetWindowAttributes a{};
  a.override_redirect = True;
  XChangeWindowAttributes(peer, other, CWOverrideRedirect, &a);
  XMapRaised(peer, other);
  XSync(peer, False);
  ASSERT_TRUE(pumpUntil([&] {
    Shot s = screenshot();
    return s.cx && s.at(750, 550) == RGB(0x33, 0x66, 0xCC);
  }));

  // reading: our window's pixels, the other client's, and a block across our window's edge
  // equal to what xwd reads
  HDC screen = GetDC(nullptr);
  ASSERT_TRUE(screen);
  EXPECT_EQ(GetPixel(screen, 150, 130), LvGetWindowSurfacePixel(h, 50, 30));
  EXPECT_EQ(GetPixel(screen, 750, 550), RGB(0x33, 0x66, 0xCC));
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bm = CreateCompatibleBitmap(screen, 40, 40);
  HGDIOBJ old = SelectObject(mem, bm);
  ASSERT_TRUE(BitBlt(mem, 0, 0, 40, 40, screen, 320, 240, SRCCOPY));
  Shot shot = screenshot();
  ASSERT_GT(shot.cx, 0);
  int differ = 0;
  for (int y = 0; y < 40; y++)
    for (int x = 0; x < 40; x++) differ += GetPixel(mem, x, y) != shot.at(320 + x, 240 + y);
  EXPECT_EQ(differ, 0);
  SelectObject(mem, old);
  DeleteObject(bm);
  DeleteDC(mem);

  // drawing: inverted over our window, it lands on the window's surface and shows; over the
  // other client's window it changes nothing there
  COLORREF before = LvGetWindowSurfacePixel(h, 25, 25);
  PatBlt(screen, 120, 120, 30, 20, DSTINVERT);
  PatBlt(screen, 740, 540, 30, 20, DSTINVERT);
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(LvGetWindowSurfacePixel(h, 25, 25), before ^ 0xFFFFFF);
  EXPECT_TRUE(pumpUntil([&] { return showsSurface(h, &why); })) << why;
  screen = GetDC(nullptr);
  EXPECT_EQ(GetPixel(screen, 125, 125), before ^ 0xFFFFFF);
  EXPECT_EQ(GetPixel(screen, 745, 545), RGB(0x33, 0x66, 0xCC));
  ReleaseDC(nullptr, screen);
  XDestroyWindow(peer, other);
  DestroyWindow(h);
}

// Screen reads the presenter asked of the server so far, and the pixels they covered.
unsigned long screenReads(unsigned long *pixels) {
  void *lib = dlopen("libwinx11.so", RTLD_NOW | RTLD_NOLOAD);
  auto f = lib ? (unsigned long (*)(unsigned long *))dlsym(lib, "LvX11ScreenReads") : nullptr;
  if (lib) dlclose(lib);
  *pixels = 0;
  return f ? f(pixels) : ~0UL;
}

TEST_F(X11, TheScreenDcReadsOnlyWhatIsReadOrDrawnOn) {
  HWND h = CreateWindowExA(0, "X11Test", "screen", WS_POPUP | WS_VISIBLE, 100, 100, 240, 160, nullptr, nullptr,
                           nullptr, nullptr);
  ASSERT_TRUE(h);
  ASSERT_TRUE(LvStartDisplay("x11"));
  std::string why;
  ASSERT_TRUE(pumpUntil([&] { return showsSurface(h, &why); })) << why;
  unsigned long px0 = 0, px = 0;
  unsigned long reads0 = screenReads(&px0);
  ASSERT_NE(reads0, ~0UL);

  // got for compatible DCs and bitmaps and the device's capabilities, as toolbars do: nothing read
  for (int i = 0; i < 20; i++) {
    HDC screen = GetDC(nullptr);
    ASSERT_TRUE(screen);
    EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 24);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bm = CreateCompatibleBitmap(screen, 16, 15);
    HGDIOBJ old = SelectObject(mem, bm);
    PatBlt(mem, 0, 0, 16, 15, WHITENESS);
    SelectObject(mem, old);
    DeleteObject(bm);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
  }
  EXPECT_EQ(screenReads(&px), reads0);
  EXPECT_EQ(px, px0);

  // a pixel reads one pixel, once; a block reads no more than the block
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(GetPixel(screen, 150, 130), LvGetWindowSurfacePixel(h, 50, 30));
  EXPECT_EQ(GetPixel(screen, 150, 130), LvGetWindowSurfacePixel(h, 50, 30));
  EXPECT_EQ(screenReads(&px), reads0 + 1);
  EXPECT_EQ(px, px0 + 1);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bm = CreateCompatibleBitmap(screen, 40, 30);
  HGDIOBJ old = SelectObject(mem, bm);
  ASSERT_TRUE(BitBlt(mem, 0, 0, 40, 30, screen, 130, 110, SRCCOPY));
  screenReads(&px);
  EXPECT_EQ(px, px0 + 40 * 30);  // the pixel had is not read again
  int differ = 0;
  for (int y = 0; y < 30; y++)
    for (int x = 0; x < 40; x++) differ += GetPixel(mem, x, y) != LvGetWindowSurfacePixel(h, 30 + x, 10 + y);
  EXPECT_EQ(differ, 0);
  SelectObject(mem, old);
  DeleteObject(bm);
  DeleteDC(mem);

  // drawing reads the part drawn on, so that what lands on the window is the window's own
  // pixels beside what was drawn; drawn pixels are not read over again
  unsigned long before = px;
  COLORREF beside = LvGetWindowSurfacePixel(h, 115, 105);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
  HGDIOBJ oldPen = SelectObject(screen, pen);
  MoveToEx(screen, 200, 200, nullptr);
  LineTo(screen, 220, 220);  // a diagonal: its box holds pixels not drawn
  SelectObject(screen, oldPen);
  DeleteObject(pen);
  screenReads(&px);
  EXPECT_GT(px, before);
  EXPECT_LE(px, before + 21 * 21);
  EXPECT_EQ(GetPixel(screen, 210, 210), RGB(1, 2, 3));
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(LvGetWindowSurfacePixel(h, 110, 110), RGB(1, 2, 3));
  EXPECT_EQ(LvGetWindowSurfacePixel(h, 100, 100), RGB(1, 2, 3));
  EXPECT_EQ(LvGetWindowSurfacePixel(h, 115, 105), beside);
  EXPECT_NE(beside, RGB(0, 0, 0));
  DestroyWindow(h);
}


// The picture program: points added by dragging with the left button, drawn as black pixels.
class CPicDoc : public CDocument {
  DECLARE_DYNCREATE(CPicDoc)
 public:
  CDWordArray m_points;  // x | y << 16
};
IMPLEMENT_DYNCREATE(CPicDoc, CDocument)

class CPicView : public CView {
  DECLARE_DYNCREATE(CPicView)
 public:
  CPicDoc *doc() const { return static_cast<CPicDoc *>(GetDocument()); }
  void OnDraw(CDC *dc) override {
    for (INT_PTR i = 0; i < doc()->m_points.GetSize(); ++i) {
      DWORD p = doc()->m_points[i];
      dc->SetPixel(int(p & 0xFFFF), int(p >> 16), RGB(0, 0, 0));
    }
  }
  void add(CPoint p) {
    if (p.x < 0 || p.y < 0) return;
    doc()->m_points.Add(DWORD(p.x) | DWORD(p.y) << 16);
    doc()->SetModifiedFlag();
    doc()->UpdateAllViews(nullptr);
  }
  void OnLButtonDown(UINT, CPoint p) {
    SetCapture();
    add(p);
  }
  void OnMouseMove(UINT flags, CPoint p) {
    if (flags & MK_LBUTTON) add(p);
  }
  void OnLButtonUp(UINT, CPoint) { ::ReleaseCapture(); }
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CPicView, CView)
BEGIN_MESSAGE_MAP(CPicView, CView)
  ON_WM_LBUTTONDOWN()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

class CPicFrame : public CMDIFrameWnd {
  DECLARE_DYNCREATE(CPicFrame)
 public:
  CStatusBar m_status;
  int OnCreate(LPCREATESTRUCT cs) {
    if (CMDIFrameWnd::OnCreate(cs) == -1) return -1;
    static const UINT indicators[] = {ID_SEPARATOR};
    return m_status.Create(this) && m_status.SetIndicators(indicators, 1) ? 0 : -1;
  }
  void OnNew() { AfxGetApp()->OnFileNew(); }
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CPicFrame, CMDIFrameWnd)
BEGIN_MESSAGE_MAP(CPicFrame, CMDIFrameWnd)
  ON_WM_CREATE()
  ON_COMMAND(ID_FILE_NEW, OnNew)
END_MESSAGE_MAP()

CWinApp theX11App("X11 Test");

TEST_F(X11Program, TheMdiProgramRunsOnTheDisplay) {
  auto *tmpl = new CMultiDocTemplate(610, RUNTIME_CLASS(CPicDoc), RUNTIME_CLASS(CMDIChildWnd), RUNTIME_CLASS(CPicView));
  theX11App.AddDocTemplate(tmpl);
  auto *frame = new CPicFrame;
  ASSERT_TRUE(frame->LoadFrame(600));
  theX11App.m_pMainWnd = frame;
  frame->MoveWindow(50, 40, 700, 500);
  frame->ShowWindow(SW_SHOW);
  ::SetActiveWindow(frame->m_hWnd);
  // the program's own loop: keys go through its accelerators first
  auto pumpApp = [&](const std::function<bool()> &cond) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < end) {
      MSG m;
      while (::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) continue;
        if (theX11App.PreTranslateMessage(&m)) continue;
        ::TranslateMessage(&m);
        ::DispatchMessageA(&m);
      }
      if (cond()) return true;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return false;
  };
  auto docs = [&] {
    int n = 0;
    for (POSITION pos = tmpl->GetFirstDocPosition(); pos; tmpl->GetNextDoc(pos)) n++;
    return n;
  };
  auto activeView = [&] {
    CMDIChildWnd *c = frame->MDIGetActive();
    return c ? static_cast<CPicView *>(c->GetActiveView()) : nullptr;
  };
  const POINT path[] = {{10, 20}, {14, 22}, {19, 25}, {25, 29}, {32, 31}, {40, 32}, {47, 36}, {55, 41}, {60, 50}};
  auto viewPixels = [&](CPicView *v) {
    std::vector<COLORREF> px;
    for (int y = 0; y < 60; y++)
      for (int x = 0; x < 70; x++) px.push_back(LvGetWindowSurfacePixel(v->m_hWnd, x, y));
    return px;
  };

  // headless: the first picture drawn through the input driver
  frame->SendMessage(WM_COMMAND, ID_FILE_NEW);
  CPicView *first = activeView();
  ASSERT_NE(first, nullptr);
  for (size_t i = 0; i < std::size(path); i++) {
    POINT p = path[i];
    first->ClientToScreen(&p);
    LvDriverMouseMove(p.x, p.y);
    if (i == 0) LvDriverMouseButton(0, TRUE, p.x, p.y);
    if (i + 1 == std::size(path)) LvDriverMouseButton(0, FALSE, p.x, p.y);
  }
  pumpApp([&] { return first->doc()->m_points.GetSize() >= (INT_PTR)std::size(path); });
  first->UpdateWindow();
  std::vector<COLORREF> headless = viewPixels(first);
  ASSERT_NE(std::find(headless.begin(), headless.end(), RGB(0, 0, 0)), headless.end());

  // on the display: the frame with its status bar and the picture as the surface holds them
  ASSERT_TRUE(LvStartDisplay("x11"));
  std::string why;
  ASSERT_TRUE(pumpApp([&] { return showsSurface(frame->m_hWnd, &why); })) << why;
  EXPECT_TRUE(frame->m_status.IsWindowVisible());

  // Ctrl+N typed: a second picture
  CRect sb, fr0;
  frame->m_status.GetWindowRect(&sb);
  frame->GetWindowRect(&fr0);
  click(sb.left + 20, sb.top + sb.Height() / 2);  // our window takes the X focus
  Window ours = xWindowAt(fr0);
  ASSERT_TRUE(ours);
  ASSERT_TRUE(pumpApp([&] {
    Window f = 0;
    int revert = 0;
    XGetInputFocus(peer, &f, &revert);
    return f == ours && !(GetAsyncKeyState(VK_LBUTTON) & 0x8000);
  }));
  key(XK_Control_L, true);
  key(XK_n, true);
  key(XK_n, false);
  key(XK_Control_L, false);
  ASSERT_TRUE(pumpApp([&] { return docs() == 2; }))
      << "focus " << GetFocus() << " active " << GetActiveWindow() << " frame " << frame->m_hWnd << " view "
      << first->m_hWnd << " status " << frame->m_status.m_hWnd;
  CPicView *second = activeView();
  ASSERT_TRUE(second && second != first);
  second->UpdateWindow();

  // the same drag through XTEST, each move taken before the next
  for (size_t i = 0; i < std::size(path); i++) {
    POINT p = path[i];
    second->ClientToScreen(&p);
    XTestFakeMotionEvent(peer, -1, p.x, p.y, 0);
    if (i == 0) XTestFakeButtonEvent(peer, 1, True, 0);
    XFlush(peer);
    if (i == 0 || i + 1 < std::size(path)) {
      ASSERT_TRUE(pumpApp([&] { return second->doc()->m_points.GetSize() >= (INT_PTR)(i + 1); })) << i;
    }
  }
  XTestFakeButtonEvent(peer, 1, False, 0);
  XFlush(peer);
  ASSERT_TRUE(pumpApp([&] { return second->doc()->m_points.GetSize() >= (INT_PTR)std::size(path) && !GetCapture(); }));
  second->UpdateWindow();
  EXPECT_TRUE(viewPixels(second) == headless);
  EXPECT_TRUE(pumpApp([&] { return showsSurface(frame->m_hWnd, &why); })) << why;

  // File, New from the menu bar by clicks: a third picture (the menu loop holds this thread)
  CRect fr;
  frame->GetWindowRect(&fr);
  POINT c{0, 0};
  frame->ClientToScreen(&c);
  POINT onFile{fr.left + 3 + 10, c.y - GetSystemMetrics(SM_CYMENU) / 2};
  std::thread person([&] {
    click(onFile.x, onFile.y);
    HWND popup = nullptr;
    for (int i = 0; i < 40 && !popup; i++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      popup = FindWindowA("#32768", nullptr);
    }
    if (!popup) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    RECT r;
    GetWindowRect(popup, &r);
    click(r.left + 20, r.top + 3 + 9);
  });
  bool third = pumpApp([&] { return docs() == 3; });
  person.join();
  EXPECT_TRUE(third);

  theX11App.m_pDocManager->CloseAllDocuments(FALSE);
  frame->DestroyWindow();
  delete theX11App.m_pDocManager;
  theX11App.m_pDocManager = nullptr;
  theX11App.m_pMainWnd = nullptr;
  CWnd::DeleteTempMap();
}

}  // namespace
