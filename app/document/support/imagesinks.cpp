// The reading sink, the two writing sources and CreateWA (declarations in imagesinks.h).
#include "imagesinks.h"

#include <algorithm>
#include <cstring>

using ZkWA2000::WA;

ZkWA2000::WA *CreateWA(int type, int width, int height, const PALETTEENTRY *palette) {
  try {
    // Both kinds of failure, a null from new and an exception from the constructor, reach the
    // caller as null, so one test is enough.
    return new WA(type, width, height, palette, true);  // null when the allocator has nothing
  } catch (...) {
    return nullptr;
  }
}

// The type is a code and not a bit count: 2 means 4 bits, 16 means 24 and 32 means 16. The answer
// 0 marks an unknown type, which WATypeRowBytes passes on.
int WATypeRowBits(int type) {
  switch (type) {
    case 1: return 1;
    case 2: return 4;
    case 4: case 8: return 8;
    case 16: return 24;
    case 32: return 16;
    case 64: return 48;
  }
  return 0;
}

int64_t WATypeRowBytes(int type, int width) {
  const int bits = WATypeRowBits(type);
  if (!bits || width < 1) return 0;
  // Rows are padded to whole 32-bit words: 5 pixels of type 16 are 120 bits, which gives 4 words
  // or 16 bytes. The product is taken in 64 bits because a large width times 48 does not fit an
  // int.
  return (int64_t(width) * bits + 31) / 32 * 4;
}

namespace {

bool IsWideType(int type) { return type == 32 || type == 64; }

}  // namespace

// ---- the reading sink

CReadFileWA::~CReadFileWA() {
  // Each access is let go before the work area it was obtained from is released.
  m_imageAccess = {};
  m_transAccess = {};
  if (m_image) m_image->Release();
  if (m_trans) m_trans->Release();
}

ZkWA2000::WA *CReadFileWA::TakeImage() {
  m_imageAccess = {};
  WA *wa = m_image;
  // Clearing the pointer keeps the destructor from releasing what the caller now owns. A later
  // PutRow would find no image and make a new one.
  m_image = nullptr;
  return wa;
}

ZkWA2000::WA *CReadFileWA::TakeTransparency() {
  m_transAccess = {};
  WA *wa = m_trans;
  m_trans = nullptr;
  return wa;
}

int CReadFileWA::SetSize(int, int, int width, int height) {
  // Once either work area exists the size is fixed, since both share it. Repeating the same size
  // is still answered with 0. Before that any value is stored, and PutRow and PutAlphaRow refuse
  // the unusable ones.
  if (m_image || m_trans) return width == m_width && height == m_height ? 0 : 1;
  m_width = width;
  m_height = height;
  return 0;
}

int CReadFileWA::SetType(int, int, int type) {
  if (m_image) return type == m_type ? 0 : 1;
  // the transparency's layout follows the type: it may not change under it either
  if (m_trans && IsWideType(type) != IsWideType(m_type)) return 1;
  m_type = type;
  return 0;
}

int CReadFileWA::SetPalette(int, int, const PALETTEENTRY *entries, int count) {
  if (count < 0 || (count > 0 && !entries)) return 1;
  // The table holds 256 entries, so a longer palette is cut and not refused.
  const size_t n = size_t(std::min(count, 256));
  // With the image made, the palette is only compared: the same leading entries, or none at all,
  // are accepted.
  if (m_image) return !n || memcmp(m_palette, entries, n * sizeof(PALETTEENTRY)) == 0 ? 0 : 1;
  if (n) memcpy(m_palette, entries, n * sizeof(PALETTEENTRY));
  return 0;
}

int CReadFileWA::SetResolution(int, int, int x, int y) {
  m_xres = x;
  m_yres = y;
  return 0;
}

int CReadFileWA::PutRow(int, int, int row, const void *data) {
  if (!m_image) {
    const int64_t bytes = WATypeRowBytes(m_type, m_width);
    // Zero bytes covers an unknown type as well as a width below 1. The upper limit is there
    // because m_rowBytes is an int.
    if (!bytes || bytes > INT32_MAX || m_height < 1) return 1;
    WA *wa = CreateWA(m_type, m_width, m_height, m_palette);
    if (!wa) return 1;
    m_imageAccess = wa->GetAccess();
    if (!m_imageAccess) {
      wa->Release();
      return 1;
    }
    // Stored only once the access is there, so a non-null m_image means that m_imageAccess can be
    // used. After a failure above, the next row tries again.
    m_image = wa;
    m_rowBytes = int(bytes);
  }
  // Tested after the work area is made: a first row with a bad index or no data is refused, yet it
  // fixes the geometry.
  if (!data || row < 0 || row >= m_height) return 1;
  BYTE *dst = m_imageAccess->GetWriteRow(row);
  if (!dst) return 1;
  // Copies the padded length, so data must hold all of it: 16 bytes for 5 pixels of type 16, not
  // 15.
  memcpy(dst, data, size_t(m_rowBytes));
  return 0;
}

int CReadFileWA::PutAlphaRow(int, int, int row, const void *data) {
  if (!m_trans) {
    const int64_t bytes = WATypeRowBytes(8, m_width);
    if (!bytes || bytes > INT32_MAX || m_height < 1) return 1;
    WA *wa = CreateWA(8, m_width, m_height, nullptr);
    if (!wa) return 1;
    m_transAccess = wa->GetAccess();
    if (!m_transAccess) {
      wa->Release();
      return 1;
    }
    // As in PutRow, the pointer is set only together with a working access. The transparency can
    // come before the image, and from then on SetSize refuses another size.
    m_trans = wa;
    m_transRowBytes = int(bytes);
  }
  if (!data || row < 0 || row >= m_height) return 1;
  BYTE *dst = m_transAccess->GetWriteRow(row);
  if (!dst) return 1;
  const BYTE *src = static_cast<const BYTE *>(data);
  if (IsWideType(m_type)) {
    // A value of 0x1234 lies in memory as 34 12, so the odd byte 12 is kept. The source row must
    // hold two bytes a pixel here.
    for (int x = 0; x < m_width; ++x) dst[x] = src[2 * x + 1];  // the high byte of each pair
  } else {
    // the library hands over width bytes: the row's padding stays as it is
    memcpy(dst, src, size_t(m_width));
  }
  return 0;
}

// ---- the writing source over a work area and its transparency

CWriteFileWA::CWriteFileWA(ZkWA2000::WA *image, ZkWA2000::WA *transparency) {
  // The members stay null, and the operations that would need the image test for that and answer
  // 1.
  if (!image) return;
  image->AddRef();
  m_image = image;
  m_imageAccess = image->GetReadAccess();
  // a transparency is 8 bits a pixel over the whole image, or it is not used
  if (transparency && transparency->GetBPP() == 8 && transparency->GetW() >= image->GetW() &&
      transparency->GetH() >= image->GetH()) {
    // A transparency larger than the image is accepted too: the rows are read by the image's width
    // and height, so the surplus is never reached.
    transparency->AddRef();
    m_trans = transparency;
    m_transAccess = transparency->GetReadAccess();
  }
}

CWriteFileWA::~CWriteFileWA() {
  m_imageAccess = {};
  m_transAccess = {};
  if (m_image) m_image->Release();
  if (m_trans) m_trans->Release();
}

int CWriteFileWA::GetImageCount(int *count) {
  if (!m_image) return 1;
  if (count) *count = 1;
  return 0;
}

int CWriteFileWA::SelectImage(int, int *flag) {
  if (!m_image) return 1;
  if (flag) *flag = 1;
  return 0;
}

int CWriteFileWA::GetSize(int, int, int *width, int *height) {
  if (!m_image) return 1;
  if (width) *width = m_image->GetW();
  if (height) *height = m_image->GetH();
  return 0;
}

int CWriteFileWA::GetType(int, int, int *type) {
  if (!m_image) return 1;
  if (type) *type = m_image->GetType();
  return 0;
}

int CWriteFileWA::GetPalette(int, int, PALETTEENTRY *entries) {
  if (!m_image) return 1;
  const int type = m_image->GetType();
  // These types have no palette: the answer is success and the caller's entries stay as they were.
  if (type == 16 || type == 32 || type == 64 || !entries) return 0;
  // 1, 4 or 8 bits a pixel ask for 2, 16 or 256 entries, and the caller's array must have room for
  // them.
  m_image->GetPaletteEntries(0, WORD(1u << m_image->GetBPP()), entries);
  return 0;
}

int CWriteFileWA::GetResolution(int, int, int *x, int *y) {
  if (!m_image) return 1;
  if (x) *x = m_image->GetXRes();
  if (y) *y = m_image->GetYRes();
  return 0;
}

int CWriteFileWA::GetRow(int, int, int row, void *data) {
  if (!m_image || !m_imageAccess || !data || row < 0 || row >= m_image->GetH()) return 1;
  const BYTE *src = m_imageAccess->GetReadRow(row);
  if (!src) return 1;
  memcpy(data, src, size_t(m_image->GetBPLine()));
  return 0;
}

int CWriteFileWA::GetAlphaRow(int, int, int row, void *data) {
  // The image's height is the limit; the constructor took only a transparency at least that high.
  if (!m_image || !m_trans || !m_transAccess || !data || row < 0 || row >= m_image->GetH()) return 1;
  const BYTE *src = m_transAccess->GetReadRow(row);
  if (!src) return 1;
  const int width = m_image->GetW();
  if (IsWideType(m_image->GetType())) {
    BYTE *dst = static_cast<BYTE *>(data);
    for (int x = 0; x < width; ++x) {  // little-endian: the value times 257 (255 gives 65535)
      dst[2 * x] = src[x];
      dst[2 * x + 1] = src[x];
    }
  } else {
    memcpy(data, src, size_t(width));  // the library's rows are width bytes long
  }
  return 0;
}

// Also 0 when the constructor turned the transparency down for its depth or size.
int CWriteFileWA::HasAlpha(int, int) { return m_image && m_trans ? 1 : 0; }

// ---- the source over an attached work area

CWriteWA::~CWriteWA() { Detach(); }

void CWriteWA::Detach() {
  m_access = {};
  if (m_wa) m_wa->Release();
  m_wa = nullptr;
}

int CWriteWA::Attach(ZkWA2000::WA *wa) {
  if (!wa) return 1;
  // The new reference is taken before Detach drops the old one. If the same work area is attached
  // again and this object holds its last reference, the other order would free it before use.
  wa->AddRef();
  Detach();
  m_wa = wa;
  m_access = wa->GetReadAccess();
  m_type = wa->GetType();
  m_width = wa->GetW();
  m_height = wa->GetH();
  m_rowBytes = wa->GetBPLine();
  m_xres = wa->GetXRes();
  m_yres = wa->GetYRes();
  // Wipes the palette of an earlier attachment; types 16 and 64 fill in nothing afterwards.
  memset(m_palette, 0, sizeof(m_palette));
  if (m_type == 1 || m_type == 2 || m_type == 4) {
    wa->GetPaletteEntries(0, WORD(1u << wa->GetBPP()), m_palette);
  } else if (m_type == 8 || m_type == 32) {
    for (int i = 0; i < 256; ++i) m_palette[i] = {BYTE(i), BYTE(i), BYTE(i), 0};
  }
  return 0;
}

int CWriteWA::GetImageCount(int *count) {
  if (!m_wa) return 1;
  if (count) *count = 1;
  return 0;
}

int CWriteWA::SelectImage(int, int *flag) {
  if (!m_wa) return 1;
  if (flag) *flag = 1;
  return 0;
}

int CWriteWA::GetSize(int, int, int *width, int *height) {
  if (!m_wa) return 1;
  if (width) *width = m_width;
  if (height) *height = m_height;
  return 0;
}

int CWriteWA::GetType(int, int, int *type) {
  if (!m_wa) return 1;
  if (type) *type = m_type;
  return 0;
}

int CWriteWA::GetPalette(int, int, PALETTEENTRY *entries) {
  if (!m_wa) return 1;
  if (!entries) return 0;
  const int bits = m_type == 1 ? 1 : m_type == 2 ? 4 : m_type == 4 || m_type == 8 ? 8 : 0;
  // The shift multiplies the entry size by 2^bits: type 2 copies 4 << 4 = 64 bytes, which is 16
  // entries. Type 32 has a stored grey ramp but gets bits = 0 here, so nothing is copied.
  if (bits) memcpy(entries, m_palette, sizeof(PALETTEENTRY) << bits);
  return 0;
}

int CWriteWA::GetResolution(int, int, int *x, int *y) {
  if (!m_wa) return 1;
  if (x) *x = m_xres;
  if (y) *y = m_yres;
  return 0;
}

int CWriteWA::GetRow(int, int, int row, void *data) {
  if (!m_wa || !m_access || !data || row < 0 || row >= m_height) return 1;
  const BYTE *src = m_access->GetReadRow(row);
  if (!src) return 1;
  // The length was taken in Attach and includes the padding of the row, so the caller's buffer
  // must be that long.
  memcpy(data, src, size_t(m_rowBytes));
  return 0;
}
