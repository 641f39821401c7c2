// The add dialogs of the painting tools: "Add Paper", "Add Shape" and "Add to predefined".
#include <cstdio>
#include <cstring>

#include <imgio.h>
#include <minchars.h>
#include <win/commdlg.h>

#include "paintdlgs.h"

namespace {

// The result is empty when the user cancels or the dialog can't open, and the two remembered
// settings then stay as they were. After a pick they take the new folder and filter index, so the
// next call starts from there.
CString AdDefaultBrowse(HWND owner, LPCSTR start) {
  // only the formats the import library reads
  int size = ImExp_FillReadFormatsInfo(nullptr, 0);
  // The dialog reads the filter as strings closed by an extra zero byte. The buffer is zeroed and
  // two bytes longer than the reported size, so the list is closed even when that size is 0.
  std::vector<char> filter(size_t(size > 0 ? size : 0) + 2, '\0');
  if (size > 0) ImExp_FillReadFormatsInfo(filter.data(), size);
  char dir[MAX_PATH] = "", format[16] = "";
  ::GetPrivateProfileStringA("ATTRIBUTE", "DEFBRUSHOPENDIR", "", dir, sizeof dir, nullptr);
  ::GetPrivateProfileStringA("ATTRIBUTE", "DEFBRUSHPENFORMAT", "1", format, sizeof format, nullptr);
  char file[MAX_PATH] = "";
  if (start) snprintf(file, sizeof file, "%s", start);
  OPENFILENAMEA ofn = {};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter.data();
  // Filter indexes count from 1, hence the default "1". The dialog writes the user's choice back
  // into this field.
  ofn.nFilterIndex = DWORD(atoi(format));
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrInitialDir = *dir ? dir : nullptr;
  ofn.Flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_EXPLORER;
  if (!::GetOpenFileNameA(&ofn)) return CString();
  std::string picked = file;
  size_t slash = picked.find_last_of("\\/");
  if (slash != std::string::npos)
    ::WritePrivateProfileStringA("ATTRIBUTE", "DEFBRUSHOPENDIR", picked.substr(0, slash).c_str(), nullptr);
  char idx[16];
  snprintf(idx, sizeof idx, "%u", unsigned(ofn.nFilterIndex));
  ::WritePrivateProfileStringA("ATTRIBUTE", "DEFBRUSHPENFORMAT", idx, nullptr);
  return CString(file);
}

// Never null: SetPaintBrowseProc turns a null into the default, so OnCommand calls through it
// without a check.
PAINTBROWSEPROC g_adBrowse = AdDefaultBrowse;

void AdWarn(HWND owner, const char *text) {
  CWinApp *app = AfxGetApp();
  ::MessageBoxA(owner, text, app && app->m_pszAppName ? app->m_pszAppName : "Lumivex", MB_OK | MB_ICONWARNING);
}

// The refused name's edit gets the focus with its text selected, ready to be typed over.
void AdFocusEdit(CDialog *dlg, int id) {
  if (HWND e = ::GetDlgItem(dlg->m_hWnd, id)) {
    ::SetFocus(e);
    ::SendMessageA(e, EM_SETSEL, 0, -1);
  }
}

}  // namespace

void SetPaintBrowseProc(PAINTBROWSEPROC proc) { g_adBrowse = proc ? proc : AdDefaultBrowse; }


// ---- "Add Paper" / "Add Shape" ------------------------------------------------------------------

CAddPaperDlg::CAddPaperDlg() : CMyModalDlg(222) { Init(222, "ADDPAPER"); }
CAddPaperDlg::CAddPaperDlg(UINT templateId) : CMyModalDlg(templateId == 234 ? 234 : 222) {
  Init(templateId == 234 ? 234 : 222, templateId == 234 ? "ADD_NEW_BRUSH" : "ADD_PAPER");
}

// The other methods reach the controls through the four ids stored here, so one class serves both
// templates.
void CAddPaperDlg::Init(UINT templateId, LPCSTR section) {
  m_nTemplate = templateId;
  if (templateId == 234)
    m_nameId = 1124, m_sourceId = 1126, m_invertId = 1088, m_browseId = 1128;
  else
    m_nameId = 1251, m_sourceId = 1252, m_invertId = 1253, m_browseId = 1254;
  CWinApp *app = AfxGetApp();
  m_bInvert = app && app->m_pszProfileName ? int(app->GetProfileInt(section, "INVERT", 0))
                                           : int(::GetPrivateProfileIntA(section, "INVERT", 0, nullptr));
  // A check box takes 2 as its undetermined state, so any nonzero stored value becomes 1.
  m_bInvert = m_bInvert ? 1 : 0;
}

CAddPaperDlg::~CAddPaperDlg() {
  // The dialog holds one reference to the image; a caller that keeps the image longer than the
  // dialog needs its own.
  if (m_pWA) m_pWA->Release();
}

void CAddPaperDlg::DoDataExchange(CDataExchange *dx) {
  DDX_Text(dx, int(m_nameId), m_strName);
  DDX_Text(dx, int(m_sourceId), m_strSource);
  ValidateMinChars(dx, m_strName, 2);
  DDX_Check(dx, int(m_invertId), m_bInvert);
}

BOOL CAddPaperDlg::OnInitDialog() {
  CMyModalDlg::OnInitDialog();
  ::CheckDlgButton(m_hWnd, int(m_invertId), m_bInvert ? BST_CHECKED : BST_UNCHECKED);
  UpdateData(FALSE);
  return TRUE;
}

BOOL CAddPaperDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == m_browseId && HIWORD(wParam) == BN_CLICKED) {
    CString picked = g_adBrowse(m_hWnd, m_strSource);
    // An empty result means nothing was picked, and the earlier source stays.
    if (!picked.IsEmpty()) m_strSource = picked;
    UpdateData(FALSE);
    return TRUE;
  }
  return CMyModalDlg::OnCommand(wParam, lParam);
}

// Each refusal returns before EndDialog, so the dialog stays open for another try. The image is
// read last, once the source and the name have passed.
void CAddPaperDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  std::string src = m_strSource.str();
  // Something must follow the last slash: "C:\art\" leaves an empty leaf and is refused, while
  // "rag.bmp" has no slash and is its own leaf.
  size_t slash = src.find_last_of("\\/");
  std::string leaf = slash == std::string::npos ? src : src.substr(slash + 1);
  if (leaf.empty()) {
    AdWarn(m_hWnd, PaintUiText(10099));
    return;
  }
  for (const CString &n : m_names)
    if (n == m_strName) {
      char text[600];
      snprintf(text, sizeof text, PaintUiText(10221), m_strName.GetString());
      AdWarn(m_hWnd, text);
      AdFocusEdit(this, int(m_nameId));
      return;
    }
  ZkWA2000::WA *wa = ReadImageFileToWA(m_strSource, TRUE);
  if (!wa) return;
  // The old image is released only after the new one has loaded, so a failed read leaves m_pWA as
  // it was.
  if (m_pWA) m_pWA->Release();
  m_pWA = wa;
  EndDialog(IDOK);
}

// ---- "Add to predefined" -----------------------------------------------------------------------

CAddCustBrushDlg::CAddCustBrushDlg() : CMyModalDlg(232) {}

void CAddCustBrushDlg::DoDataExchange(CDataExchange *dx) {
  DDX_Text(dx, 1131, m_strName);
  ValidateMinChars(dx, m_strName, 2);
}

void CAddCustBrushDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  // The first match ends the search, so going from back to front gives the same answer as the
  // other way round.
  for (auto it = m_names.rbegin(); it != m_names.rend(); ++it)
    if (*it == m_strName) {
      char text[600];
      snprintf(text, sizeof text, PaintUiText(10226), m_strName.GetString());
      AdWarn(m_hWnd, text);
      AdFocusEdit(this, 1131);
      return;
    }
  EndDialog(IDOK);
}
