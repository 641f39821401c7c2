// The program as a process, from a program folder of its own (the program copied, everything
// else linked) with HOME and XDG folders of its own: it becomes ready, a second copy with a
// path hands it over and ends, SIGTERM ends the first with exit code 0 and its settings hold
// what shut-down writes (read with crudini). Also the rendezvous refusing what is no record.
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "rendezvous_record.h"
#include "shelltest.h"

extern char **environ;
namespace fs = std::filesystem;

namespace {

std::string ProgramFolder() { return fs::read_symlink("/proc/self/exe").parent_path().string(); }

pid_t Spawn(const std::string &exe, const std::vector<std::string> &args, const std::vector<std::string> &env) {
  std::vector<char *> argv{const_cast<char *>(exe.c_str())};
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char *> envp;
  for (const std::string &e : env) envp.push_back(const_cast<char *>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

// The exit status, or -1 when the process did not end in time (it is killed then).
int Wait(pid_t pid, int seconds) {
  for (int k = 0; k < seconds * 20; ++k) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    usleep(50000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

std::string Read(const std::string &path) {
  std::ifstream f(path);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

}  // namespace

TEST(Process, ReadyHandOverAndSigterm) {
  const std::string root = ShellTest::dir + "/process", prog = root + "/prog", run = root + "/run";
  fs::create_directories(prog);
  fs::create_directories(root + "/home/.config");
  fs::create_directories(run);
  fs::permissions(run, fs::perms::owner_all);
  for (const auto &e : fs::directory_iterator(ProgramFolder())) {
    std::string name = e.path().filename().string();
    if (name == "lvex50" || name.ends_with(".INI") || name == "LVEXDB.DAT") continue;
    fs::create_symlink(e.path(), prog + "/" + name);
  }
  fs::copy_file(ProgramFolder() + "/lvex50", prog + "/lvex50");
  std::ofstream(prog + "/lvex50.INI") << "[TOOLS]\nTOOLNUMBER=1\nTOOL0=lvtm_menus.so\n";
  std::vector<std::string> env = {"HOME=" + root + "/home", "XDG_RUNTIME_DIR=" + run,
                                  "XDG_CONFIG_HOME=" + root + "/home/.config", "PATH=/usr/bin:/bin"};
  for (char **e = environ; *e; ++e)
    if (std::string(*e).rfind("ASAN_OPTIONS=", 0) == 0 || std::string(*e).rfind("UBSAN_OPTIONS=", 0) == 0)
      env.push_back(*e);
  auto with = [&](const std::string &extra) {
    auto v = env;
    v.push_back(extra);
    return v;
  };

  pid_t first = Spawn(prog + "/lvex50", {}, with("LUMIVEX_TRACE=" + root + "/first.txt"));
  ASSERT_GT(first, 0);
  const std::string sock = run + "/lumivex-ZK_LVMAINFRAME40.sock";
  bool ready = false;
  for (int k = 0; k < 1800 && !ready; ++k) {
    ready = fs::exists(sock);
    if (!ready) usleep(50000);
  }
  ASSERT_TRUE(ready) << "the first copy never became ready";

  const std::string picture = "/tmp/a picture.png";
  pid_t second = Spawn(prog + "/lvex50", {picture}, with("LUMIVEX_TRACE=" + root + "/second.txt"));
  ASSERT_GT(second, 0);
  EXPECT_EQ(Wait(second, 90), 0);
  std::string t2 = Read(root + "/second.txt");
  EXPECT_NE(t2.find("5 handed over\n"), std::string::npos) << t2;
  EXPECT_EQ(t2.find("25 main frame"), std::string::npos);

  // a path too long for the hand-over is not cut: that copy starts on its own (and ends, as
  // there is nothing yet that opens it)
  const std::string longPath = "/tmp/" + std::string(300, 'p') + ".png";
  pid_t third = Spawn(prog + "/lvex50", {longPath}, with("LUMIVEX_TRACE=" + root + "/third.txt"));
  ASSERT_GT(third, 0);
  EXPECT_EQ(Wait(third, 90), 0);
  std::string t3 = Read(root + "/third.txt");
  EXPECT_NE(t3.find("5 no running copy\n"), std::string::npos) << t3;
  EXPECT_NE(t3.find("37 shell command failed\n"), std::string::npos) << t3;

  kill(first, SIGTERM);
  EXPECT_EQ(Wait(first, 90), 0);
  std::string t1 = Read(root + "/first.txt");
  EXPECT_NE(t1.find("took " + picture + "\n"), std::string::npos) << t1;
  EXPECT_NE(t1.find("x15 framework\n"), std::string::npos) << t1;
  EXPECT_EQ(t1.find("took /tmp/ppp"), std::string::npos);
  EXPECT_EQ(t1.find(std::string(300, 'p')), std::string::npos);
  EXPECT_TRUE(fs::exists(prog + "/LVEXDB.DAT"));
  EXPECT_FALSE(fs::exists(sock));
  const std::string ini = prog + "/lvex50.INI";
  auto get = [&](const char *sec, const char *key) {
    return ShellTest::Run("crudini --get '" + ini + "' '" + sec + "' '" + key + "' 2>&1");
  };
  EXPECT_EQ(get("FORE", "R"), "0");
  EXPECT_EQ(get("BACK", "B"), "255");
  EXPECT_EQ(get("LoadOptions", "AnimationSpeed"), "3");
  EXPECT_EQ(get("TOOLS", "TOOL0"), "lvtm_menus.so");
}

// Raw peers of the running test program's rendezvous: what is no whole record gets no
// answer; a record of another kind is answered 0 by the main frame.
TEST(Process, TheRendezvousChecksWhatArrives) {
  char path[256];
  ASSERT_GT(LvRendezvousPath("ZK_LVMAINFRAME40", path, sizeof path), 0);
  auto exchange = [&](std::vector<unsigned char> bytes) {
    std::vector<unsigned char> answer;
    std::atomic<bool> done{false};
    std::thread peer([&] {
      int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un a = {};
      a.sun_family = AF_UNIX;
      strncpy(a.sun_path, path, sizeof a.sun_path - 1);
      if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
        send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        shutdown(fd, SHUT_WR);
        unsigned char b[16];
        ssize_t n;
        while ((n = recv(fd, b, sizeof b, 0)) > 0) answer.insert(answer.end(), b, b + n);
      }
      close(fd);
      done = true;
    });
    // the record reaches the main frame on this thread: pump while the peer waits
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done && std::chrono::steady_clock::now() < until) {
      ShellTest::Pump();
      usleep(1000);
    }
    peer.join();
    return answer;
  };
  char text[HANDOVER_BYTES] = "/tmp/x.png";
  // garbage, a short header, a count beyond the limit: no answer at all
  EXPECT_TRUE(exchange({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}).empty());
  EXPECT_TRUE(exchange({'L', 'V', 'R'}).empty());
  auto huge = lvrv::MakeRecord(HANDOVER_DATAWORD, text, 16);
  huge[8] = 0xFF, huge[9] = 0xFF, huge[10] = 0xFF, huge[11] = 0x7F;
  EXPECT_TRUE(exchange(huge).empty());
  // a whole record of another data word: answered 0; the hand-over: answered 1
  auto other = exchange(lvrv::MakeRecord(0x1234, text, HANDOVER_BYTES));
  ASSERT_EQ(other.size(), 8u);
  EXPECT_EQ(other[0], 0);
  auto taken = exchange(lvrv::MakeRecord(HANDOVER_DATAWORD, text, HANDOVER_BYTES));
  ASSERT_EQ(taken.size(), 8u);
  EXPECT_EQ(taken[0], 1);
}
