// The settings file the program ships: its tool list names each module once, and the modules
// it names register the area tools once (the area type only from the area tools' module).
#include <testhost.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "shelltest.h"

namespace {

// The "TOOLS" section's TOOLNUMBER and TOOLn entries, in order.
std::vector<std::string> ShippedTools(int *number) {
  std::ifstream in(LV_SHIPPED_INI);
  std::string line;
  bool tools = false;
  std::vector<std::string> out;
  *number = -1;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      tools = line == "[TOOLS]";
      continue;
    }
    size_t eq = line.find('=');
    if (!tools || eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "TOOLNUMBER") *number = std::stoi(value);
    else if (key == "TOOL" + std::to_string(out.size())) out.push_back(value);
    else ADD_FAILURE() << "entry out of order: " << line;
  }
  return out;
}

std::string ProgramFolder() {
  std::error_code e;
  return std::filesystem::read_symlink("/proc/self/exe", e).parent_path().string();
}

}  // namespace

TEST(ShippedSettings, ToolListRegistersTheAreaToolsOnce) {
  int number = 0;
  const std::vector<std::string> tools = ShippedTools(&number);
  EXPECT_EQ(number, int(tools.size()));
  std::set<std::string> once(tools.begin(), tools.end());
  EXPECT_EQ(once.size(), tools.size()) << "a module listed twice";
  for (const char *needed : {"areakit.so", "cropfx.so", "inserttool.so", "pentool.so"}) EXPECT_TRUE(once.count(needed)) << needed;
  for (const std::string &t : tools) EXPECT_EQ(t.find("lvtm_"), std::string::npos) << "a test module in the shipped list: " << t;
  // the test modules are built in a folder of their own, never beside the program's tools
  for (const auto &e : std::filesystem::directory_iterator(ProgramFolder()))
    EXPECT_NE(e.path().filename().string().rfind("lvtm_", 0), 0u)
        << "a test module in the program folder (left by an older build there?): " << e.path();
  if (!std::filesystem::exists(ProgramFolder() + "/areakit.so")) GTEST_SKIP() << "the area tools' module is not built";

  TestHost host(ShellTest::dir + "/shipped.db", tools);
  ASSERT_TRUE(host.Start());
  LVSITE *s = &host.site;
  int typeTools = 0;
  std::string typeModule;
  for (WORD id = LVGetRegToolItem(s, 0); id; id = LVGetRegToolItem(s, id)) {
    char name[64] = "";
    if (LVGetRegToolIDName(s, id, name, sizeof name) <= 0 || strcmp(name, "##lv_Area_Type") != 0) continue;
    ++typeTools;
    char module[MAX_PATH] = "";
    LVGetRegToolDLLName(s, reinterpret_cast<const void *>(uintptr_t(id)), 1, module, sizeof module);
    typeModule = std::filesystem::path(module).filename().string();
  }
  EXPECT_EQ(typeTools, 1);
  EXPECT_EQ(typeModule, "areakit.so");
  // the selection tools the program puts on its selection bar, each once
  std::set<std::string> areas;
  for (WORD item = LVGetSelectionToolItem(s, 0); item; item = LVGetSelectionToolItem(s, item)) {
    char name[20] = "", display[52] = "";
    if (!LVGetSelectionToolInfo(s, item, name, sizeof name, display, sizeof display)) continue;
    EXPECT_TRUE(areas.insert(name).second) << "offered twice: " << name;
  }
  for (const char *a : {"Area_Whole", "Area_Rect", "Area_Ellipse", "Area_Poly", "Area_Wand", "Area_Line"})
    EXPECT_TRUE(areas.count(a)) << a;
  host.Stop();
}
