// The layer stack: list and order edge cases, the active layer, composition, flattening and
// merging.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fraglib.h>

#include "layermgr.h"

using ZkWA2000::WA;

namespace {

// Reads one channel of one pixel whatever the image type, so the tests needn't know the row
// layout. Coverage and mask images are read through channel 0.
unsigned StackPixel(WA *wa, int x, int y, int k = 0) {
  WAPIX px(wa, 0);
  unsigned short v[3] = {};
  px.GetPixel(x, y, &v[0], &v[1], &v[2]);
  return v[k];
}

// Makes a layer of one colour whose picture fills rc, placed at rc's corner in image coordinates.
// The values are in the depth of the type, so type 64 needs 16-bit ones. The caller owns the
// returned reference and must release it, also after adding the layer to a stack.
CLayer *Solid(int type, RECT rc, unsigned v0, unsigned v1 = 0, unsigned v2 = 0, const char *name = "") {
  WA *wa = NewWA(type, rc.right - rc.left, rc.bottom - rc.top, nullptr);
  WAPIX px(wa, 1);
  for (int y = 0; y < rc.bottom - rc.top; ++y)
    for (int x = 0; x < rc.right - rc.left; ++x) px.SetPixel(x, y, (unsigned short)v0, (unsigned short)v1, (unsigned short)v2);
  CLayer *l = new CLayer(wa, POINT{rc.left, rc.top}, FALSE, nullptr, 0);
  l->SetName(name);
  // Gives up only the reference from NewWA; the layer goes on using its picture.
  wa->Release();
  return l;
}

// A stack of 24-bit layers named A, B, C bottom to top, A active.
CLayersManager *ThreeLayers(CLayer **out) {
  // The resolution packs two 16-bit values into one DWORD. The final TRUE starts the stack without
  // a layer, so the three added here are the only ones.
  CLayersManager *m = new CLayersManager(16, nullptr, 8, 4, 96 | (96 << 16), RGB(1, 2, 3), TRUE);
  const char *names[] = {"A", "B", "C"};
  for (int i = 0; i < 3; ++i) {
    CLayer *l = Solid(16, RECT{0, 0, 8, 4}, 10u * unsigned(i + 1), 0, 0, names[i]);
    EXPECT_EQ(m->AddLayer(l), 0);
    // These pointers are borrowed: after the Release below the stack keeps the layer alive, so an
    // entry is good only until its layer is deleted or the stack released.
    if (out) out[i] = l;
    l->Release();
  }
  m->SetActiveLayerAt(0);
  return m;
}

// Writes the names bottom to top with ^ behind a grouped layer, the same notation the move cases
// use for their start and result.
std::string Order(CLayersManager *m) {
  std::string s;
  for (int i = 0; i < m->GetLayerCount(); ++i) {
    s += static_cast<const char *>(m->GetLayerAt(i)->GetName());
    if (m->GetLayerAt(i)->Clipping()) s += "^";
  }
  return s;
}

}  // namespace

TEST(LayerStack, Construction) {
  // A width of zero is refused by an exception, as a constructor has no result code to return.
  EXPECT_THROW(CLayersManager(16, nullptr, 0, 100, 0, 0, FALSE), layer_err_params);
  CLayersManager empty(16, nullptr, 100, 100, 300 | (300 << 16), 0, TRUE);
  EXPECT_EQ(empty.GetLayerCount(), 0);
  // A stack created without a layer reports 96 by 96 although 300 was asked for; the one below,
  // created with a layer, gives its picture the requested 300.
  EXPECT_EQ(empty.Resolution(), DWORD(96 | (96 << 16)));
  CLayersManager img(16, nullptr, 5, 3, 300 | (300 << 16), RGB(200, 100, 50), FALSE);
  ASSERT_EQ(img.GetLayerCount(), 1);
  // The layer made by the constructor is filled with the given colour and locked in place, and a
  // stack holding just it counts as flat.
  EXPECT_TRUE(img.GetActiveLayer()->PositionLock());
  EXPECT_TRUE(img.IsFlat());
  WA *wa = img.GetActiveLayerWA(nullptr);
  EXPECT_EQ(StackPixel(wa, 4, 2, 0), 200u);
  EXPECT_EQ(StackPixel(wa, 4, 2, 2), 50u);
  EXPECT_EQ(wa->GetXRes(), 300);
  wa->Release();
  // The casts choose between the constructors, since a bare nullptr would fit more than one. Each
  // of the two refuses null with its own exception type.
  EXPECT_THROW(CLayersManager(nullptr, static_cast<WA *>(nullptr)), layer_err_params);
  EXPECT_THROW(CLayersManager(nullptr, static_cast<CLayer *>(nullptr)), layer_bad_layer);

  CLayer *moved = Solid(8, RECT{3, 4, 7, 6}, 9);
  CLayersManager one(nullptr, moved);
  // The image takes its size from the layer's rectangle, 7 - 3 = 4 wide, and the layer itself is
  // moved to the corner. The stack holds this very object, so the change shows through the
  // caller's pointer.
  EXPECT_EQ(one.Width(), 4);
  EXPECT_EQ(moved->Rect().left, 0);
  EXPECT_EQ(one.GetActiveLayer(), moved);
  moved->Release();
}

TEST(LayerStack, DeleteAndActive) {
  CLayer *L[3];
  CLayersManager *m = ThreeLayers(L);
  // A second stack with the same names: its layers must be told apart by pointer, not by name.
  CLayersManager *other = ThreeLayers(nullptr);
  EXPECT_EQ(m->DeleteLayer(nullptr), LAYER_ERR_NOLAYER);
  EXPECT_EQ(m->DeleteLayer(other->GetLayerAt(1)), LAYER_ERR_NOTINLIST);
  EXPECT_EQ(m->SetActiveLayer(other->GetLayerAt(0)), LAYER_ERR_NOLAYER);
  EXPECT_EQ(m->SetActiveLayerAt(7), LAYER_ERR_NOPOSITION);
  // L[0] is active already, so setting it again must neither gain nor lose a reference. An
  // unbalanced count would free the layer too early or keep it forever.
  long before = L[0]->RefCount();
  EXPECT_EQ(m->SetActiveLayer(L[0]), 0);
  EXPECT_EQ(L[0]->RefCount(), before);
  // The active bottom layer: the new bottom becomes active.
  EXPECT_EQ(m->DeleteLayer(L[0]), 0);
  EXPECT_EQ(m->GetActiveLayer(), L[1]);
  EXPECT_EQ(Order(m), "BC");
  // A layer that is not active: the active one stays.
  EXPECT_EQ(m->DeleteLayer(L[2]), 0);
  EXPECT_EQ(m->GetActiveLayer(), L[1]);
  // B is the last layer left, and a stack that has layers refuses to give up its last one.
  EXPECT_EQ(m->DeleteLayer(L[1]), LAYER_ERR_ONLYLAYER);
  m->Release();

  // Fills L anew, because the entries from the first stack are no longer valid.
  m = ThreeLayers(L);
  m->SetActiveLayer(L[1]);
  EXPECT_EQ(m->DeleteLayer(L[1]), 0);  // the active middle layer: the one below
  EXPECT_EQ(m->GetActiveLayer(), L[0]);
  m->Release();
  other->Release();
}

TEST(LayerStack, AddingRefusedLayers) {
  // A paletted stack with a layer refuses more and says so; nothing is activated.
  WA *pal = NewWA(4, 4, 4, nullptr);
  CLayersManager p(nullptr, pal);
  CLayer *first = p.GetActiveLayer();
  CLayer *grey = Solid(8, RECT{0, 0, 4, 4}, 1);
  EXPECT_EQ(p.AddLayer(grey), LAYER_ERR_PALETTED);
  WA *g = grey->GetImage();
  // The image route has to refuse just like the layer route, even when asked to activate the new
  // layer.
  EXPECT_EQ(p.AddLayerFromWA(g, POINT{0, 0}, TRUE), LAYER_ERR_PALETTED);
  EXPECT_EQ(p.GetLayerCount(), 1);
  EXPECT_EQ(p.GetActiveLayer(), first);
  g->Release();
  grey->Release();
  pal->Release();
  // A grey layer joins a colour stack converted to its pixel type.
  CLayersManager c(16, nullptr, 4, 4, 0, 0, TRUE);
  CLayer *g2 = Solid(8, RECT{0, 0, 4, 4}, 1), *g3 = Solid(8, RECT{0, 0, 4, 4}, 200);
  EXPECT_EQ(c.AddLayer(g2), 0);
  EXPECT_EQ(c.AddLayer(g3), 0);
  EXPECT_EQ(c.GetLayerCount(), 2);
  // The layer is converted in place, so the caller's own pointer now gives the new picture. Grey
  // 200 is spread over the three channels; channel 1 is read because a conversion that filled only
  // the first would pass on channel 0.
  WA *conv = g3->GetImage();
  EXPECT_EQ(conv->GetType(), 16);
  EXPECT_EQ(StackPixel(conv, 3, 3, 1), 200u);
  conv->Release();
  EXPECT_EQ(c.AddLayer(nullptr), LAYER_ERR_NOLAYER);
  EXPECT_EQ(c.AddLayerFromWA(nullptr, POINT{0, 0}, TRUE), LAYER_ERR_BAD);
  g2->Release();
  g3->Release();
}

TEST(LayerStack, OrderMovesAndGroups) {
  struct Case {
    const char *start;  // names bottom to top, ^ = grouped with the layer below
    char layer;
    int op;  // 0 front, 1 back, 2 forward, 3 backward
    // 0 when the layer moved, 1 when it was already at that end and the order stays as it was.
    int result;
    const char *after;
  } cases[] = {
      {"ABC^D", 'B', 0, 0, "ADBC^"},  {"ABC^D", 'B', 1, 0, "BC^AD"}, {"ABCD", 'A', 3, 1, "ABCD"},
      {"ABCD", 'D', 2, 1, "ABCD"},    {"ABCD", 'B', 2, 0, "ACBD"},   {"ABCD", 'C', 3, 0, "ACBD"},
      {"ABC^D^E", 'B', 3, 0, "BC^D^AE"}, {"ABC^", 'B', 2, 0, "ACB"},
  };
  // A base takes its group along: in "ABC^D" sending B to the front carries C over D and gives
  // "ADBC^". Moving B back in "ABC^D^E" carries C and D past A in one step. Moving B forward in
  // "ABC^" swaps it with its own member, which ends the group, hence "ACB" without a mark.
  for (auto &c : cases) {
    CLayersManager m(16, nullptr, 2, 2, 0, 0, TRUE);
    CLayer *target = nullptr;
    // A mark applies to the layer added last, so it must follow a letter. This relies on AddLayer
    // putting each new layer on top.
    for (const char *p = c.start; *p; ++p) {
      if (*p == '^') {
        m.GetLayerAt(m.GetLayerCount() - 1)->SetClipping(TRUE);
        continue;
      }
      char name[2] = {*p, 0};
      CLayer *l = Solid(16, RECT{0, 0, 2, 2}, 0, 0, 0, name);
      m.AddLayer(l);
      // Stays usable after the Release below because the stack holds the layer.
      if (*p == c.layer) target = l;
      l->Release();
    }
    int r = c.op == 0 ? m.BringLayerToFront(target)
          : c.op == 1 ? m.SendLayerToBack(target)
          : c.op == 2 ? m.BringLayerForward(target)
                      : m.SendLayerBackward(target);
    EXPECT_EQ(r, c.result) << c.start << " " << c.layer << " op " << c.op;
    EXPECT_EQ(Order(&m), c.after) << c.start << " " << c.layer << " op " << c.op;
  }
  // Ungrouping the middle member of a group of three.
  CLayersManager m(16, nullptr, 2, 2, 0, 0, TRUE);
  CLayer *mid = nullptr;
  for (const char *n : {"A", "B", "C", "D"}) {
    CLayer *l = Solid(16, RECT{0, 0, 2, 2}, 0, 0, 0, n);
    // B, C and D are all grouped, so A is the base of the whole run.
    if (n[0] != 'A') l->SetClipping(TRUE);
    if (n[0] == 'C') mid = l;
    m.AddLayer(l);
    l->Release();
  }
  // The search walks down past B, which is itself grouped, to A. A layer that is not grouped is
  // its own base.
  EXPECT_EQ(m.GetGroupBase(mid), m.GetLayerAt(0));
  EXPECT_EQ(m.GetGroupBase(m.GetLayerAt(0)), m.GetLayerAt(0));
  m.UngroupLayer(mid);
  // D leaves the group together with C. If D kept its mark it would now be grouped with C, which
  // it never was based on.
  EXPECT_EQ(Order(&m), "AB^CD");
}

TEST(LayerStack, AssignCopiesLayersNotGuides) {
  CLayersManager *m = ThreeLayers(nullptr);
  m->SetActiveLayerAt(2);
  // Both values differ from what a new stack has, so the checks below can tell a copied setting
  // from a default one.
  m->Guides().push_back(GuideInfo{64, 1});
  m->MaskOptions().opacity = 80;
  CLayersManager copy(m);
  EXPECT_EQ(Order(&copy), "ABC");
  EXPECT_EQ(copy.GetLayerIndex(copy.GetActiveLayer()), 2);
  EXPECT_TRUE(copy.Guides().empty());
  // 50 is the default; the 80 set on the source doesn't come along.
  EXPECT_EQ(copy.MaskOptions().opacity, 50);
  // Ids are carried over, so an id names a layer within one stack but doesn't tell a copy from its
  // source.
  EXPECT_EQ(copy.GetLayerAt(1)->UniqueId(), m->GetLayerAt(1)->UniqueId());
  CLayer *dup = m->DuplicateLayer(m->GetLayerAt(0));
  EXPECT_STREQ(dup->GetName(), "A copy");
  dup->Release();
  EXPECT_FALSE(m->IsFlat());
  m->Release();
}

TEST(LayerStack, ComposeRenderFlattenMerge) {
  CLayersManager m(16, nullptr, 4, 2, 0, 0, TRUE);
  RECT all{0, 0, 4, 2};
  for (int i = 0; i < 2; ++i) {
    CLayer *l = Solid(16, all, 200, 100, 50);
    l->AddMask(TRUE);
    // Half coverage on both layers makes every later value depend on how coverages are combined,
    // not just on the top layer.
    FillLayerMaskRect(l, &all, 128, 12);
    m.AddLayer(l);
    l->Release();
  }
  m.ComposeRect(&all);
  WA *cov = m.GetCompositeMaskWA();
  // The second layer covers part of what the first left open: 128 + 128 * 127 / 255 = 128 + 63 =
  // 191.
  EXPECT_EQ(StackPixel(cov, 1, 1), 191u);
  cov->Release();
  WA *pic = m.RenderRegion(TRUE, 0, 0, 255);
  // The composite is laid over the given background by its coverage: 200 * 191 / 255 = 149. In the
  // blue channel the background adds the remaining 64 parts of 255: (9550 + 16320) / 255 = 101.
  EXPECT_EQ(StackPixel(pic, 0, 0, 0), 200u * 191 / 255);
  EXPECT_EQ(StackPixel(pic, 0, 0, 2), (50u * 191 + 255 * 64) / 255);
  pic->Release();

  // Merging keeps the picture.
  WA *before = m.GetCompositeWA();
  // A true copy is needed because the stack hands out its own composite memory, which the next
  // ComposeRect writes over.
  WA *beforeCopy = NewWACopy(before);
  before->Release();
  EXPECT_EQ(m.MergeLayers(FALSE), 0);
  EXPECT_EQ(m.GetLayerCount(), 1);
  m.ComposeRect(&all);
  WA *after = m.GetCompositeWA();
  // The merged colours went through one more integer rounding, so they may be off by one. The
  // coverage is checked exactly below, since the merged layer has to keep its partial
  // transparency.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(int(StackPixel(after, 2, 1, k)), int(StackPixel(beforeCopy, 2, 1, k)), 1);
  cov = m.GetCompositeMaskWA();
  EXPECT_EQ(StackPixel(cov, 1, 1), 191u);
  cov->Release();
  after->Release();
  beforeCopy->Release();
  // With a single layer left there is nothing to merge, which is reported by a code of its own
  // instead of 0.
  EXPECT_EQ(m.MergeLayers(FALSE), LAYER_NOTHING);

  // One hidden layer: coverage 0, the plain background; flattening gives it as a layer.
  CLayersManager h(16, nullptr, 3, 3, 0, 0, TRUE);
  CLayer *hid = Solid(16, RECT{0, 0, 3, 3}, 9, 9, 9);
  hid->AddMask(TRUE);
  hid->SetVisible(FALSE);
  h.AddLayer(hid);
  hid->Release();
  RECT r3{0, 0, 3, 3};
  h.ComposeRect(&r3);
  pic = h.RenderRegion(TRUE, 10, 20, 30);
  EXPECT_EQ(StackPixel(pic, 1, 1, 0), 10u);
  EXPECT_EQ(StackPixel(pic, 1, 1, 2), 30u);
  pic->Release();
  // Flattening replaces the hidden layer by a visible one holding what RenderRegion showed, so the
  // background colour becomes real pixels.
  EXPECT_EQ(h.Flatten(10, 20, 30), 0);
  ASSERT_EQ(h.GetLayerCount(), 1);
  EXPECT_TRUE(h.GetActiveLayer()->IsVisible());
  WA *img = h.GetActiveLayerWA(nullptr);
  EXPECT_EQ(StackPixel(img, 2, 2, 1), 20u);
  img->Release();
}

// A layer whose picture changed type (converted on its way into the stack, or given a picture
// of the stack's type) takes that type and is composed.
TEST(LayerStack, RetypedLayersAreComposed) {
  RECT all{0, 0, 4, 2};
  struct { const char *how; int from; } cases[] = {{"converted", 8}, {"converted", 64}, {"set", 8}};
  for (auto c : cases) {
    CLayersManager m(16, nullptr, 4, 2, 0, 0, TRUE);
    CLayer *base = Solid(16, all, 10, 10, 10);
    ASSERT_EQ(m.AddLayer(base), 0);
    base->Release();
    CLayer *top;
    if (std::string(c.how) == "converted") {
      // 200 * 257 is 0xC8C8, the 16-bit value whose high byte is 200, so both source depths should
      // end up at 200. A grey layer uses the first value alone; the other two don't matter there.
      top = Solid(c.from, RECT{1, 0, 3, 2}, c.from == 64 ? 200u * 257 : 200u, 200u * 257, 200u * 257);
      EXPECT_EQ(top->PixelType(), c.from);
    } else {
      LAYEROPTIONS o;
      InitLayerOptions(&o);
      RECT r{1, 0, 3, 2};
      // Created grey and without a picture, so the type can only change through SetImage below.
      top = new CLayer(&r, &o, c.from, FALSE);
      WA *pic = NewWA(16, 2, 2, nullptr);
      WAPIX px(pic, 1);
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) px.SetPixel(x, y, 200, 200, 200);
      EXPECT_EQ(top->SetImage(pic), 0);
      pic->Release();
    }
    ASSERT_EQ(m.AddLayer(top), 0) << c.how << " " << c.from;
    // Checked apart from the pixels: the layer has to report the stack's type, not just hold a
    // picture of it.
    EXPECT_EQ(top->PixelType(), 16) << c.how << " " << c.from;
    top->Release();
    m.ComposeRect(&all);
    WA *comp = m.GetCompositeWA();
    ASSERT_NE(comp, nullptr);
    for (int k = 0; k < 3; ++k) {
      // The upper layer covers x 1 and 2 only, so x 0 must still show the base, and x 2 the 200 in
      // all three channels.
      EXPECT_EQ(StackPixel(comp, 0, 1, k), 10u) << c.how << " " << c.from;
      EXPECT_EQ(StackPixel(comp, 2, 1, k), 200u) << c.how << " " << c.from << " channel " << k;
    }
    comp->Release();
  }
}

TEST(LayerStack, MergeLayersWithHidden) {
  // Merging succeeds even with just one visible layer. Without discarding, the hidden layer stays
  // beside the result, which makes 2; with it only the result is left.
  for (BOOL discard : {FALSE, TRUE}) {
    CLayersManager m(16, nullptr, 2, 2, 0, 0, TRUE);
    CLayer *a = Solid(16, RECT{0, 0, 2, 2}, 1, 1, 1, "vis"), *b = Solid(16, RECT{0, 0, 2, 2}, 2, 2, 2, "hid");
    b->SetVisible(FALSE);
    m.AddLayer(a);
    m.AddLayer(b);
    m.SetActiveLayer(a);
    EXPECT_EQ(m.MergeLayers(discard), 0);
    EXPECT_EQ(m.GetLayerCount(), discard ? 1 : 2);
    a->Release();
    b->Release();
  }
  CLayersManager m(16, nullptr, 2, 2, 0, 0, TRUE);
  CLayer *x = Solid(16, RECT{0, 0, 2, 2}, 1), *y = Solid(16, RECT{0, 0, 2, 2}, 2);
  x->SetVisible(FALSE);
  y->SetVisible(FALSE);
  // Several layers that are all hidden give null, while a list of one gives a layer even when that
  // one is hidden.
  EXPECT_EQ(m.MergeLayerList({x, y}, "n", FALSE, nullptr), nullptr);
  CLayer *one = m.MergeLayerList({x}, "n", FALSE, nullptr);
  ASSERT_NE(one, nullptr);
  // The merged layer is not put into the stack by this call, so the test has to release it.
  one->Release();
  x->Release();
  y->Release();
}

// A grouped layer's mask stays with the layer when its base lies away from the image's corner
// (the group is composed in the base's own coordinates): it hides the left half only.
TEST(LayerStack, GroupedMaskOverABaseAwayFromTheCorner) {
  CLayersManager m(16, nullptr, 12, 6, 0, 0, TRUE);
  CLayer *base = Solid(16, RECT{2, 1, 10, 5}, 100, 100, 100, "base");
  CLayer *top = Solid(16, RECT{0, 0, 12, 6}, 200, 50, 10, "top");
  ASSERT_EQ(top->AddMask(TRUE), 0);
  // The mask edge lies at x = 6 in image coordinates, while the base starts at x = 2. A mask read
  // in the base's coordinates without that offset would move the edge to x = 8, and the loop below
  // would find 100 at x 6 and 7.
  RECT hidden{0, 0, 6, 6}, all{0, 0, 12, 6};
  FillLayerMaskRect(top, &hidden, 0, 12);
  ASSERT_EQ(m.AddLayer(base), 0);
  ASSERT_EQ(m.AddLayer(top), 0);
  top->SetClipping(TRUE);
  m.ComposeRect(&all);
  WA *comp = m.GetCompositeWA();
  ASSERT_NE(comp, nullptr);
  for (int y = 1; y < 5; ++y)
    for (int x = 2; x < 10; ++x) EXPECT_EQ(StackPixel(comp, x, y), x < 6 ? 100u : 200u) << x << "," << y;
  comp->Release();
  base->Release();
  top->Release();
}

// A clipping group shows only where its base is: over the base's transparent part the layer
// below the base shows, over a half-covering part the group's layer half, and hiding the base
// hides the group.
TEST(LayerStack, ClippingGroupShowsWhereItsBaseIs) {
  CLayersManager m(16, nullptr, 12, 1, 0, 0, TRUE);
  CLayer *back = Solid(16, RECT{0, 0, 12, 1}, 20, 20, 20, "back");
  CLayer *base = Solid(16, RECT{0, 0, 12, 1}, 100, 100, 100, "base");
  CLayer *top = Solid(16, RECT{0, 0, 12, 1}, 200, 50, 10, "top");
  ASSERT_EQ(base->AddMask(TRUE), 0);
  // Splits the row into three parts: the base is opaque at x 0 to 5, transparent at 6 to 8 and
  // half covering at 9 to 11.
  RECT clear{6, 0, 9, 1}, half{9, 0, 12, 1}, all{0, 0, 12, 1};
  FillLayerMaskRect(base, &clear, 0, 12);
  FillLayerMaskRect(base, &half, 128, 12);
  for (CLayer *l : {back, base, top}) ASSERT_EQ(m.AddLayer(l), 0);
  top->SetClipping(TRUE);
  // Composes anew on each call, so a change of visibility made between two calls takes effect.
  auto shown = [&] {  // the row composed
    m.ComposeRect(&all);
    WA *comp = m.GetCompositeWA();
    std::vector<unsigned> row;
    for (int x = 0; x < 12; ++x) row.push_back(StackPixel(comp, x, 0));
    comp->Release();
    return row;
  };
  // The group's 200 is mixed with the back layer's 20 by the base's coverage: (25600 + 2540) / 255
  // = 110. The base's own 100 takes no part, since the top layer hides it entirely inside the
  // group.
  const unsigned halfway = (200u * 128 + 20u * 127) / 255;
  std::vector<unsigned> row = shown();
  for (int x = 0; x < 12; ++x) EXPECT_EQ(row[size_t(x)], x < 6 ? 200u : x < 9 ? 20u : halfway) << x;
  // The top layer itself stays visible; it must vanish because its base does.
  base->SetVisible(FALSE);
  row = shown();
  EXPECT_EQ(row[0], 20u);
  EXPECT_EQ(row[10], 20u);
  for (CLayer *l : {back, base, top}) l->Release();
}

TEST(LayerStack, MaskDisplayValues) {
  CLayersManager m(16, nullptr, 2, 2, 0, 0, TRUE);
  MaskDisplay md = m.MaskDisplayValues();
  EXPECT_EQ(md.r, 255);
  // The default opacity of 50 percent on a scale of 255: 50 * 255 / 100 = 127.
  EXPECT_EQ(md.a, 127);
  // Now the three components are read as hue, saturation and value over the full 16-bit range, so
  // 32768 becomes 128. Full saturation at hue 0 leaves green and blue at 0.
  m.MaskOptions().space = 1;
  m.MaskOptions().comp[0] = 0;
  m.MaskOptions().comp[1] = 65535;
  m.MaskOptions().comp[2] = 32768;
  md = m.MaskDisplayValues();
  EXPECT_EQ(md.r, 128);  // hue 0, saturation 256, value 128
  EXPECT_EQ(md.g, 0);
  EXPECT_EQ(md.b, 0);
}

TEST(LayerStack, TwoThreadsCompose) {
  // The user-interface thread and a redraw worker composing two documents at once share no
  // mask display state (run by hand under ThreadSanitizer as well).
  auto build = [](WORD r, CLayersManager *&m) {
    m = new CLayersManager(16, nullptr, 64, 64, 0, 0, TRUE);
    CLayer *l = Solid(16, RECT{0, 0, 64, 64}, 9, 9, 9);
    l->AddMask(FALSE);
    l->SetMaskOption2(TRUE);
    m->AddLayer(l);
    l->Release();
    m->MaskOptions().comp[0] = r;
    // At full opacity the mask colour replaces the layer's 9 completely, so a composed pixel
    // equals comp[0]. Were the state shared between stacks, one document would show the other's
    // 255 or 7.
    m->MaskOptions().opacity = 100;
  };
  CLayersManager *a, *b;
  build(255, a);
  build(7, b);
  RECT all{0, 0, 64, 64};
  std::thread t([&] {
    for (int i = 0; i < 20; ++i) b->ComposeRect(&all);
  });
  for (int i = 0; i < 20; ++i) a->ComposeRect(&all);
  // The worker has to be finished before b's composite is read and b is released.
  t.join();
  WA *ca = a->GetCompositeWA(), *cb = b->GetCompositeWA();
  EXPECT_EQ(StackPixel(ca, 5, 5, 0), 255u);
  EXPECT_EQ(StackPixel(cb, 5, 5, 0), 7u);
  ca->Release();
  cb->Release();
  a->Release();
  b->Release();
}

TEST(Slices, SharedRecordsAndCopies) {
  EXPECT_EQ(ShareSlice(nullptr), nullptr);
  CSlice a(10, 20);
  EXPECT_TRUE(a.Data()->rect.right == 10 && a.Data()->rect.bottom == 20);
  EXPECT_STREQ(a.Data()->format, "gif");
  EXPECT_EQ(a.Data()->jpegQuality, 50);
  EXPECT_EQ(a.Data()->gifTransparentIndex, -1);
  EXPECT_EQ(a.Data()->flags, DWORD(FLAG_AUTO_NAME));
  CSliceData *before = a.Data();
  a.MakeUnique();  // alone: nothing
  // A record with one user is kept as it is, so calling MakeUnique before each change costs no
  // needless copy.
  EXPECT_EQ(a.Data(), before);
  CSlice *b = ShareSlice(&a);
  EXPECT_EQ(a.Data()->useCount, 2);
  // These fields get values other than their defaults, so the checks show which of them a copy
  // takes over.
  a.Data()->colSpan = 3;
  a.Data()->number = 7;
  a.Data()->selected = 1;
  // Gives b a record of its own and lowers the count of the old one to 1. The number and the
  // selection are copied, but colSpan starts again at 0.
  b->MakeUnique();
  EXPECT_NE(b->Data(), a.Data());
  EXPECT_EQ(a.Data()->useCount, 1);
  EXPECT_EQ(b->Data()->colSpan, 0);
  EXPECT_EQ(b->Data()->number, 7);
  EXPECT_EQ(b->Data()->selected, 1);
  b->Data()->name = "x";
  // Only after MakeUnique does a change stay with one slice; before it, both handles led to the
  // same record.
  EXPECT_STREQ(a.Data()->name, "");
  delete b;
  // Takes a new rectangle and the other slice's attributes, again with colSpan back at 0.
  CSlice c(1, 2, 3, 4, a);
  EXPECT_EQ(c.Data()->rect.left, 1);
  EXPECT_EQ(c.Data()->number, 7);
  EXPECT_EQ(c.Data()->colSpan, 0);

  // A stack starts with one whole-image slice; copies share the records.
  CLayersManager m(16, nullptr, 100, 100, 0, 0, TRUE);
  ASSERT_EQ(m.Slices().size(), 1u);
  EXPECT_EQ(m.CurrentSlice(), 0);
  EXPECT_EQ(m.Slices()[0]->Data()->rect.right, 100);
  CLayersManager copy(&m);
  ASSERT_EQ(copy.Slices().size(), 1u);
  // Copying a stack copies no slice record, it just raises the use count. Code changing a slice of
  // either stack must call MakeUnique first or it changes both.
  EXPECT_EQ(copy.Slices()[0]->Data(), m.Slices()[0]->Data());
  EXPECT_EQ(m.Slices()[0]->Data()->useCount, 2);
}

TEST(Stack, FilledByAFileReader) {
  // The reader's stack: empty, then sized, filled and finished.
  CLayersDocument *noDoc = nullptr;
  CLayersManager empty(noDoc);
  EXPECT_EQ(empty.GetLayerCount(), 0);
  EXPECT_TRUE(empty.Slices().empty());
  // Finishing needs a layer to make active, so an empty stack throws.
  EXPECT_THROW(empty.FinishFileRead(), layer_noactive_layer);
  CLayersManager m(noDoc);
  // Size and pixel type have to be set before the layers come: this constructor was given neither.
  ASSERT_EQ(m.SetImageSize(20, 10, TRUE, 32), 0);
  m.SetFileLayerCount(2);
  for (int i = 0; i < 2; ++i) {
    ZkWA2000::WA *wa = NewWA(32, 20, 10, nullptr);
    CLayer *l = new CLayer(wa, POINT{0, 0}, FALSE, nullptr, 0);
    wa->Release();
    ASSERT_EQ(m.AddLayer(l), 0);
    l->Release();
  }
  // Makes the bottom layer the active one. By now the stack also has its slice over the whole
  // image, which it lacked right after construction.
  m.FinishFileRead();
  EXPECT_EQ(m.GetActiveLayer(), m.GetBottomLayer());
  ASSERT_EQ(m.Slices().size(), 1u);
  EXPECT_EQ(m.Slices()[0]->Data()->rect.right, 20);
  EXPECT_EQ(m.CurrentSlice(), 0);
  EXPECT_EQ(m.FileLayerCount(), 2);
  EXPECT_EQ(m.PixelType(), 32);
}

namespace {
// Type and size are compared first, so the pixel loops never read outside the second image.
bool SameRows(WA *a, WA *b) {
  if (a->GetType() != b->GetType() || a->GetW() != b->GetW() || a->GetH() != b->GetH()) return false;
  for (int y = 0; y < a->GetH(); ++y)
    for (int x = 0; x < a->GetW(); ++x)
      for (int k = 0; k < 3; ++k)
        if (StackPixel(a, x, y, k) != StackPixel(b, x, y, k)) return false;
  return true;
}
}  // namespace

// Memory made beforehand for the composite is the composite when it fits the stack (and the
// composition in it is the one the stack makes in its own), and is left alone otherwise.
TEST(LayerStack, CompositeMemoryMadeBeforehand) {
  const RECT all{0, 0, 6, 4};
  struct Case {
    const char *name;
    int stackType;  // 0: a composite exists already
    int type, w, h, coverageType;
    bool taken;
  } cases[] = {
      {"fits", 16, 16, 6, 4, 8, true},
      {"fits a grey stack", 8, 8, 6, 4, 8, true},
      {"too narrow", 16, 16, 5, 4, 8, false},
      {"too low", 16, 16, 6, 3, 8, false},
      {"another pixel type", 16, 8, 6, 4, 8, false},
      {"a coverage of colour", 16, 16, 6, 4, 16, false},
      {"a composite made already", 0, 16, 6, 4, 8, false},
  };
  for (const Case &c : cases) {
    // A stackType of 0 still makes a colour stack; it only marks the case in which the stack makes
    // its own composite before being offered one.
    const int type = c.stackType ? c.stackType : 16;
    CLayersManager m(type, nullptr, 6, 4, 72 | (72 << 16), RGB(9, 8, 7), FALSE);
    CLayer *top = Solid(type, RECT{1, 1, 4, 3}, 200, 100, 50, "top");
    // Half opacity makes the result depend on what is already composed beneath, so leftovers in
    // the memory taken over would show.
    top->SetOpacity(128);
    EXPECT_EQ(m.AddLayer(top), 0);
    top->Release();
    // The control: built the same way but never offered memory, so its composite is what m's has
    // to equal.
    CLayersManager own(type, nullptr, 6, 4, 72 | (72 << 16), RGB(9, 8, 7), FALSE);
    CLayer *same = Solid(type, RECT{1, 1, 4, 3}, 200, 100, 50, "top");
    same->SetOpacity(128);
    EXPECT_EQ(own.AddLayer(same), 0);
    same->Release();
    if (!c.stackType) m.EnsureComposite(m.PixelType());
    WA *comp = NewWA(c.type, c.w, c.h, nullptr), *cov = NewWA(c.coverageType, c.w, c.h, nullptr);
    EXPECT_EQ(m.TakeCompositeMemory(comp, cov) != FALSE, c.taken) << c.name;
    m.ComposeRect(&all);
    own.ComposeRect(&all);
    WA *got = m.GetCompositeWA(), *gotCov = m.GetCompositeMaskWA();
    WA *want = own.GetCompositeWA(), *wantCov = own.GetCompositeMaskWA();
    // Pointers are compared, not contents: accepted memory must be the very object handed out, and
    // refused memory must not be.
    EXPECT_EQ(got == comp, c.taken) << c.name;
    EXPECT_EQ(gotCov == cov, c.taken) << c.name;
    EXPECT_TRUE(SameRows(got, want)) << c.name;
    EXPECT_TRUE(SameRows(gotCov, wantCov)) << c.name;
    // The images offered were made without a resolution, so the stack has to put its own on
    // whichever composite it uses.
    EXPECT_EQ(got->GetXRes(), 72) << c.name;
    // The getters hand out references of their own, so got is released as well as comp even when
    // both are the same image.
    for (WA *w : {got, gotCov, want, wantCov, comp, cov}) w->Release();
  }
  // a paletted stack shows its layer's image: no composite memory is taken
  EXPECT_FALSE(CLayersManager::ComposesType(1));
  EXPECT_TRUE(CLayersManager::ComposesType(16));
}

namespace {

// A stack over a picture of odd size, taller than a strip of its rows: an opaque bottom layer,
// a half-opaque masked layer reaching out over the left edge, a multiplying masked layer
// reaching out over the top; the masks hold rows of 0 and ramps.
CLayersManager *CellStack() {
  const int W = 203, H = 181;
  auto *m = new CLayersManager(16, nullptr, W, H, 0, 0, TRUE);
  // The third layer also ends at 210, past the right edge at 203, so clipping is tested on three
  // sides. Odd widths and offsets keep cell borders from lining up with layer borders.
  const RECT places[] = {{0, 0, W, H}, {-11, 17, 139, 137}, {40, -5, 210, 145}};
  const int modes[] = {BLEND_NORMAL, BLEND_NORMAL, BLEND_MULTIPLY};
  // The fixed seed gives each call the same pixels, which the test needs because it compares
  // separately built stacks.
  std::mt19937 rng(109);
  for (int k = 0; k < 3; ++k) {
    const RECT &p = places[k];
    const int w = p.right - p.left, h = p.bottom - p.top;
    WA *wa = NewWA(16, w, h, nullptr);
    {
      // The inner block closes the write access before the image is handed to the layer.
      ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> acc = wa->GetAccess();
      for (int y = 0; y < h; ++y) {
        BYTE *row = acc->GetWriteRow(y);
        for (int x = 0; x < 3 * w; ++x) row[x] = BYTE(rng());
      }
    }
    CLayer *l = new CLayer(wa, POINT{p.left, p.top}, FALSE, nullptr, 0);
    wa->Release();
    if (k > 0) {
      l->AddMask(TRUE);
      // This is the layer's own mask, so what is written here changes the layer.
      WA *mask = l->GetMask();
      ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> acc = mask->GetAccess();
      for (int y = 0; y < mask->GetH(); ++y) {
        BYTE *row = acc->GetWriteRow(y);
        // The first 3 of every 23 rows are 0, the rest a ramp that wraps at 256: for k = 1 at x =
        // 2, y = 3 it is 14 + 9 + 40 = 63.
        for (int x = 0; x < mask->GetW(); ++x) row[x] = y % 23 < 3 ? 0 : BYTE((x * 7 + y * 3 + k * 40) % 256);
      }
      mask->Release();
    }
    l->SetBlendMode(modes[k]);
    if (k == 1) l->SetOpacity(128);
    EXPECT_EQ(m->AddLayer(l), 0);
    l->Release();
  }
  return m;
}

// Copies the pixels row by row and takes over the caller's reference, so a getter's result can be
// passed straight in. The image must not be used afterwards unless the caller holds another
// reference.
std::vector<BYTE> CellBytes(WA *wa) {
  std::vector<BYTE> out;
  ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> acc = wa->GetReadAccess();
  // Counts pixel bytes alone, so padding at the end of a row can't make equal pictures differ.
  const size_t n = size_t(wa->GetW()) * size_t(wa->GetBPP() / 8);
  for (int y = 0; y < wa->GetH(); ++y) {
    const BYTE *row = acc->GetReadRow(y);
    out.insert(out.end(), row, row + n);
  }
  wa->Release();
  return out;
}

}  // namespace

// Composed cell by cell (as the redraw map composes), in cells of odd sizes, thin rows and
// columns and cells a strip tall, the picture and its coverage come out exactly as composed
// whole.
TEST(LayerStack, CellsComposeAsTheWhole) {
  CLayersManager *whole = CellStack();
  const int W = 203, H = 181;
  RECT all{0, 0, W, H};
  whole->ComposeRect(&all);
  const std::vector<BYTE> pic = CellBytes(whole->GetCompositeWA()), cov = CellBytes(whole->GetCompositeMaskWA());
  whole->Release();
  // The last size is larger than the picture, so it gives one cell cut down to the whole image.
  // The sizes of W by 1 and 1 by H give single rows and columns.
  const POINT cells[] = {{7, 5}, {64, 53}, {W, 1}, {1, H}, {13, 181}, {256, 256}};
  for (const POINT &c : cells) {
    // A fresh stack for each size, so a cell left out can't be hidden by pixels from an earlier
    // round.
    CLayersManager *m = CellStack();
    for (int top = H; top > 0; top -= c.y)  // bottom band first, as the redraw map takes them
      for (int left = 0; left < W; left += c.x) {
        // Cells at the upper and right edges are cut to the picture. With a height of 53 the bands
        // end at 181, 128, 75 and 22, and the last one starts at 0 instead of -31.
        RECT rc{left, std::max(0, top - int(c.y)), std::min(W, left + int(c.x)), top};
        m->ComposeRect(&rc);
      }
    EXPECT_EQ(CellBytes(m->GetCompositeWA()), pic) << c.x << " x " << c.y;
    EXPECT_EQ(CellBytes(m->GetCompositeMaskWA()), cov) << c.x << " x " << c.y;
    m->Release();
  }
}
