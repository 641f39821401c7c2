// "ZK_SELECTANGLE": the angle picker (see ctlangle.h).
#include "ctlangle.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace {

// Lets the user turn a dial by mouse or arrow keys and reports the angle to the parent. Each
// window owns a Dial, created at WM_NCCREATE and deleted at WM_NCDESTROY. Pointer positions become
// angles in AngleAt, SetAngle stores them and asks for a repaint, and Paint turns the angle back
// into a direction through Radians. The window style is read afresh each time for the unit and the
// sense of rotation, so both conversions must treat it alike. The parent is told after the new
// angle is stored.
struct Dial {
  int angle = 0;
  bool dragging = false;
};

Dial *State(HWND w) { return reinterpret_cast<Dial *>(GetWindowLongPtrA(w, 0)); }

int Turn(HWND w) { return (GetWindowLongA(w, GWL_STYLE) & CTLKIT_SELANGLE_TENTHS) ? 3600 : 360; }
bool Clockwise(HWND w) { return (GetWindowLongA(w, GWL_STYLE) & CTLKIT_SELANGLE_CLOCKWISE) != 0; }

// The direction of an angle on the screen, in radians counterclockwise from the right.
double Radians(HWND w, int angle) {
  // In a clockwise dial in whole degrees, 90 gives a = pi/2 and a direction of 0, so the hand
  // points right.
  const double a = angle * 2 * std::numbers::pi / Turn(w);
  return Clockwise(w) ? std::numbers::pi / 2 - a : a;
}

// The angle of a client point seen from the dial's centre, 0 .. a turn - 1.
int AngleAt(HWND w, int x, int y) {
  RECT c;
  GetClientRect(w, &c);
  // The centre of a client area 101 pixels wide is 50. The y difference is reversed because screen
  // y grows downwards.
  double dx = x - (c.right - 1) / 2.0, dy = (c.bottom - 1) / 2.0 - y;
  // The exact centre has no direction, so the current angle stays. This reads the window's state,
  // which must exist by then.
  if (dx == 0 && dy == 0) return State(w)->angle;
  // A point straight to the right has dx 10 and dy 0; swapped, atan2(10, 0) is a quarter turn,
  // giving 90.
  if (Clockwise(w)) std::swap(dx, dy);  // the angle from the top, clockwise
  const int turn = Turn(w);
  double a = std::atan2(dy, dx) * turn / (2 * std::numbers::pi);
  int v = int(std::lround(a));
  v %= turn;
  // atan2 yields angles from minus half a turn to half a turn: -90 becomes 270.
  if (v < 0) v += turn;
  return v;
}

void Notify(HWND w, UINT code, int angle) {
  SendMessageA(GetParent(w), code, WPARAM(angle), reinterpret_cast<LPARAM>(w));
}

void Paint(HWND w, Dial *d) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(w, &ps);
  RECT c;
  GetClientRect(w, &c);
  FillRect(dc, &c, GetSysColorBrush(COLOR_BTNFACE));
  const bool enabled = IsWindowEnabled(w) != FALSE;
  const int size = (c.right < c.bottom ? c.right : c.bottom) - 2;
  const int cx = (c.right - 1) / 2, cy = (c.bottom - 1) / 2, r = size / 2;
  if (r > 0) {
    HPEN rim = CreatePen(PS_SOLID, 1, enabled ? RGB(64, 64, 64) : RGB(160, 160, 160));
    HGDIOBJ oldPen = SelectObject(dc, rim);
    HBRUSH face = CreateSolidBrush(enabled ? RGB(255, 255, 255) : GetSysColor(COLOR_BTNFACE));
    HGDIOBJ oldBrush = SelectObject(dc, face);
    // GDI leaves out the right and bottom edges of the box, hence the + 1 that keeps the circle
    // centred.
    Ellipse(dc, cx - r, cy - r, cx + r + 1, cy + r + 1);
    const double a = Radians(w, d ? d->angle : 0);
    HPEN hand = CreatePen(PS_SOLID, 2, enabled ? RGB(0, 0, 160) : RGB(128, 128, 128));
    SelectObject(dc, hand);
    MoveToEx(dc, cx, cy, nullptr);
    LineTo(dc, cx + int(std::lround((r - 2) * std::cos(a))), cy - int(std::lround((r - 2) * std::sin(a))));
    // The old pen and brush go back first, because a GDI object should not be deleted while
    // selected into a device context.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(hand);
    DeleteObject(rim);
    DeleteObject(face);
  }
  if (GetFocus() == w) DrawFocusRect(dc, &c);
  EndPaint(w, &ps);
}

void SetAngle(HWND w, Dial *d, int angle) {
  // An unchanged angle causes no repaint, which spares flicker during a drag; the callers notify
  // the parent regardless.
  if (d->angle == angle) return;
  d->angle = angle;
  InvalidateRect(w, nullptr, TRUE);
}

LRESULT CALLBACK SelectAngleProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  Dial *d = State(w);
  switch (m) {
    case WM_NCCREATE:
      SetWindowLongPtrA(w, 0, reinterpret_cast<LONG_PTR>(new Dial));
      break;
    case WM_NCDESTROY:
      delete d;
      SetWindowLongPtrA(w, 0, 0);
      break;
    case WM_GETDLGCODE:
      // Without this a dialog would use the arrow keys to move the focus between controls.
      return DLGC_WANTARROWS;
    case WM_ENABLE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // The colours of the dial and the focus rectangle depend on these states.
      InvalidateRect(w, nullptr, TRUE);
      return 0;
    case WM_PAINT:
      Paint(w, d);
      return 0;
    case CTLKIT_SELANGLE_SET:
      // The angle is stored as given: 450 in whole degrees is drawn like 90, but the get message
      // answers 450.
      if (d) SetAngle(w, d, int(lp));
      return 0;
    case CTLKIT_SELANGLE_GET:
      return d ? d->angle : 0;
    case WM_LBUTTONDOWN:
      if (!d) break;
      if (GetFocus() != w) SetFocus(w);
      SetCapture(w);
      d->dragging = true;
      SetAngle(w, d, AngleAt(w, short(LOWORD(lp)), short(HIWORD(lp))));
      Notify(w, CTLKIT_SELANGLE_START, d->angle);
      return 0;
    case WM_MOUSEMOVE:
      if (!d || !d->dragging) break;
      SetAngle(w, d, AngleAt(w, short(LOWORD(lp)), short(HIWORD(lp))));
      Notify(w, CTLKIT_SELANGLE_DRAG, d->angle);
      return 0;
    case WM_LBUTTONUP:
    // Losing the capture to another window also ends the drag. Its lParam is no point, so the last
    // angle stands.
    case WM_CAPTURECHANGED:
      if (!d || !d->dragging) break;
      // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; with the flag still
      // set the parent would get the chosen notice twice.
      d->dragging = false;
      if (m == WM_LBUTTONUP) {
        SetAngle(w, d, AngleAt(w, short(LOWORD(lp)), short(HIWORD(lp))));
        ReleaseCapture();
      }
      Notify(w, CTLKIT_SELANGLE_CHOSEN, d->angle);
      return 0;
    case WM_KEYDOWN: {
      if (!d) break;
      // Left and Up turn the hand counterclockwise, Right and Down clockwise
      int step = wp == VK_LEFT || wp == VK_UP ? 1 : wp == VK_RIGHT || wp == VK_DOWN ? -1 : 0;
      if (!step) break;
      // A growing angle turns the hand the other way in a clockwise dial, so the sign flips to
      // keep each key's direction on screen.
      if (Clockwise(w)) step = -step;
      const int turn = Turn(w);
      // Brings a stored angle outside the turn back into it, so -30 becomes 330. The step is one
      // degree: 1, or 10 in tenths.
      int a = (d->angle % turn + turn) % turn + step * (turn / 360);
      // Adding a turn first keeps the result from going negative: 0 stepped by -1 gives 359.
      SetAngle(w, d, (a + turn) % turn);
      Notify(w, CTLKIT_SELANGLE_CHOSEN, d->angle);
      return 0;
    }
  }
  return DefWindowProcA(w, m, wp, lp);
}

struct Registration {
  Registration() {
    WNDCLASSA wc = {};
    wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
    wc.lpfnWndProc = SelectAngleProc;
    wc.cbWndExtra = sizeof(void *);
    wc.hInstance = LvThisModule();
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = CTLKIT_SELECTANGLE;
    RegisterClassA(&wc);
  }
  ~Registration() { UnregisterClassA(CTLKIT_SELECTANGLE, LvThisModule()); }
} g_registration;

}  // namespace
