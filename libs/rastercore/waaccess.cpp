// The accessor classes WAPIX, WABAND and WADIB, and the rectangle copy.
#include "waimpl.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

using namespace ZkWA2000;

// ---- WAPIX ------------------------------------------------------------------------------

WAPIX::WAPIX(ReadWriteWA *wa, int writable) : m_writable(writable) {
  // Throwing on null here means that the calls below can use wa unchecked. A writable accessor
  // holds both accesses: GetPixel goes through m_read even then, while SetPixel needs m_write.
  if (!wa) throw BadParams();
  m_read = wa->GetReadAccess();
  if (writable) m_write = wa->GetAccess();
}

WAPIX::WAPIX(const WAPIX &o) : m_writable(o.m_writable), m_read(o.m_read), m_write(o.m_write) {}

WAPIX &WAPIX::operator=(const WAPIX &o) {
  m_writable = o.m_writable;
  m_read = o.m_read;
  m_write = o.m_write;
  return *this;
}

WAPIX::~WAPIX() {
  // The write access is let go before the read access, whatever order the members are declared in.
  m_write = Ptr<ReadWA::Access>();
  m_read = CPtr<ReadWA::Access>();
}

int WAPIX::GetPixel(int x, int y, unsigned short *a, unsigned short *b, unsigned short *c) const {
  if (!m_read) return 0;
  return m_read->GetPixel(x, y, a, b, c);
}

int WAPIX::SetPixel(int x, int y, unsigned short a, unsigned short b, unsigned short c) {
  if (!m_write) return 0;  // a reading accessor cannot write
  return m_write->SetPixel(x, y, a, b, c);
}

// Without write access the row comes from GetReadRow, and the const_cast only fits it to the
// return type. Callers must then treat the row as read only, because strips can share their pages
// with other work areas.
BYTE *WAPIX::GetAccessToRow(int y) {
  if (m_writable && m_write) return m_write->GetWriteRow(y);
  if (!m_read) return nullptr;
  return const_cast<BYTE *>(m_read->GetReadRow(y));
}

// ---- WABAND -----------------------------------------------------------------------------

WABAND::WABAND(ReadWriteWA *wa, int first, int count, unsigned short flags) {
  if (!wa) throw BadParams();
  m_band = wa->GetBand(first, count, flags);
}

WABAND::WABAND(const WABAND &o) : m_band(o.m_band) {}

WABAND &WABAND::operator=(const WABAND &o) {
  m_band = o.m_band;
  return *this;
}

WABAND::~WABAND() {}

BYTE *WABAND::GetAddress() const { return m_band ? m_band->GetAddress() : nullptr; }

// ---- WADIB ------------------------------------------------------------------------------

WADIB::WADIB(ReadWA *wa) : m_wa(wa) {
  // The check comes before AddRef, and a constructor that throws runs no destructor, so each
  // Release in ~WADIB has its matching AddRef.
  if (!wa) throw BadParams();
  m_wa->AddRef();
}

WADIB::WADIB(const WADIB &o) : m_wa(o.m_wa) { m_wa->AddRef(); }

WADIB &WADIB::operator=(const WADIB &o) {
  ReadWA *old = m_wa;
  // The new reference is taken before the old one is released, so that assigning a WADIB to
  // itself, or to another one on the same work area, can't drop the last reference in between.
  o.m_wa->AddRef();
  m_wa = o.m_wa;
  old->Release();
  return *this;
}

WADIB::~WADIB() { m_wa->Release(); }

int WADIB::GetDIBNum() const { return m_wa->GetDIBNum(); }

int WADIB::GetDIBNum(WA *wa) { return wa ? wa->GetDIBNum() : 0; }

BITMAPINFOHEADER *WADIB::SetDIB(int n, int, POINT &origin) { return m_wa->GetDIB(n, &origin); }

// ---- rectangle copy ---------------------------------------------------------------------

// The raster operation loops are compiled for AVX-512, AVX2 and the baseline, and the
// loader picks the one the processor runs (see waconv.cpp for the clang exception).
#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__) && !(defined(__clang__) && __clang_major__ < 16)
#define LV_ROP_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define LV_ROP_CLONES
#endif

namespace {

// Pixel 0 is the top bit of byte 0. For x = 10 this reads byte 1 and shifts it right by 5.
inline int Bit(const BYTE *row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

inline void PutBit(BYTE *row, int x, int v) {
  BYTE m = static_cast<BYTE>(0x80 >> (x & 7));
  if (v) row[x >> 3] |= m;
  else row[x >> 3] &= static_cast<BYTE>(~m);
}

// Applies the truth table to a word of bits at once: result bit = bit (d + 2 s) of rop.
template <int ROP, class T>
inline T RopWord(T d, T s) {
  // Each set bit of ROP adds one of the four d/s combinations. ROP 12 (8 + 4) gives (d & s) | (~d
  // & s), which is s, a plain copy; ROP 6 (4 + 2) gives exclusive or. The casts to T cut off the
  // upper bits that ~ sets when a BYTE is promoted to int.
  T r = 0;
  if (ROP & 1) r |= T(~d & ~s);
  if (ROP & 2) r |= T(d & ~s);
  if (ROP & 4) r |= T(~d & s);
  if (ROP & 8) r |= T(d & s);
  return r;
}

// One raster operation over n bytes, eight at a time: the operation is chosen once per run
// (RopBytesFor), so the loop holds no test of it.
template <int ROP>
LV_ROP_CLONES void RopBytes(BYTE *dst, const BYTE *src, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t d, s;
    // memcpy lets the words start at any address; dst and src need no alignment.
    std::memcpy(&d, dst + i, 8);
    std::memcpy(&s, src + i, 8);
    d = RopWord<ROP>(d, s);
    std::memcpy(dst + i, &d, 8);
  }
  // The last n % 8 bytes go through the same operation one at a time, so nothing past n is read or
  // written.
  for (; i < n; ++i) dst[i] = RopWord<ROP>(dst[i], src[i]);
}

typedef void (*RopBytesFn)(BYTE *, const BYTE *, std::size_t);

template <int... R>
constexpr std::array<RopBytesFn, sizeof...(R)> RopTable(std::integer_sequence<int, R...>) {
  return {RopBytes<R>...};
}

RopBytesFn RopBytesFor(int rop) {
  // One instantiation for each of the 16 truth tables, placed so that the index equals the
  // operation; the mask below keeps the index in range.
  static constexpr auto table = RopTable(std::make_integer_sequence<int, 16>{});
  return table[rop & 15];
}

// Copies a run of width pixels from src (pixel sx) to dst (pixel dx); the two do not overlap.
void CopyRun(int type, BYTE *dst, int dx, const BYTE *src, int sx, int width, int rop) {
  switch (type) {
    case 1:
      // With both runs starting on a byte boundary, whole bytes go first and the loop handles the
      // rest. A width of 21 gives 2 bytes and then pixels 16 to 20, set bit by bit so that the
      // destination bits after the run keep their values.
      if ((sx & 7) == 0 && (dx & 7) == 0) {
        if (rop == 12) std::memcpy(dst + (dx >> 3), src + (sx >> 3), static_cast<std::size_t>(width >> 3));
        else RopBytesFor(rop)(dst + (dx >> 3), src + (sx >> 3), static_cast<std::size_t>(width >> 3));
        for (int i = width & ~7; i < width; ++i) {
          int s = Bit(src, sx + i), d = Bit(dst, dx + i);
          // The table lookup of RopWord for a single bit: with rop 6, s = 1 and d = 0 give (6 >>
          // 2) & 1 = 1, while s = 1 and d = 1 give (6 >> 3) & 1 = 0.
          PutBit(dst, dx + i, rop == 12 ? s : (rop >> (d + 2 * s)) & 1);
        }
      } else {
        for (int i = 0; i < width; ++i) {
          int s = Bit(src, sx + i), d = Bit(dst, dx + i);
          PutBit(dst, dx + i, rop == 12 ? s : (rop >> (d + 2 * s)) & 1);
        }
      }
      break;
    // Two pixels to a byte, the left one in the high half. This type is copied as it is, whatever
    // rop says.
    case 2:
      if ((sx & 1) == 0 && (dx & 1) == 0) {
        std::memcpy(dst + (dx >> 1), src + (sx >> 1), static_cast<std::size_t>(width >> 1));
        if (width & 1) {
          // An odd width from an even start ends on a high half, so the low half, which belongs to
          // the next pixel, is kept. With dx = 2 and width = 5, bytes 1 and 2 are copied whole and
          // pixel 6 goes into byte 3.
          BYTE &d = dst[(dx + width - 1) >> 1];
          d = static_cast<BYTE>((d & 0x0F) | (src[(sx + width - 1) >> 1] & 0xF0));
        }
      } else {
        for (int i = 0; i < width; ++i) {
          int x = sx + i, y = dx + i;
          BYTE v = (x & 1) ? (src[x >> 1] & 0x0F) : (src[x >> 1] >> 4);
          BYTE &d = dst[y >> 1];
          if (y & 1) d = static_cast<BYTE>((d & 0xF0) | v);
          else d = static_cast<BYTE>((d & 0x0F) | (v << 4));
        }
      }
      break;
    case 4:
    case 8:
      if (rop == 12) {
        std::memcpy(dst + dx, src + sx, static_cast<std::size_t>(width));
      } else {
        RopBytesFor(rop)(dst + dx, src + sx, static_cast<std::size_t>(width));
      }
      break;
    // From here on rop is ignored. The offsets are widened before the multiplication so that they
    // can't overflow an int.
    case 32: std::memcpy(dst + 2 * static_cast<std::size_t>(dx), src + 2 * static_cast<std::size_t>(sx), 2 * static_cast<std::size_t>(width)); break;
    case 64: std::memcpy(dst + 6 * static_cast<std::size_t>(dx), src + 6 * static_cast<std::size_t>(sx), 6 * static_cast<std::size_t>(width)); break;
    default: std::memcpy(dst + 3 * static_cast<std::size_t>(dx), src + 3 * static_cast<std::size_t>(sx), 3 * static_cast<std::size_t>(width)); break;
  }
}

// Right and bottom edges are exclusive. Intersecting boxes that don't meet leaves r below l or b
// below t, which Empty also reports.
struct Box {
  long long l, t, r, b;
  bool Empty() const { return r <= l || b <= t; }
};

Box Intersect(const Box &a, const Box &c) {
  return Box{std::max(a.l, c.l), std::max(a.t, c.t), std::min(a.r, c.r), std::min(a.b, c.b)};
}

const ActualWA *Owner(const ReadWA::Access *a) {
  // Gives null for a null access or for one of another class; Copy then falls back to copying row
  // by row.
  const ActualAccess *aa = dynamic_cast<const ActualAccess *>(a);
  return aa ? aa->WorkArea() : nullptr;
}

}  // namespace

int ReadWriteWA::Copy(ReadWriteWA *dst, POINT dstPoint, const ReadWA *src, POINT srcPoint, int width, int height,
                      int rop) {
  // Unusable arguments and differing pixel types return 0; a copy that is clipped away entirely
  // returns 1.
  if (width <= 0 || height <= 0 || !dst || !src) return 0;
  int type = src->GetType();
  if (type != dst->GetType()) return 0;

  // The edges are computed in 64 bits because a point plus a width may exceed the range of int.
  Box s = Intersect(Box{srcPoint.x, srcPoint.y, static_cast<long long>(srcPoint.x) + width,
                        static_cast<long long>(srcPoint.y) + height},
                    Box{0, 0, src->GetW(), src->GetH()});
  Box d = Intersect(Box{dstPoint.x, dstPoint.y, static_cast<long long>(dstPoint.x) + width,
                        static_cast<long long>(dstPoint.y) + height},
                    Box{0, 0, dst->GetW(), dst->GetH()});
  long long ox = static_cast<long long>(dstPoint.x) - srcPoint.x, oy = static_cast<long long>(dstPoint.y) - srcPoint.y;
  // The clipped source is moved into destination coordinates, intersected, and moved back, so both
  // boxes end up the same size. With a source 100 wide, a destination 50 wide, source x -5,
  // destination x 30 and width 30: s is 0..25, d is 30..50, ox is 35, so d becomes 35..50 and s
  // becomes 0..15.
  d = Intersect(d, Box{s.l + ox, s.t + oy, s.r + ox, s.b + oy});
  if (d.Empty() || s.Empty()) return 1;
  s = Box{d.l - ox, d.t - oy, d.r - ox, d.b - oy};

  CPtr<ReadWA::Access> reader = src->GetReadAccess();
  Ptr<ReadWA::Access> writer = dst->GetAccess();
  const int w = static_cast<int>(d.r - d.l), h = static_cast<int>(d.b - d.t);
  const int sx = static_cast<int>(s.l), sy = static_cast<int>(s.t);
  const int dx = static_cast<int>(d.l), dy = static_cast<int>(d.t);

  const ActualWA *owner = Owner(reader.get());
  ActualWA *target = const_cast<ActualWA *>(Owner(writer.get()));
  // Compares the implementations behind the accesses, since two different handles may lead to one
  // work area.
  const bool same = owner && owner == target;
  if (!same) {
    // Whole rows without padding, copied as they are: a strip that the copy fills completely
    // from a strip of the same rows of the source shares the source's page instead (copied
    // only when one of the two is written later).
    const bool plain = rop == 12 || type == 16 || type == 32 || type == 64;
    const bool whole = owner && target && plain && dx == 0 && sx == 0 && w == target->width &&
                       w == owner->width && owner->stride == target->stride &&
                       static_cast<long long>(target->stride) * 8 == static_cast<long long>(w) * target->bpp &&
                       owner->rowsPerStrip == target->rowsPerStrip;
    const int per = whole ? target->rowsPerStrip : 1;
    for (int i = 0; i < h;) {
      // Both rows must start a strip. With 16 rows a strip, dy = 8 and sy = 24, the first 8 rows
      // are copied and sharing can begin at i = 8; with dy = 0 and sy = 8 the starts never
      // coincide.
      if (whole && (dy + i) % per == 0 && (sy + i) % per == 0) {
        const int rows = std::min(per, target->height - (dy + i));
        // The last strip of a work area may be shorter, so both strips must hold equally many
        // rows, all of them inside the copy. If AdoptPageOf declines, the strip's rows are copied
        // singly below.
        if (rows == std::min(per, owner->height - (sy + i)) && rows <= h - i &&
            target->strips[static_cast<std::size_t>((dy + i) / per)]->AdoptPageOf(
                owner->strips[static_cast<std::size_t>((sy + i) / per)])) {
          i += rows;
          continue;
        }
      }
      const BYTE *from = reader->GetReadRow(sy + i);
      BYTE *to = writer->GetWriteRow(dy + i);
      CopyRun(type, to, dx, from, sx, w, rop);
      ++i;
    }
    return 1;
  }

  // Source and destination lie in one work area: each source run goes through a buffer of
  // its own, and the rows are taken in the order that reads every source row before it is
  // overwritten.
  const int bpp = src->GetBPP();
  const long long firstByte = static_cast<long long>(sx) * bpp / 8;
  const long long endByte = (static_cast<long long>(sx + w) * bpp + 7) / 8;
  // The buffer starts at the byte holding pixel sx, so bufX is that pixel's place within it. For
  // 1-bit pixels with sx = 13 and w = 10, bytes 1 and 2 are buffered and bufX is 5.
  const int bufX = bpp < 8 ? static_cast<int>(sx - firstByte * 8 / bpp) : 0;
  std::vector<BYTE> buffer(static_cast<std::size_t>(endByte - firstByte));
  // Moving rows 0..9 to 2..11 from the top would overwrite row 2 before it is read, so a downward
  // move starts at the last row.
  const bool upwards = dy > sy;
  for (int n = 0; n < h; ++n) {
    int i = upwards ? h - 1 - n : n;
    const BYTE *from = reader->GetReadRow(sy + i);
    // The row is saved before the write row is opened, because CopyRun needs runs that don't
    // overlap and source and destination may be the same row.
    std::memcpy(buffer.data(), from + firstByte, buffer.size());
    BYTE *to = writer->GetWriteRow(dy + i);
    CopyRun(type, to, dx, buffer.data(), bufX, w, rop);
  }
  return 1;
}

// A null point stands for the top left corner, (0, 0).
int ReadWriteWA::Copy(ReadWriteWA &dst, POINT *dstPoint, const ReadWA &src, POINT *srcPoint, int width, int height,
                      int rop) {
  POINT zero{0, 0};
  return Copy(&dst, dstPoint ? *dstPoint : zero, &src, srcPoint ? *srcPoint : zero, width, height, rop);
}
