// randlib on its own: seeds per thread, the ranges of every field, refusals, shutting down.
#include <gtest/gtest.h>
#include <randlib.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace {

using Rows = std::vector<std::vector<int16_t>>;

// Rows of one field: init after my_srand(seed), then `count` prepares of every channel.
struct FieldCase {
  const char *name;
  // Must equal the number of pointers that prepare fills, since Make copies a row through each of
  // the first `channels` pointers.
  int channels;
  std::function<int(RANDSTATE *)> init;
  // The int is the row index; only the smooth field uses it, the lattice fields advance by one row
  // per call.
  std::function<int(RANDSTATE *, int16_t **, int)> prepare;  // fills up to three row pointers
};

// Not a multiple of any grain above 1 used here, so rows end inside a cell: at grain 3, x = 112 of
// the 113 values lies in cell 37 and reads lattice nodes 37 and 38, the last of 39.
const int kLen = 97;

// The init lambdas capture amp by value because they outlive this call. Erosion runs at the top
// degree, whose largest cell (128 pixels) is wider than the whole 113-value row.
std::vector<FieldCase> Cases(int amp) {
  return {
      {"random", 2, [=](RANDSTATE *s) { return InitRandomGenerator(s, kLen, amp, 3, 2); },
       [](RANDSTATE *s, int16_t **p, int) { return PrepareRandomShifts(s, &p[0], &p[1], kLen); }},
      {"smooth", 2, [=](RANDSTATE *s) { return InitSmoothGenerator(s, kLen, amp, 5, 7); },
       [](RANDSTATE *s, int16_t **p, int row) { return PrepareSmooth(s, &p[0], &p[1], kLen, row); }},
      {"erosion", 2, [=](RANDSTATE *s) { return InitErosion(s, kLen, amp, GetMaxErosionDegree()); },
       [](RANDSTATE *s, int16_t **p, int) { return PrepareErosion(s, &p[0], &p[1], kLen); }},
      {"fluc", 3, [=](RANDSTATE *s) { return InitFluc(s, kLen, amp, 4, 4); },
       [](RANDSTATE *s, int16_t **p, int) { return PrepareFluc(s, &p[0], &p[1], &p[2], kLen); }},
  };
}

// Rows come out interleaved: channel k of row r is at r * channels + k. A failed init gives an
// empty result and a failed prepare a short one, so callers check the size or emptiness before
// trusting a comparison.
Rows Make(const FieldCase &c, unsigned seed, int count) {
  RANDSTATE st;
  std::memset(&st, 0, sizeof st);
  st.reseed = 1;
  my_srand(seed);
  Rows out;
  if (!c.init(&st)) return out;
  for (int r = 0; r < count; ++r) {
    int16_t *p[3] = {};
    if (!c.prepare(&st, p, r)) break;
    // Copied at once, because the next prepare overwrites the same buffer and the shutdown frees
    // it.
    for (int k = 0; k < c.channels; ++k) out.emplace_back(p[k], p[k] + kLen + 16);
  }
  ShutupRandomGenerator(&st);
  return out;
}

TEST(Randlib, SameSeedSameRowsOnTwoThreadsAtOnce) {
  for (const FieldCase &c : Cases(300)) {
    Rows a, b;
    std::thread ta([&] { a = Make(c, 1234, 40); });
    std::thread tb([&] { b = Make(c, 1234, 40); });
    ta.join();
    tb.join();
    // Without this, two empty results would compare equal; fluc, for instance, must give 40 * 3 =
    // 120 rows.
    ASSERT_EQ(a.size(), size_t(40 * c.channels)) << c.name;
    EXPECT_EQ(a, b) << c.name;
    EXPECT_NE(Make(c, 1235, 40), a) << c.name;
  }
}

TEST(Randlib, ValuesStayWithinTheAmplitudeAndVary) {
  for (int amp : {1, 7, 400, 32767})
    for (const FieldCase &c : Cases(amp)) {
      const Rows rows = Make(c, 99, 64);
      ASSERT_FALSE(rows.empty()) << c.name;
      // The bounds start inverted so the first value sets both; a constant field ends with lo ==
      // hi and fails the check below.
      int lo = amp, hi = -amp;
      for (const auto &r : rows)
        for (int16_t v : r) {
          ASSERT_GE(v, -amp) << c.name << " " << amp;
          ASSERT_LE(v, amp) << c.name << " " << amp;
          lo = std::min<int>(lo, v), hi = std::max<int>(hi, v);
        }
      EXPECT_LT(lo, hi) << c.name << " " << amp;  // not a constant field
    }
}

TEST(Randlib, GrainOneIsNoiseLargeGrainIsSmooth) {
  // neighbouring values of a coarse field differ far less than those of a fine one
  auto roughness = [](int grain) {
    RANDSTATE st = {};
    my_srand(5);
    EXPECT_EQ(InitRandomGenerator(&st, 400, 1000, grain, grain), 1);
    int16_t *h = nullptr;
    long sum = 0;
    for (int r = 0; r < 20; ++r) {
      PrepareRandomShifts(&st, &h, nullptr, 400);
      for (int x = 1; x < 400; ++x) sum += std::abs(h[x] - h[x - 1]);
    }
    ShutupRandomGenerator(&st);
    return sum;
  };
  // Neighbours at grain 16 differ by about a sixteenth of a lattice step, so a factor of 8 leaves
  // a wide margin.
  EXPECT_GT(roughness(1), 8 * roughness(16));
}

TEST(Randlib, RefusesBadArguments) {
  RANDSTATE st = {};
  st.reseed = 1;
  const int max = GetMaxErosionDegree();
  EXPECT_GE(max, 1);
  // The Init calls run in list order while the array is initialised, all on the same state, which
  // each refusal leaves zeroed.
  struct {
    const char *what;
    int result;
  } cases[] = {
      {"length 0", InitRandomGenerator(&st, 0, 10, 1, 1)},
      {"amplitude 0", InitRandomGenerator(&st, 10, 0, 1, 1)},
      {"amplitude too large", InitFluc(&st, 10, 40000, 1, 1)},
      {"grain x 0", InitSmoothGenerator(&st, 10, 10, 0, 1)},
      {"grain y negative", InitFluc(&st, 10, 10, 1, -3)},
      {"scale 0", InitErosion(&st, 10, 400, 0)},
      {"scale above the maximum", InitErosion(&st, 10, 400, max + 1)},
      {"length too large", InitRandomGenerator(&st, 1 << 30, 10, 1, 1)},
      {"no state", InitRandomGenerator(nullptr, 10, 10, 1, 1)},
  };
  for (const auto &c : cases) EXPECT_EQ(c.result, 0) << c.what;
  EXPECT_EQ(st.field, nullptr);
  // a prepare on an empty state, or of another kind, or longer than the init, gives nulls
  int16_t *h = reinterpret_cast<int16_t *>(&st), *v = h;
  // h and v start non-null, so finding null afterwards proves that the refused call wrote them.
  EXPECT_EQ(PrepareRandomShifts(&st, &h, &v, 10), 0);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(v, nullptr);
  ASSERT_EQ(InitErosion(&st, 10, 400, max), 1);
  // A refusal for the wrong kind or length leaves the erosion field intact, so the valid call
  // below still succeeds.
  EXPECT_EQ(PrepareSmooth(&st, &h, &v, 10, 0), 0);
  EXPECT_EQ(PrepareErosion(&st, &h, nullptr, 11), 0);
  EXPECT_EQ(PrepareErosion(&st, &h, nullptr, 10), 1);
  EXPECT_NE(h, nullptr);
  ShutupRandomGenerator(&st);
}

TEST(Randlib, ShutupTwiceIsHarmless) {
  RANDSTATE st = {};
  ShutupRandomGenerator(&st);  // never set up
  ASSERT_EQ(InitSmoothGenerator(&st, 50, 20, 2, 2), 1);
  ShutupRandomGenerator(&st);
  ShutupRandomGenerator(&st);
  ShutupRandomGenerator(nullptr);
  EXPECT_EQ(st.kind, 0);
  EXPECT_EQ(st.field, nullptr);
}

TEST(Randlib, ReseedWordDrawsANewSeedAtTheNextRow) {
  // a running generator with the third word set again goes on with the thread's new seed:
  // the same rows as a fresh init after the same my_srand
  RANDSTATE a = {}, b = {};
  my_srand(1);
  ASSERT_EQ(InitRandomGenerator(&a, 30, 100, 2, 2), 1);
  int16_t *h = nullptr, *v = nullptr;
  // This row leaves the lattice halfway through its two-row cell, so the reseed must also restart
  // the phase to match a fresh init.
  PrepareRandomShifts(&a, &h, &v, 30);
  my_srand(77);
  a.reseed = 1;
  PrepareRandomShifts(&a, &h, &v, 30);
  std::vector<int16_t> ra(h, h + 30);
  // Needed again because the reseed of `a` has already advanced the thread's generator.
  my_srand(77);
  ASSERT_EQ(InitRandomGenerator(&b, 30, 100, 2, 2), 1);
  PrepareRandomShifts(&b, &h, &v, 30);
  EXPECT_EQ(ra, std::vector<int16_t>(h, h + 30));
  ShutupRandomGenerator(&a);
  ShutupRandomGenerator(&b);
}

}  // namespace
