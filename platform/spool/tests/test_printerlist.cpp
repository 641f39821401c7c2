// The spooler's printer list and the standard printer dialogs over it: the test printers,
// the PDF printer, the default chosen first, and the printer the user picks reaching the
// device names, device mode and DC the dialog hands back.
#include <windows.h>
#include <win/winspool.h>

#include <dlgscript.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Listed {
  std::string name, port;
  DWORD attributes;
};

std::vector<Listed> List(DWORD flags) {
  DWORD needed = 0, count = 0;
  EXPECT_FALSE(EnumPrintersA(flags, nullptr, 5, nullptr, 0, &needed, &count));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::vector<BYTE> buffer(needed);
  EXPECT_TRUE(EnumPrintersA(flags, nullptr, 5, buffer.data(), needed, &needed, &count));
  std::vector<Listed> out;
  auto *info = reinterpret_cast<PRINTER_INFO_5A *>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    // the texts lie inside the caller's buffer
    for (const char *t : {info[i].pPrinterName, info[i].pPortName})
      EXPECT_TRUE(reinterpret_cast<const BYTE *>(t) >= buffer.data() &&
                  reinterpret_cast<const BYTE *>(t) < buffer.data() + buffer.size());
    out.push_back({info[i].pPrinterName, info[i].pPortName, info[i].Attributes});
  }
  return out;
}

const Listed *Find(const std::vector<Listed> &list, const char *name) {
  for (const Listed &l : list)
    if (l.name == name) return &l;
  return nullptr;
}

std::string DevNamesPart(HGLOBAL h, int part) {
  auto *dn = static_cast<DEVNAMES *>(GlobalLock(h));
  const WORD off = part == 0 ? dn->wDriverOffset : part == 1 ? dn->wDeviceOffset : dn->wOutputOffset;
  std::string s = reinterpret_cast<char *>(dn) + off;
  GlobalUnlock(h);
  return s;
}

struct PrinterChoice : ::testing::Test {
  HWND owner = nullptr;
  void SetUp() override {
    ASSERT_TRUE(LvAddTestPrinter("Desk", LV_PRINTER_RECORDING, nullptr, 50, 400, TRUE));
    ASSERT_TRUE(LvAddTestPrinter("Proofs", LV_PRINTER_RECORDING, nullptr, 60, 0, FALSE));
    owner = dlgscript::MakeOwner();
  }
  void TearDown() override {
    DestroyWindow(owner);
    LvRemoveTestPrinter("Desk");
    LvRemoveTestPrinter("Proofs");
  }
  // The printer list's texts as the dialog shows them, and the chosen one.
  static void ReadCombo(HWND dlg, std::vector<std::string> *items, std::string *chosen) {
    HWND combo = dlgscript::Item(dlg, 1139);
    int n = int(SendMessageA(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      char t[64] = "";
      SendMessageA(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(t));
      items->push_back(t);
    }
    char t[64] = "";
    int cur = int(SendMessageA(combo, CB_GETCURSEL, 0, 0));
    if (cur >= 0) SendMessageA(combo, CB_GETLBTEXT, cur, reinterpret_cast<LPARAM>(t));
    *chosen = t;
  }
};

TEST_F(PrinterChoice, TheListHoldsTheTestPrintersAndThePdfPrinterWithTheDefaultMarked) {
  std::vector<Listed> list = List(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS);
  const Listed *desk = Find(list, "Desk"), *pdf = Find(list, LV_PDF_PRINTER), *proofs = Find(list, "Proofs");
  ASSERT_TRUE(desk && pdf && proofs);
  EXPECT_EQ(pdf->port, "FILE:");
  EXPECT_EQ(desk->port, "LVREC:");
  EXPECT_TRUE(desk->attributes & PRINTER_ATTRIBUTE_DEFAULT);
  EXPECT_FALSE(pdf->attributes & PRINTER_ATTRIBUTE_DEFAULT);
  EXPECT_FALSE(proofs->attributes & PRINTER_ATTRIBUTE_DEFAULT);
  // without a test default the PDF printer is the default unless a scheduler names one
  LvRemoveTestPrinter("Desk");
  char def[256] = "";
  DWORD size = sizeof def;
  ASSERT_TRUE(GetDefaultPrinterA(def, &size));
  list = List(PRINTER_ENUM_LOCAL);
  ASSERT_TRUE(Find(list, def));
  EXPECT_TRUE(Find(list, def)->attributes & PRINTER_ATTRIBUTE_DEFAULT);
  EXPECT_EQ(Find(list, "Desk"), nullptr);
  // a level the spooler does not give, and a buffer one byte short
  DWORD needed = 0, count = 0;
  EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
  EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 5, nullptr, 0, &needed, &count);
  std::vector<BYTE> shortBuffer(needed - 1);
  EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 5, shortBuffer.data(), needed - 1, &needed, &count));
  EXPECT_EQ(count, 0u);
}

// The dialog opens on the default printer; the user picks the PDF printer and its names,
// mode and DC come back, with the copies typed kept.
TEST_F(PrinterChoice, PrintDialogListsThePrintersAndHandsBackTheOneChosen) {
  std::vector<std::string> items;
  std::string first;
  int pdfIndex = -1;
  dlgscript::Script user({
      dlgscript::Look([&](HWND d) {
        ReadCombo(d, &items, &first);
        for (size_t i = 0; i < items.size(); ++i)
          if (items[i] == LV_PDF_PRINTER) pdfIndex = int(i);
      }),
      dlgscript::Type(1154, "3"),
      [&](HWND d) { dlgscript::Choose(1139, pdfIndex < 0 ? 0 : pdfIndex)(d); },
      dlgscript::Ok(),
  });
  PRINTDLGA pd{};
  pd.lStructSize = sizeof pd;
  pd.hwndOwner = owner;
  pd.Flags = PD_RETURNDC | PD_USEDEVMODECOPIES | PD_NOSELECTION | PD_NOPAGENUMS;
  pd.nCopies = 1;
  ASSERT_TRUE(PrintDlgA(&pd));
  EXPECT_EQ(user.Left(), 0u);
  EXPECT_EQ(first, "Desk");
  EXPECT_NE(std::find(items.begin(), items.end(), "Proofs"), items.end());
  ASSERT_GE(pdfIndex, 0);
  EXPECT_EQ(DevNamesPart(pd.hDevNames, 0), "winspool");
  EXPECT_EQ(DevNamesPart(pd.hDevNames, 1), LV_PDF_PRINTER);
  EXPECT_EQ(DevNamesPart(pd.hDevNames, 2), "FILE:");
  auto *dm = static_cast<DEVMODEA *>(GlobalLock(pd.hDevMode));
  EXPECT_STREQ(reinterpret_cast<char *>(dm->dmDeviceName), LV_PDF_PRINTER);
  EXPECT_EQ(dm->dmCopies, 3);
  GlobalUnlock(pd.hDevMode);
  // the DC is the PDF printer's: no unprintable border, where "Desk" has 4 mm
  ASSERT_NE(pd.hDC, nullptr);
  EXPECT_EQ(GetDeviceCaps(pd.hDC, PHYSICALOFFSETX), 0);
  EXPECT_EQ(GetDeviceCaps(pd.hDC, LOGPIXELSX), 300);
  DeleteDC(pd.hDC);

  // opened again on those names, the dialog starts on the printer they name and keeps it
  std::string again;
  dlgscript::Script user2({dlgscript::Look([&](HWND d) {
                             std::vector<std::string> ignored;
                             ReadCombo(d, &ignored, &again);
                           }),
                           dlgscript::Ok()});
  pd.Flags = PD_PRINTSETUP;
  ASSERT_TRUE(PrintDlgA(&pd));
  EXPECT_EQ(again, LV_PDF_PRINTER);
  EXPECT_EQ(DevNamesPart(pd.hDevNames, 1), LV_PDF_PRINTER);
  GlobalFree(pd.hDevMode);
  GlobalFree(pd.hDevNames);
}

// The default printer, and the printer a caller's names choose, as each entry point hands
// it back without a dialog (page setup keeps the caller's printer).
TEST_F(PrinterChoice, DefaultsAndTheCallersPrinterWithoutADialog) {
  PRINTDLGA pd{};
  pd.lStructSize = sizeof pd;
  pd.Flags = PD_RETURNDEFAULT | PD_RETURNIC;
  ASSERT_TRUE(PrintDlgA(&pd));
  EXPECT_EQ(DevNamesPart(pd.hDevNames, 1), "Desk");
  EXPECT_EQ(DevNamesPart(pd.hDevNames, 2), "LVREC:");
  EXPECT_STREQ(LvDefaultPrinterName(), "Desk");
  ASSERT_NE(pd.hDC, nullptr);
  EXPECT_EQ(GetDeviceCaps(pd.hDC, LOGPIXELSX), 50);
  DeleteDC(pd.hDC);
  GlobalFree(pd.hDevMode);
  GlobalFree(pd.hDevNames);

  // page setup on names of "Proofs" keeps "Proofs" (its A5 paper too)
  PRINTDLGA proofs{};
  proofs.lStructSize = sizeof proofs;
  proofs.Flags = PD_RETURNDEFAULT;
  ASSERT_TRUE(PrintDlgA(&proofs));
  GlobalFree(proofs.hDevNames);
  proofs.hDevNames = nullptr;
  {
    // names of another printer: a block the framework would have made
    const char text[] = "winspool\0Proofs\0LVREC:";
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DEVNAMES) + sizeof text);
    auto *dn = static_cast<DEVNAMES *>(GlobalLock(h));
    std::memcpy(reinterpret_cast<char *>(dn) + sizeof(DEVNAMES), text, sizeof text);
    dn->wDriverOffset = sizeof(DEVNAMES);
    dn->wDeviceOffset = sizeof(DEVNAMES) + 9;
    dn->wOutputOffset = sizeof(DEVNAMES) + 16;
    GlobalUnlock(h);
    proofs.hDevNames = h;
  }
  auto *dm = static_cast<DEVMODEA *>(GlobalLock(proofs.hDevMode));
  dm->dmPaperSize = DMPAPER_A5;
  GlobalUnlock(proofs.hDevMode);
  dlgscript::Script user({dlgscript::Ok()});
  PAGESETUPDLGA psd{};
  psd.lStructSize = sizeof psd;
  psd.hwndOwner = owner;
  psd.Flags = PSD_INHUNDREDTHSOFMILLIMETERS;
  psd.hDevMode = proofs.hDevMode;
  psd.hDevNames = proofs.hDevNames;
  ASSERT_TRUE(PageSetupDlgA(&psd));
  EXPECT_EQ(DevNamesPart(psd.hDevNames, 1), "Proofs");
  EXPECT_EQ(psd.ptPaperSize.x, 14800);
  dm = static_cast<DEVMODEA *>(GlobalLock(psd.hDevMode));
  EXPECT_STREQ(reinterpret_cast<char *>(dm->dmDeviceName), "Proofs");
  EXPECT_EQ(dm->dmPrintQuality, 60);
  GlobalUnlock(psd.hDevMode);
  GlobalFree(psd.hDevMode);
  GlobalFree(psd.hDevNames);
}

// Device names of a printer, as the framework would make them.
HGLOBAL NamesOf(const std::string &device, const std::string &port) {
  const std::string text = std::string("winspool") + '\0' + device + '\0' + port + '\0';
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DEVNAMES) + text.size());
  auto *dn = static_cast<DEVNAMES *>(GlobalLock(h));
  std::memcpy(reinterpret_cast<char *>(dn) + sizeof(DEVNAMES), text.data(), text.size());
  dn->wDriverOffset = sizeof(DEVNAMES);
  dn->wDeviceOffset = WORD(sizeof(DEVNAMES) + 9);
  dn->wOutputOffset = WORD(sizeof(DEVNAMES) + 10 + device.size());
  GlobalUnlock(h);
  return h;
}

// The page setup's size list is the printer's own papers, and the one picked comes back with
// its size.
TEST_F(PrinterChoice, PageSetupListsThePrintersPapers) {
  struct Case {
    const char *printer, *port, *paper;
    std::vector<std::string> listed;  // names the list must hold, in this order
    LONG width, height;               // hundredths of a millimetre
  } cases[] = {
      {"Desk", "LVREC:", "Postcard", {"A4", "Letter", "A5", "Postcard"}, 10000, 14800},
      {LV_PDF_PRINTER, "FILE:", "Tabloid", {"A3", "A4", "A5", "A6", "B4 (JIS)", "B5 (JIS)", "Letter", "Legal", "Tabloid"},
       27940, 43180},
      {LV_PDF_PRINTER, "FILE:", "B5 (JIS)", {}, 18200, 25700},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.printer) + " " + c.paper);
    std::vector<std::string> items;
    int index = -1;
    dlgscript::Script user({
        dlgscript::Look([&](HWND d) {
          HWND combo = dlgscript::Item(d, 1137);
          int n = int(SendMessageA(combo, CB_GETCOUNT, 0, 0));
          for (int i = 0; i < n; ++i) {
            char t[64] = "";
            SendMessageA(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(t));
            items.push_back(t);
            if (items.back() == c.paper) index = i;
          }
        }),
        [&](HWND d) { dlgscript::Choose(1137, std::max(index, 0))(d); },
        dlgscript::Ok(),
    });
    PAGESETUPDLGA psd{};
    psd.lStructSize = sizeof psd;
    psd.hwndOwner = owner;
    psd.Flags = PSD_INHUNDREDTHSOFMILLIMETERS;
    psd.hDevNames = NamesOf(c.printer, c.port);
    ASSERT_TRUE(PageSetupDlgA(&psd));
    EXPECT_EQ(user.Left(), 0u);
    ASSERT_GE(index, 0);
    if (!c.listed.empty()) {
      EXPECT_EQ(std::vector<std::string>(items.begin(), items.begin() + std::min(items.size(), c.listed.size())), c.listed);
    }
    EXPECT_EQ(psd.ptPaperSize.x, c.width);
    EXPECT_EQ(psd.ptPaperSize.y, c.height);
    // the printer measures its page from the paper chosen (device pixels at its resolution)
    auto *dm = static_cast<DEVMODEA *>(GlobalLock(psd.hDevMode));
    HDC ic = CreateICA("winspool", c.printer, nullptr, dm);
    GlobalUnlock(psd.hDevMode);
    ASSERT_NE(ic, nullptr);
    const int dpi = GetDeviceCaps(ic, LOGPIXELSX);
    EXPECT_NEAR(GetDeviceCaps(ic, PHYSICALWIDTH), c.width * dpi / 2540, 1);
    EXPECT_NEAR(GetDeviceCaps(ic, PHYSICALHEIGHT), c.height * dpi / 2540, 1);
    DeleteDC(ic);
    GlobalFree(psd.hDevMode);
    GlobalFree(psd.hDevNames);
  }
}

// "Properties" of the printer dialog opens the printer's own dialog on the device mode; what
// is chosen there comes back in the mode and the DC, and a cancelled one changes nothing.
TEST_F(PrinterChoice, PropertiesOfThePrinterDialogReachTheModeAndTheDc) {
  struct Case {
    const char *label;
    bool confirm;
    short orientation, dpi;
  } cases[] = {
      {"confirmed", true, DMORIENT_LANDSCAPE, 100},
      {"cancelled", false, DMORIENT_PORTRAIT, 50},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    std::string title;
    dlgscript::Script user({
        dlgscript::Click(1025),  // Properties
        dlgscript::Look([&](HWND d) {
          char t[128] = "";
          GetWindowTextA(d, t, sizeof t);
          title = t;
        }),
        [](HWND) { LvDriverKeyCombo(VK_MENU, 'L'); },  // Landscape (keys: a script that meets no such dialog goes on)
        dlgscript::Choose(1004, 1),  // the second resolution
        c.confirm ? dlgscript::Ok() : dlgscript::Cancel(),
        dlgscript::Ok(),
    });
    PRINTDLGA pd{};
    pd.lStructSize = sizeof pd;
    pd.hwndOwner = owner;
    pd.Flags = PD_RETURNDC | PD_NOSELECTION | PD_NOPAGENUMS;
    ASSERT_TRUE(PrintDlgA(&pd));
    EXPECT_EQ(user.Left(), 0u);
    EXPECT_EQ(title, "Desk Properties");
    auto *dm = static_cast<DEVMODEA *>(GlobalLock(pd.hDevMode));
    EXPECT_EQ(dm->dmOrientation, c.orientation);
    EXPECT_EQ(dm->dmPrintQuality, c.dpi);
    GlobalUnlock(pd.hDevMode);
    ASSERT_NE(pd.hDC, nullptr);
    EXPECT_EQ(GetDeviceCaps(pd.hDC, LOGPIXELSX), c.dpi);
    EXPECT_EQ(GetDeviceCaps(pd.hDC, HORZRES) > GetDeviceCaps(pd.hDC, VERTRES), c.orientation == DMORIENT_LANDSCAPE);
    DeleteDC(pd.hDC);
    GlobalFree(pd.hDevMode);
    GlobalFree(pd.hDevNames);
  }
}

}  // namespace
