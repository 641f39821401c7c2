// Strip and tile decoders: none, PackBits, LZW and CCITT modified Huffman
// (compressions 2 and 3). Each works row by row from a small buffer.
#include "TiffCore.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "../tiffcommon/FaxCodes.h"

namespace tiffrd {

namespace {

// The buffered reader the compressed decoders share. It seeks before each
// refill, so several decoders may read from one file in turn; a unit that
// starts inside what the buffer holds (strips that follow each other) is
// taken from there without reading again.
class BufferedReader {
public:
  // One reader a strip or tile column and plane: together they keep to about a
  // megabyte, each between 4 and 64 KB.
  BufferedReader(FileReader &f, const ImageDesc &d)
      : f_(f), buf_(std::clamp<size_t>((size_t(1) << 20) / std::max<size_t>(size_t(d.across) * d.planes, 1), 4096, 65536)) {}
  // Nothing is read here. When the offset lies outside the buffer, the buffer is emptied and
  // start_ set to the offset, so the next Byte or Bytes call refills from exactly there.
  void Start(uint64_t offset) {
    if (offset >= start_ && offset < start_ + count_) {
      pos_ = size_t(offset - start_);
    } else {
      start_ = offset;
      count_ = pos_ = 0;
    }
  }
  uint8_t Byte() {
    if (pos_ == count_) Refill();
    return buf_[pos_++];
  }
  // n bytes into dst.
  void Bytes(uint8_t *dst, size_t n) {
    // A run may be longer than what is left in the buffer, or than the whole buffer, so it is
    // copied in pieces with a refill between them.
    while (n) {
      if (pos_ == count_) Refill();
      size_t k = std::min(n, count_ - pos_);
      std::memcpy(dst, buf_.data() + pos_, k);
      dst += k;
      pos_ += k;
      n -= k;
    }
  }

private:
  void Refill() {
    // The next block follows the one just used up: with start_ 1000 and count_ 4096 it begins at
    // 5096. After a miss in Start count_ is 0, so start_ stays at the requested offset.
    start_ += count_;
    f_.Seek(start_);
    size_t n = f_.source().Read(buf_.data(), buf_.size());
    // A short read is accepted and simply gives a smaller buffer; only a read that brings nothing
    // counts as the end of the file.
    if (n == 0) Raise(kErrEof);
    count_ = n;
    pos_ = 0;
  }
  FileReader &f_;
  uint64_t start_ = 0;  // file offset of buf_[0]
  size_t count_ = 0, pos_ = 0;
  std::vector<uint8_t> buf_;
};

class NoneDecoder : public RowDecoder {
public:
  explicit NoneDecoder(FileReader &f) : f_(f) {}
  void Start(uint64_t offset) override { off_ = offset; }
  void DecodeRow(uint8_t *dst, uint32_t, size_t bytes) override {
    // Other decoders may have moved the shared file since the last row, so each row seeks to its
    // own offset first.
    f_.Seek(off_);
    f_.ReadBytes(dst, bytes);
    off_ += bytes;
  }

private:
  FileReader &f_;
  uint64_t off_ = 0;
};

// Packets need not end where rows end. What is left of a packet stays in left_, repeat_ and
// value_, and the next DecodeRow goes on from there.
class PackBitsDecoder : public RowDecoder {
public:
  PackBitsDecoder(FileReader &f, const ImageDesc &d) : in_(f, d) {}
  void Start(uint64_t offset) override {
    in_.Start(offset);
    // Drops the rest of a packet from the previous strip or tile; otherwise its bytes would run
    // into the first row of the new one.
    left_ = 0;
  }
  void DecodeRow(uint8_t *dst, uint32_t, size_t bytes) override {
    while (bytes) {
      if (left_ == 0) {
        uint8_t n = in_.Byte();
        // 128 is a filler that stands for no data, so the next byte is a new packet header.
        if (n == 128) continue;
        if (n < 128) {
          // A header of 2 means that 3 literal bytes follow.
          left_ = n + 1u;
          repeat_ = false;
        } else {
          // A header of 254 means that the next byte is repeated 3 times; the range 129 to 255
          // gives 128 down to 2 copies.
          left_ = 257u - n;
          repeat_ = true;
          value_ = in_.Byte();
        }
      }
      size_t k = left_ < bytes ? left_ : bytes;
      if (repeat_) {
        std::memset(dst, value_, k);
      } else {
        // Literals are taken from the input only as far as this row needs them; the others stay
        // unread there, counted by left_.
        in_.Bytes(dst, k);
      }
      dst += k;
      bytes -= k;
      left_ -= unsigned(k);
    }
  }

private:
  BufferedReader in_;
  unsigned left_ = 0;
  bool repeat_ = false;
  uint8_t value_ = 0;
};

// Each table entry holds the code of its prefix string, its last byte, its first byte and its
// length. A string is thus rebuilt by walking prefix_ backwards, and no entry stores a whole
// string.
class LzwDecoder : public RowDecoder {
public:
  LzwDecoder(FileReader &f, const ImageDesc &d) : in_(f, d) {
    for (unsigned i = 0; i < 256; ++i) {
      // The 256 single-byte strings never change, so they are set once and survive every Clear.
      // Their prefix is never followed, because Emit stops by length.
      prefix_[i] = 0xFFFF;
      suffix_[i] = uint8_t(i);
      first_[i] = uint8_t(i);
      length_[i] = 1;
    }
  }
  void Start(uint64_t offset) override {
    in_.Start(offset);
    bits_ = 0;
    nbits_ = 0;
    // Only the code width and the next free slot go back. Old entries stay in the arrays but are
    // out of reach, since a code above free_ is refused and the one equal to it is written before
    // use.
    Reset();
    // -1 means that no code has come before, so there is no string to extend yet.
    prev_ = -1;
    pendingLen_ = pendingPos_ = 0;
    ended_ = false;
  }
  void DecodeRow(uint8_t *dst, uint32_t, size_t bytes) override {
    size_t pos = 0;
    // The tail of a string that did not fit the previous row comes first. If it fills this row
    // too, the loop below does not run, so Emit never overwrites pending_ while bytes still wait
    // in it.
    if (pendingLen_) {
      size_t k = pendingLen_ < bytes ? pendingLen_ : bytes;
      std::memcpy(dst, pending_ + pendingPos_, k);
      pendingPos_ += unsigned(k);
      pendingLen_ -= unsigned(k);
      pos = k;
    }
    // The coding state lives in locals while the row is decoded: stores into
    // the row could otherwise alias it.
    uint32_t bits = bits_;
    unsigned nbits = nbits_, width = width_, mask = mask_, limit = limit_, next = free_;
    int prev = prev_;
    // Codes are packed from the high bit down. With width 9 and no bits held, two bytes are read
    // and 7 bits stay for the next code. Bits already used remain above them in the word, and the
    // mask removes them.
    auto getCode = [&] {
      while (nbits < width) {
        bits = (bits << 8) | in_.Byte();
        nbits += 8;
      }
      nbits -= width;
      return (bits >> nbits) & mask;
    };
    while (pos < bytes && !ended_) {
      unsigned code = getCode();
      if (code == 257) {
        ended_ = true;
        break;
      }
      if (code == 256) {
        // The locals are reset here rather than through Reset, because the members are overwritten
        // from them when the row ends.
        width = 9;
        mask = 511;
        limit = 512;
        next = 258;
        code = getCode();
        if (code == 257) {
          ended_ = true;
          break;
        }
        if (code > 256) Raise(kErrLzw);
        dst[pos++] = uint8_t(code);
        prev = int(code);
        continue;
      }
      if (prev < 0) {
        // A stream that does not begin with Clear: a literal starts it.
        if (code > 255) Raise(kErrLzw);
        dst[pos++] = uint8_t(code);
        prev = int(code);
        continue;
      }
      // next stays below 4095: the width would pass 12 before.
      if (code < next) {
        if (code == 256 || code == 257) Raise(kErrLzw);
        Add(next, unsigned(prev), first_[code]);
      } else if (code == next) {
        // The code names the entry that is being built right now, so its string is the previous
        // one plus that string's own first byte. The codes 65, 66, 258, 260 give A, B, AB, ABA:
        // 260 is added as AB plus A before it is written out.
        Add(next, unsigned(prev), first_[prev]);
      } else {
        Raise(kErrLzw);
      }
      if (code < 256 && pos < bytes) {
        dst[pos++] = uint8_t(code);
      } else {
        pos += Emit(code, dst + pos, bytes - pos);
      }
      // The width grows one entry early: when next reaches 511, not 512, codes become 10 bits
      // wide. A table that reaches 4095 without a Clear would need 13 bits and is refused.
      if (++next == limit - 1) {
        if (++width > 12) Raise(kErrLzw);
        limit <<= 1;
        mask = (1u << width) - 1;
      }
      prev = int(code);
    }
    // Rows share one code stream, so the next DecodeRow must find the bit position, width and
    // previous code exactly as they are now.
    bits_ = bits;
    nbits_ = nbits;
    width_ = width;
    mask_ = mask;
    limit_ = limit;
    free_ = next;
    prev_ = prev;
  }

private:
  void Reset() {
    width_ = 9;
    mask_ = 511;
    limit_ = 512;
    free_ = 258;
  }
  // The string of prev must already be in the table, as its first byte and length are copied from
  // there.
  void Add(unsigned at, unsigned prev, uint8_t c) {
    prefix_[at] = uint16_t(prev);
    suffix_[at] = c;
    first_[at] = first_[prev];
    length_[at] = uint16_t(length_[prev] + 1);
  }
  // Writes the string of a code, back to front; what does not fit waits for
  // the next row.
  size_t Emit(unsigned code, uint8_t *dst, size_t space) {
    const unsigned len = length_[code];
    if (len <= space) {
      for (uint8_t *p = dst + len; p > dst; code = prefix_[code]) *--p = suffix_[code];
      return len;
    }
    // The string is built whole in pending_ and its start copied to the row. It fits: slots 258 to
    // 4094 grow by at most one byte each from 2, so no string is longer than 3838 bytes.
    for (uint8_t *p = pending_ + len; p > pending_; code = prefix_[code]) *--p = suffix_[code];
    std::memcpy(dst, pending_, space);
    pendingPos_ = unsigned(space);
    pendingLen_ = len - unsigned(space);
    return space;
  }

  BufferedReader in_;
  uint32_t bits_ = 0;
  unsigned nbits_ = 0, width_ = 9, mask_ = 511, limit_ = 512, free_ = 258;
  int prev_ = -1;
  bool ended_ = false;
  unsigned pendingLen_ = 0, pendingPos_ = 0;
  uint16_t prefix_[4096];
  uint8_t suffix_[4096];
  uint8_t first_[4096];
  uint16_t length_[4096];
  uint8_t pending_[4096];
};

// Code trees of the modified Huffman codes: index (1 << length) | code gives
// the run, -1 when no code.
struct FaxTables {
  // The leading 1 bit keeps codes of different length apart: 0011 has index 19 and 00011 has 35.
  // Codes of up to 13 bits need 1 << 14 places.
  int16_t white[1 << 14];
  int16_t black[1 << 14];
  FaxTables() {
    // Bytes of 0xFF make every int16_t -1, the mark for no code.
    std::memset(white, 0xFF, sizeof white);
    std::memset(black, 0xFF, sizeof black);
    for (const faxcodes::Code &c : faxcodes::WhiteCodes()) Put(white, c);
    for (const faxcodes::Code &c : faxcodes::BlackCodes()) Put(black, c);
  }
  static void Put(int16_t *t, const faxcodes::Code &c) {
    t[(1u << c.length) | c.bits] = int16_t(c.run);
  }
};
// The tables are built on the first call and shared by all CCITT decoders from then on.
const FaxTables &Tables() {
  static const FaxTables t;
  return t;
}

class CcittDecoder : public RowDecoder {
public:
  CcittDecoder(FileReader &f, const ImageDesc &d)
      : in_(f, d), lsb_(d.lsbFirst), t4_(d.compression == kT4), aligned_(d.t4ByteAligned) {}
  void Start(uint64_t offset) override {
    in_.Start(offset);
    // An empty mask makes the next Bit call fetch a fresh byte, so leftover bits of the previous
    // strip or tile are dropped.
    mask_ = 0;
  }
  // Decodes into the stored raster: a white run leaves 0 bits, a black run
  // sets 1 bits (the photometric interpretation gives them their meaning).
  void DecodeRow(uint8_t *dst, uint32_t pixels, size_t bytes) override {
    std::memset(dst, 0, bytes);
    if (!t4_) mask_ = 0;  // rows start on a byte boundary
    const FaxTables &t = Tables();
    uint32_t x = 0;
    bool white = true;
    bool atStart = true;
    unsigned eols = 0;
    for (;;) {
      unsigned code = 0, len = 0;
      if (atStart && t4_) {
        // A row may begin with one EOL (with the byte-aligned option after
        // fill bits).
        unsigned zeros = 0;
        // Counts the zeros and also consumes the 1 that ends them. An EOL is eleven zeros and a 1.
        while (Bit() == 0) {
          if (++zeros > 4096) Raise(kErrCcitt);
        }
        if (zeros >= 11) {
          if (zeros > 11 && !aligned_) Raise(kErrCcitt);
          if (++eols > 1) Raise(kErrCcitt);
          // atStart is still true, so the bits after the EOL are examined again, and a second EOL
          // is caught above.
          continue;  // the row proper follows
        }
        // Too few zeros for an EOL, so the bits belong to the first white code and are handed on.
        // For 00110101 two zeros and the 1 are gone already, which gives len 3 and code 1; the
        // loop below reads the rest.
        len = zeros + 1;
        code = 1;
      }
      atStart = false;
      const int16_t *tab = white ? t.white : t.black;
      int run;
      for (;;) {
        if (len >= 1) {
          run = tab[(1u << len) | code];
          if (run >= 0) break;
        }
        // Tested before the next lookup, so the index never passes the end of the table.
        if (++len > 13) Raise(kErrCcitt);
        code = (code << 1) | Bit();
      }
      // The sum is taken in 64 bits and checked before any bit is set, so a run cannot write past
      // the row's pixels.
      if (uint64_t(x) + unsigned(run) > pixels) Raise(kErrCcitt);
      if (!white) SetBits(dst, x, unsigned(run));
      x += unsigned(run);
      // Runs of 64 and more are make-up codes: the colour stays and a shorter run must follow, as
      // in 200 = 192 + 8. The end of the row is tested only after that code, so the closing 0 of a
      // full 1728 pixel run is consumed too.
      if (run < 64) {
        if (x == pixels) break;
        white = !white;
      }
    }
  }

private:
  unsigned Bit() {
    if (mask_ == 0) {
      cur_ = in_.Byte();
      mask_ = lsb_ ? 0x01 : 0x80;
    }
    unsigned b = (cur_ & mask_) ? 1 : 0;
    // The bit falls out of the 8-bit mask after the eighth shift, in either direction, and the
    // resulting 0 asks for the next byte.
    mask_ = lsb_ ? uint8_t(mask_ << 1) : uint8_t(mask_ >> 1);
    return b;
  }
  // Single bits up to a byte boundary, then whole bytes, then the remaining bits. With x 5 and n
  // 14 this sets 3 bits, one full byte and 3 more bits.
  static void SetBits(uint8_t *row, uint32_t x, unsigned n) {
    while (n && (x & 7)) {
      row[x >> 3] |= uint8_t(0x80 >> (x & 7));
      ++x;
      --n;
    }
    if (n >= 8) {
      std::memset(row + (x >> 3), 0xFF, n >> 3);
      x += n & ~7u;
      n &= 7;
    }
    while (n) {
      row[x >> 3] |= uint8_t(0x80 >> (x & 7));
      ++x;
      --n;
    }
  }
  BufferedReader in_;
  bool lsb_, t4_, aligned_;
  uint8_t cur_ = 0, mask_ = 0;
};

}  // namespace

// The decoder keeps a reference to f, so the reader must outlive it.
std::unique_ptr<RowDecoder> MakeDecoder(const ImageDesc &d, FileReader &f) {
  try {
    switch (d.compression) {
      case kNone: return std::make_unique<NoneDecoder>(f);
      case kPackBits: return std::make_unique<PackBitsDecoder>(f, d);
      case kLzw: return std::make_unique<LzwDecoder>(f, d);
      case kModHuffman: case kT4: return std::make_unique<CcittDecoder>(f, d);
      default: Raise(kNotSupported);
    }
  } catch (const std::bad_alloc &) {
    Raise(kNoMemory);
  }
}

// Restores a row in place from the differences to the left neighbour. It must run from left to
// right, as each step adds a value that is already restored. The first pixel is stored in full, so
// a row of one pixel needs nothing.
void UndoPredictor(uint8_t *row, uint32_t pixels, unsigned bits, unsigned samples,
                   bool bigEndian) {
  if (pixels < 2) return;
  switch (bits) {
    case 1: {
      unsigned prev = 0;
      for (uint32_t x = 0; x < pixels; ++x) {
        uint8_t m = uint8_t(0x80 >> (x & 7));
        unsigned b = (row[x >> 3] & m) ? 1 : 0;
        // Adding single bits modulo 2 is an exclusive or: stored 1, 0, 1 becomes 1, 1, 0.
        if (x) b ^= prev;
        if (b) row[x >> 3] |= m;
        else row[x >> 3] &= uint8_t(~m);
        prev = b;
      }
      break;
    }
    case 4: {
      unsigned prev = 0;
      for (uint32_t x = 0; x < pixels; ++x) {
        uint8_t &byte = row[x >> 1];
        unsigned shift = (x & 1) ? 0 : 4;
        unsigned v = (byte >> shift) & 15;
        // The sum wraps within 4 bits: 9 + 10 gives 3.
        if (x) v = (v + prev) & 15;
        byte = uint8_t((byte & ~(15u << shift)) | (v << shift));
        prev = v;
      }
      break;
    }
    case 8: {
      // The same sums as the general loop below, with the three running values kept in locals.
      if (samples == 3) {
        uint8_t r = row[0], g = row[1], b = row[2];
        for (uint8_t *p = row + 3, *end = row + size_t(pixels) * 3; p < end; p += 3) {
          p[0] = r = uint8_t(r + p[0]);
          p[1] = g = uint8_t(g + p[1]);
          p[2] = b = uint8_t(b + p[2]);
        }
        break;
      }
      size_t n = size_t(pixels) * samples;
      // The neighbour is the same sample of the previous pixel, samples places back, and sums wrap
      // at 256.
      for (size_t i = samples; i < n; ++i) row[i] = uint8_t(row[i] + row[i - samples]);
      break;
    }
    case 16: {
      size_t n = size_t(pixels) * samples;
      for (size_t i = samples; i < n; ++i) {
        uint8_t *p = row + 2 * i, *q = row + 2 * (i - samples);
        if (bigEndian) {
          // The bytes are joined before adding so that a carry reaches the high byte: 01FF + 0001
          // is 0200. The result goes back in the file's byte order.
          unsigned v = ((p[0] << 8) | p[1]) + ((q[0] << 8) | q[1]);
          p[0] = uint8_t(v >> 8);
          p[1] = uint8_t(v);
        } else {
          unsigned v = ((p[1] << 8) | p[0]) + ((q[1] << 8) | q[0]);
          p[1] = uint8_t(v >> 8);
          p[0] = uint8_t(v);
        }
      }
      break;
    }
    default: break;
  }
}

}  // namespace tiffrd
