// The dither library: its ordinal table, hand-worked outputs, the limits every caller relies
// on, rasters in a settings file and their editor, and quality against ImageMagick.
#include <gtest/gtest.h>
#include <windows.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../ditherint.h"
#include "ditherlib.h"
#include "images.h"

// The font library keeps a block for the life of the process once text has been drawn.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

using testimg::Picture;

// A LOGPALETTE with room for 256 entries.
struct Pal {
  // LOGPALETTE declares a single entry, so the bytes hold its 4-byte header and 256 entries of 4
  // bytes. They start as zeros, which makes a fresh Pal a palette of 0 entries.
  alignas(LOGPALETTE) BYTE bytes[4 + 256 * 4] = {};
  LOGPALETTE *p() { return reinterpret_cast<LOGPALETTE *>(bytes); }
  // Takes at most 256 colours, the room in bytes; the entries behind them keep their old values.
  void Set(std::initializer_list<PALETTEENTRY> e) {
    p()->palVersion = 0x300;
    p()->palNumEntries = WORD(e.size());
    int i = 0;
    for (auto &x : e) p()->palPalEntry[i++] = x;
  }
};

struct RowsDeleter {
  // unique_ptr doesn't call this for a null pointer, so a refused DitherBeginRows needs no special
  // case.
  void operator()(DitherRows *r) const { DitherEndRows(r); }
};
using Rows = std::unique_ptr<DitherRows, RowsDeleter>;

// Dithers a whole picture (rows top-down) and returns one output row a picture row.
std::vector<std::vector<uint8_t>> Dither(const Picture &pic, DWORD colours, DWORD kd, LOGPALETTE *pal = nullptr,
                                      DWORD word = 0, HRASTER raster = nullptr, int outBytes = 1) {
  // The first argument tells colour rows (1) from grey ones (0), and pic.w - 1 is the last column,
  // counted in. A refused combination fails the test and yields no rows.
  Rows r(DitherBeginRows(pic.channels == 3 ? 1 : 0, colours, kd, word, pal, 0, 0, 0, pic.w - 1, raster));
  EXPECT_NE(r, nullptr) << "kind and dither " << kd;
  std::vector<std::vector<uint8_t>> out;
  if (!r) return out;
  // Rows must go in from top to bottom through one ditherer, since error diffusion carries errors
  // from each row into the next.
  for (int y = 0; y < pic.h; ++y) {
    out.emplace_back(size_t(pic.w) * outBytes);
    EXPECT_EQ(DitherRow(pic.Row(y), out.back().data(), r.get()), 1);
  }
  return out;
}

Picture Constant(int w, int h, uint8_t v) { return Picture{w, h, 1, std::vector<uint8_t>(size_t(w) * h, v)}; }

// A folder of this run's files, removed when the tests end.
std::string TempDir() {
  struct Folder {
    std::string path;
    Folder() {
      // mkdtemp writes the unique name over the X's, so this has to be a writable array and not a
      // string literal.
      char t[] = "/tmp/ditherlibXXXXXX";
      path = mkdtemp(t);
    }
    ~Folder() { std::filesystem::remove_all(path); }
  };
  // Created on the first call and shared by all tests, so each test needs file names of its own.
  // The destructor runs at process exit and removes the folder with its contents.
  static Folder f;
  return f.path;
}

// An optimized palette of an image through ordinals 1, 2, 5, 6, 7.
struct Optimized {
  // Members are initialised in the order they are declared, so obj has to stand before work, which
  // locks it.
  HDITHEROBJ obj = DitherCreateObject();
  void *work = DitherLockObject(obj);
  std::vector<BYTE> table = std::vector<BYTE>(DITHER_TABLE_SIZE);
  Pal pal;
  int count = 0;
  Optimized(const Picture &pic, int wanted) {
    // All rows must be counted before the palette is computed. The palette is then written from
    // the table with the count just returned, which can be lower than wanted.
    for (int y = 0; y < pic.h; ++y) EXPECT_EQ(DitherAddRowStatistics(pic.Row(y), pic.w, work), 1);
    count = DitherComputePalette(work, table.data(), wanted);
    EXPECT_EQ(DitherWritePalette(work, pal.p(), table.data(), count), 1);
  }
  // The lookup word is the first 32 bits of the locked memory. Given to DitherBeginRows, it ties
  // the ditherer to this object's lookup, so the Optimized must outlive that use.
  DWORD Word() const { return *static_cast<const uint32_t *>(work); }
  ~Optimized() {
    DitherUnlockObject(obj);
    DitherDestroyObject(obj);
  }
};

// Colours of palette indices, as a B, G, R picture.
Picture Expand(const std::vector<std::vector<uint8_t>> &idx, const LOGPALETTE *pal, int w) {
  // The height is the number of index rows. An index isn't checked here and must be below 256, the
  // room in a Pal.
  Picture p{w, int(idx.size()), 3, {}};
  for (auto &row : idx)
    for (uint8_t i : row) {
      const PALETTEENTRY &e = pal->palPalEntry[i];
      p.px.insert(p.px.end(), {e.peBlue, e.peGreen, e.peRed});
    }
  return p;
}

}  // namespace

TEST(DitherLibrary, EveryOrdinalIsFoundByNumber) {
  HMODULE h = LoadLibraryA("ditherlib");
  ASSERT_NE(h, nullptr);
  const struct {
    int ordinal;
    void *fn;
  } table[] = {{1, (void *)&DitherCreateObject},  {2, (void *)&DitherLockObject},     {3, (void *)&DitherDestroyObject},
               {4, (void *)&DitherUnlockObject},  {5, (void *)&DitherAddRowStatistics}, {6, (void *)&DitherComputePalette},
               {7, (void *)&DitherWritePalette},  {9, (void *)&DitherIsSupported},    {10, (void *)&DitherBeginRows},
               {11, (void *)&DitherRow},          {12, (void *)&DitherEndRows},       {13, (void *)&RasterLoad},
               {15, (void *)&RasterEdit},         {16, (void *)&RasterStore},         {19, (void *)&RasterGetScreen}};
  // MAKEINTRESOURCE passes the number in place of a name. The address must equal that of the
  // linked function, so a renumbered export fails here even if it still resolves to something.
  for (auto &e : table) EXPECT_EQ((void *)GetProcAddress(h, MAKEINTRESOURCE(e.ordinal)), e.fn) << e.ordinal;
  FreeLibrary(h);
}

TEST(RowDither, FloydSteinbergOfMiddleGreyIsAHandWorkedCheckerboard) {
  // 128 on two levels, serpentine: row 0 left to right 1 0 1 0 (errors -127, 72, -95, 86
  // carried on), row 1 right to left from the carried errors gives 0 1 0 1.
  auto out = Dither(Constant(4, 2, 128), 2, DITHER_DIFFUSION);
  ASSERT_EQ(out.size(), 2u);
  // With the usual Floyd-Steinberg weights, 7/16 of -127 pulls the second pixel from 128 to 72,
  // which gives 0. Then 7/16 of 72 lifts the third to 159, which gives 1.
  EXPECT_EQ(out[0], (std::vector<uint8_t>{1, 0, 1, 0}));
  // The rightmost pixel comes first here: 5/16 of 86 and 1/16 of -95 add about 21, so 149 gives 1.
  // Its error of -106 then helps pull its left neighbour down to about 72, which gives 0.
  EXPECT_EQ(out[1], (std::vector<uint8_t>{0, 1, 0, 1}));
}

TEST(RowDither, HandWorkedOrderedAndUniformCases) {
  // A raster of cell 2 gives the 2 x 2 Bayer thresholds 31 159 / 223 95.
  HRASTER r = RasterLoad((TempDir() + "/none.ini").c_str(), "RasterP");
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(WritePrivateProfileStringA("Two", "CellSize", "2", (TempDir() + "/two.ini").c_str()), TRUE);
  WritePrivateProfileStringA("Two", "Angle", "0", (TempDir() + "/two.ini").c_str());
  // Two digits an entry, row by row: 0 1 / 2 3. The number of entries gives the matrix size, here
  // 2 x 2.
  WritePrivateProfileStringA("Two", "Matrix", "00010203", (TempDir() + "/two.ini").c_str());
  HRASTER two = RasterLoad((TempDir() + "/two.ini").c_str(), "Two");
  ASSERT_NE(two, nullptr);
  const struct {
    uint8_t v;
    std::vector<uint8_t> row0, row1;
  } bayer[] = {{0, {0, 0}, {0, 0}}, {64, {1, 0}, {0, 0}}, {128, {1, 0}, {0, 1}}, {200, {1, 1}, {0, 1}}, {255, {1, 1}, {1, 1}}};
  // A pixel is set when its value exceeds the threshold at its place: 200 passes 31, 159 and 95
  // but not 223, so only the lower left stays 0.
  for (auto &c : bayer) {
    auto out = Dither(Constant(2, 2, c.v), 2, DITHER_BAYER, nullptr, 0, two);
    EXPECT_EQ(out[0], c.row0) << int(c.v);
    EXPECT_EQ(out[1], c.row1) << int(c.v);
  }
  // The custom matrix 0 1 / 2 3 is used as it stands.
  auto custom = Dither(Constant(2, 2, 128), 2, DITHER_CUSTOM, nullptr, 0, two);
  // Middle grey sets half of the four places, those ranked 0 and 1, which is the whole upper row.
  // The Bayer order sets a diagonal for the same grey.
  EXPECT_EQ(custom[0], (std::vector<uint8_t>{1, 1}));
  EXPECT_EQ(custom[1], (std::vector<uint8_t>{0, 0}));

  // Uniform cube of 216 without dithering: r + 6g + 36b from B, G, R bytes, and the
  // record written red fastest.
  Picture pix{3, 1, 3, {0, 0, 255, /**/ 255, 0, 0, /**/ 100, 160, 30}};
  Pal pal;
  // The low three bits of the last number choose the kind of output, 5 being the cube, and the
  // dithering method stands above them in steps of 8. Here the method is 0.
  auto idx = Dither(pix, 216, 5, pal.p());
  // The levels are 51 apart. The third pixel has red 30, green 160 and blue 100, nearest to levels
  // 1, 3 and 2, hence 1 + 18 + 72 = 91.
  EXPECT_EQ(idx[0], (std::vector<uint8_t>{5, 180, 1 + 6 * 3 + 36 * 2}));
  EXPECT_EQ(pal.p()->palNumEntries, 216);
  EXPECT_EQ(pal.p()->palPalEntry[5].peRed, 255);
  EXPECT_EQ(pal.p()->palPalEntry[180].peBlue, 255);
  // A red-slowest web palette is kept as it is.
  for (int k = 0; k < 216; ++k) pal.p()->palPalEntry[k] = {BYTE(51 * (k / 36)), BYTE(51 * (k / 6 % 6)), BYTE(51 * (k % 6)), 0};
  Dither(pix, 216, 13, pal.p());
  EXPECT_EQ(pal.p()->palPalEntry[5].peBlue, 255) << "entry 5 of the web palette is blue";

  // Grey levels: a white-and-black record is kept and its own indices written.
  Pal wb;
  wb.Set({{255, 255, 255, 0}, {0, 0, 0, 0}});
  Picture g{3, 1, 1, {0, 255, 100}};
  // White is entry 0 and black entry 1, so the indices run against the greys; 100 is nearer to
  // black and gives 1.
  EXPECT_EQ(Dither(g, 2, 0, wb.p())[0], (std::vector<uint8_t>{1, 0, 1}));
  // With a lookup word the record is the caller's: never written, its greys are the levels
  // whatever the number of colours (a black-and-white record for 16 colours).
  HDITHEROBJ obj = DitherCreateObject();
  // The word is read from the start of the locked memory, and the object has to live until the
  // dithering with it is done.
  const DWORD word = *static_cast<uint32_t *>(DitherLockObject(obj));
  Pal bw;
  bw.Set({{0, 0, 0, 0}, {255, 255, 255, 0}});
  for (auto &row : Dither(testimg::GreyGradient(64, 4), 16, DITHER_DIFFUSION, bw.p(), word))
    for (uint8_t v : row) ASSERT_LE(v, 1);
  EXPECT_EQ(bw.p()->palNumEntries, 2);
  DitherDestroyObject(obj);
  Pal junk;
  junk.Set({{1, 2, 3, 0}});
  // Four levels are 0, 85, 170 and 255, so 100 goes to 85, index 1.
  EXPECT_EQ(Dither(g, 4, 0, junk.p())[0], (std::vector<uint8_t>{0, 3, 1}));
  EXPECT_EQ(junk.p()->palNumEntries, 4) << "a record that is no grey palette is filled";
  EXPECT_EQ(junk.p()->palPalEntry[1].peRed, 85);

  // Nearest palette colour; equal distances take the lower index.
  Pal p3;
  p3.Set({{0, 0, 0, 0}, {100, 0, 0, 0}, {0, 0, 100, 0}, {100, 0, 0, 0}});
  Picture c{3, 1, 3, {0, 0, 50, /**/ 80, 0, 0, /**/ 0, 0, 90}};
  // Red 50 is as far from black as from red 100, and index 0 wins. Red 90 is nearest to entries 1
  // and 3, which are equal, and index 1 wins.
  EXPECT_EQ(Dither(c, 16, 7, p3.p())[0], (std::vector<uint8_t>{0, 2, 1}));
  HRASTER rs[] = {r, two};
  // With 0 as its second argument RasterStore only releases the raster, so it needs no file or
  // section.
  for (HRASTER &x : rs) RasterStore(&x, 0, nullptr, nullptr);
}

TEST(RowDither, SupportAnswersAndNoDithererForRefusedCombinations) {
  // Each refusal breaks one rule: 1000 isn't a direct colour count, 4 is below the smallest cube
  // of 2 x 2 x 2, 300 exceeds 256 palette entries, 22 * 8 is one past the last method, and a cube
  // needs colour rows.
  const struct {
    int colour;
    DWORD colours, kd;
    bool ok;
  } cases[] = {
      {1, 16777216, 1, true},  {1, 32768, 1 | 8, true}, {1, 65536, 1 | 16, true}, {1, 1000, 1, false},
      {0, 2, 0, true},         {0, 256, 2 | 160, true}, {0, 1, 0, false},         {0, 257, 0, false},
      {0, 2, DITHER_CUSTOM, true}, {1, 2, 0 | 8, true},  {1, 216, 0x15, true},     {1, 4, 5, false},
      {0, 216, 5, false},      {1, 256, 15, true},      {1, 300, 7, false},       {1, 16, 4, false},
      {1, 16, 6, false},       {0, 2, 22 * 8, false},   {0, 2, 0x100, false},     {2, 2, 0, false},
  };
  Pal pal;
  pal.Set({{0, 0, 0, 0}, {255, 255, 255, 0}});
  for (auto &c : cases) {
    EXPECT_EQ(DitherIsSupported(c.colour, c.colours, c.kd) != 0, c.ok) << c.colour << " " << c.colours << " " << c.kd;
    // DitherBeginRows has to refuse what DitherIsSupported refuses. For a supported combination
    // its result isn't checked, only released.
    Rows r(DitherBeginRows(c.colour, c.colours, c.kd, 0, pal.p(), 0, 0, 0, 7, nullptr));
    if (!c.ok) {
      EXPECT_EQ(r, nullptr) << c.colour << " " << c.colours << " " << c.kd;
    }
  }
}

TEST(RowDither, BadInputFailsWithoutHarm) {
  Pal empty;
  Pal big;
  // Just the count is false; the library has to reject it before reading entries past the 256 that
  // the buffer holds.
  big.p()->palNumEntries = 300;
  EXPECT_EQ(DitherBeginRows(1, 256, 7, 0, empty.p(), 0, 0, 0, 7, nullptr), nullptr) << "palette of 0 entries";
  EXPECT_EQ(DitherBeginRows(1, 256, 7, 0, big.p(), 0, 0, 0, 7, nullptr), nullptr) << "palette of 300 entries";
  EXPECT_EQ(DitherBeginRows(1, 256, 7, 0, nullptr, 0, 0, 0, 7, nullptr), nullptr) << "no palette";
  EXPECT_EQ(DitherBeginRows(0, 2, 8, 0, nullptr, 0, 0, 0, -1, nullptr), nullptr) << "a row of 0 pixels";
  // The palette's memory poses as a raster, so the handle must be recognised as foreign rather
  // than used.
  EXPECT_EQ(DitherBeginRows(0, 2, 16, 0, nullptr, 0, 0, 0, 7, reinterpret_cast<HRASTER>(&big)), nullptr)
      << "not a raster";
  // The pattern's phase may be negative or larger than its cell, so the library has to bring it
  // into range itself.
  Rows r(DitherBeginRows(0, 2, 8, 0, nullptr, -13, 1000, 0, 7, nullptr));
  ASSERT_NE(r, nullptr) << "any phase is taken";
  BYTE buf[8] = {};
  EXPECT_EQ(DitherRow(nullptr, buf, r.get()), 0);
  EXPECT_EQ(DitherRow(buf, nullptr, r.get()), 0);
  EXPECT_EQ(DitherRow(buf, buf, nullptr), 0);
  EXPECT_EQ(DitherRow(buf, buf, reinterpret_cast<HDITHERROWS>(buf)), 0) << "not a ditherer";
  DitherEndRows(nullptr);

  // Objects: stale and foreign handles, rows without statistics, damaged tables.
  HDITHEROBJ obj = DitherCreateObject();
  void *work = DitherLockObject(obj);
  ASSERT_NE(work, nullptr);
  EXPECT_EQ(DitherLockObject(obj), work) << "locks may repeat";
  DitherUnlockObject(obj);
  DitherUnlockObject(obj);
  // One unlock more than there were locks. The object must survive it, as the calls below go on
  // using work.
  DitherUnlockObject(obj);
  std::vector<BYTE> table(DITHER_TABLE_SIZE);
  EXPECT_EQ(DitherComputePalette(work, table.data(), 256), 0) << "no colours counted";
  EXPECT_EQ(DitherAddRowStatistics(nullptr, 4, work), 0);
  EXPECT_EQ(DitherAddRowStatistics(buf, 0, work), 0);
  EXPECT_EQ(DitherAddRowStatistics(buf, 2, buf), 0) << "not a working address";
  // Two black pixels from the zeroed buffer, so the statistics hold exactly one colour for the
  // calls below.
  EXPECT_EQ(DitherAddRowStatistics(buf, 2, work), 1);
  EXPECT_EQ(DitherComputePalette(work, table.data(), 0), 0);
  EXPECT_EQ(DitherComputePalette(work, nullptr, 16), 0);
  EXPECT_EQ(DitherComputePalette(work, table.data(), 16), 1) << "one colour: black";
  Pal pal;
  EXPECT_EQ(DitherWritePalette(work, pal.p(), table.data(), 2), 0) << "more colours than computed";
  EXPECT_EQ(DitherWritePalette(work, pal.p(), nullptr, 1), 0);
  // A table that DitherComputePalette didn't fill must be recognised by its contents, since its
  // size is right.
  std::vector<BYTE> damaged(DITHER_TABLE_SIZE, 0x5A);
  EXPECT_EQ(DitherWritePalette(work, pal.p(), damaged.data(), 1), 0);
  DitherDestroyObject(obj);
  EXPECT_EQ(DitherLockObject(obj), nullptr) << "a destroyed object";
  // Both the handle and the old working address must be refused after the destroy, and a second
  // destroy or unlock must do nothing.
  EXPECT_EQ(DitherAddRowStatistics(buf, 2, work), 0);
  DitherDestroyObject(obj);
  DitherUnlockObject(obj);
  EXPECT_EQ(DitherLockObject(nullptr), nullptr);
}

TEST(RowDither, IndicesStayBelowThePaletteAndHalftonesAreTwoValued) {
  const Picture photo = testimg::PhotoLike(67, 23, 7);
  Picture grey{photo.w, photo.h, 1, {}};
  // The green channel serves as the grey picture.
  for (size_t i = 0; i < photo.px.size(); i += 3) grey.px.push_back(photo.px[i + 1]);
  HRASTER r = RasterLoad((TempDir() + "/none.ini").c_str(), "RasterC");  // 15 degrees: rotated
  // Palettes of 1 to 256 entries, each with an object whose lookup word keeps its lookup.
  const DWORD sizes[5] = {1, 2, 5, 16, 256};
  Pal pals[5];
  HDITHEROBJ objs[5];
  DWORD words[5];
  for (int k = 0; k < 5; ++k) {
    pals[k].p()->palVersion = 0x300;
    pals[k].p()->palNumEntries = WORD(sizes[k]);
    // The products wrap at 256, which scatters the colours so that the palette isn't a grey ramp
    // or a cube.
    for (DWORD i = 0; i < sizes[k]; ++i) pals[k].p()->palPalEntry[i] = {BYTE(i * 37), BYTE(i * 91), BYTE(255 - i), 0};
    objs[k] = DitherCreateObject();
    words[k] = *static_cast<uint32_t *>(DitherLockObject(objs[k]));
  }
  // Methods 0 to 21 are the full range; the support test has 22 refused. The raster r goes along
  // for those that work from a screen.
  for (int method = 0; method <= 21; ++method) {
    for (int k = 0; k < 5; ++k)  // palettes of n entries, for 256 colours
      for (auto &row : Dither(photo, 256, DWORD(method * 8 + 7), pals[k].p(), words[k], r))
        for (uint8_t v : row) ASSERT_LT(v, sizes[k]) << "method " << method;
    for (DWORD levels : {2u, 3u, 17u, 256u})
      for (auto &row : Dither(grey, levels, DWORD(method * 8), nullptr, 0, r))
        for (uint8_t v : row) ASSERT_LT(v, levels) << "method " << method;
    for (DWORD colours : {8u, 27u, 216u, 256u})
      for (auto &row : Dither(photo, colours, DWORD(method * 8 + 5)))
        for (uint8_t v : row) ASSERT_LT(v, colours >= 216 ? 216u : colours >= 27 ? 27u : 8u) << "method " << method;
    // Halftone screens: black stays 0, white non-zero, whatever the pattern.
    for (uint8_t v : {uint8_t(0), uint8_t(255)})
      for (auto &row : Dither(Constant(40, 9, v), 2, DWORD(method * 8), nullptr, 0, r))
        for (uint8_t o : row) ASSERT_EQ(o != 0, v == 255) << "method " << method;
  }
  RasterStore(&r, 0, nullptr, nullptr);
  for (HDITHEROBJ o : objs) DitherDestroyObject(o);
}

TEST(RowDither, DirectColourKeepsEachChannelOnItsLevels) {
  const Picture photo = testimg::PhotoLike(50, 10, 3);
  for (DWORD colours : {32768u, 65536u})
    for (DWORD method : {0u, 8u, 16u, 24u}) {
      // Kind 1 is direct colour: three bytes a pixel come out instead of an index, hence outBytes
      // 3.
      auto out = Dither(photo, colours, method | 1, nullptr, 0, nullptr, 3);
      for (auto &row : out)
        for (size_t i = 0; i < row.size(); ++i) {
          // 65536 colours are 5, 6 and 5 bits, so green, the middle byte, has 64 levels. With
          // 32768 each channel has 32.
          const int levels = (i % 3 == 1 && colours == 65536) ? 64 : 32;
          // Finds the nearest level of the byte, and the next line turns it back into a byte,
          // which must agree. With 32 levels, 33 gives level 4 and 33 again, while 34 also gives
          // level 4 and so fails.
          const int li = (row[i] * (levels - 1) + 127) / 255;
          ASSERT_EQ(row[i], (li * 255 * 2 + levels - 1) / (2 * (levels - 1))) << colours;
        }
    }
}

TEST(OptimizedPalette, FewColoursComeBackExactlyAndTheLookupWordIsShared) {
  // Eight pixels with six different colours; two of them differ by 1 in blue only, so a lookup
  // that merged near colours would show.
  Picture p{4, 2, 3, {10, 20, 30, 10, 20, 30, 11, 20, 30, 200, 0, 0, 0, 0, 0, 255, 255, 255, 1, 2, 3, 11, 20, 30}};
  Optimized o(p, 16);
  EXPECT_EQ(o.count, 6);
  Picture back = Expand(Dither(p, 16, 7, o.pal.p(), o.Word()), o.pal.p(), p.w);
  EXPECT_EQ(back.px, p.px) << "every colour is in the palette";
  // A new object restores its lookup from the kept table alone (ordinals 1, 2, 7).
  HDITHEROBJ again = DitherCreateObject();
  void *work = DitherLockObject(again);
  // A null palette is allowed: the call then just rebuilds the new object's lookup from the table,
  // without any rows counted.
  EXPECT_EQ(DitherWritePalette(work, nullptr, o.table.data(), o.count), 1);
  // Method 1 with kind 7, error diffusion on the palette. Each colour is met exactly, so there is
  // no error to carry and the picture must come back unchanged.
  Picture back2 = Expand(Dither(p, 16, 15, o.pal.p(), *static_cast<uint32_t *>(work)), o.pal.p(), p.w);
  EXPECT_EQ(back2.px, p.px);
  DitherUnlockObject(again);
  DitherDestroyObject(again);
}

// ---- Against ImageMagick -------------------------------------------------------------

class AgainstImageMagick : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP in SetUp keeps the test body from running, so the tests need no check of their
    // own.
    if (testimg::Tool().empty()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  }
  // Writes the source, converts it and reads the result back. The name must differ between calls
  // that share the folder; the file extension tells convert which format to write.
  static Picture Im(const Picture &src, const std::string &args, const std::string &name) {
    const std::string in = TempDir() + "/" + name + (src.channels == 3 ? ".ppm" : ".pgm");
    const std::string out = TempDir() + "/" + name + "-im" + (src.channels == 3 ? ".ppm" : ".pgm");
    Picture r;
    EXPECT_TRUE(testimg::WritePnm(in, src));
    EXPECT_TRUE(testimg::Convert(in, args, out)) << args;
    EXPECT_TRUE(testimg::ReadPnm(out, r)) << args;
    return r;
  }
  // Ours must be no worse than ImageMagick's by more than 5 % and a quarter level.
  static void NoWorse(double ours, double theirs, const char *what) {
    // At an ImageMagick error of 20 the limit is 21.25. The fixed quarter leaves some room where
    // the error is close to 0 and 5 % would be nothing.
    EXPECT_LE(ours, theirs * 1.05 + 0.25) << what << ": ours " << ours << ", ImageMagick " << theirs;
    // Recorded in the test report, so that both figures can be read there when the test passes
    // too.
    RecordProperty(what, std::to_string(ours) + " vs " + std::to_string(theirs));
  }
};

TEST_F(AgainstImageMagick, ErrorDiffusionAndOrderedDitherToTwoLevels) {
  const Picture grad = testimg::GreyGradient(256, 64);
  // A two-pixel picture holding black and white, which -remap takes as the palette, so both sides
  // dither to the same two levels.
  Picture bw{2, 1, 1, {0, 255}};
  ASSERT_TRUE(testimg::WritePnm(TempDir() + "/bw.pgm", bw));
  // Index 0 becomes black and any other white; MeanError then compares bytes with bytes.
  auto levels = [](std::vector<std::vector<uint8_t>> idx, int w) {
    Picture p{w, int(idx.size()), 1, {}};
    for (auto &row : idx)
      for (uint8_t v : row) p.px.push_back(v ? 255 : 0);
    return p;
  };
  const Picture fs = levels(Dither(grad, 2, DITHER_DIFFUSION), grad.w);
  const Picture imFs = Im(grad, "-dither FloydSteinberg -remap '" + TempDir() + "/bw.pgm'", "gradfs");
  NoWorse(testimg::MeanError(fs, grad), testimg::MeanError(imFs, grad), "FloydSteinberg gradient");
  // Mean level kept: the average of a dithered gradient stays that of the gradient.
  double sum = 0, sumSrc = 0;
  // The mean error alone can't show a picture that comes out too dark or too light overall, so the
  // averages are compared as well, to within one level of 255.
  for (size_t i = 0; i < fs.px.size(); ++i) sum += fs.px[i], sumSrc += grad.px[i];
  EXPECT_NEAR(sum / fs.px.size(), sumSrc / grad.px.size(), 1.0);

  const Picture bayer = levels(Dither(grad, 2, DITHER_BAYER), grad.w);
  const Picture imBayer = Im(grad, "-ordered-dither o8x8", "gradbayer");
  NoWorse(testimg::MeanError(bayer, grad), testimg::MeanError(imBayer, grad), "o8x8 gradient");

  // Photo-like colour image onto the 6 x 6 x 6 cube, both ways.
  const Picture photo = testimg::PhotoLike(192, 128);
  Picture cube{216, 1, 3, {}};
  // All 216 colours with steps of 51 per channel. Their order has no effect, as -remap uses them
  // as a set of colours.
  for (int k = 0; k < 216; ++k) cube.px.insert(cube.px.end(), {BYTE(51 * (k / 36)), BYTE(51 * (k / 6 % 6)), BYTE(51 * (k % 6))});
  ASSERT_TRUE(testimg::WritePnm(TempDir() + "/cube.ppm", cube));
  Pal pal;
  // The first Dither fills the empty palette. Arguments are evaluated before Expand runs, so it
  // reads the finished entries.
  const Picture ours = Expand(Dither(photo, 216, 8 | 5, pal.p()), pal.p(), photo.w);
  const Picture im = Im(photo, "-dither FloydSteinberg -remap '" + TempDir() + "/cube.ppm'", "photocube");
  NoWorse(testimg::MeanError(ours, photo), testimg::MeanError(im, photo), "FloydSteinberg photo on the cube");
  const Picture oursOrd = Expand(Dither(photo, 216, 16 | 5, pal.p()), pal.p(), photo.w);
  // The 6 asks for six levels a channel, the same cube as ours.
  const Picture imOrd = Im(photo, "-ordered-dither o8x8,6", "photoo8");
  NoWorse(testimg::MeanError(oursOrd, photo), testimg::MeanError(imOrd, photo), "o8x8 photo on the cube");
}

TEST_F(AgainstImageMagick, OptimizedPaletteOf256Colours) {
  const Picture photo = testimg::PhotoLike(256, 160, 11);
  Optimized o(photo, 256);
  // With few colours found, the comparison would say little about a full palette, so the count is
  // checked first.
  ASSERT_GT(o.count, 200);
  const Picture plain = Expand(Dither(photo, 256, 7, o.pal.p(), o.Word()), o.pal.p(), photo.w);
  // +dither switches dithering off, to match our method 0.
  const Picture imPlain = Im(photo, "+dither -colors 256", "photo256");
  NoWorse(testimg::MeanError(plain, photo), testimg::MeanError(imPlain, photo), "palette without dithering");
  // Uses the same palette and lookup as above; 15 is error diffusion (8) on a palette (7).
  const Picture fs = Expand(Dither(photo, 256, 15, o.pal.p(), o.Word()), o.pal.p(), photo.w);
  const Picture imFs = Im(photo, "-dither FloydSteinberg -colors 256", "photo256fs");
  NoWorse(testimg::MeanError(fs, photo), testimg::MeanError(imFs, photo), "palette with FloydSteinberg");
}

// ---- Rasters in the settings file ------------------------------------------------------

TEST(Rasters, StoredRasterReadsBackIdentically) {
  const std::string ini = TempDir() + "/rt.ini";
  HRASTER r = RasterLoad(ini.c_str(), "RasterK");
  ASSERT_NE(r, nullptr) << "a raster never stored is the default one";
  HDC dc = CreateCompatibleDC(nullptr);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
  double angle = 0, lpi = 0;
  ASSERT_EQ(RasterGetScreen(r, dc, &angle, &lpi), 1);
  EXPECT_DOUBLE_EQ(angle, 45.0);
  // The default cell is 8 pixels, so the screen frequency is the device resolution over 8: 12
  // lines an inch at 96 dpi.
  EXPECT_DOUBLE_EQ(lpi, dpi / 8.0);

  // Edited (cell 12, 22.5 degrees, a custom matrix), stored, loaded: the same screen and
  // the same halftone.
  LvDriverFlushInput();
  LvDriverKeyCombo(VK_MENU, 'S');
  LvDriverType("12");
  LvDriverKeyCombo(VK_MENU, 'A');
  LvDriverType("22.5");
  LvDriverKeyCombo(VK_MENU, 'M');
  // The \r ends a matrix row, which makes this 2 x 2.
  LvDriverType("3 1\r2 0");
  LvDriverKeyCombo(VK_MENU, 'O');
  EXPECT_EQ(RasterEdit(nullptr, DITHER_CUSTOM, 600, 600, r), IDOK);
  ASSERT_EQ(RasterGetScreen(r, dc, &angle, &lpi), 1);
  EXPECT_DOUBLE_EQ(angle, 22.5);
  EXPECT_DOUBLE_EQ(lpi, dpi / 12.0);
  const Picture ramp = testimg::GreyGradient(97, 31);
  // Both halftones are taken now because storing releases r. They cover the matrix, which
  // RasterGetScreen doesn't report.
  auto before = Dither(ramp, 2, DITHER_CUSTOM, nullptr, 0, r);
  auto beforeFat = Dither(ramp, 2, 24, nullptr, 0, r);
  // Keeps the old handle value, as RasterStore clears r, to show that the library refuses it after
  // the release.
  HRASTER copy = r;
  EXPECT_EQ(RasterStore(&r, 1, ini.c_str(), "RasterK"), 1);
  EXPECT_EQ(r, nullptr) << "the handle is cleared";
  EXPECT_EQ(RasterGetScreen(copy, dc, &angle, &lpi), 0) << "a released raster is refused";
  HRASTER back = RasterLoad(ini.c_str(), "RasterK");
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(RasterGetScreen(back, dc, &angle, &lpi), 1);
  EXPECT_DOUBLE_EQ(angle, 22.5);
  // Equal halftones prove that angle, cell and matrix all survived the file; the numbers from
  // RasterGetScreen alone wouldn't cover the matrix.
  EXPECT_EQ(Dither(ramp, 2, DITHER_CUSTOM, nullptr, 0, back), before);
  EXPECT_EQ(Dither(ramp, 2, 24, nullptr, 0, back), beforeFat);

  // Cancel leaves it as it was.
  LvDriverKeyCombo(VK_MENU, 'S');
  LvDriverType("40");
  LvDriverKeyPress(VK_ESCAPE);
  EXPECT_EQ(RasterEdit(nullptr, 24, 600, 600, back), IDCANCEL);
  ASSERT_EQ(RasterGetScreen(back, dc, &angle, &lpi), 1);
  // Still 12: the 40 typed before Escape was dropped.
  EXPECT_DOUBLE_EQ(lpi, dpi / 12.0);
  EXPECT_EQ(RasterEdit(nullptr, 24, 600, 600, nullptr), 0);
  EXPECT_EQ(RasterGetScreen(nullptr, dc, &angle, &lpi), 0);
  EXPECT_EQ(RasterStore(&back, 0, nullptr, nullptr), 1);
  DeleteDC(dc);
}

TEST(Rasters, EditorClampsAndRefusesABadMatrix) {
  HRASTER r = RasterLoad((TempDir() + "/none.ini").c_str(), "RasterP");
  HDC dc = CreateCompatibleDC(nullptr);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
  double angle = 0, lpi = 0;
  // Cell 500 is clamped to 64, angle 190 wraps to 10; a matrix of 2 rows of 3 is refused
  // with a message, then corrected.
  LvClearMessageBoxes();
  LvDriverKeyCombo(VK_MENU, 'S');
  LvDriverType("500");
  LvDriverKeyCombo(VK_MENU, 'A');
  LvDriverType("190");
  LvDriverKeyCombo(VK_MENU, 'M');
  LvDriverType("0 1 2\r3 0 1");
  LvDriverKeyPress(VK_RETURN);  // a new line in the matrix
  // This OK is refused with a message, and the dialog stays open for the keys that follow.
  LvDriverKeyCombo(VK_MENU, 'O');
  // Typed without another Alt+M, so it relies on the refused OK leaving the matrix field ready to
  // be overtyped.
  LvDriverType("0 1\r2 3");
  LvDriverKeyCombo(VK_MENU, 'O');
  EXPECT_EQ(RasterEdit(nullptr, DITHER_CUSTOM, 300, 300, r), IDOK);
  // Exactly one message: the clamped cell and the wrapped angle are corrected silently.
  EXPECT_EQ(LvGetMessageBoxCount(), 1);
  ASSERT_EQ(RasterGetScreen(r, dc, &angle, &lpi), 1);
  EXPECT_DOUBLE_EQ(angle, 10.0);
  EXPECT_DOUBLE_EQ(lpi, dpi / 64.0);
  // Bayer keeps the angle and takes cells up to 16.
  LvDriverKeyCombo(VK_MENU, 'S');
  LvDriverType("99");
  // Return acts as OK here, since the focus is in the cell size and not in the matrix.
  LvDriverKeyPress(VK_RETURN);
  EXPECT_EQ(RasterEdit(nullptr, DITHER_BAYER, 300, 300, r), IDOK);
  ASSERT_EQ(RasterGetScreen(r, dc, &angle, &lpi), 1);
  EXPECT_DOUBLE_EQ(angle, 10.0);
  // 99 came down to 16, the Bayer limit, where the custom matrix above allowed 64.
  EXPECT_DOUBLE_EQ(lpi, dpi / 16.0);
  RasterStore(&r, 0, nullptr, nullptr);
  DeleteDC(dc);
}

TEST(Rasters, EditorShowsTheKindAndTheFrequencyAsTheCellChanges) {
  // The dialog procedure is run directly in a modeless dialog, so that its controls can be read
  // while it is open.
  dither::EditState st{};
  dither::DefaultCustomMatrix(st.work);
  st.work.cellSize = 8;
  const struct {
    int kind;
    const char *caption;
    bool angle, matrix;
  } cases[] = {{DITHER_BAYER, "Raster: Bayer", false, false},
               {152, "Raster: Helix", true, false},
               {DITHER_CUSTOM, "Raster: Custom", true, true}};
  for (auto &c : cases) {
    // The resolutions differ so that the text shows which one counts: 600 / 8 = 75 lines an inch,
    // while 300 would give 37.5.
    st.kind = c.kind, st.resX = 600, st.resY = 300;
    HWND d = CreateDialogParamA(dither::Module(), MAKEINTRESOURCE(100), nullptr, dither::RasterEditProc, LPARAM(&st));
    ASSERT_NE(d, nullptr);
    char buf[128];
    GetDlgItemTextA(d, 1000, buf, sizeof buf);
    EXPECT_STREQ(buf, c.caption);
    GetDlgItemTextA(d, 1003, buf, sizeof buf);
    EXPECT_STREQ(buf, "75.0 lpi at 600 x 300 dpi");
    EXPECT_EQ(IsWindowEnabled(GetDlgItem(d, 1002)) != 0, c.angle) << c.caption;
    EXPECT_EQ(IsWindowEnabled(GetDlgItem(d, 1004)) != 0, c.matrix) << c.caption;
    // Setting the text notifies the dialog as typing does, and 600 / 12 = 50. The value must stay
    // out of st.work: the steps and cases that follow expect the stored 8 again.
    SetDlgItemTextA(d, 1001, "12");
    GetDlgItemTextA(d, 1003, buf, sizeof buf);
    EXPECT_STREQ(buf, "50.0 lpi at 600 x 300 dpi") << "follows the cell size as it is typed";
    SetDlgItemTextA(d, 1001, "x");
    GetDlgItemTextA(d, 1003, buf, sizeof buf);
    EXPECT_STREQ(buf, "75.0 lpi at 600 x 300 dpi") << "no number: the stored cell";
    // Destroyed without OK, so st.work goes unchanged into the next case.
    DestroyWindow(d);
  }
}

TEST(Rasters, CutOrOutOfRangeEntriesGiveNoRaster) {
  // The cell may be 2 to 64 and must be a plain number. The matrix needs a square number of
  // entries above one, and 00010204 fails because four places take ranks 0 to 3. A null field is
  // left out of the file.
  const struct {
    const char *cell, *angle, *matrix;
  } bad[] = {{"1", "0", "00010203"},     {"65", "0", "00010203"}, {"8", "1800", "00010203"}, {"8", "-1", "00010203"},
             {"8x", "0", "00010203"},    {"", "0", "00010203"},   {"8", "0", "000102"},      {"8", "0", "00010204"},
             {"8", "0", "0001020G"},     {"8", "0", nullptr},     {nullptr, "0", "00010203"}, {"8", "0", "00"}};
  int i = 0;
  for (auto &b : bad) {
    // A new file for each case, so an entry left out can't be supplied by an earlier one.
    const std::string ini = TempDir() + "/bad" + std::to_string(i++) + ".ini";
    if (b.cell) WritePrivateProfileStringA("R", "CellSize", b.cell, ini.c_str());
    if (b.angle) WritePrivateProfileStringA("R", "Angle", b.angle, ini.c_str());
    if (b.matrix) WritePrivateProfileStringA("R", "Matrix", b.matrix, ini.c_str());
    EXPECT_EQ(RasterLoad(ini.c_str(), "R"), nullptr) << (b.cell ? b.cell : "-") << " " << (b.angle ? b.angle : "-") << " "
                                                     << (b.matrix ? b.matrix : "-");
  }
  EXPECT_EQ(RasterLoad(nullptr, "R"), nullptr);
  EXPECT_EQ(RasterLoad("x.ini", nullptr), nullptr);
  HRASTER none = nullptr;
  // A null handle and a null pointer to one both report failure, even when storing is asked for.
  EXPECT_EQ(RasterStore(&none, 1, "x.ini", "R"), 0);
  EXPECT_EQ(RasterStore(nullptr, 1, "x.ini", "R"), 0);
}
