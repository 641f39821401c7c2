// "ZK_SLIDER32": a level slider with a black and a white thumb over one range.
#include <algorithm>

#include "ctlpane.h"

namespace {

// Shows two thumbs over one range and lets the user drag either. Each window owns a Slider, made
// at WM_NCCREATE and deleted at WM_NCDESTROY; index 0 is the black thumb and 1 the white one. XOf
// and ValueAt convert between positions and pixels for painting, hit testing and dragging, and
// must stay in step. Positions are kept within low and high, but the thumbs may pass each other.
// The parent hears of drags only, not of positions set by message.
struct Slider {
  int low = 0, high = 255;
  int pos[2] = {0, 255};
  COLORREF colour[2] = {0x000000, 0xFFFFFF};
  int dragging = -1;
};

Slider *Get(HWND w) { return reinterpret_cast<Slider *>(GetWindowLongPtrA(w, 0)); }

// Other thumb numbers give -1, which the callers must reject before using it as an index.
int Thumb(WPARAM wp) { return wp == CTLKIT_SLIDER_WHITE ? 1 : wp == CTLKIT_SLIDER_BLACK ? 0 : -1; }

// The client x of a position and back; the thumbs are 4 pixels either side of their x.
int XOf(HWND w, const Slider *s, int v) {
  RECT r;
  GetClientRect(w, &r);
  // Four pixels on each side and the thumb's own column are left free. At a width of 264 the span
  // is 255, so with the range 0 to 255 position 100 lies at x 104.
  const int span = std::max(1, int(r.right) - 9), range = std::max(1, s->high - s->low);
  return 4 + (v - s->low) * span / range;
}
int ValueAt(HWND w, const Slider *s, int x) {
  RECT r;
  GetClientRect(w, &r);
  const int span = std::max(1, int(r.right) - 9), range = std::max(1, s->high - s->low);
  // Half the span is added to round to the nearest position: width 109, range 0 to 255 and x 54
  // give (50 * 255 + 50) / 100 = 128. The clamp covers a captured pointer outside the control.
  return std::clamp(s->low + ((x - 4) * range + span / 2) / span, s->low, s->high);
}

void Tell(HWND w, Slider *s, int code, int thumb) {
  // The message carries no position; the parent can ask for it with WM_USER while handling the
  // notice.
  SendMessageA(GetParent(w), WM_HSCROLL, MAKEWPARAM(code, thumb), LPARAM(w));
  (void)s;
}

LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  Slider *s = Get(w);
  switch (m) {
    case WM_NCCREATE:
      SetWindowLongPtrA(w, 0, LONG_PTR(new Slider()));
      break;
    case WM_NCDESTROY:
      delete s;
      SetWindowLongPtrA(w, 0, 0);
      break;
    case CTLKIT_SLIDER_SETRANGE:
      if (!s) return 0;
      s->low = short(LOWORD(lp));
      // The range is at least one wide: a request for 10 to 10 becomes 10 to 11.
      s->high = std::max(s->low + 1, int(short(HIWORD(lp))));
      // Thumbs left outside the new range move to its nearest end, without a notice.
      for (int &p : s->pos) p = std::clamp(p, s->low, s->high);
      InvalidateRect(w, nullptr, TRUE);
      return 1;
    case CTLKIT_SLIDER_SETPOS: {
      const int t = Thumb(wp);
      if (!s || t < 0) return 0;
      s->pos[t] = std::clamp(int(lp), s->low, s->high);
      InvalidateRect(w, nullptr, TRUE);
      return 1;
    }
    case CTLKIT_SLIDER_SETCOLOUR: {
      const int t = Thumb(wp);
      if (!s || t < 0) return 0;
      s->colour[t] = COLORREF(lp);
      InvalidateRect(w, nullptr, TRUE);
      return 1;
    }
    case WM_USER: {
      const int t = Thumb(wp);
      return s && t >= 0 ? s->pos[t] : 0;
    }
    case WM_LBUTTONDOWN: {
      if (!s) return 0;
      const int x = short(LOWORD(lp));
      const int d0 = std::abs(x - XOf(w, s, s->pos[0])), d1 = std::abs(x - XOf(w, s, s->pos[1]));
      // The nearer thumb is taken. When both share a spot, a press to its right takes the white
      // one and any other press the black one.
      s->dragging = d1 < d0 || (d1 == d0 && x > XOf(w, s, s->pos[1])) ? 1 : 0;
      SetCapture(w);
      // The thumb jumps to the pointer at the press, so a plain click already moves it and is
      // reported as tracking.
      s->pos[s->dragging] = ValueAt(w, s, x);
      InvalidateRect(w, nullptr, TRUE);
      Tell(w, s, SB_THUMBTRACK, s->dragging);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s && s->dragging >= 0) {
        s->pos[s->dragging] = ValueAt(w, s, short(LOWORD(lp)));
        InvalidateRect(w, nullptr, TRUE);
        Tell(w, s, SB_THUMBTRACK, s->dragging);
      }
      return 0;
    case WM_LBUTTONUP:
      if (s && s->dragging >= 0) {
        // Kept aside because dragging is reset before the end notice names the thumb.
        const int t = s->dragging;
        s->pos[t] = ValueAt(w, s, short(LOWORD(lp)));
        s->dragging = -1;
        ReleaseCapture();
        Tell(w, s, SB_ENDSCROLL, t);
      }
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      RECT r;
      GetClientRect(w, &r);
      FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
      if (s)
        for (int t = 0; t < 2; ++t) {
          // The white thumb is drawn second and so covers the black one where they overlap.
          const int x = XOf(w, s, s->pos[t]);
          HBRUSH b = CreateSolidBrush(s->colour[t]);
          HGDIOBJ old = SelectObject(dc, b);
          POINT tri[3] = {{x, 0}, {x - 4, int(r.bottom) - 1}, {x + 4, int(r.bottom) - 1}};
          Polygon(dc, tri, 3);
          // The brush must be out of the device context before it is deleted.
          SelectObject(dc, old);
          DeleteObject(b);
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
    wc.style = CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = Proc;
    wc.cbWndExtra = sizeof(void *);
    wc.hInstance = LvThisModule();
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = CTLKIT_SLIDER32;
    RegisterClassA(&wc);
  }
  ~Registration() { UnregisterClassA(CTLKIT_SLIDER32, LvThisModule()); }
} g_registration;

}  // namespace
