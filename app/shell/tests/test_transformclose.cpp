// A pending free transform when its window is minimised or closed, its document closed or the
// program closed: the question whether to apply it (Yes applies, No discards, Cancel keeps it
// and the window), scripted through the message boxes.
#include <lvex40doc.h>
#include <lvex40view.h>
#include <transformhandles.h>

#include <string>
#include <vector>

#include "docopen.h"
#include "frame.h"
#include "navwiring.h"
#include "shelltest.h"

namespace {

using ZkWA2000::WA;

WA *TcFilled(int w, int h) {
  WA *wa = new WA(16, w, h, nullptr, true);
  WAPIX px(wa, 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px.SetPixel(x, y, 40, 160, 40);
  return wa;
}

struct TcImage {
  void *doc = nullptr;
  CLvex40View *view = nullptr;
  CLvex40Doc *d = nullptr;
  HWND frame = nullptr;
};

TcImage TcOpen(const char *name) {
  TcImage t;
  WA *wa = TcFilled(40, 30);
  t.doc = App().CreateNewImage(name, 0, wa, 0, 1);
  wa->Release();
  t.view = t.doc ? docwin::View(t.doc) : nullptr;
  t.d = t.doc ? ImageDocument(t.doc) : nullptr;
  t.frame = t.view ? ::GetParent(t.view->m_hWnd) : nullptr;
  if (t.frame) ::SetWindowPos(t.frame, nullptr, 0, 0, 200, 160, SWP_NOZORDER | SWP_NOACTIVATE);
  ShellTest::Pump();
  return t;
}

// The image's window in front and the Scale transform started from the menus' road.
void TcStart(const TcImage &t) {
  CMainFrame *m = App().m_mainFrame;
  ::SendMessageA(m->m_hWndMDIClient, WM_MDIACTIVATE, WPARAM(t.frame), 0);
  ShellTest::Pump();
  t.view->Activate();
  if (CFrameWnd *f = t.view->GetParentFrame()) f->SetActiveView(t.view, FALSE);
  ::SetFocus(t.view->m_hWnd);
  m->SendMessage(WM_COMMAND, 32881, 0);
}

// The top right corner dragged 12 pixels right and 8 up: a preview step.
void TcDragCorner(const TcImage &t) {
  auto *h = dynamic_cast<ScaleInterface *>(t.view->TransformHandles());
  ASSERT_TRUE(h);
  POINT from = h->P[2];
  ::ClientToScreen(t.view->m_hWnd, &from);
  const POINT to = {from.x + 12, from.y - 8};
  LvDriverMouseMove(from.x, from.y);
  LvDriverMouseButton(0, TRUE, from.x, from.y);
  ShellTest::Pump();
  LvDriverMouseMove(to.x, to.y);
  LvDriverMouseButton(0, FALSE, to.x, to.y);
  ShellTest::Pump();
}

// The one question asked since the boxes were cleared.
void TcExpectQuestion(UINT buttons) {
  ASSERT_EQ(LvGetMessageBoxCount(), 1);
  LVMSGBOXRECORD box = {};
  ASSERT_TRUE(LvGetMessageBox(0, &box));
  EXPECT_STREQ(box.text, "Apply the transfornation ?");
  EXPECT_EQ(UINT(box.type & MB_TYPEMASK), buttons);
  EXPECT_EQ(UINT(box.type & MB_ICONMASK), UINT(MB_ICONQUESTION));
  LvClearMessageBoxes();
}

}  // namespace

TEST(TransformClose, MinimisingAsksToApplyYesAppliesNoDiscardsCancelStays) {
  CMainFrame *m = App().m_mainFrame;
  ASSERT_TRUE(m && m->m_hWnd);
  TcImage t = TcOpen("minimised");
  ASSERT_TRUE(t.view && t.frame);
  const RECT original = t.d->GetActiveLayer()->Rect();
  const int steps = t.d->Backups().UndoCount();
  LvClearMessageBoxes();
  struct {
    int answer;
    bool minimised, applied;
  } const cases[] = {{IDCANCEL, false, false}, {IDNO, true, false}, {IDYES, true, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.answer);
    if (::IsIconic(t.frame)) ::SendMessageA(t.frame, WM_SYSCOMMAND, SC_RESTORE, 0);
    if (!t.view->IsTransformActive()) TcStart(t);
    ASSERT_TRUE(t.view->IsTransformActive());
    // the Navigator is disabled while the transform runs
    EXPECT_FALSE(::IsWindowEnabled(m->m_navigator->m_hWnd));
    TcDragCorner(t);
    LvScriptMessageBoxAnswer(c.answer);
    ::SendMessageA(t.frame, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ShellTest::Pump();
    TcExpectQuestion(MB_YESNOCANCEL);
    EXPECT_EQ(::IsIconic(t.frame) != 0, c.minimised);
    EXPECT_EQ(t.view->IsTransformActive(), !c.minimised);
    if (!c.minimised) continue;
    EXPECT_TRUE(::IsWindowEnabled(m->m_navigator->m_hWnd));
    const RECT now = t.d->GetActiveLayer()->Rect();
    if (c.applied) {
      EXPECT_EQ(t.d->Backups().UndoCount(), steps + 1);
      EXPECT_STREQ(static_cast<const char *>(t.d->StepState().name), "Layer transformation");
      EXPECT_EQ(now.right - now.left, original.right - original.left + 12);
    } else {
      EXPECT_EQ(t.d->Backups().UndoCount(), steps);
      EXPECT_TRUE(::EqualRect(&now, &original));
    }
  }
  // without a transform the window minimises without a question
  ::SendMessageA(t.frame, WM_SYSCOMMAND, SC_RESTORE, 0);
  ::SendMessageA(t.frame, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(::IsIconic(t.frame));
  EXPECT_EQ(LvGetMessageBoxCount(), 0);
  ::SendMessageA(t.frame, WM_SYSCOMMAND, SC_RESTORE, 0);
  App().CloseDocument(t.doc);
  ShellTest::Pump();
}

TEST(TransformClose, CancellingKeepsTheWindowTheDocumentAndTheProgramWithTheImageInFront) {
  CMainFrame *m = App().m_mainFrame;
  ASSERT_TRUE(m && m->m_hWnd);
  TcImage t = TcOpen("kept"), other = TcOpen("other");
  ASSERT_TRUE(t.view && other.view);
  TcStart(t);
  ASSERT_TRUE(t.view->IsTransformActive());
  LvClearMessageBoxes();
  // the window's close box
  LvScriptMessageBoxAnswer(IDCANCEL);
  ::SendMessageA(t.frame, WM_SYSCOMMAND, SC_CLOSE, 0);
  ShellTest::Pump();
  TcExpectQuestion(MB_YESNOCANCEL);
  EXPECT_TRUE(::IsWindow(t.frame));
  EXPECT_TRUE(docwin::IsOpen(t.doc));
  ASSERT_TRUE(t.view->IsTransformActive());
  // the document's Close command
  LvScriptMessageBoxAnswer(IDCANCEL);
  EXPECT_TRUE(t.d->CanCloseFrame(static_cast<CFrameWnd *>(CWnd::FromHandlePermanent(t.frame))) == FALSE);
  TcExpectQuestion(MB_YESNOCANCEL);
  EXPECT_TRUE(docwin::IsOpen(t.doc));
  ASSERT_TRUE(t.view->IsTransformActive());
  // the program's close: it stays, and the transforming image comes to the front (the script
  // window's question, when it has one, is answered No)
  ::SendMessageA(m->m_hWndMDIClient, WM_MDIACTIVATE, WPARAM(other.frame), 0);
  ShellTest::Pump();
  ASSERT_TRUE(t.view->IsTransformActive());
  ASSERT_EQ(HWND(::SendMessageA(m->m_hWndMDIClient, WM_MDIGETACTIVE, 0, 0)), other.frame);
  std::vector<std::string> asked;
  LVMSGBOXHANDLER before = LvSetMessageBoxHandler(
      [](HWND, LPCSTR text, LPCSTR, UINT, void *user) -> int {
        static_cast<std::vector<std::string> *>(user)->push_back(text ? text : "");
        return text && std::string(text) == "Apply the transfornation ?" ? IDCANCEL : IDNO;
      },
      &asked);
  m->SendMessage(WM_CLOSE, 0, 0);
  ShellTest::Pump();
  LvSetMessageBoxHandler(before, nullptr);
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back(), "Apply the transfornation ?");
  ASSERT_TRUE(::IsWindow(m->m_hWnd));
  EXPECT_EQ(App().m_mainFrame, m);
  EXPECT_TRUE(t.view->IsTransformActive());
  EXPECT_EQ(HWND(::SendMessageA(m->m_hWndMDIClient, WM_MDIGETACTIVE, 0, 0)), t.frame);
  // asked once more, discarding: the transform ends
  LvScriptMessageBoxAnswer(IDNO);
  EXPECT_TRUE(t.view->CanCloseTransform());
  TcExpectQuestion(MB_YESNOCANCEL);
  EXPECT_EQ(TransformWindow(), nullptr);
  App().CloseDocument(t.doc);
  App().CloseDocument(other.doc);
  ShellTest::Pump();
}
