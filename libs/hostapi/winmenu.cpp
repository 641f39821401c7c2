// The Window menu of the program's windows, in up to six named sections.
#include <cstdio>
#include <cstring>
#include <vector>

#include "hostint.h"

#ifndef WM_MDIACTIVATE
#define WM_MDIACTIVATE 0x0222
#endif
#ifndef WM_MDIRESTORE
#define WM_MDIRESTORE 0x0223
#endif

// Rebuild rewrites id and accel from the item's place, so neither value may be remembered across a
// change of the list.
struct WinMenuItem {
  HWND window;
  WORD id;
  // Bit 0 marks an MDI child, which Activate restores through its parent window.
  int user;
  int accel;
};

// The windows lie in one flat list ordered by section, and count[k] says how many belong to
// section k, so a section starts at the sum of the counts before it. Code that inserts or erases
// an item must change the matching count as well and then call Rebuild.
struct WindowMenuManager {
  std::vector<WinMenuItem> items;
  int count[6] = {};
  // The section's windows that the menu itself shows; the others are reached through MoreProc's
  // list.
  int listed[6] = {};
  HWND active[6] = {};
  char names[6][32] = {};
  HMENU menu = nullptr;
  WORD firstId = 0;
  // Number of entries at the top of the menu that Rebuild leaves alone.
  int keep = 0;
  int dialogSection = 0;
  size_t dialogFirst = 0;  // place of the dialog's section in the list
};

WindowMenuManager *WinMenuCreate(HMENU menu, UINT firstId, int keep) {
  WindowMenuManager *m = new (std::nothrow) WindowMenuManager;
  if (!m) return nullptr;
  m->menu = menu;
  m->firstId = WORD(firstId);
  m->keep = keep;
  return m;
}

// The menu handle is left as it is; only the bookkeeping is freed.
void WinMenuDestroy(WindowMenuManager *m) { delete m; }

namespace {

WindowMenuManager *Mgr(LVSITE *s) { return s && s->priv ? s->priv->winMenu : nullptr; }

int SectionOf(WindowMenuManager *m, size_t pos) {
  size_t sum = 0;
  for (int k = 0; k < 6; ++k) {
    // With counts 2, 0, 3 the place 2 gives the sums 2, 2 and 5, so the answer is section 2; empty
    // sections drop out by themselves.
    sum += size_t(m->count[k]);
    if (pos < sum) return k;
  }
  return -1;
}

void Rebuild(WindowMenuManager *m) {
  if (!IsMenu(m->menu)) return;
  // Going from the end keeps the lower positions valid while entries disappear.
  for (int n = GetMenuItemCount(m->menu); n > m->keep; --n) DeleteMenu(m->menu, UINT(n - 1), MF_BYPOSITION);
  for (size_t i = 0; i < m->items.size(); ++i) {
    m->items[i].id = WORD(m->firstId + i);
    m->items[i].accel = -1;
  }
  int sections = 0;
  for (int k = 0; k < 6; ++k) sections += m->count[k] > 0;
  int done = 0, n = 0;
  size_t pos = 0;
  for (int k = 0; k < 6; ++k) {
    m->listed[k] = 0;
    if (!m->count[k]) continue;
    AppendMenuA(m->menu, MF_SEPARATOR, 0, nullptr);
    for (int j = 0; j < m->count[k]; ++j, ++pos) {
      WinMenuItem &it = m->items[pos];
      // A section shows at most ten windows, and the place limit keeps room for one list entry per
      // section. With three filled sections of 12, 5 and 4 windows the limits are 17, 18 and 19:
      // the first shows 10, the second all 5, the third the places 17 and 18. Windows left out
      // still count, because pos is a place in the whole list.
      if (m->listed[k] >= 10 || int(pos) >= 20 - sections + done) {
        char more[64], text[128];
        if (LoadStringA(g_hostModule, 100, more, sizeof more) <= 0) more[0] = 0;
        snprintf(text, sizeof text, "%s&%s...", more, m->names[k]);
        AppendMenuA(m->menu, MF_STRING, UINT(m->firstId + 60 + k), text);
        // Moves to the start of the next section, since the break skips the loop's own ++pos.
        pos += size_t(m->count[k] - j);
        break;
      }
      ++n;
      char num[16], title[81], text[160];
      snprintf(num, sizeof num, "%d", n);
      size_t len = strlen(num);
      char shown[20];
      // The last digit becomes the mnemonic: 12 is shown as "1&2 ".
      snprintf(shown, sizeof shown, "%.*s&%c ", int(len - 1), num, num[len - 1]);
      if (!GetWindowTextA(it.window, title, sizeof title)) title[0] = 0;
      snprintf(text, sizeof text, "%s%s\tAlt+%s%d", shown, title, n > 10 ? "Shift+" : "", n % 10);
      // Zero-based, so window 13 gets 12, which is what Alt+Shift+3 looks up. Windows not shown
      // keep -1 and no key reaches them.
      it.accel = n - 1;
      AppendMenuA(m->menu, MF_STRING | (it.window == m->active[k] ? MF_CHECKED : 0), it.id, text);
      ++m->listed[k];
    }
    ++done;
  }
}

WinMenuItem *ById(WindowMenuManager *m, UINT id, size_t *pos) {
  for (size_t i = m->items.size(); i-- > 0;)
    if (m->items[i].id == WORD(id)) {
      if (pos) *pos = i;
      return &m->items[i];
    }
  return nullptr;
}

void Activate(WinMenuItem *it) {
  // An MDI child is restored and activated by messages to its parent, with the child as wParam;
  // any other window gets the system command itself.
  if (it->user & 1) {
    HWND parent = GetParent(it->window);
    SendMessageA(parent, WM_MDIRESTORE, WPARAM(it->window), 0);
    SendMessageA(parent, WM_MDIACTIVATE, WPARAM(it->window), 0);
  } else {
    SendMessageA(it->window, WM_SYSCOMMAND, SC_RESTORE, 0);
  }
  SetFocus(it->window);
}

}  // namespace

namespace {

// The list dialog of one section: every window's title, the first one the menu did not
// list selected. It ends with the chosen item's place in the list + 1, or 0.
INT_PTR CALLBACK MoreProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto *m = reinterpret_cast<WindowMenuManager *>(GetWindowLongPtrA(h, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG: {
      SetWindowLongPtrA(h, DWLP_USER, lp);
      m = reinterpret_cast<WindowMenuManager *>(lp);
      size_t first = 0;
      for (int j = 0; j < m->dialogSection; ++j) first += size_t(m->count[j]);
      m->dialogFirst = first;
      HWND list = GetDlgItem(h, 101);
      for (int k = 0; k < m->count[m->dialogSection] && first + size_t(k) < m->items.size(); ++k) {
        char title[81] = {};
        GetWindowTextA(m->items[first + size_t(k)].window, title, sizeof title);
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(title));
      }
      // The shown windows are the first of their section, so their number is also the row of the
      // first one left out.
      SendMessageA(list, LB_SETCURSEL, WPARAM(m->listed[m->dialogSection]), 0);
      return TRUE;
    }
    case WM_COMMAND:
      if (!m) break;
      if (LOWORD(wp) == IDOK || (LOWORD(wp) == 101 && HIWORD(wp) == LBN_DBLCLK)) {
        LRESULT sel = SendDlgItemMessageA(h, 101, LB_GETCURSEL, 0, 0);
        // The row is added to the section's start, so the list box must keep the order of
        // insertion. With 12 windows before the section, row 2 answers 15, which is place 14. No
        // selection is negative and answers 0.
        EndDialog(h, sel >= 0 ? INT_PTR(m->dialogFirst) + sel + 1 : 0);
        return TRUE;
      }
      if (LOWORD(wp) == IDCANCEL) {
        EndDialog(h, 0);
        return TRUE;
      }
      break;
  }
  return FALSE;
}

}  // namespace

extern "C" {

void LVWinMenu_AddWnd(LVSITE *s, HWND w, int user, int section) {
  WindowMenuManager *m = Mgr(s);
  if (!m || section < 0 || section > 5 || !IsMenu(m->menu) || !IsWindow(w)) return;
  for (const WinMenuItem &it : m->items)
    if (it.window == w) return;
  size_t at = 0;
  // The sum includes the section itself, so the window goes to its end: counts 2, 1, 3 and section
  // 1 give place 3.
  for (int k = 0; k <= section; ++k) at += size_t(m->count[k]);
  m->items.insert(m->items.begin() + long(at), WinMenuItem{w, 0, user, -1});
  ++m->count[section];
  Rebuild(m);
}

void LVWinMenu_SetSectionName(LVSITE *s, int section, const char *name) {
  WindowMenuManager *m = Mgr(s);
  if (!m || section < 0 || section > 5 || !IsMenu(m->menu) || !name) return;
  // Cut to 31 characters; the menu shows the new name after the next Rebuild.
  snprintf(m->names[section], 32, "%s", name);
}

void LVWinMenu_CorrectName(LVSITE *s, HWND) {
  // The window handle is not needed, as Rebuild reads the title of each window it shows again.
  if (WindowMenuManager *m = Mgr(s)) Rebuild(m);
}

void LVWinMenu_DeleteWnd(LVSITE *s, HWND w) {
  WindowMenuManager *m = Mgr(s);
  if (!m || !IsMenu(m->menu)) return;
  for (size_t i = m->items.size(); i-- > 0;) {
    if (m->items[i].window != w) continue;
    // The section must be found before the erase, while counts and list still agree.
    int k = SectionOf(m, i);
    if (k < 0) return;
    if (m->active[k] == w) m->active[k] = nullptr;
    m->items.erase(m->items.begin() + long(i));
    --m->count[k];
    Rebuild(m);
    return;
  }
}

int LVWinMenu_Command(LVSITE *s, HWND frame, UINT command) {
  WindowMenuManager *m = Mgr(s);
  if (!m) return 0;
  WORD id = WORD(command);
  if (id >= m->firstId + 66 || id < m->firstId) return 0;
  if (id >= m->firstId + 60) {
    // the list of the section's windows; the dialog answers the chosen item's place + 1
    m->dialogSection = id - m->firstId - 60;
    INT_PTR chosen = DialogBoxParamA(g_hostModule, "SHOWMOREWND", frame, MoreProc, reinterpret_cast<LPARAM>(m));
    // Cancelling gives 0 and a dialog that cannot open gives 0 or -1, so only positive answers are
    // places.
    if (chosen > 0 && size_t(chosen) <= m->items.size()) Activate(&m->items[size_t(chosen - 1)]);
    return 1;
  }
  WinMenuItem *it = ById(m, id, nullptr);
  if (!it) return 0;
  Activate(it);
  return 1;
}

int LVWinMenu_TranslateAccelerator(LVSITE *s, HWND frame, MSG *msg) {
  WindowMenuManager *m = Mgr(s);
  if (!m || !msg || msg->message != WM_SYSKEYDOWN) return 0;
  WPARAM key = msg->wParam;
  if (key < '0' || key > '9') return 0;
  // The digits follow the menu's numbering: '1' is index 0, '0' is the tenth window, and Shift
  // adds ten.
  int index = key == '0' ? 9 : int(key - '1');
  if (GetKeyState(VK_SHIFT) < 0) index += 10;
  for (const WinMenuItem &it : m->items)
    if (it.accel == index) {
      // Nothing is activated here; the frame receives the same command as from a click in the
      // menu.
      SendMessageA(frame, WM_COMMAND, it.id, 0);
      return 1;
    }
  return 0;
}

int LVWinMenu_GetMenuIDSection(LVSITE *s, UINT command) {
  WindowMenuManager *m = Mgr(s);
  if (!m) return -1;
  size_t pos;
  if (!ById(m, command, &pos)) return -1;
  return SectionOf(m, pos);
}

void LVWinMenu_SetActiveWnd(LVSITE *s, HWND w) {
  WindowMenuManager *m = Mgr(s);
  if (!m || !IsMenu(m->menu) || !IsWindow(w)) return;
  for (size_t i = 0; i < m->items.size(); ++i)
    if (m->items[i].window == w) {
      int k = SectionOf(m, i);
      // Each section has its own checked window, so the other sections keep theirs.
      if (k >= 0) m->active[k] = w;
      Rebuild(m);
      return;
    }
}

}  // extern "C"
