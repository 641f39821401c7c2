// Rows dragged inside the list, onto the New and Delete buttons; the drag stream; a drop of
// data the list did not offer.
#include "palfixture.h"

#include <layerfiles.h>

namespace {

using PaletteDrag = PalFixture;

// Row numbers count from the top, as StackNames does. A dragged row ends at the index it is
// dropped on and the rows between shift by one: from 2 to 4, L2 lands below Background while L1
// and Background move up.
TEST_F(PaletteDrag, RowsMoveWhereTheyAreDroppedAndOneUndoTakesTheMoveBack) {
  CLvex40Doc *d = Doc(5);
  Palette(d);
  const std::vector<std::string> start{"L4", "L3", "L2", "L1", "Background"};
  ASSERT_EQ(StackNames(d), start);
  struct {
    int from, to;
    std::vector<std::string> order;
    const char *step;
  } cases[] = {
      {2, 0, {"L2", "L4", "L3", "L1", "Background"}, "Bring layer forward"},
      {2, 4, {"L4", "L3", "L1", "Background", "L2"}, "Send layer backward"},
      {1, 2, {"L4", "L2", "L3", "L1", "Background"}, "Send layer backward"},
  };
  for (auto &c : cases) {
    // The undo of the previous case changed the stack, so the rows are built again before their
    // positions are used.
    pal->AttachDocument(d, view);
    Settle();
    POINT a = RowPoint(c.from, 150, 20), b = RowPoint(c.to, 150, 20);
    // Moves the test clock on so that this press is not paired with the previous one as a double
    // click.
    LvAdvanceTestClock(2000);
    LvDriverDrag(a.x, a.y, b.x, b.y, 6);
    Settle();
    EXPECT_EQ(StackNames(d), c.order) << c.from << "->" << c.to;
    EXPECT_EQ(RowNames(), c.order) << c.from << "->" << c.to;
    EXPECT_EQ(pal->m_list.m_active, c.to);
    EXPECT_EQ(d->StepState().name, CString(c.step));
    d->UndoRedo(FALSE);
    EXPECT_EQ(StackNames(d), start) << "undo " << c.from << "->" << c.to;
  }
  // a swap and back
  pal->AttachDocument(d, view);
  Settle();
  for (int k = 0; k < 2; ++k) {
    // The first pass drags row 1 to 2 and the second drags row 2 to 1, which must restore the
    // starting order.
    POINT a = RowPoint(1 + k, 150, 20), b = RowPoint(2 - k, 150, 20);
    LvAdvanceTestClock(2000);
    LvDriverDrag(a.x, a.y, b.x, b.y, 6);
    Settle();
  }
  EXPECT_EQ(StackNames(d), start);
  // a click on a row moves nothing
  Click(RowPoint(3, 150, 20));
  EXPECT_EQ(StackNames(d), start);
  EXPECT_EQ(pal->m_list.m_active, 3);
}

TEST_F(PaletteDrag, DroppedOnNewARowIsCopiedOnDeleteDeletedAndTheOnlyRowIsKept) {
  CLvex40Doc *d = Doc(3);
  Palette(d);
  POINT newButton = LvDriverCenter(pal->m_newButton.m_hWnd), deleteButton = LvDriverCenter(pal->m_deleteButton.m_hWnd);
  POINT a = RowPoint(1, 150, 20);
  LvAdvanceTestClock(2000);
  LvDriverDrag(a.x, a.y, newButton.x, newButton.y, 8);
  Settle();
  ASSERT_EQ(d->Layers()->GetLayerCount(), 4);
  EXPECT_EQ(pal->m_list.m_rows.size(), 4u);
  EXPECT_EQ(pal->m_list.m_active, 1);
  EXPECT_EQ(d->GetActiveLayer(), pal->m_list.m_rows[1]->m_layer);
  // The copy takes row 1 and becomes active, while the original L1 sits just below it in row 2.
  EXPECT_EQ(StackNames(d)[2], "L1");
  // onto Delete: no question
  a = RowPoint(1, 150, 20);
  LvAdvanceTestClock(2000);
  LvDriverDrag(a.x, a.y, deleteButton.x, deleteButton.y, 8);
  Settle();
  EXPECT_EQ(d->Layers()->GetLayerCount(), 3);
  EXPECT_EQ(RowNames(), StackNames(d));
  EXPECT_TRUE(host.boxes.empty());
  // a document of one layer keeps it
  CLvex40Doc *one = Doc(1);
  pal->AttachDocument(one, view);
  Settle();
  a = RowPoint(0, 150, 20);
  LvAdvanceTestClock(2000);
  LvDriverDrag(a.x, a.y, deleteButton.x, deleteButton.y, 8);
  Settle();
  EXPECT_EQ(one->Layers()->GetLayerCount(), 1);
  EXPECT_EQ(pal->m_list.m_rows.size(), 1u);
}

// The stream is eight bytes: two 16-bit resolutions, low byte first, then a 32-bit token. For 300
// dpi, 0x012C is stored as 2C 01, twice.
TEST_F(PaletteDrag, TheStreamHoldsTheResolutionAndATokenOnlyThisProcessResolves) {
  CLvex40Doc *d = Doc(2);
  CLayer *l = d->Layers()->GetLayerAt(1);
  struct {
    int dpi;
    BYTE bytes[4];
  } cases[] = {{300, {0x2C, 0x01, 0x2C, 0x01}}, {72, {0x48, 0, 0x48, 0}}};
  for (auto &c : cases) {
    ZkWA2000::WA *wa = l->GetImage();
    wa->SetXRes(c.dpi);
    wa->SetYRes(c.dpi);
    // GetImage hands out a reference that the caller must release.
    wa->Release();
    CMemFile f;
    ASSERT_TRUE(CLayerDataSource::WriteLayerStream(&f, l));
    ASSERT_EQ(f.GetLength(), 8u);
    f.SeekToBegin();
    BYTE b[8];
    ASSERT_EQ(f.Read(b, 8), 8u);
    EXPECT_EQ(0, memcmp(b, c.bytes, 4)) << c.dpi;
    const DWORD token = DWORD(b[4]) | DWORD(b[5]) << 8 | DWORD(b[6]) << 16 | DWORD(b[7]) << 24;
    EXPECT_EQ(FindDraggedLayer(token), l);
    // Once withdrawn the token finds nothing, so a stream kept after its drag no longer leads to a
    // layer.
    WithdrawLayerFromDrag(token);
    EXPECT_EQ(FindDraggedLayer(token), nullptr);
  }
  EXPECT_FALSE(CLayerDataSource::WriteLayerStream(nullptr, l));
}

TEST_F(PaletteDrag, DataTheListDidNotOfferMovesNothing) {
  CLvex40Doc *d = Doc(4);
  Palette(d);
  const std::vector<std::string> start = StackNames(d);
  // Set by hand so that the drop gets as far as looking up the token, instead of being refused for
  // want of a source list.
  pal->m_list.m_dropTarget.m_list = &pal->m_list;  // as after a drag from the list
  const RECT row = pal->m_list.GetRowRect(3);
  for (DWORD token : {0xDEADBEEFu, 0u}) {
    // A well-formed stream, 96 dpi both ways, so that the token is the one part that can't be
    // resolved.
    BYTE bytes[8] = {0x60, 0, 0x60, 0, BYTE(token), BYTE(token >> 8), BYTE(token >> 16), BYTE(token >> 24)};
    HGLOBAL h = ::GlobalAlloc(GMEM_MOVEABLE, sizeof bytes);
    memcpy(::GlobalLock(h), bytes, sizeof bytes);
    ::GlobalUnlock(h);
    COleDataSource *source = new COleDataSource;
    // The data source takes over the memory handle, so the test does not free it.
    source->CacheGlobalData(CLIPFORMAT(CLvDropTarget::LayerFormat()), h);
    COleDataObject data;
    data.Attach(source->GetDataObject(TRUE), TRUE);
    // The drop still reports TRUE with an unknown token; the unchanged stack is what shows that
    // nothing was moved.
    EXPECT_TRUE(pal->m_list.m_dropTarget.OnDrop(&pal->m_list, &data, DROPEFFECT_MOVE, CPoint(150, row.top + 5)));
    EXPECT_EQ(StackNames(d), start);
    // The data object lets go of its reference first, then the source gives up the one it was
    // created with; it is not deleted directly.
    data.Release();
    source->InternalRelease();
  }
  // without a drag from the list every drag is refused
  pal->m_list.m_dropTarget.m_list = nullptr;
  EXPECT_EQ(pal->m_list.m_dropTarget.OnDragEnter(&pal->m_list, nullptr, 0, CPoint(5, 5)), DROPEFFECT_NONE);
}

}  // namespace
