// The customization sheet: offering items (once per command, texts filled only when empty,
// never the recent-file or system commands), empty categories left out of the Commands page,
// customize mode with the frame told and its windows disabled while the sheet is open, its
// "Close" and Help buttons inside it under the pages, the Toolbars page keeping a bar that
// cannot be hidden, the item viewer's rows, and a button dragged from the Commands page onto a
// bar with the input driver.
#include <gtest/gtest.h>

#include <win/ole2.h>

#include "uiframework.h"

namespace {

// A frame with one toolbar and one ordinary child that records what reaches its own window
// procedure. A message stopped before the frame leaves the counters unchanged, which is how the
// tests see whether the open sheet holds back the menu and the Alt key.
class CSheetFrame : public CFrameWnd {
 public:
  CCToolBar m_bar;
  CWnd m_view;
  std::vector<WPARAM> m_customize;
  int m_altKeys = 0, m_menuClicks = 0;
  int OnCreate(LPCREATESTRUCT cs) {
    if (CFrameWnd::OnCreate(cs) == -1) return -1;
    // The ids are set before Create, and LoadToolBar then uses the same number. Any failure
    // returns -1, which makes the creation of the frame fail.
    m_bar.m_titleId = 400;
    m_bar.m_resourceId = 400;
    if (!m_bar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_TOP) || !m_bar.LoadToolBar(400)) return -1;
    // Not a toolbar, so it shows that the sheet disables the frame's other windows while the bar
    // stays usable.
    m_view.CreateEx(0, "Static", "", WS_CHILD | WS_VISIBLE, CRect(0, 60, 100, 100), this, 1);
    return 0;
  }
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    // Records 1 when customizing starts and 0 when it ends, in order.
    if (msg == CustomizeMessage()) m_customize.push_back(wParam);
    if (msg == WM_SYSKEYDOWN && wParam == VK_MENU) m_altKeys++;
    if (msg == WM_NCLBUTTONDOWN && wParam == HTMENU) m_menuClicks++;
    return CFrameWnd::WindowProc(msg, wParam, lParam);
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CSheetFrame, CFrameWnd)
ON_WM_CREATE()
END_MESSAGE_MAP()

class CFixedBar : public CCToolBar {
 public:
  BOOL CanBeHidden() override { return FALSE; }
};

// The frame must be on the heap and is not deleted here: a CFrameWnd deletes itself when its
// window is destroyed. OLE is initialized first for the drag and drop, and the layout is computed
// so that the bar's rectangles are real before a test asks for them.
struct SheetFrame {
  CSheetFrame *f = new CSheetFrame;
  SheetFrame() {
    OleInitialize(nullptr);
    EXPECT_TRUE(f->Create(nullptr, "frame", WS_POPUP, CRect(0, 0, 500, 200)));
    f->ShowWindow(SW_SHOW);
    f->RecalcLayout();
    f->UpdateWindow();
  }
  ~SheetFrame() { f->DestroyWindow(); }
};

// Works off everything waiting and returns. Unlike a bare dispatch loop it also translates keys
// into characters.
void CustomizePump() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

TBBUTTON32 Button(int id) {
  TBBUTTON32 b{};
  b.idCommand = id;
  b.fsState = TBSTATE_ENABLED;
  return b;
}

// An unpainted bitmap, 24 by 23 pixels; the viewer test computes its rows from this size. The
// caller must delete it.
HBITMAP Picture() {
  HDC screen = ::GetDC(nullptr);
  HBITMAP b = ::CreateCompatibleBitmap(screen, 24, 23);
  ::ReleaseDC(nullptr, screen);
  return b;
}

TEST(CustomizeSheet, OffersEachCommandOnceAndNeverTheRecentOrSystemOnes) {
  SheetFrame fr;
  CCustomizeDlg *sheet = CreateCustomizeDlg(0, fr.f, nullptr);
  HBITMAP pic = Picture();
  // The first two calls name the same command, so they make one item: the second fills the text,
  // which was empty, but not the description, which was already there. The third is put at
  // position 0 and so comes before it.
  CustomizeDlgAddButton(sheet, "File", Button(57600), "", "New\nNew", pic, nullptr, -1);
  CustomizeDlgAddButton(sheet, "File", Button(57600), "text", "Other", pic, nullptr, -1);
  CustomizeDlgAddButton(sheet, "File", Button(57601), "", "", pic, nullptr, 0);
  // None of these five may be taken; the size of 2 checked below proves it.
  for (int id : {0xE110, 0xE11F, 0xF000, 0xF1EF, 0xFF00}) CustomizeDlgAddButton(sheet, "File", Button(id), "", "", pic, nullptr, -1);
  CustomizeDlgAddButton(sheet, "Gone", Button(57603), "", "", pic, nullptr, -1);
  const CTBBList &file = sheet->m_categories["File"];
  ASSERT_EQ(file.size(), 2u);
  EXPECT_EQ(file[0]->record.button.idCommand, 57601) << "inserted at position 0";
  EXPECT_EQ(file[1]->text, "text") << "an empty text is filled";
  EXPECT_EQ(file[1]->description, "New\nNew") << "a description is kept";
  // The second removal returns -1 because the item is already gone. The category itself is left
  // without items, which the count of the category list checks once the sheet is open.
  EXPECT_EQ(CustomizeDlgRemoveButton(sheet, "Gone", 57603), 0);
  EXPECT_EQ(CustomizeDlgRemoveButton(sheet, "Gone", 57603), -1);
  EXPECT_EQ(CustomizeDlgRemoveButton(fr.f, "File", 57601), -1) << "not a sheet";

  // The first text registered for a command stays; a later one is ignored.
  RegisterCommandText(57600, "New file");
  RegisterCommandText(57600, "Another");
  EXPECT_EQ(CommandText(57600), "New file");

  // opening: customize mode, the frame told, its other windows disabled
  ASSERT_TRUE(CustomizeDlgCreate(sheet));
  // Kept so that the window can still be asked for after closing, when sheet is no longer used.
  HWND h = sheet->m_hWnd;
  EXPECT_TRUE(IsCustomizeMode());
  EXPECT_EQ(fr.f->m_customize, (std::vector<WPARAM>{1}));
  EXPECT_FALSE(fr.f->m_view.IsWindowEnabled());
  EXPECT_TRUE(fr.f->m_bar.IsWindowEnabled());
  HWND combo = ::GetDlgItem(sheet->m_commands.m_hWnd, 1005);
  ASSERT_EQ(::SendMessageA(combo, CB_GETCOUNT, 0, 0), 1) << "the emptied category is not listed";
  EXPECT_EQ(sheet->m_commands.m_list.m_items.size(), 2u);
  // selecting the second item shows its description's first line and its name
  RECT r;
  // Item 1 is command 57600, since 57601 was inserted before it. The clicks are sent directly to
  // the list, so the page's texts can be read as soon as the calls return.
  sheet->m_commands.m_list.m_items[1]->GetRect(&r);
  sheet->m_commands.m_list.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(r.left + 2, r.top + 2));
  sheet->m_commands.m_list.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(r.left + 2, r.top + 2));
  char text[64] = {};
  ::GetDlgItemTextA(sheet->m_commands.m_hWnd, 1018, text, sizeof text);
  EXPECT_STREQ(text, "New");
  ::GetDlgItemTextA(sheet->m_commands.m_hWnd, 1370, text, sizeof text);
  // The name comes from RegisterCommandText, not from the item's own text, which is "text".
  EXPECT_STREQ(text, "New file");

  // the sheet's one button is "Close"; the frame's menu and Alt key do nothing meanwhile
  char close[16] = {};
  ::GetDlgItemTextA(h, IDCANCEL, close, sizeof close);
  EXPECT_STREQ(close, "Close");
  EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(h, IDOK)));
  // Sent straight to the frame's window while the sheet is open. Both counters can only grow, so a
  // sum of 0 proves that neither message came through to CSheetFrame.
  fr.f->SendMessage(WM_SYSKEYDOWN, VK_MENU, 0);
  fr.f->SendMessage(WM_NCLBUTTONDOWN, HTMENU, 0);
  EXPECT_EQ(fr.f->m_altKeys + fr.f->m_menuClicks, 0);

  // "Close" ends it all
  ::SendMessageA(h, WM_COMMAND, IDCANCEL, 0);
  CustomizePump();
  EXPECT_FALSE(::IsWindow(h));
  EXPECT_FALSE(IsCustomizeMode());
  // Exactly one start and one end, so the frame is not told twice.
  EXPECT_EQ(fr.f->m_customize, (std::vector<WPARAM>{1, 0}));
  EXPECT_TRUE(fr.f->m_view.IsWindowEnabled());
  EXPECT_EQ(TheCustomizeDlg(), nullptr);
  fr.f->SendMessage(WM_SYSKEYDOWN, VK_MENU, 0);
  EXPECT_EQ(fr.f->m_altKeys, 1) << "the frame's procedure is back";
  ::DeleteObject(pic);
}

// The sheet is modeless: Escape reaches its "Close" only through the application's loop.
TEST(CustomizeSheet, EscapeFromTheLoopClosesItAndEndsCustomizing) {
  SheetFrame fr;
  CCustomizeDlg *sheet = CreateCustomizeDlg(0, fr.f, nullptr);
  ASSERT_TRUE(CustomizeDlgCreate(sheet));
  HWND h = sheet->m_hWnd;
  HWND page = sheet->m_commands.m_hWnd;
  ASSERT_TRUE(page);
  // The key is aimed at a control on the page, as it would be with the focus there; the page
  // itself serves if it has no child.
  HWND focus = ::GetWindow(page, GW_CHILD);
  MSG m{focus ? focus : page, WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
  ::SetFocus(m.hwnd);
  // TRUE means that the key was used up. Nothing is pumped before the next check, so the sheet
  // must be closed by the time this call returns.
  EXPECT_TRUE(AfxGetApp()->PreTranslateMessage(&m));
  EXPECT_FALSE(::IsWindow(h));
  EXPECT_EQ(TheCustomizeDlg(), nullptr);
  // Checked first because back() on an empty vector is undefined.
  ASSERT_FALSE(fr.f->m_customize.empty());
  EXPECT_EQ(fr.f->m_customize.back(), 0u);
  CustomizePump();
}

// "Close" (the default button) and Help stand in a row of their own under the pages, inside
// the sheet, whose bottom edge is 16 pixels below them.
TEST(CustomizeSheet, CloseAndHelpStandInsideTheSheetUnderThePages) {
  SheetFrame fr;
  CCustomizeDlg *sheet = CreateCustomizeDlg(0, fr.f, nullptr);
  ASSERT_TRUE(CustomizeDlgCreate(sheet));
  HWND h = sheet->m_hWnd;
  // The comparisons need one coordinate system: GetWindowRect already gives screen coordinates,
  // and the client rectangle, which starts at 0,0, is mapped to them as two points.
  RECT frame, client, tab;
  ::GetWindowRect(h, &frame);
  ::GetClientRect(h, &client);
  ::MapWindowPoints(h, nullptr, reinterpret_cast<POINT *>(&client), 2);
  ::GetWindowRect(sheet->GetTabControl(), &tab);
  for (int id : {IDCANCEL, IDHELP}) {
    HWND b = ::GetDlgItem(h, id);
    ASSERT_TRUE(b) << id;
    EXPECT_TRUE(::IsWindowVisible(b)) << id;
    EXPECT_TRUE(::IsWindowEnabled(b)) << id;
    RECT r;
    ::GetWindowRect(b, &r);
    EXPECT_GT(r.top, tab.bottom) << id << ": not under the pages";
    EXPECT_LE(r.bottom, client.bottom) << id << ": below the sheet's client area";
    EXPECT_LE(r.right, client.right) << id;
    // Measured from the outer edge of the sheet, border included, not from its client area.
    EXPECT_EQ(frame.bottom - r.bottom, 16) << id;
  }
  // The low four bits of a button's style hold its type. The hidden OK button must be an ordinary
  // one, so that Enter has a single default button to go to.
  EXPECT_EQ(::GetWindowLongA(::GetDlgItem(h, IDCANCEL), GWL_STYLE) & 0xF, BS_DEFPUSHBUTTON);
  EXPECT_EQ(::GetWindowLongA(::GetDlgItem(h, IDOK), GWL_STYLE) & 0xF, BS_PUSHBUTTON);
  sheet->DestroyWindow();
  CustomizePump();
}

TEST(CustomizeSheet, ViewerRowsFollowTheTwoAndThreePixelLayout) {
  SheetFrame fr;
  ASSERT_TRUE(CCtrlViewer::RegisterClass());
  // The window is created from the class name, so RegisterClass has to come first; Attach then
  // ties the window to the viewer object.
  HWND w = ::CreateWindowExA(0, "CTRLVIEWER", "", WS_CHILD | WS_VISIBLE, 0, 0, 60, 100, fr.f->m_hWnd, nullptr,
                             nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  CCtrlViewer viewer;
  viewer.Attach(w);
  RECT client;
  // The real client size is used, as borders may make it smaller than the 60 pixels asked for.
  viewer.GetClientRect(&client);
  HBITMAP pic = Picture();
  // The data is one more than the index, so that GetItemData returning 3 for item 2 cannot be
  // mistaken for the index.
  for (int i = 0; i < 3; i++) EXPECT_EQ(viewer.AddBitmapItem(pic, -1, DWORD_PTR(i + 1)), i);
  RECT a, b, c;
  viewer.m_items[0]->GetRect(&a), viewer.m_items[1]->GetRect(&b), viewer.m_items[2]->GetRect(&c);
  EXPECT_EQ(a.left, 2);
  EXPECT_EQ(a.top, 2);
  // Two pictures end at 2 + 24 + 3 + 24 = 53. In a client area 60 wide the limit is 58, so the
  // second fits at 29, while a third would end at 80 and starts a new row. In a narrower one each
  // picture has a row to itself.
  bool second = 2 + 24 + 3 + 24 <= client.right - 2;
  EXPECT_EQ(b.left, second ? 29 : 2);
  EXPECT_EQ(c.left, 2) << "a new row when the right edge passes the width less 2";
  // A later row starts 26 pixels below the one before, the height of 23 and a gap of 3: the second
  // row is at 29 and the third at 55.
  EXPECT_EQ(c.top, 3 + (second ? 26 : 52));
  EXPECT_EQ(viewer.HitTest(POINT{c.left + 1, c.top + 1}), 2);
  // The last picture is alone in its row, so a point at the right edge hits nothing.
  EXPECT_EQ(viewer.HitTest(POINT{client.right - 1, c.top + 1}), -1) << "right of the row";
  EXPECT_EQ(viewer.GetItemData(2), DWORD_PTR(3));
  viewer.DestroyWindow();
  ::DeleteObject(pic);
}

TEST(CustomizeSheet, UnhideableBarIsCheckedAgainWithABeep) {
  SheetFrame fr;
  CFixedBar fixed;
  ASSERT_TRUE(fixed.Create(fr.f, WS_CHILD | WS_VISIBLE | CBRS_TOP, 0xE805));
  fixed.SetWindowText("Fixed");
  // The order here is the order of the list rows: 0 is the frame's bar, 1 the bar that cannot be
  // hidden.
  std::vector<CCToolBar *> bars{&fr.f->m_bar, &fixed};
  CCustomizeDlg *sheet = CreateCustomizeDlg(0, fr.f, &bars);
  ASSERT_TRUE(CustomizeDlgCreate(sheet));
  // A property page gets its window when it is first shown, so the page must be active before its
  // list is used.
  sheet->SetActivePage(1);
  CExCheckList &list = sheet->m_toolbars.m_list;
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_TRUE(list.GetCheck(1));
  EXPECT_FALSE(list.m_enabled[1]) << "its check box is disabled";
  // The count runs on for the whole program, so only the difference matters.
  int beeps = LvGetMessageBeepCount();
  list.SetCurSel(1);
  list.SendMessage(WM_KEYDOWN, VK_SPACE, 0);
  EXPECT_EQ(LvGetMessageBeepCount(), beeps + 1);
  EXPECT_TRUE(list.GetCheck(1));
  EXPECT_TRUE(fixed.IsWindowVisible());
  // the other bar hides and shows with its check, and the check follows the bar
  list.SetCurSel(0);
  list.SendMessage(WM_KEYDOWN, VK_SPACE, 0);
  EXPECT_FALSE(fr.f->m_bar.IsWindowVisible());
  // Shown directly, without the list, to prove that the check mark follows the bar and not just
  // the key.
  fr.f->m_bar.ShowWindow(SW_SHOW);
  EXPECT_TRUE(list.GetCheck(0));
  // "&Reset" asks with the bar's title and resets on Yes
  static std::vector<std::string> asked;
  asked.clear();
  SetToolBarMessageBoxHook([](LPCSTR text, UINT) {
    asked.emplace_back(text);
    return IDYES;
  });
  // Removes a button so that Reset has something to restore; the count of 4 below includes it
  // again.
  fr.f->m_bar.DeleteItem(0);
  list.SetCurSel(0);
  // Called by hand because setting the selection from code sends no notification to the page.
  sheet->m_toolbars.OnSelect(0);
  sheet->m_toolbars.SendMessage(WM_COMMAND, MAKEWPARAM(1164, BN_CLICKED), 0);
  // Removed at once, so that later questions are not answered by this test.
  SetToolBarMessageBoxHook(nullptr);
  EXPECT_EQ(asked, (std::vector<std::string>{"Toolbar 'Toolbar' will be reseted to initial state. Do you want to continue?"}));
  EXPECT_EQ(fr.f->m_bar.GetButtonCount(), 4);
  sheet->DestroyWindow();
  CustomizePump();
}

TEST(CustomizeSheet, ButtonDraggedFromTheCommandsPageLandsOnTheBar) {
  SheetFrame fr;
  CComboBox *combo = fr.f->m_bar.InsertComboBox(-1, WS_VISIBLE | CBS_DROPDOWNLIST, CRect(0, 0, 60, 100), 1300);
  ASSERT_NE(combo, nullptr);
  combo->AddString("one");
  CCustomizeDlg *sheet = CreateCustomizeDlg(0, fr.f, nullptr);
  CustomizeDlgAddToolBar(sheet, "Bar", &fr.f->m_bar);
  // The bar now holds three buttons, a separator and the combo box, so leaving out the separator
  // puts the combo box's copy at index 3.
  ASSERT_EQ(sheet->m_categories["Bar"].size(), 4u) << "buttons and the control, not the separator";
  CWnd *copy = sheet->m_categories["Bar"][3]->control;
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, combo);
  EXPECT_EQ(static_cast<CComboBox *>(copy)->GetCount(), 1) << "the copy has the contents";
  ASSERT_TRUE(CustomizeDlgCreate(sheet));
  // Moved below the frame, which ends at 200, so that the sheet does not cover the bar that is the
  // drop target.
  sheet->SetWindowPos(nullptr, 0, 220, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  CustomizePump();
  CButtonList &list = sheet->m_commands.m_list;
  ASSERT_EQ(list.m_items.size(), 4u);
  EXPECT_EQ(::GetParent(copy->m_hWnd), list.m_hWnd) << "the copy shows in the list";
  EXPECT_FALSE(copy->IsWindowEnabled());
  RECT r;
  list.m_items[2]->GetRect(&r);  // 57603
  // The driver works in screen coordinates, so both ends of the drag are converted.
  POINT from{r.left + 4, r.top + 4};
  list.ClientToScreen(&from);
  RECT last;
  fr.f->m_bar.GetItemRect(0, &last);
  // Two pixels inside the left edge of the first button, so the drop inserts before it.
  POINT to{last.left + 2, (last.top + last.bottom) / 2};  // before the first button
  fr.f->m_bar.ClientToScreen(&to);
  // a first click selects, a second on the selected item starts the drag
  LvDriverMouseMove(from.x, from.y);
  LvDriverMouseButton(0, TRUE, from.x, from.y);
  LvDriverMouseButton(0, FALSE, from.x, from.y);
  CustomizePump();
  // Waits until the double-click time is over; otherwise the next press would count as the second
  // half of a double click instead of the start of a drag.
  Sleep(::GetDoubleClickTime() + 20);
  LvDriverMouseButton(0, TRUE, from.x, from.y);
  // A first move of 30 pixels turns the press into a drag before the pointer goes on to the bar.
  LvDriverMouseMove(from.x, from.y - 30);
  LvDriverMouseMove(to.x, to.y);
  LvDriverMouseButton(0, FALSE, to.x, to.y);
  CustomizePump();
  std::vector<UINT> ids;
  for (int i = 0; i < fr.f->m_bar.GetButtonCount(); i++) ids.push_back(fr.f->m_bar.ItemCommand(i));
  // Dragging copies: 57603 now stands first and still at its old place. The 0 is the separator.
  EXPECT_EQ(ids, (std::vector<UINT>{57603, 57600, 57601, 0, 57603, 1300}));

  // the control copy dragged the same way lands as a new copy, disabled while customizing
  list.m_items[3]->GetRect(&r);
  // Only the starting point is computed anew; to is kept and now lies on the button just dropped,
  // so the control becomes item 0.
  from = POINT{r.left + 4, r.top + 4};
  list.ClientToScreen(&from);
  Sleep(::GetDoubleClickTime() + 20);
  LvDriverMouseMove(from.x, from.y);
  LvDriverMouseButton(0, TRUE, from.x, from.y);
  LvDriverMouseButton(0, FALSE, from.x, from.y);
  CustomizePump();
  Sleep(::GetDoubleClickTime() + 20);
  LvDriverMouseButton(0, TRUE, from.x, from.y);
  LvDriverMouseMove(from.x, from.y - 30);
  LvDriverMouseMove(to.x, to.y);
  LvDriverMouseButton(0, FALSE, to.x, to.y);
  CustomizePump();
  std::vector<CWnd *> found;
  // The original and the dropped copy; the one shown in the sheet's list is not on a toolbar and
  // does not count.
  EXPECT_EQ(FindToolBarControls(1300, found), 2);
  CWnd *dropped = fr.f->m_bar.ControlAt(0);
  ASSERT_NE(dropped, nullptr);
  EXPECT_EQ(static_cast<CComboBox *>(dropped)->GetCount(), 1);
  EXPECT_FALSE(dropped->IsWindowEnabled());
  sheet->DestroyWindow();
  CustomizePump();
}

}  // namespace
