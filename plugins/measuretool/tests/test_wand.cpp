// The magic wand's regions against scipy.ndimage.label (4-connectivity) of a match mask
// that numpy builds from the wand's rules, for grey, 16-bit grey, colour by channels and
// by hue, saturation and value, 48-bit colour; the point stack across its blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>

#include "measurecore.h"
#include "pyrun.h"

using ZkWA2000::WA;

namespace {

// Large regions of random colour with a little noise on top; channels bytes a pixel.
WA *Blocks(int type, int w, int h, unsigned seed) {
  WA *wa = NewWA(type, w, h, nullptr);
  std::mt19937 rng(seed);
  const int channels = type == 8 ? 1 : type == 32 ? 1 : 3;
  const bool wide = type == 32 || type == 64;
  // One base colour for each block of 12 x 10 pixels, with both counts rounded up so that partial
  // blocks at the edges have an entry: 48 x 40 gives 4 x 4 blocks.
  std::vector<int> base(size_t(((w + 11) / 12) * ((h + 9) / 10) * channels));
  for (int &b : base) b = int(rng() % 256);
  WAPIX px(wa, 1);
  for (int y = 0; y < h; ++y) {
    BYTE *row = px.GetAccessToRow(y);
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < channels; ++c) {
        // The noise runs from -6 to 6, so two pixels of one block differ by at most 12 in a
        // channel. A tolerance above 12 therefore joins a whole block, and a smaller one leaves
        // holes in it.
        int v = base[size_t(((y / 10) * ((w + 11) / 12) + x / 12) * channels + c)] + int(rng() % 13) - 6;
        v = v < 0 ? 0 : v > 255 ? 255 : v;
        if (wide) {
          // The low byte is random too, and the sample is stored low byte first, as the script's
          // '<u2' reads it.
          const int v16 = v * 256 + int(rng() % 256);
          row[(x * channels + c) * 2] = BYTE(v16), row[(x * channels + c) * 2 + 1] = BYTE(v16 >> 8);
        } else {
          row[x * channels + c] = BYTE(v);
        }
      }
  }
  return wa;
}

// Copies only the pixel bytes of each row, without any row padding, because the script reshapes
// the file straight to h x w.
std::string Raw(WA *wa) {
  std::string s;
  WAPIX px(wa, 0);
  const int bytes = wa->GetW() * wa->GetBPP() / 8;
  for (int y = 0; y < wa->GetH(); ++y) s.append(reinterpret_cast<const char *>(px.GetAccessToRow(y)), size_t(bytes));
  return s;
}

// A null fragment gives an empty string, which differs from a mask of zeros. Only the work area is
// released here; the fragment still belongs to the caller.
std::string MaskBytes(FRAGMENT *f) {
  std::string s;
  if (!f) return s;
  WA *m = GetMaskWA(f);
  WAPIX px(m, 0);
  for (int y = 0; y < m->GetH(); ++y) s.append(reinterpret_cast<const char *>(px.GetAccessToRow(y)), size_t(m->GetW()));
  m->Release();
  return s;
}

const char *kOracle = R"PY(
import sys, numpy as np, scipy.ndimage as nd
d = sys.argv[1]

def hsv(r, g, b, k, c1, c2, circle):
    mx = np.maximum(np.maximum(r, g), b); mn = np.minimum(np.minimum(r, g), b)
    v = 4 * mx
    s = np.where(mx > 0, (mx - mn) * k // np.maximum(mx, 1), 0)
    dd = np.maximum(mx - mn, 1)
    rc, gc, bc = (mx - r) * k // dd, (mx - g) * k // dd, (mx - b) * k // dd
    h = np.where(r == mx, bc - gc, np.where(g != mx, c2 + gc - rc, c1 + rc - bc))
    h = np.where(h < 0, h + circle, h)
    return np.where(s == 0, 0, h), s, v

def huedist(a, b, circle):
    lo, hi = np.minimum(a, b), np.maximum(a, b)
    return np.minimum((hi - lo) % circle, (lo - hi + circle) % circle)

for line in open(d + '/cases.txt'):
    name, typ, w, h, x, y, conn, t, model, ch = line.split()
    typ, w, h, x, y, conn, t, model, ch = map(int, (typ, w, h, x, y, conn, t, model, ch))
    raw = np.fromfile(d + '/' + name + '.raw', dtype=np.uint8)
    if typ == 8:
        v = raw.reshape(h, w).astype(np.int64); m = np.abs(v - v[y, x]) < t
    elif typ == 32:
        v = raw.view('<u2').reshape(h, w).astype(np.int64); m = np.abs(v - v[y, x]) < t * 256
    else:
        a = (raw.reshape(h, w, 3) if typ == 16 else raw.view('<u2').reshape(h, w, 3)).astype(np.int64)
        b, g, r = a[..., 0], a[..., 1], a[..., 2]
        tt = t if typ == 16 else t * 256
        m = np.ones((h, w), bool)
        if model != 1:
            for bit, c in ((1, r), (2, g), (4, b)):
                if ch & bit: m &= np.abs(c - c[y, x]) < tt
        else:
            k, c1, c2, circle = (256, 512, 1024, 1536) if typ == 16 else (65536, 0x20000, 0x40000, 393216)
            H, S, V = hsv(r // 4, g // 4, b // 4, k, c1, c2, circle)
            if ch & 8: m &= huedist(H, H[y, x], circle) // 6 < tt
            if ch & 0x10: m &= np.abs(S - S[y, x]) < 2 * tt
            if ch & 0x20: m &= np.abs(V - V[y, x]) < 2 * tt
    if conn:
        lab, _ = nd.label(m)
        m = (lab == lab[y, x]) & m[y, x]
    (m.astype(np.uint8) * 255).tofile(d + '/' + name + '.out')
print('done')
)PY";

// The style's numbers are connected, tolerance, colour model and channel bits. Bits 1, 2 and 4
// compare red, green and blue; with model 1, bits 8, 0x10 and 0x20 compare hue, saturation and
// value. With no bit set, as in rgb_none, every pixel matches.
struct WandCase {
  const char *name;
  int type;
  mt::WandStyle style;
  int x, y;
};

TEST(MagicWand, RegionsMatchScipyLabels) {
  const WandCase cases[] = {
      {"grey_conn", 8, {1, 20, 0, 7}, 5, 5},        {"grey_all", 8, {0, 20, 0, 7}, 30, 20},
      {"grey16", 32, {1, 10, 0, 7}, 40, 33},        {"rgb_conn", 16, {1, 32, 0, 7}, 13, 11},
      {"rgb_red_blue", 16, {0, 24, 0, 5}, 2, 38},   {"rgb_none", 16, {1, 9, 0, 0}, 7, 7},
      {"hsv_hue", 16, {1, 10, 1, 8}, 25, 15},       {"hsv_all", 16, {1, 20, 1, 0x38}, 44, 2},
      {"rgb48", 64, {1, 16, 0, 7}, 20, 30},         {"hsv48", 64, {0, 8, 1, 0x18}, 9, 21},
  };
  const std::string dir = TempFolder("wand");
  std::ostringstream list;
  std::vector<std::string> ours;
  const int w = 48, h = 40;
  unsigned seed = 1;
  for (const WandCase &c : cases) {
    WA *wa = Blocks(c.type, w, h, seed++);
    std::string raw = Raw(wa);
    WriteBytes(dir + "/" + c.name + ".raw", raw.data(), raw.size());
    // The order of these fields must stay the same as in the script's line.split().
    list << c.name << ' ' << c.type << ' ' << w << ' ' << h << ' ' << c.x << ' ' << c.y << ' ' << c.style.connected
         << ' ' << c.style.tolerance << ' ' << c.style.colorModel << ' ' << c.style.channels << '\n';
    // The results are kept in the order of the cases, so that a single run of Python can check
    // them all afterwards.
    FRAGMENT *f = mt::BuildWandMask(wa, c.x, c.y, c.style, nullptr);
    ours.push_back(MaskBytes(f));
    DeleteFragment(f);
    wa->Release();
  }
  std::string text = list.str();
  WriteBytes(dir + "/cases.txt", text.data(), text.size());
  ASSERT_EQ(RunPython(dir, kOracle), "done\n");
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    std::string expected = ReadBytes(dir + "/" + cases[i].name + ".out");
    ASSERT_EQ(expected.size(), size_t(w * h));
    EXPECT_EQ(ours[i], expected);
    // Without this check a case where both sides select nothing would pass.
    EXPECT_NE(expected.find('\xff'), std::string::npos) << "the case selects something";
  }
  std::filesystem::remove_all(dir);
}

// Two areas that touch only at a corner are two regions; a one-pixel line is selected whole.
TEST(MagicWand, CornersSeparateAndThinLinesJoin) {
  const char *rows[] = {
      "X.....",
      ".X..X.",
      "....X.",
      "....X.",
  };
  WA *wa = NewWA(8, 6, 4, nullptr);
  {
    WAPIX px(wa, 1);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) px.GetAccessToRow(y)[x] = rows[y][x] == 'X' ? 200 : 10;
  }
  // Draws the mask in the same characters as the rows above. The picture has 4 rows of 6 pixels,
  // so the string is 24 characters long.
  auto region = [&](int x, int y, int connected) {
    FRAGMENT *f = mt::BuildWandMask(wa, x, y, {connected, 5, 0, 7}, nullptr);
    std::string m = MaskBytes(f);
    DeleteFragment(f);
    std::string out;
    for (char c : m) out += c ? 'X' : '.';
    return out;
  };
  EXPECT_EQ(region(0, 0, 1), std::string("X.....") + "......" + "......" + "......");
  EXPECT_EQ(region(1, 1, 1), std::string("......") + ".X...." + "......" + "......");
  // The click is in the middle of the vertical line, so the fill has to go both up and down.
  EXPECT_EQ(region(4, 2, 1), std::string("......") + "....X." + "....X." + "....X.");
  EXPECT_EQ(region(4, 2, 0), std::string("X.....") + ".X..X." + "....X." + "....X.");
  // tolerance 0 selects nothing: every comparison is strict
  FRAGMENT *none = mt::BuildWandMask(wa, 0, 0, {1, 0, 0, 7}, nullptr);
  // An empty selection is still a mask, with 24 zero bytes; a null fragment would give an empty
  // string and fail here.
  EXPECT_EQ(MaskBytes(none), std::string(24, '\0'));
  DeleteFragment(none);
  wa->Release();
}

// With only the hue compared and T = 10, a hue 59 steps away matches and 60 does not.
TEST(MagicWand, HueThreshold) {
  int h0, s0, v0;
  // Pure red has hue 0, so the distance from the seed is simply how far a colour's hue lies from 0
  // on either side of the circle.
  mt::WandHsv8(63, 0, 0, &h0, &s0, &v0);
  ASSERT_EQ(h0, 0);
  // Only the first element starts at -1, and it serves as the "not found yet" flag.
  int found59[3] = {-1}, found60[3] = {-1};
  for (int g = 0; g < 64 && (found59[0] < 0 || found60[0] < 0); ++g)
    for (int b = 0; b < 64; ++b) {
      int h, s, v;
      mt::WandHsv8(63, g, b, &h, &s, &v);
      // Hue distance is divided by 6 and cut before the comparison: 59 / 6 = 9 is below 10, and 60
      // / 6 = 10 is not. The search needs both green and blue, since with blue 0 green 14 gives
      // hue 57 and green 15 gives 61.
      if (mt::HueDistance(h, 0, 1536) == 59 && found59[0] < 0) found59[0] = 63, found59[1] = g, found59[2] = b;
      if (mt::HueDistance(h, 0, 1536) == 60 && found60[0] < 0) found60[0] = 63, found60[1] = g, found60[2] = b;
    }
  ASSERT_GE(found59[0], 0);
  ASSERT_GE(found60[0], 0);
  WA *wa = NewWA(16, 3, 1, nullptr);
  {
    WAPIX px(wa, 1);
    BYTE *r = px.GetAccessToRow(0);
    const int *cols[3] = {nullptr, found59, found60};
    // The wand works on quarters of the 8-bit values, so 63 is stored as 252, and the found
    // colours are multiplied by 4 too. The byte order is blue, green, red.
    r[0] = 0, r[1] = 0, r[2] = 252;
    for (int i = 1; i < 3; ++i) r[3 * i] = BYTE(cols[i][2] * 4), r[3 * i + 1] = BYTE(cols[i][1] * 4), r[3 * i + 2] = BYTE(cols[i][0] * 4);
  }
  FRAGMENT *f = mt::BuildWandMask(wa, 0, 0, {0, 10, 1, 8}, nullptr);
  EXPECT_EQ(MaskBytes(f).substr(0, 3), std::string("\xff\xff\x00", 3));  // the mask keeps at least 4 rows
  DeleteFragment(f);
  wa->Release();
}

// A block holds 32 points, so the 33rd opens a second block and the first Pop has to step back
// into the full one.
TEST(MagicWand, StackAcrossBlocks) {
  mt::Stack s;
  for (int i = 0; i < 33; ++i) s.Push(i, -i);
  for (int i = 32; i >= 0; --i) {
    POINT p;
    s.Pop(&p);
    EXPECT_EQ(p.x, i);
    EXPECT_EQ(p.y, -i);
  }
  POINT p;
  // Here the stack is empty again. The 70 pushes that follow fill two blocks and put 6 points in a
  // third, so they pass through the kept second block and then add a new one.
  EXPECT_THROW(s.Pop(&p), mt::Stack::Range);
  // the blocks are kept and used again
  for (int i = 0; i < 70; ++i) s.Push(i, i);
  s.Pop(&p);
  EXPECT_EQ(p.x, 69);
}

// An abort between rows ends the run without a region.
TEST(MagicWand, AbortGivesNoRegion) {
  WA *wa = Blocks(8, 20, 20, 9);
  int asked = 0;
  // The callback's row counts finished rows from 0, so returning true at 3 stops the run after
  // four calls, well before the 20th row.
  FRAGMENT *f = mt::BuildWandMask(wa, 1, 1, {1, 30, 0, 7}, [&](int row, int) {
    ++asked;
    return row == 3;
  });
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(asked, 4);
  wa->Release();
}

}  // namespace
