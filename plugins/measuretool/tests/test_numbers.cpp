// The measure types' numbers: distance and angle against Python's hypot and atan2 on random
// points, the calibration, the perimeter against a chain-code oracle, the histogram's mean
// and deviation against numpy, the profile walk, the graph columns and the typed numbers.
#include <gtest/gtest.h>
#include <psformat.h>

#include <cmath>
#include <random>
#include <sstream>

#include "measurecore.h"
#include "pyrun.h"

using ZkWA2000::WA;

namespace {

// Comma and dot both serve as the decimal mark, but a text may hold just one of them: "2,5" gives
// 2.5 while "2,5.0" is refused. Empty text is accepted as zero. Signs, exponents and a leading
// blank are refused.
TEST(Numbers, ParseRealNumber) {
  const struct {
    const char *text;
    bool ok;
    double value;
  } cases[] = {{"2,5", true, 2.5}, {"2.5", true, 2.5}, {"", true, 0.0},   {"300", true, 300.0}, {".25", true, 0.25},
               {"7.", true, 7.0},  {"1.2.3", false, 0}, {"-1", false, 0}, {"1e3", false, 0},    {"2,5.0", false, 0},
               {" 1", false, 0}};
  for (const auto &c : cases) {
    // The preset -99 shows whether the parser wrote anything: a refused text must leave the
    // caller's value untouched, so -99 is then the expected result.
    double v = -99.0;
    EXPECT_EQ(mt::ParseRealNumber(c.text, &v), c.ok) << c.text;
    EXPECT_DOUBLE_EQ(v, c.ok ? c.value : -99.0) << c.text;
  }
}

// A name of more than 16 characters becomes its first character, then ":\...\", then whatever
// follows the last separator. Slash and backslash both count as separators, and the first
// character is kept even when it is no drive letter, hence the odd "/:\" in the second case.
TEST(Numbers, ShortLogName) {
  EXPECT_EQ(mt::ShortLogName("/tmp/abc/def.log"), "/tmp/abc/def.log");  // 16 characters: whole
  EXPECT_EQ(mt::ShortLogName("/tmp/abcd/def.log"), "/:\\...\\def.log");  // 17: shortened
  EXPECT_EQ(mt::ShortLogName("C:\\logs\\measures\\day.log"), "C:\\...\\day.log");
}

TEST(Numbers, PartExamples) {
  double v;
  // The returned number depends on the two mode arguments, and the length itself comes back
  // through the last one. Points 3 and 4 pixels apart on the axes give the plain pixel length 5.
  EXPECT_EQ(mt::DistanceResult({0, 0}, {3, 4}, 0, 0, 1, 1, &v), 1030);
  EXPECT_STREQ(FormatFixed4(v), "5.0000");
  EXPECT_EQ(mt::DistanceResult({0, 0}, {300, 400}, 1, 0, 100, 100, &v), 1032);
  EXPECT_STREQ(FormatFixed4(v), "5.0000");
  // 300/100 and 400/100 give 5, and 5 * 2.54 is 12.7, yet the text ends in 6999. The double lies
  // just below 12.7 and FormatFixed4 cuts rather than rounds, so reordering the arithmetic in
  // DistanceResult can change this text.
  EXPECT_EQ(mt::DistanceResult({0, 0}, {300, 400}, 1, 1, 100, 100, &v), 1031);
  EXPECT_STREQ(FormatFixed4(v), "12.6999");
  // Each axis is divided by its own resolution before the lengths are combined: 300/200 = 1.5 and
  // 400/100 = 4, so the result is the root of 18.25.
  EXPECT_EQ(mt::DistanceResult({0, 0}, {300, 400}, 1, 0, 200, 100, &v), 1032);
  EXPECT_STREQ(FormatFixed4(v), "4.2720");
  // A second mode of 2 has no result here and returns 0.
  EXPECT_EQ(mt::DistanceResult({0, 0}, {3, 4}, 1, 2, 1, 1, &v), 0);

  // The angle is measured at the second point. The arms run from (10,10) to the outer points, here
  // (10,0) and (0,10), which makes a right angle.
  EXPECT_EQ(mt::AngleResult({20, 10}, {10, 10}, {10, 20}, 0, 1, 1, 0, &v), 1033);
  EXPECT_STREQ(FormatFixed4(v), "90.0000");
  EXPECT_EQ(mt::AngleResult({20, 10}, {10, 10}, {10, 20}, 0, 1, 1, 1, &v), 1034);
  // Half of pi is 1.570796..., so rounding would show 1.5708; the cut gives 1.5707.
  EXPECT_STREQ(FormatFixed4(v), "1.5707");
  EXPECT_EQ(mt::AngleResult({10, 0}, {0, 0}, {10, 10}, 0, 1, 1, 0, &v), 1033);
  EXPECT_STREQ(FormatFixed4(v), "45.0000");
  // Unequal resolutions change the angle, not just the lengths: the diagonal arm becomes 10/300 by
  // 10/150, a slope of 2, and 45 degrees turns into 63.4349.
  EXPECT_EQ(mt::AngleResult({10, 0}, {0, 0}, {10, 10}, 1, 300, 150, 0, &v), 1033);
  EXPECT_STREQ(FormatFixed4(v), "63.4349");
  // An arm of no length has no direction, so the first two points coinciding gives a separate
  // return value instead of an angle.
  EXPECT_EQ(mt::AngleResult({10, 10}, {10, 10}, {10, 20}, 0, 1, 1, 0, &v), 1035);

  double px, per, dpi;
  EXPECT_EQ(mt::CalibrationResult({0, 0}, {300, 400}, 1.0, 0, &px, &per, &dpi), 1043);
  EXPECT_EQ(int(px + 0.5), 500);
  EXPECT_EQ(int(per + 0.5), 500);
  // With the last mode at 1 the pixels per unit are converted by 2.54: 254 pixels over 2.54 units
  // is 100 per unit, and 100 * 2.54 gives a dpi of 254.
  EXPECT_EQ(mt::CalibrationResult({0, 0}, {254, 0}, 2.54, 1, &px, &per, &dpi), 1042);
  EXPECT_EQ(int(per + 0.5), 100);
  EXPECT_NEAR(dpi, 254.0, 1e-9);
  EXPECT_EQ(mt::CalibrationResult({0, 0}, {300, 0}, 2.54, 1, &px, &per, &dpi), 1042);
  EXPECT_EQ(int(per + 0.5), 118);
  EXPECT_NEAR(dpi, 300.0, 1e-9);
  // Zero falls back to 300, and bits above the low 16 do not count: 0x10000 + 72 reads as 72.
  EXPECT_EQ(mt::AxisResolution(0), 300.0);
  EXPECT_EQ(mt::AxisResolution(0x10000 + 72), 72.0);
}

// Random points: our four-decimal texts against Python's hypot and atan2 cut to four
// decimals (values within a hair of a cut are left out: two correct computations may fall
// on either side).
TEST(Numbers, DistanceAndAngleAgainstPython) {
  // The standard fixes the output of mt19937 for a given seed, and plain remainders are used
  // rather than a library distribution, whose results may differ between implementations. The same
  // points therefore come up on every platform.
  std::mt19937 rng(35);
  std::ostringstream in;
  struct Row {
    POINT a, b, c;
    double xres, yres;
  };
  std::vector<Row> rows;
  for (int i = 0; i < 200; ++i) {
    // Values in a braced list are evaluated from left to right, so the random draws have a fixed
    // order. The resolutions start at 1 because both sides divide by them.
    Row r = {{int(rng() % 2000), int(rng() % 2000)}, {int(rng() % 2000), int(rng() % 2000)},
             {int(rng() % 2000), int(rng() % 2000)}, double(1 + rng() % 600), double(1 + rng() % 600)};
    rows.push_back(r);
    in << r.a.x << ' ' << r.a.y << ' ' << r.b.x << ' ' << r.b.y << ' ' << r.c.x << ' ' << r.c.y << ' ' << r.xres << ' '
       << r.yres << '\n';
  }
  const std::string dir = TempFolder("numbers");
  std::string text = in.str();
  WriteBytes(dir + "/points.txt", text.data(), text.size());
  // For each row the script prints five "text:flag" fields: pixel length, scaled length, angle in
  // degrees, angle in radians, and scaled angle in degrees. The flag is 1 when the value times
  // 10000 lies within 1e-6 of a whole number without being equal to it. Exact values, such as
  // whole pixel lengths, keep flag 0 and are compared.
  const std::string out = RunPython(dir, R"PY(
import sys, math
def cut(v):
    s = abs(v) * 10000.0
    near = abs(s - round(s)) < 1e-6 and abs(s - round(s)) > 0
    w = math.floor(s + 1e-9) if abs(s - round(s)) < 1e-9 else math.floor(s)
    t = '%d.%04d' % (w // 10000, w % 10000)
    return ('-' if v < 0 else '') + t, near
for line in open(sys.argv[1] + '/points.txt'):
    ax, ay, bx, by, cx, cy, xr, yr = map(float, line.split())
    vals = [math.hypot(ax - bx, ay - by), math.hypot((ax - bx) / xr * 2.54, (ay - by) / yr * 2.54)]
    u = (ax - bx, ay - by); w = (cx - bx, cy - by)
    ang = abs(math.atan2(u[0] * w[1] - u[1] * w[0], u[0] * w[0] + u[1] * w[1]))
    up = (u[0] / xr, u[1] / yr); wp = (w[0] / xr, w[1] / yr)
    angp = abs(math.atan2(up[0] * wp[1] - up[1] * wp[0], up[0] * wp[0] + up[1] * wp[1]))
    vals += [math.degrees(ang), ang, math.degrees(angp)]
    print(' '.join('%s:%d' % cut(v) for v in vals))
)PY");
  ASSERT_FALSE(out.empty());
  std::istringstream lines(out);
  std::string line;
  size_t i = 0, compared = 0;
  while (std::getline(lines, line) && i < rows.size()) {
    // The index moves on before the skip below, so a row with coinciding points still counts
    // towards the final check that Python answered for every row.
    const Row &r = rows[i++];
    double v[5];
    mt::DistanceResult(r.a, r.b, 0, 0, 1, 1, &v[0]);
    mt::DistanceResult(r.a, r.b, 1, 1, r.xres, r.yres, &v[1]);
    // Without an angle there is nothing to set against atan2, which returns 0 for two zero
    // arguments; the whole row is left out, its distances included.
    if (mt::AngleResult(r.a, r.b, r.c, 0, 1, 1, 0, &v[2]) == 1035) continue;
    mt::AngleResult(r.a, r.b, r.c, 0, 1, 1, 1, &v[3]);
    mt::AngleResult(r.a, r.b, r.c, 1, r.xres, r.yres, 0, &v[4]);
    std::istringstream fields(line);
    for (int k = 0; k < 5; ++k) {
      std::string f;
      fields >> f;
      const size_t colon = f.find(':');
      if (f.substr(colon + 1) == "1") continue;  // within a hair of a cut
      EXPECT_EQ(FormatFixed4(v[k]), f.substr(0, colon)) << "row " << i << " value " << k;
      ++compared;
    }
  }
  EXPECT_EQ(i, rows.size());
  std::filesystem::remove_all(dir);
}

// Builds an 8-bit mask from text, '#' as 255 and anything else as 0. The width comes from the
// first row, so there must be at least one row and none may be longer than the first. The caller
// releases the result.
WA *MaskOf(const std::vector<std::string> &rows) {
  WA *m = NewWA(8, int(rows[0].size()), int(rows.size()), nullptr);
  WAPIX px(m, 1);
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x) px.GetAccessToRow(int(y))[x] = rows[y][x] == '#' ? 255 : 0;
  return m;
}

TEST(Perimeter, Table) {
  // A lone pixel has four unit sides, and single steps join with the neighbouring side into a
  // diagonal, so it measures two diagonals of root 2 rather than 4. The last case has no run of
  // length 1, so nothing turns into a diagonal and the sides simply add up to 14.
  const struct {
    std::vector<std::string> rows;
    double xres, yres, expected;
  } cases[] = {
      {{"...", ".#.", "..."}, 1, 1, 2 * std::sqrt(2.0)},
      {{"#"}, 1, 1, 2 * std::sqrt(2.0)},
      {{"..........", ".........."}, 1, 1, 0.0},
      {{"##########", "##########"}, 2, 1, 5 + 2 + 5 + 2},  // runs of 10 across x resolution 2
  };
  for (const auto &c : cases) {
    WA *m = MaskOf(c.rows);
    EXPECT_NEAR(mt::MaskPerimeter(m, c.xres, c.yres), c.expected, 1e-9) << c.rows[0];
    m->Release();
  }
  // a 10 x 20 rectangle: 60 pixels around, its area 200
  WA *r = MaskOf(std::vector<std::string>(20, std::string(10, '#')));
  EXPECT_NEAR(mt::MaskPerimeter(r, 1, 1), 60.0, 1e-9);
  EXPECT_EQ(mt::CountMaskPixels(r), 200);
  r->Release();
  // four times 5 steps right and 1 down: each pair one diagonal
  mt::OutlineChains chain;
  chain.chains.push_back({});
  // A chain byte holds the direction in its top two bits and the run length less one in the low
  // six: 128 + 4 is five steps right, 192 is one step down. Each pair measures the root of 5 * 5 +
  // 1 * 1. The chain is left open, which the measure accepts.
  for (int k = 0; k < 4; ++k) chain.chains[0].push_back(128 + 4), chain.chains[0].push_back(192);
  EXPECT_NEAR(mt::ChainsPerimeter(chain, 1, 1), 4 * std::sqrt(26.0), 1e-9);
}

// Random masks: our perimeter against a Python tracer and chain-code measure written from
// the same rules (row scan, clockwise unit steps, runs joined, single steps as diagonals).
TEST(Perimeter, AgainstChainOracle) {
  std::mt19937 rng(117);
  const std::string dir = TempFolder("perimeter");
  std::vector<double> ours;
  std::string all;
  const int w = 24, h = 18, n = 12;
  for (int k = 0; k < n; ++k) {
    std::vector<std::string> rows(h, std::string(w, '.'));
    for (int blob = 0; blob < 5; ++blob) {
      // Blobs are 1 to 8 pixels wide and 1 to 6 high, cut off at the right and bottom edges. About
      // one pixel in seven is left out, which makes holes, ragged edges and pixels touching only
      // at corners.
      int x0 = int(rng() % w), y0 = int(rng() % h), x1 = x0 + int(rng() % 8), y1 = y0 + int(rng() % 6);
      for (int y = y0; y <= y1 && y < h; ++y)
        for (int x = x0; x <= x1 && x < w; ++x)
          if (rng() % 7) rows[size_t(y)][size_t(x)] = '#';
    }
    WA *m = MaskOf(rows);
    // Every second mask gets an x resolution of 2. The script applies the same odd and even rule,
    // so the two must change together.
    ours.push_back(mt::MaskPerimeter(m, k % 2 ? 2.0 : 1.0, 1.0));
    m->Release();
    for (auto &row : rows) all += row + "\n";
    // The blank line is what the script splits the masks on.
    all += "\n";
  }
  WriteBytes(dir + "/masks.txt", all.data(), all.size());
  // The tracer adds each unit edge to a chain that ends or starts where the edge does, and joins
  // two chains when they meet. The measure keeps a pending run P beside the current run C: at a
  // turn where either is 1 long, both are replaced by their diagonal; otherwise P is added
  // straight. The closing (None, 0) flushes what is left. For a lone pixel the codes are left, up,
  // right, down, giving two diagonals.
  const std::string out = RunPython(dir, R"PY(
import sys, math
UP, LEFT, RIGHT, DOWN = 0, 64, 128, 192
def trace(rows):
    h, w = len(rows), len(rows[0])
    chains = []  # [codes(list of [dir, run]), start, end, alive]
    start_at, end_at = {}, {}
    def add(p, q, d):
        if p in end_at:
            c = end_at.pop(p); ch = chains[c]
            if ch[0][-1][0] == d and ch[0][-1][1] < 64: ch[0][-1][1] += 1
            else: ch[0].append([d, 1])
            ch[2] = q
            if q in start_at:
                o = start_at.pop(q)
                if o == c: return
                other = chains[o]
                for dd, n in other[0]:
                    if ch[0][-1][0] == dd and ch[0][-1][1] + n <= 64: ch[0][-1][1] += n
                    else: ch[0].append([dd, n])
                ch[2] = other[2]; other[3] = False
                if ch[2] == ch[1]: start_at.pop(ch[1], None)
                else: end_at[ch[2]] = c
            else:
                end_at[q] = c
            return
        if q in start_at:
            o = start_at.pop(q); ch = chains[o]
            if ch[0][0][0] == d and ch[0][0][1] < 64: ch[0][0][1] += 1
            else: ch[0].insert(0, [d, 1])
            ch[1] = p; start_at[p] = o
            return
        chains.append([[[d, 1]], p, q, True])
        start_at[p] = len(chains) - 1; end_at[q] = len(chains) - 1
    at = lambda x, y: 0 <= x < w and 0 <= y < h and rows[y][x] == '#'
    for y in range(h):
        for x in range(w):
            if not at(x, y): continue
            if not at(x, y - 1): add((x, y), (x + 1, y), RIGHT)
            if not at(x, y + 1): add((x + 1, y + 1), (x, y + 1), LEFT)
            if not at(x - 1, y): add((x, y + 1), (x, y), UP)
            if not at(x + 1, y): add((x + 1, y), (x + 1, y + 1), DOWN)
    return [c[0] for c in chains if c[3]]
def measure(chains, xr, yr):
    res = lambda d: xr if d in (LEFT, RIGHT) else yr
    total = 0.0
    for codes in chains:
        P = None; C = 0; D = None
        for d, l in codes + [(None, 0)]:
            if d == D and d is not None: C += l; continue
            if P is not None:
                pl, pd = P
                if pl == 1 or C == 1:
                    total += math.hypot(pl / res(pd), C / res(D)); P = None; C = l; D = d
                    continue
                total += pl / res(pd); P = None
            if d is None: total += C / res(D); break
            if D is None: C, D = l, d
            elif (d in (LEFT, RIGHT)) != (D in (LEFT, RIGHT)): P = (C, D); C, D = l, d
            else: total += C / res(D); C, D = l, d
    return total
blocks = open(sys.argv[1] + '/masks.txt').read().split('\n\n')
for k, b in enumerate(x for x in blocks if x.strip()):
    print('%.9f' % measure(trace(b.split('\n')), 2.0 if k % 2 else 1.0, 1.0))
)PY");
  std::istringstream lines(out);
  for (int k = 0; k < n; ++k) {
    // If the script printed too few lines, the read leaves -1 in place, which no perimeter can
    // match, so the mask fails visibly.
    double expected = -1;
    lines >> expected;
    EXPECT_NEAR(ours[size_t(k)], expected, 1e-6) << "mask " << k;
  }
  std::filesystem::remove_all(dir);
}

TEST(Histogram, PartExamples) {
  // two colour pixels (255,0,0) and (0,0,255): values 73 and 36
  WA *img = NewWA(16, 2, 1, nullptr);
  {
    WAPIX px(img, 1);
    BYTE *r = px.GetAccessToRow(0);
    // Pixels are stored blue, green, red, so the first is pure red and the second pure blue. The
    // value is (2r + 4g + b + 3) / 7 in integers: 513 / 7 gives 73 and 258 / 7 gives 36.
    const BYTE bytes[6] = {0, 0, 255, 255, 0, 0};
    memcpy(r, bytes, 6);
  }
  WA *mask = MaskOf({"##"});
  mt::RegionStats st;
  ASSERT_TRUE(mt::HistogramOfRegion(img, mask, 0, 0, &st));
  EXPECT_EQ(st.hist[0][73], 1u);
  EXPECT_EQ(st.hist[0][36], 1u);
  // Values 73 and 36 have mean 54.5 and deviation 18.5, rounded here to 55 and 19; dividing by one
  // less than the count would give about 26 instead. Red and blue each hold one 255 and one 0, so
  // both their mean and deviation are 127.5, and green stays at 0.
  const int expected[8] = {55, 19, 128, 0, 128, 128, 0, 128};
  const double got[8] = {st.mean[0], st.deviation[0], st.mean[1], st.mean[2], st.mean[3], st.deviation[1], st.deviation[2], st.deviation[3]};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(int(got[k] + 0.5), expected[k]) << k;
  img->Release();
  // 1-bit: set bits count 255, clear ones 0, whatever the palette
  WA *bits = NewWA(1, 8, 1, nullptr);
  {
    WAPIX px(bits, 1);
    // 0xA5 has four of its eight bits set, so mean and deviation are both 127.5.
    px.GetAccessToRow(0)[0] = 0xA5;
  }
  WA *mask8 = MaskOf({"########"});
  ASSERT_TRUE(mt::HistogramOfRegion(bits, mask8, 0, 0, &st));
  EXPECT_EQ(int(st.mean[0] + 0.5), 128);
  EXPECT_EQ(int(st.deviation[0] + 0.5), 128);
  bits->Release();
  // 48-bit words 0x12FF, 0x3400, 0x56AB (blue, green, red): 0x12, 0x34, 0x56
  WA *wide = NewWA(64, 1, 1, nullptr);
  {
    WAPIX px(wide, 1);
    // Words are stored low byte first and just the high byte is counted: 0x12FF falls in bin 0x12,
    // where rounding would put it in 0x13.
    const BYTE bytes[6] = {0xFF, 0x12, 0x00, 0x34, 0xAB, 0x56};
    memcpy(px.GetAccessToRow(0), bytes, 6);
  }
  WA *one = MaskOf({"#"});
  ASSERT_TRUE(mt::HistogramOfRegion(wide, one, 0, 0, &st));
  EXPECT_EQ(st.hist[1][0x56], 1u);
  EXPECT_EQ(st.hist[2][0x34], 1u);
  EXPECT_EQ(st.hist[3][0x12], 1u);
  wide->Release();
  // an empty mask counts nothing
  WA *empty = MaskOf({".."});
  WA *grey = NewWA(8, 2, 1, nullptr);
  // Selecting no pixel is a success with a count of 0, not a failure.
  ASSERT_TRUE(mt::HistogramOfRegion(grey, empty, 0, 0, &st));
  EXPECT_EQ(st.count, 0u);
  for (WA *w : {mask, mask8, one, empty, grey}) w->Release();
}

// Mean and deviation of a random colour region under a random mask against numpy (ddof 0).
TEST(Histogram, AgainstNumpy) {
  std::mt19937 rng(125);
  // The mask covers columns 9 to 28 and rows 5 to 19, wholly inside the image. The script repeats
  // these sizes and offsets as plain numbers, so a change here must be made there too.
  const int w = 37, h = 23, mw = 20, mh = 15, left = 9, top = 5;
  WA *img = NewWA(16, w, h, nullptr);
  WA *mask = NewWA(8, mw, mh, nullptr);
  std::string raw, mraw;
  {
    WAPIX px(img, 1), mp(mask, 1);
    for (int y = 0; y < h; ++y) {
      BYTE *r = px.GetAccessToRow(y);
      for (int x = 0; x < 3 * w; ++x) r[x] = BYTE(rng() % 256);
      // Rows are appended one at a time at their exact pixel width, so no row padding reaches the
      // file and numpy can reshape it directly.
      raw.append(reinterpret_cast<char *>(r), size_t(3 * w));
    }
    for (int y = 0; y < mh; ++y) {
      BYTE *r = mp.GetAccessToRow(y);
      // The mask holds arbitrary non-zero bytes, not just 255, because any non-zero value must
      // select its pixel with equal weight.
      for (int x = 0; x < mw; ++x) r[x] = rng() % 3 ? BYTE(rng() % 256) : 0;
      mraw.append(reinterpret_cast<char *>(r), size_t(mw));
    }
  }
  mt::RegionStats st;
  ASSERT_TRUE(mt::HistogramOfRegion(img, mask, left, top, &st));
  const std::string dir = TempFolder("hist");
  WriteBytes(dir + "/img.raw", raw.data(), raw.size());
  WriteBytes(dir + "/mask.raw", mraw.data(), mraw.size());
  // The columns are printed as value, red, green, blue, matching channels 0 to 3 of RegionStats
  // although the pixels are stored blue first.
  const std::string out = RunPython(dir, R"PY(
import sys, numpy as np
d = sys.argv[1]
img = np.fromfile(d + '/img.raw', np.uint8).reshape(23, 37, 3).astype(np.int64)
m = np.fromfile(d + '/mask.raw', np.uint8).reshape(15, 20) != 0
sub = img[5:20, 9:29][m]
b, g, r = sub[:, 0], sub[:, 1], sub[:, 2]
v = (2 * r + 4 * g + b + 3) // 7
print(len(v), ' '.join('%.9f %.9f' % (c.mean(), c.std(ddof=0)) for c in (v, r, g, b)))
)PY");
  std::istringstream in(out);
  uint64_t n = 0;
  in >> n;
  EXPECT_EQ(n, st.count);
  for (int c = 0; c < 4; ++c) {
    double mean, sd;
    in >> mean >> sd;
    EXPECT_NEAR(st.mean[c], mean, 1e-6) << c;
    EXPECT_NEAR(st.deviation[c], sd, 1e-6) << c;
  }
  img->Release();
  mask->Release();
  std::filesystem::remove_all(dir);
}

TEST(Histogram, GraphColumns) {
  int counts[256] = {};
  counts[0] = 1000;
  // The right edge is inclusive, 109 - 10 + 1 columns, while the height is the plain difference 90
  // - 10.
  RECT plot = {10, 10, 109, 90};  // 100 columns, 80 high
  mt::HistColumns c;
  mt::ComputeHistogramColumns(counts, plot, &c);
  EXPECT_EQ(c.count, 100);
  EXPECT_EQ(c.height[0], 2664);
  // The figures fit together as 2664 * 100 / 80 = 3330 and 2664 * 100 / 3330 = 80, so the tallest
  // column just reaches the top of the plot at 10.
  EXPECT_EQ(c.scale, 3330);
  EXPECT_EQ(mt::HistogramColumnTop(c, plot, 0), 10);
  EXPECT_EQ(mt::HistogramColumnTop(c, plot, 1), 90);
  int zeros[256] = {};
  mt::ComputeHistogramColumns(zeros, plot, &c);
  EXPECT_EQ(c.scale, 0);
  // With a scale of 0 there is nothing to divide by, and a column's top falls on the plot's bottom
  // edge.
  EXPECT_EQ(mt::HistogramColumnTop(c, plot, 5), 90);
  // a plot wider than 256 columns keeps 256; one of no height gives no scale
  RECT wide = {0, 0, 999, 0};
  mt::ComputeHistogramColumns(counts, wide, &c);
  EXPECT_EQ(c.count, 256);
  EXPECT_EQ(c.scale, 0);
}

TEST(Profile, WalkAndSamples) {
  // The walk leaves out its end point: from x = 0 to 10 it gives ten points, the last at 9.
  const std::vector<POINT> walk = mt::ProfileWalk({0, 0}, {10, 0});
  ASSERT_EQ(walk.size(), 10u);
  EXPECT_EQ(walk.back().x, 9);
  WA *grey16 = NewWA(32, 12, 2, nullptr);
  {
    WAPIX px(grey16, 1);
    for (int x = 0; x < 12; ++x) px.GetAccessToRow(0)[2 * x] = 0x77, px.GetAccessToRow(0)[2 * x + 1] = BYTE(20 * x);
  }
  mt::ProfileSamples p;
  ASSERT_TRUE(mt::SampleProfile(grey16, {0, 0}, {10, 0}, &p));
  ASSERT_EQ(p.count, 10);
  for (int c = 0; c < 4; ++c) {
    // The four planes lie one after another, each as long as the sample count, so sample 9 of
    // plane c is at c * 10 + 9. It holds 20 * 9 = 180.
    EXPECT_EQ(p.planes[size_t(c * 10 + 9)], 180) << c;  // the high byte, in every plane
    EXPECT_EQ(p.min[c], 0);
    EXPECT_EQ(p.max[c], 180);
  }
  // The curve stretches the samples over 256 entries by integer division, without interpolation:
  // entries 0 to 25 repeat sample 0, entry 26 moves to sample 1, and entry 255 shows sample 9.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(p.curve[0][i], 20 * (i * 10 / 256)) << i;
  // a paletted image samples its palette's colours; the value is their integer mean
  char planes[768] = {};
  planes[5] = 30, planes[256 + 5] = 61, planes[512 + 5] = 90;  // red, green, blue planes
  WA *pal = NewWA(4, 4, 1, planes);
  {
    WAPIX px(pal, 1);
    memset(px.GetAccessToRow(0), 5, 4);
  }
  ASSERT_TRUE(mt::SampleProfile(pal, {0, 0}, {3, 0}, &p));
  // This plain mean differs from the histogram's weighted value, which would give 56 for the same
  // colour. With three samples the planes start at 0, 3, 6 and 9.
  EXPECT_EQ(p.planes[0], 60);  // (30 + 61 + 90) / 3
  EXPECT_EQ(p.planes[3], 30);
  EXPECT_EQ(p.planes[6], 61);
  EXPECT_EQ(p.planes[9], 90);
  pal->Release();
  // coinciding points: no sample, no buffer
  EXPECT_FALSE(mt::SampleProfile(grey16, {3, 1}, {3, 1}, &p));
  // The same object still held the samples of the paletted image, so this shows that a refused
  // call clears the earlier result.
  EXPECT_TRUE(p.planes.empty());
  grey16->Release();
}

}  // namespace
