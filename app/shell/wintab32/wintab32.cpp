// "WINTAB32.DLL": the tablet interface with the ten entry points the program binds. Its
// source is the display's pen (X Input 2 through the presenter: the pressure axis, the pens
// and erasers as named cursors, proximity and packets); without a display or a pen the
// tablet is not there. A scriptable test source (LvTabletTest*) takes its place once a
// test configures it.
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "wintab.h"

namespace {

struct Ctx {
  HWND window = nullptr;
  LOGCONTEXTA lc = {};
  int queueSize = 8;
  bool enabled = true;
  std::deque<std::pair<UINT, LVPACKET>> queue;  // serial, packet
};

std::mutex g_mx;
bool g_testSource = false;  // a test configured the scripted source
AXIS g_pressure = {0, 1023, 0, 0};
bool g_present = true;
LVTABLETCURSOR g_cursors[8] = {};
UINT g_serial = 0;
UINT g_lastCursor = 0xFFFFFFFF;
std::vector<Ctx *> g_contexts;

Ctx *Find(HCTX h) {
  for (Ctx *c : g_contexts)
    if (c == h) return c;
  return nullptr;
}

// The display's pen as the device and its cursors (called with the lock held): a pen's tip
// is its pressure button, pressed from the axis minimum to its maximum.
void DisplaySource(const LVDISPLAYPEN *pen) {
  g_present = pen != nullptr;
  memset(g_cursors, 0, sizeof g_cursors);
  if (!pen) return;
  g_pressure = {pen->pressureMin, pen->pressureMax, 0, 0};
  for (int i = 0; i < pen->cursors && i < 8; i++) {
    LVTABLETCURSOR &c = g_cursors[i];
    static_assert(sizeof c.name == sizeof pen->names[i]);
    memcpy(c.name, pen->names[i], sizeof c.name);
    c.name[sizeof c.name - 1] = 0;
    c.pressureButton = 0;
    for (BYTE b = 0; b < 32; b++) c.buttonMap[b] = b;
    c.mapLength = 32;
    c.releaseMark = UINT(pen->pressureMin);
    c.pressMark = UINT(pen->pressureMax);
  }
}

UINT Copy(LPVOID out, const void *what, UINT size) {
  if (out) memcpy(out, what, size);
  return size;
}

}  // namespace

extern "C" {

LVEXPORT UINT WTInfoA(UINT category, UINT index, LPVOID out) {
  LVDISPLAYPEN pen;
  BOOL havePen = LvGetDisplayPen(&pen);  // before the lock: the pen's events come holding the display's
  std::lock_guard<std::mutex> lk(g_mx);
  if (!g_testSource) DisplaySource(havePen ? &pen : nullptr);
  if (category == 0) return g_present ? 1 : 0;
  if (!g_present) return 0;
  if (category == WTI_DEFCONTEXT && index == 0) {
    LOGCONTEXTA lc = {};
    strcpy(lc.lcName, "Default");
    lc.lcPktData = PK_X | PK_Y;
    lc.lcBtnDnMask = lc.lcBtnUpMask = 0xFFFFFFFF;
    lc.lcInExtX = lc.lcInExtY = 32768;
    lc.lcOutExtX = lc.lcOutExtY = 32768;
    return Copy(out, &lc, sizeof lc);
  }
  if (category == WTI_DEVICES && index == DVC_NPRESSURE) return Copy(out, &g_pressure, sizeof g_pressure);
  if (category >= WTI_CURSORS && category < WTI_CURSORS + 8) {
    const LVTABLETCURSOR &c = g_cursors[category - WTI_CURSORS];
    switch (index) {
      case CSR_NAME: return Copy(out, c.name, UINT(strlen(c.name) + 1));
      case CSR_BUTTONMAP: return Copy(out, c.buttonMap, c.mapLength > 32 ? 32 : c.mapLength);
      case CSR_NPBUTTON: return Copy(out, &c.pressureButton, 1);
      case CSR_NPBTNMARKS: {
        UINT marks[2] = {c.releaseMark, c.pressMark};
        return Copy(out, marks, sizeof marks);
      }
    }
  }
  return 0;
}

LVEXPORT HCTX WTOpenA(HWND window, LOGCONTEXTA *lc, BOOL enable) {
  if (!lc || !IsWindow(window)) return nullptr;
  std::lock_guard<std::mutex> lk(g_mx);
  Ctx *c = new Ctx;
  c->window = window;
  c->lc = *lc;
  c->enabled = enable != 0;
  g_contexts.push_back(c);
  return c;
}

LVEXPORT BOOL WTQueueSizeSet(HCTX h, int size) {
  std::lock_guard<std::mutex> lk(g_mx);
  Ctx *c = Find(h);
  if (!c || size < 1 || size > 1024) return FALSE;
  c->queueSize = size;
  while (int(c->queue.size()) > size) c->queue.pop_front();
  return TRUE;
}

LVEXPORT BOOL WTClose(HCTX h) {
  std::lock_guard<std::mutex> lk(g_mx);
  for (auto it = g_contexts.begin(); it != g_contexts.end(); ++it)
    if (*it == h) {
      delete *it;
      g_contexts.erase(it);
      return TRUE;
    }
  return FALSE;
}

LVEXPORT BOOL WTOverlap(HCTX h, BOOL) {
  std::lock_guard<std::mutex> lk(g_mx);
  return Find(h) != nullptr;
}

LVEXPORT BOOL WTEnable(HCTX h, BOOL enable) {
  std::lock_guard<std::mutex> lk(g_mx);
  Ctx *c = Find(h);
  if (!c) return FALSE;
  c->enabled = enable != 0;
  return TRUE;
}

LVEXPORT BOOL WTGetA(HCTX h, LOGCONTEXTA *out) {
  std::lock_guard<std::mutex> lk(g_mx);
  Ctx *c = Find(h);
  if (!c || !out) return FALSE;
  *out = c->lc;
  return TRUE;
}

LVEXPORT int WTPacketsGet(HCTX h, int max, LPVOID packets) {
  std::lock_guard<std::mutex> lk(g_mx);
  Ctx *c = Find(h);
  if (!c || max < 1) return 0;
  int n = 0;
  auto *out = static_cast<LVPACKET *>(packets);
  while (n < max && !c->queue.empty()) {
    if (out) out[n] = c->queue.front().second;
    c->queue.pop_front();
    ++n;
  }
  return n;
}

LVEXPORT int WTDataPeek(HCTX h, UINT begin, UINT end, int max, LPVOID packets, int *count) {
  std::lock_guard<std::mutex> lk(g_mx);
  Ctx *c = Find(h);
  int n = 0;
  if (c && max > 0) {
    auto *out = static_cast<LVPACKET *>(packets);
    for (auto &p : c->queue)
      if (p.first >= begin && p.first <= end && n < max) {
        if (out) out[n] = p.second;
        ++n;
      }
  }
  if (count) *count = n;
  return n;
}

LVEXPORT BOOL WTPacket(HCTX h, UINT serial, LPVOID packet) {
  std::lock_guard<std::mutex> lk(g_mx);
  Ctx *c = Find(h);
  if (!c) return FALSE;
  // the packet of that serial is handed out; it and every older one leave the queue
  bool found = false;
  while (!c->queue.empty() && (serial == 0xFFFF || c->queue.front().first <= serial)) {
    if (c->queue.front().first == serial) {
      if (packet) *static_cast<LVPACKET *>(packet) = c->queue.front().second;
      found = true;
    }
    c->queue.pop_front();
  }
  return found;
}

}  // extern "C"

namespace {

// The pen comes near or leaves: every context's window hears it.
void Proximity(BOOL in) {
  std::vector<std::pair<HWND, HCTX>> targets;
  {
    std::lock_guard<std::mutex> lk(g_mx);
    for (Ctx *c : g_contexts) targets.emplace_back(c->window, c);
  }
  for (auto &t : targets) PostMessageA(t.first, WT_PROXIMITY, WPARAM(t.second), MAKELPARAM(in ? 1 : 0, 1));
}

// A packet for every enabled context (its queue keeps the newest), the cursor change first.
UINT Packet(UINT cursor, DWORD buttons, LONG x, LONG y, UINT pressure) {
  std::vector<std::pair<HWND, HCTX>> targets;
  bool cursorChanged;
  UINT serial;
  {
    std::lock_guard<std::mutex> lk(g_mx);
    serial = ++g_serial & 0xFFFF;
    if (serial == 0xFFFF) serial = g_serial = 1;
    cursorChanged = cursor != g_lastCursor;
    g_lastCursor = cursor;
    LVPACKET p = {cursor, buttons, x, y, pressure};
    for (Ctx *c : g_contexts) {
      if (!c->enabled) continue;
      c->queue.emplace_back(serial, p);
      while (int(c->queue.size()) > c->queueSize) c->queue.pop_front();
      targets.emplace_back(c->window, c);
    }
  }
  for (auto &t : targets) {
    if (cursorChanged) PostMessageA(t.first, WT_CSRCHANGE, serial, LPARAM(t.second));
    PostMessageA(t.first, WT_PACKET, serial, LPARAM(t.second));
  }
  return serial;
}

}  // namespace

extern "C" {

// ---- the test source

LVEXPORT void LvTabletTestReset(void) {
  std::lock_guard<std::mutex> lk(g_mx);
  g_testSource = true;
  g_pressure = {0, 1023, 0, 0};
  g_present = true;
  memset(g_cursors, 0, sizeof g_cursors);
  g_lastCursor = 0xFFFFFFFF;
}

LVEXPORT void LvTabletTestDevice(LONG pressureMin, LONG pressureMax, BOOL present) {
  std::lock_guard<std::mutex> lk(g_mx);
  g_testSource = true;
  g_pressure.axMin = pressureMin;
  g_pressure.axMax = pressureMax;
  g_present = present != 0;
}

LVEXPORT void LvTabletTestCursor(UINT cursor, const LVTABLETCURSOR *info) {
  std::lock_guard<std::mutex> lk(g_mx);
  g_testSource = true;
  if (cursor < 8 && info) {
    g_cursors[cursor] = *info;
    g_cursors[cursor].name[sizeof g_cursors[cursor].name - 1] = 0;
  }
}

LVEXPORT void LvTabletTestProximity(BOOL in) { Proximity(in); }

// Back to the display's pen as the source.
LVEXPORT void LvTabletTestDisplaySource(void) {
  std::lock_guard<std::mutex> lk(g_mx);
  g_testSource = false;
  g_lastCursor = 0xFFFFFFFF;
}

LVEXPORT UINT LvTabletTestPacket(UINT cursor, DWORD buttons, LONG x, LONG y, UINT pressure) {
  return Packet(cursor, buttons, x, y, pressure);
}

}  // extern "C"

namespace {

bool g_displayNear = false;  // the display's pen is in proximity

// The display's pen events, on the presenter's thread: a packet while the pen was away
// brings it near first.
void FromDisplay(const LVPENEVENT *e) {
  {
    std::lock_guard<std::mutex> lk(g_mx);
    if (g_testSource) return;
  }
  if (!e->proximity) {
    if (g_displayNear) Proximity(FALSE);
    g_displayNear = false;
    return;
  }
  if (!g_displayNear) Proximity(TRUE);
  g_displayNear = true;
  Packet(e->cursor, e->buttons, e->x, e->y, e->pressure);
}

struct DisplayLink {
  DisplayLink() { LvSetPenSink(FromDisplay); }
  ~DisplayLink() { LvSetPenSink(nullptr); }
} g_displayLink;

}  // namespace
