// The interactive menu loop: the menu bar and popup menus as popup windows driven by the
// queued input (mouse, arrows, mnemonics, Esc), shared by menu.cpp, defwnd.cpp and
// menutrack.cpp.
#pragma once
#include <string>
#include <vector>

#include "user_internal.h"

namespace lvu {
struct MenuEntry {
  std::string text;
  UINT id = 0, state = 0, type = 0;
  HMENU sub = nullptr;
  HBITMAP bmp = nullptr;  // a bitmap item's bitmap (HBMMENU_* for the drawn buttons)
  HBITMAP checkedBmp = nullptr, uncheckedBmp = nullptr;  // in place of the check mark
};

// menu.cpp
bool menuEntries(HMENU menu, std::vector<MenuEntry> *out);
HWND systemMenuWindow(HMENU menu);  // the window whose window menu it is, or null
// defwnd.cpp: the window menu's items enabled for the window's state (Restore only when
// minimised or maximised, Move and Size only when neither, ...), as the system sets them each
// time the menu opens, from the caption, Alt+Space or a maximised child's icon in the menu bar
void systemMenuStates(HWND h, HMENU sys);
bool menuChoiceWaiting();  // a chooser is installed or a scripted choice is queued
void menuBarLayout(HDC dc, HMENU menu, const RECT &bar, std::vector<RECT> *rects);
// defwnd.cpp: the menu bar of a window, in window coordinates
bool menuBarRect(HWND h, RECT *r);
bool hooksInstalled(int type);  // message.cpp
// input.cpp: Alt went down and up with no other key between (asking clears it)
bool altPressedAlone();

bool hooksInstalled(int type);  // message.cpp

// input.cpp: Alt went down and up with no other key between (asking clears it)
bool altPressedAlone();

// menutrack.cpp
int menuBarHot(HWND h);  // the bar item shown selected, or -1
// Runs the menu loop; answers the chosen command id or 0. For the bar, `item` is the bar
// item to open, or -2 for the first one selected but closed (Alt, F10); a menu opened
// from the keyboard has its first item selected, and a command item on the bar itself reached
// from the keyboard is chosen at once.
UINT trackPopup(HWND owner, HMENU menu, UINT flags, POINT pt);
UINT trackMenuBar(HWND owner, int item, bool selectFirst);
// The window menu (Alt+Space) at pt, its first enabled item selected: WM_INITMENUPOPUP and
// WM_MENUCHAR tell the owner it is the window menu.
UINT trackSystemMenu(HWND owner, HMENU menu, POINT pt);
// Ends the running menu loop when `owner` is its window (its cancel mode: a modal dialog
// coming up over it), nothing chosen; its menus go from the screen at once.
void cancelMenuOf(HWND owner);
int menuMnemonic(const std::vector<MenuEntry> &items, UINT ch);
// every selectable item whose mnemonic is ch, in order
std::vector<int> menuMnemonics(const std::vector<MenuEntry> &items, UINT ch);
}  // namespace lvu
