// "ZK_TMB_1": a work area scaled to fit the control; without one, a sunken frame.
#include <rastercore.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "thumbkit.h"

using ZkWA2000::WA;

namespace {

struct Thumb {
  WA *wa = nullptr;
  bool pressed = false;
  int gamma[3] = {100, 100, 100};  // display gamma of red, green, blue in hundredths
};

// The gamma table of one channel: 255 (i / 255)^(g / 100), rounded; 100 leaves the values.
void GammaTable(int g, BYTE table[256]) {
  for (int i = 0; i < 256; ++i)
    table[i] = g == 100 ? BYTE(i) : BYTE(std::clamp(int(255.0 * std::pow(i / 255.0, g / 100.0) + 0.5), 0, 255));
}

Thumb *Get(HWND w) { return reinterpret_cast<Thumb *>(GetWindowLongPtrA(w, 0)); }

void SetWA(HWND w, Thumb *t, WA *wa) {
  if (wa) wa->AddRef();
  if (t->wa) t->wa->Release();
  t->wa = wa;
  InvalidateRect(w, nullptr, TRUE);
}

// The work area as a bottom-up 24-bit DIB (rows of the work area are bottom-up too).
bool ToDib(WA *wa, std::vector<BYTE> *bits, int *stride) {
  const int type = wa->GetType(), width = wa->GetW(), height = wa->GetH();
  if (width <= 0 || height <= 0) return false;
  *stride = (width * 3 + 3) & ~3;
  bits->assign(size_t(*stride) * height, 0);
  PALETTEENTRY pal[256] = {};
  if (type == 2 || type == 4) wa->GetPaletteEntries(0, type == 2 ? 16 : 256, pal);
  try {
    WAPIX px(wa, 0);
    for (int y = 0; y < height; ++y) {
      const BYTE *row = px.GetAccessToRow(y);
      BYTE *out = bits->data() + size_t(*stride) * y;
      if (!row) continue;
      switch (type) {
        case 1: WA_Conv_1_To_RGB(row, 0, width, out); break;
        case 2: WA_Conv_4_To_RGB(row, 0, width, out, pal); break;
        case 4: WA_Conv_8_To_RGB(row, 0, width, out, pal); break;
        case 8: WA_Conv_Gray_To_RGB(row, 0, width, out); break;
        case 16: std::copy_n(row, size_t(width) * 3, out); break;
        case 32: WA_Conv_16Gray_To_RGB(row, 0, width, out); break;
        case 64: WA_Conv_48RGB_To_RGB(row, 0, width, out); break;
        default: return false;
      }
    }
  } catch (...) {
    return false;
  }
  return true;
}

void Paint(HWND w, Thumb *t) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(w, &ps);
  RECT c;
  GetClientRect(w, &c);
  FillRect(dc, &c, GetSysColorBrush(COLOR_BTNFACE));
  std::vector<BYTE> bits;
  int stride = 0;
  if (t && t->wa && c.right > 0 && c.bottom > 0 && ToDib(t->wa, &bits, &stride)) {
    const int W = t->wa->GetW(), H = t->wa->GetH();
    if (t->gamma[0] != 100 || t->gamma[1] != 100 || t->gamma[2] != 100) {
      BYTE table[3][256];  // blue, green, red: the order of a DIB's bytes
      for (int k = 0; k < 3; ++k) GammaTable(t->gamma[2 - k], table[k]);
      for (int y = 0; y < H; ++y) {
        BYTE *p = bits.data() + size_t(stride) * y;
        for (int x = 0; x < 3 * W; ++x) p[x] = table[x % 3][p[x]];
      }
    }
    // the largest size of the work area's proportions inside the client area
    int dw = int(c.right), dh = int(int64_t(H) * dw / W);
    if (dh > c.bottom) dh = int(c.bottom), dw = std::max(1, int(int64_t(W) * dh / H));
    dh = std::max(1, dh);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = W;
    bi.bmiHeader.biHeight = H;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    bi.bmiHeader.biCompression = BI_RGB;
    StretchDIBits(dc, (c.right - dw) / 2, (c.bottom - dh) / 2, dw, dh, 0, 0, W, H, bits.data(), &bi, DIB_RGB_COLORS,
                  SRCCOPY);
  } else {
    DrawEdge(dc, &c, EDGE_SUNKEN, BF_RECT);  // an empty thumbnail still shows where it is
  }
  EndPaint(w, &ps);
}

LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  Thumb *t = Get(w);
  switch (m) {
    case WM_NCCREATE:
      SetWindowLongPtrA(w, 0, LONG_PTR(new Thumb()));
      break;
    case WM_NCDESTROY:
      if (t) {
        if (t->wa) t->wa->Release();
        delete t;
      }
      SetWindowLongPtrA(w, 0, 0);
      break;
    case THUMBKIT_SETWA:
      if (t) SetWA(w, t, reinterpret_cast<WA *>(wp));
      return 1;
    case THUMBKIT_SETGAMMA:
      // red in wParam, green and blue in the low and high words of lParam; the gamma
      // dialog's range 25..200 holds
      if (t) {
        const int g[3] = {LOWORD(wp), LOWORD(lp), HIWORD(lp)};
        for (int k = 0; k < 3; ++k) t->gamma[k] = std::clamp(g[k], 25, 200);
        InvalidateRect(w, nullptr, FALSE);
      }
      return 0;
    case WM_PAINT:
      Paint(w, t);
      return 0;
    case WM_LBUTTONDOWN:
      if (t) t->pressed = true;
      return 0;
    case WM_LBUTTONUP:
      if (t && t->pressed) {
        t->pressed = false;
        SendMessageA(GetParent(w), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(w), BN_CLICKED), LPARAM(w));
      }
      return 0;
  }
  return DefWindowProcA(w, m, wp, lp);
}

bool Register(HINSTANCE instance) {
  WNDCLASSA wc{};
  wc.style = CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = Proc;
  wc.cbWndExtra = sizeof(void *);
  wc.hInstance = instance;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = THUMBKIT_TMB1;
  return RegisterClassA(&wc) != 0;
}

// Every user of the class starts the library and stops it again: the class stays while any
// start is not yet stopped (the library's own load counts as one), so a tool module unloaded
// after it started the library leaves the class to the others. User-interface thread only.
int g_starts = 0;

struct Registration {
  Registration() {
    if (Register(LvThisModule())) g_starts = 1;
  }
  ~Registration() {
    UnregisterClassA(THUMBKIT_TMB1, LvThisModule());
    g_starts = 0;
  }
} g_registration;

}  // namespace

BOOL ThumbStart(HINSTANCE) {
  WNDCLASSA wc{};
  if (!GetClassInfoA(LvThisModule(), THUMBKIT_TMB1, &wc) && !Register(LvThisModule())) return FALSE;
  ++g_starts;
  return TRUE;
}

void ThumbStop(void) {
  if (g_starts > 0 && --g_starts == 0) UnregisterClassA(THUMBKIT_TMB1, LvThisModule());
}
