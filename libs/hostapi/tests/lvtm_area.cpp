// A tool module of the tests: the least selection-area tool, which holds the effect it runs
// in its parameter 1.
#include <hostapi.h>

namespace {

const LVPARAMDEF kEffect = {1, 0, LVPT_TOOL, 1, 0, 0, 0};
const LVPARAMDEF *const kParams[] = {&kEffect, nullptr};
const DWORD kFrag[5] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const DWORD kCaps[5] = {4, 4, 4, 4, 4};
const LVTOOLDESC kArea = {0x300, 100, 0, 200, sizeof(void *), 0x1F, kFrag, kFrag, kCaps, kParams, nullptr};

}  // namespace

extern "C" {
LVEXPORT int ToolEntryPoint(LVSITE *s) { return LVRegisterTool(s, &kArea); }
LVEXPORT int AreaHelp(LVSITE *, int, void *) { return -1; }
}
