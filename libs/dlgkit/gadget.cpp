// The Gadget dialog: picks or types the name of a settings file kept in a folder beside the
// library (one folder and one extension a kind of file); loading needs an existing name,
// saving asks before replacing one; "&Delete" removes an entry.
#include <win/afxwin.h>

#include <string>
#include <strings.h>

#include "internal.h"

using namespace dlgkit;

namespace {

// A dialog of the library that keeps the site for its help: the dialog's own context
// 0x20000 + template id, pop-up help {control, help id} for the controls that have one.
class CSiteHelpDialog : public CDialog {
 public:
  CSiteHelpDialog(UINT id, CWnd *parent, LVSITE *site) : CDialog(id, parent), m_site(site), m_templateId(id) {}

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_DLGHELPCONTEXT) {
      SetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT, 0x20000 + m_templateId);
      return TRUE;
    }
    if (message == WM_HELP) {
      const HELPINFO *hi = reinterpret_cast<const HELPINFO *>(lParam);
      char path[260] = {};
      typedef int (*HelpPathFn)(LVSITE *, char *, int);
      auto helpPath = HostExport<HelpPathFn>("LVGetHelpPath");
      if (helpPath) helpPath(m_site, path, sizeof path);
      HWND parent = ::GetParent(m_hWnd);
      if (!hi || hi->iContextType != HELPINFO_WINDOW) return CDialog::WindowProc(message, wParam, lParam);
      if (hi->iCtrlId == IDOK) {
        ::WinHelpA(parent, path, HELP_CONTEXT, 0x20000 + m_templateId);
      } else if (hi->dwContextId) {
        DWORD pairs[4] = {DWORD(hi->iCtrlId), DWORD(hi->dwContextId), 0, 0};
        ::WinHelpA(static_cast<HWND>(hi->hItemHandle), path, HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(pairs));
      }
      return TRUE;
    }
    return CDialog::WindowProc(message, wParam, lParam);
  }

  LVSITE *m_site;
  UINT m_templateId;
};

bool IsDriveFolder(const std::string &f) {
  return f.size() >= 2 && ((f[0] >= 'A' && f[0] <= 'Z') || (f[0] >= 'a' && f[0] <= 'z')) && f[1] == ':';
}
bool IsSep(char c) { return c == '\\' || c == '/'; }

class CGadgetDialog : public CSiteHelpDialog {
 public:
  CGadgetDialog(LVSITE *site, CWnd *parent, const char *caption, const char *folder, const char *ext, int mode)
      : CSiteHelpDialog(206, parent, site), m_folder(folder ? folder : ""), m_extGiven(ext ? ext : ""),
        m_mode(mode), m_caption(caption ? caption : "") {
    m_ext = m_extGiven;
    for (char &c : m_ext) c = char(tolower(static_cast<unsigned char>(c)));
  }

  // The full path of the current name.
  std::string Path() const { return m_fullFolder + std::string(LPCSTR(m_name)) + "." + m_extGiven; }
  void MakeFullFolder() {
    if (IsDriveFolder(m_folder)) {
      m_fullFolder = m_folder;
      CreateDirectoryA(m_fullFolder.c_str(), nullptr);
      return;
    }
    char lib[1024] = {};
    GetModuleFileNameA(g_resModule, lib, sizeof lib);
    std::string dir(lib);
    size_t cut = dir.find_last_of("/\\");
    dir = cut == std::string::npos ? std::string() : dir.substr(0, cut);
    m_fullFolder = dir;
    if (m_folder.empty() || !IsSep(m_folder[0])) m_fullFolder += "/";
    m_fullFolder += m_folder;
    if (m_fullFolder.empty() || !IsSep(m_fullFolder.back())) m_fullFolder += "/";
    CreateDirectoryA(m_fullFolder.c_str(), nullptr);  // one level; fails harmlessly when it exists
  }

  CString m_name;
  std::string m_messageCaption;

 protected:
  void DoDataExchange(CDataExchange *dx) override { DDX_Text(dx, 1165, m_name); }

  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    MakeFullFolder();
    FillList();
    if (!m_initial.empty())
      SendDlgItemMessageA(m_hWnd, 1165, CB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(m_initial.c_str()));
    ::SetWindowTextA(m_hWnd, m_caption.c_str());
    return TRUE;
  }

  void FillList() {
    WIN32_FIND_DATAA fd;
    std::string pattern = m_fullFolder + "*";
    HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    const std::string suffix = "." + m_ext;
    do {
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      std::string name = fd.cFileName;
      // Only names ending in "." and the extension, with a title before them.
      if (name.size() <= suffix.size() || strcasecmp(name.c_str() + name.size() - suffix.size(), suffix.c_str()))
        continue;
      std::string title = name.substr(0, name.size() - suffix.size());
      SendDlgItemMessageA(m_hWnd, 1165, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(title.c_str()));
    } while (FindNextFileA(h, &fd));
    FindClose(h);
  }

  bool Listed(const char *name) {
    const int n = int(SendDlgItemMessageA(m_hWnd, 1165, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      char item[512] = {};
      if (SendDlgItemMessageA(m_hWnd, 1165, CB_GETLBTEXTLEN, WPARAM(i), 0) >= LRESULT(sizeof item)) continue;
      SendDlgItemMessageA(m_hWnd, 1165, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(item));
      if (!strcasecmp(item, name)) return true;
    }
    return false;
  }

  // A typed name must name a file inside the folder: no separators, drive or parent steps.
  static bool SafeName(const char *name) {
    std::string s(name);
    if (s.find_first_of("/\\:") != std::string::npos || s.find("..") != std::string::npos) return false;
    return s.find_first_not_of(" .") != std::string::npos;
  }

  int Ask(UINT text, UINT type) {
    return ::MessageBoxA(LVGetActiveOLEFrameWnd(m_site), LoadText(text).c_str(), m_messageCaption.c_str(), type);
  }

  void OnOK() override {
    if (!UpdateData(TRUE)) return;
    if (m_name.IsEmpty()) return;
    if (!SafeName(m_name)) {
      MessageBeep(MB_ICONHAND);
      return;
    }
    if (m_mode) {
      if (!Listed(m_name)) {
        Ask(4017, MB_OK | MB_ICONEXCLAMATION);
        return;
      }
    } else if (Listed(m_name) && Ask(4015, MB_YESNO | MB_ICONEXCLAMATION) != IDYES) {
      return;
    }
    EndDialog(IDOK);
  }

  BOOL OnCommand(WPARAM wp, LPARAM lp) override {
    if (LOWORD(wp) == 1166 && HIWORD(wp) == BN_CLICKED) {
      UpdateData(TRUE);
      if (m_name.IsEmpty() || !Listed(m_name)) return TRUE;
      if (!SafeName(m_name)) {
        MessageBeep(MB_ICONHAND);
        return TRUE;
      }
      if (Ask(4016, MB_YESNO | MB_ICONEXCLAMATION) != IDYES) return TRUE;
      LRESULT i = SendDlgItemMessageA(m_hWnd, 1165, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(LPCSTR(m_name)));
      if (i >= 0) SendDlgItemMessageA(m_hWnd, 1165, CB_DELETESTRING, WPARAM(i), 0);
      DeleteFileA(Path().c_str());
      return TRUE;
    }
    if (LOWORD(wp) == IDCANCEL) UpdateData(TRUE);  // the path handed back holds the name typed so far
    return CSiteHelpDialog::OnCommand(wp, lp);
  }

  std::string m_folder, m_extGiven, m_ext, m_fullFolder, m_initial;
  int m_mode;
  std::string m_caption;
};

}  // namespace

extern "C" {

int OpenGadgetDialog(CDlgData *p, HWND owner, const char *caption, int mode, const char *folder, const char *extension,
                     char *path, int size, int) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  LVSITE *site = p ? p->site : nullptr;
  if (!owner) owner = LVGetActiveOLEFrameWnd(site);
  // The owner's own object when it has one: a second object attached over its window would
  // take the window's entry with it when it lets go, and the owner would hear nothing more.
  CWnd parent;
  CWnd *parentWnd = owner ? CWnd::FromHandlePermanent(owner) : nullptr;
  if (owner && !parentWnd) {
    parent.Attach(owner);
    parentWnd = &parent;
  }
  CGadgetDialog dlg(site, parentWnd, caption, folder, extension, mode);
  // the library application's name
  dlg.m_messageCaption = AfxGetApp() && AfxGetApp()->m_pszAppName ? AfxGetApp()->m_pszAppName : "";
  INT_PTR r = dlg.DoModal();
  if (parentWnd == &parent) parent.Detach();
  if (path && size > 0) {
    if (r != IDOK && r != IDCANCEL) dlg.MakeFullFolder();
    std::string full = dlg.Path();
    snprintf(path, size_t(size), "%s", full.c_str());
    path[size - 1] = 0;
  }
  return r == IDOK ? 1 : r == IDCANCEL ? 2 : -1;
}

}  // extern "C"
