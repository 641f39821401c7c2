// Every writer a user reaches, against a failing disk: the file size limit standing in for a
// full disk (SIGXFSZ ignored, so a write returns EFBIG), and a folder that takes no new file.
// Each writer must say it failed and leave the system's error for the message (a document's
// save shows its message naming the file), keep the file it was to replace byte for byte and
// leave nothing else in its folder. The print engine's exports and print to file have cases
// of their own beside their libraries (printkit, spool).
#include <fraglib.h>
#include <lvex40doc.h>
#include <selstore.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webwriters.h>

#include <dialogscript.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

#include "browsecache.h"
#include "browsecachefile.h"
#include "docopen.h"
#include "frame.h"
#include "langwnd.h"
#include "shelltest.h"
#include "workspace.h"

namespace {

std::string FdBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> FdNames(const std::string &folder) {
  std::vector<std::string> out;
  for (const auto &e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// The texts a dialog shows: its caption and its controls'.
std::string FdTexts(HWND dlg) {
  char text[1024] = "";
  GetWindowTextA(dlg, text, sizeof text);
  std::string all = text;
  for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    GetWindowTextA(c, text, sizeof text);
    all += "\n";
    all += text;
  }
  return all;
}

struct FdWriter {
  const char *file;                                    // the name it writes in its folder
  std::function<bool(const std::string &)> write;     // true when the writer says it wrote
  bool messageNamesFile;  // the program's error box naming the file is the user's word (else the last error)
};

}  // namespace

TEST(FailingDisk, EveryWriterKeepsTheOldFileAndSaysWhy) {
  void *d = ShellTest::NewImage(64, 48, RGB(30, 140, 220));
  CLvex40Doc *doc = ImageDocument(d);
  ASSERT_TRUE(doc);
  ZkWA2000::WA *wa = doc->GetMergedWAEx(FALSE);
  ASSERT_TRUE(wa);
  ZkWA2000::WA *mono = ReduceColors(wa, 1, 0, 1, nullptr, nullptr);
  ASSERT_TRUE(mono);
  const PALETTEENTRY bw[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  const LVRECT r{4, 4, 60, 40}, all{0, 0, 64, 48};
  FRAGMENT *disc = CreateEllipticFrg(&r, 0);
  FRAGMENT *sel = disc ? CreateMaskIndirect(disc, &all) : nullptr;  // a mask: more than a few bytes
  DeleteFragment(disc);
  ASSERT_TRUE(sel);
  browse::Cache cache;
  for (int i = 0; i < 200; ++i) cache["/pics/picture-number-" + std::to_string(i) + ".tif"] = new CPaletteItem;
  CMainFrame *frame = App().m_mainFrame;
  if (!frame->m_scriptExists) frame->SendMessage(WM_COMMAND, ID_MACROS_WINDOW, 0);
  CLangWnd *macros = frame->m_scriptExists ? frame->m_script : nullptr;
  ASSERT_TRUE(macros);
  macros->SetText(std::string(3000, 'x') + ";\r\n");
  std::vector<workspace::Image> images(4);
  for (size_t i = 0; i < images.size(); ++i) images[i].path = "/pictures/picture-number-" + std::to_string(i) + ".png";

  auto save = [doc](bool interactive) {
    return [doc, interactive](const std::string &p) {
      DocHost()->interactiveSaving = interactive;
      return doc->SaveToFile(p.c_str(), FALSE) != 0;
    };
  };
  const FdWriter writers[] = {
      // the document's save through each converter's writer, then its own layered files
      {"picture.tif", save(false), false},
      {"picture.bmp", save(false), false},
      {"picture.tga", save(false), false},
      {"picture.jp2", save(false), false},
      {"picture.jpc", save(false), false},
      {"picture.png", save(true), true},
      {"picture.jpg", save(true), true},
      {"picture.lvd", save(true), true},
      {"picture.psd", save(true), true},
      {"select.frg", [sel](const std::string &p) { return SaveSelectionToFile(sel, p.c_str()) != 0; }, false},
      {"desk.lvw", [&images](const std::string &p) { return workspace::WriteFile(p, {}, images); }, false},
      {"lvex50.INI",
       [](const std::string &p) {
         return WritePrivateProfileStringA("LoadOptions", "EmptyClipboardOnExit", std::string(3000, '1').c_str(),
                                           p.c_str()) != FALSE;
       },
       false},
      {"script.lng",
       [macros](const std::string &p) {
         macros->SetPath(p);
         return macros->SaveScript() != 0;
       },
       false},
      {"LVBRWS.TMP", [&cache](const std::string &p) { return browse::StoreCache(p, cache); }, false},
      {"slice.png", [wa](const std::string &p) { return WritePNGFile(p.c_str(), wa, nullptr, 24, 0, -1, 0, nullptr) != 0; }, false},
      {"slice.jpg", [wa](const std::string &p) { return WriteJPEGFile(p.c_str(), wa, 90, 0, 0, nullptr) != 0; }, false},
      {"slice.gif", [mono, &bw](const std::string &p) { return WriteGIFFile(p.c_str(), mono, bw, -1, nullptr) != 0; }, false},
      {"page.html",
       [](const std::string &p) {
         const std::string html = "<html>" + std::string(3000, ' ') + "</html>";
         return WebWriteWholeFile(p.c_str(), html.data(), html.size());
       },
       false},
  };
  const std::string root = ShellTest::dir + "/failingdisk";
  const off_t limit = 64;  // every writer's whole file is longer
  for (const FdWriter &w : writers) {
    {
      SCOPED_TRACE(std::string(w.file) + ": a whole file");
      const std::string folder = root + "/whole-" + w.file;
      std::filesystem::create_directories(folder);
      ASSERT_TRUE(w.write(folder + "/" + w.file));
      EXPECT_GT(std::filesystem::file_size(folder + "/" + w.file), uintmax_t(limit));
    }
    for (bool fullDisk : {true, false}) {
      SCOPED_TRACE(std::string(w.file) + (fullDisk ? ": size limit" : ": read-only folder"));
      const std::string folder = root + (fullDisk ? "/full-" : "/ro-") + w.file;
      std::filesystem::create_directories(folder);
      const std::string path = folder + "/" + w.file;
      const std::string old = std::string("the old ") + w.file + "\n";
      std::ofstream(path, std::ios::binary) << old;
      const DWORD want = fullDisk ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED;
      fflush(nullptr);
      pid_t pid = fork();
      if (pid == 0) {
        alarm(60);  // a writer that hangs on the failure ends here
        if (fullDisk) {
          signal(SIGXFSZ, SIG_IGN);
          rlimit lim = {rlim_t(limit), rlim_t(limit)};
          setrlimit(RLIMIT_FSIZE, &lim);
        } else {
          if (geteuid() == 0 && (chown(folder.c_str(), 65534, 65534) || chown(path.c_str(), 65534, 65534) ||
                                 setresgid(65534, 65534, 65534) || setresuid(65534, 65534, 65534)))
            _exit(9);
          chmod(folder.c_str(), 0500);
        }
        std::vector<std::string> shown;
        dialogscript::Script answer({[&](HWND dlg) {
          shown.push_back(FdTexts(dlg));
          PostMessageA(dlg, WM_COMMAND, IDOK, 0);
        }});
        SetLastError(0);
        const bool wrote = w.write(path);
        const DWORD err = GetLastError();
        if (wrote) _exit(1);
        if (w.messageNamesFile) {
          if (shown.size() != 1 || answer.Overruns()) _exit(2);
          _exit(shown[0].find(path) != std::string::npos ? 0 : 3);
        }
        _exit(err == want ? 0 : 100 + int(err % 100));
      }
      int status = 0;
      waitpid(pid, &status, 0);
      chmod(folder.c_str(), 0700);
      const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
      EXPECT_TRUE(WIFEXITED(status)) << "the writer brought the process down or hung (signal "
                                     << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << ")";
      EXPECT_NE(code, 1) << "said it wrote";
      EXPECT_NE(code, 2) << "no error box, or more than one";
      EXPECT_NE(code, 3) << "the error box does not name the file";
      EXPECT_LT(code, 100) << "failed without the system's error (last error " << (code - 100) << " mod 100)";
      EXPECT_TRUE(FdBytes(path) == old) << "the old file was changed";
      EXPECT_EQ(FdNames(folder), std::vector<std::string>{w.file}) << "a partial file left behind";
    }
  }
  DocHost()->interactiveSaving = TRUE;
  browse::FreeCache(cache);
  DeleteFragment(sel);
  mono->Release();
  wa->Release();
  App().CloseDocument(d);
  ShellTest::Pump();
}
