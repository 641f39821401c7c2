// The text listing of a file's header and directories that the details dialog
// shows.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "TiffCore.h"

namespace tiffrd {

namespace {

class Listing {
public:
  // Appends formatted text; every "\r" or "\n" becomes "\r\n".
  void Add(const char *fmt, ...) __attribute__((format(printf, 2, 3))) {
    // One call formats at most 511 characters and drops the rest, so text of unbounded length has
    // to be added in pieces, as ListValues does for ASCII data.
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0) return;
    // vsnprintf returns the length the whole text needed, which can exceed what buf holds. Without
    // the cap the loop would read past the buffer.
    size_t len = std::min<size_t>(size_t(n), sizeof buf - 1);
    for (size_t i = 0; i < len; ++i) {
      if (buf[i] == '\r' || buf[i] == '\n') text += "\r\n";
      else text += buf[i];
    }
  }
  std::string text;
};

struct ValueText {
  uint16_t tag;
  uint32_t value;
  const char *text;
};

// Pairs of tag and value with their text. Each text brings its own line end, and a value without a
// row is listed as a number by ListValue.
const ValueText kValueTexts[] = {
    {255, 1, "Full-Resolution Image\r"}, {255, 2, "Reduced-Resolution Image\r"},
    {255, 3, "Transparency Mask\r"},
    {259, 1, "No Compression\r"}, {259, 2, "CCITT Group 3 1D\r"}, {259, 3, "CCITT T.4\r"},
    {259, 4, "CCITT T.6\r"}, {259, 5, "LZW\r"}, {259, 6, "JPEG\r"}, {259, 32773, "PackBits\r"},
    {262, 0, "WhiteIsZero\r"}, {262, 1, "BlackIsZero\r"}, {262, 2, "RGB\r"},
    {262, 3, "Palette Color\r"}, {262, 4, "Transparency Mask\r"},
    {262, 5, "Separated - usually CMYK\r"}, {262, 6, "YCbCr\r"}, {262, 8, "CIE L*a*b*\r"},
    {263, 1, "No Dithering\r"}, {263, 2, "Raster Dithering\r"}, {263, 3, "Random Dithering\r"},
    {266, 1, "High-order first\r"}, {266, 2, "Low-order first\r"},
    {274, 1, "Left Top\r"}, {274, 2, "Right Top\r"}, {274, 3, "Right Bottom\r"},
    {274, 4, "Left Bottom\r"}, {274, 5, "Top Left\r"}, {274, 6, "Top Right\r"},
    {274, 7, "Bottom Right\r"}, {274, 8, "Bottom Left\r"},
    {284, 1, "Chunky\r"}, {284, 2, "Planar\r"},
    {290, 1, "0.1\r"}, {290, 2, "0.01\r"}, {290, 3, "0.001\r"}, {290, 4, "0.0001\r"},
    {290, 5, "0.00001\r"},
    {296, 1, "No Unit\r"}, {296, 2, "Inches\r"}, {296, 3, "Centimeters\r"},
    {317, 1, "No Prediction\r"}, {317, 2, "Horizontl Differencing\r"},
    {327, 0, "No Bad Lines\r"}, {327, 1, "Regenerated Bad Lines\r"},
    {327, 2, "Not Regenerated Bad Lines\r"},
    {332, 1, "CMYK\r"}, {332, 2, "Not CMYK\r"},
    {338, 0, "Unspecified Data\r"}, {338, 1, "Assotiated Alpha\r"},
    {338, 2, "Unassotiated Alpha\r"},
    {339, 1, "Unsigned Integer\r"}, {339, 2, "Signed Integer\r"},
    {339, 3, "IEEE Floating Point\r"}, {339, 4, "Undefined\r"},
    {512, 1, "Baseline Sequential\r"}, {512, 14, "Lossless Huffman\r"},
    {531, 1, "Centered\r"}, {531, 2, "Cosited\r"},
};

// Decides whether ListTags prints a tag through ListValue or ListValues. 254, 292 and 293 have no
// rows in the table because they are sets of bit flags, which ListValue takes apart itself.
bool HasValueTexts(uint16_t tag) {
  if (tag == 254 || tag == 292 || tag == 293) return true;
  for (const ValueText &v : kValueTexts)
    if (v.tag == tag) return true;
  return false;
}

const char *TypeName(uint16_t type) {
  static const char *const names[] = {"BYTE ",      "ASCII ", "SHORT ", "LONG ",
                                      "RATIONAL ",  "SBYTE ", "UNDEFINED ", "SSHORT ",
                                      "SLONG ",     nullptr,  "FLOAT ", "DOUBLE "};
  // Types count from 1 and the array from 0. The range test must come first, as the type is read
  // straight from the file.
  if (type >= 1 && type <= 12 && names[type - 1]) return names[type - 1];
  return "UNKNOWN";
}

// Reads just the first element, however many the entry has. Signed types come back without sign
// extension, so an SBYTE of FFh gives 255. Types other than the listed integer ones give 0.
uint32_t FirstValue(FileReader &f, uint16_t type, uint64_t pos) {
  f.Seek(pos);
  switch (type) {
    case kByte: case kAscii: case kUndefined: case kSByte: return f.ReadByte();
    case kShort: case kSShort: return f.Read16();
    case kLong: case kSLong: return f.Read32();
    default: return 0;
  }
}

void ListValue(Listing &out, FileReader &f, uint16_t tag, uint32_t v) {
  if (tag == 254) {
    if (v == 0) {
      out.Add("Full-Resolution Image\r");
      return;
    }
    // The flags combine: a value of 5 lists "Reduced Resolution Transparency Mask ".
    if (v & 1) out.Add("Reduced Resolution ");
    if (v & 2) out.Add("Single Page ");
    if (v & 4) out.Add("Transparency Mask ");
    out.Add("\r");
    return;
  }
  if (tag == 292) {
    if (v & 1) out.Add("2-D Encoding ");
    if (v & 2) out.Add("Uncompressem Mode Used ");
    if (v & 4) out.Add("Byte-aligned EOLs ");
    // Bits above the three known ones have no text, so the whole value is added: 9 gives "2-D
    // Encoding (9)".
    if (v > 7) out.Add("(%lu)", (unsigned long)v);
    out.Add("\r");
    return;
  }
  if (tag == 293) {
    if (v & 2) out.Add("Uncompressem Mode Used ");
    if (v > 255 || (v & ~2u)) out.Add("(%lu)", (unsigned long)v);
    out.Add("\r");
    return;
  }
  for (const ValueText &t : kValueTexts)
    if (t.tag == tag && t.value == v) {
      out.Add("%s", t.text);
      return;
    }
  out.Add("%u\r", v);
  (void)f;
}

// `pos` is where the values start, while `field` is the entry's own four-byte value field. The two
// are equal when the values fit in the entry.
void ListValues(Listing &out, FileReader &f, uint16_t type, uint32_t count, uint64_t pos,
                uint64_t field) {
  out.Add("%s", TypeName(type));
  unsigned sz = TypeSize(type);
  if (type == kAscii) {
    f.Seek(pos);
    // Characters are added one by one, so the length limit of Add does not cut the string. A count
    // running past the end of the file is stopped by the error that ReadByte raises.
    for (uint32_t i = 0; i < count; ++i) {
      char c = char(f.ReadByte());
      out.Add("%c", c ? c : ' ');
    }
    out.Add("\r");
    return;
  }
  // More than four values of any known type take at least five bytes, so the field holds an
  // offset, and that is shown instead of the data.
  if (count > 4) {
    f.Seek(field);
    out.Add("Array of %lu, Offset %08lXh", (unsigned long)count, (unsigned long)f.Read32());
    out.Add("\r");
    return;
  }
  // A type of size 0 is unknown and its values cannot be read, so the line ends after the type
  // name.
  if (sz == 0 || type == kSRational) {
    if (type != kSRational) {
      out.Add("\r");
      return;
    }
  }
  // Two to four values go in braces on a line of their own. A count of 0 skips the loop and leaves
  // just the type name.
  bool several = count > 1;
  if (several) out.Add("\r{ ");
  f.Seek(pos);
  for (uint32_t i = 0; i < count; ++i) {
    if (i) out.Add(", ");
    switch (type) {
      case kByte: out.Add("%u", f.ReadByte()); break;
      case kShort: out.Add("%u", f.Read16()); break;
      case kLong: out.Add("%lu", (unsigned long)f.Read32()); break;
      case kRational: {
        // The numerator is stored first. The pair is printed undivided, so a zero denominator does
        // no harm.
        uint32_t a = f.Read32(), b = f.Read32();
        out.Add("%lu/%lu", (unsigned long)a, (unsigned long)b);
        break;
      }
      // The cast restores the sign: FFh prints as -1.
      case kSByte: out.Add("%d", int(int8_t(f.ReadByte()))); break;
      case kUndefined: out.Add("%02Xh", f.ReadByte()); break;
      case kSShort: out.Add("%d", int(int16_t(f.Read16()))); break;
      case kSLong: out.Add("%ld", long(int32_t(f.Read32()))); break;
      case kSRational: {
        int32_t a = int32_t(f.Read32()), b = int32_t(f.Read32());
        out.Add("%ld/%ld", long(a), long(b));
        break;
      }
      case kFloat: {
        uint32_t u = f.Read32();
        float x;
        std::memcpy(&x, &u, 4);
        out.Add("%.8g", double(x));
        break;
      }
      case kDouble: {
        uint32_t a = f.Read32(), b = f.Read32();
        // Read32 fixes the byte order within each half but not the order of the halves. For 1.0, a
        // big-endian file gives a = 3FF00000h and b = 0, a little-endian one the reverse.
        uint64_t u = f.BigEndian() ? (uint64_t(a) << 32 | b) : (uint64_t(b) << 32 | a);
        double x;
        std::memcpy(&x, &u, 8);
        out.Add("%.8g", x);
        break;
      }
      default: break;
    }
  }
  if (several) out.Add(" }");
  out.Add("\r");
}

}  // namespace

// Walks the chain of directories and prints one item per entry. A bad header gives an empty
// string, while a later read error keeps the text collected so far and adds a closing message.
std::string ListTags(FileReader &f, const char *path) {
  uint32_t off;
  try {
    off = ReadFileHeader(f);
  } catch (const TiffError &) {
    return std::string();
  }
  Listing out;
  out.Add("File: %s\r", path ? path : "");
  out.Add("ByteOrder: %s\r", f.BigEndian() ? "Motorola" : "Intel");
  out.Add("Version: 42\r");
  try {
    // The smallest directory takes 6 bytes, a 2-byte count and a 4-byte link, so 600 bytes give a
    // limit of 101. The limit also ends a chain whose links lead back to an earlier directory.
    const uint64_t limit = f.Size() / 6 + 1;  // a chain cannot hold more
    for (unsigned number = 1; off != 0 && number <= limit; ++number) {
      out.Add("Image Directory #%u at %08lX\r", number, (unsigned long)off);
      f.Seek(off);
      uint16_t n = f.Read16();
      for (unsigned i = 0; i < n; ++i) {
        // Entries are 12 bytes each and follow the 2-byte count: with the directory at 8, entry 1
        // is at 8 + 2 + 12 = 22.
        uint64_t at = uint64_t(off) + 2 + 12u * i;
        // Needed for every entry, since listing the previous one may have moved the file position
        // elsewhere.
        f.Seek(at);
        uint16_t tag = f.Read16(), type = f.Read16();
        uint32_t count = f.Read32();
        // The product is formed in 64 bits. A count of 40000000h LONGs would wrap to 0 in 32 bits
        // and pass for data held in the entry.
        uint64_t bytes = uint64_t(count) * TypeSize(type);
        uint64_t pos = at + 8;
        // Up to four bytes of data sit in the entry itself at `at + 8`. Larger data is elsewhere,
        // and the field, which is next to be read, holds its offset.
        if (bytes > 4) pos = f.Read32();
        if (const char *name = TagName(tag)) out.Add("%-26s: ", name);
        else out.Add("Private Tag #%04Xh (%-5u): ", tag, tag);
        if (HasValueTexts(tag)) {
          ListValue(out, f, tag, FirstValue(f, type, pos));
        } else {
          ListValues(out, f, type, count, pos, at + 8);
        }
      }
      out.Add("End of Image Directory\r");
      // The link to the next directory follows the last entry: with off = 8 and n = 3 it is at 46.
      // A link of 0 ends the loop.
      f.Seek(uint64_t(off) + 2 + 12u * n);
      off = f.Read32();
    }
    out.Add("---- End of TIFF Header ----\r");
  } catch (const TiffError &) {
    // The error may strike in the middle of a line, so the message starts with a line end.
    out.Add("\rInvalid Pointer in TIFF Header\r");
  }
  return out.text;
}

}  // namespace tiffrd
