// libwinframework, the dialog classes over the common dialogs and controls: the file
// dialog (explorer style, with the framework's hook), property pages and sheets.
// Included by win/afxext.h.
#pragma once

#include "win/afxwin.h"
#include <commctrl.h>
#include "win/commdlg.h"

#include <vector>

// ---------------------------------------------------------------------------------------
// The open and save dialog

class CFileDialog : public CDialog {
  DECLARE_DYNAMIC(CFileDialog)
 public:
  // filter: pairs of description and pattern separated by '|', ended by "||".
  explicit CFileDialog(BOOL openFileDialog, LPCSTR defExt = nullptr, LPCSTR fileName = nullptr,
                       DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR filter = nullptr,
                       CWnd *parent = nullptr);
  ~CFileDialog() override;
  // IDOK or IDCANCEL; the names chosen are read below.
  INT_PTR DoModal() override;

  CString GetPathName() const;
  CString GetFileName() const;
  CString GetFileExt() const;
  CString GetFileTitle() const;
  CString GetFolderPath() const;  // while the dialog is up
  BOOL GetReadOnlyPref() const { return (m_ofn.Flags & OFN_READONLY) != 0; }
  // The names chosen, one by one (several with OFN_ALLOWMULTISELECT).
  POSITION GetStartPosition() const;
  CString GetNextPathName(POSITION &pos) const;
  void SetControlText(int id, LPCSTR text);
  void HideControl(int id);
  void SetDefExt(LPCSTR ext);

  // Notifications of the explorer dialog, through the framework's hook.
  virtual BOOL OnFileNameOK() { return FALSE; }  // TRUE keeps the dialog open
  virtual void OnInitDone() {}
  virtual void OnFileNameChange() {}
  virtual void OnFolderChange() {}
  virtual void OnTypeChange() {}
  // The framework's hook: ties the object to the dialog and calls the notifications. A
  // program hook put in m_ofn.lpfnHook calls it for what it leaves.
  static UINT_PTR CALLBACK HookProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  OPENFILENAMEA m_ofn{};
  BOOL m_bOpenFileDialog;
  CString m_strFilter;  // NUL-separated, as the dialog wants it

 protected:
  std::vector<char> m_file;  // the file name buffer
  CString m_strDefExt;
  CString m_strTitle;
};

// ---------------------------------------------------------------------------------------
// Property pages and sheets

class CPropertySheet;

class CPropertyPage : public CDialog {
  DECLARE_DYNAMIC(CPropertyPage)
 public:
  CPropertyPage();
  explicit CPropertyPage(UINT templateId, UINT captionId = 0);
  explicit CPropertyPage(LPCSTR templateName, UINT captionId = 0);
  ~CPropertyPage() override;
  void Construct(UINT templateId, UINT captionId = 0);
  void Construct(LPCSTR templateName, UINT captionId = 0);

  void CancelToClose();
  void SetModified(BOOL changed = TRUE);
  LRESULT QuerySiblings(WPARAM wParam, LPARAM lParam);
  CPropertySheet *GetSheet() const;

  virtual BOOL OnSetActive();
  virtual BOOL OnKillActive();
  virtual BOOL OnApply();
  virtual void OnReset();
  virtual BOOL OnQueryCancel() { return TRUE; }
  virtual LRESULT OnWizardBack() { return 0; }
  virtual LRESULT OnWizardNext() { return 0; }
  virtual BOOL OnWizardFinish() { return TRUE; }
  void OnOK() override {}
  void OnCancel() override {}
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) override;

  PROPSHEETPAGEA m_psp{};
  BOOL m_bFirstSetActive = TRUE;
  CString m_strCaption;

  static UINT CALLBACK PageCallback(HWND hwnd, UINT msg, PROPSHEETPAGEA *page);
};

class CPropertySheet : public CWnd {
  DECLARE_DYNAMIC(CPropertySheet)
 public:
  CPropertySheet();
  explicit CPropertySheet(UINT captionId, CWnd *parent = nullptr, UINT selectPage = 0);
  explicit CPropertySheet(LPCSTR caption, CWnd *parent = nullptr, UINT selectPage = 0);
  ~CPropertySheet() override;
  using CWnd::Create;
  void Construct(UINT captionId, CWnd *parent = nullptr, UINT selectPage = 0);
  void Construct(LPCSTR caption, CWnd *parent = nullptr, UINT selectPage = 0);

  void AddPage(CPropertyPage *page);
  void RemovePage(CPropertyPage *page);
  void RemovePage(int index);
  int GetPageCount() const { return int(m_pages.size()); }
  CPropertyPage *GetPage(int index) const;
  int GetPageIndex(CPropertyPage *page) const;
  CPropertyPage *GetActivePage() const;
  int GetActiveIndex() const;
  BOOL SetActivePage(int index);
  BOOL SetActivePage(CPropertyPage *page);
  void SetTitle(LPCSTR title, UINT style = 0);
  void SetWizardMode() { m_psh.dwFlags |= PSH_WIZARD; }
  void SetWizardButtons(DWORD flags);
  void SetFinishText(LPCSTR text);
  BOOL PressButton(int button);
  void EndDialog(int result);
  HWND GetTabControl() const;

  // Modal: IDOK, IDCANCEL (ID_WIZFINISH for a finished wizard), -1 on failure.
  virtual INT_PTR DoModal();
  // Modeless (a child sheet with WS_CHILD in style).
  virtual BOOL Create(CWnd *parent = nullptr, DWORD style = (DWORD)-1, DWORD exStyle = 0);
  virtual void BuildPropPageArray();
  // The sheet's own initialisation; a modeless sheet (not a wizard) drops its OK, Cancel,
  // Apply and Help buttons and the row they take: its pages act at once.
  virtual BOOL OnInitDialog();
  // A modeless sheet takes its keys as a dialog does: Tab, the mnemonics, Ctrl+Tab.
  BOOL PreTranslateMessage(MSG *msg) override;

  PROPSHEETHEADERA m_psh{};
  CWnd *m_pParentWnd = nullptr;
  CString m_strCaption;
  BOOL m_bModeless = FALSE;

 protected:
  std::vector<CPropertyPage *> m_pages;
  std::vector<PROPSHEETPAGEA> m_pageRecords;
  DWORD m_dwCreateStyle = 0;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  static int CALLBACK SheetCallback(HWND hwnd, UINT msg, LPARAM lParam);
};

#ifndef ID_WIZBACK
#define ID_WIZBACK 0x3023
#define ID_WIZNEXT 0x3024
#define ID_WIZFINISH 0x3025
#endif
