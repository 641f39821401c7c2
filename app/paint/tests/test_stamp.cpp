// The stamp brush: a layered file of stamps in the "brush" folder beside the program (ours and
// one ImageMagick wrote, checked with psd-tools), the print order of the styles, the scale.
#include "painttest.h"

#include <layerfiles.h>
#include <layermgr.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {
struct StampLog : CStampBrush {
  std::vector<int> printed;
  std::vector<RECT> rects;
  int StampDab(const RECT &dab) override {
    printed.push_back(currentStamp);
    rects.push_back(dab);
    return CStampBrush::StampDab(dab);
  }
};

// Three stamps of 15 x 15 pixels, grey 10, 20 and 30, the second active.
std::string StampFileFixture() {
  char exe[MAX_PATH];
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::filesystem::path dir = std::filesystem::path(exe).parent_path() / "brush";
  std::filesystem::create_directories(dir);
  std::filesystem::path file = dir / "lvtest_stamps.lvd";
  CLayersManager *m = new CLayersManager(16, nullptr, 15, 15, 72 | (72u << 16), RGB(255, 255, 255), TRUE);
  for (int i = 0; i < 3; ++i) {
    ZkWA2000::WA *img = PaintGreyWA(16, 15, 15, 10 * (i + 1));
    CLayer *l = new CLayer(img, POINT{0, 0}, FALSE, nullptr, 0);
    img->Release();
    char name[16];
    wsprintfA(name, "stamp %d", i + 1);
    l->SetName(name);
    m->AddLayer(l);
    l->Release();
  }
  m->SetActiveLayerAt(1);
  CRWLayers(m).WriteFile(file.string().c_str(), TRUE);
  m->Release();
  return file.string();
}
}  // namespace

TEST_F(PaintFixture, StampStylesChooseTheirPrints) {
  const std::string file = StampFileFixture();
  CLvex40Doc *d = Doc(PaintGreyWA(16, 200, 200, 0));
  View(d, 100, 100);
  struct Case {
    int style;
    std::vector<POINT> path;
    std::vector<int> expect;
  } cases[] = {
      {1, {{20, 20}, {60, 20}, {100, 20}, {140, 20}}, {1, 2, 0, 1}},  // Incremental from the selected
      {0, {{20, 20}, {60, 20}, {100, 20}}, {1, 1, 1}},                 // Constant
      {3, {{20, 100}, {60, 100}, {60, 60}}, {-1, 1, 0}},              // Angular: none, right, down
  };
  for (const Case &c : cases) {
    StampLog s;
    s.SetStampFile(RelativeStampPath(file.c_str()), 1);
    s.style = c.style;
    s.gap2 = 10 * 10;
    ASSERT_EQ(s.BeginPaint(), 1);
    ASSERT_EQ(s.Prepare(), 1) << c.style;
    for (POINT p : c.path) s.PlaceStamp(p.x, p.y);
    EXPECT_EQ(s.printed, c.expect) << c.style;
    s.MergeStrokeLayer(s.m_pView, s.m_pLayer, 1);
    s.EndPaint();
  }
  // a scale of 50 prints a 15-pixel stamp 7 pixels wide; the gap keeps prints 10 apart
  StampLog half;
  half.SetStampFile(RelativeStampPath(file.c_str()), 0);
  half.SetScale(50);
  half.gap2 = 100;
  ASSERT_EQ(half.BeginPaint(), 1);
  ASSERT_EQ(half.Prepare(), 1);
  half.PlaceStamp(50, 50);
  half.PlaceStamp(55, 50);  // under the gap
  half.PlaceStamp(60, 50);
  ASSERT_EQ(half.rects.size(), 2u);
  EXPECT_EQ(half.rects[0].right - half.rects[0].left, 7);
  half.CommitStroke();
  // the print reached the layer: grey 10 of the first stamp at 50 percent opacity over 0
  EXPECT_GT(Channel(d->GetActiveLayer(), 50, 50, 0), 0u);
  std::filesystem::remove(file);
}

TEST_F(PaintFixture, AStampBrushWithoutItsFileDoesNotStart) {
  CLvex40Doc *d = Doc(PaintGreyWA(16, 30, 30, 0));
  CLvex40View *v = View(d, 30, 30);
  CStampBrush s;
  s.SetStampFile("brush\\lvtest_missing.lvd", 0);
  LvClearMessageBoxes();
  const int before = Steps(d);
  Click(s, v, 10, 10);
  EXPECT_EQ(Steps(d), before);
  EXPECT_EQ(FullStampPath("C:\\elsewhere\\x.lvd").Right(12), CString("/brush/x.lvd"));
}

namespace {
std::string StRun(const std::string &cmd) {
  std::string out;
  if (FILE *p = popen(cmd.c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}
}  // namespace

// Stamps from a layered picture ImageMagick wrote: the stamp brush's stamps carry the layers'
// names and rectangles as psd-tools reads them (ImageMagick 6 writes its blend keys byte-swapped,
// so psd-tools reads a copy with them put right; names and rectangles are untouched).
TEST_F(PaintFixture, StampsFromALayeredPictureHaveItsLayersNamesAndRectangles) {
  char exe[MAX_PATH];
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  const std::filesystem::path dir = std::filesystem::path(exe).parent_path() / "brush";
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "lvtest_magick.psd").string(), copy = file + ".fixed.psd";
  StRun("convert -size 40x30 xc:white \\( -size 10x8 xc:red -set label 'Red stamp' -repage +5+4 \\) "
        "\\( -size 12x6 xc:blue -set label 'Blue stamp' -repage +20+15 \\) '" + file + "'");
  ASSERT_TRUE(std::filesystem::exists(file));
  const std::string expected =
      StRun("/usr/bin/python3 -c \"import sys\nd=open(sys.argv[1],'rb').read().replace(b'8BIMmron',b'8BIMnorm')\n"
            "open(sys.argv[2],'wb').write(d)\nfrom psd_tools import PSDImage\np=PSDImage.open(sys.argv[2])\n"
            "for l in p: print('%s|%d %d %d %d' % ((l.name,) + tuple(l.bbox)))\" '" + file + "' '" + copy + "'");
  ASSERT_FALSE(expected.empty()) << "psd-tools read nothing";
  CLayersManager *stamps = ReadStampFile(file.c_str());
  ASSERT_TRUE(stamps);
  EXPECT_EQ(stamps->Width(), 40);
  EXPECT_EQ(stamps->Height(), 30);
  std::string got;
  for (int i = 0; i < stamps->GetLayerCount(); ++i) {
    CLayer *l = stamps->GetLayerAt(i);
    const RECT r = l->Rect();  // rows from the bottom: psd-tools counts from the top
    char line[160];
    snprintf(line, sizeof line, "%s|%ld %ld %ld %ld\n", l->GetName().GetString(), long(r.left), long(30 - r.bottom),
             long(r.right), long(30 - r.top));
    got += line;
  }
  EXPECT_EQ(got, expected);
  stamps->Release();
  // the stamp brush takes the file: its dab is the picture's size at 100 percent
  CLvex40Doc *d = Doc(PaintGreyWA(16, 100, 100, 0));
  View(d, 100, 100);
  CStampBrush s;
  s.SetStampFile(RelativeStampPath(file.c_str()), 1);
  ASSERT_EQ(s.BeginPaint(), 1);
  ASSERT_EQ(s.Prepare(), 1);
  EXPECT_EQ(s.m_nDabW, 40);
  EXPECT_EQ(s.m_nDabH, 30);
  s.EndPaint();
  std::filesystem::remove(file);
  std::filesystem::remove(copy);
}
