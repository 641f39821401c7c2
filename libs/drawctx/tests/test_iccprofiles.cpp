// The colour-management module's transforms over profiles LittleCMS makes here (an
// Adobe-RGB-like source named by the logical colour space, a wide gamma-1.8 display, a grey
// display, a display profile handed over in memory): what TranslateBitmapBits gives is what
// LittleCMS's own transicc gives for the same profiles and intent.
#include <gtest/gtest.h>
#include <unistd.h>

#include <windows.h>
#include <icm.h>
#include <lcms2.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Writes a matrix RGB profile whose three channels share one gamma curve, so the curve is freed
// once, after the profile that was built from it is closed.
void SaveRGBProfile(const fs::path &path, const cmsCIExyYTRIPLE &primaries, double gamma) {
  cmsCIExyY white = {0.3127, 0.3290, 1.0};
  cmsToneCurve *g = cmsBuildGamma(nullptr, gamma);
  cmsToneCurve *curves[3] = {g, g, g};
  cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
  ASSERT_TRUE(p && cmsSaveProfileToFile(p, path.c_str()));
  cmsCloseProfile(p);
  cmsFreeToneCurve(g);
}

// The grey counterpart: a single curve over a D50 white. cmsD50_xyY returns LittleCMS's own
// constant, so only the curve and the profile are released here.
void SaveGreyProfile(const fs::path &path, double gamma) {
  cmsToneCurve *g = cmsBuildGamma(nullptr, gamma);
  cmsHPROFILE p = cmsCreateGrayProfile(cmsD50_xyY(), g);
  ASSERT_TRUE(p && cmsSaveProfileToFile(p, path.c_str()));
  cmsCloseProfile(p);
  cmsFreeToneCurve(g);
}

std::vector<char> ReadAll(const fs::path &p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<char>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// transicc's numbers for R, G, B lines (the values after each '='), one vector a line.
std::vector<std::vector<double>> Transicc(const std::string &in, const std::string &out, int intent,
                                          const std::vector<BYTE> &rgb, const fs::path &dir) {
  const fs::path input = dir / "transicc-in.txt", output = dir / "transicc-out.txt";
  {
    std::ofstream f(input);
    // Writing i + 2 < size rather than i < size - 2 keeps the unsigned arithmetic from wrapping on
    // an empty vector, and drops an incomplete last triple.
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
      f << int(rgb[i]) << " " << int(rgb[i + 1]) << " " << int(rgb[i + 2]) << "\n";
  }
  // The single quotes keep a path with spaces as one argument. Discarding stderr leaves just the
  // result file to parse.
  const std::string cmd = "transicc -i'" + in + "' -o'" + out + "' -t" + std::to_string(intent) + " < '" +
                          input.string() + "' > '" + output.string() + "' 2>/dev/null";
  std::vector<std::vector<double>> rows;
  // A failed run gives no rows, which the caller's count check turns into a test failure instead
  // of a comparison with partial output.
  if (std::system(cmd.c_str()) != 0) return rows;
  std::ifstream f(output);
  std::string line;
  while (std::getline(f, line)) {
    std::vector<double> v;
    // strtod stops at the first character that is not part of a number, so channel names and
    // spacing do not matter: "R=10.5 G=20 B=30" gives {10.5, 20, 30}, and a line with a single '='
    // gives one value.
    for (size_t at = line.find('='); at != std::string::npos; at = line.find('=', at + 1))
      v.push_back(std::strtod(line.c_str() + at + 1, nullptr));
    // Lines without a value are left out, so that row i belongs to input pixel i.
    if (!v.empty()) rows.push_back(v);
  }
  return rows;
}

struct Mscms {
  // Members are initialised in declaration order, so the module handle has to stay first: the
  // lookups below it use it. An export that is not found is caught by the test's opening
  // assertion.
  HMODULE m = LoadLibraryA("MSCMS.DLL");
  PFN_OpenColorProfileA open = LvProc<PFN_OpenColorProfileA>(GetProcAddress(m, "OpenColorProfileA"));
  PFN_CloseColorProfile close = LvProc<PFN_CloseColorProfile>(GetProcAddress(m, "CloseColorProfile"));
  PFN_CreateColorTransformA create = LvProc<PFN_CreateColorTransformA>(GetProcAddress(m, "CreateColorTransformA"));
  PFN_DeleteColorTransform del = LvProc<PFN_DeleteColorTransform>(GetProcAddress(m, "DeleteColorTransform"));
  PFN_TranslateBitmapBits translate = LvProc<PFN_TranslateBitmapBits>(GetProcAddress(m, "TranslateBitmapBits"));
  // Runs on an early return from a failed assertion too, so the module is released on those paths
  // as well.
  ~Mscms() {
    if (m) FreeLibrary(m);
  }
};

}  // namespace

TEST(IccProfiles, TransformsMatchTransicc) {
  if (std::system("command -v transicc >/dev/null 2>&1") != 0) GTEST_SKIP() << "transicc is not installed";
  Mscms ms;
  ASSERT_TRUE(ms.m && ms.open && ms.close && ms.create && ms.del && ms.translate);
  // The process id keeps test runs going on at the same time out of each other's folders.
  const fs::path dir = fs::temp_directory_path() / ("lv-iccprofiles-" + std::to_string(getpid()));
  fs::create_directories(dir / "icc");
  // Set before the first transform is made, because the case that gives only a bare file name
  // needs the library to look in the icc folder under this directory.
  setenv("XDG_DATA_HOME", dir.c_str(), 1);
  SaveRGBProfile(dir / "icc" / "adobe-like.icc", {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}}, 2.2);
  SaveRGBProfile(dir / "wide18.icc", {{0.68, 0.31, 1.0}, {0.20, 0.73, 1.0}, {0.15, 0.05, 1.0}}, 1.8);
  SaveGreyProfile(dir / "grey22.icc", 2.2);
  // Must outlive the loop: the in-memory case points straight into these bytes.
  const std::vector<char> wideBytes = ReadAll(dir / "wide18.icc");

  // pixels in B, G, R order, and the same pixels as R, G, B for transicc
  std::vector<BYTE> bgr, rgb;
  // The factors keep r and g within a byte without wrapping: pixel 0 is (3, 255, 0) and pixel 63
  // is (255, 66, 27). Blue jumps about, so the channels do not simply move together.
  for (int i = 0; i < 64; ++i) {
    const BYTE r = BYTE(i * 4 + 3), g = BYTE(255 - i * 3), b = BYTE((i * 37) & 255);
    bgr.insert(bgr.end(), {b, g, r});
    rgb.insert(rgb.end(), {r, g, b});
  }
  struct Case {
    const char *what;
    // Null puts the full path from transiccIn into the colour space, in place of a bare name.
    const char *source;  // the logical colour space's file name ("" for the Windows colour space)
    std::string transiccIn;
    const char *dest;  // a file, or null: the wide profile handed over in memory
    std::string transiccOut;
    // This and profileIntent must name the same rendering intent in the two numberings:
    // LCS_GM_IMAGES goes with 0 (perceptual), LCS_GM_GRAPHICS with 1 (relative colorimetric).
    LONG lcsIntent;
    int profileIntent;
  } cases[] = {
      {"a named source profile (bare name: the colour folder)", "adobe-like.icc", (dir / "icc" / "adobe-like.icc").string(),
       "wide18.icc", (dir / "wide18.icc").string(), LCS_GM_IMAGES, 0},
      {"a source by path, relative colorimetric", nullptr, (dir / "icc" / "adobe-like.icc").string(), "wide18.icc",
       (dir / "wide18.icc").string(), LCS_GM_GRAPHICS, 1},
      {"sRGB to a grey display", "", "*sRGB", "grey22.icc", (dir / "grey22.icc").string(), LCS_GM_IMAGES, 0},
      {"sRGB to a display profile in memory", "", "*sRGB", nullptr, (dir / "wide18.icc").string(), LCS_GM_IMAGES, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    LOGCOLORSPACEA lcs{};
    lcs.lcsSignature = LCS_SIGNATURE;
    lcs.lcsVersion = 0x400;
    lcs.lcsSize = sizeof lcs;
    lcs.lcsCSType = LCS_WINDOWS_COLOR_SPACE;
    lcs.lcsIntent = c.lcsIntent;
    const std::string source = c.source ? c.source : c.transiccIn;
    // The file name field is a fixed array, and snprintf ends the text within it.
    std::snprintf(lcs.lcsFilename, sizeof lcs.lcsFilename, "%s", source.c_str());
    // Kept in a named, writable string because PROFILE takes a non-const pointer that must still
    // be valid when the profile is opened. The size passed on counts the closing zero.
    std::string destPath = c.dest ? (dir / c.dest).string() : std::string();
    PROFILE p = c.dest ? PROFILE{PROFILE_FILENAME, destPath.data(), DWORD(destPath.size() + 1)}
                       : PROFILE{PROFILE_MEMBUFFER, const_cast<char *>(wideBytes.data()), DWORD(wideBytes.size())};
    HPROFILE dest = ms.open(&p, PROFILE_READ, 1, 3);
    ASSERT_NE(dest, nullptr);
    HTRANSFORM t = ms.create(&lcs, dest, nullptr, BEST_MODE);
    // The profile is closed before the transform is used, so this also checks that a transform
    // works without its destination handle.
    ms.close(dest);
    ASSERT_NE(t, nullptr);
    std::vector<BYTE> out(bgr.size(), 0);
    // One row of 64 pixels is 192 bytes, already a multiple of four, so the row needs no padding
    // when the strides are given as 0.
    ASSERT_TRUE(ms.translate(t, bgr.data(), BM_RGBTRIPLETS, 64, 1, 0, out.data(), BM_RGBTRIPLETS, 0, nullptr, 0));
    ms.del(t);
    const auto want = Transicc(c.transiccIn, c.transiccOut, c.profileIntent, rgb, dir);
    // The loop below indexes want by pixel, so it has to have a row for each one.
    ASSERT_EQ(want.size(), 64u);
    for (size_t i = 0; i < 64; ++i) {
      // transicc gives R, G, B, or one grey value that shows in all three channels
      const bool grey = want[i].size() == 1;
      for (int ch = 0; ch < 3; ++ch) {
        const double w = grey ? want[i][0] : want[i][size_t(ch)];
        // Channel 0 (red) reads byte i * 3 + 2 and channel 2 (blue) byte i * 3. The tolerance of
        // one step allows for rounding to bytes against transicc's decimal values.
        EXPECT_NEAR(out[i * 3 + size_t(2 - ch)], w, 1.0) << "pixel " << i << " channel " << ch;
      }
    }
  }

  // a named source profile that is nowhere: no transform, the file is not found
  LOGCOLORSPACEA lcs{};
  lcs.lcsCSType = LCS_WINDOWS_COLOR_SPACE;
  lcs.lcsIntent = LCS_GM_IMAGES;
  std::snprintf(lcs.lcsFilename, sizeof lcs.lcsFilename, "%s", "absent.icc");
  std::string destPath = (dir / "wide18.icc").string();
  PROFILE p{PROFILE_FILENAME, destPath.data(), DWORD(destPath.size() + 1)};
  HPROFILE dest = ms.open(&p, PROFILE_READ, 1, 3);
  ASSERT_NE(dest, nullptr);
  // Cleared so that the error checked below is set by the create call and is not left from an
  // earlier one.
  SetLastError(0);
  EXPECT_EQ(ms.create(&lcs, dest, nullptr, BEST_MODE), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  ms.close(dest);
  unsetenv("XDG_DATA_HOME");
  fs::remove_all(dir);
}
