// "ZK_SPLINE32EX": the Curves tool's curve editor, in spline, freehand and linear style,
// with a histogram behind the curve; ordinals 41 to 45.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ctlpane.h"

namespace {

// Keeps a 256-entry curve for each window and lets the mouse reshape it in one of three styles: 0
// fits a cubic through nine handles, 1 draws freehand, 2 runs a line through two points packed in
// a DWORD. A button press chooses what is dragged and then runs as the first move; moves rewrite
// the curve, and the release sends the result to the parent. The window procedure and the
// functions called from outside share one heap object, whose pointer sits in the window's extra
// bytes. Those functions repaint but do not notify the parent.
constexpr int kHandles = 9;
// Handles stand 32 entries apart except the last, which sits on the final entry, 255, so that
// segment is only 31 wide.
const int kAt[kHandles] = {0, 32, 64, 96, 128, 160, 192, 224, 255};

struct SplineEx {
  BYTE curve[256];
  // Low byte to high: x and y of the black point, then x and y of the white point. This default is
  // (0,0) to (255,255), the identity line.
  DWORD word = 0xFFFF0000u;
  int style = 0;
  COLORREF colour = 0;
  DWORD hist[256] = {};
  int histShown = 0;
  int dragging = -1;  // spline: the handle; linear: 0 black point, 1 white point; freehand: 0
  // The previous point of a freehand stroke; a negative lastX means the stroke has no point yet.
  int lastX = -1, lastY = -1;
};

SplineEx *Get(HWND w) { return reinterpret_cast<SplineEx *>(GetWindowLongPtrA(w, 0)); }

int Clamp255(int v) { return std::clamp(v, 0, 255); }

// With black point (50,0) and white point (200,255), entry 125 is (125*255 - 50*255) / 150 = 127.
// Entries outside the two points follow the same line and are clamped.
void LineCurve(DWORD word, BYTE *curve) {
  int x0 = word & 255, y0 = (word >> 8) & 255, x1 = (word >> 16) & 255, y1 = int(word >> 24);
  // Points that coincide at either edge are moved one apart. Equal x elsewhere makes a step, since
  // the slope would divide by zero: with both at 100, entries below 100 are 0 and the rest y1.
  if (x0 == 0 && x1 == 0) x1 = 1;
  if (x0 == 255 && x1 == 255) x0 = 254;
  if (y0 == 0 && y1 == 0) y1 = 1;
  if (y0 == 255 && y1 == 255) y0 = 254;
  if (x0 == x1) {
    for (int i = 0; i < 256; ++i) curve[i] = BYTE(i < x0 ? 0 : y1);
    return;
  }
  for (int i = 0; i < 256; ++i) curve[i] = BYTE(Clamp255(y0 + (i * (y1 - y0) - x0 * (y1 - y0)) / (x1 - x0)));
}

// The spline through the nine handles taken from the curve (a monotone cubic).
void SplineThrough(BYTE *curve, const int *value) {
  double d[kHandles - 1], m[kHandles];
  for (int k = 0; k < kHandles - 1; k++) d[k] = double(value[k + 1] - value[k]) / (kAt[k + 1] - kAt[k]);
  m[0] = d[0];
  m[kHandles - 1] = d[kHandles - 2];
  // Where the slope changes sign or is flat the tangent is zero, so the curve levels out at a peak
  // or dip instead of running past it.
  for (int k = 1; k < kHandles - 1; k++) m[k] = d[k - 1] * d[k] <= 0 ? 0 : (d[k - 1] + d[k]) / 2;
  for (int k = 0; k < kHandles - 1; k++) {
    const int x0 = kAt[k], x1 = kAt[k + 1];
    const double h = x1 - x0;
    // Both ends are included, so an inner handle's entry is written by two segments, each time
    // with that handle's own value.
    for (int x = x0; x <= x1; x++) {
      const double t = (x - x0) / h, t2 = t * t, t3 = t2 * t;
      const double v = (2 * t3 - 3 * t2 + 1) * value[k] + (t3 - 2 * t2 + t) * h * m[k] + (-2 * t3 + 3 * t2) * value[k + 1] +
                       (t3 - t2) * h * m[k + 1];
      curve[x] = BYTE(Clamp255(int(std::lround(v))));
    }
  }
}

// Adding half the divisor rounds to nearest, and y is flipped so that 255 is at the top. The casts
// to short keep coordinates left of or above the window negative during a capture; they then clamp
// to the edge.
void ClientToCurve(HWND w, LPARAM lp, int *x, int *y) {
  RECT r;
  GetClientRect(w, &r);
  const int W = std::max(1, int(r.right) - 1), H = std::max(1, int(r.bottom) - 1);
  *x = Clamp255((short(LOWORD(lp)) * 255 + W / 2) / W);
  *y = Clamp255(((H - short(HIWORD(lp))) * 255 + H / 2) / H);
}

// Outside linear style the parent gets a pointer to the control's live buffer, so it must copy the
// 256 bytes if it wants to keep them.
void Changed(HWND w, SplineEx *s) {
  InvalidateRect(w, nullptr, FALSE);
  SendMessageA(GetParent(w), CTLKIT_SPLINEEX_CHANGED, 0, s->style == 2 ? LPARAM(s->word) : LPARAM(s->curve));
}

void Paint(HWND w, SplineEx *s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(w, &ps);
  RECT r;
  GetClientRect(w, &r);
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  const int W = std::max(1, int(r.right) - 1), H = std::max(1, int(r.bottom) - 1);
  if (s && s->histShown) {
    // Starting at 1 keeps an all-zero histogram from dividing by zero.
    DWORD top = 1;
    for (DWORD c : s->hist) top = std::max(top, c);
    HBRUSH grey = CreateSolidBrush(0xD0D0D0);
    for (int x = 0; x <= W; ++x) {
      const int hgt = int(double(s->hist[std::min(255, x * 255 / W)]) * H / top);
      RECT bar = {x, H + 1 - hgt, x + 1, H + 1};
      FillRect(dc, &bar, grey);
    }
    DeleteObject(grey);
  }
  if (s) {
    HPEN pen = CreatePen(PS_SOLID, 1, s->colour == COLORREF(-1) ? 0 : s->colour);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, 0, H - s->curve[0] * H / 255, nullptr);
    for (int x = 1; x <= W; x++) LineTo(dc, x, H - s->curve[std::min(255, x * 255 / W)] * H / 255);
    SelectObject(dc, old);
    DeleteObject(pen);
    if (s->style == 0)
      for (int k = 0; k < kHandles; k++) {
        const int x = kAt[k] * W / 255, y = H - s->curve[kAt[k]] * H / 255;
        Rectangle(dc, x - 2, y - 2, x + 3, y + 3);
      }
  }
  EndPaint(w, &ps);
}

LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  SplineEx *s = Get(w);
  switch (m) {
    // The break leads to DefWindowProcA, whose nonzero answer lets the creation go on.
    case WM_NCCREATE: {
      SplineEx *n = new SplineEx();
      for (int i = 0; i < 256; ++i) n->curve[i] = BYTE(i);
      SetWindowLongPtrA(w, 0, LONG_PTR(n));
      break;
    }
    case WM_NCDESTROY:
      delete s;
      SetWindowLongPtrA(w, 0, 0);
      break;
    case WM_LBUTTONDOWN: {
      if (!s) return 0;
      int x, y;
      ClientToCurve(w, lp, &x, &y);
      if (s->style == 0) {
        int best = 0;
        // The strict comparison gives a tie to the lower handle: x = 16 picks handle 0.
        for (int k = 1; k < kHandles; ++k)
          if (std::abs(kAt[k] - x) < std::abs(kAt[best] - x)) best = k;
        s->dragging = best;
      } else if (s->style == 2) {
        const int bx = s->word & 255, wx = (s->word >> 16) & 255;
        s->dragging = std::abs(x - wx) < std::abs(x - bx) ? 1 : 0;
      } else {
        s->dragging = 0;
        s->lastX = -1;
      }
      SetCapture(w);
      [[fallthrough]];
    }
    case WM_MOUSEMOVE: {
      if (!s) return 0;
      int x, y;
      ClientToCurve(w, lp, &x, &y);
      RECT r;
      GetClientRect(w, &r);
      const POINT p = {short(LOWORD(lp)), short(HIWORD(lp))};
      // Sent on each move, dragging or not, with the curve value as it was before this move
      // changes it.
      SendMessageA(GetParent(w), CTLKIT_SPLINEEX_POINTER, 0,
                   PtInRect(&r, p) ? LPARAM(MAKELONG(x, s->curve[x])) : LPARAM(-1));
      if (s->dragging < 0) return 0;
      if (s->style == 0) {
        int value[kHandles];
        // The handles are not stored; they are sampled from the curve, so dragging one refits all
        // 256 entries, even over a freehand shape.
        for (int k = 0; k < kHandles; ++k) value[k] = s->curve[kAt[k]];
        value[s->dragging] = y;
        SplineThrough(s->curve, value);
      } else if (s->style == 2) {
        const int shift = s->dragging ? 16 : 0;
        s->word = (s->word & ~(0xFFFFu << shift)) | DWORD(x | y << 8) << shift;
        LineCurve(s->word, s->curve);
      } else {
        if (s->lastX < 0) s->lastX = x, s->lastY = y;
        const int a = std::min(s->lastX, x), b = std::max(s->lastX, x);
        // Fills the columns the mouse skipped: from (10,0) to (14,40), entries 10 to 14 become 0,
        // 10, 20, 30, 40.
        for (int i = a; i <= b; ++i)
          s->curve[i] = BYTE(b == a ? y : Clamp255(s->lastY + (y - s->lastY) * (i - s->lastX) / (x - s->lastX)));
        s->lastX = x, s->lastY = y;
      }
      InvalidateRect(w, nullptr, FALSE);
      return 0;
    }
    case WM_LBUTTONUP:
      if (s && s->dragging >= 0) {
        s->dragging = -1;
        ReleaseCapture();
        Changed(w, s);
      }
      return 0;
    case WM_PAINT:
      Paint(w, s);
      return 0;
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
    wc.hCursor = LoadCursorA(nullptr, IDC_CROSS);
    wc.lpszClassName = CTLKIT_SPLINE32EX;
    RegisterClassA(&wc);
  }
  ~Registration() { UnregisterClassA(CTLKIT_SPLINE32EX, LvThisModule()); }
} g_registration;

// The class must match before the extra bytes are read, as another class may keep something else
// there.
SplineEx *Checked(HWND control) {
  char cls[32] = {};
  if (!IsWindow(control) || !GetClassNameA(control, cls, sizeof cls) || std::strcmp(cls, CTLKIT_SPLINE32EX)) return nullptr;
  return Get(control);
}

}  // namespace

int SplineExSetColour(HWND control, COLORREF colour) {
  SplineEx *s = Checked(control);
  if (!s) return 0;
  s->colour = colour;
  InvalidateRect(control, nullptr, FALSE);
  return 1;
}

int SplineExSetStyle(HWND control, int style) {
  SplineEx *s = Checked(control);
  if (!s) return 0;
  s->style = std::clamp(style, 0, 2);
  if (s->style == 2) LineCurve(s->word, s->curve);
  InvalidateRect(control, nullptr, FALSE);
  return 1;
}

// The current style decides how the argument is read, a packed word or a pointer to 256 bytes, so
// set the style first. A null pointer keeps the curve and still returns 1.
int SplineExSetCurve(HWND control, LPARAM curveOrWord, int) {
  SplineEx *s = Checked(control);
  if (!s) return 0;
  if (s->style == 2) {
    s->word = DWORD(curveOrWord);
    LineCurve(s->word, s->curve);
  } else if (curveOrWord) {
    std::memcpy(s->curve, reinterpret_cast<const BYTE *>(curveOrWord), 256);
  }
  InvalidateRect(control, nullptr, FALSE);
  return 1;
}

int SplineExSetHistogram(HWND control, int show, const DWORD *counts) {
  SplineEx *s = Checked(control);
  if (!s) return 0;
  // Counts passed with show other than 1 are still stored, but hidden; null counts hide the
  // histogram and leave the stored ones as they were.
  s->histShown = show == 1 && counts;
  if (counts) std::memcpy(s->hist, counts, sizeof s->hist);
  InvalidateRect(control, nullptr, FALSE);
  return 1;
}

int SplineExWordToCurve(DWORD word, HWND, BYTE *curve) {
  if (!curve) return 0;
  LineCurve(word, curve);
  return 1;
}
