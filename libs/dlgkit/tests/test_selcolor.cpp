// The Select Color window's exports and the select-colour dialog, driven by messages,
// typed fields and clicks; the eyedropper on the test host's image window.
#include <drawctx.h>

#include <filesystem>

#include "../colormodel.h"
#include "../internal.h"
#include "../planemath.h"
#include "colortest.h"

using ZkWA2000::WA;

namespace {

std::string SelBoxText(int index) {
  LVMSGBOXRECORD r = {};
  return LvGetMessageBox(index, &r) ? r.text : "";
}

int Field(HWND dlg, int id) { return int(GetDlgItemInt(dlg, id, nullptr, TRUE)); }
std::string Text(HWND w) {
  char t[128] = {};
  GetWindowTextA(w, t, sizeof t);
  return t;
}
std::string ComboText(HWND dlg) {
  char t[64] = {};
  const LRESULT i = SendDlgItemMessageA(dlg, 1012, CB_GETCURSEL, 0, 0);
  SendDlgItemMessageA(dlg, 1012, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(t));
  return t;
}
// The colours the owner was sent with SELCOLOR_CHOSEN since the log was cleared.
std::vector<COLORREF> SelChosen(HWND owner) {
  std::vector<COLORREF> c;
  for (const Received &r : Log())
    if (r.window == owner && r.message == SELCOLOR_CHOSEN) c.push_back(COLORREF(r.lParam));
  return c;
}
COLORREF PixelOf(HWND top, HWND child, int x, int y) {
  RedrawWindow(top, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  POINT p = {x, y};
  ClientToScreen(child, &p);
  RECT w;
  GetWindowRect(top, &w);  // the surface has the frame too
  return LvGetWindowSurfacePixel(top, p.x - w.left, p.y - w.top) & 0xFFFFFF;
}
void Click(HWND w, int x, int y) {
  POINT p = {x, y};
  ClientToScreen(w, &p);
  LvDriverClick(p.x, p.y);
  Pump();
}

// A site whose Select Color window is the select-colour dialog, with an owner window.
struct ColorSite : Site {
  HWND owner = MakeRecorder();
  explicit ColorSite(const char *name, int kind = 0) : Site(name) {
    host.profile["INTERFACE/USELVSELCOLOR"] = std::to_string(kind);
    Log().clear();
    LvSetMessageBoxHandler(nullptr, nullptr);
    LvClearMessageBoxes();
  }
  ~ColorSite() {
    while (IsSelColorWindowOpened(data)) CloseSelColorWindow(data);
    DestroyWindow(owner);
  }
};

}  // namespace

TEST(SelectColorDialog, FirstOpeningIsThePickerOnValue) {
  ColorSite s("selfirst");
  HWND dlg = OpenSelColorWindow(s.data, s.host.mainWnd, s.owner, RGB(255, 0, 0));
  ASSERT_TRUE(IsWindow(dlg));
  EXPECT_EQ(Text(dlg), "Select color");
  EXPECT_EQ(ComboText(dlg), "Value");
  EXPECT_EQ(Text(GetDlgItem(dlg, 1020)), "&Slider:");
  EXPECT_EQ(Text(GetDlgItem(dlg, 1018)), "&Custom");
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(dlg, 1017)));
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, 1016)));
  // red 255: hue 0 degrees, value 255, saturation 100 %
  const int expect[][2] = {{1000, 255}, {1002, 0}, {1004, 0}, {1006, 0}, {1008, 255}, {1010, 100}};
  for (const auto &e : expect) EXPECT_EQ(Field(dlg, e[0]), e[1]) << e[0];
  EXPECT_TRUE(SelChosen(s.owner).empty());  // giving a colour reports nothing
  // the plane shows hue across and saturation up at the colour's value
  HWND plane = GetDlgItem(dlg, 1015);
  RECT r;
  GetClientRect(plane, &r);
  for (const POINT p : {POINT{r.right / 3, r.bottom / 4}, POINT{r.right * 3 / 4, r.bottom * 2 / 3}}) {
    const int up = r.bottom - 1 - p.y;
    int red, green, blue;
    dlgkit::DialogHsvToRgb(p.x * 360 / r.right, up * 100 / r.bottom, 255, red, green, blue);
    EXPECT_EQ(PixelOf(dlg, plane, p.x, p.y), RGB(red, green, blue)) << p.x << "," << p.y;
  }
  DWORD shown = 0;
  EXPECT_EQ(SendMessageA(dlg, SELCOLOR_GETCOLOR, 0, reinterpret_cast<LPARAM>(&shown)), 1);
  EXPECT_EQ(shown, RGB(255, 0, 0));
}

TEST(SelectColorDialog, TypedFieldsConvertClampAndReport) {
  ColorSite s("seltyped");
  HWND dlg = OpenSelColorWindow(s.data, s.host.mainWnd, s.owner, RGB(10, 20, 30));
  ASSERT_TRUE(dlg);
  // hue 120, saturation 100, value 255: pure green
  SetDlgItemTextA(dlg, 1008, "255");
  SetDlgItemTextA(dlg, 1010, "100");
  SetDlgItemTextA(dlg, 1006, "120");
  EXPECT_EQ(Field(dlg, 1000), 0);
  EXPECT_EQ(Field(dlg, 1002), 255);
  EXPECT_EQ(Field(dlg, 1004), 0);
  ASSERT_FALSE(SelChosen(s.owner).empty());
  EXPECT_EQ(SelChosen(s.owner).back(), RGB(0, 255, 0));
  // out of range: the message, then the clamped number in the field
  struct Case {
    int id;
    const char *typed;
    int field;
    const char *box;
  } cases[] = {{1000, "300", 255, "Please insert value between 0 - 255 !"},
               {1006, "360", 359, "Please insert value between 0 - 359 !"},
               {1010, "-5", 0, "Please insert value between 0 - 100 !"}};
  int boxes = 0;
  for (const Case &c : cases) {
    LvScriptMessageBoxAnswer(IDOK);
    SetDlgItemTextA(dlg, c.id, c.typed);
    EXPECT_EQ(Field(dlg, c.id), c.field) << c.typed;
    EXPECT_EQ(SelBoxText(boxes++), c.box);
  }
  // text that is no number reads 0, and the field keeps it
  SetDlgItemTextA(dlg, 1002, "abc");
  EXPECT_EQ(Text(GetDlgItem(dlg, 1002)), "abc");
  DWORD shown = 0;
  SendMessageA(dlg, SELCOLOR_GETCOLOR, 0, reinterpret_cast<LPARAM>(&shown));
  EXPECT_EQ(GetGValue(shown), 0);
  EXPECT_EQ(LvGetMessageBoxCount(), boxes);
  // "&Restore" goes back to the colour last given and reports it
  Log().clear();
  SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(1017, BN_CLICKED), 0);
  EXPECT_EQ(SelChosen(s.owner), std::vector<COLORREF>{RGB(10, 20, 30)});
  EXPECT_EQ(Field(dlg, 1000), 10);
}

TEST(SelectColorDialog, PlaneAndSliderPicksOnTheValuePlane) {
  ColorSite s("selpick");
  HWND dlg = OpenSelColorWindow(s.data, s.host.mainWnd, s.owner, RGB(128, 0, 0));
  ASSERT_TRUE(dlg);
  HWND plane = GetDlgItem(dlg, 1015);
  RECT r;
  GetClientRect(plane, &r);
  Click(plane, r.right / 2, r.bottom / 2);
  ASSERT_EQ(SelChosen(s.owner).size(), 1u);
  // the value stays 128; hue and saturation come from the point
  const int hue = (r.right / 2) * 359 / (r.right - 1), sat = (r.bottom - r.bottom / 2 - 1) * 100 / (r.bottom - 1);
  EXPECT_EQ(Field(dlg, 1006), hue);
  EXPECT_EQ(Field(dlg, 1010), sat);
  EXPECT_EQ(Field(dlg, 1008), 128);
  int red, green, blue;
  dlgkit::DialogHsvToRgb(hue, sat, 128, red, green, blue);
  EXPECT_EQ(SelChosen(s.owner)[0], RGB(red, green, blue));
  // the slider's position goes into the value field
  SendMessageA(dlg, WM_VSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 200), reinterpret_cast<LPARAM>(GetDlgItem(dlg, 1013)));
  EXPECT_EQ(Field(dlg, 1008), 200);
  int h = 0, sv = 0, v = 0;
  const COLORREF last = SelChosen(s.owner).back();
  dlgkit::RgbToHsv(GetRValue(last), GetGValue(last), GetBValue(last), h, sv, v);
  EXPECT_EQ(v, 200);
}

TEST(SelectColorDialog, PaletteModeKindsAndTheCustomFile) {
  ColorSite s("selpal");
  const std::string custom = dlgkit::LibraryFolder() + "custom.pal";
  std::filesystem::remove(custom);
  // a 24-bit image of 40 colours for "From image"
  WA *image = new WA(16, 8, 5, nullptr, true);
  {
    WAPIX pix(image, 1);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 8; ++x) pix.SetPixel(x, y, WORD(30 * x), WORD(50 * y), WORD(7 * x + y));
  }
  s.host.SetImage(image);
  s.host.doc.wa[4] = image;
  image->AddRef();
  HWND dlg = OpenSelColorWindow(s.data, s.host.mainWnd, s.owner, RGB(100, 160, 210));
  ASSERT_TRUE(dlg);
  SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(1018, BN_CLICKED), 0);
  EXPECT_EQ(Text(GetDlgItem(dlg, 1020)), "&Palette:");
  EXPECT_EQ(Text(GetDlgItem(dlg, 1018)), "&Picker");
  EXPECT_EQ(ComboText(dlg), "Standard");
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, 1000)));
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, 1017)));
  // the standard entry nearest (100, 160, 210) is (102, 153, 204)
  EXPECT_EQ(Field(dlg, 1000), 102);
  EXPECT_EQ(Field(dlg, 1002), 153);
  EXPECT_EQ(Field(dlg, 1004), 204);
  // a click on the plane's first cell takes entry 0 (black); the slider takes entries too
  Log().clear();
  HWND plane = GetDlgItem(dlg, 1015);
  Click(plane, 1, 1);
  EXPECT_EQ(SelChosen(s.owner), std::vector<COLORREF>{RGB(0, 0, 0)});
  SendMessageA(dlg, WM_VSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 215), reinterpret_cast<LPARAM>(GetDlgItem(dlg, 1013)));
  EXPECT_EQ(SelChosen(s.owner).back(), RGB(255, 255, 255));
  // "From image" on a 24-bit picture: 256 entries, a 16 x 16 grid
  SendDlgItemMessageA(dlg, 1012, CB_SETCURSEL, 2, 0);
  SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(1012, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(dlg, 1012)));
  EXPECT_EQ(SendDlgItemMessageA(dlg, 1013, TBM_GETRANGEMAX, 0, 0), 255);
  RECT r;
  GetClientRect(plane, &r);
  Log().clear();
  Click(plane, r.right * 15 / 16 + 1, r.bottom / 32);  // the last cell of the first row: entry 15
  EXPECT_EQ(SendDlgItemMessageA(dlg, 1013, TBM_GETPOS, 0, 0), 15);
  // "Custom" without a file: the standard palette, "Ch&ange..." shown
  SendDlgItemMessageA(dlg, 1012, CB_SETCURSEL, 3, 0);
  SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(1012, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(dlg, 1012)));
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(dlg, 1016)));
  EXPECT_EQ(SendDlgItemMessageA(dlg, 1013, TBM_GETRANGEMAX, 0, 0), 215);
  // a palette from the editor is taken and written to "custom.pal"
  PALETTEENTRY e[3] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}};
  PALEDITINFO info = {3, e, 0, 3};
  EXPECT_EQ(SendMessageA(dlg, PALEDIT_PALETTE, 0, reinterpret_cast<LPARAM>(&info)), 1);
  EXPECT_EQ(SendDlgItemMessageA(dlg, 1013, TBM_GETRANGEMAX, 0, 0), 2);
  EXPECT_EQ(std::filesystem::file_size(custom), 4u + 12u);
  CloseSelColorWindow(s.data);
  EXPECT_FALSE(IsWindow(dlg));
  EXPECT_EQ(s.Profile("INTERFACE/SELCOLORPALMODE"), 1);
  EXPECT_EQ(s.Profile("INTERFACE/SELCOLORCUSTMODE"), 3);
  // the next opening comes back to the custom palette from the file, read by python's view
  ASSERT_EQ(Python("import struct\n"
                   "b=open('" + custom + "','rb').read()\n"
                   "assert struct.unpack('<HH',b[:4])==(768,3), b[:4]\n"
                   "assert list(b[4:])==[1,2,3,0,4,5,6,0,7,8,9,0]\n"),
            0);
  dlg = OpenSelColorWindow(s.data, s.host.mainWnd, s.owner, RGB(5, 5, 5));
  ASSERT_TRUE(dlg);
  EXPECT_EQ(ComboText(dlg), "Custom");
  EXPECT_EQ(Field(dlg, 1000), 4);  // the nearest of the three
  CloseSelColorWindow(s.data);
  std::filesystem::remove(custom);
  image->Release();
}

TEST(SelectColorWindow, OpenCountsKindsAndVisibility) {
  ColorSite s("selcount");
  EXPECT_EQ(ShowSelColorWindow(s.data, s.owner, 0), nullptr);
  HWND a = OpenSelColorWindow(s.data, s.host.mainWnd, s.owner, RGB(1, 2, 3));
  HWND other = MakeRecorder();
  HWND b = OpenSelColorWindow(s.data, s.host.mainWnd, other, RGB(4, 5, 6));
  EXPECT_EQ(a, b);
  EXPECT_EQ(s.data->selColorOpen, 2u);
  EXPECT_TRUE(s.data->selColorHook);
  EXPECT_EQ(Field(a, 1004), 6);  // re-targeted
  // "&Close" hides; the window stays open and Show brings it back
  SendMessageA(a, WM_COMMAND, MAKEWPARAM(1021, BN_CLICKED), 0);
  Pump();
  EXPECT_FALSE(IsWindowVisible(a));
  EXPECT_EQ(IsSelColorWindowVisible(s.data), 0);
  EXPECT_EQ(IsSelColorWindowOpened(s.data), 1);
  EXPECT_EQ(ShowSelColorWindow(s.data, s.owner, RGB(7, 8, 9)), a);
  EXPECT_EQ(IsSelColorWindowVisible(s.data), 1);
  EXPECT_EQ(Field(a, 1000), 7);
  CloseSelColorWindow(s.data);
  EXPECT_TRUE(IsWindow(a));
  CloseSelColorWindow(s.data);
  EXPECT_FALSE(IsWindow(a));
  EXPECT_EQ(s.data->selColorHook, nullptr);
  EXPECT_EQ(s.data->selColorWnd, nullptr);
  CloseSelColorWindow(s.data);  // nothing open: nothing happens
  EXPECT_EQ(s.data->selColorOpen, 0u);
  // a dialog that cannot be made counts nothing and hooks nothing (kinds 0 and 1)
  HINSTANCE lib = GetModuleHandleA("libdlgkit.so");
  UnregisterNCDialogClass(lib);
  for (const char *kind : {"0", "1"}) {
    s.host.profile["INTERFACE/USELVSELCOLOR"] = kind;
    EXPECT_EQ(OpenSelColorWindow(s.data, s.host.mainWnd, s.owner, 0), nullptr) << kind;
    EXPECT_EQ(IsSelColorWindowOpened(s.data), 0) << kind;
    EXPECT_EQ(s.data->selColorHook, nullptr) << kind;
  }
  EXPECT_TRUE(RegisterNCDialogClass(lib));
  // an unknown kind makes nothing
  s.host.profile["INTERFACE/USELVSELCOLOR"] = "3";
  EXPECT_EQ(OpenSelColorWindow(s.data, s.host.mainWnd, s.owner, 0), nullptr);
  EXPECT_EQ(IsSelColorWindowOpened(s.data), 0);
  DestroyWindow(other);
}

TEST(SelectColorWindow, GammaAndProfilesReachTheApplication) {
  ColorSite s("selgamma");
  const std::string longPath(300, 'p');
  SetupICMSelColorWindow(s.data, longPath.c_str(), nullptr, 1, 2);
  SetSelColorWindowGamma(s.data, 90, 100, 110);
  const dlgkit::DisplaySettings d = dlgkit::AppDisplaySettings();
  EXPECT_EQ(std::string(d.profile1), longPath.substr(0, 259));
  EXPECT_EQ(std::string(d.profile2), "");
  EXPECT_EQ(d.param1, 1);
  EXPECT_EQ(d.param2, 2);
  EXPECT_TRUE(d.gamma == ZK_MG(90, 100, 110));
  SetupICMSelColorWindow(s.data, nullptr, nullptr, 4, 4);
  SetSelColorWindowGamma(s.data, 100, 100, 100);
}

TEST(SelectColorDialog, SettingsOutOfRangeAreClamped) {
  struct Case {
    const char *palMode, *picMode, *custMode;
    const char *combo;
  } cases[] = {{"0", "9", "0", "Saturation"}, {"0", "-4", "0", "Red"}, {"7", "4", "12", "Custom"},
               {"1", "4", "-1", "Standard"}};
  for (const Case &c : cases) {
    ColorSite s("selclamp");
    s.host.profile["INTERFACE/SELCOLORPALMODE"] = c.palMode;
    s.host.profile["INTERFACE/SELCOLORPICMODE"] = c.picMode;
    s.host.profile["INTERFACE/SELCOLORCUSTMODE"] = c.custMode;
    HWND dlg = OpenSelColorWindow(s.data, s.host.mainWnd, s.owner, RGB(1, 2, 3));
    ASSERT_TRUE(dlg);
    EXPECT_EQ(ComboText(dlg), c.combo) << c.palMode << " " << c.picMode << " " << c.custMode;
  }
}
