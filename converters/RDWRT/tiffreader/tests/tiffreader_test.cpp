// Tests of the TIFF reader: directory checks and error codes on files made in
// memory, the decoders and band assembly on crafted strips, and every pixel of
// files that libtiff's tiffcp and ImageMagick write, against what ImageMagick
// (through libtiff) decodes.
#include <gtest/gtest.h>

#include <link.h>

#include <algorithm>
#include <cstring>

#include "../../tiffcommon/TiffTestTools.h"
#include "TiffBuilder.h"
#include "TiffCore.h"

using namespace tiffrd;
using namespace tifftest;

namespace {

// Parses the first directory of a file in memory; the result code.
int ParseCode(const std::vector<uint8_t> &file, ImageDesc *out = nullptr) {
  MemorySource src(file.data(), file.size());
  FileReader f(src);
  // A local descriptor takes the parse, so on an error the caller's `out` keeps what it held;
  // StripGeometry passes the same variable twice.
  ImageDesc d;
  try {
    // The three calls nest: the header gives the first directory's offset, the selection turns it
    // into the directory to use, and the parse fills `d`. An error thrown by one of them ends in
    // the same catch, so a test sees the code but not the step.
    ParseDirectory(f, SelectDirectory(f, ReadFileHeader(f), 0xFFFF), d);
  } catch (const TiffError &e) {
    return e.code;
  }
  if (out) *out = d;
  return 0;
}

// Reads the whole image of a file in memory through the band reader, in
// bands of `band` rows (0: the reader's own band size).
std::vector<uint8_t> ReadAll(const std::vector<uint8_t> &file, int *code = nullptr, uint32_t band = 0,
                             MemorySource *useSrc = nullptr, ImageDesc *desc = nullptr) {
  MemorySource own(file.data(), file.size());
  // With `useSrc` the caller can look at the seek and read counters afterwards. That source must
  // lie over the same bytes as `file`, because `file` is then not read.
  MemorySource &src = useSrc ? *useSrc : own;
  FileReader f(src);
  ImageDesc d;
  std::vector<uint8_t> out;
  try {
    ParseDirectory(f, SelectDirectory(f, ReadFileHeader(f), 0), d);
    BandReader br(d, f);
    br.Setup();
    // The counters start after Setup, so they cover the band reads alone and not the header, the
    // directory or the preparation.
    src.seeks = src.reads = 0;
    // The fill value 0xEE marks bytes the reader never wrote. LzwEndBeforeLastRowLeavesRows
    // compares against it, so the two must change together.
    out.assign(d.outRowBytes * d.height, 0xEE);
    uint32_t step = band ? band : d.rowsPerBand;
    // The last band is cut to the rows that remain: 30 rows in bands of 4 give seven full bands
    // and one of 2 rows.
    for (uint32_t y = 0; y < d.height; y += step)
      br.ReadBand(out.data() + y * d.outRowBytes, y, std::min(step, d.height - y));
    if (code) *code = 0;
  } catch (const TiffError &e) {
    // The buffer is still returned after an error: empty if parsing or Setup failed, partly filled
    // if a band did. Without a `code` pointer the error goes unseen, so a test that expects one
    // has to pass it.
    if (code) *code = e.code;
  }
  if (desc) *desc = d;
  return out;
}

std::vector<uint8_t> Gradient(size_t n) {
  std::vector<uint8_t> v(n);
  // The i / 13 term keeps the pattern from repeating after 256 bytes: byte 0 is 0, while byte 256
  // is 1792 + 19 = 1811, which is 19 modulo 256. A row or strip taken from the wrong place
  // therefore shows up.
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 7 + i / 13);
  return v;
}

// ---- directory checks ------------------------------------------------------------

struct HeaderCase {
  const char *name;
  // A plain function pointer, so the lambdas in the table must not capture. It gets the builder as
  // well as the directory because Short and Long are builder methods that write in its byte order.
  void (*edit)(TiffBuilder &, TiffBuilder::Dir &);
  int code;
};

// Each case starts from one valid file, 10 x 10 grey with 8 bits in a single strip, and changes
// what its name says. Where a change needs company, such as three samples for RGB, the case sets
// those tags too, so that the intended check is the one that fails.
TEST(TiffReaderHeader, ChecksGiveTheirErrors) {
  const HeaderCase cases[] = {
      {"valid", [](TiffBuilder &, TiffBuilder::Dir &) {}, 0},
      {"width 0", [](TiffBuilder &b, TiffBuilder::Dir &d) { b.Long(d, 256, {0}); }, kErrBadTag},
      {"height 0", [](TiffBuilder &b, TiffBuilder::Dir &d) { b.Long(d, 257, {0}); }, kErrBadTag},
      {"width 65540 stays 65540", [](TiffBuilder &b, TiffBuilder::Dir &d) { b.Long(d, 256, {65540}); }, kErrBadTag},
      {"height 32753", [](TiffBuilder &b, TiffBuilder::Dir &d) { b.Long(d, 257, {32753}); }, kErrBadTag},
      {"bits 8,8,16", [](TiffBuilder &b, TiffBuilder::Dir &d) {
         b.Short(d, 258, {8, 8, 16}); b.Short(d, 262, {2}); b.Short(d, 277, {3}); }, kErrDifferentBits},
      {"bits 4,4,4", [](TiffBuilder &b, TiffBuilder::Dir &d) {
         // The three sizes agree, so this passes the equality check of the case above and fails on
         // the combination of RGB with 4 bits.
         b.Short(d, 258, {4, 4, 4}); b.Short(d, 262, {2}); b.Short(d, 277, {3}); }, kErrBitsCombination},
      {"bits 12", [](TiffBuilder &b, TiffBuilder::Dir &d) { b.Short(d, 258, {12}); }, kErrBadValue},
      {"compression 6", [](TiffBuilder &b, TiffBuilder::Dir &d) { b.Short(d, 259, {6}); }, kErrBadValue},
      {"compression 7", [](TiffBuilder &b, TiffBuilder::Dir &d) { b.Short(d, 259, {7}); }, kErrJpeg},
      {"compression 4", [](TiffBuilder &b, TiffBuilder::Dir &d) { b.Short(d, 259, {4}); }, kErrCcitt2D},
      {"fax on 8 bits", [](TiffBuilder &b, TiffBuilder::Dir &d) { b.Short(d, 259, {2}); }, kErrCcittBilevel},
      {"fill order 2 with LZW", [](TiffBuilder &b, TiffBuilder::Dir &d) {
         // Fill order 2 is refused together with LZW, not as such: FaxLsbFirstFillOrder reads a
         // fax strip that uses it.
         b.Short(d, 259, {5}); b.Short(d, 266, {2}); }, kErrFillOrder},
      {"fill order 3", [](TiffBuilder &b, TiffBuilder::Dir &d) { b.Short(d, 266, {3}); }, kErrBadValue},
      {"predictor 3", [](TiffBuilder &b, TiffBuilder::Dir &d) {
         b.Short(d, 259, {5}); b.Short(d, 317, {3}); }, kErrBadTag},
      {"photometric 7", [](TiffBuilder &b, TiffBuilder::Dir &d) { b.Short(d, 262, {7}); }, kErrBadValue},
      {"palette without map", [](TiffBuilder &b, TiffBuilder::Dir &d) { b.Short(d, 262, {3}); }, kErrBadTag},
      {"16-bit palette", [](TiffBuilder &b, TiffBuilder::Dir &d) {
         b.Short(d, 258, {16}); b.Short(d, 262, {3});
         // The map has its full size for 16 bits, 3 * 65536 values, so a missing or short map
         // cannot be the cause of the error.
         b.Short(d, 320, std::vector<uint32_t>(3 * 65536, 0)); }, kErrBitsCombination},
      {"short palette map", [](TiffBuilder &b, TiffBuilder::Dir &d) {
         // An 8-bit palette needs 3 * 256 = 768 values; this map has 765.
         b.Short(d, 262, {3}); b.Short(d, 320, std::vector<uint32_t>(3 * 255, 0)); }, kErrBadTag},
      {"1-bit grey with alpha", [](TiffBuilder &b, TiffBuilder::Dir &d) {
         b.Short(d, 258, {1, 1}); b.Short(d, 277, {2}); }, kErrExtraSamples},
      {"samples below colour", [](TiffBuilder &b, TiffBuilder::Dir &d) { b.Short(d, 262, {2}); }, kErrBadTag},
      {"planar 3", [](TiffBuilder &b, TiffBuilder::Dir &d) {
         b.Short(d, 258, {8, 8, 8}); b.Short(d, 262, {2}); b.Short(d, 277, {3}); b.Short(d, 284, {3}); }, kErrBadTag},
      {"rows per strip 0", [](TiffBuilder &b, TiffBuilder::Dir &d) { b.Long(d, 278, {0}); }, kErrBadTag},
      {"no offsets", [](TiffBuilder &, TiffBuilder::Dir &d) { d.entries.erase(273); }, kErrBadTag},
      {"strip offset past the end", [](TiffBuilder &b, TiffBuilder::Dir &d) {
         // Erasing first drops the old entry and its link to the unit blobs, so the new one holds
         // a literal offset.
         d.entries.erase(273); b.Long(d, 273, {0x7FFFFFF0u}); }, kErrBadTag},
      {"strip byte count past the end", [](TiffBuilder &b, TiffBuilder::Dir &d) {
         // The offset stays right here; the count alone leads past the end of the file.
         b.Long(d, 279, {0x7FFFFFF0u}); }, kErrBadTag},
      {"fewer offsets than strips", [](TiffBuilder &b, TiffBuilder::Dir &d) { b.Long(d, 278, {1}); }, kErrBadTag},
      {"offsets array past the end", [](TiffBuilder &, TiffBuilder::Dir &d) {
         // Setting `units` to -1 makes the entry literal. It claims a million offsets with 8 bytes
         // behind them, and one row per strip means ten strips, so the reader has to fetch the
         // array. The result is the end-of-file code, unlike the bad-tag code for an offset value
         // that is out of range.
         d.entries[273].units = -1; d.entries[273].count = 1000000;
         d.entries[273].data.assign(8, 0); d.entries[278].data = {1, 0, 0, 0}; }, kErrEof},
      {"T.4 two-dimensional", [](TiffBuilder &b, TiffBuilder::Dir &d) {
         b.Short(d, 258, {1}); b.Short(d, 259, {3}); b.Long(d, 292, {1}); }, kErrCcitt2D},
      {"T.4 option bit 3", [](TiffBuilder &b, TiffBuilder::Dir &d) {
         // The value 8 sets bit 3 alone. The two-dimensional flag of the case above is bit 0 and
         // has an error code of its own.
         b.Short(d, 258, {1}); b.Short(d, 259, {3}); b.Long(d, 292, {8}); }, kErrBadValue},
      {"YCbCr subsampling 3", [](TiffBuilder &b, TiffBuilder::Dir &d) {
         b.Short(d, 258, {8, 8, 8}); b.Short(d, 262, {6}); b.Short(d, 277, {3});
         b.Short(d, 530, {3, 1}); }, kErrBadTag},
      {"YCbCr subsampled", [](TiffBuilder &b, TiffBuilder::Dir &d) {
         // There is no tag 530, so the TIFF default of 2 x 2 subsampling applies. The image is
         // refused with the different-bits code although its three sizes are equal.
         b.Short(d, 258, {8, 8, 8}); b.Short(d, 262, {6}); b.Short(d, 277, {3}); b.Long(d, 256, {8}); },
       kErrDifferentBits},
      {"YCbCr odd rows", [](TiffBuilder &b, TiffBuilder::Dir &d) {
         b.Short(d, 258, {8, 8, 8}); b.Short(d, 262, {6}); b.Short(d, 277, {3});
         // Five rows per strip cannot be split into the pairs of rows that the default 2 x 2
         // subsampling needs. This gives another code than subsampling with an even number of
         // rows.
         b.Long(d, 278, {5}); }, kErrSubsampling},
      {"16-bit CMYK", [](TiffBuilder &b, TiffBuilder::Dir &d) {
         b.Short(d, 258, {16, 16, 16, 16}); b.Short(d, 262, {5}); b.Short(d, 277, {4}); }, kErrBitsCombination},
      {"huge tile", [](TiffBuilder &b, TiffBuilder::Dir &d) {
         // The width is a multiple of 16, so its size is what must be caught. Times 16 rows it is
         // 0xFFFFFFF00, which does not fit 32 bits and would wrap to 0xFFFFFF00.
         d.entries.erase(273); b.Long(d, 324, {8}); b.Long(d, 322, {0xFFFFFFF0u}); b.Long(d, 323, {16}); },
       kErrBadTag},
  };
  for (const HeaderCase &c : cases) {
    TiffBuilder b;
    // A fresh builder for each case keeps one edit from reaching the next.
    TiffBuilder::Dir &d = b.Basic(10, 10, 8, 1, 1, Gradient(100), 10);
    c.edit(b, d);
    EXPECT_EQ(ParseCode(b.Build()), c.code) << c.name;
  }
}

TEST(TiffReaderHeader, FileHeaderAndDirectoryChain) {
  // The byte order mark is valid and the eight bytes are complete, so the version is what fails:
  // 43 is BigTIFF, not 42.
  std::vector<uint8_t> mm = {'M', 'M', 0, 43, 0, 0, 0, 8};
  EXPECT_EQ(ParseCode(mm), kNotTiff);
  std::vector<uint8_t> junk = {'I', 'M', 42, 0, 8, 0, 0, 0};
  EXPECT_EQ(ParseCode(junk), kNotTiff);
  // A file too short for the header counts as not a TIFF, not as an unexpected end of file.
  std::vector<uint8_t> shortFile = {'I', 'I'};
  EXPECT_EQ(ParseCode(shortFile), kNotTiff);
  std::vector<uint8_t> many = {'I', 'I', 42, 0, 8, 0, 0, 0, 201, 0};
  // All 201 entries of 12 bytes and the 4-byte link to the next directory are present, so running
  // out of file cannot be the cause; the directory itself is refused.
  many.resize(many.size() + 201 * 12 + 4, 0);
  EXPECT_EQ(ParseCode(many), kErrDirectory);
  // The directory offset is 0xFFF0 in a file of 8 bytes. The header itself is fine, so here the
  // end-of-file code is right.
  std::vector<uint8_t> badDir = {'I', 'I', 42, 0, 0xF0, 0xFF, 0, 0};
  EXPECT_EQ(ParseCode(badDir), kErrEof);
}

TEST(TiffReaderHeader, StripGeometry) {
  TiffBuilder b;
  TiffBuilder::Dir &d = b.Basic(10, 10, 8, 1, 1, Gradient(100), 10);
  d.entries.erase(278);  // no RowsPerStrip: one strip
  ImageDesc desc;
  ASSERT_EQ(ParseCode(b.Build(), &desc), 0);
  // For strips, `tileLength` holds the rows of a strip, so one field serves both layouts.
  EXPECT_EQ(desc.tileLength, 10u);
  EXPECT_EQ(desc.units, 1u);
  // Build is const and leaves the builder as it was, so the same directory can be edited and built
  // again.
  b.Long(d, 278, {1000});  // cut to the height
  ASSERT_EQ(ParseCode(b.Build(), &desc), 0);
  EXPECT_EQ(desc.tileLength, 10u);
}

// ---- exports ----------------------------------------------------------------------

class TiffReaderModule : public ::testing::Test {
protected:
  // The module is loaded once for the suite, while `tmp` is new for each test. The tests assert
  // `handle` before they use `fn`, so a failed load stops them there.
  static void SetUpTestSuite() { mod = new Module("tiffreader.so"); }
  static void TearDownTestSuite() {
    delete mod;
    mod = nullptr;
  }
  static Module *mod;
  TempDir tmp;
};
Module *TiffReaderModule::mod = nullptr;

TEST_F(TiffReaderModule, InfoAndErrorTexts) {
  ASSERT_TRUE(mod->handle) << "load error " << GetLastError();
  const auto &fn = mod->fn;
  ASSERT_TRUE(fn.CanRead());
  EXPECT_FALSE(fn.CanWrite());
  EXPECT_EQ(fn.ConvSetup, nullptr);
  EXPECT_EQ(fn.ConvGetVersion(), 0x10300u);
  ConvDllInfo info{};
  // These two fields are set beforehand to show that ConvGetDllInfo leaves them alone; the checks
  // below expect the same values back.
  info.formatMask = 0x1234;
  info.formatId = 77;
  EXPECT_EQ(fn.ConvGetDllInfo(&info, 0), 5);
  EXPECT_EQ(info.capabilities, 0x35u);
  EXPECT_EQ(info.formatMask, 0x1234u);
  EXPECT_EQ(info.formatId, 77);
  EXPECT_STREQ(info.name, "TIFF Import Filter");
  EXPECT_STREQ(info.fileTypeText, "TIFF Files");
  EXPECT_STREQ(info.filePattern, "*.TIF");

  char out[300];
  // The returned length leaves out the terminating null. The text and the file name are joined by
  // a carriage return, which stays even when the name is empty, as the next check shows.
  int len = fn.ConvGetErrorString(5, "x.tif", sizeof out, out);
  EXPECT_EQ(len, int(strlen(out)));
  EXPECT_STREQ(out, "Unknown TIFF Reader Error\rx.tif");
  fn.ConvGetErrorString(29, "", sizeof out, out);
  EXPECT_STREQ(out, "Bad LZW code encountered\r");

  // Error 27 names the tag and shows the value twice.
  TiffBuilder b;
  TiffBuilder::Dir &d = b.Basic(10, 10, 8, 1, 1, Gradient(100), 10);
  b.Short(d, 259, {6});
  WriteFile(tmp / "c6.tif", b.Build());
  Image img = ReadWith(fn, tmp / "c6.tif");
  EXPECT_EQ(img.result, kErrBadValue);
  // The call passes no more than the result code, yet the text names the tag and the value 6. The
  // module must have kept them from the failed read just before, so no other read may come between
  // the two calls.
  fn.ConvGetErrorString(img.result, "f", sizeof out, out);
  EXPECT_STREQ(out, "Unsupported Compression value 6 (0006h)\rf");
  // Error 26 names the tag.
  b.Long(d, 256, {0});
  // Compression goes back to a valid value, which leaves the width as the one fault in the second
  // file.
  b.Short(d, 259, {1});
  WriteFile(tmp / "w0.tif", b.Build());
  img = ReadWith(fn, tmp / "w0.tif");
  EXPECT_EQ(img.result, kErrBadTag);
  fn.ConvGetErrorString(img.result, "", sizeof out, out);
  EXPECT_STREQ(out, "Bad or Missing TIFF Tag ImageWidth\r");
  // A short buffer is cut.
  EXPECT_EQ(fn.ConvGetErrorString(17, "", 7, out), 6);
  // Seven bytes hold six characters and the terminating null, and the return value counts the six.
  EXPECT_STREQ(out, "Unexpe");

  ConvImageRecord rec{};
  fn.RDCleanUp(&rec);  // harmless without state
  EXPECT_EQ(rec.privateState, nullptr);
}

TEST_F(TiffReaderModule, PagesCountsAndInfo) {
  ASSERT_TRUE(mod->handle);
  const auto &fn = mod->fn;
  TiffBuilder b;
  // Both pages are big-endian, so the counts, sizes and resolutions below also test the byte
  // swapping.
  b.big = true;
  // Rows are 12 bytes long on both pages, 12 grey pixels or 4 RGB pixels, which lets the tests
  // below compare `rows` with the pixels as a whole.
  std::vector<uint8_t> px1 = Gradient(12 * 5), px2(4 * 6 * 3, 0x40);
  b.Basic(12, 5, 8, 1, 1, px1, 2);
  TiffBuilder::Dir &d2 = b.Basic(4, 6, 8, 3, 2, px2, 6);
  b.Short(d2, 259, {1});
  b.Put(d2, 282, 5, {300, 1});
  // Type 5 is a rational, a numerator followed by a denominator: 150 / 2 gives the 75 expected
  // below, where a reader that ignored the denominator would report 150.
  b.Put(d2, 283, 5, {150, 2});
  b.Short(d2, 296, {3});
  WriteFile(tmp / "two.tif", b.Build());
  INT file = convio::OpenRead((tmp / "two.tif").c_str());
  ASSERT_GE(file, 0);
  int count = -1, second = -1;
  EXPECT_EQ(fn.RDGetImageCount(file, 0, &count, &second), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(fn.RDCheckFile(file, 0), 1);
  ConvImageInfo info{};
  EXPECT_EQ(fn.RDGetImageInfo(file, 1, 0, &info), 0);
  EXPECT_EQ(info.width, 4);
  EXPECT_EQ(info.height, 6);
  EXPECT_EQ(info.colorClass, CONV_RGB);
  EXPECT_EQ(info.bitsPerPixel, 24);
  EXPECT_EQ(info.resolutionUnit, 3);
  EXPECT_EQ(info.xResolution, 300);
  EXPECT_EQ(info.yResolution, 75);
  EXPECT_STREQ(info.formatText, "TIFF");
  EXPECT_STREQ(info.compressionText, "");
  EXPECT_EQ(info.infoFlag, 1);
  // Page numbers start at 0, so 2 is one past the last of two pages.
  EXPECT_EQ(fn.RDGetImageInfo(file, 2, 0, &info), kErrEof);
  convio::Close(file);

  Image first = ReadWith(fn, tmp / "two.tif", CONV_FIRST_IMAGE);
  ASSERT_EQ(first.result, 0);
  EXPECT_EQ(first.rec.width, 12);
  EXPECT_EQ(first.rows, px1);
  Image page2 = ReadWith(fn, tmp / "two.tif", 1);
  ASSERT_EQ(page2.result, 0);
  EXPECT_EQ(page2.rec.colorType, CONV_RGB);
  EXPECT_EQ(page2.rec.xResolution, 300);
  EXPECT_EQ(page2.rec.yResolution, 75);
  EXPECT_EQ(page2.rows, px2);

  // Ten bytes are enough for a TIFF header, so the signature decides and not the length.
  // RDCheckFile answers 0 for such a file, while RDGetImageCount returns an error code.
  WriteFile(tmp / "not.tif", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0});
  file = convio::OpenRead((tmp / "not.tif").c_str());
  EXPECT_EQ(fn.RDCheckFile(file, 0), 0);
  EXPECT_EQ(fn.RDGetImageCount(file, 0, &count, &second), kNotTiff);
  convio::Close(file);
}

// True when a library whose file name is `name` is mapped into the process.
bool Mapped(const char *name) {
  // dl_iterate_phdr takes a plain callback and one void pointer, so the name to find and the
  // answer travel together in this struct.
  struct Look {
    const char *name;
    bool found;
  } look{name, false};
  dl_iterate_phdr(
      [](dl_phdr_info *info, size_t, void *data) {
        Look *l = static_cast<Look *>(data);
        // Only paths with a slash are looked at; the main program is listed with an empty name and
        // drops out here. The part after the last slash must match in full, so a name with a
        // version suffix does not count.
        const char *slash = info->dlpi_name ? strrchr(info->dlpi_name, '/') : nullptr;
        if (slash && strcmp(slash + 1, l->name) == 0) l->found = true;
        // Zero tells dl_iterate_phdr to go on with the next library.
        return 0;
      },
      &look);
  return look.found;
}

// The module binds the window layer only for its dialogs: reading maps neither it nor the
// drawing layer (and the font libraries behind them).
TEST_F(TiffReaderModule, ReadsWithoutTheWindowLayer) {
  ASSERT_TRUE(mod->handle);
  TiffBuilder b;
  b.Basic(6, 4, 8, 3, 2, std::vector<uint8_t>(6 * 4 * 3, 0x5A), 4);
  WriteFile(tmp / "plain.tif", b.Build());
  // The file is read first, so that a library loaded on demand during a read would already be
  // mapped when the checks run.
  EXPECT_EQ(ReadWith(mod->fn, tmp / "plain.tif").result, 0);
  // This shows that Mapped can find a library at all; without it the two checks below could pass
  // because the lookup fails.
  EXPECT_TRUE(Mapped("tiffreader.so"));
  EXPECT_FALSE(Mapped("libwinuser.so"));
  EXPECT_FALSE(Mapped("libwingdi.so"));
}

// ---- decoders and band assembly -------------------------------------------------

// Most significant bit first bit writer for crafted LZW and fax data.
struct Bits {
  std::vector<uint8_t> bytes;
  // Bits taken in the last byte. Starting at 8, as if a byte were full, makes the first Put open a
  // new one.
  int used = 8;
  void Put(uint32_t code, int n) {
    // Codes run on across bytes without padding. Put(256, 9) writes 0x80 and then one zero bit of
    // a second byte, so the next code starts at that byte's second bit.
    for (int i = n - 1; i >= 0; --i) {
      if (used == 8) {
        bytes.push_back(0);
        used = 0;
      }
      if ((code >> i) & 1) bytes.back() |= uint8_t(0x80 >> used);
      ++used;
    }
  }
  void Put(const char *s) {
    // One character is one bit, so fax codes can be written as they appear in the code tables.
    for (; *s; ++s) Put(*s == '1', 1);
  }
  // The rest of the byte stays zero because bytes are added as 0. After a full byte, or a second
  // time in a row, this changes nothing.
  void Align() { used = 8; }
};

// Writes grey data with one sample per pixel and a single strip for the whole height.
// SamplesPerPixel is left out and defaults to 1. The `extra` tags come after the fixed ones and
// are written as SHORT.
std::vector<uint8_t> OneStripFile(uint32_t w, uint32_t h, uint32_t bits, uint32_t comp,
                                  const std::vector<uint8_t> &strip,
                                  std::vector<std::pair<uint16_t, uint32_t>> extra = {}) {
  TiffBuilder b;
  TiffBuilder::Dir &d = b.AddDir();
  b.Long(d, 256, {w});
  b.Long(d, 257, {h});
  b.Short(d, 258, {bits});
  b.Short(d, 259, {comp});
  b.Short(d, 262, {1});
  b.Long(d, 278, {h});
  for (auto [t, v] : extra) b.Short(d, t, {v});
  b.Units(d, {strip});
  return b.Build();
}

TEST(TiffReaderDecoders, PackBitsRuns) {
  // 3 rows of 4: a literal run, a skipped 128, a repeat run crossing rows.
  std::vector<uint8_t> strip = {2, 'a', 'b', 'c', 128, 0xF9, 'z', 0, 'q'};
  int code;
  auto out = ReadAll(OneStripFile(4, 3, 8, 32773, strip), &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(std::string(out.begin(), out.end()), "abczzzzzzzzq");
}

TEST(TiffReaderDecoders, LzwEndBeforeLastRowLeavesRows) {
  Bits s;
  // Code 256 clears the table and 257 ends the data, so the first string added gets code 258. Four
  // bytes come out for an image of 12, and a regular end code before the last row is not an error.
  s.Put(256, 9);
  s.Put('A', 9);
  s.Put('B', 9);
  s.Put(258, 9);  // "AB"
  s.Put(257, 9);
  int code;
  auto out = ReadAll(OneStripFile(3, 4, 8, 5, s.bytes), &code, 4);
  EXPECT_EQ(code, 0);
  // "ABAB" then the rest stays as it was (0xEE).
  EXPECT_EQ(out, (std::vector<uint8_t>{'A', 'B', 'A', 'B', 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
}

TEST(TiffReaderDecoders, LzwStringSplitAtRowEnd) {
  Bits s;
  s.Put(256, 9);
  for (char c : std::string("abc")) s.Put(uint8_t(c), 9);
  // Rows are read one per call, so the decoder has to keep the unfinished half of a string until
  // the next ReadBand. The table is then 258 "ab", 259 "bc" and, added while this code is read,
  // 260 "ca".
  s.Put(258, 9);  // "ab" -> crosses from row 0 (abca) to row 1 (b..)
  s.Put(260, 9);  // "ca"
  s.Put(259, 9);  // "bc"
  s.Put(257, 9);
  int code;
  auto out = ReadAll(OneStripFile(4, 3, 8, 5, s.bytes), &code, 1);
  EXPECT_EQ(code, 0);
  // The codes yield 9 of the 12 bytes, so the comparison stops there.
  EXPECT_EQ(std::string(out.begin(), out.begin() + 9), "abcabcabc");
}

TEST(TiffReaderDecoders, LzwBadCodes) {
  Bits s;
  s.Put(256, 9);
  s.Put('A', 9);
  // After Clear and one literal the table holds no string yet and the next free code is 258, so
  // 300 can stand for nothing.
  s.Put(300, 9);  // far beyond the next free code
  int code;
  ReadAll(OneStripFile(3, 3, 8, 5, s.bytes), &code);
  EXPECT_EQ(code, kErrLzw);
  Bits t;
  t.Put(256, 9);
  t.Put(258, 9);  // not a literal after Clear
  ReadAll(OneStripFile(3, 3, 8, 5, t.bytes), &code);
  EXPECT_EQ(code, kErrLzw);
}

// A fax row of 8 pixels: 3 white, 2 black, 3 white.
void FaxRow(Bits &b) {
  // The row takes 4 + 2 + 4 = 10 bits and so does not end on a byte boundary; the modified Huffman
  // cases need Align between rows, the T.4 cases go straight on. With white as 1 the pixels are
  // 11100111, or 0xE7.
  b.Put("1000");  // white 3
  b.Put("11");    // black 2
  b.Put("1000");  // white 3
}

TEST(TiffReaderDecoders, FaxRowsAndEols) {
  struct Case {
    const char *name;
    uint32_t comp, t4, fill;
    void (*make)(Bits &);
    int code;
  };
  const Case cases[] = {
      {"modified Huffman", 2, 0, 1, [](Bits &b) { FaxRow(b); b.Align(); FaxRow(b); b.Align(); FaxRow(b); }, 0},
      {"T.4 without EOLs", 3, 0, 1, [](Bits &b) { FaxRow(b); FaxRow(b); FaxRow(b); }, 0},
      {"T.4 leading EOLs", 3, 0, 1, [](Bits &b) {
         // An EOL is eleven zeros and a one. The reader takes both forms with option 0: rows that
         // have one in front and, as in the case above, rows without.
         for (int i = 0; i < 3; ++i) { b.Put("000000000001"); FaxRow(b); } }, 0},
      {"T.4 aligned EOLs", 3, 4, 1, [](Bits &b) {
         // Seven zeros stand before each EOL, and option 4 (bit 2 of tag 292) allows such fill.
         // The first EOL ends after 7 + 12 = 19 bits, so the case depends on the fill being
         // skipped, not on the EOL ending at a byte boundary.
         for (int i = 0; i < 3; ++i) { b.Put("0000000"); b.Put("000000000001"); FaxRow(b); } }, 0},
      {"T.4 fill without option", 3, 0, 1, [](Bits &b) {
         // Four extra zeros before the EOL are an error here because tag 292 does not announce
         // fill.
         b.Put("0000000000000001"); FaxRow(b); FaxRow(b); FaxRow(b); }, kErrCcitt},
      {"T.4 two EOLs", 3, 0, 1, [](Bits &b) {
         b.Put("000000000001"); b.Put("000000000001"); FaxRow(b); FaxRow(b); FaxRow(b); }, kErrCcitt},
      {"EOL inside a row", 3, 0, 1, [](Bits &b) { b.Put("1000"); b.Put("000000000001"); }, kErrCcitt},
      {"run past the width", 2, 0, 1, [](Bits &b) { b.Put("10011"); b.Put("0000000"); }, kErrCcitt},
  };
  const std::vector<uint8_t> expect = {0xE7, 0xE7, 0xE7};  // photometric 0: white is 1 after inversion
  for (const Case &c : cases) {
    Bits b;
    c.make(b);
    // Leaves bits behind the coded rows; once three rows are decoded, these must not turn a good
    // strip into an error.
    b.Put(0, 16);
    std::vector<std::pair<uint16_t, uint32_t>> extra = {{266, c.fill}};
    if (c.t4) extra.push_back({292, c.t4});
    std::vector<uint8_t> file = OneStripFile(8, 3, 1, c.comp, b.bytes, extra);
    // Photometric WhiteIsZero, as fax files have it.
    file[file.size() - 1] = file[file.size() - 1];
    TiffBuilder tb;
    TiffBuilder::Dir &d = tb.AddDir();
    tb.Long(d, 256, {8});
    tb.Long(d, 257, {3});
    tb.Short(d, 258, {1});
    tb.Short(d, 259, {c.comp});
    tb.Short(d, 262, {0});
    tb.Short(d, 266, {c.fill});
    if (c.t4) tb.Long(d, 292, {c.t4});
    tb.Units(d, {b.bytes});
    int code;
    auto out = ReadAll(tb.Build(), &code);
    EXPECT_EQ(code, c.code) << c.name;
    // After an error the buffer may be partly written, so pixels are compared just for the cases
    // that should succeed.
    if (c.code == 0) {
      EXPECT_EQ(out, expect) << c.name;
    }
  }
}

TEST(TiffReaderDecoders, FaxLsbFirstFillOrder) {
  Bits b;
  FaxRow(b);
  b.Align();
  FaxRow(b);
  b.Align();
  FaxRow(b);
  b.Align();
  // Reverses the bits in each byte, which is how fill order 2 stores them. The first byte of a
  // row, 10001110 (0x8E), becomes 01110001 (0x71). The reader has to undo this before decoding,
  // since the codes themselves are unchanged.
  for (uint8_t &x : b.bytes) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i)
      if (x & (1 << i)) r |= uint8_t(0x80 >> i);
    x = r;
  }
  TiffBuilder tb;
  TiffBuilder::Dir &d = tb.AddDir();
  // BitsPerSample is left out and defaults to 1, which fax compression requires.
  tb.Long(d, 256, {8});
  tb.Long(d, 257, {3});
  tb.Short(d, 259, {2});
  tb.Short(d, 262, {0});
  tb.Short(d, 266, {2});
  tb.Units(d, {b.bytes});
  int code;
  auto out = ReadAll(tb.Build(), &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out, (std::vector<uint8_t>{0xE7, 0xE7, 0xE7}));
}

TEST(TiffReaderBands, ContiguousStripsReadSequentially) {
  std::vector<uint8_t> px = Gradient(40 * 30);
  TiffBuilder b;
  b.Basic(40, 30, 8, 1, 1, px, 7);
  std::vector<uint8_t> file = b.Build();
  MemorySource src(file.data(), file.size());
  ImageDesc d;
  int code;
  // Strips of 7 rows and bands of 4 do not line up: the second band takes rows 4 to 6 from strip 0
  // and row 7 from strip 1.
  auto out = ReadAll(file, &code, 4, &src, &d);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(d.mode, kDirectContiguous);
  EXPECT_EQ(out, px);
  // The strips follow each other without gaps, so the reads simply run on. ReadAll clears the
  // counter after Setup, so a seek to the first pixel has to happen before the first band.
  EXPECT_EQ(src.seeks, 0u);
  // A gap between strips: one seek a strip piece.
  TiffBuilder g;
  TiffBuilder::Dir &gd = g.Basic(40, 30, 8, 1, 1, px, 7);
  gd.units[0].insert(gd.units[0].end(), 3, 0);  // three bytes between strips 0 and 1
  file = g.Build();
  // A new source is needed because `file` was replaced and the old one points at its former bytes.
  MemorySource src2(file.data(), file.size());
  EXPECT_EQ(ReadAll(file, &code, 30, &src2, &d), px);
  EXPECT_EQ(d.mode, kDirectByStrip);
  // Thirty rows in strips of 7 make five strips, the last with 2 rows. One band covers them all,
  // so there is one seek for each strip.
  EXPECT_EQ(src2.seeks, 5u);
}

TEST(TiffReaderBands, BandsContinueInsideStrips) {
  // PackBits strips of 8 rows, bands of 10 rows.
  const uint32_t w = 5, h = 20;
  std::vector<uint8_t> px = Gradient(w * h);
  std::vector<std::vector<uint8_t>> strips;
  for (uint32_t y = 0; y < h; y += 8) {
    std::vector<uint8_t> s;
    for (uint32_t r = y; r < std::min(h, y + 8); ++r) {
      // A PackBits header of n copies the next n + 1 bytes, so 4 announces the 5 pixels of a row.
      // Rows are packed one by one and no run crosses a row end.
      s.push_back(uint8_t(w - 1));
      s.insert(s.end(), px.begin() + r * w, px.begin() + (r + 1) * w);
    }
    strips.push_back(s);
  }
  TiffBuilder b;
  TiffBuilder::Dir &d = b.AddDir();
  b.Long(d, 256, {w});
  b.Long(d, 257, {h});
  b.Short(d, 258, {8});
  b.Short(d, 259, {32773});
  b.Long(d, 278, {8});
  b.Units(d, strips);
  int code;
  // The first band ends two rows into the second strip, and the next call must go on at row 10
  // without decoding that strip from its start into the wrong rows.
  EXPECT_EQ(ReadAll(b.Build(), &code, 10), px);
  EXPECT_EQ(code, 0);
  // With bands of 3, rows 6 to 8 cross the strip end at 8, so a band also starts late in one strip
  // and ends early in the next.
  EXPECT_EQ(ReadAll(b.Build(), &code, 3), px);
}

TEST(TiffReaderBands, BigEndian16BitEqualsLittleEndian) {
  const uint32_t w = 9, h = 6;
  std::vector<uint16_t> vals(w * h);
  for (size_t i = 0; i < vals.size(); ++i) vals[i] = uint16_t(i * 997 + 3);
  for (bool big : {false, true}) {
    TiffBuilder b;
    b.big = big;
    std::vector<uint8_t> px;
    // Put16 follows the builder's byte order, so both files hold the same values in different
    // bytes.
    for (uint16_t v : vals) b.Put16(px, v);
    b.Basic(w, h, 16, 1, 1, px, 4);
    int code;
    auto out = ReadAll(b.Build(), &code);
    ASSERT_EQ(code, 0);
    ASSERT_EQ(out.size(), vals.size() * 2);
    // The output is compared with the host's own integers, so it must have the low byte first
    // whichever order the file has; this holds on a little-endian host.
    EXPECT_EQ(std::memcmp(out.data(), vals.data(), out.size()), 0) << (big ? "MM" : "II");
  }
}

TEST(TiffReaderBands, ColourConversions) {
  struct Case {
    const char *name;
    uint32_t photo, spp, planar;
    std::vector<uint8_t> stored;  // one pixel, or planes one after another
    std::vector<uint8_t> expect;  // the first output pixel
  };
  // CMYK turns to RGB by (255 - ink) * (255 - black) / 255, cut to an integer: inks 0, 255 and 51
  // with black 51 give 204, 0 and 204 * 204 / 255 = 163. WhiteIsZero inverts the grey, 255 - 10 =
  // 245, but not the alpha. Of two extra samples after RGB the first is kept and the second
  // dropped.
  const Case cases[] = {
      {"YCbCr grey", 6, 3, 1, {128, 128, 128}, {128, 128, 128}},
      {"YCbCr red", 6, 3, 1, {76, 85, 255}, {245, 0, 19}},
      {"CMYK", 5, 4, 1, {0, 255, 51, 51}, {204, 0, 163}},
      {"CMYK with extra", 5, 5, 1, {255, 0, 0, 0, 9}, {0, 255, 255}},
      {"WhiteIsZero", 0, 1, 1, {10}, {245}},
      {"WhiteIsZero alpha kept", 0, 2, 1, {10, 200}, {245, 200}},
      {"RGB with two extra", 2, 5, 1, {1, 2, 3, 4, 5}, {1, 2, 3, 4}},
      {"planar RGB", 2, 3, 2, {7, 8, 9}, {7, 8, 9}},
      {"planar CMYK", 5, 4, 2, {0, 255, 51, 51}, {204, 0, 163}},
  };
  for (const Case &c : cases) {
    const uint32_t w = 4, h = 3;
    TiffBuilder b;
    TiffBuilder::Dir &d = b.AddDir();
    b.Long(d, 256, {w});
    b.Long(d, 257, {h});
    b.Short(d, 258, std::vector<uint32_t>(c.spp, 8));
    b.Short(d, 262, {c.photo});
    b.Short(d, 277, {c.spp});
    b.Short(d, 284, {c.planar});
    // Without this tag the default of 2 x 2 subsampling would apply to the YCbCr cases, and the
    // header checks above refuse that.
    b.Short(d, 530, {1, 1});
    std::vector<std::vector<uint8_t>> units;
    if (c.planar == 2) {
      // Separate planes are one unit per sample, each a full w * h bytes of that sample's value.
      // RowsPerStrip is left out, so a plane is one strip.
      for (uint32_t p = 0; p < c.spp; ++p) units.emplace_back(w * h, c.stored[p]);
    } else {
      std::vector<uint8_t> s;
      for (uint32_t i = 0; i < w * h; ++i) s.insert(s.end(), c.stored.begin(), c.stored.end());
      units.push_back(s);
    }
    b.Units(d, units);
    int code;
    ImageDesc desc;
    auto out = ReadAll(b.Build(), &code, 0, nullptr, &desc);
    ASSERT_EQ(code, 0) << c.name;
    ASSERT_GE(out.size(), c.expect.size());
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + long(c.expect.size())), c.expect) << c.name;
    EXPECT_EQ(out.size(), desc.outRowBytes * h) << c.name;
  }
}

TEST(TiffReaderBands, LabFailsAtFirstBand) {
  TiffBuilder b;
  TiffBuilder::Dir &d = b.Basic(4, 4, 8, 3, 8, std::vector<uint8_t>(48, 1), 4);
  (void)d;
  std::vector<uint8_t> file = b.Build();
  // The directory checks accept Lab; the error comes later from the band reader, so a successful
  // parse does not promise that pixels can be read.
  EXPECT_EQ(ParseCode(file), 0);
  int code;
  ReadAll(file, &code);
  EXPECT_EQ(code, kErrLab);
}

TEST(TiffReaderBands, TilesDeliverThePaddedWidth) {
  // 20 x 18 grey in tiles of 16 x 16: rows of 32 pixels.
  const uint32_t w = 20, h = 18, t = 16;
  std::vector<std::vector<uint8_t>> tiles;
  for (uint32_t ty = 0; ty < 2; ++ty)
    for (uint32_t tx = 0; tx < 2; ++tx) {
      std::vector<uint8_t> tile(t * t);
      for (uint32_t y = 0; y < t; ++y)
        for (uint32_t x = 0; x < t; ++x) tile[y * t + x] = uint8_t((ty * t + y) * 3 + tx * t + x);
      tiles.push_back(tile);
    }
  TiffBuilder b;
  TiffBuilder::Dir &d = b.AddDir();
  b.Long(d, 256, {w});
  b.Long(d, 257, {h});
  b.Short(d, 258, {8});
  b.Long(d, 322, {t});
  b.Long(d, 323, {t});
  b.Units(d, tiles, true);
  int code;
  ImageDesc desc;
  // Bands of 5 rows do not match tiles of 16: the last one starts at row 15 and takes its rows
  // from both rows of tiles.
  auto out = ReadAll(b.Build(), &code, 5, nullptr, &desc);
  ASSERT_EQ(code, 0);
  // Two tiles of 16 cover the width of 20, and the rows keep the 12 padding columns. The padding
  // rows below row 17 are not delivered.
  ASSERT_EQ(desc.outRowBytes, 32u);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < 32; ++x) ASSERT_EQ(out[y * 32 + x], uint8_t(y * 3 + x)) << x << "," << y;
}

// ---- tag listing -------------------------------------------------------------------

TEST(TiffReaderListing, ListsEveryDirectory) {
  TiffBuilder b;
  // The changes to `d1` must be finished before the next Basic: it adds to the `dirs` vector,
  // which may move the directories and leave this reference dangling.
  TiffBuilder::Dir &d1 = b.Basic(10, 10, 8, 1, 1, Gradient(100), 10);
  b.Short(d1, 700, {5});
  // The strip holds plain bytes, not LZW data. The listing shows tags without decoding pixels, so
  // this does not matter.
  b.Short(d1, 259, {5});
  b.Short(d1, 317, {2});
  // 12 is bit 2, the byte-aligned EOLs, plus bit 3, which the directory checks refuse. The listing
  // still prints the text for bit 2 and the whole value in brackets.
  b.Long(d1, 292, {12});
  TiffBuilder::Dir &d2 = b.Basic(4, 4, 8, 3, 2, std::vector<uint8_t>(48, 1), 4);
  b.Put(d2, 305, 2, {'L', 'v', 0});
  std::vector<uint8_t> file = b.Build();
  MemorySource src(file.data(), file.size());
  FileReader f(src);
  std::string s = ListTags(f, "a.tif");
  // Finding the text at position 0 means the listing starts with it. It stops before the
  // directory's offset, which depends on how the builder lays out the file.
  EXPECT_EQ(s.rfind("File: a.tif\r\nByteOrder: Intel\r\nVersion: 42\r\nImage Directory #1 at ", 0), 0u) << s;
  EXPECT_NE(s.find("Image Directory #2 at "), std::string::npos);
  EXPECT_NE(s.find("ImageWidth                : LONG 10\r\n"), std::string::npos) << s;
  EXPECT_NE(s.find("Compression               : LZW\r\n"), std::string::npos);
  EXPECT_NE(s.find("Predictor                 : Horizontl Differencing\r\n"), std::string::npos);
  EXPECT_NE(s.find("T4Options                 : Byte-aligned EOLs (12)\r\n"), std::string::npos);
  EXPECT_NE(s.find("Private Tag #02BCh (700  ): SHORT 5\r\n"), std::string::npos) << s;
  EXPECT_NE(s.find("BitsPerSample             : SHORT \r\n{ 8, 8, 8 }\r\n"), std::string::npos) << s;
  EXPECT_NE(s.find("Software                  : ASCII Lv \r\n"), std::string::npos) << s;
  EXPECT_NE(s.find("PhotometricInterpretation : RGB\r\n"), std::string::npos);
  size_t ends = 0;
  // Moves one character past each match, so the search finds the next one and ends at npos.
  for (size_t p = 0; (p = s.find("End of Image Directory\r\n", p)) != std::string::npos; ++p) ++ends;
  EXPECT_EQ(ends, 2u);
  EXPECT_NE(s.find("---- End of TIFF Header ----\r\n"), std::string::npos);
}

TEST(TiffReaderListing, BadPointerEndsTheListing) {
  TiffBuilder b;
  TiffBuilder::Dir &d = b.Basic(10, 10, 8, 1, 1, Gradient(100), 10);
  // Three SHORT values take 6 bytes and do not fit the 4-byte value field, so the entry holds an
  // offset to them, which the loop below can spoil. A single value would be stored in the entry
  // itself.
  b.Short(d, 258, {8, 8, 8});
  std::vector<uint8_t> file = b.Build();
  // Point the BitsPerSample values past the end of the file.
  uint32_t dir = file[4] | file[5] << 8 | file[6] << 16;
  for (uint32_t i = 0; i < file[dir]; ++i) {
    // A directory is a 2-byte count followed by entries of 12 bytes. Tag 258 is 0x0102, stored as
    // the bytes 2 and 1, and the value offset starts at byte 8 of the entry; the three writes make
    // it 0x0FFFF0.
    uint32_t at = dir + 2 + 12 * i;
    if (file[at] == 2 && file[at + 1] == 1) {
      file[at + 8] = 0xF0;
      file[at + 9] = 0xFF;
      file[at + 10] = 0x0F;
    }
  }
  MemorySource src(file.data(), file.size());
  FileReader f(src);
  std::string s = ListTags(f, "b.tif");
  // The opening brace is already written when the bad offset is found, so the message follows it.
  // The closing line is then missing, which tells a broken listing from a full one.
  EXPECT_NE(s.find("{ \r\nInvalid Pointer in TIFF Header\r\n"), std::string::npos) << s;
  EXPECT_EQ(s.find("End of TIFF Header"), std::string::npos);
  std::vector<uint8_t> notTiff = {'x', 'y', 0, 0, 0, 0, 0, 0};
  MemorySource src2(notTiff.data(), notTiff.size());
  FileReader f2(src2);
  EXPECT_EQ(ListTags(f2, "c"), "");
}

// ---- files written by libtiff and ImageMagick ------------------------------------

enum Kind { kRgb8, kRgb16, kGrey8, kGrey16, kGreyA8, kRgbA8, kRgbA16, kPal8, kPal4, kCmyk, kBw, kBw0 };

struct FixtureCase {
  const char *name;
  Kind kind;
  const char *tiffcp;  // options of tiffcp, or null to read the ImageMagick file itself
  int code = 0;        // the expected result
};

// GoogleTest finds this function by the argument's type and prints the case name with it; without
// it a failure would show the raw bytes of the struct.
void PrintTo(const FixtureCase &c, std::ostream *os) { *os << c.name; }

class TiffReaderLibtiff : public ::testing::TestWithParam<FixtureCase> {
protected:
  static void SetUpTestSuite() {
    mod = new Module("tiffreader.so");
    // The directory is shared by the suite, so the base file of a kind and the files tiffcp makes
    // from it sit side by side. File names must therefore differ between cases.
    dir = new TempDir;
  }
  // Makes the ImageMagick file of one kind (once a process: CTest runs each
  // case in a process of its own).
  static bool MakeBase(Kind k);
  static void TearDownTestSuite() {
    delete mod;
    delete dir;
  }
  static Module *mod;
  static TempDir *dir;
};
Module *TiffReaderLibtiff::mod = nullptr;
TempDir *TiffReaderLibtiff::dir = nullptr;

// These names must match the output files in the commands of MakeBase, since the test adds ".tif"
// and opens the result.
const char *BaseName(Kind k) {
  switch (k) {
    case kRgb8: return "rgb8";
    case kRgb16: return "rgb16";
    case kGrey8: return "grey8";
    case kGrey16: return "grey16";
    case kGreyA8: return "greya8";
    case kRgbA8: return "rgba8";
    case kRgbA16: return "rgba16";
    case kPal8: return "pal8";
    case kPal4: return "pal4";
    case kCmyk: return "cmyk";
    case kBw: return "bw";
    case kBw0: return "bw0";
  }
  return "";
}

bool TiffReaderLibtiff::MakeBase(Kind k) {
  // Both sides are odd and no multiple of 16, so rows of 1-bit and 4-bit pixels end inside a byte
  // and tiles need padding at the right and the bottom.
  const int w = 61, h = 47;
  auto pam = [&](const char *name, int samples, int bits) {
    WritePam(*dir / name, w, h, samples, bits, Picture(w, h, samples, bits, unsigned(samples * bits)));
  };
  std::string cmd = "cd " + dir->path + " && ";
  switch (k) {
    case kRgb8: pam("p.pam", 3, 8); cmd += "convert p.pam -compress none rgb8.tif"; break;
    case kRgb16: pam("p.pam", 3, 16); cmd += "convert p.pam -compress none rgb16.tif"; break;
    case kGrey8: pam("p.pam", 1, 8); cmd += "convert p.pam -compress none grey8.tif"; break;
    case kGrey16: pam("p.pam", 1, 16); cmd += "convert p.pam -compress none grey16.tif"; break;
    case kGreyA8: pam("p.pam", 2, 8); cmd += "convert p.pam -compress none greya8.tif"; break;
    case kRgbA8: pam("p.pam", 4, 8); cmd += "convert p.pam -compress none rgba8.tif"; break;
    case kRgbA16: pam("p.pam", 4, 16); cmd += "convert p.pam -compress none rgba16.tif"; break;
    case kPal8: pam("p.pam", 3, 8); cmd += "convert p.pam -colors 200 -type palette -compress none pal8.tif"; break;
    case kPal4:
      pam("p.pam", 3, 8);
      cmd += "convert p.pam -colors 12 -type palette -depth 4 -compress none pal4.tif";
      break;
    case kCmyk: pam("p.pam", 3, 8); cmd += "convert p.pam -colorspace cmyk -compress none cmyk.tif"; break;
    case kBw: pam("p.pam", 1, 8); cmd += "convert p.pam -threshold 50% -depth 1 -compress none bw.tif"; break;
    case kBw0:
      pam("p.pam", 1, 8);
      // tiffset changes the photometric tag and leaves the stored bits alone, so the picture turns
      // into its negative. The expected pixels are decoded from this changed file, so they follow.
      cmd += "convert p.pam -threshold 50% -depth 1 -compress none bw0.tif && tiffset -s 262 0 bw0.tif";
      break;
  }
  RunResult r = tifftest::Run(cmd);
  if (r.status) fprintf(stderr, "fixture generation failed: %s\n", r.out.c_str());
  return r.status == 0;
}

TEST_P(TiffReaderLibtiff, EveryPixelAsLibtiffDecodes) {
  const FixtureCase &c = GetParam();
  if (!HaveTools()) GTEST_SKIP() << "libtiff tools or ImageMagick missing";
  ASSERT_TRUE(mod->handle);
  ASSERT_TRUE(MakeBase(c.kind));
  std::string base = *dir / (std::string(BaseName(c.kind)) + ".tif");
  std::string file = base;
  if (c.tiffcp) {
    file = *dir / (std::string(c.name) + ".tif");
    RunResult r = tifftest::Run(std::string("tiffcp ") + c.tiffcp + " " + base + " " + file);
    ASSERT_EQ(r.status, 0) << r.out;
  }
  Image img = ReadWith(mod->fn, file);
  ASSERT_EQ(img.result, c.code) << c.name;
  // A case that expects an error has no pixels to compare and is done once the code matches.
  if (c.code) return;
  const int w = img.rec.width, h = img.rec.height;
  ASSERT_EQ(w, 61);
  ASSERT_EQ(h, 47);
  const size_t bpr = size_t(img.rec.bytesPerRow);
  // ImageMagick decodes the very file the reader got, after tiffcp, and writes raw samples to its
  // standard output.
  auto im = [&](const char *fmt, const char *extra = "") {
    return RunBytes(std::string("convert ") + file + " " + extra + " " + fmt + ":-");
  };
  std::vector<uint8_t> ours, theirs;
  switch (c.kind) {
    case kRgb8: case kGrey8: case kRgbA8: case kRgb16: case kGrey16: case kRgbA16: {
      int samples = (c.kind == kRgb8 || c.kind == kRgb16) ? 3 : (c.kind == kRgbA8 || c.kind == kRgbA16) ? 4 : 1;
      int b = (c.kind == kRgb16 || c.kind == kGrey16 || c.kind == kRgbA16) ? 2 : 1;
      // Alpha is not counted in `bitsPerPixel`: RGBA with 8 bits reports 24, with 16 bits 48.
      EXPECT_EQ(img.rec.bitsPerPixel, (samples == 4 ? 3 : samples) * 8 * b);
      for (int y = 0; y < h; ++y)
        ours.insert(ours.end(), img.rows.begin() + long(y * bpr), img.rows.begin() + long(y * bpr + size_t(w) * samples * b));
      const char *fmt = samples == 3 ? "rgb" : samples == 4 ? "rgba" : "gray";
      theirs = im(fmt, b == 2 ? "-depth 16 -endian LSB" : "-depth 8");
      break;
    }
    case kGreyA8: {
      EXPECT_EQ(img.rec.colorType, CONV_GREY_ALPHA);
      for (int y = 0; y < h; ++y)
        ours.insert(ours.end(), img.rows.begin() + long(y * bpr), img.rows.begin() + long(y * bpr + size_t(w) * 2));
      std::vector<uint8_t> rgba = im("rgba", "-depth 8");
      // ImageMagick gives grey with alpha as RGBA here, so the first sample is the grey and the
      // fourth the alpha.
      for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        theirs.push_back(rgba[i]);
        theirs.push_back(rgba[i + 3]);
      }
      break;
    }
    case kPal8: case kPal4: {
      EXPECT_EQ(img.rec.colorType, CONV_PALETTE);
      EXPECT_EQ(img.rec.bitsPerPixel, c.kind == kPal8 ? 8 : 4);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          uint8_t v = img.rows[y * bpr + (c.kind == kPal8 ? size_t(x) : size_t(x) / 2)];
          // Two pixels share a byte, the left one in the high half: 0xA3 is index 10 at even x and
          // index 3 at odd x.
          if (c.kind == kPal4) v = (x & 1) ? (v & 15) : (v >> 4);
          // The palette is three planes of 256 bytes, all reds, then greens, then blues. The
          // spacing stays 256 for a 4-bit image too.
          for (int k = 0; k < 3; ++k) ours.push_back(img.palette[k * 256 + v]);
        }
      // The palette keeps the high byte of each 16-bit colour map value.
      std::vector<uint8_t> rgb16 = im("rgb", "-depth 16 -endian LSB");
      // Samples come with the low byte first, so the high bytes are at the odd positions.
      for (size_t i = 1; i < rgb16.size(); i += 2) theirs.push_back(rgb16[i]);
      break;
    }
    case kCmyk: {
      EXPECT_EQ(img.rec.colorType, CONV_RGB);
      for (int y = 0; y < h; ++y)
        ours.insert(ours.end(), img.rows.begin() + long(y * bpr), img.rows.begin() + long(y * bpr + size_t(w) * 3));
      // Asks for the stored CMYK samples and applies the reader's own formula, since ImageMagick's
      // conversion to RGB need not give the same numbers.
      std::vector<uint8_t> cmyk = im("cmyk", "-depth 8");
      for (size_t i = 0; i + 3 < cmyk.size(); i += 4)
        for (int k = 0; k < 3; ++k) theirs.push_back(uint8_t((255 - cmyk[i + k]) * (255 - cmyk[i + 3]) / 255));
      break;
    }
    case kBw: case kBw0: {
      EXPECT_EQ(img.rec.bitsPerPixel, 1);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ours.push_back((img.rows[y * bpr + x / 8] & (0x80 >> (x & 7))) ? 255 : 0);
      theirs = im("gray", "-depth 8");
      break;
    }
  }
  // Equal sizes are asserted first because the loop below indexes `theirs` by the length of
  // `ours`. A convert run that gave no output also stops here.
  ASSERT_EQ(ours.size(), theirs.size()) << c.name;
  size_t bad = 0;
  while (bad < ours.size() && ours[bad] == theirs[bad]) ++bad;
  EXPECT_EQ(bad, ours.size()) << c.name << ": first difference at byte " << bad;
}

// A name serves as the test's suffix and as the file name, so it must be unique and made of
// letters, digits and underscores. In the options, -B and -L set the byte order and lzw:2 adds the
// horizontal predictor. The cases with two-dimensional fax coding expect an error code.
const FixtureCase kFixtures[] = {
    {"rgb_im", kRgb8, nullptr},
    {"rgb_none", kRgb8, "-c none -r 5"},
    {"rgb_packbits", kRgb8, "-c packbits -r 7"},
    {"rgb_lzw", kRgb8, "-c lzw"},
    {"rgb_lzw2", kRgb8, "-c lzw:2 -r 3"},
    {"rgb_lzw2_onestrip", kRgb8, "-c lzw:2 -r 1000"},
    {"rgb_big", kRgb8, "-B -c lzw:2"},
    {"rgb_little", kRgb8, "-L -c packbits"},
    {"rgb_separate", kRgb8, "-p separate -r 9"},
    {"rgb_separate_lzw", kRgb8, "-p separate -c lzw:2"},
    {"rgb_tiles", kRgb8, "-t -w 16 -l 16"},
    {"rgb_tiles_lzw2", kRgb8, "-t -w 16 -l 16 -c lzw:2"},
    {"rgb_tiles_separate", kRgb8, "-t -w 32 -l 16 -p separate -c packbits"},
    {"rgb16_none", kRgb16, "-c none"},
    {"rgb16_big_lzw2", kRgb16, "-B -c lzw:2 -r 4"},
    {"rgb16_big_none", kRgb16, "-B -c none"},
    {"rgb16_tiles_big", kRgb16, "-B -t -w 16 -l 32 -c lzw:2"},
    {"grey_lzw2", kGrey8, "-c lzw:2 -r 2"},
    {"grey_tiles", kGrey8, "-t -w 48 -l 16 -c packbits"},
    {"grey16_big", kGrey16, "-B -c lzw:2"},
    {"grey16_little", kGrey16, "-L -c packbits"},
    {"greya_im", kGreyA8, nullptr},
    {"greya_lzw2", kGreyA8, "-c lzw:2"},
    {"rgba_im", kRgbA8, nullptr},
    {"rgba_tiles", kRgbA8, "-t -w 16 -l 16 -c lzw:2"},
    {"rgba16_big", kRgbA16, "-B -c lzw:2"},
    {"pal8_im", kPal8, nullptr},
    {"pal8_lzw", kPal8, "-c lzw:2 -B"},
    {"pal4_im", kPal4, nullptr},
    {"pal4_packbits", kPal4, "-c packbits"},
    {"cmyk_im", kCmyk, nullptr},
    {"cmyk_separate", kCmyk, "-p separate -c lzw"},
    {"cmyk_tiles", kCmyk, "-t -w 16 -l 16"},
    {"bw_im", kBw, nullptr},
    {"bw_packbits", kBw, "-c packbits -r 10"},
    {"bw_lzw", kBw, "-c lzw"},
    {"bw_g3", kBw, "-c g3:1d"},
    {"bw_g3_fill", kBw, "-c g3:1d:fill"},
    {"bw_g3_lsb", kBw, "-c g3:1d -f lsb2msb"},
    {"bw_g3_fill_lsb_big", kBw, "-B -c g3:1d:fill -f lsb2msb -r 5"},
    {"bw_g3_2d", kBw, "-c g3:2d", kErrCcitt2D},
    {"bw_g4", kBw, "-c g4", kErrCcitt2D},
    {"bw_tiles_g3", kBw, "-t -w 32 -l 16 -c g3:1d"},
    {"bw0_im", kBw0, nullptr},
    {"bw0_g3", kBw0, "-c g3:1d"},
    {"bw0_g3_fill_lsb", kBw0, "-c g3:1d:fill -f lsb2msb -r 8"},
    {"bw0_lzw", kBw0, "-c lzw -B"},
};

INSTANTIATE_TEST_SUITE_P(Fixtures, TiffReaderLibtiff, ::testing::ValuesIn(kFixtures),
                         [](const auto &info) { return std::string(info.param.name); });

// Pictures of one and two pixels a side, and alpha labelled associated (1) or
// unassociated (2): both labels give the samples as stored.
TEST(TiffReaderOtherPrograms, SmallSidesAndBothAlphaLabels) {
  if (!HaveTools()) GTEST_SKIP() << "libtiff tools or ImageMagick missing";
  Module mod("tiffreader.so");
  ASSERT_TRUE(mod.handle);
  TempDir tmp;
  const struct {
    int w, h, samples;
    // Each text starts with "&&", so it runs only if convert succeeded, and it must leave its
    // result in t.tif.
    const char *extra;  // shell commands on t.tif after ImageMagick made it
  } cases[] = {
      {1, 1, 3, ""},
      {2, 1, 3, " && tiffcp -c lzw:2 t.tif t2.tif && mv t2.tif t.tif"},
      {1, 2, 1, ""},
      {2, 2, 4, ""},
      {5, 3, 4, ""},
      {2, 2, 4, " && tiffset -s 338 1 1 t.tif"},
      {5, 3, 4, " && tiffset -s 338 1 1 t.tif"},
      {3, 4, 2, " && tiffset -s 338 1 1 t.tif"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + "x" + std::to_string(c.samples) + c.extra);
    std::vector<uint8_t> px = Picture(c.w, c.h, c.samples, 8, unsigned(c.w * 7 + c.h));
    // An even number of samples, 2 or 4, means that the last one is alpha. The loop starts at that
    // sample and steps by whole pixels.
    if (c.samples % 2 == 0)  // alpha from transparent to opaque
      for (size_t i = size_t(c.samples) - 1; i < px.size(); i += size_t(c.samples)) px[i] = uint8_t(i * 37);
    WritePam(tmp / "p.pam", c.w, c.h, c.samples, 8, px);
    RunResult r = tifftest::Run("cd " + tmp.path + " && convert p.pam -compress none t.tif" + c.extra);
    ASSERT_EQ(r.status, 0) << r.out;
    Image img = ReadWith(mod.fn, tmp / "t.tif");
    ASSERT_EQ(img.result, 0);
    ASSERT_EQ(img.rec.width, c.w);
    ASSERT_EQ(img.rec.height, c.h);
    // Compares with the samples that went in, so colours multiplied by alpha would fail. Rows are
    // compared one at a time because `bytesPerRow` may be more than the pixels need.
    for (int y = 0; y < c.h; ++y)
      ASSERT_EQ(std::memcmp(img.rows.data() + size_t(y) * img.rec.bytesPerRow, px.data() + size_t(y) * c.w * c.samples,
                            size_t(c.w) * c.samples), 0) << "row " << y;
  }
}

}  // namespace
