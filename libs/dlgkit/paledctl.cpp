// "ZK_CTL_PALEDIT32": up to 256 colour cells in a grid of rows = floor(sqrt(n) + 0.5) and
// columns = ceil(n / rows), drawn into a 24-bit work area of the client size through a
// draw context, with a current cell moved by the mouse and the arrow keys.
#include <drawctx.h>

#include <cmath>
#include <new>

#include "internal.h"

using namespace dlgkit;
using ZkWA2000::WA;

namespace {

// The pointer to this record is stored only after image and draw context both exist, so a handler
// that finds a record may use the two without a test.
struct PalEditCtlState {
  WA *image = nullptr;
  HWND window = nullptr;
  ZK_DRAWCONTEXT *dc = nullptr;
  UINT count = 0;
  PALETTEENTRY entries[256] = {};
  // Stays within 0 .. count - 1, and is 0 when there are no entries.
  int current = 0;
};

PalEditCtlState *PalEdSt(HWND w) { return reinterpret_cast<PalEditCtlState *>(GetWindowLongPtrA(w, 0)); }

// 20 entries give 4 rows (4.47 + 0.5 rounded down) and 5 columns. 21 entries give 5 rows and 5
// columns, so four places stay empty at the end. From one entry up, rows is at least 1 and the
// division is defined.
void Grid(UINT n, int &rows, int &cols) {
  if (n == 0) {
    rows = cols = 0;
    return;
  }
  rows = int(std::floor(std::sqrt(double(n)) + 0.5));
  cols = int((n + UINT(rows) - 1) / UINT(rows));
}

// Rounds up, for a not negative and b positive.
int CeilDiv(long long a, long long b) { return int((a + b - 1) / b); }

// The window rectangle of entry i.
RECT CellRect(const PalEditCtlState *s, int i) {
  // Edges are rounded up here because EntryAt and Redraw round down; only so do they agree on each
  // pixel. With a width of 100 and 3 columns the second cell starts at 34: 33 * 3 / 100 is 0 and
  // 34 * 3 / 100 is 1. The count must not be 0, since cols is a divisor.
  int rows, cols;
  Grid(s->count, rows, cols);
  const int W = s->image->GetW(), H = s->image->GetH();
  const int c = i % cols, r = i / cols;
  return RECT{CeilDiv(1LL * c * W, cols), CeilDiv(1LL * r * H, rows), CeilDiv(1LL * (c + 1) * W, cols),
              CeilDiv(1LL * (r + 1) * H, rows)};
}

// Entry under a window point (may be at or above the count), -1 outside the grid.
int EntryAt(const PalEditCtlState *s, int x, int y) {
  int rows, cols;
  Grid(s->count, rows, cols);
  const int W = s->image->GetW(), H = s->image->GetH();
  if (!rows || x < 0 || y < 0 || x >= W || y >= H) return -1;
  return int(1LL * y * rows / H) * cols + int(1LL * x * cols / W);
}

// Writes window rows into image rows (row 0 at the bottom): one cell, or all of them.
void Redraw(PalEditCtlState *s, int only) {
  const int W = s->image->GetW(), H = s->image->GetH();
  if (W <= 0 || H <= 0) return;
  HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  RECT area = {0, 0, W, H};
  if (only >= 0 && s->count > 0) area = CellRect(s, only);
  int rows, cols;
  Grid(s->count, rows, cols);
  {
    WAPIX pix(s->image, 1);
    for (int y = area.top; y < area.bottom; ++y) {
      // The image is stored bottom up: with a height of 100, window row 0 goes to image row 99.
      BYTE *row = pix.GetAccessToRow(H - 1 - y);
      if (!row) continue;
      const int rowIndex = rows ? int(1LL * y * rows / H) : 0;
      for (int x = area.left; x < area.right; ++x) {
        BYTE *p = row + 3 * x;
        const int e = rows ? rowIndex * cols + int(1LL * x * cols / W) : -1;
        // Places at or above the count, and the whole area when there are no entries, become
        // black.
        if (e >= 0 && UINT(e) < s->count) p[0] = s->entries[e].peBlue, p[1] = s->entries[e].peGreen, p[2] = s->entries[e].peRed;
        else p[0] = p[1] = p[2] = 0;
      }
    }
  }
  // The same area in image rows: window rows 0..24 of 100 are image rows 75..99, given as 75 and
  // 100.
  RECT img = {area.left, H - area.bottom, area.right, H - area.top};
  s->dc->InvalidateImageBits(&img);
  InvalidateRect(s->window, &area, FALSE);
  SetCursor(old);
}

// Selects index i (clamped); false when it did not move.
bool Select(PalEditCtlState *s, int i, bool repaint) {
  // With no entries the two clamps end at 0, which current already is, so nothing is posted.
  const int n = int(s->count);
  if (i >= n) i = n - 1;
  if (i < 0) i = 0;
  if (i == s->current) return false;
  const int old = s->current;
  s->current = i;
  if (n > 0) {
    // After the count has shrunk the old index may lie beyond it and has no cell left to repaint.
    if (old >= 0 && old < n) {
      RECT r = CellRect(s, old);
      InvalidateRect(s->window, &r, FALSE);
    }
    RECT r = CellRect(s, i);
    InvalidateRect(s->window, &r, FALSE);
  }
  if (repaint) UpdateWindow(s->window);
  HWND parent = GetParent(s->window);
  // Code 1 tells the parent that the current cell has moved. It is posted, so the parent reads the
  // new index later through PALEDITCTL_GETCURSEL.
  PostMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(s->window), 1), reinterpret_cast<LPARAM>(s->window));
  return true;
}

// Code 0 reports a double click or the space bar, as distinct from the code 1 of a mere move.
void PostCode0(HWND w) {
  PostMessageA(GetParent(w), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(w), 0), reinterpret_cast<LPARAM>(w));
}

LRESULT CALLBACK PalEditCtlProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  PalEditCtlState *s = PalEdSt(w);
  switch (m) {
    case WM_CREATE: {
      RECT c;
      GetClientRect(w, &c);
      auto *st = new (std::nothrow) PalEditCtlState;
      if (!st) return -1;
      st->window = w;
      // The picture takes the client size at creation, but at least 1 x 1. The cell positions are
      // calculated from this size, not from the window's later one.
      st->image = new WA(16, c.right > 0 ? c.right : 1, c.bottom > 0 ? c.bottom : 1, nullptr, true);
      st->dc = st->image ? WACreateDrawContext(st->image, nullptr) : nullptr;
      // Returning -1 makes the creation of the window fail, so what was made so far is given back
      // here.
      if (!st->dc) {
        if (st->image) st->image->Release();
        delete st;
        return -1;
      }
      const int W = st->image->GetW(), H = st->image->GetH();
      st->dc->SetXF(ZKXFORM(XFFACT(0, W, 0, W), XFFACT(0, H, H, 0)), 0);
      SetWindowLongPtrA(w, 0, reinterpret_cast<LONG_PTR>(st));
      Redraw(st, -1);
      return 0;
    }
    case WM_DESTROY:
      if (s) {
        // The draw context goes before the image it was made for. Clearing the pointer afterwards
        // makes later messages find no record.
        delete s->dc;
        s->image->Release();
        delete s;
        SetWindowLongPtrA(w, 0, 0);
      }
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_PAINT: {
      HRGN upd = CreateRectRgn(0, 0, 0, 0);
      GetUpdateRgn(w, upd, FALSE);
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      if (s) {
        s->dc->Draw(dc, upd, w, GetFocus() != w, 0, nullptr);
        if (s->count > 0 && s->current >= 0 && UINT(s->current) < s->count) {
          // The frame is drawn into the window and not into the image, so moving it needs only a
          // repaint of the two cells. Black outside and white inside keep it visible on any
          // colour.
          RECT r = CellRect(s, s->current);
          HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
          HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
          FrameRect(dc, &r, black);
          InflateRect(&r, -1, -1);
          FrameRect(dc, &r, white);
        }
      }
      DeleteObject(upd);
      EndPaint(w, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      // Reports the background as erased, which avoids flicker before the picture is drawn over
      // it.
      return 1;
    case PALEDITCTL_SETCOUNT:
      if (!s) return 0;
      // The limit is the size of the entries array. Going from 256 to 16 with cell 200 current
      // moves it to 15 and posts code 1; a count of 0 resets it without a message. Colours beyond
      // a smaller count are kept.
      s->count = UINT(wp) > 256 ? 256 : UINT(wp);
      if (s->count == 0) s->current = 0;
      else if (s->current >= int(s->count)) Select(s, int(s->count) - 1, false);
      Redraw(s, -1);
      return 0;
    case PALEDITCTL_SETENTRIES: {
      const PALEDITRANGE *r = reinterpret_cast<const PALEDITRANGE *>(lp);
      if (!s || !r || r->first < 0 || UINT(r->first) > s->count) return 0;
      int copied = 0;
      // Copying stops at the count: with 16 entries, a range of 5 from 14 on sets only 14 and 15.
      for (int i = r->first; copied < r->number && UINT(i) < s->count && r->entries; ++i, ++copied)
        s->entries[i] = r->entries[copied];
      Redraw(s, r->number == 1 ? r->first : -1);
      return 0;
    }
    case PALEDITCTL_GETCURSEL:
      return s ? s->current : 0;
    case PALEDITCTL_SETCURSEL:
      if (s) Select(s, int(wp), true);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (!s) return 0;
      const int e = EntryAt(s, short(LOWORD(lp)), short(HIWORD(lp)));
      // The empty places at the end of the grid are refused as well, for instance 21 to 24 with 21
      // entries.
      if (e < 0 || UINT(e) >= s->count) {
        MessageBeep(MB_ICONHAND);
        return 0;
      }
      Select(s, e, false);
      if (m == WM_LBUTTONDBLCLK) PostCode0(w);
      return 0;
    }
    case WM_KEYDOWN: {
      if (!s) return 0;
      int rows, cols, step = 0;
      Grid(s->count, rows, cols);
      switch (wp) {
        case VK_LEFT: step = -1; break;
        case VK_RIGHT: step = 1; break;
        case VK_UP: step = -cols; break;
        case VK_DOWN: step = cols; break;
        case VK_SPACE: PostCode0(w); return 0;
        default: return DefWindowProcA(w, m, wp, lp);
      }
      // Select clamps the target. With 20 entries in 5 columns, Up from 3 goes to 0 and Down from
      // 17 goes to 19; the beep comes only when the cell does not move at all.
      if (!Select(s, s->current + step, true)) MessageBeep(MB_ICONHAND);
      return 0;
    }
    case WM_MOUSEACTIVATE:
      SetFocus(w);
      return MA_ACTIVATE;
    case WM_SETFOCUS:
      SendMessageA(w, WM_QUERYNEWPALETTE, 0, 0);
      // The picture is drawn with a different argument with and without the focus, so a change of
      // focus repaints it all.
      if (s) InvalidateRect(w, nullptr, FALSE);
      return 0;
    case WM_KILLFOCUS:
      if (s) InvalidateRect(w, nullptr, FALSE);
      return 0;
    case WM_QUERYNEWPALETTE:
      return s && !IsIconic(w) ? s->dc->QueryNewPalette(w) : 0;
    case WM_PALETTECHANGED:
      if (s && reinterpret_cast<HWND>(wp) != w) s->dc->PaletteChanged(w);
      return 0;
  }
  return DefWindowProcA(w, m, wp, lp);
}

}  // namespace

namespace dlgkit {

// The class reserves room for the state pointer, zero until WM_CREATE has succeeded. CS_DBLCLKS is
// needed for the double click that posts code 0.
BOOL RegisterPalEditCtl(HINSTANCE inst) {
  WNDCLASSA wc = {};
  wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
  wc.lpfnWndProc = PalEditCtlProc;
  wc.cbWndExtra = sizeof(void *);
  wc.hInstance = inst;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = "ZK_CTL_PALEDIT32";
  return RegisterClassA(&wc) != 0;
}

void UnregisterPalEditCtl(HINSTANCE inst) { UnregisterClassA("ZK_CTL_PALEDIT32", inst); }

}  // namespace dlgkit
