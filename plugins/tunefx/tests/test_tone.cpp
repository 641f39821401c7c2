// tunefx, colorizefx and sepiafx through the test host: the tools' edge cases as tables,
// ImageMagick's -equalize and -auto-level, the grey-output rule under a selection, and the
// settings written and read with crudini.
#include <pshsl.h>

#include <cmath>
#include <map>
#include <sstream>

#include "colourtest.h"

namespace {

// The settings file the host keeps in memory, made with crudini and read back by it.
void LoadIni(TestHost *host, const std::string &path) {
  // The lines format puts section, key and value together, as in [ TuneM ] NumColors = 9999, so
  // each line can be split without remembering the section it stands in.
  FILE *p = popen(("crudini --get --format=lines '" + path + "'").c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[512];
  while (fgets(line, sizeof line, p)) {
    std::string l(line);
    // A line lacking one of the three separators is skipped. The separators include their spaces,
    // so the cuts below give bare texts: TuneM, NumColors and 9999.
    const size_t a = l.find("[ "), b = l.find(" ] "), eq = l.find(" = ");
    if (a == std::string::npos || b == std::string::npos || eq == std::string::npos) continue;
    std::string value = l.substr(eq + 3);
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
    // The profile's keys are section and key joined by a slash, as in TuneM/NumColors. SaveIni
    // splits them at the first slash, so both functions must keep this form.
    host->profile[l.substr(a + 2, b - a - 2) + "/" + l.substr(b + 3, eq - b - 3)] = value;
  }
  pclose(p);
}
// Collects the entries by section before writing, so that each section header appears once with
// its keys below it.
void SaveIni(TestHost *host, const std::string &path) {
  std::map<std::string, std::string> sections;
  for (auto &[k, v] : host->profile) {
    const size_t slash = k.find('/');
    sections[k.substr(0, slash)] += k.substr(slash + 1) + "=" + v + "\n";
  }
  std::ofstream f(path);
  for (auto &[name, body] : sections) f << "[" << name << "]\n" << body;
}
// Gives an empty string when the command cannot be started or prints nothing, so a missing key
// shows up as a failed comparison in the test.
std::string Crudini(const std::string &path, const char *section, const char *key) {
  FILE *p = popen(("crudini --get '" + path + "' " + section + " " + key).c_str(), "r");
  char buf[256] = {};
  if (p) {
    if (!fgets(buf, sizeof buf, p)) buf[0] = 0;
    pclose(p);
  }
  std::string v(buf);
  while (!v.empty() && v.back() == '\n') v.pop_back();
  return v;
}

// Repeats the whole list, not each level: Grey({10, 200}, 6) is 10, 200, 10, 200 and so on, 12
// samples with six of each level.
std::vector<int> Grey(std::initializer_list<int> levels, int copies) {
  std::vector<int> v;
  for (int i = 0; i < copies; ++i) v.insert(v.end(), levels);
  return v;
}

// HSL lightness of the pixel whose first sample is at i, halves rounded up: 120, 60, 30 gives (120
// + 30 + 1) >> 1 = 75. The index counts samples, so callers step by 3.
int Lightness(const std::vector<int> &rgb, size_t i) {
  return (std::max({rgb[i], rgb[i + 1], rgb[i + 2]}) + std::min({rgb[i], rgb[i + 1], rgb[i + 2]}) + 1) >> 1;
}

}  // namespace

using Tone = ColourHost;

// The results can be worked out by hand. Expand takes 125 to 255 * 75 / 150 = 127.5, cut to 127.
// Equalize takes 200 to 6 * 256 / 12 = 128, because six of the twelve pixels lie below it, and 10
// to 0, because none do.
TEST_F(Tone, EqualizeAndExpandEdgeCases) {
  struct Case {
    const char *what, *tool;
    std::vector<int> in, want;
  } cases[] = {
      {"expand 50..200", "Tune_Exp", Grey({50, 125, 200}, 4), Grey({0, 127, 255}, 4)},
      {"expand of one level", "Tune_Exp", Grey({77}, 12), Grey({77}, 12)},
      {"equalize 10 and 200", "Tune_Equ", Grey({10, 200}, 6), Grey({0, 128}, 6)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Run(c.tool, 8, int(c.in.size()), 1, c.in, [](LVTOOLINSTANCE *) {}), c.want);
    // The same levels as three equal channels. The luminance weights add up to 100, so a grey
    // pixel falls in the same histogram slot as in the 8-bit image and must give the same result.
    std::vector<int> rgb, want;
    for (int v : c.in) rgb.insert(rgb.end(), {v, v, v});
    for (int v : c.want) want.insert(want.end(), {v, v, v});
    EXPECT_EQ(Run(c.tool, 16, int(c.in.size()), 1, rgb, [](LVTOOLINSTANCE *) {}), want);
  }
  // 16-bit: the table works on the high byte
  std::vector<int> in = {50 * 256, 50 * 256 + 255, 200 * 256, 200 * 256 + 3};
  // 50 * 256 and 50 * 256 + 255 share slot 50 and both end at 0. The table's results are moved to
  // the high byte, so the top is 255 << 8 = 65280 and not 65535.
  std::vector<int> out = Run("Tune_Exp", 32, 4, 1, in, [](LVTOOLINSTANCE *) {});
  EXPECT_EQ(out, (std::vector<int>{0, 0, 255 << 8, 255 << 8}));
}

// Grey results carry transparency 0: under a selection a grey image and the same picture
// in 24-bit colour end with equal channels (white stays 255).
TEST_F(Tone, GreyOutputEqualsColourUnderASelection) {
  const std::vector<int> grey = Grey({50, 100, 255, 180}, 4);
  std::vector<int> rgb;
  for (int v : grey) rgb.insert(rgb.end(), {v, v, v});
  for (const char *tool : {"Tune_Exp", "Tune_Equ"}) {
    SCOPED_TRACE(tool);
    std::vector<std::vector<int>> results;
    for (int type : {8, 16}) {
      LVTOOLINSTANCE *t = Create(tool);
      ASSERT_NE(t, nullptr);
      WA *wa = MakeWA(type, 4, 4, type == 8 ? grey : rgb);
      LVRECT r = {0, 0, 4, 4};
      FRAGMENT *sel = CreateRectFrg(&r, 0);
      EXPECT_EQ(RunOn(t, wa, sel), 0);
      DeleteFragment(sel);
      std::vector<int> v = Samples(wa);
      // Keeps the first channel of each pixel, to compare with the grey image. Packing in place
      // works because the read position 3 * i is never behind the write position i; the resize
      // then cuts off the left-over samples.
      if (type == 16)
        for (size_t i = 0; i < v.size() / 3; ++i) v[i] = v[3 * i];
      v.resize(16);
      results.push_back(v);
      wa->Release();
      LVDeleteTool(s, t);
    }
    EXPECT_EQ(results[0], results[1]);
  }
}

TEST_F(Tone, EqualizeAndExpandAgainstImageMagick) {
  if (!HaveTool("convert -version")) GTEST_SKIP() << "ImageMagick is not installed";
  const int w = 64, h = 48;
  std::vector<int> in;
  // Levels from 40 to 190, crowded towards the dark end by the power 1.7, so the histogram is
  // uneven and leaves room at both ends. The period of 97 does not fit the width of 64, so
  // neighbouring rows differ.
  for (int i = 0; i < w * h; ++i) in.push_back(40 + int(150 * std::pow((i % 97) / 96.0, 1.7)));
  WritePnm(dir + "/in.pgm", w, h, 1, 255, in);
  // ExpandTable cuts its quotient to a whole number, so one level of difference is allowed.
  // EqualizeTable counts the pixels below a level without the level's own, and gets a wider limit.
  struct {
    const char *tool, *option;
    int tolerance;
  } cases[] = {{"Tune_Exp", "-auto-level", 1}, {"Tune_Equ", "-equalize", 24}};
  for (auto c : cases) {
    SCOPED_TRACE(c.tool);
    std::vector<int> ours = Run(c.tool, 8, w, h, in, [](LVTOOLINSTANCE *) {});
    ASSERT_EQ(std::system(("convert " + dir + "/in.pgm " + c.option + " -depth 8 " + dir + "/out.pgm").c_str()), 0);
    std::vector<int> ref = ReadPnm(dir + "/out.pgm");
    ASSERT_EQ(ref.size(), ours.size());
    int worst = 0;
    for (size_t i = 0; i < ref.size(); ++i) worst = std::max(worst, std::abs(ref[i] - ours[i]));
    EXPECT_LE(worst, c.tolerance);
  }
}

// Each pair is a source colour and its target. In the last case the pixel's red 100 lies 10 from
// both sources, whose corrections are +30 (90 to 120) and -30 (110 to 80), so they cancel and the
// pixel stays.
TEST_F(Tone, CalibrateEdgeCases) {
  struct Case {
    const char *what;
    std::vector<std::pair<COLORREF, COLORREF>> pairs;
    std::vector<int> in, want;
    int tolerance;
  } cases[] = {
      {"source = target", {{RGB(10, 200, 30), RGB(10, 200, 30)}}, {10, 200, 30, 90, 90, 90}, {10, 200, 30, 90, 90, 90}, 0},
      {"a dominating pair", {{RGB(10, 200, 30), RGB(200, 20, 90)}, {RGB(250, 250, 250), RGB(0, 0, 0)}},
       {10, 200, 30}, {200, 20, 90}, 1},
      {"opposite corrections at equal distance", {{RGB(90, 100, 100), RGB(120, 100, 100)}, {RGB(110, 100, 100), RGB(80, 100, 100)}},
       {100, 100, 100}, {100, 100, 100}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Parameter 0 is the number of pairs; 1 and 2 are the source and target of the pair at index
    // k. The 8-bit and the 16-bit run share this setter, so they work with equal pairs.
    auto set = [&](LVTOOLINSTANCE *t) {
      SetInt(t, 0, int(c.pairs.size()));
      for (size_t k = 0; k < c.pairs.size(); ++k) {
        LVSetParameter(s, t, 1, int(k), (void *)&c.pairs[k].first);
        LVSetParameter(s, t, 2, int(k), (void *)&c.pairs[k].second);
      }
    };
    std::vector<int> out = Run("Calibrate", 16, int(c.in.size() / 3), 1, c.in, set);
    for (size_t i = 0; i < c.in.size(); ++i) EXPECT_NEAR(out[i], c.want[i], c.tolerance) << i;
    std::vector<int> in16, out16;
    for (int v : c.in) in16.push_back(v * 256);
    out16 = Run("Calibrate", 64, int(c.in.size() / 3), 1, in16, set);
    // The inputs were scaled by 256, and so is the tolerance; the added 255 allows a further
    // difference of less than one 8-bit level.
    for (size_t i = 0; i < c.in.size(); ++i) EXPECT_NEAR(out16[i], c.want[i] * 256, 256 * c.tolerance + 255) << i;
  }
  // a pair count from a script beyond the pairs reads none of them past 254
  std::vector<int> out = Run("Calibrate", 16, 1, 1, {1, 2, 3}, [&](LVTOOLINSTANCE *t) { SetInt(t, 0, 100000); });
  // Checks just that the run comes back with its one pixel of three samples, whatever its colour.
  EXPECT_EQ(out.size(), 3u);
}

TEST_F(Tone, SettingsWrittenAndReadWithCrudini) {
  if (!HaveTool("crudini --version")) GTEST_SKIP() << "crudini is not installed";
  const std::string ini = dir + "/LVEX.INI";
  // The values sit at the edges: a count above 254, a colour with an empty middle part, one that
  // ends after its first comma, a hue and an age out of range, and a colour number followed by a
  // letter.
  ASSERT_EQ(std::system(("crudini --set " + ini + " TuneM NumColors 9999 && crudini --set " + ini +
                         " TuneM Src0 12,,200 && crudini --set " + ini + " TuneM Dst0 1,2,3 && crudini --set " + ini +
                         " TuneM Src1 7, && crudini --set " + ini + " Sepia hue 50 && crudini --set " + ini +
                         " Sepia age -5 && crudini --set " + ini + " Colorize Color 255l")
                            .c_str()),
            0);
  // The profile must be filled before the tools are created: their parameters are read straight
  // afterwards, without the test setting them.
  LoadIni(host, ini);
  LVTOOLINSTANCE *cal = Create("Calibrate"), *sepia = Create("zk_sepia"), *col = Create("zk_colorize");
  ASSERT_TRUE(cal && sepia && col);
  int count = 0;
  COLORREF src0 = 0, dst0 = 0, src1 = 1;
  LVGetParameter(s, cal, 0, 0, &count);
  LVGetParameter(s, cal, 1, 0, &src0);
  LVGetParameter(s, cal, 2, 0, &dst0);
  LVGetParameter(s, cal, 1, 1, &src1);
  EXPECT_EQ(count, 254) << "the pairs hold 254 at most";
  EXPECT_EQ(src0, RGB(12, 0, 200));
  EXPECT_EQ(dst0, RGB(1, 2, 3));
  EXPECT_EQ(src1, RGB(0, 0, 0)) << "a value ending after the first comma is black";
  int tone = 0, age = 0;
  LVGetParameter(s, sepia, 0, 0, &tone);
  LVGetParameter(s, sepia, 1, 0, &age);
  // Hue 50 and age -5 from the file come back held to the ends of their ranges.
  EXPECT_EQ(tone, 10);
  EXPECT_EQ(age, 0);
  LVDeleteTool(s, cal);
  LVDeleteTool(s, sepia);
  LVDeleteTool(s, col);
  // Blue is the third byte of a COLORREF, so this is 255 * 65536 = 16711680, the number expected
  // in the file below.
  foreground = RGB(0, 0, 255);
  std::vector<int> dummy = Run("zk_colorize", 16, 1, 1, {9, 9, 9}, [](LVTOOLINSTANCE *) {});  // takes the foreground
  // The first file goes, so that the checks below read just what SaveIni writes from the profile.
  std::filesystem::remove(ini);
  SaveIni(host, ini);
  EXPECT_EQ(Crudini(ini, "TuneM", "NumColors"), "254");
  EXPECT_EQ(Crudini(ini, "TuneM", "Src0"), "12,0,200");
  EXPECT_EQ(Crudini(ini, "Sepia", "hue"), "10");
  EXPECT_EQ(Crudini(ini, "Colorize", "Color"), "16711680l") << "written with %ul, the l stays";
}

TEST_F(Tone, ColorizeEdgeCases) {
  const std::vector<int> in = {0, 0, 0, 255, 255, 255, 120, 60, 30, 10, 200, 90};
  struct Case {
    const char *what;
    COLORREF fore;
    // Takes the output and the index of a pixel's first sample, and compares with the same pixel
    // of the input.
    std::function<void(const std::vector<int> &, size_t)> check;
  } cases[] = {
      {"red keeps black and white", RGB(255, 0, 0),
       [&](const std::vector<int> &o, size_t i) {
         EXPECT_NEAR(Lightness(o, i), Lightness(in, i), 1);
         if (i == 0) {
           EXPECT_EQ(o[0] + o[1] + o[2], 0);
         } else if (i == 3) {
           EXPECT_GE(std::min({o[3], o[4], o[5]}), 254);
         } else {
           // Red leads and the other two channels are equal, as at hue 0, whatever hue the pixel
           // had: 10, 200, 90 loses its green but keeps its lightness of 105.
           EXPECT_GE(o[i], std::max(o[i + 1], o[i + 2]));
           EXPECT_EQ(o[i + 1], o[i + 2]);
         }
       }},
      {"a grey foreground greys the image", RGB(128, 128, 128),
       [&](const std::vector<int> &o, size_t i) {
         EXPECT_EQ(o[i], Lightness(in, i));
         EXPECT_EQ(o[i + 1], o[i]);
         EXPECT_EQ(o[i + 2], o[i]);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    foreground = c.fore;
    std::vector<int> out = Run("zk_colorize", 16, 4, 1, in, [](LVTOOLINSTANCE *) {});
    for (size_t i = 0; i < in.size(); i += 3) c.check(out, i);
    std::vector<int> in16;
    // 257 spreads 0 to 255 over the full 16 bits, 255 * 257 = 65535, so white stays full white and
    // dividing by 257 returns to the 8-bit scale.
    for (int v : in) in16.push_back(v * 257);
    std::vector<int> out16 = Run("zk_colorize", 64, 4, 1, in16, [](LVTOOLINSTANCE *) {});
    for (size_t i = 0; i < in.size(); ++i) EXPECT_NEAR(out16[i] / 257.0, out[i], 2) << i;
  }
  // parameter 0 from a script sets the foreground colour
  LVTOOLINSTANCE *t = Create("zk_colorize");
  COLORREF green = RGB(0, 255, 0);
  ASSERT_EQ(LVSetParameter(s, t, 0, 0, &green), 0);
  // Looks at the fixture's foreground and not at the parameter, so the tool has to hand the colour
  // on to the host.
  EXPECT_EQ(foreground, green);
  LVDeleteTool(s, t);
}

// One step of tone turns the expected hue by 6: 162 - 60 = 102 at -10 and 162 + 60 = 222 at +10.
// Tone 99 and age 400 expect the results of tone 10 and age 100, the ends of the ranges.
TEST_F(Tone, SepiaEdgeCases) {
  const std::vector<int> in = {0, 0, 0, 255, 255, 255, 128, 128, 128};
  struct Case {
    const char *what;
    int tone, age;
    std::vector<int> lightness;
    int hue;  // of the mid-grey pixel's result, -1 for grey
  } cases[] = {
      {"age 0 is grey", 0, 0, {0, 255, 128}, -1},
      {"age 50", 0, 50, {0, 255, 128}, 162},
      {"age 100: black 31, white 223", 0, 100, {31, 223, 128}, 162},
      {"tone -10", -10, 50, {0, 255, 128}, 102},
      {"tone +10", 10, 50, {0, 255, 128}, 222},
      {"values from a script beyond the range", 99, 400, {31, 223, 128}, 222},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto set = [&](LVTOOLINSTANCE *t) {
      SetInt(t, 0, c.tone);
      SetInt(t, 1, c.age);
    };
    std::vector<int> out = Run("zk_sepia", 16, 3, 1, in, set);
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(Lightness(out, 3 * k), c.lightness[k], 1) << k;
    int h, sat, l;
    // The hue is read from the third pixel, the mid grey. Pure black and pure white, which the
    // other two stay at up to age 50, have no hue to measure.
    plugsupport::RgbToHsl(out[6], out[7], out[8], &h, &sat, &l);
    if (c.hue < 0) {
      EXPECT_EQ(sat, 0);
    } else {
      EXPECT_NEAR(h, c.hue, 6);
    }
    std::vector<int> in16;
    for (int v : in) in16.push_back(v * 257);
    std::vector<int> out16 = Run("zk_sepia", 64, 3, 1, in16, set);
    for (size_t i = 0; i < in.size(); ++i) EXPECT_NEAR(out16[i] / 257.0, out[i], 2) << i;
  }
}
