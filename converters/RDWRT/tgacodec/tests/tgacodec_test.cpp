// tgacodec against ImageMagick: every image type in both origins is read and compared pixel
// by pixel with ImageMagick's decoding; every written variant is decoded by ImageMagick.
#include <convtest.h>
#include <gtest/gtest.h>

#include <functional>

using namespace convtest;

namespace {

// Checks the codec in both directions against independent decoders. The reading tests take
// fixtures converted from src.ppm or assembled byte by byte, and compare the codec's pixels with
// ImageMagick's or Pillow's. The writing tests pass options in a section buffer, examine the
// header and packets, and decode the result. Damaged headers and a full device cover the error
// results. The suite's shared directory holds the files, and names are reused between cases, so a
// file must be written anew before it is read.
class TgaCodec : public MagickSuite<TgaCodec> {
 public:
  static constexpr const char* kModule = "tgacodec";

 protected:
  // An ImageMagick fixture made from the test picture.
  static std::string Make(const std::string& name, const std::string& options) {
    std::string path = *dir_ / name;
    // The TGA: prefix fixes the output format whatever the file name. The function returns a
    // value, so it cannot use ASSERT; a failed conversion is recorded here and the test goes on.
    EXPECT_TRUE(Shell(ConvertTool() + " " + *dir_ / "src.ppm " + options + " TGA:" + path));
    return path;
  }
  // Joins the entries with a NUL after each and a final NUL to close the list. The buffer comes
  // from malloc, and the test that asked for it frees it.
  static ConvSectionBuffer Section(const std::vector<std::string>& entries) {
    std::string all;
    for (auto& e : entries) all += e + '\0';
    all += '\0';
    char* b = static_cast<char*>(malloc(all.size()));
    memcpy(b, all.data(), all.size());
    return b;
  }
};

TEST_F(TgaCodec, AnnouncesItsCapabilities) {
  const ConvDllInfo& i = module_->info;
  EXPECT_EQ(i.capabilities, 0x0Fu);
  EXPECT_EQ(i.formatMask, 0xA24u);
  EXPECT_EQ(i.formatId, CONV_ID_TGA);
  EXPECT_STREQ(i.name, "TrueVision tgacodec");
  EXPECT_STREQ(i.fileTypeText, "tgacodec Files (*.TGA)");
  EXPECT_STREQ(i.filePattern, "*.TGA");
  // The codec exports no RDCheckFile, so the loader must leave this pointer null, while the
  // reading and writing sets must be complete.
  EXPECT_EQ(module_->f.RDCheckFile, nullptr);
  EXPECT_TRUE(module_->f.CanRead() && module_->f.CanWrite() && module_->f.RDGetImageInfo);
}

TEST_F(TgaCodec, ReadsEveryTypeInBothOrigins) {
  struct Case {
    const char* name;
    const char* options;
    int type;
    WORD colorType;
  } cases[] = {
      {"t1", "-colors 200 -type palette -compress none", 1, CONV_PALETTE},
      {"t2", "-compress none", 2, CONV_RGB},
      {"t3", "-colorspace gray -type grayscale -compress none", 3, CONV_GREY},
      {"t9", "-colors 200 -type palette -compress RLE", 9, CONV_PALETTE},
      {"t10", "-compress RLE", 10, CONV_RGB},
      {"t11", "-colorspace gray -type grayscale -compress RLE", 11, CONV_GREY},
      {"t2a", "-alpha set -channel A -fx 'i/w' -compress none", 2, CONV_RGB_ALPHA},
      {"t10a", "-alpha set -channel A -fx 'j/h' -compress RLE", 10, CONV_RGB_ALPHA},
  };
  for (const Case& c : cases) {
    // Both origins matter because a bottom-left file stores its last row first. A reader that
    // ignored the origin would return the picture upside down.
    for (bool topLeft : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (topLeft ? " top-left" : " bottom-left"));
      std::string path = Make(std::string(c.name) + (topLeft ? "tl.tga" : "bl.tga"),
                              std::string(topLeft ? "-orient TopLeft " : "") + c.options);
      std::vector<BYTE> f = Slurp(path);
      ASSERT_GE(f.size(), 18u);
      // The fixture itself is checked first, so that a converter tool choosing another type or
      // origin is not taken for a reading error.
      ASSERT_EQ(f[2], c.type);
      ASSERT_EQ((f[17] & 0x20) != 0, topLeft);
      ReadOutcome o = ReadFile(*module_, path);
      ASSERT_EQ(o.result, CONV_OK);
      EXPECT_EQ(o.rec.colorType, c.colorType);
      // Types 9, 10 and 11 are the run-length forms of 1, 2 and 3.
      const bool rle = c.type > 8;
      // A row of raw pixels has a computable offset, so random access is offered. Coded rows vary
      // in length and can only be taken in stored order, which the origin decides.
      EXPECT_EQ(o.rec.accessOffered, !rle ? CONV_ACCESS_RANDOM : topLeft ? CONV_ACCESS_TOPDOWN : CONV_ACCESS_BOTTOMUP);
      EXPECT_EQ(o.rec.rowDirection, rle && !topLeft ? CONV_ROWS_BOTTOMUP : CONV_ROWS_TOPDOWN);
      Rgb expected = Magick(path, c.colorType == CONV_RGB_ALPHA);
      EXPECT_EQ(MaxDiff(o.img, expected), 0);
      if (c.colorType == CONV_RGB_ALPHA) {
        EXPECT_EQ(o.img.alpha, expected.alpha);
      }

      ConvImageInfo info{};
      // The information call gets a handle of its own, so it has to find the header without any
      // help from the read before.
      INT h = convio::OpenRead(path.c_str());
      ASSERT_EQ(module_->f.RDGetImageInfo(h, 0, 0, &info), CONV_OK);
      convio::Close(h);
      EXPECT_EQ(info.width, 37);
      EXPECT_EQ(info.height, 13);
      EXPECT_STREQ(info.compressionText, rle ? "Run-Len Encoding" : "");
      EXPECT_EQ(info.colorClass, c.colorType);
      // A 32-bit image also reports 24 here: the count covers the three colour samples of 8 bits,
      // and colorClass tells of the alpha.
      EXPECT_EQ(info.bitsPerPixel, c.colorType == CONV_PALETTE || c.colorType == CONV_GREY ? 8 : 24);
    }
  }
}

// Interleaved files, built here from an uncompressed top-left file: rows come in stored
// order, each with its number.
TEST_F(TgaCodec, ReadsInterleavedFiles) {
  std::string plain = Make("plain.tga", "-orient TopLeft -compress none");
  // The copying below takes the pixels to start at byte 18, directly after the header, so the
  // plain fixture must have neither an id field nor a colour map.
  const std::vector<BYTE> f = Slurp(plain);
  const int w = 37, h = 13, bpp = 3;
  for (int way : {2, 4}) {
    SCOPED_TRACE(way);
    std::vector<BYTE> g(f);
    // The top two bits of the descriptor give the interleaving, 0x40 for two-way and 0x80 for
    // four-way; 0x20 keeps the origin at the top left.
    g[17] = BYTE(0x20 | (way == 2 ? 0x40 : 0x80));
    // With 13 rows and four ways the order is 0, 4, 8, 12, 1, 5, 9, 2, 6, 10, 3, 7, 11: the first
    // pass has four rows and the others three.
    std::vector<int> order;   // pass k: rows k, k + way, ...
    for (int pass = 0; pass < way; ++pass)
      for (int row = pass; row < h; row += way) order.push_back(row);
    // rows in interleaved order: stored row n holds image row order[n]
    for (int n = 0; n < h; ++n)
      std::copy_n(f.begin() + 18 + long(order[size_t(n)]) * w * bpp, w * bpp, g.begin() + 18 + long(n) * w * bpp);
    std::string path = *dir_ / "interleaved.tga";
    Spit(path, g);

    INT file = convio::OpenRead(path.c_str());
    ConvImageRecord rec{};
    BYTE pal[768];
    rec.file = file;
    rec.palette = pal;
    std::vector<int> seen;
    // The read is driven directly here because the row callback exposes the order in which rows
    // arrive, which the finished picture would not show.
    ConvResult r = convdrive::Read(module_->f, rec, nullptr, [&](int row, const BYTE*) {
      seen.push_back(row);
      return true;
    });
    convio::Close(file);
    ASSERT_EQ(r, CONV_OK);
    // With this access the codec picks the row and reports its number, so the caller must place
    // rows by number and not by counting.
    EXPECT_EQ(rec.accessOffered, CONV_ACCESS_CONVERTER);
    if (way == 2) {
      EXPECT_EQ(seen, (std::vector<int>{0, 2, 4, 6, 8, 10, 12, 1, 3, 5, 7, 9, 11}));
    }
    ReadOutcome o = ReadFile(*module_, path);
    ASSERT_EQ(o.result, CONV_OK);
    // Once the rows are back in place the picture must equal the plain file from which the
    // interleaved one was built.
    EXPECT_EQ(MaxDiff(o.img, Magick(plain)), 0);
  }
}

// One save: compression, origin and rgbOutput become section entries, and type and depth are the
// values expected in header bytes 2 and 16. rgbOutput matters only for CONV_RGB; the alpha case
// asks for 24 and still gets depth 32.
struct WriteCase {
  const char* name;
  WORD colorType;
  WORD bits;
  int compression, origin, rgbOutput;
  int type, depth;
  int tolerance;   // 5-bit channels
};

TEST_F(TgaCodec, WritesFilesImageMagickReads) {
  const WriteCase cases[] = {
      {"rgb-raw-ll", CONV_RGB, 24, 0, 0, 24, 2, 24, 0},
      {"rgb-raw-ul", CONV_RGB, 24, 0, 1, 24, 2, 24, 0},
      {"rgb-rle-ll", CONV_RGB, 24, 1, 0, 24, 10, 24, 0},
      {"rgb-rle-ul", CONV_RGB, 24, 1, 1, 24, 10, 24, 0},
      {"rgb15", CONV_RGB, 24, 0, 1, 15, 2, 15, 7},
      {"rgb16-rle", CONV_RGB, 24, 1, 0, 16, 10, 16, 7},
      {"rgb32", CONV_RGB, 24, 0, 1, 32, 2, 32, 0},
      {"rgba", CONV_RGB_ALPHA, 24, 1, 0, 24, 10, 32, 0},
      {"pal8", CONV_PALETTE, 8, 0, 1, 24, 1, 8, 0},
      {"pal8-rle", CONV_PALETTE, 8, 1, 0, 24, 9, 8, 0},
      {"grey8", CONV_GREY, 8, 1, 1, 24, 11, 8, 0},
  };
  // A packet holds at most 128 pixels, so a coded row of 203 needs at least two of them.
  const Rgb pic = TestPicture(203, 17, 3);
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    Source src;
    src.w = pic.w;
    src.h = pic.h;
    src.colorType = c.colorType;
    src.bits = c.bits;
    Rgb expected = pic;
    const size_t n = size_t(pic.w) * pic.h;
    if (c.colorType == CONV_PALETTE || c.colorType == CONV_GREY) {
      // The planes follow one another, red, green, blue, with a different ramp in each. The last
      // one wraps: i = 37 gives 259, stored as 3.
      for (int i = 0; i < 256; ++i) {
        src.palette[i] = BYTE(i);
        src.palette[256 + i] = BYTE(255 - i);
        src.palette[512 + i] = BYTE(i * 7);
      }
      src.samples.resize(n);
      for (size_t i = 0; i < n; ++i) {
        // Every fifth pixel takes its value from the blue sample and the others from red, which
        // varies the neighbours the run-length encoder sees.
        BYTE v = pic.px[i * 3 + (i % 5 == 0 ? 2 : 0)];
        src.samples[i] = v;
        // A grey value must come back the same in all three channels, whereas an index must come
        // back as its palette colour.
        for (int k = 0; k < 3; ++k) expected.px[i * 3 + k] = c.colorType == CONV_GREY ? v : src.palette[k * 256 + v];
      }
    } else if (c.colorType == CONV_RGB_ALPHA) {
      src.samples.resize(n * 4);
      expected.alpha.resize(n);
      for (size_t i = 0; i < n; ++i) {
        std::copy_n(&pic.px[i * 3], 3, &src.samples[i * 4]);
        // Alpha follows the pixel number and wraps at 256, so pixel 86 gets 258 - 256 = 2. It does
        // not depend on the colours, so a mix-up with a colour plane would be noticed.
        src.samples[i * 4 + 3] = expected.alpha[i] = BYTE(i * 3);
      }
    } else {
      src.samples = pic.px;
    }
    ConvSectionBuffer section = Section({"Compression=" + std::to_string(c.compression),
                                         "Origin=" + std::to_string(c.origin),
                                         "RGBOutput=" + std::to_string(c.rgbOutput)});
    std::string path = *dir_ / (std::string(c.name) + ".tga");
    ConvImageRecord rec{};
    ASSERT_EQ(WriteFile(*module_, path, src, &section, &rec), CONV_OK);
    // The plane count is set by the codec during set-up and tells the caller how to lay out a
    // band: four with alpha, three for RGB, otherwise one.
    EXPECT_EQ(rec.planes, c.colorType == CONV_RGB_ALPHA ? 4 : c.colorType == CONV_RGB ? 3 : 1);
    EXPECT_NE(convsettings::FindSectionValue(section, "Origin"), nullptr);
    free(section);
    std::vector<BYTE> f = Slurp(path);
    ASSERT_GE(f.size(), 18u);
    EXPECT_EQ(f[2], c.type);
    EXPECT_EQ(f[16], c.depth);
    EXPECT_EQ((f[17] & 0x20) != 0, c.origin == 1);
    Rgb im = Magick(path, c.colorType == CONV_RGB_ALPHA);
    EXPECT_LE(MaxDiff(im, expected), c.tolerance);
    if (c.colorType == CONV_RGB_ALPHA) {
      EXPECT_EQ(im.alpha, expected.alpha);
    }
    // and back through the reader: 5-bit channels come back with their low bits 0
    ReadOutcome back = ReadFile(*module_, path);
    ASSERT_EQ(back.result, CONV_OK);
    if (c.tolerance) {
      // This comparison is exact and not within a tolerance: 203 is stored as 203 >> 3 = 25 and
      // read back as 25 << 3 = 200, which is 203 & 0xF8.
      for (size_t i = 0; i < back.img.px.size(); ++i) ASSERT_EQ(back.img.px[i], pic.px[i] & 0xF8) << i;
    } else {
      EXPECT_EQ(MaxDiff(back.img, expected), 0);
    }
  }
}

// A run of 300 equal pixels splits into 128 + 128 + 44. A run header is 0x80 plus the length less
// one, so the headers are 0xFF, 0xFF and 0x80 + 43 = 0xAB, each followed by the grey value.
TEST_F(TgaCodec, CodesLongRunsInPacketsOf128) {
  Source src;
  src.w = 300;
  src.h = 1;
  src.colorType = CONV_GREY;
  src.bits = 8;
  src.samples.assign(300, 77);
  ConvSectionBuffer section = Section({"Compression=1"});
  std::string path = *dir_ / "run.tga";
  ASSERT_EQ(WriteFile(*module_, path, src, &section), CONV_OK);
  free(section);
  std::vector<BYTE> f = Slurp(path);
  // A grey file has no colour map and the codec writes no id field, so the packets begin right
  // after the 18 header bytes.
  EXPECT_EQ(std::vector<BYTE>(f.begin() + 18, f.end()), (std::vector<BYTE>{0xFF, 77, 0xFF, 77, 0xAB, 77}));
}

// Each case spoils one good file and states two results, since some damage shows only once rows
// are read. Type 32 and cut run-length data pass the header check and fail in the rows. Depth 40
// needs five bytes and is an error, while depth 12 gives a plausible 4 bits a sample and is merely
// not supported.
TEST_F(TgaCodec, RefusesBrokenFiles) {
  const std::vector<BYTE> good = Slurp(Make("good.tga", "-compress none"));
  const std::vector<BYTE> goodRle = Slurp(Make("goodrle.tga", "-compress RLE"));
  struct Case {
    const char* name;
    bool rle;
    std::function<void(std::vector<BYTE>&)> spoil;
    ConvResult header;   // from RDReadHeader / RDGetImageInfo
    ConvResult read;     // from the whole read
  } cases[] = {
      {"short header", false, [](auto& f) { f.resize(10); }, CONV_READ_ERROR, CONV_READ_ERROR},
      {"type 0", false, [](auto& f) { f[2] = 0; }, CONV_READ_ERROR, CONV_READ_ERROR},
      {"type 7", false, [](auto& f) { f[2] = 7; }, CONV_READ_ERROR, CONV_READ_ERROR},
      {"mapped without map", false, [](auto& f) { f[2] = 1; }, CONV_READ_ERROR, CONV_READ_ERROR},
      {"right to left", false, [](auto& f) { f[17] |= 0x10; }, CONV_NOT_SUPPORTED, CONV_NOT_SUPPORTED},
      {"interleave 3", false, [](auto& f) { f[17] |= 0xC0; }, CONV_NOT_SUPPORTED, CONV_NOT_SUPPORTED},
      {"width 0", false, [](auto& f) { f[12] = f[13] = 0; }, CONV_READ_ERROR, CONV_READ_ERROR},
      {"depth 40", false, [](auto& f) { f[16] = 40; }, CONV_READ_ERROR, CONV_READ_ERROR},
      {"depth 0", false, [](auto& f) { f[16] = 0; }, CONV_READ_ERROR, CONV_READ_ERROR},
      {"depth 12", false, [](auto& f) { f[16] = 12; }, CONV_NOT_SUPPORTED, CONV_NOT_SUPPORTED},
      {"huge height", false, [](auto& f) { f[14] = f[15] = 0xFF; }, CONV_READ_ERROR, CONV_READ_ERROR},
      {"pixels cut", false, [](auto& f) { f.pop_back(); }, CONV_READ_ERROR, CONV_READ_ERROR},
      {"map beyond the end", false, [](auto& f) { f[1] = 1; f[5] = f[6] = 0xFF; f[7] = 24; }, CONV_READ_ERROR, CONV_READ_ERROR},
      {"32-bit map entries", false, [](auto& f) { f[1] = 1; f[2] = 1; f[5] = 2; f[7] = 32; f[16] = 8; }, CONV_NOT_SUPPORTED, CONV_NOT_SUPPORTED},
      {"type 32", false, [](auto& f) { f[1] = 1; f[2] = 32; f[5] = 2; f[7] = 24; f[16] = 8; }, CONV_OK, CONV_READ_ERROR},
      {"coded data cut", true, [](auto& f) { f.resize(f.size() / 2); }, CONV_OK, CONV_READ_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case works on a fresh copy, so the damage does not add up from case to case.
    std::vector<BYTE> f = c.rle ? goodRle : good;
    c.spoil(f);
    std::string path = *dir_ / "bad.tga";
    Spit(path, f);
    ConvImageInfo info{};
    INT h = convio::OpenRead(path.c_str());
    EXPECT_EQ(module_->f.RDGetImageInfo(h, 0, 0, &info), c.header);
    convio::Close(h);
    EXPECT_EQ(ReadFile(*module_, path).result, c.read);
  }
}

// Writes to /dev/full fail for lack of space. Whether the error comes with the header or with a
// later flush of the buffer, both the raw and the coded path must report CONV_OUTPUT_ERROR.
TEST_F(TgaCodec, AFailedWriteIsReported) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  for (int compression : {0, 1}) {
    SCOPED_TRACE(compression);
    ConvSectionBuffer section = Section({"Compression=" + std::to_string(compression)});
    INT file = convio::Create("/dev/full");
    ASSERT_GE(file, 0);
    ConvImageRecord rec{};
    rec.file = file;
    rec.width = 300;
    rec.height = 200;
    rec.colorType = CONV_RGB;
    rec.bitsPerPixel = 24;
    // The callback leaves the band as it is, because only the result counts here and not the
    // pixels.
    ConvResult r = convdrive::Write(module_->f, rec, &section, 0, nullptr, [](int, BYTE*) { return true; });
    convio::Close(file);
    EXPECT_EQ(r, CONV_OUTPUT_ERROR);
    free(section);
  }
}

// What Pillow decodes, as 8-bit RGB; empty when Pillow refuses the file or is missing.
Rgb Pillow(const std::string& path) {
  Rgb img;
  // The script prints the picture as a binary PPM with three channels, which ParsePnm takes apart.
  // When Python or the decoding fails there is no picture to parse, and the function returns an
  // empty Rgb.
  std::string s = Capture("/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                          "im.load(); sys.stdout.buffer.write(b'P6 %d %d 255\\n' % im.size + "
                          "im.convert('RGB').tobytes())\" '" + path + "' 2>/dev/null");
  int ch;
  const BYTE* d;
  if (!ParsePnm(s, img.w, img.h, ch, d) || ch != 3) return Rgb{};
  img.px.assign(d, d + size_t(img.w) * img.h * 3);
  return img;
}

bool HavePillow() { return Shell("/usr/bin/python3 -c 'import PIL'"); }

// A colour map may start at an index above 0: its entries take their places from there.
TEST_F(TgaCodec, ColourMapsStartAtTheirFirstIndex) {
  if (!HavePillow()) GTEST_SKIP() << "Pillow is not installed";
  // The map holds the indices 5 to 24. A reader that put its first entry at index 0 would show
  // each pixel in the wrong colour.
  const int w = 7, h = 3, first = 5, count = 20;
  for (bool rle : {false, true}) {
    SCOPED_TRACE(rle ? "run-length" : "raw");
    // The 16-bit header fields used here have values below 256, so setting their low bytes is
    // enough; the high bytes stay 0.
    std::vector<BYTE> f(18, 0);
    f[1] = 1;
    f[2] = rle ? 9 : 1;
    f[3] = first;
    f[5] = count;
    f[7] = 24;
    f[12] = w;
    f[14] = h;
    f[16] = 8;
    f[17] = 0x20;
    for (int k = 0; k < count; ++k) {  // blue, green, red
      f.push_back(BYTE(k * 11));
      f.push_back(BYTE(200 - k * 7));
      f.push_back(BYTE(k * 13 + 3));
    }
    for (int i = 0; i < w * h; ++i) {
      if (rle) f.push_back(0);  // raw packets of one pixel
      // The step of 3 through 20 entries visits all of them within the 21 pixels: pixel 7 gives 21
      // % 20 = 1 and so index 6.
      f.push_back(BYTE(first + (i * 3) % count));
    }
    std::string path = *dir_ / (rle ? "map5rle.tga" : "map5.tga");
    Spit(path, f);
    ReadOutcome o = ReadFile(*module_, path);
    ASSERT_EQ(o.result, CONV_OK);
    Rgb pil = Pillow(path), im = Magick(path);
    // An empty result from Pillow stops the test here, before the pictures are compared.
    ASSERT_EQ(pil.w, w);
    EXPECT_EQ(MaxDiff(o.img, pil), 0);
    EXPECT_EQ(MaxDiff(o.img, im), 0);
  }
}

// Run-length packets end with their rows, as Pillow insists; the reader still takes
// packets that run on into the next row.
TEST_F(TgaCodec, RunLengthPacketsEndWithTheirRows) {
  if (!HavePillow()) GTEST_SKIP() << "Pillow is not installed";
  const int w = 45, h = 6;
  Source src;
  src.w = w;
  src.h = h;
  src.samples.resize(size_t(w) * h * 3);
  // In each row the pixels 0 to 29 share one colour and the last 15 change from pixel to pixel, so
  // a run is followed by a raw stretch up to the row end.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)  // runs reaching over row ends, and raw stretches at row ends
      for (int c = 0; c < 3; ++c)
        src.samples[(size_t(y) * w + x) * 3 + c] = BYTE(x < 30 ? 40 * c + y / 3 : x * 5 + y * 17 + c);
  Rgb expected{w, h, src.samples, {}};
  for (int origin : {0, 1}) {
    SCOPED_TRACE(origin);
    ConvSectionBuffer section = Section({"Compression=1", "Origin=" + std::to_string(origin)});
    std::string path = *dir_ / "rows.tga";
    ASSERT_EQ(WriteFile(*module_, path, src, &section), CONV_OK);
    free(section);
    // every packet lies within one stored row
    std::vector<BYTE> f = Slurp(path);
    size_t pos = 18;
    int x = 0;
    while (pos < f.size()) {
      // The low seven bits hold the length less one. A run stores one 3-byte pixel and a raw
      // packet stores all of them: 0x9D covers 30 pixels in 4 bytes, 0x0E covers 15 in 46.
      const int n = (f[pos] & 0x7F) + 1;
      pos += 1 + ((f[pos] & 0x80) ? 3 : size_t(n) * 3);
      x += n;
      ASSERT_LE(x, w) << "a packet runs past the end of its row";
      // The column starts again only when a packet ends exactly at the row end; a longer one has
      // already failed the assertion.
      if (x == w) x = 0;
    }
    EXPECT_EQ(MaxDiff(Pillow(path), expected), 0);
    EXPECT_EQ(MaxDiff(Magick(path), expected), 0);
  }
  // 4 x 2 grey pixels in one run, then a raw packet over the row end
  std::vector<BYTE> f = {0, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 3, 0, 8, 0x20,
                         0x85, 90, 0x03, 1, 2, 3, 4, 0x81, 250};
  // The first packet, 0x85, repeats 90 six times: four fill row 0 and two begin row 1. The raw
  // packet 1, 2, 3, 4 ends row 1 and begins row 2, and 0x81 adds the last two pixels, twelve in
  // all.
  std::string path = *dir_ / "across.tga";
  Spit(path, f);
  ReadOutcome o = ReadFile(*module_, path);
  ASSERT_EQ(o.result, CONV_OK);
  EXPECT_EQ(MaxDiff(o.img, Magick(path)), 0);
}

}  // namespace
