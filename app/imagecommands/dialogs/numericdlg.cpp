// "Numeric Transform": the parts of a transform entered as numbers, with units, proportions
// kept on request, and every entry remembered in the settings (after OK and Cancel alike).
#include <cmath>

#include "xformdialogs.h"

// Lets the user type a position, size, skew and angle, and afterwards gives them to the caller as
// pixel offsets, pixel sizes, skew corners and an angle. Each length is kept in the unit its combo
// shows; ToPixels and FromPixels convert it with the display resolution read in OnInitDialog and
// the sides of m_object, which must therefore be set before the dialog opens. Typing reaches the
// members through UpdateData in OnCommand, while m_ready and m_refilling keep the dialog's own
// writes from being taken for typing. Settings are loaded in OnInitDialog and stored by the
// destructor.
void LvImageCommandResources();

namespace {

const char kNumericSection[] = "Numeric Transform";

enum {
  kNtX = 1062,
  kNtY = 1063,
  kNtXUnit = 1258,
  kNtYUnit = 1259,
  kNtWidth = 1260,
  kNtHeight = 1261,
  kNtHeightUnit = 1262,
  kNtWidthUnit = 1263,
  kNtProportions = 1264,
  kNtSkewOn = 1265,
  kNtPositionOn = 1266,
  kNtScaleOn = 1267,
  kNtHorizontal = 1268,
  kNtVertical = 1269,
  kNtRotateOn = 1270,
  kNtRelative = 1271,
  kNtAngle = 1132,
};

int NtInt(const char *key, int def) {
  CWinApp *app = AfxGetApp();
  return app ? int(app->GetProfileInt(kNumericSection, key, def)) : def;
}
void NtWrite(const char *key, int value) {
  if (CWinApp *app = AfxGetApp()) app->WriteProfileInt(kNumericSection, key, value);
}
// Tenths kept as integers, cut toward zero; out-of-range values saturate.
int NtTenths(double v) {
  // For example 12.37 becomes 123, which OnInitDialog reads back as 12.3.
  double t = std::trunc(v * 10);
  // Only NaN differs from itself. It has to be caught here, since fmin ignores a NaN operand and
  // the result would be 2147483647.
  if (!(t == t)) return 0;
  return int(std::fmax(-2147483647.0, std::fmin(2147483647.0, t)));
}

}  // namespace

CNumericTransform::CNumericTransform() : CMyModalDlg(780) { LvImageCommandResources(); }

CNumericTransform::~CNumericTransform() {
  // A dialog that was never shown has loaded nothing, and saving its members would overwrite the
  // stored settings.
  if (!m_opened) return;
  NtWrite("Position", m_positionOn);
  NtWrite("X", NtTenths(m_x));
  NtWrite("Y", NtTenths(m_y));
  NtWrite("X_UNIT", m_xUnit);
  NtWrite("Y_UNIT", m_yUnit);
  NtWrite("Relative", m_relative);
  NtWrite("Scale", m_scaleOn);
  NtWrite("Width", NtTenths(m_width));
  NtWrite("Height", NtTenths(m_height));
  NtWrite("Width_UNIT", m_widthUnit);
  NtWrite("Height_UNIT", m_heightUnit);
  NtWrite("Proportions", m_keepProportions);
  NtWrite("Skew", m_skewOn);
  NtWrite("HOR", NtTenths(m_horizontal));
  NtWrite("VER", NtTenths(m_vertical));
  NtWrite("Rotate", m_rotateOn);
  NtWrite("angle", NtTenths(m_angle));
}

// Units are 0 pixels, 1 inches, 2 centimetres and 3 percent of the object's side in that
// direction. At 96 dpi, 2.54 cm gives 96 pixels; 50 percent of a 640 pixel width gives 320.
double CNumericTransform::ToPixels(double value, int unit, int horizontal) const {
  // The low word holds the horizontal resolution and the high word the vertical one, as packed in
  // OnInitDialog.
  double dpi = horizontal ? LOWORD(m_displayDpi) : HIWORD(m_displayDpi);
  switch (unit) {
    case 1: return value * dpi;
    case 2: return value * dpi * 0.39370078740157477;
    case 3: return value * double(horizontal ? m_object.right - m_object.left : m_object.bottom - m_object.top) * 0.01;
    default: return value;
  }
}

// The inverse of ToPixels, with the same unit numbers. Percent divides by the object's side, so
// that side must not be 0.
double CNumericTransform::FromPixels(double pixels, int unit, int horizontal) const {
  double dpi = horizontal ? LOWORD(m_displayDpi) : HIWORD(m_displayDpi);
  switch (unit) {
    case 1: return pixels / dpi;
    case 2: return pixels / dpi * 2.54;
    case 3: return pixels * 100 / double(horizontal ? m_object.right - m_object.left : m_object.bottom - m_object.top);
    default: return pixels;
  }
}

POINT CNumericTransform::GetOffset(const RECT &rect) const {
  POINT p{LONG(XformToInt(ToPixels(m_x, m_xUnit, 1) + 0.5)), LONG(XformToInt(ToPixels(m_y, m_yUnit, 0) + 0.5))};
  // An absolute position becomes a displacement from the rectangle's corner: 100 pixels against a
  // left edge of 30 gives 70. A relative entry already is a displacement.
  if (!m_relative) {
    p.x -= rect.left;
    p.y -= rect.top;
  }
  return p;
}

// Either pointer may be null when only one side is wanted.
void CNumericTransform::GetSize(int *width, int *height) const {
  if (width) *width = XformToInt(ToPixels(m_width, m_widthUnit, 1) + 0.5);
  if (height) *height = XformToInt(ToPixels(m_height, m_heightUnit, 0) + 0.5);
}

void CNumericTransform::GetSkewOffsets(int width, int height, XFORMQUAD *quad) const {
  ComputeSkewCorners(m_horizontal, m_vertical, width, height, quad);
}

// The angle is held in degrees; a nonzero argument multiplies it by pi/180, so 90 gives about
// 1.5708.
double CNumericTransform::GetAngle(int radians) const { return radians ? m_angle * 0.017453292519943295 : m_angle; }

void CNumericTransform::Refill() {
  // Writing the edits raises EN_CHANGE for them. Without this flag OnCommand would read the dialog
  // back while only some of its fields were filled.
  m_refilling = true;
  UpdateData(FALSE);
  m_refilling = false;
}

void CNumericTransform::EnableGroups() {
  const struct {
    int on;
    // Shorter groups leave the remaining ids 0, and the loop skips those.
    int ids[5];
  } groups[] = {{m_positionOn, {kNtX, kNtY, kNtXUnit, kNtYUnit, kNtRelative}},
                {m_scaleOn, {kNtWidth, kNtHeight, kNtWidthUnit, kNtHeightUnit, kNtProportions}},
                {m_skewOn, {kNtHorizontal, kNtVertical}},
                {m_rotateOn, {kNtAngle}}};
  for (const auto &g : groups)
    for (int id : g.ids)
      if (id)
        if (CWnd *w = GetDlgItem(id)) w->EnableWindow(g.on != 0);
}

// The dimension that does not lead, from the one that does, in proportion to the object.
void CNumericTransform::Follow(bool widthLeads) {
  double W = m_object.right - m_object.left, H = m_object.bottom - m_object.top;
  // An object without width or height has no proportion and would be divided by, so both fields
  // stay as typed.
  if (W == 0 || H == 0) return;
  // Going through pixels lets the two fields use different units. For a 200 by 100 object, a width
  // of 50 percent is 100 pixels, so the height is 50 pixels, again 50 percent.
  if (widthLeads)
    m_height = FromPixels(ToPixels(m_width, m_widthUnit, 1) * H / W, m_heightUnit, 0);
  else
    m_width = FromPixels(ToPixels(m_height, m_heightUnit, 0) * W / H, m_widthUnit, 1);
}

BOOL CNumericTransform::OnInitDialog() {
  CMyModalDlg::OnInitDialog();
  m_opened = true;
  HDC dc = ::GetDC(nullptr);
  int dx = dc ? GetDeviceCaps(dc, LOGPIXELSX) : 96, dy = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc) ::ReleaseDC(nullptr, dc);
  if (dx <= 0) dx = 96;
  if (dy <= 0) dy = 96;
  // Must be set before the FromPixels calls below, which divide by it; the fallbacks to 96 keep
  // both halves above zero.
  m_displayDpi = DWORD(MAKELONG(WORD(dx), WORD(dy)));
  // A stored unit outside the combo's list falls back to 0, pixels.
  auto unit = [](int v, int n) { return v >= 0 && v < n ? v : 0; };
  m_positionOn = NtInt("Position", 1);
  m_x = NtInt("X", 0) * 0.1;
  m_y = NtInt("Y", 0) * 0.1;
  // Positions have three units, without percent; sizes have four.
  m_xUnit = unit(NtInt("X_UNIT", 0), 3);
  m_yUnit = unit(NtInt("Y_UNIT", 0), 3);
  m_relative = NtInt("Relative", 0);
  m_scaleOn = NtInt("Scale", 1);
  // Stored as tenths: the default 1000 is 100.0, which with the default unit 3 means full size.
  m_width = NtInt("Width", 1000) * 0.1;
  m_height = NtInt("Height", 1000) * 0.1;
  m_widthUnit = unit(NtInt("Width_UNIT", 3), 4);
  m_heightUnit = unit(NtInt("Height_UNIT", 3), 4);
  m_keepProportions = NtInt("Proportions", 0);
  m_skewOn = NtInt("Skew", 1);
  m_horizontal = NtInt("HOR", 0) * 0.1;
  m_vertical = NtInt("VER", 0) * 0.1;
  m_rotateOn = NtInt("Rotate", 1);
  m_angle = NtInt("angle", 0) * 0.1;
  int W = m_object.right - m_object.left, H = m_object.bottom - m_object.top;
  // A stored size is reused only when both units are percent. Otherwise both fields start from
  // this object's own size: 192 pixels at 96 dpi shows as 2 inches, and a side in percent as 100.
  if (!(m_widthUnit == 3 && m_heightUnit == 3)) {
    m_width = FromPixels(W, m_widthUnit, 1);
    m_height = FromPixels(H, m_heightUnit, 0);
  }
  // Until the user types a size, the longer side leads; equal sides let the height lead.
  m_widthLeads = W > H ? 1 : 0;
  // The order is fixed: a combo's index is the unit number that ToPixels and FromPixels switch on.
  const char *units[] = {"pixels", "inches", "cm", "percent"};
  const int combos[] = {kNtXUnit, kNtYUnit, kNtWidthUnit, kNtHeightUnit};
  for (int k = 0; k < 4; ++k)
    for (int u = 0; u < (k < 2 ? 3 : 4); ++u) SendDlgItemMessageA(m_hWnd, combos[k], CB_ADDSTRING, 0, LPARAM(units[u]));
  EnableGroups();
  // Comes after the combos are filled, since DDX_CBIndex can select only entries that exist.
  Refill();
  m_ready = 1;
  return TRUE;
}

// When reading, a field that fails ends the exchange there: members listed before it already have
// their new values, those after it keep the old ones. Each range check must stay right behind the
// DDX_Text it belongs to.
void CNumericTransform::DoDataExchange(CDataExchange *dx) {
  DDX_Check(dx, kNtPositionOn, m_positionOn);
  DDX_Check(dx, kNtRelative, m_relative);
  DDX_Text(dx, kNtX, m_x);
  DDX_Text(dx, kNtY, m_y);
  DDX_CBIndex(dx, kNtXUnit, m_xUnit);
  DDX_CBIndex(dx, kNtYUnit, m_yUnit);
  DDX_Check(dx, kNtScaleOn, m_scaleOn);
  DDX_Check(dx, kNtProportions, m_keepProportions);
  DDX_Text(dx, kNtWidth, m_width);
  DDX_Text(dx, kNtHeight, m_height);
  DDX_CBIndex(dx, kNtWidthUnit, m_widthUnit);
  DDX_CBIndex(dx, kNtHeightUnit, m_heightUnit);
  DDX_Check(dx, kNtSkewOn, m_skewOn);
  DDX_Text(dx, kNtHorizontal, m_horizontal);
  DDV_MinMaxDouble(dx, m_horizontal, -89.9, 89.9);
  DDX_Text(dx, kNtVertical, m_vertical);
  DDV_MinMaxDouble(dx, m_vertical, -89.9, 89.9);
  DDX_Check(dx, kNtRotateOn, m_rotateOn);
  DDX_Text(dx, kNtAngle, m_angle);
}

BOOL CNumericTransform::OnCommand(WPARAM wParam, LPARAM lParam) {
  int id = LOWORD(wParam), code = HIWORD(wParam);
  bool live = m_ready && !m_refilling;
  if (code == EN_CHANGE) {
    // Changes made while the dialog is being set up or refilled are not typing and are dropped.
    if (!live) return TRUE;
    switch (id) {
      case kNtX:
      case kNtY:
      case kNtHorizontal:
      case kNtVertical: UpdateData(TRUE); return TRUE;
      case kNtWidth:
      case kNtHeight:
        UpdateData(TRUE);
        // Remembers which side was typed last, so that a later click on the proportions box knows
        // which one to keep.
        m_widthLeads = id == kNtWidth;
        if (m_keepProportions) {
          Follow(id == kNtWidth);
          Refill();
        }
        return TRUE;
      default: break;
    }
  }
  if (code == CBN_SELCHANGE && live &&
      (id == kNtXUnit || id == kNtYUnit || id == kNtWidthUnit || id == kNtHeightUnit)) {
    double *value = id == kNtXUnit ? &m_x : id == kNtYUnit ? &m_y : id == kNtWidthUnit ? &m_width : &m_height;
    int *unit = id == kNtXUnit ? &m_xUnit : id == kNtYUnit ? &m_yUnit : id == kNtWidthUnit ? &m_widthUnit : &m_heightUnit;
    int horizontal = id == kNtXUnit || id == kNtWidthUnit;
    // Has to be worked out before UpdateData replaces *unit with the new choice. One inch at 96
    // dpi is 96 pixels here, and changing to centimetres then shows 2.54.
    double px = ToPixels(*value, *unit, horizontal);
    UpdateData(TRUE);
    *value = FromPixels(px, *unit, horizontal);
    Refill();
    return TRUE;
  }
  if (code == BN_CLICKED) {
    BOOL r = CMyModalDlg::OnCommand(wParam, lParam);
    if (id == kNtProportions && live) {
      UpdateData(TRUE);
      // Recomputes the side that does not lead at once, without waiting for the next typed size.
      Follow(m_widthLeads != 0);
      Refill();
    } else if (id == kNtPositionOn || id == kNtScaleOn || id == kNtSkewOn || id == kNtRotateOn) {
      // The check box members must be current before EnableGroups reads them.
      UpdateData(TRUE);
      EnableGroups();
    }
    return r;
  }
  return CMyModalDlg::OnCommand(wParam, lParam);
}

void CNumericTransform::OnOK() {
  // A field that fails its exchange or range check keeps the dialog open.
  if (!UpdateData(TRUE)) return;
  CMyModalDlg::OnOK();
}
