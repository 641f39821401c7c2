// The catalogue's exports: set-up, the filters in a host menu by category, names and
// categories for lists, the folders dialog and the about box.
#include <win/shellapi.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue.h"
#include "filterhost.h"
#include "runner.h"

namespace filterhost {

namespace {

// The buffer starts zeroed, so a separator, or an item whose text can't be read, comes back as an
// empty string. InsertSorted relies on that to pass over separators.
std::string MenuText(HMENU menu, int pos) {
  char buf[520] = {};
  GetMenuStringA(menu, UINT(pos), buf, sizeof buf, MF_BYPOSITION);
  return buf;
}

// Inserts before the first item (from `start`, separators passed over) whose text is
// greater byte by byte; appends when none is.
bool InsertSorted(HMENU menu, int start, UINT flags, UINT_PTR id, const char *text) {
  const int count = GetMenuItemCount(menu);
  // Starting from the item count makes "no greater item found" mean append.
  int at = count;
  for (int i = std::max(0, start); i < count; ++i) {
    const std::string t = MenuText(menu, i);
    if (t.empty()) continue;
    // The comparison is strict and by byte value: an equal text goes after the ones already there,
    // and "Zoom" sorts before "blur" because capitals have lower codes.
    if (strcmp(t.c_str(), text) > 0) {
      at = i;
      break;
    }
  }
  return InsertMenuA(menu, UINT(at), flags | MF_BYPOSITION, id, text) != 0;
}

// Takes out everything from menuStart to the end of the host's menu, including items appended
// there after BuildItems ran. A menuStart of -1 means nothing of ours is in the menu, so a second
// call is harmless.
void RemoveItems(PluginCatalogue &c) {
  if (c.menu && c.menuStart >= 0) {
    if (GetMenuItemCount(c.menu) > c.menuStart) {
      // The item at menuStart is the separator and can be deleted outright. The items after it are
      // detached with RemoveMenu, which leaves their popups alive for the loop below to destroy
      // once.
      DeleteMenu(c.menu, UINT(c.menuStart), MF_BYPOSITION);
      while (GetMenuItemCount(c.menu) > c.menuStart) RemoveMenu(c.menu, UINT(c.menuStart), MF_BYPOSITION);
    }
  }
  c.menuStart = -1;
  for (PluginCatalogue::Category &k : c.Categories())
    if (k.popup) {
      DestroyMenu(k.popup);
      k.popup = nullptr;
    }
  // A menuId of 0 marks a filter without a menu item, so stale command ids stop matching in
  // PIGetPluginIDByMenuID.
  for (CatalogueEntry &e : c.Entries()) e.menuId = 0;
}

// Rebuilds the block at the end of the host's menu: a separator, then one sorted popup per used
// category, then the filters inside the popups. The old block goes first, so calling it again
// doesn't duplicate items.
void BuildItems(PluginCatalogue &c) {
  if (!c.menu) return;
  RemoveItems(c);
  HMENU menu = c.menu;
  c.menuStart = GetMenuItemCount(menu);
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  // Category popups are sorted only among themselves, from the item after the separator, so the
  // host's own items keep their places.
  const int first = c.menuStart + 1;
  auto &cats = c.Categories();
  for (auto &k : cats) {
    if (k.uses <= 0) continue;
    k.popup = CreatePopupMenu();
    InsertSorted(menu, first, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(k.popup), k.name);
  }
  // Command ids follow the order of the entries, not the sorted order on screen. With menuFirstId
  // 500, three inserted filters get 500, 501 and 502; a failed insertion uses up no id.
  int next = c.menuFirstId;
  for (CatalogueEntry &e : c.Entries()) {
    // Filters with an invalid category, or one whose popup wasn't created, are left out and keep
    // menuId 0.
    if (e.category < 0 || size_t(e.category) >= cats.size() || !cats[size_t(e.category)].popup) continue;
    if (InsertSorted(cats[size_t(e.category)].popup, 0, MF_STRING, UINT_PTR(next), e.name)) e.menuId = next++;
  }
  // A category may count as used and still have received no filter; its empty popup is taken out
  // of the menu. The handle stays in k.popup, so the next RemoveItems destroys it.
  for (auto &k : cats) {
    if (!k.popup || GetMenuItemCount(k.popup) > 0) continue;
    // Going from the end down keeps the positions still to be visited valid after a removal.
    for (int i = GetMenuItemCount(menu) - 1; i >= first; --i)
      if (GetSubMenu(menu, i) == k.popup) RemoveMenu(menu, UINT(i), MF_BYPOSITION);
  }
  // If only the separator is left, it goes too. For a menu that had 5 items, menuStart is 5 and
  // first is 6, so a count of 6 means no category was added.
  if (GetMenuItemCount(menu) == first) DeleteMenu(menu, UINT(c.menuStart), MF_BYPOSITION);
}

// Set as the catalogue's onRescanned callback by PIInitPluginSupport, so new entries get menu
// items; without an attached menu BuildItems returns at once.
void Rescanned(PluginCatalogue &c) { BuildItems(c); }

bool Ready() { return g_catalogue && g_catalogue->IsSetUp(); }

// ---- the folders dialog ----------------------------------------------------------------

constexpr char kListProp[] = "PISELDIRPROP";

void EnableRemove(HWND dialog) {
  EnableWindow(GetDlgItem(dialog, 1004), SendDlgItemMessageA(dialog, 1002, LB_GETCURSEL, 0, 0) != LB_ERR);
}

// Edits a list of folders in the list box only; the catalogue isn't changed here.
// PIOpenPluginDialog passes a vector in lp, which OK fills before ending with 1, while Cancel ends
// with 2 and leaves it empty.
INT_PTR CALLBACK FoldersProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case WM_INITDIALOG: {
      // The vector's address is kept as a window property because later messages don't carry it.
      // Both ways out remove the property before the dialog ends.
      SetPropA(dialog, kListProp, reinterpret_cast<HANDLE>(lp));
      for (const std::string &f : g_catalogue->Folders())
        SendDlgItemMessageA(dialog, 1002, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.c_str()));
      EnableRemove(dialog);
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wp);
      if (id == 1002) {
        EnableRemove(dialog);
        return TRUE;
      }
      if (id == 1003) {
        char title[260] = {};
        LoadStringA(LvThisModule(), 20002, title, sizeof title);
        BROWSEINFOA bi = {};
        bi.hwndOwner = dialog;
        bi.lpszTitle = title;
        // The result is null when the user cancels; otherwise the caller owns it, hence the
        // CoTaskMemFree below on every path.
        LPITEMIDLIST pidl = SHBrowseForFolderA(&bi);
        char path[MAX_PATH] = {};
        if (pidl && SHGetPathFromIDListA(pidl, path) && *path) {
          const int n = int(SendDlgItemMessageA(dialog, 1002, LB_GETCOUNT, 0, 0));
          bool dup = false;
          for (int i = 0; i < n && !dup; ++i) {
            char item[MAX_PATH] = {};
            // The reported length excludes the zero, so a text of up to 259 characters fits. A
            // longer one leaves item empty and so never equals the chosen path.
            if (SendDlgItemMessageA(dialog, 1002, LB_GETTEXTLEN, WPARAM(i), 0) < MAX_PATH)
              SendDlgItemMessageA(dialog, 1002, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(item));
            dup = strcasecmp(item, path) == 0;
          }
          if (dup) {
            char caption[128] = {}, format[260] = {}, text[600] = {};
            LoadStringA(LvThisModule(), 4001, caption, sizeof caption);
            LoadStringA(LvThisModule(), 4002, format, sizeof format);
            // The path is put in place of "%s" by hand, so the loaded string never serves as a
            // printf format and any other percent sign in it is shown as it stands.
            std::string f = format;
            const size_t at = f.find("%s");
            snprintf(text, sizeof text, "%s", at == std::string::npos ? format : (f.substr(0, at) + path + f.substr(at + 2)).c_str());
            MessageBoxA(dialog, text, caption, MB_OK | MB_ICONWARNING);
          } else {
            SendDlgItemMessageA(dialog, 1002, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(path));
          }
        }
        if (pidl) CoTaskMemFree(pidl);
        EnableRemove(dialog);
        return TRUE;
      }
      if (id == 1004) {
        const LRESULT sel = SendDlgItemMessageA(dialog, 1002, LB_GETCURSEL, 0, 0);
        if (sel != LB_ERR) SendDlgItemMessageA(dialog, 1002, LB_DELETESTRING, WPARAM(sel), 0);
        EnableRemove(dialog);
        return TRUE;
      }
      if (id == IDOK) {
        auto *out = static_cast<std::vector<std::string> *>(GetPropA(dialog, kListProp));
        const int n = int(SendDlgItemMessageA(dialog, 1002, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n && out; ++i) {
          const LRESULT len = SendDlgItemMessageA(dialog, 1002, LB_GETTEXTLEN, WPARAM(i), 0);
          // One byte more than the length leaves room for the zero; an error result of -1 counts
          // as length 0.
          std::string item(size_t(std::max<LRESULT>(len, 0)) + 1, '\0');
          SendDlgItemMessageA(dialog, 1002, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(item.data()));
          // Cuts the string at its zero and at 259 characters, which fits a MAX_PATH buffer.
          item.resize(strnlen(item.c_str(), 259));
          out->push_back(item);
        }
        RemovePropA(dialog, kListProp);
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (id == IDCANCEL) {
        RemovePropA(dialog, kListProp);
        EndDialog(dialog, 2);
        return TRUE;
      }
      return FALSE;
    }
    default: return FALSE;
  }
}

}  // namespace

}  // namespace filterhost

using namespace filterhost;

extern "C" {

// The array needs at least two elements, since paths[1] is read and handed on even if null. The
// constant fields are set only after SetUp succeeds.
LVEXPORT int PIInitPluginSupport(const char *const *paths) {
  if (!paths || !paths[0] || !*paths[0] || !g_catalogue || !g_instance) return 0;
  g_catalogue->onRescanned = Rescanned;
  const int r = g_catalogue->SetUp(paths[0], paths[1]);
  if (!r) return 0;
  g_instance->SetConstantFields();
  return 1;
}

LVEXPORT int PIAttachPluginMenu(HMENU menu, int firstId) {
  // A first id of 0 is refused because menuId 0 means "not in the menu".
  if (!Ready() || firstId == 0 || !menu) return 0;
  // Must come before the new menu is stored: RemoveItems works on c.menu and menuStart, which
  // still describe the old one.
  if (g_catalogue->menu) RemoveItems(*g_catalogue);
  g_catalogue->menu = menu;
  g_catalogue->menuFirstId = firstId;
  BuildItems(*g_catalogue);
  return 1;
}

LVEXPORT void PIDettachPluginMenu() {
  if (!Ready()) return;
  // The menu pointer is cleared only afterwards; otherwise the popups would be destroyed while the
  // host's menu still refers to them.
  RemoveItems(*g_catalogue);
  g_catalogue->menu = nullptr;
}

// Gives 0 before set-up and -1 when no filter has this command id, so a caller must tell both from
// a real id.
LVEXPORT int PIGetPluginIDByMenuID(int commandId) {
  if (!Ready()) return 0;
  for (const CatalogueEntry &e : g_catalogue->Entries())
    if (e.menuId != 0 && e.menuId == commandId) return e.id;
  return -1;
}

// With a null buffer it stores the size needed, zero included. Otherwise *length is the buffer's
// capacity and isn't updated; a capacity of 0 or less leaves the buffer alone yet returns 1.
LVEXPORT int PIGetPluginName(int id, char *buffer, int *length) {
  if (!g_catalogue || !length) return 0;
  CatalogueEntry *e = g_catalogue->Find(id);
  if (!e) return 0;
  const size_t n = strnlen(e->name, sizeof e->name - 1);
  if (!buffer) {
    *length = int(n + 1);
    return 1;
  }
  if (*length <= 0) return 1;
  size_t k = std::min({n, size_t(*length - 1), size_t(255)});
  memcpy(buffer, e->name, k);
  buffer[k] = 0;
  // A trailing ellipsis is dropped from the copy: "Blur..." asks for 8 bytes but is returned as
  // "Blur".
  if (k >= 3 && strcmp(buffer + k - 3, "...") == 0) buffer[k - 3] = 0;
  return 1;
}

// Positions are an index plus one, so that index 0 differs from the null that ends the walk.
LVEXPORT void *PIGetFirstPluginCatgPosition() {
  if (!Ready()) return nullptr;
  auto &cats = g_catalogue->Categories();
  for (size_t i = 0; i < cats.size(); ++i)
    if (cats[i].uses > 0) return reinterpret_cast<void *>(i + 1);
  return nullptr;
}

// Looks ahead for the next used category, so the last name comes back together with a null
// position. With categories 0 and 3 used, the position goes 1, 4, null and the slots are 0 and 3.
LVEXPORT const char *PIGetNextPluginCatg(void **position, int *slot) {
  if (!Ready() || !position || !*position) return nullptr;
  auto &cats = g_catalogue->Categories();
  const size_t i = reinterpret_cast<size_t>(*position) - 1;
  if (i >= cats.size()) {
    *position = nullptr;
    return nullptr;
  }
  if (slot) *slot = int(i);
  *position = nullptr;
  for (size_t j = i + 1; j < cats.size(); ++j)
    if (cats[j].uses > 0) {
      *position = reinterpret_cast<void *>(j + 1);
      break;
    }
  return cats[i].name;
}

LVEXPORT void *PIGetFirstPluginPosition() {
  if (!Ready() || g_catalogue->Entries().empty()) return nullptr;
  return reinterpret_cast<void *>(size_t(1));
}

// Unlike the category walk, the position stays non-null after the last match; the end shows only
// as a null return. A match at index 2 stores 4, so the next call starts at index 3. The returned
// name points into the catalogue's entry, so it must not be kept across a change of the entries.
LVEXPORT const char *PIGetNextPluginName(void **position, int category, int *id) {
  if (id) *id = 0;
  if (!Ready() || !position || !*position) return nullptr;
  auto &entries = g_catalogue->Entries();
  for (size_t i = reinterpret_cast<size_t>(*position) - 1; i < entries.size(); ++i)
    if (entries[i].category == category) {
      if (id) *id = entries[i].id;
      *position = reinterpret_cast<void *>(i + 2);
      return entries[i].name;
    }
  *position = nullptr;
  return nullptr;
}

LVEXPORT int PIOpenPluginDialog(HWND owner) {
  if (!Ready()) return 0;
  // The dialog is modal, so this local vector outlives it. Cancel also returns 1, but only OK
  // starts a rescan.
  std::vector<std::string> folders;
  if (DialogBoxParamA(LvThisModule(), MAKEINTRESOURCEA(101), owner, FoldersProc, reinterpret_cast<LPARAM>(&folders)) == 1)
    g_catalogue->Rescan(folders);
  return 1;
}

LVEXPORT int PIOpenPluginAboutDialog(HWND owner, int id) {
  if (!Ready() || !g_instance) return 0;
  return g_instance->About(owner, id);
}

}  // extern "C"
