// Blend mode names, layer names and lookups, filled images.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <fraglib.h>

#include "layermgr.h"
#include "layernames.h"

using ZkWA2000::WA;

namespace {

// Writes each callback into the log as one line of text, so a test can compare the exact sequence
// of calls, not just their number. With stopAt at -1 no call is ever refused, since calls counts
// up from 1.
struct Recorder : LayersProgram {
  std::vector<std::string> log;
  int stopAt = -1, calls = 0;
  void OpenProgress(const char *t) override { log.push_back(std::string("open ") + t); }
  int Progress(int pos, int total) override {
    log.push_back(std::to_string(pos) + "/" + std::to_string(total));
    // Counts before comparing, so stopAt = 2 makes the second call return 0, which asks the caller
    // to stop.
    return ++calls != stopAt;
  }
  void CloseProgress() override { log.push_back("close"); }
  // The two values differ so that a mix-up of x and y shows in the resolution of the new image.
  void DisplayPixelsPerInch(int *x, int *y) override { *x = 120, *y = 144; }
  void RecordError(int code, const char *src, int line) override {
    log.push_back("error " + std::to_string(code) + " " + src + " " + std::to_string(line));
  }
};

// The lookups in these tests depend on the name set here still being there after InitLayerOptions.
void AddNamed(CLayersManager &m, const char *name) {
  LAYEROPTIONS o;
  o.name = name;
  InitLayerOptions(&o);
  CLayer *l = m.CreateLayer(&o, 0, nullptr);
  m.InsertLayerBelow(nullptr, l);
}

}  // namespace

TEST(BlendModeNames, BothWays) {
  // The lookup minds upper and lower case. An unknown, empty or null name gives 0, which is also a
  // valid mode code, so a caller can't tell the two apart by the result.
  struct { const char *name; int code; } byName[] = {{"Screen", 8}, {"screen", 0}, {"", 0}, {"Color Burn", 16}, {"Add", 17}};
  for (auto c : byName) EXPECT_EQ(GetBlendModeByName(c.name), c.code) << c.name;
  EXPECT_EQ(GetBlendModeByName(nullptr), 0);
  EXPECT_STREQ(GetBlendModeName(17), "Add");
  EXPECT_STREQ(GetBlendModeName(19), "");
  // Codes 0 to 18 survive the way to a name and back, so no two of them share a name; 19 is the
  // first without one.
  for (int m = 0; m < 19; ++m) EXPECT_EQ(GetBlendModeByName(GetBlendModeName(m)), m);
}

TEST(LayerNames, UniqueNames) {
  CLayersManager m(16, nullptr, 2, 2, 0, 0, TRUE);
  AddNamed(m, "Background");
  CLayer *bg = m.FindLayerByName("Background");
  ASSERT_NE(bg, nullptr);
  struct { const char *base; BOOL copy; const char *want; } steps[] = {
      {"Background", TRUE, "Background copy"},
      {"Background", TRUE, "Background 1"},
      {"Background copy", TRUE, "Background copy 1"},
      {"Layer 3", TRUE, "Layer 3 copy"},
      {"Layer 3", TRUE, "Layer 4"},
  };
  // Has to be in the stack before the loop: a numbered name that is still free can be returned as
  // it is, and the last step is meant to count on to 4.
  AddNamed(m, "Layer 3");
  for (auto s : steps) {
    CString got = m.MakeUniqueLayerName(s.base, s.copy, nullptr);
    EXPECT_STREQ(got, s.want) << s.base;
    // The steps build on each other. Adding "Background copy" here is what pushes the second step
    // on to "Background 1".
    AddNamed(m, got);
  }
  EXPECT_EQ(m.FindLayerExcept("Background", bg), 0);  // its own name is free to keep
  EXPECT_EQ(m.FindLayerExcept("Background", nullptr), 1);
  CLayersManager three(16, nullptr, 2, 2, 0, 0, TRUE);
  for (const char *n : {"Layer 1", "Layer 2", "Layer 3"}) AddNamed(three, n);
  // The expected values for an empty name fit counting from the number of layers: with three
  // layers "Layer 3" is taken, so 4 follows, while the two-layer stacks in the table below start
  // at "Layer 2".
  EXPECT_STREQ(three.MakeUniqueLayerName("", FALSE, nullptr), "Layer 4");
  EXPECT_EQ(three.FindLayerByName("nope"), nullptr);

  // Copies and numbers of short, long and empty names in a stack of "Base" and one more name.
  struct { const char *base; BOOL copy; const char *other; const char *want; } names[] = {
      {"Base", TRUE, "x", "Base copy"},  // a 4-character name
      {"Base", TRUE, "Base copy", "Base 1"},
      {"Base", FALSE, "x", "Base 1"},
      {"Abc", TRUE, "x", "Abc copy"},
      {"A", TRUE, "x", "A copy"},
      {"copy", TRUE, "x", "copy copy"},
      {"Base 3", TRUE, "x", "Base 3 copy"},  // a 4-character stem and a number
      {"Base 3", FALSE, "x", "Base 3"},
      {"Base 3", FALSE, "Base 3", "Base 4"},
      {"Base copy", TRUE, "x", "Base copy 1"},  // already a copy
      {"Base copy 2", TRUE, "x", "Base copy 2"},
      {"Base copy 2", TRUE, "Base copy 2", "Base copy 3"},
      {"A copy", TRUE, "x", "A copy 1"},
      {" copy", TRUE, "x", " copy 1"},
      {"Layer 1a", TRUE, "x", "Layer 1a copy"},
      {"Xy 2147483647", FALSE, "Xy 2147483647", "Xy 2147483647"},  // counting stops: the last tried
      {"", TRUE, "x", "Layer 2"},
      {nullptr, FALSE, "Layer 2", "Layer 3"},
  };
  // Each row gets its own stack of two layers, so no row depends on the names another one made.
  for (auto c : names) {
    CLayersManager s(16, nullptr, 2, 2, 0, 0, TRUE);
    AddNamed(s, "Base");
    AddNamed(s, c.other);
    EXPECT_STREQ(s.MakeUniqueLayerName(c.base, c.copy, nullptr), c.want) << (c.base ? c.base : "(none)") << " " << c.copy;
  }
  CLayer *l2 = three.FindLayerByName("Layer 2");
  EXPECT_EQ(three.FindLayerById(l2->UniqueId()), l2);

  int len;
  // Parsing starts at index 5, the space, but the length counts the digits alone. Anything after
  // the digits, or no digits at all, gives -1 and length 0.
  EXPECT_EQ(ParseNameNumber("Layer 10", 5, &len), 10);
  EXPECT_EQ(len, 2);
  EXPECT_EQ(ParseNameNumber("Layer 1a", 5, &len), -1);
  EXPECT_EQ(len, 0);
  EXPECT_EQ(ParseNameNumber("Layer ", 5, &len), -1);
  // Only the suffix at the very end counts: the " copy" at index 1 is passed over for the one at
  // 8.
  EXPECT_EQ(FindNameSuffix("a copy b copy", " copy"), 8);
  WORD rgb[4] = {0xFF00, 0x8000, 0, 0};
  // A 16-bit component is reduced to its high byte, so 0x8000 becomes 128. A record of kind 7
  // comes out black.
  EXPECT_EQ(ColorRecordToRGB(0, rgb), RGB(255, 128, 0));
  EXPECT_EQ(ColorRecordToRGB(7, rgb), RGB(0, 0, 0));
}

TEST(FilledImages, ProgressAndFill) {
  Recorder rec;
  SetLayersProgram(&rec);
  WA *wa = nullptr;
  EXPECT_EQ(NewFilledImage(&wa, 1, 1, 1, 2, 3), 0);
  ASSERT_NE(wa, nullptr);
  EXPECT_EQ(wa->GetXRes(), 120);
  EXPECT_EQ(wa->GetYRes(), 144);
  wa->Release();
  // Comparing the whole log also proves that one row reports no progress step and no error.
  EXPECT_EQ(rec.log, (std::vector<std::string>{"open Creating new image...", "close"}));
  rec.log.clear();
  EXPECT_EQ(NewFilledImage(&wa, 1, 3, 1, 2, 3), 0);
  wa->Release();
  EXPECT_EQ(rec.log, (std::vector<std::string>{"open Creating new image...", "1/1", "close"}));
  rec.log.clear();
  // The count runs on across images. The image before made one call, so without this reset the
  // stop would fall on the first step instead of the second.
  rec.calls = 0;
  rec.stopAt = 2;
  EXPECT_EQ(NewFilledImage(&wa, 4, 10, 1, 2, 3), 1);
  // The variable still held the image released above, so a stopped fill has to overwrite it with
  // null.
  EXPECT_EQ(wa, nullptr);
  EXPECT_EQ(rec.log.back(), "error 1 Fillwa 96");
  // The progress display is closed before the error is recorded.
  EXPECT_EQ(rec.log[rec.log.size() - 2], "close");
  // The recorder is a local object that keeps being called while installed, so it has to be taken
  // out before the test returns.
  SetLayersProgram(nullptr);

  WA *four = NewWA(2, 5, 1, nullptr), *one = NewWA(1, 10, 1, nullptr), *deep = NewWA(64, 2, 1, nullptr);
  FillWA(four, 0x1A, 0, 0);
  FillWA(one, 5, 0, 0);
  FillWA(deep, 1, 2, 3);
  WAPIX p4(four, 0), p1(one, 0), p6(deep, 0);
  // Only the low four bits of 0x1A fit a pixel, and two pixels share a byte: 0xA twice gives 0xAA.
  EXPECT_EQ(p4.GetAccessToRow(0)[0], 0xAA);
  unsigned short v[3];
  for (int x = 0; x < 10; ++x) {
    p1.GetPixel(x, 0, &v[0], &v[1], &v[2]);
    EXPECT_EQ(v[0], 1);
  }
  p6.GetPixel(1, 0, &v[0], &v[1], &v[2]);
  // Fill values are 8-bit and are multiplied by 256 for the deep image: 1 becomes 256 and 3
  // becomes 768.
  EXPECT_EQ(v[0], 256);
  EXPECT_EQ(v[2], 768);
  FillWA(nullptr, 1, 1, 1);
  for (WA *w : {four, one, deep}) w->Release();
}
