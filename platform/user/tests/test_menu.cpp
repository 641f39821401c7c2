// Menus and popup menus chosen by the driver, message boxes through the replaceable
// handler, and the clipboard of the process.
#include "user_test_util.h"

using namespace ut;

namespace {

// The tests in this fixture share menuOwner and g_menuLog, so a test that compares the log clears
// it just before the call it examines.
class UserMenu : public UserTest {};

std::vector<std::string> g_menuLog;

// Logs the messages and still passes each of them on to DefWindowProcA, so the default handling
// takes place as well.
LRESULT CALLBACK menuOwner(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_INITMENUPOPUP) {
    // The item count tells the popups apart in the log: "init 3" is the outer popup of the driver
    // test and "init 1" its submenu.
    g_menuLog.push_back("init " + std::to_string(GetMenuItemCount((HMENU)w)));
    // MF_BYCOMMAND searches submenus too, so item 12 is grayed already when a popup above the one
    // holding it is prepared. The change stays in the menu, so a test that needs 12 enabled again
    // must enable it itself.
    EnableMenuItem((HMENU)w, 12, MF_BYCOMMAND | MF_GRAYED);  // the owner updates the menu here
  }
  if (m == WM_COMMAND) g_menuLog.push_back("command " + std::to_string(LOWORD(w)));
  if (m == WM_DESTROYCLIPBOARD) g_menuLog.push_back("destroyclipboard");
  if (m == WM_RENDERFORMAT) {
    // Six bytes hold the five letters of "later" and the terminating zero.
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, 6);
    memcpy(GlobalLock(g), "later", 6);
    GlobalUnlock(g);
    // The window asking for the data already has the clipboard open, so the owner must neither
    // open nor empty it here. The block belongs to the clipboard once it is set.
    SetClipboardData((UINT)w, g);
    g_menuLog.push_back("render");
  }
  return DefWindowProcA(h, m, w, l);
}

HWND owner() {
  return popupWindow("LvMenuOwner", menuOwner, "o", WS_POPUP | WS_VISIBLE, 100, 100);
}

TEST_F(UserMenu, BuildingAndChangingMenus) {
  HMENU bar = CreateMenu();
  HMENU pop = CreatePopupMenu();
  AppendMenuA(pop, MF_STRING, 10, "&Open");
  AppendMenuA(pop, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(pop, MF_STRING | MF_CHECKED, 11, "&Grid");
  // MF_BYCOMMAND makes 11 the id of the item to insert in front of, so the order becomes 10,
  // separator, 12, 11.
  InsertMenuA(pop, 11, MF_BYCOMMAND | MF_STRING, 12, "&Rulers");  // before Grid
  AppendMenuA(bar, MF_POPUP, (UINT_PTR)pop, "&View");
  MENUITEMINFOA mi{};
  mi.cbSize = sizeof mi;
  mi.fMask = MIIM_ID | MIIM_STRING | MIIM_DATA;
  mi.wID = 13;
  mi.dwTypeData = (LPSTR) "&Zoom";
  mi.dwItemData = 77;
  // TRUE makes the 0 a position rather than an id, which puts 13 in front and gives 13, 10, 0, 12,
  // 11. The separator is the 0 in that list.
  EXPECT_TRUE(InsertMenuItemA(pop, 0, TRUE, &mi));

  EXPECT_EQ(GetMenuItemCount(pop), 5);
  std::vector<UINT> ids;
  for (int i = 0; i < 5; i++) ids.push_back(GetMenuItemID(pop, i));
  EXPECT_EQ(ids, (std::vector<UINT>{13, 10, 0, 12, 11}));
  EXPECT_EQ(GetMenuItemID(bar, 0), (UINT)-1) << "a popup item has no id";
  EXPECT_EQ(GetSubMenu(bar, 0), pop);
  // CheckMenuItem and EnableMenuItem return the state before the change, or -1 when no item
  // matches. That is why clearing the mark is expected to return MF_CHECKED.
  EXPECT_EQ(CheckMenuItem(bar, 11, MF_BYCOMMAND | MF_UNCHECKED), (DWORD)MF_CHECKED) << "found through the submenu";
  EXPECT_EQ(GetMenuState(pop, 11, MF_BYCOMMAND) & MF_CHECKED, 0u);
  EXPECT_EQ(CheckMenuItem(pop, 99, MF_BYCOMMAND), (DWORD)-1);
  EXPECT_EQ(EnableMenuItem(pop, 10, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
  EXPECT_EQ(EnableMenuItem(pop, 10, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
  EXPECT_EQ(GetMenuState(bar, 0, MF_BYPOSITION) >> 8, 5u) << "a popup's state carries its item count";
  char buf[16];
  // The returned length counts the ampersand but not the terminating zero, so "&Rulers" gives 7.
  EXPECT_EQ(GetMenuStringA(pop, 12, buf, sizeof buf, MF_BYCOMMAND), 7);
  EXPECT_STREQ(buf, "&Rulers");
  // The item is replaced where it stands: position 3 held id 12 and now holds 14, while the count
  // stays at 5.
  ModifyMenuA(pop, 12, MF_BYCOMMAND | MF_STRING, 14, "&Guides");
  EXPECT_EQ(GetMenuItemID(pop, 3), 14u);
  mi = {};
  mi.cbSize = sizeof mi;
  mi.fMask = MIIM_DATA;
  GetMenuItemInfoA(pop, 13, FALSE, &mi);
  EXPECT_EQ(mi.dwItemData, 77u);
  // The separator is addressed by its position, which is 2 after 13 and 10.
  EXPECT_TRUE(DeleteMenu(pop, 2, MF_BYPOSITION));
  EXPECT_EQ(GetMenuItemCount(pop), 4);
  EXPECT_TRUE(RemoveMenu(bar, 0, MF_BYPOSITION));
  EXPECT_TRUE(IsMenu(pop)) << "removing keeps the submenu";
  // The popup survived RemoveMenu, so the same handle can be attached again to show that
  // DeleteMenu treats it differently.
  AppendMenuA(bar, MF_POPUP, (UINT_PTR)pop, "&View");
  EXPECT_TRUE(DeleteMenu(bar, 0, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(pop)) << "deleting destroys it";
  DestroyMenu(bar);
}

TEST_F(UserMenu, PopupMenusAreChosenByTheDriver) {
  HWND o = owner();
  HMENU pop = CreatePopupMenu();
  AppendMenuA(pop, MF_STRING, 11, "A");
  AppendMenuA(pop, MF_STRING, 12, "B");
  HMENU sub = CreatePopupMenu();
  AppendMenuA(sub, MF_STRING, 21, "C");
  AppendMenuA(pop, MF_POPUP, (UINT_PTR)sub, "More");
  // With notifications on, both popups are prepared from the outside in, whatever the choice, so
  // the log starts with "init 3", "init 1" even for choice 0. TPM_RETURNCMD returns the id and
  // sends no command; without it the result is only TRUE or FALSE, and the id arrives as
  // WM_COMMAND. TPM_NONOTIFY suppresses the init messages as well.
  struct Case {
    UINT choice, flags;
    BOOL result;
    std::vector<std::string> log;
  } cases[] = {
      {11, TPM_RETURNCMD, 11, {"init 3", "init 1"}},
      {21, 0, TRUE, {"init 3", "init 1", "command 21"}},
      {12, TPM_RETURNCMD, 0, {"init 3", "init 1"}},  // grayed by the owner while the menu opened
      {0, 0, FALSE, {"init 3", "init 1"}},
      {11, TPM_RETURNCMD | TPM_NONOTIFY, 11, {}},
  };
  for (auto &c : cases) {
    g_menuLog.clear();
    // Undoes the graying left by the previous case. Item 12 must start enabled, so that its result
    // of 0 can only come from the owner graying it during the call.
    EnableMenuItem(pop, 12, MF_BYCOMMAND | MF_ENABLED);
    LvScriptMenuChoice(c.choice);
    EXPECT_EQ(TrackPopupMenu(pop, c.flags, 10, 10, 0, o, nullptr), c.result) << c.choice;
    // Delivers a WM_COMMAND that is still queued before the log is compared.
    pump();
    EXPECT_EQ(g_menuLog, c.log) << c.choice;
  }
  // This destroys sub too, because it is attached to pop.
  DestroyMenu(pop);
}

TEST_F(UserMenu, MenuBarsTakeRoomFromTheClientArea) {
  HWND o = CreateWindowExA(0, kTraceClass, "w", WS_POPUP | WS_VISIBLE | WS_CAPTION, 0, 0, 200, 150, nullptr, nullptr,
                           nullptr, nullptr);
  RECT before, after;
  GetClientRect(o, &before);
  HMENU bar = CreateMenu();
  AppendMenuA(bar, MF_STRING, 1, "&File");
  SetMenu(o, bar);
  GetClientRect(o, &after);
  // A client rectangle starts at 0, 0, so the difference of the bottoms is the height lost to the
  // bar.
  EXPECT_EQ(before.bottom - after.bottom, GetSystemMetrics(SM_CYMENU));
  EXPECT_EQ(GetMenu(o), bar);
  DestroyWindow(o);
  EXPECT_FALSE(IsMenu(bar)) << "a window's menu goes with it";
}

// Stores the text in the std::string passed as user when the handler was set. Its return value
// becomes the result of MessageBoxA.
int customBox(HWND, LPCSTR text, LPCSTR, UINT, void *user) {
  *(std::string *)user = text;
  return IDRETRY;
}

TEST_F(UserMenu, MessageBoxesAreRecordedAndAnswered) {
  HWND o = owner();
  // Without a script, the answer is that of the default button: MB_DEFBUTTON3 on Yes, No, Cancel
  // gives IDCANCEL. A default button the box does not have, such as the third one of MB_OK, gives
  // IDOK.
  struct Case {
    UINT type;
    int scripted;  // 0: none
    int answer;
  } cases[] = {
      {MB_OK, 0, IDOK},
      {MB_OKCANCEL, 0, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, 0, IDCANCEL},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, 0, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, IDNO, IDNO},
      {MB_YESNO, IDOK, IDYES},  // an answer the box cannot give falls back to its default
      {MB_OK | MB_DEFBUTTON3, 0, IDOK},
  };
  int n = 0;
  for (auto &c : cases) {
    if (c.scripted) LvScriptMessageBoxAnswer(c.scripted);
    EXPECT_EQ(MessageBoxA(o, "Sorry, pane help is not available", "Lumivex", c.type), c.answer) << c.type;
    n++;
  }
  ASSERT_EQ(LvGetMessageBoxCount(), n);
  LVMSGBOXRECORD r;
  // Records are numbered from 0 in call order, so 4 is the fifth case, the one with
  // MB_ICONQUESTION.
  ASSERT_TRUE(LvGetMessageBox(4, &r));
  EXPECT_EQ(r.owner, o);
  EXPECT_STREQ(r.text, "Sorry, pane help is not available");
  EXPECT_STREQ(r.caption, "Lumivex");
  EXPECT_EQ(r.type, (UINT)(MB_YESNO | MB_ICONQUESTION));
  // The index n is one past the last record here; the next box fills it, and it can then be read.
  EXPECT_FALSE(LvGetMessageBox(n, &r));
  MessageBoxA(nullptr, "x", nullptr, MB_OK);
  LvGetMessageBox(n, &r);
  EXPECT_STREQ(r.caption, "Error") << "a box without caption is titled Error";

  std::string seen;
  LVMSGBOXHANDLER old = LvSetMessageBoxHandler(customBox, &seen);
  EXPECT_EQ(MessageBoxA(o, "custom", "c", MB_RETRYCANCEL), IDRETRY);
  EXPECT_EQ(seen, "custom");
  // The handler must be put back before the test ends, since customBox writes through a pointer to
  // the local string seen.
  LvSetMessageBoxHandler(old, nullptr);
  MessageBeep(MB_ICONEXCLAMATION);
  // The boxes shown above, including the one with an icon, did not count as beeps.
  EXPECT_EQ(LvGetMessageBeepCount(), 1);
  EXPECT_EQ(LvGetLastMessageBeep(), (UINT)MB_ICONEXCLAMATION);
}

// Makes a movable block, the kind SetClipboardData requires, holding s and its terminating zero.
// After a successful SetClipboardData the block is the clipboard's and must not be freed by the
// test.
HGLOBAL text(const char *s) {
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, strlen(s) + 1);
  memcpy(GlobalLock(g), s, strlen(s) + 1);
  GlobalUnlock(g);
  return g;
}

TEST_F(UserMenu, ClipboardFormatsAndOwnership) {
  HWND a = owner();
  HWND b = owner();
  UINT lvFmt = RegisterClipboardFormatA("Lumivex Image");
  // Registered formats get ids from 0xC000 up, apart from the predefined ones such as CF_TEXT.
  EXPECT_GE(lvFmt, 0xC000u);
  char name[32];
  EXPECT_EQ(GetClipboardFormatNameA(lvFmt, name, sizeof name), 13);
  EXPECT_STREQ(name, "Lumivex Image");
  EXPECT_EQ(SetClipboardData(CF_TEXT, text("no")), nullptr) << "the clipboard must be open";

  ASSERT_TRUE(OpenClipboard(a));
  // Emptying makes the window that opened the clipboard its owner. Without this step, a would not
  // be the window asked to render lvFmt later.
  EXPECT_TRUE(EmptyClipboard());
  SetClipboardData(CF_TEXT, text("hello"));
  SetClipboardData(lvFmt, nullptr);  // rendered on demand
  SetClipboardData(CF_TEXT, text("hello again"));  // replaces the first
  EXPECT_TRUE(CloseClipboard());
  EXPECT_EQ(GetClipboardOwner(), a);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_TRUE(IsClipboardFormatAvailable(lvFmt));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
  EXPECT_EQ(CountClipboardFormats(), 2);

  ASSERT_TRUE(OpenClipboard(b));
  // The enumeration starts from 0 and ends with 0. CF_TEXT still comes first although its data was
  // replaced after lvFmt was added.
  EXPECT_EQ(EnumClipboardFormats(0), (UINT)CF_TEXT);
  EXPECT_EQ(EnumClipboardFormats(CF_TEXT), lvFmt);
  EXPECT_EQ(EnumClipboardFormats(lvFmt), 0u);
  // The handle stays the property of the clipboard, so it is locked, read and unlocked but not
  // freed.
  HANDLE t = GetClipboardData(CF_TEXT);
  ASSERT_TRUE(t);
  EXPECT_STREQ((const char *)GlobalLock(t), "hello again");
  GlobalUnlock(t);
  g_menuLog.clear();
  // The owner renders during this call, so the log can be checked without pumping messages.
  HANDLE late = GetClipboardData(lvFmt);
  ASSERT_TRUE(late);
  EXPECT_EQ(g_menuLog, (std::vector<std::string>{"render"}));
  EXPECT_STREQ((const char *)GlobalLock(late), "later");
  GlobalUnlock(late);
  g_menuLog.clear();
  // The old owner is told during the call, and b, which has the clipboard open, then becomes the
  // owner.
  EXPECT_TRUE(EmptyClipboard());
  EXPECT_EQ(g_menuLog, (std::vector<std::string>{"destroyclipboard"})) << "the old owner hears it";
  EXPECT_EQ(GetClipboardOwner(), b);
  CloseClipboard();
  EXPECT_FALSE(CloseClipboard());
  EXPECT_EQ(CountClipboardFormats(), 0);
}


// An accelerator asks the window to prepare the popups on the way to its item, as showing them
// would, and sends nothing when the item then is disabled (the owner greys 12 on every popup).
TEST_F(UserMenu, AcceleratorsSeeTheItemStateTheOwnerSetsWhenItsPopupIsPrepared) {
  HWND o = owner();
  HMENU bar = CreateMenu(), view = CreatePopupMenu(), zoom = CreatePopupMenu();
  AppendMenuA(zoom, MF_STRING, 12, "Zoom &In");
  AppendMenuA(view, MF_STRING, 10, "&Grid");
  AppendMenuA(view, MF_POPUP, (UINT_PTR)zoom, "&Zoom");
  AppendMenuA(bar, MF_POPUP, (UINT_PTR)view, "&View");
  SetMenu(o, bar);
  ACCEL keys[] = {{FVIRTKEY, VK_F5, 12}, {FVIRTKEY, VK_F6, 10}};
  HACCEL table = CreateAcceleratorTableA(keys, 2);
  ASSERT_TRUE(table);
  // Item 12 starts enabled, so its refusal below can only come from the graying done in
  // WM_INITMENUPOPUP.
  EXPECT_EQ(GetMenuState(bar, 12, MF_BYCOMMAND) & MF_GRAYED, 0u);
  g_menuLog.clear();
  MSG m{o, WM_KEYDOWN, VK_F5, 0, 0, {0, 0}};
  EXPECT_EQ(TranslateAcceleratorA(o, table, &m), 1) << "taken, though not sent";
  // F5 stands for 12 inside Zoom, so View with 2 items is prepared first, then Zoom with 1. No
  // command follows.
  EXPECT_EQ(g_menuLog, (std::vector<std::string>{"init 2", "init 1"}));
  m.wParam = VK_F6;
  g_menuLog.clear();
  EXPECT_EQ(TranslateAcceleratorA(o, table, &m), 1);
  // F6 stands for 10 in View itself, so Zoom is not prepared, and the command follows at once.
  EXPECT_EQ(g_menuLog, (std::vector<std::string>{"init 2", "command 10"}));
  DestroyAcceleratorTable(table);
  DestroyWindow(o);
}

}  // namespace
