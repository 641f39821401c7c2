// Toolbar items dragged with the input driver in customize mode: off the bar removes,
// Escape keeps, 5 pixels right of the start on the item's own place inserts a separator,
// Ctrl copies to another bar, Alt drags outside customize mode and ends it again.
#include <gtest/gtest.h>

#include <win/ole2.h>

#include "uiframework.h"

namespace {

class CMouseFrame : public CFrameWnd {
 public:
  CCToolBar m_bar;
  int OnCreate(LPCREATESTRUCT cs) {
    if (CFrameWnd::OnCreate(cs) == -1) return -1;
    m_bar.m_titleId = 400;
    m_bar.m_resourceId = 400;
    if (!m_bar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_TOP) || !m_bar.LoadToolBar(400)) return -1;
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CMouseFrame, CFrameWnd)
ON_WM_CREATE()
END_MESSAGE_MAP()

struct DragmouseFrame {
  CMouseFrame *f = new CMouseFrame;
  explicit DragmouseFrame(int y) {
    OleInitialize(nullptr);
    EXPECT_TRUE(f->Create(nullptr, "frame", WS_POPUP, CRect(0, y, 400, y + 150)));
    f->ShowWindow(SW_SHOW);
    f->RecalcLayout();
    f->UpdateWindow();
  }
  ~DragmouseFrame() { f->DestroyWindow(); }
  CCToolBar &bar() { return f->m_bar; }
  POINT Centre(int item) {
    RECT r;
    bar().GetItemRect(item, &r);
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    bar().ClientToScreen(&p);
    return p;
  }
};

std::vector<UINT> DragmouseIds(CCToolBar &bar) {
  std::vector<UINT> v;
  for (int i = 0; i < bar.GetButtonCount(); i++) v.push_back(bar.ItemCommand(i));
  return v;
}

void DragmousePump() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

// Press at `from`, go through `via`, release at `to`; keys held around the drop.
void Drag(POINT from, std::vector<POINT> via, POINT to, UINT heldKey = 0, bool escape = false) {
  LvDriverMouseMove(from.x, from.y);
  LvDriverMouseButton(0, TRUE, from.x, from.y);
  for (POINT p : via) LvDriverMouseMove(p.x, p.y);
  if (heldKey) LvDriverKey(heldKey, TRUE);
  LvDriverMouseMove(to.x, to.y);
  if (escape) LvDriverKeyPress(VK_ESCAPE);
  LvDriverMouseButton(0, FALSE, to.x, to.y);
  if (heldKey) LvDriverKey(heldKey, FALSE);
  DragmousePump();
}

struct Customize {
  Customize() { SetCustomizeModeAll(TRUE); }
  ~Customize() { SetCustomizeModeAll(FALSE); }
};

TEST(ToolBarDrag, OffTheBarRemovesEscapeKeeps) {
  DragmouseFrame fr(0);
  Customize on;
  POINT c = fr.Centre(1);
  Drag(c, {{c.x, c.y + 40}}, {c.x, c.y + 80});
  EXPECT_EQ(DragmouseIds(fr.bar()), (std::vector<UINT>{57600, 0, 57603}));
  POINT first = fr.Centre(0);  // another item: a second press on the same spot would be a double click
  Drag(first, {{first.x, first.y + 40}}, {first.x, first.y + 80}, 0, true);
  EXPECT_EQ(DragmouseIds(fr.bar()), (std::vector<UINT>{57600, 0, 57603})) << "Escape keeps the button";
}

TEST(ToolBarDrag, OwnPlaceSeparatorRule) {
  struct {
    int item, dx;
    std::vector<UINT> expected;
  } cases[] = {
      {1, 5, {57600, 0, 57601, 0, 57603}},  // 5 pixels right: a separator before it
      {3, -5, {57600, 57601, 57603}},       // 5 pixels left: the separator before it goes
      {1, 3, {57600, 57601, 0, 57603}},     // 3 pixels: nothing
      {3, 3, {57600, 57601, 0, 57603}},
  };
  for (auto &k : cases) {
    DragmouseFrame fr(0);
    Customize on;
    POINT c = fr.Centre(k.item);
    Drag(c, {{c.x, c.y + 40}}, {c.x + k.dx, c.y});
    EXPECT_EQ(DragmouseIds(fr.bar()), k.expected) << k.item << " " << k.dx;
    Sleep(::GetDoubleClickTime() + 20);  // the next press is no double click
  }
}

TEST(ToolBarDrag, CtrlCopiesToAnotherBar) {
  DragmouseFrame a(0), b(300);
  Customize on;
  POINT from = a.Centre(0), to = b.Centre(3);
  to.x += 20;  // right of the last button
  Drag(from, {{from.x, from.y + 60}}, to, VK_CONTROL);
  EXPECT_EQ(DragmouseIds(b.bar()), (std::vector<UINT>{57600, 57601, 0, 57603, 57600}));
  EXPECT_EQ(DragmouseIds(a.bar()), (std::vector<UINT>{57600, 57601, 0, 57603})) << "the source keeps it";
}

TEST(ToolBarDrag, AltDragsOutsideCustomizeMode) {
  DragmouseFrame fr(0);
  ASSERT_FALSE(IsCustomizeMode());
  POINT c = fr.Centre(3);
  LvDriverKey(VK_MENU, TRUE);
  Drag(c, {{c.x, c.y + 40}}, {c.x, c.y + 80});
  LvDriverKey(VK_MENU, FALSE);
  DragmousePump();
  EXPECT_EQ(DragmouseIds(fr.bar()), (std::vector<UINT>{57600, 57601})) << "the separator left behind goes too";
  EXPECT_FALSE(IsCustomizeMode());
}

}  // namespace
