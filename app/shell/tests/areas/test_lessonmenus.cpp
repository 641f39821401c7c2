// The lessons name menu items by their places; on the program's own menus (the shipped tool
// modules loaded) each place of the first lesson must land on the command its text names.
#include <hostapi.h>
#include <langrun.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../shelltest.h"
#include "docopen.h"

namespace {

std::string LmBin() {
  char self[4096] = "";
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  return n > 0 ? std::filesystem::path(std::string(self, size_t(n))).parent_path().string() : std::string();
}

// The modules of the shipped settings file that are not beside the program.
std::vector<std::string> LmMissingModules() {
  std::vector<std::string> missing;
  std::ifstream in(LV_SHIPPED_INI);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("TOOL", 0) == 0 && line.find('=') != std::string::npos && line.rfind("TOOLNUMBER", 0) != 0) {
      const std::string name = line.substr(line.find('=') + 1);
      if (!std::filesystem::exists(LmBin() + "/" + name)) missing.push_back(name);
    }
  return missing;
}

// The "menu" paths of a lesson, in order.
std::vector<std::vector<int>> LmMenuPaths(const std::string &lesson) {
  std::vector<std::vector<int>> paths;
  std::istringstream in(lesson);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string word;
    if (!(words >> word) || word != "menu") continue;
    std::vector<int> path;
    for (int p; words >> p;) path.push_back(p);
    paths.push_back(path);
  }
  return paths;
}

// The item a path reaches on the main frame's menu, as the tutorial walks it (each pop-up told
// it opens): its command, and the texts on the way.
UINT LmWalk(const std::vector<int> &path, std::string *texts) {
  HWND main = App().m_mainFrame->m_hWnd;
  HMENU m = ::GetMenu(main);
  ::SendMessageA(main, WM_INITMENU, reinterpret_cast<WPARAM>(m), 0);
  UINT id = UINT(-1);
  for (size_t k = 0; k < path.size() && m; ++k) {
    char b[260] = "";
    ::GetMenuStringA(m, UINT(path[k]), b, sizeof b, MF_BYPOSITION);
    *texts += std::string(k ? " > " : "") + b;
    if (k + 1 == path.size()) {
      id = ::GetMenuItemID(m, path[k]);
      break;
    }
    HMENU sub = ::GetSubMenu(m, path[k]);
    if (sub) ::SendMessageA(main, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub), MAKELPARAM(path[k], FALSE));
    m = sub;
  }
  ::SendMessageA(main, WM_EXITMENULOOP, FALSE, 0);
  return id;
}

}  // namespace

// "First Steps": File, Open... with no picture open; then, over the picture, Selection,
// Rectangle; Tools, Processings, Heavy Sharpening; Edit, Undo.
TEST(LessonMenus, FirstStepsPathsLandOnTheirCommands) {
  const std::vector<std::string> missing = LmMissingModules();
  if (!missing.empty()) GTEST_SKIP() << "the build did not make " << missing[0] << " (and " << missing.size() - 1
                                     << " more): the Tools menu would not be the program's";
  std::ifstream in(LmBin() + "/Tutor/First Steps.lvt", std::ios::binary);
  ASSERT_TRUE(in) << "the shipped lesson beside the program";
  const std::string lesson((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::vector<std::vector<int>> paths = LmMenuPaths(lesson);
  ASSERT_EQ(paths.size(), 4u);

  CLvex40App &app = App();
  LVSITE *s = GlobalSite();
  const WORD sharpen = LVGetRegToolIDNumber(s, "heavysharp_filt");
  ASSERT_NE(sharpen, 0);
  // File, Open; the Selection menu's Rectangle (the "Area_Rect" tool); the tool's own item in
  // the Tools menu; Edit, Undo
  const UINT want[4] = {57601, 33089, app.m_toolMenus->CommandFromToolId(sharpen), 57643};

  ASSERT_TRUE(docwin::Documents().empty());
  std::string texts;
  EXPECT_EQ(LmWalk(paths[0], &texts), want[0]) << texts;
  // the picture open: the document's menus
  const std::string dir = ShellTest::dir + "/lesson";
  std::filesystem::create_directories(dir);
  const char *py = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  ASSERT_EQ(std::system((std::string(py) + " -c \"from PIL import Image; Image.new('RGB', (30, 20), (90, 120, 150))"
                                           ".save('" + dir + "/pic.png')\" >/dev/null 2>&1").c_str()),
            0);
  int failed = -1;
  ASSERT_EQ(RunStatements({"OpenImage(\"" + dir + "/pic.png\");"}, &failed), 1);
  ShellTest::Pump();
  ASSERT_EQ(docwin::Documents().size(), 1u);
  for (size_t k = 1; k < paths.size(); ++k) {
    texts.clear();
    EXPECT_EQ(LmWalk(paths[k], &texts), want[k]) << "path " << k << ": " << texts;
  }
  ASSERT_EQ(RunStatements({"CloseImage();"}, &failed), 1);
  ShellTest::Pump();
}

namespace {

// Every command item under a menu, with its text, depth first.
void LmItems(HMENU m, std::vector<std::pair<UINT, std::string>> *out) {
  for (int k = 0; k < ::GetMenuItemCount(m); ++k) {
    if (HMENU sub = ::GetSubMenu(m, k)) {
      LmItems(sub, out);
      continue;
    }
    char b[260] = "";
    ::GetMenuStringA(m, UINT(k), b, sizeof b, MF_BYPOSITION);
    out->emplace_back(::GetMenuItemID(m, k), b);
  }
}

}  // namespace

// The selection-area tools have no Tools menu entry: they run only beside an effect. Those that
// can be the default area type ("S&election", the host-wide selection, and the pen) are listed
// once under Options, Default Area Type; the host's own "##lv_Area_Type" nowhere. Every tool of
// the shipped modules has at most one item.
TEST(LessonMenus, AreaToolsAreDefaultAreaTypesListedOnce) {
  CLvex40App &app = App();
  LVSITE *s = GlobalSite();
  ToolMenuMap *map = app.m_toolMenus;
  ASSERT_TRUE(map);
  const WORD global = LVGetRegToolIDNumber(s, "Area_Global"), host = LVGetRegToolIDNumber(s, "##lv_Area_Type"),
             rect = LVGetRegToolIDNumber(s, "Area_Rect"), pen = LVGetRegToolIDNumber(s, "Area_Pen");
  ASSERT_TRUE(global && host && rect);

  std::vector<std::pair<UINT, std::string>> items;
  LmItems(app.GetDocumentMenu(), &items);
  std::map<WORD, int> seen;
  for (const auto &[id, text] : items) {
    if (id >= 500 && id <= 898) {
      const WORD tool = map->ToolIdFromCommand(id, 0);
      ASSERT_NE(tool, 0) << text;
      LVTOOLINFO info = {};
      ASSERT_TRUE(LVGetRegToolInfo(s, reinterpret_cast<const void *>(uintptr_t(tool)), 1, &info));
      EXPECT_NE(info.capsFlags[0] & 7, 4u) << "an area tool among the processing tools: " << text;
      EXPECT_EQ(++seen[tool], 1) << text;
    }
  }
  for (WORD t : {global, host, rect, pen}) EXPECT_EQ(map->CommandFromToolId(t), 0u);

  // Options, Default Area Type
  HMENU options = ::GetSubMenu(app.GetDocumentMenu(), 8), types = options ? ::GetSubMenu(options, 1) : nullptr;
  ASSERT_TRUE(types);
  std::vector<std::string> texts;
  UINT selection = 0, penItem = 0;
  for (int k = 0; k < ::GetMenuItemCount(types); ++k) {
    char b[260] = "";
    ::GetMenuStringA(types, UINT(k), b, sizeof b, MF_BYPOSITION);
    texts.push_back(b);
    const UINT id = ::GetMenuItemID(types, k);
    const WORD tool = map->ToolIdFromCommand(id, 0);
    if (tool == global) selection = id;
    if (tool == pen) penItem = id;
    EXPECT_NE(tool, host) << b;
  }
  const std::vector<std::string> want = pen ? std::vector<std::string>{"P&en", "S&election"}
                                            : std::vector<std::string>{"S&election"};
  EXPECT_EQ(texts, want);
  ASSERT_GE(selection, 900u);

  // choosing an item makes its tool the default area type, and the item shows its check
  HWND main = app.m_mainFrame->m_hWnd;
  auto checked = [&](UINT id) {
    ::SendMessageA(main, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(types), MAKELPARAM(1, FALSE));
    return (::GetMenuState(types, id, MF_BYCOMMAND) & MF_CHECKED) != 0;
  };
  auto setting = [&] {
    char b[64] = "";
    LVGetProfileString(s, "DefAreaManager", "FrgManager", "", b, sizeof b);
    return std::string(b);
  };
  if (penItem) {
    ::SendMessageA(main, WM_COMMAND, penItem, 0);
    EXPECT_EQ(setting(), "Area_Pen");
    EXPECT_TRUE(checked(penItem));
    EXPECT_FALSE(checked(selection));
  }
  ::SendMessageA(main, WM_COMMAND, selection, 0);
  EXPECT_EQ(setting(), "Area_Global");
  EXPECT_TRUE(checked(selection));
  if (penItem) {
    EXPECT_FALSE(checked(penItem));
  }
}
