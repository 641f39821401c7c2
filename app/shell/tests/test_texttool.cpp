// The text tools in the program: the Text command waits for a click on the image, the click
// places a text layer and opens the Text window on it, typed text and OK leave one step and
// the text's pixels, a click on another text layer's row re-targets the window, and Cancel
// after another command leaves that command's step; the window follows the active image window,
// and the image window's title names the text layer as it is typed.
#include <layermgr.h>
#include <lvex40doc.h>
#include <lvex40view.h>
#include <textclick.h>
#include <textdlg.h>
#include <textlayer.h>

#include <string>
#include <vector>

#include "docopen.h"
#include "frame.h"
#include "shelltest.h"

namespace {

using ZkWA2000::WA;

WA *TtWhite(int w, int h) {
  WA *wa = new WA(16, w, h, nullptr, true);
  WAPIX px(wa, 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px.SetPixel(x, y, 255, 255, 255);
  return wa;
}

// A command of the active image, given to its document as the frame's routing does.
void TtCommand(CLvex40Doc *d, UINT command) {
  d->OnCmdMsg(command, CN_COMMAND, nullptr, nullptr);
  ShellTest::Pump();
}

// A click of the text tool of the command on the view's client point.
void TtClickWithTool(CLvex40View *v, UINT command, POINT client) {
  TtCommand(v->Doc(), command);
  POINT p = client;
  ::ClientToScreen(v->m_hWnd, &p);
  LvDriverMouseMove(p.x, p.y);
  LvDriverMouseButton(0, TRUE, p.x, p.y);
  LvDriverMouseButton(0, FALSE, p.x, p.y);
  ShellTest::Pump();
}

// Whether the layer's image or mask holds more than one value (the text was drawn).
bool TtVaries(WA *wa) {
  if (!wa) return false;
  const int bytes = wa->GetW() * wa->GetBPP() / 8;
  std::vector<BYTE> first;
  bool varies = false;
  {
    auto acc = wa->GetAccess();
    for (int y = 0; y < wa->GetH() && !varies; ++y) {
      const BYTE *row = acc->GetReadRow(y);
      if (first.empty()) first.assign(row, row + 1);
      for (int i = 0; i < bytes && !varies; ++i) varies = row[i] != first[0];
    }
  }
  wa->Release();
  return varies;
}
bool TtHasInk(CLayer *l) { return TtVaries(l->GetImage()) || TtVaries(l->GetMask()); }

// The view's window made the active MDI child, as a click on it or the Window menu does.
void TtActivateWindow(CLvex40View *v) {
  ::SendMessageA(App().m_mainFrame->m_hWndMDIClient, WM_MDIACTIVATE, WPARAM(::GetParent(v->m_hWnd)), 0);
  ShellTest::Pump();
}

// The layer the open Text window edits (no reference kept), or null.
CLayer *TtBound(CTextDlg *t) {
  CLayer *l = t ? t->GetTextLayer() : nullptr;
  if (l) l->Release();
  return l;
}

std::string TtTitle(HWND w) {
  char text[300] = "";
  ::GetWindowTextA(w, text, sizeof text);
  return text;
}

bool TtEndsWith(const std::string &s, const std::string &end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

TEST(TextTool, AClickPlacesTextTheWindowEditsItAndCancelKeepsOtherSteps) {
  WA *wa = TtWhite(120, 60);
  void *doc = App().CreateNewImage("text-tool", 0, wa, 0, 1);
  wa->Release();
  ASSERT_TRUE(doc);
  CLvex40View *v = docwin::View(doc);
  CLvex40Doc *d = ImageDocument(doc);
  ASSERT_TRUE(v && d);
  v->Activate();
  ShellTest::Pump();

  // the click: a text layer under it, the Text window open on it
  const int steps = d->Backups().UndoCount();
  TtClickWithTool(v, 32874, POINT{10, 12});
  EXPECT_FALSE(ClickHookRuns());
  CLayer *text = d->GetActiveLayer();
  ASSERT_TRUE(text && text->IsText());
  EXPECT_EQ(text->Rect().bottom, v->ClientToImage(POINT{10, 12}).y);
  EXPECT_EQ(d->Backups().UndoCount(), steps + 1);  // "Insert layer"
  CTextDlg *t = OpenTextWindow();
  ASSERT_NE(t, nullptr);
  CLayer *bound = t->GetTextLayer();
  EXPECT_EQ(bound, text);
  if (bound) bound->Release();

  // typing (the window comes up active with the caret in its editor) and OK: one step, and the
  // layer shows the text
  const int placed = d->Backups().UndoCount();
  HWND edit = ::GetDlgItem(t->m_hWnd, 1210);
  ASSERT_TRUE(edit);
  EXPECT_EQ(::GetActiveWindow(), t->m_hWnd);
  EXPECT_EQ(::GetFocus(), edit);
  LvDriverType("Hi");
  ShellTest::Pump();
  t->OnOK();
  ShellTest::Pump();
  EXPECT_EQ(OpenTextWindow(), nullptr);
  EXPECT_EQ(d->Backups().UndoCount(), placed + 1);
  EXPECT_EQ(d->StepState().name, CString("Move text"));
  EXPECT_TRUE(TtHasInk(text));

  // a second text layer; DblClick re-targets the window to the first one
  TtClickWithTool(v, 32874, POINT{60, 40});
  CLayer *second = d->GetActiveLayer();
  ASSERT_TRUE(second && second->IsText() && second != text);
  t = OpenTextWindow();
  ASSERT_NE(t, nullptr);
  d->SetActiveLayer(text, FALSE, FALSE);
  bound = t->GetTextLayer();
  EXPECT_EQ(bound, text);
  if (bound) bound->Release();
  TtCommand(d, 32875);
  EXPECT_EQ(OpenTextWindow(), t);

  // an edit, then another command: Cancel leaves that command's step
  ::SetFocus(::GetDlgItem(t->m_hWnd, 1210));
  LvDriverType("!");
  ShellTest::Pump();
  EXPECT_EQ(d->StepState().name, CString("Move text"));
  ASSERT_TRUE(d->CreateBackup("Other command"));
  const int withOther = d->Backups().UndoCount();
  t->OnCancel();
  ShellTest::Pump();
  EXPECT_EQ(OpenTextWindow(), nullptr);
  EXPECT_EQ(d->Backups().UndoCount(), withOther);
  EXPECT_EQ(d->StepState().name, CString("Other command"));

  // a key ends the wait of the selection text tool: nothing placed
  const int layers = d->Layers()->GetLayerCount();
  TtCommand(d, 32930);
  EXPECT_TRUE(ClickHookRuns());
  LvDriverKeyPress(VK_ESCAPE);
  ShellTest::Pump();
  EXPECT_FALSE(ClickHookRuns());
  EXPECT_EQ(d->Layers()->GetLayerCount(), layers);

  App().CloseDocument(doc);
  ShellTest::Pump();
}

TEST(TextTool, TheWindowFollowsTheActiveImageWindow) {
  WA *wa = TtWhite(120, 60);
  void *plainDoc = App().CreateNewImage("text-plain", 0, wa, 0, 1);
  void *textDoc = App().CreateNewImage("text-other", 0, wa, 0, 1);
  wa->Release();
  ASSERT_TRUE(plainDoc && textDoc);
  CLvex40View *plain = docwin::View(plainDoc), *other = docwin::View(textDoc);
  CLvex40Doc *otherDoc = ImageDocument(textDoc);
  ASSERT_TRUE(plain && other && otherDoc);
  TtActivateWindow(other);
  TtClickWithTool(other, 32874, POINT{10, 12});
  CLayer *otherText = otherDoc->GetActiveLayer();
  ASSERT_TRUE(otherText && otherText->IsText());
  CTextDlg *t = OpenTextWindow();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(TtBound(t), otherText);

  // an image whose active layer is no text layer: nothing bound, Apply and the editor disabled
  TtActivateWindow(plain);
  ASSERT_EQ(OpenTextWindow(), t);
  EXPECT_EQ(TtBound(t), nullptr);
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(t->m_hWnd, IDOK)));
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(t->m_hWnd, 1210)));

  // back: the other image's text layer is edited again
  TtActivateWindow(other);
  EXPECT_EQ(TtBound(t), otherText);
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(t->m_hWnd, IDOK)));

  // a text layer of each image: activating one binds its own
  TtActivateWindow(plain);
  TtClickWithTool(plain, 32874, POINT{30, 20});
  CLayer *plainText = ImageDocument(plainDoc)->GetActiveLayer();
  ASSERT_TRUE(plainText && plainText->IsText() && plainText != otherText);
  t = OpenTextWindow();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(TtBound(t), plainText);
  TtActivateWindow(other);
  EXPECT_EQ(TtBound(t), otherDoc->GetActiveLayer());
  EXPECT_EQ(TtBound(t), otherText);

  t->OnCancel();
  ShellTest::Pump();
  App().CloseDocument(plainDoc);
  App().CloseDocument(textDoc);
  ShellTest::Pump();
}

TEST(TextTool, TheTitleNamesTheTextLayerAsItIsTyped) {
  WA *wa = TtWhite(120, 60);
  void *doc = App().CreateNewImage("text-title", 0, wa, 0, 1);
  wa->Release();
  ASSERT_TRUE(doc);
  CLvex40View *v = docwin::View(doc);
  ASSERT_TRUE(v);
  TtActivateWindow(v);
  TtClickWithTool(v, 32874, POINT{10, 12});
  CTextDlg *t = OpenTextWindow();
  ASSERT_NE(t, nullptr);
  ::SetFocus(::GetDlgItem(t->m_hWnd, 1210));
  for (const char *typed : {"E", "d", "g", "e"}) {
    LvDriverType(typed);
    ShellTest::Pump();
  }
  EXPECT_PRED2(TtEndsWith, TtTitle(::GetParent(v->m_hWnd)), "[Edge]");
  EXPECT_PRED2(TtEndsWith, TtTitle(App().m_mainFrame->m_hWnd), "[Edge]");
  t->OnCancel();
  ShellTest::Pump();
  App().CloseDocument(doc);
  ShellTest::Pump();
}
