// Section-buffer routines and the records' layout.
#include <convsettings.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace convsettings;

namespace {

// Builds a section buffer from entries.
ConvSectionBuffer Make(const std::vector<std::string>& entries) {
  // Each entry keeps its own terminating NUL and one more NUL closes the list, so {"A=1", "B=2"}
  // becomes 4 + 4 + 1 = 9 bytes.
  std::string all;
  for (auto& e : entries) all += e + '\0';
  all += '\0';
  // The block comes from malloc because the tests hand it to free or to SetSectionValue, which can
  // free it.
  char* b = static_cast<char*>(malloc(all.size()));
  memcpy(b, all.data(), all.size());
  return b;
}

std::vector<std::string> Entries(const char* b) {
  std::vector<std::string> v;
  // The empty string after the last entry ends the walk; a null buffer gives an empty list.
  for (const char* e = b; e && *e; e += strlen(e) + 1) v.push_back(e);
  return v;
}

}  // namespace

TEST(ConvSettings, FindsValuesWithBlanksAndAnyCase) {
  // RGBOutputX stands before RGBOutput so that a mere prefix match would be caught; RGBOutput
  // itself has no '=' and therefore no value.
  ConvSectionBuffer b = Make({" Compression = 1", "\tORIGIN=\t0", "RGBOutputX=5", "RGBOutput"});
  struct { const char* key; const char* value; } cases[] = {
      {"compression", "1"}, {"Origin", "0"}, {"RGBOutput", nullptr}, {"RGBOutputX", "5"}, {"", nullptr}};
  for (auto& c : cases) {
    const char* v = FindSectionValue(b, c.key);
    if (c.value) {
      ASSERT_NE(v, nullptr) << c.key;
      EXPECT_STREQ(v, c.value) << c.key;
    } else {
      EXPECT_EQ(v, nullptr) << c.key;
    }
  }
  EXPECT_EQ(FindSectionValue(nullptr, "A"), nullptr);
  free(b);
}

TEST(ConvSettings, ReadsIntegersLikeTheConverters) {
  // Digits count up to the first other character, text without a leading number yields the default
  // 33, and F is held at the largest int instead of wrapping.
  ConvSectionBuffer b = Make({"A=12abc", "B=-7", "C=abc", "D=", "E=  42", "F=99999999999999"});
  struct { const char* key; int expected; } cases[] = {
      {"A", 12}, {"B", -7}, {"C", 33}, {"D", 33}, {"E", 42}, {"Missing", 33}, {"F", 0x7FFFFFFF}};
  for (auto& c : cases) EXPECT_EQ(ReadSectionInt(&b, c.key, nullptr, 33, nullptr), c.expected) << c.key;
  free(b);
}

TEST(ConvSettings, ReadStringIsCutToTheBuffer) {
  ConvSectionBuffer b = Make({"Name=abcdefgh"});
  char out[5];
  // Five bytes hold four characters and the NUL; the result counts the characters stored, and a
  // default is cut the same way.
  EXPECT_EQ(ReadSectionString(&b, "Name", nullptr, "x", nullptr, out, sizeof out), 4);
  EXPECT_STREQ(out, "abcd");
  EXPECT_EQ(ReadSectionString(&b, "Other", nullptr, "default", nullptr, out, sizeof out), 4);
  EXPECT_STREQ(out, "defa");
  free(b);
}

TEST(ConvSettings, SetReplacesAKeyStoredInAnotherCase) {
  ConvSectionBuffer b = Make({"origin=0", "Compression=1"});
  ASSERT_EQ(SetSectionValue(&b, "ORIGIN", "1"), 1);
  // The old spelling is dropped and the new entry goes to the end, so the order changes too.
  EXPECT_EQ(Entries(b), (std::vector<std::string>{"Compression=1", "ORIGIN=1"}));
  ASSERT_EQ(SetSectionValue(&b, "Compression", nullptr), 1);   // removal only
  EXPECT_EQ(Entries(b), (std::vector<std::string>{"ORIGIN=1"}));
  ASSERT_EQ(SetSectionValue(&b, nullptr, nullptr), 1);         // frees the block
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(SetSectionValue(nullptr, "A", "1"), 0);
}

TEST(ConvSettings, SetAllocatesAnEmptyBufferAndStaysBelowTheLimit) {
  ConvSectionBuffer b = nullptr;
  ASSERT_EQ(SetSectionInt(&b, "Quality", -5), 1);
  EXPECT_EQ(Entries(b), (std::vector<std::string>{"Quality=-5"}));
  std::string big(40000, 'x');
  EXPECT_EQ(SetSectionValue(&b, "Big", big.c_str()), 1);
  // One such entry takes about 40,000 bytes, so a second would need some 80,000; the call must
  // return 0 and leave the buffer under the limit.
  EXPECT_EQ(SetSectionValue(&b, "Big2", big.c_str()), 0);  // would pass 64 KB
  EXPECT_LT(SectionSize(b), size_t(CONV_SECTION_MAX));
  SetSectionValue(&b, nullptr, nullptr);
}
