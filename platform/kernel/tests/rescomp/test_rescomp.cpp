// The resource compiler refuses bad resource and module-definition files with a message
// and a failure status, and never crashes on them.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

class Rescomp : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/lvrescompXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { ASSERT_EQ(system(("rm -rf '" + dir_ + "'").c_str()), 0); }
  // Exit status of the compiler on a file with this content (-1 when it did not exit).
  int Run(const std::string &content, bool exports = false) {
    std::string in = dir_ + (exports ? "/in.def" : "/in.rc");
    std::ofstream(in, std::ios::binary) << content;
    std::string cmd = std::string("'") + LVRESCOMP + "' " + (exports ? "--exports " : "") + "'" + in + "' '" + dir_ +
                      "/out.cpp' 2>/dev/null";
    int st = system(cmd.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  std::string dir_;
};

TEST_F(Rescomp, RefusesBadResourceFiles) {
  const char *bad[] = {
      "STRINGTABLE\n 1 \"unterminated\n",
      "STRINGTABLE\n 1 \"a\"\n",                      // no END
      "STRINGTABLE\n 1 \"a\"\n 1 \"b\"\nEND\n",        // same id twice
      "STRINGTABLE\n 70000 \"a\"\nEND\n",             // id out of range
      "STRINGTABLE\n 1 \"bad \\q escape\"\nEND\n",
      "STRINGTABLE\n 1 \"\xff\xfe\"\nEND\n",          // not UTF-8
      "FROB 1 2\n",
      "BITMAP 1 \"missing.bmp\"\n",
      "ICON 1 \"in.rc\"\n",                           // not an icon file
      "RESOURCE \"IBV\" X HEX\n 0g\nEND\n",
      "RESOURCE \"IBV\" X HEX\n 012\nEND\n",
      "RESOURCE \"IBV\" X HEX\n 01\n",
      "DIALOG 1 0 0 10\nEND\n",
      "DIALOG 1 0 0 10 10\n CONTROL \"a\" 1 BUTTON 0 0 0\nEND\n",
      "DIALOG 1 0 0 10 10\n STYLE WS_NOSUCH\nEND\n",
      "DIALOG 1 0 0 10 10\n",
      "MENU 1\n POPUP \"a\"\n  MENUITEM \"b\" 1 SHINY\n END\nEND\n",
      "RCDATA 1 \"a\"\nRCDATA 1 \"a\"\n",
  };
  for (const char *text : bad) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Run(text), 1);
  }
}

TEST_F(Rescomp, RefusesBadDefinitionFiles) {
  const char *bad[] = {
      "EXPORTS\n Func\n",            // no ordinal
      "EXPORTS\n Func @0\n",
      "EXPORTS\n Func @70000\n",
      "EXPORTS\n A @1\n B @1\n",
      "EXPORTS\n A @1 SHINY\n",
      "A @1\n",                      // outside EXPORTS
  };
  for (const char *text : bad) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Run(text, true), 1);
  }
  EXPECT_EQ(Run("LIBRARY x ; comment\nEXPORTS\n A @1\n B=C @ 2 NONAME\n", true), 0);
}

TEST_F(Rescomp, AcceptsAnEmptyFile) { EXPECT_EQ(Run("// nothing\n\n"), 0); }

}  // namespace
