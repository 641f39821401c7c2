// Handles, stock objects, pens, brushes and the generic object calls.
#include "gdi_internal.h"

#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace lvgdi {

namespace {
// A handle is simply the address of its Object, and this set holds the addresses that count as
// handles at the moment. Register adds to it, Unregister takes away and Lookup tests it, each
// under GdiLock. The set does not own the objects: whoever unregisters one must also free it, as
// DeleteObject does.
std::unordered_set<const void *> &Live() {
  static std::unordered_set<const void *> live;
  return live;
}
}  // namespace

// Recursive because calls nest on one thread: DeleteObject holds the lock while Lookup, Unregister
// and the bitmap deleter take it again. A plain mutex would deadlock there.
std::recursive_mutex &GdiLock() {
  static std::recursive_mutex m;
  return m;
}

// Objects are filled in before they come here, since from this point other threads can find them.
void *Register(Object *obj) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  Live().insert(obj);
  return obj;
}

// The address is tested before it is cast, so a null or unknown handle gives null without being
// read. The result says nothing about the kind of object; callers check its type before casting
// down.
Object *Lookup(const void *h) {
  if (!h) return nullptr;
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  return Live().count(h) ? static_cast<Object *>(const_cast<void *>(h)) : nullptr;
}

// Bitmaps drawn on by surface DCs are shared between their handle and those DCs; the
// pixels go when the last of them lets go.
static std::unordered_map<Bitmap *, std::weak_ptr<Bitmap>> &Shares() {
  static std::unordered_map<Bitmap *, std::weak_ptr<Bitmap>> m;
  return m;
}
// The reference held on behalf of the handle. An entry appears only when ShareBitmap is first
// called for a bitmap; until then DestroyBitmap deletes the plain pointer.
static std::unordered_map<Bitmap *, std::shared_ptr<Bitmap>> &HandleRefs() {
  // Statics are destroyed in the reverse order of their making. This map is made last by
  // g_tablesMade, so it goes first, and the deleters it sets off still find Shares and the lock.
  static std::unordered_map<Bitmap *, std::shared_ptr<Bitmap>> m;
  return m;
}
// Later calls must copy the pointer made by the first: a second shared_ptr built from b would keep
// its own count, and the bitmap would be deleted twice.
std::shared_ptr<Bitmap> ShareBitmap(Bitmap *b) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  auto it = HandleRefs().find(b);
  if (it != HandleRefs().end()) return it->second;
  // May run long after the handle is gone, when a DC drops the last reference, so it takes the
  // lock itself.
  std::shared_ptr<Bitmap> sp(b, [](Bitmap *p) {
    std::lock_guard<std::recursive_mutex> g(GdiLock());
    Shares().erase(p);
    delete p;
  });
  HandleRefs()[b] = sp;
  Shares()[b] = sp;
  return sp;
}
// The caller must hold GdiLock, as DeleteObject does, because the map is searched here without it.
void DestroyBitmap(Bitmap *b) {
  auto it = HandleRefs().find(b);
  if (it != HandleRefs().end()) HandleRefs().erase(it);  // DCs may still hold it
  else delete b;
}

// The handle tables are made as the library loads, before any library that uses it makes its
// own objects: those go first at the end of the process, and may still delete GDI objects then
// (the user clipboard frees the bitmaps it holds).
[[maybe_unused]] static const bool g_tablesMade = (GdiLock(), Live(), Shares(), HandleRefs(), true);

// Only forgets the handle. DeleteObject calls this before freeing, so that Lookup cannot hand out
// a freed object.
void Unregister(Object *obj) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  Live().erase(obj);
}

// The twenty colours a palette display reserves, ten at each end of the system palette.
const PALETTEENTRY kStaticColors[20] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
    {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
    {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
    {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0}};

// Builds an unregistered object for one index, or null for a number that has no stock object, such
// as 9, between NULL_PEN and OEM_FIXED_FONT.
static Object *MakeStock(int i) {
  Object *o = nullptr;
  auto brush = [](COLORREF c, UINT style) {
    auto *b = new Brush;
    b->color = c;
    b->style = style;
    return b;
  };
  auto pen = [](COLORREF c, UINT style) {
    auto *p = new Pen;
    p->color = c;
    p->style = style;
    return p;
  };
  // A positive height means the cell height and a negative one the character height, so the 16 and
  // the -11 below are different measures.
  auto font = [](const char *face, int height, int pitch) {
    auto *f = new Font;
    f->lf.lfHeight = height;
    f->lf.lfWeight = FW_NORMAL;
    f->lf.lfPitchAndFamily = (BYTE)pitch;
    std::strncpy(f->lf.lfFaceName, face, LF_FACESIZE - 1);
    return f;
  };
  switch (i) {
    case WHITE_BRUSH: o = brush(RGB(255, 255, 255), BS_SOLID); break;
    case LTGRAY_BRUSH: o = brush(RGB(192, 192, 192), BS_SOLID); break;
    case GRAY_BRUSH: o = brush(RGB(128, 128, 128), BS_SOLID); break;
    case DKGRAY_BRUSH: o = brush(RGB(64, 64, 64), BS_SOLID); break;
    case BLACK_BRUSH: o = brush(0, BS_SOLID); break;
    case NULL_BRUSH: o = brush(0, BS_NULL); break;
    case WHITE_PEN: o = pen(RGB(255, 255, 255), PS_SOLID); break;
    case BLACK_PEN: o = pen(0, PS_SOLID); break;
    case NULL_PEN: o = pen(0, PS_NULL); break;
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case SYSTEM_FIXED_FONT: o = font("Courier New", 16, FIXED_PITCH | FF_MODERN); break;
    case ANSI_VAR_FONT:
    case DEVICE_DEFAULT_FONT:
    case SYSTEM_FONT: o = font("MS Sans Serif", 16, VARIABLE_PITCH | FF_SWISS); break;
    case DEFAULT_GUI_FONT: o = font("MS Shell Dlg", -11, VARIABLE_PITCH | FF_SWISS); break;
    case DEFAULT_PALETTE: {
      auto *p = new Palette;
      p->entries.assign(kStaticColors, kStaticColors + 20);
      o = p;
      break;
    }
    case DC_BRUSH: o = brush(RGB(255, 255, 255), BS_SOLID); break;
    case DC_PEN: o = pen(0, PS_SOLID); break;
    default: return nullptr;
  }
  // From here DeleteObject reports success without freeing the object, and the calls that change
  // palettes refuse this one.
  o->stock = true;
  return o;
}

// The whole table is made on the first call, so an index keeps the same handle from then on. Gaps
// and indexes out of range give null.
HGDIOBJ Stock(int index) {
  static HGDIOBJ table[DC_PEN + 1];
  static std::once_flag once;
  std::call_once(once, [] {
    for (int i = 0; i <= DC_PEN; i++)
      if (Object *o = MakeStock(i)) table[i] = Register(o);
  });
  return index >= 0 && index <= DC_PEN ? table[index] : nullptr;
}

// Undoes one selection into a DC. The call that brings the count to zero carries out a deletion
// that DeleteObject put off, so the object may be gone on return. A count already at zero is left
// alone and cannot turn negative.
void ReleaseHold(Object *o) {
  if (!o || o->selected <= 0) return;
  if (--o->selected == 0 && o->doomed) DeleteObject(o);
}

}  // namespace lvgdi

using namespace lvgdi;

extern "C" {

HGDIOBJ GetStockObject(int index) { return Stock(index); }

DWORD GetObjectType(HGDIOBJ h) {
  Object *o = Lookup(h);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // Both kinds of pen are stored as OBJ_PEN; only the ext flag tells them apart.
  if (o->type == OBJ_PEN && static_cast<Pen *>(o)->ext) return OBJ_EXTPEN;
  return (DWORD)o->type;
}

BOOL DeleteObject(HGDIOBJ h) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  Object *o = Lookup(h);
  // DCs share the handle table but are not deleted through this call.
  if (!o || o->type == OBJ_DC || o->type == OBJ_MEMDC) return FALSE;
  if (o->stock) return TRUE;
  if (o->selected > 0) {
    // a bitmap in a DC cannot be deleted; other objects go when the DC lets go of them
    if (o->type == OBJ_BITMAP) return FALSE;
    // The object stays registered, so its handle still works while a DC uses it. ReleaseHold calls
    // back here once the count is zero, and this branch is then passed over.
    o->doomed = true;
    return TRUE;
  }
  if (o->type == OBJ_FONT) FontRelease(static_cast<Font *>(o));
  Unregister(o);
  // A surface DC may share the bitmap, and a plain delete would free it under that DC.
  if (o->type == OBJ_BITMAP) DestroyBitmap(static_cast<Bitmap *>(o));
  else delete o;
  return TRUE;
}

BOOL UnrealizeObject(HGDIOBJ h) { return Lookup(h) ? TRUE : FALSE; }
BOOL GdiFlush(void) { return TRUE; }

// ---- pens ---------------------------------------------------------------------------------

HPEN CreatePen(int style, int width, COLORREF color) {
  // Lets through PS_SOLID up to PS_INSIDEFRAME. PS_USERSTYLE and PS_ALTERNATE lie above and need
  // ExtCreatePen.
  if ((style & PS_STYLE_MASK) > PS_INSIDEFRAME) return nullptr;
  auto *p = new Pen;
  p->style = (UINT)style & PS_STYLE_MASK;
  p->width = width < 0 ? 0 : width;
  // A pen wider than one pixel is drawn solid, as Windows draws it.
  if (p->width > 1 && p->style != PS_NULL && p->style != PS_INSIDEFRAME) p->style = PS_SOLID;
  // For example, PS_DASH with width 3 ends as PS_SOLID | PS_GEOMETRIC, while with width 1 it stays
  // PS_DASH. GetObjectA masks the added bit off again.
  if (p->width > 1) p->style |= PS_GEOMETRIC;
  p->color = color;
  return (HPEN)Register(p);
}

HPEN CreatePenIndirect(const LOGPEN *lp) {
  if (!lp) return nullptr;
  // The width is a POINT of which only x counts.
  return CreatePen((int)lp->lopnStyle, lp->lopnWidth.x, lp->lopnColor);
}

HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH *brush, DWORD styleCount, const DWORD *styles) {
  if (!brush) return nullptr;
  DWORD type = style & PS_TYPE_MASK;
  if (type == PS_COSMETIC && width != 1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A user style needs 1 to 16 run lengths, and the other styles must bring no array at all. So
  // further down, styles is non-null only for PS_USERSTYLE.
  if ((style & PS_STYLE_MASK) == PS_USERSTYLE) {
    if (!styles || styleCount == 0 || styleCount > 16) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  } else if (styleCount != 0 || styles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if ((style & PS_STYLE_MASK) == PS_ALTERNATE && type != PS_COSMETIC) return nullptr;
  auto *p = new Pen;
  p->ext = true;
  // Kept whole, with the type bits, because GetObjectA returns it unmasked for these pens.
  p->style = style;
  // Capped before the cast, since a large DWORD would become a negative int.
  p->width = width > 0x7FFF ? 0x7FFF : (int)width;
  p->color = brush->lbColor;
  p->brushStyle = brush->lbStyle;
  p->hatch = brush->lbHatch;
  if (styles) p->user.assign(styles, styles + styleCount);
  return (HPEN)Register(p);
}

// ---- brushes ------------------------------------------------------------------------------

HBRUSH CreateSolidBrush(COLORREF color) {
  auto *b = new Brush;
  b->color = color;
  return (HBRUSH)Register(b);
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return nullptr;
  auto *b = new Brush;
  b->style = BS_HATCHED;
  b->hatch = hatch;
  b->color = color;
  return (HBRUSH)Register(b);
}

// The brush gets its own copy of the pixels, so the caller may draw on the bitmap or delete it
// afterwards. The lock keeps the source in place during the copy.
HBRUSH CreatePatternBrush(HBITMAP hbm) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  auto *src = LookupAs<Bitmap>(hbm, OBJ_BITMAP);
  if (!src || src->width <= 0 || src->height <= 0) return nullptr;
  int n = 0;
  const RGBQUAD *tab = ColorTable(*src, &n);
  // Pixels are copied as raw values, which mean the same colours only with the same depth and
  // colour table.
  std::shared_ptr<Bitmap> copy(NewBitmap(src->width, src->height, src->bpp, true, tab, n));
  if (!copy) return nullptr;
  for (int y = 0; y < src->height; y++)
    for (int x = 0; x < src->width; x++) SetPix(*copy, x, y, GetPix(*src, x, y));
  auto *b = new Brush;
  b->style = BS_PATTERN;
  b->pattern = copy;
  b->monoPattern = src->bpp == 1 && !src->isDib;
  // Kept for GetObjectA to report. It holds no reference, so the bitmap may be gone by then.
  b->patternHandle = hbm;
  return (HBRUSH)Register(b);
}

HBRUSH CreateDIBPatternBrushPt(const void *packed, UINT usage) {
  if (!packed) return nullptr;
  auto *bmi = (const BITMAPINFO *)packed;
  // This first view has no bits. It serves to learn the size of the colour table, which decides
  // where the bits begin; the second view is then made at that address.
  auto view = DibView(bmi, usage, nullptr, nullptr);
  if (!view) return nullptr;
  // the bits follow the header and the colour table
  int ncol = 0;
  ColorTable(*view, &ncol);
  // Palette indexes take 2 bytes and colours 4. With a 40-byte header and 256 entries the bits
  // start at 40 + 1024 = 1064, or at 40 + 512 = 552 for DIB_PAL_COLORS. A 40-byte header with
  // BI_BITFIELDS is followed by 12 bytes of masks.
  const BYTE *bits = (const BYTE *)packed + bmi->bmiHeader.biSize +
                     (size_t)ncol * (usage == DIB_PAL_COLORS ? 2 : 4) +
                     (bmi->bmiHeader.biCompression == BI_BITFIELDS && bmi->bmiHeader.biSize == 40 ? 12 : 0);
  view = DibView(bmi, usage, bits, nullptr);
  if (!view) return nullptr;
  int n = 0;
  const RGBQUAD *tab = ColorTable(*view, &n);
  std::shared_ptr<Bitmap> copy(NewBitmap(view->width, view->height, view->bpp, true, tab, n));
  if (!copy) return nullptr;
  for (int y = 0; y < view->height; y++)
    for (int x = 0; x < view->width; x++) SetPix(*copy, x, y, GetPix(*view, x, y));
  auto *b = new Brush;
  b->style = BS_DIBPATTERNPT;
  b->pattern = copy;
  return (HBRUSH)Register(b);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH *lb) {
  if (!lb) return nullptr;
  switch (lb->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(lb->lbColor);
    // The shared stock brush, so a later DeleteObject on it changes nothing.
    case BS_NULL: return (HBRUSH)Stock(NULL_BRUSH);
    case BS_HATCHED: return CreateHatchBrush((int)lb->lbHatch, lb->lbColor);
    case BS_PATTERN:
    case BS_PATTERN8X8: return CreatePatternBrush((HBITMAP)lb->lbHatch);
    // Here lbHatch carries the address of the packed DIB, and the low word of lbColor its colour
    // usage.
    case BS_DIBPATTERNPT: return CreateDIBPatternBrushPt((const void *)lb->lbHatch, lb->lbColor & 0xFFFF);
    default: return nullptr;
  }
}

// ---- GetObject ----------------------------------------------------------------------------

int GetObjectA(HGDIOBJ h, int size, LPVOID out) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  Object *o = Lookup(h);
  if (!o) return 0;
  // A null out asks for the size needed. When the buffer is too small, pens, brushes, palettes and
  // bitmaps give 0, while fonts copy the part that fits.
  switch (o->type) {
    case OBJ_PEN: {
      auto *p = static_cast<Pen *>(o);
      if (p->ext) {
        // The fixed part ends where the style entries begin, so a pen with three run lengths needs
        // that offset plus 12 bytes.
        int need = (int)(offsetof(EXTLOGPEN, elpStyleEntry) + sizeof(DWORD) * p->user.size());
        if (!out) return need;
        if (size < need) return 0;
        EXTLOGPEN e{};
        e.elpPenStyle = p->style;
        e.elpWidth = (DWORD)p->width;
        e.elpBrushStyle = p->brushStyle;
        e.elpColor = p->color;
        e.elpHatch = p->hatch;
        e.elpNumEntries = (DWORD)p->user.size();
        std::memcpy(out, &e, offsetof(EXTLOGPEN, elpStyleEntry));
        if (!p->user.empty())
          std::memcpy((BYTE *)out + offsetof(EXTLOGPEN, elpStyleEntry), p->user.data(), 4 * p->user.size());
        return need;
      }
      if (!out) return sizeof(LOGPEN);
      if (size < (int)sizeof(LOGPEN)) return 0;
      LOGPEN lp{p->style & PS_STYLE_MASK, {p->width, 0}, p->color};
      std::memcpy(out, &lp, sizeof lp);
      return sizeof lp;
    }
    case OBJ_BRUSH: {
      auto *b = static_cast<Brush *>(o);
      if (!out) return sizeof(LOGBRUSH);
      if (size < (int)sizeof(LOGBRUSH)) return 0;
      LOGBRUSH lb{b->style, b->color, 0};
      if (b->style == BS_HATCHED) lb.lbHatch = (ULONG_PTR)b->hatch;
      if (b->style == BS_PATTERN) lb.lbHatch = (ULONG_PTR)b->patternHandle;
      std::memcpy(out, &lb, sizeof lb);
      return sizeof lb;
    }
    case OBJ_FONT: {
      auto *f = static_cast<Font *>(o);
      if (!out) return sizeof(LOGFONTA);
      int n = size < (int)sizeof(LOGFONTA) ? size : (int)sizeof(LOGFONTA);
      std::memcpy(out, &f->lf, n);
      return n;
    }
    case OBJ_PAL: {
      auto *p = static_cast<Palette *>(o);
      if (!out) return sizeof(WORD);
      if (size < (int)sizeof(WORD)) return 0;
      WORD n = (WORD)p->entries.size();
      std::memcpy(out, &n, sizeof n);
      return sizeof n;
    }
    case OBJ_BITMAP: {
      auto *b = static_cast<Bitmap *>(o);
      BITMAP bm{0, b->width, b->height, 0, 1, (WORD)b->bpp, b->isDib ? b->bits : nullptr};
      // Rows of a device bitmap are reported in whole 16-bit words: 17 pixels at 1 bit give (17 +
      // 15) / 16 = 2 words, or 4 bytes.
      bm.bmWidthBytes = b->isDib ? b->stride : ((b->width * b->bpp + 15) / 16) * 2;
      // The size alone chooses the longer structure, even when out is null. A smaller size gets
      // the plain BITMAP below.
      if (b->isDib && size >= (int)sizeof(DIBSECTION)) {
        DIBSECTION ds{};
        ds.dsBm = bm;
        ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
        ds.dsBmih.biWidth = b->width;
        // A negative height marks rows stored from the top down.
        ds.dsBmih.biHeight = b->topDown ? -b->height : b->height;
        ds.dsBmih.biPlanes = 1;
        ds.dsBmih.biBitCount = (WORD)b->bpp;
        ds.dsBmih.biCompression = b->compression;
        ds.dsBmih.biSizeImage = (DWORD)b->stride * (DWORD)b->height;
        ds.dsBmih.biClrUsed = b->bpp <= 8 ? (DWORD)b->colors.size() : 0;
        for (int i = 0; i < 3; i++) ds.dsBitfields[i] = b->masks[i];
        if (out) std::memcpy(out, &ds, sizeof ds);
        return sizeof ds;
      }
      if (!out) return sizeof(BITMAP);
      if (size < (int)sizeof(BITMAP)) return 0;
      std::memcpy(out, &bm, sizeof bm);
      return sizeof bm;
    }
    case OBJ_REGION: return 0;
    default: return 0;
  }
}

}  // extern "C"
