// Printing to a real CUPS server: a private cupsd on a socket of its own, with one queue
// whose backend keeps what it is sent. The print itself runs in a second run of this test
// program with CUPS_SERVER pointing at the private server (libcups reads it once a thread),
// so the other tests never meet that server.
#include <windows.h>
#include <win/winspool.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each Cups test starts a PrivateCups and then runs this same program again with a filter for its
// CupsChild partner. LV_CUPS_CHILD in the child's environment makes the Cups tests skip there, and
// a marker variable enables the partner, which skips itself in an ordinary run. The parent judges
// the child's exit status and log, and for a print job also what the backend left in the out
// directory. Starting the server needs root, cupsd and the user lp; without them the Cups tests
// skip.
const char kQueue[] = "lvqueue";

// A file that is missing reads as an empty string, so this can stand in a failure message for a
// log that was not written.
std::string ReadAll(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The temporary stream closes at the end of its statement, so the text is in the file before the
// mode is set. chmod gives the exact mode, which the umask would otherwise narrow.
void WriteFile(const std::string &path, const std::string &text, mode_t mode = 0644) {
  std::ofstream(path) << text;
  chmod(path.c_str(), mode);
}

bool WaitFor(const std::string &path) {
  // 200 tries of 50 ms wait about 10 seconds. Only existence is tested, so whoever writes the file
  // must move it into place complete.
  for (int i = 0; i < 200; i++) {
    if (access(path.c_str(), F_OK) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// The private server: configuration, a capturing backend, the scheduler's helpers from the
// system's CUPS, and the queue made the server's default.
struct PrivateCups {
  std::string dir, socket;
  // An empty dir and a pid of -1 mark what Start has not reached, and the destructor goes by them
  // after a start that failed half-way.
  pid_t pid = -1;

  bool Start() {
    char templ[] = "/tmp/lvcups-XXXXXX";
    if (!mkdtemp(templ)) return false;
    dir = templ;
    chmod(dir.c_str(), 0777);  // the backend runs as the scheduler's unprivileged user
    socket = dir + "/cups.sock";
    for (const char *sub : {"/etc", "/spool", "/cache", "/state", "/tmp", "/log", "/bin", "/bin/backend", "/out"})
      mkdir((dir + sub).c_str(), 0777);
    // The umask can take write permission from mkdir's 0777, and the backend, running as lp, has
    // to create files here.
    chmod((dir + "/out").c_str(), 0777);
    // The socket is the one address listened on, so the server does not compete with a system
    // scheduler for a port.
    WriteFile(dir + "/etc/cupsd.conf", "Listen " + socket +
                                           "\nLogLevel warn\n<Location />\n  Order allow,deny\n  Allow all\n"
                                           "</Location>\n<Location /admin>\n  Order allow,deny\n  Allow all\n"
                                           "</Location>\n");
    // Spool, cache, state, temporary files and logs stay under dir, so the system's own are
    // untouched and removing dir clears them. ServerBin points there as well, so keep is the one
    // backend on offer.
    WriteFile(dir + "/etc/cups-files.conf",
              "ServerRoot " + dir + "/etc\nRequestRoot " + dir + "/spool\nCacheDir " + dir + "/cache\nStateDir " +
                  dir + "/state\nTempDir " + dir + "/tmp\nErrorLog " + dir + "/log/error_log\nAccessLog " + dir +
                  "/log/access_log\nPageLog " + dir + "/log/page_log\nServerBin " + dir + "/bin\nUser lp\nGroup lp\n");
    // keep:/path — the job's file and its copies and options, side by side
    WriteFile(dir + "/bin/backend/keep",
              "#!/bin/sh\n[ $# -eq 0 ] && { echo 'direct keep \"Unknown\" \"Keeps jobs\"'; exit 0; }\n"
              "out=\"${DEVICE_URI#keep:}\"\n"
              "if [ -n \"$6\" ]; then cat \"$6\" > \"$out/job.tmp\"; else cat > \"$out/job.tmp\"; fi\n"
              "printf 'copies=%s\\noptions=%s\\n' \"$4\" \"$5\" > \"$out/info.tmp\"\n"
              "mv \"$out/job.tmp\" \"$out/job\" && mv \"$out/info.tmp\" \"$out/info\"\n",
              0755);
    // The scheduler looks for its helper programs under ServerBin, which is dir/bin, and reaches
    // the installed ones through this link.
    symlink("/usr/lib/cups/daemon", (dir + "/bin/daemon").c_str());
    pid = fork();
    if (pid == 0) {
      int null = open("/dev/null", O_RDWR);
      dup2(null, 1);
      dup2(null, 2);
      // -f keeps cupsd in the foreground: the forked pid is then the server itself, which the
      // destructor can signal and wait for.
      execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", (dir + "/etc/cupsd.conf").c_str(), "-s",
            (dir + "/etc/cups-files.conf").c_str(), static_cast<char *>(nullptr));
      // _exit skips the exit handlers and buffered output copied from the parent. If cupsd could
      // not be run, the parent notices by the socket not appearing.
      _exit(127);
    }
    if (pid < 0 || !WaitFor(socket)) return false;
    std::string env = "CUPS_SERVER=" + socket + " ";
    // The script strips keep: from the queue's URI and writes its files to the rest, the out
    // directory. -E lets the queue accept and print jobs at once.
    return std::system((env + "lpadmin -p " + kQueue + " -E -v keep:" + dir + "/out >/dev/null 2>&1").c_str()) == 0 &&
           std::system((env + "lpadmin -d " + kQueue + " >/dev/null 2>&1").c_str()) == 0;
  }

  ~PrivateCups() {
    // The server is ended and reaped before its directory goes, as it still writes there while
    // running.
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    // After a failure the directory stays, with the logs that explain it. An empty dir means there
    // is nothing to remove.
    if (!dir.empty() && !::testing::Test::HasFailure()) std::system(("rm -rf " + dir).c_str());
  }
};

}  // namespace

// The second run: the printer is found through CUPS, pages are drawn into its DC and the
// document goes to the queue with the device mode's copies and collation.
TEST(CupsChild, PrintsTwoPagesTwice) {
  if (!getenv("LV_CUPS_CHILD")) GTEST_SKIP() << "runs inside Cups.JobReachesTheQueue";
  char name[64] = {};
  DWORD size = sizeof name;
  ASSERT_TRUE(GetDefaultPrinterA(name, &size));
  EXPECT_STREQ(name, kQueue);
  // the queue is listed as the default beside the PDF printer, and the printer dialogs
  // choose it first
  DWORD needed = 0, count = 0;
  // Called without a buffer it fails but sets needed, which sizes the buffer for the second call.
  EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 5, nullptr, 0, &needed, &count);
  std::string list(needed, '\0');
  ASSERT_TRUE(EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 5,
                            reinterpret_cast<LPBYTE>(list.data()), needed, &needed, &count));
  auto *info = reinterpret_cast<PRINTER_INFO_5A *>(list.data());
  std::string names, defaults;
  for (DWORD i = 0; i < count; i++) {
    // The semicolon ends each name, so the search for the queue does not match a longer name that
    // begins the same way.
    names += std::string(info[i].pPrinterName) + ";";
    if (info[i].Attributes & PRINTER_ATTRIBUTE_DEFAULT) defaults += info[i].pPrinterName;
  }
  EXPECT_NE(names.find(std::string(kQueue) + ";"), std::string::npos) << names;
  EXPECT_NE(names.find(LV_PDF_PRINTER ";"), std::string::npos) << names;
  EXPECT_EQ(defaults, kQueue);
  PRINTDLGA pd{};
  pd.lStructSize = sizeof pd;
  // Fills the handles for the default printer without showing a dialog; both belong to the caller,
  // who frees them below.
  pd.Flags = PD_RETURNDEFAULT;
  ASSERT_TRUE(PrintDlgA(&pd));
  auto *dn = static_cast<DEVNAMES *>(GlobalLock(pd.hDevNames));
  EXPECT_STREQ(reinterpret_cast<char *>(dn) + dn->wDeviceOffset, kQueue);
  EXPECT_STREQ(reinterpret_cast<char *>(dn) + dn->wOutputOffset, "cups");
  GlobalUnlock(pd.hDevNames);
  GlobalFree(pd.hDevNames);
  GlobalFree(pd.hDevMode);
  // a queue that lists no media prints on A4
  EXPECT_GE(DeviceCapabilitiesA(kQueue, nullptr, DC_PAPERS, nullptr, nullptr), 1);
  DEVMODEA mode{};
  mode.dmSize = sizeof mode;
  // Only copies and collation are flagged, so the zeros in the other fields are not taken as
  // settings.
  mode.dmFields = DM_COPIES | DM_COLLATE;
  mode.dmCopies = 2;
  mode.dmCollate = DMCOLLATE_TRUE;
  HDC dc = CreateDCA(nullptr, kQueue, nullptr, &mode);
  ASSERT_NE(dc, nullptr);
  EXPECT_GT(GetDeviceCaps(dc, HORZRES), 0);
  DOCINFOA di{sizeof di, "cups test", nullptr, nullptr, 0};
  ASSERT_GT(StartDocA(dc, &di), 0);
  for (int k = 0; k < 2; k++) {
    ASSERT_GT(StartPage(dc), 0);
    Rectangle(dc, 100, 100, 400 + 100 * k, 300);
    ASSERT_GT(EndPage(dc), 0);
  }
  EXPECT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
}

TEST(Cups, JobReachesTheQueue) {
  if (getenv("LV_CUPS_CHILD")) GTEST_SKIP() << "the child run prints only";
  if (geteuid() != 0 || access("/usr/sbin/cupsd", X_OK) != 0 || access("/usr/lib/cups/daemon", F_OK) != 0 ||
      !getpwnam("lp"))
    GTEST_SKIP() << "needs root and the CUPS scheduler (cups-daemon, cups-client)";
  PrivateCups cups;
  ASSERT_TRUE(cups.Start()) << cups.dir;
  char self[4096] = {};
  // readlink adds no terminator; the zeroed array and the byte held back supply it.
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  std::string cmd = "CUPS_SERVER=" + cups.socket + " LV_CUPS_CHILD=1 " + self +
                    " --gtest_filter=CupsChild.PrintsTwoPagesTwice >" + cups.dir + "/child.log 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadAll(cups.dir + "/child.log");
  // The backend moves info into place after job, so once info exists both files are complete.
  ASSERT_TRUE(WaitFor(cups.dir + "/out/info")) << ReadAll(cups.dir + "/log/error_log");
  std::string info = ReadAll(cups.dir + "/out/info");
  EXPECT_NE(info.find("copies=2\n"), std::string::npos) << info;
  EXPECT_NE(info.find("collate"), std::string::npos) << info;
  // The search before this would also be met by nocollate, so that word is ruled out by itself.
  EXPECT_EQ(info.find("nocollate"), std::string::npos) << info;
  // the document is one PDF of both pages, as an independent reader sees it
  EXPECT_EQ(ReadAll(cups.dir + "/out/job").substr(0, 5), "%PDF-");
  std::string pdfinfo = "pdfinfo " + cups.dir + "/out/job > " + cups.dir + "/pdfinfo.txt 2>&1";
  ASSERT_EQ(std::system(pdfinfo.c_str()), 0);
  std::string report = ReadAll(cups.dir + "/pdfinfo.txt");
  size_t at = report.find("Pages:");
  ASSERT_NE(at, std::string::npos) << report;
  EXPECT_EQ(std::atoi(report.c_str() + at + 6), 2) << report;
}

// The child run of Cups.PrinterProfileFromThePpd: a DC of the queue made from the PPD answers
// the profile the PPD names for its defaults; the queue without a PPD answers none.
TEST(CupsChild, ProfileOfTheQueue) {
  const char *want = getenv("LV_CUPS_PROFILE");
  if (!want) GTEST_SKIP() << "runs inside Cups.PrinterProfileFromThePpd";
  HDC ic = CreateICA(nullptr, "lvprofiled", nullptr, nullptr);
  ASSERT_NE(ic, nullptr);
  char name[260] = {};
  DWORD size = sizeof name;
  ASSERT_TRUE(GetICMProfileA(ic, &size, name));
  EXPECT_STREQ(name, want);
  DeleteDC(ic);
  ic = CreateICA(nullptr, kQueue, nullptr, nullptr);
  ASSERT_NE(ic, nullptr);
  // The call uses size for input and output, so the buffer's full size is set again.
  size = sizeof name;
  EXPECT_FALSE(GetICMProfileA(ic, &size, name));
  DeleteDC(ic);
}

TEST(Cups, PrinterProfileFromThePpd) {
  if (getenv("LV_CUPS_CHILD")) GTEST_SKIP() << "the child run asks only";
  if (geteuid() != 0 || access("/usr/sbin/cupsd", X_OK) != 0 || access("/usr/lib/cups/daemon", F_OK) != 0 ||
      !getpwnam("lp"))
    GTEST_SKIP() << "needs root and the CUPS scheduler (cups-daemon, cups-client)";
  PrivateCups cups;
  ASSERT_TRUE(cups.Start()) << cups.dir;
  // the default colour model's profile lies in CUPS's data folder, the grey one elsewhere
  mkdir((cups.dir + "/data").c_str(), 0755);
  mkdir((cups.dir + "/data/profiles").c_str(), 0755);
  // The space in the first file name checks that a path with blanks comes through, and the child's
  // command must quote the value for it.
  const std::string colour = cups.dir + "/data/profiles/Colour Laser.icc", grey = cups.dir + "/grey.icc";
  WriteFile(colour, "profile");
  WriteFile(grey, "profile");
  // The grey entry comes first with an absolute path, the RGB one second with a bare file name,
  // and DefaultColorModel is RGB. Taking simply the first entry would therefore give the wrong
  // answer, and the right one must be completed from CUPS's data folder.
  WriteFile(cups.dir + "/lvprofiled.ppd",
            "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
            "*LanguageEncoding: ISOLatin1\n*PCFileName: \"LVPROF.PPD\"\n*Manufacturer: \"Lumivex\"\n"
            "*Product: \"(Proof)\"\n*ModelName: \"Lumivex Proof\"\n*ShortNickName: \"Lumivex Proof\"\n"
            "*NickName: \"Lumivex Proof\"\n*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n"
            "*ColorDevice: True\n*DefaultColorSpace: RGB\n*FileSystem: False\n*Throughput: \"1\"\n"
            "*LandscapeOrientation: Plus90\n*TTRasterizer: Type42\n"
            "*OpenUI *PageSize/Media Size: PickOne\n*DefaultPageSize: A4\n"
            "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n*CloseUI: *PageSize\n"
            "*OpenUI *PageRegion: PickOne\n*DefaultPageRegion: A4\n"
            "*PageRegion A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n*CloseUI: *PageRegion\n"
            "*DefaultImageableArea: A4\n*ImageableArea A4/A4: \"18 18 577 824\"\n"
            "*DefaultPaperDimension: A4\n*PaperDimension A4/A4: \"595 842\"\n"
            "*OpenUI *ColorModel/Color Mode: PickOne\n*DefaultColorModel: RGB\n"
            "*ColorModel RGB/Colour: \"\"\n*ColorModel Gray/Grey: \"\"\n*CloseUI: *ColorModel\n"
            "*cupsICCProfile Gray../Grey: \"" + grey + "\"\n"
            "*cupsICCProfile RGB../Colour: \"Colour Laser.icc\"\n"
            "*DefaultFont: Courier\n*Font Courier: Standard \"(002.004S)\" Standard ROM\n");
  const std::string env = "CUPS_SERVER=" + cups.socket + " ";
  ASSERT_EQ(std::system((env + "lpadmin -p lvprofiled -E -v keep:" + cups.dir + "/out -P " + cups.dir +
                         "/lvprofiled.ppd >" + cups.dir + "/lpadmin.log 2>&1")
                            .c_str()),
            0)
      << ReadAll(cups.dir + "/lpadmin.log");
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  // CUPS_DATADIR turns the bare name Colour Laser.icc into the file under data/profiles.
  std::string cmd = env + "CUPS_DATADIR=" + cups.dir + "/data LV_CUPS_CHILD=1 LV_CUPS_PROFILE='" + colour + "' " +
                    self + " --gtest_filter=CupsChild.ProfileOfTheQueue >" + cups.dir + "/child.log 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadAll(cups.dir + "/child.log");
  // A skipped test, or a filter that matches nothing, also exits with 0. The summary line proves
  // that one test ran and passed.
  EXPECT_NE(ReadAll(cups.dir + "/child.log").find("[  PASSED  ] 1 test"), std::string::npos)
      << ReadAll(cups.dir + "/child.log");
}

// The child run of Cups.PapersFromTheQueue: the queue's papers are the media its PPD lists,
// the usual ones under their usual names and numbers, the others under their PWG names.
TEST(CupsChild, PapersOfTheQueue) {
  if (!getenv("LV_CUPS_PAPERS")) GTEST_SKIP() << "runs inside Cups.PapersFromTheQueue";
  const char *queue = "lvpapers";
  const int n = DeviceCapabilitiesA(queue, nullptr, DC_PAPERS, nullptr, nullptr);
  ASSERT_GT(n, 0);
  std::vector<char> names(static_cast<size_t>(n) * 64);
  std::vector<WORD> numbers(static_cast<size_t>(n), 0);
  std::vector<POINT> sizes(static_cast<size_t>(n), POINT{0, 0});
  ASSERT_EQ(DeviceCapabilitiesA(queue, nullptr, DC_PAPERNAMES, names.data(), nullptr), n);
  ASSERT_EQ(DeviceCapabilitiesA(queue, nullptr, DC_PAPERS, reinterpret_cast<LPSTR>(numbers.data()), nullptr), n);
  ASSERT_EQ(DeviceCapabilitiesA(queue, nullptr, DC_PAPERSIZE, reinterpret_cast<LPSTR>(sizes.data()), nullptr), n);
  struct Want {
    const char *name;
    int number;  // 0: one of the printer's own numbers
    LONG width, length;  // tenths of a millimetre
  } wants[] = {
      {"A4", DMPAPER_A4, 2100, 2970},
      {"Letter", DMPAPER_LETTER, 2159, 2794},
      {"Tabloid", DMPAPER_TABLOID, 2794, 4318},
      {"na_index-4x6_4x6in", 0, 1016, 1524},
  };
  for (const Want &w : wants) {
    SCOPED_TRACE(w.name);
    int at = -1;
    for (int i = 0; i < n; i++)
      if (std::strcmp(&names[size_t(i) * 64], w.name) == 0) at = i;
    ASSERT_GE(at, 0);
    if (w.number) EXPECT_EQ(numbers[size_t(at)], w.number);
    else EXPECT_GE(numbers[size_t(at)], DMPAPER_USER);
    // The PPD gives whole points, so a size may be off by rounding: 595 points are 2099 tenths of
    // a millimetre where A4 has 2100.
    EXPECT_NEAR(sizes[size_t(at)].x, w.width, 1);
    EXPECT_NEAR(sizes[size_t(at)].y, w.length, 1);
  }
  // the PPD's default is the mode's paper
  DEVMODEA mode{};
  // With a null handle the printer is found by name, and DM_OUT_BUFFER alone writes its unmerged
  // defaults.
  ASSERT_EQ(DocumentPropertiesA(nullptr, nullptr, queue, &mode, nullptr, DM_OUT_BUFFER), IDOK);
  // A4 heads the PPD's list and Letter is its default, so this tells the default from the first
  // entry.
  EXPECT_EQ(mode.dmPaperSize, DMPAPER_LETTER);
}

TEST(Cups, PapersFromTheQueue) {
  if (getenv("LV_CUPS_CHILD")) GTEST_SKIP() << "the child run asks only";
  if (geteuid() != 0 || access("/usr/sbin/cupsd", X_OK) != 0 || access("/usr/lib/cups/daemon", F_OK) != 0 ||
      !getpwnam("lp"))
    GTEST_SKIP() << "needs root and the CUPS scheduler (cups-daemon, cups-client)";
  PrivateCups cups;
  ASSERT_TRUE(cups.Start()) << cups.dir;
  std::string sizes, regions, areas, dimensions;
  const struct {
    const char *name, *text;
    // Points, 72 to the inch: 4 by 6 inches are 288 by 432.
    int w, h;
  } papers[] = {{"A4", "A4", 595, 842}, {"Letter", "US Letter", 612, 792}, {"Tabloid", "Tabloid", 792, 1224},
                {"4x6", "Photo 4x6", 288, 432}};
  // Each paper goes into four PPD lists under the same name, which ties its size, region,
  // printable area and dimension together.
  for (const auto &p : papers) {
    const std::string head = std::string(p.name) + "/" + p.text + ": ";
    const std::string dims = std::to_string(p.w) + " " + std::to_string(p.h);
    sizes += "*PageSize " + head + "\"<</PageSize[" + dims + "]>>setpagedevice\"\n";
    regions += "*PageRegion " + head + "\"<</PageSize[" + dims + "]>>setpagedevice\"\n";
    // Corners of the printable area with 18 points, a quarter of an inch, left on each side: A4
    // gives 18 18 577 824.
    areas += "*ImageableArea " + head + "\"18 18 " + std::to_string(p.w - 18) + " " + std::to_string(p.h - 18) + "\"\n";
    dimensions += "*PaperDimension " + head + "\"" + dims + "\"\n";
  }
  WriteFile(cups.dir + "/lvpapers.ppd",
            "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
            "*LanguageEncoding: ISOLatin1\n*PCFileName: \"LVPAPER.PPD\"\n*Manufacturer: \"Lumivex\"\n"
            "*Product: \"(Papers)\"\n*ModelName: \"Lumivex Papers\"\n*ShortNickName: \"Lumivex Papers\"\n"
            "*NickName: \"Lumivex Papers\"\n*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n"
            "*ColorDevice: True\n*DefaultColorSpace: RGB\n*FileSystem: False\n*Throughput: \"1\"\n"
            "*LandscapeOrientation: Plus90\n*TTRasterizer: Type42\n"
            "*OpenUI *PageSize/Media Size: PickOne\n*DefaultPageSize: Letter\n" + sizes + "*CloseUI: *PageSize\n"
            "*OpenUI *PageRegion: PickOne\n*DefaultPageRegion: Letter\n" + regions + "*CloseUI: *PageRegion\n"
            "*DefaultImageableArea: Letter\n" + areas + "*DefaultPaperDimension: Letter\n" + dimensions +
            "*DefaultFont: Courier\n*Font Courier: Standard \"(002.004S)\" Standard ROM\n");
  const std::string env = "CUPS_SERVER=" + cups.socket + " ";
  ASSERT_EQ(std::system((env + "lpadmin -p lvpapers -E -v keep:" + cups.dir + "/out -P " + cups.dir +
                         "/lvpapers.ppd >" + cups.dir + "/lpadmin.log 2>&1")
                            .c_str()),
            0)
      << ReadAll(cups.dir + "/lpadmin.log");
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  std::string cmd = env + "LV_CUPS_CHILD=1 LV_CUPS_PAPERS=1 " + self +
                    " --gtest_filter=CupsChild.PapersOfTheQueue >" + cups.dir + "/child.log 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadAll(cups.dir + "/child.log");
  EXPECT_NE(ReadAll(cups.dir + "/child.log").find("[  PASSED  ] 1 test"), std::string::npos)
      << ReadAll(cups.dir + "/child.log");
}
