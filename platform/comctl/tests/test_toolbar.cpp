// The toolbar in a dialog template: buttons and separators laid out, clicks on plain,
// check and check-group buttons reported to the owner, hidden and wrapped buttons, tips
// whose texts the owner gives, and the images of added and replaced bitmaps on screen.
#include "comctl_test_util.h"

namespace {

// Checks a toolbar through its messages, simulated mouse input and painted pixels. dialog() makes
// the window and has to come before the helpers that use it; fill() then adds a fixed row of six
// items, whose indexes and command ids several tests rely on. Messages address a button either by
// index or by command id, and the tests mix both. Solid-colour bitmaps from strip() let a single
// pixel tell which image was drawn. The last test uses a bar aligned in the host window instead of
// the dialog.
constexpr int kToolBarId = 300;

// A strip of solid images of 16 x 15, one colour each.
HBITMAP strip(std::vector<COLORREF> colours, int cx = 16, int cy = 15) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = cx * (int)colours.size();
  bi.bmiHeader.biHeight = -cy;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  uint32_t *bits = nullptr;
  HBITMAP b = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, (void **)&bits, nullptr, 0);
  for (int y = 0; y < cy; y++)
    for (size_t i = 0; i < colours.size(); i++)
      for (int x = 0; x < cx; x++) {
        COLORREF c = colours[i];
        // COLORREF keeps red in the low byte and the bitmap keeps it in the third, so the channels
        // are swapped: RGB(200, 0, 0) is 0x0000C8 and is stored as 0xC80000.
        bits[(size_t)y * bi.bmiHeader.biWidth + i * cx + x] = GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c);
      }
  return b;
}

// For a separator the first argument is its width, since a toolbar reads iBitmap that way for
// TBSTYLE_SEP. The string is -1 for no text, because 0 would name the first string of the pool.
TBBUTTON button(int image, int id, BYTE style = TBSTYLE_BUTTON, BYTE state = TBSTATE_ENABLED) {
  TBBUTTON b{};
  b.iBitmap = image;
  b.idCommand = id;
  b.fsState = state;
  b.fsStyle = style;
  b.iString = -1;
  return b;
}

class ComctlToolbar : public ComctlTest {
 public:
  HWND dialog(DWORD barStyle) {
    DlgBuilder b(WS_POPUP | WS_VISIBLE | WS_CAPTION, 200, 100, "Bar");
    b.control(TOOLBARCLASSNAMEA, "", kToolBarId, barStyle, 0, 0, 200, 20);
    dlg = CreateDialogIndirectParamA(nullptr, b.get(), host, recordingDlgProc, 0);
    bar = GetDlgItem(dlg, kToolBarId);
    return bar;
  }
  // buttons: 10, 11 (check), separator 30 wide, 12 and 13 (a check group), 14 disabled
  void fill() {
    TBBUTTON bs[] = {button(0, 10), button(1, 11, TBSTYLE_CHECK), button(30, 0, TBSTYLE_SEP),
                     button(2, 12, TBSTYLE_CHECKGROUP), button(0, 13, TBSTYLE_CHECKGROUP),
                     button(1, 14, TBSTYLE_BUTTON, 0)};
    // The bar has to know the structure's size before any button is added.
    SendMessageA(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    EXPECT_TRUE(SendMessageA(bar, TB_ADDBUTTONSA, 6, (LPARAM)bs));
    UpdateWindow(dlg);
  }
  RECT itemRect(int i) {
    RECT r{};
    SendMessageA(bar, 1053 /* TB_GETITEMRECT */, (WPARAM)i, (LPARAM)&r);
    return r;
  }
  POINT centre(int i) {
    RECT r = itemRect(i);
    return screen(bar, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  COLORREF barPx(int x, int y) {
    POINT p = screen(bar, x, y);
    RECT wr;
    GetWindowRect(dlg, &wr);
    return LvGetWindowSurfacePixel(dlg, p.x - wr.left, p.y - wr.top);
  }
  HWND dlg = nullptr, bar = nullptr;
};

TEST_F(ComctlToolbar, LaysOutButtonsSeparatorsAndHiddenButtons) {
  dialog(CCS_NORESIZE | CCS_NODIVIDER);
  fill();
  EXPECT_EQ(SendMessageA(bar, 1048 /* TB_BUTTONCOUNT */, 0, 0), 6);
  // A button is 24 wide for its 16-pixel image and the separator 30, so the edges add up: 48 + 30
  // = 78, 78 + 24 = 102.
  struct Want {
    int left, right;
  } want[] = {{0, 24}, {24, 48}, {48, 78}, {78, 102}, {102, 126}, {126, 150}};
  for (int i = 0; i < 6; i++) {
    RECT r = itemRect(i);
    EXPECT_EQ(r.left, want[i].left) << i;
    EXPECT_EQ(r.right, want[i].right) << i;
    EXPECT_EQ(r.bottom - r.top, 22) << i;
  }
  // hiding the separator closes the gap; a hidden item has no rectangle
  TBBUTTON b{};
  EXPECT_TRUE(SendMessageA(bar, TB_GETBUTTON, 2, (LPARAM)&b));
  EXPECT_EQ(b.iBitmap, 30);
  EXPECT_EQ(b.fsStyle, TBSTYLE_SEP);
  // TB_HIDEBUTTON takes a command id and TB_GETITEMRECT an index: id 11 is the check button at
  // index 1. Without it the separator moves from 48 to 24.
  EXPECT_TRUE(SendMessageA(bar, TB_HIDEBUTTON, 11, MAKELONG(TRUE, 0)));
  RECT r;
  EXPECT_FALSE(SendMessageA(bar, TB_GETITEMRECT, 1, (LPARAM)&r));
  EXPECT_EQ(itemRect(2).left, 24);
  EXPECT_TRUE(SendMessageA(bar, TB_ISBUTTONHIDDEN, 11, 0));
  // sizes
  EXPECT_TRUE(SendMessageA(bar, TB_SETBUTTONSIZE, 0, MAKELONG(31, 31)));
  EXPECT_EQ(SendMessageA(bar, TB_GETBUTTONSIZE, 0, 0), MAKELONG(31, 31));
  EXPECT_EQ(itemRect(3).left, 31 + 30);
  // hit test: a button's index, a separator negative, outside -1
  POINT in{31 + 30 + 3, 5}, sep{31 + 5, 5}, out{190, 5};
  // Button 3 spans 61 to 92, so x = 64 hits it; x = 36 falls in the separator, and 190 lies past
  // the last button, which ends at 154.
  EXPECT_EQ(SendMessageA(bar, TB_HITTEST, 0, (LPARAM)&in), 3);
  EXPECT_LT(SendMessageA(bar, TB_HITTEST, 0, (LPARAM)&sep), 0);
  EXPECT_EQ(SendMessageA(bar, TB_HITTEST, 0, (LPARAM)&out), -1);
  // deleting and inserting
  EXPECT_TRUE(SendMessageA(bar, TB_DELETEBUTTON, 0, 0));
  EXPECT_FALSE(SendMessageA(bar, TB_DELETEBUTTON, 9, 0));
  TBBUTTON ins = button(0, 20);
  // Five items are left after the deletion. The new one goes between button 11 and the separator,
  // so the separator has index 2 again.
  EXPECT_TRUE(SendMessageA(bar, TB_INSERTBUTTONA, 1, (LPARAM)&ins));
  EXPECT_EQ(SendMessageA(bar, TB_COMMANDTOINDEX, 20, 0), 1);
  EXPECT_EQ(SendMessageA(bar, TB_BUTTONCOUNT, 0, 0), 6);
  // a separator takes the width given through the button information
  TBBUTTONINFOA bi{};
  bi.cbSize = sizeof bi;
  // TBIF_BYINDEX makes wParam an index; the separator's command id is 0 until this call gives it
  // 77.
  bi.dwMask = TBIF_SIZE | TBIF_BYINDEX | TBIF_COMMAND;
  bi.cx = 50;
  bi.idCommand = 77;
  EXPECT_TRUE(SendMessageA(bar, TB_SETBUTTONINFOA, 2, (LPARAM)&bi));
  RECT s = itemRect(2);
  EXPECT_EQ(s.right - s.left, 50);
  EXPECT_EQ(SendMessageA(bar, TB_COMMANDTOINDEX, 77, 0), 2);
}

TEST_F(ComctlToolbar, ClicksReportToTheOwnerAndCheckButtons) {
  dialog(CCS_NORESIZE | CCS_NODIVIDER);
  fill();
  // The cases run in order on the same bar, so check states carry over: 13 is set in the fifth
  // case and stays checked through the rest.
  struct Case {
    const char *what;
    int index;
    bool dragOff;
    std::vector<std::string> log;
    std::vector<int> checked;  // ids checked afterwards
  } cases[] = {
      {"plain", 0, false, {"command 10 0"}, {}},
      {"check on", 1, false, {"command 11 0"}, {11}},
      {"check off", 1, false, {"command 11 0"}, {}},
      {"group first", 3, false, {"command 12 0"}, {12}},
      {"group second clears the first", 4, false, {"command 13 0"}, {13}},
      {"group second again stays", 4, false, {"command 13 0"}, {13}},
      {"disabled", 5, false, {}, {13}},
      {"separator", 2, false, {}, {13}},
      {"pressed and dragged off", 0, true, {}, {13}},
  };
  for (const Case &c : cases) {
    g_log.lines.clear();
    POINT p = centre(c.index);
    // The release 60 pixels lower falls outside the 22-pixel button, which cancels the click: no
    // command may arrive.
    if (c.dragOff) LvDriverDrag(p.x, p.y, p.x, p.y + 60, 2);
    else LvDriverClick(p.x, p.y);
    pump();
    EXPECT_EQ(g_log.lines, c.log) << c.what;
    std::vector<int> checked;
    for (int id : {10, 11, 12, 13, 14})
      if (SendMessageA(bar, TB_ISBUTTONCHECKED, id, 0)) checked.push_back(id);
    EXPECT_EQ(checked, c.checked) << c.what;
    // The bar has to give up the mouse capture after each press, or it would keep receiving input
    // meant for other windows.
    EXPECT_EQ(GetCapture(), nullptr) << c.what;
  }
  // the program's own state changes
  EXPECT_TRUE(SendMessageA(bar, TB_CHECKBUTTON, 12, MAKELONG(TRUE, 0)));
  EXPECT_FALSE(SendMessageA(bar, TB_ISBUTTONCHECKED, 13, 0)) << "checking in a group clears the rest";
  EXPECT_TRUE(SendMessageA(bar, TB_ENABLEBUTTON, 14, MAKELONG(TRUE, 0)));
  EXPECT_EQ(SendMessageA(bar, TB_GETSTATE, 14, 0), TBSTATE_ENABLED);
  EXPECT_EQ(SendMessageA(bar, TB_GETSTATE, 99, 0), -1);
  // Button 10 has the plain style: a click does not check it, but the program may set the state
  // directly.
  EXPECT_TRUE(SendMessageA(bar, TB_SETSTATE, 10, MAKELONG(TBSTATE_ENABLED | TBSTATE_CHECKED, 0)));
  EXPECT_TRUE(SendMessageA(bar, TB_ISBUTTONCHECKED, 10, 0));
  // the owner named by TB_SETPARENT hears the clicks
  EXPECT_EQ((HWND)SendMessageA(bar, TB_SETPARENT, (WPARAM)host, 0), dlg);
  g_log.lines.clear();
  POINT p = centre(0);
  LvDriverClick(p.x, p.y);
  pump();
  EXPECT_EQ(g_log.lines, std::vector<std::string>{"command 10 0"});
}

TEST_F(ComctlToolbar, TipsComeFromTheOwnerByCommandId) {
  dialog(CCS_NORESIZE | CCS_NODIVIDER | TBSTYLE_TOOLTIPS);
  fill();
  HWND tips = (HWND)SendMessageA(bar, TB_GETTOOLTIPS, 0, 0);
  ASSERT_TRUE(tips);
  SendMessageA(tips, TTM_SETDELAYTIME, TTDT_INITIAL, 100);
  std::vector<std::string> asked;
  g_log.onNotify = [&](NMHDR *n) -> LRESULT {
    if (n->code == TTN_NEEDTEXTA) {
      asked.push_back(std::to_string(n->idFrom));
      // szText holds 80 characters. For the toolbar idFrom is the command id, so the button at
      // index 3 asks for 12.
      snprintf(((NMTTDISPINFOA *)n)->szText, 80, "Command %d", (int)n->idFrom);
    }
    return 0;
  };
  POINT p = centre(3);
  LvDriverMouseMove(p.x, p.y);
  pump();
  advance(120);
  EXPECT_TRUE(IsWindowVisible(tips));
  EXPECT_EQ(asked, std::vector<std::string>{"12"});
  TOOLINFOA ti{};
  ti.cbSize = sizeof ti;
  char buf[80] = "";
  // The tip control copies the text through this pointer, so it needs a buffer.
  ti.lpszText = buf;
  ASSERT_TRUE(SendMessageA(tips, TTM_GETCURRENTTOOLA, 0, (LPARAM)&ti));
  EXPECT_EQ(ti.uId, 12u);
  EXPECT_EQ(ti.hwnd, bar);
  // the separator has no tip
  p = centre(2);
  LvDriverMouseMove(p.x, p.y);
  pump();
  advance(300);
  EXPECT_FALSE(IsWindowVisible(tips));
}

TEST_F(ComctlToolbar, ImagesOfAddedAndReplacedBitmapsAreDrawn) {
  dialog(CCS_NORESIZE | CCS_NODIVIDER | TBSTYLE_FLAT);
  COLORREF red = RGB(200, 0, 0), green = RGB(0, 160, 0), blue = RGB(0, 0, 220), olive = RGB(120, 120, 0);
  HBITMAP first = strip({red, green, blue});
  // With a null instance the second member is a bitmap handle, not a resource id.
  TBADDBITMAP ab{nullptr, (UINT_PTR)first};
  EXPECT_EQ(SendMessageA(bar, TB_ADDBITMAP, 3, (LPARAM)&ab), 0);
  HBITMAP second = strip({olive});
  TBADDBITMAP ab2{nullptr, (UINT_PTR)second};
  EXPECT_EQ(SendMessageA(bar, TB_ADDBITMAP, 1, (LPARAM)&ab2), 3) << "indexes go on after the first bitmap";
  // Images are numbered across both bitmaps: 2 is the blue end of the first and 3 the olive second
  // one. The last button is disabled.
  TBBUTTON bs[] = {button(0, 10), button(2, 11), button(3, 12), button(1, 13, TBSTYLE_BUTTON, 0)};
  SendMessageA(bar, TB_ADDBUTTONSA, 4, (LPARAM)bs);
  UpdateWindow(dlg);
  UpdateWindow(bar);
  auto imagePx = [&](int i) {
    RECT r = itemRect(i);
    return barPx((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  };
  EXPECT_EQ(imagePx(0), red);
  EXPECT_EQ(imagePx(1), blue);
  EXPECT_EQ(imagePx(2), olive);
  EXPECT_NE(imagePx(3), green) << "a disabled button's image is not drawn as it is";
  // flat buttons have no edge until the pointer is over them
  RECT r0 = itemRect(0);
  EXPECT_EQ(barPx(r0.left, r0.top), GetSysColor(COLOR_BTNFACE));
  POINT p = centre(0);
  LvDriverMouseMove(p.x, p.y);
  pump();
  UpdateWindow(bar);
  EXPECT_NE(barPx(r0.left, r0.top), GetSysColor(COLOR_BTNFACE)) << "hot edge";
  POINT away = screen(dlg, 150, 90);
  LvDriverMouseMove(away.x, away.y);
  advance(200);
  UpdateWindow(bar);
  EXPECT_EQ(barPx(r0.left, r0.top), GetSysColor(COLOR_BTNFACE)) << "the edge goes when the pointer leaves";
  // the first bitmap replaced by one of two images: later indexes follow
  HBITMAP third = strip({green, green});
  // The first bitmap's three images give way to two, so the count falls from 4 to 3 and olive
  // moves from index 3 to 2, where button 1 still points.
  TBREPLACEBITMAP rb{nullptr, (UINT_PTR)first, nullptr, (UINT_PTR)third, 2};
  EXPECT_TRUE(SendMessageA(bar, TB_REPLACEBITMAP, 0, (LPARAM)&rb));
  EXPECT_EQ(ImageList_GetImageCount((HIMAGELIST)SendMessageA(bar, TB_GETIMAGELIST, 0, 0)), 3);
  UpdateWindow(bar);
  EXPECT_EQ(imagePx(0), green);
  EXPECT_EQ(imagePx(1), olive) << "image 2 is now the second bitmap's";
  TBREPLACEBITMAP unknown{nullptr, (UINT_PTR)12345, nullptr, (UINT_PTR)third, 2};
  EXPECT_FALSE(SendMessageA(bar, TB_REPLACEBITMAP, 0, (LPARAM)&unknown));
  DeleteObject(first);
  DeleteObject(second);
  DeleteObject(third);
}

// A new image size cuts the added bitmaps again: each keeps its number of images and its
// images their indexes, whether the bitmap is a strip, one image added by itself (as a
// button dropped on a bar is), one that is gone by then, or one added after the change.
TEST_F(ComctlToolbar, ImagesCutAgainAtANewSizeKeepTheirIndexes) {
  dialog(CCS_NORESIZE | CCS_NODIVIDER);
  COLORREF red = RGB(200, 0, 0), green = RGB(0, 160, 0), olive = RGB(120, 120, 0), blue = RGB(0, 0, 220),
           face = GetSysColor(COLOR_BTNFACE);
  HBITMAP pair = strip({red, green}), one = strip({olive}), gone = strip({green}), last = strip({blue});
  for (HBITMAP b : {pair, one, gone, last}) {
    TBADDBITMAP ab{nullptr, (UINT_PTR)b};
    SendMessageA(bar, TB_ADDBITMAP, b == pair ? 2 : 1, (LPARAM)&ab);
  }
  HBITMAP after = strip({red}, 20, 18);
  DeleteObject(gone);  // its image keeps its place
  // 0 stands for the image whose bitmap is gone; it is expected in the face colour. None of the
  // real colours is black, so 0 is free for this.
  std::vector<COLORREF> colours{red, green, olive, 0, blue};
  struct {
    int cx, cy;
  } sizes[] = {{20, 18}, {12, 10}, {16, 15}, {20, 18}};
  for (auto &sz : sizes) {
    ASSERT_TRUE(SendMessageA(bar, TB_SETBITMAPSIZE, 0, MAKELONG(sz.cx, sz.cy)));
    if (&sz == &sizes[0]) {  // a bitmap added at the new size goes on after the others
      TBADDBITMAP ab{nullptr, (UINT_PTR)after};
      EXPECT_EQ(SendMessageA(bar, TB_ADDBITMAP, 1, (LPARAM)&ab), 5);
      colours.push_back(red);
    }
    HIMAGELIST il = (HIMAGELIST)SendMessageA(bar, TB_GETIMAGELIST, 0, 0);
    ASSERT_EQ(ImageList_GetImageCount(il), (int)colours.size()) << sz.cx << "x" << sz.cy;
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), sz.cx, -sz.cy, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    uint32_t *bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP canvas = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, (void **)&bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, canvas);
    auto px = [&](int x, int y) {
      // GDI may still hold drawing calls back, and they have to finish before the bits are read
      // directly.
      GdiFlush();
      uint32_t p = bits[(size_t)y * sz.cx + x];
      return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    };
    for (int i = 0; i < (int)colours.size(); i++) {
      // The canvas is not cleared between images, so image 3 has to paint the face colour itself
      // over the olive of image 2.
      EXPECT_TRUE(ImageList_Draw(il, i, dc, 0, 0, ILD_NORMAL));
      COLORREF want = colours[i] ? colours[i] : face;
      // At 12 wide, image 1 still has to start at column 16 of its strip. Steps of 12 would put
      // column 13, which is red, at (1, 1).
      EXPECT_EQ(px(1, 1), want) << "image " << i << " at " << sz.cx << "x" << sz.cy;
      // At 20 x 18 a 16 x 15 image does not reach pixel (19, 17), so the face shows there; image 5
      // was made at that size and fills it.
      EXPECT_EQ(px(sz.cx - 1, sz.cy - 1), sz.cx > 16 && i != 5 ? face : want)
          << "image " << i << " at " << sz.cx << "x" << sz.cy << ": the button face beside a smaller image";
    }
    // A bitmap cannot be deleted while it is selected into a device context.
    SelectObject(dc, old);
    DeleteObject(canvas);
    DeleteDC(dc);
  }
  DeleteObject(pair);
  DeleteObject(one);
  DeleteObject(last);
  DeleteObject(after);
}

TEST_F(ComctlToolbar, ButtonTextsFromTheStringPool) {
  dialog(CCS_NORESIZE | CCS_NODIVIDER);
  // The list ends with two zeros, the second being the literal's own terminator. The answer is the
  // index of the first new string: Open 0, Save 1, Print 2.
  EXPECT_EQ(SendMessageA(bar, TB_ADDSTRINGA, 0, (LPARAM) "Open\0Save\0"), 0);
  EXPECT_EQ(SendMessageA(bar, TB_ADDSTRINGA, 0, (LPARAM) "Print\0"), 2) << "indexes go on";
  TBBUTTON bs[] = {button(0, 10), button(0, 11), button(0, 12)};
  // Button 11 keeps -1 and so has no text until TB_SETBUTTONINFOA gives it one.
  bs[0].iString = 0;
  bs[2].iString = 2;
  SendMessageA(bar, TB_ADDBUTTONSA, 3, (LPARAM)bs);
  EXPECT_EQ(SendMessageA(bar, TB_GETBUTTONTEXTA, 10, 0), 4);
  char buf[16];
  EXPECT_EQ(SendMessageA(bar, TB_GETBUTTONTEXTA, 12, (LPARAM)buf), 5);
  EXPECT_EQ(std::string(buf), "Print");
  EXPECT_EQ(SendMessageA(bar, TB_GETBUTTONTEXTA, 11, (LPARAM)buf), 0) << "no text";
  EXPECT_EQ(SendMessageA(bar, TB_GETBUTTONTEXTA, 99, (LPARAM)buf), -1);
  RECT r = itemRect(0);
  EXPECT_GT(r.bottom - r.top, 22) << "texts below the images make the buttons higher";
  // the text given through the button information, read back into a small buffer
  TBBUTTONINFOA bi{};
  bi.cbSize = sizeof bi;
  bi.dwMask = TBIF_TEXT;
  bi.pszText = const_cast<char *>("Properties");
  EXPECT_TRUE(SendMessageA(bar, TB_SETBUTTONINFOA, 11, (LPARAM)&bi));
  char small[5];
  bi.pszText = small;
  // Five characters with the terminator, so "Properties" is cut to "Prop".
  bi.cchText = sizeof small;
  EXPECT_EQ(SendMessageA(bar, TB_GETBUTTONINFOA, 11, (LPARAM)&bi), 1);
  EXPECT_EQ(std::string(small), "Prop");
  UpdateWindow(dlg);
  UpdateWindow(bar);
  bool ink = false;
  for (int x = r.left + 3; x < r.right - 3; x++)
    for (int y = r.top + 22; y < r.bottom - 3; y++)  // below the image's place
      if (barPx(x, y) != GetSysColor(COLOR_BTNFACE)) ink = true;
  EXPECT_TRUE(ink) << "the text is drawn";
}

TEST_F(ComctlToolbar, WrapableBarBreaksRowsAndSizesItself) {
  // a bar aligned at the bottom of its parent that sizes itself
  bar = make(TOOLBARCLASSNAMEA, CCS_BOTTOM | TBSTYLE_WRAPABLE | CCS_NODIVIDER, 0, 0, 0, 0);
  SetWindowPos(host, nullptr, 0, 0, 100, 200, SWP_NOMOVE | SWP_NOZORDER);
  TBBUTTON bs[] = {button(0, 1), button(0, 2), button(0, 3), button(0, 4), button(0, 5)};
  SendMessageA(bar, TB_ADDBUTTONSA, 5, (LPARAM)bs);
  SendMessageA(bar, TB_AUTOSIZE, 0, 0);
  RECT wr, pr;
  GetWindowRect(bar, &wr);
  GetClientRect(host, &pr);
  EXPECT_EQ(wr.right - wr.left, pr.right);
  // 4 x 24 = 96 fits in 100 and a fifth button would need 120; two rows of 22 give the height of
  // 44.
  EXPECT_EQ(SendMessageA(bar, TB_GETROWS, 0, 0), 2) << "four 24-pixel buttons fit in 100";
  EXPECT_EQ(wr.bottom - wr.top, 44);
  POINT bottom{0, pr.bottom};
  ClientToScreen(host, &bottom);
  EXPECT_EQ(wr.bottom, bottom.y) << "at the bottom of the parent";
  // TB_GETSTATE takes the command id 4, the fourth button, while TB_GETITEMRECT below takes index
  // 4, the fifth.
  EXPECT_TRUE(SendMessageA(bar, TB_GETSTATE, 4, 0) & TBSTATE_WRAP) << "the last button of a row is marked";
  RECT r5;
  SendMessageA(bar, TB_GETITEMRECT, 4, (LPARAM)&r5);
  EXPECT_EQ(r5.left, 0);
  EXPECT_EQ(r5.top, 22);
}

}  // namespace
