// "ZK_FREEHAND32": a correction curve drawn by hand over the control's client area.
#include "ctlcurves.h"

#include <algorithm>
#include <vector>

namespace {

struct Freehand {
  std::vector<int> line;  // one entry a column 0 .. W
  bool drawing = false;
  POINT last{0, 0};
};

Freehand *Get(HWND w) { return reinterpret_cast<Freehand *>(GetWindowLongPtrA(w, 0)); }

void Size(HWND w, int *cw, int *ch) {
  RECT r;
  GetClientRect(w, &r);
  *cw = std::max<int>(1, r.right);
  *ch = std::max<int>(1, r.bottom);
}

void FromCurve(HWND w, Freehand *f, const BYTE *curve) {
  int W, H;
  Size(w, &W, &H);
  f->line.assign(size_t(W) + 1, H);
  for (int x = 0; x <= W; x++) {
    int i = std::min(255, x * 255 / W);
    f->line[size_t(x)] = H - (curve[i] * H + 127) / 255;
  }
  // The columns a reader samples (entry i at column i x W / 255, read as (H - y) x 255 / H
  // truncated) hold the lowest height that reads back as the entry: a curve read back and
  // shown again reads back the same, so confirming a dialog without drawing keeps its curve.
  for (int i = 0; i < 256; i++) f->line[size_t(i * W / 255)] = H - (curve[i] * H + 254) / 255;
}

void DrawTo(HWND w, Freehand *f, POINT p) {
  int W, H;
  Size(w, &W, &H);
  if (f->line.size() != size_t(W) + 1) f->line.resize(size_t(W) + 1, H);
  p.x = std::clamp<int>(p.x, 0, W);
  p.y = std::clamp<int>(p.y, 0, H);
  POINT a = f->last;
  int x0 = std::min(a.x, p.x), x1 = std::max(a.x, p.x);
  for (int x = x0; x <= x1; x++) {
    int y = a.x == p.x ? p.y : a.y + (p.y - a.y) * (x - a.x) / (p.x - a.x);
    f->line[size_t(x)] = y;
  }
  f->last = p;
  InvalidateRect(w, nullptr, TRUE);
}

LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  Freehand *f = Get(w);
  switch (m) {
    case WM_CREATE: {
      auto *n = new Freehand;
      SetWindowLongPtrA(w, 0, reinterpret_cast<LONG_PTR>(n));
      BYTE identity[256];
      for (int i = 0; i < 256; i++) identity[i] = BYTE(i);
      FromCurve(w, n, identity);
      return 0;
    }
    case WM_NCDESTROY:
      delete f;
      SetWindowLongPtrA(w, 0, 0);
      break;
    case CTLKIT_FREEHAND_SETCURVE:
      if (f && lp && wp >= 256) {
        FromCurve(w, f, reinterpret_cast<const BYTE *>(lp));
        InvalidateRect(w, nullptr, TRUE);
      }
      return 0;
    case CTLKIT_CURVE_GET:
      return f && !f->line.empty() ? reinterpret_cast<LRESULT>(f->line.data()) : 0;
    case WM_LBUTTONDOWN:
      if (f) {
        SetCapture(w);
        f->drawing = true;
        f->last = POINT{short(LOWORD(lp)), short(HIWORD(lp))};
        DrawTo(w, f, f->last);
      }
      return 0;
    case WM_MOUSEMOVE:
      if (f && f->drawing) DrawTo(w, f, POINT{short(LOWORD(lp)), short(HIWORD(lp))});
      return 0;
    case WM_LBUTTONUP:
      if (f && f->drawing) {
        f->drawing = false;
        ReleaseCapture();
        SendMessageA(GetParent(w), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(w), 0x300), reinterpret_cast<LPARAM>(w));
      }
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      RECT r;
      GetClientRect(w, &r);
      FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      if (f && !f->line.empty()) {
        MoveToEx(dc, 0, f->line[0], nullptr);
        for (size_t x = 1; x < f->line.size(); x++) LineTo(dc, int(x), f->line[x]);
      }
      EndPaint(w, &ps);
      return 0;
    }
  }
  return DefWindowProcA(w, m, wp, lp);
}

struct Registration {
  Registration() {
    WNDCLASSA wc{};
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = Proc;
    wc.cbWndExtra = sizeof(void *);
    wc.hInstance = LvThisModule();
    wc.lpszClassName = CTLKIT_FREEHAND32;
    RegisterClassA(&wc);
  }
  ~Registration() { UnregisterClassA(CTLKIT_FREEHAND32, LvThisModule()); }
} g_registration;

}  // namespace
