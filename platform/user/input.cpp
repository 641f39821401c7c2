// Focus, activation, capture, the cursor, key state, the system input queue fed by the
// test driver, and hit-testing of mouse input.
#include <algorithm>
#include <cstring>

#include <win/lvactivate.h>
#include <win/resdata.h>

#include "user_internal.h"

namespace lvu {
void ensureInit();
HWND hitTestLocked(Lock &lk, POINT pt, DWORD tid, int *hit);
int screenCx();
int screenCy();
void wakeAllQueues();
bool hooksInstalled(int type);
bool hooksInstalledLocked(int type);

namespace {
struct InputEvent {
  // Wheel: vk holds the delta, Char: a byte; Activate: the display gave the keyboard to wnd
  // (NULL: to another program); SysCommand: the window manager's command vk (SC_CLOSE, ...)
  // for wnd
  enum Kind { Move, Button, Key, Wheel, Char, Activate, SysCommand } kind;
  POINT pt;
  int button;  // 0 left, 1 right, 2 middle
  bool down;
  UINT vk;
  ULONGLONG time;
  HWND wnd = nullptr;
  // Key down: the characters the keyboard's layout gives the key (UTF-8), which it types in
  // place of its virtual key's own (typed is false for a key that types as its virtual key)
  bool typed = false;
  char text[15] = {};
};

std::deque<InputEvent> g_input;
int g_activating = 0;  // activations from the display taken from the queue and not yet done
HWND g_focus = nullptr, g_active = nullptr, g_capture = nullptr;
bool g_appActive = true;  // cleared while another program has the keyboard
POINT g_cursor{0, 0};
RECT g_clip{0, 0, 0, 0};
bool g_clipOn = false;
HCURSOR g_cursorShape = nullptr;
int g_cursorShow = 0;
DWORD g_warps = 0;  // SetCursorPos calls, for a display to follow
POINT g_warpTo{0, 0};
BYTE g_async[256];
BYTE g_sync[256];
// last click for double clicks
HWND g_lastClickWnd = nullptr;
int g_lastClickButton = -1;
UINT g_lastClickHit = 0;
ULONGLONG g_lastClickTime = 0;
POINT g_lastClickPt{0, 0};

DWORD nextCursorSerial() {
  static DWORD serial = 0;
  return ++serial;  // under the windowing lock
}

struct LvCursor {
  int id;               // standard cursor id, 0 for others
  HINSTANCE inst;       // resource cursors
  std::string name;
  int hotX, hotY, cx, cy;
  bool shared;
  std::vector<BYTE> andMask, xorMask;  // CreateCursor's, rows of whole 16-bit words
  DWORD serial;
  LvCursor(int id_, HINSTANCE inst_, std::string name_, int hx, int hy, int w, int h, bool shared_)
      : id(id_), inst(inst_), name(std::move(name_)), hotX(hx), hotY(hy), cx(w), cy(h), shared(shared_),
        serial(nextCursorSerial()) {}
};
std::vector<std::unique_ptr<LvCursor>> g_cursors;

POINT clampToScreen(POINT p) {
  RECT r = g_clipOn ? g_clip : RECT{0, 0, screenCx(), screenCy()};
  p.x = std::clamp<LONG>(p.x, r.left, std::max(r.left, r.right - 1));
  p.y = std::clamp<LONG>(p.y, r.top, std::max(r.top, r.bottom - 1));
  return p;
}

UINT buttonVk(int b) { return b == 0 ? VK_LBUTTON : b == 1 ? VK_RBUTTON : VK_MBUTTON; }

WPARAM mouseKeys(const BYTE *ks) {
  WPARAM w = 0;
  if (ks[VK_LBUTTON] & 0x80) w |= MK_LBUTTON;
  if (ks[VK_RBUTTON] & 0x80) w |= MK_RBUTTON;
  if (ks[VK_MBUTTON] & 0x80) w |= MK_MBUTTON;
  if (ks[VK_SHIFT] & 0x80) w |= MK_SHIFT;
  if (ks[VK_CONTROL] & 0x80) w |= MK_CONTROL;
  return w;
}

// The generic key of a left or right Shift, Ctrl or Alt key (any other key is its own).
UINT genericVk(UINT vk) {
  if (vk == VK_LSHIFT || vk == VK_RSHIFT) return VK_SHIFT;
  if (vk == VK_LCONTROL || vk == VK_RCONTROL) return VK_CONTROL;
  if (vk == VK_LMENU || vk == VK_RMENU) return VK_MENU;
  return vk;
}

void setOneKey(BYTE *ks, UINT vk, bool down) {
  if (down) {
    if (!(ks[vk] & 0x80)) ks[vk] ^= 0x01;
    ks[vk] |= 0x80;
  } else {
    ks[vk] &= ~0x80;
  }
}

// A modifier is kept as its left or right key (a generic one given stands for the left) and
// as the generic key, which is down while either side is.
void setKey(BYTE *ks, UINT vk, bool down) {
  vk &= 0xFF;
  if (vk == VK_SHIFT) vk = VK_LSHIFT;
  else if (vk == VK_CONTROL) vk = VK_LCONTROL;
  else if (vk == VK_MENU) vk = VK_LMENU;
  setOneKey(ks, vk, down);
  const UINT generic = genericVk(vk);
  if (generic == vk) return;
  const UINT left = vk & ~1u;  // the left key of each pair is even, the right one follows it
  setOneKey(ks, generic, ((ks[left] | ks[left + 1]) & 0x80) != 0);
}

void pushLocked(const InputEvent &e) {
  g_input.push_back(e);
  wakeAllQueues();
}

void push(const InputEvent &e) {
  Lock lk(g_mx);
  pushLocked(e);
}
}  // namespace

HCURSOR standardCursor(int id) {
  for (auto &c : g_cursors)
    if (c->id == id) return reinterpret_cast<HCURSOR>(c.get());
  auto c = std::make_unique<LvCursor>(LvCursor(id, nullptr, "", 0, 0, 32, 32, true));
  HCURSOR h = reinterpret_cast<HCURSOR>(c.get());
  g_cursors.push_back(std::move(c));
  return h;
}

bool pendingInputFor(DWORD) { return !g_input.empty(); }

void inputWindowDestroyed(HWND h) {
  for (HWND top : desktop()->children)
    if (Wnd *t = W(top); t && t->lastFocus == h) t->lastFocus = nullptr;
  if (g_focus == h) g_focus = nullptr;
  if (g_active == h) g_active = nullptr;
  if (g_capture == h) g_capture = nullptr;
  if (g_lastClickWnd == h) g_lastClickWnd = nullptr;
}

// Alt pressed and released with no other key between opens the menu bar.
static bool g_altAlone = false;

bool altPressedAlone() {
  Lock lk(g_mx);
  bool r = g_altAlone;
  g_altAlone = false;
  return r;
}

void updateKeyStateFromMsg(const MSG &m) {
  Lock lk(g_mx);
  UINT vk = (UINT)m.wParam & 0xFF;
  // the side of a modifier comes in the scan code the input gave the message
  if (const UINT side = (UINT)(m.lParam >> 16) & 0xFF; side != vk && genericVk(side) == vk) vk = side;
  if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
    if (vk == VK_MENU || vk == VK_LMENU || vk == VK_RMENU) {
      if (!(m.lParam & (1 << 30))) g_altAlone = true;
    } else {
      g_altAlone = false;
    }
  }
  if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) setKey(g_sync, vk, true);
  if (m.message == WM_KEYUP || m.message == WM_SYSKEYUP) setKey(g_sync, vk, false);
}

void activateFromDisplay(HWND top);

bool GetCursorPosLocked(POINT *p) {
  *p = g_cursor;
  return true;
}

// Turns the next raw input event into a message for this thread (lock held; released
// while the target window is asked for its hit code, activation and cursor).
bool takeInput(Lock &lk, Queue *q, HWND filter, UINT first, UINT last, bool remove, MSG *out) {
  auto inRange = [&](UINT m) {
    if (first == 0 && last == 0) return true;
    return m >= first && m <= last;
  };
  auto matches = [&](HWND h) {
    if (!filter) return true;
    if (filter == (HWND)-1) return false;
    for (Wnd *w = W(h); w; w = (w->style & WS_CHILD) ? W(w->parent) : nullptr)
      if (w->h == filter) return true;
    return false;
  };
  while (!g_input.empty()) {
    InputEvent e = g_input.front();
    if (e.kind == InputEvent::Activate) {
      // taken by the thread of the window activated, or of the one that loses the activation
      Wnd *tw = W(e.wnd ? e.wnd : g_active);
      if (tw && tw->tid != q->tid) return false;
      g_input.pop_front();
      if (!tw && e.wnd) continue;
      ++g_activating;
      lk.unlock();
      activateFromDisplay(e.wnd);
      lk.lock();
      --g_activating;
      continue;
    }
    if (e.kind == InputEvent::SysCommand) {
      // in turn with the input before it, as a click on the window's own caption button; a
      // window disabled by then (a dialog came up over it) takes no close
      Wnd *tw = W(e.wnd);
      if (!tw || (e.vk == SC_CLOSE && (tw->style & WS_DISABLED))) {
        g_input.pop_front();
        continue;
      }
      if (tw->tid != q->tid) return false;
      if (!inRange(WM_SYSCOMMAND) || !matches(e.wnd)) return false;
      *out = MSG{e.wnd, WM_SYSCOMMAND, e.vk, 0, (DWORD)e.time, g_cursor};
      if (remove) g_input.pop_front();
      return true;
    }
    if (e.kind == InputEvent::Wheel || e.kind == InputEvent::Char) {
      // typed characters go to the focus window, as keys do; the wheel goes to the window
      // under the pointer, found as for a click there (a disabled window takes none, and
      // its enabled parent takes it instead), and only while a window has the capture (a
      // drag, a menu) to the focus window
      HWND target = g_focus ? g_focus : g_active;
      if (e.kind == InputEvent::Wheel && !g_capture) {
        int hit = HTCLIENT;
        target = hitTestLocked(lk, e.pt, q->tid, &hit);
        if (hit == HTERROR) target = nullptr;
      }
      Wnd *tw = W(target);
      if (!tw) {
        g_input.pop_front();
        continue;
      }
      if (tw->tid != q->tid) return false;
      UINT msg = e.kind == InputEvent::Wheel ? WM_MOUSEWHEEL : WM_CHAR;
      if (!inRange(msg) || !matches(target)) return false;
      if (e.kind == InputEvent::Wheel)
        *out = MSG{target, msg, MAKEWPARAM(mouseKeys(g_sync), (WORD)(short)(int)e.vk),
                   MAKELPARAM((short)e.pt.x, (short)e.pt.y), (DWORD)e.time, e.pt};
      else
        *out = MSG{target, msg, (WPARAM)(e.vk & 0xFF), 1, (DWORD)e.time, g_cursor};
      if (remove) g_input.pop_front();
      return true;
    }
    if (e.kind == InputEvent::Key) {
      HWND target = g_focus ? g_focus : g_active;
      Wnd *tw = W(target);
      if (!tw) {
        // no window takes it, but the key state follows it: a modifier let go while the
        // program had no active window (the release the presenter makes up for one that
        // another client saw) must not stay down for the keys that come later
        g_input.pop_front();
        setKey(g_sync, e.vk, e.down);
        continue;
      }
      if (tw->tid != q->tid) return false;
      // window procedures get a left or right modifier as the generic key; the key itself
      // rides in the scan code, and a right Ctrl or Alt is an extended key
      const UINT vk = genericVk(e.vk & 0xFF);
      // the modifiers as the thread has seen them so far, not as they are now
      bool alt = (g_sync[VK_MENU] & 0x80) != 0 || (vk == VK_MENU && e.down);
      bool sys = (alt && !(g_sync[VK_CONTROL] & 0x80)) || vk == VK_MENU || vk == VK_F10 || !g_focus;
      UINT msg = e.down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
      if (!inRange(msg) || !matches(target)) return false;
      LPARAM lp = 1 | ((LPARAM)(e.vk & 0xFF) << 16);
      if (e.vk == VK_RCONTROL || e.vk == VK_RMENU) lp |= 1 << 24;
      if (alt) lp |= 1 << 29;
      if (!e.down) lp |= (LPARAM)0xC0000000;
      else if (g_sync[e.vk & 0xFF] & 0x80) lp |= 1 << 30;  // repeated
      *out = MSG{target, msg, vk, lp, (DWORD)e.time, g_cursor};
      if (!remove) return true;
      g_input.pop_front();
      if (e.down) {
        // what TranslateMessage types for this key down
        q->keyTyped = e.typed;
        if (e.typed) {
          q->keyMsg = *out;
          q->keyText = e.text;
        }
      }
      if (hooksInstalledLocked(WH_KEYBOARD)) {
        lk.unlock();
        LRESULT eat = callHooks(WH_KEYBOARD, HC_ACTION, vk, lp, nullptr);
        lk.lock();
        if (eat) {
          // the key still counts for the key state, as the thread would have seen it
          setKey(g_sync, e.vk, e.down);
          continue;
        }
      }
      return true;
    }
    // mouse
    HWND target = g_capture;
    int hit = HTCLIENT;
    if (!target) {
      target = hitTestLocked(lk, e.pt, q->tid, &hit);
      if (!target) {
        g_input.pop_front();
        if (e.kind == InputEvent::Button) setKey(g_sync, buttonVk(e.button), e.down);
        continue;
      }
    }
    Wnd *tw = W(target);
    if (tw->tid != q->tid) return false;
    if (hit == HTERROR) {
      // a disabled window takes no mouse input (its menu bar and caption buttons neither);
      // a press there brings forward the enabled window it owns, the modal dialog
      const bool press = e.kind == InputEvent::Button && e.down;
      g_input.pop_front();
      if (e.kind == InputEvent::Button) setKey(g_sync, buttonVk(e.button), e.down);
      if (press) {
        lk.unlock();
        if (HWND popup = modalPopupOf(target); popup && popup != target) {
          MessageBeep(MB_OK);
          SetActiveWindow(popup);
        }
        lk.lock();
      }
      continue;
    }
    bool client = g_capture || hit == HTCLIENT;
    UINT msg;
    WPARAM wp;
    LPARAM lp;
    if (e.kind == InputEvent::Move) {
      msg = client ? WM_MOUSEMOVE : WM_NCMOUSEMOVE;
    } else {
      static const UINT downs[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
      msg = e.down ? downs[e.button] : downs[e.button] + 1;
      if (e.down) {
        ULONGLONG now = e.time;
        bool dbl = g_lastClickWnd == target && g_lastClickButton == e.button && g_lastClickHit == (UINT)hit &&
                   now - g_lastClickTime <= GetDoubleClickTime() && std::abs(e.pt.x - g_lastClickPt.x) <= 2 &&
                   std::abs(e.pt.y - g_lastClickPt.y) <= 2;
        Wnd *w = W(target);
        bool dblClass = !client || (w->cls && (w->cls->style & CS_DBLCLKS));
        if (dbl && dblClass) {
          msg = downs[e.button] + 2;
          if (remove) g_lastClickWnd = nullptr;
        } else if (remove) {
          g_lastClickWnd = target;
          g_lastClickButton = e.button;
          g_lastClickHit = hit;
          g_lastClickTime = now;
          g_lastClickPt = e.pt;
        }
      }
      if (!client) msg = msg - WM_LBUTTONDOWN + WM_NCLBUTTONDOWN;
    }
    if (!inRange(msg) || !matches(target)) return false;
    BYTE ks[256];
    memcpy(ks, g_sync, 256);
    if (e.kind == InputEvent::Button) setKey(ks, buttonVk(e.button), e.down);
    if (client) {
      Wnd *w = W(target);
      POINT o = clientOrigin(w);
      wp = mouseKeys(ks);
      lp = MAKELPARAM((short)(e.pt.x - o.x), (short)(e.pt.y - o.y));
    } else {
      wp = hit;
      lp = MAKELPARAM((short)e.pt.x, (short)e.pt.y);
    }
    *out = MSG{target, msg, wp, lp, (DWORD)e.time, e.pt};
    if (!remove) return true;
    g_input.pop_front();
    memcpy(g_sync, ks, 256);
    lk.unlock();
    bool eat = false;
    if (hooksInstalled(WH_MOUSE)) {
      MOUSEHOOKSTRUCT mh{e.pt, target, (UINT)hit, 0};
      if (callHooks(WH_MOUSE, HC_ACTION, msg, (LPARAM)&mh, nullptr)) eat = true;
    }
    if (!eat && e.kind == InputEvent::Button && e.down && !g_capture) {
      HWND top = GetAncestor(target, GA_ROOT);
      if (top && top != GetActiveWindow()) {
        LRESULT ma = SendMessageA(target, WM_MOUSEACTIVATE, (WPARAM)top, MAKELPARAM(hit, msg));
        if (ma == MA_ACTIVATE || ma == MA_ACTIVATEANDEAT) {
          if (IsWindowEnabled(top)) SetActiveWindow(top);
        }
        if (ma == MA_ACTIVATEANDEAT || ma == MA_NOACTIVATEANDEAT) eat = true;
      }
    }
    if (!eat && !g_capture && (e.kind == InputEvent::Move || e.down) && IsWindow(target))
      SendMessageA(target, WM_SETCURSOR, (WPARAM)target, MAKELPARAM(hit, msg));
    lk.lock();
    if (eat || !W(target)) continue;
    return true;
  }
  return false;
}

void dlgOnFocusChange(HWND) {}

namespace {
// WM_ACTIVATEAPP to every top-level window of this thread.
void sendActivateApp(bool active) {
  std::vector<HWND> tops;
  {
    Lock lk(g_mx);
    DWORD tid = GetCurrentThreadId();
    for (HWND t : desktop()->children)
      if (Wnd *w = W(t); w && w->tid == tid) tops.push_back(t);
  }
  for (HWND t : tops)
    if (IsWindow(t)) SendMessageA(t, WM_ACTIVATEAPP, active, 0);
}
}  // namespace

// The display's window manager gave the keyboard to one of our top-level windows (Alt+Tab, a
// pager, another program asking for it), or to another program's window (top NULL). The
// window is activated as a click on it activates it, and the focus goes back to where it was
// when the window was last deactivated; another program's activation deactivates ours.
void activateFromDisplay(HWND top) {
  if (!top) {
    bool was;
    {
      Lock lk(g_mx);
      was = g_appActive;
      g_appActive = false;
    }
    SetActiveWindow(nullptr);
    if (was) sendActivateApp(false);
    return;
  }
  if (!IsWindow(top)) return;
  top = GetAncestor(top, GA_ROOT);
  if (!IsWindowEnabled(top)) {
    // a window a modal dialog disabled hands the activation to the enabled window it owns
    top = modalPopupOf(top);
    if (!top) return;
  }
  if (GetActiveWindow() != top) SetActiveWindow(top);
  HWND back = nullptr;
  {
    Lock lk(g_mx);
    Wnd *w = W(top);
    if (!w || g_active != top) return;
    back = w->lastFocus;
    // the default activation put the focus on the window itself (or nowhere): where it was
    if (g_focus && g_focus != top) return;
  }
  if (back && back != top && IsWindow(back) && IsChild(top, back) && IsWindowVisible(back) && IsWindowEnabled(back))
    SetFocus(back);
}

}  // namespace lvu

using namespace lvu;

// ---- focus and activation ----

extern "C" HWND GetFocus(void) {
  Lock lk(g_mx);
  return g_focus;
}

extern "C" HWND GetActiveWindow(void) {
  Lock lk(g_mx);
  return g_active;
}

extern "C" HWND GetForegroundWindow(void) { return GetActiveWindow(); }
extern "C" BOOL SetForegroundWindow(HWND h) {
  if (!IsWindow(h)) return FALSE;
  SetActiveWindow(GetAncestor(h, GA_ROOT));
  return TRUE;
}

extern "C" HWND SetActiveWindow(HWND h) {
  ensureInit();
  Lock lk(g_mx);
  if (h) {
    Wnd *w = W(h);
    if (!w) return nullptr;
    while (w && !isTopLevel(w)) w = W(w->parent);
    if (!w) return nullptr;
    h = w->h;
  }
  HWND old = g_active;
  if (old == h) return old;
  // the focus inside the window deactivated is where a later activation by the display puts it back
  if (Wnd *o = W(old); o && g_focus && g_focus != old && topLevelOf(g_focus) == old) o->lastFocus = g_focus;
  g_active = h;
  if (Wnd *w = W(h)) w->activatedFrom = old;
  bool appComes = h && !g_appActive;
  if (h) g_appActive = true;
  if (Wnd *w = W(h)) {
    // an activated window comes to the top of the z-order
    auto &c = desktop()->children;
    c.erase(std::remove(c.begin(), c.end(), h), c.end());
    size_t pos = 0;
    if (!(w->exStyle & WS_EX_TOPMOST))
      while (pos < c.size() && W(c[pos]) && (W(c[pos])->exStyle & WS_EX_TOPMOST)) pos++;
    c.insert(c.begin() + pos, h);
    raiseOwnedWindows(w);  // its owned windows stay above it
  }
  lk.unlock();
  if (appComes) sendActivateApp(true);
  if (old && IsWindow(old)) {
    SendMessageA(old, WM_NCACTIVATE, FALSE, 0);
    SendMessageA(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old)), (LPARAM)h);
  }
  if (!h) {
    lk.lock();
    HWND f = g_focus;
    lk.unlock();
    if (f) SetFocus(nullptr);
    return old;
  }
  if (IsWindow(h) && GetActiveWindow() == h) {
    SendMessageA(h, WM_NCACTIVATE, TRUE, 0);
    SendMessageA(h, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, IsIconic(h)), (LPARAM)old);
  }
  return old;
}

extern "C" HWND SetFocus(HWND h) {
  ensureInit();
  Lock lk(g_mx);
  if (h && !W(h)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  HWND old = g_focus;
  if (h == old) return old;
  if (h) {
    HWND top = topLevelOf(h);
    if (top != g_active) {
      lk.unlock();
      SetActiveWindow(top);
      lk.lock();
      if (!W(h)) return old;
      if (g_focus == h) return old;
      old = g_focus;
    }
  }
  g_focus = h;
  lk.unlock();
  if (old && IsWindow(old)) SendMessageA(old, WM_KILLFOCUS, (WPARAM)h, 0);
  if (h && IsWindow(h) && GetFocus() == h) SendMessageA(h, WM_SETFOCUS, (WPARAM)old, 0);
  return old;
}

// ---- capture ----

extern "C" HWND SetCapture(HWND h) {
  Lock lk(g_mx);
  if (!W(h)) return nullptr;
  HWND old = g_capture;
  g_capture = h;
  lk.unlock();
  if (old && old != h && IsWindow(old)) SendMessageA(old, WM_CAPTURECHANGED, 0, (LPARAM)h);
  return old;
}

extern "C" BOOL ReleaseCapture(void) {
  Lock lk(g_mx);
  HWND old = g_capture;
  g_capture = nullptr;
  lk.unlock();
  if (old && IsWindow(old)) SendMessageA(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

extern "C" HWND GetCapture(void) {
  Lock lk(g_mx);
  return g_capture;
}

// ---- cursor ----

extern "C" BOOL GetCursorPos(LPPOINT pt) {
  if (!pt) return FALSE;
  Lock lk(g_mx);
  *pt = g_cursor;
  return TRUE;
}

extern "C" BOOL SetCursorPos(int x, int y) {
  Lock lk(g_mx);
  g_cursor = clampToScreen({x, y});
  g_warps++;
  g_warpTo = g_cursor;
  return TRUE;
}

extern "C" BOOL ClipCursor(const RECT *rc) {
  Lock lk(g_mx);
  if (!rc) {
    g_clipOn = false;
    return TRUE;
  }
  RECT s{0, 0, screenCx(), screenCy()};
  RECT r;
  if (!IntersectRect(&r, rc, &s)) r = {rc->left, rc->top, rc->left + 1, rc->top + 1};
  g_clip = r;
  g_clipOn = true;
  g_cursor = clampToScreen(g_cursor);
  return TRUE;
}

extern "C" BOOL GetClipCursor(LPRECT rc) {
  if (!rc) return FALSE;
  Lock lk(g_mx);
  *rc = g_clipOn ? g_clip : RECT{0, 0, screenCx(), screenCy()};
  return TRUE;
}

extern "C" HCURSOR SetCursor(HCURSOR c) {
  Lock lk(g_mx);
  HCURSOR old = g_cursorShape;
  g_cursorShape = c;
  return old;
}

extern "C" HCURSOR GetCursor(void) {
  Lock lk(g_mx);
  return g_cursorShape;
}

extern "C" int ShowCursor(BOOL show) {
  Lock lk(g_mx);
  g_cursorShow += show ? 1 : -1;
  return g_cursorShow;
}

static HCURSOR loadCursorOrIcon(HINSTANCE inst, LPCSTR name, bool icon) {
  ensureInit();
  if (!name) return nullptr;
  if (!inst) {
    if (!IS_INTRESOURCE(name)) return nullptr;
    int id = (int)(uintptr_t)name;
    Lock lk(g_mx);
    return standardCursor(icon ? id + 100000 : id);
  }
  HRSRC r = FindResourceA(inst, name, icon ? RT_GROUP_ICON : RT_GROUP_CURSOR);
  if (!r) r = FindResourceA(inst, name, icon ? RT_ICON : RT_CURSOR);
  if (!r) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  std::string key = IS_INTRESOURCE(name) ? std::string("#").append(std::to_string((uintptr_t)name)) : lower(name);
  Lock lk(g_mx);
  for (auto &c : g_cursors)
    if (c->inst == inst && c->name == key && c->id == (icon ? -2 : -1)) return reinterpret_cast<HCURSOR>(c.get());
  auto c = std::make_unique<LvCursor>(LvCursor(icon ? -2 : -1, inst, key, 0, 0, 32, 32, true));
  HCURSOR h = reinterpret_cast<HCURSOR>(c.get());
  g_cursors.push_back(std::move(c));
  return h;
}

extern "C" HCURSOR LoadCursorA(HINSTANCE inst, LPCSTR name) { return loadCursorOrIcon(inst, name, false); }
extern "C" HICON LoadIconA(HINSTANCE inst, LPCSTR name) { return loadCursorOrIcon(inst, name, true); }

extern "C" HCURSOR CreateCursor(HINSTANCE inst, int hx, int hy, int w, int h, const void *andMask,
                                const void *xorMask) {
  if (w < 1 || h < 1 || w > 256 || h > 256) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Lock lk(g_mx);
  auto c = std::make_unique<LvCursor>(LvCursor(0, inst, "", hx, hy, w, h, false));
  const size_t bytes = (size_t)(w + 15) / 16 * 2 * h;
  if (andMask && xorMask) {
    c->andMask.assign((const BYTE *)andMask, (const BYTE *)andMask + bytes);
    c->xorMask.assign((const BYTE *)xorMask, (const BYTE *)xorMask + bytes);
  }
  HCURSOR r = reinterpret_cast<HCURSOR>(c.get());
  g_cursors.push_back(std::move(c));
  return r;
}

extern "C" BOOL DestroyCursor(HCURSOR h) {
  Lock lk(g_mx);
  for (auto it = g_cursors.begin(); it != g_cursors.end(); ++it)
    if (reinterpret_cast<HCURSOR>(it->get()) == h) {
      if ((*it)->shared) return TRUE;
      if (g_cursorShape == h) g_cursorShape = nullptr;
      g_cursors.erase(it);
      return TRUE;
    }
  return FALSE;
}

extern "C" BOOL DestroyIcon(HICON h) { return DestroyCursor(h); }

// ---- the pointer on a real display ----

extern "C" void LvGetDisplayCursor(LVDISPLAYCURSOR *out) {
  if (!out) return;
  Lock lk(g_mx);
  *out = LVDISPLAYCURSOR{};
  out->cursor = g_cursorShape;
  for (auto &c : g_cursors)
    if (reinterpret_cast<HCURSOR>(c.get()) == g_cursorShape) {
      out->serial = c->serial;
      out->standardId = c->id > 0 && c->id < 100000 ? c->id : 0;
    }
  if (!out->serial) out->cursor = nullptr;  // destroyed under us
  out->hidden = g_cursorShow < 0;
  out->clipped = g_clipOn;
  out->clip = g_clip;
  out->capture = g_capture;
  out->warps = g_warps;
  out->warp = g_warpTo;
}

namespace {

WORD rd16(const BYTE *p) { return (WORD)(p[0] | p[1] << 8); }
DWORD rd32(const BYTE *p) { return (DWORD)p[0] | (DWORD)p[1] << 8 | (DWORD)p[2] << 16 | (DWORD)p[3] << 24; }

const BYTE *cursorResource(HINSTANCE inst, LPCSTR name, LPCSTR type, DWORD *size) {
  HRSRC r = FindResourceA(inst, name, type);
  HGLOBAL g = r ? LoadResource(inst, r) : nullptr;
  *size = r ? SizeofResource(inst, r) : 0;
  return g ? static_cast<const BYTE *>(LockResource(g)) : nullptr;
}

// A cursor image (hot spot, then a DIB of the colour image over the AND mask) into B, G, R, A.
bool decodeCursorImage(const BYTE *p, DWORD size, std::vector<DWORD> &px, int &w, int &h, int &hx, int &hy) {
  if (!p || size < 4 + 40) return false;
  hx = rd16(p);
  hy = rd16(p + 2);
  const BYTE *img = p + 4;
  size -= 4;
  const DWORD head = rd32(img);
  if (head < 40 || head > size) return false;
  w = (int)rd32(img + 4);
  h = (int)rd32(img + 8) / 2;
  const int bpp = rd16(img + 14);
  if (w < 1 || w > 256 || h < 1 || h > 256 || rd32(img + 16) != BI_RGB) return false;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return false;
  const DWORD colours = bpp <= 8 ? std::min<DWORD>(rd32(img + 32) ? rd32(img + 32) : 1u << bpp, 1u << bpp) : 0;
  const size_t xorStride = (size_t)((w * bpp + 31) / 32) * 4, andStride = (size_t)((w + 31) / 32) * 4;
  const size_t xorAt = head + (size_t)colours * 4, andAt = xorAt + xorStride * h;
  if (andAt > size) return false;
  const bool hasMask = andAt + andStride * h <= size;
  bool alpha = false;
  if (bpp == 32)
    for (int i = 0; i < w * h && !alpha; i++) alpha = img[xorAt + (size_t)i * 4 + 3] != 0;
  px.assign((size_t)w * h, 0);
  for (int y = 0; y < h; y++) {
    const BYTE *row = img + xorAt + xorStride * (size_t)(h - 1 - y);
    const BYTE *mrow = img + andAt + andStride * (size_t)(h - 1 - y);
    for (int x = 0; x < w; x++) {
      DWORD bgr = 0, a = 255;
      if (bpp <= 8) {
        int per = 8 / bpp, idx = (row[x / per] >> ((per - 1 - x % per) * bpp)) & ((1 << bpp) - 1);
        if ((DWORD)idx < colours) bgr = rd32(img + head + idx * 4) & 0xFFFFFF;
      } else {
        const BYTE *q = row + (size_t)x * (bpp / 8);
        bgr = q[0] | q[1] << 8 | q[2] << 16;
        if (alpha) a = q[3];
      }
      bool masked = !alpha && hasMask && (mrow[x / 8] >> (7 - x % 8) & 1);
      if (masked) a = bgr ? 255 : 0, bgr = 0;  // inverting pixels show black
      px[(size_t)y * w + x] = a ? (bgr | a << 24) : 0;
    }
  }
  return true;
}

}  // namespace

extern "C" BOOL LvGetCursorImage(HCURSOR h, DWORD *argb, int max, int *cx, int *cy, int *hotX, int *hotY) {
  HINSTANCE inst = nullptr;
  std::string name;
  std::vector<DWORD> px;
  int w = 0, hh = 0, hx = 0, hy = 0;
  {
    Lock lk(g_mx);
    LvCursor *c = nullptr;
    for (auto &k : g_cursors)
      if (reinterpret_cast<HCURSOR>(k.get()) == h) c = k.get();
    if (!c || c->id > 0) return FALSE;
    if (c->id == 0) {
      // CreateCursor's monochrome masks, rows of whole words
      if (c->andMask.empty()) return FALSE;
      w = c->cx, hh = c->cy, hx = c->hotX, hy = c->hotY;
      const size_t stride = (size_t)(w + 15) / 16 * 2;
      px.assign((size_t)w * hh, 0);
      for (int y = 0; y < hh; y++)
        for (int x = 0; x < w; x++) {
          bool a = c->andMask[y * stride + x / 8] >> (7 - x % 8) & 1;
          bool xr = c->xorMask[y * stride + x / 8] >> (7 - x % 8) & 1;
          px[(size_t)y * w + x] = a && !xr ? 0 : xr && !a ? 0xFFFFFFFFu : 0xFF000000u;
        }
    } else {
      inst = c->inst;
      name = c->name;
    }
  }
  if (px.empty()) {
    // a cursor resource: the image of its group nearest 32 x 32
    LPCSTR key = name.size() > 1 && name[0] == '#' ? MAKEINTRESOURCE(strtoul(name.c_str() + 1, nullptr, 10)) : name.c_str();
    DWORD n = 0, size = 0;
    const BYTE *dir = cursorResource(inst, key, RT_GROUP_CURSOR, &n);
    HRSRC group = dir ? FindResourceA(inst, key, RT_GROUP_CURSOR) : nullptr;
    const BYTE *img = nullptr;
    if (dir) {
      if (n < 6) return FALSE;
      int best = -1, bestDist = 0;
      for (int i = 0; i < rd16(dir + 4) && 6 + 14 * (size_t)(i + 1) <= n; i++) {
        const BYTE *e = dir + 6 + 14 * i;
        int dist = std::abs(rd16(e) - 32) + std::abs(rd16(e + 2) / 2 - 32);
        if (best < 0 || dist < bestDist) best = i, bestDist = dist;
      }
      if (best < 0) return FALSE;
      // the image of the group's own resource file first: image numbers restart in each file
      LPCSTR image = MAKEINTRESOURCE(rd16(dir + 6 + 14 * best + 12));
      if (HRSRC r = LvFindResourceBeside(group, RT_CURSOR, image)) {
        size = SizeofResource(inst, r);
        img = static_cast<const BYTE *>(LockResource(LoadResource(inst, r)));
      } else {
        img = cursorResource(inst, image, RT_CURSOR, &size);
      }
    } else {
      img = cursorResource(inst, key, RT_CURSOR, &size);
    }
    if (!decodeCursorImage(img, size, px, w, hh, hx, hy)) return FALSE;
  }
  if (cx) *cx = w;
  if (cy) *cy = hh;
  if (hotX) *hotX = std::clamp(hx, 0, w - 1);
  if (hotY) *hotY = std::clamp(hy, 0, hh - 1);
  if (!argb) return TRUE;
  if ((size_t)max < px.size()) return FALSE;
  std::copy(px.begin(), px.end(), argb);
  return TRUE;
}

bool lvu::iconSource(HICON icon, HINSTANCE *inst, std::string *name) {
  Lock lk(g_mx);
  for (auto &c : g_cursors)
    if (reinterpret_cast<HICON>(c.get()) == icon) {
      if (c->id != -2 || !c->inst) return false;
      *inst = c->inst;
      *name = c->name;
      return true;
    }
  return false;
}

int lvu::standardIconId(HICON icon) {
  Lock lk(g_mx);
  for (auto &c : g_cursors)
    if (reinterpret_cast<HICON>(c.get()) == icon) return c->id > 100000 ? c->id - 100000 : 0;
  return 0;
}

// ---- keys ----

extern "C" SHORT GetKeyState(int vk) {
  Lock lk(g_mx);
  BYTE b = g_sync[vk & 0xFF];
  return (SHORT)(((b & 0x80) ? 0x8000 : 0) | (b & 1));
}

extern "C" SHORT GetAsyncKeyState(int vk) {
  Lock lk(g_mx);
  return (g_async[vk & 0xFF] & 0x80) ? (SHORT)0x8000 : 0;
}

extern "C" BOOL GetKeyboardState(PBYTE s) {
  if (!s) return FALSE;
  Lock lk(g_mx);
  memcpy(s, g_sync, 256);
  return TRUE;
}

extern "C" BOOL SetKeyboardState(PBYTE s) {
  if (!s) return FALSE;
  Lock lk(g_mx);
  memcpy(g_sync, s, 256);
  return TRUE;
}

extern "C" UINT GetDoubleClickTime(void) { return 500; }

static int charFor(UINT vk, bool shift, bool ctrl) {
  if (ctrl) {
    if (vk >= 'A' && vk <= 'Z') return (int)(vk - 'A' + 1);
    return -1;
  }
  if (vk >= 'A' && vk <= 'Z') return shift ? (int)vk : (int)(vk - 'A' + 'a');
  if (vk >= '0' && vk <= '9') return shift ? ")!@#$%^&*("[vk - '0'] : (int)vk;
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return (int)('0' + vk - VK_NUMPAD0);
  switch (vk) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return '\r';
    case VK_BACK: return 8;
    case VK_TAB: return '\t';
    case VK_ESCAPE: return 27;
    case VK_MULTIPLY: return '*';
    case VK_ADD: return '+';
    case VK_SUBTRACT: return '-';
    case VK_DECIMAL: return '.';
    case VK_DIVIDE: return '/';
    case 0xBA: return shift ? ':' : ';';
    case 0xBB: return shift ? '+' : '=';
    case 0xBC: return shift ? '<' : ',';
    case 0xBD: return shift ? '_' : '-';
    case 0xBE: return shift ? '>' : '.';
    case 0xBF: return shift ? '?' : '/';
    case 0xC0: return shift ? '~' : '`';
    case 0xDB: return shift ? '{' : '[';
    case 0xDC: return shift ? '|' : '\\';
    case 0xDD: return shift ? '}' : ']';
    case 0xDE: return shift ? '"' : '\'';
  }
  return -1;
}

extern "C" BOOL TranslateMessage(const MSG *m) {
  if (!m || (m->message != WM_KEYDOWN && m->message != WM_SYSKEYDOWN)) return FALSE;
  // F1 (not its repeats) asks the window with the focus for help
  if (m->message == WM_KEYDOWN && m->wParam == VK_F1 && !(m->lParam & (1 << 30)))
    PostMessageA(m->hwnd, WM_KEYF1, 0, 0);
  bool shift, ctrl;
  {
    Lock lk(g_mx);
    shift = (g_sync[VK_SHIFT] & 0x80) != 0;
    ctrl = (g_sync[VK_CONTROL] & 0x80) != 0;
  }
  if (m->message == WM_SYSKEYDOWN) ctrl = false;
  const UINT charMsg = m->message == WM_SYSKEYDOWN ? (UINT)WM_SYSCHAR : (UINT)WM_CHAR;
  Lock lk(g_mx);
  // a key of the display types what the keyboard's layout gives it (with Ctrl held, the
  // control character of its virtual key), one message a UTF-8 byte
  if (Queue *own = queueOf(GetCurrentThreadId()); own && own->keyTyped && !ctrl &&
      own->keyMsg.message == m->message && own->keyMsg.wParam == m->wParam && own->keyMsg.lParam == m->lParam &&
      own->keyMsg.time == m->time) {
    Wnd *w = W(m->hwnd);
    Queue *q = w ? queueOf(w->tid) : nullptr;
    if (!q) return FALSE;
    const std::string text = own->keyText;
    if (text.empty()) return FALSE;
    for (size_t i = text.size(); i-- > 0;)
      q->posted.push_front(MSG{m->hwnd, charMsg, (WPARAM)(BYTE)text[i], m->lParam, m->time, m->pt});
    q->wake();
    return TRUE;
  }
  int ch = charFor((UINT)m->wParam, shift, ctrl);
  if (ch < 0) return FALSE;
  Wnd *w = W(m->hwnd);
  if (!w) return FALSE;
  Queue *q = queueOf(w->tid);
  if (!q) return FALSE;
  q->posted.push_front(MSG{m->hwnd, charMsg, (WPARAM)ch, m->lParam, m->time, m->pt});
  q->wake();
  return TRUE;
}

extern "C" BOOL DragDetect(HWND h, POINT pt) {
  // Follows the input already queued: a move beyond the drag distance before the
  // button is released is a drag.
  POINT s = pt;
  ClientToScreen(h, &s);
  MSG m;
  while (PeekMessageA(&m, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
    if (m.message == WM_LBUTTONUP) return FALSE;
    if (m.message == WM_MOUSEMOVE) {
      if (std::abs(m.pt.x - s.x) > GetSystemMetrics(SM_CXDRAG) || std::abs(m.pt.y - s.y) > GetSystemMetrics(SM_CYDRAG))
        return TRUE;
    }
  }
  return FALSE;
}

// ---- the test driver ----

static ULONGLONG inputTime() { return GetTickCount64(); }

extern "C" void LvDriverMouseMove(int x, int y) {
  ensureInit();
  POINT p;
  {
    Lock lk(g_mx);
    p = g_cursor = clampToScreen({x, y});
  }
  push({InputEvent::Move, p, 0, false, 0, inputTime()});
}

extern "C" void LvDriverMouseButton(int button, BOOL down, int x, int y) {
  ensureInit();
  button = std::clamp(button, 0, 2);
  // the button's state and its event change together: a loop that waits for the release
  // finds the event once the state says it happened
  Lock lk(g_mx);
  POINT p = g_cursor = clampToScreen({x, y});
  setKey(g_async, buttonVk(button), down != 0);
  pushLocked({InputEvent::Button, p, button, down != 0, 0, inputTime()});
}

extern "C" void LvDriverClick(int x, int y) {
  LvDriverMouseMove(x, y);
  LvDriverMouseButton(0, TRUE, x, y);
  LvDriverMouseButton(0, FALSE, x, y);
}

extern "C" void LvDriverDoubleClick(int x, int y) {
  LvDriverClick(x, y);
  LvDriverMouseButton(0, TRUE, x, y);
  LvDriverMouseButton(0, FALSE, x, y);
}

extern "C" void LvDriverDrag(int x0, int y0, int x1, int y1, int steps) {
  steps = std::clamp(steps, 1, 1000);
  LvDriverMouseMove(x0, y0);
  LvDriverMouseButton(0, TRUE, x0, y0);
  for (int i = 1; i <= steps; i++)
    LvDriverMouseMove(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
  LvDriverMouseButton(0, FALSE, x1, y1);
}

extern "C" void LvDriverKey(UINT vk, BOOL down) {
  ensureInit();
  Lock lk(g_mx);
  setKey(g_async, vk, down != 0);
  pushLocked({InputEvent::Key, {0, 0}, 0, down != 0, vk & 0xFF, inputTime()});
}

extern "C" void LvDriverKeyPress(UINT vk) {
  LvDriverKey(vk, TRUE);
  LvDriverKey(vk, FALSE);
}

extern "C" void LvDriverKeyCombo(UINT mod, UINT vk) {
  LvDriverKey(mod, TRUE);
  LvDriverKeyPress(vk);
  LvDriverKey(mod, FALSE);
}

extern "C" void LvDriverType(LPCSTR text) {
  static const char *shifted = ")!@#$%^&*(";
  for (const char *p = text; p && *p; p++) {
    unsigned char c = (unsigned char)*p;
    UINT vk = 0;
    bool shift = false;
    if (c >= 'a' && c <= 'z') vk = c - 'a' + 'A';
    else if (c >= 'A' && c <= 'Z') vk = c, shift = true;
    else if (c >= '0' && c <= '9') vk = c;
    else if (c == ' ') vk = VK_SPACE;
    else if (c == '\n' || c == '\r') vk = VK_RETURN;
    else if (c == '\t') vk = VK_TAB;
    else if (c == 8) vk = VK_BACK;
    else if (const char *s = strchr(shifted, c)) vk = '0' + (UINT)(s - shifted), shift = true;
    else {
      static const struct { char c; UINT vk; bool shift; } map[] = {
          {';', 0xBA, false}, {':', 0xBA, true}, {'=', 0xBB, false}, {'+', 0xBB, true}, {',', 0xBC, false},
          {'<', 0xBC, true},  {'-', 0xBD, false}, {'_', 0xBD, true}, {'.', 0xBE, false}, {'>', 0xBE, true},
          {'/', 0xBF, false}, {'?', 0xBF, true},  {'`', 0xC0, false}, {'~', 0xC0, true}, {'[', 0xDB, false},
          {'{', 0xDB, true},  {'\\', 0xDC, false}, {'|', 0xDC, true}, {']', 0xDD, false}, {'}', 0xDD, true},
          {'\'', 0xDE, false}, {'"', 0xDE, true}};
      for (auto &m : map)
        if (m.c == (char)c) vk = m.vk, shift = m.shift;
    }
    if (!vk) {
      // a character no key gives arrives as WM_CHAR messages of its UTF-8 bytes
      ensureInit();
      push({InputEvent::Char, {0, 0}, 0, true, c, inputTime()});
      continue;
    }
    if (shift) LvDriverKey(VK_SHIFT, TRUE);
    LvDriverKeyPress(vk);
    if (shift) LvDriverKey(VK_SHIFT, FALSE);
  }
}

extern "C" void LvDriverWheel(int delta, int x, int y) {
  ensureInit();
  delta = std::clamp(delta, -32768, 32767);
  POINT p;
  {
    Lock lk(g_mx);
    p = g_cursor = clampToScreen({x, y});
  }
  push({InputEvent::Wheel, p, 0, true, (UINT)delta, inputTime()});
}

extern "C" void LvDriverKeyTyping(UINT vk, LPCSTR text) {
  ensureInit();
  InputEvent e{InputEvent::Key, {0, 0}, 0, true, vk & 0xFF, inputTime()};
  e.typed = true;
  if (text && strlen(text) < sizeof e.text) strcpy(e.text, text);  // a key gives a character or two
  Lock lk(g_mx);
  setKey(g_async, vk, true);
  pushLocked(e);
}

extern "C" void LvDriverChar(BYTE ch) {
  ensureInit();
  push({InputEvent::Char, {0, 0}, 0, true, ch, inputTime()});
}

extern "C" void LvDriverActivate(HWND top) {
  ensureInit();
  InputEvent e{InputEvent::Activate, {0, 0}, 0, true, 0, inputTime()};
  e.wnd = top;
  push(e);
}

extern "C" void LvDriverSysCommand(HWND top, UINT command) {
  ensureInit();
  InputEvent e{InputEvent::SysCommand, {0, 0}, 0, true, command, inputTime()};
  e.wnd = top;
  push(e);
}

extern "C" int LvDriverActivationPending(void) {
  Lock lk(g_mx);
  if (g_activating) return 1;
  for (const InputEvent &e : g_input)
    if (e.kind == InputEvent::Activate) return 1;
  return 0;
}

extern "C" int LvDriverPendingInput(void) {
  Lock lk(g_mx);
  return (int)g_input.size();
}

extern "C" void LvDriverFlushInput(void) {
  Lock lk(g_mx);
  g_input.clear();
}

extern "C" int LvDriverPump(HWND dlg) {
  int n = 0;
  MSG m;
  for (int guard = 0; guard < 100000 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); guard++) {
    if (m.message == WM_QUIT) {
      PostQuitMessage((int)m.wParam);
      break;
    }
    n++;
    if (dlg && IsWindow(dlg) && IsDialogMessageA(dlg, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  return n;
}

extern "C" POINT LvDriverCenter(HWND h) {
  RECT r{};
  GetWindowRect(h, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

extern "C" void keybd_event(BYTE vk, BYTE, DWORD flags, ULONG_PTR) { LvDriverKey(vk, !(flags & KEYEVENTF_KEYUP)); }

extern "C" void mouse_event(DWORD flags, DWORD dx, DWORD dy, DWORD, ULONG_PTR) {
  POINT p;
  GetCursorPos(&p);
  if (flags & MOUSEEVENTF_ABSOLUTE) {
    p.x = (LONG)((uint64_t)dx * screenCx() / 65536);
    p.y = (LONG)((uint64_t)dy * screenCy() / 65536);
  } else if (flags & MOUSEEVENTF_MOVE) {
    p.x += (int)dx;
    p.y += (int)dy;
  }
  if (flags & MOUSEEVENTF_MOVE) LvDriverMouseMove(p.x, p.y);
  if (flags & MOUSEEVENTF_LEFTDOWN) LvDriverMouseButton(0, TRUE, p.x, p.y);
  if (flags & MOUSEEVENTF_LEFTUP) LvDriverMouseButton(0, FALSE, p.x, p.y);
  if (flags & MOUSEEVENTF_RIGHTDOWN) LvDriverMouseButton(1, TRUE, p.x, p.y);
  if (flags & MOUSEEVENTF_RIGHTUP) LvDriverMouseButton(1, FALSE, p.x, p.y);
  if (flags & MOUSEEVENTF_MIDDLEDOWN) LvDriverMouseButton(2, TRUE, p.x, p.y);
  if (flags & MOUSEEVENTF_MIDDLEUP) LvDriverMouseButton(2, FALSE, p.x, p.y);
}
