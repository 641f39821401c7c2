// Pixel helpers: byte order, fixed point, PackBits (decoded by Pillow), packed DIBs (read by
// Pillow) and the colour models (against colorsys).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fraglib.h>

#include "pixelhelp.h"

using ZkWA2000::WA;

namespace {

// Prefers the fixed path and falls back to the bare name, which the shell started by std::system
// then looks up in PATH.
const char *PhPython() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }
// Finds the folder of the running test program, where Ref expects pixel_ref.py. readlink writes no
// terminating zero, so the length comes from its result. If the link can't be read, the folder is
// the empty string.
std::string PhProgramFolder() {
  char buf[4096] = {};
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string p(buf, n > 0 ? size_t(n) : 0);
  return p.substr(0, p.rfind('/'));
}
// The text lands unchanged in an import statement inside single quotes, so a comma-separated list
// of modules works too, but a quote in it would break the command. A missing interpreter and a
// missing module both give false, and the callers then skip their test.
bool PhHavePython(const char *modules) {
  return std::system((std::string(PhPython()) + " -c 'import " + modules + "' >/dev/null 2>&1").c_str()) == 0;
}

// mkstemp replaces the six X characters and creates the file, which keeps the name reserved after
// the descriptor is closed. The caller has to unlink it.
std::string TempName(const char *tag) {
  char name[64];
  std::snprintf(name, sizeof name, "/tmp/lvpix%s%dXXXXXX", tag, int(getpid()));
  int fd = mkstemp(name);
  if (fd >= 0) close(fd);
  return name;
}

// Buffered bytes may reach the disk only in fclose, so its result counts as well. It stands first
// in the return expression, so the file is closed even after a short write.
bool WriteFile(const std::string &path, const void *data, size_t n) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data, 1, n, f) == n;
  return std::fclose(f) == 0 && ok;
}

// An unreadable file and an empty one both give an empty vector; the tests notice a failed
// reference run by that.
std::vector<BYTE> ReadFile(const std::string &path) {
  std::vector<BYTE> v;
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return v;
  BYTE buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) v.insert(v.end(), buf, buf + n);
  std::fclose(f);
  return v;
}

// Runs pixel_ref.py with the arguments; the file named last is read back.
std::vector<BYTE> Ref(const std::string &args, const std::string &out) {
  std::string cmd = std::string(PhPython()) + " " + PhProgramFolder() + "/pixel_ref.py " + args;
  std::vector<BYTE> r;
  if (std::system(cmd.c_str()) == 0) r = ReadFile(out);
  unlink(out.c_str());
  return r;
}

// Encodes into a buffer of twice the input plus 40 bytes, then cuts it to the count PackBitsEncode
// returns, so results can be compared as whole vectors.
std::vector<BYTE> Pack(const std::vector<BYTE> &in) {
  std::vector<BYTE> out(in.size() * 2 + 40);
  out.resize(size_t(PackBitsEncode(in.data(), out.data(), int(in.size()))));
  return out;
}

}  // namespace

TEST(PixelHelpers, ByteOrderAndFixedPoint) {
  WORD w = 0x1234;
  DWORD d = 0x11223344;
  EXPECT_EQ(*SwapShortBE(&w), 0x3412);
  EXPECT_EQ(*SwapLongBE(&d), 0x44332211u);
  struct { DWORD v; double f; } cases[] = {
      {72u << 16, 72.0}, {32768u, 0.5}, {65535u << 16, 65535.0}, {0xFFFF8000u, 65535.5}, {1, 1.0 / 65536}};
  // 16.16 fixed point read as unsigned: 0xFFFF8000 is negative as a LONG, yet 65535 + 0x8000 /
  // 65536 = 65535.5 is expected.
  for (auto c : cases) EXPECT_EQ(Fixed16ToFloat(LONG(c.v)), c.f) << c.v;
}

TEST(PixelHelpers, PackBitsVectors) {
  // A header byte from 0 to 127 announces that many plus one literal bytes; one above 128 repeats
  // the next byte 257 - header times, so 0xFD is a run of four. Three equal bytes after a literal
  // start a run of their own, while the pair in 1, 2, 2, 3 stays inside the literal.
  struct { std::vector<BYTE> in, out; } cases[] = {
      {{1, 1, 1, 1}, {0xFD, 1}},
      {{1, 2, 3}, {2, 1, 2, 3}},
      {{7}, {0, 7}},
      {{1, 2, 2, 2}, {0, 1, 0xFE, 2}},
      {{1, 2, 2, 3}, {3, 1, 2, 2, 3}},
      {{}, {}},
      // The example of the Macintosh technical note on PackBits.
      {{0xAA, 0xAA, 0xAA, 0x80, 0x00, 0x2A, 0xAA, 0xAA, 0xAA, 0xAA, 0x80, 0x00, 0x2A, 0x22, 0xAA, 0xAA, 0xAA, 0xAA,
        0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA},
       {0xFE, 0xAA, 0x02, 0x80, 0x00, 0x2A, 0xFD, 0xAA, 0x03, 0x80, 0x00, 0x2A, 0x22, 0xF7, 0xAA}},
  };
  for (auto &c : cases) EXPECT_EQ(Pack(c.in), c.out) << c.in.size();

  // Long runs and literals split at 128.
  std::vector<BYTE> run(300, 9), lit(300);
  // Neighbours differ by 7 modulo 256, so no two adjacent bytes are equal and the encoder finds no
  // run in them.
  for (size_t i = 0; i < lit.size(); ++i) lit[i] = BYTE(i * 7);
  std::vector<BYTE> pr = Pack(run), pl = Pack(lit);
  // The longest run is 128 bytes, written as 257 - 128 = 129 = 0x81. The longest literal is also
  // 128 bytes, and its header is 128 - 1 = 127.
  EXPECT_EQ(pr[0], 0x81);
  EXPECT_EQ(pl[0], 127);

  // Damaged or padded input. The header 0x80 in the first case stands for nothing and is skipped,
  // so the one-byte literal after it supplies the output.
  struct { std::vector<BYTE> packed; int n; std::vector<BYTE> out; } dec[] = {
      {{0x80, 0x00, 0x05}, 1, {5}},
      {{0xFD, 7}, 2, {7, 7}},             // run cut at the output count
      {{0x04, 1, 2}, 4, {1, 2, 0, 0}},    // literal cut by the packed count; the rest zero
      {{0xFE}, 3, {0, 0, 0}},             // run byte missing
  };
  for (auto &c : dec) {
    // The 0xEE fill makes both promises visible: zeros expected in the output must have been
    // written by the decoder, and the byte just after the count must still be 0xEE.
    std::vector<BYTE> out(size_t(c.n) + 4, 0xEE);
    PackBitsDecode(out.data(), c.packed.data(), int(c.packed.size()), c.n);
    EXPECT_EQ(std::vector<BYTE>(out.begin(), out.begin() + c.n), c.out);
    EXPECT_EQ(out[size_t(c.n)], 0xEE);  // nothing written past the count
  }
}

TEST(PixelHelpers, PackBitsRowsDecodeWithPillow) {
  if (!PhHavePython("PIL")) GTEST_SKIP() << "python3-pil is not installed";
  uint32_t x = 99;
  // A generator with a fixed seed, so every run tests the same rows. The upper 16 bits are taken
  // because the low bits of such a generator repeat after short periods.
  auto next = [&] { return (x = x * 1103515245u + 12345u) >> 16; };
  std::vector<BYTE> records, all;
  std::vector<std::vector<BYTE>> rows;
  for (int row = 0; row < 40; ++row) {
    std::vector<BYTE> in(size_t(1 + next() % 700));
    for (size_t i = 0; i < in.size();) {
      // Every third row is built from pieces of 1 to 3 bytes, around the length where a run starts
      // to pay; the others have pieces of up to 140, beyond the limit of 128.
      size_t n = 1 + next() % (row % 3 == 0 ? 3 : 140);
      // Odd rows draw the value from 0 to 3, so adjacent pieces often join into longer runs.
      BYTE v = BYTE(next() & (row % 2 ? 3 : 255));
      bool same = next() & 1;
      for (size_t k = 0; k < n && i < in.size(); ++k, ++i) in[i] = same ? v : BYTE(next());
    }
    std::vector<BYTE> packed = Pack(in);
    // Two 32-bit counts, unpacked and packed size, precede the packed bytes of a row, so that one
    // file can carry all 40 rows and still be taken apart.
    int32_t head[2] = {int32_t(in.size()), int32_t(packed.size())};
    records.insert(records.end(), reinterpret_cast<BYTE *>(head), reinterpret_cast<BYTE *>(head) + 8);
    records.insert(records.end(), packed.begin(), packed.end());
    all.insert(all.end(), in.begin(), in.end());
    std::vector<BYTE> back(in.size());
    PackBitsDecode(back.data(), packed.data(), int(packed.size()), int(in.size()));
    EXPECT_EQ(back, in) << "row " << row;
  }
  std::string inName = TempName("pb"), outName = inName + ".out";
  ASSERT_TRUE(WriteFile(inName, records.data(), records.size()));
  std::vector<BYTE> got = Ref("packbits " + inName + " " + outName, outName);
  unlink(inName.c_str());
  EXPECT_EQ(got, all);
}

TEST(PixelHelpers, PackedDIBReadsInPillow) {
  if (!PhHavePython("PIL")) GTEST_SKIP() << "python3-pil is not installed";
  // At three or one bytes a pixel the rows take 21, 15, 9 and 6 bytes. None is a multiple of four,
  // so row padding is tested along with the pixels.
  struct { int type; int w, h; int dpi; } cases[] = {{16, 7, 5, 300}, {64, 5, 3, 96}, {8, 9, 4, 72}, {32, 6, 2, 150}};
  for (auto c : cases) {
    WA *wa = NewWA(c.type, c.w, c.h, nullptr);
    ASSERT_NE(wa, nullptr);
    wa->SetXRes(c.dpi);
    wa->SetYRes(c.dpi);
    std::vector<BYTE> expect;  // top row first, as Pillow gives it
    {
      WAPIX px(wa, 1);
      for (int y = 0; y < c.h; ++y)
        for (int xx = 0; xx < c.w; ++xx) {
          unsigned short r = (unsigned short)(xx * 30 + y * 7), g = (unsigned short)(200 - xx * 11), b = (unsigned short)(y * 50 + 3);
          // Multiplying by 257 spreads 8 bits over 16, and the additions make the low byte differ
          // from the high one. For b = 3 the value is 971: shifting by 8 gives 3, where rounding
          // would give 4.
          if (c.type == 64 || c.type == 32) r = (unsigned short)(r * 257 + 100), g = (unsigned short)(g * 257 + 3), b = (unsigned short)(b * 257 + 200);
          px.SetPixel(xx, y, r, g, b);
        }
    }
    // The expected pixels are read back from the bitmap instead of being computed again, so the
    // comparison judges the DIB conversion and not what SetPixel stored. Rows count from the
    // bottom, hence the descending y.
    for (int y = c.h - 1; y >= 0; --y)
      for (int xx = 0; xx < c.w; ++xx) {
        WAPIX px(wa, 0);
        unsigned short r, g, b;
        px.GetPixel(xx, y, &r, &g, &b);
        if (c.type == 32 || c.type == 64) r >>= 8, g >>= 8, b >>= 8;
        expect.push_back(BYTE(r));
        if (c.type == 16 || c.type == 64) expect.insert(expect.end(), {BYTE(g), BYTE(b)});
      }
    RECT rc{0, 0, c.w, c.h};
    BITMAPINFOHEADER *bi = WAToPackedDIB(wa, &rc);
    ASSERT_NE(bi, nullptr);
    // Header, four bytes for each palette entry and the pixels. This relies on WAToPackedDIB
    // filling in both biClrUsed and biSizeImage.
    SIZE_T size = 40 + bi->biClrUsed * 4 + bi->biSizeImage;
    // A packed DIB becomes a BMP file once 14 bytes stand before it: the letters BM, the file size
    // at offset 2 and the start of the pixels at offset 10. With 256 palette entries the pixels
    // start at 14 + 40 + 1024 = 1078.
    BYTE fileHead[14] = {'B', 'M'};
    DWORD total = DWORD(size + 14), offset = DWORD(14 + 40 + bi->biClrUsed * 4);
    std::memcpy(fileHead + 2, &total, 4);
    std::memcpy(fileHead + 10, &offset, 4);
    std::vector<BYTE> file(fileHead, fileHead + 14);
    file.insert(file.end(), reinterpret_cast<BYTE *>(bi), reinterpret_cast<BYTE *>(bi) + size);
    // The DIB is the locked address of a global block, so its handle has to be looked up before it
    // can be unlocked and freed. The bytes must have been copied into the file by then.
    HGLOBAL hg = GlobalHandle(bi);
    GlobalUnlock(hg);
    GlobalFree(hg);
    wa->Release();

    std::string inName = TempName("dib"), outName = inName + ".out";
    ASSERT_TRUE(WriteFile(inName, file.data(), file.size()));
    std::vector<BYTE> got = Ref("dib " + inName + " " + outName, outName);
    unlink(inName.c_str());
    ASSERT_FALSE(got.empty()) << c.type;
    // The reference output is a text line with mode, width, height and both resolutions, followed
    // by the raw pixels.
    size_t eol = 0;
    while (eol < got.size() && got[eol] != '\n') ++eol;
    std::string head(got.begin(), got.begin() + long(eol));
    char want[64];
    std::snprintf(want, sizeof want, "%s %d %d %d %d", (c.type == 16 || c.type == 64) ? "RGB" : "L", c.w, c.h, c.dpi, c.dpi);
    EXPECT_EQ(head, want);
    std::vector<BYTE> pixels(got.begin() + long(eol) + 1, got.end());
    if (c.type == 16 || c.type == 64) {
      // Pillow gives R, G, B; we listed R, G, B as well.
    }
    EXPECT_EQ(pixels, expect) << c.type;
  }
}

TEST(PixelHelpers, PackedDIBLayouts) {
  WA *bits = NewWA(1, 10, 3, nullptr);
  RECT rc{0, 0, 10, 3};
  BITMAPINFOHEADER *bi = WAToPackedDIB(bits, &rc);
  ASSERT_NE(bi, nullptr);
  // Ten pixels of one bit round up to 32 bits, 4 bytes a row, and three rows make 12.
  EXPECT_EQ(bi->biSizeImage, 12u);  // stride 4
  EXPECT_EQ(bi->biClrUsed, 2u);
  // 300 / 0.0254 = 11811.02 pixels per metre. No resolution was set here, so this also pins the
  // default of a new bitmap.
  EXPECT_EQ(bi->biXPelsPerMeter, 11811);  // 300 dpi
  HGLOBAL hg = GlobalHandle(bi);
  GlobalUnlock(hg);
  GlobalFree(hg);
  RECT empty{0, 0, 0, 3};
  EXPECT_EQ(WAToPackedDIB(bits, &empty), nullptr);
  EXPECT_EQ(WAToPackedDIB(nullptr, &rc), nullptr);
  bits->Release();
}

TEST(ColourModels, PartValues) {
  int h, s, v, r, g, b;
  // Hue runs round a circle of 1536 steps, 256 for each sixth, so green lies at 512 and blue at
  // 1024. Saturation is full at 256 but value at 255. A grey reports hue 0 and saturation 0.
  struct { int r, g, b, h, s, v; } hsv[] = {{255, 0, 0, 0, 256, 255}, {0, 255, 0, 512, 256, 255},
                                             {0, 0, 255, 1024, 256, 255}, {77, 77, 77, 0, 0, 77}};
  for (auto c : hsv) {
    RgbToHsv(c.r, c.g, c.b, &h, &s, &v);
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(s, c.s);
    EXPECT_EQ(v, c.v);
  }
  RgbToHsl(255, 255, 255, &h, &s, &v);
  EXPECT_EQ(v, 255);
  EXPECT_EQ(s, 0);
  RgbToHsl(255, 0, 0, &h, &s, &v);
  EXPECT_EQ(v, 128);
  EXPECT_EQ(s, 256);
  HslToRgbSat(0, 256, 128, &r, &g, &b);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(b, 0);
  // Without saturation the hue must not matter, up to the last valid step, 1535.
  for (int hue : {0, 700, 1535}) {
    HsvToRgb(hue, 0, 200, &r, &g, &b);
    EXPECT_TRUE(r == 200 && g == 200 && b == 200);
  }
  // The -1 marks show whether HsvToRgb wrote anything.
  r = g = b = -1;
  HsvToRgb(1600, 100, 100, &r, &g, &b);  // beyond the circle: unchanged
  EXPECT_EQ(r, -1);
  // 16-bit: the same points on their scales.
  RgbToHsl16(65535, 0, 0, &h, &s, &v);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(s, 65534);  // lightness 32768 takes the light-colour divisor
  EXPECT_EQ(v, 32768);
  // On the 16-bit scale a sixth of the circle is 65536 steps, so two sixths are green.
  HslToRgb16(2 * 65536, 65536, 32768, &r, &g, &b);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(g, 65535);
}

TEST(ColourModels, FollowColorsys) {
  if (!PhHavePython("colorsys")) GTEST_SKIP();
  std::vector<BYTE> rgb;
  uint32_t x = 5;
  for (int i = 0; i < 3000; ++i) rgb.push_back(BYTE((x = x * 1103515245u + 12345u) >> 16));
  // Sixteen greys from 0 to 255 make sure that colours without saturation are among the samples.
  for (int i = 0; i < 256; i += 17) rgb.insert(rgb.end(), {BYTE(i), BYTE(i), BYTE(i)});
  std::string inName = TempName("hs");
  ASSERT_TRUE(WriteFile(inName, rgb.data(), rgb.size()));
  std::vector<BYTE> hsvRaw = Ref("hsv " + inName + " " + inName + ".v", inName + ".v");
  std::vector<BYTE> hlsRaw = Ref("hls " + inName + " " + inName + ".l", inName + ".l");
  unlink(inName.c_str());
  // Three doubles of 8 bytes for each colour. A failed reference run gives an empty vector and
  // stops the test here, before the loop indexes into it.
  ASSERT_EQ(hsvRaw.size(), rgb.size() / 3 * 24);
  ASSERT_EQ(hlsRaw.size(), rgb.size() / 3 * 24);
  for (size_t i = 0; i < rgb.size() / 3; ++i) {
    int R = rgb[i * 3], G = rgb[i * 3 + 1], B = rgb[i * 3 + 2], h, s, v, l, r2, g2, b2;
    double ref[3], refl[3];
    std::memcpy(ref, &hsvRaw[i * 24], 24);
    std::memcpy(refl, &hlsRaw[i * 24], 24);
    RgbToHsv(R, G, B, &h, &s, &v);
    double dh = std::fabs(h / 1536.0 - ref[0]);
    if (s) {
      // Hue is a circle: 0.999 and 0.001 are 0.998 apart by subtraction but really 0.002, hence
      // the smaller of dh and 1 - dh. Greys are left out, as their hue means nothing.
      EXPECT_LT(std::min(dh, 1 - dh), 2.0 / 1536) << R << "," << G << "," << B;
    }
    EXPECT_NEAR(s / 256.0, ref[1], 1.0 / 256) << R << "," << G << "," << B;
    EXPECT_EQ(v, int(std::lround(ref[2] * 255)));
    HsvToRgb(h, s, v, &r2, &g2, &b2);
    // Rounded integers can't give back the exact colour, so the three channel errors together may
    // reach 9.
    EXPECT_LE(std::abs(r2 - R) + std::abs(g2 - G) + std::abs(b2 - B), 9) << R << "," << G << "," << B;

    RgbToHsl(R, G, B, &h, &s, &l);
    dh = std::fabs(h / 1536.0 - refl[0]);
    if (s) {
      EXPECT_LT(std::min(dh, 1 - dh), 2.0 / 1536) << R << "," << G << "," << B;
    }
    EXPECT_NEAR(l / 255.0, refl[1], 1.0 / 255);
    // Light colours divide by 512 - max - min where colorsys has 510 - max - min.
    int mx = std::max({R, G, B}), mn = std::min({R, G, B});
    // Brings the reference to the divisor used here: for max 250 and min 100 the factor is 160 /
    // 162, about 0.988. The divisor is at least 2, because max + min can't exceed 510.
    double light = l > 128 ? double(510 - mx - mn) / double(512 - mx - mn) : 1.0;
    EXPECT_NEAR(s / 256.0, refl[2] * light, 2.5 / 256) << R << "," << G << "," << B;
    HslToRgbSat(h, s, l, &r2, &g2, &b2);
    EXPECT_LE(std::max({std::abs(r2 - R), std::abs(g2 - G), std::abs(b2 - B)}), 3) << R << "," << G << "," << B;
  }
}
