// The separation options dialogs and the spin-arrow control, driven as a user would.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <vector>

#include "../cmykint.h"
#include "cmykkit.h"

// The font library keeps a block for the life of the process once text has been drawn.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

class CmykDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx_ = InitCMYK("/nonexistent/cmykdlg.ini");
    ASSERT_NE(ctx_, nullptr);
    LvDriverFlushInput();
  }
  void TearDown() override {
    LvDriverFlushInput();
    TermCMYK(ctx_, 0, nullptr);
  }
  HWND Modeless(int templ, DLGPROC proc) {
    HWND d = CreateDialogParamA(cmyk::Module(), MAKEINTRESOURCE(templ), nullptr, proc, (LPARAM)ctx_);
    EXPECT_NE(d, nullptr);
    return d;
  }
  std::string Text(HWND d, int id) {
    char buf[64];
    GetDlgItemTextA(d, id, buf, sizeof buf);
    return buf;
  }
  CmykContext *ctx_ = nullptr;
};

TEST_F(CmykDialogs, InkEditsClampAndRewrite) {
  HWND d = Modeless(102, cmyk::InksProc);
  EXPECT_EQ(SendDlgItemMessageA(d, 1000, CB_GETCOUNT, 0, 0), 7);
  EXPECT_EQ(Text(d, 1003), "255");  // cyan's green
  SetDlgItemTextA(d, 1001, "300");
  EXPECT_EQ(ctx_->inks[0][0], 255) << "stored at once, clamped";
  EXPECT_EQ(Text(d, 1001), "300") << "the text stays until the edit loses the focus";
  SetFocus(GetDlgItem(d, 1001));
  SetFocus(GetDlgItem(d, 1003));
  EXPECT_EQ(Text(d, 1001), "255");
  SetDlgItemTextA(d, 1001, "abc");
  EXPECT_EQ(ctx_->inks[0][0], 0) << "not a number counts as 0";
  SetDlgItemTextA(d, 1005, "-4");
  EXPECT_EQ(ctx_->inks[0][2], 0);

  // Another entry shows its own components; edits go to it.
  SendDlgItemMessageA(d, 1000, CB_SETCURSEL, 6, 0);
  SendMessageA(d, WM_COMMAND, MAKEWPARAM(1000, CBN_SELCHANGE), (LPARAM)GetDlgItem(d, 1000));
  EXPECT_EQ(Text(d, 1001), "0");
  SetDlgItemTextA(d, 1003, "12");
  EXPECT_EQ(ctx_->inks[6][1], 12);
  DestroyWindow(d);
}

TEST_F(CmykDialogs, SpinStepsStayWithinRange) {
  HWND d = Modeless(102, cmyk::InksProc);
  HWND spin = GetDlgItem(d, 1002);
  ASSERT_NE(spin, nullptr);
  struct Case {
    const char *start;
    int code;
    const char *expect;
  } cases[] = {{"0", 2, "0"}, {"0", 0, "1"}, {"255", 0, "255"}, {"255", 3, "254"}, {"17", 1, "18"}};
  for (const auto &c : cases) {
    SetDlgItemTextA(d, 1001, c.start);
    SendMessageA(d, WM_COMMAND, MAKEWPARAM(1002, c.code), (LPARAM)spin);
    EXPECT_EQ(Text(d, 1001), c.expect) << c.start << " code " << c.code;
    EXPECT_EQ(GetFocus(), GetDlgItem(d, 1001));
  }
  DestroyWindow(d);
}

TEST_F(CmykDialogs, BlackTableEditing) {
  HWND d = Modeless(103, cmyk::BlackProc);
  EXPECT_EQ(Text(d, 1002), "&Max of RGB");
  EXPECT_EQ(IsDlgButtonChecked(d, 1000), BST_CHECKED);
  EXPECT_EQ(Text(d, 1003), "0");
  EXPECT_EQ(Text(d, 1005), "255");  // maximum table at 0

  SetDlgItemTextA(d, 1003, "128");
  EXPECT_EQ(Text(d, 1005), "112");
  SetDlgItemTextA(d, 1003, "999");  // clamped to 255
  EXPECT_EQ(Text(d, 1005), "0");

  // Value edit, acted on when it loses the focus.
  struct Case {
    const char *typed;
    int stored;
    const char *shown;
  } cases[] = {{"Default", -1, "Default"}, {"x1", -1, "-1"}, {"-3", -1, "-1"}, {"300", 255, "255"}, {"40", 40, "40"}};
  for (const auto &c : cases) {
    SetFocus(GetDlgItem(d, 1005));
    SetDlgItemTextA(d, 1005, c.typed);
    SetFocus(GetDlgItem(d, 1003));
    EXPECT_EQ(ctx_->maxBlackTable[255], c.stored) << c.typed;
    EXPECT_EQ(Text(d, 1005), c.shown) << c.typed;
  }
  EXPECT_EQ(Text(d, 1003), "255") << "index rewritten clamped";

  // The other table and its label; noise suppression at once.
  CheckRadioButton(d, 1000, 1001, 1001);
  SendMessageA(d, WM_COMMAND, MAKEWPARAM(1001, BN_CLICKED), (LPARAM)GetDlgItem(d, 1001));
  EXPECT_EQ(ctx_->blackFromMax, 0);
  EXPECT_EQ(Text(d, 1002), "&Min of RGB");
  CheckDlgButton(d, 1006, BST_CHECKED);
  SendMessageA(d, WM_COMMAND, MAKEWPARAM(1006, BN_CLICKED), (LPARAM)GetDlgItem(d, 1006));
  EXPECT_EQ(ctx_->suppressNoise, 1);

  // Default values refill both tables and go back to index 0.
  ctx_->maxBlackTable[3] = 9;
  SendMessageA(d, WM_COMMAND, MAKEWPARAM(1007, BN_CLICKED), (LPARAM)GetDlgItem(d, 1007));
  EXPECT_EQ(ctx_->maxBlackTable[3], 255 - (252 * 3) / 1020 - 3);
  EXPECT_EQ(ctx_->maxBlackTable[255], 0);
  EXPECT_EQ(Text(d, 1003), "0");
  DestroyWindow(d);
}

TEST_F(CmykDialogs, ModalRunsConfirmAndCancel) {
  // OK on the inks dialog alone: the derivation replaces an invalid ink.
  ctx_->inks[1][0] = 300;
  LvDriverKeyPress(VK_RETURN);
  EXPECT_EQ(SetCMYKOptions(nullptr, 0, ctx_), 1);
  EXPECT_EQ(ctx_->inks[1][0], 255) << "magenta's red back to its default";

  // Cancel restores the context bit for bit, whatever the dialog changed.
  CmykContext before;
  std::memcpy(&before, ctx_, sizeof before);
  LvDriverKeyPress(VK_TAB);     // combo -> red edit
  LvDriverType("7");
  LvDriverKeyPress(VK_ESCAPE);
  EXPECT_EQ(SetCMYKOptions(nullptr, 0, ctx_), 0);
  EXPECT_EQ(std::memcmp(&before, ctx_, sizeof before), 0);

  // Full options: "Approximate" by its mnemonic, then OK.
  LvDriverKeyCombo(VK_MENU, 'A');
  LvDriverKeyPress(VK_RETURN);
  EXPECT_EQ(SetCMYKOptions(nullptr, 1, ctx_), 1);
  EXPECT_EQ(ctx_->separationMethod, 1);
}

TEST_F(CmykDialogs, CancelledInksInsideConfirmedOptionsKeepTheOldInks) {
  HWND d = Modeless(101, cmyk::OptionsProc);
  CmykContext before;
  std::memcpy(&before, ctx_, sizeof before);
  // "&Inks..." opens the inks dialog modally; the queued keys change red, then cancel.
  LvDriverKeyPress(VK_TAB);
  LvDriverType("7");
  LvDriverKeyPress(VK_ESCAPE);
  SendMessageA(d, WM_COMMAND, MAKEWPARAM(1002, BN_CLICKED), (LPARAM)GetDlgItem(d, 1002));
  EXPECT_EQ(std::memcmp(&before, ctx_, sizeof before), 0);
  // "Default values" then Cancel in the black generation dialog leaves the tables.
  ctx_->maxBlackTable[10] = 77;
  std::memcpy(&before, ctx_, sizeof before);
  LvDriverKeyCombo(VK_MENU, 'D');
  LvDriverKeyPress(VK_ESCAPE);
  SendMessageA(d, WM_COMMAND, MAKEWPARAM(1003, BN_CLICKED), (LPARAM)GetDlgItem(d, 1003));
  EXPECT_EQ(ctx_->maxBlackTable[10], 77);
  EXPECT_EQ(std::memcmp(&before, ctx_, sizeof before), 0);
  DestroyWindow(d);
}

// ---- the spin-arrow control ----------------------------------------------------------

std::vector<int> g_codes;

LRESULT CALLBACK ParentProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_COMMAND && LOWORD(wp) == 77) g_codes.push_back(HIWORD(wp));
  return DefWindowProcA(h, m, wp, lp);
}

class ArrowControl : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSA wc{};
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = "CmykSpinParent";
    RegisterClassA(&wc);
    parent_ = CreateWindowExA(0, "CmykSpinParent", "p", WS_POPUP | WS_VISIBLE, 100, 100, 200, 100, nullptr,
                              nullptr, nullptr, nullptr);
    spin_ = CreateWindowExA(0, "ARROWCTL32", "", WS_CHILD | WS_VISIBLE, 10, 10, 15, 24, parent_, (HMENU)77,
                            nullptr, nullptr);
    ASSERT_NE(spin_, nullptr);
    SystemParametersInfoA(SPI_SETKEYBOARDDELAY, 1, nullptr, 0);
    SystemParametersInfoA(SPI_SETKEYBOARDSPEED, 31, nullptr, 0);
    LvSetTestClock(TRUE, 1000);
    g_codes.clear();
    LvDriverFlushInput();
  }
  void TearDown() override {
    DestroyWindow(parent_);
    LvSetTestClock(FALSE, 0);
  }
  void Advance(DWORD ms) {
    LvAdvanceTestClock(ms);
    LvDriverPump(nullptr);
  }
  HWND parent_ = nullptr, spin_ = nullptr;
};

TEST_F(ArrowControl, HoldingRepeatsAfterTheFirstDelay) {
  POINT up = {100 + 10 + 7, 100 + 10 + 5};  // in the upper half
  LvDriverMouseButton(0, TRUE, up.x, up.y);
  LvDriverPump(nullptr);
  ASSERT_EQ(g_codes, (std::vector<int>{0})) << "one step at once";
  EXPECT_EQ(GetCapture(), spin_);
  Advance(130);  // first delay is 100 x 1 + 31 = 131 ms
  EXPECT_EQ(g_codes.size(), 1u);
  Advance(1);
  EXPECT_EQ(g_codes.size(), 2u);
  Advance(31);
  EXPECT_EQ(g_codes.size(), 3u) << "then one step a repeat interval";

  // Out of the half: the steps stop; back in: one at once, then the first delay again.
  LvDriverMouseMove(up.x, up.y + 40);
  LvDriverPump(nullptr);
  Advance(200);
  EXPECT_EQ(g_codes.size(), 3u);
  LvDriverMouseMove(up.x, up.y);
  LvDriverPump(nullptr);
  EXPECT_EQ(g_codes.size(), 4u);
  Advance(100);
  EXPECT_EQ(g_codes.size(), 4u);
  Advance(31);
  EXPECT_EQ(g_codes.size(), 5u);

  LvDriverMouseButton(0, FALSE, up.x, up.y);
  LvDriverPump(nullptr);
  EXPECT_EQ(GetCapture(), nullptr);
  Advance(500);
  EXPECT_EQ(g_codes.size(), 5u);

  // The lower half steps down; a double click gives its own code.
  g_codes.clear();
  LvDriverDoubleClick(up.x, up.y + 14);
  LvDriverPump(nullptr);
  ASSERT_GE(g_codes.size(), 2u);
  EXPECT_EQ(g_codes[0], 2);
  EXPECT_EQ(g_codes[1], 3);
}

TEST_F(ArrowControl, PaintsPressedAndDisabled) {
  auto repaint = [this] {
    InvalidateRect(spin_, nullptr, TRUE);
    UpdateWindow(spin_);
  };
  repaint();
  // A black frame when enabled, the face colour inside; the upper half inverted while pressed.
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  EXPECT_EQ(LvGetWindowSurfacePixel(spin_, 0, 0), RGB(0, 0, 0));
  EXPECT_EQ(LvGetWindowSurfacePixel(spin_, 2, 2), face);
  EXPECT_EQ(LvGetWindowSurfacePixel(spin_, 7, 4), RGB(0, 0, 0)) << "tip of the upper triangle";
  LvDriverMouseButton(0, TRUE, 117, 115);
  LvDriverPump(nullptr);
  repaint();
  EXPECT_NE(LvGetWindowSurfacePixel(spin_, 2, 2), face);
  LvDriverMouseButton(0, FALSE, 117, 115);
  LvDriverPump(nullptr);

  EnableWindow(spin_, FALSE);
  LvDriverMouseButton(0, TRUE, 117, 115);  // a disabled window takes no clicks
  LvDriverPump(nullptr);
  repaint();
  EXPECT_EQ(LvGetWindowSurfacePixel(spin_, 0, 0), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(LvGetWindowSurfacePixel(spin_, 2, 2), face) << "never shows a pressed half";
  LvDriverMouseButton(0, FALSE, 117, 115);
  LvDriverPump(nullptr);
}

}  // namespace
