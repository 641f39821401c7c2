// The Preferences pages' value rules: memory range from a 64-bit physical memory, kilobyte
// texts, spacing held and converted by unit, colour schemes from the settings.
#include <gtest/gtest.h>

#include <map>

#include "prefrules.h"

TEST(Preferences, MemoryPercentAndTexts) {
  // 16 GB and 1 TB are multiples of 4 GB: cut to 32 bits they would read as 0, which expects 100
  // instead of 1. For 50 MB the 2 matches one megabyte's share, 100 / 50.
  struct Mem {
    uint64_t bytes;
    int min;
  } mems[] = {{uint64_t(16) << 30, 1}, {uint64_t(6) << 30, 1}, {uint64_t(50) << 20, 2}, {1048576, 100},
              {uint64_t(1) << 40, 1}, {0, 100}};
  for (const Mem &m : mems) EXPECT_EQ(prefs::MinMemoryPercent(m.bytes), m.min) << m.bytes;
  EXPECT_EQ(prefs::KilobyteText(uint64_t(8) << 30), "8 388 608 KB");
  EXPECT_EQ(prefs::KilobyteText(1024 * 999), "999 KB");
  EXPECT_EQ(prefs::KilobyteText(1024 * 1000), "1 000 KB");
  struct Hold {
    int in, min, max, out;
    bool ok;
  } holds[] = {{150, 1, 100, 100, false}, {50, 1, 100, 50, true}, {0, 1, 100, 1, false}, {101, 1, 100, 100, false}};
  for (const Hold &h : holds) {
    // HoldToRange changes its argument in place and returns false when it had to, so it gets a
    // copy.
    int v = h.in;
    EXPECT_EQ(prefs::HoldToRange(v, h.min, h.max), h.ok) << h.in;
    EXPECT_EQ(v, h.out) << h.in;
  }
}

TEST(Preferences, SpacingByUnit) {
  // A value too small need not become the nearest limit: 0.05 in unit 0 becomes 1, though 0.1 is
  // accepted. Unit 2 drops the fraction, 7.9 to 7.
  struct Case {
    double in;
    int unit;
    double out;
  } cases[] = {{0.05, 0, 1}, {0.1, 0, 0.1}, {20000, 0, 10000}, {0.01, 1, 0.0625}, {2000, 1, 1000},
               {7.9, 2, 7},    {0.4, 2, 1},       {0.5, 3, 1},       {12.5, 3, 12.5}};
  for (const Case &c : cases) EXPECT_DOUBLE_EQ(prefs::HoldSpacing(c.in, c.unit), c.out) << c.in << " " << c.unit;
  // The conversions go by the inch (unit 1): 2.54 of unit 0, 96 of unit 2 or 72 of unit 3.
  EXPECT_NEAR(prefs::ConvertSpacing(2, 1, 0), 5.08, 1e-9);
  EXPECT_NEAR(prefs::ConvertSpacing(72, 3, 1), 1.0, 1e-12);
  EXPECT_NEAR(prefs::ConvertSpacing(1, 1, 2), 96.0, 1e-12);
  EXPECT_NEAR(prefs::ConvertSpacing(2.54, 0, 3), 72.0, 1e-9);
}

TEST(Preferences, ColorSchemes) {
  // A key that is absent reads as an empty string.
  auto from = [](std::map<std::string, std::string> m) {
    return prefs::ReadSchemes([m](const std::string &k) {
      auto it = m.find(k);
      return it == m.end() ? std::string() : it->second;
    });
  };
  const size_t builtIn = prefs::BuiltInSchemes().size();
  // A count of 21 discards even the valid entry 0; a list without one usable entry also falls back
  // to the built-ins.
  EXPECT_EQ(from({{"count", "21"}, {"0", "1,2,3,Mine"}}).size(), builtIn);
  EXPECT_EQ(from({{"count", "0"}}).size(), builtIn);
  EXPECT_EQ(from({{"count", "2"}, {"0", "bad"}, {"1", "1,2"}}).size(), builtIn);
  // Entry 1 is skipped, so entry 2 lands at l[1], its 300 and -4 held to 255 and 0. The name is
  // all that follows the third comma.
  std::vector<prefs::ColorScheme> l = from({{"count", "3"}, {"0", "1,2,3,Mine, too"}, {"1", "x"}, {"2", "300,-4,5,Odd"}});
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0].name, "Mine, too");
  EXPECT_EQ(l[1].red, 255);
  EXPECT_EQ(l[1].green, 0);
  auto keys = prefs::SchemeKeys(prefs::BuiltInSchemes());
  // The count takes the first place, so the schemes start at index 1.
  ASSERT_EQ(keys.size(), builtIn + 1);
  EXPECT_EQ(keys[0].second, "9");
  EXPECT_EQ(keys[1].second, "38,132,251,Light Blue");
}
