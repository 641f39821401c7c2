// The spooler: test printers' papers and device modes, printer DCs measured from the
// paper, pages recorded as drawn, the file printer's PDF against pdftoppm, the default
// printer, and the properties dialog driven through the input driver.
#include <windows.h>
#include <win/winspool.h>

#include <dlgscript.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string TempDir() {
  const char *t = getenv("TMPDIR");
  std::string d = std::string(t && *t ? t : "/tmp") + "/lvspool-" + std::to_string(getpid());
  mkdir(d.c_str(), 0700);
  return d;
}

struct Printers : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(LvAddTestPrinter("Rec", LV_PRINTER_RECORDING, nullptr, 50, 400, TRUE));
    LvClearRecordedDocuments("Rec");
  }
  void TearDown() override {
    LvRemoveTestPrinter("Rec");
    LvRemoveTestPrinter("Pdf");
  }
};

TEST_F(Printers, PapersAndDeviceModes) {
  ASSERT_EQ(DeviceCapabilitiesA("Rec", nullptr, DC_PAPERNAMES, nullptr, nullptr), 4);
  std::vector<char> names(4 * 64);
  std::vector<WORD> numbers(4);
  DeviceCapabilitiesA("Rec", nullptr, DC_PAPERNAMES, names.data(), nullptr);
  DeviceCapabilitiesA("Rec", nullptr, DC_PAPERS, reinterpret_cast<LPSTR>(numbers.data()), nullptr);
  EXPECT_STREQ(&names[0], "A4");
  EXPECT_STREQ(&names[64 * 3], "Postcard");
  EXPECT_EQ(numbers[0], DMPAPER_A4);
  EXPECT_EQ(numbers[1], DMPAPER_LETTER);
  EXPECT_EQ(DeviceCapabilitiesA("Nobody", nullptr, DC_PAPERS, nullptr, nullptr), -1);

  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterA("Rec", &h, nullptr));
  EXPECT_EQ(DocumentPropertiesA(nullptr, h, "Rec", nullptr, nullptr, 0), 156);
  DEVMODEA in{}, out{};
  in.dmSize = sizeof in;
  in.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_COLLATE | DM_PRINTQUALITY;
  in.dmOrientation = DMORIENT_LANDSCAPE;
  in.dmPaperSize = DMPAPER_A5;
  in.dmCopies = 3;
  in.dmCollate = DMCOLLATE_TRUE;
  in.dmPrintQuality = 77;  // not one of the printer's: its default stays
  EXPECT_EQ(DocumentPropertiesA(nullptr, h, "Rec", &out, &in, DM_IN_BUFFER | DM_OUT_BUFFER), IDOK);
  EXPECT_STREQ(reinterpret_cast<char *>(out.dmDeviceName), "Rec");
  EXPECT_EQ(out.dmSize, 156);
  EXPECT_EQ(out.dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(out.dmPaperSize, DMPAPER_A5);
  EXPECT_EQ(out.dmPaperWidth, 1480);
  EXPECT_EQ(out.dmCopies, 3);
  EXPECT_EQ(out.dmCollate, DMCOLLATE_TRUE);
  EXPECT_EQ(out.dmPrintQuality, 50);
  EXPECT_STREQ(reinterpret_cast<char *>(out.dmFormName), "A5");
  EXPECT_TRUE(ClosePrinter(h));
  EXPECT_FALSE(ClosePrinter(h));
  EXPECT_FALSE(OpenPrinterA("Nobody", &h, nullptr));

  // the DC of that mode: A5 landscape at 50 dpi with 4 mm borders
  HDC dc = CreateDCA("winspool", "Rec", nullptr, &out);
  ASSERT_NE(dc, nullptr);
  struct {
    int index, value;
  } caps[] = {
      {PHYSICALWIDTH, 21000 * 50 / 2540}, {PHYSICALHEIGHT, 14800 * 50 / 2540}, {PHYSICALOFFSETX, 400 * 50 / 2540},
      {PHYSICALOFFSETY, 400 * 50 / 2540}, {LOGPIXELSX, 50},                    {LOGPIXELSY, 50},
      {HORZRES, 413 - 7 - 7},             {VERTRES, 291 - 7 - 7},
  };
  for (auto c : caps) EXPECT_EQ(GetDeviceCaps(dc, c.index), c.value) << c.index;
  DeleteDC(dc);
}

TEST_F(Printers, DefaultPrinterFromTheProfile) {
  char buf[256] = "";
  GetProfileStringA("windows", "device", "", buf, sizeof buf);
  EXPECT_STREQ(buf, "Rec,winspool,LVREC:");
  DWORD n = sizeof buf;
  ASSERT_TRUE(GetDefaultPrinterA(buf, &n));
  EXPECT_STREQ(buf, "Rec");
  // a name with a comma cannot be a printer of the "name,driver,port" answer
  EXPECT_FALSE(LvAddTestPrinter("a,b", LV_PRINTER_RECORDING, nullptr, 50, 0, FALSE));
}

void DrawPage(HDC dc, int k) {
  RECT r{10 + k * 20, 10, 60 + k * 20, 40};
  HBRUSH b = CreateSolidBrush(RGB(200, 30 * k, 10));
  FillRect(dc, &r, b);
  DeleteObject(b);
}

TEST_F(Printers, RecordingKeepsEveryPageAndAbortDiscards) {
  HDC dc = CreateDCA(nullptr, "Rec", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  DOCINFOA di{sizeof di, "doc one", nullptr, nullptr, 0};
  ASSERT_GT(StartDocA(dc, &di), 0);
  for (int k = 0; k < 3; k++) {
    ASSERT_GT(StartPage(dc), 0);
    DrawPage(dc, k);
    ASSERT_GT(EndPage(dc), 0);
  }
  ASSERT_GT(EndDoc(dc), 0);
  DOCINFOA di2{sizeof di2, "doc two", nullptr, nullptr, 0};
  ASSERT_GT(StartDocA(dc, &di2), 0);
  StartPage(dc);
  EndPage(dc);
  AbortDoc(dc);
  DeleteDC(dc);

  ASSERT_EQ(LvGetRecordedDocumentCount("Rec"), 1);
  char name[64];
  int pages = 0, copies = 0, collate = -1;
  ASSERT_TRUE(LvGetRecordedDocument("Rec", 0, name, sizeof name, &pages, &copies, &collate));
  EXPECT_STREQ(name, "doc one");
  EXPECT_EQ(pages, 3);
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(collate, 0);
  for (int k = 0; k < 3; k++) {
    int cx, cy, stride;
    const BYTE *p = LvGetRecordedPage("Rec", 0, k, &cx, &cy, &stride);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(cx, 21000 * 50 / 2540 - 14);
    const BYTE *in = p + 20 * stride + (30 + k * 20) * 3;  // inside page k's rectangle
    EXPECT_EQ(in[2], 200);
    EXPECT_EQ(in[1], 30 * k);
    const BYTE *out = p + 20 * stride + (5 + k * 20) * 3;
    EXPECT_EQ(out[0] + out[1] + out[2], 3 * 255);
  }
  EXPECT_EQ(LvGetRecordedPage("Rec", 0, 3, nullptr, nullptr, nullptr), nullptr);
}

std::vector<BYTE> ReadPpm(const std::string &path, int *w, int *h) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int max = 0;
  f >> magic >> *w >> *h >> max;
  f.get();
  std::vector<BYTE> px(size_t(*w) * *h * 3);
  f.read(reinterpret_cast<char *>(px.data()), std::streamsize(px.size()));
  return f ? px : std::vector<BYTE>{};
}

TEST_F(Printers, FilePrinterPdfRendersAsRecorded) {
  std::string dir = TempDir();
  std::string pdf = dir + "/out.pdf";
  ASSERT_TRUE(LvAddTestPrinter("Pdf", LV_PRINTER_FILE, pdf.c_str(), 72, 0, FALSE));
  DEVMODEA mode{};
  mode.dmSize = sizeof mode;
  mode.dmFields = DM_PAPERSIZE;
  mode.dmPaperSize = 43;  // postcard: 283 x 419 pixels at 72 dpi
  for (const char *printer : {"Pdf", "Rec"}) {
    if (!std::strcmp(printer, "Rec")) LvAddTestPrinter("Rec", LV_PRINTER_RECORDING, nullptr, 72, 0, TRUE);
    HDC dc = CreateDCA(nullptr, printer, nullptr, &mode);
    ASSERT_NE(dc, nullptr);
    DOCINFOA di{sizeof di, "pdf", nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(dc, &di), 0);
    for (int k = 0; k < 2; k++) {
      StartPage(dc);
      DrawPage(dc, k + 1);
      Ellipse(dc, 100, 100, 200, 250);
      EndPage(dc);
    }
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
  }
  // poppler's cairo renderer (pdftoppm's Splash smooths image edges by a fraction of a pixel)
  std::string cmd = "pdftocairo -png -r 72 " + pdf + " " + dir + "/page && /usr/bin/python3 -c \"import sys;"
                    "from PIL import Image;[Image.open(f).convert('RGB').save(f[:-3]+'ppm') for f in sys.argv[1:]]\" " +
                    dir + "/page-1.png " + dir + "/page-2.png";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  for (int k = 0; k < 2; k++) {
    int w = 0, h = 0, cx, cy, stride;
    std::vector<BYTE> px = ReadPpm(dir + "/page-" + std::to_string(k + 1) + ".ppm", &w, &h);
    const BYTE *rec = LvGetRecordedPage("Rec", 0, k, &cx, &cy, &stride);
    ASSERT_NE(rec, nullptr);
    ASSERT_FALSE(px.empty());
    EXPECT_EQ(w, cx);
    EXPECT_EQ(h, cy);
    int diff = 0;
    for (int y = 0; y < std::min(h, cy); y++)
      for (int x = 0; x < std::min(w, cx); x++)
        for (int c = 0; c < 3; c++)
          diff = std::max(diff, std::abs(int(px[(size_t(y) * w + x) * 3 + c]) - rec[y * stride + x * 3 + 2 - c]));
    EXPECT_EQ(diff, 0) << "page " << k;
  }
  if (!HasFailure()) std::system(("rm -rf " + dir).c_str());
}

TEST_F(Printers, PropertiesDialogSetsPaperOrientationResolution) {
  HWND owner = dlgscript::MakeOwner();
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterA("Rec", &h, nullptr));
  DEVMODEA out{};
  {
    dlgscript::Script script({dlgscript::Choose(1001, 2), dlgscript::Click(1003), dlgscript::Choose(1004, 1),
                              dlgscript::Ok()});
    EXPECT_EQ(DocumentPropertiesA(owner, h, "Rec", &out, nullptr, DM_IN_PROMPT | DM_OUT_BUFFER), IDOK);
    EXPECT_EQ(script.Overruns(), 0);
  }
  EXPECT_EQ(out.dmPaperSize, DMPAPER_A5);
  EXPECT_EQ(out.dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(out.dmPrintQuality, 100);
  DEVMODEA untouched = out;
  {
    dlgscript::Script script({dlgscript::Click(1002), dlgscript::Cancel()});
    EXPECT_EQ(DocumentPropertiesA(owner, h, "Rec", &out, &untouched, DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER),
              IDCANCEL);
  }
  EXPECT_EQ(std::memcmp(&out, &untouched, sizeof out), 0);
  ClosePrinter(h);
  DestroyWindow(owner);
}

}  // namespace

namespace {
std::string SpoolRead(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
}  // namespace

// The PDF printer writes where DOCINFO says; a file it replaces stays as it was until the new
// document is whole, and a document that fails or is aborted leaves nothing behind.
TEST_F(Printers, PdfPrinterReplacesAFileOnlyWhenWhole) {
  std::string dir = TempDir(), path = dir + "/kept.pdf";
  std::ofstream(path) << "the older file";
  char port[64] = "";
  ASSERT_GT(GetProfileStringA("windows", "device", "", port, sizeof port), 0u);  // a test default
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterA(LV_PDF_PRINTER, &h, nullptr));
  ClosePrinter(h);
  struct Case {
    const char *label;
    bool abort;
  } cases[] = {{"aborted", true}, {"ended", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    HDC dc = CreateDCA(nullptr, LV_PDF_PRINTER, nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    DOCINFOA di{sizeof di, "kept", path.c_str(), nullptr, 0};
    ASSERT_GT(StartDocA(dc, &di), 0);
    StartPage(dc);
    DrawPage(dc, 1);
    ASSERT_GT(EndPage(dc), 0);
    EXPECT_EQ(SpoolRead(path), "the older file");  // a page written: the old file untouched
    if (c.abort) {
      AbortDoc(dc);
      EXPECT_EQ(SpoolRead(path), "the older file");
    } else {
      EXPECT_GT(EndDoc(dc), 0);
      EXPECT_EQ(SpoolRead(path).compare(0, 5, "%PDF-"), 0);
    }
    DeleteDC(dc);
  }
  // no name of its own was left beside it
  std::string listing;
  if (FILE *p = popen(("ls -A " + dir).c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) listing += buf;
    pclose(p);
  }
  EXPECT_EQ(listing, "kept.pdf\n");
  // without a file named, the document is refused with the printer's name in the reason
  HDC dc = CreateDCA(nullptr, LV_PDF_PRINTER, nullptr, nullptr);
  DOCINFOA none{sizeof none, "none", nullptr, nullptr, 0};
  EXPECT_LE(StartDocA(dc, &none), 0);
  char text[256] = "";
  EXPECT_GT(LvGetPrinterErrorText(text, sizeof text), 0u);
  EXPECT_EQ(std::string(text).rfind(LV_PDF_PRINTER ": ", 0), 0u) << text;
  DeleteDC(dc);
  std::system(("rm -rf " + dir).c_str());
}

namespace {

// A page of noise (which does not compress) into the DC.
void DrawNoise(HDC dc) {
  const int n = 200;
  std::vector<BYTE> bits(size_t(n) * n * 3);
  unsigned v = 12345;
  for (BYTE &b : bits) b = BYTE((v = v * 1103515245u + 12345u) >> 23);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = n;
  bi.bmiHeader.biHeight = -n;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  SetDIBitsToDevice(dc, 0, 0, n, n, 0, 0, 0, n, bits.data(), &bi, DIB_RGB_COLORS);
}

std::string Listing(const std::string &dir) {
  std::string listing;
  if (FILE *p = popen(("ls -A " + dir).c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) listing += buf;
    pclose(p);
  }
  return listing;
}

}  // namespace

// The PDF printer's file is written as every save is: a link keeps leading to the file it
// replaces, that file keeps its permissions, and a write that fails (a full disk, here a file
// size limit; a folder that is not there) leaves the old bytes and nothing else, with the
// system's words for the failure.
TEST_F(Printers, PdfPrinterWritesTheFileAsASaveDoes) {
  std::string dir = TempDir();
  struct Case {
    const char *label, *target;
    bool link;
    mode_t mode;
    rlim_t sizeLimit;
    const char *words;  // the failure's, or null when the document is written
  } cases[] = {
      {"over a link", "link.pdf", true, 0644, 0, nullptr},
      {"over a file of the owner's and group's", "group.pdf", false, 0640, 0, nullptr},
      {"onto a full disk", "full.pdf", false, 0644, 8192, "File too large"},
      {"into a folder that is not there", "nowhere/new.pdf", false, 0, 0, "No such file or directory"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    std::system(("rm -rf " + dir + "/*").c_str());
    const std::string path = dir + "/" + c.target, real = c.link ? dir + "/real.pdf" : path;
    if (c.mode) {
      std::ofstream(real) << "the older file";
      chmod(real.c_str(), c.mode);
      if (c.link) {
        ASSERT_EQ(symlink("real.pdf", path.c_str()), 0);
      }
    }
    const std::string before = Listing(dir);
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    void (*oldSignal)(int) = signal(SIGXFSZ, SIG_IGN);
    if (c.sizeLimit) {
      struct rlimit lim = old;
      lim.rlim_cur = c.sizeLimit;
      setrlimit(RLIMIT_FSIZE, &lim);
    }
    HDC dc = CreateDCA(nullptr, LV_PDF_PRINTER, nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    DOCINFOA di{sizeof di, "doc", path.c_str(), nullptr, 0};
    // the words of the first call that fails
    char text[512] = "";
    auto failed = [&](bool fails) {
      if (fails && !*text) LvGetPrinterErrorText(text, sizeof text);
      return fails;
    };
    bool ok = !failed(StartDocA(dc, &di) <= 0);
    if (ok) {
      StartPage(dc);
      DrawNoise(dc);
      ok = !failed(EndPage(dc) <= 0);
      ok = !failed(EndDoc(dc) <= 0) && ok;
    }
    DeleteDC(dc);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldSignal);
    if (!c.words) {
      ASSERT_TRUE(ok) << text;
      EXPECT_EQ(SpoolRead(real).compare(0, 5, "%PDF-"), 0);
      struct stat st {};
      ASSERT_EQ(lstat(path.c_str(), &st), 0);
      EXPECT_EQ(S_ISLNK(st.st_mode), c.link);
      ASSERT_EQ(stat(real.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, c.mode);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(std::string(text), path + ": " + c.words);
      if (c.mode) {
        EXPECT_EQ(SpoolRead(real), "the older file");
      }
    }
    EXPECT_EQ(Listing(dir), before);  // nothing written beside it stays
  }
  std::system(("rm -rf " + dir).c_str());
}
