// "Image Info" of layered files: PSD files written by ImageMagick, cross-read with psd-tools and
// exiftool (psdinfo_ref.py); hand-made headers for the modes, names and lengths the reader refuses;
// truncated files showing only name and format; the dialog itself through the input driver.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <dialogscript.h>

#include "imageinfo.h"

namespace {

// The system interpreter wins over a python3 found earlier in PATH; the bare name is the fallback.
// The result is pasted into shell commands.
const char *IiPython() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }
// Directory of the running test binary, where psdinfo_ref.py is expected. readlink writes no
// terminator, so the string is built from the returned length; a failure gives an empty string.
std::string IiFolder() {
  char buf[4096] = {};
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string p(buf, n > 0 ? size_t(n) : 0);
  return p.substr(0, p.rfind('/'));
}
// mkdtemp fills in the X's in place, so the template has to be a writable array; the returned
// string is a copy that outlives it.
std::string IiTempDir() {
  char tmpl[] = "/tmp/lvinfoXXXXXX";
  return mkdtemp(tmpl);
}
void IiWrite(const std::string &path, const std::vector<uint8_t> &b) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
}

// Appends the low bytes of v, highest first, as the format is big-endian: IiPut(b, 1005, 2) adds
// 0x03 0xED.
void IiPut(std::vector<uint8_t> &b, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
}
// One record of the resource section. The name's length is written as a single byte, so it must
// stay below 256.
struct IiResource {
  uint16_t id;
  std::string name;
  std::vector<uint8_t> data;
};
// Builds the 16-byte resolution record: each axis is a 16.16 fixed-point value, its unit (1 per
// inch, 2 per centimetre) and a second unit field held at 1. 72.5 is stored as 72.5 * 65536 =
// 4751360.
std::vector<uint8_t> IiResolution(double x, int xu, double y, int yu) {
  std::vector<uint8_t> d;
  IiPut(d, uint32_t(std::lround(x * 65536)), 4);
  IiPut(d, uint32_t(xu), 2);
  IiPut(d, 1, 2);
  IiPut(d, uint32_t(std::lround(y * 65536)), 4);
  IiPut(d, uint32_t(yu), 2);
  IiPut(d, 1, 2);
  return d;
}
// A layered file's header and resources (nothing after them).
std::vector<uint8_t> IiHeader(int mode, int depth, const std::vector<IiResource> &res, int w = 30, int h = 20,
                              int colourData = 0) {
  // The fixed part is 26 bytes: signature, version and six zeros (12), channels (2), height and
  // width (4 each), depth and mode (2 each). The colour data length follows at offset 26, so
  // without colour data the resource length is at 30 and the first record at 34. Tests below patch
  // bytes by these offsets.
  std::vector<uint8_t> b = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
  IiPut(b, 3, 2);
  // Height comes before width in the file, the reverse of the parameter order.
  IiPut(b, uint32_t(h), 4);
  IiPut(b, uint32_t(w), 4);
  IiPut(b, uint32_t(depth), 2);
  IiPut(b, uint32_t(mode), 2);
  IiPut(b, uint32_t(colourData), 4);
  b.insert(b.end(), size_t(colourData), 7);
  // The records are gathered apart because their total length, padding included, has to be written
  // before them.
  std::vector<uint8_t> r;
  for (const auto &x : res) {
    r.insert(r.end(), {'8', 'B', 'I', 'M'});
    IiPut(r, x.id, 2);
    r.push_back(uint8_t(x.name.size()));
    r.insert(r.end(), x.name.begin(), x.name.end());
    // The length byte and the name together take an even number of bytes: an empty name gets one
    // pad byte, "res" none.
    if ((x.name.size() + 1) % 2) r.push_back(0);
    // The stored size leaves out the pad byte, so a reader has to round an odd size up to reach
    // the next record.
    IiPut(r, uint32_t(x.data.size()), 4);
    r.insert(r.end(), x.data.begin(), x.data.end());
    if (x.data.size() % 2) r.push_back(0);
  }
  IiPut(b, uint32_t(r.size()), 4);
  b.insert(b.end(), r.begin(), r.end());
  return b;
}

// Gives the seven texts in order: name, format, type, dimensions, compression, colours,
// resolution. Index 6 is thus the resolution.
std::vector<std::string> IiDescribe(const std::string &path) {
  CString t[7];
  CImageInfo::DescribeFile(path.c_str(), t);
  std::vector<std::string> v;
  for (auto &s : t) v.push_back(LPCSTR(s));
  return v;
}

}  // namespace

TEST(ImageInfo, ResolutionsKeepTwoDecimalsCutTowardZero) {
  // Rounding would turn 28.3464 into 28.35 and 299.999 into 300. 72.05 has no exact binary form,
  // yet must not drop to 72.04. The product is a per-inch value turned into dots per centimetre,
  // just above 28.35.
  struct {
    double v;
    const char *text;
  } cases[] = {{72, "72"}, {72.5, "72.5"}, {72.05, "72.05"}, {28.3464, "28.34"}, {299.999, "299.99"},
               {0.004, "0"}, {72.0090026855469 * 0.39370078740157477, "28.35"}, {150.000015258789, "150"}};
  for (auto &c : cases) EXPECT_STREQ(LPCSTR(CImageInfo::FormatResolution(c.v)), c.text) << c.v;
}

TEST(ImageInfo, ImageMagickFilesReadAsPsdToolsAndExiftoolReadThem) {
  if (std::system("convert -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick is not installed";
  const std::string dir = IiTempDir();
  struct {
    const char *name, *make;
    std::vector<std::string> shown;  // type, dimensions, compression, colours, resolution
  } cases[] = {
      {"g8.psd", "gradient:white-black -colorspace Gray -depth 8 -density 150",
       {"GreyScale", "20 X 10", "Uncompressed", "256", "150 X 150 dot/inch"}},
      {"g16.psd", "gradient:white-black -colorspace Gray -depth 16 -density 96",
       {"GreyScale", "20 X 10", "Uncompressed", "65,536", "96 X 96 dot/inch"}},
      {"rgb8.psd", "gradient:red-blue -depth 8 -units PixelsPerCentimeter -density 28.35",
       {"RGB", "20 X 10", "Uncompressed", "16,777,216", "28.35 X 28.35 dot/cm"}},
      {"rgb16.psd", "gradient:red-blue -depth 16 -density 72.05x300",
       {"RGB", "20 X 10", "Uncompressed", "48 bits per pixel", "72.05 X 300 dot/inch"}},
      {"pal.psd", "gradient:red-blue -type Palette -depth 8 -density 72",
       {"Color Paletted", "20 X 10", "Uncompressed", "256", "72 X 72 dot/inch"}},
      {"bw.psd", "gradient:white-black -type bilevel -depth 1 -density 300",
       {"Black & White", "20 X 10", "Uncompressed", "2", "300 X 300 dot/inch"}},
  };
  // Paths are collected in case order, since the script's output is later read one line per case
  // in that same order.
  std::string files;
  for (auto &c : cases) {
    const std::string cmd = "convert -size 20x10 " + std::string(c.make) + " " + dir + "/" + c.name;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    files += " " + dir + "/" + c.name;
  }
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> t = IiDescribe(dir + "/" + c.name);
    EXPECT_EQ(t[0], c.name);
    EXPECT_EQ(t[1], "Adobe Photoshop Image");
    EXPECT_EQ(std::vector<std::string>(t.begin() + 2, t.end()), c.shown);
  }
  // Checked only after the displayed texts, so those are still tested where psd-tools is absent.
  if (std::system((std::string(IiPython()) + " -c 'import psd_tools' >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "python3-psd-tools is not installed";
  FILE *p = popen((std::string(IiPython()) + " " + IiFolder() + "/psdinfo_ref.py" + files).c_str(), "r");
  ASSERT_NE(p, nullptr);
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    char line[512] = "";
    ASSERT_NE(fgets(line, sizeof line, p), nullptr);
    std::istringstream in(line);
    int w, h, depth, mode;
    long hf, vf;
    int hu, vu;
    std::string ex, ey;
    in >> w >> h >> depth >> mode >> hf >> hu >> vf >> vu >> ex >> ey;
    // Fails if any of the ten fields is missing or malformed, before the values are compared.
    ASSERT_TRUE(in) << line;
    int type = 0, mw = 0, mh = 0;
    LAYEREDFILEINFO info;
    ASSERT_TRUE(CImageInfo::ReadLayeredHeader((dir + "/" + c.name).c_str(), &type, &mw, &mh, &info));
    EXPECT_EQ(mw, w);
    EXPECT_EQ(mh, h);
    // The expected type code depends on colour mode and depth: bilevel 1, grey 8 or 32 at 16 bits,
    // paletted 4, otherwise 16 or 64 at 16 bits.
    const int expectedType = mode == 0 ? 1 : mode == 1 ? (depth == 16 ? 32 : 8) : mode == 2 ? 4 : depth == 16 ? 64 : 16;
    EXPECT_EQ(type, expectedType);
    // The script reports the raw 16.16 integer, so dividing by 65536 restores the stored
    // resolution, whatever its unit.
    EXPECT_FLOAT_EQ(info.xRes, float(hf / 65536.0));
    EXPECT_FLOAT_EQ(info.yRes, float(vf / 65536.0));
    EXPECT_EQ(info.xResUnit, hu);
    EXPECT_EQ(info.yResUnit, vu);
    if (ex != "-") {  // exiftool, where it is installed
      EXPECT_NEAR(info.xRes, std::stod(ex), 1e-3);
    }
    if (ey != "-") {
      EXPECT_NEAR(info.yRes, std::stod(ey), 1e-3);
    }
  }
  pclose(p);
}

TEST(ImageInfo, RefusedHeadersAndTruncatedFilesShowOnlyNameAndFormat) {
  const std::string dir = IiTempDir();
  const std::vector<IiResource> res = {{1000, "", {1, 2, 3}}, {1005, "res", IiResolution(72.5, 1, 72.5, 1)},
                                       {1036, "thumb", std::vector<uint8_t>(33, 9)}};
  // This file is 140 bytes: colour data at 30 to 39, the resource length at 40, records at 44, 60
  // and 90. The first record has 3 data bytes, so the resolution is found only if its pad byte is
  // skipped.
  const std::vector<uint8_t> good = IiHeader(3, 8, res, 30, 20, 10);
  IiWrite(dir + "/good.psd", good);
  EXPECT_EQ(IiDescribe(dir + "/good.psd"),
            (std::vector<std::string>{"good.psd", "Adobe Photoshop Image", "RGB", "30 X 20", "Uncompressed",
                                      "16,777,216", "72.5 X 72.5 dot/inch"}));
  // every cut inside the header, the colour data or the resources fails cleanly
  for (size_t cut : {size_t(0), size_t(11), size_t(25), size_t(29), size_t(36), size_t(45), size_t(50),
                     good.size() / 2, good.size() - 40, good.size() - 1}) {
    SCOPED_TRACE(cut);
    // Each pass overwrites the same file. The cuts reach from an empty file to 139 bytes, where
    // only the last record's pad byte is gone, and even that is refused. The upper-case extension
    // still has to give the format name.
    IiWrite(dir + "/cut.PSD", std::vector<uint8_t>(good.begin(), good.begin() + long(cut)));
    EXPECT_EQ(IiDescribe(dir + "/cut.PSD"), (std::vector<std::string>{"cut.PSD", "Adobe Photoshop Image", "", "", "", "", ""}));
  }
  // The format text comes from the file name alone, so it remains when the header is refused.
  auto only = [](const char *name, const char *format) {
    return std::vector<std::string>{name, format, "", "", "", "", ""};
  };
  // an unknown colour mode; a name longer than the rest of the section; a data size beyond it
  IiWrite(dir + "/cmyk.lvd", IiHeader(4, 8, res));
  EXPECT_EQ(IiDescribe(dir + "/cmyk.lvd"), only("cmyk.lvd", "Lumivex Image"));
  std::vector<uint8_t> longName = IiHeader(1, 8, {{1005, "ab", IiResolution(72, 1, 72, 1)}});
  // Offset 40 follows the signature and id of the record at 34. A 200-byte name cannot fit in the
  // 30-byte section.
  longName[26 + 4 + 4 + 4 + 2] = 200;  // the name's length byte
  IiWrite(dir + "/name.psd", longName);
  EXPECT_EQ(IiDescribe(dir + "/name.psd"), only("name.psd", "Adobe Photoshop Image"));
  std::vector<uint8_t> bigData = IiHeader(1, 8, {{1005, "", IiResolution(72, 1, 72, 1)}});
  // With an empty name and its pad byte, the size field starts at 42. The size becomes 0x7F000010,
  // still positive as a signed 32-bit number.
  bigData[26 + 4 + 4 + 4 + 2 + 2] = 0x7F;  // the data size's high byte
  // The extra bytes let the file run on past the section, whose stated length is unchanged.
  bigData.resize(bigData.size() + 64, 0);
  IiWrite(dir + "/data.psd", bigData);
  EXPECT_EQ(IiDescribe(dir + "/data.psd"), only("data.psd", "Adobe Photoshop Image"));
  // a colour data length beyond the file
  std::vector<uint8_t> colour = IiHeader(3, 8, res);
  // The length's high byte makes it 0x40000000, a gibibyte.
  colour[26] = 0x40;
  IiWrite(dir + "/colour.psd", colour);
  EXPECT_EQ(IiDescribe(dir + "/colour.psd"), only("colour.psd", "Adobe Photoshop Image"));
  // no resolution record: no resolution; a name without extension is a Photoshop image
  IiWrite(dir + "/noext", IiHeader(1, 16, {{1000, "", {1, 2}}}));
  EXPECT_EQ(IiDescribe(dir + "/noext"), (std::vector<std::string>{"noext", "Adobe Photoshop Image", "GreyScale", "30 X 20",
                                                                   "Uncompressed", "65,536", ""}));
  // units: both centimetres converted; mixed shown in dots per inch as stored
  IiWrite(dir + "/cm.psd", IiHeader(1, 8, {{1005, "", IiResolution(254, 2, 127, 2)}}));
  // The stored values are per inch even when the unit says centimetres: 254 / 2.54 = 100 and 127 /
  // 2.54 = 50.
  EXPECT_EQ(IiDescribe(dir + "/cm.psd")[6], "100 X 50 dot/cm");
  IiWrite(dir + "/mixed.psd", IiHeader(1, 8, {{1005, "", IiResolution(254, 2, 127, 1)}}));
  EXPECT_EQ(IiDescribe(dir + "/mixed.psd")[6], "254 X 127 dot/inch");
  // a 16-byte record under another id, and id 1005 with another size, are skipped
  IiWrite(dir + "/other.psd", IiHeader(2, 8, {{1006, "", IiResolution(10, 1, 10, 1)},
                                               {1005, "", std::vector<uint8_t>(18, 1)}}));
  EXPECT_EQ(IiDescribe(dir + "/other.psd")[2], "Color Paletted");
  EXPECT_EQ(IiDescribe(dir + "/other.psd")[6], "");
  // a missing file
  EXPECT_EQ(IiDescribe(dir + "/none.psd"), only("none.psd", "Adobe Photoshop Image"));
}

TEST(ImageInfo, TheDialogShowsTheFieldsAndClosesWithOk) {
  const std::string dir = IiTempDir();
  IiWrite(dir + "/grey.psd", IiHeader(1, 16, {{1005, "", IiResolution(300, 1, 300, 1)}}, 640, 480));
  std::vector<std::string> shown;
  // Starts as TRUE so that the final check fails if the script step never runs.
  BOOL detailsEnabled = TRUE;
  // The step runs while DoModal is active, so the script has to exist before that call.
  dialogscript::Script script({[&](HWND dlg) {
    // The ids are listed in the order of the described texts, not in numeric order.
    for (int id : {100, 101, 104, 103, 107, 105, 106}) {
      char t[128] = "";
      GetDlgItemTextA(dlg, id, t, sizeof t);
      shown.push_back(t);
    }
    detailsEnabled = IsWindowEnabled(GetDlgItem(dlg, 116));
    POINT p = LvDriverCenter(GetDlgItem(dlg, IDOK));
    LvDriverClick(p.x, p.y);
  }});
  static HWND owner = dialogscript::MakeOwner("LvImageInfoTestOwner");
  CImageInfo dlg(CWnd::FromHandle(owner), (dir + "/grey.psd").c_str());
  EXPECT_EQ(dlg.DoModal(), IDOK);
  // No step may be left over, which shows that the dialog was closed by the script's click.
  EXPECT_EQ(script.Left(), 0u);
  EXPECT_EQ(shown, (std::vector<std::string>{"grey.psd", "Adobe Photoshop Image", "GreyScale", "640 X 480",
                                             "Uncompressed", "65,536", "300 X 300 dot/inch"}));
  EXPECT_FALSE(detailsEnabled);
}
