// Helpers of the common-control tests: a host window that records WM_NOTIFY and
// WM_COMMAND, message pumping and pixel reads, with the clock under the test's control.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace cct {

inline void pump() {
  MSG m;
  for (int i = 0; i < 10000 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); i++) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

// Advances the test clock in steps, dispatching timers as they fall due.
inline void advance(DWORD ms, DWORD step = 10) {
  for (DWORD t = 0; t < ms; t += step) {
    LvAdvanceTestClock(step);
    pump();
  }
}

inline BOOL CALLBACK collectTop(HWND h, LPARAM lp) {
  reinterpret_cast<std::vector<HWND> *>(lp)->push_back(h);
  return TRUE;
}

// What the host window receives: notifications and commands, one line each.
struct Log {
  std::vector<std::string> lines;
  // answers WM_NOTIFY by code (the default answer is 0)
  std::function<LRESULT(NMHDR *)> onNotify;
  std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> onOther;
};
inline Log g_log;

inline LRESULT CALLBACK hostProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_NOTIFY) {
    auto *n = (NMHDR *)l;
    g_log.lines.push_back("notify " + std::to_string((int)n->code) + " id " + std::to_string(n->idFrom));
    return g_log.onNotify ? g_log.onNotify(n) : 0;
  }
  if (m == WM_COMMAND) {
    g_log.lines.push_back("command " + std::to_string(LOWORD(w)) + " " + std::to_string(HIWORD(w)));
    return 0;
  }
  if (g_log.onOther) {
    LRESULT r = g_log.onOther(h, m, w, l);
    if (r) return r;
  }
  return DefWindowProcA(h, m, w, l);
}

class ComctlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LvSetTestClock(TRUE, 100000);
    LvDriverFlushInput();
    WNDCLASSA wc{};
    wc.lpfnWndProc = hostProc;
    wc.hbrBackground = (HBRUSH)(uintptr_t)(COLOR_BTNFACE + 1);
    wc.lpszClassName = "LvComctlHost";
    RegisterClassA(&wc);
    host = CreateWindowExA(0, "LvComctlHost", "host", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                           nullptr, nullptr);
    g_log = Log{};
  }
  void TearDown() override {
    std::vector<HWND> tops;
    EnumThreadWindows(GetCurrentThreadId(), collectTop, (LPARAM)&tops);
    for (HWND h : tops)
      if (IsWindow(h)) DestroyWindow(h);
    LvDriverFlushInput();
    ReleaseCapture();
    pump();
    g_log = Log{};
    LvSetTestClock(FALSE, 0);
  }
  HWND make(const char *cls, DWORD style, int x, int y, int cx, int cy, int id = 7, HWND parent = nullptr) {
    return CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, parent ? parent : host,
                           (HMENU)(uintptr_t)id, nullptr, nullptr);
  }
  // a pixel of a control at its client coordinates, read from the host's surface
  COLORREF px(HWND ctl, int x, int y) {
    POINT p{x, y};
    MapWindowPoints(ctl, host, &p, 1);
    return LvGetWindowSurfacePixel(host, p.x, p.y);
  }
  POINT screen(HWND ctl, int x, int y) {
    POINT p{x, y};
    ClientToScreen(ctl, &p);
    return p;
  }
  void paint() {
    RedrawWindow(host, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    pump();
  }
  HWND host = nullptr;
};

}  // namespace cct

using namespace cct;
