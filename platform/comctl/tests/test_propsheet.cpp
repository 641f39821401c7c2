// Property sheets: the notifications each page gets as the user changes pages, applies,
// confirms and cancels, in tabbed sheets and wizards, modal, modeless and as a child.
#include "comctl_test_util.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

// A page template in memory: a dialog of cx x cy dialog units with one edit box.
class PageTemplate {
 public:
  PageTemplate(const char *title, short cx, short cy) {
    put32(DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    put32(0);
    put16(1);  // one item
    put16(0), put16(0), put16(cx), put16(cy);
    put16(0), put16(0);
    str(title);
    put16(8);
    str("MS Sans Serif");
    while (buf_.size() % 4) buf_.push_back(0);
    put32(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER);
    put32(0);
    put16(5), put16(5), put16(80), put16(12);
    put16(100);
    put16(0xFFFF), put16(0x81);  // edit
    str("");
    put16(0);
  }
  LPCDLGTEMPLATEA get() const { return (LPCDLGTEMPLATEA)buf_.data(); }

 private:
  void put16(WORD v) { buf_.push_back(v & 0xFF), buf_.push_back(v >> 8); }
  void put32(DWORD v) { put16(v & 0xFFFF), put16(v >> 16); }
  void str(const char *s) {
    for (; *s; s++) put16((unsigned char)*s);
    put16(0);
  }
  std::vector<BYTE> buf_;
};

// What every page hears, and how it answers (per page index and notification code).
struct PageScript {
  std::vector<std::string> log;
  std::map<std::pair<int, UINT>, LRESULT> answers;
  std::map<int, HWND> windows;
};
PageScript g_ps;

const char *codeName(UINT c) {
  switch (c) {
    case PSN_SETACTIVE: return "setactive";
    case PSN_KILLACTIVE: return "killactive";
    case PSN_APPLY: return "apply";
    case PSN_RESET: return "reset";
    case PSN_HELP: return "help";
    case PSN_WIZBACK: return "wizback";
    case PSN_WIZNEXT: return "wiznext";
    case PSN_WIZFINISH: return "wizfinish";
    case PSN_QUERYCANCEL: return "querycancel";
  }
  return "?";
}

INT_PTR CALLBACK pageProc(HWND h, UINT m, WPARAM, LPARAM l) {
  if (m == WM_INITDIALOG) {
    auto *psp = (PROPSHEETPAGEA *)l;
    SetWindowLongPtrA(h, DWLP_USER, psp->lParam);
    g_ps.windows[(int)psp->lParam] = h;
    g_ps.log.push_back(std::string("p") += std::to_string(psp->lParam) += " init");
    return TRUE;
  }
  if (m == WM_NOTIFY) {
    auto *n = (PSHNOTIFY *)l;
    int page = (int)GetWindowLongPtrA(h, DWLP_USER);
    char buf[48];
    snprintf(buf, sizeof buf, "p%d %s", page, codeName(n->hdr.code));
    std::string line = buf;
    if (n->hdr.code == PSN_APPLY) line += n->lParam ? " close" : " stay";
    g_ps.log.push_back(line);
    auto it = g_ps.answers.find({page, n->hdr.code});
    SetWindowLongPtrA(h, DWLP_MSGRESULT, it == g_ps.answers.end() ? 0 : it->second);
    return TRUE;
  }
  return FALSE;
}

class PropSheetTest : public ComctlTest {
 protected:
  void SetUp() override {
    ComctlTest::SetUp();
    g_ps = PageScript{};
  }
  // pages 0..n-1 of different sizes, the second the largest
  std::vector<PROPSHEETPAGEA> pages(int n) {
    std::vector<PROPSHEETPAGEA> v;
    for (int i = 0; i < n; i++) {
      PROPSHEETPAGEA p{};
      p.dwSize = sizeof p;
      p.dwFlags = PSP_DLGINDIRECT;
      p.pResource = templates_[i % 3].get();
      p.pfnDlgProc = pageProc;
      p.lParam = i;
      v.push_back(p);
    }
    return v;
  }
  HWND modeless(std::vector<PROPSHEETPAGEA> &pg, DWORD flags = 0, PFNPROPSHEETCALLBACK cb = nullptr) {
    PROPSHEETHEADERA hdr{};
    hdr.dwSize = sizeof hdr;
    hdr.dwFlags = PSH_PROPSHEETPAGE | PSH_MODELESS | flags | (cb ? PSH_USECALLBACK : 0);
    hdr.hwndParent = host;
    hdr.pszCaption = "Sheet";
    hdr.nPages = (UINT)pg.size();
    hdr.ppsp = pg.data();
    hdr.pfnCallback = cb;
    return (HWND)PropertySheetA(&hdr);
  }
  void press(HWND sheet, int id) {
    HWND b = GetDlgItem(sheet, id);
    ASSERT_TRUE(b) << id;
    POINT c = LvDriverCenter(b);
    LvDriverClick(c.x, c.y);
    pump();
  }
  std::vector<std::string> take() {
    auto l = g_ps.log;
    g_ps.log.clear();
    return l;
  }
  PageTemplate templates_[3] = {{"First", 150, 80}, {"Second", 180, 100}, {"Third", 120, 60}};
};

using Lines = std::vector<std::string>;

TEST_F(PropSheetTest, TabsChangePagesThatAgree) {
  auto pg = pages(3);
  HWND sheet = modeless(pg);
  ASSERT_TRUE(sheet);
  EXPECT_EQ(take(), (Lines{"p0 init", "p0 setactive"}));
  char title[32];
  GetWindowTextA(sheet, title, sizeof title);
  EXPECT_STREQ(title, "Sheet");

  // every page fits the area: the largest page's size (wide enough for the buttons too)
  HWND p0 = PropSheet_GetCurrentPageHwnd(sheet);
  EXPECT_EQ(p0, g_ps.windows[0]);
  EXPECT_EQ(GetParent(p0), sheet);
  RECT r0;
  GetClientRect(p0, &r0);
  RECT big{0, 0, 180, 100};
  MapDialogRect(sheet, &big);
  EXPECT_GE(r0.right, big.right);
  EXPECT_EQ(r0.bottom, big.bottom);

  // a click on the third tab
  HWND tab = PropSheet_GetTabControl(sheet);
  ASSERT_TRUE(tab);
  EXPECT_EQ(SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0), 3);
  RECT tr;
  ASSERT_TRUE(SendMessageA(tab, TCM_GETITEMRECT, 2, (LPARAM)&tr));
  POINT c = screen(tab, (tr.left + tr.right) / 2, (tr.top + tr.bottom) / 2);
  LvDriverClick(c.x, c.y);
  pump();
  EXPECT_EQ(take(), (Lines{"p0 killactive", "p2 init", "p2 setactive"}));
  EXPECT_FALSE(IsWindowVisible(p0));
  EXPECT_TRUE(IsWindowVisible(g_ps.windows[2]));
  EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), 2);

  // a page that refuses to be left keeps the sheet where it is
  g_ps.answers[{2, PSN_KILLACTIVE}] = TRUE;
  EXPECT_FALSE(PropSheet_SetCurSel(sheet, nullptr, 1));
  EXPECT_EQ(take(), (Lines{"p2 killactive"}));
  EXPECT_EQ(PropSheet_GetCurrentPageHwnd(sheet), g_ps.windows[2]);
  g_ps.answers.clear();
  EXPECT_TRUE(PropSheet_SetCurSel(sheet, nullptr, 1));
  EXPECT_EQ(take(), (Lines{"p2 killactive", "p1 init", "p1 setactive"}));

  // Control+Tab and Control+Page Up change pages from inside a page
  SetFocus(GetDlgItem(g_ps.windows[1], 100));
  LvDriverKeyCombo(VK_CONTROL, VK_TAB);
  LvDriverPump(sheet);
  EXPECT_EQ(take(), (Lines{"p1 killactive", "p2 setactive"}));
  LvDriverKeyCombo(VK_CONTROL, VK_PRIOR);
  LvDriverPump(sheet);
  EXPECT_EQ(take(), (Lines{"p2 killactive", "p1 setactive"}));
  EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), 1);
  DestroyWindow(sheet);
}

// Tabs wider together than the sheet stack in rows: each tab shows whole inside the control and
// the page lies below the rows.
TEST_F(PropSheetTest, TabsThatDoNotFitStackInRows) {
  auto pg = pages(9);
  HWND sheet = modeless(pg);
  ASSERT_TRUE(sheet);
  HWND tab = PropSheet_GetTabControl(sheet);
  ASSERT_TRUE(tab);
  EXPECT_GT(SendMessageA(tab, TCM_GETROWCOUNT, 0, 0), 1);
  RECT client;
  GetClientRect(tab, &client);
  int lowest = 0;
  for (int i = 0; i < 9; i++) {
    RECT tr{};
    ASSERT_TRUE(SendMessageA(tab, TCM_GETITEMRECT, i, (LPARAM)&tr)) << i;
    EXPECT_LT(tr.left, tr.right) << i;
    EXPECT_GE(tr.left, client.left) << i;
    EXPECT_LE(tr.right, client.right) << i;
    lowest = std::max<int>(lowest, tr.bottom);
  }
  RECT page;
  GetWindowRect(PropSheet_GetCurrentPageHwnd(sheet), &page);
  POINT below{0, lowest};
  ClientToScreen(tab, &below);
  EXPECT_GE(page.top, below.y);
  DestroyWindow(sheet);
}

// The owner narrows the tab control after the sheet is made, so that its tabs go into rows: the
// page shown since then, made active again, lies below every row and inside the narrowed control.
TEST_F(PropSheetTest, PageMadeActiveAgainFollowsTheNarrowedTabControl) {
  auto pg = pages(3);
  HWND sheet = modeless(pg);
  ASSERT_TRUE(sheet);
  HWND tab = PropSheet_GetTabControl(sheet);
  ASSERT_TRUE(tab);
  ASSERT_EQ(SendMessageA(tab, TCM_GETROWCOUNT, 0, 0), 1);
  RECT tr;
  GetWindowRect(tab, &tr);
  SetWindowPos(tab, nullptr, 0, 0, 110, tr.bottom - tr.top + 40, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ASSERT_GT(SendMessageA(tab, TCM_GETROWCOUNT, 0, 0), 1);
  EXPECT_TRUE(PropSheet_SetCurSel(sheet, nullptr, 0));
  HWND p0 = PropSheet_GetCurrentPageHwnd(sheet);
  ASSERT_EQ(p0, g_ps.windows[0]);
  EXPECT_TRUE(IsWindowVisible(p0));
  RECT page, ctl;
  GetWindowRect(p0, &page);
  GetWindowRect(tab, &ctl);
  int lowest = 0;
  for (int i = 0; i < 3; i++) {
    RECT ir{};
    ASSERT_TRUE(SendMessageA(tab, TCM_GETITEMRECT, i, (LPARAM)&ir)) << i;
    lowest = std::max<int>(lowest, ir.bottom);
  }
  POINT below{0, lowest};
  ClientToScreen(tab, &below);
  EXPECT_GE(page.top, below.y);
  EXPECT_GT(page.left, ctl.left);
  EXPECT_LT(page.right, ctl.right);
  EXPECT_LT(page.bottom, ctl.bottom);
  DestroyWindow(sheet);
}

TEST_F(PropSheetTest, ApplyOkAndCancelReachEveryPageMade) {
  auto pg = pages(3);
  HWND sheet = modeless(pg);
  PropSheet_SetCurSel(sheet, nullptr, 1);
  take();
  HWND apply = GetDlgItem(sheet, ID_APPLY_NOW);
  ASSERT_TRUE(apply);
  EXPECT_FALSE(IsWindowEnabled(apply));
  PropSheet_Changed(sheet, g_ps.windows[1]);
  EXPECT_TRUE(IsWindowEnabled(apply));
  press(sheet, ID_APPLY_NOW);
  // page 2 was never shown: it is not asked
  EXPECT_EQ(take(), (Lines{"p1 killactive", "p0 apply stay", "p1 apply stay"}));
  EXPECT_FALSE(IsWindowEnabled(apply));

  // a page that finds its data invalid is shown and the sheet stays open
  g_ps.answers[{0, PSN_APPLY}] = PSNRET_INVALID;
  press(sheet, IDOK);
  EXPECT_EQ(take(), (Lines{"p1 killactive", "p0 apply close", "p0 setactive"}));
  EXPECT_EQ(PropSheet_GetCurrentPageHwnd(sheet), g_ps.windows[0]);
  g_ps.answers.clear();
  press(sheet, IDOK);
  EXPECT_EQ(take(), (Lines{"p0 killactive", "p0 apply close", "p1 apply close"}));
  // a modeless sheet that is done has no current page; its owner destroys it
  EXPECT_EQ(PropSheet_GetCurrentPageHwnd(sheet), nullptr);
  EXPECT_EQ(SendMessageA(sheet, PSM_GETRESULT, 0, 0), 1);
  DestroyWindow(sheet);

  auto pg2 = pages(2);
  sheet = modeless(pg2);
  take();
  g_ps.answers[{0, PSN_QUERYCANCEL}] = TRUE;
  press(sheet, IDCANCEL);
  EXPECT_EQ(take(), (Lines{"p0 querycancel"}));
  EXPECT_TRUE(PropSheet_GetCurrentPageHwnd(sheet));
  g_ps.answers.clear();
  press(sheet, IDCANCEL);
  EXPECT_EQ(take(), (Lines{"p0 querycancel", "p0 reset"}));
  EXPECT_EQ(PropSheet_GetCurrentPageHwnd(sheet), nullptr);
  DestroyWindow(sheet);
}

TEST_F(PropSheetTest, WizardWalksWithBackNextAndFinish) {
  auto pg = pages(4);
  HWND sheet = modeless(pg, PSH_WIZARD);
  ASSERT_TRUE(sheet);
  EXPECT_FALSE(PropSheet_GetTabControl(sheet));
  take();
  HWND back = GetDlgItem(sheet, ID_WIZBACK), next = GetDlgItem(sheet, ID_WIZNEXT),
       finish = GetDlgItem(sheet, ID_WIZFINISH);
  ASSERT_TRUE(back && next && finish);

  SendMessageA(sheet, PSM_SETWIZBUTTONS, 0, PSWIZB_NEXT);
  EXPECT_FALSE(IsWindowEnabled(back));
  EXPECT_TRUE(IsWindowVisible(next));
  EXPECT_FALSE(IsWindowVisible(finish));
  press(sheet, ID_WIZNEXT);
  EXPECT_EQ(take(), (Lines{"p0 wiznext", "p0 killactive", "p1 init", "p1 setactive"}));

  // a page that answers -1 to being shown is skipped in the direction of travel
  SendMessageA(sheet, PSM_SETWIZBUTTONS, 0, PSWIZB_BACK | PSWIZB_NEXT);
  g_ps.answers[{2, PSN_SETACTIVE}] = -1;
  press(sheet, ID_WIZNEXT);
  EXPECT_EQ(take(), (Lines{"p1 wiznext", "p1 killactive", "p2 init", "p2 setactive", "p3 init", "p3 setactive"}));
  EXPECT_EQ(PropSheet_GetCurrentPageHwnd(sheet), g_ps.windows[3]);

  // Next refused (-1) stays; Back skips the page that refuses to be shown, backwards
  g_ps.answers[{3, PSN_WIZNEXT}] = -1;
  SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
  EXPECT_EQ(take(), (Lines{"p3 wiznext"}));
  press(sheet, ID_WIZBACK);
  EXPECT_EQ(take(), (Lines{"p3 wizback", "p3 killactive", "p2 setactive", "p1 setactive"}));

  // the last page shows Finish in place of Next
  SendMessageA(sheet, PSM_SETWIZBUTTONS, 0, PSWIZB_BACK | PSWIZB_FINISH);
  EXPECT_FALSE(IsWindowVisible(next));
  EXPECT_TRUE(IsWindowVisible(finish));
  EXPECT_TRUE(IsWindowEnabled(finish));
  SendMessageA(sheet, PSM_SETWIZBUTTONS, 0, PSWIZB_BACK | PSWIZB_DISABLEDFINISH);
  EXPECT_FALSE(IsWindowEnabled(finish));
  SendMessageA(sheet, PSM_SETWIZBUTTONS, 0, PSWIZB_FINISH);
  g_ps.answers[{1, PSN_WIZFINISH}] = TRUE;  // not yet
  press(sheet, ID_WIZFINISH);
  EXPECT_TRUE(PropSheet_GetCurrentPageHwnd(sheet));
  g_ps.answers.clear();
  press(sheet, ID_WIZFINISH);
  EXPECT_EQ(take(), (Lines{"p1 wizfinish", "p1 wizfinish"}));
  EXPECT_EQ(PropSheet_GetCurrentPageHwnd(sheet), nullptr);
  DestroyWindow(sheet);
}

TEST_F(PropSheetTest, PagesFromResourceTemplatesJumpByTemplateId) {
  std::vector<PROPSHEETPAGEA> pg;
  for (int id : {300, 302, 301}) {
    PROPSHEETPAGEA p{};
    p.dwSize = sizeof p;
    p.hInstance = GetModuleHandleA(nullptr);
    p.pszTemplate = MAKEINTRESOURCE(id);
    p.pfnDlgProc = pageProc;
    p.lParam = (LPARAM)pg.size();
    pg.push_back(p);
  }
  HWND sheet = modeless(pg, PSH_WIZARD);
  ASSERT_TRUE(sheet);
  take();
  // the extended template (301) is the widest: every page gets its size
  HWND p0 = g_ps.windows[0];
  RECT r, want{0, 0, 200, 90};
  GetClientRect(p0, &r);
  MapDialogRect(sheet, &want);
  EXPECT_GE(r.right, want.right);
  EXPECT_EQ(r.bottom, want.bottom);
  EXPECT_TRUE(GetDlgItem(p0, 100));
  EXPECT_FALSE(GetWindowLongA(p0, GWL_STYLE) & WS_CAPTION);
  // Next answered with a template id goes to that page
  SendMessageA(sheet, PSM_SETWIZBUTTONS, 0, PSWIZB_NEXT);
  g_ps.answers[{0, PSN_WIZNEXT}] = 301;
  press(sheet, ID_WIZNEXT);
  EXPECT_EQ(take(), (Lines{"p0 wiznext", "p0 killactive", "p2 init", "p2 setactive"}));
  EXPECT_TRUE(GetDlgItem(g_ps.windows[2], 101));
  EXPECT_EQ(SendMessageA(sheet, PSM_IDTOINDEX, 0, 302), 1);
  EXPECT_EQ(SendMessageA(sheet, PSM_INDEXTOID, 2, 0), 301);
  DestroyWindow(sheet);

  // a page whose template does not exist leaves the others
  pg[1].pszTemplate = MAKEINTRESOURCE(399);
  sheet = modeless(pg);
  ASSERT_TRUE(sheet);
  EXPECT_EQ(SendMessageA(sheet, PSM_INDEXTOID, 1, 0), 301);
  DestroyWindow(sheet);
}

TEST_F(PropSheetTest, TabKeyWalksThroughPageAndSheetControls) {
  auto pg = pages(2);
  HWND sheet = modeless(pg);
  ASSERT_TRUE(sheet);
  HWND edit = GetDlgItem(g_ps.windows[0], 100);
  ASSERT_TRUE(edit);
  SetFocus(edit);
  std::vector<HWND> visited;
  for (int k = 0; k < 8 && (visited.empty() || GetFocus() != edit); k++) {
    LvDriverKeyPress(VK_TAB);
    LvDriverPump(sheet);
    visited.push_back(GetFocus());
  }
  // the walk leaves the page for the sheet's buttons and comes back into the page
  EXPECT_NE(std::find(visited.begin(), visited.end(), GetDlgItem(sheet, IDOK)), visited.end());
  EXPECT_NE(std::find(visited.begin(), visited.end(), GetDlgItem(sheet, IDCANCEL)), visited.end());
  EXPECT_EQ(visited.back(), edit);
  DestroyWindow(sheet);
}

// Tab goes along the sheet's buttons as they stand, left to right: OK before Cancel, Back
// before Next, Help last.
TEST_F(PropSheetTest, TabWalksTheButtonsFromLeftToRight) {
  struct Case {
    const char *what;
    DWORD flags;
    std::vector<int> ids;  // the buttons Tab stops at, in their order
  } cases[] = {
      {"tabbed", 0, {IDOK, IDCANCEL}},
      {"tabbed, no Apply, Help", PSH_NOAPPLYNOW | PSH_HASHELP, {IDOK, IDCANCEL, IDHELP}},
      {"wizard", PSH_WIZARD | PSH_HASHELP, {ID_WIZBACK, ID_WIZNEXT, IDCANCEL, IDHELP}},
  };
  for (const Case &c : cases) {
    auto pg = pages(2);
    HWND sheet = modeless(pg, c.flags);
    ASSERT_TRUE(sheet) << c.what;
    if (c.flags & PSH_WIZARD) SendMessageA(sheet, PSM_SETWIZBUTTONS, 0, PSWIZB_BACK | PSWIZB_NEXT);
    HWND edit = GetDlgItem(g_ps.windows[0], 100);
    ASSERT_TRUE(edit) << c.what;
    SetFocus(edit);
    std::vector<int> got;
    std::vector<LONG> lefts;
    for (int k = 0; k < 12; k++) {
      LvDriverKeyPress(VK_TAB);
      LvDriverPump(sheet);
      HWND f = GetFocus();
      if (f == edit) break;
      if (GetParent(f) != sheet || GetWindowLongA(f, GWL_STYLE) & BS_TYPEMASK & ~BS_DEFPUSHBUTTON) continue;
      char cls[16] = {};
      GetClassNameA(f, cls, sizeof cls);
      if (strcasecmp(cls, "Button")) continue;
      RECT r;
      GetWindowRect(f, &r);
      got.push_back(GetDlgCtrlID(f));
      lefts.push_back(r.left);
    }
    EXPECT_EQ(got, c.ids) << c.what;
    EXPECT_TRUE(std::is_sorted(lefts.begin(), lefts.end())) << c.what << ": Tab goes right to left";
    DestroyWindow(sheet);
  }
}

TEST_F(PropSheetTest, AccessKeysActOnTheShownPagesControls) {
  DlgBuilder first(WS_POPUP | WS_CAPTION, 150, 60, "First");
  first.item(nullptr, 0x80, "&Keep layers", 110, BS_AUTOCHECKBOX | WS_TABSTOP, 5, 5, 90, 10);
  first.item(nullptr, 0x82, "&Width:", 111, SS_LEFT, 5, 20, 30, 8);
  first.edit(112, 0, 40, 20, 40, 12);
  DlgBuilder second(WS_POPUP | WS_CAPTION, 150, 60, "Second");
  second.item(nullptr, 0x80, "&Zoom", 120, BS_AUTOCHECKBOX | WS_TABSTOP, 5, 5, 90, 10);
  std::vector<PROPSHEETPAGEA> pg(2);
  LPCDLGTEMPLATEA tmpl[2] = {first.get(), second.get()};
  for (int i = 0; i < 2; i++) {
    pg[i].dwSize = sizeof pg[i];
    pg[i].dwFlags = PSP_DLGINDIRECT;
    pg[i].pResource = tmpl[i];
    pg[i].pfnDlgProc = pageProc;
    pg[i].lParam = i;
  }
  HWND sheet = modeless(pg);
  ASSERT_TRUE(sheet);
  HWND p0 = g_ps.windows[0];
  ASSERT_TRUE(p0);
  SetFocus(GetDlgItem(p0, 112));
  // the sheet's dialog keys find the letters among the controls of the page it shows
  LvDriverKeyCombo(VK_MENU, 'K');
  LvDriverPump(sheet);
  EXPECT_EQ(IsDlgButtonChecked(p0, 110), (UINT)BST_CHECKED);
  EXPECT_EQ(GetFocus(), GetDlgItem(p0, 110));
  LvDriverKeyCombo(VK_MENU, 'W');  // a label's letter: the control after it
  LvDriverPump(sheet);
  EXPECT_EQ(GetFocus(), GetDlgItem(p0, 112));
  LvDriverKeyCombo(VK_MENU, 'K');
  LvDriverPump(sheet);
  EXPECT_EQ(IsDlgButtonChecked(p0, 110), (UINT)BST_UNCHECKED);
  // a page not shown keeps its controls to itself
  SendMessageA(sheet, PSM_SETCURSEL, 1, 0);
  HWND p1 = g_ps.windows[1];
  ASSERT_TRUE(p1);
  SendMessageA(sheet, PSM_SETCURSEL, 0, 0);
  SetFocus(GetDlgItem(p0, 112));
  LvDriverKeyCombo(VK_MENU, 'Z');
  LvDriverPump(sheet);
  EXPECT_EQ(IsDlgButtonChecked(p1, 120), (UINT)BST_UNCHECKED);
  EXPECT_EQ(GetFocus(), GetDlgItem(p0, 112));
  DestroyWindow(sheet);
}

int CALLBACK childStyle(HWND, UINT msg, LPARAM lp) {
  if (msg == PSCB_PRECREATE) ((DLGTEMPLATE *)lp)->style = WS_CHILD | WS_VISIBLE | DS_3DLOOK | DS_SETFONT;
  return 0;
}

TEST_F(PropSheetTest, ChildSheetInsideItsParent) {
  auto pg = pages(2);
  HWND sheet = modeless(pg, 0, childStyle);
  ASSERT_TRUE(sheet);
  EXPECT_TRUE(GetWindowLongA(sheet, GWL_STYLE) & WS_CHILD);
  EXPECT_EQ(GetParent(sheet), host);
  EXPECT_TRUE(IsWindowVisible(sheet));
  // typing into the page's edit box
  HWND edit = GetDlgItem(g_ps.windows[0], 100);
  ASSERT_TRUE(edit);
  POINT c = LvDriverCenter(edit);
  LvDriverClick(c.x, c.y);
  LvDriverType("42");
  pump();
  char buf[8];
  GetWindowTextA(edit, buf, sizeof buf);
  EXPECT_STREQ(buf, "42");
  // the parent destroying itself takes the sheet and releases its pages
  DestroyWindow(host);
  EXPECT_FALSE(IsWindow(sheet));
}

// A modal sheet is driven by messages its first page posts once it is shown.
std::vector<std::pair<UINT, WPARAM>> g_posts;
INT_PTR CALLBACK postingPageProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_INITDIALOG) {
    HWND sheet = GetParent(h);
    for (auto &p : g_posts) PostMessageA(p.first == WM_APP ? h : sheet, p.first, p.second, 0);
  }
  if (m == WM_APP) EndDialog(GetParent(h), (INT_PTR)w);  // the owner ends the sheet itself
  return pageProc(h, m, w, l);
}

UINT g_released;
UINT CALLBACK pageCallback(HWND, UINT msg, PROPSHEETPAGEA *p) {
  std::string extra = p->dwSize > sizeof(PROPSHEETPAGEA) ? " x" + std::to_string(*(int *)(p + 1)) : "";
  g_ps.log.push_back(std::string("callback ") += std::to_string(msg) += " p" + std::to_string(p->lParam) + extra);
  if (msg == PSPCB_RELEASE) g_released++;
  return 1;
}

TEST_F(PropSheetTest, ModalSheetAnswersHowItEnded) {
  const struct {
    std::vector<std::pair<UINT, WPARAM>> posts;
    UINT key;  // typed into the first page
    INT_PTR result;
  } cases[] = {
      {{{PSM_PRESSBUTTON, PSBTN_OK}}, 0, 1},
      {{{PSM_PRESSBUTTON, PSBTN_CANCEL}}, 0, 0},
      {{{PSM_REBOOTSYSTEM, 0}, {PSM_PRESSBUTTON, PSBTN_OK}}, 0, ID_PSREBOOTSYSTEM},
      {{{WM_APP, 7}}, 0, 7},
      {{}, VK_RETURN, 1},  // the default button is OK
      {{}, VK_ESCAPE, 0},
  };
  for (auto &c : cases) {
    if (c.key) LvDriverKeyPress(c.key);
    g_posts = c.posts;
    g_released = 0;
    PageTemplate t("Only", 100, 50);
    struct Extended {
      PROPSHEETPAGEA psp;
      int extra;  // kept after the record, as callers rely on
    } ext{};
    ext.psp.dwSize = sizeof ext;
    ext.psp.dwFlags = PSP_DLGINDIRECT | PSP_USECALLBACK;
    ext.psp.pResource = t.get();
    ext.psp.pfnDlgProc = postingPageProc;
    ext.psp.pfnCallback = pageCallback;
    ext.extra = 77;
    HPROPSHEETPAGE hp = CreatePropertySheetPageA(&ext.psp);
    ASSERT_TRUE(hp);
    PROPSHEETHEADERA hdr{};
    hdr.dwSize = sizeof hdr;
    hdr.hwndParent = host;
    hdr.pszCaption = "Modal";
    hdr.nPages = 1;
    hdr.phpage = &hp;
    EXPECT_EQ(PropertySheetA(&hdr), c.result);
    EXPECT_EQ(g_released, 1u);  // the sheet released the page it was given
    EXPECT_EQ(g_ps.log.front(), "callback 0 p0 x77");
    EXPECT_EQ(g_ps.log.back(), "callback 1 p0 x77");
    g_ps.log.clear();
  }
  // bad sheets are refused
  EXPECT_EQ(PropertySheetA(nullptr), -1);
  PROPSHEETHEADERA bad{};
  bad.dwSize = 8;
  EXPECT_EQ(PropertySheetA(&bad), -1);
  EXPECT_FALSE(DestroyPropertySheetPage((HPROPSHEETPAGE)&bad));
  PROPSHEETPAGEA tiny{};
  tiny.dwSize = 4;
  EXPECT_FALSE(CreatePropertySheetPageA(&tiny));
}

}  // namespace
