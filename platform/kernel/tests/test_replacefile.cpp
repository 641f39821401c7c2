// LvReplaceFile: the new content under a temporary name beside the target, the target
// replaced only by a commit; its mode, its links and a read-only target kept.
#include <gtest/gtest.h>
#include <windows.h>
#include <win/replacefile.h>

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

class ReplaceFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/lvreplaceXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    chmod(dir.c_str(), 0755);
    ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
  }
  std::string P(const std::string &name) const { return dir + "/" + name; }
  static void Put(const std::string &p, const std::string &text) { std::ofstream(p, std::ios::binary) << text; }
  static std::string Get(const std::string &p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  static unsigned Mode(const std::string &p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    if (DIR *d = opendir(dir.c_str())) {
      while (dirent *e = readdir(d))
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) out.push_back(e->d_name);
      closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string dir;
};

TEST_F(ReplaceFile, TheTargetChangesOnlyAtTheCommit) {
  struct Case {
    const char *name;
    bool exists;
    unsigned mode;  // of the old file
    bool commit;    // else abort
  } cases[] = {
      {"existing file, committed: its mode kept", true, 0640, true},
      {"existing file, aborted", true, 0640, false},
      {"new file, committed", false, 0, true},
      {"new file, aborted", false, 0, false},
  };
  const mode_t savedMask = umask(027);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = P("target.txt");
    unlink(target.c_str());
    if (c.exists) {
      Put(target, "the old content, longer than the new");
      chmod(target.c_str(), c.mode);
    }
    LvReplaceFile out;
    ASSERT_TRUE(out.Begin(target.c_str()));
    ASSERT_NE(std::string(out.TempPath()), target);
    EXPECT_EQ(std::string(out.TempPath()).rfind(dir + "/", 0), 0u) << "beside the target";
    Put(out.TempPath(), "new");
    EXPECT_EQ(Get(target), c.exists ? "the old content, longer than the new" : "") << "untouched before the commit";
    if (c.commit) {
      ASSERT_TRUE(out.Commit());
      EXPECT_EQ(Get(target), "new");
      EXPECT_EQ(Mode(target), c.exists ? c.mode : 0640u);
    } else {
      out.Abort();
      EXPECT_EQ(access(target.c_str(), F_OK) == 0, c.exists);
      if (c.exists) {
        EXPECT_EQ(Get(target), "the old content, longer than the new");
      }
    }
    EXPECT_EQ(Names(), c.exists || c.commit ? std::vector<std::string>{"target.txt"} : std::vector<std::string>{});
  }
  umask(savedMask);
  // an object that goes without a commit removes its file
  Put(P("target.txt"), "new");
  {
    LvReplaceFile out(P("target.txt").c_str());
    Put(out.TempPath(), "lost");
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"target.txt"});
  EXPECT_EQ(Get(P("target.txt")), "new");
}

// A file of another user's, replaced by the superuser (a program run as root on that user's
// picture), stays that user's, with its group and mode.
TEST_F(ReplaceFile, TheTargetsOwnerIsKept) {
  if (geteuid() != 0) GTEST_SKIP() << "only the superuser may give a file to another user";
  const std::string target = P("theirs.png");
  Put(target, "old");
  ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
  chmod(target.c_str(), 0640);
  LvReplaceFile out;
  ASSERT_TRUE(out.Begin(target.c_str()));
  Put(out.TempPath(), "new");
  ASSERT_TRUE(out.Commit());
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Get(target), "new");
}

TEST_F(ReplaceFile, WindowsPathsLinksAndFilesThatMayNotBeWritten) {
  // a path written with backslashes and in another letter case
  Put(P("Picture.TIF"), "old");
  std::string windows = dir + "\\picture.tif";
  LvReplaceFile out;
  ASSERT_TRUE(out.Begin(windows.c_str()));
  EXPECT_EQ(std::string(out.TargetPath()), P("Picture.TIF"));
  Put(out.TempPath(), "new");
  ASSERT_TRUE(out.Commit());
  EXPECT_EQ(Get(P("Picture.TIF")), "new");

  // a link stays a link: the file it leads to is replaced
  ASSERT_EQ(mkdir(P("real").c_str(), 0755), 0);
  Put(P("real/file"), "old");
  ASSERT_EQ(symlink((dir + "/real/file").c_str(), P("link").c_str()), 0);
  ASSERT_TRUE(out.Begin(P("link").c_str()));
  Put(out.TempPath(), "through the link");
  ASSERT_TRUE(out.Commit());
  struct stat st {};
  ASSERT_EQ(lstat(P("link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(Get(P("real/file")), "through the link");

  // a folder that does not exist, and a folder as the target
  EXPECT_FALSE(out.Begin(P("no/such/file").c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(out.Begin(P("real").c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));

  // a device takes the data itself
  ASSERT_TRUE(out.Begin("/dev/null"));
  EXPECT_STREQ(out.TempPath(), "/dev/null");
  EXPECT_TRUE(out.Commit());
  EXPECT_EQ(access("/dev/null", F_OK), 0);
}

// In a folder that takes no new file, and over a file that may not be written, Begin fails
// and nothing changes. Run as a user other than root (root writes anywhere).
TEST_F(ReplaceFile, AFolderOrFileThatTakesNoWriteIsRefused) {
  Put(P("kept"), "old");
  Put(P("readonly"), "old");
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0) {
      if (chown(dir.c_str(), 65534, 65534) || chown(P("kept").c_str(), 65534, 65534) ||
          chown(P("readonly").c_str(), 65534, 65534) || setresgid(65534, 65534, 65534) ||
          setresuid(65534, 65534, 65534))
        _exit(3);
    }
    chmod(P("readonly").c_str(), 0444);
    LvReplaceFile ro;
    if (ro.Begin(P("readonly").c_str()) || GetLastError() != ERROR_ACCESS_DENIED || ro.SystemError() != EACCES)
      _exit(4);
    chmod(dir.c_str(), 0555);
    LvReplaceFile out;
    if (out.Begin(P("kept").c_str()) || GetLastError() != ERROR_ACCESS_DENIED || out.SystemError() != EACCES)
      _exit(5);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Get(P("kept")), "old");
  EXPECT_EQ(Get(P("readonly")), "old");
  EXPECT_EQ(Names(), (std::vector<std::string>{"kept", "readonly"}));
}

// A file nobody may write is read-only for the superuser too: Begin refuses it, the file as
// it was.
TEST_F(ReplaceFile, AFileNobodyMayWriteIsRefusedToEveryone) {
  Put(P("readonly"), "old");
  chmod(P("readonly").c_str(), 0444);
  LvReplaceFile out;
  EXPECT_FALSE(out.Begin(P("readonly").c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(out.SystemError(), EACCES);
  EXPECT_EQ(Get(P("readonly")), "old");
  chmod(P("readonly").c_str(), 0644);
}

// A failed Begin keeps the system's error number, so that its words can be shown; a
// successful one has none.
TEST_F(ReplaceFile, AFailureKeepsTheSystemsErrorNumber) {
  Put(P("plain"), "old");
  mkdir(P("folder").c_str(), 0755);
  struct Case {
    const char *target;
    int err;
  } cases[] = {
      {"missing/new", ENOENT},
      {"plain/new", ENOTDIR},
      {"folder", EISDIR},
      {"plain", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.target);
    LvReplaceFile out;
    EXPECT_EQ(bool(out.Begin(P(c.target).c_str())), c.err == 0);
    EXPECT_EQ(out.SystemError(), c.err) << strerror(out.SystemError());
  }
  EXPECT_EQ(Get(P("plain")), "old");
}

}  // namespace
