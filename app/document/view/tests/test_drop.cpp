// Layers dropped on a view: a copy centred on the point under a new name, 0x4E3 when a flat
// document becomes layered, nothing for an unknown token or a paletted image.
#include "viewtest.h"

#include <layerfiles.h>

#include <cstring>

namespace {
class DropRecordingView : public CLvex40View {
 public:
  std::vector<std::pair<WPARAM, LPARAM>> flatNotes;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_LV_FLATSTATE) flatNotes.push_back({wParam, lParam});
    return CLvex40View::WindowProc(msg, wParam, lParam);
  }
};

CLayer *NamedLayer(const char *name) {
  ZkWA2000::WA *wa = PatternWA(4, 4);
  CLayer *l = new CLayer(wa, POINT{0, 0}, FALSE, nullptr, 0);
  wa->Release();
  l->SetName(name);
  return l;
}

// The dragged-layer stream as the Layers palette writes it; the token it offered.
DWORD WriteDragStream(CMemFile &f, CLayer *l) {
  BYTE res[4] = {0x60, 0, 0x60, 0};
  f.Write(res, 4);
  CRWLayers writer(&f);
  writer.WriteLayerReference(l);
  f.Seek(4, CFile::begin);
  BYTE t[4] = {};
  f.Read(t, 4);
  return DWORD(t[0]) | DWORD(t[1]) << 8 | DWORD(t[2]) << 16 | DWORD(t[3]) << 24;
}
}  // namespace

TEST_F(ViewFixture, DroppedLayersGetNamesOfTheirOwnAndAFlatDocumentBecomesLayered) {
  CLvex40Doc *d = PatternDoc(40, 30);
  HWND f = Frame(40, 30);
  DropRecordingView *v = new DropRecordingView;
  ASSERT_TRUE(v->CreateForDocument(d, CWnd::FromHandle(f), RECT{0, 0, 40, 30}));
  v->Activate();
  ASSERT_TRUE(d->Layers()->IsFlat());
  CLayer *dragged = NamedLayer("Cloud");
  CMemFile stream;
  const DWORD token = WriteDragStream(stream, dragged);
  EXPECT_EQ(v->DropLayerStream(&stream, POINT{20, 15}), 1);
  ASSERT_EQ(d->Layers()->GetLayerCount(), 2);
  CLayer *first = d->Layers()->GetLayerAt(1);
  // the content's centre (2, 2) lands on image (20, 14)
  EXPECT_EQ(first->Rect().left, 18);
  EXPECT_EQ(first->Rect().top, 12);
  ASSERT_EQ(v->flatNotes.size(), 1u);
  EXPECT_EQ(v->flatNotes[0].first, 0u);
  EXPECT_EQ(v->flatNotes[0].second, LPARAM(v->m_hWnd));
  EXPECT_EQ(v->DropLayerStream(&stream, POINT{5, 5}), 1);
  ASSERT_EQ(d->Layers()->GetLayerCount(), 3);
  EXPECT_STRNE(d->Layers()->GetLayerAt(1)->GetName(), d->Layers()->GetLayerAt(2)->GetName());
  EXPECT_EQ(v->flatNotes.size(), 1u);  // layered already
  // a token this process never handed out drops nothing
  CMemFile unknown;
  BYTE bytes[8] = {0x60, 0, 0x60, 0, 0xEF, 0xBE, 0xAD, 0xDE};
  unknown.Write(bytes, 8);
  EXPECT_EQ(v->DropLayerStream(&unknown, POINT{5, 5}), 0);
  CMemFile shortStream;
  shortStream.Write(bytes, 3);
  EXPECT_EQ(v->DropLayerStream(&shortStream, POINT{5, 5}), 0);
  EXPECT_EQ(d->Layers()->GetLayerCount(), 3);
  // a withdrawn offer drops nothing either
  WithdrawLayerFromDrag(token);
  EXPECT_EQ(v->DropLayerStream(&stream, POINT{5, 5}), 0);
  dragged->Release();
}

TEST_F(ViewFixture, APalettedImageRefusesDroppedLayers) {
  ZkWA2000::WA *wa = new ZkWA2000::WA(4, 16, 16, nullptr, true);
  CLvex40Doc *d = Doc(wa);
  ASSERT_TRUE(d->Layers()->IsPaletted());
  CLvex40View *v = View(d, 16, 16);
  CLayer *dragged = NamedLayer("Cloud");
  CMemFile stream;
  const DWORD token = WriteDragStream(stream, dragged);
  EXPECT_EQ(v->DropLayerStream(&stream, POINT{8, 8}), 0);
  EXPECT_EQ(d->Layers()->GetLayerCount(), 1);
  WithdrawLayerFromDrag(token);
  dragged->Release();
}

// The picture's right-click menu: the layers that show at the point, top first, long names
// shortened; none hidden, none whose mask hides the point.
TEST_F(ViewFixture, TheLayerMenuAtAPointListsTheLayersThatShowThere) {
  CLvex40Doc *d = PatternDoc(40, 30);
  CLayer *hidden = NamedLayer("Hidden"), *masked = NamedLayer("Masked");
  CLayer *longName = NamedLayer("a layer name of more than thirty characters");
  for (CLayer *l : {hidden, masked, longName}) EXPECT_EQ(d->AddLayer(l, FALSE), 1);
  hidden->SetVisible(FALSE);
  masked->AddMask(FALSE);  // hiding everything
  HMENU menu = ::CreatePopupMenu();
  ASSERT_TRUE(viewHost.FillLayersMenu(d, menu, POINT{2, 2}));
  char text[64];
  std::vector<std::string> names;
  for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
    ::GetMenuStringA(menu, UINT(i), text, sizeof text, MF_BYPOSITION);
    names.push_back(text);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"a layer name of more than t...", "Layer 1"}));
  EXPECT_EQ(::GetMenuItemID(menu, 0), 4u);  // the fourth layer from the bottom
  ::DestroyMenu(menu);
  // where no layer shows there is no menu
  menu = ::CreatePopupMenu();
  longName->SetVisible(FALSE);
  d->Layers()->GetLayerAt(0)->SetVisible(FALSE);
  EXPECT_FALSE(viewHost.FillLayersMenu(d, menu, POINT{2, 2}));
  ::DestroyMenu(menu);
  for (CLayer *l : {hidden, masked, longName}) l->Release();
}
