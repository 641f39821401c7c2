// The X presenter: one X window per shown top-level window, showing its surface, and X
// input fed into the system input queue. X input, Expose and the periodic rounds are the
// presenter's own thread's; a thread that goes to wait for messages sends what was drawn
// itself when the connection is free, else it wakes the presenter's thread for it.
// A lost connection stops the presenter and the process runs on headless.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XShm.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>
#include <win/lvactivate.h>
#include <win/lvdisplaylost.h>
#include <win/lvsurface.h>
#include <win/lvutf8.h>

#include "x11_internal.h"

namespace lvx {
namespace {

constexpr int kMaxSize = 32767;
constexpr int kTickMs = 16;  // changes show at least this often while the program is busy
// After this many rounds in a row with nothing to do (no X event, no wake, nothing sent) the
// rounds come every kRestMs instead: an idle program is not woken 60 times a second. A thread
// going to wait still sends what it drew at once, and any event or wake brings the ticks back.
// Once every thread with windows sleeps in its wait for messages (and no clipboard transfer
// needs its time-outs), the rest has no end: the presenter sleeps until an X event or a wake
// (a thread's wait ended, see woken).
constexpr int kQuietRounds = 32;
constexpr int kRestMs = 100;

struct XWin {
  HWND h = nullptr;
  Window xw = 0;
  RECT rect{};  // as last pushed to X (screen)
  bool mapped = false;
  bool override = false;
  bool splash = false;   // the program's start-up picture (window property "LvSplash")
  bool tool = false;     // a palette or tool window: stays with the main window, not a program of its own
  bool iconic = false;   // minimised as the platform last said
  bool wmIconic = false; // the window manager has it iconic (WM_STATE)
  bool maximised = false; // the window manager was last asked to have it maximised
  bool unlisted = false;  // kept out of the task bar and pager (_NET_WM_STATE_SKIP_*)
  bool unfocused = false; // mapped, and the focus has not been on it since
  bool acceptsFiles = false;  // takes dropped files (WS_EX_ACCEPTFILES) and is enabled
  DWORD hinted = 0;      // the style bits the window manager's hints were last written for
  unsigned long exposedIn = 0;  // the round that read its first exposure since it was mapped
  XIC ic = nullptr;      // typing through the input method (dead keys, Compose)
  std::string title;
  Window ownerX = None;  // the X window named as the one it stays above (WM_TRANSIENT_FOR)
  Window rootChild = 0;  // the root's child holding it (0: not known since it was reparented)
  XImage *img = nullptr;  // the copy X shows
  XShmSegmentInfo shm{};
  bool useShm = false;
  // or the surface itself, when it lies in memory shared with the server
  XImage *zimg = nullptr;
  XShmSegmentInfo zinfo{};
  const void *zbits = nullptr;
  RECT held{0, 0, 0, 0};  // drawn, taken by a waiting thread, for the presenter's thread to copy
};

Display *g_dpy = nullptr;
int g_screen = 0;
Window g_root = 0;
int g_screenCx = 0, g_screenCy = 0;  // the root window's size as last seen
Visual *g_visual = nullptr;
int g_depth = 0;
bool g_direct = false;  // the surface's bytes are the visual's pixels
bool g_shmAvail = false;
Atom g_wmProtocols, g_wmDelete, g_netWmPing, g_netWmName, g_utf8, g_compoundText, g_motifHints;
// what the window manager is told of each window: its kind, its states, the process, the icon
Atom g_netWmType, g_typeNormal, g_typeDialog, g_typeUtility, g_typeSplash, g_netWmState, g_stateSkipTaskbar,
    g_stateSkipPager, g_stateMaxVert, g_stateMaxHorz, g_netWmPid, g_netWmIcon, g_wmState;
Atom g_iccProfile;  // the screen's colour profile on its root window (_ICC_PROFILE, _ICC_PROFILE_n)
Atom g_wmSelection;  // WM_Sn, which the screen's window manager owns while it runs
XIM g_im = nullptr;
std::map<HWND, XWin> g_wins;
std::vector<Window> g_stack;  // last stacking pushed, topmost first
bool g_checkStacking = false;  // one of our windows was covered or put into a frame: check the order
bool g_haveFocus = false;
unsigned g_buttonsHeld = 0;  // pressed on our windows, not yet released
bool g_focusSeen = false;
Window g_focusX = None;         // our window last seen with the X focus
HWND g_activeSeen = nullptr;    // the program's active window the X focus last followed

int g_shmCompletion = -1;  // the event type of a finished shared-memory put
int g_inFlight = 0;        // puts of surfaces not yet finished by the server
std::chrono::steady_clock::time_point g_inFlightSince;
constexpr int kMaxInFlight = 8;  // more puts than this wait for the server first

std::thread g_thread;
// Every use of the presenter's connection (g_dpy) and of the state above holds it: the
// presenter's thread all the time but while it waits in poll, a waiting thread while it sends.
std::mutex g_xMx;
thread_local bool t_presenterThread = false;
std::atomic<bool> g_running{false};
std::atomic<bool> g_stop{false};
std::atomic<bool> g_lost{false};
std::atomic<bool> g_signalled{false};
std::atomic<bool> g_resting{false};  // the presenter may sleep until woken
std::atomic<unsigned long> g_presented{0};  // rounds whose pixels the server has taken
std::atomic<unsigned long> g_waitSends{0};  // rounds a waiting thread sent itself (for tests)
std::mutex g_roundMx;                        // with g_roundCv: waiting for a round
std::condition_variable g_roundCv;

// A round's pixels are on the server: a thread waiting for it goes on.
void roundPresented() {
  {
    std::lock_guard<std::mutex> g(g_roundMx);
    g_presented.fetch_add(1, std::memory_order_release);
  }
  g_roundCv.notify_all();
}

int g_wake[2] = {-1, -1};

// Screen reads go through a connection of their own, used by the reading thread (which may
// hold the GDI's lock the presenter's thread waits for): opened at the first read.
std::mutex g_grabMx;
Display *g_grab = nullptr;
bool g_grabLost = false;
std::string g_grabDisplayName;
std::atomic<unsigned long> g_screenReads{0}, g_screenReadPixels{0};  // for tests
bool g_xError = false;

int onXError(Display *, XErrorEvent *) {
  // windows going away under us and the like: noted, never fatal
  g_xError = true;
  return 0;
}

int onIOError(Display *d) {
  if (d == g_dpy) g_lost = true;  // another connection (a clipboard fetch) minds its own
  return 0;
}

void onIOErrorExit(Display *, void *) {
  // returning keeps the process alive; the presenter stops using the connection
  g_lost = true;
}

XWin *byXWindow(Window xw) {
  for (auto &kv : g_wins)
    if (kv.second.xw == xw) return &kv.second;
  return nullptr;
}

void freeCopy(XWin &w) {
  if (!w.img) return;
  if (w.useShm) {
    if (!g_lost) XShmDetach(g_dpy, &w.shm);
    shmdt(w.shm.shmaddr);
    w.img->data = nullptr;
  }
  XDestroyImage(w.img);
  w.img = nullptr;
  w.useShm = false;
}

bool makeImage(XWin &w, int cx, int cy) {
  freeCopy(w);
  if (g_shmAvail) {
    XImage *img = XShmCreateImage(g_dpy, g_visual, g_depth, ZPixmap, nullptr, &w.shm, cx, cy);
    if (img) {
      w.shm.shmid = shmget(IPC_PRIVATE, (size_t)img->bytes_per_line * cy, IPC_CREAT | 0600);
      if (w.shm.shmid >= 0) {
        w.shm.shmaddr = img->data = (char *)shmat(w.shm.shmid, nullptr, 0);
        shmctl(w.shm.shmid, IPC_RMID, nullptr);  // gone once both sides detach, or the process ends
        w.shm.readOnly = False;
        g_xError = false;
        bool ok = img->data != (char *)-1 && XShmAttach(g_dpy, &w.shm);
        XSync(g_dpy, False);
        if (ok && !g_xError) {
          memset(img->data, 0, (size_t)img->bytes_per_line * cy);
          w.img = img;
          w.useShm = true;
          return true;
        }
        if (img->data != (char *)-1) shmdt(img->data);
        g_shmAvail = false;  // the server cannot reach our memory: plain images from now on
      }
      img->data = nullptr;
      XDestroyImage(img);
    }
  }
  XImage *img = XCreateImage(g_dpy, g_visual, g_depth, ZPixmap, 0, nullptr, cx, cy, 32, 0);
  if (!img) return false;
  img->data = (char *)calloc((size_t)img->bytes_per_line, cy);
  if (!img->data) {
    XDestroyImage(img);
    return false;
  }
  w.img = img;
  return true;
}


// ---- surfaces in memory shared with the server ----
// The GDI keeps each window surface in a segment lent here (LvSetSurfaceMemory), so what
// was drawn goes to the server without a copy. Segments are made and given back on any
// thread; only the presenter's thread attaches them to the server and detaches them.
struct Segment {
  int shmid = -1;
  ShmSeg xseg = 0;  // attached on the presenter's connection
  bool failed = false;
  bool removed = false;  // IPC_RMID done: it goes once both sides let go
};
// Surfaces still alive when the process ends give their memory back while the GDI's objects
// go, after this module's statics would have: the table is never destroyed.
struct SegmentTable {
  std::mutex mx;
  std::map<const void *, Segment> segments;
  std::vector<ShmSeg> detach;  // given back while attached: detached on the presenter's thread
};
SegmentTable &g_segTable = *new SegmentTable;
std::mutex &g_segMx = g_segTable.mx;
std::map<const void *, Segment> &g_segments = g_segTable.segments;
std::vector<ShmSeg> &g_detach = g_segTable.detach;
std::atomic<bool> g_lend{false};

void *lendSurface(size_t size) {
  if (!g_lend.load() || size == 0) return nullptr;
  int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
  if (id < 0) return nullptr;
  void *p = shmat(id, nullptr, 0);
  // marked for removal at once: it goes when both sides let go, also when the process is
  // killed before the server attached it (Linux lets the server attach it all the same)
  shmctl(id, IPC_RMID, nullptr);
  if (p == (void *)-1) return nullptr;
  std::lock_guard<std::mutex> g(g_segMx);
  Segment &s = g_segments[p];
  s.shmid = id;
  s.removed = true;
  return p;  // new segments are zeroed
}

void returnSurface(void *bits, size_t) {
  {
    std::lock_guard<std::mutex> g(g_segMx);
    auto it = g_segments.find(bits);
    if (it != g_segments.end()) {
      if (!it->second.removed) shmctl(it->second.shmid, IPC_RMID, nullptr);
      if (it->second.xseg) g_detach.push_back(it->second.xseg);
      g_segments.erase(it);
    }
  }
  shmdt(bits);
}

const LvSurfaceMemory g_surfaceMemory = {lendSurface, returnSurface};

// The server's handle of the segment a surface lies in, attached now when it is not yet
// (0 when the surface is not in one, or the server cannot reach it).
ShmSeg surfaceSegment(const void *bits, int *shmid) {
  std::lock_guard<std::mutex> g(g_segMx);
  auto it = g_segments.find(bits);
  if (it == g_segments.end() || it->second.failed) return 0;
  Segment &s = it->second;
  if (!s.xseg) {
    XShmSegmentInfo info{};
    info.shmid = s.shmid;
    info.shmaddr = (char *)bits;
    info.readOnly = True;
    g_xError = false;
    bool ok = XShmAttach(g_dpy, &info);
    XSync(g_dpy, False);
    if (!ok || g_xError) {
      s.failed = true;
      g_lend = false;  // the server cannot reach our memory: new surfaces stay on the heap
      return 0;
    }
    s.xseg = info.shmseg;
    if (!s.removed) shmctl(s.shmid, IPC_RMID, nullptr);
    s.removed = true;
  }
  *shmid = s.shmid;
  return s.xseg;
}

void detachReturned() {
  std::vector<ShmSeg> gone;
  {
    std::lock_guard<std::mutex> g(g_segMx);
    gone.swap(g_detach);
  }
  for (ShmSeg seg : gone) {
    XShmSegmentInfo info{};
    info.shmseg = seg;
    XShmDetach(g_dpy, &info);
  }
}

// Detaches what the connection has attached (not when it was lost); the segments stay ours.
void forgetSegments(bool lost) {
  std::lock_guard<std::mutex> g(g_segMx);
  for (auto &kv : g_segments) {
    if (kv.second.xseg && !lost) {
      XShmSegmentInfo info{};
      info.shmseg = kv.second.xseg;
      XShmDetach(g_dpy, &info);
    }
    kv.second.xseg = 0;
    kv.second.failed = false;
  }
  if (!lost)
    for (ShmSeg seg : g_detach) {
      XShmSegmentInfo info{};
      info.shmseg = seg;
      XShmDetach(g_dpy, &info);
    }
  g_detach.clear();
}

void freeSurfaceImage(XWin &w) {
  if (!w.zimg) return;
  w.zimg->data = nullptr;  // the surface's
  XDestroyImage(w.zimg);
  w.zimg = nullptr;
  w.zbits = nullptr;
}

void freeImage(XWin &w) {
  freeSurfaceImage(w);
  freeCopy(w);
}

// The image over a window's surface when the surface lies in a shared segment; `made` tells
// whether it is a new one. A surface made anew may lie at the address of the one it replaced
// (a window sized and sized back before a round): the image is kept only while it is over
// the same segment, the old one's being detached from the server.
XImage *surfaceImage(XWin &w, const void *bits, int cx, int cy, int stride, bool *made) {
  *made = false;
  int shmid = -1;
  ShmSeg seg = g_direct && bits ? surfaceSegment(bits, &shmid) : 0;
  if (seg && w.zimg && w.zbits == bits && w.zinfo.shmseg == seg && w.zimg->width == cx && w.zimg->height == cy)
    return w.zimg;
  freeSurfaceImage(w);
  if (!seg) return nullptr;
  w.zinfo = XShmSegmentInfo{};
  w.zinfo.shmseg = seg;
  w.zinfo.shmid = shmid;
  w.zinfo.shmaddr = (char *)bits;
  w.zinfo.readOnly = True;
  XImage *img = XShmCreateImage(g_dpy, g_visual, g_depth, ZPixmap, (char *)bits, &w.zinfo, (unsigned)cx, (unsigned)cy);
  if (!img) return nullptr;
  if (img->bytes_per_line != stride) {
    img->data = nullptr;
    XDestroyImage(img);
    return nullptr;
  }
  w.zimg = img;
  w.zbits = bits;
  *made = true;
  return img;
}

unsigned long g_puts = 0;  // puts sent, to tell a round that sent something
unsigned long g_round = 1;  // the presenter's rounds, counted

void putRect(XWin &w, int x, int y, int cx, int cy, bool counted = false) {
  XImage *img = w.zimg ? w.zimg : w.img;
  if (!img || !w.xw) return;
  ++g_puts;
  x = std::clamp(x, 0, img->width);
  y = std::clamp(y, 0, img->height);
  cx = std::clamp(cx, 0, img->width - x);
  cy = std::clamp(cy, 0, img->height - y);
  if (cx <= 0 || cy <= 0) return;
  GC gc = DefaultGC(g_dpy, g_screen);
  if (w.zimg) {
    // the server tells when it has read the surface (a counted put)
    XShmPutImage(g_dpy, w.xw, gc, img, x, y, x, y, (unsigned)cx, (unsigned)cy, counted ? True : False);
    if (counted && g_inFlight++ == 0) g_inFlightSince = std::chrono::steady_clock::now();
  } else if (w.useShm) {
    XShmPutImage(g_dpy, w.xw, gc, img, x, y, x, y, (unsigned)cx, (unsigned)cy, False);
  } else {
    XPutImage(g_dpy, w.xw, gc, img, x, y, x, y, (unsigned)cx, (unsigned)cy);
  }
}

// Copies a surface into the shown image and answers the changed rectangle.
struct CopyJob {
  XImage *img;
  RECT dirty;
  RECT limit;  // the part the GDI drew since the last copy
};

// A visual without colour masks (PseudoColor and the like) shows the cells of its colormap: the
// halftone palette of an 8-bit display, taken as shared read-only cells of the default colormap,
// and each colour goes out as the cell of its nearest colour. Other clients (the server's own
// extensions, the window manager) hold part of that colormap, often more than the halftone
// palette leaves free. The static colours (those the interface is drawn in) are taken first, the
// read-only cells of the others are shared as they are, and the cube and the greys follow
// farthest first from every colour held so far: what finds no room is what the held colours
// stand in for best, and the loss is spread over the whole palette instead of falling on its
// last entries.
struct PaletteCell {
  BYTE r, g, b;
  unsigned long pixel;
};
std::vector<PaletteCell> g_cells;  // the colours the colormap gave us, static colours first
struct CellHit {
  uint32_t rgb = 0xFFFFFFFF;  // none yet
  unsigned long pixel = 0;
};
CellHit g_cellCache[4096];  // colours met lately and their cells

int cellDistance(const PaletteCell &c, int r, int g, int b) {
  int dr = c.r - r, dg = c.g - g, db = c.b - b;
  return dr * dr + dg * dg + db * db;
}

// A shared cell of the colour asked for (the one the colormap holds, or a new one), with the
// colour the cell shows; false when the colormap has no room.
bool shareCell(Display *dpy, Colormap cmap, BYTE r, BYTE g, BYTE b, PaletteCell *out) {
  XColor c{};
  c.red = (unsigned short)(r * 257);
  c.green = (unsigned short)(g * 257);
  c.blue = (unsigned short)(b * 257);
  c.flags = DoRed | DoGreen | DoBlue;
  if (!XAllocColor(dpy, cmap, &c)) return false;
  *out = {(BYTE)(c.red >> 8), (BYTE)(c.green >> 8), (BYTE)(c.blue >> 8), c.pixel};
  return true;
}

void allocateCells(Display *dpy) {
  g_cells.clear();
  for (CellHit &c : g_cellCache) c = CellHit{};
  if (g_visual->red_mask || g_visual->green_mask || g_visual->blue_mask) return;
  PALETTEENTRY pe[256];
  HPALETTE pal = CreateHalftonePalette(nullptr);
  UINT n = pal ? GetPaletteEntries(pal, 0, 256, pe) : 0;
  if (pal) DeleteObject(pal);
  Colormap cmap = DefaultColormap(dpy, g_screen);
  auto held = [](int r, int g, int b) {
    for (const PaletteCell &c : g_cells)
      if (c.r == r && c.g == g && c.b == b) return true;
    return false;
  };
  // the static colours: the ten at each end of the palette
  std::vector<PALETTEENTRY> rest;
  for (UINT k = 0; k < n; k++) {
    bool isStatic = n == 256 && (k < 10 || k >= 246);
    if (!isStatic) {
      rest.push_back(pe[k]);
      continue;
    }
    PaletteCell c;
    if (shareCell(dpy, cmap, pe[k].peRed, pe[k].peGreen, pe[k].peBlue, &c) && !held(c.r, c.g, c.b))
      g_cells.push_back(c);
  }
  // the read-only cells other clients hold: asking for a cell's colour gives that very cell
  // when it is shared; a private cell gives another, which goes back
  int size = std::min(DisplayCells(dpy, g_screen), 256);
  std::vector<XColor> q((size_t)size);
  for (int i = 0; i < size; i++) q[(size_t)i].pixel = (unsigned long)i;
  if (size > 0) XQueryColors(dpy, cmap, q.data(), size);
  for (const XColor &e : q) {
    PaletteCell c;
    if (!shareCell(dpy, cmap, (BYTE)(e.red >> 8), (BYTE)(e.green >> 8), (BYTE)(e.blue >> 8), &c)) continue;
    if (c.pixel == e.pixel && !held(c.r, c.g, c.b)) g_cells.push_back(c);
    else XFreeColors(dpy, cmap, &c.pixel, 1, 0);
  }
  // the cube and the greys, farthest first from what is held
  std::vector<int> gap(rest.size(), 0x7FFFFFFF);
  auto narrow = [&](const PaletteCell &c) {
    for (size_t i = 0; i < rest.size(); i++)
      gap[i] = std::min(gap[i], cellDistance(c, rest[i].peRed, rest[i].peGreen, rest[i].peBlue));
  };
  for (const PaletteCell &c : g_cells) narrow(c);
  while (true) {
    size_t next = rest.size();
    for (size_t i = 0; i < rest.size(); i++)
      if (gap[i] > 0 && (next == rest.size() || gap[i] > gap[next])) next = i;
    if (next == rest.size()) break;  // every entry held
    PaletteCell c;
    if (!shareCell(dpy, cmap, rest[next].peRed, rest[next].peGreen, rest[next].peBlue, &c)) break;  // full
    gap[next] = 0;
    if (held(c.r, c.g, c.b)) continue;
    g_cells.push_back(c);
    narrow(c);
  }
}

unsigned long cellPixel(uint32_t bgrx) {
  uint32_t rgb = bgrx & 0xFFFFFF;
  CellHit &hit = g_cellCache[(rgb ^ (rgb >> 12)) & 4095];
  if (hit.rgb == rgb) return hit.pixel;
  int r = (int)(rgb >> 16), g = (int)((rgb >> 8) & 0xFF), b = (int)(rgb & 0xFF);
  unsigned long best = BlackPixel(g_dpy, g_screen);
  int bestd = 0x7FFFFFFF;
  for (const PaletteCell &c : g_cells) {
    int d = cellDistance(c, r, g, b);
    if (d < bestd) {
      bestd = d;
      best = c.pixel;
    }
  }
  hit.rgb = rgb;
  hit.pixel = best;
  return best;
}

unsigned long convertPixel(uint32_t bgrx) {
  if (!g_cells.empty()) return cellPixel(bgrx);
  auto chan = [](unsigned v, unsigned long mask) -> unsigned long {
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) shift++;
    unsigned long m = mask >> shift;
    int bits = 0;
    while ((m >> bits) & 1) bits++;
    unsigned long c = bits >= 8 ? (unsigned long)v << (bits - 8) : v >> (8 - bits);
    return (c & m) << shift;
  };
  unsigned b = bgrx & 0xFF, g = (bgrx >> 8) & 0xFF, r = (bgrx >> 16) & 0xFF;
  return chan(r, g_visual->red_mask) | chan(g, g_visual->green_mask) | chan(b, g_visual->blue_mask);
}

void copySurface(const void *bits, int cx, int cy, int stride, void *user) {
  auto *job = static_cast<CopyJob *>(user);
  XImage *img = job->img;
  int w = std::min(cx, img->width), h = std::min(cy, img->height);
  RECT lim = job->limit;
  lim.left = std::max<LONG>(lim.left, 0);
  lim.top = std::max<LONG>(lim.top, 0);
  lim.right = std::min<LONG>(lim.right, w);
  lim.bottom = std::min<LONG>(lim.bottom, h);
  RECT d{w, h, 0, 0};
  if (lim.right <= lim.left || lim.bottom <= lim.top) {
    job->dirty = RECT{0, 0, 0, 0};
    return;
  }
  if (g_direct) {
    // the drawn part goes out as it is
    for (int y = lim.top; y < lim.bottom; y++) {
      const uint32_t *src = (const uint32_t *)((const uint8_t *)bits + (size_t)y * stride);
      uint32_t *dst = (uint32_t *)(img->data + (size_t)y * img->bytes_per_line);
      memcpy(dst + lim.left, src + lim.left, (size_t)(lim.right - lim.left) * 4);
    }
    job->dirty = lim;
    return;
  }
  for (int y = lim.top; y < lim.bottom; y++) {
    const uint32_t *src = (const uint32_t *)((const uint8_t *)bits + (size_t)y * stride);
    {
      bool changed = false;
      for (int x = lim.left; x < lim.right; x++) {
        unsigned long p = convertPixel(src[x]);
        if (XGetPixel(img, x, y) == p) continue;
        XPutPixel(img, x, y, p);
        changed = true;
        d.left = std::min<LONG>(d.left, x);
        d.right = std::max<LONG>(d.right, x + 1);
      }
      if (changed) {
        d.top = std::min<LONG>(d.top, y);
        d.bottom = y + 1;
      }
    }
  }
  job->dirty = d;
}

// WM_NAME for managers and tools that read only it: a title within Latin-1 as STRING (which is
// Latin-1), any other as COMPOUND_TEXT holding the UTF-8 in one extended segment. Bytes that
// are no UTF-8 are taken as Latin-1.
void storeLegacyName(Window xw, const std::string &t) {
  std::string latin;
  bool wide = false;
  for (size_t i = 0; i < t.size();) {
    const unsigned char c = (unsigned char)t[i];
    const size_t n = LvUtf8SequenceAt(t, i);
    if (!n) {
      latin += char(c);
      ++i;
      continue;
    }
    if (n == 2 && c <= 0xC3) latin += char(((c & 0x1F) << 6) | ((unsigned char)t[i + 1] & 0x3F));
    else if (n == 1) latin += char(c);
    else wide = true;
    i += n;
  }
  const std::string text = wide ? "\x1b%G" + LvUtf8WithLatin1(t) + "\x1b%@" : latin;
  XChangeProperty(g_dpy, xw, XA_WM_NAME, wide ? g_compoundText : XA_STRING, 8, PropModeReplace,
                  (const unsigned char *)text.data(), (int)text.size());
}

void setTitle(XWin &w, const std::string &t) {
  w.title = t;
  const std::string name = LvUtf8WithLatin1(t);
  XChangeProperty(g_dpy, w.xw, g_netWmName, g_utf8, 8, PropModeReplace, (const unsigned char *)name.data(),
                  (int)name.size());
  storeLegacyName(w.xw, t);
}

RECT clampRect(RECT r) {
  r.right = std::clamp<LONG>(r.right, r.left + 1, r.left + kMaxSize);
  r.bottom = std::clamp<LONG>(r.bottom, r.top + 1, r.top + kMaxSize);
  return r;
}

// The program's name as the window manager's class hint gives it (instance, Class).
void classHint(std::string &instance, std::string &cls) {
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  instance = n > 0 ? std::string(exe, (size_t)n) : std::string("lvex50");
  size_t slash = instance.rfind('/');
  if (slash != std::string::npos) instance.erase(0, slash + 1);
  if (instance.empty()) instance = "lvex50";
  cls = instance;
  cls[0] = (char)toupper((unsigned char)cls[0]);
}

// The program's icon as _NET_WM_ICON wants it (width, height, then ARGB rows, one a long):
// the icon of the window's class, else of its owner's; drawn once on black and once on white,
// which tells each pixel's colour and coverage. Empty when there is none.
std::vector<unsigned long> iconPixels(HWND h) {
  HICON icon = nullptr;
  for (HWND at = h; at && !icon; at = GetWindow(at, GW_OWNER)) {
    icon = (HICON)GetClassLongPtrA(at, GCLP_HICON);
    if (!icon) icon = (HICON)GetClassLongPtrA(at, GCLP_HICONSM);
  }
  if (!icon) return {};
  const int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
  if (cx <= 0 || cy <= 0 || cx > 256 || cy > 256) return {};
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = cx;
  bi.bmiHeader.biHeight = -cy;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  const uint32_t *on[2] = {nullptr, nullptr};
  HBITMAP bmp[2] = {nullptr, nullptr};
  HDC dc = CreateCompatibleDC(nullptr);
  bool ok = dc != nullptr;
  for (int i = 0; i < 2 && ok; i++) {
    void *bits = nullptr;
    bmp[i] = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bmp[i] || !bits) {
      ok = false;
      break;
    }
    HGDIOBJ old = SelectObject(dc, bmp[i]);
    RECT r{0, 0, cx, cy};
    HBRUSH b = CreateSolidBrush(i ? RGB(255, 255, 255) : RGB(0, 0, 0));
    FillRect(dc, &r, b);
    DeleteObject(b);
    ok = DrawIcon(dc, 0, 0, icon) != FALSE;
    GdiFlush();
    SelectObject(dc, old);
    on[i] = (const uint32_t *)bits;
  }
  std::vector<unsigned long> out;
  if (ok) {
    out.reserve(2 + (size_t)cx * cy);
    out.push_back((unsigned long)cx);
    out.push_back((unsigned long)cy);
    for (int k = 0; k < cx * cy; k++) {
      uint32_t b = on[0][k], w = on[1][k];
      int alpha = 255 - std::clamp((int)(w >> 8 & 0xFF) - (int)(b >> 8 & 0xFF), 0, 255);
      auto chan = [&](int shift) -> unsigned long {
        int v = (int)(b >> shift & 0xFF);
        return alpha ? (unsigned long)std::min(255, v * 255 / alpha) : 0;
      };
      out.push_back((unsigned long)alpha << 24 | chan(16) << 16 | chan(8) << 8 | chan(0));
    }
  }
  for (HBITMAP x : bmp)
    if (x) DeleteObject(x);
  if (dc) DeleteDC(dc);
  return out;
}

// The style bits the window manager is told of: a window without a sizing border keeps the
// size the program gives it, one without a maximise box is not maximised by the user.
constexpr DWORD kHintedStyle = WS_THICKFRAME | WS_MAXIMIZEBOX | WS_MAXIMIZE;

// The place, and for a window the user cannot size (no sizing border, not maximised) its one
// size as both the least and the most: a window manager offers no resizing nor maximising for
// it, and holds to it whatever another client asks of the window.
void sizeHints(XSizeHints &sh, const RECT &r, DWORD style) {
  sh.flags = USPosition | PPosition;
  sh.x = r.left;
  sh.y = r.top;
  if (!(style & (WS_THICKFRAME | WS_MAXIMIZE))) {
    sh.flags |= PMinSize | PMaxSize;
    sh.min_width = sh.max_width = r.right - r.left;
    sh.min_height = sh.max_height = r.bottom - r.top;
  }
}

// The Motif hints: no decorations (the platform draws captions and borders itself), and what
// the window manager may do with the window.
void setFunctions(XWin &w, DWORD style) {
  enum : long { kFunctions = 1, kDecorations = 2 };
  enum : long { kResize = 2, kMove = 4, kMinimise = 8, kMaximise = 16, kClose = 32 };
  long functions = kMove | kMinimise | kClose;
  if (style & WS_THICKFRAME) functions |= kResize;
  if (style & WS_MAXIMIZEBOX) functions |= kMaximise;
  long hints[5] = {kFunctions | kDecorations, functions, 0, 0, 0};
  XChangeProperty(g_dpy, w.xw, g_motifHints, g_motifHints, 32, PropModeReplace, (unsigned char *)hints, 5);
}

// The hints follow the program's own moves and sizes, written before the window is configured:
// a window manager holds a configure the client asks for to the hints it has.
void updateSizeHints(XWin &w, const RECT &r, DWORD style) {
  XSizeHints sh{};
  sizeHints(sh, r, style);
  XSetWMNormalHints(g_dpy, w.xw, &sh);
  if ((style & kHintedStyle) != w.hinted) setFunctions(w, style);
  w.hinted = style & kHintedStyle;
}

void createXWindow(XWin &w, const LVDISPLAYWINDOW &d) {
  RECT r = clampRect(d.rect);
  XSetWindowAttributes a{};
  a.background_pixmap = None;
  a.override_redirect = w.override ? True : False;
  a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                 KeyReleaseMask | FocusChangeMask | StructureNotifyMask | VisibilityChangeMask | PropertyChangeMask;
  a.colormap = DefaultColormap(g_dpy, g_screen);
  w.xw = XCreateWindow(g_dpy, g_root, r.left, r.top, (unsigned)(r.right - r.left), (unsigned)(r.bottom - r.top), 0,
                       g_depth, InputOutput, g_visual, CWBackPixmap | CWOverrideRedirect | CWEventMask | CWColormap,
                       &a);
  w.rect = r;
  // the close box, and the window manager's question whether the program still answers
  Atom protocols[2] = {g_wmDelete, g_netWmPing};
  XSetWMProtocols(g_dpy, w.xw, protocols, 2);
  XSizeHints sh{};
  sizeHints(sh, r, d.style);
  w.hinted = d.style & kHintedStyle;
  setFunctions(w, d.style);
  // the class hint and the machine (WM_CLIENT_MACHINE), and keyboard input taken when given
  std::string instance, cls;
  classHint(instance, cls);
  XClassHint ch{instance.data(), cls.data()};
  XWMHints wh{};
  wh.flags = InputHint | StateHint;
  wh.input = True;
  wh.initial_state = NormalState;
  XSetWMProperties(g_dpy, w.xw, nullptr, nullptr, nullptr, 0, &sh, &wh, &ch);
  long pid = (long)getpid();
  XChangeProperty(g_dpy, w.xw, g_netWmPid, XA_CARDINAL, 32, PropModeReplace, (unsigned char *)&pid, 1);
  if (!w.override) {
    dndMark(w.xw);  // files dragged over it are answered (refused where it takes none)
    char cname[64] = {};
    GetClassNameA(d.hwnd, cname, sizeof cname);
    // the kind of window, and palettes and tool windows kept out of the lists of programs
    Atom type = w.splash ? g_typeSplash
                : w.tool ? g_typeUtility
                : (d.owner || strcmp(cname, "#32770") == 0) ? g_typeDialog
                                                            : g_typeNormal;
    XChangeProperty(g_dpy, w.xw, g_netWmType, XA_ATOM, 32, PropModeReplace, (unsigned char *)&type, 1);
    std::vector<Atom> states;
    // owned windows are no programs of their own either, unless minimised by themselves (see
    // askListed)
    w.unlisted = (w.tool || d.owner) && !(d.style & WS_MINIMIZE);
    if (w.unlisted) {
      states.push_back(g_stateSkipTaskbar);
      states.push_back(g_stateSkipPager);
    }
    // shown maximised: the window manager maps it so (see askMaximised)
    w.maximised = (d.style & WS_MAXIMIZE) != 0;
    if (w.maximised) {
      states.push_back(g_stateMaxVert);
      states.push_back(g_stateMaxHorz);
    }
    if (!states.empty())
      XChangeProperty(g_dpy, w.xw, g_netWmState, XA_ATOM, 32, PropModeReplace, (unsigned char *)states.data(),
                      (int)states.size());
    std::vector<unsigned long> icon = iconPixels(d.hwnd);
    if (!icon.empty())
      XChangeProperty(g_dpy, w.xw, g_netWmIcon, XA_CARDINAL, 32, PropModeReplace, (unsigned char *)icon.data(),
                      (int)icon.size());
  }
  setTitle(w, d.title);
  cursorWindowCreated(w.xw);
  if (g_im && !w.override) {
    w.ic = XCreateIC(g_im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, w.xw, XNFocusWindow,
                     w.xw, nullptr);
    unsigned long filter = 0;
    if (w.ic && !XGetICValues(w.ic, XNFilterEvents, &filter, nullptr) && filter)
      XSelectInput(g_dpy, w.xw, a.event_mask | (long)filter);
  }
}

// A maximised window is maximised by the window manager, asked as EWMH has a client ask for
// a mapped window's state: it sizes the window to its work area (the configure that follows
// tells the platform) and keeps the windows it owns above it. Filling the screen without
// the manager knowing, an undecorated window is taken for an old full-screen one and stacked
// above everything, its palettes too. Asked before the window is moved, so the rectangle the
// manager gives back on the way out is the window's own, not the screen.
void askMaximised(XWin &w, bool on) {
  w.maximised = on;
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w.xw;
  ev.xclient.message_type = g_netWmState;
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = on ? 1 : 0;  // _NET_WM_STATE_ADD, _NET_WM_STATE_REMOVE
  ev.xclient.data.l[1] = (long)g_stateMaxVert;
  ev.xclient.data.l[2] = (long)g_stateMaxHorz;
  ev.xclient.data.l[3] = 1;  // asked by a normal program
  XSendEvent(g_dpy, g_root, False, SubstructureNotifyMask | SubstructureRedirectMask, &ev);
}

// A palette or owned window minimised by itself is listed by the desktop (its task bar, pager
// and window switching) while it is: iconic alone, it is nowhere else to be found and given
// back. A mapped window's state is changed by asking the manager, as for maximising.
void askListed(XWin &w, bool listed) {
  w.unlisted = !listed;
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w.xw;
  ev.xclient.message_type = g_netWmState;
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = listed ? 0 : 1;  // _NET_WM_STATE_REMOVE, _NET_WM_STATE_ADD
  ev.xclient.data.l[1] = (long)g_stateSkipTaskbar;
  ev.xclient.data.l[2] = (long)g_stateSkipPager;
  ev.xclient.data.l[3] = 1;  // asked by a normal program
  XSendEvent(g_dpy, g_root, False, SubstructureNotifyMask | SubstructureRedirectMask, &ev);
}

void destroyXWindow(XWin &w) {
  if (w.ic) XDestroyIC(w.ic);
  w.ic = nullptr;
  XDestroyWindow(g_dpy, w.xw);
}

// The input method: the one XMODIFIERS names, else Xlib's own (dead keys and Compose from the
// locale's compose table). It is opened in a UTF-8 locale so that what it composes comes as
// UTF-8; the process's locale is left as it was.
void openInputMethod(Display *dpy) {
  const char *cur = setlocale(LC_CTYPE, nullptr);
  std::string old = cur ? cur : "C";
  bool utf8 = strcasestr(old.c_str(), "utf-8") || strcasestr(old.c_str(), "utf8");
  bool switched = !utf8 && setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
  if (XSupportsLocale()) {
    XSetLocaleModifiers("");
    g_im = XOpenIM(dpy, nullptr, nullptr, nullptr);
    if (!g_im) {
      XSetLocaleModifiers("@im=none");
      g_im = XOpenIM(dpy, nullptr, nullptr, nullptr);
    }
  }
  if (switched) setlocale(LC_CTYPE, old.c_str());
}

// The child of the root that holds an X window of ours: a window manager's frame around it,
// or the window itself.
Window rootChildOf(XWin &w) {
  if (w.rootChild) return w.rootChild;
  Window at = w.xw;
  for (int depth = 0; depth < 16; depth++) {
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(g_dpy, at, &root, &parent, &kids, &n)) return w.xw;
    if (kids) XFree(kids);
    if (!parent || parent == root) break;
    at = parent;
  }
  return w.rootChild = at;
}

// Puts our windows in the server's stacking in the order given (topmost first) where they are
// out of it, whoever moved them (a window manager raises the window clicked, above the
// windows it owns): from the bottom up, the first window lying beneath one that belongs under
// it is raised, and every window above it after it. A window manager takes a raise from a
// client; a restack naming our windows as siblings fails once they lie in its frames. Other
// programs' windows are no concern: ours keep their places among them while in order.
void restackToOrder(const std::vector<Window> &stack) {
  Window root = 0, parent = 0, *kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(g_dpy, g_root, &root, &parent, &kids, &n)) return;
  std::map<Window, long> place;  // the root's children, the lowest first
  for (unsigned i = 0; i < n; i++) place[kids[i]] = (long)i;
  if (kids) XFree(kids);
  bool raising = false;
  long highest = -1;
  for (size_t i = stack.size(); i-- > 0;) {
    XWin *w = byXWindow(stack[i]);
    if (!w) continue;
    auto at = place.find(rootChildOf(*w));
    long p = at == place.end() ? -1 : at->second;
    if (!raising && p < highest) raising = true;
    if (raising) XRaiseWindow(g_dpy, stack[i]);
    else highest = p;
  }
}

// Brings the X windows in line with the platform's shown windows and their z-order; nothing
// to do when the list is the one of the last round.
std::vector<LVDISPLAYWINDOW> g_lastList;
std::vector<LVDISPLAYWINDOW> g_list(64);

// A window that goes while it holds the keyboard hands it on first: to the program's active
// window, else to the window it stays above. Left to revert, the focus would fall to nothing
// and a window manager would give it to a window of its own choosing, which could come after
// the program's own choice and take the activation from it (a modal dialog hidden before its
// owner is activated again: the owner lost the keyboard to the main window).
void handOnFocus(const XWin &gone, const std::map<HWND, bool> &shown) {
  HWND a = GetActiveWindow();
  XWin *to = nullptr;
  if (a && a != gone.h && shown.count(a)) {
    auto it = g_wins.find(a);
    if (it != g_wins.end()) to = &it->second;
  }
  if (!to && gone.ownerX) to = byXWindow(gone.ownerX);
  if (!to || !shown.count(to->h) || !to->mapped || to->iconic || to->override || to->splash) return;
  XWindowAttributes at{};
  if (!XGetWindowAttributes(g_dpy, to->xw, &at) || at.map_state != IsViewable) return;
  XSetInputFocus(g_dpy, to->xw, RevertToParent, CurrentTime);
  g_focusX = to->xw;  // the program's own move: nothing to activate when it comes back
}

void syncWindows() {
  int n = LvGetDisplayWindows(g_list.data(), (int)g_list.size());
  if (n > (int)g_list.size()) {
    g_list.resize((size_t)n + 16);
    n = std::min(LvGetDisplayWindows(g_list.data(), (int)g_list.size()), (int)g_list.size());
  }
  if ((size_t)n == g_lastList.size() && g_wins.size() == (size_t)n &&
      (n == 0 || memcmp(g_list.data(), g_lastList.data(), sizeof(LVDISPLAYWINDOW) * (size_t)n) == 0))
    return;
  g_lastList.assign(g_list.begin(), g_list.begin() + n);
  const std::vector<LVDISPLAYWINDOW> &list = g_lastList;
  std::map<HWND, bool> shown;
  for (auto &d : list) shown[d.hwnd] = true;
  for (auto it = g_wins.begin(); it != g_wins.end();) {
    if (!shown.count(it->first)) {
      if (g_haveFocus && it->second.xw == g_focusX) handOnFocus(it->second, shown);
      freeImage(it->second);
      destroyXWindow(it->second);
      it = g_wins.erase(it);
    } else {
      ++it;
    }
  }
  std::vector<Window> stack;
  for (auto &d : list) {
    XWin &w = g_wins[d.hwnd];
    if (!w.xw) {
      w.h = d.hwnd;
      w.splash = GetPropA(d.hwnd, "LvSplash") != nullptr;
      w.override = !w.splash && (d.style & WS_POPUP) && (d.style & WS_CAPTION) != WS_CAPTION &&
                   (d.owner || (d.exStyle & (WS_EX_TOPMOST | WS_EX_TOOLWINDOW)));
      // palettes and tool windows: tool windows, and windows an enabled window owns (a modal
      // dialog's owner is disabled before the dialog is made)
      w.tool = !w.override && !w.splash &&
               ((d.exStyle & WS_EX_TOOLWINDOW) || (d.owner && IsWindowEnabled(d.owner)));
      createXWindow(w, d);
    }
    RECT r = clampRect(d.rect);
    bool moved = memcmp(&r, &w.rect, sizeof r) != 0;
    if (moved || (d.style & kHintedStyle) != w.hinted) updateSizeHints(w, r, d.style);
    bool maximised = !w.override && (d.style & WS_MAXIMIZE);
    if (maximised != w.maximised) askMaximised(w, maximised);
    if (moved) {
      XMoveResizeWindow(g_dpy, w.xw, r.left, r.top, (unsigned)(r.right - r.left), (unsigned)(r.bottom - r.top));
      w.rect = r;
    }
    if (w.title != d.title) setTitle(w, d.title);
    w.acceptsFiles = (d.exStyle & WS_EX_ACCEPTFILES) && !(d.style & WS_DISABLED);
  }
  // an owned window stays above its owner, which the window manager keeps so only when told:
  // the owner, made after it when it lies lower, is named once every window exists
  // a palette without an owner stays with the main window: the first shown window that is
  // neither owned nor a tool window nor a splash
  Window mainX = None;
  for (auto &d : list) {
    XWin &w = g_wins[d.hwnd];
    if (!d.owner && !w.override && !w.tool && !w.splash) {
      mainX = w.xw;
      break;
    }
  }
  for (auto &d : list) {
    XWin &w = g_wins[d.hwnd];
    auto o = d.owner ? g_wins.find(d.owner) : g_wins.end();
    Window ownerX = o != g_wins.end() ? o->second.xw : w.tool ? mainX : None;
    // a window minimised by itself names no owner while it is: a window manager iconifies a
    // transient window with the whole group it belongs to (the main window, every palette),
    // and gives it back only with them
    if (!w.override && (d.style & WS_MINIMIZE)) ownerX = None;
    if (w.ownerX != ownerX) {
      w.ownerX = ownerX;
      if (ownerX) XSetTransientForHint(g_dpy, w.xw, ownerX);
      else XDeleteProperty(g_dpy, w.xw, XA_WM_TRANSIENT_FOR);
    }
    bool unlisted = !w.override && (w.tool || d.owner) && !(d.style & WS_MINIMIZE);
    if (unlisted != w.unlisted) askListed(w, !unlisted);
  }
  // a minimised window is iconic for the window manager too, and so are the windows it owns
  // (its palettes and dialogs) and the palettes that stay with the main window; a restored
  // one is mapped again
  std::map<HWND, const LVDISPLAYWINDOW *> byHwnd;
  for (auto &d : list) byHwnd[d.hwnd] = &d;
  HWND mainH = nullptr;
  for (auto &kv : g_wins)
    if (kv.second.xw == mainX) mainH = kv.first;
  auto goesIconic = [&](const LVDISPLAYWINDOW &d) {
    const LVDISPLAYWINDOW *at = &d;
    for (int depth = 0; at && depth < 64; depth++) {
      if (at->style & WS_MINIMIZE) return true;
      HWND up = at->owner ? at->owner : (g_wins[at->hwnd].tool && at->hwnd != mainH ? mainH : nullptr);
      auto it = up ? byHwnd.find(up) : byHwnd.end();
      at = it != byHwnd.end() ? it->second : nullptr;
    }
    return false;
  };
  for (auto &d : list) {
    XWin &w = g_wins[d.hwnd];
    bool iconic = !w.override && goesIconic(d);
    if (!w.mapped) {
      if (iconic) {
        XWMHints *h = XGetWMHints(g_dpy, w.xw);
        XWMHints wh = h ? *h : XWMHints{};
        if (h) XFree(h);
        wh.flags |= StateHint;
        wh.initial_state = IconicState;
        XSetWMHints(g_dpy, w.xw, &wh);
      }
      XMapWindow(g_dpy, w.xw);
      w.mapped = true;
      w.unfocused = true;
      w.exposedIn = 0;
      w.iconic = iconic;
    } else if (iconic != w.iconic) {
      w.iconic = iconic;
      if (iconic && !w.wmIconic) {
        if (XGetSelectionOwner(g_dpy, g_wmSelection) != None) {
          XIconifyWindow(g_dpy, w.xw, g_screen);
        } else if (d.style & WS_MINIMIZE) {
          // no window manager runs to take the window to an icon, nor to give it back: the
          // window minimised stays on the screen, laid out as a minimised one, unless it is
          // given back at once
          LvDriverSysCommand(d.hwnd, SC_RESTORE);
        }
      } else if (!iconic && w.wmIconic) {
        // a window manager activates an iconic window that is mapped again (openbox does): a
        // palette given back with the main window would take the keys from it, so that focus
        // counts as one that came with a map
        XMapWindow(g_dpy, w.xw);
        w.unfocused = true;
        w.exposedIn = 0;
      }
    }
    stack.push_back(w.xw);
  }
  if (stack != g_stack || g_checkStacking) restackToOrder(stack);
  g_checkStacking = false;
  g_stack = stack;
}

// A window manager's configure changes a window's rectangle: the next round compares again.
void windowListChanged() { g_lastList.clear(); }

struct SurfaceRef {
  const void *bits = nullptr;
  int cx = 0, cy = 0, stride = 0;
};

void surfaceRef(const void *bits, int cx, int cy, int stride, void *user) {
  *static_cast<SurfaceRef *>(user) = SurfaceRef{bits, cx, cy, stride};
}

// Sends what was drawn since the last round. A waiting thread (fromWait) sends only surfaces
// that lie in shared memory and waits for the server only to attach a new surface's memory
// (once a surface): it answers false when something
// is left for the presenter's thread (a copy, or a server that is behind).
bool present(bool fromWait = false) {
  detachReturned();
  if (g_inFlight >= kMaxInFlight) {
    if (fromWait) return false;
    // the server is behind: what was drawn waits (the finished puts wake us); a server that
    // tells nothing for half a second is waited for
    if (std::chrono::steady_clock::now() - g_inFlightSince < std::chrono::milliseconds(500)) {
      XFlush(g_dpy);
      return true;
    }
    XSync(g_dpy, False);  // a put whose notice never came (its window went): counted as done
    g_inFlight = 0;
  }
  syncWindows();
  bool copied = false, lent = false, left = false;
  for (auto &kv : g_wins) {
    XWin &w = kv.second;
    int cx = (int)(w.rect.right - w.rect.left), cy = (int)(w.rect.bottom - w.rect.top);
    SurfaceRef ref;
    if (!LvReadWindowSurface(w.h, surfaceRef, &ref)) continue;
    bool fresh = false;
    // the surface itself when it lies in shared memory; else a copy of it
    bool made = false;
    if (surfaceImage(w, ref.bits, ref.cx, ref.cy, ref.stride, &made)) {
      fresh = made;  // a new surface: all of it
      freeCopy(w);
    } else if (fromWait) {
      // copied on the presenter's thread, which is woken only when there is something to copy
      RECT drawn{0, 0, 0, 0};
      if (!w.img || w.img->width != cx || w.img->height != cy) {
        left = true;
      } else if (LvTakeWindowSurfaceDirty(w.h, &drawn) && drawn.right > drawn.left && drawn.bottom > drawn.top) {
        UnionRect(&w.held, &w.held, &drawn);
        left = true;
      }
      continue;
    } else if (!w.img || w.img->width != cx || w.img->height != cy) {
      if (!makeImage(w, cx, cy)) continue;
      fresh = true;
    }
    RECT drawn{0, 0, 0, 0};
    if (!LvTakeWindowSurfaceDirty(w.h, &drawn)) continue;
    UnionRect(&drawn, &drawn, &w.held);
    w.held = RECT{0, 0, 0, 0};
    if (w.zimg) {
      RECT r = fresh ? RECT{0, 0, ref.cx, ref.cy} : drawn;
      r.left = std::max<LONG>(r.left, 0);
      r.top = std::max<LONG>(r.top, 0);
      r.right = std::min<LONG>(r.right, std::min(ref.cx, cx));
      r.bottom = std::min<LONG>(r.bottom, std::min(ref.cy, cy));
      if (r.right <= r.left || r.bottom <= r.top) continue;
      putRect(w, r.left, r.top, r.right - r.left, r.bottom - r.top, true);
      lent = true;
      continue;
    }
    RECT whole{0, 0, cx, cy};
    // a new image takes the whole surface; else only what was drawn since the last copy
    CopyJob job{w.img, {0, 0, 0, 0}, fresh ? whole : drawn};
    if (job.limit.right <= job.limit.left || job.limit.bottom <= job.limit.top) continue;
    if (!LvReadWindowSurface(w.h, copySurface, &job)) continue;
    if (job.dirty.right > job.dirty.left && job.dirty.bottom > job.dirty.top) {
      putRect(w, job.dirty.left, job.dirty.top, job.dirty.right - job.dirty.left, job.dirty.bottom - job.dirty.top);
      copied = true;
    }
  }
  // copied images must not change before the server has read them; surfaces in shared
  // memory may (what is drawn meanwhile is dirty again and goes in the next round)
  if (copied) {
    XSync(g_dpy, False);
    if (!lent) roundPresented();
  } else {
    XFlush(g_dpy);
  }
  return !left;
}

// A counted put finished: a round is on the screen once all of them have.
void putFinished() {
  g_inFlightSince = std::chrono::steady_clock::now();  // the server is moving
  if (g_inFlight > 0 && --g_inFlight == 0) roundPresented();
}

// A window's 32-bit property of the type, at most `most` values; none when it has none.
std::vector<long> property32(Window xw, Atom prop, Atom type, long most) {
  std::vector<long> out;
  Atom got = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char *data = nullptr;
  if (XGetWindowProperty(g_dpy, xw, prop, 0, most, False, type, &got, &format, &n, &after, &data) == Success &&
      data && format == 32)
    out.assign((long *)data, (long *)data + n);
  if (data) XFree(data);
  return out;
}

// A modifier the program holds down while the event says it is up was let go where we did not
// see it (a window manager's key binding such as Alt+F4 keeps the release to itself): let go.
void releaseModifiersUpIn(unsigned state, unsigned vkOfEvent) {
  static const struct {
    unsigned mask;
    UINT vk;
  } mods[] = {{ShiftMask, VK_LSHIFT},   {ShiftMask, VK_RSHIFT}, {ControlMask, VK_LCONTROL},
              {ControlMask, VK_RCONTROL}, {Mod1Mask, VK_LMENU},  {Mod1Mask, VK_RMENU}};
  for (auto &m : mods)
    if (m.vk != vkOfEvent && !(state & m.mask) && (GetAsyncKeyState((int)m.vk) & 0x8000)) LvDriverKey(m.vk, FALSE);
}

// The characters the keyboard's layout gives a key pressed, at the level the event's state
// picks (Shift, AltGr, Caps Lock): through the window's input method when it has one. Puts
// the printable ones (and Tab) into buf as UTF-8, ended by a nul; answers how many bytes.
int typedText(XWin *w, XKeyEvent &e, KeySym ks, char *buf, int size) {
  KeySym got = NoSymbol;
  int len = 0;
  if (w && w->ic) {
    Status st = 0;
    len = Xutf8LookupString(w->ic, &e, buf, size - 1, &got, &st);
    if (st != XLookupChars && st != XLookupBoth) len = 0;
  } else {
    len = XLookupString(&e, buf, size - 1, &got, nullptr);
    unsigned cp = codepointFromKeysym(got != NoSymbol ? got : ks);
    if (cp) len = utf8Encode(cp, buf);
  }
  int n = 0;
  for (int i = 0; i < len; i++)
    if ((BYTE)buf[i] >= 0x20 || buf[i] == '\t') buf[n++] = buf[i];
  buf[n] = 0;
  return n;
}

void keyEvent(XWin *w, XKeyEvent &e, bool down) {
  char buf[256];
  if (down && e.keycode == 0) {
    // text the input method composed (a dead key and a letter, a Compose sequence)
    if (!w || !w->ic) return;
    KeySym got = NoSymbol;
    Status st = 0;
    int len = Xutf8LookupString(w->ic, &e, buf, sizeof buf - 1, &got, &st);
    if (st != XLookupChars && st != XLookupBoth) return;
    for (int i = 0; i < len; i++)
      if ((BYTE)buf[i] >= 0x20 || buf[i] == '\t') LvDriverChar((BYTE)buf[i]);
    return;
  }
  KeySym ks = XLookupKeysym(&e, 0);
  if (ks == NoSymbol) return;
  unsigned vk = vkFromKeysym(ks);
  // a key that gives a digit with Shift is that digit's key (the top row of a French keyboard)
  if (KeySym shifted = XLookupKeysym(&e, 1); shifted >= XK_0 && shifted <= XK_9) vk = (unsigned)(shifted - XK_0 + '0');
  if (down) releaseModifiersUpIn(e.state, vk);
  if (vk) {
    // a key of a character types the one the layout gives it at the event's level (another
    // layout's punctuation, AltGr); held with Ctrl or Alt it is the shortcut's key
    if (down && codepointFromKeysym(ks) && !(e.state & (ControlMask | Mod1Mask))) {
      typedText(w, e, ks, buf, sizeof buf);
      LvDriverKeyTyping(vk, buf);
    } else {
      LvDriverKey(vk, down);
    }
    return;
  }
  if (!down) return;
  // a key no virtual key stands for types its character
  int len = typedText(w, e, ks, buf, sizeof buf);
  for (int i = 0; i < len; i++) LvDriverChar((BYTE)buf[i]);
}

// The screen's colour profile as the X ICC profiles convention puts it on the root window
// (8-bit items), handed to the GDI for the display's DCs; none when it is absent or empty.
void readDisplayProfile() {
  constexpr long kMaxWords = 16L << 18;  // profiles up to 16 MiB
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char *data = nullptr;
  if (XGetWindowProperty(g_dpy, g_root, g_iccProfile, 0, kMaxWords, False, AnyPropertyType, &type, &format, &n,
                         &after, &data) == Success &&
      data && format == 8 && after == 0 && n > 0)
    LvSetDisplayProfile(data, DWORD(n));
  else
    LvSetDisplayProfile(nullptr, 0);
  if (data) XFree(data);
}

void checkFocus();

void handleEvent(XEvent &ev) {
  if (XFilterEvent(&ev, None)) return;
  if (ev.type == PropertyNotify && ev.xproperty.window == g_root) {
    if (ev.xproperty.atom == g_iccProfile) readDisplayProfile();
    return;
  }
  if (ev.type == ConfigureNotify && ev.xconfigure.window == g_root) {
    // the screen took another size (RandR): the windows come onto it. Their new places go out
    // at once: a window manager moves the windows it finds off the screen by a rule of its own
    // (openbox leaves a strip of them on it), and those moves, come back, must find ours sent
    if (ev.xconfigure.width != g_screenCx || ev.xconfigure.height != g_screenCy) {
      g_screenCx = ev.xconfigure.width, g_screenCy = ev.xconfigure.height;
      LvDisplayChanged(g_screenCx, g_screenCy);
      syncWindows();
    }
    return;
  }
  if (ev.type == MappingNotify) {
    XRefreshKeyboardMapping(&ev.xmapping);
    return;
  }
  if (g_shmCompletion >= 0 && ev.type == g_shmCompletion) {
    putFinished();
    return;
  }
  if (selectionEvent(ev)) return;
  if (penEvent(ev)) return;
  if (dndEvent(ev, [](Window xw) {
        XWin *t = byXWindow(xw);
        return t && t->acceptsFiles;
      }))
    return;
  XWin *w = byXWindow(ev.xany.window);
  // pointer events of a grab outside our windows come to the confining window
  bool pointerOnly = !w && cursorIsConfineWindow(ev.xany.window);
  if (!w && !pointerOnly) return;  // not ours (or already gone)
  if (pointerOnly && ev.type != MotionNotify && ev.type != ButtonPress && ev.type != ButtonRelease) return;
  // input other clients send is not the user's
  bool synthetic = ev.xany.send_event;
  switch (ev.type) {
    case Expose: {
      if (w->unfocused && !w->exposedIn) w->exposedIn = g_round;
      putRect(*w, ev.xexpose.x, ev.xexpose.y, ev.xexpose.width, ev.xexpose.height);
      break;
    }
    case MotionNotify:
      if (synthetic) break;
      // moves queued right behind this one merge into the last of them; a move behind a
      // button or key stays behind it
      while (XPending(g_dpy) > 0) {
        XEvent next;
        XPeekEvent(g_dpy, &next);
        if (next.type != MotionNotify || next.xany.window != ev.xany.window || next.xany.send_event) break;
        XNextEvent(g_dpy, &ev);
      }
      LvDriverMouseMove(ev.xmotion.x_root, ev.xmotion.y_root);
      break;
    case ButtonPress:
    case ButtonRelease: {
      if (synthetic) break;
      bool down = ev.type == ButtonPress;
      unsigned b = ev.xbutton.button;
      int x = ev.xbutton.x_root, y = ev.xbutton.y_root;
      if (b == Button4 || b == Button5) {
        if (down) LvDriverWheel(b == Button4 ? WHEEL_DELTA : -WHEEL_DELTA, x, y);
        break;
      }
      if (b > Button3) break;
      checkFocus();
      unsigned bit = 1u << (b - Button1);
      g_buttonsHeld = down ? g_buttonsHeld | bit : g_buttonsHeld & ~bit;
      cursorButtons(g_buttonsHeld);
      if (down && w && !w->override) {
        // no window manager does it; the server has the focus before the program sees the
        // click, so keys sent once the click has activated a window reach that window. A
        // pop-up (a menu, a drop-down list) never takes it: when it went, the focus would
        // fall back to whatever window the manager chose, not the one that opened it
        XSetInputFocus(g_dpy, w->xw, RevertToParent, CurrentTime);
        XSync(g_dpy, False);
      }
      LvDriverMouseButton(b == Button1 ? 0 : b == Button3 ? 1 : 2, down, x, y);
      break;
    }
    case KeyPress:
    case KeyRelease:
      if (synthetic) break;
      checkFocus();  // an activation the focus moved for goes before the keys that follow it
      keyEvent(w, ev.xkey, ev.type == KeyPress);
      break;
    case FocusIn:
    case FocusOut:
      g_focusSeen = true;
      if (w->ic) {
        if (ev.type == FocusIn) XSetICFocus(w->ic);
        else XUnsetICFocus(w->ic);
      }
      break;
    case ClientMessage:
      // a ping goes back to the root window as it came: the program answers its events
      if (ev.xclient.message_type == g_wmProtocols && (Atom)ev.xclient.data.l[0] == g_netWmPing) {
        XEvent reply = ev;
        reply.xclient.window = g_root;
        XSendEvent(g_dpy, g_root, False, SubstructureNotifyMask | SubstructureRedirectMask, &reply);
        XFlush(g_dpy);
        break;
      }
      // the close box: SC_CLOSE for the window, as its own close box gives, in turn with the
      // keys and clicks that came before it (a Return typed just before goes first); a window a
      // dialog disabled takes no input, so its close box does nothing until the dialog is answered
      if (ev.xclient.message_type == g_wmProtocols && (Atom)ev.xclient.data.l[0] == g_wmDelete)
        LvDriverSysCommand(w->h, SC_CLOSE);
      break;
    case PropertyNotify:
      // the window manager maximised the window or gave it its size back on its own (a key or
      // a menu of its own, a pager): the platform's window follows, as for its own box
      if (ev.xproperty.atom == g_netWmState && !w->override && !w->tool && !GetWindow(w->h, GW_OWNER)) {
        bool vert = false, horz = false;
        for (long a : property32(w->xw, g_netWmState, XA_ATOM, 32)) {
          vert = vert || Atom(a) == g_stateMaxVert;
          horz = horz || Atom(a) == g_stateMaxHorz;
        }
        const bool maximised = vert && horz;
        if (maximised != w->maximised && !w->iconic && !w->wmIconic)
          LvDriverSysCommand(w->h, maximised ? SC_MAXIMIZE : SC_RESTORE);
        break;
      }
      // the window manager iconified the window (a task bar, a key of its own) or gave it back:
      // the platform's window follows
      if (ev.xproperty.atom == g_wmState && !w->override) {
        const std::vector<long> state = property32(w->xw, g_wmState, g_wmState, 2);
        const bool iconic = !state.empty() && state[0] == IconicState;
        if (iconic == w->wmIconic) break;
        w->wmIconic = iconic;
        if (iconic != w->iconic) {
          // a window owned by another goes with it: only windows of their own follow, and a
          // palette or tool window minimised by itself comes back when it is given back (the
          // window list's next round, after the command, maps or iconifies no more)
          if (!w->tool && !GetWindow(w->h, GW_OWNER))
            LvDriverSysCommand(w->h, iconic ? SC_MINIMIZE : SC_RESTORE);
          else if (!iconic && IsIconic(w->h))
            LvDriverSysCommand(w->h, SC_RESTORE);
          else
            w->iconic = iconic;
        }
      }
      break;
    case ReparentNotify:
      w->rootChild = 0;
      g_checkStacking = true;
      windowListChanged();
      break;
    case VisibilityNotify:
      if (ev.xvisibility.state != VisibilityUnobscured) {
        g_checkStacking = true;
        windowListChanged();
      }
      break;
    case ConfigureNotify: {
      // a window manager moved or sized the window: the platform follows, without echo
      XConfigureEvent &c = ev.xconfigure;
      if (c.width <= 0 || c.height <= 0) break;
      int cx = std::min(c.width, kMaxSize), cy = std::min(c.height, kMaxSize);
      int x = c.x, y = c.y;
      // The server's own notice gives the place within the parent: inside a window manager's
      // frame that is the offset in the frame, not the screen (a manager's sent notice gives
      // the screen). Taken as the screen, every point the program maps through the window
      // (what lies under the pointer) is off by the frame's place.
      if (!synthetic && rootChildOf(*w) != w->xw) {
        Window child = 0;
        if (!XTranslateCoordinates(g_dpy, w->xw, g_root, 0, 0, &x, &y, &child)) break;
      }
      RECT r{x, y, x + cx, y + cy};
      if (memcmp(&r, &w->rect, sizeof r) == 0) break;
      w->rect = r;
      windowListChanged();  // the platform may hold to another size: the next round pushes it
      SetWindowPos(w->h, nullptr, r.left, r.top, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
      break;
    }
    default:
      break;
  }
}

// A rectangle of the root window as the server shows it, into B, G, R, unused pixels.
bool readRoot(Display *d, int x, int y, void *bits, int cx, int cy, int stride) {
  int scr = DefaultScreen(d);
  int x0 = std::max(x, 0), y0 = std::max(y, 0);
  int x1 = std::min(x + cx, DisplayWidth(d, scr)), y1 = std::min(y + cy, DisplayHeight(d, scr));
  if (x1 <= x0 || y1 <= y0) return true;  // all of it off the screen
  XImage *img = XGetImage(d, RootWindow(d, scr), x0, y0, (unsigned)(x1 - x0), (unsigned)(y1 - y0), AllPlanes, ZPixmap);
  g_screenReads.fetch_add(1, std::memory_order_relaxed);
  g_screenReadPixels.fetch_add((unsigned long)(x1 - x0) * (unsigned long)(y1 - y0), std::memory_order_relaxed);
  if (!img) return false;
  bool direct = img->bits_per_pixel == 32 && img->byte_order == LSBFirst && img->red_mask == 0xFF0000 &&
                img->green_mask == 0xFF00 && img->blue_mask == 0xFF;
  auto chan = [](unsigned long p, unsigned long mask) -> unsigned {
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) shift++;
    unsigned long m = mask >> shift;
    int nbits = 0;
    while ((m >> nbits) & 1) nbits++;
    unsigned long v = (p & mask) >> shift;
    return (unsigned)(nbits >= 8 ? v >> (nbits - 8) : v * 255 / m);
  };
  // a visual without colour masks: its pixels are cells of the colormap, each cell's colour
  std::vector<uint32_t> cells;
  if (!direct && !img->red_mask && !img->green_mask && !img->blue_mask && img->depth <= 8) {
    std::vector<XColor> q((size_t)1 << img->depth);
    for (size_t i = 0; i < q.size(); i++) q[i].pixel = i;
    XQueryColors(d, DefaultColormap(d, scr), q.data(), (int)q.size());
    for (const XColor &c : q)
      cells.push_back((uint32_t)(c.red >> 8) << 16 | (uint32_t)(c.green >> 8) << 8 | (uint32_t)(c.blue >> 8));
  }
  int w = x1 - x0;
  for (int r = 0; r < y1 - y0; r++) {
    uint32_t *dst = (uint32_t *)((uint8_t *)bits + (ptrdiff_t)(y0 - y + r) * stride) + (x0 - x);
    if (direct) {
      memcpy(dst, img->data + (size_t)r * img->bytes_per_line, (size_t)w * 4);
      for (int c = 0; c < w; c++) dst[c] &= 0xFFFFFF;
      continue;
    }
    for (int c = 0; c < w; c++) {
      unsigned long p = XGetPixel(img, c, r);
      if (!cells.empty()) {
        dst[c] = p < cells.size() ? cells[p] : 0;
        continue;
      }
      dst[c] = chan(p, img->red_mask) << 16 | chan(p, img->green_mask) << 8 | chan(p, img->blue_mask);
    }
  }
  XDestroyImage(img);
  return true;
}

void closeGrab() {
  std::lock_guard<std::mutex> g(g_grabMx);
  if (g_grab && !g_grabLost && !g_lost) XCloseDisplay(g_grab);  // a dead connection is left alone
  g_grab = nullptr;
  g_grabLost = false;
}

// Modifiers the program holds down while X has them up (released while another client had
// the focus, or before the presenter started) are let go, so that they do not stick.
void releaseStaleModifiers() {
  char keys[32];
  XQueryKeymap(g_dpy, keys);
  auto down = [&](KeySym ks) {
    KeyCode kc = XKeysymToKeycode(g_dpy, ks);
    return kc && (keys[kc / 8] >> (kc % 8) & 1);
  };
  static const struct {
    KeySym key, other;  // Alt and Meta share their side's virtual key
    UINT vk;
  } mods[] = {{XK_Shift_L, XK_Shift_L, VK_LSHIFT}, {XK_Shift_R, XK_Shift_R, VK_RSHIFT},
              {XK_Control_L, XK_Control_L, VK_LCONTROL}, {XK_Control_R, XK_Control_R, VK_RCONTROL},
              {XK_Alt_L, XK_Meta_L, VK_LMENU}, {XK_Alt_R, XK_Meta_R, VK_RMENU}};
  for (auto &m : mods)
    if (!down(m.key) && !down(m.other) && (GetAsyncKeyState((int)m.vk) & 0x8000)) LvDriverKey(m.vk, FALSE);
}

// The window manager (or a click) moved the X focus: the program follows. The focus on one
// of our windows it did not give itself activates that window, as a click on it does; the
// focus on another client's window deactivates the program. The focus on nothing or on the
// root (a focused window went and the manager has not yet chosen another) deactivates nothing.
void checkFocus() {
  if (!g_focusSeen) return;
  g_focusSeen = false;
  Window f = 0;
  int revert = 0;
  XGetInputFocus(g_dpy, &f, &revert);
  XWin *w = byXWindow(f);
  if (!w) {
    if (!g_haveFocus) return;
    if (f == None || f == PointerRoot || f == g_root) {
      // the program keeps the keyboard: back to its active window (when no manager gives it)
      g_focusX = None;
      g_activeSeen = nullptr;
      return;
    }
    g_haveFocus = false;
    g_focusX = None;
    LvDriverActivate(nullptr);
    return;
  }
  if (!g_haveFocus) {
    g_haveFocus = true;
    releaseStaleModifiers();
  }
  // the focus came with the window's map: the window had not been on the screen before this
  // round and the last, or not yet
  bool mappedNow = w->unfocused && (!w->exposedIn || g_round - w->exposedIn <= 1);
  w->unfocused = false;
  if (f == g_focusX) return;
  g_focusX = f;
  if (w->override || w->splash) return;
  // A window manager focuses a window as it maps it. When the program has since made another
  // of its windows active (a message box shown with the window it came up over, mapped in the
  // same round), that focus is older than the program's choice: it goes back to the active
  // window, now or once that one is on the screen, and activates nothing.
  HWND a = GetActiveWindow();
  auto act = mappedNow && a && a != w->h ? g_wins.find(a) : g_wins.end();
  if (act != g_wins.end() && !act->second.override && !act->second.splash && !act->second.iconic) {
    XWin &to = act->second;
    XWindowAttributes at{};
    if (to.mapped && XGetWindowAttributes(g_dpy, to.xw, &at) && at.map_state == IsViewable) {
      XSetInputFocus(g_dpy, to.xw, RevertToParent, CurrentTime);
      g_focusX = to.xw;
      g_activeSeen = a;
    } else {
      g_activeSeen = nullptr;  // followActive gives it the focus once it shows
    }
    return;
  }
  g_activeSeen = w->h;  // where the focus is: once activated, nothing for followActive to move
  LvDriverActivate(w->h);
}

// The program activated another of its windows itself (a dialog, a tool window closing): while
// the program has the X focus, the focus goes to that window, so that the window manager shows
// it as the focused one and gives the keyboard back to it after another program had it.
void followActive() {
  if (!g_haveFocus) return;
  // the manager's own choice is still on its way to the windows: what is active now came
  // before it, and moving the focus back to that would undo the user's choice
  if (LvDriverActivationPending()) return;
  HWND a = GetActiveWindow();
  if (a == g_activeSeen) return;
  g_activeSeen = a;
  // a window made and shown active in one go (the Macros window opened from a menu) is
  // activated before this round's window list gives it an X window and maps it: it is
  // looked at again next round, else the X focus stayed on the window that opened it and
  // the window manager's activation of that one would never reach the program
  auto it = g_wins.find(a);
  if (it == g_wins.end()) {
    g_activeSeen = nullptr;
    return;
  }
  XWin &w = it->second;
  if (w.override || w.splash || w.xw == g_focusX || w.iconic) return;
  XWindowAttributes at{};
  if (!w.mapped || !XGetWindowAttributes(g_dpy, w.xw, &at) || at.map_state != IsViewable) {
    g_activeSeen = nullptr;  // not on the screen yet: looked at again next round
    return;
  }
  XSetInputFocus(g_dpy, w.xw, RevertToParent, CurrentTime);
  g_focusX = w.xw;  // the program's own move: nothing to activate when it comes back
}

void run() {
  t_presenterThread = true;
  std::unique_lock<std::mutex> xlk(g_xMx);
  releaseStaleModifiers();
  int quiet = 0;  // rounds in a row with nothing to do
  while (!g_stop && !g_lost) {
    pollfd fds[2] = {{ConnectionNumber(g_dpy), POLLIN, 0}, {g_wake[0], POLLIN, 0}};
    bool busy = false;
    if (XPending(g_dpy) == 0 && !g_lost) {
      // a waiting thread may use the connection meanwhile; what it reads it wakes us for
      const bool transfers = selectionBusy() || dndBusy();
      xlk.unlock();
      int ms = kTickMs;
      if (quiet >= kQuietRounds) {
        // resting is announced before the threads are looked at: one that wakes after the
        // look sees it and wakes us
        g_resting = true;
        ms = !transfers && LvDisplayThreadsWaiting() ? -1 : kRestMs;
      }
      poll(fds, 2, ms);
      g_resting = false;
      xlk.lock();
    } else {
      busy = true;
    }
    if (fds[1].revents & POLLIN) {
      busy = true;
      char buf[64];
      while (read(g_wake[0], buf, sizeof buf) > 0) {
      }
    }
    g_signalled = false;
    g_round++;
    while (!g_lost && !g_stop && XPending(g_dpy) > 0) {
      XEvent ev;
      XNextEvent(g_dpy, &ev);
      if (g_lost) break;
      handleEvent(ev);
    }
    if (g_lost || g_stop) break;
    checkFocus();
    followActive();
    selectionTick();
    dndTick();
    const unsigned long puts = g_puts;
    present();
    cursorTick();
    XFlush(g_dpy);  // the pointer's changes go now, not with the next round
    busy = busy || (fds[0].revents & POLLIN) || g_puts != puts || g_inFlight > 0;
    quiet = busy ? 0 : quiet + 1;
  }
  cursorStop(g_lost);
  penStop(g_lost);
  selectionStop(g_lost);
  dndStop();
  LvSetSurfaceMemory(nullptr);  // new surfaces on the heap; the lent ones stay ours
  LvSetDisplayProfile(nullptr, 0);  // no display, no display profile
  g_lend = false;
  g_inFlight = 0;
  g_lastList.clear();
  if (g_lost) {
    for (auto &kv : g_wins) freeImage(kv.second);  // local memory only
    forgetSegments(true);
    g_wins.clear();
    g_running = false;
    xlk.unlock();
    // a program that ends with its display ends here
    if (!LvDisplayLost())
      fprintf(stderr, "winx11: the connection to the X display was lost; running on without a display\n");
    return;  // the dead connection is left alone
  }
  for (auto &kv : g_wins) {
    freeImage(kv.second);
    destroyXWindow(kv.second);
  }
  forgetSegments(false);
  g_wins.clear();
  g_stack.clear();
  if (g_im) XCloseIM(g_im);
  g_im = nullptr;
  XCloseDisplay(g_dpy);
  g_dpy = nullptr;
  g_running = false;
}

}  // namespace

Window xWindowOf(HWND h) {
  auto it = g_wins.find(h);
  return it != g_wins.end() ? it->second.xw : 0;
}

std::vector<Window> allXWindows() {
  std::vector<Window> v;
  for (auto &kv : g_wins) v.push_back(kv.second.xw);
  return v;
}

void wakePresenter() {
  if (!g_running) return;
  char c = 1;
  if (write(g_wake[1], &c, 1) < 0) {
  }
}

namespace {

void wakeOnce() {
  if (!g_running || g_signalled.exchange(true)) return;
  char c = 1;
  if (write(g_wake[1], &c, 1) < 0) {
  }
}

// A thread's wait for messages ended (called under the windowing lock: only signals).
void woken() {
  if (g_resting) wakeOnce();
}

// A thread goes to wait for messages: what was drawn goes to the server now, from this
// thread, when the connection is free (no hand-over to the presenter's thread and back);
// else, or for what only the presenter's thread does, that thread is woken.
void idle() {
  if (!g_running || t_presenterThread) return;
  std::unique_lock<std::mutex> xlk(g_xMx, std::try_to_lock);
  if (!xlk) return wakeOnce();
  if (!g_running || g_stop || g_lost) return;
  int before = g_inFlight;
  bool done = present(true);
  if (g_inFlight > before) g_waitSends.fetch_add(1, std::memory_order_relaxed);
  // events read meanwhile wait in the library's queue, where the presenter's poll cannot
  // see them
  if (!done || g_lost || XEventsQueued(g_dpy, QueuedAlready) > 0) wakeOnce();
}

// After a round trip every put sent is finished: their notices, read into the queue, are
// counted here (the presenter's thread would count them again).
void settlePuts() {
  XSync(g_dpy, False);
  if (g_lost) return;
  XEvent ev;
  while (g_inFlight > 0 && XCheckTypedEvent(g_dpy, g_shmCompletion, &ev)) putFinished();
  if (g_inFlight > 0) {  // a put whose window went tells nothing
    g_inFlight = 0;
    roundPresented();
  }
}

void stop() {
  closeGrab();
  if (!g_thread.joinable()) return;
  g_stop = true;
  char c = 1;
  if (write(g_wake[1], &c, 1) < 0) {
  }
  g_thread.join();
}

BOOL running() { return g_running && !g_lost; }

BOOL readScreen(int x, int y, void *bits, int cx, int cy, int stride) {
  if (!bits || cx <= 0 || cy <= 0 || stride < cx * 4 || !running()) return FALSE;
  std::lock_guard<std::mutex> g(g_grabMx);
  if (g_grabLost) return FALSE;
  if (!g_grab) {
    g_grab = XOpenDisplay(g_grabDisplayName.c_str());
    if (!g_grab) return FALSE;
    // a lost connection must not end the process: reading gives up and leaves it alone
    XSetIOErrorExitHandler(g_grab, [](Display *, void *) { g_grabLost = true; }, nullptr);
  }
  bool ok = readRoot(g_grab, x, y, bits, cx, cy, stride);
  return ok && !g_grabLost;
}

const LVPRESENTER g_presenter = {idle, stop, running, readScreen, woken};

}  // namespace
}  // namespace lvx

using namespace lvx;

// Screen reads asked of the server so far, and the pixels they covered (for tests).
extern "C" __attribute__((visibility("default"))) unsigned long LvX11ScreenReads(unsigned long *pixels) {
  if (pixels) *pixels = g_screenReadPixels.load(std::memory_order_relaxed);
  return g_screenReads.load(std::memory_order_relaxed);
}

// Rounds a thread going to wait for messages sent itself, without the presenter's thread (for
// tests).
extern "C" __attribute__((visibility("default"))) unsigned long LvX11WaitingThreadRounds(void) {
  return g_waitSends.load(std::memory_order_relaxed);
}

// Rounds whose pixels the server has taken so far (for measurements).
extern "C" __attribute__((visibility("default"))) unsigned long LvX11PresentedRounds(void) {
  return g_presented.load(std::memory_order_acquire);
}

// Waits, at most ms milliseconds, until more than `after` rounds are on the screen, as a
// program waits for the server; the rounds so far.
// Puts in flight are waited for on this thread when the connection is free (a round trip, as
// a program that draws waits with XSync); else the presenter's thread counts them.
extern "C" __attribute__((visibility("default"))) unsigned long LvX11WaitPresentedRounds(unsigned long after,
                                                                                         unsigned ms) {
  auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  auto past = [after] { return g_presented.load(std::memory_order_acquire) > after; };
  while (!past()) {
    auto now = std::chrono::steady_clock::now();
    if (now >= due) break;
    {
      std::unique_lock<std::mutex> xlk(g_xMx, std::try_to_lock);
      if (xlk && g_running && !g_stop && !g_lost && g_inFlight > 0) {
        settlePuts();
        if (g_lost || XEventsQueued(g_dpy, QueuedAlready) > 0) wakeOnce();
        continue;
      }
    }
    std::unique_lock<std::mutex> lk(g_roundMx);
    g_roundCv.wait_for(lk, std::min<std::chrono::steady_clock::duration>(due - now, std::chrono::milliseconds(2)),
                       past);
  }
  return g_presented.load(std::memory_order_acquire);
}

extern "C" __attribute__((visibility("default"))) const LVPRESENTER *LvX11Start(void) {
  if (g_thread.joinable()) {
    if (g_running && !g_lost) return &g_presenter;
    g_thread.join();
    if (g_lost) return nullptr;  // a dead connection is not opened again
  }
  g_stop = false;
  Display *dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    fprintf(stderr, "winx11: cannot open the X display \"%s\"\n", getenv("DISPLAY") ? getenv("DISPLAY") : "");
    return nullptr;
  }
  g_dpy = dpy;
  g_grabDisplayName = DisplayString(dpy);
  g_lost = false;  // a new connection after one that died and was stopped
  XSetErrorHandler(onXError);
  XSetIOErrorHandler(onIOError);
  XSetIOErrorExitHandler(dpy, onIOErrorExit, nullptr);
  g_screen = DefaultScreen(dpy);
  g_root = RootWindow(dpy, g_screen);
  g_visual = DefaultVisual(dpy, g_screen);
  g_depth = DefaultDepth(dpy, g_screen);
  // the surface's B, G, R, unused bytes are the pixels of a little-endian 24-bit TrueColor visual
  XImage *probe = XCreateImage(dpy, g_visual, g_depth, ZPixmap, 0, nullptr, 1, 1, 32, 0);
  g_direct = probe && g_visual->c_class == TrueColor && g_depth >= 24 && probe->bits_per_pixel == 32 &&
             probe->byte_order == LSBFirst && g_visual->red_mask == 0xFF0000 && g_visual->green_mask == 0xFF00 &&
             g_visual->blue_mask == 0xFF;
  if (probe) XDestroyImage(probe);
  allocateCells(dpy);
  g_shmAvail = XShmQueryExtension(dpy);
  g_shmCompletion = g_shmAvail ? XShmGetEventBase(dpy) + ShmCompletion : -1;
  g_inFlight = 0;
  g_wmProtocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
  g_wmDelete = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
  g_netWmPing = XInternAtom(dpy, "_NET_WM_PING", False);
  g_netWmName = XInternAtom(dpy, "_NET_WM_NAME", False);
  g_utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  g_compoundText = XInternAtom(dpy, "COMPOUND_TEXT", False);
  g_motifHints = XInternAtom(dpy, "_MOTIF_WM_HINTS", False);
  g_netWmType = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE", False);
  g_typeNormal = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_NORMAL", False);
  g_typeDialog = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  g_typeUtility = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_UTILITY", False);
  g_typeSplash = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_SPLASH", False);
  g_netWmState = XInternAtom(dpy, "_NET_WM_STATE", False);
  g_stateSkipTaskbar = XInternAtom(dpy, "_NET_WM_STATE_SKIP_TASKBAR", False);
  g_stateSkipPager = XInternAtom(dpy, "_NET_WM_STATE_SKIP_PAGER", False);
  g_stateMaxVert = XInternAtom(dpy, "_NET_WM_STATE_MAXIMIZED_VERT", False);
  g_stateMaxHorz = XInternAtom(dpy, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
  g_netWmPid = XInternAtom(dpy, "_NET_WM_PID", False);
  g_netWmIcon = XInternAtom(dpy, "_NET_WM_ICON", False);
  g_wmState = XInternAtom(dpy, "WM_STATE", False);
  g_wmSelection = XInternAtom(dpy, ("WM_S" + std::to_string(g_screen)).c_str(), False);
  // the display's colour profile, and its changes
  const std::string iccName = g_screen == 0 ? "_ICC_PROFILE" : "_ICC_PROFILE_" + std::to_string(g_screen);
  g_iccProfile = XInternAtom(dpy, iccName.c_str(), False);
  XSelectInput(dpy, g_root, PropertyChangeMask | StructureNotifyMask);  // and the screen's size
  readDisplayProfile();
  Bool detectable = False;
  XkbSetDetectableAutoRepeat(dpy, True, &detectable);  // held keys repeat without releases
  int sw = DisplayWidth(dpy, g_screen), shh = DisplayHeight(dpy, g_screen);
  g_screenCx = sw, g_screenCy = shh;
  LvSetScreenSize(sw, shh);
  int bpp, lx, ly, ow, oh;
  BOOL pal;
  LvGetDisplayDescription(&bpp, &pal, &lx, &ly, &ow, &oh);
  if (g_depth <= 8) {
    // a screen of a few bits a pixel is described as it is: a palette device when the cells of
    // its colormap can be set (what the draw contexts and the compatible bitmaps go by)
    bpp = g_depth;
    pal = g_visual->c_class == PseudoColor || g_visual->c_class == GrayScale;
  }
  LvSetDisplayDescription(bpp, pal, lx, ly, sw, shh);
  if (g_wake[0] < 0) {
    if (pipe2(g_wake, O_NONBLOCK | O_CLOEXEC) != 0) {
      XCloseDisplay(dpy);
      g_dpy = nullptr;
      return nullptr;
    }
  }
  g_haveFocus = false;
  openInputMethod(dpy);
  selectionStart(dpy);
  penStart(dpy);
  dndStart(dpy);
  g_buttonsHeld = 0;
  cursorStart(dpy);
  // window surfaces made from now on lie in memory the server reads (a local server with
  // shared memory, showing the surface's bytes as they are)
  g_lend = g_shmAvail && g_direct;
  if (g_lend) LvSetSurfaceMemory(&g_surfaceMemory);
  g_running = true;
  g_thread = std::thread(run);
  return &g_presenter;
}
