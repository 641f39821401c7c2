// The byte formats: state files decoded by a Python reader written from the archive's
// published string format, damaged states and bitmaps refused, icons made by icotool read
// and composed as ImageMagick renders them over the button face.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "uiframework.h"
#include "uitest.h"

using namespace tbfile;

namespace {

// Runs the state, bitmap and icon code of tbfile against outside programs and against damaged
// input. SampleState builds one state holding plain, separator and control items, and both state
// tests start from it. The refusal tests take good bytes, cut them or overwrite one field, and
// expect the parser to return false. The icon tests compose a parsed icon over the face colour
// first, then place its content box into a tool picture, so a wrong box also shows up as misplaced
// pixels.
State SampleState() {
  State s;
  s.title = std::string(300, 'T');  // 0xFF and a 16-bit length
  s.buttonW = 31, s.buttonH = 31, s.imageW = 24, s.imageH = 24;
  Item a;
  // 57600 here and 33000 in the last item lie above 32767, so an id taken for a signed 16-bit
  // number would come out negative in the JSON.
  a.id = 57600, a.style = 0, a.image = 3, a.text = "New";
  Item sep;
  sep.style = 1;
  Item combo;
  combo.id = 1200, combo.control = true;
  combo.ctl.cls = "WND_COMBOBOX";
  combo.ctl.style = 0x50200003, combo.ctl.id = 1200, combo.ctl.width = 80, combo.ctl.height = 103;
  combo.ctl.items = {"one", "two"};
  combo.ctl.selected = 0xFFFF, combo.ctl.droppedWidth = 90, combo.ctl.selFieldHeight = 15;
  Item colour;
  colour.id = 1166, colour.control = true;
  colour.ctl.cls = "WND_MCOLOR", colour.ctl.width = 40, colour.ctl.height = 36, colour.ctl.id = 1166;
  Item unknown;
  unknown.id = 1300, unknown.control = true, unknown.ctl.cls = "WND_UNKNOWN";
  Item last;
  last.id = 33000, last.style = 0, last.image = 0xFFFF, last.text = std::string(70000, 'x');  // 32-bit length
  s.items = {a, sep, combo, colour, unknown, last};
  return s;
}

TEST(StateFile, PythonReaderDecodesWhatIsWritten) {
  State s = SampleState();
  std::vector<uint8_t> bytes = WriteState(s);
  std::string path = uitest::TempPath("sample.tbs");
  uitest::WriteBytes(path, bytes);
  std::string json = uitest::Run("/usr/bin/python3 tbstate_reader.py " + path);
  // Compared as text, so key order and spacing count too; 1344274435 is the combo's style
  // 0x50200003 in decimal.
  std::string expect = std::string("{\"title\": \"") + std::string(300, 'T') +
                       "\", \"count\": 6, \"sizes\": [31, 31, 24, 24], \"items\": ["
                       "{\"id\": 57600, \"control\": 0, \"style\": 0, \"image\": 3, \"text\": \"New\"}, "
                       "{\"id\": 0, \"control\": 0, \"style\": 1, \"image\": 0, \"text\": \"\"}, "
                       "{\"id\": 1200, \"control\": 1, \"record\": {\"class\": \"WND_COMBOBOX\", \"style\": 1344274435, "
                       "\"exstyle\": 0, \"id\": 1200, \"width\": 80, \"height\": 103, \"items\": [\"one\", \"two\"], "
                       "\"selected\": 65535, \"extent\": 0, \"dropped\": 90, \"selheight\": 15}}, "
                       "{\"id\": 1166, \"control\": 1, \"record\": {\"class\": \"WND_MCOLOR\", \"width\": 40, \"height\": 36, "
                       "\"id\": 1166}}, "
                       "{\"id\": 1300, \"control\": 1, \"record\": {\"class\": \"WND_UNKNOWN\"}}, "
                       "{\"id\": 33000, \"control\": 0, \"style\": 0, \"image\": 65535, \"text\": \"" +
                       std::string(70000, 'x') + "\"}], \"rest\": 0}\n";
  EXPECT_EQ(json, expect);

  State back;
  ASSERT_TRUE(ParseState(bytes.data(), bytes.size(), back));
  // Writing the parsed state again must give the same bytes, which catches a field the parser
  // drops without comparing the fields one by one.
  EXPECT_EQ(WriteState(back), bytes);
  EXPECT_FALSE(back.items[2].ctl.hasItems && back.items[2].ctl.items.size() != 2);
  DeleteFileA(path.c_str());
}

TEST(StateFile, EveryCutAndEveryOverlongLengthIsRefused) {
  State s = SampleState();
  // The next loop parses each shorter prefix, so the 70000 characters of the sample would mean
  // over 70000 parses.
  s.items.back().text = "short";
  s.title = "bar";
  std::vector<uint8_t> bytes = WriteState(s);
  for (size_t n = 0; n < bytes.size(); n++) {
    State out;
    EXPECT_FALSE(ParseState(bytes.data(), n, out)) << n;
  }
  // All numbers are stored low byte first. The first case has an empty title, a count of
  // 0x7FFFFFFF, four sizes of 1 and no items. The string cases use 0xFF to announce a 16-bit
  // length and 0xFFFF there to announce a 32-bit one: 0x1000 = 4096 characters are promised and
  // one follows. The combo's class name is 12 characters long, and its record ends in an item
  // count of 0xFFFE = 65534 with no strings behind it.
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"count beyond the file", {0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 1, 0, 1, 0, 1, 0}},
      {"32-bit string length beyond the file", {0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0xFF}},
      {"16-bit string length beyond the file", {0xFF, 0x00, 0x10, 'a'}},
      {"combo item count beyond the file",
       {0, 1, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 5, 0, 0, 0, 1, 12, 'W', 'N', 'D', '_', 'C', 'O', 'M', 'B', 'O', 'B', 'O', 'X',
        0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 10, 0, 10, 0, 0xFE, 0xFF}},
  };
  for (auto &c : cases) {
    State out;
    EXPECT_FALSE(ParseState(c.bytes.data(), c.bytes.size(), out)) << c.what;
  }
}

TEST(ImagesFile, DamagedHeadersAreRefused) {
  std::vector<uint8_t> good = uitest::ReadBytes("grey8.bmp");
  ASSERT_FALSE(good.empty());
  Dib d;
  ASSERT_TRUE(ParseBmp(good.data(), good.size(), d));
  EXPECT_EQ(d.bpp, 8);
  EXPECT_EQ(d.width, 20);
  EXPECT_NE(std::find(d.colors.begin(), d.colors.end(), 0xC0C0C0u), d.colors.end());
  // Offsets count from the start of the file, where the two headers take 14 + 40 = 54 bytes.
  // Moving the pixels to 60 therefore leaves 6 bytes for the colour table, room for one 4-byte
  // entry. The height 0xFFFFFFFE is -2 when read as signed.
  struct Case {
    const char *what;
    size_t at;
    uint32_t value;
    int width;
  } cases[] = {
      {"not BM", 0, 'X', 1},
      {"information header of 39 bytes", 14, 39, 4},
      {"file size beyond the file", 2, 5000, 4},
      {"pixels beyond the file", 10, 1100, 4},
      {"colour table over the pixels", 10, 60, 4},
      {"width 0", 18, 0, 4},
      {"negative height", 22, 0xFFFFFFFE, 4},
      {"huge width", 18, 0x7FFFFFFF, 4},
      {"compressed", 30, 1, 4},
      {"12 bits a pixel", 28, 12, 2},
  };
  for (auto &c : cases) {
    std::vector<uint8_t> b = good;
    // Writes the value low byte first and only as wide as its field: 12 bits a pixel becomes the
    // bytes 12, 0 at 28 and 29, leaving the compression field at 30 alone.
    for (int i = 0; i < c.width; i++) b[c.at + i] = uint8_t(c.value >> (8 * i));
    EXPECT_FALSE(ParseBmp(b.data(), b.size(), d)) << c.what;
  }
  EXPECT_FALSE(ParseBmp(good.data(), good.size() - 1, d)) << "a file shorter than its size";
}

TEST(ImagesFile, WrittenFileIsReadByPil) {
  Dib d;
  d.width = 3, d.height = 2, d.bpp = 24;
  // Three pixels of 3 bytes make 9, padded to 12 because bitmap rows end on a 4-byte boundary; the
  // second row is therefore addressed by Stride() and not by 9.
  d.bits.assign(size_t(d.Stride()) * 2, 0);
  // bottom row: blue, green, red; top row: grey 192 (blue, green, red bytes)
  uint8_t bottom[9] = {255, 0, 0, 0, 255, 0, 0, 0, 255};
  std::copy(bottom, bottom + 9, d.bits.begin());
  std::fill(d.bits.begin() + d.Stride(), d.bits.begin() + d.Stride() + 9, 192);
  std::string path = uitest::TempPath("w.bmp");
  uitest::WriteBytes(path, WriteBmp(d));
  std::string out = uitest::Run("/usr/bin/python3 -c \"from PIL import Image; im=Image.open('" + path +
                                "').convert('RGB'); print([im.getpixel((x,y)) for y in range(2) for x in range(3)])\"");
  EXPECT_EQ(out, "[(192, 192, 192), (192, 192, 192), (192, 192, 192), (0, 0, 255), (0, 255, 0), (255, 0, 0)]\n");
  DeleteFileA(path.c_str());
}

// ImageMagick's picture of an icon over the button face, top-down 0x00RRGGBB.
std::vector<uint32_t> MagickOverFace(const std::string &ico, int &w, int &h) {
  std::string ppm = uitest::TempPath("icon.ppm");
  uitest::Run("convert " + ico + " -background '#C0C0C0' -flatten -depth 8 " + ppm);
  std::vector<uint8_t> b = uitest::ReadBytes(ppm);
  DeleteFileA(ppm.c_str());
  std::vector<uint32_t> px;
  int maxv = 0;
  int used = 0;
  // %n stores the length of the header without counting as a match, hence 3. For an empty file w
  // and h keep the caller's 0, and its check for 24 fails before any pixels are compared.
  if (b.empty() || sscanf(reinterpret_cast<const char *>(b.data()), "P6 %d %d %d%n", &w, &h, &maxv, &used) != 3) return px;
  // One whitespace byte separates the header from the pixels.
  const uint8_t *p = b.data() + used + 1;
  for (int i = 0; i < w * h; i++, p += 3) px.push_back(uint32_t(p[0]) << 16 | p[1] << 8 | p[2]);
  return px;
}

TEST(Icons, ComposedAsImageMagickRendersThem) {
  for (const char *name : {"offcentre.ico", "full.ico"}) {
    std::vector<uint8_t> bytes = uitest::ReadBytes(name);
    IconImage icon;
    ASSERT_TRUE(ParseIcon(bytes.data(), bytes.size(), icon)) << name;
    // Has to be the same colour as the background given to convert, or each transparent pixel
    // would differ.
    Composed c = ComposeIcon(icon, 0xC0C0C0);
    int w = 0, h = 0;
    std::vector<uint32_t> ref = MagickOverFace(name, w, h);
    ASSERT_EQ(w, 24);
    ASSERT_EQ(h, 24);
    EXPECT_EQ(c.pixels, ref) << name;
  }
}

TEST(Icons, ContentBoxIsCentredAndCut) {
  std::vector<uint8_t> off = uitest::ReadBytes("offcentre.ico"), full = uitest::ReadBytes("full.ico"),
                       grey = uitest::ReadBytes("facegrey.ico");
  IconImage a, b, g;
  ASSERT_TRUE(ParseIcon(off.data(), off.size(), a));
  ASSERT_TRUE(ParseIcon(full.data(), full.size(), b));
  ASSERT_TRUE(ParseIcon(grey.data(), grey.size(), g));
  Composed ca = ComposeIcon(a, 0xC0C0C0);
  // the red block from (2, 3) and the blue pixel at (20, 18): box (2, 3)-(21, 19)
  EXPECT_EQ(ca.left, 2);
  EXPECT_EQ(ca.top, 3);
  EXPECT_EQ(ca.right, 21);
  EXPECT_EQ(ca.bottom, 19);
  // 19 x 16 in 24 x 24: placed at (2, 4), the red block's corner at (2, 4)
  std::vector<uint32_t> big = PlaceIconContent(ca, 24, 24, 0xC0C0C0);
  // (24 - 19) / 2 gives 2 with the half dropped, and (24 - 16) / 2 gives 4. The neighbours to the
  // left and above must still be face, which pins the corner exactly.
  EXPECT_EQ(big[4 * 24 + 2], 0xFF0000u);
  EXPECT_EQ(big[4 * 24 + 1], 0xC0C0C0u);
  EXPECT_EQ(big[3 * 24 + 2], 0xC0C0C0u);
  // a full 24 x 24 content in 17 x 16 loses 3 columns left, 4 right, 4 rows top and bottom
  Composed cb = ComposeIcon(b, 0xC0C0C0);
  // (17 - 24) / 2 is -3.5, taken towards zero as -3, so the odd column is lost on the right. Pixel
  // (0, 0) here is pixel (3, 4) of the icon, index 4 * 24 + 3 = 99.
  std::vector<uint32_t> small = PlaceIconContent(cb, 17, 16, 0xC0C0C0);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 17; x++) ASSERT_EQ(small[y * 17 + x], cb.pixels[(y + 4) * 24 + x + 3]) << x << "," << y;
  // every pixel the face colour: plain face
  Composed cg = ComposeIcon(g, 0xC0C0C0);
  // A top of -1 marks an icon without content.
  EXPECT_EQ(cg.top, -1);
  std::vector<uint32_t> plain = PlaceIconContent(cg, 17, 16, 0xC0C0C0);
  EXPECT_EQ(plain, std::vector<uint32_t>(17 * 16, 0xC0C0C0u));
}

TEST(Icons, MalformedResourcesGiveNoIcon) {
  std::vector<uint8_t> good = uitest::ReadBytes("offcentre.ico");
  // The directory head takes 6 bytes and its one entry 16, so the image's own header starts at 22,
  // with its width at 26 and its bit count at 36.
  struct Case {
    const char *what;
    size_t at;
    uint32_t value;
    int width;
  } cases[] = {
      {"type 2", 2, 2, 2},         {"no image", 4, 0, 2},          {"17 colours", 8, 17, 1},
      {"offset beyond", 18, 5000, 4}, {"header of 12 bytes", 22, 12, 4}, {"8 bits", 36, 8, 2},
      {"width unlike the entry", 26, 32, 4},
  };
  IconImage icon;
  for (auto &c : cases) {
    std::vector<uint8_t> b = good;
    for (int i = 0; i < c.width; i++) b[c.at + i] = uint8_t(c.value >> (8 * i));
    EXPECT_FALSE(ParseIcon(b.data(), b.size(), icon)) << c.what;
  }
  // The lengths stop one byte short of a boundary: 5 before the directory head ends, 21 before the
  // entry ends at 22, 61 before the image header ends at 22 + 40 = 62; 0 is the empty resource.
  for (size_t n : {size_t(0), size_t(5), size_t(21), size_t(61), good.size() - 1})
    EXPECT_FALSE(ParseIcon(good.data(), n, icon)) << n;
}

}  // namespace
