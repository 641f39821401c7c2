// Blend functions against a numpy transcription of their rules, and against independent
// references (psd-tools, colorsys) where the rules agree with them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "layerblend.h"

namespace {

// Runs the blend callbacks on packed three-channel pixels and compares the results with fixed
// values or with Python scripts. Pairs holds the sample pixels, and a Job joins them to a mode and
// its two parameters. RunReference writes the jobs to a temporary file, runs a script that sits
// beside the test binary and cuts its output back into one vector a job. The tests then call Blend
// on the same pairs in the same order, so job order and pixel order must match on both sides.
// Dissolve picks by a draw and is tested apart, by its draws and its share of shown pixels.
const char *Python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }
// readlink writes no terminator, so the string is built from the returned count. The result has no
// trailing slash; RunReference adds one. A failed readlink gives an empty string.
std::string ProgramFolder() {
  char buf[4096] = {};
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string p(buf, n > 0 ? size_t(n) : 0);
  return p.substr(0, p.rfind('/'));
}
// The module list goes into a single-quoted shell argument, so it may hold commas, as in "numpy,
// psd_tools", but no single quote.
bool HavePython(const char *modules) {
  return std::system((std::string(Python()) + " -c 'import " + modules + "' >/dev/null 2>&1").c_str()) == 0;
}

// Two flat arrays in step: pixel i takes elements i * 3 to i * 3 + 2 of both. size() looks at src
// alone, so samples must go in through add, which grows both by three.
struct Pairs {
  std::vector<uint16_t> src, dst;  // r, g, b each
  size_t size() const { return src.size() / 3; }
  void add(uint32_t s0, uint32_t s1, uint32_t s2, uint32_t d0, uint32_t d1, uint32_t d2) {
    src.insert(src.end(), {uint16_t(s0), uint16_t(s1), uint16_t(s2)});
    dst.insert(dst.end(), {uint16_t(d0), uint16_t(d1), uint16_t(d2)});
  }
};

// Every 8-bit pair on the red channel; green and blue vary with them.
Pairs AllPairs8() {
  Pairs p;
  // Pair (s, d) lands at index s * 256 + d. For s = 2, d = 3 the source is (2, 17, 20) and the
  // destination (3, 17, 29), so modes that mix channels get colours too, not just greys.
  for (uint32_t s = 0; s < 256; ++s)
    for (uint32_t d = 0; d < 256; ++d) p.add(s, (s * 7 + d) & 255, (d * 3 + 11) & 255, d, (s + d * 5) & 255, (s * 13 + d) & 255);
  return p;
}

Pairs Sampled16() {
  Pairs p;
  // Both sides of the quarter, half and three-quarter points and the two ends, where a rule that
  // branches or clamps is likeliest to be off by one. They give 12 x 12 = 144 pairs before the
  // pseudo-random ones.
  const uint32_t edges[] = {0, 1, 2, 16383, 16384, 32766, 32767, 32768, 32769, 49151, 65534, 65535};
  for (uint32_t s : edges)
    for (uint32_t d : edges) p.add(s, d, s ^ d, d, s, 65535 - d);
  uint32_t x = 12345;
  // Unsigned arithmetic wraps at 32 bits, which is the generator's modulus. The low bits of such a
  // generator repeat after short periods, so the lowest eight are dropped.
  auto next = [&] { return (x = x * 1103515245u + 12345u) >> 8 & 0xFFFF; };
  for (int i = 0; i < 40000; ++i) {
    // Declarators are evaluated left to right, which fixes the sequence. Calls written straight
    // into the argument list of add could run in any order.
    uint32_t a = next(), b = next(), c = next(), d = next(), e = next(), f = next();
    p.add(a, b, c, d, e, f);
  }
  return p;
}

// The pairs are borrowed and must outlive the job. Several jobs may share one set.
struct Job {
  int mode;
  uint32_t M, P;
  const Pairs *pairs;
};

// Runs a Python reference over the jobs in one process; one result vector a job, or none
// when it cannot run.
std::vector<std::vector<uint16_t>> RunReference(const char *script, const std::vector<Job> &jobs) {
  // mkstemp overwrites the X characters in place, so this has to be a writable array.
  char in[] = "/tmp/lvblendinXXXXXX";
  int fd = mkstemp(in);
  if (fd < 0) return {};
  bool ok = true;
  size_t total = 0;
  // A job is written as four 32-bit integers, then all source words, then all destination words,
  // in the machine's byte order. A short write counts as a failure, and the writes after it are
  // skipped.
  for (const Job &j : jobs) {
    const Pairs &p = *j.pairs;
    int32_t head[4] = {j.mode, int32_t(j.M), int32_t(j.P), int32_t(p.size())};
    ok = ok && write(fd, head, sizeof head) == sizeof head;
    ok = ok && write(fd, p.src.data(), p.src.size() * 2) == ssize_t(p.src.size() * 2);
    ok = ok && write(fd, p.dst.data(), p.dst.size() * 2) == ssize_t(p.dst.size() * 2);
    total += p.size() * 3;
  }
  close(fd);
  std::string out = std::string(in) + ".out";
  std::string cmd = std::string(Python()) + " " + ProgramFolder() + "/" + script + " " + in + " " + out;
  std::vector<std::vector<uint16_t>> r;
  if (ok && std::system(cmd.c_str()) == 0) {
    std::vector<uint16_t> all(total);
    FILE *f = std::fopen(out.c_str(), "rb");
    // A script that writes fewer words than the jobs call for leaves r empty, so callers see
    // either a vector for each job or none.
    if (f && std::fread(all.data(), 2, all.size(), f) == all.size()) {
      size_t at = 0;
      for (const Job &j : jobs) {
        size_t n = j.pairs->size() * 3;
        r.emplace_back(all.begin() + long(at), all.begin() + long(at + n));
        at += n;
      }
    }
    if (f) std::fclose(f);
  }
  unlink(in);
  unlink(out.c_str());
  return r;
}

// P comes before M here, as in the callbacks, while Job lists M first. Both are uint32_t, so a
// swap would compile without complaint.
uint64_t Blend(int mode, const Pairs &p, size_t i, uint32_t P, uint32_t M) {
  uint64_t s = PackPixel(p.src[i * 3], p.src[i * 3 + 1], p.src[i * 3 + 2]);
  uint64_t d = PackPixel(p.dst[i * 3], p.dst[i * 3 + 1], p.dst[i * 3 + 2]);
  return ChooseBlendCallback(mode)(s, d, P, M);
}

}  // namespace

TEST(BlendModes, PartValues) {
  auto one = [](int mode, uint32_t s, uint32_t d, uint32_t P = 255) {
    return PixelWord(ChooseBlendCallback(mode)(PackPixel(s, 0, 0), PackPixel(d, 0, 0), P, 255), 0);
  };
  // For Add and Subtract, P holds a scale in ten-thousandths in its upper 16 bits and a signed
  // offset in the lower 16. With scale 20000, 100 + 100 is halved to 100. Subtract takes the
  // source from the destination: 100 - 20 = 80, and 100 - 200 stops at 0.
  struct { int mode; uint32_t s, d, P, want; } cases[] = {
      {BLEND_MULTIPLY, 128, 200, 255, 100},     {BLEND_SCREEN, 128, 200, 255, 228},
      {BLEND_COLORBURN, 128, 200, 255, 101},    {BLEND_HARDLIGHT, 255, 0, 255, 255},
      {BLEND_HARDLIGHT, 0, 77, 255, 0},         {BLEND_OVERLAY, 0, 255, 255, 255},
      {BLEND_OVERLAY, 200, 255, 255, 255},      {BLEND_SOFTLIGHT, 0, 0, 255, 0},
      {BLEND_SOFTLIGHT, 255, 128, 255, 163},    {BLEND_EXCLUSION, 255, 255, 255, 0},
      {BLEND_ADD, 200, 100, 10000u << 16, 255}, {BLEND_ADD, 0, 0, (10000u << 16) | 10, 0},
      {BLEND_SUBTRACT, 200, 100, 10000u << 16, 0}, {BLEND_SUBTRACT, 20, 100, 10000u << 16, 80},
      {BLEND_ADD, 100, 100, 20000u << 16, 100}, {BLEND_ADD, 0, 0, 0, 0},  // scale 0 taken as 10000
      {BLEND_OVERLAY, 90, 127, 255, 90},
  };
  for (auto c : cases) EXPECT_EQ(one(c.mode, c.s, c.d, c.P), c.want) << "mode " << c.mode << " " << c.s << "/" << c.d;
  // A grey pixel in Hue mode: (grey, 0, 0) on both sides.
  uint64_t r = BlendHue(PackPixel(90, 0, 0), PackPixel(200, 0, 0), 255, 255);
  // Three 16-bit channels fill 48 bits; the 16 above them must stay clear in a blended colour.
  EXPECT_EQ(r >> 48, 0u);
}

TEST(BlendModes, EqualTheTranscriptionForEveryPair) {
  if (!HavePython("numpy")) GTEST_SKIP() << "python3-numpy is not installed";
  const Pairs p8 = AllPairs8(), p16 = Sampled16();
  // Scale 1.25 with offset -37. Without the cast to uint16_t the sign bits of the offset would
  // overwrite the scale.
  const uint32_t tone = (12500u << 16) | uint16_t(-37);
  std::vector<Job> jobs;
  for (int mode = 0; mode < BLEND_MODE_COUNT; ++mode) {
    if (mode == BLEND_DISSOLVE) continue;
    // Each mode runs over both sample ranges, 8-bit pairs with 255 and 16-bit pairs with 65535.
    for (uint32_t M : {255u, 65535u})
      jobs.push_back({mode, M, (mode == BLEND_ADD || mode == BLEND_SUBTRACT) ? tone : 200u, M == 255 ? &p8 : &p16});
  }
  std::vector<std::vector<uint16_t>> want = RunReference("blend_ref.py", jobs);
  // The loop below indexes want by job, so a missing result has to stop the test here.
  ASSERT_EQ(want.size(), jobs.size()) << "the reference did not run";
  for (size_t j = 0; j < jobs.size(); ++j) {
    const Job &job = jobs[j];
    const Pairs &p = *job.pairs;
    for (size_t i = 0; i < p.size(); ++i) {
      uint64_t got = Blend(job.mode, p, i, job.P, job.M);
      ASSERT_EQ(got >> 48, 0u);
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(PixelWord(got, c), want[j][i * 3 + c])
            << "mode " << job.mode << " M " << job.M << " src " << p.src[i * 3] << "," << p.src[i * 3 + 1] << ","
            << p.src[i * 3 + 2] << " dst " << p.dst[i * 3] << "," << p.dst[i * 3 + 1] << "," << p.dst[i * 3 + 2]
            << " channel " << c;
    }
  }
}

TEST(BlendModes, CloseToIndependentReferences) {
  if (!HavePython("numpy, psd_tools")) GTEST_SKIP() << "python3-psd-tools is not installed";
  const Pairs p = AllPairs8();
  struct { int mode; int tolerance; } cases[] = {
      {BLEND_NORMAL, 1},    {BLEND_DARKEN, 1},     {BLEND_LIGHTEN, 1}, {BLEND_MULTIPLY, 1},
      {BLEND_SCREEN, 1},    {BLEND_DIFFERENCE, 1}, {BLEND_ADD, 1},     {BLEND_SUBTRACT, 1},
      {BLEND_HARDLIGHT, 2}, {BLEND_EXCLUSION, 2},
  };
  std::vector<Job> jobs;
  // Scale 10000 with offset 0 makes Add and Subtract plain sums and differences. The Blend call
  // below must pass the same value.
  for (auto c : cases) jobs.push_back({c.mode, 255, 10000u << 16, &p});
  std::vector<std::vector<uint16_t>> refs = RunReference("psd_ref.py", jobs);
  ASSERT_EQ(refs.size(), jobs.size()) << "the reference did not run";
  for (size_t j = 0; j < jobs.size(); ++j) {
    int worst = 0;
    for (size_t i = 0; i < p.size(); ++i) {
      uint64_t got = Blend(cases[j].mode, p, i, 10000u << 16, 255);
      // The channels are made int before subtracting, because an unsigned difference would wrap
      // instead of going negative.
      for (int ch = 0; ch < 3; ++ch) worst = std::max(worst, std::abs(int(PixelWord(got, ch)) - int(refs[j][i * 3 + ch])));
    }
    EXPECT_LE(worst, cases[j].tolerance) << "mode " << cases[j].mode;
  }
}

TEST(BlendModes, ColourSpaceModesFollowColorsys) {
  if (!HavePython("numpy")) GTEST_SKIP() << "python3-numpy is not installed";
  // Sampled colour pairs; colorsys works in floating point, so the integer model strays a
  // little, most for the saturation of very light colours.
  Pairs p;
  uint32_t x = 7;
  auto next = [&] { return (x = x * 1103515245u + 12345u) >> 16 & 0xFF; };
  for (int i = 0; i < 4000; ++i) {
    uint32_t a = next(), b = next(), c = next(), d = next(), e = next(), f = next();
    p.add(a, b, c, d, e, f);
  }
  const int modes[] = {BLEND_HUE, BLEND_SATURATION, BLEND_COLOR, BLEND_LUMINOSITY};
  std::vector<Job> jobs;
  for (int mode : modes) jobs.push_back({mode, 255, 255, &p});
  std::vector<std::vector<uint16_t>> refs = RunReference("psd_ref.py", jobs);
  // The check at the top covers numpy alone, so a script that cannot run for another reason skips
  // this test instead of failing it.
  if (refs.size() != jobs.size()) GTEST_SKIP() << "psd_ref.py could not run";
  for (size_t j = 0; j < jobs.size(); ++j) {
    int worst = 0;
    long long total = 0;
    for (size_t i = 0; i < p.size(); ++i) {
      uint64_t got = Blend(modes[j], p, i, 255, 255);
      for (int ch = 0; ch < 3; ++ch) {
        int e = std::abs(int(PixelWord(got, ch)) - int(refs[j][i * 3 + ch]));
        worst = std::max(worst, e);
        total += e;
      }
    }
    // Two limits work together: a single channel may be off by 20, but the mean over the 12000
    // channels of a mode may not pass one level.
    EXPECT_LE(worst, 20) << "mode " << modes[j];
    EXPECT_LE(double(total) / double(p.size() * 3), 1.0) << "mode " << modes[j];
  }
}

TEST(BlendModes, DissolveDrawsFromTheThreadGenerator) {
  // A fresh thread's generator gives 41, 18467, 6334; at opacity 128 the threshold is
  // 128 x 32767 / 255 = 16448, so the second draw keeps the destination.
  std::thread([] {
    // Draws made earlier on the main thread would have moved its generator on, so the expected
    // sequence needs a new thread. The three draws below must come first in it.
    uint64_t s = PackPixel(9, 8, 7), d = PackPixel(1, 2, 3);
    bool kept[3];
    for (bool &k : kept) k = KeepsDestination(BlendDissolve(s, d, 128, 255));
    EXPECT_FALSE(kept[0]);
    EXPECT_TRUE(kept[1]);
    EXPECT_FALSE(kept[2]);
    for (int i = 0; i < 1000; ++i) ASSERT_FALSE(KeepsDestination(BlendDissolve(s, d, 255, 255)));
  }).join();

  // The per-pixel draw repeats for a pixel and shows about the opacity's share.
  int shown = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      uint32_t r = DissolveDraw(x, y, 42);
      ASSERT_EQ(r, DissolveDraw(x, y, 42));
      ASSERT_LE(r, 32767u);
      shown += DissolveShows(r, 128);
    }
  // The exact share is 10000 x 128 / 255, about 5020. For independent draws the standard deviation
  // would be about 50, so 300 is a wide margin.
  EXPECT_NEAR(shown, 5000, 300);
}
