// Layer names beyond ASCII: the counted name in Windows-1252 with the UTF-16 "luni" block, as
// psd-tools reads them, and our reader's choice between the two.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "lftest.h"

using namespace lft;

namespace {

struct NameCase {
  const char *name;     // UTF-8, as the layer keeps it
  const char *counted;  // the counted name's bytes in the file, hex
  bool luni;            // a UTF-16 block follows
};

std::string LongName() {
  std::string s;
  for (int i = 0; i < 300; ++i) s += "é";
  return s;
}

CLayersManager *StackOfNames(const std::vector<std::string> &names) {
  CLayersManager *m = new CLayersManager(16, nullptr, 8, 6, 72 | (72u << 16), RGB(255, 255, 255), FALSE);
  int k = 0;
  for (const std::string &n : names) {
    ZkWA2000::WA *img = MakeWA(16, 4, 3, [&](int x, int y, int c) { return (x * 40 + y * 20 + c * 70 + k) & 255; });
    CLayer *l = new CLayer(img, POINT{k, 1}, FALSE, nullptr, 0);
    img->Release();
    l->SetName(n.c_str());
    EXPECT_EQ(m->AddLayer(l), 0);
    l->Release();
    ++k;
  }
  return m;
}

}  // namespace

TEST(LayeredFileNames, PsdToolsReadsUnicodeNames) {
  if (!HavePsdTools()) GTEST_SKIP() << "python3-psd-tools missing";
  const std::string longName = LongName();
  const std::string longCounted = [] {
    std::string h;
    for (int i = 0; i < 255; ++i) h += "e9";
    return h;
  }();
  const std::vector<NameCase> cases = {
      {"Ünïcø", "dc6eef63f8", true},
      {"A°B", "41b042", true},
      {"Layer 1", "4c617965722031", false},
      {"日本€", "3f3f80", true},        // no 8-bit character for the first two
      {"a\U0001F600", "613f", true},  // a pair of UTF-16 units is one character
      {longName.c_str(), longCounted.c_str(), true},
  };
  std::vector<std::string> names;
  for (const NameCase &c : cases) names.push_back(c.name);
  CLayersManager *m = StackOfNames(names);
  TempDir dir;
  const std::string file = dir / "names.psd";
  CRWLayers(m).WriteFile(file.c_str(), TRUE);
  auto d = Dump(file, dir.path);
  ASSERT_EQ(d["error"], "") << ReadText(dir / "dump.err");
  const int first = m->GetLayerCount() - int(cases.size());  // after the background, if any
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string p = "layer" + std::to_string(first + int(i)) + ".";
    SCOPED_TRACE(p);
    EXPECT_EQ(d[p + "name"], cases[i].name);
    EXPECT_EQ(d[p + "counted"], cases[i].counted);
    EXPECT_EQ(d[p + "luni"], cases[i].luni ? "1" : "0");
  }
  // our reader gives back every name, also those the counted name cannot hold
  CLayersManager *back = ReadBytes(ReadAll(file));
  ASSERT_EQ(back->GetLayerCount(), m->GetLayerCount());
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(std::string(back->GetLayerAt(first + int(i))->GetName()), cases[i].name) << i;
  back->Release();
  m->Release();
}

TEST(LayeredFileNames, MalformedUnicodeBlockLeavesTheCountedName) {
  CLayersManager *m = StackOfNames({"Ünïcø"});
  std::vector<BYTE> bytes = WriteBytes(m, FALSE);
  const int at = m->GetLayerCount() - 1;
  m->Release();
  const char key[] = "8BIMluni";
  auto it = std::search(bytes.begin(), bytes.end(), key, key + 8);
  ASSERT_NE(it, bytes.end());
  const size_t count = size_t(it - bytes.begin()) + 12;
  struct {
    DWORD units;
    const char *want;
  } cases[] = {
      {5, "Ünïcø"},           // as written
      {7, "Ünïcø"},           // more units than the block holds: the counted name
      {0xFFFFFFFF, "Ünïcø"},  // likewise
      {2, "Ün"},              // fewer: the block still wins
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.units);
    std::vector<BYTE> b = bytes;
    for (int k = 0; k < 4; ++k) b[count + size_t(k)] = BYTE(c.units >> (24 - 8 * k));
    CLayersManager *r = ReadBytes(b);
    ASSERT_GT(r->GetLayerCount(), at);
    EXPECT_EQ(std::string(r->GetLayerAt(at)->GetName()), c.want);
    r->Release();
  }
}
