// The file dialogs' list rules (filedlgs.h).
#include "filedlgs.h"
#if LV_IMAGE_DIALOGS
#include <imageinfo.h>
#endif

#include <imgio.h>
#include <strings.h>

namespace filedlgs {

namespace {

// Builds and reads the file dialogs' type lists and runs the open and save dialogs on top of them.
// The import library's text goes through ParseFilter into entries, which BuildOpenFilter joins for
// the open dialog; the save dialog parses its own filter and lets ChooseSaveType and NameForType
// keep name and type in step. The open dialog's hook is a plain callback without an object, so it
// works on static members holding the state of one dialog at a time. Remembered folders go to the
// profile after OK only.
std::vector<std::string> SplitPatterns(const std::string &p) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos <= p.size()) {
    size_t semi = p.find(';', pos);
    if (semi == std::string::npos) semi = p.size();
    // An empty piece is dropped, so "*.JPG;;*.JPEG;" gives two patterns.
    if (semi > pos) out.push_back(p.substr(pos, semi - pos));
    pos = semi + 1;
  }
  return out;
}

// The extension of the name part of a path, with its dot; empty without one.
std::string Extension(const std::string &path) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return path.substr(dot);
}

}  // namespace

std::vector<FilterEntry> ParseFilter(const std::string &list) {
  std::vector<FilterEntry> out;
  size_t pos = 0;
  while (pos < list.size()) {
    size_t a = list.find('\0', pos);
    // An empty description (a NUL right at pos) is the list's end. For "A\0*.a\0\0" the first
    // entry ends at 5, pos becomes 6, and the NUL found there stops the loop.
    if (a == std::string::npos || a == pos) break;
    size_t b = list.find('\0', a + 1);
    // A last pattern without its NUL runs to the end of the text.
    if (b == std::string::npos) b = list.size();
    out.push_back({list.substr(pos, a - pos), list.substr(a + 1, b - a - 1)});
    pos = b + 1;
  }
  return out;
}

std::string BuildOpenFilter(const std::string &imgioList, bool withLayered) {
  std::vector<FilterEntry> lib = ParseFilter(imgioList);
  std::vector<FilterEntry> all;
  if (withLayered) {
    all.push_back({"Lumivex 5.0 PRO Document (*.LVD)", "*.LVD"});
    all.push_back({"PhotoShop Document (*.PSD)", "*.PSD"});
  }
  all.insert(all.end(), lib.begin(), lib.end());
  // "All supported files": the library's patterns first, then the layered ones
  std::string every;
  std::vector<FilterEntry> order(lib);
  // Relies on the two layered entries being the first two of all; a third one added above needs
  // the count changed here too.
  if (withLayered) order.insert(order.end(), all.begin(), all.begin() + 2);
  for (const FilterEntry &e : order)
    for (const std::string &p : SplitPatterns(e.pattern)) every += (every.empty() ? "" : ";") + p;
  all.push_back({"All supported files", every});
  std::string out;
  for (const FilterEntry &e : all) {
    out += e.description;
    out += '\0';
    out += e.pattern;
    out += '\0';
  }
  // With the NUL after the last pattern this makes the empty text that ends the list for the
  // dialog and for ParseFilter.
  out += '\0';
  return out;
}

std::string ImportFormatsList() {
  int size = ImExp_FillReadFormatsInfo(nullptr, 0);
  if (size <= 0) return {};
  // The two extra zero bytes guarantee an ending for the list; ParseFilter stops at the first
  // empty description, so surplus NULs add no entry.
  std::string buf(size_t(size) + 2, '\0');
  ImExp_FillReadFormatsInfo(buf.data(), size);
  return buf;
}

// With the types "*.BMP" and "*.JPG;*.JPEG", "a.jpeg" gives type 2, default extension "JPEG" and
// an unchanged name, while "a.xyz" gives type 1, no default extension and the name "a.BMP".
SaveChoice ChooseSaveType(const std::vector<FilterEntry> &filters, const std::string &proposed) {
  SaveChoice c;
  c.name = proposed;
  const std::string ext = Extension(proposed);
  if (!ext.empty()) {
    const std::string want = "*" + ext;
    for (size_t i = 0; i < filters.size(); ++i)
      for (const std::string &p : SplitPatterns(filters[i].pattern))
        if (strcasecmp(p.c_str(), want.c_str()) == 0) {
          c.type = int(i) + 1;
          // The match begins with "*" and the extension's dot, so there are at least two
          // characters to cut.
          c.defaultExtension = p.substr(2);
          return c;
        }
  }
  // no match: the first type's extension
  std::string stem = ext.empty() ? proposed : proposed.substr(0, proposed.size() - ext.size());
  std::vector<std::string> first = filters.empty() ? std::vector<std::string>{} : SplitPatterns(filters[0].pattern);
  // nothing proposed stays nothing: an extension alone would be taken as a hidden file's name
  if (stem.empty()) return c;
  // Only the "*" is cut here, so the pattern's dot joins stem and extension.
  c.name = stem + (first.empty() || first[0].empty() ? std::string() : first[0].substr(1));
  return c;
}

// Only the last extension is exchanged: "a.b.png" with "*.JPG;*.JPEG" becomes "a.b.JPG".
std::string NameForType(const std::string &name, const std::string &pattern) {
  std::vector<std::string> pats = SplitPatterns(pattern);
  std::string ext = pats.empty() || pats[0].size() < 2 ? std::string() : pats[0].substr(2);
  const std::string old = Extension(name);
  const std::string stem = name.substr(0, name.size() - old.size());
  return stem + "." + ext;
}

}  // namespace filedlgs

// ---- the dialog classes ------------------------------------------------------------------

#include <win/afxwin.h>
#include <win/commdlg.h>

#include <algorithm>
#include <cctype>
#include <unistd.h>

#include "browsepalette.h"

namespace {

std::string DlgLower(std::string s) {
  // tolower is defined for unsigned char values and EOF only, so a negative char has to be cast
  // first.
  for (char &c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Unlike Extension above, this one takes a backslash as a folder separator as well.
std::string DlgExtension(const std::string &path) {
  size_t slash = path.find_last_of("/\\");
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return path.substr(dot);
}

// the dialog's filter as one text, "|" between the parts
std::string FilterText(const OPENFILENAMEA *ofn) {
  std::string t;
  if (!ofn || !ofn->lpstrFilter) return t;
  // Steps from one NUL-ended part to the next until the empty part that ends the list.
  for (const char *p = ofn->lpstrFilter; *p; p += std::strlen(p) + 1) t += std::string(p) + "|";
  return t;
}

// DoModal stores this working directory as the remembered folder after OK; it is empty when getcwd
// fails.
std::string CurrentFolder() {
  char b[4096];
  return getcwd(b, sizeof b) ? std::string(b) : std::string();
}

#if !LV_IMAGE_DIALOGS
void ShowLayeredFileInfo(HWND, const char *) {}  // a build without the image dialogs shows nothing
#endif

}  // namespace

void (*g_showLayeredInfo)(HWND owner, const char *path) = ShowLayeredFileInfo;

UINT CdmUpdateInfoFileMessage() {
  static const UINT m = RegisterWindowMessageA("CDM_UPDATEINFOFILE");
  return m;
}

// The whole filter text is searched, descriptions included. A path without an extension or an
// empty filter never applies, which keeps the info button disabled.
bool InfoApplies(const std::string &path, const std::string &filterText) {
  const std::string ext = DlgLower(DlgExtension(path));
  if (ext.empty() || filterText.empty()) return false;
  return DlgLower(filterText).find(ext) != std::string::npos;
}

LPOFNHOOKPROC CMyOpenFileDlg::s_frameworkHook = nullptr;
OPENFILENAMEA *CMyOpenFileDlg::s_ofn = nullptr;
char CMyOpenFileDlg::s_path[260] = {};
CBrowsePalette *CMyOpenFileDlg::s_palette = nullptr;
int CMyOpenFileDlg::s_paletteOpen = 0;

CMyOpenFileDlg::CMyOpenFileDlg(BOOL openFileDialog, LPCSTR defExt, LPCSTR fileName, DWORD flags, LPCSTR filter,
                               CWnd *parent)
    : CFileDialog(openFileDialog, defExt, fileName, flags, filter, parent) {
  m_ofn.Flags |= OFN_EXPLORER | OFN_ENABLETEMPLATE | OFN_ENABLEHOOK;
  m_ofn.lpTemplateName = MAKEINTRESOURCEA(1536);
  // The framework's hook must be saved before the next line replaces it, since OpenFileDlgHookProc
  // passes messages on to it.
  s_frameworkHook = m_ofn.lpfnHook;
  m_ofn.lpfnHook = &CMyOpenFileDlg::OpenFileDlgHookProc;
}

// The dialog's own filter is replaced for the length of the call and put back afterwards, whatever
// the result.
INT_PTR CMyOpenFileDlg::DoModal() {
  const std::string list = filedlgs::BuildOpenFilter(filedlgs::ImportFormatsList(), !m_noLayered);
  CString keep = m_strFilter;
  LPCSTR keepPtr = m_ofn.lpstrFilter;
  // Built with an explicit length because the list holds NULs inside; a plain C string would end
  // after the first description. m_strFilter owns the text lpstrFilter points to while the dialog
  // runs.
  m_strFilter = CString(std::string_view(list.data(), list.size()));
  m_ofn.lpstrFilter = m_strFilter;
  CWinApp *app = AfxGetApp();
  m_ofn.nFilterIndex = app ? app->GetProfileInt("FILES", m_formatKey, 1) : 1;
  // dir has to outlive the modal call, as lpstrInitialDir points into it; the pointer is cleared
  // before dir goes.
  CString dir = app ? app->GetProfileString("FILES", m_dirKey, "") : CString();
  m_ofn.lpstrInitialDir = dir.IsEmpty() ? nullptr : LPCSTR(dir);
  INT_PTR r = CFileDialog::DoModal();
  if (r == IDOK && app) {
    app->WriteProfileInt("FILES", m_formatKey, int(m_ofn.nFilterIndex));
    app->WriteProfileString("FILES", m_dirKey, CurrentFolder().c_str());
  }
  m_strFilter = keep;
  m_ofn.lpstrFilter = keepPtr;
  m_ofn.lpstrInitialDir = nullptr;
  return r;
}

// Nothing is done here because the hook follows the selection itself through CDN_SELCHANGE.
void CMyOpenFileDlg::OnFileNameChange() {}

UINT_PTR CALLBACK CMyOpenFileDlg::OpenFileDlgHookProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // hwnd is the window of the template's controls; the file dialog itself, which answers the CDM_
  // messages, is its parent.
  HWND dialog = ::GetParent(hwnd);
  auto updateInfo = [&] {
    // Emptied first, so a request that fills nothing leaves an empty path and the info button
    // disabled.
    s_path[0] = 0;
    ::SendMessageA(dialog, CDM_GETFILEPATH, sizeof s_path, LPARAM(s_path));
    s_path[sizeof s_path - 1] = 0;
    ::EnableWindow(::GetDlgItem(hwnd, 1256), InfoApplies(s_path, FilterText(s_ofn)));
  };
  if (msg == WM_INITDIALOG) {
    // For a file dialog's hook, lParam of WM_INITDIALOG is the OPENFILENAME; it is kept for the
    // filter text needed by later messages.
    s_ofn = reinterpret_cast<OPENFILENAMEA *>(lParam);
    s_path[0] = 0;
  } else if (msg == CdmUpdateInfoFileMessage()) {
    updateInfo();
    return TRUE;
  } else if (msg == WM_NOTIFY && lParam) {
    const UINT code = reinterpret_cast<const NMHDR *>(lParam)->code;
    if (code == CDN_SELCHANGE || code == CDN_FOLDERCHANGE) updateInfo();
  } else if (msg == WM_COMMAND && LOWORD(wParam) == 1256) {
    // The path is asked for again, and tested again below, so that the information shown belongs
    // to the file selected now.
    updateInfo();
    if (!InfoApplies(s_path, FilterText(s_ofn))) return TRUE;
    const std::string ext = DlgLower(DlgExtension(s_path));
    // The extension is not empty here, since InfoApplies refused that case; ".psd" and ".lvd" are
    // found in the text and go to the layered information.
    if (std::string("*.psd*.lvd").find(ext) != std::string::npos)
      g_showLayeredInfo(dialog, s_path);
    else
      ImExp_ShowFileInfo(dialog, s_path, 1);
    return TRUE;
  } else if (msg == WM_COMMAND && LOWORD(wParam) == 15006) {
    HWND button = ::GetDlgItem(hwnd, 15006);
    // The first press creates the palette; while it is open, further presses only refresh it.
    if (!s_paletteOpen || !s_palette) {
      CString refresh;
      if (refresh.LoadString(128)) ::SetWindowTextA(button, refresh);
      auto *p = new CBrowsePalette;
      HWND top = ::GetAncestor(dialog, GA_ROOTOWNER);
      RECT at{0, 0, 200, 200};
      if (!p->Create(nullptr, "Browse", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VSCROLL, at,
                     top ? CWnd::FromHandle(top) : nullptr)) {
        delete p;
        return TRUE;
      }
      p->m_button = button;
      p->m_dialog = dialog;
      p->m_hook = hwnd;
      p->m_openFlag = &s_paletteOpen;
      // Registered before it is filled, so that the WM_DESTROY branch can find the palette if the
      // dialog ends meanwhile.
      s_palette = p;
      s_paletteOpen = 1;
      p->ShowWindow(SW_SHOWNA);
      p->FillFromFolder();
      // s_palette is compared before p is touched, because p may no longer be the current palette
      // after the fill.
      if (s_palette == p && p->m_hWnd) p->SelectFromFileNameBox();
    } else {
      s_palette->RefreshIfChanged();
    }
    // A palette marked as closing is destroyed only here, after its fill or refresh call has
    // returned.
    if (s_palette && s_palette->m_closing && s_palette->m_hWnd) {
      s_palette->DestroyWindow();
      s_palette = nullptr;
    }
    return TRUE;
  } else if (msg == WM_DESTROY) {
    // The palette's owner is the root owner window rather than the dialog, so it is closed
    // explicitly along with the dialog.
    if (s_paletteOpen && s_palette && s_palette->m_hWnd) s_palette->DestroyWindow();
    s_palette = nullptr;
    s_paletteOpen = 0;
  }
  // Messages not answered above reach the framework, as do WM_INITDIALOG, WM_NOTIFY and WM_DESTROY
  // after their handling here.
  if (s_frameworkHook) return s_frameworkHook(hwnd, msg, wParam, lParam);
  return msg == WM_INITDIALOG;
}

INT_PTR CMySaveFileDlg::DoModal() {
  const std::string filter(m_ofn.lpstrFilter ? m_ofn.lpstrFilter : "", [&] {
    // Counts to the double NUL and adds both: "A\0*.a\0\0" stops at n = 5 and gives a length of 7.
    size_t n = 0;
    if (const char *p = m_ofn.lpstrFilter)
      while (p[n] || p[n + 1]) ++n;
    return m_ofn.lpstrFilter ? n + 2 : 0;
  }());
  const std::vector<filedlgs::FilterEntry> filters = filedlgs::ParseFilter(filter);
  filedlgs::SaveChoice c = filedlgs::ChooseSaveType(filters, m_ofn.lpstrFile ? m_ofn.lpstrFile : "");
  m_ofn.nFilterIndex = DWORD(c.type);
  if (!c.defaultExtension.empty()) SetDefExt(c.defaultExtension.c_str());
  // c.name is a separate copy, so the buffer it came from can be overwritten; a longer name is cut
  // to nMaxFile.
  if (m_ofn.lpstrFile && m_ofn.nMaxFile) std::snprintf(m_ofn.lpstrFile, m_ofn.nMaxFile, "%s", c.name.c_str());
  CWinApp *app = AfxGetApp();
  CString dir = app ? app->GetProfileString("FILES", "DEFAULTSAVEDIR", "") : CString();
  m_ofn.lpstrInitialDir = dir.IsEmpty() ? nullptr : LPCSTR(dir);
  INT_PTR r = CFileDialog::DoModal();
  if (r == IDOK && app) app->WriteProfileString("FILES", "DEFAULTSAVEDIR", CurrentFolder().c_str());
  m_ofn.lpstrInitialDir = nullptr;
  return r;
}

void CMySaveFileDlg::OnTypeChange() {
  const std::vector<filedlgs::FilterEntry> filters = [&] {
    std::string f;
    if (const char *p = m_ofn.lpstrFilter) {
      size_t n = 0;
      while (p[n] || p[n + 1]) ++n;
      f.assign(p, n + 2);
    }
    return filedlgs::ParseFilter(f);
  }();
  HWND dialog = ::GetParent(m_hWnd);
  const int type = int(m_ofn.nFilterIndex);
  // The index counts from 1; 0 or one past the list has no pattern to follow.
  if (type < 1 || size_t(type) > filters.size()) return;
  const std::string &pattern = filters[size_t(type) - 1].pattern;
  std::string first = pattern.substr(0, pattern.find(';'));
  std::string ext = first.size() > 2 ? first.substr(2) : std::string();
  // The object's default extension and the running dialog's are both set, as the dialog is already
  // open.
  SetDefExt(ext.c_str());
  ::SendMessageA(dialog, CDM_SETDEFEXT, 0, LPARAM(ext.c_str()));
  // Zeroed and one byte larger than the size announced, so the text stays terminated.
  char name[261] = {};
  ::SendMessageA(dialog, CDM_GETSPEC, sizeof name - 1, LPARAM(name));
  std::string renamed = filedlgs::NameForType(name, pattern);
  ::SendMessageA(dialog, CDM_SETCONTROLTEXT, edt1, LPARAM(renamed.c_str()));
}
