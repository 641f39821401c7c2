// "ZK_CTL_SCRL32": the slider of one colour channel. A bar shows the channel's gradient
// (built into a 24-bit work area and drawn through a draw context) and a thumb that the
// user drags along it; the parent hears WM_HSCROLL or WM_VSCROLL like from a scroll bar.
// The thumb moves without repainting the gradient: the pixels under it are kept in a memory
// device context and put back before it moves.
#include <drawctx.h>

#include <cstring>
#include <new>
#include <vector>

#include "colormodel.h"
#include "internal.h"

using namespace dlgkit;
using ZkWA2000::WA;

namespace {

const char kClass[] = "ZK_CTL_SCRL32";

int g_len = 9;    // thumb length along the bar
int g_depth = 6;  // thumb depth across it
HBITMAP g_thumbH = nullptr, g_thumbV = nullptr;

struct ScrlState {
  COLORREF from = 0, to = 0;
  int vertical = 0;
  DWORD range = MAKELONG(0, 100);
  WORD pos = 0;
  WA *image = nullptr;
  int dragging = 0;
  HDC store = nullptr;
  HBITMAP storeBitmap = nullptr;
  HGDIOBJ storeOld = nullptr;
  int kind = 0;
  int saved = 0;
  ZK_DRAWCONTEXT *dc = nullptr;
};

ScrlState *ScrlSt(HWND w) { return reinterpret_cast<ScrlState *>(GetWindowLongPtrA(w, 0)); }

int Min(const ScrlState *s) { return LOWORD(s->range); }
int Max(const ScrlState *s) { return HIWORD(s->range); }

// Axis coordinate of a position (a range without span puts every position at the start).
int AxisOf(HWND w, const ScrlState *s, int p) {
  RECT r;
  GetClientRect(w, &r);
  const long long span = Max(s) - Min(s);
  if (!s->vertical) {
    const long long room = r.right - g_len - r.left;
    return int(g_len / 2 + r.left + (span ? room * (p - Min(s)) / span : 0));
  }
  const long long room = r.bottom - g_len - r.top;
  return int(g_len / 2 + r.top + (span ? room * (Max(s) - p) / span : room));
}

// Position of an axis coordinate, clamped to the range.
int PosOf(HWND w, const ScrlState *s, int c) {
  RECT r;
  GetClientRect(w, &r);
  const long long span = Max(s) - Min(s);
  long long p;
  if (!s->vertical) {
    const long long room = r.right - g_len - r.left;
    p = room > 0 ? (c - g_len / 2 - r.left) * span / room + Min(s) : Min(s);
  } else {
    const long long room = r.bottom - g_len - r.top;
    p = room > 0 ? Max(s) - (c - g_len / 2 - r.top) * span / room : Min(s);
  }
  if (p > Max(s)) p = Max(s);
  if (p < Min(s)) p = Min(s);
  return int(p);
}

RECT ThumbRect(HWND w, const ScrlState *s, int p) {
  RECT r;
  GetClientRect(w, &r);
  const int c = AxisOf(w, s, p);
  if (!s->vertical) return {r.left + c - g_len / 2, r.top, r.left + c + g_len / 2 + 1, r.bottom};
  return {r.left, r.top + c - g_len / 2, r.right, r.top + c + g_len / 2 + 1};
}

void DrawThumb(HDC dc, const ScrlState *s, const RECT &t) {
  HBITMAP bm = s->vertical ? g_thumbV : g_thumbH;
  if (!bm) return;
  BITMAP info = {};
  GetObjectA(bm, sizeof info, &info);
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, bm);
  if (!s->vertical)
    BitBlt(dc, t.left, t.bottom - info.bmHeight, info.bmWidth, info.bmHeight, mem, 0, 0, SRCCOPY);
  else
    BitBlt(dc, t.right - info.bmWidth, t.top, info.bmWidth, info.bmHeight, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
}

void SaveUnder(HDC dc, const ScrlState *s, const RECT &t) {
  BitBlt(s->store, 0, 0, t.right - t.left, t.bottom - t.top, dc, t.left, t.top, SRCCOPY);
}
void PutBack(HDC dc, const ScrlState *s, const RECT &t) {
  BitBlt(dc, t.left, t.top, t.right - t.left, t.bottom - t.top, s->store, 0, 0, SRCCOPY);
}

// Moves the thumb to a new position without repainting the gradient. Before the first
// paint there is nothing on the window to keep: the position is stored for the paint.
void MoveThumb(HWND w, ScrlState *s, WORD p) {
  if (!s->saved) {
    s->pos = p;
    return;
  }
  HDC dc = GetDC(w);
  PutBack(dc, s, ThumbRect(w, s, s->pos));
  const RECT t = ThumbRect(w, s, p);
  SaveUnder(dc, s, t);
  s->pos = p;
  DrawThumb(dc, s, t);
  ReleaseDC(w, dc);
}

// The channel's gradient from the from colour (start) to the to colour (end); pixels are
// written blue, green, red. Any other kind leaves the image as it is.
void BuildGradient(ScrlState *s) {
  if (!s->image || s->kind < 0 || s->kind > 5) return;
  const int W = s->image->GetW(), H = s->image->GetH();
  const int n = s->vertical ? H : W;
  if (n <= 0) return;
  const int A[3] = {GetRValue(s->from), GetGValue(s->from), GetBValue(s->from)};
  const int B[3] = {GetRValue(s->to), GetGValue(s->to), GetBValue(s->to)};
  int start[3], end[3];
  if (s->kind < 3) {
    for (int k = 0; k < 3; ++k) start[k] = end[k] = B[k];
    start[s->kind] = A[s->kind];
  } else {
    int ha, sa, va, hb, sb, vb;
    RgbToHsv(A[0], A[1], A[2], ha, sa, va);
    RgbToHsv(B[0], B[1], B[2], hb, sb, vb);
    if (s->kind == 3) {
      ha = 0, hb = 1536;
      sa = sb = va = vb = 255;
    } else if (s->kind == 4) {
      ha = hb, sa = sb;
    } else {
      ha = hb, va = vb;
    }
    start[0] = ha, start[1] = sa, start[2] = va;
    end[0] = hb, end[1] = sb, end[2] = vb;
  }
  std::vector<BYTE> line(3 * size_t(n));
  for (int i = 0; i < n; ++i) {
    int c[3];
    for (int k = 0; k < 3; ++k) c[k] = start[k] + (end[k] - start[k]) * i / n;
    int r = c[0], g = c[1], b = c[2];
    if (s->kind >= 3) {
      r = g = b = 0;
      HsvToRgb(c[0], c[1], c[2], r, g, b);
    }
    line[3 * size_t(i)] = BYTE(b), line[3 * size_t(i) + 1] = BYTE(g), line[3 * size_t(i) + 2] = BYTE(r);
  }
  {
    WAPIX pix(s->image, 1);
    for (int y = 0; y < H; ++y) {
      BYTE *row = pix.GetAccessToRow(y);
      if (!row) continue;
      if (!s->vertical) {
        memcpy(row, line.data(), line.size());
      } else {
        for (int x = 0; x < W; ++x) memcpy(row + 3 * size_t(x), &line[3 * size_t(y)], 3);
      }
    }
  }
  if (s->dc) s->dc->InvalidateImageBits(nullptr);
}

// Before a change of the gradient or the range: the thumb's place is given back. Answers
// whether the control must repaint at once after the change (otherwise the next ordinary
// paint shows it).
bool Unsave(HWND w, ScrlState *s) {
  if (!s->saved) return false;
  HDC dc = GetDC(w);
  PutBack(dc, s, ThumbRect(w, s, s->pos));
  ReleaseDC(w, dc);
  s->saved = 0;
  return true;
}
void Repaint(HWND w, bool now) {
  if (!now) return;
  InvalidateRect(w, nullptr, FALSE);
  UpdateWindow(w);
}

// Raised outline with the focus, sunken without.
void FocusFrame(HWND w, bool focus) {
  HDC dc = GetWindowDC(w);
  RECT r;
  GetWindowRect(w, &r);
  const int width = r.right - r.left, height = r.bottom - r.top;
  const int bw = GetSystemMetrics(SM_CYBORDER);
  HPEN light = CreatePen(PS_SOLID, bw, focus ? RGB(255, 255, 255) : RGB(128, 128, 128));
  HPEN dark = CreatePen(PS_SOLID, bw, focus ? RGB(128, 128, 128) : RGB(255, 255, 255));
  HGDIOBJ old = SelectObject(dc, light);
  MoveToEx(dc, 0, 0, nullptr);
  LineTo(dc, width - 1, 0);
  SelectObject(dc, dark);
  LineTo(dc, width - 1, height - 1);
  LineTo(dc, 0, height - 1);
  SelectObject(dc, light);
  LineTo(dc, 0, 0);
  SelectObject(dc, old);
  DeleteObject(light);
  DeleteObject(dark);
  ReleaseDC(w, dc);
}

void FreeState(ScrlState *s) {
  delete s->dc;
  if (s->image) s->image->Release();
  if (s->store) {
    SelectObject(s->store, s->storeOld);
    DeleteDC(s->store);
  }
  if (s->storeBitmap) DeleteObject(s->storeBitmap);
  delete s;
}

// The thumb's bitmaps and size. The library's resources may not be registered yet while its
// start-up runs, so a control made later loads what was missing then.
void LoadThumbs(HINSTANCE instance) {
  static bool sized = false;
  if (!sized) {
    if (HBITMAP size = LoadBitmapA(instance, MAKEINTRESOURCEA(132))) {
      BITMAP info = {};
      if (GetObjectA(size, sizeof info, &info)) g_len = info.bmWidth, g_depth = info.bmHeight, sized = true;
      DeleteObject(size);
    }
  }
  if (!g_thumbH) g_thumbH = LoadBitmapA(instance, MAKEINTRESOURCEA(129));
  if (!g_thumbV) g_thumbV = LoadBitmapA(instance, MAKEINTRESOURCEA(131));
}

LRESULT Create(HWND w) {
  LoadThumbs(g_resModule);
  RECT c;
  GetClientRect(w, &c);
  auto *s = new (std::nothrow) ScrlState;
  if (!s) return -1;
  s->vertical = (GetWindowLongA(w, GWL_STYLE) & 1) != 0;
  const int W = s->vertical ? c.right - g_depth : c.right - g_len;
  const int H = s->vertical ? c.bottom - g_len : c.bottom - g_depth;
  if (W <= 0 || H <= 0) {
    delete s;
    return -1;
  }
  s->image = new WA(16, W, H, nullptr, true);
  if (!s->image || s->image->GetW() != W) {
    FreeState(s);
    return -1;
  }
  {  // black until the first colour or kind is set
    WAPIX pix(s->image, 1);
    for (int y = 0; y < H; ++y)
      if (BYTE *row = pix.GetAccessToRow(y)) memset(row, 0, 3 * size_t(W));
  }
  s->dc = WACreateDrawContext(s->image, nullptr);
  if (!s->dc) {
    FreeState(s);
    return -1;
  }
  if (!s->vertical)
    s->dc->SetXF(ZKXFORM(XFFACT(g_len / 2, W + g_len / 2, 0, W), XFFACT(0, H, H, 0)), 0);
  else
    s->dc->SetXF(ZKXFORM(XFFACT(0, W, 0, W), XFFACT(g_len / 2, H + g_len / 2, H, 0)), 0);
  HDC wdc = GetDC(w);
  s->store = CreateCompatibleDC(wdc);
  s->storeBitmap = s->vertical ? CreateCompatibleBitmap(wdc, c.right, g_len + 1)
                               : CreateCompatibleBitmap(wdc, g_len + 1, c.bottom);
  ReleaseDC(w, wdc);
  if (!s->store || !s->storeBitmap) {
    FreeState(s);
    return -1;
  }
  s->storeOld = SelectObject(s->store, s->storeBitmap);
  SetWindowLongPtrA(w, 0, reinterpret_cast<LONG_PTR>(s));
  return 0;
}

void Notify(HWND w, const ScrlState *s, int code) {
  SendMessageA(GetParent(w), s->vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, s->pos),
               reinterpret_cast<LPARAM>(w));
}

LRESULT CALLBACK ScrlProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  ScrlState *s = ScrlSt(w);
  switch (m) {
    case WM_CREATE:
      return Create(w);
    case WM_DESTROY:
      if (s) {
        FreeState(s);
        SetWindowLongPtrA(w, 0, 0);
      }
      return 0;
    case WM_CLOSE:
      DestroyWindow(w);
      return 0;
  }
  if (!s) return DefWindowProcA(w, m, wp, lp);
  switch (m) {
    case SCRL_SETRANGE: {
      const bool now = Unsave(w, s);
      s->range = DWORD(lp);
      Repaint(w, now);
      return 0;
    }
    case SCRL_SETFROMCOLOR:
    case SCRL_SETTOCOLOR:
    case SCRL_SETKIND: {
      const bool now = Unsave(w, s);
      if (m == SCRL_SETFROMCOLOR) s->from = COLORREF(lp) & 0xFFFFFF;
      else if (m == SCRL_SETTOCOLOR) s->to = COLORREF(lp) & 0xFFFFFF;
      else s->kind = int(wp);
      BuildGradient(s);
      Repaint(w, now);
      return 0;
    }
    case SCRL_SETPOS:
      MoveThumb(w, s, WORD(wp));
      return 0;
    case SCRL_GETPOS:
      return s->pos;
    case SCRL_GETRANGE:
      return LRESULT(s->range);
    case WM_PAINT: {
      HRGN upd = CreateRectRgn(0, 0, 0, 0);
      GetUpdateRgn(w, upd, FALSE);
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      s->dc->Draw(dc, upd, w, GetFocus() != w, 1, nullptr);
      const RECT t = ThumbRect(w, s, s->pos);
      if (!s->saved) {
        SaveUnder(dc, s, t);
        s->saved = 1;
      }
      DrawThumb(dc, s, t);
      DeleteObject(upd);
      EndPaint(w, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      const RECT t = ThumbRect(w, s, s->pos);
      const int x = short(LOWORD(lp)), y = short(HIWORD(lp));
      if (x > t.left && x < t.right && y > t.top && y < t.bottom) {
        SetCapture(w);
        s->dragging = 1;
      }
      if (GetFocus() != w) SetFocus(w);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s->dragging) {
        const int c = s->vertical ? short(HIWORD(lp)) : short(LOWORD(lp));
        MoveThumb(w, s, WORD(PosOf(w, s, c)));
        Notify(w, s, SB_THUMBTRACK);
      }
      return 0;
    case WM_LBUTTONUP:
      if (s->dragging) {
        ReleaseCapture();
        s->dragging = 0;
        Notify(w, s, SB_THUMBPOSITION);
      }
      return 0;
    case WM_CAPTURECHANGED:
      s->dragging = 0;
      return 0;
    case WM_NCPAINT:
      FocusFrame(w, GetFocus() == w);
      return 0;
    case WM_SETFOCUS:
      FocusFrame(w, true);
      return 0;
    case WM_KILLFOCUS:
      FocusFrame(w, false);
      return 0;
  }
  return DefWindowProcA(w, m, wp, lp);
}

}  // namespace

extern "C" {

LVEXPORT BOOL RegisterScrollControl(HINSTANCE instance) {
  LoadThumbs(instance);
  WNDCLASSA wc = {};
  wc.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = ScrlProc;
  wc.cbWndExtra = sizeof(void *);
  wc.hInstance = instance;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
  wc.lpszClassName = kClass;
  return RegisterClassA(&wc) != 0;
}

LVEXPORT void UnregisterScrollControl(HINSTANCE instance) {
  UnregisterClassA(kClass, instance);
  if (g_thumbH) DeleteObject(g_thumbH);
  if (g_thumbV) DeleteObject(g_thumbV);
  g_thumbH = g_thumbV = nullptr;
}
}
