// "ZK_SPLINE32": a correction curve through nine handles (inputs 0, 32, ..., 224, 255),
// interpolated with a monotone cubic so that a rising set of handles gives a rising curve.
#include "ctlcurves.h"

#include <algorithm>
#include <cmath>

namespace {

// Edits a 256-entry curve by dragging nine handles up and down. Each window owns a Spline holding
// the handle heights and the full curve. A drag changes one height and Rebuild recomputes the
// curve from all nine, while a curve set by message is stored whole and only sampled at the
// handles. Reading answers a pointer to the window's own array, so its contents follow later drags
// and it ends with the window. The parent is told once, when the button is released.
constexpr int kHandles = 9;
// The last handle sits at 255, the last index of the curve, so the final segment is 31 wide
// instead of 32.
const int kAt[kHandles] = {0, 32, 64, 96, 128, 160, 192, 224, 255};

struct Spline {
  BYTE curve[256];
  int value[kHandles];
  int dragging = -1;
};

Spline *Get(HWND w) { return reinterpret_cast<Spline *>(GetWindowLongPtrA(w, 0)); }

// Finds a slope for each handle, limits the slopes so that no segment overshoots its two handles,
// then fills the curve segment by segment with cubic Hermite pieces.
void Rebuild(Spline *s) {
  // Fritsch-Carlson slopes over the handles
  double d[kHandles - 1], m[kHandles];
  for (int k = 0; k < kHandles - 1; k++) d[k] = double(s->value[k + 1] - s->value[k]) / (kAt[k + 1] - kAt[k]);
  m[0] = d[0];
  m[kHandles - 1] = d[kHandles - 2];
  // A handle that is a peak, a valley or the edge of a flat stretch gets slope 0; otherwise
  // neighbours of 1 and 2 give 1.5.
  for (int k = 1; k < kHandles - 1; k++) m[k] = d[k - 1] * d[k] <= 0 ? 0 : (d[k - 1] + d[k]) / 2;
  for (int k = 0; k < kHandles - 1; k++) {
    // Equal neighbouring handles need both slopes at 0 to keep the stretch between them flat; this
    // also avoids dividing by 0 below.
    if (d[k] == 0) {
      m[k] = m[k + 1] = 0;
      continue;
    }
    double a = m[k] / d[k], b = m[k + 1] / d[k];
    double h = a * a + b * b;
    // Slopes relative to the segment are held within a circle of radius 3, which keeps the piece
    // monotone: 3 and 4 give h = 25 and t = 0.6, so they shrink to 1.8 and 2.4.
    if (h > 9) {
      double t = 3 / std::sqrt(h);
      m[k] = t * a * d[k];
      m[k + 1] = t * b * d[k];
    }
  }
  for (int k = 0; k < kHandles - 1; k++) {
    int x0 = kAt[k], x1 = kAt[k + 1];
    // This is the segment's width in inputs; it scales the slopes to the 0 to 1 range of t.
    double hgt = x1 - x0;
    // Neighbouring segments both write the shared handle's entry, and both give exactly the
    // handle's value there.
    for (int x = x0; x <= x1; x++) {
      double t = (x - x0) / hgt, t2 = t * t, t3 = t2 * t;
      double v = (2 * t3 - 3 * t2 + 1) * s->value[k] + (t3 - 2 * t2 + t) * hgt * m[k] +
                 (-2 * t3 + 3 * t2) * s->value[k + 1] + (t3 - t2) * hgt * m[k + 1];
      s->curve[x] = BYTE(std::clamp(int(std::lround(v)), 0, 255));
    }
  }
}

POINT HandlePoint(HWND w, const Spline *s, int k) {
  RECT r;
  GetClientRect(w, &r);
  int W = std::max<int>(1, r.right), H = std::max<int>(1, r.bottom);
  // Screen y grows downwards, so value 255 lies at y 0 and value 0 at y H.
  return POINT{kAt[k] * W / 255, H - s->value[k] * H / 255};
}

LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  Spline *s = Get(w);
  switch (m) {
    case WM_CREATE: {
      auto *n = new Spline;
      for (int i = 0; i < 256; i++) n->curve[i] = BYTE(i);
      // Handle heights equal to their inputs match the straight identity curve filled in above.
      for (int k = 0; k < kHandles; k++) n->value[k] = kAt[k];
      SetWindowLongPtrA(w, 0, reinterpret_cast<LONG_PTR>(n));
      return 0;
    }
    case WM_NCDESTROY:
      delete s;
      SetWindowLongPtrA(w, 0, 0);
      break;
    case CTLKIT_SPLINE_SETCURVE:
      if (s && lp) {
        // the curve is kept as given until a handle moves
        std::copy_n(reinterpret_cast<const BYTE *>(lp), 256, s->curve);
        // Only these nine samples feed Rebuild, so the first drag replaces the shape the given
        // curve had between the handles.
        for (int k = 0; k < kHandles; k++) s->value[k] = s->curve[kAt[k]];
        InvalidateRect(w, nullptr, TRUE);
      }
      return 0;
    case CTLKIT_CURVE_GET: return s ? reinterpret_cast<LRESULT>(s->curve) : 0;
    case WM_LBUTTONDOWN:
      if (s) {
        POINT p{short(LOWORD(lp)), short(HIWORD(lp))};
        int best = -1, dist = 1 << 30;
        for (int k = 0; k < kHandles; k++) {
          POINT h = HandlePoint(w, s, k);
          int dd = (h.x - p.x) * (h.x - p.x) + (h.y - p.y) * (h.y - p.y);
          // Squared distances are enough for finding the nearest handle; on a tie the one with the
          // lower input wins.
          if (dd < dist) dist = dd, best = k;
        }
        s->dragging = best;
        SetCapture(w);
      }
      // The press is treated as a first move, so the handle jumps to the pointer's height at once.
      [[fallthrough]];
    case WM_MOUSEMOVE:
      if (s && s->dragging >= 0) {
        RECT r;
        GetClientRect(w, &r);
        int H = std::max<int>(1, r.bottom);
        // The short cast keeps coordinates above the client area negative while the mouse is
        // captured, and the clamp then holds them at the top.
        int y = std::clamp<int>(short(HIWORD(lp)), 0, H);
        // With H 200 and y 50 the handle gets 150 * 255 / 200 = 191.
        s->value[s->dragging] = std::clamp((H - y) * 255 / H, 0, 255);
        Rebuild(s);
        InvalidateRect(w, nullptr, TRUE);
      }
      return 0;
    case WM_LBUTTONUP:
      if (s && s->dragging >= 0) {
        s->dragging = -1;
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
      if (s) {
        int W = std::max<int>(1, r.right), H = std::max<int>(1, r.bottom);
        MoveToEx(dc, 0, H - s->curve[0] * H / 255, nullptr);
        // At a width of 510, column 100 shows entry 50, and the last column shows entry 255.
        for (int x = 1; x <= W; x++) LineTo(dc, x, H - s->curve[std::min(255, x * 255 / W)] * H / 255);
        for (int k = 0; k < kHandles; k++) {
          POINT h = HandlePoint(w, s, k);
          // GDI leaves out the right and bottom edges, so + 3 makes a 5-pixel square centred on
          // the handle.
          Rectangle(dc, h.x - 2, h.y - 2, h.x + 3, h.y + 3);
        }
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
    wc.lpszClassName = CTLKIT_SPLINE32;
    RegisterClassA(&wc);
  }
  ~Registration() { UnregisterClassA(CTLKIT_SPLINE32, LvThisModule()); }
} g_registration;

}  // namespace
