// The neighbourhood filters through the test host: every family in grey and colour, 8 and
// 16 bits, every channel mode, even windows, the image's edges and a selection away from
// the origin, each compared pixel for pixel with numpy and scipy (linearfx_ref.py); the
// registrations, the settings, the parameters and the panes.
#include <gtest/gtest.h>
#include <hostsel.h>

#include <ctlangle.h>
#include <ctlkit.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "../linearfx.h"
#include "testhost.h"

using ZkWA2000::WA;

namespace {

// Takes the system interpreter when it can be executed, otherwise whichever python3 the PATH
// finds.
const char *Python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }
bool HaveScipy() {
  // The static is set on the first call, so Python is started for this probe once per process
  // however many tests ask.
  static int have = std::system((std::string(Python()) + " -c 'import scipy.ndimage' >/dev/null 2>&1").c_str()) == 0;
  return have;
}
std::string ProgramFolder() {
  char buf[4096] = {};
  // readlink writes no terminator, so the string is built from the returned length. On failure the
  // result is an empty string.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string p(buf, n > 0 ? size_t(n) : 0);
  return p.substr(0, p.rfind('/'));
}

// Stands for the host's background colour. The two slots below read and write it, Check passes it
// to the reference, and SetUp restores it because tests change it.
COLORREF g_background = RGB(90, 160, 30);
int BackgroundSlot(LVHOSTINTERFACE *, COLORREF *c) {
  *c = g_background;
  return 1;
}
void SetBackgroundSlot(LVHOSTINTERFACE *, COLORREF c) { g_background = c; }

// A kind is the number of bits per pixel, which differs from the image type: 24 bits is type 16
// and 16-bit grey is type 32. Raw holds the reverse mapping, so the two must change together.
int TypeOf(int kind) { return kind == 8 ? 8 : kind == 16 ? 32 : kind == 24 ? 16 : 64; }
int BytesPerPixel(int kind) { return kind == 8 ? 1 : kind == 16 ? 2 : kind == 24 ? 3 : 6; }

// A picture with flat areas, edges and noise, so that every filter has something to do.
WA *Picture(int kind, int w, int h, unsigned seed) {
  WA *wa = NewWA(TypeOf(kind), w, h, nullptr);
  // The generator is local, so the same kind, size and seed always rebuild the same picture. Tests
  // rely on this to get a second, untouched input.
  std::mt19937 rng(seed);
  const bool wide = kind == 16 || kind == 48;
  // Values per pixel, not bytes: 48 bits gives 6 / 2 = 3 and 16-bit grey gives 2 / 2 = 1.
  const int values = BytesPerPixel(kind) / (wide ? 2 : 1);
  WAPIX px(wa, 1);
  for (int y = 0; y < h; ++y) {
    BYTE *row = px.GetAccessToRow(y);
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < values; ++c) {
        int v;
        // The pattern changes every 5 columns and 4 rows, and c shifts it so that the channels
        // differ at one place. For x 7, y 9, c 1 the sum is 1 + 2 + 1 = 4, so the area is flat
        // with 200 - 30 = 170.
        switch ((x / 5 + y / 4 + c) % 4) {
          case 0: v = 200 - c * 30; break;               // flat
          case 1: v = int(rng() % 256); break;            // noise
          case 2: v = (x * 37 + y * 11 + c * 50) % 256; break;
          default: v = x < w / 2 ? 10 : 230;              // a step
        }
        if (wide) {
          // The factor 257 spreads 0..255 over 0..65535, and the added 0..199 fills the low bits
          // so that 16-bit precision matters. 255 * 257 is already 65535, so without the limit
          // below the sum would wrap to a dark value.
          int v16 = v * 257 + int(rng() % 200);
          reinterpret_cast<uint16_t *>(row)[x * values + c] = uint16_t(std::min(v16, 65535));
        } else {
          row[x * values + c] = BYTE(v);
        }
      }
  }
  return wa;
}

std::vector<BYTE> Raw(WA *wa) {
  std::vector<BYTE> v;
  // The length counts pixel bytes alone, so the result has no row padding and can be compared with
  // the reference file byte by byte.
  const size_t line = size_t(wa->GetW()) * BytesPerPixel(wa->GetType() == 8 ? 8 : wa->GetType() == 32 ? 16 : wa->GetType() == 16 ? 24 : 48);
  WAPIX px(wa, 0);
  for (int y = 0; y < wa->GetH(); ++y) {
    BYTE *r = px.GetAccessToRow(y);
    v.insert(v.end(), r, r + line);
  }
  return v;
}

void WriteFile(const std::string &path, const std::vector<BYTE> &v) {
  // The temporary stream closes at the end of this statement, so the file is complete before
  // another process opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(v.data()), std::streamsize(v.size()));
}
std::vector<BYTE> ReadFile(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector, which Check catches when it compares the
  // sizes. The extra parentheses keep the line from being parsed as a function declaration.
  return std::vector<BYTE>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// One run of one filter: w and h are the image size, W and H the window size. The channel and
// angle go to the tool unchanged, so a case may hold values out of range.
struct Case {
  const char *filter;  // the reference's name
  int kind, w, h, W, H, channel;
  LVRECT rect;  // {0, 0, 0, 0}: the whole image
  int angle;
};

const char *ToolName(const std::string &f) {
  static const std::pair<const char *, const char *> kNames[] = {
      {"handdraw", "hand_drawing"}, {"scatter", "tornado_drawing"}, {"facetted", "facetted_effect"},
      {"mosaic", "mosaic_effect"},  {"emboss", "emboss_effect"},    {"graham", "graham_filt"},
      {"outline", "outline_filt"},  {"minimum", "minimum_effect"},  {"maximum", "maximum_effect"},
      {"median", "median_filt"},    {"sharp", "sharp_filt"},        {"heavysharp", "heavysharp_filt"}};
  for (auto &n : kNames)
    if (f == n.first) return n.second;
  // An unknown name becomes an empty tool name, which the null check in Run is there to report.
  return "";
}

// Gives each test its own folder and its own started host with the module loaded, so settings
// written by one test do not reach the next.
struct LinearFx : ::testing::Test {
  std::string dir;
  TestHost *host = nullptr;
  LVSITE *s = nullptr;

  void SetUp() override {
    dir = TestTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    host = new TestHost(dir + "/LVEXDB.DAT", {"linearfx.so", "testmodules/lvtm_area.so"});
    // The colour entries are replaced before the host starts, so the module's colour reads and
    // writes end in g_background.
    host->tables[LVIF_I][11] = reinterpret_cast<void *>(BackgroundSlot);
    host->tables[LVIF_I][13] = reinterpret_cast<void *>(SetBackgroundSlot);
    ASSERT_TRUE(host->Start());
    s = &host->site;
    g_background = RGB(90, 160, 30);
  }
  void TearDown() override {
    if (host) {
      // TearDown also runs when an assertion in SetUp has failed. The host is stopped and deleted
      // before its folder, which holds the database file, is removed.
      host->Stop();
      delete host;
    }
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }

  LVTOOLINSTANCE *Create(const char *name) {
    return LVCreateToolByIDNumber(s, LVGetRegToolIDNumber(s, name));
  }
  // Views the instance's data as the module's own struct, which lets tests see fields that differ
  // from what was asked for, such as the stored and the used size.
  linearfx::LinearFilterData *D(LVTOOLINSTANCE *t) {
    return static_cast<linearfx::LinearFilterData *>(LVGetDataAddress(s, t));
  }
  // the tool's Terminate entry, as the host calls it when the instance goes
  void SmoothTerminateForTest(LVTOOLINSTANCE *t) {
    reinterpret_cast<LVTOOL_INIT>(t->entry[LVEP_TERMINATE])(s, t);
  }
  // The ids used here are 0 for the width, 1 for the height, 2 for the channel and 3 for the
  // angle. A failed assertion leaves this helper only, so the calling test goes on.
  void SetInt(LVTOOLINSTANCE *t, int id, int v) { ASSERT_EQ(LVSetParameter(s, t, id, 0, &v), 0) << id; }

  // Runs a tool in place over the case's rectangle; the thread's random sequence starts
  // again from 1, as it does on every new thread.
  int Run(const Case &c, WA *wa) {
    LVTOOLINSTANCE *t = Create(ToolName(c.filter));
    EXPECT_NE(t, nullptr) << c.filter;
    if (!t) return -1;
    // The image goes in first because setting it limits the window, while a size set afterwards as
    // a parameter stands as given. In the other order the case's size could be cut.
    LVSetParameter(s, t, LVSP_INWA, 0, &wa);
    SetInt(t, 0, c.W);
    SetInt(t, 1, c.H);
    SetInt(t, 2, c.channel);
    SetInt(t, 3, c.angle);
    // A width of 0 marks the whole image. Check expands the rectangle in the same way for the
    // reference, and the two must agree.
    LVRECT r = c.rect.width ? c.rect : LVRECT{0, 0, c.w, c.h};
    FRAGMENT *f = CreateRectFrg(&r, 0);
    int mode = 1;
    LVSetParameterByRef(s, t, LVSP_INFRG, 0, &f);
    LVSetParameter(s, t, LVSP_OUTMODE, 0, &mode);
    srand(1);
    int result = LVToolExecute(s, t, 0, 2, nullptr, nullptr);
    LVDeleteTool(s, t);
    DeleteFragment(f);
    return result;
  }

  // Every case through the module and through the reference, compared value for value.
  void Check(const std::vector<Case> &cases) {
    // The skip returns from Check alone, which is enough because the calling tests end with this
    // call.
    if (!HaveScipy()) GTEST_SKIP() << "python3-scipy is not installed";
    std::string manifest;
    // All runs of the module come first and their results are kept here, so one Python process can
    // then work through the whole list.
    std::vector<std::vector<BYTE>> ours;
    for (size_t k = 0; k < cases.size(); ++k) {
      const Case &c = cases[k];
      // The seed follows the position in the list, so no two cases of one call share a random
      // sequence.
      WA *wa = Picture(c.kind, c.w, c.h, unsigned(k + 1));
      const std::string in = dir + "/in" + std::to_string(k) + ".raw", out = dir + "/ref" + std::to_string(k) + ".raw";
      // The input must be saved before the run, since the tool writes its result into the same
      // image.
      WriteFile(in, Raw(wa));
      EXPECT_EQ(Run(c, wa), 0) << c.filter;
      ours.push_back(Raw(wa));
      wa->Release();
      LVRECT r = c.rect.width ? c.rect : LVRECT{0, 0, c.w, c.h};
      char line[512];
      // The order of these fields is an agreement with linearfx_ref.py: filter, kind, image size,
      // window, channel, rectangle, background, angle, then the input and output paths. A change
      // here needs the same change there.
      snprintf(line, sizeof line, "%s %d %d %d %d %d %d %d %d %d %d %d %d %d %d %s %s\n", c.filter, c.kind, c.w, c.h,
               c.W, c.H, c.channel, r.x, r.y, r.width, r.height, GetRValue(g_background), GetGValue(g_background),
               GetBValue(g_background), c.angle, in.c_str(), out.c_str());
      manifest += line;
    }
    WriteFile(dir + "/cases.txt", std::vector<BYTE>(manifest.begin(), manifest.end()));
    const std::string cmd =
        std::string(Python()) + " " + ProgramFolder() + "/linearfx_ref.py " + dir + "/cases.txt";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    for (size_t k = 0; k < cases.size(); ++k) {
      const Case &c = cases[k];
      std::vector<BYTE> ref = ReadFile(dir + "/ref" + std::to_string(k) + ".raw");
      // Fatal on purpose, since the loop below indexes both buffers with the reference's length.
      ASSERT_EQ(ref.size(), ours[k].size());
      const int bpp = BytesPerPixel(c.kind);
      // The length itself means that no difference was found, and the search stops at the first
      // one. In a 24-bit image 21 wide a row has 63 bytes, so a difference at byte 130 is reported
      // as y 2 and x (130 - 126) / 3 = 1.
      size_t bad = ref.size();
      for (size_t i = 0; i < ref.size() && bad == ref.size(); ++i)
        if (ref[i] != ours[k][i]) bad = i;
      EXPECT_EQ(bad, ref.size()) << c.filter << " kind " << c.kind << " " << c.W << "x" << c.H << " channel "
                                  << c.channel << ": first difference at x " << (bad % (size_t(c.w) * bpp)) / bpp
                                  << " y " << bad / (size_t(c.w) * bpp);
    }
  }
};

// One family: grey 8 and 16 bits; 24 and 48 bits in every channel mode; an even window; a
// selection away from the origin; a channel mode out of range.
std::vector<Case> Family(const char *f, int W, int H) {
  std::vector<Case> v;
  // Covers columns 5 to 17 and rows 4 to 12, which fits inside each image it is used with here;
  // the smallest are 21 x 15 and 22 x 14.
  const LVRECT inner = {5, 4, 13, 9};
  v.push_back({f, 8, 23, 17, W, H, 4, {}, 45});
  v.push_back({f, 16, 23, 17, W, H, 0, inner, 45});
  for (int kind : {24, 48})
    for (int ch = 0; ch <= 6; ++ch) v.push_back({f, kind, 21, 15, W, H, ch, ch % 2 ? inner : LVRECT{}, 30 + ch * 50});
  // Adding 1 turns an odd window side into an even one, so 3 x 5 becomes 4 x 6. An even window has
  // no middle pixel, so its anchor must agree with the reference.
  v.push_back({f, 24, 22, 14, W + 1, H + 1, 0, inner, 90});
  // Mode 9 lies outside the 0..6 used above and must still give the reference's result.
  v.push_back({f, 48, 22, 14, 4, 4, 9, {}, 200});
  v.push_back({f, 24, 9, 7, 2, 2, 1, {}, 0});
  return v;
}

TEST_F(LinearFx, HandDrawingMatchesNumpy) { Check(Family("handdraw", 3, 5)); }
TEST_F(LinearFx, ScatterMatchesTheSameRandomSequence) { Check(Family("scatter", 3, 3)); }
TEST_F(LinearFx, FacettedGlassMatchesNumpy) { Check(Family("facetted", 3, 4)); }
TEST_F(LinearFx, MosaicMatchesNumpy) { Check(Family("mosaic", 4, 3)); }
TEST_F(LinearFx, EmbossMatchesNumpy) { Check(Family("emboss", 3, 3)); }
TEST_F(LinearFx, GrahamMatchesNumpy) { Check(Family("graham", 3, 3)); }
TEST_F(LinearFx, MinimumMaximumOutlineMatchScipy) {
  std::vector<Case> all;
  for (const char *f : {"minimum", "maximum", "outline"})
    for (const Case &c : Family(f, 4, 3)) all.push_back(c);
  // Three families of 19 cases make 57 comparisons with a single start of the reference script.
  Check(all);
}
TEST_F(LinearFx, MedianMatchesScipyRankFilter) {
  std::vector<Case> all = Family("median", 3, 3);
  // The 3 x 3 window holds an odd number of values and the 2 x 5 window an even one, so both kinds
  // of middle rank are compared.
  for (const Case &c : Family("median", 2, 5)) all.push_back(c);
  Check(all);
}
TEST_F(LinearFx, SharpeningsMatchScipyCorrelate) {
  std::vector<Case> all = Family("sharp", 3, 3);
  for (const Case &c : Family("heavysharp", 3, 3)) all.push_back(c);
  Check(all);
}

// ---- registrations, settings, parameters ------------------------------------------------

TEST_F(LinearFx, TwelveRegistrationsInTableOrder) {
  struct Row {
    const char *name, *menu, *group, *icon;
  };
  const Row rows[] = {{"hand_drawing", "&Hand Drawing", ":1\\&Special Effects", "ib_handdraw"},
                      {"tornado_drawing", "&Scatter", ":1\\&Special Effects", "ib_tornado"},
                      {"facetted_effect", "&Facetted glass", ":1\\&Special Effects", "ib_facetted"},
                      {"mosaic_effect", "&Mosaic", ":1\\&Special Effects", "ib_pixellat"},
                      {"emboss_effect", "&Emboss", ":1\\&Special Effects", "ib_emboss"},
                      {"graham_filt", "&Graham Filter", ":5\\&Processings", "ib_graham"},
                      {"outline_filt", "&Outlining", ":5\\&Processings", "ib_outline"},
                      {"minimum_effect", "&Minimum", ":5\\&Processings", "ib_minimum"},
                      {"maximum_effect", "M&aximum", ":5\\&Processings", "ib_maximum"},
                      {"median_filt", "Me&dian Filter", ":5\\&Processings", "ib_median"},
                      {"sharp_filt", "Sha&rpening", ":5\\&Processings", "ib_sharp"},
                      {"heavysharp_filt", "Hea&vy Sharpening", ":5\\&Processings", "ib_hvysharp"}};
  // The filter codes run from 1 to 13 without 2, so a code cannot be worked out from the row
  // number.
  const int codes[] = {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  WORD previous = 0;
  for (int k = 0; k < 12; ++k) {
    SCOPED_TRACE(rows[k].name);
    WORD id = LVGetRegToolIDNumber(s, rows[k].name);
    ASSERT_NE(id, 0);
    // Strictly rising ids show that the tools were registered in the order of the table.
    EXPECT_GT(id, previous);
    previous = id;
    char text[128] = {};
    LVGetRegToolMenuName(s, rows[k].name, 0, text, sizeof text);
    EXPECT_STREQ(text, rows[k].menu);
    LVGetRegToolGroupName(s, rows[k].name, 0, text, sizeof text);
    EXPECT_STREQ(text, rows[k].group);
    LVGetRegToolIconBitmap(s, rows[k].name, 0, text, sizeof text);
    EXPECT_STREQ(text, rows[k].icon);
    LVTOOLINFO info = {};
    ASSERT_EQ(LVGetRegToolInfo(s, rows[k].name, 0, &info), 1);
    EXPECT_EQ(info.version, 0x210u);
    EXPECT_EQ(info.pixelTypes, 0x78);
    EXPECT_EQ(info.capsFlags[3], 0x40u);
    int declared = 0;  // the seven of the module among the host's standard ones
    for (int i = 0; i < info.paramCount; ++i)
      for (int id : {-4, 0, 1, 2, 3, 4, 55}) declared += info.params[i].id == id;
    EXPECT_EQ(declared, 7);
    EXPECT_EQ(info.paneCount, 1);
    LVTOOLINSTANCE *t = Create(rows[k].name);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(D(t)->filterCode, codes[k]);
    LVDeleteTool(s, t);
  }
}

TEST_F(LinearFx, WindowSizeFromSettingsLimitsAndTerminate) {
  // a fresh settings file: 3 x 3; below 2 raised to 2
  LVTOOLINSTANCE *t = Create("median_filt");
  EXPECT_EQ(D(t)->filterWidth, 3);
  EXPECT_EQ(D(t)->filterHeight, 3);
  LVDeleteTool(s, t);
  // The settings are read when an instance is created, so each change of the profile is followed
  // by a new Create.
  host->profile["LINEAR/FilterX"] = "0";
  host->profile["LINEAR/FilterY"] = "1";
  t = Create("median_filt");
  EXPECT_EQ(D(t)->filterWidth, 2);
  EXPECT_EQ(D(t)->filterHeight, 2);
  LVDeleteTool(s, t);

  // 500 on a 1000 x 800 image: limits 250 and 200
  host->profile["LINEAR/FilterX"] = "500";
  host->profile["LINEAR/FilterY"] = "700";
  t = Create("minimum_effect");
  WA *big = NewWA(8, 1000, 800, nullptr);
  LVSetParameter(s, t, LVSP_INWA, 0, &big);
  EXPECT_EQ(D(t)->filterWidth, 250);
  EXPECT_EQ(D(t)->filterHeight, 200);
  // A quarter of 200 would be 50, yet the expected limit is 100, so small images keep a limit of
  // 100. The width in use falls from 250 to 100 with the new image.
  WA *small = NewWA(8, 200, 200, nullptr);
  LVSetParameter(s, t, LVSP_INWA, 0, &small);
  EXPECT_EQ(D(t)->maxWidth, 100);
  EXPECT_EQ(D(t)->filterWidth, 100);
  LVDeleteTool(s, t);  // Terminate writes the size used
  EXPECT_EQ(host->profile["LINEAR/FilterX"], "100");
  EXPECT_EQ(host->profile["LINEAR/FilterY"], "100");

  // emboss and the sharpenings: always 3 x 3, never written
  host->profile["LINEAR/FilterX"] = "9";
  for (const char *name : {"emboss_effect", "sharp_filt", "heavysharp_filt"}) {
    t = Create(name);
    EXPECT_EQ(D(t)->filterWidth, 3) << name;
    // The 7 would show up in the settings if these tools wrote their size on deletion, so the 9
    // must survive.
    SetInt(t, 0, 7);
    LVDeleteTool(s, t);
    EXPECT_EQ(host->profile["LINEAR/FilterX"], "9") << name;
  }
  big->Release();
  small->Release();
}

TEST_F(LinearFx, ParametersSizesColourAndCopy) {
  LVTOOLINSTANCE *t = Create("emboss_effect");
  // A parameter of 0 is raised to 1, while the same value from the settings is raised to 2. No
  // image is set here, so 5000 is not cut either.
  SetInt(t, 0, 0);
  EXPECT_EQ(D(t)->filterWidth, 1);
  SetInt(t, 0, 5000);
  EXPECT_EQ(D(t)->filterWidth, 5000);
  // the colour sets the host's background, not the stored size; after Terminate nothing
  COLORREF c = RGB(1, 2, 3);
  ASSERT_EQ(LVSetParameter(s, t, 4, 0, &c), 0);
  EXPECT_EQ(g_background, RGB(1, 2, 3));
  // A size parameter changes the used width and leaves the stored one at the 3 from the fresh
  // settings.
  EXPECT_EQ(D(t)->storedWidth, 3);
  COLORREF back = 0;
  EXPECT_EQ(LVGetParameter(s, t, 4, 0, &back), 0);
  EXPECT_EQ(back, RGB(1, 2, 3));

  // the angle's direction coefficients (3.14, not pi), and a copy carries them
  const int table[][3] = {{0, 4096, 0}, {45, 2897, 2895}, {90, 3, 4095}, {180, -4095, 6}, {270, -9, -4095}, {360, 4095, -13}};
  for (auto &row : table) {
    SetInt(t, 3, row[0]);
    EXPECT_EQ(D(t)->cosAngle, row[1]) << row[0];
    EXPECT_EQ(D(t)->sinAngle, row[2]) << row[0];
  }
  SetInt(t, 2, 5);
  SetInt(t, 3, 45);
  // Creating from an existing instance and copying its parameters are two calls, and the checks
  // follow the second.
  LVTOOLINSTANCE *copy = LVCreateToolIndirect(s, t);
  ASSERT_EQ(LVCopyToolParams(s, copy, t), 1);
  EXPECT_EQ(D(copy)->channel, 5);
  EXPECT_EQ(D(copy)->angle, 45);
  EXPECT_EQ(D(copy)->filterWidth, 5000);
  EXPECT_EQ(D(copy)->cosAngle, 2897);
  EXPECT_EQ(D(copy)->sinAngle, 2895);
  LVDeleteTool(s, copy);
  LVDeleteTool(s, t);
  // after Terminate a colour no longer reaches the host
  t = Create("emboss_effect");
  // Terminate is called directly so that the instance still exists when the colour is set. The
  // background must keep the value from the earlier step.
  SmoothTerminateForTest(t);
  c = RGB(9, 9, 9);
  LVSetParameter(s, t, 4, 0, &c);
  EXPECT_EQ(g_background, RGB(1, 2, 3));
  LVDeleteTool(s, t);
}

// Sizes set through parameters that the kernels cannot take are corrected when the run
// begins; a window beyond memory fails with 16 and changes nothing.
TEST_F(LinearFx, RunsWithSizesFromParameters) {
  for (const char *name : {"emboss_effect", "sharp_filt", "median_filt", "graham_filt", "tornado_drawing"}) {
    SCOPED_TRACE(name);
    // Both pictures come from seed 5 and are identical, so any difference after the two runs comes
    // from the window sizes.
    WA *a = Picture(24, 20, 12, 5), *b = Picture(24, 20, 12, 5);
    const std::string n = name;
    const bool fixed = n == "emboss_effect" || n == "sharp_filt";  // always 3 x 3
    Case odd = {name, 24, 20, 12, 1, 1, 0, {}, 30};
    // Holds the size that a 1 x 1 request should be corrected to: 3 x 3 for the fixed kernels, 2 x
    // 1 for the median, and 1 x 1 unchanged for the other two.
    Case usual = odd;
    if (fixed) usual.W = usual.H = 3;
    if (n == "median_filt") usual.W = 2;  // at least two values
    auto run = [&](const Case &c, WA *wa) {
      LVTOOLINSTANCE *t = Create(name);
      LVSetParameter(s, t, LVSP_INWA, 0, &wa);
      SetInt(t, 0, c.W);
      SetInt(t, 1, c.H);
      SetInt(t, 3, c.angle);
      FRAGMENT *f = CreateEmptyFrg(1);
      int mode = 1;
      LVSetParameterByRef(s, t, LVSP_INFRG, 0, &f);
      LVSetParameter(s, t, LVSP_OUTMODE, 0, &mode);
      // Both runs must start the same random sequence, or the scatter tool would give two
      // different pictures for equal settings.
      srand(1);
      int r = LVToolExecute(s, t, 0, 2, nullptr, nullptr);
      LVDeleteTool(s, t);
      DeleteFragment(f);
      return r;
    };
    EXPECT_EQ(run(odd, a), 0);
    EXPECT_EQ(run(usual, b), 0);
    EXPECT_EQ(Raw(a), Raw(b));
    std::vector<BYTE> before = Raw(a);
    Case huge = usual;
    // The window would hold about 2.1 x 10^14 values, far beyond 32 bits. The fixed kernels ignore
    // the size and succeed, while the others must report LVE_MEMORY before touching a pixel.
    huge.W = 2147483647;
    huge.H = 100000;
    EXPECT_EQ(run(huge, a), fixed ? 0 : LVE_MEMORY);
    if (!fixed) {
      EXPECT_EQ(Raw(a), before);
    }
    a->Release();
    b->Release();
  }
}

// Sizes, channels and angles from scripts can be anything: every run either works or fails
// as out of memory, and never reads or writes out of bounds.
TEST_F(LinearFx, AnyParameterValuesAreSafe) {
  // Covers negative, zero, smallest and huge sides. Two sides of 70000 make 4,900,000,000, which
  // no longer fits in 32 bits although each side does.
  const int sizes[] = {INT_MIN, 0, 1, 70000, INT_MAX};
  const char *tools[] = {"hand_drawing", "tornado_drawing", "facetted_effect", "mosaic_effect",
                         "emboss_effect", "graham_filt",  "outline_filt",    "minimum_effect",
                         "maximum_effect", "median_filt", "sharp_filt",      "heavysharp_filt"};
  int k = 0;
  for (const char *tool : tools)
    for (int W : sizes)
      for (int H : sizes) {
        // k is raised here, so the lines below see the next value: an 8-bit image goes with an odd
        // k and INT_MIN as the angle, a 48-bit one with INT_MAX. Each tool has 25 size pairs, an
        // odd number, so the next tool begins with the other depth.
        const int kind = (k++ % 2) ? 48 : 8;
        WA *wa = Picture(kind, 5, 4, 3);
        LVTOOLINSTANCE *t = Create(tool);
        LVSetParameter(s, t, LVSP_INWA, 0, &wa);
        SetInt(t, 0, W);
        SetInt(t, 1, H);
        SetInt(t, 2, k % 3 == 0 ? -3 : k % 3 == 1 ? 9 : 4);
        SetInt(t, 3, k % 2 ? INT_MIN : INT_MAX);
        FRAGMENT *f = CreateEmptyFrg(1);
        int mode = 1;
        LVSetParameterByRef(s, t, LVSP_INFRG, 0, &f);
        LVSetParameter(s, t, LVSP_OUTMODE, 0, &mode);
        const int r = LVToolExecute(s, t, 0, 2, nullptr, nullptr);
        // The pixels are not compared. The test asks that the call returns and gives one of these
        // two results.
        EXPECT_TRUE(r == 0 || r == LVE_MEMORY) << tool << " " << W << "x" << H << ": " << r;
        LVDeleteTool(s, t);
        DeleteFragment(f);
        wa->Release();
      }
}

TEST_F(LinearFx, SixteenBitMedianBins) {
  // a flat 1000: the lowest value of its bin, never raised
  for (int kind : {16, 48})
    for (int channel : {0, 1}) {
      WA *wa = NewWA(TypeOf(kind), 6, 5, nullptr);
      {
        // The inner block ends the write access before the filter runs on the same image.
        WAPIX px(wa, 1);
        for (int y = 0; y < 5; ++y) {
          uint16_t *r = reinterpret_cast<uint16_t *>(px.GetAccessToRow(y));
          for (int x = 0; x < 6 * (kind == 48 ? 3 : 1); ++x) r[x] = 1000;
        }
      }
      Case c = {"median", kind, 6, 5, 3, 3, channel, {}, 0};
      ASSERT_EQ(Run(c, wa), 0);
      WAPIX px(wa, 0);
      const uint16_t *r = reinterpret_cast<const uint16_t *>(px.GetAccessToRow(2));
      if (kind == 16) {
        // With bins 256 wide, 1000 falls into bin 3, whose lowest value is 3 x 256 = 768.
        EXPECT_EQ(r[3], 768);
      } else if (channel == 0) {
        // Here the bins are 64 wide: 1000 falls into bin 15, and 15 x 64 = 960. Values 9 and 11
        // are the first and last channel of pixel 3.
        EXPECT_EQ(r[9], 960);
        EXPECT_EQ(r[11], 960);
      } else {
        EXPECT_EQ(r[11], 768) << "red from the 48R kernel";
        EXPECT_EQ(r[9], 1000) << "blue from the centre";
      }
      wa->Release();
    }
}

// ---- the telling cases, values worked out by hand ---------------------------------------------

struct Grey {
  int w, h;
  std::vector<int> v;  // row y (work-area row) at y * w
  int &at(int x, int y) { return v[size_t(y) * w + x]; }
};

WA *ToWA(const Grey &g) {
  WA *wa = NewWA(8, g.w, g.h, nullptr);
  WAPIX px(wa, 1);
  for (int y = 0; y < g.h; ++y)
    for (int x = 0; x < g.w; ++x) px.GetAccessToRow(y)[x] = BYTE(g.v[size_t(y) * g.w + x]);
  return wa;
}

TEST_F(LinearFx, TellingCases) {
  // The picture is passed by value and the filtered copy returned, so one input can serve several
  // runs. An empty rect selects the whole picture.
  auto run = [&](const char *filter, Grey g, int W, int H, int angle = 0, LVRECT rect = {}) {
    WA *wa = ToWA(g);
    Case c = {filter, 8, g.w, g.h, W, H, 0, rect, angle};
    EXPECT_EQ(Run(c, wa), 0);
    WAPIX px(wa, 0);
    for (int y = 0; y < g.h; ++y)
      for (int x = 0; x < g.w; ++x) g.at(x, y) = px.GetAccessToRow(y)[x];
    wa->Release();
    return g;
  };
  // positions encoded as 10 x column + row
  Grey pos = {10, 7, {}};
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 10; ++x) pos.v.push_back(10 * x + y);

  // facetted glass 3 x 3: columns 0, 1, 2 from -1 (the edge), 1, 3; 3, 4, 5 from 2, 4, 6;
  // rows 0, 1, 2 from 0, 2, 1
  Grey f = run("facetted", pos, 3, 3);
  const int cols[6] = {0, 1, 3, 2, 4, 6}, rows[3] = {0, 2, 1};
  for (int x = 0; x < 6; ++x)
    for (int y = 0; y < 3; ++y) EXPECT_EQ(f.at(x, y), 10 * cols[x] + rows[y]) << x << "," << y;

  // mosaic 3 x 3 under a selection from (4, 4): the cell 3..5 takes (4, 4); 4 x 1: column 1, 5
  Grey m = run("mosaic", pos, 3, 3, 0, {4, 4, 5, 3});
  for (int x = 4; x < 6; ++x)
    for (int y = 4; y < 6; ++y) EXPECT_EQ(m.at(x, y), 44);
  EXPECT_EQ(m.at(3, 3), 33) << "outside the selection";
  m = run("mosaic", pos, 4, 1);
  // On row 2 the first cell must show 12 and the second 52, the values of columns 1 and 5.
  for (int x = 0; x < 8; ++x) EXPECT_EQ(m.at(x, 2), 10 * (x < 4 ? 1 : 5) + 2) << x;

  // emboss at 90 degrees: a step of 1 keeps the background grey (90 + 160 + 30) / 3 = 93, a
  // step of 2 gives 94; at 0 degrees D - U plus the background
  Grey step = {10, 5, {}};
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 10; ++x) step.v.push_back(x < 5 ? 100 : 101);
  // The expected values fit the sine of 4095 on a scale of 4096: a step of 1 gives 4095 / 4096,
  // cut to 0, and a step of 2 gives 8190 / 4096, cut to 1.
  EXPECT_EQ(run("emboss", step, 3, 3, 90).at(4, 2), 93);
  for (int &v : step.v) v = v == 101 ? 102 : v;
  EXPECT_EQ(run("emboss", step, 3, 3, 90).at(4, 2), 94);
  Grey vert = {5, 5, {}};
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) vert.v.push_back(y < 2 ? 50 : 60);
  // Rows 1 and 3 hold 50 and 60, a difference of 10, and the cosine at 0 degrees is the full 4096,
  // so nothing is lost. On the last row the edge is repeated, the difference is 0 and the
  // background alone remains.
  EXPECT_EQ(run("emboss", vert, 3, 3, 0).at(2, 2), 93 + 10);
  EXPECT_EQ(run("emboss", vert, 3, 3, 0).at(2, 1), 93 + 10);
  EXPECT_EQ(run("emboss", vert, 3, 3, 0).at(2, 4), 93);

  // sharpenings of one pixel on a ground
  auto spot = [](int ground, int centre, int neighbour = -1) {
    Grey g = {5, 5, std::vector<int>(25, ground)};
    g.at(2, 2) = centre;
    if (neighbour >= 0) g.at(3, 2) = neighbour;
    return g;
  };
  EXPECT_EQ(run("sharp", spot(200, 0), 3, 3).at(2, 2), 200);
  EXPECT_EQ(run("heavysharp", spot(200, 0), 3, 3).at(2, 2), 255);
  EXPECT_EQ(run("sharp", spot(100, 255), 3, 3).at(2, 2), 255);
  // The eight neighbours average 808 / 8 = 101, and 99 fits twice the centre less that mean: 200 -
  // 101. The case shows that a brighter neighbour pulls the result below the centre.
  EXPECT_EQ(run("sharp", spot(100, 100, 108), 3, 3).at(2, 2), 99);
  EXPECT_EQ(run("sharp", spot(50, 50), 3, 3).at(2, 2), 50);

  // hand drawing: lo 0, hi 200, centre 100 gives 127; lo 100, hi 200, centre 100 gives 85;
  // a flat area turns white
  Grey hd = {3, 3, {150, 0, 150, 150, 100, 150, 200, 150, 150}};
  EXPECT_EQ(run("handdraw", hd, 3, 3).at(1, 1), 127);
  // This takes away the only 0, so the centre's own 100 becomes the lowest value in the window.
  hd.v[1] = 150;
  EXPECT_EQ(run("handdraw", hd, 3, 3).at(1, 1), 85);
  EXPECT_EQ(run("handdraw", spot(0, 0), 3, 3).at(2, 2), 255);
  EXPECT_EQ(run("handdraw", spot(77, 77), 3, 3).at(2, 2), 255);

  // median: 0..8 gives 3; a 2 x 2 window of 10, 20, 30, 40 gives 20
  Grey nine = {3, 3, {5, 0, 7, 2, 4, 8, 1, 6, 3}};
  // The nine values sort to 0..8 and the expected result is 3, not the usual middle 4. The rank is
  // n / 2 - 1 counted from 0, so four values give index 1, which is the 20 below.
  EXPECT_EQ(run("median", nine, 3, 3).at(1, 1), 3);
  Grey four = {2, 2, {40, 10, 30, 20}};
  EXPECT_EQ(run("median", four, 2, 2).at(1, 1), 20);

  // Graham: values exactly 40 away are left out: (3 x 100 + 2 x 139) / 5 = 115
  Grey gr = {3, 3, {139, 139, 140, 140, 100, 60, 60, 100, 100}};
  EXPECT_EQ(run("graham", gr, 3, 3).at(1, 1), 115);
}

// ---- preview and panes --------------------------------------------------------------------

void Settle() {
  for (int i = 0; i < 20; ++i) LVPreview_Wait();
}

TEST_F(LinearFx, PreviewEqualsAPlainRun) {
  WA *image = Picture(24, 40, 30, 9);
  std::vector<BYTE> before = Raw(image);
  host->SetImage(image);
  ASSERT_EQ(LVPreview_Init(s), 1);
  LVTOOLINSTANCE *t = Create("median_filt");
  SetInt(t, 2, 4);
  // The height stays at the 3 of fresh settings, which is why the plain run further down asks for
  // 4 x 3.
  D(t)->storedWidth = D(t)->filterWidth = 4;  // as the size pane sets it
  ASSERT_EQ(LVPreview_SetActiveTool(s, host->mainWnd, t, 1), 1);
  Settle();
  std::vector<BYTE> shown = Raw(image);
  // Tells a preview that never changed the image apart from one that drew the wrong result.
  EXPECT_NE(shown, before);
  LVPreview_Destroy();
  // The preview has changed the first image, so the same seed is used to rebuild the original
  // input for the plain run.
  WA *plain = Picture(24, 40, 30, 9);
  Case c = {"median", 24, 40, 30, 4, 3, 4, {}, 0};
  ASSERT_EQ(Run(c, plain), 0);
  EXPECT_EQ(shown, Raw(plain));
  LVDeleteTool(s, t);
  plain->Release();
  image->Release();
}

// The rows of two runs on two threads, interleaved: each thread's SetPoint packs the row its
// own PreprocessRow made, 0 for a column outside it and nothing once the run ended.
TEST_F(LinearFx, EachThreadPacksItsOwnRow) {
  WA *a = Picture(24, 30, 20, 21), *b = Picture(24, 30, 20, 22);
  LVTOOLINSTANCE *ta = Create("maximum_effect"), *tb = Create("minimum_effect");
  FRAGMENT *f = CreateEmptyFrg(1);
  // Input, output and source are the same image for each tool. The entries are called by hand
  // below instead of through LVToolExecute, so these are set here first.
  for (auto [t, wa] : {std::pair{ta, a}, std::pair{tb, b}}) {
    ASSERT_EQ(LVSetParameter(s, t, LVSP_INWA, 0, &wa), 0);
    ASSERT_EQ(LVSetParameter(s, t, LVSP_OUTWA, 0, &wa), 0);
    ASSERT_EQ(LVSetParameter(s, t, LVSP_SRCWA, 0, &wa), 0);
    ASSERT_EQ(LVSetParameterByRef(s, t, LVSP_INFRG, 0, &f), 0);
    int mode = 1;
    ASSERT_EQ(LVSetParameter(s, t, LVSP_OUTMODE, 0, &mode), 0);
  }
  auto begin = [&](LVTOOLINSTANCE *t) { return reinterpret_cast<LVTOOL_INIT>(t->entry[LVEP_BEGIN])(s, t); };
  auto row = [&](LVTOOLINSTANCE *t, int y) { return reinterpret_cast<LVTOOL_ROW>(t->entry[LVEP_ROW])(s, t, y); };
  // SetPoint takes a column and no instance, so it must find the row through the calling thread.
  // That is also why the entry taken from one tool can serve both.
  auto point = reinterpret_cast<LVTOOL_SETPOINT>(ta->entry[LVEP_SETPOINT]);
  auto end = [&](LVTOOLINSTANCE *t) { return reinterpret_cast<LVTOOL_INIT>(t->entry[LVEP_END])(s, t); };
  // what each gives alone
  std::vector<ULONGLONG> aloneA, aloneB, beside;
  ASSERT_EQ(begin(ta), 0);
  row(ta, 0);
  for (int x = 0; x < 30; ++x) aloneA.push_back(point(x));
  EXPECT_EQ(point(-1), 0u);
  EXPECT_EQ(point(30), 0u);
  end(ta);
  EXPECT_EQ(point(0), 0u) << "the ended run's row is still served";
  ASSERT_EQ(begin(tb), 0);
  row(tb, 0);
  for (int x = 0; x < 30; ++x) aloneB.push_back(point(x));
  end(tb);
  // If the two rows were equal, a mix-up between the threads would go unnoticed.
  ASSERT_NE(aloneA, aloneB);
  // the other thread prepares its row; this thread prepares another; the other packs
  std::atomic<int> step{0};
  // The steps force the overlap: 1 means that the other thread's row is ready, 2 that this thread
  // has prepared its own after it. The other thread packs only then, so a row shared by both would
  // already be overwritten.
  std::thread other([&] {
    begin(ta);
    row(ta, 0);
    step = 1;
    while (step != 2) std::this_thread::yield();
    for (int x = 0; x < 30; ++x) beside.push_back(point(x));
    end(ta);
  });
  while (step != 1) std::this_thread::yield();
  begin(tb);
  row(tb, 0);
  step = 2;
  other.join();
  EXPECT_EQ(beside, aloneA);
  std::vector<ULONGLONG> mine;
  // Read after the other thread has ended its run, so ending a run there must not clear the row
  // kept for this thread.
  for (int x = 0; x < 30; ++x) mine.push_back(point(x));
  EXPECT_EQ(mine, aloneB);
  end(tb);
  LVDeleteTool(s, ta);
  LVDeleteTool(s, tb);
  DeleteFragment(f);
  a->Release();
  b->Release();
}

// Opens a tool's pane as a real dialog and works it through the input driver and window messages.
// Open must come first in each test, since the helpers use the window and the id shift it finds.
struct PaneTest : LinearFx {
  LVTOOLINSTANCE *area = nullptr, *tool = nullptr;
  HWND win = nullptr;
  int shift = 0;
  void Open(const char *name) {
    area = LVCreateToolInstance(s, name, nullptr);
    ASSERT_NE(area, nullptr);
    // The area instance hands out the tool it holds as its parameter 1; the checks look at that
    // tool and not at the area.
    LVGetParameter(s, area, 1, 0, &tool);
    ASSERT_NE(tool, nullptr);
    LVTOOLWND *w = nullptr;
    LVGetParameter(s, tool, LVSP_TOOLWND, 0, &w);
    win = LVGetPaneDialogWindow(s, w);
    ASSERT_NE(win, nullptr);
    // The window can hold several panes, each with its control ids moved by its own shift. The
    // loop picks the pane that belongs to this tool, and Item adds the shift to the plain id.
    for (LVPANEGROUP *g = LVGetNextPane(s, w, nullptr); g; g = LVGetNextPane(s, w, g))
      if (LVGetPaneData(s, g)->tool == tool) shift = LVGetPaneIDShift(s, g);
    LVReleaseToolWnd(w);
  }
  void TearDown() override {
    // Either pointer is null if Open stopped early. The tuners are closed before the area is
    // deleted, and the base class comes last because it stops the host that these calls need.
    if (tool) LVDeleteTool(s, tool);
    if (area) {
      LVCloseAllToolTuners(s, area);
      LVDeleteTool(s, area);
    }
    LinearFx::TearDown();
  }
  HWND Item(int id) { return GetDlgItem(win, id + shift); }
  // Clicks into an edit, empties it and types the text (the keys of the input driver).
  void Type(int id, const char *text) {
    POINT p = LvDriverCenter(Item(id));
    LvDriverClick(p.x, p.y);
    LvDriverPump(win);
    // Selecting the whole text lets a single Delete empty the edit. The focus stays there
    // afterwards, so typing into another edit is what makes this one lose it.
    SendMessageA(Item(id), EM_SETSEL, 0, -1);
    LvDriverKeyPress(VK_DELETE);
    LvDriverType(text);
    LvDriverPump(win);
  }
  std::string TextOf(int id) {
    char t[128] = {};
    GetWindowTextA(Item(id), t, sizeof t);
    return t;
  }
};

TEST_F(PaneTest, SizePaneTypedWidthsAndLimits) {
  Open("mosaic_effect");
  // The width of 1000 gives a limit of 250; the height of 60 gives 100, although the image is
  // smaller than that.
  WA *wa = NewWA(16, 1000, 60, nullptr);
  LVSetParameter(s, tool, LVSP_INWA, 0, &wa);
  EXPECT_EQ(TextOf(1004), "(2 .. 250)");
  EXPECT_EQ(TextOf(1005), "(2 .. 100)");
  // 1 is stored but 2 used, and shown on leaving the edit
  Type(110, "1");
  EXPECT_EQ(D(tool)->storedWidth, 1);
  EXPECT_EQ(D(tool)->filterWidth, 2);
  Type(111, "7");  // the width edit loses the focus
  EXPECT_EQ(TextOf(110), "2");
  EXPECT_EQ(D(tool)->filterHeight, 7);
  // above the limit: the limit used, and shown on leaving
  Type(110, "500");
  EXPECT_EQ(D(tool)->storedWidth, 500);
  EXPECT_EQ(D(tool)->filterWidth, 250);
  Type(111, "500");
  EXPECT_EQ(TextOf(110), "250");
  EXPECT_EQ(D(tool)->filterHeight, 100);
  // a parameter shows in the edit without storing it
  SetInt(tool, 0, 17);
  EXPECT_EQ(TextOf(110), "17");
  EXPECT_EQ(D(tool)->storedWidth, 500);

  // channel list: a choice sets the channel; a grey input disables the list and keeps it
  HWND list = Item(104);
  // Seven entries match the channel modes 0 to 6.
  EXPECT_EQ(SendMessageA(list, CB_GETCOUNT, 0, 0), 7);
  SendMessageA(list, CB_SETCURSEL, 3, 0);
  // Setting the selection by message sends no notification, so the change notice a user's choice
  // would cause (code 1) is sent by hand.
  SendMessageA(win, WM_COMMAND, MAKEWPARAM(104 + shift, 1), reinterpret_cast<LPARAM>(list));
  EXPECT_EQ(D(tool)->channel, 3);
  WA *grey = NewWA(8, 50, 50, nullptr);
  LVSetParameter(s, tool, LVSP_INWA, 0, &grey);
  EXPECT_FALSE(IsWindowEnabled(list));
  EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), 0);
  // The disabled list shows entry 0, but the tool keeps 3, which is how the choice returns when a
  // colour image is set again.
  EXPECT_EQ(D(tool)->channel, 3);
  LVSetParameter(s, tool, LVSP_INWA, 0, &wa);
  EXPECT_TRUE(IsWindowEnabled(list));
  EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), 3);

  // help over the vertical edit: context 12202
  LvClearHelpRequests();
  // The control id carries the pane's shift here as well, and the pairs searched below hold
  // shifted ids.
  HELPINFO info = {sizeof(HELPINFO), HELPINFO_WINDOW, 111 + shift, Item(111), 0, {0, 0}};
  // Replaces the host's entry so that it supplies a help file name. The plus sign turns the
  // lambda, which captures nothing, into a plain function pointer that the cast accepts.
  host->tables[LVIF_A][12] = reinterpret_cast<void *>(+[](LVHOSTINTERFACE *, char *b, int n) {
    snprintf(b, size_t(n), "%s", "lumivex.hlp");
    return 1;
  });
  SendMessageA(win, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
  ASSERT_EQ(LvGetHelpRequestCount(), 1);
  LVHELPRECORD rec = {};
  LvGetHelpRequest(0, &rec);
  EXPECT_EQ(rec.command, UINT(HELP_WM_HELP));
  bool found = false;
  for (int k = 0; k < rec.pairCount; ++k) found = found || (rec.pairs[k][0] == DWORD(111 + shift) && rec.pairs[k][1] == 12202);
  EXPECT_TRUE(found);
  grey->Release();
  wa->Release();
}

TEST_F(PaneTest, EmbossPaneAngleEditAndPicker) {
  Open("emboss_effect");
  // Typed angles are held to 0..360 and the edit shows the corrected number, so 400 becomes 360
  // and -5 becomes 0.
  Type(107, "400");
  EXPECT_EQ(TextOf(107), "360");
  EXPECT_EQ(D(tool)->angle, 360);
  Type(107, "-5");
  EXPECT_EQ(TextOf(107), "0");
  EXPECT_EQ(D(tool)->angle, 0);
  Type(107, "45");
  EXPECT_EQ(D(tool)->cosAngle, 2897);
  // The picker follows the edit, so both controls show the same angle.
  EXPECT_EQ(SendMessageA(Item(1008), CTLKIT_SELANGLE_GET, 0, 0), 45);
  // dragging the picker changes only the text; the release sets the angle
  SendMessageA(win, CTLKIT_SELANGLE_DRAG, 120, reinterpret_cast<LPARAM>(Item(1008)));
  EXPECT_EQ(TextOf(107), "120");
  EXPECT_EQ(D(tool)->angle, 45);
  SendMessageA(win, CTLKIT_SELANGLE_CHOSEN, 130, reinterpret_cast<LPARAM>(Item(1008)));
  EXPECT_EQ(D(tool)->angle, 130);
  EXPECT_EQ(TextOf(107), "130");
  // The cosine of 130 degrees is negative, so the direction of rounding matters: the value is cut
  // toward zero, while rounding down would give a number one lower.
  EXPECT_EQ(D(tool)->cosAngle, int(std::trunc(4096 * std::cos(130 * 3.14 / 180))));
}

}  // namespace
