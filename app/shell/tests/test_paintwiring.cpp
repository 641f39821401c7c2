// The painting side's services of the program: the dropper's colours and status panes, the
// painting tools' colours; a stroke drawn with the mouse through the main frame's tool; the
// current tool's feedback over a painting view.
#include <brush.h>
#include <dropper.h>
#include <layermgr.h>
#include <lvex40doc.h>
#include <lvex40view.h>
#include <paintattr.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "docopen.h"
#include "paintwiring.h"
#include "shelltest.h"

TEST(PaintWiring, TheDropperSetsTheProgramsColoursAndWritesTheFramesStatusBar) {
  CMainFrame *f = App().m_mainFrame;
  ASSERT_TRUE(f);
  COLORREF keepFore = 0, keepBack = 0;
  App().GetForegroundColor(&keepFore);
  App().GetBackgroundColor(&keepBack);
  CDropperHost *h = DropperHost();
  ASSERT_TRUE(h);
  h->SetForegroundColor(RGB(12, 34, 56));
  h->SetBackgroundColor(RGB(200, 100, 50));
  COLORREF fore = 0, back = 0;
  App().GetForegroundColor(&fore);
  App().GetBackgroundColor(&back);
  EXPECT_EQ(fore, RGB(12, 34, 56));
  EXPECT_EQ(back, RGB(200, 100, 50));
  EXPECT_EQ(PaintHost()->ForegroundColor(), RGB(12, 34, 56));  // the tools see the same colours
  EXPECT_EQ(PaintHost()->BackgroundColor(), RGB(200, 100, 50));
  EXPECT_EQ(h->StatusBarWindow(), f->m_statusBar.m_hWnd);
  if (f->m_statusBar.m_hWnd) {
    h->SetStatusText(2, "R: 12");
    CString t;
    f->m_statusBar.GetPaneText(2, t);
    EXPECT_STREQ(LPCSTR(t), "R: 12");
    h->SetStatusText(2, nullptr);  // deleted
    f->m_statusBar.GetPaneText(2, t);
    EXPECT_STREQ(LPCSTR(t), "");
  }
  App().SetForegroundColor(keepFore, FALSE);
  App().SetBackgroundColor(keepBack, FALSE);
}

namespace {

using ZkWA2000::WA;

WA *PwWhite(int w, int h) {
  WA *wa = new WA(16, w, h, nullptr, true);
  auto acc = wa->GetAccess();
  for (int y = 0; y < h; ++y) std::memset(acc->GetWriteRow(y), 255, size_t(w) * 3);
  return wa;
}

// The red, green and blue of a pixel of the document's active layer (y from the bottom row).
std::array<int, 3> PwLayerPixel(CLvex40Doc *d, int x, int y) {
  CLayer *l = d->GetActiveLayer();
  WA *wa = l ? l->GetImage() : nullptr;
  if (!wa) return {-1, -1, -1};
  std::array<int, 3> rgb;
  {
    auto acc = wa->GetAccess();
    const BYTE *row = acc->GetReadRow(y - l->Rect().top) + size_t(x - l->Rect().left) * 3;
    rgb = {row[2], row[1], row[0]};
  }
  wa->Release();
  return rgb;
}

// A drag with the left button held from one image point to another, ten moves on the way.
void PwDrag(CLvex40View *v, POINT from, POINT to) {
  auto screen = [v](POINT image) {
    POINT p = v->ImageToClientPoint(image);
    ::ClientToScreen(v->m_hWnd, &p);
    return p;
  };
  POINT p = screen(from);
  LvDriverMouseMove(p.x, p.y);
  LvDriverMouseButton(0, TRUE, p.x, p.y);
  for (int k = 1; k <= 10; ++k) {
    p = screen(POINT{from.x + (to.x - from.x) * k / 10, from.y + (to.y - from.y) * k / 10});
    LvDriverMouseMove(p.x, p.y);
  }
  LvDriverMouseButton(0, FALSE, p.x, p.y);
  ShellTest::Pump();
}

// A paint brush that notes the views it was asked to draw its feedback over.
struct PwOverlayProbe : CPaintBrush {
  std::vector<CLvex40View *> drawnOver;
  void DrawOverlay(CLvex40View *view, HDC dc) override {
    if (dc) drawnOver.push_back(view);
  }
};

}  // namespace

// The dropper as the user runs it: started by its command, the mouse captured by the status
// bar, the pointer moved by the platform's input over the picture and off it, the program idle
// after every move (when the indicators show the status-bar buffer's panes). Each pixel (x, y)
// of the picture is (x, 150, 128).
TEST(PaintWiring, TheDroppersStatusTextsStayAtTheIdleUpdate) {
  CMainFrame *f = App().m_mainFrame;
  ASSERT_TRUE(f && f->m_statusBar.m_hWnd);
  WA *wa = new WA(16, 64, 40, nullptr, true);
  {
    auto acc = wa->GetAccess();
    for (int y = 0; y < 40; ++y) {
      BYTE *row = acc->GetWriteRow(y);
      for (int x = 0; x < 64; ++x) row[3 * x] = 128, row[3 * x + 1] = 150, row[3 * x + 2] = BYTE(x);
    }
  }
  void *doc = App().CreateNewImage("dropper", 0, wa, 0, 1);
  wa->Release();
  ASSERT_TRUE(doc);
  CLvex40View *v = docwin::View(doc);
  ASSERT_TRUE(v);
  v->Activate();
  ShellTest::Pump();
  auto pane = [f](int k) {
    CString t;
    f->m_statusBar.GetPaneText(k, t);
    return std::string(LPCSTR(t));
  };
  auto moveTo = [](POINT p) {
    LvDriverMouseMove(p.x, p.y);
    ShellTest::Pump();
    App().OnIdle(0);
  };
  auto overImage = [v](int x, int y) {
    POINT p = v->ImageToClientPoint(POINT{x, y});
    ::ClientToScreen(v->m_hWnd, &p);
    return p;
  };
  // the pointer's positions as the program shows them without the dropper
  std::string position[2];
  const int xs[2] = {30, 7};
  for (int k = 0; k < 2; ++k) {
    moveTo(overImage(xs[k], 20));
    position[k] = pane(1);
  }
  const std::string description = pane(2);
  ASSERT_FALSE(position[0].empty());
  ASSERT_NE(position[0], position[1]);

  f->SendMessage(WM_COMMAND, ID_DROPPER, 0);
  ASSERT_TRUE(FrameDropper().IsActive());
  ASSERT_EQ(::GetCapture(), f->m_statusBar.m_hWnd);
  RECT bar;
  ::GetWindowRect(f->m_statusBar.m_hWnd, &bar);
  const struct {
    POINT at;
    std::string pointer;  // pane 1
    const char *colour;   // pane 2
  } cases[] = {
      {overImage(30, 20), position[0], "R=30, *G=150, *B=128, *Opacity=255"},
      {overImage(7, 20), position[1], "R=7, *G=150, *B=128, *Opacity=255"},
      // off the picture: the screen's pixel, without an opacity
      {POINT{(bar.left + bar.right) / 2, (bar.top + bar.bottom) / 2}, "", "R=[0-9]+, *G=[0-9]+, *B=[0-9]+ *"},
      {overImage(30, 20), position[0], "R=30, *G=150, *B=128, *Opacity=255"},
  };
  for (const auto &c : cases) {
    moveTo(c.at);
    EXPECT_EQ(pane(1), c.pointer) << c.colour;
    EXPECT_TRUE(std::regex_match(pane(2), std::regex(c.colour)))
        << "pane 2 shows \"" << pane(2) << "\", not " << c.colour;
  }
  // stopped: the picture's description again, the pointer's own position at the next move
  f->SendMessage(WM_COMMAND, ID_DROPPER, 0);
  EXPECT_FALSE(FrameDropper().IsActive());
  moveTo(overImage(30, 20));
  EXPECT_EQ(pane(2), description);
  EXPECT_EQ(pane(1), position[0]);
  App().CloseDocument(doc);
}

TEST(PaintWiring, ABrushStrokeDrawnWithTheMouseIsOneUndoStepAndPaintsAlongItsPath) {
  CMainFrame *f = App().m_mainFrame;
  ASSERT_TRUE(f && f->m_paintAttributes->m_hWnd);
  WA *wa = PwWhite(160, 100);
  void *doc = App().CreateNewImage("stroke", 0, wa, 0, 1);
  wa->Release();
  ASSERT_TRUE(doc);
  CLvex40View *v = docwin::View(doc);
  CLvex40Doc *d = ImageDocument(doc);
  ASSERT_TRUE(v && d);
  v->Activate();
  ShellTest::Pump();
  COLORREF keepFore = 0;
  App().GetForegroundColor(&keepFore);
  App().SetForegroundColor(RGB(0, 0, 0), FALSE);
  // the paint brush by its command: the attributes window shows its page and holds it
  f->SendMessage(WM_COMMAND, ID_LAYER_MOVE, 0);
  f->SendMessage(WM_COMMAND, ID_TOOL_PAINTBRUSH, 0);
  ASSERT_TRUE(dynamic_cast<CPaintBrush *>(f->m_brush));
  EXPECT_EQ(f->m_paintAttributes->m_pBrush, f->m_brush);
  EXPECT_EQ(f->m_paintAttributes->GetActivePage(), &f->m_paintAttributes->m_brushPage);
  if (f->m_paintAttributes->IsWindowVisible()) {
    EXPECT_EQ(::GetActiveWindow(), f->m_paintAttributes->m_hWnd) << "a new tool brings the window to the front";
  }
  // the window activated and left again (the user back at the image): the tool still paints
  f->m_paintAttributes->SendMessage(WM_ACTIVATE, WA_ACTIVE, 0);
  f->m_paintAttributes->SendMessage(WM_ACTIVATE, WA_INACTIVE, 0);
  const int steps = d->Backups().UndoCount();
  PwDrag(v, POINT{30, 50}, POINT{130, 50});
  EXPECT_EQ(d->Backups().UndoCount(), steps + 1) << "one step for the stroke";
  EXPECT_STREQ(static_cast<const char *>(d->StepState().name), "Paint");
  EXPECT_EQ(d->Layers()->GetLayerCount(), 1) << "the stroke layer went into its target";
  // black along the path, untouched white away from it
  for (int x : {30, 60, 80, 100, 130}) {
    const auto on = PwLayerPixel(d, x, 50);
    EXPECT_LT(on[0] + on[1] + on[2], 3 * 64) << x;
  }
  for (POINT far : {POINT{80, 10}, POINT{80, 90}, POINT{5, 50}, POINT{155, 50}})
    EXPECT_EQ(PwLayerPixel(d, far.x, far.y), (std::array<int, 3>{255, 255, 255})) << far.x << "," << far.y;
  // one undo takes the whole stroke back
  EXPECT_EQ(LVUndoObj(&App().m_site, docwin::ToolHandle(doc)), 1);
  for (int x : {30, 80, 130}) EXPECT_EQ(PwLayerPixel(d, x, 50), (std::array<int, 3>{255, 255, 255})) << x;
  EXPECT_EQ(d->Backups().UndoCount(), steps);
  // the tool chosen again: none
  f->SendMessage(WM_COMMAND, ID_TOOL_PAINTBRUSH, 0);
  EXPECT_FALSE(f->m_brush);
  App().SetForegroundColor(keepFore, FALSE);
  App().CloseDocument(doc);
}

TEST(PaintWiring, TheCurrentToolDrawsItsFeedbackWhenAViewPaints) {
  CMainFrame *f = App().m_mainFrame;
  ASSERT_TRUE(f && f->m_paintAttributes->m_hWnd);
  WA *wa = PwWhite(40, 30);
  void *doc = App().CreateNewImage("overlay", 0, wa, 0, 1);
  wa->Release();
  CLvex40View *v = docwin::View(doc);
  ASSERT_TRUE(v);
  auto *probe = new PwOverlayProbe;
  f->SetCurrentBrush(probe);
  ASSERT_EQ(f->m_brush, probe);
  ::RedrawWindow(v->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_NE(std::find(probe->drawnOver.begin(), probe->drawnOver.end(), v), probe->drawnOver.end());
  // without a tool nothing is drawn (and the window lets go of it)
  f->DropBrush();
  EXPECT_EQ(f->m_paintAttributes->m_pBrush, nullptr);
  ::RedrawWindow(v->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  App().CloseDocument(doc);
}
