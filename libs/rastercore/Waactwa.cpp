// The work-area classes: allocation, counting, the handle, its implementation, access
// objects and bands.
#include "waimpl.h"
#include "wagrow.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace ZkWA2000 {

// ---- MemObj, RefObj ---------------------------------------------------------------------

void *MemObj::operator new(std::size_t size) noexcept { return std::malloc(size ? size : 1); }

// Pairs with the malloc in operator new. That operator new is noexcept, so a failed allocation
// makes the new-expression yield null without running the constructor, which is why code below
// tests the result of new.
void MemObj::operator delete(void *p) noexcept {
  if (p) std::free(p);
}

// A new object starts at zero references, so whoever creates it must take the first one before any
// Release.
RefObj::RefObj() : m_count(0) { InitializeCriticalSection(&m_lock); }

// A copy is a separate object with its own lock and no references, so neither is taken from the
// source.
RefObj::RefObj(const RefObj &) : MemObj(), m_count(0) { InitializeCriticalSection(&m_lock); }

RefObj::~RefObj() { DeleteCriticalSection(&m_lock); }

LONG RefObj::AddRef() const { return InterlockedIncrement(&m_count); }

LONG RefObj::Lock() const { return InterlockedIncrement(&m_count); }

// Works from the value the decrement returned, because once the count hits zero the object is gone
// and m_count may not be read again.
LONG RefObj::Release() const {
  LONG n = InterlockedDecrement(&m_count);
  if (n == 0) DeleteUnreferenced();
  return n;
}

LONG RefObj::Unlock() const { return Release(); }

// Exchanging 0 for 0 never changes the count; it is just an atomic read. The answer is a snapshot
// that another thread can outdate at once.
bool RefObj::IsShared() const { return InterlockedCompareExchange(&m_count, 0, 0) > 1; }

void RefObj::DeleteUnreferenced() const { delete this; }

// ---- ReadWA, ReadWriteWA non-virtual members ----------------------------------------------

int ReadWA::GetDIBNum() const { return 0; }

BITMAPINFOHEADER *ReadWA::GetDIB(int, POINT *) const { return nullptr; }

WAINFO ReadWA::GetInfo() const {
  WAINFO info;
  GetInfo(&info);
  return info;
}

// Returns 1 even for a null out, so the result does not tell whether anything was filled in.
int ReadWA::GetInfo(WAINFO *out) const {
  if (out) {
    out->type = GetType();
    out->width = GetW();
    out->height = GetH();
    out->planes = 1;
    out->bitsPerPixel = GetBPP();
    out->bytesPerLine = GetBPLine();
  }
  return 1;
}

void ReadWA::GetDPI(int *x, int *y) const {
  if (x) *x = GetXRes();
  if (y) *y = GetYRes();
}

// Packs y into the high 16 bits and x into the low 16: 300 by 300 gives 0x012C012C. Both must fit
// 16 bits for SetDPI(DWORD) to split them again.
DWORD ReadWA::GetDPI() const {
  return (static_cast<DWORD>(GetYRes()) << 16) + static_cast<DWORD>(GetXRes());
}

// Both setters run before either output is written, and each output may be null.
void ReadWriteWA::SetDPI(int x, int y, int *oldX, int *oldY) {
  int ox = SetXRes(x);
  int oy = SetYRes(y);
  if (oldX) *oldX = ox;
  if (oldY) *oldY = oy;
}

// Takes and returns the same packing as GetDPI, so the result can be passed back later to restore
// the former resolution.
DWORD ReadWriteWA::SetDPI(DWORD packed) {
  int ox = SetXRes(static_cast<int>(packed & 0xFFFF));
  int oy = SetYRes(static_cast<int>(packed >> 16));
  return (static_cast<DWORD>(oy) << 16) + static_cast<DWORD>(ox);
}

// ---- ActualWA ---------------------------------------------------------------------------

namespace {

// Types 4 and 8 share a depth and differ in their palette: type 8 gets a fixed grey ramp, type 4
// the caller's entries. Type 16 falls to the default.
int BitsPerPixel(int type) {
  switch (type) {
    case 1: return 1;
    case 2: return 4;
    case 4: return 8;
    case 8: return 8;
    case 32: return 16;
    case 64: return 48;
    default: return 24;
  }
}

}  // namespace

ActualWA::ActualWA(int t, int w, int h, const PALETTEENTRY *pal)
    : type(t), width(w), height(h), xRes(300), yRes(300), swapEnabled(false) {
  // Sizes must be positive before the divisions by stride and rowsPerStrip further on.
  if (w <= 0 || h <= 0) throw BadParams();
  // A code outside the seven makes a 24-bit work area, reported as 24-bit colour.
  if (t != 1 && t != 2 && t != 4 && t != 8 && t != 16 && t != 32 && t != 64) type = 16;
  bpp = BitsPerPixel(type);
  // Rows are padded to a multiple of 4 bytes: 10 pixels at 24 bits are 240 bits, (240 + 31) / 32 =
  // 8 words, so 32 bytes. The sum is done in 64 bits so that a huge width is rejected instead of
  // wrapping.
  long long bytes = (static_cast<long long>(w) * bpp + 31) / 32 * 4;
  if (bytes > INT_MAX) throw BadParams();
  stride = static_cast<int>(bytes);
  // Aims at strips of up to 32752 bytes, but with at least 8 rows and no more than the image has.
  // A stride of 3000 gives 10 rows; any stride above 4094 gives 8.
  rowsPerStrip = std::min(std::max(32752 / stride, 8), h);

  try {
    if (bpp <= 8) {
      palette.resize(std::size_t(1) << bpp);
      for (std::size_t i = 0; i < palette.size(); ++i) {
        // Types 1 and 8 get black-to-white ramps and ignore pal.
        if (type == 1 || type == 8) {
          BYTE v = type == 1 ? static_cast<BYTE>(i ? 255 : 0) : static_cast<BYTE>(i);
          palette[i] = PALETTEENTRY{v, v, v, 0};
        } else {
          // A caller's palette must hold 1 << bpp entries, 16 for type 2 and 256 for type 4, as
          // all of them are read.
          palette[i] = pal ? pal[i] : PALETTEENTRY{0, 0, 0, 0};
        }
      }
    }
    // The strip count is rounded up. Reserving it here keeps push_back from throwing once a strip
    // has a reference but is not yet in the vector, which would leak it.
    strips.reserve(static_cast<std::size_t>((static_cast<long long>(h) + rowsPerStrip - 1) / rowsPerStrip));
    for (long long row = 0; row < h; row += rowsPerStrip) {
      // The last strip holds only the rows left over: 25 rows in strips of 10 make 10, 10 and 5.
      int t2 = static_cast<int>(std::min<long long>(rowsPerStrip, h - row));
      Page *page = new Page(static_cast<std::size_t>(t2) * static_cast<std::size_t>(stride));
      if (!page) throw OutOfMemory();
      page->AddRef();
      SharedPage *sp = new SharedPage(page);
      page->Release();  // the strip holds it now (or nobody, which deletes it)
      if (!sp) throw OutOfMemory();
      sp->AddRef();
      strips.push_back(sp);  // capacity was reserved
      // Swapping starts disabled, so each strip carries one pin; the destructor and MM_Enable
      // count on this pairing with swapEnabled.
      sp->SwapDisablePin();
    }
  } catch (const std::bad_alloc &) {
    // The destructor does not run when a constructor throws, so the strips gathered so far are
    // released here.
    ReleaseStrips();
    throw OutOfMemory();
  } catch (...) {
    ReleaseStrips();
    throw;
  }
}

ActualWA::ActualWA(const ActualWA &s)
    : ReadWriteWA(),
      type(s.type),
      width(s.width),
      height(s.height),
      bpp(s.bpp),
      stride(s.stride),
      rowsPerStrip(s.rowsPerStrip),
      xRes(s.xRes.load()),
      yRes(s.yRes.load()),
      swapEnabled(false) {
  try {
    // The source's lock is held only for the palette, which SetPaletteEntries may be changing on
    // another thread. It has to be left on the exception path too, since the vector assignment can
    // throw.
    EnterCriticalSection(&s.m_lock);
    try {
      palette = s.palette;
    } catch (...) {
      LeaveCriticalSection(&s.m_lock);
      throw;
    }
    LeaveCriticalSection(&s.m_lock);
    strips.reserve(s.strips.size());
    for (SharedPage *src : s.strips) {
      // The copy allocates no pages itself; it gets one strip from ShareOf for each strip of the
      // source, so both keep the same strip layout.
      SharedPage *sp = SharedPage::ShareOf(src);
      if (!sp) throw OutOfMemory();
      sp->AddRef();
      strips.push_back(sp);
      sp->SwapDisablePin();
    }
  } catch (const std::bad_alloc &) {
    ReleaseStrips();
    throw OutOfMemory();
  } catch (...) {
    ReleaseStrips();
    throw;
  }
}

// Puts the source's rows at row `first`, sharing whole strips where the layouts line up and
// copying the rest. With 10 rows per strip, first 20 and 25 source rows, strips 0 and 1 go to
// slots 2 and 3, and source rows 20 to 24 are copied to rows 40 to 44. Type and width must match
// and the rows must fit, as NewTallerWA ensures.
void ActualWA::TakeRows(const ActualWA &s, int first) {
  const bool aligned = s.rowsPerStrip == rowsPerStrip && first % rowsPerStrip == 0;
  std::vector<bool> shared(s.strips.size(), false);
  if (aligned) {
    for (std::size_t k = 0; k < s.strips.size(); ++k) {
      const long long row = static_cast<long long>(k) * rowsPerStrip;
      // only a full strip of the source on a full strip here: both pages are the same size
      if (row + rowsPerStrip > s.height || first + row + rowsPerStrip > height) continue;
      // The new strip is obtained before the old one is touched, so a failure leaves the slot with
      // a valid strip.
      SharedPage *sp = SharedPage::ShareOf(s.strips[k]);
      if (!sp) throw OutOfMemory();
      sp->AddRef();
      // Pins follow the strip in the slot: the incoming one gains a pin and the outgoing one loses
      // its own before it is released.
      if (!swapEnabled) sp->SwapDisablePin();
      SharedPage *&slot = strips[static_cast<std::size_t>((first + row) / rowsPerStrip)];
      if (!swapEnabled) slot->SwapDisableUnpin();
      slot->Release();
      slot = sp;
      shared[k] = true;
    }
  }
  // Opened only after the slots have been replaced, so neither access can hold a view of a strip
  // that was just released.
  CPtr<Access> src = s.GetReadAccess();
  Ptr<Access> dst = GetAccess();
  for (int y = 0; y < s.height; ++y) {
    if (aligned && shared[static_cast<std::size_t>(y / rowsPerStrip)]) continue;
    const BYTE *from = src->GetReadRow(y);
    BYTE *to = dst->GetWriteRow(first + y);
    if (!from || !to) throw OutOfMemory();
    std::memcpy(to, from, static_cast<std::size_t>(stride));
  }
}

ActualWA::~ActualWA() {
  // Takes back the pins that are held while swapping is disabled; with swapping enabled, MM_Enable
  // has already removed them.
  if (!swapEnabled)
    for (SharedPage *sp : strips) sp->SwapDisableUnpin();
  ReleaseStrips();
}

void ActualWA::ReleaseStrips() {
  for (SharedPage *sp : strips) sp->Release();
  strips.clear();
}

// Returns how many entries were copied, cut at the end of the palette: first 250 and count 20 of
// 256 entries give 6. Types without a palette give 0.
int ActualWA::GetPaletteEntries(WORD first, WORD count, PALETTEENTRY *out) const {
  if (!out) return 0;
  EnterCriticalSection(&m_lock);
  int n = 0;
  for (std::size_t i = first; n < count && i < palette.size(); ++i) out[n++] = palette[i];
  LeaveCriticalSection(&m_lock);
  return n;
}

// Only types 2 and 4 accept new entries; the ramps of types 1 and 8 stay fixed. Entries past the
// end are dropped, and the count stored is returned.
int ActualWA::SetPaletteEntries(WORD first, WORD count, const PALETTEENTRY *in) {
  if ((type != 2 && type != 4) || !in) return 0;
  EnterCriticalSection(&m_lock);
  int n = 0;
  for (std::size_t i = first; n < count && i < palette.size(); ++i) palette[i] = in[n++];
  LeaveCriticalSection(&m_lock);
  return n;
}

int ActualWA::SetXRes(int v) {
  EnterCriticalSection(&m_lock);
  int old = xRes.exchange(v);
  LeaveCriticalSection(&m_lock);
  return old;
}

int ActualWA::SetYRes(int v) {
  EnterCriticalSection(&m_lock);
  int old = yRes.exchange(v);
  LeaveCriticalSection(&m_lock);
  return old;
}

CPtr<ReadWA::Access> ActualWA::GetReadAccess() const {
  // ActualAccess serves both reading and writing and so holds a non-const pointer, hence the cast.
  ActualAccess *a = new ActualAccess(const_cast<ActualWA *>(this));
  if (!a) throw OutOfMemory();
  return CPtr<Access>(a);
}

Ptr<ReadWA::Access> ActualWA::GetAccess() {
  ActualAccess *a = new ActualAccess(this);
  if (!a) throw OutOfMemory();
  return Ptr<Access>(a);
}

// Rows within one strip are handed out in place; a range crossing strips, or flag bit 0, gets a
// buffer. With 10 rows per strip, rows 12 to 16 lie in strip 1, while rows 8 to 11 span strips 0
// and 1. Bit 1 makes the buffered band write its rows back; the direct band does not look at it.
Ptr<ReadWriteWA::Band> ActualWA::GetBand(int first, int count, WORD flags) {
  if (count <= 0 || first < 0 || static_cast<long long>(first) + count > height) throw BadParams();
  Band *band;
  if (!(flags & 1) && first / rowsPerStrip == (first + count - 1) / rowsPerStrip)
    band = new ActualBand1(this, first);
  else
    band = new ActualBand2(this, first, count, !(flags & 2));
  if (!band) throw OutOfMemory();
  return Ptr<Band>(band);
}

void ActualWA::MM_Using() const {
  for (SharedPage *sp : strips) sp->Using();
}

// Moves one pin on every strip per call without comparing with the current state, so it must be
// called only on a real change, or pins and swapEnabled stop matching.
void ActualWA::MM_Enable(bool enable) const {
  swapEnabled = enable;
  for (SharedPage *sp : strips) {
    if (enable) sp->SwapDisableUnpin();
    else sp->SwapDisablePin();
  }
}

// ---- ActualAccess -----------------------------------------------------------------------

ActualAccess::ActualAccess(ActualWA *wa)
    : m_wa(wa),
      m_strips(wa->strips.data()),
      m_type(wa->type),
      m_width(wa->width),
      m_height(wa->height),
      m_stride(wa->stride),
      m_rowsPerStrip(wa->rowsPerStrip) {
  // The reference keeps the work area alive, and with it the strip array that m_strips points
  // into.
  m_wa->AddRef();
}

ActualAccess::~ActualAccess() {
  // Views go before the work area, since releasing that may destroy the strips they came from.
  ReleaseView(m_write);
  ReleaseView(m_read);
  m_wa->Release();
}

// Brings the strip of row y into `view`, letting `other` go first; the rows in view follow.
// When the strip cannot be had, both views are let go and nothing is in view.
BYTE *ActualAccess::OpenStrip(int y, View &view, View &other, bool write) const {
  ReleaseView(other);
  // Row 23 with 10 rows per strip opens strip 2, puts rows 20 to 29 in view and returns the
  // address 3 strides in.
  int k = y / m_rowsPerStrip;
  View fresh;
  try {
    // The old view is kept until the new one is there. If opening throws, the empty range 0 to 0
    // makes the next row call open a strip again instead of using a released one.
    fresh = write ? m_strips[k]->WriteView() : m_strips[k]->ReadView();
  } catch (...) {
    ReleaseView(view);
    m_first = m_end = 0;
    throw;
  }
  ReleaseView(view);
  view = fresh;
  m_first = k * m_rowsPerStrip;
  // The range of the last strip is cut at the image height.
  m_end = static_cast<int>(std::min<long long>(static_cast<long long>(m_first) + m_rowsPerStrip, m_height));
  return view.memory + static_cast<std::size_t>(y - m_first) * static_cast<std::size_t>(m_stride);
}

// Stays on the strip already in view when it can, using a write view for reading as well, so
// reading back a row just written does not switch views. Row pointers must not be used after a
// call that opens another view.
const BYTE *ActualAccess::GetReadRow(int y) const {
  if (y >= m_first && y < m_end) {
    std::size_t offset = static_cast<std::size_t>(y - m_first) * static_cast<std::size_t>(m_stride);
    if (m_read.page) return m_read.memory + offset;
    if (m_write.page) return m_write.memory + offset;
  }
  if (y < 0 || y >= m_height) return nullptr;
  return OpenStrip(y, m_read, m_write, false);
}

BYTE *ActualAccess::GetWriteRow(int y) {
  // A read view of the same strip is not enough here; it is exchanged for a write view through
  // OpenStrip.
  if (y >= m_first && y < m_end && m_write.page)
    return m_write.memory + static_cast<std::size_t>(y - m_first) * static_cast<std::size_t>(m_stride);
  if (y < 0 || y >= m_height) return nullptr;
  return OpenStrip(y, m_write, m_read, true);
}

// Returns 1 in every case, so the result does not show whether the pixel exists. Outside the image
// the outputs are left untouched.
int ActualAccess::GetPixel(int x, int y, WORD *first, WORD *second, WORD *third) const {
  if (x < 0 || x >= m_width || y < 0 || y >= m_height) return 1;
  const BYTE *row = GetReadRow(y);
  WORD a = 0, b = 0, c = 0;
  bool colour = false;
  switch (m_type) {
    // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
    case 1: a = (row[x >> 3] >> (7 - (x & 7))) & 1; break;
    // Even x is the high half of the byte, odd x the low half.
    case 2: a = (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4); break;
    case 4:
    case 8: a = row[x]; break;
    case 32: a = static_cast<WORD>(row[2 * x] | (row[2 * x + 1] << 8)); break;
    // In memory the components lie in the order third, second, first, so `first` comes from the
    // last byte.
    case 16: {
      const BYTE *p = row + 3 * static_cast<std::size_t>(x);
      a = p[2], b = p[1], c = p[0];
      colour = true;
      break;
    }
    // Same component order as type 16, each being 16 bits with the low byte first.
    case 64: {
      const BYTE *p = row + 6 * static_cast<std::size_t>(x);
      c = static_cast<WORD>(p[0] | (p[1] << 8));
      b = static_cast<WORD>(p[2] | (p[3] << 8));
      a = static_cast<WORD>(p[4] | (p[5] << 8));
      colour = true;
      break;
    }
    default: return 1;
  }
  if (first) *first = a;
  // For single-value types, second and third keep whatever the caller had in them.
  if (colour) {
    if (second) *second = b;
    if (third) *third = c;
  }
  return 1;
}

// Mirrors GetPixel's layouts. Pixels outside the image are ignored, and the result is 1 there too.
int ActualAccess::SetPixel(int x, int y, WORD first, WORD second, WORD third) {
  if (x < 0 || x >= m_width || y < 0 || y >= m_height) return 1;
  BYTE *row = GetWriteRow(y);
  switch (m_type) {
    case 1: {
      BYTE bit = static_cast<BYTE>(0x80 >> (x & 7));
      // Any non-zero value sets the bit; the other seven pixels in the byte are kept.
      if (first) row[x >> 3] |= bit;
      else row[x >> 3] &= static_cast<BYTE>(~bit);
      break;
    }
    case 2: {
      BYTE &b = row[x >> 1];
      // Only the low 4 bits of the value are used, and the neighbouring pixel's half is preserved.
      if (x & 1) b = static_cast<BYTE>((b & 0xF0) | (first & 0x0F));
      else b = static_cast<BYTE>((b & 0x0F) | ((first & 0x0F) << 4));
      break;
    }
    case 4:
    case 8: row[x] = static_cast<BYTE>(first); break;
    case 32:
      row[2 * x] = static_cast<BYTE>(first);
      row[2 * x + 1] = static_cast<BYTE>(first >> 8);
      break;
    case 16: {
      BYTE *p = row + 3 * static_cast<std::size_t>(x);
      p[0] = static_cast<BYTE>(third);
      p[1] = static_cast<BYTE>(second);
      p[2] = static_cast<BYTE>(first);
      break;
    }
    case 64: {
      BYTE *p = row + 6 * static_cast<std::size_t>(x);
      p[0] = static_cast<BYTE>(third), p[1] = static_cast<BYTE>(third >> 8);
      p[2] = static_cast<BYTE>(second), p[3] = static_cast<BYTE>(second >> 8);
      p[4] = static_cast<BYTE>(first), p[5] = static_cast<BYTE>(first >> 8);
      break;
    }
    default: break;
  }
  return 1;
}

// ---- bands ------------------------------------------------------------------------------

ActualBand1::ActualBand1(ActualWA *wa, int first) : m_wa(wa) {
  int k = first / wa->rowsPerStrip;
  // Offset of the band's first row within its strip: row 12 with 10 rows per strip starts 2
  // strides in.
  m_offset = static_cast<std::size_t>(first - k * wa->rowsPerStrip) * static_cast<std::size_t>(wa->stride);
  // Opened before the reference is taken: if it throws, the destructor will not run and there is
  // no reference to undo.
  m_view = wa->strips[k]->WriteView();
  m_wa->AddRef();
}

ActualBand1::~ActualBand1() {
  // The view is let go first, because releasing the work area may destroy its strips.
  ReleaseView(m_view);
  m_wa->Release();
}

// Gathers rows from several strips into one contiguous buffer. GetBand has already checked the
// range, so GetReadRow does not return null here.
ActualBand2::ActualBand2(ActualWA *wa, int first, int count, bool readOnly)
    : m_wa(wa), m_first(first), m_count(count), m_readOnly(readOnly), m_buffer(nullptr) {
  std::size_t stride = static_cast<std::size_t>(wa->stride);
  m_buffer = static_cast<BYTE *>(std::malloc(static_cast<std::size_t>(count) * stride));
  if (!m_buffer) throw OutOfMemory();
  try {
    CPtr<ReadWA::Access> access = wa->GetReadAccess();
    for (int i = 0; i < count; ++i) std::memcpy(m_buffer + i * stride, access->GetReadRow(first + i), stride);
  } catch (...) {
    // A throwing constructor gets no destructor call, so the buffer is freed by hand; the
    // reference is taken only after this point.
    std::free(m_buffer);
    throw;
  }
  m_wa->AddRef();
}

// Changes reach the work area only now, when the band is destroyed. All its rows are written back,
// changed or not, so of two overlapping writable bands the one destroyed last wins.
ActualBand2::~ActualBand2() {
  if (!m_readOnly) {
    // An exception leaving a destructor would end the program, so it is stopped here.
    try {
      Ptr<ReadWA::Access> access = m_wa->GetAccess();
      std::size_t stride = static_cast<std::size_t>(m_wa->stride);
      for (int i = 0; i < m_count; ++i) std::memcpy(access->GetWriteRow(m_first + i), m_buffer + i * stride, stride);
    } catch (...) {
      // the rows that could not be written back are lost; the release goes on
    }
  }
  std::free(m_buffer);
  m_wa->Release();
}

// ---- WA ---------------------------------------------------------------------------------

WA::WA() : m_impl(nullptr), m_swapEnable(0), m_swapDisable(0) {}

// Shared by the constructors that make a new image. With addRef the caller starts out owning one
// reference; without it the count stays at zero.
void WA::Init(int type, int width, int height, const PALETTEENTRY *palette, bool addRef) {
  m_impl = nullptr;
  m_swapEnable = 0;
  m_swapDisable = 0;
  ActualWA *impl = new ActualWA(type, width, height, palette);
  if (!impl) throw OutOfMemory();
  impl->AddRef();
  m_impl = impl;
  if (addRef) AddRef();
}

WA::WA(int type, int width, int height, const char *planes, bool addRef) {
  PALETTEENTRY entries[256];
  const PALETTEENTRY *palette = nullptr;
  if ((type == 2 || type == 4) && planes) {
    int n = type == 2 ? 16 : 256;
    const BYTE *p = reinterpret_cast<const BYTE *>(planes);
    // The three planes are always 256 bytes apart, even when only 16 entries are used: entry 5
    // comes from bytes 5, 261 and 517. The local array suffices, as ActualWA copies the entries.
    for (int i = 0; i < n; ++i) entries[i] = PALETTEENTRY{p[i], p[256 + i], p[512 + i], 0};
    palette = entries;
  }
  Init(type, width, height, palette, addRef);
}

WA::WA(int type, int width, int height, const PALETTEENTRY *palette, bool addRef) {
  Init(type, width, height, palette, addRef);
}

// A literal nullptr would otherwise be ambiguous between the two pointer overloads.
WA::WA(int type, int width, int height, std::nullptr_t, bool addRef) {
  Init(type, width, height, static_cast<const PALETTEENTRY *>(nullptr), addRef);
}

// Copies the implementation through ActualWA's copy constructor. The enable and disable counts
// start at zero, whatever the source has.
WA::WA(const WA &source, bool addRef) : ReadWriteWA(), m_impl(nullptr), m_swapEnable(0), m_swapDisable(0) {
  if (!source.m_impl) throw BadParams();
  ActualWA *impl = new ActualWA(*source.m_impl);
  if (!impl) throw OutOfMemory();
  impl->AddRef();
  m_impl = impl;
  if (addRef) AddRef();
}

WA::~WA() {
  if (m_impl) m_impl->Release();
}

// Assignment changes nothing: the target keeps its own image, counts and references.
WA &WA::operator=(const WA &) { return *this; }

int WA::GetType() const { return m_impl->GetType(); }
int WA::GetW() const { return m_impl->GetW(); }
int WA::GetH() const { return m_impl->GetH(); }
int WA::GetBPP() const { return m_impl->GetBPP(); }
int WA::GetBPLine() const { return m_impl->GetBPLine(); }
int WA::GetPaletteSize() const { return m_impl->GetPaletteSize(); }
int WA::GetBandSize() const { return m_impl->GetBandSize(); }
int WA::GetXRes() const { return m_impl->GetXRes(); }
int WA::GetYRes() const { return m_impl->GetYRes(); }
int WA::GetPaletteEntries(WORD first, WORD count, PALETTEENTRY *out) const {
  return m_impl->GetPaletteEntries(first, count, out);
}
CPtr<ReadWA::Access> WA::GetReadAccess() const { return m_impl->GetReadAccess(); }
void WA::MM_Using() const { m_impl->MM_Using(); }
int WA::SetXRes(int v) { return m_impl->SetXRes(v); }
int WA::SetYRes(int v) { return m_impl->SetYRes(v); }
int WA::SetPaletteEntries(WORD first, WORD count, const PALETTEENTRY *in) {
  return m_impl->SetPaletteEntries(first, count, in);
}
Ptr<ReadWA::Access> WA::GetAccess() { return m_impl->GetAccess(); }
Ptr<ReadWriteWA::Band> WA::GetBand(int first, int count, WORD flags) { return m_impl->GetBand(first, count, flags); }

void WA::MM_Enable(bool enable) const { MM_DoEnable(m_impl, enable); }

// Swapping is on while m_swapEnable is above zero and m_swapDisable is zero. The four lock methods
// call MM_Enable only when that condition flips, as ActualWA's pins require, and hold the lock so
// that count and switch change together.
void WA::MM_LockEnable() {
  EnterCriticalSection(&m_lock);
  if (m_swapEnable++ == 0 && m_swapDisable == 0) MM_Enable(true);
  LeaveCriticalSection(&m_lock);
}

void WA::MM_UnlockEnable() {
  EnterCriticalSection(&m_lock);
  // The test for a positive count comes first, so a surplus unlock is ignored and the count never
  // goes negative.
  if (m_swapEnable > 0 && m_swapEnable-- == 1 && m_swapDisable == 0) MM_Enable(false);
  LeaveCriticalSection(&m_lock);
}

void WA::MM_LockDisable() {
  EnterCriticalSection(&m_lock);
  // A disable outranks any number of enables: after MM_LockEnable, MM_LockDisable turns swapping
  // off and MM_UnlockDisable turns it back on.
  if (m_swapDisable++ == 0 && m_swapEnable != 0) MM_Enable(false);
  LeaveCriticalSection(&m_lock);
}

void WA::MM_UnlockDisable() {
  EnterCriticalSection(&m_lock);
  // Only the last disable lock matters, and swapping returns only if an enable lock is still held.
  if (m_swapDisable > 0 && m_swapDisable-- == 1 && m_swapEnable != 0) MM_Enable(true);
  LeaveCriticalSection(&m_lock);
}

// Makes a work area of the source's type and width with its rows placed from `first` on. The
// caller receives it with one reference and must release it. The sum is 64-bit so that a large
// `first` cannot wrap past the check.
WA *NewTallerWA(const WA &source, int height, int first) {
  const ActualWA *s = WAImplAccess::Impl(source);
  if (!s || first < 0 || height <= 0 || static_cast<long long>(first) + s->height > height) throw BadParams();
  // a fresh work area of the size (its pages are made when first used), then the source's rows
  WA *wa = new WA(s->type, s->width, height, s->palette.empty() ? nullptr : s->palette.data(), true);
  try {
    ActualWA *impl = WAImplAccess::Impl(*wa);
    // The constructor sets 300 for both resolutions, so the source's values are carried over here.
    impl->xRes = s->xRes.load();
    impl->yRes = s->yRes.load();
    impl->TakeRows(*s, first);
  } catch (...) {
    // Drops the only reference, which deletes the half-filled work area.
    wa->Release();
    throw;
  }
  return wa;
}

}  // namespace ZkWA2000
