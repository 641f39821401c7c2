// Dropping toolbar items: where a point lands between items, the separator rule for a drop
// onto the item's own place (5 pixels each way, 3 pixels nothing), a move within the bar, a
// Ctrl copy to another bar, a failed move that puts the item back, the drag record's layout.
#include <gtest/gtest.h>

#include <cstddef>

#include "uiframework.h"

namespace {

constexpr UINT kBarId = 400;

class CDropFrame : public CFrameWnd {
 public:
  CCToolBar m_bar;
  int OnCreate(LPCREATESTRUCT cs) {
    if (CFrameWnd::OnCreate(cs) == -1) return -1;
    m_bar.m_titleId = kBarId;
    m_bar.m_resourceId = kBarId;
    if (!m_bar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_TOP) || !m_bar.LoadToolBar(kBarId)) return -1;
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CDropFrame, CFrameWnd)
ON_WM_CREATE()
END_MESSAGE_MAP()

struct Frame {
  CDropFrame *f = new CDropFrame;
  Frame() {
    EXPECT_TRUE(f->Create(nullptr, "frame", WS_OVERLAPPEDWINDOW, CRect(0, 0, 600, 300)));
    f->ShowWindow(SW_SHOW);
    f->RecalcLayout();
  }
  ~Frame() { f->DestroyWindow(); }
  CCToolBar &bar() { return f->m_bar; }
};

std::vector<UINT> Ids(CCToolBar &bar) {
  std::vector<UINT> v;
  for (int i = 0; i < bar.GetButtonCount(); i++) v.push_back(bar.ItemCommand(i));
  return v;
}

TEST(DragRecord, ThirtyTwoBitButtonRecordAndAWord) {
  EXPECT_EQ(offsetof(TBBUTTON32, idCommand), 4u);
  EXPECT_EQ(offsetof(TBBUTTON32, fsStyle), 9u);
  EXPECT_EQ(offsetof(TBBUTTON32, dwData), 12u);
  EXPECT_EQ(offsetof(TBBUTTON32, iString), 16u);
  EXPECT_EQ(offsetof(CDragTBBInfo, control), 20u);
  uint8_t bytes[24] = {};
  CDragTBBInfo info;
  EXPECT_FALSE(DecodeDragRecord(bytes, 23, info)) << "a short record";
  bytes[4] = 0x10, bytes[5] = 0xE1;
  ASSERT_TRUE(DecodeDragRecord(bytes, 24, info));
  EXPECT_EQ(info.button.idCommand, 0xE110);
}

TEST(InsertIndex, WhereAPointLandsBetweenItems) {
  std::vector<RECT> row = {{0, 2, 23, 24}, {23, 2, 46, 24}, {46, 2, 69, 24}};
  RECT client{0, 0, 200, 26};
  struct Case {
    int x, y, index, markerLeft;
  } cases[] = {
      {5, 10, 0, 0},     // left half of the first item: its left edge (the band clipped to the client)
      {11, 10, 0, 0},    // 11 from the left, 12 from the right
      {12, 10, 1, 20},   // right half: the next index, at the right edge
      {34, 10, 1, 20},   // a tie goes to the left edge
      {100, 10, 3, 66},  // right of the row's last item
  };
  for (auto &c : cases) {
    RECT m{};
    EXPECT_EQ(InsertIndexFromRects(row, client, false, c.x, c.y, &m), c.index) << c.x;
    EXPECT_EQ(m.left, c.markerLeft) << c.x;
    EXPECT_EQ(m.right - m.left, c.markerLeft == 0 ? 3 : 6) << c.x;
  }
  EXPECT_EQ(InsertIndexFromRects(row, RECT{0, 0, 200, 90}, false, 10, 60, nullptr), -1) << "a row below every item";
  std::vector<RECT> column = {{0, 0, 24, 22}, {0, 22, 24, 44}};
  EXPECT_EQ(InsertIndexFromRects(column, RECT{0, 0, 26, 200}, true, 5, 30, nullptr), 1);
  EXPECT_EQ(InsertIndexFromRects(column, RECT{0, 0, 26, 200}, true, 5, 40, nullptr), 2);
  EXPECT_EQ(InsertIndexFromRects(column, RECT{0, 0, 26, 200}, true, 5, 100, nullptr), -1) << "below the last button";
  RECT m{};
  EXPECT_EQ(InsertIndexFromRects({}, client, false, 5, 5, &m), 0);
  EXPECT_TRUE(EqualRect(&m, &client));
}

// A drag of item `from` of the bar, started at `start`, dropped at `drop` on insert index `at`.
BOOL DropOwn(CCToolBar &bar, int from, POINT start, POINT drop, int at, DROPEFFECT effect, HBITMAP forced = nullptr) {
  CDragTBBInfo info;
  HBITMAP image = nullptr;
  std::string text;
  if (!bar.FillDragRecord(from, info, &image, &text)) return FALSE;
  bar.m_dragging = TRUE;
  bar.m_dragSource = from;
  bar.m_dragStart = start;
  bar.m_insertIndex = at;
  BOOL ok = bar.DropItem(info, forced ? forced : image, text, effect, drop);
  if (image) DeleteObject(image);
  bar.m_dragging = FALSE;
  bar.m_dragSource = -1;
  return ok;
}

TEST(DropItem, SeparatorRuleOnTheItemsOwnPlace) {
  Frame fr;
  CCToolBar &bar = fr.bar();
  ASSERT_EQ(Ids(bar), (std::vector<UINT>{57600, 57601, 0, 57603}));
  struct Case {
    int from, dx, at;
    std::vector<UINT> after;
  } cases[] = {
      {3, -5, 3, {57600, 57601, 57603}},     // 5 pixels left removes the separator before it
      {2, 3, 2, {57600, 57601, 57603}},      // 3 pixels: nothing
      {2, 5, 3, {57600, 57601, 0, 57603}},   // 5 pixels right puts one back
      {3, 5, 4, {57600, 57601, 0, 57603}},   // one there already: nothing
      {0, 9, 0, {57600, 57601, 0, 57603}},   // the first item: nothing
  };
  for (auto &c : cases) {
    EXPECT_TRUE(DropOwn(bar, c.from, POINT{100, 10}, POINT{100 + c.dx, 10}, c.at, DROPEFFECT_MOVE));
    EXPECT_EQ(Ids(bar), c.after) << c.from << " " << c.dx;
  }
}

TEST(DropItem, MoveWithinTheBarAndCtrlCopyToAnother) {
  Frame a, b;
  ASSERT_TRUE(DropOwn(a.bar(), 0, POINT{5, 5}, POINT{80, 5}, 3, DROPEFFECT_MOVE));
  EXPECT_EQ(Ids(a.bar()), (std::vector<UINT>{57601, 0, 57600, 57603}));

  CDragTBBInfo info;
  HBITMAP image = nullptr;
  std::string text;
  ASSERT_TRUE(a.bar().FillDragRecord(3, info, &image, &text));
  b.bar().m_insertIndex = 1;
  EXPECT_TRUE(b.bar().DropItem(info, image, text, DROPEFFECT_COPY, POINT{30, 5}));
  DeleteObject(image);
  EXPECT_EQ(Ids(b.bar()), (std::vector<UINT>{57600, 57603, 57601, 0, 57603}));
  EXPECT_EQ(Ids(a.bar()), (std::vector<UINT>{57601, 0, 57600, 57603})) << "the source keeps it";
}

// The pixels of a button's image as its bar's image list draws it, w x h from the top left.
std::vector<COLORREF> ButtonPicture(CCToolBar &bar, int index, int w, int h) {
  TBBUTTON b{};
  ::SendMessageA(bar.m_hWnd, TB_GETBUTTON, WPARAM(index), LPARAM(&b));
  HIMAGELIST il = HIMAGELIST(::SendMessageA(bar.m_hWnd, TB_GETIMAGELIST, 0, 0));
  HDC screen = GetDC(nullptr), dc = CreateCompatibleDC(screen);
  HBITMAP canvas = CreateCompatibleBitmap(screen, w, h);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, canvas);
  RECT all{0, 0, w, h};
  FillRect(dc, &all, GetSysColorBrush(COLOR_WINDOW));
  ImageList_Draw(il, b.iBitmap, dc, 0, 0, ILD_NORMAL);
  std::vector<COLORREF> px;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) px.push_back(GetPixel(dc, x, y));
  SelectObject(dc, old);
  DeleteObject(canvas);
  DeleteDC(dc);
  return px;
}

// A button copied to another bar keeps its own picture when that bar cuts its images again
// at another image size (and back), as do the bar's own buttons.
TEST(DropItem, ACopiedButtonKeepsItsPictureAtANewImageSize) {
  Frame a, b;
  CDragTBBInfo info;
  HBITMAP image = nullptr;
  std::string text;
  ASSERT_TRUE(a.bar().FillDragRecord(1, info, &image, &text));  // 57601, a green picture
  b.bar().m_insertIndex = 0;
  ASSERT_TRUE(b.bar().DropItem(info, image, text, DROPEFFECT_COPY, POINT{5, 5}));
  DeleteObject(image);
  ASSERT_EQ(Ids(b.bar()), (std::vector<UINT>{57601, 57600, 57601, 0, 57603}));
  std::vector<COLORREF> dropped = ButtonPicture(a.bar(), 1, 16, 15), own = ButtonPicture(a.bar(), 0, 16, 15);
  ASSERT_NE(dropped, own);
  for (CSize size : {CSize(20, 18), CSize(16, 15)}) {
    b.bar().SetBitmapSize(size);
    EXPECT_EQ(ButtonPicture(b.bar(), 0, 16, 15), dropped) << "the dropped button at " << size.cx << "x" << size.cy;
    EXPECT_EQ(ButtonPicture(b.bar(), 1, 16, 15), own) << "the bar's own first button at " << size.cx << "x" << size.cy;
    EXPECT_EQ(ButtonPicture(b.bar(), 2, 16, 15), dropped) << "its own copy at " << size.cx << "x" << size.cy;
  }
}

TEST(DropItem, AFailedMovePutsTheItemBack) {
  Frame fr;
  CCToolBar &bar = fr.bar();
  // an image the bar cannot add: a handle of no bitmap at all (a deleted bitmap's handle
  // will not do, as the drag record's own image may be given the same handle again)
  static int notABitmap;
  HBITMAP gone = reinterpret_cast<HBITMAP>(&notABitmap);
  BITMAP bi{};
  ASSERT_EQ(GetObjectA(gone, sizeof bi, &bi), 0);
  EXPECT_FALSE(DropOwn(bar, 0, POINT{5, 5}, POINT{80, 5}, 3, DROPEFFECT_MOVE, gone));
  EXPECT_EQ(Ids(bar), (std::vector<UINT>{57600, 57601, 0, 57603}));
  // a control token of no live control is refused before anything is taken
  CDragTBBInfo info{};
  info.control = 0x12345678;
  bar.m_insertIndex = 1;
  EXPECT_FALSE(bar.DropItem(info, nullptr, "", DROPEFFECT_MOVE, POINT{5, 5}));
  EXPECT_EQ(Ids(bar), (std::vector<UINT>{57600, 57601, 0, 57603}));
}

}  // namespace

namespace {

TEST(LvDropTarget, AcceptsLayersOnlyAndMovesItsFeedback) {
  HWND owner = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
  CWnd *wnd = CWnd::FromHandle(owner);
  CLvDropTarget target;
  target.m_feedback = CRect(10, 10, 40, 60);
  COleDataSource *other = new COleDataSource, *layer = new COleDataSource;
  HGLOBAL g1 = GlobalAlloc(GMEM_MOVEABLE, 8), g2 = GlobalAlloc(GMEM_MOVEABLE, 8);
  other->CacheGlobalData(CF_TEXT, g1);
  layer->CacheGlobalData(CLIPFORMAT(CLvDropTarget::LayerFormat()), g2);
  COleDataObject data;
  data.Attach(other->GetDataObject(TRUE), TRUE);
  EXPECT_EQ(target.OnDragEnter(wnd, &data, 0, CPoint(20, 20)), DROPEFFECT(DROPEFFECT_NONE));
  EXPECT_EQ(target.OnDragOver(wnd, &data, 0, CPoint(25, 20)), DROPEFFECT(DROPEFFECT_NONE));
  COleDataObject layers;
  layers.Attach(layer->GetDataObject(TRUE), TRUE);
  target.OnDragEnter(wnd, &layers, 0, CPoint(20, 20));
  EXPECT_TRUE(target.m_accepted);
  EXPECT_EQ(target.OnDragOver(wnd, &layers, 0, CPoint(20, 20)), DROPEFFECT(DROPEFFECT_COPY));
  EXPECT_EQ(target.OnDragOver(wnd, &layers, 0, CPoint(25, 23)), DROPEFFECT(DROPEFFECT_COPY));
  EXPECT_EQ(target.m_feedback, CRect(15, 13, 45, 63));
  EXPECT_EQ(target.OnDragOver(wnd, &layers, 0, CPoint(25, 23)), DROPEFFECT(DROPEFFECT_COPY)) << "no move: no drawing";
  EXPECT_TRUE(target.m_feedbackDrawn);
  target.OnDragLeave(wnd);
  EXPECT_FALSE(target.m_feedbackDrawn);
  data.Release();
  layers.Release();
  other->ExternalRelease();
  layer->ExternalRelease();
  DestroyWindow(owner);
}

}  // namespace
