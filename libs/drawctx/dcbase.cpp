// The draw-context interface, its thin forms, the factory and the free functions, and the
// common implementation's construction, setters and layer list.
#include "dcinternal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include <ditherlib.h>

using ZkWA2000::WA;

// ---- allocation and value classes ----------------------------------------------------------

void *Zkwb_nd::operator new(std::size_t size) {
  // malloc(0) may return null, which the next line would take for lack of memory, so an empty
  // request asks for one byte.
  void *p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
// Memory from the operator above comes from malloc, so it has to go back through free.
void Zkwb_nd::operator delete(void *p) { std::free(p); }

ZK_REDRAWNTF::~ZK_REDRAWNTF() = default;
void ZK_CORRECTCOLORS::Begin() {}
void ZK_CORRECTCOLORS::End() {}
void ZK_CORRECTCOLORS::CorrectRow(unsigned char *, int, long) {}
void ZK_CORRECTCOLORS::SetPaletteGamma(PALETTEENTRY *, int) {}
void ZK_CORRECTCOLORS::CorrectPixel(int, unsigned char *, unsigned char *, unsigned char *, int, int) {}

// ---- the interface -------------------------------------------------------------------------

ZK_DRAWCONTEXT::ZK_DRAWCONTEXT(ZK_REDRAWNTF *target)
    : m_target(target), m_xf(RECT{0, 0, 1, 1}, RECT{0, 0, 1, 1}), m_correct(nullptr) {}
// Copies are shallow: the target and the correction hook are borrowed pointers that the destructor
// does not release, so both must outlive each context that holds them.
ZK_DRAWCONTEXT::ZK_DRAWCONTEXT(const ZK_DRAWCONTEXT &o) : m_target(o.m_target), m_xf(o.m_xf), m_correct(o.m_correct) {}
ZK_DRAWCONTEXT &ZK_DRAWCONTEXT::operator=(const ZK_DRAWCONTEXT &o) {
  m_target = o.m_target;
  m_xf = o.m_xf;
  m_correct = o.m_correct;
  return *this;
}
ZK_DRAWCONTEXT::~ZK_DRAWCONTEXT() = default;
void ZK_DRAWCONTEXT::SetXF(const ZKXFORM &xf, int) {
  // An equal transform is left alone. The redraw flag has no effect at this level; Impl overrides
  // this method and acts on it.
  if (!(xf == m_xf)) m_xf = xf;
}
int ZK_DRAWCONTEXT::SetDrawContextMask(WA *) { return 0; }
int ZK_DRAWCONTEXT::IsMaskAllowed() const { return 0; }
int ZK_DRAWCONTEXT::SetBackgroundPicture(BITMAPINFO *) { return 0; }
BITMAPINFO *ZK_DRAWCONTEXT::GetBackgroundPicture(RECT *) const { return nullptr; }
void ZK_DRAWCONTEXT::showGrid(int) {}
int ZK_DRAWCONTEXT::isVisibleGrid() const { return 0; }
void ZK_DRAWCONTEXT::setGridParams(unsigned long, int, float, float, int) {}
void ZK_DRAWCONTEXT::setGridOffset(POINT) {}
void ZK_DRAWCONTEXT::setGridResolution(int) {}
void ZK_DRAWCONTEXT::getGridParams(unsigned long &, int &, float &, float &, int &) {}
POINT ZK_DRAWCONTEXT::getGridOffset() { return POINT{0, 0}; }
void ZK_DRAWCONTEXT::GetGridStep(float *, float *) {}
void ZK_DRAWCONTEXT::GetGridSubDivision(float, float, int *) {}
void ZK_DRAWCONTEXT::showGuides(int) {}
int ZK_DRAWCONTEXT::isGuidesVisible() const { return 0; }
void ZK_DRAWCONTEXT::setGuideParams(unsigned long, int) {}
void ZK_DRAWCONTEXT::getGuideParams(unsigned long &, int &) {}
int ZK_DRAWCONTEXT::addGuide(int, int) { return 0; }
void ZK_DRAWCONTEXT::removeGuide(int, int) {}
void ZK_DRAWCONTEXT::removeAllGuides() {}
void ZK_DRAWCONTEXT::drawGuides(HDC, HWND, RECT, RECT) {}

// Thin forms. The transform arithmetic may overflow on absurd input; such calls leave
// their argument as it was.
void ZK_DRAWCONTEXT::SetXF(const RECT &from, const RECT &to, int redraw) {
  try {
    // Building the transform from two rectangles can throw. The old transform then stays in force,
    // and no redraw is sent.
    SetXF(ZKXFORM(from, to), redraw);
  } catch (...) {
  }
}
ZKXFORM ZK_DRAWCONTEXT::GetXF() const { return m_xf; }
void ZK_DRAWCONTEXT::WAToClient(POINT &p, int r) const {
  try {
    // m_xf maps client to WA coordinates, so this direction uses the reverse form and ClientToWA
    // the forward one.
    m_xf.RevXForm(p, r);
  } catch (...) {
  }
}
void ZK_DRAWCONTEXT::WAToClient(POINT *p, int r) const {
  if (p) WAToClient(*p, r);
}
void ZK_DRAWCONTEXT::WAToClientRect(RECT &rc, int r) const {
  try {
    m_xf.RevXForm(rc, r);
  } catch (...) {
  }
}
void ZK_DRAWCONTEXT::WAToClientRect(RECT *rc, int r) const {
  if (rc) WAToClientRect(*rc, r);
}
void ZK_DRAWCONTEXT::ClientToWA(POINT &p, int r) const {
  try {
    m_xf.XForm(p, r);
  } catch (...) {
  }
}
void ZK_DRAWCONTEXT::ClientToWA(POINT *p, int r) const {
  if (p) ClientToWA(*p, r);
}
void ZK_DRAWCONTEXT::ClientToWARect(RECT &rc, int r) const {
  try {
    m_xf.XForm(rc, r);
  } catch (...) {
  }
}
void ZK_DRAWCONTEXT::ClientToWARect(RECT *rc, int r) const {
  if (rc) ClientToWARect(*rc, r);
}
void ZK_DRAWCONTEXT::InvalidateImageBits(RECT &rect) { InvalidateImageBits(&rect); }
int ZK_DRAWCONTEXT::HideLayer(long id) { return ShowLayer(id, 0, nullptr); }
long ZK_DRAWCONTEXT::GetNumberOfLayers() const {
  long pos = 0;
  // QueryLayer knows two marker ids besides real layers: -2 stands behind the last layer and -1
  // before the first. Asked about -2 it gives the layer count as the position. The const_cast is
  // needed because QueryLayer is not const.
  const_cast<ZK_DRAWCONTEXT *>(this)->QueryLayer(-2, &pos, nullptr, nullptr, nullptr);
  return pos;
}
long ZK_DRAWCONTEXT::GetFirstLayer() const {
  // The starting value is also the answer for an empty list, so a walk with GetNextLayer ends when
  // it meets -2. GetLastLayer mirrors this with -1.
  long next = -2;
  const_cast<ZK_DRAWCONTEXT *>(this)->QueryLayer(-1, nullptr, nullptr, &next, nullptr);
  return next;
}
long ZK_DRAWCONTEXT::GetLastLayer() const {
  long prev = -1;
  const_cast<ZK_DRAWCONTEXT *>(this)->QueryLayer(-2, nullptr, &prev, nullptr, nullptr);
  return prev;
}
int ZK_DRAWCONTEXT::GetPrevLayer(long id, long &prev) const {
  return const_cast<ZK_DRAWCONTEXT *>(this)->QueryLayer(id, nullptr, &prev, nullptr, nullptr);
}
int ZK_DRAWCONTEXT::GetNextLayer(long id, long &next) const {
  return const_cast<ZK_DRAWCONTEXT *>(this)->QueryLayer(id, nullptr, nullptr, &next, nullptr);
}
int ZK_DRAWCONTEXT::GetLayerZPos(long id, long &position) const {
  return const_cast<ZK_DRAWCONTEXT *>(this)->QueryLayer(id, &position, nullptr, nullptr, nullptr);
}
int ZK_DRAWCONTEXT::GetLayerXF(long id, ZKXFORM &xf) const {
  return const_cast<ZK_DRAWCONTEXT *>(this)->QueryLayer(id, nullptr, nullptr, nullptr, &xf);
}
int ZK_DRAWCONTEXT::MoveLayerAfter(long id, long after) {
  // ChangeLayer does both moves and transform changes, and flag 1 tells it to leave the transform
  // alone. The identity here only fills the argument and is not applied.
  ZKXFORM identity;
  return ChangeLayer(id, after, &identity, 1);
}
// Flag 2 keeps the order, so the 0 passed as the position is not looked at.
int ZK_DRAWCONTEXT::SetLayerXF(long id, const ZKXFORM &xf) { return ChangeLayer(id, 0, &xf, 2); }
int ZK_DRAWCONTEXT::SetLayerXF(long id, const RECT &from, const RECT &to) {
  try {
    return SetLayerXF(id, ZKXFORM(from, to));
  } catch (...) {
    // An overflow is reported in the same way as an unknown layer id, and the layer keeps its
    // transform.
    return 0;
  }
}
void ZK_DRAWCONTEXT::SetMonitorGamma(int r, int g, int b) { SetMonitorGamma(ZK_MG(r, g, b)); }
void ZK_DRAWCONTEXT::GetMonitorGamma(int &r, int &g, int &b) const {
  ZK_MG m = GetMonitorGamma();
  r = m.red;
  g = m.green;
  b = m.blue;
}
void ZK_DRAWCONTEXT::SetDrawOptions(int c, int own, unsigned long n, unsigned long kd, int fv) {
  SetDrawOptions(ZK_CDOPTFV(c, own, n, kd, fv));
}
void ZK_DRAWCONTEXT::GetDrawOptions(int &c, int &own, unsigned long &n, unsigned long &kd, int &fv) const {
  ZK_CDOPTFV o = GetDrawOptions();
  c = o.colour;
  own = o.ownPalette;
  n = o.colours;
  kd = o.kindDither;
  fv = o.fastView;
}
int ZK_DRAWCONTEXT::IsFastDrawAllowed(int c, int own, unsigned long n, unsigned long kd) const {
  return const_cast<ZK_DRAWCONTEXT *>(this)->IsFastDrawAllowed(ZK_CDOPT(c, own, n, kd));
}
ZK_CORRECTCOLORS *ZK_DRAWCONTEXT::GetColorCorrection() { return m_correct; }
void ZK_DRAWCONTEXT::SetColorCorrection(ZK_CORRECTCOLORS *hook) { m_correct = hook; }
int ZK_DRAWCONTEXT::SendRedraw(HRGN a, HRGN b, int erase) {
  // A context without a target still works; its redraw requests just return 0.
  return m_target ? m_target->Notify(this, a, b, erase) : 0;
}
int ZK_DRAWCONTEXT::SendUpdateColors() { return m_target ? m_target->ColorsChanged(this) : 0; }

namespace dc {

namespace {
std::mutex g_screenLock;
ScreenCaps g_screen;
// -1 forces a reading at the first call of CurrentScreen, and RereadScreenCaps puts it back to
// force another one.
int g_screenBits = -1;  // the display description the capabilities were read for
BOOL g_screenPalette = FALSE;

// The three display classes used by the rules below and by the factory: 1 for palette displays, 3
// for displays under 9 bits without a palette, and 2 for the rest. The palette is tested first, so
// an 8-bit palette display is class 1, not 3.
int ClassFor(const ScreenCaps &c) { return c.palette ? 1 : c.bits < 9 ? 3 : 2; }
}  // namespace

ScreenCaps CapsOf(HDC hdc) {
  ScreenCaps c;
  if (!hdc) return c;
  c.palette = (GetDeviceCaps(hdc, RASTERCAPS) & RC_PALETTE) != 0;
  // Planar displays spread a pixel over several planes, so 1 bit in each of 4 planes counts as 4
  // bits.
  c.bits = GetDeviceCaps(hdc, BITSPIXEL) * GetDeviceCaps(hdc, PLANES);
  if (c.palette) {
    // Capped at 256, the size of the largest palette handled here. Without a palette the two
    // counts keep their defaults.
    c.palSize = std::min(GetDeviceCaps(hdc, SIZEPALETTE), 256);
    c.reserved = std::min(GetDeviceCaps(hdc, NUMRESERVED), 256);
  }
  return c;
}

void RereadScreenCaps() {
  std::lock_guard<std::mutex> g(g_screenLock);
  g_screenBits = -1;
}

// The program describes the display when it opens it, long after this library was loaded:
// the capabilities are read again whenever that description has changed.
ScreenCaps CurrentScreen() {
  int bits = 0;
  BOOL pal = FALSE;
  LvGetDisplayDescription(&bits, &pal, nullptr, nullptr, nullptr, nullptr);
  std::lock_guard<std::mutex> g(g_screenLock);
  // The description is the cache key. While it stays the same, the stored capabilities are
  // returned without opening a display context.
  if (bits != g_screenBits || pal != g_screenPalette) {
    HDC hdc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    g_screen = CapsOf(hdc);
    if (hdc) DeleteDC(hdc);
    g_screenBits = bits;
    g_screenPalette = pal;
  }
  // Copied out while the lock is still held, so the caller gets a consistent set even if another
  // thread rereads it right after.
  return g_screen;
}

int ClassOf(ZK_DRAWCONTEXT *d) {
  // The cast also gives null for a null pointer, so 0 covers both no context and one that is not
  // an Impl.
  auto *impl = dynamic_cast<Impl *>(d);
  return impl ? impl->ClassId() : 0;
}

// The argument is an image type code, not a number of bits: type 2 has 16 entries and type 4 has
// 256. Types without a palette give 0.
int PaletteSizeOfType(int type) {
  switch (type) {
    case 1: return 2;
    case 2: return 16;
    case 4:
    case 8:
    case 32: return 256;
    default: return 0;
  }
}

// The options that suit an image type, in the order colour, own palette, number of colours, kind
// of dither, fast view. SetDrawOptions receives these when a context is made or reset, and
// SettleEffectiveOptions uses them for types without a case of its own.
ZK_CDOPTFV NativeOptions(int t) {
  switch (t) {
    case 1: return ZK_CDOPTFV(0, 1, 2, 2, 1);
    case 2: return ZK_CDOPTFV(1, 1, 16, 3, 1);
    case 4: return ZK_CDOPTFV(1, 1, 256, 3, 1);
    case 8:
    case 32: return ZK_CDOPTFV(0, 0, 256, 0, 1);
    default: return ZK_CDOPTFV(1, 0, 16777216, 1, 1);
  }
}

// Decides from the display class, the image type and the options. On a palette display, options
// without the image's own palette are fast above 256 colours or with an optimized dither; with its
// own palette only types 16 and 64 are. Class 2 needs an optimized dither and no own palette, and
// class 3 never qualifies.
int FastDrawRule(int cls, int type, const ZK_CDOPT &o) {
  if (cls == 1) {
    if (!o.ownPalette) return o.colours > 256 || IsOptimized(o.kindDither);
    return type == 16 || type == 64;
  }
  if (cls == 2) return !o.ownPalette && IsOptimized(o.kindDither);
  return 0;
}

// The return value says whether the options can be used at all, and fails only for an unsupported
// dither; direct is a separate answer. On a palette display without the own palette, 256 colours
// give direct 1 and 257 give 0.
int AvailabilityRule(int cls, int type, const ZK_CDOPT &o, int &direct) {
  // Set before the early return, so the caller has a defined value even when the result is 0.
  direct = 0;
  if (!o.ownPalette && !DitherIsSupported(o.colour, (DWORD)o.colours, (DWORD)o.kindDither)) return 0;
  if (cls == 1) {
    direct = !o.ownPalette ? o.colours <= 256 : !(type == 16 || type == 64);
  } else if (cls == 2) {
    direct = 1;
  } else {
    // On the low displays an own palette is never direct. Grey is direct with up to 4 colours, and
    // colour with up to 16 as long as the dither is not an optimized one.
    if (o.ownPalette) direct = 0;
    else if (!o.colour) direct = o.colours < 5;
    else direct = o.colours <= 16 && !IsOptimized(o.kindDither);
  }
  return 1;
}

// ---- guide sets ----

int GuideSet::BucketOf(int pixel) const {
  // Bucket 0 takes what lies before the image and the last bucket what lies at or past the limit;
  // between them each bucket covers 128 pixels. With a limit of 300, pixel 299 falls in bucket 1 +
  // 299 / 128 = 3 and pixel 300 in bucket 4.
  if (pixel < 0) return 0;
  if (pixel < limit) return 1 + pixel / 128;
  return (int)buckets.size() - 1;
}

void GuideSet::SetLimit(int l) {
  limit = std::max(l, 0);
  Rebuild();
}

void GuideSet::Rebuild() {
  // Without a positive limit the table is empty, and BucketOf has no valid index to give, so
  // nothing may be stored.
  if (limit <= 0) {
    buckets.clear();
    return;
  }
  // Rounds up to whole buckets and adds the two outer ones: a limit of 300 gives 427 / 128 = 3,
  // plus 2 makes 5. -1 marks a bucket without guides.
  buckets.assign((limit + 127) / 128 + 2, -1);
  // Running backwards leaves the lowest guide index in each bucket, as later writes replace
  // earlier ones. Positions are kept in 1/32 pixel, hence the division. The table has to be
  // rebuilt whenever pos or the limit changes.
  for (int i = (int)pos.size() - 1; i >= 0; --i) buckets[BucketOf(pos[i] / 32)] = i;
}

// ---- layer pool ----

namespace {
// The pool is shared by all contexts, so layer ids are unique across them and not only within one.
Layer *g_freeLayers = nullptr;
long g_nextLayerId = 1;
}  // namespace

Layer *AllocLayer() {
  if (!g_freeLayers) {
    Layer *block = new (std::nothrow) Layer[32];
    if (!block) return nullptr;
    for (int i = 0; i < 32; ++i) {
      // An id belongs to the record, not to one use of it. FreeLayer leaves it in place, so the id
      // of a deleted layer can come back with a later one.
      block[i].id = g_nextLayerId++;
    }
    for (int i = 31; i >= 0; --i) {  // the first record of a block is handed out first
      block[i].next = g_freeLayers;
      g_freeLayers = &block[i];
    }
  }
  Layer *l = g_freeLayers;
  g_freeLayers = l->next;
  l->next = l->prev = nullptr;
  return l;
}

void FreeLayer(Layer *l) {
  // The layer must already be out of its context's list, because next is about to be reused as the
  // link of the free list. Only the references are given up here; the record itself stays in the
  // pool, and the one freed last is handed out first.
  if (l->image) l->image->Release();
  if (l->mask) l->mask->Release();
  l->image = l->mask = nullptr;
  l->xf = ZKXFORM();
  l->visible = 0;
  l->linked = 0;
  l->prev = nullptr;
  l->next = g_freeLayers;
  g_freeLayers = l;
}

// ---- the common implementation ----

Impl::Impl(WA *wa, ZK_REDRAWNTF *target) : ZK_DRAWCONTEXT(target) {
  m_dirty = CreateRectRgn(0, 0, 0, 0);
  m_imageRgn = CreateRectRgn(0, 0, 0, 0);
  m_requested = ZK_CDOPTFV(1, 0, 16777216, 1, 0);
  m_optChanged = 1;
  // Start with tables that change nothing; BuildGammaTables at the end of the constructor fills
  // them from m_gamma.
  for (int i = 0; i < 256; ++i) m_gammaR[i] = m_gammaG[i] = m_gammaB[i] = (BYTE)i;
  if (!wa) {
    // The destructor does not run for an object whose constructor throws, so the two regions have
    // to be deleted by hand.
    DeleteObject(m_dirty);
    DeleteObject(m_imageRgn);
    throw bltbadparams();
  }
  m_wa = wa;
  m_wa->AddRef();
  m_hGuides.SetLimit(wa->GetH());
  m_vGuides.SetLimit(wa->GetW());
  std::memset(m_logColorSpace, 0, sizeof m_logColorSpace);
  // Writes single values at byte offsets through memcpy, which needs no alignment; the remaining
  // bytes stay zero. The block is handed to the cms functions when a transform is made or a
  // palette is translated.
  auto put32 = [&](int off, DWORD v) { std::memcpy(m_logColorSpace + off, &v, 4); };
  put32(0, 0x50534F43);
  put32(4, 0x400);
  put32(8, 328);
  put32(12, 0x57696E20);
  put32(16, 4);
  m_client = RECT{};
  ResetDrawOptions();
  int w = wa->GetW(), h = wa->GetH();
  // The second rectangle has top and bottom swapped, so client row 0 maps to the upper end of the
  // WA's vertical axis and the picture is turned over between the two coordinate systems.
  m_xf = ZKXFORM(RECT{0, 0, w, h}, RECT{0, h, w, 0});
  // Must come before MarkAllDirty, which copies the image region set here.
  RecomputeImageRect();
  MarkAllDirty();
  BuildGammaTables();
}

Impl::~Impl() {
  if (m_wa) m_wa->Release();
  if (m_palette) DeleteObject(m_palette);
  if (m_mask) m_mask->Release();
  std::free(m_dib);
  std::free(m_dib2);
  if (m_transform) cms::DeleteTransform(m_transform);
  if (m_imageRgn) DeleteObject(m_imageRgn);
  FreeTiles();
  if (m_dirty) DeleteObject(m_dirty);
}

void Impl::MarkAllDirty() { CombineRgn(m_dirty, m_imageRgn, nullptr, RGN_COPY); }
void Impl::AddDirty(HRGN rgn) { CombineRgn(m_dirty, m_dirty, rgn, RGN_OR); }

// Maps the whole WA to client coordinates and brings the rectangle, the region and the tile grid
// into line with it. Call it after each change of m_xf, or the three describe the old position.
void Impl::RecomputeImageRect() {
  RECT r{0, 0, m_wa->GetW(), m_wa->GetH()};
  try {
    m_xf.RevXForm(r, XF_COVER);
  } catch (...) {
    // An overflow leaves an empty image area, which also means no tiles.
    r = RECT{};
  }
  m_imageRect = r;
  SetRectRgn(m_imageRgn, r.left, r.top, r.right, r.bottom);
  SetTileArea(r);
}

void Impl::FreeTiles() {
  for (Tile &t : m_tiles) {
    if (t.mem) {
      // GDI does not delete a bitmap that is selected into a device context, so the previous one
      // is put back before the context and then the bitmap go.
      SelectObject(t.mem, t.prev);
      DeleteDC(t.mem);
    }
    if (t.bmp) DeleteObject(t.bmp);
  }
  m_tiles.clear();
}

void Impl::SetTileArea(const RECT &rc) {
  m_tileArea = rc;
  // Computed in 64 bits, since the difference of two extreme coordinates does not fit in 32. A
  // rectangle turned inside out counts as empty.
  int64_t w = std::max<int64_t>(0, int64_t(rc.right) - rc.left), h = std::max<int64_t>(0, int64_t(rc.bottom) - rc.top);
  // Rounds up, so the last column and row may reach past the image. With tiles 256 wide, 600
  // pixels need (600 + 255) / 256 = 3 columns.
  int64_t cols = (w + m_tileW - 1) / m_tileW, rows = (h + m_tileH - 1) / m_tileH;
  // A zoom so large that the grid would not fit in memory gets no tiles: paints go direct.
  if (cols * rows > 65536) cols = rows = 0;
  size_t need = size_t(cols * rows);
  // The list never shrinks here: a smaller grid keeps the tiles with their bitmaps for later use,
  // and a larger one starts afresh. Only the first m_tileCols * m_tileRows entries are in use, so
  // go by those two and not by the size of the list.
  if (need > m_tiles.size()) FreeTiles();
  m_tiles.resize(std::max(need, m_tiles.size()));
  m_tileCols = (int)cols;
  m_tileRows = (int)rows;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      // Tiles are stored row by row, so a change in the number of columns gives the same index
      // another place in the picture.
      Tile &t = m_tiles[size_t(r * cols + c)];
      t.rc = RECT{rc.left + c * m_tileW, rc.top + r * m_tileH, rc.left + (c + 1) * m_tileW, rc.top + (r + 1) * m_tileH};
    }
}

void Impl::BuildGammaTables() {
  auto build = [](BYTE *t, int g) {
    for (int i = 0; i < 256; ++i) {
      // 100 stands for an exponent of 1, and the table is filled directly without going through
      // pow.
      if (g == 100) {
        t[i] = (BYTE)i;
        continue;
      }
      // The exponent is g / 100, so values above 100 darken the middle tones. With g = 200 and i =
      // 128 this is 255 * 0.252 + 0.5 = 64.75, cut to 64, while 0 and 255 stay where they are.
      double v = (int)(255.0 * std::pow(i / 255.0, g / 100.0) + 0.5);
      t[i] = (BYTE)std::clamp(v, 0.0, 255.0);
    }
  };
  build(m_gammaR, m_gamma.red);
  build(m_gammaG, m_gamma.green);
  build(m_gammaB, m_gamma.blue);
}

void Impl::SetXF(const ZKXFORM &xf, int redraw) {
  if (xf == m_xf) return;
  bool scroll = true;
  LONG shift[2] = {0, 0};
  // o points into m_xf, so the comparison has to be finished before m_xf is assigned below.
  const XFFACT *o[2] = {&m_xf.GetXFactor(), &m_xf.GetYFactor()}, *n[2] = {&xf.GetXFactor(), &xf.GetYFactor()};
  for (int i = 0; i < 2; ++i) {
    // A change can be treated as a scroll only if the scale is the same on both axes. The zero
    // test guards the divisions that follow.
    if (o[i]->anum() != n[i]->anum() || o[i]->den() != n[i]->den() || n[i]->anum() == 0) {
      scroll = false;
      break;
    }
    int64_t d = int64_t(n[i]->bnum()) - o[i]->bnum();
    // The offset is held in units where one client pixel counts anum, so a remainder means a move
    // by part of a pixel, and that needs a full repaint.
    if (d % n[i]->anum() != 0) {
      scroll = false;
      break;
    }
    // The picture moves against the offset: with anum 2 and bnum going from 0 to 6, d is 6 and the
    // shift is -3 pixels.
    shift[i] = (LONG)(-d / n[i]->anum());
  }
  m_xf = xf;
  RecomputeImageRect();
  if (scroll) {
    // In a scroll the existing pixels stay good and the waiting dirty area moves along with them.
    // Otherwise the whole image becomes dirty and m_xfChanged is set.
    OffsetRgn(m_dirty, shift[0], shift[1]);
  } else {
    m_xfChanged = 1;
    MarkAllDirty();
  }
  if (redraw) SendRedraw(nullptr, nullptr, 1);
}

int Impl::SetDrawContextMask(WA *mask) {
  // A mask must be of type 8 and exactly the size of the WA. A refused one leaves the current mask
  // in place; null is accepted and removes it.
  if (mask && (mask->GetType() != 8 || mask->GetW() != m_wa->GetW() || mask->GetH() != m_wa->GetH())) return 0;
  // The new reference is taken before the old one is released, as both may be the same mask and
  // the release could otherwise drop its last reference.
  if (mask) mask->AddRef();
  if (m_mask) m_mask->Release();
  m_mask = mask;
  return 1;
}

int Impl::IsMaskAllowed() const {
  return m_mask && m_mask->GetType() == 8 && m_mask->GetW() == m_wa->GetW() && m_mask->GetH() == m_wa->GetH();
}

int Impl::SetBackgroundPicture(BITMAPINFO *p) {
  // Only the pointer is kept, so the caller must keep the picture alive while it is set. Just
  // 24-bit pictures are taken; a negative height, meaning rows from the top down, is allowed. Null
  // or an unsuitable picture clears the previous one and returns 0.
  m_background = (p && p->bmiHeader.biBitCount == 24 && p->bmiHeader.biWidth > 0 && p->bmiHeader.biHeight != 0)
                     ? p
                     : nullptr;
  return m_background != nullptr;
}

BITMAPINFO *Impl::GetBackgroundPicture(RECT *origin) const {
  if (origin) *origin = m_imageRect;
  return m_background;
}

void Impl::SetMonitorGamma(const ZK_MG &g) {
  if (g == m_gamma) return;
  m_gamma = g;
  // The value is stored first, so GetMonitorGamma reports it even where gamma is not supported and
  // nothing is rebuilt or redrawn.
  if (!IsGammaSupported()) return;
  BuildGammaTables();
  m_gammaChanged = 1;
  SendRedraw(nullptr, nullptr, 0);
}

ZK_MG Impl::GetMonitorGamma() const { return m_gamma; }
void Impl::ResetDrawOptions() { SetDrawOptions(NativeOptions(m_wa->GetType())); }

void Impl::SetDrawOptions(const ZK_CDOPTFV &o) {
  // Setting the same options again costs no repaint. What is stored is the request;
  // SettleEffectiveOptions works out separately what is really used.
  if (o == m_requested) return;
  m_requested = o;
  m_optChanged = 1;
  MarkAllDirty();
  SendRedraw(nullptr, nullptr, 0);
}

ZK_CDOPTFV Impl::GetDrawOptions() const { return m_requested; }
void Impl::SetDitherOrigin(int x, int y) { m_ditherOrg = POINT{x, y}; }

void Impl::InvalidateImageBits(const RECT *rect) {
  m_bitsChanged = 1;
  if (!rect) {
    MarkAllDirty();
    SendRedraw(nullptr, nullptr, 0);
    return;
  }
  // The rectangle comes in WA coordinates, while the dirty region is in client coordinates.
  // XF_COVER makes the result cover the pixels touched only in part.
  RECT r = *rect;
  try {
    m_xf.RevXForm(r, XF_COVER);
  } catch (...) {
    // If the conversion overflows, the whole image is repainted, so no changed area is missed.
    r = m_imageRect;
  }
  HRGN rgn = CreateRectRgn(r.left, r.top, r.right, r.bottom);
  AddDirty(rgn);
  SendRedraw(rgn, rgn, 0);
  // The region ends with this call, so a target that wants to use it after Notify returns has to
  // copy it.
  DeleteObject(rgn);
}

void Impl::WAPaletteChanged() {
  int t = m_wa->GetType();
  // For other image types a new palette matters only once colour profiles have been set, because
  // SetColorProfiles turns that flag on.
  if (t != 2 && t != 4 && !m_cmConfigured) return;
  m_palChanged = 1;
  MarkAllDirty();
  SendRedraw(nullptr, nullptr, 0);
}

void Impl::RefreshAll() {
  m_optChanged = 1;
  MarkAllDirty();
  SendRedraw(nullptr, nullptr, 0);
}

int Impl::RequestRedraw(int, HRGN region, int, int erase) { return SendRedraw(region, region, erase); }

void Impl::SettleEffectiveOptions() {
  int t = m_wa->GetType();
  ZK_CDOPT e = m_requested;
  // Dithering to at least as many colours as the image has is pointless, so its own palette is
  // used instead. A 16-entry image of type 2 with an optimized dither to 256 colours ends up as
  // (1, 1, 16, 3). Types 16 and 64 are left out.
  if (!e.ownPalette && IsOptimized(e.kindDither) && t != 16 && t != 64) {
    int ps = m_wa->GetPaletteSize();
    if (ps > 0 && e.colours >= (unsigned long)ps) e.ownPalette = 1;
  }
  // With the own palette, the other options follow from the image type alone and the requested
  // ones are dropped. Types that have no case here fall back to their native options, which turn
  // the own palette off again.
  if (e.ownPalette) {
    switch (t) {
      case 1: e = ZK_CDOPT(0, 1, 2, 2); break;
      case 2: e = ZK_CDOPT(1, 1, 16, 3); break;
      case 4: e = ZK_CDOPT(1, 1, 256, 3); break;
      case 8:
      case 32: e = ZK_CDOPT(0, 1, 256, 2); break;
      default: e = NativeOptions(t); break;
    }
  }
  m_effective = e;
}

// ---- layers ----

Layer *Impl::FindLayer(long id) const {
  for (Layer *l = m_firstLayer; l; l = l->next)
    if (l->id == id) return l;
  return nullptr;
}

int Impl::VisibleLayerCount() const {
  int n = 0;
  for (Layer *l = m_firstLayer; l; l = l->next) n += l->visible != 0;
  return n;
}

void Impl::RepaintLayerArea(Layer *l) {
  // The bounds are in pixels of the layer's image. They go through the layer's transform first and
  // then the context's to reach client coordinates; swapping the two would give another place.
  RECT r = l->bounds;
  try {
    l->xf.RevXForm(r, XF_COVER);
    m_xf.RevXForm(r, XF_COVER);
  } catch (...) {
    // When the area cannot be computed, no redraw is sent.
    return;
  }
  HRGN rgn = CreateRectRgn(r.left, r.top, r.right, r.bottom);
  SendRedraw(rgn, rgn, 0);
  DeleteObject(rgn);
}

long Impl::AddLayer(WA *image, WA *mask, const ZKXFORM &xf, int visible) {
  // A layer needs both an image and a mask, and the mask must be of type 1 or 8. Failure gives 0,
  // which is never a layer id, as ids start at 1.
  if (!image || !mask || (mask->GetType() != 1 && mask->GetType() != 8)) return 0;
  Layer *l = AllocLayer();
  if (!l) return 0;
  image->AddRef();
  mask->AddRef();
  l->image = image;
  l->mask = mask;
  l->xf = xf;
  l->bounds = RECT{0, 0, image->GetW(), image->GetH()};
  // Starts hidden, so that ShowLayer below sees a change and repaints the area if the layer is to
  // be visible. It has to be linked by then, because ShowLayer finds it by id.
  l->visible = 0;
  l->prev = nullptr;
  l->next = m_firstLayer;
  if (m_firstLayer) m_firstLayer->prev = l;
  else m_lastLayer = l;
  m_firstLayer = l;
  l->linked = 1;
  ++m_layerCount;
  ShowLayer(l->id, visible, nullptr);
  return l->id;
}

int Impl::DeleteLayer(long id) {
  Layer *l = FindLayer(id);
  if (!l) return 0;
  // Hiding comes first, while the layer is still in the list and has its transform, so that the
  // area it covered gets repainted.
  HideLayer(id);
  if (l->prev) l->prev->next = l->next;
  else m_firstLayer = l->next;
  if (l->next) l->next->prev = l->prev;
  else m_lastLayer = l->prev;
  --m_layerCount;
  FreeLayer(l);
  return 1;
}

int Impl::IsLayerVisible(long id) {
  Layer *l = FindLayer(id);
  return l ? l->visible : 0;
}

int Impl::ShowLayer(long id, int visible, int *previous) {
  Layer *l = FindLayer(id);
  if (!l) return 0;
  if (previous) *previous = l->visible;
  int old = l->visible;
  l->visible = visible;
  // The raw values are compared, so going from 1 to 2 repaints too, although both count as
  // visible.
  if (old != visible) RepaintLayerArea(l);
  return 1;
}

int Impl::ChangeLayer(long id, long after, const ZKXFORM *xf, int flags) {
  Layer *l = FindLayer(id);
  if (!l) return 0;
  if (!(flags & 2)) {
    // Besides a layer id, after can be -1 for the front, -2 for the back, -3 for one step forward
    // and -4 for one step back. In the order A, B, C, moving C with -3 sets target to A and gives
    // A, C, B.
    Layer *target = nullptr;  // insert after this one; null: at the front
    bool move = false;
    if (after == -1) {
      move = l != m_firstLayer;
    } else if (after == -2) {
      move = l != m_lastLayer;
      target = m_lastLayer;
    } else if (after == -3) {
      if (l->prev) {
        move = true;
        target = l->prev->prev;
      }
    } else if (after == -4) {
      if (l->next) {
        move = true;
        target = l->next;
      }
    } else {
      Layer *a = FindLayer(after);
      // An unknown neighbour ends the call before anything has changed, the transform included.
      if (!a) return 0;
      // A layer cannot go after itself, and one that already follows a needs no relinking and no
      // repaint.
      if (a != l && l->prev != a) {
        move = true;
        target = a;
      }
    }
    if (move) {
      // unlink
      if (l->prev) l->prev->next = l->next;
      else m_firstLayer = l->next;
      if (l->next) l->next->prev = l->prev;
      else m_lastLayer = l->prev;
      // link after target
      l->prev = target;
      l->next = target ? target->next : m_firstLayer;
      if (l->next) l->next->prev = l;
      else m_lastLayer = l;
      if (target) target->next = l;
      else m_firstLayer = l;
      if (l->visible) RepaintLayerArea(l);
    }
  }
  if (!(flags & 1) && xf && !(*xf == l->xf)) {
    // Repainted once with the old transform and once with the new, so the place the layer leaves
    // is cleared as well as the one it moves to.
    if (l->visible) RepaintLayerArea(l);
    l->xf = *xf;
    if (l->visible) RepaintLayerArea(l);
  }
  return 1;
}

int Impl::QueryLayer(long id, long *position, long *previous, long *next, ZKXFORM *xf) {
  // The marker behind the last layer: its position is the number of layers, and its previous layer
  // is the last one.
  if (id == -2) {
    if (position) *position = m_layerCount;
    if (previous) *previous = m_lastLayer ? m_lastLayer->id : -1;
    if (next) *next = -2;
    if (xf) *xf = ZKXFORM();
    return 1;
  }
  if (id == -1) {
    if (next) *next = m_firstLayer ? m_firstLayer->id : -2;
    if (position) *position = -1;
    if (previous) *previous = -1;
    if (xf) *xf = ZKXFORM();
    return 1;
  }
  long pos = 0;
  for (Layer *l = m_firstLayer; l; l = l->next, ++pos) {
    // Positions count from 0 at the front. Outputs passed as null are skipped, and for an unknown
    // id none is written and the result is 0.
    if (l->id != id) continue;
    if (position) *position = pos;
    if (previous) *previous = l->prev ? l->prev->id : -1;
    if (next) *next = l->next ? l->next->id : -2;
    if (xf) *xf = l->xf;
    return 1;
  }
  return 0;
}

WA *Impl::GetLayerWA(long id) {
  Layer *l = FindLayer(id);
  if (!l || !l->image) return nullptr;
  // The caller gets a reference of its own and must release it; the layer keeps its own one.
  // GetLayerMaskWA works the same way.
  l->image->AddRef();
  return l->image;
}

WA *Impl::GetLayerMaskWA(long id) {
  Layer *l = FindLayer(id);
  if (!l || !l->mask) return nullptr;
  l->mask->AddRef();
  return l->mask;
}

// ---- colour profiles ----

HANDLE Impl::SetColorProfiles(const char *monitor, const char *target, int mi, int ti) {
  auto copy = [](char *dst, const char *src) {
    std::size_t n = src ? std::strlen(src) : 0;
    // A name that does not fit the field is not cut into another name: it is dropped.
    if (n >= 260) n = 0;
    std::memcpy(dst, src ? src : "", n);
    dst[n] = 0;
  };
  copy(m_monitorProfile, monitor);
  copy(m_targetProfile, target);
  m_monitorIntent = mi;
  m_targetIntent = ti;
  m_cmConfigured = 1;
  // The returned handle stays the property of this object: the next call or the destructor deletes
  // it, so the caller must not do so.
  if (m_transform) cms::DeleteTransform(m_transform);
  m_transform = cms::MakeTransform(m_monitorProfile, m_targetProfile, mi, ti, m_logColorSpace);
  return m_transform;
}

void Impl::MatchPaletteToMonitor(LOGPALETTE *pal) {
  // Works from the stored profile names and intents, not from m_transform, so SetColorProfiles
  // must have been called for them to have an effect.
  cms::TranslatePalette(m_monitorProfile, m_targetProfile, m_monitorIntent, m_targetIntent, m_logColorSpace, pal);
}

void Impl::CorrectPalette(LOGPALETTE *pal) {
  // The hook runs first, and the gamma tables are then applied to whatever it left in the palette.
  if (m_correct) m_correct->SetPaletteGamma(pal->palPalEntry, pal->palNumEntries);
  if (GammaIsIdentity()) return;
  for (int i = 0; i < pal->palNumEntries; ++i) {
    PALETTEENTRY &e = pal->palPalEntry[i];
    e.peRed = m_gammaR[e.peRed];
    e.peGreen = m_gammaG[e.peGreen];
    e.peBlue = m_gammaB[e.peBlue];
  }
}

}  // namespace dc

// ---- the factory and the free functions ----------------------------------------------------

using namespace dc;

ZK_DRAWCONTEXT *WACreateDrawContext(WA *image, ZK_REDRAWNTF *target) {
  if (!image) return nullptr;
  try {
    const ScreenCaps c = CurrentScreen();
    // The display class is settled once, when the context is made; a later change of display does
    // not turn an existing context into another kind.
    switch (ClassFor(c)) {
      case 1: return new PalImpl(image, c.palSize, c.reserved, c.bits, target);
      case 3: return new LowImpl(image, target);
      default: return new TrueImpl(image, c.bits, target);
    }
  } catch (...) {
    // Exceptions from the constructors, including lack of memory, stop here and the caller sees
    // only null.
    return nullptr;
  }
}

int IsFastDrawAllowed(int type, const ZK_CDOPT &o) { return FastDrawRule(ClassFor(CurrentScreen()), type, o); }

int IsFastDrawAllowedForDC(HDC hdc, int type, const ZK_CDOPT &o) {
  // The same rule as above, but the class comes from the given device and not from the stored
  // screen capabilities.
  return FastDrawRule(ClassFor(CapsOf(hdc)), type, o);
}

int IsOptionAvailable(int type, const ZK_CDOPT &o, int &direct) {
  return AvailabilityRule(ClassFor(CurrentScreen()), type, o, direct);
}

int IsOptionAvailableForDC(HDC hdc, int type, const ZK_CDOPT &o, int &direct) {
  return AvailabilityRule(ClassFor(CapsOf(hdc)), type, o, direct);
}
