// Program-wide options: read once at start-up, written back at shut-down, each key clamped
// to what its dialog allows.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <lvex40doc.h>

#include "docopen.h"
#include "shell.h"

namespace {

// Moves the application's option fields between memory and the settings file, and hands the colour
// management settings on to what draws with them. LoadOptions fills the fields and brings most
// values into range on the way in; SaveOptions writes the same keys back nearly as they stand, so
// a changed key, scale or unit word must change in both. Units live in memory as an index into
// this table but are stored as words, which makes the order of the entries part of the contract
// with ClampGridStep's cases.
const char *const kUnits[4] = {"cm", "inches", "pixels", "points"};

// Unit words are compared exactly (case matters); anything else is pixels.
int UnitCode(const CString &word) {
  for (int k = 0; k < 4; ++k)
    if (strcmp(word, kUnits[k]) == 0) return k;
  // The fallback is the index of "pixels" itself, so "Inches" with a capital and a missing word
  // both give 2.
  return 2;
}
// Just the codes 0, 1 and 3 index the table, so a code out of range writes "pixels" instead of
// reading past the end.
const char *UnitWord(int code) { return code == 0 || code == 1 || code == 3 ? kUnits[code] : "pixels"; }

// Needs lo <= hi; callers whose limits come from screen metrics see to that themselves.
int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
int Flag(UINT v) { return v != 0; }

}  // namespace

// The gridline spacing held to what the Guides and Grid page allows for its unit.
double ClampGridStep(int unit, double step) {
  // A NaN fails every comparison and would slip through the limits below, so it is caught first.
  if (!std::isfinite(step)) return 50.0;
  switch (unit) {
    case 0: return step < 0.1 ? 1.0 : step > 10000 ? 10000 : step;
    case 1: return step < 0.0625 ? 0.0625 : step > 1000 ? 1000 : step;
    case 3: return step < 1 ? 1 : step > 1000 ? 1000 : step;
    // Pixels and unknown codes get whole steps: 12.7 becomes 12. The lower limit is tested before
    // rounding down, so the result is never 0.
    default: return step < 1 ? 1 : step > 1000 ? 1000 : std::floor(step);
  }
}

void CLvex40App::LoadOptions() {
  auto I = [this](const char *s, const char *k, int d) { return int(GetProfileInt(s, k, d)); };
  m_animationSpeed = Clamp(I("LoadOptions", "AnimationSpeed", 3), 0, 3);
  m_showProgress = Flag(I("LoadOptions", "ShowProgressIndicator", 1));
  m_notUseDDB = Flag(I("LoadOptions", "NotUseDDB", 0));
  m_paintOnIcon = Flag(I("LoadOptions", "PaintOnIcon", 1));
  m_frameMaximized = Flag(I("LoadOptions", "FrameMaximized", 0));
  int W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);
  int MW = GetSystemMetrics(SM_CXMIN), MH = GetSystemMetrics(SM_CYMIN);
  // The cast keeps the low 16 bits with their sign: a stored 65516 reads as -20, which the clamp
  // then moves to 0.
  int x = short(I("LoadOptions", "FrameX", 24)), y = short(I("LoadOptions", "FrameY", 24));
  int w = short(I("LoadOptions", "FrameW", W - 50)), h = short(I("LoadOptions", "FrameH", H - 50));
  // Leaves room for a window of minimum size: with a screen 1920 wide and a minimum of 136, x is
  // at most 1784. A screen narrower than the minimum would turn the range round, hence the 0.
  x = W - MW < 0 ? 0 : Clamp(x, 0, W - MW);
  y = H - MH < 0 ? 0 : Clamp(y, 0, H - MH);
  // std::max keeps the upper limit from falling below the minimum on a very small screen.
  w = Clamp(w, MW, std::max(MW, W));
  h = Clamp(h, MH, std::max(MH, H));
  // a frame saved on a larger screen is brought whole onto this one: moved left and up as
  // far as it must, made smaller only where it still reaches past the edge
  x = LvKeepOnScreen(x, &w, W, MW);
  y = LvKeepOnScreen(y, &h, H, MH);
  // Built last, because the calls above may still change position and size. The rectangle holds
  // edges, so SaveOptions subtracts to get the width and height back.
  m_frameRect = {x, y, x + w, y + h};
  m_gammaR = Clamp(I("LoadOptions", "GammaR", 100), 1, 1000);
  m_gammaG = Clamp(I("LoadOptions", "GammaG", 100), 1, 1000);
  m_gammaB = Clamp(I("LoadOptions", "GammaB", 100), 1, 1000);
  m_drawingPin = Flag(I("PinState", "DrawingPinPressed", 0));
  m_limitBackup = Flag(I("LoadOptions", "LimitBackup", 1));
  m_createBackup = std::min(I("LoadOptions", "CreateBackup", 10), 100);  // 0 or less: no undo backups
  m_detailedError = Flag(I("LoadOptions", "DetailedErrorStatus", 0));
  m_intersectLevel = I("LoadOptions", "IntersectLevel", 50);
  m_alignSelection = Flag(I("LoadOptions", "AlignSelectionToLayer", 0));
  m_rulersShow = Flag(I("Rulers", "show", 0));
  m_rulersUnits = UnitCode(GetProfileString("Rulers", "units", "pixels"));
  m_guidesShow = Flag(I("Guides", "show", 0));
  m_guidesSnap = Flag(I("Guides", "snap", 1));
  m_guidesLocked = Flag(I("Guides", "locked", 0));
  // The mask clears the top byte, leaving blue, green and red: the default is red 0x26, green
  // 0x84, blue 0xFB.
  m_guidesColor = COLORREF(I("Guides", "color", 0xFB8426)) & 0xFFFFFF;
  m_guidesStyle = Clamp(I("Guides", "style", 0), 0, 1);
  m_gridShow = Flag(I("Grid", "show", 0));
  m_gridSnap = Flag(I("Grid", "snap", 1));
  m_gridColor = COLORREF(I("Grid", "color", 0x838383)) & 0xFFFFFF;
  m_gridStyle = Clamp(I("Grid", "style", 1), 0, 2);
  m_gridUnit = UnitCode(GetProfileString("Grid", "unit", "pixels"));
  // The step is stored in hundred-thousandths, so 5000000 means 50. The unit must be read before
  // it, since the limits depend on the unit.
  m_gridStep = ClampGridStep(m_gridUnit, I("Grid", "step", 5000000) * 0.00001);
  m_gridSubdiv = Clamp(I("Grid", "subdiv", 5), 1, 100);
  m_tabletEnable = Flag(I("Tablet", "enable", 0));
  m_tabletVarySize = Flag(I("Tablet", "vary_size", 1));
  m_tabletVaryOpacity = Flag(I("Tablet", "vary_opacity", 1));
  m_memoryPercent = BYTE(I("Memory", "Percent", 50));
  // Despite the key's name, a stored 1 means off; SaveOptions writes it in the same sense.
  m_cms.off = Flag(I("ColorManagement", "enable", 1));
  m_cms.proofing = Flag(I("ColorManagement", "enable_proofing", 0));
  // Accepts one of four single values; a combination such as 3 falls back to 4.
  auto intent = [](int v) { return v == 1 || v == 2 || v == 4 || v == 8 ? v : 4; };
  m_cms.renderIntent = intent(I("ColorManagement", "render_intent", 4));
  m_cms.proofIntent = intent(I("ColorManagement", "proofing_intent", 4));
  // stored profiles replace the system defaults
  snprintf(m_cms.monitor, sizeof m_cms.monitor, "%s",
           (LPCSTR)GetProfileString("ColorManagement", "monitor", m_cms.monitor));
  // The present text is the default, so m_cms must hold the system profiles before loading. A
  // longer path is cut to the array and still terminated.
  snprintf(m_cms.target, sizeof m_cms.target, "%s",
           (LPCSTR)GetProfileString("ColorManagement", "target", m_cms.target));
  // Must follow the read of the stored flag, which it overrides.
  if (!cms::IsICMAvailable()) m_cms.off = 1;
  m_smallButtons = Flag(I("TOOLBARS", "SMALLBUTTONS", 1));
  m_slicesShow = Flag(I("SLICES", "SHOW", 0));
}

void CLvex40App::SaveOptions() {
  auto W = [this](const char *s, const char *k, int v) { WriteProfileInt(s, k, v); };
  W("LoadOptions", "AnimationSpeed", m_animationSpeed);
  W("LoadOptions", "ShowProgressIndicator", m_showProgress);
  W("LoadOptions", "NotUseDDB", m_notUseDDB);
  W("LoadOptions", "PaintOnIcon", m_paintOnIcon);
  W("LoadOptions", "FrameMaximized", m_frameMaximized);
  W("LoadOptions", "FrameX", m_frameRect.left);
  W("LoadOptions", "FrameY", m_frameRect.top);
  W("LoadOptions", "FrameW", m_frameRect.right - m_frameRect.left);
  W("LoadOptions", "FrameH", m_frameRect.bottom - m_frameRect.top);
  W("LoadOptions", "GammaR", m_gammaR);
  W("LoadOptions", "GammaG", m_gammaG);
  W("LoadOptions", "GammaB", m_gammaB);
  W("PinState", "DrawingPinPressed", m_drawingPin);
  W("LoadOptions", "LimitBackup", m_limitBackup);
  W("LoadOptions", "CreateBackup", m_createBackup);
  W("LoadOptions", "DetailedErrorStatus", m_detailedError);
  W("LoadOptions", "IntersectLevel", m_intersectLevel);
  W("LoadOptions", "AlignSelectionToLayer", m_alignSelection);
  W("Rulers", "show", m_rulersShow);
  WriteProfileString("Rulers", "units", UnitWord(m_rulersUnits));
  W("Guides", "show", m_guidesShow);
  W("Guides", "snap", m_guidesSnap);
  W("Guides", "locked", m_guidesLocked);
  W("Guides", "color", int(m_guidesColor));
  W("Guides", "style", m_guidesStyle);
  W("Grid", "show", m_gridShow);
  W("Grid", "snap", m_gridSnap);
  W("Grid", "color", int(m_gridColor));
  W("Grid", "style", m_gridStyle);
  WriteProfileString("Grid", "unit", UnitWord(m_gridUnit));
  double step = m_gridStep * 100000;
  // Converting a double outside int's range is undefined, so such a step is stored as the default
  // 50. A step of 12.5 is written as 1250000.
  W("Grid", "step", std::isfinite(step) && std::fabs(step) < 2147483647.0 ? int(step) : 5000000);
  W("Grid", "subdiv", m_gridSubdiv);
  W("Tablet", "enable", m_tabletEnable);
  W("Tablet", "vary_size", m_tabletVarySize);
  W("Tablet", "vary_opacity", m_tabletVaryOpacity);
  W("Memory", "Percent", m_memoryPercent);
  W("ColorManagement", "enable", m_cms.off);
  W("ColorManagement", "enable_proofing", m_cms.proofing);
  W("ColorManagement", "render_intent", m_cms.renderIntent);
  W("ColorManagement", "proofing_intent", m_cms.proofIntent);
  WriteProfileString("ColorManagement", "monitor", m_cms.monitor);
  WriteProfileString("ColorManagement", "target", m_cms.target);
  W("TOOLBARS", "SMALLBUTTONS", m_smallButtons);
  W("SLICES", "SHOW", m_slicesShow);
}

void CLvex40App::ApplyColorManagement() {
  if (!cms::IsICMAvailable()) return;
  for (CLvex40Doc *d : docwin::Documents()) d->RedrawAllViews();  // every view takes the settings
  if (m_mainFrame) m_mainFrame->UpdateNavigator();                   // and the Navigator's picture
  CtlColorManagement rec = {};
  rec.tag = 0x49434D02;
  rec.off = DWORD(m_cms.off);
  rec.proofing = DWORD(m_cms.proofing);
  // Copies the record's full array size, not up to the terminator, so the arrays in m_cms must be
  // at least as large as the record's.
  memcpy(rec.monitor, m_cms.monitor, sizeof rec.monitor);
  memcpy(rec.target, m_cms.target, sizeof rec.target);
  // Ends both paths even if the copied bytes fill their arrays.
  rec.monitor[259] = rec.target[259] = 0;
  rec.renderIntent = DWORD(m_cms.renderIntent);
  rec.proofIntent = DWORD(m_cms.proofIntent);
  cms::SendControlLibraryRecord(&rec);
  // A null monitor stands for management off and a null target for no proofing; the two flags are
  // tested independently.
  LVSetupICMSelColorWindow(&m_site, INT_PTR(m_cms.off ? nullptr : m_cms.monitor),
                           INT_PTR(m_cms.proofing ? m_cms.target : nullptr), m_cms.renderIntent, m_cms.proofIntent);
}
