// The display's pen: X Input 2 devices with a pressure axis ("Abs Pressure") are the tablet's
// cursors (an eraser is a device whose name holds "eraser"); their motion gives packets of
// pressure, position and buttons, and X Input 1 proximity events tell when a pen leaves.
// Without X Input 2 or a pen the display has none. Run on the presenter's thread.
#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>

#include <cstring>
#include <vector>

#include <windows.h>

#include "x11_internal.h"

namespace lvx {

namespace {
namespace pen {  // its own names: the module may be built as one unit

Display *g_penDpy = nullptr;
int g_xiOpcode = -1;
Atom g_pressureLabel = 0;
std::vector<PenDevice> g_devices;
std::vector<double> g_lastPressure;  // an event may leave out valuators that did not change
std::vector<XDevice *> g_opened;     // for proximity (X Input 1)
int g_proxOut = -1;                  // the event type of leaving proximity, -1 when none
LVDISPLAYPEN g_desc{};

void closeOpened() {
  for (XDevice *d : g_opened) XCloseDevice(g_penDpy, d);
  g_opened.clear();
  g_proxOut = -1;
}

// Finds the pens and listens to them (again after the devices changed).
void scan() {
  Display *d = g_penDpy;
  Window root = DefaultRootWindow(d);
  closeOpened();
  g_devices.clear();
  int n = 0;
  XIDeviceInfo *info = XIQueryDevice(d, XIAllDevices, &n);
  for (int i = 0; info && i < n; i++) {
    const XIDeviceInfo &dev = info[i];
    if ((dev.use != XISlavePointer && dev.use != XIFloatingSlave) || !dev.enabled) continue;
    for (int c = 0; c < dev.num_classes; c++) {
      if (dev.classes[c]->type != XIValuatorClass) continue;
      auto *v = reinterpret_cast<XIValuatorClassInfo *>(dev.classes[c]);
      if (v->label != g_pressureLabel || !g_pressureLabel) continue;
      PenDevice p;
      p.id = dev.deviceid;
      p.name = dev.name ? dev.name : "";
      p.pressureValuator = v->number;
      p.pressureMin = v->min;
      p.pressureMax = v->max;
      g_devices.push_back(p);
      break;
    }
    if (g_devices.size() >= LV_PEN_CURSORS) break;
  }
  if (info) XIFreeDeviceInfo(info);
  g_lastPressure.assign(g_devices.size(), 0.0);
  for (size_t i = 0; i < g_devices.size(); i++) g_lastPressure[i] = g_devices[i].pressureMin;
  // the pens' motion wherever it goes
  for (const PenDevice &p : g_devices) {
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_Motion);
    XIEventMask m{p.id, (int)sizeof bits, bits};
    XISelectEvents(d, root, &m, 1);
    // and their leaving, where the device reports proximity
    XDevice *x1 = XOpenDevice(d, (XID)p.id);
    if (!x1) continue;
    g_opened.push_back(x1);
    int type = 0;
    XEventClass cls = 0;
    ProximityOut(x1, type, cls);
    if (type) {
      XSelectExtensionEvent(d, root, &cls, 1);
      g_proxOut = type;  // the same for every device
    }
  }
  g_desc = penDescription(g_devices);
  LvSetDisplayPen(g_devices.empty() ? nullptr : &g_desc);
}

void motion(const XIDeviceEvent &e) {
  for (size_t i = 0; i < g_devices.size(); i++) {
    const PenDevice &p = g_devices[i];
    if (p.id != e.sourceid && p.id != e.deviceid) continue;
    double v;
    if (penValuator(e.valuators.mask, e.valuators.mask_len, e.valuators.values, p.pressureValuator, &v))
      g_lastPressure[i] = v;
    LVPENEVENT pe = penPacket(g_desc, p, (UINT)i, g_lastPressure[i], e.root_x, e.root_y, e.buttons.mask,
                              e.buttons.mask_len);
    LvDisplayPenEvent(&pe);
    return;
  }
}

}  // namespace pen
}  // namespace
using namespace pen;

void penStart(Display *d) {
  g_penDpy = d;
  g_xiOpcode = -1;
  g_devices.clear();
  g_opened.clear();
  g_proxOut = -1;
  LvSetDisplayPen(nullptr);
  int ev = 0, err = 0;
  if (!XQueryExtension(d, "XInputExtension", &g_xiOpcode, &ev, &err)) {
    g_xiOpcode = -1;
    return;
  }
  int major = 2, minor = 0;
  if (XIQueryVersion(d, &major, &minor) != Success || major < 2) {
    g_xiOpcode = -1;
    return;
  }
  g_pressureLabel = XInternAtom(d, "Abs Pressure", False);
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_HierarchyChanged);
  XIEventMask m{XIAllDevices, (int)sizeof bits, bits};
  XISelectEvents(d, DefaultRootWindow(d), &m, 1);
  scan();
}

bool penEvent(XEvent &ev) {
  if (g_xiOpcode < 0) return false;
  if (g_proxOut >= 0 && ev.type == g_proxOut) {
    if (ev.xany.send_event) return true;  // another client's, not the pen's
    auto &p = reinterpret_cast<XProximityNotifyEvent &>(ev);
    for (size_t i = 0; i < g_devices.size(); i++)
      if ((XID)g_devices[i].id == p.deviceid) {
        LVPENEVENT pe{};
        pe.cursor = (UINT)i;
        pe.proximity = FALSE;
        LvDisplayPenEvent(&pe);
      }
    return true;
  }
  if (ev.type != GenericEvent || ev.xcookie.extension != g_xiOpcode) return false;
  if (ev.xcookie.send_event) return true;  // another client's, not the pen's
  if (!XGetEventData(g_penDpy, &ev.xcookie)) return true;
  if (ev.xcookie.evtype == XI_HierarchyChanged)
    scan();
  else if (ev.xcookie.evtype == XI_Motion)
    motion(*static_cast<XIDeviceEvent *>(ev.xcookie.data));
  XFreeEventData(g_penDpy, &ev.xcookie);
  return true;
}

void penStop(bool lost) {
  LvSetDisplayPen(nullptr);
  if (g_penDpy && !lost) closeOpened();
  g_opened.clear();
  g_devices.clear();
  g_xiOpcode = -1;
  g_penDpy = nullptr;
}

}  // namespace lvx
