// A tool module of the shell's tests: tools that only give the tool menus their entries
// (group paths with prefixes, hidden groups, popups named with and without "&", area types
// with and without their listing flags).
#include <hostapi.h>

namespace {

const LVPARAMDEF *const kNoParams[] = {nullptr};
const DWORD kFrag[5] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const DWORD kCaps[5] = {0, 0, 0, 0, 0};
const DWORD kArea[5] = {4 | 0x800, 4 | 0x800, 4 | 0x800, 4 | 0x800, 4 | 0x800};
const DWORD kAreaUnlisted[5] = {4, 4, 4, 4, 4};

#define TOOL(base, caps) {0x300, base, 0, 900, 0, 0x1F, kFrag, kFrag, caps, kNoParams, nullptr}
const LVTOOLDESC kTools[] = {TOOL(100, kCaps), TOOL(110, kCaps), TOOL(120, kCaps), TOOL(130, kCaps),
                             TOOL(140, kCaps), TOOL(150, kCaps), TOOL(160, kCaps), TOOL(170, kCaps),
                             TOOL(180, kArea), TOOL(190, kAreaUnlisted), TOOL(200, kCaps)};

}  // namespace

extern "C" {
LVEXPORT int ToolEntryPoint(LVSITE *s) {
  for (const LVTOOLDESC &t : kTools)
    if (int r = LVRegisterTool(s, &t)) return r;
  return 0;
}
LVEXPORT int MenuHelp(LVSITE *, int, void *) { return -1; }
}
