// Settings files: reading, listing, writing, deleting, truncation and safe replacement.
#include <windows.h>
#include <win/profilebatch.h>

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Many expected values below depend on this text: a repeated key and section in another case,
// padded names, a line ended by a bare newline, an unpaired quote and a line without an equals
// sign. Change a line only together with the tests that read it.
const char kSample[] =
    "; settings of the test\r\n"
    "[Main]\r\n"
    "Name = Lumivex   \r\n"
    "Quoted = \"  spaced  \"\r\n"
    "Single='x'\r\n"
    "Half=\"abc\r\n"
    "Empty=\r\n"
    "Num1=12abc\r\n"
    "Num2=-7\r\n"
    "Num3=abc\r\n"
    "Num4=0x1F\r\n"
    "Num5=  +5 \n"
    "; a comment=not a key\r\n"
    "NoEquals\r\n"
    "name=second\r\n"
    "[main]\r\n"
    "Other=1\r\n"
    "  [ Second Section ]  \r\n"
    "k=v\r\n";

// Binary mode keeps each "\r\n" as it stands, so tests can compare exact bytes. A missing file
// gives an empty string, the same as an empty file.
std::string ReadAll(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Writes past the profile calls, straight into the existing file, and so can play the part of
// another program changing it.
void WriteAll(const std::string &path, const std::string &text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
}

// Each test gets a fresh folder holding one file, test.ini with the sample text, so a test may
// damage or delete it without touching the next one.
class Profile : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/lvprofileXXXXXX";
    // mkdtemp writes the chosen name over the X characters, so the template must be a writable
    // array and not a literal.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    file_ = dir_ + "/test.ini";
    WriteAll(file_, kSample);
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
  // The list of a null-separated buffer.
  static std::vector<std::string> List(const char *buf, DWORD len) {
    std::vector<std::string> out;
    for (DWORD i = 0; i < len;) {
      // Takes one string up to its zero, then steps over both. For "a=1", zero, "b=2", zero the
      // length is 8 and i goes 0, 4, 8. The length counts the zero after each string but not the
      // extra one that closes the list.
      out.emplace_back(buf + i);
      i += (DWORD)out.back().size() + 1;
    }
    return out;
  }
  std::string dir_, file_;
};

TEST_F(Profile, ReadsValues) {
  struct Case {
    const char *section, *key, *def;
    // The size told to the call, which may be less than the real 64-byte buffer. The result is the
    // number of characters without the closing zero.
    DWORD size;
    const char *text;
    DWORD result;
  } cases[] = {
      {"Main", "Name", "d", 64, "Lumivex", 7},
      {"MAIN", "NAME", "d", 64, "Lumivex", 7},         // case-insensitive, first match
      {"main", "Quoted", "d", 64, "  spaced  ", 10},   // one pair of quotes removed
      {"Main", "Single", "d", 64, "x", 1},
      {"Main", "Half", "d", 64, "\"abc", 4},           // unpaired quote kept
      {"Main", "Empty", "d", 64, "", 0},               // present but empty: no default
      {"Main", "NoEquals", "dflt", 64, "dflt", 4},
      {"Main", "; a comment", "dflt", 64, "dflt", 4},
      {"Main", "Missing", "  dflt  ", 64, "  dflt", 6},  // default loses trailing blanks
      {"Main", "Missing", nullptr, 64, "", 0},
      {"Nowhere", "Name", "d", 64, "d", 1},
      {"Main", "Other", "d", 64, "d", 1},              // only the first [Main] is searched
      {"Second Section", "K", "d", 64, "v", 1},
      {" Second Section ", " k\t", "d", 64, "v", 1},   // blanks around names do not count
      {"Main", "Name", "d", 4, "Lum", 3},              // cut to size - 1
      {"Main", "Name", "d", 1, "", 0},
      {"Main", "Missing", "default", 4, "def", 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    char buf[64];
    // Filled with x so that a missing closing zero shows up as a wrong string.
    memset(buf, 'x', sizeof buf);
    EXPECT_EQ(GetPrivateProfileStringA(c.section, c.key, c.def, buf, c.size, file_.c_str()), c.result);
    EXPECT_STREQ(buf, c.text);
  }
}

TEST_F(Profile, ReadsIntegers) {
  // Reading stops at the first character that is no digit, so "12abc" gives 12, and "0x1F" is read
  // as hexadecimal, 16 + 15 = 31. A value that does not start with a number gives the default 99,
  // as an empty or missing one does.
  struct Case {
    const char *key;
    int result;
  } cases[] = {
      {"Num1", 12}, {"Num2", -7}, {"Num3", 99}, {"Num4", 31}, {"Num5", 5},
      {"Empty", 99}, {"Name", 99}, {"Missing", 99}, {"Quoted", 99},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.key);
    // The call returns an unsigned value; the cast brings -7 back.
    EXPECT_EQ((int)GetPrivateProfileIntA("Main", c.key, 99, file_.c_str()), c.result);
  }
}

TEST_F(Profile, ListsKeysAndSections) {
  char buf[256];
  // A null key asks for the key names. Both spellings of the repeated key are listed, while the
  // comment, the line without an equals sign and the key of the second [main] are not.
  DWORD n = GetPrivateProfileStringA("Main", nullptr, "", buf, sizeof buf, file_.c_str());
  EXPECT_EQ(List(buf, n), (std::vector<std::string>{"Name", "Quoted", "Single", "Half", "Empty", "Num1", "Num2",
                                                    "Num3", "Num4", "Num5", "name"}));
  EXPECT_EQ(buf[n], '\0');
  n = GetPrivateProfileSectionNamesA(buf, sizeof buf, file_.c_str());
  EXPECT_EQ(List(buf, n), (std::vector<std::string>{"Main", "main", "Second Section"}));
  EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, nullptr, buf, sizeof buf, file_.c_str()), n);

  // A list that does not fit is cut and ends in two zeros; the result is size - 2.
  memset(buf, 'x', sizeof buf);
  // Of 8 bytes two are kept for the closing zeros, which leaves 6: "Name", its zero and the first
  // letter of "Quoted".
  EXPECT_EQ(GetPrivateProfileStringA("Main", nullptr, "", buf, 8, file_.c_str()), 6u);
  EXPECT_EQ(std::string(buf, 8), std::string("Name\0Q\0\0", 8));
  // Here the cut falls right after "Main" and its zero, 5 characters, and the two closing zeros
  // fill the 7 bytes.
  EXPECT_EQ(GetPrivateProfileSectionNamesA(buf, 7, file_.c_str()), 5u);
  EXPECT_EQ(std::string(buf, 7), std::string("Main\0\0\0", 7));
  EXPECT_EQ(GetPrivateProfileSectionNamesA(buf, 2, file_.c_str()), 0u);
  EXPECT_EQ(std::string(buf, 2), std::string("\0\0", 2));
  // The keys of a missing section: the default.
  EXPECT_EQ(GetPrivateProfileStringA("Nowhere", nullptr, "none", buf, sizeof buf, file_.c_str()), 4u);
  EXPECT_STREQ(buf, "none");
}

TEST_F(Profile, ReadsAndWritesWholeSections) {
  char buf[64];
  DWORD n = GetPrivateProfileSectionA("second section", buf, sizeof buf, file_.c_str());
  EXPECT_EQ(List(buf, n), std::vector<std::string>{"k=v"});
  n = GetPrivateProfileSectionA("Main", buf, 16, file_.c_str());
  // 16 - 2 = 14: the 12 characters of "Name=Lumivex", a zero and one Q. The blanks around the
  // equals sign and at the line's end are gone.
  EXPECT_EQ(n, 14u);
  EXPECT_EQ(std::string(buf, 16), std::string("Name=Lumivex\0Q\0\0", 16));

  // The literal's own closing zero follows the written one and so ends the list. Replacing the
  // section drops the old k=v, blanks around names and values go, and "junk", having no equals
  // sign, is not among the lines read back.
  ASSERT_TRUE(WritePrivateProfileSectionA("Second Section", "a=1\0 b = 2 \0junk\0", file_.c_str()));
  n = GetPrivateProfileSectionA("Second Section", buf, sizeof buf, file_.c_str());
  EXPECT_EQ(List(buf, n), (std::vector<std::string>{"a=1", "b=2"}));
  ASSERT_TRUE(WritePrivateProfileSectionA("New", "x=y\0", file_.c_str()));
  // The value is "y", no number, so the default 5 comes back; the string read below shows that the
  // key is there.
  EXPECT_EQ(GetPrivateProfileIntA("new", "x", 5, file_.c_str()), 5u);
  char v[8];
  GetPrivateProfileStringA("new", "x", "", v, sizeof v, file_.c_str());
  EXPECT_STREQ(v, "y");
  // A null list deletes the section, header included, whereas an entry list replaces its lines.
  ASSERT_TRUE(WritePrivateProfileSectionA("New", nullptr, file_.c_str()));
  EXPECT_EQ(GetPrivateProfileSectionA("New", buf, sizeof buf, file_.c_str()), 0u);
}

TEST_F(Profile, WritesReplaceAddAndDelete) {
  const char *f = file_.c_str();
  char buf[64];
  ASSERT_TRUE(WritePrivateProfileStringA("MAIN", "NAME", "Other", f));  // first match replaced
  GetPrivateProfileStringA("Main", "Name", "", buf, sizeof buf, f);
  EXPECT_STREQ(buf, "Other");
  GetPrivateProfileStringA("Main", "name", "", buf, sizeof buf, f);
  // Reading "name" finds the replaced first key and not the later "name=second", since case does
  // not count and the first match wins.
  EXPECT_STREQ(buf, "Other");
  ASSERT_TRUE(WritePrivateProfileStringA("Main", "Added", " 42", f));
  EXPECT_EQ(GetPrivateProfileIntA("Main", "Added", 0, f), 42u);
  ASSERT_TRUE(WritePrivateProfileStringA("Fresh", "k", "v", f));
  ASSERT_TRUE(WritePrivateProfileStringA("Main", "Single", nullptr, f));  // delete a key
  EXPECT_EQ(GetPrivateProfileStringA("Main", "Single", "gone", buf, sizeof buf, f), 4u);
  ASSERT_TRUE(WritePrivateProfileStringA("Second Section", nullptr, nullptr, f));  // delete a section
  EXPECT_EQ(GetPrivateProfileStringA("Second Section", "k", "gone", buf, sizeof buf, f), 4u);
  EXPECT_TRUE(WritePrivateProfileStringA("Nowhere", "k", nullptr, f));  // nothing to delete
  EXPECT_FALSE(WritePrivateProfileStringA(nullptr, "k", "v", f));

  std::string text = ReadAll(file_);
  EXPECT_EQ(text.find("; settings of the test\r\n"), 0u);          // comments survive
  EXPECT_NE(text.find("; a comment=not a key\r\n"), std::string::npos);
  EXPECT_NE(text.find("Name=Other\r\n"), std::string::npos);
  EXPECT_NE(text.find("Added=42\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\n[Fresh]\r\nk=v\r\n"), std::string::npos);
  EXPECT_EQ(text.find("Single"), std::string::npos);
  EXPECT_EQ(text.find("Second Section"), std::string::npos);
}

TEST_F(Profile, MissingFilesAndFolders) {
  std::string missing = dir_ + "/none.ini";
  char buf[16];
  EXPECT_EQ(GetPrivateProfileStringA("S", "k", "def", buf, sizeof buf, missing.c_str()), 3u);
  // The default passes through an unsigned result, so -3 has to be compared as UINT.
  EXPECT_EQ(GetPrivateProfileIntA("S", "k", -3, missing.c_str()), (UINT)-3);
  EXPECT_EQ(GetPrivateProfileSectionNamesA(buf, sizeof buf, missing.c_str()), 0u);
  // A write creates a missing file, but not a missing folder, as the last check shows.
  ASSERT_TRUE(WritePrivateProfileStringA("S", "k", "v", missing.c_str()));
  EXPECT_EQ(ReadAll(missing), "[S]\r\nk=v\r\n");
  std::string noFolder = dir_ + "/no/such/folder.ini";
  EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "v", noFolder.c_str()));
}

TEST_F(Profile, WindowsPathsAndProgramFolder) {
  ASSERT_EQ(mkdir((dir_ + "/Sub").c_str(), 0755), 0);
  WriteAll(dir_ + "/Sub/Settings.ini", "[a]\nb=c\n");
  // Separators and letter case both differ from the names on disk, in the folder as well as in the
  // file.
  std::string winPath = dir_ + "\\SUB\\settings.INI";
  char buf[8];
  GetPrivateProfileStringA("A", "B", "", buf, sizeof buf, winPath.c_str());
  EXPECT_STREQ(buf, "c");

  // A name without a folder lives in the program folder.
  const char *name = "lv_profile_test.ini";
  ASSERT_TRUE(WritePrivateProfileStringA("S", "k", "here", name));
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, sizeof self);
  // Keeps the program's path up to and including the last slash, then adds the bare name.
  std::string beside = std::string(self).substr(0, std::string(self).rfind('/') + 1) + name;
  EXPECT_EQ(ReadAll(beside), "[S]\r\nk=here\r\n");
  // TearDown clears dir_ alone, so a file beside the program has to be removed here.
  unlink(beside.c_str());
}

// A name found as written is read before one spelt in another case, and each file keeps
// its own contents.
TEST_F(Profile, NameAsWrittenBeforeAnotherCase) {
  WriteAll(dir_ + "/Case.ini", "[a]\nb=1\n");
  std::string lower = dir_ + "/case.ini", upper = dir_ + "/Case.ini";
  EXPECT_EQ(GetPrivateProfileIntA("a", "b", 0, lower.c_str()), 1u);
  WriteAll(lower, "[a]\nb=2\n");
  // The earlier read of this name was answered from Case.ini. Now that the exact name exists it
  // must win, so neither the old match nor its contents may be reused.
  EXPECT_EQ(GetPrivateProfileIntA("a", "b", 0, lower.c_str()), 2u);
  EXPECT_EQ(GetPrivateProfileIntA("a", "b", 0, upper.c_str()), 1u);
  unlink(lower.c_str());
  EXPECT_EQ(GetPrivateProfileIntA("a", "b", 0, lower.c_str()), 1u);
}

TEST_F(Profile, WritesThroughSymbolicLinks) {
  std::string link = dir_ + "/link.ini";
  ASSERT_EQ(symlink(file_.c_str(), link.c_str()), 0);
  ASSERT_TRUE(WritePrivateProfileStringA("Main", "Name", "Linked", link.c_str()));
  struct stat st;
  // lstat looks at the link itself; stat would follow it and report a regular file even if the
  // link were intact.
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_NE(ReadAll(file_).find("Name=Linked\r\n"), std::string::npos);
}

TEST_F(Profile, SeesChangesMadeByOthers) {
  // This read gives any remembered copy of the file a chance to form; the reads after the rewrite
  // and after the deletion must not be answered from it.
  EXPECT_EQ(GetPrivateProfileIntA("main", "num2", 0, file_.c_str()), (UINT)-7);
  WriteAll(file_, "[Main]\nNum2=1234\n");
  EXPECT_EQ(GetPrivateProfileIntA("main", "num2", 0, file_.c_str()), 1234u);
  unlink(file_.c_str());
  EXPECT_EQ(GetPrivateProfileIntA("main", "num2", 0, file_.c_str()), 0u);
}

TEST_F(Profile, FailedWriteLeavesTheOldFile) {
  // Grow the file beyond what the process may write, then make a write fail half-way.
  std::string big = kSample;
  for (int i = 0; i < 200; i++) big += "key" + std::to_string(i) + "=some value to make the file longer\r\n";
  WriteAll(file_, big);
  // Writing past the size limit raises SIGXFSZ, which by default ends the process. Ignored, it
  // lets the write fail with an error instead.
  signal(SIGXFSZ, SIG_IGN);
  rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  // Half the file's size is enough to start a rewrite but not to finish it. Only the soft limit is
  // lowered, so the process may raise it again afterwards.
  small.rlim_cur = big.size() / 2;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  BOOL ok = WritePrivateProfileStringA("Main", "Name", "Changed", file_.c_str());
  // Taken at once, before another call can change the last error.
  const DWORD err = GetLastError();
  // The limit covers every file the process writes, so it is lifted before any check can print or
  // fail.
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_FALSE(ok);
  EXPECT_EQ(err, DWORD(ERROR_DISK_FULL));  // the system's reason, not a general write fault
  EXPECT_EQ(ReadAll(file_), big);
  char buf[16];
  GetPrivateProfileStringA("Main", "Name", "", buf, sizeof buf, file_.c_str());
  EXPECT_STREQ(buf, "Lumivex");
  // No temporary file is left behind.
  std::string cmd = "test $(ls -A '" + dir_ + "' | wc -l) -eq 1";
  // ls -A counts hidden names too, so a leftover of any name beside test.ini makes the count 2 and
  // the command fail.
  EXPECT_EQ(system(cmd.c_str()), 0);
}

// A batch's writes show to reads at once, leave the file alone until the batch ends (the
// outer one where they nest), then reach it in one replacement; what another process wrote
// meanwhile stays, and another thread's writes go on straight to the file.
TEST_F(Profile, BatchedWritesReachTheFileOnceAtTheEnd) {
  struct stat before, now;
  // Begun twice, so the first end below must leave everything pending and the second must write.
  LvBeginProfileBatch();
  LvBeginProfileBatch();
  for (int i = 0; i < 20; i++)
    EXPECT_TRUE(WritePrivateProfileStringA("Batch", ("k" + std::to_string(i)).c_str(), std::to_string(i).c_str(),
                                           file_.c_str()));
  EXPECT_TRUE(WritePrivateProfileStringA("Main", "Other", nullptr, file_.c_str()));
  EXPECT_TRUE(WritePrivateProfileSectionA("Whole", "a=1\0b=2\0", file_.c_str()));
  // Reads on the thread that holds the batch see its pending writes, although the file still
  // equals the sample.
  EXPECT_EQ(GetPrivateProfileIntA("batch", "k7", -1, file_.c_str()), 7u);
  EXPECT_EQ(GetPrivateProfileIntA("main", "other", -1, file_.c_str()), (UINT)-1);
  EXPECT_EQ(GetPrivateProfileIntA("whole", "b", -1, file_.c_str()), 2u);
  EXPECT_EQ(ReadAll(file_), kSample);
  // Runs outside the batch, which belongs to the thread that began it. Joining first makes sure
  // the write is done before the file is read.
  std::thread other([this] { WritePrivateProfileStringA("Other thread", "x", "1", file_.c_str()); });
  other.join();
  EXPECT_NE(ReadAll(file_).find("[Other thread]"), std::string::npos);
  // Adds a section in place, behind the batch's back; the final write has to merge with it and not
  // put back the text seen at the start.
  WriteAll(file_, ReadAll(file_) + "[Another process]\r\ny=2\r\n");
  // Taken after all outside changes, so that a different inode later can come only from the
  // batch's own write.
  ASSERT_EQ(stat(file_.c_str(), &before), 0);
  LvEndProfileBatch();
  ASSERT_EQ(stat(file_.c_str(), &now), 0);
  EXPECT_EQ(now.st_ino, before.st_ino);  // the inner end writes nothing
  LvEndProfileBatch();
  ASSERT_EQ(stat(file_.c_str(), &now), 0);
  // Replacement puts a new file under the old name. Both exist at the same moment, so their inode
  // numbers must differ; a write in place would keep the number.
  EXPECT_NE(now.st_ino, before.st_ino);
  const std::string text = ReadAll(file_);
  for (const char *part : {"k0=0", "k19=19", "[Whole]\r\na=1\r\nb=2", "[Other thread]", "[Another process]"})
    EXPECT_NE(text.find(part), std::string::npos) << part;
  EXPECT_EQ(GetPrivateProfileIntA("main", "other", -1, file_.c_str()), (UINT)-1);
  EXPECT_EQ(GetPrivateProfileIntA("another process", "y", -1, file_.c_str()), 2u);
  // an end without a begin writes nothing, and later writes go straight to the file
  LvEndProfileBatch();
  EXPECT_TRUE(WritePrivateProfileStringA("After", "z", "3", file_.c_str()));
  EXPECT_NE(ReadAll(file_).find("[After]\r\nz=3"), std::string::npos);
}

// The key thread t writes in its i-th step.
std::string ThreadKey(int t, int i) {
  char key[32];
  snprintf(key, sizeof key, "t%d_%d", t, i);
  return key;
}

// Each write changes one key but has to carry over the rest of the file. If two threads started
// from the same old text, the later one would wipe out the other's key; all 40 must be there at
// the end.
TEST_F(Profile, ConcurrentWritersLoseNothing) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([this, t] {
      for (int i = 0; i < 10; i++) {
        std::string key = ThreadKey(t, i);
        WritePrivateProfileStringA("Threads", key.c_str(), std::to_string(i).c_str(), file_.c_str());
      }
    });
  // All writers must be done before the first read below.
  for (auto &th : threads) th.join();
  for (int t = 0; t < 4; t++)
    for (int i = 0; i < 10; i++) {
      std::string key = ThreadKey(t, i);
      EXPECT_EQ(GetPrivateProfileIntA("Threads", key.c_str(), -1, file_.c_str()), (UINT)i);
    }
}

TEST_F(Profile, UserSettingsLiveInTheConfigurationFolder) {
  // Points the user's configuration folder at the test folder, so real settings stay untouched.
  // The variable holds for the whole process and is therefore removed at the end.
  setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  ASSERT_TRUE(WriteProfileStringA("windows", "device", "none"));
  // The folder did not exist before, so the first write has to create it along with the file.
  EXPECT_EQ(ReadAll(dir_ + "/lumivex/win.ini"), "[windows]\r\ndevice=none\r\n");
  char buf[16];
  EXPECT_EQ(GetProfileStringA("Windows", "Device", "", buf, sizeof buf), 4u);
  EXPECT_STREQ(buf, "none");
  ASSERT_TRUE(WriteProfileSectionA("Nums", "n=17\0"));
  EXPECT_EQ(GetProfileIntA("nums", "N", 0), 17u);
  // "n=17" is 4 characters and its zero makes 5; the closing zero of the list is not counted.
  EXPECT_EQ(GetProfileSectionA("nums", buf, sizeof buf), 5u);
  EXPECT_EQ(GetPrivateProfileIntA("nums", "n", 0, nullptr), 17u);  // null file: the same file
  unsetenv("XDG_CONFIG_HOME");
}

}  // namespace

namespace {

// Two processes writing their own keys into one file at the same time lose none of them.
TEST_F(Profile, ConcurrentWritersOfOtherProcessesLoseNothing) {
  const int kKeys = 150;
  // Both processes run the loop below, each with its own key prefix. Locks that work among threads
  // alone would not keep them apart.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  const char *who = child == 0 ? "child" : "parent";
  for (int i = 0; i < kKeys; ++i) {
    char key[32];
    snprintf(key, sizeof key, "%s%d", who, i);
    // The child reports failure through its exit status. It leaves by _exit, so it never reaches
    // TearDown, which would delete the folder while the parent is still writing.
    if (!WritePrivateProfileStringA("Race", key, "1", file_.c_str()) && child == 0) _exit(2);
  }
  if (child == 0) _exit(0);
  int status = 0;
  // The child must have ended before the keys are checked, or its last writes might not be there
  // yet.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Both prefixes with 150 keys each make 300; a key overwritten by the other process reads as the
  // default 0.
  for (const char *name : {"child", "parent"})
    for (int i = 0; i < kKeys; ++i) {
      char key[32];
      snprintf(key, sizeof key, "%s%d", name, i);
      EXPECT_EQ(GetPrivateProfileIntA("Race", key, 0, file_.c_str()), 1u) << key;
    }
}

}  // namespace
