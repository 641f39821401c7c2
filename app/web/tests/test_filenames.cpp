// Image file paths of one save: extensions and their case, the existing-file question and
// its answers, numbered names for files that exist or repeat.
#include "webtest.h"

namespace {

// Answers still to be given, taken from the front by Answer. A test fills this before calling
// NameSliceFiles.
std::vector<int> g_answers;
std::vector<std::string> g_asked;
BOOL g_applyAll = FALSE;

// Stands in for the user at the existing-file question and records each name asked. With no
// answers left it returns SLICEWARN_CANCEL, so one question too many makes NameSliceFiles return
// false instead of passing unnoticed.
int Answer(LPCSTR name, BOOL *all) {
  g_asked.push_back(name);
  int a = g_answers.empty() ? SLICEWARN_CANCEL : g_answers.front();
  if (!g_answers.empty()) g_answers.erase(g_answers.begin());
  *all = g_applyAll;
  return a;
}

// Holds the rows from BuildSliceTable and hands them to FreeSliceTable at the end of the scope. Do
// not copy it, as both copies would free the same rows. Declare it after the document, so that it
// goes first.
struct Table {
  std::vector<CSliceRow *> rows;
  std::vector<LONG> columns;
  explicit Table(webtest::StandInDoc &doc) { BuildSliceTable(&doc.Slices(), rows, columns); }
  ~Table() { FreeSliceTable(rows); }
};

// Cuts the folder off only where the path starts with it. A path that lands elsewhere stays whole
// and fails the comparison.
std::vector<std::string> Names(const std::vector<CString> &paths, const std::string &folder) {
  std::vector<std::string> out;
  for (const CString &p : paths) out.push_back(p.str().substr(p.str().find(folder) == 0 ? folder.size() : 0));
  return out;
}

}  // namespace

TEST(WebFileNames, ExtensionsFollowTheCommonFormatOrTheSlices) {
  webtest::TempFolder tmp;
  webtest::StandInDoc doc(30, 10);
  doc.SetSlices({{0, 0, 10, 10}, {10, 0, 20, 10}, {20, 0, 30, 10}});
  doc.Slice(1)->format = "png";
  doc.Slice(2)->format = ".JPG";
  Table t(doc);
  std::vector<CString> paths;
  ASSERT_TRUE(NameSliceFiles("MyDoc", tmp.path().c_str(), t.rows, paths));
  EXPECT_EQ(Names(paths, tmp.path()), (std::vector<std::string>{"_01.gif", "_02.gif", "_03.gif"}));

  // With whole set, the common format rules every slice. With 0 each slice uses its own, and the
  // first, which has none, gets gif even though the common format says png. The slice's ".JPG"
  // loses its dot and its case: upper alone decides between _03.JPG and _03.jpg.
  const struct {
    int whole;
    const char *format;
    int upper;
    std::vector<std::string> names;
  } cases[] = {
      {1, "png", 0, {"_01.png", "_02.png", "_03.png"}},
      {1, ".JPG", 1, {"_01.JPG", "_02.JPG", "_03.JPG"}},
      {1, "tiff", 0, {"_01.gif", "_02.gif", "_03.gif"}},  // an unknown word: the default
      {0, "png", 1, {"_01.GIF", "_02.PNG", "_03.JPG"}},
      {0, "png", 0, {"_01.gif", "_02.png", "_03.jpg"}},
  };
  for (const auto &c : cases) {
    // The settings are read again on each call, so the same table serves all cases.
    tmp.Set("SLICE OPTIONS", "whole", c.whole);
    tmp.Set("SLICE OPTIONS", "format", c.format);
    tmp.Set("save_for_web", "fnaming9", c.upper);
    paths.clear();
    ASSERT_TRUE(NameSliceFiles("MyDoc", tmp.path().c_str(), t.rows, paths));
    EXPECT_EQ(Names(paths, tmp.path()), c.names) << c.whole << c.format << c.upper;
  }
}

TEST(WebFileNames, ExistingFilesAskAndFollowTheAnswers) {
  webtest::TempFolder tmp;
  SetSliceSaveQuestion(Answer);
  webtest::StandInDoc doc(40, 10);
  doc.SetSlices({{0, 0, 10, 10}, {10, 0, 20, 10}, {20, 0, 30, 10}, {30, 0, 40, 10}});
  Table t(doc);
  for (const char *n : {"_01.gif", "_02.gif", "_03.gif", "_04.gif", "_02_1.gif"}) webtest::WriteFile(tmp / n, "x");

  // One answer each: overwrite, rename (past the _1 that exists), skip, overwrite.
  g_answers = {SLICEWARN_OVERWRITE, SLICEWARN_RENAME, SLICEWARN_SKIP, SLICEWARN_OVERWRITE};
  g_asked.clear();
  g_applyAll = FALSE;
  std::vector<CString> paths;
  ASSERT_TRUE(NameSliceFiles("MyDoc", tmp.path().c_str(), t.rows, paths));
  EXPECT_EQ(g_asked, (std::vector<std::string>{"_01.gif", "_02.gif", "_03.gif", "_04.gif"}));
  // A skipped file keeps its place in the list, marked by the ##skip suffix, so paths still match
  // the rows one to one.
  EXPECT_EQ(Names(paths, tmp.path()),
            (std::vector<std::string>{"_01.gif", "_02_2.gif", "_03.gif##skip", "_04.gif"}));

  // Skip with "Apply to all items": asked once, every later existing file skipped.
  g_answers = {SLICEWARN_SKIP};
  g_asked.clear();
  g_applyAll = TRUE;
  paths.clear();
  ASSERT_TRUE(NameSliceFiles("MyDoc", tmp.path().c_str(), t.rows, paths));
  // The single queued answer must cover all four files; a second question would draw the cancel.
  EXPECT_EQ(g_asked.size(), 1u);
  for (const CString &p : paths) EXPECT_GE(p.Find("##skip"), 0) << p.GetString();

  // Cancel ends at once.
  g_answers = {SLICEWARN_OVERWRITE, SLICEWARN_CANCEL};
  g_applyAll = FALSE;
  paths.clear();
  EXPECT_FALSE(NameSliceFiles("MyDoc", tmp.path().c_str(), t.rows, paths));
  // The handler outlives the test unless it is taken out here.
  SetSliceSaveQuestion(nullptr);
}

TEST(WebFileNames, RepeatedPathsGetNumberedNames) {
  webtest::TempFolder tmp;
  // A scheme without a number names every slice alike.
  tmp.Set("save_for_web", "fnaming1", NAME_DOC);
  tmp.Set("save_for_web", "fnaming2", NAME_NONE);
  webtest::StandInDoc doc(30, 10);
  doc.SetSlices({{0, 0, 10, 10}, {10, 0, 20, 10}, {20, 0, 30, 10}});
  Table t(doc);
  std::vector<CString> paths;
  ASSERT_TRUE(NameSliceFiles("Doc", tmp.path().c_str(), t.rows, paths));
  // The test puts no files in the folder, so the numbers come from names already given in the same
  // call.
  EXPECT_EQ(Names(paths, tmp.path()), (std::vector<std::string>{"Doc.gif", "Doc_1.gif", "Doc_2.gif"}));
}

TEST(WebFileNames, SliceNamesNeverLeaveTheImageFolder) {
  webtest::TempFolder tmp;
  tmp.Set("save_for_web", "fnaming1", NAME_SLICE);
  tmp.Set("save_for_web", "fnaming2", NAME_NONE);
  webtest::StandInDoc doc(20, 10);
  doc.SetSlices({{0, 0, 10, 10}, {10, 0, 20, 10}});
  doc.Slice(0)->name = "../../outside";
  // The slash, the backslash and the control byte 0x01 drop out, leaving absx.
  doc.Slice(1)->name = "/abs\\x\x01";
  Table t(doc);
  std::vector<CString> paths;
  ASSERT_TRUE(NameSliceFiles("Doc", tmp.path().c_str(), t.rows, paths));
  EXPECT_EQ(Names(paths, tmp.path()), (std::vector<std::string>{"outside.gif", "absx.gif"}));
}

TEST(WebFileNames, MakeUniqueFileNameTakesTheFirstFreeNumber) {
  webtest::TempFolder tmp;
  CString p = (tmp / "a.b.gif").c_str();
  // The number is added even though a.b.gif itself is free, so callers must first decide that a
  // new name is needed. It goes before the last dot.
  MakeUniqueFileName(p);
  EXPECT_EQ(p.str(), tmp / "a.b_1.gif");
  webtest::WriteFile(tmp / "a.b_1.gif", "x");
  // Paths in the list count as used without being on disk: _1 exists as a file and _2 is listed,
  // which leaves _3.
  std::vector<CString> taken{CString((tmp / "a.b_2.gif").c_str())};
  p = (tmp / "a.b.gif").c_str();
  MakeUniqueFileName(p, &taken);
  EXPECT_EQ(p.str(), tmp / "a.b_3.gif");
  p = (tmp / "noext").c_str();
  MakeUniqueFileName(p);
  EXPECT_EQ(p.str(), tmp / "noext_1");
}
