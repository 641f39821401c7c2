// The link to a real display: the presenter module is loaded at run time, so that a
// headless process never has a display library in it. The presenter reads the shown
// top-level windows and their surfaces through the calls here, and is told when the
// user-interface thread goes to wait for messages.
#include <algorithm>
#include <atomic>
#include <cstring>

#include <win/lvdisplaylost.h>

#include "user_internal.h"

namespace lvu {

namespace {
std::mutex g_displayMx;  // start and stop
HMODULE g_module = nullptr;
const LVPRESENTER *g_presenter = nullptr;
std::atomic<void (*)(void)> g_idle{nullptr};
std::atomic<void (*)(void)> g_woken{nullptr};
std::atomic<LVDISPLAYLOST> g_lostHandler{nullptr};
}  // namespace

// Called by the message wait without the windowing lock, so that the presenter may read the
// shown windows and their surfaces on the waiting thread.
void displayIdle() {
  if (auto f = g_idle.load(std::memory_order_acquire)) f();
}

// Called by the message wait when it wakes (windowing lock held: the call only signals).
void displayWoken() {
  if (auto f = g_woken.load(std::memory_order_acquire)) f();
}

namespace {
std::atomic<const LVPRESENTER *> g_reader{nullptr};  // the running presenter, for screen reads

// Fills a part of the screen surface from what the display shows (called by the GDI with its
// lock held: the presenter reads the screen without waiting for the drawing thread).
void screenSource(const RECT *part, void *dst, int stride, void *) {
  const LVPRESENTER *p = g_reader.load(std::memory_order_acquire);
  if (!p || !p->readScreen || !p->running()) return;
  p->readScreen((int)part->left, (int)part->top, dst, (int)(part->right - part->left),
                (int)(part->bottom - part->top), stride);
}
}  // namespace

// The screen DC under a display reads what the display shows, and only where and when its
// pixels are read or drawn on: a screen DC got to make compatible DCs or to ask for the
// device's capabilities reads nothing. Each GetDC(NULL) starts again from the display.
bool displayReadScreen(HBITMAP surface) {
  if (!g_reader.load(std::memory_order_acquire)) return false;
  if (!LvSetSurfaceSource(surface, screenSource, nullptr)) return false;
  RECT old;
  LvTakeSurfaceDirty(surface, &old);  // only drawing from now on goes to the windows
  return true;
}

bool displayRunning() { return LvDisplayRunning(); }

}  // namespace lvu

using namespace lvu;

extern "C" BOOL LvStartDisplay(LPCSTR name) {
  if (!name || strcmp(name, "x11") != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(g_displayMx);
  if (g_presenter && g_presenter->running()) return TRUE;
  if (!g_module) g_module = LoadLibraryA("libwinx11.so");
  if (!g_module) return FALSE;
  auto start = LvProc<const LVPRESENTER *(*)(void)>(GetProcAddress(g_module, "LvX11Start"));
  if (!start) return FALSE;
  const LVPRESENTER *p = start();
  if (!p) return FALSE;
  g_presenter = p;
  g_idle.store(p->idle, std::memory_order_release);
  g_woken.store(p->woken, std::memory_order_release);
  g_reader.store(p, std::memory_order_release);
  return TRUE;
}

extern "C" void LvStopDisplay(void) {
  std::lock_guard<std::mutex> g(g_displayMx);
  if (!g_presenter) return;
  g_idle.store(nullptr, std::memory_order_release);
  g_woken.store(nullptr, std::memory_order_release);
  g_reader.store(nullptr, std::memory_order_release);
  g_presenter->stop();
  g_presenter = nullptr;
}

extern "C" BOOL LvDisplayRunning(void) {
  std::lock_guard<std::mutex> g(g_displayMx);
  return g_presenter && g_presenter->running();
}

extern "C" void LvSetDisplayLostHandler(LVDISPLAYLOST handler) { g_lostHandler.store(handler, std::memory_order_release); }

extern "C" BOOL LvDisplayLost(void) {
  LVDISPLAYLOST f = g_lostHandler.load(std::memory_order_acquire);
  if (!f) return FALSE;
  f();
  return TRUE;
}

extern "C" int LvGetDisplayWindows(LVDISPLAYWINDOW *out, int max) {
  Lock lk(g_mx);
  int n = 0;
  for (HWND h : desktop()->children) {
    Wnd *w = W(h);
    if (!w || !(w->style & WS_VISIBLE) || w->destroying) continue;
    if (out && n < max) {
      LVDISPLAYWINDOW &d = out[n];
      memset(&d, 0, sizeof d);
      d.hwnd = h;
      d.owner = w->owner;
      d.rect = w->rect;
      d.style = w->style;
      d.exStyle = w->exStyle;
      size_t len = std::min(w->text.size(), sizeof d.title - 1);
      memcpy(d.title, w->text.data(), len);
    }
    n++;
  }
  return n;
}

extern "C" BOOL LvDisplayThreadsWaiting(void) {
  Lock lk(g_mx);
  for (HWND h : desktop()->children) {
    Wnd *w = W(h);
    if (!w) continue;
    Queue *q = queueOf(w->tid);
    if (q && !q->sleeping) return FALSE;
  }
  return TRUE;
}

extern "C" BOOL LvReadWindowSurface(HWND h, LVSURFACEREADER reader, void *user) {
  if (!reader) return FALSE;
  Lock lk(g_mx);
  Wnd *w = W(h);
  if (!w || !w->surface) return FALSE;
  int cx = 0, cy = 0, stride = 0;
  void *bits = nullptr;
  if (!LvGetSurfaceInfo(w->surface, &cx, &cy, &bits, &stride) || !bits) return FALSE;
  reader(bits, cx, cy, stride, user);
  return TRUE;
}

extern "C" BOOL LvTakeWindowSurfaceDirty(HWND h, RECT *dirty) {
  Lock lk(g_mx);
  Wnd *w = W(h);
  if (!w || !w->surface || !dirty) return FALSE;
  return LvTakeSurfaceDirty(w->surface, dirty);
}

// ---- the display's pen ----

namespace {
std::mutex g_penMx;  // the pen description and the sink; the sink is called under it
LVDISPLAYPEN g_pen{};
LVPENSINK g_penSink = nullptr;
}  // namespace

extern "C" void LvSetDisplayPen(const LVDISPLAYPEN *pen) {
  std::lock_guard<std::mutex> g(g_penMx);
  g_pen = LVDISPLAYPEN{};
  if (!pen) return;
  g_pen = *pen;
  g_pen.cursors = std::clamp(g_pen.cursors, 0, LV_PEN_CURSORS);
  if (g_pen.pressureMax <= g_pen.pressureMin) g_pen.pressureMax = g_pen.pressureMin + 1;
  for (auto &n : g_pen.names) n[sizeof n - 1] = 0;
}

extern "C" BOOL LvGetDisplayPen(LVDISPLAYPEN *out) {
  std::lock_guard<std::mutex> g(g_penMx);
  if (out) *out = g_pen;
  if (!g_pen.cursors) {
    if (out) *out = LVDISPLAYPEN{};
    return FALSE;
  }
  return TRUE;
}

extern "C" void LvSetPenSink(LVPENSINK sink) {
  std::lock_guard<std::mutex> g(g_penMx);
  g_penSink = sink;
}

extern "C" void LvDisplayPenEvent(const LVPENEVENT *event) {
  std::lock_guard<std::mutex> g(g_penMx);
  if (!event || !g_penSink || event->cursor >= (UINT)g_pen.cursors) return;
  g_penSink(event);
}
