// The catalogue file: byte for byte against a struct builder of its layout, read back,
// bounded when damaged; categories and the rescan of folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "rig.h"
#include "testhost.h"

using namespace filterhost;

namespace {

std::vector<uint8_t> ReadAll(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

}  // namespace

TEST(Catalogue, FileAgainstTheStructBuilder) {
  const std::string dir = TestTempDir("FhCatalogue");
  for (const char *mode : {"folders", "nofolders"}) {
    const std::string ref = dir + "/" + mode + ".dat";
    ASSERT_EQ(fht::Python("catalogue_ref.py", ref + " " + mode), 0);
    const std::vector<uint8_t> bytes = ReadAll(ref);
    PluginCatalogue c;
    ASSERT_TRUE(c.Parse(bytes.data(), bytes.size()));
    ASSERT_EQ(c.Entries().size(), 3u);
    EXPECT_EQ(c.Entries()[1].category, c.Entries()[2].category);  // one slot for "Noise"
    EXPECT_EQ(c.Entries()[0].category, 0);                         // "Other" back in its slot
    EXPECT_EQ(c.Categories()[size_t(c.Entries()[1].category)].uses, 2);
    EXPECT_STREQ(c.Entries()[1].name, "Add Noise...");
    EXPECT_EQ(c.Entries()[0].modes, 0x0C0A);
    EXPECT_EQ(c.Entries()[0].timeHigh, 0x01D9ABCDu);
    EXPECT_EQ(c.Entries()[0].caseInfo[27], 27);
    // written again, the same bytes
    EXPECT_EQ(c.Serialise(), bytes) << mode;
  }
  std::filesystem::remove_all(dir);
}

TEST(Catalogue, DamagedFilesStayInsideTheirBytes) {
  const std::string dir = TestTempDir("FhDamaged");
  ASSERT_EQ(fht::Python("catalogue_ref.py", dir + "/a.dat folders"), 0);
  const std::vector<uint8_t> good = ReadAll(dir + "/a.dat");
  // every cut, and counts far beyond the length
  for (size_t n = 0; n < good.size(); n += 97) {
    PluginCatalogue c;
    c.Parse(good.data(), n);
  }
  std::vector<uint8_t> bad = good;
  bad[6] = bad[7] = 0xFF;                              // folders
  bad[12] = bad[13] = bad[14] = bad[15] = 0xFF;        // filters
  PluginCatalogue c1;
  EXPECT_FALSE(c1.Parse(bad.data(), bad.size()));
  bad[6] = 2, bad[7] = 0;
  PluginCatalogue c2;
  ASSERT_TRUE(c2.Parse(bad.data(), bad.size()));
  EXPECT_EQ(c2.Entries().size(), 3u);
  // unterminated texts are cut at their field
  std::vector<uint8_t> unterminated = good;
  const size_t rec = 22 + 2 * 260 + 4;
  std::fill(unterminated.begin() + long(rec), unterminated.begin() + long(rec + 1206), uint8_t('x'));
  PluginCatalogue c3;
  ASSERT_TRUE(c3.Parse(unterminated.data(), unterminated.size()));
  EXPECT_EQ(strlen(c3.Entries()[0].path), 259u);
  EXPECT_EQ(strlen(c3.Entries()[0].name), 255u);
  // a foreign signature is no catalogue
  std::vector<uint8_t> foreign = good;
  foreign[2] = 'X';
  PluginCatalogue c4;
  EXPECT_FALSE(c4.Parse(foreign.data(), foreign.size()));
  std::filesystem::remove_all(dir);
}

TEST(Catalogue, FoldersAndRescan) {
  const std::string dir = TestTempDir("FhFolders");
  const std::string a = dir + "/a", b = dir + "/b";
  std::filesystem::create_directories(a);
  std::filesystem::create_directories(b);
  std::filesystem::copy_file(fht::FiltersPath(), a + "/one.8bf");
  std::filesystem::copy_file(fht::FiltersPath(), b + "/one.8bf");
  {
    PluginCatalogue c;
    ASSERT_EQ(c.SetUp((dir + "/Plugindb4.dat").c_str(), a.c_str()), 1);
    ASSERT_EQ(c.Entries().size(), 6u);
    // two filters of one module: the module's first entry name is the about entry of both
    EXPECT_STREQ(c.Entries()[1].aboutEntry, "InvertMain");
    EXPECT_STREQ(c.Entries()[1].entry, "ResultsMain");
    c.Rescan({a, b});
    EXPECT_EQ(c.Entries().size(), 12u);
    // removing a folder removes its filters, not those of the same name elsewhere
    c.Rescan({b});
    ASSERT_EQ(c.Entries().size(), 6u);
    EXPECT_EQ(std::string(c.Entries()[0].path), b + "\\one.8bf");
    EXPECT_TRUE(c.Changed());
    ASSERT_EQ(c.Write(), 1);
  }
  {
    // at the next start only a changed module is read again
    PluginCatalogue c;
    ASSERT_EQ(c.SetUp((dir + "/Plugindb4.dat").c_str(), ""), 1);
    ASSERT_EQ(c.Entries().size(), 6u);
    const int firstId = c.Entries()[0].id;
    EXPECT_FALSE(c.Changed());
    std::filesystem::last_write_time(b + "/one.8bf", std::filesystem::last_write_time(b + "/one.8bf") + std::chrono::hours(1));
    c.Rescan(c.Folders());
    ASSERT_EQ(c.Entries().size(), 6u);
    EXPECT_GT(c.Entries()[0].id, firstId);
    EXPECT_TRUE(c.Changed());
  }
  // a file that cannot be written is refused
  PluginCatalogue c;
  ASSERT_EQ(c.SetUp((dir + "/missing/Plugindb4.dat").c_str(), ""), 1);
  EXPECT_EQ(c.Write(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir + "/missing/Plugindb4.dat"));
  std::filesystem::remove_all(dir);
}
