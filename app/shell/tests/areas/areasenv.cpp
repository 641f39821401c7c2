// The program's start-up in the test process, as test_shell runs it, with the tool modules
// of the shipped settings file (the loader skips those the build did not make), so the menus
// and tools are the program's own. Shut-down runs when the tests end.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <langwnd.h>

#include "../shelltest.h"

static CLvex40App theApp;

namespace {

class AreasEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    ShellTest::dir = std::filesystem::temp_directory_path().string() + "/lvareas_" + std::to_string(getpid());
    std::filesystem::remove_all(ShellTest::dir);
    std::filesystem::create_directories(ShellTest::dir + "/run");
    std::filesystem::permissions(ShellTest::dir + "/run", std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", (ShellTest::dir + "/run").c_str(), 1);
    // no scanner search at start: SANE without backends
    std::filesystem::create_directories(ShellTest::dir + "/sane");
    std::ofstream(ShellTest::dir + "/sane/dll.conf") << "";
    setenv("SANE_CONFIG_DIR", (ShellTest::dir + "/sane").c_str(), 1);
    // the shipped settings' tool list: the modules beside the program
    std::ifstream shipped(LV_SHIPPED_INI);
    std::ofstream ini(ShellTest::dir + "/lvex50.INI");
    bool tools = false;
    for (std::string line; std::getline(shipped, line);) {
      if (!line.empty() && line[0] == '[') tools = line == "[TOOLS]";
      if (tools) ini << line << "\n";
    }
    ini.close();
    theApp.m_programPath = ShellTest::dir + "/lvex50";
    theApp.SetCommandLine("");
    ASSERT_TRUE(theApp.InitInstance());
  }
  void TearDown() override {
    CMainFrame *f = theApp.m_mainFrame;
    if (f && f->m_scriptExists && f->m_script) ::SendMessageA(f->m_script->Edit(), EM_SETMODIFY, FALSE, 0);
    if (theApp.m_mainFrame) theApp.m_mainFrame->SendMessage(WM_CLOSE);
    ShellTest::Pump();
    theApp.ExitInstance();
    std::filesystem::remove_all(ShellTest::dir);
  }
};
const auto *g_areasEnv = ::testing::AddGlobalTestEnvironment(new AreasEnv);

}  // namespace
