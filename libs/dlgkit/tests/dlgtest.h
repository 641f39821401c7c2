// Shared pieces of the dialog library's tests: a test host with a per-site record, windows
// that count the messages they receive, Python run on a script.
#pragma once

#include <gtest/gtest.h>
#include <dlgkit.h>
#include <testhost.h>
#include <win/commctrl.h>
#include <win/comctl/listview.h>
#include <dlgscript.h>

#include <cstdio>
#include <string>
#include <vector>

struct Received {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// Every message from 1000 up that a recorder window gets, in order.
inline std::vector<Received> &Log() {
  static std::vector<Received> log;
  return log;
}
inline int Count(HWND w, UINT m) {
  int n = 0;
  for (const Received &r : Log()) n += r.window == w && r.message == m;
  return n;
}

// The last palette a recorder window was sent with PALEDIT_PALETTE (count, entries, first, number).
inline std::vector<PALETTEENTRY> &LastPalette() {
  static std::vector<PALETTEENTRY> p;
  return p;
}
inline int &LastPaletteFirst() {
  static int first;
  return first;
}

inline LRESULT CALLBACK RecorderProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == PALEDIT_PALETTE && lp) {
    const PALEDITINFO *i = reinterpret_cast<const PALEDITINFO *>(lp);
    LastPalette().assign(i->entries, i->entries + i->count);
    LastPaletteFirst() = i->first;
  }
  if ((m >= 1000 && m < 0x8000) || m == WM_COMMAND || m == WM_DRAWCLIPBOARD) {
    Log().push_back({w, m, wp, lp});
    return 0;
  }
  return DefWindowProcA(w, m, wp, lp);
}

inline HWND MakeRecorder() {
  static bool registered = false;
  if (!registered) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = RecorderProc;
    wc.lpszClassName = "DlgKitTestRecorder";
    RegisterClassA(&wc);
    registered = true;
  }
  return CreateWindowA("DlgKitTestRecorder", "tool", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

// A started test host and the library's per-site record over it.
struct Site {
  std::string dir;
  TestHost host;
  CDlgData *data = nullptr;
  explicit Site(const char *name) : dir(TestTempDir(name)), host(dir + "/LVEXDB.DAT", {}) {
    EXPECT_TRUE(host.Start());
    ShowWindow(host.mainWnd, SW_SHOW);
    data = AllocCDlgData(&host.site);
  }
  ~Site() { FreeCDlgData(data); }
  int Profile(const std::string &key, int def = -99999) const {
    auto it = host.profile.find(key);
    return it == host.profile.end() ? def : std::stoi(it->second);
  }
};

// Runs python3 on a script, answers its exit code.
inline int Python(const std::string &script) {
  std::string path = TestTempDir("py") + "/script.py";
  FILE *f = fopen(path.c_str(), "w");
  if (!f) return -1;
  fputs(script.c_str(), f);
  fclose(f);
  return system(("/usr/bin/python3 " + path).c_str());
}

// Empties the clipboard, which frees what it holds.
inline void ClearClipboard(HWND owner) {
  if (OpenClipboard(owner)) {
    EmptyClipboard();
    CloseClipboard();
  }
}

inline void Pump() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}
