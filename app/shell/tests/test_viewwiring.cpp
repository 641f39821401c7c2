// The image views behind the program's windows: files and new images shown by their views as
// the user sees them, the frame's rulers following the view, the zoom mode's end on a click
// elsewhere, and the question before a new image replaces an embedded picture.
#include <lvex40doc.h>
#include <lvex40view.h>
#include <lvhandles.h>

#include <filesystem>
#include <string>

#include "docopen.h"
#include "frame.h"
#include "shelltest.h"

namespace {

using ZkWA2000::WA;

std::string VwDir() {
  std::string d = ShellTest::dir + "/viewwiring";
  std::filesystem::create_directories(d);
  return d;
}

WA *VwFilled(int w, int h, BYTE r, BYTE g, BYTE b) {
  WA *wa = new WA(16, w, h, nullptr, true);
  WAPIX px(wa, 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px.SetPixel(x, y, r, g, b);
  return wa;
}

void VwClose(void *doc) {
  if (doc) App().CloseDocument(doc);
  ShellTest::Pump();
}

}  // namespace

// Everything composed and painted, then the colour the user sees at an image pixel (image y
// counts from the bottom row).
COLORREF ShellTest::ViewPixel(void *doc, int x, int y) {
  CLvex40View *v = docwin::View(doc);
  CLvex40Doc *d = ImageDocument(doc);
  if (!v || !d) return CLR_INVALID;
  for (int i = 0; i < 3; ++i) {
    if (d->Redraw()) d->Redraw()->FinishNow();
    Pump();
    ::RedrawWindow(::GetParent(v->m_hWnd), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  }
  POINT p = v->ImageToClientPoint(POINT{x, y});
  ::ClientToScreen(v->m_hWnd, &p);
  HWND top = ::GetAncestor(v->m_hWnd, GA_ROOT);
  RECT w = {};
  ::GetWindowRect(top, &w);  // the surface counts from the window's corner
  return LvGetWindowSurfacePixel(top, p.x - w.left, p.y - w.top);
}

TEST(ViewWiring, AMagickBitmapOpensAndItsViewShowsItsPixels) {
  // red, the top right quarter blue (ImageMagick counts rows from the top)
  const std::string path = VwDir() + "/quarters.bmp";
  ShellTest::Run("convert -size 8x6 xc:'#ff0000' -fill '#0000ff' -draw 'rectangle 4,0 7,2' BMP3:'" + path + "'");
  ASSERT_TRUE(std::filesystem::exists(path));
  void *doc = CLvex40DocManager::OpenImageFile(path.c_str());
  ASSERT_TRUE(doc);
  CLvex40View *v = docwin::View(doc);
  ASSERT_TRUE(v);
  EXPECT_TRUE(IsImageViewWindow(v->m_hWnd));
  EXPECT_EQ(GetDocOfImageWnd(v->m_hWnd), doc);
  EXPECT_EQ(v->Doc(), ImageDocument(doc));
  EXPECT_EQ(ImageDocument(doc)->ImageViewCount(), 1);
  EXPECT_EQ(v->Percent(), 100.0);
  // picture row 1 is image row 4
  EXPECT_EQ(ShellTest::ViewPixel(doc, 5, 4), RGB(0, 0, 255));
  EXPECT_EQ(ShellTest::ViewPixel(doc, 1, 4), RGB(255, 0, 0));
  EXPECT_EQ(ShellTest::ViewPixel(doc, 6, 0), RGB(255, 0, 0));
  VwClose(doc);
}

TEST(ViewWiring, NewImagesAndPastedImagesOpenInViews) {
  WA *wa = VwFilled(10, 7, 30, 60, 90);
  void *doc = App().CreateNewImage("fresh", 0, wa, 1, 1);
  wa->Release();
  ASSERT_TRUE(doc);
  CLvex40View *v = docwin::View(doc);
  ASSERT_TRUE(v);
  auto *frame = dynamic_cast<CChildFrame *>(CWnd::FromHandlePermanent(::GetParent(v->m_hWnd)));
  ASSERT_TRUE(frame);
  EXPECT_EQ(App().m_activeImage, v->m_hWnd);
  EXPECT_TRUE(ImageDocument(doc)->IsModified());
  char title[128] = "";
  ::GetWindowTextA(frame->m_hWnd, title, sizeof title);
  EXPECT_EQ(std::string(title).rfind("fresh", 0), 0u) << title;
  EXPECT_EQ(ShellTest::ViewPixel(doc, 9, 6), RGB(30, 60, 90));
  // a picture made elsewhere (paste as a new image) becomes an untitled document with its view
  WA *pasted = VwFilled(3, 3, 200, 0, 0);
  CLvex40Doc *made = DocHost()->NewImageFromWA(pasted);
  pasted->Release();
  ASSERT_TRUE(made);
  HWND w = App().m_activeImage;
  void *second = GetDocOfImageWnd(w);
  ASSERT_EQ(ImageDocument(second), made);
  EXPECT_EQ(std::string(docwin::Title(second)).rfind("UNTITLED.", 0), 0u) << docwin::Title(second);
  EXPECT_EQ(ShellTest::ViewPixel(second, 1, 1), RGB(200, 0, 0));
  VwClose(second);
  VwClose(doc);
}

TEST(ViewWiring, TheFramesRulersFollowTheViewAndTheTextsUseItsUnit) {
  WA *wa = VwFilled(400, 300, 0, 0, 0);
  wa->SetXRes(300);
  wa->SetYRes(300);
  void *doc = App().CreateNewImage("rulers", 0, wa, 0, 1);
  wa->Release();
  ASSERT_TRUE(doc);
  CLvex40View *v = docwin::View(doc);
  ASSERT_TRUE(v);
  auto *frame = dynamic_cast<CZelkoChildFrm *>(CWnd::FromHandlePermanent(::GetParent(v->m_hWnd)));
  ASSERT_TRUE(frame);
  const int units = App().m_rulersUnits;
  App().m_rulersUnits = 1;  // inches
  if (v->m_showRulers) ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_VIEW_SHOWRULERS, 0);
  ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_VIEW_SHOWRULERS, 0);
  EXPECT_EQ(frame->m_shown, 1);
  EXPECT_EQ(frame->m_imageW, 400);
  EXPECT_EQ(frame->m_imageH, 300);
  EXPECT_EQ(frame->m_units, 1);
  framecalc::RulerGeometry g = frame->StripGeometry(false);
  EXPECT_EQ(g.resolution, 300);
  EXPECT_DOUBLE_EQ(g.scale, v->ZoomRatio());
  // zoomed to 200 %: half an image pixel per window pixel; scrolled: the offsets follow
  v->ZoomToPercent(200);
  EXPECT_DOUBLE_EQ(frame->StripGeometry(false).scale, 0.5);
  v->ScrollToPoint(40, 30);
  const POINT o = v->ScrollOrigin();
  EXPECT_EQ(frame->StripGeometry(false).scroll, o.x);
  EXPECT_EQ(frame->StripGeometry(true).scroll, o.y);
  // 150 pixels at 300 dpi: half an inch, 1.27 cm, 36 points; the top row shows as 0
  EXPECT_EQ(v->FormatPointerCoords(150, 299, TRUE).substr(v->FormatPointerCoords(150, 299, TRUE).find('(')), "(0.500,0.000)");
  App().m_rulersUnits = 0;
  EXPECT_EQ(v->FormatPointerCoords(150, 299, TRUE).substr(v->FormatPointerCoords(150, 299, TRUE).find('(')), "(1.27,0.00)");
  App().m_rulersUnits = 3;
  EXPECT_EQ(v->FormatPointerCoords(150, 299, TRUE).substr(v->FormatPointerCoords(150, 299, TRUE).find('(')), "(36.000,0.000)");
  App().m_rulersUnits = units;
  ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_VIEW_SHOWRULERS, 0);
  EXPECT_EQ(frame->m_shown, 0);
  VwClose(doc);
}

TEST(ViewWiring, TheZoomModeZoomsOnTheViewAndEndsOnAClickElsewhere) {
  WA *a = VwFilled(40, 30, 10, 10, 10), *b = VwFilled(20, 20, 50, 50, 50);
  void *first = App().CreateNewImage("zoom-a", 0, a, 0, 1);
  void *second = App().CreateNewImage("zoom-b", 0, b, 0, 1);
  a->Release();
  b->Release();
  ASSERT_TRUE(first && second);
  CLvex40View *va = docwin::View(first), *vb = docwin::View(second);
  ASSERT_TRUE(va && vb);
  // the frames apart, so that a click lands on one view only
  ::SetWindowPos(::GetParent(va->m_hWnd), nullptr, 0, 0, 200, 160, SWP_NOZORDER | SWP_NOACTIVATE);
  ::SetWindowPos(::GetParent(vb->m_hWnd), nullptr, 220, 0, 200, 160, SWP_NOZORDER | SWP_NOACTIVATE);
  ShellTest::Pump();
  va->Activate();
  const double before = va->Percent();
  ::SendMessageA(va->m_hWnd, WM_COMMAND, ID_VIEW_ZOOMMODE, 0);
  ASSERT_EQ(va->m_zoomMode, 1);
  auto clickOn = [](CLvex40View *v, int button) {
    POINT p = {5, 5};
    ::ClientToScreen(v->m_hWnd, &p);
    LvDriverMouseMove(p.x, p.y);
    LvDriverMouseButton(button, TRUE, p.x, p.y);
    LvDriverMouseButton(button, FALSE, p.x, p.y);
    ShellTest::Pump();
  };
  clickOn(va, 0);  // a click on the view zooms in a step; the mode stays
  EXPECT_EQ(va->Percent(), lvzoom::NextStep(before, true));
  EXPECT_EQ(va->m_zoomMode, 1);
  clickOn(va, 1);  // a right click zooms out a step
  EXPECT_EQ(va->Percent(), before);
  EXPECT_EQ(va->m_zoomMode, 1);
  const double other = vb->Percent();
  clickOn(vb, 0);  // a click on another window ends the mode and zooms nothing
  EXPECT_EQ(va->m_zoomMode, 0);
  EXPECT_FALSE(PointPickingRuns(va));
  EXPECT_EQ(va->Percent(), before);
  EXPECT_EQ(vb->Percent(), other);
  VwClose(second);
  VwClose(first);
}

TEST(ViewWiring, ANewImageOverAnEmbeddedPictureAsksCreateNewReplaceOrCancel) {
  WA *wa = VwFilled(6, 4, 0, 200, 0);
  void *doc = App().CreateNewImage("embedded", 0, wa, 0, 1);
  wa->Release();
  ASSERT_TRUE(doc);
  CLvex40Doc *embedded = ImageDocument(doc);
  ASSERT_TRUE(embedded);
  embedded->m_bEmbedded = TRUE;  // as a container's embedding makes it
  // out of the way of the windows that open at the usual place
  ::SetWindowPos(::GetParent(docwin::ViewWindow(doc)), nullptr, 400, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  App().m_activeImage = docwin::ViewWindow(doc);
  auto offer = [](UINT key, BYTE red) {
    WA *fresh = VwFilled(6, 4, red, 0, 0);
    if (key == 'R')
      LvDriverKeyCombo(VK_MENU, 'R');  // Alt+R: "&Replace Embedding"
    else
      LvDriverKeyPress(key);
    int r = CLvex40Doc::CreateNewImageOrReplaceEmbedding(fresh, "offered", 0, 0, 1);
    fresh->Release();
    return r;
  };
  const int steps = embedded->Backups().UndoCount();
  const size_t open = docwin::Documents().size();
  // Cancel: nothing done, and the answer is still done
  EXPECT_EQ(offer(VK_ESCAPE, 10), 1);
  EXPECT_EQ(docwin::Documents().size(), open);
  EXPECT_EQ(embedded->Backups().UndoCount(), steps);
  // Replace Embedding (Alt+R): the embedded picture's edited image, one step "New image"
  EXPECT_EQ(offer('R', 20), 1);
  EXPECT_EQ(docwin::Documents().size(), open);
  EXPECT_EQ(embedded->Backups().UndoCount(), steps + 1);
  EXPECT_STREQ(static_cast<const char *>(embedded->StepState().name), "New image");
  EXPECT_EQ(ShellTest::ViewPixel(doc, 0, 0), RGB(20, 0, 0));
  // Create New (the default button): a document of its own
  EXPECT_EQ(offer(VK_RETURN, 30), 1);
  ASSERT_EQ(docwin::Documents().size(), open + 1);
  void *made = GetDocOfImageWnd(App().m_activeImage);
  EXPECT_NE(made, doc);
  EXPECT_STREQ(docwin::Title(made), "offered");
  EXPECT_EQ(ShellTest::ViewPixel(made, 0, 0), RGB(30, 0, 0));
  VwClose(made);
  // without an embedded picture no question: a new document at once
  embedded->m_bEmbedded = FALSE;
  App().m_activeImage = docwin::ViewWindow(doc);
  WA *plain = VwFilled(2, 2, 1, 2, 3);
  EXPECT_EQ(CLvex40Doc::CreateNewImageOrReplaceEmbedding(plain, "plain", 0, 0, 1), 1);
  plain->Release();
  EXPECT_EQ(docwin::Documents().size(), open + 1);
  VwClose(GetDocOfImageWnd(App().m_activeImage));
  VwClose(doc);
}

TEST(ViewWiring, HostSlotsForSaveOptionsNewLayersLayerFlagsAndDuplicates) {
  LVSITE *s = GlobalSite();
  WA *wa = VwFilled(8, 6, 40, 50, 60);
  void *doc = App().CreateNewImage("slots", 0, wa, 0, 1);
  wa->Release();
  ASSERT_TRUE(doc);
  CLvex40Doc *d = ImageDocument(doc);
  // no save options yet: 0; then a handle of the process's table to a copy of the block
  EXPECT_EQ(LVGetObjSaveOptions(s, docwin::ToolHandle(doc)), 0u);
  const char block[] = "quality=85";
  d->SetSaveOptions(block, sizeof block);
  const DWORD token = LVGetObjSaveOptions(s, docwin::ToolHandle(doc));
  ASSERT_NE(token, 0u);
  HGLOBAL copy = HGLOBAL(LvHandleTable::Lookup(token));
  ASSERT_TRUE(copy);
  EXPECT_EQ(::GlobalSize(copy), sizeof block);
  EXPECT_STREQ(static_cast<const char *>(::GlobalLock(copy)), block);
  ::GlobalUnlock(copy);
  LvHandleTable::Unregister(token);
  EXPECT_EQ(LvHandleTable::Lookup(token), nullptr);
  ::GlobalFree(copy);
  // the container's name is cut to the buffer
  d->SetContainerName("Report.doc");
  char name[5];
  d->CopyContainerName(name, sizeof name);
  EXPECT_STREQ(name, "Repo");
  // a new layer over a rectangle after the active one, one undo step; its flags
  const int steps = d->Backups().UndoCount();
  EXPECT_EQ(LVCreateNewLayer(s, docwin::ToolHandle(doc), 1, 1, 5, 4, 1, 1, 0), 1);
  EXPECT_EQ(LVGetNumberOfLayers(s, docwin::ToolHandle(doc)), 2);
  EXPECT_EQ(d->Backups().UndoCount(), steps + 1);
  EXPECT_EQ(LVCreateNewLayer(s, docwin::ToolHandle(doc), 5, 5, 5, 9, 1, 1, 0), -1);  // an empty rectangle
  DWORD flags = 0xFFFFFFFF;
  EXPECT_EQ(LVGetLayerPSDFlags(s, docwin::ToolHandle(doc), 1, &flags), 1);
  EXPECT_EQ(flags & 0x700000u, 0u);
  EXPECT_EQ(LVGetLayerPSDFlags(s, docwin::ToolHandle(doc), 7, &flags), 0);
  // a duplicate opens in a window of its own with the same layers
  HWND copyWnd = LVDuplicateDocument(s, docwin::ToolHandle(doc));
  ASSERT_TRUE(copyWnd);
  void *dup = GetDocOfImageWnd(copyWnd);
  ASSERT_TRUE(ImageDocument(dup));
  EXPECT_NE(dup, doc);
  EXPECT_EQ(LVGetNumberOfLayers(s, LVGetImageObj(s, copyWnd)), 2);
  VwClose(dup);
  VwClose(doc);
}
