// The bar state's section names in the settings file: the current name, the earlier layout
// read once when there is no current one, and the earlier layouts removed.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "barstatename.h"

namespace {

// A settings file of its own for each case, in a fresh temporary folder; both go when the object
// leaves scope.
struct Ini {
  std::string path;
  explicit Ini(const std::string &text) {
    // mkdtemp writes the unique name over the X's in place, so this has to be a writable array,
    // not a pointer to a literal.
    char dir[] = "/tmp/lvbarsXXXXXX";
    path = std::string(mkdtemp(dir)) + "/lvex50.INI";
    // The unnamed stream closes at the end of the statement, so the text is on disk before
    // anything reads it.
    std::ofstream(path) << text;
  }
  ~Ini() {
    std::remove(path.c_str());
    // rmdir takes only an empty folder, hence the file is removed first.
    rmdir(path.substr(0, path.rfind('/')).c_str());
  }
  std::vector<std::string> Sections() const {
    char buf[8192] = "";
    DWORD n = GetPrivateProfileSectionNamesA(buf, sizeof buf, path.c_str());
    std::vector<std::string> out;
    // The names come back to back, each ended by a null: "TOOLS\0FILES\0" gives two entries.
    for (const char *p = buf; p < buf + n && *p; p += strlen(p) + 1) out.emplace_back(p);
    return out;
  }
};

}  // namespace

// Only what follows the last slash counts; a bare name comes back unchanged.
TEST(BarStateNames, PrefixIsTheSettingsFileName) {
  EXPECT_EQ(barstate::Prefix("/opt/lumivex/lvex50.INI"), "lvex50.INI");
  EXPECT_EQ(barstate::Prefix("/home/ann/apps/lumivex/lvex50.INI"), "lvex50.INI");
  EXPECT_EQ(barstate::Prefix("lvex50.INI"), "lvex50.INI");
}

TEST(BarStateNames, EarlierLayoutReadOnceThenRemoved) {
  struct Case {
    const char *label, *text;
    const char *legacy;  // "@" stands for the file's own path
    std::vector<std::string> left;  // sections after RemoveLegacy
  };
  // In the look-alikes case /a/x has a Summary, so its Summary and Bar0 go; Barn and Bar0-1 are
  // not "Bar" plus digits, /b/y has no Summary, and a/z does not begin with a slash.
  const Case cases[] = {
      {"none at all", "[TOOLS]\nTOOLNUMBER=0\n", "", {"TOOLS"}},
      {"only the current name", "[lvex50.INI-Summary]\nBars=1\n[lvex50.INI-Bar0]\nID=59392\n", "",
       {"lvex50.INI-Summary", "lvex50.INI-Bar0"}},
      {"one from elsewhere",
       "[TOOLS]\n[/old/place/lvex50.INI-Bar0]\nID=59392\n[/old/place/lvex50.INI-Summary]\nBars=1\n[FILES]\n",
       "/old/place/lvex50.INI", {"TOOLS", "FILES"}},
      {"the file's own path before an earlier one",
       "[/a/lvex50.INI-Summary]\nBars=0\n[@-Bar0]\nID=59392\n[@-Summary]\nBars=1\n", "@", {}},
      {"current and earlier: the current one wins, the earlier go",
       "[/a/lvex50.INI-Summary]\nBars=1\n[/a/lvex50.INI-Bar0]\nID=1\n[lvex50.INI-Summary]\nBars=0\n", "",
       {"lvex50.INI-Summary"}},
      {"look-alikes stay",
       "[/a/x-Summary]\nBars=1\n[/a/x-Bar0]\n[/a/x-Barn]\n[/a/x-Bar0-1]\n[/b/y-Bar0]\n[a/z-Summary]\n", "/a/x",
       {"/a/x-Barn", "/a/x-Bar0-1", "/b/y-Bar0", "a/z-Summary"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    // Made empty first, because the text may need the path, which is known only now.
    Ini probe("");
    std::string text = c.text;
    for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, probe.path);
    std::ofstream(probe.path) << text;  // the placeholder made the file's own path
    std::string want = c.legacy;
    if (want == "@") want = probe.path;
    // Asked before RemoveLegacy, which takes away the sections this answer comes from.
    EXPECT_EQ(barstate::LegacyPrefix(probe.path), want);
    barstate::RemoveLegacy(probe.path);
    EXPECT_EQ(probe.Sections(), c.left);
  }
}
