// The file dialogs' list rules: the open dialog's list of types (the layered document, the
// PSD document, every format of the import library, "All supported files"), the save
// dialog's choice of type from the proposed name and the name kept in step with the type.
// Filter lists are pairs of description and pattern, each ended by a NUL, the list ended by
// an empty text.
#pragma once

#include <string>
#include <vector>

namespace filedlgs {

struct FilterEntry {
  std::string description, pattern;
};

// The entries of a NUL-separated list (the import library's), up to its end.
std::vector<FilterEntry> ParseFilter(const std::string &list);
// The open dialog's list: layered entries first unless left out, the import library's in its
// order, then "All supported files" with every pattern (the library's first, then "*.LVD" and
// "*.PSD"); as the dialog takes it: NUL-separated, ended by an empty text.
std::string BuildOpenFilter(const std::string &imgioList, bool withLayered);
// The import library's list as the open dialog gets it (size first, then the text).
std::string ImportFormatsList();

// The save dialog before showing: the type (from 1) whose pattern equals "*" + the proposed
// name's extension without regard to case, and the default extension (without its dot); with
// no match, type 1 and the name given the first type's extension.
struct SaveChoice {
  int type = 1;
  std::string defaultExtension;
  std::string name;
};
SaveChoice ChooseSaveType(const std::vector<FilterEntry> &filters, const std::string &proposed);
// The name box after a type change: the type's first pattern without "*." as the extension.
std::string NameForType(const std::string &name, const std::string &pattern);

}  // namespace filedlgs

// ---- the dialog classes ------------------------------------------------------------------

#include <windows.h>
#include <win/afxdlgs.h>

class CBrowsePalette;

// The open dialog: its own list of types, the remembered type and folder (section "FILES",
// written after OK only), and the buttons "&Browse..." (the browse palette) and "&Info" of its
// template 1536.
class CMyOpenFileDlg : public CFileDialog {
 public:
  CMyOpenFileDlg(BOOL openFileDialog, LPCSTR defExt = nullptr, LPCSTR fileName = nullptr,
                 DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR filter = nullptr, CWnd *parent = nullptr);
  INT_PTR DoModal() override;
  void OnFileNameChange() override;
  BOOL m_noLayered = FALSE;  // the two layered formats left out (brush, paper, web background)
  CString m_formatKey = "DEFAULTOPENFORMAT";
  CString m_dirKey = "DEFAULTOPENDIR";

  // the process-wide state of the one open dialog
  static LPOFNHOOKPROC s_frameworkHook;
  static OPENFILENAMEA *s_ofn;
  static char s_path[260];
  static CBrowsePalette *s_palette;
  static int s_paletteOpen;
  static UINT_PTR CALLBACK OpenFileDlgHookProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
};

// The save dialog: the type from the proposed name, the name's extension following the type,
// the remembered folder ("FILES", "DEFAULTSAVEDIR", written after OK only).
class CMySaveFileDlg : public CFileDialog {
 public:
  using CFileDialog::CFileDialog;
  INT_PTR DoModal() override;
  void OnTypeChange() override;
};

// The registered message the browse palette sends the open dialog's hook window.
UINT CdmUpdateInfoFileMessage();
// Whether "&Info" applies: the path's lowered extension occurs in the lowered filter text.
bool InfoApplies(const std::string &path, const std::string &filterText);
// Stand-in: the image information of a layered file (the image commands' dialog, once it
// exists); tests count the calls.
extern void (*g_showLayeredInfo)(HWND owner, const char *path);
