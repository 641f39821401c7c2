// bmpcodec against ImageMagick: fixtures made by ImageMagick (and a few built here byte by
// byte) are read and compared pixel by pixel with ImageMagick's decoding; files written
// are decoded by ImageMagick and compared with what was written.
#include <convtest.h>
#include <gtest/gtest.h>

#include <functional>

#include "../bmprle.h"

using namespace convtest;

namespace {

void Put16(std::vector<BYTE>& v, size_t at, uint32_t x) { v[at] = BYTE(x); v[at + 1] = BYTE(x >> 8); }
void Put32(std::vector<BYTE>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = BYTE(x >> (8 * i));
}
// Each byte is widened to uint32_t before its shift, so a top byte of 0x80 or more does not run
// into the sign bit of an int. Bytes at to at + 3 must exist, since operator[] does not check.
uint32_t Get32(const std::vector<BYTE>& v, size_t at) {
  return uint32_t(v[at]) | uint32_t(v[at + 1]) << 8 | uint32_t(v[at + 2]) << 16 | uint32_t(v[at + 3]) << 24;
}

// A Windows bitmap of the given bits with a 40-byte header (masks follow it for bit fields).
std::vector<BYTE> MakeBmp(int w, int h, int bits, uint32_t compression, const std::vector<uint32_t>& masks,
                          const std::vector<BYTE>& palette, const std::vector<BYTE>& pixels) {
  // The 14-byte file header and the 40-byte info header make 54. With three masks and no palette
  // the pixels start at 54 + 12 = 66, with 256 palette entries at 54 + 1024 = 1078.
  size_t off = 54 + masks.size() * 4 + palette.size();
  // The vector starts out zeroed, so header fields that are not set below, such as the resolution,
  // are 0.
  std::vector<BYTE> f(off);
  f[0] = 'B';
  f[1] = 'M';
  Put32(f, 10, uint32_t(off));
  Put32(f, 14, 40);
  Put32(f, 18, uint32_t(w));
  Put32(f, 22, uint32_t(h));
  Put16(f, 26, 1);
  Put16(f, 28, uint32_t(bits));
  Put32(f, 30, compression);
  Put32(f, 34, uint32_t(pixels.size()));
  // Palette entries take four bytes each. Without a palette the count is 0.
  Put32(f, 46, uint32_t(palette.size() / 4));
  for (size_t i = 0; i < masks.size(); ++i) Put32(f, 54 + 4 * i, masks[i]);
  std::copy(palette.begin(), palette.end(), f.begin() + long(54 + masks.size() * 4));
  f.insert(f.end(), pixels.begin(), pixels.end());
  // The total size can be stored only now, after the pixels have been appended.
  Put32(f, 2, uint32_t(f.size()));
  return f;
}

class BmpCodec : public MagickSuite<BmpCodec> {
 public:
  static constexpr const char* kModule = "bmpcodec";
};

TEST_F(BmpCodec, AnnouncesItsCapabilities) {
  const ConvDllInfo& i = module_->info;
  // The masks and the version are compared as plain numbers, so a change to a shared constant
  // shows up here as well.
  EXPECT_EQ(i.capabilities, 0x1Fu);
  EXPECT_EQ(i.formatMask, 0x231u);
  EXPECT_EQ(i.formatId, CONV_ID_BMP);
  EXPECT_STREQ(i.name, "Windows Bitmap Filter");
  EXPECT_STREQ(i.fileTypeText, "Bitmap files");
  EXPECT_STREQ(i.filePattern, "*.BMP;*.DIB;*.RLE");
  EXPECT_EQ(module_->f.ConvGetVersion(), 0x30300u);
  // The loader area is left alone.
  ConvDllInfo info;
  // The fill value makes any write to loaderArea visible, including a module that clears the whole
  // structure before filling it.
  memset(&info, 0xA5, sizeof info);
  module_->f.ConvGetDllInfo(&info, 0);
  for (BYTE b : info.loaderArea) ASSERT_EQ(b, 0xA5);
  // Only the announced exports exist.
  EXPECT_EQ(module_->f.ConvGetErrorString, nullptr);
  EXPECT_EQ(module_->f.RDGetImageCount, nullptr);
  EXPECT_TRUE(module_->f.CanRead() && module_->f.CanWrite() && module_->f.RDCheckFile && module_->f.RDGetImageInfo);
}

// The output path is appended directly to options, so each string has to end with the colon of the
// format prefix and no space.
struct MagickCase {
  const char* name;
  const char* options;   // ImageMagick options and output prefix
  int bits;              // stored bits a pixel
  int headerSize;
};

// Each case converts the shared picture, checks that ImageMagick really produced the intended
// header and depth, then reads the file through the module and compares both the record and the
// pixels.
TEST_F(BmpCodec, ReadsImageMagickFilesExactly) {
  const MagickCase cases[] = {
      {"m1.bmp", "-monochrome BMP3:", 1, 40},
      {"p4.bmp", "-colors 16 -type palette BMP3:", 4, 40},
      {"p8.bmp", "-colors 200 -type palette BMP3:", 8, 40},
      {"r8.bmp", "-colors 200 -type palette -compress RLE BMP3:", 8, 40},
      {"t24.bmp", "BMP3:", 24, 40},
      {"t32.bmp", "-alpha on -define bmp3:alpha=true BMP3:", 32, 40},
      {"o1.bmp", "-monochrome BMP2:", 1, 12},
      {"o4.bmp", "-colors 16 -type palette BMP2:", 4, 12},
      {"o8.bmp", "-colors 200 -type palette BMP2:", 8, 12},
      {"o24.bmp", "BMP2:", 24, 12},
  };
  for (const MagickCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = *dir_ / c.name;
    ASSERT_TRUE(Shell(ConvertTool() + " " + *dir_ / "src.ppm" + " " + c.options + path));
    std::vector<BYTE> bytes = Slurp(path);
    // More than 30 bytes must be there before the header is inspected, because the checks below
    // index up to byte 28.
    ASSERT_GT(bytes.size(), 30u);
    // A fixture with another header or depth would exercise a different path of the reader, so the
    // test stops here instead of comparing pixels.
    ASSERT_EQ(Get32(bytes, 14), uint32_t(c.headerSize));
    // The bit count lies 10 bytes into a 12-byte header (14 + 10 = 24) and 14 bytes into a 40-byte
    // one (14 + 14 = 28). Its low byte is enough for depths up to 32.
    ASSERT_EQ(bytes[c.headerSize == 12 ? 24 : 28], c.bits);

    ReadOutcome o = ReadFile(*module_, path);
    ASSERT_EQ(o.result, CONV_OK);
    EXPECT_EQ(o.rec.bgrOrder, 1);
    EXPECT_EQ(o.rec.rowDirection, CONV_ROWS_BOTTOMUP);
    // Pixels stored with 32 bits are delivered with 24, so the record differs from the file here;
    // smaller depths are delivered as stored.
    EXPECT_EQ(o.rec.bitsPerPixel, c.bits == 16 || c.bits == 32 ? 24 : c.bits);
    // Rows are padded to four bytes: 37 pixels of 24 bits take 111 bytes and are delivered as 112.
    EXPECT_EQ(o.rec.bytesPerRow % 4, 0);
    // 5-bit channels are widened by shifting: up to 7 below ImageMagick's scaling.
    EXPECT_LE(MaxDiff(o.img, Magick(path)), c.bits == 16 ? 7 : 0);

    // The check and the info call share one handle with no seek between them, so RDGetImageInfo
    // must find the headers wherever RDCheckFile left the file position.
    ConvImageInfo info{};
    INT f = convio::OpenRead(path.c_str());
    EXPECT_TRUE(module_->f.RDCheckFile(f, 0));
    EXPECT_EQ(module_->f.RDGetImageInfo(f, 0, 0, &info), CONV_OK);
    convio::Close(f);
    // The width is odd, so a 1-bit or 4-bit row ends inside a byte and 24-bit rows need padding.
    EXPECT_EQ(info.width, 37);
    EXPECT_EQ(info.height, 13);
    // The info call gives the stored depth, so the 32-bit file reports 32 here although its record
    // says 24.
    EXPECT_EQ(info.bitsPerPixel, c.bits);
    EXPECT_STREQ(info.formatText, c.headerSize == 12 ? "OS/2 Bitmap" : "Windows Bitmap");
    // A two-colour file counts as grey even though it carries a palette; 4 and 8 bits count as
    // palette pictures.
    EXPECT_EQ(info.colorClass, c.bits == 1 ? CONV_GREY : c.bits <= 8 ? CONV_PALETTE : CONV_RGB);
  }
}

// 16-bit pixels with and without 5-6-5 bit fields, built here: each channel is widened by
// shifting (the low bits stay 0).
TEST_F(BmpCodec, Reads16BitPixelsAsShiftedChannels) {
  const int w = 3, h = 2;
  std::vector<BYTE> px(8 * h, 0);   // rows of 6 bytes padded to 8
  // White, black and a mixed value are followed by the full red, green and blue of 5-6-5. The same
  // words are also read as 5-5-5, where the top bit is ignored: 0xF800 then gives red 0x7800 / 128
  // = 240.
  uint16_t values[] = {0xFFFF, 0x0000, 0x1234, 0xF800, 0x07E0, 0x001F};
  // i / 3 picks the stored row and i % 3 the pixel in it, so value 4 goes to byte 8 + 2 = 10.
  for (int i = 0; i < 6; ++i) Put16(px, size_t((i / 3) * 8 + (i % 3) * 2), values[i]);
  // With masks the file is written as BI_BITFIELDS; without them it is BI_RGB, for which 16 bits
  // mean 5-5-5.
  struct { bool r565; std::vector<uint32_t> masks; } cases[] = {{true, {0xF800, 0x07E0, 0x001F}}, {false, {}}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.r565);
    std::vector<BYTE> f = MakeBmp(w, h, 16, c.masks.empty() ? BI_RGB : BI_BITFIELDS, c.masks, {}, px);
    std::string path = *dir_ / "b16.bmp";
    Spit(path, f);
    ReadOutcome o = ReadFile(*module_, path);
    ASSERT_EQ(o.result, CONV_OK);
    // Three pixels widened to 24 bits take 9 bytes, padded to 12.
    EXPECT_EQ(o.rec.bytesPerRow, 12);
    for (int i = 0; i < 6; ++i) {
      unsigned v = values[i];
      int row = h - 1 - i / 3, x = i % 3;   // the first stored row is the bottom one
      const BYTE* p = &o.img.px[size_t(row * w + x) * 3];
      // Masking and then dividing moves a channel to the top of its byte. 0x1234 gives red 0x1000
      // / 256 = 16 and green 0x220 / 8 = 68 as 5-6-5, but red 32 and green 136 as 5-5-5. Blue is
      // 20 * 8 = 160 in both.
      if (c.r565) {
        EXPECT_EQ(p[0], (v & 0xF800) / 256);
        EXPECT_EQ(p[1], (v & 0x7E0) / 8);
      } else {
        EXPECT_EQ(p[0], (v & 0x7C00) / 128);
        EXPECT_EQ(p[1], (v & 0x3E0) / 4);
      }
      EXPECT_EQ(p[2], (v & 31) * 8);
    }
    // The largest gap is at full intensity: 31 * 8 = 248 against 255. A 6-bit green reaches 63 * 4
    // = 252, only 3 below.
    EXPECT_LE(MaxDiff(o.img, Magick(path)), 7);
  }
}

// A top-down file is made from a bottom-up one by reversing the stored rows and negating the
// height. Both describe the same picture, so the result is compared with the decoding of the
// unchanged file.
TEST_F(BmpCodec, ReadsTopDownFiles) {
  std::string src = *dir_ / "td24.bmp";
  ASSERT_TRUE(Shell(ConvertTool() + " " + *dir_ / "src.ppm" + " BMP3:" + src));
  std::vector<BYTE> f = Slurp(src);
  const uint32_t off = Get32(f, 10);
  const int h = int(Get32(f, 22));
  // A row is 37 * 3 = 111 bytes rounded up to 112. Whole padded rows are moved, so the padding
  // stays in place.
  const size_t stride = (37 * 3 + 3) / 4 * 4;
  std::vector<BYTE> flipped(f);
  for (int r = 0; r < h; ++r)
    std::copy_n(f.begin() + long(off + r * stride), stride, flipped.begin() + long(off + (h - 1 - r) * stride));
  // The height is stored as the two's complement of 13, which marks the first stored row as the
  // top one.
  Put32(flipped, 22, uint32_t(-h));
  std::string path = *dir_ / "topdown.bmp";
  Spit(path, flipped);
  ReadOutcome o = ReadFile(*module_, path);
  ASSERT_EQ(o.result, CONV_OK);
  // The record gives the height without its sign; the direction is reported separately.
  EXPECT_EQ(o.rec.height, 13);
  EXPECT_EQ(o.rec.rowDirection, CONV_ROWS_TOPDOWN);
  EXPECT_EQ(MaxDiff(o.img, Magick(src)), 0);
}

// Run-length files with the delta escape, early row ends and an early end of bitmap.
TEST_F(BmpCodec, FollowsRunLengthEscapes) {
  // The sixteen entries all differ, so a wrong index changes a pixel. Entry 0 is pure green
  // (stored as 0, 255, 0), which tells a skipped pixel that takes index 0 from one that is merely
  // black.
  std::vector<BYTE> pal(16 * 4, 0);
  for (int i = 0; i < 16; ++i) { pal[i * 4] = BYTE(i * 16); pal[i * 4 + 1] = BYTE(255 - i * 16); pal[i * 4 + 2] = BYTE(i * 8); }
  struct { const char* name; int bits; std::vector<BYTE> data; } cases[] = {
      // row 0: 3 x 5, delta (2 right, 1 down); row 1 from x = 5: 2 x 7; row 2: literal 1 2 3 4
      {"delta8", 8, {3, 5, 0, 2, 2, 1, 2, 7, 0, 0, 0, 4, 1, 2, 3, 4, 0, 0, 0, 1}},
      // delta within the row, then an early end of line and an early end of bitmap
      {"inrow8", 8, {2, 9, 0, 2, 3, 0, 1, 6, 0, 0, 1, 3, 0, 1}},
      // RLE4: run 5 of (1, 2), literal 3 pixels (7, 8, 9); run 2 of (5, 6), delta to row 2,
      // x = 4; literal 5 pixels with a pad byte
      {"delta4", 4, {5, 0x12, 0, 3, 0x78, 0x90, 0, 0, 2, 0x56, 0, 2, 2, 1, 0, 5, 0xAB, 0xCD, 0xE0, 0, 0, 0, 0, 1}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The 8-bit cases get a full table of 256 entries with only the first 16 filled; the 4-bit
    // case needs exactly 64 bytes.
    std::vector<BYTE> p(c.bits == 8 ? 256 * 4 : 64, 0);
    std::copy(pal.begin(), pal.end(), p.begin());
    std::vector<BYTE> f = MakeBmp(8, 3, c.bits, c.bits == 8 ? BI_RLE8 : BI_RLE4, {}, p, c.data);
    std::string path = *dir_ / (std::string(c.name) + ".bmp");
    Spit(path, f);
    ReadOutcome o = ReadFile(*module_, path);
    ASSERT_EQ(o.result, CONV_OK);
    // Run-length rows vary in length, so a row can be located only by decoding the ones before it.
    // Only the stored order, bottom-up, is offered.
    EXPECT_EQ(o.rec.accessOffered, CONV_ACCESS_BOTTOMUP);
    EXPECT_EQ(MaxDiff(o.img, Magick(path)), 0);
  }
}

// One way to damage a copy of a good file, with the result that both the full read and the info
// call must give.
struct BadCase {
  const char* name;
  std::function<void(std::vector<BYTE>&)> spoil;
  ConvResult expected;
};

TEST_F(BmpCodec, RefusesBrokenFiles) {
  std::string src = *dir_ / "good8.bmp";
  ASSERT_TRUE(Shell(ConvertTool() + " " + *dir_ / "src.ppm" + " -colors 200 -type palette -compress none BMP3:" + src));
  // The fixture is uncompressed, so its pixel data has a fixed size and removing a single byte
  // already leaves the last row short.
  const std::vector<BYTE> good = Slurp(src);
  // A wrong signature or an incomplete file header means the file is not a bitmap at all; a file
  // that passes those tests and fails later gives a read error. Height 0x80000000 is the one
  // negative height that cannot be negated in 32 bits. Offset 20 lies inside the headers, which
  // end at 54, and the cut palette keeps 100 bytes, or 25 entries.
  const BadCase cases[] = {
      {"no signature", [](auto& f) { f[0] = 'X'; }, CONV_NOT_FORMAT},
      {"short file header", [](auto& f) { f.resize(10); }, CONV_NOT_FORMAT},
      {"short info header", [](auto& f) { f.resize(30); }, CONV_READ_ERROR},
      {"header size 64", [](auto& f) { Put32(f, 14, 64); }, CONV_READ_ERROR},
      {"width 0", [](auto& f) { Put32(f, 18, 0); }, CONV_READ_ERROR},
      {"negative width", [](auto& f) { Put32(f, 18, uint32_t(-37)); }, CONV_READ_ERROR},
      {"height 0", [](auto& f) { Put32(f, 22, 0); }, CONV_READ_ERROR},
      {"smallest height", [](auto& f) { Put32(f, 22, 0x80000000u); }, CONV_READ_ERROR},
      {"huge width", [](auto& f) { Put32(f, 18, 0x7FFFFFFF); }, CONV_READ_ERROR},
      {"huge height", [](auto& f) { Put32(f, 22, 0x7FFFFFFF); }, CONV_READ_ERROR},
      {"bits 7", [](auto& f) { Put16(f, 28, 7); }, CONV_READ_ERROR},
      {"RLE4 with 8 bits", [](auto& f) { Put32(f, 30, BI_RLE4); }, CONV_READ_ERROR},
      {"JPEG compression", [](auto& f) { Put32(f, 30, BI_JPEG); }, CONV_READ_ERROR},
      {"data beyond the end", [](auto& f) { Put32(f, 10, uint32_t(f.size())); }, CONV_READ_ERROR},
      {"data inside the header", [](auto& f) { Put32(f, 10, 20); }, CONV_READ_ERROR},
      {"palette cut", [](auto& f) { f.resize(54 + 100); }, CONV_READ_ERROR},
      {"pixels cut", [](auto& f) { f.pop_back(); }, CONV_READ_ERROR},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from a fresh copy, so the damages do not add up.
    std::vector<BYTE> f = good;
    c.spoil(f);
    std::string path = *dir_ / "bad.bmp";
    Spit(path, f);
    EXPECT_EQ(ReadFile(*module_, path).result, c.expected);
    ConvImageInfo info{};
    INT h = convio::OpenRead(path.c_str());
    // The info call must refuse the same files, even one that lacks only its last pixel byte, so
    // it cannot be satisfied with plausible header fields.
    EXPECT_EQ(module_->f.RDGetImageInfo(h, 0, 0, &info), c.expected);
    convio::Close(h);
  }
}

TEST_F(BmpCodec, RunLengthReadPastTheEndFails) {
  std::vector<BYTE> p(256 * 4, 0);
  // The data holds one complete row, a run of 8 and its end of line, then a count byte whose value
  // byte is missing. The headers are valid, so the error has to come from the run-length decoding.
  std::vector<BYTE> f = MakeBmp(8, 4, 8, BI_RLE8, {}, p, {8, 1, 0, 0, 8});
  std::string path = *dir_ / "cut.bmp";
  Spit(path, f);
  EXPECT_EQ(ReadFile(*module_, path).result, CONV_READ_ERROR);
}

// Every pixel layout and option is written and decoded by ImageMagick.
struct WriteCase {
  const char* name;
  WORD colorType;
  WORD bits;
  const char* type;      // BitmapType
  int headerSize;
  uint32_t compression;
  WORD storedBits;
};

// For each case the test builds a source, writes it with the BitmapType setting, checks the header
// fields, and then compares both ImageMagick's decoding and the module's own reading with the
// expected colours.
TEST_F(BmpCodec, WritesFilesImageMagickReads) {
  const WriteCase cases[] = {
      {"w1", CONV_PALETTE, 1, "Win", 40, BI_RGB, 1},
      {"w4", CONV_PALETTE, 4, "Win", 40, BI_RGB, 4},
      {"w8", CONV_PALETTE, 8, "win", 40, BI_RGB, 8},
      {"w24", CONV_RGB, 24, "Win", 40, BI_RGB, 24},
      {"r4", CONV_PALETTE, 4, "RLE", 40, BI_RLE4, 4},
      {"r8", CONV_PALETTE, 8, "rle", 40, BI_RLE8, 8},
      {"r24", CONV_RGB, 24, "RLE", 40, BI_RGB, 24},   // RLE is not possible: uncompressed
      {"o1", CONV_PALETTE, 1, "OS2", 12, BI_RGB, 1},
      {"o8", CONV_PALETTE, 8, "os2", 12, BI_RGB, 8},
      {"o24", CONV_RGB, 24, "OS2", 12, BI_RGB, 24},
  };
  const Rgb pic = TestPicture(301, 29, 7);   // wide enough for runs longer than 255 pixels
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    Source src;
    src.w = pic.w;
    src.h = pic.h;
    src.colorType = c.colorType;
    src.bits = c.bits;
    src.resUnit = CONV_RES_CM;
    src.xRes = 118;
    src.yRes = 59;
    Rgb expected = pic;
    if (c.colorType == CONV_PALETTE) {
      const int n = 1 << c.bits;
      for (int i = 0; i < n; ++i) {
        // The palette is held as three planes of 256 bytes: red, green, blue. Red and green are
        // opposite ramps, with steps of 17 for 16 colours; blue wraps at 256, so entry 7 gets 259
        // - 256 = 3.
        src.palette[i] = BYTE(i * 255 / (n - 1));
        src.palette[256 + i] = BYTE(255 - i * 255 / (n - 1));
        src.palette[512 + i] = BYTE(i * 37);
      }
      // Samples take one byte per pixel at every palette depth, so the packing into 1 or 4 bits is
      // left to the writing side.
      src.samples.resize(size_t(pic.w) * pic.h);
      for (size_t i = 0; i < src.samples.size(); ++i) {
        // long runs on the left, noise on the right
        int x = int(i % size_t(pic.w));
        // The first 280 columns of a row share one index, which is more than a single run can
        // hold, so the encoder has to split it. The last 21 columns vary.
        int v = x < 280 ? (int(i / size_t(pic.w)) % n) : pic.px[i * 3 + 2] % n;
        src.samples[i] = BYTE(v);
        for (int k = 0; k < 3; ++k) expected.px[i * 3 + k] = src.palette[k * 256 + v];
      }
    } else {
      src.samples = pic.px;
    }
    std::string entry = std::string("BitmapType=") + c.type;
    // The first NUL ends the entry and the second ends the list of entries.
    entry.push_back('\0');
    entry.push_back('\0');
    // The buffer is passed by address and released below with free() through whatever pointer it
    // then holds, so it has to come from malloc.
    ConvSectionBuffer section = static_cast<char*>(malloc(entry.size()));
    memcpy(section, entry.data(), entry.size());
    std::string path = *dir_ / (std::string(c.name) + ".bmp");
    ASSERT_EQ(WriteFile(*module_, path, src, &section), CONV_OK);
    std::vector<BYTE> f = Slurp(path);
    ASSERT_GT(f.size(), 54u);
    // The size field must match the real length, which for run-length output is known only after
    // the last row has been coded.
    EXPECT_EQ(Get32(f, 2), f.size());
    EXPECT_EQ(Get32(f, 14), uint32_t(c.headerSize));
    if (c.headerSize == 40) {
      EXPECT_EQ(Get32(f, 30), c.compression);
      EXPECT_EQ(Get32(f, 34), f.size() - Get32(f, 10));
      // The source gives pixels per centimetre and the file stores pixels per metre: 118 * 100 =
      // 11800 and 59 * 100 = 5900.
      EXPECT_EQ(Get32(f, 38), 11800u);
      EXPECT_EQ(Get32(f, 42), 5900u);
    }
    if (c.headerSize == 12 && c.bits == 8) {
      // The 12-byte header is followed by three-byte palette entries: 14 + 12 + 256 * 3 = 794.
      EXPECT_EQ(Get32(f, 10), 794u);
    }
    // the chosen type is stored back into the section buffer
    const char* stored = convsettings::FindSectionValue(section, "BitmapType");
    ASSERT_NE(stored, nullptr);
    // The stored name is the type actually used, in its standard spelling: "win" comes back as
    // "Win", and a request for RLE with 24 bits comes back as "Win" too.
    EXPECT_STREQ(stored, c.compression != BI_RGB ? "RLE" : c.headerSize == 12 ? "OS2" : "Win");
    free(section);
    EXPECT_EQ(MaxDiff(Magick(path), expected), 0);
    ReadOutcome back = ReadFile(*module_, path);
    ASSERT_EQ(back.result, CONV_OK);
    EXPECT_EQ(MaxDiff(back.img, expected), 0);
  }
}

// Run-length counts never pass 255 pixels, literal runs are even, and decoding gives the row.
TEST(BmpRle, CodesRowsWithinTheLimits) {
  // The long equal rows force runs to be split. In the alternating row neighbours differ by 7 or
  // 8, so it holds no runs, and its 517 pixels need several literal blocks. The odd 4-bit row is
  // pixels 1 to 5 with an unused low half in its last byte.
  struct { const char* name; std::vector<BYTE> row; int width; bool four; } cases[] = {
      {"300 equal 8", std::vector<BYTE>(300, 7), 300, false},
      {"600 equal 4", std::vector<BYTE>(300, 0x77), 600, true},
      {"odd width 4", std::vector<BYTE>{0x12, 0x34, 0x50}, 5, true},
      {"alternating", [] { std::vector<BYTE> v(517); for (size_t i = 0; i < v.size(); ++i) v[i] = BYTE(i * 7 + (i >> 3)); return v; }(), 517, false},
      {"short", std::vector<BYTE>{1, 2, 3}, 3, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> out;
    if (c.four) bmprle::EncodeRle4Row(c.row.data(), c.width, out);
    else bmprle::EncodeRle8Row(c.row.data(), c.width, out);
    ASSERT_GE(out.size(), 2u);
    // A row always closes with the pair 0 0, the end of line.
    EXPECT_EQ(out[out.size() - 2], 0);
    EXPECT_EQ(out.back(), 0);
    // decode
    std::vector<BYTE> dec(c.row.size(), 0);
    int x = 0;
    size_t i = 0;
    while (i + 1 < out.size()) {
      // Codes come in pairs. A nonzero first byte is a run count; after a zero, 0 ends the line
      // and 3 or more starts a literal block of that many pixels.
      int a = out[i], b = out[i + 1];
      i += 2;
      if (a) {
        for (int k = 0; k < a; ++k, ++x) {
          // A 4-bit run alternates between two colours, beginning with the high half of the byte.
          int v = c.four ? ((k & 1) ? b & 15 : b >> 4) : b;
          // The target half byte depends on x and not on k, because a block may begin at an odd
          // pixel. The OR relies on dec starting out zeroed.
          if (c.four) dec[size_t(x / 2)] |= BYTE((x & 1) ? v : v << 4); else dec[size_t(x)] = BYTE(v);
        }
      } else if (b == 0) {
        break;
      } else {
        // After a zero byte, 1 and 2 would mean end of bitmap and delta, neither of which belongs
        // inside a coded row.
        ASSERT_GE(b, 3);
        int bytes = c.four ? (b + 1) / 2 : b;
        // Literal data has to fill whole 16-bit units. The encoder is expected to choose block
        // lengths that need no pad byte, so the decoder here skips none.
        EXPECT_EQ(bytes % 2, 0);
        for (int k = 0; k < b; ++k, ++x) {
          int v = c.four ? ((k & 1) ? out[i + size_t(k / 2)] & 15 : out[i + size_t(k / 2)] >> 4) : out[i + size_t(k)];
          if (c.four) dec[size_t(x / 2)] |= BYTE((x & 1) ? v : v << 4); else dec[size_t(x)] = BYTE(v);
        }
        i += size_t(bytes);
      }
    }
    EXPECT_EQ(x, c.width);
    // Nothing may follow the end of line, otherwise the next row would begin with stray codes.
    EXPECT_EQ(i, out.size());
    EXPECT_EQ(dec, c.row);
  }
  std::vector<BYTE> out;
  bmprle::EncodeRle8Row(std::vector<BYTE>(300, 9).data(), 300, out);
  // 300 pixels become a run of 255 and a run of 45, then the end of line.
  EXPECT_EQ(out, (std::vector<BYTE>{255, 9, 45, 9, 0, 0}));
}

TEST_F(BmpCodec, AFailedWriteIsReported) {
  // On Linux every write to /dev/full fails as if the disk were full; systems without it skip the
  // test.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  for (const char* type : {"Win", "RLE"}) {
    SCOPED_TRACE(type);
    Source src;
    src.w = 400;
    src.h = 300;
    src.colorType = CONV_PALETTE;
    src.bits = 8;
    // All pixels are equal, so the outputs differ greatly in size: 120000 bytes of plain pixels,
    // against about 6 bytes a row (runs of 255 and 145, end of line) with RLE. The error must be
    // reported in both cases.
    src.samples.assign(size_t(src.w) * src.h, 3);
    std::string entry = std::string("BitmapType=") + type + '\0' + '\0';
    ConvSectionBuffer section = static_cast<char*>(malloc(entry.size() + 1));
    memcpy(section, entry.data(), entry.size());
    INT file = convio::Create("/dev/full");
    ASSERT_GE(file, 0);
    ConvImageRecord rec{};
    rec.file = file;
    rec.width = src.w;
    rec.height = src.h;
    rec.colorType = src.colorType;
    rec.bitsPerPixel = src.bits;
    rec.palette = src.palette;
    // The row callback reports success without touching the buffer, so it is not the source of the
    // failure; the row contents do not matter here.
    ConvResult r = convdrive::Write(module_->f, rec, &section, 0, nullptr, [](int, BYTE*) { return true; });
    convio::Close(file);
    EXPECT_EQ(r, CONV_OUTPUT_ERROR);
    free(section);
  }
}

// Clean-up has to accept a null record and a record whose privateState was never set.
TEST_F(BmpCodec, CleanUpWithoutStateReturnsAtOnce) {
  ConvImageRecord rec{};
  module_->f.RDCleanUp(&rec);
  module_->f.WRCleanUp(&rec);
  module_->f.RDCleanUp(nullptr);
  EXPECT_EQ(rec.privateState, nullptr);
}

}  // namespace
