// The Slice Attributes palette on a real image view: typing a slice's texts (one step for the
// first change of a slice), the format and its options for a slice or for the whole image,
// an empty palette without a selection, the position held on the screen, the mode buttons.
#include "slicetest.h"

namespace {

// The editor is a plain function without a pointer to the test, so what it was given is kept in
// globals.
SliceFormatOptions g_seen;
int g_editorCalls = 0;
SIZE g_previewSize = {};
// Plays a user who changes the options and confirms: it records the picture's size and the options
// it was given, then sets values that the tests look for in the slice or the settings. TRUE stands
// for accepted.
BOOL SdTestEditor(int format, ZkWA2000::WA *preview, SliceFormatOptions *o) {
  (void)format;
  EXPECT_NE(preview, nullptr);
  if (preview) g_previewSize = SIZE{preview->GetW(), preview->GetH()};
  ++g_editorCalls;
  // Copied before the changes below, so g_seen holds what the palette passed in and not the
  // editor's answer.
  g_seen = *o;
  o->dither = FALSE;
  o->depthItem = 1;
  o->quality = 80;
  return TRUE;
}

// Each test starts with a 60 x 40 image cut into a left and a right half, its view active and the
// palette open with nothing selected yet. TearDown takes the editor back before it closes the
// palette.
struct SliceDlgTest : slicetest::Fixture {
  CLvex40Doc *d = nullptr;
  CLvex40View *v = nullptr;
  HWND dlg = nullptr;
  void SetUp() override {
    slicetest::Fixture::SetUp();
    d = Doc(60, 40);
    v = View(d, 60, 40);
    SetSlices(d, {{0, 0, 30, 40}, {30, 0, 60, 40}});
    viewHost.SetActiveImageWindow(v->m_hWnd);
    ShowSliceDlg();
    ASSERT_NE(GetSliceDlg(), nullptr);
    dlg = SliceDlgWindow();
    SetSliceOptionsEditor(SdTestEditor);
    g_editorCalls = 0;
  }
  void TearDown() override {
    SetSliceOptionsEditor(nullptr);
    CloseSliceDlg();
    slicetest::Fixture::TearDown();
  }
  void Select(size_t i) { SelectSliceHandle(v, d->Layers()->Slices()[i]); }
  std::string Text(int id) {
    char b[256] = "";
    GetDlgItemTextA(dlg, id, b, sizeof b);
    return b;
  }
  void Command(int id, int code) {
    // Sends the notification a control would send to its parent. It is needed after CB_SETCURSEL,
    // which changes the selection without sending CBN_SELCHANGE itself.
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, code), LPARAM(GetDlgItem(dlg, id)));
  }
  void Type(int id, const char *text) {
    ::SetFocus(GetDlgItem(dlg, id));
    LvDriverType(text);
    LvDriverPump(nullptr);
  }
};

}  // namespace

TEST_F(SliceDlgTest, TypingRecordsOneStepPerSliceAndMarksTheDocument) {
  Select(0);
  EXPECT_EQ(Text(1318), "0");
  EXPECT_EQ(Text(1319), "0");
  EXPECT_EQ(Text(1320), "30");
  EXPECT_EQ(Text(1321), "40");
  d->SetModifiedFlag(FALSE);
  // Counted after the selection, so only the edits that follow are measured.
  const int steps = Steps(d);
  Type(1312, "abc");
  Type(1313, "x.htm");
  // Two fields of the same slice were typed into, and together they make a single step.
  EXPECT_EQ(Steps(d), steps + 1);
  EXPECT_EQ(d->StepState().name, "Edit slice options");
  EXPECT_TRUE(d->IsModified());
  CSliceData *s = d->Layers()->Slices()[0]->Data();
  EXPECT_STREQ(s->name, "abc");
  EXPECT_STREQ(s->url, "x.htm");
  // Typing a name clears the automatic-name flag; the renaming that follows then leaves "abc"
  // alone.
  EXPECT_EQ(s->flags & FLAG_AUTO_NAME, 0u);
  // a typed name survives the naming scheme
  RenameDocumentSlices(d, FALSE);
  EXPECT_STREQ(d->Layers()->Slices()[0]->Data()->name, "abc");
  // another slice: one more step
  Select(1);
  Type(1316, "alt");
  EXPECT_EQ(Steps(d), steps + 2);
  EXPECT_STREQ(d->Layers()->Slices()[1]->Data()->altText, "alt");
  // undo gives the texts back
  d->UndoRedo(FALSE);
  EXPECT_STREQ(d->Layers()->Slices()[1]->Data()->altText, "");
}

TEST_F(SliceDlgTest, WithoutASelectionTheFieldsAreEmptyAndOff) {
  CloseSliceDlg();
  // Written while the palette is closed, so the new window reads it on opening. The handle in dlg
  // belongs to the closed window and has to be fetched again.
  tmp.Set("SLICE OPTIONS", "format", "png");
  ShowSliceDlg();
  dlg = SliceDlgWindow();
  for (int id : {1312, 1313, 1314, 1315, 1316, 1323, 1324, 1325}) EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, id))) << id;
  for (int id : {1312, 1318, 1321}) EXPECT_EQ(Text(id), "") << id;
  // The list is off but still shows the format from the settings; png is item 1, between gif at 0
  // and jpg at 2.
  EXPECT_EQ(SendDlgItemMessageA(dlg, 1323, CB_GETCURSEL, 0, 0), 1);
}

TEST_F(SliceDlgTest, OptionsOfOneSliceKeepItsOtherBits) {
  tmp.Set("SLICE OPTIONS", "whole", 0);
  Select(0);
  // The setting was changed behind the palette's back, so it has to read it again before it works
  // on the slice.
  UpdateSliceDlg(d);
  ASSERT_EQ(SendDlgItemMessageA(dlg, 1323, CB_GETCURSEL, 0, 0), 0);  // the slice's "gif"
  const int steps = Steps(d);
  Command(1325, BN_CLICKED);
  ASSERT_EQ(g_editorCalls, 1);
  EXPECT_EQ(g_previewSize.cx, 30) << "the preview is the slice's part of the picture";
  EXPECT_EQ(g_previewSize.cy, 40);
  EXPECT_EQ(g_seen.depthItem, 0);
  EXPECT_TRUE(g_seen.dither);
  CSliceData *s = d->Layers()->Slices()[0]->Data();
  // The editor turned dithering off: that bit goes, while the palette and JPEG bits, which a gif's
  // options do not concern, stay set.
  EXPECT_EQ(s->options, DWORD(OPT_STD_PALETTE | OPT_JPG_PROGRESSIVE | OPT_JPG_OPTIMIZE));
  // Depth item 1 of the gif list stands for 4 bits.
  EXPECT_EQ(s->gifColorDepth, 4);
  EXPECT_EQ(Steps(d), steps + 1);
  EXPECT_EQ(d->StepState().name, "Edit slice options");
  // the format of the slice: a step; the same again: none
  SendDlgItemMessageA(dlg, 1323, CB_SETCURSEL, 2, 0);
  Command(1323, CBN_SELCHANGE);
  EXPECT_STREQ(d->Layers()->Slices()[0]->Data()->format, "jpg");
  EXPECT_EQ(Steps(d), steps + 2);
  Command(1323, CBN_SELCHANGE);
  EXPECT_EQ(Steps(d), steps + 2);
}

TEST_F(SliceDlgTest, TheWholeImageChangesOnlyTheSettings) {
  tmp.Set("SLICE OPTIONS", "whole", 1);
  Select(0);
  UpdateSliceDlg(d);
  const int steps = Steps(d);
  SendDlgItemMessageA(dlg, 1323, CB_SETCURSEL, 1, 0);
  Command(1323, CBN_SELCHANGE);
  Command(1325, BN_CLICKED);
  EXPECT_EQ(g_previewSize.cx, 60) << "the whole image's options preview the whole picture";
  EXPECT_EQ(g_previewSize.cy, 40);
  char b[32] = "";
  GetPrivateProfileStringA("SLICE OPTIONS", "format", "", b, sizeof b, WebSettingsPath());
  EXPECT_STREQ(b, "png");
  // The same item 1 means 8 bits here, because the png list starts with 24.
  EXPECT_EQ(GetPrivateProfileIntA("SLICE OPTIONS", "pngColDepth", 0, WebSettingsPath()), 8u);
  // The default of 7 tells a stored 0 from a key that was never written.
  EXPECT_EQ(GetPrivateProfileIntA("SLICE OPTIONS", "pngDither", 7, WebSettingsPath()), 0u);
  CSliceData *s = d->Layers()->Slices()[0]->Data();
  EXPECT_STREQ(s->format, "gif");
  EXPECT_EQ(s->options, 27u);
  // Changes to the settings are not part of the document, so they add no undo step.
  EXPECT_EQ(Steps(d), steps);
}

TEST_F(SliceDlgTest, ModesPositionAndDepthLists) {
  CSliceTool *tool = CreateSliceTool();
  Command(1310, BN_CLICKED);
  EXPECT_EQ(tool->Mode(), SLICEMODE_CREATE);
  // The list of cutting methods is usable in create mode only; the switch to button 1311 below
  // turns it off again.
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, 1180)));
  EXPECT_EQ(IsDlgButtonChecked(dlg, 1310), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 1308), BST_UNCHECKED);
  SendDlgItemMessageA(dlg, 1180, CB_SETCURSEL, 2, 0);
  Command(1180, CBN_SELCHANGE);
  EXPECT_EQ(tool->CreateMethod(), SLICECARVE_VERTICAL);
  EXPECT_EQ(ReadSliceCarve(), 2);
  Command(1311, BN_CLICKED);
  EXPECT_EQ(ReadSliceMode(), 3);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, 1180)));
  // a position saved on a larger screen comes back inside it
  CloseSliceDlg();
  // One coordinate lies far beyond the right edge and the other above the top, so both directions
  // of the correction are tried.
  tmp.Set("SLICE OPTIONS", "X", 100000);
  tmp.Set("SLICE OPTIONS", "Y", -50);
  ShowSliceDlg();
  RECT r;
  GetWindowRect(SliceDlgWindow(), &r);
  EXPECT_LE(r.right, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_GE(r.left, 0);
  EXPECT_EQ(r.top, 0);
  const struct {
    int depth, gifItem, pngItem;
  } depths[] = {{24, 0, 0}, {8, 0, 1}, {4, 1, 2}, {1, 2, 3}, {7, 0, 0}};
  for (const auto &c : depths) {
    EXPECT_EQ(DepthToItemIndex(c.depth, FALSE), c.gifItem) << c.depth;
    EXPECT_EQ(DepthToItemIndex(c.depth, TRUE), c.pngItem) << c.depth;
  }
  // An index past the end of the gif list gives its last depth, 1.
  EXPECT_EQ(ItemIndexToDepth(5, FALSE), 1);
  EXPECT_EQ(ItemIndexToDepth(2, TRUE), 4);
  // Characters after the digits are dropped, and a count of zero is raised to 1, so the grid has
  // at least one row or column.
  EXPECT_STREQ(GridEditText("3a", 2), "3");
  EXPECT_STREQ(GridEditText("0", 2), "1");
}

TEST_F(SliceDlgTest, FrameClassAndButtonPictures) {
  char cls[64] = "";
  GetClassNameA(dlg, cls, sizeof cls);
  EXPECT_STREQ(cls, "ZK_CUSTOMNCDLG32EX");
  for (int id : {1308, 1309, 1310, 1311, 1317})
    EXPECT_NE(SendDlgItemMessageA(dlg, id, BM_GETIMAGE, IMAGE_ICON, 0), 0) << id;
  // "Clear all": the red cross over the grid, the corners clear
  EXPECT_EQ(webtest::ButtonIconPixel(dlg, 1317, 15, 15), RGB(200, 30, 30));
  // The grey is what shows through where the icon has no picture of its own.
  EXPECT_EQ(webtest::ButtonIconPixel(dlg, 1317, 1, 1), RGB(192, 192, 192));
  // "Split": the grid's white cells
  EXPECT_EQ(webtest::ButtonIconPixel(dlg, 1309, 10, 10), RGB(255, 255, 255));
}
