// A site for the dialogs that use the host's Select Color window: the window is a plain one
// that records the colour messages it gets, and the dialog's opens, shows and closes are
// recorded as calls.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <hostapi.h>

struct SelColourSite {
  static inline std::vector<std::string> calls;
  static inline int open = 0;
  static inline HWND window = nullptr;
  static inline std::vector<std::pair<UINT, LPARAM>> received;

  static INT_PTR Open(LVHOSTINTERFACE *, INT_PTR, INT_PTR owner, INT_PTR colour) {
    ++open;
    calls.push_back("open " + std::to_string(owner != 0) + " " + std::to_string(colour));
    return INT_PTR(window);
  }
  static INT_PTR IsOpen(LVHOSTINTERFACE *) { return open > 0; }
  static INT_PTR Show(LVHOSTINTERFACE *, INT_PTR, INT_PTR colour) {
    calls.push_back("show " + std::to_string(colour));
    return INT_PTR(window);
  }
  static INT_PTR Close(LVHOSTINTERFACE *) {
    --open;
    calls.push_back("close");
    return 0;
  }
  // as the host answers for a true-colour image: the colour, and palette index 0
  static int Background(LVHOSTINTERFACE *, COLORREF *c) {
    *c = RGB(1, 2, 3);
    return 0;
  }
  static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == 1464 || msg == 1466) received.emplace_back(msg, msg == 1466 ? LPARAM(wp != 0) : lp);
    return DefWindowProcA(h, msg, wp, lp);
  }

  void *b[4] = {reinterpret_cast<void *>(&Open), reinterpret_cast<void *>(&IsOpen), reinterpret_cast<void *>(&Show),
                reinterpret_cast<void *>(&Close)};
  void *i[12] = {};
  LVHOSTINTERFACE ib{b, 1, 4, nullptr}, ii{i, 1, 12, nullptr};
  LVSITE site{};

  SelColourSite() {
    i[11] = reinterpret_cast<void *>(&Background);
    site.version = 1;
    site.iface[LVIF_B] = &ib;
    site.iface[LVIF_I] = &ii;
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "LvTestSelColour";
    RegisterClassA(&wc);
    window = CreateWindowA("LvTestSelColour", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    calls.clear();
    received.clear();
    open = 1;  // the window was open before the dialog
  }
  ~SelColourSite() { DestroyWindow(window); }
};
