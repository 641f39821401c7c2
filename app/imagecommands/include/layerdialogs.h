// The layer dialogs of the image commands: "Layer Mask Display Options" and "Duplicate Layer".
#pragma once

#include <vector>

#include "applyimagedlg.h"
#include "uiframework.h"

struct LVSITE;

// "Layer Mask Display Options" (354): the colour and opacity a layer mask is shown with.
class CLayerMaskTuneDlg : public CMyModalDlg {
 public:
  explicit CLayerMaskTuneDlg(CWnd *parent = nullptr);

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

  int m_opacity = 100;  // percent, 0..100
  BYTE m_rgb[3] = {255, 0, 0};
  LVSITE *m_site = nullptr;
  HWND m_selColor = nullptr;  // the Select Color window while this dialog holds it

 private:
  void SetSwatch();
};

// "Duplicate Layer" (237): the copy's name and where it goes (a document, or "New" with a
// name); "Activate document" kept in "DUBLICATE_LAYER".
class CDublicateLayerDlg : public CMyModalDlg {
 public:
  explicit CDublicateLayerDlg(CWnd *parent = nullptr);

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnOK() override;
  void OnDocumentChanged();
  void FillDocumentCombo();

  CString m_name, m_newName;
  int m_activate = 0;
  CLvex40Doc *m_source = nullptr, *m_destination = nullptr;
  int m_ready = 0;
  std::vector<AiOpenDocument> m_open;  // the program's open documents
  BOOL m_activeInMainWindow = TRUE;    // the active image view lies in the main window
};

// The mask display dialog over a colour and opacity: TRUE after OK with the choice.
BOOL RunLayerMaskTuneDialog(BYTE rgb[3], int *percent);
// Duplicate Layer over the document and the open documents: IDOK with the destination (null
// for a new document), the name (the copy's, or the new document's) and Activate.
int RunDuplicateLayerDialog(CLvex40Doc *doc, const std::vector<AiOpenDocument> &open, BOOL activeInMainWindow,
                            CLvex40Doc *&target, CString &name, BOOL &activate);
