// The Image menu's Crop item, chosen with the keys on the program's own menus (the shipped
// tool modules loaded), opens the crop tool's window over the image in front.
#include <hostapi.h>
#include <lvex40doc.h>

#include <string>

#include "../shelltest.h"
#include "docopen.h"

TEST(CropMenu, TheImageMenusCropOpensTheCropToolsWindow) {
  using ZkWA2000::WA;
  CLvex40App &app = App();
  LVSITE *s = GlobalSite();
  const WORD crop = LVGetRegToolIDNumber(s, "Crop_Tool");
  if (!crop) GTEST_SKIP() << "the build did not make the crop tool's module";
  WA *wa = new WA(16, 30, 20, nullptr, true);
  void *doc = app.CreateNewImage("crop-menu", 0, wa, 0, 1);
  wa->Release();
  ASSERT_TRUE(doc);
  ShellTest::Pump();
  HWND main = app.m_mainFrame->m_hWnd;
  HMENU image = ::GetSubMenu(app.GetDocumentMenu(), 3);
  ASSERT_TRUE(image);
  ::SendMessageA(main, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(image), MAKELPARAM(3, FALSE));
  char text[64] = "";
  ::GetMenuStringA(image, 33111, text, sizeof text, MF_BYCOMMAND);
  EXPECT_EQ(std::string(text), "&Crop...");
  EXPECT_FALSE(::GetMenuState(image, 33111, MF_BYCOMMAND) & MF_GRAYED);
  // Alt+I opens Image on Convert; Down passes Duplicate, Adjust, Image Size and Canvas Size
  ::SetForegroundWindow(main);
  ::SetFocus(docwin::ViewWindow(doc));
  LvDriverKeyCombo(VK_MENU, 'I');
  for (int k = 0; k < 5; ++k) LvDriverKeyPress(VK_DOWN);
  LvDriverKeyPress(VK_RETURN);
  ShellTest::Pump();
  // the active tool window holds the crop tool's pane
  LVTOOLWND *w = LVGetActivePaneDialog(s);
  bool cropPane = false;
  for (LVPANEGROUP *g = w ? LVGetNextPane(s, w, nullptr) : nullptr; g; g = LVGetNextPane(s, w, g)) {
    LVTUNERDATA *d = LVGetPaneData(s, g);
    cropPane = cropPane || (d && d->tool && LVGetToolID(s, d->tool) == crop);
  }
  EXPECT_TRUE(cropPane);
  app.m_mainFrame->SendMessage(WM_COMMAND, 33066, 0);  // Close All Tools
  ShellTest::Pump();
  docwin::SetModified(ImageDocument(doc), 0);
  app.CloseDocument(doc);
  ShellTest::Pump();
}
