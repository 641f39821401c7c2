// The selection store (selstore.h): writer, checked reader, the global-memory file, selection
// files and the clipboard's mask payload.
#include "selstore.h"

#include <pixelhelp.h>
#include <smoothedge.h>
#include <textfrag.h>
#include <win/replacefile.h>

#include <cstring>
#include <memory>
#include <vector>

#include "lvex40doc.h"

using ZkWA2000::WA;

namespace {

// Six bytes including the closing zero, compared as raw bytes when a store is read.
const BYTE kSelSignature[6] = {'L', 'V', 'F', 'R', 'G', 0};

// Failed checks in the reader and writer end here as a thrown exception, so the code after a check
// can rely on it. The save, load and payload functions catch it; the store and record functions
// let it through.
[[noreturn]] void SelInvalid() { AfxThrowFileException(CFileException::invalidFile); }

// ---- little-endian fields

void SelPut(CFile *f, const void *p, UINT n) { f->Write(p, n); }
void SelPut8(CFile *f, int v) {
  BYTE b = BYTE(v);
  f->Write(&b, 1);
}
// Keeps the low 16 bits: -2 is stored as FE FF, which SelGetI16 reads back as -2 and SelGetU16 as
// 65534. The reader of each field must therefore use the matching signedness.
void SelPut16(CFile *f, int v) {
  BYTE b[2] = {BYTE(v), BYTE(unsigned(v) >> 8)};
  f->Write(b, 2);
}
void SelPut32(CFile *f, uint32_t v) {
  BYTE b[4] = {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
  f->Write(b, 4);
}

// A short read throws, so callers never work with a partly filled field.
void SelGet(CFile *f, void *p, UINT n) {
  if (f->Read(p, n) != n) SelInvalid();
}
int SelGet8(CFile *f) {
  BYTE b;
  SelGet(f, &b, 1);
  return b;
}
int SelGetI16(CFile *f) {
  BYTE b[2];
  SelGet(f, b, 2);
  return int16_t(uint16_t(b[0] | (b[1] << 8)));
}
int SelGetU16(CFile *f) {
  BYTE b[2];
  SelGet(f, b, 2);
  return b[0] | (b[1] << 8);
}
uint32_t SelGet32(CFile *f) {
  BYTE b[4];
  SelGet(f, b, 4);
  // Each byte is widened before its shift, since 0x80 or more shifted by 24 would not fit an int.
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// Bytes left to read; a count whose bytes cannot be there fails before anything is made.
ULONGLONG SelLeft(CFile *f) {
  // A position past the end gives 0 instead of a huge unsigned difference.
  ULONGLONG len = f->GetLength(), pos = f->GetPosition();
  return pos < len ? len - pos : 0;
}
void SelNeed(CFile *f, ULONGLONG bytes) {
  if (bytes > SelLeft(f)) SelInvalid();
}

// A fragment reference released unless handed on.
struct SelFrg {
  FRAGMENT *f = nullptr;
  ~SelFrg() {
    if (f) DeleteFragment(f);
  }
  // Empties the holder, so its destructor does not delete the fragment handed out.
  FRAGMENT *Take() {
    FRAGMENT *r = f;
    f = nullptr;
    return r;
  }
};

void SelPutRect(CFile *file, const LVRECT &r) {
  SelPut16(file, r.x);
  SelPut16(file, r.y);
  SelPut16(file, r.width);
  SelPut16(file, r.height);
}

// Always 50 bytes: five 16-bit numbers, eight single bytes and a 32-byte face name. SelGetFont
// reads them in the same order.
void SelPutFont(CFile *file, const LOGFONTA &lf) {
  SelPut16(file, lf.lfHeight);
  SelPut16(file, lf.lfWidth);
  SelPut16(file, lf.lfEscapement);
  SelPut16(file, lf.lfOrientation);
  SelPut16(file, lf.lfWeight);
  const BYTE b[8] = {lf.lfItalic,        lf.lfUnderline,     lf.lfStrikeOut, lf.lfCharSet,
                     lf.lfOutPrecision,  lf.lfClipPrecision, lf.lfQuality,   lf.lfPitchAndFamily};
  SelPut(file, b, 8);
  char face[32] = {};
  std::memcpy(face, lf.lfFaceName, std::min(sizeof face, sizeof lf.lfFaceName));
  SelPut(file, face, 32);
}

LOGFONTA SelGetFont(CFile *file) {
  LOGFONTA lf{};
  lf.lfHeight = SelGetI16(file);
  lf.lfWidth = SelGetI16(file);
  lf.lfEscapement = SelGetI16(file);
  lf.lfOrientation = SelGetI16(file);
  lf.lfWeight = SelGetI16(file);
  BYTE b[8];
  SelGet(file, b, 8);
  lf.lfItalic = b[0], lf.lfUnderline = b[1], lf.lfStrikeOut = b[2], lf.lfCharSet = b[3];
  lf.lfOutPrecision = b[4], lf.lfClipPrecision = b[5], lf.lfQuality = b[6], lf.lfPitchAndFamily = b[7];
  char face[32];
  SelGet(file, face, 32);
  std::memcpy(lf.lfFaceName, face, std::min(sizeof face, sizeof lf.lfFaceName));
  // The 32 bytes read may hold no zero, so the name is ended here.
  lf.lfFaceName[sizeof lf.lfFaceName - 1] = 0;
  return lf;
}

// Writes the position, a 40-byte Windows bitmap header, the palette and then the rows from row 0
// on. Nothing marks where a part begins, so the order and sizes must match the newer layout in
// SelReadMask.
void SelWriteMask(CFile *file, FRAGMENT *f) {
  LVRECT r{};
  GetMaskRect(f, &r);
  WA *wa = GetMaskWA(f);
  if (!wa) SelInvalid();
  wa->Release();  // the fragment keeps it alive
  const int w = wa->GetW(), h = wa->GetH(), bits = wa->GetBPP();
  if (w <= 0 || h <= 0 || (bits != 1 && bits != 4 && bits != 8 && bits != 24)) SelInvalid();
  // Palette entries by depth: 2 for 1 bit, 16 for 4, 256 for 8 and none for 24.
  const int n = bits <= 8 ? 1 << bits : 0;
  auto *mr = reinterpret_cast<FRGMASKREC *>(f);
  SelPut16(file, mr->x);
  SelPut16(file, mr->y);
  SelPut32(file, 40);
  SelPut32(file, uint32_t(w));
  SelPut32(file, uint32_t(h));
  SelPut16(file, 1);
  SelPut16(file, bits);
  for (int i = 0; i < 4; ++i) SelPut32(file, 0);  // compression, image size, resolutions
  SelPut32(file, uint32_t(n));
  SelPut32(file, uint32_t(n));
  if (n) {
    std::vector<PALETTEENTRY> pal(n);
    int have = wa->GetPaletteSize() > 0 ? wa->GetPaletteEntries(0, WORD(n), pal.data()) : 0;
    std::vector<BYTE> out(size_t(n) * 4, 0);
    for (int i = 0; i < n; ++i) {
      // Type 8 and images without a palette get an even ramp from 0 to 255; with 16 entries the
      // step is 17. Entries are stored blue, green, red, zero, and n is at least 2, so the
      // division is sound.
      if (have && wa->GetType() != 8) {
        out[4 * i] = pal[i].peBlue, out[4 * i + 1] = pal[i].peGreen, out[4 * i + 2] = pal[i].peRed;
      } else {
        BYTE v = BYTE(i * 255 / (n - 1));  // the grey ramp
        out[4 * i] = out[4 * i + 1] = out[4 * i + 2] = v;
      }
    }
    SelPut(file, out.data(), UINT(out.size()));
  }
  // Rows are padded to four bytes: 10 pixels at 8 bits give (80 + 31) / 32 = 3 words, so 12 bytes.
  // The reader uses the same rule.
  const size_t stride = ((size_t(w) * bits + 31) / 32) * 4;
  // The work area's lines may be shorter or longer than the stored ones. Copying the smaller
  // length stays inside both, and any bytes left over are zeros from the row's start value.
  const size_t have = std::min(stride, size_t(wa->GetBPLine()));
  std::vector<BYTE> row(stride, 0);
  auto acc = wa->GetReadAccess();
  for (int y = 0; y < h; ++y) {
    const BYTE *src = acc->GetReadRow(y);
    if (!src) SelInvalid();
    std::memcpy(row.data(), src, have);
    SelPut(file, row.data(), UINT(stride));
  }
}

// Both layouts start with the position and end up as an 8-bit mask. The older one has a 16-bit
// size and one bit per pixel, the newer one a bitmap header and one byte per pixel.
FRAGMENT *SelReadMask(SelectionStore *s) {
  CFile *file = s->file;
  const int x = SelGetI16(file), y = SelGetI16(file);
  if (s->olderLayout) {
    const int w = SelGetI16(file), h = SelGetI16(file);
    if (w <= 0 || h <= 0) SelInvalid();
    const size_t stride = ((size_t(w) + 31) / 32) * 4;
    // Checked before the work area is made, so a wrong size in the file fails without taking the
    // memory for it.
    SelNeed(file, ULONGLONG(stride) * ULONGLONG(h));
    WA *wa = NewWorkArea(8, w, h, nullptr);
    if (!wa) SelInvalid();
    // Takes a reference of its own, so the first one can be released at once and a throw further
    // down still frees the work area.
    ZkWA2000::Ptr<WA> keep(wa);
    wa->Release();
    std::vector<BYTE> bits(stride);
    {
      // The access ends with this block, before the work area is made into a mask.
      auto acc = wa->GetAccess();
      for (int i = 0; i < h; ++i) {
        std::fill(bits.begin(), bits.end(), 0);
        SelGet(file, bits.data(), UINT(stride));
        BYTE *row = acc->GetWriteRow(i);
        if (!row) SelInvalid();
        ExpandMaskBitRow(bits.data(), row, w);
      }
    }
    FRAGMENT *m = CreateMaskUsingWA(wa, x, y);
    if (!m) SelInvalid();
    return m;
  }
  const uint32_t size = SelGet32(file);
  const int32_t w = int32_t(SelGet32(file)), h = int32_t(SelGet32(file));
  SelGetU16(file);  // planes
  const int bits = SelGetU16(file);
  for (int i = 0; i < 4; ++i) SelGet32(file);
  const uint32_t used = SelGet32(file);
  SelGet32(file);
  // Sizes are read as signed numbers, so a negative height, or one of 2^31 and more, is refused
  // here with the zero sizes.
  if (size != 40 || bits != 8 || w <= 0 || h <= 0 || used > 256) SelInvalid();
  const size_t stride = ((size_t(w) * 8 + 31) / 32) * 4;
  // Summed in 64 bits so the product cannot wrap: 256 palette entries and 5 rows of 12 bytes need
  // 1024 + 60 = 1084 bytes.
  SelNeed(file, ULONGLONG(used) * 4 + ULONGLONG(stride) * ULONGLONG(h));
  WA *wa = NewWorkArea(8, w, h, nullptr);
  if (!wa) SelInvalid();
  ZkWA2000::Ptr<WA> keep(wa);
  wa->Release();
  // The palette is skipped, because the pixel bytes themselves are taken as the mask values.
  file->Seek(LONGLONG(used) * 4, CFile::current);
  std::vector<BYTE> row(stride);
  {
    auto acc = wa->GetAccess();
    for (int i = 0; i < h; ++i) {
      SelGet(file, row.data(), UINT(stride));
      BYTE *dst = acc->GetWriteRow(i);
      if (dst) std::memcpy(dst, row.data(), size_t(w));
    }
  }
  FRAGMENT *m = CreateMaskUsingWA(wa, x, y);
  if (!m) SelInvalid();
  return m;
}

// Reads a count and then, for each item, its record followed by its mode byte. Items may be
// combined fragments themselves, so this and ReadFragmentRecord call each other.
FRAGMENT *SelReadCombined(SelectionStore *s, int inverted) {
  CFile *file = s->file;
  const int n = SelGetU16(file);
  SelNeed(file, ULONGLONG(n) * 3);  // each item at least a type, an inverted flag and its mode
  // Counts the combined fragments open at one time, not their total, and so bounds the recursion.
  // A throw leaves it raised; ReadSelectionStore sets it back to 0.
  if (++s->depth > SELSTORE_MAX_DEPTH) SelInvalid();
  SelFrg c;
  c.f = CreateComplexFrg(0, nullptr);
  if (!c.f) SelInvalid();
  for (int i = 0; i < n; ++i) {
    // Lives for one pass, so this reference to the item is dropped after the adding and also when
    // a check throws.
    SelFrg item;
    ReadFragmentRecord(s, &item.f);
    const int mode = SelGet8(file);
    if (!item.f || !AddToComplexFrg(c.f, item.f, mode)) SelInvalid();
  }
  --s->depth;
  SetFrgInversion(c.f, inverted);
  return c.Take();
}

}  // namespace

// The highest bit is the leftmost pixel: the byte A0 gives 255, 0, 255 and leaves the next five
// alone. Clear bits write nothing, so the row must hold zeros beforehand.
void ExpandMaskBitRow(const BYTE *bits, BYTE *row, int width) {
  for (int i = 0; i < width; ++i)
    if (bits[i / 8] & (0x80 >> (i % 8))) row[i] = 255;
}

SelectionStore::SelectionStore(CFile *f) : file(f) {
  std::memcpy(signature, kSelSignature, 6);
  if (!f) SelInvalid();
}

// The layout is signature, 16-bit version and one fragment record. Failures are thrown, and what
// was written by then stays in the file.
void WriteSelectionStore(SelectionStore *store, FRAGMENT *f) {
  if (!store || !store->file) SelInvalid();
  SelPut(store->file, store->signature, 6);
  SelPut16(store->file, store->version);
  WriteFragmentRecord(store, f);
  store->file->Flush();
}

void ReadSelectionStore(SelectionStore *store, FRAGMENT **out) {
  if (!store || !store->file || !out) SelInvalid();
  BYTE sig[6];
  if (store->file->Read(sig, 6) != 6 || std::memcmp(sig, kSelSignature, 6) != 0) SelInvalid();
  store->version = WORD(SelGetU16(store->file));
  // Version 768 selects the older mask layout; every other value is read as the newer one.
  store->olderLayout = store->version == 768;
  store->depth = 0;
  ReadFragmentRecord(store, out);
}

// A record is a type byte, an inversion byte and a body that depends on the type. No length is
// stored, so a reader cannot skip a body: a change here needs the same change in
// ReadFragmentRecord.
void WriteFragmentRecord(SelectionStore *store, FRAGMENT *f) {
  CFile *file = store->file;
  const int type = GetFragmentType(f);
  if (type < 0 || type > 7) SelInvalid();
  SelPut8(file, type);
  SelPut8(file, IsFrgInverted(f) & 0xFF);
  LVRECT r{};
  switch (type) {
    case FRGT_RECT:
    case FRGT_ELLIPSE:
      GetFragmentBoundRect(f, &r);
      SelPutRect(file, r);
      break;
    case FRGT_POLYGON: {
      const int n = GetPolygonFrgSize(f);
      const POINT *p = GetPolygonFrgArray(f);
      SelPut16(file, p ? n : n);
      SelPut16(file, GetPolygonFrgFillMode(f));
      if (p)
        for (int i = 0; i < n; ++i) {
          SelPut16(file, p[i].x);
          SelPut16(file, p[i].y);
        }
      break;
    }
    case FRGT_TEXT: {
      LOGFONTA lf{};
      if (!GetTextFrgFont(f, &lf)) SelInvalid();
      GetFragmentBoundRect(f, &r);
      // A negative length counts as no text. The extra byte keeps the buffer ended by a zero.
      const int len = std::max(0, GetTextFrgTextLength(f));
      std::vector<char> text(size_t(len) + 1, 0);
      if (len) GetTextFrgText(f, text.data(), len + 1);
      SelPut16(file, r.x);
      SelPut16(file, r.y);
      SelPutFont(file, lf);
      // The length leaves out the closing zero written after the text: "abc" is stored as 3, the
      // three letters and a 0.
      SelPut16(file, len);
      SelPut(file, text.data(), UINT(len));
      SelPut8(file, 0);
      break;
    }
    case FRGT_LINE: {
      POINT a{}, b{};
      GetLineBeginPoint(f, &a);
      GetLineEndPoint(f, &b);
      SelPut16(file, a.x);
      SelPut16(file, a.y);
      SelPut16(file, b.x);
      SelPut16(file, b.y);
      SelPut16(file, GetLineWidth(f));
      SelPut16(file, GetLineStyle(f));
      break;
    }
    case FRGT_MASK: SelWriteMask(file, f); break;
    case FRGT_COMBINED: {
      const int n = GetComplexFrgItemNum(f);
      SelPut16(file, n);
      for (int i = 0; i < n; ++i) {
        FRGITEM it{};
        if (!GetComplexFrgItem(f, i, &it) || !it.item) SelInvalid();
        // Deletes the item's reference at the end of each pass, also when writing the nested
        // record throws.
        SelFrg hold;
        hold.f = it.item;
        WriteFragmentRecord(store, it.item);
        // The mode follows the item's record, which is where SelReadCombined expects it.
        SelPut8(file, it.table);
      }
      break;
    }
    default: break;  // empty: no body
  }
}

// The caller's pointer is set only when the whole record was read and its fragment made; on a
// throw it keeps its value.
void ReadFragmentRecord(SelectionStore *store, FRAGMENT **out) {
  CFile *file = store->file;
  const int type = SelGet8(file);
  const int inv = SelGet8(file);
  FRAGMENT *f = nullptr;
  switch (type) {
    case FRGT_RECT:
    case FRGT_ELLIPSE: {
      LVRECT r;
      r.x = SelGetI16(file), r.y = SelGetI16(file), r.width = SelGetI16(file), r.height = SelGetI16(file);
      f = type == FRGT_RECT ? CreateRectFrg(&r, inv) : CreateEllipticFrg(&r, inv);
      break;
    }
    case FRGT_POLYGON: {
      const int n = SelGetU16(file), mode = SelGetU16(file);
      // Each point takes four bytes, so the count is held against the bytes left before the vector
      // is made.
      SelNeed(file, ULONGLONG(n) * 4);
      std::vector<POINT> pts(static_cast<size_t>(n));
      for (POINT &p : pts) p.x = SelGetI16(file), p.y = SelGetI16(file);
      f = CreatePolygonFrg(n ? pts.data() : nullptr, n, mode, inv);
      break;
    }
    case FRGT_TEXT: {
      const int x = SelGetI16(file), y = SelGetI16(file);
      LOGFONTA lf = SelGetFont(file);
      const int len = SelGetU16(file);
      SelNeed(file, ULONGLONG(len) + 1);
      // One zeroed byte more than the text, so it is ended whatever the stored terminator holds.
      std::vector<char> text(static_cast<size_t>(len) + 1, 0);
      SelGet(file, text.data(), UINT(len));
      SelGet8(file);  // the terminator
      f = CreateTextFrg(x, y, &lf, text.data(), inv);
      if (f) {
        // The writer stored the corner of the text's bounds, so the new fragment is put at that
        // same point.
        POINT o{x, y};
        SetFragmentOriginPoint(f, &o);
      }
      break;
    }
    case FRGT_LINE: {
      // Declarators are initialised from left to right, which keeps the fields in file order. As
      // arguments of one call, the reads could run in another order.
      const int x1 = SelGetI16(file), y1 = SelGetI16(file), x2 = SelGetI16(file), y2 = SelGetI16(file);
      const int w = SelGetU16(file), style = SelGetU16(file);
      f = CreateLineFrg(x1, y1, x2, y2, w, style, inv);
      break;
    }
    case FRGT_MASK:
      f = SelReadMask(store);
      // SelReadMask is not told about the inversion, so it is set afterwards; the other kinds get
      // it while they are made.
      if (inv) SetFrgInversion(f, inv);
      break;
    case FRGT_EMPTY: f = CreateEmptyFrg(inv); break;
    case FRGT_COMBINED: f = SelReadCombined(store, inv); break;
    default: SelInvalid();  // an unknown type is an invalid store, not an empty result
  }
  if (!f) SelInvalid();
  *out = f;
}

// ---------------------------------------------------------------------------------------
// the global-memory file

HGlobalMemFile::HGlobalMemFile(UINT growBytes, UINT flags) : m_grow(growBytes ? growBytes : 1024), m_flags(flags) {}

HGlobalMemFile::~HGlobalMemFile() {
  // Frees a block this file allocated; an attached one is only unlocked.
  if (m_block) Close();
  m_grow = 0, m_pos = 0, m_capacity = 0, m_size = 0;
}

// The block stays the caller's, and it stays locked until Detach or Close. When it is null or
// cannot be locked, the file is left closed and empty.
void HGlobalMemFile::Attach(HGLOBAL block, SIZE_T size) {
  Close();
  if (!block) return;
  BYTE *p = static_cast<BYTE *>(GlobalLock(block));
  if (!p) return;
  m_block = block;
  m_data = p;
  m_capacity = GlobalSize(block);
  // A size larger than the block is cut down, so reads stay inside it.
  m_size = std::min(size, m_capacity);
  m_pos = 0;
  m_owned = FALSE;
}

// Unlocks the block and forgets it without freeing it, so freeing a block the file had allocated
// becomes the caller's task.
HGLOBAL HGlobalMemFile::Detach() {
  HGLOBAL b = m_block;
  if (b && m_data) GlobalUnlock(b);
  m_block = nullptr, m_data = nullptr, m_capacity = m_size = m_pos = 0, m_owned = FALSE;
  return b;
}

void HGlobalMemFile::Close() {
  // Both values are read first because Detach clears them.
  HGLOBAL b = m_block;
  BOOL owned = m_owned;
  Detach();
  if (b && owned) GlobalFree(b);
}

void HGlobalMemFile::Grow(SIZE_T need) {
  if (need <= m_capacity) return;
  // Rounds up to whole steps: 1025 bytes with a step of 512 give 3 * 512 = 1536.
  SIZE_T cap = ((need + m_grow - 1) / m_grow) * m_grow;
  if (!m_block) {
    HGLOBAL b = GlobalAlloc(m_flags, cap);
    BYTE *p = b ? static_cast<BYTE *>(GlobalLock(b)) : nullptr;
    if (!p) {
      if (b) GlobalFree(b);
      AfxThrowMemoryException();
    }
    m_block = b, m_data = p, m_owned = TRUE;
  } else {
    // The block is unlocked so that it can move, and m_data is fetched again afterwards. Pointers
    // into the old data do not survive a call to Grow.
    GlobalUnlock(m_block);
    HGLOBAL b = GlobalReAlloc(m_block, cap, m_flags | GMEM_MOVEABLE);
    if (!b) {
      m_data = static_cast<BYTE *>(GlobalLock(m_block));  // the old block stays
      AfxThrowMemoryException();
    }
    m_block = b;
    m_data = static_cast<BYTE *>(GlobalLock(b));
    if (!m_data) AfxThrowMemoryException();
  }
  // GlobalSize may answer more than was asked for. The length of the file is kept apart in m_size.
  m_capacity = GlobalSize(m_block);
}

// Near the end it returns fewer bytes than asked, and 0 at the end; SelGet turns that into an
// exception.
UINT HGlobalMemFile::Read(void *buffer, UINT count) {
  if (m_pos >= m_size || !count) return 0;
  SIZE_T n = std::min<SIZE_T>(count, m_size - m_pos);
  std::memcpy(buffer, m_data + m_pos, n);
  m_pos += n;
  return UINT(n);
}

void HGlobalMemFile::Write(const void *buffer, UINT count) {
  if (!count) return;
  // Must come before the copy, since it may replace m_data.
  Grow(m_pos + count);
  std::memcpy(m_data + m_pos, buffer, count);
  m_pos += count;
  // Overwriting inside the file does not shorten it: 4 bytes written at 10 in a file of 100 leave
  // the size at 100.
  m_size = std::max(m_size, m_pos);
}

ULONGLONG HGlobalMemFile::Seek(LONGLONG offset, UINT from) {
  LONGLONG base = from == CFile::begin ? 0 : from == CFile::current ? LONGLONG(m_pos) : LONGLONG(m_size);
  LONGLONG to = base + offset;
  // Landing exactly on the end is allowed, but not beyond it.
  if (to < 0 || ULONGLONG(to) > m_size) AfxThrowFileException(CFileException::badSeek);
  m_pos = SIZE_T(to);
  return m_pos;
}

// Shrinking keeps the block and pulls the position back to the new end; growing leaves the
// position where it is.
void HGlobalMemFile::SetLength(ULONGLONG length) {
  Grow(SIZE_T(length));
  m_size = SIZE_T(length);
  if (m_pos > m_size) m_pos = m_size;
}

// ---------------------------------------------------------------------------------------
// selection files and the clipboard payload

int SaveSelectionToFile(FRAGMENT *f, const char *path) {
  if (!f || !path) return 0;
  // a new file beside the old one, which it replaces only when whole
  LvReplaceFile out;
  if (!out.Begin(path)) return 0;
  try {
    {
      CFile file(out.TempPath(), CFile::modeCreate | CFile::modeWrite);
      SelectionStore s(&file);
      WriteSelectionStore(&s, f);
      // Closed by hand so that an error on closing is caught below and Commit is not reached. The
      // old file is then not replaced.
      file.Close();
    }
    return out.Commit() ? 1 : 0;
  } catch (CException *e) {
    // MFC exceptions are thrown as pointers and have to be deleted by whoever catches them.
    e->Delete();
  } catch (...) {
  }
  return 0;
}

// Status becomes 1 on success and 2 on failure. A failure, a null path included, is recorded and
// shown here, and the caller gets null.
FRAGMENT *LoadSelectionFromFile(const char *path, int *status) {
  FRAGMENT *f = nullptr;
  try {
    if (!path) SelInvalid();
    CFile file(path, CFile::modeRead);
    SelectionStore s(&file);
    ReadSelectionStore(&s, &f);
    file.Close();
    if (status) *status = 1;
    return f;
  } catch (CException *e) {
    e->Delete();
  } catch (...) {
  }
  // The fragment is set once reading has succeeded, so this matters when closing the file throws
  // after that.
  if (f) DeleteFragment(f);
  DocHost()->RecordError(126, "storeSel", 696, nullptr);
  DocHost()->ShowErrorState();
  if (status) *status = 2;
  return nullptr;
}

// The block holds width and height as 16-bit numbers and then a selection store. The caller owns
// the block it gets; on failure the file's destructor frees what was allocated.
HGLOBAL MakeMaskPayload(FRAGMENT *selection, int width, int height) {
  FRAGMENT *whole = nullptr;
  try {
    HGlobalMemFile file(512, GMEM_SHARE | GMEM_MOVEABLE | GMEM_ZEROINIT);
    SelPut16(&file, width);
    SelPut16(&file, height);
    // No selection means everything, written as an inverted empty fragment. It is remembered in
    // whole, so that only this one is deleted and never the caller's.
    if (!selection) selection = whole = CreateEmptyFrg(1);
    SelectionStore s(&file);
    WriteSelectionStore(&s, selection);
    if (whole) DeleteFragment(whole);
    return file.Detach();
  } catch (CException *e) {
    e->Delete();
  } catch (...) {
  }
  if (whole) DeleteFragment(whole);
  return nullptr;
}

// The block is only borrowed and stays the caller's on every path. The failure code is 0 when a
// fragment is returned.
FRAGMENT *ReadMaskPayloadBlock(HGLOBAL block, int *width, int *height, int *failLine) {
  HGlobalMemFile file(1024);
  file.Attach(block, block ? GlobalSize(block) : 0);
  if (!block || !GlobalSize(block) || file.GetLength() == 0) {
    if (failLine) *failLine = 1935;
    return nullptr;
  }
  FRAGMENT *f = nullptr;
  int line = 0;
  try {
    const int w = SelGetU16(&file), h = SelGetU16(&file);
    SelectionStore s(&file);
    ReadSelectionStore(&s, &f);
    // Stored only after the whole selection was read, so a bad block leaves the caller's sizes as
    // they were.
    if (width) *width = w;
    if (height) *height = h;
    if (!f) line = 1964;
  } catch (CException *e) {
    e->Delete();
    line = 1957;
  } catch (...) {
    line = 1957;
  }
  file.Detach();
  if (line && f) DeleteFragment(f), f = nullptr;
  if (failLine) *failLine = line;
  return f;
}
