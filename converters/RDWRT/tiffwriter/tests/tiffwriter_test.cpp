// Tests of the TIFF writer: options and their corrections, the encoders, the
// file layout (checked with libtiff's tiffdump), and every pixel type and
// compression written through the module and decoded by libtiff (tiffinfo -D,
// ImageMagick) and by our own reader.
#include <convsettings.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "../../tiffcommon/TiffTestTools.h"
#include "WriterCore.h"

#include <windows.h>

using namespace tiffwr;
using namespace tifftest;

namespace {

// ---- options ---------------------------------------------------------------------

TEST(TiffWriterOptions, ClassesAndCorrections) {
  // The class follows from the bits per pixel alone: 1 is bilevel, 4 to 16 share one class, and 24
  // and 48 are true colour. The module test below picks its settings letter B, G or R by the same
  // split.
  EXPECT_EQ(ClassOf(1), kBilevel);
  EXPECT_EQ(ClassOf(4), kGreyPalette);
  EXPECT_EQ(ClassOf(8), kGreyPalette);
  EXPECT_EQ(ClassOf(16), kGreyPalette);
  EXPECT_EQ(ClassOf(24), kTrueColour);
  EXPECT_EQ(ClassOf(48), kTrueColour);

  struct Case {
    const char *name;
    OptionClass cls;
    Options in, out;
  };
  // The arguments are positional, in the order of the assignments below. Byte order and predictor
  // are left out, so they keep the defaults of Options in both the input and the expected value.
  auto O = [](int comp, int res, int x, int y, int q, int strip, int tiled, int planar) {
    Options o;
    o.compression = comp;
    o.resolution = res;
    o.customX = x;
    o.customY = y;
    o.jpegQuality = q;
    o.oneStrip = strip;
    o.tiled = tiled;
    o.planar = planar;
    return o;
  };
  // The rows fix both sides of the limits. A custom resolution of 9 or 20000 falls back to 300
  // while 10 and 9999 stay; a JPEG quality of 0 or 101 becomes 75 while 1 stays. Resolution 2
  // survives on bilevel but turns into 0 on grey, so a value's validity depends on the class as
  // well as on its range.
  const Case cases[] = {
      {"custom out of range", kTrueColour, O(0, 4, 20000, 9, 0, 0, 0, 0), O(0, 4, 300, 300, 75, 0, 0, 0)},
      {"fax on grey", kGreyPalette, O(1, 2, 300, 300, 75, 0, 0, 0), O(0, 0, 300, 300, 75, 0, 0, 0)},
      {"T.4 on colour", kTrueColour, O(2, 3, 300, 300, 75, 0, 0, 0), O(0, 0, 300, 300, 75, 0, 0, 0)},
      {"JPEG on bilevel", kBilevel, O(5, 2, 300, 300, 75, 0, 0, 0), O(0, 2, 300, 300, 75, 0, 0, 0)},
      {"T.4 clears tiled", kBilevel, O(2, 0, 300, 300, 75, 0, 1, 0), O(2, 0, 300, 300, 75, 0, 0, 0)},
      {"tiled clears one strip", kBilevel, O(3, 0, 300, 300, 75, 1, 1, 0), O(3, 0, 300, 300, 75, 0, 1, 0)},
      {"planar clears one strip", kTrueColour, O(4, 0, 300, 300, 101, 1, 0, 1), O(4, 0, 300, 300, 75, 0, 0, 1)},
      {"indices out of range", kTrueColour, O(9, -1, 10, 9999, 1, 0, 0, 0), O(0, 0, 10, 9999, 1, 0, 0, 0)},
  };
  for (const Case &c : cases) {
    // CorrectOptions edits its argument in place, so it works on a copy and the table keeps the
    // input.
    Options o = c.in;
    CorrectOptions(o, c.cls);
    EXPECT_EQ(o.compression, c.out.compression) << c.name;
    EXPECT_EQ(o.resolution, c.out.resolution) << c.name;
    EXPECT_EQ(o.customX, c.out.customX) << c.name;
    EXPECT_EQ(o.customY, c.out.customY) << c.name;
    EXPECT_EQ(o.jpegQuality, c.out.jpegQuality) << c.name;
    EXPECT_EQ(o.oneStrip, c.out.oneStrip) << c.name;
    EXPECT_EQ(o.tiled, c.out.tiled) << c.name;
  }
}

TEST(TiffWriterOptions, SectionBufferThenDefaults) {
  char *buf = nullptr;
  // The two entries check how forgiving the reading is: the key is found in another letter case,
  // the blanks around 1 are ignored, and "1x" below still counts as 1.
  ASSERT_TRUE(convsettings::SetSectionValue(&buf, "gcompression", " 1 "));
  ASSERT_TRUE(convsettings::SetSectionValue(&buf, "GTiled", "1x"));
  // The settings path does not exist, so a key that is missing from the buffer must end up with
  // the built-in default, such as 300 or 75.
  Options o = ReadOptions(&buf, "/nonexistent/settings.ini", kGreyPalette);
  EXPECT_EQ(o.compression, 1);
  EXPECT_EQ(o.tiled, 1);
  EXPECT_EQ(o.customX, 300);
  EXPECT_EQ(o.jpegQuality, 75);
  EXPECT_EQ(o.planar, 0);
  // Compression 1 is a fax code, which the grey and palette class does not allow. Correction turns
  // it into 0, and that is the value expected in the buffer after storing.
  CorrectOptions(o, kGreyPalette);
  ASSERT_TRUE(StoreOptions(&buf, o, kGreyPalette));
  EXPECT_STREQ(convsettings::FindSectionValue(buf, "GCompression"), "0");
  EXPECT_STREQ(convsettings::FindSectionValue(buf, "GJpegQuality"), "75");
  // Planar carries no class letter. It is not stored for this class, whereas the dialog test below
  // finds it stored for a true colour picture.
  EXPECT_EQ(convsettings::FindSectionValue(buf, "Planar"), nullptr);
  // The key stored in another letter case is replaced, once.
  int n = 0;
  // The buffer is a chain of NUL-terminated "key=value" strings closed by an empty one, so each
  // step skips the text and its terminator. The 13 is the length of "GCompression=" with the
  // equals sign; without it a longer key with the same start would be counted too.
  for (const char *e = buf; *e; e += strlen(e) + 1)
    if (strncasecmp(e, "GCompression=", 13) == 0) ++n;
  EXPECT_EQ(n, 1);
  free(buf);
}

// ---- encoders --------------------------------------------------------------------

std::vector<uint8_t> Encode(int comp, const std::vector<uint8_t> &row, uint32_t pixels) {
  // The codes here are the compression numbers of the TIFF standard (2, 3, 32773), not the option
  // indices 0 to 5 used in Options. EncoderSpace sizes the buffer for one row, and the returned
  // length cuts it down to the bytes really produced. The pixel count matters to the fax codes;
  // the PackBits cases pass 0.
  auto enc = MakeEncoder(comp);
  std::vector<uint8_t> out(EncoderSpace(comp, row.size(), 1));
  size_t n = enc->EncodeBlock(row.data(), out.data(), row.size(), pixels, 1, out.size());
  out.resize(n);
  return out;
}

std::string BitString(const std::vector<uint8_t> &v) {
  std::string s;
  // Bits are listed from the highest of each byte down, the order in which the fax codes are
  // packed, so a result can be compared with code words written as text.
  for (uint8_t b : v)
    for (int i = 7; i >= 0; --i) s += ((b >> i) & 1) ? '1' : '0';
  return s;
}

TEST(TiffWriterEncoders, PackBits) {
  struct Case {
    const char *name;
    std::vector<uint8_t> in, out;
  };
  // The bytes 0 to 129 all differ, so no run can form and the literal must be split at its limit
  // of 128: header 127 with 128 bytes, then header 1 with the last two.
  std::vector<uint8_t> lit130(130);
  for (size_t i = 0; i < lit130.size(); ++i) lit130[i] = uint8_t(i);
  std::vector<uint8_t> lit130out = {127};
  lit130out.insert(lit130out.end(), lit130.begin(), lit130.begin() + 128);
  lit130out.insert(lit130out.end(), {1, 128, 129});
  // A PackBits header n from 0 to 127 announces n + 1 literal bytes, and a negative one repeats
  // the next byte 1 - n times. So 0x81 (-127) stands for 128 copies, and 0xFD (-3) for the four
  // 3s. The pair in {1, 2, 2, 3} stays in the literal because that takes 5 bytes, while breaking
  // it out would take 6.
  const Case cases[] = {
      {"128 equal", std::vector<uint8_t>(128, 7), {0x81, 7}},
      {"129 equal", std::vector<uint8_t>(129, 7), {0x81, 7, 0, 7}},
      {"literal then run", {1, 2, 3, 3, 3, 3}, {1, 1, 2, 0xFD, 3}},
      {"pairs stay literal", {1, 2, 2, 3}, {3, 1, 2, 2, 3}},
      {"single", {9}, {0, 9}},
      {"literal of 130", lit130, lit130out},
  };
  for (const Case &c : cases) EXPECT_EQ(Encode(32773, c.in, 0), c.out) << c.name;
}

// Set bits are white and clear bits black in the rows given to the encoder. Thus 0x0F is four
// black pixels and four white ones, and as a row must open with a white run it becomes white 0,
// black 4 (011) and white 4 (1011).
TEST(TiffWriterEncoders, FaxRows) {
  // A white row of 16 pixels: white 16 (101010), then to the byte boundary.
  EXPECT_EQ(BitString(Encode(2, {0xFF, 0xFF}, 16)), "10101000");
  // T.4: fill and EOL first, ending on a byte boundary, then the row.
  EXPECT_EQ(BitString(Encode(3, {0xFF, 0xFF}, 16)), "000000000000000110101000");
  // A row starting black codes a white run of 0 first.
  EXPECT_EQ(BitString(Encode(2, {0x0F}, 8)).substr(0, 8 + 3 + 4), "00110101" "011" "1011");
  // A white run of 6000: 2560, 2560, 832 and a terminating 48.
  std::vector<uint8_t> white(750, 0xFF);
  // Only the 41 bits of the four code words are compared; the substr drops the padding up to the
  // byte boundary.
  EXPECT_EQ(BitString(Encode(2, white, 6000)).substr(0, 12 + 12 + 9 + 8),
            "000000011111" "000000011111" "011010010" "00001011");
}

TEST(TiffWriterEncoders, FaxRowThatDoesNotFitIsAnOutputError) {
  auto enc = MakeEncoder(2);
  // 0x55 alternates single black and white pixels, the costly case for run codes. A white run of 1
  // takes 6 bits and a black one 3, so 64 pixels need 288 bits plus 8 for the opening white run of
  // 0. That makes 37 bytes, far more than the 8 on offer.
  std::vector<uint8_t> row(8, 0x55), out(8);
  try {
    enc->EncodeRow(row.data(), out.data(), row.size(), 64, out.size());
    FAIL() << "no error";
  } catch (const WriterError &e) {
    EXPECT_EQ(e.code, kOutputError);
  }
  // The sized buffer holds the worst row.
  std::vector<uint8_t> big(EncoderSpace(3, row.size(), 1));
  // The space was asked for code 3, whose rows carry fill and an EOL besides the runs, so it also
  // covers this encoder of code 2. A result above 8 shows that the row really grew past its input
  // size.
  EXPECT_GT(enc->EncodeRow(row.data(), big.data(), row.size(), 64, big.size()), 8u);
}

TEST(TiffWriterEncoders, PredictorDifferences) {
  std::vector<uint8_t> rgb = {10, 20, 30, 11, 22, 33, 5, 5, 5};
  // Differences are taken per sample against the pixel to the left, using its original value, and
  // wrap modulo 256. The first pixel stays as it is, and the third gives 5 - 11 = 250, 5 - 22 =
  // 239 and 5 - 33 = 228.
  ApplyPredictor(rgb.data(), 3, 8, 3);
  EXPECT_EQ(rgb, (std::vector<uint8_t>{10, 20, 30, 1, 2, 3, 250, 239, 228}));
  uint16_t g[3] = {1000, 900, 65535};
  // 16-bit samples are subtracted as whole values in the machine's own byte order, not byte by
  // byte: 900 - 1000 wraps to 65436, and 65535 - 900 is 64635.
  ApplyPredictor(reinterpret_cast<uint8_t *>(g), 3, 16, 1);
  EXPECT_EQ(g[1], uint16_t(65436));
  EXPECT_EQ(g[2], uint16_t(64635));
  std::vector<uint8_t> nib = {0x12, 0x3F};
  // Samples smaller than a byte are differenced across byte borders. The nibbles 1, 2, 3, F become
  // 1, 1, 1, C, where the third one needs the low half of the byte before.
  ApplyPredictor(nib.data(), 4, 4, 1);
  EXPECT_EQ(nib, (std::vector<uint8_t>{0x11, 0x1C}));
  std::vector<uint8_t> bits = {0xF0};
  // With one bit a difference modulo 2 marks a change of value, so 11110000 becomes 10001000.
  ApplyPredictor(bits.data(), 8, 1, 1);
  EXPECT_EQ(bits, (std::vector<uint8_t>{0x88}));
}

// ---- file layout -----------------------------------------------------------------

std::vector<uint8_t> WriteMemory(const ImageSpec &image, const Options &o, const std::vector<uint8_t> &pixels,
                                 TiffWriter **keep = nullptr, MemorySink *sink = nullptr) {
  // The helper follows the order the writer needs: header first, then bands from top to bottom
  // until the height is reached, then EndWriting, which completes the file. A sink passed by the
  // caller is used in place of the local one, so a test can make it fail or record calls.
  TiffWriter w(image, o);
  MemorySink own;
  MemorySink &out = sink ? *sink : own;
  w.WriteHeader(out);
  const size_t rb = size_t(w.Protocol().bytesPerRow);
  // The bands come from a copy, so whatever the writer does to the rows it is given, the caller's
  // pixels remain usable as expected values.
  std::vector<uint8_t> band(pixels);
  int32_t first = 0, count = w.Protocol().rowCount;
  uint32_t done = 0;
  while (done < uint32_t(image.height)) {
    // The band size may exceed what is left, or even the whole picture, so progress is counted
    // with the clamped number. Otherwise done would run past the height.
    uint32_t n = std::min<uint32_t>(uint32_t(count), uint32_t(image.height) - done);
    // With fixed bands the writer moves first and count itself through the references it gets.
    // Without them the caller chooses the band, so both are set here from the rows already done.
    if (!w.Protocol().fixedBands) first = int32_t(done), count = int32_t(n);
    w.WriteBand(out, band.data() + done * rb, first, count);
    done += n;
  }
  w.EndWriting(out);
  (void)keep;
  return out.bytes;
}

uint32_t Le32(const std::vector<uint8_t> &f, size_t at) {
  // The top byte is widened to unsigned before the shift, because a value of 128 or more would
  // otherwise be shifted into the sign bit of an int.
  return f[at] | f[at + 1] << 8 | f[at + 2] << 16 | uint32_t(f[at + 3]) << 24;
}

TEST(TiffWriterLayout, GreyUncompressedIntel) {
  ImageSpec s;
  s.width = s.height = 50;
  s.bitsPerPixel = 8;
  TiffWriter w(s, Options{});
  EXPECT_EQ(w.Mode(), kUncompressedStrips);
  EXPECT_EQ(w.RowsPerStrip(), 50u);
  EXPECT_EQ(w.Protocol().accessOffered, 3);
  // The band limit comes from the row size and not from the height: 32512 / 50 gives 650 rows
  // although the picture has only 50.
  EXPECT_EQ(w.Protocol().rowsPerBand, 32512 / 50);
  std::vector<uint8_t> px(2500);
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i);
  std::vector<uint8_t> f = WriteMemory(s, Options{}, px);
  // The 8-byte header, the 2-byte entry count, 14 entries of 12 bytes and the 4-byte link end at
  // 182. Another 16 bytes lie before the pixels, which therefore start at 198. The 12 is the
  // length of the text at the end of the file.
  ASSERT_GE(f.size(), 198u + 2500 + 12);
  EXPECT_EQ(f[8], 14);  // entries
  // StripOffsets (the 7th entry) holds 198 inline.
  EXPECT_EQ(f[10 + 12 * 6], 273 & 0xFF);
  // The value field sits 8 bytes into a 12-byte entry, after tag, type and count. A single strip
  // has a single offset, which fits in the field itself.
  EXPECT_EQ(Le32(f, 10 + 12 * 6 + 8), 198u);
  EXPECT_EQ(std::vector<uint8_t>(f.begin() + 198, f.begin() + 198 + 2500), px);
  // The explicit length 12 keeps the closing NUL, which a string built from the literal alone
  // would lose.
  EXPECT_EQ(std::string(f.end() - 12, f.end()), std::string("\r\n\r\nLumivex\0", 12));

  s.width = s.height = 100;
  TiffWriter w2(s, Options{});
  // 81 rows of 100 bytes make 8100 bytes, so the remaining 19 rows go to a second strip. The 50 x
  // 50 picture above needs 2500 bytes and stays in one.
  EXPECT_EQ(w2.RowsPerStrip(), 81u);
  EXPECT_EQ(w2.Units(), 2u);
}

TEST(TiffWriterLayout, GeometryOfStripsAndTiles) {
  ImageSpec s;
  s.width = 3000;
  s.height = 2000;
  s.colorType = 3;
  s.bitsPerPixel = 24;
  Options o;
  o.compression = kCompLzw;
  TiffWriter w(s, o);
  EXPECT_EQ(w.Mode(), kCompressedStrips);
  // A row of 3000 pixels takes 9000 bytes, more than the strips of the previous test hold, so a
  // strip falls to its minimum of one row and there are as many strips as rows.
  EXPECT_EQ(w.RowsPerStrip(), 1u);
  EXPECT_EQ(w.Units(), 2000u);
  EXPECT_EQ(w.Protocol().fixedBands, 1);
  EXPECT_EQ(w.Protocol().rowsPerBand, 1);
  MemorySink out;
  w.WriteHeader(out);
  std::vector<uint8_t> row(9000, 3);
  int32_t first = 0, count = 1;
  w.WriteBand(out, row.data(), first, count);
  // In fixed-band mode WriteBand has advanced first from 0 to 1 on its own. A caller that also
  // moved it would skip rows.
  EXPECT_EQ(first, 1);
  EXPECT_EQ(count, 1);

  ImageSpec t;
  t.width = 1000;
  t.height = 70;
  t.bitsPerPixel = 8;
  // The options still ask for LZW, so this also shows that tiling decides the mode over compressed
  // strips.
  o.tiled = 1;
  TiffWriter tw(t, o);
  EXPECT_EQ(tw.Mode(), kTiles);
  EXPECT_EQ(tw.TileWidth(), 128u);
  // Eight tiles of 128 cover 1024 pixels for the width of 1000, and the 70 rows need two rows of
  // tiles. The count takes in the tiles that are only partly filled.
  EXPECT_EQ(tw.Units(), 8u * 2u);

  ImageSpec b;
  b.width = 100;
  b.height = 10;
  b.bitsPerPixel = 1;
  Options fax;
  fax.compression = kCompFaxT4;
  TiffWriter fw(b, fax);
  EXPECT_EQ(fw.Mode(), kOneCompressedStrip);
  // The option index for T.4 is 2, but the number stored in the file is 3. The two numberings must
  // not be mixed.
  EXPECT_EQ(fw.TiffCompression(), 3);
  EXPECT_EQ(fw.Protocol().rowsPerBand, 1);
}

// An uncompressed file's size is known before its first byte and is told to the sink then,
// exactly as the file ends up; compressed and tiled files tell nothing.
TEST(TiffWriterLayout, UncompressedSizeIsToldBeforeTheFirstByte) {
  struct Recording : MemorySink {
    std::vector<std::pair<uint64_t, size_t>> told;  // size, bytes written before
    // Besides the size, the sink notes how many bytes it already holds at that moment, which is
    // what lets the test prove that the call came before the first write.
    void Reserve(uint64_t size) override { told.emplace_back(size, bytes.size()); }
  };
  const struct {
    const char *name;
    int w, h;
    uint16_t colorType, bpp;
    int compression, tiled, byteOrder;
    bool told;
  } cases[] = {
      {"grey8 one strip", 50, 50, 0, 8, kCompNone, 0, 0, true},
      {"grey8 1x1", 1, 1, 0, 8, kCompNone, 0, 0, true},
      {"bw odd width", 13, 7, 0, 1, kCompNone, 0, 0, true},
      {"grey4 big endian", 77, 31, 0, 4, kCompNone, 0, 1, true},
      {"rgb24 strips", 133, 41, 3, 24, kCompNone, 0, 0, true},
      {"rgba48 big endian", 61, 9, 5, 48, kCompNone, 0, 1, true},
      {"rgb48 larger than the buffer", 1001, 203, 3, 48, kCompNone, 0, 0, true},
      {"rgb24 packbits", 133, 41, 3, 24, kCompPackBits, 0, 0, false},
      {"rgb24 lzw", 133, 41, 3, 24, kCompLzw, 0, 0, false},
      {"grey8 tiled", 133, 41, 0, 8, kCompNone, 1, 0, false},
  };
  for (const auto &c : cases) {
    ImageSpec s;
    s.width = c.w;
    s.height = c.h;
    s.colorType = c.colorType;
    s.bitsPerPixel = c.bpp;
    Options o;
    o.compression = c.compression;
    o.tiled = c.tiled;
    o.byteOrder = c.byteOrder;
    // A temporary writer is asked for the row size, so the test need not repeat the rules for
    // samples, depth and padding.
    const size_t rowBytes = size_t(TiffWriter(s, o).Protocol().bytesPerRow);
    std::vector<uint8_t> px(rowBytes * size_t(c.h));
    // i * 7 alone would repeat every 256 bytes. The slowly growing second term shifts the pattern,
    // so misplaced rows are less likely to look right.
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i * 7 + i / 251);
    Recording sink;
    std::vector<uint8_t> f = WriteMemory(s, o, px, nullptr, &sink);
    if (!c.told) {
      EXPECT_TRUE(sink.told.empty()) << c.name;
      continue;
    }
    // The count is asserted and not just expected, because the next lines read told[0], which
    // would not exist if nothing had been told.
    ASSERT_EQ(sink.told.size(), 1u) << c.name;
    EXPECT_EQ(sink.told[0].first, f.size()) << c.name;
    EXPECT_EQ(sink.told[0].second, 0u) << c.name;
  }
}

TEST(TiffWriterLayout, FailedWritesAreOutputErrors) {
  ImageSpec s;
  s.width = 40;
  s.height = 30;
  s.bitsPerPixel = 8;
  std::vector<uint8_t> px(1200, 1);
  for (int comp : {kCompNone, kCompLzw}) {
    Options o;
    o.compression = comp;
    // A first run that succeeds gives the full size, from which the failing points are chosen:
    // near the start, in the middle, and 3 bytes before the end. The last one makes sure that an
    // error in the final bytes is reported too.
    const size_t size = WriteMemory(s, o, px).size();
    for (size_t fail : {size_t(10), size / 2, size - 3}) {
      MemorySink sink;
      sink.failAfter = fail;
      try {
        WriteMemory(s, o, px, nullptr, &sink);
        // Reached only when nothing was thrown. ADD_FAILURE lets the loop go on to the other
        // failing points.
        ADD_FAILURE() << "no error at " << fail;
      } catch (const WriterError &e) {
        EXPECT_EQ(e.code, kOutputError);
      }
    }
  }
  s.colorType = 2;  // a palette image without a palette
  // Unsupported pictures are refused by the constructor, before a sink is involved, so no partial
  // file can come of them.
  EXPECT_THROW(TiffWriter(s, Options{}), WriterError);
  s.colorType = 3;  // RGB of 8 bits: not a layout the writer knows
  EXPECT_THROW(TiffWriter(s, Options{}), WriterError);
}

// ---- through the module, against libtiff -----------------------------------------

struct PixelType {
  // The bits per pixel leave alpha out: rgba24 says 24 but hands over four samples of 8 bits, and
  // greya8 says 8 for two. Buffer sizes must therefore come from samples times sampleBits.
  const char *name;
  uint16_t colorType, bitsPerPixel;
  int samples, sampleBits;  // as handed over
};

// MakeWriteCases picks entries by position, for example 0 for bilevel, 7 for rgb48 and 10 for
// rgba24. New types belong at the end, or those indices have to change as well.
const PixelType kTypes[] = {
    {"bw", 0, 1, 1, 1},        {"grey4", 0, 4, 1, 4},       {"grey8", 0, 8, 1, 8},
    {"grey16", 0, 16, 1, 16},  {"pal4", 2, 4, 1, 4},        {"pal8", 2, 8, 1, 8},
    {"rgb24", 3, 24, 3, 8},    {"rgb48", 3, 48, 3, 16},     {"greya8", 4, 8, 2, 8},
    {"greya16", 4, 16, 2, 16}, {"rgba24", 5, 24, 4, 8},     {"rgba48", 5, 48, 4, 16},
};

struct WriteCase {
  std::string name;
  PixelType type;
  std::map<std::string, int> options;  // settings keys without the class letter
  int width, height;
};

// GoogleTest finds this overload through the type's namespace and shows the case name in messages
// instead of the raw bytes of the struct.
void PrintTo(const WriteCase &c, std::ostream *os) { *os << c.name; }

std::vector<WriteCase> MakeWriteCases() {
  std::vector<WriteCase> v;
  struct Variant {
    const char *name;
    std::map<std::string, int> options;
  };
  const Variant variants[] = {
      {"none", {}},
      {"none_mm", {{"ByteOrder", 1}}},
      {"packbits", {{"Compression", 3}}},
      {"lzw_pred_mm", {{"Compression", 4}, {"LzwPredictor", 1}, {"ByteOrder", 1}}},
      {"lzw_pred_onestrip", {{"Compression", 4}, {"LzwPredictor", 1}, {"OneStrip", 1}}},
      {"packbits_tiled_mm", {{"Compression", 3}, {"Tiled", 1}, {"ByteOrder", 1}}},
      {"lzw_pred_tiled", {{"Compression", 4}, {"LzwPredictor", 1}, {"Tiled", 1}}},
  };
  // The sizes are left at 0 here and filled in by the loop further down. Names are joined from
  // type and variant, as each must be unique and contain only letters, digits and underscores to
  // serve as a test name.
  for (const PixelType &t : kTypes)
    for (const Variant &var : variants) v.push_back({std::string(t.name) + "_" + var.name, t, var.options, 0, 0});
  const Variant fax[] = {
      {"fax3", {{"Compression", 1}}},
      {"fax3_tiled", {{"Compression", 1}, {"Tiled", 1}}},
      {"faxt4", {{"Compression", 2}, {"Resolution", 3}}},
      {"faxt4_mm", {{"Compression", 2}, {"ByteOrder", 1}}},
  };
  for (const Variant &var : fax) v.push_back({std::string("bw_") + var.name, kTypes[0], var.options, 0, 0});
  const Variant resolutions[] = {
      {"res_unknown", {{"Resolution", 1}}},
      {"res_custom", {{"Resolution", 4}, {"CustomXRes", 600}, {"CustomYRes", 1200}}},
  };
  for (const Variant &var : resolutions) v.push_back({std::string("grey8_") + var.name, kTypes[2], var.options, 0, 0});
  // This loop sets one size for the cases gathered so far, so it has to run before the small and
  // big pictures are added; their own sizes would be overwritten otherwise.
  for (auto &c : v) {
    // Big enough for several strips and tiles, odd sizes for padding.
    c.width = 133;
    c.height = 41;
  }
  // Pictures of one and two pixels a side: our reader opens them again.
  const struct {
    const char *name;
    int type;
    Variant variant;
    int w, h;
  } small[] = {
      {"rgb24_1x1", 6, {"none", {}}, 1, 1},
      {"rgba24_2x1_lzw", 10, {"lzw", {{"Compression", 4}, {"LzwPredictor", 1}}}, 2, 1},
      {"grey8_1x2_packbits_tiled", 2, {"tiled", {{"Compression", 3}, {"Tiled", 1}}}, 1, 2},
      {"pal4_2x2", 4, {"none", {}}, 2, 2},
      {"bw_1x2_faxt4", 0, {"faxt4", {{"Compression", 2}}}, 1, 2},
      {"bw_2x1_fax3", 0, {"fax3", {{"Compression", 1}}}, 2, 1},
  };
  for (const auto &c : small) v.push_back({c.name, kTypes[c.type], c.variant.options, c.w, c.h});
  // Pictures larger than the writer's output buffer: the start of the file has gone out
  // before the offsets and counts are known, and is written again at the end.
  for (const Variant &var : {variants[0], variants[1], variants[3], variants[4], variants[5]})
    v.push_back({std::string("rgb48_big_") + var.name, kTypes[7], var.options, 1001, 609});
  return v;
}

class TiffWriterLibtiff : public ::testing::TestWithParam<WriteCase> {
protected:
  // The modules are loaded once for the whole suite and shared by its cases through the static
  // pointers, while every case gets a fresh temporary directory.
  static void SetUpTestSuite() {
    writer = new Module("tiffwriter.so");
    reader = new Module("tiffreader.so");
  }
  static void TearDownTestSuite() {
    delete writer;
    delete reader;
  }
  static Module *writer, *reader;
  TempDir tmp;
};
Module *TiffWriterLibtiff::writer = nullptr;
Module *TiffWriterLibtiff::reader = nullptr;

TEST_P(TiffWriterLibtiff, LibtiffReadsWhatWeWrite) {
  const WriteCase &c = GetParam();
  if (!HaveTools()) GTEST_SKIP() << "libtiff tools or ImageMagick missing";
  ASSERT_TRUE(writer->handle && reader->handle) << "load error " << GetLastError();
  const PixelType &t = c.type;
  const int w = c.width, h = c.height;
  // The picture in the record's layout.
  const size_t rowBytes = (size_t(w) * t.samples * t.sampleBits + 7) / 8;
  std::vector<uint8_t> px;
  if (t.sampleBits >= 8) {
    px = Picture(w, h, t.samples, t.sampleBits, 3);
  } else {
    std::vector<uint8_t> p8 = Picture(w, h, 1, 8, 5);
    px.assign(rowBytes * h, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t v = p8[size_t(y) * w + x];
        if (t.sampleBits == 1) {
          // The top bit of the 8-bit sample decides black or white, and pixel 0 goes into the
          // highest bit of its byte. The buffer must start zeroed, since bits are only ever set.
          if (v & 0x80) px[y * rowBytes + x / 8] |= uint8_t(0x80 >> (x & 7));
        } else {
          px[y * rowBytes + x / 2] |= uint8_t((x & 1) ? (v >> 4) : (v & 0xF0));
        }
      }
  }
  uint8_t palette[768];
  // The palette holds three blocks of 256 bytes, one per colour, and not triples. The three
  // formulas differ so that swapped blocks would show.
  for (int i = 0; i < 256; ++i) {
    palette[i] = uint8_t(i * 37);
    palette[256 + i] = uint8_t(255 - i);
    palette[512 + i] = uint8_t(i * 5 + 9);
  }
  char *section = nullptr;
  // The letter selects the option class whose keys the writer reads. With a wrong one the settings
  // would go unnoticed and the case would quietly test the defaults.
  const char letter = t.bitsPerPixel == 1 ? 'B' : (t.bitsPerPixel <= 16 ? 'G' : 'R');
  for (auto &[key, value] : c.options) {
    std::string k = std::string(1, letter) + key;
    ASSERT_TRUE(convsettings::SetSectionInt(&section, k.c_str(), value));
  }
  const std::string file = tmp / "out.tif";
  INT fh = convio::Create(file.c_str());
  ASSERT_GE(fh, 0);
  ConvImageRecord rec{};
  rec.file = fh;
  rec.width = w;
  rec.height = h;
  rec.colorType = t.colorType;
  rec.bitsPerPixel = t.bitsPerPixel;
  rec.palette = palette;
  rec.resolutionUnit = 2;
  rec.xResolution = 150;
  rec.yResolution = 75;
  ConvResult r = convdrive::Write(writer->fn, rec, &section, 0, nullptr, [&](int row, BYTE *data) {
    std::memcpy(data, px.data() + size_t(row) * rowBytes, rowBytes);
    return true;
  });
  // File and section are released before the result is asserted, because a failing ASSERT leaves
  // the test at once.
  convio::Close(fh);
  free(section);
  ASSERT_EQ(r, CONV_OK);
  if (c.name.find("_big_") != std::string::npos) {
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // 1001 x 609 pixels of 6 bytes are 3,657,654 bytes before compression. If the pending buffer
    // grows or a variant compresses better, this check tells that the case no longer reaches the
    // rewriting of the file's start.
    EXPECT_GT(uint64_t(st.st_size), TiffWriter::kPendingMax) << "the file is larger than the output buffer";
  }

  // libtiff reads the whole file without a word of complaint.
  RunResult info = tifftest::Run("tiffinfo -D " + file + " > /dev/null");
  EXPECT_EQ(info.status, 0) << info.out;
  // Standard output went to /dev/null, so text left here is a message from libtiff. A warning need
  // not change the exit status, hence the separate check.
  EXPECT_EQ(info.out, "") << c.name;

  // libtiff decodes the pixels we wrote: tiffcp turns the file into an
  // uncompressed one (its samples as stored, palette indices included),
  // whose rows are compared with ours.
  const size_t bits = size_t(w) * t.samples * t.sampleBits;
  // The mask keeps the used bits of the last byte. With 133 bits 5 are in use and 0xFF00 >> 5
  // leaves 0xF8 in the low byte; a full last byte shifts by 8 and gives 0xFF.
  const uint8_t lastMask = uint8_t(0xFF00 >> (bits % 8 ? bits % 8 : 8));
  RunResult cp = tifftest::Run("tiffcp -c none " + file + " " + (tmp / "plain.tif"));
  ASSERT_EQ(cp.status, 0) << cp.out;
  Image plain = ReadWith(reader->fn, tmp / "plain.tif");
  ASSERT_EQ(plain.result, 0);
  ASSERT_EQ(plain.rec.height, h);
  for (int y = 0; y < h; ++y) {
    // The reader's row length is used as the step on its side, since it may differ from the packed
    // length used for our own rows.
    const uint8_t *a = plain.rows.data() + size_t(y) * plain.rec.bytesPerRow, *b = px.data() + y * rowBytes;
    ASSERT_EQ(std::memcmp(a, b, rowBytes - 1), 0) << "libtiff, row " << y;
    ASSERT_EQ(a[rowBytes - 1] & lastMask, b[rowBytes - 1] & lastMask) << "libtiff, row " << y;
  }
  if (t.colorType == 2) {
    // The colour map holds each palette byte in both bytes of its values.
    std::string dump = tifftest::Run("tiffdump " + file).out;
    char want[64];
    // A map has three values per index, so 3 << 8 is 768 and 3 << 4 is 48. Multiplying by 257
    // repeats a byte in both halves: palette[1] is 37 and appears as 9509.
    snprintf(want, sizeof want, "Colormap (320) SHORT (3) %d<%u %u", 3 << t.sampleBits, palette[0] * 257u,
             palette[1] * 257u);
    EXPECT_NE(dump.find(want), std::string::npos) << want << "\n" << dump;
  }

  // Our reader gives back exactly what we wrote (the bits of the last byte
  // past the width are padding).
  Image back = ReadWith(reader->fn, file);
  ASSERT_EQ(back.result, 0);
  ASSERT_EQ(back.rec.width, w);
  for (int y = 0; y < h; ++y) {
    const uint8_t *a = back.rows.data() + size_t(y) * back.rec.bytesPerRow, *b = px.data() + y * rowBytes;
    ASSERT_EQ(std::memcmp(a, b, rowBytes - 1), 0) << "row " << y;
    ASSERT_EQ(a[rowBytes - 1] & lastMask, b[rowBytes - 1] & lastMask) << "row " << y;
  }
}

INSTANTIATE_TEST_SUITE_P(Types, TiffWriterLibtiff, ::testing::ValuesIn(MakeWriteCases()),
                         [](const auto &info) { return info.param.name; });

TEST(TiffWriterTags, FaxAndAlphaEntriesAsTiffdumpShowsThem) {
  if (!HaveTools()) GTEST_SKIP();
  TempDir tmp;
  ImageSpec b;
  b.width = 40;
  b.height = 10;
  b.bitsPerPixel = 1;
  Options fax;
  fax.compression = kCompFaxT4;
  fax.resolution = kResFaxFine;
  WriteFile(tmp / "fax.tif", WriteMemory(b, fax, std::vector<uint8_t>(50, 0xF0)));
  std::string d = tifftest::Run("tiffdump " + (tmp / "fax.tif")).out;
  // Group3Options 4 is the flag for fill bits before the EOL, matching the rows of the encoder
  // test. Software counts 8 with its NUL, and the DateTime pattern stops at the opening bracket
  // because its text changes from run to run.
  for (const char *want : {"SubFileType (254) LONG (4) 1<2>", "FillOrder (266) SHORT (3) 1<1>",
                           "Group3Options (292) LONG (4) 1<4>", "PageNumber (297) SHORT (3) 2<0 1>",
                           "Photometric (262) SHORT (3) 1<0>", "XResolution (282) RATIONAL (5) 1<196>",
                           "Software (305) ASCII (2) 8<Lumivex\\0>", "DateTime (306) ASCII (2) 20<"})
    EXPECT_NE(d.find(want), std::string::npos) << want << "\n" << d;

  ImageSpec g;
  g.width = 20;
  g.height = 5;
  g.colorType = 4;
  g.bitsPerPixel = 8;
  WriteFile(tmp / "ga.tif", WriteMemory(g, Options{}, std::vector<uint8_t>(200, 9)));
  d = tifftest::Run("tiffdump " + (tmp / "ga.tif")).out;
  // ExtraSamples 2 marks the second channel as unassociated alpha; without that entry a reader
  // could not tell what the extra sample means.
  for (const char *want : {"BitsPerSample (258) SHORT (3) 2<8 8>", "ExtraSamples (338) SHORT (3) 1<2>",
                           "PlanarConfig (284) SHORT (3) 1<1>", "SamplesPerPixel (277) SHORT (3) 1<2>"})
    EXPECT_NE(d.find(want), std::string::npos) << want << "\n" << d;
}

// Alpha is written straight (unassociated): ImageMagick gives back the colours and the
// alpha we wrote, transparent pixels included.
TEST(TiffWriterTags, StraightAlphaAsImageMagickReadsIt) {
  if (!HaveTools()) GTEST_SKIP();
  TempDir tmp;
  const int w = 37, h = 9;
  for (int samples : {2, 4}) {
    SCOPED_TRACE(samples);
    std::vector<uint8_t> px = Picture(w, h, samples, 8, 11);
    // Starting at the last sample and stepping by a whole pixel replaces just the alpha values,
    // which then vary from pixel to pixel independently of the colours.
    for (size_t i = size_t(samples) - 1; i < px.size(); i += size_t(samples)) px[i] = uint8_t(i * 13);
    ImageSpec image;
    image.width = w;
    image.height = h;
    image.colorType = samples == 2 ? 4 : 5;
    image.bitsPerPixel = samples == 2 ? 8 : 24;
    for (int comp : {kCompNone, kCompLzw}) {
      Options o;
      o.compression = comp;
      WriteFile(tmp / "a.tif", WriteMemory(image, o, px));
      std::vector<uint8_t> rgba = RunBytes("convert " + (tmp / "a.tif") + " -depth 8 rgba:-");
      // The output asked for has four bytes a pixel whatever the file holds, so the size does not
      // depend on samples.
      ASSERT_EQ(rgba.size(), size_t(w) * h * 4);
      for (size_t p = 0; p < size_t(w) * h; ++p) {
        const uint8_t *q = &px[p * size_t(samples)];
        // Grey comes back repeated in red, green and blue, so q[0] is expected three times for two
        // samples. The alpha is the last sample in both layouts.
        const uint8_t want[4] = {q[0], samples == 2 ? q[0] : q[1], samples == 2 ? q[0] : q[2], q[samples - 1]};
        ASSERT_EQ(std::memcmp(&rgba[p * 4], want, 4), 0) << "pixel " << p << " compression " << comp;
      }
    }
  }
}

TEST(TiffWriterTags, RoundTripOfLibtiffFilesWithTiffcmp) {
  if (!HaveTools()) GTEST_SKIP();
  TempDir tmp;
  Module reader("tiffreader.so"), writer("tiffwriter.so");
  ASSERT_TRUE(reader.handle && writer.handle);
  WritePam(tmp / "p.pam", 53, 41, 3, 8, Picture(53, 41, 3, 8, 9));
  // The source is made by ImageMagick and tiffcp, with LZW, predictor and strips of 5 rows, so the
  // comparison does not rest on a file from our own writer.
  ASSERT_EQ(tifftest::Run("cd " + tmp.path + " && convert p.pam -compress none p.tif && tiffcp -c lzw:2 -r 5 p.tif src.tif").status, 0);
  Image img = ReadWith(reader.fn, tmp / "src.tif");
  ASSERT_EQ(img.result, 0);
  for (int comp : {0, 3, 4}) {
    char *section = nullptr;
    convsettings::SetSectionInt(&section, "RCompression", comp);
    convsettings::SetSectionInt(&section, "RLzwPredictor", 1);
    const std::string out = tmp / "ours.tif";
    INT fh = convio::Create(out.c_str());
    ConvImageRecord rec{};
    rec.file = fh;
    rec.width = img.rec.width;
    rec.height = img.rec.height;
    rec.colorType = img.rec.colorType;
    rec.bitsPerPixel = img.rec.bitsPerPixel;
    ConvResult r = convdrive::Write(writer.fn, rec, &section, 0, nullptr, [&](int row, BYTE *data) {
      // The row length is read from rec when the callback runs. It is zero in the fresh record, so
      // it has to be filled in before the first row is asked for.
      std::memcpy(data, img.rows.data() + size_t(row) * img.rec.bytesPerRow, size_t(rec.bytesPerRow));
      return true;
    });
    convio::Close(fh);
    free(section);
    ASSERT_EQ(r, 0);
    RunResult cmp = tifftest::Run("tiffcmp " + (tmp / "src.tif") + " " + out);
    EXPECT_EQ(cmp.status, 0) << cmp.out;
    // tiffcmp names the scanline when pixels differ, so this looks for differences in the picture
    // itself in addition to the exit status.
    EXPECT_EQ(cmp.out.find("Scanline"), std::string::npos) << cmp.out;
  }
}

// ---- the options dialog --------------------------------------------------------------

namespace dialogs {

// The owner clicks the listed controls of the dialog once its modal loop idles.
std::vector<int> g_clicks;
LRESULT CALLBACK OwnerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // A modal dialog sends WM_ENTERIDLE to its owner when its message queue is empty, with the
  // dialog's handle in lParam. One click is made per idle message, so the dialog has dealt with
  // the previous one before the next arrives.
  if (m == WM_ENTERIDLE && w == MSGF_DIALOGBOX && !g_clicks.empty()) {
    HWND c = GetDlgItem(reinterpret_cast<HWND>(l), g_clicks.front());
    // The entry is removed before the click and also when the control is not found, so it is
    // neither repeated nor able to hold up the clicks after it.
    g_clicks.erase(g_clicks.begin());
    if (c) {
      POINT p = LvDriverCenter(c);
      LvDriverClick(p.x, p.y);
    }
    return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

HWND MakeOwner() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = OwnerProc;
  wc.lpszClassName = "LvTiffDlgOwner";
  RegisterClassA(&wc);
  return CreateWindowExA(0, "LvTiffDlgOwner", "owner", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr,
                         nullptr, nullptr);
}

TEST(TiffWriterDialog, ClicksChooseTheOptionsOfOneSave) {
  Module writer("tiffwriter.so");
  ASSERT_TRUE(writer.handle) << "load error " << GetLastError();
  HWND owner = MakeOwner();
  ASSERT_TRUE(owner);
  struct Case {
    const char *name;
    std::vector<int> clicks;
    ConvResult result;
    std::map<std::string, std::string> stored;
  };
  // Each list ends with 1 (OK) or 2 (Cancel), as the dialog has to close for the call to return.
  // In the second case the predictor is chosen under LZW and the compression then changed to 3,
  // which must store the predictor as 0.
  const Case cases[] = {
      {"LZW with predictor, custom, Macintosh, tiled",
       {1033, 1035, 1040, 1046, 1047, 1048, 1},
       CONV_OK,
       {{"RCompression", "4"}, {"RLzwPredictor", "1"}, {"RResolution", "4"}, {"RByteOrder", "1"},
        {"RTiled", "1"}, {"ROneStrip", "0"}, {"RCustomXRes", "300"}, {"Planar", "0"}}},
      {"predictor needs LZW", {1033, 1035, 1032, 1}, CONV_OK, {{"RCompression", "3"}, {"RLzwPredictor", "0"}}},
      {"cancel", {1033, 2}, CONV_CANCELLED, {}},
  };
  for (const Case &c : cases) {
    // The clicks must be in place before WRSetupWriting, which stays in the dialog's modal loop
    // until one of them closes it.
    g_clicks = c.clicks;
    char *section = nullptr;
    ConvImageRecord rec{};
    rec.width = 20;
    rec.height = 10;
    rec.colorType = CONV_RGB;
    rec.bitsPerPixel = 24;
    rec.ownerWindow = owner;
    EXPECT_EQ(writer.fn.WRSetupWriting(&rec, &section, 1), c.result) << c.name;
    for (auto &[key, value] : c.stored) {
      const char *v = convsettings::FindSectionValue(section, key.c_str());
      // A missing key is shown as "(none)", so the failure message says plainly that nothing was
      // stored under it.
      EXPECT_STREQ(v ? v : "(none)", value.c_str()) << c.name << ": " << key;
    }
    if (c.result == CONV_CANCELLED) {
      EXPECT_EQ(section, nullptr) << "nothing stored";
    }
    writer.fn.WRCleanUp(&rec);
    free(section);
  }
  DestroyWindow(owner);
}

}  // namespace dialogs

}  // namespace
