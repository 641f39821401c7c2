// imgio end to end: files made by ImageMagick are read through imgio (converter modules
// and the built-in PNG, JPEG and GIF converters) and compared with ImageMagick's decoding;
// every pixel type is written and checked with ImageMagick and pngcheck.
#include <convtest.h>
#include <gtest/gtest.h>
#include <imgio.h>

#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../registry.h"
#include "memimage.h"

using namespace convtest;
using namespace imgiotest;

namespace {

double MeanDiff(const Rgb& a, const Rgb& b) {
  if (a.px.size() != b.px.size() || a.px.empty()) return 1e9;
  double sum = 0;
  for (size_t i = 0; i < a.px.size(); ++i) sum += std::abs(int(a.px[i]) - int(b.px[i]));
  return sum / double(a.px.size());
}

Rgb ToRgb(const MemImage& m) {
  Rgb r;
  r.w = m.w;
  r.h = m.h;
  r.px.resize(size_t(m.w) * m.h * 3);
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) m.Rgb(x, y, &r.px[(size_t(y) * m.w + x) * 3]);
  if (m.hasAlpha) {
    r.alpha.resize(size_t(m.w) * m.h);
    for (int y = 0; y < m.h; ++y)
      for (int x = 0; x < m.w; ++x) r.alpha[size_t(y) * m.w + x] = BYTE(m.Alpha8(x, y));
  }
  return r;
}

int Read(const std::string& path, MemImage& img, CProgress* progress = nullptr) {
  char buf[MAX_PATH];
  snprintf(buf, sizeof buf, "%s", path.c_str());
  MemSink sink(img);
  return ImExp_ReadFile(&sink, nullptr, buf, 0xFFFF, progress, nullptr, 0);
}

int Write(const std::string& path, const MemImage& img, int* format) {
  char buf[MAX_PATH];
  snprintf(buf, sizeof buf, "%s", path.c_str());
  MemSource source(img);
  return ImExp_WriteFile(&source, nullptr, buf, format, nullptr, nullptr, 0);
}

class Imgio : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    Rgb pic = TestPicture(45, 21, 5);
    std::string ppm = "P6\n45 21\n255\n";
    ppm.append(reinterpret_cast<const char*>(pic.px.data()), pic.px.size());
    Spit(*dir_ / "src.ppm", std::vector<BYTE>(ppm.begin(), ppm.end()));
  }
  static void TearDownTestSuite() { delete dir_; }
  void SetUp() override {
    if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  }
  static std::string Make(const std::string& name, const std::string& options) {
    std::string path = *dir_ / name;
    // an output prefix ("PNG24:") goes right before the path
    std::string sep = !options.empty() && options.back() == ':' ? "" : " ";
    EXPECT_TRUE(Shell(ConvertTool() + " " + *dir_ / "src.ppm " + options + sep + path));
    return path;
  }
  static TempDir* dir_;
};
TempDir* Imgio::dir_;

TEST_F(Imgio, ReadsEveryFormatLikeImageMagick) {
  struct Case {
    const char* name;
    const char* options;
    int type;          // expected work-area type
    bool alpha;
    int tolerance;
  } cases[] = {
      {"grey.png", "-colorspace gray -type grayscale -depth 8 -define png:color-type=0", 8, false, 0},
      {"grey16.png", "-colorspace gray -type grayscale -depth 16", 32, false, 1},
      {"bw.png", "-monochrome", 8, false, 0},
      {"rgb.png", "-depth 8 PNG24:", 16, false, 0},
      {"rgb48.png", "-depth 16 PNG48:", 64, false, 1},
      {"rgba.png", "-alpha set -channel A -fx 'i/w' -depth 8 PNG32:", 16, true, 0},
      {"greya.png", "-colorspace gray -alpha set -channel A -fx 'j/h' -depth 8 -define png:color-type=4", 8, true, 0},
      {"pal.png", "-colors 50 PNG8:", 4, false, 0},
      {"palt.png", "-alpha set -channel A -fx 'i>20?1:0' -colors 50 PNG8:", 16, true, 0},
      {"inter.png", "-interlace PNG -depth 8 PNG24:", 16, false, 0},
      {"rgb.jpg", "-quality 90", 16, false, 0},
      {"grey.jpg", "-colorspace gray -type grayscale", 8, false, 0},
      {"prog.jpg", "-interlace JPEG", 16, false, 0},
      {"plain.gif", "-colors 60", 4, false, 0},
      {"inter.gif", "-colors 60 -interlace GIF", 4, false, 0},
      {"trans.gif", "-alpha set -channel A -fx 'i>20?1:0' -colors 60", 16, true, 0},
      {"pal.bmp", "-colors 200 -type palette BMP3:", 4, false, 0},
      {"rgb.bmp", "BMP3:", 16, false, 0},
      {"rle.tga", "-compress RLE", 16, false, 0},
      {"grey.tga", "-colorspace gray -type grayscale", 8, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = Make(c.name, c.options);
    MemImage img;
    ASSERT_EQ(Read(path, img), 1);
    EXPECT_EQ(img.type, c.type);
    EXPECT_EQ(img.hasAlpha, c.alpha);
    Rgb expected = Magick(path, c.alpha);
    Rgb got = ToRgb(img);
    EXPECT_LE(MaxDiff(got, expected), c.tolerance);
    if (c.alpha) {
      EXPECT_EQ(got.alpha, expected.alpha);
    }
  }
}

// A JPEG whose frame header claims far more pixels than its data could code (2000 x 2000 in a
// file of about a kilobyte; 60000 x 60000 would fill gigabytes) is refused at once; the same file cut after two thirds still reads,
// its missing rows filled.
TEST_F(Imgio, AJpegClaimingMorePixelsThanItHoldsIsRefused) {
  std::vector<BYTE> jpg = Slurp(Make("claims.jpg", "-quality 90"));
  size_t sof = 2;
  while (sof + 9 < jpg.size() && !(jpg[sof] == 0xFF && jpg[sof + 1] == 0xC0)) ++sof;
  ASSERT_LT(sof + 9, jpg.size());
  std::vector<BYTE> huge = jpg;
  ASSERT_LT(jpg.size(), 4000u);
  for (size_t at : {sof + 5, sof + 7}) huge[at] = 0x07, huge[at + 1] = 0xD0;  // height, width 2000
  Spit(*dir_ / "huge.jpg", huge);
  MemImage img;
  EXPECT_EQ(Read(*dir_ / "huge.jpg", img), 0);
  std::vector<BYTE> cut(jpg.begin(), jpg.begin() + long(jpg.size() * 2 / 3));
  Spit(*dir_ / "cut.jpg", cut);
  MemImage part;
  ASSERT_EQ(Read(*dir_ / "cut.jpg", part), 1);
  EXPECT_EQ(part.w, 45);
  EXPECT_EQ(part.h, 21);
}

TEST_F(Imgio, PicksTheReaderBySignatureThenExtension) {
  std::string bmp = Make("x.bmp", "BMP3:");
  std::string disguised = *dir_ / "bmp-named.png";
  ASSERT_TRUE(Shell("cp " + bmp + " " + disguised));
  MemImage a, b;
  ASSERT_EQ(Read(disguised, a), 1);
  ASSERT_EQ(Read(bmp, b), 1);
  EXPECT_EQ(a.rows, b.rows);
  // TGA has no signature: only its extension finds it
  std::string tga = Make("x.tga", "-compress none");
  std::string noext = *dir_ / "tga-without-extension";
  ASSERT_TRUE(Shell("cp " + tga + " " + noext));
  MemImage c;
  EXPECT_EQ(Read(noext, c), 0);
  EXPECT_EQ(Read(*dir_ / "missing.png", c), 0);
  Spit(*dir_ / "junk.png", std::vector<BYTE>(100, 0x42));
  EXPECT_EQ(Read(*dir_ / "junk.png", c), 0);
}

// JPEG 2000 has no converter check: imgio knows JP2 files and raw codestreams by their
// first bytes, whatever their names (ImageMagick writes .j2k, .j2c and .jp2 alike).
TEST_F(Imgio, KnowsJpeg2000ByItsFirstBytes) {
  struct Case {
    const char* made;  // as ImageMagick writes it
    const char* named; // as the user's file is called
  } cases[] = {
      {"a.j2k", "a.j2k"},           {"b.j2c", "b.j2c"},         {"c.jp2", "c-named.png"},
      {"d.j2k", "d-without-name"}, {"e.jp2", "e-named.jpc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    std::string made = Make(c.made, "-quality 100");
    std::string named = *dir_ / c.named;
    if (made != named) {
      ASSERT_TRUE(Shell("mv " + made + " " + named));
    }
    MemImage img;
    ASSERT_EQ(Read(named, img), 1);
    EXPECT_EQ(img.type, 16);
    EXPECT_LE(MaxDiff(ToRgb(img), Magick(named)), 1);
  }
}

// A test picture in every work-area type, with and without transparency.
MemImage MakeImage(int type, bool alpha, int w = 43, int h = 19) {
  MemImage m;
  m.w = w;
  m.h = h;
  m.type = type;
  m.dpiX = 200;
  m.dpiY = 100;
  m.rows.assign(m.Stride() * size_t(h), 0);
  const int n = type <= 4 ? 1 << Bits(type) : 0;
  for (int i = 0; i < n; ++i) m.palette[i] = PALETTEENTRY{BYTE(i * 255 / (n - 1)), BYTE(i * 37), BYTE(255 - i), 0};
  if (type == 1) m.palette[0] = PALETTEENTRY{0, 0, 0, 0}, m.palette[1] = PALETTEENTRY{255, 255, 255, 0};
  for (int y = 0; y < h; ++y) {
    BYTE* r = m.Row(y);
    for (int x = 0; x < w; ++x) {
      int v = (x * 13 + y * 7 + (x * y) % 11) & 0xFF;
      switch (type) {
        case 1: if (v & 16) r[x >> 3] |= BYTE(0x80 >> (x & 7)); break;
        case 2: r[x >> 1] |= BYTE((v & 15) << ((x & 1) ? 0 : 4)); break;
        case 4: case 8: r[x] = BYTE(v); break;
        case 16: r[3 * x] = BYTE(v); r[3 * x + 1] = BYTE(x * 5); r[3 * x + 2] = BYTE(y * 9); break;
        case 32: r[2 * x] = BYTE(y); r[2 * x + 1] = BYTE(v); break;
        case 64:
          for (int c = 0; c < 3; ++c) { r[6 * x + 2 * c] = BYTE(c * 50 + y); r[6 * x + 2 * c + 1] = BYTE(v + c * 40); }
          break;
      }
    }
  }
  if (alpha) {
    m.alpha.assign(m.AlphaStride() * size_t(h), 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        BYTE a = BYTE(x * 6);
        if (type == 32 || type == 64) m.alpha[m.AlphaStride() * size_t(y) + 2 * size_t(x) + 1] = a;
        else m.alpha[m.AlphaStride() * size_t(y) + size_t(x)] = a;
      }
    m.hasAlpha = true;
  }
  return m;
}

TEST_F(Imgio, WritesEveryPixelTypeInEveryFormat) {
  struct Format {
    const char* ext;
    int id;
    bool keepsAlpha;
  } formats[] = {
      {"png", IMEXP_FORMAT_PNG, true},
      {"bmp", IMEXP_FORMAT_BMP, false},
      {"tga", IMEXP_FORMAT_TGA, true},
      {"jpg", IMEXP_FORMAT_JPEG, false},
  };
  const bool pngcheck = HaveTool("pngcheck");
  for (const Format& f : formats) {
    for (int type : {1, 2, 4, 8, 16, 32, 64}) {
      for (bool alpha : {false, true}) {
        if (alpha && type <= 4) continue;
        SCOPED_TRACE(std::string(f.ext) + " type " + std::to_string(type) + (alpha ? " with alpha" : ""));
        MemImage src = MakeImage(type, alpha);
        std::string path = *dir_ / ("out-" + std::to_string(type) + (alpha ? "a." : ".") + f.ext);
        int format = 0;
        ASSERT_EQ(Write(path, src, &format), 1);
        EXPECT_EQ(format, f.id);
        Rgb expected = ToRgb(src);
        const bool withAlpha = alpha && f.keepsAlpha;
        Rgb im = Magick(path, withAlpha);
        // ImageMagick rounds 16-bit samples to 8 bits; the work area's high byte is cut
        const int tolerance = (type == 32 || type == 64) ? 1 : 0;
        if (f.id == IMEXP_FORMAT_JPEG) {
          // lossy: a loose likeness here; the read-back below must match ImageMagick exactly
          EXPECT_LT(MeanDiff(im, expected), 40.0);
        } else {
          EXPECT_LE(MaxDiff(im, expected), tolerance);
        }
        if (withAlpha) {
          ASSERT_EQ(im.alpha.size(), expected.alpha.size());
          for (size_t i = 0; i < im.alpha.size(); ++i) ASSERT_LE(std::abs(im.alpha[i] - expected.alpha[i]), tolerance) << i;
        }
        if (f.id == IMEXP_FORMAT_PNG && pngcheck) {
          EXPECT_TRUE(Shell("pngcheck -q " + path));
        }
        // and back through imgio
        MemImage back;
        ASSERT_EQ(Read(path, back), 1);
        EXPECT_LE(MaxDiff(ToRgb(back), im), tolerance);
      }
    }
  }
}

TEST_F(Imgio, KeepsSixteenBitSamplesInPng) {
  for (int type : {32, 64}) {
    SCOPED_TRACE(type);
    MemImage src = MakeImage(type, true);
    std::string path = *dir_ / ("deep" + std::to_string(type) + ".png");
    int format = IMEXP_FORMAT_PNG;
    ASSERT_EQ(Write(path, src, &format), 1);
    EXPECT_NE(Capture("identify -format '%z' " + path).find("16"), std::string::npos);
    MemImage back;
    ASSERT_EQ(Read(path, back), 1);
    EXPECT_EQ(back.type, type);
    EXPECT_EQ(back.rows, src.rows);
    EXPECT_EQ(back.alpha, src.alpha);
  }
}

// Rows whose layout already is the work area's go between the converter and the work area
// without a conversion when they fill the work-area row exactly (44 pixels); with padding
// (45 pixels) they go the converting way. Both give the same pictures.
TEST_F(Imgio, RowsInTheWorkAreasLayoutPassStraightThrough) {
  for (int w : {44, 45}) {
    for (int type : {4, 8, 16}) {
      SCOPED_TRACE("width " + std::to_string(w) + " type " + std::to_string(type));
      MemImage src = MakeImage(type, false, w, 9);
      const std::string path = *dir_ / ("straight-" + std::to_string(w) + "-" + std::to_string(type) + ".bmp");
      int format = 0;
      ASSERT_EQ(Write(path, src, &format), 1);
      EXPECT_EQ(MaxDiff(Magick(path), ToRgb(src)), 0);
      MemImage back;
      ASSERT_EQ(Read(path, back), 1);
      EXPECT_EQ(back.type, type);
      EXPECT_EQ(back.rows, src.rows);  // padding bytes included
    }
  }
}

// Red and blue change places in steps of several pixels and a last part step: every width
// around the steps' sizes gives ImageMagick's colours and the same rows back.
TEST_F(Imgio, TrueColourRowsOfEveryWidthAroundTheSwapSteps) {
  for (int w : {1, 2, 4, 5, 6, 20, 21, 22, 41, 42, 43, 64}) {
    SCOPED_TRACE("width " + std::to_string(w));
    MemImage src = MakeImage(16, false, w, 3);
    const std::string path = *dir_ / ("swap-" + std::to_string(w) + ".png");
    int format = IMEXP_FORMAT_PNG;
    ASSERT_EQ(Write(path, src, &format), 1);
    EXPECT_EQ(MaxDiff(Magick(path), ToRgb(src)), 0);
    MemImage back;
    ASSERT_EQ(Read(path, back), 1);
    EXPECT_EQ(back.rows, src.rows);
  }
}

// A PNG of noise, several times the converter's file buffer (64 KB) and not a multiple of
// it: ours as ImageMagick and pngcheck read it and back, ImageMagick's as ImageMagick reads
// it, and a write to a full device that fails part way.
TEST_F(Imgio, PngFilesLargerThanTheFileBuffer) {
  MemImage src = MakeImage(16, false, 300, 257);  // rows without padding: every byte is noise
  uint32_t seed = 12345;
  for (BYTE& b : src.rows) b = BYTE((seed = seed * 1103515245u + 12345u) >> 24);
  const std::string ours = *dir_ / "noise.png";
  int format = IMEXP_FORMAT_PNG;
  ASSERT_EQ(Write(ours, src, &format), 1);
  ASSERT_GT(Slurp(ours).size(), 3u * 65536u);
  EXPECT_EQ(MaxDiff(Magick(ours), ToRgb(src)), 0);
  if (HaveTool("pngcheck")) {
    EXPECT_TRUE(Shell("pngcheck -q " + ours));
  }
  MemImage back;
  ASSERT_EQ(Read(ours, back), 1);
  EXPECT_EQ(back.rows, src.rows);
  // ImageMagick's file has other chunk sizes
  const std::string theirs = *dir_ / "noise-im.png";
  ASSERT_TRUE(Shell(ConvertTool() + " " + ours + " -define png:compression-level=1 PNG24:" + theirs));
  MemImage im;
  ASSERT_EQ(Read(theirs, im), 1);
  EXPECT_EQ(im.rows, src.rows);
  if (access("/dev/full", W_OK) == 0) {
    format = IMEXP_FORMAT_PNG;
    EXPECT_EQ(Write("/dev/full", src, &format), 0);
  }
}

TEST_F(Imgio, CarriesTheResolution) {
  for (const char* ext : {"png", "bmp", "jpg"}) {
    SCOPED_TRACE(ext);
    MemImage src = MakeImage(16, false);
    std::string path = *dir_ / (std::string("res.") + ext);
    int format = 0;
    ASSERT_EQ(Write(path, src, &format), 1);
    MemImage back;
    ASSERT_EQ(Read(path, back), 1);
    EXPECT_NEAR(back.dpiX, 200, 1);
    EXPECT_NEAR(back.dpiY, 100, 1);
    if (std::string(ext) == "png") {  // pixels per metre both ways: the dots per inch come back whole
      EXPECT_EQ(back.dpiX, 200);
      EXPECT_EQ(back.dpiY, 100);
    }
  }
}

// PNGs store pixels per metre: 72 dpi is 2835 of them, which per centimetre (28) would read
// back as 71 dpi.
TEST_F(Imgio, PngsOfOtherProgramsReadAtTheirDotsPerInch) {
  for (int dpi : {72, 96, 100, 150, 300, 600}) {
    SCOPED_TRACE(dpi);
    std::string path = Make("dpi" + std::to_string(dpi) + ".png",
                            "-units PixelsPerInch -density " + std::to_string(dpi) + " PNG24:");
    MemImage back;
    ASSERT_EQ(Read(path, back), 1);
    EXPECT_EQ(back.dpiX, dpi);
    EXPECT_EQ(back.dpiY, dpi);
  }
}

TEST_F(Imgio, AFailedWriteIsNotASavedFile) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  MemImage src = MakeImage(16, false, 300, 200);
  for (int format : {IMEXP_FORMAT_PNG, IMEXP_FORMAT_BMP, IMEXP_FORMAT_TGA, IMEXP_FORMAT_JPEG}) {
    SCOPED_TRACE(format);
    int f = format;
    EXPECT_EQ(Write("/dev/full", src, &f), 0);
  }
  // no writer for the extension, and a folder that does not exist
  int f = 0;
  EXPECT_EQ(Write(*dir_ / "x.unknown", src, &f), 0);
  EXPECT_EQ(Write(*dir_ / "no/such/folder/x.png", src, &f), 0);
  f = IMEXP_FORMAT_GIF;   // read only
  EXPECT_EQ(Write(*dir_ / "x.gif", src, &f), 0);
}

struct CountingProgress : CProgress {
  int begins = 0, ends = 0, steps = 0, cancelAt = -1;
  void Begin() override { ++begins; }
  void End() override { ++ends; }
  int Step(int, int) override { return ++steps == cancelAt ? 0 : 1; }
};

TEST_F(Imgio, ReportsProgressAndStopsWhenCancelled) {
  std::string path = Make("prog.png", "PNG24:");
  CountingProgress p;
  MemImage img;
  ASSERT_EQ(Read(path, img, &p), 1);
  EXPECT_EQ(p.begins, 1);
  EXPECT_EQ(p.ends, 1);
  EXPECT_EQ(p.steps, 21);
  CountingProgress cancel;
  cancel.cancelAt = 5;
  MemImage img2;
  EXPECT_EQ(Read(path, img2, &cancel), 0);
  EXPECT_EQ(cancel.ends, 1);
  // the caller tells a read the user stopped (not reported) from a failed one (reported)
  EXPECT_EQ(GetLastError(), DWORD(IMEXP_CANCELLED));
  std::string cut = *dir_ / "cut.png";
  std::vector<BYTE> bytes = Slurp(path);
  bytes.resize(bytes.size() / 2);
  Spit(cut, bytes);
  MemImage img4;
  EXPECT_EQ(Read(cut, img4, nullptr), 0);
  EXPECT_NE(GetLastError(), DWORD(IMEXP_CANCELLED));
  // a sink that fails ends the read
  MemImage img3;
  MemSink sink(img3);
  sink.failAtRow = 3;
  char buf[MAX_PATH];
  snprintf(buf, sizeof buf, "%s", path.c_str());
  EXPECT_EQ(ImExp_ReadFile(&sink, nullptr, buf, 0xFFFF, nullptr, nullptr, 0), 0);
  EXPECT_EQ(sink.rowsPut, 3);
}

std::vector<std::string> Parts(const char* buf, int n) {
  std::vector<std::string> v;
  for (int i = 0; i < n;) {
    v.emplace_back(buf + i);
    i += int(v.back().size()) + 1;
  }
  return v;
}

TEST_F(Imgio, ListsFormatsForTheFileDialogs) {
  int n = ImExp_FillReadFormatsInfo(nullptr, 0);
  ASSERT_GT(n, 0);
  std::vector<char> buf(size_t(n) + 2, 'x');
  ASSERT_EQ(ImExp_FillReadFormatsInfo(buf.data(), n), n);
  std::vector<std::string> read = Parts(buf.data(), n);
  auto has = [](const std::vector<std::string>& v, const char* s) { return std::find(v.begin(), v.end(), s) != v.end(); };
  EXPECT_TRUE(has(read, "Bitmap files"));
  EXPECT_TRUE(has(read, "*.BMP;*.DIB;*.RLE"));
  EXPECT_TRUE(has(read, "tgacodec Files (*.TGA)"));
  EXPECT_TRUE(has(read, "*.GIF"));
  EXPECT_TRUE(has(read, "*.PNG"));
  for (int type : {1, 16, 64}) {
    SCOPED_TRACE(type);
    int m = ImExp_FillSaveFormatsInfoEx(nullptr, 0, type);
    std::vector<char> sbuf(static_cast<size_t>(m));
    ASSERT_EQ(ImExp_FillSaveFormatsInfoEx(sbuf.data(), m, type), m);
    std::vector<std::string> save = Parts(sbuf.data(), m);
    EXPECT_TRUE(has(save, "*.PNG"));
    EXPECT_TRUE(has(save, "*.BMP;*.DIB;*.RLE"));
    EXPECT_FALSE(has(save, "*.GIF"));
  }
  // a short buffer gets what fits, ended by a zero
  char small[10];
  EXPECT_EQ(ImExp_FillReadFormatsInfo(small, sizeof small), n);
  EXPECT_EQ(small[9], 0);
}

// A read in progress on one thread (held in its progress) does not hold up the format lists
// on another: the program lists them while the picture named on its command line is read.
struct HeldProgress : CProgress {
  std::mutex mx;
  std::condition_variable cv;
  bool inside = false, release = false;
  void Begin() override {}
  void End() override {}
  int Step(int, int) override {
    std::unique_lock<std::mutex> lk(mx);
    inside = true;
    cv.notify_all();
    cv.wait_for(lk, std::chrono::seconds(20), [&] { return release; });
    return 1;
  }
};

TEST_F(Imgio, ListsFormatsWhileAnotherThreadReads) {
  std::string path = Make("held.png", "PNG24:");
  HeldProgress held;
  MemImage img;
  int read = -1;
  std::thread reader([&] { read = Read(path, img, &held); });
  {
    std::unique_lock<std::mutex> lk(held.mx);
    ASSERT_TRUE(held.cv.wait_for(lk, std::chrono::seconds(20), [&] { return held.inside; }));
  }
  auto lists = std::async(std::launch::async, [] {
    return ImExp_FillReadFormatsInfo(nullptr, 0) > 0 && ImExp_FillSaveFormatsInfoEx(nullptr, 0, 16) > 0;
  });
  const bool answered = lists.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  {
    std::lock_guard<std::mutex> lk(held.mx);
    held.release = true;
  }
  held.cv.notify_all();
  reader.join();
  EXPECT_TRUE(answered);
  EXPECT_TRUE(lists.get());
  EXPECT_EQ(read, 1);
}

TEST_F(Imgio, ShowsFileInformation) {
  std::string path = Make("info.bmp", "-compress none BMP3:");
  EXPECT_EQ(ImExp_ShowFileInfo(nullptr, path.c_str(), 1), 1);
  EXPECT_EQ(ImExp_ShowFileInfo(nullptr, (*dir_ / "missing.bmp").c_str(), 1), 0);
}

// Every entry that lets a search pass a converter by without loading it says what the
// converter itself announces, and its signatures take every file the converter's own test
// takes and no other.
TEST(ImgioRegistry, AgreesWithEveryConverter) {
  struct Head {
    std::vector<BYTE> bytes;
    const char* takenBy;  // the converter whose test takes it (module, or the built-in's format)
  };
  auto bytes = [](std::initializer_list<int> b) {
    std::vector<BYTE> v;
    for (int x : b) v.push_back(BYTE(x));
    v.resize(16, 0);
    return v;
  };
  const Head heads[] = {
      {bytes({'B', 'M', 0x36, 0, 0, 0}), "bmpcodec"},
      {bytes({'B', 'A', 0x36, 0}), nullptr},
      {bytes({'I', 'I', 42, 0, 8, 0, 0, 0}), "tiffreader"},
      {bytes({'M', 'M', 0, 42, 0, 0, 0, 8}), "tiffreader"},
      {bytes({'I', 'I', 43, 0, 8, 0, 0, 0}), nullptr},  // BigTIFF
      {bytes({'M', 'M', 42, 0, 0, 0, 0, 8}), nullptr},
      {bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}), "PNG"},
      {bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0B}), nullptr},
      {bytes({0xFF, 0xD8, 0xFF, 0xE0}), "JPEG"},
      {bytes({0xFF, 0xD8, 0xFE}), nullptr},
      {bytes({'G', 'I', 'F', '8', '7', 'a'}), "GIF"},
      {bytes({'G', 'I', 'F', '8', '9', 'a'}), "GIF"},
      {bytes({0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A}), nullptr},
      {bytes({0xFF, 0x4F, 0xFF, 0x51}), nullptr},
      {bytes({'P', '6', '\n'}), nullptr},
      {bytes({}), nullptr},
  };
  TempDir dir;
  HMODULE builtins = LoadLibraryA(imgio::kBuiltinModule);
  ASSERT_NE(builtins, nullptr);
  auto entry = LvProc<imgio::PFN_ImgioBuiltinConverter>(GetProcAddress(builtins, imgio::kBuiltinEntry));
  ASSERT_NE(entry, nullptr);
  for (const imgio::Registration& r : imgio::kRegistry) {
    const bool builtin = r.builtinIndex >= 0;
    SCOPED_TRACE(builtin ? r.filePattern : r.module);
    convdrive::Functions f;
    ConvDllInfo info{};
    std::unique_ptr<Module> module;
    if (builtin) {
      ASSERT_TRUE(entry(r.builtinIndex, &f, &info));
    } else {
      module = std::make_unique<Module>(r.module);
      ASSERT_NE(module->handle, nullptr);
      f = module->f;
      info = module->info;
    }
    EXPECT_EQ(info.capabilities & imgio::kRegisteredCapabilities, r.capabilities);
    EXPECT_EQ(info.formatId, r.formatId);
    EXPECT_STREQ(info.filePattern, r.filePattern);
    const bool checks = (r.capabilities & CONV_HAS_CHECKFILE) != 0;
    ASSERT_EQ(f.RDCheckFile != nullptr, checks);
    if (!checks) continue;
    const char* self = builtin ? info.name : r.module;
    for (const Head& h : heads) {
      SCOPED_TRACE(testing::PrintToString(std::vector<int>(h.bytes.begin(), h.bytes.begin() + 8)));
      const std::string path = dir / "head";
      Spit(path, h.bytes);
      INT file = convio::OpenRead(path.c_str());
      ASSERT_GE(file, 0);
      const bool taken = f.RDCheckFile(file, 0) != 0;
      convio::Close(file);
      const bool mine = h.takenBy && strcmp(h.takenBy, self) == 0;
      EXPECT_EQ(taken, mine);
      EXPECT_EQ(r.MayAccept(h.bytes.data(), h.bytes.size()), mine);
    }
  }
  FreeLibrary(builtins);
}

}  // namespace

// A conversion loads the converter modules only as far as its search goes: reading a BMP
// and writing a TGA never maps the JPEG 2000 modules, which a JPEG 2000 file then loads.
// Runs in a process of its own (no earlier test may have loaded a module).
TEST_F(Imgio, LoadsModulesOnlyAsFarAsTheSearchGoes) {
  std::string bmp = Make("lazy.bmp", "BMP3:");
  std::string jp2 = Make("lazy.jp2", "-quality 100");
  std::string png = Make("lazy.png", "PNG24:");
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        char exe[MAX_PATH] = {};
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        std::string dir = n > 0 ? std::string(exe, size_t(n)) : std::string();
        dir.resize(dir.rfind('/') + 1);
        auto loaded = [&](const char* module) {
          void* h = dlopen((dir + module).c_str(), RTLD_LAZY | RTLD_NOLOAD);
          if (h) dlclose(h);
          return h != nullptr;
        };
        int code = 0;
        MemImage img;
        if (Read(bmp, img) != 1 || Write(*dir_ / "lazy.tga", img, nullptr) != 1) code |= 1;
        if (!loaded("tgacodec.so")) code |= 2;
        if (loaded("j2kreader.so") || loaded("jp2writer.so") || loaded("jpcwriter.so")) code |= 4;
        // the built-in PNG, JPEG and GIF converters (and their libraries) come after the last module
        if (loaded("imgiocodecs.so")) code |= 16;
        MemImage j;
        if (Read(jp2, j) != 1 || !loaded("j2kreader.so")) code |= 8;
        MemImage p;
        if (Read(png, p) != 1 || !loaded("imgiocodecs.so") || MeanDiff(ToRgb(p), ToRgb(img)) != 0) code |= 32;
        _exit(code);
      },
      ::testing::ExitedWithCode(0), "");
}

namespace {

// The steps of LoadsOnlyTheConvertersThatMayTakeTheFile, in a process that has loaded no
// converter: a bit set for each step that failed.
int MapOnlyWhatTheSearchAsks(const std::string& tif, const std::string& bmp, const std::string& disguised,
                             const std::string& jp2, const std::string& outDir) {
  char exe[MAX_PATH] = {};
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string dir = n > 0 ? std::string(exe, size_t(n)) : std::string();
  dir.resize(dir.rfind('/') + 1);
  auto loaded = [&](const char* module) {
    void* h = dlopen((dir + module + ".so").c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
  };
  // each step: what it does, then the modules that must and must not be mapped
  struct Step {
    std::function<bool()> run;
    std::vector<const char*> mapped, unmapped;
  };
  MemImage t, b, j;
  int tgaFormat = CONV_ID_TGA;
  const Step steps[] = {
      {[&] { return Read(tif, t) == 1; }, {"tiffreader"},
       {"bmpcodec", "tgacodec", "tiffwriter", "j2kreader", "imgiocodecs"}},
      {[&] { return Write(outDir + "/only-out.tif", t, nullptr) == 1; }, {"tiffwriter"},
       {"bmpcodec", "tgacodec", "jp2writer", "jpcwriter", "imgiocodecs"}},
      {[&] { return Read(disguised, b) == 1 && MeanDiff(ToRgb(b), Magick(bmp)) == 0; }, {"bmpcodec"},
       {"tgacodec", "imgiocodecs"}},
      {[&] { return Read(jp2, j) == 1; }, {"j2kreader"}, {"tgacodec", "imgiocodecs"}},
      {[&] { return Write(outDir + "/only.out", t, &tgaFormat) == 1 && tgaFormat == CONV_ID_TGA; }, {"tgacodec"},
       {"imgiocodecs"}},
  };
  int code = 0;
  for (size_t i = 0; i < std::size(steps); ++i) {
    bool ok = steps[i].run();
    for (const char* m : steps[i].mapped) ok = ok && loaded(m);
    for (const char* m : steps[i].unmapped) ok = ok && !loaded(m);
    if (!ok) code |= 1 << i;
  }
  int size = ImExp_FillReadFormatsInfo(nullptr, 0);
  std::vector<char> list(size_t(size > 0 ? size : 1));
  ImExp_FillReadFormatsInfo(list.data(), size);
  std::vector<std::string> patterns;
  for (int i = 0, k = 0; i < size; ++k) {
    std::string part(list.data() + i);
    if (k % 2) patterns.push_back(part);
    i += int(part.size()) + 1;
  }
  const std::vector<std::string> order = {"*.BMP;*.DIB;*.RLE", "*.TGA", "*.TIF", "*.JPC;*.JP2",
                                          "*.PNG", "*.JPG;*.JPEG;*.JPE;*.JFIF", "*.GIF"};
  if (patterns != order) code |= 64;
  return code;
}

}  // namespace

// A search loads only the converters that may take the file: reading and writing a TIFF maps
// the TIFF modules alone (not the BMP and TGA modules asked before them), a BMP is found by
// its first bytes whatever its name, a JPEG 2000 file leaves the built-in converters unloaded,
// and a format number finds its writer. The formats are listed in the fixed order however
// the converters came to be loaded. Runs in a process of its own.
TEST_F(Imgio, LoadsOnlyTheConvertersThatMayTakeTheFile) {
  std::string tif = Make("only.tif", "-compress none");
  std::string bmp = Make("only.bmp", "BMP3:");
  std::string disguised = *dir_ / "bmp-named.jpg";
  ASSERT_TRUE(Shell("cp " + bmp + " " + disguised));
  std::string jp2 = Make("only.jp2", "-quality 100");
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(_exit(MapOnlyWhatTheSearchAsks(tif, bmp, disguised, jp2, dir_->path)), ::testing::ExitedWithCode(0), "");
}
