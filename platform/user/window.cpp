// Window classes, windows, their relations, geometry, words and properties.
#include <algorithm>
#include <cstring>

#include "syscmd.h"
#include "user_internal.h"
#include <win/lvactivate.h>

namespace lvu {

// Guards the window table, the class list and the fields of their entries. A std::mutex is not
// recursive, so code that holds it must let go before it sends a message or calls an entry point
// that locks again. The handler that ran meanwhile may have destroyed the window: after locking
// again, look the handle up with W and drop the old pointer.
std::mutex g_mx;

namespace {
// Owns the Wnd objects, keyed by the handle's number; erasing an entry frees the window. Windows
// refer to each other by HWND and not by pointer, so a stale relation looks up as null instead of
// dangling.
std::unordered_map<uintptr_t, std::unique_ptr<Wnd>> g_wnds;
// Held through unique_ptr so that the raw pointer in Wnd::cls stays good when the vector grows.
// The order is that of registration, which decides between several matches in findClass.
std::vector<std::unique_ptr<WndClass>> g_classes;
// Handles go up in steps of 4 (0x20000, 0x20004, ...) and are not given back, so the handle of a
// destroyed window does not come to name a newer one.
uintptr_t g_nextHandle = 0x20000;
// One counter serves the system classes and the program's own, so a number tells them apart. A
// class that is unregistered and registered again gets a new atom.
ATOM g_nextAtom = 0xC000;
// Null until desktop() is first called. Elsewhere a parent equal to this handle is what makes a
// window top-level.
HWND g_desktop = nullptr;
int g_screenCx = 1024, g_screenCy = 768;

// Builds the root of the window tree. It has no parent and no class, which the walks up the tree
// use as their end and GetClassNameA answers with a fixed name. Call it with g_mx held.
Wnd *makeDesktop() {
  auto w = std::make_unique<Wnd>();
  w->h = reinterpret_cast<HWND>(g_nextHandle);
  g_nextHandle += 4;
  w->style = WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  w->rect = {0, 0, g_screenCx, g_screenCy};
  w->client = w->rect;
  w->proc = DesktopProc;
  g_desktop = w->h;
  // Taken before the unique_ptr is emptied; the object itself does not move, so the pointer stays
  // valid once the table owns it.
  Wnd *p = w.get();
  g_wnds[reinterpret_cast<uintptr_t>(w->h)] = std::move(w);
  return p;
}

// The constructor does the work, so the static object in ensureInit runs the registration one
// time, even when several threads arrive together.
struct SystemInit {
  SystemInit() { registerSystemClasses(); }
};
}  // namespace

// Entry points call this before they take g_mx. Keep that order: a thread that waits here for
// another's initialisation must not hold the lock the other may want.
void ensureInit() {
  static SystemInit once;
}

// Turns a handle into its record, with g_mx held. Zero and unknown handles both give null, so
// callers test the result and need no check beforehand. The pointer is good until freeWindow
// erases the entry, which can happen whenever the lock is released.
Wnd *W(HWND h) {
  if (!h) return nullptr;
  auto it = g_wnds.find(reinterpret_cast<uintptr_t>(h));
  return it == g_wnds.end() ? nullptr : it->second.get();
}

// Creates the desktop on first use, so it needs g_mx held even for what looks like a plain read.
Wnd *desktop() {
  if (!g_desktop) return makeDesktop();
  return W(g_desktop);
}

HWND desktopHandle() { return desktop()->h; }

// The top-level windows, top first, copied under the lock for a caller that sends them messages.
std::vector<HWND> topWindowsCopy() {
  Lock lk(g_mx);
  return desktop()->children;
}

std::string lower(const std::string &s) {
  std::string r = s;
  // tolower is undefined for negative values other than EOF, so a char above 127 has to pass
  // through unsigned char first.
  for (auto &c : r) c = (char)tolower((unsigned char)c);
  return r;
}

// Gives one text key for both kinds of name: the number 5 becomes "#5", and "MyProp" becomes
// "myprop". Keys can then be compared as plain strings, without regard to case.
static std::string atomName(LPCSTR name) {
  if (IS_INTRESOURCE(name)) return std::string("#").append(std::to_string((unsigned)(uintptr_t)name));
  return lower(name);
}

// An entry registered by this very instance wins at once. Failing that, a global or system class
// is taken, the last such match in the list since each overwrites the one before. A null instance
// also settles for the first local match if nothing was recorded yet. The caller holds g_mx, and
// the result stays owned by g_classes.
WndClass *findClass(const char *name, HINSTANCE inst) {
  if (!name) return nullptr;
  WndClass *global = nullptr;
  for (auto &c : g_classes) {
    bool match = IS_INTRESOURCE(name) ? c->atom == (ATOM)(uintptr_t)name : lower(c->name) == lower(name);
    if (!match) continue;
    if (c->inst == inst) return c.get();
    if ((c->style & CS_GLOBALCLASS) || c->system) global = c.get();
    else if (!global && !inst) global = c.get();
  }
  if (global) return global;
  // a local class of another module is still found when nothing better exists
  for (auto &c : g_classes) {
    bool match = IS_INTRESOURCE(name) ? c->atom == (ATOM)(uintptr_t)name : lower(c->name) == lower(name);
    if (match) return c.get();
  }
  return nullptr;
}

// Goes by the parent link and not by style bits. An owned popup counts as top-level too, because
// CreateWindowExA hangs it under the desktop and records the other window as its owner.
bool isTopLevel(Wnd *w) { return w && w->parent == g_desktop && w->h != g_desktop; }

// Null for an unknown handle and also for the desktop, whose missing parent ends the walk.
HWND topLevelOf(HWND h) {
  Wnd *w = W(h);
  while (w && !isTopLevel(w)) w = W(w->parent);
  return w ? w->h : nullptr;
}

POINT clientOrigin(Wnd *w) {
  POINT p = windowOrigin(w);
  p.x += w->client.left;
  p.y += w->client.top;
  return p;
}

// The recursion ends at the desktop or at a null window, both of which stand at 0,0.
POINT windowOrigin(Wnd *w) {
  if (!w || w->h == g_desktop) return {0, 0};
  Wnd *p = W(w->parent);
  POINT o = p ? clientOrigin(p) : POINT{0, 0};
  o.x += w->rect.left;
  o.y += w->rect.top;
  return o;
}

// The chain has to reach the desktop with WS_VISIBLE set at each step. One hidden ancestor, or a
// parent that is gone, makes the answer false.
bool visibleChain(Wnd *w) {
  while (w) {
    if (!(w->style & WS_VISIBLE)) return false;
    if (w->h == g_desktop) return true;
    w = W(w->parent);
  }
  return false;
}

// Picks one border by the strongest style, then adds the edges on top: WS_THICKFRAME with
// WS_EX_CLIENTEDGE gives 4 + 2 = 6. WS_CAPTION consists of two bits, WS_BORDER and WS_DLGFRAME, so
// it is compared as a whole; testing for a nonzero result would take a plain border for a caption.
static int frameWidth(DWORD style, DWORD ex) {
  int b = 0;
  if (style & WS_THICKFRAME) b = 4;
  else if ((style & WS_CAPTION) == WS_CAPTION || (style & WS_DLGFRAME) || (ex & WS_EX_DLGMODALFRAME)) b = 3;
  else if (style & WS_BORDER) b = 1;
  if (ex & WS_EX_CLIENTEDGE) b += 2;
  if (ex & WS_EX_STATICEDGE) b += 1;
  return b;
}

// Standard frame: rc (window rectangle) becomes the client rectangle.
void standardNcCalc(DWORD style, DWORD ex, bool menu, RECT *rc) {
  // The frame comes off all four sides first, then the caption, menu and scroll bars off their own
  // side. A window of 800 x 600 with a caption and thick frame first becomes {4, 4, 796, 596};
  // with a caption metric of 19 the top then moves to 22.
  int b = frameWidth(style, ex);
  rc->left += b;
  rc->top += b;
  rc->right -= b;
  rc->bottom -= b;
  if ((style & WS_CAPTION) == WS_CAPTION) rc->top += GetSystemMetrics(SM_CYCAPTION) - 1;
  if (menu) rc->top += GetSystemMetrics(SM_CYMENU);
  if (style & WS_VSCROLL) rc->right -= GetSystemMetrics(SM_CXVSCROLL);
  if (style & WS_HSCROLL) rc->bottom -= GetSystemMetrics(SM_CYHSCROLL);
  // A window smaller than its frame gets an empty client area and not an inverted one: at width 5
  // with a border of 4, left is 4 and right 1, so right is raised to 4.
  if (rc->right < rc->left) rc->right = rc->left;
  if (rc->bottom < rc->top) rc->bottom = rc->top;
}

// Call it with g_mx held. It releases the mutex directly while the window answers, though the
// caller's Lock object still counts it as held, and takes it again before returning. The window
// may be gone by then, so the caller must look it up again before using its own pointer.
void computeClient(Wnd *w) {
  RECT rc = w->rect;
  HWND h = w->h;
  g_mx.unlock();
  NCCALCSIZE_PARAMS p{};
  p.rgrc[0] = rc;
  // With wParam FALSE, lParam points to a single RECT: the window rectangle goes in, and the
  // window procedure rewrites it as the client rectangle in the same coordinates.
  SendMessageA(h, WM_NCCALCSIZE, FALSE, (LPARAM)&p.rgrc[0]);
  g_mx.lock();
  w = W(h);
  if (!w) return;
  RECT c = p.rgrc[0];
  // Turns the answer into offsets from the window's own corner. A rect of {100, 50, 500, 350}
  // answered with {104, 72, 496, 346} is stored as {4, 22, 396, 296}, so moving the window later
  // leaves client unchanged.
  w->client = {c.left - w->rect.left, c.top - w->rect.top, c.right - w->rect.left, c.bottom - w->rect.top};
  // The answer comes from the program's window procedure and may be inverted; later code subtracts
  // the edges and counts on sizes of zero or more.
  if (w->client.right < w->client.left) w->client.right = w->client.left;
  if (w->client.bottom < w->client.top) w->client.bottom = w->client.top;
}

// Takes the window out of its parent's list but leaves w->parent as it was; the caller sets a new
// parent or frees the window. Without a living parent it does nothing.
static void unlinkFromParent(Wnd *w) {
  if (Wnd *p = W(w->parent)) {
    auto &c = p->children;
    c.erase(std::remove(c.begin(), c.end(), w->h), c.end());
  }
}

// A top-level window's owned windows stay above it: brought up just above their owner in their
// own order (and theirs above them).
static void raiseOwned(Wnd *w, int depth);
void raiseOwnedWindows(Wnd *w) { raiseOwned(w, 0); }

// With children {A, O, B, P1, P2}, top first, and both P windows owned by O, the list becomes {A,
// P1, P2, O, B}. The depth limit ends the recursion should the owner links form a loop, since
// SetWindowLongPtrA lets a program set them.
static void raiseOwned(Wnd *w, int depth) {
  Wnd *p = W(w->parent);
  if (!p || depth > 16 || !isTopLevel(w)) return;
  auto &c = p->children;
  // Collected first and moved afterwards, because moving changes the very list that is being
  // searched.
  std::vector<HWND> owned;
  for (HWND h : c)
    if (Wnd *o = W(h); o && o->owner == w->h && !o->destroying) owned.push_back(h);
  if (owned.empty()) return;
  for (HWND h : owned) c.erase(std::remove(c.begin(), c.end(), h), c.end());
  c.insert(std::find(c.begin(), c.end(), w->h), owned.begin(), owned.end());
  for (HWND h : owned) raiseOwned(W(h), depth + 1);
}

// Position 0 in children is the top of the z-order. The window is removed before its new place is
// worked out, so it cannot be listed twice or shift the position found. Only the branch for the
// top brings the owned windows along.
static void insertZ(Wnd *w, HWND after) {
  Wnd *p = W(w->parent);
  if (!p) return;
  auto &c = p->children;
  c.erase(std::remove(c.begin(), c.end(), w->h), c.end());
  if (after == HWND_BOTTOM) {
    c.push_back(w->h);
    return;
  }
  if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST || !after) {
    // With topmost T1 and T2 in {T1, T2, A, B}, an ordinary window goes in at position 2. A child
    // or a topmost window stays at 0. The topmost bit must therefore be up to date before this is
    // called.
    size_t pos = 0;
    // topmost windows stay above the others
    if (isTopLevel(w) && !(w->exStyle & WS_EX_TOPMOST))
      while (pos < c.size() && W(c[pos]) && (W(c[pos])->exStyle & WS_EX_TOPMOST)) pos++;
    c.insert(c.begin() + pos, w->h);
    raiseOwned(w, 0);
    return;
  }
  // The window goes directly below the given sibling. One that is not in this parent's list counts
  // as a request for the top.
  auto it = std::find(c.begin(), c.end(), after);
  if (it == c.end()) c.insert(c.begin(), w->h);
  else c.insert(it + 1, w->h);
}

// The size is held between 16 and 16384 on each side, so a caller that goes on using its own
// numbers must read the stored ones back. The desktop's rectangles are kept equal to it. Needs
// g_mx held.
void setScreenSize(int cx, int cy) {
  g_screenCx = std::clamp(cx, 16, 16384);
  g_screenCy = std::clamp(cy, 16, 16384);
  Wnd *d = desktop();
  d->rect = {0, 0, g_screenCx, g_screenCy};
  d->client = d->rect;
}
int screenCx() { return g_screenCx; }
int screenCy() { return g_screenCy; }

// The order is that of a hash table, so nothing may be read from it about age or z-order. The
// desktop is left out.
std::vector<HWND> allWindowsOfThread(DWORD tid) {
  std::vector<HWND> r;
  for (auto &kv : g_wnds)
    if (kv.second->tid == tid && kv.second->h != g_desktop) r.push_back(kv.second->h);
  return r;
}

}  // namespace lvu

using namespace lvu;

// ---- classes --------------------------------------------------------------------------------

extern "C" ATOM RegisterClassExA(const WNDCLASSEXA *wc) {
  ensureInit();
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Lock lk(g_mx);
  for (auto &c : g_classes) {
    // System classes do not count as duplicates, so a program may register its own class under
    // such a name. findClass then returns the entry whose instance matches before it settles for a
    // system one.
    if (c->system) continue;
    if (lower(c->name) == lower(wc->lpszClassName) && (c->inst == wc->hInstance || (c->style & CS_GLOBALCLASS))) {
      SetLastError(1410);  // class already exists
      return 0;
    }
  }
  auto c = std::make_unique<WndClass>();
  c->name = IS_INTRESOURCE(wc->lpszClassName) ? atomName(wc->lpszClassName) : wc->lpszClassName;
  c->atom = g_nextAtom++;
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  // Requests out of range are cut and not refused: 2000 extra window bytes are stored as 1024, and
  // an access past them later fails the index checks.
  c->clsExtra = std::clamp(wc->cbClsExtra, 0, 40);
  c->wndExtra = std::clamp(wc->cbWndExtra, 0, 1024);
  c->inst = wc->hInstance;
  c->icon = wc->hIcon;
  c->iconSm = wc->hIconSm;
  c->cursor = wc->hCursor;
  c->background = wc->hbrBackground;
  // The menu is named either by number or by text, and just one of the two fields is filled. The
  // readers test menuId first and take 0 to mean a text name or none.
  if (wc->lpszMenuName) {
    if (IS_INTRESOURCE(wc->lpszMenuName)) c->menuId = (WORD)(uintptr_t)wc->lpszMenuName;
    else c->menuName = wc->lpszMenuName;
  }
  c->extra.assign(c->clsExtra, 0);
  // Read out now because c is empty after the move.
  ATOM a = c->atom;
  g_classes.push_back(std::move(c));
  return a;
}

// Passes through the extended form with no small icon, so the checks and limits stand in one
// place.
extern "C" ATOM RegisterClassA(const WNDCLASSA *wc) {
  if (!wc) return 0;
  WNDCLASSEXA ex{sizeof(ex), wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra, wc->hInstance,
                 wc->hIcon, wc->hCursor, wc->hbrBackground, wc->lpszMenuName, wc->lpszClassName, nullptr};
  return RegisterClassExA(&ex);
}

namespace lvu {
// Takes no lock and looks for no duplicates. CS_GLOBALCLASS lets findClass offer the class to
// every instance, and the system flag keeps it out of UnregisterClassA and out of the duplicate
// check in RegisterClassExA.
void registerSystemClass(const char *name, WNDPROC proc, UINT style, int extra, HBRUSH bg, HCURSOR cur) {
  auto c = std::make_unique<WndClass>();
  c->name = name;
  c->atom = g_nextAtom++;
  c->style = style | CS_GLOBALCLASS;
  c->proc = proc;
  c->wndExtra = extra;
  c->cursor = cur;
  c->background = bg;
  c->system = true;
  g_classes.push_back(std::move(c));
}
}  // namespace lvu

// Stricter than findClass: the instance must match exactly, so a module cannot remove another's
// class by name, even a global one.
extern "C" BOOL UnregisterClassA(LPCSTR name, HINSTANCE inst) {
  ensureInit();
  Lock lk(g_mx);
  for (auto it = g_classes.begin(); it != g_classes.end(); ++it) {
    WndClass *c = it->get();
    if (c->system) continue;
    bool match = IS_INTRESOURCE(name) ? c->atom == (ATOM)(uintptr_t)name : lower(c->name) == lower(name);
    if (!match || c->inst != inst) continue;
    // Windows hold a raw pointer to their class, so it has to outlive them. CreateWindowExA adds
    // to this count and freeWindow takes from it.
    if (c->users > 0) {
      SetLastError(1412);  // class still has windows
      return FALSE;
    }
    g_classes.erase(it);
    return TRUE;
  }
  SetLastError(1411);  // class does not exist
  return FALSE;
}

extern "C" BOOL GetClassInfoExA(HINSTANCE inst, LPCSTR name, LPWNDCLASSEXA wc) {
  ensureInit();
  Lock lk(g_mx);
  WndClass *c = findClass(name, inst);
  if (!c || !wc) {
    SetLastError(1411);
    return FALSE;
  }
  wc->style = c->style & ~CS_GLOBALCLASS;
  if (c->style & CS_GLOBALCLASS) wc->style |= CS_GLOBALCLASS;
  wc->lpfnWndProc = c->proc;
  wc->cbClsExtra = c->clsExtra;
  wc->cbWndExtra = c->wndExtra;
  wc->hInstance = c->system ? nullptr : c->inst;
  wc->hIcon = c->icon;
  wc->hCursor = c->cursor;
  wc->hbrBackground = c->background;
  // The text pointers handed out lead into the class record itself and are good until the class is
  // unregistered. The caller must neither free nor change them.
  wc->lpszMenuName = c->menuId ? MAKEINTRESOURCE(c->menuId) : (c->menuName.empty() ? nullptr : c->menuName.c_str());
  // Asked by text, the caller gets its own pointer back; asked by atom, it gets the stored name.
  wc->lpszClassName = IS_INTRESOURCE(name) ? c->name.c_str() : name;
  wc->hIconSm = c->iconSm;
  // The atom serves as the nonzero success value, so the result can be used where a class atom is
  // wanted.
  return c->atom;
}

extern "C" BOOL GetClassInfoA(HINSTANCE inst, LPCSTR name, LPWNDCLASSA wc) {
  // The extended call insists on a structure, so a local one is always supplied. A caller may pass
  // a null wc to learn just whether the class exists.
  WNDCLASSEXA ex{};
  ex.cbSize = sizeof(ex);
  BOOL r = GetClassInfoExA(inst, name, &ex);
  if (r && wc) {
    wc->style = ex.style;
    wc->lpfnWndProc = ex.lpfnWndProc;
    wc->cbClsExtra = ex.cbClsExtra;
    wc->cbWndExtra = ex.cbWndExtra;
    wc->hInstance = ex.hInstance;
    wc->hIcon = ex.hIcon;
    wc->hCursor = ex.hCursor;
    wc->hbrBackground = ex.hbrBackground;
    wc->lpszMenuName = ex.lpszMenuName;
    wc->lpszClassName = ex.lpszClassName;
  }
  return r;
}

extern "C" int GetClassNameA(HWND hwnd, LPSTR name, int size) {
  Lock lk(g_mx);
  Wnd *w = W(hwnd);
  if (!w || !name || size <= 0) return 0;
  // The desktop is the window built without a class and answers with this name.
  std::string n = w->cls ? w->cls->name : "#32769";
  // Room is kept for the ending zero: "Button" with a size of 4 is written as "But", and the
  // result is 3. The count leaves out the zero.
  int len = std::min<int>((int)n.size(), size - 1);
  memcpy(name, n.data(), len);
  name[len] = 0;
  return len;
}

// An index from 0 up is a byte offset into the class's extra bytes, and a negative one names a
// field. A whole pointer-sized value must fit: with 16 extra bytes and 8-byte pointers, offset 8
// is accepted and 9 is not. memcpy is used because the offset need not be aligned.
extern "C" ULONG_PTR GetClassLongPtrA(HWND hwnd, int index) {
  Lock lk(g_mx);
  Wnd *w = W(hwnd);
  if (!w || !w->cls) return 0;
  WndClass *c = w->cls;
  if (index >= 0) {
    if (index + (int)sizeof(ULONG_PTR) > c->clsExtra) return 0;
    ULONG_PTR v;
    memcpy(&v, c->extra.data() + index, sizeof v);
    return v;
  }
  switch (index) {
    case GCLP_MENUNAME: return c->menuId ? c->menuId : (ULONG_PTR)(c->menuName.empty() ? nullptr : c->menuName.c_str());
    case GCLP_HBRBACKGROUND: return (ULONG_PTR)c->background;
    case GCLP_HCURSOR: return (ULONG_PTR)c->cursor;
    case GCLP_HICON: return (ULONG_PTR)c->icon;
    case GCLP_HICONSM: return (ULONG_PTR)c->iconSm;
    case GCLP_HMODULE: return (ULONG_PTR)c->inst;
    case GCL_CBWNDEXTRA: return c->wndExtra;
    case GCL_CBCLSEXTRA: return c->clsExtra;
    case GCLP_WNDPROC: return (ULONG_PTR)c->proc;
    case GCL_STYLE: return c->style;
    case GCW_ATOM: return c->atom;
  }
  return 0;
}

// Changes the class record that all windows of the class share. A negative index not listed here
// changes nothing and gives 0, which cannot be told from an old value of 0.
extern "C" ULONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  Lock lk(g_mx);
  Wnd *w = W(hwnd);
  if (!w || !w->cls) return 0;
  WndClass *c = w->cls;
  ULONG_PTR old = 0;
  if (index >= 0) {
    if (index + (int)sizeof(ULONG_PTR) > c->clsExtra) return 0;
    memcpy(&old, c->extra.data() + index, sizeof old);
    memcpy(c->extra.data() + index, &value, sizeof value);
    return old;
  }
  switch (index) {
    case GCLP_HBRBACKGROUND: old = (ULONG_PTR)c->background; c->background = (HBRUSH)value; break;
    case GCLP_HCURSOR: old = (ULONG_PTR)c->cursor; c->cursor = (HCURSOR)value; break;
    case GCLP_HICON: old = (ULONG_PTR)c->icon; c->icon = (HICON)value; break;
    case GCLP_HICONSM: old = (ULONG_PTR)c->iconSm; c->iconSm = (HICON)value; break;
    // Reaches windows created from now on. Existing ones keep the procedure that CreateWindowExA
    // copied into them.
    case GCLP_WNDPROC: old = (ULONG_PTR)c->proc; c->proc = (WNDPROC)value; break;
    case GCL_STYLE: old = c->style; c->style = (UINT)value; break;
  }
  return old;
}

// Offsets are handled here and not passed on, because a 4-byte value at the end of the extra bytes
// would fail the check for a pointer-sized one: with just 4 extra bytes, offset 0 works here.
// Negative indexes give the field's low 32 bits.
extern "C" DWORD GetClassLongA(HWND hwnd, int index) {
  if (index >= 0) {
    Lock lk(g_mx);
    Wnd *w = W(hwnd);
    if (!w || !w->cls || index + 4 > w->cls->clsExtra) return 0;
    DWORD v;
    memcpy(&v, w->cls->extra.data() + index, 4);
    return v;
  }
  return (DWORD)GetClassLongPtrA(hwnd, index);
}

extern "C" DWORD SetClassLongA(HWND hwnd, int index, LONG value) {
  if (index >= 0) {
    Lock lk(g_mx);
    Wnd *w = W(hwnd);
    if (!w || !w->cls || index + 4 > w->cls->clsExtra) return 0;
    DWORD old;
    memcpy(&old, w->cls->extra.data() + index, 4);
    memcpy(w->cls->extra.data() + index, &value, 4);
    return old;
  }
  return (DWORD)SetClassLongPtrA(hwnd, index, value);
}

extern "C" WORD GetClassWord(HWND hwnd, int index) { return (WORD)GetClassLongPtrA(hwnd, index); }

// ---- creation and destruction ------------------------------------------------------------------

extern "C" HWND CreateWindowExA(DWORD ex, LPCSTR className, LPCSTR title, DWORD style, int x, int y, int cx,
                                int cy, HWND parent, HMENU menu, HINSTANCE inst, LPVOID param) {
  // The record is built and linked into the tree under the lock; then hook and messages run
  // without it, in the order WM_GETMINMAXINFO, WM_NCCREATE, client area, WM_CREATE, WM_SIZE,
  // WM_MOVE, notice to the parent, show. Each of them may destroy the window, so the handle is
  // looked up again before the record is used.
  ensureInit();
  Lock lk(g_mx);
  myQueue();
  WndClass *cls = findClass(className, inst);
  if (!cls) {
    SetLastError(1407);  // class not found
    return nullptr;
  }
  // A message-only window is treated as one without a parent: it ends up under the desktop with no
  // owner.
  if (parent == HWND_MESSAGE) parent = nullptr;
  if ((style & WS_CHILD) && !W(parent)) {
    SetLastError(1406);  // a child needs a parent
    return nullptr;
  }
  if (parent && !W(parent)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  auto up = std::make_unique<Wnd>();
  Wnd *w = up.get();
  w->h = reinterpret_cast<HWND>(g_nextHandle);
  g_nextHandle += 4;
  if (g_nextHandle == 0xffff) g_nextHandle += 4;
  w->cls = cls;
  w->tid = curTid();
  w->exStyle = ex;
  bool child = (style & WS_CHILD) != 0;
  if (!child && !(style & WS_POPUP)) style |= WS_CAPTION | WS_CLIPSIBLINGS;  // overlapped
  if (!child) style |= WS_CLIPSIBLINGS;
  // The window starts hidden whatever was asked for. The local style keeps the bit, and the
  // ShowWindow call near the end acts on it, so the window is not seen before it has handled
  // WM_CREATE.
  w->style = style & ~WS_VISIBLE;
  if (child) {
    w->parent = parent;
    // For a child the menu argument carries the control's id and is no menu handle; freeWindow
    // relies on this split when it decides whether to destroy a menu.
    w->id = (LONG_PTR)menu;
  } else {
    w->parent = desktopHandle();
    // Owners are top-level windows. If a button is passed as parent of a popup, the window that
    // holds the button becomes the owner.
    w->owner = parent ? topLevelOf(parent) : nullptr;
    w->menu = menu;
  }
  // A copy for each window, so that a program can replace the procedure of one window without
  // touching the others of its class.
  w->proc = cls->proc;
  w->inst = inst;
  w->extra.assign(cls->wndExtra, 0);
  if (!child) {
    // The default in x settles y as well, and the default in cx settles cy, whatever was passed
    // there. On a 1024 x 768 screen the default size is 512 x 384.
    if (x == CW_USEDEFAULT) x = y = 40;
    if (cx == CW_USEDEFAULT) {
      cx = screenCx() / 2;
      cy = screenCy() / 2;
    }
  } else {
    if (x == CW_USEDEFAULT) x = y = 0;
    if (cx == CW_USEDEFAULT) cx = cy = 0;
  }
  // Keeps the sizes within the 16-bit halves of the lParam that WM_SIZE carries.
  cx = std::clamp(cx, 0, 32767);
  cy = std::clamp(cy, 0, 32767);
  w->rect = {x, y, x + cx, y + cy};
  w->client = {0, 0, cx, cy};
  cls->users++;
  HWND h = w->h;
  HWND parentH = w->parent;
  // Must come before the linking below, since insertZ finds windows through the table. A new child
  // is put at the bottom of its siblings, so those created first lie in front; a top-level window
  // goes to the top.
  g_wnds[reinterpret_cast<uintptr_t>(h)] = std::move(up);
  if (child) W(parentH)->children.push_back(h);
  else insertZ(w, HWND_TOP);
  lk.unlock();

  // Holds the caller's arguments with the default sizes already resolved. Its style still contains
  // WS_VISIBLE although the window's own does not yet. The structure lists height before width and
  // y before x.
  CREATESTRUCTA cs{param, inst, child ? nullptr : menu, parent, cy, cx, y, x, (LONG)style, title, className, ex};
  {
    // A computer-based-training hook hears of the window before its first message and
    // may refuse it.
    CBT_CREATEWNDA cbt{&cs, HWND_TOP};
    bool called = false;
    if (callHooks(WH_CBT, HCBT_CREATEWND, (WPARAM)h, (LPARAM)&cbt, &called) && called) {
      DestroyWindow(h);
      SetLastError(1400);
      return nullptr;
    }
  }
  if (!child) {
    // Sent ahead of WM_NCCREATE, so a window procedure must be able to take this message before it
    // has set up any data of its own.
    MINMAXINFO mmi{};
    mmi.ptMaxSize = {screenCx(), screenCy()};
    mmi.ptMaxTrackSize = mmi.ptMaxSize;
    SendMessageA(h, WM_GETMINMAXINFO, 0, (LPARAM)&mmi);
  }
  // Zero refuses the window here, whereas for WM_CREATE further down the refusal is -1. In both
  // cases DestroyWindow takes the half-made window out of the tree again.
  if (!SendMessageA(h, WM_NCCREATE, 0, (LPARAM)&cs)) {
    DestroyWindow(h);
    SetLastError(1400);
    return nullptr;
  }
  lk.lock();
  if (!(w = W(h))) return nullptr;
  // Until now client was as large as the whole window. Working it out here lets a WM_CREATE
  // handler lay out its controls with the real client area.
  computeClient(w);
  lk.unlock();
  if (SendMessageA(h, WM_CREATE, 0, (LPARAM)&cs) == -1) {
    DestroyWindow(h);
    return nullptr;
  }
  lk.lock();
  if (!(w = W(h))) return nullptr;
  w->created = true;
  // Copied while the lock is held, because w must not be touched once it is released for the
  // messages.
  RECT c = w->client;
  POINT org{w->rect.left + c.left, w->rect.top + c.top};
  DWORD exs = w->exStyle;
  lk.unlock();
  SendMessageA(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right - c.left, c.bottom - c.top));
  SendMessageA(h, WM_MOVE, 0, MAKELPARAM(org.x, org.y));
  if (child && !(exs & WS_EX_NOPARENTNOTIFY) && IsWindow(h))
    SendMessageA(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, (WORD)(uintptr_t)menu), (LPARAM)h);
  if ((style & WS_VISIBLE) && IsWindow(h)) ShowWindow(h, SW_SHOW);
  // Showing the window runs program code once more, so the result is null if the window did not
  // survive it.
  lk.lock();
  if (W(h)) invalidateLocked(W(h), nullptr, true, true);
  return W(h) ? h : nullptr;
}

// Marks the whole subtree before any message goes out. A handler that calls DestroyWindow on one
// of these windows then gets FALSE and does not start a second teardown inside the first. Needs
// g_mx held.
static void markDestroying(Wnd *w) {
  w->destroying = true;
  for (HWND c : w->children)
    if (Wnd *cw = W(c)) markDestroying(cw);
}

// WM_DESTROY goes to the parent before its children. The list is copied first because handlers may
// change it; a child that has vanished meanwhile ends its call at the lookup.
static void sendDestroyTree(HWND h) {
  std::vector<HWND> kids;
  {
    Lock lk(g_mx);
    Wnd *w = W(h);
    if (!w) return;
    kids = w->children;
  }
  SendMessageA(h, WM_DESTROY, 0, 0);
  for (HWND c : kids) sendDestroyTree(c);
}

// Last step for one window. Input state, timers, queued messages, tree link, paint state and
// surface are given up while the record still exists; the erase then frees it, and w must not be
// used after that.
static void freeWindow(HWND h) {
  Lock lk(g_mx);
  Wnd *w = W(h);
  if (!w) return;
  inputWindowDestroyed(h);
  killWindowTimers(h);
  if (Queue *q = queueOf(w->tid)) removeWindowMessages(q, h);
  unlinkFromParent(w);
  paintForget(w);
  destroySurface(w);
  if (w->cls) w->cls->users--;
  // Only windows that are not children own a menu. The handle is saved here and destroyed after
  // the lock is released.
  HMENU menu = (!(w->style & WS_CHILD)) ? w->menu : nullptr;
  // Windows that outlive their owner are left with none.
  for (auto &kv : g_wnds)
    if (kv.second->owner == h) kv.second->owner = nullptr;
  g_wnds.erase(reinterpret_cast<uintptr_t>(h));
  lk.unlock();
  if (menu) DestroyMenu(menu);
}

// The reverse of sendDestroyTree: children first, each freed directly after its WM_NCDESTROY, so a
// child's last message still finds its parent in the table.
static void sendNcDestroyTree(HWND h) {
  std::vector<HWND> kids;
  {
    Lock lk(g_mx);
    Wnd *w = W(h);
    if (!w) return;
    kids = w->children;
  }
  for (HWND c : kids) sendNcDestroyTree(c);
  SendMessageA(h, WM_NCDESTROY, 0, 0);
  freeWindow(h);
}

namespace {
// The active window goes (destroyed or hidden): the activation passes to its visible owner (to
// the modal dialog running over it when that dialog disabled it), else to the topmost visible,
// enabled top-level window of the thread. With none there (a
// job's progress window on a worker thread goes) it goes back to the window that was active
// before it, else to the topmost of another thread; that thread activates it as the display's
// activation is, before the input that comes after, and meanwhile nothing is active. Left
// without any, the keys the display still sends to the program would go nowhere.
void activateOther(HWND h) {
  HWND next = nullptr;
  bool ours = true;
  {
    Lock lk(g_mx);
    Wnd *w = W(h);
    // A candidate must be another window than the one that goes, shown, enabled and not being torn
    // down itself.
    auto can = [&](Wnd *t) {
      return t && t->h != h && (t->style & WS_VISIBLE) && !t->destroying && !(t->style & WS_DISABLED);
    };
    Wnd *o = w && w->owner ? W(w->owner) : nullptr;
    if (o && (o->style & WS_VISIBLE) && !o->destroying) {
      // A disabled owner remains the choice if the search below finds no usable dialog for it.
      next = o->h;
      if (o->style & WS_DISABLED) {
        // a modal dialog over the owner takes it, so that the owner's keys do not pass it by
        for (auto it = g_modal.rbegin(); it != g_modal.rend(); ++it)
          if (it->second == o->h && can(W(it->first))) {
            next = it->first;
            break;
          }
      }
    }
    for (int pass = 0; pass < 2 && !next; pass++) {
      if (pass == 1 && w && can(W(w->activatedFrom)) && isTopLevel(W(w->activatedFrom))) {
        next = w->activatedFrom;
        break;
      }
      for (HWND t : desktop()->children)
        if (can(W(t)) && (pass == 1 || W(t)->tid == curTid())) {
          next = t;
          break;
        }
    }
    // With no successor ours stays true, so the code below clears the activation through
    // SetActiveWindow(nullptr) and leaves the display alone.
    if (Wnd *n = W(next)) ours = n->tid == curTid();
  }
  if (ours) {
    SetActiveWindow(next);
    return;
  }
  SetActiveWindow(nullptr);
  LvDriverActivate(next);
}
}  // namespace

// Only the thread that created a window may destroy it. The order is: notice to the parent, owned
// windows, hiding, marking, activation and focus, WM_DESTROY downward, WM_NCDESTROY upward with
// the freeing. A window that disappears during one of these steps counts as success.
extern "C" BOOL DestroyWindow(HWND h) {
  Lock lk(g_mx);
  Wnd *w = W(h);
  if (!w || h == g_desktop) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (w->tid != curTid()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (w->destroying) return FALSE;
  bool child = (w->style & WS_CHILD) != 0;
  DWORD exs = w->exStyle;
  HWND parent = w->parent;
  LONG_PTR id = w->id;
  // owned windows go first
  std::vector<HWND> owned;
  // Gathered under the lock and destroyed after it is released; each call then deals with the
  // windows owned further down. An owned window of another thread is refused there and stays, and
  // freeWindow clears its owner.
  for (auto &kv : g_wnds)
    if (kv.second->owner == h && !kv.second->destroying) owned.push_back(kv.second->h);
  bool visible = (w->style & WS_VISIBLE) != 0;
  lk.unlock();
  if (child && !(exs & WS_EX_NOPARENTNOTIFY))
    SendMessageA(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, (WORD)id), (LPARAM)h);
  for (HWND o : owned) DestroyWindow(o);
  if (!IsWindow(h)) return TRUE;
  // Hiding while the window is still whole lets what lay beneath it be repainted. SWP_NOACTIVATE
  // leaves the choice of the next active window to the code below.
  if (visible)
    SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  lk.lock();
  if (!(w = W(h))) return TRUE;
  // The lock was open during the messages, so a nested call may already have begun the teardown;
  // going on would send the final messages twice.
  if (w->destroying) return TRUE;
  markDestroying(w);
  lk.unlock();
  // activation and focus leave the window before it hears WM_DESTROY
  if (GetActiveWindow() == h) {
    activateOther(h);
    if (GetActiveWindow() == h) SetActiveWindow(nullptr);
  }
  HWND focus = GetFocus();
  // The focus may be on the window or on anything inside it. For a child it moves to the parent,
  // so keys still reach the surrounding window.
  if (focus && (focus == h || IsChild(h, focus))) {
    if (child) SetFocus(parent);
    else SetFocus(nullptr);
  }
  if (GetCapture() == h) ReleaseCapture();
  sendDestroyTree(h);
  sendNcDestroyTree(h);
  return TRUE;
}

// ---- simple queries -----------------------------------------------------------------------------

extern "C" BOOL IsWindow(HWND h) {
  Lock lk(g_mx);
  Wnd *w = W(h);
  return w != nullptr;
}

extern "C" BOOL IsWindowVisible(HWND h) {
  Lock lk(g_mx);
  return visibleChain(W(h));
}

extern "C" BOOL IsWindowEnabled(HWND h) {
  Lock lk(g_mx);
  Wnd *w = W(h);
  return w && !(w->style & WS_DISABLED);
}

// The result tells whether the window was disabled before, not whether the call worked; an unknown
// handle also gives FALSE.
extern "C" BOOL EnableWindow(HWND h, BOOL enable) {
  Lock lk(g_mx);
  Wnd *w = W(h);
  if (!w) return FALSE;
  BOOL wasDisabled = (w->style & WS_DISABLED) != 0;
  if (enable) w->style &= ~WS_DISABLED;
  else w->style |= WS_DISABLED;
  // Nothing changed, so no repaint and no WM_ENABLE: disabled before with enable 0 compares true
  // to true, enabled before with enable 1 compares false to false.
  if ((bool)wasDisabled == !enable) return wasDisabled;
  invalidateLocked(w, nullptr, true, true);
  lk.unlock();
  if (!enable) {
    // A disabled window must not go on receiving keys or a captured mouse, so both are taken away
    // before it hears WM_ENABLE.
    HWND f = GetFocus();
    if (f == h || IsChild(h, f)) SetFocus(nullptr);
    if (GetCapture() == h) ReleaseCapture();
  }
  SendMessageA(h, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled;
}

// The walk stops at the first window without WS_CHILD, so an owned popup is no child of its owner.
// A window is not its own child either.
extern "C" BOOL IsChild(HWND parent, HWND h) {
  Lock lk(g_mx);
  Wnd *w = W(h);
  while (w && (w->style & WS_CHILD)) {
    if (w->parent == parent) return TRUE;
    w = W(w->parent);
  }
  return FALSE;
}

extern "C" BOOL IsIconic(HWND h) {
  Lock lk(g_mx);
  Wnd *w = W(h);
  return w && w->iconic;
}

extern "C" BOOL IsZoomed(HWND h) {
  Lock lk(g_mx);
  Wnd *w = W(h);
  return w && w->zoomed;
}

// A popup answers with its owner, and an overlapped window with null even when it has one;
// GetWindow with GW_OWNER gives the owner in either case.
extern "C" HWND GetParent(HWND h) {
  Lock lk(g_mx);
  Wnd *w = W(h);
  if (!w) return nullptr;
  if (w->style & WS_CHILD) return w->parent;
  if (w->style & WS_POPUP) return w->owner;
  return nullptr;
}

// Null means failure, but also that the window stood under the desktop before.
extern "C" HWND SetParent(HWND h, HWND newParent) {
  Lock lk(g_mx);
  Wnd *w = W(h);
  if (!w || h == g_desktop) return nullptr;
  if (!newParent) newParent = desktopHandle();
  Wnd *np = W(newParent);
  if (!np) return nullptr;
  for (Wnd *p = np; p; p = W(p->parent))
    if (p == w) return nullptr;  // no cycles
  HWND old = w->parent;
  // The screen position has to be read before the parent changes, since it is worked out through
  // the parent link.
  POINT so = windowOrigin(w);
  unlinkFromParent(w);
  w->parent = newParent;
  paintShown();
  POINT po = clientOrigin(np);
  int cx = w->rect.right - w->rect.left, cy = w->rect.bottom - w->rect.top;
  // Keeps the window where it is on the screen: at 150,120 under a parent whose client area begins
  // at 100,100, it gets the position 50,20. It then goes to the top of its new siblings.
  w->rect = {so.x - po.x, so.y - po.y, so.x - po.x + cx, so.y - po.y + cy};
  np->children.insert(np->children.begin(), h);
  if (newParent == g_desktop) {
    if (!w->surface) invalidateLocked(w, nullptr, true, true);
  } else {
    // Below another window it gives up its own surface and has to be painted again.
    destroySurface(w);
    invalidateLocked(w, nullptr, true, true);
  }
  return old == g_desktop ? nullptr : old;
}

extern "C" HWND GetAncestor(HWND h, UINT flags) {
  Lock lk(g_mx);
  Wnd *w = W(h);
  if (!w || h == g_desktop) return nullptr;
  switch (flags) {
    // For a top-level window this is the desktop's handle, where GetParent would give the owner or
    // null.
    case GA_PARENT: return w->parent;
    case GA_ROOT:
      while (w && !isTopLevel(w)) w = W(w->parent);
      return w ? w->h : nullptr;
    case GA_ROOTOWNER: {
      while (w && !isTopLevel(w)) w = W(w->parent);
      while (w && w->owner && W(w->owner)) w = W(w->owner);
      return w ? w->h : nullptr;
    }
  }
  return nullptr;
}

extern "C" HWND GetWindow(HWND h, UINT cmd) {
  Lock lk(g_mx);
  Wnd *w = W(h);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (cmd == GW_OWNER) return w->owner;
  if (cmd == GW_ENABLEDPOPUP) {
    // the first shown and enabled window it owns, in the z-order; none when it owns none
    for (HWND t : desktop()->children)
      if (Wnd *o = W(t); o && o->owner == h && (o->style & WS_VISIBLE) && !(o->style & WS_DISABLED)) return t;
    return nullptr;
  }
  Wnd *p = W(w->parent);
  if (!p) return nullptr;
  // The list runs from top to bottom, so GW_HWNDNEXT is the sibling directly below and GW_HWNDPREV
  // the one above.
  auto &c = p->children;
  auto it = std::find(c.begin(), c.end(), h);
  if (it == c.end()) return nullptr;
  switch (cmd) {
    case GW_HWNDFIRST: return c.front();
    case GW_HWNDLAST: return c.back();
    case GW_HWNDNEXT: return (it + 1 == c.end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV: return it == c.begin() ? nullptr : *(it - 1);
  }
  return nullptr;
}

extern "C" HWND GetTopWindow(HWND h) {
  if (!h) h = GetDesktopWindow();
  return GetWindow(h, GW_CHILD);
}

extern "C" HWND GetDesktopWindow(void) {
  ensureInit();
  Lock lk(g_mx);
  return desktopHandle();
}

extern "C" BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
  ensureInit();
  // The callback runs without the lock and on a copy, so it may create and destroy windows freely.
  // Those gone by their turn are passed over, and new ones are not visited. A zero from the
  // callback ends the walk with FALSE.
  std::vector<HWND> list = topWindowsCopy();
  for (HWND h : list)
    if (IsWindow(h) && !proc(h, lParam)) return FALSE;
  return TRUE;
}

// Lists each window before its own descendants and siblings from top to bottom. Needs g_mx held.
static void collectChildren(HWND h, std::vector<HWND> &out) {
  Wnd *w = W(h);
  if (!w) return;
  for (HWND c : w->children) {
    out.push_back(c);
    collectChildren(c, out);
  }
}

extern "C" BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  if (!parent) return EnumWindows(proc, lParam);
  std::vector<HWND> list;
  {
    Lock lk(g_mx);
    collectChildren(parent, list);
  }
  for (HWND h : list)
    if (IsWindow(h) && !proc(h, lParam)) return FALSE;
  return TRUE;
}

extern "C" BOOL EnumThreadWindows(DWORD tid, WNDENUMPROC proc, LPARAM lParam) {
  ensureInit();
  std::vector<HWND> list;
  {
    Lock lk(g_mx);
    for (HWND h : desktop()->children)
      if (W(h) && W(h)->tid == tid) list.push_back(h);
  }
  for (HWND h : list)
    if (IsWindow(h) && !proc(h, lParam)) return FALSE;
  return TRUE;
}

// Looks at direct children only. A null class or title matches anything; class text is compared
// without regard to case, the title exactly. Passing the last result as after continues the search
// below it; if after is not among the children, nothing is found.
extern "C" HWND FindWindowExA(HWND parent, HWND after, LPCSTR className, LPCSTR title) {
  ensureInit();
  Lock lk(g_mx);
  Wnd *p = parent ? W(parent) : desktop();
  if (!p) return nullptr;
  bool started = after == nullptr;
  for (HWND h : p->children) {
    if (!started) {
      started = h == after;
      continue;
    }
    Wnd *w = W(h);
    if (!w) continue;
    if (className) {
      if (IS_INTRESOURCE(className)) {
        if (!w->cls || w->cls->atom != (ATOM)(uintptr_t)className) continue;
      } else if (!w->cls || lower(w->cls->name) != lower(className)) {
        continue;
      }
    }
    if (title && w->text != title) continue;
    return h;
  }
  return nullptr;
}

extern "C" HWND FindWindowA(LPCSTR className, LPCSTR title) { return FindWindowExA(nullptr, nullptr, className, title); }

extern "C" DWORD GetWindowThreadProcessId(HWND h, LPDWORD pid) {
  Lock lk(g_mx);
  Wnd *w = W(h);
  if (!w) return 0;
  // All windows in the table belong to this process. For an unknown handle pid is left untouched.
  if (pid) *pid = GetCurrentProcessId();
  return w->tid;
}

// ---- text -----------------------------------------------------------------------------------------

extern "C" int GetWindowTextA(HWND h, LPSTR text, int size) {
  if (!text || size <= 0) return 0;
  // Leaves a valid empty string should the window be unknown or its procedure write nothing.
  text[0] = 0;
  return (int)SendMessageA(h, WM_GETTEXT, size, (LPARAM)text);
}

extern "C" int GetWindowTextLengthA(HWND h) { return (int)SendMessageA(h, WM_GETTEXTLENGTH, 0, 0); }

extern "C" BOOL SetWindowTextA(HWND h, LPCSTR text) {
  if (!IsWindow(h)) return FALSE;
  return (BOOL)SendMessageA(h, WM_SETTEXT, 0, (LPARAM)(text ? text : ""));
}

// ---- words ----------------------------------------------------------------------------------------

extern "C" LONG_PTR GetWindowLongPtrA(HWND h, int index) {
  Lock lk(g_mx);
  Wnd *w = W(h);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (index >= 0) {
    if (index + (int)sizeof(LONG_PTR) > (int)w->extra.size()) {
      SetLastError(1413);  // invalid index
      return 0;
    }
    LONG_PTR v;
    memcpy(&v, w->extra.data() + index, sizeof v);
    return v;
  }
  switch (index) {
    case GWLP_WNDPROC: return (LONG_PTR)w->proc;
    case GWLP_HINSTANCE: return (LONG_PTR)w->inst;
    case GWLP_HWNDPARENT: return (LONG_PTR)((w->style & WS_CHILD) ? w->parent : w->owner);
    // The cast to a signed 32-bit LONG makes a style with the top bit set negative: WS_POPUP,
    // 0x80000000, reads as 0xFFFFFFFF80000000 in a 64-bit result. Cut it to DWORD before comparing
    // it with style bits.
    case GWL_STYLE: return (LONG)w->style;
    case GWL_EXSTYLE: return (LONG)w->exStyle;
    case GWLP_USERDATA: return w->userData;
    case GWLP_ID: return w->id;
  }
  SetLastError(1413);
  return 0;
}

extern "C" LONG_PTR SetWindowLongPtrA(HWND h, int index, LONG_PTR value) {
  Lock lk(g_mx);
  Wnd *w = W(h);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LONG_PTR old = 0;
  if (index >= 0) {
    if (index + (int)sizeof(LONG_PTR) > (int)w->extra.size()) {
      SetLastError(1413);
      return 0;
    }
    memcpy(&old, w->extra.data() + index, sizeof old);
    memcpy(w->extra.data() + index, &value, sizeof value);
    return old;
  }
  switch (index) {
    case GWLP_WNDPROC:
      old = (LONG_PTR)w->proc;
      // A null procedure is ignored, so that messages still have somewhere to go.
      if (value) w->proc = (WNDPROC)value;
      return old;
    case GWLP_HINSTANCE:
      old = (LONG_PTR)w->inst;
      w->inst = (HINSTANCE)value;
      return old;
    case GWLP_HWNDPARENT:
      // A child's parent is reported but not changed here; SetParent does that, since the position
      // and both child lists have to follow.
      if (w->style & WS_CHILD) return (LONG_PTR)w->parent;
      old = (LONG_PTR)w->owner;
      // An unknown or null handle leaves the window without an owner. The z-order is not
      // rearranged at this point.
      w->owner = W((HWND)value) ? (HWND)value : nullptr;
      return old;
    case GWL_STYLE:
    case GWL_EXSTYLE: {
      DWORD oldv = index == GWL_STYLE ? w->style : w->exStyle;
      DWORD newv = (DWORD)value;
      if (index == GWL_STYLE) {
        // visibility and the child bit are not changed this way on its own
        newv = (newv & ~WS_VISIBLE) | (oldv & WS_VISIBLE);
        w->style = newv;
      } else {
        w->exStyle = newv;
      }
      lk.unlock();
      // Same layout as STYLESTRUCT: old style first, then the new one. The lock is already
      // released, and w is not used after the message.
      struct { DWORD o, n; } ss{oldv, newv};
      SendMessageA(h, WM_STYLECHANGED, index, (LPARAM)&ss);
      return (LONG)oldv;
    }
    case GWLP_USERDATA:
      old = w->userData;
      w->userData = value;
      return old;
    case GWLP_ID:
      old = w->id;
      w->id = value;
      return old;
  }
  SetLastError(1413);
  return 0;
}

// Handles offsets itself so that a 4-byte value can use the last 4 extra bytes, where the
// pointer-sized check would refuse it.
extern "C" LONG GetWindowLongA(HWND h, int index) {
  if (index >= 0) {
    Lock lk(g_mx);
    Wnd *w = W(h);
    if (!w || index + 4 > (int)w->extra.size()) return 0;
    LONG v;
    memcpy(&v, w->extra.data() + index, 4);
    return v;
  }
  return (LONG)GetWindowLongPtrA(h, index);
}

extern "C" LONG SetWindowLongA(HWND h, int index, LONG value) {
  if (index >= 0) {
    Lock lk(g_mx);
    Wnd *w = W(h);
    if (!w || index + 4 > (int)w->extra.size()) return 0;
    LONG old;
    memcpy(&old, w->extra.data() + index, 4);
    memcpy(w->extra.data() + index, &value, 4);
    return old;
  }
  return (LONG)SetWindowLongPtrA(h, index, value);
}

// Works on the extra bytes alone; negative indexes are refused. An index out of range gives 0
// without setting an error.
extern "C" WORD GetWindowWord(HWND h, int index) {
  Lock lk(g_mx);
  Wnd *w = W(h);
  if (!w || index < 0 || index + 2 > (int)w->extra.size()) return 0;
  WORD v;
  memcpy(&v, w->extra.data() + index, 2);
  return v;
}

extern "C" WORD SetWindowWord(HWND h, int index, WORD value) {
  Lock lk(g_mx);
  Wnd *w = W(h);
  if (!w || index < 0 || index + 2 > (int)w->extra.size()) return 0;
  WORD old;
  memcpy(&old, w->extra.data() + index, 2);
  memcpy(w->extra.data() + index, &value, 2);
  return old;
}

extern "C" int GetDlgCtrlID(HWND h) {
  Lock lk(g_mx);
  Wnd *w = W(h);
  // Other windows answer 0, because the argument that would be the id was stored as their menu.
  return w && (w->style & WS_CHILD) ? (int)w->id : 0;
}

extern "C" BOOL SetWindowContextHelpId(HWND h, DWORD id) {
  Lock lk(g_mx);
  Wnd *w = W(h);
  if (!w) return FALSE;
  w->helpId = id;
  return TRUE;
}

extern "C" DWORD GetWindowContextHelpId(HWND h) {
  Lock lk(g_mx);
  Wnd *w = W(h);
  return w ? w->helpId : 0;
}

// ---- properties -------------------------------------------------------------------------------

extern "C" BOOL SetPropA(HWND h, LPCSTR name, HANDLE data) {
  Lock lk(g_mx);
  Wnd *w = W(h);
  if (!w || !name) return FALSE;
  std::string key = atomName(name);
  for (auto &p : w->props)
    if (p.first == key) {
      p.second = data;
      return TRUE;
    }
  w->props.emplace_back(key, data);
  return TRUE;
}

extern "C" HANDLE GetPropA(HWND h, LPCSTR name) {
  Lock lk(g_mx);
  Wnd *w = W(h);
  if (!w || !name) return nullptr;
  std::string key = atomName(name);
  for (auto &p : w->props)
    if (p.first == key) return p.second;
  return nullptr;
}

// Hands the stored handle back, which is the moment for the caller to free what it refers to.
extern "C" HANDLE RemovePropA(HWND h, LPCSTR name) {
  Lock lk(g_mx);
  Wnd *w = W(h);
  if (!w || !name) return nullptr;
  std::string key = atomName(name);
  for (auto it = w->props.begin(); it != w->props.end(); ++it)
    if (it->first == key) {
      HANDLE d = it->second;
      w->props.erase(it);
      return d;
    }
  return nullptr;
}

extern "C" int EnumPropsA(HWND h, PROPENUMPROCA proc) {
  // The callback works through a copy without the lock and may therefore set or remove properties.
  // It sees the names as atomName stored them, in lower case. The result is the callback's last
  // answer, or -1 if there was nothing to visit.
  std::vector<std::pair<std::string, HANDLE>> props;
  {
    Lock lk(g_mx);
    Wnd *w = W(h);
    if (!w) return -1;
    props = w->props;
  }
  int r = -1;
  for (auto &p : props) {
    r = proc(h, p.first.c_str(), p.second);
    if (!r) break;
  }
  return r;
}

// ---- geometry -----------------------------------------------------------------------------------

extern "C" BOOL GetWindowRect(HWND h, LPRECT rc) {
  ensureInit();
  Lock lk(g_mx);
  Wnd *w = W(h);
  if (!w || !rc) return FALSE;
  POINT o = windowOrigin(w);
  *rc = {o.x, o.y, o.x + w->rect.right - w->rect.left, o.y + w->rect.bottom - w->rect.top};
  return TRUE;
}

extern "C" BOOL GetClientRect(HWND h, LPRECT rc) {
  ensureInit();
  Lock lk(g_mx);
  Wnd *w = W(h);
  if (!w || !rc) return FALSE;
  *rc = {0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  return TRUE;
}

extern "C" BOOL AdjustWindowRectEx(LPRECT rc, DWORD style, BOOL menu, DWORD ex) {
  if (!rc) return FALSE;
  // Finds the margins by running the frame calculation on a sample square and applies them
  // outward. With a thick frame alone the sample becomes {4, 4, 996, 996}, so {0, 0, 200, 100}
  // grows to {-4, -4, 204, 104}. This way it agrees with what standardNcCalc later takes off.
  RECT probe{0, 0, 1000, 1000};
  RECT c = probe;
  standardNcCalc(style, ex, menu != 0, &c);
  rc->left -= c.left;
  rc->top -= c.top;
  rc->right += probe.right - c.right;
  rc->bottom += probe.bottom - c.bottom;
  return TRUE;
}

extern "C" BOOL AdjustWindowRect(LPRECT rc, DWORD style, BOOL menu) {
  // The scroll bar bits are removed, so the result leaves no room for scroll bars even if the
  // style asks for them.
  return AdjustWindowRectEx(rc, style & ~(WS_VSCROLL | WS_HSCROLL), menu, 0);
}

extern "C" BOOL ClientToScreen(HWND h, LPPOINT pt) {
  Lock lk(g_mx);
  Wnd *w = W(h);
  if (!w || !pt) return FALSE;
  POINT o = clientOrigin(w);
  pt->x += o.x;
  pt->y += o.y;
  return TRUE;
}

extern "C" BOOL ScreenToClient(HWND h, LPPOINT pt) {
  Lock lk(g_mx);
  Wnd *w = W(h);
  if (!w || !pt) return FALSE;
  POINT o = clientOrigin(w);
  pt->x -= o.x;
  pt->y -= o.y;
  return TRUE;
}

extern "C" int MapWindowPoints(HWND from, HWND to, LPPOINT pts, UINT count) {
  ensureInit();
  Lock lk(g_mx);
  // Null and the desktop both mean screen coordinates, whose origin is 0,0. From a window whose
  // client area begins at 104,72 to the screen, dx is 104 and dy is 72.
  POINT a{0, 0}, b{0, 0};
  if (from && from != g_desktop) {
    Wnd *w = W(from);
    if (!w) return 0;
    a = clientOrigin(w);
  }
  if (to && to != g_desktop) {
    Wnd *w = W(to);
    if (!w) return 0;
    b = clientOrigin(w);
  }
  int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; pts && i < count; i++) {
    pts[i].x += dx;
    pts[i].y += dy;
  }
  // Horizontal shift in the low word, vertical in the high one. Two windows with the same origin
  // give 0, the same answer as an unknown handle.
  return MAKELONG((WORD)(short)dx, (WORD)(short)dy);
}

namespace lvu {
namespace {
// Asks the window under the point, after its children, for its hit code. A child that
// answers HTTRANSPARENT (a group box, a plain static) passes the point on to its next
// sibling in z-order, and when no sibling takes it, to the parent. Windows of another
// thread are not asked here: they take the point as client area. Lock held; released
// while each window answers.
HWND hitWithin(Lock &lk, HWND h, POINT pt, DWORD tid, int *hit, int depth) {
  Wnd *w = W(h);
  if (!w) return nullptr;
  if ((w->style & WS_DISABLED) && depth == 0) {
    *hit = HTERROR;  // a top-level window a modal dialog disabled: no part of it takes the mouse
    return h;
  }
  if (!(w->style & WS_DISABLED) && depth < 64) {
    // Children are tried just for points inside the client area. A point on the frame or caption
    // goes straight to the window's own hit test.
    POINT co = clientOrigin(w);
    RECT cr{co.x, co.y, co.x + w->client.right - w->client.left, co.y + w->client.bottom - w->client.top};
    if (PtInRect(&cr, pt)) {
      std::vector<HWND> kids = w->children;  // the list may change while a child answers
      for (HWND c : kids) {
        Wnd *cw = W(c);
        if (!cw || !(cw->style & WS_VISIBLE)) continue;
        POINT o = windowOrigin(cw);
        RECT r{o.x, o.y, o.x + cw->rect.right - cw->rect.left, o.y + cw->rect.bottom - cw->rect.top};
        if (!PtInRect(&r, pt)) continue;
        if (cw->style & WS_DISABLED) break;  // a disabled child stops the descent here
        if (HWND got = hitWithin(lk, c, pt, tid, hit, depth + 1)) return got;
      }
    }
    // The lock was open while children answered, so the pointer has to be fetched again.
    w = W(h);
    if (!w) return nullptr;
  }
  if (w->tid != tid) {
    *hit = HTCLIENT;
    return h;
  }
  lk.unlock();
  // The coordinates travel as signed 16-bit halves, so points left of or above the screen's origin
  // keep their sign.
  int code = (int)SendMessageA(h, WM_NCHITTEST, 0, MAKELPARAM((short)pt.x, (short)pt.y));
  lk.lock();
  // Null sends the caller on to the next sibling; a window destroyed while answering is treated
  // like a transparent one.
  if (!W(h) || code == HTTRANSPARENT) return nullptr;
  *hit = code;
  return h;
}
}  // namespace

// The window that takes mouse input at a screen point, with its hit code; null when every
// window there is transparent or there is none.
HWND hitTestLocked(Lock &lk, POINT pt, DWORD tid, int *hit) {
  std::vector<HWND> tops = desktop()->children;
  for (HWND t : tops) {
    Wnd *w = W(t);
    if (!w || !(w->style & WS_VISIBLE)) continue;
    POINT o = windowOrigin(w);
    RECT r{o.x, o.y, o.x + w->rect.right - w->rect.left, o.y + w->rect.bottom - w->rect.top};
    if (!PtInRect(&r, pt)) continue;
    if (HWND got = hitWithin(lk, t, pt, tid, hit, 0)) return got;
  }
  return nullptr;
}
}  // namespace lvu

// More than a plain lookup: windows of the calling thread are sent WM_NCHITTEST and run their code
// before this returns. The hit code itself is dropped.
extern "C" HWND WindowFromPoint(POINT pt) {
  ensureInit();
  Lock lk(g_mx);
  int hit = HTCLIENT;
  return hitTestLocked(lk, pt, GetCurrentThreadId(), &hit);
}

// Takes pt in the parent's client coordinates and checks direct children by rectangle alone,
// hidden and disabled ones included, without sending a message. Outside the client area the answer
// is null; inside it but over no child, the parent.
extern "C" HWND ChildWindowFromPoint(HWND parent, POINT pt) {
  Lock lk(g_mx);
  Wnd *p = W(parent);
  if (!p) return nullptr;
  POINT o = clientOrigin(p);
  POINT s{pt.x + o.x, pt.y + o.y};
  RECT r{0, 0, p->client.right - p->client.left, p->client.bottom - p->client.top};
  if (!PtInRect(&r, pt)) return nullptr;
  for (HWND c : p->children) {
    Wnd *w = W(c);
    if (!w) continue;
    POINT wo = windowOrigin(w);
    RECT wr{wo.x, wo.y, wo.x + w->rect.right - w->rect.left, wo.y + w->rect.bottom - w->rect.top};
    if (PtInRect(&wr, s)) return c;
  }
  return parent;
}

// ---- placement ----------------------------------------------------------------------------------

#define SWP_NOCLIENTSIZE 0x0800
// This pair is set while a position change is carried out and tells the receiver of
// WM_WINDOWPOSCHANGED that the client area kept its size or place. SetWindowPos strips both from
// what callers pass.
#define SWP_NOCLIENTMOVE 0x1000

// Carries out one change of position, size, z-order and visibility. Coordinates are relative to
// the parent's client area. After WM_WINDOWPOSCHANGING the values in wp count and not the
// arguments, because the window may have altered them there.
void lvu::setWindowPosInternal(HWND h, HWND after, int x, int y, int cx, int cy, UINT flags) {
  Lock lk(g_mx);
  Wnd *w = W(h);
  if (!w) return;
  RECT old = w->rect;
  RECT oldClient = w->client;
  // The unchanged values are filled in because the new rectangle is later built from wp without
  // looking at these flags.
  if (flags & SWP_NOMOVE) {
    x = old.left;
    y = old.top;
  }
  if (flags & SWP_NOSIZE) {
    cx = old.right - old.left;
    cy = old.bottom - old.top;
  }
  cx = std::clamp(cx, 0, 32767);
  cy = std::clamp(cy, 0, 32767);
  WINDOWPOS wp{h, after, x, y, cx, cy, flags};
  lk.unlock();
  if (!(flags & SWP_NOSENDCHANGING)) SendMessageA(h, WM_WINDOWPOSCHANGING, 0, (LPARAM)&wp);
  lk.lock();
  if (!(w = W(h))) return;
  bool wasVisible = (w->style & WS_VISIBLE) != 0;
  // the old place of a visible window needs repainting in its parent
  if (wasVisible && ((wp.flags & SWP_HIDEWINDOW) || (!(wp.flags & SWP_NOMOVE) || !(wp.flags & SWP_NOSIZE))))
    invalidateUncovered(w, old);
  w->rect = {wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
  // a child brought forward over its siblings shows what they covered: it is repainted (a
  // top-level window's own surface is exposed by the X server instead)
  bool forward = false;
  if (!(wp.flags & SWP_NOZORDER)) {
    Wnd *p = W(w->parent);
    auto place = [&] {
      return p ? std::find(p->children.begin(), p->children.end(), w->h) - p->children.begin() : 0;
    };
    const auto before = place();
    insertZ(w, wp.hwndInsertAfter);
    // A smaller index is nearer the top. Sending A in {A, B, C} to the bottom gives {B, C, A}:
    // before is 0, now is 2, and the range from 0 up to 2 holds B and C, the windows that came up.
    const auto now = place();
    forward = !isTopLevel(w) && now < before;
    // sent back behind siblings it covered (Ctrl+F6 sends an MDI child to the bottom): those now
    // between its old place and its new one show there what it hid, or its picture stays drawn
    // over the window that came up
    if (p && !isTopLevel(w) && wasVisible && now > before)
      invalidateRisen(std::vector<HWND>(p->children.begin() + before, p->children.begin() + now), old);
  }
  if ((wp.flags & SWP_SHOWWINDOW) && !wasVisible) paintShown();
  if (wp.flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
  // Cleared after the show flag has been handled, so hiding wins if both flags are given.
  if (wp.flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
  bool sized = (w->rect.right - w->rect.left != old.right - old.left) ||
               (w->rect.bottom - w->rect.top != old.bottom - old.top);
  // This lets go of the lock while the window answers, hence the fresh lookup right after it.
  if (sized || (wp.flags & SWP_FRAMECHANGED)) computeClient(w);
  if (!(w = W(h))) return;
  bool clientSized = (w->client.right - w->client.left != oldClient.right - oldClient.left) ||
                     (w->client.bottom - w->client.top != oldClient.bottom - oldClient.top);
  // Compares where the client area begins within the parent, rect and client offset added
  // together. A window that moves left by 4 while its frame grows by 4 has not moved its client
  // area.
  bool clientMoved = (w->rect.left + w->client.left != old.left + oldClient.left) ||
                     (w->rect.top + w->client.top != old.top + oldClient.top);
  if (!clientSized) wp.flags |= SWP_NOCLIENTSIZE;
  if (!clientMoved) wp.flags |= SWP_NOCLIENTMOVE;
  bool nowVisible = (w->style & WS_VISIBLE) != 0;
  if (nowVisible && !(wp.flags & SWP_NOREDRAW)) {
    if (!wasVisible || forward || sized || (wp.flags & SWP_FRAMECHANGED) || (w->cls && (w->cls->style & (CS_HREDRAW | CS_VREDRAW)) && clientSized))
      invalidateLocked(w, nullptr, true, true);
    else if (!(wp.flags & SWP_NOMOVE) && (old.left != w->rect.left || old.top != w->rect.top))
      invalidateLocked(w, nullptr, true, true);
  }
  if (isTopLevel(w)) surfaceFor(w);
  lk.unlock();
  SendMessageA(h, WM_WINDOWPOSCHANGED, 0, (LPARAM)&wp);
}

extern "C" BOOL SetWindowPos(HWND h, HWND after, int x, int y, int cx, int cy, UINT flags) {
  if (!IsWindow(h)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  flags &= ~(SWP_NOCLIENTSIZE | SWP_NOCLIENTMOVE);
  // insertZ reads the topmost bit to find the place, so the bit has to be changed before the move
  // is made.
  if (after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
    Lock lk(g_mx);
    Wnd *w = W(h);
    if (w && isTopLevel(w)) {
      if (after == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
      else w->exStyle &= ~WS_EX_TOPMOST;
    }
  }
  setWindowPosInternal(h, after, x, y, cx, cy, flags);
  // Messages ran during the move, so visibility and the enabled state are read again before the
  // window is activated.
  Lock lk(g_mx);
  Wnd *w = W(h);
  if (w && isTopLevel(w) && !(flags & (SWP_NOACTIVATE | SWP_HIDEWINDOW)) && (w->style & WS_VISIBLE) &&
      !(w->style & WS_DISABLED)) {
    lk.unlock();
    SetActiveWindow(h);
  }
  return TRUE;
}

extern "C" BOOL MoveWindow(HWND h, int x, int y, int cx, int cy, BOOL repaint) {
  return SetWindowPos(h, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Without SWP_NOACTIVATE this also activates a top-level window that is visible and enabled.
extern "C" BOOL BringWindowToTop(HWND h) { return SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

extern "C" BOOL ShowWindow(HWND h, int cmd) {
  Lock lk(g_mx);
  Wnd *w = W(h);
  if (!w) return FALSE;
  // The earlier visibility is what this function returns; it does not report success.
  bool was = (w->style & WS_VISIBLE) != 0;
  bool child = (w->style & WS_CHILD) != 0;
  lk.unlock();
  switch (cmd) {
    case SW_HIDE: {
      if (!was) return FALSE;
      SendMessageA(h, WM_SHOWWINDOW, FALSE, 0);
      SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      // Once hidden, the window must not keep the keys: the focus goes to the parent for a child
      // and to nothing otherwise, and the activation is passed on.
      HWND f = GetFocus();
      if (f && (f == h || IsChild(h, f))) SetFocus(child ? GetParent(h) : nullptr);
      if (GetActiveWindow() == h) activateOther(h);
      return TRUE;
    }
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE: {
      lk.lock();
      if ((w = W(h))) {
        // Remembers that the window was maximised, and must be worked out before zoomed is cleared
        // below. Minimising a second time finds zoomed false but keeps the mark through the second
        // half of the expression.
        w->restoreMax = w->zoomed || (w->iconic && w->restoreMax);
        w->iconic = true, w->zoomed = false, w->style |= WS_MINIMIZE, w->style &= ~WS_MAXIMIZE;
      }
      lk.unlock();
      if (!was) SendMessageA(h, WM_SHOWWINDOW, TRUE, 0);
      // Minimising leaves the rectangle as it was; the state lies in the flags and the style bits.
      SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      SendMessageA(h, WM_SIZE, SIZE_MINIMIZED, 0);
      return was;
    }
    case SW_MAXIMIZE: {
      lk.lock();
      // the normal rectangle is the one before the window was maximised, also when it went
      // from maximised to minimised on its way here
      if ((w = W(h)) && !w->zoomed && !(w->iconic && w->restoreMax)) w->normalRect = w->rect;
      if (w) w->zoomed = true, w->iconic = false, w->restoreMax = false, w->style |= WS_MAXIMIZE, w->style &= ~WS_MINIMIZE;
      // A top-level window fills the screen, a child its parent's client area. The latter is
      // fetched after the lock is released, because GetClientRect takes it itself.
      RECT area{0, 0, screenCx(), screenCy()};
      HWND parent = w ? w->parent : nullptr;
      lk.unlock();
      if (child) GetClientRect(parent, &area);
      if (!was) SendMessageA(h, WM_SHOWWINDOW, TRUE, 0);
      SetWindowPos(h, nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top,
                   SWP_SHOWWINDOW | SWP_NOZORDER | (child ? SWP_NOACTIVATE : 0));
      return was;
    }
    default: {
      lk.lock();
      if ((w = W(h)) && w->iconic && w->restoreMax && cmd == SW_RESTORE) {
        // minimised from maximised, it is given back maximised (SW_SHOWNORMAL gives the
        // normal size)
        lk.unlock();
        ShowWindow(h, SW_MAXIMIZE);
        // The maximised rectangle was kept while the window was minimised, so the position change
        // finds the client size unchanged. The size is therefore announced here.
        RECT rc;
        GetClientRect(h, &rc);
        SendMessageA(h, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(rc.right, rc.bottom));
        return was;
      }
      bool restore = false;
      // Stays empty for a window minimised from its normal size: its rectangle did not change, and
      // the later test for a real width and height then skips the move.
      RECT normal{};
      if (w && (w->iconic || w->zoomed) && (cmd == SW_RESTORE || cmd == SW_SHOWNORMAL)) {
        if (w->zoomed || w->restoreMax) normal = w->normalRect;
        w->iconic = w->zoomed = w->restoreMax = false;
        w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
        restore = true;
      }
      lk.unlock();
      // A child is not activated by being shown, nor is a window shown with one of these two
      // commands.
      bool noActivate = child || cmd == SW_SHOWNA || cmd == SW_SHOWNOACTIVATE;
      if (!was) {
        SendMessageA(h, WM_SHOWWINDOW, TRUE, 0);
        SetWindowPos(h, nullptr, 0, 0, 0, 0,
                     SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | (noActivate ? SWP_NOACTIVATE : 0));
      } else if (!noActivate) {
        SetActiveWindow(h);
      }
      if (restore && normal.right > normal.left && normal.bottom > normal.top)
        SetWindowPos(h, nullptr, normal.left, normal.top, normal.right - normal.left, normal.bottom - normal.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      if (restore) {
        RECT rc;
        GetClientRect(h, &rc);
        SendMessageA(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.right, rc.bottom));
      }
      return was;
    }
  }
}

// The comma drops what ShowWindow returns, so the answer is TRUE whatever the window's state was.
extern "C" BOOL CloseWindow(HWND h) { return ShowWindow(h, SW_MINIMIZE), TRUE; }
extern "C" BOOL OpenIcon(HWND h) { return ShowWindow(h, SW_RESTORE), TRUE; }
extern "C" BOOL FlashWindow(HWND, BOOL) { return FALSE; }

// DeferWindowPos keeps the requests and applies them together.
struct LvDwp {
  // One entry for each window, in the order of first request. The HDWP given to the program is a
  // pointer to this object, which lives until EndDeferWindowPos or a failed DeferWindowPos deletes
  // it.
  std::vector<WINDOWPOS> items;
};

extern "C" HDWP BeginDeferWindowPos(int count) {
  if (count < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto *d = new LvDwp;
  // The count is a hint for the first allocation; the list grows past it when needed.
  d->items.reserve(std::min(count, 1024));
  return reinterpret_cast<HDWP>(d);
}

extern "C" HDWP DeferWindowPos(HDWP dwp, HWND h, HWND after, int x, int y, int cx, int cy, UINT flags) {
  auto *d = reinterpret_cast<LvDwp *>(dwp);
  if (!d) return nullptr;
  if (!IsWindow(h)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    // A bad window ends the whole batch and frees it. The caller must go on with the returned
    // value and not pass the old handle to EndDeferWindowPos.
    delete d;
    return nullptr;
  }
  for (auto &it : d->items)
    if (it.hwnd == h) {
      // A second request for the same window replaces the first completely but keeps its place in
      // the order.
      it = {h, after, x, y, cx, cy, flags};
      return dwp;
    }
  d->items.push_back({h, after, x, y, cx, cy, flags});
  return dwp;
}

extern "C" BOOL EndDeferWindowPos(HDWP dwp) {
  auto *d = reinterpret_cast<LvDwp *>(dwp);
  if (!d) return FALSE;
  // The requests are carried out one after another, each with its own messages, so a handler can
  // see some windows moved and others not yet. Windows destroyed meanwhile are passed over.
  for (auto &it : d->items)
    if (IsWindow(it.hwnd)) SetWindowPos(it.hwnd, it.hwndInsertAfter, it.x, it.y, it.cx, it.cy, it.flags);
  delete d;
  return TRUE;
}

// ---- rectangles ---------------------------------------------------------------------------------

extern "C" BOOL SetRect(LPRECT r, int l, int t, int rr, int b) {
  if (!r) return FALSE;
  *r = {l, t, rr, b};
  return TRUE;
}
extern "C" BOOL SetRectEmpty(LPRECT r) { return SetRect(r, 0, 0, 0, 0); }
extern "C" BOOL CopyRect(LPRECT d, const RECT *s) {
  if (!d || !s) return FALSE;
  *d = *s;
  return TRUE;
}
extern "C" BOOL InflateRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  r->left -= dx;
  r->top -= dy;
  r->right += dx;
  r->bottom += dy;
  return TRUE;
}
extern "C" BOOL OffsetRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
  return TRUE;
}
// A null pointer counts as empty, and so does a rectangle whose edges are reversed.
extern "C" BOOL IsRectEmpty(const RECT *r) { return !r || r->right <= r->left || r->bottom <= r->top; }
extern "C" BOOL EqualRect(const RECT *a, const RECT *b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}
// Left and top belong to the rectangle, right and bottom do not: {0, 0, 10, 10} contains 9,9 but
// not 10,10. Neighbours that share an edge thus never both claim a point.
extern "C" BOOL PtInRect(const RECT *r, POINT p) {
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
extern "C" BOOL IntersectRect(LPRECT d, const RECT *a, const RECT *b) {
  if (!d || !a || !b) return FALSE;
  // Built in a local first, so d may be the same rectangle as a or b. Those that merely touch do
  // not intersect: {0, 0, 10, 10} and {10, 0, 20, 10} give left 10 and right 10.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (r.right <= r.left || r.bottom <= r.top) {
    *d = {0, 0, 0, 0};
    return FALSE;
  }
  *d = r;
  return TRUE;
}
extern "C" BOOL UnionRect(LPRECT d, const RECT *a, const RECT *b) {
  if (!d || !a || !b) return FALSE;
  // Empty rectangles are left out, otherwise one at {0, 0, 0, 0} would stretch the union to the
  // origin.
  if (IsRectEmpty(a)) {
    if (IsRectEmpty(b)) {
      *d = {0, 0, 0, 0};
      return FALSE;
    }
    *d = *b;
    return TRUE;
  }
  if (IsRectEmpty(b)) {
    *d = *a;
    return TRUE;
  }
  *d = {std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
        std::max(a->bottom, b->bottom)};
  return TRUE;
}
extern "C" BOOL SubtractRect(LPRECT d, const RECT *a, const RECT *b) {
  if (!d || !a || !b) return FALSE;
  RECT r = *a, i;
  // Cuts a piece off when what is left is still a rectangle: {0, 0, 100, 50} less {60, 0, 200, 50}
  // leaves {0, 0, 60, 50}. A hole in the middle or a bitten corner leaves a unchanged. If b covers
  // a entirely, left moves to the right edge and the result is empty.
  if (IntersectRect(&i, a, b)) {
    if (i.top == r.top && i.bottom == r.bottom) {
      if (i.left == r.left) r.left = i.right;
      else if (i.right == r.right) r.right = i.left;
    } else if (i.left == r.left && i.right == r.right) {
      if (i.top == r.top) r.top = i.bottom;
      else if (i.bottom == r.bottom) r.bottom = i.top;
    }
  }
  *d = r;
  return !IsRectEmpty(&r);
}

extern "C" void LvSetScreenSize(int cx, int cy) {
  ensureInit();
  Lock lk(g_mx);
  setScreenSize(cx, cy);
}

// Moves first and shrinks only if that is not enough. On a screen of 1024, a start of 900 with
// size 400 becomes 624 with the size kept; size 1200 becomes start 0 and size 1024. It may still
// reach past the edge when smallest is larger than the screen. A negative start is kept if the far
// end fits.
extern "C" int LvKeepOnScreen(int start, int *size, int screen, int smallest) {
  if (start + *size > screen) start = std::max(0, screen - *size);
  if (start + *size > screen) *size = std::max(smallest, screen - start);
  return start;
}

namespace {

// A rectangle brought onto a screen of cx x cy as LvKeepOnScreen brings each of its sides.
RECT keptOnScreen(RECT r, int cx, int cy, POINT smallest) {
  int w = r.right - r.left, h = r.bottom - r.top;
  // Both calls may reduce w and h, so they have to run before the right and bottom edges are added
  // up.
  const int x = LvKeepOnScreen(r.left, &w, cx, smallest.x), y = LvKeepOnScreen(r.top, &h, cy, smallest.y);
  return RECT{x, y, x + w, y + h};
}

}  // namespace

extern "C" void LvDisplayChanged(int cx, int cy) {
  ensureInit();
  {
    Lock lk(g_mx);
    setScreenSize(cx, cy);
    // Takes back the sizes as setScreenSize limited them, so that the description, the windows and
    // the final message all carry the same numbers.
    cx = g_screenCx, cy = g_screenCy;
  }
  int bpp = 0, dpiX = 0, dpiY = 0;
  BOOL pal = FALSE;
  // Read and written back so that colour depth, palette and resolution stay the same while the
  // size changes.
  LvGetDisplayDescription(&bpp, &pal, &dpiX, &dpiY, nullptr, nullptr);
  LvSetDisplayDescription(bpp, pal, dpiX, dpiY, cx, cy);
  // what reaches past the new screen comes onto it, as a window restored on a smaller screen
  // does; a maximised window that does fills the new screen and keeps a normal place on it. A
  // minimised one is left as it is.
  const RECT screen{0, 0, cx, cy};
  // Looks at the right and bottom edges alone; a window reaching out to the left or above is no
  // reason to move it.
  auto fits = [&](const RECT &r) { return r.right <= cx && r.bottom <= cy; };
  const std::vector<HWND> tops = topWindowsCopy();
  for (HWND h : tops) {
    RECT was, normal;
    bool zoomed;
    {
      Lock lk(g_mx);
      Wnd *w = W(h);
      if (!w || w->destroying || !isTopLevel(w) || w->iconic) continue;
      was = w->rect, normal = w->normalRect, zoomed = w->zoomed;
    }
    if (fits(was) && (!zoomed || fits(normal))) continue;
    const POINT smallest = trackingLimits(h).ptMinTrackSize;
    if (zoomed) {
      Lock lk(g_mx);
      // Stored directly and without a message, as this is the place the window takes up later when
      // it is restored.
      if (Wnd *w = W(h)) w->normalRect = keptOnScreen(normal, cx, cy, smallest);
    }
    const RECT to = zoomed ? screen : keptOnScreen(was, cx, cy, smallest);
    // A maximised window may be here just because its normal place reached past the screen; if its
    // own rectangle is already right, it is not moved.
    if (!EqualRect(&was, &to))
      SetWindowPos(h, nullptr, to.left, to.top, to.right - to.left, to.bottom - to.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // Sent after all windows have been placed, so a handler finds the final layout.
  // SendNotifyMessageA does not wait for windows of other threads, so a busy one cannot hold this
  // up.
  for (HWND h : tops)
    if (IsWindow(h)) SendNotifyMessageA(h, WM_DISPLAYCHANGE, WPARAM(bpp), MAKELPARAM(cx, cy));
}
