// The painting tools' modal dialogs: "Edge Options", "Add Shape" / "Add Paper" and
// "Add to predefined".
#pragma once

#include <vector>

#include <uiframework.h>

#include "paintattr.h"

class CBrushEdgeOptDlg : public CMyModalDlg {
 public:
  CBrushEdgeOptDlg();
  // The dialog's values from an option page's record (the low bytes of its widths, each held
  // to 0..200) and back (the level is the page's own).
  void FromEdge(const BRUSHEDGE &edge);
  BRUSHEDGE ToEdge(int level) const;

  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void DoDataExchange(CDataExchange *dx) override;

  int m_bRandom = 0;
  int m_bPixels = 1;
  BYTE m_pixels[4] = {0, 5, 10, 20};
  BYTE m_percents[4] = {0, 5, 20, 35};
  int m_bReady = 0;
};

// Runs the dialog over the record; IDOK with the edited record in `out`.
int RunEdgeOptions(CWnd *owner, const BRUSHEDGE &in, BRUSHEDGE &out);

// "Add Paper" (template 222) and "Add Shape" (234): a name, a source image and the invert box.
class CAddPaperDlg : public CMyModalDlg {
 public:
  CAddPaperDlg();                          // 222, invert default from "ADDPAPER"
  explicit CAddPaperDlg(UINT templateId);  // 222 ("ADD_PAPER") or 234 ("ADD_NEW_BRUSH")
  ~CAddPaperDlg() override;

  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void DoDataExchange(CDataExchange *dx) override;
  void OnOK() override;

  CString m_strName = "Paper";
  CString m_strSource;
  int m_bInvert = 0;
  std::vector<CString> m_names;  // names refused
  UINT m_nTemplate;
  ZkWA2000::WA *m_pWA = nullptr;  // the image read on OK (one reference)

 private:
  void Init(UINT templateId, LPCSTR section);
  UINT m_nameId, m_sourceId, m_invertId, m_browseId;
};

// "Add to predefined" (template 232): the name of a new preset.
class CAddCustBrushDlg : public CMyModalDlg {
 public:
  CAddCustBrushDlg();
  void DoDataExchange(CDataExchange *dx) override;
  void OnOK() override;
  CString m_strName;
  std::vector<CString> m_names;
};

// The file chooser of the "Browse..." button; tests replace it (empty: cancelled).
typedef CString (*PAINTBROWSEPROC)(HWND owner, LPCSTR start);
void SetPaintBrowseProc(PAINTBROWSEPROC proc);
