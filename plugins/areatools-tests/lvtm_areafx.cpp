// Effects of the area tools' tests: a tracer that records the parameters an area tool sets
// (in order), an inverter that counts its runs, a rectangle-only grey effect, an effect that
// grows the layer to its parameter 57, a floating effect that places its result by -23 and a
// whole-image inverter.
#include <hostapi.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using ZkWA2000::WA;

namespace {

std::string g_trace;
std::atomic<int> g_runs{0};  // the preview worker runs copies too

// the tracer's data: pointer slots first, then the 32-bit values
struct TraceData {
  void *in4, *in26, *obj21, *frg6;
  int out7, f16, f59, f14, f13, f9, f58;
};
#define TP(id, type, field) {id, 0, type, 1, LVPF_SET, WORD(offsetof(TraceData, field)), 0}
const LVPARAMDEF kT16 = TP(-16, 0, f16), kT7 = TP(-7, 2, out7), kT4 = TP(-4, LVPT_WA, in4),
                 kT26 = TP(-26, LVPT_WA, in26), kT21 = TP(-21, LVPT_OBJECT, obj21), kT59 = TP(59, 0, f59),
                 kT6 = TP(-6, LVPT_FRAGMENT, frg6), kT14 = TP(-14, 1, f14), kT13 = TP(-13, 1, f13),
                 kT9 = TP(-9, 0, f9), kT58 = TP(58, 0, f58);
const LVPARAMDEF *const kTraceParams[] = {&kT16, &kT7, &kT4, &kT26, &kT21, &kT59, &kT6, &kT14, &kT13, &kT9, &kT58,
                                          nullptr};
const LVPARAMDEF *const kNoParams[] = {nullptr};
// a previewed tool copies its parameters (it has none) into another instance: parameter 55
const LVPARAMDEF kCopy = {55, 0, LVPT_TOOL, 1, LVPF_GET, 0, 0};
const LVPARAMDEF *const kInvertParams[] = {&kCopy, nullptr};

const DWORD kAll[7] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const DWORD kRectOnly[7] = {0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02};
const DWORD kZero[7] = {0, 0, 0, 0, 0, 0, 0};
const DWORD kOwnRun[7] = {0x100000, 0x100000, 0x100000, 0x100000, 0x100000, 0x100000, 0x100000};
const DWORD kInPlace[7] = {1, 1, 1, 1, 1, 1, 1};
const DWORD kFloating[7] = {2, 2, 2, 2, 2, 2, 2};
const DWORD kPreviewed[7] = {3, 3, 3, 3, 3, 3, 3};  // in place, and the live preview may run it
const DWORD kGrowCaps[7] = {0x80000, 0x80000, 0x80000, 0x80000, 0x80000, 0x80000, 0x80000};
const DWORD kFloatCaps[7] = {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10};

// the growing effect: 57 the rectangle its result covers
const LVPARAMDEF kGrowRect = {57, 0, LVPT_RECT, 1, 0, 0, 0};
const LVPARAMDEF *const kGrowParams[] = {&kGrowRect, nullptr};
// the floating effect: -23 two points, -28 its option
const LVPARAMDEF kPlace = {-23, 0, LVPT_POINT, 2, 0, 0, 0};
const LVPARAMDEF kOption = {-28, 0, 0, 1, 0, 16, 0};
const LVPARAMDEF *const kFloatParams[] = {&kPlace, &kOption, nullptr};

const LVTOOLDESC kTrace = {0x300, 100, 0, 200, sizeof(TraceData), 8 | 16 | 32 | 64, kAll, kInPlace, kOwnRun,
                           kTraceParams, nullptr};
const LVTOOLDESC kInvert = {0x300, 110, 0, 300, 8, 8 | 16, kAll, kPreviewed, kZero, kInvertParams, nullptr};
const LVTOOLDESC kGreyRect = {0x300, 120, 0, 300, 0, 8, kRectOnly, kInPlace, kZero, kNoParams, nullptr};
const LVTOOLDESC kGrow = {0x300, 130, 0, 400, 16, 8 | 16, kAll, kInPlace, kGrowCaps, kGrowParams, nullptr};
const LVTOOLDESC kFloat = {0x300, 140, 0, 500, 20, 8 | 16, kAll, kFloating, kFloatCaps, kFloatParams, nullptr};

// effects that differ only in their capability and method flags
const DWORD kNeedsLine[7] = {0x1000, 0x1000, 0x1000, 0x1000, 0x1000, 0x1000, 0x1000};
const DWORD kNoLine[7] = {0x2000, 0x2000, 0x2000, 0x2000, 0x2000, 0x2000, 0x2000};
const DWORD kNeedsText[7] = {0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000};
const LVTOOLDESC kLineOnly = {0x300, 150, 0, 300, 0, 8 | 16, kAll, kInPlace, kNeedsLine, kNoParams, nullptr};
const LVTOOLDESC kNotLine = {0x300, 160, 0, 300, 0, 8 | 16, kAll, kInPlace, kNoLine, kNoParams, nullptr};
const LVTOOLDESC kTextOnly = {0x300, 170, 0, 300, 0, 8 | 16, kAll, kInPlace, kNeedsText, kNoParams, nullptr};
const LVTOOLDESC kFloatOnly = {0x300, 180, 0, 300, 0, 8 | 16, kAll, kFloating, kZero, kNoParams, nullptr};
// the inverter as a whole-image tool that makes one new image (as the paletted conversions do)
const DWORD kWholeNew[7] = {0x401, 0x401, 0x401, 0x401, 0x401, 0x401, 0x401};
const LVTOOLDESC kWholeInvert = {0x300, 190, 0, 300, 0, 8 | 16, kZero, kZero, kWholeNew, kNoParams, nullptr};

// the pen's effects (method flag 4: the pen may run them): one with its own run path, one
// whose result is placed (capability 0x10), each writing down what its run saw
const DWORD kPenMethod[7] = {5, 5, 5, 5, 5, 5, 5};
const LVPARAMDEF kPenOption = {-28, 0, 0, 1, LVPF_SET, WORD(offsetof(TraceData, f58)), 0};
const LVPARAMDEF kPenSel = TP(-6, LVPT_FRAGMENT, frg6);
const LVPARAMDEF *const kPenPlacedParams[] = {&kPenSel, &kPenOption, nullptr};
const LVTOOLDESC kPenOwn = {0x300, 600, 0, 610, sizeof(TraceData), 8 | 16, kAll, kPenMethod, kOwnRun,
                            kTraceParams, nullptr};
const LVTOOLDESC kPenPlaced = {0x300, 700, 0, 710, sizeof(TraceData), 8 | 16, kAll, kPenMethod, kFloatCaps,
                               kPenPlacedParams, nullptr};

struct Row {
  WA *src = nullptr;
  LVROWREADER *reader = nullptr;
  int width = 0, bpp = 1;
  std::vector<BYTE> row;
} g_row;

}  // namespace

extern "C" {

LVEXPORT int ToolEntryPoint(LVSITE *s) {
  for (const LVTOOLDESC *d : {&kTrace, &kInvert, &kGreyRect, &kGrow, &kFloat, &kLineOnly, &kNotLine, &kTextOnly,
                              &kFloatOnly, &kPenOwn, &kPenPlaced, &kWholeInvert})
    LVRegisterTool(s, d);
  return 0;
}

LVEXPORT const char *AtTrace() { return g_trace.c_str(); }
LVEXPORT void AtClear() {
  g_trace.clear();
  g_runs = 0;
}
LVEXPORT int AtRuns() { return g_runs; }

LVEXPORT int AtHelp(LVSITE *, int, void *) { return -1; }
LVEXPORT int AtInit(LVSITE *, LVTOOLINSTANCE *) { return 0; }
LVEXPORT int AtTerminate(LVSITE *, LVTOOLINSTANCE *) { return 0; }

// every set is written down as "id=value " (values of pointer types as 0 or 1) and stored
LVEXPORT int AtSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  char b[48];
  const bool pointer = id == -4 || id == -26 || id == -21 || id == -6;
  long long v = pointer ? (*static_cast<void **>(value) ? 1 : 0) : *static_cast<int *>(value);
  snprintf(b, sizeof b, "%d=%lld ", id, v);
  g_trace += b;
  return LVDefSetParameter(s, t, id, index, value);
}
LVEXPORT int AtGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  if (id == 55) {
    LVTOOLINSTANCE *dst = *static_cast<LVTOOLINSTANCE **>(value);
    return dst && LVGetToolID(s, dst) == LVGetToolID(s, t) ? 0 : LVE_BADARG;
  }
  return LVDefGetParameter(s, t, id, index, value);
}

// the inverter (8-bit grey, 24-bit colour)
LVEXPORT int AtBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  WA *src = nullptr;
  if (int e = LVGetParameterByRef(s, t, LVSP_SRCWA, 0, &src)) return e;
  if (!src) return LVE_NOIMAGE;
  ++g_runs;
  g_row.src = src;
  g_row.width = src->GetW();
  g_row.bpp = src->GetType() == 16 ? 3 : 1;
  g_row.row.assign(size_t(g_row.width) * 3, 0);
  return LVInitGetWARow(s, src, &g_row.reader) ? 0 : LVE_MEMORY;
}
LVEXPORT int AtRow(LVSITE *s, LVTOOLINSTANCE *, int y) {
  return LVGetWARow(s, y, g_row.row.data(), g_row.src, 0, g_row.width, g_row.reader) ? 0 : LVE_MEMORY;
}
LVEXPORT ULONGLONG AtPoint(int x) {
  const BYTE *p = g_row.row.data() + size_t(x) * g_row.bpp;
  if (g_row.bpp == 1) return DWORD(255 - p[0]);
  return DWORD(255 - p[2]) | DWORD(255 - p[1]) << 8 | DWORD(255 - p[0]) << 16;
}
LVEXPORT int AtEnd(LVSITE *s, LVTOOLINSTANCE *) {
  if (g_row.reader) LVEndGetWARow(s, g_row.reader);
  g_row.reader = nullptr;
  if (g_row.src) g_row.src->Release();
  g_row.src = nullptr;
  return 0;
}

// the growing effect: counts its runs and writes down the input it saw ("grow WxH")
LVEXPORT int AtGrowBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  ++g_runs;
  WA *in = nullptr;
  LVGetParameterByRef(s, t, LVSP_INWA, 0, &in);
  char b[48];
  snprintf(b, sizeof b, "grow %dx%d ", in ? in->GetW() : 0, in ? in->GetH() : 0);
  g_trace += b;
  if (in) in->Release();
  return 0;
}

// the floating effect: fills its output with 200 and its mask with 255
LVEXPORT int AtFloatBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  ++g_runs;
  WA *out = nullptr;
  if (int e = LVGetParameterByRef(s, t, LVSP_OUTWA, 0, &out)) return e;
  if (!out) return LVE_NOOUTIMAGE;
  {
    WAPIX px(out, 1);
    const int n = out->GetW() * (out->GetBPP() / 8);
    for (int y = 0; y < out->GetH(); ++y) memset(px.GetAccessToRow(y), 200, size_t(n));
  }
  out->Release();
  return 0;
}

// the pen's effects: "own" for a run of the own path; "placed T x,y,w,h" with the type and
// bounds of the selection a placed run got
LVEXPORT int AtPenOwnBegin(LVSITE *, LVTOOLINSTANCE *) {
  ++g_runs;
  g_trace += "own ";
  return 0;
}
LVEXPORT int AtPenPlacedBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  ++g_runs;
  FRAGMENT *f = nullptr;
  LVGetParameter(s, t, LVSP_INFRG, 0, &f);
  LVRECT b = {};
  if (f) GetFragmentBoundRect(f, &b);
  char text[80];
  snprintf(text, sizeof text, "placed %d %d,%d,%d,%d ", f ? GetFragmentType(f) : -1, b.x, b.y, b.width, b.height);
  g_trace += text;
  if (f) DeleteFragment(f);
  return 0;
}

}  // extern "C"
