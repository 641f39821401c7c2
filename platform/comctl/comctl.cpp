// The library's entry points: initialisation (the classes register when the library
// loads, so both calls only accept), the version it reports, and the helpers the bar
// controls share.
#include <cstring>

#include "bars_internal.h"

namespace lvcc {

// The extra window bytes start as zero, so state() answers null until lifecycle() stores the
// pointer at offset 0. CS_GLOBALCLASS lets other modules of the process create the controls.
void registerControlClass(const char *name, WNDPROC proc, UINT style, HBRUSH background) {
  WNDCLASSA wc{};
  wc.style = style | CS_GLOBALCLASS;
  wc.lpfnWndProc = proc;
  wc.cbWndExtra = sizeof(void *);
  wc.hInstance = LvThisModule();
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = background;
  wc.lpszClassName = name;
  RegisterClassA(&wc);
}

void fillColor(HDC dc, const RECT &rc, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &rc, b);
  DeleteObject(b);
}

void frameColor(HDC dc, const RECT &rc, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FrameRect(dc, &rc, b);
  DeleteObject(b);
}

// Puts the DC's mode and colour back afterwards. rc is a copy, so a rectangle changed by DrawTextA
// does not reach the caller.
void drawLabel(HDC dc, const std::string &s, RECT rc, UINT fmt, COLORREF c) {
  if (s.empty()) return;
  int oldMode = SetBkMode(dc, TRANSPARENT);
  COLORREF old = SetTextColor(dc, c);
  DrawTextA(dc, s.c_str(), (int)s.size(), &rc, fmt);
  SetTextColor(dc, old);
  SetBkMode(dc, oldMode);
}

// Empty text still gets the font's line height, with width 0, so a layout keeps its row.
SIZE textExtent(HDC dc, const std::string &s) {
  SIZE sz{0, 0};
  if (!s.empty()) GetTextExtentPoint32A(dc, s.c_str(), (int)s.size(), &sz);
  else {
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    sz.cy = tm.tmHeight;
  }
  return sz;
}

HFONT controlFont(HFONT set) { return set ? set : (HFONT)GetStockObject(DEFAULT_GUI_FONT); }

std::string resourceText(HINSTANCE inst, LPCSTR text) {
  // The callback marker is not a readable address, so it has to be ruled out before text is used
  // as a string.
  if (!text || text == LPSTR_TEXTCALLBACKA) return std::string();
  if (IS_INTRESOURCE(text)) {
    char buf[1024];
    int n = LoadStringA(inst, (UINT)(uintptr_t)text, buf, sizeof buf);
    return std::string(buf, n > 0 ? n : 0);
  }
  return std::string(text);
}

// With "aé" (61 C3 A9) and size 3, n starts at 2; byte 2 is a continuation byte, so n drops to 1
// and just "a" is copied.
size_t copyCut(char *dst, size_t size, const std::string &s) {
  if (!dst || size == 0) return 0;
  size_t n = std::min(s.size(), size - 1);
  // step back over continuation bytes so a character is never split
  if (n < s.size())
    while (n > 0 && ((unsigned char)s[n] & 0xC0) == 0x80) n--;
  memcpy(dst, s.data(), n);
  dst[n] = 0;
  return n;
}

}  // namespace lvcc

extern "C" void InitCommonControls(void) {}

// Checks the structure's size alone; the requested classes are not looked at.
extern "C" BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX *icc) {
  if (!icc || icc->dwSize != sizeof(INITCOMMONCONTROLSEX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

extern "C" HRESULT DllGetVersion(DLLVERSIONINFO *info) {
  // The caller must set cbSize first; another size is refused before a field is written.
  if (!info || info->cbSize != sizeof(DLLVERSIONINFO)) return E_INVALIDARG;
  info->dwMajorVersion = 5;
  info->dwMinorVersion = 81;
  info->dwBuildNumber = 4704;
  info->dwPlatformID = DLLVER_PLATFORM_WINDOWS;
  return S_OK;
}
