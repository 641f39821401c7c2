// Helpers of the user-layer tests: a message trace, a test window class, a builder of
// dialog templates in memory and a fixture that leaves no window behind.
#pragma once

#include <windows.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// The font library keeps a block for the life of the process once text has been drawn;
// the leak checker is told so. Every file of the test program includes this header: the
// definition is weak, so the linker keeps one.
extern "C" __attribute__((weak)) const char *__lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

namespace ut {

inline const char *msgName(UINT m) {
  switch (m) {
    case WM_CREATE: return "WM_CREATE";
    case WM_DESTROY: return "WM_DESTROY";
    case WM_MOVE: return "WM_MOVE";
    case WM_SIZE: return "WM_SIZE";
    case WM_ACTIVATE: return "WM_ACTIVATE";
    case WM_ACTIVATEAPP: return "WM_ACTIVATEAPP";
    case WM_SETFOCUS: return "WM_SETFOCUS";
    case WM_KILLFOCUS: return "WM_KILLFOCUS";
    case WM_SHOWWINDOW: return "WM_SHOWWINDOW";
    case WM_NCCREATE: return "WM_NCCREATE";
    case WM_NCDESTROY: return "WM_NCDESTROY";
    case WM_NCCALCSIZE: return "WM_NCCALCSIZE";
    case WM_NCACTIVATE: return "WM_NCACTIVATE";
    case WM_GETMINMAXINFO: return "WM_GETMINMAXINFO";
    case WM_WINDOWPOSCHANGING: return "WM_WINDOWPOSCHANGING";
    case WM_WINDOWPOSCHANGED: return "WM_WINDOWPOSCHANGED";
    case WM_PARENTNOTIFY: return "WM_PARENTNOTIFY";
    case WM_CLOSE: return "WM_CLOSE";
    case WM_MOUSEMOVE: return "WM_MOUSEMOVE";
    case WM_LBUTTONDOWN: return "WM_LBUTTONDOWN";
    case WM_LBUTTONUP: return "WM_LBUTTONUP";
    case WM_LBUTTONDBLCLK: return "WM_LBUTTONDBLCLK";
    case WM_CAPTURECHANGED: return "WM_CAPTURECHANGED";
    case WM_TIMER: return "WM_TIMER";
    case WM_KEYDOWN: return "WM_KEYDOWN";
    case WM_KEYUP: return "WM_KEYUP";
    case WM_CHAR: return "WM_CHAR";
    case WM_COMMAND: return "WM_COMMAND";
    case WM_PAINT: return "WM_PAINT";
  }
  return nullptr;
}

// Records the messages named above, per window name ("name:WM_X").
struct Trace {
  std::vector<std::string> lines;
  void add(HWND h, UINT m) {
    const char *n = msgName(m);
    if (!n) return;
    char title[64] = "";
    GetWindowTextA(h, title, sizeof title);
    lines.push_back(std::string(title) + ":" + n);
  }
};
inline Trace g_trace;

inline LRESULT CALLBACK TraceProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_NCCREATE) {
    // the title is set by the default procedure; record after it
    LRESULT r = DefWindowProcA(h, m, wp, lp);
    g_trace.add(h, m);
    return r;
  }
  g_trace.add(h, m);
  return DefWindowProcA(h, m, wp, lp);
}

inline const char *kTraceClass = "LvTraceWindow";

inline void registerTraceClass() {
  WNDCLASSA wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = TraceProc;
  wc.cbWndExtra = 16;
  wc.hbrBackground = (HBRUSH)(uintptr_t)(COLOR_WINDOW + 1);
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = kTraceClass;
  RegisterClassA(&wc);
}

// A top-level window at the corner of the screen, of a class of its own that sends its
// messages to `proc`.
inline HWND popupWindow(const char *cls, WNDPROC proc, const char *title, DWORD style, int cx, int cy) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = cls;
  RegisterClassA(&wc);
  return CreateWindowExA(0, cls, title, style, 0, 0, cx, cy, nullptr, nullptr, nullptr, nullptr);
}

// Builds a DLGTEMPLATE with its items in memory, as a resource holds it.
class DlgBuilder {
 public:
  DlgBuilder(DWORD style, short x, short y, short cx, short cy, const char *title, int pointSize = 8,
             const char *face = "MS Sans Serif") {
    put32(style | (pointSize ? DS_SETFONT : 0));
    put32(0);
    countAt_ = buf_.size();
    put16(0);
    put16(x), put16(y), put16(cx), put16(cy);
    put16(0);  // no menu
    put16(0);  // standard class
    str(title);
    if (pointSize) {
      put16((WORD)pointSize);
      str(face);
    }
  }
  // cls: 0x80 button, 0x81 edit, 0x82 static, 0x83 list box, 0x84 scroll bar, 0x85 combo box
  DlgBuilder &item(WORD cls, const char *text, WORD id, DWORD style, short x, short y, short cx, short cy,
                   DWORD ex = 0) {
    while (buf_.size() % 4) buf_.push_back(0);
    put32(style | WS_CHILD | WS_VISIBLE);
    put32(ex);
    put16(x), put16(y), put16(cx), put16(cy);
    put16(id);
    put16(0xFFFF);
    put16(cls);
    str(text);
    put16(0);
    count_++;
    memcpy(&buf_[countAt_], &count_, 2);
    return *this;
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

inline void pump() {
  MSG m;
  for (int i = 0; i < 10000 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); i++) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

inline BOOL CALLBACK collectTop(HWND h, LPARAM lp) {
  reinterpret_cast<std::vector<HWND> *>(lp)->push_back(h);
  return TRUE;
}

// Every test starts on an empty desktop with no input pending and the clock under control.
class UserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LvSetTestClock(TRUE, 100000);
    registerTraceClass();
    LvDriverFlushInput();
    LvClearMessageBoxes();
    g_trace.lines.clear();
  }
  void TearDown() override {
    std::vector<HWND> tops;
    EnumThreadWindows(GetCurrentThreadId(), collectTop, (LPARAM)&tops);
    for (HWND h : tops)
      if (IsWindow(h)) DestroyWindow(h);
    LvDriverFlushInput();
    ReleaseCapture();
    ClipCursor(nullptr);
    pump();
    LvSetTestClock(FALSE, 0);
  }
  HWND top(const char *title, int x = 100, int y = 100, int cx = 200, int cy = 150,
           DWORD style = WS_POPUP | WS_VISIBLE) {
    return CreateWindowExA(0, kTraceClass, title, style, x, y, cx, cy, nullptr, nullptr, nullptr, nullptr);
  }
  HWND child(HWND parent, const char *title, int x, int y, int cx, int cy, int id = 0,
             DWORD style = WS_CHILD | WS_VISIBLE) {
    return CreateWindowExA(0, kTraceClass, title, style, x, y, cx, cy, parent, (HMENU)(uintptr_t)id, nullptr,
                           nullptr);
  }
};

}  // namespace ut
