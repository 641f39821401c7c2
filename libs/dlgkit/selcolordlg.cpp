// The select-colour dialog of the Select Color window's kind 0.
#include "selcolordlg.h"

#include <win/commctrl.h>

#include <cstdio>
#include <cstdlib>

#include "colormodel.h"
#include "internal.h"

using namespace dlgkit;

namespace {

const char kSection[] = "INTERFACE";
const char kPalMode[] = "SELCOLORPALMODE";
const char kPicMode[] = "SELCOLORPICMODE";
const char kCustMode[] = "SELCOLORCUSTMODE";

// These numbers are shared: they are the rows of the picture-mode list, the plane's modes in
// FillPlaneRow and the base of the control ids. Testing k <= kBlue splits them into the red,
// green, blue group and the hue, value, saturation group, so the order must stay.
enum { kRed = 0, kGreen, kBlue, kHue, kValue, kSaturation };
const int kMax[6] = {255, 255, 255, 359, 255, 100};
const UINT kRangeText[6] = {1021, 1021, 1021, 1022, 1021, 1023};
// Fields have the even ids 1000..1010 and their up-downs the odd ones between. FieldChanged
// inverts this: id 1008 gives (1008 - 1000) / 2 = 4, kValue.
constexpr int FieldId(int k) { return 1000 + 2 * k; }
constexpr int UpDownId(int k) { return 1001 + 2 * k; }

// With hi below lo a v that is not below lo comes out as hi, so Clamp(0, 0, -1) is -1. SliderMoved
// therefore leaves on an empty palette before it clamps to m_count - 1.
int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

CSelColorDlg::CSelColorDlg() : CDialog(IDD, nullptr) {}

LVSITE *CSelColorDlg::Site() const { return AppSite(); }

// Runs before the window is created and before the caller sets owner and color, since it clears
// the owner. The updating flag starts at 1 so that changes the fields report during creation are
// ignored until OnInitDialog clears it.
void CSelColorDlg::Reset() {
  m_listIndex = 4;
  m_owner = nullptr;
  m_updating = 1;
  m_paletteMode = 0;
  m_selected = 0;
  m_customPath = LibraryFolder() + "custom.pal";
}

BOOL CSelColorDlg::CreateModeless(HWND parent) {
  return Create(IDD, parent ? CWnd::FromHandle(parent) : nullptr);
}

int CSelColorDlg::Component(int k) const {
  switch (k) {
    case kRed: return m_red;
    case kGreen: return m_green;
    case kBlue: return m_blue;
    case kHue: return m_hue;
    case kValue: return m_value;
    default: return m_saturation;
  }
}

void CSelColorDlg::SetComponent(int k, int v) {
  switch (k) {
    case kRed: m_red = v; break;
    case kGreen: m_green = v; break;
    case kBlue: m_blue = v; break;
    case kHue: m_hue = v; break;
    case kValue: m_value = v; break;
    default: m_saturation = v; break;
  }
}

// Goes through whole degrees and percent, so it loses precision; red, green and blue are left
// untouched.
void CSelColorDlg::HsvFromRgb() {
  int h = 0, s = 0, v = 0;
  RgbToHsv(m_red, m_green, m_blue, h, s, v);
  m_hue = HueToDialogDegrees(h), m_saturation = SaturationToPercent(s), m_value = v;
}

void CSelColorDlg::RgbFromHsv() { DialogHsvToRgb(m_hue, m_saturation, m_value, m_red, m_green, m_blue); }

// Writes fields first..last (component numbers) with the updating flag set.
void CSelColorDlg::ShowFields(int first, int last) {
  // Setting a field's text sends EN_CHANGE at once, which would re-enter FieldChanged. The old
  // flag is put back rather than cleared, because Reload and SwitchMode call this with the flag
  // already set.
  const int was = m_updating;
  m_updating = 1;
  for (int k = first; k <= last; ++k) ::SetDlgItemInt(m_hWnd, FieldId(k), UINT(Component(k)), TRUE);
  m_updating = was;
}

// Tells the owner synchronously about a colour the user chose. The previous colour stays as it is,
// so the sample keeps showing both and Restore can still go back.
void CSelColorDlg::Report() {
  m_sample.SetColors(m_red, m_green, m_blue, m_prevRed, m_prevGreen, m_prevBlue, TRUE);
  if (m_owner && ::IsWindow(m_owner)) ::SendMessageA(m_owner, SELCOLOR_CHOSEN, 0, LPARAM(Color()));
}

BOOL CSelColorDlg::OnInitDialog() {
  LVSITE *site = Site();
  // Each mode remembers its own list row under its own key; without a stored row, picture mode
  // starts at 4 (value) and palette mode at 0. The clamp matters because the row later indexes
  // kMax and selects the palette.
  m_paletteMode = LVGetProfileInt(site, kSection, kPalMode, 0) ? 1 : 0;
  m_listIndex = m_paletteMode ? Clamp(LVGetProfileInt(site, kSection, kCustMode, 0), 0, 3)
                              : Clamp(LVGetProfileInt(site, kSection, kPicMode, 4), 0, 5);
  CDialog::OnInitDialog();
  m_sample.SubclassDlgItem(1019, this);
  m_slider.SubclassDlgItem(1013, this);
  m_plane.SubclassDlgItem(1015, this);
  ModeLayout();
  // This bounds the arrows only. A typed number can still lie outside, which FieldChanged checks.
  for (int k = 0; k < 6; ++k) ::SendDlgItemMessageA(m_hWnd, UpDownId(k), UDM_SETRANGE32, 0, kMax[k]);
  m_updating = 0;
  Reload();
  LVOpenPalEditor(site);
  ::SetDlgItemTextA(m_hWnd, 1020, LoadText(m_paletteMode ? 1037 : 1036).c_str());
  return TRUE;
}

// Refills the list for the current mode and selects m_listIndex. CB_SETCURSEL sends no
// CBN_SELCHANGE, so the caller must follow with ApplyListSelection (OnInitDialog does so through
// Reload) for the plane and slider to match.
void CSelColorDlg::ModeLayout() {
  HWND combo = ::GetDlgItem(m_hWnd, 1012);
  ::SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  const UINT first = m_paletteMode ? 1030 : 1024, n = m_paletteMode ? 4 : 6;
  for (UINT i = 0; i < n; ++i)
    ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(LoadText(first + i).c_str()));
  for (int k = 0; k < 6; ++k) {
    ::ShowWindow(::GetDlgItem(m_hWnd, UpDownId(k)), m_paletteMode ? SW_HIDE : SW_SHOW);
    ::EnableWindow(::GetDlgItem(m_hWnd, FieldId(k)), !m_paletteMode);
  }
  ::ShowWindow(::GetDlgItem(m_hWnd, 1017), m_paletteMode ? SW_HIDE : SW_SHOW);
  ::ShowWindow(::GetDlgItem(m_hWnd, 1016), m_paletteMode && m_listIndex == 3 ? SW_SHOW : SW_HIDE);
  ::SetDlgItemTextA(m_hWnd, 1018, LoadText(m_paletteMode ? 1035 : 1034).c_str());
  ::SendMessageA(combo, CB_SETCURSEL, WPARAM(m_listIndex), 0);
}

// The entry nearest to the current colour becomes the selected one; the current colour
// becomes the previous one and the entry's colour the current one.
void CSelColorDlg::SnapToPalette() {
  if (!m_count) return;
  LOGPALETTE *lp = static_cast<LOGPALETTE *>(malloc(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY)));
  if (!lp) return;
  lp->palVersion = 0x300;
  lp->palNumEntries = m_count;
  // Flags are cleared because GDI reads an entry with some flags set as something other than a
  // plain colour.
  for (int i = 0; i < m_count; ++i) lp->palPalEntry[i] = m_entries[i], lp->palPalEntry[i].peFlags = 0;
  HPALETTE pal = ::CreatePalette(lp);
  free(lp);
  if (!pal) return;
  const UINT i = ::GetNearestPaletteIndex(pal, Color());
  ::DeleteObject(pal);
  // A failed search returns CLR_INVALID, which is larger than any count and so falls back to entry
  // 0.
  m_selected = i < m_count ? int(i) : 0;
  m_prevRed = m_red, m_prevGreen = m_green, m_prevBlue = m_blue;
  m_red = m_entries[m_selected].peRed, m_green = m_entries[m_selected].peGreen, m_blue = m_entries[m_selected].peBlue;
}

// Makes the current colour the new starting point and redraws everything from it. It does not call
// Report, so an owner that sets a colour is not sent it back. Without a window only the colour
// members change; OnInitDialog calls this again once the controls exist.
void CSelColorDlg::Reload() {
  if (!m_paletteMode) {
    m_prevRed = m_red, m_prevGreen = m_green, m_prevBlue = m_blue;
  } else {
    SnapToPalette();
  }
  if (!m_hWnd) return;
  m_updating = 1;  // the dialog writes its own fields: no field reports a change
  ShowFields(kRed, kBlue);
  m_sample.SetColors(m_red, m_green, m_blue, m_prevRed, m_prevGreen, m_prevBlue, TRUE);
  HsvFromRgb();
  ShowFields(kHue, kSaturation);
  m_updating = 0;
  ApplyListSelection();
}

// Passes the two components of the same group that the slider does not move; its gradient depends
// on them, so it must be rebuilt whenever one of them changes.
void CSelColorDlg::SliderGradient() {
  const int k = m_listIndex;
  switch (k) {
    case kRed: m_slider.SetGradient(k, m_green, m_blue, TRUE); break;
    case kGreen: m_slider.SetGradient(k, m_red, m_blue, TRUE); break;
    case kBlue: m_slider.SetGradient(k, m_red, m_green, TRUE); break;
    case kHue: m_slider.SetGradient(k, m_value, m_saturation, TRUE); break;
    case kValue: m_slider.SetGradient(k, m_hue, m_saturation, TRUE); break;
    default: m_slider.SetGradient(k, m_hue, m_value, TRUE); break;
  }
}

// Brings slider and plane in line with the selected row, without changing red, green or blue and
// without reporting. If the list has no selection, the last row stays in force.
void CSelColorDlg::ApplyListSelection() {
  const LRESULT sel = ::SendDlgItemMessageA(m_hWnd, 1012, CB_GETCURSEL, 0, 0);
  if (sel != CB_ERR) m_listIndex = int(sel);
  if (!m_paletteMode) {
    const int k = Clamp(m_listIndex, 0, 5);
    m_listIndex = k;
    if (k >= kHue) HsvFromRgb();
    ::SendMessageA(m_slider.m_hWnd, TBM_SETRANGE, FALSE, MAKELONG(0, kMax[k]));
    // Must follow the range: a trackbar cuts a position to the range it has, so red 200 set after
    // the saturation row would stop at 100.
    m_slider.SetPos(Component(k));
    m_plane.SetValues(m_red, m_green, m_blue, m_hue, m_value, m_saturation);
    m_plane.ShowPlane(k, Component(k), TRUE);
    SliderGradient();
    return;
  }
  m_listIndex = Clamp(m_listIndex, 0, 3);
  LoadPalette(m_listIndex);
  ::ShowWindow(::GetDlgItem(m_hWnd, 1016), m_listIndex == 3 ? SW_SHOW : SW_HIDE);
  // The index is carried over to the new palette, not the colour: entry 200 stays 200 among 256
  // entries but becomes 15 among 16.
  if (m_count == 0) m_selected = 0;
  else if (m_selected >= m_count) m_selected = m_count - 1;
  m_plane.SelectEntry(m_selected);
  m_plane.ShowPalette(m_count, m_entries, TRUE);
  m_slider.SetColors(m_count, reinterpret_cast<const BYTE *>(m_entries), TRUE);
  m_slider.SetPos(m_selected);
}

// Row 0 is the uniform palette, 1 grey, 2 the colours of the active image, 3 the custom file. An
// image that yields no colours leaves count and entries as they were, while no image at all gives
// the uniform palette.
void CSelColorDlg::LoadPalette(int kind) {
  LVSITE *site = Site();
  switch (kind) {
    case 1: BuildGreyPalette(&m_count, m_entries); return;
    case 2: {
      HWND w = LVGetActiveImageWnd(site);
      void *doc = w ? LVGetImageObj(site, w) : nullptr;
      ZkWA2000::WA *picture = doc ? LVGetObjWA(site, doc, 4) : nullptr;
      // The document is given back here, but the picture is held separately until the Release at
      // the end. Every case of the switch below must therefore break, not return.
      if (doc) LVReleaseObj(site, doc);
      if (!picture) {
        BuildUniformPalette(&m_count, m_entries);
        return;
      }
      switch (picture->GetType()) {
        case 1:
        case 8: BuildGreyPalette(&m_count, m_entries); break;
        case 2:
        case 4: {
          PALETTEENTRY e[256] = {};
          // The upper bound keeps the read within e, and holds type 2 to 16 entries. Reading into
          // e first means a failed read leaves the shown palette whole.
          const int n = Clamp(picture->GetPaletteSize(), 0, picture->GetType() == 2 ? 16 : 256);
          if (n > 0 && picture->GetPaletteEntries(0, WORD(n), e)) {
            for (int i = 0; i < n; ++i)
              m_entries[i].peRed = e[i].peRed, m_entries[i].peGreen = e[i].peGreen, m_entries[i].peBlue = e[i].peBlue;
            m_count = WORD(n);
          }
          break;
        }
        case 16: {
          alignas(LOGPALETTE) BYTE block[sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY)] = {};
          LOGPALETTE *lp = reinterpret_cast<LOGPALETTE *>(block);
          if (BuildOptimalPalette(picture, 256, lp)) {
            // ditherlib may find fewer colours: the rest of the 256 stay black
            for (int i = 0; i < 256; ++i) {
              const PALETTEENTRY &e = lp->palPalEntry[i];
              m_entries[i].peRed = e.peRed, m_entries[i].peGreen = e.peGreen, m_entries[i].peBlue = e.peBlue;
            }
            m_count = 256;
          }
          break;
        }
        default: break;  // 16-bit grey and 48-bit colour keep the palette
      }
      picture->Release();
      return;
    }
    case 3:
      if (ReadCustomPalette(m_customPath.c_str(), &m_count, m_entries)) return;
      BuildUniformPalette(&m_count, m_entries);
      return;
    default: BuildUniformPalette(&m_count, m_entries); return;
  }
}

// Handles a number typed by the user or set by SliderMoved. The edited component leads: the other
// group is computed from it, then plane, slider, sample and owner follow.
void CSelColorDlg::FieldChanged(int id) {
  if (m_paletteMode || m_updating) return;
  const int changed = (id - 1000) / 2;
  BOOL ok = FALSE;
  int v = int(::GetDlgItemInt(m_hWnd, id, &ok, TRUE));
  // An emptied field counts as 0, so clearing it to type a new number passes through 0 without a
  // message.
  if (!ok) v = 0;
  if (v < 0 || v > kMax[changed]) {
    ::MessageBoxA(m_hWnd, LoadText(kRangeText[changed]).c_str(), nullptr, MB_OK);
    // Hue 400 becomes 359, for example. The corrected text is written with the updating flag set,
    // so it does not come back here.
    v = Clamp(v, 0, kMax[changed]);
    SetComponent(changed, v);
    ShowFields(changed, changed);
  }
  SetComponent(changed, v);
  if (changed <= kBlue) {
    HsvFromRgb();
    ShowFields(kHue, kSaturation);
  } else {
    RgbFromHsv();
    ShowFields(kRed, kBlue);
  }
  const int k = m_listIndex;
  m_slider.SetPos(Component(k));
  m_plane.SetValues(m_red, m_green, m_blue, m_hue, m_value, m_saturation);
  // With the red row selected, typing green only moves the marker, since green is an axis of that
  // plane, and a repaint is enough. Typing red changes the fixed value, and typing hue may change
  // red too, so both need a new picture.
  const bool otherGroup = (k <= kBlue) != (changed <= kBlue);
  if (k == changed || otherGroup) m_plane.ShowPlane(k, Component(k), TRUE);
  else ::InvalidateRect(m_plane.m_hWnd, nullptr, FALSE);
  if (k != changed) SliderGradient();
  Report();
}

void CSelColorDlg::PlanePicked() {
  if (m_paletteMode) {
    m_selected = m_plane.SelectedEntry();
    if (m_selected >= m_count) m_selected = m_count ? m_count - 1 : 0;
    const PALETTEENTRY &e = m_entries[m_selected];
    m_red = e.peRed, m_green = e.peGreen, m_blue = e.peBlue;
    HsvFromRgb();
    ShowFields(kRed, kSaturation);
    m_slider.SetPos(m_selected);
    Report();
    return;
  }
  // Takes only the two components the plane's axes vary; with the value row these are hue and
  // saturation. The row's own component is unchanged, so the slider needs a new gradient but no
  // new position.
  const int k = m_listIndex;
  const PlaneColor &p = m_plane.Values();
  if (k <= kBlue) {
    if (k != kRed) m_red = p.red;
    if (k != kGreen) m_green = p.green;
    if (k != kBlue) m_blue = p.blue;
    HsvFromRgb();
  } else {
    if (k != kHue) m_hue = p.hue;
    if (k != kValue) m_value = p.value;
    if (k != kSaturation) m_saturation = p.saturation;
    RgbFromHsv();
  }
  ShowFields(kRed, kSaturation);
  SliderGradient();
  Report();
}

void CSelColorDlg::SliderMoved(int code, int pos) {
  // WM_VSCROLL carries a position only with the two thumb codes; for keys and clicks on the bar
  // the slider is asked.
  if (code != TB_THUMBPOSITION && code != TB_THUMBTRACK) pos = m_slider.GetPos();
  if (m_paletteMode) {
    if (!m_count) return;
    m_selected = Clamp(pos, 0, m_count - 1);
    m_plane.SelectEntry(m_selected);
    const PALETTEENTRY &e = m_entries[m_selected];
    m_red = e.peRed, m_green = e.peGreen, m_blue = e.peBlue;
    HsvFromRgb();
    ShowFields(kRed, kSaturation);
    Report();
    return;
  }
  ::SetDlgItemInt(m_hWnd, FieldId(m_listIndex), UINT(pos), TRUE);  // the field's change does the rest
}

void CSelColorDlg::SwitchMode() {
  LVSITE *site = Site();
  // Saved before the flip, because the key depends on the mode being left.
  LVWriteProfileInt(site, kSection, m_paletteMode ? kCustMode : kPicMode, m_listIndex);
  m_paletteMode = !m_paletteMode;
  m_listIndex = m_paletteMode ? Clamp(LVGetProfileInt(site, kSection, kCustMode, 0), 0, 3)
                              : Clamp(LVGetProfileInt(site, kSection, kPicMode, 4), 0, 5);
  ::SetDlgItemTextA(m_hWnd, 1020, LoadText(m_paletteMode ? 1037 : 1036).c_str());
  if (m_paletteMode) {
    // The palette must be loaded before the snap, which searches m_entries. The snap keeps the
    // colour chosen so far as the previous one, so Restore can bring it back after a return to
    // picture mode.
    LoadPalette(m_listIndex);
    SnapToPalette();
    m_updating = 1;
    ShowFields(kRed, kBlue);
    HsvFromRgb();
    ShowFields(kHue, kSaturation);
    m_sample.SetColors(m_red, m_green, m_blue, m_prevRed, m_prevGreen, m_prevBlue, TRUE);
    m_updating = 0;
  }
  // ApplyListSelection reads the row back from the list, so the list must first be refilled with
  // the new mode's rows.
  ModeLayout();
  ApplyListSelection();
}

// Goes back one step only: Reload then makes previous and current equal in picture mode, the mode
// in which this button is shown.
void CSelColorDlg::Restore() {
  m_red = m_prevRed, m_green = m_prevGreen, m_blue = m_prevBlue;
  Reload();
  if (m_owner && ::IsWindow(m_owner)) ::SendMessageA(m_owner, SELCOLOR_CHOSEN, 0, LPARAM(Color()));
}

void CSelColorDlg::ChangePalette() {
  // The record is a member because the editor is handed its address, and it points at m_entries
  // itself. The edited palette comes back as PALEDIT_PALETTE and goes to TakePalette.
  m_editorRecord = {m_count, m_entries, 0, m_count};
  LVBindPalEditor(Site(), m_hWnd, &m_editorRecord);
  LVShowPalEditor(Site());
}

void CSelColorDlg::TakePalette(const PALEDITINFO *info) {
  if (!m_paletteMode || !info) return;
  const int n = info->entries ? Clamp(info->count, 0, 256) : 0;
  for (int i = 0; i < n; ++i) m_entries[i] = info->entries[i];
  m_count = WORD(n);
  // With 16 entries a selected 40 becomes 15; with none the index is 0. The current colour is not
  // changed here.
  if (m_selected > n - 1) m_selected = n > 0 ? n - 1 : 0;
  m_plane.SelectEntry(m_selected);
  m_plane.ShowPalette(m_count, m_entries, TRUE);
  m_slider.SetColors(m_count, reinterpret_cast<const BYTE *>(m_entries), TRUE);
  WriteCustomPalette(m_customPath.c_str(), m_count, m_entries);
}

void CSelColorDlg::ApplyColorManagement() {
  if (!m_hWnd) return;
  m_sample.SetGamma(nullptr);
  m_slider.RefreshColorManagement();
  m_plane.ApplyColorManagement();
}

void CSelColorDlg::ApplyGamma(const ZK_MG *gamma) {
  if (!m_hWnd) return;
  m_sample.SetGamma(gamma);
  m_slider.SetGamma(gamma);
  m_plane.ApplyGamma(gamma);
}

LRESULT CSelColorDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case SELCOLOR_SETCOLOR:
      SetColor(COLORREF(lParam));
      if (m_hWnd && m_owner && ::IsWindow(m_owner)) Reload();
      return 1;
    case SELCOLOR_GETCOLOR:
      if (lParam) *reinterpret_cast<DWORD *>(lParam) = Color();
      return 1;
    case SELCOLOR_SETOWNER:
      m_owner = reinterpret_cast<HWND>(wParam);
      return 1;
    case PALEDIT_PALETTE:
      TakePalette(reinterpret_cast<const PALEDITINFO *>(lParam));
      return 1;
    case PALEDIT_ACTIVATED:
      return 1;
    case WM_DLGHELPCONTEXT:
      ::SetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT, 0x20000 + IDD);
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      if (id >= 1000 && id <= 1010 && !(id & 1) && code == EN_CHANGE) {
        FieldChanged(id);
        return 0;
      }
      if (id == 1012 && code == CBN_SELCHANGE) {
        ApplyListSelection();
        return 0;
      }
      if (code == BN_CLICKED) {
        switch (id) {
          case 1015: PlanePicked(); return 0;
          case 1016: ChangePalette(); return 0;
          case 1017: Restore(); return 0;
          case 1018: SwitchMode(); return 0;
          case 1021: ::SendMessageA(m_hWnd, WM_SYSCOMMAND, SC_CLOSE, 0); return 0;
          default: break;
        }
      }
      break;
    }
    case WM_VSCROLL:
      // The up-downs send WM_VSCROLL as well, hence the check of the handle.
      if (reinterpret_cast<HWND>(lParam) == m_slider.m_hWnd) SliderMoved(LOWORD(wParam), short(HIWORD(wParam)));
      break;
    case WM_CTLCOLORSTATIC:
      if (reinterpret_cast<HWND>(lParam) == m_slider.m_hWnd) {
        ::SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        return reinterpret_cast<LRESULT>(::GetStockObject(NULL_BRUSH));
      }
      break;
    case WM_DESTROY: {
      // Only the current mode's row is stored here; SwitchMode stored the other one when that mode
      // was left.
      LVSITE *site = Site();
      LVClosePalEditor(site);
      LVWriteProfileInt(site, kSection, kPalMode, m_paletteMode);
      LVWriteProfileInt(site, kSection, m_paletteMode ? kCustMode : kPicMode, m_listIndex);
      break;
    }
    case WM_NCDESTROY: {
      // The dialog object outlives its window and is opened again through AppSelColorDlg. The
      // control members are detached here so that the next OnInitDialog can attach them to new
      // controls.
      const LRESULT r = CDialog::WindowProc(message, wParam, lParam);
      m_sample.UnsubclassWindow();
      m_slider.UnsubclassWindow();
      m_plane.UnsubclassWindow();
      return r;
    }
  }
  return CDialog::WindowProc(message, wParam, lParam);
}
