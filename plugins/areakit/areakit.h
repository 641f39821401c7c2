// areakit: the selection-area tools under which every effect runs. Each tool keeps the
// effect in its data block, follows the active image window and its selection, fills the
// effect's standard parameters and runs it on Apply (in place, growing the layer, or into a
// floating result placed by the insert tool).
#pragma once

#include <hostapi.h>
#include <hostsel.h>

#include <cstddef>

namespace area {

// The tools' own numbers.
enum Kind { kRect = 0, kText = 1, kEllipse = 2, kWhole = 3, kLine = 4, kPoly = 5, kWand = 7, kGlobal = 9 };

// state bits
enum : DWORD { kRunning = 1, kIncompatible = 4, kActive = 8, kTerminated = 16 };

// The edge style (style kind 2) as the module reads it.
struct EdgeStyle {
  int smooth;
  int insertMode;  // 0 .. 10
  int relative;
  int absolute;  // 1: width in pixels from `pixels`
  int index;     // 0 .. 3
  WORD pixels[4], percentOfSize[4], percentOfMax[4];
};
static_assert(sizeof(EdgeStyle) == 44);

// The view's painting record of this tool's selection.
struct PaintState {
  int which;  // 0 the previous fragment, 1..3 the current one, 4 none chosen
  int inverted;
};

// The instance data block of every area tool (zeroed by the host). The first three fields
// are the parameters -32 (and 1), -10 and -24.
struct AreaData {
  LVTOOLINSTANCE *effect;
  LVTOOLWND *paneHost;
  int aspect;
  LVSITE *site;
  LVTOOLINSTANCE *self;
  int fragmentType;
  int kind;
  LVPANEGROUP *mainPane;
  LVPANEGROUP *dragPane;
  HWND paneWnd;
  HLVHOOK hook;
  DWORD state;
  int newFragmentCounter;
  HWND image;
  PaintState *paint;
  int drag;
  int errorText;
  int holdRefresh;
  SelHandler *handler;
  int aspectOn;
  FRAGMENT *lastShape;
  int lineStyle[4];  // line kind 1..4, horizontal-or-vertical, -, width
  EdgeStyle edgeStyle;
  WandStyle wandStyle;
  // "##lv_Area_Type" holding a tool that does no image work (the crop tool): the tool runs
  // itself from its own pane, this one only holds it and offers no Apply
  int holdsOnly;
  // "##lv_Area_Type" given its effect by the host: the tool window is the effect's own
  int request;
  // "##lv_Area_Type" holding a whole-image tool (the conversions): Apply runs it over the
  // active image as a whole, not over a selection
  int wholeImage;
};
constexpr WORD kEffectOffset = offsetof(AreaData, effect);
constexpr WORD kPaneHostOffset = offsetof(AreaData, paneHost);
constexpr WORD kAspectOffset = offsetof(AreaData, aspect);

HMODULE Module();
int StatusSource();  // the module's status-bar source, 0 while no instance lives
AreaData *Data(LVSITE *s, LVTOOLINSTANCE *t);
int LoadText(UINT id, char *buffer, int size);

// state queries
inline bool HasImage(const AreaData *d) { return d->image && d->paint; }
inline bool IsUsable(const AreaData *d) { return HasImage(d) && !(d->state & kIncompatible); }
inline bool IsActive(const AreaData *d) { return IsUsable(d) && (d->state & kActive); }
FRAGMENT *GetAreaFragment(AreaData *d);  // a new share, or null
void SetAreaImage(AreaData *d, HWND window);
void ActivateArea(AreaData *d);
void DeactivateArea(AreaData *d);
void RefreshArea(AreaData *d);
void UpdateEffectFromArea(AreaData *d);
void UpdateAreaButtons(AreaData *d);
int FragmentBit(int kind);  // the effect's fragment-flags bit of a tool kind (0 for Global, -1 none)

// effect preparation and application
int TypeIndex(int pixelType);  // 0..6 for 1, 2, 4, 8, 16, 32, 64; others as 16
int IsEffectCompatible(AreaData *d, LVTOOLINSTANCE *effect, int bit);
int IsEffectCompatibleWithImage(AreaData *d, LVTOOLINSTANCE *effect, HWND window);
int PrepareEffect(LVSITE *s, LVTOOLINSTANCE *areaTool, LVTOOLINSTANCE *effect, FRAGMENT *fragment, int useSmoothMask);
void ApplyArea(AreaData *d);
int RunEffect(AreaData *d, int whole);
int CheckLayerLocks(AreaData *d, int *textId);
void ShowLayerLocked(AreaData *d);
void ShowCantExecute(AreaData *d);
// the list of pixel-type names the effect accepts, joined with ", " and " or "
void CompatibleTypeList(AreaData *d, char *out, int size);

// panes and the hook
void AttachSelection(AreaData *d, LVTOOLINSTANCE *tool);
void InstallAreaHook(AreaData *d, LVTOOLINSTANCE *tool);
void EndAreaSelection(AreaData *d);

}  // namespace area
