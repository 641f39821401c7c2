// What the script's commands do: the clipboard's bitmaps against PIL and ImageMagick, the
// system commands, the selection commands against the fragment library's own shapes, and the
// tool runner with the test tool modules.
#include <fraglib.h>
#include <gtest/gtest.h>
#include <hostapi.h>
#include <hostsel.h>
#include <langcmds.h>
#include <smoothedge.h>
#include <testhost.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using ZkWA2000::WA;

namespace {

const char *ScPython() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

std::vector<BYTE> ScReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

// The work area's pixels top-down as R, G, B bytes.
std::vector<BYTE> ScTopDownRgb(WA *wa) {
  std::vector<BYTE> out;
  const int w = wa->GetW(), h = wa->GetH(), type = wa->GetType();
  PALETTEENTRY pal[256] = {};
  if (type <= 4) wa->GetPaletteEntries(0, WORD(type == 1 ? 2 : type == 2 ? 16 : 256), pal);
  ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> a = wa->GetReadAccess();
  for (int y = h - 1; y >= 0; --y) {
    const BYTE *row = a->GetReadRow(y);
    for (int x = 0; x < w; ++x) {
      if (type == 16) {
        out.insert(out.end(), {row[x * 3 + 2], row[x * 3 + 1], row[x * 3]});
        continue;
      }
      int i = type == 1 ? (row[x >> 3] >> (7 - (x & 7))) & 1 : type == 2 ? (row[x >> 1] >> (x & 1 ? 0 : 4)) & 15 : row[x];
      if (type == 8) {
        out.insert(out.end(), {BYTE(i), BYTE(i), BYTE(i)});
      } else {
        out.insert(out.end(), {pal[i].peRed, pal[i].peGreen, pal[i].peBlue});
      }
    }
  }
  return out;
}

// The bitmaps the Python script made with PIL and ImageMagick (NAME.bmp) and PIL's reading of
// each (NAME.rgb, top-down R, G, B).
const std::string &ScDibFixtures() {
  static const std::string dir = [] {
    std::string d = TestTempDir("scriptdib");
    std::ofstream(d + "/gen.py") << R"PY(
import sys, subprocess
from PIL import Image
import numpy as np
d = sys.argv[1]
rng = np.random.default_rng(7)
rgb = rng.integers(0, 256, (5, 7, 3), dtype=np.uint8)
Image.fromarray(rgb, 'RGB').save(d + '/pil24.bmp')
Image.fromarray(rgb[:, :, 0], 'L').save(d + '/pil8grey.bmp')
Image.fromarray(rgb, 'RGB').convert('P', palette=Image.ADAPTIVE, colors=200).save(d + '/pil8pal.bmp')
Image.fromarray(rgb[:, :, 0] > 128).save(d + '/pil1.bmp')
Image.fromarray(np.dstack([rgb, rng.integers(0, 256, (5, 7, 1), dtype=np.uint8)]), 'RGBA').save(d + '/pil32.bmp')
Image.fromarray(rgb, 'RGB').save(d + '/src.png')
def im(args, out):
    subprocess.run(['convert', d + '/src.png'] + args + [out], check=True)
im(['-colors', '12', '-type', 'Palette'], 'BMP3:' + d + '/im4.bmp')
im(['-colors', '2', '-type', 'Palette'], 'BMP3:' + d + '/im1.bmp')
im(['-define', 'bmp:subtype=RGB565'], 'BMP:' + d + '/im565.bmp')
im(['-define', 'bmp:subtype=RGB555'], 'BMP:' + d + '/im555.bmp')
im(['-alpha', 'on', '-define', 'bmp:subtype=ARGB8888'], 'BMP:' + d + '/im32.bmp')
im(['-colors', '200', '-type', 'Palette', '-compress', 'RLE'], 'BMP3:' + d + '/imrle.bmp')
for name in ['pil24', 'pil8grey', 'pil8pal', 'pil1', 'pil32', 'im4', 'im1', 'im565', 'im555', 'im32', 'imrle']:
    open(d + '/' + name + '.rgb', 'wb').write(Image.open(d + '/' + name + '.bmp').convert('RGB').tobytes())
)PY";
    std::string cmd = std::string(ScPython()) + " " + d + "/gen.py " + d + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0 ? d : std::string();
  }();
  return dir;
}

// The bitmap of a fixture less its 14-byte file header.
std::vector<BYTE> ScPackedDib(const std::string &name) {
  std::vector<BYTE> b = ScReadAll(ScDibFixtures() + "/" + name + ".bmp");
  return b.size() > 14 ? std::vector<BYTE>(b.begin() + 14, b.end()) : std::vector<BYTE>();
}

#define NEED_FIXTURES()                                                                          \
  if (ScDibFixtures().empty()) GTEST_SKIP() << "python3-pil or ImageMagick is missing"

}  // namespace

TEST(DibPaste, BitmapsOfPilAndImageMagickGiveTheirPixels) {
  NEED_FIXTURES();
  // mask: the bits compared of each colour (16-bit forms keep 5 or 6 bits)
  struct Case {
    const char *name;
    int type;
    BYTE mask[3];
  } cases[] = {
      {"pil24", 16, {255, 255, 255}}, {"pil8grey", 4, {255, 255, 255}}, {"pil8pal", 4, {255, 255, 255}},
      {"pil1", 1, {255, 255, 255}},   {"pil32", 16, {255, 255, 255}},   {"im4", 2, {255, 255, 255}},
      {"im1", 4, {255, 255, 255}},    {"im565", 16, {0xF8, 0xFC, 0xF8}}, {"im555", 16, {0xF8, 0xF8, 0xF8}},
      {"im32", 16, {255, 255, 255}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> dib = ScPackedDib(c.name);
    std::vector<BYTE> want = ScReadAll(ScDibFixtures() + "/" + c.name + ".rgb");
    ASSERT_EQ(want.size(), 7u * 5 * 3);
    WA *wa = DIBToWorkArea(dib.data(), dib.size());
    ASSERT_NE(wa, nullptr);
    EXPECT_EQ(wa->GetType(), c.type);
    EXPECT_EQ(wa->GetW(), 7);
    EXPECT_EQ(wa->GetH(), 5);
    std::vector<BYTE> got = ScTopDownRgb(wa);
    for (size_t i = 0; i < want.size(); ++i) {
      got[i] &= c.mask[i % 3];
      want[i] &= c.mask[i % 3];
    }
    EXPECT_EQ(got, want);
    wa->Release();
  }
}

TEST(DibPaste, TopDownRowsAndShortUsedColourCounts) {
  NEED_FIXTURES();
  // top-down: the rows stored from the top with a negative height
  std::vector<BYTE> dib = ScPackedDib("pil24");
  const size_t stride = (7 * 3 + 3) / 4 * 4;
  std::vector<BYTE> flipped(dib.begin(), dib.begin() + 40);
  for (int r = 4; r >= 0; --r) flipped.insert(flipped.end(), dib.begin() + 40 + r * stride, dib.begin() + 40 + (r + 1) * stride);
  int32_t negative = -5;
  memcpy(flipped.data() + 8, &negative, 4);
  WA *wa = DIBToWorkArea(flipped.data(), flipped.size());
  ASSERT_NE(wa, nullptr);
  EXPECT_EQ(ScTopDownRgb(wa), ScReadAll(ScDibFixtures() + "/pil24.rgb"));
  wa->Release();

  // a 4-bit bitmap whose used-colour count is 3: entries 3 to 15 are black
  std::vector<BYTE> four = ScPackedDib("im4");
  uint32_t used = 3;
  memcpy(four.data() + 32, &used, 4);
  wa = DIBToWorkArea(four.data(), four.size());
  ASSERT_NE(wa, nullptr);
  PALETTEENTRY pal[16] = {};
  wa->GetPaletteEntries(0, 16, pal);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(pal[i].peRed | pal[i].peGreen << 8 | pal[i].peBlue << 16,
              four[40 + i * 4 + 2] | four[40 + i * 4 + 1] << 8 | four[40 + i * 4] << 16);
  for (int i = 3; i < 16; ++i) EXPECT_EQ(pal[i].peRed | pal[i].peGreen | pal[i].peBlue, 0) << i;
  wa->Release();

  // the same count in a block that holds only three table entries: the rows follow them
  std::vector<BYTE> shortTable(four.begin(), four.begin() + 40 + 12);
  shortTable.insert(shortTable.end(), four.begin() + 40 + 64, four.end());
  wa = DIBToWorkArea(shortTable.data(), shortTable.size());
  ASSERT_NE(wa, nullptr);
  std::vector<BYTE> a = ScTopDownRgb(wa);
  wa->Release();
  wa = DIBToWorkArea(four.data(), four.size());
  EXPECT_EQ(ScTopDownRgb(wa), a);
  wa->Release();
}

TEST(DibPaste, DamagedAndCompressedBlocksGiveNothing) {
  NEED_FIXTURES();
  std::vector<BYTE> rle = ScPackedDib("imrle");
  EXPECT_EQ(DIBToWorkArea(rle.data(), rle.size()), nullptr);
  std::vector<BYTE> dib = ScPackedDib("pil8pal");
  struct Case {
    const char *what;
    size_t size;
    int offset;  // a 32-bit field changed, -1 none
    int32_t value;
  } cases[] = {
      {"one byte short", dib.size() - 1, -1, 0},      {"header only", 40, -1, 0},
      {"part of a header", 39, -1, 0},                {"nothing", 0, -1, 0},
      {"header size above the block", dib.size(), 0, 1 << 20}, {"header size 12", dib.size(), 0, 12},
      {"width 0", dib.size(), 4, 0},                  {"negative width", dib.size(), 4, -7},
      {"height 0", dib.size(), 8, 0},                 {"height of the most negative", dib.size(), 8, INT32_MIN},
      {"huge height", dib.size(), 8, 0x7FFFFFFF},     {"huge width", dib.size(), 4, 0x40000000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BYTE> b = dib;
    if (c.offset >= 0) memcpy(b.data() + c.offset, &c.value, 4);
    EXPECT_EQ(DIBToWorkArea(b.data(), c.size), nullptr);
  }
  // bit counts the layout has no rows for
  for (WORD bits : {0, 2, 7, 48}) {
    std::vector<BYTE> b = dib;
    memcpy(b.data() + 14, &bits, 2);
    EXPECT_EQ(DIBToWorkArea(b.data(), b.size()), nullptr) << bits;
  }
}

TEST(DibCopy, PilReadsTheCopiedBitmaps) {
  NEED_FIXTURES();
  // work areas of every pixel type, 9 x 4, with a known pattern
  struct Case {
    int type;
    int bits;
    const char *mode;  // PIL's mode of the bitmap
  } cases[] = {{1, 1, "1"}, {2, 4, "P"}, {4, 8, "P"}, {8, 8, "L"}, {16, 24, "RGB"}, {32, 8, "L"}, {64, 24, "RGB"}};
  const int w = 9, h = 4;
  std::string dir = ScDibFixtures();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    char planes[768];
    for (int i = 0; i < 256; ++i) planes[i] = char(i * 7), planes[256 + i] = char(255 - i), planes[512 + i] = char(i * 3);
    WA *wa = NewWA(c.type, w, h, planes);
    ASSERT_NE(wa, nullptr);
    wa->SetDPI(300, 150, nullptr, nullptr);
    std::vector<BYTE> want;  // top-down R, G, B as PIL should read them
    {
      ZkWA2000::Ptr<WA::Access> a = wa->GetAccess();
      PALETTEENTRY pal[256] = {};
      if (c.type <= 4) wa->GetPaletteEntries(0, WORD(c.type == 1 ? 2 : c.type == 2 ? 16 : 256), pal);
      for (int y = 0; y < h; ++y) {
        BYTE *row = a->GetWriteRow(y);
        memset(row, 0, size_t(wa->GetBPLine()));
        for (int x = 0; x < w; ++x) {
          int v = (x * 29 + y * 53) & 255;
          if (c.type == 1) row[x >> 3] |= BYTE((v & 1) << (7 - (x & 7)));
          if (c.type == 2) row[x >> 1] |= BYTE((v & 15) << (x & 1 ? 0 : 4));
          if (c.type == 4 || c.type == 8) row[x] = BYTE(v);
          if (c.type == 16) row[x * 3] = BYTE(v), row[x * 3 + 1] = BYTE(v ^ 0x55), row[x * 3 + 2] = BYTE(255 - v);
          if (c.type == 32) row[x * 2] = BYTE(v ^ 0xAA), row[x * 2 + 1] = BYTE(v);
          if (c.type == 64)
            for (int k = 0; k < 3; ++k) row[x * 6 + k * 2] = BYTE(k * 50), row[x * 6 + k * 2 + 1] = BYTE(v + k * 40);
        }
      }
      for (int y = h - 1; y >= 0; --y) {
        const BYTE *row = a->GetReadRow(y);
        for (int x = 0; x < w; ++x) {
          int i = (x * 29 + y * 53) & 255;
          (void)row;
          if (c.type == 1) i &= 1;
          if (c.type == 2) i &= 15;
          if (c.type <= 4) want.insert(want.end(), {pal[i].peRed, pal[i].peGreen, pal[i].peBlue});
          if (c.type == 8 || c.type == 32) want.insert(want.end(), {BYTE(i), BYTE(i), BYTE(i)});
          if (c.type == 16) want.insert(want.end(), {BYTE(255 - i), BYTE(i ^ 0x55), BYTE(i)});
          if (c.type == 64) want.insert(want.end(), {BYTE(i + 80), BYTE(i + 40), BYTE(i)});
        }
      }
    }
    HGLOBAL mem = WorkAreaToDIB(wa);
    wa->Release();
    ASSERT_NE(mem, nullptr);
    const BYTE *p = static_cast<const BYTE *>(GlobalLock(mem));
    BITMAPINFOHEADER hd;
    memcpy(&hd, p, 40);
    EXPECT_EQ(hd.biBitCount, c.bits);
    EXPECT_EQ(hd.biXPelsPerMeter, 300 * 10000 / 254);
    EXPECT_EQ(hd.biYPelsPerMeter, 150 * 10000 / 254);
    const size_t size = GlobalSize(mem);
    std::string bmp = dir + "/copy" + std::to_string(c.type) + ".bmp";
    {
      std::ofstream out(bmp, std::ios::binary);
      const uint32_t fileSize = uint32_t(size + 14), offset = uint32_t(14 + 40 + (c.bits <= 8 ? 4u << c.bits : 0));
      out.write("BM", 2);
      out.write(reinterpret_cast<const char *>(&fileSize), 4);
      out.write("\0\0\0\0", 4);
      out.write(reinterpret_cast<const char *>(&offset), 4);
      out.write(reinterpret_cast<const char *>(p), std::streamsize(size));
    }
    GlobalUnlock(mem);
    GlobalFree(mem);
    std::string cmd = std::string(ScPython()) +
                      " -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                      "open(sys.argv[1] + '.mode', 'w').write(im.mode); "
                      "open(sys.argv[1] + '.rgb', 'wb').write(im.convert('RGB').tobytes())\" " +
                      bmp;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::vector<BYTE> mode = ScReadAll(bmp + ".mode");
    EXPECT_EQ(std::string(mode.begin(), mode.end()), c.mode);
    EXPECT_EQ(ScReadAll(bmp + ".rgb"), want);
  }
}

// ---- the system commands ----------------------------------------------------------------

namespace {

TestHost *ScCmdHost() {
  static TestHost host(std::string(GetLangIniPath()) + ".cmds.dat",
                       {"testmodules/lvtm_effects.so", "testmodules/lvtm_script.so", "testmodules/lvtm_area.so"});
  static bool started = host.Start();
  EXPECT_TRUE(started);
  SetLangHostSite(&host.site);
  return &host;
}

std::vector<std::string> g_scCalls;

int ScHookOpen(const char *path) {
  g_scCalls.push_back(std::string("open ") + path);
  return std::string(path) != "missing.png";
}
int ScHookSaveCopy(const char *path) {
  g_scCalls.push_back(std::string("save ") + path);
  return *path != 0;
}
int ScHookFrame(const char *path, int kind) {
  g_scCalls.push_back("frame " + std::to_string(kind) + " " + path);
  return 1;
}
FRAGMENT *ScHookLoadSelection(const char *path) {
  g_scCalls.push_back(std::string("load ") + path);
  LVRECT r = {5, 6, 20, 10};
  return std::string(path).find("bad") == std::string::npos ? CreateRectFrg(&r, 0) : nullptr;
}
void ScHookLayer(HWND, int index) { g_scCalls.push_back("layer " + std::to_string(index)); }

class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    host = ScCmdHost();
    InstallScriptCommands();
    LangProgramHooks hooks;
    hooks.openImage = ScHookOpen;
    hooks.saveImageCopy = ScHookSaveCopy;
    hooks.saveSequenceFrame = ScHookFrame;
    hooks.loadSelection = ScHookLoadSelection;
    hooks.setActiveLayer = ScHookLayer;
    SetLangProgramHooks(hooks);
    g_scCalls.clear();
  }
  void TearDown() override {
    host->SetImage(nullptr);
    host->ClearLayers();
    host->doc.steps.clear();
    host->doc.undone = 0;
    for (auto &n : host->newImages) n.wa->Release();
    host->newImages.clear();
    SetLangProgramHooks(LangProgramHooks());
  }
  int Run(const char *name, const char *args) { return ExecuteStatement(name, args, &context); }
  TestHost *host = nullptr;
  RunContext context;
};

WA *ScGrey(int w, int h, BYTE v) {
  WA *wa = NewWA(8, w, h, nullptr);
  ZkWA2000::Ptr<WA::Access> a = wa->GetAccess();
  for (int y = 0; y < h; ++y) memset(a->GetWriteRow(y), v, size_t(w));
  return wa;
}

}  // namespace

TEST_F(Commands, SequencesKeepFiveCharactersAndNumberTheirFrames) {
  EXPECT_EQ(Run("BeginDIBSeq", "\"C:\\\\frames\\\\sunset\""), 1);
  EXPECT_EQ(context.sequenceBase, "C:\\frames\\sunse");
  EXPECT_EQ(Run("AddToDIBSeq", ""), 1);
  context.sequenceCounter = 999;
  EXPECT_EQ(Run("AddToDIBSeq", ""), 1);
  EXPECT_EQ(Run("EndDIBSeq", ""), 1);
  EXPECT_EQ(context.sequenceBase, "");
  // without a Begin the names are relative; the other two kinds
  EXPECT_EQ(Run("AddTotgacodecSeq", ""), 1);
  EXPECT_EQ(Run("BeginJPEGSeq", "\"/tmp/x/ab\""), 1);
  EXPECT_EQ(Run("AddToJPEGSeq", ""), 1);
  EXPECT_EQ(Run("BegintgacodecSeq", "\"shortname\""), 1);
  EXPECT_EQ(context.sequenceBase, "short");
  EXPECT_EQ(g_scCalls, (std::vector<std::string>{"frame 0 C:\\frames\\sunse001.DIB", "frame 0 C:\\frames\\sunse1000.DIB",
                                               "frame 1 001.TGA", "frame 2 /tmp/x/ab001.JPG"}));
  EXPECT_EQ(Run("BeginDIBSeq", "\"unclosed"), 0);
}

// A name's characters are whole UTF-8 sequences: the cut never falls inside one, and a byte
// that begins none counts as a character of its own.
TEST_F(Commands, SequenceNamesAreCutBetweenCharacters) {
  const struct {
    const char *arg, *base;
  } cases[] = {
      {"\"/tmp/seq dir/Gr\xC3\xBC\xC3\x9F" "e\"", "/tmp/seq dir/Gr\xC3\xBC\xC3\x9F" "e"},
      {"\"/x/\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\"", "/x/\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
      {"\"Fr\xC3\xA4nkenstein\"", "Fr\xC3\xA4nk"},
      {"\"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xA7\xE3\x81\x99\xE3\x82\x88\"", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xA7\xE3\x81\x99"},
      {"\"ab\xE9\xE9\xE9\xE9\"", "ab\xE9\xE9\xE9"},     // Latin-1 bytes
      {"\"ab\xC3\"", "ab\xC3"},                             // a sequence cut short at the end
  };
  for (const auto &c : cases) {
    EXPECT_EQ(Run("BeginDIBSeq", c.arg), 1) << c.arg;
    EXPECT_EQ(context.sequenceBase, c.base) << c.arg;
  }
}

TEST_F(Commands, OpenSaveAndUndo) {
  // open releases the run's selection
  ASSERT_EQ(Run("AddRect", "1,2,3,4,14"), 1);
  EXPECT_EQ(Run("OpenImage", "\"missing.png\""), 0);
  EXPECT_NE(context.selection, nullptr);
  EXPECT_EQ(Run("OpenImage", "\"a b.png\""), 1);
  EXPECT_EQ(context.selection, nullptr);
  // save a copy answers whether it saved
  EXPECT_EQ(Run("SaveImageCopy", "\"out.bmp\""), 1);
  EXPECT_EQ(Run("SaveImageCopy", "\"\""), 0);
  EXPECT_EQ(g_scCalls, (std::vector<std::string>{"open missing.png", "open a b.png", "save out.bmp", "save "}));
  // undo fails without an active image, and undoes with one
  EXPECT_EQ(Run("Undo", ""), 0);
  WA *wa = ScGrey(4, 3, 10);
  host->SetImage(wa);
  wa->Release();
  LVUpdateBackup(&host->site, host->imageWnd, "step");
  EXPECT_EQ(Run("Undo", ""), 1);
  EXPECT_EQ(host->doc.undone, 1);
  // commands without their hook fail
  SetLangProgramHooks(LangProgramHooks());
  EXPECT_EQ(Run("OpenImage", "\"a.png\""), 0);
  EXPECT_EQ(Run("CloseImage", ""), 0);
}

TEST_F(Commands, CopyAndPasteThroughTheClipboard) {
  EXPECT_EQ(Run("CopyImage", ""), 0);  // no image
  WA *wa = NewWA(16, 5, 3, nullptr);
  {
    ZkWA2000::Ptr<WA::Access> a = wa->GetAccess();
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 15; ++x) a->GetWriteRow(y)[x] = BYTE(x * 17 + y * 5);
  }
  host->SetImage(wa);
  EXPECT_EQ(Run("CopyImage", ""), 1);
  EXPECT_EQ(Run("PasteNewImage", ""), 1);
  ASSERT_EQ(host->newImages.size(), 1u);
  EXPECT_EQ(ScTopDownRgb(host->newImages[0].wa), ScTopDownRgb(wa));
  wa->Release();
  // a clipboard block that is not a bitmap pastes nothing
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  HGLOBAL junk = GlobalAlloc(GHND, 20);
  SetClipboardData(CF_DIB, junk);
  CloseClipboard();
  EXPECT_EQ(Run("PasteNewImage", ""), 0);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  EXPECT_EQ(Run("PasteNewImage", ""), 0);
  EXPECT_EQ(host->newImages.size(), 1u);
}

// ---- the selection commands ---------------------------------------------------------------

namespace {

// The fragment's selected pixels over a 64 x 64 square, row by row.
std::string ScCoverage(FRAGMENT *f) {
  std::string s;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      POINT p = {x, y};
      s += f && (PointInFragment(f, &p) & 3) == 1 ? '#' : '.';
    }
  return s;
}

FRAGMENT *ScCombined(std::initializer_list<std::pair<FRAGMENT *, int>> items) {
  FRAGMENT *c = nullptr;
  for (auto [f, mode] : items) {
    if (!c) {
      FRGITEM item = {FRGC_ADD, f};
      c = CreateComplexFrg(1, &item);
    } else {
      AddToComplexFrg(c, f, mode);
    }
    DeleteFragment(f);
  }
  return c;
}

FRAGMENT *ScRect(int x, int y, int w, int h) {
  LVRECT r = {x, y, w, h};
  return CreateRectFrg(&r, 0);
}

// Ellipses, lines and polygons as the selection tools make them (their edge antialiasing).
FRAGMENT *ScAsTools(FRAGMENT *f) {
  EnableFrgEdgeAntialiasing(f, LVIsEdgeAntialiasingEnabled(nullptr));
  return f;
}

FRAGMENT *ScEllipse(int x, int y, int w, int h) {
  LVRECT r = {x, y, w, h};
  return ScAsTools(CreateEllipticFrg(&r, 0));
}

FRAGMENT *ScPolygon(std::vector<POINT> points) {
  return ScAsTools(CreatePolygonFrg(points.data(), int(points.size()), 0, 0));
}

}  // namespace

TEST_F(Commands, ScriptSelectionsEqualTheFragmentLibrarysShapes) {
  struct Case {
    const char *script;
    FRAGMENT *want;
  } cases[] = {
      {"SelectWholeImage();AddRect(10,10,50,50,2);", ScCombined({{CreateEmptyFrg(1), 14}, {ScRect(10, 10, 50, 50), 2}})},
      {"AddRect(10,10,50,50,2);", ScCombined({{ScRect(10, 10, 50, 50), 14}})},
      {"AddEllipse(4,6,40,30,14);AddRect(20,0,10,64,6);",
       ScCombined({{ScEllipse(4, 6, 40, 30), 14}, {ScRect(20, 0, 10, 64), 6}})},
      {"AddLine(2,3,60,50,5,0,14);AddRect(0,0,30,30,8);",
       ScCombined({{ScAsTools(CreateLineFrg(2, 3, 60, 50, 5, 0, 0)), 14}, {ScRect(0, 0, 30, 30), 8}})},
      {"BeginPolygon();AddPolygonPoint(5,5);AddPolygonPoint(50,8);AddPolygonPoint(30,40);EndPolygon(14);"
       "BeginPolygon();AddPolygonPoint(40,40);AddPolygonPoint(60,60);AddPolygonPoint(40,60);EndPolygon(4);",
       ScCombined({{ScPolygon({{5, 5}, {50, 8}, {30, 40}}), 14}, {ScPolygon({{40, 40}, {60, 60}, {40, 60}}), 4}})},
      // a polygon being built survives FreeAllFrags
      {"AddRect(1,1,5,5,14);BeginPolygon();AddPolygonPoint(5,5);AddPolygonPoint(50,8);FreeAllFrags();"
       "AddPolygonPoint(30,40);EndPolygon(2);",
       ScCombined({{ScPolygon({{5, 5}, {50, 8}, {30, 40}}), 14}})},
      {"AddRect(10,10,20,20,14);InvertSelection();", nullptr},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.script);
    RunContext ctx;
    std::string s = c.script;
    for (size_t start = 0, end; (end = s.find(';', start)) != std::string::npos; start = end + 1) {
      std::string name, args;
      ASSERT_TRUE(SplitStatement(s.substr(start, end - start).c_str(), name, args));
      ASSERT_EQ(ExecuteStatement(name.c_str(), args.c_str(), &ctx), 1) << name;
    }
    if (!c.want) {
      c.want = ScCombined({{ScRect(10, 10, 20, 20), 14}});
      SetFrgInversion(c.want, 1);
    }
    EXPECT_EQ(ScCoverage(ctx.selection), ScCoverage(c.want));
    DeleteFragment(c.want);
  }
}

// The ellipse, line and polygon statements make their shapes as the selection tools do: with
// edge antialiasing exactly while the tools have it on (it changes the edge pixels a tool gets).
TEST_F(Commands, ScriptShapesTakeTheSelectionToolsAntialiasing) {
  const int saved = LVIsEdgeAntialiasingEnabled(&host->site);
  for (int on : {1, 0}) {
    SCOPED_TRACE(on);
    LVEnableEdgeAntialiasing(&host->site, on);
    RunContext ctx;
    ASSERT_EQ(ExecuteStatement("AddEllipse", "4,6,40,30,14", &ctx), 1);
    ASSERT_EQ(ExecuteStatement("AddLine", "2,3,60,50,5,0,14", &ctx), 1);
    ASSERT_EQ(ExecuteStatement("BeginPolygon", "", &ctx), 1);
    for (const char *p : {"5,5", "50,8", "30,40"}) ASSERT_EQ(ExecuteStatement("AddPolygonPoint", p, &ctx), 1);
    ASSERT_EQ(ExecuteStatement("EndPolygon", "14", &ctx), 1);
    ASSERT_EQ(GetComplexFrgItemNum(ctx.selection), 3);
    for (int i = 0; i < 3; ++i) {
      FRGITEM item = {};
      ASSERT_TRUE(GetComplexFrgItem(ctx.selection, i, &item));
      EXPECT_EQ(EnableFrgEdgeAntialiasing(item.item, on), on) << i;
      DeleteFragment(item.item);
    }
  }
  LVEnableEdgeAntialiasing(&host->site, saved);
}

TEST_F(Commands, SelectionStatementsThatFail) {
  // EndPolygon without a polygon: fails without a selection, changes nothing with one
  EXPECT_EQ(Run("EndPolygon", "14"), 0);
  EXPECT_EQ(Run("AddRect", "10,10,5,5,14"), 1);
  std::string before = ScCoverage(context.selection);
  EXPECT_EQ(Run("EndPolygon", "14"), 1);
  EXPECT_EQ(ScCoverage(context.selection), before);
  const char *bad[][2] = {{"AddRect", "1,2,3,4"},       {"AddEllipse", ""},
                          {"AddLine", "1,2,3,4,5,6"},    {"AddPolygonPoint", "7"},  {"SetEdgeDegree", ""},
                          {"AddMask", "\"x\""},
                          {"AddText", "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,\"a\""}};
  for (auto &b : bad) EXPECT_EQ(Run(b[0], b[1]), 0) << b[0] << "(" << b[1] << ")";
  // a face name that a font description cannot hold
  std::string longFace = "1,2,12,0,0,0,400,0,0,0,0,0,0,0,0,\"" + std::string(40, 'F') + "\",\"x\",14";
  EXPECT_EQ(Run("AddText", longFace.c_str()), 0);
  EXPECT_EQ(ScCoverage(context.selection), before);
}

TEST_F(Commands, EdgeLayerAndMaskStatements) {
  EXPECT_EQ(Run("SetEdgeDegree", "3"), 1);
  EXPECT_EQ(Run("SetEdgeType", "2"), 1);
  EXPECT_EQ(Run("SetActiveLayer", "2"), 1);
  EXPECT_EQ(context.edgeDegree, 3);
  EXPECT_EQ(context.edgeType, 2);
  EXPECT_EQ(context.activeLayer, 2);
  EXPECT_EQ(Run("SetActiveLayer", "-1"), 1);
  EXPECT_EQ(context.activeLayer, -1);
  EXPECT_EQ(Run("FreeAllFrags", ""), 1);
  EXPECT_EQ(context.edgeDegree, 0);
  EXPECT_EQ(context.edgeType, 0);
  // a selection file by its bare name comes from the macro temporary folder
  std::string folder = GetMacroTempFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(fs::path(folder).filename(), "TEMP");
  EXPECT_EQ(fs::path(folder).parent_path().filename(), "Macroses");
  EXPECT_EQ(Run("AddMask", "\"LANG12.tmp\",14"), 1);
  EXPECT_EQ(Run("AddMask", "\"/elsewhere/a.frg\",6"), 1);
  EXPECT_EQ(Run("AddMask", "\"bad.frg\",14"), 0);
  EXPECT_EQ(g_scCalls, (std::vector<std::string>{"load " + folder + "/LANG12.tmp", "load /elsewhere/a.frg",
                                               "load " + folder + "/bad.frg"}));
  std::string temp = NewMacroTempFile();
  EXPECT_EQ(fs::path(temp).parent_path(), fs::path(folder));
  EXPECT_EQ(fs::path(temp).filename().string().rfind("LANG", 0), 0u);
  EXPECT_TRUE(fs::exists(temp));
  fs::remove(temp);
}

// ---- the tool runner ------------------------------------------------------------------------

namespace {

// A 24-bit work area 12 x 8 with a pattern.
WA *ScPattern() {
  WA *wa = NewWA(16, 12, 8, nullptr);
  ZkWA2000::Ptr<WA::Access> a = wa->GetAccess();
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 36; ++x) a->GetWriteRow(y)[x] = BYTE(x * 7 + y * 31);
  return wa;
}

// The parameters the test tool last ran with. The module is kept loaded from the first call
// (the host unloads a module whose last tool instance went).
std::string ScParamsLog() {
  static HMODULE module = LoadLibraryA(TestModulePath("lvtm_script.so").c_str());
  auto log = reinterpret_cast<const char *(*)()>(reinterpret_cast<void *>(GetProcAddress(module, "SpLog")));
  return log ? log() : "";
}

}  // namespace

TEST_F(Commands, ToolArgumentsGoToTheToolsParametersInFormatOrder) {
  ScParamsLog();
  WA *wa = ScPattern();
  std::vector<BYTE> before = ScTopDownRgb(wa);
  EXPECT_EQ(ExecuteToolOnImage("Test_Params", wa, "5,{255,0,0},\"a,b\",{3,4},{1,2,3,4}", "%d,%c,%s,%p,%r", nullptr,
                               0, 0),
            1);
  EXPECT_EQ(ScParamsLog(), "5 0000FF [a,b] {3,4} {1,2,3,4} frg 7 edge 0 smooth 0");
  // no selection: the whole image (the empty inverted fragment), every pixel inverted
  std::vector<BYTE> after = ScTopDownRgb(wa);
  for (size_t i = 0; i < after.size(); ++i) ASSERT_EQ(after[i], 255 - before[i]) << i;
  // blanks in the format, and r,g,b without braces
  EXPECT_EQ(ExecuteToolOnImage("Test_Params", wa, "-3, 0,0,255", " % d , %c", nullptr, 0, 0), 1);
  EXPECT_EQ(ScParamsLog().substr(0, 9), "-3 FF0000") << ScParamsLog();
  // malformed formats and arguments fail with the host's code
  struct Case {
    const char *args, *format;
    int code;
  } cases[] = {{"5", "d", 768}, {"5", "%q", 768}, {"x", "%d", 256}, {"5", "%d,%d", 256}, {"\"open", "%s", 256}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.format);
    LVResetError(&host->site);
    EXPECT_EQ(ExecuteToolOnImage("Test_Params", wa, c.args, c.format, nullptr, 0, 0), 0);
    EXPECT_EQ(LVGetErrorCode(&host->site), c.code);
  }
  // a tool no module registers, and a run method scripts do not support
  EXPECT_EQ(ExecuteToolOnImage("No_Such_Tool", wa, "", "", nullptr, 0, 0), 0);
  LVResetError(&host->site);
  EXPECT_EQ(ExecuteToolOnImage("##lv_Area_Type", wa, "", "", nullptr, 0, 0), 0);
  EXPECT_EQ(LVGetErrorCode(&host->site), 114);
  wa->Release();
}

TEST_F(Commands, ToolSelectionsAndTheirEdgeMatchTheHostsOwnRoad) {
  // one rectangle reaches the tool as that rectangle
  ScParamsLog();
  WA *wa = ScPattern();
  ASSERT_EQ(Run("AddRect", "2,1,6,5,14"), 1);
  EXPECT_EQ(ExecuteToolOnImage("Test_Params", wa, "0,0,\"\",{0,0},{0,0,0,0}", "%d,%d,%s,%p,%r", &context.selection,
                               context.edgeDegree, context.edgeType),
            1);
  EXPECT_NE(ScParamsLog().find("frg 1 edge 0"), std::string::npos) << ScParamsLog();
  wa->Release();
  // with a smooth edge of 3 the pixels are those of the host's road, where the selection
  // carries the user's edge x 10 and the tool the edge value
  for (int degree : {0, 3}) {
    SCOPED_TRACE(degree);
    context.edgeDegree = degree;
    WA *script = ScPattern(), *direct = ScPattern();
    EXPECT_EQ(ExecuteToolOnImage("Test_Invert", script, "", "", &context.selection, context.edgeDegree, 0), 1);
    LVTOOLINSTANCE *t = LVCreateTool(&host->site, "Test_Invert");
    ASSERT_NE(t, nullptr);
    FRAGMENT *f = ScRect(2, 1, 6, 5);
    if (degree) SetSmoothEdge(f, degree * 10, 0, nullptr);
    LVSetParameterByRef(&host->site, t, LVSP_INWA, 0, &direct);
    LVSetParameterByRef(&host->site, t, LVSP_INFRG, 0, &f);
    LVSetParameter(&host->site, t, LVSP_SMOOTHEDGE, 0, &degree);
    int rows = 1;
    LVSetParameter(&host->site, t, LVSP_OUTMODE, 0, &rows);
    EXPECT_EQ(LVToolExecute(&host->site, t, 0, 2, nullptr, nullptr), 0);
    LVDeleteTool(&host->site, t);
    DeleteFragment(f);
    EXPECT_EQ(ScTopDownRgb(script), ScTopDownRgb(direct));
    script->Release();
    direct->Release();
  }
  // the run's own selection keeps its edge
  EXPECT_EQ(GetSmoothEdgeVal(context.selection), 0);
}

// A feathered ellipse wider than a few pixels: the script's selection with its edge against
// the program's own road, where the document gives its selection the selection tools' smooth
// edge (value x 10 and their flags) as the selection is set, and the area tool hands that
// fragment over with the edge width and flags as the tool's edge parameters. The feather
// reaches beyond the ellipse's bounding rectangle, and the edge type shapes it.
TEST_F(Commands, AFeatheredEllipseGivesTheToolThePixelsOfTheProgramsRoad) {
  const int W = 64, H = 48, width = 20;
  auto pattern = [&] {
    WA *wa = NewWA(16, W, H, nullptr);
    ZkWA2000::Ptr<WA::Access> a = wa->GetAccess();
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < 3 * W; ++x) a->GetWriteRow(y)[x] = BYTE(x * 5 + y * 11);
    return wa;
  };
  std::vector<BYTE> previous;
  for (int flags : {0, SMOOTH_DENSITY, 0x50}) {
    SCOPED_TRACE(flags);
    ASSERT_EQ(Run("FreeAllFrags", ""), 1);
    ASSERT_EQ(Run("SetEdgeDegree", std::to_string(width).c_str()), 1);
    ASSERT_EQ(Run("SetEdgeType", std::to_string(flags).c_str()), 1);
    ASSERT_EQ(Run("AddEllipse", "22,16,24,18,14"), 1);
    WA *script = pattern(), *direct = pattern();
    const std::vector<BYTE> before = ScTopDownRgb(script);
    EXPECT_EQ(ExecuteToolOnImage("Test_Invert", script, "", "", &context.selection, context.edgeDegree,
                                 context.edgeType),
              1);
    LVRECT r = {22, 16, 24, 18};
    FRAGMENT *f = ScEllipse(22, 16, 24, 18);
    SetSmoothEdge(f, width * 10, flags, nullptr);
    LVTOOLINSTANCE *t = LVCreateTool(&host->site, "Test_Invert");
    ASSERT_NE(t, nullptr);
    int rows = 1, w = width, fl = flags, zero = 0;
    LVSetParameterByRef(&host->site, t, LVSP_INWA, 0, &direct);
    LVSetParameterByRef(&host->site, t, LVSP_INFRG, 0, &f);
    LVSetParameter(&host->site, t, LVSP_OUTMODE, 0, &rows);
    LVSetParameter(&host->site, t, LVSP_OUTFLAGS, 0, &fl);
    LVSetParameter(&host->site, t, LVSP_SMOOTHEDGE, 0, &w);
    LVSetParameter(&host->site, t, LVSP_NOPROGRESS, 0, &zero);
    EXPECT_EQ(LVToolExecute(&host->site, t, 0, 2, nullptr, nullptr), 0);
    LVDeleteTool(&host->site, t);
    DeleteFragment(f);
    const std::vector<BYTE> got = ScTopDownRgb(script);
    EXPECT_EQ(got, ScTopDownRgb(direct));
    // feathered pixels left of the ellipse's bounding rectangle (row 25 from the bottom is
    // row H - 1 - 25 top-down; the density edge thins the inside and stays there), and a
    // corner far outside the feather untouched
    const size_t mid = (size_t(H - 1 - (r.y + r.height / 2)) * W + size_t(r.x - 3)) * 3;
    if (!(flags & SMOOTH_DENSITY)) {
      EXPECT_NE(got[mid], before[mid]);
    }
    EXPECT_EQ(got[0], before[0]);
    // each edge type feathers otherwise
    EXPECT_NE(got, previous);
    previous = got;
    script->Release();
    direct->Release();
  }
  ASSERT_EQ(Run("FreeAllFrags", ""), 1);
}

TEST_F(Commands, ToolCommandsRunOnTheActiveImageAsOneStep) {
  WA *wa = ScPattern();
  host->SetImage(wa);
  std::vector<BYTE> before = ScTopDownRgb(wa);
  RunContext ctx;
  ctx.activeLayer = 1;
  ASSERT_EQ(ExecuteToolOnImage("Test_Params", wa, "1,2,\"t\",{0,0},{0,0,0,0}", "%d,%d,%s,%p,%r", &ctx.selection, 0, 0),
            1);
  EXPECT_EQ(host->doc.steps.size(), 1u);
  std::vector<BYTE> after = ScTopDownRgb(host->doc.wa[0]);
  EXPECT_EQ(after[0], 255 - before[0]);
  wa->Release();
}

TEST_F(Commands, AToolThatCannotEnlargeTheLayerUndoesItsStepAndFails) {
  host->EnableViewServices();
  WA *image = ScPattern(), *mask = NewWA(8, 12, 8, nullptr);
  host->SetImage(image);
  host->AddLayer(image, mask, POINT{0, 0});
  host->doc.size = {12, 8};
  mask->AddRef();
  host->doc.wa[3] = mask;  // the active layer's mask, the image's work area of kind 3
  // the resize is refused: the step recorded for it is undone and the run fails
  host->resizeFails = 1;
  LVResetError(&host->site);
  EXPECT_EQ(ExecuteToolOnImage("Test_Grow", image, "", "", nullptr, 0, 0), 0);
  EXPECT_EQ(host->resizeCalls.size(), 1u);
  EXPECT_EQ(host->doc.steps.size(), 1u);
  EXPECT_EQ(host->doc.undone, 1);
  EXPECT_NE(LVGetErrorCode(&host->site), 0);
  // a locked layer never grows
  host->resizeFails = 0;
  host->resizeCalls.clear();
  host->doc.layers[0].psdFlags = 0x100000;
  ExecuteToolOnImage("Test_Grow", image, "", "", nullptr, 0, 0);
  EXPECT_TRUE(host->resizeCalls.empty());
  host->resizeCalls.clear();
  host->resizeFails = 0;
  host->doc.wa[3]->Release();
  host->doc.wa[3] = nullptr;
  image->Release();
  mask->Release();
}

// A tool with an output image of its own: the runner makes the result, its mask and the
// transparency, runs the tool and hands the result to the insertion tool. Without one
// registered ("#Insert_Tool") nothing is inserted and the run fails with 51, "Insert fragment".
TEST_F(Commands, AnOwnOutputToolWithoutTheInsertionToolFailsWith51) {
  ScParamsLog();
  WA *wa = ScPattern();
  const std::vector<BYTE> before = ScTopDownRgb(wa);
  LVRECT r = {2, 1, 10, 5};
  FRAGMENT *sel = CreateRectFrg(&r, 0);
  LVResetError(&host->site);
  EXPECT_EQ(ExecuteToolOnImage("Test_Own", wa, "7,1,\"o\",{0,0},{0,0,0,0}", "%d,%d,%s,%p,%r", &sel, 0, 0), 0);
  DeleteFragment(sel);
  EXPECT_EQ(ScParamsLog().substr(0, 9), "7 000001 ") << "the tool ran with its arguments";
  EXPECT_EQ(LVGetErrorCode(&host->site), 51);
  EXPECT_EQ(ScTopDownRgb(wa), before) << "nothing inserted";
  wa->Release();
}


// The same tool with the system's insertion tool: the output comes back where the selection
// was, a 10 x 5 selection at (2, 1) on a 12 x 8 image, with the image shown in a window and
// without one. The test tool inverts the rows and columns of its output's own rectangle
// (from the image's corner), so the block at the selection holds the inverted corner.
TEST(CommandsInsert, AnOwnOutputToolsResultIsPlacedAtTheSelection) {
  static TestHost host(std::string(GetLangIniPath()) + ".insert.dat", {"testmodules/lvtm_script.so", "inserttool.so"});
  static const bool started = host.Start();
  ASSERT_TRUE(started);
  LVSITE *saved = GetLangHostSite();
  SetLangHostSite(&host.site);
  ASSERT_NE(LVGetRegToolIDNumber(&host.site, "#Insert_Tool"), 0);
  ScParamsLog();
  for (const bool shown : {true, false}) {
    SCOPED_TRACE(shown ? "shown" : "no window");
    WA *wa = ScPattern();
    if (shown) host.SetImage(wa);
    std::vector<BYTE> before(size_t(36) * 8), after(size_t(36) * 8);
    {
      ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> a = wa->GetReadAccess();
      for (int y = 0; y < 8; ++y) memcpy(&before[size_t(y) * 36], a->GetReadRow(y), 36);
    }
    LVRECT r = {2, 1, 10, 5};
    FRAGMENT *sel = CreateRectFrg(&r, 0);
    LVResetError(&host.site);
    EXPECT_EQ(ExecuteToolOnImage("Test_Own", wa, "7,1,\"o\",{0,0},{0,0,0,0}", "%d,%d,%s,%p,%r", &sel, 0, 0), 1)
        << LVGetErrorCode(&host.site);
    DeleteFragment(sel);
    WA *result = shown ? host.doc.wa[0] : wa;
    ASSERT_TRUE(result);
    ASSERT_EQ(result->GetW(), 12);
    ASSERT_EQ(result->GetH(), 8);
    {
      ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> a = result->GetReadAccess();
      for (int y = 0; y < 8; ++y) memcpy(&after[size_t(y) * 36], a->GetReadRow(y), 36);
    }
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 12; ++x) {
        const bool in = x >= 2 && x < 12 && y >= 1 && y < 6;
        for (int c = 0; c < 3; ++c) {
          const BYTE want = in ? BYTE(255 - before[size_t((y - 1) * 36 + (x - 2) * 3 + c)])
                               : before[size_t(y * 36 + x * 3 + c)];
          ASSERT_EQ(after[size_t(y * 36 + x * 3 + c)], want) << "x " << x << " y " << y << " c " << c;
        }
      }
    if (shown) host.SetImage(nullptr);
    wa->Release();
  }
  SetLangHostSite(saved);
}
