// The module's catalogue exports: filters in a host menu by category, sorted byte by byte;
// names and categories for lists.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "rig.h"
#include "testhost.h"

using namespace filterhost;

namespace {

// Loads the built module and finds its exports by name, as a host would. The library stays loaded
// as long as this object lives, and the pointers are valid no longer than that.
struct Exports {
  HMODULE m = nullptr;
  int (*init)(const char *const *) = nullptr;
  int (*attach)(HMENU, int) = nullptr;
  void (*detach)() = nullptr;
  int (*idByMenu)(int) = nullptr;
  int (*name)(int, char *, int *) = nullptr;
  void *(*firstCatg)() = nullptr;
  const char *(*nextCatg)(void **, int *) = nullptr;
  void *(*firstPlugin)() = nullptr;
  const char *(*nextName)(void **, int, int *) = nullptr;
  explicit Exports(const std::string &catalogue) {
    m = LoadLibraryA((fht::ProgramDir() + "/filterhost.so").c_str());
    if (!m) return;
    init = LvProc<decltype(init)>(GetProcAddress(m, "PIInitPluginSupport"));
    attach = LvProc<decltype(attach)>(GetProcAddress(m, "PIAttachPluginMenu"));
    detach = LvProc<decltype(detach)>(GetProcAddress(m, "PIDettachPluginMenu"));
    idByMenu = LvProc<decltype(idByMenu)>(GetProcAddress(m, "PIGetPluginIDByMenuID"));
    name = LvProc<decltype(name)>(GetProcAddress(m, "PIGetPluginName"));
    firstCatg = LvProc<decltype(firstCatg)>(GetProcAddress(m, "PIGetFirstPluginCatgPosition"));
    nextCatg = LvProc<decltype(nextCatg)>(GetProcAddress(m, "PIGetNextPluginCatg"));
    firstPlugin = LvProc<decltype(firstPlugin)>(GetProcAddress(m, "PIGetFirstPluginPosition"));
    nextName = LvProc<decltype(nextName)>(GetProcAddress(m, "PIGetNextPluginName"));
    // The first path is the catalogue file, the second is left empty, so the filters come from the
    // written catalogue.
    const char *paths[2] = {catalogue.c_str(), ""};
    if (init) init(paths);
  }
  ~Exports() {
    if (m) FreeLibrary(m);
  }
};

// A catalogue file of filters (name, category).
void WriteCatalogue(const std::string &path, const std::vector<std::pair<const char *, const char *>> &filters) {
  // Entries are added in the order of the list, which fixes their ids: the first filter gets 1,
  // the second 2. The paths name no real module, since the menus need just names and categories.
  PluginCatalogue c;
  for (const auto &[n, cat] : filters) {
    CatalogueEntry e;
    snprintf(e.path, sizeof e.path, "/nowhere/%s.8bf", n);
    snprintf(e.name, sizeof e.name, "%s", n);
    e.category = c.AddCategory(cat);
    c.Add(e);
  }
  const std::vector<uint8_t> bytes = c.Serialise();
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // module opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), long(bytes.size()));
}

// Reads a menu's top level by position. A separator yields an empty string and a submenu its
// title, so one comparison checks order, separators and count.
std::vector<std::string> Texts(HMENU menu) {
  std::vector<std::string> v;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    char b[260] = {};
    GetMenuStringA(menu, UINT(i), b, sizeof b, MF_BYPOSITION);
    v.push_back(b);
  }
  return v;
}

}  // namespace

TEST(Menus, SortedByCategoryAndName) {
  const std::string dir = TestTempDir("FhMenus");
  // The ids follow this order: Blur 1, Add Noise... 2, blur 3, Zoom 4, Plain 5. Plain has no
  // category and lands in "Other".
  WriteCatalogue(dir + "/Plugindb4.dat", {{"Blur", "Effects"}, {"Add Noise...", "Effects"}, {"blur", "Effects"},
                                          {"Zoom", "Distort"}, {"Plain", ""}});
  Exports x(dir + "/Plugindb4.dat");
  ASSERT_TRUE(x.attach);
  HMENU menu = CreateMenu();
  AppendMenuA(menu, MF_STRING, 1, "Existing");
  // A first command id of 0 is refused, and the listing below shows that the refused call added
  // nothing.
  ASSERT_EQ(x.attach(menu, 0), 0);
  ASSERT_EQ(x.attach(menu, 5000), 1);
  EXPECT_EQ(Texts(menu), (std::vector<std::string>{"Existing", "", "Distort", "Effects", "Other"}));
  // Position 3 counts the existing item, the separator and "Distort" before it.
  HMENU effects = GetSubMenu(menu, 3);
  // Byte order puts capital B (0x42) before small b (0x62), so the two names stay distinct and in
  // a fixed order.
  EXPECT_EQ(Texts(effects), (std::vector<std::string>{"Add Noise...", "Blur", "blur"}));
  // command ids in catalogue order
  EXPECT_EQ(GetMenuItemID(effects, 1), 5000u);
  // The command id is 5000 plus the place in the catalogue, not in the menu: Add Noise... is
  // listed first but comes second in the catalogue, so it has 5001, and 5001 leads back to id 2.
  EXPECT_EQ(GetMenuItemID(effects, 0), 5001u);
  EXPECT_EQ(x.idByMenu(5001), 2);
  EXPECT_EQ(x.idByMenu(4999), -1);
  // a name without its dots; the length asked without a buffer
  char name[64] = {};
  // On entry length is the size of the buffer.
  int length = sizeof name;
  EXPECT_EQ(x.name(2, name, &length), 1);
  EXPECT_STREQ(name, "Add Noise");
  length = 0;
  EXPECT_EQ(x.name(2, nullptr, &length), 1);
  // The 12 characters of "Add Noise..." and the terminator; the dots are counted although the
  // copied name drops them.
  EXPECT_EQ(length, 13);
  length = 4;
  x.name(1, name, &length);
  // A buffer of 4 holds three characters and the terminator.
  EXPECT_STREQ(name, "Blu");
  EXPECT_EQ(x.name(99, name, &length), 0);
  // the categories in slot order, the filters of "Other" only
  std::vector<std::string> cats;
  // The position is advanced by the call itself and becomes null after the last category, which
  // ends the loop.
  void *pos = x.firstCatg();
  int slot = -1;
  while (pos) cats.push_back(x.nextCatg(&pos, &slot));
  EXPECT_EQ(cats, (std::vector<std::string>{"Other", "Distort", "Effects"}));
  void *p = x.firstPlugin();
  int id = -1;
  // Slot 0 is "Other", so the four filters ahead of Plain are passed over.
  EXPECT_STREQ(x.nextName(&p, 0, &id), "Plain");
  EXPECT_EQ(id, 5);
  EXPECT_EQ(x.nextName(&p, 0, &id), nullptr);
  // At the end the id is set to 0 along with the null name.
  EXPECT_EQ(id, 0);
  // detached: the menu as it was
  x.detach();
  EXPECT_EQ(Texts(menu), (std::vector<std::string>{"Existing"}));
  DestroyMenu(menu);
  std::filesystem::remove_all(dir);
}

// With no filters attach still reports success but adds neither separator nor submenu, and detach
// must cope with having nothing to remove.
TEST(Menus, AnEmptyCatalogueLeavesTheMenu) {
  const std::string dir = TestTempDir("FhMenusEmpty");
  WriteCatalogue(dir + "/Plugindb4.dat", {});
  Exports x(dir + "/Plugindb4.dat");
  ASSERT_TRUE(x.attach);
  HMENU menu = CreateMenu();
  AppendMenuA(menu, MF_STRING, 1, "Existing");
  ASSERT_EQ(x.attach(menu, 5000), 1);
  EXPECT_EQ(Texts(menu), (std::vector<std::string>{"Existing"}));
  x.detach();
  DestroyMenu(menu);
  std::filesystem::remove_all(dir);
}
