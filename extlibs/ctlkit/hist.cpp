// "ZK_HIST32": a histogram of 256 counts as bars scaled to the largest count.
#include <algorithm>
#include <cstring>

#include "ctlpane.h"

namespace {

// Draws 256 counts as one-pixel bars, scaled so that the largest count fills the height. Each
// window owns a Hist, created at WM_NCCREATE, reached through the window's extra bytes and deleted
// at WM_NCDESTROY. The set message copies the counts, so the sender's array need not outlive the
// call, and the next WM_PAINT draws from that copy. A window shows only its white ground until a
// set message has both a non-zero wParam and an array.
struct Hist {
  DWORD counts[256];
  int shown;
  COLORREF colour;
};

Hist *Get(HWND w) { return reinterpret_cast<Hist *>(GetWindowLongPtrA(w, 0)); }

void Paint(HWND w, Hist *h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(w, &ps);
  RECT r;
  GetClientRect(w, &r);
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  if (h && h->shown && r.right > 0 && r.bottom > 0) {
    // Starting at 1 keeps the division below defined when all counts are 0.
    DWORD top = 1;
    for (DWORD c : h->counts) top = std::max(top, c);
    HBRUSH b = CreateSolidBrush(h->colour);
    for (int x = 0; x < r.right; ++x) {
      // In a pane 128 pixels wide, column 10 shows entry 20 and the odd entries are skipped; a
      // pane wider than 256 repeats entries.
      const int i = std::min(255, x * 256 / r.right);
      // A count of 50 with a top of 200 in 100 pixels gives a bar of 25. Working in double keeps a
      // large count times the height from overflowing.
      const int height = int(double(h->counts[i]) * r.bottom / top + 0.5);
      RECT bar = {x, r.bottom - height, x + 1, r.bottom};
      FillRect(dc, &bar, b);
    }
    DeleteObject(b);
  }
  EndPaint(w, &ps);
}

LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  Hist *h = Get(w);
  switch (m) {
    case WM_NCCREATE: {
      // The parentheses zero the counts and the shown flag, which have no initialisers of their
      // own.
      Hist *n = new Hist();
      n->colour = 0x808080;
      SetWindowLongPtrA(w, 0, LONG_PTR(n));
      break;
    }
    case WM_NCDESTROY:
      delete h;
      SetWindowLongPtrA(w, 0, 0);
      break;
    case CTLKIT_HIST_SET:
      if (!h) return 0;
      h->shown = wp && lp;
      if (lp) std::memcpy(h->counts, reinterpret_cast<const DWORD *>(lp), sizeof h->counts);
      else std::memset(h->counts, 0, sizeof h->counts);
      // No background erase is needed, since Paint fills the whole client area.
      InvalidateRect(w, nullptr, FALSE);
      return 1;
    case CTLKIT_HIST_COLOUR:
      if (h) h->colour = COLORREF(lp);
      InvalidateRect(w, nullptr, FALSE);
      return 1;
    case WM_PAINT:
      Paint(w, h);
      return 0;
  }
  return DefWindowProcA(w, m, wp, lp);
}

struct Registration {
  Registration() {
    WNDCLASSA wc{};
    // Bar heights and columns depend on the client size, so a resize has to redraw the whole pane.
    wc.style = CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = Proc;
    wc.cbWndExtra = sizeof(void *);
    wc.hInstance = LvThisModule();
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = CTLKIT_HIST32;
    RegisterClassA(&wc);
  }
  ~Registration() { UnregisterClassA(CTLKIT_HIST32, LvThisModule()); }
} g_registration;

}  // namespace
