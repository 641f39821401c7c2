// The rows of the Layers palette driven by clicks and keys: the order, the state cells with
// their undo steps, selection by mouse and keys, the wheel, tips and thumbnails.
#include "palfixture.h"

namespace {

using PaletteRows = PalFixture;

// Rows run against the document's layer index: row r shows layer count - 1 - r. With four layers,
// row 0 is L3 at index 3 and row 2 is L1 at index 1, which is why the click on row 2 has to
// activate L1.
TEST_F(PaletteRows, RowsListTheTopLayerFirstAndTheActiveRowFollowsTheDocument) {
  CLvex40Doc *d = Doc(4);
  Palette(d);
  EXPECT_EQ(RowNames(), (std::vector<std::string>{"L3", "L2", "L1", "Background"}));
  EXPECT_EQ(pal->m_list.m_active, 0);
  EXPECT_TRUE(pal->m_list.m_rows[0]->m_active);
  // a click on the body of row 2 makes L1 the document's active layer
  Click(RowPoint(2, 150, 20));
  EXPECT_EQ(pal->m_list.m_active, 2);
  EXPECT_EQ(d->GetActiveLayer()->GetName(), CString("L1"));
}

TEST_F(PaletteRows, TheActiveRowFollowsALayerTheDocumentActivates) {
  CLvex40Doc *d = Doc(3);
  Palette(d);
  // The whole options record is read, changed in one field and written back, so the layer's other
  // options stay as they were. The layer isn't active yet; its 40 may reach the palette's opacity
  // only through the activation below.
  LAYEROPTIONS o = d->Layers()->GetLayerAt(0)->GetOptions();
  o.opacity = 40;
  d->Layers()->GetLayerAt(0)->SetOptions(&o);
  // a script or the image's layer menu makes the bottom layer active: its row, its opacity
  d->SetActiveLayerByIndex(0, FALSE, FALSE);
  Settle();
  EXPECT_EQ(pal->m_list.m_active, 2);
  // Checks each row, not just the new one, so a mark left behind on row 0 fails as well.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pal->m_list.m_rows[size_t(i)]->m_active, i == 2) << "row " << i;
  EXPECT_EQ(pal->m_opacity, 40);
}

TEST_F(PaletteRows, DeletingTheActiveRowKeepsTheRowOfTheLayerTheDocumentActivates) {
  // the active row before Layer > Delete: top, middle, bottom
  for (int start : {0, 1, 3}) {
    SCOPED_TRACE(start);
    CLvex40Doc *d = Doc(4);
    Palette(d);
    Click(RowPoint(start, 150, 20));
    ASSERT_EQ(pal->m_list.m_active, start);
    ::SendMessageA(pal->m_hWnd, WM_COMMAND, ID_LP_DELETE, 0);
    Settle();
    ASSERT_EQ(d->Layers()->GetLayerCount(), 3);
    EXPECT_EQ(RowNames(), StackNames(d));
    ASSERT_TRUE(pal->m_list.ActiveRow());
    // Compared by layer pointer and not by row number: which layer takes over after a delete is
    // the document's choice, and the palette only has to agree with it.
    EXPECT_EQ(pal->m_list.ActiveRow()->m_layer, d->GetActiveLayer());
    int marked = 0;
    for (CLayerItem *r : pal->m_list.m_rows) marked += r->m_active ? 1 : 0;
    EXPECT_EQ(marked, 1);
    // Each pass builds its own palette, so this one goes first: the window, then the object, then
    // both pointers to it. A pointer left in docHost would lead to a deleted palette while the
    // next pass sets up its document.
    pal->DestroyWindow();
    delete pal;
    pal = nullptr;
    docHost.palette = nullptr;
  }
}

TEST_F(PaletteRows, VisibilityLinksAndMaskCellsRecordOneUndoStepEach) {
  CLvex40Doc *d = Doc(3);
  Palette(d);
  CLayer *l1 = d->Layers()->GetLayerAt(1);
  // Emptied here because the whole list is compared further down. The four clicks that follow give
  // seven statements: two each for hide, show and link, and one for unlink, which has no
  // SetActiveLayer before it. The undos add none.
  RecordedStatements().clear();
  // cell 0 of row 1 (L1) hides it, a second click shows it; each an undo step
  Click(CellPoint(1, 0));
  EXPECT_FALSE(l1->IsVisible());
  EXPECT_EQ(d->StepState().name, CString("Show/hide layer"));
  EXPECT_EQ(host.Count("HideLayer();"), 1);
  Click(CellPoint(1, 0));
  EXPECT_TRUE(l1->IsVisible());
  d->UndoRedo(FALSE);
  // Layers are fetched by index again after an undo instead of through l1, so the check holds even
  // if the undo has put another object in that place. The first undo takes back the show and
  // leaves the layer hidden; the second takes back the hide.
  EXPECT_FALSE(d->Layers()->GetLayerAt(1)->IsVisible());
  d->UndoRedo(FALSE);
  EXPECT_TRUE(d->Layers()->GetLayerAt(1)->IsVisible());
  pal->AttachDocument(d, view);
  Settle();
  // cell 2 links L1 with the active L2 and unlinks it again
  Click(CellPoint(1, 2));
  // Fetched anew after the undos and the reattachment. Index 2 is row 0, the active row, and index
  // 1 is the clicked row 1.
  CLayer *top = d->Layers()->GetLayerAt(2), *mid = d->Layers()->GetLayerAt(1);
  EXPECT_NE(mid->LinkGroup(), 0);
  EXPECT_EQ(mid->LinkGroup(), top->LinkGroup());
  EXPECT_EQ(d->StepState().name, CString("Add layer link"));
  Click(CellPoint(1, 2));
  EXPECT_EQ(mid->LinkGroup(), 0);
  EXPECT_EQ(d->StepState().name, CString("Delete layer link"));
  d->UndoRedo(FALSE);
  EXPECT_NE(d->Layers()->GetLayerAt(1)->LinkGroup(), 0);
  // the statements name the clicked layer; a link is made with the active one
  EXPECT_EQ(RecordedStatements(),
            (std::vector<std::string>{"SetActiveLayer(1);", "HideLayer();", "SetActiveLayer(1);", "ShowLayer();",
                                      "SetActiveLayer(2);", "AddLayerLink(1);", "DeleteLayerLink(1);"}));
  pal->AttachDocument(d, view);
  Settle();
  // cell 2 of the active row does nothing but select it again
  const CString before = d->StepState().name;
  Click(CellPoint(0, 2));
  EXPECT_EQ(d->StepState().name, before);
}

TEST_F(PaletteRows, CellOneOfALayerWithoutMaskSelectsTheRow) {
  CLvex40Doc *d = Doc(3);
  Palette(d);
  Click(CellPoint(2, 1));
  EXPECT_EQ(pal->m_list.m_active, 2);
  EXPECT_EQ(d->GetActiveLayer()->GetName(), CString("Background"));
  // with a mask the cell switches the editing target instead, one step
  d->Layers()->GetLayerAt(1)->AddMask(TRUE);
  // The mask was added on the layer itself, not through a palette command, so the palette is
  // attached again to take it up before the click.
  pal->AttachDocument(d, view);
  Settle();
  Click(CellPoint(1, 1));
  // Row 2 stays active although row 1 was clicked: with a mask, cell 1 changes what is edited on
  // that layer without selecting its row.
  EXPECT_EQ(pal->m_list.m_active, 2);
  EXPECT_TRUE(d->Layers()->GetLayerAt(1)->MaskEditing());
  EXPECT_EQ(d->StepState().name, CString("Edit layer mask"));
}

TEST_F(PaletteRows, KeysWrapAndSelectingAHiddenLayerShowsIt) {
  CLvex40Doc *d = Doc(3);
  Palette(d);
  ::SetFocus(pal->m_list.m_hWnd);
  Settle();
  // Each step starts from the row the one before it ended on, so the order matters. From row 0 of
  // three, Up wraps to 2 and Down wraps back to 0; Home on row 0 stays there. The last step leaves
  // row 1 active, one above the layer hidden next.
  struct {
    UINT key;
    int row;
  } steps[] = {{VK_UP, 2}, {VK_DOWN, 0}, {VK_END, 2}, {VK_DOWN, 0}, {VK_HOME, 0}, {VK_DOWN, 1}};
  for (auto &s : steps) {
    LvDriverKeyPress(s.key);
    Settle();
    EXPECT_EQ(pal->m_list.m_active, s.row) << s.key;
  }
  d->Layers()->GetLayerAt(0)->SetVisible(FALSE);
  LvDriverKeyPress(VK_DOWN);
  Settle();
  EXPECT_EQ(pal->m_list.m_active, 2);
  EXPECT_TRUE(d->Layers()->GetLayerAt(0)->IsVisible());
  EXPECT_EQ(host.Count("ShowLayer();"), 1);
}

TEST_F(PaletteRows, TheWheelScrollsHalfARowANotch) {
  CLvex40Doc *d = Doc(12);
  Palette(d);
  for (int index : {1, 3}) {
    pal->OnThumbnailSize(index);
    // The pass before left the list scrolled, and the expected position counts from 0.
    pal->m_list.SetScrollPosition(0);
    Settle();
    ASSERT_TRUE(pal->m_list.HasScrollBar());
    ::SetFocus(pal->m_list.m_hWnd);
    POINT c = LvDriverCenter(pal->m_list.m_hWnd);
    // A delta of -120 is one wheel notch towards the user, which scrolls down.
    LvDriverWheel(-120, c.x, c.y);
    Settle();
    EXPECT_EQ(pal->m_list.ScrollPos(), RowHeightForSizeIndex(index) / 2) << index;
  }
}

TEST_F(PaletteRows, TipsByZone) {
  CLvex40Doc *d = Doc(3);
  CLayer *top = d->Layers()->GetLayerAt(2);
  top->AddMask(TRUE);
  LAYEROPTIONS o = top->GetOptions();
  o.transparencyLock = TRUE;
  o.positionLock = TRUE;
  top->SetOptions(&o);
  Palette(d);
  const CLayerItem::Geometry &g = CLayerItem::Layout();
  RECT c;
  pal->m_list.GetClientRect(&c);
  const int W = c.right, mid = g.H / 2;
  // Row 0 is the masked, locked top layer and row 1 a plain one, so the same spot can give
  // different texts: W - 15 names the position lock on row 0 and nothing on row 1. The lock zones
  // are measured from the right edge, and y counts from the top of the row.
  struct {
    int row, x, y;
    const char *text;
  } cases[] = {
      {0, 10, mid, "Indicates layer visibility"},
      {0, 30, mid, "Indicates painting on layer or layer mask"},
      {0, 55, mid, "Indicates if layer is linked"},
      {1, 55, mid, "Indicates if layer is linked with selected one"},
      {0, 80, mid, "Layer thumbnail"},
      {0, g.thumb.right + 10, mid, "Mask thumbnail"},
      {0, W - 15, mid, "Indicates position is locked"},
      {0, W - 5, mid, "Indicates transparency is locked"},
      {1, W - 15, mid, ""},
      {0, W / 2 + 40, 2, ""},
  };
  for (auto &k : cases) {
    RECT r = pal->m_list.GetRowRect(k.row);
    EXPECT_EQ(std::string(pal->m_list.ToolTipTextAt(POINT{k.x, r.top + k.y}).GetString()), k.text) << k.row << " " << k.x;
  }
}

TEST_F(PaletteRows, ThumbnailsInTheRowAreTheStacksThumbnails) {
  CLvex40Doc *d = Doc(2);
  Palette(d);
  const CLayerItem::Geometry &g = CLayerItem::Layout();
  CLayerItem *row = pal->m_list.m_rows[0];
  ASSERT_NE(row->m_image, nullptr);
  HBITMAP ref = nullptr;
  RECT target{0, 0, g.thumb.right - g.thumb.left, g.thumb.bottom - g.thumb.top};
  // Called with a null handle, this hands back a new bitmap, which the test has to delete once it
  // is no longer selected into the memory DC.
  d->Layers()->DrawLayerThumbnail(&target, &ref, row->m_layer, RGB(255, 255, 255), 0);
  ASSERT_NE(ref, nullptr);
  BITMAP bm{};
  ::GetObjectA(ref, sizeof bm, &bm);
  HDC screen = ::GetDC(nullptr);
  HDC mem = ::CreateCompatibleDC(screen);
  HGDIOBJ old = ::SelectObject(mem, ref);
  POINT origin = RowPoint(0, 0, 0);
  HWND root = ::GetAncestor(pal->m_list.m_hWnd, GA_ROOT);
  RECT rw;
  ::GetWindowRect(root, &rw);
  POINT top{rw.left, rw.top};
  // The bitmap can be smaller than the thumbnail box and is expected centred in it: a 40 pixel
  // wide bitmap in a 60 pixel box would start 10 pixels in.
  const int ox = g.thumb.left + ((g.thumb.right - g.thumb.left) - bm.bmWidth) / 2;
  const int oy = g.thumb.top + ((g.thumb.bottom - g.thumb.top) - bm.bmHeight) / 2;
  int compared = 0, differ = 0;
  // Samples every third pixel and leaves out the outermost ring. For a width of 40 the columns are
  // 1, 4 and so on up to 37.
  for (int y = 1; y < bm.bmHeight - 1; y += 3)
    for (int x = 1; x < bm.bmWidth - 1; x += 3) {
      COLORREF want = ::GetPixel(mem, x, y);
      // Row points are screen coordinates while the surface is read relative to the root window,
      // hence the window's corner is taken off.
      COLORREF got = LvGetWindowSurfacePixel(root, origin.x - top.x + ox + x, origin.y - top.y + oy + y);
      ++compared;
      differ += want != got;
    }
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
  ::ReleaseDC(nullptr, screen);
  ::DeleteObject(ref);
  // A bitmap too small to sample would leave differ at 0 and pass without comparing a pixel.
  EXPECT_GT(compared, 0);
  EXPECT_EQ(differ, 0);
}

}  // namespace
