// The web page output as the program runs it: "As &HTML..." over the active image's slices.
#include <dlgscript.h>
#include <docopen.h>
#include <layermgr.h>
#include <lvex40doc.h>
#include <slice.h>
#include <sliceset.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "shelltest.h"

namespace fs = std::filesystem;

// A document of two slices side by side (red left, blue right) saved through the command:
// the page and one image per slice are written, each image the slice's own pixels.
TEST(WebOutput, AsHtmlWritesThePageAndOneImagePerSlice) {
  if (!WebOutputBuilt()) GTEST_SKIP() << "this build has no web output";
  using ZkWA2000::WA;
  LVSITE *s = GlobalSite();
  const std::string d = ShellTest::dir + "/webpage";
  fs::remove_all(d);
  fs::create_directories(d);
  WA *wa = new WA(24, 40, 20, nullptr, true);
  {
    WAPIX px(wa, 1);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 40; ++x) x < 20 ? px.SetPixel(x, y, 255, 0, 0) : px.SetPixel(x, y, 0, 0, 255);
  }
  HWND view = LVCreateNewImageEx(s, wa, "sliced", 0, 0);
  wa->Release();
  ASSERT_TRUE(view);
  void *doc = GetDocOfImageWnd(view);
  CLvex40Doc *idoc = ImageDocument(doc);
  ASSERT_TRUE(idoc && idoc->Layers());
  std::vector<CSlice *> &set = idoc->Layers()->Slices();
  for (CSlice *sl : set) delete sl;
  set.clear();
  set.push_back(new CSlice(20, 0, 40, 20));
  set.push_back(new CSlice(0, 0, 20, 20));
  SortSlices(set);
  App().m_activeImage = view;
  {
    dlgscript::Script user({dlgscript::FileName(d + "/page.htm")});
    App().m_mainFrame->SendMessage(WM_COMMAND, 33082, 0);
  }
  ASSERT_TRUE(fs::exists(d + "/page.htm"));
  std::ifstream in(d + "/page.htm");
  std::stringstream page;
  page << in.rdbuf();
  std::vector<std::string> images;
  for (auto &e : fs::directory_iterator(d)) {
    std::string name = e.path().filename().string();
    if (name != "page.htm" && name != "spacer.gif") images.push_back(name);
  }
  std::sort(images.begin(), images.end());
  ASSERT_EQ(images.size(), 2u) << page.str();
  // each image is referred to by the page; read by ImageMagick, the first (left) red, the
  // second blue
  std::vector<std::string> seen;
  for (const std::string &name : images) {
    EXPECT_NE(page.str().find("\"" + name + "\""), std::string::npos) << name;
    seen.push_back(ShellTest::Run("identify -format '%w %h %[pixel:p{5,5}]' '" + d + "/" + name + "'"));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"20 20 srgb(255,0,0)", "20 20 srgb(0,0,255)"})) << images[0];
  App().CloseDocument(doc);
}
