// "New image": width and height in inches, centimetres or pixels, the resolution of the screen,
// of the default printer or typed, and the background colour (swatch, pick-up, Select Color
// window). The values are kept in "NewImage".
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <hostapi.h>

#include "imagedialogs.h"

void LvImageCommandResources();

namespace {

enum {
  kNiWidth = 186,
  kNiHeight = 198,
  kNiInches = 204,
  kNiCentimeters = 218,
  kNiPixels = 224,
  kNiScreen = 231,
  kNiPrinter = 241,
  kNiCustom = 245,
  kNiXres = 250,
  kNiYres = 255,
  kNiPickUp = 1230,
  kNiSwatch = 1082,
  kNiColorPicked = 1464,
  kNiSelColorOwner = 1466,
  kNiColorChanged = 1468,
};

const char kNiSection[] = "NewImage";

int NiClampSide(long long v) { return v > 29999 ? 30000 : v <= 0 ? 1 : int(v); }

int NiProfile(const char *key, int def) {
  CWinApp *app = AfxGetApp();
  return app ? int(app->GetProfileInt(kNiSection, key, def)) : def;
}

void NiWrite(const char *key, int value) {
  if (CWinApp *app = AfxGetApp()) app->WriteProfileInt(kNiSection, key, value);
}

// A resolution from the settings or a device: 1..65535 (it is packed into 16 bits).
int NiClampRes(long long v, int fallback) { return v < 1 ? fallback : v > 65535 ? 65535 : int(v); }

}  // namespace

CCreateNewImgDlg::CCreateNewImgDlg(LVSITE *site) : CMyModalDlg(304), m_site(site) {
  LvImageCommandResources();
  m_screenRes = GetScreenResolution();
  m_printerRes = GetPrinterResolution();
  m_width = NiClampSide(NiProfile("width", 320));
  m_height = NiClampSide(NiProfile("height", 240));
  m_unit = std::clamp(NiProfile("units", 2), 0, 2);
  m_resolution = std::clamp(NiProfile("resolution", 1), 0, 2);
  int px = int(LOWORD(m_printerRes)), py = int(HIWORD(m_printerRes));
  m_xres = NiClampRes(NiProfile("xres", px), px);
  m_yres = NiClampRes(NiProfile("yres", py), py);
  // the host answers the colour's palette index, 0 for most colours: the colour is taken
  // whatever it answers
  COLORREF bg = RGB(255, 255, 255);
  if (m_site) {
    LVGetBackgroundColor(m_site, &bg);
    m_background = bg;
  }
}

DWORD CCreateNewImgDlg::GetScreenResolution() {
  HDC dc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  int x = dc ? GetDeviceCaps(dc, LOGPIXELSX) : 96, y = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc) DeleteDC(dc);
  x = NiClampRes(x, 96);
  y = NiClampRes(y, 96);
  return DWORD(y) * 65536 + DWORD(x);
}

DWORD CCreateNewImgDlg::GetPrinterResolution() {
  char dev[81] = "";
  GetProfileStringA("windows", "device", "", dev, sizeof dev);
  // "device,driver,port": the name up to the first comma, then the driver and the port each up
  // to the next comma or blank.
  std::string s = dev, name, driver, port;
  size_t c = s.find(',');
  if (c != std::string::npos) {
    name = s.substr(0, c);
    size_t p = c + 1;
    while (p < s.size() && s[p] == ' ') ++p;
    size_t e = s.find_first_of(", ", p);
    driver = s.substr(p, e == std::string::npos ? std::string::npos : e - p);
    if (e != std::string::npos) {
      p = e + 1;
      while (p < s.size() && (s[p] == ' ' || s[p] == ',')) ++p;
      size_t e2 = s.find_first_of(", ", p);
      port = s.substr(p, e2 == std::string::npos ? std::string::npos : e2 - p);
    }
  }
  if (name.empty() || driver.empty() || port.empty()) return 300 * 65536 + 300;
  HDC dc = CreateDCA(driver.c_str(), name.c_str(), port.c_str(), nullptr);
  if (!dc) return 300 * 65536 + 300;
  int x = NiClampRes(GetDeviceCaps(dc, LOGPIXELSX), 300), y = NiClampRes(GetDeviceCaps(dc, LOGPIXELSY), 300);
  DeleteDC(dc);
  return DWORD(y) * 65536 + DWORD(x);
}

void CCreateNewImgDlg::GetImageParams(int *width, int *height, int *xres, int *yres, COLORREF *background) const {
  *width = m_width;
  *height = m_height;
  *xres = m_xres;
  *yres = m_yres;
  *background = m_background;
}

void CCreateNewImgDlg::DoDataExchange(CDataExchange *dx) {
  DDX_Radio(dx, kNiInches, m_unit);
  DDX_Radio(dx, kNiScreen, m_resolution);
}

static void NiShowSide(CWnd *dlg, int id, int pixels, int res, int unit) {
  char buf[64];
  if (unit == 2 || res <= 0) {
    // A typed resolution of 0 cannot give a length: the pixels are shown.
    std::snprintf(buf, sizeof buf, "%d", pixels);
    dlg->SetDlgItemText(id, buf);
    return;
  }
  double v = double(pixels) / double(res);
  if (unit == 1) v *= 2.54;
  dlg->SetDlgItemText(id, FormatFixed4(v));
}

void CCreateNewImgDlg::ShowWidth() { NiShowSide(this, kNiWidth, m_width, m_xres, m_unit); }
void CCreateNewImgDlg::ShowHeight() { NiShowSide(this, kNiHeight, m_height, m_yres, m_unit); }

void CCreateNewImgDlg::ShowResolutions() {
  bool was = m_ready;
  m_ready = false;  // the edits' change notices are ours
  SetDlgItemInt(kNiXres, UINT(m_xres), FALSE);
  SetDlgItemInt(kNiYres, UINT(m_yres), FALSE);
  m_ready = was;
}

void CCreateNewImgDlg::EnableResolutionEdits() {
  ::EnableWindow(::GetDlgItem(m_hWnd, kNiXres), m_resolution == 2);
  ::EnableWindow(::GetDlgItem(m_hWnd, kNiYres), m_resolution == 2);
}

void CCreateNewImgDlg::SetSwatch(COLORREF c) { ::SendDlgItemMessageA(m_hWnd, kNiSwatch, WM_USER, 0, LPARAM(c)); }

BOOL CCreateNewImgDlg::OnInitDialog() {
  CMyModalDlg::OnInitDialog();
  UpdateData(FALSE);
  ShowWidth();
  ShowHeight();
  ShowResolutions();
  EnableResolutionEdits();
  SetSwatch(m_background);
  if (m_site && LVIsSelColorWindowOpened(m_site))
    m_selColor = HWND(LVOpenSelColorWindow(m_site, INT_PTR(LVGetActiveOLEFrameWnd(m_site)), INT_PTR(m_hWnd),
                                           INT_PTR(m_background)));
  m_ready = true;
  return TRUE;
}

void CCreateNewImgDlg::SizeLeft(int id) {
  bool width = id == kNiWidth;
  int res = width ? m_xres : m_yres;
  int *side = width ? &m_width : &m_height;
  if (m_unit == 2) {
    BOOL ok = FALSE;
    UINT v = GetDlgItemInt(id, &ok, FALSE);
    if (ok) *side = NiClampSide(v);
  } else {
    char text[257] = "";
    ::GetDlgItemTextA(m_hWnd, id, text, sizeof text);
    char *end = nullptr;
    double v = std::strtod(text, &end);
    if (end != text && v > 0 && std::isfinite(v)) {
      if (m_unit == 1) v *= 0.39370078740157477;
      double p = std::trunc(v * res + 0.5);
      *side = p > 29999 ? 30000 : p <= 0 ? 1 : int(p);
    }
  }
  EnableResolutionEdits();
  ShowWidth();
  ShowHeight();
}

BOOL CCreateNewImgDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  int id = LOWORD(wParam), code = HIWORD(wParam);
  if (!m_ready) return CMyModalDlg::OnCommand(wParam, lParam);
  if ((id == kNiWidth || id == kNiHeight) && code == EN_KILLFOCUS) {
    SizeLeft(id);
    return TRUE;
  }
  if ((id == kNiXres || id == kNiYres) && code == EN_CHANGE) {
    BOOL ok = FALSE;
    UINT v = GetDlgItemInt(id, &ok, FALSE);
    // A resolution below 1 is refused (it would give no length); so is one beyond 16 bits.
    if (ok && v >= 1 && v <= 65535) {
      (id == kNiXres ? m_xres : m_yres) = int(v);
      if (id == kNiXres) ShowWidth();
      else ShowHeight();
    }
    return TRUE;
  }
  if ((id == kNiXres || id == kNiYres) && code == EN_KILLFOCUS) {
    // a refused text (0, empty, beyond 16 bits) leaves the field showing the resolution in use
    char held[16] = "", shown[16] = "";
    std::snprintf(held, sizeof held, "%d", id == kNiXres ? m_xres : m_yres);
    ::GetDlgItemTextA(m_hWnd, id, shown, sizeof shown);
    if (std::strcmp(held, shown) != 0) ShowResolutions();
    return TRUE;
  }
  if (code == BN_CLICKED && (id == kNiInches || id == kNiCentimeters || id == kNiPixels)) {
    m_unit = id == kNiInches ? 0 : id == kNiCentimeters ? 1 : 2;
    ShowWidth();
    ShowHeight();
    return TRUE;
  }
  if (code == BN_CLICKED && (id == kNiScreen || id == kNiPrinter || id == kNiCustom)) {
    if (id == kNiScreen) {
      m_resolution = 0;
      m_xres = int(LOWORD(m_screenRes));
      m_yres = int(HIWORD(m_screenRes));
    } else if (id == kNiPrinter) {
      m_resolution = 1;
      m_xres = int(LOWORD(m_printerRes));
      m_yres = int(HIWORD(m_printerRes));
    } else {
      m_resolution = 2;
    }
    EnableResolutionEdits();
    ShowWidth();
    ShowHeight();
    ShowResolutions();
    return TRUE;
  }
  if (id == kNiPickUp && code == BN_CLICKED) {
    INT_PTR c = m_site ? LVPickUpColor(m_site, INT_PTR(m_hWnd), 0, 0) : -1;
    if (c != -1) {
      m_background = COLORREF(c);
      SetSwatch(m_background);
    }
    return TRUE;
  }
  if (id == kNiSwatch && (code == BN_CLICKED || code == 0)) {
    if (m_site) {
      if (m_selColor)
        LVShowSelColorWindow(m_site, INT_PTR(m_hWnd), INT_PTR(m_background));
      else
        m_selColor = HWND(LVOpenSelColorWindow(m_site, INT_PTR(LVGetActiveOLEFrameWnd(m_site)), INT_PTR(m_hWnd),
                                               INT_PTR(m_background)));
    }
    return TRUE;
  }
  return CMyModalDlg::OnCommand(wParam, lParam);
}

LRESULT CCreateNewImgDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kNiColorPicked || msg == kNiColorChanged) {
    m_background = COLORREF(lParam);
    SetSwatch(m_background);
    return 1;
  }
  // the open Select Color window edits this dialog's colour again: bound by its messages, not
  // shown again (showing it would make it the active window, and a click that activated this
  // dialog would be lost, the two windows taking the activation from each other)
  if (msg == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE && m_site && LVIsSelColorWindowOpened(m_site)) {
    if (!m_selColor)
      m_selColor = HWND(LVOpenSelColorWindow(m_site, INT_PTR(LVGetActiveOLEFrameWnd(m_site)), INT_PTR(m_hWnd),
                                             INT_PTR(m_background)));
    if (m_selColor) {
      ::SendMessageA(m_selColor, kNiSelColorOwner, WPARAM(m_hWnd), 0);
      ::SendMessageA(m_selColor, kNiColorPicked, 0, LPARAM(m_background));
    }
  }
  if (msg == WM_DESTROY && m_site) {
    // a Select Color window still open goes back to the main window with the application's colour
    if (LVIsSelColorWindowOpened(m_site)) {
      COLORREF c = RGB(255, 255, 255);
      LVGetBackgroundColor(m_site, &c);
      LVShowSelColorWindow(m_site, INT_PTR(LVGetActiveOLEFrameWnd(m_site)), INT_PTR(c));
    }
    m_selColor = nullptr;
  }
  return CMyModalDlg::WindowProc(msg, wParam, lParam);
}

void CCreateNewImgDlg::OnOK() {
  // a size typed last has not lost its focus yet
  HWND focus = ::GetFocus();
  if (focus == ::GetDlgItem(m_hWnd, kNiWidth)) SizeLeft(kNiWidth);
  if (focus == ::GetDlgItem(m_hWnd, kNiHeight)) SizeLeft(kNiHeight);
  if (m_site && m_selColor) LVCloseSelColorWindow(m_site);
  m_selColor = nullptr;
  UpdateData(TRUE);
  CMyModalDlg::OnOK();
  NiWrite("width", m_width);
  NiWrite("height", m_height);
  NiWrite("units", m_unit);
  NiWrite("resolution", m_resolution);
  NiWrite("xres", m_xres);
  NiWrite("yres", m_yres);
}

void CCreateNewImgDlg::OnCancel() {
  if (m_site && m_selColor) LVCloseSelColorWindow(m_site);
  m_selColor = nullptr;
  CMyModalDlg::OnCancel();
}
