// Reading into a work area: a sink that builds a ZkWA2000::WA, as the program's does (row 0 of
// the work area is the bottom row of the picture).
#include <convtest.h>
#include <gtest/gtest.h>
#include <imgio.h>
#include <rastercore.h>

using namespace convtest;

namespace {

// Collects what the reader announces and builds the work area at the first PutRow, so size, type
// and palette have to arrive before any row. The sink owns the work area; wa() lends it and
// answers null when no row came.
class WASink : public CAbstractReadWA {
 public:
  ~WASink() override {
    // Members are destroyed only after the destructor body, so the access handle is emptied by
    // hand; otherwise it would be let go after the work area it came from.
    access_ = ZkWA2000::Ptr<ZkWA2000::ReadWA::Access>();
    if (wa_) wa_->Release();
  }
  ZkWA2000::WA* wa() const { return wa_; }
  int BeginRead(int) override { return 0; }
  int BeginImage(int, int) override { return 0; }
  int SetSize(int, int, int w, int h) override { w_ = w; h_ = h; return 0; }
  int SetType(int, int, int type) override { type_ = type; return 0; }
  int SetPalette(int, int, const PALETTEENTRY* p, int count) override {
    for (int i = 0; i < count && i < 256; ++i) pal_[i] = p[i];
    return 0;
  }
  int SetResolution(int, int, int, int) override { return 0; }
  int PutRow(int, int, int row, const void* data) override {
    if (!wa_) {
      try {
        wa_ = new ZkWA2000::WA(type_, w_, h_, pal_, true);
      } catch (...) {
        // A work area that can't be created becomes a non-zero answer, so the exception doesn't
        // run through the reader.
        return 1;
      }
      access_ = wa_->GetAccess();
    }
    memcpy(access_->GetWriteRow(row), data, size_t(wa_->GetBPLine()));
    return 0;
  }
  int PutAlphaRow(int, int, int, const void*) override { return 0; }
  int SetExtra(int, int, int) override { return 0; }
  int EndImage(int, int, int, int, int) override { return 0; }

 private:
  int w_ = 0, h_ = 0, type_ = 0;
  PALETTEENTRY pal_[256] = {};
  ZkWA2000::WA* wa_ = nullptr;
  ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> access_;
};

TEST(ImgioWorkArea, ReadsFilesIntoAWorkArea) {
  if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  TempDir dir;
  struct { const char* name; const char* options; int type; } cases[] = {
      {"rgb.bmp", "BMP3:", 16}, {"pal.bmp", "-colors 100 -type palette BMP3:", 4}, {"rle.tga", "-compress RLE TGA:", 16}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir / c.name;
    ASSERT_TRUE(Shell(ConvertTool() + " -size 29x17 gradient:red-blue -swirl 120 -depth 8 " + c.options + path));
    WASink sink;
    char buf[MAX_PATH];
    snprintf(buf, sizeof buf, "%s", path.c_str());
    ASSERT_EQ(ImExp_ReadFile(&sink, nullptr, buf, 0xFFFF, nullptr, nullptr, 0), 1);
    ZkWA2000::WA* wa = sink.wa();
    ASSERT_NE(wa, nullptr);
    ASSERT_EQ(wa->GetType(), c.type);
    Rgb expected = Magick(path);
    ASSERT_EQ(expected.w, wa->GetW());
    PALETTEENTRY pal[256] = {};
    if (c.type == 4) wa->GetPaletteEntries(0, 256, pal);
    auto access = wa->GetReadAccess();
    ASSERT_EQ(expected.h, wa->GetH());
    for (int y = 0; y < wa->GetH(); ++y) {
      const BYTE* row = access->GetReadRow(y);
      // With 17 rows, y = 0 compares with picture row 16, whose pixel x = 2 starts at byte (16 *
      // 29 + 2) * 3 = 1398 of expected.px.
      const int pictureRow = wa->GetH() - 1 - y;
      for (int x = 0; x < wa->GetW(); ++x) {
        const BYTE* e = &expected.px[(size_t(pictureRow) * expected.w + x) * 3];
        BYTE rgb[3];
        // Type 4 rows hold one palette index a pixel; type 16 rows hold blue, green, red, so their
        // bytes are turned round to match the RGB of expected.
        if (c.type == 4) { rgb[0] = pal[row[x]].peRed; rgb[1] = pal[row[x]].peGreen; rgb[2] = pal[row[x]].peBlue; }
        else { rgb[0] = row[3 * x + 2]; rgb[1] = row[3 * x + 1]; rgb[2] = row[3 * x]; }
        ASSERT_EQ(memcmp(rgb, e, 3), 0) << x << "," << y;
      }
    }
  }
}

}  // namespace
