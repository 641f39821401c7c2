// The open and save dialogs, explorer style: a folder list ("Look in"), the files of the
// folder in a list view inside a "SHELLDLL_DefView" child (each item's data is the item's
// shell item list), the file name box, the type box, and a caller's child template below
// the standard controls whose hook hears the CDN_* notifications and asks the CDM_*
// questions.
#include "comdlg_internal.h"

#include <commctrl.h>

#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kUp = 40961;         // "Up one level"
constexpr int kListViewId = 1;     // the list view inside the view window
constexpr UINT kSelectionMsg = WM_APP + 0x3C1;  // one selection change told once its item changes are over
// The folder shown is looked at this often: files another program adds, removes or renames
// there show in the list without a change of folder.
constexpr UINT_PTR kWatchTimer = 0x3C2;
constexpr UINT kWatchMs = 1000;
const char kViewClass[] = "SHELLDLL_DefView";

// The view window only holds the list view and hands its notifications to the dialog.
LRESULT CALLBACK ViewProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_NOTIFY:
    case WM_COMMAND: return SendMessageA(GetParent(h), msg, wp, lp);
    case WM_SIZE:
      if (HWND lv = GetDlgItem(h, kListViewId)) MoveWindow(lv, 0, 0, LOWORD(lp), HIWORD(lp), TRUE);
      return 0;
  }
  return DefWindowProcA(h, msg, wp, lp);
}

void RegisterView() {
  static bool done = [] {
    InitCommonControls();
    WNDCLASSA wc{};
    wc.lpfnWndProc = ViewProc;
    wc.hInstance = cdlg::Module();
    wc.lpszClassName = kViewClass;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    return RegisterClassA(&wc) != 0;
  }();
  (void)done;
}

thread_local LPOFNHOOKPROC t_creatingHook = nullptr;
const char kHookProp[] = "LvFileDialogHook";

// The procedure of the caller's child dialog: the caller's hook, or nothing.
INT_PTR CALLBACK ChildProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  LPOFNHOOKPROC hook;
  if (msg == WM_INITDIALOG) {
    hook = t_creatingHook;
    SetPropA(h, kHookProp, reinterpret_cast<HANDLE>(hook));
  } else {
    hook = reinterpret_cast<LPOFNHOOKPROC>(GetPropA(h, kHookProp));
  }
  if (msg == WM_NCDESTROY) RemovePropA(h, kHookProp);
  if (!hook) return msg == WM_INITDIALOG;
  return static_cast<INT_PTR>(hook(h, msg, wp, lp));
}

struct Filter {
  std::string description;
  std::vector<std::string> patterns;
};

std::vector<Filter> ParseFilters(LPCSTR list) {
  std::vector<Filter> out;
  if (!list) return out;
  // pairs of texts, each ended by a NUL, the list by an empty text
  for (const char *p = list; *p;) {
    Filter f;
    f.description = p;
    p += f.description.size() + 1;
    std::string pat = p;
    p += pat.size() + (*p || pat.size() ? 1 : 0);
    size_t i = 0;
    while (i <= pat.size()) {
      size_t j = pat.find(';', i);
      if (j == std::string::npos) j = pat.size();
      std::string one = pat.substr(i, j - i);
      one.erase(0, one.find_first_not_of(' '));
      while (!one.empty() && one.back() == ' ') one.pop_back();
      if (!one.empty()) f.patterns.push_back(one == "*.*" ? "*" : one);
      i = j + 1;
    }
    out.push_back(std::move(f));
    if (pat.empty()) break;
  }
  return out;
}

bool Matches(const std::vector<std::string> &patterns, const std::string &name) {
  if (patterns.empty()) return true;
  for (auto &p : patterns)
    if (fnmatch(p.c_str(), name.c_str(), FNM_CASEFOLD | FNM_PERIOD) == 0) return true;
  return false;
}

bool HasWildcard(const std::string &s) { return s.find_first_of("*?") != std::string::npos; }

std::string NameOf(const std::string &path) {
  size_t s = path.find_last_of('/');
  return s == std::string::npos ? path : path.substr(s + 1);
}

struct FileDialog : cdlg::Dialog {
  OPENFILENAMEA *ofn = nullptr;
  bool save = false;
  bool multi = false;
  std::vector<Filter> filters;
  int filter = 0;  // index into filters
  std::vector<std::string> typedPatterns;  // a wildcard typed into the name box
  std::string folder;
  std::string defExt;
  std::vector<cdlg::Entry> entries;
  std::vector<PIDLIST_ABSOLUTE> items;  // the item lists of the list view's items
  HWND main = nullptr, child = nullptr, view = nullptr, list = nullptr;
  LPOFNHOOKPROC userHook = nullptr;
  const DLGTEMPLATE *childTemplate = nullptr;
  HINSTANCE childInst = nullptr;
  std::string result;          // what goes into the caller's buffer
  WORD fileOffset = 0, extOffset = 0;
  DWORD error = 0;
  bool settingName = false;
  bool selectionPending = false;
  bool refilling = false;  // the list filled again in place: its item changes are no selection
  struct timespec listed {};  // the folder's last change when the list was filled

  ~FileDialog() override { FreeItems(); }
  void FreeItems() {
    for (auto p : items) CoTaskMemFree(p);
    items.clear();
  }

  LRESULT Notify(UINT code) {
    if (!child || !userHook) return 0;
    OFNOTIFYA n{};
    n.hdr.hwndFrom = main;
    n.hdr.idFrom = 0;
    n.hdr.code = code;
    n.lpOFN = ofn;
    return SendMessageA(child, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
  }

  void FillLookIn() {
    HWND c = GetDlgItem(main, cmb2);
    SendMessageA(c, CB_RESETCONTENT, 0, 0);
    std::vector<std::string> chain;
    for (std::string p = folder;; p = cdlg::Parent(p)) {
      chain.push_back(p);
      if (p == "/") break;
    }
    std::reverse(chain.begin(), chain.end());
    for (auto &p : chain) SendMessageA(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p.c_str()));
    SendMessageA(c, CB_SETCURSEL, chain.size() - 1, 0);
  }

  static struct timespec Changed(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mtim : timespec{};
  }

  void Populate() {
    listed = Changed(folder);
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    FreeItems();
    // an unreadable folder lists nothing
    cdlg::ListFolder(folder, false, (ofn->Flags & OFN_FORCESHOWHIDDEN) != 0, entries);
    const std::vector<std::string> &pats =
        !typedPatterns.empty() ? typedPatterns
                               : (filter < static_cast<int>(filters.size()) ? filters[filter].patterns : typedPatterns);
    items.reserve(entries.size());
    LVITEMA it{};
    it.mask = LVIF_TEXT | LVIF_PARAM;
    int n = 0;
    for (auto &e : entries) {
      if (!e.folder && !Matches(pats, e.name)) continue;
      PIDLIST_ABSOLUTE pidl = LvSHItemListFromPath(cdlg::Join(folder, e.name).c_str());
      if (!pidl) continue;
      items.push_back(pidl);
      it.iItem = n;
      it.pszText = const_cast<char *>(e.name.c_str());
      it.lParam = reinterpret_cast<LPARAM>(pidl);
      if (SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it)) >= 0) ++n;
    }
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
  }

  // The folder changed since the list was filled: it is filled again, the names selected
  // before selected again and the first item shown before still first, and nothing told (the
  // name box keeps what it holds). Hooks that read the list (the Browse palette) read it anew.
  void Refill() {
    const struct timespec now = Changed(folder);
    if (now.tv_sec == listed.tv_sec && now.tv_nsec == listed.tv_nsec) return;
    std::vector<std::string> selected;
    for (int i = -1; (i = static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, i, LVNI_SELECTED))) >= 0;) {
      std::string p;
      if (ItemPath(i, p)) selected.push_back(NameOf(p));
    }
    const int top = static_cast<int>(SendMessageA(list, LVM_GETTOPINDEX, 0, 0));
    std::string first;
    if (top >= 0 && !ItemPath(top, first)) first.clear();
    refilling = true;
    Populate();
    for (int i = 0, n = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)); i < n; i++) {
      std::string p;
      if (!ItemPath(i, p)) continue;
      const std::string name = NameOf(p);
      if (std::find(selected.begin(), selected.end(), name) != selected.end()) {
        LVITEMA it{};
        it.stateMask = it.state = LVIS_SELECTED;
        SendMessageA(list, LVM_SETITEMSTATE, i, reinterpret_cast<LPARAM>(&it));
      }
      if (!first.empty() && p == first) SendMessageA(list, LVM_ENSUREVISIBLE, i, FALSE);
    }
    refilling = false;
  }

  // A pattern typed into the name box goes on filtering the list in the new folder.
  void ChangeFolder(const std::string &to) {
    folder = to;
    FillLookIn();
    Populate();
    Notify(CDN_FOLDERCHANGE);
  }

  // The path of list item i and whether it is a folder.
  bool ItemPath(int i, std::string &path) {
    LVITEMA it{};
    it.mask = LVIF_PARAM;
    it.iItem = i;
    if (!SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it))) return false;
    return cdlg::PathOf(reinterpret_cast<PCIDLIST_ABSOLUTE>(it.lParam), path);
  }

  void SelectionChanged() {
    std::vector<std::string> names;
    for (int i = -1; (i = static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, i, LVNI_SELECTED))) >= 0;) {
      std::string p;
      if (ItemPath(i, p) && !cdlg::IsFolder(p)) names.push_back(NameOf(p));
    }
    if (!names.empty()) {
      std::string text;
      if (names.size() == 1) {
        text = names[0];
      } else {
        for (auto &n : names) text += (text.empty() ? "\"" : " \"") + n + "\"";
      }
      settingName = true;
      SetDlgItemTextA(main, edt1, text.c_str());
      settingName = false;
    }
    Notify(CDN_SELCHANGE);
  }

  // The names in the name box: one, or several in double quotes.
  std::vector<std::string> Names(const std::string &text) {
    std::vector<std::string> out;
    if (!multi || text.find('"') == std::string::npos) {
      std::string t = text;
      while (!t.empty() && t.back() == ' ') t.pop_back();
      t.erase(0, t.find_first_not_of(' '));
      if (!t.empty()) out.push_back(t);
      return out;
    }
    size_t i = 0;
    while ((i = text.find('"', i)) != std::string::npos) {
      size_t j = text.find('"', i + 1);
      if (j == std::string::npos) j = text.size();
      std::string n = text.substr(i + 1, j - i - 1);
      if (!n.empty()) out.push_back(n);
      i = j + 1;
      if (i >= text.size()) break;
    }
    return out;
  }

  std::string Resolve(const std::string &name) {
    bool absolute = name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':');
    return cdlg::Normalize(absolute ? name : cdlg::Join(folder, name));
  }

  bool Ask(const std::string &text, UINT type, int yes) {
    std::string caption = cdlg::WindowText(main);
    const bool taken = MessageBoxA(main, text.c_str(), caption.c_str(), type) == yes;
    // the name goes back to the user to be put right: the keys go to it, its text selected
    if (HWND name = GetDlgItem(main, edt1)) {
      SetFocus(name);
      SendMessageA(name, EM_SETSEL, 0, -1);
    }
    return taken;
  }

  // A name with the default extension when it has none.
  std::string WithDefExt(const std::string &path) {
    std::string name = NameOf(path);
    if (defExt.empty() || name.find('.') != std::string::npos) return path;
    if (!save && cdlg::Exists(path)) return path;
    return path + "." + defExt;
  }

  // Checks one chosen path; false (with the user told) when it cannot be taken.
  bool Check(const std::string &path) {
    std::string parent = cdlg::Parent(path);
    // a folder that is not there takes no file, whatever the flags: said, not handed back
    if (!cdlg::IsFolder(parent)) {
      Ask(NameOf(path) + "\nPath does not exist.\nCheck the path and try again.", MB_OK | MB_ICONWARNING, IDOK);
      return false;
    }
    bool exists = cdlg::Exists(path);
    if (!save && (ofn->Flags & OFN_FILEMUSTEXIST) && !exists) {
      Ask(NameOf(path) + "\nFile not found.\nCheck the file name and try again.", MB_OK | MB_ICONWARNING, IDOK);
      return false;
    }
    if (!exists && (ofn->Flags & OFN_CREATEPROMPT) &&
        !Ask(NameOf(path) + "\nThis file does not exist.\nDo you want to create it?", MB_YESNO | MB_ICONQUESTION,
             IDYES))
      return false;
    if (save && exists && (ofn->Flags & OFN_OVERWRITEPROMPT) &&
        !Ask(NameOf(path) + " already exists.\nDo you want to replace it?", MB_YESNO | MB_ICONWARNING, IDYES))
      return false;
    return true;
  }

  void Ok() {
    if (GetFocus() == list) {
      // Enter on a folder of the list opens it
      int i = static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
      std::string p;
      if (i >= 0 && ItemPath(i, p) && cdlg::IsFolder(p) &&
          SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0) == 1) {
        ChangeFolder(p);
        return;
      }
    }
    std::string text = cdlg::ItemText(main, edt1);
    std::vector<std::string> names = Names(text);
    if (names.empty()) {
      // a selected folder is opened
      int i = static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
      std::string p;
      if (i >= 0 && ItemPath(i, p) && cdlg::IsFolder(p)) ChangeFolder(p);
      return;
    }
    if (names.size() == 1) {
      const std::string &n = names[0];
      if (HasWildcard(n) && n.find('/') == std::string::npos && n.find('\\') == std::string::npos) {
        typedPatterns = {n == "*.*" ? "*" : n};
        Populate();
        return;
      }
      std::string path = Resolve(n);
      if (HasWildcard(NameOf(path))) {
        // a folder with a pattern: the folder opened, listing what the pattern takes; the
        // pattern stays in the name box
        const std::string where = cdlg::Parent(path), pattern = NameOf(path);
        if (HasWildcard(where) || !cdlg::IsFolder(where)) {
          Ask(n + "\nPath does not exist.\nCheck the path and try again.", MB_OK | MB_ICONWARNING, IDOK);
          return;
        }
        typedPatterns = {pattern == "*.*" ? "*" : pattern};
        settingName = true;
        SetDlgItemTextA(main, edt1, pattern.c_str());
        settingName = false;
        ChangeFolder(where);
        return;
      }
      if (cdlg::IsFolder(path)) {
        settingName = true;
        SetDlgItemTextA(main, edt1, "");
        settingName = false;
        ChangeFolder(path);
        return;
      }
      path = WithDefExt(path);
      // a path longer than a caller with room for any system path takes is said here, and the
      // name can be put right (a smaller buffer gets the size it would need, as asked)
      if (path.size() + 1 > ofn->nMaxFile && ofn->nMaxFile >= MAX_PATH) {
        Ask(NameOf(path) + "\nThe path is too long.\nUse a shorter file or folder name and try again.",
            MB_OK | MB_ICONWARNING, IDOK);
        return;
      }
      if (!Check(path)) return;
      result = path;
      fileOffset = static_cast<WORD>(std::min<size_t>(path.find_last_of('/') + 1, 0xFFFF));
      size_t dot = NameOf(path).find_last_of('.');
      extOffset = dot == std::string::npos ? 0 : static_cast<WORD>(std::min<size_t>(fileOffset + dot + 1, 0xFFFF));
    } else {
      // several names: the folder, then the names, each ended by a NUL, then a NUL
      std::string list = folder;
      list.push_back('\0');
      for (auto &n : names) {
        std::string path = Resolve(n);
        if (cdlg::Parent(path) != folder) {
          Ask(n + "\nThe names must be in the folder shown.", MB_OK | MB_ICONWARNING, IDOK);
          return;
        }
        if (!Check(path)) return;
        list += NameOf(path);
        list.push_back('\0');
      }
      result = list;
      fileOffset = static_cast<WORD>(std::min<size_t>(folder.size() + 1, 0xFFFF));
      extOffset = 0;
    }
    if (!Deliver()) {
      EndDialog(main, IDCANCEL);
      return;
    }
    if (Notify(CDN_FILEOK)) return;  // the hook keeps the dialog open
    EndDialog(main, IDOK);
  }

  // Puts the result into the caller's buffers; false when the name buffer is too small
  // (its first two bytes then hold the size needed).
  bool Deliver() {
    size_t need = result.size() + 1;
    if (need > ofn->nMaxFile) {
      error = FNERR_BUFFERTOOSMALL;
      if (ofn->lpstrFile && ofn->nMaxFile >= 2) {
        WORD n = static_cast<WORD>(std::min<size_t>(need, 0xFFFF));
        std::memcpy(ofn->lpstrFile, &n, sizeof n);
      }
      return false;
    }
    std::memcpy(ofn->lpstrFile, result.data(), result.size());
    ofn->lpstrFile[result.size()] = 0;
    ofn->nFileOffset = fileOffset;
    ofn->nFileExtension = extOffset;
    if (ofn->lpstrFileTitle && ofn->nMaxFileTitle)
      cdlg::CopyText(ofn->lpstrFileTitle, ofn->nMaxFileTitle, names1());
    ofn->nFilterIndex = static_cast<DWORD>(filter + 1);
    ofn->Flags &= ~(OFN_READONLY | OFN_EXTENSIONDIFFERENT);
    if (IsDlgButtonChecked(main, chx1) == BST_CHECKED) ofn->Flags |= OFN_READONLY;
    if (!defExt.empty() && extOffset && strcasecmp(result.c_str() + extOffset, defExt.c_str()) != 0)
      ofn->Flags |= OFN_EXTENSIONDIFFERENT;
    return true;
  }
  std::string names1() const { return result.c_str() + std::min<size_t>(fileOffset, std::strlen(result.c_str())); }

  // Answers of the CDM_* questions: the size needed, the text cut to the buffer.
  LRESULT Answer(WPARAM size, LPARAM buf, const std::string &text) {
    if (buf && size > 0) cdlg::CopyText(reinterpret_cast<char *>(buf), size, text);
    return static_cast<LRESULT>(text.size() + 1);
  }
  std::string CurrentPath() {
    std::vector<std::string> names = Names(cdlg::ItemText(main, edt1));
    if (names.empty()) return folder;
    if (names.size() == 1) return Resolve(names[0]);
    return folder;
  }

  LRESULT Question(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
      case CDM_GETSPEC: return Answer(wp, lp, cdlg::ItemText(main, edt1));
      case CDM_GETFILEPATH: return Answer(wp, lp, CurrentPath());
      case CDM_GETFOLDERPATH: return Answer(wp, lp, folder);
      case CDM_GETFOLDERIDLIST: {
        PIDLIST_ABSOLUTE p = LvSHItemListFromPath(folder.c_str());
        if (!p) return -1;
        USHORT cb;
        std::memcpy(&cb, p, sizeof cb);
        size_t n = cb + sizeof(USHORT);
        if (lp && wp >= n) std::memcpy(reinterpret_cast<void *>(lp), p, n);
        CoTaskMemFree(p);
        return static_cast<LRESULT>(n);
      }
      case CDM_SETCONTROLTEXT: {
        HWND c = GetDlgItem(main, static_cast<int>(wp));
        if (!c) return 0;
        SetWindowTextA(c, lp ? reinterpret_cast<const char *>(lp) : "");
        return 1;
      }
      case CDM_HIDECONTROL: {
        HWND c = GetDlgItem(main, static_cast<int>(wp));
        if (c) ShowWindow(c, SW_HIDE);
        return c ? 1 : 0;
      }
      case CDM_SETDEFEXT:
        defExt = lp ? reinterpret_cast<const char *>(lp) : "";
        if (!defExt.empty() && defExt[0] == '.') defExt.erase(0, 1);
        return 1;
    }
    return -1;
  }

  void Init(HWND dlg) {
    main = dlg;
    RegisterView();
    const char *title = ofn->lpstrTitle ? ofn->lpstrTitle : (save ? "Save As" : "Open");
    SetWindowTextA(dlg, title);
    SetDlgItemTextA(dlg, IDOK, save ? "&Save" : "&Open");
    if (ofn->Flags & OFN_HIDEREADONLY) ShowWindow(GetDlgItem(dlg, chx1), SW_HIDE);
    CheckDlgButton(dlg, chx1, (ofn->Flags & OFN_READONLY) ? BST_CHECKED : BST_UNCHECKED);
    if (!(ofn->Flags & OFN_SHOWHELP)) ShowWindow(GetDlgItem(dlg, pshHelp), SW_HIDE);
    // the view takes the place of lst1
    RECT r{};
    if (HWND place = GetDlgItem(dlg, lst1)) {
      GetWindowRect(place, &r);
      MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT *>(&r), 2);
    }
    view = CreateWindowExA(WS_EX_CLIENTEDGE, kViewClass, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, r.left, r.top,
                           r.right - r.left, r.bottom - r.top, dlg, reinterpret_cast<HMENU>(lst2), cdlg::Module(),
                           nullptr);
    RECT vr{};
    GetClientRect(view, &vr);
    DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_LIST | LVS_SHOWSELALWAYS | (multi ? 0 : LVS_SINGLESEL);
    list = CreateWindowExA(0, WC_LISTVIEWA, "", style, 0, 0, vr.right, vr.bottom, view,
                           reinterpret_cast<HMENU>(kListViewId), cdlg::Module(), nullptr);
    SetWindowPos(view, GetDlgItem(dlg, lst1), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // types
    for (auto &f : filters) SendDlgItemMessageA(dlg, cmb1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.description.c_str()));
    if (!filters.empty()) SendDlgItemMessageA(dlg, cmb1, CB_SETCURSEL, filter, 0);
    // the name proposed
    std::string proposed = ofn->lpstrFile ? std::string(ofn->lpstrFile, strnlen(ofn->lpstrFile, ofn->nMaxFile)) : "";
    // the folder of a path proposed comes first (a document saved again goes beside itself),
    // then the initial folder, then the current one
    std::string start;
    if (!proposed.empty() && (proposed.find('/') != std::string::npos || proposed.find('\\') != std::string::npos)) {
      std::string p = cdlg::Normalize(proposed);
      if (cdlg::IsFolder(p)) {
        start = p;
        proposed.clear();
      } else {
        if (cdlg::IsFolder(cdlg::Parent(p))) start = cdlg::Parent(p);
        proposed = NameOf(p);
      }
    }
    std::string gone;  // an initial folder that is no longer there
    if (start.empty() && ofn->lpstrInitialDir && *ofn->lpstrInitialDir) {
      std::string p = cdlg::Normalize(ofn->lpstrInitialDir);
      if (cdlg::IsFolder(p)) start = p;
      else gone = p;
    }
    if (start.empty()) {
      char cwd[4096];
      DWORD n = GetCurrentDirectoryA(sizeof cwd, cwd);
      if (n > 0 && n < sizeof cwd) {
        start = cdlg::Normalize(cwd);
      } else {
        // the current folder has gone too (the remembered folder removed while the program
        // ran): the nearest folder above the initial one that is still there
        start = gone.empty() ? "/" : cdlg::Parent(gone);
        while (start != "/" && !cdlg::IsFolder(start)) start = cdlg::Parent(start);
      }
    }
    SetDlgItemTextA(dlg, edt1, proposed.c_str());
    folder = start;
    // the caller's child dialog below the standard controls
    if (childTemplate) {
      t_creatingHook = userHook;
      child = CreateDialogIndirectParamA(childInst, childTemplate, dlg, ChildProc, reinterpret_cast<LPARAM>(ofn));
      t_creatingHook = nullptr;
      if (child) {
        RECT cr, dr, wr;
        GetWindowRect(child, &cr);
        GetClientRect(dlg, &dr);
        GetWindowRect(dlg, &wr);
        int cw = cr.right - cr.left, ch = cr.bottom - cr.top;
        SetWindowPos(child, nullptr, 0, dr.bottom, std::max<int>(cw, dr.right), ch, SWP_NOZORDER | SWP_NOACTIVATE);
        int extraW = std::max(0, cw - static_cast<int>(dr.right));
        SetWindowPos(dlg, nullptr, 0, 0, wr.right - wr.left + extraW, wr.bottom - wr.top + ch,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        ShowWindow(child, SW_SHOWNA);
      }
    }
    FillLookIn();
    Populate();
    Notify(CDN_INITDONE);
    Notify(CDN_FOLDERCHANGE);
    if (HWND e = GetDlgItem(dlg, edt1)) {
      SetFocus(e);
      SendMessageA(e, EM_SETSEL, 0, -1);
    }
  }

  INT_PTR Proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg >= CDM_FIRST && msg <= CDM_LAST) {
      SetWindowLongPtrA(dlg, DWLP_MSGRESULT, Question(msg, wp, lp));
      return TRUE;
    }
    switch (msg) {
      case WM_INITDIALOG:
        Init(dlg);
        SetTimer(dlg, kWatchTimer, kWatchMs, nullptr);
        return FALSE;  // the focus is set
      case WM_TIMER:
        if (wp != kWatchTimer) return FALSE;
        Refill();
        return TRUE;
      case WM_DESTROY: KillTimer(dlg, kWatchTimer); return FALSE;
      case kSelectionMsg:
        selectionPending = false;
        SelectionChanged();
        return TRUE;
      case WM_NOTIFY: {
        auto *h = reinterpret_cast<NMHDR *>(lp);
        if (h->hwndFrom != list) return FALSE;
        if (h->code == LVN_ITEMCHANGED) {
          auto *n = reinterpret_cast<NMLISTVIEW *>(lp);
          if ((n->uChanged & LVIF_STATE) && ((n->uNewState ^ n->uOldState) & LVIS_SELECTED) && !selectionPending &&
              !refilling) {
            selectionPending = true;
            PostMessageA(dlg, kSelectionMsg, 0, 0);
          }
        } else if (h->code == NM_DBLCLK || h->code == LVN_ITEMACTIVATE) {
          int i = static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
          if (i < 0) i = static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
          std::string p;
          if (i >= 0 && ItemPath(i, p)) {
            if (cdlg::IsFolder(p)) ChangeFolder(p);
            else Ok();
          }
        }
        return TRUE;
      }
      case WM_COMMAND: {
        int id = LOWORD(wp), code = HIWORD(wp);
        switch (id) {
          case IDOK: Ok(); return TRUE;
          case IDCANCEL: EndDialog(dlg, IDCANCEL); return TRUE;
          case kUp:
            if (folder != "/") ChangeFolder(cdlg::Parent(folder));
            return TRUE;
          case cmb2:
            if (code == CBN_SELCHANGE) {
              int i = static_cast<int>(SendDlgItemMessageA(dlg, cmb2, CB_GETCURSEL, 0, 0));
              int n = i >= 0 ? static_cast<int>(SendDlgItemMessageA(dlg, cmb2, CB_GETLBTEXTLEN, i, 0)) : -1;
              if (n > 0) {
                std::string t(n + 1, '\0');
                SendDlgItemMessageA(dlg, cmb2, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(t.data()));
                t.resize(std::strlen(t.c_str()));
                if (t != folder && cdlg::IsFolder(t)) ChangeFolder(t);
              }
            }
            return TRUE;
          case cmb1:
            if (code == CBN_SELCHANGE) {
              int i = static_cast<int>(SendDlgItemMessageA(dlg, cmb1, CB_GETCURSEL, 0, 0));
              if (i >= 0 && i < static_cast<int>(filters.size())) {
                filter = i;
                ofn->nFilterIndex = static_cast<DWORD>(i + 1);
                typedPatterns.clear();
                Populate();
                Notify(CDN_TYPECHANGE);
              }
            }
            return TRUE;
          case pshHelp:
            Notify(CDN_HELP);
            if (ofn->hwndOwner) SendMessageA(ofn->hwndOwner, cdlg::Registered(HELPMSGSTRINGA), 0, (LPARAM)ofn);
            return TRUE;
        }
        return FALSE;
      }
    }
    return FALSE;
  }
};

BOOL Run(LPOPENFILENAMEA ofn, bool save) {
  cdlg::SetError(0);
  if (!ofn || (ofn->lStructSize != sizeof(OPENFILENAMEA) && ofn->lStructSize != OPENFILENAME_SIZE_VERSION_400)) {
    cdlg::SetError(CDERR_STRUCTSIZE);
    return FALSE;
  }
  if (!ofn->lpstrFile || ofn->nMaxFile == 0) {
    cdlg::SetError(CDERR_INITIALIZATION);
    return FALSE;
  }
  if ((ofn->Flags & OFN_ENABLEHOOK) && !ofn->lpfnHook) {
    cdlg::SetError(CDERR_NOHOOK);
    return FALSE;
  }
  const DLGTEMPLATE *own = cdlg::Template(false, nullptr, false, nullptr, nullptr, "OPENFILE");
  if (!own) return FALSE;
  FileDialog d;
  d.ofn = ofn;
  d.save = save;
  d.multi = (ofn->Flags & OFN_ALLOWMULTISELECT) != 0;
  d.filters = ParseFilters(ofn->lpstrFilter);
  d.filter = ofn->nFilterIndex >= 1 && ofn->nFilterIndex <= d.filters.size() ? static_cast<int>(ofn->nFilterIndex - 1) : 0;
  if (ofn->lpstrDefExt) {
    d.defExt = ofn->lpstrDefExt;
    if (!d.defExt.empty() && d.defExt[0] == '.') d.defExt.erase(0, 1);
  }
  d.userHook = (ofn->Flags & OFN_ENABLEHOOK) ? ofn->lpfnHook : nullptr;
  if (ofn->Flags & (OFN_ENABLETEMPLATE | OFN_ENABLETEMPLATEHANDLE)) {
    d.childTemplate = cdlg::Template(ofn->Flags & OFN_ENABLETEMPLATEHANDLE, ofn->hInstance,
                                     ofn->Flags & OFN_ENABLETEMPLATE, ofn->hInstance, ofn->lpTemplateName, nullptr);
    if (!d.childTemplate) return FALSE;
    d.childInst = (ofn->Flags & OFN_ENABLETEMPLATE) ? ofn->hInstance : cdlg::Module();
  } else if (d.userHook) {
    d.childTemplate = cdlg::Template(false, nullptr, false, nullptr, nullptr, "OPENFILEHOOK");
    d.childInst = cdlg::Module();
  }
  INT_PTR r = cdlg::Run(own, ofn->hwndOwner, d);
  if (d.error) {
    cdlg::SetError(d.error);
    return FALSE;
  }
  if (r != IDOK) return FALSE;
  if (!(ofn->Flags & OFN_NOCHANGEDIR)) {
    // the folder of the chosen file: a name typed with its path may lie outside the folder shown
    const bool one = d.result.find('\0') == std::string::npos;
    SetCurrentDirectoryA(one ? cdlg::Parent(d.result).c_str() : d.folder.c_str());
  }
  return TRUE;
}

}  // namespace

extern "C" BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn) { return Run(ofn, false); }
extern "C" BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn) { return Run(ofn, true); }

extern "C" short GetFileTitleA(LPCSTR file, LPSTR title, WORD size) {
  if (!file || !*file) return -1;
  std::string name = NameOf(cdlg::Normalize(file));
  if (name.empty() || name == "/") return -1;
  if (!title || size == 0) return static_cast<short>(std::min<size_t>(name.size() + 1, 0x7FFF));
  if (name.size() + 1 > size) return static_cast<short>(std::min<size_t>(name.size() + 1, 0x7FFF));
  cdlg::CopyText(title, size, name);
  return 0;
}
