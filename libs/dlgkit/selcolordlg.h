// CSelColorDlg: the modeless select-colour dialog (template 156). Picker mode: six number
// fields (red, green, blue, hue in degrees, value, saturation in percent), a colour plane
// with one component held by the slider; palette mode: the plane and slider show a
// palette (standard, grey, from the active image, or "custom.pal" beside the library) and
// a pick takes an entry. Every change the user makes goes to the owner as SELCOLOR_CHOSEN.
#pragma once

#include <win/afxwin.h>
#include <dlgkit.h>

#include <string>

#include "colorplane.h"
#include "colorslider.h"

class LVEXPORT CSelColorDlg : public CDialog {
 public:
  enum { IDD = 156 };
  CSelColorDlg();

  // Before each first creation: slider on value, no owner, picker mode, entry 0, the
  // custom palette's path rebuilt.
  void Reset();
  BOOL CreateModeless(HWND parent);
  void SetOwner(HWND owner) { m_owner = owner; }
  void SetColor(COLORREF c) { m_red = GetRValue(c), m_green = GetGValue(c), m_blue = GetBValue(c); }
  COLORREF Color() const { return RGB(m_red, m_green, m_blue); }
  // The current colour becomes the previous one (picker mode) or snaps to the nearest
  // entry (palette mode); every control shows it.
  void Reload();
  void ApplyColorManagement();
  void ApplyGamma(const ZK_MG *gamma);

  const std::string &CustomPalettePath() const { return m_customPath; }
  int PaletteMode() const { return m_paletteMode; }
  int ListIndex() const { return m_listIndex; }
  int SelectedEntry() const { return m_selected; }
  WORD EntryCount() const { return m_count; }
  const PALETTEENTRY *Entries() const { return m_entries; }

 protected:
  BOOL OnInitDialog() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  int Component(int k) const;
  void SetComponent(int k, int v);
  void HsvFromRgb();
  void RgbFromHsv();
  void ShowFields(int first, int last);
  void ModeLayout();
  void ApplyListSelection();
  void SliderGradient();
  void LoadPalette(int kind);
  void SnapToPalette();
  void FieldChanged(int id);
  void PlanePicked();
  void SliderMoved(int code, int pos);
  void SwitchMode();
  void Restore();
  void ChangePalette();
  void TakePalette(const PALEDITINFO *info);
  void Report();
  LVSITE *Site() const;

  int m_updating = 1;
  HWND m_owner = nullptr;
  int m_red = 0, m_green = 0, m_blue = 0;
  int m_hue = 0, m_value = 0, m_saturation = 0;
  int m_prevRed = 0, m_prevGreen = 0, m_prevBlue = 0;
  int m_paletteMode = 0;
  int m_selected = 0;
  WORD m_count = 0;
  PALETTEENTRY m_entries[256] = {};
  std::string m_customPath;
  CColorSample m_sample;
  CColorSlider m_slider;
  CColorPlane m_plane;
  int m_listIndex = 4;
  PALEDITINFO m_editorRecord = {0, nullptr, 0, 0};
};
