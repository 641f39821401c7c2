// Our files as psd-tools and ImageMagick read them; round trips of our own reader.
#include <gtest/gtest.h>

#include <cstring>

#include "lftest.h"
#include "textlayer.h"

using namespace lft;
using ZkWA2000::WA;

namespace {

const int W = 40, H = 30;

// Three neighbouring samples in a row are equal, then the value jumps by 37, so rows hold short
// runs for the packer. The row and channel terms make a swapped row or channel visible.
int Pattern(int x, int y, int c) { return (x / 3 * 37 + y * 11 + c * 85) & 255; }

// A stack: white background, then three masked layers with different settings.
CLayersManager *MakeStack(int type) {
  const bool wide = type == 32 || type == 64;
  // The resolution packs two values into one number, horizontal in the low word and vertical in
  // the high one. They differ here (150 and 200) so that an exchange would show.
  CLayersManager *m = new CLayersManager(type, nullptr, W, H, 150 | (200u << 16), RGB(255, 255, 255), FALSE);
  // The third rectangle reaches past the left and top edges of the image. With their length byte
  // the names take 6, 4, 5 and 1 bytes, so padding to multiples of four adds 2, 0, 3 and 3.
  struct LayerCase {
    RECT rc;
    int mode, opacity;
    bool hidden, clip, mask, poslock;
    const char *name;
  } cases[] = {
      {{2, 3, 22, 20}, 0, 200, false, false, true, true, "First"},
      {{15, 0, 40, 30}, 7, 255, false, false, true, false, "abc"},
      {{-5, 10, 12, 35}, 8, 128, true, false, false, false, "abcd"},
      {{5, 5, 30, 25}, 13, 255, false, true, true, false, ""},
  };
  int k = 0;
  for (const LayerCase &s : cases) {
    int w = s.rc.right - s.rc.left, h = s.rc.bottom - s.rc.top;
    // For 16-bit types v * 257 puts the same value in both bytes, and adding x makes them differ,
    // so exchanged bytes are noticed: v = 37 at x = 3 gives 0x2525 + 3 = 0x2528.
    WA *img = MakeWA(type, w, h, [&](int x, int y, int c) {
      int v = Pattern(x + k * 5, y, c);
      return wide ? v * 257 + x : v;
    });
    WA *mask = s.mask ? MakeWA(8, w, h, [&](int x, int y, int) { return (x * 9 + y * 5 + k * 40) & 255; }) : nullptr;
    // The layer keeps its own hold on image and mask, so the references made here are released at
    // once. A layer without a mask gets null.
    CLayer *l = new CLayer(img, POINT{s.rc.left, s.rc.top}, s.mask, mask, s.mode);
    img->Release();
    if (mask) mask->Release();
    l->SetName(s.name);
    l->SetOpacity(s.opacity);
    l->SetVisible(!s.hidden);
    l->SetClipping(s.clip);
    l->SetPositionLock(s.poslock);
    EXPECT_EQ(m->AddLayer(l), 0);
    l->Release();
    ++k;
  }
  m->SetActiveLayerAt(2);
  // Guide positions are in 1/32 of a pixel: 320 is pixel 10, 229 is 7 and 5/32, and -64 lies two
  // pixels outside the image. The fraction and the sign must both survive the file.
  m->Guides().push_back(GuideInfo{32 * 10, 1});
  m->Guides().push_back(GuideInfo{32 * 7 + 5, 0});
  m->Guides().push_back(GuideInfo{-64, 0});
  return m;
}

// The layer's RGBA over its rectangle, rows from the top (A = mask, 255 without).
std::vector<BYTE> LayerRGBA(CLayer *l) {
  // GetImage and GetMask hand out references that are released below; the mask may be null.
  // Samples are cut to a byte, so this suits 8-bit colour layers only.
  WA *img = l->GetImage();
  WA *mask = l->GetMask();
  std::vector<BYTE> out;
  for (int y = 0; y < img->GetH(); ++y)
    for (int x = 0; x < img->GetW(); ++x) {
      for (int c = 0; c < 3; ++c) out.push_back(BYTE(Sample(img, x, y, c)));
      out.push_back(mask ? BYTE(Sample(mask, x, y, 0)) : 255);
    }
  img->Release();
  if (mask) mask->Release();
  return out;
}

std::vector<BYTE> MergedRGB(CLayersManager *m) {
  RECT all = {0, 0, m->Width(), m->Height()};
  // The whole stack is composed before the picture is taken, so that the result includes changes
  // made to the layers since they were added.
  m->ComposeRect(&all);
  WA *pic = m->RenderRegion(TRUE, 255, 255, 255);
  std::vector<BYTE> out;
  for (int y = 0; y < pic->GetH(); ++y)
    for (int x = 0; x < pic->GetW(); ++x)
      for (int c = 0; c < 3; ++c) out.push_back(BYTE(Sample(pic, x, y, c)));
  pic->Release();
  return out;
}

// Gives a rectangle as left, top, right, bottom with rows counted from the top, as the file has
// it. In a 30-row image {2, 3, 22, 20} becomes "2,10,22,27" and {-5, 10, 12, 35} becomes
// "-5,-5,12,20".
std::string Bbox(const RECT &r) {
  return std::to_string(r.left) + "," + std::to_string(H - r.bottom) + "," + std::to_string(r.right) + "," +
         std::to_string(H - r.top);
}

}  // namespace

// Compares what two other programs see in our PSD with the stack in memory: settings, channels,
// masks, layer pixels and the merged image. The ImageMagick part is left out where the program is
// missing.
TEST(LayeredFileWrite, PsdToolsReadsOurPsd) {
  if (!HavePsdTools()) GTEST_SKIP() << "python3-psd-tools missing";
  TempDir dir;
  CLayersManager *m = MakeStack(16);
  // One mask switched off and one transparency lock give the flag checks below a set and an unset
  // case.
  m->GetLayerAt(1)->SetMaskEnabled(FALSE);
  m->GetLayerAt(2)->SetTransparencyLock(TRUE);
  const std::string file = dir / "our.psd";
  CRWLayers(m).WriteFile(file.c_str(), TRUE);
  // Dump returns the values it read as text under keys such as "layer1.name", and leaves the
  // pixels in raw files in the directory, which are compared further down.
  auto d = Dump(file, dir.path);
  ASSERT_EQ(d["error"], "") << ReadText(dir / "dump.err");
  EXPECT_EQ(d["width"], "40");
  EXPECT_EQ(d["height"], "30");
  // The background and the four layers of MakeStack.
  EXPECT_EQ(d["count"], "5");
  EXPECT_EQ(d["hres"], "150");
  EXPECT_EQ(d["vres"], "200");
  EXPECT_EQ(d["guides"], "320:1;229:0;-64:0");
  const char *keys[] = {"norm", "norm", "mul ", "scrn", "diff"};
  for (int i = 0; i < 5; ++i) {
    CLayer *l = m->GetLayerAt(i);
    std::string p = "layer" + std::to_string(i) + ".";
    SCOPED_TRACE(p);
    EXPECT_EQ(d[p + "name"], std::string(l->GetName()));
    EXPECT_EQ(d[p + "bbox"], Bbox(l->Rect()));
    EXPECT_EQ(d[p + "blend"], keys[i]);
    EXPECT_EQ(d[p + "opacity"], std::to_string(l->GetOpacity()));
    EXPECT_EQ(d[p + "clipping"], l->Clipping() ? "1" : "0");
    EXPECT_EQ(d[p + "visible"], l->IsVisible() ? "1" : "0");
    EXPECT_EQ(d[p + "flags"], std::to_string(l->Flags() & 3));
    // The lock block has its own bits: 1 for transparency, the same as in the record's flags, and
    // 4 for position, which those flags do not show.
    EXPECT_EQ(d[p + "lspf"], std::to_string((l->Flags() & 1) | (l->PositionLock() ? 4 : 0)));
    if (l->HasMask()) {
      // A layer's mask is written as its transparency channel, id -1, ahead of the colours. The
      // mask record adds the rectangle and whether the mask is switched off.
      EXPECT_EQ(d[p + "ids"], "-1,0,1,2");
      EXPECT_EQ(d[p + "mask.bbox"], Bbox(l->MaskRect()));
      EXPECT_EQ(d[p + "mask.disabled"], l->IsMaskEnabled() ? "0" : "1");
    } else {
      EXPECT_EQ(d[p + "ids"], "0,1,2");
      // Asked with count because d[] would add the missing key.
      EXPECT_EQ(d.count(p + "mask.bbox"), 0u);
    }
    EXPECT_EQ(ReadAll(dir / ("layer" + std::to_string(i) + ".raw")), LayerRGBA(l));
  }
  std::vector<BYTE> merged = MergedRGB(m);
  EXPECT_EQ(ReadAll(dir / "merged.raw"), merged);
  if (HaveConvert()) {
    std::string out = dir / "im.rgb";
    // ImageMagick numbers the merged image 0, so layer i of the stack is its picture i + 1.
    ASSERT_EQ(std::system((std::string(Convert()) + " '" + file + "[0]' rgb:" + out).c_str()), 0);
    EXPECT_EQ(ReadAll(out), merged);
    for (int i = 0; i < 5; ++i) {
      std::string li = dir / ("im" + std::to_string(i) + ".rgba");
      ASSERT_EQ(std::system((std::string(Convert()) + " '" + file + "[" + std::to_string(i + 1) + "]' -depth 8 rgba:" + li).c_str()), 0);
      // ImageMagick multiplies the layer's opacity into its alpha
      std::vector<BYTE> got = ReadAll(li), want = LayerRGBA(m->GetLayerAt(i));
      ASSERT_EQ(got.size(), want.size());
      // Every fourth byte is alpha and is scaled: a mask value of 100 at opacity 200 gives 100 *
      // 200 / 255 = 78.4, hence a tolerance there. Colour bytes must match exactly.
      const int op = m->GetLayerAt(i)->GetOpacity();
      for (size_t k = 0; k < got.size(); ++k)
        if (k % 4 == 3)
          ASSERT_NEAR(got[k], want[k] * op / 255.0, 1.5) << "ImageMagick layer " << i << " byte " << k;
        else
          ASSERT_EQ(got[k], want[k]) << "ImageMagick layer " << i << " byte " << k;
    }
  }
  m->Release();
}

// Our own round trip would not notice a key that is wrong in both writer and reader, so psd-tools,
// where present, also compares the keys with a fixed list.
TEST(LayeredFileWrite, EveryBlendModeKeyRoundTrips) {
  CLayersManager *m = new CLayersManager(16, nullptr, 8, 8, 72 | (72u << 16), RGB(255, 255, 255), FALSE);
  for (int mode = 0; mode < 19; ++mode) {
    WA *img = MakeWA(16, 4, 4, Pattern);
    CLayer *l = new CLayer(img, POINT{1, 1}, FALSE, nullptr, mode);
    img->Release();
    m->AddLayer(l);
    l->Release();
  }
  std::vector<BYTE> bytes = WriteBytes(m, FALSE);
  CLayersManager *back = ReadBytes(bytes);
  ASSERT_EQ(back->GetLayerCount(), 20);
  // Index 0 is the background, so the layer with a given mode sits one higher.
  for (int mode = 0; mode < 19; ++mode) EXPECT_EQ(back->GetLayerAt(mode + 1)->GetBlendMode(), mode);
  if (HavePsdTools()) {
    TempDir dir;
    WriteAll(dir / "modes.psd", bytes);
    auto d = Dump(dir / "modes.psd", dir.path);
    // Indexed by blend mode number. Keys have four characters, and the trailing blanks count.
    const char *keys[19] = {"norm", "dark", "lite", "hue ", "sat ", "colr", "lum ", "mul ", "scrn", "diss",
                            "over", "hLit", "sLit", "diff", "smud", "div ", "idiv", "lddg", "fsub"};
    for (int mode = 0; mode < 19; ++mode) EXPECT_EQ(d["layer" + std::to_string(mode + 1) + ".blend"], keys[mode]);
  }
  back->Release();
  m->Release();
}

// Writes and reads the stack in four pixel types and both variants, then compares layer by layer.
// Where the variant keeps no layers, only the merged picture is compared.
TEST(LayeredFileWrite, RoundTripKeepsLayers) {
  for (int type : {8, 16, 32, 64})
    for (BOOL own : {FALSE, TRUE}) {
      SCOPED_TRACE(std::to_string(type) + (own ? " LVD" : " PSD"));
      CLayersManager *m = MakeStack(type);
      m->GetLayerAt(1)->SetMaskEnabled(FALSE);
      m->GetLayerAt(1)->SetLinkGroup(3);
      m->GetLayerAt(3)->SetLinkGroup(3);
      BYTE range[4] = {10, 20, 200, 240};
      // Range 4 is a multiple of four, so the comparison below, which passes over r % 4 == 1 for
      // grey, still checks this changed value in grey files.
      m->GetLayerAt(2)->SetRange(4, range);
      std::vector<BYTE> bytes = WriteBytes(m, own);
      CLayersManager *b = ReadBytes(bytes);
      // The own variant keeps layers for the four types here, a PSD only for the 8-bit ones.
      const bool layered = own || type == 8 || type == 16;
      EXPECT_EQ(b->PixelType(), type);
      EXPECT_EQ(b->Resolution(), m->Resolution());
      ASSERT_EQ(b->Guides().size(), 3u);
      EXPECT_EQ(b->Guides()[1].position, 32 * 7 + 5);
      if (!layered) {
        // 16-bit ".PSD": the merged image alone
        ASSERT_EQ(b->GetLayerCount(), 1);
        // The single layer read back is compared with the original rendered over white, since that
        // is what the file's merged image holds.
        WA *a = m->RenderRegion(TRUE, 255, 255, 255), *c = b->GetLayerAt(0)->GetImage();
        for (int y = 0; y < H; ++y)
          for (int x = 0; x < W; ++x)
            for (int ch = 0; ch < (type == 64 ? 3 : 1); ++ch) ASSERT_EQ(Sample(c, x, y, ch), Sample(a, x, y, ch));
        a->Release();
        c->Release();
      } else {
        ASSERT_EQ(b->GetLayerCount(), m->GetLayerCount());
        // Index 2 is what MakeStack made active, neither the bottom nor the top layer, so a
        // default would not pass.
        EXPECT_EQ(b->GetLayerIndex(b->GetActiveLayer()), 2);
        for (int i = 0; i < m->GetLayerCount(); ++i) {
          CLayer *x = m->GetLayerAt(i), *y = b->GetLayerAt(i);
          SCOPED_TRACE(i);
          EXPECT_EQ(std::string(y->GetName()), std::string(x->GetName()));
          EXPECT_TRUE(EqualRect(&x->Rect(), &y->Rect()));
          EXPECT_EQ(y->GetBlendMode(), x->GetBlendMode());
          EXPECT_EQ(y->GetOpacity(), x->GetOpacity());
          EXPECT_EQ(y->IsVisible(), x->IsVisible());
          EXPECT_EQ(y->Clipping(), x->Clipping());
          EXPECT_EQ(y->HasMask(), x->HasMask());
          EXPECT_EQ(y->IsMaskEnabled(), x->IsMaskEnabled());
          EXPECT_EQ(y->PositionLock(), x->PositionLock());
          EXPECT_EQ(y->GetTransparencyLock(), x->GetTransparencyLock());
          EXPECT_EQ(y->LinkGroup(), x->LinkGroup());
          // grey files carry the grey pair in place of channel 1's
          for (int r = 0; r < 8; ++r)
            if (type == 16 || type == 64 || r % 4 != 1) { EXPECT_EQ(std::memcmp(y->Range(r), x->Range(r), 4), 0) << r; }
          WA *xi = x->GetImage(), *yi = y->GetImage();
          const int n = (type == 16 || type == 64) ? 3 : 1;
          for (int py = 0; py < xi->GetH(); ++py)
            for (int px = 0; px < xi->GetW(); ++px)
              for (int c = 0; c < n; ++c) ASSERT_EQ(Sample(yi, px, py, c), Sample(xi, px, py, c));
          xi->Release();
          yi->Release();
          if (x->HasMask()) {
            WA *xm = x->GetMask(), *ym = y->GetMask();
            for (int py = 0; py < xm->GetH(); ++py)
              for (int px = 0; px < xm->GetW(); ++px) ASSERT_EQ(Sample(ym, px, py, 0), Sample(xm, px, py, 0));
            xm->Release();
            ym->Release();
          }
        }
      }
      b->Release();
      m->Release();
    }
}

namespace {

// Type 1 has two colours, type 2 has 16 and type 4 has 256. The caller releases the result.
WA *MakePaletted(int type, int w, int h) {
  PALETTEENTRY pe[256];
  // Red and blue wrap past 255, but green runs from 255 down to 0, so no two entries are alike and
  // a wrong index gives a wrong colour.
  for (int i = 0; i < 256; ++i) pe[i] = PALETTEENTRY{BYTE(i * 7), BYTE(255 - i), BYTE(i * 3), 0};
  // Two-colour images get plain black and white, with index 1 as white.
  if (type == 1) pe[0] = PALETTEENTRY{0, 0, 0, 0}, pe[1] = PALETTEENTRY{255, 255, 255, 0};
  WA *wa = new ZkWA2000::WA(type, w, h, pe, true);
  ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> acc = wa->GetAccess();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) acc->SetPixel(x, y, WORD(type == 1 ? ((x * 3 + y) % 5 == 0) : (x * 5 + y * 9) % (type == 2 ? 16 : 256)), 0, 0);
  return wa;
}

}  // namespace

TEST(LayeredFileWrite, BitmapAndPalettedImagesAreFlat) {
  for (int type : {1, 4}) {
    SCOPED_TRACE(type);
    WA *wa = MakePaletted(type, 19, 11);
    CLayersManager *m = new CLayersManager(nullptr, wa);
    std::vector<BYTE> bytes = WriteBytes(m, FALSE, FALSE);
    // an empty layer section even for a stream without the merged image (its only pixels)
    CLayersManager *b = ReadBytes(bytes);
    ASSERT_EQ(b->GetLayerCount(), 1);
    WA *got = b->GetLayerAt(0)->GetImage();
    ASSERT_EQ(got->GetType(), type);
    for (int y = 0; y < 11; ++y)
      for (int x = 0; x < 19; ++x) {
        WORD a[3], c[3];
        wa->GetReadAccess()->GetPixel(x, y, &a[0], &a[1], &a[2]);
        got->GetReadAccess()->GetPixel(x, y, &c[0], &c[1], &c[2]);
        // For these types the first value is the pixel's palette index, so comparing it alone is
        // enough; the palettes are compared below.
        ASSERT_EQ(a[0], c[0]) << x << "," << y;
      }
    PALETTEENTRY p1[256], p2[256];
    int n = type == 1 ? 2 : 256;
    wa->GetPaletteEntries(0, WORD(n), p1);
    got->GetPaletteEntries(0, WORD(n), p2);
    // Three bytes cover red, green and blue; the flags byte of an entry is left out.
    for (int i = 0; i < n; ++i) EXPECT_EQ(std::memcmp(&p1[i], &p2[i], 3), 0) << i;
    // ImageMagick's picture of the 1-bit file (1 is black in the file), psd-tools' of the
    // paletted one (this ImageMagick reads no indexed PSD, not even its own)
    if (type == 1 ? HaveConvert() : HavePsdTools()) {
      TempDir dir;
      WriteAll(dir / "p.psd", bytes);
      if (type == 1)
        ASSERT_EQ(std::system((std::string(Convert()) + " '" + (dir / "p.psd") + "[0]' -depth 8 rgb:" + (dir / "merged.raw")).c_str()), 0);
      else
        ASSERT_EQ(Dump(dir / "p.psd", dir.path)["error"], "");
      // Both branches leave their picture under this name, as three bytes a pixel with rows from
      // the top.
      std::vector<BYTE> rgb = ReadAll(dir / "merged.raw");
      ASSERT_EQ(rgb.size(), size_t(19 * 11 * 3));
      for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 19; ++x) {
          WORD v[3];
          // The work area counts rows from the bottom, so the picture's row 0 is row 10 of these
          // 11.
          wa->GetReadAccess()->GetPixel(x, 10 - y, &v[0], &v[1], &v[2]);
          const BYTE *px = &rgb[size_t((y * 19 + x) * 3)];
          ASSERT_EQ(px[0], p1[v[0]].peRed) << x << "," << y;
          ASSERT_EQ(px[1], p1[v[0]].peGreen);
          ASSERT_EQ(px[2], p1[v[0]].peBlue);
        }
    }
    got->Release();
    b->Release();
    m->Release();
    wa->Release();
  }
  // a 4-bit paletted image has no layered form
  WA *wa = MakePaletted(2, 9, 5);
  CLayersManager *m = new CLayersManager(nullptr, wa);
  CMemFile f;
  CRWLayers rw(m, &f);
  // The refusal must come before the first byte goes out, which the zero length below confirms.
  EXPECT_THROW(rw.WriteLayers(TRUE), layer_err_fwrite);
  EXPECT_EQ(f.GetLength(), 0u);
  m->Release();
  wa->Release();
}

TEST(LayeredFileWrite, PsdToolsCompositionMatchesOurs) {
  if (!HavePsdTools()) GTEST_SKIP() << "python3-psd-tools missing";
  // the modes both sides compose alike: Normal, Multiply, Screen, with masks and opacity
  CLayersManager *m = new CLayersManager(16, nullptr, W, H, 72 | (72u << 16), RGB(255, 255, 255), FALSE);
  const int modes[] = {0, 7, 8};
  for (int k = 0; k < 3; ++k) {
    WA *img = MakeWA(16, 30, 20, [&](int x, int y, int c) { return Pattern(x + k * 7, y, c); });
    WA *mask = MakeWA(8, 30, 20, [&](int x, int y, int) { return (x * 8 + y * 3 + k * 50) & 255; });
    // The layers are shifted by 4 and 3 pixels each, so they overlap in most of their area and the
    // modes act on one another's results as well as on the background.
    CLayer *l = new CLayer(img, POINT{k * 4, k * 3}, TRUE, mask, modes[k]);
    img->Release();
    mask->Release();
    l->SetOpacity(k == 0 ? 180 : 255);
    m->AddLayer(l);
    l->Release();
  }
  TempDir dir;
  std::vector<BYTE> bytes = WriteBytes(m, FALSE);
  WriteAll(dir / "c.psd", bytes);
  // The last argument asks the dump for psd-tools' own composition of the layers, not the merged
  // image stored in the file.
  auto d = Dump(dir / "c.psd", dir.path, true);
  ASSERT_EQ(d["error"], "") << ReadText(dir / "dump.err");
  std::vector<BYTE> theirs = ReadAll(dir / "composite.raw"), ours = MergedRGB(m);
  // Sizes are compared first because the loop below indexes both buffers by the length of ours.
  ASSERT_EQ(theirs.size(), ours.size());
  int worst = 0;
  for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(int(theirs[i]) - int(ours[i])));
  // The two programs round at different steps, so up to 3 levels of 255 may lie between them.
  EXPECT_LE(worst, 3);
  m->Release();
}

// The layer information's length takes in the pad byte that evens the channel data, so the
// global layer mask block is where that length says: psd-tools, which finds it by the length
// (and warns of nothing, the dump failing on any warning), reads our overlay settings back.
// Layers of one to four pixels' width give channel data of both odd and even lengths.
TEST(LayeredFileWrite, GlobalMaskBlockFollowsTheLayerInfoLength) {
  if (!HavePsdTools()) GTEST_SKIP() << "python3-psd-tools missing";
  TempDir dir;
  // A handler that raises turns a logged warning into a failed script, as the filter does for
  // Python's own warnings. The nonzero exit status then fails the test, with the message in g.err.
  const std::string script =
      "import logging, sys, warnings\n"
      "class Fail(logging.Handler):\n"
      "    def emit(self, record):\n"
      "        raise RuntimeError(record.getMessage())\n"
      "warnings.simplefilter('error')\n"
      "logging.getLogger('psd_tools').addHandler(Fail(logging.WARNING))\n"
      "from psd_tools import PSDImage\n"
      "g = PSDImage.open(sys.argv[1])._record.layer_and_mask_information.global_layer_mask_info\n"
      "print(' '.join(str(v) for v in g.overlay_color), g.opacity, int(g.kind))\n";
  WriteAll(dir / "g.py", std::vector<BYTE>(script.begin(), script.end()));
  for (int type : {8, 16})
    for (int w = 1; w <= 4; ++w) {
      SCOPED_TRACE("type " + std::to_string(type) + " width " + std::to_string(w));
      CLayersManager *m = new CLayersManager(type, nullptr, 5, 3, 72, RGB(255, 255, 255), FALSE);
      WA *img = MakeWA(type, w, 3, [](int x, int y, int c) { return x * 70 + y * 20 + c; });
      CLayer *l = new CLayer(img, POINT{1, 0}, FALSE, nullptr, 0);
      img->Release();
      m->AddLayer(l);
      l->Release();
      MaskDisplayOptions &g = m->MaskOptions();
      // The values are distinct, so an exchanged component shows in the printed line, where the
      // leading 0 is this colour space and the last 0 the kind.
      g.space = 0;
      g.comp[0] = 1000;
      g.comp[1] = 2000;
      g.comp[2] = 3000;
      g.comp[3] = 4000;
      g.opacity = 77;
      const std::vector<BYTE> bytes = WriteBytes(m, FALSE);
      m->Release();
      // the section's head: colour mode data and image resources passed by their lengths
      auto be32 = [&](size_t at) {
        // Past the end of the data it gives 0xFFFFFFFF and does not read, so a wrong length ends
        // in a failed comparison.
        return at + 4 <= bytes.size() ? DWORD(bytes[at]) << 24 | DWORD(bytes[at + 1]) << 16 | DWORD(bytes[at + 2]) << 8 | bytes[at + 3]
                                      : 0xFFFFFFFFu;
      };
      // The file header is 26 bytes long. The next two steps each pass a section by its four-byte
      // length and its content, which leaves the position at the layer and mask section.
      size_t at = 26;
      at += 4 + be32(at);
      at += 4 + be32(at);
      const DWORD section = be32(at), info = be32(at + 4);
      EXPECT_EQ(info % 2, 0u);
      // The section holds the layer information with its length field, then the global mask block
      // with its own: 4 + info + 4 + 14. If info left out the pad byte, the sum would be one short
      // for odd channel data.
      EXPECT_EQ(section, 4 + info + 4 + 14);
      // The 8 passes the two length fields at the head of the section. The 14 bytes are colour
      // space 2, components 8, opacity 2, kind 1 and a filler.
      EXPECT_EQ(be32(at + 8 + info), 14u);
      const std::string file = dir / "g.psd";
      WriteAll(file, bytes);
      const std::string cmd = std::string(Python()) + " " + (dir / "g.py") + " " + file + " >" + (dir / "g.txt") + " 2>" +
                              (dir / "g.err");
      ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadText(dir / "g.err");
      EXPECT_EQ(ReadText(dir / "g.txt"), "0 1000 2000 3000 4000 77 0\n");
      // and our own reader takes them back
      CLayersManager *b = ReadBytes(bytes);
      EXPECT_EQ(b->GetLayerCount(), 2);  // the background and ours
      EXPECT_EQ(b->MaskOptions().comp[3], 4000);
      EXPECT_EQ(b->MaskOptions().opacity, 77);
      b->Release();
    }
}
