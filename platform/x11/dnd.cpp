// Files dropped from other programs: the XDND protocol (version 5) as a drop target. Every
// managed window says it takes drops (XdndAware); a drag of files (text/uri-list) over one
// that accepts files (WS_EX_ACCEPTFILES, enabled) is answered with a copy, anything else with
// a refusal. At the drop the list is fetched from the source's XdndSelection on the
// presenter's connection, without waiting for it: its SelectionNotify comes as an event of the
// rounds (the source gets a refusal when none comes within a few seconds). The local paths
// go to the window under the drop point as WM_DROPFILES, as the shell's drop gives them.
#include "x11_internal.h"

#include <X11/Xatom.h>

#include <win/shellapi.h>

#include <unistd.h>

#include <chrono>

namespace lvx {
namespace {

constexpr long kVersion = 5;
constexpr long kMaxListBytes = 1 << 20;  // a list of files larger than this is refused
constexpr int kFetchSeconds = 5;

Display *g_dpy = nullptr;
Atom g_aware, g_enter, g_position, g_status, g_leave, g_drop, g_finished, g_selection, g_typeList, g_uriList,
    g_actionCopy, g_dropProp;

// The drag over one of our windows, from XdndEnter to XdndLeave or the drop's end.
struct Drag {
  Window source = 0;
  Window target = 0;
  bool files = false;     // the source offers text/uri-list
  bool accepted = false;  // the last position was answered with a copy
  int x = 0, y = 0;       // the last position on the screen
  bool fetching = false;  // dropped: the list is on its way
  std::chrono::steady_clock::time_point until;
} g_drag;

void send(Window to, Atom type, long l1, long l2, long l3, long l4) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.display = g_dpy;
  ev.xclient.window = to;
  ev.xclient.message_type = type;
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = (long)g_drag.target;
  ev.xclient.data.l[1] = l1;
  ev.xclient.data.l[2] = l2;
  ev.xclient.data.l[3] = l3;
  ev.xclient.data.l[4] = l4;
  XSendEvent(g_dpy, to, False, NoEventMask, &ev);
  XFlush(g_dpy);
}

// The drop's end for the source: whether the files were taken, then the drag is over.
void finish(bool taken) {
  if (g_drag.source) send(g_drag.source, g_finished, taken ? 1 : 0, taken ? (long)g_actionCopy : None, 0, 0);
  g_drag = Drag{};
}

bool offersFiles(const XClientMessageEvent &m) {
  if (m.data.l[1] & 1) {  // more than three types: the source's list
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char *data = nullptr;
    bool found = false;
    if (XGetWindowProperty(g_dpy, (Window)m.data.l[0], g_typeList, 0, 256, False, XA_ATOM, &type, &format, &n, &after,
                           &data) == Success &&
        data && format == 32)
      for (unsigned long i = 0; i < n && !found; i++) found = (Atom)((unsigned long *)data)[i] == g_uriList;
    if (data) XFree(data);
    return found;
  }
  for (int i = 2; i <= 4; i++)
    if ((Atom)m.data.l[i] == g_uriList) return true;
  return false;
}

std::string hostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return std::string();
  return name;
}

void dropped(const XSelectionEvent &s) {
  bool taken = false;
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char *data = nullptr;
  if (s.property != None &&
      XGetWindowProperty(g_dpy, g_drag.target, s.property, 0, kMaxListBytes / 4, True, AnyPropertyType, &type,
                         &format, &n, &after, &data) == Success &&
      data && format == 8 && after == 0) {
    std::vector<std::string> paths = dndLocalPaths(std::string((const char *)data, n), hostName());
    std::vector<LPCSTR> names;
    for (auto &p : paths) names.push_back(p.c_str());
    taken = !names.empty() && LvDriverDropFiles(g_drag.x, g_drag.y, names.data(), (int)names.size());
  }
  if (data) XFree(data);
  if (s.property != None) XDeleteProperty(g_dpy, g_drag.target, s.property);
  finish(taken);
}

}  // namespace

void dndStart(Display *d) {
  g_dpy = d;
  g_aware = XInternAtom(d, "XdndAware", False);
  g_enter = XInternAtom(d, "XdndEnter", False);
  g_position = XInternAtom(d, "XdndPosition", False);
  g_status = XInternAtom(d, "XdndStatus", False);
  g_leave = XInternAtom(d, "XdndLeave", False);
  g_drop = XInternAtom(d, "XdndDrop", False);
  g_finished = XInternAtom(d, "XdndFinished", False);
  g_selection = XInternAtom(d, "XdndSelection", False);
  g_typeList = XInternAtom(d, "XdndTypeList", False);
  g_uriList = XInternAtom(d, "text/uri-list", False);
  g_actionCopy = XInternAtom(d, "XdndActionCopy", False);
  g_dropProp = XInternAtom(d, "LV_XDND_DROP", False);
  g_drag = Drag{};
}

void dndMark(Window xw) {
  long version = kVersion;
  XChangeProperty(g_dpy, xw, g_aware, XA_ATOM, 32, PropModeReplace, (unsigned char *)&version, 1);
}

bool dndEvent(XEvent &ev, bool (*accepts)(Window)) {
  if (ev.type == SelectionNotify) {
    if (!g_drag.fetching || ev.xselection.requestor != g_drag.target || ev.xselection.selection != g_selection)
      return false;
    dropped(ev.xselection);
    return true;
  }
  if (ev.type != ClientMessage || ev.xclient.format != 32) return false;
  const XClientMessageEvent &m = ev.xclient;
  const Window source = (Window)m.data.l[0];
  if (m.message_type == g_enter) {
    if (g_drag.fetching) return true;  // one drop at a time
    g_drag = Drag{};
    if (((unsigned long)m.data.l[1] >> 24) < 3) return true;  // older sources send positions we cannot read
    g_drag.source = source;
    g_drag.target = m.window;
    g_drag.files = offersFiles(m);
    return true;
  }
  if (m.message_type != g_position && m.message_type != g_leave && m.message_type != g_drop) return false;
  if (!g_drag.source || source != g_drag.source || g_drag.fetching) return true;
  if (m.message_type == g_leave) {
    g_drag = Drag{};
  } else if (m.message_type == g_position) {
    g_drag.x = (int)(short)(((unsigned long)m.data.l[2] >> 16) & 0xFFFF);
    g_drag.y = (int)(short)((unsigned long)m.data.l[2] & 0xFFFF);
    g_drag.target = m.window;
    g_drag.accepted = g_drag.files && accepts(m.window);
    // no rectangle to stay quiet in: every move is asked about
    send(g_drag.source, g_status, g_drag.accepted ? 3 : 2, 0, 0, g_drag.accepted ? (long)g_actionCopy : None);
  } else if (!g_drag.accepted) {
    finish(false);
  } else {
    g_drag.fetching = true;
    g_drag.until = std::chrono::steady_clock::now() + std::chrono::seconds(kFetchSeconds);
    XConvertSelection(g_dpy, g_selection, g_uriList, g_dropProp, g_drag.target, (Time)m.data.l[2]);
    XFlush(g_dpy);
  }
  return true;
}

bool dndBusy() { return g_drag.fetching; }

void dndTick() {
  if (g_drag.fetching && std::chrono::steady_clock::now() > g_drag.until) finish(false);
}

void dndStop() { g_drag = Drag{}; }

}  // namespace lvx
