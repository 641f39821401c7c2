// Naming schemes: elements, separators, letters, dates in universal time, the defaults and
// the names that go into file names.
#include "webtest.h"

namespace {
time_t g_now = 0;
time_t TestClock() { return g_now; }
}  // namespace

TEST(WebNaming, ElementsAndSeparatorRules) {
  struct Case {
    const char *before;
    int code;
    const char *doc, *slice;
    int number;
    BOOL file;
    const char *after;
  } cases[] = {
      {"", NAME_SLICE, "d", "", 1, TRUE, ""},        // file scheme: the name unchanged, even empty
      {"", NAME_SLICE, "d", "", 1, FALSE, "slice"},  // slice scheme: "slice" for an empty name
      {"x", NAME_SLICE, "d", "top", 1, FALSE, "xtop"},
      {"", NAME_DOC, "MyDoc", "", 1, TRUE, "MyDoc"},
      {"a", NAME_NUMBER, "", "", 7, TRUE, "a7"},
      {"", NAME_NUMBER2, "", "", 7, TRUE, "07"},
      {"", NAME_NUMBER2, "", "", 12, TRUE, "12"},
      {"", NAME_NUMBER2, "", "", 0, TRUE, "00"},
      {"", NAME_UNDERSCORE, "", "", 1, TRUE, "_"},  // an underscore starts an empty name
      {"a_", NAME_UNDERSCORE, "", "", 1, TRUE, "a_"},
      {"a-", NAME_UNDERSCORE, "", "", 1, TRUE, "a-"},
      {"a ", NAME_UNDERSCORE, "", "", 1, TRUE, "a "},
      {"", NAME_HYPHEN, "", "", 1, TRUE, ""},  // hyphen and space never start a name
      {"", NAME_SPACE, "", "", 1, TRUE, ""},
      {"a_", NAME_HYPHEN, "", "", 1, TRUE, "a_"},
      {"a", NAME_HYPHEN, "", "", 1, TRUE, "a-"},
      {"a", NAME_SPACE, "", "", 1, TRUE, "a "},
      {"a", NAME_NONE, "", "", 1, TRUE, "a"},
      {"a", 16, "", "", 1, TRUE, "a"},
      {"a", -3, "", "", 1, TRUE, "a"},
  };
  for (const Case &c : cases) {
    CString name = c.before;
    AppendNamePart(name, c.code, c.doc, c.slice, c.number, c.file);
    EXPECT_STREQ(name, c.after) << "code " << c.code << " after '" << c.before << "'";
  }
}

TEST(WebNaming, LettersAreBase26DigitsLeastSignificantFirst) {
  const struct {
    int number;
    const char *upper;
  } cases[] = {{0, "A"}, {1, "B"}, {25, "Z"}, {26, "AB"}, {27, "BB"}, {52, "AC"}, {99, "VD"}, {676, "AAB"}};
  for (const auto &c : cases) {
    CString up, low;
    AppendNamePart(up, NAME_UPPER, "", "", c.number, TRUE);
    AppendNamePart(low, NAME_LOWER, "", "", c.number, TRUE);
    EXPECT_STREQ(up, c.upper) << c.number;
    CString want = c.upper;
    want.MakeLower();
    EXPECT_STREQ(low, want) << c.number;
  }
}

TEST(WebNaming, DatesAreUniversalTimeFromTheInjectedClock) {
  g_now = 1230767999;  // 31 Dec 2008 23:59:59 UTC: the next day in any zone east of it
  setenv("TZ", "Asia/Tokyo", 1);
  tzset();
  SetWebNamingClock(TestClock);
  const struct {
    int code;
    const char *text;
  } cases[] = {{NAME_DDMMYYYY, "31122008"}, {NAME_DDMMYY, "311208"}, {NAME_DDMM, "3112"},
               {NAME_MMDDYY, "123108"},     {NAME_MMDD, "1231"},     {NAME_YYYYMMDD, "20081231"}};
  for (const auto &c : cases) {
    CString s;
    AppendNamePart(s, c.code, "", "", 1, TRUE);
    EXPECT_STREQ(s, c.text) << c.code;
  }
  g_now = 1230768000 + 86400 * 3 + 60;  // 4 Jan 2009: single-digit day and month keep two digits
  CString s;
  AppendNamePart(s, NAME_DDMMYY, "", "", 1, TRUE);
  EXPECT_STREQ(s, "040109");
  SetWebNamingClock(nullptr);
  unsetenv("TZ");
  tzset();
}

TEST(WebNaming, DefaultsAndSchemesFromTheSettings) {
  webtest::TempFolder tmp;
  CSlice slice(0, 0, 10, 10);
  slice.Data()->number = 1;
  EXPECT_STREQ(MakeSliceFileName(&slice, "MyDoc"), "_01");
  slice.Data()->number = 12;
  EXPECT_STREQ(MakeSliceFileName(&slice, "MyDoc"), "_12");
  EXPECT_STREQ(MakeSliceFileName(nullptr, "X"), "_01");
  slice.Data()->number = 1;
  ASSERT_TRUE(NameSlice(&slice, nullptr));
  EXPECT_STREQ(slice.Data()->name, "MyDoc_01");
  EXPECT_FALSE(NameSlice(nullptr, "x"));

  // A scheme of the settings: doc name, hyphen, letters, and a user's name kept.
  tmp.Set("save_for_web", "snaming1", NAME_DOC);
  tmp.Set("save_for_web", "snaming2", NAME_HYPHEN);
  tmp.Set("save_for_web", "snaming3", NAME_UPPER);
  slice.Data()->number = 26;
  NameSlice(&slice, "Pic");
  EXPECT_STREQ(slice.Data()->name, "Pic-AB");
  slice.Data()->flags &= ~DWORD(FLAG_AUTO_NAME);
  slice.Data()->name = "mine";
  NameSlice(&slice, "Pic");
  EXPECT_STREQ(slice.Data()->name, "mine");
  tmp.Set("save_for_web", "fnaming1", NAME_SLICE);
  tmp.Set("save_for_web", "fnaming2", NAME_SPACE);
  tmp.Set("save_for_web", "fnaming3", NAME_DOC);
  EXPECT_STREQ(MakeSliceFileName(&slice, "Pic"), "mine Pic");
}

TEST(WebNaming, NamesAreCleanedBeforeTheyBecomeFileNames) {
  const struct {
    const char *in, *out;
  } cases[] = {{"plain_01", "plain_01"},   {"../../etc/passwd", "etcpasswd"}, {"a\\b/c", "abc"},
               {"x..y", "x.y"},            {"...", ""},                       {"a\tb\nc\x7f", "abc"},
               {"q?<>:*|\"z", "qz"},       {".", ""},                         {"caf\xc3\xa9", "caf\xc3\xa9"}};
  for (const auto &c : cases) EXPECT_STREQ(CleanFileName(c.in), c.out) << c.in;
  // Long names are cut at a character's start.
  std::string longName = "a";
  for (int i = 0; i < 150; ++i) longName += "\xc3\xa9";
  CString cut = CleanFileName(longName.c_str());
  EXPECT_EQ(cut.GetLength(), 199);
  EXPECT_EQ(cut.str(), longName.substr(0, 199));
}

TEST(WebNaming, GeometryRenamesThroughTheDocument) {
  webtest::TempFolder tmp;
  InstallSliceNaming();
  webtest::StandInDoc doc(100, 100, "Photo.final.lvd");
  doc.SetSlices({{0, 50, 100, 100}, {0, 0, 100, 50}});
  doc.Slice(1)->flags &= ~DWORD(FLAG_AUTO_NAME);
  doc.Slice(1)->name = "kept";
  FlipSlices(&doc, doc.GetWebLayers(), 100, 100, 100, 100, FALSE);
  // After the flip the kept slice is on top (number 1); the other is named from its number.
  EXPECT_STREQ(doc.Slice(0)->name, "kept");
  EXPECT_STREQ(doc.Slice(1)->name, "Photo.final_02");
  std::vector<CSlice *> *none = nullptr;
  RenameSlices(nullptr, &doc.Slices(), FALSE);  // nothing without a document
  RenameSlices(&doc, none, FALSE);
  SetSliceRenameHook(nullptr);
}
