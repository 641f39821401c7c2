// The free transform in the program: started from the menus' road, driven by the mouse and the
// keys through its host hook, with the main windows disabled while it runs and enabled after
// every way out; the host's crop and background-picture slots.
#include <lvex40doc.h>
#include <lvex40view.h>
#include <transformhandles.h>

#include <filesystem>
#include <string>

#include "docopen.h"
#include "frame.h"
#include "layerswiring.h"
#include "shelltest.h"

namespace {

using ZkWA2000::WA;

WA *TwFilled(int w, int h, BYTE r, BYTE g, BYTE b) {
  WA *wa = new WA(16, w, h, nullptr, true);
  WAPIX px(wa, 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px.SetPixel(x, y, r, g, b);
  return wa;
}

// what the command route answers for an item's state
struct TwState : CCmdUI {
  int enabled = -1;
  void Enable(BOOL on) override {
    enabled = on ? 1 : 0;
    m_bEnableChanged = TRUE;
  }
};

// the document's composite at an image pixel (y from the bottom row)
COLORREF TwPixel(CLvex40Doc *d, int x, int y) {
  d->UpdateComposite(FALSE);
  WA *wa = d->GetCompositeWA();
  if (!wa) return CLR_INVALID;
  unsigned short r = 0, g = 0, b = 0;
  {
    WAPIX px(wa, 0);
    px.GetPixel(x, y, &r, &g, &b);
  }
  wa->Release();
  return RGB(r, g, b);
}

bool TwEnabled(CWnd *w) { return w && w->m_hWnd && ::IsWindowEnabled(w->m_hWnd); }

POINT TwScreen(CLvex40View *v, POINT client) {
  ::ClientToScreen(v->m_hWnd, &client);
  return client;
}

}  // namespace

TEST(TransformWiring, ACommandStartsItTheMouseDragsAHandleAndEveryWayOutEnablesTheMainWindows) {
  CMainFrame *m = App().m_mainFrame;
  ASSERT_TRUE(m && m->m_hWnd);
  WA *wa = TwFilled(40, 30, 200, 40, 40);
  void *doc = App().CreateNewImage("xform", 0, wa, 0, 1);
  wa->Release();
  ASSERT_TRUE(doc);
  CLvex40View *v = docwin::View(doc);
  CLvex40Doc *d = ImageDocument(doc);
  ASSERT_TRUE(v && d);
  ::SetWindowPos(::GetParent(v->m_hWnd), nullptr, 0, 0, 200, 160, SWP_NOZORDER | SWP_NOACTIVATE);
  ShellTest::Pump();
  v->Activate();
  if (CFrameWnd *f = v->GetParentFrame()) f->SetActiveView(v, FALSE);  // the frame's road to it
  ::SetFocus(v->m_hWnd);
  // the menus' road reaches the view and asks it for the state
  TwState state;
  state.m_nID = 32881;
  state.DoUpdate(m, FALSE);
  EXPECT_EQ(state.enabled, 1);
  enum Way { kEnter, kEscape, kDoubleClick };
  for (Way way : {kEnter, kEscape, kDoubleClick}) {
    SCOPED_TRACE(int(way));
    m->SendMessage(WM_COMMAND, ID_LAYER_MOVE, 0);  // the tool taken up again at the end
    ASSERT_EQ(App().m_currentToolCommand, UINT(ID_LAYER_MOVE));
    const int steps = d->Backups().UndoCount();
    const RECT before = d->GetActiveLayer()->Rect();
    m->SendMessage(WM_COMMAND, 32881, 0);  // Scale
    ASSERT_TRUE(v->IsTransformActive());
    EXPECT_EQ(TransformWindow(), v->m_hWnd);
    EXPECT_EQ(App().m_transform, 1);
    EXPECT_FALSE(TwEnabled(m->m_standardBar));
    EXPECT_FALSE(TwEnabled(m->m_toolsBar));
    EXPECT_FALSE(TwEnabled(m->m_layers));  // its buttons would change the stack under the transform
    EXPECT_TRUE(::IsWindowEnabled(m->m_hWnd));
    EXPECT_EQ(m->m_moveOn, 0);
    state.DoUpdate(m, FALSE);
    EXPECT_EQ(state.enabled, 0);  // one transform at a time
    // the commands that would change the picture under the pending transform are off, those
    // whose handlers have no gate of their own too (Frames, Image Size, Canvas Size, Apply
    // Image, Mixing, the layer's web link)
    for (UINT id : {32890u, 33109u, 33110u, 32862u, 32940u, 32887u}) {
      TwState other;
      other.m_nID = id;
      other.DoUpdate(m, FALSE);
      EXPECT_EQ(other.enabled, 0) << id;
    }
    // the top right corner dragged 12 pixels right and 8 up
    auto *h = dynamic_cast<ScaleInterface *>(v->TransformHandles());
    ASSERT_TRUE(h);
    if (way == kEnter) {  // Shift reaches the handle object as key state 16, and passes on
      LvDriverKey(VK_SHIFT, TRUE);
      ShellTest::Pump();
      EXPECT_EQ(h->keyState, 16);
      LvDriverKey(VK_SHIFT, FALSE);
      ShellTest::Pump();
      EXPECT_EQ(h->keyState, 0);
    }
    // a corner other than the last drag's, so that the press is no double click
    const int corner = way == kEscape ? 0 : 2, dx = corner == 2 ? 12 : -12;
    const POINT from = TwScreen(v, h->P[corner]), to = {from.x + dx, from.y - dx * 2 / 3};
    LvDriverMouseMove(from.x, from.y);
    LvDriverMouseButton(0, TRUE, from.x, from.y);
    ShellTest::Pump();
    LvDriverMouseMove(to.x, to.y);
    LvDriverMouseButton(0, FALSE, to.x, to.y);
    ShellTest::Pump();
    ASSERT_TRUE(v->IsTransformActive());
    EXPECT_EQ(d->Backups().UndoCount(), steps + 1);  // the preview's one step
    if (way == kDoubleClick) {
      const POINT c = TwScreen(v, POINT{5, 5});
      LvDriverDoubleClick(c.x, c.y);
    } else {
      LvDriverKeyPress(way == kEnter ? VK_RETURN : VK_ESCAPE);
    }
    ShellTest::Pump();
    EXPECT_FALSE(v->IsTransformActive());
    EXPECT_EQ(TransformWindow(), nullptr);
    EXPECT_EQ(App().m_transform, 0);
    EXPECT_TRUE(TwEnabled(m->m_standardBar));
    EXPECT_TRUE(TwEnabled(m->m_toolsBar));
    EXPECT_TRUE(TwEnabled(m->m_layers));
    EXPECT_EQ(m->m_moveOn, 1);
    ASSERT_EQ(d->Layers()->GetLayerCount(), 1);
    const RECT now = d->GetActiveLayer()->Rect();
    if (way == kEscape) {
      EXPECT_EQ(d->Backups().UndoCount(), steps);
      EXPECT_TRUE(::EqualRect(&now, &before));
    } else {
      EXPECT_EQ(d->Backups().UndoCount(), steps + 1);
      EXPECT_STREQ(static_cast<const char *>(d->StepState().name), "Layer transformation");
      EXPECT_EQ(now.right - now.left, before.right - before.left + 12);
      EXPECT_EQ(now.bottom - now.top, before.bottom - before.top + 8);
      d->UndoRedo(FALSE);
    }
    // the hook is gone: a key reaches the program as before
    LvDriverKeyPress(VK_ESCAPE);
    ShellTest::Pump();
    EXPECT_FALSE(v->IsTransformActive());
  }
  App().CloseDocument(doc);
  ShellTest::Pump();
}

TEST(TransformWiring, HostSlotsCropTheDocumentAndHandOutTheBackgroundPattern) {
  LVSITE *s = GlobalSite();
  const std::string path = ShellTest::dir + "/xform-quarters.bmp";
  // red, the top right quarter blue (ImageMagick counts rows from the top)
  ShellTest::Run("convert -size 8x6 xc:'#ff0000' -fill '#0000ff' -draw 'rectangle 4,0 7,2' BMP3:'" + path + "'");
  void *doc = CLvex40DocManager::OpenImageFile(path.c_str());
  ASSERT_TRUE(doc);
  CLvex40Doc *d = ImageDocument(doc);
  ASSERT_TRUE(d);
  // a copy of the top right quarter (image rows count upward) in a new window
  const RECT quarter = {4, 3, 8, 6};
  HWND made = LVCropDocument(s, docwin::ToolHandle(doc), &quarter, 1, 1, nullptr);
  ASSERT_TRUE(made);
  void *copy = GetDocOfImageWnd(made);
  ASSERT_TRUE(copy && copy != doc);
  EXPECT_EQ(ImageDocument(copy)->ImageWidth(), 4);
  EXPECT_EQ(ImageDocument(copy)->ImageHeight(), 3);
  EXPECT_EQ(TwPixel(ImageDocument(copy), 0, 0), RGB(0, 0, 255));
  EXPECT_EQ(TwPixel(ImageDocument(copy), 3, 2), RGB(0, 0, 255));
  EXPECT_EQ(d->ImageWidth(), 8);
  App().CloseDocument(copy);
  ShellTest::Pump();
  // in place: one step, the document's own window
  const int steps = d->Backups().UndoCount();
  const RECT left = {0, 0, 4, 6};
  EXPECT_EQ(LVCropDocument(s, docwin::ToolHandle(doc), &left, 0, 0, nullptr), docwin::ViewWindow(doc));
  EXPECT_EQ(d->ImageWidth(), 4);
  EXPECT_EQ(d->Backups().UndoCount(), steps + 1);
  EXPECT_EQ(TwPixel(d, 3, 5), RGB(255, 0, 0));
  // nothing to crop: no window, nothing changed
  const RECT empty = {2, 2, 2, 5};
  EXPECT_EQ(LVCropDocument(s, docwin::ToolHandle(doc), &empty, 0, 0, nullptr), nullptr);
  EXPECT_EQ(LVCropDocument(s, nullptr, &left, 0, 0, nullptr), nullptr);
  EXPECT_EQ(d->Backups().UndoCount(), steps + 1);

  // the background picture: a whole pointer, a 16 x 16 pattern that an independent reader
  // sees with white at the top left and silver squares beside it
  ULONG_PTR picture = 0;
  EXPECT_EQ(LVGetDocBackground(s, nullptr, &picture), 0);
  ASSERT_EQ(LVGetDocBackground(s, docwin::ToolHandle(doc), &picture), 1);
  const auto *head = reinterpret_cast<const BITMAPINFOHEADER *>(picture);
  ASSERT_EQ(head->biWidth, 16);
  ASSERT_EQ(head->biHeight, 16);
  ASSERT_EQ(head->biBitCount, 4);
  const size_t packed = head->biSize + 16 * sizeof(RGBQUAD) + 16 * 8;
  const std::string bmp = ShellTest::dir + "/xform-pattern.bmp";
  BITMAPFILEHEADER file = {};
  file.bfType = 0x4D42;
  file.bfSize = DWORD(sizeof file + packed);
  file.bfOffBits = DWORD(sizeof file + head->biSize + 16 * sizeof(RGBQUAD));
  FILE *f = std::fopen(bmp.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fwrite(&file, sizeof file, 1, f);
  std::fwrite(head, packed, 1, f);
  std::fclose(f);
  const std::string seen = ShellTest::Run("convert '" + bmp +
                                          "' -format '%[fx:int(255*p{0,0}.r+0.5)] %[fx:int(255*p{8,0}.g+0.5)] "
                                          "%[fx:int(255*p{0,8}.b+0.5)] %[fx:int(255*p{15,15}.r+0.5)]' info:");
  EXPECT_EQ(seen, "255 192 192 255");
  App().CloseDocument(doc);
  ShellTest::Pump();
}
