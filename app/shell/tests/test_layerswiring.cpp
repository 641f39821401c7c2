// The frame's Layers palette lets go of a document's layers when the document closes, also while
// the frame is not the source of active images (hidden), so that it never paints a freed layer.
#include <lvex40doc.h>
#include <lvex40view.h>

#include "docopen.h"
#include "frame.h"
#include "layerswiring.h"
#include "shelltest.h"

namespace {

void *LwNewImage(const char *name, int w, int h) {
  auto *wa = new ZkWA2000::WA(24, w, h, nullptr, true);
  void *doc = App().CreateNewImage(name, 0, wa, 0, 1);
  wa->Release();
  return doc;
}

void LwRepaint(CShellLayers *p) {
  ::RedrawWindow(p->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  if (p->m_list.m_hWnd) ::RedrawWindow(p->m_list.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  ShellTest::Pump();
}

}  // namespace

TEST(LayersWiring, ClosedDocumentsLeaveThePaletteWhileTheFrameIsHidden) {
  CMainFrame *m = App().m_mainFrame;
  ASSERT_TRUE(m && m->m_hWnd && m->m_layers && m->m_layers->m_hWnd);
  CShellLayers *pal = m->m_layers;
  const bool hadSource = m->m_imageSource != nullptr;
  m->ShowWindow(SW_SHOWNORMAL);
  void *first = LwNewImage("first", 12, 10), *second = LwNewImage("second", 14, 8);
  ASSERT_TRUE(first && second);
  CLvex40Doc *firstDoc = ImageDocument(first), *secondDoc = ImageDocument(second);
  ASSERT_TRUE(firstDoc && secondDoc);
  // the palette shows the second document, then the frame is hidden: it is no longer the
  // source of active images and hears of no activation
  CLvex40View *v = docwin::View(second);
  ASSERT_TRUE(v);
  App().m_activeImage = v->m_hWnd;
  m->OnViewActivated(v->m_hWnd);
  ASSERT_EQ(pal->m_doc, secondDoc);
  ASSERT_EQ(pal->m_list.m_rows.size(), size_t(secondDoc->Layers()->GetLayerCount()));
  m->ShowWindow(SW_HIDE);
  ShellTest::Pump();
  // the shown document closes first: the palette follows the one left, and paints its rows
  App().CloseDocument(second);
  EXPECT_NE(pal->m_doc, secondDoc);
  EXPECT_NE(pal->m_target, second);
  m->ShowWindow(SW_SHOWNORMAL);
  pal->ShowWindow(SW_SHOWNOACTIVATE);
  LwRepaint(pal);
  EXPECT_EQ(pal->m_doc, firstDoc);
  EXPECT_EQ(pal->m_list.m_rows.size(), size_t(firstDoc->Layers()->GetLayerCount()));
  // hidden again, the last one closes: an empty palette
  m->ShowWindow(SW_HIDE);
  ShellTest::Pump();
  App().CloseDocument(first);
  EXPECT_EQ(pal->m_doc, nullptr);
  EXPECT_TRUE(pal->m_list.m_rows.empty());
  m->ShowWindow(SW_SHOWNORMAL);
  LwRepaint(pal);
  pal->ShowAfterFlag();
  if (hadSource && !m->m_imageSource) m->m_imageSource = BeginImageWndEnum();
}
