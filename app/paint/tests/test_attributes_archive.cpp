// The brush archive of the "Paint Attributes" window, the shape and paper lists and their
// files, in a temporary program folder.
#include <gtest/gtest.h>

#include <paintattr.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Prefers the fixed system path when it is executable there, and otherwise leaves the bare name
// for the shell to find through PATH.
const char *ArPython() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

// readlink writes no terminating zero, so the string is built from the returned length. A failure
// (-1) gives an empty path, and substr with npos then returns an empty folder. The result has no
// trailing slash.
std::string ArBinFolder() {
  char buf[4096] = {};
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string p(buf, n > 0 ? size_t(n) : 0);
  return p.substr(0, p.rfind('/'));
}

// A file that can't be opened yields an empty vector, not an error, so a caller has to check for
// emptiness itself.
std::vector<BYTE> ArRead(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<BYTE>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Truncation matters: the damaged archives are shorter than the one they replace, and no old bytes
// may remain behind them. The folder must already exist.
void ArWrite(const std::string &path, const std::vector<BYTE> &bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// Collects standard output only and drops the exit status; a command that fails shows up as
// missing text in the caller's checks.
std::string ArRun(const std::string &cmd) {
  std::string out;
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// A temporary program folder with its "brush" folder; the window's archive lives in it.
class BrushArchive : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char tmpl[] = "/tmp/lvbrsXXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    dir = tmpl;
    PaintSetProgramDir(dir.c_str());
    // The folder is made up front because Touch opens files through ofstream, which creates no
    // folders.
    std::system(("mkdir -p " + dir + "/brush").c_str());
    archive = dir + "/lvex50.BRS";
  }
  void TearDown() override {
    PaintSetProgramDir(nullptr);
    std::system(("rm -rf " + dir).c_str());
  }
  // Two bytes are enough to make the file exist, which is what the list checks depend on; the
  // content is no complete bitmap.
  void Touch(const char *relative) { ArWrite(dir + "/brush/" + relative, {'B', 'M'}); }
  // Leaves index alone: the caller sets it once the item has its place in a list.
  FMItem *Item(const char *file, const char *name) {
    auto *it = new FMItem;
    it->file = file;
    it->name = name;
    return it;
  }
  // A window with two shapes, three papers and presets on several pages.
  void Fill(CPaintAttributes &w) {
    // The files must exist before an archive is read back, since reading drops shapes whose file
    // is gone and the counts of 2 and 3 would fail.
    Touch("brush0.bmp");
    Touch("brush1.bmp");
    Touch("paper0.bmp");
    Touch("paper1.bmp");
    Touch("paper2.bmp");
    for (auto [f, n] : {std::pair{"brush\\brush0.bmp", "Leaf"}, std::pair{"brush\\brush1.bmp", "Star"}}) {
      w.m_shapes.m_items.push_back(Item(f, n));
      // The index is the zero-based position: after the first push the size is 1 and the index 0,
      // after the second 1.
      w.m_shapes.m_items.back()->index = int(w.m_shapes.m_items.size()) - 1;
    }
    for (auto [f, n] : {std::pair{"brush\\paper0.bmp", "Rough"}, std::pair{"brush\\paper1.bmp", "Canvas"},
                        std::pair{"brush\\paper2.bmp", "Fine"}}) {
      w.m_papers.m_items.push_back(Item(f, n));
      w.m_papers.m_items.back()->index = int(w.m_papers.m_items.size()) - 1;
    }
    auto *a = new PB_PREDEFITEM;
    a->name = "Soft 2";
    a->shape = 7, a->size = 40, a->paper = 1, a->opacity = 60, a->mode = 7;
    a->hueVariation = 10, a->angle = 45, a->logic = 3, a->edgeLevel = 2;
    // The two bytes differ, so a swapped or shortened value would show; the decoder must print it
    // as 4660.
    a->edgePixels[3] = 0x1234;
    w.m_brushPage.m_presets.push_back(a);
    // a name long enough for the 0xFF and 16-bit length form
    auto *b = new PB_PREDEFITEM;
    b->name = std::string(300, 'x').c_str();
    w.m_brushPage.m_presets.push_back(b);
    // These are the page's current settings, stored apart from its presets; the round trip checks
    // that the opacity of 77 returns.
    w.m_brushPage.m_nSize = 5, w.m_brushPage.m_nOpacity = 77, w.m_brushPage.m_nMode = 8;
    w.m_brushPage.m_edge.pixels[0] = 199;
    auto *s = new STAMP_PREDEFITEM;
    s->name = "Dots";
    s->file = "brush\\dots.lvd";
    s->gap = 12;
    w.m_stampPage.m_presets.push_back(s);
    w.m_stampPage.stampFile = "brush\\flowers.lvd";
    auto *r = new RECT_PREDEFITEM;
    r->name = "Frame";
    // A negative number shows whether the sign survives writing and decoding.
    r->extra = -5;
    w.m_ellipsePage.m_presets.push_back(r);
    w.m_ellipsePage.m_nStyle = 2;
    w.m_eraserPage.action = 4;
    w.m_waterPage.strength = 3;
    w.m_waterPage.customWidth = 50;
  }
  std::string dir, archive;
};

}  // namespace

// Only a dot after the last separator starts an extension. Cutting "/opt/lv.5/bin/lvex50" at its
// last dot would give "/opt/lv.BRS" and lose the folder. A name without an extension gets one
// appended, even an empty name.
TEST(BrushArchivePath, ReplacesOnlyAnExtensionOfTheFileName) {
  const struct {
    const char *program, *archive;
  } cases[] = {{"/opt/lv/bin/lvex50", "/opt/lv/bin/lvex50.BRS"},
               {"/opt/lv.5/bin/lvex50", "/opt/lv.5/bin/lvex50.BRS"},
               {"/opt/lv/bin/lvex50.exe", "/opt/lv/bin/lvex50.BRS"},
               {"C:\\LV\\LVEX50.EXE", "C:\\LV\\LVEX50.BRS"},
               {"", ".BRS"}};
  for (const auto &c : cases) EXPECT_EQ(BrushArchivePath(c.program), c.archive) << c.program;
}

// Writes a filled window, reads the file into a fresh one, writes that again and compares the
// bytes. A field that is lost or altered on reading changes the second file, even if no
// expectation below names it.
TEST_F(BrushArchive, RoundTripIsByteExactAndTheIndependentReaderAgrees) {
  {
    // Each window lives in its own block, so the file alone carries the data from one to the next.
    CPaintAttributes w;
    w.m_strArchivePath = archive;
    Fill(w);
    UINT reason = 0;
    ASSERT_TRUE(w.WriteArchive(&reason)) << reason;
  }
  const std::vector<BYTE> first = ArRead(archive);
  ASSERT_FALSE(first.empty());
  EXPECT_NE(access((archive + ".new").c_str(), F_OK), 0) << "no temporary file left behind";
  {
    CPaintAttributes w;
    w.m_strArchivePath = archive;
    CString error;
    ASSERT_TRUE(w.ReadArchive(&error)) << error.GetString();
    EXPECT_EQ(w.m_shapes.GetCount(), 2);
    EXPECT_EQ(w.m_papers.GetCount(), 3);
    ASSERT_EQ(w.m_brushPage.m_presets.size(), 2u);
    EXPECT_EQ(w.m_brushPage.m_presets[1]->index, 1);
    // A length squeezed into one byte would come back as 300 - 256 = 44.
    EXPECT_EQ(w.m_brushPage.m_presets[1]->name.GetLength(), 300);
    EXPECT_EQ(w.m_brushPage.m_nOpacity, 77);
    EXPECT_EQ(w.m_eraserPage.action, 4);
    EXPECT_EQ(w.m_ellipsePage.m_nStyle, 2);
    ASSERT_TRUE(w.WriteArchive());
  }
  EXPECT_EQ(ArRead(archive), first);

  // the reader written from the archive's description reads ours
  if (std::system((std::string(ArPython()) + " -c 'import json' >/dev/null 2>&1").c_str()) != 0) GTEST_SKIP();
  // The decoder script is expected beside the test executable, so the folder comes from the
  // running program and not from the working directory.
  const std::string json = ArRun(std::string(ArPython()) + " " + ArBinFolder() + "/brsdecode.py " + archive);
  // Fragments are matched as plain text, so the key order and spacing of the JSON count. Four
  // backslashes here are two in the JSON text and one in the stored file name.
  const struct {
    const char *fragment;
  } expected[] = {
      {"\"rest\": 0"},
      {"{\"file\": \"brush\\\\brush1.bmp\", \"name\": \"Star\"}"},
      {"{\"file\": \"brush\\\\paper2.bmp\", \"name\": \"Fine\"}"},
      {"\"edgePercents\": [0, 5, 20, 35], \"edgePixels\": [0, 5, 10, 4660], \"edgeRandom\": 0"},
      {"\"name\": \"Soft 2\", \"opacity\": 60, \"paper\": 1"},
      {"\"action\": 4"},
      {"\"extra\": -5"},
      {"\"file\": \"brush\\\\dots.lvd\", \"gap\": 12"},
      {"\"file\": \"brush\\\\flowers.lvd\", \"gap\": 50"},
      {"\"customWidth\": 50, \"mode\": 0, \"stdIndex\": 0, \"strength\": 3"},
      {"\"page\": \"stamp\""},
  };
  for (const auto &e : expected) EXPECT_NE(json.find(e.fragment), std::string::npos) << e.fragment << "\n" << json;
}

// An archive that ends between two page blocks is valid and leaves later pages at their defaults;
// one that ends inside a block fails, yet keeps the blocks already read.
TEST_F(BrushArchive, AShortArchiveLeavesTheRemainingPagesAndADamagedOneKeepsWhatCameBefore) {
  {
    CPaintAttributes w;
    w.m_strArchivePath = archive;
    Fill(w);
    ASSERT_TRUE(w.WriteArchive());
  }
  std::vector<BYTE> whole = ArRead(archive);
  // the lists and the first two page blocks: find the end of the paint brush's block by
  // writing a window with only those
  std::vector<BYTE> shortFile;
  {
    CPaintAttributes w;
    w.m_strArchivePath = archive;
    ASSERT_TRUE(w.ReadArchive());
    CMemFile mem;
    {
      // CArchive buffers its output and flushes it when destroyed, so the length of mem is taken
      // only after this block closes.
      CArchive ar(&mem, CArchive::store);
      // The order has to match the file: shapes, papers, eraser, brush. The byte count is used as
      // an offset into the real archive, and another order would cut it in the wrong place.
      w.m_shapes.Serialize(ar);
      w.m_papers.Serialize(ar);
      w.m_eraserPage.SerializePresets(ar);
      w.m_brushPage.SerializePresets(ar);
    }
    ULONGLONG n = mem.GetLength();
    shortFile.assign(whole.begin(), whole.begin() + long(n));
  }
  ArWrite(archive, shortFile);
  {
    CPaintAttributes w;
    w.m_strArchivePath = archive;
    w.m_stampPage.m_presets.push_back(new STAMP_PREDEFITEM);  // held before: emptied by the read
    CString error;
    EXPECT_TRUE(w.ReadArchive(&error));
    EXPECT_EQ(w.m_brushPage.m_presets.size(), 2u);
    EXPECT_TRUE(w.m_stampPage.m_presets.empty());
    EXPECT_TRUE(w.m_ellipsePage.m_presets.empty());
    // Fill stored 2 here, so 0 shows that the ellipse page was not reached.
    EXPECT_EQ(w.m_ellipsePage.m_nStyle, 0);
  }
  // cut inside the third block: the first two survive, the reading reports the damage
  std::vector<BYTE> cut(whole.begin(), whole.begin() + long(shortFile.size() + 7));
  // Seven bytes follow the last complete block, which puts the end of the file within a record
  // instead of on a boundary.
  ArWrite(archive, cut);
  {
    CPaintAttributes w;
    w.m_strArchivePath = archive;
    CString error;
    EXPECT_FALSE(w.ReadArchive(&error));
    EXPECT_NE(error.str().find("lvex50.BRS"), std::string::npos) << error.GetString();
    EXPECT_EQ(w.m_brushPage.m_presets.size(), 2u);
    EXPECT_EQ(w.m_shapes.GetCount(), 2);
  }
  // counts and string lengths beyond the file are refused at once
  const std::vector<std::vector<BYTE>> bad = {
      {0xFF, 0xFF},                                    // 65535 shapes in two bytes
      {0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},  // a 2 GB file name
      {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF},            // 65535 presets of the eraser
  };
  // The third sample has zero shapes and zero papers, so its oversized count is met only when the
  // first page is read.
  for (const auto &b : bad) {
    ArWrite(archive, b);
    CPaintAttributes w;
    w.m_strArchivePath = archive;
    EXPECT_FALSE(w.ReadArchive());
    // The same bytes go in without a file or window, and must be refused there as well.
    EXPECT_FALSE(ReadBrushArchiveBytes(b.data(), b.size()));
  }
}

TEST_F(BrushArchive, MissingShapesAreDroppedAndDuplicatePapersMerged) {
  {
    CPaintAttributes w;
    w.m_strArchivePath = archive;
    Fill(w);
    // papers 1 and 3 name one file; a preset uses the third paper (combo position 3)
    w.m_papers.m_items[2]->file = "brush\\paper1.bmp";
    // Paper 2 counts from zero and so means the third item, which now shares its file with item 1.
    // Shape 7 is the second registered shape, "Star".
    auto *p = new PB_PREDEFITEM;
    p->name = "Late";
    p->paper = 2;
    p->shape = 7;
    w.m_airPage.m_presets.push_back(p);
    w.m_airPage.m_nShape = 7;
    ASSERT_TRUE(w.WriteArchive());
  }
  // Deleted after the writing, so the archive still lists "Leaf" and the reading has to notice the
  // missing file.
  ASSERT_EQ(unlink((dir + "/brush/brush0.bmp").c_str()), 0);
  CPaintAttributes w;
  w.m_strArchivePath = archive;
  ASSERT_TRUE(w.ReadArchive());
  ASSERT_EQ(w.m_shapes.GetCount(), 1);
  EXPECT_EQ(w.m_shapes.GetItem(0)->name, "Star");
  EXPECT_EQ(w.m_shapes.GetItem(0)->index, 0);
  // shape 7 (the second registered) moved down to 6
  EXPECT_EQ(w.m_airPage.m_nShape, 6);
  // Both the page's current shape and its presets hold positions, so each must shift when an
  // earlier shape drops out.
  EXPECT_EQ(w.m_airPage.m_presets[0]->shape, 6);
  ASSERT_EQ(w.m_papers.GetCount(), 2);
  EXPECT_EQ(w.m_airPage.m_presets[0]->paper, 1) << "the duplicate's preset follows the first";
  EXPECT_EQ(access((dir + "/brush/paper1.bmp").c_str(), F_OK), 0) << "merging keeps the file";
}

// Numbers 0, 1 and 2 are taken, so 3 is the first free one. An exact-case lookup would miss
// "BRUSH1.BMP" and hand out 1.
TEST_F(BrushArchive, NewFileNamesTakeTheSmallestFreeNumberWithoutRegardToCase) {
  Touch("brush0.bmp");
  Touch("brush2.bmp");
  Touch("BRUSH1.BMP");  // the platform's paths are case-insensitive: this takes 1
  CString full, relative;
  ASSERT_TRUE(MakeNewBrushFileName(full, relative, "brush"));
  EXPECT_EQ(relative, "brush\\brush3.bmp");
  EXPECT_EQ(access(full, F_OK), 0) << "the file is made at once";
  // a second caller never gets the same name
  CString full2, relative2;
  ASSERT_TRUE(MakeNewBrushFileName(full2, relative2, "brush"));
  EXPECT_EQ(relative2, "brush\\brush4.bmp");
  // Each prefix is numbered on its own: no paper file exists yet, so counting starts at 0 despite
  // the brush files.
  ASSERT_TRUE(MakeNewBrushFileName(full2, relative2, "paper"));
  EXPECT_EQ(relative2, "brush\\paper0.bmp");
}

TEST_F(BrushArchive, RemovingAnItemDeletesItsFileAndRenumbers) {
  CFileManager m;
  m.m_strPrefix = "brush";
  for (int i = 0; i < 3; ++i) {
    Touch((std::string("brush") + std::to_string(i) + ".bmp").c_str());
    m.m_items.push_back(Item((std::string("brush\\brush") + std::to_string(i) + ".bmp").c_str(), "n"));
    m.m_items.back()->index = i;
  }
  // With three items the valid positions are 0 to 2; a position past the end is refused and
  // changes nothing.
  EXPECT_FALSE(m.Remove(3));
  EXPECT_TRUE(m.Remove(0));
  EXPECT_NE(access((dir + "/brush/brush0.bmp").c_str(), F_OK), 0);
  ASSERT_EQ(m.GetCount(), 2);
  EXPECT_EQ(m.GetItem(0)->index, 0);
  EXPECT_EQ(m.GetItem(1)->index, 1);
  // After the first removal position 1 holds what was item 2, so brush2.bmp is the file that must
  // remain.
  EXPECT_TRUE(m.Remove(1, TRUE));
  EXPECT_EQ(access((dir + "/brush/brush2.bmp").c_str(), F_OK), 0) << "kept when asked";
}
