// A tool module of the preview tests: "Test_Shift" adds an amount (parameter 5) to every
// byte (254 refuses at the start with a message, as a tool refuses an area too small for it;
// 255 fails at row 2), waiting a while (parameter 6, microseconds) in every row; it copies its parameters
// into another instance (parameter 55) as a previewed tool must. With parameter 7 set it
// takes each row's pixels from the source row above (the top row from itself), as a filter
// over a neighbourhood does. It counts the rows it ran and records the display animation's
// calls.
#include <hostapi.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using ZkWA2000::WA;

namespace {

const LVPARAMDEF kAmount = {5, 0, 0, 1, 0, 0, 0};
const LVPARAMDEF kDelay = {6, 0, 0, 1, 0, 4, 0};
const LVPARAMDEF kCopy = {55, 0, 12, 1, LVPF_GET, 8, 0};
const LVPARAMDEF kAbove = {7, 0, 0, 1, 0, 16, 0};
const LVPARAMDEF *const kParams[] = {&kAmount, &kDelay, &kCopy, &kAbove, nullptr};
const DWORD kFrag[5] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
const DWORD kCaps[5] = {0, 0, 0, 0, 0};
const LVTOOLDESC kShift = {0x300, 100, 0, 200, 24, 8 | 16, kFrag, kFrag, kCaps, kParams, nullptr};

struct Run {
  WA *src = nullptr;
  LVROWREADER *reader = nullptr;
  WAPIX *px = nullptr;  // the rows above, read straight from the source
  int width = 0, bpp = 1, amount = 0, delay = 0;
  std::vector<BYTE> row;
} g_run;
std::atomic<int> g_rows{0};

int *Data(LVSITE *s, LVTOOLINSTANCE *t) { return static_cast<int *>(LVGetDataAddress(s, t)); }

}  // namespace

extern "C" {

LVEXPORT int ToolEntryPoint(LVSITE *s) { return LVRegisterTool(s, &kShift); }
LVEXPORT int PvHelp(LVSITE *, int, void *) { return -1; }
LVEXPORT int PvInit(LVSITE *, LVTOOLINSTANCE *) { return 0; }

LVEXPORT int PvGetParam(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  if (id != 55) return LVDefGetParameter(s, t, id, index, value);
  LVTOOLINSTANCE *dst = *static_cast<LVTOOLINSTANCE **>(value);
  if (!dst || LVGetToolID(s, dst) != LVGetToolID(s, t)) return LVE_BADARG;
  memcpy(Data(s, dst), Data(s, t), 8);
  Data(s, dst)[4] = Data(s, t)[4];
  return 0;
}

LVEXPORT int PvBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  WA *src = nullptr;
  if (int e = LVGetParameterByRef(s, t, LVSP_SRCWA, 0, &src)) return e;
  if (!src) return LVE_NOIMAGE;
  if (Data(s, t)[0] == 254) {
    src->Release();
    LVPrintError(s, 512, t);
    return 1;
  }
  g_run.src = src;
  g_run.width = src->GetW();
  g_run.bpp = src->GetType() == 16 ? 3 : 1;
  g_run.amount = Data(s, t)[0];
  g_run.delay = Data(s, t)[1];
  g_run.row.assign(size_t(g_run.width) * 3, 0);
  if (Data(s, t)[4] && !(g_run.px = NewWAPIX(src, 0))) return LVE_MEMORY;
  return LVInitGetWARow(s, src, &g_run.reader) ? 0 : LVE_MEMORY;
}

LVEXPORT int PvRow(LVSITE *s, LVTOOLINSTANCE *, int y) {
  if (g_run.delay > 0) std::this_thread::sleep_for(std::chrono::microseconds(g_run.delay));
  ++g_rows;
  if (g_run.amount == 255 && y == 2) return 7;
  if (g_run.px) {
    const BYTE *above = GetWAPIXRow(y > 0 ? y - 1 : 0, g_run.px);
    if (!above) return LVE_MEMORY;
    memcpy(g_run.row.data(), above, size_t(g_run.width) * g_run.bpp);
    return 0;
  }
  return LVGetWARow(s, y, g_run.row.data(), g_run.src, 0, g_run.width, g_run.reader) ? 0 : LVE_MEMORY;
}

LVEXPORT ULONGLONG PvPoint(int x) {
  const BYTE *p = g_run.row.data() + size_t(x) * g_run.bpp;
  auto v = [](BYTE b) { return DWORD(BYTE(b + g_run.amount)); };
  if (g_run.bpp == 1) return v(p[0]);
  return v(p[2]) | v(p[1]) << 8 | v(p[0]) << 16;
}

LVEXPORT int PvEnd(LVSITE *s, LVTOOLINSTANCE *) {
  if (g_run.reader) LVEndGetWARow(s, g_run.reader);
  g_run.reader = nullptr;
  delete g_run.px;
  g_run.px = nullptr;
  if (g_run.src) g_run.src->Release();
  g_run.src = nullptr;
  return 0;
}

// rows run since the module was loaded
LVEXPORT int PvRowsRun(void) { return g_rows; }

// The display animation of a flattened image: the calls are only recorded, one letter and
// the flag each ("s" a start with a selection, "S" without; "e0", "e1" the ends).
std::string g_animation;
LVEXPORT int StartTunemAnimation(LVSITE *, LVTOOLINSTANCE *, HWND window, FRAGMENT *selection) {
  if (window) g_animation += selection ? "s " : "S ";
  return 0;
}
LVEXPORT int EndTunemAnimation(LVSITE *, LVTOOLINSTANCE *, int flag) {
  g_animation += 'e';
  g_animation += std::to_string(flag);
  g_animation += ' ';
  return 0;
}
// the calls recorded since the last question
LVEXPORT void PvAnimation(char *buffer, int size) {
  snprintf(buffer, size_t(size), "%s", g_animation.c_str());
  g_animation.clear();
}

}  // extern "C"
