// A tool module of the tests: an invert filter, a grey-only filter, a filter that fails at a
// chosen row, an inverter of every layer and a layer tool. Pull-style reading of the source,
// push-style output.
#include <hostapi.h>

#include <cstring>
#include <string>
#include <vector>

using ZkWA2000::WA;

namespace {

// own parameters: 5 the row at which PreprocessRow fails (-1 never) with code 7,
// 6 a string, both in the tool's own data
const LVPARAMDEF kFailRow = {5, 0, 0, 1, 0, 0, 0};
const LVPARAMDEF kLabel = {6, 0, 6, 1, 0, 8, 0};
const LVPARAMDEF *const kParams[] = {&kFailRow, &kLabel, nullptr};
const LVPARAMDEF *const kNoParams[] = {nullptr};

const DWORD kFrag[5] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
const DWORD kCaps[5] = {0, 0, 0, 0, 0};
const DWORD kFrag7[7] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
const DWORD kCaps7[7] = {0, 0, 0, 0, 0, 0, 0};

// the every-layer inverter: 5 the failing row, 7 the layer (counted from 1) on which it
// fails, 52 the document rectangle, 53 the layer's offset; its count of ProcessBegin calls
// lives at 8
const LVPARAMDEF kFailLayer = {7, 0, 0, 1, 0, 4, 0};
const LVPARAMDEF kDocRect = {52, 0, LVPT_RECT, 1, 0, 16, 0};
const LVPARAMDEF kOffset = {53, 0, LVPT_POINT, 1, 0, 32, 0};
const LVPARAMDEF *const kLayerParams[] = {&kFailRow, &kFailLayer, &kDocRect, &kOffset, nullptr};
const DWORD kEvery7[7] = {1, 1, 1, 1, 1, 1, 1};
// the layer tool: 5 the row after which it fails, 52, 53, 58 the reuse flag, 59 the layer's flags
const LVPARAMDEF kDocRect2 = {52, 0, LVPT_RECT, 1, 0, 8, 0};
const LVPARAMDEF kOffset2 = {53, 0, LVPT_POINT, 1, 0, 24, 0};
const LVPARAMDEF kReuse = {58, 0, 0, 1, 0, 32, 0};
const LVPARAMDEF kFlags = {59, 0, 0, 1, 0, 36, 0};
const LVPARAMDEF *const kInPlaceParams[] = {&kFailRow, &kDocRect2, &kOffset2, &kReuse, &kFlags, nullptr};
const DWORD kLayer7[7] = {0x100000, 0x100000, 0x100000, 0x100000, 0x100000, 0x100000, 0x100000};

// a tool with dialog panes: 1 (opened with the tool) ids 1000-1005, 2 ids 1000-1003, 3 with
// 245 controls, 4 with 246, 5 of a kind no host knows, 6 naming a class by an unknown atom, 7 a
// drop-down list above a button
const LVPANEDEF kPane1 = {1, 0, 1 | 8, 310, 1000};
const LVPANEDEF kPane2 = {2, 0, 1, 310, 1001};
const LVPANEDEF kPane3 = {3, 0, 1, 310, 1002};
const LVPANEDEF kPane4 = {4, 0, 1, 310, 1003};
const LVPANEDEF kPane5 = {5, 0, 2, 310, 1000};
const LVPANEDEF kPane6 = {6, 0, 1, 310, 1004};
const LVPANEDEF kPane7 = {7, 0, 1, 310, 1005};
const LVPANEDEF *const kPanes[] = {&kPane1, &kPane2, &kPane3, &kPane4, &kPane5, &kPane6, &kPane7, nullptr};
// two panes opened with the tool
const LVPANEDEF kPane2Marked = {2, 0, 1 | 8, 310, 1001};
const LVPANEDEF *const kTwoPanes[] = {&kPane1, &kPane2Marked, nullptr};

const LVTOOLDESC kInvert = {0x300, 100, 0, 200, 0, 8 | 16, kFrag, kFrag, kCaps, kNoParams, nullptr};
const LVTOOLDESC kGrey = {0x300, 110, 0, 200, 0, 8, kFrag, kFrag, kCaps, kNoParams, nullptr};
const LVTOOLDESC kFail = {0x210, 120, 0, 200, 16, 0x7F, kFrag7, kFrag7, kCaps7, kParams, nullptr};
const LVTOOLDESC kLayers = {0x210, 130, 0, 200, 40, 8 | 16, kFrag7, kFrag7, kEvery7, kLayerParams, nullptr};
const LVTOOLDESC kPaned = {0x210, 150, 0, 300, 0, 8 | 16, kFrag7, kFrag7, kCaps7, kNoParams, kPanes};
const LVTOOLDESC kTwoPaned = {0x210, 160, 0, 300, 0, 8 | 16, kFrag7, kFrag7, kCaps7, kNoParams, kTwoPanes};
const LVTOOLDESC kInPlace = {0x210, 140, 0, 300, 40, 8 | 16, kFrag7, kFrag7, kLayer7, kInPlaceParams, nullptr};

int &BeginCount(LVSITE *s, LVTOOLINSTANCE *t) { return static_cast<int *>(LVGetDataAddress(s, t))[2]; }

// state of the one running tool
struct Run {
  LVSITE *site = nullptr;
  LVTOOLINSTANCE *tool = nullptr;
  WA *src = nullptr;
  LVROWREADER *reader = nullptr;
  int width = 0, bpp = 1;
  std::vector<BYTE> row;
} g_run;

}  // namespace

extern "C" {

LVEXPORT int ToolEntryPoint(LVSITE *s) {
  int r = LVRegisterTool(s, &kInvert);
  if (!r) r = LVRegisterTool(s, &kGrey);
  if (!r) r = LVRegisterTool(s, &kFail);
  if (!r) r = LVRegisterTool(s, &kLayers);
  if (!r) r = LVRegisterTool(s, &kInPlace);
  if (!r) r = LVRegisterTool(s, &kPaned);
  if (!r) r = LVRegisterTool(s, &kTwoPaned);
  return r;
}

LVEXPORT int TmHelp(LVSITE *, int, void *) { return -1; }

LVEXPORT int TmInit(LVSITE *s, LVTOOLINSTANCE *t) {
  if (LVGetParamDimension(s, t, 5)) {
    int never = -1;
    LVSetParameter(s, t, 5, 0, &never);
  }
  return 0;
}

LVEXPORT int TmTerminate(LVSITE *, LVTOOLINSTANCE *) { return 0; }

LVEXPORT int TmBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  WA *src = nullptr;
  if (int e = LVGetParameterByRef(s, t, LVSP_SRCWA, 0, &src)) return e;
  if (!src) return LVE_NOIMAGE;
  if (LVGetParamDimension(s, t, 7)) ++BeginCount(s, t);
  g_run.site = s;
  g_run.tool = t;
  g_run.src = src;
  g_run.width = src->GetW();
  g_run.bpp = src->GetType() == 16 ? 3 : 1;
  g_run.row.assign(size_t(g_run.width) * 3, 0);
  if (!LVInitGetWARow(s, src, &g_run.reader)) return LVE_MEMORY;
  return 0;
}

LVEXPORT int TmRow(LVSITE *s, LVTOOLINSTANCE *t, int y) {
  if (LVGetParamDimension(s, t, 5)) {
    int failAt = -1;
    LVGetParameter(s, t, 5, 0, &failAt);
    int failLayer = 0;
    if (LVGetParamDimension(s, t, 7)) LVGetParameter(s, t, 7, 0, &failLayer);
    if (failAt == y && (!failLayer || failLayer == BeginCount(s, t))) return 7;
  }
  return LVGetWARow(s, y, g_run.row.data(), g_run.src, 0, g_run.width, g_run.reader) ? 0 : LVE_MEMORY;
}

// the inverted pixel, opaque; the source row holds bytes B, G, R for colour
LVEXPORT ULONGLONG TmPoint(int x) {
  const BYTE *p = g_run.row.data() + size_t(x) * g_run.bpp;
  if (g_run.bpp == 1) return DWORD(255 - p[0]);
  return DWORD(255 - p[2]) | DWORD(255 - p[1]) << 8 | DWORD(255 - p[0]) << 16;
}

LVEXPORT int TmEnd(LVSITE *s, LVTOOLINSTANCE *) {
  if (g_run.reader) LVEndGetWARow(s, g_run.reader);
  g_run.reader = nullptr;
  if (g_run.src) g_run.src->Release();
  g_run.src = nullptr;
  return 0;
}

}  // extern "C"

// the layer tool's whole run: inverts the active layer's image in place, row by row; with a
// failing row it stops there, the rows above already changed
extern "C" LVEXPORT int TmLayerBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  void *doc = nullptr;
  if (int e = LVGetParameterByRef(s, t, LVSP_IMAGEOBJ, 0, &doc)) return e;
  WA *image = LVGetLayerImageWA(s, doc, LVGetActiveLayer(s, doc));
  if (!image) return LVE_NOIMAGE;
  int failAt = -1;
  LVGetParameter(s, t, 5, 0, &failAt);
  int n = image->GetW() * (image->GetBPP() / 8), result = 0;
  WAPIX px(image, 1);
  for (int y = 0; y < image->GetH(); ++y) {
    if (y == failAt) {
      result = 7;
      break;
    }
    BYTE *r = px.GetAccessToRow(y);
    for (int x = 0; x < n; ++x) r[x] = BYTE(255 - r[x]);
  }
  image->Release();
  return result;
}

// The panes' procedure writes what it is told into a log the tests read: "attach P W",
// "detach P W", "command P ID" (P the pane id); a pane told of itself by another lParam
// than its pane group adds " other". What the panes hear of their window's activation (1239)
// goes to a log of its own, TmPaneActiveLog. With g_openOnAttach set, pane 1 opens pane 2 when
// it is attached.
namespace {
std::string g_paneLog;
std::string g_paneActiveLog;  // 1239 as the panes hear it: "P W" (P the pane id, W wParam)
int g_openOnAttach;
}
extern "C" LVEXPORT INT_PTR TmPane(LVSITE *s, HWND window, LVTUNERDATA *user, UINT m, WPARAM wp, LPARAM lp) {
  LVTOOLWND *w = LVHWNDToPaneDialog(s, window);
  std::string p = std::to_string(user ? user->paneId : 0);
  LVPANEGROUP *g = nullptr;
  for (LVPANEGROUP *k = LVGetNextPane(s, w, nullptr); k; k = LVGetNextPane(s, w, k))
    if (LVGetPaneData(s, k) == user) g = k;
  const char *other = lp == reinterpret_cast<LPARAM>(g) ? "" : " other";
  if (m == WM_PANEATTACH) g_paneLog += "attach " + p + " " + std::to_string(wp) + other + ";";
  if (m == WM_PANEDETACH) g_paneLog += "detach " + p + " " + std::to_string(wp) + other + ";";
  if (m == 1239) g_paneActiveLog += p + " " + std::to_string(wp) + ";";
  if (m == WM_PANEATTACH && g_openOnAttach && user && user->paneId == 1) LVOpenTuner(s, user->tool, 2, -1);
  // a click on one of its own controls: the template's ids moved by the pane's shift
  int lo = user && user->paneId == 3 ? 2000 : 1000, hi = user && user->paneId == 1 ? 1005 : lo + 3;
  int id = g ? int(LOWORD(wp)) - LVGetPaneIDShift(s, g) : -1;
  if (m == WM_COMMAND && HIWORD(wp) == BN_CLICKED && id >= lo && id <= hi) {
    g_paneLog += "command " + p + " " + std::to_string(LOWORD(wp)) + ";";
    return 1;
  }
  return 0;
}
extern "C" LVEXPORT void TmPaneOpenOnAttach(int on) { g_openOnAttach = on; }
extern "C" LVEXPORT const char *TmPaneActiveLog(int clear) {
  static std::string last;
  last = g_paneActiveLog;
  if (clear) g_paneActiveLog.clear();
  return last.c_str();
}
extern "C" LVEXPORT const char *TmPaneLog(int clear) {
  static std::string last;
  last = g_paneLog;
  if (clear) g_paneLog.clear();
  return last.c_str();
}
