// The progress bar in a dialog template: ranges of 16 and 32 bits, position, steps that
// start over past the end, and the filled share read back from the pixels.
#include "comctl_test_util.h"

namespace {

constexpr int kBar = 1035;

// Holds a dialog with one progress bar and reads the bar's pixels back through the dialog.
class ComctlProgress : public ComctlTest {
 public:
  // Replaces dlg and bar without destroying an earlier dialog, so a test that calls it again
  // destroys the old one first. Position and size are in dialog units, not pixels.
  HWND dialog(DWORD barStyle) {
    DlgBuilder b(WS_POPUP | WS_VISIBLE, 200, 40, "");
    b.control(PROGRESS_CLASSA, "", kBar, barStyle, 5, 5, 150, 12);
    dlg = CreateDialogIndirectParamA(nullptr, b.get(), host, recordingDlgProc, 0);
    bar = GetDlgItem(dlg, kBar);
    return bar;
  }
  // Takes a point in the bar's client area. The surface read is the dialog's, so the point goes to
  // screen coordinates and then relative to the dialog's window corner.
  COLORREF px(int x, int y) {
    POINT p = screen(bar, x, y);
    RECT wr;
    GetWindowRect(dlg, &wr);
    return LvGetWindowSurfacePixel(dlg, p.x - wr.left, p.y - wr.top);
  }
  // the filled share of the inside, from the pixels of the middle row
  double filled() {
    UpdateWindow(bar);
    RECT cl;
    GetClientRect(bar, &cl);
    int in = 0, lit = 0, y = cl.bottom / 2, lastLit = -1;
    // Two pixels are left out at each end to stay clear of the border.
    for (int x = 2; x < cl.right - 2; x++, in++)
      if (px(x, y) == GetSysColor(COLOR_HIGHLIGHT)) lit++, lastLit = x;
    // Measured up to the last lit pixel and not by the number lit, so gaps between blocks count as
    // filled. With 100 pixels inside and the last lit at x = 51 the share is (51 - 2 + 1) / 100 =
    // 0.5.
    return (lastLit < 0 ? 0 : lastLit - 2 + 1) / (double)in;
  }
  HWND dlg = nullptr, bar = nullptr;
};

TEST_F(ComctlProgress, RangesPositionsAndSteps) {
  dialog(0);
  PBRANGE r{};
  EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, TRUE, (LPARAM)&r), 0);
  EXPECT_EQ(r.iHigh, 100);
  struct Step {
    const char *what;
    UINT msg;
    WPARAM wp;
    LPARAM lp;
    // Each message answers with the value it replaces: the old range packed in two words, the old
    // position or the old step size.
    LRESULT answer;
    // The state expected after the message. Steps run in order on one bar: raising the low limit
    // to 10 lifts position 0 to 10, and 70000 cut to 16 bits is 4464, which pulls 40000 down to
    // it. A step from 140000 by 70000 gives 210000, and the 10000 beyond the end becomes the new
    // position.
    int lo, hi, pos;
  } steps[] = {
      {"range in 16 bits", PBM_SETRANGE, 0, MAKELPARAM(0, 50000), MAKELONG(0, 100), 0, 50000, 0},
      {"the top of 16 bits", PBM_SETRANGE, 0, MAKELPARAM(10, 65535), MAKELONG(0, 50000), 10, 65535, 10},
      {"position", PBM_SETPOS, 40000, 0, 10, 10, 65535, 40000},
      {"a range of 16 bits cannot hold 70000", PBM_SETRANGE, 0, MAKELPARAM(0, 70000), MAKELONG(10, 65535), 0,
       70000 & 0xFFFF, 4464},
      {"32-bit range", PBM_SETRANGE32, 0, 200000, MAKELONG(0, 70000 & 0xFFFF), 0, 200000, 4464},
      {"position in 32 bits", PBM_SETPOS, 150000, 0, 4464, 0, 200000, 150000},
      {"above the range", PBM_SETPOS, 900000, 0, 150000, 0, 200000, 200000},
      {"below the range", PBM_DELTAPOS, (WPARAM)-300000, 0, 200000, 0, 200000, 0},
      {"step size", PBM_SETSTEP, 70000, 0, 10, 0, 200000, 0},
      {"step", PBM_STEPIT, 0, 0, 0, 0, 200000, 70000},
      {"step", PBM_STEPIT, 0, 0, 70000, 0, 200000, 140000},
      {"a step past the end starts over", PBM_STEPIT, 0, 0, 140000, 0, 200000, 10000},
  };
  for (const Step &s : steps) {
    EXPECT_EQ(SendMessageA(bar, s.msg, s.wp, s.lp), s.answer) << s.what;
    EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, TRUE, (LPARAM)&r), s.lo) << s.what;
    EXPECT_EQ(r.iHigh, s.hi) << s.what;
    // Without TRUE the answer is the high limit, and no structure is needed.
    EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, FALSE, 0), s.hi) << s.what;
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), s.pos) << s.what;
  }
  // an empty or reversed range draws without fault
  SendMessageA(bar, PBM_SETRANGE32, 5, 5);
  // The range 5 to 5 has no length to divide by; the bar is expected to be empty.
  EXPECT_EQ(filled(), 0.0);
  SendMessageA(bar, PBM_SETRANGE32, 10, 0);
  UpdateWindow(bar);
}

TEST_F(ComctlProgress, FilledShareFollowsThePosition) {
  for (DWORD st : {(DWORD)PBS_SMOOTH, (DWORD)0}) {
    dialog(st);
    SendMessageA(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    struct Case {
      int pos;
      double share;
    } cases[] = {{0, 0.0}, {50, 0.5}, {100, 1.0}, {25, 0.25}};
    // Going from 100 back to 25 also checks that the part no longer filled is erased.
    for (const Case &c : cases) {
      SendMessageA(bar, PBM_SETPOS, (WPARAM)c.pos, 0);
      // blocks round up to whole blocks: within a block's width
      double tol = st & PBS_SMOOTH ? 0.01 : 0.1;
      EXPECT_NEAR(filled(), c.share, tol) << "style " << st << " position " << c.pos;
    }
    EXPECT_EQ(px(0, 0), GetSysColor(COLOR_BTNSHADOW)) << "sunken";
    // filled() looks for the highlight colour, so the custom colour is checked at one point inside
    // the full bar.
    SendMessageA(bar, PBM_SETBARCOLOR, 0, RGB(0, 128, 0));
    SendMessageA(bar, PBM_SETPOS, 100, 0);
    UpdateWindow(bar);
    EXPECT_EQ(px(20, 6), RGB(0, 128, 0));
    // The next round's dialog() overwrites dlg, so this one is destroyed here.
    DestroyWindow(dlg);
  }
}

}  // namespace
