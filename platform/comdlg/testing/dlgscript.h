// The scripted user of the common dialogs, for tests: a script of steps, each taken on the
// dialog whose modal loop has gone idle (its owner is sent WM_ENTERIDLE). Steps click and
// type through the user layer's input driver, so nested dialogs (a message box handler
// aside) are driven by the same script. A dialog still open when the script has run out is
// cancelled and counted, so a wrong script fails instead of hanging. The dialogs need an
// owner window, on this thread or another; the script hooks the thread that makes it,
// which must be the owner's. Link comdlgtesting.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <win/commdlg.h>

#include <dialogscript.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace dlgscript {

using Step = dialogscript::Step;
using dialogscript::Look;
using dialogscript::Script;

// The control of the idle dialog with this id, looked for in the dialog and in its child
// dialogs (a file dialog's template lives in a child dialog).
inline HWND Item(HWND dlg, int id) {
  if (HWND c = GetDlgItem(dlg, id)) return c;
  for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (HWND i = GetDlgItem(c, id)) return i;
  return nullptr;
}

// A mouse click on the centre of a control of the idle dialog.
inline Step Click(int id) {
  return [id](HWND dlg) {
    HWND c = Item(dlg, id);
    if (!c) return;
    POINT p = LvDriverCenter(c);
    LvDriverClick(p.x, p.y);
  };
}

// A click at a point of the dialog's client area.
inline Step ClickAt(int x, int y) {
  return [x, y](HWND dlg) {
    POINT p{x, y};
    ClientToScreen(dlg, &p);
    LvDriverClick(p.x, p.y);
  };
}

// A click into an edit (it takes the focus), its text selected with the keys and replaced
// by the keys of the text.
inline Step Type(int id, std::string text) {
  return [id, text](HWND dlg) {
    HWND c = Item(dlg, id);
    if (!c) return;
    // a combo box's edit is clicked itself (the combo's middle may be its drop button)
    HWND edit = FindWindowExA(c, nullptr, "Edit", nullptr);
    POINT p = LvDriverCenter(edit ? edit : c);
    LvDriverClick(p.x, p.y);
    LvDriverKeyPress(VK_END);
    LvDriverKeyCombo(VK_SHIFT, VK_HOME);
    LvDriverKeyPress(VK_DELETE);
    LvDriverType(text.c_str());
  };
}

// A key pressed in the idle dialog (Enter for the default button, Escape to cancel).
inline Step Key(UINT vk) {
  return [vk](HWND) { LvDriverKeyPress(vk); };
}

// The item of a drop-down list chosen with the keys: a click opens it, Home and Down move to
// the item, Enter takes it.
inline Step Choose(int id, int index) {
  return [id, index](HWND dlg) {
    Click(id)(dlg);
    LvDriverKeyPress(VK_HOME);
    for (int i = 0; i < index; ++i) LvDriverKeyPress(VK_DOWN);
    LvDriverKeyPress(VK_RETURN);
  };
}

// A click (or a double click, or a click with Ctrl held) on the item of the file dialog's
// list with this text.
inline Step ClickFile(std::string name, bool twice = false, bool withCtrl = false) {
  return [name, twice, withCtrl](HWND dlg) {
    HWND view = FindWindowExA(dlg, nullptr, "SHELLDLL_DefView", nullptr);
    HWND list = view ? FindWindowExA(view, nullptr, WC_LISTVIEWA, nullptr) : nullptr;
    if (!list) return;
    LVFINDINFOA fi{};
    fi.flags = LVFI_STRING;
    fi.psz = name.c_str();
    int i = static_cast<int>(SendMessageA(list, LVM_FINDITEMA, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&fi)));
    if (i < 0) return;
    RECT r{};
    r.left = LVIR_LABEL;
    SendMessageA(list, LVM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r));
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(list, &p);
    if (withCtrl) LvDriverKey(VK_CONTROL, TRUE);
    if (twice) LvDriverDoubleClick(p.x, p.y);
    else LvDriverClick(p.x, p.y);
    if (withCtrl) LvDriverKey(VK_CONTROL, FALSE);
  };
}

// The name typed into a file dialog's name box and taken with Enter.
inline Step FileName(std::string text) {
  return [text](HWND dlg) {
    Type(edt1, text)(dlg);
    LvDriverKeyPress(VK_RETURN);
  };
}

inline Step Ok() { return Click(IDOK); }
inline Step Cancel() { return Click(IDCANCEL); }

inline std::string Text(HWND dlg, int id) {
  char buf[1024] = "";
  if (HWND c = Item(dlg, id)) GetWindowTextA(c, buf, sizeof buf);
  return buf;
}
inline bool Checked(HWND dlg, int id) {
  HWND c = Item(dlg, id);
  return c && SendMessageA(c, BM_GETCHECK, 0, 0) == BST_CHECKED;
}
inline bool Visible(HWND dlg, int id) {
  HWND c = Item(dlg, id);
  return c && IsWindowVisible(c);
}

// An owner for the dialogs of a test (a plain visible popup).
inline HWND MakeOwner() { return dialogscript::MakeOwner("LvDlgScriptOwner"); }

}  // namespace dlgscript
