// Dialogs: templates, creation, the modal loop, the dialog manager's keyboard handling and
// the dialog helper calls.
//
// Dialog units map to pixels with one fixed base for every dialog and font: a horizontal
// unit is 6/4 pixel and a vertical unit 13/8 pixel.
#include <algorithm>
#include <cstring>

#include "user_internal.h"

namespace lvu {
void ensureInit();

namespace {
const int kBaseX = 6, kBaseY = 13;

struct DlgInfo {
  HFONT font = nullptr;
  bool ownFont = false;
  HWND savedFocus = nullptr;
  bool ended = false;
  INT_PTR result = 0;
  int defId = 0;  // 0: the first BS_DEFPUSHBUTTON
  bool ownerDisabled = false;  // a modal dialog that disabled its owner enables it as it ends
};
std::map<HWND, DlgInfo> g_dlgs;

DlgInfo *info(HWND h) {
  auto it = g_dlgs.find(h);
  return it == g_dlgs.end() ? nullptr : &it->second;
}

// UTF-16 to UTF-8.
std::string narrow(const WORD *s, size_t n) {
  std::string r;
  for (size_t i = 0; i < n; i++) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      i++;
    }
    if (c < 0x80) r += (char)c;
    else if (c < 0x800) r += (char)(0xC0 | c >> 6), r += (char)(0x80 | (c & 0x3F));
    else if (c < 0x10000)
      r += (char)(0xE0 | c >> 12), r += (char)(0x80 | ((c >> 6) & 0x3F)), r += (char)(0x80 | (c & 0x3F));
    else
      r += (char)(0xF0 | c >> 18), r += (char)(0x80 | ((c >> 12) & 0x3F)), r += (char)(0x80 | ((c >> 6) & 0x3F)),
          r += (char)(0x80 | (c & 0x3F));
  }
  return r;
}

// A bounded reader over a template (templates from files may be damaged).
struct Reader {
  const BYTE *base;
  size_t size, pos = 0;
  bool bad = false;
  WORD word() {
    if (pos + 2 > size) {
      bad = true;
      return 0;
    }
    WORD v;
    memcpy(&v, base + pos, 2);
    pos += 2;
    return v;
  }
  DWORD dword() {
    DWORD lo = word();
    return lo | ((DWORD)word() << 16);
  }
  void align4() { pos = (pos + 3) & ~(size_t)3; }
  // a string, or 0xFFFF and an ordinal (returned as "#n" with *ord set)
  std::string sz(WORD *ord) {
    if (ord) *ord = 0;
    if (pos + 2 > size) {
      bad = true;
      return {};
    }
    WORD first;
    memcpy(&first, base + pos, 2);
    if (first == 0xFFFF) {
      pos += 2;
      WORD o = word();
      if (ord) *ord = o;
      return std::string("#").append(std::to_string(o));
    }
    std::vector<WORD> s;
    for (;;) {
      WORD c = word();
      if (bad || c == 0) break;
      s.push_back(c);
    }
    return narrow(s.data(), s.size());
  }
};

struct ItemT {
  DWORD style, exStyle, helpId;
  short x, y, cx, cy;
  DWORD id;
  std::string cls, title;
  WORD titleOrd = 0;
  std::vector<BYTE> data;
};
struct DlgT {
  DWORD style, exStyle, helpId;
  int count;
  short x, y, cx, cy;
  std::string menu, cls, title, face;
  WORD menuOrd = 0, clsOrd = 0;
  int pointSize = 0;
  std::vector<ItemT> items;
};

// Templates carry no size; a generous bound keeps a damaged one from reading far.
bool parseTemplate(const void *p, DlgT &t) {
  Reader r{(const BYTE *)p, 1 << 20};
  WORD ver = r.word(), sig = r.word();
  bool ex = ver == 1 && sig == 0xFFFF;
  if (ex) {
    t.helpId = r.dword();
    t.exStyle = r.dword();
    t.style = r.dword();
  } else {
    r.pos = 0;
    t.style = r.dword();
    t.exStyle = r.dword();
  }
  t.count = r.word();
  t.x = (short)r.word();
  t.y = (short)r.word();
  t.cx = (short)r.word();
  t.cy = (short)r.word();
  t.menu = r.sz(&t.menuOrd);
  t.cls = r.sz(&t.clsOrd);
  t.title = r.sz(nullptr);
  if (t.style & DS_SETFONT) {
    t.pointSize = r.word();
    if (ex) {
      r.word();  // weight
      r.word();  // italic, character set
    }
    t.face = r.sz(nullptr);
  }
  if (r.bad || t.count < 0 || t.count > 4096) return false;
  for (int i = 0; i < t.count; i++) {
    ItemT it{};
    r.align4();
    if (ex) {
      it.helpId = r.dword();
      it.exStyle = r.dword();
      it.style = r.dword();
    } else {
      it.style = r.dword();
      it.exStyle = r.dword();
    }
    it.x = (short)r.word();
    it.y = (short)r.word();
    it.cx = (short)r.word();
    it.cy = (short)r.word();
    it.id = ex ? r.dword() : r.word();
    WORD clsOrd = 0;
    it.cls = r.sz(&clsOrd);
    if (clsOrd) {
      static const char *names[] = {"Button", "Edit", "Static", "ListBox", "ScrollBar", "ComboBox"};
      if (clsOrd < 0x80 || clsOrd > 0x85) return false;
      it.cls = names[clsOrd - 0x80];
    }
    it.title = r.sz(&it.titleOrd);
    if (!it.titleOrd) it.titleOrd = 0;
    WORD n = r.word();
    if (n) {
      // the count covers the bytes that follow it
      size_t start = r.pos - 2;
      if (start + 2 + n > r.size) return false;
      it.data.assign(r.base + start, r.base + start + 2 + n);
      r.pos = start + 2 + n;
    }
    if (r.bad) return false;
    t.items.push_back(std::move(it));
  }
  return true;
}

int mapX(int v) { return MulDiv(v, kBaseX, 4); }
int mapY(int v) { return MulDiv(v, kBaseY, 8); }

// The letter a control's text underlines ("&W" gives 'w'), 0 for none; labels without prefixes and
// the controls whose text is typed into have none.
char mnemonicOf(HWND c) {
  LONG st = GetWindowLongA(c, GWL_STYLE);
  char cls[32];
  GetClassNameA(c, cls, sizeof cls);
  if (!strcasecmp(cls, "Static") && (st & SS_NOPREFIX)) return 0;
  if (!strcasecmp(cls, "Edit") || !strcasecmp(cls, "ListBox") || !strcasecmp(cls, "ComboBox")) return 0;
  char text[256];
  GetWindowTextA(c, text, sizeof text);
  for (char *p = text; *p; p++) {
    if (*p != '&') continue;
    if (p[1] == '&') {
      p++;
      continue;
    }
    return (char)tolower((unsigned char)p[1]);
  }
  return 0;
}

// The shown and enabled controls in the tab order's sequence; the controls of a child that is
// itself a parent of controls (WS_EX_CONTROLPARENT: a property page, a dialog's child template)
// in its place.
void mnemonicOrder(HWND dlg, int depth, std::vector<HWND> &out) {
  for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (!IsWindowVisible(c) || !IsWindowEnabled(c)) continue;
    if (depth < 8 && (GetWindowLongA(c, GWL_EXSTYLE) & WS_EX_CONTROLPARENT)) {
      mnemonicOrder(c, depth + 1, out);
      continue;
    }
    out.push_back(c);
  }
}

// The control whose text underlines ch. As on Windows, the search starts after the control that
// has the focus and wraps round, so that a letter two controls share ("&Width:" over the pixels
// and over the print size) reaches each in turn; `shared` tells whether another control
// underlines it too (a button then takes the focus without being pressed). A label counts from
// the control it gives the focus to, so the next press goes on past that one.
HWND findMnemonic(HWND dlg, char ch, bool *shared) {
  ch = (char)tolower((unsigned char)ch);
  std::vector<HWND> order;
  mnemonicOrder(dlg, 0, order);
  HWND focus = GetFocus();
  size_t from = order.size();  // no control of the dialog has the focus: from the first
  for (size_t i = 0; i < order.size() && focus; i++)
    if (order[i] == focus || IsChild(order[i], focus)) from = i;
  HWND found = nullptr;
  int matches = 0;
  for (size_t k = 1; k <= order.size(); k++) {
    HWND c = order[(from + k) % order.size()];
    if (mnemonicOf(c) != ch) continue;
    if (!found) found = c;
    ++matches;
  }
  if (shared) *shared = matches > 1;
  return found;
}

// An edit reached by the keyboard has its whole text selected, so that typing replaces it. The
// selection is made once the focus is there: the control left behind hears of its leaving first,
// and a dialog that then rewrites the next field (a width and a height kept in step) would
// otherwise leave its caret at the start, and the typed value in front of the old one.
void dlgSetFocus(HWND ctl) {
  if (!ctl) return;
  const bool setSel = SendMessageA(ctl, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL;
  if (setSel) SendMessageA(ctl, EM_SETSEL, 0, -1);
  SetFocus(ctl);
  if (setSel && GetFocus() == ctl) SendMessageA(ctl, EM_SETSEL, 0, -1);
}

HWND firstTabStop(HWND dlg) { return GetNextDlgTabItem(dlg, nullptr, FALSE); }

// Focus back on the control that had it when the dialog was last left, or on the first tab stop.
void restoreFocus(HWND dlg) {
  HWND f;
  {
    Lock lk(g_mx);
    DlgInfo *d = info(dlg);
    f = d ? d->savedFocus : nullptr;
  }
  if (!f || !IsWindow(f) || !IsChild(dlg, f)) f = firstTabStop(dlg);
  if (f) SetFocus(f);
}

HWND defaultButton(HWND dlg) {
  LRESULT r = SendMessageA(dlg, DM_GETDEFID, 0, 0);
  if (HIWORD(r) == DC_HASDEFID) return GetDlgItem(dlg, LOWORD(r));
  return nullptr;
}
}  // namespace

std::string fromWideTemplate(const WORD *&p) {
  Reader r{(const BYTE *)p, 1 << 16};
  std::string s = r.sz(nullptr);
  p = (const WORD *)((const BYTE *)p + r.pos);
  return s;
}

LRESULT CALLBACK DialogClassProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) { return DefDlgProcA(h, msg, wp, lp); }

// The modal dialogs running, the innermost last (under the windowing lock).
std::vector<std::pair<HWND, HWND>> g_modal;  // dialog, owner

HWND modalPopupOf(HWND top) {
  {
    Lock lk(g_mx);
    for (auto it = g_modal.rbegin(); it != g_modal.rend(); ++it)
      if (it->second == top && W(it->first) && (W(it->first)->style & WS_VISIBLE) &&
          !(W(it->first)->style & WS_DISABLED))
        return it->first;
  }
  return GetWindow(top, GW_ENABLEDPOPUP);
}

}  // namespace lvu

using namespace lvu;

extern "C" LONG GetDialogBaseUnits(void) { return MAKELONG(kBaseX, kBaseY); }

extern "C" BOOL MapDialogRect(HWND, LPRECT rc) {
  if (!rc) return FALSE;
  rc->left = mapX(rc->left);
  rc->right = mapX(rc->right);
  rc->top = mapY(rc->top);
  rc->bottom = mapY(rc->bottom);
  return TRUE;
}

POINT lvu::centredOver(HWND over, int w, int hgt) {
  const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  RECT area = screen;
  if (over && IsWindowVisible(over) && !IsIconic(over)) GetWindowRect(over, &area);
  const int left = area.left + (area.right - area.left - w) / 2, top = area.top + (area.bottom - area.top - hgt) / 2;
  return POINT{std::max<int>(screen.left, std::min<int>(left, screen.right - w)),
               std::max<int>(screen.top, std::min<int>(top, screen.bottom - hgt))};
}

extern "C" void LvCentreWindowOver(HWND h, HWND over) {
  RECT r{};
  if (!GetWindowRect(h, &r)) return;
  const POINT at = centredOver(over, r.right - r.left, r.bottom - r.top);
  SetWindowPos(h, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Makes a dialog from its template. A modal dialog box that its procedure neither showed
// nor moved while it initialised comes up centred over its owner: a place in the template
// counts from the owner's top-left corner, which for the main window puts it over the
// toolbars. DS_CENTER (the screen's middle) and DS_ABSALIGN (a place on the screen) keep
// their places.
static HWND createDialog(HINSTANCE inst, LPCDLGTEMPLATEA tmpl, HWND owner, DLGPROC proc, LPARAM param, bool modal) {
  ensureInit();
  DlgT t{};
  if (!tmpl || !parseTemplate(tmpl, t)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  DWORD style = t.style;
  DWORD ex = t.exStyle;
  if (style & DS_MODALFRAME) ex |= WS_EX_DLGMODALFRAME;
  if (style & DS_CONTROL) {
    style &= ~(WS_CAPTION | WS_SYSMENU | WS_POPUP);
    style |= WS_CHILD;
    ex |= WS_EX_CONTROLPARENT;
  }
  if (style & DS_CONTEXTHELP) ex |= WS_EX_CONTEXTHELP;
  RECT rc{0, 0, mapX(t.cx), mapY(t.cy)};
  AdjustWindowRectEx(&rc, style, !t.menu.empty(), ex);
  int x = mapX(t.x), y = mapY(t.y);
  int cx = rc.right - rc.left, cy = rc.bottom - rc.top;
  if (style & DS_CENTER) {
    x = (GetSystemMetrics(SM_CXSCREEN) - cx) / 2;
    y = (GetSystemMetrics(SM_CYSCREEN) - cy) / 2;
  } else if (!(style & WS_CHILD) && owner && !(style & DS_ABSALIGN)) {
    POINT o{0, 0};
    ClientToScreen(owner, &o);
    x += o.x;
    y += o.y;
  }
  HMENU menu = nullptr;
  if (!(style & WS_CHILD) && (t.menuOrd || !t.menu.empty()))
    menu = LoadMenuA(inst, t.menuOrd ? MAKEINTRESOURCE(t.menuOrd) : t.menu.c_str());
  const char *cls = t.cls.empty() ? "#32770" : t.cls.c_str();
  std::string clsOrdName;
  if (t.clsOrd) cls = MAKEINTRESOURCE(t.clsOrd);
  HWND h = CreateWindowExA(ex, cls, t.title.c_str(), style & ~WS_VISIBLE, x, y, cx, cy, owner, menu, inst, nullptr);
  if (!h) return nullptr;
  {
    Lock lk(g_mx);
    if (Wnd *w = W(h)) w->dialog = true, w->helpId = t.helpId;
    g_dlgs[h] = DlgInfo{};
  }
  SetWindowLongPtrA(h, DWLP_DLGPROC, (LONG_PTR)proc);
  HFONT font = nullptr;
  if (style & DS_SETFONT) {
    font = CreateFontA(-MulDiv(t.pointSize ? t.pointSize : 8, 96, 72), 0, 0, 0, FW_NORMAL, 0, 0, 0,
                       DEFAULT_CHARSET, 0, 0, 0, 0, t.face.c_str());
    {
      Lock lk(g_mx);
      if (DlgInfo *d = info(h)) d->font = font, d->ownFont = font != nullptr;
    }
    if (font) SendMessageA(h, WM_SETFONT, (WPARAM)font, FALSE);
  }
  if (!font) font = (HFONT)GetStockObject(DEFAULT_GUI_FONT);
  for (auto &it : t.items) {
    RECT r{it.x, it.y, it.x + it.cx, it.y + it.cy};
    MapDialogRect(h, &r);
    const char *title = it.title.c_str();
    HWND c = CreateWindowExA(it.exStyle | WS_EX_NOPARENTNOTIFY, it.cls.c_str(), title, it.style | WS_CHILD, r.left,
                             r.top, r.right - r.left, r.bottom - r.top, h, (HMENU)(uintptr_t)(WORD)it.id, inst,
                             it.data.empty() ? nullptr : (LPVOID)it.data.data());
    if (!c) {
      if (!(style & DS_NOFAILCREATE)) {
        DestroyWindow(h);
        return nullptr;
      }
      continue;
    }
    if (it.helpId) SetWindowContextHelpId(c, it.helpId);
    if (it.titleOrd) {
      // a static with an ordinal title shows that icon or bitmap resource
      LONG st = it.style & SS_TYPEMASK;
      if (st == SS_ICON) SendMessageA(c, STM_SETICON, (WPARAM)LoadIconA(inst, MAKEINTRESOURCE(it.titleOrd)), 0);
    }
    SendMessageA(c, WM_SETFONT, (WPARAM)font, FALSE);
  }
  RECT placed{};
  GetWindowRect(h, &placed);
  HWND first = firstTabStop(h);
  if (SendMessageA(h, WM_INITDIALOG, (WPARAM)first, param) && IsWindow(h)) {
    HWND f = firstTabStop(h);
    if (f) dlgSetFocus(f);
  }
  if (!IsWindow(h)) return nullptr;
  RECT now{};
  GetWindowRect(h, &now);
  if (modal && !(style & (WS_CHILD | DS_CENTER | DS_ABSALIGN)) && !IsWindowVisible(h) && now.left == placed.left &&
      now.top == placed.top)
    LvCentreWindowOver(h, GetWindow(h, GW_OWNER));
  if (style & WS_VISIBLE) {
    ShowWindow(h, SW_SHOWNORMAL);
    UpdateWindow(h);
  }
  return h;
}

extern "C" HWND CreateDialogIndirectParamA(HINSTANCE inst, LPCDLGTEMPLATEA tmpl, HWND owner, DLGPROC proc,
                                           LPARAM param) {
  return createDialog(inst, tmpl, owner, proc, param, false);
}

static const void *loadDialogTemplate(HINSTANCE inst, LPCSTR name) {
  HRSRC r = FindResourceA(inst, name, RT_DIALOG);
  if (!r) return nullptr;
  HGLOBAL g = LoadResource(inst, r);
  return g ? LockResource(g) : nullptr;
}

extern "C" HWND CreateDialogParamA(HINSTANCE inst, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
  const void *t = loadDialogTemplate(inst, name);
  if (!t) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return CreateDialogIndirectParamA(inst, (LPCDLGTEMPLATEA)t, owner, proc, param);
}

extern "C" INT_PTR DialogBoxIndirectParamA(HINSTANCE inst, LPCDLGTEMPLATEA tmpl, HWND owner, DLGPROC proc,
                                           LPARAM param) {
  if (owner) owner = GetAncestor(owner, GA_ROOT);
  // A modal dialog or message box cancels the modes of the window the user worked in: a drag
  // that brought it up ends, its capture released (the button may come up over the dialog).
  if (HWND active = GetActiveWindow()) SendMessageA(active, WM_CANCELMODE, 0, 0);
  if (HWND capture = GetCapture()) SendMessageA(capture, WM_CANCELMODE, 0, 0);
  bool disabled = false;
  if (owner && IsWindowEnabled(owner)) {
    EnableWindow(owner, FALSE);
    disabled = true;
  }
  HWND h = createDialog(inst, tmpl, owner, proc, param, true);
  if (!h) {
    if (disabled) EnableWindow(owner, TRUE);
    return -1;
  }
  bool ended;
  {
    Lock lk(g_mx);
    if (DlgInfo *d = info(h)) d->ownerDisabled = disabled;
    ended = info(h) && info(h)->ended;
  }
  if (!ended && IsWindow(h)) {
    ShowWindow(h, SW_SHOWNORMAL);
    UpdateWindow(h);
  }
  bool noIdle = (GetWindowLongA(h, GWL_STYLE) & DS_NOIDLEMSG) != 0;
  {
    Lock lk(g_mx);
    g_modal.emplace_back(h, owner);
  }
  MSG m;
  for (;;) {
    {
      Lock lk(g_mx);
      DlgInfo *d = info(h);
      if (!d || d->ended) break;
    }
    if (!PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE)) {
      if (!noIdle && owner) SendMessageA(owner, WM_ENTERIDLE, MSGF_DIALOGBOX, (LPARAM)h);
      {
        Lock lk(g_mx);
        DlgInfo *d = info(h);
        if (!d || d->ended) break;
      }
    }
    BOOL r = GetMessageA(&m, nullptr, 0, 0);
    if (r <= 0) {
      if (r == 0) PostQuitMessage((int)m.wParam);
      break;
    }
    if (CallMsgFilterA(&m, MSGF_DIALOGBOX)) continue;
    if (IsWindow(h) && IsDialogMessageA(h, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  INT_PTR result = -1;
  {
    Lock lk(g_mx);
    if (DlgInfo *d = info(h)) result = d->ended ? d->result : 0;
    for (auto it = g_modal.rbegin(); it != g_modal.rend(); ++it)
      if (it->first == h) {
        g_modal.erase(std::next(it).base());
        break;
      }
  }
  if (disabled && IsWindow(owner)) EnableWindow(owner, TRUE);
  if (owner && IsWindow(owner) && GetActiveWindow() == h) SetActiveWindow(owner);
  if (IsWindow(h)) DestroyWindow(h);
  return result;
}

extern "C" BOOL LvIsModalDialog(HWND h) {
  Lock lk(g_mx);
  for (const auto &m : g_modal)
    if (m.first == h) return TRUE;
  return FALSE;
}

extern "C" INT_PTR DialogBoxParamA(HINSTANCE inst, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
  const void *t = loadDialogTemplate(inst, name);
  if (!t) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return -1;
  }
  return DialogBoxIndirectParamA(inst, (LPCDLGTEMPLATEA)t, owner, proc, param);
}

extern "C" BOOL EndDialog(HWND h, INT_PTR result) {
  HWND owner;
  {
    Lock lk(g_mx);
    DlgInfo *d = info(h);
    if (!d) return FALSE;
    d->ended = true;
    d->result = result;
    Wnd *w = W(h);
    // an owner disabled before the dialog came (by another modal dialog or a progress box)
    // stays so
    owner = w && d->ownerDisabled ? w->owner : nullptr;
  }
  if (owner && !IsWindowEnabled(owner)) EnableWindow(owner, TRUE);
  ShowWindow(h, SW_HIDE);
  PostMessageA(h, WM_NULL, 0, 0);
  return TRUE;
}

extern "C" LRESULT DefDlgProcA(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  DLGPROC proc = (DLGPROC)GetWindowLongPtrA(h, DWLP_DLGPROC);
  SetWindowLongPtrA(h, DWLP_MSGRESULT, 0);
  INT_PTR r = proc ? proc(h, msg, wp, lp) : 0;
  if (r) {
    switch (msg) {
      case WM_CTLCOLORMSGBOX:
      case WM_CTLCOLOREDIT:
      case WM_CTLCOLORLISTBOX:
      case WM_CTLCOLORBTN:
      case WM_CTLCOLORDLG:
      case WM_CTLCOLORSCROLLBAR:
      case WM_CTLCOLORSTATIC:
      case WM_COMPAREITEM:
      case WM_VKEYTOITEM:
      case WM_CHARTOITEM:
      case WM_INITDIALOG: return r;
    }
    return GetWindowLongPtrA(h, DWLP_MSGRESULT);
  }
  if (!IsWindow(h)) return 0;
  switch (msg) {
    case WM_ERASEBKGND: {
      RECT rc;
      GetClientRect(h, &rc);
      HBRUSH b = (HBRUSH)SendMessageA(h, WM_CTLCOLORDLG, wp, (LPARAM)h);
      FillRect((HDC)wp, &rc, b ? b : GetSysColorBrush(COLOR_BTNFACE));
      return 1;
    }
    case WM_ACTIVATE:
      if (LOWORD(wp) == WA_INACTIVE) {
        HWND f = GetFocus();
        bool inside = f && IsChild(h, f);
        Lock lk(g_mx);
        if (DlgInfo *d = info(h))
          if (inside) d->savedFocus = f;
      } else {
        restoreFocus(h);
      }
      return 0;
    case WM_SETFOCUS:
      restoreFocus(h);
      return 0;
    case WM_CLOSE: {
      HWND c = GetDlgItem(h, IDCANCEL);
      if (!c || IsWindowEnabled(c)) PostMessageA(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)c);
      return 0;
    }
    case DM_GETDEFID: {
      int id;
      {
        Lock lk(g_mx);
        DlgInfo *d = info(h);
        id = d ? d->defId : 0;
      }
      if (id) return MAKELONG(id, DC_HASDEFID);
      for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (SendMessageA(c, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) return MAKELONG(GetDlgCtrlID(c), DC_HASDEFID);
      return 0;
    }
    case DM_SETDEFID: {
      HWND old = defaultButton(h);
      {
        Lock lk(g_mx);
        if (DlgInfo *d = info(h)) d->defId = (int)wp;
      }
      if (old && GetDlgCtrlID(old) != (int)wp) SendMessageA(old, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
      if (HWND n = GetDlgItem(h, (int)wp)) SendMessageA(n, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
      return TRUE;
    }
    case WM_NEXTDLGCTL: {
      HWND next = lp ? (HWND)wp : GetNextDlgTabItem(h, GetFocus(), wp != 0);
      if (next) dlgSetFocus(next);
      return 0;
    }
    case WM_GETFONT: {
      Lock lk(g_mx);
      DlgInfo *d = info(h);
      return d ? (LRESULT)d->font : 0;
    }
    case WM_SETFONT: {
      Lock lk(g_mx);
      if (DlgInfo *d = info(h)) {
        if (d->ownFont && d->font != (HFONT)wp) {
          DeleteObject(d->font);
          d->ownFont = false;
        }
        d->font = (HFONT)wp;
      }
      return 0;
    }
    case WM_NCDESTROY: {
      HFONT f = nullptr;
      {
        Lock lk(g_mx);
        DlgInfo *d = info(h);
        if (d && d->ownFont) f = d->font;
        g_dlgs.erase(h);
      }
      if (f) DeleteObject(f);
      return DefWindowProcA(h, msg, wp, lp);
    }
  }
  return DefWindowProcA(h, msg, wp, lp);
}

// The controls of a dialog in tab order; a visible, enabled child that is itself a parent of
// controls (WS_EX_CONTROLPARENT: a property page, a dialog's child template) gives its own.
static void tabOrder(HWND parent, std::vector<HWND> &out, int depth) {
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    LONG st = GetWindowLongA(c, GWL_STYLE);
    if (depth < 8 && (GetWindowLongA(c, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) && (st & WS_VISIBLE) &&
        !(st & WS_DISABLED))
      tabOrder(c, out, depth + 1);
    else
      out.push_back(c);
  }
}

extern "C" HWND GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL prev) {
  std::vector<HWND> kids;
  tabOrder(dlg, kids, 0);
  if (kids.empty()) return nullptr;
  int n = (int)kids.size();
  int start = -1;
  for (int i = 0; i < n; i++)
    if (kids[i] == ctl) start = i;
  if (start < 0) start = prev ? 0 : n - 1;
  for (int k = 1; k <= n; k++) {
    int i = prev ? (start - k + n * 2) % n : (start + k) % n;
    HWND c = kids[i];
    LONG st = GetWindowLongA(c, GWL_STYLE);
    if ((st & WS_TABSTOP) && (st & WS_VISIBLE) && !(st & WS_DISABLED)) return c;
  }
  return ctl;
}

extern "C" HWND GetNextDlgGroupItem(HWND dlg, HWND ctl, BOOL prev) {
  std::vector<HWND> kids;
  for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) kids.push_back(c);
  int n = (int)kids.size();
  int at = -1;
  for (int i = 0; i < n; i++)
    if (kids[i] == ctl) at = i;
  if (at < 0) return n ? kids[0] : nullptr;
  // the group runs from the last WS_GROUP control at or before ctl to the next WS_GROUP
  int gs = at;
  while (gs > 0 && !(GetWindowLongA(kids[gs], GWL_STYLE) & WS_GROUP)) gs--;
  int ge = at + 1;
  while (ge < n && !(GetWindowLongA(kids[ge], GWL_STYLE) & WS_GROUP)) ge++;
  int len = ge - gs;
  for (int k = 1; k < len; k++) {
    int i = gs + (prev ? (at - gs - k + len * 2) % len : (at - gs + k) % len);
    LONG st = GetWindowLongA(kids[i], GWL_STYLE);
    if ((st & WS_VISIBLE) && !(st & WS_DISABLED)) return kids[i];
  }
  return ctl;
}

static void clickButton(HWND dlg, HWND c) {
  (void)dlg;
  SendMessageA(c, BM_CLICK, 0, 0);
}

// A dialog inside another (a page or pane: a child that is a control parent of a dialog)
// hands the dialog keys to the outermost dialog around it, whose tab order runs through it
// and whose buttons Return and Escape press.
static HWND outerDialog(HWND dlg) {
  for (int depth = 0; depth < 16; depth++) {
    if (!(GetWindowLongA(dlg, GWL_STYLE) & WS_CHILD) || !(GetWindowLongA(dlg, GWL_EXSTYLE) & WS_EX_CONTROLPARENT))
      break;
    HWND p = GetParent(dlg);
    bool isDialog;
    {
      Lock lk(g_mx);
      isDialog = p && info(p);
    }
    if (!isDialog) break;
    dlg = p;
  }
  return dlg;
}

extern "C" BOOL IsDialogMessageA(HWND dlg, LPMSG m) {
  if (!m || !dlg || !IsWindow(dlg)) return FALSE;
  dlg = outerDialog(dlg);
  if (m->hwnd != dlg && !IsChild(dlg, m->hwnd)) return FALSE;
  if (CallMsgFilterA(m, MSGF_DIALOGBOX)) return TRUE;
  LRESULT code = (m->message >= WM_KEYFIRST && m->message <= WM_KEYLAST)
                     ? SendMessageA(m->hwnd, WM_GETDLGCODE, m->wParam, (LPARAM)m)
                     : 0;
  switch (m->message) {
    case WM_KEYDOWN: {
      if (code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) break;
      HWND focus = GetFocus();
      switch (m->wParam) {
        case VK_TAB:
          if (code & DLGC_WANTTAB) break;
          dlgSetFocus(GetNextDlgTabItem(dlg, focus, (GetKeyState(VK_SHIFT) & 0x8000) != 0));
          return TRUE;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
          if (code & DLGC_WANTARROWS) break;
          HWND next = GetNextDlgGroupItem(dlg, focus, m->wParam == VK_LEFT || m->wParam == VK_UP);
          if (next && next != focus) {
            LRESULT nc = SendMessageA(next, WM_GETDLGCODE, 0, 0);
            dlgSetFocus(next);
            if ((nc & DLGC_RADIOBUTTON) && (GetWindowLongA(next, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
              clickButton(dlg, next);
          }
          return TRUE;
        }
        case VK_RETURN: {
          int id = IDOK;
          HWND c = nullptr;
          if (focus && IsChild(dlg, focus) && (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
            c = focus;
            id = GetDlgCtrlID(focus);
          } else {
            LRESULT d = SendMessageA(dlg, DM_GETDEFID, 0, 0);
            if (HIWORD(d) == DC_HASDEFID) id = LOWORD(d);
            c = GetDlgItem(dlg, id);
          }
          if (!c || IsWindowEnabled(c)) SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)c);
          return TRUE;
        }
        case VK_ESCAPE: {
          HWND c = GetDlgItem(dlg, IDCANCEL);
          if (!c || IsWindowEnabled(c)) SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)c);
          return TRUE;
        }
      }
      break;
    }
    case WM_CHAR:
    case WM_SYSCHAR: {
      if (m->message == WM_CHAR && (code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS | DLGC_WANTMESSAGE))) break;
      if (m->message == WM_CHAR && (m->wParam == '\t' || m->wParam == '\r' || m->wParam == 27)) return TRUE;
      bool shared = false;
      HWND c = findMnemonic(dlg, (char)m->wParam, &shared);
      if (!c) break;  // Alt and a letter no control has: the window's menu bar, or its owner's
      char cls[32];
      GetClassNameA(c, cls, sizeof cls);
      LRESULT cc = SendMessageA(c, WM_GETDLGCODE, 0, 0);
      if (!strcasecmp(cls, "Static") || (cc & DLGC_STATIC) ||
          (GetWindowLongA(c, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX) {
        // a label gives the focus to the next control that takes it
        HWND n = c;
        for (int guard = 0; guard < 512; guard++) {
          n = GetWindow(n, GW_HWNDNEXT);
          if (!n) break;
          LONG st = GetWindowLongA(n, GWL_STYLE);
          if ((st & WS_TABSTOP) && (st & WS_VISIBLE) && !(st & WS_DISABLED)) break;
        }
        if (n) dlgSetFocus(n);
      } else if (cc & DLGC_BUTTON) {
        if (shared) dlgSetFocus(c);  // the next of the buttons that share the letter
        else if (cc & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) clickButton(dlg, c);
        else {
          dlgSetFocus(c);
          clickButton(dlg, c);
        }
      } else {
        dlgSetFocus(c);
      }
      return TRUE;
    }
  }
  TranslateMessage(m);
  DispatchMessageA(m);
  return TRUE;
}

extern "C" HWND GetDlgItem(HWND dlg, int id) {
  for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if ((WORD)GetDlgCtrlID(c) == (WORD)id) return c;
  SetLastError(1421);  // control id not found
  return nullptr;
}

extern "C" BOOL SetDlgItemTextA(HWND dlg, int id, LPCSTR text) {
  HWND c = GetDlgItem(dlg, id);
  return c ? SetWindowTextA(c, text) : FALSE;
}

extern "C" UINT GetDlgItemTextA(HWND dlg, int id, LPSTR text, int size) {
  if (text && size > 0) text[0] = 0;
  HWND c = GetDlgItem(dlg, id);
  return c ? (UINT)GetWindowTextA(c, text, size) : 0;
}

extern "C" BOOL SetDlgItemInt(HWND dlg, int id, UINT value, BOOL isSigned) {
  char buf[16];
  if (isSigned) snprintf(buf, sizeof buf, "%d", (int)value);
  else snprintf(buf, sizeof buf, "%u", value);
  return SetDlgItemTextA(dlg, id, buf);
}

extern "C" UINT GetDlgItemInt(HWND dlg, int id, BOOL *ok, BOOL isSigned) {
  if (ok) *ok = FALSE;
  char buf[64];
  HWND c = GetDlgItem(dlg, id);
  if (!c) return 0;
  GetWindowTextA(c, buf, sizeof buf);
  const char *p = buf;
  while (*p == ' ' || *p == '\t') p++;
  bool neg = false;
  if (isSigned && (*p == '-' || *p == '+')) neg = *p++ == '-';
  if (*p < '0' || *p > '9') return 0;
  uint64_t v = 0;
  while (*p >= '0' && *p <= '9') {
    v = v * 10 + (*p++ - '0');
    if (v > 0xFFFFFFFFull) return 0;
  }
  while (*p == ' ' || *p == '\t') p++;
  if (*p) return 0;
  if (isSigned) {
    if ((!neg && v > 0x7FFFFFFFull) || (neg && v > 0x80000000ull)) return 0;
    if (ok) *ok = TRUE;
    return neg ? (UINT)(-(int64_t)v) : (UINT)v;
  }
  if (ok) *ok = TRUE;
  return (UINT)v;
}

extern "C" BOOL CheckDlgButton(HWND dlg, int id, UINT check) {
  HWND c = GetDlgItem(dlg, id);
  if (!c) return FALSE;
  SendMessageA(c, BM_SETCHECK, check, 0);
  return TRUE;
}

extern "C" BOOL CheckRadioButton(HWND dlg, int first, int last, int check) {
  bool any = false;
  for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    int id = GetDlgCtrlID(c);
    if (id < first || id > last) continue;
    SendMessageA(c, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    any = true;
  }
  return any;
}

extern "C" UINT IsDlgButtonChecked(HWND dlg, int id) {
  HWND c = GetDlgItem(dlg, id);
  return c ? (UINT)SendMessageA(c, BM_GETCHECK, 0, 0) : 0;
}

extern "C" LRESULT SendDlgItemMessageA(HWND dlg, int id, UINT msg, WPARAM wp, LPARAM lp) {
  HWND c = GetDlgItem(dlg, id);
  return c ? SendMessageA(c, msg, wp, lp) : 0;
}
