// The document's "To &GIF..." and "To &JPEG..." as the program runs them: the preparation
// dialogs over the flattened image, saved through the program's save dialog; the "Slices"
// page in the Preferences sheet.
#include <dlgscript.h>
#include <docopen.h>
#include <lvex40doc.h>

#include <filesystem>

#include "preferences.h"
#include "shelltest.h"

namespace fs = std::filesystem;

TEST(WebPrepWiring, ToGifAndToJpegSaveTheFlattenedImage) {
  if (!WebOutputBuilt()) GTEST_SKIP() << "this build has no web output";
  using ZkWA2000::WA;
  const std::string d = ShellTest::dir + "/webprep";
  fs::remove_all(d);
  fs::create_directories(d);
  WA *wa = new WA(24, 30, 20, nullptr, true);
  {
    // The pixel accessor lives in its own block, so it is gone before the image is handed to the
    // window below.
    WAPIX px(wa, 1);
    // Columns 0 to 14 become pure red and 15 to 29 pure blue, so a saved file can be told apart
    // from an empty or swapped one by a single pixel.
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 30; ++x) px.SetPixel(x, y, x < 15 ? 255 : 0, 0, x < 15 ? 0 : 255);
  }
  HWND view = LVCreateNewImageEx(GlobalSite(), wa, "prepared", 0, 0);
  // Released before the assertion, so that a window that could not be made does not leave the test
  // holding its reference.
  wa->Release();
  ASSERT_TRUE(view);
  void *doc = GetDocOfImageWnd(view);
  CLvex40Doc *idoc = ImageDocument(doc);
  ASSERT_TRUE(idoc);
  std::string title;
  {
    // The steps are listed in the order they are taken: note the caption, press OK, name the file,
    // then Cancel. The script has to exist before OnExport is called, and it ends with this block
    // so that the JPEG run starts with its own.
    dlgscript::Script user({dlgscript::Look([&](HWND dlg) {
                              char b[64] = "";
                              GetWindowTextA(dlg, b, sizeof b);
                              title = b;
                            }),
                            dlgscript::Click(IDOK), dlgscript::FileName(d + "/out.gif"), dlgscript::Click(IDCANCEL)});
    idoc->OnExport(32884);
  }
  EXPECT_EQ(title, "Prepare GIF");
  ASSERT_TRUE(fs::exists(d + "/out.gif"));
  // Pixel (3,3) lies in the red half, well away from the border at column 15, and the full 30 by
  // 20 size shows that nothing was cropped.
  EXPECT_EQ(ShellTest::Run("identify -format '%w %h %[pixel:p{3,3}]' '" + d + "/out.gif'"), "30 20 srgb(255,0,0)");
  {
    dlgscript::Script user({dlgscript::Click(IDOK), dlgscript::FileName(d + "/out.jpg"), dlgscript::Click(IDCANCEL)});
    idoc->OnExport(32883);
  }
  // JPEG is lossy, so exact colours are not compared here; the file's existence is the whole
  // check.
  EXPECT_TRUE(fs::exists(d + "/out.jpg"));
  App().CloseDocument(doc);
}

TEST(WebPrepWiring, PreferencesHaveTheSlicesPage) {
  if (!WebOutputBuilt()) GTEST_SKIP() << "this build has no web output";
  PrefValues v;
  CPreferences sheet(v, AfxGetMainWnd());
  ASSERT_TRUE(sheet.m_slices);
  EXPECT_EQ(sheet.GetPageCount(), 5);
}
