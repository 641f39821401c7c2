// The folder browser and shell item lists. An item list holds one item, the UTF-8 path
// of a file or folder, and is freed with CoTaskMemFree.
#include "comdlg_internal.h"

#include <win/shellapi.h>

#include <cstdlib>
#include <cstring>

extern "C" LPVOID CoTaskMemAlloc(SIZE_T bytes) { return std::malloc(bytes ? bytes : 1); }
extern "C" void CoTaskMemFree(LPVOID mem) { std::free(mem); }

// The layout is a two-byte size that counts itself, the path with its NUL, and a two-byte zero
// that ends the list. For "/tmp" the size is 2 + 4 + 1 = 7 and the block is 9 bytes. Answers null
// for a null or empty path and when memory runs out; otherwise the block belongs to the caller.
extern "C" PIDLIST_ABSOLUTE LvSHItemListFromPath(LPCSTR path) {
  if (!path || !*path) return nullptr;
  size_t n = std::strlen(path);
  size_t cb = sizeof(USHORT) + n + 1;
  if (cb > 0xFFFF) return nullptr;  // a longer path has no item
  auto *p = static_cast<BYTE *>(CoTaskMemAlloc(cb + sizeof(USHORT)));
  if (!p) return nullptr;
  USHORT c = static_cast<USHORT>(cb);
  std::memcpy(p, &c, sizeof c);
  std::memcpy(p + sizeof(USHORT), path, n + 1);
  USHORT end = 0;
  // The end mark sits at p + cb, an odd offset for "/tmp" (7), so it is copied as bytes rather
  // than stored through a USHORT pointer.
  std::memcpy(p + cb, &end, sizeof end);
  return reinterpret_cast<PIDLIST_ABSOLUTE>(p);
}

namespace cdlg {
// The path an item list holds, or false when it holds none.
bool PathOf(PCIDLIST_ABSOLUTE pidl, std::string &out) {
  if (!pidl) return false;
  const BYTE *p = reinterpret_cast<const BYTE *>(pidl);
  USHORT cb;
  std::memcpy(&cb, p, sizeof cb);
  // The smallest item with a path is 4 bytes: the size, one character and the NUL. This also turns
  // away the zero size that ends a list.
  if (cb < sizeof(USHORT) + 2) return false;
  const char *s = reinterpret_cast<const char *>(p + sizeof(USHORT));
  // The search for the NUL stays inside the item; reaching its end means the text has no NUL there
  // and is not taken as a path.
  size_t n = strnlen(s, cb - sizeof(USHORT));
  if (n == cb - sizeof(USHORT) || n == 0) return false;
  out.assign(s, n);
  return true;
}
}  // namespace cdlg

extern "C" BOOL SHGetPathFromIDListA(PCIDLIST_ABSOLUTE pidl, LPSTR path) {
  if (!path) return FALSE;
  std::string p;
  if (!cdlg::PathOf(pidl, p)) {
    path[0] = 0;
    return FALSE;
  }
  // the buffer holds MAX_PATH bytes: a longer path is cut there and reported as a failure
  size_t n = cdlg::CopyText(path, MAX_PATH, p);
  return n == p.size();
}

namespace {

constexpr int kList = 14145, kTitle = 14146, kStatus = 14147, kEditLabel = 14150, kEdit = 14151;

// Show lists a folder and Select marks one as chosen and tells the caller's callback. Finish turns
// the choice into result, which SHBrowseForFolderA reads once the modal run is over.
struct BrowseDialog : cdlg::Dialog {
  BROWSEINFOA *bi = nullptr;
  std::string root = "/";
  std::string folder;    // the folder listed
  std::string selected;  // the folder chosen
  std::vector<cdlg::Entry> entries;
  bool hasUp = false;
  std::string result;

  // The '/' after the root is checked so that "/home/ab" does not count as inside "/home/a". A
  // root of "/" needs its own case, since the character after it is already the start of a name.
  bool Inside(const std::string &p) const {
    return root == "/" || p == root || (p.size() > root.size() && p.compare(0, root.size(), root) == 0 &&
                                        p[root.size()] == '/');
  }
  void Callback(HWND dlg, UINT msg, LPARAM lp) {
    if (bi->lpfn) bi->lpfn(dlg, msg, lp, bi->lParam);
  }
  void Select(HWND dlg, const std::string &path) {
    selected = path;
    std::string name = path == "/" ? "/" : path.substr(path.find_last_of('/') + 1);
    SetDlgItemTextA(dlg, kEdit, name.c_str());
    // The item list lives for the length of the callback; a callback that wants to keep it has to
    // copy it.
    PIDLIST_ABSOLUTE pidl = LvSHItemListFromPath(path.c_str());
    Callback(dlg, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(pidl));
    CoTaskMemFree(pidl);
  }
  void Show(HWND dlg, const std::string &path) {
    folder = path;
    HWND list = GetDlgItem(dlg, kList);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    hasUp = folder != root && folder != "/";
    if (hasUp) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(".."));
    // an unreadable folder lists nothing
    cdlg::ListFolder(folder, true, false, entries);
    for (auto &e : entries) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.name.c_str()));
    SetDlgItemTextA(dlg, kStatus, folder.c_str());
    Select(dlg, folder);
  }
  // Rows map to entries by position, which relies on Show adding them in that order. With a ".."
  // row, row 0 is the parent and row 3 is entries[2]; no selection (-1) or a row out of range
  // gives an empty path.
  std::string ItemPath(int i) const {
    if (hasUp) {
      if (i == 0) return cdlg::Parent(folder);
      --i;
    }
    if (i < 0 || i >= static_cast<int>(entries.size())) return {};
    return cdlg::Join(folder, entries[i].name);
  }
  bool Finish(HWND dlg) {
    std::string chosen = selected;
    if (bi->ulFlags & BIF_EDITBOX) {
      std::string typed = cdlg::ItemText(dlg, kEdit);
      std::string shown = selected == "/" ? "/" : selected.substr(selected.find_last_of('/') + 1);
      // Text equal to the name Select put there counts as untouched. Joining it would go wrong:
      // with "/a/b" listed and selected the box shows "b", and the join would give "/a/b/b".
      if (!typed.empty() && typed != shown) {
        bool absolute = typed[0] == '/' || typed[0] == '\\' || (typed.size() > 1 && typed[1] == ':');
        std::string p = cdlg::Normalize(absolute ? typed : cdlg::Join(folder, typed));
        if (!cdlg::IsFolder(p) || !Inside(p)) {
          if (bi->ulFlags & BIF_VALIDATE) {
            // the callback keeps the browser open with a non-zero answer
            if (bi->lpfn && bi->lpfn(dlg, BFFM_VALIDATEFAILEDA, reinterpret_cast<LPARAM>(typed.c_str()), bi->lParam))
              return false;
            // An empty result with a true answer closes the dialog with IDOK, and
            // SHBrowseForFolderA then answers null.
            result.clear();
            return true;
          }
          return false;
        }
        chosen = p;
      }
    }
    result = chosen;
    return true;
  }

  INT_PTR Proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) override {
    switch (msg) {
      case WM_INITDIALOG: {
        SetDlgItemTextA(dlg, kTitle, bi->lpszTitle ? bi->lpszTitle : "");
        if (!(bi->ulFlags & BIF_STATUSTEXT)) ShowWindow(GetDlgItem(dlg, kStatus), SW_HIDE);
        if (!(bi->ulFlags & BIF_EDITBOX)) {
          ShowWindow(GetDlgItem(dlg, kEdit), SW_HIDE);
          ShowWindow(GetDlgItem(dlg, kEditLabel), SW_HIDE);
        }
        char cwd[4096];
        DWORD n = GetCurrentDirectoryA(sizeof cwd, cwd);
        std::string start = n > 0 && n < sizeof cwd ? cdlg::Normalize(cwd) : root;
        Show(dlg, Inside(start) ? start : root);
        Callback(dlg, BFFM_INITIALIZED, 0);
        return TRUE;
      }
      case BFFM_SETSELECTIONA: {
        std::string p;
        // A non-zero wp means lp is a path text, zero means it is an item list.
        if (wp) {
          if (lp) p = cdlg::Normalize(reinterpret_cast<const char *>(lp));
        } else {
          cdlg::PathOf(reinterpret_cast<PCIDLIST_ABSOLUTE>(lp), p);
          if (!p.empty()) p = cdlg::Normalize(p);
        }
        if (!p.empty() && cdlg::IsFolder(p) && Inside(p)) Show(dlg, p);
        return TRUE;
      }
      case BFFM_SETSTATUSTEXTA:
        SetDlgItemTextA(dlg, kStatus, lp ? reinterpret_cast<const char *>(lp) : "");
        return TRUE;
      case BFFM_ENABLEOK: EnableWindow(GetDlgItem(dlg, IDOK), lp != 0); return TRUE;
      case WM_COMMAND:
        switch (LOWORD(wp)) {
          case kList: {
            int i = static_cast<int>(SendDlgItemMessageA(dlg, kList, LB_GETCURSEL, 0, 0));
            std::string p = ItemPath(i);
            if (p.empty()) return TRUE;
            if (HIWORD(wp) == LBN_DBLCLK) Show(dlg, p);
            else if (HIWORD(wp) == LBN_SELCHANGE) Select(dlg, p);
            return TRUE;
          }
          case IDOK:
            if (Finish(dlg)) EndDialog(dlg, IDOK);
            return TRUE;
          case IDCANCEL: EndDialog(dlg, IDCANCEL); return TRUE;
        }
        return FALSE;
    }
    return FALSE;
  }
};

}  // namespace

extern "C" PIDLIST_ABSOLUTE SHBrowseForFolderA(LPBROWSEINFOA bi) {
  if (!bi) return nullptr;
  const DLGTEMPLATE *t = cdlg::Template(false, nullptr, false, nullptr, nullptr, "BROWSEFOLDER");
  if (!t) return nullptr;
  BrowseDialog d;
  d.bi = bi;
  std::string r;
  // Normalised so that it has no trailing "/" and compares byte for byte in Inside. It must be set
  // before Run, since WM_INITDIALOG already lists a folder.
  if (bi->pidlRoot && cdlg::PathOf(bi->pidlRoot, r)) d.root = cdlg::Normalize(r);
  if (cdlg::Run(t, bi->hwndOwner, d) != IDOK || d.result.empty()) return nullptr;
  if (bi->pszDisplayName) {
    std::string name = d.result == "/" ? "/" : d.result.substr(d.result.find_last_of('/') + 1);
    cdlg::CopyText(bi->pszDisplayName, MAX_PATH, name);
  }
  return LvSHItemListFromPath(d.result.c_str());
}
