// The CLIPBOARD selection: text this process puts on its clipboard is offered to other X
// clients (TARGETS, UTF8_STRING, STRING, TEXT; large data incrementally), and when another
// client owns the selection, our clipboard offers CF_TEXT and fetches it when asked, over a
// connection of its own on the asking thread. As the process ends, a clipboard manager is
// handed what it offers. The PRIMARY selection likewise: the text last selected in an edit
// control is offered as text, and another client's is fetched for a middle click. Everything
// here is bounded: sizes, the number of transfers, and the time a peer may take.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>
#include <win/lvprimary.h>

#include "x11_internal.h"

namespace lvx {

namespace {
namespace sel {  // its own names: the module may be built as one unit

constexpr size_t kIncrChunk = 64 * 1024;       // bytes a property holds during an incremental transfer
constexpr size_t kIncrAbove = 256 * 1024;      // larger data goes incrementally
constexpr size_t kMaxServe = 64u << 20;        // larger text is refused to other clients
constexpr size_t kMaxFetch = 64u << 20;        // larger text from other clients is refused
// a PNG from other clients: room for the largest picture it may hold, in 16-bit RGBA samples
// stored uncompressed (8 bytes a pixel), with a byte a pixel to spare for filters and chunks
constexpr size_t kMaxFetchPng = kMaxPngPixels * 9;
constexpr size_t kMaxTransfers = 16;           // incremental transfers at one time
constexpr int kPeerMs = 3000;                  // a peer silent this long is given up
constexpr int kTargetsMs = 1000;               // the formats a peer offers: asked for this long
constexpr DWORD kRenderMs = 2000;              // an owner rendering on demand: waited for this long
constexpr unsigned long kMaxTargets = 1024;    // formats a peer may name

struct Transfer {
  Window requestor = 0;
  Atom property = 0, type = 0;
  std::string data;
  size_t sent = 0;
  bool finished = false;  // the closing empty chunk went out
  std::chrono::steady_clock::time_point last;
};

Display *g_selDpy = nullptr;
Window g_selWin = 0;
Atom g_png, g_clipboard, g_primary, g_targets, g_utf8Atom, g_text, g_incr, g_fetchProp, g_textPlain;
std::atomic<bool> g_claim{false}, g_claimPrimary{false};
bool g_owned = false, g_ownedPrimary = false;
std::vector<Transfer> g_transfers;
std::string g_displayName;
thread_local bool t_fetchLost = false;  // the fetching connection died
int g_fixesEvent = -1;  // XFixes tells us when another client takes the selection
std::atomic<std::thread::id> g_presenterThread{};

void changed() {
  g_claim = true;
  wakePresenter();
}

void primaryChanged() {
  g_claimPrimary = true;
  wakePresenter();
}

bool ourPng(std::string &png) {
  LvRenderClipboardFormat(CF_DIB, kRenderMs);  // announced for rendering later: rendered now
  struct Got {
    std::string s;
    bool ok = false;
  } got;
  BOOL ok = LvReadClipboardData(
      CF_DIB,
      [](const void *data, size_t size, void *user) {
        auto *g = static_cast<Got *>(user);
        g->ok = dibToPng(static_cast<const unsigned char *>(data), size, g->s);
      },
      &got);
  if (!ok || !got.ok) return false;
  png.swap(got.s);
  return true;
}

bool ourText(std::string &utf8) {
  LvRenderClipboardFormat(CF_TEXT, kRenderMs);
  struct Got {
    std::string s;
    bool too = false;
  } got;
  BOOL ok = LvReadClipboardData(
      CF_TEXT,
      [](const void *data, size_t size, void *user) {
        auto *g = static_cast<Got *>(user);
        if (size > kMaxServe) {
          g->too = true;
          return;
        }
        g->s = programTextToUtf8(static_cast<const char *>(data), size);
      },
      &got);
  if (!ok || got.too) return false;
  utf8.swap(got.s);
  return true;
}

// The text last selected in one of our edits, while the selection is ours.
bool ourSelectedText(std::string &utf8) {
  struct Got {
    std::string s;
    bool too = false;
  } got;
  BOOL ok = LvReadOwnPrimary(
      [](const char *data, size_t size, void *user) {
        auto *g = static_cast<Got *>(user);
        if (size > kMaxServe) {
          g->too = true;
          return;
        }
        g->s = programTextToUtf8(data, size);
      },
      &got);
  if (!ok || got.too) return false;
  utf8.swap(got.s);
  return true;
}

void reply(const XSelectionRequestEvent &rq, Atom property) {
  XEvent ev{};
  ev.xselection.type = SelectionNotify;
  ev.xselection.display = rq.display;
  ev.xselection.requestor = rq.requestor;
  ev.xselection.selection = rq.selection;
  ev.xselection.target = rq.target;
  ev.xselection.property = property;
  ev.xselection.time = rq.time;
  XSendEvent(g_selDpy, rq.requestor, False, NoEventMask, &ev);
}

void serve(const XSelectionRequestEvent &rq) {
  Atom prop = rq.property ? rq.property : rq.target;  // old clients name no property
  bool primary = rq.selection == g_primary;
  if (rq.owner != g_selWin || (primary ? !g_ownedPrimary : rq.selection != g_clipboard || !g_owned))
    return reply(rq, 0);
  if (rq.target == g_targets) {
    // the formats our clipboard holds, also those whose owner renders them only when asked;
    // the text selected is text only
    Atom list[6] = {g_targets};
    int n = 1;
    if (primary || IsClipboardFormatAvailable(CF_TEXT))
      for (Atom a : {g_utf8Atom, (Atom)XA_STRING, g_text, g_textPlain}) list[n++] = a;
    if (!primary && IsClipboardFormatAvailable(CF_DIB)) list[n++] = g_png;
    XChangeProperty(g_selDpy, rq.requestor, prop, XA_ATOM, 32, PropModeReplace, (unsigned char *)list, n);
    return reply(rq, prop);
  }
  std::string text;
  Atom type;
  bool latin1 = rq.target == XA_STRING;
  if (rq.target == g_png) {
    if (primary || !ourPng(text)) return reply(rq, 0);
    type = g_png;
  } else {
    if (!latin1 && rq.target != g_utf8Atom && rq.target != g_text && rq.target != g_textPlain) return reply(rq, 0);
    if (!(primary ? ourSelectedText(text) : ourText(text))) return reply(rq, 0);
    if (latin1) text = programTextToLatin1(text.data(), text.size());
    type = latin1 ? XA_STRING : rq.target == g_textPlain ? g_textPlain : g_utf8Atom;
  }
  if (text.size() <= kIncrAbove) {
    XChangeProperty(g_selDpy, rq.requestor, prop, type, 8, PropModeReplace, (const unsigned char *)text.data(),
                    (int)text.size());
    return reply(rq, prop);
  }
  // large: incrementally, each chunk after the requestor deleted the last one
  if (g_transfers.size() >= kMaxTransfers) return reply(rq, 0);
  Transfer t;
  t.requestor = rq.requestor;
  t.property = prop;
  t.type = type;
  t.data.swap(text);
  t.last = std::chrono::steady_clock::now();
  XSelectInput(g_selDpy, rq.requestor, PropertyChangeMask);
  long size = (long)t.data.size();
  XChangeProperty(g_selDpy, rq.requestor, prop, g_incr, 32, PropModeReplace, (unsigned char *)&size, 1);
  g_transfers.push_back(std::move(t));
  reply(rq, prop);
}

void nextChunk(const XPropertyEvent &e) {
  if (e.state != PropertyDelete) return;
  for (size_t i = 0; i < g_transfers.size(); i++) {
    Transfer &t = g_transfers[i];
    if (t.requestor != e.window || t.property != e.atom) continue;
    if (t.finished) {
      g_transfers.erase(g_transfers.begin() + i);
      break;
    }
    size_t n = std::min(kIncrChunk, t.data.size() - t.sent);
    XChangeProperty(g_selDpy, t.requestor, t.property, t.type, 8, PropModeReplace,
                    (const unsigned char *)t.data.data() + t.sent, (int)n);
    t.sent += n;
    t.last = std::chrono::steady_clock::now();
    if (n == 0) {
      t.finished = true;
      XSelectInput(g_selDpy, t.requestor, NoEventMask);
      g_transfers.erase(g_transfers.begin() + i);
    }
    break;
  }
}

// ---- fetching another client's text, on the asking thread ----

bool waitFor(Display *d, Window w, int type, XEvent &ev, Atom prop = 0, int ms = kPeerMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (t_fetchLost) return false;
    while (XCheckTypedWindowEvent(d, w, type, &ev)) {
      if (type != PropertyNotify || (ev.xproperty.atom == prop && ev.xproperty.state == PropertyNewValue))
        return true;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd fd{ConnectionNumber(d), POLLIN, 0};
    poll(&fd, 1, (int)std::min<long long>(left, 100));
    XPending(d);
  }
}

// Reads and deletes the whole property: 8-bit data only, checked against what the server says.
bool readProperty(Display *d, Window w, Atom prop, std::string &out, Atom *typeOut, size_t room) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char *data = nullptr;
  if (XGetWindowProperty(d, w, prop, 0, 0, False, AnyPropertyType, &type, &format, &items, &after, &data) !=
      Success)
    return false;
  if (data) XFree(data);
  data = nullptr;
  *typeOut = type;
  if (type == g_incr) return true;
  if (format != 8 && !(type == 0 && after == 0)) {
    XDeleteProperty(d, w, prop);
    return false;
  }
  if (after > room) {
    XDeleteProperty(d, w, prop);
    return false;
  }
  if (XGetWindowProperty(d, w, prop, 0, (long)((after + 3) / 4), True, AnyPropertyType, &type, &format, &items,
                         &after, &data) != Success)
    return false;
  bool ok = format == 8 || items == 0;
  if (ok && items > room) ok = false;
  if (ok && items) out.append((const char *)data, items);
  if (data) XFree(data);
  return ok;
}

// The selection converted to target, at most limit bytes; *typeOut is the type the owner gave
// the data (it may answer with another than the one asked for).
bool fetch(Display *d, Window w, Atom target, std::string &out, Atom selection, size_t limit, Atom *typeOut) {
  XConvertSelection(d, selection, target, g_fetchProp, w, CurrentTime);
  XFlush(d);
  XEvent ev;
  if (!waitFor(d, w, SelectionNotify, ev)) return false;
  if (ev.xselection.property == 0) return false;
  Atom type = 0;
  if (!readProperty(d, w, g_fetchProp, out, &type, limit)) return false;
  if (type != g_incr) {
    *typeOut = type;
    return true;
  }
  // incrementally: each chunk is read and deleted until an empty one (the notice of the
  // INCR property itself is dropped first)
  XSync(d, False);
  while (XCheckTypedWindowEvent(d, w, PropertyNotify, &ev)) {
  }
  XDeleteProperty(d, w, g_fetchProp);
  XFlush(d);
  for (;;) {
    if (!waitFor(d, w, PropertyNotify, ev, g_fetchProp)) return false;
    size_t before = out.size();
    if (!readProperty(d, w, g_fetchProp, out, &type, limit - out.size())) return false;
    XFlush(d);
    if (type == 0) continue;  // gone again before we read it: wait for the next
    if (out.size() == before) return true;
    *typeOut = type;  // the chunks' type
  }
}

// Another client's PNG as a CF_DIB in global memory.
HANDLE pngToDib(const std::string &png) {
  std::vector<unsigned char> dib;
  if (!pngToDibBytes((const unsigned char *)png.data(), png.size(), dib)) return nullptr;
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, dib.size());
  if (!h) return nullptr;
  memcpy(GlobalLock(h), dib.data(), dib.size());
  GlobalUnlock(h);
  return h;
}

// The text a selection holds, over a connection of the asking thread: UTF-8 where its owner
// offers it, else Latin-1, in the program's text; false without any (a lost connection is left
// alone, and must not end the process). The bytes are read as the type the owner gives them:
// some answer a request for UTF-8 with Latin-1 typed STRING.
bool fetchText(Atom selection, std::string &text) {
  Display *d = XOpenDisplay(g_displayName.c_str());
  if (!d) return false;
  t_fetchLost = false;
  XSetIOErrorExitHandler(d, [](Display *, void *) { t_fetchLost = true; }, nullptr);
  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(d, w, PropertyChangeMask);
  std::string bytes;
  Atom type = 0;
  bool latin1 = false, got = fetch(d, w, g_utf8Atom, bytes, selection, kMaxFetch, &type);
  if (!got && !t_fetchLost) {
    bytes.clear();
    got = latin1 = fetch(d, w, XA_STRING, bytes, selection, kMaxFetch, &type);
  }
  if (got && (type == XA_STRING || type == g_utf8Atom)) latin1 = type == XA_STRING;
  if (t_fetchLost) return false;
  XDestroyWindow(d, w);
  XCloseDisplay(d);
  if (!got) return false;
  text = utf8ToProgramText((const unsigned char *)bytes.data(), bytes.size(), latin1);
  return true;
}

HANDLE render(UINT fmt) {
  if (fmt == CF_TEXT) {
    std::string text;
    if (!fetchText(g_clipboard, text)) return nullptr;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    if (!h) return nullptr;
    char *p = (char *)GlobalLock(h);
    memcpy(p, text.data(), text.size());
    p[text.size()] = 0;
    GlobalUnlock(h);
    return h;
  }
  if (fmt != CF_DIB) return nullptr;
  Display *d = XOpenDisplay(g_displayName.c_str());
  if (!d) return nullptr;
  t_fetchLost = false;
  // a lost connection must not end the process: the fetch gives up and leaves it alone
  XSetIOErrorExitHandler(d, [](Display *, void *) { t_fetchLost = true; }, nullptr);
  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(d, w, PropertyChangeMask);
  std::string bytes;
  Atom type = 0;
  bool got = fetch(d, w, g_png, bytes, g_clipboard, kMaxFetchPng, &type);
  if (t_fetchLost) return nullptr;
  XDestroyWindow(d, w);
  XCloseDisplay(d);
  return got ? pngToDib(bytes) : nullptr;
}

// The formats another client's selection offers, from its TARGETS, on a connection of the
// asking thread (never the presenter's: it could be the one asked).
int formats(UINT *fmts, int max) {
  if (std::this_thread::get_id() == g_presenterThread.load()) return LV_CLIPFORMATS_NOT_NOW;
  Display *d = XOpenDisplay(g_displayName.c_str());
  if (!d) return -1;
  t_fetchLost = false;
  XSetIOErrorExitHandler(d, [](Display *, void *) { t_fetchLost = true; }, nullptr);
  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XConvertSelection(d, g_clipboard, g_targets, g_fetchProp, w, CurrentTime);
  XFlush(d);
  XEvent ev;
  int n = -1;
  if (waitFor(d, w, SelectionNotify, ev, 0, kTargetsMs) && ev.xselection.property != 0) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(d, w, g_fetchProp, 0, (long)kMaxTargets, True, AnyPropertyType, &type, &format, &items,
                           &after, &data) == Success &&
        format == 32 && data) {
      // 32-bit items come as longs
      const auto *atoms = reinterpret_cast<const unsigned long *>(data);
      bool text = false, png = false;
      for (unsigned long i = 0; i < items && i < kMaxTargets; i++) {
        Atom a = (Atom)atoms[i];
        if (a == g_utf8Atom || a == XA_STRING) text = true;  // what a paste fetches
        if (a == g_png) png = true;
      }
      n = 0;
      if (text && n < max) fmts[n++] = CF_TEXT;
      if (png && n < max) fmts[n++] = CF_DIB;
    }
    if (data) XFree(data);
  }
  if (t_fetchLost) return -1;  // the dead connection is left alone
  XDestroyWindow(d, w);
  XCloseDisplay(d);
  return n;
}

const LVCLIPBOARDLINK g_link = {changed, render, formats};

// Another client's selected text, on a connection of the asking thread (never the
// presenter's, which serves our own).
BOOL fetchSelected(LVPRIMARYREADER reader, void *user) {
  if (std::this_thread::get_id() == g_presenterThread.load()) return FALSE;
  std::string text;
  if (!fetchText(g_primary, text)) return FALSE;
  reader(text.data(), text.size(), user);
  return TRUE;
}

const LVPRIMARYLINK g_primaryLink = {primaryChanged, fetchSelected};

void takenByOther() {
  UINT fmts[] = {CF_TEXT, CF_DIB};
  LvClipboardTakenByDisplay(fmts, 2);
}

}  // namespace sel
}  // namespace
using namespace sel;

void selectionStart(Display *d) {
  g_selDpy = d;
  g_displayName = DisplayString(d);
  g_clipboard = XInternAtom(d, "CLIPBOARD", False);
  g_primary = XA_PRIMARY;
  g_targets = XInternAtom(d, "TARGETS", False);
  g_utf8Atom = XInternAtom(d, "UTF8_STRING", False);
  g_text = XInternAtom(d, "TEXT", False);
  g_textPlain = XInternAtom(d, "text/plain;charset=utf-8", False);
  g_incr = XInternAtom(d, "INCR", False);
  g_png = XInternAtom(d, "image/png", False);
  g_fetchProp = XInternAtom(d, "LUMIVEX_SELECTION", False);
  g_selWin = XCreateSimpleWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, 0, 0);
  g_owned = g_ownedPrimary = false;
  g_transfers.clear();
  g_claim = g_claimPrimary = false;
  LvSetClipboardLink(&g_link);
  LvSetPrimaryLink(&g_primaryLink);
  int err = 0;
  g_fixesEvent = -1;
  if (XFixesQueryExtension(d, &g_fixesEvent, &err)) {
    XFixesSelectSelectionInput(d, g_selWin, g_clipboard, XFixesSetSelectionOwnerNotifyMask);
    XFixesSelectSelectionInput(d, g_selWin, g_primary, XFixesSetSelectionOwnerNotifyMask);
  } else
    g_fixesEvent = -1;
  if (XGetSelectionOwner(d, g_clipboard) != 0) takenByOther();
}

void selectionTick() {
  if (!g_selDpy) return;
  g_presenterThread = std::this_thread::get_id();
  if (g_claim.exchange(false)) {
    XSetSelectionOwner(g_selDpy, g_clipboard, g_selWin, CurrentTime);
    g_owned = XGetSelectionOwner(g_selDpy, g_clipboard) == g_selWin;
  }
  if (g_claimPrimary.exchange(false)) {
    XSetSelectionOwner(g_selDpy, g_primary, g_selWin, CurrentTime);
    g_ownedPrimary = XGetSelectionOwner(g_selDpy, g_primary) == g_selWin;
  }
  auto now = std::chrono::steady_clock::now();
  for (size_t i = 0; i < g_transfers.size();)
    if (now - g_transfers[i].last > std::chrono::milliseconds(kPeerMs)) {
      XSelectInput(g_selDpy, g_transfers[i].requestor, NoEventMask);
      g_transfers.erase(g_transfers.begin() + i);  // the requestor stopped reading
    } else {
      i++;
    }
}

bool selectionBusy() { return g_selDpy && (!g_transfers.empty() || g_claim || g_claimPrimary); }

bool selectionEvent(XEvent &ev) {
  if (!g_selDpy) return false;
  if (g_fixesEvent >= 0 && ev.type == g_fixesEvent + XFixesSelectionNotify) {
    auto &n = reinterpret_cast<XFixesSelectionNotifyEvent &>(ev);
    if (n.window != g_selWin) return false;
    if (n.selection == g_clipboard && n.owner != 0 && n.owner != g_selWin) {
      g_owned = false;
      takenByOther();
    }
    if (n.selection == g_primary && n.owner != g_selWin) {
      g_ownedPrimary = false;
      LvPrimaryTakenByDisplay();
    }
    return true;
  }
  switch (ev.type) {
    case SelectionRequest:
      if (ev.xselectionrequest.owner != g_selWin) return false;
      serve(ev.xselectionrequest);
      return true;
    case SelectionClear:
      if (ev.xselectionclear.window != g_selWin) return false;
      if (ev.xselectionclear.selection == g_clipboard) {
        g_owned = false;
        if (g_fixesEvent < 0) takenByOther();  // otherwise XFixes says so
      }
      if (ev.xselectionclear.selection == g_primary) {
        g_ownedPrimary = false;
        LvPrimaryTakenByDisplay();
      }
      return true;
    case PropertyNotify:
      for (auto &t : g_transfers)
        if (t.requestor == ev.xproperty.window) {
          nextChunk(ev.xproperty);
          return true;
        }
      return false;
    default:
      return false;
  }
}

// What this process copied stays pasteable after it ends where a clipboard manager runs: the
// manager is asked to save the formats our clipboard holds (SAVE_TARGETS), and its requests
// are served until it says it has them, for a few seconds at most. Without a manager the
// data goes with the process, as on any X desktop.
void handToManager() {
  if (!g_owned || XGetSelectionOwner(g_selDpy, g_clipboard) != g_selWin) return;
  Atom list[5];
  int n = 0;
  if (IsClipboardFormatAvailable(CF_TEXT))
    for (Atom a : {g_utf8Atom, (Atom)XA_STRING, g_textPlain}) list[n++] = a;
  if (IsClipboardFormatAvailable(CF_DIB)) list[n++] = g_png;
  const Atom manager = XInternAtom(g_selDpy, "CLIPBOARD_MANAGER", False);
  if (!n || XGetSelectionOwner(g_selDpy, manager) == 0) return;
  const Atom save = XInternAtom(g_selDpy, "SAVE_TARGETS", False);
  const Atom prop = XInternAtom(g_selDpy, "LUMIVEX_SAVE_TARGETS", False);
  XChangeProperty(g_selDpy, g_selWin, prop, XA_ATOM, 32, PropModeReplace, (unsigned char *)list, n);
  XConvertSelection(g_selDpy, manager, save, prop, g_selWin, CurrentTime);
  XFlush(g_selDpy);
  // the manager's silence ends the wait, not the time its requests take
  auto last = std::chrono::steady_clock::now();
  for (;;) {
    while (XPending(g_selDpy) > 0) {
      XEvent ev;
      XNextEvent(g_selDpy, &ev);
      if (ev.type == SelectionNotify && ev.xselection.requestor == g_selWin && ev.xselection.selection == manager)
        return;
      if (selectionEvent(ev)) last = std::chrono::steady_clock::now();
    }
    const auto left = std::chrono::milliseconds(kPeerMs) - (std::chrono::steady_clock::now() - last);
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
    if (ms <= 0) return;
    pollfd fd{ConnectionNumber(g_selDpy), POLLIN, 0};
    poll(&fd, 1, (int)std::min<long long>(ms, 100));
  }
}

void selectionStop(bool lost) {
  if (g_selDpy && !lost) handToManager();
  LvSetClipboardLink(nullptr);
  LvSetPrimaryLink(nullptr);
  if (g_selDpy && !lost) XDestroyWindow(g_selDpy, g_selWin);
  g_transfers.clear();
  g_owned = g_ownedPrimary = false;
  g_selWin = 0;
  g_selDpy = nullptr;
}

}  // namespace lvx
