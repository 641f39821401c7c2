// The status bar in a dialog template: parts and their rectangles, texts with their
// border styles (sunken, none, pop-out) and tab alignment read back from the pixels,
// simple mode, and the bar following its parent's size.
#include "comctl_test_util.h"

namespace {

// Checks a status bar by sending it messages and comparing the answers, the window rectangles and
// the painted pixels with expected values. The fixture builds a dialog with one bar before each
// test, so parts and texts set by one test do not reach the next. The helpers look at the result
// from two sides: text() reads back what the bar stores, while px() and inkColumns() read what it
// has drawn. Pixel checks therefore need UpdateWindow() after a text change.
constexpr int kStatus = 400;

class ComctlStatusBar : public ComctlTest {
 public:
  void SetUp() override {
    ComctlTest::SetUp();
    DlgBuilder b(WS_POPUP | WS_VISIBLE, 200, 100, "");
    // Position and size are all zero, so the bar has to take its place from CCS_BOTTOM and the
    // parent's client area.
    b.control(STATUSCLASSNAMEA, "Ready", kStatus, CCS_BOTTOM, 0, 0, 0, 0);
    dlg = CreateDialogIndirectParamA(nullptr, b.get(), host, recordingDlgProc, 0);
    bar = GetDlgItem(dlg, kStatus);
  }
  // The surface belongs to the dialog, frame included, so a point in the bar goes to screen
  // coordinates first and then becomes an offset from the dialog's window rectangle.
  COLORREF px(int x, int y) {
    POINT p = screen(bar, x, y);
    RECT wr;
    GetWindowRect(dlg, &wr);
    return LvGetWindowSurfacePixel(dlg, p.x - wr.left, p.y - wr.top);
  }
  // columns of a rectangle where something other than the face colour is drawn inside it
  std::vector<int> inkColumns(RECT r) {
    std::vector<int> cols;
    // Two pixels are left out on each side so that a part's border does not count as ink.
    for (int x = r.left + 2; x < r.right - 2; x++)
      for (int y = r.top + 2; y < r.bottom - 2; y++)
        if (px(x, y) != GetSysColor(COLOR_BTNFACE)) {
          cols.push_back(x);
          break;
        }
    return cols;
  }
  std::string text(int part, LRESULT *answer = nullptr) {
    // The low word is the length and the high word the drawing style. The extra character makes
    // room for the terminator, which resize() then cuts off.
    LRESULT len = SendMessageA(bar, SB_GETTEXTLENGTHA, (WPARAM)part, 0);
    std::string s(LOWORD(len) + 1, '\0');
    LRESULT r = SendMessageA(bar, SB_GETTEXTA, (WPARAM)part, (LPARAM)s.data());
    if (answer) *answer = r;
    s.resize(LOWORD(r));
    return s;
  }
  HWND dlg = nullptr, bar = nullptr;
};

TEST_F(ComctlStatusBar, SitsAtTheBottomAndFollowsItsParent) {
  RECT dr, br;
  GetClientRect(dlg, &dr);
  GetWindowRect(bar, &br);
  POINT bottomRight{dr.right, dr.bottom};
  ClientToScreen(dlg, &bottomRight);
  EXPECT_EQ(br.bottom, bottomRight.y);
  EXPECT_EQ(br.right, bottomRight.x);
  EXPECT_GT(br.bottom - br.top, 14);
  EXPECT_EQ(text(0), "Ready") << "the window text is the first part's";
  SetWindowPos(dlg, nullptr, 0, 0, 260, 180, SWP_NOMOVE | SWP_NOZORDER);
  // A WM_SIZE without dimensions: the bar has to work out its new place from the parent.
  SendMessageA(bar, WM_SIZE, 0, 0);
  GetClientRect(dlg, &dr);
  GetWindowRect(bar, &br);
  bottomRight = POINT{dr.right, dr.bottom};
  ClientToScreen(dlg, &bottomRight);
  EXPECT_EQ(br.bottom, bottomRight.y);
  EXPECT_EQ(br.right, bottomRight.x);
  SendMessageA(bar, SB_SETMINHEIGHT, 40, 0);
  GetWindowRect(bar, &br);
  EXPECT_EQ(br.bottom - br.top, 40);
}

TEST_F(ComctlStatusBar, PartsTextsAndBorders) {
  int edges[3] = {120, 200, -1};
  EXPECT_TRUE(SendMessageA(bar, SB_SETPARTS, 3, (LPARAM)edges));
  int back[5] = {};
  EXPECT_EQ(SendMessageA(bar, SB_GETPARTS, 5, (LPARAM)back), 3);
  EXPECT_EQ(back[1], 200);
  EXPECT_FALSE(SendMessageA(bar, SB_SETPARTS, 0, (LPARAM)edges));
  EXPECT_FALSE(SendMessageA(bar, SB_SETPARTS, 300, (LPARAM)edges));
  RECT cl;
  GetClientRect(bar, &cl);
  RECT r[3];
  for (int i = 0; i < 3; i++) EXPECT_TRUE(SendMessageA(bar, SB_GETRECT, i, (LPARAM)&r[i]));
  EXPECT_EQ(r[0].right, 120);
  EXPECT_EQ(r[1].right, 200);
  EXPECT_EQ(r[2].right, cl.right) << "-1 reaches the end";
  EXPECT_GT(r[1].left, r[0].right);
  // Index 3 is one past the last part; r[0] has to stay untouched, as the pixel checks below use
  // it.
  EXPECT_FALSE(SendMessageA(bar, SB_GETRECT, 3, (LPARAM)&r[0]));

  struct Case {
    int part;
    UINT flags;
    const char *text;
    COLORREF corner;  // the part's top-left pixel
  } cases[] = {
      {0, SBT_NOBORDERS, "Message", GetSysColor(COLOR_BTNFACE)},
      {1, 0, "(X:Y)", GetSysColor(COLOR_BTNSHADOW)},
      {2, SBT_POPOUT, "No images loaded", GetSysColor(COLOR_BTNHIGHLIGHT)},
  };
  // The part index sits in the low byte of wParam and the style above it, so the two can be
  // combined with OR.
  for (const Case &c : cases) EXPECT_TRUE(SendMessageA(bar, SB_SETTEXTA, c.part | c.flags, (LPARAM)c.text));
  UpdateWindow(bar);
  for (const Case &c : cases) {
    LRESULT answer = 0;
    EXPECT_EQ(text(c.part, &answer), c.text);
    EXPECT_EQ(HIWORD(answer), c.flags) << c.text;
    EXPECT_EQ(px(r[c.part].left, r[c.part].top), c.corner) << c.text;
    EXPECT_FALSE(inkColumns(r[c.part]).empty()) << c.text << " is drawn";
  }
  EXPECT_FALSE(SendMessageA(bar, SB_SETTEXTA, 7, (LPARAM) "no such part"));

  // tabs: left, centre, right
  struct Align {
    const char *text;
    double from, to;  // where the ink lies, as fractions of the part's width
  } aligns[] = {{"ab", 0.0, 0.3}, {"\tab", 0.35, 0.65}, {"\t\tab", 0.7, 1.0}};
  // One leading tab centres and two align right. In a part 100 pixels wide, the ink of the centred
  // text has to lie between columns 35 and 65.
  for (const Align &a : aligns) {
    SendMessageA(bar, SB_SETTEXTA, 2 | SBT_NOBORDERS, (LPARAM)a.text);
    UpdateWindow(bar);
    std::vector<int> ink = inkColumns(r[2]);
    // front() and back() need a non-empty vector, so an undrawn text has to end the test here.
    ASSERT_FALSE(ink.empty()) << a.text;
    double w = r[2].right - r[2].left;
    EXPECT_GE((ink.front() - r[2].left) / w, a.from) << a.text;
    EXPECT_LE((ink.back() - r[2].left) / w, a.to) << a.text;
  }
}

TEST_F(ComctlStatusBar, SimpleModeShowsOneText) {
  int edges[2] = {100, -1};
  SendMessageA(bar, SB_SETPARTS, 2, (LPARAM)edges);
  SendMessageA(bar, SB_SETTEXTA, 1, (LPARAM) "part one");
  g_log.lines.clear();
  SendMessageA(bar, SB_SIMPLE, TRUE, 0);
  EXPECT_TRUE(SendMessageA(bar, SB_ISSIMPLE, 0, 0));
  EXPECT_EQ(g_log.lines, std::vector<std::string>{"notify " + std::to_string((int)SBN_SIMPLEMODECHANGE) + " id 400"});
  // SB_SIMPLEID names a text slot of its own, so setting it leaves the text of part 1 alone, as
  // the last check shows.
  SendMessageA(bar, SB_SETTEXTA, SB_SIMPLEID, (LPARAM) "Menu help");
  EXPECT_EQ(text(SB_SIMPLEID), "Menu help");
  RECT r;
  SendMessageA(bar, SB_GETRECT, 0, (LPARAM)&r);
  RECT cl;
  GetClientRect(bar, &cl);
  EXPECT_EQ(r.right, cl.right) << "one rectangle over the whole bar";
  SendMessageA(bar, SB_SIMPLE, FALSE, 0);
  EXPECT_EQ(text(1), "part one") << "the parts come back as they were";
}

}  // namespace
