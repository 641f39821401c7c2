// A printer's colour profile: the PPD entry that fits the printer's defaults (a table of PPDs),
// and GetICMProfile of a printer DC with the size rules (display and memory printers have none).
#include <windows.h>
#include <win/winspool.h>

#include <gtest/gtest.h>

#include <string>

#include "../ppdprofile.h"

TEST(PrinterProfile, PpdEntryForTheDefaults) {
  // These are the defaults that the entries in the table are matched against: RGB, Glossy and
  // 600dpi. Tray2 counts only in the row that makes InputSlot the second qualifier, where .Glossy.
  // then stops fitting and .Tray2. wins. The quoted comment line has to be stepped over before the
  // defaults are reached.
  const std::string head =
      "*PPD-Adobe: \"4.3\"\n*% a comment: \"x\"\n*DefaultColorModel: RGB\n*DefaultMediaType: Glossy\n"
      "*DefaultResolution: 600dpi\n*DefaultInputSlot: Tray2\n";
  // An empty want means no profile is found. A relative file name is expected under profiles in
  // the data directory, so any.icc gives /data/profiles/any.icc, while an absolute one comes back
  // as it stands. Order in the PPD settles only ties: b.icc is listed second but wins with three
  // matching qualifiers against two.
  struct Case {
    const char *what, *entries, *want;
  } cases[] = {
      {"none", "", ""},
      {"catch-all", "*cupsICCProfile ../Any: \"any.icc\"\n", "/data/profiles/any.icc"},
      {"dashes are wildcards", "*cupsICCProfile -.-.-/Any: \"/abs/any.icc\"\n", "/abs/any.icc"},
      {"colour model beats media",
       "*cupsICCProfile .Glossy./Glossy: \"g.icc\"\n*cupsICCProfile RGB../Colour: \"rgb.icc\"\n",
       "/data/profiles/rgb.icc"},
      {"all three beat two",
       "*cupsICCProfile RGB.Glossy./A: \"a.icc\"\n*cupsICCProfile RGB.Glossy.600dpi/B: \"b.icc\"\n",
       "/data/profiles/b.icc"},
      {"another model does not fit",
       "*cupsICCProfile Gray../Grey: \"grey.icc\"\n*cupsICCProfile ..600dpi/Fine: \"fine.icc\"\n",
       "/data/profiles/fine.icc"},
      {"case of the choice", "*cupsICCProfile rgb.glossy./x: \"x.icc\"\n", "/data/profiles/x.icc"},
      {"first of equals", "*cupsICCProfile RGB../1: \"1.icc\"\n*cupsICCProfile RGB../2: \"2.icc\"\n",
       "/data/profiles/1.icc"},
      {"qualifier 2 named", "*cupsICCQualifier2: InputSlot\n*cupsICCProfile .Glossy./g: \"g.icc\"\n"
                            "*cupsICCProfile .Tray2./t: \"t.icc\"\n",
       "/data/profiles/t.icc"},
      {"no translation", "*cupsICCProfile RGB..: \"plain.icc\"\n", "/data/profiles/plain.icc"},
      {"empty value skipped", "*cupsICCProfile ../E: \"\"\n", ""},
      {"unquoted value cut short", "*cupsICCProfile ../U: \"open.icc\n", ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(lvspool::PpdColorProfile(head + c.entries, "/data"), c.want) << c.what;
  // CR LF lines, no defaults at all: only entries without qualifiers fit
  EXPECT_EQ(lvspool::PpdColorProfile("*cupsICCProfile RGB../C: \"c.icc\"\r\n*cupsICCProfile ../D: \"d.icc\"\r\n", "/d"),
            "/d/profiles/d.icc");
}

TEST(PrinterProfile, GetICMProfileOfPrinterDCs) {
  ASSERT_TRUE(LvAddTestPrinter("Proof", LV_PRINTER_RECORDING, nullptr, 72, 0, FALSE));
  const std::string path = "/opt/profiles/Proof Press.icc";
  HDC ic = CreateICA(nullptr, "Proof", nullptr, nullptr);
  ASSERT_NE(ic, nullptr);
  char name[260] = "x";
  DWORD size = sizeof name;
  EXPECT_FALSE(GetICMProfileA(ic, &size, name));  // none set yet
  DeleteDC(ic);

  // The profile is set while no DC is open, and a new one is created afterwards to read it.
  ASSERT_TRUE(LvSetTestPrinterProfile("Proof", path.c_str()));
  ic = CreateICA(nullptr, "Proof", nullptr, nullptr);
  ASSERT_NE(ic, nullptr);
  // A null buffer with size 0 asks for the length. The path has 29 characters, so 30 comes back,
  // counting the terminating null.
  size = 0;
  SetLastError(0);
  EXPECT_FALSE(GetICMProfileA(ic, &size, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(size, path.size() + 1);
  // 29 bytes would hold the characters but not the terminator, so the call must fail and report 30
  // again.
  size = DWORD(path.size());  // one short
  EXPECT_FALSE(GetICMProfileA(ic, &size, name));
  EXPECT_EQ(size, path.size() + 1);
  // The failed call left the needed length in size, so the real capacity is put back first.
  size = sizeof name;
  ASSERT_TRUE(GetICMProfileA(ic, &size, name));
  EXPECT_EQ(name, path);
  EXPECT_EQ(size, path.size() + 1);
  EXPECT_FALSE(GetICMProfileA(ic, nullptr, name));
  DeleteDC(ic);

  // the display and a device no driver knows (the memory printer) have none
  for (HDC dc : {CreateICA("DISPLAY", nullptr, nullptr, nullptr), CreateICA(nullptr, "No Such Printer", nullptr, nullptr)}) {
    // Even the unknown printer name yields a DC, so the failure below comes from the profile query
    // itself.
    ASSERT_NE(dc, nullptr);
    size = sizeof name;
    EXPECT_FALSE(GetICMProfileA(dc, &size, name));
    DeleteDC(dc);
  }
  EXPECT_FALSE(LvSetTestPrinterProfile("No Such Printer", path.c_str()));
  LvRemoveTestPrinter("Proof");
}
