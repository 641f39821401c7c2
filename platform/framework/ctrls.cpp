// Thin classes over the user layer's controls, and owner-draw messages given back to the
// control they are about.
#include <win/afxwin.h>

#include <string>

// Gives the standard window controls a class each: Create makes the child window, and the member
// calls turn into one or two control messages sent synchronously through send(), so the state they
// read and change lives in the control and not in the object. Owner-draw messages travel the other
// way. They arrive at the parent, AfxReflectOwnerDraw finds the child's object, and its
// OnChildNotify hands them through childNotify to DrawItem, MeasureItem, CompareItem or
// DeleteItem. FALSE along that path means the message was not handled, so the caller can still
// treat it in its own way.
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)

BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT *) { return FALSE; }

// The control is named in the record (its window, or its id for WM_MEASUREITEM, which may
// come before the window is known).
BOOL AfxReflectOwnerDraw(CWnd *parent, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT *result) {
  HWND control = nullptr;
  switch (msg) {
    case WM_DRAWITEM: control = reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)->hwndItem; break;
    case WM_COMPAREITEM: control = reinterpret_cast<LPCOMPAREITEMSTRUCT>(lParam)->hwndItem; break;
    case WM_DELETEITEM: control = reinterpret_cast<LPDELETEITEMSTRUCT>(lParam)->hwndItem; break;
    case WM_MEASUREITEM: {
      UINT id = reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam)->CtlID;
      // An id of 0 names no control here, as with a menu's measure request, so control stays null
      // and the function answers FALSE.
      if (id) control = ::GetDlgItem(parent->m_hWnd, int(id));
      break;
    }
    default: return FALSE;
  }
  // Covers a missing handle or id, and a record naming the parent itself, which would otherwise
  // get its own message back as if it were a child.
  if (!control || control == parent->m_hWnd) return FALSE;
  // Only a window that already has a lasting C++ object can answer; a wrapper made on the spot
  // would carry none of the overrides that do the drawing.
  CWnd *child = CWnd::FromHandlePermanent(control);
  if (!child) return FALSE;
  (void)wParam;
  return child->OnChildNotify(msg, wParam, lParam, result);
}

namespace {
// Takes a const window so that the getters can use it too. The window must exist by then, since
// m_hWnd is passed on unchecked.
LRESULT send(const CWnd *w, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
  return ::SendMessageA(w->m_hWnd, msg, wParam, lParam);
}

// The owner-draw messages of list and combo boxes as virtual calls.
template <class T>
BOOL childNotify(T *control, UINT msg, LPARAM lParam, LRESULT *result) {
  switch (msg) {
    case WM_DRAWITEM: control->DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)); break;
    case WM_MEASUREITEM: control->MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam)); break;
    case WM_COMPAREITEM:
      *result = control->CompareItem(reinterpret_cast<LPCOMPAREITEMSTRUCT>(lParam));
      // Returns at once, because the shared ending would overwrite the answer with TRUE.
      // CompareItem's value is a sort order: -1 for "before" must reach the sender as -1, not 1.
      return TRUE;
    case WM_DELETEITEM: control->DeleteItem(reinterpret_cast<LPDELETEITEMSTRUCT>(lParam)); break;
    default: return FALSE;
  }
  *result = TRUE;
  return TRUE;
}
}  // namespace

// ---- static

CStatic::~CStatic() {
  // The window goes while this part of the object is still alive. Virtual calls made during the
  // destruction reach this class's versions at most, so a derived class that needs its own
  // overrides to run must destroy the window in its own destructor. The other controls below
  // follow the same rule.
  if (m_hWnd) DestroyWindow();
}
// WS_CHILD is added whatever the caller passes; other styles, WS_VISIBLE among them, are up to the
// caller.
BOOL CStatic::Create(LPCSTR text, DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  return CWnd::CreateEx(0, "STATIC", text, style | WS_CHILD, rect, parent, id);
}
// The result is the image set before, or null. It is handed back and not deleted here, so the
// caller decides what becomes of it.
HBITMAP CStatic::SetBitmap(HBITMAP bitmap) { return HBITMAP(send(this, STM_SETIMAGE, IMAGE_BITMAP, LPARAM(bitmap))); }
HICON CStatic::SetIcon(HICON icon) { return HICON(send(this, STM_SETICON, WPARAM(icon))); }

// ---- button

CButton::~CButton() {
  if (m_hWnd) DestroyWindow();
}
BOOL CButton::Create(LPCSTR text, DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  return CWnd::CreateEx(0, "BUTTON", text, style | WS_CHILD, rect, parent, id);
}
int CButton::GetCheck() const { return int(send(this, BM_GETCHECK)); }
void CButton::SetCheck(int check) { send(this, BM_SETCHECK, WPARAM(check)); }
UINT CButton::GetState() const { return UINT(send(this, BM_GETSTATE)); }
void CButton::SetState(BOOL highlight) { send(this, BM_SETSTATE, WPARAM(highlight)); }
void CButton::SetButtonStyle(UINT style, BOOL redraw) { send(this, BM_SETSTYLE, style, redraw); }

// ---- edit

CEdit::~CEdit() {
  if (m_hWnd) DestroyWindow();
}
BOOL CEdit::Create(DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  return CWnd::CreateEx(0, "EDIT", nullptr, style | WS_CHILD, rect, parent, id);
}
// EM_SETSEL moves the selection without scrolling, hence the second message to bring the caret
// into view. By the message's convention 0 and -1 select all the text.
void CEdit::SetSel(int start, int end, BOOL noScroll) {
  send(this, EM_SETSEL, WPARAM(start), LPARAM(end));
  if (!noScroll) send(this, EM_SCROLLCARET);
}
void CEdit::GetSel(int &start, int &end) const {
  // The positions come back through two DWORDs because the message's return value packs them into
  // 16 bits each, too few for a text beyond 65535 characters.
  DWORD s = 0, e = 0;
  send(this, EM_GETSEL, WPARAM(&s), LPARAM(&e));
  start = int(s);
  end = int(e);
}
// A null text is sent as an empty string, which deletes the selection.
void CEdit::ReplaceSel(LPCSTR text, BOOL canUndo) { send(this, EM_REPLACESEL, canUndo, LPARAM(text ? text : "")); }
void CEdit::SetLimitText(UINT max) { send(this, EM_LIMITTEXT, max); }
int CEdit::GetLineCount() const { return int(send(this, EM_GETLINECOUNT)); }
BOOL CEdit::SetReadOnly(BOOL readOnly) { return BOOL(send(this, EM_SETREADONLY, readOnly)); }
void CEdit::Clear() { send(this, WM_CLEAR); }
void CEdit::Copy() { send(this, WM_COPY); }
void CEdit::Cut() { send(this, WM_CUT); }
void CEdit::Paste() { send(this, WM_PASTE); }
BOOL CEdit::Undo() { return BOOL(send(this, EM_UNDO)); }

// ---- list box

CListBox::~CListBox() {
  if (m_hWnd) DestroyWindow();
}
BOOL CListBox::Create(DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  return CWnd::CreateEx(0, "LISTBOX", nullptr, style | WS_CHILD, rect, parent, id);
}
int CListBox::AddString(LPCSTR text) { return int(send(this, LB_ADDSTRING, 0, LPARAM(text))); }
int CListBox::InsertString(int index, LPCSTR text) { return int(send(this, LB_INSERTSTRING, WPARAM(index), LPARAM(text))); }
int CListBox::DeleteString(UINT index) { return int(send(this, LB_DELETESTRING, index)); }
void CListBox::ResetContent() { send(this, LB_RESETCONTENT); }
int CListBox::GetCount() const { return int(send(this, LB_GETCOUNT)); }
int CListBox::GetCurSel() const { return int(send(this, LB_GETCURSEL)); }
// An index of -1 clears the selection, and the message then answers LB_ERR although nothing
// failed.
int CListBox::SetCurSel(int index) { return int(send(this, LB_SETCURSEL, WPARAM(index))); }
int CListBox::GetSel(int index) const { return int(send(this, LB_GETSEL, WPARAM(index))); }
// Here the index travels in lParam and the flag in wParam, the reverse of the neighbouring calls.
// The message is meant for multiple-selection lists, where index -1 addresses all items.
int CListBox::SetSel(int index, BOOL select) { return int(send(this, LB_SETSEL, select, LPARAM(index))); }
int CListBox::GetSelCount() const { return int(send(this, LB_GETSELCOUNT)); }
int CListBox::GetTextLen(int index) const { return int(send(this, LB_GETTEXTLEN, WPARAM(index))); }
// Returns the length, or the negative error code with text left empty. For "mask" the length is 4,
// the buffer holds 5 to make room for the terminator, and the resize to 4 drops it again.
int CListBox::GetText(int index, CString &text) const {
  int n = GetTextLen(index);
  if (n < 0) {
    text.Empty();
    return n;
  }
  std::string s(size_t(n) + 1, '\0');
  n = int(send(this, LB_GETTEXT, WPARAM(index), LPARAM(s.data())));
  // The second call can fail as well; a negative count must not become a huge size_t.
  s.resize(size_t(n < 0 ? 0 : n));
  text = CString(std::string_view(s));
  return n;
}
// An error comes back as LB_ERR (-1), which looks the same as a stored value of -1.
DWORD_PTR CListBox::GetItemData(int index) const { return DWORD_PTR(send(this, LB_GETITEMDATA, WPARAM(index))); }
int CListBox::SetItemData(int index, DWORD_PTR data) { return int(send(this, LB_SETITEMDATA, WPARAM(index), LPARAM(data))); }
// Matches by prefix, starting after the given item and wrapping round; -1 searches from the top.
// FindStringExact compares the whole string.
int CListBox::FindString(int after, LPCSTR text) const { return int(send(this, LB_FINDSTRING, WPARAM(after), LPARAM(text))); }
int CListBox::FindStringExact(int after, LPCSTR text) const {
  return int(send(this, LB_FINDSTRINGEXACT, WPARAM(after), LPARAM(text)));
}
int CListBox::GetTopIndex() const { return int(send(this, LB_GETTOPINDEX)); }
int CListBox::SetTopIndex(int index) { return int(send(this, LB_SETTOPINDEX, WPARAM(index))); }
int CListBox::GetItemRect(int index, LPRECT rect) const { return int(send(this, LB_GETITEMRECT, WPARAM(index), LPARAM(rect))); }
int CListBox::SetItemHeight(int index, UINT height) { return int(send(this, LB_SETITEMHEIGHT, WPARAM(index), LPARAM(height))); }
BOOL CListBox::OnChildNotify(UINT msg, WPARAM, LPARAM lParam, LRESULT *result) {
  return childNotify(this, msg, lParam, result);
}

// ---- combo box

CComboBox::~CComboBox() {
  if (m_hWnd) DestroyWindow();
}
BOOL CComboBox::Create(DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  return CWnd::CreateEx(0, "COMBOBOX", nullptr, style | WS_CHILD, rect, parent, id);
}
int CComboBox::AddString(LPCSTR text) { return int(send(this, CB_ADDSTRING, 0, LPARAM(text))); }
int CComboBox::InsertString(int index, LPCSTR text) { return int(send(this, CB_INSERTSTRING, WPARAM(index), LPARAM(text))); }
int CComboBox::DeleteString(UINT index) { return int(send(this, CB_DELETESTRING, index)); }
void CComboBox::ResetContent() { send(this, CB_RESETCONTENT); }
int CComboBox::GetCount() const { return int(send(this, CB_GETCOUNT)); }
int CComboBox::GetCurSel() const { return int(send(this, CB_GETCURSEL)); }
int CComboBox::SetCurSel(int index) { return int(send(this, CB_SETCURSEL, WPARAM(index))); }
int CComboBox::GetLBTextLen(int index) const { return int(send(this, CB_GETLBTEXTLEN, WPARAM(index))); }
// Copies without a limit, so the buffer must hold GetLBTextLen(index) + 1 characters.
int CComboBox::GetLBText(int index, LPSTR text) const { return int(send(this, CB_GETLBTEXT, WPARAM(index), LPARAM(text))); }
// Works as CListBox::GetText does but returns nothing, so a bad index and an empty item both give
// an empty string.
void CComboBox::GetLBText(int index, CString &text) const {
  int n = GetLBTextLen(index);
  if (n < 0) {
    text.Empty();
    return;
  }
  std::string s(size_t(n) + 1, '\0');
  n = GetLBText(index, s.data());
  s.resize(size_t(n < 0 ? 0 : n));
  text = CString(std::string_view(s));
}
DWORD_PTR CComboBox::GetItemData(int index) const { return DWORD_PTR(send(this, CB_GETITEMDATA, WPARAM(index))); }
int CComboBox::SetItemData(int index, DWORD_PTR data) { return int(send(this, CB_SETITEMDATA, WPARAM(index), LPARAM(data))); }
int CComboBox::FindString(int after, LPCSTR text) const { return int(send(this, CB_FINDSTRING, WPARAM(after), LPARAM(text))); }
int CComboBox::FindStringExact(int after, LPCSTR text) const {
  return int(send(this, CB_FINDSTRINGEXACT, WPARAM(after), LPARAM(text)));
}
// Unlike FindString, this also selects the item it finds.
int CComboBox::SelectString(int after, LPCSTR text) { return int(send(this, CB_SELECTSTRING, WPARAM(after), LPARAM(text))); }
BOOL CComboBox::GetDroppedState() const { return BOOL(send(this, CB_GETDROPPEDSTATE)); }
void CComboBox::ShowDropDown(BOOL show) { send(this, CB_SHOWDROPDOWN, show); }
int CComboBox::GetItemHeight(int index) const { return int(send(this, CB_GETITEMHEIGHT, WPARAM(index))); }
// Index -1 means the selection field instead of a list item, for GetItemHeight too.
int CComboBox::SetItemHeight(int index, UINT height) { return int(send(this, CB_SETITEMHEIGHT, WPARAM(index), LPARAM(height))); }
BOOL CComboBox::LimitText(int max) { return BOOL(send(this, CB_LIMITTEXT, WPARAM(max))); }
BOOL CComboBox::OnChildNotify(UINT msg, WPARAM, LPARAM lParam, LRESULT *result) {
  return childNotify(this, msg, lParam, result);
}
