// A tool module of the shell's tests: tools that give the tool menus their entries (group
// paths with prefixes, hidden groups, popups named with and without "&", area types with and
// without their listing flags), counting their live instances, and the program's invert tool
// "zk_invert" (a row filter for 8-bit grey and 24-bit colour).
#include <hostapi.h>

#include <vector>

using ZkWA2000::WA;

namespace {

const LVPARAMDEF *const kNoParams[] = {nullptr};
const DWORD kFrag[5] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const DWORD kCaps[5] = {0, 0, 0, 0, 0};
const DWORD kArea[5] = {4 | 0x800, 4 | 0x800, 4 | 0x800, 4 | 0x800, 4 | 0x800};
const DWORD kAreaUnlisted[5] = {4, 4, 4, 4, 4};

#define TOOL(base, caps) {0x300, base, 0, 900, 0, 0x1F, kFrag, kFrag, caps, kNoParams, nullptr}
// Menu_Blur counts its live instances
const LVTOOLDESC kTools[] = {{0x300, 100, 0, 920, 0, 0x1F, kFrag, kFrag, kCaps, kNoParams, nullptr}, TOOL(110, kCaps), TOOL(120, kCaps), TOOL(130, kCaps),
                             TOOL(140, kCaps), TOOL(150, kCaps), TOOL(160, kCaps), TOOL(170, kCaps),
                             TOOL(180, kArea), TOOL(190, kAreaUnlisted), TOOL(200, kCaps)};
// Menu_Paned opens a dialog pane with the tool and counts its live instances
const LVPANEDEF kPanedPane = {1, 0, 1 | 8, 935, 1000};
const LVPANEDEF *const kPanedPanes[] = {&kPanedPane, nullptr};
const LVTOOLDESC kPaned = {0x300, 210, 0, 930, 0, 0x1F, kFrag, kFrag, kCaps, kNoParams, kPanedPanes};
const LVTOOLDESC kInvert = {0x300, 300, 0, 910, 0, 8 | 16, kFrag, kFrag, kCaps, kNoParams, nullptr};

int g_live;  // instances of Menu_Blur made and not yet destroyed
int g_panedLive;  // the same of Menu_Paned

// the invert tool's run
struct InvertRun {
  WA *src = nullptr;
  LVROWREADER *reader = nullptr;
  int width = 0, bpp = 1;
  std::vector<BYTE> row;
} g_invert;

}  // namespace

extern "C" {
LVEXPORT int ToolEntryPoint(LVSITE *s) {
  for (const LVTOOLDESC &t : kTools)
    if (int r = LVRegisterTool(s, &t)) return r;
  if (int r = LVRegisterTool(s, &kPaned)) return r;
  return LVRegisterTool(s, &kInvert);
}
LVEXPORT int MenuHelp(LVSITE *, int, void *) { return -1; }
LVEXPORT int MenuInit(LVSITE *, LVTOOLINSTANCE *) {
  ++g_live;
  return 0;
}
LVEXPORT int MenuTerminate(LVSITE *, LVTOOLINSTANCE *) {
  --g_live;
  return 0;
}
LVEXPORT int MenuLiveCount() { return g_live; }
LVEXPORT int PanedInit(LVSITE *, LVTOOLINSTANCE *) {
  ++g_panedLive;
  return 0;
}
LVEXPORT int PanedTerminate(LVSITE *, LVTOOLINSTANCE *) {
  --g_panedLive;
  return 0;
}
LVEXPORT int PanedLiveCount() { return g_panedLive; }
LVEXPORT INT_PTR PanedPane(LVSITE *, HWND, LVTUNERDATA *, UINT, WPARAM, LPARAM) { return 0; }

LVEXPORT int InvHelp(LVSITE *, int, void *) { return -1; }
LVEXPORT int InvBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  WA *src = nullptr;
  if (int e = LVGetParameterByRef(s, t, LVSP_SRCWA, 0, &src)) return e;
  if (!src) return LVE_NOIMAGE;
  g_invert.src = src;
  g_invert.width = src->GetW();
  g_invert.bpp = src->GetType() == 16 ? 3 : 1;
  g_invert.row.assign(size_t(g_invert.width) * 3, 0);
  return LVInitGetWARow(s, src, &g_invert.reader) ? 0 : LVE_MEMORY;
}
LVEXPORT int InvRow(LVSITE *s, LVTOOLINSTANCE *, int y) {
  return LVGetWARow(s, y, g_invert.row.data(), g_invert.src, 0, g_invert.width, g_invert.reader) ? 0 : LVE_MEMORY;
}
// the inverted pixel; the source row holds B, G, R for colour
LVEXPORT ULONGLONG InvPoint(int x) {
  const BYTE *p = g_invert.row.data() + size_t(x) * size_t(g_invert.bpp);
  if (g_invert.bpp == 1) return DWORD(255 - p[0]);
  return DWORD(255 - p[2]) | DWORD(255 - p[1]) << 8 | DWORD(255 - p[0]) << 16;
}
LVEXPORT int InvEnd(LVSITE *s, LVTOOLINSTANCE *) {
  if (g_invert.reader) LVEndGetWARow(s, g_invert.reader);
  g_invert.reader = nullptr;
  if (g_invert.src) g_invert.src->Release();
  g_invert.src = nullptr;
  return 0;
}
}
