// CColorPlane: the large field of the select-colour dialog. It shows a colour plane with
// one component held fixed (a click or drag picks the two others) or a palette as a grid of
// cells (a click picks an entry). Attached to a button control of the dialog; every pick
// sends the parent WM_COMMAND with the control's id and code 0.
#pragma once

#include <win/afxwin.h>
#include <win/afxctrls.h>
#include <drawctx.h>

#include "planemath.h"

class LVEXPORT CColorPlane : public CButton {
 public:
  CColorPlane() = default;
  ~CColorPlane() override;

  // Stores the six values (hue in degrees, saturation in percent), leaves palette display
  // and repaints; the picture stays as it is.
  void SetValues(int red, int green, int blue, int hue, int value, int saturation);
  // Leaves palette display and fills the plane of a mode (0 red .. 5 saturation fixed).
  void ShowPlane(int mode, int fixed, BOOL redraw);
  // Shows a palette grid of count entries (0 taken as 1); the selected entry is kept.
  void ShowPalette(int count, const PALETTEENTRY *entries, BOOL redraw);
  void SelectEntry(int index);     // enters palette display
  void SetSelectedEntry(int index);
  void ApplyColorManagement();
  void ApplyGamma(const ZK_MG *gamma);

  const dlgkit::PlaneColor &Values() const { return m_v; }
  int SelectedEntry() const { return m_selected; }
  BOOL IsPaletteShown() const { return m_palette != 0; }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  bool MakePicture();
  void Redraw(BOOL redraw);
  void Paint();
  void Pick(int x, int y);
  void Notify();
  void ClientSize(int &w, int &h) const;

  ZkWA2000::WA *m_picture = nullptr;
  int m_mode = 0;
  dlgkit::PlaneColor m_v;
  ZK_DRAWCONTEXT *m_dc = nullptr;
  dlgkit::PlaneTables m_tables;
  int m_palette = 0;
  int m_selected = 0;
  WORD m_count = 1;
  int m_capture = 0;
  POINT m_press = {0, 0};
  POINT m_last = {0, 0};
};
