// Drawing shapes into masks through the platform's 2-D drawing (a bottom-up 8-bit DIB copy
// of the mask's rows), and the tables the shapes share.
#include <algorithm>
#include <cmath>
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
    for (int i = 0; i < 256; ++i) v[i] = (BYTE)std::lround(255.0 * std::sqrt(i / 255.0));
  }
};
const RootCurve kRoot;
}  // namespace

int Square(int i) { return kTables.squares[i + 127]; }
BYTE RootCurve(int v) { return kRoot.v[std::clamp(v, 0, 255)]; }

MaskDIB::MaskDIB(HDC memDC, WA *wa, int first, int count) : m_wa(wa), m_first(first), m_count(count) {
  WAINFO info;
  if (!FillWAInfo(wa, &info) || info.type != 8 || count <= 0) return;
  m_width = info.width;
  m_stride = info.bytesPerLine;
  m_info = static_cast<BITMAPINFO *>(AllocFixed(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD)));
  if (!m_info) return;
  BITMAPINFOHEADER &h = m_info->bmiHeader;
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = info.width;
  h.biHeight = count;
  h.biPlanes = 1;
  h.biBitCount = (WORD)info.bitsPerPixel;
  h.biCompression = BI_RGB;
  h.biSizeImage = (DWORD)((size_t)info.bytesPerLine * count);
  h.biClrUsed = h.biClrImportant = 1u << info.bitsPerPixel;
  for (int i = 0; i < 256; ++i) m_info->bmiColors[i] = RGBQUAD{(BYTE)i, (BYTE)i, (BYTE)i, 0};
  void *bits = nullptr;
  m_bitmap = CreateDIBSection(memDC, m_info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!m_bitmap || !bits) return;
  const int dibStride = (m_width + 3) & ~3;
  CPtr<ReadWA::Access> acc = wa->GetReadAccess();
  BYTE *dst = static_cast<BYTE *>(bits);
  for (int i = 0; i < count; ++i) std::memcpy(dst + (size_t)i * dibStride, acc->GetReadRow(first + i), (size_t)m_width);
  m_bits = dst;
}

MaskDIB::~MaskDIB() {
  if (m_bitmap) DeleteObject(m_bitmap);
  FreeFixed(m_info);
}

bool MaskDIB::WriteBack() {
  if (!m_bits) return false;
  GdiFlush();
  const int dibStride = (m_width + 3) & ~3;
  Ptr<ReadWA::Access> acc = m_wa->GetAccess();
  for (int i = 0; i < m_count; ++i)
    std::memcpy(acc->GetWriteRow(m_first + i), m_bits + (size_t)i * dibStride, (size_t)m_width);
  return true;
}

int DrawThroughDIBImpl(FRAGMENT *mask, int first, int count, bool (*fn)(HDC, int, void *), void *ctx) {
  if (!IsType(mask, FRGT_MASK)) return 0;
  WA *wa = AsMask(mask)->wa;
  WAINFO info;
  if (!FillWAInfo(wa, &info)) return 0;
  const int H = info.height;
  long long a = std::max<long long>(first, 0), b = std::min<long long>((long long)first + count, H);
  if (a >= b) return 1;  // the shape reaches no row of the mask
  first = (int)a;
  count = (int)(b - a);
  HDC display = nullptr, mem = nullptr;
  MaskDIB *dib = nullptr;
  int result = 0;
  try {
    display = CreateDC("display", nullptr, nullptr, nullptr);
    if (display) mem = CreateCompatibleDC(display);
    if (mem) {
      SetBkMode(mem, TRANSPARENT);
      dib = new MaskDIB(mem, wa, first, count);
      if (dib->Ok()) {
        HGDIOBJ old = SelectObject(mem, dib->Bitmap());
        SetWindowOrgEx(mem, 0, H - first - count, nullptr);
        bool drawn = fn(mem, H, ctx);
        SelectObject(mem, old);
        result = drawn && dib->WriteBack() ? 1 : 0;
      }
    }
  } catch (...) {
    result = 0;
  }
  delete dib;
  if (mem) DeleteDC(mem);
  if (display) DeleteDC(display);
  return result;
}

}  // namespace frg
