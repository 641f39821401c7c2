// The colour panes' controls: curve files written and read back (and anything else
// refused, the curves untouched), the level slider's thumbs and its notices while dragged,
// the curve editor's ordinals and its notice after a freehand stroke.
#include <gtest/gtest.h>

#include <ctlcurvefile.h>
#include <ctlintupdn.h>
#include <ctlkit.h>
#include <ctlwell.h>
#include <ctlpane.h>
#include <dialogscript.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Drives the controls through real windows: each window test creates an owner, puts a control in
// it, sends messages or simulated mouse and key input, then checks the control's state and what
// the owner was told. The owner's procedure appends its notices to g_seen and copies a changed
// curve to g_lastCurve. Both outlive a single test, so g_seen is cleared just before the input
// whose notices are checked. The curve file tests need no window and work on temporary files.
std::vector<std::pair<UINT, WPARAM>> g_seen;
std::vector<BYTE> g_lastCurve;

LRESULT CALLBACK PanesOwnerProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_HSCROLL) g_seen.emplace_back(m, wp);
  if (m == WM_COMMAND) g_seen.emplace_back(m, wp);
  // Position and step are packed into one number, so position -3 with step 2 is recorded as -298;
  // another notification code is recorded as -1.
  if (m == WM_NOTIFY) {
    const auto *n = reinterpret_cast<const CTLKIT_NMUPDOWN *>(lp);
    g_seen.emplace_back(m, WPARAM(int(n->hdr.code) == CTLKIT_INTUPDN_DELTAPOS ? n->pos * 100 + n->delta : -1));
  }
  if (m == CTLKIT_SPLINEEX_CHANGED) {
    g_seen.emplace_back(m, 0);
    // The pointer leads into the control's own buffer, so the bytes are copied while the message
    // is being handled. It is a pointer only outside linear style, which the curve editor test
    // keeps to.
    const BYTE *c = reinterpret_cast<const BYTE *>(lp);
    g_lastCurve.assign(c, c + 256);
  }
  return DefWindowProcA(w, m, wp, lp);
}

// Called once for each window test. Registering the class again fails after the first time, which
// does no harm because the first registration still serves.
HWND PanesOwner() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = PanesOwnerProc;
  wc.lpszClassName = "CtlkitPanesOwner";
  RegisterClassA(&wc);
  return CreateWindowExA(0, wc.lpszClassName, "owner", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                         nullptr, nullptr);
}

// The process id keeps test runs going on at the same time from writing to each other's files.
std::string TempPath(const char *name) { return std::string("/tmp/ctlkit_") + std::to_string(getpid()) + "_" + name; }

}  // namespace

// Multiplying by 7 makes each block of 256 run through all byte values, and i / 256 shifts each
// block by one, so the four curves start with 0, 1, 2 and 3. Curves swapped or repeated on the way
// would not compare equal.
TEST(CurveFile, SavedCurvesLoadBackEqual) {
  std::vector<BYTE> curves(1024);
  for (int i = 0; i < 1024; ++i) curves[size_t(i)] = BYTE(i * 7 + i / 256);
  const std::string path = TempPath("a.lvc");
  ASSERT_NE(CtlWriteCurveFile(path.c_str(), nullptr, path.c_str(), 4, curves.data(), 0), 0);
  std::ifstream f(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // Four bytes of tag and four curves of 256 bytes.
  ASSERT_EQ(bytes.size(), 1028u);
  EXPECT_EQ(std::string(bytes.data(), 4), "LVC1");
  std::vector<BYTE> back(1024, 0);
  ASSERT_NE(CtlReadCurveFile(path.c_str(), nullptr, path.c_str(), 4, back.data(), 0), 0);
  EXPECT_EQ(back, curves);
  std::remove(path.c_str());
}

// The file's body is all nines and the receiving buffer all 0x5A, so even a partly copied curve
// would show. Each case differs from a good file in one respect: its length or its tag.
TEST(CurveFile, AnythingButTheLayoutIsRefusedAndChangesNothing) {
  std::vector<char> good(1028, 9);
  good[0] = 'L', good[1] = 'V', good[2] = 'C', good[3] = '1';
  struct Case {
    const char *what;
    std::vector<char> bytes;
  } cases[] = {
      {"empty", {}},
      {"one byte short", std::vector<char>(good.begin(), good.end() - 1)},
      {"one byte long", [&] { auto v = good; v.push_back(0); return v; }()},
      {"another magic", [&] { auto v = good; v[3] = '2'; return v; }()},
  };
  const std::string path = TempPath("bad.lvc");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read back.
    std::ofstream(path, std::ios::binary).write(c.bytes.data(), std::streamsize(c.bytes.size()));
    std::vector<BYTE> curves(1024, 0x5A);
    EXPECT_EQ(CtlReadCurveFile(path.c_str(), nullptr, path.c_str(), 4, curves.data(), 0), 0);
    EXPECT_EQ(curves, std::vector<BYTE>(1024, 0x5A));
  }
  std::vector<BYTE> curves(1024, 0x5A);
  EXPECT_EQ(CtlReadCurveFile((path + ".missing").c_str(), nullptr, nullptr, 4, curves.data(), 0), 0);
  EXPECT_EQ(CtlReadCurveFile(path.c_str(), nullptr, nullptr, 5, curves.data(), 0), 0) << "more curves than the file has";
  std::remove(path.c_str());
}

// The slider is 265 wide for a range of 0 to 255, and the drag points take position v to lie at
// pixel 4 + v. The middle is therefore pixel 132, and the result may be off by one.
TEST(LevelSlider, ThumbsAndTheirNotices) {
  HWND owner = PanesOwner();
  HWND slider = CreateWindowExA(0, CTLKIT_SLIDER32, "", WS_CHILD | WS_VISIBLE, 0, 0, 265, 12, owner,
                                reinterpret_cast<HMENU>(1001), nullptr, nullptr);
  ASSERT_NE(slider, nullptr);
  // The low word is the lower end, 0, and the high word the upper end, 255, which is why 300 is
  // cut to 255 below.
  SendMessageA(slider, CTLKIT_SLIDER_SETRANGE, 0, 0xFF0000);
  SendMessageA(slider, CTLKIT_SLIDER_SETPOS, CTLKIT_SLIDER_BLACK, 20);
  SendMessageA(slider, CTLKIT_SLIDER_SETPOS, CTLKIT_SLIDER_WHITE, 300);
  EXPECT_EQ(SendMessageA(slider, WM_USER, CTLKIT_SLIDER_BLACK, 0), 20);
  EXPECT_EQ(SendMessageA(slider, WM_USER, CTLKIT_SLIDER_WHITE, 0), 255) << "held to the range";
  g_seen.clear();
  // the white thumb dragged from the right end to the middle
  POINT a{4 + 255, 6}, b{4 + 128, 6};
  ClientToScreen(slider, &a);
  ClientToScreen(slider, &b);
  LvDriverMouseButton(0, TRUE, a.x, a.y);
  LvDriverMouseMove(b.x, b.y);
  LvDriverMouseButton(0, FALSE, b.x, b.y);
  LvDriverPump(nullptr);
  ASSERT_FALSE(g_seen.empty());
  EXPECT_EQ(LOWORD(g_seen.back().second), SB_ENDSCROLL);
  // A nonzero high word marks the white thumb. Every notice of the drag must carry it, and the
  // black thumb must still be at 20 afterwards.
  for (auto &[m, wp] : g_seen) EXPECT_NE(HIWORD(wp), 0) << "the white thumb";
  EXPECT_NEAR(int(SendMessageA(slider, WM_USER, CTLKIT_SLIDER_WHITE, 0)), 128, 1);
  EXPECT_EQ(SendMessageA(slider, WM_USER, CTLKIT_SLIDER_BLACK, 0), 20);
  DestroyWindow(owner);
}

TEST(CurveEditor, OrdinalsAndAFreehandStroke) {
  HWND owner = PanesOwner();
  HWND hist = CreateWindowExA(0, CTLKIT_HIST32, "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 40, owner, nullptr, nullptr,
                              nullptr);
  ASSERT_NE(hist, nullptr);
  std::vector<DWORD> counts(256, 3);
  EXPECT_EQ(SendMessageA(hist, CTLKIT_HIST_SET, 1, LPARAM(counts.data())), 1);
  // Taking the histogram away with null counts must succeed as well, and the control must then
  // still paint.
  EXPECT_EQ(SendMessageA(hist, CTLKIT_HIST_SET, 0, 0), 1);
  UpdateWindow(hist);

  // At 256 by 256 pixels a client x equals its curve index, and a client y of 128 is the value
  // 127.
  HWND ed = CreateWindowExA(0, CTLKIT_SPLINE32EX, "", WS_CHILD | WS_VISIBLE, 0, 50, 256, 256, owner,
                            reinterpret_cast<HMENU>(1007), nullptr, nullptr);
  ASSERT_NE(ed, nullptr);
  BYTE line[256];
  // The black point is (50,0) and the white point (200,255). Entry 49 would fall just below zero
  // and is clamped; entry 125 is 127.5 cut down to 127.
  ASSERT_EQ(SplineExWordToCurve(DWORD(50 | 0 << 8 | 200 << 16 | 255u << 24), nullptr, line), 1);
  EXPECT_EQ(line[49], 0);
  EXPECT_EQ(line[200], 255);
  EXPECT_EQ(line[125], 127);
  EXPECT_EQ(SplineExSetColour(ed, 0x0000FF), 1);
  EXPECT_EQ(SplineExSetHistogram(ed, 1, counts.data()), 1);
  EXPECT_EQ(SplineExSetColour(owner, 0), 0) << "only a curve editor";
  BYTE zero[256] = {};
  // Freehand has to be set before the curve is passed, since in linear style the same argument
  // would be taken as a packed word.
  EXPECT_EQ(SplineExSetStyle(ed, 1), 1);
  EXPECT_EQ(SplineExSetCurve(ed, LPARAM(zero), 0), 1);
  g_seen.clear();
  // a horizontal stroke at mid-height across the middle of the curve
  POINT a{64, 128}, b{192, 128};
  ClientToScreen(ed, &a);
  ClientToScreen(ed, &b);
  LvDriverMouseButton(0, TRUE, a.x, a.y);
  // A single jump from 64 to 192: entry 128 gets its value only because the editor fills in the
  // columns between two mouse positions. Entries 10 and 250 lie outside the stroke and stay 0.
  LvDriverMouseMove(b.x, b.y);
  LvDriverMouseButton(0, FALSE, b.x, b.y);
  LvDriverPump(nullptr);
  ASSERT_EQ(g_lastCurve.size(), 256u);
  EXPECT_EQ(g_lastCurve[10], 0);
  EXPECT_NEAR(g_lastCurve[128], 127, 2);
  EXPECT_EQ(g_lastCurve[250], 0);
  DestroyWindow(owner);
}

// A well must hand back exactly the colour it was given, zero included, so zero cannot stand for
// "no colour set". A click must give one notice, with the control's id in the low word.
TEST(ColourWell, SetReadAndClick) {
  HWND owner = PanesOwner();
  HWND well = CreateWindowExA(0, CTLKIT_CTLS32, "#Source Color#Select source color", WS_CHILD | WS_VISIBLE, 10, 10,
                              30, 24, owner, reinterpret_cast<HMENU>(111), nullptr, nullptr);
  ASSERT_NE(well, nullptr);
  EXPECT_EQ(SendMessageA(well, CTLKIT_WELL_SETCOLOUR, 0, 0x123456), 1);
  EXPECT_EQ(SendMessageA(well, CTLKIT_WELL_GETCOLOUR, 0, 0), 0x123456);
  SendMessageA(well, CTLKIT_WELL_SETCOLOUR, 0, 0);
  EXPECT_EQ(SendMessageA(well, CTLKIT_WELL_GETCOLOUR, 0, 0), 0) << "black is a colour too";
  UpdateWindow(well);
  g_seen.clear();
  const POINT c = LvDriverCenter(well);
  LvDriverClick(c.x, c.y);
  LvDriverPump(nullptr);
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].second, MAKEWPARAM(111, BN_CLICKED));
  DestroyWindow(owner);
}

// An image button: a plain one only reports its clicks; a two-state one also toggles the check
// state that BM_SETCHECK and BM_GETCHECK set and read.
TEST(ImageButton, TwoStates) {
  HWND owner = PanesOwner();
  for (DWORD twoState : {DWORD(0), DWORD(CTLKIT_TWOSTATE)}) {
    HWND b = CreateWindowExA(0, CTLKIT_CTLS32, "ib_preview", WS_CHILD | WS_VISIBLE | CTLKIT_IMAGEBUTTON | twoState, 10,
                             10, 24, 24, owner, reinterpret_cast<HMENU>(112), nullptr, nullptr);
    ASSERT_NE(b, nullptr);
    // Both kinds start checked, so after one click the plain button must still read checked and
    // the two-state one unchecked.
    SendMessageA(b, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), BST_CHECKED);
    UpdateWindow(b);
    g_seen.clear();
    const POINT c = LvDriverCenter(b);
    LvDriverClick(c.x, c.y);
    LvDriverPump(nullptr);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].second, MAKEWPARAM(112, BN_CLICKED));
    EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), twoState ? BST_UNCHECKED : BST_CHECKED);
    // The next button goes to the same place, so this one has to be gone before that one is
    // clicked.
    DestroyWindow(b);
  }
  DestroyWindow(owner);
}

// A focused colour well or image button takes Space as a click, as a push button does: one
// notice a press (a two-state button toggles too), whoever handles the owner's dialog keys.
TEST(ImageButton, SpaceClicksTheFocusedControl) {
  struct Case {
    const char *what;
    const char *text;
    DWORD style;
    bool well;
  } cases[] = {
      {"colour well", "#Source Color#Select source color", 0, true},
      {"image button", "ib_pipe#Pick Up", CTLKIT_IMAGEBUTTON, false},
      {"two-state image button", "ib_preview", CTLKIT_IMAGEBUTTON | CTLKIT_TWOSTATE, false},
  };
  HWND owner = PanesOwner();
  for (const Case &c : cases) {
    HWND b = CreateWindowExA(0, CTLKIT_CTLS32, c.text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | c.style, 10, 10, 30, 24,
                             owner, reinterpret_cast<HMENU>(113), nullptr, nullptr);
    ASSERT_NE(b, nullptr) << c.what;
    if (c.well) SendMessageA(b, CTLKIT_WELL_SETCOLOUR, 0, 0x00FF00);
    EXPECT_TRUE(SendMessageA(b, WM_GETDLGCODE, 0, 0) & DLGC_BUTTON) << c.what;
    SetFocus(b);
    // The key is pumped once with no dialog and once with the owner as the dialog; the control
    // must click once either way.
    for (HWND dialog : {HWND(nullptr), owner}) {
      g_seen.clear();
      // The state is read afresh in each pass, because the first pass leaves a two-state button
      // toggled.
      const LRESULT before = SendMessageA(b, BM_GETCHECK, 0, 0);
      LvDriverKeyPress(VK_SPACE);
      LvDriverPump(dialog);
      // The exact count also catches a control that clicks on both the press and the release of
      // the key.
      ASSERT_EQ(g_seen.size(), 1u) << c.what << (dialog ? " in a dialog" : "");
      EXPECT_EQ(g_seen[0].second, MAKEWPARAM(113, BN_CLICKED)) << c.what;
      if (c.style & CTLKIT_TWOSTATE) {
        EXPECT_NE(SendMessageA(b, BM_GETCHECK, 0, 0), before) << c.what;
      }
    }
    DestroyWindow(b);
  }
  DestroyWindow(owner);
}

// The tools' button images all have ink on them; a button whose image the library lacks shows
// its label, and nothing without one.
TEST(ImageButton, ToolImagesAndLabels) {
  HWND owner = PanesOwner();
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  // Counts the pixels that differ from the button face, from 2 to 21 across and 2 to 23 down. The
  // outer two pixels are left out so that a frame drawn there does not count as ink.
  auto inked = [&](const char *text) {
    HWND b = CreateWindowExA(0, CTLKIT_CTLS32, text, WS_CHILD | WS_VISIBLE | CTLKIT_IMAGEBUTTON, 10, 10, 24, 26, owner,
                             reinterpret_cast<HMENU>(113), nullptr, nullptr);
    UpdateWindow(b);
    int n = 0;
    for (int y = 2; y < 24; ++y)
      for (int x = 2; x < 22; ++x) n += LvGetWindowSurfacePixel(b, x, y) != face;
    DestroyWindow(b);
    return n;
  };
  for (const char *name :
       {"ib_pipe", "ib_l_mincolor", "ib_l_grey", "ib_l_maxcolor", "ib_preview", "ib_setopt", "ib_options",
        "ib_restore_rgb", "ib_l_restore", "ib_both_x", "ib_both_y", "ib_both_xy", "ib_l_smooth", "ib_l_splinectl",
        "ib_l_freehand", "ib_l_linear", "ib_l_hist", "ib_l_equ", "ib_l_auto", "ib_calc_add", "ib_calc_sub",
        "ib_calc_mul", "ib_calc_bld", "ib_calc_ifg", "ib_calc_ifl", "ib_calc_dif", "ib_calc_sft", "ib_calc_ext",
        "ib_oldwnd", "ib_newwnd", "zk_calibr", "zk_measlen", "zk_measangl", "zk_profile", "zk_measarea",
        "zk_meashist", "ib_rectangle", "ib_ellipse", "ib_polygon", "ib_line", "ib_text", "ib_wand"})
    EXPECT_GT(inked(name), 8) << name;
  EXPECT_GT(inked("ib_nosuch#Go#Go on"), 4) << "the label stands in for the image";
  // Zero also shows that an empty button leaves the sampled area in the plain face colour, so the
  // counts above come from images and labels.
  EXPECT_EQ(inked("ib_nosuch"), 0);
  DestroyWindow(owner);
}

// A list captioned "#label" whose template height counts its dropped list shows one row, and
// keeps it when sized again; a shorter one (a colour well's size) keeps its height.
TEST(ImageList, DropDownsShowOneRow) {
  HWND owner = PanesOwner();
  // The expected row is 18 dialog units high, turned into pixels through the owner rather than
  // written as a pixel count.
  RECT row{0, 0, 0, 18};
  MapDialogRect(owner, &row);
  auto height = [](HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    return int(r.bottom - r.top);
  };
  HWND list = CreateWindowExA(0, CTLKIT_CTLS32, "#Style#Curve style", WS_CHILD | WS_VISIBLE, 10, 10, 84, 97, owner,
                              reinterpret_cast<HMENU>(114), nullptr, nullptr);
  EXPECT_EQ(height(list), row.bottom);
  // Asks for the full template height again; the control must cut it back to one row on a resize,
  // not just at creation.
  SetWindowPos(list, nullptr, 0, 0, 84, 97, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(height(list), row.bottom);
  HWND well = CreateWindowExA(0, CTLKIT_CTLS32, "#Source Color#Select source color", WS_CHILD | WS_VISIBLE, 10, 60,
                              45, 39, owner, reinterpret_cast<HMENU>(115), nullptr, nullptr);
  EXPECT_EQ(height(well), 39);
  DestroyWindow(owner);
}

// One press of Up from -3 takes the first accelerator entry, a step of 2, and ends at -1.
TEST(IntEditSpin, AcceleratorsStepAndNotice) {
  HWND owner = PanesOwner();
  HWND ed = CreateWindowExA(0, CTLKIT_EDTINTUPDN32, "", WS_CHILD | WS_VISIBLE, 10, 10, 60, 20, owner,
                            reinterpret_cast<HMENU>(100), nullptr, nullptr);
  ASSERT_NE(ed, nullptr);
  SendMessageA(ed, CTLKIT_SETINTRANGE, WPARAM(-10), 10);
  SetDlgItemInt(owner, 100, UINT(-3), TRUE);
  BOOL ok = FALSE;
  EXPECT_EQ(int(GetDlgItemInt(owner, 100, &ok, TRUE)), -3);
  EXPECT_TRUE(ok);
  CTLKIT_UDACCEL accel[2] = {{0, 2}, {2, 5}}, back[4] = {};
  EXPECT_EQ(SendMessageA(ed, CTLKIT_INTUPDN_SETACCEL, 2, LPARAM(accel)), 1);
  // There is room for four entries, but the answer is the number that were set.
  EXPECT_EQ(SendMessageA(ed, CTLKIT_INTUPDN_GETACCEL, 4, LPARAM(back)), 2);
  EXPECT_EQ(back[1].increment, 5u);
  g_seen.clear();
  SetFocus(ed);
  LvDriverKeyPress(VK_UP);
  LvDriverPump(nullptr);
  EXPECT_EQ(int(GetDlgItemInt(owner, 100, &ok, TRUE)), -1);
  bool notice = false, change = false;
  for (auto &[m, wp] : g_seen) {
    // -298 holds the position before the step; had it been sent with the new position, the number
    // would be -98.
    if (m == WM_NOTIFY && int(wp) == -3 * 100 + 2) notice = true;
    if (m == WM_COMMAND && HIWORD(wp) == EN_CHANGE) change = true;
  }
  EXPECT_TRUE(notice) << "WM_NOTIFY -722 with the position before and the step";
  EXPECT_TRUE(change);
  DestroyWindow(owner);
}
