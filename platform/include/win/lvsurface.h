// What the windowing layer and the tests need of the software GDI beyond the Windows
// calls: window surfaces, DCs onto a part of a surface, the description of the display,
// and writing what was drawn to a PNG file.
//
// A window surface is a 32-bit top-down DIB section (B, G, R, unused bytes per pixel).
// The windowing layer keeps one per top-level window and hands out DCs onto the part of
// it a window occupies. Nothing here needs a real display.
#pragma once

#include "types.h"

extern "C" {

// ---- window surfaces ---------------------------------------------------------------------

// Creates a surface of cx x cy pixels, cleared to black. Returns a DIB section handle
// (delete it with DeleteObject, or LvDestroySurface); *bits receives the first byte of the
// top row when bits is not null. Rows are cx * 4 bytes apart.
HBITMAP LvCreateSurface(int cx, int cy, void **bits);
// Deletes a surface (same as DeleteObject). DCs still open on it keep working on a private
// reference until they are released.
BOOL LvDestroySurface(HBITMAP surface);
// Where window surfaces keep their pixels: a display can lend memory it shows without a copy
// (shared with its server). alloc answers size zeroed bytes, or NULL for the heap; release
// takes them back when the surface goes (from any thread). NULL: the heap from now on.
typedef struct LvSurfaceMemory {
  void *(*alloc)(size_t size);
  void (*release)(void *bits, size_t size);
} LvSurfaceMemory;
void LvSetSurfaceMemory(const LvSurfaceMemory *memory);
// Width, height, first byte and row stride of a surface (or of any DIB section).
BOOL LvGetSurfaceInfo(HBITMAP surface, int *cx, int *cy, void **bits, int *stride);
// The part of a surface drawn through DCs since the last call (empty when none), and clears
// it; a new surface is dirty whole. Code writing a surface's bits directly marks nothing.
BOOL LvTakeSurfaceDirty(HBITMAP surface, RECT *dirty);
// A surface whose pixels come from elsewhere (the screen DC's under a display): before a part
// of it is read (GetPixel, a blit from it, GetDIBits or GetBitmapBits of it) or drawn on, the
// source fills that part (part: surface coordinates, within it; dst: where the part's top
// left pixel goes, rows stride bytes apart, B, G, R, unused). Each pixel is asked for once
// until the source is set again, so that what was drawn stays. The source runs with the
// GDI's lock held: it must not wait for another thread that draws. NULL: none.
typedef void (*LvSurfaceSource)(const RECT *part, void *dst, int stride, void *user);
BOOL LvSetSurfaceSource(HBITMAP surface, LvSurfaceSource source, void *user);

// A DC onto a surface. Client point (0,0) of the DC maps to surface point (originX,
// originY). Everything drawn is clipped to visRect (surface coordinates; null = the whole
// surface) and, if visRgn is not null, also to that region (surface coordinates; the DC
// takes a copy). The application's own clipping (SelectClipRgn, IntersectClipRect...) is
// applied on top and is relative to the client origin, as for any DC.
HDC LvCreateSurfaceDC(HBITMAP surface, int originX, int originY, const RECT *visRect, HRGN visRgn);
// Moves or re-clips an open surface DC (e.g. when the window moves or its visible part
// changes). Same meaning of the arguments as above.
BOOL LvSetSurfaceDCOrigin(HDC hdc, int originX, int originY, const RECT *visRect, HRGN visRgn);
// Releases a DC from LvCreateSurfaceDC (same as DeleteDC).
BOOL LvReleaseSurfaceDC(HDC hdc);

// ---- the display --------------------------------------------------------------------------

// The display GetDeviceCaps describes for the display DC (CreateDC("DISPLAY"...), CreateIC)
// and for surface DCs: bits per pixel (1, 4, 8, 16, 24 or 32; bitmaps compatible with the
// display have that depth), whether it is a palette device (8 bits only; its system
// palette is set back to the static colours whenever the description is set),
// logical pixels per inch, and size in pixels. Default: 24 bits, no palette, 96 x 96 dpi,
// 1024 x 768. Values out of range are clamped.
void LvSetDisplayDescription(int bitsPerPixel, BOOL isPaletteDevice, int logPixelsX, int logPixelsY,
                             int width, int height);
void LvGetDisplayDescription(int *bitsPerPixel, BOOL *isPaletteDevice, int *logPixelsX, int *logPixelsY,
                             int *width, int *height);

// The display's colour profile: the ICC profile's bytes as the display offers them (null or
// size 0: none; the X presenter sets the root window's _ICC_PROFILE while it runs).
// GetICMProfile of the display's DCs (CreateDC/CreateIC "DISPLAY", window and screen DCs)
// answers a file holding them: "$XDG_CACHE_HOME/lumivex/display-<digest>.icc" (~/.cache when
// unset), written on the first ask.
void LvSetDisplayProfile(const void *icc, DWORD size);

// The printer-like device CreateDC gives for any device name other than "DISPLAY": a page
// of cx x cy pixels at dpiX x dpiY, 24 bits, drawn into memory. Default: A4 at 300 dpi.
void LvSetPrinterDescription(int cx, int cy, int dpiX, int dpiY);
// The page drawn so far on a printer DC (a 24-bit DIB section owned by the DC), or null.
HBITMAP LvGetPrinterPage(HDC hdc);

// A printer driver (the spooler registers one): CreateDC/CreateIC with a device name asks it
// first; a device it does not know is the memory printer above.
typedef struct LvPrinterMetrics {
  int pageCx, pageCy;          // printable area, device pixels
  int physicalCx, physicalCy;  // the whole paper, device pixels
  int offsetX, offsetY;        // printable area's top-left on the paper
  int dpiX, dpiY;
} LvPrinterMetrics;
typedef struct LvPrinterDriver {
  // The device with a mode (may be null): fills the metrics and returns the job of this DC,
  // or null when the device is none of the driver's printers.
  void *(*open)(LPCSTR device, const struct _DEVMODEA *mode, LvPrinterMetrics *metrics);
  int (*startDoc)(void *job, const struct _DOCINFOA *info);  // > 0 on success
  // One finished page, rows from the top, 3 bytes a pixel B, G, R; stride may be negative.
  int (*endPage)(void *job, const BYTE *top, int stride, int cx, int cy);
  int (*endDoc)(void *job);
  void (*abortDoc)(void *job);
  void (*close)(void *job);  // the DC goes; a document still open is discarded
  // The printer's colour profile, a path: its length without the NUL, copied into buffer
  // (NUL-terminated) when it fits in size; 0 when the printer has none. May be null.
  DWORD (*colorProfile)(void *job, LPSTR buffer, DWORD size);
} LvPrinterDriver;
void LvSetPrinterDriver(const LvPrinterDriver *driver);

// ---- looking at results ------------------------------------------------------------------

// Writes a bitmap (any depth) or the bitmap selected into a DC as an RGB PNG file.
BOOL LvSaveBitmapPNG(HBITMAP bitmap, const char *path);
BOOL LvSaveDCPNG(HDC hdc, const char *path);

}  // extern "C"
