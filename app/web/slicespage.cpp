// The "Slices" page of the preferences sheet and the slice overlay's display settings: the
// outline colour and style and the slice numbers, shown at once on every open image.
#include <cstdio>

#include <hostapi.h>

#include "webprep.h"
#include "webslices.h"

void LvWebResources();

namespace {

SliceDisplayOptions g_sliceDisplay;
bool g_sliceDisplayRead = false;

// Any nonzero show_numbers becomes 1, and the mask keeps just the three colour bytes.
void SpReadSettings(SliceDisplayOptions &o) {
  LPCSTR file = WebSettingsPath();
  o.style = int(GetPrivateProfileIntA("Slice", "style", 2, file));
  o.showNumbers = GetPrivateProfileIntA("Slice", "show_numbers", 1, file) ? 1 : 0;
  o.color = COLORREF(GetPrivateProfileIntA("Slice", "color", 16483366, file)) & 0xFFFFFF;
}

}  // namespace

// The file is read on the first call only. Callers get the shared object itself, so an assignment
// through the reference, as in OnCancel, changes it for everyone.
SliceDisplayOptions &SliceDisplay() {
  if (!g_sliceDisplayRead) {
    g_sliceDisplayRead = true;
    SpReadSettings(g_sliceDisplay);
  }
  return g_sliceDisplay;
}

// Works in two directions: with fromSettings the file overwrites the shared options, otherwise the
// page's choices go into them and on to the file. With neither a page nor fromSettings it only
// redraws.
void ApplySliceDisplayOptions(CSlicesPage *page, BOOL fromSettings) {
  SliceDisplayOptions &o = SliceDisplay();
  if (fromSettings) {
    SpReadSettings(o);
  } else if (page) {
    o.style = page->m_style;
    o.showNumbers = page->m_showNumbers ? 1 : 0;
    o.color = page->m_color;
    WriteSliceDisplayOptions();  // the overlay reads them from there at every paint
  }
  // Comes last, since the repaint reads the file that was just written.
  if (WebPrepSite().redrawAllImages) WebPrepSite().redrawAllImages();
}

void WriteSliceDisplayOptions() {
  const SliceDisplayOptions &o = SliceDisplay();
  LPCSTR file = WebSettingsPath();
  // Sixteen characters hold any int: the longest, -2147483648, takes eleven and the terminator.
  char b[16];
  snprintf(b, sizeof b, "%i", o.style);
  WritePrivateProfileStringA("Slice", "style", b, file);
  snprintf(b, sizeof b, "%i", o.showNumbers);
  WritePrivateProfileStringA("Slice", "show_numbers", b, file);
  snprintf(b, sizeof b, "%i", int(o.color));
  WritePrivateProfileStringA("Slice", "color", b, file);
}

CSlicesPage::CSlicesPage() : CPropertyPageMy(296) {
  LvWebResources();
  // A copy of the file's values from when the page was created; OnCancel goes back to it, because
  // changes are written while the page is still open.
  SpReadSettings(m_stored);
  m_style = m_stored.style;
  m_showNumbers = m_stored.showNumbers;
  m_color = m_stored.color;
}

BOOL CSlicesPage::OnInitDialog() {
  CPropertyPageMy::OnInitDialog();
  m_styles.SubclassDlgItem(1346, this);
  m_list.SubclassDlgItem(1345, this);
  HWND styles = m_styles.m_hWnd, list = m_list.m_hWnd;
  // The English words stand in when a string resource can't be loaded. Item data holds the style
  // value, 0 for lines and 2 for dots, set at positions 0 and 1, so the box must keep the order of
  // insertion.
  CString lines, dots, custom;
  if (!lines.LoadString(10205)) lines = "Lines";
  if (!dots.LoadString(10207)) dots = "Dots";
  if (!custom.LoadString(10195)) custom = "Custom";
  ::SendMessageA(styles, CB_ADDSTRING, 0, LPARAM(LPCSTR(lines)));
  ::SendMessageA(styles, CB_SETITEMDATA, 0, 0);
  ::SendMessageA(styles, CB_ADDSTRING, 0, LPARAM(LPCSTR(dots)));
  ::SendMessageA(styles, CB_SETITEMDATA, 1, 2);
  ::SendMessageA(styles, CB_SETCURSEL, m_style == 2 ? 1 : 0, 0);
  ::SendDlgItemMessageA(m_hWnd, 1347, WM_USER, 0, LPARAM(m_color));
  ::SendMessageA(list, CB_ADDSTRING, 0, LPARAM(LPCSTR(custom)));
  ::SendMessageA(list, CB_ADDSTRING, 0, LPARAM("_"));
  // Two fixed entries come first, so scheme 0 sits at position 2. The first scheme with the
  // current colour wins, and without a match the selection stays on "Custom" at 0.
  int sel = 0;
  for (size_t i = 0; i < m_schemes.size(); ++i) {
    int at = int(::SendMessageA(list, CB_ADDSTRING, 0, LPARAM(LPCSTR(m_schemes[i].name))));
    ::SendMessageA(list, CB_SETITEMDATA, WPARAM(at), LPARAM(m_schemes[i].color));
    if (!sel && m_schemes[i].color == m_color) sel = int(i) + 2;
  }
  ::SendMessageA(list, CB_SETCURSEL, WPARAM(sel), 0);
  m_list.m_lastSel = sel;
  ::CheckDlgButton(m_hWnd, 1344, m_showNumbers ? BST_CHECKED : BST_UNCHECKED);
  // Set last, so that notifications sent while the controls are being filled don't apply or write
  // anything.
  m_ready = TRUE;
  return TRUE;
}

// Only the check box is read here; the style and colour members are updated when their controls
// change.
void CSlicesPage::TakeData() {
  if (!m_hWnd) return;
  m_showNumbers = ::IsDlgButtonChecked(m_hWnd, 1344) == BST_CHECKED;
}

void CSlicesPage::SetColor(COLORREF c) {
  m_color = c & 0xFFFFFF;
  if (m_hWnd) ::SendDlgItemMessageA(m_hWnd, 1347, WM_USER, 0, LPARAM(m_color));
  if (m_ready) {
    // The check box is read first, because applying copies all three page values to the shared
    // options.
    TakeData();
    ApplySliceDisplayOptions(this, FALSE);
  }
}

BOOL CSlicesPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  const bool boxClick = id == 1347 && code == BN_CLICKED;
  if (id == 1346 && code == CBN_SELCHANGE) {
    if (!m_ready) return TRUE;
    const int sel = int(::SendMessageA(m_styles.m_hWnd, CB_GETCURSEL, 0, 0));
    // The style comes from the item data, not the position: "Dots" is at position 1 but stands for
    // style 2.
    if (sel >= 0) m_style = int(::SendMessageA(m_styles.m_hWnd, CB_GETITEMDATA, WPARAM(sel), 0));
    ApplySliceDisplayOptions(this, FALSE);
    return TRUE;
  }
  if (id == 1344 && code == BN_CLICKED) {
    if (!m_ready) return TRUE;
    TakeData();
    ApplySliceDisplayOptions(this, FALSE);
    return TRUE;
  }
  bool openWindow = boxClick;
  if (id == 1345 && code == CBN_SELCHANGE) {
    if (!m_ready) return TRUE;
    const int sel = int(::SendMessageA(m_list.m_hWnd, CB_GETCURSEL, 0, 0));
    if (sel == 0) {
      openWindow = true;  // "Custom" acts as a click on the colour box
    } else if (sel >= 2 && size_t(sel - 2) < m_schemes.size()) {
      SetColor(m_schemes[size_t(sel - 2)].color);
      // A colour window opened from this page, if still visible, is brought to the scheme's
      // colour; choosing a scheme never opens one.
      LVSITE *site = UiHostSite();
      if (site && m_colorWindow && LVIsSelColorWindowOpened(site) && LVIsSelColorWindowVisible(site))
        LVShowSelColorWindow(site, INT_PTR(m_hWnd), INT_PTR(m_color));
      return TRUE;
    } else {
      return TRUE;
    }
  }
  if (openWindow) {
    LVSITE *site = UiHostSite();
    if (!site) return TRUE;
    const COLORREF shown = COLORREF(::SendDlgItemMessageA(m_hWnd, 1347, WM_USER + 1, 0, 0));
    if (!LVIsSelColorWindowOpened(site)) {
      LVOpenSelColorWindow(site, INT_PTR(LVGetActiveOLEFrameWnd(site)), INT_PTR(m_hWnd), INT_PTR(shown));
      // Marks the window as opened by this page, so that WM_DESTROY closes it only in that case.
      m_colorWindow = TRUE;
    }
    LVShowSelColorWindow(site, INT_PTR(m_hWnd), INT_PTR(shown));
    return TRUE;
  }
  return CPropertyPageMy::OnCommand(wParam, lParam);
}

LRESULT CSlicesPage::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Brings a colour in lParam. The list moves to "Custom" even if the colour equals that of a
  // scheme.
  if (msg == 0x5BC) {
    SetColor(COLORREF(lParam));
    if (m_list.m_hWnd) {
      ::SendMessageA(m_list.m_hWnd, CB_SETCURSEL, 0, 0);
      m_list.m_lastSel = 0;
    }
    return 0;
  }
  if (msg == WM_DESTROY && m_colorWindow) {
    if (LVSITE *site = UiHostSite()) LVCloseSelColorWindow(site);
    m_colorWindow = FALSE;
  }
  return CPropertyPageMy::WindowProc(msg, wParam, lParam);
}

void CSlicesPage::OnOK() {
  // Nothing is written here, as each change was already stored when it was made.
  CPropertyPageMy::OnOK();
  TakeData();
}

void CSlicesPage::OnCancel() {
  CPropertyPageMy::OnCancel();
  TakeData();
  // The order matters: the stored values go into the shared options, then to the file, and the
  // last call reads them back and redraws. Applying first would reload the values being cancelled.
  SliceDisplay() = m_stored;
  WriteSliceDisplayOptions();
  ApplySliceDisplayOptions(this, TRUE);
}
