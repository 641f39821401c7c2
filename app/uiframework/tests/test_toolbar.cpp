// The customizable toolbar in a headless frame: state files written (decoded by the Python
// reader, images read by PIL) without hidden buttons, read back with a hosted combo box,
// the pair rules (a missing images file deletes the state silently; a state adding nothing
// resets the bar, deletes both and tells the user), images with the button colours, item
// helpers and customize mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "uiframework.h"
#include "uitest.h"

namespace {

// Tests drive CCToolBar through a live frame window and check it against files on disk. A
// FrameScope creates the frame, whose WM_CREATE handler loads bar 400, and sends the toolbar's
// message boxes to RecordMessage, so g_messages shows whether a load told the user anything. Saved
// files are checked by tools outside the program and then loaded into a second frame or back into
// the same bar. The save tests need python3 with PIL, ImageMagick's identify, and
// tbstate_reader.py in the working directory. The message hook, g_messages and customize mode are
// shared by all frames, so a test that turns customize mode on turns it off again.
constexpr UINT kToolbarBarId = 400;

class CTestFrame : public CFrameWnd {
 public:
  CCToolBar m_bar;
  int OnCreate(LPCREATESTRUCT cs) {
    if (CFrameWnd::OnCreate(cs) == -1) return -1;
    m_bar.m_titleId = kToolbarBarId;
    m_bar.m_resourceId = kToolbarBarId;
    // Answering -1 to WM_CREATE makes the frame's own Create fail, so a bar that cannot be loaded
    // shows up as the failed expectation in FrameScope.
    if (!m_bar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_TOP) || !m_bar.LoadToolBar(kToolbarBarId)) return -1;
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTestFrame, CFrameWnd)
ON_WM_CREATE()
END_MESSAGE_MAP()

std::vector<std::string> g_messages;
// Takes the place of the message box and answers IDOK at once, so no test waits for a click.
int RecordMessage(LPCSTR text, UINT) {
  g_messages.emplace_back(text);
  return IDOK;
}

struct FrameScope {
  // An MFC frame window deletes its C++ object when the window is destroyed. It must therefore
  // come from new, and the destructor calls DestroyWindow rather than delete.
  CTestFrame *frame = new CTestFrame;
  FrameScope() {
    EXPECT_TRUE(frame->Create(nullptr, "frame", WS_OVERLAPPEDWINDOW, CRect(0, 0, 600, 300)));
    frame->ShowWindow(SW_SHOW);
    frame->RecalcLayout();
    // Texts from an earlier scope are dropped here. Where a test opens a second FrameScope,
    // g_messages then holds only what came after that.
    g_messages.clear();
    SetToolBarMessageBoxHook(RecordMessage);
  }
  ~FrameScope() {
    // There is one hook for all scopes, so with two scopes alive the first to end removes it for
    // both.
    SetToolBarMessageBoxHook(nullptr);
    frame->DestroyWindow();
  }
  CCToolBar &bar() { return frame->m_bar; }
};

// Command ids in bar order; a separator appears as 0, and hidden buttons still count as items.
std::vector<UINT> ToolbarIds(CCToolBar &bar) {
  std::vector<UINT> v;
  for (int i = 0; i < bar.GetButtonCount(); i++) v.push_back(bar.ItemCommand(i));
  return v;
}

// Hosts a combo box with command id 1200 in front of the item now at index. No string is selected,
// and the tests leave the object to the bar instead of deleting it.
CComboBox *AddCombo(CCToolBar &bar, int index) {
  auto *cb = new CComboBox;
  EXPECT_TRUE(cb->Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, CRect(0, 0, 80, 120), &bar, 1200));
  cb->AddString("one");
  cb->AddString("two");
  EXPECT_TRUE(bar.InsertControlWindow(index, cb, TRUE));
  return cb;
}

TEST(ToolBarState, SavedWithoutHiddenButtonsAndReadBack) {
  FrameScope f;
  CCToolBar &bar = f.bar();
  ASSERT_EQ(ToolbarIds(bar), (std::vector<UINT>{57600, 57601, 0, 57603}));
  // The order is now 57600, 57601, 1200, separator, 57603. Hiding 57601 leaves the four items the
  // file is expected to count.
  AddCombo(bar, 2);
  bar.SendMessage(TB_HIDEBUTTON, 57601, TRUE);
  std::string path = uitest::TempPath("1.tbs");
  ASSERT_TRUE(bar.SaveState(path.c_str()));
  std::string json = uitest::Run("/usr/bin/python3 tbstate_reader.py " + path);
  // rfind from position 0 can match only at the start, so a result of 0 means the text begins with
  // this. It stops before the combo box's height. The style 1344274435 is 0x50200003: WS_CHILD,
  // WS_VISIBLE, WS_VSCROLL and CBS_DROPDOWNLIST, as AddCombo passed them.
  EXPECT_EQ(json.rfind("{\"title\": \"Toolbar\", \"count\": 4, \"sizes\": [23, 22, 16, 15], \"items\": ["
                      "{\"id\": 57600, \"control\": 0, \"style\": 0, \"image\": 0, \"text\": \"\"}, "
                      "{\"id\": 1200, \"control\": 1, \"record\": {\"class\": \"WND_COMBOBOX\", \"style\": 1344274435, "
                      "\"exstyle\": 0, \"id\": 1200, \"width\": 80, ",
                      0),
            0u)
      << json;
  // the parts that do not depend on the combo box's own metrics
  EXPECT_NE(json.find("\"count\": 4"), std::string::npos);
  EXPECT_EQ(json.find("57601"), std::string::npos) << "hidden buttons are not written";
  // 65535 is the "nothing selected" value -1 kept in 16 bits; the loaded combo box must give -1
  // again below.
  EXPECT_NE(json.find("\"items\": [\"one\", \"two\"], \"selected\": 65535"), std::string::npos);
  // Images are numbered by their place in the saved strip. With 57601 left out, 57603 takes image
  // 1.
  EXPECT_NE(json.find("{\"id\": 57603, \"control\": 0, \"style\": 0, \"image\": 1, \"text\": \"\"}], \"rest\": 0"),
            std::string::npos);
  // the images file: the two visible buttons' images side by side, grey face written as 0xC0C0C0
  std::string tbi = ImagesPathOf(path);
  EXPECT_EQ(tbi, path.substr(0, path.size() - 3) + "tbi");
  std::string pil = uitest::Run("/usr/bin/python3 -c \"from PIL import Image; im=Image.open('" + tbi +
                                "').convert('RGB'); print(im.size, im.getpixel((0,0)), im.getpixel((6,6)), im.getpixel((22,6)))\"");
  // Two images of 16 x 15 make 32 x 15. Pixel (22,6) is the second image's (6,6), since 22 = 16 +
  // 6.
  EXPECT_EQ(pil, "(32, 15) (192, 192, 192) (255, 0, 0) (0, 0, 255)\n");
  std::string magick = uitest::Run("identify -format '%w %h %[pixel:p{6,6}]' " + tbi);
  EXPECT_EQ(magick, "32 15 srgb(255,0,0)");

  // This frame's bar has no combo box of its own, so the one found at index 1 must have been
  // created from the file.
  FrameScope g;
  CCToolBar &other = g.bar();
  ASSERT_TRUE(other.LoadState(path.c_str()));
  EXPECT_FALSE(other.m_restoreFailed);
  EXPECT_TRUE(g_messages.empty());
  EXPECT_EQ(ToolbarIds(other), (std::vector<UINT>{57600, 1200, 0, 57603}));
  auto *cb = static_cast<CComboBox *>(other.ControlAt(1));
  ASSERT_NE(cb, nullptr);
  EXPECT_EQ(cb->GetCount(), 2);
  EXPECT_EQ(cb->GetCurSel(), -1);
  DeleteFileA(path.c_str());
  DeleteFileA(tbi.c_str());
}

// A pair counts as incomplete when either file is missing or empty. LoadState still answers TRUE,
// removes whatever is left of the pair and leaves the bar with its standard buttons.
TEST(ToolBarState, IncompletePairsAreDeletedSilently) {
  FrameScope f;
  CCToolBar &bar = f.bar();
  std::string path = uitest::TempPath("2.tbs"), tbi = ImagesPathOf(path);
  ASSERT_TRUE(bar.SaveState(path.c_str()));
  struct Case {
    const char *what;
    // The two empty flags matter only when the file they belong to is written at all.
    bool state, emptyState, images, emptyImages;
  } cases[] = {
      {"images missing", true, false, false, false},
      {"images empty", true, false, true, true},
      {"state empty", true, true, true, false},
      {"state missing", false, false, true, false},
  };
  // Both files are read before the loop because every round deletes them.
  std::vector<uint8_t> stateBytes = uitest::ReadBytes(path), imageBytes = uitest::ReadBytes(tbi);
  for (auto &c : cases) {
    // Clears both files again, so a case whose load failed to delete them cannot affect the next
    // one.
    DeleteFileA(path.c_str());
    DeleteFileA(tbi.c_str());
    if (c.state) uitest::WriteBytes(path, c.emptyState ? std::vector<uint8_t>{} : stateBytes);
    if (c.images) uitest::WriteBytes(tbi, c.emptyImages ? std::vector<uint8_t>{} : imageBytes);
    EXPECT_TRUE(bar.LoadState(path.c_str())) << c.what;
    EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES) << c.what;
    EXPECT_EQ(GetFileAttributesA(tbi.c_str()), INVALID_FILE_ATTRIBUTES) << c.what;
    EXPECT_EQ(ToolbarIds(bar), (std::vector<UINT>{57600, 57601, 0, 57603})) << c.what;
  }
  EXPECT_TRUE(g_messages.empty());
}

TEST(ToolBarState, StateAddingNothingResetsDeletesAndTells) {
  FrameScope f;
  CCToolBar &bar = f.bar();
  std::string path = uitest::TempPath("3.tbs"), tbi = ImagesPathOf(path);
  ASSERT_TRUE(bar.SaveState(path.c_str()));
  struct Case {
    const char *what;
    std::vector<uint8_t> state;
  } cases[] = {
      {"no items", tbfile::WriteState(tbfile::State{"Mine", 23, 22, 16, 15, {}})},
      {"cut short", std::vector<uint8_t>{4, 'M', 'i', 'n', 'e', 3, 0, 0}},
      {"zero image size", tbfile::WriteState(tbfile::State{"Mine", 23, 22, 0, 15, {tbfile::Item{}}})},
  };
  std::vector<uint8_t> images = uitest::ReadBytes(tbi);
  for (auto &c : cases) {
    g_messages.clear();
    // With the bar emptied first, the standard buttons checked below can come only from the reset.
    bar.RemoveAllButtons();
    uitest::WriteBytes(path, c.state);
    // The images file is valid in every case, which leaves the state file as the sole cause of the
    // failure. It is written anew because the previous load deleted it.
    uitest::WriteBytes(tbi, images);
    EXPECT_TRUE(bar.LoadState(path.c_str())) << c.what;
    EXPECT_TRUE(bar.m_restoreFailed) << c.what;
    // The text names 'Toolbar' although the state files carry the title "Mine", and there is
    // exactly one message a case.
    EXPECT_EQ(g_messages, std::vector<std::string>{"Can't restore 'Toolbar' state!"}) << c.what;
    EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES) << c.what;
    EXPECT_EQ(GetFileAttributesA(tbi.c_str()), INVALID_FILE_ATTRIBUTES) << c.what;
    EXPECT_EQ(ToolbarIds(bar), (std::vector<UINT>{57600, 57601, 0, 57603})) << c.what;
  }
}

TEST(ToolBarImages, EightBitFaceShownAndSavedBack) {
  CToolBarImages images;
  // Button size first, then image size: images of 20 x 2 pixels, so (19,1) is the last pixel of
  // the only image.
  images.SetSizes(24, 22, 20, 2);
  ASSERT_TRUE(images.Load("grey8.bmp")) << "a name without folder is read from the program's folder";
  EXPECT_EQ(images.Count(), 1);
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(mem, images.Well());
  // The file's face grey is shown in the system's button colour and goes back to 192, 192, 192 on
  // saving. A colour such as (15, 240, 7) passes both ways unchanged.
  EXPECT_EQ(GetPixel(mem, 19, 1), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(GetPixel(mem, 1, 0), RGB(15, 240, 7));
  // A bitmap can be selected into only one device context at a time, so it is taken out before the
  // context is deleted.
  SelectObject(mem, old);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  std::string path = uitest::TempPath("copy.bmp");
  ASSERT_TRUE(images.Save(path.c_str()));
  std::string pil = uitest::Run("/usr/bin/python3 -c \"from PIL import Image; im=Image.open('" + path +
                                "').convert('RGB'); print(im.getpixel((19,1)), im.getpixel((1,0)))\"");
  EXPECT_EQ(pil, "(192, 192, 192) (15, 240, 7)\n");
  DeleteFileA(path.c_str());

  // a failed load keeps the images it had
  HBITMAP before = images.Well();
  std::string bad = uitest::TempPath("bad.bmp");
  // The BMP signature is right, but five bytes are fewer than the 14 of a BMP file header.
  uitest::WriteBytes(bad, {'B', 'M', 1, 2, 3});
  EXPECT_FALSE(images.Load(bad.c_str()));
  EXPECT_EQ(images.Well(), before);
  EXPECT_EQ(images.Count(), 1);
  DeleteFileA(bad.c_str());

  CToolBarImages fresh(TRUE);
  fresh.SetSizes(24, 22, 16, 15);
  HDC dc = GetDC(nullptr);
  HBITMAP one = CreateCompatibleBitmap(dc, 16, 15);
  ReleaseDC(nullptr, dc);
  // AddImage answers the new image's index. The same bitmap added twice gets two indices, 0 and 1.
  EXPECT_EQ(fresh.AddImage(one), 0);
  EXPECT_EQ(fresh.AddImage(one), 1);
  DeleteObject(one);
}

TEST(ToolBarItems, SeparatorsDragsAndCustomizeMode) {
  FrameScope f;
  CCToolBar &bar = f.bar();
  // a plain separator is never hit
  RECT sep;
  bar.GetItemRect(2, &sep);
  EXPECT_EQ(bar.HitTestItem((sep.left + sep.right) / 2, (sep.top + sep.bottom) / 2, nullptr), -1);
  RECT b1;
  bar.GetItemRect(1, &b1);
  POINT off{};
  // The offset is measured from the item's top left corner, so a hit at left + 3, top + 2 gives
  // (3, 2).
  EXPECT_EQ(bar.HitTestItem(b1.left + 3, b1.top + 2, &off), 1);
  EXPECT_EQ(off.x, 3);
  EXPECT_EQ(off.y, 2);
  // deleting the last button behind a separator deletes the separator too
  EXPECT_TRUE(bar.DeleteItem(3));
  EXPECT_EQ(ToolbarIds(bar), (std::vector<UINT>{57600, 57601}));
  // the recent-file commands cannot be dragged
  for (UINT id : {0xE110u, 0xE115u, 0xE11Fu}) EXPECT_FALSE(bar.CanDragCommand(id)) << id;
  // These are the ids just outside the range 0xE110 to 0xE11F on either side, and an ordinary
  // button.
  for (UINT id : {0xE10Fu, 0xE120u, 57600u}) EXPECT_TRUE(bar.CanDragCommand(id)) << id;
  // customize mode disables the hosted controls of every bar, leaving it enables them
  CComboBox *cb = AddCombo(bar, 1);
  EXPECT_TRUE(cb->IsWindowEnabled());
  SetCustomizeModeAll(TRUE);
  EXPECT_FALSE(cb->IsWindowEnabled());
  SetCustomizeModeAll(FALSE);
  EXPECT_TRUE(cb->IsWindowEnabled());
  // the control sits on its item, centred vertically
  RECT item, own;
  bar.GetItemRect(1, &item);
  cb->GetWindowRect(&own);
  // GetWindowRect answers screen coordinates while item rectangles are relative to the bar, so one
  // must be converted before they are compared.
  bar.ScreenToClient(&own);
  EXPECT_EQ(own.left, item.left);
  EXPECT_EQ(own.top, item.top + (item.bottom - item.top - (own.bottom - own.top)) / 2);
}

TEST(DragData, ControlTokensAreCheckedAgainstLiveControls) {
  FrameScope f;
  CComboBox *cb = AddCombo(f.bar(), 0);
  uint32_t token = LvControlToken(cb);
  EXPECT_NE(token, 0u);
  EXPECT_EQ(LvControlFromToken(token), cb);
  // Flipping bit 16 leaves the low half of the token as it was, so the lookup must check the upper
  // half too.
  EXPECT_EQ(LvControlFromToken(token ^ 0x10000), nullptr) << "a token of another process";
  EXPECT_EQ(LvControlFromToken(0), nullptr);
  // Deleting the item destroys the hosted control, after which cb must not be used; only the token
  // is looked up.
  f.bar().DeleteItem(0);
  EXPECT_EQ(LvControlFromToken(token), nullptr) << "a destroyed control";
}

}  // namespace

namespace {

// The highlight frame's top edge as black (1) and white (0) pixels.
std::string TopEdge(CCToolBar &bar, const RECT &r) {
  HDC dc = GetDC(bar.m_hWnd);
  bar.DrawCustomizeMarks(dc);
  std::string s;
  // Sixteen pixels cover two periods of the eight-pixel pattern. Any colour other than pure black
  // counts as '0'.
  for (int x = r.left; x < r.left + 16; x++) s += GetPixel(dc, x, r.top) == RGB(0, 0, 0) ? '1' : '0';
  ReleaseDC(bar.m_hWnd, dc);
  return s;
}

TEST(ToolBarHighlight, StripesMoveOnePixelAStep) {
  FrameScope f;
  CCToolBar &bar = f.bar();
  SetCustomizeModeAll(TRUE);
  bar.m_selected = 1;
  RECT r;
  bar.GetItemRect(1, &r);
  std::string a = TopEdge(bar, r);
  StepToolBarHighlight();
  std::string b = TopEdge(bar, r);
  // four black and four white pixels, shifted by one pixel from one step to the next
  EXPECT_EQ(std::count(a.begin(), a.begin() + 8, '1'), 4) << a;
  // Each pixel of a must appear one place further right in b: 1111000011110000 becomes
  // 0111100001111000.
  EXPECT_EQ(b.substr(1, 14), a.substr(0, 14)) << a << " / " << b;
  EXPECT_NE(a, b);
  SetCustomizeModeAll(FALSE);
}

TEST(ToolBarSizes, SmallAndLargeSets) {
  // TRUE asks for the small set, FALSE for the large one.
  EXPECT_EQ(ToolBarButtonSize(TRUE), CSize(24, 23));
  EXPECT_EQ(ToolBarImageSize(TRUE), CSize(17, 16));
  EXPECT_EQ(ToolBarButtonSize(FALSE), CSize(31, 31));
  EXPECT_EQ(ToolBarImageSize(FALSE), CSize(24, 24));
}

}  // namespace

namespace {

TEST(ToolBarState, SelectionLogicComboSurvivesTheStateFile) {
  FrameScope f;
  auto *logic = new CMySBComboBox;
  ASSERT_TRUE(logic->Create(&f.bar()));
  logic->SetWindowPos(nullptr, 0, 0, 70, 22, SWP_NOZORDER | SWP_NOMOVE);
  ::SetWindowLongPtrA(logic->m_hWnd, GWLP_ID, 1179);
  ASSERT_TRUE(f.bar().InsertControlWindow(1, logic, TRUE));
  std::string path = uitest::TempPath("5.tbs");
  ASSERT_TRUE(f.bar().SaveState(path.c_str()));
  std::string json = uitest::Run("/usr/bin/python3 tbstate_reader.py " + path);
  // This class's record holds only its size and id, without the strings and selection of a plain
  // combo box.
  EXPECT_NE(json.find("{\"id\": 1179, \"control\": 1, \"record\": {\"class\": \"WND_SCOMBOBOX\", \"width\": 70, "
                      "\"height\": 22, \"id\": 1179}}"),
            std::string::npos)
      << json;
  FrameScope g;
  ASSERT_TRUE(g.bar().LoadState(path.c_str()));
  EXPECT_TRUE(g_messages.empty());
  CWnd *c = g.bar().ControlAt(1);
  // The cast succeeds only if the class name in the record led to a CMySBComboBox; a plain
  // CComboBox would give nullptr.
  ASSERT_NE(dynamic_cast<CMySBComboBox *>(c), nullptr);
  EXPECT_EQ(c->GetDlgCtrlID(), 1179);
  RECT rc;
  c->GetWindowRect(&rc);
  EXPECT_EQ(rc.right - rc.left, 70);
  DeleteFileA(path.c_str());
  DeleteFileA(ImagesPathOf(path).c_str());
}

}  // namespace
