// Files of other programs: psd-tools' record classes, its flat files, ImageMagick.
#include <gtest/gtest.h>

#include <sstream>

#include "lftest.h"

using namespace lft;
using ZkWA2000::WA;

namespace {

// A missing file comes out of ReadAll as no bytes at all, so the reader then sees an empty stream
// and not a failed open.
CLayersManager *ReadFile(const std::string &path) {
  std::vector<BYTE> bytes = ReadAll(path);
  return ReadBytes(bytes);
}

}  // namespace

TEST(LayeredFileForeign, PsdToolsRecordsWithUserMasks) {
  if (!HavePsdTools()) GTEST_SKIP() << "python3-psd-tools missing";
  // Each depth is combined with raw and packed channels, so the body runs four times, each in a
  // directory of its own.
  for (int depth : {8, 16})
    for (int comp : {0, 1}) {
      SCOPED_TRACE(std::to_string(depth) + " bits, compression " + std::to_string(comp));
      TempDir dir;
      // The script has to lie beside the test program. It leaves foreign.psd, the list layers.txt
      // and, for each layer, its expected colours and transparency in f<i>.rgb and f<i>.a.
      std::string cmd = std::string(Python()) + " " + ProgramFolder() + "/make_foreign.py " + dir.path + " " +
                        std::to_string(depth) + " " + std::to_string(comp);
      ASSERT_EQ(std::system(cmd.c_str()), 0);
      CLayersManager *m = ReadFile(dir / "foreign.psd");
      // The picture height, needed to turn the file's top-down rows into the bottom-up ones of the
      // stack.
      const int H = 20;
      // Three samples of 8 bits give pixel type 16, three of 16 bits give type 64.
      ASSERT_EQ(m->PixelType(), depth == 8 ? 16 : 64);
      ASSERT_EQ(m->GetLayerCount(), 8);
      std::istringstream lines(ReadText(dir / "layers.txt"));
      for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        int l, t, r, b;
        std::string key;
        lines >> l >> t >> r >> b;
        // Takes the one separator after the numbers. The key is then read as four raw characters,
        // because blend keys can end in a space, such as "mul ", which >> would drop.
        lines.get();
        key.resize(4);
        lines.read(key.data(), 4);
        CLayer *layer = m->GetLayerAt(i);
        // layer 0: the UTF-16 name wins over the counted "?"; layer 1: a Windows-1252 counted name alone
        const std::string name = i == 0 ? "Ünïcø 日本 \U0001F600" : i == 1 ? "Äpfel °€" : "layer " + std::to_string(i);
        EXPECT_EQ(std::string(layer->GetName()), name);
        EXPECT_EQ(layer->GetBlendMode(), BlendModeFromKey(key.c_str()));
        // The edges swap as they are flipped: file rows 2..7 of 20 become 13..18, so top comes
        // from b and bottom from t.
        RECT want = {l, H - b, r, H - t};
        EXPECT_TRUE(EqualRect(&layer->Rect(), &want));
        std::vector<BYTE> rgb = ReadAll(dir / ("f" + std::to_string(i) + ".rgb"));
        std::vector<BYTE> a = ReadAll(dir / ("f" + std::to_string(i) + ".a"));
        WA *img = layer->GetImage(), *mask = layer->GetMask();
        // A missing mask stops the test here, before Sample would use the pointer.
        ASSERT_TRUE(mask);
        const int w = r - l, h = b - t;
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c) {
              size_t at = size_t((y * w + x) * 3 + c);
              // The 16-bit samples of the .rgb file have the high byte first and take two bytes
              // each, hence the doubled index.
              int v = depth == 8 ? rgb[at] : (rgb[2 * at] << 8 | rgb[2 * at + 1]);
              ASSERT_EQ(Sample(img, x, y, c), v) << x << "," << y << " c" << c;
            }
            // The mask has one byte per pixel at both depths, so it is compared without regard to
            // depth.
            ASSERT_EQ(Sample(mask, x, y, 0), a[size_t(y * w + x)]) << x << "," << y;
          }
        img->Release();
        mask->Release();
      }
      m->Release();
    }
}

TEST(LayeredFileForeign, FlatFilesOfPsdTools) {
  if (!HavePsdTools()) GTEST_SKIP() << "python3-psd-tools missing";
  TempDir dir;
  // RGB and grey pictures through PSDImage.frompil (its 1-bit files are unreadable)
  std::string script = "from PIL import Image\n"
                       "from psd_tools import PSDImage\n"
                       "import sys\n"
                       "d = sys.argv[1]\n"
                       "im = Image.new('RGB', (13, 7))\n"
                       "im.putdata([((x * 19) % 256, (y * 40) % 256, (x * y) % 256) for y in range(7) for x in range(13)])\n"
                       "for mode in ('RGB', 'L'):\n"
                       "    m = im.convert(mode)\n"
                       "    PSDImage.frompil(m).save(d + '/flat_' + mode + '.psd')\n"
                       "    m.convert('RGB').save(d + '/flat_' + mode + '.png')\n"
                       "    open(d + '/flat_' + mode + '.rgb', 'wb').write(m.convert('RGB').tobytes())\n";
  // For each mode the script saves the file to be read and the expected pixels. The latter are
  // converted to RGB for the grey picture too, so both modes compare three bytes per pixel.
  WriteAll(dir / "mk.py", std::vector<BYTE>(script.begin(), script.end()));
  ASSERT_EQ(std::system((std::string(Python()) + " " + (dir / "mk.py") + " " + dir.path).c_str()), 0);
  for (const char *mode : {"RGB", "L"}) {
    SCOPED_TRACE(mode);
    CLayersManager *m = ReadFile(dir / (std::string("flat_") + mode + ".psd"));
    // A file without layers gives a stack with a single layer made from its merged picture.
    ASSERT_EQ(m->GetLayerCount(), 1);
    EXPECT_EQ(m->Width(), 13);
    EXPECT_EQ(m->Height(), 7);
    WA *img = m->GetLayerAt(0)->GetImage();
    std::vector<BYTE> want = ReadAll(dir / (std::string("flat_") + mode + ".rgb"));
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 13; ++x) {
        WORD v[3] = {};
        ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> acc = img->GetReadAccess();
        // GetPixel counts rows from the bottom, so picture row 0 of 7 is row 6.
        acc->GetPixel(x, 6 - y, &v[0], &v[1], &v[2]);
        int rgb[3];
        // The reader may choose different work area types for flat pictures, so each is brought to
        // RGB first: colours directly, grey as three equal values, and for the rest v[0] is an
        // index to look up in the palette.
        switch (img->GetType()) {
          case 16: rgb[0] = v[0], rgb[1] = v[1], rgb[2] = v[2]; break;
          case 8: rgb[0] = rgb[1] = rgb[2] = v[0]; break;
          default: {
            PALETTEENTRY pe;
            img->GetPaletteEntries(v[0], 1, &pe);
            rgb[0] = pe.peRed, rgb[1] = pe.peGreen, rgb[2] = pe.peBlue;
          }
        }
        for (int c = 0; c < 3; ++c) ASSERT_EQ(rgb[c], want[size_t((y * 13 + x) * 3 + c)]) << x << "," << y;
      }
    img->Release();
    m->Release();
  }
}

TEST(LayeredFileForeign, ImageMagickLayers) {
  if (!HaveConvert() || !HavePsdTools()) GTEST_SKIP() << "ImageMagick or psd-tools missing";
  TempDir dir;
  std::string c = Convert();
  ASSERT_EQ(std::system((c + " -size 21x13 gradient:red-blue -depth 8 " + (dir / "a.png")).c_str()), 0);
  // A disc of radius 5 on a transparent ground, so this layer has both opaque and clear pixels and
  // its alpha is really tested.
  ASSERT_EQ(std::system((c + " -size 21x13 xc:none -fill '#30c060' -draw 'circle 10,6 10,1' -depth 8 " + (dir / "b.png")).c_str()), 0);
  ASSERT_EQ(std::system((c + " " + (dir / "a.png") + " " + (dir / "b.png") + " -type TrueColorAlpha -compress RLE " + (dir / "im.psd")).c_str()), 0);
  // the same with ZIP-compressed channels, which the reader does not decode
  ASSERT_EQ(std::system((c + " " + (dir / "a.png") + " " + (dir / "b.png") + " -type TrueColorAlpha -compress Zip " + (dir / "zip.psd")).c_str()), 0);
  // The ZIP file has the same pictures and differs only in its compression, so the refusal comes
  // from that.
  EXPECT_THROW(ReadFile(dir / "zip.psd"), layer_err_fread);
  CLayersManager *m = ReadFile(dir / "im.psd");
  // Dump also leaves a layer<i>.raw for each layer in the same directory, as the expected pixels
  // of the loop below.
  auto d = Dump(dir / "im.psd", dir.path);
  // A key that is not in the map reads as an empty string, so this passes when the dump went well.
  ASSERT_EQ(d["error"], "");
  ASSERT_EQ(std::to_string(m->GetLayerCount()), d["count"]);
  for (int i = 0; i < m->GetLayerCount(); ++i) {
    SCOPED_TRACE(i);
    CLayer *l = m->GetLayerAt(i);
    EXPECT_EQ(l->GetBlendMode(), BlendModeFromKey(d["layer" + std::to_string(i) + ".blend"].c_str()));
    std::vector<BYTE> want = ReadAll(dir / ("layer" + std::to_string(i) + ".raw"));
    WA *img = l->GetImage(), *mask = l->GetMask();
    const int w = img->GetW(), h = img->GetH();
    // Four bytes per pixel, colours first and alpha last. Checking the size first keeps the
    // indexing below within the data.
    ASSERT_EQ(want.size(), size_t(w * h * 4));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        size_t at = size_t((y * w + x) * 4);
        for (int k = 0; k < 3; ++k) ASSERT_EQ(Sample(img, x, y, k), want[at + size_t(k)]);
        // A layer read without a mask is opaque, so its alpha has to be 255 everywhere.
        ASSERT_EQ(mask ? Sample(mask, x, y, 0) : 255, want[at + 3]);
      }
    img->Release();
    if (mask) mask->Release();
  }
  m->Release();
}
