// The standard controls: the notifications each user action sends, in a table, and the
// state each control keeps.
#include <algorithm>
#include <cstring>
#include <functional>

#include "user_test_util.h"

using namespace ut;

namespace {

class UserControl : public UserTest {};

enum {
  ID_PUSH = 10, ID_CHECK, ID_3STATE, ID_RADIO1, ID_RADIO2, ID_EDIT, ID_NUMBER, ID_LIST, ID_MULTI, ID_DROPLIST,
  ID_DROPDOWN, ID_STATIC, ID_SCROLL, ID_OWNER, ID_SIMPLE
};

std::vector<std::string> g_log;

std::string note(const char *what, int id, int code) {
  return std::string(what) + " " + std::to_string(id) + " " + std::to_string(code);
}

INT_PTR CALLBACK panelProc(HWND, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_INITDIALOG: return FALSE;
    case WM_COMMAND: {
      // a combo box's notifications sent while its list is down are told apart
      char cls[16] = "";
      GetClassNameA((HWND)l, cls, sizeof cls);
      const bool down = !strcmp(cls, "ComboBox") && SendMessageA((HWND)l, CB_GETDROPPEDSTATE, 0, 0);
      g_log.push_back(note(down ? "down" : "cmd", LOWORD(w), HIWORD(w)));
      return TRUE;
    }
    case WM_VSCROLL:
      g_log.push_back(note("vscroll", GetDlgCtrlID((HWND)l), LOWORD(w)));
      if (LOWORD(w) == SB_LINEDOWN) SetScrollPos((HWND)l, SB_CTL, GetScrollPos((HWND)l, SB_CTL) + 1, TRUE);
      return TRUE;
    case WM_DRAWITEM: {
      auto *di = (DRAWITEMSTRUCT *)l;
      g_log.push_back(note("draw", di->CtlID, di->itemState & ODS_SELECTED));
      FillRect(di->hDC, &di->rcItem, (HBRUSH)GetStockObject(GRAY_BRUSH));
      return TRUE;
    }
  }
  return FALSE;
}

class Panel {
 public:
  Panel() {
    DlgBuilder b(WS_POPUP | WS_VISIBLE | WS_BORDER, 0, 0, 300, 200, "panel");
    b.item(0x80, "&Push", ID_PUSH, BS_PUSHBUTTON | WS_TABSTOP, 5, 5, 40, 14)
        .item(0x80, "Check", ID_CHECK, BS_AUTOCHECKBOX | WS_TABSTOP, 5, 22, 50, 10)
        .item(0x80, "Three", ID_3STATE, BS_AUTO3STATE | WS_TABSTOP, 5, 34, 50, 10)
        .item(0x80, "R1", ID_RADIO1, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 5, 46, 30, 10)
        .item(0x80, "R2", ID_RADIO2, BS_AUTORADIOBUTTON, 40, 46, 30, 10)
        .item(0x81, "", ID_EDIT, WS_BORDER | WS_TABSTOP | WS_GROUP, 80, 5, 60, 12)
        .item(0x81, "", ID_NUMBER, WS_BORDER | WS_TABSTOP | ES_NUMBER, 80, 20, 60, 12)
        .item(0x83, "", ID_LIST, WS_BORDER | LBS_NOTIFY | WS_TABSTOP, 150, 5, 60, 50)
        .item(0x83, "", ID_MULTI, WS_BORDER | LBS_MULTIPLESEL | LBS_NOTIFY, 220, 5, 60, 50)
        .item(0x85, "", ID_DROPLIST, CBS_DROPDOWNLIST | WS_TABSTOP, 80, 60, 60, 60)
        .item(0x85, "", ID_DROPDOWN, CBS_DROPDOWN | WS_TABSTOP, 150, 60, 60, 60)
        .item(0x82, "click me", ID_STATIC, SS_NOTIFY, 5, 70, 40, 10)
        .item(0x84, "", ID_SCROLL, SBS_VERT, 280, 60, 10, 60)
        .item(0x80, "", ID_OWNER, BS_OWNERDRAW, 5, 90, 40, 14)
        .item(0x85, "", ID_SIMPLE, CBS_SIMPLE, 220, 60, 50, 50);
    d = CreateDialogIndirectParamA(nullptr, b.get(), nullptr, panelProc, 0);
    for (int id : {ID_LIST, ID_MULTI, ID_DROPLIST, ID_DROPDOWN, ID_SIMPLE})
      for (const char *s : {"alpha", "beta", "gamma"}) SendDlgItemMessageA(d, id, id == ID_LIST || id == ID_MULTI ? LB_ADDSTRING : CB_ADDSTRING, 0, (LPARAM)s);
    SendDlgItemMessageA(d, ID_SCROLL, SBM_SETRANGE, 0, 10);
    LvDriverPump(d);
    g_log.clear();
  }
  ~Panel() { DestroyWindow(d); }
  HWND item(int id) const { return GetDlgItem(d, id); }
  void click(int id, int dx = 0, int dy = 0) {
    POINT p = LvDriverCenter(item(id));
    LvDriverClick(p.x + dx, p.y + dy);
  }
  // a point in a list's item, counted from the top of its client area
  void clickListItem(HWND list, int index, bool dbl = false) {
    RECT r;
    SendMessageA(list, LB_GETITEMRECT, index, (LPARAM)&r);
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(list, &p);
    if (dbl) LvDriverDoubleClick(p.x, p.y);
    else LvDriverClick(p.x, p.y);
  }
  void pump() { LvDriverPump(d); }
  HWND d;
};

HWND dropList(HWND combo) {
  // the list of a drop-down combo box is the popup window of class ComboLBox it owns
  HWND found = nullptr;
  for (HWND t = GetTopWindow(nullptr); t; t = GetWindow(t, GW_HWNDNEXT)) {
    char cls[16];
    GetClassNameA(t, cls, sizeof cls);
    if (!strcmp(cls, "ComboLBox") && IsWindowVisible(t)) found = t;
  }
  (void)combo;
  return found;
}

TEST_F(UserControl, NotificationsOfUserActions) {
  struct Case {
    const char *what;
    std::function<void(Panel &)> act;
    std::vector<std::string> expect;
  } cases[] = {
      {"push button click", [](Panel &p) { p.click(ID_PUSH); }, {note("cmd", ID_PUSH, BN_CLICKED)}},
      {"press released outside is no click",
       [](Panel &p) {
         POINT c = LvDriverCenter(p.item(ID_PUSH));
         LvDriverDrag(c.x, c.y, c.x + 200, c.y, 1);
       },
       {}},
      {"space on a focused check box",
       [](Panel &p) {
         SetFocus(p.item(ID_CHECK));
         LvDriverKeyPress(VK_SPACE);
       },
       {note("cmd", ID_CHECK, BN_CLICKED)}},
      {"mnemonic of a push button", [](Panel &) { LvDriverKeyCombo(VK_MENU, 'P'); }, {note("cmd", ID_PUSH, BN_CLICKED)}},
      {"radio click", [](Panel &p) { p.click(ID_RADIO2); }, {note("cmd", ID_RADIO2, BN_CLICKED)}},
      {"typing into an edit",
       [](Panel &p) {
         SetFocus(p.item(ID_EDIT));
         LvDriverType("ab");
       },
       {note("cmd", ID_EDIT, EN_SETFOCUS), note("cmd", ID_EDIT, EN_UPDATE), note("cmd", ID_EDIT, EN_CHANGE),
        note("cmd", ID_EDIT, EN_UPDATE),
        note("cmd", ID_EDIT, EN_CHANGE)}},
      {"leaving an edit",
       [](Panel &p) {
         SetFocus(p.item(ID_EDIT));
         g_log.clear();
         SetFocus(p.item(ID_PUSH));
       },
       {note("cmd", ID_EDIT, EN_KILLFOCUS)}},
      {"a letter into a number edit",
       [](Panel &p) {
         SetFocus(p.item(ID_NUMBER));
         g_log.clear();
         LvDriverType("x");
       },
       {}},
      {"list click", [](Panel &p) { p.clickListItem(p.item(ID_LIST), 1); },
       {note("cmd", ID_LIST, LBN_SETFOCUS), note("cmd", ID_LIST, LBN_SELCHANGE)}},
      {"list double click",
       [](Panel &p) {
         SetFocus(p.item(ID_LIST));
         SendMessageA(p.item(ID_LIST), LB_SETCURSEL, 2, 0);
         g_log.clear();
         p.clickListItem(p.item(ID_LIST), 2, true);
       },
       {note("cmd", ID_LIST, LBN_DBLCLK)}},
      {"list arrow key",
       [](Panel &p) {
         SetFocus(p.item(ID_LIST));
         SendMessageA(p.item(ID_LIST), LB_SETCURSEL, 0, 0);
         g_log.clear();
         LvDriverKeyPress(VK_DOWN);
       },
       {note("cmd", ID_LIST, LBN_SELCHANGE)}},
      {"list selection by message is silent", [](Panel &p) { SendMessageA(p.item(ID_LIST), LB_SETCURSEL, 1, 0); }, {}},
      {"drop-down list: open and choose with the mouse",
       [](Panel &p) {
         p.click(ID_DROPLIST);
         p.pump();
         HWND l = dropList(p.item(ID_DROPLIST));
         ASSERT_TRUE(l);
         p.clickListItem(l, 2);
       },
       {note("cmd", ID_DROPLIST, CBN_SETFOCUS), note("cmd", ID_DROPLIST, CBN_DROPDOWN),
        note("down", ID_DROPLIST, CBN_SELENDOK), note("cmd", ID_DROPLIST, CBN_CLOSEUP),
        note("cmd", ID_DROPLIST, CBN_SELCHANGE)}},
      {"drop-down list: open, move with the keys, choose with Return",
       [](Panel &p) {
         SetFocus(p.item(ID_DROPLIST));
         g_log.clear();
         LvDriverKeyPress(VK_F4);
         LvDriverKeyPress(VK_DOWN);
         LvDriverKeyPress(VK_DOWN);
         LvDriverKeyPress(VK_RETURN);
       },
       {note("cmd", ID_DROPLIST, CBN_DROPDOWN), note("down", ID_DROPLIST, CBN_SELCHANGE),
        note("down", ID_DROPLIST, CBN_SELCHANGE), note("down", ID_DROPLIST, CBN_SELENDOK),
        note("cmd", ID_DROPLIST, CBN_CLOSEUP)}},
      {"drop-down list: open and cancel with Escape",
       [](Panel &p) {
         SetFocus(p.item(ID_DROPLIST));
         g_log.clear();
         LvDriverKeyPress(VK_F4);
         LvDriverKeyPress(VK_DOWN);
         LvDriverKeyPress(VK_ESCAPE);
       },
       // the move is taken back: the selection is the one before the list opened
       {note("cmd", ID_DROPLIST, CBN_DROPDOWN), note("down", ID_DROPLIST, CBN_SELCHANGE),
        note("down", ID_DROPLIST, CBN_SELENDCANCEL), note("cmd", ID_DROPLIST, CBN_CLOSEUP),
        note("cmd", ID_DROPLIST, CBN_SELCHANGE)}},
      {"drop-down list: open with Alt+Down and cancel with Escape",
       [](Panel &p) {
         SetFocus(p.item(ID_DROPLIST));
         g_log.clear();
         LvDriverKeyCombo(VK_MENU, VK_DOWN);
         LvDriverKeyPress(VK_ESCAPE);
       },
       {note("cmd", ID_DROPLIST, CBN_DROPDOWN), note("down", ID_DROPLIST, CBN_SELENDCANCEL),
        note("cmd", ID_DROPLIST, CBN_CLOSEUP)}},
      {"drop-down list: arrow key while closed",
       [](Panel &p) {
         SetFocus(p.item(ID_DROPLIST));
         g_log.clear();
         LvDriverKeyPress(VK_DOWN);
       },
       {note("cmd", ID_DROPLIST, CBN_SELCHANGE)}},
      {"drop-down combo: typing into its edit",
       [](Panel &p) {
         SetFocus(p.item(ID_DROPDOWN));
         g_log.clear();
         LvDriverType("z");
       },
       {note("cmd", ID_DROPDOWN, CBN_EDITUPDATE), note("cmd", ID_DROPDOWN, CBN_EDITCHANGE)}},
      {"simple combo: list click",
       [](Panel &p) {
         HWND list = GetWindow(p.item(ID_SIMPLE), GW_CHILD);
         char cls[16];
         GetClassNameA(list, cls, sizeof cls);
         if (strcmp(cls, "ComboLBox")) list = GetWindow(list, GW_HWNDNEXT);
         p.clickListItem(list, 1);
       },
       {note("cmd", ID_SIMPLE, CBN_SELCHANGE)}},
      {"static with SS_NOTIFY", [](Panel &p) { p.click(ID_STATIC); }, {note("cmd", ID_STATIC, STN_CLICKED)}},
      {"scroll bar arrow",
       [](Panel &p) {
         RECT r;
         GetWindowRect(p.item(ID_SCROLL), &r);
         LvDriverClick((r.left + r.right) / 2, r.bottom - 3);
       },
       {note("vscroll", ID_SCROLL, SB_LINEDOWN), note("vscroll", ID_SCROLL, SB_ENDSCROLL)}},
      {"owner-drawn button", [](Panel &p) { p.click(ID_OWNER); }, {note("cmd", ID_OWNER, BN_CLICKED)}},
  };
  for (auto &c : cases) {
    Panel p;
    c.act(p);
    p.pump();
    std::vector<std::string> got;
    for (auto &l : g_log)
      if (l.rfind("draw", 0) != 0) got.push_back(l);
    EXPECT_EQ(got, c.expect) << c.what;
  }
}

TEST_F(UserControl, ButtonStates) {
  Panel p;
  HWND three = p.item(ID_3STATE);
  std::vector<LRESULT> seen;
  for (int i = 0; i < 4; i++) {
    SendMessageA(three, BM_CLICK, 0, 0);
    seen.push_back(SendMessageA(three, BM_GETCHECK, 0, 0));
  }
  EXPECT_EQ(seen, (std::vector<LRESULT>{BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED, BST_CHECKED}));
  SendMessageA(p.item(ID_CHECK), BM_SETCHECK, BST_INDETERMINATE, 0);
  EXPECT_EQ(SendMessageA(p.item(ID_CHECK), BM_GETCHECK, 0, 0), BST_CHECKED) << "two-state boxes have no third";
  CheckRadioButton(p.d, ID_RADIO1, ID_RADIO2, ID_RADIO1);
  SendMessageA(p.item(ID_RADIO2), BM_CLICK, 0, 0);
  EXPECT_EQ(IsDlgButtonChecked(p.d, ID_RADIO1), 0u) << "an automatic radio button unchecks its group";
  EXPECT_TRUE(GetWindowLongA(p.item(ID_RADIO2), GWL_STYLE) & WS_TABSTOP);
  EXPECT_FALSE(GetWindowLongA(p.item(ID_RADIO1), GWL_STYLE) & WS_TABSTOP);
  EXPECT_EQ(SendMessageA(p.item(ID_PUSH), WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
  SendMessageA(p.item(ID_PUSH), BM_SETSTATE, TRUE, 0);
  EXPECT_TRUE(SendMessageA(p.item(ID_PUSH), BM_GETSTATE, 0, 0) & BST_PUSHED);
}

// An icon static takes the icon's size, whatever it was made with (a template gives 0 x 0),
// unless it centres its image.
TEST_F(UserControl, IconStaticTakesTheIconsSize) {
  Panel p;
  const SIZE icon{GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)};
  for (LONG centred : {LONG(0), LONG(SS_CENTERIMAGE)}) {
    HWND s = CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE | SS_ICON | centred, 5, 5, 0, 0, p.d, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(s, nullptr);
    SendMessageA(s, STM_SETICON, WPARAM(LoadIconA(nullptr, IDI_EXCLAMATION)), 0);
    RECT r{};
    GetClientRect(s, &r);
    EXPECT_EQ(r.right, centred ? 0 : icon.cx);
    EXPECT_EQ(r.bottom, centred ? 0 : icon.cy);
    DestroyWindow(s);
  }
}

TEST_F(UserControl, EditTextSelectionAndLimits) {
  Panel p;
  HWND e = p.item(ID_EDIT);
  SetWindowTextA(e, "hello world");
  DWORD a = 1, b = 1;
  SendMessageA(e, EM_GETSEL, (WPARAM)&a, (LPARAM)&b);
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 0u);
  SendMessageA(e, EM_SETSEL, 6, -1);
  SendMessageA(e, EM_REPLACESEL, TRUE, (LPARAM)"there");
  char buf[64];
  GetWindowTextA(e, buf, sizeof buf);
  EXPECT_STREQ(buf, "hello there");
  EXPECT_TRUE(SendMessageA(e, EM_GETMODIFY, 0, 0));
  EXPECT_TRUE(SendMessageA(e, EM_UNDO, 0, 0));
  GetWindowTextA(e, buf, sizeof buf);
  EXPECT_STREQ(buf, "hello world");

  SendMessageA(e, EM_LIMITTEXT, 8, 0);
  SetWindowTextA(e, "");
  SetFocus(e);
  g_log.clear();
  LvDriverType("0123456789");
  p.pump();
  GetWindowTextA(e, buf, sizeof buf);
  EXPECT_STREQ(buf, "01234567");
  EXPECT_EQ(g_log.back(), note("cmd", ID_EDIT, EN_MAXTEXT));

  LvDriverKeyPress(VK_HOME);
  LvDriverKeyCombo(VK_SHIFT, VK_RIGHT);
  LvDriverKeyCombo(VK_SHIFT, VK_RIGHT);
  LvDriverKeyPress(VK_DELETE);
  LvDriverKeyPress(VK_END);
  LvDriverKeyPress(VK_BACK);
  p.pump();
  GetWindowTextA(e, buf, sizeof buf);
  EXPECT_STREQ(buf, "23456");

  SendMessageA(e, EM_SETREADONLY, TRUE, 0);
  LvDriverType("q");
  p.pump();
  GetWindowTextA(e, buf, sizeof buf);
  EXPECT_STREQ(buf, "23456") << "a read-only edit keeps its text";

  // cut and paste through the clipboard
  SendMessageA(e, EM_SETREADONLY, FALSE, 0);
  SendMessageA(e, EM_SETSEL, 0, 2);
  SendMessageA(e, WM_CUT, 0, 0);
  SendMessageA(e, EM_SETSEL, -1, 0);
  SendMessageA(e, EM_SETSEL, 3, 3);
  SendMessageA(e, WM_PASTE, 0, 0);
  GetWindowTextA(e, buf, sizeof buf);
  EXPECT_STREQ(buf, "45623");
}

TEST_F(UserControl, MultiLineEdit) {
  HWND parent = top("p", 0, 0, 300, 200);
  HWND e = CreateWindowExA(0, "Edit", "one\r\ntwo\r\nthree", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_WANTRETURN,
                           0, 0, 200, 100, parent, (HMENU)5, nullptr, nullptr);
  EXPECT_EQ(SendMessageA(e, EM_GETLINECOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessageA(e, EM_LINEINDEX, 2, 0), 10);
  EXPECT_EQ(SendMessageA(e, EM_LINELENGTH, 10, 0), 5);
  EXPECT_EQ(SendMessageA(e, EM_LINEFROMCHAR, 6, 0), 1);
  char line[16];
  *(WORD *)line = sizeof line;
  EXPECT_EQ(SendMessageA(e, EM_GETLINE, 1, (LPARAM)line), 3);
  line[3] = 0;
  EXPECT_STREQ(line, "two");
  SetFocus(e);
  SendMessageA(e, EM_SETSEL, 3, 3);
  LvDriverKeyPress(VK_RETURN);
  LvDriverType("x");
  pump();
  char buf[64];
  GetWindowTextA(e, buf, sizeof buf);
  EXPECT_STREQ(buf, "one\r\nx\r\ntwo\r\nthree");
  EXPECT_TRUE(SendMessageA(e, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL);
}

TEST_F(UserControl, ListBoxContents) {
  HWND parent = top("p", 0, 0, 300, 200);
  HWND l = CreateWindowExA(0, "ListBox", "", WS_CHILD | WS_VISIBLE | LBS_SORT | LBS_EXTENDEDSEL | WS_VSCROLL, 0, 0,
                           100, 50, parent, (HMENU)7, nullptr, nullptr);
  for (const char *s : {"pear", "Apple", "fig", "banana", "cherry"}) SendMessageA(l, LB_ADDSTRING, 0, (LPARAM)s);
  std::vector<std::string> order;
  char buf[32];
  for (int i = 0; i < SendMessageA(l, LB_GETCOUNT, 0, 0); i++) {
    SendMessageA(l, LB_GETTEXT, i, (LPARAM)buf);
    order.push_back(buf);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"Apple", "banana", "cherry", "fig", "pear"}));
  EXPECT_EQ(SendMessageA(l, LB_FINDSTRING, -1, (LPARAM)"CH"), 2);
  EXPECT_EQ(SendMessageA(l, LB_FINDSTRINGEXACT, -1, (LPARAM)"fi"), LB_ERR);
  EXPECT_EQ(SendMessageA(l, LB_FINDSTRING, 3, (LPARAM)"a"), 0) << "the search wraps around";
  SendMessageA(l, LB_SETITEMDATA, 3, 0xBEEF);
  EXPECT_EQ(SendMessageA(l, LB_GETITEMDATA, 3, 0), 0xBEEF);
  EXPECT_EQ(SendMessageA(l, LB_GETTEXT, 9, (LPARAM)buf), LB_ERR);
  SendMessageA(l, LB_SELITEMRANGEEX, 1, 3);
  EXPECT_EQ(SendMessageA(l, LB_GETSELCOUNT, 0, 0), 3);
  int items[8];
  EXPECT_EQ(SendMessageA(l, LB_GETSELITEMS, 8, (LPARAM)items), 3);
  EXPECT_EQ(items[0], 1);
  EXPECT_EQ(SendMessageA(l, LB_SETCURSEL, 1, 0), LB_ERR) << "not for multiple selection";
  SendMessageA(l, LB_DELETESTRING, 0, 0);
  EXPECT_EQ(SendMessageA(l, LB_GETCOUNT, 0, 0), 4);
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(l, SB_VERT, &si);
  EXPECT_EQ(si.nMax, 3);
  SendMessageA(l, LB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessageA(l, LB_GETCOUNT, 0, 0), 0);
}

// The first row shown never lies past the last full page: a list that grows after its selection
// was made visible in a smaller one (a combo box's list when it drops) shows rows down to its
// end, not the selection alone at its top with empty space below.
TEST_F(UserControl, ListBoxTopRowStaysWithinTheLastPage) {
  HWND parent = top("p", 0, 0, 300, 400);
  HWND l = CreateWindowExA(0, "ListBox", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 0, 0, 100, 10, parent, (HMENU)7,
                           nullptr, nullptr);
  for (int i = 0; i < 9; i++) SendMessageA(l, LB_ADDSTRING, 0, (LPARAM)std::to_string(i).c_str());
  const int ih = (int)SendMessageA(l, LB_GETITEMHEIGHT, 0, 0);
  ASSERT_GT(ih, 0);
  SendMessageA(l, LB_SETCURSEL, 8, 0);
  EXPECT_EQ(SendMessageA(l, LB_GETTOPINDEX, 0, 0), 8) << "one row shown: the selection";
  auto rowsHigh = [&](int rows) {
    RECT w, c;
    GetWindowRect(l, &w);
    GetClientRect(l, &c);
    SetWindowPos(l, nullptr, 0, 0, 100, rows * ih + (w.bottom - w.top - c.bottom), SWP_NOMOVE | SWP_NOZORDER);
  };
  rowsHigh(5);
  EXPECT_EQ(SendMessageA(l, LB_GETTOPINDEX, 0, 0), 4) << "five rows shown: the last five";
  EXPECT_EQ(SendMessageA(l, LB_SETTOPINDEX, 7, 0), 0);
  EXPECT_EQ(SendMessageA(l, LB_GETTOPINDEX, 0, 0), 4) << "scrolled no further than the last page";
  SendMessageA(l, LB_DELETESTRING, 0, 0);
  SendMessageA(l, LB_DELETESTRING, 0, 0);
  EXPECT_EQ(SendMessageA(l, LB_GETTOPINDEX, 0, 0), 2) << "seven left: the last five";
  rowsHigh(12);
  EXPECT_EQ(SendMessageA(l, LB_GETTOPINDEX, 0, 0), 0) << "room for all: from the first";

  // a drop-down list's list, its selection set while closed: dropped, it shows its last rows
  HWND c = CreateWindowExA(0, "ComboBox", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | WS_VSCROLL, 0, 200, 100,
                           6 * ih, parent, (HMENU)8, nullptr, nullptr);
  for (int i = 0; i < 9; i++) SendMessageA(c, CB_ADDSTRING, 0, (LPARAM)std::to_string(i).c_str());
  SendMessageA(c, CB_SETCURSEL, 7, 0);
  SendMessageA(c, CB_SHOWDROPDOWN, TRUE, 0);
  HWND list = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), [](HWND w, LPARAM found) {
    char cls[32] = "";
    GetClassNameA(w, cls, sizeof cls);
    if (!strcmp(cls, "ComboLBox") && IsWindowVisible(w)) *(HWND *)found = w;
    return TRUE;
  }, (LPARAM)&list);
  ASSERT_TRUE(list);
  RECT lc;
  GetClientRect(list, &lc);
  const int shown = lc.bottom / ih;
  ASSERT_GT(shown, 1);
  ASSERT_LT(shown, 9);
  EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 9 - shown) << shown << " rows shown";
  SendMessageA(c, CB_SHOWDROPDOWN, FALSE, 0);
}

std::vector<std::string> g_owner;
LRESULT CALLBACK ownerDrawParent(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_MEASUREITEM) {
    ((MEASUREITEMSTRUCT *)l)->itemHeight = 20;
    g_owner.push_back("measure");
    return TRUE;
  }
  if (m == WM_DRAWITEM) {
    g_owner.push_back("draw " + std::to_string(((DRAWITEMSTRUCT *)l)->itemData));
    return TRUE;
  }
  if (m == WM_DELETEITEM) {
    g_owner.push_back("delete " + std::to_string(((DELETEITEMSTRUCT *)l)->itemData));
    return TRUE;
  }
  if (m == WM_COMPAREITEM) {
    auto *c = (COMPAREITEMSTRUCT *)l;
    return c->itemData1 < c->itemData2 ? -1 : c->itemData1 > c->itemData2 ? 1 : 0;
  }
  return DefWindowProcA(h, m, w, l);
}

TEST_F(UserControl, OwnerDrawnSortedListAsksItsParent) {
  HWND parent = popupWindow("LvOwnerParent", ownerDrawParent, "p", WS_POPUP | WS_VISIBLE, 200, 200);
  g_owner.clear();
  HWND l = CreateWindowExA(0, "ListBox", "", WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_SORT, 0, 0, 100, 100,
                           parent, (HMENU)3, nullptr, nullptr);
  EXPECT_EQ(g_owner, (std::vector<std::string>{"measure"}));
  EXPECT_EQ(SendMessageA(l, LB_GETITEMHEIGHT, 0, 0), 20);
  for (LPARAM v : {30, 10, 20}) SendMessageA(l, LB_ADDSTRING, 0, v);
  EXPECT_EQ(SendMessageA(l, LB_GETITEMDATA, 0, 0), 10) << "sorted through WM_COMPAREITEM";
  g_owner.clear();
  UpdateWindow(l);
  EXPECT_EQ(g_owner, (std::vector<std::string>{"draw 10", "draw 20", "draw 30"}));
  g_owner.clear();
  DestroyWindow(l);
  EXPECT_EQ(g_owner, (std::vector<std::string>{"delete 30", "delete 20", "delete 10"}));
}

TEST_F(UserControl, ComboBoxKeepsItsListAndText) {
  Panel p;
  HWND c = p.item(ID_DROPDOWN);
  EXPECT_EQ(SendMessageA(c, CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), CB_ERR);
  SendMessageA(c, CB_SETCURSEL, 1, 0);
  char buf[32];
  GetWindowTextA(c, buf, sizeof buf);
  EXPECT_STREQ(buf, "beta") << "the edit shows the selection";
  EXPECT_EQ(SendMessageA(c, CB_SELECTSTRING, -1, (LPARAM)"ga"), 2);
  SendMessageA(c, CB_GETLBTEXT, 2, (LPARAM)buf);
  EXPECT_STREQ(buf, "gamma");
  EXPECT_EQ(SendMessageA(c, CB_GETLBTEXTLEN, 0, 0), 5);
  SetWindowTextA(c, "free text");
  GetWindowTextA(c, buf, sizeof buf);
  EXPECT_STREQ(buf, "free text");
  HWND dl = p.item(ID_DROPLIST);
  EXPECT_EQ(SetWindowTextA(dl, "beta"), TRUE);
  EXPECT_EQ(SendMessageA(dl, CB_GETCURSEL, 0, 0), 1);
  RECT r;
  GetWindowRect(dl, &r);
  EXPECT_LT(r.bottom - r.top, 40) << "a drop-down combo box is as high as its field";
  // sizing it sets the dropped list's height; the box keeps its field's
  SetWindowPos(dl, nullptr, 0, 0, 90, 150, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT sized, dropped;
  GetWindowRect(dl, &sized);
  EXPECT_EQ(sized.bottom - sized.top, r.bottom - r.top);
  EXPECT_EQ(sized.right - sized.left, 90);
  SendMessageA(dl, CB_GETDROPPEDCONTROLRECT, 0, (LPARAM)&dropped);
  EXPECT_EQ(dropped.bottom - dropped.top, 150);
  SendMessageA(dl, CB_SHOWDROPDOWN, TRUE, 0);
  EXPECT_TRUE(SendMessageA(dl, CB_GETDROPPEDSTATE, 0, 0));
  SendMessageA(dl, CB_SHOWDROPDOWN, FALSE, 0);
  EXPECT_FALSE(SendMessageA(dl, CB_GETDROPPEDSTATE, 0, 0));
  SendMessageA(dl, CB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessageA(dl, CB_GETCOUNT, 0, 0), 0);
}

namespace {
std::string g_readAtDestroy;
INT_PTR CALLBACK readsAtDestroyProc(HWND d, UINT m, WPARAM, LPARAM) {
  if (m == WM_DESTROY) {
    char buf[32] = "";
    GetDlgItemTextA(d, ID_DROPLIST, buf, sizeof buf);
    g_readAtDestroy = buf;
    g_readAtDestroy += "/" + std::to_string(SendDlgItemMessageA(d, ID_DROPLIST, CB_GETCURSEL, 0, 0));
  }
  return FALSE;
}
}  // namespace

// A dialog that keeps its choices when it goes reads its drop-down lists while it is destroyed:
// their lists are still there (they belong to their combo boxes, not to the dialog).
TEST_F(UserControl, ADropDownListIsReadWhileItsDialogIsDestroyed) {
  DlgBuilder b(WS_POPUP | WS_VISIBLE | WS_BORDER, 0, 0, 200, 100, "settings");
  b.item(0x85, "", ID_DROPLIST, CBS_DROPDOWNLIST | WS_TABSTOP, 10, 10, 80, 60);
  HWND d = CreateDialogIndirectParamA(nullptr, b.get(), nullptr, readsAtDestroyProc, 0);
  ASSERT_TRUE(d);
  for (const char *s : {"Arial", "Courier New", "Times"}) SendDlgItemMessageA(d, ID_DROPLIST, CB_ADDSTRING, 0, (LPARAM)s);
  SendDlgItemMessageA(d, ID_DROPLIST, CB_SETCURSEL, 1, 0);
  g_readAtDestroy.clear();
  DestroyWindow(d);
  EXPECT_EQ(g_readAtDestroy, "Courier New/1");
}

// A combo box's scroll-bar styles are its list's: the field keeps its whole width (a dialog's
// drop-down list with WS_VSCROLL showed a scroll bar beside its arrow, cutting "NEW" to "NEV").
TEST_F(UserControl, ComboBoxFieldShowsNoScrollBar) {
  HWND parent = top("combos", 0, 0, 300, 200);
  for (DWORD type : {DWORD(CBS_DROPDOWNLIST), DWORD(CBS_DROPDOWN)}) {
    HWND plain = CreateWindowExA(0, "ComboBox", "", WS_CHILD | WS_VISIBLE | type, 0, 0, 80, 100, parent, (HMENU)1,
                                 nullptr, nullptr);
    HWND scrolled = CreateWindowExA(0, "ComboBox", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | type, 0, 40,
                                    80, 100, parent, (HMENU)2, nullptr, nullptr);
    ASSERT_TRUE(plain && scrolled);
    RECT a, b;
    GetClientRect(plain, &a);
    GetClientRect(scrolled, &b);
    EXPECT_EQ(b.right - b.left, a.right - a.left) << "type " << type;
    EXPECT_EQ(b.bottom - b.top, a.bottom - a.top) << "type " << type;
    SendMessageA(scrolled, CB_SHOWDROPDOWN, TRUE, 0);
    EXPECT_TRUE(SendMessageA(scrolled, CB_GETDROPPEDSTATE, 0, 0));
    SendMessageA(scrolled, CB_SHOWDROPDOWN, FALSE, 0);
    DestroyWindow(plain);
    DestroyWindow(scrolled);
  }
}

// A drop-down list scrolls with the wheel and with its own scroll bar and stays open (a press
// on the bar closed it, the wheel went past it to the dialog), and the bar's thumb stands
// where the top item is: at the top for the first, at the bottom for the last page.
TEST_F(UserControl, DroppedListScrollsByWheelAndBar) {
  HWND parent = top("combos", 0, 0, 300, 300);
  HWND cb = CreateWindowExA(0, "ComboBox", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, 10, 10, 120,
                            150, parent, (HMENU)1, nullptr, nullptr);
  ASSERT_TRUE(cb);
  const int n = 30;
  for (int i = 0; i < n; i++) SendMessageA(cb, CB_ADDSTRING, 0, (LPARAM)("item " + std::to_string(100 + i)).c_str());
  pump();
  POINT c = LvDriverCenter(cb);
  LvDriverClick(c.x, c.y);
  pump();
  HWND l = dropList(cb);
  ASSERT_TRUE(l && SendMessageA(cb, CB_GETDROPPEDSTATE, 0, 0));
  RECT cr, wr;
  GetClientRect(l, &cr);
  GetWindowRect(l, &wr);
  const int vis = cr.bottom / (int)SendMessageA(l, LB_GETITEMHEIGHT, 0, 0);
  ASSERT_GT(n, vis + 6);
  // the bar, in screen and in window coordinates
  const int sbw = GetSystemMetrics(SM_CXVSCROLL);
  POINT bar{cr.right + sbw / 2, 0};
  ClientToScreen(l, &bar);
  POINT org{0, 0};
  ClientToScreen(l, &org);
  const int barTop = org.y, barBottom = org.y + cr.bottom;
  const POINT mid = LvDriverCenter(l);
  auto shade = [&](int screenY) { return LvGetWindowSurfacePixel(l, bar.x - wr.left, screenY - wr.top); };
  const COLORREF thumb = GetSysColor(COLOR_BTNFACE);
  struct Case {
    const char *what;
    std::function<void()> act;
    int top;
  } cases[] = {
      {"wheel down a notch", [&] { LvDriverWheel(-WHEEL_DELTA, mid.x, mid.y); }, 3},
      {"wheel up a notch", [&] { LvDriverWheel(WHEEL_DELTA, mid.x, mid.y); }, 0},
      {"the bar's down arrow", [&] { LvDriverClick(bar.x, barBottom - sbw / 2); }, 1},
      {"the bar's track below the thumb", [&] { LvDriverClick(bar.x, barBottom - sbw - 3); }, 1 + vis},
      {"the bar's up arrow", [&] { LvDriverClick(bar.x, barTop + sbw / 2); }, vis},
      {"End", [] { LvDriverKeyPress(VK_END); }, n - vis},
      {"Home", [] { LvDriverKeyPress(VK_HOME); }, 0},
  };
  for (auto &k : cases) {
    k.act();
    pump();
    EXPECT_TRUE(SendMessageA(cb, CB_GETDROPPEDSTATE, 0, 0)) << k.what;
    EXPECT_EQ(SendMessageA(l, LB_GETTOPINDEX, 0, 0), k.top) << k.what;
    EXPECT_EQ(GetScrollPos(l, SB_VERT), k.top) << k.what;
    if (k.top == 0 || k.top == n - vis) {
      // just inside the track at either end: the thumb at the end the top item says
      const bool first = k.top == 0;
      EXPECT_EQ(shade(barTop + sbw + 4) == thumb, first) << k.what;
      EXPECT_EQ(shade(barBottom - sbw - 5) == thumb, !first) << k.what;
    }
  }
  LvDriverKeyPress(VK_ESCAPE);
  pump();
  EXPECT_FALSE(SendMessageA(cb, CB_GETDROPPEDSTATE, 0, 0));
}

TEST_F(UserControl, ScrollInfoIsClamped) {
  HWND h = top("s", 0, 0, 200, 200);
  struct Case {
    int mn, mx;
    UINT page;
    int pos, expectPos;
    UINT expectPage;
    bool bar;
  } cases[] = {
      {0, 100, 10, 50, 50, 10, true}, {0, 100, 10, 95, 91, 10, true}, {0, 100, 0, 150, 100, 0, true},
      {0, 100, 200, 5, 0, 101, false}, {10, 5, 0, 0, 10, 0, false}, {-50, 50, 0, -60, -50, 0, true},
  };
  for (auto &c : cases) {
    SCROLLINFO si{sizeof si, SIF_ALL, c.mn, c.mx, c.page, c.pos, 0};
    EXPECT_EQ(SetScrollInfo(h, SB_VERT, &si, TRUE), c.expectPos);
    SCROLLINFO got{sizeof got, SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(h, SB_VERT, &got);
    EXPECT_EQ(got.nPos, c.expectPos);
    EXPECT_EQ(got.nPage, c.expectPage);
    EXPECT_EQ((GetWindowLongA(h, GWL_STYLE) & WS_VSCROLL) != 0, c.bar) << "a range that needs no bar hides it";
  }
  SetScrollRange(h, SB_HORZ, 0, 20, FALSE);
  EXPECT_EQ(SetScrollPos(h, SB_HORZ, 7, FALSE), 0);
  EXPECT_EQ(GetScrollPos(h, SB_HORZ), 7);
  RECT rc;
  GetClientRect(h, &rc);
  EXPECT_EQ(rc.bottom, 200 - GetSystemMetrics(SM_CYHSCROLL));
}

LRESULT CALLBACK scrollOwner(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_HSCROLL) g_log.push_back(note("hscroll", 0, LOWORD(w)) + " " + std::to_string(HIWORD(w)));
  return DefWindowProcA(h, m, w, l);
}

TEST_F(UserControl, WindowScrollBarThumbDrag) {
  HWND h = popupWindow("LvScrollOwner", scrollOwner, "s", WS_POPUP | WS_VISIBLE | WS_HSCROLL, 216, 100);
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 100, 0, 0, 0};
  SetScrollInfo(h, SB_HORZ, &si, TRUE);
  g_log.clear();
  // the bar is 216 wide: arrows of 16, a thumb of 16 at 16..32, a track of 168 for 0..100
  LvDriverDrag(24, 92, 24 + 84, 92, 1);
  pump();
  EXPECT_EQ(g_log, (std::vector<std::string>{"hscroll 0 5 50", "hscroll 0 4 50", "hscroll 0 8 0"}));
  g_log.clear();
  LvDriverClick(210, 92);
  LvDriverClick(150, 92);
  pump();
  EXPECT_EQ(g_log, (std::vector<std::string>{"hscroll 0 1 0", "hscroll 0 8 0", "hscroll 0 3 0", "hscroll 0 8 0"}));
}

}  // namespace

namespace {
// The screen point of the edit's text at character n: the middle of the character (the text
// starts 2 pixels into the client area).
POINT editPointAt(HWND e, int n, bool middle = true) {
  char t[128] = {};
  GetWindowTextA(e, t, sizeof t);
  HDC dc = GetDC(e);
  SelectObject(dc, (HFONT)SendMessageA(e, WM_GETFONT, 0, 0));
  SIZE a{}, b{};
  GetTextExtentPoint32A(dc, t, n, &a);
  GetTextExtentPoint32A(dc, t, n + 1, &b);
  ReleaseDC(e, dc);
  RECT rc;
  GetClientRect(e, &rc);
  POINT p{2 + (middle ? (a.cx + b.cx) / 2 : a.cx), rc.bottom / 2};
  ClientToScreen(e, &p);
  return p;
}
std::pair<int, int> editSel(HWND e) {
  DWORD a = 0, b = 0;
  SendMessageA(e, EM_GETSEL, (WPARAM)&a, (LPARAM)&b);
  return {(int)a, (int)b};
}
}  // namespace

// What the mouse and Ctrl+A do to an edit's caret and selection, in a dialog that is not the
// active window (the first click activates it) and in one that is.
TEST_F(UserControl, EditMouseAndSelectAll) {
  Panel p;
  HWND e = p.item(ID_EDIT);
  SetWindowTextA(e, "ab cd ef");
  HWND other = top("other", 400, 300, 100, 80);
  SetActiveWindow(other);
  p.pump();
  ASSERT_NE(GetActiveWindow(), p.d);

  // a click lands the caret between the characters clicked: "ab c|d ef" (right half of 'c'
  // rounds up to after it, left half of 'd' to before it)
  POINT c = editPointAt(e, 4, false);
  LvDriverClick(c.x + 1, c.y);
  p.pump();
  EXPECT_EQ(GetFocus(), e);
  EXPECT_EQ(editSel(e), std::make_pair(4, 4)) << "first click, dialog inactive";
  POINT f = editPointAt(e, 7);
  LvDriverClick(f.x + 2, f.y);
  p.pump();
  EXPECT_EQ(editSel(e), std::make_pair(8, 8)) << "right half of the last character";

  // a drag selects from where it started to where it ends
  POINT from = editPointAt(e, 1, false), to = editPointAt(e, 5, false);
  LvDriverDrag(from.x + 1, from.y, to.x + 1, to.y, 4);
  p.pump();
  EXPECT_EQ(editSel(e), std::make_pair(1, 5));

  // a double click takes the word
  POINT w = editPointAt(e, 4);
  LvDriverDoubleClick(w.x, w.y);
  p.pump();
  EXPECT_EQ(editSel(e), std::make_pair(3, 5));

  // Ctrl+A selects everything; what is typed then replaces it
  LvDriverKeyCombo(VK_CONTROL, 'A');
  p.pump();
  EXPECT_EQ(editSel(e), std::make_pair(0, 8));
  LvDriverType("x");
  p.pump();
  char buf[32];
  GetWindowTextA(e, buf, sizeof buf);
  EXPECT_STREQ(buf, "x");

  // a character of two bytes ("\xC3\xA9", e acute) is one step for the caret, the mouse, the
  // keys that delete and a word's letter
  SetWindowTextA(e, "x\xC3\xA9 y");
  for (int dx : {-2, 0, 2}) {
    POINT m = editPointAt(e, 1);
    LvDriverClick(m.x + dx, m.y);
    p.pump();
    int at = editSel(e).second;
    EXPECT_TRUE(at == 1 || at == 3) << "the click " << dx << " from the middle of the character put the caret at " << at;
  }
  LvDriverKeyPress(VK_END);
  LvDriverKeyPress(VK_LEFT);
  LvDriverKeyPress(VK_LEFT);
  p.pump();
  EXPECT_EQ(editSel(e), std::make_pair(3, 3));
  LvDriverKeyPress(VK_LEFT);
  p.pump();
  EXPECT_EQ(editSel(e), std::make_pair(1, 1));
  LvDriverKeyPress(VK_DELETE);
  p.pump();
  GetWindowTextA(e, buf, sizeof buf);
  EXPECT_STREQ(buf, "x y");
  SetWindowTextA(e, "x\xC3\xA9 y");
  SendMessageA(e, EM_SETSEL, 3, 3);
  LvDriverKeyPress(VK_BACK);
  p.pump();
  GetWindowTextA(e, buf, sizeof buf);
  EXPECT_STREQ(buf, "x y");
  SetWindowTextA(e, "x\xC3\xA9 y");
  POINT m = editPointAt(e, 0);
  LvDriverDoubleClick(m.x, m.y);
  p.pump();
  EXPECT_EQ(editSel(e), std::make_pair(0, 3));
  DestroyWindow(other);
}

namespace {
// The caret's place after Ctrl+Left or Ctrl+Right (with Shift: the selection it makes).
struct WordMove {
  const char *text;
  int from;
  UINT vk;
  bool shift;
  int selFrom, selTo;
};
void pressWordMove(const WordMove &c) {
  if (c.shift) LvDriverKey(VK_SHIFT, TRUE);
  LvDriverKeyCombo(VK_CONTROL, c.vk);
  if (c.shift) LvDriverKey(VK_SHIFT, FALSE);
}
}  // namespace

// Ctrl+Left and Ctrl+Right go to the start of the previous or next word in single- and
// multi-line edits: blanks go with the word before them, a run of marks is a word of its own,
// a line's end is a stop, a character of two bytes is one letter.
TEST_F(UserControl, EditCtrlArrowsMoveByWords) {
  const WordMove cases[] = {
      {"hello world", 0, VK_RIGHT, false, 6, 6},
      {"hello world", 6, VK_RIGHT, false, 11, 11},
      {"hello world", 2, VK_RIGHT, false, 6, 6},
      {"hello world", 11, VK_LEFT, false, 6, 6},
      {"hello world", 8, VK_LEFT, false, 6, 6},
      {"hello world", 6, VK_LEFT, false, 0, 0},
      {"hello world", 0, VK_LEFT, false, 0, 0},
      {"hello world", 0, VK_RIGHT, true, 0, 6},
      {"hello world", 11, VK_LEFT, true, 6, 11},
      {"x += 1;", 0, VK_RIGHT, false, 2, 2},
      {"x += 1;", 2, VK_RIGHT, false, 5, 5},
      {"x += 1;", 5, VK_RIGHT, false, 6, 6},
      {"x += 1;", 7, VK_LEFT, false, 6, 6},
      {"x += 1;", 5, VK_LEFT, false, 2, 2},
      {"caf\xC3\xA9 bar", 0, VK_RIGHT, false, 6, 6},
      {"caf\xC3\xA9 bar", 9, VK_LEFT, false, 6, 6},
      {"caf\xC3\xA9 bar", 6, VK_LEFT, false, 0, 0},
      {"\xC3\xA9t\xC3\xA9", 0, VK_RIGHT, false, 5, 5},
      {"ab\r\n  cd", 0, VK_RIGHT, false, 2, 2},
      {"ab\r\n  cd", 2, VK_RIGHT, false, 6, 6},
      {"ab\r\n  cd", 6, VK_LEFT, false, 2, 2},
      {"ab\r\n  cd", 2, VK_LEFT, false, 0, 0},
  };
  Panel p;
  HWND single = p.item(ID_EDIT);
  HWND multi = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_WANTRETURN, 0, 120, 200, 60,
                               p.d, (HMENU)99, nullptr, nullptr);
  for (const WordMove &c : cases)
    for (HWND e : {single, multi}) {
      if (e == single && strchr(c.text, '\n')) continue;
      SetWindowTextA(e, c.text);
      SetFocus(e);
      SendMessageA(e, EM_SETSEL, c.from, c.from);
      pressWordMove(c);
      p.pump();
      EXPECT_EQ(editSel(e), std::make_pair(c.selFrom, c.selTo))
          << (e == single ? "single" : "multi") << "-line \"" << c.text << "\" from " << c.from << " Ctrl+"
          << (c.vk == VK_LEFT ? "Left" : "Right") << (c.shift ? " with Shift" : "");
    }
}

// A byte that starts no whole UTF-8 sequence (a Latin-1 byte of a name that is no UTF-8) is a
// character of its own for the arrows and Backspace, as the drawing shows it, never a part of
// the letter before it; a whole sequence stays one step.
TEST_F(UserControl, EditStepsOverBytesThatAreNoUtf8OneAtATime) {
  const struct {
    const char *text;
    int from;
    UINT vk;
    int caret;            // after the key
    const char *after;    // the text after it
  } cases[] = {
      {"a\xB4" "b", 0, VK_RIGHT, 1, "a\xB4" "b"},
      {"a\xB4" "b", 1, VK_RIGHT, 2, "a\xB4" "b"},
      {"a\xB4" "b", 2, VK_LEFT, 1, "a\xB4" "b"},
      {"a\xB4" "b", 1, VK_LEFT, 0, "a\xB4" "b"},
      {"x\xA9", 2, VK_BACK, 1, "x"},
      {"M\xFCller", 1, VK_RIGHT, 2, "M\xFCller"},
      {"\xC3\xA9\xA9", 0, VK_RIGHT, 2, "\xC3\xA9\xA9"},
      {"\xC3\xA9\xA9", 3, VK_BACK, 2, "\xC3\xA9"},
      {"\xC3\xA9\xA9", 2, VK_BACK, 0, "\xA9"},
      {"\xE2\x82" "x", 0, VK_RIGHT, 1, "\xE2\x82" "x"},
  };
  Panel p;
  HWND e = p.item(ID_EDIT);
  for (const auto &c : cases) {
    SetWindowTextA(e, c.text);
    SetFocus(e);
    SendMessageA(e, EM_SETSEL, c.from, c.from);
    LvDriverKeyPress(c.vk);
    p.pump();
    char buf[32] = "";
    GetWindowTextA(e, buf, sizeof buf);
    EXPECT_EQ(editSel(e), std::make_pair(c.caret, c.caret)) << "\"" << c.text << "\" from " << c.from << " key " << c.vk;
    EXPECT_STREQ(buf, c.after) << "\"" << c.text << "\" from " << c.from << " key " << c.vk;
  }
}

namespace {
// An edit, then Ctrl+Z twice. In `keys` '\b' is Backspace, '\x7f' Delete, '\x16' Ctrl+V, '\x18'
// Ctrl+X, '\x02' Home and '\r' Enter; the other characters are typed.
struct UndoCase {
  const char *text;
  int selFrom, selTo;  // before the keys
  const char *keys;
  const char *edited;  // after them
  const char *undone;  // after the first Ctrl+Z, which leaves undoFrom..undoTo selected
  int undoFrom, undoTo;
};
void pressUndoKeys(const char *keys) {
  for (const char *k = keys; *k; k++) switch (*k) {
      case '\b': LvDriverKeyPress(VK_BACK); break;
      case '\x7f': LvDriverKeyPress(VK_DELETE); break;
      case '\x16': LvDriverKeyCombo(VK_CONTROL, 'V'); break;
      case '\x18': LvDriverKeyCombo(VK_CONTROL, 'X'); break;
      case '\x02': LvDriverKeyPress(VK_HOME); break;
      case '\r': LvDriverKeyPress(VK_RETURN); break;
      default: {
        char one[2] = {*k, 0};
        LvDriverType(one);
      }
    }
}
std::string editText(HWND e) {
  char buf[128] = {};
  GetWindowTextA(e, buf, sizeof buf);
  return buf;
}
}  // namespace

// Ctrl+Z takes back the last whole edit, a run of typing, of Backspace or of Delete, a paste or
// a cut, and brings back what it took away selected; a second Ctrl+Z takes the undo back.
TEST_F(UserControl, EditUndoTakesBackTheWholeEdit) {
  const UndoCase cases[] = {
      {"", 0, 0, "hello world", "hello world", "", 0, 0},
      {"abc", 3, 3, "def\b\b", "abcd", "abcdef", 4, 6},          // the Backspace run, not the typing
      {"abcdef", 1, 1, "\x7f\x7f\x7f", "aef", "abcdef", 1, 4},   // the Delete run
      {"hello", 0, 5, "bye", "bye", "hello", 0, 5},              // typing over a selection
      {"ab", 2, 2, "cd\x16", "abcdXY", "abcd", 4, 4},            // the paste, not the typing
      {"ab", 2, 2, "\x16""cd", "abXYcd", "abXY", 4, 4},          // the typing, not the paste
      {"one two", 3, 7, "\x18", "one", "one two", 3, 7},         // the cut
      {"abc", 3, 3, "x\x02y", "yabcx", "abcx", 0, 0},            // typing elsewhere is a new run
      {"abc", 3, 3, "x\b", "abc", "abcx", 3, 4},
  };
  Panel p;
  HWND single = p.item(ID_EDIT);
  HWND multi = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_WANTRETURN, 0, 120, 200, 60,
                               p.d, (HMENU)99, nullptr, nullptr);
  for (const UndoCase &c : cases)
    for (HWND e : {single, multi}) {
      ASSERT_TRUE(OpenClipboard(p.d));
      EmptyClipboard();
      HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, 3);
      memcpy(GlobalLock(g), "XY", 3);
      GlobalUnlock(g);
      SetClipboardData(CF_TEXT, g);
      CloseClipboard();
      SetWindowTextA(e, c.text);
      SetFocus(e);
      SendMessageA(e, EM_SETSEL, c.selFrom, c.selTo);
      EXPECT_FALSE(SendMessageA(e, EM_CANUNDO, 0, 0)) << "a new text has nothing to undo";
      pressUndoKeys(c.keys);
      p.pump();
      std::string what = std::string(e == single ? "single" : "multi") + "-line \"" + c.text + "\"";
      ASSERT_EQ(editText(e), c.edited) << what;
      EXPECT_TRUE(SendMessageA(e, EM_CANUNDO, 0, 0)) << what;
      LvDriverKeyCombo(VK_CONTROL, 'Z');
      p.pump();
      EXPECT_EQ(editText(e), c.undone) << what << ", undone";
      EXPECT_EQ(editSel(e), std::make_pair(c.undoFrom, c.undoTo)) << what << ", undone";
      LvDriverKeyCombo(VK_CONTROL, 'Z');
      p.pump();
      EXPECT_EQ(editText(e), c.edited) << what << ", the undo undone";
    }

  // Enter goes with the typing around it; a buffer emptied leaves nothing to undo
  SetWindowTextA(multi, "");
  SetFocus(multi);
  pressUndoKeys("ab\rcd");
  LvDriverKeyCombo(VK_CONTROL, 'Z');
  p.pump();
  EXPECT_EQ(editText(multi), "");
  pressUndoKeys("ef");
  p.pump();
  SendMessageA(multi, EM_EMPTYUNDOBUFFER, 0, 0);
  EXPECT_FALSE(SendMessageA(multi, EM_CANUNDO, 0, 0));
  LvDriverKeyCombo(VK_CONTROL, 'Z');
  p.pump();
  EXPECT_EQ(editText(multi), "ef");
}

// Text the user selects is what a middle click in an edit pastes, where it clicks; a password's
// selection is never offered, and a read-only edit takes nothing.
TEST_F(UserControl, MiddleClickPastesTheTextSelectedLast) {
  Panel p;
  HWND single = p.item(ID_EDIT);
  HWND other = top("other", 600, 0, 300, 200);
  HWND multi = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_WANTRETURN, 0, 0, 200, 20,
                               other, (HMENU)99, nullptr, nullptr);
  HWND secret = CreateWindowExA(0, "Edit", "secret", WS_CHILD | WS_VISIBLE | ES_PASSWORD, 0, 100, 100, 20, other,
                                (HMENU)98, nullptr, nullptr);
  SetWindowTextA(single, "ab cd ef");
  SetWindowTextA(multi, "12");
  POINT from = editPointAt(single, 3, false), to = editPointAt(single, 5, false);
  LvDriverDrag(from.x + 1, from.y, to.x + 1, to.y, 4);
  p.pump();
  ASSERT_EQ(editSel(single), std::make_pair(3, 5));
  POINT at = editPointAt(multi, 1, false);
  LvDriverMouseButton(2, TRUE, at.x + 1, at.y);
  LvDriverMouseButton(2, FALSE, at.x + 1, at.y);
  p.pump();
  EXPECT_EQ(editText(multi), "1cd2");
  EXPECT_EQ(GetFocus(), multi);
  EXPECT_EQ(editSel(multi), std::make_pair(3, 3)) << "the caret after what was pasted";
  EXPECT_EQ(editText(single), "ab cd ef") << "the selection itself stays";

  // keys select too; a password's selection is not offered
  SetFocus(multi);
  SendMessageA(multi, EM_SETSEL, 0, 0);
  LvDriverKey(VK_SHIFT, TRUE);
  LvDriverKeyPress(VK_RIGHT);
  LvDriverKey(VK_SHIFT, FALSE);
  p.pump();
  SetFocus(secret);
  LvDriverKeyCombo(VK_CONTROL, 'A');
  p.pump();
  SetWindowTextA(single, "");
  POINT s = editPointAt(single, 0, false);
  LvDriverMouseButton(2, TRUE, s.x, s.y);
  LvDriverMouseButton(2, FALSE, s.x, s.y);
  p.pump();
  EXPECT_EQ(editText(single), "1");

  SendMessageA(single, EM_SETREADONLY, TRUE, 0);
  LvDriverMouseButton(2, TRUE, s.x, s.y);
  LvDriverMouseButton(2, FALSE, s.x, s.y);
  p.pump();
  EXPECT_EQ(editText(single), "1") << "a read-only edit keeps its text";
  DestroyWindow(other);
}

namespace {
// An edit watched from a subclass, as a program would: the menu it opens (its items' labels,
// and their states as the items' letters U T C P D A, "-" for one grayed), the keys pressed
// once the menu waits, and whether the subclass answers WM_CONTEXTMENU itself.
WNDPROC g_menuEditBase;
std::string g_menuLabels, g_menuStates;
std::vector<UINT> g_menuKeys;
bool g_ownMenu;
LRESULT CALLBACK menuWatchProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_CONTEXTMENU:
      if (g_ownMenu) {
        g_menuStates = "own";
        return 0;
      }
      break;
    case WM_INITMENUPOPUP: {
      HMENU menu = (HMENU)w;
      g_menuLabels.clear();
      g_menuStates.clear();
      for (int i = 0; i < GetMenuItemCount(menu); i++) {
        UINT st = GetMenuState(menu, i, MF_BYPOSITION);
        char text[64] = {};
        GetMenuStringA(menu, i, text, sizeof text, MF_BYPOSITION);
        g_menuLabels += std::string(i ? "|" : "") + ((st & MF_SEPARATOR) ? "-" : text);
        if (st & MF_SEPARATOR) continue;
        const char *amp = strchr(text, '&');
        g_menuStates += (st & MF_GRAYED) ? '-' : (char)toupper((unsigned char)(amp ? amp[1] : '?'));
      }
      break;
    }
    case WM_ENTERIDLE: {
      std::vector<UINT> keys;
      keys.swap(g_menuKeys);
      for (UINT k : keys) LvDriverKeyPress(k);
      break;
    }
  }
  return CallWindowProcA(g_menuEditBase, h, m, w, l);
}
void watchMenu(HWND e) { g_menuEditBase = (WNDPROC)SetWindowLongPtrA(e, GWLP_WNDPROC, (LONG_PTR)menuWatchProc); }
void putOnClipboard(HWND owner, const char *text) {
  ASSERT_TRUE(OpenClipboard(owner));
  EmptyClipboard();
  if (text) {
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, strlen(text) + 1);
    memcpy(GlobalLock(g), text, strlen(text) + 1);
    GlobalUnlock(g);
    SetClipboardData(CF_TEXT, g);
  }
  CloseClipboard();
}
std::string clipboardText(HWND owner) {
  std::string s;
  if (!OpenClipboard(owner)) return s;
  if (HANDLE g = GetClipboardData(CF_TEXT)) {
    s = (const char *)GlobalLock(g);
    GlobalUnlock(g);
  }
  CloseClipboard();
  return s;
}
enum MenuWay { RIGHT_CLICK, SHIFT_F10, MENU_KEY };
void openEditMenu(HWND e, MenuWay how) {
  if (how == RIGHT_CLICK) {
    POINT at = editPointAt(e, 0, false);
    LvDriverMouseButton(1, TRUE, at.x + 1, at.y);  // the right button
    LvDriverMouseButton(1, FALSE, at.x + 1, at.y);
  } else if (how == SHIFT_F10) {
    LvDriverKeyCombo(VK_SHIFT, VK_F10);
  } else {
    LvDriverKeyPress(VK_APPS);
  }
}
}  // namespace

// A right click in an edit, Shift+F10 or the menu key opens the edit's own menu, each item
// enabled where it applies; the field takes the focus first. A subclass that answers
// WM_CONTEXTMENU itself keeps the edit's menu away.
TEST_F(UserControl, EditMenuOffersWhatAppliesHere) {
  struct Case {
    const char *name;
    MenuWay how;
    LONG style;         // besides the panel edit's own
    const char *text;
    int selFrom, selTo;
    bool typed;         // a letter typed first: something to undo
    const char *clip;   // the clipboard's text, or none
    bool own;           // the subclass answers WM_CONTEXTMENU
    const char *states;
  } cases[] = {
      {"an empty field, nothing to paste", RIGHT_CLICK, 0, "", 0, 0, false, nullptr, false, "------"},
      {"text, none selected", RIGHT_CLICK, 0, "abc", 1, 1, false, nullptr, false, "-----A"},
      {"a selection and text to paste", RIGHT_CLICK, 0, "abc", 0, 2, false, "XY", false, "-TCPDA"},
      {"after typing", SHIFT_F10, 0, "abc", 3, 3, true, "XY", false, "U--P-A"},
      {"by the menu key", MENU_KEY, 0, "abc", 0, 3, false, nullptr, false, "-TC-DA"},
      {"read-only", RIGHT_CLICK, ES_READONLY, "abc", 0, 2, false, "XY", false, "--C--A"},
      {"a password", RIGHT_CLICK, ES_PASSWORD, "abc", 0, 2, false, "XY", false, "---PDA"},
      {"the subclass's own menu", RIGHT_CLICK, 0, "abc", 0, 2, false, "XY", true, "own"},
  };
  Panel p;
  HWND other = p.item(ID_NUMBER);
  for (const Case &c : cases) {
    HWND e = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER | c.style, 10, 130, 120, 20, p.d,
                             (HMENU)97, nullptr, nullptr);
    watchMenu(e);
    SetWindowTextA(e, c.text);
    putOnClipboard(p.d, c.clip);
    SetFocus(c.how == RIGHT_CLICK ? other : e);
    if (c.typed) {
      SendMessageA(e, EM_SETSEL, c.selTo, c.selTo);
      LvDriverType("d");
      p.pump();
    }
    SendMessageA(e, EM_SETSEL, c.selFrom, c.selTo);
    g_menuLabels.clear();
    g_menuStates.clear();
    g_ownMenu = c.own;
    g_menuKeys = {VK_ESCAPE};
    openEditMenu(e, c.how);
    p.pump();
    EXPECT_EQ(g_menuStates, c.states) << c.name;
    if (!c.own) {
      EXPECT_EQ(g_menuLabels, "&Undo|-|Cu&t|&Copy|&Paste|&Delete|-|Select &All") << c.name;
      EXPECT_EQ(GetFocus(), e) << c.name << ": the field takes the focus";
    }
    g_menuKeys.clear();
    DestroyWindow(e);
  }
}

// An item chosen from the menu does what the message of its name does, and the parent hears
// of the change as of one typed.
TEST_F(UserControl, EditMenuChoiceEditsAndNotifies) {
  struct Case {
    const char *name;
    UINT key;  // the item's letter
    const char *text;
    int selFrom, selTo;
    const char *edited;
    int editFrom, editTo;
    const char *clip;  // the clipboard after
    bool changes;
  } cases[] = {
      {"Cut", 'T', "one two", 3, 7, "one", 3, 3, " two", true},
      {"Copy", 'C', "one two", 0, 3, "one two", 0, 3, "one", false},
      {"Paste", 'P', "one two", 3, 7, "oneXY", 5, 5, "XY", true},
      {"Delete", 'D', "one two", 0, 4, "two", 0, 0, "XY", true},
      {"Select All", 'A', "one two", 2, 2, "one two", 0, 7, "XY", false},
      {"Undo", 'U', "one", 3, 3, "one", 3, 3, "XY", true},  // takes back the "s" typed
  };
  Panel p;
  HWND e = p.item(ID_EDIT);
  watchMenu(e);
  g_ownMenu = false;
  for (const Case &c : cases) {
    putOnClipboard(p.d, "XY");
    SetWindowTextA(e, c.text);
    SetFocus(e);
    if (c.key == 'U') {
      SendMessageA(e, EM_SETSEL, 3, 3);
      LvDriverType("s");
    }
    SendMessageA(e, EM_SETSEL, c.selFrom, c.selTo);
    p.pump();
    g_log.clear();
    g_menuKeys = {c.key};
    openEditMenu(e, RIGHT_CLICK);
    p.pump();
    EXPECT_EQ(editText(e), c.edited) << c.name;
    EXPECT_EQ(editSel(e), std::make_pair(c.editFrom, c.editTo)) << c.name;
    EXPECT_EQ(clipboardText(p.d), c.clip) << c.name;
    const bool told = std::find(g_log.begin(), g_log.end(), note("cmd", ID_EDIT, EN_CHANGE)) != g_log.end();
    EXPECT_EQ(told, c.changes) << c.name << ": EN_CHANGE";
  }
  g_menuKeys.clear();
}

namespace {
SCROLLINFO barInfo(HWND h, int bar) {
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  GetScrollInfo(h, bar, &si);
  return si;
}
// The line of the character a click at the client point (x, y) lands on.
int lineClicked(HWND e, int x, int y) {
  POINT s{x, y};
  ClientToScreen(e, &s);
  LvDriverClick(s.x, s.y);
  pump();
  return (int)SendMessageA(e, EM_LINEFROMCHAR, (WPARAM)-1, 0);
}
}  // namespace

// A multi-line edit with scroll bars, as the script window makes it: its bars show the lines
// and the columns in view, their arrows, page clicks and thumb and the wheel scroll the text, and
// a line longer than the control follows the caret sideways.
TEST_F(UserControl, MultiLineEditScrollBarsAndWheel) {
  HWND parent = top("p", 0, 0, 320, 240);
  HWND e = CreateWindowExA(0, "Edit", "",
                           WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_WANTRETURN |
                               ES_AUTOVSCROLL | ES_AUTOHSCROLL,
                           0, 0, 200, 120, parent, (HMENU)5, nullptr, nullptr);
  RECT rc;
  GetClientRect(e, &rc);
  const int page = (rc.bottom - 2) / 13;
  ASSERT_GT(page, 3);
  SetFocus(e);
  const char *longLine = "the first line runs on a good deal further than the control is wide, to its end";
  LvDriverType(longLine);
  pump();
  UpdateWindow(e);
  // the caret at the long line's end is in view: a click near the right edge lands at it, and
  // the horizontal bar's thumb is at its right end
  const int len = (int)strlen(longLine);
  SCROLLINFO h = barInfo(e, SB_HORZ);
  EXPECT_GT(h.nMax + 1, int(h.nPage)) << "the long line is wider than the control";
  EXPECT_EQ(h.nPage, UINT(rc.right));
  EXPECT_GE(h.nPos + int(h.nPage), h.nMax - 4) << "the view shows the line's end";
  lineClicked(e, rc.right - 3, 5);
  EXPECT_GE(editSel(e).first, len - 1) << "a click at the right edge lands at the line's end";

  for (int i = 1; i <= 25; i++) {
    LvDriverKeyPress(VK_RETURN);
    LvDriverType(("line " + std::to_string(i)).c_str());
  }
  pump();
  UpdateWindow(e);
  pump();
  EXPECT_FALSE(GetUpdateRect(e, nullptr, FALSE)) << "setting the bars paints the control once, not for ever";
  // 26 lines, the last page in view with the caret
  SCROLLINFO v = barInfo(e, SB_VERT);
  EXPECT_EQ(v.nMin, 0);
  EXPECT_EQ(v.nMax, 25);
  EXPECT_EQ(v.nPage, UINT(page));
  EXPECT_EQ(v.nPos, 26 - page);
  EXPECT_EQ(barInfo(e, SB_HORZ).nPos, 0) << "the short last line is seen from its start";

  // the bars' arrows as the user clicks them: the up arrow at the top of the vertical bar, the
  // down arrow at its bottom, the right arrow at the end of the horizontal bar
  auto clickClient = [&](int x, int y) {
    POINT s{x, y};
    ClientToScreen(e, &s);
    LvDriverClick(s.x, s.y);
    pump();
  };
  const int vx = rc.right + GetSystemMetrics(SM_CXVSCROLL) / 2, hy = rc.bottom + GetSystemMetrics(SM_CYHSCROLL) / 2;
  clickClient(vx, 4);
  clickClient(vx, 4);
  EXPECT_EQ(barInfo(e, SB_VERT).nPos, 24 - page);
  EXPECT_EQ(lineClicked(e, 10, 3), 24 - page) << "the view moved with the bar";
  clickClient(vx, rc.bottom - 4);
  EXPECT_EQ(barInfo(e, SB_VERT).nPos, 25 - page);
  SendMessageA(e, WM_VSCROLL, SB_TOP, 0);
  clickClient(rc.right - 4, hy);
  EXPECT_GT(barInfo(e, SB_HORZ).nPos, 0) << "the right arrow scrolls the long line";
  EXPECT_EQ(lineClicked(e, 3, 3), 0);
  EXPECT_GT(editSel(e).first, 0) << "the start of the long line is out of view";
  SendMessageA(e, WM_HSCROLL, SB_LEFT, 0);
  EXPECT_EQ(barInfo(e, SB_HORZ).nPos, 0);

  // page clicks and the ends, as the bar sends them
  struct Case {
    UINT code;
    int pos;
  } moves[] = {{SB_PAGEDOWN, page}, {SB_LINEDOWN, page + 1}, {SB_PAGEUP, 1}, {SB_LINEUP, 0}, {SB_LINEUP, 0},
               {SB_BOTTOM, 26 - page}, {SB_LINEDOWN, 26 - page}, {SB_TOP, 0}};
  for (const Case &c : moves) {
    SendMessageA(e, WM_VSCROLL, c.code, 0);
    EXPECT_EQ(barInfo(e, SB_VERT).nPos, c.pos) << "scroll code " << c.code;
  }
  EXPECT_EQ(lineClicked(e, 10, 3), 0);

  // the thumb dragged from the top to the bottom of its track
  POINT from{vx, GetSystemMetrics(SM_CYVSCROLL) + 3}, to{vx, rc.bottom - GetSystemMetrics(SM_CYVSCROLL) - 1};
  ClientToScreen(e, &from);
  ClientToScreen(e, &to);
  LvDriverDrag(from.x, from.y, to.x, to.y, 6);
  pump();
  EXPECT_EQ(barInfo(e, SB_VERT).nPos, 26 - page);
  EXPECT_EQ(lineClicked(e, 10, 3), 26 - page);

  // the wheel: three lines a notch
  POINT mid = LvDriverCenter(e);
  LvDriverWheel(WHEEL_DELTA, mid.x, mid.y);
  pump();
  EXPECT_EQ(barInfo(e, SB_VERT).nPos, 23 - page);
  LvDriverWheel(-WHEEL_DELTA / 2, mid.x, mid.y);
  LvDriverWheel(-WHEEL_DELTA / 2, mid.x, mid.y);
  pump();
  EXPECT_EQ(barInfo(e, SB_VERT).nPos, 26 - page) << "two half notches make one";
  EXPECT_EQ(lineClicked(e, 10, 3), 26 - page);

  // the last ten lines deleted, the view comes back to the text left: its last page
  int cut = (int)SendMessageA(e, EM_LINEINDEX, 16, 0);
  SendMessageA(e, EM_SETSEL, cut - 2, -1);
  SendMessageA(e, EM_REPLACESEL, TRUE, (LPARAM)"");
  UpdateWindow(e);
  v = barInfo(e, SB_VERT);
  EXPECT_EQ(v.nMax, 15);
  EXPECT_EQ(v.nPos, 16 - page);
  EXPECT_EQ(lineClicked(e, 10, 3), 16 - page);
}
