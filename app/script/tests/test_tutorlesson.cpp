// The tutorial's lesson reader: words, control names, coordinates, grid search, glides and
// the word-by-word command states.
#include <gtest/gtest.h>
#include <tutorlesson.h>

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Takes its own copy of the text, since the reader eats the string from the front. The last call,
// which finds no word, has to leave nothing behind, white space included.
std::vector<std::string> TtWords(std::string text) {
  std::vector<std::string> out;
  std::string w;
  while (Tutor::TakeLessonWord(text, w)) out.push_back(w);
  EXPECT_TRUE(text.empty());
  return out;
}

// Plays a whole lesson and describes every action as one line.
std::string TtPlay(const std::string &lesson) {
  // Each action becomes "kind:id,number,value,text,text2", then "/n" for each menu position, then
  // ";". The kind is printed as its enum number, so the expected strings below change if the order
  // of the action kinds does.
  Tutor::LessonPlayer p;
  p.Load(lesson);
  std::string s;
  std::vector<Tutor::TutorAction> acts;
  // Step adds to the same vector, so the actions pile up in playing order. The guard ends the loop
  // after 1000 words should Step go on returning true.
  for (int guard = 0; guard < 1000 && p.Step(acts); ++guard) {
  }
  for (const auto &a : acts) {
    s += std::to_string(a.kind) + ":" + std::to_string(a.id) + "," + std::to_string(a.number) + "," +
         std::to_string(a.value) + "," + a.text + "," + a.text2;
    for (int m : a.path) s += "/" + std::to_string(m);
    s += ";";
  }
  return s;
}

}  // namespace

// A quote is special only as the first character of a word, and a word ends at a space, CR or LF.
// Leading tabs are skipped like other white space, though a tab inside a word stays in it.
TEST(TutorLesson, WordsQuotesAndWhiteSpace) {
  using V = std::vector<std::string>;
  struct Case {
    const char *text;
    V words;
  } cases[] = {
      {"", {}},
      {" \t\r\n ", {}},
      {"text \"Hello world\"\r\nhome", {"text", "Hello world", "home"}},
      {"a\tb c", {"a\tb", "c"}},             // a tab belongs to the word
      {"\"no end here", {"no end here"}},    // unclosed quote: the rest of the text
      {"\"\" x", {"", "x"}},                 // an empty quoted word is a word
      {"say\"x\"y z", {"say\"x\"y", "z"}},   // quotes inside a word are letters
      {"\"a\\\"b\"", {"a\\", "b\""}},        // nothing is escaped
  };
  for (const Case &c : cases) EXPECT_EQ(TtWords(c.text), c.words) << c.text;
}

TEST(TutorLesson, LessonFileNamesAndControlNumbers) {
  std::string name;
  // The ending is compared in any case, but the lesson name keeps the case it has in the file
  // name.
  EXPECT_TRUE(Tutor::IsLessonFileName("Basics.LVT", &name));
  EXPECT_EQ(name, "Basics");
  EXPECT_FALSE(Tutor::IsLessonFileName("notes.txt", &name));
  // Two characters are too short to hold the ending, so the length must be tested before the last
  // three are cut out.
  EXPECT_FALSE(Tutor::IsLessonFileName("lv", &name));

  // A word that starts with a digit is read as a number up to its first other character, and held
  // at 0xFFFFFFFF when too large. Every other word is looked up as a name, which is why "-3" is
  // not found.
  struct Case {
    const char *word;
    bool found;
    uint32_t n;
  } cases[] = {
      {"1002", true, 1002},          {"IDAPPLY", true, 0x30000069}, {"edt1", true, 0x480},
      {"idok", false, 0},            // lookups are case-sensitive
      {"99999999999999", true, 0xFFFFFFFFu},
      {"12abc", true, 12},           {"", false, 0},                {"-3", false, 0},
  };
  for (const Case &c : cases) {
    uint32_t n = 0;
    EXPECT_EQ(Tutor::ControlNumber(c.word, Tutor::ControlNames(), &n), c.found) << c.word;
    // The number is compared only for words that were found; n means nothing otherwise.
    if (c.found) {
      EXPECT_EQ(n, c.n) << c.word;
    }
  }
  // The pane is the top hex digit, here 7. The number below it, 0x66, is added to the base 0x400
  // and gives 0x466.
  EXPECT_EQ(Tutor::PaneOfControl(0x70000066), 7u);
  EXPECT_EQ(Tutor::PaneControlId(0x70000066, 0x400), 0x466u);
}

// Both readings take thousandths of a width and height, but the window reading first scales by
// 1000/1024 and rounds. So 500 of 640 is 320 in an image and 312 in a window. A word without "@"
// gives 0,0, and huge numbers stop at INT_MAX.
TEST(TutorLesson, CoordinateArithmetic) {
  struct Case {
    const char *word;
    int w, h;
    LONG ix, iy, wx, wy;
  } cases[] = {
      {"500@250", 640, 480, 320, 120, 312, 117},
      {"1000@1000", 801, 601, 801, 601, 783, 587},
      {"333@1", 100, 100, 33, 0, 33, 0},
      {"-100@5", 640, 480, -64, 2, -61, 2},  // toward zero
      {"no at sign", 640, 480, 0, 0, 0, 0},
      {"@", 640, 480, 0, 0, 0, 0},
      {"99999999999999999999@7", 100000, 10, INT_MAX, 0, INT_MAX, 0},
  };
  for (const Case &c : cases) {
    POINT i = Tutor::ImageWordPoint(c.word, c.w, c.h), w = Tutor::WindowWordPoint(c.word, c.w, c.h);
    EXPECT_EQ(i.x, c.ix) << c.word;
    EXPECT_EQ(i.y, c.iy) << c.word;
    EXPECT_EQ(w.x, c.wx) << c.word;
    EXPECT_EQ(w.y, c.wy) << c.word;
  }
}

TEST(TutorLesson, TextsAndEditPaths) {
  // The backslash and n become CR LF, while the lone backslash at the end has no letter after it
  // and is kept.
  EXPECT_EQ(Tutor::ExplanationText("a\\nb\\"), "a\r\nb\\");
  // Only a leading "#" marks a path: a relative one is put under the program folder, an absolute
  // one just loses the "#".
  EXPECT_EQ(Tutor::EditText("#Tutor/photo.png", "/opt/lvex"), "/opt/lvex/Tutor/photo.png");
  EXPECT_EQ(Tutor::EditText("#/tmp/x.png", "/opt/lvex"), "/tmp/x.png");
  EXPECT_EQ(Tutor::EditText("50", "/opt/lvex"), "50");
}

TEST(TutorLesson, GridSearchOrderAndGlide) {
  // A step of 10 over this screen gives ten points a row, x from 0 to 90, so the eleventh call,
  // seen[10], opens the second row.
  RECT screen{0, 0, 100, 50};
  std::vector<POINT> seen;
  POINT at{};
  EXPECT_TRUE(Tutor::ScreenGridSearch(screen, [&](int x, int y) {
    seen.push_back({x, y});
    return x >= 35 && y >= 20;
  }, &at));
  // The first grid point with x >= 35 and y >= 20 is 40,20, not 35,20, because only multiples of
  // 10 are tried here.
  EXPECT_EQ(at.x, 40);
  EXPECT_EQ(at.y, 20);
  // Stops the test before the indexing below if the search made too few calls.
  ASSERT_GE(seen.size(), 12u);
  EXPECT_EQ(seen[1].x, 10);  // each row left to right
  EXPECT_EQ(seen[10].y, 10); // then the next row down
  // An empty screen has no points to try, so even a test that accepts everything finds nothing.
  EXPECT_FALSE(Tutor::ScreenGridSearch(RECT{0, 0, 0, 0}, [](int, int) { return true; }, &at));

  POINT p{0, 0}, target = Tutor::ClampToScreen(POINT{25, -7}, screen);
  EXPECT_EQ(target.y, 0);
  std::vector<LONG> xs;
  while (p.x != target.x || p.y != target.y) {
    p = Tutor::GlideStep(p, target);
    xs.push_back(p.x);
  }
  // Two full steps of 10, then the remaining 5: the glide lands on the target without passing it.
  EXPECT_EQ(xs, (std::vector<LONG>{10, 20, 25}));
  // The distance between these points does not fit in 32 bits, so the step must be worked out in a
  // wider type to keep its direction.
  POINT far = Tutor::GlideStep(POINT{INT_MIN, INT_MAX}, POINT{INT_MAX, INT_MIN});
  EXPECT_EQ(far.x, INT_MIN + 10);
  EXPECT_EQ(far.y, INT_MAX - 10);
}

// Each lesson is played to its end and compared with the lines TtPlay makes. Bad arguments must
// still be consumed, so that the word after them is read as a command: in "combo bad 2 home" the 2
// goes with the unknown control, and home still plays.
TEST(TutorLesson, CommandStates) {
  struct Case {
    const char *lesson;
    const char *actions;
  } cases[] = {
      {"TEXT \"Open a file.\\nThen look.\"", "0:0,0,0,Open a file.\r\nThen look.,;"},
      // a menu path ends at the first word that is not a number, which is then played
      {"menu 0 12 home", "1:0,0,0,,/0/12;16:0,0,0,,;"},
      {"menu wait 20", "21:0,20,0,,;"},  // no positions: no menu
      {"click IDOK click nosuch click 1107", "2:1,0,0,,;2:1107,0,0,,;"},
      {"combo IDMEASURETYPE 3 combo bad 2 home", "6:805306469,3,0,,;16:0,0,0,,;"},
      {"edit edt1 #Tutor/a.png", "7:1152,0,0,#Tutor/a.png,;"},
      {"setvalue 2 \"1 5\"", "8:0,2,0,1 5,;"},
      {"layerwnd position 100@200 0@0", "9:4,0,0,,;10:0,0,0,100@200,0@0;"},
      {"toolbar main wait soon wait 5", "21:0,5,0,,;"},
      {"setedge 9 -4 delay -1", "24:0,4,0,,;22:0,0,0,,;"},
      {"activateimage \"a b.png\" 2 buttondown 10@10 buttonup", "15:0,2,0,a b.png,;17:0,0,0,10@10,;19:0,0,0,,;"},
      {"Bogus", "25:0,0,0,bogus,;"},
      // words missing at the end: the command consumes what there is and never reads past it
      {"combo 5", "6:5,0,0,,;"},
      {"tooltip", "20:0,0,0,,;"},
      {"click", ""},
      {"menu 1 2", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(TtPlay(c.lesson), c.actions) << c.lesson;
}

TEST(TutorLesson, OneWordPerStep) {
  Tutor::LessonPlayer p;
  p.Load("click IDOK home");
  std::vector<Tutor::TutorAction> acts;
  // The first word only sets the command state, the second completes the click. Step returns true
  // for both, so true means that a word was read, not that an action came out.
  EXPECT_TRUE(p.Step(acts));
  EXPECT_TRUE(acts.empty());
  EXPECT_NE(p.CommandState(), 0);
  EXPECT_TRUE(p.Step(acts));
  EXPECT_EQ(acts.size(), 1u);
  EXPECT_EQ(p.CommandState(), 0);
  EXPECT_TRUE(p.Step(acts));
  // False comes only on the call after the last word.
  EXPECT_FALSE(p.Step(acts));
  EXPECT_TRUE(p.Remaining().empty());
  p.Load("home");  // a new lesson forgets the old state
  // Step appends and does not empty the vector itself.
  acts.clear();
  EXPECT_TRUE(p.Step(acts));
  ASSERT_EQ(acts.size(), 1u);
  EXPECT_EQ(acts[0].kind, Tutor::TA_HOME);
}

TEST(TutorLesson, LessonFolder) {
  namespace fs = std::filesystem;
  // The process id keeps test programs that run at the same time out of each other's folder.
  fs::path dir = fs::temp_directory_path() / ("tutor_lessons_" + std::to_string(::getpid()));
  fs::create_directories(dir / "sub.lvt");  // a folder is no lesson
  // Binary mode writes the CR LF of the lesson unchanged, so the text read back can be compared
  // byte by byte.
  auto put = [&](const char *name, const char *text) { std::ofstream(dir / name, std::ios::binary) << text; };
  put("Basics.lvt", "text \"Hi\"\r\nhome");
  put("Layers.LVT", "home");
  put("notes.txt", "x");
  put("odd lvt", "x");  // listed, as its name ends so, but has no ".lvt" file to read
  EXPECT_EQ(Tutor::ListLessons(dir.string()), (std::vector<std::string>{"Basics", "Layers", "odd lvt"}));
  std::string text = "kept";
  EXPECT_TRUE(Tutor::ReadLesson(dir.string(), "Basics", &text));
  EXPECT_EQ(text, "text \"Hi\"\r\nhome");
  // The file is "Layers.LVT", so on a case-sensitive file system it is found only by going through
  // the folder.
  EXPECT_TRUE(Tutor::ReadLesson(dir.string(), "Layers", &text));
  EXPECT_EQ(text, "home");
  // A fresh marker, to show that a failed read leaves the caller's text as it was.
  text = "kept";
  EXPECT_FALSE(Tutor::ReadLesson(dir.string(), "odd lvt", &text));
  EXPECT_FALSE(Tutor::ReadLesson(dir.string(), "Gone", &text));
  EXPECT_EQ(text, "kept");
  EXPECT_TRUE(Tutor::ListLessons((dir / "missing").string()).empty());
  fs::remove_all(dir);
}
