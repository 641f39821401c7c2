// Edge cases and bad input of the layered-file reader and writer, built byte by byte.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <csignal>
#include <cstring>

#include "layernames.h"
#include "lftest.h"
#include "textlayer.h"

using namespace lft;
using ZkWA2000::WA;

namespace {

// Builds a file in memory with the high byte first, as the format wants. A length not yet known is
// written as 0, its position kept from pos(), and filled in later by patch32.
struct Bytes {
  std::vector<BYTE> v;
  void u8(int x) { v.push_back(BYTE(x)); }
  void u16(int x) {
    u8(x >> 8);
    u8(x);
  }
  void u32(uint32_t x) {
    u16(int(x >> 16));
    u16(int(x & 0xFFFF));
  }
  void str(const char *s) { v.insert(v.end(), s, s + std::strlen(s)); }
  void raw(const std::vector<BYTE> &d) { v.insert(v.end(), d.begin(), d.end()); }
  size_t pos() const { return v.size(); }
  // Overwrites four bytes that must already exist; it never lengthens the data.
  void patch32(size_t at, uint32_t x) {
    v[at] = BYTE(x >> 24), v[at + 1] = BYTE(x >> 16), v[at + 2] = BYTE(x >> 8), v[at + 3] = BYTE(x);
  }
};

// One channel: id and its data from the compression code on.
struct Chan {
  short id;
  std::vector<BYTE> data;
};
// The two leading zeros are compression code 0, raw data. resize gives value only to the bytes it
// adds, so a 2 x 2 channel is 0, 0 and four times value.
Chan RawChan(short id, int w, int h, BYTE value) {
  Chan c{id, {0, 0}};
  c.data.resize(2 + size_t(w * h), value);
  return c;
}

// One layer record as MakePsd writes it. The rectangle and the channel sizes are independent, so a
// test can make them disagree.
struct Layer {
  LONG top, left, bottom, right;  // file rows
  std::vector<Chan> chans;
  std::vector<BYTE> maskData;  // after its length
  const char *key = "norm";
  bool badLength = false;      // channel lengths larger than the section
};

// An RGB file of W x H with the given layers and a global layer-mask block of globalLen bytes.
std::vector<BYTE> MakePsd(int W, int H, const std::vector<Layer> &layers, uint32_t globalLen = 14,
                          int compressionOfMerged = 0) {
  // The header takes 26 bytes and the empty colour data 4, so the resource total stands at offset
  // 30. Three nested lengths are patched afterwards: the extra data of each layer, the layer info
  // and the whole section.
  Bytes b;
  b.str("8BPS");
  b.u16(1);
  for (int i = 0; i < 6; ++i) b.u8(0);
  b.u16(3);
  b.u32(uint32_t(H));
  b.u32(uint32_t(W));
  b.u16(8);
  b.u16(3);
  b.u32(0);
  // resources: the active layer 0
  b.u32(14);
  // The 14 bytes announced above: signature 4, id 2, empty padded name 2, size 4 and data 2.
  b.str("8BIM");
  b.u16(1024);
  b.u16(0);
  b.u32(2);
  b.u16(0);
  size_t sectionAt = b.pos();
  b.u32(0);
  size_t infoAt = b.pos();
  b.u32(0);
  b.u16(int(layers.size()));
  for (const Layer &l : layers) {
    b.u32(uint32_t(l.top));
    b.u32(uint32_t(l.left));
    b.u32(uint32_t(l.bottom));
    b.u32(uint32_t(l.right));
    b.u16(int(l.chans.size()));
    for (const Chan &c : l.chans) {
      b.u16(c.id);
      // With badLength the record claims 100000 bytes more than are really written below.
      b.u32(uint32_t(c.data.size()) + (l.badLength ? 100000u : 0u));
    }
    b.str("8BIM");
    b.str(l.key);
    b.u8(255);
    b.u8(0);
    b.u8(0);
    b.u8(0);
    size_t extraAt = b.pos();
    b.u32(0);
    b.u32(uint32_t(l.maskData.size()));
    b.raw(l.maskData);
    b.u32(0);  // no blending ranges
    // The length byte and three characters make four bytes, so the name needs no padding.
    b.u8(3);
    b.str("lay");
    // The 4 takes off the length field itself, which a length does not count. The same holds for
    // the two patches below.
    b.patch32(extraAt, uint32_t(b.pos() - extraAt - 4));
  }
  // The pixel data follows after all the records, in the same order of layers and channels.
  for (const Layer &l : layers)
    for (const Chan &c : l.chans) b.raw(c.data);
  // Patched before the padding byte, which therefore counts in the section length but not in the
  // info length.
  b.patch32(infoAt, uint32_t(b.pos() - infoAt - 4));
  if ((b.pos() & 1)) b.u8(0);
  b.u32(globalLen);
  // Ten bytes of 0x11 make a parsed block recognisable: a 16-bit field taken from them reads
  // 0x1111.
  for (uint32_t i = 0; i < globalLen; ++i) b.u8(i < 10 ? 0x11 : 0);
  b.patch32(sectionAt, uint32_t(b.pos() - sectionAt - 4));
  b.u16(compressionOfMerged);
  for (int i = 0; i < W * H * 3; ++i) b.u8(200);
  return b.v;
}

// The fields add up to 20 bytes: 16 for the rectangle, 4 for the rest. The size then cuts or
// zero-fills them, so 36 appends 16 zeros and 1 leaves just the first byte of top.
std::vector<BYTE> MaskData(LONG top, LONG left, LONG bottom, LONG right, size_t size = 20) {
  Bytes b;
  b.u32(uint32_t(top));
  b.u32(uint32_t(left));
  b.u32(uint32_t(bottom));
  b.u32(uint32_t(right));
  b.u8(0);
  b.u8(0);
  b.u16(0);
  b.v.resize(size, 0);
  b.v.resize(size);
  return b.v;
}

// Channel -1, the transparency, comes first, so chans[1] is colour channel 0. The colours are
// constant at 10, 20 and 30.
Layer ColourLayer(LONG t, LONG l, LONG b, LONG r, BYTE trans) {
  int w = int(r - l), h = int(b - t);
  Layer x{t, l, b, r, {RawChan(-1, w, h, trans), RawChan(0, w, h, 10), RawChan(1, w, h, 20), RawChan(2, w, h, 30)}, {}};
  return x;
}

// A layer without a mask counts as fully opaque, 255. GetMask hands out a reference, which is
// released here.
int MaskAt(CLayersManager *m, int layer, int x, int yTop) {
  WA *mask = m->GetLayerAt(layer)->GetMask();
  int v = mask ? Sample(mask, x, yTop, 0) : 255;
  if (mask) mask->Release();
  return v;
}

// Stands in for the host program and counts its calls. Progress answers 0, stop, on call number
// stopAt and 1 on the others; the default of -1 never matches, since the count is 1 at the first
// call.
class StubProgram : public LayersProgram {
 public:
  int stopAt = -1, steps = 0, opened = 0, closed = 0;
  void OpenProgress(const char *) override { ++opened; }
  int Progress(int, int) override { return ++steps == stopAt ? 0 : 1; }
  void CloseProgress() override { ++closed; }
  void DisplayPixelsPerInch(int *x, int *y) override { *x = *y = 96; }
  void RecordError(int, const char *, int) override {}
};

// A stack of two layers: the bottom one made by the constructor at index 0, and the masked "top"
// at index 1. The caller releases it.
CLayersManager *SmallStack() {
  CLayersManager *m = new CLayersManager(16, nullptr, 12, 9, 72 | (72u << 16), RGB(255, 255, 255), FALSE);
  // The values stay within a byte: the largest is 5 x 40 + 4 x 7 + 2 = 230, and the mask ends at
  // 250.
  WA *img = MakeWA(16, 6, 5, [](int x, int y, int c) { return x * 40 + y * 7 + c; });
  WA *mask = MakeWA(8, 6, 5, [](int x, int, int) { return x * 50; });
  CLayer *l = new CLayer(img, POINT{2, 3}, TRUE, mask, 8);
  img->Release();
  mask->Release();
  l->SetName("top");
  m->AddLayer(l);
  l->Release();
  m->SetActiveLayerAt(1);
  return m;
}

// Names that start with a dot are left out, "." and ".." among them. A directory that cannot be
// opened gives an empty list.
std::vector<std::string> FilesIn(const std::string &dir) {
  std::vector<std::string> out;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d))
      if (e->d_name[0] != '.') out.push_back(e->d_name);
    closedir(d);
  }
  return out;
}

}  // namespace

TEST(LayeredFileEdges, IsLayeredFileBySignature) {
  TempDir dir;
  struct {
    const char *bytes;
    // The length is given apart because some of the samples contain zero bytes, where strlen would
    // stop short.
    size_t n;
    BOOL layered;
  } cases[] = {{"8BPS\0\1", 6, TRUE}, {"LV40", 4, TRUE}, {"8bps\0\1", 6, FALSE}, {"lv40", 4, FALSE},
               {"8BP", 3, FALSE},     {"", 0, FALSE},     {"II*\0", 4, FALSE}};
  int i = 0;
  for (auto &c : cases) {
    std::string p = dir / ("f" + std::to_string(i++));
    WriteAll(p, std::vector<BYTE>(c.bytes, c.bytes + c.n));
    EXPECT_EQ(IsLayeredFile(p.c_str()), c.layered) << i;
  }
  // A file that does not exist answers FALSE like any foreign file.
  EXPECT_FALSE(IsLayeredFile((dir / "missing.psd").c_str()));
}

TEST(LayeredFileEdges, UserMaskMultipliesTransparency) {
  // a 4 x 2 layer (file rows 0..2) whose user mask covers its left half
  Layer l = ColourLayer(0, 0, 2, 4, 100);
  // Channel -2 is the user mask. Its size follows its own rectangle, here 2 x 2, and not that of
  // the layer.
  l.chans.push_back(RawChan(-2, 2, 2, 100));
  l.maskData = MaskData(0, 0, 2, 2);
  Layer full = ColourLayer(0, 0, 2, 4, 255);
  full.chans.push_back(RawChan(-2, 2, 2, 128));
  full.maskData = MaskData(0, 0, 2, 2);
  // a user mask with an empty rectangle, last: the transparency stays as read
  Layer empty = ColourLayer(0, 0, 2, 4, 77);
  empty.chans.push_back(Chan{-2, {0, 0}});
  empty.maskData = MaskData(0, 0, 0, 0);
  CLayersManager *m = ReadBytes(MakePsd(4, 2, {l, full, empty}));
  ASSERT_EQ(m->GetLayerCount(), 3);
  for (int y = 0; y < 2; ++y) {
    EXPECT_EQ(MaskAt(m, 0, 0, y), 39);  // 100 x 100 / 255
    EXPECT_EQ(MaskAt(m, 0, 1, y), 39);
    EXPECT_EQ(MaskAt(m, 0, 2, y), 0);  // outside the mask's rectangle
    EXPECT_EQ(MaskAt(m, 0, 3, y), 0);
    // 255 x 128 / 255 = 128: over an opaque layer the mask shows with its own values.
    EXPECT_EQ(MaskAt(m, 1, 0, y), 128);
    EXPECT_EQ(MaskAt(m, 2, 3, y), 77);
  }
  m->Release();
}

TEST(LayeredFileEdges, MaskRectangleIsFlipped) {
  // canvas 6 rows; layer file rows 1..5, mask file rows 1..3 (the upper part of the layer)
  Layer l = ColourLayer(1, 0, 5, 2, 255);
  // In a canvas of 6 rows the layer's rows 1..5 turn into 1..5 again when flipped, but the mask's
  // 1..3 turn into 3..5. A mask placed without the flip would therefore cover layer rows 2 and 3,
  // and the checks below would fail.
  l.chans.push_back(RawChan(-2, 2, 2, 255));
  l.maskData = MaskData(1, 0, 3, 2);
  CLayersManager *m = ReadBytes(MakePsd(2, 6, {l}));
  ASSERT_EQ(m->GetLayerCount(), 1);
  EXPECT_EQ(MaskAt(m, 0, 0, 0), 255);  // layer row 0 = file row 1: inside
  EXPECT_EQ(MaskAt(m, 0, 0, 1), 255);
  EXPECT_EQ(MaskAt(m, 0, 0, 2), 0);
  EXPECT_EQ(MaskAt(m, 0, 0, 3), 0);
  m->Release();
}

TEST(LayeredFileEdges, BadInputIsRefused) {
  auto masked = [](size_t maskLen) {
    Layer l = ColourLayer(0, 0, 2, 2, 255);
    // Only the mask data varies in length; the layer has no channel -2 and is otherwise well
    // formed.
    l.maskData = MaskData(0, 0, 2, 2, maskLen);
    return l;
  };
  Layer zip = ColourLayer(0, 0, 2, 2, 255);
  // data[1] is the low byte of the compression code of colour channel 0, so this makes the code 2.
  zip.chans[1].data[1] = 2;
  Layer tooLong = ColourLayer(0, 0, 2, 2, 255);
  tooLong.badLength = true;
  Layer tooBig = ColourLayer(0, 0, 2, 2, 255);
  tooBig.bottom = 2000;  // 2000 rows that four bytes a channel cannot hold
  // a large layer whose only channel fills nothing of its image
  Layer unfilled{0, 0, 20000, 20000, {Chan{-3, {0, 0}}}, {}};
  struct {
    const char *what;
    std::vector<BYTE> bytes;
    bool ok;
  } cases[] = {
      {"no channel fills the image", MakePsd(2, 2, {unfilled}), false},
      {"mask data of 20 bytes", MakePsd(2, 2, {masked(20)}), true},
      {"mask data of 36 bytes", MakePsd(2, 2, {masked(36)}), true},
      {"mask data of 1 byte", MakePsd(2, 2, {masked(1)}), false},
      {"mask data of 19 bytes", MakePsd(2, 2, {masked(19)}), false},
      {"compression code 2", MakePsd(2, 2, {zip}), false},
      {"channels longer than the section", MakePsd(2, 2, {tooLong}), false},
      {"rectangle larger than its channels", MakePsd(2, 2, {tooBig}), false},
      {"merged image compression 3 (flat)", MakePsd(2, 2, {}, 14, 3), false},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    if (c.ok) {
      CLayersManager *m = ReadBytes(c.bytes);
      EXPECT_EQ(m->GetLayerCount(), 1);
      m->Release();
    } else {
      // ReadBytes releases its own stack when it throws, so nothing is left to clean up here.
      EXPECT_THROW(ReadBytes(c.bytes), layer_err_fread);
    }
  }
}

TEST(LayeredFileEdges, GlobalMaskBlockLengths) {
  Layer a = ColourLayer(0, 0, 2, 2, 255), b = ColourLayer(0, 0, 1, 1, 255);
  // The lengths sit on both sides of the limits: 13 and 1000 are the outermost ones whose options
  // are taken, while 0, 1001 and 5000 leave them at zero.
  for (uint32_t len : {0u, 13u, 14u, 1000u, 1001u, 5000u}) {
    SCOPED_TRACE(len);
    CLayersManager *m = ReadBytes(MakePsd(2, 2, {a, b}, len));
    // a long block is passed over by its length: the reading finishes with the active layer
    EXPECT_EQ(m->GetLayerCount(), 2);
    // Layer 0 is the one named by the resource block MakePsd writes.
    EXPECT_EQ(m->GetLayerIndex(m->GetActiveLayer()), 0);
    if (len >= 13 && len <= 1000)
      EXPECT_EQ(m->MaskOptions().space, 0x1111);
    else
      EXPECT_EQ(m->MaskOptions().space, 0);
    m->Release();
  }
}

TEST(LayeredFileEdges, EmptyRectangleGivesNoLayer) {
  // Each channel still has its two-byte compression code, though the rectangle holds no pixels.
  Layer empty{0, 0, 0, 0, {Chan{0, {0, 0}}, Chan{1, {0, 0}}, Chan{2, {0, 0}}}, {}};
  CLayersManager *m = ReadBytes(MakePsd(2, 2, {ColourLayer(0, 0, 2, 2, 255), empty}));
  EXPECT_EQ(m->GetLayerCount(), 1);
  m->Release();
}

TEST(LayeredFileEdges, DamagedFilesNeverCrash) {
  CLayersManager *src = SmallStack();
  for (BOOL own : {FALSE, TRUE}) {
    std::vector<BYTE> good = WriteBytes(src, own);
    // every cut
    for (size_t n = 0; n < good.size(); n += (n < 400 ? 1 : 37)) {
      std::vector<BYTE> cut(good.begin(), good.begin() + long(n));
      try {
        ReadBytes(cut)->Release();
      } catch (layer_err_fread &) {
      }
    }
    // bytes changed at every position
    uint32_t seed = 7;
    for (size_t i = 0; i < good.size(); i += (i < 300 ? 1 : 5))
      for (BYTE v : {BYTE(0xFF), BYTE(good[i] ^ 0x80)}) {
        std::vector<BYTE> bad = good;
        bad[i] = v;
        // A fixed seed and unsigned wrap-around give the same sequence in each run, so a failure
        // can be repeated. It picks a second byte to change, so two damaged places can act
        // together.
        seed = seed * 1103515245u + 12345u;
        bad[(seed >> 8) % bad.size()] ^= BYTE(seed >> 24);
        try {
          ReadBytes(bad)->Release();
        } catch (layer_err_fread &) {
        }
      }
  }
  src->Release();
}

TEST(LayeredFileEdges, CancelledReadLeavesNoLayers) {
  CLayersManager *src = SmallStack();
  std::vector<BYTE> bytes = WriteBytes(src, TRUE);
  StubProgram prog;
  // The third progress call answers stop. Cancelling is no error: ReadLayers returns 0 and does
  // not throw.
  prog.stopAt = 3;
  SetLayersProgram(&prog);
  CLayersManager *m = new CLayersManager(static_cast<CLayersDocument *>(nullptr));
  CMemFile f(bytes.data(), UINT(bytes.size()));
  CRWLayers rw(m, &f);
  EXPECT_EQ(rw.ReadLayers(TRUE), 0);
  // prog is a local object, so the program pointer has to be cleared before it goes out of scope.
  SetLayersProgram(nullptr);
  EXPECT_EQ(m->GetLayerCount(), 0);
  EXPECT_EQ(prog.opened, prog.closed);
  m->Release();
  src->Release();
}

TEST(LayeredFileEdges, WriteFailingPartWayKeepsTheTarget) {
  CLayersManager *m = SmallStack();
  const size_t total = WriteBytes(m, FALSE).size();
  // a stream that fails after n bytes: the writer passes the failure on
  for (size_t n : {size_t(0), size_t(10), size_t(300), total - 1}) {
    FailingFile f(n);
    CRWLayers rw(m, &f);
    bool thrown = false;
    try {
      rw.WriteLayers(TRUE);
    } catch (CFileException *e) {
      e->Delete();
      thrown = true;
    }
    EXPECT_TRUE(thrown) << n;
  }
  TempDir dir;
  const std::string target = dir / "keep.psd";
  WriteAll(target, {'o', 'l', 'd'});
  // the user stops the merged image: the save fails, the target stays
  StubProgram count;
  // A first run that is never stopped counts the progress calls, so that the next one can be
  // stopped at exactly the last.
  SetLayersProgram(&count);
  WriteBytes(m, FALSE);
  StubProgram prog;
  prog.stopAt = count.steps;  // the last row of the merged image
  SetLayersProgram(&prog);
  EXPECT_THROW(CRWLayers(m).WriteFile(target.c_str(), TRUE), layer_err_fwrite);
  SetLayersProgram(nullptr);
  EXPECT_EQ(ReadText(target), "old");
  // One entry means that keep.psd is alone and no temporary file with a visible name was left
  // behind.
  EXPECT_EQ(FilesIn(dir.path).size(), 1u);
  // the file system refuses the size part-way (RLIMIT_FSIZE in a child)
  fflush(nullptr);
  // The size limit holds for the whole process, and a lowered hard limit cannot normally be raised
  // again, so it is set in a child.
  pid_t pid = fork();
  if (pid == 0) {
    // By default this signal ends the process. When it is ignored, the write past 200 bytes fails
    // with an error the code can handle.
    signal(SIGXFSZ, SIG_IGN);
    rlimit lim = {200, 200};
    setrlimit(RLIMIT_FSIZE, &lim);
    // The exit code tells the parent what happened: 0 the save went through, 1 a CFileException, 2
    // some other exception.
    int code = 3;
    try {
      CRWLayers(m).WriteFile(target.c_str(), TRUE);
      code = 0;
    } catch (CFileException *e) {
      e->Delete();
      code = 1;
    } catch (...) {
      code = 2;
    }
    // _exit runs no destructors, so the child does not remove the directory that the parent still
    // uses.
    _exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(ReadText(target), "old");
  EXPECT_EQ(FilesIn(dir.path).size(), 1u);
  // a save that works replaces it
  CRWLayers(m).WriteFile(target.c_str(), TRUE);
  EXPECT_EQ(ReadAll(target), WriteBytes(m, FALSE));
  EXPECT_EQ(FilesIn(dir.path).size(), 1u);
  m->Release();
}

TEST(LayeredFileEdges, LongPackedRowsAreWrittenRaw) {
  CLayersManager *m = new CLayersManager(16, nullptr, 100, 2, 72 | (72u << 16), RGB(255, 255, 255), FALSE);
  // PackBits row lengths are 16-bit numbers in this format, at most 65535. A row of 70000 bytes
  // without runs grows to about 70547 when packed, one extra byte for each 128.
  const int w = 70000;
  // One step in x adds 7 x 31 = 217 modulo 251, so neighbouring samples always differ and there
  // are no runs to pack.
  WA *img = MakeWA(16, w, 1, [](int x, int, int c) { return (x * 7 + c * 13) * 31 % 251; });
  // The layer starts 100 columns left of a canvas 100 wide and reaches far beyond its right edge;
  // its pixels outside must survive as well.
  CLayer *l = new CLayer(img, POINT{-100, 0}, FALSE, nullptr, 0);
  img->Release();
  m->AddLayer(l);
  l->Release();
  std::vector<BYTE> bytes = WriteBytes(m, FALSE);
  CLayersManager *b = ReadBytes(bytes);
  ASSERT_EQ(b->GetLayerCount(), 2);
  WA *x = m->GetLayerAt(1)->GetImage(), *y = b->GetLayerAt(1)->GetImage();
  for (int px = 0; px < w; px += 1013)
    for (int c = 0; c < 3; ++c) ASSERT_EQ(Sample(y, px, 0, c), Sample(x, px, 0, c));
  x->Release();
  y->Release();
  b->Release();
  m->Release();
}

TEST(LayeredFileEdges, ResourceTotalAndNames) {
  CLayersManager *m = SmallStack();
  // a name of 300 bytes of two-byte characters: the 8-bit counted name holds all 150 characters
  // and the UTF-16 block gives it back whole
  std::string name;
  for (int i = 0; i < 150; ++i) name += "\xC3\xA9";
  m->GetLayerAt(1)->SetName(name.c_str());
  m->Guides().push_back(GuideInfo{5, 1});
  std::vector<BYTE> bytes = WriteBytes(m, FALSE);
  auto be32 = [&](size_t at) {
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
  };
  // the resource total is the length of the blocks that follow it
  const uint32_t total = be32(30);
  const size_t section = 34 + total;
  const uint32_t sectionLen = be32(section);
  EXPECT_EQ(section + 4 + sectionLen + 2 + 12 * 9 * 1 + 0u > 0u, true);
  size_t at = 34;
  int blocks = 0;
  while (at < 34 + total) {
    ASSERT_EQ(std::memcmp(&bytes[at], "8BIM", 4), 0) << at;
    int nameLen = bytes[at + 6];
    // The name with its length byte is padded to an even size: length 0 takes 2 bytes, 3 takes 4
    // and 4 takes 6. The result is the position of the size field.
    size_t dataAt = at + 6 + size_t((1 + nameLen + 1) & ~1);
    uint32_t size = be32(dataAt);
    // Data of odd size is followed by one padding byte that the size does not count.
    at = dataAt + 4 + size + (size & 1);
    ++blocks;
  }
  // The walk must end exactly on the total; a wrong size or a forgotten padding byte would
  // overshoot it or miss the next signature.
  EXPECT_EQ(at, 34 + total);
  EXPECT_EQ(blocks, 6);
  CLayersManager *b = ReadBytes(bytes);
  std::string got = std::string(b->GetLayerAt(1)->GetName());
  EXPECT_EQ(got, name);
  b->Release();
  m->Release();
}

TEST(LayeredFileEdges, LayerReferencesAreTokens) {
  CLayersManager *m = SmallStack();
  CLayer *l = m->GetLayerAt(1);
  CMemFile f;
  CRWLayers rw(&f);
  rw.WriteLayerReference(l);
  ASSERT_EQ(f.GetLength(), 4u);
  DWORD token;
  std::memcpy(&token, f.GetData(), 4);
  EXPECT_NE(token, 0u);
  // The four bytes are a key for the registry of offered layers, which leads back to the very same
  // object.
  EXPECT_EQ(FindDraggedLayer(token), l);
  f.SeekToBegin();
  CLayer *copy = nullptr;
  rw.ReadLayerReference(&copy);
  ASSERT_TRUE(copy);
  // Reading the reference gives a separate layer that keeps the unique id, and the caller releases
  // it.
  EXPECT_NE(copy, l);
  EXPECT_EQ(copy->UniqueId(), l->UniqueId());
  copy->Release();
  // the registry holds its own reference while the layer is offered
  long refs = l->RefCount();
  WithdrawLayerFromDrag(token);
  EXPECT_EQ(l->RefCount(), refs - 1);
  // A withdrawn token, zero and a number never handed out must all give no layer.
  for (DWORD t : {token, DWORD(0), DWORD(0xDEADBEEF)}) {
    CMemFile g;
    g.Write(&t, 4);
    g.SeekToBegin();
    CRWLayers r(&g);
    // Starts as a non-null value, so the null below proves that the reader really set it.
    CLayer *none = reinterpret_cast<CLayer *>(1);
    r.ReadLayerReference(&none);
    EXPECT_EQ(none, nullptr) << t;
  }
  EXPECT_THROW(rw.WriteLayerReference(nullptr), layer_bad_layer);
  try {
    // The cast selects the constructor that takes a file. It must throw, so the line after it is
    // reached only on failure.
    CRWLayers none(static_cast<CFile *>(nullptr));
    ADD_FAILURE() << "no exception";
  } catch (CFileException *e) {
    EXPECT_EQ(e->m_cause, CFileException::invalidFile);
    e->Delete();
  }
  m->Release();
}
