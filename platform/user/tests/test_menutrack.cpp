// The menu loop on queued input: the menu bar by click, Alt, F10 and mnemonics, popups
// and submenus as windows, arrows, Esc, WM_INITMENUPOPUP and WM_MENUSELECT as they happen.
#include <algorithm>
#include <deque>
#include <functional>

#include "user_test_util.h"

using namespace ut;

namespace {

class UserMenuLoop : public UserTest {};

std::vector<std::string> g_trackLog;
// The steps queue further input. When none is left and the input has run out, the menu loop ends
// by itself.
std::deque<std::function<void(HWND)>> g_idle;  // run one a time when the menus go idle
// The popups of the latest makeFrame call; menuName compares handles with them to write readable
// log entries.
HMENU g_file, g_edit, g_recent;
// Idle steps receive only the popup's window, so a step that must click the bar again reads the
// point from here.
POINT g_fileOnBar;

std::string menuName(HMENU m) {
  return m == g_file ? "file" : m == g_edit ? "edit" : m == g_recent ? "recent" : "?";
}

// Records the messages of the menu loop in order. Most cases go on to DefWindowProcA, which is
// needed because the default handling of keys, clicks and WM_SYSCOMMAND is what starts the menus.
LRESULT CALLBACK trackOwnerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_INITMENUPOPUP:
      // A nonzero high word marks the window menu, whose handle is none of the three known to
      // menuName.
      g_trackLog.push_back("init " + (HIWORD(l) ? std::string("window menu") : menuName((HMENU)w)));
      break;
    case WM_SYSCOMMAND:
      // The low four bits of a WM_SYSCOMMAND value are used by the system and must be masked
      // before comparing. SC_KEYMENU and SC_MOUSEMENU merely start the menus, so they are left out
      // of the log.
      if ((w & 0xFFF0) != SC_KEYMENU && (w & 0xFFF0) != SC_MOUSEMENU) g_trackLog.push_back("syscommand " + std::to_string(w));
      break;
    case WM_MENUCHAR: {
      // the owner knows z (choose the first item) and y (select the second)
      const char *where = (HIWORD(w) & MF_SYSMENU) ? "window menu" : (HIWORD(w) & MF_POPUP) ? "popup" : "bar";
      g_trackLog.push_back(std::string("menuchar ") + (char)LOWORD(w) + " " + where);
      // The low word of the reply is an item position and the high word is what to do with it.
      // These replies must be returned directly, since DefWindowProcA would give its own answer
      // instead.
      if (LOWORD(w) == 'z') return MAKELRESULT(0, MNC_EXECUTE);
      if (LOWORD(w) == 'y') return MAKELRESULT(1, MNC_SELECT);
      return 0;
    }
    case WM_MENUSELECT:
      // The end of the menus is sent as flags 0xFFFF with no menu. It has to be tested first,
      // because 0xFFFF also contains the MF_POPUP bit.
      if (HIWORD(w) == 0xFFFF && !l) g_trackLog.push_back("select end");
      else if (HIWORD(w) & MF_POPUP) g_trackLog.push_back("select popup " + std::to_string(LOWORD(w)));
      else g_trackLog.push_back("select " + std::to_string(LOWORD(w)));
      break;
    case WM_COMMAND: g_trackLog.push_back("command " + std::to_string(LOWORD(w))); break;
    case WM_HELP: {
      const HELPINFO *hi = reinterpret_cast<const HELPINFO *>(l);
      g_trackLog.push_back(std::string(hi->iContextType == HELPINFO_MENUITEM ? "help menu " : "help window ") +
                           menuName(HMENU(hi->hItemHandle)) + " " + std::to_string(hi->iCtrlId));
      // Returning here keeps DefWindowProcA from passing the help request on to a parent or owner.
      return TRUE;
    }
    case WM_CHAR: g_trackLog.push_back(std::string("char ") + (char)w); break;
    case WM_LBUTTONDOWN: g_trackLog.push_back("button down"); break;
    case WM_ENTERIDLE:
      if (!g_idle.empty()) {
        // The step is taken off the queue before it runs, so an idle message arriving during or
        // after it gets the next step rather than the same one again.
        auto f = g_idle.front();
        g_idle.pop_front();
        f((HWND)l);
      }
      break;
  }
  return DefWindowProcA(h, m, w, l);
}

// Gives the screen point in the middle of row i, for a popup with a 3 pixel border and rows 18
// high: item 1 lies 3 + 18 + 9 = 30 below the top. The sum holds only while all rows have this
// height; the popups in these tests contain no separators.
POINT itemCenter(HWND popup, int i) {
  RECT r;
  GetWindowRect(popup, &r);
  return POINT{r.left + 30, r.top + 3 + 18 * i + 9};
}

struct Frame {
  HWND h;
  POINT fileOnBar;  // a point on the bar's first item
};

// Builds a fresh menu tree and an active window for it. Further calls may find the class
// registered already, which does no harm because the result is not used. The bar belongs to the
// window and is destroyed along with it.
Frame makeFrame() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = trackOwnerProc;
  wc.lpszClassName = "LvMenuLoopOwner";
  wc.hbrBackground = (HBRUSH)(uintptr_t)(COLOR_WINDOW + 1);
  RegisterClassA(&wc);
  HMENU bar = CreateMenu();
  g_file = CreatePopupMenu();
  g_edit = CreatePopupMenu();
  g_recent = CreatePopupMenu();
  AppendMenuA(g_file, MF_STRING, 10, "&Open\tCtrl+O");
  // The grayed item stands between enabled ones, so the cases can show that keys select it and
  // that a click on it chooses nothing.
  AppendMenuA(g_file, MF_STRING | MF_GRAYED, 11, "&Save");
  AppendMenuA(g_file, MF_POPUP, (UINT_PTR)g_recent, "&Recent");
  AppendMenuA(g_file, MF_STRING, 12, "E&xit");
  AppendMenuA(g_recent, MF_STRING, 20, "&1 one");
  AppendMenuA(g_recent, MF_STRING, 21, "&2 two");
  AppendMenuA(g_edit, MF_STRING, 30, "&Undo");
  // Cut and Paste share the mnemonic t on purpose, for the case that moves between them.
  AppendMenuA(g_edit, MF_STRING, 31, "Cu&t");
  AppendMenuA(g_edit, MF_STRING, 32, "Pas&te");
  AppendMenuA(bar, MF_POPUP, (UINT_PTR)g_file, "&File");
  AppendMenuA(bar, MF_POPUP, (UINT_PTR)g_edit, "&Edit");
  AppendMenuA(bar, MF_STRING, 40, "&Help!");  // a command on the bar itself
  HWND h = CreateWindowExA(0, "LvMenuLoopOwner", "menus", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 100, 100,
                           300, 200, nullptr, bar, nullptr, nullptr);
  // The driver's keys go to the focus window, so the frame must be active and focused. Pumping
  // then clears the messages of creation before a test starts its log.
  SetActiveWindow(h);
  SetFocus(h);
  pump();
  POINT c{0, 0};
  ClientToScreen(h, &c);
  RECT wr;
  GetWindowRect(h, &wr);
  // The bar ends where the client area begins, so half a bar height above the client top is its
  // middle. The x lies 10 pixels inside a 3 pixel frame, on File.
  return Frame{h, POINT{wr.left + 3 + 10, c.y - GetSystemMetrics(SM_CYMENU) / 2}};
}

TEST_F(UserMenuLoop, TheMenuBarByMouseAndKeys) {
  using Steps = std::vector<std::function<void(HWND)>>;
  // The input function queues the first events, and each idle step adds more once the menus have
  // used them up. The log is the complete expected sequence, so one extra message makes the case
  // fail.
  struct Case {
    const char *name;
    std::function<void(const Frame &)> input;
    Steps idle;
    std::vector<std::string> log;
  } cases[] = {
      {"click File, click Open",
       [](const Frame &f) { LvDriverClick(f.fileOnBar.x, f.fileOnBar.y); },
       Steps{[](HWND p) {
         POINT o = itemCenter(p, 0);
         LvDriverMouseMove(o.x, o.y);
         LvDriverClick(o.x, o.y);
       }},
       {"select popup 0", "init file", "select 10", "select end", "command 10"}},
      {"a click on the bar soon after a menu chosen from by keys opens it again (it pairs with the first)",
       [](const Frame &f) {
         g_fileOnBar = f.fileOnBar;
         LvDriverClick(f.fileOnBar.x, f.fileOnBar.y);
       },
       Steps{[](HWND) {
               LvDriverKeyPress(VK_DOWN);
               LvDriverKeyPress(VK_RETURN);
               LvDriverClick(g_fileOnBar.x, g_fileOnBar.y);
             },
             [](HWND) { LvDriverClick(5, 5); }},
       {"select popup 0", "init file", "select 10", "select end", "command 10", "select popup 0", "init file",
        "select end"}},
      {"a modal window coming up over the open menu (its cancel mode) takes the menu down at once",
       [](const Frame &f) { LvDriverClick(f.fileOnBar.x, f.fileOnBar.y); },
       Steps{[](HWND p) {
         // The message is sent, not posted, so the popup must be hidden when the call returns. The
         // expected log has "cancelled" before "select end" because the loop finishes only after
         // this step.
         SendMessageA(FindWindowA("LvMenuLoopOwner", "menus"), WM_CANCELMODE, 0, 0);
         EXPECT_FALSE(IsWindowVisible(p)) << "the popup still shows under the modal window";
         g_trackLog.push_back("cancelled");
       }},
       {"select popup 0", "init file", "cancelled", "select end"}},
      {"a grayed item does nothing, a click outside ends",
       [](const Frame &f) { LvDriverClick(f.fileOnBar.x, f.fileOnBar.y); },
       Steps{[](HWND p) {
               // The click selects 11 but leaves the menu open, which is why a second idle step is
               // needed to end it.
               POINT s = itemCenter(p, 1);
               LvDriverClick(s.x, s.y);
             },
             [](HWND) { LvDriverClick(5, 5); }},
       {"select popup 0", "init file", "select 11", "select end"}},
      {"a click on the window under the open menu ends the menus and reaches the window",
       [](const Frame &f) { LvDriverClick(f.fileOnBar.x, f.fileOnBar.y); },
       Steps{[](HWND) { LvDriverClick(300, 260); }},
       {"select popup 0", "init file", "select end", "button down"}},
      {"after Esc the bar's item stays chosen; a click on the window then ends the menus and reaches it",
       [](const Frame &) {
         // All the events are queued before the loop starts, and the loop takes them one by one,
         // so no idle step is needed.
         LvDriverKeyCombo(VK_MENU, 'F');
         LvDriverKeyPress(VK_ESCAPE);
         LvDriverClick(300, 260);
       },
       {},
       {"select popup 0", "init file", "select 10", "select end", "button down"}},
      {"Alt, Down, Down, Down, Enter opens Recent (a grayed item can be selected)",
       [](const Frame &) {
         LvDriverKeyPress(VK_MENU);
         // The first Down opens File at 10, the next two reach the grayed 11 and then Recent. The
         // first Enter opens Recent at 20 and the second chooses 20.
         for (UINT k : {VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN, VK_RETURN}) LvDriverKeyPress(k);
       },
       {},
       {"select popup 0", "init file", "select 10", "select 11", "select popup 2", "init recent", "select 20",
        "select end", "command 20"}},
      {"Alt+F then the mnemonic x",
       [](const Frame &) {
         LvDriverKeyCombo(VK_MENU, 'F');
         LvDriverType("x");
       },
       {},
       {"select popup 0", "init file", "select 10", "select 12", "select end", "command 12"}},
      {"a letter two items share moves between them, round, and Enter chooses",
       [](const Frame &) {
         LvDriverKeyCombo(VK_MENU, 'E');
         // Edit opens at 30; the three letters go to 31, 32 and back to 31. A shared letter only
         // selects, so Enter is needed to choose.
         LvDriverType("ttt");
         LvDriverKeyPress(VK_RETURN);
       },
       {},
       {"select popup 1", "init edit", "select 30", "select 31", "select 32", "select 31", "select end",
        "command 31"}},
      {"F10, Right, Down, Enter on Edit",
       [](const Frame &) {
         // Right moves along the bar without opening anything because no popup is open yet, so
         // "init edit" comes only with Down.
         for (UINT k : {VK_F10, VK_RIGHT, VK_DOWN, VK_RETURN}) LvDriverKeyPress(k);
       },
       {},
       {"select popup 0", "select popup 1", "init edit", "select 30", "select end", "command 30"}},
      {"Right opens a submenu, Left closes it, Esc twice ends and the next key is the window's",
       [](const Frame &) {
         LvDriverKeyCombo(VK_MENU, 'F');
         // The first Up wraps from 10 to the last item, 12, and the second reaches Recent. After
         // Left closes it, one Esc closes File and the other leaves the bar, so q arrives as an
         // ordinary WM_CHAR.
         for (UINT k : {VK_UP, VK_UP, VK_RIGHT, VK_LEFT, VK_ESCAPE, VK_ESCAPE}) LvDriverKeyPress(k);
         LvDriverType("q");
       },
       {},
       {"select popup 0", "init file", "select 10", "select 12", "select popup 2", "init recent", "select 20",
        "select end", "char q"}},
      {"Alt+Space opens the window menu at its first enabled item; c closes the window",
       [](const Frame &) {
         LvDriverKeyCombo(VK_MENU, VK_SPACE);
         // The close command goes on to DefWindowProcA, which destroys the frame. The clean-up
         // after each case therefore asks IsWindow first.
         LvDriverType("c");
       },
       {},
       {"init window menu", "select " + std::to_string(SC_MOVE), "select " + std::to_string(SC_CLOSE), "select end",
        "syscommand " + std::to_string(SC_CLOSE)}},
      {"a character no item has is the owner's: it chooses the first item",
       [](const Frame &) {
         LvDriverKeyCombo(VK_MENU, 'F');
         LvDriverType("z");
       },
       {},
       {"select popup 0", "init file", "select 10", "menuchar z popup", "select end", "command 10"}},
      {"Alt and a letter no bar item has is the owner's: it selects Edit",
       [](const Frame &) { LvDriverKeyCombo(VK_MENU, 'Y'); },
       {},
       {"menuchar y bar", "select popup 1", "init edit", "select 30", "select end"}},
      {"Alt and a letter in an owned window without a menu bar opens the owner's menu",
       [](const Frame &f) {
         // The palette has no menu and holds the focus, so Alt+F has to find the menu through its
         // owner. Being owned, it is destroyed together with the frame.
         HWND palette = CreateWindowExA(0, "Static", "", WS_POPUP | WS_VISIBLE, 450, 100, 60, 60, f.h, nullptr,
                                        nullptr, nullptr);
         SetActiveWindow(palette);
         SetFocus(palette);
         pump();
         LvDriverKeyCombo(VK_MENU, 'F');
         LvDriverType("x");
       },
       {},
       {"select popup 0", "init file", "select 10", "select 12", "select end", "command 12"}},
      {"the window menu asks about characters it does not know as the window menu",
       [](const Frame &) {
         LvDriverKeyCombo(VK_MENU, VK_SPACE);
         // The owner returns 0 for q, which leaves the menu open, so Esc is needed to close it.
         LvDriverType("q");
         LvDriverKeyPress(VK_ESCAPE);
       },
       {},
       {"init window menu", "select " + std::to_string(SC_MOVE), "menuchar q window menu", "select end"}},
      {"Alt and the mnemonic of a command on the bar chooses it at once",
       [](const Frame &) { LvDriverKeyCombo(VK_MENU, 'H'); },
       {},
       {"select 40", "select end", "command 40"}},
      {"F10, Right, Right, Enter on a command on the bar chooses it",
       [](const Frame &) {
         for (UINT k : {VK_F10, VK_RIGHT, VK_RIGHT, VK_RETURN}) LvDriverKeyPress(k);
       },
       {},
       {"select popup 0", "select popup 1", "select 40", "select end", "command 40"}},
      {"Right from an open popup onto a command on the bar, then Down, chooses it",
       [](const Frame &) {
         LvDriverKeyCombo(VK_MENU, 'F');
         // With a popup open, the first Right opens Edit directly. The second lands on the
         // command, which has no popup to open, so Down chooses 40.
         for (UINT k : {VK_RIGHT, VK_RIGHT, VK_DOWN}) LvDriverKeyPress(k);
       },
       {},
       {"select popup 0", "init file", "select 10", "select popup 1", "init edit", "select 30", "select 40",
        "select end", "command 40"}},
  };
  for (auto &c : cases) {
    // Each case gets its own frame, because a case may close the window or leave a menu item
    // selected.
    Frame f = makeFrame();
    g_trackLog.clear();
    g_idle.assign(c.idle.begin(), c.idle.end());
    c.input(f);
    // The menu loop runs inside this call, while the queued click or key is being dispatched. By
    // the time it returns, the log is complete.
    pump();
    EXPECT_EQ(g_trackLog, c.log) << c.name;
    // The class "#32768" is the system's class for menu windows.
    EXPECT_FALSE(FindWindowA("#32768", nullptr)) << c.name << ": the popups are gone";
    if (IsWindow(f.h)) DestroyWindow(f.h);
  }
}

TEST_F(UserMenuLoop, PopupsAreWindowsShowingTheSelection) {
  Frame f = makeFrame();
  g_trackLog.clear();
  COLORREF hi = GetSysColor(COLOR_HIGHLIGHT), menu = GetSysColor(COLOR_MENU);
  COLORREF onBar = 0, item0 = 0, item1 = 0;
  RECT pr{};
  // Two steps are needed: the first moves the mouse over item 0, and the second reads the pixels
  // after the loop has handled the move and drawn the selection. They write to locals by
  // reference, which works because pump finishes the loop before the test returns.
  g_idle = {[&](HWND p) {
              HWND top = FindWindowA("#32768", nullptr);
              EXPECT_EQ(top, p);
              GetWindowRect(p, &pr);
              POINT o = itemCenter(p, 0);
              LvDriverMouseMove(o.x, o.y);
            },
            [&](HWND p) {
              HDC dc = GetWindowDC(p);
              // The samples are taken near the left edge, at the middle of rows 0 and 1, at y 12
              // and 30.
              item0 = GetPixel(dc, 6, 3 + 9);
              item1 = GetPixel(dc, 6, 3 + 18 + 9);
              ReleaseDC(p, dc);
              HDC wdc = GetWindowDC(f.h);
              RECT wr;
              GetWindowRect(f.h, &wr);
              // A window DC has its origin at the window's corner, so the screen point is made
              // relative to it.
              onBar = GetPixel(wdc, f.fileOnBar.x - wr.left, f.fileOnBar.y - wr.top);
              ReleaseDC(f.h, wdc);
            }};
  LvDriverClick(f.fileOnBar.x, f.fileOnBar.y);
  pump();
  RECT wr;
  GetWindowRect(f.h, &wr);
  POINT c{0, 0};
  ClientToScreen(f.h, &c);
  EXPECT_EQ(pr.top, c.y) << "the popup hangs under the bar";
  EXPECT_EQ(pr.left, wr.left + 3 + 6);
  EXPECT_EQ(item0, hi);
  EXPECT_EQ(item1, menu);
  EXPECT_EQ(onBar, hi) << "the open bar item is shown selected";
}

TEST_F(UserMenuLoop, TrackPopupMenuOnQueuedInput) {
  Frame f = makeFrame();
  // TrackPopupMenu runs the loop itself and returns when it ends, so these cases need no pump. The
  // result is the chosen id, or 0 if nothing was chosen.
  struct Case {
    const char *name;
    std::function<void(HWND)> idle;
    UINT result;
  } cases[] = {
      {"nothing queued ends at once", nullptr, 0},
      {"a click on an item",
       [](HWND p) {
         POINT o = itemCenter(p, 3);
         LvDriverClick(o.x, o.y);
       },
       12},
      {"keys", [](HWND) { for (UINT k : {VK_UP, VK_RETURN}) LvDriverKeyPress(k); }, 12},
      {"Esc", [](HWND) { LvDriverKeyPress(VK_ESCAPE); }, 0},
      {"F1 asks the owner for help on the item and leaves the menu open",
       [](HWND) { for (UINT k : {VK_DOWN, VK_F1, VK_ESCAPE}) LvDriverKeyPress(k); }, 0},
  };
  for (auto &c : cases) {
    g_idle.clear();
    // An empty std::function must not be queued, since calling it would throw.
    if (c.idle) g_idle.push_back(c.idle);
    g_trackLog.clear();
    EXPECT_EQ((UINT)TrackPopupMenu(g_file, TPM_RETURNCMD, 150, 150, 0, f.h, nullptr), c.result) << c.name;
    EXPECT_EQ(g_trackLog.front(), "init file") << c.name;
    const bool helped = std::find(g_trackLog.begin(), g_trackLog.end(), "help menu file 10") != g_trackLog.end();
    // This rfind asks whether the name begins with "F1", so help is expected in that case alone.
    // Renaming the case changes what is expected.
    EXPECT_EQ(helped, std::string(c.name).rfind("F1", 0) == 0) << c.name;
  }
  // a scripted choice still answers without the loop
  g_idle = {[](HWND) { ADD_FAILURE() << "the loop ran"; }};
  LvScriptMenuChoice(10);
  EXPECT_EQ((UINT)TrackPopupMenu(g_file, TPM_RETURNCMD, 150, 150, 0, f.h, nullptr), 10u);
  g_idle.clear();
}

// A 13 x 13 picture of one colour.
HBITMAP solidPicture(COLORREF c) {
  HDC screen = GetDC(nullptr);
  // The bitmap is made compatible with the screen; a fresh memory DC would give a monochrome one.
  HBITMAP b = CreateCompatibleBitmap(screen, 13, 13);
  HDC dc = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(dc, b);
  HBRUSH brush = CreateSolidBrush(c);
  RECT all{0, 0, 13, 13};
  FillRect(dc, &all, brush);
  DeleteObject(brush);
  // The bitmap must be out of the DC before it is handed on, because it can be selected into only
  // one DC at a time.
  SelectObject(dc, old);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return b;
}

TEST_F(UserMenuLoop, ItemsShowTheirCheckMarkPicturesForTheirState) {
  Frame f = makeFrame();
  EXPECT_EQ(GetMenuCheckMarkDimensions(), MAKELONG(13, 13));
  EXPECT_EQ(GetSystemMetrics(SM_CXMENUCHECK), 13);
  HBITMAP green = solidPicture(RGB(0, 200, 0)), red = solidPicture(RGB(200, 0, 0));
  HMENU popup = CreatePopupMenu();
  AppendMenuA(popup, MF_STRING, 40, "unchecked with pictures");
  AppendMenuA(popup, MF_STRING | MF_CHECKED, 41, "checked with pictures");
  AppendMenuA(popup, MF_STRING | MF_CHECKED, 42, "checked, plain");
  AppendMenuA(popup, MF_STRING, 43, "unchecked, only a checked picture");
  // The pictures are set by two routes, SetMenuItemBitmaps for 40 and SetMenuItemInfoA for 41, and
  // both must lead to the same drawing.
  EXPECT_TRUE(SetMenuItemBitmaps(popup, 40, MF_BYCOMMAND, green, red));
  MENUITEMINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_CHECKMARKS;
  info.hbmpUnchecked = green;
  info.hbmpChecked = red;
  EXPECT_TRUE(SetMenuItemInfoA(popup, 41, FALSE, &info));
  // Position 3 is item 43. It gets a checked picture only and is unchecked, so its margin must
  // stay empty.
  EXPECT_TRUE(SetMenuItemBitmaps(popup, 3, MF_BYPOSITION, nullptr, red));
  EXPECT_FALSE(SetMenuItemBitmaps(popup, 99, MF_BYCOMMAND, green, red));
  MENUITEMINFOA back{};
  back.cbSize = sizeof back;
  back.fMask = MIIM_CHECKMARKS;
  ASSERT_TRUE(GetMenuItemInfoA(popup, 40, FALSE, &back));
  EXPECT_EQ(back.hbmpUnchecked, green);
  EXPECT_EQ(back.hbmpChecked, red);
  // the left margin of each item, in the popup's surface
  COLORREF margin[4][2] = {};
  // The loop runs inside TrackPopupMenu, so margin is filled when that call returns. Esc ends the
  // menu without a choice, hence the result 0.
  g_idle = {[&](HWND p) {
    HDC dc = GetWindowDC(p);
    for (int i = 0; i < 4; ++i) {
      // The middle of row i, without the popup's screen position because a window DC is used: 12,
      // 30, 48 and 66.
      const int y = 3 + 18 * i + 9;
      margin[i][0] = GetPixel(dc, 3 + 9, y);   // the picture's middle
      margin[i][1] = GetPixel(dc, 3 + 5, y);  // on the default check mark's stroke
    }
    ReleaseDC(p, dc);
    LvDriverKeyPress(VK_ESCAPE);
  }};
  EXPECT_EQ((UINT)TrackPopupMenu(popup, TPM_RETURNCMD, 150, 150, 0, f.h, nullptr), 0u);
  const COLORREF menu = GetSysColor(COLOR_MENU), text = GetSysColor(COLOR_MENUTEXT);
  EXPECT_EQ(margin[0][0], RGB(0, 200, 0)) << "unchecked: its unchecked picture";
  EXPECT_EQ(margin[1][0], RGB(200, 0, 0)) << "checked: its checked picture";
  // On a plain checked item this pixel has the text colour, so finding red here shows that the
  // default mark was not drawn over the picture.
  EXPECT_EQ(margin[1][1], RGB(200, 0, 0)) << "and no check mark over it";
  EXPECT_EQ(margin[2][1], text) << "checked without pictures: the check mark";
  EXPECT_EQ(margin[3][0], menu) << "unchecked without an unchecked picture: nothing";
  // a checked item shows its checked picture once checked
  CheckMenuItem(popup, 40, MF_BYCOMMAND | MF_CHECKED);
  // Item 40 is now checked and must switch from green to red when the popup is shown again, so
  // only its middle pixel is read.
  g_idle = {[&](HWND p) {
    HDC dc = GetWindowDC(p);
    margin[0][0] = GetPixel(dc, 3 + 9, 3 + 9);
    ReleaseDC(p, dc);
    LvDriverKeyPress(VK_ESCAPE);
  }};
  TrackPopupMenu(popup, TPM_RETURNCMD, 150, 150, 0, f.h, nullptr);
  EXPECT_EQ(margin[0][0], RGB(200, 0, 0));
  // The step refers to the local margin and must not outlive this test.
  g_idle.clear();
  DestroyMenu(popup);
  // The menu does not own its check mark pictures, so they are deleted separately, after the menu
  // that uses them is gone.
  DeleteObject(green);
  DeleteObject(red);
}

}  // namespace
