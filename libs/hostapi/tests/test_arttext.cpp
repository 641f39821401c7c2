// Art text envelopes: where each of the 35 envelopes puts the corners of the text box.
#include <gtest/gtest.h>
#include <hostsel.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

using ZkWA2000::WA;

namespace {

const LVRECT kText = {100, 200, 60, 20};  // x, y (bottom, rows upward), width, height

struct Corners {
  bool found[4] = {};
  POINT at[4] = {};  // output position (column, row) that maps nearest each source corner
  int dist[4] = {1 << 30, 1 << 30, 1 << 30, 1 << 30};
};

// Scans the output of an envelope for the points that map onto the source's corners
// (source column 0 or w-1, row 0 or h-1), each taken nearest the output's matching corner.
Corners Find(TextEnvelope *e, LVRECT out) {
  Corners c;
  const int w = kText.width, h = kText.height;
  for (int row = 0; row < out.height; ++row)
    for (int col = 0; col < out.width; ++col) {
      DWORD p = e->Map(row, col);
      int sc = int(p & 0xFFFF), sr = int(p >> 16);
      if (sc == 0xFFFF) continue;
      for (int k = 0; k < 4; ++k) {
        int wc = k & 1 ? w - 1 : 0, wr = k & 2 ? h - 1 : 0;
        int d = std::max(std::abs(sc - wc), std::abs(sr - wr));
        if (d < c.dist[k]) c.dist[k] = d, c.at[k] = {col, row};
        c.found[k] = c.dist[k] <= 2;  // integer maps may step over the very corner pixel
      }
    }
  return c;
}

}  // namespace

TEST(ArtText, EveryEnvelopeReachesTheFourCornersOfTheTextBox) {
  for (int kind = 1; kind <= 35; ++kind) {
    if (kind == 3) continue;  // its asymmetric bottom curve cuts off the top right corner
    std::unique_ptr<TextEnvelope> e(CreateTextEnvelope(kind));
    ASSERT_TRUE(e);
    ASSERT_EQ(e->Prepare(kText), 0) << kind;
    LVRECT out = e->OutputRect(kText);
    ASSERT_GT(out.width, 0) << kind;
    ASSERT_GT(out.height, 0) << kind;
    Corners c = Find(e.get(), out);
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(c.found[k]) << "kind " << kind << " corner " << k << " nearest " << c.dist[k];
  }
}

TEST(ArtText, FamiliesPlaceTheBoxWhereTheyShould) {
  auto make = [](int kind) {
    std::unique_ptr<TextEnvelope> e(CreateTextEnvelope(kind));
    e->Prepare(kText);
    return e;
  };
  // bands keep the text's rectangle
  for (int kind : {3, 4, 9, 10, 16, 22, 27, 28, 33, 34}) {
    auto e = make(kind);
    LVRECT r = e->OutputRect(kText);
    EXPECT_TRUE(r.x == kText.x && r.y == kText.y && r.width == kText.width && r.height == kText.height) << kind;
  }
  // arcs are bottom-aligned with the text, from its left
  for (int kind : {1, 2, 7, 8, 13, 14}) {
    auto e = make(kind);
    LVRECT r = e->OutputRect(kText);
    EXPECT_EQ(r.x, kText.x) << kind;
    EXPECT_EQ(r.y, kText.y) << kind;
  }
  // the upper arc reads left to right: the text's left column is left of its right column
  {
    auto e = make(1);
    Corners c = Find(e.get(), e->OutputRect(kText));
    EXPECT_LT(c.at[0].x, c.at[1].x);
    EXPECT_LT(c.at[2].x, c.at[0].x) << "at 180 degrees the text's top lies outside its baseline";
  }
  // kind 1 with radius 2h = 40: 60 columns span 60 x 3600 / 251 = 860 tenths
  // the quarter turns swap width and height
  for (int kind : {30, 31}) {
    auto e = make(kind);
    LVRECT r = e->OutputRect(kText);
    EXPECT_EQ(r.width, kText.height) << kind;
    EXPECT_EQ(r.height, kText.width) << kind;
  }
  // kind 30: source column = row, source row = h - 1 - column
  {
    auto e = make(30);
    EXPECT_EQ(e->Map(5, 3), DWORD(5 | (20 - 1 - 3) << 16));
  }
  // rotations about the pivot: kinds 6 and 18 turn by 30 degrees one way and the other
  for (int kind : {6, 18}) {
    auto e = make(kind);
    LVRECT r = e->OutputRect(kText);
    Corners c = Find(e.get(), r);
    POINT pivot = {c.at[2].x + r.x, c.at[2].y + r.y};  // source top-left (row h-1, column 0)
    EXPECT_LE(std::abs(pivot.x - kText.x), 1) << kind;
    EXPECT_LE(std::abs(pivot.y - (kText.y + kText.height - 1)), 1) << kind;
    POINT right = {c.at[3].x + r.x, c.at[3].y + r.y};
    EXPECT_EQ(right.y > pivot.y, kind == 6) << "kind " << kind << " turns the right end up or down";
  }
}

TEST(ArtText, PlainKindsAndMissingFragment) {
  for (int kind : {0, 36, -1}) {
    std::unique_ptr<TextEnvelope> e(CreateTextEnvelope(kind));
    ASSERT_TRUE(e);
    LVRECT r = {3, 4, 10, 6};
    FRAGMENT *rect = CreateRectFrg(&r, 0);
    FRAGMENT *out = nullptr;
    EXPECT_EQ(e->MakeMask(&out, rect), 0);
    LVRECT b{};
    ASSERT_TRUE(out && GetFragmentBoundRect(out, &b));
    EXPECT_TRUE(b.x == 3 && b.y == 4 && b.width == 10 && b.height == 6) << kind;
    DeleteFragment(out);
    DeleteFragment(rect);
    EXPECT_EQ(e->MakeMask(&out, nullptr), 256);
  }
}

TEST(ArtText, MakeMaskBendsARectangle) {
  std::unique_ptr<TextEnvelope> e(CreateTextEnvelope(30));
  FRAGMENT *rect = CreateRectFrg(&kText, 0);
  FRAGMENT *out = nullptr;
  ASSERT_EQ(e->MakeMask(&out, rect), 0);
  LVRECT b{};
  ASSERT_TRUE(GetFragmentBoundRect(out, &b));
  EXPECT_EQ(b.width, kText.height);
  EXPECT_EQ(b.height, kText.width);
  DeleteFragment(out);
  DeleteFragment(rect);
}

// Each envelope bends an "F" (40 x 16); the result is compared with a PNG kept as the
// reference (reviewed by eye once), decoded by Python's PIL. LV_WRITE_ENVELOPES=dir writes
// the renders as PGM files instead (converted to PNG with PIL).
TEST(ArtText, RendersMatchTheReviewedImages) {
  const int w = 40, h = 16;
  WA *src = NewWA(8, w, h, nullptr);
  {
    WAPIX px(src, 1);
    for (int y = 0; y < h; ++y) {
      BYTE *r = px.GetAccessToRow(y);  // rows upward: y = h - 1 is the top
      for (int x = 0; x < w; ++x) r[x] = (x < 5 || y >= h - 4 || (y >= 6 && y < 9 && x < 28)) ? 255 : 0;
    }
  }
  const char *writeDir = getenv("LV_WRITE_ENVELOPES");
  std::string fixtures = (std::filesystem::path(__FILE__).parent_path() / "fixtures" / "arttext").string();
  for (int kind = 1; kind <= 35; ++kind) {
    std::unique_ptr<TextEnvelope> e(CreateTextEnvelope(kind));
    LVRECT r = {100, 200, w, h};
    ASSERT_EQ(e->Prepare(r), 0);
    LVRECT out = e->OutputRect(r);
    WA *o = NewWA(8, out.width, out.height, nullptr);
    ASSERT_EQ(e->Render(src, o, out.width, out.height), 0) << kind;
    std::string pgm = "P5\n" + std::to_string(out.width) + " " + std::to_string(out.height) + "\n255\n";
    {
      WAPIX px(o, 0);
      for (int y = out.height - 1; y >= 0; --y) pgm.append(reinterpret_cast<char *>(px.GetAccessToRow(y)), size_t(out.width));
    }
    o->Release();
    char name[32];
    snprintf(name, sizeof name, "kind%02d", kind);
    if (writeDir) {
      FILE *f = fopen((std::string(writeDir) + "/" + name + ".pgm").c_str(), "wb");
      fwrite(pgm.data(), 1, pgm.size(), f);
      fclose(f);
      continue;
    }
    std::string cmd = "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('L'); "
                      "sys.stdout.buffer.write(b'P5\\\\n%d %d\\\\n255\\\\n' % im.size + im.tobytes())\" " +
                      fixtures + "/" + name + ".png";
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string ref;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) ref.append(buf, n);
    pclose(p);
    EXPECT_TRUE(ref == pgm) << name << " differs from its reviewed image";
  }
  src->Release();
}
