// "ZK_CTL_DIB32": shows a 24-bit or paletted work area at its own pixel size; a left click
// picks the colour under the pointer or paints a soft round spot into the image.
#include <drawctx.h>

#include <new>

#include "internal.h"

using namespace dlgkit;
using ZkWA2000::WA;

namespace {

struct DibCtlState {
  // Both the picked colour and the paint colour, so a pick sets what the next spot is painted
  // with.
  COLORREF colour = 0;
  WA *image = nullptr;  // not owned
  // 0 leaves a click only taking the focus, 1 picks, 2 paints.
  int clickMode = 0;
  int radius = 0;
  ZK_DRAWCONTEXT *dc = nullptr;
  // Nonzero stops painting without a beep; picking goes on.
  int paintLock = 0;
  LONG_PTR data = 0;
};

HCURSOR g_pipe = nullptr;

DibCtlState *DibSt(HWND w) { return reinterpret_cast<DibCtlState *>(GetWindowLongPtrA(w, 0)); }

// For types 1, 2, 4 and 8 the first value read is a palette index, looked up in the image's own
// entries; the mask keeps it inside the 256. For type 16 the three values are the colour itself.
void Pick(HWND w, DibCtlState *s, POINT ip) {
  const int type = s->image->GetType();
  WORD a = 0, b = 0, c = 0;
  COLORREF colour = 0;
  WAPIX pix(s->image, 0);
  if (type == 1 || type == 2 || type == 4 || type == 8) {
    pix.GetPixel(ip.x, ip.y, &a, &b, &c);
    PALETTEENTRY pal[256] = {};
    s->image->GetPaletteEntries(0, 256, pal);
    colour = RGB(pal[a & 0xFF].peRed, pal[a & 0xFF].peGreen, pal[a & 0xFF].peBlue);
  } else if (type == 16) {
    pix.GetPixel(ip.x, ip.y, &a, &b, &c);
    colour = RGB(a, b, c);
  } else {
    MessageBeep(MB_OK);
  }
  s->colour = colour;
  // Posted only after the colour is stored, so the parent can fetch it with DIBCTL_GETCOLOR.
  PostMessageA(GetParent(w), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(w), 0), reinterpret_cast<LPARAM>(w));
}

// c - ((c - old) * d^2 / r) / r in integers, division toward zero.
void PaintSpot(HWND w, DibCtlState *s, POINT ip, POINT client) {
  if (s->paintLock) return;
  if (s->image->GetType() != 16) {
    MessageBeep(MB_OK);
    return;
  }
  const long long r = s->radius;
  if (r <= 0) return;
  const int W = s->image->GetW(), H = s->image->GetH();
  // Pixel bytes lie blue, green, red, the reverse of RGB's argument order.
  const long long ch[3] = {GetBValue(s->colour), GetGValue(s->colour), GetRValue(s->colour)};
  {
    // The block destroys the pixel accessor before the draw context is told that the bits have
    // changed.
    WAPIX pix(s->image, 1);
    for (long long y = ip.y - r; y < ip.y + r; ++y) {
      if (y < 0 || y >= H) continue;
      BYTE *row = pix.GetAccessToRow(int(y));
      if (!row) continue;
      for (long long x = ip.x - r; x < ip.x + r; ++x) {
        if (x < 0 || x >= W) continue;
        const long long d2 = (x - ip.x) * (x - ip.x) + (y - ip.y) * (y - ip.y);
        // Distances of exactly r are left out, so the half-open loops lose no pixel on the far
        // side.
        if (d2 >= r * r) continue;
        BYTE *p = row + 3 * x;
        // Full colour at the centre, fading to the old one at the rim: with radius 10, new 200,
        // old 100 and d2 25, 100 * 25 / 10 is 250, 250 / 10 is 25, and the result is 175.
        for (int k = 0; k < 3; ++k) p[k] = BYTE(ch[k] - ((ch[k] - p[k]) * d2 / r) / r);
      }
    }
  }
  RECT img = {int(ip.x - r), int(ip.y - r), int(ip.x + r), int(ip.y + r)};
  s->dc->InvalidateImageBits(&img);
  RECT c;
  GetClientRect(w, &c);
  // The radius scaled from image to window: a client area 200 wide over an image 100 wide turns 10
  // into 20. The extra pixel on each side below covers the rounding.
  const int rx = int(1LL * c.right * r / W), ry = int(1LL * c.bottom * r / H);
  RECT upd = {std::max(0, int(client.x) - rx - 1), std::max(0, int(client.y) - ry - 1),
              std::min(int(c.right), int(client.x) + rx + 1), std::min(int(c.bottom), int(client.y) + ry + 1)};
  InvalidateRect(w, &upd, FALSE);
  UpdateWindow(w);
}

// The state is null for messages before WM_NCCREATE and after WM_NCDESTROY, so the cases test it
// before use.
LRESULT CALLBACK DibCtlProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  DibCtlState *s = DibSt(w);
  switch (m) {
    case WM_NCCREATE: {
      auto *st = new (std::nothrow) DibCtlState;
      if (!st) return FALSE;
      SetWindowLongPtrA(w, 0, reinterpret_cast<LONG_PTR>(st));
      // the class is registered while the library starts, before its resources can be
      // found: the cursor is loaded with the first control
      if (!g_pipe && (g_pipe = LoadCursorA(g_resModule, "PIPE")) != nullptr) SetClassLongPtrA(w, GCLP_HCURSOR, LONG_PTR(g_pipe));
      break;
    }
    case WM_DESTROY:
      // Cleared so that the delete in WM_NCDESTROY finds nothing to free; the state itself stays
      // for the messages in between.
      if (s) delete s->dc, s->dc = nullptr;
      break;
    case WM_NCDESTROY:
      if (s) {
        delete s->dc;
        delete s;
        SetWindowLongPtrA(w, 0, 0);
      }
      break;
    case DIBCTL_SETIMAGE:
      if (!s) return 0;
      // The context belongs to the old image, so it goes before the image is replaced. The caller
      // keeps ownership and must keep the new image alive while it is set; null empties the
      // control.
      delete s->dc;
      s->dc = nullptr;
      s->image = reinterpret_cast<WA *>(wp);
      if (s->image) {
        s->dc = WACreateDrawContext(s->image, nullptr);
        const int W = s->image->GetW(), H = s->image->GetH();
        if (s->dc) s->dc->SetXF(ZKXFORM(XFFACT(0, W, 0, W), XFFACT(0, H, H, 0)), 0);
      }
      InvalidateRect(w, nullptr, TRUE);
      return 0;
    case DIBCTL_GETIMAGE: return s ? reinterpret_cast<LRESULT>(s->image) : 0;
    case DIBCTL_GETCOLOR: return s ? LRESULT(s->colour) : 0;
    case DIBCTL_SETCOLOR: if (s) s->colour = COLORREF(lp); return 0;
    case DIBCTL_PICKMODE: if (s) s->clickMode = 1; return 0;
    case DIBCTL_PAINTMODE: if (s) s->clickMode = 2; return 0;
    case DIBCTL_GETRADIUS: return s ? s->radius : 0;
    case DIBCTL_SETRADIUS: if (s) s->radius = int(wp); return 0;
    case DIBCTL_LOCKPAINT: if (s) s->paintLock = int(wp); return 0;
    case DIBCTL_SETDATA: if (s) s->data = LONG_PTR(wp); return 0;
    case DIBCTL_GETDATA: return s ? s->data : 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (s && s->image && s->dc) {
        POINT client = {short(LOWORD(lp)), short(HIWORD(lp))};
        POINT ip = client;
        s->dc->ClientToWA(ip, XF_POINT);
        if (s->clickMode == 1) Pick(w, s, ip);
        else if (s->clickMode == 2) PaintSpot(w, s, ip, client);
      }
      if (GetFocus() != w) SetFocus(w);
      return 0;
    case WM_PAINT: {
      HRGN upd = CreateRectRgn(0, 0, 0, 0);
      // Read before BeginPaint, which validates the window and would leave this region empty.
      GetUpdateRgn(w, upd, FALSE);
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      if (s && s->dc) s->dc->Draw(dc, upd, w, GetFocus() != w, 1, nullptr);
      DeleteObject(upd);
      EndPaint(w, &ps);
      return 0;
    }
    case WM_NCPAINT:
      DrawFocusFrame(w, GetFocus() == w);
      return 0;
    case WM_SETFOCUS:
      SendMessageA(w, WM_QUERYNEWPALETTE, 0, 0);
      DrawFocusFrame(w, true);
      return 0;
    case WM_KILLFOCUS:
      DrawFocusFrame(w, false);
      return 0;
    case WM_QUERYNEWPALETTE:
      return s && s->dc && !IsIconic(w) ? s->dc->QueryNewPalette(w) : 0;
    case WM_PALETTECHANGED:
      // wParam is the window that changed the palette; answering its own change could set off
      // another round.
      if (s && s->dc && reinterpret_cast<HWND>(wp) != w) s->dc->PaletteChanged(w);
      return 0;
  }
  return DefWindowProcA(w, m, wp, lp);
}

}  // namespace

namespace dlgkit {

// With the focus the top and left edges are white and the others grey; without it the two swap. A
// window DC starts at the window's corner, hence the shift to 0, 0.
void DrawFocusFrame(HWND w, bool focus) {
  HDC dc = GetWindowDC(w);
  RECT r;
  GetWindowRect(w, &r);
  OffsetRect(&r, -r.left, -r.top);
  const int bw = GetSystemMetrics(SM_CYBORDER);
  HPEN light = CreatePen(PS_SOLID, bw, focus ? RGB(255, 255, 255) : RGB(128, 128, 128));
  HPEN dark = CreatePen(PS_SOLID, bw, focus ? RGB(128, 128, 128) : RGB(255, 255, 255));
  HGDIOBJ old = SelectObject(dc, light);
  MoveToEx(dc, 0, r.bottom - 1, nullptr);
  LineTo(dc, 0, 0);
  LineTo(dc, r.right - 1, 0);
  SelectObject(dc, dark);
  LineTo(dc, r.right - 1, r.bottom - 1);
  LineTo(dc, 0, r.bottom - 1);
  SelectObject(dc, old);
  DeleteObject(light);
  DeleteObject(dark);
  ReleaseDC(w, dc);
}

BOOL RegisterDibCtl(HINSTANCE inst) {
  g_pipe = LoadCursorA(inst, "PIPE");
  WNDCLASSA wc = {};
  wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS | CS_GLOBALCLASS;
  wc.lpfnWndProc = DibCtlProc;
  // Room for the state pointer that DibSt reads at offset 0.
  wc.cbWndExtra = sizeof(void *);
  wc.hInstance = inst;
  wc.hCursor = g_pipe;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = "ZK_CTL_DIB32";
  return RegisterClassA(&wc) != 0;
}

void UnregisterDibCtl(HINSTANCE inst) {
  // A class cannot be unregistered while windows of it exist, so the controls must be destroyed
  // first.
  UnregisterClassA("ZK_CTL_DIB32", inst);
  if (g_pipe) DestroyCursor(g_pipe);
  g_pipe = nullptr;
}

}  // namespace dlgkit
