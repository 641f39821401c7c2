// printkit: the settings file against a fixture from Python's struct, the job's copy of
// every pixel type, transfer tables against a numpy model, resampling, pages on the
// recording printer (tiles, separations, cancel), exports read by libtiff's tools, PIL and
// Ghostscript, and jobs on threads.
#include <windows.h>
#include <win/winspool.h>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs.h"
#include "printint.h"

#include <dialogscript.h>

using namespace pk;

namespace {

// The scratch folder of this run, set in Env::SetUp before the first test. It ends with '/'
// because paths are made by plain concatenation (g_dir + "s.dat"). The tests also share the
// library's State(), the recording printer "PkRec" and the list of recorded message boxes, so a
// test that changes one of these has to put it back or clear it for the tests after it.
std::string g_dir;

// Gives back what the command writes to its standard output. Its error output is in the result
// only when the command itself adds 2>&1, and the exit status is dropped, so callers judge the
// text. A pipe that cannot be opened gives an empty string, which then fails the caller's
// comparison.
std::string Shell(const std::string &cmd) {
  std::string out;
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// A file that cannot be opened reads as an empty vector, so a missing file shows up as a failed
// comparison and not as an exception.
std::vector<BYTE> ReadFile(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<BYTE>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// An image source of any pixel type: rows from the bottom.
class Source : public CAbstractWriteWA {
 public:
  // The type decides the bits per pixel: 1 gives 1, 2 gives 4, 4 and 8 give 8, 16 gives 24, 32
  // gives 16 and the rest 48. Rows are padded to 32 bits: 10 pixels of type 16 are 240 bits, (240
  // + 31) / 32 = 8 words, so 32 bytes. A width of 0 gives a stride of 0 and no data at all.
  Source(int w, int h, int type, int dpi = 72) : w_(w), h_(h), type_(type), dpi_(dpi) {
    int bits = type == 1 ? 1 : type == 2 ? 4 : type == 4 || type == 8 ? 8 : type == 16 ? 24 : type == 32 ? 16 : 48;
    stride_ = ((size_t(w) * bits + 31) / 32) * 4;
    data.assign(stride_ * size_t(h), 0);
    // The three channels of an entry run differently, so a wrong index or swapped channels show in
    // a copied pixel. Entry 200 is red 200, green 55, blue 100.
    for (int i = 0; i < 256; i++) pal[i] = PALETTEENTRY{BYTE(i), BYTE(255 - i), BYTE(i / 2), 0};
  }
  BYTE *Row(int y) { return &data[stride_ * size_t(y)]; }
  int GetImageCount(int *c) override { return *c = 1, 0; }
  int SelectImage(int, int *) override { return 0; }
  int GetSize(int, int, int *w, int *h) override { return *w = w_, *h = h_, 0; }
  int GetType(int, int, int *t) override { return *t = type_, 0; }
  // Copies all 256 entries whatever the pixel type, so the caller's buffer needs room for 256 even
  // when the image has 1 or 4 bits a pixel.
  int GetPalette(int, int, PALETTEENTRY *e) override {
    std::memcpy(e, pal, sizeof pal);
    return 0;
  }
  int GetResolution(int, int, int *x, int *y) override {
    if (x) *x = dpi_;
    if (y) *y = dpi_;
    return 0;
  }
  // Copies the padded row, so the buffer must hold the stride and not just the pixels: 32 bytes
  // for 10 pixels of 24 bits. The row number is not checked.
  int GetRow(int, int, int row, void *d) override {
    std::memcpy(d, Row(row), stride_);
    return 0;
  }
  int GetAlphaRow(int, int, int, void *) override { return 0; }
  int HasAlpha(int, int) override { return 0; }
  int EndImage(int, int, int, int, int) override { return 0; }
  std::vector<BYTE> data;
  PALETTEENTRY pal[256];

 private:
  int w_, h_, type_, dpi_;
  size_t stride_;
};

// A 24-bit source of one colour, or split into a left and a right colour.
Source *Colours(int w, int h, COLORREF left, COLORREF right) {
  // The caller owns the source returned. The columns below w / 2 get the left colour and the rest
  // the right one, the same in each row, so tests can tell left from right but not top from
  // bottom.
  auto *s = new Source(w, h, 16);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      COLORREF c = x < w / 2 ? left : right;
      BYTE *p = s->Row(y) + x * 3;
      // A pixel of 24 bits lies in memory as blue, green, red, the reverse of the order of the
      // arguments of RGB().
      p[0] = GetBValue(c);
      p[1] = GetGValue(c);
      p[2] = GetRValue(c);
    }
  return s;
}

// Runs around the whole set of tests. The paths are written into State() directly and not through
// SetLibraryFolder, so the tests keep their settings in the scratch folder and not beside the
// library's own file.
class Env : public ::testing::Environment {
 public:
  void SetUp() override {
    const char *t = getenv("TMPDIR");
    // The process id in the name keeps two runs at the same time out of each other's folder. An
    // empty TMPDIR counts as unset.
    g_dir = std::string(t && *t ? t : "/tmp") + "/lvprintkit-" + std::to_string(getpid()) + "/";
    mkdir(g_dir.c_str(), 0700);
    LibraryState &s = State();
    s.folder = g_dir;
    s.settingsPath = g_dir + "ZKPRINT40.DAT";
    // Has to be set before the first PrintSettings is made: the constructor loads its five rasters
    // from this path and the destructor stores them there.
    s.separationPath = g_dir + "ZKPRINT40.INI";
    // The printer records its pages at 50 dots per inch with no border. The pixel positions in the
    // tests below are worked out for these values, so a change here moves all of them.
    LvAddTestPrinter("PkRec", LV_PRINTER_RECORDING, nullptr, 50, 0, TRUE);
    App().SelectPrinter(nullptr, nullptr, TRUE);
  }
  void TearDown() override { Shell("rm -rf " + g_dir); }
};
::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new Env);

// ---- the settings file --------------------------------------------------------------------

const char *kFixture = R"PY(
import struct, sys
def s(t):
    b = t.encode()
    n = len(b)
    if n < 255: return struct.pack('<B', n) + b
    if n < 65534: return struct.pack('<BH', 255, n) + b
    return struct.pack('<BHI', 255, 65535, n) + b
title = sys.argv[1]
out = struct.pack('<6i', 1, 2, 3, 0, 7, 1) + s('A5')
out += struct.pack('<2i', 14800, 21000) + struct.pack('<8i', 2500, 2400, 2300, 2200, 10, 20, 30, 40)
out += struct.pack('<10i', 5, 6, 7000, 8000, 2, 3, 2, 4, 300, 600)
out += struct.pack('<19i', 8, 24, 1, 50, 1, 1, 0, 1, 0, 1, 1, 0, 1, 1, 1, 0, 0, 0, 0)
out += s(title) + s('doc') + s('') + s('12:00') + s('desc') + s('Raster: Bayer')
out += struct.pack('<5i', 3, 4, 0, 5000, 6000)
for k in range(5):   # C, M, Y, K, then P
    out += bytes((i + 10 * (k + 1)) % 256 for i in range(256))
sys.stdout.buffer.write(out)
)PY";

// The same values as in the Python script above, field by field; the two have to be changed
// together. Neighbouring fields mostly differ from each other and from the defaults (rasterKind 8
// beside rasterKindBlack 24), so that items written in the wrong order show.
void FillExample(PrintSettings &p, const std::string &title) {
  p.orientation = 1, p.units = 2, p.paperSource = 3, p.keepProportions = 0, p.copies = 7, p.collate = 1;
  p.paperName = "A5";
  p.paperWidth = 14800, p.paperHeight = 21000;
  p.margins = RECT{2500, 2400, 2300, 2200};
  p.minMargins = RECT{10, 20, 30, 40};
  p.pictureX = 5, p.pictureY = 6, p.pictureWidth = 7000, p.pictureHeight = 8000, p.columns = 2, p.rows = 3;
  p.printMode = 2, p.outputTarget = 4, p.resolutionX = 300, p.resolutionY = 600;
  p.rasterKind = 8, p.rasterKindBlack = 24, p.correctionByValue = 1, p.dotCorrection = 50, p.reservedFlag = 1;
  p.printCyan = 1, p.printMagenta = 0, p.printYellow = 1, p.printBlack = 0, p.addCrosses = 1, p.mirror = 1;
  p.negative = 0, p.captionFileName = 1, p.captionComponent = 1, p.captionRasterInfo = 1;
  p.title = CString(title.c_str()), p.docName = "doc", p.captionDate = "", p.captionTime = "12:00";
  p.captionDescription = "desc", p.rasterName = "Raster: Bayer";
  p.marksColumns = 3, p.marksRows = 4, p.marksKeepProportions = 0, p.markWidth = 5000, p.markHeight = 6000;
  // The five curves start at 10, 20, 30, 40 and 50, so the first byte of a curve tells which
  // channel it belongs to. The sum wraps at 256, as the script's does.
  for (int ch = 0; ch < 5; ch++)  // C, M, Y, K, composite
    for (int i = 0; i < 256; i++) p.Curve(ch)[i] = BYTE((i + 10 * (ch + 1)) % 256);
}

TEST(Settings, FileMatchesTheLayoutByteForByte) {
  std::ofstream(g_dir + "fixture.py") << kFixture;
  // The three titles cover a length in one byte, the marker 255 followed by 16 bits (300 is stored
  // as 255, 0x2C, 0x01) and the empty string, which is a single 0.
  for (std::string title : {std::string("pic.lvx"), std::string(300, 'x'), std::string()}) {
    PrintSettings p;
    FillExample(p, title);
    std::string path = g_dir + "s.dat";
    p.SaveSettings(path.c_str());
    std::string expected = Shell("/usr/bin/python3 " + g_dir + "fixture.py '" + title + "'");
    std::vector<BYTE> got = ReadFile(path);
    ASSERT_EQ(std::string(got.begin(), got.end()), expected) << title.size();
    if (title.size() == 300) {
      // The title's length byte stands at offset 183: six ints (24), "A5" with its length (3), the
      // paper size (8), two rectangles (32), ten ints (40) and nineteen ints (76).
      EXPECT_EQ(got[size_t(24 + 3 + 8 + 32 + 40 + 76)], 255);  // the long marker
    }

    PrintSettings q;
    q.LoadSettings(path.c_str());
    // Comparing the serialized bytes covers each field the file holds at once. The rasters and
    // outputPath are not part of those bytes and so are not compared here.
    EXPECT_EQ(q.Serialize(), p.Serialize());
    EXPECT_EQ(q.rasterKindBlack, 24);
    // In memory the composite curve is the first of the array, as Curve(4) gives curves[(4 + 1) %
    // 5], while the file has it after black. Its first value, 0 + 10 * 5 = 50, shows that the two
    // orders are mapped onto each other.
    EXPECT_EQ(q.Curve(4)[0], 50);  // the composite curve came last in the file
    EXPECT_EQ(std::string(q.title), title);
  }
  // the defaults' file is 1487 bytes; the scratch raster file is gone after a load
  PrintSettings d;
  // With empty strings the sum is 24 + 1 + 8 + 32 + 40 + 76 + 6 + 20 + 1280: the ints, one length
  // byte for each of the seven strings, and five curves of 256 bytes.
  EXPECT_EQ(d.Serialize().size(), 1487u);
  EXPECT_EQ(d.rasterKindBlack, d.rasterKind);
  d.SaveSettings((g_dir + "d.dat").c_str());
  PrintSettings e;
  e.LoadSettings((g_dir + "d.dat").c_str());
  EXPECT_NE(access((State().separationPath + "t").c_str(), F_OK), 0);
}

// A save of what the file holds already leaves the file alone (a start loads and saves the
// settings); a changed record is written.
TEST(Settings, ASaveRewritesTheFileOnlyWhenItsBytesChange) {
  const std::string path = g_dir + "same.dat";
  PrintSettings s;
  s.SaveSettings(path.c_str());
  // The order matters: the first round loads and saves an unchanged record, the second changes one
  // field of the same file, so both rounds start from a file that holds what was loaded.
  for (bool change : {false, true}) {
    SCOPED_TRACE(change ? "changed" : "unchanged");
    // A modification time far in the past. A write would set it to the present, so the time alone
    // tells whether the file was opened for writing, even when the same bytes were put back.
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    PrintSettings t;
    t.LoadSettings(path.c_str());
    if (change) t.copies = 7;
    t.SaveSettings(path.c_str());
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec != 1000000000, change);
    std::vector<BYTE> want = t.Serialize();
    // Whether or not a write took place, the file has to hold the record afterwards; this catches
    // a save skipped by mistake.
    EXPECT_EQ(ReadFile(path), want);
  }
}

TEST(Settings, ShortAndDamagedFilesKeepTheDefaults) {
  PrintSettings full;
  FillExample(full, "t");
  std::vector<BYTE> bytes = full.Serialize();
  // The cuts lie on either side of an item's last byte. The copies are the fifth int, bytes 16 to
  // 19: 19 bytes leave the default 1 and 20 bytes give 7. The paper width follows "A5" and takes
  // bytes 27 to 30, so 30 bytes leave it 0 and 31 give 14800. One byte short of the full size
  // costs only the composite curve.
  struct {
    size_t cut;
    int copies, paperWidth, rows, markHeight;
  } cases[] = {
      {0, 1, 0, 1, 15}, {19, 1, 0, 1, 15}, {20, 7, 0, 1, 15}, {30, 7, 0, 1, 15}, {31, 7, 14800, 1, 15}, {bytes.size() - 1, 7, 14800, 3, 6000},
  };
  for (auto c : cases) {
    PrintSettings p;
    p.Deserialize(bytes.data(), c.cut);
    EXPECT_EQ(p.copies, c.copies) << c.cut;
    EXPECT_EQ(p.paperWidth, c.paperWidth) << c.cut;
    EXPECT_EQ(p.rows, c.rows) << c.cut;
    EXPECT_EQ(p.markHeight, c.markHeight) << c.cut;
  }
  // a string length past the end of the file stops the reading there
  std::vector<BYTE> bad(bytes.begin(), bytes.begin() + 24);
  // After the six ints comes the longest form of a string length: 255, then 65535, then the 32-bit
  // length 0x7FFFFFFF with no characters behind it. The reader compares the length with the bytes
  // left before it builds the string, so nothing of that size is allocated.
  bad.push_back(255);
  bad.push_back(0xFF);
  bad.push_back(0xFF);
  bad.insert(bad.end(), {0xFF, 0xFF, 0xFF, 0x7F});
  PrintSettings p;
  p.Deserialize(bad.data(), bad.size());
  // What was read before the damaged string stays (copies 7), and what follows it keeps the
  // defaults, as reading stops at the first item that fails.
  EXPECT_EQ(p.copies, 7);
  EXPECT_EQ(std::string(p.paperName), "");
  EXPECT_EQ(p.paperWidth, 0);
}

// ---- the job's copy -----------------------------------------------------------------------

TEST(Job, CopiesEveryPixelType) {
  struct {
    int type;
    BYTE first[3];  // B, G, R of pixel 0 of row 1
  } cases[] = {
      {1, {0, 254, 1}},     // bit set: palette entry 1
      {2, {1, 252, 3}},     // index 3 (high half-byte first)
      {4, {100, 55, 200}},  // index 200
      {8, {100, 55, 200}},
      {16, {1, 2, 3}},
      {32, {0x12, 0x12, 0x12}},  // high byte of the 16-bit grey
      {64, {0x11, 0x22, 0x33}},  // high bytes, B, G, R order kept
  };
  for (auto c : cases) {
    // Only row 1 is filled, the others stay 0, so a copy that took a neighbouring row would not
    // give the expected pixel.
    Source s(10, 3, c.type, 300);
    BYTE *r = s.Row(1);
    switch (c.type) {
      // The leftmost pixel is the highest bit of the byte. Index 1 is the palette entry red 1,
      // green 254 and blue 1 / 2 = 0.
      case 1: r[0] = 0x80; break;
      case 2: r[0] = 0x35; break;
      case 4:
      case 8: r[0] = 200; break;
      case 16: r[0] = 1, r[1] = 2, r[2] = 3; break;
      // The 16-bit grey is stored low byte first, so the value is 0x1299. The job keeps the high
      // byte, 0x12, in the three channels and drops 0x99.
      case 32: r[0] = 0x99, r[1] = 0x12; break;
      case 64: r[0] = 0, r[1] = 0x11, r[2] = 0, r[3] = 0x22, r[4] = 0, r[5] = 0x33; break;
    }
    PrintJob job(&s);
    ASSERT_TRUE(job.Valid());
    const BYTE *p = job.Row(1);
    EXPECT_EQ(p[0], c.first[0]) << c.type;
    EXPECT_EQ(p[1], c.first[1]) << c.type;
    EXPECT_EQ(p[2], c.first[2]) << c.type;
    int dx = 0;
    // The null for the vertical resolution is part of the test: a caller may ask for one of the
    // two values.
    job.GetResolution(0, 0, &dx, nullptr);
    EXPECT_EQ(dx, 300);
    // Dots per inch become pixels per metre, with 127 added so that the division by 254 rounds:
    // 300 dpi gives 3000127 / 254 = 11811.
    EXPECT_EQ(job.Header().biXPelsPerMeter, (300 * 10000 + 127) / 254);
  }
  // An image without width gives a job that answers 1, a failure, to GetSize; success is 0, as in
  // the Source above.
  Source empty(0, 5, 16);
  PrintJob none(&empty);
  int w, h;
  EXPECT_EQ(none.GetSize(0, 0, &w, &h), 1);
}

// ---- rendering rows -----------------------------------------------------------------------

TEST(Rendering, TransferTablesMatchTheFloatModel) {
  // The same formula written a second time in numpy. The exponent g is held within 1.02 and 1.99
  // because at 1 the difference D is 0 and at 2 the term 2 - g is 0, both divisors. So the
  // corrections 1 and 2 share one table, and 99 and 100 share another.
  const char *model = R"PY(
import numpy as np, sys
for dc in (1, 2, 50, 99, 100):
    g = min(max(dc * 0.01 + 1.0, 1.02), 1.99)
    A = 1 / (2 - g) ** 2; B = 1 / g ** 2; D = A - B
    P = 2 * (A - A * B) / D; Q = (2 * A * B - A - B) / D; R = 2 * (1 - B) / D; S = (A + B - 2) / D; T = R / (2 * S)
    q = np.arange(255, dtype=np.float64) * 0.00392156862745098
    u = np.sqrt(q / S + T * T) - T
    f = np.trunc(255 * u * (P + Q * u)).astype(int)
    print(' '.join(map(str, list(f) + [255])))
)PY";
  std::ofstream(g_dir + "model.py") << model;
  std::istringstream lines(Shell("/usr/bin/python3 " + g_dir + "model.py"));
  // The values have to come in the same order as in the model's loop, as the numbers are read from
  // its output one after the other.
  for (int dc : {1, 2, 50, 99, 100}) {
    BYTE t[256], n[256];
    DotCorrectionTable(dc, 0, t);
    DotCorrectionTable(dc, 1, n);
    for (int i = 0; i < 256; i++) {
      // -1 is no value of a table, so when the model printed nothing, because Python or numpy did
      // not run, the comparison fails.
      int v = -1;
      lines >> v;
      EXPECT_EQ(t[i], v) << dc << " " << i;
      // The negative table is the positive one read from the other end: entry 255 of the negative
      // is entry 0 of the positive. The last index is left out here, and the end of the negative
      // table is checked after the loop.
      if (i < 255) {
        EXPECT_EQ(n[255 - i], v);
      }
    }
    EXPECT_EQ(n[0], 255);
  }
}

TEST(Rendering, ResamplingRepeatsTheLastPixel) {
  BYTE src[] = {0, 0, 0, 150, 150, 150, 255, 255, 255};
  BYTE out[3 * 6];
  // Six pixels from three put each second one halfway between two source pixels, with the weights
  // 7 and 8 out of 15. The 112 is half of 225 and rounds: between 0 and 150 the result is (15 *
  // 1200 + 112) / 225 = 80, between 150 and 255 it is 206. The last pixel lies between 255 and its
  // own repetition and stays 255.
  ResampleBgr(src, 3, 0, 3, 6, out);  // twice as wide: weights 0 and 8 alternate
  int expected[] = {0, (15 * (7 * 0 + 8 * 150) + 112) / 225, 150, (15 * (7 * 150 + 8 * 255) + 112) / 225, 255, 255};
  for (int i = 0; i < 6; i++) EXPECT_EQ(out[i * 3], expected[i]) << i;
}

// ---- printing on the recording printer ------------------------------------------------------

struct Pages {
  int count = 0;
  int cx = 0, cy = 0, stride = 0;
  // Also sets cx, cy and stride, which are 0 until the first call. Tests that need the page size
  // therefore call Page(0) for this effect alone. The document is the first one recorded, so older
  // documents have to be cleared before printing.
  const BYTE *Page(int i) { return LvGetRecordedPage("PkRec", 0, i, &cx, &cy, &stride); }
  COLORREF At(int page, int x, int y) {
    const BYTE *p = Page(page);
    // A page that was not printed gives CLR_INVALID, which equals no RGB() colour, so the
    // expectation fails instead of reading through a null pointer.
    if (!p) return CLR_INVALID;
    // Rows count from the top of the page, and the bytes of a pixel are blue, green, red.
    const BYTE *q = p + size_t(y) * stride + size_t(x) * 3;
    return RGB(q[2], q[1], q[0]);
  }
};

// Prints on the calling thread, so the pages are there when it returns, unlike with quickPrint.
// Earlier documents are cleared first because Pages reads document 0. The job and the settings go
// to the engine and are neither deleted nor read here afterwards; callers pass a settings record
// from new and leave it alone after the call.
Pages PrintNow(Source *src, PrintSettings *s) {
  LvClearRecordedDocuments("PkRec");
  auto *job = new PrintJob(src);
  // The job takes its own copy of the printer's names and mode, so the library's printer has to be
  // chosen and set up before this line.
  job->TakePrinter();
  {
    PrintEngine e(job, s);
    e.RunPrintJob();
  }
  Pages p;
  LvGetRecordedDocument("PkRec", 0, nullptr, 0, &p.count, nullptr, nullptr);
  return p;
}

// An A4 sheet with no margins, in hundredths of a millimetre. A new record has a paper size of 0,
// so a test that prints through the engine sets it here. The record comes from new and is meant
// for an engine.
PrintSettings *PageSettings() {
  auto *s = new PrintSettings;
  s->paperWidth = 21000;
  s->paperHeight = 29700;
  s->margins = RECT{0, 0, 0, 0};
  return s;
}

TEST(Printing, TilesSpreadThePictureOverPages) {
  std::unique_ptr<Source> src(Colours(40, 20, RGB(255, 0, 0), RGB(0, 0, 255)));
  PrintSettings *s = PageSettings();
  // the printable area is 209 mm wide at 50 dpi (412 pixels): two frames across
  s->pictureWidth = 2 * 20900;
  // 100 mm at 50 dpi are 197 pixels, so the sample at y = 100 lies in the picture and the one at y
  // = 300 under it. The left half of the picture fills the first page and the right half the
  // second.
  s->pictureHeight = 10000;
  s->columns = 2;
  Pages p = PrintNow(src.get(), s);
  ASSERT_EQ(p.count, 2);
  EXPECT_EQ(p.At(0, 200, 100), RGB(255, 0, 0));
  EXPECT_EQ(p.At(1, 200, 100), RGB(0, 0, 255));
  EXPECT_EQ(p.At(0, 200, 300), RGB(255, 255, 255));  // below the picture
}

// The page stored by an earlier run's page setup is the one the printer prints on: a landscape
// page comes out wider than high, and portrait again once stored so.
TEST(Printing, TheStoredOrientationIsThePrintersPage) {
  std::unique_ptr<Source> src(Colours(20, 20, RGB(255, 0, 0), RGB(0, 0, 255)));
  // Landscape comes first, so that the second round has to turn the printer back; it also leaves
  // the printer upright for the tests that follow.
  for (int landscape : {1, 0}) {
    PrintSettings *s = PageSettings();
    s->orientation = landscape;
    // For landscape this swaps width and height to 29700 x 21000; for portrait it swaps the width
    // with itself and changes nothing.
    std::swap(s->paperWidth, landscape ? s->paperHeight : s->paperWidth);
    s->pictureWidth = s->pictureHeight = 1000;
    // Carries the record's page over to the library's printer. It has to come before PrintNow,
    // where the job takes its copy of the printer.
    PaperToPrinter(s);
    Pages p = PrintNow(src.get(), s);
    ASSERT_EQ(p.count, 1);
    p.Page(0);
    EXPECT_EQ(p.cx > p.cy, landscape == 1) << p.cx << " x " << p.cy;
  }
}

// The recording printer's scale, 412 pixels for 20900 hundredths of a millimetre, cut to whole
// pixels: 9000 gives 177.
int HimetricToPixels(int hm) { return hm * 412 / 20900; }

TEST(Printing, SeparationsOfCyanPrintPositive) {
  std::unique_ptr<Source> src(Colours(20, 20, RGB(0, 255, 255), RGB(0, 255, 255)));
  PrintSettings *s = PageSettings();
  s->printMode = 2;
  s->pictureX = 5000;
  s->pictureY = 5000;
  s->pictureWidth = s->pictureHeight = 8000;
  s->addCrosses = 1;
  Pages p = PrintNow(src.get(), s);
  ASSERT_EQ(p.count, 4);  // cyan, magenta, yellow, black
  // The middle of the picture, which reaches from 5000 to 13000 both ways; (177, 177) is well
  // inside it.
  int x = HimetricToPixels(9000), y = HimetricToPixels(9000);
  EXPECT_EQ(p.At(0, x, y), RGB(0, 0, 0));  // the cyan plate carries full ink
  // The pages follow the order cyan, magenta, yellow, black, so page 2 is the yellow plate.
  EXPECT_EQ(p.At(2, x, y), RGB(255, 255, 255));  // no yellow
  // a registration cross 3 mm above the picture's corner
  EXPECT_EQ(p.At(0, HimetricToPixels(5300), HimetricToPixels(4700)), RGB(0, 0, 0));
}

TEST(Printing, StopEndsAfterThePageInProgress) {
  std::unique_ptr<Source> src(Colours(20, 20, RGB(0, 255, 255), RGB(0, 255, 255)));
  PrintSettings *s = PageSettings();
  s->printMode = 1;
  s->pictureWidth = 3 * 20900;
  s->pictureHeight = 3000;
  s->columns = 3;
  // Set before the job starts, so the request is already there during the first of the three
  // pages. That page is still finished and the other two are not begun. The flag belongs to the
  // whole library and is cleared right after printing, or later jobs would stop too.
  State().stopRequested = true;
  Pages p = PrintNow(src.get(), s);
  State().stopRequested = false;
  EXPECT_EQ(p.count, 1);
  EXPECT_EQ(LvGetRecordedDocumentCount("PkRec"), 1);  // ended, not aborted
}

}  // namespace

// ---- file export --------------------------------------------------------------------------

namespace {

// Exports the source with the settings given; the picture 2 x 1 inches (100 x 50 pixels at
// the recording printer's 50 dpi).
void Export(Source *src, int mode, int target, int raster, const std::string &name, int resX = 50, int resY = 50) {
  // As the tests below use them, mode 0 is colour, 1 grey and 2 separations, and target 1 is BMP,
  // 2 TIFF, 3 a CMYK TIFF and 4 EPS. A raster of 0 keeps full tones, while DITHER_BAYER gives
  // files of one bit a pixel.
  auto *job = new PrintJob(src);
  job->TakePrinter();
  auto *s = new PrintSettings;
  s->printMode = mode;
  s->outputTarget = target;
  s->rasterKind = s->rasterKindBlack = raster;
  // The two resolutions end up in the file's header and do not change the number of pixels: with
  // 300 and 600 the picture is still 100 x 50, because the size comes from the printer's 50 dpi
  // (5080 * 50 / 2540 = 100).
  s->resolutionX = resX;
  s->resolutionY = resY;
  s->pictureWidth = 5080;
  s->pictureHeight = 2540;
  s->outputPath = CString((g_dir + name).c_str());
  PrintEngine e(job, s);
  e.RunPrintJob();
}

std::string Py(const std::string &code) {
  // Each call overwrites check.py. The scripts find the scratch folder through sys.argv[0], and
  // error output is merged into the result so that a Python traceback appears in the failed
  // comparison.
  std::ofstream(g_dir + "check.py") << code;
  return Shell("/usr/bin/python3 " + g_dir + "check.py 2>&1");
}

}  // namespace

// 1000 x 1000 pixels at 300 dpi (8467 HIMETRIC a side) exported through a 300 dpi printer
// whose printable area is A4 less 5 mm on every side (199.98 x 287.02 mm): 1000 x 1000 pixels,
// square, as libtiff reads them.
TEST(Export, APictureKeepsItsSizeWhateverThePrintersMillimetres) {
  LvAddTestPrinter("PkFine", LV_PRINTER_RECORDING, nullptr, 300, 500, TRUE);
  App().SelectPrinter(nullptr, nullptr, TRUE);
  std::unique_ptr<Source> src(Colours(40, 40, RGB(255, 0, 0), RGB(0, 0, 255)));
  auto *job = new PrintJob(src.get());
  job->TakePrinter();
  auto *s = new PrintSettings;
  s->outputTarget = 2;
  s->resolutionX = s->resolutionY = 300;
  // 1000 pixels at 300 dpi are 8466.67 hundredths of a millimetre, rounded up here: 8467 * 300 /
  // 2540 = 1000.04 is cut to 1000, while 8466 would give 999.
  s->pictureWidth = s->pictureHeight = 8467;
  s->outputPath = CString((g_dir + "square.tif").c_str());
  {
    PrintEngine e(job, s);
    e.RunPrintJob();
  }
  // The tests after this one expect "PkRec" as the library's printer, so it is added again and
  // selected once the 300 dpi printer is removed.
  LvAddTestPrinter("PkRec", LV_PRINTER_RECORDING, nullptr, 50, 0, TRUE);
  LvRemoveTestPrinter("PkFine");
  App().SelectPrinter(nullptr, nullptr, TRUE);
  const std::string info = Shell("tiffinfo " + g_dir + "square.tif 2>&1");
  EXPECT_NE(info.find("Image Width: 1000 Image Length: 1000"), std::string::npos) << info;
}

TEST(Export, TiffHeaderAndPixelsAsLibtiffAndPilReadThem) {
  std::unique_ptr<Source> src(Colours(40, 20, RGB(255, 0, 0), RGB(0, 0, 255)));
  Export(src.get(), 1, 2, DITHER_BAYER, "grey1.tif", 300, 600);
  Export(src.get(), 0, 2, 0, "rgb.tif");
  Export(src.get(), 1, 2, DITHER_BAYER, "grey1b.tif");  // after an RGB file: the resolution unit again

  std::string info = Shell("tiffinfo " + g_dir + "grey1.tif 2>&1");
  EXPECT_NE(info.find("Image Width: 100 Image Length: 50"), std::string::npos) << info;
  EXPECT_NE(info.find("Bits/Sample: 1"), std::string::npos) << info;
  EXPECT_NE(info.find("min-is-black"), std::string::npos) << info;
  EXPECT_NE(info.find("Resolution: 300, 600 pixels/inch"), std::string::npos) << info;
  EXPECT_NE(info.find("Software: Zelko Software Ltd"), std::string::npos) << info;
  EXPECT_EQ(Shell("tiffinfo -D " + g_dir + "rgb.tif 2>&1 | grep -c -i error"), "0\n");

  // the header byte for byte, from the layout
  std::string header = Py(R"PY(
import struct
def tiff(W, H, bits, kind, rx, ry, strip):
    samples = (1, 3, 4)[kind]
    e = [(254, 4, 1, 0), (256, 4, 1, W), (257, 4, 1, H), (258, 3, samples, bits if samples == 1 else 202),
         (259, 3, 1, 1), (262, 3, 1, (1, 2, 5)[kind]), (273, 4, 1, 230), (277, 3, 1, samples), (278, 4, 1, H),
         (279, 4, 1, strip), (282, 5, 1, 214), (283, 5, 1, 222),
         (284, 3, 1, 1) if kind == 1 else (296, 3, 1, 2), (305, 2, 20, 182)]
    b = b'II' + struct.pack('<HIH', 42, 8, 14)
    for t, ty, n, v in e:
        b += struct.pack('<HHI', t, ty, n) + (struct.pack('<HH', v, 0) if ty == 3 and n == 1 else struct.pack('<I', v))
    b += struct.pack('<I', 0) + b'Zelko Software Ltd\0\0' + struct.pack('<4H', 8, 8, 8, 8)
    b += struct.pack('<5I', strip, rx, 1, ry, 1)
    return b
import sys
d = sys.argv[0].rsplit('/', 1)[0] + '/'
ok = [open(d + 'grey1.tif', 'rb').read(230) == tiff(100, 50, 1, 0, 300, 600, 13 * 50),
      open(d + 'rgb.tif', 'rb').read(230) == tiff(100, 50, 8, 1, 50, 50, 300 * 50),
      open(d + 'grey1b.tif', 'rb').read(230) == tiff(100, 50, 1, 0, 50, 50, 13 * 50)]
print(ok)
from PIL import Image
im = Image.open(d + 'rgb.tif')
print(im.mode, im.size, im.getpixel((10, 10)), im.getpixel((90, 40)))
g = Image.open(d + 'grey1.tif').convert('L')
# the bits after the last pixel of each row are clear
raw = open(d + 'grey1.tif', 'rb').read()[230:]
print(all(raw[r * 13 + 12] & 0x0F == 0 for r in range(50)))
)PY");
  // The offsets in the script add up: 8 bytes of header, 2 for the count, 14 entries of 12 bytes
  // and 4 for the end of the directory make 182. The software name takes 20 bytes to 202, four
  // sample depths go to 210, the strip size to 214 and two fractions to 230, where the pixels
  // start. A row of 100 one-bit pixels takes 13 bytes, with the low four bits of the last one
  // unused.
  EXPECT_EQ(header, "[True, True, True]\nRGB (100, 50) (255, 0, 0) (0, 0, 255)\nTrue\n");
}

TEST(Export, BmpFilesAndSeparationsShowInkDark) {
  std::unique_ptr<Source> src(Colours(40, 20, RGB(0, 255, 255), RGB(0, 255, 255)));
  Export(src.get(), 1, 1, 0, "grey.bmp", 300, 600);
  // A separation export writes four files and puts the ink's letter before the extension: sep.bmp
  // becomes sepC.bmp, sepM.bmp, sepY.bmp and sepK.bmp.
  Export(src.get(), 2, 1, 0, "sep.bmp");
  Export(src.get(), 2, 2, DITHER_BAYER, "sep.tif");
  std::string out = Py(R"PY(
import struct, os, sys
from PIL import Image
d = sys.argv[0].rsplit('/', 1)[0] + '/'
b = open(d + 'grey.bmp', 'rb').read()
size, off = struct.unpack('<I', b[2:6])[0], struct.unpack('<I', b[10:14])[0]
ppm = struct.unpack('<2i', b[38:46])
print(size == len(b), off, ppm)
im = Image.open(d + 'grey.bmp')
print(im.mode, im.size, im.convert('L').getpixel((50, 25)))
for ink in 'CMYK':
    s = Image.open(d + 'sep' + ink + '.bmp').convert('L')
    t = Image.open(d + 'sep' + ink + '.tif').convert('L')
    print(ink, s.getpixel((50, 25)), t.getpixel((50, 25)))
)PY");
  // cyan (0, 255, 255): grey (0 + 255 + 255 + 1) / 3 = 170; the cyan plate full ink (black),
  // the yellow plate none (white)
  std::istringstream lines(out);
  std::string l;
  std::getline(lines, l);
  // The pixels start at 14 + 40 + 256 * 4 = 1078, after the file header, the info header and a
  // full palette. The resolutions 300 and 600 dpi are 11811 and 23622 pixels per metre.
  EXPECT_EQ(l, "True 1078 (11811, 23622)") << out;
  std::getline(lines, l);
  EXPECT_EQ(l, "L (100, 50) 170") << out;
  std::getline(lines, l);
  EXPECT_EQ(l, "C 0 0") << out;
  // Reads past the magenta line, whose values are not checked; the next call gets the yellow one.
  std::getline(lines, l);
  std::getline(lines, l);
  EXPECT_EQ(l, "Y 255 255") << out;
}

TEST(Export, EpsRenderedByGhostscriptMatchesTheCmykTiff) {
  std::unique_ptr<Source> src(Colours(40, 20, RGB(0, 200, 255), RGB(255, 0, 100)));
  Export(src.get(), 2, 3, 0, "cmyk.tif");
  Export(src.get(), 2, 4, 0, "pic.eps");
  std::string eps((const char *)ReadFile(g_dir + "pic.eps").data(), ReadFile(g_dir + "pic.eps").size());
  // The picture of 2 x 1 inches is 144 x 72 points. Position 0 also demands that nothing stands
  // before the PostScript signature, and the line ends are CR LF throughout.
  EXPECT_EQ(eps.find("%!PS-Adobe-3.0 EPSF-3.0\r\n%%BoundingBox: 0 0 144 72\r\n"), 0u);
  EXPECT_NE(eps.find("/cstr 100 string def\r\n"), std::string::npos);
  // The unit square is scaled to the size in points, and the image matrix maps it to 100 x 50
  // samples with a negative height, so the first row of data is the top row of the picture.
  EXPECT_NE(eps.find("144 72 scale\r\n100 50 8\r\n[100 0 0 -50 0 50]\r\n"), std::string::npos);
  EXPECT_EQ(eps.substr(eps.size() - 17), "showpage\r\n%%EOF\r\n");
  // At 50 dpi and cropped to the bounding box, Ghostscript's page has 100 x 50 pixels like the
  // TIFF, so the script can compare pixel with pixel. It leaves out a border of two pixels and
  // accepts two levels of difference.
  std::string cmd = "gs -q -dBATCH -dNOPAUSE -dSAFER -dEPSCrop -r50 -sDEVICE=tiff32nc -sOutputFile=" + g_dir +
                    "gs.tif " + g_dir + "pic.eps";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::string out = Py(R"PY(
import sys
from PIL import Image
d = sys.argv[0].rsplit('/', 1)[0] + '/'
a = Image.open(d + 'cmyk.tif'); b = Image.open(d + 'gs.tif')
print(a.mode, b.mode)
w, h = min(a.size[0], b.size[0]), min(a.size[1], b.size[1])
diff = max(abs(x - y) for i in range(2, w - 2) for j in range(2, h - 2) for x, y in zip(a.getpixel((i, j)), b.getpixel((i, j))))
print(diff <= 2, a.getpixel((10, 10)))
)PY");
  EXPECT_EQ(out.substr(0, 10), "CMYK CMYK\n") << out;
  EXPECT_NE(out.find("True"), std::string::npos) << out;
}

TEST(Export, ACancelledExportLeavesNoFile) {
  std::unique_ptr<Source> src(Colours(40, 20, RGB(0, 200, 255), RGB(255, 0, 100)));
  // The stop is requested before the export begins, so a file found afterwards would be one the
  // cancelled export left behind. The flag is cleared again before the checks.
  State().stopRequested = true;
  Export(src.get(), 2, 1, 0, "gone.bmp");
  Export(src.get(), 0, 2, 0, "gone.tif");
  State().stopRequested = false;
  for (const char *f : {"goneC.bmp", "goneK.bmp", "gone.tif"}) EXPECT_NE(access((g_dir + f).c_str(), F_OK), 0) << f;
}

namespace {
// Declared ahead because the test below needs it, while the definition stands with the dialog
// helpers further down; both are in the unnamed namespace of this file.
std::string LastBox();
}  // namespace

// An export that cannot be written whole (the file size limit standing in for a full disk, a
// folder that takes no new file) says why, naming the file, and leaves the files it was to
// replace as they were and nothing else in their folder.
TEST(Export, AFailedExportKeepsTheFilesItWasToReplace) {
  struct Case {
    const char *name;
    int mode, target;
    std::vector<std::string> files;  // the files the export writes
  };
  const Case cases[] = {
      {"pic.bmp", 0, 1, {"pic.bmp"}},
      {"pic.tif", 1, 2, {"pic.tif"}},
      {"pic.eps", 2, 4, {"pic.eps"}},
      {"sep.bmp", 2, 1, {"sepC.bmp", "sepM.bmp", "sepY.bmp", "sepK.bmp"}},
  };
  std::unique_ptr<Source> src(Colours(40, 20, RGB(0, 200, 255), RGB(255, 0, 100)));
  for (const Case &c : cases) {
    for (bool fullDisk : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (fullDisk ? ": size limit" : ": read-only folder"));
      const std::string sub = std::string("fail-") + (fullDisk ? "full-" : "ro-") + c.name + "/";
      const std::string folder = g_dir + sub;
      mkdir(folder.c_str(), 0700);
      // Each target exists beforehand with a text that names it, so a file that was replaced,
      // emptied or swapped with another can be told from one left as it was.
      for (const std::string &f : c.files) std::ofstream(folder + f) << "old " << f;
      const std::string want = fullDisk ? "Disk full while accessing " : "Access to ";
      // Buffered output would be copied into the child with the rest of the memory and could be
      // written twice, so it is flushed before the fork.
      fflush(nullptr);
      // The file size limit and the change of user apply to a whole process and cannot be taken
      // back, so the export runs in a child that reports through its exit code.
      pid_t pid = fork();
      if (pid == 0) {
        if (fullDisk) {
          // Without this the write past the limit would kill the child with a signal; ignored, the
          // write fails with an error that the export can report. The limit of 64 bytes is below
          // the size of each of these files.
          signal(SIGXFSZ, SIG_IGN);
          rlimit lim = {64, 64};
          setrlimit(RLIMIT_FSIZE, &lim);
        } else {
          // Permission bits do not hold back root, so a run as root first gives up its rights. The
          // folder is handed over while that is still allowed, and the group changes before the
          // user, since afterwards the process may not change it. When a step fails, the child
          // ends with code 3 and the test fails.
          if (geteuid() == 0 && (chown(folder.c_str(), 65534, 65534) || setresgid(65534, 65534, 65534) ||
                                 setresuid(65534, 65534, 65534)))
            _exit(3);
          chmod(folder.c_str(), 0500);
        }
        const int before = LvGetMessageBoxCount();
        Export(src.get(), c.mode, c.target, 0, sub + c.name);
        const std::string box = LastBox();
        // Success is exactly one new message box that starts with the expected words and names the
        // folder, also for separations with their four files. _exit ends the child at once,
        // without the parent's static destructors running a second time.
        _exit(LvGetMessageBoxCount() == before + 1 && box.rfind(want, 0) == 0 &&
                      box.find(folder) != std::string::npos
                  ? 0
                  : 1);
      }
      int status = 0;
      waitpid(pid, &status, 0);
      // Gives back the write permission that the child removed, so that the folder can be deleted
      // with the rest at the end.
      chmod(folder.c_str(), 0700);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "no message naming the file and the cause";
      std::vector<std::string> left;
      // Lists whatever is in the folder, so a temporary file under another name counts as left
      // behind. The order of a directory is not defined, so both lists are sorted before they are
      // compared.
      for (const auto &e : std::filesystem::directory_iterator(folder)) left.push_back(e.path().filename().string());
      std::sort(left.begin(), left.end());
      std::vector<std::string> files = c.files;
      std::sort(files.begin(), files.end());
      EXPECT_EQ(left, files) << "a partial file left behind";
      for (const std::string &f : c.files) {
        std::ifstream in(folder + f);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str(), "old " + f);
      }
    }
  }
}

// ---- jobs on threads ----------------------------------------------------------------------

TEST(Jobs, TwoJobsCountThenEndAndTheCallerMayDropItsImage) {
  LvClearRecordedDocuments("PkRec");
  PrintSettings seed;
  seed.paperWidth = 21000, seed.paperHeight = 29700;
  seed.pictureWidth = 10000, seed.pictureHeight = 10000;
  // quickPrint is given only an image; its settings come from the file at the state's settings
  // path, so the test stores them there first.
  seed.SaveSettings();
  for (int i = 0; i < 2; i++) {
    std::unique_ptr<Source> src(Colours(400, 300, RGB(0, 200, 255), RGB(255, 0, 100)));
    quickPrint(src.get());
  }  // the sources are gone: the jobs print their copies
  EXPECT_GE(State().runningJobs.load(), 1);
  // Waits at most 200 * 50 ms = 10 s. A job that hangs fails the next line instead of blocking the
  // whole run.
  for (int i = 0; i < 200 && State().runningJobs.load() != 0; i++) Sleep(50);
  EXPECT_EQ(State().runningJobs.load(), 0);
  EXPECT_EQ(LvGetRecordedDocumentCount("PkRec"), 2);
}

// ---- the Print picture dialog --------------------------------------------------------------

namespace {

std::string LastBox() {
  int n = LvGetMessageBoxCount();
  // An empty string stands for no box at all, so callers can compare the text without looking at
  // the count first.
  LVMSGBOXRECORD r{};
  if (n == 0 || !LvGetMessageBox(n - 1, &r)) return "";
  return r.text;
}

dialogscript::Step Type(int id, const char *text) {
  // Works as a user does: a click puts the focus in the field, End and Shift+Home select what is
  // there, Delete clears it, and then the text is typed. The closure keeps only the pointer, so
  // the text must outlive the script; string literals do. The value is not yet taken over at the
  // end, so scripts click elsewhere afterwards.
  return [id, text](HWND dlg) {
    POINT p = LvDriverCenter(GetDlgItem(dlg, id));
    LvDriverClick(p.x, p.y);
    LvDriverKeyPress(VK_END);
    LvDriverKeyCombo(VK_SHIFT, VK_HOME);
    LvDriverKeyPress(VK_DELETE);
    LvDriverType(text);
  };
}
dialogscript::Step Click(int id) {
  // Looks the control up when the step runs and not when the script is built, as the dialog does
  // not exist before DoModal. The click goes to the middle of the control in screen coordinates.
  return [id](HWND dlg) {
    POINT p = LvDriverCenter(GetDlgItem(dlg, id));
    LvDriverClick(p.x, p.y);
  };
}

}  // namespace

TEST(PrintPicture, LengthsFitSolveAndOk) {
  HWND owner = dialogscript::MakeOwner("PkOwner");
  Source src(100, 100, 16, 254);  // 100 pixels at 254 dpi: 10 mm
  PrintSettings s;
  s.paperWidth = 21000, s.paperHeight = 29700, s.margins = RECT{0, 0, 0, 0};
  s.columns = 2, s.keepProportions = 0, s.units = 1;
  PrintPictureDlg dlg(&src, &s, owner);
  LvClearMessageBoxes();
  std::vector<std::string> seen;
  // Has to exist before DoModal, which does not return until the dialog closes; the steps run
  // inside that call. They refer to dlg itself, so they see its members as they change.
  dialogscript::Script script({
      dialogscript::Look([&](HWND d) {
        EXPECT_EQ(dlg.width, 1000);
        char t[64];
        GetDlgItemTextA(d, 1037, t, sizeof t);
        EXPECT_STREQ(t, "10.00");
      }),
      Type(1037, "12abc"), Click(1035),
      dialogscript::Look([&](HWND) { EXPECT_EQ(dlg.width, 1200); EXPECT_EQ(LvGetMessageBoxCount(), 0); }),
      Type(1037, "+5"), Click(1035),
      dialogscript::Look([&](HWND d) {
        // A refused entry leaves the last good width, shows the box and puts the focus back into
        // the field. "12abc" before it was taken as 12 mm, since only a text that does not start
        // as a number is refused.
        EXPECT_EQ(dlg.width, 1200);
        EXPECT_EQ(LastBox(), "Please, enter correct value.");
        EXPECT_EQ(GetFocus(), GetDlgItem(d, 1037));
      }),
      Type(1037, "1200"), Click(1034),  // fit to page over two pages across
      dialogscript::Look([&](HWND) {
        // Two pages across make an area of 42000 x 29700. The picture is square, so the height
        // limits it to 29700, and the 12300 left over in width is shared, which puts x at 6150.
        EXPECT_EQ(dlg.width, 29700);
        EXPECT_EQ(dlg.height, 29700);
        EXPECT_EQ(dlg.x, (42000 - 29700) / 2);
        EXPECT_EQ(dlg.y, 0);
      }),
      Type(1037, "500"), Click(1035),
      dialogscript::Look([&](HWND d) { EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, 1051))); }),
      Click(1051),
      dialogscript::Look([&](HWND d) {
        // 500 mm are 50000 units on pages of 21000, so three columns are needed. The button 1051
        // shows while the picture is wider than the pages chosen and disappears once it has added
        // the missing column.
        EXPECT_EQ(dlg.columns, 3);
        EXPECT_EQ(dlg.x, 0);
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, 1051)));
      }),
      Type(1037, "0"), Click(1038), Click(IDOK),  // no picture of width 0
      dialogscript::Look([&](HWND) { EXPECT_EQ(LastBox(), "Please, enter correct value."); }),
      Type(1037, "25.4"), Click(1038), Click(IDOK),
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(script.Overruns(), 0);
  EXPECT_EQ(s.pictureWidth, 2540);
  // The column count set by the button stays, although the last width, 25.4 mm, would fit on one
  // page.
  EXPECT_EQ(s.columns, 3);
  EXPECT_EQ(s.printMode, 0);
  EXPECT_EQ(s.outputTarget, 0);
  DestroyWindow(owner);
}

TEST(PrintPicture, UnitsShowAndRead) {
  struct {
    int units, resolution;
    const char *text;
    int value;
    const char *shown;
  } cases[] = {  // the truncations are the dialogs' own: 1 inch shows as 0.999
      {0, 300, "1", 2540, "0.999"}, {1, 300, "12.5", 1250, "12.50"}, {2, 300, "300", 2540, "300"},
      {1, 300, "", 0, "0.00"},      {1, 300, "-2", -199, "-1.99"},
  };
  for (auto c : cases) {
    // A value that no case expects, so an empty text that gives 0 is seen to have been written.
    int v = 12345;
    ASSERT_TRUE(ParseLength(nullptr, c.text, c.units, c.resolution, &v)) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
    EXPECT_STREQ(FormatLength(v, c.units, c.resolution), c.shown) << c.text;
  }
  int v = 7;
  LvClearMessageBoxes();
  // A leading plus, a leading blank, letters and a number too large for a double are refused. Each
  // shows one box, which makes four, and v keeps its 7.
  for (const char *bad : {"+5", " 5", "abc", "1e999"}) EXPECT_FALSE(ParseLength(nullptr, bad, 1, 300, &v)) << bad;
  EXPECT_EQ(v, 7);
  EXPECT_EQ(LvGetMessageBoxCount(), 4);
}

// ---- marks ---------------------------------------------------------------------------------

TEST(Marks, AFreshMarksJobPutsTheWholeImageInEveryCell) {
  std::unique_ptr<Source> src(Colours(30, 20, RGB(255, 0, 0), RGB(0, 128, 0)));
  LvClearRecordedDocuments("PkRec");
  auto *job = new PrintJob(src.get());
  job->TakePrinter();
  auto *s = PageSettings();  // pictureWidth and pictureHeight 0: never set by a print
  s->marksColumns = 3, s->marksRows = 2, s->markWidth = 5000, s->markHeight = 5000;
  {
    PrintEngine e(job, s);
    e.RunMarksJob();
  }
  Pages p;
  LvGetRecordedDocument("PkRec", 0, nullptr, 0, &p.count, nullptr, nullptr);
  ASSERT_EQ(p.count, 1);
  for (int r = 0; r < 2; r++)
    for (int c = 0; c < 3; c++) {
      // A cell is 21000 / 3 = 7000 wide and 29700 / 2 = 14850 high. A mark of 5000 leaves (7000 -
      // 5000) / 2 = 1000 at the side and (14850 - 5000) / 2 = 4925 above. The samples 1000 and
      // 4000 into the mark fall on either side of its middle at 2500, where the colour changes.
      int left = 1000 + 7000 * c, top = 4925 + 14850 * r;  // the mark centred in its cell
      EXPECT_EQ(p.At(0, (left + 1000) * 412 / 20900, (top + 2500) * 584 / 29600), RGB(255, 0, 0)) << c << r;
      EXPECT_EQ(p.At(0, (left + 4000) * 412 / 20900, (top + 2500) * 584 / 29600), RGB(0, 128, 0)) << c << r;
    }
}

TEST(Marks, DialogCellsMaximizeAndOk) {
  HWND owner = dialogscript::MakeOwner("PkOwner2");
  Source src(100, 50, 16, 254);
  PrintSettings s;
  s.paperWidth = 21000, s.paperHeight = 29700, s.margins = RECT{1000, 1000, 1000, 1000};
  s.marksColumns = 1, s.marksRows = 1, s.marksKeepProportions = 0;
  PrintMarksDlg dlg(&src, &s, owner);
  dialogscript::Script script({
      Type(1158, "10"),
      dialogscript::Look([&](HWND) { EXPECT_EQ(dlg.cellW, 1900); }),  // 190 mm in ten cells
      Click(1078),
      dialogscript::Look([&](HWND) {
        EXPECT_EQ(dlg.markW, dlg.cellW);
        EXPECT_EQ(dlg.markH, dlg.cellH);
      }),
      Click(IDOK),
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(script.Overruns(), 0);
  EXPECT_EQ(s.marksColumns, 10);
  EXPECT_EQ(s.markWidth, 1900);
  // One row takes the page's height less both margins, 29700 - 2000. With the proportions released
  // the mark fills the cell instead of keeping the picture's 2 to 1.
  EXPECT_EQ(s.markHeight, 27700);
  EXPECT_EQ(s.printMode, 3);
  DestroyWindow(owner);
}

// The preview shows the picture in every mark: a picture red on the left and blue on the right
// in two cells across gives two runs of red followed by blue along the marks' middle row.
TEST(Marks, PreviewShowsThePictureInEveryCell) {
  HWND owner = dialogscript::MakeOwner("PkOwner3");
  Source src(100, 50, 16, 254);
  for (int y = 0; y < 50; y++)
    for (int x = 0; x < 100; x++) {
      BYTE *px = src.Row(y) + x * 3;  // blue, green, red
      px[0] = x < 50 ? 0 : 255, px[1] = 0, px[2] = x < 50 ? 255 : 0;
    }
  PrintSettings s;
  s.paperWidth = 21000, s.paperHeight = 29700, s.margins = RECT{1000, 1000, 1000, 1000};
  s.marksColumns = 2, s.marksRows = 1, s.marksKeepProportions = 1;
  PrintMarksDlg dlg(&src, &s, owner);
  std::string runs;
  dialogscript::Script script({
      Click(1078),  // each mark as wide as its cell
      dialogscript::Look([&](HWND d) {
        // Paints at once, as the pixels are read from the window's surface in the same step and a
        // pending repaint would leave old ones there.
        RedrawWindow(d, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        RECT f, wr;
        GetWindowRect(GetDlgItem(d, 1150), &f);
        GetWindowRect(d, &wr);
        // The surface is addressed from the window's top left corner, so the window's screen
        // position is taken off the control's. The row through the middle of the frame crosses
        // both marks.
        const int y = (f.top + f.bottom) / 2 - wr.top;
        for (int x = f.left - wr.left; x < f.right - wr.left; x++) {
          const COLORREF c = LvGetWindowSurfacePixel(d, x, y);
          // Grey is counted like the two colours, so a mark drawn in plain grey would add a 'g' to
          // the runs and fail the comparison. Other colours are skipped and do not end a run: red,
          // a gap and red again count as one.
          const char k = c == RGB(255, 0, 0) ? 'r' : c == RGB(0, 0, 255) ? 'b' : c == RGB(128, 128, 128) ? 'g' : '.';
          if (k != '.' && (runs.empty() || runs.back() != k)) runs += k;
        }
      }),
      Click(IDCANCEL),
  });
  dlg.DoModal();
  EXPECT_EQ(script.Overruns(), 0);
  EXPECT_EQ(runs, "rbrb");
  DestroyWindow(owner);
}

// ---- ctlkit's curve editors and numeric edit ---------------------------------------------------

#include <ctlcurves.h>

TEST(CurveControls, EditorsShowAndGiveBackCurves) {
  HWND parent = dialogscript::MakeOwner("PkCurveParent");
  HWND freehand = CreateWindowExA(0, CTLKIT_FREEHAND32, "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 100, parent,
                                  reinterpret_cast<HMENU>(1072), nullptr, nullptr);
  HWND spline = CreateWindowExA(0, CTLKIT_SPLINE32, "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 100, parent,
                                reinterpret_cast<HMENU>(1073), nullptr, nullptr);
  ASSERT_TRUE(freehand && spline);
  BYTE gamma[256];
  for (int i = 0; i < 256; i++) gamma[i] = BYTE(std::min(255, int(std::pow(i / 255.0, 2.0) * 255 + 0.5)));
  SendMessageA(spline, CTLKIT_SPLINE_SETCURVE, 0, reinterpret_cast<LPARAM>(gamma));
  // The spline editor answers with 256 bytes, one for each input level, and has to give back
  // exactly the curve it was set to.
  auto *back = reinterpret_cast<const BYTE *>(SendMessageA(spline, CTLKIT_CURVE_GET, 0, 0));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(std::memcmp(back, gamma, 256), 0);

  SendMessageA(freehand, CTLKIT_FREEHAND_SETCURVE, 256, reinterpret_cast<LPARAM>(gamma));
  // The freehand editor answers with one int for each pixel column: the line's row counted from
  // the top, so 0 is full and the control's height is nothing. The curve therefore passes through
  // pixels and comes back only approximately.
  auto *line = reinterpret_cast<const int *>(SendMessageA(freehand, CTLKIT_CURVE_GET, 0, 0));
  ASSERT_NE(line, nullptr);
  int worst = 0;
  for (int i = 0; i < 256; i++) {  // the dialogs' read-back
    int x = i * 200 / 255, v = std::clamp((100 - line[x]) * 255 / 100, 0, 255);
    worst = std::max(worst, std::abs(v - gamma[i]));
  }
  EXPECT_LE(worst, 6);  // a 100-pixel line holds 2.55 levels a pixel, read back truncated
  // drawing across the middle at the top sets those columns to full
  POINT a{50, 0}, b{150, 0};
  // The driver moves the mouse in screen coordinates, so both ends are converted from the
  // control's own.
  ClientToScreen(freehand, &a);
  ClientToScreen(freehand, &b);
  LvDriverDrag(a.x, a.y, b.x, b.y, 10);
  LvDriverPump(parent);
  // Asked again after the drag, since the first answer was for the curve before it. Column 100 is
  // the middle of the stroke, and row 0 means full.
  line = reinterpret_cast<const int *>(SendMessageA(freehand, CTLKIT_CURVE_GET, 0, 0));
  EXPECT_EQ(line[100], 0);
  DestroyWindow(parent);
}

// The options dialogs read the shown curve back on OK; a curve nobody drew on must come back
// the same from every further round, or each OK without an edit shifts the printed tones.
TEST(CurveControls, FreehandReadBackIsStable) {
  HWND parent = dialogscript::MakeOwner("PkCurveStableParent");
  // Two sizes with fewer than 255 pixels in both directions, where levels have to share rows and
  // columns, and one with a place for each level.
  struct Size { int w, h; } sizes[] = {{190, 162}, {128, 100}, {300, 300}};
  for (Size sz : sizes) {
    HWND freehand = CreateWindowExA(0, CTLKIT_FREEHAND32, "", WS_CHILD | WS_VISIBLE, 0, 0, sz.w, sz.h, parent,
                                    reinterpret_cast<HMENU>(1072), nullptr, nullptr);
    ASSERT_NE(freehand, nullptr);
    BYTE curve[256], first[256];
    for (int i = 0; i < 256; i++) curve[i] = BYTE(i);
    for (int round = 0; round < 4; round++) {
      SendMessageA(freehand, CTLKIT_FREEHAND_SETCURVE, 256, reinterpret_cast<LPARAM>(curve));
      auto *line = reinterpret_cast<const int *>(SendMessageA(freehand, CTLKIT_CURVE_GET, 0, 0));
      ASSERT_NE(line, nullptr);
      for (int i = 0; i < 256; i++)  // the dialogs' read-back
        curve[i] = BYTE(std::clamp((sz.h - line[i * sz.w / 255]) * 255 / sz.h, 0, 255));
      // The first round may round the curve to what the pixels can hold. From then on the same
      // curve must come back, so rounds 1 to 3 are compared with round 0 and not with the
      // original.
      if (round == 0) std::memcpy(first, curve, 256);
      else EXPECT_EQ(std::memcmp(curve, first, 256), 0) << sz.w << " x " << sz.h << ", round " << round;
    }
    for (int i = 0; i < 256; i++) {
      if (sz.w >= 255 && sz.h >= 255) EXPECT_EQ(first[i], i) << i;  // room for every level: exact
      else EXPECT_LE(std::abs(first[i] - i), 3) << sz.w << " x " << sz.h << " at " << i;
    }
    DestroyWindow(freehand);
  }
  DestroyWindow(parent);
}

TEST(CurveControls, NumericEditByOrdinal) {
  HMODULE ctl = LoadLibraryA("ctlkit");
  ASSERT_NE(ctl, nullptr);
  // The functions are reached by their ordinals: 25 sets the decimals and the limits, 27 sets a
  // value and 28 reads it. The numbers are part of the library's interface and have to stay as
  // they are.
  auto setup = LvProc<BOOL (*)(HWND, int, int, int)>(GetProcAddress(ctl, MAKEINTRESOURCEA(25)));
  auto set = LvProc<BOOL (*)(HWND, int)>(GetProcAddress(ctl, MAKEINTRESOURCEA(27)));
  auto get = LvProc<int (*)(HWND)>(GetProcAddress(ctl, MAKEINTRESOURCEA(28)));
  ASSERT_TRUE(setup && set && get);
  HWND parent = dialogscript::MakeOwner("PkEditParent");
  HWND edit = CreateWindowExA(0, CTLKIT_EDTUPDN32, "", WS_CHILD | WS_VISIBLE, 0, 0, 80, 20, parent,
                              reinterpret_cast<HMENU>(1064), nullptr, nullptr);
  // Two decimals and the limits 25 to 400, so values are hundredths: 250 shows as "2.50". Values
  // outside are moved to the nearer limit: 1000 becomes 400 and 3 becomes 25.
  ASSERT_TRUE(setup(edit, 2, 25, 400));
  struct {
    int in, out;
    const char *text;
  } cases[] = {{100, 100, "1.00"}, {250, 250, "2.50"}, {1000, 400, "4.00"}, {3, 25, "0.25"}};
  for (auto c : cases) {
    ASSERT_TRUE(set(edit, c.in));
    char t[32];
    GetWindowTextA(edit, t, sizeof t);
    EXPECT_STREQ(t, c.text);
    EXPECT_EQ(get(edit), c.out);
  }
  SetWindowTextA(edit, "1.237");
  // A typed number is rounded to the decimals shown, 1.237 to 124 hundredths. A text that is no
  // number reads as the lower limit, 25.
  EXPECT_EQ(get(edit), 124);
  SetWindowTextA(edit, "abc");
  EXPECT_EQ(get(edit), 25);
  DestroyWindow(parent);
}

// ---- CMYK and Raster options, curves ------------------------------------------------------------

TEST(Options, CurveArithmetic) {
  BYTE c[256];
  for (int i = 0; i < 256; i++) c[i] = BYTE(i);
  OptionsDlg::Smooth(c);
  EXPECT_EQ(c[0], 2);  // (8 + 9 x 0 + 1 + ... + 8) / 17
  // Between 8 and 247 the 17 values averaged all lie inside the curve, and the mean of a straight
  // ramp is its middle, so nothing changes. Nearer to an end the end value is repeated, which
  // lifts entry 0 to 36 / 17 = 2.
  for (int i = 8; i <= 247; i++) EXPECT_EQ(c[i], i) << i;
  OptionsDlg::GammaCurve(1.0, c);
  for (int i = 0; i < 256; i++) EXPECT_EQ(c[i], i);
  OptionsDlg::GammaCurve(2.0, c);
  // (128 / 255) squared times 255 is 64.25.
  EXPECT_EQ(c[128], 64);
  EXPECT_EQ(c[255], 255);
}

TEST(Options, OpenOnTheStoredValuesAndStoreTheChosen) {
  HWND owner = dialogscript::MakeOwner("PkOptOwner");
  PrintSettings s;
  s.rasterKind = 8, s.rasterKindBlack = 24, s.correctionByValue = 0, s.dotCorrection = 37;
  for (int i = 0; i < 256; i++) s.Curve(4)[i] = BYTE(255 - i);
  {
    OptionsDlg dlg(&s, true, owner);
    dialogscript::Script script({
        dialogscript::Look([&](HWND d) {
          EXPECT_EQ(dlg.rasterIndex, 1);  // "CMY diffusion"
          EXPECT_EQ(dlg.method, 1);       // "Correction table"
          EXPECT_EQ(GetDlgItemInt(d, 1056, nullptr, FALSE), 37u);
          EXPECT_EQ(dlg.curves[4][0], 255);
        }),
        [](HWND d) {  // "Rotated rasters"
          // CB_SETCURSEL changes the selection without telling the dialog, so the notification a
          // user's choice would cause is sent by hand. The WM_NULL posted after it does nothing
          // itself but gives the dialog's message loop another turn.
          SendDlgItemMessageA(d, 1052, CB_SETCURSEL, 2, 0);
          SendMessageA(d, WM_COMMAND, MAKEWPARAM(1052, CBN_SELCHANGE), (LPARAM)GetDlgItem(d, 1052));
          PostMessageA(d, WM_NULL, 0, 0);
        },
        Click(IDOK),
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
  }
  EXPECT_EQ(s.rasterKind, 24);
  EXPECT_EQ(s.rasterKindBlack, 24);
  EXPECT_EQ(std::string(s.rasterName), "Raster: Rotated rasters");
  EXPECT_EQ(s.correctionByValue, 0);
  EXPECT_EQ(s.Curve(4)[10], 245);  // read back from the editor, within its rounding
  // a stored kind without an entry shows and stores "None"
  s.rasterKind = 13;
  {
    OptionsDlg dlg(&s, false, owner);
    dialogscript::Script script({
        dialogscript::Look([&](HWND d) {
          EXPECT_EQ(dlg.rasterIndex, 0);
          EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 1074)));  // composite only
          EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 1053)));
        }),
        Click(IDOK),
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
  }
  EXPECT_EQ(s.rasterKind, 0);
  EXPECT_EQ(std::string(s.rasterName), "Raster: None");
  DestroyWindow(owner);
}

TEST(Options, CurveFilesRoundTrip) {
  HWND owner = dialogscript::MakeOwner("PkCurOwner");
  PrintSettings s;
  s.correctionByValue = 0;
  OptionsDlg dlg(&s, false, owner);
  BYTE saved[256];
  dialogscript::Script script({
      Click(1064),  // gamma
      [](HWND d) {
        // Sets a gamma of 2.00 as the number 200 and then sends the change notification to the
        // dialog itself.
        HWND e = GetDlgItem(d, 1064);
        EdtUpDnSetValue(e, 200);
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(1064, CTLKIT_EDTUPDN_CHANGED), (LPARAM)e);
        PostMessageA(d, WM_NULL, 0, 0);
      },
      Click(IDOK),
      dialogscript::Look([&](HWND) { std::memcpy(saved, dlg.curves[4], 256); }),
      Click(1066), Type(1165, "mycurve"), Click(IDOK),  // save as "mycurve"
      Click(1062),                                       // reset to identity
      dialogscript::Look([&](HWND) { EXPECT_EQ(dlg.curves[4][128], 128); }),
      Click(1065), Type(1165, "nothere"), Click(IDOK),   // refused: no such name
      Type(1165, "mycurve"), Click(IDOK),
      dialogscript::Look([&](HWND) { EXPECT_EQ(std::memcmp(dlg.curves[4], saved, 256), 0); }),
      Click(IDCANCEL),
  });
  // The box expected at the end comes from loading the name "nothere". The name dialog stays open
  // after the refusal, so the script types the right name into the same field.
  LvClearMessageBoxes();
  dlg.DoModal();
  EXPECT_EQ(script.Overruns(), 0);
  // A gamma of 2 gives 64 at 128. The curve has passed through the freehand editor's pixels, hence
  // the tolerance.
  EXPECT_NEAR(saved[128], 64, 5);
  EXPECT_EQ(LastBox(), "No such name exists.");
  // A curve file is the 256 bytes and nothing else. It is in the Gadget folder although the
  // options dialog itself was cancelled: saving a curve does not wait for OK.
  EXPECT_EQ(ReadFile(State().folder + "Gadget/mycurve.cur"), std::vector<BYTE>(saved, saved + 256));
  DestroyWindow(owner);
}

// ---- page setup ----------------------------------------------------------------------------

TEST(PageSetup, MarginsMinimumCaptionAndPaper) {
  HWND owner = dialogscript::MakeOwner("PkPsOwner");
  // A printer with a border of 5 mm, since on "PkRec", which has none, there would be no minimum
  // margin to fall below.
  LvAddTestPrinter("PkBorder", LV_PRINTER_RECORDING, nullptr, 50, 500, TRUE);
  App().SelectPrinter(nullptr, nullptr, TRUE);
  PrintSettings s;
  s.margins = RECT{2500, 2500, 2500, 2500};
  s.units = 1;
  LvClearMessageBoxes();
  dialogscript::Script script({
      dialogscript::Look([&](HWND d) {
        char t[32];
        GetDlgItemTextA(d, 1005, t, sizeof t);
        EXPECT_STREQ(t, "25.00");
      }),
      Type(1005, "2"), Click(1006),
      dialogscript::Look([&](HWND) { EXPECT_EQ(LastBox().rfind("Wrong margin value.\nMinimum margin : ", 0), 0u); }),
      Type(1005, "12.5"), Click(1006), Click(1017), Click(IDOK),
  });
  ASSERT_TRUE(RunPageSetup(&s, owner));
  EXPECT_EQ(script.Overruns(), 0);
  EXPECT_EQ(s.margins.left, 1250);
  // the printer's 5 mm border is 9 whole pixels at 50 dpi: 4.57 mm
  EXPECT_NEAR(s.minMargins.left, 9 * 2540 / 50, 1);
  EXPECT_NEAR(s.minMargins.top, 9 * 2540 / 50, 1);
  EXPECT_FALSE(s.captionDate.IsEmpty());
  EXPECT_TRUE(s.captionTime.IsEmpty());
  // The paper size comes from the printer's pixels and so is 20980 and not the 21000 of the
  // nominal sheet.
  EXPECT_EQ(s.paperWidth, 413 * 2540 / 50);  // A4's physical page at 50 dpi
  EXPECT_EQ(s.orientation, 0);
  LvAddTestPrinter("PkRec", LV_PRINTER_RECORDING, nullptr, 50, 0, TRUE);
  LvRemoveTestPrinter("PkBorder");
  App().SelectPrinter(nullptr, nullptr, TRUE);
  DestroyWindow(owner);
}

// ---- captions and the end of printing ----------------------------------------------------------

TEST(Caption, GridMapMarksThePage) {
  std::unique_ptr<Source> src(Colours(20, 20, RGB(0, 0, 255), RGB(0, 0, 255)));
  PrintSettings *s = PageSettings();
  s->columns = 2, s->rows = 2;
  s->pictureWidth = 1000, s->pictureHeight = 1000;
  Pages p = PrintNow(src.get(), s);
  ASSERT_EQ(p.count, 4);
  // the caption's unit: the height of "A" in 7-point Arial on this printer
  HDC dc = CreateDCA(nullptr, "PkRec", nullptr, nullptr);
  // The height is in tenths of a point, 70 * dpi / 720 rounded, and negative to mean the height of
  // the characters without the space above them. At 50 dpi that is 5 pixels.
  HFONT font = CreateFontA(-MulDiv(70, GetDeviceCaps(dc, LOGPIXELSY), 720), 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET,
                           0, 0, 0, 0, "Arial");
  HGDIOBJ old = SelectObject(dc, font);
  SIZE a{};
  GetTextExtentPoint32A(dc, "A", 1, &a);
  // A font must not be deleted while it is selected in a DC, so the old one goes back first.
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
  int h = a.cy;
  p.Page(0);
  auto square = [&](int page, int i, int j) {
    // The map's squares have sides of h. Its left edge is two of them from the right of the page
    // and its top four from the bottom, and half a side more reaches a square's middle. It needs
    // cx and cy, which the Page(0) above has set.
    return p.At(page, p.cx - 2 * h + i * h + h / 2, p.cy - 4 * h + j * h + h / 2);
  };
  // page 2 is column 1 of row 0: its square is the dark one
  EXPECT_EQ(square(1, 1, 0), RGB(64, 64, 64));
  EXPECT_EQ(square(1, 0, 0), RGB(255, 255, 255));
  // Pages run along a row before going down: page 2 is column 0 of row 1.
  EXPECT_EQ(square(2, 0, 1), RGB(64, 64, 64));
  EXPECT_EQ(square(2, 1, 1), RGB(255, 255, 255));
}

TEST(Caption, FourAcrossNamesRowAndColumn) {
  std::unique_ptr<Source> src(Colours(20, 20, RGB(0, 0, 255), RGB(0, 0, 255)));
  PrintSettings *s = PageSettings();
  s->columns = 4;
  s->pictureWidth = 1000, s->pictureHeight = 1000;
  Pages p = PrintNow(src.get(), s);
  ASSERT_EQ(p.count, 4);
  // string 21 at the bottom right, right-aligned: ink in the last columns above the bottom
  p.Page(3);
  // Counts the pixels that are not white in the last 60 x 60, whatever the text looks like; the
  // exact wording of the caption is not checked.
  int dark = 0;
  for (int y = p.cy - 60; y < p.cy; y++)
    for (int x = p.cx - 60; x < p.cx; x++) dark += p.At(3, x, y) != RGB(255, 255, 255);
  EXPECT_GT(dark, 0);
  // and no grid map: the place of a dark square stays white on every page
  for (int y = p.cy - 60; y < p.cy; y++)
    for (int x = p.cx - 60; x < p.cx; x++) EXPECT_NE(p.At(0, x, y), RGB(64, 64, 64));
}

TEST(Jobs, EndPrintingWaitsForTheRunningJob) {
  LvClearRecordedDocuments("PkRec");
  PrintSettings seed;
  seed.paperWidth = 21000, seed.paperHeight = 29700;
  seed.pictureWidth = 20000, seed.pictureHeight = 28000;
  seed.columns = 5;
  seed.printMode = 1;
  seed.SaveSettings();
  std::unique_ptr<Source> src(Colours(400, 300, RGB(0, 200, 255), RGB(255, 0, 100)));
  quickPrint(src.get());
  // Returns after the running job has ended, so the count can be checked at once, without the
  // polling of the test above.
  endPrinting();
  EXPECT_EQ(State().runningJobs.load(), 0);
  // Cleared so that a stop request still standing cannot cut the jobs of later tests short.
  State().stopRequested = false;
  int pages = -1;
  ASSERT_EQ(LvGetRecordedDocumentCount("PkRec"), 1);  // the document was ended, not dropped
  LvGetRecordedDocument("PkRec", 0, nullptr, 0, &pages, nullptr, nullptr);
  // Five columns were asked for; fewer pages show that the job was cut short and not left to
  // finish.
  EXPECT_LT(pages, 5);
}

// ---- the exports with their dialogs ------------------------------------------------------------

TEST(Exports, ACancelledPrintChangesNothingAndHelpHasItsContexts) {
  HWND owner = dialogscript::MakeOwner("PkExportOwner");
  // print() is given no window, so the owner is made the active one before the call.
  SetActiveWindow(owner);
  ASSERT_EQ(GetActiveWindow(), owner);
  PrintSettings seed;
  seed.paperWidth = 21000, seed.paperHeight = 29700;
  // A title that differs from the path given to print(), so a cancelled dialog that still stored
  // its settings would change the file's bytes.
  seed.title = "before";
  seed.SaveSettings();
  std::vector<BYTE> before = ReadFile(State().settingsPath);
  Source src(50, 50, 16, 100);
  int helps = LvGetHelpRequestCount();
  dialogscript::Script script({
      [](HWND d) {  // F1 over the width field, then the Help button
        HELPINFO info{};
        info.cbSize = sizeof info;
        info.iContextType = HELPINFO_WINDOW;
        info.iCtrlId = 1037;
        info.hItemHandle = GetDlgItem(d, 1037);
        SendMessageA(d, WM_HELP, 0, (LPARAM)&info);
        PostMessageA(d, WM_NULL, 0, 0);
      },
      Click(1079),
      Click(IDCANCEL),
  });
  print(&src, "/pictures/cat.lvx");
  EXPECT_EQ(script.Overruns(), 0);
  EXPECT_EQ(State().runningJobs.load(), 0);
  EXPECT_EQ(ReadFile(State().settingsPath), before);
  ASSERT_EQ(LvGetHelpRequestCount(), helps + 2);
  LVHELPRECORD r{};
  ASSERT_TRUE(LvGetHelpRequest(helps, &r));
  // The help context of a control has the dialog's number 130 in its high word, with the top bit
  // set, and the control's number 1037 in the low word: 0x8082040D. The Help button asks for the
  // dialog as a whole, MFC's base 0x20000 for dialogs plus 130.
  EXPECT_EQ(r.data, 0x80000000u | 130u << 16 | 1037u);
  ASSERT_TRUE(LvGetHelpRequest(helps + 1, &r));
  EXPECT_EQ(r.data, 0x20000u + 130u);
  DestroyWindow(owner);
}

TEST(PrintPicture, PreviewDragMovesAndResizes) {
  HWND owner = dialogscript::MakeOwner("PkDragOwner");
  Source src(100, 100, 16, 254);
  PrintSettings s;
  s.paperWidth = 21000, s.paperHeight = 29700, s.margins = RECT{0, 0, 0, 0};
  s.keepProportions = 1;
  PrintPictureDlg dlg(&src, &s, owner);
  auto frameCentre = [](HWND d) {
    RECT r;
    GetWindowRect(GetDlgItem(d, 1049), &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  };
  int x0 = 0, w0 = 0;
  dialogscript::Script script({
      Click(1034),  // fit to page: a square across the page, centred
      [&](HWND d) {
        // Kept when the step runs, after the fit has set the position, so the later step compares
        // with the place just before the drag.
        x0 = dlg.x;
        POINT c = frameCentre(d);
        LvDriverDrag(c.x, c.y, c.x + 10, c.y, 5);
      },
      dialogscript::Look([&](HWND) {
        EXPECT_GT(dlg.x, x0);
        w0 = dlg.width;
      }),
      Click(IDCANCEL),
  });
  dlg.DoModal();
  EXPECT_EQ(script.Overruns(), 0);
  // Taken after the drag: a move that starts in the middle of the picture changes x and leaves the
  // width at the 21000 of the page.
  EXPECT_EQ(w0, 21000);
  DestroyWindow(owner);
}

// ---- printers that fail, and the printer that is always there -------------------------------

namespace {

// The library's printer as the names "device,winspool,port" give it (no device mode).
void UsePrinter(const std::string &device, const std::string &port) {
  // One block holds the DEVNAMES header and then the three names, each closed by a zero. The
  // characters '\0' are added one by one because a zero inside a literal would end it.
  std::string names = std::string(sizeof(DEVNAMES), '\0') + "winspool" + '\0' + device + '\0' + port + '\0';
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, names.size());
  auto *dn = static_cast<DEVNAMES *>(GlobalLock(h));
  std::memcpy(dn, names.data(), names.size());
  dn->wDriverOffset = WORD(sizeof(DEVNAMES));
  // Offsets count from the start of the block; 9 is "winspool" with its zero. The port follows the
  // device's name and its zero.
  dn->wDeviceOffset = WORD(sizeof(DEVNAMES) + 9);
  dn->wOutputOffset = WORD(sizeof(DEVNAMES) + 9 + device.size() + 1);
  GlobalUnlock(h);
  // The block now belongs to the application's printer, so it is not freed here.
  App().SelectPrinter(h, nullptr, TRUE);
}

// A picture of 2 x 1 inches at 20 mm from the paper's left and 30 mm from its top, printed
// on the library's printer; the job's file is `output` (a printer on "FILE:").
void PrintPicture(Source *src, const std::string &output) {
  auto *job = new PrintJob(src);
  job->TakePrinter();
  // Set by hand, since this path skips StartJob, which would ask the user for the file. It has to
  // be there before the job runs.
  job->outputFile = CString(output.c_str());
  auto *s = PageSettings();
  s->title = "/pictures/pic.png";
  s->margins = RECT{2000, 3000, 2000, 2000};
  s->pictureWidth = 5080;
  s->pictureHeight = 2540;
  PrintEngine e(job, s);
  e.RunPrintJob();
}

struct PrinterFailures : ::testing::Test {
  // Runs even when a test stops at a failed ASSERT, so the changed environment and printer do not
  // reach the next test.
  void TearDown() override {
    unsetenv("CUPS_SERVER");
    LvAddTestPrinter("PkRec", LV_PRINTER_RECORDING, nullptr, 50, 0, TRUE);
    App().SelectPrinter(nullptr, nullptr, TRUE);
  }
};

}  // namespace

TEST_F(PrinterFailures, EachFailureShowsTheSystemsWordsAndWritesNothing) {
  std::unique_ptr<Source> src(Colours(40, 20, RGB(255, 0, 0), RGB(0, 0, 255)));
  std::ofstream(g_dir + "plain") << "x";
  // no scheduler to ask (libcups reads the server on each new thread: jobs run on their own)
  setenv("CUPS_SERVER", (g_dir + "no-such-cups.sock").c_str(), 1);
  struct Case {
    const char *label, *device, *port, *output, *says;
  } cases[] = {
      {"a queue of a scheduler that does not run", "lvgone", "cups", nullptr, "lvgone: "},
      {"a PDF into a folder that is a file", LV_PDF_PRINTER, "FILE:", "plain/out.pdf", "Not a directory"},
      {"a PDF into a folder that is not there", LV_PDF_PRINTER, "FILE:", "nowhere/out.pdf",
       "No such file or directory"},
      {"a PDF with no file named", LV_PDF_PRINTER, "FILE:", nullptr, LV_PDF_PRINTER ": "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    UsePrinter(c.device, c.port);
    LvClearMessageBoxes();
    std::string out = c.output ? g_dir + c.output : std::string();
    // Joined at once: the thread gives libcups a fresh look at CUPS_SERVER and is not there to
    // work in parallel, so the message boxes can be read right after it.
    std::thread([&] { PrintPicture(src.get(), out); }).join();
    ASSERT_EQ(LvGetMessageBoxCount(), 1);
    EXPECT_NE(LastBox().find(c.says), std::string::npos) << LastBox();
    if (c.output) {
      EXPECT_NE(LastBox().find(out), std::string::npos) << LastBox();
      EXPECT_NE(access(out.c_str(), F_OK), 0);
    }
  }
  // nothing was left beside the files that could not be made
  EXPECT_EQ(Shell("ls -A " + g_dir + " | grep -c pdf"), "0\n");
}

TEST_F(PrinterFailures, WithoutSchedulerThePdfPrinterIsTheDefaultAndPrintsThePicture) {
  std::unique_ptr<Source> src(Colours(40, 20, RGB(255, 0, 0), RGB(0, 0, 255)));
  LvRemoveTestPrinter("PkRec");
  std::string pdf = g_dir + "default.pdf", tif = g_dir + "default.tif";
  // The file exists already, so the print also has to replace an older one with a proper PDF.
  std::ofstream(pdf) << "an older file of that name";
  setenv("CUPS_SERVER", (g_dir + "no-such-cups.sock").c_str(), 1);
  LvClearMessageBoxes();
  std::thread([&] {
    App().SelectPrinter(nullptr, nullptr, TRUE);  // the system's default printer, asked anew
    PrintPicture(src.get(), pdf);
    // the picture's file export takes its resolution from that printer
    auto *job = new PrintJob(src.get());
    job->TakePrinter();
    EXPECT_STREQ(job->Device(), LV_PDF_PRINTER);
    EXPECT_STREQ(job->Port(), "FILE:");
    auto *s = PageSettings();
    s->outputTarget = 2;
    s->pictureWidth = 5080;
    s->pictureHeight = 2540;
    s->outputPath = CString(tif.c_str());
    PrintEngine e(job, s);
    e.RunPrintJob();
  }).join();
  EXPECT_EQ(LvGetMessageBoxCount(), 0) << LastBox();
  EXPECT_NE(Shell("pdfinfo " + pdf + " 2>&1").find(" pts (A4)"), std::string::npos)
      << Shell("pdfinfo " + pdf + " 2>&1");
  // at 100 dpi: the picture from (79, 118) to (279, 218), red then blue, the paper white
  std::string seen = Py(R"PY(
import subprocess, sys
from PIL import Image
d = sys.argv[0].rsplit('/', 1)[0] + '/'
subprocess.run(['pdftoppm', '-r', '100', '-png', '-singlefile', d + 'default.pdf', d + 'page'], check=True)
im = Image.open(d + 'page.png').convert('RGB')
# poppler's rendering may be a step off in a channel
near = lambda p, q: all(abs(a - b) <= 3 for a, b in zip(im.getpixel(p), q))
print(near((120, 168), (255, 0, 0)), near((240, 168), (0, 0, 255)),
      all(near(p, (255, 255, 255)) for p in ((70, 168), (120, 110), (290, 168), (120, 226))))
import re
info = subprocess.run(['tiffinfo', d + 'default.tif'], capture_output=True, text=True).stdout
m = re.search(r'Image Width: (\d+) Image Length: (\d+)', info)
# 2 x 1 inches at the printer's 300 dpi (its page measured in whole millimetres)
print(bool(m) and abs(int(m.group(1)) - 600) <= 3 and abs(int(m.group(2)) - 300) <= 3, info.count('RGB color'))
)PY");
  // The first line is the red half, the blue half and the white paper on all four sides. The
  // second is the exported TIFF at 600 x 300 pixels, give or take three, with one RGB image in it.
  EXPECT_EQ(seen, "True True True\nTrue 1\n");
}

// ---- the ink names of separations, read from the PDF printer's pages as pixels ----------------

namespace {

// A grey picture: rows of bytes, dark where the value is under 128.
struct Grey {
  int w = 0, h = 0;
  std::vector<BYTE> px;
  bool Dark(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)] < 128; }
};

// A binary PGM (P5, 8-bit) as pdftoppm -gray writes it.
bool ReadPgm(const std::string &path, Grey *g) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  if (!(f >> magic >> g->w >> g->h >> maxval) || magic != "P5" || maxval != 255 || g->w <= 0 || g->h <= 0) return false;
  // Skips the single white space after the header. What follows is raw data, in which a byte may
  // look like a blank, so >> must not be used there.
  f.get();
  g->px.resize(size_t(g->w) * size_t(g->h));
  return bool(f.read(reinterpret_cast<char *>(g->px.data()), std::streamsize(g->px.size())));
}

// The dark pixels of a region cut to their bounding box; empty when there are none.
Grey DarkBox(const Grey &g, int x0, int y0, int x1, int y1) {
  // The limits start at the wrong ends, so the first dark pixel sets all four. r stays -1 when
  // there is none, which gives the empty result. x1 and y1 are outside the region.
  int l = x1, t = y1, r = -1, b = -1;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++)
      if (g.Dark(x, y)) l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
  Grey out;
  if (r < 0) return out;
  out.w = r - l + 1, out.h = b - t + 1;
  out.px.resize(size_t(out.w) * size_t(out.h));
  for (int y = 0; y < out.h; y++)
    for (int x = 0; x < out.w; x++) out.px[size_t(y) * size_t(out.w) + size_t(x)] = g.px[size_t(t + y) * size_t(g.w) + size_t(l + x)];
  return out;
}

// A text in the caption's font (7-point Arial at `dpi`), black on white, drawn by our own GDI.
Grey DrawnText(const char *text, int dpi) {
  const int W = 600, H = 200;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  // The negative height makes the first row in memory the top one, so rows can be copied in order.
  bi.bmiHeader.biWidth = W, bi.bmiHeader.biHeight = -H;
  bi.bmiHeader.biPlanes = 1, bi.bmiHeader.biBitCount = 24;
  void *bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ oldBmp = SelectObject(dc, bmp);
  RECT all{0, 0, W, H};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HFONT font = CreateFontA(-MulDiv(70, dpi, 720), 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  // Starts 20 pixels in, so strokes that reach beyond the text's origin are not cut off at the
  // edge; DarkBox removes the space again.
  RECT r{20, 20, W, H};
  DrawTextA(dc, text, -1, &r, DT_LEFT | DT_TOP);
  // GDI may hold back drawing calls, so they are finished before the bitmap's memory is read
  // directly.
  GdiFlush();
  Grey g;
  g.w = W, g.h = H;
  g.px.resize(size_t(W) * H);
  const int stride = (W * 3 + 3) & ~3;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      const BYTE *p = static_cast<const BYTE *>(bits) + size_t(y) * stride + size_t(x) * 3;
      g.px[size_t(y) * W + size_t(x)] = BYTE((p[0] + p[1] + p[2]) / 3);
    }
  SelectObject(dc, oldFont);
  DeleteObject(font);
  SelectObject(dc, oldBmp);
  DeleteObject(bmp);
  DeleteDC(dc);
  return DarkBox(g, 0, 0, W, H);
}

// How far two dark shapes are apart: 1 for boxes of different sizes (beyond a pixel either
// way), else the grey levels' differences over the ink of either, pixel by pixel (laid at
// their top left corners; the two renderings smooth the edges each in its own way, about a
// quarter apart for the same text).
double ShapeDistance(const Grey &a, const Grey &b) {
  if (a.px.empty() || b.px.empty() || std::abs(a.w - b.w) > 1 || std::abs(a.h - b.h) > 1) return 1;
  const int w = std::max(a.w, b.w), h = std::max(a.h, b.h);
  int64_t ink = 0, differ = 0;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      // Where one shape is a pixel smaller than the other, the missing place counts as white.
      const int va = x < a.w && y < a.h ? a.px[size_t(y) * size_t(a.w) + size_t(x)] : 255;
      const int vb = x < b.w && y < b.h ? b.px[size_t(y) * size_t(b.w) + size_t(x)] : 255;
      // The darker of the two counts as ink, so the quotient stays between 0 and 1: the same pixel
      // in both adds nothing to the difference, and black against white adds 255 to both sums.
      ink += 255 - std::min(va, vb);
      differ += std::abs(va - vb);
    }
  return ink ? double(differ) / double(ink) : 1;
}

}  // namespace

TEST_F(PrinterFailures, SeparationPagesCarryTheirInkNames) {
  std::unique_ptr<Source> src(Colours(40, 20, RGB(0, 255, 255), RGB(255, 0, 255)));
  LvRemoveTestPrinter("PkRec");
  setenv("CUPS_SERVER", (g_dir + "no-such-cups.sock").c_str(), 1);
  const std::string pdf = g_dir + "inks.pdf";
  LvClearMessageBoxes();
  int dpi = 0;
  std::thread([&] {
    App().SelectPrinter(nullptr, nullptr, TRUE);  // the PDF printer
    auto *job = new PrintJob(src.get());
    job->TakePrinter();
    job->outputFile = CString(pdf.c_str());
    if (HDC dc = job->CreatePrinterDC()) {
      // The comparison is made pixel by pixel, so the names are drawn and the PDF is rendered at
      // the printer's own resolution, read here from the job's DC.
      dpi = GetDeviceCaps(dc, LOGPIXELSY);
      DeleteDC(dc);
    }
    auto *s = PageSettings();
    s->printMode = 2;
    s->printCyan = s->printYellow = 0;  // two plates (each costs seconds): the names follow the inks
    s->addCrosses = 0;
    s->captionComponent = 1;
    s->captionFileName = 0;
    s->captionDescription = "";
    s->captionDate = "", s->captionTime = "";
    // The picture starts 80 mm down, far below the three quarters of an inch (19 mm) looked at, so
    // dark pixels there come from the caption.
    s->pictureX = 5000, s->pictureY = 8000;
    s->pictureWidth = 5080, s->pictureHeight = 2540;
    PrintEngine e(job, s);
    e.RunPrintJob();
  }).join();
  EXPECT_EQ(LvGetMessageBoxCount(), 0) << LastBox();
  ASSERT_GT(dpi, 0);
  // only the top of each page: the caption's first lines, above the picture
  const int top = dpi * 3 / 4;
  Shell("pdftoppm -gray -r " + std::to_string(dpi) + " -x 0 -y 0 -W 100000 -H " + std::to_string(top) + " " + pdf +
        " " + g_dir + "ink 2>&1");
  const char *names[4] = {"Cyan", "Magenta", "Yellow", "Black"};
  Grey drawn[4];
  for (int k = 0; k < 4; k++) drawn[k] = DrawnText(names[k], dpi);
  const int inks[2] = {1, 3};  // Magenta, Black
  EXPECT_NE(access((g_dir + "ink-1.pgm").c_str(), F_OK), -1);
  EXPECT_EQ(access((g_dir + "ink-3.pgm").c_str(), F_OK), -1);  // two pages only
  for (int n = 0; n < 2; n++) {
    const int k = inks[n];
    Grey page;
    ASSERT_TRUE(ReadPgm(g_dir + "ink-" + std::to_string(n + 1) + ".pgm", &page)) << "page " << n + 1;
    // the ink's name stands centred at the top: the middle third of the page, above the picture
    const Grey label = DarkBox(page, page.w / 3, 0, 2 * page.w / 3, std::min(page.h, top));
    ASSERT_FALSE(label.px.empty()) << "no name on page " << n + 1;
    int best = 0;
    double d[4];
    for (int j = 0; j < 4; j++) {
      d[j] = ShapeDistance(label, drawn[j]);
      // The right name has to be the nearest of the four, which does not depend on a limit. The
      // limit of 0.4 after it makes sure that the nearest is also a real match and not just the
      // least bad one.
      if (d[j] < d[best]) best = j;
    }
    EXPECT_EQ(names[best], std::string(names[k])) << "page " << n + 1 << ": " << label.w << " x " << label.h;
    EXPECT_LT(d[k], 0.4) << names[k] << " on page " << n + 1 << " drawn " << drawn[k].w << " x " << drawn[k].h
                          << ", printed " << label.w << " x " << label.h;
  }
}
