// The colour dialog: values typed against Python's colorsys on the 0..240 scale, the
// "commdlg_ColorOK" question, custom colours, "commdlg_SetRGBColor" and a dialog on a
// second thread with its owner on this one.
#include "comdlg_test_util.h"

#include <atomic>
#include <sstream>
#include <thread>
#include <vector>

// The font library keeps a block for the life of the process once text has been drawn.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

struct Rgb {
  int r, g, b;
};
struct Hls {
  int h, l, s;
};

// colorsys' conversions on the 0..240 scale, rounded half up: red, green and blue to hue,
// luminosity and saturation, then hue, luminosity and saturation to red, green and blue.
void PythonReference(const std::vector<Rgb> &rgb, std::vector<Hls> &hls, const std::vector<Hls> &hlsIn,
                     std::vector<Rgb> &rgbOut) {
  std::string script = "import colorsys,math\nr=lambda v,k:int(math.floor(v*k+0.5))\nfor c in [";
  for (auto &c : rgb) script += "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "),";
  script += "]:\n h,l,s=colorsys.rgb_to_hls(c[0]/255,c[1]/255,c[2]/255)\n print(r(h,240)%240,r(l,240),r(s,240))\n";
  script += "for c in [";
  for (auto &c : hlsIn) script += "(" + std::to_string(c.h) + "," + std::to_string(c.l) + "," + std::to_string(c.s) + "),";
  script += "]:\n x=colorsys.hls_to_rgb(c[0]/240,c[1]/240,c[2]/240)\n print(*[r(v,255) for v in x])\n";
  std::istringstream out(cdt::Capture("python3 -c '" + script + "'"));
  for (size_t i = 0; i < rgb.size(); ++i) {
    Hls v;
    if (out >> v.h >> v.l >> v.s) hls.push_back(v);
  }
  Rgb v;
  while (out >> v.r >> v.g >> v.b) rgbOut.push_back(v);
}

int Val(HWND dlg, int id) { return atoi(dlgscript::Text(dlg, id).c_str()); }

class ColorDialog : public cdt::Suite {};

TEST_F(ColorDialog, TypedRgbGivesHlsOfColorsysAndBack) {
  const std::vector<Rgb> colors = {{255, 0, 0},   {12, 200, 97}, {250, 240, 10}, {1, 2, 3},
                                   {0, 0, 255},   {200, 100, 50}, {77, 0, 190},  {255, 255, 254}};
  // hue, saturation and luminosity typed give colorsys' red, green and blue
  const std::vector<Hls> typed = {{0, 120, 240}, {80, 60, 200}, {200, 180, 100}, {239, 30, 30}};
  std::vector<Hls> ref;
  std::vector<Rgb> ref2;
  PythonReference(colors, ref, typed, ref2);
  ASSERT_EQ(ref.size(), colors.size()) << "python3 with colorsys is needed";
  ASSERT_EQ(ref2.size(), typed.size());
  std::vector<Hls> seen(colors.size());
  std::vector<dlgscript::Step> steps;
  for (size_t i = 0; i < colors.size(); ++i) {
    steps.push_back(dlgscript::Type(COLOR_RED, std::to_string(colors[i].r)));
    steps.push_back(dlgscript::Type(COLOR_GREEN, std::to_string(colors[i].g)));
    steps.push_back(dlgscript::Type(COLOR_BLUE, std::to_string(colors[i].b)));
    steps.push_back(dlgscript::Look([&seen, i](HWND d) {
      seen[i] = {Val(d, COLOR_HUE), Val(d, COLOR_LUM), Val(d, COLOR_SAT)};
    }));
  }
  std::vector<Rgb> seen2(typed.size());
  for (size_t i = 0; i < typed.size(); ++i) {
    steps.push_back(dlgscript::Type(COLOR_HUE, std::to_string(typed[i].h)));
    steps.push_back(dlgscript::Type(COLOR_SAT, std::to_string(typed[i].s)));
    steps.push_back(dlgscript::Type(COLOR_LUM, std::to_string(typed[i].l)));
    steps.push_back(dlgscript::Look([&seen2, i](HWND d) {
      seen2[i] = {Val(d, COLOR_RED), Val(d, COLOR_GREEN), Val(d, COLOR_BLUE)};
    }));
  }
  steps.push_back(dlgscript::Type(COLOR_RED, "999"));  // out of range: clamped in the edit
  steps.push_back(dlgscript::Look([](HWND d) { EXPECT_EQ(dlgscript::Text(d, COLOR_RED), "255"); }));
  steps.push_back(dlgscript::Ok());
  dlgscript::Script user(steps);
  COLORREF custom[16] = {};
  CHOOSECOLORA cc{};
  cc.lStructSize = sizeof cc;
  cc.hwndOwner = owner_;
  cc.lpCustColors = custom;
  cc.Flags = CC_FULLOPEN | CC_RGBINIT;
  ASSERT_TRUE(ChooseColorA(&cc));
  EXPECT_EQ(user.Left(), 0u);
  EXPECT_EQ(user.Overruns(), 0);
  for (size_t i = 0; i < colors.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].h, ref[i].h);
    EXPECT_EQ(seen[i].l, ref[i].l);
    EXPECT_EQ(seen[i].s, ref[i].s);
  }
  for (size_t i = 0; i < typed.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen2[i].r, ref2[i].r);
    EXPECT_EQ(seen2[i].g, ref2[i].g);
    EXPECT_EQ(seen2[i].b, ref2[i].b);
  }
  // the last colour shown: the red clamped to 255 on the last HLS colour's green and blue
  EXPECT_EQ(cc.rgbResult, RGB(255, ref2.back().g, ref2.back().b));
}

TEST(ColorConversion, GreysHaveTheUndefinedHue) {
  for (int v : {0, 128, 255}) {
    WORD h, l, s;
    LvColorRGBToHLS(RGB(v, v, v), &h, &l, &s);
    EXPECT_EQ(h, 160);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(LvColorHLSToRGB(h, l, s), RGB(v, v, v));
  }
}

// The hook of the colour dialog: refuses the first "commdlg_ColorOK", sets a colour with
// "commdlg_SetRGBColor" at the start.
struct HookLog {
  int colorOk = 0;
  COLORREF seenResult = 0;
  COLORREF seenCustom0 = 0;
};
HookLog *g_log = nullptr;

UINT_PTR CALLBACK ColorHook(HWND dlg, UINT msg, WPARAM, LPARAM lp) {
  static UINT okMsg = RegisterWindowMessageA(COLOROKSTRINGA);
  static UINT setMsg = RegisterWindowMessageA(SETRGBSTRINGA);
  if (msg == WM_INITDIALOG) {
    SendMessageA(dlg, setMsg, 0, RGB(10, 20, 30));
    return TRUE;
  }
  if (msg == okMsg) {
    auto *cc = reinterpret_cast<CHOOSECOLORA *>(lp);
    g_log->seenResult = cc->rgbResult;
    g_log->seenCustom0 = cc->lpCustColors[0];
    return ++g_log->colorOk == 1;  // the first OK keeps the dialog open
  }
  return 0;
}

TEST_F(ColorDialog, ColorOkKeepsTheDialogOpenAndCustomColoursAreWrittenBack) {
  HookLog log;
  g_log = &log;
  dlgscript::Script user({
      dlgscript::Look([](HWND d) { EXPECT_EQ(Val(d, COLOR_GREEN), 20); }),
      dlgscript::Click(COLOR_ADD),  // custom colour 0 becomes (10, 20, 30)
      dlgscript::Ok(),
      dlgscript::Look([](HWND d) { EXPECT_TRUE(IsWindowVisible(d)); }),
      dlgscript::Ok(),
  });
  COLORREF custom[16];
  for (auto &c : custom) c = RGB(255, 255, 255);
  CHOOSECOLORA cc{};
  cc.lStructSize = sizeof cc;
  cc.hwndOwner = owner_;
  cc.lpCustColors = custom;
  cc.Flags = CC_FULLOPEN | CC_ENABLEHOOK;
  cc.lpfnHook = ColorHook;
  ASSERT_TRUE(ChooseColorA(&cc));
  EXPECT_EQ(user.Left(), 0u);
  EXPECT_EQ(log.colorOk, 2);
  EXPECT_EQ(log.seenResult, RGB(10, 20, 30));
  EXPECT_EQ(log.seenCustom0, RGB(10, 20, 30));
  EXPECT_EQ(custom[0], RGB(10, 20, 30));
  EXPECT_EQ(custom[1], RGB(255, 255, 255));
  g_log = nullptr;
}

TEST_F(ColorDialog, BasicColourClickedAndDrawnAsTheCurrentColour) {
  COLORREF pixel = 0;
  dlgscript::Script user({
      // the first basic colour sits at the top left of the basic colour area
      [](HWND d) {
        RECT r{4, 14, 4, 14};
        MapDialogRect(d, &r);
        dlgscript::ClickAt(r.left + 3, r.top + 3)(d);
      },
      dlgscript::Look([&pixel](HWND d) {
        EXPECT_EQ(Val(d, COLOR_RED), 255);
        EXPECT_EQ(Val(d, COLOR_GREEN), 128);
        UpdateWindow(d);
        RECT r{172, 109, 172, 109};  // the middle of the current colour box
        MapDialogRect(d, &r);
        POINT p{r.left, r.top};
        ClientToScreen(d, &p);
        RECT w;
        GetWindowRect(d, &w);
        pixel = LvGetWindowSurfacePixel(d, p.x - w.left, p.y - w.top);
      }),
      dlgscript::Ok(),
  });
  CHOOSECOLORA cc{};
  cc.lStructSize = sizeof cc;
  cc.hwndOwner = owner_;
  cc.Flags = CC_FULLOPEN;
  ASSERT_TRUE(ChooseColorA(&cc));
  EXPECT_EQ(cc.rgbResult, RGB(255, 128, 128));
  EXPECT_EQ(pixel, RGB(255, 128, 128));
}

TEST_F(ColorDialog, RunsOnASecondThreadWithItsOwnerOnThisOne) {
  dlgscript::Script user({
      dlgscript::Type(COLOR_RED, "40"),
      dlgscript::Type(COLOR_GREEN, "50"),
      dlgscript::Type(COLOR_BLUE, "60"),
      dlgscript::Ok(),
  });
  std::atomic<bool> done{false};
  BOOL ok = FALSE;
  CHOOSECOLORA cc{};
  cc.lStructSize = sizeof cc;
  cc.hwndOwner = owner_;
  cc.Flags = CC_FULLOPEN;
  std::thread t([&] {
    ok = ChooseColorA(&cc);
    done = true;
  });
  for (int i = 0; i < 20000 && !done; ++i) {
    LvDriverPump(nullptr);
    Sleep(1);
  }
  ASSERT_TRUE(done.load());
  t.join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(cc.rgbResult, RGB(40, 50, 60));
  EXPECT_EQ(user.Left(), 0u);
}

std::atomic<HWND> g_colorDialog{nullptr};
UINT_PTR CALLBACK RememberDialog(HWND dlg, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_INITDIALOG) g_colorDialog = dlg;
  return 0;
}

// The opener ends the dialog from its own thread, as a palette that closes does.
TEST_F(ColorDialog, EndedFromTheOwnersThread) {
  g_colorDialog = nullptr;
  std::atomic<bool> done{false};
  BOOL ok = TRUE;
  CHOOSECOLORA cc{};
  cc.lStructSize = sizeof cc;
  cc.hwndOwner = owner_;
  cc.Flags = CC_ENABLEHOOK;
  cc.lpfnHook = RememberDialog;
  std::thread t([&] {
    ok = ChooseColorA(&cc);
    done = true;
  });
  for (int i = 0; i < 20000 && !g_colorDialog; ++i) {
    LvDriverPump(nullptr);
    Sleep(1);
  }
  ASSERT_NE(g_colorDialog.load(), nullptr);
  EXPECT_TRUE(EndDialog(g_colorDialog, IDCANCEL));
  for (int i = 0; i < 20000 && !done; ++i) {
    LvDriverPump(nullptr);
    Sleep(1);
  }
  ASSERT_TRUE(done.load());
  t.join();
  EXPECT_FALSE(ok);
  EXPECT_TRUE(IsWindowEnabled(owner_));
}

TEST(ColorDialogRecord, WrongSizeAndMissingHookAreRefused) {
  CHOOSECOLORA cc{};
  cc.lStructSize = 12;
  EXPECT_FALSE(ChooseColorA(&cc));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
  cc.lStructSize = sizeof cc;
  cc.Flags = CC_ENABLEHOOK;
  EXPECT_FALSE(ChooseColorA(&cc));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_NOHOOK));
}

}  // namespace
