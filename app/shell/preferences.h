// The Preferences sheet: the General, Guides and Grid, Appearance and Tablet pages over the
// values the Preferences command copies in and takes back after OK.
#pragma once

#include <windows.h>
#include <win/afxdlgs.h>

#include <uiframework.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "prefrules.h"

struct PrefValues {
  // General
  int copyActiveLayer = 0, copyVisibleLayers = 0, emptyClipboardOnExit = 0, discardInternalFormats = 0;
  int memoryPercent = 50;
  uint64_t physicalMemory = 0;  // 0: asked from the system
  int undoLimit = 1, undoDepth = 10;
  // Guides and Grid (grid units: 0 centimetres, 1 inches, 2 pixels, 3 points)
  COLORREF guideColor = RGB(38, 132, 251), gridColor = RGB(131, 131, 131);
  int guideStyle = 0, gridStyle = 2, gridUnit = 2, subdivisions = 4;
  double spacing = 1.0;
  // Appearance (ruler units: 0 centimetres, 1 inches, 2 pixels, 3 points)
  int rulerUnit = 2, pickerStyle = 0, animationSpeed = 3;
  // Tablet
  int tabletEnable = 0, varySize = 1, varyOpacity = 1;
  // Shows the guide, grid and ruler values on every open image at once, as they change on
  // their pages and again as Cancel puts them back (none: nothing shows before OK).
  std::function<void(const PrefValues &)> preview;
  void Preview() const {
    if (preview) preview(*this);
  }
};

class CGeneralPage : public CPropertyPageMy {
 public:
  explicit CGeneralPage(PrefValues &v) : CPropertyPageMy(248), m_v(v) {}
  BOOL OnInitDialog() override;
  BOOL OnKillActive() override;
  BOOL OnQueryCancel() override;
  BOOL OnApply() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  // Both values tested: out of range shows message 10218 with the range, holds the value,
  // writes it back and gives the edit the focus. True when both were valid.
  bool TestValues();
  PrefValues &m_v;
  int m_minPercent = 1;

 private:
  bool TestOne(int edit, int &value, int min, int max);
  void ShowMemoryTexts();
  bool m_testing = false;
};

class CGuidGridPage : public CPropertyPageMy {
 public:
  explicit CGuidGridPage(PrefValues &v) : CPropertyPageMy(213), m_v(v) {}
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnCancel() override;
  // the Select Color window's answers; the lists written and the window given back at the end
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  PrefValues &m_v;
  PrefValues m_opening;
  std::vector<prefs::ColorScheme> m_guideSchemes, m_gridSchemes;
  CGuideColorCB m_guideColors, m_gridColors;  // 1171, 1173
  CLinesStyleCB m_guideStyles, m_gridStyles;  // 1172, 1174
  HWND m_selColor = nullptr;                  // the Select Color window this page opened
  int m_colorFor = 0;                         // the colour it edits: 0 the guides', 1 the grid's

 private:
  void FillColors(CComboBox &combo, const std::vector<prefs::ColorScheme> &list, COLORREF current);
  void ShowSpacing();
  // the guides' (0) or the grid's (1) colour in its box, the values shown on the images
  void SetColor(int which, COLORREF color);
  // the Select Color window opened (or the open one taken) for the guides' or the grid's colour
  void EditColor(int which);
};

class CPrefAppearance : public CPropertyPageMy {
 public:
  explicit CPrefAppearance(PrefValues &v) : CPropertyPageMy(290), m_v(v) {}
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnCancel() override;
  PrefValues &m_v;
  int m_openingUnit = 2;
};

class CTabletPage : public CPropertyPageMy {
 public:
  explicit CTabletPage(PrefValues &v) : CPropertyPageMy(257), m_v(v) {}
  BOOL OnInitDialog() override;
  BOOL OnApply() override;
  PrefValues &m_v;
};

class CPreferences : public CPropertySheet {
 public:
  CPreferences(PrefValues &v, CWnd *parent, UINT firstPage = 0);
  ~CPreferences() override;
  CGeneralPage m_general;
  CGuidGridPage m_guides;
  CPrefAppearance m_appearance;
  CTabletPage m_tablet;
  // The web output's "Slices" page, where the build has it (null otherwise); its values are
  // the slice overlay's, written to "Slice" by WriteSlicePreferences after the sheet.
  CPropertyPage *m_slices = nullptr;
};
void WriteSlicePreferences();

// Ruler units between the program's codes and the combo's positions (0 pixels, 1 centimetres,
// 2 inches, 3 points; another code shows as pixels).
int RulerUnitToCombo(int code);
int RulerUnitFromCombo(int position);
