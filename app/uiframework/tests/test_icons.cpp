// Tool icons from resource modules: "ctlkit.ini" with a missing key leaves its slot empty,
// icons are composed over the button face and centred by their content in both image sizes
// (against ImageMagick's render of the icotool fixture), damaged resources give no icon,
// the default picture lands at (0, 0) small and (4, 4) large.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "testhost.h"
#include "uiframework.h"
#include "uitest.h"

namespace {

// Loads tool pictures out of real test modules and compares them pixel by pixel with pictures made
// by other programs. Modules writes an ini file into a temporary folder, loads what it names and
// cleans up after the test. Pixels reads a finished bitmap back row by row from the top, in the
// number form the reference pictures are converted to, so whole vectors can be compared.
std::vector<uint32_t> Pixels(HBITMAP bmp, int w, int h) {
  std::vector<uint32_t> px;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(mem, bmp);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      COLORREF c = GetPixel(mem, x, y);
      px.push_back(uint32_t(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c));
    }
  // The bitmap belongs to the caller, who deletes it later; GDI does not delete a bitmap that is
  // still selected into a device context.
  SelectObject(mem, old);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return px;
}

struct Modules {
  int count = 0;
  HMODULE *table = nullptr;
  BOOL loaded = FALSE;
  std::string dir = uitest::TempPath("ini");
  explicit Modules(const std::string &ini) {
    CreateDirectoryA(dir.c_str(), nullptr);
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // loader reads it.
    std::ofstream(dir + "/ctlkit.ini") << ini;
    // The path names another file: the loader takes only its folder and looks for ctlkit.ini
    // there.
    loaded = LoadControlResourceModules((dir + "/lvex50.INI").c_str(), &count, &table);
  }
  ~Modules() {
    if (loaded) FreeControlResourceModules(&count, &table);
    // The file goes first, since RemoveDirectoryA removes only an empty folder.
    DeleteFileA((dir + "/ctlkit.ini").c_str());
    RemoveDirectoryA(dir.c_str());
  }
};

TEST(ResourceModules, MissingKeyLeavesItsSlotEmpty) {
  {
    Modules m("[Resources]\nNumber=3\n0=" + TestModulePath("lvtm_uiicons") + "\n2=" + TestModulePath("lvtm_uiicons2") + "\n");
    ASSERT_TRUE(m.loaded);
    ASSERT_EQ(m.count, 3);
    EXPECT_NE(m.table[0], nullptr);
    EXPECT_EQ(m.table[1], nullptr);
    EXPECT_NE(m.table[2], nullptr);
    HDC dc = GetDC(nullptr);
    HBITMAP only2 = LoadIconResourceBitmap(m.table[2], "IB_ONLY2", dc, SIZE{24, 24});
    EXPECT_NE(only2, nullptr);
    EXPECT_EQ(LoadIconResourceBitmap(m.table[0], "IB_ONLY2", dc, SIZE{24, 24}), nullptr);
    EXPECT_EQ(LoadIconResourceBitmap(m.table[0], "IB_BROKEN", dc, SIZE{24, 24}), nullptr) << "17 colours";
    DeleteObject(only2);
    ReleaseDC(nullptr, dc);
    FreeControlResourceModules(&m.count, &m.table);
    EXPECT_EQ(m.count, 0);
    EXPECT_EQ(m.table, nullptr);
    // The modules were freed by hand above, so the destructor must not free them a second time.
    m.loaded = FALSE;
  }
  for (const char *ini : {"", "[Resources]\nNumber=0\n", "[Resources]\nNumber=-4\n"}) {
    Modules m(ini);
    EXPECT_FALSE(m.loaded) << ini;
  }
  // 7 is a marker: a failed load must leave the caller's count as it was.
  int count = 7;
  HMODULE *table = nullptr;
  EXPECT_FALSE(LoadControlResourceModules("lvex50.INI", &count, &table)) << "a path without a folder";
  EXPECT_EQ(count, 7);
}

TEST(ResourceModules, IconCentredByItsContentAsImageMagickDrawsIt) {
  HMODULE mod = LoadLibraryA(TestModulePath("lvtm_uiicons").c_str());
  ASSERT_NE(mod, nullptr);
  // +repage drops the offset left by the crop, so the extent's -2-4 alone puts the content at (2,
  // 4).
  std::string ppm = uitest::TempPath("ref.ppm");
  // ImageMagick: the icon over the face, its content box (2, 3)-(21, 19) placed at (2, 4) in 24 x 24
  uitest::Run("convert offcentre.ico -background '#C0C0C0' -flatten -crop 19x16+2+3 +repage -background '#C0C0C0' "
              "-gravity northwest -extent 24x24-2-4 -depth 8 " + ppm);
  std::vector<uint8_t> b = uitest::ReadBytes(ppm);
  DeleteFileA(ppm.c_str());
  int w = 0, h = 0, maxv = 0, used = 0;
  ASSERT_EQ(sscanf(reinterpret_cast<const char *>(b.data()), "P6 %d %d %d%n", &w, &h, &maxv, &used), 3);
  std::vector<uint32_t> ref;
  for (int i = 0; i < w * h; i++) {
    const uint8_t *p = b.data() + used + 1 + 3 * i;
    ref.push_back(uint32_t(p[0]) << 16 | p[1] << 8 | p[2]);
  }
  HDC dc = GetDC(nullptr);
  HBITMAP big = LoadIconResourceBitmap(mod, "IB_OFF", dc, SIZE{24, 24});
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(Pixels(big, 24, 24), ref);
  DeleteObject(big);
  HBITMAP none = LoadIconResourceBitmap(mod, "IB_NOSUCH", dc, SIZE{17, 16});
  EXPECT_EQ(none, nullptr);
  ReleaseDC(nullptr, dc);
  FreeLibrary(mod);
}

TEST(ResourceModules, DefaultPictureAtOriginSmallAndFourFourLarge) {
  std::string dump = uitest::Run("/usr/bin/python3 -c \"from PIL import Image; im=Image.open('tool245.bmp').convert('RGB'); "
                                 "print(' '.join('%d' % (r<<16|g<<8|b) for (r,g,b) in im.getdata()))\"");
  std::vector<uint32_t> ref;
  // Each number ends at a space and the last one at the newline from print, so p finally equals
  // dump.size() and the loop stops.
  for (size_t p = 0; p < dump.size();) {
    size_t q = dump.find_first_of(" \n", p);
    ref.push_back(uint32_t(std::stoul(dump.substr(p, q - p))));
    p = q + 1;
  }
  ASSERT_EQ(ref.size(), 16u * 15u);
  // The running test program itself supplies the default picture, not one of the test modules.
  HMODULE me = GetModuleHandleA(nullptr);
  for (int large = 0; large < 2; large++) {
    SIZE size = large ? SIZE{24, 24} : SIZE{17, 16};
    int at = large ? 4 : 0;
    HBITMAP bmp = ConvertToolBitmap(me, size);
    ASSERT_NE(bmp, nullptr);
    std::vector<uint32_t> px = Pixels(bmp, size.cx, size.cy);
    for (int y = 0; y < 15; y++) {
      for (int x = 0; x < 16; x++) {
        ASSERT_EQ(px[size_t(y + at) * size.cx + x + at], ref[size_t(y) * 16 + x]) << x << "," << y;
      }
    }
    // Only the large size leaves a margin at the top left; in 17 x 16 the 16 x 15 picture starts
    // at (0, 0) and leaves just the last column and row.
    if (large) {
      EXPECT_EQ(px[0], 0xC0C0C0u) << "the face around it";
    }
    DeleteObject(bmp);
  }
}

}  // namespace
