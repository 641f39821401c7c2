// The tab control in a dialog template: clicks and keys move the selection with the
// parent asked first, the display area and the control's rectangle convert both ways,
// rows in multi-line mode, padding and minimum width, items with text, image and value,
// images on screen and tips from the parent, arrows beside a line that does not fit.
#include "comctl_test_util.h"

namespace {

// Drives a tab control with messages and with simulated mouse and key input, and checks its
// selection, layout, notifications and painted pixels. Each test calls dialog() first, since it
// creates the windows that the other helpers work on. The parent's side runs through g_log: its
// lines hold what the parent received, and its onNotify hook lets a test look at the control
// during a notification and choose the answer. Item rectangles are read again after a selection or
// a scroll, because either can move the tabs.
constexpr int kTab = 10000;
const std::string kChanging = "notify " + std::to_string((int)TCN_SELCHANGING) + " id 10000";
const std::string kChange = "notify " + std::to_string((int)TCN_SELCHANGE) + " id 10000";
const std::string kKey = "notify " + std::to_string((int)TCN_KEYDOWN) + " id 10000";

class ComctlTab : public ComctlTest {
 public:
  // The width is in dialog units, not pixels. Tests that need several rows or the arrows pass a
  // smaller one.
  HWND dialog(DWORD tabStyle, short cx = 176) {
    DlgBuilder b(WS_POPUP | WS_VISIBLE | WS_CAPTION, 178, 92, "Select color");
    b.control(WC_TABCONTROLA, "", kTab, tabStyle | WS_TABSTOP, 1, 1, cx, 90);
    dlg = CreateDialogIndirectParamA(nullptr, b.get(), host, recordingDlgProc, 0);
    tab = GetDlgItem(dlg, kTab);
    return tab;
  }
  void add(std::vector<const char *> texts) {
    for (const char *s : texts) {
      TCITEMA it{};
      it.mask = TCIF_TEXT | TCIF_PARAM;
      it.pszText = const_cast<char *>(s);
      // The value is 1000 plus the index the tab gets, so the third tab carries 1002. Reading the
      // count again as the insert position puts each tab at the end.
      it.lParam = 1000 + (LPARAM)SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0);
      SendMessageA(tab, TCM_INSERTITEMA, SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0), (LPARAM)&it);
    }
  }
  RECT itemRect(int i) {
    RECT r{};
    SendMessageA(tab, TCM_GETITEMRECT, (WPARAM)i, (LPARAM)&r);
    return r;
  }
  POINT centre(int i) {
    RECT r = itemRect(i);
    return screen(tab, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  COLORREF tabPx(int x, int y) {
    POINT p = screen(tab, x, y);
    RECT wr;
    GetWindowRect(dlg, &wr);
    return LvGetWindowSurfacePixel(dlg, p.x - wr.left, p.y - wr.top);
  }
  HWND dlg = nullptr, tab = nullptr;
};

TEST_F(ComctlTab, ClicksAndKeysAskTheParentBeforeChanging) {
  dialog(0);
  add({"HVS", "RGB", "HVS digits", "RGB digits", "Palette"});
  EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), 0) << "the first tab starts selected";
  // The cases run in order on one control, and each starts from the selection the one before left:
  // 0, then 2, 2, 2 (refused), 3, 2, 4, 4, 1 and 0.
  struct Case {
    const char *what;
    std::function<void(ComctlTab &)> act;
    bool refuse;
    int sel;
    std::vector<std::string> log;
  } cases[] = {
      {"click on the third", [](ComctlTab &t) { POINT p = t.centre(2); LvDriverClick(p.x, p.y); }, false, 2,
       {kChanging, kChange}},
      {"click on the selected one", [](ComctlTab &t) { POINT p = t.centre(2); LvDriverClick(p.x, p.y); }, false, 2,
       {}},
      {"refused", [](ComctlTab &t) { POINT p = t.centre(4); LvDriverClick(p.x, p.y); }, true, 2, {kChanging}},
      {"right arrow", [](ComctlTab &) { LvDriverKeyPress(VK_RIGHT); }, false, 3, {kKey, kChanging, kChange}},
      {"left arrow", [](ComctlTab &) { LvDriverKeyPress(VK_LEFT); }, false, 2, {kKey, kChanging, kChange}},
      {"end", [](ComctlTab &) { LvDriverKeyPress(VK_END); }, false, 4, {kKey, kChanging, kChange}},
      {"right arrow at the end", [](ComctlTab &) { LvDriverKeyPress(VK_RIGHT); }, false, 4, {kKey}},
      {"the program's own choice", [](ComctlTab &t) { SendMessageA(t.tab, TCM_SETCURSEL, 1, 0); }, false, 1, {}},
      {"focus moves the selection",
       [](ComctlTab &t) { SendMessageA(t.tab, TCM_SETCURFOCUS, 0, 0); }, false, 0, {kChanging, kChange}},
  };
  for (const Case &c : cases) {
    g_log.lines.clear();
    int before = (int)SendMessageA(tab, TCM_GETCURSEL, 0, 0);
    g_log.onNotify = [&](NMHDR *n) -> LRESULT {
      if (n->code == TCN_SELCHANGING) {
        EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), before) << "asked before";
      }
      if (n->code == TCN_SELCHANGE) {
        EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), c.sel) << "told after";
      }
      // A nonzero answer to TCN_SELCHANGING forbids the change, so TCN_SELCHANGE must not follow.
      return n->code == TCN_SELCHANGING && c.refuse ? 1 : 0;
    };
    c.act(*this);
    pump();
    EXPECT_EQ(g_log.lines, c.log) << c.what;
    EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), c.sel) << c.what;
  }
  EXPECT_EQ(SendMessageA(tab, TCM_SETCURSEL, 9, 0), -1);
  // items keep text, image and value; a small buffer gets a cut text
  char buf[6];
  TCITEMA it{};
  it.mask = TCIF_TEXT | TCIF_PARAM | TCIF_IMAGE;
  it.pszText = buf;
  // The size includes the terminator: 6 bytes hold five characters, so "HVS digits" comes back as
  // "HVS d".
  it.cchTextMax = sizeof buf;
  EXPECT_TRUE(SendMessageA(tab, TCM_GETITEMA, 2, (LPARAM)&it));
  EXPECT_EQ(std::string(buf), "HVS d");
  EXPECT_EQ(it.lParam, 1002);
  // add() gives no image, which reads back as -1.
  EXPECT_EQ(it.iImage, -1);
  EXPECT_FALSE(SendMessageA(tab, TCM_GETITEMA, 5, (LPARAM)&it));
  // deleting: the selection follows the tabs it stood on
  SendMessageA(tab, TCM_SETCURSEL, 3, 0);
  // Tab 1 lies before the selected tab 3, so the same tab is now found at index 2.
  EXPECT_TRUE(SendMessageA(tab, TCM_DELETEITEM, 1, 0));
  EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), 2);
  TCHITTESTINFO hi{};
  RECT r = itemRect(0);
  hi.pt = POINT{r.left + 2, r.top + 4};
  EXPECT_EQ(SendMessageA(tab, TCM_HITTEST, 0, (LPARAM)&hi), 0);
  EXPECT_EQ(hi.flags, (UINT)TCHT_ONITEM);
  hi.pt = POINT{5, 80};
  EXPECT_EQ(SendMessageA(tab, TCM_HITTEST, 0, (LPARAM)&hi), -1);
  EXPECT_EQ(hi.flags, (UINT)TCHT_NOWHERE);
}

TEST_F(ComctlTab, TheSelectedTabJoinsTheDisplayArea) {
  dialog(0);
  add({"HVS", "RGB", "Palette"});
  SendMessageA(tab, TCM_SETCURSEL, 1, 0);
  UpdateWindow(dlg);
  UpdateWindow(tab);
  RECT sel = itemRect(1), other = itemRect(2);
  int frameTop = sel.bottom;  // where the display area's edge starts
  EXPECT_EQ(tabPx((sel.left + sel.right) / 2, frameTop), GetSysColor(COLOR_BTNFACE)) << "no edge under it";
  EXPECT_EQ(tabPx((other.left + other.right) / 2, frameTop), GetSysColor(COLOR_3DLIGHT)) << "an edge under the rest";
  // Both probes are at the same height, two pixels above the item rectangles: there the selected
  // tab already has its top edge while the other still shows the face.
  EXPECT_EQ(tabPx((sel.left + sel.right) / 2, sel.top - 2), GetSysColor(COLOR_3DLIGHT)) << "the selected one stands higher";
  EXPECT_EQ(tabPx((other.left + other.right) / 2, sel.top - 2), GetSysColor(COLOR_BTNFACE));
}

TEST_F(ComctlTab, AdjustRectConvertsBothWays) {
  dialog(0);
  add({"Edge/Density", "Line", "Magic wand"});
  RECT cl;
  GetClientRect(tab, &cl);
  // TCM_ADJUSTRECT changes the rectangle in place, so cl is kept for the comparison: FALSE goes
  // from control to display area, TRUE from display area to control.
  RECT disp = cl;
  SendMessageA(tab, TCM_ADJUSTRECT, FALSE, (LPARAM)&disp);
  RECT tabs = itemRect(0);
  EXPECT_GT(disp.top, tabs.bottom) << "the display area lies below the tabs";
  EXPECT_GT(disp.left, cl.left);
  EXPECT_LT(disp.right, cl.right);
  EXPECT_LT(disp.bottom, cl.bottom);
  RECT back = disp;
  SendMessageA(tab, TCM_ADJUSTRECT, TRUE, (LPARAM)&back);
  EXPECT_TRUE(EqualRect(&back, &cl));
  // a page of 200 x 120 gets a control sized around it
  RECT page{0, 0, 200, 120};
  // The page starts at 0, 0, so the rectangle around it has a negative left and top. The control's
  // size is therefore the difference of the edges, not right and bottom.
  SendMessageA(tab, TCM_ADJUSTRECT, TRUE, (LPARAM)&page);
  SetWindowPos(tab, nullptr, 0, 0, page.right - page.left, page.bottom - page.top, SWP_NOMOVE | SWP_NOZORDER);
  GetClientRect(tab, &cl);
  SendMessageA(tab, TCM_ADJUSTRECT, FALSE, (LPARAM)&cl);
  EXPECT_EQ(cl.right - cl.left, 200);
  EXPECT_EQ(cl.bottom - cl.top, 120);
}

TEST_F(ComctlTab, MultiLineRowsPaddingAndMinimumWidth) {
  dialog(TCS_MULTILINE, 80);
  add({"Frame", "Mat", "Shadow", "Another", "Last one"});
  int rows = (int)SendMessageA(tab, TCM_GETROWCOUNT, 0, 0);
  EXPECT_GT(rows, 1);
  RECT sel = itemRect(0);
  int lowest = 0;
  for (int i = 0; i < 5; i++) lowest = std::max<int>(lowest, itemRect(i).bottom);
  EXPECT_EQ(sel.bottom, lowest) << "the selected tab's row is next to the display area";
  // Selecting a tab in another row brings that row down to the display area, and tab 0 gives up
  // its place there.
  SendMessageA(tab, TCM_SETCURSEL, 4, 0);
  EXPECT_EQ(itemRect(4).bottom, lowest);
  EXPECT_LT(itemRect(0).bottom, lowest);
  // the program turns multi-line off: one row
  SetWindowLongA(tab, GWL_STYLE, GetWindowLongA(tab, GWL_STYLE) & ~TCS_MULTILINE);
  // The message comes without a STYLESTRUCT, so the control has to read the new style from its
  // window.
  SendMessageA(tab, WM_STYLECHANGED, GWL_STYLE, 0);
  EXPECT_EQ(SendMessageA(tab, TCM_GETROWCOUNT, 0, 0), 1);

  // image tabs: padding 4 x 4 and a minimum width of 30
  HIMAGELIST il = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 2, 14);
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 32, -16, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  uint32_t *bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, (void **)&bits, nullptr, 0);
  for (int i = 0; i < 32 * 16; i++) bits[i] = (i % 32) < 16 ? 0x0000C0 : 0xC0C0C0;  // blue, then the mask colour
  // The 32-pixel bitmap is split into two images of 16; grey pixels become transparent, so image 1
  // shows nothing. The list keeps its own copy, which is why the bitmap can be deleted at once.
  ImageList_AddMasked(il, bmp, RGB(192, 192, 192));
  DeleteObject(bmp);
  SendMessageA(tab, TCM_DELETEALLITEMS, 0, 0);
  SendMessageA(tab, TCM_SETIMAGELIST, 0, (LPARAM)il);
  SendMessageA(tab, TCM_SETPADDING, 0, MAKELPARAM(4, 4));
  SendMessageA(tab, TCM_SETMINTABWIDTH, 0, 30);
  for (int i = 0; i < 2; i++) {
    TCITEMA it{};
    it.mask = TCIF_IMAGE;
    it.iImage = i;
    SendMessageA(tab, TCM_INSERTITEMA, (WPARAM)i, (LPARAM)&it);
  }
  RECT r0 = itemRect(0);
  EXPECT_EQ(r0.right - r0.left, 30) << "16 + 2 x 4 is below the minimum";
  EXPECT_GE(r0.bottom - r0.top, 16 + 8);
  SendMessageA(tab, TCM_SETMINTABWIDTH, 0, 10);
  // With the minimum out of the way the width is the image plus the padding on both sides: 16 + 2
  // x 4 = 24.
  r0 = itemRect(0);
  EXPECT_EQ(r0.right - r0.left, 24);
  UpdateWindow(dlg);
  UpdateWindow(tab);
  RECT r1 = itemRect(1);
  EXPECT_EQ(tabPx((r1.left + r1.right) / 2, (r1.top + r1.bottom) / 2), GetSysColor(COLOR_BTNFACE))
      << "image 1 is all mask: the face shows";
  SendMessageA(tab, TCM_SETCURSEL, 1, 0);
  UpdateWindow(tab);
  r0 = itemRect(0);
  EXPECT_EQ(tabPx((r0.left + r0.right) / 2, (r0.top + r0.bottom) / 2), RGB(0, 0, 0xC0)) << "image 0 is blue";
  // The control does not own the list, so the list is taken away from it before being destroyed.
  SendMessageA(tab, TCM_SETIMAGELIST, 0, 0);
  ImageList_Destroy(il);
}

// A single line wider than the control: arrows at its right end scroll the tabs both ways,
// so that the first and the last tab are each reached by clicks; a narrower line has none.
TEST_F(ComctlTab, ArrowsScrollALineThatDoesNotFit) {
  dialog(0, 110);
  add({"Edge/Density", "Line", "Magic wand", "Pen", "Artistic text", "Smart selection"});
  HWND arrows = FindWindowExA(tab, nullptr, UPDOWN_CLASSA, nullptr);
  ASSERT_TRUE(arrows && IsWindowVisible(arrows)) << "no arrows beside tabs that do not fit";
  RECT ar;
  GetWindowRect(arrows, &ar);
  // Points three pixels inside each end of the arrows, so that one hits the left button and the
  // other the right.
  const int y = (ar.top + ar.bottom) / 2, left = ar.left + 3, right = ar.right - 3;
  // A tab counts as shown only when it lies wholly between the left edge and the arrows. In a
  // client area 200 wide with arrows 32 wide, its right edge may reach 168.
  auto shows = [&](int i) {
    RECT r = itemRect(i), cl;
    GetClientRect(tab, &cl);
    return r.right > r.left && r.left >= 0 && r.right <= cl.right - (ar.right - ar.left);
  };
  EXPECT_TRUE(shows(0));
  EXPECT_FALSE(shows(5));
  // Eight clicks at most, so a control that does not scroll fails the check below instead of
  // looping for ever.
  for (int k = 0; k < 8 && !shows(5); ++k) {
    LvDriverClick(right, y);
    pump();
  }
  EXPECT_TRUE(shows(5)) << "the right arrow does not bring the last tab into view";
  EXPECT_FALSE(shows(0));
  EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), 0) << "scrolling changed the selection";
  // The centre is taken after the scrolling, as the item rectangles move with it.
  POINT last = centre(5);
  LvDriverClick(last.x, last.y);
  pump();
  EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), 5);
  for (int k = 0; k < 8 && !shows(0); ++k) {
    LvDriverClick(left, y);
    pump();
  }
  EXPECT_TRUE(shows(0)) << "the left arrow does not bring the first tab back";
  POINT first = centre(0);
  LvDriverClick(first.x, first.y);
  pump();
  EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), 0);
  SendMessageA(tab, TCM_SETCURSEL, 5, 0);
  EXPECT_TRUE(shows(5)) << "the program's selection is not scrolled into view";
  // tabs that fit: no arrows
  SendMessageA(tab, TCM_DELETEALLITEMS, 0, 0);
  add({"One", "Two"});
  // False for a hidden window as well as for a destroyed one, so either way of removing the arrows
  // passes.
  EXPECT_FALSE(IsWindowVisible(arrows));
}

TEST_F(ComctlTab, TipsAskTheParentByTabIndex) {
  dialog(TCS_TOOLTIPS);
  add({"One", "Two"});
  HWND tips = (HWND)SendMessageA(tab, TCM_GETTOOLTIPS, 0, 0);
  ASSERT_TRUE(tips);
  SendMessageA(tips, TTM_SETDELAYTIME, TTDT_INITIAL, 100);
  std::vector<UINT_PTR> asked;
  g_log.onNotify = [&](NMHDR *n) -> LRESULT {
    if (n->code == TTN_NEEDTEXTA) {
      // idFrom is the tab's index here, and the text goes back in the structure's own buffer.
      asked.push_back(n->idFrom);
      strcpy(((NMTTDISPINFOA *)n)->szText, "tip");
    }
    return 0;
  };
  POINT p = centre(1);
  LvDriverMouseMove(p.x, p.y);
  pump();
  advance(150);
  EXPECT_TRUE(IsWindowVisible(tips));
  EXPECT_EQ(asked, std::vector<UINT_PTR>{1});
}

}  // namespace
