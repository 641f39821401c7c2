// The module: the twelve registrations, Init, Terminate, the parameters and help.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "linearfx.h"

using ZkWA2000::WA;

namespace linearfx {

namespace {

// Filled by DllMain at process attach; while it is null, ModuleInstance falls back to
// LvThisModule().
HINSTANCE g_module = nullptr;

constexpr WORD kDataSize = WORD(sizeof(LinearFilterData));
// The tool records carry the block size as a WORD, so the cast above would cut the size of a block
// of 65536 bytes or more.
static_assert(sizeof(LinearFilterData) < 0x10000);

// Each record gives the offset of the field its value belongs to, which is why SmoothSetParameter
// can read the new value from the block once LVDefSetParameter has returned.
const LVPARAMDEF kInput = {LVSP_INWA, 0, LVPT_WA, 1, LVPF_SET, offsetof(LinearFilterData, inputWA), 0};
const LVPARAMDEF kWidth = {0, 0, 2, 1, LVPF_SET, offsetof(LinearFilterData, filterWidth), 0};
const LVPARAMDEF kHeight = {1, 0, 2, 1, LVPF_SET, offsetof(LinearFilterData, filterHeight), 0};
const LVPARAMDEF kChannel = {2, 0, 1, 1, LVPF_SET, offsetof(LinearFilterData, channel), 0};
const LVPARAMDEF kAngle = {3, 0, 1, 1, LVPF_SET, offsetof(LinearFilterData, angle), 0};
const LVPARAMDEF kColour = {4, 0, 7, 1, LVPF_SET | LVPF_GET, offsetof(LinearFilterData, color), 0};
const LVPARAMDEF kCopy = {55, 0, LVPT_TOOL, 1, LVPF_SET | LVPF_GET, offsetof(LinearFilterData, copySlot), 0};
const LVPARAMDEF *const kParams[] = {&kInput, &kWidth, &kHeight, &kChannel, &kAngle, &kColour, &kCopy, nullptr};

const LVPANEDEF kSizePane = {0, 0, 9, 600, 100};
const LVPANEDEF kChannelPane = {0, 0, 9, 650, 200};
const LVPANEDEF kEmbossPane = {0, 0, 9, 700, 300};
const LVPANEDEF *const kSizePanes[] = {&kSizePane, nullptr};
const LVPANEDEF *const kChannelPanes[] = {&kChannelPane, nullptr};
const LVPANEDEF *const kEmbossPanes[] = {&kEmbossPane, nullptr};

const DWORD kFragment[7] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
const DWORD kMethod[7] = {7, 7, 7, 7, 7, 7, 7};
const DWORD kCaps[7] = {0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40};

constexpr LVTOOLDESC Tool(DWORD textBase, DWORD icon, DWORD entryBase, const LVPANEDEF *const *panes) {
  return {0x210, textBase, icon, entryBase, kDataSize, 0x78, kFragment, kMethod, kCaps, kParams, panes};
}

// The pane lists must agree with UsesSize: the fifth row, emboss, and the last two, the
// sharpenings, take panes without size fields.
const LVTOOLDESC kTools[12] = {
    Tool(120, 10001, 320, kSizePanes),    Tool(130, 10002, 330, kSizePanes),    Tool(140, 10003, 340, kSizePanes),
    Tool(150, 10004, 350, kSizePanes),    Tool(160, 10005, 360, kEmbossPanes),  Tool(170, 10006, 370, kSizePanes),
    Tool(180, 10007, 380, kSizePanes),    Tool(190, 10008, 390, kSizePanes),    Tool(200, 10009, 400, kSizePanes),
    Tool(210, 10010, 410, kSizePanes),    Tool(220, 10011, 420, kChannelPanes), Tool(230, 10012, 430, kChannelPanes),
};

const char kSection[] = "LINEAR";

// False for the filters whose window is fixed at 3 x 3. Init uses the answer to force that size,
// SmoothTerminate to keep it out of the settings section that all filters share.
bool UsesSize(int code) { return code != kEmboss && code != kSharp && code != kHeavySharp; }

// Keeps the size as read in the stored fields and gives the filter at least 2: a setting of 1
// leaves storedWidth at 1 and filterWidth at 2. The limits stay at the largest int until an input
// arrives.
void ReadFilterSettings(LVSITE *s, LinearFilterData *d) {
  d->terminated = 0;
  d->storedWidth = LVGetProfileInt(s, kSection, "FilterX", 3);
  d->storedHeight = LVGetProfileInt(s, kSection, "FilterY", 3);
  d->channel = 0;
  d->maxWidth = d->maxHeight = 2147483647;
  d->filterWidth = std::max(d->storedWidth, 2);
  d->filterHeight = std::max(d->storedHeight, 2);
  d->updatingControls = 0;
}

int Init(LVSITE *s, LVTOOLINSTANCE *t, int code) {
  LinearFilterData *d = Data(s, t);
  if (!d) return 0;
  ReadFilterSettings(s, d);
  d->filterCode = code;
  if (!UsesSize(code)) {
    // The stored sizes must change too, because each new input derives the filter size from them
    // again.
    d->filterWidth = d->filterHeight = d->storedWidth = d->storedHeight = 3;
    if (code == kEmboss) d->angleGuard = 0;
  }
  return 0;
}

int Help(LVSITE *s, int request, UINT textId) {
  if (request == 10 || request == 11) return 0;  // the module keeps no pending message
  return LVCallStandardHelp(s, g_module, textId);
}

// A quarter of the image side, but at least 100: 1000 pixels give 250, while 300 give 75 and so
// 100.
int Limit(int size) { return std::max(size / 4, 100); }

}  // namespace

HINSTANCE ModuleInstance() { return g_module ? g_module : LvThisModule(); }

LinearFilterData *Data(LVSITE *s, LVTOOLINSTANCE *t) {
  return t ? static_cast<LinearFilterData *>(LVGetDataAddress(s, t)) : nullptr;
}

// Uses 3.14 for pi and cuts toward zero, so 90 degrees gives theta 1.57, cosine 3 and sine 4095,
// not 0 and 4096.
void DirectionOf(int angle, int *c, int *sn) {
  const long double theta = (long double)angle * 3.14L / 180.0L;
  *c = int(std::trunc(4096.0L * std::cos(theta)));
  *sn = int(std::trunc(4096.0L * std::sin(theta)));
}

}  // namespace linearfx

using namespace linearfx;

extern "C" {

LVAPI_C BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_module = instance;
  return TRUE;
}

LVEXPORT int ToolEntryPoint(LVSITE *s) {
  for (const LVTOOLDESC &tool : kTools) LVRegisterTool(s, &tool);
  return 0;
}

// Gives each filter its own Init and Help entry, which bind its code and help text. The Smooth
// entries serve all filters and tell them apart by the filterCode that Init stored.
#define LINEARFX_TOOL(Name, code, help)                                                       \
  LVEXPORT int Name##Init(LVSITE *s, LVTOOLINSTANCE *t) { return Init(s, t, code); }          \
  LVEXPORT int Name##Help(LVSITE *s, int request, void *) { return Help(s, request, help); }
LINEARFX_TOOL(HandDraw, kHandDraw, 20002)
LINEARFX_TOOL(Tornado, kTornado, 20003)
LINEARFX_TOOL(Facetted, kFacetted, 20004)
LINEARFX_TOOL(Mosaic, kMosaic, 20005)
LINEARFX_TOOL(Emboss, kEmboss, 20006)
LINEARFX_TOOL(Graham, kGraham, 20007)
LINEARFX_TOOL(Outline, kOutline, 20008)
LINEARFX_TOOL(Minimum, kMinimum, 20009)
LINEARFX_TOOL(Maximum, kMaximum, 20010)
LINEARFX_TOOL(Median, kMedian, 20011)
LINEARFX_TOOL(Sharp, kSharp, 20012)
LINEARFX_TOOL(HeavySharp, kHeavySharp, 20013)
#undef LINEARFX_TOOL

LVEXPORT int SmoothTerminate(LVSITE *s, LVTOOLINSTANCE *t) {
  LinearFilterData *d = Data(s, t);
  if (!d) return 0;
  // Set first: from here on, setting parameter 4 no longer changes the host's background colour.
  d->terminated = 1;
  EndRun(s, d);  // what a run that failed part-way may still hold
  if (UsesSize(d->filterCode)) {
    LVWriteProfileInt(s, kSection, "FilterX", d->filterWidth);
    LVWriteProfileInt(s, kSection, "FilterY", d->filterHeight);
  }
  return 0;
}

LVEXPORT int SmoothGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int, void *value) {
  LinearFilterData *d = Data(s, t);
  if (!d || !value) return 0;
  if (id == 4) {
    if (d->filterCode == kEmboss) LVGetBackgroundColor(s, static_cast<COLORREF *>(value));
  } else if (id == 55) {
    // The value is read here, not filled in: it points to the tool that receives this tool's
    // settings. This tool itself, or a tool with another ID, is refused.
    LVTOOLINSTANCE *other = *static_cast<LVTOOLINSTANCE **>(value);
    if (!other || other == t || LVGetToolID(s, other) != LVGetToolID(s, t)) return 0;
    LinearFilterData *o = Data(s, other);
    if (!o) return 0;
    o->filterWidth = d->filterWidth;
    o->filterHeight = d->filterHeight;
    o->storedWidth = d->storedWidth;
    o->storedHeight = d->storedHeight;
    o->channel = d->channel;
    o->angle = d->angle;
    // The direction is derived data and has to follow the copied angle.
    DirectionOf(o->angle, &o->cosAngle, &o->sinAngle);
  }
  return 0;
}

LVEXPORT int SmoothSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  if (id == 55) return 0;
  if (int e = LVDefSetParameter(s, t, id, index, value)) return e;
  LinearFilterData *d = Data(s, t);
  if (!d) return 0;
  auto toPane = [&](UINT message, int v) {
    if (d->pane) LVSendMessageToPane(s, d->pane, message, WPARAM(INT_PTR(v)), 0);
  };
  switch (id) {
    // Sizes are clamped from the stored values, not the current ones, so a wish survives a small
    // image. With 200 stored, a 400-pixel width limits the filter to 100, and a later 1000-pixel
    // width (limit 250) brings back 200.
    case LVSP_INWA: {
      if (WA *wa = d->inputWA) {
        d->imageWidth = wa->GetW();
        d->imageHeight = wa->GetH();
        d->maxWidth = Limit(d->imageWidth);
        d->maxHeight = Limit(d->imageHeight);
      } else {
        d->maxWidth = d->maxHeight = 2147483647;
      }
      d->filterWidth = std::clamp(d->storedWidth, 2, std::max(d->maxWidth, 2));
      d->filterHeight = std::clamp(d->storedHeight, 2, std::max(d->maxHeight, 2));
      UpdateSizePane(s, d);
      break;
    }
    case 0:
      d->filterWidth = std::max(d->filterWidth, 1);
      toPane(1037, d->filterWidth);
      break;
    case 1:
      d->filterHeight = std::max(d->filterHeight, 1);
      toPane(1038, d->filterHeight);
      break;
    case 2:
      toPane(1042, d->channel);
      break;
    case 3:
      // With a pane, its kSetAngle handler recomputes the direction; without one it has to be done
      // here.
      if (d->pane)
        toPane(1044, d->angle);
      else
        DirectionOf(d->angle, &d->cosAngle, &d->sinAngle);
      break;
    case 4:
      if (!d->terminated && d->filterCode == kEmboss) LVSetBackgroundColor(s, d->color);
      break;
  }
  return 0;
}

}  // extern "C"
