// The application's printer: the default printer's device mode and names from the spooler,
// a chosen printer, DCs of either.
#include <windows.h>
#include <win/afxwin.h>
#include <win/commdlg.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Registers a test printer with the spooler, then checks that the application reports it as the
// default, makes a DC from it and follows a chosen device mode instead. The steps share that
// printer and the application's current selection, so their order matters: add, clear the
// selection, read the defaults, select the landscape copy, then clear and remove.
extern CWinApp theTestApp;

namespace {

using AddFn = BOOL (*)(LPCSTR, int, LPCSTR, int, int, BOOL);
using RemoveFn = BOOL (*)(LPCSTR);

// Each offset counts from the start of the block, so adding it to the block's address finds the
// name. The name is copied before the unlock, after which the pointer must not be used.
std::string DevName(HGLOBAL h, int which) {
  auto *dn = static_cast<DEVNAMES *>(GlobalLock(h));
  WORD off = which == 0 ? dn->wDriverOffset : which == 1 ? dn->wDeviceOffset : dn->wOutputOffset;
  std::string s = reinterpret_cast<char *>(dn) + off;
  GlobalUnlock(h);
  return s;
}

TEST(Printer, DefaultsChosenPrinterAndDCs) {
  HMODULE spool = LoadLibraryA("winspool.drv");
  if (!spool) GTEST_SKIP() << "the spooler is not built";
  auto add = LvProc<AddFn>(GetProcAddress(spool, "LvAddTestPrinter"));
  auto remove = LvProc<RemoveFn>(GetProcAddress(spool, "LvRemoveTestPrinter"));
  ASSERT_TRUE(add && remove);
  ASSERT_TRUE(add("FwRec", 1, nullptr, 60, 500, TRUE));
  theTestApp.SelectPrinter(nullptr, nullptr, TRUE);

  PRINTDLGA pd{};
  ASSERT_TRUE(theTestApp.GetPrinterDeviceDefaults(&pd));
  EXPECT_EQ(DevName(pd.hDevNames, 0), "winspool");
  EXPECT_EQ(DevName(pd.hDevNames, 1), "FwRec");
  EXPECT_EQ(DevName(pd.hDevNames, 2), "LVREC:");
  ASSERT_NE(pd.hDevMode, nullptr);
  auto *dm = static_cast<DEVMODEA *>(GlobalLock(pd.hDevMode));
  EXPECT_STREQ(reinterpret_cast<char *>(dm->dmDeviceName), "FwRec");
  EXPECT_EQ(dm->dmPrintQuality, 60);
  // the chosen printer: the same one in landscape
  HGLOBAL mode = GlobalAlloc(GMEM_MOVEABLE, sizeof(DEVMODEA));
  auto *land = static_cast<DEVMODEA *>(GlobalLock(mode));
  *land = *dm;
  // Only the orientation differs from the default mode, so the swapped proportions below come from
  // it alone.
  land->dmOrientation = DMORIENT_LANDSCAPE;
  GlobalUnlock(mode);
  GlobalUnlock(pd.hDevMode);

  CDC portrait;
  ASSERT_TRUE(theTestApp.CreatePrinterDC(portrait));
  EXPECT_EQ(portrait.GetDeviceCaps(LOGPIXELSX), 60);
  EXPECT_LT(portrait.GetDeviceCaps(HORZRES), portrait.GetDeviceCaps(VERTRES));
  ::DeleteDC(portrait.Detach());

  HGLOBAL names = pd.hDevNames;
  theTestApp.SelectPrinter(names, mode, TRUE);
  CDC landscape;
  ASSERT_TRUE(theTestApp.CreatePrinterDC(landscape));
  EXPECT_GT(landscape.GetDeviceCaps(HORZRES), landscape.GetDeviceCaps(VERTRES));
  ::DeleteDC(landscape.Detach());

  // a damaged names block gives no DC
  HGLOBAL bad = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DEVNAMES) + 2);
  // The block has 10 bytes, 8 of them the four offsets, so 60000 points far outside it.
  static_cast<DEVNAMES *>(GlobalLock(bad))->wDeviceOffset = 60000;
  GlobalUnlock(bad);
  EXPECT_EQ(AfxCreateDC(bad, nullptr), nullptr);
  GlobalFree(bad);

  // Clears the selection before the printer it names is removed.
  theTestApp.SelectPrinter(nullptr, nullptr, TRUE);
  remove("FwRec");
  // no default printer left: the spooler answers none (unless CUPS has one)
}

}  // namespace
