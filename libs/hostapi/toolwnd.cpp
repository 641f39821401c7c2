// Tool-window records (pane hosts) and the system tool manager joining an effect with the
// selection-area tool.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hostint.h"

extern "C" {

LVTOOLWND *LVAddToolWndRef(LVTOOLWND *w) {
  if (w) ++w->refCount;
  return w;
}

void LVReleaseToolWnd(LVTOOLWND *w) {
  if (!w || --w->refCount > 0) return;
  w->closing = 1;
  if (w->window) {
    ShowWindow(w->window, SW_HIDE);
    DestroyWindow(w->window);
  }
  for (LVPANEGROUP *g : w->panes) {
    // a tool that still shows a pane here (it let go of the window first) finds it closed
    for (int k = 0; !g->removed && g->tool && k < g->tool->paneCount; ++k) {
      LVPANESTATE &p = g->tool->panes[k];
      if (p.link != g) continue;
      p.open = 0;
      p.link = nullptr;
      p.useCount = 0;
      delete p.tuner;
      p.tuner = nullptr;
    }
    delete g;
  }
  w->panes.clear();
  if (SitePrivateData *p = Priv(w->site); p && p->toolWindows) {
    auto &v = p->toolWindows->windows;
    v.erase(std::remove(v.begin(), v.end(), w), v.end());
    if (p->toolWindows->active == w) p->toolWindows->active = nullptr;  // never answered once freed
  }
  delete w;
}

LVTOOLINSTANCE *LVGetToolWndTool(LVTOOLWND *w, int n) {
  return w && n >= 0 && size_t(n) < w->tools.size() ? w->tools[size_t(n)] : nullptr;
}

}  // extern "C"

void ToolWndAttach(LVTOOLWND *w, LVTOOLINSTANCE *t) {
  if (std::find(w->tools.begin(), w->tools.end(), t) == w->tools.end()) w->tools.push_back(t);
}

void ToolWndDetach(LVTOOLWND *w, LVTOOLINSTANCE *t) {
  w->tools.erase(std::remove(w->tools.begin(), w->tools.end(), t), w->tools.end());
}

void ToolWindowListDestroy(ToolWindowList *l) {
  l->ending = true;
  std::vector<LVTOOLWND *> all = l->windows;  // activation reorders the list meanwhile
  for (LVTOOLWND *w : all) {
    if (w->window) DestroyWindow(w->window);
    w->site = nullptr;  // records outlive the list only in tools' hands
  }
  delete l;
}

// ---------------------------------------------------------------------------------------
// Dialog panes
namespace {

const WORD kNoId = 0xFFFF;  // a control without an id of its own keeps it

struct DlgTemplateReader {
  const BYTE *p, *end;
  bool ok = true;
  template <class T>
  T Val() {
    T v{};
    if (size_t(end - p) < sizeof v) {
      ok = false;
      return v;
    }
    memcpy(&v, p, sizeof v);
    p += sizeof v;
    return v;
  }
  // a wide string or an ordinal (0xFFFF then the number); the ordinal goes to *ord
  std::string Text(int *ord) {
    *ord = -1;
    WORD first = Val<WORD>();
    if (first == 0xFFFF) {
      *ord = Val<WORD>();
      return {};
    }
    std::u16string w;
    for (WORD c = first; ok && c; c = Val<WORD>()) w += char16_t(c);
    // to the program's code page
    std::string out;
    if (w.empty()) return out;
    int n = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(w.data()), int(w.size()), nullptr, 0, nullptr,
                                nullptr);
    out.resize(size_t(std::max(n, 0)));
    if (n > 0)
      WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(w.data()), int(w.size()), out.data(), n, nullptr,
                          nullptr);
    return out;
  }
  void Align(const BYTE *base) {
    size_t off = size_t(p - base);
    size_t pad = (4 - (off & 3)) & 3;
    if (size_t(end - p) < pad) ok = false;
    else p += pad;
  }
};

// Decodes dialog template "#id" of the module (plain or extended): false when it cannot be
// read, names a control class by an unknown atom or a title by an ordinal.
bool DecodePane(HMODULE m, DWORD id, PaneTemplate &out) {
  char name[16];
  snprintf(name, sizeof name, "#%u", unsigned(id));
  HRSRC r = FindResourceA(m, name, RT_DIALOG);
  HGLOBAL g = r ? LoadResource(m, r) : nullptr;
  const BYTE *base = g ? static_cast<const BYTE *>(LockResource(g)) : nullptr;
  DWORD size = r ? SizeofResource(m, r) : 0;
  if (!base || size < 18) return false;
  DlgTemplateReader rd{base, base + size};
  DWORD first;
  memcpy(&first, base, 4);
  bool ex = first >= 0xFFFF0000u;
  DWORD style;
  if (ex) {
    rd.Val<DWORD>();  // version and signature
    rd.Val<DWORD>();  // help id
    rd.Val<DWORD>();  // extended style
    style = rd.Val<DWORD>();
  } else {
    style = rd.Val<DWORD>();
    rd.Val<DWORD>();
  }
  WORD count = rd.Val<WORD>();
  rd.Val<short>(), rd.Val<short>();
  out.cx = rd.Val<short>();
  out.cy = rd.Val<short>();
  int ord;
  rd.Text(&ord);  // menu
  rd.Text(&ord);  // class
  out.title = rd.Text(&ord);
  if (ord >= 0) return false;
  if (style & DS_SETFONT) {
    rd.Val<WORD>();
    if (ex) rd.Val<WORD>(), rd.Val<BYTE>(), rd.Val<BYTE>();
    rd.Text(&ord);
  }
  static const char *const atoms[6] = {"BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX"};
  for (WORD k = 0; k < count && rd.ok; ++k) {
    rd.Align(base);
    PaneItem it = {};
    if (ex) {
      rd.Val<DWORD>();  // help id
      it.exStyle = rd.Val<DWORD>();
      it.style = rd.Val<DWORD>();
    } else {
      it.style = rd.Val<DWORD>();
      it.exStyle = rd.Val<DWORD>();
    }
    it.x = rd.Val<short>(), it.y = rd.Val<short>(), it.cx = rd.Val<short>(), it.cy = rd.Val<short>();
    it.id = ex ? WORD(rd.Val<DWORD>()) : rd.Val<WORD>();
    it.cls = rd.Text(&ord);
    if (ord >= 0) {
      if (ord < 0x80 || ord > 0x85) return false;
      it.cls = atoms[ord - 0x80];
    }
    it.title = rd.Text(&ord);
    if (ord >= 0) return false;
    WORD extra = rd.Val<WORD>();
    if (extra) {
      if (size_t(rd.end - rd.p) < extra) return false;
      it.data.assign(rd.p, rd.p + extra);
      rd.p += extra;
    }
    out.items.push_back(std::move(it));
  }
  return rd.ok;
}

void IdRange(const PaneTemplate &t, int *lo, int *hi) {
  *lo = 0x10000, *hi = -1;
  for (const PaneItem &it : t.items) {
    if (it.id == kNoId) continue;
    if (it.id < *lo) *lo = it.id;
    if (it.id > *hi) *hi = it.id;
  }
  if (*hi < 0) *lo = *hi = 0;
}

int WindowId(const LVPANEGROUP *g, const PaneItem &it) { return it.id == kNoId ? -1 : it.id + g->shift; }

HFONT DialogFont(LVTOOLWND *w) {
  return w->window ? reinterpret_cast<HFONT>(SendMessageA(w->window, WM_GETFONT, 0, 0)) : nullptr;
}

typedef BOOL (*CtlAdjustFn)(RECT *, DWORD, DWORD);
typedef BOOL (*CtlSetPosFn)(HWND, int, int, int, int, UINT);
typedef int (*CtlMetricFn)(int);
typedef int (*CtlCaptionWidthFn)(HWND, const char *);
typedef BOOL (*CtlIconicFn)(HWND);

// The window grown around cx x cy dialog units by the control library for its style, and
// widened for its caption's text.
void SizeWindow(LVTOOLWND *w, int cx, int cy) {
  RECT r = {0, 0, cx, cy};
  MapDialogRect(w->window, &r);
  DWORD style = DWORD(GetWindowLongA(w->window, GWL_STYLE)), ex = DWORD(GetWindowLongA(w->window, GWL_EXSTYLE));
  if (auto adjust = LvProc<CtlAdjustFn>(CtlProc(34))) adjust(&r, style, ex);
  else AdjustWindowRectEx(&r, style, FALSE, ex);
  char title[81] = {};
  GetWindowTextA(w->window, title, sizeof title);
  if (auto width = LvProc<CtlCaptionWidthFn>(CtlProc(40))) {
    int need = width(w->window, title);
    if (need > r.right - r.left) r.right = r.left + need;
  }
  const UINT flags = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE;
  if (auto pos = LvProc<CtlSetPosFn>(CtlProc(37))) pos(w->window, 0, 0, r.right - r.left, r.bottom - r.top, flags);
  else SetWindowPos(w->window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, flags);
}

// A new window moves right and down by the frame metrics times the cascade count, back
// inside the screen when it would reach past it.
void Cascade(LVTOOLWND *w) {
  SitePrivateData *p = Priv(w->site);
  auto metric = LvProc<CtlMetricFn>(CtlProc(39));
  if (!p || !p->toolWindows || !metric) return;
  int &n = p->toolWindows->cascade;
  RECT r;
  GetWindowRect(w->window, &r);
  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  int x = r.left + metric(9) * n, y = r.top + metric(10) * n, cx = r.right - r.left, cy = r.bottom - r.top;
  bool back = false;
  if (cx > sw) x = 0;
  else if (x + cx > sw) x -= x + cx - sw, back = true;
  if (cy > sh) y = 0;
  else if (y + cy > sh) y -= y + cy - sh, back = true;
  SetWindowPos(w->window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  n = back ? 0 : (n + 1) % 16;
}

// Places the live panes one below the other, numbers their controls and moves them; sizes
// the window to hold them all.
void Relayout(LVTOOLWND *w) {
  int shift = 0, prevHi = 0, cx = 0, cy = 0;
  const LVPANEGROUP *prev = nullptr;
  for (LVPANEGROUP *g : w->panes) {
    if (g->removed) continue;
    int lo, hi;
    IdRange(g->tpl, &lo, &hi);
    g->shift = !prev ? 100 - (lo + 1) : shift + (prevHi + 1) + 1 - (lo + 1);
    shift = g->shift, prevHi = hi;
    // below the previous pane, or to its right when it was opened side by side
    if (!prev) g->tpl.x = 0, g->tpl.y = 0;
    else if (g->beside) g->tpl.x = short(prev->tpl.x + prev->tpl.cx), g->tpl.y = prev->tpl.y;
    else g->tpl.x = 0, g->tpl.y = short(prev->tpl.y + prev->tpl.cy);
    prev = g;
    cx = std::max(cx, g->tpl.x + g->tpl.cx);
    cy = std::max(cy, g->tpl.y + g->tpl.cy);
    if (!w->window) continue;
    for (PaneItem &it : g->tpl.items) {
      if (!it.window) continue;
      SetWindowLongPtrA(it.window, GWLP_ID, WindowId(g, it));
      RECT r = {it.x + g->tpl.x, it.y + g->tpl.y, it.x + g->tpl.x + it.cx, it.y + g->tpl.y + it.cy};
      MapDialogRect(w->window, &r);
      SetWindowPos(it.window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  if (!w->window) return;
  SizeWindow(w, cx, cy);
}

INT_PTR Ask(LVPANEGROUP *g, UINT m, WPARAM wp, LPARAM lp) {
  if (!g || !g->proc || g->removed || !g->wnd) return 0;
  ++g->busy;
  INT_PTR r = g->proc(g->wnd->site, g->wnd->window, g->user, m, wp, lp);
  --g->busy;
  return r;
}

void FreeRemoved(LVTOOLWND *w) {
  for (size_t k = 0; k < w->panes.size();) {
    LVPANEGROUP *g = w->panes[k];
    if (g->removed && !g->busy) {
      w->panes.erase(w->panes.begin() + long(k));
      delete g;
    } else {
      ++k;
    }
  }
}

bool CreateControls(LVTOOLWND *w, LVPANEGROUP *g) {
  HFONT font = DialogFont(w);
  for (PaneItem &it : g->tpl.items) {
    RECT r = {it.x + g->tpl.x, it.y + g->tpl.y, it.x + g->tpl.x + it.cx, it.y + g->tpl.y + it.cy};
    MapDialogRect(w->window, &r);
    it.window = CreateWindowExA(it.exStyle, it.cls.c_str(), it.title.c_str(), (it.style | WS_CHILD) & ~WS_POPUP,
                                r.left, r.top, r.right - r.left, r.bottom - r.top, w->window,
                                reinterpret_cast<HMENU>(INT_PTR(WindowId(g, it))), g_hostModule,
                                it.data.empty() ? nullptr : it.data.data());
    if (!it.window) {
      for (PaneItem &o : g->tpl.items)
        if (o.window) DestroyWindow(o.window), o.window = nullptr;
      return false;
    }
    if (font) SendMessageA(it.window, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
  }
  return true;
}

// Attaches a decoded pane after `after` (first when null); null when refused.
LVPANEGROUP *AttachPane(LVTOOLWND *w, PaneTemplate &&tpl, LVPANEGROUP *after, LVTOOLINSTANCE *tool, int position,
                        LVPANEPROC proc, LVTUNERDATA *user) {
  if (w->closing || w->controls + int(tpl.items.size()) >= 256) return nullptr;
  LVPANEGROUP *g = new (std::nothrow) LVPANEGROUP{};
  if (!g) return nullptr;
  g->wnd = w, g->tool = tool, g->position = position, g->proc = proc, g->user = user;
  SitePrivateData *sp = Priv(w->site);
  g->beside = sp && sp->toolWindows && sp->toolWindows->sideBySide;
  g->tpl = std::move(tpl);
  auto at = after ? std::find(w->panes.begin(), w->panes.end(), after) : w->panes.end();
  w->panes.insert(after && at != w->panes.end() ? at + 1 : w->panes.begin(), g);
  Relayout(w);  // places and numbers the new pane with the others
  if (w->window && !CreateControls(w, g)) {
    w->panes.erase(std::find(w->panes.begin(), w->panes.end(), g));
    delete g;
    Relayout(w);
    return nullptr;
  }
  w->controls += int(g->tpl.items.size());
  Relayout(w);
  if (w->window) {
    g->attached = 1;
    Ask(g, WM_PANEATTACH, 1, reinterpret_cast<LPARAM>(g));
  }
  return g;
}

void DetachPane(LVPANEGROUP *g) {
  LVTOOLWND *w = g->wnd;
  if (g->removed) return;
  if (g->attached) Ask(g, WM_PANEDETACH, 1, reinterpret_cast<LPARAM>(g));
  g->attached = 0;
  g->removed = 1;
  ++g->busy;  // destroying a control calls the window, which frees removed panes
  for (PaneItem &it : g->tpl.items)
    if (it.window) DestroyWindow(it.window), it.window = nullptr;
  w->controls -= int(g->tpl.items.size());
  Relayout(w);
  --g->busy;
  FreeRemoved(w);
}

const char kKeep[] = "__LVEX_KEEP__";

LVKEEPBLOCK *Keep(HWND h) { return static_cast<LVKEEPBLOCK *>(GetPropA(h, kKeep)); }

bool IsToolWindow(HWND h) {
  char cls[32] = {};
  return h && GetClassNameA(h, cls, sizeof cls) && strcmp(cls, "ZK_PANEDLGCLASS32") == 0;
}

// Keeping tool windows when `h` opens: it and the windows along its chain of links stay,
// as does every window whose stay flag is set; every other tool window is asked to close.
void ApplyKeeping(HWND h) {
  std::vector<HWND> all;
  for (HWND t = GetTopWindow(nullptr); t; t = GetWindow(t, GW_HWNDNEXT))
    if (IsToolWindow(t) && Keep(t)) all.push_back(t);
  for (HWND l = h; l && Keep(l) && !Keep(l)->mark; l = Keep(l)->link) Keep(l)->mark = 1;
  if (Keep(h)) Keep(h)->mark = 1;
  for (HWND t : all)
    if (Keep(t)->stay) Keep(t)->mark = 1;
  for (HWND t : all) {  // a kept window's link that goes is replaced by the next kept one
    LVKEEPBLOCK *k = Keep(t);
    if (!k->mark) continue;
    HWND l = k->link;
    while (l && IsWindow(l) && Keep(l) && !Keep(l)->mark) l = Keep(l)->link;
    k->link = l && IsWindow(l) ? l : nullptr;
  }
  for (HWND t : all) {
    LVKEEPBLOCK *k = Keep(t);
    if (k->mark) {
      k->mark = 0;
    } else {
      k->mark = 1;
      PostMessageA(t, WM_CLOSE, 0, 0);
    }
  }
}

// The tool windows' keyboard navigation: a hook of the main loop's messages (passing on
// what it does not take) runs the dialog manager for the window of the hook's number.
std::vector<LVTOOLWND *> g_dialogHooks;

int DialogHook(LVSITE *, MSG *m, DWORD user, int *) {
  if (user == 0 || user > g_dialogHooks.size() || !g_dialogHooks[user - 1]) return 2;
  HWND h = g_dialogHooks[user - 1]->window;
  return h && IsDialogMessageA(h, m) ? 1 : 2;
}

INT_PTR ToolDlgMessage(LVTOOLWND *w, HWND h, UINT m, WPARAM wp, LPARAM lp);

INT_PTR CALLBACK ToolDlgProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  LVTOOLWND *w = m == WM_INITDIALOG ? reinterpret_cast<LVTOOLWND *>(lp)
                                    : reinterpret_cast<LVTOOLWND *>(GetWindowLongPtrA(h, DWLP_USER));
  if (!w) return FALSE;
  if (w->site) {
    MSG msg = {h, m, wp, lp, 0, {0, 0}};
    int result = 0;
    if (LVIsSomethingInterest(w->site, &msg, 8, &result)) return result;
  }
  return ToolDlgMessage(w, h, m, wp, lp);
}

// The tool window's own handling of a message (after the hooks of class 8).
INT_PTR ToolDlgMessage(LVTOOLWND *w, HWND h, UINT m, WPARAM wp, LPARAM lp) {
  INT_PTR answer = 0;
  if (m == WM_INITDIALOG) {
    SetWindowLongPtrA(h, DWLP_USER, lp);
    w->window = h;
    g_dialogHooks.push_back(w);
    w->hookNumber = DWORD(g_dialogHooks.size());
    LVHOOKDESC d = {DialogHook, w->hookNumber, 0x1001, nullptr};
    if (!w->site || !(w->dialogHook = LVSetLVHook(w->site, &d))) {
      DestroyWindow(h);
      return FALSE;
    }
    if (auto *k = static_cast<LVKEEPBLOCK *>(calloc(1, sizeof(LVKEEPBLOCK)))) {
      k->link = IsWindow(w->link) ? w->link : nullptr;
      k->stay = 1;
      SetPropA(h, kKeep, k);
      ApplyKeeping(h);
    }
    HWND child = GetWindow(h, GW_CHILD);  // the items in creation order
    for (LVPANEGROUP *g : w->panes) {
      if (g->removed) continue;
      for (PaneItem &it : g->tpl.items) {
        it.window = child;
        child = child ? GetWindow(child, GW_HWNDNEXT) : nullptr;
      }
    }
    Relayout(w);
    Cascade(w);
    // A procedure may open or close panes while it is told: the first pane not yet told is
    // looked up afresh each time (a pane opened meanwhile was told on attaching).
    for (;;) {
      auto g = std::find_if(w->panes.begin(), w->panes.end(),
                            [](const LVPANEGROUP *p) { return !p->removed && !p->attached; });
      if (g == w->panes.end()) break;
      (*g)->attached = 1;
      Ask(*g, WM_PANEATTACH, 0, reinterpret_cast<LPARAM>(*g));
    }
    return TRUE;
  }
  std::vector<LVPANEGROUP *> order = w->panes;  // a procedure may close panes meanwhile
  for (LVPANEGROUP *g : order) g->busy++;
  for (LVPANEGROUP *g : order) {
    if (g->removed || !g->attached) continue;
    if ((answer = Ask(g, m, wp, lp))) break;
  }
  for (LVPANEGROUP *g : order) g->busy--;
  FreeRemoved(w);
  switch (m) {
    case WM_DESTROY:
      if (w->dialogHook && w->site) LVRemoveLVHook(w->site, w->dialogHook);
      w->dialogHook = nullptr;
      if (w->hookNumber && w->hookNumber <= g_dialogHooks.size()) g_dialogHooks[w->hookNumber - 1] = nullptr;
      if (LVKEEPBLOCK *k = Keep(h)) {
        // the windows linked to it take its link
        for (HWND t = GetTopWindow(nullptr); t; t = GetWindow(t, GW_HWNDNEXT))
          if (t != h && IsToolWindow(t) && Keep(t) && Keep(t)->link == h) Keep(t)->link = k->link;
        RemovePropA(h, kKeep);
        free(k);
      }
      for (;;) {  // a procedure may close panes while it is told
        auto g = std::find_if(w->panes.begin(), w->panes.end(), [](const LVPANEGROUP *p) { return p->attached; });
        if (g == w->panes.end()) break;
        (*g)->attached = 0;
        Ask(*g, WM_PANEDETACH, 0, reinterpret_cast<LPARAM>(*g));
      }
      for (LVPANEGROUP *g : w->panes)
        for (PaneItem &it : g->tpl.items) it.window = nullptr;
      w->window = nullptr;
      SetWindowLongPtrA(h, DWLP_USER, 0);
      return 0;
    case WM_CLOSE:
      if (!answer) DestroyWindow(h);
      return 1;
    case WM_COMMAND:
      // Escape: the dialog manager's Cancel, from no control (no pane control has that id;
      // panes answer every command they are shown), closes the window as its close box does
      if (LOWORD(wp) == IDCANCEL && HIWORD(wp) == BN_CLICKED && !lp) PostMessageA(h, WM_CLOSE, 0, 0);
      return answer;
    case WM_HELP:
      return 1;
  }
  return answer;
}

// the in-memory template of a tool window: a text of the program's code page as the
// template's UTF-16 string
void PutW(std::vector<BYTE> &b, const std::string &s) {
  if (!s.empty()) {
    int n = MultiByteToWideChar(CP_ACP, 0, s.data(), int(s.size()), nullptr, 0);
    std::u16string w(size_t(std::max(n, 0)), u'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, s.data(), int(s.size()), reinterpret_cast<LPWSTR>(w.data()), n);
    for (char16_t c : w) b.push_back(BYTE(c & 0xFF)), b.push_back(BYTE(c >> 8));
  }
  b.push_back(0), b.push_back(0);
}
template <class T>
void Put(std::vector<BYTE> &b, T v) {
  const BYTE *p = reinterpret_cast<const BYTE *>(&v);
  b.insert(b.end(), p, p + sizeof v);
}

}  // namespace

LVTOOLWND *ToolWndOf(HWND window) {
  return IsToolWindow(window) ? reinterpret_cast<LVTOOLWND *>(GetWindowLongPtrA(window, DWLP_USER)) : nullptr;
}

void ToolWndSetTitle(HWND window, const char *title, bool resize) {
  char old[81] = {};
  GetWindowTextA(window, old, sizeof old);
  bool changed = strcmp(old, title ? title : "") != 0;
  SetWindowTextA(window, title ? title : "");
  LVTOOLWND *w = ToolWndOf(window);
  if (w && resize && changed && !IsIconic(window)) Relayout(w);
}

void ToolWndActivated(HWND window, bool active) {
  LVTOOLWND *w = ToolWndOf(window);
  SitePrivateData *p = w ? Priv(w->site) : nullptr;
  if (!p || !p->toolWindows) return;
  ToolWindowList *l = p->toolWindows;
  // the caption of the window that was active is drawn inactive, the new one's active; the
  // one before is the active record's (the system deactivates it before this one hears
  // of its activation, which clears the handle of the window active now)
  HWND before = l->active ? l->active->window : nullptr;
  if (active && before != window) {
    if (before && IsWindow(before)) SendMessageA(before, 1239, 0, reinterpret_cast<LPARAM>(window));
    SendMessageA(window, 1239, 1, reinterpret_cast<LPARAM>(before));
  }
  if (active) {
    l->active = w;
    l->activeWindow = window;
    auto it = std::find(l->windows.begin(), l->windows.end(), w);
    if (it != l->windows.end()) std::rotate(l->windows.begin(), it, it + 1);  // to the front
  } else if (l->activeWindow == window) {
    l->activeWindow = nullptr;
  }
}

void ToolWndDestroyed(HWND window) {
  LVTOOLWND *w = ToolWndOf(window);
  SitePrivateData *p = w ? Priv(w->site) : nullptr;
  if (!p || !p->toolWindows) return;
  ToolWindowList *l = p->toolWindows;
  if (l->activeWindow == window) l->activeWindow = nullptr;
  if (l->active != w) return;
  l->active = nullptr;
  if (l->ending) return;
  // the most recently active of the others whose window lives takes over, as activation
  // would give it: its caption drawn active, its panes told (lParam the window going)
  auto next = std::find_if(l->windows.begin(), l->windows.end(), [&](const LVTOOLWND *k) {
    return k != w && !k->closing && k->window && k->window != window && IsWindow(k->window);
  });
  if (next == l->windows.end()) return;
  LVTOOLWND *n = *next;
  HWND to = n->window;
  l->active = n;
  l->activeWindow = to;
  std::rotate(l->windows.begin(), next, next + 1);
  SendMessageA(window, 1239, 0, reinterpret_cast<LPARAM>(to));
  if (IsWindow(to)) SendMessageA(to, 1239, 1, reinterpret_cast<LPARAM>(window));
}

// The frame's tool bars (popups of the class "ZK_TOOLBAR32" owned by it, the first four
// found) are disabled while a tool window is being made and enabled again afterwards.
static void EnableFrameToolBars(HWND frame, BOOL enable) {
  if (!frame) return;
  int found = 0;
  for (HWND t = GetTopWindow(nullptr); t && found < 4; t = GetWindow(t, GW_HWNDNEXT)) {
    char cls[16] = {};
    if (!GetClassNameA(t, cls, sizeof cls) || strcmp(cls, "ZK_TOOLBAR32") != 0) continue;
    if (!(GetWindowLongA(t, GWL_STYLE) & WS_POPUP) || GetWindow(t, GW_OWNER) != frame) continue;
    EnableWindow(t, enable);
    ++found;
  }
}

HWND ToolWndCreateWindow(LVTOOLWND *w, HWND owner, HWND link) {
  if (!w || w->closing) return nullptr;
  if (w->window) return w->window;
  if (!w->controls) return nullptr;
  w->link = link;
  Relayout(w);
  short cx = 0, cy = 0;
  for (LVPANEGROUP *g : w->panes)
    if (!g->removed) cx = std::max(cx, short(g->tpl.x + g->tpl.cx)), cy = std::max(cy, short(g->tpl.y + g->tpl.cy));
  std::vector<BYTE> t;
  Put<DWORD>(t, 0x90C22040u);
  Put<DWORD>(t, 0);
  Put<WORD>(t, WORD(w->controls));
  Put<short>(t, 250), Put<short>(t, 40), Put<short>(t, cx ? cx : 138), Put<short>(t, cy ? cy : 50);
  Put<WORD>(t, 0);
  PutW(t, "ZK_PANEDLGCLASS32");
  PutW(t, "");
  Put<WORD>(t, w->bigFont ? 8 : 7);
  PutW(t, w->bigFont ? "MS Sans Serif" : "Small Fonts");
  for (LVPANEGROUP *g : w->panes) {
    if (g->removed) continue;
    for (const PaneItem &it : g->tpl.items) {
      while (t.size() & 3) t.push_back(0);
      Put<DWORD>(t, (it.style | WS_CHILD) & ~WS_POPUP);
      Put<DWORD>(t, it.exStyle);
      Put<short>(t, short(it.x + g->tpl.x)), Put<short>(t, short(it.y + g->tpl.y));
      Put<short>(t, it.cx), Put<short>(t, it.cy);
      Put<WORD>(t, WORD(WindowId(g, it)));
      PutW(t, it.cls);
      PutW(t, it.title);
      Put<WORD>(t, WORD(it.data.size()));
      t.insert(t.end(), it.data.begin(), it.data.end());
    }
  }
  EnableFrameToolBars(owner, FALSE);
  HWND made = CreateDialogIndirectParamA(g_hostModule, reinterpret_cast<LPCDLGTEMPLATEA>(t.data()), owner,
                                         ToolDlgProc, reinterpret_cast<LPARAM>(w));
  EnableFrameToolBars(owner, TRUE);
  return made;
}

// ---------------------------------------------------------------------------------------
// Tuners
namespace {

// Message-hook panes: a hook's user word names its tuner in this table.
std::vector<LVPANESTATE *> g_hookPanes;

int HookForwarder(LVSITE *s, MSG *m, DWORD user, int *value) {
  if (user == 0 || user > g_hookPanes.size()) return 0;
  LVPANESTATE *p = g_hookPanes[user - 1];
  if (!p || (p->def.kindFlags & 7) != 0 || !p->proc || !p->tuner) return 0;
  LVTOOLINSTANCE *t = p->tuner->tool;
  LVAddToolRef(s, t);
  // the hook's user word is 32 bits: the procedure gets the tuner's number, not its address
  int r = reinterpret_cast<LVHOOKPROC>(p->proc)(s, m, user, value);
  LVDeleteTool(s, t);
  return r;
}

LVPANESTATE *FindPane(LVTOOLINSTANCE *t, DWORD id) {
  if (!t) return nullptr;
  for (int k = 0; k < t->paneCount; ++k)
    if (t->panes[k].def.id == id) return &t->panes[k];
  return nullptr;
}

void *BindProc(LVSITE *s, LVTOOLINSTANCE *t, DWORD nameId, HMODULE *module) {
  ToolRecord *rec = DbFind(Db(s), reinterpret_cast<void *>(uintptr_t(t->toolId)), 1);
  *module = rec ? rec->module : nullptr;
  char name[128];
  if (!*module || LoadStringA(*module, nameId, name, sizeof name) <= 0) return nullptr;
  return reinterpret_cast<void *>(GetProcAddress(*module, name));
}

}  // namespace

extern "C" {

int LVOpenTuner(LVSITE *s, LVTOOLINSTANCE *t, DWORD id, int position) {
  if (!t) return LVERR(s, LVE_BADARG);
  LVPANESTATE *p = FindPane(t, id);
  if (!p) return LVE_NOPANE;
  if (p->open) return 0;
  int kind = int(p->def.kindFlags & 7);
  if (kind != 0 && kind != 1) return LVERR(s, LVE_PANEKIND);
  HMODULE module = nullptr;
  p->proc = BindProc(s, t, p->def.procNameId, &module);
  p->tuner = new (std::nothrow) LVTUNERDATA{t, id};
  if (!p->tuner) return LVERR(s, LVE_MEMORY);
  auto fail = [&](int code) {
    delete p->tuner;
    p->tuner = nullptr;
    return LVERR(s, code);
  };
  if (kind == 0) {
    g_hookPanes.push_back(p);
    LVHOOKDESC d = {HookForwarder, DWORD(g_hookPanes.size()), WORD(p->def.templateId & 0xFFFF), module};
    if (!(p->link = LVSetLVHook(s, &d))) {
      g_hookPanes.back() = nullptr;
      return fail(LVE_MEMORY);
    }
  } else {
    LVTOOLWND *w = nullptr;
    LVGetParameter(s, t, LVSP_TOOLWND, 0, &w);
    if (!w) return fail(LVE_NOTOOLWND);
    PaneTemplate tpl;
    if (!DecodePane(module, p->def.templateId, tpl)) {
      LVReleaseToolWnd(w);
      return fail(LVE_MEMORY);
    }
    LVPANEGROUP *after = nullptr;
    for (LVPANEGROUP *g : w->panes) {
      if (g->removed) continue;
      if (position == -1 ? (g->tool == t || !after || after->tool != t) : g->position <= position) after = g;
    }
    if (position == -1) position = after ? after->position : 0;
    LVPANEGROUP *g = AttachPane(w, std::move(tpl), after, t, position, reinterpret_cast<LVPANEPROC>(p->proc), p->tuner);
    if (g && w->window) InvalidateRect(w->window, nullptr, TRUE);
    LVReleaseToolWnd(w);
    if (!g) return fail(LVE_MEMORY);
    p->link = g;
  }
  p->open = 1;
  p->position = position;
  p->useCount = 1;
  return 0;
}

void LVCloseTuner(LVSITE *s, LVTOOLINSTANCE *t, DWORD id) {
  LVPANESTATE *p = FindPane(t, id);
  if (!p || !p->open) return;
  p->open = 0;
  if ((p->def.kindFlags & 7) == 0) {
    LVRemoveLVHook(s, p->link);
    for (LVPANESTATE *&h : g_hookPanes)
      if (h == p) h = nullptr;
  } else if (auto *g = static_cast<LVPANEGROUP *>(p->link)) {
    LVTOOLWND *w = g->wnd;
    DetachPane(g);
    if (w->window) InvalidateRect(w->window, nullptr, TRUE);
  }
  p->link = nullptr;
  if (--p->useCount <= 0) {
    delete p->tuner;
    p->tuner = nullptr;
  }
}

int LVIsTunerOpen(LVSITE *, LVTOOLINSTANCE *t, DWORD id) {
  LVPANESTATE *p = FindPane(t, id);
  return p ? p->open : 0;
}

int LVOpenAllToolTuners(LVSITE *s, LVTOOLINSTANCE *t, int onlyMarked, int position) {
  if (!t) return LVERR(s, LVE_BADARG);
  for (int k = 0; k < t->paneCount; ++k) {
    if (onlyMarked && !(t->panes[k].def.kindFlags & 8)) continue;
    if (LVOpenTuner(s, t, t->panes[k].def.id, position)) LVPrintErrorState(s);
  }
  return 0;
}

void LVCloseAllToolTuners(LVSITE *s, LVTOOLINSTANCE *t) {
  if (!t) return;
  for (int k = 0; k < t->paneCount; ++k) LVCloseTuner(s, t, t->panes[k].def.id);
}

int LVGetPaneIDShift(LVSITE *, LVPANEGROUP *g) { return g ? g->shift : -1; }
LVTOOLWND *LVGetPaneDialog(LVSITE *, LVPANEGROUP *g) { return g ? g->wnd : nullptr; }
LVTUNERDATA *LVGetPaneData(LVSITE *, LVPANEGROUP *g) { return g ? g->user : nullptr; }

LVPANEGROUP *LVGetNextPane(LVSITE *, LVTOOLWND *w, LVPANEGROUP *g) {
  if (!w) return nullptr;
  bool past = g == nullptr;
  for (LVPANEGROUP *p : w->panes) {
    if (past && !p->removed) return p;
    if (p == g) past = true;
  }
  return nullptr;
}

INT_PTR LVSendMessageToPane(LVSITE *, LVPANEGROUP *g, UINT m, WPARAM wp, LPARAM lp) {
  if (!g || !g->wnd || g->removed || !g->proc || !g->attached) return 0;
  return Ask(g, m, wp, lp);
}

HWND LVGetPaneDialogWindow(LVSITE *, LVTOOLWND *w) { return w ? w->window : nullptr; }

int LVIsPaneDlgWindow(LVSITE *, HWND window) {
  char cls[32] = {};
  return window && GetClassNameA(window, cls, sizeof cls) && strcmp(cls, "ZK_PANEDLGCLASS32") == 0;
}

LVTOOLWND *LVHWNDToPaneDialog(LVSITE *, HWND window) { return ToolWndOf(window); }

LVTOOLWND *LVGetActivePaneDialog(LVSITE *s) {
  SitePrivateData *p = Priv(s);
  return p && p->toolWindows ? p->toolWindows->active : nullptr;
}

HWND LVGetF1Dlg(LVSITE *s) {
  SitePrivateData *p = Priv(s);
  return p && p->toolWindows ? p->toolWindows->activeWindow : nullptr;
}

}  // extern "C"

// ---------------------------------------------------------------------------------------
// Pane help: the titled panes of a tool window in a list, the one holding the focus chosen.
namespace {

struct PaneHelp {
  LVTOOLWND *w;
  std::vector<LVPANEGROUP *> panes;  // in list order
  HWND focus;
  LVPANEGROUP *chosen;
};

INT_PTR CALLBACK PaneHelpProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  auto *ph = static_cast<PaneHelp *>(GetPropA(h, "__HelpProperty__"));
  switch (m) {
    case WM_INITDIALOG: {
      ph = reinterpret_cast<PaneHelp *>(lp);
      SetPropA(h, "__HelpProperty__", ph);
      HWND list = GetDlgItem(h, 102);
      int select = -1;
      for (LVPANEGROUP *g : ph->w->panes) {
        if (g->removed || g->tpl.title.empty()) continue;
        for (const PaneItem &it : g->tpl.items)
          for (HWND f = ph->focus; f && f != ph->w->window; f = GetParent(f))
            if (f == it.window) select = int(ph->panes.size());
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(g->tpl.title.c_str()));
        ph->panes.push_back(g);
      }
      if (select >= 0) SendMessageA(list, LB_SETCURSEL, WPARAM(select), 0);
      EnableWindow(GetDlgItem(h, IDOK), select >= 0);
      return TRUE;
    }
    case WM_COMMAND:
      if (!ph) break;
      if (LOWORD(wp) == 102 && HIWORD(wp) == LBN_SELCHANGE) EnableWindow(GetDlgItem(h, IDOK), TRUE);
      if (LOWORD(wp) == IDOK || (LOWORD(wp) == 102 && HIWORD(wp) == LBN_DBLCLK)) {
        LRESULT sel = SendDlgItemMessageA(h, 102, LB_GETCURSEL, 0, 0);
        ph->chosen = sel >= 0 && size_t(sel) < ph->panes.size() ? ph->panes[size_t(sel)] : nullptr;
        RemovePropA(h, "__HelpProperty__");
        EndDialog(h, 1);
        return TRUE;
      }
      if (LOWORD(wp) == IDCANCEL) {
        RemovePropA(h, "__HelpProperty__");
        EndDialog(h, 0);
        return TRUE;
      }
      break;
  }
  return FALSE;
}

}  // namespace

extern "C" {

int LVF1TunersHelp(LVSITE *s, HWND window, INT_PTR) {
  LVTOOLWND *w = ToolWndOf(window);
  if (!w) return 0;
  PaneHelp ph = {w, {}, GetFocus(), nullptr};
  if (DialogBoxParamA(g_hostModule, "DLGPANEHELP", LVGetActiveOLEFrameWnd(s), PaneHelpProc,
                      reinterpret_cast<LPARAM>(&ph)) == 1 &&
      ph.chosen && ph.chosen->tool && ph.chosen->user) {
    LVTOOLINSTANCE *t = ph.chosen->tool;
    auto help = reinterpret_cast<LVTOOL_HELP>(t->entry[LVEP_HELP]);
    INT_PTR data[3] = {reinterpret_cast<INT_PTR>(t), t->toolId, INT_PTR(ph.chosen->user->paneId)};
    if (!help || help(s, 4, data) == -1) {
      ToolRecord *rec = DbFind(Db(s), reinterpret_cast<void *>(uintptr_t(t->toolId)), 1);
      char format[128], name[MAX_PATH] = {}, text[MAX_PATH + 128];
      if (rec && rec->module) GetModuleFileNameA(rec->module, name, sizeof name);
      if (LoadStringA(g_hostModule, 120, format, sizeof format) <= 0) format[0] = 0;
      snprintf(text, sizeof text, format, name);
      char host[64] = {};
      LVGetHostName(s, host, sizeof host);
      MessageBoxA(window, text, host, MB_OK | MB_ICONINFORMATION);
    }
  }
  if (IsWindow(window)) SetActiveWindow(window);
  return 1;
}

INT_PTR LVPaneDlgProcInternal(LVSITE *, HWND window, UINT m, WPARAM wp, LPARAM lp) {
  LVTOOLWND *w = m == WM_INITDIALOG ? reinterpret_cast<LVTOOLWND *>(lp) : ToolWndOf(window);
  return w ? ToolDlgMessage(w, window, m, wp, lp) : 0;
}

int LVIsDlgIconic(LVSITE *, HWND window) {
  auto iconic = LvProc<CtlIconicFn>(CtlProc(38));
  return iconic ? iconic(window) != 0 : IsIconic(window) != 0;
}

LVKEEPBLOCK *LVKeepToolDialogWnd(LVSITE *, HWND window, int stay) {
  LVKEEPBLOCK *k = window ? Keep(window) : nullptr;
  if (k) k->stay = stay;
  return k;
}

}  // extern "C"

namespace {

LVTOOLWND *NewToolWnd(LVSITE *s) {
  LVTOOLWND *w = new (std::nothrow) LVTOOLWND{};
  if (!w) return nullptr;
  w->refCount = 1;
  w->site = s;
  w->bigFont = LVGetProfileInt(s, "INTERFACE", "USEBIGFONT", 1) != 0;
  if (SitePrivateData *p = Priv(s); p && p->toolWindows) p->toolWindows->windows.push_back(w);
  return w;
}

// An effect that only runs along a stroke (Manual Painting) is refused by the selection area
// (111): it gets the first registered area tool that runs effects along its stroke (caps 0x800:
// the pen) instead, which takes the effect as the area tools' parameter -32. Answers that tool
// (the selection area deleted) or null, the selection area kept and its refusal standing.
LVTOOLINSTANCE *StrokeAreaFor(LVSITE *s, LVTOOLINSTANCE *tool, LVTOOLWND *w) {
  for (WORD id = LVGetRegToolItem(s, 0); id; id = LVGetRegToolItem(s, id)) {
    LVTOOLINFO info = {};
    if (!LVGetRegToolInfo(s, reinterpret_cast<const void *>(uintptr_t(id)), 1, &info)) continue;
    if ((info.capsFlags[0] & 7) != 4 || !(info.capsFlags[0] & 0x800)) continue;
    LVTOOLINSTANCE *pen = LVCreateToolByIDNumber(s, id);
    if (!pen) continue;
    LVFreezeError(s);
    const int code = LVSetParameter(s, pen, LVSP_TOOLWND, 0, &w) || LVSetParameter(s, pen, -32, 0, &tool);
    LVUnfreezeError(s);
    if (!code) return pen;
    ClearParam(s, pen, -32, 0);
    ClearParam(s, pen, LVSP_TOOLWND, 0);
    LVDeleteTool(s, pen);
  }
  return nullptr;
}

// The tool window of a stroke area is named after the effect's menu name, as the selection
// area names its own ("&" and a closing "..." left out).
void TitleAfterTool(LVSITE *s, HWND window, LVTOOLINSTANCE *tool) {
  char name[81] = "";
  LVGetRegToolMenuName(s, reinterpret_cast<const void *>(uintptr_t(tool->toolId)), 1, name, sizeof name);
  std::string title;
  for (const char *p = name; *p; ++p)
    if (*p != '&') title += *p;
  if (title.size() > 3 && title.compare(title.size() - 3, 3, "...") == 0) title.resize(title.size() - 3);
  if (!title.empty()) ToolWndSetTitle(window, title.c_str(), true);
}

}  // namespace

extern "C" {

// windowData: the window the tool window is opened for (its link for the keeping rule)
LVTOOLINSTANCE *LVCreateToolInstanceByIDNumber(LVSITE *s, WORD id, void *windowData) {
  HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  LVTOOLINSTANCE *tool = LVCreateToolByIDNumber(s, id);
  LVTOOLINSTANCE *area = nullptr, *stroke = nullptr;
  LVTOOLWND *w = nullptr;
  int code = 0;
  if (!tool) {
    LVERRK(s, LVE_MEMORY);
    SetCursor(old);
    return nullptr;
  }
  WORD areaId = LVGetRegToolIDNumber(s, "##lv_Area_Type");
  if (!areaId) {
    LVSetErrorString(s, 0, "System Tool Manager");
    code = LVERR(s, LVE_CREATETOOL_S);
  } else if (!(w = NewToolWnd(s)) || !(area = LVCreateToolByIDNumber(s, areaId))) {
    code = LVERRK(s, LVE_MEMORY);
  } else if ((code = LVSetParameter(s, tool, LVSP_TOOLWND, 0, &w)) ||
             (code = LVSetParameter(s, area, LVSP_TOOLWND, 0, &w))) {
  } else if ((code = LVSetParameter(s, area, 1, 0, &tool)) == 111 && (stroke = StrokeAreaFor(s, tool, w))) {
    ClearParam(s, area, LVSP_TOOLWND, 0);
    LVDeleteTool(s, area);
    area = stroke;
    code = 0;
    LVResetError(s);
  }
  if (code) {
  } else {
    // the area tool's panes first, the tool's after them, then the window that holds them
    LVOpenAllToolTuners(s, area, 1, -1);
    ToolWindowList *list = Priv(s) ? Priv(s)->toolWindows : nullptr;
    if (list) list->sideBySide = 1;  // the effect's panes beside the area tool's
    LVOpenAllToolTuners(s, tool, 1, -1);
    if (list) list->sideBySide = 0;
    if (w->controls) {
      if (HWND h = ToolWndCreateWindow(w, LVGetActiveOLEFrameWnd(s), static_cast<HWND>(windowData))) {
        if (stroke) TitleAfterTool(s, h, tool);
        SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
      } else
        code = LVERR(s, LVE_MEMORY);
    }
    if (!code) LVUpdateToolBar(s, 2);
  }
  if (code) {
    LVFreezeError(s);
    LVCloseAllToolTuners(s, tool);
    if (area) {
      LVCloseAllToolTuners(s, area);
      ClearParam(s, area, 1, 0);
      ClearParam(s, area, LVSP_TOOLWND, 0);
      LVDeleteTool(s, area);
      area = nullptr;
    }
    ClearParam(s, tool, LVSP_TOOLWND, 0);
    LVUnfreezeError(s);
  }
  if (w) LVReleaseToolWnd(w);
  LVDeleteTool(s, tool);
  SetCursor(old);
  return area;
}

LVTOOLINSTANCE *LVCreateToolInstance(LVSITE *s, const char *name, void *windowData) {
  WORD id = LVGetRegToolIDNumber(s, name);
  if (!id) {
    LVSetErrorString(s, 0, name);
    return LVERR(s, LVE_CREATETOOL_S), nullptr;
  }
  return LVCreateToolInstanceByIDNumber(s, id, windowData);
}

}  // extern "C"
