// The property sheet and file dialog classes through the scripted user: pages exchange
// their data and apply on OK, a page refusing to let go keeps the sheet open, Cancel resets;
// the open dialog returns several names and may refuse OK; the save dialog adds the default
// extension.
#include <gtest/gtest.h>
#include <win/afxext.h>

#include <dlgscript.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kEdit = 110, kCheck = 111;

class CFirstPage : public CPropertyPage {
 public:
  CFirstPage() : CPropertyPage(410) {}
  int m_value = 5;
  int m_applied = 0, m_reset = 0;
  void DoDataExchange(CDataExchange *dx) override {
    DDX_Text(dx, kEdit, m_value);
    DDV_MinMaxInt(dx, m_value, 0, 100);
  }
  BOOL OnApply() override {
    ++m_applied;
    return TRUE;
  }
  void OnReset() override { ++m_reset; }
};

class CSecondPage : public CPropertyPage {
 public:
  CSecondPage() : CPropertyPage(411, 420) {}
  int m_flag = 0;
  int m_applied = 0;
  void DoDataExchange(CDataExchange *dx) override { DDX_Check(dx, kCheck, m_flag); }
  BOOL OnApply() override {
    ++m_applied;
    return TRUE;
  }
};

std::string tabText(HWND sheet, int i) {
  HWND tab = HWND(::SendMessageA(sheet, PSM_GETTABCONTROL, 0, 0));
  char text[64] = "";
  TCITEMA item{};
  item.mask = TCIF_TEXT;
  item.pszText = text;
  item.cchTextMax = sizeof text;
  ::SendMessageA(tab, TCM_GETITEMA, WPARAM(i), LPARAM(&item));
  return text;
}

}  // namespace

TEST(Dialogs, PropertySheetAppliesRefusesAndResets) {
  HWND owner = dlgscript::MakeOwner();
  CFirstPage first;
  CSecondPage second;
  CPropertySheet sheet("Settings", CWnd::FromHandle(owner));
  sheet.AddPage(&first);
  sheet.AddPage(&second);
  std::string edit, tab2;
  {
    dlgscript::Script s({dlgscript::Look([&](HWND dlg) {
                           edit = dlgscript::Text(dlg, kEdit);
                           tab2 = tabText(dlg, 1);
                         }),
                         dlgscript::Type(kEdit, "42"),
                         dlgscript::Look([&](HWND dlg) { ::SendMessageA(dlg, PSM_SETCURSEL, 1, 0); }),
                         dlgscript::Click(kCheck), dlgscript::Click(IDOK)});
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(s.Overruns(), 0);
  }
  EXPECT_EQ(edit, "5");
  EXPECT_EQ(tab2, "Second");
  EXPECT_EQ(first.m_value, 42);
  EXPECT_EQ(second.m_flag, 1);
  EXPECT_EQ(first.m_applied, 1);
  EXPECT_EQ(second.m_applied, 1);
  EXPECT_EQ(sheet.m_hWnd, nullptr);
  EXPECT_EQ(first.m_hWnd, nullptr);

  // 500 is out of range: the page keeps the sheet open (and says so); Cancel resets.
  LvClearMessageBoxes();
  CFirstPage again;
  CPropertySheet sheet2("Settings", CWnd::FromHandle(owner));
  sheet2.AddPage(&again);
  {
    dlgscript::Script s({dlgscript::Type(kEdit, "500"), dlgscript::Click(IDOK), dlgscript::Click(IDCANCEL)});
    EXPECT_EQ(sheet2.DoModal(), IDCANCEL);
    EXPECT_EQ(s.Left(), 0u);
    EXPECT_EQ(s.Overruns(), 0);
  }
  EXPECT_EQ(LvGetMessageBoxCount(), 1);
  EXPECT_EQ(again.m_applied, 0);
  EXPECT_EQ(again.m_reset, 1);
  LvClearMessageBoxes();
  ::DestroyWindow(owner);
}

namespace {
class COpenDialog : public CFileDialog {
 public:
  using CFileDialog::CFileDialog;
  int m_initDone = 0, m_fileOk = 0;
  void OnInitDone() override { ++m_initDone; }
  BOOL OnFileNameOK() override { return ++m_fileOk == 1; }  // the first OK is refused
};
}  // namespace

TEST(Dialogs, FileDialogNamesAndHook) {
  char dir[] = "/tmp/lvfdlgXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  for (const char *n : {"a.txt", "b.txt", "c.dat"}) {
    std::string p = std::string(dir) + "/" + n;
    FILE *f = std::fopen(p.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  HWND owner = dlgscript::MakeOwner();
  const char *filter = "Text (*.txt)|*.txt|All files (*.*)|*.*||";
  {
    COpenDialog open(TRUE, "txt", nullptr, OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, filter,
                     CWnd::FromHandle(owner));
    open.m_ofn.lpstrInitialDir = dir;
    dlgscript::Script s({dlgscript::ClickFile("a.txt"), dlgscript::ClickFile("b.txt", false, true), dlgscript::Ok(),
                         dlgscript::Ok()});
    ASSERT_EQ(open.DoModal(), IDOK);
    EXPECT_EQ(s.Overruns(), 0);
    EXPECT_EQ(open.m_initDone, 1);
    EXPECT_EQ(open.m_fileOk, 2);
    std::vector<std::string> names;
    for (POSITION pos = open.GetStartPosition(); pos;) names.push_back(LPCSTR(open.GetNextPathName(pos)));
    EXPECT_EQ(names, (std::vector<std::string>{std::string(dir) + "/a.txt", std::string(dir) + "/b.txt"}));
  }
  {
    CFileDialog save(FALSE, "txt", "draft", OFN_OVERWRITEPROMPT, filter, CWnd::FromHandle(owner));
    save.m_ofn.lpstrInitialDir = dir;
    dlgscript::Script s({dlgscript::FileName("report")});
    ASSERT_EQ(save.DoModal(), IDOK);
    EXPECT_EQ(save.GetPathName(), CString((std::string(dir) + "/report.txt").c_str()));
    EXPECT_EQ(save.GetFileName(), "report.txt");
    EXPECT_EQ(save.GetFileTitle(), "report");
    EXPECT_EQ(save.GetFileExt(), "txt");
    POSITION pos = save.GetStartPosition();
    EXPECT_EQ(save.GetNextPathName(pos), save.GetPathName());
    EXPECT_EQ(pos, nullptr);
  }
  {
    CFileDialog cancelled(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, filter, CWnd::FromHandle(owner));
    dlgscript::Script s({dlgscript::Cancel()});
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
  }
  ::DestroyWindow(owner);
}

namespace {
class CDrawnList : public CListBox {
 public:
  std::vector<UINT> m_drawn;
  void DrawItem(LPDRAWITEMSTRUCT d) override { m_drawn.push_back(d->itemID); }
};
}  // namespace

// The parent's WM_DRAWITEM reaches the owner-drawn list box's object.
TEST(Dialogs, OwnerDrawnListBoxDrawsItself) {
  HWND owner = dlgscript::MakeOwner();
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "parent", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, owner, nullptr));
  CDrawnList list;
  ASSERT_TRUE(list.Create(WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, CRect(0, 0, 150, 150), &parent, 300));
  list.AddString("one");
  list.AddString("two");
  list.m_drawn.clear();
  list.Invalidate();
  list.UpdateWindow();
  EXPECT_EQ(list.m_drawn, (std::vector<UINT>{0, 1}));
  CString text;
  list.GetText(1, text);
  EXPECT_EQ(text, "two");
  list.DestroyWindow();
  parent.DestroyWindow();
  ::DestroyWindow(owner);
}

namespace {
// A modeless sheet that closes on Cancel and deletes itself with its window, as a program's
// wizard does.
class CSelfDeletingSheet : public CPropertySheet {
 public:
  CFirstPage page;
  bool *gone;
  explicit CSelfDeletingSheet(bool *g) : CPropertySheet("Wizard"), gone(g) { AddPage(&page); }
  // the dialog keys' handling ends in closing the sheet (its Cancel), which answers nothing
  // once the window is gone
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == PSM_ISDIALOGMESSAGE) {
      DestroyWindow();
      return 0;
    }
    return CPropertySheet::WindowProc(message, wParam, lParam);
  }
  void PostNcDestroy() override {
    *gone = true;
    delete this;
  }
};
}  // namespace

// Escape offered to a modeless sheet that deletes itself as it closes: the key is taken and
// the sheet is touched no more.
TEST(Dialogs, EscapeClosesASelfDeletingModelessSheet) {
  HWND owner = dlgscript::MakeOwner();
  CWnd *ownerWnd = CWnd::FromHandle(owner);
  bool gone = false;
  auto *sheet = new CSelfDeletingSheet(&gone);
  ASSERT_TRUE(sheet->Create(ownerWnd, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE));
  HWND edit = ::GetDlgItem(sheet->page.m_hWnd, kEdit);
  ASSERT_TRUE(edit);
  ::SetFocus(edit);
  // the key as the thread's loop offers it to the sheet before dispatching it
  MSG m = {edit, WM_KEYDOWN, VK_ESCAPE, 0x00010001, 0, {0, 0}};
  EXPECT_TRUE(sheet->PreTranslateMessage(&m));
  EXPECT_TRUE(gone);
  ::DestroyWindow(owner);
}

// A modeless sheet as a child window (a palette's content): its pages and their data.
TEST(Dialogs, ChildPropertySheet) {
  HWND owner = dlgscript::MakeOwner();
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "palette", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, owner, nullptr));
  CFirstPage first;
  CSecondPage second;
  CPropertySheet sheet("Palette");
  sheet.AddPage(&first);
  sheet.AddPage(&second);
  ASSERT_TRUE(sheet.Create(&parent, WS_CHILD | WS_VISIBLE));
  EXPECT_EQ(::GetParent(sheet.m_hWnd), parent.m_hWnd);
  EXPECT_TRUE(sheet.GetStyle() & WS_CHILD);
  EXPECT_FALSE(sheet.GetStyle() & WS_CAPTION);
  EXPECT_EQ(sheet.GetActivePage(), &first);
  // its pages act at once: no OK, Cancel or Apply, and no room kept for them
  RECT tab, whole;
  ::GetWindowRect(sheet.GetTabControl(), &tab);
  ::GetWindowRect(sheet.m_hWnd, &whole);
  for (int id : {IDOK, IDCANCEL, ID_APPLY_NOW}) {
    HWND b = ::GetDlgItem(sheet.m_hWnd, id);
    EXPECT_TRUE(!b || (!::IsWindowVisible(b) && !::IsWindowEnabled(b))) << id;
  }
  EXPECT_LT(whole.bottom - tab.bottom, 14);
  CString text;
  first.GetDlgItemText(kEdit, text);
  EXPECT_EQ(text, "5");
  EXPECT_TRUE(sheet.SetActivePage(&second));
  EXPECT_EQ(sheet.GetActiveIndex(), 1);
  sheet.DestroyWindow();
  EXPECT_EQ(sheet.m_hWnd, nullptr);
  EXPECT_EQ(first.m_hWnd, nullptr);
  parent.DestroyWindow();
  ::DestroyWindow(owner);
}
