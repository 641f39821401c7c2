// Colour management: binding the modules, the intents both ways, the system defaults without and
// with a display profile, and the dialog's answer with empty profiles.
#include "colormgmt.h"
#include "shelltest.h"

#include <win/lvsurface.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

TEST(ColorManagement, BindingIntentsAndDefaults) {
  ASSERT_TRUE(cms::BindColorManagement());
  EXPECT_TRUE(cms::IsICMAvailable());
  struct Intent {
    int gamut, dialog;
  } intents[] = {{1, 2}, {2, 1}, {4, 0}, {8, 3}};
  for (const Intent &i : intents) {
    EXPECT_EQ(cms::IntentToDialog(i.gamut), i.dialog);
    EXPECT_EQ(cms::IntentFromDialog(i.dialog), i.gamut);
  }
  EXPECT_EQ(cms::IntentToDialog(3), 255);
  EXPECT_EQ(cms::IntentFromDialog(7), 255);

  WriteProfileStringA("windows", "device", "Office Laser,winspool,IPP");
  cms::ColorMatchSettings s;
  s.LoadSystemDefaults();
  const std::string monitor = s.monitor;
  EXPECT_NE(monitor.find(cms::kSRGBName), std::string::npos) << monitor;  // no display profile: sRGB
  EXPECT_STREQ(s.printer, "Office Laser");
  WriteProfileStringA("windows", "device", nullptr);

  // a display that offers a profile: the monitor profile is a file holding its bytes
  const char *oldCache = std::getenv("XDG_CACHE_HOME");
  const std::string keepCache = oldCache ? oldCache : "";
  char cache[] = "/tmp/lv-cmsdisplay-XXXXXX";
  ASSERT_NE(mkdtemp(cache), nullptr);
  setenv("XDG_CACHE_HOME", cache, 1);
  const std::string bytes = "display profile bytes";
  LvSetDisplayProfile(bytes.data(), DWORD(bytes.size()));
  cms::ColorMatchSettings shown;
  LvSetDisplayProfile(nullptr, 0);
  std::ifstream f(shown.monitor, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>()), bytes) << shown.monitor;
  EXPECT_EQ(std::string(shown.monitor).rfind(cache, 0), 0u) << shown.monitor;
  std::filesystem::remove_all(cache);
  if (oldCache) setenv("XDG_CACHE_HOME", keepCache.c_str(), 1);
  else unsetenv("XDG_CACHE_HOME");

  cms::DialogResult r;
  r.flags = 2 | 4;
  r.renderIntent = 1;
  r.target = "";
  cms::ApplyColorMatchingDialog(s, r);
  EXPECT_EQ(s.off, 0);
  EXPECT_EQ(s.proofing, 1);
  EXPECT_EQ(s.renderIntent, 2);
  EXPECT_EQ(s.proofIntent, 4);  // its flag not set: kept
  EXPECT_STREQ(s.target, cms::kSRGBName);
  EXPECT_STREQ(s.monitor, cms::kSRGBName);
  cms::UnbindColorManagement();
  EXPECT_FALSE(cms::IsICMAvailable());
}
