// Message boxes and beeps through one replaceable handler, the clipboard of this process,
// and the text helpers of the user layer.
#include <algorithm>
#include <cstring>

#include "user_internal.h"

namespace lvu {
namespace {
// ---- message boxes ----
std::vector<LVMSGBOXRECORD> g_boxes;
std::deque<int> g_answers;
int g_beeps = 0;
UINT g_lastBeep = 0;

int buttonsOf(UINT type, int *out) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: out[0] = IDOK, out[1] = IDCANCEL; return 2;
    case MB_ABORTRETRYIGNORE: out[0] = IDABORT, out[1] = IDRETRY, out[2] = IDIGNORE; return 3;
    case MB_YESNOCANCEL: out[0] = IDYES, out[1] = IDNO, out[2] = IDCANCEL; return 3;
    case MB_YESNO: out[0] = IDYES, out[1] = IDNO; return 2;
    case MB_RETRYCANCEL: out[0] = IDRETRY, out[1] = IDCANCEL; return 2;
  }
  out[0] = IDOK;
  return 1;
}

// The default handler: records the box and answers the next scripted answer that the box can
// give; without one, the person at a real display answers the box shown there, and a headless
// box answers its default button.
int recordingHandler(HWND owner, LPCSTR text, LPCSTR caption, UINT type, void *) {
  int buttons[3];
  int n = buttonsOf(type, buttons);
  int def = std::min<int>((int)((type & MB_DEFMASK) >> 8), n - 1);
  int answer = buttons[def];
  bool scripted = false;
  {
    Lock lk(g_mx);
    if (!g_answers.empty()) {
      int a = g_answers.front();
      g_answers.pop_front();
      scripted = true;
      for (int i = 0; i < n; i++)
        if (buttons[i] == a) answer = a;
    }
  }
  if (!scripted && displayRunning()) answer = showMessageBox(owner, text, caption, type, buttons, n, def);
  LVMSGBOXRECORD r{};
  r.owner = owner;
  snprintf(r.text, sizeof r.text, "%s", text ? text : "");
  snprintf(r.caption, sizeof r.caption, "%s", caption ? caption : "Error");
  r.type = type;
  r.answer = answer;
  Lock lk(g_mx);
  if (g_boxes.size() < 10000) g_boxes.push_back(r);
  return answer;
}

LVMSGBOXHANDLER g_handler = recordingHandler;
void *g_handlerUser = nullptr;

// ---- clipboard ----
void freeData(UINT fmt, HANDLE h);

// What is set on the clipboard is its own: freed when the clipboard is emptied, when another
// program takes it, and with the process (the display's CLIPBOARD is served until then; the
// GDI's tables are made when its library loads, so they outlive this library's objects).
struct Clip {
  ~Clip() {
    for (auto &f : formats) freeData(f.first, f.second);
  }
  bool open = false;
  DWORD openTid = 0;
  HWND openWnd = nullptr;
  HWND owner = nullptr;
  HWND viewer = nullptr;
  bool changed = false;
  DWORD seq = 1;
  std::vector<std::pair<UINT, HANDLE>> formats;
  // the display's clipboard: another program's data, rendered through the link when asked
  const LVCLIPBOARDLINK *link = nullptr;
  bool foreign = false;
  bool foreignPending = false;  // taken while open here: applied when closed
  bool foreignKnown = false;    // the other program was asked which formats it offers
  DWORD foreignGen = 0;         // counts the other programs' takings
  std::vector<UINT> foreignFormats;
  // a format being rendered on demand: its owner may set it without opening the clipboard
  UINT renderFmt = 0;
  DWORD renderTid = 0;
  HWND renderOwner = nullptr;
};
Clip g_clip;

// Called with the lock held: ours empties and offers the other program's formats.
void takeForeign(std::vector<std::pair<UINT, HANDLE>> &old, HWND &oldOwner) {
  oldOwner = g_clip.owner;
  old.swap(g_clip.formats);
  g_clip.owner = nullptr;
  g_clip.foreign = true;
  g_clip.foreignPending = false;
  g_clip.foreignKnown = false;
  g_clip.foreignGen++;
  for (UINT f : g_clip.foreignFormats) g_clip.formats.push_back({f, nullptr});
  g_clip.seq++;
}

constexpr DWORD kRenderMs = 2000;  // an owner rendering on demand for another thread waits this long

// Another program's clipboard offers what it says it offers: it is asked once per taking
// (through the display's link, a bounded wait, without the lock). Formats it does not offer
// leave ours; when it cannot be asked, what was announced stays.
void learnForeignFormats(Lock &lk) {
  if (!g_clip.foreign || g_clip.foreignKnown || !g_clip.link || !g_clip.link->formats) return;
  const LVCLIPBOARDLINK *link = g_clip.link;
  DWORD gen = g_clip.foreignGen;
  UINT offered[16];
  lk.unlock();
  int n = link->formats(offered, 16);
  lk.lock();
  if (n == LV_CLIPFORMATS_NOT_NOW || !g_clip.foreign || g_clip.foreignGen != gen) return;
  g_clip.foreignKnown = true;
  if (n < 0) return;
  n = std::min(n, 16);
  auto &v = g_clip.formats;
  v.erase(std::remove_if(v.begin(), v.end(),
                         [&](const std::pair<UINT, HANDLE> &f) {
                           return !f.second && std::find(offered, offered + n, f.first) == offered + n;
                         }),
          v.end());
}

// Asks a format's owner to render it now (WM_RENDERFORMAT on the owner's thread); called
// without the lock. Waits at most timeout ms for another thread's owner (INFINITE: as long
// as it takes).
void renderOnDemand(HWND owner, UINT fmt, DWORD timeout) {
  if (!owner || !IsWindow(owner)) return;
  DWORD tid = GetWindowThreadProcessId(owner, nullptr);
  {
    Lock lk(g_mx);
    if (g_clip.renderFmt) return;  // one at a time
    g_clip.renderFmt = fmt;
    g_clip.renderOwner = owner;
    g_clip.renderTid = tid;
  }
  if (timeout == INFINITE) {
    SendMessageA(owner, WM_RENDERFORMAT, fmt, 0);
  } else {
    DWORD_PTR r = 0;
    SendMessageTimeoutA(owner, WM_RENDERFORMAT, fmt, 0, SMTO_ABORTIFHUNG, timeout, &r);
  }
  Lock lk(g_mx);
  g_clip.renderFmt = 0;
  g_clip.renderTid = 0;
  g_clip.renderOwner = nullptr;
}

void freeData(UINT fmt, HANDLE h) {
  if (!h) return;
  if (fmt == CF_BITMAP || fmt == CF_PALETTE || (fmt >= CF_GDIOBJFIRST && fmt <= CF_GDIOBJFIRST + 0xFF))
    DeleteObject(h);
  else if (!(fmt >= CF_PRIVATEFIRST && fmt <= CF_PRIVATEFIRST + 0xFF))
    GlobalFree(h);
}

bool openedByMe() { return g_clip.open && g_clip.openTid == GetCurrentThreadId(); }
}  // namespace
}  // namespace lvu

using namespace lvu;

extern "C" LVMSGBOXHANDLER LvSetMessageBoxHandler(LVMSGBOXHANDLER h, void *user) {
  Lock lk(g_mx);
  LVMSGBOXHANDLER old = g_handler;
  g_handler = h ? h : recordingHandler;
  g_handlerUser = user;
  return old;
}

extern "C" void LvScriptMessageBoxAnswer(int answer) {
  Lock lk(g_mx);
  g_answers.push_back(answer);
}

extern "C" int LvGetMessageBoxCount(void) {
  Lock lk(g_mx);
  return (int)g_boxes.size();
}

extern "C" BOOL LvGetMessageBox(int i, LVMSGBOXRECORD *r) {
  Lock lk(g_mx);
  if (i < 0 || i >= (int)g_boxes.size() || !r) return FALSE;
  *r = g_boxes[i];
  return TRUE;
}

extern "C" void LvClearMessageBoxes(void) {
  Lock lk(g_mx);
  g_boxes.clear();
  g_answers.clear();
  g_beeps = 0;
  g_lastBeep = 0;
}

extern "C" int LvGetMessageBeepCount(void) {
  Lock lk(g_mx);
  return g_beeps;
}

extern "C" UINT LvGetLastMessageBeep(void) {
  Lock lk(g_mx);
  return g_lastBeep;
}

extern "C" BOOL MessageBeep(UINT type) {
  Lock lk(g_mx);
  g_beeps++;
  g_lastBeep = type;
  return TRUE;
}

extern "C" int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  LVMSGBOXHANDLER h;
  void *user;
  {
    Lock lk(g_mx);
    h = g_handler;
    user = g_handlerUser;
  }
  if (owner && !IsWindow(owner)) owner = nullptr;
  return h(owner, text, caption, type, user);
}

extern "C" int MessageBoxExA(HWND owner, LPCSTR text, LPCSTR caption, UINT type, WORD) {
  return MessageBoxA(owner, text, caption, type);
}

namespace lvu {
LRESULT CALLBACK MessageBoxDlgProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcA(h, msg, wp, lp); }
}  // namespace lvu

// ---- clipboard ----

extern "C" BOOL OpenClipboard(HWND h) {
  Lock lk(g_mx);
  if (g_clip.open && g_clip.openTid != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (g_clip.open && g_clip.openWnd != h) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  g_clip.open = true;
  g_clip.openTid = GetCurrentThreadId();
  g_clip.openWnd = h;
  return TRUE;
}

extern "C" BOOL CloseClipboard(void) {
  HWND viewer = nullptr, oldOwner = nullptr;
  void (*changed)(void) = nullptr;
  std::vector<std::pair<UINT, HANDLE>> old;
  {
    Lock lk(g_mx);
    if (!openedByMe()) {
      SetLastError(1418);  // clipboard not open
      return FALSE;
    }
    g_clip.open = false;
    if (g_clip.changed) {
      g_clip.changed = false;
      viewer = g_clip.viewer;
      if (!g_clip.foreign && g_clip.link) changed = g_clip.link->changed;
    }
    if (g_clip.foreignPending) {
      takeForeign(old, oldOwner);
      viewer = g_clip.viewer;
      changed = nullptr;
    }
  }
  if (oldOwner && IsWindow(oldOwner)) PostMessageA(oldOwner, WM_DESTROYCLIPBOARD, 0, 0);
  for (auto &f : old) freeData(f.first, f.second);
  if (changed) changed();
  if (viewer && IsWindow(viewer)) SendMessageA(viewer, WM_DRAWCLIPBOARD, 0, 0);
  return TRUE;
}

extern "C" void LvSetClipboardLink(const LVCLIPBOARDLINK *link) {
  Lock lk(g_mx);
  g_clip.link = link;
}

extern "C" void LvClipboardTakenByDisplay(const UINT *fmts, int n) {
  HWND oldOwner = nullptr, viewer = nullptr;
  std::vector<std::pair<UINT, HANDLE>> old;
  {
    Lock lk(g_mx);
    g_clip.foreignFormats.clear();
    for (int i = 0; fmts && i < n && i < 16; i++)
      if (fmts[i]) g_clip.foreignFormats.push_back(fmts[i]);
    if (g_clip.open) {
      g_clip.foreignPending = true;  // the data in use stays until it is closed
      return;
    }
    takeForeign(old, oldOwner);
    viewer = g_clip.viewer;
  }
  // this may run on another thread than the windows': they are told by posted messages
  if (oldOwner && IsWindow(oldOwner)) PostMessageA(oldOwner, WM_DESTROYCLIPBOARD, 0, 0);
  if (viewer && IsWindow(viewer)) PostMessageA(viewer, WM_DRAWCLIPBOARD, 0, 0);
  for (auto &f : old) freeData(f.first, f.second);
}

extern "C" BOOL LvRenderClipboardFormat(UINT fmt, DWORD timeout) {
  HWND owner = nullptr;
  {
    Lock lk(g_mx);
    if (g_clip.foreign) return FALSE;
    bool delayed = false;
    for (auto &f : g_clip.formats)
      if (f.first == fmt) {
        if (f.second) return TRUE;
        delayed = true;
      }
    if (!delayed) return FALSE;
    owner = g_clip.owner;
  }
  renderOnDemand(owner, fmt, timeout);
  Lock lk(g_mx);
  if (g_clip.foreign) return FALSE;
  for (auto &f : g_clip.formats)
    if (f.first == fmt && f.second) return TRUE;
  return FALSE;
}

extern "C" BOOL LvReadClipboardData(UINT fmt, LVCLIPREADER reader, void *user) {
  if (!reader) return FALSE;
  Lock lk(g_mx);
  if (g_clip.foreign) return FALSE;
  for (auto &f : g_clip.formats) {
    if (f.first != fmt || !f.second) continue;
    if (fmt == CF_BITMAP || fmt == CF_PALETTE || (fmt >= CF_PRIVATEFIRST && fmt <= CF_GDIOBJFIRST + 0xFF))
      return FALSE;  // not memory
    SIZE_T size = GlobalSize(f.second);
    void *p = GlobalLock(f.second);
    if (!p) return FALSE;
    reader(p, size, user);
    GlobalUnlock(f.second);
    return TRUE;
  }
  return FALSE;
}

extern "C" BOOL EmptyClipboard(void) {
  HWND oldOwner;
  std::vector<std::pair<UINT, HANDLE>> old;
  {
    Lock lk(g_mx);
    if (!openedByMe()) {
      SetLastError(1418);
      return FALSE;
    }
    oldOwner = g_clip.owner;
    old.swap(g_clip.formats);
    g_clip.owner = g_clip.openWnd;
    g_clip.foreign = false;
    g_clip.foreignPending = false;
    g_clip.changed = true;
    g_clip.seq++;
  }
  if (oldOwner && IsWindow(oldOwner)) SendMessageA(oldOwner, WM_DESTROYCLIPBOARD, 0, 0);
  for (auto &f : old) freeData(f.first, f.second);
  return TRUE;
}

extern "C" HANDLE SetClipboardData(UINT fmt, HANDLE data) {
  if (!fmt) return nullptr;
  HANDLE replaced = nullptr;
  {
    Lock lk(g_mx);
    // the owner answering WM_RENDERFORMAT sets the format asked for without opening it
    bool rendering = !openedByMe() && data && fmt == g_clip.renderFmt && g_clip.renderTid == GetCurrentThreadId();
    if (rendering) {
      if (g_clip.foreign || g_clip.owner != g_clip.renderOwner) {
        SetLastError(ERROR_ACCESS_DENIED);  // the clipboard changed hands meanwhile
        return nullptr;
      }
      for (auto &f : g_clip.formats)
        if (f.first == fmt && !f.second) {
          f.second = data;
          return data;
        }
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    if (!openedByMe()) {
      SetLastError(1418);
      return nullptr;
    }
    bool found = false;
    for (auto &f : g_clip.formats)
      if (f.first == fmt) {
        if (f.second != data) replaced = f.second;
        f.second = data;
        found = true;
      }
    if (!found) g_clip.formats.push_back({fmt, data});
    g_clip.changed = true;
    g_clip.seq++;
  }
  freeData(fmt, replaced);
  return data ? data : (HANDLE)(uintptr_t)1;
}

extern "C" HANDLE GetClipboardData(UINT fmt) {
  HWND owner;
  const LVCLIPBOARDLINK *link = nullptr;
  {
    Lock lk(g_mx);
    if (!openedByMe()) {
      SetLastError(1418);
      return nullptr;
    }
    for (auto &f : g_clip.formats)
      if (f.first == fmt && f.second) return f.second;
    bool delayed = false;
    for (auto &f : g_clip.formats)
      if (f.first == fmt && !f.second) delayed = true;
    if (!delayed) return nullptr;
    owner = g_clip.owner;
    if (g_clip.foreign) link = g_clip.link;
  }
  if (link) {
    // another program's data, converted now; it stays until the clipboard is emptied
    HANDLE got = link->render ? link->render(fmt) : nullptr;
    if (!got) return nullptr;
    Lock lk(g_mx);
    if (g_clip.foreign)
      for (auto &f : g_clip.formats)
        if (f.first == fmt && !f.second) {
          f.second = got;
          return got;
        }
    GlobalFree(got);  // the clipboard changed meanwhile
    return nullptr;
  }
  // delayed rendering: the owner is asked for the data now
  renderOnDemand(owner, fmt, INFINITE);
  Lock lk(g_mx);
  for (auto &f : g_clip.formats)
    if (f.first == fmt) return f.second;
  return nullptr;
}

extern "C" UINT RegisterClipboardFormatA(LPCSTR name) {
  Lock lk(g_mx);
  return globalAtom(name);
}

extern "C" int GetClipboardFormatNameA(UINT fmt, LPSTR name, int size) {
  if (!name || size <= 0 || fmt < 0xC000) return 0;
  Lock lk(g_mx);
  std::string n = globalAtomName(fmt);
  int len = std::min<int>((int)n.size(), size - 1);
  memcpy(name, n.data(), len);
  name[len] = 0;
  return len;
}

extern "C" UINT EnumClipboardFormats(UINT fmt) {
  Lock lk(g_mx);
  if (!openedByMe()) {
    SetLastError(1418);
    return 0;
  }
  SetLastError(0);
  learnForeignFormats(lk);
  auto &v = g_clip.formats;
  if (fmt == 0) return v.empty() ? 0 : v.front().first;
  for (size_t i = 0; i < v.size(); i++)
    if (v[i].first == fmt) return i + 1 < v.size() ? v[i + 1].first : 0;
  return 0;
}

extern "C" int CountClipboardFormats(void) {
  Lock lk(g_mx);
  learnForeignFormats(lk);
  return (int)g_clip.formats.size();
}

extern "C" BOOL IsClipboardFormatAvailable(UINT fmt) {
  Lock lk(g_mx);
  learnForeignFormats(lk);
  for (auto &f : g_clip.formats)
    if (f.first == fmt) return TRUE;
  return FALSE;
}

extern "C" HWND GetClipboardOwner(void) {
  Lock lk(g_mx);
  return W(g_clip.owner) ? g_clip.owner : nullptr;
}

extern "C" HWND GetOpenClipboardWindow(void) {
  Lock lk(g_mx);
  return g_clip.open ? g_clip.openWnd : nullptr;
}

extern "C" HWND SetClipboardViewer(HWND viewer) {
  Lock lk(g_mx);
  HWND old = g_clip.viewer;
  g_clip.viewer = viewer;
  return old;
}

extern "C" BOOL ChangeClipboardChain(HWND remove, HWND next) {
  HWND viewer;
  {
    Lock lk(g_mx);
    viewer = g_clip.viewer;
    if (viewer == remove) {
      g_clip.viewer = next;
      return TRUE;
    }
  }
  if (viewer && IsWindow(viewer)) SendMessageA(viewer, WM_CHANGECBCHAIN, (WPARAM)remove, (LPARAM)next);
  return TRUE;
}

extern "C" DWORD GetClipboardSequenceNumber(void) {
  Lock lk(g_mx);
  return g_clip.seq;
}

// ---- text helpers ----

extern "C" LPSTR CharNextA(LPCSTR p) {
  if (!p || !*p) return (LPSTR)p;
  p++;
  while ((*p & 0xC0) == 0x80) p++;
  return (LPSTR)p;
}

extern "C" LPSTR CharPrevA(LPCSTR start, LPCSTR p) {
  if (!p || p <= start) return (LPSTR)start;
  p--;
  while (p > start && (*p & 0xC0) == 0x80) p--;
  return (LPSTR)p;
}

extern "C" LPSTR CharUpperA(LPSTR s) {
  if (IS_INTRESOURCE(s)) return (LPSTR)(uintptr_t)toupper((int)(uintptr_t)s & 0xFF);
  for (char *p = s; *p; p++) *p = (char)toupper((unsigned char)*p);
  return s;
}

extern "C" LPSTR CharLowerA(LPSTR s) {
  if (IS_INTRESOURCE(s)) return (LPSTR)(uintptr_t)tolower((int)(uintptr_t)s & 0xFF);
  for (char *p = s; *p; p++) *p = (char)tolower((unsigned char)*p);
  return s;
}
