// The runner with the test filters: selector traces, the result table, dialog modes, rates
// and masks, the callback suites, filter cases and pixels through tile requests.
#include <gtest/gtest.h>

#include <memory>

#include "rig.h"

using namespace filterhost;
using fht::Rig;
using ZkWA2000::WA;

namespace {

// Owns what the runner's sources merely point to, so it has to stay alive through each Run. Work
// areas left null are passed over on release.
struct RunSources {
  std::unique_ptr<ImageTileStore> store;
  WA *image = nullptr, *alpha = nullptr, *mask = nullptr;
  ~RunSources() {
    for (WA *w : {image, alpha, mask})
      if (w) w->Release();
  }
};

// A flat grey image of w x h with a store of type `storeType`, bound to the rig's runner.
void Bind(Rig &rig, RunSources &r, int waType, int storeType, int w, int h, bool alpha = false, bool mask = false) {
  // The value depends on column, row and channel with different factors, so a swapped axis or
  // channel shows up as a wrong pixel. Alpha and mask use other patterns, which tells the three
  // sources apart.
  r.image = fht::MakeWA(waType, w, h, [](int x, int y, int c) { return (x * 7 + y * 13 + c * 50) % 256; });
  if (alpha) r.alpha = fht::MakeWA(8, w, h, [](int x, int, int) { return x * 3 % 256; });
  if (mask) r.mask = fht::MakeWA(8, w, h, [](int x, int y, int) { return (x + y) % 256; });
  r.store = std::make_unique<ImageTileStore>(storeType, w, h);
  Sources s;
  s.layer = {0, 0, w, h};
  s.image = r.image;
  s.transparency = r.alpha;
  s.store = r.store.get();
  s.mask = r.mask;
  s.maskRect = {0, 0, w, h};
  ASSERT_TRUE(rig.inst.BindSources(s));
}

}  // namespace

// Makes the filter report an error code at a chosen selector and checks the runner's result, the
// message id and the calls made. A failure at selectors 1 to 3 ends the run at once, while one at
// 4 is still followed by selector 5.
TEST(Runner, ResultTable) {
  struct Case {
    // An at of -1 lets no selector fail. Code 1 and code -128 both count as a cancel: result 1 and
    // no text. A failure at selector 5 leaves result 0 but still sets a text. A null trace is not
    // compared.
    int at, code, result, text;
    const char *trace;
  } cases[] = {
      {-1, 0, 0, 0, "sel 1\nsel 2\nsel 3\nsel 4\nin 117\nsel 4\nin 171\nsel 5\n"},
      {1, -128, 1, 0, "sel 1\n"},
      {2, 1, 1, 0, "sel 1\nsel 2\n"},
      {3, -30900, 2, 5012, "sel 1\nsel 2\nsel 3\n"},
      {4, -108, 2, 5007, "sel 1\nsel 2\nsel 3\nsel 4\nin 117\nsel 5\n"},
      {5, -34, 0, 5008, nullptr},
      {1, -30101, 2, 5010, nullptr},
      {1, -30100, 2, 5011, nullptr},
      {1, -109, 2, 5007, nullptr},
      {1, -111, 2, 5007, nullptr},
      {1, -39, 2, 5009, nullptr},
      {1, -36, 2, 5006, nullptr},
      {1, -20, 2, 5004, nullptr},
      {1, -19, 2, 5003, nullptr},
      {1, -5, 2, 5001, nullptr},
      {1, -30904, 2, 5001, nullptr},
  };
  for (const Case &c : cases) {
    // A new rig for each case, so the log and settings of the last one cannot leak in.
    Rig rig;
    ASSERT_TRUE(rig.tf.set);
    RunSources r;
    Bind(rig, r, 8, 0, 20, 10);
    rig.tf.set("at", c.at);
    rig.tf.set("code", c.code);
    EXPECT_EQ(rig.inst.Run(nullptr, rig.Id("Results"), 2, 1, nullptr), c.result) << c.at << " " << c.code;
    EXPECT_EQ(rig.inst.textId, c.text) << c.at << " " << c.code;
    // the repeated input request is not served again: the filter's mark survives
    if (c.trace) {
      EXPECT_EQ(rig.tf.Log(), c.trace) << c.at << " " << c.code;
    }
  }
}

TEST(Runner, EmptyRectanglesAtStartAndUnknownIds) {
  Rig rig;
  RunSources r;
  Bind(rig, r, 16, 4, 5, 5);
  rig.tf.set("empty_start", 1);
  EXPECT_EQ(rig.inst.Run(nullptr, rig.Id("Results"), 2, 1, nullptr), 0);
  // With nothing to filter, selector 4 is left out but 3 and 5 still come as a pair.
  EXPECT_EQ(rig.tf.Log(), "sel 1\nsel 2\nsel 3\nsel 5\n");
  // No catalogue entry has this id, which gives 3 and not one of the filter's own results.
  EXPECT_EQ(rig.inst.Run(nullptr, 999, 2, 1, nullptr), 3);
  EXPECT_EQ(rig.inst.About(nullptr, rig.Id("Results")), 2);
}

TEST(Runner, DialogModes) {
  Rig rig;
  RunSources r;
  Bind(rig, r, 8, 0, 4, 4);
  // The dots belong to the catalogue name and are needed for the match.
  const int id = rig.Id("Dialog...");
  // never: the first run still asks, as no parameters exist yet; later runs do not
  EXPECT_EQ(rig.inst.Run(nullptr, id, 0, 1, nullptr), 0);
  EXPECT_EQ(rig.inst.Run(nullptr, id, 0, 1, nullptr), 0);
  // Two runs but one dialog: the second run reuses the parameters of the first.
  EXPECT_EQ(rig.tf.Log(), "dialog\nstart 1\nstart 1\n");
  EXPECT_EQ(rig.inst.dialogMode, 0);
  // once: shown, then never
  EXPECT_EQ(rig.inst.Run(nullptr, id, 1, 1, nullptr), 0);
  EXPECT_EQ(rig.inst.dialogMode, 0);
  // always: stays
  EXPECT_EQ(rig.inst.Run(nullptr, id, 2, 1, nullptr), 0);
  EXPECT_EQ(rig.inst.dialogMode, 2);
  // Empties the log, so the comparison below sees the cancelled run alone.
  rig.tf.reset();
  // cancelled in the dialog: once stays once
  rig.tf.set("cancel", 1);
  // The cancel gives result 1 and the filter never reaches its start, as the log shows.
  EXPECT_EQ(rig.inst.Run(nullptr, id, 1, 1, nullptr), 1);
  EXPECT_EQ(rig.inst.dialogMode, 1);
  EXPECT_EQ(rig.tf.Log(), "dialog\n");
}

// Fetches 100 x 60 samples from a 200 x 120 image at several sampling rates and compares them with
// the work areas. Rates are fixed point with 16 fraction bits, so 2 << 16 means every second
// pixel.
TEST(Runner, RatesAndMasks) {
  struct Case {
    int filterCase, rate;
    bool maskServed;
  } cases[] = {{1, 2 << 16, false}, {2, 2 << 16, true}, {2, 0, true}, {2, -5 << 16, true},
               {7, 2 << 16, true},  {5, 0x7FFFFFFF, true}, {4, 2 << 16, false}, {6, 2 << 16, false}};
  for (const Case &c : cases) {
    Rig rig;
    RunSources r;
    const bool alpha = c.filterCase >= 4;
    // Filter cases 4 and 5 use a store with two planes, grey and alpha. Cases 6 and 7 have an
    // alpha area too but deliver one plane.
    Bind(rig, r, 8, c.filterCase == 4 || c.filterCase == 5 ? 2 : 0, 200, 120, alpha, true);
    rig.tf.set("rate", c.rate);
    rig.tf.set("maskrate", c.rate);
    ASSERT_EQ(rig.inst.Run(nullptr, rig.Id("Rates"), 2, c.filterCase, nullptr), 0) << c.filterCase;
    size_t n = 0, m = 0;
    const uint8_t *in = rig.tf.data(0, &n);
    const uint8_t *mask = rig.tf.data(1, &m);
    const int planes = c.filterCase == 4 || c.filterCase == 5 ? 2 : 1;
    // 6000 bytes for one plane, 12000 for two.
    ASSERT_EQ(n, size_t(100 * 60 * planes));
    EXPECT_EQ(m, c.maskServed ? size_t(100 * 60) : 0u) << c.filterCase;
    // The whole part of the rate is held to at least 1: 0 and -5 both sample every pixel.
    // 0x7FFFFFFF gives 32767, so just the first sample falls inside the image and the others must
    // be 0.
    const int rate = c.rate >> 16 < 1 ? 1 : c.rate >> 16 > 32767 ? 32767 : c.rate >> 16;
    for (int by = 0; by < 60; ++by)
      for (int bx = 0; bx < 100; ++bx) {
        // The filter counts rows from the top and the work area from the bottom: at rate 2, row 10
        // of the buffer is row 119 - 20 = 99.
        const int row = 119 - by * rate, col = bx * rate;
        const bool inside = row >= 0 && col < 200;
        const unsigned want = inside ? fht::Sample(r.image, col, row, 0) : 0;
        ASSERT_EQ(in[(by * 100 + bx) * planes], want) << c.filterCase << " " << bx << " " << by;
        // The planes are interleaved, so alpha is the second byte of each pair.
        if (planes == 2) {
          ASSERT_EQ(in[(by * 100 + bx) * 2 + 1], inside ? fht::Sample(r.alpha, col, row, 0) : 0);
        }
        if (c.maskServed) {
          ASSERT_EQ(mask[by * 100 + bx], inside ? fht::Sample(r.mask, col, row, 0) : 0);
        }
      }
  }
}

TEST(Runner, CallbackSuites) {
  Rig rig;
  RunSources r;
  Bind(rig, r, 8, 0, 6, 3);
  // On this grey image the second colour becomes (1 + 2 + 3) / 3 = 2, which the "colours" line
  // below expects.
  rig.inst.SetColours(RGB(200, 100, 0), RGB(1, 2, 3));
  ASSERT_EQ(rig.inst.Run(nullptr, rig.Id("Suites"), 2, 1, nullptr), 0);
  const std::string log = rig.tf.Log();
  // Each line is looked for anywhere in the log, so their order is not checked; a miss prints the
  // whole log.
  for (const char *line : {
           "buffer 0 1 1\n", "hugebuffer -108 (nil)\n", "handle 0 100 1\n", "foreign -111 0 (nil)\n",
           "prop bndH 0 655370\n", "prop clpa 0 -1\n", "prop grmj 0 1048592\n", "prop grmn 0 1\n", "prop intp 0 1\n",
           "prop mode 0 1\n", "prop nuch 0 1\n", "prop nupa 0 0\n", "prop titl 0 12345\n", "prop zzzz -50 12345\n",
           "foreignprop -50\n", "setprop 0 -50\n",
           // grey images get grey colours: (200 + 100 + 0) / 3
           "colour 0 100 0 0 -7\n", "colour 0 100 -7 -7 -7\n", "colour 0 -7 -7 -7 -7\n", "colourbad -50 -50\n",
           "colours 100 0 0 / 2 0 0\n", "abort 0\n", "advance 0 1\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

// Checks which filter case really runs for a given image type, store type and requested case.
// Plain asked for case 4 runs as case 6 with one plane, where Invert on a colour image keeps case
// 4 with four. Results 4 and 6 are refusals, and nothing is looked up in the log for them.
TEST(Runner, FilterCasesAndModes) {
  struct Case {
    const char *filter;
    int waType, storeType, filterCase;
    bool alpha;
    int result, caseRun, planes;
  } cases[] = {
      {"Invert", 16, 4, 1, false, 0, 1, 3},  {"Invert", 16, 6, 4, true, 0, 4, 4},
      {"Invert", 8, 0, 6, true, 0, 6, 1},    {"Plain", 8, 0, 1, false, 0, 1, 1},
      {"Plain", 8, 2, 4, true, 0, 6, 1},     {"Plain", 32, 1, 1, false, 4, 0, 0},
      {"Invert", 8, 0, 4, true, 6, 0, 0},    {"Invert", 8, 2, 1, false, 6, 0, 0},
      {"Invert", 8, 0, 2, false, 6, 0, 0},   {"Invert", 32, 3, 4, true, 4, 0, 0},
  };
  for (const Case &c : cases) {
    Rig rig;
    RunSources r;
    Bind(rig, r, c.waType, c.storeType, 9, 7, c.alpha);
    // Neither side of the 9 x 7 image divides evenly by 4.
    rig.tf.set("tile", 4);
    EXPECT_EQ(rig.inst.Run(nullptr, rig.Id(c.filter), 2, c.filterCase, nullptr), c.result) << c.filter << c.filterCase;
    if (c.result == 0) {
      char want[64];
      snprintf(want, sizeof want, "invert 3 case %d planes %d", c.caseRun, c.planes);
      EXPECT_NE(rig.tf.Log().find(want), std::string::npos) << rig.tf.Log();
    }
  }
}

TEST(Runner, InvertThroughTiles) {
  for (int type : {8, 16, 32, 64}) {
    Rig rig;
    RunSources r;
    // The store type has to match the work area in channels and depth: one or three channels of 8
    // or 16 bits.
    const int storeType = type == 8 ? 0 : type == 16 ? 4 : type == 32 ? 1 : 5;
    Bind(rig, r, type, storeType, 300, 140);
    ASSERT_EQ(rig.inst.Run(nullptr, rig.Id("Invert"), 2, 1, nullptr), 0);
    // The changed rectangle must reach the full width and height, however many requests the filter
    // made.
    EXPECT_EQ(rig.inst.changed.x0, 0);
    EXPECT_EQ(rig.inst.changed.x1, 300);
    EXPECT_EQ(rig.inst.changed.y1, 140);
    const int ch = type == 16 || type == 64 ? 3 : 1, bytes = type == 32 || type == 64 ? 2 : 1;
    const unsigned max = bytes == 2 ? 65535 : 255;
    // Holds one row as bytes; 16-bit samples are put together below with the low byte first.
    std::vector<uint8_t> row(size_t(300) * ch * bytes);
    for (int y = 0; y < 140; y += 13) {
      // Reads one row of all colour planes. Row y means the same row in store and work area, so no
      // flip is needed here.
      r.store->Read(Box{0, y, 300, y + 1}, 0, ch - 1, row.data(), 0, nullptr, false);
      for (int x = 0; x < 300; x += 7)
        for (int c = 0; c < ch; ++c) {
          // the store holds red, green, blue; the work area blue, green, red
          const unsigned v = bytes == 1 ? row[size_t(x) * ch + c] : unsigned(row[(size_t(x) * ch + c) * 2]) | unsigned(row[(size_t(x) * ch + c) * 2 + 1]) << 8;
          // The inverse is taken from the depth's maximum: a sample of 10 must read 245 in 8 bits
          // and 65525 in 16.
          ASSERT_EQ(v, max - fht::Sample(r.image, x, y, ch == 3 ? 2 - c : 0)) << type << " " << x << " " << y;
        }
    }
  }
}
