// Toolbar state files, images files and "IBV" icons as bytes (see tbfiles.h).
#include "tbfiles.h"

#include <climits>
#include <cstring>

namespace tbfile {

// ---- reader and writer ----------------------------------------------------------------------

bool Reader::Get8(uint8_t &v) {
  // A failed read is final: ok_ stays false and later reads fail as well, even if enough bytes are
  // left for them. Callers can therefore chain reads and test once.
  if (!ok_ || left_ < 1) return ok_ = false;
  v = p_[0];
  p_ += 1, left_ -= 1;
  return true;
}

bool Reader::Get16(uint16_t &v) {
  if (!ok_ || left_ < 2) return ok_ = false;
  // Low byte first: the bytes 34 12 give 0x1234.
  v = uint16_t(p_[0] | p_[1] << 8);
  p_ += 2, left_ -= 2;
  return true;
}

bool Reader::Get32(uint32_t &v) {
  if (!ok_ || left_ < 4) return ok_ = false;
  v = uint32_t(p_[0]) | uint32_t(p_[1]) << 8 | uint32_t(p_[2]) << 16 | uint32_t(p_[3]) << 24;
  p_ += 4, left_ -= 4;
  return true;
}

// The length prefix grows as needed: one byte, or FF and 16 bits, or FF FF FF and 32 bits. The
// bytes FF 2C 01 announce 300 characters.
bool Reader::GetString(std::string &s) {
  uint8_t b;
  uint32_t n;
  if (!Get8(b)) return false;
  n = b;
  if (b == 0xFF) {
    uint16_t w;
    if (!Get16(w)) return false;
    n = w;
    if (w == 0xFFFF && !Get32(n)) return false;
  }
  if (n > left_) return ok_ = false;  // a length beyond the file: nothing is allocated
  s.assign(reinterpret_cast<const char *>(p_), n);
  p_ += n, left_ -= n;
  return true;
}

void Put16(std::vector<uint8_t> &out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t> &out, uint32_t v) {
  for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
}

// Writes the shortest prefix that GetString reads back: 254 is the single byte FE, 255 becomes FF
// FF 00. A length of 65534 already takes the 32-bit form, so the 16-bit field never holds FFFE as
// a length.
void PutString(std::vector<uint8_t> &out, const std::string &s) {
  size_t n = s.size();
  if (n < 0xFF) {
    out.push_back(uint8_t(n));
  } else if (n < 0xFFFE) {
    out.push_back(0xFF);
    Put16(out, uint16_t(n));
  } else {
    out.push_back(0xFF);
    Put16(out, 0xFFFF);
    Put32(out, uint32_t(n));
  }
  out.insert(out.end(), s.begin(), s.end());
}

// ---- state file ----------------------------------------------------------------------------

bool ControlRecord::Rebuildable() const {
  // These are the classes whose fields ReadControlRecord and WriteControlRecord handle; a new
  // class must be added in all three places.
  return cls == "WND_COMBOBOX" || cls == "WND_MCOLOR" || cls == "WND_SCOMBOBOX";
}

// The class name decides which fields follow. After a failure c may be partly filled, so its
// contents count only when the result is true.
bool ReadControlRecord(Reader &r, ControlRecord &c) {
  if (!r.GetString(c.cls)) return false;
  if (c.cls == "WND_COMBOBOX") {
    uint16_t count;
    // The chain of || reads strictly from left to right, so the order here is the order in the
    // file.
    if (!r.Get32(c.style) || !r.Get32(c.exStyle) || !r.Get32(c.id) || !r.Get16(c.width) || !r.Get16(c.height) ||
        !r.Get16(count))
      return false;
    // A count of 0xFFFF says that no list was stored, which differs from a stored list with 0
    // entries.
    c.hasItems = count != 0xFFFF;
    if (c.hasItems) {
      if (count > r.Left()) return false;  // each text takes at least its length byte
      c.items.resize(count);
      for (auto &t : c.items)
        if (!r.GetString(t)) return false;
    }
    return r.Get16(c.selected) && r.Get32(c.horzExtent) && r.Get32(c.droppedWidth) && r.Get32(c.selFieldHeight);
  }
  if (c.cls == "WND_MCOLOR" || c.cls == "WND_SCOMBOBOX") return r.Get16(c.width) && r.Get16(c.height) && r.Get32(c.id);
  return true;  // "WND_UNKNOWN", "WND_EDIT" or a class nobody knows: no record follows
}

// Must write the same fields in the same order as ReadControlRecord, as the format has no field
// tags to recover by.
void WriteControlRecord(std::vector<uint8_t> &out, const ControlRecord &c) {
  PutString(out, c.cls);
  if (c.cls == "WND_COMBOBOX") {
    Put32(out, c.style);
    Put32(out, c.exStyle);
    Put32(out, c.id);
    Put16(out, c.width);
    Put16(out, c.height);
    // The count has 16 bits and 0xFFFF is taken, so a list can hold at most 65534 entries.
    Put16(out, c.hasItems ? uint16_t(c.items.size()) : 0xFFFF);
    if (c.hasItems)
      for (auto &t : c.items) PutString(out, t);
    Put16(out, c.selected);
    Put32(out, c.horzExtent);
    Put32(out, c.droppedWidth);
    Put32(out, c.selFieldHeight);
  } else if (c.cls == "WND_MCOLOR" || c.cls == "WND_SCOMBOBOX") {
    Put16(out, c.width);
    Put16(out, c.height);
    Put32(out, c.id);
  }
}

// Reads the header and then count items. On failure out may already hold the title and some items,
// unlike in ParseBmp and ParseIcon, which leave out untouched. Bytes after the last item are
// ignored.
bool ParseState(const uint8_t *data, size_t size, State &out) {
  Reader r(data, size);
  uint32_t count;
  out = State{};
  if (!r.GetString(out.title) || !r.Get32(count) || !r.Get16(out.buttonW) || !r.Get16(out.buttonH) ||
      !r.Get16(out.imageW) || !r.Get16(out.imageH))
    return false;
  // An item takes at least its id, its flag and a class name or style, image and text.
  if (count > r.Left() / 6) return false;
  // The check above bounds this allocation by the data: with 60 bytes left at most 10 items pass.
  out.items.reserve(count);
  for (uint32_t i = 0; i < count; i++) {
    Item it;
    uint8_t flag;
    if (!r.Get32(it.id) || !r.Get8(flag)) return false;
    // Any nonzero flag marks a control; WriteState writes 1.
    it.control = flag != 0;
    if (it.control) {
      if (!ReadControlRecord(r, it.ctl)) return false;
    } else if (!r.Get8(it.style) || !r.Get16(it.image) || !r.GetString(it.text)) {
      return false;
    }
    out.items.push_back(std::move(it));
  }
  return true;
}

// The mirror of ParseState; a change to the field order must be made in both.
std::vector<uint8_t> WriteState(const State &s) {
  std::vector<uint8_t> out;
  PutString(out, s.title);
  Put32(out, uint32_t(s.items.size()));
  Put16(out, s.buttonW);
  Put16(out, s.buttonH);
  Put16(out, s.imageW);
  Put16(out, s.imageH);
  for (auto &it : s.items) {
    Put32(out, it.id);
    out.push_back(it.control ? 1 : 0);
    if (it.control) {
      WriteControlRecord(out, it.ctl);
    } else {
      out.push_back(it.style);
      Put16(out, it.image);
      PutString(out, it.text);
    }
  }
  return out;
}

// ---- BMP ------------------------------------------------------------------------------------

namespace {
uint32_t Le32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
}  // namespace

// Accepts only uncompressed, bottom-up bitmaps with the 40-byte header. out is assigned at the
// very end, so a rejected file leaves it as it was.
bool ParseBmp(const uint8_t *data, size_t size, Dib &out) {
  if (size < 14 + 40 || Le16(data) != 0x4D42) return false;
  uint32_t fileSize = Le32(data + 2), offBits = Le32(data + 10);
  // The declared size may be smaller than the buffer but not larger; the later bounds are checked
  // against it.
  if (fileSize < 14 + 40 || fileSize > size) return false;
  const uint8_t *h = data + 14;
  if (Le32(h) != 40) return false;
  int32_t w = int32_t(Le32(h + 4)), ht = int32_t(Le32(h + 8));
  uint16_t planes = Le16(h + 12), bpp = Le16(h + 14);
  uint32_t compression = Le32(h + 16), clrUsed = Le32(h + 32);
  if (planes != 1 || compression != 0) return false;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  // A negative height, which marks rows stored top first, is refused along with empty and
  // oversized images.
  if (w <= 0 || ht <= 0 || w > kMaxBmpWidth || ht > kMaxBmpHeight) return false;
  // Below 16 bits per pixel the table has 2^bpp entries unless the header gives a smaller number:
  // 8 bits with 16 colours used means 16 entries, and the table ends at 54 + 64 = 118.
  uint32_t colors = bpp < 16 ? 1u << bpp : 0;
  if (colors && clrUsed && clrUsed < colors) colors = clrUsed;
  uint64_t tableEnd = 14 + 40 + uint64_t(colors) * 4;
  if (tableEnd > fileSize || offBits < tableEnd) return false;
  Dib d;
  d.width = w, d.height = ht, d.bpp = bpp;
  // The sums are done in 64 bits, so large header values can't wrap around and slip past the
  // check.
  uint64_t bytes = uint64_t(d.Stride()) * uint64_t(ht);
  if (uint64_t(offBits) + bytes > fileSize) return false;
  d.colors.resize(colors);
  // Masks off the fourth byte, which is reserved and not part of the colour.
  for (uint32_t i = 0; i < colors; i++) d.colors[i] = Le32(data + 54 + 4 * i) & 0xFFFFFF;
  d.bits.assign(data + offBits, data + offBits + bytes);
  out = std::move(d);
  return true;
}

// bits must already hold Stride() * height bytes with the bottom row first, since they are
// appended as they are.
std::vector<uint8_t> WriteBmp(const Dib &d) {
  std::vector<uint8_t> out;
  uint32_t table = uint32_t(d.colors.size()) * 4;
  uint32_t bytes = uint32_t(d.Stride()) * uint32_t(d.height);
  out.reserve(54 + table + bytes);
  out.push_back('B');
  out.push_back('M');
  Put32(out, 14 + 40 + table + bytes);
  Put16(out, 0);
  Put16(out, 0);
  // The pixels follow the table without a gap: with 256 colours they start at 54 + 1024 = 1078.
  Put32(out, 14 + 40 + table);
  Put32(out, 40);
  Put32(out, uint32_t(d.width));
  Put32(out, uint32_t(d.height));
  Put16(out, 1);
  Put16(out, uint16_t(d.bpp));
  Put32(out, 0);
  Put32(out, bytes);
  Put32(out, 0);
  Put32(out, 0);
  // Writing the real number lets ParseBmp restore a shortened table.
  Put32(out, uint32_t(d.colors.size()));
  Put32(out, 0);
  for (uint32_t c : d.colors) Put32(out, c & 0xFFFFFF);
  out.insert(out.end(), d.bits.begin(), d.bits.end());
  return out;
}

// ---- icons ----------------------------------------------------------------------------------

bool ParseIcon(const uint8_t *data, size_t size, IconImage &out) {
  if (!data || size < 6 + 16) return false;
  if (Le16(data + 2) != 1 || Le16(data + 4) == 0) return false;
  const uint8_t *e = data + 6;
  int w = e[0], h = e[1], n = e[2];
  uint32_t offset = Le32(e + 12);
  if (w == 0 || h == 0) return false;  // 256-pixel images are not tool icons
  // A count byte of 0 is taken as the full 16 colours.
  if (n == 0) n = 16;
  if (n > 16) return false;
  // Testing the offset first keeps the subtraction from wrapping; adding 40 to the offset might
  // overflow instead.
  if (offset > size || size - offset < 40) return false;
  const uint8_t *b = data + offset;
  if (Le32(b) != 40 || int32_t(Le32(b + 4)) != w || Le16(b + 12) != 1 || Le16(b + 14) != 4) return false;
  int32_t bh = int32_t(Le32(b + 8));
  if (bh != 2 * h && bh != h) return false;  // the header counts the mask rows too
  IconImage ic;
  ic.width = w, ic.height = h, ic.colorCount = n;
  uint64_t xorBytes = uint64_t(ic.XorStride()) * h, andBytes = uint64_t(ic.AndStride()) * h;
  // Header, colours, picture and mask must all be present, whichever height the header gave. For
  // 16 x 16 with 16 colours and strides of 8 and 4 bytes that is 40 + 64 + 128 + 32 = 264.
  uint64_t need = 40 + uint64_t(n) * 4 + xorBytes + andBytes;
  if (need > size - offset) return false;
  for (int i = 0; i < n; i++) ic.colors[i] = Le32(b + 40 + 4 * i) & 0xFFFFFF;
  const uint8_t *px = b + 40 + 4 * n;
  ic.xorBits.assign(px, px + xorBytes);
  ic.andBits.assign(px + xorBytes, px + xorBytes + andBytes);
  out = std::move(ic);
  return true;
}

// Rows are stored bottom first, so y = 0 is the last one. Each byte holds two pixels, the left one
// in the high half: 0x3A gives colour 3 for x = 0 and 10 for x = 1. x and y must lie inside the
// image.
uint32_t IconImage::Color(int x, int y) const {
  const uint8_t *row = xorBits.data() + size_t(height - 1 - y) * XorStride();
  int v = (x & 1) ? row[x / 2] & 15 : row[x / 2] >> 4;
  return colors[v];  // entries past colorCount are 0 (black)
}

bool IconImage::Transparent(int x, int y) const {
  const uint8_t *row = andBits.data() + size_t(height - 1 - y) * AndStride();
  // The leftmost pixel is the highest bit: x = 10 is bit 5 of the second byte.
  return (row[x / 8] >> (7 - x % 8)) & 1;
}

// Draws the icon over the colour face and finds the box around the pixels that differ from it.
Composed ComposeIcon(const IconImage &icon, uint32_t face) {
  Composed c;
  c.width = icon.width, c.height = icon.height;
  c.pixels.resize(size_t(c.width) * c.height);
  // Starts above any column, so the first differing pixel always sets it; if there is none, it
  // stays INT_MAX.
  c.left = INT_MAX;
  for (int y = 0; y < c.height; y++)
    for (int x = 0; x < c.width; x++) {
      // A transparent pixel stored as black comes out exactly as face; an opaque one keeps its own
      // colour. An opaque pixel that equals face counts as background for the box.
      uint32_t p = (icon.Transparent(x, y) ? face : 0) | icon.Color(x, y);
      c.pixels[size_t(y) * c.width + x] = p;
      if (p != face) {
        if (c.top < 0) c.top = y;
        if (x < c.left) c.left = x;
        if (x > c.right) c.right = x;
        // Rows are visited from top to bottom, so the last assignment is the lowest row.
        c.bottom = y;
      }
    }
  // Makes right and bottom exclusive: differing pixels in columns 2 to 13 give left 2 and right
  // 14, a width of 12.
  c.right++, c.bottom++;
  return c;
}

}  // namespace tbfile
