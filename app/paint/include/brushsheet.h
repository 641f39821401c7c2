// "Additional paint parameters": the property sheet of the current paint brush's colour
// variations, dab angle and paint logic, with a preview of two sample strokes.
#pragma once

#include <vector>

#include <win/afxdlgs.h>

#include "paintattr.h"

class CPBrushSheetPage : public CPropertyPage {
 public:
  using CPropertyPage::CPropertyPage;
  CPaintBrush *m_pBrush = nullptr;
  CPBrushPage *m_pOptionPage = nullptr;
  int m_bReady = 0;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == 0x366) return 0;  // help hit-test
    return CPropertyPage::WindowProc(msg, wParam, lParam);
  }
};

// "Colors": hue, value and saturation variation, at most 100.
class CPBrushPage1 : public CPBrushSheetPage {
  DECLARE_DYNCREATE(CPBrushPage1)
 public:
  CPBrushPage1();
  void UpdateFromBrush();
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

// "Angles": the dab angle (modulo 360) and its mode.
class CPBrushPage2 : public CPBrushSheetPage {
  DECLARE_DYNCREATE(CPBrushPage2)
 public:
  CPBrushPage2();
  void UpdateFromBrush();
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void ShowAngleEdit(BOOL show);
};

// "Logic": the paint logic, 0 to 6.
class CPBrushPage3 : public CPBrushSheetPage {
  DECLARE_DYNCREATE(CPBrushPage3)
 public:
  CPBrushPage3();
  void UpdateFromBrush();
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

class CPBrushPropertySheet : public CPropertySheet {
 public:
  explicit CPBrushPropertySheet(CWnd *parent = nullptr);
  ~CPBrushPropertySheet() override;

  // The brush and its option page for the three pages (their controls follow the brush).
  void SetBrush(CPaintBrush *b, CPBrushPage *optionPage);
  // The sheet as a visible child of the frame, with its preview beside the pages.
  BOOL MakeChild(CWnd *parent);
  void UpdatePreview();
  static void CALLBACK PreviewDab(int x, int y, LPARAM sheetPtr);

  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnInitDialog() override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

  CPaintBrush *m_pBrush = nullptr;
  CPBrushPage *m_pOptionPage = nullptr;
  CPBrushPage1 m_colors;
  CPBrushPage2 m_angles;
  CPBrushPage3 m_logic;
  CWnd m_preview;
  CWnd m_hint;
  ZkWA2000::WA *m_pPreviewWA = nullptr;
  ZkWA2000::WA *m_pSwatchWA = nullptr;
  int m_nLastDabY = 0;
  SIZE m_previewSize = {140, 200};  // the strokes' area while there is no preview control
  std::vector<POINT> m_dabs;         // where the last preview put its dabs
  bool m_thumbStarted = false;       // the preview's library started by this sheet

 private:
  void LayoutPreview();
};
