// "Image Size": pixel size, print size and resolution in linked fields with their units, the
// memory the image will take, and the resampling method. OK hands back sizes and resolutions
// within their limits.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "xformdialogs.h"

// Keeps pixel size, print size and resolution of an image consistent while the user types in any
// of them. OnCommand sends each edit to PixelChanged, PrintChanged or ResolutionChanged, which
// take over a value in range, work out the dependent members and redraw the other fields through
// the Show methods. Values out of range are passed over during typing and corrected with a warning
// by Validate, when the field loses the focus or OK is pressed. Three flags order this: m_ready
// (set up and not closing), m_updating (the code itself is writing a field) and m_validating (a
// check is running).
void LvImageCommandResources();

namespace {

// Some of these must stay consecutive: kIsCm, kIsInch and kIsPrintPercent are turned into
// m_printUnits 0, 1 and 2 by subtraction, and the radio groups are set by their first and last
// number.
enum {
  kIsGroup = 1258,
  kIsPixW = 1259,
  kIsPixH = 1260,
  kIsPixels = 1261,
  kIsPercent = 1262,
  kIsPrintW = 1263,
  kIsPrintH = 1264,
  kIsCm = 1265,
  kIsInch = 1266,
  kIsPrintPercent = 1267,
  kIsResH = 1268,
  kIsResV = 1269,
  kIsKeep = 1270,
  kIsResample = 1271,
  kIsCurW = 1272,
  kIsCurH = 1273,
  kIsMethod = 1180,
  kIsUnitsGroup = 1276,
};

// Upper limit for either pixel side and, while resampling, for the resolution too.
const int kIsMax = XFORM_MAX_SIZE;

CString IsHundredths(double v) {
  // Works in whole hundredths, so two decimals are shown even for round values: 12.5 gives 1250
  // and then "12.50".
  long long h = XformToInt(v * 100);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%lli.%02lli", h / 100, std::llabs(h % 100));
  return buf;
}

CString IsInt(long long v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lli", v);
  return buf;
}

// Percent of the current size, rounded to the nearest hundredth.
CString IsPercent(int v, int s) { return IsHundredths(std::trunc(double(v) * 100 / std::max(s, 1) * 100 + 0.5) / 100); }

// Text that does not start with a number gives 0, here and in IsParseNumber, and the callers'
// range checks then turn it down.
long long IsParseInt(const CString &t) { return std::strtoll(t, nullptr, 10); }
double IsParseNumber(const CString &t) { return std::atof(t); }

}  // namespace

CString FormatImageByteSize(long long bytes) {
  const char *unit = "";
  double v = double(bytes);
  // The unit is chosen from the exact byte count before rounding, so 1048575 bytes show as "1024
  // Kb" and not as "1 Mb".
  if (bytes >= 1024) {
    if (bytes < (1LL << 20)) unit = "Kb", v /= 1024;
    else if (bytes < (1LL << 30)) unit = "Mb", v /= double(1LL << 20);
    else unit = "Gb", v /= double(1LL << 30);
  }
  // One decimal after a comma, left out when it is zero: 1536 bytes give 15 tenths and "1,5 Kb",
  // 2048 bytes give "2 Kb". Below 1024 the plain byte count is printed.
  long long tenths = (long long)std::floor(v * 10 + 0.5);
  char buf[64];
  if (tenths % 10 == 0 || bytes < 1024)
    std::snprintf(buf, sizeof buf, "%lli %s", bytes < 1024 ? bytes : tenths / 10, unit);
  else
    std::snprintf(buf, sizeof buf, "%lli,%i %s", tenths / 10, int(tenths % 10), unit);
  return buf;
}

// Highest resolution at which s pixels still print at least 0.01 inch long, capped at 30000: 200
// pixels allow 20000, and 300 or more reach the cap.
int ImageResolutionLimit(int s) {
  double l = std::trunc(double(s) / 0.01);
  return l > 29999 ? 30000 : int(l);
}

CImageSizeDlg::CImageSizeDlg() : CMyModalDlg(254) { LvImageCommandResources(); }

// Writing to an edit control sends EN_CHANGE before the call returns, and m_updating makes
// OnCommand ignore it; otherwise linked fields would set each other off. The old flag is put back
// rather than cleared, because OnCommand has already set it while a change handler runs.
void CImageSizeDlg::SetText(int id, const char *text) {
  bool was = m_updating;
  m_updating = true;
  SetDlgItemText(id, text);
  m_updating = was;
}

int CImageSizeDlg::ResolutionLimitFor(bool horizontal) const {
  if (m_resample) return kIsMax;
  if (m_keep) return ImageResolutionLimit(horizontal ? m_newWidth : m_newHeight);
  return ImageResolutionLimit(std::min(m_newWidth, m_newHeight));
}

// Scales a side by the proportions of the current image, rounding to the nearest pixel: at 800 x
// 600 a width of 401 gives (401 * 600 + 400) / 800 = 301. It starts from the current size and not
// from the last new one, so rounding does not add up over many edits. The product is taken in 64
// bits.
int CImageSizeDlg::Follow(int value, bool widthLeads) const {
  long long cur = widthLeads ? m_curWidth : m_curHeight, other = widthLeads ? m_curHeight : m_curWidth;
  if (cur <= 0) return value;
  return int(std::clamp<long long>((value * other + cur / 2) / cur, 1, kIsMax));
}

void CImageSizeDlg::ShowPixelField(bool width) {
  int v = width ? m_newWidth : m_newHeight, s = width ? m_curWidth : m_curHeight;
  SetText(width ? kIsPixW : kIsPixH, m_pixelUnits == 1 ? IsPercent(v, s) : IsInt(v));
}

// Print length is pixels divided by resolution: 450 pixels at 300 per inch show as 1.50 inches. In
// percent without resampling only the resolution can alter the print size, so the ratio is current
// to new resolution: going from 72 to 144 shows 50.00. With resampling it is the ratio of the
// pixel sizes.
void CImageSizeDlg::ShowPrintField(bool width) {
  int v = width ? m_newWidth : m_newHeight, s = width ? m_curWidth : m_curHeight;
  int r = std::max(1, width ? m_newResX : m_newResY), cur = width ? m_curResX : m_curResY;
  CString t;
  if (m_printUnits == 0) t = IsHundredths(double(v) * 2.54 / r);
  else if (m_printUnits == 1) t = IsHundredths(double(v) / r);
  else if (!m_resample) t = IsPercent(cur, r);
  else t = IsPercent(v, s);
  SetText(width ? kIsPrintW : kIsPrintH, t);
}

void CImageSizeDlg::ShowResolution(bool horizontal) { SetText(horizontal ? kIsResH : kIsResV, IsInt(horizontal ? m_newResX : m_newResY)); }

void CImageSizeDlg::ShowMemory() {
  // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits are 120 bits, which take 4
  // words or 16 bytes. The cast comes first so that the whole product is computed in 64 bits.
  long long bytes = ((long long)m_bitsPerPixel * m_newWidth + 31) / 32 * 4 * m_newHeight;
  char buf[160];
  std::snprintf(buf, sizeof buf, "File Size: %s (%s)", (LPCSTR)FormatImageByteSize(bytes),
                (LPCSTR)FormatImageByteSize((long long)m_imageBytes));
  SetText(kIsGroup, buf);
}

// Without resampling the pixel count is fixed, so the pixel fields and their units give way to the
// current size, and the method cannot be chosen.
void CImageSizeDlg::ShowResampleState() {
  for (int id : {int(kIsPixW), int(kIsPixH), int(kIsUnitsGroup), int(kIsPixels), int(kIsPercent)})
    if (CWnd *w = GetDlgItem(id)) w->ShowWindow(m_resample ? SW_SHOW : SW_HIDE);
  for (int id : {int(kIsCurW), int(kIsCurH), 1274, 1275})
    if (CWnd *w = GetDlgItem(id)) w->ShowWindow(m_resample ? SW_HIDE : SW_SHOW);
  if (CWnd *w = GetDlgItem(kIsMethod)) w->EnableWindow(m_resample);
}

void CImageSizeDlg::ShowAll() {
  ShowPixelField(true);
  ShowPixelField(false);
  ShowPrintField(true);
  ShowPrintField(false);
  ShowResolution(true);
  ShowResolution(false);
  ShowMemory();
}

BOOL CImageSizeDlg::OnInitDialog() {
  CMyModalDlg::OnInitDialog();
  const char *methods[] = {"Nearest neighbor", "Bilinear", "Bicubic", "Augural zooming"};
  for (const char *m : methods) SendDlgItemMessageA(m_hWnd, kIsMethod, CB_ADDSTRING, 0, LPARAM(m));
  CWinApp *app = AfxGetApp();
  int method = app ? int(app->GetProfileInt("ImageSize", "interpolation", m_method)) : m_method;
  // A stored setting can hold any number, so it is limited to the indexes of the four methods.
  m_method = std::clamp(method, 0, 3);
  SendDlgItemMessageA(m_hWnd, kIsMethod, CB_SETCURSEL, WPARAM(m_method), 0);
  m_curWidth = std::clamp(m_curWidth, 1, kIsMax);
  m_curHeight = std::clamp(m_curHeight, 1, kIsMax);
  m_newWidth = m_curWidth;
  m_newHeight = m_curHeight;
  // The smaller side sets one limit for both axes: an image of 20 x 400 pixels allows 2000, so a
  // resolution of 3000 comes down to 2000.
  int limit = ImageResolutionLimit(std::min(m_curWidth, m_curHeight));
  m_curResX = std::min(std::clamp(m_curResX, 1, 3599), limit);
  m_curResY = std::min(std::clamp(m_curResY, 1, 3599), limit);
  // Three sets are kept: m_newRes is edited, m_curRes is the base for percentages and can move in
  // ResolutionChanged, and m_initRes stays as it is here for the time Keep is switched on.
  m_newResX = m_initResX = m_curResX;
  m_newResY = m_initResY = m_curResY;
  CheckDlgButton(kIsKeep, m_keep ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(kIsResample, m_resample ? BST_CHECKED : BST_UNCHECKED);
  ::CheckRadioButton(m_hWnd, kIsPixels, kIsPercent, m_pixelUnits ? kIsPercent : kIsPixels);
  ::CheckRadioButton(m_hWnd, kIsCm, kIsPrintPercent, kIsCm + m_printUnits);
  SetText(kIsCurW, IsInt(m_curWidth));
  SetText(kIsCurH, IsInt(m_curHeight));
  ShowResampleState();
  ShowAll();
  // Set last, so that notifications sent while the controls are being filled do not reach the
  // change handlers or Validate.
  m_ready = 1;
  return TRUE;
}

// Handles the pixel fields, and the print fields while resampling, where a print length sets the
// pixel count: 2.5 inches at 300 per inch make 750 pixels. The field being typed in is not
// rewritten, which would disturb the typing; its counterpart and the linked side are.
void CImageSizeDlg::PixelChanged(int id) {
  bool width = id == kIsPixW || id == kIsPrintW;
  CString t;
  GetDlgItemText(id, t);
  int s = width ? m_curWidth : m_curHeight;
  long long v;
  if (id == kIsPixW || id == kIsPixH) {
    v = m_pixelUnits == 1 ? XformToInt(IsParseNumber(t) * s * 0.01 + 0.5) : IsParseInt(t);
  } else {
    double x = IsParseNumber(t);
    int r = width ? m_newResX : m_newResY;
    if (m_printUnits == 0) v = XformToInt(r * x * 0.39370078740157477 + 0.05);
    else if (m_printUnits == 1) v = XformToInt(r * x + 0.05);
    else v = XformToInt(x * s * 0.01 + 0.5);
  }
  // Half-typed or empty text lands here. The last good size stays in force until Validate deals
  // with the field.
  if (v < 1 || v > kIsMax) return;
  (width ? m_newWidth : m_newHeight) = int(v);
  if (id == kIsPixW || id == kIsPixH) ShowPrintField(width);
  else ShowPixelField(width);
  if (m_keep) {
    int other = Follow(int(v), width);
    int &o = width ? m_newHeight : m_newWidth;
    // If rounding leaves the linked side unchanged, its fields need no redraw.
    if (other != o) {
      o = other;
      ShowPixelField(!width);
      ShowPrintField(!width);
    }
  }
  ShowMemory();
}

void CImageSizeDlg::ResolutionChanged(int id) {
  bool horizontal = id == kIsResH;
  CString t;
  GetDlgItemText(id, t);
  long long r = IsParseInt(t);
  if (r < 1 || r > ResolutionLimitFor(horizontal)) return;
  (horizontal ? m_newResX : m_newResY) = int(r);
  // With percent as the print unit, the typed resolution also becomes the base that print
  // percentages are measured against.
  if (m_printUnits == 2) {
    (horizontal ? m_curResX : m_curResY) = int(r);
    if (m_keep) m_curResX = m_curResY = int(r);
  }
  // While resampling, the print length stays and the pixel count follows: 5 inches at a new
  // resolution of 200 make 1000 pixels. The length is read from the field's text, so it has the
  // precision shown there.
  if (m_resample && m_printUnits != 2) {
    CString p;
    GetDlgItemText(horizontal ? kIsPrintW : kIsPrintH, p);
    double inches = IsParseNumber(p) * (m_printUnits == 0 ? 0.39370078740157477 : 1.0);
    int v = std::clamp(XformToInt(inches * double(r) + 0.5), 1, kIsMax);
    (horizontal ? m_newWidth : m_newHeight) = v;
    ShowPixelField(horizontal);
  } else if (!m_resample && m_printUnits != 2) {
    ShowPrintField(horizontal);
  }
  if (m_keep) {
    (horizontal ? m_newResY : m_newResX) = int(r);
    ShowResolution(!horizontal);
    // With Keep on, the other axis has taken the same resolution. Resampling then derives its
    // pixel count from the leading side; otherwise its pixels are fixed and only its print length
    // changes.
    if (m_resample) {
      int &o = horizontal ? m_newHeight : m_newWidth;
      o = Follow(horizontal ? m_newWidth : m_newHeight, horizontal);
      ShowPixelField(!horizontal);
    } else {
      ShowPrintField(!horizontal);
    }
  }
  ShowMemory();
}

// Without resampling a print field sets the resolution of its axis: the value lies from 0.01
// to the side in the unit (percent: from the least that keeps 0.01 inch to the current
// resolution x 100). The live update measures the smaller side, the focus check the field's.
void CImageSizeDlg::PrintRange(bool width, bool ownSide, double *lo, double *hi) const {
  const int side = ownSide ? (width ? m_curWidth : m_curHeight) : std::min(m_curWidth, m_curHeight);
  *lo = 0.01;
  // The upper bounds are the lengths at which the resolution falls to 1: for a side of 300 pixels,
  // 300 inches or 762 cm. In percent with a current resolution of 72 the bound is 7200.
  if (m_printUnits == 0) *hi = side * 2.54;
  else if (m_printUnits == 1) *hi = side;
  else *lo = std::max(100.0 / std::max(side, 1), 0.01) + 0.005, *hi = (width ? m_curResX : m_curResY) * 100.0;
}

// The inverse of ShowPrintField without resampling: 600 pixels on 2 inches need 300 per inch, and
// 50 percent of a current 72 needs 144. A result of 0 means that no valid resolution exists, and
// callers then leave theirs alone.
int CImageSizeDlg::PrintResolution(bool width, double v) const {
  const int side = width ? m_curWidth : m_curHeight;
  const double c = m_printUnits == 0 ? side * 2.54 : m_printUnits == 1 ? double(side) : (width ? m_curResX : m_curResY) * 100.0;
  // Written as a negation so that a NaN is refused along with zero and negative values, before the
  // division.
  if (!(v > 0)) return 0;
  const long long r = XformToInt(c / v + 0.5);
  return r >= 1 && r <= kIsMax ? int(r) : 0;
}

// Used only without resampling, where a print length sets the resolution and the pixels stay. Keep
// copies the result to the other axis and redraws that axis's print length.
void CImageSizeDlg::PrintChanged(int id) {
  const bool width = id == kIsPrintW;
  CString t;
  GetDlgItemText(id, t);
  const double v = IsParseNumber(t);
  double lo, hi;
  PrintRange(width, false, &lo, &hi);
  // Also turns down a NaN, for which both comparisons are false.
  if (!(v >= lo && v <= hi)) return;
  const int r = PrintResolution(width, v);
  if (!r) return;
  (width ? m_newResX : m_newResY) = r;
  ShowResolution(width);
  if (m_keep) {
    (width ? m_newResY : m_newResX) = r;
    ShowResolution(!width);
    ShowPrintField(!width);
  }
  ShowMemory();
}

void CImageSizeDlg::Warn(const char *text, int id) {
  // Tells OnOK that a value was corrected, so that it does not close the dialog.
  m_warned = true;
  ::MessageBoxA(m_hWnd, text, "Image Size", MB_OK | MB_ICONWARNING);
  if (CWnd *w = GetDlgItem(id)) w->SetFocus();
}

void CImageSizeDlg::Validate(int id) {
  // The message box in Warn takes the focus from the field, which sends EN_KILLFOCUS and leads
  // back here. The flag stays set until the end, so one bad value does not bring up a second
  // warning.
  if (m_validating) return;
  m_validating = true;
  char msg[160];
  if (m_resample && (id == kIsPixW || id == kIsPixH || id == kIsPrintW || id == kIsPrintH)) {
    bool width = id == kIsPixW || id == kIsPrintW;
    CString t;
    GetDlgItemText(id, t);
    int s = width ? m_curWidth : m_curHeight;
    double x = IsParseNumber(t);
    bool pixel = id == kIsPixW || id == kIsPixH;
    bool percent = pixel ? m_pixelUnits == 1 : m_printUnits == 2;
    long long v;
    // The same conversions as in PixelChanged. The two must be changed together, or a value
    // accepted while typing could be refused on leaving the field.
    if (pixel) v = percent ? XformToInt(x * s * 0.01 + 0.5) : IsParseInt(t);
    else {
      int r = width ? m_newResX : m_newResY;
      v = m_printUnits == 0 ? XformToInt(r * x * 0.39370078740157477 + 0.05)
          : m_printUnits == 1 ? XformToInt(r * x + 0.05)
                              : XformToInt(x * s * 0.01 + 0.5);
    }
    if (v < 1 || v > kIsMax) {
      // The side goes to the nearer limit, the linked side follows if Keep is on, and all fields
      // are redrawn, so the bad text is replaced before the message appears.
      int c = int(std::clamp<long long>(v, 1, kIsMax));
      (width ? m_newWidth : m_newHeight) = c;
      if (m_keep) (width ? m_newHeight : m_newWidth) = Follow(c, width);
      ShowAll();
      auto split = [](double b, int *i, int *h) {
        *i = int(std::trunc(b));
        *h = int(std::trunc((b - *i) * 100));
      };
      double lo = 0.01, hi = kIsMax;
      // split cuts to hundredths, so the added 0.005 rounds the lower bound: a side of 600 gives
      // 0.1667 + 0.005 and shows 0.17. The upper bound is then 5000.00.
      if (percent) lo = std::max(100.0 / s, 0.01) + 0.005, hi = 3000000.0 / s;
      else if (!pixel) hi = (m_printUnits == 0 ? 76200.0 : 30000.0) / std::max(1, width ? m_newResX : m_newResY);
      if (pixel && !percent) {
        std::snprintf(msg, sizeof msg, "Please enter an integer between %i and %i.", 1, kIsMax);
      } else {
        int a, b, c2, d;
        split(lo, &a, &b);
        split(hi, &c2, &d);
        std::snprintf(msg, sizeof msg, "Please enter a number between %i.%02i and %i.%02i.", a, b, c2, d);
      }
      Warn(msg, id);
    }
  } else if (!m_resample && (id == kIsPrintW || id == kIsPrintH)) {
    const bool width = id == kIsPrintW;
    CString t;
    GetDlgItemText(id, t);
    const double v = IsParseNumber(t);
    double lo, hi;
    // Measured by the field's own side, unlike the live check in PrintChanged, which uses the
    // smaller side. A value can therefore be passed over while typing and still raise no warning
    // here.
    PrintRange(width, true, &lo, &hi);
    if (!(v >= lo && v <= hi)) {
      // the nearer bound, shown with two decimals cut to hundredths
      const double b = std::trunc((v > hi ? hi : lo) * 100) / 100;
      SetText(id, IsHundredths(b));
      // SetText keeps its change notification from being handled, so the resolution that belongs
      // to the corrected length has to be worked out here.
      if (const int r = PrintResolution(width, b)) {
        (width ? m_newResX : m_newResY) = r;
        ShowResolution(width);
        if (m_keep) {
          (width ? m_newResY : m_newResX) = r;
          ShowResolution(!width);
          ShowPrintField(!width);
        }
      }
      ShowMemory();
      auto split = [](double x, int *i, int *h) {
        *i = int(std::trunc(x));
        *h = int(std::trunc((x - *i) * 100));
      };
      int a, b2, c2, d;
      split(lo, &a, &b2);
      split(hi, &c2, &d);
      std::snprintf(msg, sizeof msg, "Please enter a number between %i.%02i and %i.%02i.", a, b2, c2, d);
      Warn(msg, id);
    }
  } else if (id == kIsResH || id == kIsResV) {
    bool horizontal = id == kIsResH;
    CString t;
    GetDlgItemText(id, t);
    long long r = IsParseInt(t);
    int limit = ResolutionLimitFor(horizontal);
    if (r < 1 || r > limit) {
      SetText(id, IsInt(std::clamp<long long>(r, 1, limit)));
      // Called directly because the SetText above does not lead to it; without this the members
      // would keep the last accepted resolution while the field shows the corrected one.
      ResolutionChanged(id);
      std::snprintf(msg, sizeof msg, "Please enter an integer between %i and %i.", 1, limit);
      Warn(msg, id);
    }
  }
  m_validating = false;
}

BOOL CImageSizeDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  int id = LOWORD(wParam), code = HIWORD(wParam);
  bool live = m_ready && !m_updating;
  if (code == EN_CHANGE) {
    if (live && !m_validating) {
      // Raised for the whole handler, so that the fields it rewrites do not start handlers of
      // their own.
      m_updating = true;
      if (id == kIsPixW || id == kIsPixH || ((id == kIsPrintW || id == kIsPrintH) && m_resample)) PixelChanged(id);
      else if (id == kIsPrintW || id == kIsPrintH) PrintChanged(id);
      else if (id == kIsResH || id == kIsResV) ResolutionChanged(id);
      m_updating = false;
    }
    return TRUE;
  }
  if (code == EN_KILLFOCUS) {
    if (m_ready) Validate(id);
    return TRUE;
  }
  if (code == CBN_SELCHANGE && id == kIsMethod) {
    if (m_ready) {
      int sel = int(SendDlgItemMessageA(m_hWnd, kIsMethod, CB_GETCURSEL, 0, 0));
      m_method = std::clamp(sel, 0, 3);
      if (CWinApp *app = AfxGetApp()) app->WriteProfileInt("ImageSize", "interpolation", m_method);
    }
    return TRUE;
  }
  // BN_CLICKED is 0, so the OK and Cancel commands sent for Enter and Esc come this way too. The
  // base class runs first and its result is returned at the end.
  if (code == BN_CLICKED && m_ready) {
    BOOL r = CMyModalDlg::OnCommand(wParam, lParam);
    if (id == kIsResample) {
      m_resample = IsDlgButtonChecked(kIsResample) == BST_CHECKED;
      // Switching resampling either way drops the edited pixel size and starts again from the
      // current one.
      m_newWidth = m_curWidth;
      m_newHeight = m_curHeight;
      // Fixed pixels bring back the limit of 0.01 inch, so resolutions chosen while resampling may
      // have to come down. With Keep on, the smaller side limits both axes.
      if (!m_resample) {
        if (m_keep) {
          int l = ImageResolutionLimit(std::min(m_newWidth, m_newHeight));
          m_newResX = std::min(m_newResX, l);
          m_newResY = std::min(m_newResY, l);
        } else {
          m_newResX = std::min(m_newResX, ImageResolutionLimit(m_newWidth));
          m_newResY = std::min(m_newResY, ImageResolutionLimit(m_newHeight));
        }
      }
      ShowResampleState();
      ShowAll();
    } else if (id == kIsKeep) {
      m_keep = IsDlgButtonChecked(kIsKeep) == BST_CHECKED;
      // Linking starts from the current size and the initial resolutions, since separately edited
      // sides may no longer be in proportion. Switching Keep off leaves the values alone.
      if (m_keep) {
        m_newWidth = m_curWidth;
        m_newHeight = m_curHeight;
        m_newResX = m_initResX;
        m_newResY = m_initResY;
        ShowAll();
      }
    } else if (id == kIsPixels || id == kIsPercent) {
      // A change of units alters only how the stored size is shown, not the size itself.
      m_pixelUnits = id == kIsPercent;
      ShowPixelField(true);
      ShowPixelField(false);
    } else if (id >= kIsCm && id <= kIsPrintPercent) {
      m_printUnits = id - kIsCm;
      ShowPrintField(true);
      ShowPrintField(false);
    }
    return r;
  }
  return CMyModalDlg::OnCommand(wParam, lParam);
}

void CImageSizeDlg::OnOK() {
  // Enter in a field takes its value as leaving the field would: a value out of range is put
  // into the range with the warning, and the dialog stays, showing the size it will make
  if (m_ready) {
    // Enter triggers OK without moving the focus, so the field has had no EN_KILLFOCUS and its
    // text may still be unchecked.
    HWND focus = ::GetFocus();
    m_warned = false;
    if (focus && ::IsChild(m_hWnd, focus)) Validate(::GetDlgCtrlID(focus));
    if (m_warned) return;
  }
  // Every result within its limits, the linked dimension included, whatever the fields hold.
  m_newWidth = std::clamp(m_resample ? m_newWidth : m_curWidth, 1, kIsMax);
  m_newHeight = std::clamp(m_resample ? m_newHeight : m_curHeight, 1, kIsMax);
  // Taken after the sizes are settled, because without resampling the resolution limit depends on
  // the final side.
  int lx = m_resample ? kIsMax : ImageResolutionLimit(m_newWidth);
  int ly = m_resample ? kIsMax : ImageResolutionLimit(m_newHeight);
  m_newResX = std::clamp(m_newResX, 1, lx);
  m_newResY = std::clamp(m_newResY, 1, ly);
  // settled: the field that has the focus is not checked again as the dialog goes (text that
  // is no number would warn after the dialog had closed and make the picture 1 pixel wide)
  m_ready = 0;
  CMyModalDlg::OnOK();
}

void CImageSizeDlg::OnCancel() {
  m_ready = 0;  // nothing is checked any more: the caller keeps its values
  CMyModalDlg::OnCancel();
}
