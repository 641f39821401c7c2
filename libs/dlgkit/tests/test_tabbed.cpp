// The Select Color window's kind 1: the tabbed window, its channel pages and the palette
// page, driven by tab changes, typed fields, scroll messages and clicks.
#include <drawctx.h>

#include "../colormodel.h"
#include "dlgtest.h"

using ZkWA2000::WA;

namespace {

std::vector<COLORREF> TabChosen(HWND owner) {
  std::vector<COLORREF> c;
  for (const Received &r : Log())
    if (r.window == owner && r.message == SELCOLOR_CHOSEN) c.push_back(COLORREF(r.lParam));
  return c;
}

COLORREF Hsv(int h, int s, int v) {
  int r = 0, g = 0, b = 0;
  dlgkit::HsvToRgb(h, s, v, r, g, b);
  return RGB(r, g, b);
}

struct TabbedSite : Site {
  HWND owner = MakeRecorder();
  HWND window = nullptr;
  explicit TabbedSite(const char *name) : Site(name) {
    // a Window menu for the host, set before the site starts
    FreeCDlgData(data);
    host.Stop();
    host.winMenu = CreatePopupMenu();
    host.winMenuFirstId = 500;
    host.Start();
    data = AllocCDlgData(&host.site);
    host.profile["INTERFACE/USELVSELCOLOR"] = "1";
    Log().clear();
    window = OpenSelColorWindow(data, host.mainWnd, owner, RGB(10, 20, 30));
  }
  ~TabbedSite() {
    while (IsSelColorWindowOpened(data)) CloseSelColorWindow(data);
    DestroyWindow(owner);
  }
  HWND Tab(int i) {
    HWND tab = GetDlgItem(window, 10000);
    SendMessageA(tab, TCM_SETCURSEL, WPARAM(i), 0);
    NMHDR n = {tab, 10000, UINT(-551)};
    SendMessageA(window, WM_NOTIFY, 10000, reinterpret_cast<LPARAM>(&n));
    // the page shown is the visible child dialog
    for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
      if (c != tab && IsWindowVisible(c)) return c;
    return nullptr;
  }
  std::string Field(HWND page, int id) {
    char t[32] = {};
    GetDlgItemTextA(page, id, t, sizeof t);
    return t;
  }
  void Type(HWND page, int id, const char *text) {
    SetDlgItemTextA(page, id, text);
    SendMessageA(page, WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), reinterpret_cast<LPARAM>(GetDlgItem(page, id)));
  }
};

}  // namespace

TEST(SelectColorTabbed, WindowMenuCancelAndTwoOpeners) {
  TabbedSite s("tabopen");
  ASSERT_TRUE(IsWindow(s.window));
  char caption[32] = {};
  GetWindowTextA(s.window, caption, sizeof caption);
  EXPECT_STREQ(caption, "Select color");
  auto listed = [&] {
    char text[64] = {};
    for (int i = 0; i < GetMenuItemCount(s.host.winMenu); ++i)
      if (GetMenuStringA(s.host.winMenu, UINT(i), text, sizeof text, MF_BYPOSITION) && strstr(text, "Select color")) return true;
    return false;
  };
  EXPECT_TRUE(listed());  // in the Window menu
  // Esc hides: still open, not visible, until Show
  SendMessageA(s.window, WM_COMMAND, IDCANCEL, 0);
  EXPECT_EQ(IsSelColorWindowOpened(s.data), 1);
  EXPECT_EQ(IsSelColorWindowVisible(s.data), 0);
  EXPECT_EQ(ShowSelColorWindow(s.data, s.owner, RGB(1, 2, 3)), s.window);
  EXPECT_EQ(IsSelColorWindowVisible(s.data), 1);
  EXPECT_TRUE(listed());
  EXPECT_EQ(OpenSelColorWindow(s.data, s.host.mainWnd, s.owner, RGB(4, 5, 6)), s.window);
  DWORD shown = 0;
  SendMessageA(s.window, SELCOLOR_GETCOLOR, 0, reinterpret_cast<LPARAM>(&shown));
  EXPECT_EQ(shown, RGB(4, 5, 6));
  CloseSelColorWindow(s.data);
  EXPECT_TRUE(IsWindow(s.window));
  CloseSelColorWindow(s.data);
  EXPECT_FALSE(IsWindow(s.window));
  EXPECT_FALSE(listed());
  EXPECT_EQ(s.data->selColorHook, nullptr);
  EXPECT_TRUE(TabChosen(s.owner).empty());  // given colours are not reported
}

TEST(SelectColorTabbed, DigitPagesClampAndKeepWhatWasTyped) {
  TabbedSite s("tabdigits");
  HWND rgb = s.Tab(3);
  ASSERT_TRUE(rgb);
  EXPECT_EQ(s.Field(rgb, 2129), "10");  // the last colour is shown on the new page
  s.Type(rgb, 2129, "300");
  EXPECT_EQ(TabChosen(s.owner), std::vector<COLORREF>{RGB(255, 20, 30)});
  EXPECT_EQ(s.Field(rgb, 2129), "300");
  EXPECT_EQ(s.Field(rgb, 2130), "20");
  EXPECT_EQ(SendDlgItemMessageA(rgb, 2123, SCRL_GETPOS, 0, 0), 255);
  // a field without a number beeps and changes nothing
  const int beeps = LvGetMessageBeepCount();
  s.Type(rgb, 2130, "");
  EXPECT_EQ(LvGetMessageBeepCount(), beeps + 1);
  EXPECT_EQ(TabChosen(s.owner).size(), 1u);
  // "HVS digits": hue 359 degrees is 1531 of 1536; pure red shows saturation 256
  HWND hvs = s.Tab(2);
  EXPECT_EQ(s.Field(hvs, 2129), "357");
  EXPECT_EQ(s.Field(hvs, 2131), std::to_string(((255 - 20) * 256) / 255));
  s.Type(hvs, 2130, "255");
  s.Type(hvs, 2131, "255");
  s.Type(hvs, 2129, "359");
  EXPECT_EQ(TabChosen(s.owner).back(), Hsv(1531, 255, 255));
  s.Type(hvs, 2129, "360");
  EXPECT_EQ(TabChosen(s.owner).back(), Hsv(0, 255, 255));
}

TEST(SelectColorTabbed, ChannelPageSliderAndPlane) {
  TabbedSite s("tabplane");
  SendMessageA(s.window, SELCOLOR_SETCOLOR, 0, RGB(128, 0, 0));
  HWND page = s.Tab(0);
  ASSERT_TRUE(page);
  HWND slider = GetDlgItem(page, 2122);
  EXPECT_EQ(SendMessageA(slider, SCRL_GETPOS, 0, 0), 128);
  // dragging changes nothing; the release does
  SendMessageA(page, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 200), reinterpret_cast<LPARAM>(slider));
  EXPECT_TRUE(TabChosen(s.owner).empty());
  SendMessageA(page, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 200), reinterpret_cast<LPARAM>(slider));
  EXPECT_EQ(TabChosen(s.owner), std::vector<COLORREF>{RGB(200, 0, 0)});
  SendMessageA(page, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 128), reinterpret_cast<LPARAM>(slider));
  // a pick on the plane keeps the slider's value 128
  HWND plane = GetDlgItem(page, 2101);
  RECT r;
  GetClientRect(plane, &r);
  POINT p = {r.right / 3, r.bottom / 3};
  ClientToScreen(plane, &p);
  Log().clear();
  LvDriverClick(p.x, p.y);
  Pump();
  ASSERT_EQ(TabChosen(s.owner).size(), 1u);
  const COLORREF c = TabChosen(s.owner)[0];
  const int top = std::max({GetRValue(c), GetGValue(c), GetBValue(c)});
  EXPECT_EQ(top, 128);
  EXPECT_NE(c, RGB(128, 0, 0));
  // the sample shows it, and "RGB" shows it on the next tab
  RedrawWindow(s.window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  POINT q = {5, 5};
  ClientToScreen(GetDlgItem(page, 2102), &q);
  RECT wr;
  GetWindowRect(s.window, &wr);
  EXPECT_EQ(LvGetWindowSurfacePixel(s.window, q.x - wr.left, q.y - wr.top) & 0xFFFFFF, c);
  HWND rgbPage = s.Tab(1);
  EXPECT_EQ(SendDlgItemMessageA(rgbPage, 2122, SCRL_GETPOS, 0, 0), GetBValue(c));
  DWORD shown = 0;
  SendMessageA(s.window, SELCOLOR_GETCOLOR, 0, reinterpret_cast<LPARAM>(&shown));
  EXPECT_EQ(shown, c);
}

TEST(SelectColorTabbed, PalettePage) {
  TabbedSite s("tabpal");
  HWND page = s.Tab(4);
  ASSERT_TRUE(page);
  HPALETTE stock = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
  PALETTEENTRY sys[256];
  const UINT n = GetPaletteEntries(stock, 0, 256, sys);
  EXPECT_EQ(s.Field(page, 102), std::to_string(n));
  // the Number field: 300 gives 256 colours, 65541 five, raising 20 to 30 adds black entries
  HWND ctl = GetDlgItem(page, 101);
  SendMessageA(page, WM_COMMAND, MAKEWPARAM(105, BN_CLICKED), 0);  // 256 greys
  struct Case {
    const char *typed;
    int last;  // the last entry that can be selected
  } cases[] = {{"300", 255}, {"65541", 4}, {"20", 19}, {"30", 29}};
  for (const Case &c : cases) {
    Pump();
    Log().clear();
    s.Type(page, 102, c.typed);  // the page selects entry 0 itself: not the user's choice
    Pump();
    EXPECT_TRUE(TabChosen(s.owner).empty()) << c.typed;
    EXPECT_EQ(s.Field(page, 102), c.typed);
    SendMessageA(ctl, PALEDITCTL_SETCURSEL, WPARAM(c.last + 1), 0);
    SendMessageA(ctl, PALEDITCTL_SETCURSEL, WPARAM(c.last), 0);
    SendMessageA(ctl, PALEDITCTL_SETCURSEL, WPARAM(c.last + 1), 0);
    EXPECT_EQ(SendMessageA(ctl, PALEDITCTL_GETCURSEL, 0, 0), c.last) << c.typed;
  }
  Pump();
  Log().clear();
  // choosing entry 3 (grey 3) and entry 25 (new, black) in the control goes to the owner
  SendMessageA(ctl, PALEDITCTL_SETCURSEL, 3, 0);
  Pump();
  SendMessageA(ctl, PALEDITCTL_SETCURSEL, 25, 0);
  Pump();
  EXPECT_EQ(TabChosen(s.owner), (std::vector<COLORREF>{RGB(3, 3, 3), RGB(0, 0, 0)}));
  // with the palette tab shown the window answers GETCOLOR with its last colour
  DWORD shown = 12345;
  SendMessageA(s.window, SELCOLOR_GETCOLOR, 0, reinterpret_cast<LPARAM>(&shown));
  EXPECT_EQ(shown, RGB(0, 0, 0));
  // "&Uniform" gives 216 colours; "&Image" on a 16-bit grey image gives the uniform palette
  SendMessageA(page, WM_COMMAND, MAKEWPARAM(105, BN_CLICKED), 0);
  EXPECT_EQ(s.Field(page, 102), "256");
  WA *grey16 = new WA(32, 4, 4, nullptr, true);
  s.host.SetImage(grey16);
  grey16->Release();
  SendMessageA(page, WM_COMMAND, MAKEWPARAM(104, BN_CLICKED), 0);
  EXPECT_EQ(s.Field(page, 102), "216");
  Pump();
  Log().clear();
  SendMessageA(ctl, PALEDITCTL_SETCURSEL, 215, 0);
  Pump();
  EXPECT_EQ(TabChosen(s.owner), std::vector<COLORREF>{RGB(255, 255, 255)});
  // a double click edits the entry in the colour dialog: the owner hears nothing, the
  // custom colours are stored, the colour becomes the window's last colour
  Log().clear();
  {
    dlgscript::Script script({[](HWND dlg) {
      SetDlgItemTextA(dlg, 706, "9");
      SetDlgItemTextA(dlg, 707, "8");
      SetDlgItemTextA(dlg, 708, "7");
      PostMessageA(dlg, WM_COMMAND, IDOK, 0);
    }});
    SendMessageA(ctl, PALEDITCTL_SETCURSEL, 4, 0);
    Pump();
    Log().clear();
    SendMessageA(page, WM_COMMAND, MAKEWPARAM(101, 0), reinterpret_cast<LPARAM>(ctl));
  }
  Pump();
  EXPECT_TRUE(TabChosen(s.owner).empty());
  EXPECT_EQ(s.Profile("COMMONCHOSECOLOR/CUSTCOLOR0"), 16777215);
  shown = 0;
  SendMessageA(s.window, SELCOLOR_GETCOLOR, 0, reinterpret_cast<LPARAM>(&shown));
  EXPECT_EQ(shown, RGB(9, 8, 7));
  SendMessageA(ctl, PALEDITCTL_SETCURSEL, 0, 0);
  Pump();
  SendMessageA(ctl, PALEDITCTL_SETCURSEL, 4, 0);
  Pump();
  EXPECT_EQ(TabChosen(s.owner), (std::vector<COLORREF>{RGB(0, 0, 0), RGB(9, 8, 7)}));
}
