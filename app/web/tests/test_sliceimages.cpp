// Slice image files: the common format or each slice's own, the values handed to the
// writers (out-of-range ones held to the defaults), crops of the composite, clipping,
// the shared palette built once, Esc in the progress window.
#include "webtest.h"

namespace {

// Owns the rows that BuildSliceTable allocates and gives them back through FreeSliceTable, so it
// is passed by reference: a copy would free the same rows twice. The table is taken once from the
// document's slices, so SetSlices has to come before it.
struct ImageTable {
  std::vector<CSliceRow *> rows;
  std::vector<LONG> columns;
  explicit ImageTable(webtest::StandInDoc &doc) { BuildSliceTable(&doc.Slices(), rows, columns); }
  ~ImageTable() { FreeSliceTable(rows); }
};

// Answers each question about an existing file with "overwrite", so a second call in the same
// folder needs no user. The answer is a global hook, taken out again once the names are made.
std::vector<CString> Paths(const ImageTable &t, const webtest::TempFolder &tmp) {
  std::vector<CString> paths;
  SetSliceSaveQuestion([](LPCSTR, BOOL *) { return int(SLICEWARN_OVERWRITE); });
  NameSliceFiles("Doc", tmp.path().c_str(), t.rows, paths);
  SetSliceSaveQuestion(nullptr);
  return paths;
}

// The pixels of a written stand-in file equal the composite's crop (rows from the bottom).
::testing::AssertionResult IsCrop(const std::string &path, RECT r) {
  std::string f = webtest::ReadFile(path);
  int w = 0, h = 0, n = 0;
  // %n stores how many characters were consumed and is not counted in sscanf's result, so 2 means
  // that both sizes were read.
  if (sscanf(f.c_str(), "P6\n%d %d\n255\n%n", &w, &h, &n) != 2 || w != r.right - r.left || h != r.bottom - r.top)
    return ::testing::AssertionFailure() << path << " is " << w << "x" << h;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(f.data()) + n;
  for (int row = 0; row < h; ++row) {
    // For the crop {15, 12, 40, 30} the file's row 0 is y = 29 and its last row, 17, is y = 12.
    int y = r.bottom - 1 - row;  // the file's first row is the top
    // Red holds x, green y and blue x ^ y, so a crop shifted by a single pixel already differs.
    for (int x = r.left; x < r.right; ++x, p += 3)
      if (p[0] != BYTE(x) || p[1] != BYTE(y) || p[2] != BYTE(x ^ y))
        return ::testing::AssertionFailure() << path << " differs at " << x << "," << y;
  }
  return ::testing::AssertionSuccess();
}

// g_steps runs on across the files of one call. The step hook compares it with g_stopAfter after
// counting up, so -1 never stops a run. g_opened and g_closed are not reset between calls.
int g_steps = 0, g_stopAfter = -1, g_opened = 0, g_closed = 0;

}  // namespace

TEST(WebSliceImages, CommonFormatSharesOnePaletteAndCutsCrops) {
  webtest::StandInWriterScope w;
  webtest::TempFolder tmp;
  tmp.Set("SLICE OPTIONS", "gifColDepth", 7);    // not a GIF depth: 8
  tmp.Set("SLICE OPTIONS", "gifColTrans", 300);  // beyond the palette: none
  webtest::StandInDoc doc(40, 30);
  // Row 0 is the bottom, so {15, 12, 40, 30} is the upper right slice and comes second, before the
  // one below it. The areas 450 + 450 + 300 fill the 40 x 30 image.
  doc.SetSlices({{0, 0, 15, 30}, {15, 12, 40, 30}, {15, 0, 40, 12}});
  ZkWA2000::WA *comp = doc.GetMergedWA();
  ImageTable t(doc);
  std::vector<CString> paths = Paths(t, tmp);
  std::vector<CString> failed;
  ASSERT_TRUE(WriteSliceImages(comp, t.rows, paths, &failed));
  EXPECT_TRUE(failed.empty());
  // One palette is built and destroyed for the whole run, while each of the three crops is reduced
  // to it separately.
  EXPECT_EQ(w.log.palettes, 1);
  EXPECT_EQ(w.log.destroyed, 1);
  EXPECT_EQ(w.log.reductions, 3);
  ASSERT_EQ(w.log.calls.size(), 3u);
  for (auto &c : w.log.calls) {
    EXPECT_EQ(c.kind, "gif");
    EXPECT_EQ(c.transparent, -1);
  }
  EXPECT_TRUE(IsCrop(tmp / "_01.gif", RECT{0, 0, 15, 30}));
  EXPECT_TRUE(IsCrop(tmp / "_02.gif", RECT{15, 12, 40, 30}));
  EXPECT_TRUE(IsCrop(tmp / "_03.gif", RECT{15, 0, 40, 12}));
  // Against the composite cut by ImageMagick: the same pixels.
  std::string ppm = tmp / "comp.ppm";
  ASSERT_TRUE(webtest::WritePpm(ppm.c_str(), comp));
  std::string out;
  // ImageMagick counts rows from the top: the slice from y = 12 to 30 is 18 high and starts 30 -
  // 30 = 0 rows down. compare exits with 0 only if the images match.
  EXPECT_EQ(webtest::Run("compare -metric AE '" + ppm + "[25x18+15+0]' 'ppm:" + (tmp / "_02.gif") +
                             "' null: 2>&1",
                         &out),
            0)
      << out;
  comp->Release();
}

TEST(WebSliceImages, CommonJpegNeedsNoPalette) {
  webtest::StandInWriterScope w;
  webtest::TempFolder tmp;
  tmp.Set("SLICE OPTIONS", "format", "JPG");
  // A quality beyond the range goes to its nearer end, here 100; the -5 in the next test becomes
  // 0.
  tmp.Set("SLICE OPTIONS", "jpgQuality", 150);
  tmp.Set("SLICE OPTIONS", "jpgProgress", 0);
  // Without SetSlices the document has one slice over the whole image, hence the single file.
  webtest::StandInDoc doc(20, 10);
  ZkWA2000::WA *comp = doc.GetMergedWA();
  ImageTable t(doc);
  ASSERT_TRUE(WriteSliceImages(comp, t.rows, Paths(t, tmp)));
  EXPECT_EQ(w.log.palettes, 0);
  EXPECT_EQ(w.log.reductions, 0);
  ASSERT_EQ(w.log.calls.size(), 1u);
  EXPECT_EQ(w.log.calls[0].kind, "jpg");
  EXPECT_EQ(w.log.calls[0].quality, 100);
  EXPECT_EQ(w.log.calls[0].progressive, 0);
  EXPECT_EQ(w.log.calls[0].optimize, 1);
  EXPECT_TRUE(IsCrop(tmp / "_01.jpg", RECT{0, 0, 20, 10}));
  comp->Release();
}

TEST(WebSliceImages, EachSliceWithItsOwnRecord) {
  webtest::StandInWriterScope w;
  webtest::TempFolder tmp;
  // With "whole" at 0 each slice's own fields decide the format, and no common palette is built.
  tmp.Set("SLICE OPTIONS", "whole", 0);
  webtest::StandInDoc doc(40, 10);
  doc.SetSlices({{0, 0, 10, 10}, {10, 0, 20, 10}, {20, 0, 30, 10}, {30, 0, 40, 10}});
  CSliceData *gif = doc.Slice(0), *png = doc.Slice(1), *jpg = doc.Slice(2), *bad = doc.Slice(3);
  gif->gifColorDepth = 4;
  // 4 bits give 16 colours, so 15 is the last valid index and is passed on unchanged.
  gif->gifTransparentIndex = 15;
  png->format = "png";
  png->pngColorDepth = 24;
  png->pngTransparentIndex = 3;
  png->options = OPT_PNG_INTERLACE;
  jpg->format = "jpg";
  jpg->jpegQuality = -5;
  // The options are a set of flags: leaving out the progressive one is what makes the writer
  // receive 0 for it.
  jpg->options = OPT_JPG_OPTIMIZE;
  bad->format = "png";
  bad->pngColorDepth = 12;          // not a PNG depth: 8
  bad->pngTransparentIndex = 4000;  // beyond the palette: none
  ZkWA2000::WA *comp = doc.GetMergedWA();
  ImageTable t(doc);
  ASSERT_TRUE(WriteSliceImages(comp, t.rows, Paths(t, tmp)));
  EXPECT_EQ(w.log.palettes, 0);
  ASSERT_EQ(w.log.calls.size(), 4u);
  const auto &c = w.log.calls;
  EXPECT_EQ(c[0].kind, "gif");
  EXPECT_EQ(c[0].transparent, 15);
  EXPECT_EQ(c[1].kind, "png");
  EXPECT_EQ(c[1].depth, 24);
  EXPECT_EQ(c[1].transparent, 3);
  EXPECT_EQ(c[1].interlace, 1);
  EXPECT_EQ(c[2].kind, "jpg");
  EXPECT_EQ(c[2].quality, 0);
  EXPECT_EQ(c[2].progressive, 0);
  EXPECT_EQ(c[2].optimize, 1);
  EXPECT_EQ(c[3].depth, 8);
  EXPECT_EQ(c[3].transparent, -1);
  EXPECT_EQ(c[3].interlace, 0);
  comp->Release();
}

TEST(WebSliceImages, FailuresSkipsAndEsc) {
  webtest::StandInWriterScope w;
  webtest::TempFolder tmp;
  webtest::StandInDoc doc(40, 10);
  doc.SetSlices({{0, 0, 10, 10}, {10, 0, 20, 10}, {20, 0, 30, 10}, {30, 0, 40, 10}});
  ZkWA2000::WA *comp = doc.GetMergedWA();
  ImageTable t(doc);
  std::vector<CString> paths = Paths(t, tmp);
  paths[1] += "##skip";
  w.log.failPaths = {paths[2].str()};
  std::vector<CString> failed;
  // A file that fails is only listed: the result stays true and the fourth slice is still written.
  // The failing call is logged too, which makes three.
  ASSERT_TRUE(WriteSliceImages(comp, t.rows, paths, &failed));
  EXPECT_EQ(w.log.calls.size(), 3u);  // the skipped one passed over
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0], paths[2]);

  // Esc in the progress window: the file being written is finished, no further one.
  LvWebSite site;
  site.progressOpen = [](UINT id) { g_opened += id == 71; };
  site.progressClose = [] { ++g_closed; };
  // Only step 15 itself answers 0 and the steps after it answer 1 again, so the stop has to be
  // remembered until the file is done.
  site.progressStep = [](int, int) { return ++g_steps == g_stopAfter ? 0 : 1; };
  SetWebSite(site);
  WebWriters writers = GetWebWriters();
  // Ignores the result of Step and goes through all its rows, as a writer that finishes its file
  // would. Each slice has 10 rows, so step 15 is row 5 of the second file.
  writers.writeGIF = [](LPCSTR path, ZkWA2000::WA *wa, PALETTEENTRY *, int, CProgress *p) -> int {
    webtest::Record("gif", path, wa, 0, 0, 0, 0, 0, 0);
    for (int row = 0; row < wa->GetH(); ++row) p->Step(row + 1, wa->GetH());
    return 1;
  };
  SetWebWriters(writers);
  w.log.calls.clear();
  g_steps = 0;
  g_stopAfter = 15;  // in the second file
  // Stopping by Esc still counts as success; only the number of calls shows that two slices were
  // left out.
  ASSERT_TRUE(WriteSliceImages(comp, t.rows, Paths(t, tmp)));
  EXPECT_EQ(w.log.calls.size(), 2u);
  EXPECT_EQ(g_opened, 1);
  EXPECT_EQ(g_closed, 1);

  // A common palette that cannot be built: nothing written, no window.
  writers.buildPalette = [](ZkWA2000::WA *, int, int, void **, PALETTEENTRY *) { return 0; };
  SetWebWriters(writers);
  w.log.calls.clear();
  EXPECT_FALSE(WriteSliceImages(comp, t.rows, Paths(t, tmp)));
  EXPECT_TRUE(w.log.calls.empty());
  // Still 1 from the run before, so the palette is tried before the progress window opens.
  EXPECT_EQ(g_opened, 1);
  // Puts the empty site back, so that later tests do not run these counting hooks.
  SetWebSite(LvWebSite());
  comp->Release();
}
