// Device contexts: creation, state, selection, coordinates, clipping, device
// capabilities, window surfaces and the printer-like device.
#include "gdi_internal.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace lvgdi {

// Hands out device contexts by handle and keeps the state that drawing reads from them: selected
// objects, colours, origins and clip. NewDC builds the common part, and the creation calls add a
// memory bitmap, a shared surface or a printer page. Entry points resolve the handle through GetDC
// under the GDI lock, which is recursive so that one of them can call another. A change of bitmap,
// origin or clip has to be followed by Invalidate, so that Clip works the region out again.
// Printing runs StartDocA, StartPage, EndPage, EndDoc over one reused page bitmap.
static Display g_display;
static Printer g_printer;
// Returns a copy taken under the lock, so the caller sees one consistent description even if
// LvSetDisplayDescription runs right after.
Display GetDisplay() {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  return g_display;
}
Printer GetPrinter() {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  return g_printer;
}

// Both handle types, OBJ_DC and OBJ_MEMDC, are backed by the same DC class, so the cast holds for
// either; a handle of another type gives null, which callers test before use.
DC *GetDC(HDC h) {
  Object *o = Lookup(h);
  return o && (o->type == OBJ_DC || o->type == OBJ_MEMDC) ? static_cast<DC *>(o) : nullptr;
}

static void Unselect(HGDIOBJ h) {
  ReleaseHold(Lookup(h));
}
// Counts one more DC state that refers to the object. SelectObject reads this count to refuse a
// bitmap that is already in use.
static void Select(HGDIOBJ h) {
  if (Object *o = Lookup(h)) o->selected++;
}

// Gives back the holds of one state. It must name the same fields as HoldState: a field missing
// from one of the two would leave the counts unbalanced.
static void ReleaseState(DcState &s) {
  Unselect(s.pen);
  Unselect(s.brush);
  Unselect(s.font);
  Unselect(s.palette);
  Unselect(s.bitmap);
}
// Takes one hold for each selected object. Each copy of a DcState, current or saved, needs its own
// holds, because ReleaseState is later run on each copy separately.
static void HoldState(DcState &s) {
  Select(s.pen);
  Select(s.brush);
  Select(s.font);
  Select(s.palette);
  Select(s.bitmap);
}

// Releases the current state and the states still on the save stack, so a DC deleted without a
// matching RestoreDC leaves no holds behind.
DC::~DC() {
  // A printer page gets a handle from LvGetPrinterPage, and that handle has to go while the bitmap
  // still exists; members are destroyed after this body. On a surface DC surfaceHandle is the
  // caller's own handle, so it is left registered.
  if (kind == DC_PRINTER && surfaceHandle) Unregister(owned.get());
  if (driver && printJob) driver->close(printJob);
  ReleaseState(st);
  for (auto &s : saved) ReleaseState(s);
}

// Returns the bitmap to draw on, or null when there is none. For a surface it first marks the clip
// box dirty and has the source fill in pixels not yet fetched, so that drawing lands on top of
// real content. Code that just needs the size or the pointer uses Peek, which Clip depends on
// because Target calls Clip.
Bitmap *DC::Target() {
  Bitmap *b = kind == DC_MEMORY ? LookupAs<Bitmap>(st.bitmap, OBJ_BITMAP) : owned.get();
  // While the source callback runs, touching is set, so a nested Target on this DC returns the
  // bitmap without marking or fetching again.
  if (b && b->surface && !touching) {
    // whatever draws here may change what the clip lets through
    touching = true;
    b->Touch(Clip().box);
    if (b->source) FetchSource(b, b->dirty);
    touching = false;
  }
  return b;
}

// Records a finished drawing. The rectangle is in bitmap pixels, the same units as the clip box it
// is cut to: with a clip box of 0 to 100, a shape from 80 to 140 marks 80 to 100.
void DC::Drew(RECT r) {
  Bitmap *b = Peek();
  if (!b || !b->surface) return;
  const RECT &cb = Clip().box;
  r.left = std::max(r.left, cb.left);
  r.top = std::max(r.top, cb.top);
  r.right = std::min(r.right, cb.right);
  r.bottom = std::min(r.bottom, cb.bottom);
  b->Touch(r);
  // what was drawn goes out as one rectangle: all of it must hold what the source shows
  if (b->source) FetchSource(b, b->dirty);
}

// Asks the surface's source for the pixels of r that it has not yet supplied. The fetched region
// remembers what was asked for, so an area is requested once and later drawing over it is not
// overwritten.
void FetchSource(Bitmap *b, RECT r) {
  if (!b || !b->source || !b->bits) return;
  // Cut to the bitmap first, since the addresses below are computed from these coordinates without
  // another check.
  r.left = std::max<LONG>(r.left, 0);
  r.top = std::max<LONG>(r.top, 0);
  r.right = std::min<LONG>(r.right, b->width);
  r.bottom = std::min<LONG>(r.bottom, b->height);
  if (r.right <= r.left || r.bottom <= r.top) return;
  if (!b->fetched) b->fetched = std::make_unique<Rgn>();
  Rgn want;
  want.SetRect(r.left, r.top, r.right, r.bottom);
  // If columns 0 to 50 were fetched before and 0 to 80 are wanted, the part left is 50 to 80. The
  // union is stored before the source is called, so a nested request for the same area finds
  // nothing missing.
  Rgn missing = Combine(want, *b->fetched, RGN_DIFF);
  if (missing.rects.empty()) return;
  *b->fetched = Combine(*b->fetched, want, RGN_OR);
  // The source is given the address of the visually top row and a step to the next row down. In a
  // bottom-up bitmap the top row is the last in memory, so the step is negative.
  BYTE *top = b->topDown ? b->bits : b->bits + (size_t)(b->height - 1) * b->stride;
  int stride = b->topDown ? b->stride : -b->stride;
  auto at = [&](LONG x, LONG y) { return top + (ptrdiff_t)y * stride + (ptrdiff_t)x * 4; };
  if (missing.rects.size() <= 4) {
    for (const RECT &part : missing.rects) b->source(&part, at(part.left, part.top), stride, b->sourceUser);
    return;
  }
  // many pieces (what was had is scattered): their box is asked for once, and only the
  // pieces are taken from it, so that what was drawn stays
  const RECT box = missing.box;
  // The temporary block is packed, bw pixels a row. With a box starting at 10,20 and 100 wide,
  // pixel 15,22 is at index 2 * 100 + 5 = 205.
  int bw = (int)(box.right - box.left), bh = (int)(box.bottom - box.top);
  std::vector<uint32_t> tmp((size_t)bw * (size_t)bh);
  b->source(&box, tmp.data(), bw * 4, b->sourceUser);
  for (const RECT &part : missing.rects)
    for (LONG y = part.top; y < part.bottom; y++)
      std::memcpy(at(part.left, y), &tmp[(size_t)(y - box.top) * (size_t)bw + (size_t)(part.left - box.left)],
                  (size_t)(part.right - part.left) * 4);
}

// Builds the region drawing may reach, in bitmap pixels: the bitmap's bounds, cut by the visible
// region of a surface DC, then by the selected clip. The result is cached until Invalidate, and
// the returned reference is to that cache, so it should not be kept across a state change. Without
// a bitmap the region starts out empty.
const Rgn &DC::Clip() {
  if (clipValid) return effClip;
  Bitmap *b = Peek();
  Rgn r;
  if (b) r.SetRect(0, 0, b->width, b->height);
  if (hasVis) r = Combine(r, vis, RGN_AND);
  if (st.hasClip) {
    // The selected clip is relative to the DC's origin, so a copy is shifted and the stored one
    // stays as it was. With origin.x 30, a clip from 0 to 100 becomes 30 to 130.
    Rgn c = st.clip;
    c.Offset(origin.x, origin.y);
    r = Combine(r, c, RGN_AND);
  }
  effClip = std::move(r);
  clipValid = true;
  return effClip;
}

// Turns a COLORREF into plain RGB. A high byte of 1 marks a palette index: 0x01000005 takes entry
// 5 of the DC's palette, or of the default palette when there is no DC or its palette can't be
// found. Any other high byte is simply masked off.
COLORREF ResolveColor(DC *dc, COLORREF c) {
  if ((c >> 24) == 1) {
    Palette *p = dc ? LookupAs<Palette>(dc->st.palette, OBJ_PAL) : nullptr;
    if (!p) p = LookupAs<Palette>(Stock(DEFAULT_PALETTE), OBJ_PAL);
    WORD i = (WORD)(c & 0xFFFF);
    // An index past the end falls back to entry 0 instead of reading outside the table.
    if (i >= p->entries.size()) i = 0;
    return RGB(p->entries[i].peRed, p->entries[i].peGreen, p->entries[i].peBlue);
  }
  return c & 0xFFFFFF;
}

// Sets the stock objects first and then takes holds on them, so that the destructor's releases
// balance. The bitmap is left unset here; CreateCompatibleDC adds it with a hold of its own.
static HDC NewDC(DcKind kind) {
  auto *dc = new DC(kind);
  dc->st.pen = (HPEN)Stock(BLACK_PEN);
  dc->st.brush = (HBRUSH)Stock(WHITE_BRUSH);
  dc->st.font = (HFONT)Stock(SYSTEM_FONT);
  dc->st.palette = (HPALETTE)Stock(DEFAULT_PALETTE);
  HoldState(dc->st);
  return (HDC)Register(dc);
}

}  // namespace lvgdi

using namespace lvgdi;

extern "C" {

// ---- creation -----------------------------------------------------------------------------

static const LvPrinterDriver *g_printerDriver = nullptr;

// Decides between display and printer. Having no names at all, or "DISPLAY" in any letter case as
// driver or device, means the display; everything else is a printer. An information DC for a
// printer has the metrics but no page bitmap.
static HDC MakeDC(LPCSTR driver, LPCSTR device, const DEVMODEA *mode, bool info) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  bool display = (!driver && !device) || (driver && strcasecmp(driver, "DISPLAY") == 0) ||
                 (!driver && device && strcasecmp(device, "DISPLAY") == 0) ||
                 (driver && device && strcasecmp(device, "DISPLAY") == 0);
  if (display) return NewDC(info ? DC_INFO : DC_DISPLAY);
  // a driver's printer, else the memory printer
  LvPrinterMetrics pm{};
  void *job = nullptr;
  const LvPrinterDriver *drv = g_printerDriver;
  if (drv && drv->open) {
    // The device name wins when it is not empty, otherwise the driver name is tried. If open
    // returns no job, the memory printer described by g_printer is used.
    LPCSTR name = device && *device ? device : driver;
    if (name) job = drv->open(name, mode, &pm);
  }
  if (job) {
    // The driver's numbers are forced into range before use. The page is clamped first because the
    // physical sheet is then raised to at least the page size, and the lower limit on the
    // resolution keeps the divisions in GetDeviceCaps away from zero.
    pm.pageCx = std::clamp(pm.pageCx, 1, 32000);
    pm.pageCy = std::clamp(pm.pageCy, 1, 32000);
    pm.physicalCx = std::max(pm.physicalCx, pm.pageCx);
    pm.physicalCy = std::max(pm.physicalCy, pm.pageCy);
    pm.dpiX = std::clamp(pm.dpiX, 24, 4800);
    pm.dpiY = std::clamp(pm.dpiY, 24, 4800);
  } else {
    Printer p = g_printer;
    pm = {p.cx, p.cy, p.cx, p.cy, 0, 0, p.dpiX, p.dpiY};
  }
  HDC h = NewDC(DC_PRINTER);
  DC *dc = GetDC(h);
  dc->pm = pm;
  // The job belongs to the DC from here on: its destructor closes it, also when the page bitmap
  // below can't be made and DeleteDC is called.
  if (job) {
    dc->driver = drv;
    dc->printJob = job;
  }
  // Returning before the page is made leaves owned empty, which is how PrinterDC recognises that
  // this DC can't print.
  if (info) return h;
  Bitmap *page = NewBitmap(pm.pageCx, pm.pageCy, 24, false, nullptr, 0);
  if (!page) {
    DeleteDC(h);
    return nullptr;
  }
  // All bytes 0xFF make white 24-bit pixels, the blank paper.
  std::memset(page->bits, 0xFF, (size_t)page->stride * page->height);
  dc->owned.reset(page);
  return h;
}

HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR, const DEVMODEA *mode) { return MakeDC(driver, device, mode, false); }
HDC CreateICA(LPCSTR driver, LPCSTR device, LPCSTR, const DEVMODEA *mode) { return MakeDC(driver, device, mode, true); }

// Writes the profile's path into name. On input size is the room in the buffer, on output the
// bytes needed with the terminator, which is also set when name is null or too small so that the
// caller can ask again.
BOOL GetICMProfileA(HDC hdc, LPDWORD size, LPSTR name) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  if (!dc || !size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // a driver's printer knows its profile; the display's DCs answer the display's, when it
  // offers one
  char path[1024];
  DWORD n = 0;
  if (dc->driver && dc->driver->colorProfile && dc->printJob) {
    n = dc->driver->colorProfile(dc->printJob, path, sizeof path);
  } else if (dc->kind == DC_DISPLAY || dc->kind == DC_INFO || dc->kind == DC_SURFACE) {
    std::string file;
    if (DisplayProfilePath(file) && file.size() < sizeof path) {
      std::memcpy(path, file.c_str(), file.size() + 1);
      n = DWORD(file.size());
    }
  }
  // The length does not count the terminator. Zero means no profile, and a length that would not
  // fit in path with its terminator is treated the same way.
  if (n == 0 || n >= sizeof path) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  // A path of 20 characters needs 21 bytes, so a buffer of 20 is refused.
  if (!name || *size < n + 1) {
    *size = n + 1;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(name, path, n + 1);
  *size = n + 1;
  return TRUE;
}

// Stores the pointer and not a copy, so the table must outlive its use. DCs already open keep the
// driver they were created with.
void LvSetPrinterDriver(const LvPrinterDriver *driver) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  g_printerDriver = driver;
}

// A null hdc is accepted, while a handle that is not a DC fails. The given DC is otherwise not
// consulted: the new one starts the same way whatever it was.
HDC CreateCompatibleDC(HDC hdc) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  if (hdc && !GetDC(hdc)) return nullptr;
  // a memory DC starts with a 1 x 1 monochrome bitmap
  static HBITMAP stockMono = [] {
    HBITMAP h = CreateBitmap(1, 1, 1, 1, nullptr);
    Lookup(h)->stock = true;
    return h;
  }();
  HDC h = NewDC(DC_MEMORY);
  DC *dc = GetDC(h);
  dc->st.bitmap = stockMono;
  // NewDC took its holds before the bitmap was set, so this one has to be taken here.
  Select(stockMono);
  return h;
}

// The handle is withdrawn before the object is destroyed, so it can't lead to a dead DC; the
// destructor then releases the selected objects and closes a printer job.
BOOL DeleteDC(HDC hdc) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  if (!dc) return FALSE;
  Unregister(dc);
  delete dc;
  return TRUE;
}

// Pushes a copy of the state with holds of its own and returns its level, counted from 1, which
// RestoreDC accepts. 0 means failure.
int SaveDC(HDC hdc) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  if (!dc) return 0;
  dc->saved.push_back(dc->st);
  HoldState(dc->saved.back());
  return (int)dc->saved.size();
}

BOOL RestoreDC(HDC hdc, int level) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  if (!dc) return FALSE;
  int n = (int)dc->saved.size();
  // A negative level counts back from the newest: with 3 saved states, -1 becomes 3 and -3 becomes
  // 1. A level outside 1 to 3 is then refused with nothing changed.
  if (level < 0) level = n + 1 + level;
  if (level < 1 || level > n) return FALSE;
  ReleaseState(dc->st);
  dc->st = dc->saved[level - 1];
  // the saved copy's holds pass to the current state; later copies are dropped
  for (int i = level; i < n; i++) ReleaseState(dc->saved[i]);
  // The restored level is removed as well. Restoring level 1 of 3 releases the holds of levels 2
  // and 3 and leaves the stack empty.
  dc->saved.resize(level - 1);
  dc->Invalidate();
  return TRUE;
}

// ---- selection ----------------------------------------------------------------------------

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  Object *o = Lookup(h);
  if (!dc || !o) return nullptr;
  HGDIOBJ *slot = nullptr;
  switch (o->type) {
    case OBJ_PEN: slot = (HGDIOBJ *)&dc->st.pen; break;
    case OBJ_BRUSH: slot = (HGDIOBJ *)&dc->st.brush; break;
    case OBJ_FONT: slot = (HGDIOBJ *)&dc->st.font; break;
    // A region is copied into the clip and not held, so there is no previous object to return; the
    // result is the complexity of the new clip.
    case OBJ_REGION: {
      int r = SelectClipRgn(hdc, (HRGN)h);
      return r == ERROR ? HGDI_ERROR : (HGDIOBJ)(INT_PTR)r;
    }
    case OBJ_BITMAP: {
      if (dc->kind != DC_MEMORY) return nullptr;
      auto *b = static_cast<Bitmap *>(o);
      if (h != dc->st.bitmap && b->selected > 0 && !b->stock) return nullptr;  // one DC at a time
      slot = (HGDIOBJ *)&dc->st.bitmap;
      // The bitmap's size is part of the effective clip, so the cached region is dropped.
      dc->Invalidate();
      break;
    }
    default: return nullptr;
  }
  HGDIOBJ old = *slot;
  // Selecting the current object again leaves the hold counts alone.
  if (old == h) return old;
  Select(h);
  Unselect(old);
  *slot = h;
  return old;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_PEN: return dc->st.pen;
    case OBJ_BRUSH: return dc->st.brush;
    case OBJ_FONT: return dc->st.font;
    case OBJ_PAL: return dc->st.palette;
    // Outside memory DCs the answer is the surface's handle, or the printer page's once
    // LvGetPrinterPage has made one; before that it is null.
    case OBJ_BITMAP: return dc->kind == DC_MEMORY ? (HGDIOBJ)dc->st.bitmap : (HGDIOBJ)dc->surfaceHandle;
    default: return nullptr;
  }
}

// ---- simple state -------------------------------------------------------------------------

#define DC_SET(field, value, bad)                            \
  std::lock_guard<std::recursive_mutex> g(GdiLock());        \
  DC *dc = GetDC(hdc);                                       \
  if (!dc) return bad;                                       \
  auto old = dc->st.field;                                   \
  dc->st.field = value;                                      \
  return old;
#define DC_GET(field, bad)                                   \
  std::lock_guard<std::recursive_mutex> g(GdiLock());        \
  DC *dc = GetDC(hdc);                                       \
  return dc ? dc->st.field : bad;

// The range is tested ahead of DC_SET because the macro supplies the rest of the body, from taking
// the lock to returning the old value. The same pattern serves the other checked setters.
int SetROP2(HDC hdc, int mode) {
  if (mode < R2_BLACK || mode > R2_WHITE) return 0;
  DC_SET(rop2, mode, 0)
}
int GetROP2(HDC hdc) { DC_GET(rop2, 0) }
int SetBkMode(HDC hdc, int mode) {
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  DC_SET(bkMode, mode, 0)
}
int GetBkMode(HDC hdc) { DC_GET(bkMode, 0) }
// The colour is stored as given, without ResolveColor, so a palette index form comes back
// unchanged from GetBkColor.
COLORREF SetBkColor(HDC hdc, COLORREF c) { DC_SET(bkColor, c, CLR_INVALID) }
COLORREF GetBkColor(HDC hdc) { DC_GET(bkColor, CLR_INVALID) }
COLORREF SetTextColor(HDC hdc, COLORREF c) { DC_SET(textColor, c, CLR_INVALID) }
COLORREF GetTextColor(HDC hdc) { DC_GET(textColor, CLR_INVALID) }
int SetPolyFillMode(HDC hdc, int mode) {
  if (mode != ALTERNATE && mode != WINDING) return 0;
  DC_SET(polyFill, mode, 0)
}
int GetPolyFillMode(HDC hdc) { DC_GET(polyFill, 0) }
int SetStretchBltMode(HDC hdc, int mode) {
  if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
  DC_SET(stretchMode, mode, 0)
}
int GetStretchBltMode(HDC hdc) { DC_GET(stretchMode, 0) }
UINT SetTextAlign(HDC hdc, UINT a) { DC_SET(textAlign, a, GDI_ERROR) }
UINT GetTextAlign(HDC hdc) { DC_GET(textAlign, GDI_ERROR) }
COLORREF SetDCBrushColor(HDC hdc, COLORREF c) { DC_SET(dcBrush, c, CLR_INVALID) }
COLORREF SetDCPenColor(HDC hdc, COLORREF c) { DC_SET(dcPen, c, CLR_INVALID) }
int SetMapMode(HDC hdc, int mode) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  // only the text mapping mode (one logical unit a pixel) is provided
  return GetDC(hdc) && mode == MM_TEXT ? MM_TEXT : 0;
}
int GetMapMode(HDC hdc) { return GetDC(hdc) ? MM_TEXT : 0; }

// Shared by the setters of the brush, window and viewport origins; the member pointer picks which
// point is changed. The old value is written out before the change, and add chooses moving over
// replacing.
static BOOL SetPt(HDC hdc, POINT DcState::*field, int x, int y, LPPOINT old, bool add) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  if (!dc) return FALSE;
  POINT &p = dc->st.*field;
  if (old) *old = p;
  if (add) {
    p.x += x;
    p.y += y;
  } else {
    p = {x, y};
  }
  return TRUE;
}
static BOOL GetPt(HDC hdc, POINT DcState::*field, LPPOINT out) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  if (!dc || !out) return FALSE;
  *out = dc->st.*field;
  return TRUE;
}

BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT old) { return SetPt(hdc, &DcState::brushOrg, x, y, old, false); }
BOOL GetBrushOrgEx(HDC hdc, LPPOINT p) { return GetPt(hdc, &DcState::brushOrg, p); }
BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old) { return SetPt(hdc, &DcState::winOrg, x, y, old, false); }
BOOL GetWindowOrgEx(HDC hdc, LPPOINT p) { return GetPt(hdc, &DcState::winOrg, p); }
BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old) { return SetPt(hdc, &DcState::vpOrg, x, y, old, false); }
BOOL GetViewportOrgEx(HDC hdc, LPPOINT p) { return GetPt(hdc, &DcState::vpOrg, p); }
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT old) { return SetPt(hdc, &DcState::vpOrg, dx, dy, old, true); }
BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, LPPOINT old) { return SetPt(hdc, &DcState::winOrg, dx, dy, old, true); }

// One logical unit is one pixel, so the mapping is a shift: x - winOrg + vpOrg. With winOrg.x 4
// and vpOrg.x 100, logical 10 becomes 106. The DC's own origin is not added, so results are
// relative to it. Null points are accepted when n is 0.
BOOL LPtoDP(HDC hdc, LPPOINT pts, int n) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  if (!dc || (!pts && n > 0)) return FALSE;
  for (int i = 0; i < n; i++) {
    pts[i].x += dc->st.vpOrg.x - dc->st.winOrg.x;
    pts[i].y += dc->st.vpOrg.y - dc->st.winOrg.y;
  }
  return TRUE;
}
// The exact inverse of LPtoDP: with the same origins 106 goes back to 10.
BOOL DPtoLP(HDC hdc, LPPOINT pts, int n) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  if (!dc || (!pts && n > 0)) return FALSE;
  for (int i = 0; i < n; i++) {
    pts[i].x -= dc->st.vpOrg.x - dc->st.winOrg.x;
    pts[i].y -= dc->st.vpOrg.y - dc->st.winOrg.y;
  }
  return TRUE;
}
BOOL GetDCOrgEx(HDC hdc, LPPOINT p) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  if (!dc || !p) return FALSE;
  *p = dc->origin;
  return TRUE;
}

// ---- clipping -----------------------------------------------------------------------------
// The clip region is kept in device units relative to the DC's origin.

int ExtSelectClipRgn(HDC hdc, HRGN h, int mode) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  if (!dc) return ERROR;
  Region *r = LookupAs<Region>(h, OBJ_REGION);
  if (!r) {
    if (mode != RGN_COPY) return ERROR;
    dc->st.hasClip = false;
  } else if (mode == RGN_COPY) {
    dc->st.clip = r->rgn;
    dc->st.hasClip = true;
  } else if (mode >= RGN_AND && mode <= RGN_DIFF) {
    // With no clip selected, combining starts from the whole bitmap expressed relative to the
    // origin: 200 pixels wide with origin.x 30 gives -30 to 170. Without a bitmap a very large
    // rectangle stands in, so excluding a part still leaves a usable region.
    Rgn cur;
    if (dc->st.hasClip) cur = dc->st.clip;
    else {
      Bitmap *b = dc->Target();
      cur.SetRect(-0x8000000, -0x8000000, 0x8000000, 0x8000000);
      if (b) cur.SetRect(-dc->origin.x, -dc->origin.y, b->width - dc->origin.x, b->height - dc->origin.y);
    }
    dc->st.clip = Combine(cur, r->rgn, mode);
    dc->st.hasClip = true;
  } else {
    return ERROR;
  }
  dc->Invalidate();
  return dc->Clip().Complexity();
}

int SelectClipRgn(HDC hdc, HRGN h) { return ExtSelectClipRgn(hdc, h, RGN_COPY); }

// Does the work of IntersectClipRect and ExcludeClipRect. Unlike ExtSelectClipRgn, it takes
// logical coordinates.
static int ClipRect(HDC hdc, int l, int t, int r, int b, int mode) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  if (!dc) return ERROR;
  Rgn rc;
  // The corners go through the same shift as in LPtoDP, because the stored clip is in device
  // units.
  rc.SetRect(l - dc->st.winOrg.x + dc->st.vpOrg.x, t - dc->st.winOrg.y + dc->st.vpOrg.y,
             r - dc->st.winOrg.x + dc->st.vpOrg.x, b - dc->st.winOrg.y + dc->st.vpOrg.y);
  Rgn cur;
  if (dc->st.hasClip) cur = dc->st.clip;
  else {
    Bitmap *bm = dc->Target();
    if (bm) cur.SetRect(-dc->origin.x, -dc->origin.y, bm->width - dc->origin.x, bm->height - dc->origin.y);
    else cur.SetRect(-0x8000000, -0x8000000, 0x8000000, 0x8000000);
  }
  dc->st.clip = Combine(cur, rc, mode);
  dc->st.hasClip = true;
  dc->Invalidate();
  return dc->Clip().Complexity();
}

int IntersectClipRect(HDC hdc, int l, int t, int r, int b) { return ClipRect(hdc, l, t, r, b, RGN_AND); }
int ExcludeClipRect(HDC hdc, int l, int t, int r, int b) { return ClipRect(hdc, l, t, r, b, RGN_DIFF); }

int OffsetClipRgn(HDC hdc, int dx, int dy) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  if (!dc) return ERROR;
  if (dc->st.hasClip) dc->st.clip.Offset(dx, dy);
  dc->Invalidate();
  return dc->Clip().Complexity();
}

// Gives the bounds of the effective clip in logical units. A DC with no bitmap reports the whole
// display.
int GetClipBox(HDC hdc, LPRECT rc) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  if (!dc || !rc) return ERROR;
  if (!dc->Target()) {
    Display d = g_display;
    *rc = {0, 0, d.width, d.height};
    return SIMPLEREGION;
  }
  const Rgn &c = dc->Clip();
  *rc = c.box;
  // Clip's box is in bitmap pixels, so the DC's offsets are taken off to get back to the caller's
  // coordinates.
  rc->left -= dc->Dx();
  rc->right -= dc->Dx();
  rc->top -= dc->Dy();
  rc->bottom -= dc->Dy();
  return c.Complexity();
}

// Returns 1 with the selected clip copied into h, 0 when none is selected (h is untouched), and -1
// on a bad handle. The visible region of a surface DC is not included.
int GetClipRgn(HDC hdc, HRGN h) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  Region *r = LookupAs<Region>(h, OBJ_REGION);
  if (!dc || !r) return -1;
  if (!dc->st.hasClip) return 0;
  r->rgn = dc->st.clip;
  return 1;
}

BOOL PtVisible(HDC hdc, int x, int y) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  if (!dc) return FALSE;
  return dc->Clip().Contains(dc->X(x), dc->Y(y));
}

// Any overlap with the effective clip is enough; the rectangle need not be wholly visible.
BOOL RectVisible(HDC hdc, const RECT *rc) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  if (!dc || !rc) return FALSE;
  Rgn t;
  t.SetRect(dc->X(rc->left), dc->Y(rc->top), dc->X(rc->right), dc->Y(rc->bottom));
  return Combine(dc->Clip(), t, RGN_AND).rects.empty() ? FALSE : TRUE;
}

// ---- device capabilities ------------------------------------------------------------------

int GetDeviceCaps(HDC hdc, int index) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  if (!dc) return 0;
  bool printer = dc->kind == DC_PRINTER;
  Display d = g_display;
  const LvPrinterMetrics &p = dc->pm;
  int w = printer ? p.pageCx : d.width, h = printer ? p.pageCy : d.height;
  int dx = printer ? p.dpiX : d.dpiX, dy = printer ? p.dpiY : d.dpiY;
  int bpp = printer ? 24 : d.bpp;
  bool pal = !printer && d.palette && d.bpp == 8;
  switch (index) {
    case DRIVERVERSION: return 0x4000;
    case TECHNOLOGY: return printer ? DT_RASPRINTER : DT_RASDISPLAY;
    // Size in millimetres, at 25.4 to the inch kept in whole numbers: 1920 pixels at 96 dpi give
    // 1920 * 254 / 960 = 508. The 64-bit product avoids overflow.
    case HORZSIZE: return (int)((int64_t)w * 254 / (dx * 10));
    case VERTSIZE: return (int)((int64_t)h * 254 / (dy * 10));
    case HORZRES:
    case DESKTOPHORZRES: return w;
    case VERTRES:
    case DESKTOPVERTRES: return h;
    case BITSPIXEL: return bpp;
    case PLANES: return 1;
    case NUMBRUSHES:
    case NUMPENS:
    // A 4-bit display gives 16, an 8-bit one 256, or 20 when it has a palette; deeper formats give
    // -1.
    case NUMCOLORS: return bpp <= 8 ? (pal ? 20 : 1 << bpp) : -1;
    case NUMMARKERS: return 0;
    case NUMFONTS: return 0;
    case CURVECAPS: return 0xFF;
    case LINECAPS: return 0xFE;
    case POLYGONALCAPS: return 0xFF;
    case TEXTCAPS: return 0x7E04;
    case CLIPCAPS: return 1;
    case RASTERCAPS: {
      int rc = RC_BITBLT | RC_BITMAP64 | RC_GDI20_OUTPUT | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT |
               RC_STRETCHDIB | RC_FLOODFILL;
      if (pal) rc |= RC_PALETTE;
      if (printer) rc |= RC_BANDING | RC_SCALING;
      return rc;
    }
    case ASPECTX:
    case ASPECTY: return 36;
    case ASPECTXY: return 51;
    case LOGPIXELSX: return dx;
    case LOGPIXELSY: return dy;
    case SIZEPALETTE: return pal ? 256 : 0;
    case NUMRESERVED: return pal ? 20 : 0;
    case COLORRES: return pal ? 18 : 24;
    case PHYSICALWIDTH: return printer ? p.physicalCx : 0;
    case PHYSICALHEIGHT: return printer ? p.physicalCy : 0;
    case PHYSICALOFFSETX: return printer ? p.offsetX : 0;
    case PHYSICALOFFSETY: return printer ? p.offsetY : 0;
    case SCALINGFACTORX:
    case SCALINGFACTORY: return 0;
    case VREFRESH: return printer ? 0 : 60;
    case BLTALIGNMENT: return 0;
    default: return 0;
  }
}

// Makes a bitmap in the format that suits the DC: that of the selected bitmap for a memory DC, 24
// bits for a printer, the display's depth otherwise. A fresh memory DC still holds its 1 x 1
// monochrome bitmap, so asking it gives a monochrome result.
HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  if (!dc || cx < 0 || cy < 0) return nullptr;
  // An empty size is not an error: it yields a 1 x 1 monochrome bitmap.
  if (cx == 0 || cy == 0) return CreateBitmap(1, 1, 1, 1, nullptr);
  Bitmap *b = nullptr;
  if (dc->kind == DC_MEMORY) {
    // the format of the bitmap selected in the memory DC
    Bitmap *sel = dc->Target();
    int n = 0;
    const RGBQUAD *t = sel ? ColorTable(*sel, &n) : nullptr;
    b = NewBitmap(cx, cy, sel ? sel->bpp : 1, true, t, n);
    if (b && sel) {
      // Depth and colour table alone don't settle the format, so the masks and the system palette
      // flag are carried over too.
      std::memcpy(b->masks, sel->masks, sizeof b->masks);
      b->sysPalette = sel->sysPalette;
    }
  } else if (dc->kind == DC_PRINTER) {
    b = NewBitmap(cx, cy, 24, true, nullptr, 0);
  } else {
    Display d = g_display;
    b = NewBitmap(cx, cy, d.bpp, true, nullptr, 0);
    if (b && d.bpp == 8 && d.palette) b->sysPalette = true;
  }
  if (!b) return nullptr;
  return (HBITMAP)Register(b);
}

// ---- printing -----------------------------------------------------------------------------

static DC *PrinterDC(HDC hdc) {
  DC *dc = GetDC(hdc);
  return dc && dc->kind == DC_PRINTER && dc->owned ? dc : nullptr;
}

int StartDocA(HDC hdc, const DOCINFOA *di) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = PrinterDC(hdc);
  if (!dc || dc->inDoc) return SP_ERROR;
  // The driver is asked before any state changes, so after a refusal the DC is still outside a
  // document and StartDocA can be called again.
  if (dc->driver && dc->driver->startDoc(dc->printJob, di) <= 0) return SP_ERROR;
  dc->inDoc = true;
  dc->pages = 0;
  return 1;
}
int StartPage(HDC hdc) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = PrinterDC(hdc);
  if (!dc || !dc->inDoc || dc->inPage) return SP_ERROR;
  // One bitmap serves all pages, so it is made white again here; whatever was drawn before
  // StartPage is lost.
  std::memset(dc->owned->bits, 0xFF, (size_t)dc->owned->stride * dc->owned->height);
  dc->inPage = true;
  return 1;
}
int EndPage(HDC hdc) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = PrinterDC(hdc);
  if (!dc || !dc->inPage) return SP_ERROR;
  // The page counts as ended before the driver is called, so a failing driver does not leave the
  // DC stuck inside the page.
  dc->inPage = false;
  dc->pages++;
  if (dc->driver) {
    // the page goes to the job's output now; the DC keeps no document
    Bitmap *b = dc->owned.get();
    // The driver receives the top row and a signed step: for 3 bottom-up rows of 12 bytes that is
    // bits + 24 and -12.
    const BYTE *top = b->topDown ? b->bits : b->bits + (size_t)(b->height - 1) * b->stride;
    int stride = b->topDown ? b->stride : -b->stride;
    if (dc->driver->endPage(dc->printJob, top, stride, b->width, b->height) <= 0) return SP_ERROR;
  }
  return 1;
}
int EndDoc(HDC hdc) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = PrinterDC(hdc);
  if (!dc || !dc->inDoc) return SP_ERROR;
  // A page left open is finished first, so its content reaches the driver before the document
  // closes. EndPage takes the lock again, which the recursive mutex permits.
  if (dc->inPage) EndPage(hdc);
  dc->inDoc = dc->inPage = false;
  if (dc->driver && dc->driver->endDoc(dc->printJob) <= 0) return SP_ERROR;
  return 1;
}
// Succeeds even when no document is open; the driver is told just when there is one to abandon.
int AbortDoc(HDC hdc) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = PrinterDC(hdc);
  if (!dc) return SP_ERROR;
  if (dc->driver && dc->inDoc) dc->driver->abortDoc(dc->printJob);
  dc->inDoc = dc->inPage = false;
  return 1;
}

// ---- surfaces and descriptions ------------------------------------------------------------

static std::atomic<const LvSurfaceMemory *> g_surfaceMemory{nullptr};

// Affects surfaces created afterwards. LvCreateSurface copies the release function into the
// bitmap, so existing surfaces don't read this table again.
void LvSetSurfaceMemory(const LvSurfaceMemory *memory) { g_surfaceMemory.store(memory); }

HBITMAP LvCreateSurface(int cx, int cy, void **bits) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = cx;
  // A negative height asks for top-down rows, the first row in memory being the top one.
  bi.bmiHeader.biHeight = -cy;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  HBITMAP h = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, bits, nullptr, 0);
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  if (auto *b = LookupAs<Bitmap>(h, OBJ_BITMAP)) {
    b->surface = true;
    // A new surface is dirty all over, so the first LvTakeSurfaceDirty reports the full area.
    b->Touch(RECT{0, 0, b->width, b->height});
    // the pixels move to memory the display shows as it is, when it lends some
    const LvSurfaceMemory *m = g_surfaceMemory.load();
    size_t size = (size_t)b->stride * (size_t)b->height;
    // Memory is borrowed just when the bitmap owns its pixels; if alloc gives null, the bitmap
    // stays with the memory it has.
    if (void *lent = m && b->ownsBits ? m->alloc(size) : nullptr) {
      std::free(b->bits);
      b->bits = (BYTE *)lent;
      // Clearing ownsBits records that this memory is not the heap's; releaseBits keeps the
      // function that gives it back.
      b->ownsBits = false;
      b->releaseBits = m->release;
      b->bitsSize = size;
      // The address CreateDIBSection stored here belongs to the block just freed, so it must be
      // replaced.
      if (bits) *bits = lent;
    }
  }
  return h;
}

// Hands over the dirty rectangle and empties it under one lock, so a change marked under that lock
// lands in this rectangle or in the next one. An empty rectangle means nothing has been marked
// since the last call.
BOOL LvTakeSurfaceDirty(HBITMAP s, RECT *dirty) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  auto *b = LookupAs<Bitmap>(s, OBJ_BITMAP);
  if (!b || !dirty) return FALSE;
  *dirty = b->dirty;
  b->dirty = RECT{0, 0, 0, 0};
  return TRUE;
}

BOOL LvSetSurfaceSource(HBITMAP s, LvSurfaceSource source, void *user) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  auto *b = LookupAs<Bitmap>(s, OBJ_BITMAP);
  // FetchSource addresses pixels in steps of 4 bytes, so other depths are refused.
  if (!b || b->bpp != 32) return FALSE;
  b->source = source;
  b->sourceUser = user;
  // What an earlier source supplied no longer counts, so the new one is asked for all areas
  // afresh.
  b->fetched.reset();
  return TRUE;
}

BOOL LvDestroySurface(HBITMAP s) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  auto *b = LookupAs<Bitmap>(s, OBJ_BITMAP);
  // Checked before DeleteObject, so that a handle to another kind of object is not deleted through
  // this call.
  if (!b) return FALSE;
  return DeleteObject(s);
}

// Each output may be null. bits and stride describe rows from the top down, so a bottom-up bitmap
// gives its last row in memory and a negative stride.
BOOL LvGetSurfaceInfo(HBITMAP s, int *cx, int *cy, void **bits, int *stride) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  auto *b = LookupAs<Bitmap>(s, OBJ_BITMAP);
  if (!b) return FALSE;
  if (cx) *cx = b->width;
  if (cy) *cy = b->height;
  if (bits) *bits = b->topDown ? b->bits : b->bits + (size_t)(b->height - 1) * b->stride;
  if (stride) *stride = b->topDown ? b->stride : -b->stride;
  return TRUE;
}

}  // extern "C"

extern "C" {

// Sets where the DC's 0,0 lies on the surface and which part may be drawn on. visRect and visRgn
// are in surface pixels, not relative to the origin, since Clip uses them unshifted. A null
// visRect means the whole surface, and visRgn, if valid, narrows it. The DC must already have its
// bitmap in owned.
static void SetVis(DC *dc, int ox, int oy, const RECT *visRect, HRGN visRgn) {
  dc->origin = {ox, oy};
  Bitmap *b = dc->owned.get();
  Rgn v;
  if (visRect) v.SetRect(visRect->left, visRect->top, visRect->right, visRect->bottom);
  else v.SetRect(0, 0, b->width, b->height);
  if (Region *r = LookupAs<Region>(visRgn, OBJ_REGION)) v = Combine(v, r->rgn, RGN_AND);
  dc->vis = std::move(v);
  dc->hasVis = true;
  dc->Invalidate();
}

HDC LvCreateSurfaceDC(HBITMAP surface, int ox, int oy, const RECT *visRect, HRGN visRgn) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  auto *b = LookupAs<Bitmap>(surface, OBJ_BITMAP);
  if (!b) return nullptr;
  HDC h = NewDC(DC_SURFACE);
  DC *dc = GetDC(h);
  // The bitmap has to be in place before SetVis, which reads its size.
  dc->owned = ShareBitmap(b);
  dc->surfaceHandle = surface;
  SetVis(dc, ox, oy, visRect, visRgn);
  return h;
}

// Moves an existing surface DC to another place while its selected objects, colours and clip stay.
// The clip is relative to the origin, so it moves along.
BOOL LvSetSurfaceDCOrigin(HDC hdc, int ox, int oy, const RECT *visRect, HRGN visRgn) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  if (!dc || dc->kind != DC_SURFACE) return FALSE;
  SetVis(dc, ox, oy, visRect, visRgn);
  return TRUE;
}

BOOL LvReleaseSurfaceDC(HDC hdc) { return DeleteDC(hdc); }

void LvSetDisplayDescription(int bpp, BOOL pal, int dpiX, int dpiY, int w, int h) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  // The depth is rounded up to a supported one: 12 becomes 16, and anything above 24 becomes 32. A
  // palette is then accepted at 8 bits alone.
  g_display.bpp = bpp <= 1 ? 1 : bpp <= 4 ? 4 : bpp <= 8 ? 8 : bpp <= 16 ? 16 : bpp <= 24 ? 24 : 32;
  g_display.palette = pal && g_display.bpp == 8;
  g_display.dpiX = std::clamp(dpiX, 24, 1200);
  g_display.dpiY = std::clamp(dpiY, 24, 1200);
  g_display.width = std::clamp(w, 1, 32767);
  g_display.height = std::clamp(h, 1, 32767);
  ResetSystemPalette();
}

void LvGetDisplayDescription(int *bpp, BOOL *pal, int *dpiX, int *dpiY, int *w, int *h) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  if (bpp) *bpp = g_display.bpp;
  if (pal) *pal = g_display.palette;
  if (dpiX) *dpiX = g_display.dpiX;
  if (dpiY) *dpiY = g_display.dpiY;
  if (w) *w = g_display.width;
  if (h) *h = g_display.height;
}

// Describes the memory printer used when no driver opens a job. MakeDC copies these values into
// the DC, so the change shows in printer DCs created later.
void LvSetPrinterDescription(int cx, int cy, int dpiX, int dpiY) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  g_printer.cx = std::clamp(cx, 1, 20000);
  g_printer.cy = std::clamp(cy, 1, 20000);
  g_printer.dpiX = std::clamp(dpiX, 24, 2400);
  g_printer.dpiY = std::clamp(dpiY, 24, 2400);
}

HBITMAP LvGetPrinterPage(HDC hdc) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = PrinterDC(hdc);
  if (!dc) return nullptr;
  // the page is handed out as a handle the first time it is asked for; the DC keeps it
  if (!dc->surfaceHandle) {
    // Registering gives the bitmap a handle but leaves it owned by the DC, whose destructor
    // unregisters it. The handle is therefore good for as long as the DC lives, and StartPage
    // clears the pixels behind it.
    dc->surfaceHandle = (HBITMAP)Register(dc->owned.get());
    Lookup(dc->surfaceHandle)->stock = true;  // not deleted by DeleteObject
  }
  return dc->surfaceHandle;
}

}  // extern "C"
