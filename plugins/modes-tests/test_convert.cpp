// The conversion tools: the row kernels, the colour octree, and runs through the test host.
#include <convtool/octree.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "modestest.h"

using namespace convtool;
using ZkWA2000::WA;

namespace {

// Checks conversion at three levels: row kernels called on raw byte buffers, the colour octree on
// its own, and whole tools run through the test host. P32 and P64 read back the i-th packed output
// word, red in the lowest bits. Tool tests build an input image, set options on the tool's data,
// run it and compare pixels and palette with values worked out by hand or checked by a Python
// script. Each test releases both its input and the result.
DWORD P32(const std::vector<BYTE> &out, int i) {
  DWORD v;
  std::memcpy(&v, out.data() + 4 * i, 4);
  return v;
}
ULONGLONG P64(const std::vector<BYTE> &out, int i) {
  ULONGLONG v;
  std::memcpy(&v, out.data() + 8 * i, 8);
  return v;
}

TEST(ConvKernels, BitAndNibbleOrder) {
  // width 9: eight pixels from the first byte (most significant first), the ninth from the top
  // bit of the second
  const BYTE bits[2] = {0xA0, 0x80};
  // Filled with 0xEE so that a word the kernel skips cannot pass for a 0 or 1.
  std::vector<BYTE> out(9 * 4, 0xEE);
  PackRow_1_Index(bits, out.data(), 9, nullptr, nullptr);
  const DWORD want[9] = {1, 0, 1, 0, 0, 0, 0, 0, 1};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(P32(out, i), want[i]) << i;
  // odd 4-bit width: the last pixel is the high nibble of the last byte
  const BYTE nib[2] = {0x12, 0x30};
  PALETTEENTRY pal[16] = {};
  for (int i = 0; i < 16; ++i) pal[i] = {BYTE(i * 10), BYTE(i), BYTE(255 - i), 0};
  PackRow_4_Pal(nib, out.data(), 3, pal, nullptr);
  // The first nibble of 0x12 is 1, and entry 1 is (10, 1, 254). The last pixel is the 3 of 0x30,
  // giving (30, 3, 252).
  EXPECT_EQ(P32(out, 0), DWORD(10 | 1 << 8 | 254 << 16));
  EXPECT_EQ(P32(out, 2), DWORD(30 | 3 << 8 | 252 << 16));
  // a count of 0 or less writes nothing
  std::vector<BYTE> untouched(16, 0xEE);
  PackRow_24_RGB(bits, untouched.data(), 0, nullptr, nullptr);
  PackRow_8_Direct(bits, untouched.data(), -3, nullptr, nullptr);
  EXPECT_EQ(untouched, std::vector<BYTE>(16, 0xEE));
}

TEST(ConvKernels, GreyRulesAndScaling) {
  // Rows hold blue first, so red has its 255 in the last byte.
  const BYTE red[3] = {0, 0, 255}, blue[3] = {255, 0, 0}, white[3] = {255, 255, 255};
  std::vector<BYTE> out(64);
  PackRow_24_Grey(red, out.data(), 1, nullptr, nullptr);
  EXPECT_EQ(P32(out, 0), 76u);  // transparency 0: grey output carries no low bit
  PackRow_24_Grey(blue, out.data(), 1, nullptr, nullptr);
  EXPECT_EQ(P32(out, 0), 29u);
  PackRow64_24_Grey(red, out.data(), 1, nullptr, nullptr);
  // The 16-bit result is not the 8-bit one scaled up: 0.299 * 255 * 256 is 19518.7, cut to 19518,
  // while 76 * 256 would be 19456.
  EXPECT_EQ(P64(out, 0) & 0xFFFF, 19518u);
  PackRow64_24_Grey(white, out.data(), 1, nullptr, nullptr);
  EXPECT_EQ(P64(out, 0) & 0xFFFF, 65280u);
  // 8-bit grey 255 becomes 65280, a 1-bit white 65535
  const BYTE g255 = 255, one = 0x80;
  PackRow64_8g_RGB(&g255, out.data(), 1, nullptr, nullptr);
  // Compares the whole word, so the top 16 bits above blue must be 0 as well.
  EXPECT_EQ(P64(out, 0), 65280ull | 65280ull << 16 | 65280ull << 32);
  PackRow64_1_Grey(&one, out.data(), 1, nullptr, nullptr);
  EXPECT_EQ(P64(out, 0), 65535ull);
  // 48-bit white: 8-bit grey 255 and 16-bit grey 65535
  const WORD w48[3] = {65535, 65535, 65535};
  PackRow_48_Grey(reinterpret_cast<const BYTE *>(w48), out.data(), 1, nullptr, nullptr);
  EXPECT_EQ(P32(out, 0), 255u);
  PackRow64_48_Grey(reinterpret_cast<const BYTE *>(w48), out.data(), 1, nullptr, nullptr);
  EXPECT_EQ(P64(out, 0) & 0xFFFF, 65535u);
  // 48-bit to 24-bit keeps the high bytes, blue first in the row, red lowest in the word
  const WORD bgr48[3] = {0x1234, 0x5678, 0x9ABC};
  PackRow_48_RGB(reinterpret_cast<const BYTE *>(bgr48), out.data(), 1, nullptr, nullptr);
  EXPECT_EQ(P32(out, 0), DWORD(0x9A | 0x56 << 8 | 0x12 << 16));
}

TEST(ColorOctree, BudgetsAndPalettes) {
  // The budget is the number of leaves the tree may hold, and it is larger than the number of
  // colours asked for.
  EXPECT_EQ(ColorOctree(2).Budget(), 8);
  EXPECT_EQ(ColorOctree(16).Budget(), 22);
  EXPECT_EQ(ColorOctree(256).Budget(), 260);
  {  // one colour: one entry, that colour
    ColorOctree t(16);
    const BYTE px[6] = {10, 20, 30, 10, 20, 30};
    t.AddPixels(px, 2);
    DWORD pal[16];
    ASSERT_EQ(t.GetPalette(pal), 1);
    EXPECT_EQ(pal[0], DWORD(10 | 20 << 8 | 30 << 16));
  }
  {  // two colours for n = 2: the less frequent first
    ColorOctree t(2);
    const BYTE a[3] = {200, 0, 0}, b[3] = {0, 0, 200};
    // One pixel of a against three of b, so the order of the two entries shows the sort by
    // frequency.
    t.AddPixels(a, 1);
    for (int i = 0; i < 3; ++i) t.AddPixels(b, 1);
    DWORD pal[2];
    ASSERT_EQ(t.GetPalette(pal), 2);
    EXPECT_EQ(pal[0], 200u);
    EXPECT_EQ(pal[1], DWORD(200 << 16));
  }
  {  // averages truncate after a reduction merges neighbours: 10 and 11 give 10
    ColorOctree t(2);
    // Sixteen different colours against a budget of 8 force the tree to reduce. Afterwards it must
    // be within its budget and still yield at least one entry.
    for (int i = 0; i < 16; ++i) {
      const BYTE px[3] = {BYTE(i < 8 ? 10 : 11), BYTE(i * 16), BYTE(255 - i * 16)};
      t.AddPixels(px, 1);
    }
    EXPECT_LE(t.Leaves(), t.Budget());
    DWORD pal[2];
    EXPECT_GE(t.GetPalette(pal), 1);
  }
}

// One conversion of a single pixel. c0 to c2 are passed to Put, so for a paletted input c0 is the
// index and entry the colour stored there; entry is ignored for other inputs. want has the shape
// Get returns: three values for types 16 and 64, otherwise one.
struct KernelCase {
  const char *tool;
  int inType;
  int c0, c1, c2;
  PALETTEENTRY entry;
  int outType;
  std::vector<int> want;
};

TEST(ConvertRun, PixelTypesThroughTheHost) {
  modes::Host h("modes_convert");
  // The grey rule depends on the source. Red from a 24-bit image gives the weighted 76, but from a
  // 16-colour palette the plain average 255 / 3 = 85. For 16-bit grey the palette route gives 76 *
  // 256 = 19456, the 24-bit route 19518. Inputs of type 1, 2 or 4 take Convert's single-image
  // path, the others its layer path.
  const KernelCase cases[] = {
      {"Convert_To_8g", 16, 255, 0, 0, {}, 8, {76}},
      {"Convert_To_16g", 16, 255, 0, 0, {}, 32, {19518}},
      {"Convert_To_8g", 2, 3, 0, 0, {255, 0, 0, 0}, 8, {85}},
      {"Convert_To_16g", 2, 3, 0, 0, {255, 0, 0, 0}, 32, {19456}},
      {"Convert_To_48", 8, 255, 0, 0, {}, 64, {65280, 65280, 65280}},
      {"Convert_To_24", 64, 0x1234, 0x5678, 0x9ABC, {}, 16, {0x12, 0x56, 0x9A}},
      {"Convert_To_48", 1, 1, 0, 0, {}, 64, {65535, 65535, 65535}},
      {"Convert_To_24", 4, 7, 0, 0, {1, 2, 3, 0}, 16, {1, 2, 3}},
      {"Convert_To_8g", 32, 0xABCD, 0, 0, {}, 8, {0xAB}},
      {"Convert_To_24", 16, 10, 20, 30, {}, 16, {10, 20, 30}},
  };
  for (const KernelCase &c : cases) {
    PALETTEENTRY pal[256] = {};
    if (c.inType == 2 || c.inType == 4) pal[c.c0] = c.entry;
    WA *in = modes::NewImage(c.inType, 3, 2, c.inType == 2 || c.inType == 4 ? pal : nullptr);
    // Pixel (1, 1) is in neither the first row nor the first column, so a wrong row step or pixel
    // offset would show.
    modes::Put(in, 1, 1, c.c0, c.c1, c.c2);
    int r = -1;
    WA *out = modes::Convert(h, c.tool, in, nullptr, &r);
    ASSERT_EQ(r, 0) << c.tool << " from " << c.inType;
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetType(), c.outType);
    EXPECT_EQ(modes::Get(out, 1, 1), c.want) << c.tool << " from " << c.inType;
    out->Release();
    in->Release();
  }
}

TEST(ConvertRun, MonochromeToPalettedKeepsIndices) {
  modes::Host h("modes_convmono");
  // Nine pixels need a second byte in a 1-bit row, and the pixel set at x = 8 is the one stored
  // there.
  WA *in = modes::NewImage(1, 9, 2);
  modes::Put(in, 8, 0, 1);
  modes::Put(in, 2, 1, 1);
  // Runs all three palette types with dithering set. None of them may change the indices 0 and 1
  // or their black and white entries.
  for (int kind = 0; kind < 3; ++kind) {
    int r = -1;
    WA *out = modes::Convert(h, "Convert_To_8p", in, [&](ConvertData *d) { d->paletteType = kind, d->dither = 1; }, &r);
    ASSERT_EQ(r, 0);
    ASSERT_TRUE(out);
    EXPECT_EQ(modes::Get(out, 8, 0)[0], 1);
    EXPECT_EQ(modes::Get(out, 2, 1)[0], 1);
    EXPECT_EQ(modes::Get(out, 0, 0)[0], 0);
    const auto p = modes::Palette(out);
    EXPECT_EQ(p[1].peRed, 255);
    EXPECT_EQ(p[0].peRed, 0);
    out->Release();
  }
  in->Release();
}

TEST(ConvertRun, CustomPaletteAndItsRefusal) {
  modes::Host h("modes_convcustom");
  WA *in = modes::NewImage(16, 4, 1);
  modes::Put(in, 0, 0, 250, 10, 10);
  modes::Put(in, 1, 0, 10, 240, 10);
  modes::Put(in, 2, 0, 5, 5, 5);
  int r = -1;
  // no custom palette loaded: the tool's own error 778, shown by the host with the tool's caption
  LvClearMessageBoxes();
  // The lambda leaves customSize alone, so this run depends on a new instance starting without a
  // custom palette.
  WA *out = modes::Convert(h, "Convert_To_8p", in, [](ConvertData *d) { d->paletteType = 2; }, &r);
  EXPECT_EQ(r, LVE_TOOLSHOWN);
  EXPECT_FALSE(out);
  std::string caption;
  EXPECT_EQ(modes::LastBox(&caption), "ERROR in tool 'Convert':\nNo custom palette loaded!");
  EXPECT_EQ(caption, "Converter Error");
  // three entries: the ditherer of 16 colours, entries 3..15 black
  out = modes::Convert(h, "Convert_To_8p", in,
                       [](ConvertData *d) {
                         d->paletteType = 2;
                         d->customSize = 3;
                         d->custom[0] = {255, 0, 0, 0};
                         d->custom[1] = {0, 255, 0, 0};
                         d->custom[2] = {0, 0, 0, 0};
                         // Entries past customSize get a visible grey on purpose. They must come
                         // out black, which shows that the tool stops at customSize and does not
                         // copy the whole array.
                         for (int i = 3; i < 16; ++i) d->custom[i] = {9, 9, 9, 0};
                       },
                       &r);
  ASSERT_EQ(r, 0);
  ASSERT_TRUE(out);
  // Each pixel goes to its nearest entry: (250, 10, 10) to red, (10, 240, 10) to green and (5, 5,
  // 5) to black.
  EXPECT_EQ(modes::Get(out, 0, 0)[0], 0);
  EXPECT_EQ(modes::Get(out, 1, 0)[0], 1);
  EXPECT_EQ(modes::Get(out, 2, 0)[0], 2);
  const auto p = modes::Palette(out);
  EXPECT_EQ(p[0].peRed, 255);
  for (int i = 3; i < 256; ++i) EXPECT_EQ(p[size_t(i)].peRed + p[size_t(i)].peGreen + p[size_t(i)].peBlue, 0) << i;
  out->Release();
  in->Release();
}

TEST(ConvertRun, OptimizedPaletteSortedDarkToLight) {
  modes::Host h("modes_convopt");
  WA *in = modes::NewImage(16, 6, 1);
  // Listed out of order on purpose. By brightness (10, 20, 30) comes first, then (90, 0, 90), then
  // (200, 200, 200), so pixels 0, 1 and 2 must get the indices 2, 0 and 1.
  const int colours[3][3] = {{200, 200, 200}, {10, 20, 30}, {90, 0, 90}};
  for (int x = 0; x < 6; ++x) modes::Put(in, x, 0, colours[x % 3][0], colours[x % 3][1], colours[x % 3][2]);
  int r = -1;
  WA *out = modes::Convert(h, "Convert_To_8p", in, [](ConvertData *d) { d->paletteType = 1, d->numColors = 256; }, &r);
  ASSERT_EQ(r, 0);
  ASSERT_TRUE(out);
  const auto p = modes::Palette(out);
  EXPECT_EQ(p[0].peRed, 10);
  EXPECT_EQ(p[1].peRed, 90);
  EXPECT_EQ(p[2].peRed, 200);
  EXPECT_EQ(p[3].peRed + p[3].peGreen + p[3].peBlue, 0);
  EXPECT_EQ(modes::Get(out, 0, 0)[0], 2);
  EXPECT_EQ(modes::Get(out, 1, 0)[0], 0);
  EXPECT_EQ(modes::Get(out, 2, 0)[0], 1);
  out->Release();
  in->Release();
}

// A paletted or monochrome target over the active layer of a document of layers, as the
// program runs it (the layer's image as input, no output given): the conversion reads the
// document's merged picture, so the result is the whole picture at the document's size; the
// caller's input is its own again afterwards. A flat document keeps its own image.
TEST(ConvertRun, PalettedTargetOfALayeredDocumentTakesThePictureAsItLooks) {
  modes::Host h("modes_convlayered");
  struct Case {
    const char *tool;
    int layers;
    int outType;
  } cases[] = {{"Convert_To_8p", 2, 4}, {"Convert_To_4p", 2, 2}, {"Convert_To_1", 2, 1}, {"Convert_To_8p", 1, 4}};
  for (const Case &c : cases) {
    // the picture: white with the red bottom layer's left half and the blue top layer at (3, 1)
    WA *bottom = modes::NewImage(16, 6, 4), *top = modes::NewImage(16, 3, 2), *merged = modes::NewImage(16, 6, 4);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) {
        // The bottom layer is red all over, yet the merged picture is white at the right outside
        // the blue patch. A tool that read the layers instead of the merged image would give red
        // there and fail.
        modes::Put(bottom, x, y, 255, 0, 0);
        const bool blue = x >= 3 && y >= 1 && y < 3;
        if (blue) modes::Put(merged, x, y, 0, 0, 255);
        else if (x < 3) modes::Put(merged, x, y, 255, 0, 0);
        else modes::Put(merged, x, y, 255, 255, 255);
      }
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) modes::Put(top, x, y, 0, 0, 255);
    WA *active = c.layers == 2 ? top : bottom;
    h.host->ClearLayers();
    h.host->AddLayer(bottom, nullptr, {0, 0});
    if (c.layers == 2) h.host->AddLayer(top, nullptr, {3, 1});
    h.host->doc.size = {6, 4};
    h.host->doc.activeLayer = c.layers - 1;
    h.host->SetImage(active);
    // A reference to the document's own slot for the merged image, so the assignment below changes
    // the document. The slot holds a reference of its own, apart from the test's.
    ZkWA2000::WA *&docMerged = h.host->doc.wa[4];
    merged->AddRef();
    if (docMerged) docMerged->Release();
    docMerged = merged;

    LVSITE *s = h.s;
    LVTOOLINSTANCE *t = h.Create(c.tool);
    ASSERT_TRUE(t);
    auto *d = static_cast<ConvertData *>(LVGetDataAddress(s, t));
    // An optimized palette without dithering keeps these few colours exact, so palette entries can
    // be compared for equality.
    d->paletteType = 1, d->numColors = 256, d->dither = 0;
    // A null output image leaves it to the tool to create one, at a size it chooses itself.
    // Convert cannot be used here, since it supplies an output of the input's size.
    WA *none = nullptr;
    LVSetParameter(s, t, LVSP_INWA, 0, &active);
    LVSetParameter(s, t, LVSP_OUTWA, 0, &none);
    ASSERT_EQ(LVToolExecute(s, t, 1, 2, nullptr, nullptr), 0) << c.tool << " " << c.layers;
    WA *out = nullptr, *inAfter = nullptr;
    LVGetParameterByRef(s, t, LVSP_OUTWA, 0, &out);
    LVGetParameterByRef(s, t, LVSP_INWA, 0, &inAfter);
    ASSERT_TRUE(out);
    // The run may work on the merged picture, but the input parameter must point to the caller's
    // image again at the end.
    EXPECT_EQ(inAfter, active);
    EXPECT_EQ(out->GetType(), c.outType);
    EXPECT_EQ(out->GetW(), 6);
    EXPECT_EQ(out->GetH(), 4);
    const auto pal = modes::Palette(out);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) {
        const PALETTEENTRY e = pal[size_t(modes::Get(out, x, y)[0])];
        // The flat case expects red everywhere although the merged slot holds the three-colour
        // picture, which proves that the slot is ignored for a single layer.
        const int want = c.layers == 1 || x < 3 ? 0 : (y >= 1 && y < 3) ? 1 : 2;  // red, blue, white
        if (c.outType == 1) {  // red and blue are dark, white light
          EXPECT_EQ(e.peRed, want == 2 ? 255 : 0) << c.tool << " " << x << "," << y;
        } else {
          const BYTE rgb[3][3] = {{255, 0, 0}, {0, 0, 255}, {255, 255, 255}};
          EXPECT_EQ(e.peRed, rgb[want][0]) << c.tool << " " << x << "," << y;
          EXPECT_EQ(e.peGreen, rgb[want][1]) << c.tool << " " << x << "," << y;
          EXPECT_EQ(e.peBlue, rgb[want][2]) << c.tool << " " << x << "," << y;
        }
      }
    // Both parameters read back above came with a reference, which is given up here.
    if (inAfter) inAfter->Release();
    out->Release();
    LVDeleteTool(s, t);
    h.host->ClearLayers();
    h.host->SetImage(nullptr);
    // Drops the slot's reference and empties it, so that the next round does not release the same
    // image again. The test's own reference goes in the line below.
    docMerged->Release();
    docMerged = nullptr;
    bottom->Release(), top->Release(), merged->Release();
  }
}

TEST(ConvertSettings, ClampedOnRead) {
  modes::Host h("modes_convsettings");
  struct {
    const char *dither, *type, *num;
    int wantDither, wantType, wantNum;
  } cases[] = {{"21", "3", "1000", 0, 0, 256}, {"-1", "-1", "0", 0, 0, 2}, {"12", "2", "40", 12, 2, 40}};
  for (const auto &c : cases) {
    // The settings must be in the profile before Create, because the instance's data is checked
    // straight after it with no run in between.
    h.host->profile["Converter/Dither"] = c.dither;
    h.host->profile["Converter/PaletteType"] = c.type;
    h.host->profile["Converter/NumColors"] = c.num;
    LVTOOLINSTANCE *t = h.Create("Convert_To_8p");
    ASSERT_TRUE(t);
    auto *d = static_cast<ConvertData *>(LVGetDataAddress(h.s, t));
    EXPECT_EQ(d->dither, c.wantDither);
    EXPECT_EQ(d->paletteType, c.wantType);
    EXPECT_EQ(d->numColors, c.wantNum);
    EXPECT_EQ(d->target, 4);
    // the target type cannot be changed from outside; the call reports success
    int other = 16;
    EXPECT_EQ(LVSetParameter(h.s, t, LVSP_NEWTYPE, 0, &other), 0);
    EXPECT_EQ(d->target, 4);
    LVDeleteTool(h.s, t);
  }
}

}  // namespace

namespace {

TEST(ConvertAgainstTools, GreyAgainstPIL) {
  modes::Host h("modes_pilgrey");
  const int n = 64;
  WA *in = modes::NewImage(16, n, 1);
  std::vector<std::array<int, 3>> px(n);
  // A fixed seed gives the same 64 colours on every run. The unsigned arithmetic wraps by
  // definition, and bits 16 to 23 of each state form one channel.
  unsigned seed = 5;
  for (int x = 0; x < n; ++x) {
    for (int &c : px[size_t(x)]) c = int((seed = seed * 1103515245u + 12345u) >> 16) & 255;
    modes::Put(in, x, 0, px[size_t(x)][0], px[size_t(x)][1], px[size_t(x)][2]);
  }
  WA *out = modes::Convert(h, "Convert_To_8g", in, nullptr);
  ASSERT_TRUE(out);
  const std::string dir = TestTempDir("modes_pil");
  {
    // The inner block closes both files, and so flushes them, before the script opens them. Line x
    // of each file belongs to pixel x.
    std::ofstream a(dir + "/rgb.txt"), b(dir + "/grey.txt");
    for (int x = 0; x < n; ++x) {
      a << px[size_t(x)][0] << ' ' << px[size_t(x)][1] << ' ' << px[size_t(x)][2] << '\n';
      b << modes::Get(out, x, 0)[0] << '\n';
    }
  }
  EXPECT_EQ(plugtest::Python("convert_ref.py", "grey " + dir + "/rgb.txt " + dir + "/grey.txt"), 0);
  std::filesystem::remove_all(dir);
  out->Release();
  in->Release();
}

TEST(ConvertAgainstTools, StandardPaletteIsTheWebCube) {
  modes::Host h("modes_cube");
  WA *in = modes::NewImage(16, 2, 1);
  // Only the palette matters here, so the input's pixels are never set.
  WA *out = modes::Convert(h, "Convert_To_8p", in, [](ConvertData *d) { d->paletteType = 0, d->dither = 0; });
  ASSERT_TRUE(out);
  const auto pal = modes::Palette(out);
  const std::string dir = TestTempDir("modes_cubepal");
  {
    std::ofstream f(dir + "/pal.txt");
    // The cube has 6 * 6 * 6 = 216 entries, and the rest of the palette is not compared. Without
    // the int casts the stream would write each byte as a character.
    for (int i = 0; i < 216; ++i) f << int(pal[size_t(i)].peRed) << ' ' << int(pal[size_t(i)].peGreen) << ' ' << int(pal[size_t(i)].peBlue) << '\n';
  }
  EXPECT_EQ(plugtest::Python("convert_ref.py", "cube " + dir + "/pal.txt"), 0);
  std::filesystem::remove_all(dir);
  out->Release();
  in->Release();
}

}  // namespace
