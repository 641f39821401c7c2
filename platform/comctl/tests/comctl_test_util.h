// Helpers of the common-control tests: a host window that records WM_NOTIFY and
// WM_COMMAND, message pumping and pixel reads, with the clock under the test's control.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstring>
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

// Builds a DLGTEMPLATE with its items in memory, as a resource holds it; items name their
// class by text ("msctls_updown32") or by the standard ordinals (0x80 button, 0x81 edit,
// 0x82 static).
class DlgBuilder {
 public:
  DlgBuilder(DWORD style, short cx, short cy, const char *title) {
    put32(style | DS_SETFONT);
    put32(0);
    countAt_ = buf_.size();
    put16(0);
    put16(0), put16(0), put16(cx), put16(cy);
    put16(0);
    put16(0);
    str(title);
    put16(8);
    str("MS Sans Serif");
  }
  DlgBuilder &item(const char *cls, WORD ordinal, const char *text, WORD id, DWORD style, short x, short y, short cx,
                   short cy) {
    while (buf_.size() % 4) buf_.push_back(0);
    put32(style | WS_CHILD | WS_VISIBLE);
    put32(0);
    put16(x), put16(y), put16(cx), put16(cy);
    put16(id);
    if (cls) str(cls);
    else put16(0xFFFF), put16(ordinal);
    str(text);
    put16(0);
    count_++;
    memcpy(&buf_[countAt_], &count_, 2);
    return *this;
  }
  DlgBuilder &control(const char *cls, const char *text, WORD id, DWORD style, short x, short y, short cx, short cy) {
    return item(cls, 0, text, id, style, x, y, cx, cy);
  }
  DlgBuilder &edit(WORD id, DWORD style, short x, short y, short cx, short cy) {
    return item(nullptr, 0x81, "", id, style | WS_BORDER | WS_TABSTOP, x, y, cx, cy);
  }
  LPCDLGTEMPLATEA get() { return reinterpret_cast<LPCDLGTEMPLATEA>(buf_.data()); }

 private:
  void put16(WORD v) { buf_.push_back(v & 0xFF), buf_.push_back(v >> 8); }
  void put32(DWORD v) { put16(v & 0xFFFF), put16(v >> 16); }
  void str(const char *s) {
    for (; s && *s; s++) put16((unsigned char)*s);
    put16(0);
  }
  std::vector<BYTE> buf_;
  size_t countAt_ = 0;
  WORD count_ = 0;
};

// A dialog procedure that records notifications, commands and scroll reports in g_log
// and answers WM_NOTIFY through DWLP_MSGRESULT with what onNotify gives.
inline INT_PTR CALLBACK recordingDlgProc(HWND d, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_INITDIALOG: return TRUE;
    case WM_NOTIFY: {
      auto *n = (NMHDR *)l;
      g_log.lines.push_back("notify " + std::to_string((int)n->code) + " id " + std::to_string(n->idFrom));
      SetWindowLongPtrA(d, DWLP_MSGRESULT, g_log.onNotify ? g_log.onNotify(n) : 0);
      return TRUE;
    }
    case WM_COMMAND:
      g_log.lines.push_back("command " + std::to_string(LOWORD(w)) + " " + std::to_string(HIWORD(w)));
      return TRUE;
    case WM_VSCROLL:
    case WM_HSCROLL:
      g_log.lines.push_back(std::string(m == WM_VSCROLL ? "vscroll " : "hscroll ") + std::to_string(LOWORD(w)) + " " +
                            std::to_string((short)HIWORD(w)) + (GetDlgCtrlID((HWND)l) ? "" : " ?"));
      return TRUE;
  }
  if (g_log.onOther) return g_log.onOther(d, m, w, l) != 0;
  return FALSE;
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
  static POINT screen(HWND ctl, int x, int y) {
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
