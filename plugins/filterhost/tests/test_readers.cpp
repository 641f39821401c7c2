// The declaration readers over hand-made resources: padding, foreign vendors, bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pipl.h"

using namespace filterhost;

namespace {

// Builds a resource byte by byte. Numbers are copied from memory, so they have the machine's byte
// order; each call returns the object so that fields can be chained in file order.
struct Bytes {
  std::vector<uint8_t> v;
  Bytes &u16(uint16_t x) { return raw(&x, 2); }
  Bytes &u32(uint32_t x) { return raw(&x, 4); }
  Bytes &raw(const void *p, size_t n) {
    v.insert(v.end(), static_cast<const uint8_t *>(p), static_cast<const uint8_t *>(p) + n);
    return *this;
  }
  // The first character goes into the highest byte of the number, so on a little-endian machine
  // the text lies reversed in the buffer: "8BIM" is stored as M, I, B, 8.
  Bytes &code(const char *c) { return u32(uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 | uint8_t(c[3])); }
  // Writes vendor, key, a zero word, the length and the data. The length leaves out the padding:
  // "odd" is stored as 3 with one zero byte after it.
  Bytes &prop(const char *key, const std::string &data, const char *vendor = "8BIM", bool pad = true) {
    code(vendor).code(key).u32(0).u32(uint32_t(data.size())).raw(data.data(), data.size());
    while (pad && v.size() % 4 != 2) v.push_back(0);  // the list starts 2 bytes off alignment
    return *this;
  }
};

// A string with its length in the first byte, so "Odd" becomes 3, O, d, d. The text must fit a
// one-byte length.
std::string P(const std::string &s) { return std::string(1, char(s.size())) + s; }

}  // namespace

TEST(Readers, PiPLPropertiesAndPadding) {
  Bytes b;
  b.u16(1).u32(0).u32(7);
  // The ACME property must be stepped over, padding included, or the name after it would not be
  // found.
  b.prop("kind", "MFB8").prop("xyzw", "odd", "ACME").prop("name", P("Odd")).prop("catg", P("Cat"));
  // Texts with zero bytes are given explicit lengths, since a string built from a plain literal
  // would end at the first zero. The unknown name Foo must not disturb the known modes.
  b.prop("mode", std::string("\x50\0\0\0", 4)).prop("enbl", std::string("in (PSHOP_ImageMode, Gray16Mode,RGB48Mode, LabMode, Foo)\0", 58));
  b.prop("wx86", std::string("Main\0", 5));
  FilterDecl d;
  ASSERT_EQ(ReadPiPL(b.v.data(), b.v.size(), d), PiplResult::Entry);
  EXPECT_EQ(d.name, "Odd");
  EXPECT_EQ(d.category, "Cat");
  EXPECT_EQ(d.entry, "Main");
  EXPECT_EQ(d.modes, kModeGray | kModeRGB | kModeGray16 | kModeRGB48 | kModeLab);
}

TEST(Readers, PiPLRefusalsAndBounds) {
  FilterDecl d;
  Bytes wrongWord;
  // A wrong first word skips this one resource, while a wrong version, below, ends the whole
  // module.
  wrongWord.u16(2).u32(0).u32(0);
  EXPECT_EQ(ReadPiPL(wrongWord.v.data(), wrongWord.v.size(), d), PiplResult::Skipped);
  Bytes version;
  version.u16(1).u32(1).u32(0);
  EXPECT_EQ(ReadPiPL(version.v.data(), version.v.size(), d), PiplResult::EndModule);
  Bytes notFilter;
  notFilter.u16(1).u32(0).u32(1).prop("kind", "MFB8X");
  // The data begins at 26, after 10 bytes of header and 16 of vendor, key, zero word and length;
  // its fourth byte is replaced.
  notFilter.v[10 + 16 + 3] = 'Y';  // "MFBY"
  EXPECT_EQ(ReadPiPL(notFilter.v.data(), notFilter.v.size(), d), PiplResult::EndModule);
  // a huge count, a length beyond the resource and an unterminated name stay inside it
  Bytes huge;
  // The name claims 127 characters but three follow. The literal is split because a, b and c would
  // otherwise be read as part of the hex escape.
  huge.u16(1).u32(0).u32(0xFFFFFFFF).code("8BIM").code("name").u32(0).u32(0x7FFFFFF0).raw("\x7f" "abc", 4);
  ASSERT_EQ(ReadPiPL(huge.v.data(), huge.v.size(), d), PiplResult::Entry);
  EXPECT_EQ(d.name, "abc");
  for (size_t n = 0; n < huge.v.size(); ++n) {
    // Each cut gets a buffer of its own length, so a read past the end leaves the allocation.
    std::vector<uint8_t> cut(huge.v.begin(), huge.v.begin() + long(n));
    ReadPiPL(cut.data(), cut.size(), d);
  }
}

TEST(Readers, OldStyle) {
  Bytes name, pimi;
  name.u16(3).raw("Old Filter", 11);
  pimi.u16(3).raw("Old Cat", 8).u16(4).u16(0).u16(7).u16(16).u16(0).u16(0x10).code("LVEX");
  FilterDecl d;
  ASSERT_EQ(ReadPiMI(name.v.data(), name.v.size(), pimi.v.data(), pimi.v.size(), d), PiplResult::Entry);
  EXPECT_EQ(d.name, "Old Filter");
  EXPECT_EQ(d.category, "Old Cat");
  EXPECT_EQ(d.modes, kModeRGB);
  // Without the name resource the filter is skipped.
  EXPECT_EQ(ReadPiMI(nullptr, 0, pimi.v.data(), pimi.v.size(), d), PiplResult::Skipped);
  Bytes foreign = pimi;
  // Exchanges the closing four-byte code for a foreign one and leaves the rest as it was.
  foreign.v.resize(foreign.v.size() - 4);
  foreign.code("XXXX");
  EXPECT_EQ(ReadPiMI(name.v.data(), name.v.size(), foreign.v.data(), foreign.v.size(), d), PiplResult::Skipped);
  Bytes wrong;
  // Here a wrong first word ends the module, unlike in ReadPiPL.
  wrong.u16(2);
  EXPECT_EQ(ReadPiMI(name.v.data(), name.v.size(), wrong.v.data(), wrong.v.size(), d), PiplResult::EndModule);
  for (size_t n = 0; n < pimi.v.size(); ++n)
    ReadPiMI(name.v.data(), name.v.size(), pimi.v.data(), n, d);
}
