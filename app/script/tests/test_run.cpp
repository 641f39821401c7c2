// The interpreter and the effect sequences, over the shipped dictionary with callbacks of
// the test in the built-in slots.
#include <fraglib.h>
#include <gtest/gtest.h>
#include <langrun.h>

#include <string>
#include <vector>

namespace {

// These tests run whole scripts through the interpreter and check how effect sequences are
// generated. The callbacks below stand in the slots of the shared command dictionary and write
// what they did, and the context they saw, to one log. A run thus goes from text lines through
// name lookup to a callback, and is judged by its result, the reported line position and the
// joined log. The fixture clears the log and fills the slots before each test and empties them
// afterwards. The last test joins both halves by running a generated sequence.
std::vector<std::string> g_log;

// Makes the context visible in the log: " @-1" is the state before a layer is chosen, and " sel"
// is added while a selection is held.
std::string Layer(RunContext *c) { return " @" + std::to_string(c->activeLayer) + (c->selection ? " sel" : ""); }

int Undo(const char *, RunContext *c) {
  g_log.push_back("Undo" + Layer(c));
  return 1;
}
// Goes the format-driven way: one piece is cut off by "%d" and then converted. It returns 0 when
// there is no argument text to cut, which fails the line.
int SetActiveLayer(const char *args, RunContext *c) {
  std::string v, k;
  const char *f = "%d";
  LangArgument a;
  if (!NextFormatArgument(args, f, v, k) || !ConvertArgument(v.c_str(), k.c_str(), a)) return 0;
  c->activeLayer = a.numbers[0];
  return 1;
}
// All five numbers must be present, though only four shape the rectangle. The new fragment is made
// before the old one is deleted, so a failure leaves the current selection in place.
int AddRect(const char *args, RunContext *c) {
  int v[5];
  if (!ParseIntList(args, v, 5, 2)) return 0;
  LVRECT r = {v[0], v[1], v[2], v[3]};
  FRAGMENT *f = CreateRectFrg(&r, 0);
  if (!f) return 0;
  if (c->selection) DeleteFragment(c->selection);
  c->selection = f;
  return 1;
}
// ReadInt throws on a missing or unsuitable argument, and the interpreter has to turn that into a
// failed line. The log entry is written after all four reads, so a failing call leaves no trace in
// it.
int Resize(const char *args, RunContext *c) {
  Lex::StringIStream in(args);
  Lex::TokenReader r(in);
  std::string s = "Resize";
  for (int i = 0; i < 4; ++i) s += " " + std::to_string(ReadInt(r));
  g_log.push_back(s + Layer(c));
  return 1;
}
int Rotate(const char *args, RunContext *) {
  Lex::StringIStream in(args);
  Lex::TokenReader r(in);
  g_log.push_back("Rotate " + std::to_string(ReadInt(r)));
  return 1;
}
int CreateNewImage(const char *args, RunContext *) {
  Lex::StringIStream in(args);
  Lex::TokenReader r(in);
  std::string s = "CreateNewImage [" + ReadString(r) + "]";
  for (int i = 0; i < 4; ++i) s += " " + std::to_string(ReadInt(r));
  char colour[16];
  // The colour prints as six hex digits with the first component lowest: {255,128,1} gives 0180FF.
  snprintf(colour, sizeof colour, " %06X", unsigned(ReadColor(r)));
  g_log.push_back(s + colour);
  return 1;
}
// Serves the opening, adding and closing commands alike. Only the opening one has arguments, so
// the others log the base name kept in the context from an earlier line of the same run.
int Sequence(const char *args, RunContext *c) {
  Lex::StringIStream in(args);
  Lex::TokenReader r(in);
  if (*args) c->sequenceBase = ReadString(r);
  g_log.push_back("Seq [" + c->sequenceBase + "]");
  return 1;
}
int Refuse(const char *, RunContext *) { return 0; }

class Interpreter : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log.clear();
    Fill(GetSystemCommand(11), Undo);
    Fill(GetSelectAreaCommand(13), SetActiveLayer);
    Fill(GetSelectAreaCommand(1), AddRect);
    Fill(GetSystemCommand(2), Sequence);
    Fill(GetSystemCommand(3), Sequence);
    Fill(GetSystemCommand(4), Sequence);
    Fill(GetSystemCommand(12), Refuse);
    Fill(GetBuiltInToolCommand(0), Resize);
    Fill(GetBuiltInToolCommand(4), Rotate);
    Fill(GetBuiltInToolCommand(5), Rotate);  // the obsolete alias
    Fill(GetBuiltInToolCommand(213), CreateNewImage);
  }
  // The dictionary outlives the fixture, so callbacks left in it would still be called by later
  // tests in the same process.
  void TearDown() override {
    for (BuiltInCommand *c : builtIn) c->SetCallback(nullptr);
    for (ToolBICommand *c : tools) c->SetCallback(nullptr);
  }
  // A failed ASSERT returns from this function only, before the slot is noted, so the clean-up
  // never meets a null entry.
  void Fill(BuiltInCommand *c, LangCommandProc p) {
    ASSERT_NE(c, nullptr);
    c->SetCallback(p);
    builtIn.push_back(c);
  }
  void Fill(ToolBICommand *c, LangCommandProc p) {
    ASSERT_NE(c, nullptr);
    c->SetCallback(p);
    tools.push_back(c);
  }
  std::vector<BuiltInCommand *> builtIn;
  std::vector<ToolBICommand *> tools;
};

std::string Joined(const std::vector<std::string> &v) {
  std::string s;
  for (const std::string &x : v) s += x + "|";
  return s;
}

}  // namespace

// On success the position is the number of lines; on failure it is the index of the failing line,
// and nothing after it runs. {"Undo();", "Nope();", "Undo();"} gives result 0, position 1 and a
// single Undo in the log. Blank lines count towards the position. Names are case-sensitive, and
// the closing bracket and semicolon may be missing.
TEST_F(Interpreter, StopsAtTheFailingLine) {
  struct Case {
    std::vector<std::string> lines;
    int result, position;
    const char *log;
  } cases[] = {
      {{}, 1, 0, ""},
      {{"Undo();"}, 1, 1, "Undo @-1|"},
      {{"Undo()", "  Undo ( ) ; // again"}, 1, 2, "Undo @-1|Undo @-1|"},
      {{"Undo();", ""}, 1, 2, "Undo @-1|"},  // a script ending with a line break
      {{"Undo();", " \t ", "\r", "Undo();"}, 1, 4, "Undo @-1|Undo @-1|"},
      {{"Undo", "Undo();"}, 0, 0, ""},
      {{"Undo();", "Nope();", "Undo();"}, 0, 1, "Undo @-1|"},
      {{"undo();"}, 0, 0, ""},
      {{"(1,2);"}, 0, 0, ""},
      {{"Undo();", "Resize(abc,1,1,1);", "Undo();"}, 0, 1, "Undo @-1|"},
      {{"Resize(1,2,3,4", "Resize [5,6,7,8]);"}, 1, 2, "Resize 1 2 3 4 @-1|Resize 5 6 7 8 @-1|"},
      {{"Resize(1,2,3,4);\r\n", "", "Undo();"}, 1, 3, "Resize 1 2 3 4 @-1|Undo @-1|"},
      {{"Resize(1,2,3);"}, 0, 0, ""},
      {{"CloseImage();", "Undo();"}, 0, 0, ""},
      {{"RotateImage(9000);", "Rotate(-0x10);"}, 1, 2, "Rotate 9000|Rotate 0|"},
      // comments: "//" and "/*" after spaces; a tab makes the line a statement
      {{"// note", "   // note", "Undo();"}, 1, 3, "Undo @-1|"},
      {{"\t// note", "Undo();"}, 0, 0, ""},
      {{"\t/* note", "Undo();"}, 0, 0, ""},
      {{"/* start", "Undo();", "", "still */", "Undo();"}, 1, 5, "Undo @-1|"},
      {{"  /* one line */", "Undo();"}, 1, 2, "Undo @-1|"},
      {{"/*", "Undo();", "Undo(); */ Undo();", "Undo();"}, 1, 4, "Undo @-1|"},
      {{"/* never closed", "Undo();"}, 1, 2, ""},
      // a comment no "*/" closes ends at the next non-empty line: the lines after it run
      {{"/* never closed", "", "Bogus(1);", "Undo();", "Bogus2();"}, 0, 4, "Undo @-1|"},
      {{"*/", "Undo();"}, 0, 0, ""},
      // quoted texts may hold brackets; colours in brackets
      {{"CreateNewImage(\"a)b(\",1,2,3,4,{255,128,1});"}, 1, 1, "CreateNewImage [a)b(] 1 2 3 4 0180FF|"},
      {{"CreateNewImage(\"open,1,2,3,4,{1,2,3});"}, 0, 0, ""},
      {{"SetActiveLayer(2);", "Undo();", "AddRect(1,1,5,5,14);", "Undo();", "SetActiveLayer(-1);", "Undo();"},
       1,
       6,
       "Undo @2|Undo @2 sel|Undo @-1 sel|"},
  };
  for (const Case &c : cases) {
    g_log.clear();
    // No row expects -7, so a run that leaves the position unwritten is caught, even for an empty
    // script, which must give 0.
    int position = -7;
    EXPECT_EQ(RunStatements(c.lines, &position), c.result) << Joined(c.lines);
    EXPECT_EQ(position, c.position) << Joined(c.lines);
    EXPECT_EQ(Joined(g_log), c.log) << Joined(c.lines);
  }
  EXPECT_EQ(RunStatements({"Undo();"}, nullptr), 1);
}

// The layer and the selection set by the first run must not reach the second, which logs "Undo
// @-1" again.
TEST_F(Interpreter, EveryRunStartsWithAFreshContext) {
  ASSERT_EQ(RunStatements({"SetActiveLayer(3);", "AddRect(0,0,4,4,14);", "Undo();"}, nullptr), 1);
  ASSERT_EQ(RunStatements({"Undo();"}, nullptr), 1);
  EXPECT_EQ(Joined(g_log), "Undo @3 sel|Undo @-1|");
}

// The name ends at the first opening bracket and the arguments at the bracket that closes it; what
// follows is ignored. Brackets of all kinds count alike: in "[a(b]c) tail" the ] closes the (, and
// the ) closes the [, leaving a(b]c. Brackets in quotes do not count, and without a closing one
// the rest of the line is taken.
TEST(SplitStatement, NameAndArguments) {
  struct Case {
    const char *line;
    int ok;
    const char *name, *args;
  } cases[] = {
      {"Resize(640,480,1,1);", 1, "Resize", "640,480,1,1"},
      {"  \tCanvasSize({0,0,800,600}); // remark", 1, "CanvasSize", "{0,0,800,600}"},
      {"Name [a(b]c) tail", 1, "Name", "a(b]c"},
      {"Name{x", 1, "Name", "x"},
      {"A(\"(\\\")\",1)", 1, "A", "\"(\\\")\",1"},
      {"A(\"never closed)", 1, "A", "\"never closed)"},
      {"(1)", 1, "", "1"},
      {"Name", 0, "Name", ""},
      {"", 0, "", ""},
  };
  for (const Case &c : cases) {
    // The filler values show that the name is overwritten even on failure: an empty line must turn
    // "x" into an empty name.
    std::string name = "x", args = "y";
    EXPECT_EQ(SplitStatement(c.line, name, args), c.ok) << c.line;
    EXPECT_EQ(name, c.name) << c.line;
    if (c.ok) {
      EXPECT_EQ(args, c.args) << c.line;
    }
  }
}

// Each number is start + (end - start) * i / count, with the added part cut towards zero: 10 to 0
// at step 1 of 3 is 10 - 3 = 7. The full int range needs a wider difference: 4294967295 / 2 is
// 2147483647, and added to -2147483648 it gives -1. Text is taken from the start, and an unknown
// kind leaves an empty place. A shorter end list ends the output, while a shorter start list
// fails.
TEST(Sequences, InBetweenArguments) {
  struct Case {
    const char *format, *start, *end;
    int i, count, ok;
    const char *out;
  } cases[] = {
      {"%c", "{0,0,0}", "{255,100,50}", 1, 2, 1, "{127,50,25}"},
      {"%d", "10", "0", 1, 3, 1, "7"},
      {"%d", "-10", "0", 1, 3, 1, "-7"},
      {"%d", "0", "-10", 1, 3, 1, "-3"},
      {"%d", "-2147483648", "2147483647", 1, 1, 1, "2147483647"},
      {"%d", "-2147483648", "2147483647", 1, 2, 1, "-1"},
      {"%p", "{0,0}", "{10,-20}", 1, 4, 1, "{2,-5}"},
      {"%r", "[0,0,100,100]", "(10,10,200,300)", 1, 2, 1, "{5,5,150,200}"},
      {"%d,%s,%d", "1,abc,5", "3,xyz,9", 1, 4, 1, "1,abc,6"},
      {"%d,%s,%d", "1,abc,5", "3,xyz,9", 3, 4, 1, "2,xyz,8"},
      {"%d,%x,%d", "1,2,3", "5,6,7", 1, 1, 1, "5,,7"},
      {"%d,%d", "1,2", "5", 1, 2, 1, "3"},
      {"%d,%d", "1", "5,6", 1, 2, 0, nullptr},
      {"%c", "{1,2}", "{3,4,5}", 1, 2, 0, nullptr},
      {"%d", "1", "2", 1, 0, 0, nullptr},
  };
  for (const Case &c : cases) {
    std::string out;
    EXPECT_EQ(InterpolateArguments(c.start, c.end, c.format, c.i, c.count, out), c.ok) << c.format << " " << c.start;
    // Failing rows have a null expected text, which must not reach the comparison.
    if (c.ok) {
      EXPECT_EQ(out, c.out) << c.format << " " << c.start;
    }
  }
}

TEST(Sequences, Statements) {
  std::vector<std::string> lines;
  // The number after the base name picks the format, the next one the count of steps. Steps run
  // from 1 to the count, so the start value itself is not emitted: 0 to 10 in two steps gives 5
  // and 10. Undo after each added frame lets the next effect begin from the same image.
  ASSERT_EQ(GenerateSequence(lines, "Blur", "base", 0, 2, "%d", "0", "10"), 1);
  EXPECT_EQ(Joined(lines),
            "SelectWholeImage();|BeginDIBSeq(\"base\");|Blur(5);|AddToDIBSeq();|Undo();|Blur(10);|AddToDIBSeq();|"
            "Undo();|EndDIBSeq();|");
  lines.clear();
  // No steps still gives a complete opening and closing pair. Backslashes in the base name are
  // doubled, since it is written as a quoted literal.
  ASSERT_EQ(GenerateSequence(lines, "Blur", "C:\\frames\\sunset", 1, 0, "%d", "0", "10"), 1);
  EXPECT_EQ(Joined(lines), "SelectWholeImage();|BegintgacodecSeq(\"C:\\\\frames\\\\sunset\");|EndtgacodecSeq();|");
  lines.clear();
  ASSERT_EQ(GenerateSequence(lines, "Tint", "b", 2, 1, "%c", "{1,2,3}", "{4,5,6}"), 1);
  EXPECT_EQ(lines[2], "Tint({4,5,6});");
  EXPECT_EQ(lines[3], "AddToJPEGSeq();");
  EXPECT_EQ(lines.back(), "EndJPEGSeq();");
  lines = {"kept"};
  // An unknown format number is refused before anything is appended, so the earlier content stays
  // as it was.
  EXPECT_EQ(GenerateSequence(lines, "Blur", "b", 3, 2, "%d", "0", "10"), 0);
  EXPECT_EQ(GenerateSequence(lines, "Blur", "b", -1, 2, "%d", "0", "10"), 0);
  EXPECT_EQ(Joined(lines), "kept|");
  // The short colour is noticed only at the first step, when the two opening lines are already
  // appended. They remain, so a caller must not run the list after a 0.
  EXPECT_EQ(GenerateSequence(lines, "Tint", "b", 0, 2, "%c", "{1,2}", "{4,5,6}"), 0);
  EXPECT_EQ(Joined(lines), "kept|SelectWholeImage();|BeginDIBSeq(\"b\");|");
}

TEST_F(Interpreter, GeneratedSequenceRuns) {
  std::vector<std::string> lines;
  // The backslash and quote in the base name must survive quoting by the generator and reading by
  // the callback. From -9000 to 9000 each of the three steps adds 6000: -3000, 3000, 9000.
  ASSERT_EQ(GenerateSequence(lines, "Rotate", "out\\fr\"ame", 0, 3, "%d", "-9000", "9000"), 1);
  // SelectWholeImage has no callback here: drop it
  lines.erase(lines.begin());
  int position = -1;
  EXPECT_EQ(RunStatements(lines, &position), 1);
  EXPECT_EQ(position, int(lines.size()));
  EXPECT_EQ(Joined(g_log),
            "Seq [out\\fr\"ame]|Rotate -3000|Seq [out\\fr\"ame]|Undo @-1|Rotate 3000|Seq [out\\fr\"ame]|Undo @-1|"
            "Rotate 9000|Seq [out\\fr\"ame]|Undo @-1|Seq [out\\fr\"ame]|");
}
