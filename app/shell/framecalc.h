// The main window's arithmetic, kept apart from its windows so that it can be checked by
// itself: status pane widths, image window titles, ruler ticks and hit tests, the scroll
// view's bar decision, the splash window's dismissing input, the remembered scanner
// devices, the customisation categories and names, and the menu pictograms' geometry.
#pragma once

#include <windows.h>

#include <zelkoscroll.h>  // the scroll view's bar decision

#include <string>
#include <vector>

namespace framecalc {

// Status panes of a frame whose client area is W wide; T is the width of " (99999,99999) ".
void StatusPaneWidths(int W, int T, int out[3]);

// 100 / |ratio| rounded half up (ratio: image units per window unit); -1 for a ratio of 0.
int ZoomPercent(double ratio);

// An image window's title: name, "*" when modified, " (WxH)", " Z%", " [layer]", " : n",
// then the frame's own title text.
struct TitleParts {
  bool haveDocument = false;
  std::string name;
  bool modified = false;
  int width = 0, height = 0;
  double zoomRatio = 1.0;
  std::string layer;  // empty: no layers or an unnamed layer
  int window = 0;
  std::string own;
};
std::string ImageWindowTitle(const TitleParts &p);

// ---- rulers -------------------------------------------------------------------------------
enum RulerUnits { kCentimetres = 0, kInches = 1, kPixels = 2, kPoints = 3 };
// The options' ruler unit name as a code ("cm" 0, "inches" 1, "points" 3, anything else 2).
int RulerUnitsFromName(const char *name);
struct RulerGeometry {
  int units = kPixels;
  int resolution = 96;  // dots per inch along the strip
  double scale = 1.0;   // image pixels per window pixel
  int origin = 0;       // ruler zero in image pixels
  int scroll = 0;       // the view's scroll position (negative while centred)
  int start = 15;       // A: where the view's area begins on the strip
  int view = 0;         // V: the view's client extent
  int image = 0;        // the image's extent in image pixels
  int length = 0;       // the strip's length (ticks are made from `start` up to it)
  int textHeight = 12;
};
struct RulerTick {
  int pos;     // on the strip
  int length;  // 15 for a numbered tick
  bool numbered;
  int value;        // label value of a numbered tick (centimetres, inches, points, pixels)
  bool halfLabel;   // a "%i.5" label beside the tick (centimetres only)
};
// Pixels per unit and the numbered and minor ticks of a strip.
double RulerPixelsPerUnit(int units, int resolution, double scale);
std::vector<RulerTick> RulerTicks(const RulerGeometry &g);
// The image's visible extent on the strip: [first, first + count).
void RulerVisibleExtent(const RulerGeometry &g, int *first, int *count);
int RoundNumber(int n);
// 2 corner box, 0 top strip, 1 left strip, 3 elsewhere.
int RulerHitTest(int x, int y, int thickness, int width, int height);

// ---- splash ------------------------------------------------------------------------------
bool SplashDismisses(UINT message);

// ---- scanner devices -----------------------------------------------------------------------
// The remembered devices: stored names that equal an available source exactly, in key order;
// the default source alone when no key held a name; nothing without sources.
std::vector<std::string> InitialTwainDevices(const std::vector<std::string> &sources,
                                             const std::vector<std::string> &stored, const std::string &defaultSource);

// ---- toolbar customisation -----------------------------------------------------------------
// The category (its string id) of a registered tool by its group's menu prefix.
UINT CustomizeCategory(const char *groupName);
// The command whose menu text names a command (itself when it borrows none).
UINT NameSourceCommand(UINT command);
// A fixed name's string id for 33136, 40030 and 57669; 0 otherwise.
UINT FixedNameString(UINT command);
// A menu text as a display name: cut before "." and tab, "&" removed.
std::string CustomizeDisplayName(const std::string &menuText);

// ---- menu pictograms -----------------------------------------------------------------------
struct Pictogram {
  bool horizontal = true;  // guide lines along y = at[k] (else x = at[k])
  int lines = 1;
  int at[2] = {};
  RECT grey{}, white{};
};
bool MenuPictogram(UINT command, int w, int h, Pictogram *out);
// The twelve decorated commands, in the table's order.
extern const UINT kPictogramCommands[12];

}  // namespace framecalc
