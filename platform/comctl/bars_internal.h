// Shared pieces of the bar controls (tool tips, toolbar, status bar, tabs, up-down,
// progress): class registration, state behind the first window word, drawing helpers.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>

namespace lvcc {

// Registers a control class of the library (global, one pointer of window words that
// holds the control's state, arrow cursor).
void registerControlClass(const char *name, WNDPROC proc, UINT style = CS_DBLCLKS,
                          HBRUSH background = nullptr);

template <class T>
T *state(HWND h) {
  return reinterpret_cast<T *>(GetWindowLongPtrA(h, 0));
}

// Creates the state on WM_NCCREATE and deletes it on WM_NCDESTROY; answers the state, or
// null when the message is one of the two (the caller passes it to DefWindowProc then).
template <class T>
T *lifecycle(HWND h, UINT msg) {
  if (msg == WM_NCCREATE) {
    SetWindowLongPtrA(h, 0, (LONG_PTR) new T);
    return nullptr;
  }
  T *t = state<T>(h);
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrA(h, 0, 0);
    delete t;
    return nullptr;
  }
  return t;
}

void fillColor(HDC dc, const RECT &rc, COLORREF c);
void frameColor(HDC dc, const RECT &rc, COLORREF c);
// Draws text in a colour with a transparent background; the font is the control's.
void drawLabel(HDC dc, const std::string &s, RECT rc, UINT fmt, COLORREF c);
SIZE textExtent(HDC dc, const std::string &s);
// The font a control draws with: the one set by WM_SETFONT, else the default GUI font.
HFONT controlFont(HFONT set);
// The text of a string resource or a plain text (MAKEINTRESOURCE ids are loaded).
std::string resourceText(HINSTANCE inst, LPCSTR text);
// Copies s into a caller's buffer of `size` bytes, cut at a UTF-8 character boundary,
// always terminated (nothing when size is 0); answers the bytes copied.
size_t copyCut(char *dst, size_t size, const std::string &s);

}  // namespace lvcc
