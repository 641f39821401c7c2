// "ZK_CTL_PAL32": the cells of a palette handle in an image the parent supplies (columns
// floor(sqrt(n)), the grid resting on the bottom), picking colours, painting cells with
// Shift or the right button, swapping two entries by dragging.
#include <drawctx.h>

#include <cmath>
#include <new>

#include "internal.h"

using namespace dlgkit;
using ZkWA2000::WA;

namespace {

// One record per control, made in WM_NCCREATE, kept in the window's extra bytes and freed in
// WM_NCDESTROY. The parent must keep the image and the palette alive as long as they are set here.
struct PalCtlState {
  COLORREF colour = 0;
  WA *image = nullptr;  // not owned
  // PALCTL_PICKMODE sets 1 and PALCTL_NOPICKMODE sets 2. Only 1 lets a click pick a colour; with 0
  // or 2 the click beeps.
  int clickMode = 0;
  LONG_PTR data = 0;
  ZK_DRAWCONTEXT *dc = nullptr;
  int editable = 0;
  HPALETTE palette = nullptr;  // not owned
  // The outlined cell, -1 for none. It may change only between two Outline calls or together with
  // a repaint, otherwise the old outline stays on the screen.
  int current = -1;
  // The cell that was current once the left button had gone down; -1 outside a drag.
  int dragStart = -1;
};

HCURSOR g_pipe = nullptr, g_pen = nullptr;

PalCtlState *PalSt(HWND w) { return reinterpret_cast<PalCtlState *>(GetWindowLongPtrA(w, 0)); }

struct Geometry {
  int n = 0, cols = 0, rows = 0, w = 0, h = 0;
};

// 20 entries in a client area of 100 x 100 give 4 columns, 5 rows and cells of 25 x 20. Without a
// palette, or with an empty one, every field is 0, so an index has to be checked against n before
// anything divides by cols.
Geometry Geo(HWND win, const PalCtlState *s) {
  Geometry g;
  g.n = s->palette ? int(GetPaletteEntries(s->palette, 0, 0, nullptr)) : 0;
  if (g.n <= 0) return Geometry{};
  RECT c;
  GetClientRect(win, &c);
  g.cols = int(std::floor(std::sqrt(double(g.n))));
  if (g.cols < 1) g.cols = 1;
  g.rows = (g.n + g.cols - 1) / g.cols;
  g.w = c.right / g.cols;
  g.h = c.bottom / g.rows;
  return g;
}

// Image rectangle of entry i (inclusive bounds, row 0 at the bottom).
void CellImageRect(const Geometry &g, int i, int &x0, int &x1, int &y0, int &y1) {
  // With that grid of 4 x 5 cells, entry 5 is in r 1 and covers x 25..49 and y 61..80. Entry 0
  // covers y 81..100: y1 can equal the image height, which is why DrawCell cuts the rectangle to
  // the image.
  const int r = i / g.cols;
  x0 = (i % g.cols) * g.w, x1 = x0 + g.w - 1;
  y1 = (g.rows - r) * g.h, y0 = y1 - g.h + 1;
}

int IndexAt(const Geometry &g, POINT p) {
  // When the window is too small and a cell has no width or height, its bounds cross and no entry
  // matches, so the result is -1.
  for (int i = 0; i < g.n; ++i) {
    int x0, x1, y0, y1;
    CellImageRect(g, i, x0, x1, y0, y1);
    if (p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1) return i;
  }
  return -1;
}

RECT CellWindowRect(const PalCtlState *s, const Geometry &g, int i) {
  int x0, x1, y0, y1;
  CellImageRect(g, i, x0, x1, y0, y1);
  RECT r = {x0, y0, x1 + 1, y1 + 1};
  // The draw context's transform turns the y axis over, so top and bottom can come back exchanged;
  // the swaps below restore the order that InflateRect and the outline rely on.
  if (s->dc) s->dc->WAToClientRect(r, XF_POINT);
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

bool Is24(const PalCtlState *s) { return s->image && s->image->GetType() == 16; }

// Draws one cell with its palette colour into the image and repaints it at once.
void DrawCell(HWND win, PalCtlState *s, const Geometry &g, int i) {
  // The loop below writes three bytes per pixel in the order blue, green, red, which fits only the
  // 24-bit type.
  if (!Is24(s) || i < 0 || i >= g.n) return;
  PALETTEENTRY e = {};
  GetPaletteEntries(s->palette, UINT(i), 1, &e);
  int x0, x1, y0, y1;
  CellImageRect(g, i, x0, x1, y0, y1);
  const int W = s->image->GetW(), H = s->image->GetH();
  {
    // The inner block ends the pixel access before the draw context is told that the image bits
    // have changed.
    WAPIX pix(s->image, 1);
    for (int y = std::max(0, y0); y <= std::min(H - 1, y1); ++y) {
      BYTE *row = pix.GetAccessToRow(y);
      if (!row) continue;
      for (int x = std::max(0, x0); x <= std::min(W - 1, x1); ++x)
        row[3 * x] = e.peBlue, row[3 * x + 1] = e.peGreen, row[3 * x + 2] = e.peRed;
    }
  }
  RECT img = {x0, y0, x1 + 1, y1 + 1};
  if (s->dc) s->dc->InvalidateImageBits(&img);
  RECT wr = CellWindowRect(s, g, i);
  // The outline lies one pixel outside the cell, so the repainted area grows by one pixel to bring
  // it back too.
  InflateRect(&wr, 1, 1);
  InvalidateRect(win, &wr, FALSE);
  UpdateWindow(win);
}

// The outline of the current cell, in inverting mode (drawing it twice removes it).
void Outline(HWND win, PalCtlState *s, const Geometry &g, HDC given = nullptr) {
  if (s->current < 0 || s->current >= g.n) return;
  RECT r = CellWindowRect(s, g, s->current);
  HDC dc = given ? given : GetDC(win);
  int old = SetROP2(dc, R2_XORPEN);
  HPEN white = CreatePen(PS_SOLID, 1, RGB(255, 255, 255)), grey = CreatePen(PS_SOLID, 1, RGB(92, 92, 92));
  HGDIOBJ prev = SelectObject(dc, white);
  // No pixel may be touched twice, or the second XOR would cancel the first. LineTo leaves out its
  // end point: the white line therefore runs to rr + 1 to include the corner, and the grey one
  // starts at t + 1 below it.
  const int l = r.left - 1, t = r.top - 1, rr = r.right, b = r.bottom;
  MoveToEx(dc, l, b, nullptr);
  LineTo(dc, l, t);
  LineTo(dc, rr + 1, t);
  SelectObject(dc, grey);
  MoveToEx(dc, rr, t + 1, nullptr);
  LineTo(dc, rr, b);
  LineTo(dc, l, b);
  // The pens can be deleted only after the earlier one is selected back into the context.
  SelectObject(dc, prev);
  DeleteObject(white);
  DeleteObject(grey);
  SetROP2(dc, old);
  if (!given) ReleaseDC(win, dc);
}

POINT ToImage(const PalCtlState *s, LPARAM lp) {
  // The casts to short keep positions left of or above the client area negative instead of turning
  // them into large numbers.
  POINT p = {short(LOWORD(lp)), short(HIWORD(lp))};
  if (s->dc) s->dc->ClientToWA(p, XF_POINT);
  return p;
}

// Makes the cell under an image point current. The parent is told the index on each call, also
// when it is unchanged, and gets -1 off the cells. The first Outline removes the old frame while
// current still names it, the second draws the new one.
void Track(HWND win, PalCtlState *s, POINT ip) {
  Geometry g = Geo(win, s);
  const int idx = Is24(s) ? IndexAt(g, ip) : -1;
  PostMessageA(GetParent(win), PALCTL_INDEX, WPARAM(idx), 0);
  if (idx < 0 || idx == s->current) return;
  Outline(win, s, g);
  s->current = idx;
  Outline(win, s, g);
}

// Writes the chosen colour straight into the palette handle the parent supplied, then into the
// image. The parent hears of it through SendMessage, so it has dealt with the change before this
// returns.
void PaintCell(HWND win, PalCtlState *s, POINT ip) {
  Geometry g = Geo(win, s);
  const int idx = Is24(s) ? IndexAt(g, ip) : -1;
  if (idx < 0) return;
  PALETTEENTRY e = {GetRValue(s->colour), GetGValue(s->colour), GetBValue(s->colour), 0};
  SetPaletteEntries(s->palette, UINT(idx), 1, &e);
  DrawCell(win, s, g, idx);
  SendMessageA(GetParent(win), PALCTL_CHANGED, 1, 0);
}

// For the types with a palette, the first value read is an index that is looked up in the image's
// own palette, not in the control's. Any other type except 16 clears ok and gives 0. The image
// must not be null.
COLORREF ColourAt(PalCtlState *s, POINT ip, bool &ok) {
  ok = true;
  const int type = s->image->GetType();
  WORD a = 0, b = 0, c = 0;
  WAPIX pix(s->image, 0);
  if (type == 4 || type == 2 || type == 1 || type == 8) {
    pix.GetPixel(ip.x, ip.y, &a, &b, &c);
    PALETTEENTRY e = {};
    s->image->GetPaletteEntries(a, 1, &e);
    return RGB(e.peRed, e.peGreen, e.peBlue);
  }
  if (type == 16) {
    pix.GetPixel(ip.x, ip.y, &a, &b, &c);
    return RGB(a, b, c);
  }
  ok = false;
  return 0;
}

void FrameLines(HWND w, bool focus) {
  if (GetWindowLongA(w, GWL_STYLE) & WS_BORDER) DrawFocusFrame(w, focus);
}

// The cursor belongs to the window class, so the change reaches every control of that class.
// SetCursor is called as well because the class cursor would otherwise show only after the next
// mouse move.
void SetShiftCursor(HWND w, PalCtlState *s, bool down) {
  if (!s->editable) return;
  HCURSOR c = down ? g_pen : g_pipe;
  SetClassLongPtrA(w, GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(c));
  POINT p;
  GetCursorPos(&p);
  if (WindowFromPoint(p) == w) SetCursor(c);
}

LRESULT CALLBACK PalCtlProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  PalCtlState *s = PalSt(w);
  switch (m) {
    // Returning FALSE stops the creation of the window. On success the message still goes on to
    // DefWindowProc, which has its own work to do here.
    case WM_NCCREATE: {
      auto *st = new (std::nothrow) PalCtlState;
      if (!st) return FALSE;
      SetWindowLongPtrA(w, 0, reinterpret_cast<LONG_PTR>(st));
      // the class is registered while the library starts, before its resources can be
      // found: the cursors are loaded with the first control
      if (!g_pen) g_pen = LoadCursorA(g_resModule, "TRPEN");
      if (!g_pipe && (g_pipe = LoadCursorA(g_resModule, "PIPE")) != nullptr) SetClassLongPtrA(w, GCLP_HCURSOR, LONG_PTR(g_pipe));
      break;
    }
    case WM_NCDESTROY:
      if (s) {
        delete s->dc;
        delete s;
        SetWindowLongPtrA(w, 0, 0);
      }
      break;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_PAINT: {
      HRGN upd = CreateRectRgn(0, 0, 0, 0);
      // BeginPaint empties the update region, so it is copied before that.
      GetUpdateRgn(w, upd, FALSE);
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      if (s && s->dc) s->dc->Draw(dc, upd, w, GetFocus() != w, 1, nullptr);
      // The paint context is clipped to the update region, so the XOR outline falls only on pixels
      // that are being repainted and stays whole where it was already visible.
      if (s) Outline(w, s, Geo(w, s), dc);
      DeleteObject(upd);
      EndPaint(w, &ps);
      return 0;
    }
    case WM_NCPAINT: {
      LRESULT r = DefWindowProcA(w, m, wp, lp);
      FrameLines(w, GetFocus() == w);
      return r;
    }
    case WM_SETFOCUS:
      if (s && s->dc && !IsIconic(w)) s->dc->QueryNewPalette(w);
      FrameLines(w, true);
      if (s) InvalidateRect(w, nullptr, FALSE);
      return 0;
    case WM_KILLFOCUS:
      FrameLines(w, false);
      if (s) InvalidateRect(w, nullptr, FALSE);
      return 0;
    case WM_QUERYNEWPALETTE:
      return s && s->dc && !IsIconic(w) ? s->dc->QueryNewPalette(w) : 0;
    case WM_PALETTECHANGED:
      // The control ignores the change it caused itself; answering it could go round without end.
      if (s && s->dc && reinterpret_cast<HWND>(wp) != w) s->dc->PaletteChanged(w);
      return 0;
    case PALCTL_SETIMAGE:
      if (!s) return 0;
      // The draw context was made for the old image, so it goes first. The old image itself is
      // left to the parent. A null image leaves the control without a draw context, which the
      // other messages test for.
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
    case PALCTL_GETIMAGE: return s ? reinterpret_cast<LRESULT>(s->image) : 0;
    case PALCTL_GETCOLOR: return s ? LRESULT(s->colour) : 0;
    case PALCTL_SETCOLOR: if (s) s->colour = COLORREF(lp); return 0;
    case PALCTL_PICKMODE: if (s) s->clickMode = 1; return 0;
    case PALCTL_NOPICKMODE: if (s) s->clickMode = 2; return 0;
    case PALCTL_GETDATA: return s ? s->data : 0;
    case PALCTL_SETDATA: if (s) s->data = LONG_PTR(wp); return 0;
    case PALCTL_SETEDITABLE:
      if (s) s->editable = wp != 0, InvalidateRect(w, nullptr, TRUE);
      return 0;
    case PALCTL_SETPALETTE:
      if (s) {
        s->palette = reinterpret_cast<HPALETTE>(wp);
        // An index into the old palette may not exist in the new one. The cells in the image are
        // not rewritten here; that happens in DrawCell, one cell at a time.
        s->current = -1;
        InvalidateRect(w, nullptr, TRUE);
      }
      return 0;
    case PALCTL_GETPALETTE: return s ? reinterpret_cast<LRESULT>(s->palette) : 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {  // a second click in place is a click too
      if (!s) return 0;
      POINT ip = ToImage(s, lp);
      // Painting does not start a drag: dragStart is left as it is.
      if ((wp & MK_SHIFT) || GetKeyState(VK_SHIFT) < 0) {
        Track(w, s, ip);
        PaintCell(w, s, ip);
        return 0;
      }
      Track(w, s, ip);
      s->dragStart = s->current;
      if (s->image && s->clickMode == 1) {
        bool ok = true;
        COLORREF c = ColourAt(s, ip, ok);
        if (!ok) MessageBeep(MB_OK);
        s->colour = c;
        PostMessageA(GetParent(w), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(w), 0), reinterpret_cast<LPARAM>(w));
      } else {
        MessageBeep(MB_OK);
      }
      if (GetFocus() != w) SetFocus(w);
      return 0;
    }
    case WM_MOUSEMOVE:
      // Only the left button alone drags. Track keeps moving current, so at release it names the
      // cell to swap with.
      if (s && (wp & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) == MK_LBUTTON) Track(w, s, ToImage(s, lp));
      return 0;
    case WM_LBUTTONUP:
      if (s && s->dragStart >= 0 && s->current >= 0 && s->palette) {
        Geometry g = Geo(w, s);
        // Both indices are checked again because the palette's size is read anew here. Dragging
        // from 3 to 7 gives entry 3 the colour of 7 and the reverse; both are read before either
        // is written.
        if (s->dragStart < g.n && s->current < g.n) {
          PALETTEENTRY a = {}, b = {};
          GetPaletteEntries(s->palette, UINT(s->dragStart), 1, &a);
          GetPaletteEntries(s->palette, UINT(s->current), 1, &b);
          SetPaletteEntries(s->palette, UINT(s->dragStart), 1, &b);
          SetPaletteEntries(s->palette, UINT(s->current), 1, &a);
          DrawCell(w, s, g, s->dragStart);
          DrawCell(w, s, g, s->current);
          SendMessageA(GetParent(w), PALCTL_CHANGED, 1, 0);
        }
      }
      // Reset even when nothing was swapped, so that a release without a press does nothing.
      if (s) s->dragStart = -1;
      return 0;
    case WM_RBUTTONDOWN:
      if (s && s->editable) {
        POINT ip = ToImage(s, lp);
        PaintCell(w, s, ip);
        Track(w, s, ip);
      }
      return 0;
    case WM_KEYDOWN:
      // Bit 30 is set while the key was already down, so the automatic repeats are skipped.
      if (s && wp == VK_SHIFT && !(lp & 0x40000000)) SetShiftCursor(w, s, true);
      return 0;
    case WM_KEYUP:
      if (s && wp == VK_SHIFT) SetShiftCursor(w, s, false);
      return 0;
  }
  return DefWindowProcA(w, m, wp, lp);
}

}  // namespace

namespace dlgkit {

// The extra bytes hold the state pointer and start as zero, so PalSt gives null until WM_NCCREATE
// has stored it. Without CS_DBLCLKS no double-click message would arrive. Cursors not found here
// are loaded with the first control.
BOOL RegisterPalCtl(HINSTANCE inst) {
  g_pipe = LoadCursorA(inst, "PIPE");
  g_pen = LoadCursorA(inst, "TRPEN");
  WNDCLASSA wc = {};
  wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS | CS_GLOBALCLASS;
  wc.lpfnWndProc = PalCtlProc;
  wc.cbWndExtra = sizeof(void *);
  wc.hInstance = inst;
  wc.hCursor = g_pipe;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = "ZK_CTL_PAL32";
  return RegisterClassA(&wc) != 0;
}

void UnregisterPalCtl(HINSTANCE inst) {
  UnregisterClassA("ZK_CTL_PAL32", inst);
  if (g_pipe) DestroyCursor(g_pipe);
  if (g_pen) DestroyCursor(g_pen);
  g_pipe = g_pen = nullptr;
}

}  // namespace dlgkit
