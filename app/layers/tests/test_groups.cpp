// Link groups, clipping-group commands, alignment and distribution.
#include <gtest/gtest.h>

#include <fraglib.h>

#include "layermgr.h"

using ZkWA2000::WA;

namespace {

// A 100 x 100 stack; each layer covers the whole image and shows (mask 255) only in its
// content rectangle.
CLayer *Content(CLayersManager &m, RECT content, WORD link) {
  LAYEROPTIONS o;
  InitLayerOptions(&o);
  o.linkGroup = link;
  CLayer *l = m.CreateLayer(&o, RGB(1, 2, 3), nullptr);
  if (content.right > content.left) FillLayerMaskRect(l, &content, 255, 12);
  m.InsertLayerBelow(nullptr, l);
  return l;
}

}  // namespace

TEST(LinkGroups, LinkUnlinkAndGrouping) {
  CLayersManager m(16, nullptr, 10, 10, 0, 0, TRUE);
  CLayer *a = Content(m, RECT{0, 0, 1, 1}, 0), *b = Content(m, RECT{0, 0, 1, 1}, 0);
  m.SetActiveLayer(a);
  m.LinkWithActive(b);
  EXPECT_EQ(a->LinkGroup(), 2);
  EXPECT_EQ(b->LinkGroup(), 2);

  CLayersManager n(16, nullptr, 10, 10, 0, 0, TRUE);
  WORD ids[] = {2, 3, 3, 4, 5};
  CLayer *L[5];
  for (int i = 0; i < 5; ++i) L[i] = Content(n, RECT{0, 0, 1, 1}, ids[i]);
  n.UnlinkLayer(L[1]);
  WORD want[] = {2, 0, 0, 3, 4};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(L[i]->LinkGroup(), want[i]) << i;
  L[3]->SetLinkGroup(2);
  L[4]->SetLinkGroup(2);
  n.UnlinkLayer(L[0]);  // one of three: only that one, nothing renumbered
  EXPECT_EQ(L[0]->LinkGroup(), 0);
  EXPECT_EQ(L[4]->LinkGroup(), 2);
  EXPECT_EQ(n.GetNewLinkId(), 3);

  // Group with previous.
  CLayersManager g(16, nullptr, 10, 10, 0, 0, TRUE);
  CLayer *G[5];
  WORD links[] = {0, 7, 7, 0, 7};
  for (int i = 0; i < 5; ++i) G[i] = Content(g, RECT{0, 0, 1, 1}, links[i]);
  g.SetActiveLayer(G[0]);
  EXPECT_EQ(g.CanGroupLinkedLayers(), 0);  // unlinked bottom layer
  g.SetActiveLayer(G[3]);
  EXPECT_EQ(g.CanGroupLinkedLayers(), 1);
  g.SetActiveLayer(G[1]);
  EXPECT_EQ(g.CanGroupLinkedLayers(), 0);  // indices 1, 2 and 4
  G[4]->SetLinkGroup(0);
  G[3]->SetLinkGroup(7);
  EXPECT_EQ(g.CanGroupLinkedLayers(), 1);
  g.GroupLinkedLayers();
  EXPECT_FALSE(G[1]->Clipping());
  EXPECT_TRUE(G[2]->Clipping());
  EXPECT_TRUE(G[3]->Clipping());
  EXPECT_EQ(g.CanGroupLinkedLayers(), 0);
  EXPECT_EQ(g.CanUngroupActiveLayer(), 1);
}

TEST(LinkGroups, AlignAndDistribute) {
  // Upper edges (bottom field) at 10, 17 and 40: distributing by the upper edge puts the
  // middle one at 25 ((40 - 10 + 1) / 2 = 15 a step).
  CLayersManager m(16, nullptr, 100, 100, 0, 0, TRUE);
  CLayer *a = Content(m, RECT{0, 0, 5, 10}, 3), *b = Content(m, RECT{20, 5, 30, 17}, 3),
         *c = Content(m, RECT{50, 30, 60, 40}, 3), *lonely = Content(m, RECT{0, 0, 0, 0}, 3);
  EXPECT_EQ(m.DistributeLinked(b, 0), 0);
  RECT r;
  b->GetContentBounds(&r, 128);
  EXPECT_EQ(r.bottom, 25);
  a->GetContentBounds(&r, 128);
  EXPECT_EQ(r.bottom, 10);
  c->GetContentBounds(&r, 128);
  EXPECT_EQ(r.bottom, 40);
  EXPECT_EQ(lonely->Rect().left, 0);

  // Alignment: each linked layer with content lines up with the reference.
  struct { int side; int a, b; } cases[] = {{3, 20, 20}, {5, 30, 30}, {0, 25, 25}, {2, 13, 13}};
  for (auto cs : cases) {
    EXPECT_EQ(m.AlignLinked(b, cs.side), 0);
    RECT ra, rb;
    a->GetContentBounds(&ra, 128);
    b->GetContentBounds(&rb, 128);
    int va = cs.side == 3 ? ra.left : cs.side == 5 ? ra.right : cs.side == 0 ? ra.bottom : ra.top;
    int vb = cs.side == 3 ? rb.left : cs.side == 5 ? rb.right : cs.side == 0 ? rb.bottom : rb.top;
    EXPECT_EQ(va, vb) << cs.side;
  }
  EXPECT_EQ(lonely->Rect().left, 0);  // no content: never moved
  EXPECT_EQ(m.AlignLinked(lonely, 0), LAYER_NOTHING);
  EXPECT_EQ(m.AlignLinked(nullptr, 0), LAYER_NOTHING);

  // Fewer than three layers with content: nothing to place, no division by zero.
  CLayersManager two(16, nullptr, 100, 100, 0, 0, TRUE);
  CLayer *x = Content(two, RECT{0, 0, 5, 5}, 2);
  Content(two, RECT{10, 10, 20, 20}, 2);
  RECT before = x->Rect();
  EXPECT_EQ(two.DistributeLinked(x, 0), LAYER_NOTHING);
  CLayersManager one(16, nullptr, 100, 100, 0, 0, TRUE);
  CLayer *y = Content(one, RECT{0, 0, 5, 5}, 2);
  EXPECT_EQ(one.DistributeLinked(y, 4), LAYER_NOTHING);
  EXPECT_EQ(x->Rect().left, before.left);
}

TEST(LinkGroups, SortOnePass) {
  struct { std::vector<int> keys, sorted; } cases[] = {
      {{5, 7, 5}, {5, 5, 7}}, {{9, 3, 6, 1}, {1, 3, 6, 9}}, {{2}, {2}}, {{4, 4, 4}, {4, 4, 4}}};
  for (auto &c : cases) {
    std::vector<LAYER_INFO> list;
    for (int k : c.keys) list.push_back(LAYER_INFO{nullptr, RECT{k, 0, k + 1, 1}});
    SortLayerBounds(list, 3);
    std::vector<int> got;
    for (auto &e : list) got.push_back(e.bounds.left);
    EXPECT_EQ(got, c.sorted);
  }
}
