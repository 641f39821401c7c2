// Drawing shapes into masks through the platform's 2-D drawing (a bottom-up 8-bit DIB copy
// of the mask's rows), and the tables the shapes share.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "fraginternal.h"

using namespace ZkWA2000;

namespace frg {

namespace {
struct Tables {
  int squares[255];
  Tables() {
    for (int i = -127; i <= 127; ++i) squares[i + 127] = i * i;
  }
};
const Tables kTables;

struct RootCurve {
  BYTE v[256];
  RootCurve() {
    // The curve lifts the low values and keeps both ends: 0 stays 0, 64 becomes 128, 255 stays
    // 255.
    for (int i = 0; i < 256; ++i) v[i] = (BYTE)std::lround(255.0 * std::sqrt(i / 255.0));
  }
};
const RootCurve kRoot;
}  // namespace

// The argument must lie in -127 .. 127, as the index is not checked; RootCurve below clamps its
// own.
int Square(int i) { return kTables.squares[i + 127]; }
BYTE RootCurve(int v) { return kRoot.v[std::clamp(v, 0, 255)]; }

MaskDIB::MaskDIB(HDC memDC, WA *wa, int first, int count, int col0, int cols, bool copyIn)
    : m_wa(wa), m_first(first), m_count(count), m_col0(col0) {
  WAINFO info;
  if (!FillWAInfo(wa, &info) || info.type != 8 || count <= 0) return;
  // A negative column count selects the full width and overrides col0.
  if (cols < 0) {
    m_col0 = 0;
    cols = info.width;
  }
  if (m_col0 < 0 || cols <= 0 || (long long)m_col0 + cols > info.width || first < 0 ||
      (long long)first + count > info.height)
    return;
  m_width = cols;
  m_info = static_cast<BITMAPINFO *>(AllocFixed(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD)));
  if (!m_info) return;
  const int dibStride = (m_width + 3) & ~3;
  BITMAPINFOHEADER &h = m_info->bmiHeader;
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = m_width;
  // A positive height makes the DIB bottom-up, so buffer row 0, which holds mask row first, is the
  // lowest line for GDI. The callers' window origin accounts for this flip.
  h.biHeight = count;
  h.biPlanes = 1;
  h.biBitCount = (WORD)info.bitsPerPixel;
  h.biCompression = BI_RGB;
  h.biSizeImage = (DWORD)((size_t)dibStride * count);
  h.biClrUsed = h.biClrImportant = 1u << info.bitsPerPixel;
  // The palette maps index i to grey i, so a byte in the buffer is directly a mask value.
  for (int i = 0; i < 256; ++i) m_info->bmiColors[i] = RGBQUAD{(BYTE)i, (BYTE)i, (BYTE)i, 0};
  void *bits = nullptr;
  m_bitmap = CreateDIBSection(memDC, m_info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!m_bitmap || !bits) return;
  BYTE *dst = static_cast<BYTE *>(bits);
  // Without copyIn the mask's pixels stay out of the buffer, and WritePainted can then take each
  // non-zero byte as painted.
  if (copyIn) {
    CPtr<ReadWA::Access> acc = wa->GetReadAccess();
    for (int i = 0; i < count; ++i)
      std::memcpy(dst + (size_t)i * dibStride, acc->GetReadRow(first + i) + m_col0, (size_t)m_width);
  }
  // Set last: both write functions answer false while m_bits is null, so a half-built object
  // cannot change the mask.
  m_bits = dst;
}

MaskDIB::~MaskDIB() {
  if (m_bitmap) DeleteObject(m_bitmap);
  FreeFixed(m_info);
}

bool MaskDIB::WriteBack() {
  if (!m_bits) return false;
  // GDI may still hold batched drawing calls; without the flush the bytes could be read before the
  // shape is in them.
  GdiFlush();
  const int dibStride = (m_width + 3) & ~3;
  Ptr<ReadWA::Access> acc = m_wa->GetAccess();
  for (int i = 0; i < m_count; ++i)
    std::memcpy(acc->GetWriteRow(m_first + i) + m_col0, m_bits + (size_t)i * dibStride, (size_t)m_width);
  return true;
}

namespace {
// The first non-zero byte of [p, end), or end.
const BYTE *NextSet(const BYTE *p, const BYTE *end) {
  // Single bytes are tested up to an 8-byte boundary, then whole words are skipped, and the last
  // loop finds the exact byte inside the word that stopped the skipping.
  while (p < end && ((uintptr_t)p & 7)) {
    if (*p) return p;
    ++p;
  }
  while (end - p >= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    if (w) break;
    p += 8;
  }
  while (p < end && !*p) ++p;
  return p;
}
const BYTE *NextClear(const BYTE *p, const BYTE *end) {
  while (p < end && ((uintptr_t)p & 7)) {
    if (!*p) return p;
    ++p;
  }
  while (end - p >= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    // Only words of all 255 are skipped. Other non-zero bytes end the fast loop and are passed one
    // by one, so the answer is still the first zero.
    if (w != ~0ull) break;
    p += 8;
  }
  while (p < end && *p) ++p;
  return p;
}
}  // namespace

bool MaskDIB::WritePainted(BYTE value) {
  if (!m_bits) return false;
  GdiFlush();
  const int dibStride = (m_width + 3) & ~3;
  Ptr<ReadWA::Access> acc = m_wa->GetAccess();
  for (int i = 0; i < m_count; ++i) {
    const BYTE *row = m_bits + (size_t)i * dibStride, *end = row + m_width;
    BYTE *out = nullptr;
    for (const BYTE *p = NextSet(row, end); p < end;) {
      const BYTE *q = NextClear(p, end);
      // Write access to a row is requested only once a painted run is found in it; rows the shape
      // misses are not touched.
      if (!out) out = acc->GetWriteRow(m_first + i) + m_col0;
      // The painted grey is irrelevant, only non-zero counts: a row 0 0 7 9 0 with value 255 sets
      // columns 2 and 3 to 255 and leaves the others as they were.
      std::memset(out + (p - row), value, (size_t)(q - p));
      p = NextSet(q, end);
    }
  }
  return true;
}

namespace {

struct Contexts {
  HDC display = nullptr, mem = nullptr;
  Contexts() {
    display = CreateDC("display", nullptr, nullptr, nullptr);
    if (display) mem = CreateCompatibleDC(display);
    // With a transparent background the gaps of styled pens, hatches and text leave the pixels
    // below alone.
    if (mem) SetBkMode(mem, TRANSPARENT);
  }
  ~Contexts() {
    if (mem) DeleteDC(mem);
    if (display) DeleteDC(display);
  }
};

}  // namespace

int DrawThroughDIBImpl(FRAGMENT *mask, int first, int count, bool (*fn)(HDC, int, void *), void *ctx) {
  if (!IsType(mask, FRGT_MASK)) return 0;
  WA *wa = AsMask(mask)->wa;
  WAINFO info;
  if (!FillWAInfo(wa, &info)) return 0;
  const int H = info.height;
  // The requested rows are cut to the mask in 64 bits, so first + count cannot overflow.
  long long a = std::max<long long>(first, 0), b = std::min<long long>((long long)first + count, H);
  if (a >= b) return 1;  // the shape reaches no row of the mask
  first = (int)a;
  count = (int)(b - a);
  try {
    Contexts dc;
    if (!dc.mem) return 0;
    MaskDIB dib(dc.mem, wa, first, count);
    if (!dib.Ok()) return 0;
    HGDIOBJ old = SelectObject(dc.mem, dib.Bitmap());
    SetWindowOrgEx(dc.mem, 0, H - first - count, nullptr);
    bool drawn = fn(dc.mem, H, ctx);
    // The bitmap has to leave the context before the MaskDIB destructor deletes it, since GDI does
    // not delete a selected bitmap.
    SelectObject(dc.mem, old);
    // If the callback fails nothing is copied back and the mask keeps its old pixels.
    return drawn && dib.WriteBack() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

// Like DrawThroughDIBImpl, but only the given box is held in the DIB, the callback paints on a
// buffer without the mask's pixels, and whatever it paints becomes value in the mask. The box must
// enclose the shape, because parts outside it are clipped.
int PaintThroughDIBImpl(FRAGMENT *mask, long long left, long long top, long long right, long long bottom, BYTE value,
                        bool (*fn)(HDC, int, void *), void *ctx) {
  if (!IsType(mask, FRGT_MASK)) return 0;
  WA *wa = AsMask(mask)->wa;
  WAINFO info;
  if (!FillWAInfo(wa, &info)) return 0;
  const int W = info.width, H = info.height;
  left = std::max<long long>(left, 0);
  top = std::max<long long>(top, 0);
  right = std::min<long long>(right, W);
  bottom = std::min<long long>(bottom, H);
  if (left >= right || top >= bottom) return 1;  // nothing of the mask is reached
  try {
    Contexts dc;
    if (!dc.mem) return 0;
    MaskDIB dib(dc.mem, wa, (int)top, (int)(bottom - top), (int)left, (int)(right - left), false);
    if (!dib.Ok()) return 0;
    HGDIOBJ old = SelectObject(dc.mem, dib.Bitmap());
    // The same mapping as for full rows, with logical x equal to the mask column, so a callback
    // needs no knowledge of the box.
    SetWindowOrgEx(dc.mem, (int)left, (int)(H - bottom), nullptr);
    bool drawn = fn(dc.mem, H, ctx);
    SelectObject(dc.mem, old);
    return drawn && dib.WritePainted(value) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace frg
