// A tool module of the script tests: "Test_Params", a row tool that inverts the pixels under
// the selection and notes the parameters it ran with (0 and 1 integers, 2 a text, 3 a point,
// 4 a rectangle, in the tool's own data) and what the host handed it; "Test_Grow", the same
// inverter that may enlarge the layer (caps 0x80000) to its output rectangle (parameter 57,
// 4 pixels beyond the image on every side); "Test_Own", the same inverter making an output
// image of its own (caps 8), which the runner inserts.
#include <hostapi.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

using ZkWA2000::WA;

namespace {

struct ParamsData {
  int p0, p1;
  char *p2;
  POINT p3;
  LVRECT p4;
};
#define SP(id, type, field) {id, 0, type, 1, 0, WORD(offsetof(ParamsData, field)), 0}
const LVPARAMDEF k0 = SP(0, 0, p0), k1 = SP(1, 0, p1), k2 = SP(2, LVPT_STRING, p2), k3 = SP(3, LVPT_POINT, p3),
                 k4 = SP(4, LVPT_RECT, p4);
const LVPARAMDEF *const kParams[] = {&k0, &k1, &k2, &k3, &k4, nullptr};
const DWORD kFrag[5] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
const DWORD kCaps[5] = {0, 0, 0, 0, 0};
const LVTOOLDESC kParamsTool = {0x300, 100, 0, 200, sizeof(ParamsData), 8 | 16, kFrag, kFrag, kCaps, kParams, nullptr};

struct GrowData {
  LVRECT out;
  int flags;
};
const LVPARAMDEF k57 = {57, 0, LVPT_RECT, 1, 0, WORD(offsetof(GrowData, out)), 0},
                 k59 = {59, 0, 0, 1, 0, WORD(offsetof(GrowData, flags)), 0};
const LVPARAMDEF *const kGrowParams[] = {&k57, &k59, nullptr};
const DWORD kGrowCaps[5] = {0x80000, 0x80000, 0x80000, 0x80000, 0x80000};
const LVTOOLDESC kGrowTool = {0x300, 110, 0, 300, sizeof(GrowData), 8 | 16, kFrag, kFrag, kGrowCaps, kGrowParams, nullptr};
const DWORD kOwnCaps[5] = {8, 8, 8, 8, 8};
const LVTOOLDESC kOwnTool = {0x300, 120, 0, 400, sizeof(ParamsData), 8 | 16, kFrag, kFrag, kOwnCaps, kParams, nullptr};

std::string g_log;

struct Run {
  WA *src = nullptr;
  LVROWREADER *reader = nullptr;
  int width = 0, bpp = 1;
  std::vector<BYTE> row;
} g_run;

}  // namespace

extern "C" {

LVEXPORT int ToolEntryPoint(LVSITE *s) {
  int r = LVRegisterTool(s, &kParamsTool);
  if (!r) r = LVRegisterTool(s, &kGrowTool);
  return r ? r : LVRegisterTool(s, &kOwnTool);
}
LVEXPORT int SpHelp(LVSITE *, int, void *) { return -1; }
LVEXPORT int SpInit(LVSITE *, LVTOOLINSTANCE *) { return 0; }
LVEXPORT int SpTerminate(LVSITE *, LVTOOLINSTANCE *) { return 0; }

// The rows' reader of both tools.
static int SpRows(LVSITE *s, LVTOOLINSTANCE *t) {
  WA *src = nullptr;
  if (int e = LVGetParameterByRef(s, t, LVSP_SRCWA, 0, &src)) return e;
  if (!src) return LVE_NOIMAGE;
  g_run.src = src;
  g_run.width = src->GetW();
  g_run.bpp = src->GetType() == 16 ? 3 : 1;
  g_run.row.assign(size_t(g_run.width) * 3, 0);
  if (!LVInitGetWARow(s, src, &g_run.reader)) return LVE_MEMORY;
  return 0;
}

LVEXPORT int GrInit(LVSITE *s, LVTOOLINSTANCE *t) {
  auto *d = static_cast<GrowData *>(LVGetDataAddress(s, t));
  d->out = {-4, -4, 20, 16};
  return 0;
}

LVEXPORT int GrBegin(LVSITE *s, LVTOOLINSTANCE *t) { return SpRows(s, t); }

LVEXPORT int SpBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  auto *d = static_cast<ParamsData *>(LVGetDataAddress(s, t));
  FRAGMENT *f = nullptr;
  LVGetParameterByRef(s, t, LVSP_INFRG, 0, &f);
  int edge = 0;
  LVGetParameter(s, t, LVSP_SMOOTHEDGE, 0, &edge);
  char buf[256];
  snprintf(buf, sizeof buf, "%d %06X [%s] {%ld,%ld} {%d,%d,%d,%d} frg %d edge %d smooth %d", d->p0, unsigned(d->p1),
           d->p2 ? d->p2 : "", long(d->p3.x), long(d->p3.y), d->p4.x, d->p4.y, d->p4.width, d->p4.height,
           f ? GetFragmentType(f) : -1, edge, f ? GetSmoothEdgeVal(f) : 0);
  if (f) DeleteFragment(f);
  g_log = buf;
  return SpRows(s, t);
}

LVEXPORT int SpRow(LVSITE *s, LVTOOLINSTANCE *, int y) {
  return LVGetWARow(s, y, g_run.row.data(), g_run.src, 0, g_run.width, g_run.reader) ? 0 : LVE_MEMORY;
}

LVEXPORT ULONGLONG SpPoint(int x) {
  const BYTE *p = g_run.row.data() + size_t(x) * g_run.bpp;
  if (g_run.bpp == 1) return DWORD(255 - p[0]);
  return DWORD(255 - p[2]) | DWORD(255 - p[1]) << 8 | DWORD(255 - p[0]) << 16;
}

LVEXPORT int SpEnd(LVSITE *s, LVTOOLINSTANCE *) {
  if (g_run.reader) LVEndGetWARow(s, g_run.reader);
  g_run.reader = nullptr;
  if (g_run.src) g_run.src->Release();
  g_run.src = nullptr;
  return 0;
}

LVEXPORT const char *SpLog() { return g_log.c_str(); }

}  // extern "C"
