// Image lists: masked strips made by ImageMagick are cut into images and drawn normally,
// transparently, with a background colour, selected and focused; the results are checked
// against the same composite made by python3-pil from the strip file.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "comctl_test_util.h"

namespace {

// mkdtemp replaces the six X's in place, so the template has to be a writable local array and not
// a string literal. A failure gives an empty string, which SetUp turns into a fatal failure.
std::string tempDir() {
  char t[] = "/tmp/lvimlXXXXXX";
  return mkdtemp(t) ? t : "";
}

// The command goes through the shell, so colours such as '#C00000' need their quotes; a bare # at
// the start of a word would begin a shell comment.
bool run(const std::string &cmd) { return system(cmd.c_str()) == 0; }

// A memory canvas of 32-bit pixels that a test draws into and reads back.
struct Canvas {
  int cx, cy;
  HDC dc = nullptr;
  HBITMAP bmp = nullptr;
  uint32_t *bits = nullptr;
  Canvas(int w, int h) : cx(w), cy(h) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    // The negative height makes the bitmap top-down: row 0 comes first in memory. With 32-bit
    // pixels the rows have no padding either, so at() and pattern() can index with y * cx + x.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    dc = CreateCompatibleDC(nullptr);
    bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, (void **)&bits, nullptr, 0);
    SelectObject(dc, bmp);
  }
  ~Canvas() {
    // The DC goes first because a bitmap cannot be deleted while it is selected into one. The
    // memory behind bits belongs to the bitmap and goes with it.
    DeleteDC(dc);
    DeleteObject(bmp);
  }
  COLORREF at(int x, int y) const {
    // GDI may hold drawing calls back in a batch; they must reach the bitmap before its memory is
    // read directly.
    GdiFlush();
    uint32_t p = bits[(size_t)y * cx + x];
    // A DIB pixel holds red in bits 16 to 23, while a COLORREF holds it in the lowest byte, so the
    // channels are taken apart and put together again. The pattern's pixel at 1,1 is 0x000A20 and
    // comes back as RGB(0, 10, 32).
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  }
  // a diagonal pattern, so that what shows through a mask is told apart from a fill
  void pattern() {
    // Green is (7x + 3y) modulo 256, blue is fixed at 0x20 and red stays 0. No pattern pixel can
    // therefore equal the magenta used as the mask colour.
    for (int y = 0; y < cy; y++)
      for (int x = 0; x < cx; x++) bits[(size_t)y * cx + x] = (uint32_t)(((x * 7 + y * 3) & 0xFF) << 8 | 0x20);
  }
};

// The strip: four images of 8 x 6 on magenta (transparent) and two columns left over.
const char *kStripDraw =
    "-size 34x6 xc:'#FF00FF' -fill '#C00000' -draw 'rectangle 1,1,4,3' -fill '#0000FF' -draw 'rectangle 8,0,15,5' "
    "-fill '#00FF00' -draw 'point 16,0' -fill '#808080' -draw 'rectangle 26,2,31,5' -fill white -draw 'point 33,0'";

class ComctlImageList : public ComctlTest {
 protected:
  void SetUp() override {
    ComctlTest::SetUp();
    dir = tempDir();
    ASSERT_FALSE(dir.empty());
    strip = dir + "/strip.bmp";
    // TrueColor keeps ImageMagick from writing a palette for these few colours, and the BMP3
    // prefix selects the plain version 3 header.
    ASSERT_TRUE(run(std::string("convert ") + kStripDraw + " -type TrueColor BMP3:" + strip));
  }
  void TearDown() override {
    // This also runs when SetUp stopped at a fatal assertion, so the command's result is ignored.
    run("rm -rf " + dir);
    ComctlTest::TearDown();
  }
  std::string dir, strip;
};

TEST_F(ComctlImageList, MaskedStripDrawnAsPilComposites) {
  // Only the image width, 8, is given; the height of 6 comes from the strip. The 2 is the number
  // of images the list grows by.
  HIMAGELIST il = ImageList_LoadImageA(nullptr, strip.c_str(), 8, 2, RGB(255, 0, 255), IMAGE_BITMAP, LR_LOADFROMFILE);
  ASSERT_TRUE(il);
  EXPECT_EQ(ImageList_GetImageCount(il), 4) << "the two columns left over make no image";
  int cx = 0, cy = 0;
  EXPECT_TRUE(ImageList_GetIconSize(il, &cx, &cy));
  EXPECT_EQ(cx, 8);
  EXPECT_EQ(cy, 6);

  // one row of images a style: each image i at x = 10 * i
  struct Row {
    // The order of this table must match the rows list in the Python script below: both sides use
    // the row's position to choose its band of 8 pixel rows.
    const char *name;  // the composite the reference makes
    UINT style;
    COLORREF bk;
  } rows[] = {
      {"transparent", ILD_TRANSPARENT, CLR_NONE},
      {"normal", ILD_NORMAL, CLR_NONE},  // no background colour: the mask applies
      {"bk", ILD_NORMAL, RGB(10, 200, 30)},
      {"selected", ILD_SELECTED | ILD_TRANSPARENT, CLR_NONE},
      {"focus", ILD_FOCUS | ILD_TRANSPARENT, CLR_NONE},
      {"mask", ILD_MASK, CLR_NONE},
  };
  // Images of 8 x 6 stand at steps of 10 across and 8 down, which leaves two columns and two rows
  // of pattern between them. Those gaps are compared too, so drawing outside an image is noticed.
  const int W = 40, H = 8 * (int)(sizeof rows / sizeof rows[0]);
  Canvas c(W, H);
  c.pattern();
  // the pattern as a file for the reference
  {
    // The background is saved before anything is drawn, so the reference starts from the same
    // pixels as the canvas.
    std::ofstream bg(dir + "/bg.ppm", std::ios::binary);
    bg << "P6\n" << W << " " << H << "\n255\n";
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        COLORREF p = c.at(x, y);
        bg.put((char)GetRValue(p)).put((char)GetGValue(p)).put((char)GetBValue(p));
      }
  }
  int r = 0;
  for (const Row &row : rows) {
    // The background colour belongs to the list and not to the draw call, so it is set again for
    // each row.
    ImageList_SetBkColor(il, row.bk);
    for (int i = 0; i < 4; i++) EXPECT_TRUE(ImageList_Draw(il, i, c.dc, 10 * i, 8 * r, row.style)) << row.name;
    r++;
  }
  ImageList_SetBkColor(il, CLR_NONE);
  COLORREF hl = GetSysColor(COLOR_HIGHLIGHT);

  std::ofstream py(dir + "/ref.py");
  // Selected pixels are an even mix with the highlight colour and focused ones take a quarter of
  // it, both rounded down. Where the highlight's channel is 0, a channel of 255 becomes 127 when
  // selected and 191 when focused. The mask row paints clear pixels white and the others black, so
  // no pattern shows inside its images.
  py << "from PIL import Image\n"
        "strip = Image.open('" << strip << "').convert('RGB')\n"
        "out = Image.open('" << dir << "/bg.ppm').convert('RGB')\n"
        "hl = (" << (int)GetRValue(hl) << "," << (int)GetGValue(hl) << "," << (int)GetBValue(hl) << ")\n"
        "rows = ['transparent', 'normal', 'bk', 'selected', 'focus', 'mask']\n"
        "for r, kind in enumerate(rows):\n"
        "  for i in range(4):\n"
        "    for y in range(6):\n"
        "      for x in range(8):\n"
        "        p = strip.getpixel((8 * i + x, y))\n"
        "        clear = p == (255, 0, 255)\n"
        "        at = (10 * i + x, 8 * r + y)\n"
        "        if kind == 'mask': out.putpixel(at, (255, 255, 255) if clear else (0, 0, 0)); continue\n"
        "        if clear:\n"
        "          if kind == 'bk': out.putpixel(at, (10, 200, 30))\n"
        "          continue\n"
        "        if kind == 'selected': p = tuple((a * 2 + b * 2) // 4 for a, b in zip(p, hl))\n"
        "        if kind == 'focus': p = tuple((a * 3 + b) // 4 for a, b in zip(p, hl))\n"
        "        out.putpixel(at, p)\n"
        "out.save('" << dir << "/ref.ppm')\n";
  // Closing flushes the script to disk before Python reads it.
  py.close();
  ASSERT_TRUE(run("/usr/bin/python3 " + dir + "/ref.py"));
  std::ifstream ref(dir + "/ref.ppm", std::ios::binary);
  std::string magic;
  int w, h, maxv;
  ref >> magic >> w >> h >> maxv;
  // Extraction stops before the single whitespace byte that ends the PPM header. Left unread, it
  // would shift every colour by one byte.
  ref.get();
  ASSERT_EQ(w, W);
  ASSERT_EQ(h, H);
  int bad = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      unsigned char p[3];
      ref.read((char *)p, 3);
      COLORREF want = RGB(p[0], p[1], p[2]);
      // The counter moves only on a mismatch, and only the first five are reported, so a wholly
      // wrong row does not flood the output.
      if (c.at(x, y) != want && bad++ < 5)
        ADD_FAILURE() << rows[y / 8].name << " at " << x << "," << y << ": " << std::hex << c.at(x, y) << " want "
                      << want;
    }
  ImageList_Destroy(il);
}

TEST_F(ComctlImageList, AddReplaceRemoveAndStaleHandles) {
  HBITMAP bmp = (HBITMAP)LoadImageA(nullptr, strip.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
  ASSERT_TRUE(bmp);
  HIMAGELIST il = ImageList_Create(8, 6, ILC_COLOR24 | ILC_MASK, 4, 4);
  EXPECT_EQ(ImageList_AddMasked(il, bmp, RGB(255, 0, 255)), 0);
  EXPECT_EQ(ImageList_AddMasked(il, bmp, RGB(255, 0, 255)), 4) << "the index of the first image added";
  EXPECT_EQ(ImageList_GetImageCount(il), 8);

  // a too narrow bitmap adds nothing
  HDC screen = GetDC(nullptr);
  // The bitmap is made from the screen's DC because a fresh memory DC holds a monochrome bitmap
  // and would give a monochrome one.
  HBITMAP narrow = CreateCompatibleBitmap(screen, 5, 6);
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(ImageList_AddMasked(il, narrow, RGB(255, 0, 255)), -1);

  // replace image 1 (solid blue) with image 0 of a plain bitmap and no mask: fully opaque
  HDC mem = CreateCompatibleDC(nullptr);
  screen = GetDC(nullptr);
  HBITMAP plain = CreateCompatibleBitmap(screen, 8, 6);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(mem, plain);
  RECT all{0, 0, 8, 6};
  HBRUSH br = CreateSolidBrush(RGB(255, 0, 255));
  FillRect(mem, &all, br);
  DeleteObject(br);
  // The bitmap is taken out of the DC before the list uses it, since a bitmap can be selected into
  // only one DC at a time.
  SelectObject(mem, old);
  EXPECT_TRUE(ImageList_Replace(il, 1, plain, nullptr));
  EXPECT_FALSE(ImageList_Replace(il, 99, plain, nullptr));
  Canvas c(8, 6);
  c.pattern();
  ImageList_Draw(il, 1, c.dc, 0, 0, ILD_TRANSPARENT);
  // The fill equals the mask colour used earlier, and the pattern has no red, so magenta here can
  // only come from the replaced image drawn opaque.
  EXPECT_EQ(c.at(3, 3), RGB(255, 0, 255)) << "replaced without a mask: nothing is clear";

  EXPECT_TRUE(ImageList_Remove(il, 0));
  EXPECT_EQ(ImageList_GetImageCount(il), 7);
  // Seven images remain, so 6 is the last valid index and 7 the first beyond the end.
  EXPECT_FALSE(ImageList_Remove(il, 7));
  EXPECT_FALSE(ImageList_Draw(il, 7, c.dc, 0, 0, ILD_NORMAL));
  EXPECT_FALSE(ImageList_Draw(il, -1, c.dc, 0, 0, ILD_NORMAL));

  IMAGEINFO ii{};
  EXPECT_TRUE(ImageList_GetImageInfo(il, 2, &ii));
  EXPECT_TRUE(ii.hbmImage && ii.hbmMask);
  // Images lie side by side in the list's bitmap: image 2 spans 2 * 8 = 16 to 3 * 8 = 24.
  EXPECT_EQ(ii.rcImage.left, 16);
  EXPECT_EQ(ii.rcImage.right, 24);

  HIMAGELIST dup = ImageList_Duplicate(il);
  EXPECT_EQ(ImageList_GetImageCount(dup), 7);
  EXPECT_TRUE(ImageList_RemoveAll(il));
  EXPECT_EQ(ImageList_GetImageCount(il), 0);
  // Emptying the source leaves the duplicate's seven images alone, so the two lists do not share
  // their contents.
  EXPECT_EQ(ImageList_GetImageCount(dup), 7);
  EXPECT_TRUE(ImageList_Destroy(dup));
  EXPECT_TRUE(ImageList_Destroy(il));
  // stale and forged handles fail
  EXPECT_FALSE(ImageList_Destroy(il));
  EXPECT_EQ(ImageList_GetImageCount(il), 0);
  EXPECT_EQ(ImageList_Add((HIMAGELIST)&c, bmp, nullptr), -1);
  EXPECT_FALSE(ImageList_Create(0, 16, ILC_MASK, 1, 1));
  DeleteDC(mem);
  DeleteObject(plain);
  DeleteObject(narrow);
  DeleteObject(bmp);
}

// The program's own folder, where the strip of the resource lies beside the program.
std::string programFolder() {
  char path[4096] = "";
  GetModuleFileNameA(nullptr, path, sizeof path);
  std::string s = path;
  // The path is cut at the last slash, which is left out, so callers add their own.
  return s.substr(0, s.find_last_of('/'));
}

// The 14 passed to ImageList_LoadBitmap is the growth step, not a height. The reference reads the
// strip from the file beside the program, which must hold the same picture as resource 208.
TEST_F(ComctlImageList, LoadedFromABitmapResourceWithAWidthThatIsNoMultiple) {
  // a 4-bit strip 53 pixels wide: three images of 16 and five columns left over
  HIMAGELIST il = ImageList_LoadBitmap(LvThisModule(), MAKEINTRESOURCEA(208), 16, 14, RGB(192, 192, 192));
  ASSERT_TRUE(il);
  EXPECT_EQ(ImageList_GetImageCount(il), 3);
  EXPECT_FALSE(ImageList_LoadBitmap(LvThisModule(), MAKEINTRESOURCEA(999), 16, 14, RGB(192, 192, 192)));
  // Three images at steps of 20 fill the 60 columns, with four columns of pattern after each.
  Canvas c(60, 16);
  c.pattern();
  {
    std::ofstream bg(dir + "/bg.ppm", std::ios::binary);
    bg << "P6\n60 16\n255\n";
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 60; x++) {
        COLORREF p = c.at(x, y);
        bg.put((char)GetRValue(p)).put((char)GetGValue(p)).put((char)GetBValue(p));
      }
  }
  for (int i = 0; i < 3; i++) ImageList_Draw(il, i, c.dc, 20 * i, 0, ILD_TRANSPARENT);
  std::ofstream py(dir + "/ref.py");
  py << "from PIL import Image\n"
        "strip = Image.open('" << programFolder() << "/tabimages.bmp').convert('RGB')\n"
        "out = Image.open('" << dir << "/bg.ppm').convert('RGB')\n"
        "for i in range(3):\n"
        "  for y in range(16):\n"
        "    for x in range(16):\n"
        "      p = strip.getpixel((16 * i + x, y))\n"
        "      if p != (192, 192, 192): out.putpixel((20 * i + x, y), p)\n"
        "out.save('" << dir << "/ref.ppm')\n";
  py.close();
  ASSERT_TRUE(run("/usr/bin/python3 " + dir + "/ref.py"));
  std::ifstream ref(dir + "/ref.ppm", std::ios::binary);
  std::string magic;
  int w, h, maxv;
  ref >> magic >> w >> h >> maxv;
  ref.get();
  ASSERT_EQ(w, 60);
  int bad = 0;
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 60; x++) {
      unsigned char p[3];
      ref.read((char *)p, 3);
      // Only pixels that differ reach the counter, and at most five of them are reported.
      if (c.at(x, y) != RGB(p[0], p[1], p[2]) && bad++ < 5)
        ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << c.at(x, y);
    }
  ImageList_Destroy(il);
}

}  // namespace
