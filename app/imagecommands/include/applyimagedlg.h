// "Apply Image" and "Mixing": channels and layers of open images of the target's size
// combined into the target, shown live in the document while the dialog is open.
#pragma once

#include <vector>

#include "applyimage.h"
#include "uiframework.h"

// An open document the lists may offer: the program hands the dialogs its open image
// windows' documents (those whose view window exists) with their titles.
struct AiOpenDocument {
  CLvex40Doc *doc = nullptr;
  CString title;
};

// "Apply Image" (242), kept in "APPLY IMAGE" after OK. The document's command records the
// step "Apply image" before it runs and undoes it after Cancel; the dialog composes over the
// state that step saved and puts the result in place of the active layer.
class CApplyImage : public CMyModalDlg {
 public:
  explicit CApplyImage(CWnd *parent = nullptr);
  ~CApplyImage() override;

  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnOK() override;
  void OnCancel() override;

  // Composes the current choices and puts the result in the document; FALSE when nothing
  // could be built (the document keeps what it shows).
  BOOL ShowResult();
  // The saved target layer back in place of a shown result.
  void Revert();

  CLvex40Doc *m_doc = nullptr;
  std::vector<AiOpenDocument> m_open;

  // settings
  CString m_sourceDoc, m_sourceLayer, m_sourceChannel;
  int m_sourceInverted = 0;
  CString m_maskDoc, m_maskLayer, m_maskChannel;
  int m_maskInverted = 0;
  CString m_merge;
  int m_preview = 0, m_opacity = 100, m_mask = 0;
  double m_addScale = 1.0, m_subScale = 1.0;
  int m_addOffset = 0, m_subOffset = 0;
  int m_preserve = 0;

  BOOL m_ready = FALSE, m_shown = FALSE, m_endedOk = FALSE, m_isAdd = FALSE;
  CLayersManager *m_saved = nullptr;  // the state the command's step saved (the undo list owns it)
  CApplyImageLayers m_layers;
  CLayer *m_source = nullptr, *m_maskBuilt = nullptr;

 private:
  CComboBoxSeparator m_boxes[7];  // layer, channel, mode, mask layer, mask channel, documents
  int m_maskGroupHeight = 0;
  BOOL m_quiet = FALSE;  // while the dialog writes its own controls
  void ReadSettings();
  void WriteSettings() const;
  void ReadControls();
  void ShowValues();
  void FillDocuments();
  void FillSourceLists();
  void FillMaskLists();
  void ShowMaskControls(BOOL show);
  void ShowToneControls();
  void DropSource();
  void DropMask();
  void ShowOrRevert();
  AiPick Pick(BOOL mask) const;
  BOOL PutInPlace(CLayer *l);
};

// "Mixing" (221), kept in "MIXINGS" after OK: a grey result of two channels shown in a
// temporary top layer, delivered as a new document or as the selection.
class CMixingsDlg : public CMyModalDlg {
 public:
  explicit CMixingsDlg(CWnd *parent = nullptr);
  ~CMixingsDlg() override;

  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnOK() override;
  void OnCancel() override;

  // Computes the result into R.
  BOOL Compute();
  // With Preview R shows the result, else it is hidden.
  void ShowOrHide();

  CLvex40Doc *m_doc = nullptr;
  std::vector<AiOpenDocument> m_open;

  CString m_doc3[3], m_layer3[3], m_channel3[3];  // top, bottom, mask
  int m_inverted3[3] = {0, 0, 0};
  CString m_merge;
  int m_preview = 0, m_opacity = 100, m_mask = 0, m_result = 0;
  double m_addScale = 1.0, m_subScale = 1.0;
  int m_addOffset = 0, m_subOffset = 0;

  BOOL m_ready = FALSE, m_shown = FALSE, m_endedOk = FALSE, m_isAdd = TRUE;
  CLayersManager *m_copy = nullptr;
  CLayer *m_r = nullptr, *m_w = nullptr, *m_prevActive = nullptr;
  CMixingLayers m_layers;
  // Set after OK: the delivered document (Result "New Document").
  CLvex40Doc *m_delivered = nullptr;

 private:
  CComboBoxSeparator m_boxes[10];  // layer and channel of each source, mode, the documents
  int m_maskGroupHeight = 0;
  BOOL m_quiet = FALSE;
  void ReadSettings();
  void WriteSettings() const;
  void ReadControls();
  void FillLists(int which);
  void ShowMaskControls(BOOL show);
  void ShowToneControls();
  void TakeOut();
  AiPick Pick(int which) const;
};

// The dialogs over the document for its command, the program's open documents offered.
int RunApplyImageDialog(CLvex40Doc *doc, BOOL mixing, const std::vector<AiOpenDocument> &open);
