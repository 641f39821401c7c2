// Property sheets: a dialog whose pages are child dialogs made from the callers' templates,
// chosen through a tab control (or walked as a wizard). The sheet's own template is built
// here and handed to the PSCB_PRECREATE callback, which may change its style (a child sheet).
// Pages are made when first shown; every page that exists is told about Apply, OK and
// Cancel through WM_NOTIFY and answers through DWLP_MSGRESULT.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// Runs a property sheet from the caller's header to its result. PropertySheetA gathers the pages
// into a Sheet, builds a dialog template and starts the dialog, whose SheetProc ties the Sheet to
// the window through a window property, so that message handlers and the key hook can find it
// again. Page changes go through activate, which makes windows on demand and lets pages refuse or
// redirect; buttons go through command to apply, cancel or end. Page handles live in a global set
// under a mutex and are released with the sheet. WM_DESTROY also frees a modeless Sheet, while a
// modal one belongs to PropertySheetA.
struct _PSP {
  // the caller's record copied as given (dwSize bytes, the rest zero): WM_INITDIALOG of the
  // page gets a pointer to it, as callers that store more after the record rely on
  std::vector<uint64_t> store;
  PROPSHEETPAGEA *psp() { return reinterpret_cast<PROPSHEETPAGEA *>(store.data()); }
};

namespace {

// Guards g_pages only and is let go before any page callback runs. It is not recursive, so a
// callback that creates or destroys a page would deadlock if the lock were still held.
std::mutex g_pagesMx;
std::set<_PSP *> g_pages;  // live page handles

// Looks the handle up by its pointer value and never dereferences it, so a handle that was already
// destroyed can still be asked about.
bool livePage(HPROPSHEETPAGE p) {
  std::lock_guard<std::mutex> lk(g_pagesMx);
  return p && g_pages.count(p);
}

// ---- dialog templates ----

struct TInfo {
  bool ex = false;
  DWORD style = 0;
  int cx = 0, cy = 0;
  std::string title;
  size_t size = 0;  // bytes of the whole template with its items
};

// A reader with a limit: pos never passes limit, and ok, once false, stays false. A failed read
// yields 0, which also ends a string, so callers may read on and test ok once at the end.
struct Walker {
  const BYTE *p;
  size_t limit, pos = 0;
  bool ok = true;
  WORD w16() {
    if (pos + 2 > limit) {
      ok = false;
      return 0;
    }
    WORD v;
    memcpy(&v, p + pos, 2);
    pos += 2;
    return v;
  }
  DWORD w32() {
    // The low word is read in a statement of its own because both reads move pos; inside one
    // expression their order would not be fixed.
    DWORD lo = w16();
    return lo | ((DWORD)w16() << 16);
  }
  void skip(size_t n) {
    if (pos + n > limit) ok = false;
    pos = std::min(limit, pos + n);
  }
  // Rounds the offset from the start of the template up to a multiple of four: 30 becomes 32, 32
  // stays. Items begin on such offsets.
  void align4() { pos = std::min(limit, (pos + 3) & ~(size_t)3); }
  // a string or an ordinal; the string's text goes to *out (ASCII range only matters here)
  void szOrOrd(std::string *out) {
    // The first word decides the form: 0xFFFF means one ordinal word follows, 0 means nothing is
    // there, and anything else is the first character of a zero-terminated string. Surrogates are
    // read past but add nothing to the text. For example 0x00E9 is written as the two bytes 0xC3
    // 0xA9.
    WORD w = w16();
    if (w == 0xFFFF) {
      w16();
      return;
    }
    while (ok && w) {
      if (out) {
        // UTF-16 to UTF-8 for the characters of the Basic Multilingual Plane
        if (w < 0x80) out->push_back((char)w);
        else if (w < 0x800) out->push_back((char)(0xC0 | (w >> 6))), out->push_back((char)(0x80 | (w & 0x3F)));
        else if (w < 0xD800 || w >= 0xE000)
          out->push_back((char)(0xE0 | (w >> 12))), out->push_back((char)(0x80 | ((w >> 6) & 0x3F))),
              out->push_back((char)(0x80 | (w & 0x3F)));
      }
      w = w16();
    }
  }
};

bool readTemplate(const void *t, size_t limit, TInfo &ti) {
  if (!t) return false;
  Walker r{(const BYTE *)t, limit};
  WORD first = r.w16(), sig = r.w16();
  // An extended template starts with the words 1 and 0xFFFF. In the classic form the same four
  // bytes are the style, which is why the position goes back to 0 before the real reading starts.
  ti.ex = first == 1 && sig == 0xFFFF;
  int count;
  r.pos = 0;
  if (ti.ex) {
    r.skip(8);  // version, signature, help id
    r.w32();    // extended style
    ti.style = r.w32();
  } else {
    ti.style = r.w32();
    r.w32();
  }
  count = r.w16();
  r.w16(), r.w16();
  // The cast keeps the sign of the 16-bit field, so that a negative size is seen as such and
  // refused by the return below.
  ti.cx = (short)r.w16();
  ti.cy = (short)r.w16();
  r.szOrOrd(nullptr);  // menu
  r.szOrOrd(nullptr);  // class
  r.szOrOrd(&ti.title);
  // The font fields are there only with this style: the point size, four more bytes in the
  // extended form (weight, italic, character set), then the face name. Reading them without the
  // style would put every item at a wrong offset.
  if (ti.style & DS_SETFONT) {
    r.w16();
    if (ti.ex) r.skip(4);
    r.szOrOrd(nullptr);
  }
  for (int i = 0; i < count && r.ok; i++) {
    r.align4();
    // The fixed part of an item is 24 bytes in the extended form (help id, two styles, four
    // coordinates, 32-bit id) and 18 in the classic one (two styles, four coordinates, 16-bit id).
    // Class, title and creation data follow with lengths of their own.
    r.skip(ti.ex ? 24 : 18);
    r.szOrOrd(nullptr);
    r.szOrOrd(nullptr);
    WORD extra = r.w16();
    r.skip(extra);
  }
  // The items are walked only to find where the template ends; createPage copies exactly this many
  // bytes.
  ti.size = r.pos;
  return r.ok && ti.cx >= 0 && ti.cy >= 0;
}

// The page's template and the number of bytes it may span (unknown for one in memory).
const void *pageTemplate(const PROPSHEETPAGEA *psp, size_t *limit) {
  if (psp->dwFlags & PSP_DLGINDIRECT) {
    *limit = 1 << 20;
    // A template in memory carries no length, so the limit set above, 1 MiB, is just a ceiling for
    // the walk and not its real size.
    return psp->pResource;
  }
  HRSRC r = FindResourceA(psp->hInstance, psp->pszTemplate, RT_DIALOG);
  if (!r) return nullptr;
  HGLOBAL g = LoadResource(psp->hInstance, r);
  *limit = SizeofResource(psp->hInstance, r);
  return g ? LockResource(g) : nullptr;
}

std::string resourceText(HINSTANCE inst, LPCSTR s) {
  if (!s) return std::string();
  // A pointer whose value fits in 16 bits is a string id and must not be read as text. A failed
  // load leaves the buffer empty, and a loaded string is cut to 255 characters and its terminator.
  if (IS_INTRESOURCE(s)) {
    char buf[256] = "";
    LoadStringA(inst, (UINT)(uintptr_t)s, buf, sizeof buf);
    return buf;
  }
  return s;
}

// ---- the sheet ----

struct Page {
  _PSP *psp = nullptr;
  // Null until the page is first shown, or made early for PSP_PREMATURE. The notifications skip a
  // page without a window.
  HWND hwnd = nullptr;
  bool changed = false;
  TInfo info;
  std::string title;
};

struct Sheet {
  PROPSHEETHEADERA hdr{};
  std::vector<Page> pages;
  // Index of the shown page, -1 for none. insertPage and removePage shift it so that it stays with
  // the same page.
  int cur = -1;
  HWND h = nullptr, tab = nullptr;
  bool wizard = false, modeless = false;
  // Set by end. It tells a finished sheet whose result is 0 (cancelled) from one still running,
  // and for a modeless sheet it is the sign the owner polls for.
  bool ended = false;
  INT_PTR result = 0;
  int restartFlags = 0;
  RECT area{};  // where the pages go, sheet client coordinates
  DWORD wizButtons = PSWIZB_BACK | PSWIZB_NEXT;
  bool finishText = false;
  std::string caption;
};

const char *kSheetProp = "LvPropertySheet";

Sheet *sheetOf(HWND h) { return (Sheet *)GetPropA(h, kSheetProp); }

LRESULT notifyPage(Sheet *s, int i, UINT code, LPARAM lp = 0) {
  // A page without a window answers 0, which callers take as consent, so pages never shown cannot
  // hold up a page change, an apply or a cancel.
  if (i < 0 || i >= (int)s->pages.size() || !s->pages[i].hwnd) return 0;
  PSHNOTIFY n{};
  n.hdr.hwndFrom = s->h;
  n.hdr.idFrom = 0;
  n.hdr.code = code;
  n.lParam = lp;
  return SendMessageA(s->pages[i].hwnd, WM_NOTIFY, 0, (LPARAM)&n);
}

bool pageInfo(Page &pg) {
  PROPSHEETPAGEA *p = pg.psp->psp();
  size_t limit = 0;
  const void *t = pageTemplate(p, &limit);
  // Reading the template when the page is added turns a missing or broken one away before it gets
  // a tab, and gives layout the page's size and, without PSP_USETITLE, its title.
  if (!t || !readTemplate(t, limit, pg.info)) return false;
  pg.title = (p->dwFlags & PSP_USETITLE) ? resourceText(p->hInstance, p->pszTitle) : pg.info.title;
  return true;
}

// Puts the page's window into the page area. The area follows the tab control, which the
// sheet's owner may have resized (or whose tabs may have gone into more rows) since the page
// was made.
void fitPage(Sheet *s, HWND page) {
  if (s->tab) {
    RECT a;
    GetWindowRect(s->tab, &a);
    MapWindowPoints(nullptr, s->h, (POINT *)&a, 2);
    SendMessageA(s->tab, TCM_ADJUSTRECT, FALSE, (LPARAM)&a);
    // An empty rectangle, as from a tab control shrunk too far, leaves the last usable area in
    // place.
    if (a.right > a.left && a.bottom > a.top) s->area = a;
  }
  SetWindowPos(page, HWND_TOP, s->area.left, s->area.top, s->area.right - s->area.left, s->area.bottom - s->area.top,
               SWP_NOACTIVATE);
}

// Makes the page's window as a child of the sheet, hidden, in the page area.
bool createPage(Sheet *s, int i) {
  Page &pg = s->pages[i];
  if (pg.hwnd) return true;
  PROPSHEETPAGEA *p = pg.psp->psp();
  // The page's own callback can veto its creation by answering 0; activate then fails and the
  // current page stays.
  if ((p->dwFlags & PSP_USECALLBACK) && p->pfnCallback && !p->pfnCallback(nullptr, PSPCB_CREATE, p)) return false;
  size_t limit = 0;
  const void *t = pageTemplate(p, &limit);
  TInfo ti;
  if (!t || !readTemplate(t, limit, ti)) return false;
  // The styles must be changed and the caller's template or the resource must not be, so a copy is
  // edited. Units of 8 bytes keep it aligned: 100 bytes take (100 + 7) / 8 = 13 units. The copy is
  // needed only until the dialog is created.
  std::vector<uint64_t> copy((ti.size + 7) / 8);
  memcpy(copy.data(), t, ti.size);
  BYTE *b = (BYTE *)copy.data();
  // In the extended form the extended style sits at 8 and the style at 12, behind version,
  // signature and help id; in the classic form the style is at 0 and the extended style at 4.
  size_t styleAt = ti.ex ? 12 : 0, exAt = ti.ex ? 8 : 4;
  DWORD style, ex;
  memcpy(&style, b + styleAt, 4);
  memcpy(&ex, b + exAt, 4);
  // A page designed as a window of its own loses its frame, caption and popup style here.
  // WS_VISIBLE goes too, so the page stays hidden until activate has placed it.
  style &= ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | WS_THICKFRAME | WS_DISABLED | DS_MODALFRAME |
             DS_CENTER | DS_SYSMODAL | DS_ABSALIGN);
  style |= WS_CHILD | DS_CONTROL | DS_3DLOOK;
  ex |= WS_EX_CONTROLPARENT;
  memcpy(b + styleAt, &style, 4);
  memcpy(b + exAt, &ex, 4);
  // The page's WM_INITDIALOG gets the stored copy of the record, which stays valid until the page
  // handle is destroyed. The window is noted in the page only after this call returns, so
  // hwndIndex does not find it during WM_INITDIALOG.
  HWND h = CreateDialogIndirectParamA(p->hInstance, (LPCDLGTEMPLATEA)b, s->h, p->pfnDlgProc, (LPARAM)p);
  if (!h) return false;
  if (i >= (int)s->pages.size() || s->pages[i].psp != pg.psp) {  // the page went while it was made
    DestroyWindow(h);
    return false;
  }
  s->pages[i].hwnd = h;
  fitPage(s, h);
  return true;
}

int pageById(Sheet *s, LRESULT id) {
  for (int i = 0; i < (int)s->pages.size(); i++) {
    PROPSHEETPAGEA *p = s->pages[i].psp->psp();
    // Only templates named by a numeric resource id can match. For one in memory the same union
    // field holds a pointer, and for one named by a string an address, neither of which is an id.
    if (!(p->dwFlags & PSP_DLGINDIRECT) && IS_INTRESOURCE(p->pszTemplate) && (LRESULT)(uintptr_t)p->pszTemplate == id)
      return i;
  }
  return -1;
}

void focusPage(Sheet *s) {
  if (s->cur < 0) return;
  HWND pg = s->pages[s->cur].hwnd;
  HWND f = pg ? GetNextDlgTabItem(pg, nullptr, FALSE) : nullptr;
  // Focus moves only in a visible sheet, so a sheet still being built or kept hidden does not take
  // it from another window.
  if (f && IsWindowVisible(s->h)) SetFocus(f);
}

void updateWizardButtons(Sheet *s);

// Shows page i. `kill` asks the current page to let go first (PSN_KILLACTIVE). A page that
// answers PSN_SETACTIVE with -1 is skipped in direction `dir` (wizard); another non-zero
// answer names the template id of the page to show instead.
bool activate(Sheet *s, int i, bool kill, int dir = 1) {
  if (i < 0 || i >= (int)s->pages.size()) return false;
  if (kill && s->cur >= 0 && s->cur != i && notifyPage(s, s->cur, PSN_KILLACTIVE)) return false;
  // The guard ends a ring of pages that redirect to each other. With two pages naming one another,
  // starting at 0, the index goes 1, 0, 1 and the loop stops after three rounds with page 1, which
  // has a window and is shown.
  for (int guard = 0; guard <= (int)s->pages.size() && i >= 0 && i < (int)s->pages.size(); guard++) {
    if (!createPage(s, i)) return false;
    LRESULT r = notifyPage(s, i, PSN_SETACTIVE);
    if (r == 0) break;
    if (r == -1) {
      if (!s->wizard) return false;
      i += dir;
      continue;
    }
    int j = pageById(s, r);
    // An id that matches no page, or the page itself, is no redirection: page i is shown as it is.
    if (j < 0 || j == i) break;
    i = j;
  }
  // Reached with i out of range when a wizard skipped past its first or last page. cur is still
  // unchanged here, so the old page stays shown.
  if (i < 0 || i >= (int)s->pages.size() || !s->pages[i].hwnd) return false;
  int old = s->cur;
  s->cur = i;
  if (old >= 0 && old != i && old < (int)s->pages.size() && s->pages[old].hwnd)
    ShowWindow(s->pages[old].hwnd, SW_HIDE);
  fitPage(s, s->pages[i].hwnd);  // a page made earlier, in the area of that time
  ShowWindow(s->pages[i].hwnd, SW_SHOW);
  if (s->tab) SendMessageA(s->tab, TCM_SETCURSEL, (WPARAM)i, 0);
  focusPage(s);
  return true;
}

HWND button(Sheet *s, int id) { return GetDlgItem(s->h, id); }

void updateApply(Sheet *s) {
  bool any = false;
  for (auto &p : s->pages) any |= p.changed;
  // The button is missing in a wizard and under PSH_NOAPPLYNOW, hence the test.
  if (HWND b = button(s, IDC_PS_APPLYNOW)) EnableWindow(b, any);
}

void updateWizardButtons(Sheet *s) {
  if (!s->wizard) return;
  DWORD f = s->wizButtons;
  bool finish = s->finishText || (f & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) ||
                (s->hdr.dwFlags & PSH_WIZARDHASFINISH);
  // Next and Finish normally share one place, so asking for Finish hides Next. PSH_WIZARDHASFINISH
  // gives them separate places and both show. A finish text hides Next in either case.
  bool next = !s->finishText && !((f & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) && !(s->hdr.dwFlags & PSH_WIZARDHASFINISH));
  EnableWindow(button(s, IDC_PS_BACK), (f & PSWIZB_BACK) != 0);
  EnableWindow(button(s, IDC_PS_NEXT), (f & PSWIZB_NEXT) != 0);
  EnableWindow(button(s, IDC_PS_FINISH), !(f & PSWIZB_DISABLEDFINISH) || s->finishText);
  ShowWindow(button(s, IDC_PS_NEXT), next ? SW_SHOWNA : SW_HIDE);
  ShowWindow(button(s, IDC_PS_BACK), s->finishText ? SW_HIDE : SW_SHOWNA);
  ShowWindow(button(s, IDC_PS_FINISH), finish ? SW_SHOWNA : SW_HIDE);
  // Enter must land on a button that can be pressed: Next while it is shown and enabled, otherwise
  // Finish.
  int def = next && (f & PSWIZB_NEXT) ? IDC_PS_NEXT : IDC_PS_FINISH;
  SendMessageA(s->h, DM_SETDEFID, def, 0);
}

void end(Sheet *s, INT_PTR result) {
  s->ended = true;
  s->result = result;
  // EndDialog only marks a modal dialog to close, so the Sheet is still usable when this returns.
  // A modeless window stays until its owner destroys it.
  if (!s->modeless) EndDialog(s->h, result);
}

// PSN_KILLACTIVE then PSN_APPLY to every page made; answers whether all accepted.
bool apply(Sheet *s, bool closing) {
  // The shown page validates its fields first; if it refuses, no page has been told to apply yet.
  if (s->cur >= 0 && notifyPage(s, s->cur, PSN_KILLACTIVE)) return false;
  for (int i = 0; i < (int)s->pages.size(); i++) {
    if (!s->pages[i].hwnd) continue;
    LRESULT r = notifyPage(s, i, PSN_APPLY, closing);
    if (r == PSNRET_INVALID) {
      // The refusing page is brought forward without PSN_KILLACTIVE to the current one, which was
      // already asked. Pages before it have applied by now, but all changed flags stay set, so
      // Apply remains enabled for another try.
      activate(s, i, false);
      return false;
    }
    if (r == PSNRET_INVALID_NOCHANGEPAGE) {
      activate(s, i, false);
      return false;
    }
    if (!IsWindow(s->h)) return false;
  }
  for (auto &p : s->pages) p.changed = false;
  updateApply(s);
  return true;
}

void cancel(Sheet *s) {
  // A non-zero answer from the shown page keeps the sheet open, and no page has been reset by
  // then.
  if (s->cur >= 0 && notifyPage(s, s->cur, PSN_QUERYCANCEL)) return;
  for (int i = 0; i < (int)s->pages.size(); i++) notifyPage(s, i, PSN_RESET, 0);
  end(s, 0);
}

int dirStep(Sheet *s, UINT code) {
  LRESULT r = notifyPage(s, s->cur, code);
  if (r == -1) return -1;
  // 0 means the neighbour, another answer the id of the page to go to. From page 2 Next gives 3;
  // Back on page 0 gives -1, which the range test in command ignores, as it does an unknown id.
  int target = r ? pageById(s, r) : s->cur + (code == PSN_WIZBACK ? -1 : 1);
  return target;
}

void command(Sheet *s, int id) {
  switch (id) {
    case IDOK:
      if (s->wizard) break;
      if (apply(s, true)) end(s, 1 | s->restartFlags);
      break;
    case IDCANCEL: cancel(s); break;
    case IDC_PS_APPLYNOW:
      if (!s->wizard) apply(s, false);
      break;
    case IDHELP: notifyPage(s, s->cur, PSN_HELP); break;
    case IDC_PS_BACK:
    case IDC_PS_NEXT: {
      if (!s->wizard || s->cur < 0) break;
      // PSM_PRESSBUTTON arrives here without a click, so the button's enabled state has to be
      // tested again.
      if (!IsWindowEnabled(button(s, id))) break;
      bool back = id == IDC_PS_BACK;
      int t = dirStep(s, back ? PSN_WIZBACK : PSN_WIZNEXT);
      // The page leaving thus gets PSN_WIZBACK or PSN_WIZNEXT first and PSN_KILLACTIVE second, and
      // only then does the target get PSN_SETACTIVE. The direction makes skipped pages be passed
      // the way the user is going.
      if (t >= 0 && t < (int)s->pages.size()) activate(s, t, true, back ? -1 : 1);
      break;
    }
    case IDC_PS_FINISH:
      if (!s->wizard || !IsWindowEnabled(button(s, id))) break;
      if (notifyPage(s, s->cur, PSN_WIZFINISH)) break;
      end(s, 1 | s->restartFlags);
      break;
  }
}

int pageIndex(Sheet *s, HPROPSHEETPAGE hp) {
  for (int i = 0; i < (int)s->pages.size(); i++)
    if (s->pages[i].psp == hp) return i;
  return -1;
}
// A null handle must not match, since every page not yet made holds null.
int hwndIndex(Sheet *s, HWND h) {
  for (int i = 0; i < (int)s->pages.size(); i++)
    if (h && s->pages[i].hwnd == h) return i;
  return -1;
}

bool insertPage(Sheet *s, int at, HPROPSHEETPAGE hp) {
  // On refusal the handle is left alone and still belongs to the caller; once inserted, the sheet
  // destroys it. The same handle twice would be destroyed twice, so duplicates are refused.
  if (!livePage(hp) || pageIndex(s, hp) >= 0 || s->pages.size() >= MAXPROPPAGES) return false;
  Page pg;
  pg.psp = hp;
  if (!pageInfo(pg)) return false;
  at = std::clamp(at, 0, (int)s->pages.size());
  s->pages.insert(s->pages.begin() + at, pg);
  // The shown page moves up when something goes in at or before it: with cur 2, an insert at 1
  // makes it 3. The sheet is not laid out again, so a later page has to live with the area found
  // at the start.
  if (s->cur >= at) s->cur++;
  if (s->tab) {
    TCITEMA ti{};
    ti.mask = TCIF_TEXT;
    ti.pszText = (LPSTR)s->pages[at].title.c_str();
    SendMessageA(s->tab, TCM_INSERTITEMA, (WPARAM)at, (LPARAM)&ti);
  }
  return true;
}

void removePage(Sheet *s, int i) {
  if (i < 0 || i >= (int)s->pages.size()) return;
  // A copy, because the entry is erased before its window and handle are destroyed. The handle is
  // gone afterwards and the caller must not use it again.
  Page pg = s->pages[i];
  s->pages.erase(s->pages.begin() + i);
  if (s->tab) SendMessageA(s->tab, TCM_DELETEITEM, (WPARAM)i, 0);
  if (pg.hwnd) DestroyWindow(pg.hwnd);
  DestroyPropertySheetPage(pg.psp);
  if (s->cur == i) {
    // With cur at -1 activate has no old page to hide, whose index would now mean another page.
    // The neighbour taking the place is shown: removing page 2 of 0 to 2 shows 1, removing 0 shows
    // the new 0.
    s->cur = -1;
    if (!s->pages.empty()) activate(s, std::min(i, (int)s->pages.size() - 1), false);
  } else if (s->cur > i) {
    s->cur--;
  }
}

// Builds the buttons and the tab control and fits the sheet around the largest page.
void layout(Sheet *s) {
  HWND h = s->h;
  HFONT font = (HFONT)SendMessageA(h, WM_GETFONT, 0, 0);
  if (!font) font = (HFONT)GetStockObject(DEFAULT_GUI_FONT);
  RECT du{7, 7, 50, 14};  // margin, button width and height in dialog units
  MapDialogRect(h, &du);
  int m = du.left, bw = du.right, bh = du.bottom, gap = std::max(4, m / 2);
  int pw = 0, ph = 0;
  for (auto &p : s->pages) {
    RECT r{0, 0, p.info.cx, p.info.cy};
    MapDialogRect(h, &r);
    pw = std::max<int>(pw, r.right);
    ph = std::max<int>(ph, r.bottom);
  }
  // However small the pages are, four buttons and the three gaps between them must fit.
  pw = std::max(pw, 4 * bw + 3 * gap);
  int bottom;
  if (!s->wizard) {
    // tabs that do not fit the sheet's width stack in rows, as a sheet's tabs do by default
    s->tab = CreateWindowExA(0, WC_TABCONTROLA, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS | TCS_MULTILINE, m, m,
                             pw + 8, ph + 30, h, (HMENU)(uintptr_t)IDC_PS_TABCONTROL, nullptr, nullptr);
    RECT r{0, 0, pw, ph};
    if (s->tab) {
      SendMessageA(s->tab, WM_SETFONT, (WPARAM)font, FALSE);
      for (int i = 0; i < (int)s->pages.size(); i++) {
        TCITEMA ti{};
        ti.mask = TCIF_TEXT;
        ti.pszText = (LPSTR)s->pages[i].title.c_str();
        SendMessageA(s->tab, TCM_INSERTITEMA, (WPARAM)i, (LPARAM)&ti);
      }
      // Turns the page size into the size of the whole tab control. The tabs are inserted first
      // because the number of rows they take is part of the answer.
      SendMessageA(s->tab, TCM_ADJUSTRECT, TRUE, (LPARAM)&r);
    }
    if (r.left == 0 && r.top == 0) r = RECT{-4, -26, pw + 4, ph + 4};  // no tab control: plain margins
    // Moves the control's corner to the margin. With the plain margins and m = 10, (-4, -26, pw +
    // 4, ph + 4) becomes (10, 10, pw + 18, ph + 40), and the area inside it is pw by ph again,
    // starting at (14, 36).
    OffsetRect(&r, m - r.left, m - r.top);
    if (s->tab) MoveWindow(s->tab, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
    RECT a = r;
    if (s->tab) SendMessageA(s->tab, TCM_ADJUSTRECT, FALSE, (LPARAM)&a);
    else a = RECT{r.left + 4, r.top + 26, r.right - 4, r.bottom - 4};
    s->area = a;
    bottom = r.bottom;
    // From here pw is the outer width of the tab control, so the buttons line up with its right
    // edge.
    pw = r.right - m;
  } else {
    s->area = RECT{m, m, m + pw, m + ph};
    bottom = s->area.bottom + m;
    HWND line = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_ETCHEDHORZ, m, bottom, pw, 2, h,
                                (HMENU)(uintptr_t)0x3026, nullptr, nullptr);
    (void)line;
  }
  int by = bottom + m, right = m + pw;
  struct B {
    int id;
    const char *text;
    bool show;
  };
  std::vector<B> row;
  if (s->wizard) {
    row = {{IDC_PS_BACK, "< &Back", true},
           {IDC_PS_NEXT, "&Next >", true},
           {IDC_PS_FINISH, "Finish", true},
           {IDCANCEL, "Cancel", true},
           {IDHELP, "&Help", (s->hdr.dwFlags & PSH_HASHELP) != 0}};
  } else {
    row = {{IDOK, "OK", true},
           {IDCANCEL, "Cancel", true},
           {IDC_PS_APPLYNOW, "&Apply", !(s->hdr.dwFlags & PSH_NOAPPLYNOW)},
           {IDHELP, "&Help", (s->hdr.dwFlags & PSH_HASHELP) != 0}};
  }
  // right-aligned; in a wizard Back and Next touch, Next and Finish share a place. The places
  // are found from the right, the buttons made from the left: Tab follows the row (OK, then
  // Cancel)
  std::vector<int> at(row.size());
  int x = right;
  for (int k = (int)row.size() - 1; k >= 0; k--) {
    B &b = row[k];
    if (!b.show) continue;
    // With right = 400, bw = 75, gap = 5 and no Help: Cancel goes to 325 and Finish to 245,
    // leaving x at 240. Next steps back right by 80 and lands on 245 as well; no gap is taken
    // after it, so Back at 170 ends where Next begins.
    if (b.id == IDC_PS_NEXT) x += bw + gap;  // under Finish
    x -= bw;
    at[k] = x;
    x -= b.id == IDC_PS_NEXT ? 0 : gap;
  }
  for (size_t k = 0; k < row.size(); k++) {
    B &b = row[k];
    if (!b.show) continue;
    DWORD st = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (b.id == IDOK ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    HWND c = CreateWindowExA(0, "BUTTON", b.text, st, at[k], by, bw, bh, h, (HMENU)(uintptr_t)b.id, nullptr, nullptr);
    SendMessageA(c, WM_SETFONT, (WPARAM)font, FALSE);
  }
  if (!s->wizard) EnableWindow(button(s, IDC_PS_APPLYNOW), FALSE);
  if (s->wizard && (s->hdr.dwFlags & PSH_WIZARDHASFINISH)) {
    // Finish has a place of its own left of Cancel; Back and Next move left
    HWND fin = button(s, IDC_PS_FINISH);
    RECT fr;
    GetWindowRect(fin, &fr);
    MapWindowPoints(nullptr, h, (POINT *)&fr, 2);
    // Both move left by one button and one gap. In the example above Next goes from 245 to 165 and
    // Back from 170 to 90, while Finish keeps 245.
    for (int id : {IDC_PS_NEXT, IDC_PS_BACK}) {
      HWND c = button(s, id);
      RECT cr;
      GetWindowRect(c, &cr);
      MapWindowPoints(nullptr, h, (POINT *)&cr, 2);
      MoveWindow(c, cr.left - bw - gap, cr.top, bw, bh, FALSE);
    }
  }
  RECT client{0, 0, right + m, by + bh + m};
  // The styles are read from the window rather than taken from the template code, since the
  // callback may have changed them and the frame's size depends on them.
  DWORD style = (DWORD)GetWindowLongA(h, GWL_STYLE), ex = (DWORD)GetWindowLongA(h, GWL_EXSTYLE);
  AdjustWindowRectEx(&client, style, FALSE, ex);
  SetWindowPos(h, nullptr, 0, 0, client.right - client.left, client.bottom - client.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  if ((style & WS_CHILD) == 0 && s->hdr.hwndParent) {
    // centred on the owner
    RECT o, me;
    GetWindowRect(s->hdr.hwndParent, &o);
    GetWindowRect(h, &me);
    int x0 = (o.left + o.right - (me.right - me.left)) / 2, y0 = (o.top + o.bottom - (me.bottom - me.top)) / 2;
    SetWindowPos(h, nullptr, std::max(0, x0), std::max(0, y0), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// A dialog procedure's own return value only says whether the message was handled; the sender gets
// what is stored in DWLP_MSGRESULT.
LRESULT answer(HWND h, LRESULT v) {
  SetWindowLongPtrA(h, DWLP_MSGRESULT, v);
  return TRUE;
}

void releasePages(Sheet *s) {
  std::vector<Page> pages;
  // The list is emptied before any window goes, so messages sent meanwhile find no half-destroyed
  // page, and a second call has nothing to do. Each window goes before its handle because the
  // page's procedure was given a pointer into the record.
  pages.swap(s->pages);
  for (auto &p : pages) {
    if (p.hwnd && IsWindow(p.hwnd)) DestroyWindow(p.hwnd);
    DestroyPropertySheetPage(p.psp);
  }
  s->cur = -1;
}

// Control+Tab (with Shift backwards) and Control+Page Down / Page Up change the page of the
// sheet the key is typed in: a message filter sees the keys of every dialog loop.
thread_local HHOOK t_keyHook = nullptr;
// Sheets open on this thread. The first installs the hook and the last removes it, so nested
// sheets share one.
thread_local int t_sheets = 0;

LRESULT CALLBACK sheetKeys(int code, WPARAM wp, LPARAM lp) {
  auto *m = (MSG *)lp;
  if (code == MSGF_DIALOGBOX && m && m->message == WM_KEYDOWN && GetKeyState(VK_CONTROL) < 0 &&
      (m->wParam == VK_TAB || m->wParam == VK_PRIOR || m->wParam == VK_NEXT)) {
    for (HWND w = m->hwnd; w; w = GetParent(w)) {
      Sheet *s = sheetOf(w);
      if (s && s->tab && !s->pages.empty() && !s->ended) {
        int n = (int)s->pages.size();
        bool back = m->wParam == VK_PRIOR || (m->wParam == VK_TAB && GetKeyState(VK_SHIFT) < 0);
        // Adding n - 1 steps back without a negative remainder: with three pages, back from 0 is
        // (0 + 2) % 3 = 2, and forward from 2 is 0.
        activate(s, (s->cur + (back ? n - 1 : 1)) % n, true, back ? -1 : 1);
        return TRUE;
      }
      // The search ends at the nearest sheet, even a wizard that has no tabs, so a nested sheet's
      // key does not turn the outer one's page. It also ends at a window that is no child, where
      // GetParent would go on to the owner.
      if (s || !(GetWindowLongA(w, GWL_STYLE) & WS_CHILD)) break;
    }
  }
  return CallNextHookEx(t_keyHook, code, wp, lp);
}

INT_PTR CALLBACK SheetProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Sheet *s = sheetOf(h);
  if (msg == WM_INITDIALOG) {
    s = (Sheet *)lp;
    s->h = h;
    SetPropA(h, kSheetProp, (HANDLE)s);
    if (t_sheets++ == 0) t_keyHook = SetWindowsHookExA(WH_MSGFILTER, sheetKeys, nullptr, GetCurrentThreadId());
    // The layout comes first because pages are placed in the area it finds, and the tabs and
    // buttons must exist before activate and updateWizardButtons address them.
    layout(s);
    for (int i = 0; i < (int)s->pages.size(); i++)
      if (s->pages[i].psp->psp()->dwFlags & PSP_PREMATURE) createPage(s, i);
    if ((s->hdr.dwFlags & PSH_USECALLBACK) && s->hdr.pfnCallback) s->hdr.pfnCallback(h, PSCB_INITIALIZED, 0);
    int start = 0;
    if (s->hdr.dwFlags & PSH_USEPSTARTPAGE) {
      std::string want = resourceText(s->hdr.hInstance, s->hdr.pStartPage);
      for (int i = 0; i < (int)s->pages.size(); i++)
        if (s->pages[i].title == want) start = i;
    } else {
      start = std::min<int>(s->hdr.nStartPage, std::max(0, (int)s->pages.size() - 1));
    }
    updateWizardButtons(s);
    // If the start page refuses to be shown, the first page is tried instead.
    if (!activate(s, start, false) && start != 0) activate(s, 0, false);
    return FALSE;
  }
  // Messages that arrive before WM_INITDIALOG, or after the property was removed, have no Sheet to
  // work on.
  if (!s) return FALSE;
  switch (msg) {
    case WM_DESTROY:
      releasePages(s);
      RemovePropA(h, kSheetProp);
      if (--t_sheets == 0 && t_keyHook) {
        UnhookWindowsHookEx(t_keyHook);
        t_keyHook = nullptr;
      }
      // Nothing may touch s after this. A modal Sheet is left alone, since PropertySheetA still
      // reads its result.
      if (s->modeless) delete s;
      return FALSE;
    case WM_COMMAND:
      // With a control's handle in lp the high word is a notification code, and only clicks count.
      if (lp && HIWORD(wp) != BN_CLICKED) return FALSE;
      command(s, LOWORD(wp));
      return TRUE;
    case WM_NOTIFY: {
      NMHDR *n = (NMHDR *)lp;
      if (!n || n->hwndFrom != s->tab || !s->tab) return FALSE;
      // A non-zero answer keeps the tab control on its old tab. As the page has been asked here,
      // the TCN_SELCHANGE that follows activates with kill false, and the page is not asked twice.
      if (n->code == TCN_SELCHANGING) return answer(h, s->cur >= 0 && notifyPage(s, s->cur, PSN_KILLACTIVE) != 0);
      if (n->code == TCN_SELCHANGE) {
        int i = (int)SendMessageA(s->tab, TCM_GETCURSEL, 0, 0);
        // The control has already switched by now, so if the new page cannot be shown its
        // selection is put back.
        if (!activate(s, i, false)) SendMessageA(s->tab, TCM_SETCURSEL, (WPARAM)s->cur, 0);
        return TRUE;
      }
      return FALSE;
    }
    case PSM_SETCURSEL: {
      int i = lp ? pageIndex(s, (HPROPSHEETPAGE)lp) : (int)wp;
      return answer(h, activate(s, i, true));
    }
    case PSM_SETCURSELID: return answer(h, activate(s, pageById(s, lp), true));
    case PSM_REMOVEPAGE: {
      int i = lp ? pageIndex(s, (HPROPSHEETPAGE)lp) : (int)wp;
      removePage(s, i);
      return answer(h, 0);
    }
    case PSM_ADDPAGE: return answer(h, insertPage(s, (int)s->pages.size(), (HPROPSHEETPAGE)lp));
    case PSM_INSERTPAGE: {
      int at = (int)wp;
      // Values above 0xFFFF are page handles, smaller ones positions. A handle not in this sheet
      // gives -1 + 1 = 0, the front.
      if (wp > 0xFFFF) at = pageIndex(s, (HPROPSHEETPAGE)wp) + 1;  // after the page named
      return answer(h, insertPage(s, at, (HPROPSHEETPAGE)lp));
    }
    case PSM_CHANGED:
    case PSM_UNCHANGED: {
      int i = hwndIndex(s, (HWND)wp);
      if (i >= 0) s->pages[i].changed = msg == PSM_CHANGED;
      updateApply(s);
      return answer(h, 0);
    }
    case PSM_RESTARTWINDOWS: s->restartFlags |= ID_PSRESTARTWINDOWS; return answer(h, 0);
    case PSM_REBOOTSYSTEM: s->restartFlags |= ID_PSREBOOTSYSTEM; return answer(h, 0);
    case PSM_CANCELTOCLOSE:
      SetWindowTextA(button(s, IDOK), "Close");
      EnableWindow(button(s, IDCANCEL), FALSE);
      return answer(h, 0);
    case PSM_QUERYSIBLINGS:
      for (auto &p : s->pages)
        if (p.hwnd)
          if (LRESULT r = SendMessageA(p.hwnd, PSM_QUERYSIBLINGS, wp, lp)) return answer(h, r);
      return answer(h, 0);
    case PSM_APPLY: return answer(h, apply(s, false));
    case PSM_SETTITLEA: {
      std::string t = resourceText(s->hdr.hInstance, (LPCSTR)lp);
      if (wp & PSH_PROPTITLE) t = "Properties for " + t;
      SetWindowTextA(h, t.c_str());
      return answer(h, 0);
    }
    case PSM_SETWIZBUTTONS:
      s->wizButtons = (DWORD)lp;
      updateWizardButtons(s);
      return answer(h, 0);
    case PSM_SETFINISHTEXTA:
      if (s->wizard) {
        s->finishText = true;
        SetWindowTextA(button(s, IDC_PS_FINISH), lp ? (LPCSTR)lp : "");
        updateWizardButtons(s);
      }
      return answer(h, 0);
    case PSM_PRESSBUTTON: {
      // The order follows the PSBTN_ numbers, which index this table.
      static const int ids[] = {IDC_PS_BACK, IDC_PS_NEXT, IDC_PS_FINISH, IDOK, IDC_PS_APPLYNOW, IDCANCEL, IDHELP};
      if (wp < sizeof ids / sizeof ids[0]) command(s, ids[wp]);
      return answer(h, 0);
    }
    case PSM_GETTABCONTROL: return answer(h, (LRESULT)s->tab);
    case PSM_GETCURRENTPAGEHWND:
      // Null once the sheet has ended: a modeless owner's message loop watches for this to destroy
      // the window.
      return answer(h, s->ended || s->cur < 0 ? 0 : (LRESULT)s->pages[s->cur].hwnd);
    case PSM_ISDIALOGMESSAGE: {
      MSG *m = (MSG *)lp;
      if (!m) return answer(h, FALSE);
      if (CallMsgFilterA(m, MSGF_DIALOGBOX)) return answer(h, TRUE);  // page keys, above
      HWND pg = s->cur >= 0 ? s->pages[s->cur].hwnd : nullptr;
      bool inPage = pg && m->hwnd && (m->hwnd == pg || IsChild(pg, m->hwnd));
      // Enter and Escape pass over the page and go to the sheet, whose default and Cancel buttons
      // they are meant for. Other keys go to the page first, so Tab and the arrows move among its
      // controls.
      bool enterOrEsc = m->message == WM_KEYDOWN && (m->wParam == VK_RETURN || m->wParam == VK_ESCAPE);
      if (inPage && !enterOrEsc && IsDialogMessageA(pg, m)) return answer(h, TRUE);
      return answer(h, IsDialogMessageA(h, m));
    }
    case PSM_HWNDTOINDEX: return answer(h, hwndIndex(s, (HWND)wp));
    case PSM_INDEXTOHWND:
      return answer(h, (int)wp >= 0 && wp < s->pages.size() ? (LRESULT)s->pages[wp].hwnd : 0);
    case PSM_PAGETOINDEX: return answer(h, pageIndex(s, (HPROPSHEETPAGE)lp));
    case PSM_INDEXTOPAGE: return answer(h, wp < s->pages.size() ? (LRESULT)s->pages[wp].psp : 0);
    case PSM_IDTOINDEX: return answer(h, pageById(s, lp));
    case PSM_INDEXTOID: {
      if (wp >= s->pages.size()) return answer(h, 0);
      PROPSHEETPAGEA *p = s->pages[wp].psp->psp();
      return answer(h, (p->dwFlags & PSP_DLGINDIRECT) ? (LRESULT)p->pResource : (LRESULT)p->pszTemplate);
    }
    // -1 while the sheet is open, because 0 already means cancelled.
    case PSM_GETRESULT: return answer(h, s->ended ? s->result : -1);
  }
  return FALSE;
}

// The sheet's template: a captioned dialog with the sheet's font, no items (they are made
// in WM_INITDIALOG). Sized later; the callback may change the style.
std::vector<uint64_t> sheetTemplate(const Sheet &s) {
  std::vector<BYTE> b;
  auto put16 = [&](WORD v) { b.push_back(v & 0xFF), b.push_back(v >> 8); };
  auto put32 = [&](DWORD v) { put16(v & 0xFFFF), put16(v >> 16); };
  auto str = [&](const std::string &t) {
    int n = MultiByteToWideChar(CP_ACP, 0, t.c_str(), -1, nullptr, 0);
    std::vector<WCHAR> w(std::max(1, n));
    MultiByteToWideChar(CP_ACP, 0, t.c_str(), -1, (LPWSTR)w.data(), n);
    for (WCHAR c : w) put16((WORD)c);
    if (n <= 0) put16(0);
  };
  DWORD style = DS_MODALFRAME | DS_3DLOOK | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
  if (!(s.hdr.dwFlags & PSH_NOCONTEXTHELP) && !s.wizard) style |= DS_CONTEXTHELP;
  if (s.modeless) style |= WS_VISIBLE;
  put32(style);
  put32(WS_EX_CONTROLPARENT);
  put16(0);  // no items
  // Position and a provisional size in dialog units; layout sets the real size once the pages are
  // measured.
  put16(0), put16(0), put16(212), put16(188);
  put16(0);  // no menu
  put16(0);  // dialog class
  str(s.caption);
  // DS_SETFONT in the style promises a point size and a face name after the caption, so these must
  // stay together with it.
  put16(8);
  str("MS Shell Dlg");
  std::vector<uint64_t> out((b.size() + 7) / 8);
  memcpy(out.data(), b.data(), b.size());
  return out;
}

}  // namespace

extern "C" HPROPSHEETPAGE CreatePropertySheetPageA(LPCPROPSHEETPAGEA page) {
  if (!page || page->dwSize < PROPSHEETPAGEA_V1_SIZE || page->dwSize > 0x10000) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto *p = new _PSP;
  // A record shorter than the current structure is padded with zeros, so its later fields read as
  // unset; a longer one keeps the caller's extra data behind the structure.
  size_t n = std::max<size_t>(page->dwSize, sizeof(PROPSHEETPAGEA));
  p->store.assign((n + 7) / 8, 0);
  memcpy(p->store.data(), page, page->dwSize);
  PROPSHEETPAGEA *c = p->psp();
  {
    std::lock_guard<std::mutex> lk(g_pagesMx);
    g_pages.insert(p);
  }
  if ((c->dwFlags & PSP_USECALLBACK) && c->pfnCallback) c->pfnCallback(nullptr, PSPCB_ADDREF, c);
  if ((c->dwFlags & PSP_USEREFPARENT) && c->pcRefParent) ++*c->pcRefParent;
  return p;
}

extern "C" BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page) {
  {
    std::lock_guard<std::mutex> lk(g_pagesMx);
    // Taking the handle out of the set decides who destroys it: a second call finds nothing and
    // answers FALSE, so the release callback, the count and the delete happen once.
    if (!page || !g_pages.erase(page)) return FALSE;
  }
  PROPSHEETPAGEA *c = page->psp();
  if ((c->dwFlags & PSP_USECALLBACK) && c->pfnCallback) c->pfnCallback(nullptr, PSPCB_RELEASE, c);
  if ((c->dwFlags & PSP_USEREFPARENT) && c->pcRefParent && *c->pcRefParent) --*c->pcRefParent;
  delete page;
  return TRUE;
}

extern "C" INT_PTR PropertySheetA(LPCPROPSHEETHEADERA hdr) {
  if (!hdr || hdr->dwSize < offsetof(PROPSHEETHEADERA, pfnCallback) || hdr->nPages > MAXPROPPAGES) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  auto s = std::make_unique<Sheet>();
  memcpy(&s->hdr, hdr, std::min<size_t>(hdr->dwSize, sizeof s->hdr));
  s->wizard = (hdr->dwFlags & PSH_WIZARD) != 0;
  s->modeless = (hdr->dwFlags & PSH_MODELESS) != 0;
  std::string cap = resourceText(hdr->hInstance, hdr->pszCaption);
  s->caption = (hdr->dwFlags & PSH_PROPTITLE) ? "Properties for " + cap : cap;
  bool failed = false;
  for (UINT i = 0; i < hdr->nPages; i++) {
    HPROPSHEETPAGE hp;
    if (hdr->dwFlags & PSH_PROPSHEETPAGE) {
      const BYTE *base = (const BYTE *)hdr->ppsp;
      size_t off = 0;
      // Records may be longer than the structure, so each start is the sum of the sizes before it:
      // after records of 60 and 72 bytes the third begins at 132.
      for (UINT k = 0; k < i; k++) off += ((const PROPSHEETPAGEA *)(base + off))->dwSize;  // records of their own size
      hp = CreatePropertySheetPageA((const PROPSHEETPAGEA *)(base + off));
    } else {
      hp = hdr->phpage ? hdr->phpage[i] : nullptr;
    }
    Page pg;
    pg.psp = hp;
    if (!livePage(hp) || !pageInfo(pg)) {
      // A page made here from a record is released here; a handle the caller supplied and that was
      // refused is not touched.
      if (hp && (hdr->dwFlags & PSH_PROPSHEETPAGE)) DestroyPropertySheetPage(hp);
      failed = true;
      continue;
    }
    s->pages.push_back(pg);
  }
  // Bad pages are left out and the sheet opens with the rest. The call fails only if pages were
  // given and none could be used.
  if (failed && s->pages.empty() && hdr->nPages) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return -1;
  }
  std::vector<uint64_t> tmpl = sheetTemplate(*s);
  if ((hdr->dwFlags & PSH_USECALLBACK) && hdr->pfnCallback) hdr->pfnCallback(nullptr, PSCB_PRECREATE, (LPARAM)tmpl.data());
  HINSTANCE inst = hdr->hInstance;
  if (s->modeless) {
    // From here the window owns the Sheet and WM_DESTROY deletes it, after this function has long
    // returned.
    Sheet *raw = s.release();
    HWND h = CreateDialogIndirectParamA(inst, (LPCDLGTEMPLATEA)tmpl.data(), hdr->hwndParent, SheetProc, (LPARAM)raw);
    if (!h) {
      releasePages(raw);
      delete raw;
      return -1;
    }
    return (INT_PTR)h;
  }
  INT_PTR r = DialogBoxIndirectParamA(inst, (LPCDLGTEMPLATEA)tmpl.data(), hdr->hwndParent, SheetProc, (LPARAM)s.get());
  // -1 without ended means the dialog could not be run, so pages still held are released here. If
  // WM_DESTROY has already done so, the list is empty and nothing happens.
  if (r == -1 && !s->ended) {
    releasePages(s.get());
    return -1;
  }
  // ended by its buttons, or by the owner's EndDialog on the sheet
  return s->ended ? s->result : r;
}
