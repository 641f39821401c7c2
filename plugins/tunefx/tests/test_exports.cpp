// Every entry and pane procedure a colour module names in its string table is exported
// under that name, and the animating modules export the animation entries.
#include "colourtest.h"

TEST(ColourModuleExports, EveryNamedEntryIsExported) {
  struct Case {
    const char *module;
    std::vector<std::pair<int, int>> ranges;  // string ids holding entry names
    bool animates;
  } cases[] = {
      {"coloradjustfx.so", {{200, 208}, {220, 228}, {240, 248}, {260, 268}, {500, 503}}, true},
      {"tunefx.so", {{240, 248}, {260, 268}, {280, 288}, {302, 303}}, true},
      {"colorizefx.so", {{200, 208}, {300, 300}}, true},
      {"sepiafx.so", {{200, 208}, {300, 300}}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.module);
    HMODULE m = LoadLibraryA(c.module);
    ASSERT_NE(m, nullptr);
    int named = 0;
    for (auto [first, last] : c.ranges)
      for (int id = first; id <= last; ++id) {
        char name[64] = {};
        if (LoadStringA(m, UINT(id), name, sizeof name) <= 0) continue;
        ++named;
        EXPECT_NE(GetProcAddress(m, name), nullptr) << id << " " << name;
      }
    EXPECT_GT(named, 0);
    EXPECT_NE(GetProcAddress(m, "ToolEntryPoint"), nullptr);
    EXPECT_EQ(GetProcAddress(m, "StartTunemAnimation") != nullptr, c.animates);
    EXPECT_EQ(GetProcAddress(m, "EndTunemAnimation") != nullptr, c.animates);
    FreeLibrary(m);
  }
}
