// Geometry of the active layer and of its selected part (flip, rotate, numeric transform),
// the drop shadow, the edge templates' shadow copy, and the composite drawn into a bitmap.
#include "doctest.h"

#include <docrecord.h>
#include <doctransform.h>
#include <layer.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

// XfNumpy looks for its script beside the test program, so the directory comes from the running
// executable's link, not from the current directory. readlink writes no terminating null, so its
// answer n is the string's length; if it fails, the current directory is used.
std::string XfProgramDir() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string p(buf, size_t(n));
  return p.substr(0, p.rfind('/'));
}

// Tries the same interpreter that XfNumpy runs. The tests comparing with numpy skip themselves
// when this is false, because XfNumpy would then give an empty result and each comparison would
// fail.
bool XfHaveNumpy() { return std::system("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") == 0; }

// A 24-bit picture in which every pixel differs: B = x * 20 + y, G = y * 30, R = 200 - x.
ZkWA2000::WA *XfPattern(int w, int h) {
  ZkWA2000::WA *wa = new ZkWA2000::WA(16, w, h, nullptr, true);
  auto acc = wa->GetAccess();
  for (int y = 0; y < h; ++y) {
    BYTE *row = acc->GetWriteRow(y);
    // For the 10 x 6 picture the largest values are 9 * 20 + 5 = 185 and 5 * 30 = 150, so no value
    // wraps in a BYTE. R alone tells the column and G alone the row, which makes a wrong flip or
    // turn show up.
    for (int x = 0; x < w; ++x) row[x * 3] = BYTE(x * 20 + y), row[x * 3 + 1] = BYTE(y * 30), row[x * 3 + 2] = BYTE(200 - x);
  }
  // The caller holds this reference and must release it, as SetUp does once the layer has been
  // built on it.
  return wa;
}

// Copies the part as tightly packed rows, three bytes a pixel, so that two pictures compare
// without any row padding. Right and bottom are exclusive: RECT{0, 1, 4, 5} gives rows 1 to 4 of
// 12 bytes each, 48 bytes in all.
std::vector<BYTE> XfRows(ZkWA2000::WA *wa, RECT part) {
  std::vector<BYTE> out;
  auto acc = wa->GetReadAccess();
  for (int y = part.top; y < part.bottom; ++y) {
    const BYTE *row = acc->GetReadRow(y);
    out.insert(out.end(), row + part.left * 3, row + part.right * 3);
  }
  return out;
}

// numpy's flip or turn of the picture part (rows bottom first); width and height of the result.
std::vector<BYTE> XfNumpy(const std::vector<BYTE> &rows, int w, int h, int op, int *ow, int *oh) {
  char in[] = "/tmp/lvxf_inXXXXXX";
  // mkstemp replaces the X's in place, so the name must be a writable array. Only the unique name
  // is wanted: the descriptor is closed and the file opened again as a stream.
  int fd = mkstemp(in);
  if (fd < 0) return {};
  close(fd);
  const std::string outName = std::string(in) + ".out";
  {
    // The enclosing block ends the stream's life, so all data is written out before the script
    // opens the file.
    std::ofstream f(in, std::ios::binary);
    // The input starts with three 32-bit integers (width, height, operation) and the pixels
    // follow. The answer starts with two, the width and height of the result, which a quarter turn
    // swaps.
    int32_t head[3] = {w, h, op};
    f.write(reinterpret_cast<const char *>(head), sizeof head);
    f.write(reinterpret_cast<const char *>(rows.data()), std::streamsize(rows.size()));
  }
  const std::string cmd = "/usr/bin/python3 " + XfProgramDir() + "/partxform_ref.py " + in + " " + outName;
  std::vector<BYTE> out;
  // When the script fails, the result stays empty and the caller's width and height stay
  // untouched, so the comparison with real pixels fails visibly.
  if (std::system(cmd.c_str()) == 0) {
    std::ifstream f(outName, std::ios::binary);
    int32_t head[2] = {0, 0};
    f.read(reinterpret_cast<char *>(head), sizeof head);
    *ow = head[0], *oh = head[1];
    out.assign(std::istreambuf_iterator<char>(f), {});
  }
  // Both files go whether the script succeeded or not.
  std::remove(in);
  std::remove(outName.c_str());
  return out;
}

// Each test starts with a 40 x 30 image of two layers: the white one from OnCreateImage at index 0
// and "a" above it. The tests work through the active layer, and they fetch `layer` anew after an
// undo or a merge, since another object may then stand in its place.
struct XfDoc : ::testing::Test {
  FakeDocHost host;
  // The redraw object holds this log's address, so the log must outlive the document. TearDown
  // deletes the document before the fixture's members are destroyed.
  RedrawLog log;
  CLvex40Doc *doc = nullptr;
  CLayer *layer = nullptr;  // "a", 10 x 6 at (5, 4), the pattern

  void SetUp() override {
    doc = new CLvex40Doc;
    doc->SetRedraw(std::unique_ptr<CDocRedraw>(new FakeRedraw(&log)));
    ASSERT_EQ(doc->OnCreateImage(2, 40, 30, 72 | (72 << 16), RGB(255, 255, 255)), 1);
    host.active = doc;
    ZkWA2000::WA *wa = XfPattern(10, 6);
    layer = new CLayer(wa, POINT{5, 4}, FALSE, nullptr, 0);
    wa->Release();
    layer->SetName("a");
    ASSERT_EQ(doc->AddLayer(layer, FALSE), 1);
    // The stack keeps its own reference, so `layer` is from here on a borrowed pointer that no
    // test releases.
    layer->Release();
    host.sent.clear();
  }
  void TearDown() override {
    // The template procedure is set for the whole program; without this reset the fake one from
    // the edge test would stay in force for later tests.
    SetEdgeTemplateProc(nullptr);
    delete doc;
  }
  CLayersManager *Stack() { return doc->Layers(); }
  std::vector<BYTE> Pixels(CLayer *l) {
    ZkWA2000::WA *wa = l->GetImage();
    std::vector<BYTE> out = XfRows(wa, RECT{0, 0, wa->GetW(), wa->GetH()});
    wa->Release();
    return out;
  }
  // The caller owns the fragment and must give it up with DeleteFragment, also after handing it to
  // SetSelection.
  FRAGMENT *RectSelection(int x, int y, int w, int h) {
    LVRECT r = {x, y, w, h};
    return CreateRectFrg(&r, 0);
  }
};

// ---- flips and quarter turns of the whole layer and of a part, against numpy ----------------

TEST_F(XfDoc, FlipsAndTurnsOfTheWholeLayerMatchNumpy) {
  if (!XfHaveNumpy()) GTEST_SKIP() << "python3-numpy is not installed";
  // `op` is the operation number passed to the numpy script, the other fields drive the document.
  // A quarter turn keeps the centre: the 10 x 6 layer at (5, 4) has its centre at (10, 7), so the
  // 6 x 10 result spans x 7 to 13 and y 2 to 12.
  struct Case {
    const char *what;
    int op;
    bool flip;
    BOOL h, v;
    double angle;
    RECT rect;
    const char *step;
  } cases[] = {
      {"mirror left-right", 1, true, TRUE, FALSE, 0, {5, 4, 15, 10}, "Flip layer"},
      {"mirror top-bottom", 2, true, FALSE, TRUE, 0, {5, 4, 15, 10}, "Flip layer"},
      {"both", 3, true, TRUE, TRUE, 0, {5, 4, 15, 10}, "Flip layer"},
      {"quarter turn left", 4, false, 0, 0, 90, {7, 2, 13, 12}, "Rotate layer"},
      {"quarter turn right", 5, false, 0, 0, -90, {7, 2, 13, 12}, "Rotate layer"},
      {"half turn", 6, false, 0, 0, 180, {5, 4, 15, 10}, "Rotate layer"},
  };
  // Taken once for all cases, as each case ends with an undo that restores these pixels.
  const std::vector<BYTE> before = Pixels(layer);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const int count = Stack()->GetLayerCount(), steps = doc->Backups().UndoCount();
    ASSERT_EQ(c.flip ? doc->FlipLayer(nullptr, c.h, c.v) : doc->RotateLayer(nullptr, c.angle), 1);
    // the copy stands in the old layer's place: one layer as before, one step
    EXPECT_EQ(Stack()->GetLayerCount(), count);
    EXPECT_EQ(doc->Backups().UndoCount(), steps + 1);
    EXPECT_STREQ(doc->StepState().name, c.step);
    CLayer *now = doc->GetActiveLayer();
    ASSERT_NE(now, layer);
    EXPECT_STREQ(now->GetName(), "a");
    EXPECT_TRUE(SameRect(now->Rect(), c.rect));
    int w = 0, h = 0;
    std::vector<BYTE> expected = XfNumpy(before, 10, 6, c.op, &w, &h);
    EXPECT_EQ(Pixels(now), expected);
    // one undo brings the layer back
    ASSERT_EQ(doc->UndoRedo(FALSE), 1);
    EXPECT_EQ(Stack()->GetLayerCount(), count);
    ASSERT_NE(doc->GetActiveLayer(), nullptr);
    EXPECT_EQ(Pixels(doc->GetActiveLayer()), before);
    // The undo need not bring back the same object, so the pointer is fetched again for the next
    // case.
    layer = doc->GetActiveLayer();
  }
}

TEST_F(XfDoc, FlipAndTurnOfASelectedPartMatchNumpyAndTheSelectionFollows) {
  if (!XfHaveNumpy()) GTEST_SKIP() << "python3-numpy is not installed";
  // the left 4 x 4 of the layer (image x 5..9, y 5..9)
  ZkWA2000::WA *source = layer->GetImage();
  // The selection's corner (5, 5) in the image is (0, 1) in the layer, whose own corner is at (5,
  // 4). The part is square, so its bounds stay the same even after the quarter turn.
  const std::vector<BYTE> part = XfRows(source, RECT{0, 1, 4, 5});
  source->Release();
  struct Case {
    int op;
    bool flip;
    double angle;
  } cases[] = {{1, true, 0}, {4, false, 90}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.op);
    FRAGMENT *sel = RectSelection(5, 5, 4, 4);
    doc->SetSelection(sel, FALSE);
    // This gives up only the test's hold on the fragment; the document's selection lives on and is
    // used by the next command.
    DeleteFragment(sel);
    const int count = Stack()->GetLayerCount();
    // No fragment is passed, so the document's own selection decides the part. In the whole-layer
    // test the same null argument meets a document without a selection.
    ASSERT_EQ(c.flip ? doc->FlipLayer(nullptr, TRUE, FALSE) : doc->RotateLayer(nullptr, c.angle), 1);
    // the source stays; the part comes on top under a new name
    EXPECT_EQ(Stack()->GetLayerCount(), count + 1);
    EXPECT_TRUE(layer->IsVisible());
    CLayer *top = doc->GetActiveLayer();
    EXPECT_STRNE(top->GetName(), "a");
    EXPECT_TRUE(SameRect(top->Rect(), RECT{5, 5, 9, 9}));
    int w = 0, h = 0;
    EXPECT_EQ(Pixels(top), XfNumpy(part, 4, 4, c.op, &w, &h));
    FRAGMENT *now = doc->GetSelection();
    ASSERT_NE(now, nullptr);
    LVRECT b;
    ASSERT_TRUE(GetFragmentBoundRect(now, &b));
    EXPECT_EQ(b.x, 5);
    EXPECT_EQ(b.y, 5);
    EXPECT_EQ(b.width, 4);
    EXPECT_EQ(b.height, 4);
    DeleteFragment(now);
    ASSERT_EQ(doc->UndoRedo(FALSE), 1);
    EXPECT_EQ(Stack()->GetLayerCount(), count);
    layer = doc->GetActiveLayer();
  }
}

TEST_F(XfDoc, ASelectionOverNoPixelOfTheLayerRefusesWithoutAStep) {
  ASSERT_EQ(layer->AddMask(FALSE), 0);  // nothing of the layer shows
  // The rectangle lies well inside the layer's bounds (x 5 to 15, y 4 to 10), so the refusal comes
  // from the mask hiding the pixels and not from a selection beside the layer.
  FRAGMENT *sel = RectSelection(6, 5, 3, 3);
  const int steps = doc->Backups().UndoCount();
  EXPECT_EQ(doc->FlipLayer(sel, TRUE, FALSE), 0);
  EXPECT_EQ(doc->TransformLayerCmd(sel, 2, 10, 0, 0, 0, 0, 0, nullptr, 0, 0.0), 0);
  EXPECT_EQ(doc->Backups().UndoCount(), steps);
  ASSERT_FALSE(host.boxes.empty());
  EXPECT_EQ(host.boxes.back(), "Could not transform the selected pixels because the selected area is empty.");
  DeleteFragment(sel);
}

// ---- numeric transform -----------------------------------------------------------------------

TEST_F(XfDoc, NumericTransformMovesAndMirrorsAsOneStep) {
  if (!XfHaveNumpy()) GTEST_SKIP() << "python3-numpy is not installed";
  // In the calls to TransformLayerCmd the second argument chooses the move: 2 shifts by the next
  // two numbers, 1 puts the corner at them, 0 leaves the place. A fifth argument of 1 sets the
  // width and height that follow it, and a tenth of 1 turns by the angle at the end.
  const std::vector<BYTE> before = Pixels(layer);
  const int count = Stack()->GetLayerCount(), steps = doc->Backups().UndoCount();
  // nothing asked: done, nothing changed
  EXPECT_EQ(doc->TransformLayerCmd(nullptr, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0.0), 1);
  EXPECT_EQ(doc->Backups().UndoCount(), steps);
  // moved ten to the right as a new top layer; the old one gone
  ASSERT_EQ(doc->TransformLayerCmd(nullptr, 2, 10, 0, 0, 0, 0, 0, nullptr, 0, 0.0), 1);
  EXPECT_EQ(Stack()->GetLayerCount(), count);
  EXPECT_EQ(doc->Backups().UndoCount(), steps + 1);
  EXPECT_STREQ(doc->StepState().name, "Layer transformation");
  EXPECT_TRUE(SameRect(doc->GetActiveLayer()->Rect(), RECT{15, 4, 25, 10}));
  EXPECT_EQ(Pixels(doc->GetActiveLayer()), before);
  ASSERT_EQ(doc->UndoRedo(FALSE), 1);
  EXPECT_TRUE(SameRect(doc->GetActiveLayer()->Rect(), RECT{5, 4, 15, 10}));
  // a negative width mirrors and keeps the centre
  ASSERT_EQ(doc->TransformLayerCmd(nullptr, 0, 0, 0, 1, -10, 6, 0, nullptr, 0, 0.0), 1);
  // The size asked for, 10 x 6, is the layer's own apart from the sign, so the bounds stay and
  // only the pixels are mirrored.
  EXPECT_TRUE(SameRect(doc->GetActiveLayer()->Rect(), RECT{5, 4, 15, 10}));
  int w = 0, h = 0;
  EXPECT_EQ(Pixels(doc->GetActiveLayer()), XfNumpy(before, 10, 6, 1, &w, &h));
  // scaled to 4 x 2 about the centre
  ASSERT_EQ(doc->TransformLayerCmd(nullptr, 0, 0, 0, 1, 4, 2, 0, nullptr, 0, 0.0), 1);
  // This works on the mirrored layer, which was not undone but has the same centre (10, 7): 10 - 2
  // = 8 to 12 across and 7 - 1 = 6 to 8 down the y axis.
  EXPECT_TRUE(SameRect(doc->GetActiveLayer()->Rect(), RECT{8, 6, 12, 8}));
  // sizes the dialogs refuse never reach the engine
  EXPECT_EQ(doc->TransformLayerCmd(nullptr, 0, 0, 0, 1, 0, 5, 0, nullptr, 0, 0.0), 0);
  EXPECT_EQ(doc->TransformLayerCmd(nullptr, 0, 0, 0, 1, 40000, 5, 0, nullptr, 0, 0.0), 0);
  // NaN compares false with every number, so a check for "too small or too large" would let it
  // pass; the angle needs a test of its own.
  EXPECT_EQ(doc->TransformLayerCmd(nullptr, 0, 0, 0, 0, 0, 0, 0, nullptr, 1, std::nan("")), 0);
}

TEST_F(XfDoc, NumericTransformOfAPartPlacesItAndTheSelection) {
  FRAGMENT *sel = RectSelection(5, 5, 4, 4);
  const int count = Stack()->GetLayerCount();
  // Move kind 1 is absolute: the part's corner goes to (20, 15) wherever it was, giving x 20 to 24
  // and y 15 to 19. The selection must land on the same rectangle.
  ASSERT_EQ(doc->TransformLayerCmd(sel, 1, 20, 15, 0, 0, 0, 0, nullptr, 0, 0.0), 1);
  DeleteFragment(sel);
  EXPECT_EQ(Stack()->GetLayerCount(), count + 1);  // the source layer stays
  EXPECT_TRUE(layer->IsVisible());
  EXPECT_TRUE(SameRect(doc->GetActiveLayer()->Rect(), RECT{20, 15, 24, 19}));
  FRAGMENT *now = doc->GetSelection();
  ASSERT_NE(now, nullptr);
  LVRECT b;
  ASSERT_TRUE(GetFragmentBoundRect(now, &b));
  EXPECT_EQ(b.x, 20);
  EXPECT_EQ(b.y, 15);
  EXPECT_EQ(b.width, 4);
  EXPECT_EQ(b.height, 4);
  DeleteFragment(now);
  // a quarter turn of the part about its centre
  sel = RectSelection(20, 15, 4, 2);
  // The moved part is now the active layer, and this selection covers 4 x 2 pixels inside it.
  // Turned by 90 degrees it must be 2 wide and 4 high.
  ASSERT_EQ(doc->TransformLayerCmd(sel, 0, 0, 0, 0, 0, 0, 0, nullptr, 1, 90.0), 1);
  DeleteFragment(sel);
  EXPECT_EQ(doc->GetActiveLayer()->Rect().right - doc->GetActiveLayer()->Rect().left, 2);
  EXPECT_EQ(doc->GetActiveLayer()->Rect().bottom - doc->GetActiveLayer()->Rect().top, 4);
}

// A layer under another keeps its place: the transformed layer goes just above the one it came
// from (which the whole-layer transform replaces), not on top of the stack.
TEST_F(XfDoc, TheTransformedLayerTakesThePlaceOfItsSource) {
  ZkWA2000::WA *wa = XfPattern(4, 4);
  CLayer *top = new CLayer(wa, POINT{0, 0}, FALSE, nullptr, 0);
  wa->Release();
  top->SetName("top");
  ASSERT_EQ(doc->AddLayer(top, FALSE), 1);
  top->Release();
  // Adding a layer makes it the active one, so "a" has to be made active again, or the transform
  // would take "top".
  doc->SetActiveLayer(layer, FALSE, FALSE);
  // The stack now holds three layers: the background at 0, "a" at 1 and "top" at 2.
  const int count = Stack()->GetLayerCount(), at = Stack()->GetLayerIndex(layer);
  ASSERT_EQ(doc->TransformLayerCmd(nullptr, 2, 10, 0, 0, 0, 0, 0, nullptr, 0, 0.0), 1);
  ASSERT_EQ(Stack()->GetLayerCount(), count);
  CLayer *moved = doc->GetActiveLayer();
  EXPECT_EQ(Stack()->GetLayerIndex(moved), at);
  EXPECT_EQ(Stack()->GetLayerIndex(top), count - 1);
  EXPECT_TRUE(SameRect(moved->Rect(), RECT{15, 4, 25, 10}));
  // a part: a new layer right above its source, the one on top stays there
  FRAGMENT *sel = RectSelection(16, 5, 4, 4);
  ASSERT_EQ(doc->TransformLayerCmd(sel, 2, 0, 3, 0, 0, 0, 0, nullptr, 0, 0.0), 1);
  DeleteFragment(sel);
  ASSERT_EQ(Stack()->GetLayerCount(), count + 1);
  EXPECT_EQ(Stack()->GetLayerIndex(doc->GetActiveLayer()), at + 1);
  EXPECT_EQ(Stack()->GetLayerIndex(moved), at);
  // The new part took index 2, which pushes "top" up from 2 to 3, the old layer count.
  EXPECT_EQ(Stack()->GetLayerIndex(top), count);
}

// ---- drop shadow -------------------------------------------------------------------------------

TEST(DropShadow, CornerForEachQuarterIsExact) {
  // Angle 0 moves the corner along +y and 90 along +x, so the offset is (distance * sin, distance
  // * cos). At 45 degrees 10 * 0.707 gives 7, hence (107, 57). The quarters must be exact although
  // the floating-point sine of 360 degrees is a tiny negative number: rounding that offset down
  // would give 99 in place of 100.
  const RECT r = {100, 50, 120, 60};
  struct {
    int angle;
    POINT at;
  } cases[] = {{0, {100, 60}}, {90, {110, 50}}, {180, {100, 40}}, {270, {90, 50}}, {360, {100, 60}},
               {45, {107, 57}}, {-90, {90, 50}}};
  for (auto &c : cases) {
    SCOPED_TRACE(c.angle);
    POINT p = ShadowCorner(r, c.angle, 10);
    EXPECT_EQ(p.x, c.at.x);
    EXPECT_EQ(p.y, c.at.y);
  }
}

TEST_F(XfDoc, DropShadowGoesBelowTheLayerAsOneStep) {
  DROPSHADOW d;
  d.angle = 270, d.distance = 10, d.opacity = 40, d.colour = 0x0000FF;  // red
  const int count = Stack()->GetLayerCount(), steps = doc->Backups().UndoCount();
  ASSERT_EQ(doc->DropShadowCmd(d), 1);
  EXPECT_EQ(Stack()->GetLayerCount(), count + 1);
  EXPECT_EQ(doc->Backups().UndoCount(), steps + 1);
  EXPECT_STREQ(doc->StepState().name, "Drop shadow");
  EXPECT_EQ(doc->GetActiveLayer(), layer);
  CLayer *shadow = Stack()->GetLayerBelow(layer);
  ASSERT_NE(shadow, nullptr);
  EXPECT_STREQ(shadow->GetName(), "a shadow");
  // The shadow's rectangle may reach outside the image: 5 - 10 = -5 is kept, not cut at 0.
  EXPECT_TRUE(SameRect(shadow->Rect(), RECT{-5, 4, 5, 10}));  // exactly ten to the left
  EXPECT_EQ(shadow->GetOptions().opacity, 40);
  ZkWA2000::WA *img = shadow->GetImage();
  const BYTE *px = img->GetReadAccess()->GetReadRow(0);
  // Pixels are stored blue, green, red, while a COLORREF has red in its lowest byte, so colour
  // 0x0000FF shows up in the third byte.
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(px[1], 0);
  EXPECT_EQ(px[2], 255);
  img->Release();
  // a second shadow gets a name of its own
  ASSERT_EQ(doc->DropShadowCmd(d), 1);
  EXPECT_STRNE(Stack()->GetLayerBelow(layer)->GetName(), "a shadow");
  // merged down: the shadow goes into the layer, one step
  const int layers = Stack()->GetLayerCount(), merged = doc->Backups().UndoCount();
  d.mergeDown = 1;
  ASSERT_EQ(layer->AddMask(TRUE), 0);  // a layer with a mask is not locked
  ASSERT_FALSE(layer->GetTransparencyLock());
  ASSERT_EQ(doc->DropShadowCmd(d), 1);
  // The shadow is merged into the layer at once, so the stack does not grow, unlike in the two
  // calls before.
  EXPECT_EQ(Stack()->GetLayerCount(), layers);
  EXPECT_EQ(doc->Backups().UndoCount(), merged + 1);
  EXPECT_EQ(doc->GetActiveLayer()->Rect().left, -5);  // the merged layer spans the shadow
  layer = doc->GetActiveLayer();
  // merging onto a locked layer is refused without a step
  layer->SetTransparencyLock(TRUE);
  d.mergeDown = 1;
  const int now = doc->Backups().UndoCount();
  EXPECT_EQ(doc->DropShadowCmd(d), 0);
  EXPECT_EQ(doc->Backups().UndoCount(), now);
}

TEST_F(XfDoc, ShadowWithoutSoftnessIsCutToTheVisiblePixels) {
  ASSERT_EQ(layer->AddMask(FALSE), 0);
  ZkWA2000::WA *mask = layer->GetMask();
  {
    // The block ends the write access before the mask is released. Only columns 3 and 4 of rows 2
    // and 3 become visible.
    auto acc = mask->GetAccess();
    for (int y = 2; y < 4; ++y) acc->GetWriteRow(y)[3] = acc->GetWriteRow(y)[4] = 200;
  }
  mask->Release();
  CLayer *shadow = doc->MakeShadowLayer(layer, 0, 75, 90, 10, 0);
  ASSERT_NE(shadow, nullptr);
  // The visible 2 x 2 pixels lie at x 8 to 10, y 6 to 8 in the image; angle 90 and distance 10
  // move them to x 18 to 20. Bounds taken from the whole layer would start at 15.
  EXPECT_TRUE(SameRect(shadow->Rect(), RECT{18, 6, 20, 8}));
  shadow->Release();
}

// ---- edges ---------------------------------------------------------------------------------------

TEST(EdgeLight, EachLightThrowsTheShadowAwayFromItself) {
  // Rows count from the bottom, so a negative y offset moves the shadow down: light 1 throws it
  // right and down, as from the upper left. Values outside 1 to 4 give no offset.
  struct {
    int light;
    POINT off;
  } cases[] = {{0, {0, 0}}, {1, {3, -3}}, {2, {-3, -3}}, {3, {3, 3}}, {4, {-3, 3}}, {5, {0, 0}}, {-1, {0, 0}}};
  for (auto &c : cases) {
    SCOPED_TRACE(c.light);
    POINT p = EdgeLightOffset(c.light);
    EXPECT_EQ(p.x, c.off.x);
    EXPECT_EQ(p.y, c.off.y);
  }
}

UINT g_xfTemplateSeen = 0;
// Takes the place of the real edge template: it notes the id it was asked for and changes the mask
// in a way the test can recognise, one byte a pixel. The answer 1 reports success.
int XfHalfTemplate(ZkWA2000::WA *mask, UINT id) {
  g_xfTemplateSeen = id;
  auto acc = mask->GetAccess();
  for (int y = 0; y < mask->GetH(); ++y) acc->GetWriteRow(y)[0] = 0;  // the left column cut off
  return 1;
}

TEST_F(XfDoc, EdgesCutTheMaskAndAddTheShadowCopyForEachLight) {
  SetEdgeTemplateProc(XfHalfTemplate);
  for (int light = 1; light <= 4; ++light) {
    SCOPED_TRACE(light);
    const int steps = doc->Backups().UndoCount();
    // Each pass uses another id, so one left over from the pass before cannot satisfy the check
    // below.
    ASSERT_EQ(doc->ShadowEdgeCmd(700 + light, light), 1);
    EXPECT_EQ(g_xfTemplateSeen, UINT(700 + light));
    EXPECT_EQ(doc->Backups().UndoCount(), steps + 1);
    EXPECT_STREQ(doc->StepState().name, "Edge");
    ASSERT_TRUE(layer->HasMask());
    ZkWA2000::WA *m = layer->GetMask();
    EXPECT_EQ(m->GetReadAccess()->GetReadRow(0)[0], 0);
    EXPECT_EQ(m->GetReadAccess()->GetReadRow(0)[1], 255);
    m->Release();
    CLayer *shadow = Stack()->GetLayerBelow(layer);
    ASSERT_NE(shadow, nullptr);
    // rfind with position 0 is a test for the beginning only, so whatever follows "Shadow" in the
    // name is accepted.
    EXPECT_EQ(std::string(shadow->GetName()).rfind("Shadow", 0), 0u);
    EXPECT_EQ(shadow->GetOptions().opacity, 50);
    const POINT off = EdgeLightOffset(light);
    // For light 1 the offset (3, -3) turns the layer's rectangle into x 8 to 18, y 1 to 7.
    EXPECT_TRUE(SameRect(shadow->Rect(), RECT{5 + off.x, 4 + off.y, 15 + off.x, 10 + off.y}));
    // One undo takes back both the mask and the shadow layer, so the next light starts from the
    // plain layer.
    ASSERT_EQ(doc->UndoRedo(FALSE), 1);
    layer = doc->GetActiveLayer();
  }
}

// ---- composite into a bitmap ---------------------------------------------------------------------

std::vector<COLORREF> XfBitmapPixels(HBITMAP bm, int w, int h) {
  // GetPixel counts rows from the top, so the result starts with the top row, the reverse of a
  // work area's order.
  std::vector<COLORREF> out;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out.push_back(GetPixel(dc, x, y));
  // The bitmap must leave the device context again: GDI does not delete a bitmap that is still
  // selected, and the test deletes it later.
  SelectObject(dc, old);
  DeleteDC(dc);
  return out;
}

TEST(DocBitmap, CompositeFillsBitmapsOfEverySize) {
  FakeDocHost host;
  RedrawLog log;
  CLvex40Doc doc;
  doc.SetRedraw(std::unique_ptr<CDocRedraw>(new FakeRedraw(&log)));
  // The bitmaps take their colour format from the screen. A fresh memory device context would give
  // monochrome ones, which could not show red and blue.
  HDC screen = GetDC(nullptr);
  HBITMAP one = CreateCompatibleBitmap(screen, 1, 1);
  // no layers: nothing drawn, the bitmap unchanged
  EXPECT_EQ(doc.DrawCompositeToBitmap(one), 0);
  ASSERT_EQ(doc.OnCreateImage(2, 20, 10, 72 | (72 << 16), RGB(0, 0, 255)), 1);
  // the upper half red (image rows 5..9 count from the bottom)
  CLayer *red = SolidLayer(16, 0, 5, 20, 5, 0);
  {
    ZkWA2000::WA *wa = red->GetImage();
    auto acc = wa->GetAccess();
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 20; ++x) acc->GetWriteRow(y)[x * 3 + 2] = 255;
    wa->Release();
  }
  ASSERT_EQ(doc.AddLayer(red, FALSE), 1);
  red->Release();
  doc.InvalidateImageRect(nullptr, FALSE, TRUE);  // composed at once
  ASSERT_EQ(doc.DrawCompositeToBitmap(one), 1);
  const COLORREF p = XfBitmapPixels(one, 1, 1)[0];
  // One pixel stands for the whole picture, so the stretch may take it from either half; anything
  // but pure red or blue would be wrong.
  EXPECT_TRUE(p == RGB(255, 0, 0) || p == RGB(0, 0, 255)) << std::hex << p;
  // a tall bitmap: stretched, the red half on top
  HBITMAP tall = CreateCompatibleBitmap(screen, 3, 8);
  ASSERT_EQ(doc.DrawCompositeToBitmap(tall), 1);
  std::vector<COLORREF> px = XfBitmapPixels(tall, 3, 8);
  for (int x = 0; x < 3; ++x) {
    EXPECT_EQ(px[size_t(x)], RGB(255, 0, 0));
    // Index 7 * 3 + x is the last of the eight rows, which lies in the blue lower half.
    EXPECT_EQ(px[size_t(7 * 3 + x)], RGB(0, 0, 255));
  }
  DeleteObject(one);
  DeleteObject(tall);
  ReleaseDC(nullptr, screen);
}

}  // namespace

namespace {
DROPSHADOW g_xfChoice;
int g_xfAnswer = IDOK;
// Plays the user in the dialog. It fills in the choice even when the answer is IDCANCEL, so the
// command has to go by the answer and not by changed values.
int XfShadowDialog(CLvex40Doc *, DROPSHADOW *d) {
  *d = g_xfChoice;
  return g_xfAnswer;
}
}  // namespace

TEST_F(XfDoc, TheDropShadowCommandRecordsItsStatementAndOneStep) {
  SetDropShadowDialogProc(XfShadowDialog);
  SetMacroRecording(TRUE);
  // The recorded statements are shared by the whole program, so what earlier tests left must go
  // before the exact comparison below.
  RecordedStatements().clear();
  const int steps = doc->Backups().UndoCount();
  g_xfAnswer = IDCANCEL;
  EXPECT_EQ(DropShadowCommand(doc), 0);
  EXPECT_EQ(doc->Backups().UndoCount(), steps);
  g_xfAnswer = IDOK;
  g_xfChoice = DROPSHADOW{};
  g_xfChoice.angle = 270, g_xfChoice.distance = 10, g_xfChoice.opacity = 40, g_xfChoice.colour = 0x0000FF;
  ASSERT_EQ(DropShadowCommand(doc), 1);
  EXPECT_EQ(doc->Backups().UndoCount(), steps + 1);
  EXPECT_STREQ(doc->StepState().name, "Drop shadow");
  // Exactly two statements: the cancelled call recorded none. The first names the active layer by
  // its index, 1, and the colour is written out as red, green, blue.
  EXPECT_EQ(RecordedStatements(),
            (std::vector<std::string>{"SetActiveLayer(1);", "LayerDropShadow(270,10,0,40,0,0,{255,0,0});"}));
  // merging onto a locked layer: the message, no step
  g_xfChoice.mergeDown = 1;
  const int now = doc->Backups().UndoCount();
  // Nothing in this test sets the lock: the fixture's layer has it from the start, and the refusal
  // below depends on it.
  ASSERT_TRUE(doc->GetActiveLayer()->GetTransparencyLock());
  EXPECT_EQ(DropShadowCommand(doc), 0);
  EXPECT_EQ(doc->Backups().UndoCount(), now);
  ASSERT_FALSE(host.boxes.empty());
  EXPECT_EQ(host.boxes.back(), "Layer transparency is locked. Unlock it to perform this action!");
  SetMacroRecording(FALSE);
  SetDropShadowDialogProc(nullptr);
}
