// The Preferences sheet and its pages (preferences.h).
#include "preferences.h"

#include <hostapi.h>
#include <unistd.h>
#include <win/afxwin.h>
#include <win/commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#if LV_WEB_OUTPUT
#include <webprep.h>
#endif

namespace {

// Text that is no number gives 0 with *ok false. A caller that passes no ok gets that 0 and has to
// hold it to its own range.
int GetInt(HWND page, int id, bool *ok = nullptr) {
  BOOL good = FALSE;
  int v = int(::GetDlgItemInt(page, id, &good, TRUE));
  if (ok) *ok = good != 0;
  return v;
}

// Without an application object the answer is an empty text, which ReadSchemes counts as no
// entries and so turns into the built-in list.
std::string SchemeGet(const char *section, const std::string &key) {
  CWinApp *app = AfxGetApp();
  return app ? std::string(LPCSTR(app->GetProfileString(section, key.c_str(), ""))) : std::string();
}

void SchemesWrite(const char *section, const std::vector<prefs::ColorScheme> &list) {
  CWinApp *app = AfxGetApp();
  // An empty list means the page was never filled by OnInitDialog, as ReadSchemes does not return
  // one. Writing nothing then leaves the stored schemes as they are.
  if (!app || list.empty()) return;
  for (const auto &k : prefs::SchemeKeys(list)) app->WriteProfileString(section, k.first.c_str(), k.second.c_str());
}

// The order has to match kComboToGridUnit position by position: "Cm" at 1 stands for unit 0.
const char *const kUnitsCombo[] = {"Pixels", "Cm", "Inches", "Points"};
// the units combo's positions and the grid unit codes (0 cm, 1 in, 2 px, 3 pt)
const int kComboToGridUnit[] = {2, 0, 1, 3};
// Searches the table backwards, so unit 0 (cm) gives position 1. A unit that is not in the table
// shows as position 0, pixels.
int GridUnitToCombo(int unit) {
  for (int i = 0; i < 4; ++i)
    if (kComboToGridUnit[i] == unit) return i;
  return 0;
}

// the Select Color window's messages: it shows a colour, takes a new owner, tells a chosen colour
enum { kGgSelColorShow = 1464, kGgSelColorOwner = 1466, kGgSelColorChosen = 1468 };

}  // namespace

int RulerUnitToCombo(int code) {
  switch (code) {
    case 0: return 1;
    case 1: return 2;
    case 3: return 3;
    // Code 2, pixels, has no case of its own and comes here with the unknown codes.
    default: return 0;
  }
}

int RulerUnitFromCombo(int position) {
  switch (position) {
    case 1: return 0;
    case 2: return 1;
    case 3: return 3;
    // Position 0 comes here, and so does CB_ERR (-1) from a combo without a selection; both mean
    // pixels.
    default: return 2;
  }
}

// ---- General -------------------------------------------------------------------------------

BOOL CGeneralPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  // The casts come before the multiplication so that it is done in 64 bits. The result is kept in
  // m_v, so the system is not asked again.
  if (!m_v.physicalMemory) m_v.physicalMemory = uint64_t(sysconf(_SC_PHYS_PAGES)) * uint64_t(sysconf(_SC_PAGESIZE));
  // Needed before the edit is filled: setting its text sends EN_CHANGE, and OnCommand then
  // compares with m_minPercent.
  m_minPercent = prefs::MinMemoryPercent(m_v.physicalMemory);
  // Stored values are held before they are shown, so the edits open with text that TestValues
  // accepts.
  prefs::HoldToRange(m_v.memoryPercent, m_minPercent, 100);
  prefs::HoldToRange(m_v.undoDepth, 1, 100);
  ::SendDlgItemMessageA(m_hWnd, 1223, UDM_SETRANGE, 0, MAKELPARAM(100, 1));
  ::SendDlgItemMessageA(m_hWnd, 1282, UDM_SETRANGE, 0, MAKELPARAM(100, m_minPercent));
  ::CheckDlgButton(m_hWnd, 1217, m_v.copyActiveLayer ? BST_CHECKED : BST_UNCHECKED);
  ::CheckDlgButton(m_hWnd, 1218, m_v.copyVisibleLayers ? BST_CHECKED : BST_UNCHECKED);
  ::EnableWindow(::GetDlgItem(m_hWnd, 1218), !m_v.copyActiveLayer);
  ::CheckRadioButton(m_hWnd, 1219, 1220, m_v.emptyClipboardOnExit ? 1219 : 1220);
  ::CheckDlgButton(m_hWnd, 1284, m_v.undoLimit ? BST_CHECKED : BST_UNCHECKED);
  ::EnableWindow(::GetDlgItem(m_hWnd, 1222), m_v.undoLimit);
  ::EnableWindow(::GetDlgItem(m_hWnd, 1223), m_v.undoLimit);
  char b[16];
  std::snprintf(b, sizeof b, "%i", m_v.memoryPercent);
  ::SetDlgItemTextA(m_hWnd, 1281, b);
  ::SetDlgItemInt(m_hWnd, 1222, UINT(m_v.undoDepth), FALSE);
  ShowMemoryTexts();
  return TRUE;
}

// Multiplies before dividing by 100, so the division does not drop small parts early. With
// 1048576000 bytes and 50 percent the second text is "512 000 KB".
void CGeneralPage::ShowMemoryTexts() {
  ::SetDlgItemTextA(m_hWnd, 1280, prefs::KilobyteText(m_v.physicalMemory).c_str());
  ::SetDlgItemTextA(m_hWnd, 1283, prefs::KilobyteText(m_v.physicalMemory * uint64_t(m_v.memoryPercent) / 100).c_str());
}

// Whatever the answer, value ends inside min..max. With "150" typed for 1..100 the user gets the
// message, the edit and value both become 100, and the answer is false.
bool CGeneralPage::TestOne(int edit, int &value, int min, int max) {
  bool ok = false;
  int v = GetInt(m_hWnd, edit, &ok);
  // Unreadable text is made to count as just below the range, so it takes the same path as a
  // number that is too small and ends up as min.
  if (!ok) v = min - 1;
  if (v >= min && v <= max) {
    value = v;
    return true;
  }
  CString format;
  // This text, or that of resource 10218, is the format for the message below, so it takes two
  // integers, min and then max.
  char text[200] = "Please enter an integer between %i and %i.";
  // Copied through "%s" so that the resource's own %i marks survive until the range is put in.
  if (format.LoadString(10218)) std::snprintf(text, sizeof text, "%s", LPCSTR(format));
  char message[256];
  std::snprintf(message, sizeof message, text, min, max);
  ::MessageBoxA(m_hWnd, message, "Preferences", MB_OK | MB_ICONWARNING);
  // Held after the message is shown, so a second test of the same edit succeeds.
  prefs::HoldToRange(v, min, max);
  value = v;
  ::SetDlgItemInt(m_hWnd, edit, UINT(v), TRUE);
  ::SetFocus(::GetDlgItem(m_hWnd, edit));
  return false;
}

bool CGeneralPage::TestValues() {
  // The message box and SetFocus take the focus from an edit, whose EN_KILLFOCUS comes back here
  // through OnCommand. The nested call answers true at once, otherwise a second message would open
  // over the first.
  if (m_testing) return true;
  m_testing = true;
  bool ok = TestOne(1281, m_v.memoryPercent, m_minPercent, 100);
  // The undo depth is tested after a valid percentage, so that one message shows at a time, and
  // while its limit is checked, as the edit is disabled otherwise.
  if (ok && ::IsDlgButtonChecked(m_hWnd, 1284) == BST_CHECKED) ok = TestOne(1222, m_v.undoDepth, 1, 100);
  m_testing = false;
  // The percentage may have just been held to its range, so the kilobyte text is brought in line
  // with it.
  ShowMemoryTexts();
  return ok;
}

// FALSE keeps this page in front, both when another tab is chosen and when OK is pressed.
BOOL CGeneralPage::OnKillActive() { return TestValues() ? CPropertyPage::OnKillActive() : FALSE; }
// Cancel is refused as well while an entry is out of range. The held value is in the edit by then,
// so that entry does not stop the next Cancel.
BOOL CGeneralPage::OnQueryCancel() { return TestValues() ? TRUE : FALSE; }

BOOL CGeneralPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  if ((id == 1281 || id == 1222) && code == EN_KILLFOCUS) {
    TestValues();
    return TRUE;
  }
  // Follows the typing without messages: an empty edit or 150 leaves the last good percentage and
  // its text in place. The test with a message waits for EN_KILLFOCUS.
  if (id == 1281 && code == EN_CHANGE) {
    bool ok = false;
    int v = GetInt(m_hWnd, 1281, &ok);
    if (ok && v >= m_minPercent && v <= 100) {
      m_v.memoryPercent = v;
      ShowMemoryTexts();
    }
    return TRUE;
  }
  // Changes the look of the page alone; the check itself is read into m_v by OnApply.
  if (id == 1284 && code == BN_CLICKED) {
    const BOOL on = ::IsDlgButtonChecked(m_hWnd, 1284) == BST_CHECKED;
    ::EnableWindow(::GetDlgItem(m_hWnd, 1222), on);
    ::EnableWindow(::GetDlgItem(m_hWnd, 1223), on);
    return TRUE;
  }
  // A disabled 1218 keeps its check mark, and OnApply stores it as it stands.
  if (id == 1217 && code == BN_CLICKED) {
    ::EnableWindow(::GetDlgItem(m_hWnd, 1218), ::IsDlgButtonChecked(m_hWnd, 1217) != BST_CHECKED);
    return TRUE;
  }
  return CPropertyPage::OnCommand(wParam, lParam);
}

// Collects the checks and radio buttons. The two numbers are already in m_v, put there by
// TestValues and by EN_CHANGE.
BOOL CGeneralPage::OnApply() {
  m_v.copyActiveLayer = ::IsDlgButtonChecked(m_hWnd, 1217) == BST_CHECKED;
  m_v.copyVisibleLayers = ::IsDlgButtonChecked(m_hWnd, 1218) == BST_CHECKED;
  m_v.emptyClipboardOnExit = ::IsDlgButtonChecked(m_hWnd, 1219) == BST_CHECKED;
  m_v.discardInternalFormats = ::IsDlgButtonChecked(m_hWnd, 1220) == BST_CHECKED;
  m_v.undoLimit = ::IsDlgButtonChecked(m_hWnd, 1284) == BST_CHECKED;
  return CPropertyPage::OnApply();
}

// ---- Guides and Grid -----------------------------------------------------------------------

void CGuidGridPage::FillColors(CComboBox &combo, const std::vector<prefs::ColorScheme> &list, COLORREF current) {
  HWND c = combo.m_hWnd;
  ::SendMessageA(c, CB_RESETCONTENT, 0, 0);
  CString custom;
  ::SendMessageA(c, CB_ADDSTRING, 0, LPARAM(custom.LoadString(10195) ? LPCSTR(custom) : "Custom"));
  ::SendMessageA(c, CB_ADDSTRING, 0, LPARAM("_"));  // drawn as a line, never chosen
  // 0 is "Custom", which stays selected when no scheme has the current colour.
  int sel = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    const COLORREF color = RGB(list[i].red, list[i].green, list[i].blue);
    const int at = int(::SendMessageA(c, CB_ADDSTRING, 0, LPARAM(list[i].name.c_str())));
    ::SendMessageA(c, CB_SETITEMDATA, WPARAM(at), LPARAM(color));
    // The two entries added first shift the schemes by 2: a current colour of 0, 251, 90 matches
    // built-in entry 2 and selects position 4. Testing !sel keeps the first of several schemes
    // with the same colour.
    if (!sel && color == current) sel = int(i) + 2;
  }
  ::SendMessageA(c, CB_SETCURSEL, WPARAM(sel), 0);
}

// "%g" drops trailing zeros and keeps six significant digits: 1.0 shows as "1" and 0.0625 as
// "0.0625".
void CGuidGridPage::ShowSpacing() {
  char b[32];
  std::snprintf(b, sizeof b, "%g", m_v.spacing);
  ::SetDlgItemTextA(m_hWnd, 1176, b);
}

BOOL CGuidGridPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  m_guideSchemes = prefs::ReadSchemes([](const std::string &k) { return SchemeGet("GuideColorScheme", k); });
  m_gridSchemes = prefs::ReadSchemes([](const std::string &k) { return SchemeGet("GridColorScheme", k); });
  // Taken before the spacing is held below, so Cancel brings back exactly what the page was given.
  m_opening = m_v;
  // The combos are attached before anything is added, because FillColors sends its messages to
  // combo.m_hWnd.
  m_guideColors.SubclassDlgItem(1171, this);
  m_gridColors.SubclassDlgItem(1173, this);
  m_guideStyles.SubclassDlgItem(1172, this);
  m_gridStyles.SubclassDlgItem(1174, this);
  SetSwatchColor(::GetDlgItem(m_hWnd, 1175), m_v.guideColor);
  SetSwatchColor(::GetDlgItem(m_hWnd, 1083), m_v.gridColor);
  FillColors(m_guideColors, m_guideSchemes, m_v.guideColor);
  FillColors(m_gridColors, m_gridSchemes, m_v.gridColor);
  // each style's sample line is drawn from its item data, the style itself
  const char *styles[] = {"Lines", "Dashed Lines", "Dots"};
  // The guides get the first two styles, the grid all three. The index serves as item data, as
  // list position and as the stored style, so the order of the names must not change.
  for (int i = 0; i < 2; ++i) m_guideStyles.SetItemData(m_guideStyles.AddString(styles[i]), DWORD_PTR(i));
  for (int i = 0; i < 3; ++i) m_gridStyles.SetItemData(m_gridStyles.AddString(styles[i]), DWORD_PTR(i));
  ::SendDlgItemMessageA(m_hWnd, 1172, CB_SETCURSEL, WPARAM(std::clamp(m_v.guideStyle, 0, 1)), 0);
  ::SendDlgItemMessageA(m_hWnd, 1174, CB_SETCURSEL, WPARAM(std::clamp(m_v.gridStyle, 0, 2)), 0);
  for (const char *u : kUnitsCombo) ::SendDlgItemMessageA(m_hWnd, 1177, CB_ADDSTRING, 0, LPARAM(u));
  ::SendDlgItemMessageA(m_hWnd, 1177, CB_SETCURSEL, WPARAM(GridUnitToCombo(m_v.gridUnit)), 0);
  // A stored spacing may not suit its unit: 2.7 pixels becomes 2 before it is shown.
  m_v.spacing = prefs::HoldSpacing(m_v.spacing, m_v.gridUnit);
  ShowSpacing();
  ::SetDlgItemInt(m_hWnd, 1178, UINT(std::clamp(m_v.subdivisions, 1, 100)), FALSE);
  return TRUE;
}

BOOL CGuidGridPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  if (id == 1176 && code == EN_KILLFOCUS) {
    char b[64] = {};
    ::GetDlgItemTextA(m_hWnd, 1176, b, sizeof b);
    // atof gives 0 for text without a number, which HoldSpacing turns into 0.0625 for inches and 1
    // for the other units.
    m_v.spacing = prefs::HoldSpacing(std::atof(b), m_v.gridUnit);
    ShowSpacing();
    m_v.Preview();
    return TRUE;
  }
  if (id == 1178 && code == EN_KILLFOCUS) {
    // Unreadable text comes as 0 and is held to 1, without a message.
    int v = GetInt(m_hWnd, 1178);
    prefs::HoldToRange(v, 1, 100);
    m_v.subdivisions = v;
    ::SetDlgItemInt(m_hWnd, 1178, UINT(v), FALSE);
    m_v.Preview();
    return TRUE;
  }
  if (id == 1177 && code == CBN_SELCHANGE) {
    const int pos = int(::SendDlgItemMessageA(m_hWnd, 1177, CB_GETCURSEL, 0, 0));
    // The clamp keeps CB_ERR (-1) from indexing before the table; it then counts as pixels.
    const int unit = kComboToGridUnit[std::clamp(pos, 0, 3)];
    // Converts while m_v.gridUnit still names the old unit, then holds the result by the new
    // unit's range. 1 inch becomes 2.54 cm; 1 pixel would be about 0.0104 inches and is held to
    // 0.0625.
    m_v.spacing = prefs::HoldSpacing(prefs::ConvertSpacing(m_v.spacing, m_v.gridUnit, unit), unit);
    m_v.gridUnit = unit;
    ShowSpacing();
    m_v.Preview();
    return TRUE;
  }
  if ((id == 1175 || id == 1083) && code == BN_CLICKED) {
    EditColor(id == 1175 ? 0 : 1);
    return TRUE;
  }
  if ((id == 1171 || id == 1173) && code == CBN_SELCHANGE) {
    const int which = id == 1171 ? 0 : 1;
    const int pos = int(::SendDlgItemMessageA(m_hWnd, id, CB_GETCURSEL, 0, 0));
    const auto &list = which ? m_gridSchemes : m_guideSchemes;
    // Positions follow FillColors: 0 is "Custom", 1 is the line and matches neither branch, and
    // position 4 is list[2].
    if (pos == 0) {
      EditColor(which);  // "Custom"
    } else if (pos >= 2 && size_t(pos - 2) < list.size()) {
      const prefs::ColorScheme &s = list[size_t(pos - 2)];
      SetColor(which, RGB(s.red, s.green, s.blue));
      // an open Select Color window shows the scheme's colour, and edits that one from now on
      LVSITE *site = UiHostSite();
      if (site && LVIsSelColorWindowOpened(site) && LVIsSelColorWindowVisible(site)) {
        // Set before the window is shown, because WindowProc uses m_colorFor to decide which
        // colour the next choice changes.
        m_colorFor = which;
        LVShowSelColorWindow(site, INT_PTR(m_hWnd), INT_PTR(which ? m_v.gridColor : m_v.guideColor));
      }
    }
    return TRUE;
  }
  // The position is stored as the style, which works because OnInitDialog adds the styles in the
  // order of their values.
  if ((id == 1172 || id == 1174) && code == CBN_SELCHANGE) {
    (id == 1172 ? m_v.guideStyle : m_v.gridStyle) = int(::SendDlgItemMessageA(m_hWnd, id, CB_GETCURSEL, 0, 0));
    m_v.Preview();
    return TRUE;
  }
  return CPropertyPage::OnCommand(wParam, lParam);
}

void CGuidGridPage::OnCancel() {
  // the values of the opening come back
  m_v.guideColor = m_opening.guideColor;
  // Copied field by field because m_v is shared with the other pages; assigning the whole of
  // m_opening would undo their values too.
  m_v.gridColor = m_opening.gridColor;
  m_v.guideStyle = m_opening.guideStyle;
  m_v.gridStyle = m_opening.gridStyle;
  m_v.gridUnit = m_opening.gridUnit;
  m_v.spacing = m_opening.spacing;
  m_v.subdivisions = m_opening.subdivisions;
  // Called once everything is back, so the images do not show a mixture of old and new values.
  m_v.Preview();
  CPropertyPage::OnCancel();
}

void CGuidGridPage::SetColor(int which, COLORREF color) {
  // Keeps the 24 colour bits. A set high byte would stop the colour from equalling a scheme's RGB
  // value in FillColors.
  color &= 0xFFFFFF;
  (which ? m_v.gridColor : m_v.guideColor) = color;
  SetSwatchColor(::GetDlgItem(m_hWnd, which ? 1083 : 1175), color);
  m_v.Preview();
}

void CGuidGridPage::EditColor(int which) {
  // Noted first, since a colour chosen later arrives without saying whether it is for the guides
  // or the grid.
  m_colorFor = which;
  LVSITE *site = UiHostSite();
  if (!site) return;
  const COLORREF color = which ? m_v.gridColor : m_v.guideColor;
  // A window that is already open is reused and m_selColor stays as it was; WM_DESTROY later
  // decides by that handle whether to close the window.
  if (LVIsSelColorWindowOpened(site)) {
    LVShowSelColorWindow(site, INT_PTR(m_hWnd), INT_PTR(color));
  } else {
    m_selColor = HWND(LVOpenSelColorWindow(site, INT_PTR(LVGetActiveOLEFrameWnd(site)), INT_PTR(m_hWnd), INT_PTR(color)));
  }
}

BOOL CGuidGridPage::OnSetActive() {
  // an open Select Color window edits this page's colour again
  LVSITE *site = UiHostSite();
  if (m_hWnd && site && LVIsSelColorWindowOpened(site)) {
    // m_colorFor still names the colour edited last, or the guides' when none was edited yet.
    const COLORREF color = m_colorFor ? m_v.gridColor : m_v.guideColor;
    if (!m_selColor)
      m_selColor = HWND(LVOpenSelColorWindow(site, INT_PTR(LVGetActiveOLEFrameWnd(site)), INT_PTR(m_hWnd), INT_PTR(color)));
    if (m_selColor) {
      ::SendMessageA(m_selColor, kGgSelColorOwner, WPARAM(m_hWnd), 0);
      ::SendMessageA(m_selColor, kGgSelColorShow, 0, LPARAM(color));
    }
  }
  return CPropertyPage::OnSetActive();
}

LRESULT CGuidGridPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The chosen colour comes in lParam and is previewed at once through SetColor.
  if (message == kGgSelColorChosen) {
    SetColor(m_colorFor, COLORREF(lParam));
    CGuideColorCB &combo = m_colorFor ? m_gridColors : m_guideColors;
    // The combo has no window before OnInitDialog has attached it.
    if (combo.m_hWnd) {
      combo.SetCurSel(0);  // "Custom"
      // SetCurSel sends no CBN_SELCHANGE, so m_lastSel is brought along by hand.
      combo.m_lastSel = 0;
    }
    return 0;
  }
  // Runs however the sheet ends, so the scheme lists are written after Cancel as well as after OK.
  if (message == WM_DESTROY) {
    SchemesWrite("GuideColorScheme", m_guideSchemes);
    SchemesWrite("GridColorScheme", m_gridSchemes);
    if (LVSITE *site = UiHostSite()) {
      // Closing comes first and the window is asked about again below, so one that was closed is
      // not handed to the main window.
      if (m_selColor && LVIsSelColorWindowOpened(site)) LVCloseSelColorWindow(site);  // opened here
      // a Select Color window still open goes back to the main window with its colour
      if (LVIsSelColorWindowOpened(site)) {
        COLORREF color = RGB(0, 0, 0);
        // The flag decides whether the foreground or the background colour is shown; black stands
        // in color until the call fills it.
        if (ColorChoiceFlag()) LVGetForegroundColor(site, &color);
        else LVGetBackgroundColor(site, &color);
        LVShowSelColorWindow(site, INT_PTR(LVGetMainWnd(site)), INT_PTR(color));
      }
    }
    // Cleared so that the handle is not used again after this page's window is gone.
    m_selColor = nullptr;
  }
  return CPropertyPageMy::WindowProc(message, wParam, lParam);
}

// ---- Appearance ----------------------------------------------------------------------------

BOOL CPrefAppearance::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  // The ruler unit is the one value here that shows on the images before OK, so it is the one kept
  // for Cancel.
  m_openingUnit = m_v.rulerUnit;
  // The order is that of RulerUnitToCombo and RulerUnitFromCombo, pixels first.
  for (const char *u : {"Pixels", "Centimeters", "Inches", "Points"})
    ::SendDlgItemMessageA(m_hWnd, 1180, CB_ADDSTRING, 0, LPARAM(u));
  // Here and in the next list the position itself is the stored value, so new entries can go at
  // the end without changing what stored numbers mean.
  for (const char *s : {"Lumivex 4.0", "Lumivex 3.0", "Windows"}) ::SendDlgItemMessageA(m_hWnd, 1192, CB_ADDSTRING, 0, LPARAM(s));
  for (const char *s : {"No animation", "Slow", "Average", "Fast"}) ::SendDlgItemMessageA(m_hWnd, 1247, CB_ADDSTRING, 0, LPARAM(s));
  ::SendDlgItemMessageA(m_hWnd, 1180, CB_SETCURSEL, WPARAM(RulerUnitToCombo(m_v.rulerUnit)), 0);
  m_v.pickerStyle = std::clamp(m_v.pickerStyle, 0, 2);
  ::SendDlgItemMessageA(m_hWnd, 1192, CB_SETCURSEL, WPARAM(m_v.pickerStyle), 0);
  ::SendDlgItemMessageA(m_hWnd, 1247, CB_SETCURSEL, WPARAM(std::clamp(m_v.animationSpeed, 0, 3)), 0);
  return TRUE;
}

BOOL CPrefAppearance::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  if (HIWORD(wParam) == CBN_SELCHANGE && (id == 1180 || id == 1192 || id == 1247)) {
    const int pos = int(::SendDlgItemMessageA(m_hWnd, id, CB_GETCURSEL, 0, 0));
    if (id == 1192) m_v.pickerStyle = pos;
    if (id == 1247) m_v.animationSpeed = pos;
    // The combo's position differs from the unit code, so it is translated: position 1,
    // centimetres, becomes code 0.
    if (id == 1180) {
      m_v.rulerUnit = RulerUnitFromCombo(pos);
      m_v.Preview();
    }
    return TRUE;
  }
  return CPropertyPage::OnCommand(wParam, lParam);
}

void CPrefAppearance::OnCancel() {
  m_v.rulerUnit = m_openingUnit;
  // Needed because the images may still show a unit tried on this page.
  m_v.Preview();
  CPropertyPage::OnCancel();
}

// ---- Tablet --------------------------------------------------------------------------------

BOOL CTabletPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  ::CheckDlgButton(m_hWnd, 1277, m_v.tabletEnable ? BST_CHECKED : BST_UNCHECKED);
  ::CheckDlgButton(m_hWnd, 1278, m_v.varySize ? BST_CHECKED : BST_UNCHECKED);
  ::CheckDlgButton(m_hWnd, 1279, m_v.varyOpacity ? BST_CHECKED : BST_UNCHECKED);
  // the "Vary" checks follow the tablet as it was at the opening
  ::EnableWindow(::GetDlgItem(m_hWnd, 1278), m_v.tabletEnable != 0);
  ::EnableWindow(::GetDlgItem(m_hWnd, 1279), m_v.tabletEnable != 0);
  return TRUE;
}

BOOL CTabletPage::OnApply() {
  // The checks reach m_v here and nowhere earlier, so this page has nothing to put back on Cancel.
  m_v.tabletEnable = ::IsDlgButtonChecked(m_hWnd, 1277) == BST_CHECKED;
  m_v.varySize = ::IsDlgButtonChecked(m_hWnd, 1278) == BST_CHECKED;
  m_v.varyOpacity = ::IsDlgButtonChecked(m_hWnd, 1279) == BST_CHECKED;
  return CPropertyPage::OnApply();
}

// ---- the sheet -----------------------------------------------------------------------------

CPreferences::CPreferences(PrefValues &v, CWnd *parent, UINT firstPage)
    : CPropertySheet(UINT(10208), parent, firstPage), m_general(v), m_guides(v), m_appearance(v), m_tablet(v) {
  // The pages are members, so they live as long as the sheet that points to them, and they all
  // work on the one PrefValues. The order gives the numbers for firstPage: General 0, Guides and
  // Grid 1, Appearance 2.
  AddPage(&m_general);
  AddPage(&m_guides);
  AddPage(&m_appearance);
#if LV_WEB_OUTPUT
  // Made with new because the page exists in some builds only; the destructor deletes it through
  // m_slices.
  CSlicesPage *slices = new CSlicesPage;
  for (const prefs::ColorScheme &c :
       prefs::ReadSchemes([](const std::string &k) { return SchemeGet("SliceColorScheme", k); }))
    slices->m_schemes.push_back({c.name.c_str(), RGB(c.red, c.green, c.blue)});
  m_slices = slices;
  AddPage(m_slices);
#endif
  // Its number for firstPage is therefore 4 with the Slices page and 3 without.
  AddPage(&m_tablet);  // last, after the Slices page where the build has one
  // Leaves out the Apply button, so the sheet is ended by OK or Cancel.
  m_psh.dwFlags |= PSH_NOAPPLYNOW;
}

// In a build without the Slices page m_slices is null, and deleting null does nothing.
CPreferences::~CPreferences() { delete m_slices; }

// Can be called in any build; without the web output it does nothing.
void WriteSlicePreferences() {
#if LV_WEB_OUTPUT
  WriteSliceDisplayOptions();
#endif
}
