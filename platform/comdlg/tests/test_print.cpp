// Page setup with the program's template 129 and its set-up and paint hooks, the printer
// dialog opened from it, and the defaults of the memory printer.
#include "comdlg_test_util.h"

#include <cstring>
#include <vector>

namespace {

// Messages in the order PaintHook got them. Every test with that hook adds to the list, so a test
// that reads it clears it first.
std::vector<UINT> g_paint;
LPARAM g_setupParam = 0;
RECT g_textRect{};
bool g_suppressText = true;

// Keeps the parameter of WM_INITDIALOG for the test to compare, and returns 0 so that the dialog
// goes on with its own handling.
UINT_PTR CALLBACK SetupHook(HWND, UINT msg, WPARAM, LPARAM lp) {
  if (msg == WM_INITDIALOG) g_setupParam = lp;
  return 0;
}
// Suppresses only the sample text of the page picture.
UINT_PTR CALLBACK PaintHook(HWND, UINT msg, WPARAM, LPARAM lp) {
  g_paint.push_back(msg);
  // Only read as a rectangle after the message is checked: with WM_PSD_PAGESETUPDLG, for one, the
  // parameter points to the PAGESETUPDLG structure.
  if (msg == WM_PSD_GREEKTEXTRECT) g_textRect = *reinterpret_cast<RECT *>(lp);
  // A nonzero answer tells the dialog not to draw that part; all other parts get 0 and are drawn
  // as usual.
  return msg == WM_PSD_GREEKTEXTRECT && g_suppressText;
}

// Whether the sample text's place shows grey text lines.
bool GreyInTextRect(HWND dlg) {
  // Painting that is still due happens now, so the pixels and g_textRect are up to date before
  // they are read.
  UpdateWindow(dlg);
  POINT o{0, 0};
  ClientToScreen(dlg, &o);
  RECT w;
  GetWindowRect(dlg, &w);
  // The rectangle is in client coordinates, while the surface is counted from the window's corner,
  // so the frame and caption are added. With a client origin 3 pixels right of the corner, a
  // rectangle from 40 to 80 is searched in column 63.
  int x = (g_textRect.left + g_textRect.right) / 2 + o.x - w.left;
  for (int y = g_textRect.top + 1; y < g_textRect.bottom - 1; ++y)  // inside the margin frame
    if (LvGetWindowSurfacePixel(dlg, x, y + o.y - w.top) == RGB(128, 128, 128)) return true;
  return false;
}

class PagePaint : public cdt::Suite {};

TEST_F(PagePaint, TheHookSuppressesOnlyTheSampleText) {
  for (bool suppress : {true, false}) {
    g_suppressText = suppress;
    // Starts as the opposite of what is expected, so the check fails if the script's look never
    // runs.
    bool grey = !suppress;
    // The script is set up before the call because PageSetupDlgA returns only once the dialog is
    // closed; the steps run while it is open.
    dlgscript::Script user({dlgscript::Look([&](HWND d) { grey = GreyInTextRect(d); }), dlgscript::Ok()});
    PAGESETUPDLGA psd{};
    psd.lStructSize = sizeof psd;
    psd.hwndOwner = owner_;
    psd.Flags = PSD_INHUNDREDTHSOFMILLIMETERS | PSD_ENABLEPAGEPAINTHOOK;
    psd.lpfnPagePaintHook = PaintHook;
    ASSERT_TRUE(PageSetupDlgA(&psd));
    EXPECT_EQ(grey, !suppress);
    // The dialog allocated both blocks and the caller owns them. Each round starts with an empty
    // structure and so gets new ones.
    GlobalFree(psd.hDevMode);
    GlobalFree(psd.hDevNames);
  }
  // The flag is shared with the other tests that use PaintHook, which count on the text being
  // suppressed.
  g_suppressText = true;
}

class PageSetup : public cdt::Suite {};

TEST_F(PageSetup, Template129MarginsOrientationAndHooks) {
  g_paint.clear();
  g_setupParam = 0;
  // Steps run in order across both dialogs: the first OK closes the printer set-up, the second the
  // page set-up beneath it.
  dlgscript::Script user({
      dlgscript::Look([](HWND d) { EXPECT_EQ(dlgscript::Text(d, 1155), "25.4"); }),
      dlgscript::Click(1057),  // landscape
      // the program writes the hidden margin fields, and the picture follows
      dlgscript::Look([](HWND d) { SetDlgItemTextA(d, 1155, "12.50"); }),
      dlgscript::Click(1026),  // "Printer..." opens the printer set-up
      dlgscript::Look([](HWND d) {
        char title[64];
        GetWindowTextA(d, title, sizeof title);
        EXPECT_STREQ(title, "Print Setup");
      }),
      dlgscript::Ok(),
      dlgscript::Ok(),
  });
  PAGESETUPDLGA psd{};
  psd.lStructSize = sizeof psd;
  psd.hwndOwner = owner_;
  // PSD_MARGINS makes the dialog start from rtMargin. In hundredths of a millimetre 2540 is the
  // "25.4" the script sees first.
  psd.Flags = PSD_INHUNDREDTHSOFMILLIMETERS | PSD_MARGINS | PSD_ENABLEPAGESETUPTEMPLATE | PSD_ENABLEPAGESETUPHOOK |
              PSD_ENABLEPAGEPAINTHOOK | PSD_NONETWORKBUTTON;
  psd.rtMargin = {2540, 2540, 2540, 2540};
  psd.hInstance = GetModuleHandleA(nullptr);
  psd.lpPageSetupTemplateName = MAKEINTRESOURCE(129);
  psd.lpfnPageSetupHook = SetupHook;
  psd.lpfnPagePaintHook = PaintHook;
  ASSERT_TRUE(PageSetupDlgA(&psd));
  EXPECT_EQ(user.Left(), 0u);
  // The hook gets the caller's own structure, not a copy.
  EXPECT_EQ(g_setupParam, reinterpret_cast<LPARAM>(&psd));
  // The "12.50" written by the script is 1250 hundredths of a millimetre; the top margin was left
  // alone and keeps its 2540.
  EXPECT_EQ(psd.rtMargin.left, 1250);
  EXPECT_EQ(psd.rtMargin.top, 2540);
  EXPECT_EQ(psd.ptPaperSize.x, 29700);  // A4 across
  EXPECT_EQ(psd.ptPaperSize.y, 21000);
  ASSERT_NE(psd.hDevMode, nullptr);
  ASSERT_NE(psd.hDevNames, nullptr);
  auto *dm = static_cast<DEVMODEA *>(GlobalLock(psd.hDevMode));
  EXPECT_EQ(dm->dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(dm->dmPaperSize, DMPAPER_A4);
  EXPECT_EQ(dm->dmSize, sizeof(DEVMODEA));
  GlobalUnlock(psd.hDevMode);
  // the paint hook heard the page set-up, then each part; the sample text was suppressed
  ASSERT_FALSE(g_paint.empty());
  EXPECT_EQ(g_paint.front(), static_cast<UINT>(WM_PSD_PAGESETUPDLG));
  bool greek = false;
  // Only the first message has a fixed place in the list; the sample text may come anywhere after
  // it.
  for (UINT m : g_paint) greek |= m == WM_PSD_GREEKTEXTRECT;
  EXPECT_TRUE(greek);
  GlobalFree(psd.hDevMode);
  GlobalFree(psd.hDevNames);
}

// A refused OK shows one message and leaves the dialog open for the correction: 150 + 10 mm fits
// on the 210 mm, so the second OK closes it.
TEST_F(PageSetup, OverlappingMarginsAreRefused) {
  dlgscript::Script user({
      dlgscript::Type(1155, "150"),
      dlgscript::Type(1157, "150"),
      dlgscript::Ok(),  // 300 mm of margins on 210 mm of paper
      dlgscript::Type(1157, "10"),
      dlgscript::Ok(),
  });
  PAGESETUPDLGA psd{};
  psd.lStructSize = sizeof psd;
  psd.hwndOwner = owner_;
  psd.Flags = PSD_INHUNDREDTHSOFMILLIMETERS;
  ASSERT_TRUE(PageSetupDlgA(&psd));
  EXPECT_EQ(user.Left(), 0u);
  EXPECT_EQ(LvGetMessageBoxCount(), 1);
  EXPECT_EQ(psd.rtMargin.left, 15000);
  EXPECT_EQ(psd.rtMargin.right, 1000);
  GlobalFree(psd.hDevMode);
  GlobalFree(psd.hDevNames);
}

// PD_RETURNDEFAULT fills the structure without showing a dialog, so neither a script nor an owner
// window is needed.
TEST(PrintDialog, ReturnDefaultGivesTheMemoryPrinter) {
  PRINTDLGA pd{};
  pd.lStructSize = sizeof pd;
  pd.Flags = PD_RETURNDEFAULT | PD_RETURNDC;
  ASSERT_TRUE(PrintDlgA(&pd));
  ASSERT_NE(pd.hDevNames, nullptr);
  auto *dn = static_cast<DEVNAMES *>(GlobalLock(pd.hDevNames));
  // DEVNAMES holds offsets from its own start, not pointers, so the name is found by adding the
  // offset to the locked address.
  EXPECT_STREQ(reinterpret_cast<char *>(dn) + dn->wDeviceOffset, LvDefaultPrinterName());
  EXPECT_EQ(dn->wDefault, DN_DEFAULTPRN);
  GlobalUnlock(pd.hDevNames);
  // At least, not exactly: a printer driver may keep data of its own behind the structure.
  ASSERT_GE(GlobalSize(pd.hDevMode), sizeof(DEVMODEA));
  ASSERT_NE(pd.hDC, nullptr);
  EXPECT_EQ(GetDeviceCaps(pd.hDC, TECHNOLOGY), DT_RASPRINTER);
  // PD_RETURNDC hands the device context over to the caller, who deletes it.
  DeleteDC(pd.hDC);
  // a second default into handles already given is refused
  EXPECT_FALSE(PrintDlgA(&pd));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(PDERR_RETDEFFAILURE));
  GlobalFree(pd.hDevMode);
  GlobalFree(pd.hDevNames);
}

class PrintRange : public cdt::Suite {};

TEST_F(PrintRange, PagesOutsideTheRangeAreRefused) {
  // Choosing the page range and asking for 2 to 9 is refused, as the last page is 5; 2 to 3
  // passes. The single message box shows that only the first OK was turned down.
  dlgscript::Script user({
      dlgscript::Click(1058),
      dlgscript::Type(1152, "2"),
      dlgscript::Type(1153, "9"),
      dlgscript::Ok(),  // beyond the last page
      dlgscript::Type(1153, "3"),
      dlgscript::Type(1154, "2"),
      dlgscript::Ok(),
  });
  PRINTDLGA pd{};
  pd.lStructSize = sizeof pd;
  pd.hwndOwner = owner_;
  pd.nMinPage = 1;
  pd.nMaxPage = 5;
  pd.nFromPage = 1;
  pd.nToPage = 5;
  pd.nCopies = 1;
  ASSERT_TRUE(PrintDlgA(&pd));
  EXPECT_EQ(user.Left(), 0u);
  EXPECT_EQ(LvGetMessageBoxCount(), 1);
  // Flags started at 0, so this bit was set by the dialog from the user's choice.
  EXPECT_TRUE(pd.Flags & PD_PAGENUMS);
  EXPECT_EQ(pd.nFromPage, 2);
  EXPECT_EQ(pd.nToPage, 3);
  EXPECT_EQ(pd.nCopies, 2);
  GlobalFree(pd.hDevMode);
  GlobalFree(pd.hDevNames);
}

}  // namespace
