// Objects of the software GDI and the helpers its parts share.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lvgdi {

struct Bitmap;
struct Rgn;

// ---- objects ----------------------------------------------------------------------------

struct Object {
  explicit Object(int t) : type(t) {}
  virtual ~Object() = default;
  int type;           // OBJ_...
  bool stock = false;  // stock objects are never deleted
  int selected = 0;    // how many DCs hold it selected (bitmaps: at most one)
  bool doomed = false;  // deleted while selected: goes when the last DC lets go
};
// A DC lets go of a selected object (deleting it if it was deleted meanwhile).
void ReleaseHold(Object *o);

// Registers an object and returns its handle; looks handles up safely.
void *Register(Object *obj);
Object *Lookup(const void *handle);
template <class T> T *LookupAs(const void *h, int type) {
  Object *o = Lookup(h);
  return o && o->type == type ? static_cast<T *>(o) : nullptr;
}
void Unregister(Object *obj);
std::shared_ptr<Bitmap> ShareBitmap(Bitmap *b);  // after Register; shared with surface DCs
void DestroyBitmap(Bitmap *b);
std::recursive_mutex &GdiLock();
// The file holding the display's colour profile (LvSetDisplayProfile), written on the first
// ask; false when the display offers none or it cannot be written.
bool DisplayProfilePath(std::string &path);

// A palette (logical palette object).
struct Palette : Object {
  Palette() : Object(OBJ_PAL) {}
  std::vector<PALETTEENTRY> entries;
  std::vector<BYTE> sysIndex;  // where each entry went in the system palette when realized
};

// A bitmap: always a block of pixels in DIB layout kept by this layer.
struct Bitmap : Object {
  Bitmap() : Object(OBJ_BITMAP) {}
  ~Bitmap() override;
  int width = 0, height = 0, bpp = 0, stride = 0;
  bool topDown = false;   // memory row 0 is the top row
  bool isDib = false;     // made by CreateDIBSection (GetObject answers a DIBSECTION)
  bool ownsBits = true;
  // bits lent by the surface memory (LvSetSurfaceMemory), given back through this
  void (*releaseBits)(void *bits, size_t size) = nullptr;
  size_t bitsSize = 0;
  bool sysPalette = false;  // 8-bit bitmap compatible with a palette display
  BYTE *bits = nullptr;
  std::vector<RGBQUAD> colors;  // colour table for 1, 4, 8 bits
  DWORD masks[3] = {0, 0, 0};   // 16 and 32 bits: red, green, blue masks
  DWORD compression = BI_RGB;
  // surfaces keep the part drawn since a presenter last took it (LvTakeSurfaceDirty)
  bool surface = false;
  RECT dirty{0, 0, 0, 0};
  // surfaces filled on demand (LvSetSurfaceSource): the source and what it filled so far
  LvSurfaceSource source = nullptr;
  void *sourceUser = nullptr;
  std::unique_ptr<Rgn> fetched;
  void Touch(const RECT &r) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    if (dirty.right <= dirty.left) {
      dirty = r;
      return;
    }
    dirty.left = std::min(dirty.left, r.left);
    dirty.top = std::min(dirty.top, r.top);
    dirty.right = std::max(dirty.right, r.right);
    dirty.bottom = std::max(dirty.bottom, r.bottom);
  }
  BYTE *Row(int y) const { return bits + (size_t)(topDown ? y : height - 1 - y) * stride; }
};

// Before pixels of r (bitmap coordinates) are read or drawn: a surface with a source gets
// the part of them it has not had yet.
void FetchSource(Bitmap *b, RECT r);

// Pixel helpers (y counted from the top).
uint32_t GetPix(const Bitmap &b, int x, int y);
void SetPix(Bitmap &b, int x, int y, uint32_t v);
uint32_t PixMask(const Bitmap &b);  // the bits a pixel value uses
// Colour <-> pixel value of a bitmap.
uint32_t RgbToPix(const Bitmap &b, COLORREF rgb);
COLORREF PixToRgb(const Bitmap &b, uint32_t v);
const RGBQUAD *ColorTable(const Bitmap &b, int *count);
int NearestIndex(const RGBQUAD *tab, int n, COLORREF rgb);
Bitmap *NewBitmap(int w, int h, int bpp, bool topDown, const RGBQUAD *colors, int ncolors);
int StrideOf(int w, int bpp);
void DefaultTable(int bpp, std::vector<RGBQUAD> &out);  // default colour table of a depth
// A view onto pixels described by a BITMAPINFO (no copy). null when unsupported.
std::unique_ptr<Bitmap> DibView(const BITMAPINFO *bmi, UINT usage, const void *bits, HDC hdc);

struct Pen : Object {
  Pen() : Object(OBJ_PEN) {}
  UINT style = PS_SOLID;   // full style word
  int width = 1;
  COLORREF color = 0;
  bool ext = false;
  UINT brushStyle = BS_SOLID;
  ULONG_PTR hatch = 0;
  std::vector<DWORD> user;
};

struct Brush : Object {
  Brush() : Object(OBJ_BRUSH) {}
  UINT style = BS_SOLID;
  COLORREF color = 0;
  int hatch = 0;
  std::shared_ptr<Bitmap> pattern;  // pattern brushes: private copy
  bool monoPattern = false;         // 1-bit pattern: takes the DC's text and background colours
  HBITMAP patternHandle = nullptr;  // what GetObject reports
};

struct Font : Object {
  Font() : Object(OBJ_FONT) {}
  LOGFONTA lf{};
};

// A region: y-x banded rectangles, each band a run of non-overlapping rectangles of the
// same top and bottom sorted by x; bands sorted by y and not touching with the same runs.
struct Rgn {
  std::vector<RECT> rects;
  RECT box{0, 0, 0, 0};
  void SetRect(int l, int t, int r, int b);
  void Finish();  // recomputes box
  int Complexity() const { return rects.empty() ? NULLREGION : rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION; }
  bool Contains(int x, int y) const;
  void Offset(int dx, int dy);
};
Rgn Combine(const Rgn &a, const Rgn &b, int mode);
// Builds a region from horizontal spans (y, x0, x1) sorted by y then x, non-overlapping.
struct Span { int y, x0, x1; };
Rgn FromSpans(std::vector<Span> spans);
// Spans of polygons filled with the given rule (pixel centres inside).
void PolygonSpans(const POINT *pts, const INT *counts, int polys, int mode, std::vector<Span> &out,
                  int ylo = INT32_MIN, int yhi = INT32_MAX);
// Spans of an ellipse in the box (pixel centres inside).
void EllipseSpans(int l, int t, int r, int b, std::vector<Span> &out, int ylo = INT32_MIN, int yhi = INT32_MAX);
// Only rows ylo .. yhi - 1 are produced: drawing passes the rows of its clip.

struct Region : Object {
  Region() : Object(OBJ_REGION) {}
  Rgn rgn;
};

// ---- device contexts --------------------------------------------------------------------

const int64_t kCoordMax = 1 << 27;

enum DcKind { DC_MEMORY, DC_SURFACE, DC_DISPLAY, DC_INFO, DC_PRINTER };

struct DcState {
  HPEN pen = nullptr;
  HBRUSH brush = nullptr;
  HFONT font = nullptr;
  HPALETTE palette = nullptr;
  HBITMAP bitmap = nullptr;
  int rop2 = R2_COPYPEN;
  int bkMode = OPAQUE;
  COLORREF bkColor = RGB(255, 255, 255);
  COLORREF textColor = 0;
  int polyFill = ALTERNATE;
  int stretchMode = BLACKONWHITE;
  POINT brushOrg{0, 0};
  POINT winOrg{0, 0}, vpOrg{0, 0};
  POINT cur{0, 0};
  UINT textAlign = 0;
  COLORREF dcBrush = RGB(255, 255, 255), dcPen = 0;
  bool hasClip = false;
  Rgn clip;  // device coordinates (relative to the DC origin)
};

struct DC : Object {
  explicit DC(DcKind k) : Object(k == DC_MEMORY ? OBJ_MEMDC : OBJ_DC), kind(k) {}
  ~DC() override;
  DcKind kind;
  DcState st;
  std::vector<DcState> saved;
  // surfaces and printers draw into this bitmap; memory DCs into the selected one
  std::shared_ptr<Bitmap> owned;
  HBITMAP surfaceHandle = nullptr;  // the surface this DC draws on (kept alive by owned)
  POINT origin{0, 0};               // device (0,0) in bitmap coordinates
  bool hasVis = false;
  Rgn vis;                          // bitmap coordinates
  bool paletteBackground = false;
  // printer state: the device's page and resolution, and the driver's job when a printer
  // driver took the device (else the DC is the memory printer)
  bool inDoc = false, inPage = false;
  int pages = 0;
  LvPrinterMetrics pm{};
  const LvPrinterDriver *driver = nullptr;
  void *printJob = nullptr;
  // cache of the clip in bitmap coordinates
  bool clipValid = false;
  Rgn effClip;
  bool touching = false;  // Target() is marking its surface

  // The bitmap drawn on; a window surface counts all the clip lets through as drawn. Code
  // that knows what it draws takes Peek() (nothing marked) and Drew() for that part.
  Bitmap *Target();
  Bitmap *Peek() { return kind == DC_MEMORY ? LookupAs<Bitmap>(st.bitmap, OBJ_BITMAP) : owned.get(); }
  void Drew(RECT r);  // bitmap coordinates; the part inside the clip box is drawn
  const Rgn &Clip();  // effective clip in bitmap coordinates
  void Invalidate() { clipValid = false; }
  // logical -> bitmap coordinates, kept within 28 bits as the device's space is
  static int Sat(int64_t v) { return (int)(v < -kCoordMax ? -kCoordMax : v > kCoordMax ? kCoordMax : v); }
  int X(int x) const { return Sat((int64_t)x - st.winOrg.x + st.vpOrg.x + origin.x); }
  int Y(int y) const { return Sat((int64_t)y - st.winOrg.y + st.vpOrg.y + origin.y); }
  // offset from logical to bitmap coordinates
  int Dx() const { return Sat(-(int64_t)st.winOrg.x + st.vpOrg.x + origin.x); }
  int Dy() const { return Sat(-(int64_t)st.winOrg.y + st.vpOrg.y + origin.y); }
};

DC *GetDC(HDC h);
COLORREF ResolveColor(DC *dc, COLORREF c);  // palette indices etc. -> plain RGB

// A realised paint source for one drawing operation into a DC.
struct Paint {
  enum Kind { NONE, SOLID, PATTERN } kind = NONE;
  uint32_t pix = 0;              // SOLID
  int pw = 0, ph = 0;            // PATTERN
  std::vector<uint32_t> pat;     // pattern pixel values (pw x ph)
  std::vector<uint8_t> patMask;  // 0 where the pattern is transparent (hatches in TRANSPARENT mode)
  int orgX = 0, orgY = 0;        // brush origin in bitmap coordinates
  uint32_t At(int x, int y, bool *visible) const;
};
Paint BrushPaint(DC *dc, Brush *br);
Paint SolidPaint(DC *dc, COLORREF c);

// Span fillers in bitmap coordinates, clipped to the DC's clip.
void FillSpanRop2(DC *dc, int y, int x0, int x1, const Paint &p, int rop2);
void FillSpanRop3(DC *dc, int y, int x0, int x1, const Paint &p, DWORD rop);
void FillRgnRop2(DC *dc, const Rgn &r, const Paint &p, int rop2);
uint32_t Rop2Apply(int rop2, uint32_t p, uint32_t d);
uint32_t Rop3Apply(BYTE rop, uint32_t p, uint32_t s, uint32_t d);
bool RopUsesSource(DWORD rop);
bool RopUsesPattern(DWORD rop);

bool BlitBitmap(DC *dst, int dx, int dy, int dw, int dh, const Bitmap *src, DC *srcDc, int sx, int sy, int sw,
                int sh, DWORD rop);
PALETTEENTRY *SysPalData();  // the live system palette (under GdiLock)
void SysPalTouched();
void ResetSystemPalette();  // back to the static colours, nothing realized

// Display description.
struct Display {
  int bpp = 24;
  bool palette = false;
  int dpiX = 96, dpiY = 96;
  int width = 1024, height = 768;
};
Display GetDisplay();
struct Printer {
  int cx = 2480, cy = 3508, dpiX = 300, dpiY = 300;
};
Printer GetPrinter();

// System palette (palette displays).
void SystemPalette(PALETTEENTRY out[256]);
extern const PALETTEENTRY kStaticColors[20];

// Text (text.cpp)
void FontRelease(Font *f);

// Stock objects.
HGDIOBJ Stock(int index);

}  // namespace lvgdi
