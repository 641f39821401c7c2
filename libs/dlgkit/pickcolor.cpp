// PickUpColor: the eyedropper. A left click on an image window averages the composite
// image under the square the user drags open (the pointer kept within 15 pixels of the
// press and within the window); a click anywhere else takes the screen pixel. The call
// runs its own message loop and waits for messages; every way out restores the cursor,
// the capture, the pointer's freedom and the status bar.
#include <cstdio>

#include "internal.h"

namespace dlgkit {

namespace {

struct Picker {
  LVSITE *site = nullptr;
  HWND capture = nullptr;
  int promptSource = 0, posSource = 0;
  HCURSOR previous = nullptr, pipe = nullptr;
  HDC screen = nullptr;
  bool dragging = false, rubber = false, havePos = false;
  POINT anchor = {0, 0}, corner = {0, 0}, last = {0, 0};
  HWND dragWnd = nullptr;

  HDC Screen() {
    if (!screen) screen = GetDC(nullptr);
    return screen;
  }

  // The inverted outline one pixel outside the rectangle of anchor and corner; drawing it
  // twice restores the screen.
  void Rubber() {
    HDC dc = Screen();
    if (!dc) return;
    const int x0 = (anchor.x < corner.x ? anchor.x : corner.x) - 1, x1 = (anchor.x < corner.x ? corner.x : anchor.x) + 1;
    const int y0 = (anchor.y < corner.y ? anchor.y : corner.y) - 1, y1 = (anchor.y < corner.y ? corner.y : anchor.y) + 1;
    const int old = SetROP2(dc, R2_NOT);
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y0);
    LineTo(dc, x1, y1);
    LineTo(dc, x0, y1);
    LineTo(dc, x0, y0);
    SetROP2(dc, old);
    rubber = !rubber;
  }

  void ShowPosition(HWND w, POINT screenPt) {
    if (!LVIsImageWnd(site, w)) {
      LVDeleteSBMessage(site, posSource, 0);
      return;
    }
    ZkWA2000::WA *wa = LVGetImageWA(site, w, 2);
    if (!wa) {  // a window without a picture shows no position
      LVDeleteSBMessage(site, posSource, 0);
      return;
    }
    const int h = wa->GetH();
    wa->Release();
    POINT p = screenPt;
    ScreenToClient(w, &p);
    LVClientToWA(site, w, &p, 32);
    char text[48];
    snprintf(text, sizeof text, "(%d,%d)", int(p.x), h - 1 - int(p.y));
    LVSetSBMessage(site, posSource, text);
  }

  // The average of the composite image between the two image points, both ends included.
  COLORREF Average() {
    ZkWA2000::WA *wa = LVGetImageWA(site, dragWnd, 2);
    if (!wa) return 0;  // nothing to average: black
    POINT a = anchor, b = corner;
    ScreenToClient(dragWnd, &a);
    ScreenToClient(dragWnd, &b);
    LVClientToWA(site, dragWnd, &a, 32);
    LVClientToWA(site, dragWnd, &b, 32);
    const int type = wa->GetType();
    PALETTEENTRY pal[257] = {};
    if (type == 2 || type == 4 || type == 8) wa->GetPaletteEntries(0, WORD(type == 2 ? 16 : 256), pal);
    const long x0 = a.x < b.x ? a.x : b.x, x1 = a.x < b.x ? b.x : a.x;
    const long y0 = a.y < b.y ? a.y : b.y, y1 = a.y < b.y ? b.y : a.y;
    unsigned long long sr = 0, sg = 0, sb = 0, n = 0;
    {
      WAPIX pix(wa, 0);
      for (long y = y0; y <= y1; ++y)
        for (long x = x0; x <= x1; ++x) {
          WORD c1 = 0, c2 = 0, c3 = 0;
          pix.GetPixel(int(x), int(y), &c1, &c2, &c3);
          int r, g, bl;
          switch (type) {
            case 1: r = g = bl = c1 ? 255 : 0; break;
            case 16: r = c1 & 0xFF, g = c2 & 0xFF, bl = c3 & 0xFF; break;
            case 32: r = g = bl = c1 >> 8; break;
            case 64: r = c1 >> 8, g = c2 >> 8, bl = c3 >> 8; break;
            default: {
              const PALETTEENTRY &e = pal[c1 < 256 ? c1 : 256];
              r = e.peRed, g = e.peGreen, bl = e.peBlue;
              break;
            }
          }
          sr += unsigned(r), sg += unsigned(g), sb += unsigned(bl), ++n;
        }
    }
    wa->Release();
    if (rubber) Rubber();
    if (!n) return 0;
    return COLORREF((sr / n) & 0xFF) | COLORREF((sg / n) & 0xFF) << 8 | COLORREF((sb / n) & 0xFF) << 16;
  }

  COLORREF Finish(POINT releasePt) {
    Screen();
    if (dragging) return Average();
    const POINT p = havePos ? last : releasePt;
    const COLORREF c = screen ? GetPixel(screen, p.x, p.y) : 0;
    return c == CLR_INVALID ? 0 : c & 0xFFFFFF;
  }

  void CleanUp() {
    if (rubber) Rubber();
    if (screen) ReleaseDC(nullptr, screen);
    screen = nullptr;
    SetCursor(previous);
    if (pipe) DestroyCursor(pipe);
    if (GetCapture() == capture) ReleaseCapture();
    LVDeleteSBMessage(site, promptSource, 0);
    LVUnregisterSBSource(site, promptSource);
    LVUnregisterSBSource(site, posSource);
    ClipCursor(nullptr);
  }
};

POINT ScreenPoint(const MSG &m, HWND capture) {
  POINT p = {short(LOWORD(m.lParam)), short(HIWORD(m.lParam))};
  ClientToScreen(m.hwnd ? m.hwnd : capture, &p);
  return p;
}

}  // namespace

}  // namespace dlgkit

using namespace dlgkit;

extern "C" COLORREF PickUpColor(CDlgData *data, HWND capture, HINSTANCE promptModule, UINT promptId) {
  if (!data) return COLORREF(-1);
  Picker k;
  k.site = data->site;
  k.capture = capture;
  k.promptSource = LVRegisterSBSource(k.site, 1, 1, 0);
  k.posSource = LVRegisterSBSource(k.site, 0, 1, 0);
  char prompt[127] = {};
  if (promptModule && (promptId & 0xFFFF)) LoadStringA(promptModule, promptId & 0xFFFF, prompt, sizeof prompt);
  LVSetSBMessage(k.site, k.promptSource, prompt);
  SetCapture(capture);
  k.pipe = LoadCursorA(g_resModule, "PIPE");
  k.previous = SetCursor(k.pipe);

  COLORREF result = COLORREF(-1);
  MSG m;
  for (;;) {
    const BOOL got = GetMessageA(&m, nullptr, 0, 0);
    if (got <= 0) {  // WM_QUIT (or a broken queue): cancel, and leave the quit to the outer loop
      if (got == 0) PostQuitMessage(int(m.wParam));
      break;
    }
    if (m.message == WM_RBUTTONDOWN) break;
    if (m.message == WM_MOUSEMOVE) {
      const POINT p = ScreenPoint(m, capture);
      k.last = p, k.havePos = true;
      k.ShowPosition(WindowFromPoint(p), p);
      if (k.dragging) {
        if (k.rubber) k.Rubber();
        k.corner = p;
        k.Rubber();
      }
      continue;
    }
    if (m.message == WM_LBUTTONDOWN) {
      const POINT p = ScreenPoint(m, capture);
      k.last = p, k.havePos = true;
      HWND w = WindowFromPoint(p);
      if (!LVIsImageWnd(k.site, w)) {
        result = k.Finish(p);
        break;
      }
      RECT client;
      GetClientRect(w, &client);
      MapWindowPoints(w, nullptr, reinterpret_cast<POINT *>(&client), 2);
      const RECT square = {p.x - 15, p.y - 15, p.x + 16, p.y + 16};
      RECT confine;
      IntersectRect(&confine, &client, &square);
      ClipCursor(&confine);
      k.dragging = true;
      k.dragWnd = w;
      k.Screen();
      k.anchor = k.corner = p;
      k.Rubber();
      TranslateMessage(&m);
      DispatchMessageA(&m);
      continue;
    }
    if (m.message == WM_LBUTTONUP) {
      result = k.Finish(ScreenPoint(m, capture));
      break;
    }
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  k.CleanUp();
  return result;
}
