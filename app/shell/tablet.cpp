// The pen tablet: "WINTAB32.DLL" bound by name, one context on the main window, pressure
// scaled to 0..255, the eraser end switching to the eraser tool and back.
#include <wintab.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "shell.h"

namespace {

// An entry point that is not bound: "not implemented", 0.
UINT NotBound() {
  SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
  return 0;
}
// The stubs match the signatures of the library's entry points, so the pointers in Tablet can be
// called before binding and give 0.
UINT InfoStub(UINT, UINT, LPVOID) { return NotBound(); }
HCTX OpenStub(HWND, LOGCONTEXTA *, BOOL) { return HCTX(uintptr_t(NotBound())); }
BOOL CtxIntStub(HCTX, int) { return BOOL(NotBound()); }
BOOL CtxStub(HCTX) { return BOOL(NotBound()); }
BOOL CtxBoolStub(HCTX, BOOL) { return BOOL(NotBound()); }
BOOL GetStub(HCTX, LOGCONTEXTA *) { return BOOL(NotBound()); }
int PacketsGetStub(HCTX, int, LPVOID) { return int(NotBound()); }
int PeekStub(HCTX, UINT, UINT, int, LPVOID, int *) { return int(NotBound()); }
BOOL PacketStub(HCTX, UINT, LPVOID) { return BOOL(NotBound()); }

// All tablet state, shared by the functions below. The initial values are the unbound state: stubs
// for entry points, no cursor read yet, and pressureButton 255, which is no valid bit number and
// so makes ScalePressure use the axis range.
struct Tablet {
  HMODULE lib = nullptr;
  WTINFOA info = InfoStub;
  WTOPENA open = OpenStub;
  WTQUEUESIZESET queueSize = CtxIntStub;
  WTCLOSE close = CtxStub;
  WTOVERLAP overlap = CtxBoolStub;
  WTENABLE enable = CtxBoolStub;
  WTGETA get = GetStub;
  WTPACKETSGET packetsGet = PacketsGetStub;
  WTDATAPEEK peek = PeekStub;
  WTPACKET packet = PacketStub;
  BOOL bound = FALSE;
  HCTX context = nullptr;
  LVPACKET last = {};
  UINT lastCursor = 0xFFFFFFFF;
  BYTE pressureButton = 255;
  UINT releaseMark = 0, marksRange = 0;
  LONG axisMin = 0, axisRange = 0;
  BOOL proximity = FALSE, justRead = FALSE, eraser = FALSE;
  UINT returnCommand = 0;
  HWND returnWindow = nullptr;
  int pressure = 255, offset = 1, range = 1;
} g_tab;

template <class F>
bool Bind(F &slot, const char *name) {
  auto f = LvProc<F>(GetProcAddress(g_tab.lib, name));
  if (!f) return false;
  slot = f;
  return true;
}

}  // namespace

BOOL BindTablet() {
  // A library kept from an earlier failed attempt is reused, so the single FreeLibrary in
  // ReleaseTablet balances the load.
  if (!g_tab.lib) g_tab.lib = LoadLibraryA("WINTAB32.DLL");
  if (!g_tab.lib) return FALSE;
  // Binding goes into a copy, so a name missing halfway leaves g_tab with stubs only and never a
  // mixture.
  Tablet t = g_tab;
  bool all = Bind(t.info, "WTInfoA") && Bind(t.open, "WTOpenA") && Bind(t.queueSize, "WTQueueSizeSet") &&
             Bind(t.close, "WTClose") && Bind(t.overlap, "WTOverlap") && Bind(t.enable, "WTEnable") &&
             Bind(t.get, "WTGetA") && Bind(t.packetsGet, "WTPacketsGet") && Bind(t.peek, "WTDataPeek") &&
             Bind(t.packet, "WTPacket");
  if (!all) return FALSE;  // the library stays loaded until shut-down; the entries stay stubs
  g_tab = t;
  g_tab.bound = TRUE;
  return TRUE;
}

BOOL TabletBound() { return g_tab.bound; }

// "Is a tablet there": a query with all arguments 0.
static UINT TabletPresent() { return g_tab.info(0, 0, nullptr); }

HANDLE OpenTabletContext(HWND window) {
  if (!g_tab.bound || !TabletPresent()) return nullptr;
  LOGCONTEXTA lc = {};
  if (!g_tab.info(WTI_DEFCONTEXT, 0, &lc)) return nullptr;
  snprintf(lc.lcName, sizeof lc.lcName, "LV40 %llx", (unsigned long long)(uintptr_t)AfxGetResourceHandle());
  // The driver writes packets as raw data, so the fields chosen here must agree with the layout of
  // LVPACKET.
  lc.lcPktData = lc.lcMoveMask = PK_CURSOR | PK_BUTTONS | PK_X | PK_Y | PK_NORMAL_PRESSURE;
  lc.lcPktMode = 0;  // absolute
  // Asks for a message when the cursor changes, as when the pen is turned round to its eraser end.
  lc.lcOptions |= CXO_CSRMESSAGES;
  lc.lcBtnUpMask = lc.lcBtnDnMask;
  lc.lcOutOrgX = lc.lcOutOrgY = 0;
  lc.lcOutExtX = GetSystemMetrics(SM_CXSCREEN);
  // The negative height turns the y axis over: tablet y grows upwards, screen y downwards.
  lc.lcOutExtY = -GetSystemMetrics(SM_CYSCREEN);
  g_tab.context = g_tab.open(window, &lc, TRUE);
  // With room for one packet, no backlog of old pressures can build up.
  if (g_tab.context) g_tab.queueSize(g_tab.context, 1);
  return g_tab.context;
}

void CloseTabletContext() {
  if (g_tab.context) g_tab.close(g_tab.context);
  g_tab.context = nullptr;
}

// The context is closed first because that calls into the library. Assigning a fresh Tablet then
// restores the stubs, so no pointer into the unloaded library remains.
void ReleaseTablet() {
  CloseTabletContext();
  if (g_tab.lib) FreeLibrary(g_tab.lib);
  g_tab = Tablet();
}

int TabletOverlap(HANDLE context, BOOL flag) { return g_tab.bound ? g_tab.overlap(context, flag) : 0; }
int TabletEnable(HANDLE context, BOOL flag) { return g_tab.bound ? g_tab.enable(context, flag) : 0; }
HANDLE TabletContext() { return g_tab.context; }

// The pen comes near the context or leaves it (the queue is flushed then).
void TabletProximity(HANDLE context, BOOL in) {
  // The null test matters: with no context open, a null argument would otherwise compare equal.
  bool ours = context && context == g_tab.context;
  g_tab.proximity = in && ours;
  if (!in && ours && g_tab.bound) g_tab.packetsGet(g_tab.context, 65535, nullptr);
}

// Caches how this cursor reports pressure, so ScalePressure asks the driver only when the cursor
// changes. The value 0xFFFFFFFF just invalidates the cache and returns; the next packet's cursor
// then differs from lastCursor and is read afresh.
void ReadCursorPressureData(UINT cursor) {
  if (cursor == 0xFFFFFFFF) g_tab.lastCursor = cursor;  // the description changed: read it again
  if (!g_tab.bound || cursor > 0xFFFF) return;
  BYTE button = 255;
  g_tab.info(WTI_CURSORS + cursor, CSR_NPBUTTON, &button);
  BYTE map[32] = {};
  UINT n = g_tab.info(WTI_CURSORS + cursor, CSR_BUTTONMAP, map);
  // CSR_NPBUTTON gives a physical button number, while packet buttons are logical, so the map
  // translates it. If physical button 0 maps to 1, bit 1 is tested later. Without a usable map the
  // number stays as it is.
  if (button < n && n <= sizeof map) button = map[button];
  g_tab.pressureButton = button;
  LOGCONTEXTA lc = {};
  AXIS axis = {};
  if (g_tab.get(g_tab.context, &lc) && g_tab.info(WTI_DEVICES + lc.lcDevice, DVC_NPRESSURE, &axis)) {
    g_tab.axisMin = axis.axMin;
    g_tab.axisRange = axis.axMax - axis.axMin;
  }
  UINT marks[2] = {};
  if (g_tab.info(WTI_CURSORS + cursor, CSR_NPBTNMARKS, marks)) {
    g_tab.releaseMark = marks[0];
    g_tab.marksRange = marks[1] - marks[0];
  }
  g_tab.lastCursor = cursor;
}

// Measures pressure from the release mark while the pressure button is down, otherwise from the
// axis minimum. On an axis from 0 to 1023, a pressure of 512 gives 512 * 255 / 1023 = 127. The
// offset and range handed back are the unscaled pair.
int ScalePressure(UINT cursor, DWORD buttons, UINT pressure, int *offset, int *range) {
  if (cursor != g_tab.lastCursor) ReadCursorPressureData(cursor);
  long long off, rng;
  if (g_tab.pressureButton < 32 && (buttons & (1u << g_tab.pressureButton))) {
    off = (long long)pressure - g_tab.releaseMark;
    // Marks in falling order wrap in the unsigned difference; the cast makes it negative again,
    // and the line below the branches raises it to 1.
    rng = (long long)(int)g_tab.marksRange;
  } else {
    off = (long long)pressure - g_tab.axisMin;
    rng = g_tab.axisRange;
  }
  // Keeps the division from meeting a zero range, as when no axis was read.
  rng = std::max<long long>(rng, 1);
  long long p = off * 255 / rng;
  p = std::clamp<long long>(p, 0, 255);
  if (offset) *offset = int(std::clamp<long long>(off, INT32_MIN, INT32_MAX));
  if (range) *range = int(std::min<long long>(rng, INT32_MAX));
  return int(p);
}

// Without a pen in proximity the answer is full pressure and a ratio of 1 to 1, so a mouse stroke
// is not weakened. When no new packet is waiting, the values of the last one are used again.
int CLvex40App::GetTabletPressure(int *offset, int *range) {
  if (!g_tab.bound || !g_tab.proximity) {
    if (offset) *offset = 1;
    if (range) *range = 1;
    return 255;
  }
  LVPACKET p = {};
  // During a cursor change the packet already peeked is used, so the tool started by that change
  // sees the pressure that belongs to it.
  bool have = g_tab.justRead;
  if (have) p = g_tab.last;
  else if (g_tab.packetsGet(g_tab.context, 1, &p) == 1) have = true, g_tab.last = p;
  if (have) g_tab.pressure = ScalePressure(p.pkCursor, p.pkButtons, p.pkNormalPressure, &g_tab.offset, &g_tab.range);
  if (offset) *offset = m_tabletVarySize ? g_tab.offset : 1;
  if (range) *range = m_tabletVarySize ? g_tab.range : 1;
  return m_tabletVaryOpacity ? g_tab.pressure : 255;
}

void CLvex40App::EmptyTabletQueue() {
  if (g_tab.bound && g_tab.context) g_tab.packet(g_tab.context, 0xFFFF, nullptr);
}

void OnTabletCursorChange(UINT serial, HANDLE context) {
  if (!g_tab.bound || context != g_tab.context) return;
  LVPACKET p = {};
  int count = 0;
  // Looks at just the packet with this serial number, without taking it from the queue.
  if (g_tab.peek(g_tab.context, serial, serial, 1, &p, &count) < 1) return;
  g_tab.last = p;
  // Stays set only while this function runs; each way out from here clears it.
  g_tab.justRead = TRUE;
  if (p.pkCursor == g_tab.lastCursor) {
    g_tab.justRead = FALSE;
    return;
  }
  ReadCursorPressureData(p.pkCursor);
  char name[64] = "";
  if (p.pkCursor <= 0xFFFF) g_tab.info(WTI_CURSORS + p.pkCursor, CSR_NAME, name);
  name[sizeof name - 1] = 0;
  // Upper case lets a name such as "Eraser" match the search for "ERASE".
  for (char &c : name) c = char(toupper((unsigned char)c));
  CLvex40App &a = App();
  HWND main = a.m_mainFrame ? a.m_mainFrame->m_hWnd : nullptr;
  UINT send = 0;
  if (strstr(name, "ERASE")) {
    g_tab.eraser = TRUE;
    // Remembers what to go back to. A current tool command of 0 means there is none to send again,
    // so the active tool window, if there is one, is kept instead.
    g_tab.returnCommand = a.m_currentToolCommand;
    g_tab.returnWindow = nullptr;
    if (!g_tab.returnCommand) {
      if (LVTOOLWND *tw = LVGetActivePaneDialog(&a.m_site)) g_tab.returnWindow = LVGetPaneDialogWindow(&a.m_site, tw);
    }
    send = ID_SHELL_ERASER;
  } else {
    g_tab.eraser = FALSE;
    send = g_tab.returnCommand;
    g_tab.returnCommand = 0;
    if (!send) {
      // The window may have been destroyed while the eraser was in use, hence the IsWindow test.
      if (g_tab.returnWindow && IsWindow(g_tab.returnWindow)) SetActiveWindow(g_tab.returnWindow);
      g_tab.returnWindow = nullptr;
      g_tab.justRead = FALSE;
      return;
    }
  }
  if (main) {
    // SendMessageA returns after the command is handled, so justRead still holds while the new
    // tool starts.
    SendMessageA(main, WM_COMMAND, send, 0);
    a.m_mainFrame->ActivateFrame();
  }
  g_tab.justRead = FALSE;
}
