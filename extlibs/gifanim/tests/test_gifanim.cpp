/*
 * Writes small GIFs from a generated image and checks them with outside programs, then checks that
 * misuse is refused. Source supplies predictable pixels and colours, so expected values can be
 * worked out by hand. The first test needs gifsicle and ImageMagick's convert on the path, and
 * reads the file only after the last frame has closed it. The second takes one context through
 * wrong calls in an order that also shows which failures leave it usable.
 */
#include <gifanim.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A w x h source of one byte a pixel (type 4), index = (x + y + shift) mod 4.
struct Source : CAbstractWriteWA {
  int w, h, shift;
  Source(int w_, int h_, int s) : w(w_), h(h_), shift(s) {}
  int GetImageCount(int *c) override { return *c = 1, 0; }
  int SelectImage(int, int *f) override { return *f = 1, 0; }
  int GetSize(int, int, int *pw, int *ph) override { return *pw = w, *ph = h, 0; }
  int GetType(int, int, int *t) override { return *t = 4, 0; }
  int GetPalette(int, int, PALETTEENTRY *p) override {
    // Index 1 is (1,254,3); the blue value wraps from index 86 on, where 258 becomes 2.
    for (int i = 0; i < 256; ++i) p[i] = {BYTE(i), BYTE(255 - i), BYTE(i * 3), 0};
    return 0;
  }
  int GetResolution(int, int, int *, int *) override { return 0; }
  int GetRow(int, int, int row, void *d) override {
    // Fills w bytes only; the writer's row buffer may be longer because of padding, which it does
    // not read.
    for (int x = 0; x < w; ++x) static_cast<BYTE *>(d)[x] = BYTE((x + row + shift) % 4);
    return 0;
  }
  int GetAlphaRow(int, int, int, void *) override { return 1; }
  int HasAlpha(int, int) override { return 0; }
  int EndImage(int, int, int, int, int) override { return 0; }
};

// Returns standard output alone, hence the 2>&1 in the gifsicle call. If the pipe cannot be opened
// the text is empty, and the searches for expected text then fail.
std::string RunTool(const std::string &cmd) {
  std::string out;
  FILE *f = popen(cmd.c_str(), "r");
  if (!f) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  pclose(f);
  return out;
}

// Names of this process's own, so that runs side by side do not meet.
std::string TempPath(const char *name) {
  return std::string(testing::TempDir()) + std::to_string(getpid()) + "_" + name;
}

}  // namespace

TEST(Gifanim, TwoFramesLoopedAndReadByGifsicle) {
  const std::string path = TempPath("gifanim_two.gif");
  HGIFWRITE h = initReadWrite();
  ASSERT_NE(h, 0u);
  // At (5, 2) the 4x3 frame ends exactly at the 9x5 screen's corner, the furthest position still
  // accepted.
  Source a(9, 5, 0), b(4, 3, 1);
  ASSERT_TRUE(WriteFileHeader(path.c_str(), &a, 1, 2, nullptr, 0, h));
  ASSERT_TRUE(WriteAnimGIFframe(path.c_str(), &a, 0, 0, 0, 10, 3, 2, nullptr, nullptr, h));
  // the second frame at (5, 2) with no transparency and the same colours
  ASSERT_TRUE(WriteAnimGIFframe(path.c_str(), &b, 1, 5, 2, 20, -1, 1, nullptr, nullptr, h));
  endReadWrite(h);
  struct Remove {
    std::string p;
    ~Remove() { unlink(p.c_str()); }
  } remove{path};
  const std::string info = RunTool("gifsicle --info '" + path + "' 2>&1");
  EXPECT_NE(info.find("2 images"), std::string::npos) << info;
  EXPECT_NE(info.find("logical screen 9x5"), std::string::npos) << info;
  EXPECT_NE(info.find("global color table [256]"), std::string::npos) << info;
  EXPECT_NE(info.find("loop forever"), std::string::npos) << info;
  EXPECT_NE(info.find("transparent 3"), std::string::npos) << info;
  EXPECT_NE(info.find("4x3 at 5,2"), std::string::npos) << info;
  EXPECT_NE(info.find("delay 0.20s"), std::string::npos) << info;
  // Both frames passed a null palette, so neither may carry its own table.
  EXPECT_EQ(info.find("local color table"), std::string::npos) << info;
  // the first frame's pixels through ImageMagick: (x + y) mod 4 through the palette
  const std::string px = RunTool("convert '" + path + "[0]' -alpha off -depth 8 txt:- | sed -n '2p;3p'");
  EXPECT_NE(px.find("(0,255,0)"), std::string::npos) << px;
  EXPECT_NE(px.find("(1,254,3)"), std::string::npos) << px;
}

TEST(Gifanim, RefusedCalls) {
  Source a(3, 3, 0), big(20, 20, 0);
  const std::string path = TempPath("gifanim_bad.gif");
  struct Remove {
    std::string p;
    ~Remove() { unlink(p.c_str()); }
  } remove{path};
  EXPECT_FALSE(WriteFileHeader(path.c_str(), &a, 0, 2, nullptr, 0, 12345678));  // unknown context
  HGIFWRITE h = initReadWrite();
  EXPECT_FALSE(WriteAnimGIFframe(path.c_str(), &a, 1, 0, 0, 0, -1, 2, nullptr, nullptr, h));  // no header
  EXPECT_FALSE(WriteFileHeader("/nonexistent-dir/x.gif", &a, 0, 2, nullptr, 0, h));
  // The same context works after the failed creation above, as no file was left open in it.
  ASSERT_TRUE(WriteFileHeader(path.c_str(), &a, 0, 2, nullptr, 0, h));
  // This failure closes the file but keeps the context, which endReadWrite then releases.
  EXPECT_FALSE(WriteAnimGIFframe(path.c_str(), &big, 1, 0, 0, 0, -1, 2, nullptr, nullptr, h));  // beyond the screen
  endReadWrite(h);
  endReadWrite(h);  // stale: ignored
  EXPECT_FALSE(WriteFileHeader(path.c_str(), &a, 0, 2, nullptr, 0, h));
}
