// The web output's dialogs: the slice grid ("Split"), the existing-file question ("Warning")
// and the map of a selection ("HTML Map").
#include <cctype>
#include <cstdio>

#include "fraglib.h"
#include "uiframework.h"
#include "webpage.h"
#include "webwriters.h"

// Shows three modal dialogs and hands their answers back to the callers. For each, a free function
// builds the dialog object on the stack, gives it a parent if there is an owner window, and runs
// DoModal. The dialog copies its controls into members while its window still exists, and the free
// function reads those members after DoModal has returned. Each constructor calls LvWebResources,
// so that call always comes before DoModal. The map dialog also keeps its two names in the
// settings file between runs.
void LvWebResources();

namespace {

CWnd *OwnerWnd(HWND owner) { return owner ? CWnd::FromHandle(owner) : nullptr; }

}  // namespace

// ---- "Split" ------------------------------------------------------------------------------

CString GridEditText(LPCSTR text, int initial) {
  std::string t = text ? text : "";
  size_t n = 0;
  while (n < t.size() && isdigit(static_cast<unsigned char>(t[n]))) ++n;
  char buf[16];
  if (n == 0) {
    snprintf(buf, sizeof buf, "%d", initial);
    return buf;
  }
  std::string digits = t.substr(0, n);
  if (digits.find_first_not_of('0') == std::string::npos) return "1";
  return n < t.size() ? CString(digits.c_str()) : CString(text);
}

class CGridSize : public CMyModalDlg {
 public:
  CGridSize(int rows, int columns) : CMyModalDlg(272), m_rows(rows), m_columns(columns) { LvWebResources(); }
  BOOL OnInitDialog() override {
    CMyModalDlg::OnInitDialog();
    // Negative counts must go before the UINT casts below, which would turn -1 into 4294967295.
    if (m_rows < 0) m_rows = 0;
    if (m_columns < 0) m_columns = 0;
    // Kept apart from m_rows and m_columns as the fallback for a field left without leading
    // digits.
    m_initRows = m_rows;
    m_initColumns = m_columns;
    SetDlgItemInt(1306, UINT(m_rows));
    SetDlgItemInt(1307, UINT(m_columns));
    return TRUE;
  }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    int id = LOWORD(wParam);
    // The text is corrected when the focus leaves a field, not at each key, so a field may be
    // empty for a moment while the user retypes it.
    if (HIWORD(wParam) == EN_KILLFOCUS && (id == 1306 || id == 1307)) {
      CString text;
      GetDlgItemText(id, text);
      CString shown = GridEditText(text, id == 1306 ? m_initRows : m_initColumns);
      // Writes back only a changed text, so a valid entry is left untouched.
      if (shown != text) SetDlgItemText(id, shown);
      return TRUE;
    }
    return CMyModalDlg::OnCommand(wParam, lParam);
  }
  // The fields are read before the base class ends the dialog, since AskGridSize takes the counts
  // from the members afterwards.
  void OnOK() override {
    CString r, c;
    GetDlgItemText(1306, r);
    GetDlgItemText(1307, c);
    m_rows = atoi(r);
    m_columns = atoi(c);
    CMyModalDlg::OnOK();
  }
  int m_rows, m_columns;
  int m_initRows = 0, m_initColumns = 0;
};

// The counts go in as start values and are overwritten only on OK; after Cancel both keep what the
// caller had.
BOOL AskGridSize(HWND owner, int *rows, int *columns) {
  if (!rows || !columns) return FALSE;
  CGridSize dlg(*rows, *columns);
  if (owner) dlg.m_pParentWnd = OwnerWnd(owner);
  if (dlg.DoModal() != IDOK) return FALSE;
  *rows = dlg.m_rows;
  *columns = dlg.m_columns;
  return TRUE;
}

// ---- "Warning" ------------------------------------------------------------------------------

class CSliceSaveWarningDlg : public CMyModalDlg {
 public:
  explicit CSliceSaveWarningDlg(LPCSTR fileName) : CMyModalDlg(274), m_fileName(fileName) { LvWebResources(); }
  BOOL OnInitDialog() override {
    CMyModalDlg::OnInitDialog();
    CWinApp *app = AfxGetApp();
    SetWindowText(app && app->m_pszAppName ? app->m_pszAppName : "Lumivex");
    CString format;
    GetDlgItemText(1060, format);
    // The name is a value, never a format of its own.
    std::string text = format.str();
    size_t at = text.find("%s");
    // Only the first "%s" is replaced, and a dialog text without one is shown as it stands.
    if (at != std::string::npos) text.replace(at, 2, m_fileName.str());
    SetDlgItemText(1060, text.c_str());
    // the icon control, laid out without a size, takes the icon's
    HWND icon = ::GetDlgItem(m_hWnd, 1215);
    ::SetWindowPos(icon, nullptr, 0, 0, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::SendMessageA(icon, STM_SETICON, WPARAM(LoadIconA(nullptr, IDI_QUESTION)), 0);
    return TRUE;
  }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    int id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED && (id == 1309 || id == 1310)) {
      // The check box must be read before EndDialog, as ShowSliceSaveWarning asks for its state
      // when the window is gone.
      m_applyAll = IsDlgButtonChecked(1312) ? TRUE : FALSE;
      EndDialog(id == 1310 ? SLICEWARN_RENAME : SLICEWARN_SKIP);
      return TRUE;
    }
    // OK and Cancel are closed by the base class, so the check box is saved here first and the
    // message then passed on.
    if (HIWORD(wParam) == BN_CLICKED && (id == IDOK || id == IDCANCEL)) m_applyAll = IsDlgButtonChecked(1312) ? TRUE : FALSE;
    return CMyModalDlg::OnCommand(wParam, lParam);
  }
  CString m_fileName;
  BOOL m_applyAll = FALSE;
};

// Turns the dialog result into a SLICEWARN_ code: IDOK means overwrite, rename and skip pass
// through as given to EndDialog, and anything else, a closed or failed dialog included, counts as
// cancel. The check box state is reported for every answer.
int ShowSliceSaveWarning(HWND owner, LPCSTR fileName, BOOL *applyToAll) {
  CSliceSaveWarningDlg dlg(fileName);
  if (owner) dlg.m_pParentWnd = OwnerWnd(owner);
  INT_PTR r = dlg.DoModal();
  if (applyToAll) *applyToAll = dlg.m_applyAll;
  if (r == IDOK) return SLICEWARN_OVERWRITE;
  if (r == SLICEWARN_RENAME || r == SLICEWARN_SKIP) return int(r);
  return SLICEWARN_CANCEL;
}

// ---- "HTML Map" ------------------------------------------------------------------------------

class CHTMLMapDlg : public CMyModalDlg {
 public:
  CHTMLMapDlg() : CMyModalDlg(475) { LvWebResources(); }
  // Must be called before DoModal, because OnInitDialog builds the first map text from these
  // values. Bounds count rows from the bottom and are flipped for HTML: with H 100, top 10 and
  // bottom 30 become 70 and 90. Without bounds the rectangle covers the whole image.
  void SetSelection(int W, int H, const RECT *bounds, const std::vector<POINT> *polygon) {
    m_W = W;
    m_H = H;
    m_rect = RECT{0, 0, W, H};
    if (bounds) m_rect = MapRectFromBounds(bounds->left, bounds->top, bounds->right - bounds->left,
                                           bounds->bottom - bounds->top, H);
    if (polygon) m_polygon = *polygon;
  }
  BOOL OnInitDialog() override {
    CMyModalDlg::OnInitDialog();
    char buf[1024];
    GetPrivateProfileStringA("HTML_MAP", "MapName", "MAP1", buf, sizeof buf, WebSettingsPath());
    m_name = buf;
    GetPrivateProfileStringA("HTML_MAP", "RefName", "ref.htm", buf, sizeof buf, WebSettingsPath());
    m_ref = buf;
    Rebuild();
    CheckDlgButton(1236, m_shape == 0);
    CheckDlgButton(1237, m_shape == 1);
    SetDlgItemText(1024, m_name);
    SetDlgItemText(1027, m_ref);
    // SetDlgItemText on the edits above raises EN_CHANGE, which OnCommand ignores until this flag
    // is cleared.
    m_initialising = false;
    if (m_polygon.empty())
      if (CWnd *poly = GetDlgItem(1237)) poly->EnableWindow(FALSE);
    return TRUE;
  }
  void Rebuild() {
    // The polygon is used only when chosen and not empty; otherwise the text describes the
    // rectangle. m_text is also what the save button writes, so it has to be rebuilt after each
    // change of name, reference or shape.
    m_text = m_shape == 1 && !m_polygon.empty() ? BuildPolygonMapText(m_name, m_ref, m_polygon, m_H)
                                                : BuildMapText(m_name, m_ref, m_rect);
    SetDlgItemText(1021, m_text);
  }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    int id = LOWORD(wParam), code = HIWORD(wParam);
    if (code == BN_CLICKED && (id == 1236 || id == 1237)) {
      m_shape = IsDlgButtonChecked(1237) ? 1 : 0;
      Rebuild();
      return TRUE;
    }
    if (code == EN_CHANGE && (id == 1024 || id == 1027)) {
      if (!m_initialising) {
        GetDlgItemText(id, id == 1024 ? m_name : m_ref);
        Rebuild();
      }
      return TRUE;
    }
    if (code == BN_CLICKED && id == 430) {
      CFileDialog fd(FALSE, "htm", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "HTML Files (*.htm)|*.htm||",
                     this);
      if (fd.DoModal() == IDOK) {
        CString path = fd.GetPathName();
        if (!WebWriteWholeFile(path, m_text.GetString(), size_t(m_text.GetLength()))) ReportWebFailures({path});
      }
      return TRUE;
    }
    if (code == BN_CLICKED && id == 428) {
      HWND edit = ::GetDlgItem(m_hWnd, 1021);
      DWORD from = 0, to = 0;
      ::SendMessageA(edit, EM_GETSEL, WPARAM(&from), LPARAM(&to));
      // WM_COPY takes just the selected text, so with nothing selected the whole map is selected
      // first; a part marked by the user is copied alone.
      if (from == to) ::SendMessageA(edit, EM_SETSEL, 0, -1);
      ::SendMessageA(edit, WM_COPY, 0, 0);
      return TRUE;
    }
    return CMyModalDlg::OnCommand(wParam, lParam);
  }
  int m_W = 0, m_H = 0, m_shape = 0;
  RECT m_rect = {};
  std::vector<POINT> m_polygon;
  CString m_name, m_ref, m_text;
  bool m_initialising = true;
};

int ShowHtmlMapDialog(HWND owner, int W, int H, const RECT *bounds, const std::vector<POINT> *polygon) {
  CHTMLMapDlg dlg;
  if (owner) dlg.m_pParentWnd = OwnerWnd(owner);
  dlg.SetSelection(W, H, bounds, polygon);
  int r = int(dlg.DoModal());
  // The names are stored whatever button closed the dialog. They come from the members, which
  // follow each edit, so the window is not needed any more.
  WritePrivateProfileStringA("HTML_MAP", "MapName", dlg.m_name, WebSettingsPath());
  WritePrivateProfileStringA("HTML_MAP", "RefName", dlg.m_ref, WebSettingsPath());
  return r;
}

int ShowHtmlMapForFragment(HWND owner, int W, int H, FRAGMENT *fragment) {
  // No fragment, or an inverted one, gives a map of the whole image.
  if (!fragment || IsFrgInverted(fragment)) return ShowHtmlMapDialog(owner, W, H, nullptr, nullptr);
  LVRECT b{};
  GetFragmentBoundRect(fragment, &b);
  RECT bounds{b.x, b.y, b.x + b.width, b.y + b.height};
  std::vector<POINT> polygon;
  // Only type 3 supplies points. For other types, or an empty array, a null polygon is passed and
  // the dialog disables its polygon choice.
  if (GetFragmentType(fragment) == 3) {
    int n = GetPolygonFrgSize(fragment);
    if (const POINT *p = GetPolygonFrgArray(fragment))
      for (int i = 0; i < n; ++i) polygon.push_back(p[i]);
  }
  return ShowHtmlMapDialog(owner, W, H, &bounds, polygon.empty() ? nullptr : &polygon);
}
