// Copies of layers keep their class: a copied stack (undo steps, duplicate image, clipboard)
// and a duplicated layer keep text layers as text layers, with their text and frame.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lftest.h"
#include "textlayer.h"

namespace {

std::vector<CCharFormat> CopyText(const char *s, const char *face, int points, DWORD effects) {
  std::vector<CCharFormat> v;
  for (const char *p = s; *p; ++p) {
    CHARFORMATA cf = {};
    cf.cbSize = sizeof cf;
    cf.yHeight = (points * 165 + 4) / 8;
    cf.dwEffects = effects;
    std::strcpy(cf.szFaceName, face);
    v.push_back(CCharFormat(BYTE(*p), cf, 0));
  }
  return v;
}

class CopyLockDoc : public CLayersDocument {
 public:
  int locks = 0;
  void LockLayers() override { ++locks; }
  void UnlockLayers() override {}
};

void ExpectSameText(CLayer *got, const CLayerText *want, CopyLockDoc *owner) {
  ASSERT_TRUE(got->IsText());
  CLayerText *t = static_cast<CLayerText *>(got);
  EXPECT_EQ(t->UniqueId(), want->UniqueId());
  EXPECT_EQ(std::string(t->m_richText), std::string(want->m_richText));
  const std::vector<CCharFormat> &a = t->Chars(), &b = want->Chars();
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a[i].ch, b[i].ch);
    EXPECT_EQ(a[i].size, b[i].size);
    EXPECT_EQ(std::string(a[i].face), std::string(b[i].face));
    EXPECT_EQ(a[i].bold, b[i].bold);
    EXPECT_EQ(a[i].italic, b[i].italic);
  }
  int v[2][6];
  COLORREF c[2];
  t->GetTextFrame(&v[0][0], &c[0], &v[0][1], &v[0][2], &v[0][3], &v[0][4], &v[0][5]);
  want->GetTextFrame(&v[1][0], &c[1], &v[1][1], &v[1][2], &v[1][3], &v[1][4], &v[1][5]);
  EXPECT_EQ(c[0], c[1]);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(v[0][i], v[1][i]) << "frame value " << i;
  // the copy stays attached to the document whose lock guards its update
  const int before = owner->locks;
  EXPECT_EQ(t->Render(1), 0);
  EXPECT_EQ(owner->locks, before + 1);
}

}  // namespace

TEST(LayerCopy, StacksAndDuplicatesKeepTextLayers) {
  CopyLockDoc owner;
  CLayersManager *m = new CLayersManager(16, nullptr, 120, 80, 72, RGB(255, 255, 255), FALSE);
  CLayerText *t = new CLayerText(16);
  std::vector<CCharFormat> chars = CopyText("Hi", "Times New Roman", 20, CFE_BOLD);
  for (CCharFormat c : CopyText("x", "Arial", 9, CFE_ITALIC)) chars.push_back(c);
  t->SetText(chars);
  t->SetTextFrame(1, RGB(10, 20, 30), 2, 4, 30, 100, 1);
  t->m_richText = "{\\rtf1 Hi x}";
  t->SetOwner(&owner);
  ASSERT_EQ(t->Render(1), 0);
  t->SetName("caption");
  m->AddLayer(t);
  t->Release();
  CLayer *plain = m->GetLayerAt(0);
  ASSERT_FALSE(plain->IsText());

  // a copy of the whole stack, and a stack that takes another's content
  CLayersManager *copy = new CLayersManager(m);
  CLayersManager *target = new CLayersManager(16, nullptr, 10, 10, 72, RGB(0, 0, 0), FALSE);
  target->Assign(m);
  for (CLayersManager *s : {copy, target}) {
    SCOPED_TRACE(s == copy ? "copy" : "assign");
    ASSERT_EQ(s->GetLayerCount(), 2);
    EXPECT_FALSE(s->GetLayerAt(0)->IsText());
    EXPECT_EQ(s->GetLayerAt(0)->UniqueId(), plain->UniqueId());
    EXPECT_NE(s->GetLayerAt(1), static_cast<CLayer *>(t));
    EXPECT_EQ(std::string(s->GetLayerAt(1)->GetName()), "caption");
    ExpectSameText(s->GetLayerAt(1), t, &owner);
  }
  // a duplicated layer is a text layer too (with its name made unique)
  CLayer *dup = m->DuplicateLayer(t);
  ASSERT_NE(dup, nullptr);
  EXPECT_EQ(std::string(dup->GetName()), "caption copy");
  ExpectSameText(dup, t, &owner);
  dup->Release();
  CLayer *pdup = m->DuplicateLayer(plain);
  ASSERT_NE(pdup, nullptr);
  EXPECT_FALSE(pdup->IsText());
  pdup->Release();
  copy->Release();
  target->Release();
  m->Release();
}
