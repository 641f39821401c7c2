// Exact turns and mirrors of paletted (1-, 4- and 8-bit, widths that do not fill a byte) and
// grey pictures against netpbm's pamflip, on PGM files of the palette indices written here
// (work-area row 0 is the bottom line, the file's last row).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <fraglib.h>

#include "imagexform.h"
#include "lvpool.h"

using ZkWA2000::WA;

namespace {

int TurnBits(int type) { return type == 1 ? 1 : type == 2 ? 4 : 8; }

// Pixel values top row first: palette indices MSB first, or grey bytes.
std::vector<int> TurnPixels(WA *wa) {
  int bits = TurnBits(wa->GetType()), w = wa->GetW(), h = wa->GetH();
  std::vector<int> out;
  ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> acc = wa->GetReadAccess();
  for (int y = h - 1; y >= 0; --y) {
    const BYTE *r = acc->GetReadRow(y);
    for (int x = 0; x < w; ++x) {
      if (bits == 1) out.push_back((r[x >> 3] >> (7 - (x & 7))) & 1);
      else if (bits == 4) out.push_back((x & 1) ? (r[x >> 1] & 15) : (r[x >> 1] >> 4));
      else out.push_back(r[x]);
    }
    // the bits past the last pixel stay clear
    if (bits == 1 && (w & 7)) {
      EXPECT_EQ(r[w >> 3] & (0xFF >> (w & 7)), 0);
    }
    if (bits == 4 && (w & 1)) {
      EXPECT_EQ(r[w >> 1] & 15, 0);
    }
  }
  return out;
}

bool WritePgm(const std::string &path, int w, int h, const std::vector<int> &px) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P5\n%d %d\n255\n", w, h);
  for (int v : px) std::fputc(v, f);
  return std::fclose(f) == 0;
}

bool ReadPgm(const std::string &path, int *w, int *h, std::vector<int> *px) {
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  int maxval = 0;
  bool ok = std::fscanf(f, "P5 %d %d %d", w, h, &maxval) == 3 && maxval == 255 && std::fgetc(f) != EOF;
  px->clear();
  for (int i = 0; ok && i < *w * *h; ++i) {
    int c = std::fgetc(f);
    if (c == EOF) ok = false;
    px->push_back(c);
  }
  std::fclose(f);
  return ok;
}

}  // namespace

TEST(Turns, EqualPamflip) {
  if (std::system("pamflip -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "netpbm is not installed";
  char tmpl[] = "/tmp/lvturnsXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  std::mt19937 rng(11);
  struct {
    int type, w, h;
  } pictures[] = {{1, 11, 5}, {1, 3, 9}, {2, 7, 4}, {2, 5, 3}, {4, 6, 5}, {8, 9, 2},
                 {1, 37, 70}, {8, 45, 130}};  // (the last two: turned in blocks of rows across strips)
  struct {
    const char *flag;
    int op;  // 0..2 a turn by the angle, 3 mirror left-right, 4 top-bottom
    double angle;
  } ops[] = {{"-r90", 0, 90}, {"-r180", 0, 180}, {"-r270", 0, -90}, {"-r270", 0, 270}, {"-r90", 0, -270},
             {"-lr", 3, 0},   {"-tb", 4, 0}};
  for (auto &p : pictures) {
    WA *src = NewWA(p.type, p.w, p.h, nullptr);
    int bits = TurnBits(p.type);
    {
      ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> acc = src->GetAccess();
      for (int y = 0; y < p.h; ++y) {
        BYTE *r = acc->GetWriteRow(y);
        int n = (p.w * bits + 7) / 8;
        for (int i = 0; i < n; ++i) r[i] = BYTE(rng());
        if (bits == 1 && (p.w & 7)) r[n - 1] &= BYTE(0xFF << (8 - (p.w & 7)));
        if (bits == 4 && (p.w & 1)) r[n - 1] &= 0xF0;
      }
    }
    std::vector<int> in = TurnPixels(src);
    ASSERT_TRUE(WritePgm(dir + "/in.pgm", p.w, p.h, in));
    for (auto &o : ops) {
      std::string cmd = "pamflip " + std::string(o.flag) + " " + dir + "/in.pgm > " + dir + "/out.pgm";
      ASSERT_EQ(std::system(cmd.c_str()), 0);
      int w = 0, h = 0;
      std::vector<int> want;
      ASSERT_TRUE(ReadPgm(dir + "/out.pgm", &w, &h, &want));
      for (int threads : {1, 0}) {  // one thread takes whole runs of rows at once, the pool a few rows each
        lvpool::SetThreads(threads);
        Transform t;
        t.SetSource(src, 0, 0, 0, 0, p.w, p.h, 0, 1);
        int ok = o.op == 0 ? t.Rotate(o.angle, 0, nullptr, 0, nullptr, nullptr)
                           : t.Scale(o.op == 3 ? -p.w : p.w, o.op == 4 ? -p.h : p.h, nullptr, 0, nullptr, nullptr);
        ASSERT_EQ(ok, 1) << o.flag;
        ASSERT_EQ(t.Result()->GetW(), w) << o.flag;
        ASSERT_EQ(t.Result()->GetH(), h) << o.flag;
        EXPECT_EQ(TurnPixels(t.Result()), want) << "type " << p.type << " " << p.w << "x" << p.h << " " << o.flag
                                                 << " " << o.angle << ", threads " << threads;
      }
    }
    src->Release();
  }
  std::system(("rm -rf " + dir).c_str());
}
