// The dictionary's "TOOLS" section against the tools of the modules the program loads: every
// tool that scripts can run (run method 0 or 1; not the system's own "#" tools) has its command, whose format lists the
// tool's own parameters 0, 1, ... in order. With LV_WRITE_TOOLS=path set, the test writes the
// section it expects to that file (how the section is made).
#include <gtest/gtest.h>
#include <hostapi.h>
#include <langcmds.h>
#include <testhost.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct TdTool {
  std::string idName, command, format;
};

// The modules of the shipped settings file ("TOOL"n of section "TOOLS").
std::vector<std::string> TdShippedModules() {
  std::vector<std::string> modules;
  std::ifstream in(LV_SHIPPED_INI);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("TOOL", 0) != 0 || line.rfind("TOOLNUMBER", 0) == 0) continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string name = line.substr(eq + 1);
    while (!name.empty() && isspace(BYTE(name.back()))) name.pop_back();
    modules.push_back(name);
  }
  return modules;
}

// A command name from the menu name: the words' letters and digits, each word capitalised.
std::string TdCommandName(const std::string &menu) {
  std::string out;
  bool start = true;
  for (char c : menu) {
    if (c == '&') continue;
    if (isalnum(BYTE(c))) {
      out += start ? char(toupper(BYTE(c))) : c;
      start = false;
    } else {
      start = true;
    }
  }
  return out;
}

// The format of a tool's own parameters 0, 1, ...: integers, texts, points and rectangles.
std::string TdFormat(const LVTOOLINFO &info) {
  std::string f;
  for (int id = 0;; ++id) {
    const LVPARAMDEF *d = nullptr;
    for (int i = 0; i < info.paramCount; ++i)
      if (info.params[i].id == id) d = &info.params[i];
    if (!d) break;
    const char *kind = d->type == LVPT_STRING ? "%s"
                       : d->type == LVPT_POINT ? "%p"
                       : d->type == LVPT_RECT  ? "%r"
                       : d->type <= 7          ? "%d"
                                               : nullptr;
    if (!kind) break;
    f += (f.empty() ? "" : ",") + std::string(kind);
  }
  return f;
}

bool TdScriptable(const LVTOOLINFO &info) {
  int first = int(info.capsFlags[0] & 7);
  if (first >= 3 && first <= 5) return false;
  for (int i = 0; i < 5; ++i)
    if ((info.pixelTypes & (1 << i)) && (info.capsFlags[i] & 7) <= 1) return true;
  return false;
}

}  // namespace

TEST(ToolsDictionary, EveryScriptableModuleToolHasItsCommand) {
  std::vector<std::string> modules = TdShippedModules();
  ASSERT_FALSE(modules.empty());
  fs::path bin = fs::path(GetLangIniPath()).parent_path();
  for (const std::string &m : modules)
    if (!fs::exists(bin / m)) GTEST_SKIP() << m << " is not built";
  TestHost host(TestTempDir("tooldict") + "/tools.dat", modules);
  ASSERT_TRUE(host.Start());
  LVSITE *s = &host.site;
  std::vector<TdTool> tools;
  std::set<std::string> names;
  for (WORD id = LVGetRegToolItem(s, 0); id; id = LVGetRegToolItem(s, id)) {
    const void *key = reinterpret_cast<const void *>(uintptr_t(id));
    LVTOOLINFO info = {};
    char idName[128] = {}, menu[128] = {};
    if (!LVGetRegToolInfo(s, key, 1, &info) || !TdScriptable(info)) continue;
    LVGetRegToolIDName(s, id, idName, int(sizeof idName));
    if (idName[0] == '#') continue;  // the system's own tools (the insertion tool)
    LVGetRegToolMenuName(s, key, 1, menu, int(sizeof menu));
    std::string name = TdCommandName(*menu ? menu : idName);
    if (name.empty() || isdigit(BYTE(name[0])) || FindCommand(name.c_str()) || names.count(name))
      name = TdCommandName(idName) + "Tool";
    while (names.count(name)) name += "X";
    names.insert(name);
    tools.push_back({idName, name, TdFormat(info)});
  }
  host.Stop();
  ASSERT_FALSE(tools.empty());
  if (const char *out = std::getenv("LV_WRITE_TOOLS")) {
    std::ofstream f(out);
    f << "[TOOLS]\nNUMBER=" << tools.size() << "\n";
    for (size_t n = 0; n < tools.size(); ++n)
      f << "COMMAND" << n << "=" << tools[n].command << "\nFORMAT" << n << "=" << tools[n].format << "\nTOOL" << n
        << "=" << tools[n].idName << "\n";
  }
  // the dictionary beside the program, read key by key
  const int number = ReadLangIniInt(LANG_SECTION_TOOLS, "NUMBER", 0);
  std::map<std::string, std::pair<std::string, std::string>> byTool;
  for (int n = 0; n < number; ++n) {
    std::string k = std::to_string(n);
    byTool[ReadLangIniString(LANG_SECTION_TOOLS, ("TOOL" + k).c_str())] = {
        ReadLangIniString(LANG_SECTION_TOOLS, ("COMMAND" + k).c_str()),
        ReadLangIniString(LANG_SECTION_TOOLS, ("FORMAT" + k).c_str())};
  }
  for (const TdTool &t : tools) {
    SCOPED_TRACE(t.idName);
    auto it = byTool.find(t.idName);
    ASSERT_NE(it, byTool.end()) << "no command runs the tool";
    EXPECT_FALSE(it->second.first.empty());
    EXPECT_EQ(it->second.second, t.format);
  }
}
