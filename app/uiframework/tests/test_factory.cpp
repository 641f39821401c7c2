// Hosted controls through the program's control factory: copies with their contents, the
// colour control and its record, edits that a state file cannot keep, the resize by mouse
// in customize mode, the controls' colours while disabled, and finding a control's copies.
#include <gtest/gtest.h>

#include <win/ole2.h>

#include "uiframework.h"
#include "uitest.h"

namespace {

// The bar is a member, so it lives exactly as long as the frame object. Frames are made with new
// because CFrameWnd deletes itself once its window is destroyed.
class CFactoryFrame : public CFrameWnd {
 public:
  CCToolBar m_bar;
  int OnCreate(LPCREATESTRUCT cs) {
    if (CFrameWnd::OnCreate(cs) == -1) return -1;
    m_bar.m_titleId = 400;
    m_bar.m_resourceId = 400;
    // Returning -1 makes the frame's Create fail, so a bar that cannot be built shows up as a
    // failed expectation in BarFrame.
    if (!m_bar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_TOP) || !m_bar.LoadToolBar(400)) return -1;
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};
// The map entry is what leads WM_CREATE to the OnCreate above. That method is not virtual, so
// without the entry the base class version would run and no bar would be made.
BEGIN_MESSAGE_MAP(CFactoryFrame, CFrameWnd)
ON_WM_CREATE()
END_MESSAGE_MAP()

int NoMessage(LPCSTR, UINT) { return IDOK; }

// The y argument keeps two frames apart on the screen: 0 covers 0 to 150 and 200 covers 200 to
// 350.
struct BarFrame {
  CFactoryFrame *f = new CFactoryFrame;
  explicit BarFrame(int y = 0) {
    OleInitialize(nullptr);
    EXPECT_TRUE(f->Create(nullptr, "frame", WS_POPUP, CRect(0, y, 500, y + 150)));
    f->ShowWindow(SW_SHOW);
    f->RecalcLayout();
    f->UpdateWindow();
    // The hook answers IDOK, so a message from a bar cannot stop the test run waiting for a user.
    SetToolBarMessageBoxHook(NoMessage);
  }
  ~BarFrame() {
    SetToolBarMessageBoxHook(nullptr);
    f->DestroyWindow();
  }
  CCToolBar &bar() { return f->m_bar; }
};

// Handles what is queued for all windows of this thread and returns as soon as the queue is empty;
// it does not wait for new messages.
void FactoryPump() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

// The control library's "ZK_CTLS32" wells the colour control is made of.
void StartControlLibrary() {
  // A local static runs its initializer once, so the library is started a single time and later
  // calls only check the remembered result. If the library cannot be loaded, start is null and the
  // result is false.
  static bool started = [] {
    HMODULE ctl = LoadLibraryA("ctlkit");
    auto start = ctl ? LvProc<BOOL (*)(HINSTANCE)>(GetProcAddress(ctl, MAKEINTRESOURCEA(1))) : nullptr;
    return start && start(ctl);
  }();
  ASSERT_TRUE(started);
}

// These stand in for the program's colours. They keep their values between tests, so checks
// compare with the variables and not with the numbers given here.
COLORREF g_fore = RGB(10, 20, 30), g_back = RGB(200, 150, 100);
int g_swaps = 0;

// Changes three callbacks in a copy of the current site, so the others stay as they were. The
// destructor clears the same three.
struct ColourSite {
  ColourSite() {
    LvUiSite s = UiSite();
    s.foreColor = [] { return g_fore; };
    s.backColor = [] { return g_back; };
    s.swapColors = [] { std::swap(g_fore, g_back), g_swaps++; };
    SetUiSite(s);
  }
  ~ColourSite() {
    LvUiSite s = UiSite();
    s.foreColor = s.backColor = nullptr;
    s.swapColors = nullptr;
    SetUiSite(s);
  }
};

// The list is unsorted, so alpha is item 0 and beta is item 1. Their data 11 and 22 differ from
// the indexes, which lets a copy that lost its data be noticed. A sel of -1 leaves nothing
// selected.
CComboBox *Combo(CCToolBar &bar, int index, UINT id, int sel) {
  CComboBox *c = bar.InsertComboBox(index, WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, CRect(0, 0, 90, 120), id);
  EXPECT_NE(c, nullptr);
  if (!c) return nullptr;
  c->SetItemData(c->AddString("alpha"), 11);
  c->SetItemData(c->AddString("beta"), 22);
  c->SetCurSel(sel);
  return c;
}

TEST(ControlFactory, CopiesKeepTextsAndDataAndSelectItemZeroWithoutSelection) {
  BarFrame a(0), b(200);
  CComboBox *src = Combo(a.bar(), 1, 1300, -1);
  ASSERT_NE(src, nullptr);
  // Customize mode is switched on before the copy is made, so the test shows that a control added
  // during customizing is disabled as well.
  SetCustomizeModeAll(TRUE);
  CWnd *copy = b.bar().InsertControlCopy(0, src);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetDlgCtrlID(), 1300);
  EXPECT_EQ(b.bar().ItemCommand(0), 1300u);
  auto *cb = static_cast<CComboBox *>(copy);
  ASSERT_EQ(cb->GetCount(), 2);
  EXPECT_EQ(cb->GetItemData(1), 22u);
  EXPECT_EQ(cb->GetCurSel(), 0) << "a source without selection gives item 0";
  EXPECT_FALSE(copy->IsWindowEnabled()) << "disabled while customizing";
  SetCustomizeModeAll(FALSE);
  EXPECT_TRUE(copy->IsWindowEnabled());

  std::vector<CWnd *> found;
  // The two are the source in the first bar and the copy in the second.
  EXPECT_EQ(FindToolBarControls(1300, found), 2);
  // Id 0 must match nothing, although separators have command 0, and the vector still filled by
  // the call before must come back empty.
  EXPECT_EQ(FindToolBarControls(0, found), 0);
  EXPECT_TRUE(found.empty());
}

TEST(ControlFactory, EditIsWrittenUnknownAndNotRebuilt) {
  BarFrame f;
  auto *edit = new CEdit;
  ASSERT_TRUE(edit->Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 60, 20), &f.bar(), 1310));
  ASSERT_TRUE(f.bar().InsertControlWindow(0, edit, TRUE));
  // No selection is -1, which the state file keeps as 65535, the same bits in 16-bit form. Loading
  // has to turn it back into -1.
  Combo(f.bar(), 1, 1300, -1);
  std::string path = uitest::TempPath("f1.tbs");
  ASSERT_TRUE(f.bar().SaveState(path.c_str()));
  std::string json = uitest::Run("/usr/bin/python3 tbstate_reader.py " + path);
  EXPECT_NE(json.find("{\"id\": 1310, \"control\": 1, \"record\": {\"class\": \"WND_UNKNOWN\"}}"), std::string::npos)
      << json;
  EXPECT_NE(json.find("\"selected\": 65535"), std::string::npos) << json;
  BarFrame g;
  ASSERT_TRUE(g.bar().LoadState(path.c_str()));
  std::vector<CWnd *> found;
  // The first bar is still alive and holds its edit, so one match is right; two would mean that
  // loading had rebuilt the edit.
  EXPECT_EQ(FindToolBarControls(1310, found), 1) << "only the saved bar's edit";
  // The combo box was saved at index 1 behind the edit. As the edit is dropped on loading, it
  // moves up to index 0.
  CWnd *combo = g.bar().ControlAt(0);
  ASSERT_NE(combo, nullptr) << "the combo box comes first now";
  EXPECT_EQ(combo->GetDlgCtrlID(), 1300);
  EXPECT_EQ(static_cast<CComboBox *>(combo)->GetCurSel(), -1);
  DeleteFileA(path.c_str());
  DeleteFileA(ImagesPathOf(path).c_str());
}

TEST(ColorControl, RecordSwatchesChoiceAndSwap) {
  StartControlLibrary();
  ColourSite site;
  BarFrame f;
  CWnd *c = f.bar().InsertControlObject(1, new CMColorCtrl, 0, 0, CRect(0, 0, 48, 40), 1400);
  ASSERT_NE(c, nullptr);
  HWND fore = ::GetDlgItem(c->m_hWnd, 1167), back = ::GetDlgItem(c->m_hWnd, 1168);
  EXPECT_EQ(GetSwatchColor(fore), g_fore);
  EXPECT_EQ(GetSwatchColor(back), g_back);
  RECT rf, rb;
  ::GetWindowRect(fore, &rf), ::GetWindowRect(back, &rb);
  // In whole numbers the front swatch is 48 * 5 / 8 = 30 wide and the back one starts 48 * 3 / 8 =
  // 18 to its right, so they share 12 pixels.
  EXPECT_EQ(rf.right - rf.left, 48 * 5 / 8);
  EXPECT_EQ(rb.left - rf.left, 48 * 3 / 8) << "the swatches overlap";

  c->SendMessage(WM_COMMAND, MAKEWPARAM(1168, BN_CLICKED), LPARAM(back));
  EXPECT_EQ(ColorChoiceFlag(), 0);
  c->SendMessage(WM_COMMAND, MAKEWPARAM(1167, BN_CLICKED), LPARAM(fore));
  EXPECT_EQ(ColorChoiceFlag(), 1);
  // Kept before the click because the swap changes g_fore itself; afterwards the back swatch must
  // show this value.
  COLORREF oldFore = g_fore;
  c->SendMessage(WM_COMMAND, MAKEWPARAM(1169, BN_CLICKED), 0);
  EXPECT_EQ(g_swaps, 1);
  EXPECT_EQ(GetSwatchColor(back), oldFore) << "the swatches follow the swap";

  std::string path = uitest::TempPath("f2.tbs");
  ASSERT_TRUE(f.bar().SaveState(path.c_str()));
  std::string json = uitest::Run("/usr/bin/python3 tbstate_reader.py " + path);
  EXPECT_NE(json.find("{\"class\": \"WND_MCOLOR\", \"width\": 48, \"height\": 40, \"id\": 1400}"), std::string::npos)
      << json;
  BarFrame g(200);
  ASSERT_TRUE(g.bar().LoadState(path.c_str()));
  // The cast gives null if the control was rebuilt as another class, so this checks the type as
  // well as the position.
  auto *back2 = dynamic_cast<CMColorCtrl *>(g.bar().ControlAt(1));
  ASSERT_NE(back2, nullptr);
  EXPECT_EQ(back2->GetDlgCtrlID(), 1400);
  // The record holds only class, width, height and id, so the colour of a loaded control comes
  // from the site and is the one after the swap.
  EXPECT_EQ(GetSwatchColor(::GetDlgItem(back2->m_hWnd, 1167)), g_fore);
  // a copy through the factory takes the source's swatch colours
  SetSwatchColor(::GetDlgItem(c->m_hWnd, 1168), RGB(1, 2, 3));
  // RGB(1, 2, 3) was set on the source's swatch just before and equals neither site colour, so
  // finding it in the copy proves it came from the source.
  CWnd *copy = g.bar().InsertControlCopy(0, c);
  ASSERT_NE(dynamic_cast<CMColorCtrl *>(copy), nullptr);
  EXPECT_EQ(GetSwatchColor(::GetDlgItem(copy->m_hWnd, 1168)), RGB(1, 2, 3));
  DeleteFileA(path.c_str());
  DeleteFileA(ImagesPathOf(path).c_str());
}

TEST(ControlFactory, DisabledControlsKeepReadableColours) {
  BarFrame f;
  CComboBox *cb = Combo(f.bar(), 0, 1300, 0);
  ASSERT_NE(cb, nullptr);
  HDC dc = ::GetDC(cb->m_hWnd);
  ::SetTextColor(dc, RGB(1, 2, 3));
  SetCustomizeModeAll(TRUE);
  // The message goes to the bar as the combo box's parent. The DC was given RGB(1, 2, 3)
  // beforehand, so the window text colour found afterwards must have been set by the bar.
  EXPECT_EQ(f.bar().SendMessage(WM_CTLCOLORLISTBOX, WPARAM(dc), LPARAM(cb->m_hWnd)),
            LRESULT(::GetStockObject(WHITE_BRUSH)));
  EXPECT_EQ(::GetTextColor(dc), ::GetSysColor(COLOR_WINDOWTEXT));
  SetCustomizeModeAll(FALSE);
  ::ReleaseDC(cb->m_hWnd, dc);
}

// Width after a resize drag from 2 pixels inside the right edge to dx from that edge.
TEST(ControlFactory, ResizeByMouseFollowsTheFourPixelRules) {
  // The change is measured from the item's edge, not from the press. For dx 30 the pointer travels
  // 32 pixels, from 2 inside the edge to 30 outside, and the width grows by 30. A release 3 pixels
  // from the edge on either side changes nothing.
  struct Case {
    int dx;
    int expected;  // change of width
  } cases[] = {{30, 30}, {3, 0}, {-3, 0}, {-20, -20}};
  // Each case gets a new frame, so a width changed by one case does not carry over to the next.
  for (const Case &k : cases) {
    BarFrame f;
    CComboBox *cb = Combo(f.bar(), 1, 1300, 0);
    ASSERT_NE(cb, nullptr);
    SetCustomizeModeAll(TRUE);
    RECT item;
    f.bar().GetItemRect(1, &item);
    int before = item.right - item.left;
    POINT press{item.right - 2, (item.top + item.bottom) / 2}, release{item.right + k.dx, press.y};
    f.bar().ClientToScreen(&press), f.bar().ClientToScreen(&release);
    LvDriverMouseMove(press.x, press.y);
    LvDriverMouseButton(0, TRUE, press.x, press.y);
    FactoryPump();
    // Shows that the press near the edge began a resize and not a drag of the item.
    EXPECT_TRUE(f.bar().m_resizing) << k.dx;
    LvDriverMouseMove(release.x, release.y);
    LvDriverMouseButton(0, FALSE, release.x, release.y);
    FactoryPump();
    EXPECT_FALSE(f.bar().m_resizing);
    f.bar().GetItemRect(1, &item);
    EXPECT_EQ(item.right - item.left - before, k.expected) << k.dx;
    RECT rc;
    cb->GetWindowRect(&rc);
    EXPECT_EQ(rc.right - rc.left, item.right - item.left) << "the control follows its item";
    SetCustomizeModeAll(FALSE);
    // apart in time, so that the next press is not a double click
    Sleep(::GetDoubleClickTime() + 20);
  }
}

}  // namespace

namespace {

// A bar whose own handler checks 57601; the frame disables 57600 and enables 57601.
class CUpdateBar : public CCToolBar {
 public:
  // Handles 57601 in the bar itself. The frame has a handler for the same id, and the test shows
  // which of the two is asked.
  void OnUpdateOwn(CCmdUI *ui) { ui->SetCheck(1); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CUpdateBar, CCToolBar)
ON_UPDATE_COMMAND_UI(57601, OnUpdateOwn)
END_MESSAGE_MAP()

class CUpdateFrame : public CFrameWnd {
 public:
  CUpdateBar m_bar;
  // Counts how often the frame's handler for 57601 runs; it has to stay 0 as long as the bar
  // answers first.
  int m_frameAsked57601 = 0;
  void OnUpdateNew(CCmdUI *ui) { ui->Enable(FALSE); }
  void OnUpdateOpen(CCmdUI *ui) { m_frameAsked57601++, ui->Enable(TRUE); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CUpdateFrame, CFrameWnd)
ON_UPDATE_COMMAND_UI(57600, OnUpdateNew)
ON_UPDATE_COMMAND_UI(57601, OnUpdateOpen)
END_MESSAGE_MAP()

TEST(ToolBarUpdate, TheBarsOwnHandlerFirstThenTheFrame) {
  auto *f = new CUpdateFrame;
  ASSERT_TRUE(f->Create(nullptr, "frame", WS_POPUP, CRect(0, 0, 400, 150)));
  ASSERT_TRUE(f->m_bar.Create(f, WS_CHILD | WS_VISIBLE | CBRS_TOP) && f->m_bar.LoadToolBar(400));
  f->ShowWindow(SW_SHOW);
  // Called directly, so the test does not depend on idle processing. FALSE means that buttons
  // without a handler are not disabled for that reason.
  f->m_bar.OnUpdateCmdUI(f, FALSE);
  auto state = [&](UINT id) { return UINT(f->m_bar.SendMessage(TB_GETSTATE, id, 0)); };
  EXPECT_FALSE(state(57600) & TBSTATE_ENABLED) << "the frame's handler";
  EXPECT_TRUE(state(57601) & TBSTATE_CHECKED) << "the bar's own handler";
  EXPECT_EQ(f->m_frameAsked57601, 0) << "the frame is not asked once the bar answered";
  // Comes last because destroying the window also deletes the frame, and the counter and the bar
  // are members of it.
  f->DestroyWindow();
}

}  // namespace
