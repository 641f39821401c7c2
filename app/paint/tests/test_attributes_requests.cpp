// The main frame's side of the attribute bar's requests, through the input driver: a shape
// added from a picture ImageMagick made, presets added and removed after the question, the
// edge options handed to the active page.
#include <gtest/gtest.h>

#include <paintdlgs.h>
#include <paintrequests.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

class AttributeRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadLibraryA("ctlkit"));
    char tmpl[] = "/tmp/lvreqXXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    dir = tmpl;
    PaintSetProgramDir(dir.c_str());
    settings = dir + "/lvex50.INI";
    PaintAttributesSetSettingsFile(settings.c_str());
    ASSERT_TRUE(parent.CreateEx(0, "STATIC", "frame", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr));
    w.m_strArchivePath = dir + "/lvex50.BRS";
    ASSERT_TRUE(w.Make(&parent));
    w.ShowPage(&w.m_brushPage, FALSE);
    LvDriverPump(nullptr);
    LvClearMessageBoxes();
  }
  void TearDown() override {
    if (w.m_hWnd) w.DestroyWindow();
    if (parent.m_hWnd) parent.DestroyWindow();
    PaintAttributesSetSettingsFile(nullptr);
    PaintSetProgramDir(nullptr);
    std::system(("rm -rf " + dir).c_str());
  }
  CWnd parent;
  CPaintAttributes w;
  std::string dir, settings;
};

}  // namespace

TEST_F(AttributeRequests, AShapeFromAColourPictureIsRegisteredAndSelected) {
  const std::string picture = dir + "/red.bmp";
  if (std::system(("convert -size 6x4 xc:'rgb(255,0,0)' -type TrueColor BMP3:" + picture + " 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "no ImageMagick";
  // the proposal is the base text; typed over with a name of its own, then the source
  LvDriverType("Leaf");
  LvDriverKeyPress(VK_TAB);
  LvDriverType(picture.c_str());
  LvDriverKeyPress(VK_RETURN);
  RunPaintAttributeRequest(&w, 32905, &parent, nullptr);
  ASSERT_EQ(w.m_shapes.GetCount(), 1) << "message boxes: " << LvGetMessageBoxCount();
  EXPECT_EQ(w.m_shapes.GetItem(0)->name, "Leaf");
  EXPECT_EQ(w.m_shapes.GetItem(0)->file, "brush\\brush0.bmp");
  EXPECT_EQ(access((dir + "/brush/brush0.bmp").c_str(), F_OK), 0);
  HWND list = ::GetDlgItem(w.m_brushPage.m_hWnd, 1166);
  EXPECT_EQ(::SendMessageA(list, CB_GETCOUNT, 0, 0), 7);
  EXPECT_EQ(::SendMessageA(list, CB_GETCURSEL, 0, 0), 6);
  EXPECT_EQ(w.m_brushPage.m_nShape, 6);
  EXPECT_TRUE(w.m_barEnabled[2]) << "Remove shape";
  // a second one (proposed as "Leaf 0") without a source is refused; Esc leaves the lists
  LvDriverKeyPress(VK_RETURN);  // "Leaf 0" without a source: refused
  LvDriverKeyPress(VK_ESCAPE);
  RunPaintAttributeRequest(&w, 32905, &parent, nullptr);
  EXPECT_EQ(w.m_shapes.GetCount(), 1);
  // removing it asks first: Cancel keeps it, OK deletes the item and its file
  LvClearMessageBoxes();
  LvScriptMessageBoxAnswer(IDCANCEL);
  RunPaintAttributeRequest(&w, 32906, &parent, nullptr);
  EXPECT_EQ(w.m_shapes.GetCount(), 1);
  LVMSGBOXRECORD rec;
  ASSERT_TRUE(LvGetMessageBox(0, &rec));
  EXPECT_STREQ(rec.text, "Are you sure you want to delete 'Leaf' shape?");
  LvScriptMessageBoxAnswer(IDOK);
  RunPaintAttributeRequest(&w, 32906, &parent, nullptr);
  EXPECT_EQ(w.m_shapes.GetCount(), 0);
  EXPECT_NE(access((dir + "/brush/brush0.bmp").c_str(), F_OK), 0);
  EXPECT_EQ(::SendMessageA(list, CB_GETCOUNT, 0, 0), 6);
  EXPECT_EQ(::SendMessageA(list, CB_GETCURSEL, 0, 0), 5) << "the one before the removed last";
}

TEST_F(AttributeRequests, PresetsThroughTheDialogAndTheQuestion) {
  LvDriverType("Mine");
  LvDriverKeyPress(VK_RETURN);
  RunPaintAttributeRequest(&w, 32909, &parent, nullptr);
  ASSERT_EQ(w.m_brushPage.m_presets.size(), 1u);
  EXPECT_EQ(w.m_brushPage.m_presets[0]->name, "Mine");
  // the next proposal: "Mine 0", accepted as it is
  LvDriverKeyPress(VK_RETURN);
  RunPaintAttributeRequest(&w, 32909, &parent, nullptr);
  ASSERT_EQ(w.m_brushPage.m_presets.size(), 2u);
  EXPECT_EQ(w.m_brushPage.m_presets[1]->name, "Mine 0");
  LvScriptMessageBoxAnswer(IDOK);
  RunPaintAttributeRequest(&w, 32911, &parent, nullptr);
  ASSERT_EQ(w.m_brushPage.m_presets.size(), 1u);
  EXPECT_EQ(w.m_brushPage.m_presets[0]->name, "Mine");
}

TEST_F(AttributeRequests, EdgeOptionsGoToTheActivePageAndLeaveTheSendersRecord) {
  const BRUSHEDGE sent = w.m_brushPage.m_edge;
  BRUSHEDGE record = sent;
  record.level = 3;
  LvDriverKeyCombo(VK_MENU, 'L');
  LvDriverType("17");
  LvDriverKeyCombo(VK_MENU, 'A');
  LvDriverKeyPress(VK_RETURN);
  EXPECT_EQ(RunEdgeOptionsRequest(&w, &record, &parent), IDOK);
  EXPECT_EQ(record.pixels[1], 5) << "the sender's record is only read";
  EXPECT_EQ(w.m_brushPage.m_edge.pixels[1], 17);
  EXPECT_EQ(w.m_brushPage.m_edge.random, 1);
  EXPECT_EQ(w.m_brushPage.m_edge.level, sent.level) << "the page keeps its level";
  LvDriverKeyPress(VK_ESCAPE);
  EXPECT_EQ(RunEdgeOptionsRequest(&w, &record, &parent), IDCANCEL);
  EXPECT_EQ(RunEdgeOptionsRequest(&w, nullptr, &parent), IDCANCEL);
}
