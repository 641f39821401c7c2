// relieffx: the relief tool module ("&Relief" of ":1\&Artistic Effects"): a grey picture of how
// steeply the image rises or falls around each pixel.
#include <vector>

#include "relief.h"

namespace {

// Stays null until DllMain sees the process attach; while it is null, ToolHelp falls back on
// LvThisModule().
HINSTANCE g_module = nullptr;
const fx::TypeArrays kArrays = fx::MakeTypeArrays(0x140);
const LVPANEDEF kPane = {0, 0, 9, 300, 100};
const LVPANEDEF *const kPanes[] = {&kPane, nullptr};
const LVTOOLDESC kDesc = {0x300, 100, 10000, 200, WORD(sizeof(ReliefData)), 0x78, kArrays.fragment,
                          kArrays.method, kArrays.caps, kReliefParams, kPanes};
const DWORD kHelp[3] = {14800, 14801, 14802};

// Returns a reference without a null test, so the instance passed in must already have its data
// block.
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
LVEXPORT int ToolProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) { return ReliefBegin(s, t, Data(s, t)); }
// ReliefValues fills v with the grey values of row y, the loop packs them into the buffer d.row,
// and LVInsertProcessedRow passes that buffer on together with d.inserter. The buffer has to exist
// before the first row.
LVEXPORT int ToolPreprocessRow(LVSITE *s, LVTOOLINSTANCE *t, int y) {
  ReliefData &d = Data(s, t);
  std::vector<int> v;
  // A missing row buffer and a failed calculation end in the same error code, and no row is
  // inserted.
  if (!d.row || !ReliefValues(d, y, v)) return LVE_MEMORY;
  // The same number goes into all three channels, which makes the pixel grey: 90 is stored as 90,
  // 90, 90. The buffer needs room for v.size() pixels.
  for (size_t j = 0; j < v.size(); ++j) fx::PutPixel(d.row, int(j), d.wide, unsigned(v[j]), unsigned(v[j]), unsigned(v[j]));
  return LVInsertProcessedRow(s, t, y, d.row, d.inserter);
}
LVEXPORT int ToolProcessEnd(LVSITE *s, LVTOOLINSTANCE *t) { return ReliefEnd(s, t, Data(s, t)); }
LVEXPORT INT_PTR ReliefDlgProc(LVSITE *s, HWND dialog, LVTUNERDATA *user, UINT m, WPARAM wp, LPARAM lp) {
  return ReliefPane(s, dialog, user, m, wp, lp, kHelp);
}

}  // extern "C"
