// The up-down control ("msctls_updown32"): two arrow buttons that step a position in a
// range, optionally shown as the number in a buddy window. Every step asks the parent
// first (UDN_DELTAPOS; a non-zero answer cancels, and the parent may change the step),
// then reports with WM_VSCROLL (WM_HSCROLL when horizontal) and SB_THUMBPOSITION; the end
// of a press is SB_ENDSCROLL. A held arrow repeats after the keyboard delay at the
// keyboard speed, the step growing with the accelerations.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bars_internal.h"

namespace lvcc {
namespace {

// Identifies the single timer behind a held arrow. SetTimer with the same window and id replaces
// the running timer, so the long first delay and the short repeat period share this id.
constexpr UINT_PTR kRepeatTimer = 1;
// These two properties live on the buddy window, not on the control: one holds the up-down that
// hooked it, the other the window procedure that was there before. buddyProc has no other way to
// find either.
const char *kBuddyProp = "LvUpDownOfBuddy";
const char *kBuddyProcProp = "LvUpDownBuddyProc";

struct UpDown {
  // lo and hi are the two ends as set, not sorted, so lo may exceed hi. Code that needs the
  // numeric bounds takes min and max of the pair.
  int lo = 100, hi = 0;  // the range as Windows starts it: the up arrow goes toward hi
  int pos = 0;
  int base = 10;
  HWND buddy = nullptr;
  // Pairs of seconds held and increment; stepSize lets the last matching entry win, so the entries
  // belong in ascending order of seconds.
  std::vector<UDACCEL> accel{{0, 1}, {2, 5}, {5, 20}};
  int pressed = 0;  // +1 up arrow, -1 down arrow, 0 none
  bool keyHeld = false;
  // GetTickCount value when the mouse or key press began; stepSize measures the holding time from
  // it.
  DWORD pressStart = 0;
  bool lastReadFailed = false;
};

DWORD style(HWND h) { return (DWORD)GetWindowLongA(h, GWL_STYLE); }

// Keyboard delay 0..3 is 250..1000 ms; speed 0..31 is about 2.5..30 repeats a second.
UINT repeatDelay() {
  // This value stands if the system call fails, which gives a delay of 500 ms.
  int d = 1;
  SystemParametersInfoA(SPI_GETKEYBOARDDELAY, 0, &d, 0);
  return (UINT)(std::clamp(d, 0, 3) + 1) * 250;
}
UINT repeatPeriod() {
  DWORD s = 31;
  SystemParametersInfoA(SPI_GETKEYBOARDSPEED, 0, &s, 0);
  // Speed 0 gives 1000 / 2.5 = 400 ms between steps, and speed 31 gives 1000 / 30 = 33 ms.
  return (UINT)(1000.0 / (2.5 + std::min<DWORD>(s, 31) * 27.5 / 31.0));
}

std::string formatPos(const UpDown &u, DWORD st) {
  char buf[32];
  if (u.base == 16) {
    // At least four digits: 255 becomes 0x00FF. Hexadecimal returns here, so it never gets
    // separators.
    snprintf(buf, sizeof buf, "0x%04X", (unsigned)u.pos & 0xFFFFFFFFu);
    return buf;
  }
  snprintf(buf, sizeof buf, "%d", u.pos);
  if (st & UDS_NOTHOUSANDS) return buf;
  // a comma before every group of three digits from the right
  const char *digits = buf[0] == '-' ? buf + 1 : buf;
  const size_t n = strlen(digits);
  // Starts with the sign, if there is one, so that it does not count as a digit when grouping.
  std::string s(buf, (size_t)(digits - buf));
  for (size_t k = 0; k < n; k++) {
    // A comma goes in when the digits still to come are a multiple of three. For 1234567, n is 7,
    // so commas precede k = 1 (6 left) and k = 4 (3 left), giving 1,234,567. Testing k first
    // prevents a leading comma for 123456.
    if (k && (n - k) % 3 == 0) s += ',';
    s += digits[k];
  }
  return s;
}

// Reads the position from the buddy's text (thousands separators allowed); false when
// the text is not a number.
bool readBuddy(UpDown &u) {
  char buf[64];
  GetWindowTextA(u.buddy, buf, sizeof buf);
  std::string t;
  for (const char *p = buf; *p; p++)
    if (*p != ',' && *p != ' ') t += *p;
  if (t.empty()) return false;
  char *end = nullptr;
  // Base 16 accepts an optional 0x prefix, so text with the prefix formatPos writes can be parsed.
  long long v = (u.base == 16) ? strtoll(t.c_str(), &end, 16) : strtoll(t.c_str(), &end, 10);
  // The whole text must be consumed, so "12a" fails. strtoll saturates on overflow, so oversized
  // numbers fail the range test too. On failure u.pos keeps its last good value.
  if (!end || *end || v < INT32_MIN || v > INT32_MAX) return false;
  u.pos = (int)v;
  return true;
}

void writeBuddy(HWND h, UpDown &u) {
  if (!u.buddy || !(style(h) & UDS_SETBUDDYINT)) return;
  SetWindowTextA(u.buddy, formatPos(u, style(h)).c_str());
}

// The position as the program sees it: read from the buddy when it shows the number.
void syncFromBuddy(HWND h, UpDown &u) {
  // The value read is not clamped here, so after typing, u.pos can lie outside the range until a
  // step or a set-position message brings it back.
  if (u.buddy && (style(h) & UDS_SETBUDDYINT)) u.lastReadFailed = !readBuddy(u);
  else u.lastReadFailed = false;
}

int clampPos(const UpDown &u, long long v) {
  // Takes a long long so that callers can pass a sum that would overflow an int. The ends are
  // sorted first because std::clamp requires low <= high.
  return (int)std::clamp<long long>(v, std::min(u.lo, u.hi), std::max(u.lo, u.hi));
}

int stepSize(const UpDown &u) {
  if (u.accel.empty()) return 1;
  // Unsigned subtraction stays correct when the tick counter wraps to zero during a press.
  DWORD secs = (GetTickCount() - u.pressStart) / 1000;
  int inc = (int)u.accel[0].nInc;
  // With the default table, a press held for 3 seconds matches the entries for 0 and 2 seconds, so
  // the step is 5.
  for (const UDACCEL &a : u.accel)
    if (secs >= a.nSec) inc = (int)a.nInc;
  return inc;
}

void scrollNotify(HWND h, WORD code, int pos) {
  HWND p = GetParent(h);
  // The position travels in a 16-bit word: 70000 arrives as 4464. The full value is available
  // through UDM_GETPOS32.
  if (p)
    SendMessageA(p, (style(h) & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(code, (WORD)pos), (LPARAM)h);
}

// One step toward the upper end (dir +1) or the lower end (-1).
void step(HWND h, UpDown &u, int dir) {
  // Text typed into the buddy since the last step must be picked up first, or the step would start
  // from an old position.
  syncFromBuddy(h, u);
  int inc = stepSize(u) * dir;
  // With the starting range lo = 100, hi = 0, the up arrow at 50 gives -1 and moves to 49, toward
  // hi.
  if (u.hi < u.lo) inc = -inc;  // an inverted range steps the other way
  NMUPDOWN nm{};
  nm.iPos = u.pos;
  nm.iDelta = inc;
  if (LvSendNotify(h, UDN_DELTAPOS, &nm.hdr)) return;  // the parent refused
  int lo = std::min(u.lo, u.hi), hi = std::max(u.lo, u.hi);
  // Uses nm.iDelta rather than inc because the parent may have changed it; the sum is 64-bit so a
  // large delta cannot overflow.
  long long to = (long long)u.pos + nm.iDelta;
  if (to > hi || to < lo) {
    // Wrapping lands exactly on the opposite end and drops the excess: in 0..100, a step of 5 from
    // 98 gives 103 and goes to 0, not 2.
    if (style(h) & UDS_WRAP) to = to > hi ? lo : hi;
    else to = clampPos(u, to);
  }
  u.pos = (int)to;
  // The buddy is updated before the parent is told, so a handler that reads the buddy's text sees
  // the new number.
  writeBuddy(h, u);
  scrollNotify(h, SB_THUMBPOSITION, u.pos);
}

// Splits the client area in two: +1 is the top half, or the right half when horizontal. Painting
// and hit testing both use it, so they agree on the boundary.
RECT arrowRect(HWND h, int which) {
  RECT rc;
  GetClientRect(h, &rc);
  if (style(h) & UDS_HORZ) {
    int mid = (rc.left + rc.right) / 2;
    return which > 0 ? RECT{mid, rc.top, rc.right, rc.bottom} : RECT{rc.left, rc.top, mid, rc.bottom};
  }
  int mid = (rc.top + rc.bottom) / 2;
  return which > 0 ? RECT{rc.left, rc.top, rc.right, mid} : RECT{rc.left, mid, rc.right, rc.bottom};
}

int arrowAt(HWND h, POINT pt) {
  for (int which : {1, -1}) {
    RECT r = arrowRect(h, which);
    // PtInRect excludes the right and bottom edges, so a point on the dividing line belongs to
    // just one arrow.
    if (PtInRect(&r, pt)) return which;
  }
  return 0;
}

void drawArrow(HDC dc, RECT r, int which, bool horz, bool pressed, bool enabled) {
  fillColor(dc, r, GetSysColor(COLOR_BTNFACE));
  RECT e = r;
  DrawEdge(dc, &e, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  COLORREF c = GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  int cx = (r.left + r.right) / 2 + (pressed ? 1 : 0), cy = (r.top + r.bottom) / 2 + (pressed ? 1 : 0);
  int size = std::max(1, std::min(r.right - r.left, r.bottom - r.top) / 4);
  // Line i is 2 * i + 1 pixels long and i = 0 is the tip, so size 3 draws lines of 1, 3 and 5
  // pixels.
  for (int i = 0; i < size; i++) {  // a triangle, point toward the arrow's direction
    RECT line;
    if (!horz) {
      int y = which > 0 ? cy - size / 2 + i : cy + size / 2 - i;
      line = RECT{cx - i, y, cx + i + 1, y + 1};
    } else {
      int x = which > 0 ? cx + size / 2 - i : cx - size / 2 + i;
      line = RECT{x, cy - i, x + 1, cy + i + 1};
    }
    fillColor(dc, line, c);
  }
}

void paint(HWND h, HDC dc, const UpDown &u) {
  bool horz = (style(h) & UDS_HORZ) != 0;
  for (int which : {1, -1})
    drawArrow(dc, arrowRect(h, which), which, horz, u.pressed == which, IsWindowEnabled(h));
}

LRESULT CALLBACK buddyProc(HWND b, UINT msg, WPARAM wp, LPARAM lp);

void unhookBuddy(HWND h, UpDown &u) {
  if (!u.buddy || !IsWindow(u.buddy)) return;
  // The buddy may be hooked by another up-down, whose hook must stay. Because the properties are
  // removed below, a second call finds no match and does nothing, which lets both WM_DESTROY and
  // WM_NCDESTROY call this.
  if ((HWND)GetPropA(u.buddy, kBuddyProp) == h) {
    auto old = (WNDPROC)GetPropA(u.buddy, kBuddyProcProp);
    if (old) SetWindowLongPtrA(u.buddy, GWLP_WNDPROC, (LONG_PTR)old);
    RemovePropA(u.buddy, kBuddyProp);
    RemovePropA(u.buddy, kBuddyProcProp);
  }
}

// Takes a buddy: places the control beside it when asked, and listens to its arrow keys.
void attachBuddy(HWND h, UpDown &u, HWND b) {
  // Placing the same buddy twice would narrow it again by the control's width. A null window goes
  // on and detaches the current buddy.
  if (b && b == u.buddy) return;  // already placed beside it
  unhookBuddy(h, u);
  u.buddy = b && IsWindow(b) ? b : nullptr;
  if (!u.buddy) return;
  DWORD st = style(h);
  if (st & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)) {
    RECT br, me;
    GetWindowRect(u.buddy, &br);
    GetWindowRect(h, &me);
    HWND parent = GetParent(h);
    // GetWindowRect gives screen coordinates, while SetWindowPos on a child expects the parent's
    // client coordinates.
    MapWindowPoints(nullptr, parent, (POINT *)&br, 2);
    int w = me.right - me.left, bw = br.right - br.left;
    // The control's width is taken out of the buddy: a buddy 100 wide with a control 16 wide
    // shrinks to 84, and the pair fills the old space.
    int nbw = std::max(0, bw - w);
    if (st & UDS_ALIGNRIGHT) {
      SetWindowPos(u.buddy, nullptr, br.left, br.top, nbw, br.bottom - br.top, SWP_NOZORDER | SWP_NOACTIVATE);
      SetWindowPos(h, nullptr, br.left + nbw, br.top, w, br.bottom - br.top, SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
      SetWindowPos(u.buddy, nullptr, br.left + w, br.top, nbw, br.bottom - br.top, SWP_NOZORDER | SWP_NOACTIVATE);
      SetWindowPos(h, nullptr, br.left, br.top, w, br.bottom - br.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  // A buddy that already carries a hook is left alone, so its saved procedure is not overwritten.
  if ((st & UDS_ARROWKEYS) && !GetPropA(u.buddy, kBuddyProp)) {
    SetPropA(u.buddy, kBuddyProp, (HANDLE)h);
    SetPropA(u.buddy, kBuddyProcProp, (HANDLE)GetWindowLongPtrA(u.buddy, GWLP_WNDPROC));
    // Installed last, since buddyProc needs both properties from its first message on.
    SetWindowLongPtrA(u.buddy, GWLP_WNDPROC, (LONG_PTR)buddyProc);
  }
}

// Arrow keys: the first press starts the acceleration clock; held keys repeat through
// the keyboard's own repeated key-downs.
bool arrowKey(HWND h, UpDown &u, UINT msg, WPARAM vk) {
  bool horz = (style(h) & UDS_HORZ) != 0;
  int dir = 0;
  if (vk == VK_UP || (horz && vk == VK_RIGHT)) dir = 1;
  if (vk == VK_DOWN || (horz && vk == VK_LEFT)) dir = -1;
  if (!dir || !IsWindowEnabled(h)) return false;
  if (msg == WM_KEYDOWN) {
    // Repeated key-downs must not restart the clock, or the step would never accelerate.
    if (!u.keyHeld) u.pressStart = GetTickCount();
    u.keyHeld = true;
    step(h, u, dir);
  } else if (u.keyHeld) {
    u.keyHeld = false;
    scrollNotify(h, SB_ENDSCROLL, u.pos);
  }
  return true;
}

LRESULT CALLBACK buddyProc(HWND b, UINT msg, WPARAM wp, LPARAM lp) {
  HWND h = (HWND)GetPropA(b, kBuddyProp);
  // Fetched before the WM_NCDESTROY branch removes the property, so the final message still
  // reaches the original procedure.
  auto old = (WNDPROC)GetPropA(b, kBuddyProcProp);
  UpDown *u = h && IsWindow(h) ? state<UpDown>(h) : nullptr;
  if (u && (msg == WM_KEYDOWN || msg == WM_KEYUP) && arrowKey(h, *u, msg, wp)) return 0;
  if (msg == WM_NCDESTROY) {
    RemovePropA(b, kBuddyProp);
    RemovePropA(b, kBuddyProcProp);
    if (old) SetWindowLongPtrA(b, GWLP_WNDPROC, (LONG_PTR)old);
    // Stops the control from using a window that is going away.
    if (u && u->buddy == b) u->buddy = nullptr;
  }
  return old ? CallWindowProcA(old, b, msg, wp, lp) : DefWindowProcA(b, msg, wp, lp);
}

void endPress(HWND h, UpDown &u, bool notify) {
  if (!u.pressed) return;
  // Cleared before the parent is notified, so a nested call returns at once and one press yields
  // one SB_ENDSCROLL.
  u.pressed = 0;
  KillTimer(h, kRepeatTimer);
  InvalidateRect(h, nullptr, FALSE);
  if (notify) scrollNotify(h, SB_ENDSCROLL, u.pos);
}

LRESULT CALLBACK UpDownProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCDESTROY) {
    if (UpDown *u = state<UpDown>(h)) unhookBuddy(h, *u);
  }
  UpDown *u = lifecycle<UpDown>(h, msg);
  if (!u) return DefWindowProcA(h, msg, wp, lp);
  switch (msg) {
    case WM_CREATE:
      if (style(h) & UDS_AUTOBUDDY) attachBuddy(h, *u, GetWindow(h, GW_HWNDPREV));
      return 0;
    case WM_DESTROY:
      unhookBuddy(h, *u);
      return 0;
    // The two arrows fill the whole client area themselves, so erasing first would only add
    // flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      if (dc) paint(h, dc, *u);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ENABLE:
      if (!wp) endPress(h, *u, true);
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_KEYDOWN:
    case WM_KEYUP:
      if (style(h) & UDS_ARROWKEYS) arrowKey(h, *u, msg, wp);
      return 0;
    case WM_LBUTTONDOWN:
    // A double click counts as another press, so rapid clicking loses no steps.
    case WM_LBUTTONDBLCLK: {
      if (!IsWindowEnabled(h) || u->pressed) return 0;
      int which = arrowAt(h, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      if (!which) return 0;
      if (u->buddy && GetFocus() != u->buddy && IsWindowVisible(u->buddy)) SetFocus(u->buddy);
      SetCapture(h);
      u->pressed = which;
      u->pressStart = GetTickCount();
      InvalidateRect(h, nullptr, FALSE);
      step(h, *u, which);
      // The step runs parent code, which may have ended the press, for example by disabling the
      // control; the timer starts only if the press survived.
      if (u->pressed) SetTimer(h, kRepeatTimer, repeatDelay(), nullptr);
      return 0;
    }
    case WM_TIMER:
      if (wp == kRepeatTimer && u->pressed) {
        POINT pt;
        GetCursorPos(&pt);
        ScreenToClient(h, &pt);
        if (arrowAt(h, pt) == u->pressed) step(h, *u, u->pressed);  // only while over the arrow
        // Replaces the initial delay with the repeat period. It is re-armed even when the cursor
        // is off the arrow, so stepping resumes when the cursor returns.
        if (u->pressed) SetTimer(h, kRepeatTimer, repeatPeriod(), nullptr);
      }
      return 0;
    case WM_LBUTTONUP:
      // Releasing the capture sends WM_CAPTURECHANGED straight away, which already ends the press;
      // the call below then finds nothing pressed.
      if (GetCapture() == h) ReleaseCapture();
      endPress(h, *u, true);
      return 0;
    case WM_CAPTURECHANGED:
      endPress(h, *u, true);
      return 0;
    case UDM_SETRANGE:
      // The low word is the upper end and the high word the lower, both signed 16-bit. The
      // position is not adjusted to the new range.
      u->hi = (short)LOWORD(lp);
      u->lo = (short)HIWORD(lp);
      return 0;
    case UDM_GETRANGE: return MAKELONG((WORD)u->hi, (WORD)u->lo);
    case UDM_SETRANGE32:
      u->lo = (int)wp;
      u->hi = (int)lp;
      return 0;
    case UDM_GETRANGE32:
      if (wp) *(int *)wp = u->lo;
      if (lp) *(int *)lp = u->hi;
      return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
      syncFromBuddy(h, *u);
      int old = u->pos;
      u->pos = clampPos(*u, msg == UDM_SETPOS ? (long long)(short)LOWORD(lp) : (long long)(int)lp);
      writeBuddy(h, *u);
      // The 16-bit message returns the old position as an unsigned word, so -1 comes back as
      // 65535.
      return msg == UDM_SETPOS ? (LRESULT)(WORD)old : (LRESULT)old;
    }
    case UDM_GETPOS:
      syncFromBuddy(h, *u);
      // The high word is 1 when the buddy's text was not a number; the low word then holds the
      // last good position.
      return MAKELONG((WORD)u->pos, u->lastReadFailed ? 1 : 0);
    case UDM_GETPOS32:
      syncFromBuddy(h, *u);
      if (lp) *(BOOL *)lp = u->lastReadFailed;
      return u->pos;
    case UDM_SETBUDDY: {
      HWND old = u->buddy;
      attachBuddy(h, *u, (HWND)wp);
      return (LRESULT)old;
    }
    case UDM_GETBUDDY: return (LRESULT)u->buddy;
    case UDM_SETACCEL: {
      if (!wp || !lp) return FALSE;
      auto *a = (const UDACCEL *)lp;
      // Copies the caller's table, at most 64 entries, so the caller's array need not outlive the
      // call.
      u->accel.assign(a, a + std::min<WPARAM>(wp, 64));
      return TRUE;
    }
    case UDM_GETACCEL: {
      if (lp && wp) {
        auto *a = (UDACCEL *)lp;
        size_t n = std::min<size_t>(wp, u->accel.size());
        std::copy(u->accel.begin(), u->accel.begin() + (long)n, a);
      }
      // Returns the full count even when fewer were copied, so a call with no buffer tells how
      // much room is needed.
      return (LRESULT)u->accel.size();
    }
    case UDM_SETBASE: {
      // Zero signals a refused base; it cannot be mistaken for a previous base, which is 10 or 16.
      if (wp != 10 && wp != 16) return 0;
      int old = u->base;
      u->base = (int)wp;
      writeBuddy(h, *u);
      return old;
    }
    case UDM_GETBASE: return u->base;
  }
  return DefWindowProcA(h, msg, wp, lp);
}

struct Register {
  // The constructor runs during static initialization, so registration needs no explicit call. The
  // redraw styles repaint everything on resize, because the split between the arrows moves.
  Register() { registerControlClass(UPDOWN_CLASSA, UpDownProc, CS_HREDRAW | CS_VREDRAW); }
} g_register;

}  // namespace
}  // namespace lvcc

extern "C" HWND CreateUpDownControl(DWORD style, int x, int y, int cx, int cy, HWND parent, int id, HINSTANCE inst,
                                    HWND buddy, int upper, int lower, int pos) {
  HWND h = CreateWindowExA(0, UPDOWN_CLASSA, "", style, x, y, cx, cy, parent, (HMENU)(INT_PTR)id, inst, nullptr);
  if (!h) return nullptr;
  // The order matters: the buddy comes first so that the position is written into it, and the
  // range precedes the position because UDM_SETPOS clamps to the current range.
  if (buddy) SendMessageA(h, UDM_SETBUDDY, (WPARAM)buddy, 0);
  SendMessageA(h, UDM_SETRANGE, 0, MAKELONG((WORD)upper, (WORD)lower));
  SendMessageA(h, UDM_SETPOS, 0, MAKELONG((WORD)pos, 0));
  return h;
}
