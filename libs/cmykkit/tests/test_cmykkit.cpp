#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "../cmykint.h"
#include "cmykkit.h"

namespace {

// A settings file of its own for each test, removed afterwards.
class CmykTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/cmykXXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    path_ = tmpl;
    std::remove(path_.c_str());
  }
  void TearDown() override { std::remove(path_.c_str()); }
  void Write(const std::string &text) { std::ofstream(path_) << text; }
  CmykContext *Init() { return InitCMYK(path_.c_str()); }
  std::string path_;
};

std::array<int, 4> ToCmyk(CmykContext *ctx, int r, int g, int b) {
  BYTE in[3] = {(BYTE)r, (BYTE)g, (BYTE)b}, out[4];
  PixelRGB2CMYK(in, out, ctx);
  return {out[0], out[1], out[2], out[3]};
}

TEST_F(CmykTest, DefaultSettingsGiveTheKnownSeparations) {
  CmykContext *ctx = Init();
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->nonIdealInks, 0);
  EXPECT_EQ(ctx->blackFromMax, 1);
  EXPECT_EQ(ctx->separationMethod, 0);
  EXPECT_EQ(ctx->maxBlackTable[0], 255);
  EXPECT_EQ(ctx->maxBlackTable[128], 112);
  EXPECT_EQ(ctx->maxBlackTable[255], 0);

  EXPECT_EQ(ToCmyk(ctx, 0, 0, 0), (std::array<int, 4>{255, 255, 255, 255}));
  EXPECT_EQ(ToCmyk(ctx, 255, 255, 255), (std::array<int, 4>{0, 0, 0, 0}));
  auto grey = ToCmyk(ctx, 128, 128, 128);
  EXPECT_EQ(grey[3], 112);
  EXPECT_EQ(grey[0], grey[1]);
  EXPECT_EQ(grey[1], grey[2]);
  TermCMYK(ctx, 0, path_.c_str());
}

TEST_F(CmykTest, MinimumMethodWithIdealInksPrintsNoBlack) {
  Write("[BlackGenerationMethod]\nMethod=MinOfRGB\n");
  CmykContext *ctx = Init();
  EXPECT_EQ(ctx->blackFromMax, 0);
  for (int i = 0; i < 256; i++) ASSERT_EQ(ctx->minBlackTable[i], 0) << i;
  EXPECT_EQ(ToCmyk(ctx, 0, 0, 0), (std::array<int, 4>{255, 255, 255, 0}));
  TermCMYK(ctx, 0, nullptr);
}

TEST_F(CmykTest, FullBlackOnlyFromTableValue255) {
  // The table value for the maximum 10 decides: 255 prints all four inks full, 254 does not.
  Write("[MaxBlackGeneration]\n10=255\n20=254\n");
  CmykContext *ctx = Init();
  EXPECT_EQ(ToCmyk(ctx, 10, 10, 10), (std::array<int, 4>{255, 255, 255, 255}));
  auto r = ToCmyk(ctx, 20, 20, 20);
  EXPECT_EQ(r[3], 254);
  EXPECT_NE(r, (std::array<int, 4>{255, 255, 255, 255}));
  TermCMYK(ctx, 0, nullptr);
}

TEST_F(CmykTest, InvalidInksAreReplacedByDefaults) {
  // Cyan with a component of 300; a cyan+magenta overprint lighter than cyan.
  Write("[CyanColor]\nR=300\nG=255\nB=255\n[BlueColor]\nR=10\nG=10\nB=255\n");
  CmykContext *ctx = Init();
  EXPECT_EQ(ctx->inks[0][0], 0);
  EXPECT_EQ(ctx->inks[0][1], 255);
  EXPECT_EQ(ctx->inks[0][2], 255);
  // cyan+magenta default: cyan x magenta / 255 per channel
  EXPECT_EQ(ctx->inks[3][0], 0);
  EXPECT_EQ(ctx->inks[3][1], 0);
  EXPECT_EQ(ctx->inks[3][2], 255);
  TermCMYK(ctx, 0, nullptr);
}

TEST_F(CmykTest, SaveWritesEveryKeyWithComputedTables) {
  CmykContext *ctx = Init();
  ctx->suppressNoise = 1;
  TermCMYK(ctx, 1, path_.c_str());
  const char *p = path_.c_str();
  EXPECT_EQ(GetPrivateProfileIntA("MaxBlackGeneration", "128", -7, p), 112u);
  for (int i = 0; i < 256; i++) {
    char key[8];
    snprintf(key, sizeof key, "%d", i);
    ASSERT_NE((int)GetPrivateProfileIntA("MaxBlackGeneration", key, -1, p), -1) << i;
    ASSERT_NE((int)GetPrivateProfileIntA("MinBlackGeneration", key, -1, p), -1) << i;
  }
  char buf[32];
  GetPrivateProfileStringA("BlackGenerationMethod", "Method", "", buf, sizeof buf, p);
  EXPECT_STREQ(buf, "MaxOfRGB");
  EXPECT_EQ(GetPrivateProfileIntA("MagentaColor", "R", 0, p), 255u);
  EXPECT_EQ((int)GetPrivateProfileIntA("SeparationMethod", "Method", -1, p), 0);
  // no key for the paper colour or noise suppression
  EXPECT_EQ(GetPrivateProfileStringA("SuppressNoise", nullptr, "", buf, sizeof buf, p), 0u);
}

// Non-ideal, measured-looking inks: the model is inverted by matrix and Newton steps.
const char *kRealInks =
    "[CyanColor]\nR=0\nG=160\nB=224\n[MagentaColor]\nR=224\nG=0\nB=128\n[YellowColor]\nR=255\nG=240\nB=0\n"
    "[BlueColor]\nR=40\nG=32\nB=120\n[GreenColor]\nR=0\nG=150\nB=70\n[RedColor]\nR=220\nG=20\nB=30\n"
    "[DarkColor]\nR=30\nG=25\nB=30\n";

const std::string kRealInksMinBlackText = std::string(kRealInks) + "[BlackGenerationMethod]\nMethod=MinOfRGB\n";
const char *kRealInksMinBlack = kRealInksMinBlackText.c_str();

struct RoundTrip {
  const char *name;
  const char *settings;
  int tolerance;
  friend void PrintTo(const RoundTrip &r, std::ostream *os) { *os << r.name; }
};

class CmykRoundTrip : public CmykTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(CmykRoundTrip, RgbToCmykAndBackStaysClose) {
  Write(GetParam().settings);
  CmykContext *ctx = Init();
  // Colours the inks can print: the forward model of a grid of C, M, Y coverages.
  int worst = 0;
  for (int c = 0; c < 256; c += 17)
    for (int m = 0; m < 256; m += 17)
      for (int y = 0; y < 256; y += 17) {
        BYTE src[4] = {(BYTE)c, (BYTE)m, (BYTE)y, 0}, in[3], cmyk[4], back[3];
        PixelCMYK2RGB(src, in, ctx);
        PixelRGB2CMYK(in, cmyk, ctx);
        PixelCMYK2RGB(cmyk, back, ctx);
        for (int i = 0; i < 3; i++) worst = std::max(worst, std::abs(back[i] - in[i]));
      }
  EXPECT_LE(worst, GetParam().tolerance);
  TermCMYK(ctx, 0, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, CmykRoundTrip,
    ::testing::Values(RoundTrip{"ideal_precise", "", 3}, RoundTrip{"ideal_approx", "[SeparationMethod]\nMethod=1\n", 3},
                      // Black from the minimum stays inside what the inks can print, so
                      // the Newton steps must find the colour again.
                      RoundTrip{"real_precise_min", kRealInksMinBlack, 1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CmykTest, RealInksAreNonIdealAndInverted) {
  Write(kRealInks);
  CmykContext *ctx = Init();
  EXPECT_EQ(ctx->nonIdealInks, 1);
  // inverse times matrix is close to the identity (4095)
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) {
      int sum = 0;
      for (int k = 0; k < 3; k++) sum += ctx->inverseMatrix[r][k] * ctx->linearMatrix[k][c];
      sum = (sum + 2048) >> 12;
      EXPECT_NEAR(sum, r == c ? 4095 : 0, 40) << r << "," << c;
    }
  TermCMYK(ctx, 0, nullptr);
}

TEST(CmykInverse, SingularAndNearlySingularMatricesDoNotFault) {
  INT out[3][3];
  // Exactly singular: the determinant is replaced by 4096 (divisor 1).
  const int singular[3][3] = {{2047, 2047, 2047}, {2047, 2047, 2047}, {2047, 2047, 2047}};
  cmyk::Invert(singular, out);
  EXPECT_EQ(out[0][0], 0);
  // A tiny determinant (1) that rounds to a divisor of 0 gives the identity.
  const int tiny[3][3] = {{1, 0, 0}, {0, 64, 0}, {0, 0, 64}};
  cmyk::Invert(tiny, out);
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) EXPECT_EQ(out[r][c], r == c ? 4095 : 0);
  // The identity inverts to itself within the rounding of the fixed point.
  const int id[3][3] = {{4095, 0, 0}, {0, 4095, 0}, {0, 0, 4095}};
  cmyk::Invert(id, out);
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) EXPECT_NEAR(out[r][c], r == c ? 4095 : 0, 2);
}

TEST_F(CmykTest, RowsAndSixteenBitForms) {
  CmykContext *ctx = Init();
  // Rows store B, G, R; inverted outputs are 255 minus the value.
  BYTE bgr[6] = {0, 0, 0, 255, 255, 255};
  BYTE c[2], m[2], y[2], k[2];
  RowRGB2CMYK(bgr, c, m, y, k, 2, 0, ctx);
  EXPECT_EQ(k[0], 255);
  EXPECT_EQ(c[1], 0);
  RowRGB2CMYK(bgr, c, m, y, k, 2, 1, ctx);
  EXPECT_EQ(k[0], 0);
  EXPECT_EQ(c[1], 255);
  BYTE plane[2] = {7, 7};
  RowRGB2CMYK_Ext(bgr, plane, 3, 2, 0, ctx);
  EXPECT_EQ(plane[0], 255);
  EXPECT_EQ(plane[1], 0);
  RowRGB2CMYK(bgr, c, m, y, k, 0, 0, ctx);  // a count of 0 converts nothing

  WORD white16[3] = {65535, 65535, 65535};
  WORD c16, m16, y16, k16;
  RowRGB2CMYK16bit(white16, &c16, &m16, &y16, &k16, 1, 0, ctx);
  EXPECT_EQ(c16, 0);
  EXPECT_EQ(k16, 0);
  RowRGB2CMYK16bit(white16, &c16, &m16, &y16, &k16, 1, 1, ctx);
  EXPECT_EQ(c16, 65535);
  WORD black16[3] = {0, 0, 0};
  RowRGB2CMYK16bit(black16, &c16, &m16, &y16, &k16, 1, 0, ctx);
  EXPECT_EQ(k16, 65280);

  // CMYK 0 back to white; the inverted input flag reads 255 as 0.
  BYTE zero = 0, full = 255, out[3];
  RowCMYK2RGB(out, &zero, &zero, &zero, &zero, 1, 0, ctx);
  EXPECT_EQ(out[0], 255);
  RowCMYK2RGB(out, &full, &full, &full, &full, 1, 1, ctx);
  EXPECT_EQ(out[0], 255);
  WORD z16 = 0, o16[3];
  RowCMYK2RGB16bit(o16, &z16, &z16, &z16, &z16, 1, 0, ctx);
  EXPECT_EQ(o16[0], 65280);
  TermCMYK(ctx, 0, nullptr);
}

TEST_F(CmykTest, NoiseSuppressionLimitsBlackRemoval) {
  // Table value 250 = 4000 in fixed point; unsuppressed, the removal divides by 95 and
  // drives every ink to 0, suppressed it divides by 1024.
  Write("[MaxBlackGeneration]\n100=250\n");
  CmykContext *ctx = Init();
  auto plain = ToCmyk(ctx, 100, 20, 10);
  ctx->suppressNoise = 1;
  auto limited = ToCmyk(ctx, 100, 20, 10);
  EXPECT_EQ(plain[3], 250);
  EXPECT_EQ(limited[3], 250);
  EXPECT_EQ(plain[0] + plain[1] + plain[2], 0);
  EXPECT_GT(limited[0] + limited[1] + limited[2], plain[0] + plain[1] + plain[2]);
  TermCMYK(ctx, 0, nullptr);
}

TEST(CmykOrdinals, ExportsAreFoundByOrdinal) {
  HMODULE h = LoadLibraryA("cmykkit");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ((void *)GetProcAddress(h, MAKEINTRESOURCE(1)), (void *)&InitCMYK);
  EXPECT_EQ((void *)GetProcAddress(h, MAKEINTRESOURCE(8)), (void *)&TermCMYK);
  EXPECT_EQ((void *)GetProcAddress(h, MAKEINTRESOURCE(12)), (void *)&RowCMYK2RGB16bit);
  FreeLibrary(h);
}

}  // namespace
