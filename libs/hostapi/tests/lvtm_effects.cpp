// A tool module of the tests: an invert filter, a grey-only filter and a filter that fails
// at a chosen row. Pull-style reading of the source, push-style output.
#include <hostapi.h>

#include <cstring>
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

const LVTOOLDESC kInvert = {0x300, 100, 0, 200, 0, 8 | 16, kFrag, kFrag, kCaps, kNoParams, nullptr};
const LVTOOLDESC kGrey = {0x300, 110, 0, 200, 0, 8, kFrag, kFrag, kCaps, kNoParams, nullptr};
const LVTOOLDESC kFail = {0x210, 120, 0, 200, 16, 0x7F, kFrag7, kFrag7, kCaps7, kParams, nullptr};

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
    if (failAt == y) return 7;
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
