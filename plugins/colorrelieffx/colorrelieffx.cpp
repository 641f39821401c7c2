// colorrelieffx: the colour relief tool module ("&Color Relief" of ":1\&Artistic Effects"): the
// relief's value scales each pixel's own colour, so its brightest channel follows the relief.
#include <algorithm>
#include <vector>

#include "relief.h"

namespace {

// Registers a tool whose setup, parameters, pane and teardown go to the Relief functions, while
// the pixel work for a row is done here. ToolProcessBegin sets the depth flag that
// ToolPreprocessRow needs to read source pixels and pick the channel maximum, so it has to run
// first. Each row's finished pixels go into the record's row buffer and from there to
// LVInsertProcessedRow.
HINSTANCE g_module = nullptr;
const fx::TypeArrays kArrays = fx::MakeTypeArrays(0x140);
const LVPANEDEF kPane = {0, 0, 9, 300, 100};
const LVPANEDEF *const kPanes[] = {&kPane, nullptr};
const LVTOOLDESC kDesc = {0x300, 100, 10000, 200, WORD(sizeof(ReliefData)), 0x50, kArrays.fragment,
                          kArrays.method, kArrays.caps, kReliefParams, kPanes};
const DWORD kHelp[3] = {14900, 14901, 14902};

ReliefData &Data(LVSITE *s, LVTOOLINSTANCE *t) { return *static_cast<ReliefData *>(LVGetDataAddress(s, t)); }

}  // namespace

extern "C" {

LVEXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_module = instance;
  return TRUE;
}
LVEXPORT int ToolEntryPoint(LVSITE *s) { return LVRegisterTool(s, &kDesc); }
LVEXPORT int ToolHelp(LVSITE *s, int, void *) { return LVCallStandardHelp(s, g_module ? g_module : LvThisModule(), 20000); }
LVEXPORT int ToolInit(LVSITE *s, LVTOOLINSTANCE *t) { return ReliefInit(s, Data(s, t)); }
LVEXPORT int ToolTerminate(LVSITE *s, LVTOOLINSTANCE *t) { return ReliefTerminate(s, Data(s, t)); }
LVEXPORT int ToolGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int, void *value) {
  return ReliefGetParameter(s, t, id, value);
}
LVEXPORT int ToolSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  return ReliefSetParameter(s, t, id, index, value);
}
LVEXPORT int ToolProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  ReliefData &d = Data(s, t);
  int r = ReliefBegin(s, t, d);
  d.wide = d.type != 16;
  // A failure of ReliefBegin wins over the type check, so its code reaches the caller unchanged.
  if (!r && d.type != 16 && d.type != 64) return LVE_PIXTYPE;  // colour only
  return r;
}
LVEXPORT int ToolPreprocessRow(LVSITE *s, LVTOOLINSTANCE *t, int y) {
  ReliefData &d = Data(s, t);
  std::vector<int> v;
  if (!d.row || !ReliefValues(d, y, v)) return LVE_MEMORY;
  const BYTE *row = GetWAPIXRow(y, d.px);
  const int srcW = d.src->GetW(), top = d.wide ? 65535 : 255;
  for (size_t j = 0; j < v.size(); ++j) {
    const int x = d.rect.x + int(j);
    long long c[3] = {0, 0, 0};  // red, green, blue
    // Positions outside the source, or a row that can't be fetched, keep black as their colour.
    if (row && x >= 0 && x < srcW) {
      if (d.wide) {
        const WORD *p = reinterpret_cast<const WORD *>(row) + 3 * x;
        c[0] = p[2], c[1] = p[1], c[2] = p[0];
      } else {
        c[0] = row[3 * x + 2], c[1] = row[3 * x + 1], c[2] = row[3 * x];
      }
    }
    // One is added to the maximum so that a black pixel doesn't divide by zero.
    const long long m = std::max({c[0], c[1], c[2]}), dd = m + 1, vv = v[j];
    // With red 100, green 50, blue 0 and a relief value of 200, dd is 101 and the result is 199,
    // 100, 1. A black pixel comes out grey at half the relief value.
    for (long long &k : c) k = std::clamp((k * vv + vv / 2 + dd / 2) / dd, 0LL, (long long)top);
    fx::PutPixel(d.row, int(j), d.wide, unsigned(c[0]), unsigned(c[1]), unsigned(c[2]));
  }
  return LVInsertProcessedRow(s, t, y, d.row, d.inserter);
}
LVEXPORT int ToolProcessEnd(LVSITE *s, LVTOOLINSTANCE *t) { return ReliefEnd(s, t, Data(s, t)); }
LVEXPORT INT_PTR ColorReliefDlgProc(LVSITE *s, HWND dialog, LVTUNERDATA *user, UINT m, WPARAM wp, LPARAM lp) {
  return ReliefPane(s, dialog, user, m, wp, lp, kHelp);
}

}  // extern "C"
