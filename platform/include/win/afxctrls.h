// libwinframework: thin classes over the user layer's controls (static, button, edit, list
// box, combo box). Owner-drawn list and combo boxes get their parent's drawing messages
// back as DrawItem, MeasureItem, CompareItem and DeleteItem. Included by win/afxwin.h.
#pragma once

// Wraps the standard Windows controls as CWnd children, so that a program creates and drives them
// through methods instead of messages. Each class has its own Create, taking a parent and a child
// identifier. The two list classes also override OnChildNotify, the way in for drawing messages
// that Windows sends to the parent. Their four item virtuals start out as empty defaults, for a
// derived class to fill in.
class CStatic : public CWnd {
  DECLARE_DYNAMIC(CStatic)
 public:
  CStatic() = default;
  using CWnd::Create;
  ~CStatic() override;
  // Declaring this Create would hide the base's overloads; the using-declaration above keeps them
  // callable.
  BOOL Create(LPCSTR text, DWORD style, const RECT &rect, CWnd *parent, UINT id = 0xFFFF);
  HBITMAP SetBitmap(HBITMAP bitmap);
  HICON SetIcon(HICON icon);
};

class CButton : public CWnd {
  DECLARE_DYNAMIC(CButton)
 public:
  CButton() = default;
  using CWnd::Create;
  ~CButton() override;
  BOOL Create(LPCSTR text, DWORD style, const RECT &rect, CWnd *parent, UINT id);
  int GetCheck() const;
  void SetCheck(int check);
  UINT GetState() const;
  void SetState(BOOL highlight);
  void SetButtonStyle(UINT style, BOOL redraw = TRUE);
};

class CEdit : public CWnd {
  DECLARE_DYNAMIC(CEdit)
 public:
  CEdit() = default;
  using CWnd::Create;
  ~CEdit() override;
  BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id);
  // Windows edit controls take 0 and -1 as the whole text, and a start of -1 as no selection.
  void SetSel(int start, int end, BOOL noScroll = FALSE);
  void GetSel(int &start, int &end) const;
  void ReplaceSel(LPCSTR text, BOOL canUndo = FALSE);
  void SetLimitText(UINT max);
  // The cast turns a negative max into a huge limit: -1 becomes 4294967295.
  void LimitText(int max = 0) { SetLimitText(UINT(max)); }
  int GetLineCount() const;
  BOOL SetReadOnly(BOOL readOnly = TRUE);
  void Clear();
  void Copy();
  void Cut();
  void Paste();
  BOOL Undo();
};

class CListBox : public CWnd {
  DECLARE_DYNAMIC(CListBox)
 public:
  CListBox() = default;
  using CWnd::Create;
  ~CListBox() override;
  BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id);
  int AddString(LPCSTR text);
  int InsertString(int index, LPCSTR text);
  // Later items move down by one, so delete several from the highest index to the lowest.
  int DeleteString(UINT index);
  void ResetContent();
  int GetCount() const;
  int GetCurSel() const;
  int SetCurSel(int index);
  int GetSel(int index) const;
  int SetSel(int index, BOOL select = TRUE);
  int GetSelCount() const;
  int GetText(int index, CString &text) const;
  int GetTextLen(int index) const;
  DWORD_PTR GetItemData(int index) const;
  int SetItemData(int index, DWORD_PTR data);
  // List box searches begin after startAfter and wrap round; -1 starts at the first item.
  int FindString(int startAfter, LPCSTR text) const;
  int FindStringExact(int startAfter, LPCSTR text) const;
  int GetTopIndex() const;
  int SetTopIndex(int index);
  int GetItemRect(int index, LPRECT rect) const;
  int SetItemHeight(int index, UINT height);
  // Does nothing by default, so an owner-drawn list stays blank unless a derived class overrides
  // it.
  virtual void DrawItem(LPDRAWITEMSTRUCT draw) { (void)draw; }
  virtual void MeasureItem(LPMEASUREITEMSTRUCT measure) { (void)measure; }
  // Returning 0 ranks every pair as equal; a sorted owner-drawn list without strings needs an
  // override giving a negative, zero or positive order.
  virtual int CompareItem(LPCOMPAREITEMSTRUCT compare) {
    (void)compare;
    return 0;
  }
  virtual void DeleteItem(LPDELETEITEMSTRUCT del) { (void)del; }
  BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT *result) override;
};

class CComboBox : public CWnd {
  DECLARE_DYNAMIC(CComboBox)
 public:
  CComboBox() = default;
  using CWnd::Create;
  ~CComboBox() override;
  BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id);
  int AddString(LPCSTR text);
  int InsertString(int index, LPCSTR text);
  int DeleteString(UINT index);
  void ResetContent();
  int GetCount() const;
  int GetCurSel() const;
  int SetCurSel(int index);
  // The caller's buffer must hold GetLBTextLen(index) characters plus the terminating null; the
  // CString overload needs no such sizing.
  int GetLBText(int index, LPSTR text) const;
  void GetLBText(int index, CString &text) const;
  int GetLBTextLen(int index) const;
  DWORD_PTR GetItemData(int index) const;
  int SetItemData(int index, DWORD_PTR data);
  int FindString(int startAfter, LPCSTR text) const;
  int FindStringExact(int startAfter, LPCSTR text) const;
  // Unlike FindString, this also changes the current selection when it finds a match.
  int SelectString(int startAfter, LPCSTR text);
  BOOL GetDroppedState() const;
  void ShowDropDown(BOOL show = TRUE);
  // For a Windows combo box, index -1 means the selection field rather than a list item.
  int GetItemHeight(int index) const;
  int SetItemHeight(int index, UINT height);
  BOOL LimitText(int max);
  virtual void DrawItem(LPDRAWITEMSTRUCT draw) { (void)draw; }
  virtual void MeasureItem(LPMEASUREITEMSTRUCT measure) { (void)measure; }
  virtual int CompareItem(LPCOMPAREITEMSTRUCT compare) {
    (void)compare;
    return 0;
  }
  virtual void DeleteItem(LPDELETEITEMSTRUCT del) { (void)del; }
  BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT *result) override;
};
