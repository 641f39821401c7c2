// Runtime random numbers, MulDiv, lstr functions, wsprintf and text conversions.
#include <gtest/gtest.h>
#include <windows.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// Checks the runtime's random generator, MulDiv, the lstr functions, wsprintfA and the conversions
// between UTF-8 and UTF-16 against fixed results. Most tests run a table of inputs through one
// call, so a new case is a new row. The generator keeps its state per thread, so a test seeds it,
// or starts a fresh thread, before it compares numbers. Where a failure's last error is checked,
// it is read straight after the call, before another call can replace it.
TEST(Rand, FollowsTheMicrosoftSequenceFromSeedOne) {
  std::thread([] {  // a fresh thread starts at seed 1
    const int expect[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int e : expect) EXPECT_EQ(rand(), e);
  }).join();
  // Puts this thread where a new one starts, whatever was drawn on it before: 41 first, then 18467
  // from the same state through std::rand.
  srand(1);
  EXPECT_EQ(rand(), 41);
  EXPECT_EQ(std::rand(), 18467) << "std::rand is the same generator";
  EXPECT_EQ(RAND_MAX, 0x7FFF);
}

TEST(Rand, StateIsPerThreadAndSeedable) {
  srand(12345);
  int a = rand();
  srand(12345);
  EXPECT_EQ(rand(), a);
  int other = 0;
  std::thread([&] {
    srand(999);
    other = rand();
  }).join();
  srand(12345);
  EXPECT_EQ(rand(), a) << "another thread's seed changes nothing here";
  // the formula, checked against a seed with high bits
  srand(0xDEADBEEF);
  uint32_t s = 0xDEADBEEF;
  for (int i = 0; i < 100; ++i) {
    // Unsigned arithmetic wraps at 32 bits, which the formula relies on. From seed 1 it gives 1 *
    // 214013 + 2531011 = 2745024, and 2745024 >> 16 is 41, the first number of the sequence above.
    s = s * 214013u + 2531011u;
    int r = rand();
    ASSERT_EQ(r, (int)((s >> 16) & 0x7FFF));
    ASSERT_LE(r, RAND_MAX);
  }
  (void)other;
}

struct MulDivCase {
  int a, b, c, expect;
};

TEST(MulDiv, RoundsHalvesAwayFromZeroAndFailsWithMinusOne) {
  // The product needs more than 32 bits before the division: 65536 * 65536 / 65536 must come back
  // as 65536. -7 * 3 / -2 is 10.5 and goes to 11. A zero divisor and a result too large for an int
  // both give -1, which -1 * 1 / 2 also gives as a true result.
  const MulDivCase cases[] = {
      {1, 255, 5, 51},
      {1, 1, 2, 1},
      {-1, 1, 2, -1},
      {1, -1, 2, -1},
      {-1, -1, 2, 1},
      {1, 1, -2, -1},
      {3, 1, 2, 2},
      {5, 1, 2, 3},
      {-5, 1, 2, -3},
      {-7, 3, -2, 11},
      {1, 1, 3, 0},
      {-1, 1, 3, 0},
      {2, 1, 3, 1},
      {-2, 1, 3, -1},
      {0, 12345, 7, 0},
      {65536, 65536, 65536, 65536},
      {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
      {INT_MAX, -INT_MAX, INT_MAX, -INT_MAX},
      {5, 5, 0, -1},
      {INT_MAX, 2, 1, -1},
      {INT_MAX, -2, 1, -1},
      {1000, 1000, 1, 1000000},
      {250, 4096, 1000, 1024},
  };
  for (const auto &c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expect) << c.a << " * " << c.b << " / " << c.c;
}

TEST(Lstr, LengthCopyConcatenate) {
  char buf[16];
  EXPECT_EQ(lstrlenA(nullptr), 0);
  EXPECT_EQ(lstrlenA("abc"), 3);
  EXPECT_EQ(lstrcpyA(buf, "abc"), buf);
  EXPECT_EQ(lstrcatA(buf, "de"), buf);
  EXPECT_STREQ(buf, "abcde");
  EXPECT_EQ(lstrcpynA(buf, "0123456789", 5), buf);
  EXPECT_STREQ(buf, "0123") << "max - 1 characters and the terminator";
  lstrcpynA(buf, "xy", 5);
  EXPECT_STREQ(buf, "xy");
  // A marker: with a size of 0 nothing is written, not even a terminator, so the q must survive.
  buf[0] = 'q';
  lstrcpynA(buf, "xy", 0);
  EXPECT_EQ(buf[0], 'q');
  EXPECT_EQ(lstrcpyA(nullptr, "a"), nullptr);
}

struct CmpCase {
  const char *a, *b;
  // The results are exactly -1, 0 or 1, because the test negates cmp for the swapped pair.
  int cmp, cmpi;
};

TEST(Lstr, CompareInWordSortOrder) {
  const CmpCase cases[] = {
      {"abc", "abc", 0, 0},
      {"abc", "ABC", -1, 0},   // case decides last, lower first
      {"Apple", "banana", -1, -1},  // not byte order: 'A' < 'b' without case
      {"apple", "Banana", -1, -1},
      {"Zeta", "alpha", 1, 1},
      {"a", "ab", -1, -1},
      {"", "a", -1, -1},
      {"co-op", "coop", 1, 1},  // the hyphen counts only when all else is equal
      {"co-op", "coq", -1, -1},
      {"9", "a", -1, -1},       // digits before letters
      {"_x", "1", -1, -1},      // symbols before digits
      {"{", "a", -1, -1},
      {"Blur", "blur 2", -1, -1},
      {"abC", "abc", 1, 0},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(lstrcmpA(c.a, c.b), c.cmp) << c.a << " / " << c.b;
    EXPECT_EQ(lstrcmpA(c.b, c.a), -c.cmp) << c.b << " / " << c.a;
    EXPECT_EQ(lstrcmpiA(c.a, c.b), c.cmpi) << c.a << " / " << c.b;
  }
  EXPECT_EQ(lstrcmpA(nullptr, "a"), -1);
  EXPECT_EQ(lstrcmpA(nullptr, nullptr), 0);
}

TEST(Wsprintf, FormatsTheWindowsSubset) {
  char buf[1100];
  // The rows share buf. The comma expression copies the text into got before the next row
  // overwrites it, and a braced list is evaluated in order. %hd keeps the low 16 bits (70000 -
  // 65536 = 4464), the sign counts towards the width of %05d (-0042), and an unknown letter comes
  // out without its percent sign.
  struct {
    std::string got, expect;
  } rows[] = {
      {(wsprintfA(buf, "%d|%i|%u", -42, 7, -1), buf), "-42|7|4294967295"},
      {(wsprintfA(buf, "%5d|%-5d|%05d|%.3d", 42, 42, -42, 7), buf), "   42|42   |-0042|007"},
      {(wsprintfA(buf, "%x|%X|%#x|%#X|%08lX", 255, 255, 255, 255, 0xBEEFu), buf), "ff|FF|0xff|0XFF|0000BEEF"},
      {(wsprintfA(buf, "%s|%.2s|%6s|%-6s|", "text", "text", "ab", "ab"), buf), "text|te|    ab|ab    |"},
      {(wsprintfA(buf, "%c%c|%hd|%hu", 'o', 'k', 70000, 70000), buf), "ok|4464|4464"},
      {(wsprintfA(buf, "%I64d|%I64u|%I64X", (int64_t)-5000000000LL, (uint64_t)5000000000ULL,
                  (uint64_t)0x123456789ULL),
        buf),
       "-5000000000|5000000000|123456789"},
      {(wsprintfA(buf, "100%% %ls %S", u"wide", u"\u00e9t\u00e9"), buf), "100% wide \xc3\xa9t\xc3\xa9"},
      {(wsprintfA(buf, "%s", (const char *)nullptr), buf), "(null)"},
      {(wsprintfA(buf, "%f%q"), buf), "fq"},
      {(wsprintfA(buf, "%ld", (LONG)-2147483647 - 1), buf), "-2147483648"},
  };
  for (auto &r : rows) EXPECT_EQ(r.got, r.expect);
  EXPECT_EQ(wsprintfA(buf, "%s", "abc"), 3);
  std::string longText(3000, 'x');
  EXPECT_EQ(wsprintfA(buf, "%s", longText.c_str()), 1023) << "output stops at 1024 with the terminator";
  EXPECT_EQ(strlen(buf), 1023u);
  EXPECT_EQ(wsprintfA(buf, "%99999999d", 1), 1023);
}

TEST(TextConversion, Utf8AndUtf16RoundTrip) {
  const char *texts[] = {"plain", "caf\xc3\xa9", "\xe2\x82\xac 5", "\xf0\x9f\x98\x80 emoji", ""};
  for (const char *t : texts) {
    for (UINT cp : {(UINT)CP_ACP, (UINT)CP_UTF8}) {
      // Called without a buffer it returns the size needed. Length -1 means up to and including
      // the terminator: "caf\xc3\xa9" has 5 bytes and needs 5 units, four characters and the zero.
      int n = MultiByteToWideChar(cp, 0, t, -1, nullptr, 0);
      ASSERT_GT(n, 0) << t;
      std::vector<WCHAR> w(n);
      ASSERT_EQ(MultiByteToWideChar(cp, 0, t, -1, w.data(), n), n);
      EXPECT_EQ(w.back(), 0) << "the terminator comes along";
      int m = WideCharToMultiByte(cp, 0, w.data(), -1, nullptr, 0, nullptr, nullptr);
      ASSERT_EQ(m, (int)strlen(t) + 1);
      std::vector<char> back(m);
      ASSERT_EQ(WideCharToMultiByte(cp, 0, w.data(), -1, back.data(), m, nullptr, nullptr), m);
      EXPECT_STREQ(back.data(), t);
    }
  }
  WCHAR w[8];
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "\xf0\x9f\x98\x80", 4, w, 8), 2) << "a surrogate pair";
  // U+1F600 less 0x10000 is 0xF600: its upper ten bits 0x3D go onto 0xD800 and its lower ten bits
  // 0x200 onto 0xDC00.
  EXPECT_EQ(w[0], 0xD83D);
  EXPECT_EQ(w[1], 0xDE00);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 3, w, 8), 3) << "no terminator without one in the source";
}

TEST(TextConversion, BadInputAndShortBuffers) {
  WCHAR w[8];
  // The literal is split so that b is not read as a further hex digit of \xff. The bad byte
  // becomes one U+FFFD and its neighbours stay.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a\xff" "b", 3, w, 8), 3);
  EXPECT_EQ(w[1], 0xFFFD);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xff" "b", 3, w, 8), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_UNICODE_TRANSLATION);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xc3", 1, w, 8), 1) << "a cut sequence";
  EXPECT_EQ(w[0], 0xFFFD);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xc0\x80", 2, w, 8), 2) << "an overlong form is two errors";
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abcdef", 6, w, 3), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, nullptr, 3, w, 8), 0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 0, w, 8), 0);
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", 3, w, 8), 0) << "no other code pages";

  const WCHAR lone[] = {u'a', 0xD800, u'b'};
  char out[16];
  // The lone surrogate becomes U+FFFD, three bytes in UTF-8, so 1 + 3 + 1 = 5.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, 3, out, 16, nullptr, nullptr), 5);
  EXPECT_EQ(std::string(out, 5), "a\xef\xbf\xbd" "b");
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, 3, out, 16, nullptr, nullptr), 0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, 3, out, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  // Starts as TRUE so that the FALSE checked at the end shows that a call wrote it.
  BOOL used = TRUE;
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, 1, out, 16, nullptr, &used), 0)
      << "UTF-8 takes no default character";
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, lone, 1, out, 16, "?", &used), 1);
  EXPECT_FALSE(used);
}

}  // namespace
