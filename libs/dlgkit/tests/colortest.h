// Shared pieces of the colour control tests: a shown top-level window that records the
// scroll and command messages its children send, with a colour scroll control on it.
#pragma once

#include "dlgtest.h"

// Hosts a colour scroll control in a real window so that tests can drive it with messages or mouse
// input and check what comes back. ScrollHost creates the parent and the control, ScrollParentProc
// appends the control's messages to the list behind Notes(), and tests read that list or sample
// pixels. The list is shared by all hosts, and each new host empties it.
struct ScrollNote {
  UINT message;
  int code, pos;
  HWND from;
};
// The static inside an inline function gives one list to the whole program, even when several
// sources include this header.
inline std::vector<ScrollNote> &Notes() {
  static std::vector<ScrollNote> n;
  return n;
}

inline LRESULT CALLBACK ScrollParentProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_HSCROLL || m == WM_VSCROLL || m == WM_COMMAND) {
    // For scroll messages the low word is the scroll code and the high word the position:
    // 0x00120005 is noted as code 5, pos 18. For WM_COMMAND the same fields hold the control id,
    // 55 here, and the notification code.
    Notes().push_back({m, LOWORD(wp), HIWORD(wp), reinterpret_cast<HWND>(lp)});
    return 0;
  }
  return DefWindowProcA(w, m, wp, lp);
}

// A shown top-level window with one colour scroll control at its client origin.
struct ScrollHost {
  HWND parent = nullptr, ctl = nullptr;
  ScrollHost(int w, int h, DWORD style) {
    // A window class can be registered only once per process under one name, so later hosts reuse
    // it.
    static bool registered = false;
    if (!registered) {
      WNDCLASSA wc = {};
      wc.lpfnWndProc = ScrollParentProc;
      wc.lpszClassName = "DlgKitScrollParent";
      wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
      RegisterClassA(&wc);
      registered = true;
    }
    parent = CreateWindowA("DlgKitScrollParent", "scroll", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 50, 50, 300, 300, nullptr, nullptr,
                           nullptr, nullptr);
    ctl = CreateWindowA("ZK_CTL_SCRL32", "", WS_CHILD | WS_VISIBLE | style, 0, 0, w, h, parent,
                        reinterpret_cast<HMENU>(55), nullptr, nullptr);
    // Drops whatever the control sent while being created, so tests see only what they cause.
    Notes().clear();
  }
  ~ScrollHost() { DestroyWindow(parent); }
  LRESULT Send(UINT m, WPARAM wp, LPARAM lp) { return SendMessageA(ctl, m, wp, lp); }
  COLORREF Pixel(int x, int y) {
    // Paints pending areas at once, so the pixel read below is current.
    RedrawWindow(parent, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    POINT p = {x, y};
    MapWindowPoints(ctl, parent, &p, 1);
    // The mask clears the top byte, so the result compares directly with RGB() values such as
    // kGrey.
    return LvGetWindowSurfacePixel(parent, p.x, p.y) & 0xFFFFFF;
  }
  POINT Screen(int x, int y) {
    POINT p = {x, y};
    ClientToScreen(ctl, &p);
    return p;
  }
  // Takes control coordinates, as Move and Release do; the driver gets screen positions, and Pump
  // runs before returning so the effects can be checked next.
  void Press(int x, int y) {
    const POINT p = Screen(x, y);
    LvDriverMouseButton(0, TRUE, p.x, p.y);
    Pump();
  }
  void Move(int x, int y) {
    const POINT p = Screen(x, y);
    LvDriverMouseMove(p.x, p.y);
    Pump();
  }
  void Release(int x, int y) {
    const POINT p = Screen(x, y);
    LvDriverMouseButton(0, FALSE, p.x, p.y);
    Pump();
  }
};


inline const COLORREF kGrey = RGB(192, 192, 192);
