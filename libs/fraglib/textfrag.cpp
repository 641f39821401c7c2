// Text fragments (type 4).
#include "textfrag.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "fraginternal.h"

using namespace ZkWA2000;

namespace frg {
namespace {

FRGTEXTREC *AsText(FRAGMENT *f) { return reinterpret_cast<FRGTEXTREC *>(f); }

// A display context, a font from the record and the font selected; everything undone when it
// goes.
struct FontDC {
  // Borrows the context and owns just the font, so the context must outlive this object. A failed
  // step leaves the later fields null, and the destructor undoes only what was reached.
  HDC dc = nullptr;
  HFONT font = nullptr;
  HGDIOBJ old = nullptr;
  FontDC(HDC context, const LOGFONTA &lf) : dc(context) {
    if (!dc) return;
    font = CreateFontIndirect(&lf);
    if (font) old = SelectObject(dc, font);
  }
  bool Ok() const { return dc && font && old; }
  ~FontDC() {
    // Selecting the old object back must come before the delete, since GDI will not properly
    // delete a selected font.
    if (old) SelectObject(dc, old);
    if (font) DeleteObject(font);
  }
};

struct DisplayDC {
  HDC dc = CreateDC("display", nullptr, nullptr, nullptr);
  ~DisplayDC() {
    if (dc) DeleteDC(dc);
  }
};

int TextLength(const FRGTEXTREC *t) { return t->text ? int(std::strlen(t->text)) : 0; }

// Fills the cached bound from the GDI extent. boundCached is set only at the end, so a failed
// measurement is tried again on the next request.
bool Measure(FRGTEXTREC *t) {
  DisplayDC display;
  SIZE ext{};
  TEXTMETRICA tm{};
  {
    FontDC fd(display.dc, t->font);
    if (!fd.Ok()) return false;
    const char *text = t->text ? t->text : "";
    if (!GetTextExtentPoint32(display.dc, text, int(std::strlen(text)), &ext)) return false;
    if (!GetTextMetrics(display.dc, &tm)) return false;
  }
  // Side margin for glyphs that overhang their advance width: an average width of 9 gives 3 extra
  // columns left and right.
  const int m = tm.tmAveCharWidth / 3;
  const double X = double(t->x) - m, Y = double(t->y) - ext.cy, W = double(ext.cx) + 2.0 * m, H = ext.cy;
  // The box starts as the upright one and is only ever widened below, so a turned text's bound
  // covers both positions.
  double left = X, top = Y, right = X + W, bottom = Y + H;
  if (t->font.lfEscapement != 0) {
    // Escapement counts tenths of a degree, so 900 becomes about 1.5708 radians.
    const double theta = t->font.lfEscapement * (1.0 / 1800) * 3.14159;
    const double s = std::sin(theta), c = std::cos(theta), B = Y + H;
    // The four corners turned about (X, B). At 900, s is 1 and c nearly 0, so the corners span X
    // to X + H and B to B + W.
    const double px[4] = {X, X + H * s, X + H * s + W * c, X + W * c};
    const double py[4] = {B, B - H * c, B - H * c + W * s, B + W * s};
    for (int i = 0; i < 4; ++i) {
      left = std::min(left, px[i]);
      right = std::max(right, px[i]);
      top = std::min(top, py[i]);
      bottom = std::max(bottom, py[i]);
    }
  }
  t->bound = LVRECT{int(left), int(top), int(right - left + 0.5), int(bottom - top + 0.5)};
  t->boundCached = 1;
  return true;
}

// The copy arrives holding the source's pointers. It gets its own text and starts without a cache,
// as two records sharing either would both free it.
int TextInitCopy(FRAGMENT *copy, const FRAGMENT *) {
  FRGTEXTREC *t = AsText(copy);
  t->cache = nullptr;
  if (!t->text) return 1;
  const char *src = t->text;
  // Cleared before allocating, so a failed copy does not leave a pointer to the source's text
  // behind.
  t->text = nullptr;
  std::size_t n = std::strlen(src);
  auto *p = static_cast<char *>(AllocLocked(n + 1));
  if (!p) return 0;
  std::memcpy(p, src, n);
  t->text = p;
  return 1;
}

int TextFree(FRAGMENT *f) {
  FRGTEXTREC *t = AsText(f);
  FreeLocked(t->text);
  t->text = nullptr;
  if (t->cache) DeleteFragment(t->cache);
  t->cache = nullptr;
  return 1;
}

int TextBound(FRAGMENT *f, LVRECT *out) {
  FRGTEXTREC *t = AsText(f);
  if (!t->boundCached && !Measure(t)) return 0;
  *out = t->bound;
  return 1;
}

// Mode 14 raises the mask to 255 under the glyphs, mode 2 lowers it to 0; other modes are
// left to the generic path.
int TextDraw(FRAGMENT *mask, FRAGMENT *f, int table) {
  if (table != 14 && table != 2) return 0;
  FRGTEXTREC *t = AsText(f);
  FRGMASKREC *m = AsMask(mask);
  if (!m->wa) return 0;
  const int W = m->wa->GetW(), H = m->wa->GetH();
  // Mask rows count upward while GDI's y counts downward, hence the subtraction from H. With H
  // 100, mask y 0 and text y 60, drawing starts at GDI row 40, and the glyphs fill mask row 59 and
  // below.
  const POINT corner{t->x - m->x, H - (t->y - m->y)};

  HDC mem = nullptr;
  {
    DisplayDC display;
    if (!display.dc) return 0;
    mem = CreateCompatibleDC(display.dc);
  }
  if (!mem) return 0;
  // Declared before the FontDC so that it is destroyed after it: the font has to leave the context
  // before the context goes.
  struct MemDC {
    HDC dc;
    ~MemDC() { DeleteDC(dc); }
  } memGuard{mem};
  FontDC fd(mem, t->font);
  if (!fd.Ok()) return 0;
  // The bitmap holds the mask inverted, so black glyphs turn into 255 on the way back and white
  // ones into 0.
  SetTextColor(mem, table == 14 ? 0 : 0xFFFFFF);
  SetBkColor(mem, table == 14 ? 0xFFFFFF : 0);
  // Without this the background would be painted too and wipe the mask around the glyphs.
  SetBkMode(mem, TRANSPARENT);
  const char *text = t->text ? t->text : "";
  RECT rc{0, 0, 0, 0};
  DrawText(mem, text, -1, &rc, DT_CALCRECT);
  OffsetRect(&rc, corner.x, corner.y);

  BITMAPINFO bi{};
  // DIB rows are padded to four bytes: 5 pixels take 15 bytes and a stride of 16.
  const int stride = ((3 * W + 3) / 4) * 4;
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = W;
  bi.bmiHeader.biHeight = H;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  bi.bmiHeader.biCompression = BI_RGB;
  bi.bmiHeader.biSizeImage = DWORD(stride) * H;
  void *bitsv = nullptr;
  HBITMAP dib = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bitsv, nullptr, 0);
  if (!dib || !bitsv) {
    if (dib) DeleteObject(dib);
    return 0;
  }
  auto *bits = static_cast<BYTE *>(bitsv);
  int ok = 0;
  // An exception from the pixel access must not skip the DeleteObject below, so it is turned into
  // a zero result.
  try {
    Ptr<ReadWA::Access> acc = m->wa->GetAccess();
    for (int r = 0; r < H; ++r) {
      const BYTE *row = acc->GetReadRow(r);
      BYTE *d = bits + std::size_t(stride) * r;
      for (int x = 0; x < W; ++x) d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = BYTE(255 - row[x]);
    }
    HGDIOBJ oldBmp = SelectObject(mem, dib);
    DrawText(mem, text, -1, &rc, DT_NOCLIP);
    // GDI may still be batching the drawing; the bits can be read directly only after the flush.
    GdiFlush();
    SelectObject(mem, oldBmp);
    for (int r = 0; r < H; ++r) {
      BYTE *row = acc->GetWriteRow(r);
      const BYTE *s = bits + std::size_t(stride) * r;
      // Averaging the channels reduces coloured edge smoothing to one value. Untouched pixels
      // survive exactly: 100 was stored as three times 155, and (765 - 465) / 3 is 100 again.
      for (int x = 0; x < W; ++x) row[x] = BYTE((765 - (s[3 * x] + s[3 * x + 1] + s[3 * x + 2])) / 3);
    }
    ok = 1;
  } catch (...) {
    ok = 0;
  }
  DeleteObject(dib);
  return ok;
}

// Moves the bound's corner to the given point by shifting everything equally. TextBound runs
// first, so the cached bound is valid and can be shifted without measuring again.
int TextSetOrigin(FRAGMENT *f, const POINT *p) {
  FRGTEXTREC *t = AsText(f);
  LVRECT b;
  if (!TextBound(f, &b)) return 0;
  const int dx = Sub(p->x, b.x), dy = Sub(p->y, b.y);
  // The cache moves before the text's own fields, so a failure here leaves the text where it was.
  if (t->cache) {
    LVRECT cb;
    if (!GetFragmentBoundRect(t->cache, &cb)) return 0;
    POINT to{Add(cb.x, dx), Add(cb.y, dy)};
    if (!SetFragmentOriginPoint(t->cache, &to)) return 0;
  }
  t->x = Add(t->x, dx);
  t->y = Add(t->y, dy);
  t->bound.x = Add(t->bound.x, dx);
  t->bound.y = Add(t->bound.y, dy);
  return 1;
}

int TextSwapping(FRAGMENT *f, int enable) {
  if (f->swapping == enable) return 1;
  f->swapping = enable;
  FRAGMENT *c = AsText(f)->cache;
  return c ? EnableSwappingFrg(c, enable) : 0;
}

int TextNoAntialias(FRAGMENT *, int) { return 0; }

int TextPointTest(FRAGMENT *f, const POINT *p) {
  FRGTEXTREC *t = AsText(f);
  // Built at the first test and kept until the fragment is freed, so later tests skip the font
  // work. If it cannot be built, the answer is the same 0 as for a miss.
  if (!t->cache) t->cache = CreateMaskIndirect(f, nullptr);
  if (!t->cache) return 0;
  return PointInFragment(t->cache, p);
}

int TextSetInversion(FRAGMENT *f, int inverted) {
  FRAGMENT *c = AsText(f)->cache;
  // The cached mask must agree with the flag, because point tests are answered from it; if it
  // refuses, the flag stays unchanged.
  if (c && !SetFrgInversion(c, inverted)) return 0;
  f->inverted = inverted ? 1 : 0;
  return 1;
}

const TypeOps kTextOps = {
    TextInitCopy,   TextFree,        TextBound,     TextDraw,     nullptr, TextSetOrigin, TextSwapping, TextNoAntialias,
    TextPointTest,  OpIsInverted,    TextSetInversion, nullptr,   nullptr, nullptr,       nullptr,      nullptr,
};

// Runs during static initialisation, so text fragments depend on this file's initialisers having
// run.
const bool kRegistered = RegisterTypeOps(FRGT_TEXT, &kTextOps);

}  // namespace
}  // namespace frg

using namespace frg;

extern "C" {

FRAGMENT *CreateTextFrg(int x, int y, const LOGFONTA *font, const char *text, int inverted) {
  (void)kRegistered;
  // Serves only as a template. Zeroing leaves the cache empty and the bound unmeasured, and a null
  // font leaves an all-zero font record.
  FRGTEXTREC rec{};
  rec.h.type = FRGT_TEXT;
  rec.h.inverted = inverted ? 1 : 0;
  rec.x = x;
  rec.y = y;
  if (font) rec.font = *font;
  rec.text = const_cast<char *>(text);  // copied by the copy step
  return CreateFragmentIndirect(&rec.h);
}

int GetTextFrgFont(FRAGMENT *f, LOGFONTA *out) {
  if (!IsType(f, FRGT_TEXT) || !out) return 0;
  *out = AsText(f)->font;
  return 1;
}

int GetTextFrgTextLength(FRAGMENT *f) {
  if (!IsType(f, FRGT_TEXT)) return -1;
  return TextLength(AsText(f));
}

int GetTextFrgText(FRAGMENT *f, char *buffer, int n) {
  if (!IsType(f, FRGT_TEXT) || !buffer || n < 1) return 0;
  const char *text = AsText(f)->text ? AsText(f)->text : "";
  // At most n bytes are taken and the rest is zeroed. The last byte is cleared in either case, so
  // at most n - 1 characters survive.
  std::size_t len = std::min<std::size_t>(std::strlen(text), std::size_t(n));
  std::memcpy(buffer, text, len);
  std::memset(buffer + len, 0, std::size_t(n) - len);
  buffer[n - 1] = 0;
  return 1;
}

}  // extern "C"
