// Encoders of the TIFF writer: none, modified Huffman, T.4 with EOLs,
// PackBits and LZW, and the horizontal predictor.
#include <algorithm>
#include <cstring>

#include "../tiffcommon/FaxCodes.h"
#include "WriterCore.h"

namespace tiffwr {

[[noreturn]] void Raise(int code) { throw WriterError{code}; }

size_t Encoder::EncodeBlock(const uint8_t *src, uint8_t *dst, size_t rowBytes, uint32_t pixels,
                            uint32_t rows, size_t space) {
  size_t total = 0;
  for (uint32_t r = 0; r < rows; ++r) {
    size_t n = EncodeRow(src + r * rowBytes, dst + total, rowBytes, pixels, space - total);
    total += n;
  }
  return total;
}

namespace {

class NoneEncoder : public Encoder {
public:
  size_t EncodeRow(const uint8_t *src, uint8_t *dst, size_t rowBytes, uint32_t, size_t space) override {
    if (rowBytes > space) Raise(kOutputError);
    std::memcpy(dst, src, rowBytes);
    return rowBytes;
  }
};

// ---- modified Huffman and T.4 ----

struct FaxCodeTable {
  faxcodes::Code white[41 + 64], black[41 + 64];  // 0..63 terminating, then make-ups by run / 64
  FaxCodeTable() {
    for (const faxcodes::Code &c : faxcodes::WhiteCodes()) Slot(white, c) = c;
    for (const faxcodes::Code &c : faxcodes::BlackCodes()) Slot(black, c) = c;
  }
  static faxcodes::Code &Slot(faxcodes::Code *t, const faxcodes::Code &c) {
    return c.run < 64 ? t[c.run] : t[63 + c.run / 64];
  }
};
const FaxCodeTable &FaxTable() {
  static const FaxCodeTable t;
  return t;
}

// Most significant bit first into a bounded destination.
class BitOut {
public:
  BitOut(uint8_t *dst, size_t space) : dst_(dst), space_(space) {}
  void Put(uint32_t code, unsigned len) {
    acc_ = (acc_ << len) | code;
    n_ += len;
    while (n_ >= 8) {
      n_ -= 8;
      Byte(uint8_t(acc_ >> n_));
    }
  }
  void Align() {
    if (n_) Put(0, 8 - n_);
  }
  size_t Length() const { return len_; }

private:
  void Byte(uint8_t b) {
    // A row that does not fit is an output error, never a shortened row.
    if (len_ >= space_) Raise(kOutputError);
    dst_[len_++] = b;
  }
  uint8_t *dst_;
  size_t space_, len_ = 0;
  uint64_t acc_ = 0;
  unsigned n_ = 0;
};

void PutRun(BitOut &out, const faxcodes::Code *table, uint32_t run) {
  while (run >= 2560) {
    const faxcodes::Code &c = table[63 + 2560 / 64];
    out.Put(c.bits, c.length);
    run -= 2560;
  }
  if (run >= 64) {
    const faxcodes::Code &c = table[63 + run / 64];
    out.Put(c.bits, c.length);
    run %= 64;
  }
  out.Put(table[run].bits, table[run].length);
}

// Length of the run of `bit` values from x (at most pixels - x).
uint32_t RunLength(const uint8_t *row, uint32_t x, uint32_t pixels, bool bit) {
  const uint8_t whole = bit ? 0xFF : 0x00;
  uint32_t start = x;
  while (x < pixels) {
    if ((x & 7) == 0 && x + 8 <= pixels && row[x >> 3] == whole) {
      x += 8;
      continue;
    }
    bool b = (row[x >> 3] & (0x80 >> (x & 7))) != 0;
    if (b != bit) break;
    ++x;
  }
  return x - start;
}

void ModifiedHuffmanRow(BitOut &out, const uint8_t *src, uint32_t pixels) {
  const FaxCodeTable &t = FaxTable();
  uint32_t x = 0;
  bool white = true;  // runs of 1 bits are white
  while (x < pixels) {
    uint32_t run = RunLength(src, x, pixels, white);
    PutRun(out, white ? t.white : t.black, run);
    x += run;
    white = !white;
  }
  out.Align();
}

class ModHuffmanEncoder : public Encoder {
public:
  size_t EncodeRow(const uint8_t *src, uint8_t *dst, size_t, uint32_t pixels, size_t space) override {
    BitOut out(dst, space);
    ModifiedHuffmanRow(out, src, pixels);
    return out.Length();
  }
};

// T.4 one-dimensional: each row is preceded by an EOL that ends on a byte
// boundary (four fill bits, then 000000000001), as libtiff and the T.4
// recommendation expect the EOL before the row it starts.
class T4Encoder : public Encoder {
public:
  size_t EncodeRow(const uint8_t *src, uint8_t *dst, size_t, uint32_t pixels, size_t space) override {
    BitOut out(dst, space);
    out.Put(0x0001, 16);
    ModifiedHuffmanRow(out, src, pixels);
    return out.Length();
  }
};

// ---- PackBits ----

class PackBitsEncoder : public Encoder {
public:
  size_t EncodeRow(const uint8_t *src, uint8_t *dst, size_t rowBytes, uint32_t, size_t space) override {
    size_t i = 0, o = 0;
    auto need = [&](size_t n) {
      if (o + n > space) Raise(kOutputError);
    };
    while (rowBytes - i >= 2) {
      size_t limit = std::min<size_t>(128, rowBytes - i);
      if (src[i] == src[i + 1]) {
        size_t n = 2;
        while (n < limit && src[i + n] == src[i]) ++n;
        need(2);
        dst[o++] = uint8_t(1 - int(n));
        dst[o++] = src[i];
        i += n;
      } else {
        // The literal ends before three equal bytes, or after `limit` bytes. Eight
        // bytes against their neighbours at once: where none equals its neighbour,
        // no three equal bytes start in the first seven.
        const size_t searchEnd = std::min(i + limit, rowBytes - 2);
        size_t p = i + 1;
        while (p < searchEnd) {
          if (p + 7 <= searchEnd) {
            uint64_t a, b;
            std::memcpy(&a, src + p, 8);
            std::memcpy(&b, src + p + 1, 8);
            const uint64_t x = a ^ b;
            if (!((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull)) {
              p += 7;
              continue;
            }
          }
          if (src[p] == src[p + 1] && src[p] == src[p + 2]) break;
          ++p;
        }
        const size_t n = p < searchEnd ? p - i : limit;
        need(n + 1);
        dst[o++] = uint8_t(n - 1);
        std::memcpy(dst + o, src + i, n);
        o += n;
        i += n;
      }
    }
    if (i < rowBytes) {
      need(2);
      dst[o++] = 0;
      dst[o++] = src[i];
    }
    return o;
  }
};

// ---- LZW ----

class LzwEncoder : public Encoder {
public:
  LzwEncoder() : slots_(new Slot[kSlots]()) {}
  // Rows of one compressed strip continue one code stream until Finish.
  size_t EncodeRow(const uint8_t *src, uint8_t *dst, size_t rowBytes, uint32_t, size_t space) override {
    Begin(dst, space);
    Feed(src, rowBytes);
    return len_;
  }
  size_t EncodeBlock(const uint8_t *src, uint8_t *dst, size_t rowBytes, uint32_t, uint32_t rows,
                     size_t space) override {
    Begin(dst, space);
    Feed(src, rowBytes * rows);
    End();
    return len_;
  }
  size_t Finish(uint8_t *dst, size_t space) override {
    Begin(dst, space);
    End();
    return len_;
  }

private:
  // The string table is found through a hash of (prefix, byte). The table
  // only speeds up the search: the codes written do not depend on it. Slots
  // of an older table generation count as empty, so a new table costs
  // nothing to clear.
  static constexpr unsigned kBits = 14, kSlots = 1u << kBits;
  static constexpr unsigned kClear = 256, kEoi = 257, kFirst = 258;
  struct Slot {
    uint32_t key;  // prefix << 8 | byte
    uint16_t code;
    uint16_t generation;
  };

  void Begin(uint8_t *dst, size_t space) {
    dst_ = dst;
    space_ = space;
    len_ = 0;
  }
  void Reset() {
    if (++generation_ == 0) {
      std::memset(slots_.get(), 0, sizeof(Slot) * kSlots);
      generation_ = 1;
    }
    width_ = 9;
    limit_ = 512;
    free_ = kFirst;
  }
  void Put(unsigned code) {
    acc_ = (acc_ << width_) | code;
    n_ += width_;
    while (n_ >= 8) {
      n_ -= 8;
      Byte(uint8_t(acc_ >> n_));
    }
  }
  void Byte(uint8_t b) {
    if (len_ >= space_) Raise(kOutputError);
    dst_[len_++] = b;
  }
  // The next free code reached the limit: a wider code, or at 12 bits a
  // Clear (written at 12 bits, as every reader expects) and a fresh table.
  void Grow() {
    if (width_ == 12) {
      Put(kClear);
      Reset();
    } else {
      ++width_;
      limit_ = width_ == 12 ? 4094 : 1u << width_;
    }
  }
  void Feed(const uint8_t *p, size_t n) {
    size_t i = 0;
    if (n && prefix_ < 0) {
      Reset();
      Put(kClear);
      prefix_ = p[i++];
    }
    Slot *slots = slots_.get();
    unsigned prefix = unsigned(prefix_);
    for (; i < n; ++i) {
      const uint32_t key = uint32_t(prefix) << 8 | p[i];
      unsigned h = (key * 2654435761u) >> (32 - kBits);
      while (slots[h].generation == generation_ && slots[h].key != key) h = (h + 1) & (kSlots - 1);
      if (slots[h].generation == generation_) {
        prefix = slots[h].code;
        continue;
      }
      Put(prefix);
      slots[h] = Slot{key, uint16_t(free_), generation_};
      prefix = p[i];
      if (++free_ == limit_) Grow();
    }
    prefix_ = int(prefix);
  }
  void End() {
    if (prefix_ >= 0) {
      Put(unsigned(prefix_));
      if (++free_ == limit_) Grow();
    } else {
      Put(kClear);
    }
    Put(kEoi);
    if (n_) {
      Byte(uint8_t(acc_ << (8 - n_)));
      n_ = 0;
    }
    acc_ = 0;
    prefix_ = -1;
    width_ = 9;
  }

  std::unique_ptr<Slot[]> slots_;
  uint16_t generation_ = 0;
  int prefix_ = -1;
  unsigned width_ = 9, limit_ = 512, free_ = kFirst;
  uint64_t acc_ = 0;
  unsigned n_ = 0;
  uint8_t *dst_ = nullptr;
  size_t space_ = 0, len_ = 0;
};

}  // namespace

std::unique_ptr<Encoder> MakeEncoder(int tiffCompression) {
  try {
    switch (tiffCompression) {
      case 1: return std::make_unique<NoneEncoder>();
      case 2: return std::make_unique<ModHuffmanEncoder>();
      case 3: return std::make_unique<T4Encoder>();
      case 32773: return std::make_unique<PackBitsEncoder>();
      case 5: return std::make_unique<LzwEncoder>();
    }
  } catch (const std::bad_alloc &) {
    Raise(kNoMemory);
  }
  Raise(kNotSupported);
}

size_t EncoderSpace(int tiffCompression, size_t rowBytes, uint32_t rows) {
  if (tiffCompression == 2 || tiffCompression == 3) {
    // A row of alternating pixels takes 4.5 bits a pixel; 8 bits a pixel
    // and room for the EOL always suffice.
    return rows * (rowBytes * 8 + 4) + 20;
  }
  return 4 * rowBytes * rows + 20;
}

void ApplyPredictor(uint8_t *row, uint32_t pixels, unsigned bits, unsigned samples) {
  if (pixels < 2) return;
  switch (bits) {
    case 1:
      for (uint32_t x = pixels - 1; x >= 1; --x) {
        bool a = row[x >> 3] & (0x80 >> (x & 7));
        bool b = row[(x - 1) >> 3] & (0x80 >> ((x - 1) & 7));
        if (a != b) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
        else row[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
      }
      break;
    case 4:
      for (uint32_t x = pixels - 1; x >= 1; --x) {
        auto nib = [&](uint32_t i) { return (row[i >> 1] >> ((i & 1) ? 0 : 4)) & 15; };
        unsigned v = (nib(x) - nib(x - 1)) & 15;
        unsigned shift = (x & 1) ? 0 : 4;
        row[x >> 1] = uint8_t((row[x >> 1] & ~(15u << shift)) | (v << shift));
      }
      break;
    case 8:
      for (size_t i = size_t(pixels) * samples - 1; i >= samples; --i) row[i] = uint8_t(row[i] - row[i - samples]);
      break;
    case 16: {
      for (size_t i = size_t(pixels) * samples - 1; i >= samples; --i) {
        uint16_t a, b;
        std::memcpy(&a, row + 2 * i, 2);
        std::memcpy(&b, row + 2 * (i - samples), 2);
        a = uint16_t(a - b);
        std::memcpy(row + 2 * i, &a, 2);
      }
      break;
    }
  }
}

}  // namespace tiffwr
