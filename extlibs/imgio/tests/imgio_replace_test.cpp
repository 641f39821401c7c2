// A save replaces the file it names only when the new file is whole: every writer, over an
// existing file, with the options dialog cancelled (the file untouched while the dialog is
// open), the progress stopped, a write failing at the file size limit, a folder that takes
// no new file, and a save that succeeds (the old file's mode kept, the result read by
// ImageMagick). Nothing of a failed save is left in the folder.
#include <convdialog.h>
#include <convtest.h>
#include <gtest/gtest.h>
#include <imgio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <dirent.h>
#include <random>
#include <string>
#include <vector>

#include "memimage.h"

using namespace convtest;
using namespace convdialog;
using namespace imgiotest;

namespace {

// A noisy colour picture: no writer squeezes it below a few kilobytes.
MemImage NoisyImage(int w, int h) {
  MemImage m;
  m.w = w;
  m.h = h;
  m.type = 16;
  m.rows.assign(m.Stride() * size_t(h), 0);
  std::mt19937 gen(7);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * 3; ++x) m.Row(y)[x] = BYTE(gen());
  return m;
}

int RpWrite(const std::string& path, const MemImage& img, int format, HWND owner, int interactive,
            CProgress* progress = nullptr) {
  char buf[MAX_PATH];
  snprintf(buf, sizeof buf, "%s", path.c_str());
  MemSource source(img);
  return ImExp_WriteFile(&source, owner, buf, &format, progress, nullptr, interactive);
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) out.push_back(e->d_name);
    closedir(d);
  }
  return out;
}

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}

// Runs fn in a child process and gives its exit code (-1 when it did not exit).
template <class F>
int InChild(F fn) {
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) _exit(fn());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct CancelAtFirstStep : CProgress {
  void Begin() override {}
  void End() override {}
  int Step(int, int) override { return 0; }
};

struct Writer {
  const char* ext;
  int format;
  bool dialog;  // shows an options dialog when interactive
};
const Writer kWriters[] = {
    {"tif", IMEXP_FORMAT_TIFF, true}, {"bmp", IMEXP_FORMAT_BMP, true}, {"tga", IMEXP_FORMAT_TGA, true},
    {"jp2", IMEXP_FORMAT_JP2, true},  {"jpc", IMEXP_FORMAT_JPC, true}, {"png", IMEXP_FORMAT_PNG, false},
    {"jpg", IMEXP_FORMAT_JPEG, false},
};

class ImgioReplace : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { owner_ = MakeOwner(); }
  static void TearDownTestSuite() { DestroyWindow(owner_); }
  static HWND owner_;
};
HWND ImgioReplace::owner_;

TEST_F(ImgioReplace, AFailedOrCancelledSaveLeavesTheOldFileWhole) {
  const MemImage img = NoisyImage(120, 90);
  const std::vector<BYTE> old = {'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e'};
  enum Way { kDialogCancel, kProgressStop, kSizeLimit, kReadOnlyFolder };
  const char* const wayName[] = {"options dialog cancelled", "progress stopped", "size limit", "read-only folder"};
  for (const Writer& w : kWriters) {
    for (Way way : {kDialogCancel, kProgressStop, kSizeLimit, kReadOnlyFolder}) {
      if (way == kDialogCancel && !w.dialog) continue;
      SCOPED_TRACE(std::string(w.ext) + ": " + wayName[way]);
      TempDir dir;
      const std::string path = dir / ("picture." + std::string(w.ext));
      Spit(path, old);
      int r = -1;
      if (way == kDialogCancel) {
        bool untouched = false;
        Script script({Look([&](HWND) { untouched = Slurp(path) == old && Names(dir.path).size() <= 2; }),
                       Click(IDCANCEL)});
        r = RpWrite(path, img, w.format, owner_, 1);
        EXPECT_EQ(script.Left(), 0u);
        EXPECT_EQ(script.Overruns(), 0);
        EXPECT_TRUE(untouched) << "the file was changed while the dialog was open";
        EXPECT_EQ(GetLastError(), DWORD(IMEXP_CANCELLED));
      } else if (way == kProgressStop) {
        CancelAtFirstStep stop;
        r = RpWrite(path, img, w.format, owner_, 0, &stop);
        EXPECT_EQ(GetLastError(), DWORD(IMEXP_CANCELLED));
      } else if (way == kSizeLimit) {
        // the limit stands in for a full disk: write returns EFBIG
        r = InChild([&] {
          signal(SIGXFSZ, SIG_IGN);
          rlimit lim = {4096, 4096};
          setrlimit(RLIMIT_FSIZE, &lim);
          int ok = RpWrite(path, img, w.format, nullptr, 0);
          return ok ? 1 : GetLastError() == ERROR_DISK_FULL ? 0 : 2;
        });
      } else {
        // a folder that takes no new file, over a file the writer may write
        r = InChild([&] {
          if (geteuid() == 0) {
            if (chown(dir.path.c_str(), 65534, 65534) || chown(path.c_str(), 65534, 65534) ||
                setresgid(65534, 65534, 65534) || setresuid(65534, 65534, 65534))
              return 3;
          }
          chmod(dir.path.c_str(), 0555);
          int ok = RpWrite(path, img, w.format, nullptr, 0);
          return ok ? 1 : GetLastError() == ERROR_ACCESS_DENIED ? 0 : 2;
        });
        chmod(dir.path.c_str(), 0755);
      }
      EXPECT_EQ(r, 0);
      EXPECT_EQ(Slurp(path), old);
      EXPECT_EQ(Names(dir.path), std::vector<std::string>{"picture." + std::string(w.ext)}) << "a file left behind";
    }
  }
}

TEST_F(ImgioReplace, ASaveReplacesTheFileWholeAndKeepsItsMode) {
  if (!HaveTool("identify")) GTEST_SKIP() << "ImageMagick is not installed";
  const MemImage img = NoisyImage(120, 90);
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(w.ext);
    TempDir dir;
    const std::string path = dir / ("picture." + std::string(w.ext));
    Spit(path, std::vector<BYTE>(100000, 'x'));  // longer than the new file
    chmod(path.c_str(), 0640);
    ASSERT_EQ(RpWrite(path, img, w.format, nullptr, 0), 1);
    EXPECT_EQ(ModeOf(path), 0640u);
    EXPECT_EQ(Names(dir.path), std::vector<std::string>{"picture." + std::string(w.ext)});
    EXPECT_TRUE(Shell("identify -format '%w %h' " + path + " | grep -qx '120 90'")) << "not read back whole";
    // a new file takes the mode the umask leaves
    const std::string fresh = dir / ("new." + std::string(w.ext));
    const mode_t saved = umask(027);
    EXPECT_EQ(RpWrite(fresh, img, w.format, nullptr, 0), 1);
    umask(saved);
    EXPECT_EQ(ModeOf(fresh), 0640u);
  }
}

}  // namespace
