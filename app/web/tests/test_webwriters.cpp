// The GIF, PNG and JPEG writers read back by independent tools (pngcheck, gifsicle, giftext,
// ImageMagick's identify and compare), and the colour reduction.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <ditherlib.h>
#include <pixelhelp.h>

#include "webjpeg.h"
#include "webwriters.h"

namespace webcoretest {

// Runs the command through the shell and returns what it printed, with stderr folded in because
// ImageMagick's compare prints its metric there. The exit status is dropped, so callers judge by
// the text. If popen fails the result is an empty string.
std::string Tool(const std::string &cmd) {
  std::string out;
  FILE *p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

bool Has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

class Folder {
 public:
  Folder() {
    // mkdtemp writes the chosen name over the X characters in place, so this has to be a writable
    // array and not a pointer to a literal.
    char tmpl[] = "/tmp/lvwebcoreXXXXXX";
    path_ = mkdtemp(tmpl);
    path_ += "/";
  }
  // Removes the folder with whatever the test left in it, so a test needs no clean-up of its own,
  // even when an ASSERT returns early.
  ~Folder() { Tool("rm -rf '" + path_ + "'"); }
  // An empty name gives the folder itself, with its trailing slash.
  std::string operator()(const std::string &name) const { return path_ + name; }

 private:
  std::string path_;
};

// An image as R, G, B bytes top row first.
struct Rgb {
  int w = 0, h = 0;
  std::vector<BYTE> px;
  // Rows follow one another without padding: in a picture 13 wide, (2, 1) is pixel 15 and starts
  // at byte 45. The coordinates are not checked. The cast makes the product size_t before it can
  // overflow an int.
  BYTE *at(int x, int y) { return &px[(size_t(y) * w + x) * 3]; }
};

void WritePPM(const std::string &path, const Rgb &img) {
  std::ofstream f(path, std::ios::binary);
  f << "P6\n" << img.w << " " << img.h << "\n255\n";
  f.write(reinterpret_cast<const char *>(img.px.data()), std::streamsize(img.px.size()));
}

Rgb ReadPPM(const std::string &path) {
  Rgb img;
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int maxv = 0;
  f >> magic >> img.w >> img.h >> maxv;
  f.get();
  img.px.resize(size_t(img.w) * img.h * 3);
  f.read(reinterpret_cast<char *>(img.px.data()), std::streamsize(img.px.size()));
  return img;
}

// A work area of the type filled by pixel(x, y, bytes) with the row's bytes at x (top row y = 0).
template <class F>
ZkWA2000::WA *MakeWA(int type, int w, int h, const PALETTEENTRY *pal, F fill) {
  // The caller owns the returned work area and ends its use with Release.
  ZkWA2000::WA *wa = NewWorkArea(type, w, h, nullptr);
  if (pal) wa->SetPaletteEntries(0, 256, pal);
  ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> a = wa->GetAccess();
  // The work area counts rows from the bottom, so picture row y is row h - 1 - y; with h = 7 the
  // top row is row 6. Expand turns the rows the same way, and the two must stay in step.
  for (int y = 0; y < h; ++y) fill(y, a->GetWriteRow(h - 1 - y));
  return wa;
}

// The work area as R, G, B through its palette or the one given (grey types by their high byte).
Rgb Expand(ZkWA2000::WA *wa, const PALETTEENTRY *given = nullptr) {
  Rgb img;
  img.w = wa->GetW(), img.h = wa->GetH();
  img.px.resize(size_t(img.w) * img.h * 3);
  PALETTEENTRY pal[256] = {};
  const int type = wa->GetType();
  // Reads as many entries as the depth can index; the rest of pal stays zero.
  if (type <= 4) wa->GetPaletteEntries(0, WORD(1 << wa->GetBPP()), pal);
  // Copies the full 256 entries, so a palette passed in must be that long even for a 1-bit
  // picture. It is ignored for the types without a palette.
  if (given && type <= 4) memcpy(pal, given, sizeof pal);
  ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> a = wa->GetReadAccess();
  for (int y = 0; y < img.h; ++y) {
    const BYTE *r = a->GetReadRow(img.h - 1 - y);
    for (int x = 0; x < img.w; ++x) {
      BYTE *o = img.at(x, y);
      int i = 0;
      switch (type) {
        // Eight pixels to a byte with the leftmost in the top bit: x = 10 is in byte 1, shifted
        // down by 5.
        case 1: i = (r[x >> 3] >> (7 - (x & 7))) & 1; break;
        // Two pixels to a byte, the even x in the high half: x = 3 is the low half of byte 1.
        case 2: i = x & 1 ? r[x >> 1] & 15 : r[x >> 1] >> 4; break;
        case 4: i = r[x]; break;
        // From here on the cases write the colour themselves, and continue skips the palette
        // lookup after the switch.
        case 8: o[0] = o[1] = o[2] = r[x]; continue;
        // The bytes are stored blue, green, red, so they are turned round for the R, G, B result.
        case 16: o[0] = r[3 * x + 2], o[1] = r[3 * x + 1], o[2] = r[3 * x]; continue;
        // Two bytes a pixel with the low byte first, so the high byte is the odd one.
        case 32: o[0] = o[1] = o[2] = r[2 * x + 1]; continue;
        // Three 16-bit values a pixel in the order blue, green, red; their high bytes are at 1, 3
        // and 5.
        case 64: o[0] = r[6 * x + 5], o[1] = r[6 * x + 3], o[2] = r[6 * x + 1]; continue;
      }
      o[0] = pal[i].peRed, o[1] = pal[i].peGreen, o[2] = pal[i].peBlue;
    }
  }
  return img;
}

// Makes a 24-bit work area from the picture, swapping red and blue to its byte order. The caller
// releases it.
ZkWA2000::WA *FromRgb(const Rgb &img) {
  return MakeWA(16, img.w, img.h, nullptr, [&](int y, BYTE *row) {
    for (int x = 0; x < img.w; ++x) {
      const BYTE *p = &img.px[(size_t(y) * img.w + x) * 3];
      row[3 * x] = p[2], row[3 * x + 1] = p[1], row[3 * x + 2] = p[0];
    }
  });
}

// ImageMagick's count of pixels that differ (compare -metric AE) between the colours of the
// written file (its first image, transparency set aside) and the expected picture.
long DifferentPixels(const std::string &file, const std::string &ppm) {
  const std::string colours = ppm + ".got.ppm";
  // The [0] picks the first image of the file. Turning alpha off keeps the stored colour of
  // transparent pixels, so a transparent index is still compared by its palette colour.
  Tool("convert '" + file + "[0]' -alpha off '" + colours + "'");
  // atol takes the count from the start of the printed text, and null: throws away the difference
  // picture compare would otherwise write.
  return std::atol(Tool("compare -metric AE '" + colours + "' '" + ppm + "' null:").c_str());
}

// The products wrap at 256: index 7 has red 259 - 256 = 3, green 178 and blue 38. As 37 is odd,
// the 256 reds all differ, so a pixel written with the wrong index shows as a wrong colour.
PALETTEENTRY PaletteColour(int i) { return {BYTE(i * 37), BYTE(255 - i * 11), BYTE(i * 5 + 3), 0}; }

// Counts the calls so that tests can check that a writer opens and closes its progress. Step adds
// one and, through the comma operator, returns 1.
struct Progress : CProgress {
  int begins = 0, ends = 0, steps = 0;
  void Begin() override { ++begins; }
  void End() override { ++ends; }
  int Step(int, int) override { return ++steps, 1; }
};

// 13 x 7 paletted pictures of each depth and a 24-bit one.
ZkWA2000::WA *Sample(int type) {
  PALETTEENTRY pal[256];
  for (int i = 0; i < 256; ++i) pal[i] = PaletteColour(i);
  const int w = 13, h = 7;
  return MakeWA(type, w, h, type == 16 ? nullptr : pal, [&](int y, BYTE *row) {
    for (int x = 0; x < w; ++x) {
      // v runs from 0 to 66 and changes along both axes, so swapped or flipped rows and columns
      // show up in the comparison. The low bit gives a chequerboard, and v * 7 reaches 462 and
      // wraps to 206.
      const int v = x * 3 + y * 5;
      switch (type) {
        // The OR keeps the neighbours already put into the same byte; a plain store would wipe
        // them.
        case 1: row[x >> 3] = BYTE(row[x >> 3] | ((v & 1) << (7 - (x & 7)))); break;
        case 2: row[x >> 1] = BYTE(row[x >> 1] | ((v & 15) << (x & 1 ? 0 : 4))); break;
        case 4: row[x] = BYTE(v * 7); break;
        case 16: row[3 * x] = BYTE(v * 9), row[3 * x + 1] = BYTE(y * 30), row[3 * x + 2] = BYTE(x * 19); break;
      }
    }
  });
}

}  // namespace webcoretest

using namespace webcoretest;

TEST(WebPngWriter, DepthsPaletteTransparencyInterlace) {
  Folder dir;
  struct Case {
    // A trans of -1 asks for no transparency. For the 24-bit type a value of 0 or more turns on
    // the colour passed as RGB.
    int type, depth, interlace, trans;
    // A null plte or trns means that pngcheck must not report that chunk at all.
    const char *ihdr, *plte, *trns;
  } cases[] = {
      {1, 1, 0, 0, "1-bit palette, non-interlaced", "length 6: 2 palette entries", "length 2: 2 transparency entries"},
      {2, 4, 1, -1, "4-bit palette, interlaced", "length 48: 16 palette entries", nullptr},
      {4, 8, 0, 5, "8-bit palette, non-interlaced", "length 768: 256 palette entries", "length 256: 256 transparency entries"},
      {16, 24, 1, 0, "24-bit RGB, interlaced", nullptr, "chunk tRNS"},
      {16, 24, 0, -1, "24-bit RGB, non-interlaced", nullptr, nullptr},
  };
  PALETTEENTRY pal[256];
  for (int i = 0; i < 256; ++i) pal[i] = PaletteColour(i);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.ihdr);
    ZkWA2000::WA *wa = Sample(c.type);
    const std::string png = dir("out.png"), ppm = dir("expected.ppm");
    Progress prog;
    ASSERT_EQ(WritePNGFile(png.c_str(), wa, pal, c.depth, c.interlace, c.trans, RGB(0x12, 0x34, 0x56), &prog), 1);
    EXPECT_EQ(prog.begins, 1);
    EXPECT_EQ(prog.ends, 1);
    const std::string check = Tool("pngcheck -v '" + png + "'");
    EXPECT_TRUE(Has(check, "13 x 7 image, " + std::string(c.ihdr))) << check;
    EXPECT_TRUE(Has(check, "No errors")) << check;
    // Works both ways: with an expected text it must be found, and without one the bare chunk name
    // must be missing.
    EXPECT_EQ(Has(check, c.plte ? c.plte : "PLTE"), c.plte != nullptr) << check;
    EXPECT_EQ(Has(check, c.trns ? c.trns : "tRNS"), c.trns != nullptr) << check;
    // pixels exactly as the work area through the palette, the top row first
    WritePPM(ppm, Expand(wa, pal));
    EXPECT_EQ(DifferentPixels(png, ppm), 0);
    wa->Release();
  }
  // read by PIL: the transparent index is the one entry with alpha 0; the RGB file's
  // transparent colour is red, green, blue of the value
  ZkWA2000::WA *wa = Sample(4), *rgb = Sample(16);
  ASSERT_EQ(WritePNGFile(dir("t.png").c_str(), wa, pal, 8, 0, 5, 0, nullptr), 1);
  // Index 3 names no palette entry in a 24-bit picture; it only switches the transparent colour
  // on. 0x12, 0x34, 0x56 come back as 18, 52, 86.
  ASSERT_EQ(WritePNGFile(dir("c.png").c_str(), rgb, pal, 24, 0, 3, RGB(0x12, 0x34, 0x56), nullptr), 1);
  const std::string py = "/usr/bin/python3 -c \"from PIL import Image; print(Image.open('" + dir("t.png") +
                         "').info['transparency'], Image.open('" + dir("c.png") + "').info['transparency'])\"";
  EXPECT_EQ(Tool(py), "5 (18, 52, 86)\n");
  wa->Release();
  rgb->Release();
}

TEST(WebPngWriter, FailuresAreReported) {
  Folder dir;
  PALETTEENTRY pal[256] = {};
  ZkWA2000::WA *wa = Sample(4);
  // The message box records are shared by the whole process, so they are emptied first for the
  // count of 1 below to belong to this failure.
  LvClearMessageBoxes();
  // a depth libpng cannot take: the error box, the progress ended, 0
  Progress prog;
  EXPECT_EQ(WritePNGFile(dir("bad.png").c_str(), wa, pal, 16, 0, -1, 0, &prog), 0);
  EXPECT_EQ(prog.ends, 1);
  // Stops here if there is no box, since the next lines read record 0.
  ASSERT_EQ(LvGetMessageBoxCount(), 1);
  LVMSGBOXRECORD box;
  LvGetMessageBox(0, &box);
  EXPECT_STREQ(box.caption, "PNG Error");
  EXPECT_EQ(box.owner, GetDesktopWindow());
  // a file that cannot be created, and no image
  EXPECT_EQ(WritePNGFile("/nonexistent-folder/x.png", wa, pal, 8, 0, -1, 0, nullptr), 0);
  // With a null image the call returns 0 and, as the next check shows, leaves no empty file
  // behind.
  EXPECT_EQ(WritePNGFile(dir("none.png").c_str(), nullptr, pal, 8, 0, -1, 0, nullptr), 0);
  EXPECT_NE(access(dir("none.png").c_str(), F_OK), 0);
  LvClearMessageBoxes();
  wa->Release();
}

TEST(WebGifWriter, PaletteTransparencyAndPixels) {
  Folder dir;
  PALETTEENTRY pal[256];
  for (int i = 0; i < 256; ++i) pal[i] = PaletteColour(i);
  struct Case {
    int type, trans;
    // The table size follows the type: 2, 16 or 256 colours, even where the sample uses fewer.
    const char *table;
  } cases[] = {{1, 1, "global color table [2]"}, {2, -1, "global color table [16]"}, {4, 200, "global color table [256]"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.table);
    ZkWA2000::WA *wa = Sample(c.type);
    const std::string gif = dir("out.gif"), ppm = dir("expected.ppm");
    Progress prog;
    EXPECT_NE(WriteGIFFile(gif.c_str(), wa, pal, c.trans, &prog), 0);
    EXPECT_EQ(prog.ends, 1);
    const std::string info = Tool("gifsicle --info '" + gif + "'");
    EXPECT_TRUE(Has(info, "1 image")) << info;
    EXPECT_TRUE(Has(info, "logical screen 13x7")) << info;
    EXPECT_TRUE(Has(info, c.table)) << info;
    EXPECT_EQ(Has(info, "transparent " + std::to_string(c.trans)), c.trans >= 0) << info;
    const std::string text = Tool("giftext -c '" + gif + "'");
    // Entry 1 of the colour table must be PaletteColour(1): 37, 244, 8, which is 25h, f4h, 08h.
    EXPECT_TRUE(Has(text, "1: 25h f4h 08h")) << text.substr(0, 400);
    WritePPM(ppm, Expand(wa, pal));
    EXPECT_EQ(DifferentPixels(gif, ppm), 0);
    wa->Release();
  }
  // transparent index beyond the palette: none
  ZkWA2000::WA *wa = Sample(2);
  // Type 2 has 16 colours, so index 40 cannot be stored. The file is still written, just without
  // transparency.
  EXPECT_NE(WriteGIFFile(dir("t.gif").c_str(), wa, pal, 40, nullptr), 0);
  EXPECT_FALSE(Has(Tool("gifsicle --info '" + dir("t.gif") + "'"), "transparent"));
  EXPECT_EQ(WriteGIFFile("/nonexistent-folder/x.gif", wa, pal, -1, nullptr), 0);
  wa->Release();
  ZkWA2000::WA *rgb = Sample(16);
  // A 24-bit picture has no palette indexes to write, so the GIF writer refuses it with 0.
  EXPECT_EQ(WriteGIFFile(dir("rgb.gif").c_str(), rgb, pal, -1, nullptr), 0);
  rgb->Release();
}

TEST(WebJpegWriter, SamplingProgressiveResolutionQuality) {
  Folder dir;
  // a smooth 40 x 24 picture
  Rgb img;
  img.w = 40, img.h = 24;
  img.px.resize(40 * 24 * 3);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 40; ++x) {
      BYTE *p = img.at(x, y);
      // No value wraps: red ends at 234, green at 230, and blue stays between 105 and 167. A wrap
      // would make a hard edge, which JPEG blurs, and the error limits below would no longer fit.
      p[0] = BYTE(x * 6), p[1] = BYTE(y * 10), p[2] = BYTE(128 + x - y);
    }
  ZkWA2000::WA *wa = FromRgb(img);
  WritePPM(dir("orig.ppm"), img);
  struct Case {
    int quality, progressive, optimize;
    const char *interlace;
  } cases[] = {{90, 1, 1, "Interlace: JPEG"}, {50, 0, 0, "Interlace: None"}, {10, 0, 1, "Interlace: None"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.quality);
    const std::string jpg = dir("out.jpg");
    Progress prog;
    ASSERT_EQ(WriteJPEGFile(jpg.c_str(), wa, c.quality, c.progressive, c.optimize, &prog), 1);
    // One step for each of the 24 rows, whether or not the file is progressive or optimized.
    EXPECT_EQ(prog.steps, 24);
    const std::string v = Tool("identify -verbose '" + jpg + "'");
    // The two colour components are stored at half the width and half the height of the
    // brightness.
    EXPECT_TRUE(Has(v, "jpeg:sampling-factor: 2x2,1x1,1x1")) << v;
    EXPECT_TRUE(Has(v, c.interlace)) << v;
    EXPECT_TRUE(Has(v, "Resolution: 72x72")) << v;
    EXPECT_TRUE(Has(v, "Units: PixelsPerInch")) << v;
    // A JPEG holds no quality number; identify works it out from the quantization tables, so this
    // checks the tables that were written.
    EXPECT_TRUE(Has(v, "Quality: " + std::to_string(c.quality))) << v;
    // within a tolerance of the original (top row first)
    const std::string rmse = Tool("compare -metric RMSE '" + jpg + "' '" + dir("orig.ppm") + "' null:");
    // compare prints the error twice, the second time in parentheses on a scale of 0 to 1; that
    // one is read.
    const double normalised = std::atof(rmse.substr(rmse.find('(') + 1).c_str());
    // Quality 10 loses much more detail, so it gets the wider limit.
    EXPECT_LT(normalised, c.quality >= 50 ? 0.03 : 0.08) << rmse;
  }
  // optimized coding makes a smaller file of the same picture
  ASSERT_EQ(WriteJPEGFile(dir("a.jpg").c_str(), wa, 75, 0, 0, nullptr), 1);
  ASSERT_EQ(WriteJPEGFile(dir("b.jpg").c_str(), wa, 75, 0, 1, nullptr), 1);
  // Optimizing changes just the entropy coding, so the same pixels at the same quality must take
  // fewer bytes.
  EXPECT_LT(std::stol(Tool("stat -c %s '" + dir("b.jpg") + "'")), std::stol(Tool("stat -c %s '" + dir("a.jpg") + "'")));
  wa->Release();
}

TEST(WebJpegWriter, ComponentsByPixelType) {
  Folder dir;
  PALETTEENTRY pal[256];
  for (int i = 0; i < 256; ++i) pal[i] = PaletteColour(i);
  struct Case {
    int type;
    const char *colorspace;
  } cases[] = {{1, "Colorspace: sRGB"}, {2, "Colorspace: sRGB"}, {8, "Colorspace: Gray"},
               {32, "Colorspace: Gray"}, {64, "Colorspace: sRGB"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    ZkWA2000::WA *wa = MakeWA(c.type, 16, 16, c.type <= 4 ? pal : nullptr, [&](int y, BYTE *row) {
      // Bytes in a row of 16 pixels: 16 / 8 = 2, 16 / 2 = 8, then 1, 2 and 6 bytes a pixel for 16,
      // 32 and 96.
      const int bytes = c.type == 1 ? 2 : c.type == 2 ? 8 : c.type == 8 ? 16 : c.type == 32 ? 32 : 96;
      // The upper half is index or value 0 and the lower half the highest one. The edge at row 8
      // falls between two 8 x 8 brightness blocks, which keeps the loss small.
      for (int i = 0; i < bytes; ++i) row[i] = BYTE(y < 8 ? 0 : 0xFF);
    });
    const std::string jpg = dir("g.jpg");
    ASSERT_EQ(WriteJPEGFile(jpg.c_str(), wa, 95, 0, 0, nullptr), 1);
    const std::string v = Tool("identify -verbose '" + jpg + "'");
    EXPECT_TRUE(Has(v, c.colorspace)) << v;
    // WriteJPEGFile is given no palette, so the expected picture uses the work area's own.
    WritePPM(dir("e.ppm"), Expand(wa));
    const std::string rmse = Tool("compare -metric RMSE '" + jpg + "' '" + dir("e.ppm") + "' null:");
    EXPECT_LT(std::atof(rmse.substr(rmse.find('(') + 1).c_str()), 0.05) << rmse;
    wa->Release();
  }
  ZkWA2000::WA *wa = Sample(16);
  EXPECT_EQ(WriteJPEGFile("/nonexistent-folder/x.jpg", wa, 50, 0, 0, nullptr), 0);
  wa->Release();
}

TEST(WebJpegStreams, MemoryStreamsAndPreviewRoundTrip) {
  // a memory file holding 3 bytes of something else, then a JPEG written through OMemFileStream
  CMemFile mem;
  // These bytes put the JPEG at offset 3, so a stream that took the start of the file for its own
  // start would fail below.
  mem.Write("abc", 3);
  ZkWA2000::WA *wa = Sample(16);
  {
    // The inner block destroys the compressor first and then this stream, before the length is
    // taken. No separate call finishes the file.
    OMemFileStream out(&mem);
    VkJCompressor::OutputParams params;
    VkJSampling sampling[4];
    FillJpegOutputParams(&params, sampling, 16, 13, 7, 1, 1);
    // params points at the caller's array and holds no copy, so sampling must live as long as
    // params is in use.
    EXPECT_EQ(params.sampling, sampling);
    EXPECT_EQ(params.components, 3);
    VkJCompressor c(out, params, 80, VkJCInfoHeader::kPerInch, 72, 72, nullptr, 1);
    // A flat mid grey survives the lossy coding almost unchanged, which allows the tolerance of 2
    // when it is read back.
    std::vector<BYTE> row(13 * 3, 128);
    for (int y = 0; y < 7; ++y) c.PutNextImageRow(row.data());
  }
  const ULONGLONG length = mem.GetLength();
  mem.Seek(3, CFile::begin);
  IMemStream in(&mem);
  EXPECT_EQ(mem.GetPosition(), 3u);  // the file is left where it was
  VkJDInfoHeader header;
  header.OverrideFromStream(in, 1);
  EXPECT_EQ(header.Components(), 3);
  EXPECT_TRUE(header.Progressive());
  VkJDecompressor::InpParams ip{0, 0, 1, 2};
  VkJDecompressor d(in, ip, &header, 0, nullptr);
  EXPECT_EQ(d.Width(), 13);
  for (int y = 0; y < 7; ++y) EXPECT_NEAR(d.GetNextImageRow()[0], 128, 2);
  // reading past the end: fewer bytes than asked, then 0; a clone reads on from the cursor
  mem.Seek(LONGLONG(length) - 5, CFile::begin);
  IMemStream tail(&mem);
  BYTE buf[8];
  // Cloned before the first read, so it starts with all five bytes ahead. The reads from tail
  // below take 3, 2 and 0 bytes and must not move the clone's cursor.
  std::unique_ptr<VkJIStream> clone(tail.Clone());
  EXPECT_EQ(tail.Read(buf, 3), 3u);
  EXPECT_EQ(tail.Read(buf, 8), 2u);
  EXPECT_EQ(tail.Read(buf, 8), 0u);
  EXPECT_EQ(clone->Read(buf, 8), 5u);
  EXPECT_EQ(buf[3], 0xFF);
  EXPECT_EQ(buf[4], 0xD9);  // the end marker
  wa->Release();
}

// Every writer replaces an existing file only when its new file is whole: a write failing
// at the file size limit and a folder that takes no new file leave the old bytes and no
// other file; a write that succeeds keeps the old file's mode.
TEST(WebWriters, AnExistingFileIsReplacedOnlyWhole) {
  PALETTEENTRY pal[256];
  for (int i = 0; i < 256; ++i) pal[i] = PaletteColour(i);
  ZkWA2000::WA *paletted = Sample(4), *rgb = Sample(16);
  // Longer than the 64 byte limit set below, so the page write is cut short too.
  const std::string page(300, 'p');
  struct Writer {
    const char *name;
    // Gives the writers one shape: nonzero for success, 0 for failure.
    std::function<int(const std::string &)> write;
  } writers[] = {
      {"out.gif", [&](const std::string &p) { return WriteGIFFile(p.c_str(), paletted, pal, -1, nullptr); }},
      {"out.png", [&](const std::string &p) { return WritePNGFile(p.c_str(), paletted, pal, 8, 0, -1, 0, nullptr); }},
      {"out.jpg", [&](const std::string &p) { return WriteJPEGFile(p.c_str(), rgb, 75, 0, 0, nullptr); }},
      {"out.htm", [&](const std::string &p) { return WebWriteWholeFile(p.c_str(), page.data(), page.size()) ? 1 : 0; }},
  };
  enum Way { kSizeLimit, kReadOnlyFolder, kWritten };
  for (const Writer &w : writers) {
    for (Way way : {kSizeLimit, kReadOnlyFolder, kWritten}) {
      SCOPED_TRACE(std::string(w.name) + " " + std::to_string(int(way)));
      Folder dir;
      const std::string path = dir(w.name), folder = dir("");
      std::ofstream(path) << "old";
      // An unusual mode for a new file, so a replacement that did not take over the old mode would
      // be noticed.
      chmod(path.c_str(), 0640);
      int r;
      if (way == kWritten) {
        // Turned round so that r == 0 means the expected outcome in all three ways.
        r = w.write(path) ? 0 : 1;
      } else {
        // Empties the stdio buffers before the fork; otherwise the child would hold a copy of
        // pending output that could be printed twice.
        fflush(nullptr);
        // The size limit and the change of user cannot simply be undone, so the failing writes run
        // in a child and the test process stays as it was.
        pid_t pid = fork();
        if (pid == 0) {
          if (way == kSizeLimit) {
            // Passing the limit raises SIGXFSZ, which ends the process by default. With it ignored
            // the write call fails instead, and the writer has to report that.
            signal(SIGXFSZ, SIG_IGN);
            rlimit lim = {64, 64};
            setrlimit(RLIMIT_FSIZE, &lim);
          } else {
            // Root is not held back by folder permissions, so the child gives the folder and file
            // to user 65534 and becomes that user. The order matters: chown needs root, and the
            // group must change before the user id gives up the right to do so. Exit code 3 tells
            // a failed set-up from a writer's wrong answer.
            if (geteuid() == 0 && (chown(folder.c_str(), 65534, 65534) || chown(path.c_str(), 65534, 65534) ||
                                   setresgid(65534, 65534, 65534) || setresuid(65534, 65534, 65534)))
              _exit(3);
            // Without write permission no file can be created or renamed in the folder, though the
            // old file itself stays writable by its owner.
            chmod(folder.c_str(), 0555);
          }
          // The child succeeds when the writer reports failure. _exit leaves at once, so the child
          // runs none of the test program's exit handlers and does not delete the folder the
          // parent is about to examine.
          _exit(w.write(path) == 0 ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // Gives write permission back, or the folder could not be emptied at the end of the round.
        chmod(folder.c_str(), 0755);
        // A child ended by a signal gives -1, so a crash is not taken for a reported failure.
        r = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      EXPECT_EQ(r, 0);
      std::vector<std::string> names;
      for (const auto &e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
      // Also catches a temporary file under another name that a failed write did not remove.
      EXPECT_EQ(names, std::vector<std::string>{w.name}) << "a file left behind";
      struct stat st {};
      ASSERT_EQ(stat(path.c_str(), &st), 0);
      // The mask drops the file type bits. The mode must be the old one after a failure as well as
      // after a replacement.
      EXPECT_EQ(st.st_mode & 07777, 0640u);
      std::ifstream in(path, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      if (way == kWritten) {
        EXPECT_NE(text.str(), "old");
        // The page is not a picture, so identify is asked only about the other three, which must
        // show the 13 x 7 of Sample.
        if (std::string(w.name) != "out.htm") {
          EXPECT_TRUE(Has(Tool("identify -format '%w %h\\n' " + path), "13 7")) << "not read back whole";
        }
      } else {
        EXPECT_EQ(text.str(), "old");
      }
    }
  }
  LvClearMessageBoxes();
  paletted->Release();
  rgb->Release();
}
