// The file dialog over the common open/save dialog, and property pages and sheets over the
// common controls' property sheet.
#include <win/afxext.h>

#include "modalloop.h"

#include <algorithm>
#include <cstring>

// Wraps the system's open/save dialog and property sheet in window objects whose virtual functions
// answer notifications. CFileDialog passes itself through lCustData; HookProc ties it to the hook
// window and turns CDN codes into calls, and the path functions ask the open dialog or read the
// result buffer. A sheet keeps pointers to its pages and copies their records into one array just
// before PropertySheetA runs. Page callbacks arm the creation hook as each window is about to be
// made, after which PSN codes arrive in the page's OnNotify.
IMPLEMENT_DYNAMIC(CFileDialog, CDialog)
IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

namespace {
// The larger buffer is for multiple selection, where the folder and the chosen names share it.
constexpr size_t kSingleFileBuffer = 260;
constexpr size_t kMultiFileBuffer = 64 * 1024;
const char kFileDialogProp[] = "LvFileDialogObject";

}  // namespace

// ---------------------------------------------------------------------------------------
// CFileDialog

CFileDialog::CFileDialog(BOOL openFileDialog, LPCSTR defExt, LPCSTR fileName, DWORD flags, LPCSTR filter,
                         CWnd *parent)
    : m_bOpenFileDialog(openFileDialog) {
  m_pParentWnd = parent;
  size_t size = (flags & OFN_ALLOWMULTISELECT) ? kMultiFileBuffer : kSingleFileBuffer;
  m_file.assign(size, '\0');
  if (fileName) std::snprintf(m_file.data(), m_file.size(), "%s", fileName);
  m_ofn.lStructSize = sizeof m_ofn;
  // m_ofn points into m_file, and further down into the filter and extension strings, so these
  // members must not be resized or replaced without setting the pointers again.
  m_ofn.lpstrFile = m_file.data();
  m_ofn.nMaxFile = DWORD(m_file.size());
  // The hook and the Explorer style are added to the caller's flags, because HookProc depends on
  // both for its CDN notifications.
  m_ofn.Flags = flags | OFN_EXPLORER | OFN_ENABLEHOOK;
  m_ofn.lpfnHook = &CFileDialog::HookProc;
  m_ofn.lCustData = LPARAM(this);
  SetDefExt(defExt);
  if (filter) {
    // "a|*.a|b|*.b||": every '|' a NUL, the list ended by an empty text
    std::string f(filter);
    // "a|*.a||" becomes a, NUL, *.a, NUL, NUL; the two NULs appended next end the list even when
    // the caller left out the closing bars.
    std::replace(f.begin(), f.end(), '|', '\0');
    f.append(2, '\0');
    // Built with an explicit length, as a plain C string would stop at the first NUL.
    m_strFilter = CString(std::string_view(f.data(), f.size()));
    m_ofn.lpstrFilter = m_strFilter;
  }
}

CFileDialog::~CFileDialog() {
  // The hook window belongs to the system's dialog, so the object lets go of it instead of
  // destroying it.
  if (m_hWnd) Detach();
}

void CFileDialog::SetDefExt(LPCSTR ext) {
  m_strDefExt = ext ? ext : "";
  // The pointer is taken again after the assignment, which may have moved the text. Null, unlike
  // an empty extension, tells the system to append nothing.
  m_ofn.lpstrDefExt = ext ? LPCSTR(m_strDefExt) : nullptr;
}

INT_PTR CFileDialog::DoModal() {
  // An owner the caller wrote into m_ofn wins over the parent and the main window.
  if (!m_ofn.hwndOwner) {
    CWnd *owner = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
    m_ofn.hwndOwner = owner ? owner->m_hWnd : nullptr;
  }
  if (m_ofn.lpstrFilter == nullptr && !m_strFilter.IsEmpty()) m_ofn.lpstrFilter = m_strFilter;
  if (m_ofn.lpTemplateName && !m_ofn.hInstance) m_ofn.hInstance = AfxGetResourceHandle();
  // HookProc finds the object through this field, so it is set right before the call, whatever was
  // written to m_ofn since construction.
  m_ofn.lCustData = LPARAM(this);
  BOOL ok = m_bOpenFileDialog ? ::GetOpenFileNameA(&m_ofn) : ::GetSaveFileNameA(&m_ofn);
  if (m_hWnd) Detach();
  // IDCANCEL stands for a failure too, such as a result too long for the buffer;
  // CommDlgExtendedError tells the two apart.
  return ok ? IDOK : IDCANCEL;
}

// Ties the object to the dialog's child (the hook window) and turns the dialog's
// notifications into the virtual calls.
UINT_PTR CALLBACK CFileDialog::HookProc(HWND hwnd, UINT msg, WPARAM, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    const OPENFILENAMEA *ofn = reinterpret_cast<const OPENFILENAMEA *>(lParam);
    CFileDialog *dlg = ofn ? reinterpret_cast<CFileDialog *>(ofn->lCustData) : nullptr;
    // WM_INITDIALOG alone brings the OPENFILENAMEA, so the object is stored as a window property
    // for the messages that follow.
    if (dlg && !dlg->m_hWnd) {
      ::SetPropA(hwnd, kFileDialogProp, HANDLE(dlg));
      dlg->Attach(hwnd);
    }
    return TRUE;
  }
  CFileDialog *dlg = static_cast<CFileDialog *>(::GetPropA(hwnd, kFileDialogProp));
  // Messages that arrive before WM_INITDIALOG or after the property is removed have no object and
  // get the default handling.
  if (!dlg) return FALSE;
  if (msg == WM_DESTROY) {
    ::RemovePropA(hwnd, kFileDialogProp);
    // Detached while the window still exists, so that the object isn't left with a dead handle.
    if (dlg->m_hWnd == hwnd) dlg->Detach();
    return FALSE;
  }
  if (msg != WM_NOTIFY || !lParam) return FALSE;
  const NMHDR *hdr = reinterpret_cast<const NMHDR *>(lParam);
  try {
    switch (hdr->code) {
      case CDN_INITDONE: dlg->OnInitDone(); return TRUE;
      case CDN_SELCHANGE: dlg->OnFileNameChange(); return TRUE;
      case CDN_FOLDERCHANGE: dlg->OnFolderChange(); return TRUE;
      case CDN_TYPECHANGE: dlg->OnTypeChange(); return TRUE;
      // A nonzero message result keeps the dialog open, so OnFileNameOK returns TRUE to refuse the
      // file and FALSE to accept it.
      case CDN_FILEOK:
        ::SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, dlg->OnFileNameOK() ? 1 : 0);
        return TRUE;
      default: return FALSE;
    }
  } catch (CException *e) {
    AfxReportHandlerException(e);
    e->Delete();
  }
  return FALSE;
}

CString CFileDialog::GetPathName() const {
  if (m_hWnd) {
    char buffer[4096] = "";
    // The hook window is a child of the real dialog, which is the one that answers CDM messages.
    // If it gives no path, the buffer is used.
    HWND main = ::GetParent(m_hWnd);
    if (::SendMessageA(main, CDM_GETFILEPATH, sizeof buffer, LPARAM(buffer)) > 0) return CString(buffer);
  }
  if (m_ofn.Flags & OFN_ALLOWMULTISELECT) {
    // With multiple selection the buffer may start with the bare folder, so the path of the first
    // file is put together instead.
    POSITION pos = GetStartPosition();
    return pos ? GetNextPathName(pos) : CString();
  }
  return CString(m_ofn.lpstrFile);
}

CString CFileDialog::GetFileName() const {
  CString path = GetPathName();
  // The later of the two separators counts. For "/a/b.txt" it is at 2 and Mid(3) gives "b.txt";
  // without a separator both are -1 and the whole text stays.
  int slash = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
  return path.Mid(slash + 1);
}

CString CFileDialog::GetFileExt() const {
  CString name = GetFileName();
  int dot = name.ReverseFind('.');
  return dot >= 0 ? name.Mid(dot + 1) : CString();
}

CString CFileDialog::GetFileTitle() const {
  CString name = GetFileName();
  int dot = name.ReverseFind('.');
  // A leading dot doesn't start an extension here: ".profile" is its own title, though GetFileExt
  // gives "profile". "a.tar.gz" has the title "a.tar".
  return dot > 0 ? name.Left(dot) : name;
}

CString CFileDialog::GetFolderPath() const {
  // The folder is known while the dialog is open; afterwards the answer is empty.
  if (!m_hWnd) return CString();
  char buffer[4096] = "";
  ::SendMessageA(::GetParent(m_hWnd), CDM_GETFOLDERPATH, sizeof buffer, LPARAM(buffer));
  return CString(buffer);
}

void CFileDialog::SetControlText(int id, LPCSTR text) {
  if (m_hWnd) ::SendMessageA(::GetParent(m_hWnd), CDM_SETCONTROLTEXT, WPARAM(id), LPARAM(text));
}

void CFileDialog::HideControl(int id) {
  if (m_hWnd) ::SendMessageA(::GetParent(m_hWnd), CDM_HIDECONTROL, WPARAM(id), 0);
}

// Positions are 1 + the offset of the next name in the buffer. Several names come as the
// folder, then each name, NUL-separated; one name comes as its full path.
POSITION CFileDialog::GetStartPosition() const {
  if (!m_ofn.lpstrFile || !m_ofn.lpstrFile[0]) return nullptr;
  // The added 1 keeps offset 0 apart from the null position that means the end.
  return reinterpret_cast<POSITION>(UINT_PTR(1));
}

CString CFileDialog::GetNextPathName(POSITION &pos) const {
  const char *buf = m_ofn.lpstrFile;
  size_t size = m_ofn.nMaxFile;
  // A null position wraps to the largest size_t, and the range check below turns it into an empty
  // path.
  size_t at = size_t(UINT_PTR(pos)) - 1;
  pos = nullptr;
  if (!buf || at >= size) return CString();
  size_t firstLen = strnlen(buf, size);
  // Several names are present when the first NUL is followed by more text; a lone path is followed
  // by a second NUL, and the walk ends after it because pos is already null.
  bool several = (m_ofn.Flags & OFN_ALLOWMULTISELECT) && firstLen + 1 < size && buf[firstLen + 1] != '\0';
  if (!several) return CString(std::string_view(buf, firstLen));
  if (at == 0) at = firstLen + 1;  // the first name after the folder
  size_t len = strnlen(buf + at, size - at);
  CString folder(std::string_view(buf, firstLen));
  CString name(std::string_view(buf + at, len));
  // With "/d", "a", "b" in the buffer, the first call moves at from 0 to 3, reads "a", finds "b"
  // at 5 and sets pos to 6. The second call starts at 5, meets the closing NUL at 7 and leaves pos
  // null. The results are "/d/a" and "/d/b".
  size_t next = at + len + 1;
  if (next < size && buf[next] != '\0') pos = reinterpret_cast<POSITION>(UINT_PTR(next + 1));
  // A name that is already absolute is returned without the folder.
  if (!name.IsEmpty() && (name[0] == '/' || name[0] == '\\')) return name;
  if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != '/' && folder[folder.GetLength() - 1] != '\\') folder += "/";
  return folder + name;
}

// ---------------------------------------------------------------------------------------
// CPropertyPage

CPropertyPage::CPropertyPage() = default;
CPropertyPage::CPropertyPage(UINT templateId, UINT captionId) { Construct(templateId, captionId); }
CPropertyPage::CPropertyPage(LPCSTR templateName, UINT captionId) { Construct(templateName, captionId); }
CPropertyPage::~CPropertyPage() {
  if (m_hWnd) Detach();
}

void CPropertyPage::Construct(UINT templateId, UINT captionId) {
  Construct(MAKEINTRESOURCEA(templateId), captionId);
  m_nIDHelp = templateId;
}

void CPropertyPage::Construct(LPCSTR templateName, UINT captionId) {
  m_lpszTemplateName = templateName;
  m_psp = PROPSHEETPAGEA{};
  m_psp.dwSize = sizeof m_psp;
  // PSP_USECALLBACK makes the system call PageCallback, and lParam tells it which object to tie to
  // the page's window.
  m_psp.dwFlags = PSP_USECALLBACK;
  m_psp.pszTemplate = templateName;
  m_psp.pfnDlgProc = AfxDlgProc;
  m_psp.lParam = LPARAM(this);
  m_psp.pfnCallback = &CPropertyPage::PageCallback;
  if (captionId) {
    m_strCaption.LoadString(captionId);
    // Without PSP_USETITLE the tab takes the caption from the dialog template. The title points
    // into m_strCaption, which must stay unchanged until the sheet has used it.
    m_psp.dwFlags |= PSP_USETITLE;
    m_psp.pszTitle = m_strCaption;
  }
}

// Called before the sheet makes the page's window: the next window is this page's.
UINT CALLBACK CPropertyPage::PageCallback(HWND, UINT msg, PROPSHEETPAGEA *page) {
  if (msg == PSPCB_CREATE && page) {
    CPropertyPage *p = reinterpret_cast<CPropertyPage *>(page->lParam);
    // A page that already has a window is not armed again; the hook would catch some other window.
    if (p && !p->m_hWnd) AfxHookWindowCreate(p);
  }
  // Zero in answer to PSPCB_CREATE would stop the page from being made.
  return TRUE;
}

CPropertySheet *CPropertyPage::GetSheet() const {
  CWnd *w = m_hWnd ? CWnd::FromHandlePermanent(::GetParent(m_hWnd)) : nullptr;
  return w ? dynamic_cast<CPropertySheet *>(w) : nullptr;
}

void CPropertyPage::CancelToClose() {
  if (m_hWnd) ::SendMessageA(::GetParent(m_hWnd), PSM_CANCELTOCLOSE, 0, 0);
}

void CPropertyPage::SetModified(BOOL changed) {
  if (m_hWnd) ::SendMessageA(::GetParent(m_hWnd), changed ? PSM_CHANGED : PSM_UNCHANGED, WPARAM(m_hWnd), 0);
}

LRESULT CPropertyPage::QuerySiblings(WPARAM wParam, LPARAM lParam) {
  return m_hWnd ? ::SendMessageA(::GetParent(m_hWnd), PSM_QUERYSIBLINGS, wParam, lParam) : 0;
}

BOOL CPropertyPage::OnSetActive() {
  // The first activation comes just after OnInitDialog has filled the controls. Later ones refill
  // them, so that changes other pages made to shared data show up.
  if (m_bFirstSetActive) m_bFirstSetActive = FALSE;
  else UpdateData(FALSE);
  return TRUE;
}

// Invalid input returns FALSE, which OnNotify turns into a refusal to leave the page.
BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }

BOOL CPropertyPage::OnApply() {
  OnOK();
  return TRUE;
}

void CPropertyPage::OnReset() { OnCancel(); }

// OK and Cancel belong to the sheet, not to the page.
BOOL CPropertyPage::OnCommand(WPARAM wParam, LPARAM lParam) { return CWnd::OnCommand(wParam, lParam); }

// Turns the virtuals' TRUE for "go ahead" into the sheet's codes, where 0 mostly means yes: a
// FALSE from OnKillActive becomes TRUE and holds the page. The code is stored in DWLP_MSGRESULT as
// well, since a dialog procedure's return value just says that the message was handled.
BOOL CPropertyPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) {
  NMHDR *hdr = reinterpret_cast<NMHDR *>(lParam);
  LRESULT r;
  switch (hdr->code) {
    case PSN_SETACTIVE: r = OnSetActive() ? 0 : -1; break;
    case PSN_KILLACTIVE: r = OnKillActive() ? FALSE : TRUE; break;
    case PSN_APPLY: r = OnApply() ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE; break;
    case PSN_RESET: OnReset(); r = 0; break;
    case PSN_QUERYCANCEL: r = OnQueryCancel() ? FALSE : TRUE; break;
    // The wizard answers pass through unchanged: 0 moves on, -1 stays, and another value is the id
    // of the page to go to.
    case PSN_WIZNEXT: r = OnWizardNext(); break;
    case PSN_WIZBACK: r = OnWizardBack(); break;
    case PSN_WIZFINISH: r = OnWizardFinish() ? FALSE : TRUE; break;
    default: return CDialog::OnNotify(wParam, lParam, result);
  }
  *result = r;
  ::SetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT, r);
  return TRUE;
}

// ---------------------------------------------------------------------------------------
// CPropertySheet

CPropertySheet::CPropertySheet() = default;
CPropertySheet::CPropertySheet(UINT captionId, CWnd *parent, UINT selectPage) { Construct(captionId, parent, selectPage); }
CPropertySheet::CPropertySheet(LPCSTR caption, CWnd *parent, UINT selectPage) { Construct(caption, parent, selectPage); }
CPropertySheet::~CPropertySheet() {
  // Unlike a page, a sheet destroys its window when the object goes.
  if (m_hWnd) DestroyWindow();
}

void CPropertySheet::Construct(UINT captionId, CWnd *parent, UINT selectPage) {
  CString caption;
  caption.LoadString(captionId);
  Construct(LPCSTR(caption), parent, selectPage);
}

void CPropertySheet::Construct(LPCSTR caption, CWnd *parent, UINT selectPage) {
  m_strCaption = caption ? caption : "";
  m_pParentWnd = parent;
  m_psh = PROPSHEETHEADERA{};
  m_psh.dwSize = sizeof m_psh;
  // PSH_PROPSHEETPAGE says that the pages come as an array of records, which BuildPropPageArray
  // supplies, and not as handles.
  m_psh.dwFlags = PSH_PROPSHEETPAGE | PSH_USECALLBACK;
  m_psh.pfnCallback = &CPropertySheet::SheetCallback;
  m_psh.nStartPage = selectPage;
}

void CPropertySheet::AddPage(CPropertyPage *page) {
  // The sheet stores the pointer and doesn't delete the page, so the page must outlive it. Null
  // and repeated pages are ignored.
  if (!page || std::find(m_pages.begin(), m_pages.end(), page) != m_pages.end()) return;
  m_pages.push_back(page);
  if (m_hWnd) {
    HPROPSHEETPAGE h = ::CreatePropertySheetPageA(&page->m_psp);
    if (h) ::SendMessageA(m_hWnd, PSM_ADDPAGE, 0, LPARAM(h));
  }
}

// An unknown page has index -1, which the overload below ignores.
void CPropertySheet::RemovePage(CPropertyPage *page) { RemovePage(GetPageIndex(page)); }

void CPropertySheet::RemovePage(int index) {
  if (index < 0 || size_t(index) >= m_pages.size()) return;
  if (m_hWnd) ::SendMessageA(m_hWnd, PSM_REMOVEPAGE, WPARAM(index), 0);
  m_pages.erase(m_pages.begin() + index);
}

CPropertyPage *CPropertySheet::GetPage(int index) const {
  return index >= 0 && size_t(index) < m_pages.size() ? m_pages[size_t(index)] : nullptr;
}

int CPropertySheet::GetPageIndex(CPropertyPage *page) const {
  auto it = std::find(m_pages.begin(), m_pages.end(), page);
  return it == m_pages.end() ? -1 : int(it - m_pages.begin());
}

int CPropertySheet::GetActiveIndex() const {
  if (!m_hWnd) return int(m_psh.nStartPage);
  HWND cur = HWND(::SendMessageA(m_hWnd, PSM_GETCURRENTPAGEHWND, 0, 0));
  // Pages get their windows when first shown, so those without one are skipped; this also keeps a
  // null answer from matching them.
  for (size_t i = 0; i < m_pages.size(); ++i)
    if (m_pages[i]->m_hWnd && m_pages[i]->m_hWnd == cur) return int(i);
  return -1;
}

CPropertyPage *CPropertySheet::GetActivePage() const { return GetPage(GetActiveIndex()); }

BOOL CPropertySheet::SetActivePage(int index) {
  if (index < 0 || size_t(index) >= m_pages.size()) return FALSE;
  // Before the sheet is open the choice is kept as the start page.
  if (!m_hWnd) {
    m_psh.nStartPage = UINT(index);
    return TRUE;
  }
  return BOOL(::SendMessageA(m_hWnd, PSM_SETCURSEL, WPARAM(index), 0));
}

BOOL CPropertySheet::SetActivePage(CPropertyPage *page) { return SetActivePage(GetPageIndex(page)); }

void CPropertySheet::SetTitle(LPCSTR title, UINT style) {
  m_strCaption = title ? title : "";
  // Of the style, just PSH_PROPTITLE is kept for the next opening; the other header flags stay as
  // they are.
  m_psh.dwFlags = (m_psh.dwFlags & ~PSH_PROPTITLE) | (style & PSH_PROPTITLE);
  if (m_hWnd) ::SendMessageA(m_hWnd, PSM_SETTITLEA, style, LPARAM(LPCSTR(m_strCaption)));
}

void CPropertySheet::SetWizardButtons(DWORD flags) {
  if (m_hWnd) ::SendMessageA(m_hWnd, PSM_SETWIZBUTTONS, 0, LPARAM(flags));
}

void CPropertySheet::SetFinishText(LPCSTR text) {
  if (m_hWnd) ::SendMessageA(m_hWnd, PSM_SETFINISHTEXTA, 0, LPARAM(text));
}

BOOL CPropertySheet::PressButton(int button) {
  return m_hWnd && ::SendMessageA(m_hWnd, PSM_PRESSBUTTON, WPARAM(button), 0) != 0;
}

void CPropertySheet::EndDialog(int result) {
  if (!m_hWnd) return;
  // A modeless sheet has no modal loop to end, so its window is destroyed directly.
  if (m_bModeless) DestroyWindow();
  else ::EndDialog(m_hWnd, result);
}

HWND CPropertySheet::GetTabControl() const { return m_hWnd ? HWND(::SendMessageA(m_hWnd, PSM_GETTABCONTROL, 0, 0)) : nullptr; }

// Copies the page records side by side, as the header wants one array. The array must stay
// untouched while PropertySheetA reads it, and edits to a page's own record after this have no
// effect on this opening.
void CPropertySheet::BuildPropPageArray() {
  m_pageRecords.clear();
  for (CPropertyPage *p : m_pages) m_pageRecords.push_back(p->m_psp);
  m_psh.nPages = UINT(m_pageRecords.size());
  m_psh.ppsp = m_pageRecords.data();
  m_psh.pszCaption = m_strCaption;
  m_psh.hInstance = AfxGetResourceHandle();
  // A start page past the end falls back to the first: index 3 with two pages becomes 0.
  if (m_psh.nStartPage >= m_psh.nPages) m_psh.nStartPage = 0;
}

namespace {
thread_local DWORD t_sheetStyle = 0;  // the style a sheet being made takes (0: its own)
}

// Before the sheet's window is made: a child sheet gets its style; the next window made
// is the sheet's.
int CALLBACK CPropertySheet::SheetCallback(HWND, UINT msg, LPARAM lParam) {
  if (msg == PSCB_PRECREATE && lParam && t_sheetStyle) {
    DWORD *style = reinterpret_cast<DWORD *>(lParam);  // the template's style word
    // An extended template has 0xFFFF in its second word and its style at offset 12, after the
    // version, signature, help id and extended style; a plain one starts with the style.
    if (*reinterpret_cast<const WORD *>(lParam + 2) == 0xFFFF) style = reinterpret_cast<DWORD *>(lParam + 12);
    DWORD s;
    std::memcpy(&s, style, 4);
    // A child window can't also be a popup, so the popup, caption, system menu and dialog frame
    // bits go before WS_CHILD is set.
    if (t_sheetStyle & WS_CHILD) s = (s & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME)) | WS_CHILD;
    s |= t_sheetStyle & (WS_VISIBLE | WS_CHILD | WS_TABSTOP);
    std::memcpy(style, &s, 4);
  }
  return 0;
}

LRESULT CPropertySheet::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) return OnInitDialog();
  return CWnd::WindowProc(message, wParam, lParam);
}

BOOL CPropertySheet::OnInitDialog() {
  // The default handling runs first, so that the sheet has built its buttons before they are
  // looked up and hidden.
  BOOL result = BOOL(Default());
  if (!m_bModeless || (m_psh.dwFlags & PSH_WIZARD)) return result;
  // The row is measured before the buttons are hidden, and the sheet then ends where the row
  // began: with the window's top at 100 and the OK button's at 400, the new height is 300. Modal
  // sheets and wizards returned above and keep their buttons.
  HWND ok = ::GetDlgItem(m_hWnd, IDOK);
  RECT row{};
  if (ok) ::GetWindowRect(ok, &row);
  for (int id : {IDOK, IDCANCEL, ID_APPLY_NOW, IDHELP})
    if (HWND b = ::GetDlgItem(m_hWnd, id)) {
      ::ShowWindow(b, SW_HIDE);
      ::EnableWindow(b, FALSE);
    }
  if (ok) {
    RECT w;
    ::GetWindowRect(m_hWnd, &w);
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, w.right - w.left, row.top - w.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return result;
}

BOOL CPropertySheet::PreTranslateMessage(MSG *msg) {
  // A modal sheet's keys are handled by the loop inside PropertySheetA; a modeless one depends on
  // the thread's loop coming through here.
  if (m_bModeless && m_hWnd && msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) {
    const HWND h = m_hWnd;
    if (::SendMessageA(h, PSM_ISDIALOGMESSAGE, 0, LPARAM(msg))) return TRUE;
    // the key closed the sheet (Escape, a default button): it is taken, and a sheet that
    // deletes itself as its window goes is gone with it
    if (!::IsWindow(h)) return TRUE;
  }
  return CWnd::PreTranslateMessage(msg);
}

INT_PTR CPropertySheet::DoModal() {
  if (m_hWnd) return -1;
  ModalPreTranslation pretranslation;
  BuildPropPageArray();
  CWnd *parent = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
  m_psh.hwndParent = parent ? parent->m_hWnd : nullptr;
  // An earlier Create may have left PSH_MODELESS set, and PropertySheetA would then return at
  // once.
  m_psh.dwFlags &= ~PSH_MODELESS;
  m_bModeless = FALSE;
  t_sheetStyle = 0;
  AfxHookWindowCreate(this);
  INT_PTR r = ::PropertySheetA(&m_psh);
  AfxUnhookWindowCreate();
  if (m_hWnd) Detach();
  // the sheet answers how it ended (positive after OK or Finish, 0 after Cancel)
  if (r > 0) r = (m_psh.dwFlags & PSH_WIZARD) ? ID_WIZFINISH : IDOK;
  else if (r == 0) r = IDCANCEL;
  // The page windows went with the sheet; dropping their handles lets the same pages be shown
  // again.
  for (CPropertyPage *p : m_pages)
    if (p->m_hWnd) p->Detach();
  return r;
}

BOOL CPropertySheet::Create(CWnd *parent, DWORD style, DWORD exStyle) {
  (void)exStyle;
  if (m_hWnd) return FALSE;
  BuildPropPageArray();
  m_pParentWnd = parent;
  CWnd *owner = parent ? parent : AfxGetMainWnd();
  m_psh.hwndParent = owner ? owner->m_hWnd : nullptr;
  m_psh.dwFlags |= PSH_MODELESS;
  // Set before PropertySheetA, because OnInitDialog runs during that call and reads it.
  m_bModeless = TRUE;
  // A style of -1 asks for the sheet's own style, which SheetCallback recognises as 0.
  t_sheetStyle = style == DWORD(-1) ? 0 : style;
  AfxHookWindowCreate(this);
  INT_PTR r = ::PropertySheetA(&m_psh);
  AfxUnhookWindowCreate();
  // Cleared again so that the next sheet made on this thread doesn't take this one's style.
  t_sheetStyle = 0;
  // Both 0 and -1 count as failure, and the object must also have been tied to the new window.
  return r != 0 && r != -1 && m_hWnd != nullptr;
}
