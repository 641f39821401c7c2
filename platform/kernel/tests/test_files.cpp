// Files, folders, searches, temporary files and the _lopen family.
#include <gtest/gtest.h>
#include <windows.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs the Win32 file calls against real files and checks the results, the last error and, through
// POSIX calls and streams, what is left on disk. The fixture makes a fresh temporary folder before
// a test and removes it afterwards, so the tests leave each other no files there. P and W name an
// entry of that folder with slashes or backslashes, and Put fills one. An HFILE of the _lopen
// family is the same handle as CreateFile's, so the tests cast between the two. The last test does
// without the fixture and maps a shared memory object instead.
class Files : public ::testing::Test {
 protected:
  // The temporary path ends with a separator, so the pattern is appended directly. mkdtemp
  // replaces the X characters inside the string's own buffer, and tmpl therefore holds the real
  // folder name once the call has succeeded.
  void SetUp() override {
    char tmp[MAX_PATH];
    ASSERT_GT(GetTempPathA(MAX_PATH, tmp), 0u);
    std::string tmpl = std::string(tmp) + "lvfilesXXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string P(const std::string &name) const { return dir + "/" + name; }
  // The same path written the Windows way.
  std::string W(const std::string &name) const {
    // With an empty name the result is the test folder with a trailing backslash; several tests
    // use W("") for that form.
    std::string s = P(name);
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
  }
  // The unnamed stream is destroyed at the end of the statement, so the text is flushed and the
  // file closed before the next call opens it. An existing file is replaced.
  void Put(const std::string &name, const std::string &text) const { std::ofstream(P(name)) << text; }
  // Asks the system directly instead of GetFileAttributesA, so a check does not depend on the
  // calls under test or on their matching of letter cases.
  static bool Exists(const std::string &p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0;
  }

  // Holds no trailing separator; P adds it.
  std::string dir;
};

// The default share of 0 keeps the file to this one handle, so a test must close it before it
// opens the same file again.
HANDLE OpenRW(const std::string &p, DWORD disposition, DWORD share = 0, DWORD flags = 0) {
  return CreateFileA(p.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, disposition, flags, nullptr);
}

TEST_F(Files, DeleteOnCloseTempFileIsGoneAfterClose) {
  char name[MAX_PATH];
  // The number 0 asks for a fresh name and also creates the file, so CREATE_ALWAYS below meets an
  // existing empty file.
  ASSERT_NE(GetTempFileNameA(dir.c_str(), "lvex40", 0, name), 0u);
  HANDLE h = OpenRW(name, CREATE_ALWAYS, 0, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "page data", 9, &n, nullptr));
  // The write left the position at 9, the end of the file; without going back the read would
  // return nothing.
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_BEGIN), 0u);
  // Zeroed and longer than the text, so the 9 bytes read are followed by a terminator for the
  // string comparison.
  char back[16] = {};
  ASSERT_TRUE(ReadFile(h, back, sizeof back, &n, nullptr));
  EXPECT_EQ(n, 9u);
  EXPECT_STREQ(back, "page data");
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(GetFileAttributesA(name), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
}

// A named pipe nobody writes to opens at once and reads as empty; for writing with nobody reading
// it is refused. Opening waited for a partner before, holding the program (a picture name
// handed over that was a pipe froze it).
TEST_F(Files, ANamedPipeWithoutAPartnerOpensWithoutWaiting) {
  const std::string pipe = P("pipe.png");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  HANDLE h = INVALID_HANDLE_VALUE;
  // The open runs on a thread of its own, so that a call that waits fails the test instead of
  // hanging it.
  std::thread opener([&] { h = CreateFileA(pipe.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr); });
  // Waits at most 500 times 10 ms, about 5 seconds, and stops as soon as the handle appears.
  for (int i = 0; i < 500 && h == INVALID_HANDLE_VALUE; ++i) usleep(10000);
  if (h == INVALID_HANDLE_VALUE) {
    // A blocked reader goes on once a writer opens the pipe. This has to come before the join,
    // which would otherwise wait for good.
    int unblock = open(pipe.c_str(), O_WRONLY);  // lets the waiting open go on
    opener.join();
    close(unblock);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    FAIL() << "the open waited for a program writing to the pipe";
  }
  opener.join();
  char b[8];
  // Starts at 99 so that the 0 below shows that ReadFile set the count.
  DWORD n = 99;
  EXPECT_TRUE(ReadFile(h, b, sizeof b, &n, nullptr));
  EXPECT_EQ(n, 0u);
  CloseHandle(h);
  EXPECT_EQ(CreateFileA(pipe.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
}

TEST_F(Files, SeeksPastFourGigabytesOnASparseFile) {
  HANDLE h = OpenRW(P("big"), CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The high part 1 and the low part 0x10 form the position 0x100000010. Writing 4 bytes there
  // ends the file at 0x100000014, which the size checks see as low 0x14 and high 1.
  LONG high = 1;
  EXPECT_EQ(SetFilePointer(h, 0x10, &high, FILE_BEGIN), 0x10u);
  EXPECT_EQ(high, 1);
  DWORD n;
  ASSERT_TRUE(WriteFile(h, "BLK!", 4, &n, nullptr));
  DWORD sizeHigh = 0;
  EXPECT_EQ(GetFileSize(h, &sizeHigh), 0x14u);
  EXPECT_EQ(sizeHigh, 1u);
  LARGE_INTEGER size;
  ASSERT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(size.QuadPart, 0x100000014LL);

  // the block back through the 64-bit call and from the end
  LARGE_INTEGER to, pos;
  to.QuadPart = -4;
  ASSERT_TRUE(SetFilePointerEx(h, to, &pos, FILE_END));
  EXPECT_EQ(pos.QuadPart, 0x100000010LL);
  char buf[4];
  ASSERT_TRUE(ReadFile(h, buf, 4, &n, nullptr));
  EXPECT_EQ(std::string(buf, 4), "BLK!");
  // a negative 64-bit distance relative to the current position
  high = -1;
  // High -1 and low -4 together are the 64-bit distance -4. The read ended at 0x100000014, so the
  // move lands on 0x100000010 and high comes back as 1.
  EXPECT_EQ(SetFilePointer(h, -4, &high, FILE_CURRENT), 0x10u);
  EXPECT_EQ(high, 1);
  // the sparse part reads as zeros
  to.QuadPart = 0xFFFFFFFFLL;
  // This is the last byte below 4 GiB, inside the hole before the block. Reading it moves the
  // position to 0x100000000.
  ASSERT_TRUE(SetFilePointerEx(h, to, nullptr, FILE_BEGIN));
  ASSERT_TRUE(ReadFile(h, buf, 1, &n, nullptr));
  EXPECT_EQ(buf[0], 0);

  // before the start: refused, position unchanged
  to.QuadPart = -1;
  EXPECT_FALSE(SetFilePointerEx(h, to, nullptr, FILE_BEGIN));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NEGATIVE_SEEK);
  EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NEGATIVE_SEEK);
  high = 0;
  // A move by 0 reports the position. It is still 0x100000000, low 0 and high 1, after the two
  // refused seeks.
  EXPECT_EQ(SetFilePointer(h, 0, &high, FILE_CURRENT), 0u);
  EXPECT_EQ(high, 1);
  // a position beyond 32 bits without the high part is refused and not taken
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  // The position is 0x100000000 here, and its low part alone would look like the start of the
  // file.
  EXPECT_NE(GetLastError(), (DWORD)ERROR_SUCCESS);
  EXPECT_EQ(SetFilePointer(h, 0x40, nullptr, FILE_BEGIN), 0x40u);
  // The end lies at 0x100000014, which does not fit a result without the high part. The next line
  // shows that the position stayed at 0x40.
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 0x40u);
  // _llseek returns a signed 32-bit position and has no high part, so the end of this file is out
  // of its reach too.
  EXPECT_EQ(_llseek((HFILE)(INT_PTR)h, 0, FILE_END), HFILE_ERROR);
  EXPECT_EQ(_llseek((HFILE)(INT_PTR)h, 0, FILE_CURRENT), 0x40);
  // a move from the current position that does not fit is refused where it started
  EXPECT_EQ(SetFilePointer(h, 0x10, nullptr, FILE_CURRENT), 0x50u);
  // 0x50 + 0x7FFFFFF0 is 0x80000040, above the largest positive 32-bit result, so the position has
  // to remain at 0x50.
  EXPECT_EQ(_llseek((HFILE)(INT_PTR)h, 0x7FFFFFF0, FILE_CURRENT), HFILE_ERROR);
  EXPECT_EQ(_llseek((HFILE)(INT_PTR)h, 0, FILE_CURRENT), 0x50);
  high = 0;
  // With a high part given, the low part counts as unsigned: -0x10 with high 0 is the position
  // 0xFFFFFFF0. Adding 0x20 would reach 0x100000010 and is refused without a high part, while
  // taking 0x20 away gives 0xFFFFFFD0.
  EXPECT_EQ(SetFilePointer(h, -0x10, &high, FILE_BEGIN), 0xFFFFFFF0u);
  EXPECT_EQ(SetFilePointer(h, 0x20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  EXPECT_EQ(SetFilePointer(h, -0x20, nullptr, FILE_CURRENT), 0xFFFFFFD0u);
  high = 1;
  SetFilePointer(h, 0, &high, FILE_BEGIN);

  // a low part of all ones is a valid position: the last error says so
  high = 0;
  // The return value equals INVALID_SET_FILE_POINTER although the move succeeded, so a caller has
  // to look at the last error to tell the two apart.
  EXPECT_EQ(SetFilePointer(h, -1, &high, FILE_BEGIN), 0xFFFFFFFFu);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SUCCESS);

  // Cuts the file at the position just set, one byte short of 4 GiB, so the block written at the
  // start of the test is gone. The size's low part is again all ones, with high 0.
  ASSERT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(GetFileSize(h, &sizeHigh), 0xFFFFFFFFu);
  EXPECT_EQ(sizeHigh, 0u);
  CloseHandle(h);
}

// A file about to be written reserves its room: the size and the bytes stay as they are, a
// file system that allocates blocks ahead (ext4, XFS) holds the whole size, and a smaller
// allocation than the file cuts the file.
TEST_F(Files, AllocationReservesRoomAndKeepsTheSize) {
  Put("a", "hello");
  HANDLE h = OpenRW(P("a"), OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  FILE_ALLOCATION_INFO info{};
  // 3 << 20 is 3145728 bytes, far more than the 5 in the file, so a size taken from the allocation
  // would show at once.
  info.AllocationSize.QuadPart = LONGLONG(3) << 20;
  ASSERT_TRUE(SetFileInformationByHandle(h, FileAllocationInfo, &info, sizeof info));
  EXPECT_EQ(GetFileSize(h, nullptr), 5u);
  struct stat st;
  ASSERT_EQ(stat(P("a").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 5);
  struct statfs fs;
  ASSERT_EQ(statfs(dir.c_str(), &fs), 0);
  // Only the file systems named above are held to the block count; another one may satisfy the
  // call without allocating ahead.
  if (fs.f_type == 0xEF53 || fs.f_type == 0x58465342) {
    // st_blocks counts units of 512 bytes whatever the block size of the file system, hence the
    // factor.
    EXPECT_GE(uint64_t(st.st_blocks) * 512, uint64_t(3) << 20) << "room of the whole size";
  }
  // writes go on where the file ends, into the room
  DWORD n = 0;
  // The end is at 5 and not at the end of the reserved room, so the byte appended next makes
  // "hello!" without a gap.
  ASSERT_EQ(SetFilePointer(h, 0, nullptr, FILE_END), 5u);
  ASSERT_TRUE(WriteFile(h, "!", 1, &n, nullptr));
  EXPECT_EQ(GetFileSize(h, nullptr), 6u);
  ASSERT_EQ(SetFilePointer(h, 0, nullptr, FILE_BEGIN), 0u);
  char back[16] = {};
  ASSERT_TRUE(ReadFile(h, back, sizeof back, &n, nullptr));
  EXPECT_EQ(std::string(back, n), "hello!");
  // the file's own size: nothing changes
  info.AllocationSize.QuadPart = 6;
  ASSERT_TRUE(SetFileInformationByHandle(h, FileAllocationInfo, &info, sizeof info));
  EXPECT_EQ(GetFileSize(h, nullptr), 6u);
  // smaller than the file: cut to it
  info.AllocationSize.QuadPart = 3;
  ASSERT_TRUE(SetFileInformationByHandle(h, FileAllocationInfo, &info, sizeof info));
  EXPECT_EQ(GetFileSize(h, nullptr), 3u);
  ASSERT_EQ(SetFilePointer(h, 0, nullptr, FILE_BEGIN), 0u);
  ASSERT_TRUE(ReadFile(h, back, sizeof back, &n, nullptr));
  EXPECT_EQ(std::string(back, n), "hel");
  // refused: a negative size, a short record, another class
  info.AllocationSize.QuadPart = -1;
  EXPECT_FALSE(SetFileInformationByHandle(h, FileAllocationInfo, &info, sizeof info));
  // A valid size again, so that the short record, the other class and the null pointer are what
  // the next three calls are refused for.
  info.AllocationSize.QuadPart = 100;
  EXPECT_FALSE(SetFileInformationByHandle(h, FileAllocationInfo, &info, sizeof info - 1));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(SetFileInformationByHandle(h, FileEndOfFileInfo, &info, sizeof info));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(SetFileInformationByHandle(h, FileAllocationInfo, nullptr, sizeof info));
  // The refused calls must not have cut or grown the file.
  EXPECT_EQ(GetFileSize(h, nullptr), 3u);
  CloseHandle(h);
  // a handle that may not write
  HANDLE r = CreateFileA(P("a").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(r, INVALID_HANDLE_VALUE);
  // info still holds the valid size 100, so the refusal comes from the read-only handle and not
  // from the record.
  EXPECT_FALSE(SetFileInformationByHandle(r, FileAllocationInfo, &info, sizeof info));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  CloseHandle(r);
  ASSERT_EQ(stat(P("a").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 3);
}

TEST_F(Files, TempFileNamesAreUniqueCreatedAndShaped) {
  std::vector<std::string> names(200);
  std::vector<std::thread> ts;
  for (int t = 0; t < 4; ++t)
    ts.emplace_back([&, t] {
      // Thread t takes the entries t, t + 4, t + 8 and so on. No two threads write the same
      // element, and together they fill all 200 without a lock.
      for (int i = t; i < 200; i += 4) {
        char buf[MAX_PATH];
        UINT n = GetTempFileNameA(dir.c_str(), "lvex40", 0, buf);
        EXPECT_NE(n, 0u);
        char hex[16];
        snprintf(hex, sizeof hex, "%X", n);
        // The prefix is cut to its first three letters, lvex40 to lve, and the number returned is
        // the one in the name, in hexadecimal without leading zeros.
        EXPECT_EQ(std::string(buf), dir + "/lve" + hex + ".TMP");
        names[i] = buf;
      }
    });
  for (auto &t : ts) t.join();
  std::set<std::string> unique(names.begin(), names.end());
  EXPECT_EQ(unique.size(), names.size());
  for (auto &n : names) EXPECT_TRUE(Exists(n)) << n;

  // a given number only makes the name, with a separator added the Windows way
  char buf[MAX_PATH];
  std::string winDir = W("");
  // Only the low 16 bits of the number count: 0x11A2B becomes 0x1A2B. A number other than 0
  // creates no file, which the Exists check below confirms.
  EXPECT_EQ(GetTempFileNameA(winDir.c_str(), "ab", 0x11A2B, buf), 0x1A2Bu);
  EXPECT_EQ(std::string(buf), winDir + "ab1A2B.TMP");
  EXPECT_FALSE(Exists(P("ab1A2B.TMP")));
  EXPECT_EQ(GetTempFileNameA(P("missing").c_str(), "x", 0, buf), 0u);
}

TEST_F(Files, TempPathEndsWithASeparatorAndReportsTheSizeNeeded) {
  char buf[MAX_PATH];
  DWORD n = GetTempPathA(MAX_PATH, buf);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(strlen(buf), n);
  EXPECT_EQ(buf[n - 1], '/');
  char small[2] = {'x', 0};
  // On success the length comes back without the terminator, but a buffer that is too small gets
  // the size needed with it, n + 1, and is left untouched.
  EXPECT_EQ(GetTempPathA(2, small), n + 1);
  EXPECT_EQ(small[0], 'x');
}

TEST_F(Files, WindowsFolderIsTheProgramFolder) {
  char buf[MAX_PATH], exe[MAX_PATH];
  UINT n = GetWindowsDirectoryA(buf, MAX_PATH);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(strlen(buf), n);
  EXPECT_NE(buf[n - 1], '/');
  ASSERT_GT(GetModuleFileNameA(nullptr, exe, MAX_PATH), 0u);
  // Cuts the program's path at its last slash, which leaves the folder without a trailing
  // separator, the form GetWindowsDirectoryA returns here.
  EXPECT_EQ(std::string(exe).substr(0, std::string(exe).rfind('/')), buf);
  char small[2] = {'x', 0};
  EXPECT_EQ(GetWindowsDirectoryA(small, 2), n + 1);
  EXPECT_EQ(small[0], 'x');
}

struct FindCase {
  const char *pattern;
  std::vector<std::string> expect;
};

TEST_F(Files, FindMatchesWindowsPatternsWithoutRegardToCase) {
  // Every file holds one byte, which the size check further down relies on.
  for (const char *n : {"Alpha.txt", "beta.TXT", "gamma", "delta.tar.gz", "a.b", "ab.c", "abc.d"}) Put(n, "x");
  ASSERT_TRUE(CreateDirectoryA(W("Sub").c_str(), nullptr));
  const FindCase cases[] = {
      {"*.txt", {"Alpha.txt", "beta.TXT"}},
      {"*.*", {".", "..", "a.b", "ab.c", "abc.d", "Alpha.txt", "beta.TXT", "delta.tar.gz", "gamma", "Sub"}},
      {"*", {".", "..", "a.b", "ab.c", "abc.d", "Alpha.txt", "beta.TXT", "delta.tar.gz", "gamma", "Sub"}},
      {"*.", {".", "..", "gamma", "Sub"}},
      {"?ETA.txt", {"beta.TXT"}},
      {"a?.*", {"a.b", "ab.c"}},
      {"a??.?", {"a.b", "ab.c", "abc.d"}},
      {"GAMMA", {"gamma"}},
      {"*.gz", {"delta.tar.gz"}},
      {"*a*.t*", {"Alpha.txt", "beta.TXT", "delta.tar.gz"}},
      {"sub", {"Sub"}},
  };
  for (const auto &c : cases) {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(W(c.pattern).c_str(), &fd);
    std::vector<std::string> got;
    if (h != INVALID_HANDLE_VALUE) {
      // FindFirstFileA has already filled fd with the first match, so the name is stored before
      // the search moves on.
      do got.push_back(fd.cFileName);
      while (FindNextFileA(h, &fd));
      // Read before FindClose, which could replace the last error. It tells the normal end of a
      // search from a failure.
      EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_MORE_FILES);
      EXPECT_TRUE(FindClose(h));
    }
    EXPECT_EQ(got, c.expect) << c.pattern;
  }
  WIN32_FIND_DATAA fd;
  // A path without wildcards finds the entry itself: for a folder its own record, not its
  // contents.
  HANDLE h = FindFirstFileA(P("Sub").c_str(), &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  FindClose(h);
  h = FindFirstFileA(P("Alpha.txt").c_str(), &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(fd.nFileSizeLow, 1u);
  EXPECT_FALSE(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_TRUE(CloseHandle(h)) << "a search closes through CloseHandle as well";

  EXPECT_EQ(FindFirstFileA(P("zeta*").c_str(), &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  // A missing folder gives another error than a folder without a match, so callers can tell the
  // two cases apart.
  EXPECT_EQ(FindFirstFileA(P("nowhere/*").c_str(), &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
}

TEST_F(Files, BackslashPathsAndOtherLetterCasesFindExistingFiles) {
  ASSERT_TRUE(CreateDirectoryA(W("Sub").c_str(), nullptr));
  // The folder part is matched to the existing Sub, while the new file keeps the spelling given,
  // Data.Bin.
  HANDLE h = OpenRW(W("SUB\\Data.Bin"), CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n;
  WriteFile(h, "abc", 3, &n, nullptr);
  CloseHandle(h);
  EXPECT_TRUE(Exists(P("Sub/Data.Bin"))) << "made in the existing folder under the written name";

  h = CreateFileA(W("sub\\DATA.BIN").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  char buf[4] = {};
  ReadFile(h, buf, 3, &n, nullptr);
  EXPECT_STREQ(buf, "abc");
  CloseHandle(h);
  WIN32_FILE_ATTRIBUTE_DATA ad;
  ASSERT_TRUE(GetFileAttributesExA(W("SUB\\data.bin").c_str(), GetFileExInfoStandard, &ad));
  EXPECT_EQ(ad.nFileSizeLow, 3u);
  // Compared for equality, so a folder must carry the directory attribute and no other.
  EXPECT_EQ(GetFileAttributesA(W("sUb").c_str()), (DWORD)FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_TRUE(DeleteFileA(W("SUB\\DATA.bin").c_str()));
  EXPECT_FALSE(Exists(P("Sub/Data.Bin")));
  // The folder has to be empty, so this comes after the file in it was deleted.
  EXPECT_TRUE(RemoveDirectoryA(W("SUB").c_str()));
}

TEST_F(Files, AShortWriteIsAFailure) {
  // On Linux this device accepts an open for writing and fails writes as if the disk were full, so
  // the error path needs no full disk.
  HANDLE h = CreateFileA("/dev/full", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 99;
  EXPECT_FALSE(WriteFile(h, "data", 4, &n, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_DISK_FULL);
  EXPECT_EQ(n, 0u);
  HFILE hf = (HFILE)(INT_PTR)h;
  EXPECT_EQ(_lwrite(hf, "data", 4), (UINT)HFILE_ERROR);
  EXPECT_EQ(_lclose(hf), 0);
}

// The last error is checked after successful opens as well: CREATE_ALWAYS and OPEN_ALWAYS succeed
// on an existing file and report ERROR_ALREADY_EXISTS, while the other successful cases must leave
// ERROR_SUCCESS. exists is the state before the call, opens whether a handle is expected.
struct DispositionCase {
  DWORD disposition;
  bool exists;
  bool opens;
  DWORD error;
  DWORD sizeAfter;  // of the existing 5-byte file or the new one
};

TEST_F(Files, CreationDispositions) {
  const DispositionCase cases[] = {
      {CREATE_NEW, false, true, ERROR_SUCCESS, 0},
      {CREATE_NEW, true, false, ERROR_FILE_EXISTS, 5},
      {CREATE_ALWAYS, false, true, ERROR_SUCCESS, 0},
      {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, 0},
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, 0},
      {OPEN_EXISTING, true, true, ERROR_SUCCESS, 5},
      {OPEN_ALWAYS, false, true, ERROR_SUCCESS, 0},
      {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, 5},
      {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, 0},
      {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, 0},
  };
  for (const auto &c : cases) {
    std::string p = P("f");
    // Removes what the previous row left, so that exists alone decides the starting state.
    unlink(p.c_str());
    if (c.exists) Put("f", "12345");
    HANDLE h = OpenRW(p, c.disposition);
    // Saved at once, before the checks and CloseHandle can change it.
    DWORD err = GetLastError();
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << c.disposition << " " << c.exists;
    EXPECT_EQ(err, c.error) << c.disposition << " " << c.exists;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    WIN32_FILE_ATTRIBUTE_DATA ad{};
    // Where OPEN_EXISTING or TRUNCATE_EXISTING met no file there is still none, so the size is
    // compared only if the attributes can be read.
    if (GetFileAttributesExA(p.c_str(), GetFileExInfoStandard, &ad)) {
      EXPECT_EQ(ad.nFileSizeLow, c.sizeAfter) << c.disposition << " " << c.exists;
    }
  }
  EXPECT_EQ(OpenRW(P("nowhere/f"), CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(OpenRW(dir, OPEN_EXISTING), INVALID_HANDLE_VALUE) << "a folder is no file";
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  EXPECT_EQ(OpenRW("", OPEN_EXISTING), INVALID_HANDLE_VALUE);
}

TEST_F(Files, FoldersOpenOnlyForTheirTimesAndTruncatingNeedsWriting) {
  // No access rights are asked for and FILE_FLAG_BACKUP_SEMANTICS is set, which is what lets a
  // folder be opened. The handle gives the times, but a read through it fails.
  HANDLE d = CreateFileA(dir.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(d, INVALID_HANDLE_VALUE);
  FILETIME w;
  EXPECT_TRUE(GetFileTime(d, nullptr, nullptr, &w));
  DWORD n;
  char c;
  EXPECT_FALSE(ReadFile(d, &c, 1, &n, nullptr));
  EXPECT_TRUE(CloseHandle(d));
  Put("t", "abc");
  EXPECT_EQ(CreateFileA(P("t").c_str(), GENERIC_READ, 0, nullptr, TRUNCATE_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  // appending only: every write goes to the end
  HANDLE a = CreateFileA(P("t").c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  // Goes to the start on purpose: the write must still land after "abc" and not over it.
  SetFilePointer(a, 0, nullptr, FILE_BEGIN);
  ASSERT_TRUE(WriteFile(a, "de", 2, &n, nullptr));
  CloseHandle(a);
  std::ifstream in(P("t"));
  std::string all;
  in >> all;
  EXPECT_EQ(all, "abcde");
}

TEST_F(Files, SharingModesAreEnforcedBetweenHandles) {
  Put("s", "x");
  const std::string p = P("s");
  HANDLE a = CreateFileA(p.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  HANDLE b = CreateFileA(p.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(b, INVALID_HANDLE_VALUE) << "readers sharing reads";
  // Both open handles share reading only, so one that wants to write is refused although it shares
  // reading itself.
  HANDLE c = CreateFileA(p.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(c, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
  // Neither handle was opened with FILE_SHARE_DELETE, so the file cannot be deleted until both are
  // closed.
  EXPECT_FALSE(DeleteFileA(p.c_str()));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
  CloseHandle(a);
  CloseHandle(b);
  HANDLE x = OpenRW(p, OPEN_EXISTING, 0);
  ASSERT_NE(x, INVALID_HANDLE_VALUE);
  // This open would share reading and writing, but the share of 0 given by x decides.
  EXPECT_EQ(CreateFileA(p.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                        nullptr),
            INVALID_HANDLE_VALUE)
      << "an unshared handle keeps everyone out";
  CloseHandle(x);
  EXPECT_TRUE(DeleteFileA(p.c_str()));
}

TEST_F(Files, AccessRightsAndEndOfFile) {
  Put("r", "hello");
  HANDLE w = CreateFileA(P("r").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  char buf[8];
  // Starts at 7 so that the 0 below shows that a refused read clears the count.
  DWORD n = 7;
  EXPECT_FALSE(ReadFile(w, buf, 5, &n, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  EXPECT_EQ(n, 0u);
  CloseHandle(w);
  HANDLE r = CreateFileA(P("r").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_FALSE(WriteFile(r, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  EXPECT_FALSE(SetEndOfFile(r));
  ASSERT_TRUE(ReadFile(r, buf, 8, &n, nullptr));
  EXPECT_EQ(n, 5u) << "a read stops at the end";
  ASSERT_TRUE(ReadFile(r, buf, 8, &n, nullptr));
  EXPECT_EQ(n, 0u) << "reading at the end succeeds with nothing";
  // positioned read
  OVERLAPPED ov{};
  ov.Offset = 1;
  ASSERT_TRUE(ReadFile(r, buf, 3, &n, &ov));
  EXPECT_EQ(std::string(buf, 3), "ell");
  CloseHandle(r);
}

TEST_F(Files, StaleAndWrongHandlesAreRefused) {
  Put("h", "x");
  HANDLE h = CreateFileA(P("h").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_TRUE(CloseHandle(h));
  char b;
  DWORD n;
  // The closed value is used again on purpose: calls must report it as invalid instead of reaching
  // a file.
  EXPECT_FALSE(ReadFile(h, &b, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  EXPECT_EQ(GetFileSize(h, nullptr), INVALID_FILE_SIZE);
  EXPECT_FALSE(CloseHandle(h));
  // A live handle of the wrong kind. The file calls refuse it, and the CloseHandle below still
  // succeeds, which shows that neither FindClose nor _lclose closed it.
  HANDLE ev = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  EXPECT_FALSE(WriteFile(ev, "x", 1, &n, nullptr));
  EXPECT_FALSE(FindClose(ev));
  EXPECT_EQ(_lclose((HFILE)(INT_PTR)ev), HFILE_ERROR);
  EXPECT_TRUE(CloseHandle(ev));
  EXPECT_EQ(_lread(12345, &b, 1), (UINT)HFILE_ERROR);
  EXPECT_EQ(_llseek(HFILE_ERROR, 0, FILE_BEGIN), HFILE_ERROR);
}

TEST_F(Files, LopenFamilyReadsWritesAndSeeks) {
  const std::string p = W("small.bin");
  HFILE f = _lcreat(p.c_str(), 0);
  ASSERT_NE(f, HFILE_ERROR);
  EXPECT_EQ(_lwrite(f, "0123456789", 10), 10u);
  EXPECT_EQ(_lclose(f), 0);
  EXPECT_EQ(_lclose(f), HFILE_ERROR);

  // Later opens for writing are refused while f is open, which the next _lopen checks.
  f = _lopen(p.c_str(), OF_READ | OF_SHARE_DENY_WRITE);
  ASSERT_NE(f, HFILE_ERROR);
  EXPECT_EQ(_lopen(p.c_str(), OF_WRITE), HFILE_ERROR) << "denied writing";
  char buf[16] = {};
  EXPECT_EQ(_llseek(f, 4, FILE_BEGIN), 4);
  EXPECT_EQ(_lread(f, buf, 3), 3u);
  EXPECT_STREQ(buf, "456");
  // Reading 3 bytes from position 4 left it at 7, so moving back by 2 gives 5.
  EXPECT_EQ(_llseek(f, -2, FILE_CURRENT), 5);
  EXPECT_EQ(_llseek(f, 0, FILE_END), 10);
  EXPECT_EQ(_lread(f, buf, 4), 0u);
  // The end is 10, so -11 would land at -1, before the start.
  EXPECT_EQ(_llseek(f, -11, FILE_END), HFILE_ERROR);
  EXPECT_EQ(_lwrite(f, "x", 1), (UINT)HFILE_ERROR) << "opened for reading";
  DWORD n;
  EXPECT_EQ(_llseek(f, 0, FILE_BEGIN), 0);
  ASSERT_TRUE(ReadFile((HANDLE)(INT_PTR)f, buf, 2, &n, nullptr)) << "the same handle as CreateFile's";
  EXPECT_EQ(std::string(buf, 2), "01");
  EXPECT_EQ(_lclose(f), 0);

  f = _lopen(p.c_str(), OF_READWRITE);
  ASSERT_NE(f, HFILE_ERROR);
  // Opening for both ways truncates nothing: the two bytes replace the 8 and 9 at the end and the
  // rest stays.
  EXPECT_EQ(_llseek(f, 8, FILE_BEGIN), 8);
  EXPECT_EQ(_lwrite(f, "AB", 2), 2u);
  EXPECT_EQ(_lclose(f), 0);
  std::ifstream in(P("small.bin"));
  std::string all;
  in >> all;
  EXPECT_EQ(all, "01234567AB");
  EXPECT_EQ(_lopen(W("none.bin").c_str(), OF_READ), HFILE_ERROR);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
}

TEST_F(Files, MoveCopyDeleteAndFolders) {
  // The two texts differ in length, 5 and 6 bytes, so the size of the later copy tells which one
  // survived the replacing move.
  Put("a", "first");
  Put("b", "second");
  EXPECT_FALSE(MoveFileA(P("a").c_str(), P("b").c_str()));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(MoveFileExA(P("a").c_str(), P("b").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_FALSE(Exists(P("a")));
  EXPECT_TRUE(MoveFileA(W("b").c_str(), W("Renamed.TXT").c_str()));
  // a change of letter case only
  EXPECT_TRUE(MoveFileA(P("renamed.txt").c_str(), P("RENAMED.txt").c_str()));
  // Both spellings are checked by exact name: the file must carry the new one and the old one must
  // be gone.
  EXPECT_TRUE(Exists(P("RENAMED.txt")));
  EXPECT_FALSE(Exists(P("Renamed.TXT")));

  // copies keep contents and the last-write time
  HANDLE h = CreateFileA(P("RENAMED.txt").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  // The fields run year, month, day of the week, day, hour, minute, second, millisecond. The 0 is
  // the day of the week, which SystemTimeToFileTime ignores.
  SYSTEMTIME st = {2001, 9, 0, 9, 1, 46, 40, 0};
  FILETIME ft, got;
  SystemTimeToFileTime(&st, &ft);
  ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &ft));
  ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &got));
  EXPECT_EQ(CompareFileTime(&ft, &got), 0);
  CloseHandle(h);
  // TRUE as the last argument means fail if the target exists, so the same call is refused the
  // second time and succeeds with FALSE.
  EXPECT_TRUE(CopyFileA(P("renamed.txt").c_str(), P("copy").c_str(), TRUE));
  EXPECT_FALSE(CopyFileA(P("renamed.txt").c_str(), P("copy").c_str(), TRUE));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_EXISTS);
  EXPECT_TRUE(CopyFileA(P("renamed.txt").c_str(), P("copy").c_str(), FALSE));
  WIN32_FILE_ATTRIBUTE_DATA ad;
  ASSERT_TRUE(GetFileAttributesExA(P("copy").c_str(), GetFileExInfoStandard, &ad));
  EXPECT_EQ(ad.nFileSizeLow, 5u) << "\"first\" replaced \"second\"";
  EXPECT_EQ(CompareFileTime(&ad.ftLastWriteTime, &ft), 0);
  EXPECT_FALSE(CopyFileA(P("nothing").c_str(), P("copy2").c_str(), FALSE));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  // A copy without a source must not leave an empty target behind.
  EXPECT_FALSE(Exists(P("copy2")));

  EXPECT_TRUE(CreateDirectoryA(P("d").c_str(), nullptr));
  EXPECT_FALSE(CreateDirectoryA(P("D").c_str(), nullptr)) << "exists in another case";
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
  // Makes one level only; the missing parent x is not created on the way.
  EXPECT_FALSE(CreateDirectoryA(P("x/y").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
  // The target folder is written as D but is the existing d, which is then no longer empty and
  // cannot be removed.
  EXPECT_TRUE(MoveFileA(P("copy").c_str(), W("D\\copy").c_str()));
  EXPECT_FALSE(RemoveDirectoryA(P("d").c_str()));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_DIR_NOT_EMPTY);
  EXPECT_FALSE(DeleteFileA(P("d").c_str()));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  EXPECT_TRUE(DeleteFileA(P("d/copy").c_str()));
  EXPECT_FALSE(DeleteFileA(P("d/copy").c_str()));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  // The missing folder gives the path error, whereas the missing file in an existing folder above
  // gives the file error.
  EXPECT_FALSE(DeleteFileA(P("nowhere/copy").c_str()));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
  EXPECT_TRUE(RemoveDirectoryA(P("d").c_str()));
}

struct FullPathCase {
  const char *in;
  const char *out;  // relative to the test folder when it does not begin with '/'
  // Null where the path ends in a separator and so has no last name.
  const char *filePart;
};

TEST_F(Files, FullPathNamesAndTheCurrentFolder) {
  // The current folder belongs to the whole process, so it is kept here and put back at the end,
  // before TearDown deletes the folder the test moved into.
  char old[MAX_PATH * 4];
  ASSERT_GT(GetCurrentDirectoryA(sizeof old, old), 0u);
  ASSERT_TRUE(SetCurrentDirectoryA(W("").c_str()));
  char cwd[MAX_PATH * 4];
  ASSERT_GT(GetCurrentDirectoryA(sizeof cwd, cwd), 0u);
  // Read back from the call instead of taken from dir, because the system may report another path
  // for the same folder, such as one with links resolved.
  const std::string here = cwd;
  // The drive letter is dropped and backslashes become slashes. A .. at the root stays there, so
  // "/a/../../b" is "/b", and a trailing separator is kept.
  const FullPathCase cases[] = {
      {"name.txt", "name.txt", "name.txt"},
      {"a\\b\\..\\c.txt", "a/c.txt", "c.txt"},
      {".\\x\\.\\y", "x/y", "y"},
      {"C:\\abs\\path.ini", "/abs/path.ini", "path.ini"},
      {"/a/../../b", "/b", "b"},
      {"sub\\", "sub/", nullptr},
  };
  for (const auto &c : cases) {
    char buf[MAX_PATH * 4];
    LPSTR part = nullptr;
    DWORD n = GetFullPathNameA(c.in, sizeof buf, buf, &part);
    std::string expect = c.out[0] == '/' ? std::string(c.out) : here + "/" + c.out;
    EXPECT_EQ(std::string(buf), expect) << c.in;
    EXPECT_EQ(n, expect.size()) << c.in;
    if (c.filePart)
      EXPECT_STREQ(part, c.filePart) << c.in;
    else
      EXPECT_EQ(part, nullptr) << c.in;
  }
  char tiny[4];
  // The size needed is the folder, a slash, the 8 characters of name.txt and the terminator: 1 + 8
  // + 1 = 10 more than here.
  EXPECT_EQ(GetFullPathNameA("name.txt", sizeof tiny, tiny, nullptr), here.size() + 10);
  EXPECT_EQ(GetCurrentDirectoryA(2, tiny), here.size() + 1);
  EXPECT_FALSE(SetCurrentDirectoryA(P("missing").c_str()));
  ASSERT_TRUE(SetCurrentDirectoryA(old));
}

TEST_F(Files, LastWriteTimeMatchesWhatTouchSet) {
  Put("t", "x");
  // Sets the time from outside the calls under test, with half a second in it so that a loss of
  // the fraction shows.
  std::string cmd = "touch -m -d '2001-09-09 01:46:40.5 UTC' '" + P("t") + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  WIN32_FILE_ATTRIBUTE_DATA ad;
  ASSERT_TRUE(GetFileAttributesExA(P("t").c_str(), GetFileExInfoStandard, &ad));
  SYSTEMTIME st;
  ASSERT_TRUE(FileTimeToSystemTime(&ad.ftLastWriteTime, &st));
  EXPECT_EQ(st.wYear, 2001);
  EXPECT_EQ(st.wMonth, 9);
  EXPECT_EQ(st.wDay, 9);
  EXPECT_EQ(st.wDayOfWeek, 0) << "a Sunday";
  EXPECT_EQ(st.wHour, 1);
  EXPECT_EQ(st.wMinute, 46);
  EXPECT_EQ(st.wSecond, 40);
  EXPECT_EQ(st.wMilliseconds, 500);
  // 1000000000.5 seconds after 1970, in 100-nanosecond units after 1601
  EXPECT_EQ(((ULONGLONG)ad.ftLastWriteTime.dwHighDateTime << 32) | ad.ftLastWriteTime.dwLowDateTime,
            (1000000000ull + 11644473600ull) * 10000000ull + 5000000ull);
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(P("t").c_str(), &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The search record must carry the same time as the attribute call, down to the fraction.
  EXPECT_EQ(CompareFileTime(&fd.ftLastWriteTime, &ad.ftLastWriteTime), 0);
  FindClose(h);
}

TEST_F(Files, FreeSpaceOfTheFileSystem) {
  struct statvfs v;
  ASSERT_EQ(statvfs(dir.c_str(), &v), 0);
  ULARGE_INTEGER avail, total, freeAll;
  ASSERT_TRUE(GetDiskFreeSpaceExA(dir.c_str(), &avail, &total, &freeAll));
  // statvfs counts blocks in units of f_frsize, so the product is the size in bytes. Free space
  // can change between calls, so it is only checked for order.
  EXPECT_EQ(total.QuadPart, (ULONGLONG)v.f_blocks * v.f_frsize);
  EXPECT_LE(avail.QuadPart, freeAll.QuadPart);
  DWORD spc, bps, freeClusters, totalClusters;
  char root[8];
  // _getdrive counts from 1 for A, so 3 gives 'A' + 3 - 1, the C expected below.
  wsprintfA(root, "%c:\\", 'A' + _getdrive() - 1);
  EXPECT_STREQ(root, "C:\\");
  ASSERT_TRUE(GetDiskFreeSpaceA(root, &spc, &bps, &freeClusters, &totalClusters));
  ULARGE_INTEGER rootTotal;
  ASSERT_TRUE(GetDiskFreeSpaceExA("/", nullptr, &rootTotal, nullptr));
  ULONGLONG cluster = (ULONGLONG)spc * bps;
  // The division drops a remainder smaller than one cluster, so sizes that are no exact multiple
  // still agree.
  EXPECT_EQ(rootTotal.QuadPart / cluster, totalClusters) << "the product is the size";
  EXPECT_FALSE(GetDiskFreeSpaceExA(P("nowhere").c_str(), &avail, nullptr, nullptr));
}

TEST(FileMapping, OpensASectionAnotherProcessMade) {
  // The process number keeps runs at the same time from meeting in one section, and O_EXCL below
  // makes a name already taken an error.
  const std::string name = "lvtest_section_" + std::to_string(getpid());
  // Made with the POSIX call to stand for the other program. The POSIX name has a leading slash,
  // which the name given to OpenFileMappingA leaves out.
  int fd = shm_open(("/" + name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 8192), 0);
  ASSERT_EQ(pwrite(fd, "hello", 5, 0), 5);

  HANDLE m = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
  ASSERT_NE(m, nullptr);
  // A length of 0 maps everything from the offset to the end, here 8192 bytes, so the last valid
  // index is 8191.
  char *view = static_cast<char *>(MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(std::string(view, 5), "hello");
  view[8191] = 'z';  // the whole section is mapped
  memcpy(view, "HELLO", 5);
  char back[5];
  // Reads through the descriptor and not the view, so the text can only have arrived through the
  // section itself.
  ASSERT_EQ(pread(fd, back, 5, 0), 5);
  EXPECT_EQ(std::string(back, 5), "HELLO") << "the view writes through to the section";
  EXPECT_TRUE(UnmapViewOfFile(view));
  // The first call ended the mapping, so the same address is no longer known and the second call
  // has to fail.
  EXPECT_FALSE(UnmapViewOfFile(view));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_ADDRESS);
  EXPECT_EQ(MapViewOfFile(m, FILE_MAP_READ, 0, 1, 0), nullptr) << "offset off the page grid";
  EXPECT_TRUE(CloseHandle(m));
  EXPECT_EQ(MapViewOfFile(m, FILE_MAP_READ, 0, 0, 0), nullptr);

  HANDLE ro = OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str());
  ASSERT_NE(ro, nullptr);
  // The view asks for more than the handle was opened with; the section itself allows writing.
  EXPECT_EQ(MapViewOfFile(ro, FILE_MAP_WRITE, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  CloseHandle(ro);
  close(fd);
  // Takes the name away, so that the open below finds nothing and no section outlives the test.
  shm_unlink(("/" + name).c_str());
  EXPECT_EQ(OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
}

}  // namespace
