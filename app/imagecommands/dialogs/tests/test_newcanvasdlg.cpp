// "New image" and "Canvas size" as a user drives them: stored values clamped on opening,
// lengths typed in each unit and the clamp on leaving a field, the resolution choices, the
// anchors and the rectangle OK hands back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <ctlkit.h>
#include <dialogscript.h>

#include "imagedialogs.h"
#include "selcoloursite.h"

namespace {

CWnd *NcOwner() {
  static HWND owner = dialogscript::MakeOwner("LvNewCanvasTestOwner");
  return CWnd::FromHandle(owner);
}

std::string NcText(HWND dlg, int id) {
  char buf[128] = "";
  GetDlgItemTextA(dlg, id, buf, sizeof buf);
  return buf;
}

// Puts the caret in a field with its text selected, as a click and a drag over it would, and
// types the text; a Tab leaves the field.
void NcTypeInto(HWND dlg, int id, const char *text, bool leave = true) {
  SetFocus(GetDlgItem(dlg, id));
  SendDlgItemMessageA(dlg, id, EM_SETSEL, 0, -1);
  LvDriverType(text);
  if (leave) LvDriverKeyPress(VK_TAB);
}

void NcClick(HWND dlg, int id) {
  POINT p = LvDriverCenter(GetDlgItem(dlg, id));
  LvDriverClick(p.x, p.y);
}

void NcResetNewImage() {
  for (const char *k : {"width", "height", "units", "resolution", "xres", "yres"})
    AfxGetApp()->WriteProfileString("NewImage", k, nullptr);
}

}  // namespace

TEST(NewImage, StoredValuesAreClampedAndWrittenOnOk) {
  CtlStart(GetModuleHandleA(nullptr));
  NcResetNewImage();
  AfxGetApp()->WriteProfileInt("NewImage", "width", 50000);
  AfxGetApp()->WriteProfileInt("NewImage", "height", -3);
  CCreateNewImgDlg dlg;
  dlg.m_pParentWnd = NcOwner();
  std::vector<std::string> shown;
  bool xEnabled = true;
  dialogscript::Script script({[&](HWND h) {
    shown = {NcText(h, 186), NcText(h, 198), NcText(h, 250), NcText(h, 255)};
    xEnabled = IsWindowEnabled(GetDlgItem(h, 250));
    PostMessageA(h, WM_COMMAND, IDOK, 0);
  }});
  ASSERT_EQ(dlg.DoModal(), IDOK);
  // no default printer: 300 x 300, the choice Printer keeps the edits disabled
  EXPECT_EQ(shown, (std::vector<std::string>{"30000", "1", "300", "300"}));
  EXPECT_FALSE(xEnabled);
  EXPECT_EQ(CCreateNewImgDlg::GetPrinterResolution(), DWORD(300 * 65536 + 300));
  EXPECT_EQ(AfxGetApp()->GetProfileInt("NewImage", "width", 0), 30000u);
  EXPECT_EQ(AfxGetApp()->GetProfileInt("NewImage", "height", 0), 1u);
  EXPECT_EQ(AfxGetApp()->GetProfileInt("NewImage", "xres", 0), 300u);
  // the defaults without settings
  NcResetNewImage();
  CCreateNewImgDlg fresh;
  EXPECT_EQ(fresh.m_width, 320);
  EXPECT_EQ(fresh.m_height, 240);
  EXPECT_EQ(fresh.m_unit, 2);
  EXPECT_EQ(fresh.m_resolution, 1);
}

// With the Select Color window open the dialog takes it over with its background colour; on
// activation it binds the window to itself by its messages without showing it (showing would
// take the activation, and the click, away from the dialog); OK gives it back as open as it was.
TEST(NewImage, SelectColorWindowFollowsTheBackgroundColour) {
  CtlStart(GetModuleHandleA(nullptr));
  NcResetNewImage();
  SelColourSite colour;
  CCreateNewImgDlg dlg(&colour.site);
  dlg.m_pParentWnd = NcOwner();
  std::vector<std::string> onInit;
  std::vector<std::pair<UINT, LPARAM>> onActivate;
  dialogscript::Script script({[&](HWND h) {
    onInit = SelColourSite::calls;
    SendMessageA(h, 1468, 0, LPARAM(RGB(10, 20, 30)));  // a colour picked in the window
    SelColourSite::calls.clear();
    SelColourSite::received.clear();
    SendMessageA(h, WM_ACTIVATE, WA_ACTIVE, 0);
    onActivate = SelColourSite::received;
    EXPECT_EQ(SelColourSite::calls, std::vector<std::string>{});
    PostMessageA(h, WM_COMMAND, IDOK, 0);
  }});
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(onInit, (std::vector<std::string>{"open 1 " + std::to_string(RGB(1, 2, 3))}));  // the site's background
  EXPECT_EQ(onActivate, (std::vector<std::pair<UINT, LPARAM>>{{1466, 1}, {1464, LPARAM(RGB(10, 20, 30))}}));
  // closed once for the open, and shown for the main window with the application's colour
  EXPECT_EQ(SelColourSite::calls, (std::vector<std::string>{"close", "show " + std::to_string(RGB(1, 2, 3))}));
  EXPECT_EQ(SelColourSite::open, 1);  // as open as it was
}

TEST(NewImage, UnitsResolutionsAndTypedSizes) {
  CtlStart(GetModuleHandleA(nullptr));
  NcResetNewImage();
  AfxGetApp()->WriteProfileInt("NewImage", "units", 0);
  AfxGetApp()->WriteProfileInt("NewImage", "resolution", 2);
  AfxGetApp()->WriteProfileInt("NewImage", "xres", 150);
  AfxGetApp()->WriteProfileInt("NewImage", "yres", 75);
  CCreateNewImgDlg dlg;
  dlg.m_pParentWnd = NcOwner();
  std::vector<std::string> seen;
  DWORD screen = CCreateNewImgDlg::GetScreenResolution();
  dialogscript::Script script({
      [&](HWND h) {
        seen.push_back(NcText(h, 186));  // 320 px at 150 dpi
        NcTypeInto(h, 186, "4");         // inches
      },
      [&](HWND h) {
        seen.push_back(NcText(h, 186));
        NcClick(h, 218);  // centimetres
      },
      [&](HWND h) {
        seen.push_back(NcText(h, 186));
        NcClick(h, 224);  // pixels
      },
      [&](HWND h) {
        seen.push_back(NcText(h, 186));
        NcTypeInto(h, 198, "0");
      },
      [&](HWND h) {
        seen.push_back(NcText(h, 198));
        NcTypeInto(h, 250, "0", false);  // refused: the resolution stays 150
      },
      [&](HWND h) {
        seen.push_back(std::to_string(dlg.m_xres));
        NcClick(h, 231);  // Screen replaces both
      },
      [&](HWND h) {
        seen.push_back(NcText(h, 250) + "x" + NcText(h, 255));
        NcClick(h, 245);  // Custom keeps them
      },
      [&](HWND h) {
        seen.push_back(NcText(h, 250) + "x" + NcText(h, 255));
        seen.push_back(IsWindowEnabled(GetDlgItem(h, 250)) ? "enabled" : "disabled");
        NcTypeInto(h, 250, "300", false);
      },
      [&](HWND h) { NcTypeInto(h, 255, "150", false); },
      [&](HWND h) { PostMessageA(h, WM_COMMAND, IDOK, 0); },
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  std::string scr = std::to_string(LOWORD(screen)) + "x" + std::to_string(HIWORD(screen));
  EXPECT_EQ(seen, (std::vector<std::string>{"2.1333", "4.0000", "10.1600", "600", "1", "150", scr, scr,
                                            "enabled"}));
  int w, h, xr, yr;
  COLORREF bg;
  dlg.GetImageParams(&w, &h, &xr, &yr, &bg);
  EXPECT_EQ(w, 600);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(DWORD(yr) * 65536 + DWORD(xr), DWORD(150 * 65536 + 300));
  EXPECT_EQ(AfxGetApp()->GetProfileInt("NewImage", "units", 9), 2u);
  EXPECT_EQ(AfxGetApp()->GetProfileInt("NewImage", "resolution", 9), 2u);
  NcResetNewImage();
}

TEST(NewImage, FixedFourDecimals) {
  struct {
    double v;
    const char *text;
  } cases[] = {{1.5, "1.5000"}, {0, "0.0000"}, {-0.25, "-0.2500"}, {-1.25, "-1.2500"}, {10.16, "10.1600"}};
  for (auto &c : cases) EXPECT_STREQ(FormatFixed4(c.v), c.text) << c.v;
}

TEST(CanvasSize, AnchorsGiveTheRectangle) {
  struct {
    int oldW, oldH;
    const char *w, *h;
    int button;
    RECT r;
  } cases[] = {
      {400, 300, "500", "400", 1005, {0, -100, 500, 300}},
      {400, 300, "500", "400", 1026, {-100, 0, 400, 400}},
      {401, 300, "400", "300", 1014, {0, 0, 400, 300}},
      {400, 300, "300", "200", 1014, {50, 50, 350, 250}},
      {400, 300, "0", "40000", 1014, {199, -14850, 200, 15150}},
  };
  for (auto &c : cases) {
    CCanvasDlg dlg;
    dlg.m_pParentWnd = NcOwner();
    dlg.m_oldWidth = c.oldW;
    dlg.m_oldHeight = c.oldH;
    // one field a step: the typing is queued, the focus is not
    dialogscript::Script script({[&](HWND h) { NcTypeInto(h, 190, c.w); },
                                 [&](HWND h) { NcTypeInto(h, 192, c.h); },
                                 [&](HWND h) {
                                   NcClick(h, c.button);
                                 },
                                 [&](HWND h) { PostMessageA(h, WM_COMMAND, IDOK, 0); }});
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_result.left, c.r.left) << c.w << " " << c.button;
    EXPECT_EQ(dlg.m_result.top, c.r.top) << c.w << " " << c.button;
    EXPECT_EQ(dlg.m_result.right, c.r.right) << c.w << " " << c.button;
    EXPECT_EQ(dlg.m_result.bottom, c.r.bottom) << c.w << " " << c.button;
  }
}

TEST(CanvasSize, UnitsTypingAndIcons) {
  CCanvasDlg dlg;
  dlg.m_pParentWnd = NcOwner();
  dlg.m_oldWidth = 400;
  dlg.m_oldHeight = 300;
  std::vector<std::string> seen;
  std::vector<int> whileTyping;
  bool iconShown = false;
  dialogscript::Script script({
      [&](HWND h) {
        iconShown = SendDlgItemMessageA(h, 1014, BM_GETIMAGE, IMAGE_ICON, 0) != 0;
        NcClick(h, 210);  // centimetres at 72 dpi
      },
      [&](HWND h) {
        seen.push_back(NcText(h, 190));
        NcClick(h, 207);  // inches
      },
      [&](HWND h) {
        NcTypeInto(h, 190, "2.5");
      },
      [&](HWND h) {
        seen.push_back(NcText(h, 190));
        seen.push_back(std::to_string(dlg.m_newWidth));
        NcClick(h, 213);  // pixels
      },
      [&](HWND h) {
        NcTypeInto(h, 192, "0", false);
      },
      [&](HWND h) {
        whileTyping.push_back(dlg.m_newHeight);
        NcTypeInto(h, 192, "40000", false);
      },
      [&](HWND) {
        whileTyping.push_back(dlg.m_newHeight);
        LvDriverKeyPress(VK_TAB);
      },
      [&](HWND h) {
        seen.push_back(NcText(h, 192));
        PostMessageA(h, WM_COMMAND, IDCANCEL, 0);
      },
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_TRUE(iconShown);
  EXPECT_EQ(seen, (std::vector<std::string>{"14.111", "2.500", "180", "30000"}));
  EXPECT_EQ(whileTyping, (std::vector<int>{300, 4000}));  // "4000" was on the way
}

TEST(CanvasSize, AnchorIconTable) {
  CCanvasDlg dlg;
  dlg.m_oldWidth = 400;
  dlg.m_oldHeight = 300;
  struct {
    int newW, newH, anchor;
    int icons[9];
  } cases[] = {
      {500, 400, 4, {301, 302, 303, 304, 305, 306, 311, 308, 309}},  // grows
      {300, 200, 4, {309, 308, 311, 306, 305, 304, 303, 302, 301}},  // shrinks
      {500, 200, 4, {309, 308, 311, 304, 305, 306, 303, 302, 301}},  // wider, lower
      {500, 400, 0, {305, 306, 0, 308, 309, 0, 0, 0, 0}},
  };
  for (auto &c : cases) {
    dlg.m_newWidth = c.newW;
    dlg.m_newHeight = c.newH;
    dlg.m_anchor = c.anchor;
    for (int b = 0; b < 9; ++b) EXPECT_EQ(dlg.AnchorIconFor(b), c.icons[b]) << c.newW << "x" << c.newH << " " << b;
  }
}
