// Apply Image's layers and Mixing's channels on ImageMagick pictures, against the numpy model
// in applyimage_model.py (which also asks ImageMagick's -compose for six blend modes), and the
// mask weights' edge values.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fraglib.h>
#include <layer.h>
#include <layermgr.h>

#include "applyimage.h"

using ZkWA2000::WA;

namespace {

const char *AlPython() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }
std::string AlFolder() {
  char buf[4096] = {};
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string p(buf, n > 0 ? size_t(n) : 0);
  return p.substr(0, p.rfind('/'));
}
bool AlTools() {
  return std::system((std::string(AlPython()) + " -c 'import numpy' >/dev/null 2>&1").c_str()) == 0 &&
         std::system("convert -version >/dev/null 2>&1") == 0;
}

// A binary PPM (P6) or PGM (P5) of maxval 255 as a work area: file row y is work-area row y.
WA *AlReadPnm(const std::string &path, int type) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxv = 0;
  f >> magic >> w >> h >> maxv;
  f.get();
  if (!f || maxv != 255 || (magic != "P6" && magic != "P5")) return nullptr;
  const int ch = magic == "P6" ? 3 : 1;
  std::vector<unsigned char> px(size_t(w) * h * ch);
  f.read(reinterpret_cast<char *>(px.data()), std::streamsize(px.size()));
  WA *wa = NewWA(type, w, h, nullptr);
  ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> acc = wa->GetAccess();
  for (int y = 0; y < h; ++y) {
    BYTE *row = acc->GetWriteRow(y);
    for (int x = 0; x < w; ++x) {
      const unsigned char *p = &px[(size_t(y) * w + x) * ch];
      unsigned r = p[0], g = p[ch == 3 ? 1 : 0], b = p[ch == 3 ? 2 : 0];
      switch (type) {
        case 8: row[x] = BYTE(r); break;
        case 16: row[3 * x] = BYTE(b), row[3 * x + 1] = BYTE(g), row[3 * x + 2] = BYTE(r); break;
        case 32: row[2 * x] = BYTE(r), row[2 * x + 1] = BYTE(r); break;   // v * 257
        default:
          for (int k = 0; k < 3; ++k) {
            unsigned v = (k == 0 ? b : k == 1 ? g : r) * 257;
            row[6 * x + 2 * k] = BYTE(v), row[6 * x + 2 * k + 1] = BYTE(v >> 8);
          }
      }
    }
  }
  return wa;
}

// The pictures ImageMagick makes, once per run.
struct AlPictures {
  std::string dir;
  AlPictures() {
    char tmpl[] = "/tmp/lvapplyXXXXXX";
    dir = mkdtemp(tmpl);
    const char *cmds[] = {
        "convert -size 23x17 -seed 3 plasma:fractal -depth 8 %s/a.ppm",
        "convert -size 23x17 -seed 11 plasma:red-blue -depth 8 %s/b.ppm",
        "convert -size 23x17 gradient:black-white -rotate 90 -resize 23x17! -depth 8 %s/g.pgm",
        "convert -size 23x17 radial-gradient:white-black -depth 8 %s/r.pgm",
    };
    for (const char *c : cmds) {
      char buf[512];
      std::snprintf(buf, sizeof buf, c, dir.c_str());
      if (std::system(buf) != 0) dir.clear();
    }
  }
  ~AlPictures() {
    if (!dir.empty()) std::system(("rm -rf " + dir).c_str());
  }
  WA *Get(const char *name, int type) const { return AlReadPnm(dir + "/" + name, type); }
};

// A layer over rc of a picture's pixels (its corner at rc's), with a mask from a grey picture.
CLayer *AlLayer(const AlPictures &pics, const char *pic, int type, RECT rc, const char *maskPic, const char *name) {
  WA *full = pics.Get(pic, type);
  WA *img = NewWA(type, rc.right - rc.left, rc.bottom - rc.top, nullptr);
  ZkWA2000::ReadWriteWA::Copy(img, POINT{0, 0}, full, POINT{0, 0}, img->GetW(), img->GetH(), 12);
  full->Release();
  WA *mask = nullptr;
  if (maskPic) {
    WA *m = pics.Get(maskPic, 8);
    mask = NewWA(8, img->GetW(), img->GetH(), nullptr);
    ZkWA2000::ReadWriteWA::Copy(mask, POINT{0, 0}, m, POINT{0, 0}, img->GetW(), img->GetH(), 12);
    m->Release();
  }
  CLayer *l = new CLayer(img, POINT{rc.left, rc.top}, mask != nullptr, mask, 0);
  img->Release();
  if (mask) mask->Release();
  l->SetName(name);
  return l;
}

// JSON of a layer: rectangle, type, tight rows of the image and of the mask.
std::string AlJson(CLayer *l) {
  if (!l) return "null";
  std::ostringstream o;
  const RECT &r = l->Rect();
  WA *img = l->GetImage();
  const int type = img->GetType(), bpp = type == 16 ? 3 : type == 32 ? 2 : type == 64 ? 6 : 1;
  o << "{\"rect\":[" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "],\"type\":" << type
    << ",\"img\":[";
  {
    ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> a = img->GetReadAccess();
    for (int y = 0; y < img->GetH(); ++y) {
      const BYTE *row = a->GetReadRow(y);
      const int n = (type == 1 || type == 2 || type == 4) ? img->GetBPLine() : img->GetW() * bpp;
      for (int i = 0; i < n; ++i) o << (y || i ? "," : "") << int(row[i]);
    }
  }
  o << "]";
  if (int n = img->GetPaletteSize(); n > 0 && n <= 256) {
    PALETTEENTRY pal[256];
    img->GetPaletteEntries(0, WORD(n), pal);
    o << ",\"pal\":[";
    for (int i = 0; i < n; ++i) o << (i ? "," : "") << int(pal[i].peRed) << "," << int(pal[i].peGreen) << "," << int(pal[i].peBlue);
    o << "]";
  }
  img->Release();
  o << ",\"mask\":";
  POINT at;
  WA *m = l->GetMask(&at);
  if (!m) {
    o << "null";
  } else {
    o << "{\"at\":[" << at.x << "," << at.y << "],\"w\":" << m->GetW() << ",\"h\":" << m->GetH() << ",\"px\":[";
    ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> a = m->GetReadAccess();
    for (int y = 0; y < m->GetH(); ++y) {
      const BYTE *row = a->GetReadRow(y);
      for (int x = 0; x < m->GetW(); ++x) o << (y || x ? "," : "") << int(row[x]);
    }
    m->Release();
    o << "]}";
  }
  o << "}";
  return o.str();
}

struct AlApplyCase {
  int type;
  const char *srcPic;
  RECT srcRect;
  const char *srcMask;
  int channel, invert;
  const char *maskPic;  // null: no mask layer
  RECT maskRect;
  const char *maskMask;
  int maskChannel, maskInvert;
  int preserve;
  const char *mode;
  int opacity;
  const char *targetMask;  // the target layer's mask (whole image)
};

std::string AlPickJson(const char *key, const AiPick &p) {
  return std::string("\"") + key + "\":{\"channel\":" + std::to_string(p.channel) +
         ",\"invert\":" + std::to_string(p.invert) + "}";
}

std::string AlRunModel(const std::string &json) {
  char name[] = "/tmp/lvapplyjXXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) return "no temporary file";
  if (write(fd, json.data(), json.size()) != ssize_t(json.size())) return "short write";
  close(fd);
  std::string out = std::string(name) + ".txt";
  std::string cmd = std::string(AlPython()) + " " + AlFolder() + "/applyimage_model.py " + name + " > " + out + " 2>&1";
  int rc = std::system(cmd.c_str());
  std::ifstream f(out);
  std::stringstream s;
  s << f.rdbuf();
  std::remove(name);
  std::remove(out.c_str());
  return rc == 0 ? std::string() : s.str();
}

}  // namespace

TEST(ApplyImageLayers, StepsAgainstNumpyAndImageMagick) {
  if (!AlTools()) GTEST_SKIP() << "python3-numpy or ImageMagick is not installed";
  AlPictures pics;
  ASSERT_FALSE(pics.dir.empty());
  const RECT all{0, 0, 23, 17};
  const AlApplyCase cases[] = {
      // the six modes ImageMagick also composes: whole layers, full opacity
      {16, "b.ppm", all, nullptr, AI_CH_RGB, 0, nullptr, {}, nullptr, 0, 0, 0, "Normal", 100, nullptr},
      {16, "b.ppm", all, nullptr, AI_CH_RGB, 0, nullptr, {}, nullptr, 0, 0, 0, "Multiply", 100, nullptr},
      {16, "b.ppm", all, nullptr, AI_CH_RGB, 0, nullptr, {}, nullptr, 0, 0, 0, "Screen", 100, nullptr},
      {16, "b.ppm", all, nullptr, AI_CH_RGB, 0, nullptr, {}, nullptr, 0, 0, 0, "Darken", 100, nullptr},
      {16, "b.ppm", all, nullptr, AI_CH_RGB, 0, nullptr, {}, nullptr, 0, 0, 0, "Lighten", 100, nullptr},
      {16, "b.ppm", all, nullptr, AI_CH_RGB, 0, nullptr, {}, nullptr, 0, 0, 0, "Difference", 100, nullptr},
      // channels, inversion, opacity, partial layers and masks
      {16, "b.ppm", {3, 2, 19, 15}, "r.pgm", AI_CH_GREEN, 1, nullptr, {}, nullptr, 0, 0, 0, "Multiply", 50, nullptr},
      {16, "b.ppm", all, nullptr, AI_CH_RED, 0, "a.ppm", {5, 4, 20, 12}, nullptr, AI_CH_GREY, 0, 0, "Screen", 70, nullptr},
      {16, "b.ppm", all, "g.pgm", AI_CH_BLUE, 0, "a.ppm", {2, 1, 21, 16}, "r.pgm", AI_CH_GREY, 1, 0, "Normal", 100, nullptr},
      {16, "b.ppm", all, nullptr, AI_CH_RGB, 0, "a.ppm", all, "r.pgm", AI_CH_RED, 0, 0, "Difference", 90, nullptr},
      {16, "b.ppm", all, nullptr, AI_CH_RGB, 0, "a.ppm", {0, 0, 12, 9}, "g.pgm", AI_CH_TRANSPARENCY, 1, 0, "Lighten", 100, nullptr},
      {16, "b.ppm", all, nullptr, AI_CH_RGB, 0, "a.ppm", {6, 6, 23, 17}, nullptr, AI_CH_TRANSPARENCY, 0, 0, "Darken", 100, nullptr},
      {16, "b.ppm", {4, 3, 18, 14}, "g.pgm", AI_CH_TRANSPARENCY, 0, nullptr, {}, nullptr, 0, 0, 0, "Normal", 100, nullptr},
      {16, "b.ppm", {4, 3, 18, 14}, nullptr, AI_CH_TRANSPARENCY, 1, nullptr, {}, nullptr, 0, 0, 0, "Multiply", 100, nullptr},
      // Preserve Transparency keeps the target's mask
      {16, "b.ppm", all, nullptr, AI_CH_RGB, 0, "a.ppm", all, nullptr, AI_CH_BLUE, 1, 1, "Screen", 60, "g.pgm"},
      {16, "b.ppm", {7, 0, 23, 17}, "r.pgm", AI_CH_RGB, 0, nullptr, {}, nullptr, 0, 0, 1, "Normal", 100, "r.pgm"},
      // grey targets: a colour source's channel, 8 and 16 bits
      {8, "b.ppm", all, nullptr, AI_CH_RGB, 0, "a.ppm", {1, 1, 22, 16}, nullptr, AI_CH_GREY, 0, 0, "Multiply", 50, nullptr},
      {8, "a.ppm", all, nullptr, AI_CH_RGB, 1, "b.ppm", all, "g.pgm", AI_CH_GREY, 0, 0, "Screen", 100, nullptr},
  };
  std::string json = "[";
  int k = 0;
  for (const AlApplyCase &c : cases) {
    SCOPED_TRACE(k);
    CLayersManager target(c.type, nullptr, 23, 17, 72 | (72 << 16), RGB(255, 255, 255), TRUE);
    CLayer *t = AlLayer(pics, "a.ppm", c.type, all, c.targetMask, "Target");
    ASSERT_EQ(target.AddLayer(t), 0);
    CLayersManager sources(c.type, nullptr, 23, 17, 72 | (72 << 16), RGB(255, 255, 255), TRUE);
    // the source and mask pictures are colour: a grey stack takes their grey (the stack's own
    // conversion), which the model reads back from the layers written out
    CLayer *s = AlLayer(pics, c.srcPic, 16, c.srcRect, c.srcMask, "Source");
    sources.AddLayer(s);
    CLayer *m = c.maskPic ? AlLayer(pics, c.maskPic, 16, c.maskRect, c.maskMask, "Mask") : nullptr;
    if (m) sources.AddLayer(m);
    CApplyImageLayers ai;
    ai.m_type = c.type;
    ai.m_image = all;
    ai.m_target = t;
    ai.m_preserve = c.preserve;
    ai.AddDocument(nullptr, "target", &target, nullptr);
    ai.AddDocument(nullptr, "sources", &sources, nullptr);
    AiPick sp, mp;
    sp.doc = mp.doc = 1;
    sp.merged = mp.merged = FALSE;
    sp.layer = "Source";
    sp.channel = c.channel;
    sp.invert = c.invert;
    mp.layer = "Mask";
    mp.channel = c.maskChannel;
    mp.invert = c.maskInvert;
    CLayer *src = ai.BuildSource(sp, m ? &mp : nullptr);
    AiBlend b;
    b.mode = c.mode;
    b.opacity = c.opacity;
    CLayer *r = ai.Compose(src, b);
    ASSERT_NE(r, nullptr);
    json += std::string(k ? "," : "") + "{\"kind\":\"apply\",\"type\":" + std::to_string(c.type) +
            ",\"target\":" + AlJson(t) + ",\"src\":" + AlJson(s) + ",\"mask\":" + AlJson(m) + "," +
            AlPickJson("spick", sp) + "," + AlPickJson("mpick", mp) + ",\"preserve\":" + std::to_string(c.preserve) +
            ",\"mode\":\"" + c.mode + "\",\"opacity\":" + std::to_string(c.opacity) + ",\"built\":" + AlJson(src) +
            ",\"result\":" + AlJson(r) + ",\"dir\":\"" + pics.dir + "\"}";
    r->Release();
    src->Release();
    t->Release();
    s->Release();
    if (m) m->Release();
    ++k;
  }
  json += "]";
  EXPECT_EQ(AlRunModel(json), "");
}

// The row rule of every source type, Mixing's fill, presence mask and mask weight.
TEST(MixingLayers, ChannelRowsAndComputeAgainstNumpy) {
  if (!AlTools()) GTEST_SKIP() << "python3-numpy or ImageMagick is not installed";
  AlPictures pics;
  ASSERT_FALSE(pics.dir.empty());
  std::string json = "[";
  int k = 0;
  // sources of every type, starting one pixel left of the image so rows start at x = 1
  for (int st : {16, 64, 8, 32, 4, 2, 1}) {
    for (int dt : {8, 32, 16}) {
      for (int ch : {AI_CH_RED, AI_CH_GREEN, AI_CH_BLUE, AI_CH_GREY, AI_CH_SELECTION, AI_CH_TRANSPARENCY}) {
        WA *src;
        if (st == 4 || st == 2 || st == 1) {
          PALETTEENTRY pal[256];
          for (int i = 0; i < 256; ++i) pal[i] = PALETTEENTRY{BYTE(i * 37), BYTE(255 - i * 11), BYTE(i * 5 + 3), 0};
          src = new WA(st, 13, 9, pal, true);
          ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> a = src->GetAccess();
          for (int y = 0; y < 9; ++y) {
            BYTE *row = a->GetWriteRow(y);
            for (int i = 0; i < src->GetBPLine(); ++i) row[i] = BYTE(i * 29 + y * 53 + 7);
          }
        } else {
          src = pics.Get(dt == 16 ? "b.ppm" : "a.ppm", st);
        }
        CLayer *s = new CLayer(src, POINT{-1, 2}, FALSE, nullptr, 0);
        src->Release();
        if (ch == AI_CH_TRANSPARENCY && st >= 8) {
          const RECT band{0, 3, 5, 6};
          s->AddMask(TRUE);
          FillLayerMaskRect(s, &band, 77, 12);
        }
        RECT d{0, 0, 12, 8};
        LAYEROPTIONS o;
        InitLayerOptions(&o);
        CLayer *dl = new CLayer(&d, &o, dt, FALSE);
        CMixingLayers::FillFromChannel(dl, s, ch);
        json += std::string(k++ ? "," : "") + "{\"kind\":\"fill\",\"channel\":" + std::to_string(ch) +
                ",\"src\":" + AlJson(s) + ",\"palette\":" + (st <= 4 ? "1" : "0") + ",\"out\":" + AlJson(dl) + "}";
        dl->Release();
        s->Release();
      }
    }
  }
  json += "]";
  EXPECT_EQ(AlRunModel(json), "");
}

// The mask weight's edge values: a grey 128 over a fully shown source gives 128, inverted 127;
// outside the mask layer the source is hidden, or shown with an inverted Transparency.
TEST(ApplyImageLayers, MaskWeightEdgeValues) {
  struct {
    int channel, invert, maskHasMask;
    BYTE inside, outside;
  } rows[] = {
      {AI_CH_GREY, 0, 0, 128, 0},
      {AI_CH_GREY, 1, 0, 127, 0},
      {AI_CH_TRANSPARENCY, 0, 0, 255, 0},
      {AI_CH_TRANSPARENCY, 1, 0, 0, 255},
      {AI_CH_TRANSPARENCY, 0, 1, 128, 0},
      {AI_CH_TRANSPARENCY, 1, 1, 127, 255},
      {AI_CH_SELECTION, 1, 1, 127, 255},
      {AI_CH_GREY, 0, 1, 64, 0},   // 255 x (128 x 128 / 255) / 255
      {AI_CH_RED, 0, 1, 64, 0},    // the other order of the same truncations
  };
  for (auto &c : rows) {
    SCOPED_TRACE(c.channel * 10 + c.invert);
    RECT sr{0, 0, 4, 1}, mr{2, 0, 4, 1};
    LAYEROPTIONS o;
    InitLayerOptions(&o);
    CLayer *s = new CLayer(&sr, &o, 16, FALSE);
    CLayer *m = new CLayer(&mr, &o, 16, FALSE);
    WA *mi = m->GetImage();
    {
      ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> a = mi->GetAccess();
      std::memset(a->GetWriteRow(0), 128, 6);
    }
    mi->Release();
    if (c.maskHasMask) {
      m->AddMask(TRUE);
      FillLayerMaskRect(m, &mr, 128, 12);
    }
    CLayer *w = CApplyImageLayers::WeightByMask(s, m, c.channel, c.invert);
    ASSERT_NE(w, nullptr);
    POINT at;
    WA *wm = w->GetMask(&at);
    ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> a = wm->GetReadAccess();
    EXPECT_EQ(a->GetReadRow(0)[0], c.outside);
    EXPECT_EQ(a->GetReadRow(0)[3], c.inside);
    wm->Release();
    w->Release();
    s->Release();
    m->Release();
  }
  // no overlap gives nothing
  RECT a{0, 0, 2, 2}, b{5, 5, 7, 7};
  LAYEROPTIONS o;
  InitLayerOptions(&o);
  CLayer *s = new CLayer(&a, &o, 8, FALSE), *m = new CLayer(&b, &o, 8, FALSE);
  EXPECT_EQ(CApplyImageLayers::WeightByMask(s, m, AI_CH_GREY, FALSE), nullptr);
  s->Release();
  m->Release();
}

namespace {
// One value of a layer's image (first byte of the pixel) or mask at an image position.
int AlAt(CLayer *l, int x, int y, bool mask) {
  POINT at;
  WA *wa = mask ? l->GetMask(&at) : l->GetImage(&at);
  if (!wa) return -1;
  const int bpp = wa->GetBPP() / 8;
  int v = -2;
  if (x >= at.x && y >= at.y && x < at.x + wa->GetW() && y < at.y + wa->GetH())
    v = wa->GetReadAccess()->GetReadRow(y - at.y)[(x - at.x) * bpp];
  wa->Release();
  return v;
}
}  // namespace

// A selection over (2, 2)-(6, 5) of a 10 x 8 image: the selection layer, its inverted form over
// the limit rectangle, Transparency clipped to it, and Preserve Transparency with a source
// outside the target.
TEST(ApplyImageLayers, SelectionsAndLimits) {
  LVRECT box{2, 2, 4, 3};
  FRAGMENT *shape = CreateRectFrg(&box, 0);
  FRAGMENT *mask = CreateMaskIndirect(shape, &box);
  DeleteFragment(shape);
  ASSERT_NE(mask, nullptr);
  LAYEROPTIONS o;
  InitLayerOptions(&o);
  RECT tr{0, 0, 6, 8}, sr{7, 0, 10, 8};
  CLayer *target = new CLayer(&tr, &o, 16, FALSE), *away = new CLayer(&sr, &o, 16, FALSE);
  CLayersManager stack(16, nullptr, 10, 8, 72 | (72 << 16), RGB(255, 255, 255), TRUE);
  stack.AddLayer(away);
  away->SetName("Away");
  CApplyImageLayers ai;
  ai.m_image = RECT{0, 0, 10, 8};
  ai.m_target = target;
  ai.AddDocument(nullptr, "doc", &stack, mask);
  // white under the shape; black with the black flag
  for (BOOL black : {FALSE, TRUE}) {
    CLayer *l = ai.SelectionLayer(16, mask, black);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->Rect().left, 2);
    EXPECT_EQ(l->Rect().right, 6);
    EXPECT_EQ(AlAt(l, 3, 3, false), black ? 0 : 255);
    EXPECT_EQ(AlAt(l, 3, 3, true), 255);
    l->Release();
  }
  // inverted: the limit rectangle (the target's with Preserve Transparency), shape hidden
  SetFrgInversion(mask, 1);
  ai.m_preserve = TRUE;
  CLayer *inv = ai.SelectionLayer(8, mask, FALSE);
  ASSERT_NE(inv, nullptr);
  EXPECT_EQ(inv->Rect().right, 6);
  EXPECT_EQ(AlAt(inv, 3, 3, true), 0);
  EXPECT_EQ(AlAt(inv, 0, 7, true), 255);
  inv->Release();
  SetFrgInversion(mask, 0);
  // a source wholly outside the target gives nothing with Preserve Transparency
  AiPick p;
  p.merged = FALSE;
  p.layer = "Away";
  EXPECT_EQ(ai.SourceLayer(p), nullptr);
  // Transparency of a layer without a mask: white, cut to the selection's rectangle
  ai.m_preserve = FALSE;
  CLayer *t = ai.TransparencyLayer(away, mask);
  ASSERT_NE(t, nullptr);
  LVRECT mr;
  ASSERT_TRUE(GetMaskRect(mask, &mr));
  EXPECT_EQ(t->Rect().left, mr.x);
  EXPECT_EQ(t->Rect().top, mr.y);
  EXPECT_EQ(t->Rect().right, mr.x + mr.width);
  EXPECT_EQ(t->Rect().bottom, mr.y + mr.height);
  EXPECT_EQ(AlAt(t, 4, 4, false), 255);
  EXPECT_EQ(AlAt(t, 4, 4, true), 255);
  t->Release();
  target->Release();
  away->Release();
}

// Mixing over a 6 x 4 grey image: the same channel twice gives it unchanged; a smaller bottom
// layer leaves white (black inverted) around it; a partly transparent top counts fully where
// its mask is not 0.
TEST(MixingLayers, ComputeEdgeCases) {
  LAYEROPTIONS o;
  InitLayerOptions(&o);
  const RECT image{0, 0, 6, 4}, small{1, 1, 4, 3};
  CLayersManager stack(8, nullptr, 6, 4, 72 | (72 << 16), RGB(255, 255, 255), TRUE);
  CLayer *full = new CLayer(&image, &o, 8, FALSE), *part = new CLayer(&small, &o, 8, FALSE);
  {
    WA *a = full->GetImage(), *b = part->GetImage();
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) a->GetAccess()->GetWriteRow(y)[x] = BYTE(10 + 20 * x + y);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) b->GetAccess()->GetWriteRow(y)[x] = 100;
    a->Release();
    b->Release();
  }
  part->AddMask(TRUE);
  const RECT half{1, 1, 2, 3};
  FillLayerMaskRect(part, &half, 40, 12);  // column 1 partly shown, the rest fully
  full->SetName("Full");
  part->SetName("Part");
  stack.AddLayer(full);
  stack.AddLayer(part);
  struct {
    const char *bottom, *top;
    BOOL bottomInvert;
    int x, y, want;
  } rows[] = {
      {"Full", "Full", FALSE, 3, 2, 10 + 60 + 2},  // unchanged
      {"Part", nullptr, FALSE, 0, 0, 255},         // white outside the bottom layer
      {"Part", nullptr, TRUE, 0, 0, 0},            // black when inverted
      {"Part", nullptr, FALSE, 2, 1, 100},
      {"Full", "Part", FALSE, 1, 1, 100},          // mask 40 counts fully
      {"Full", "Part", FALSE, 5, 3, 10 + 100 + 3}, // outside the top layer: the bottom
  };
  for (auto &r : rows) {
    SCOPED_TRACE(std::string(r.bottom) + "/" + (r.top ? r.top : "-"));
    CMixingLayers mx;
    mx.m_type = 8;
    mx.m_image = image;
    mx.AddDocument(nullptr, "doc", &stack, nullptr);
    CLayer *R = new CLayer(&image, &o, 8, FALSE), *W = new CLayer(&image, &o, 8, TRUE);
    AiPick b, t;
    b.merged = t.merged = FALSE;
    b.layer = r.bottom;
    b.channel = t.channel = AI_CH_GREY;
    b.invert = r.bottomInvert;
    t.layer = r.top ? r.top : "none";
    AiBlend blend;
    EXPECT_TRUE(mx.Compute(R, W, b, t, nullptr, blend));
    EXPECT_EQ(AlAt(R, r.x, r.y, false), r.want);
    R->Release();
    W->Release();
  }
  full->Release();
  part->Release();
}
