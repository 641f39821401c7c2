// Fuzz target of scripts run by the program: the input is the text of the script window, run
// as the user runs it (CLangWnd::RunScript: the window's line splitter, the statements and
// the program's own commands) against a new 24 x 16 image, which is then closed. The program
// starts once in the process, in a temporary program folder without tool modules; every
// modal dialog a command opens is cancelled. The commands that name files (open, save a
// copy, sequence frames, selection files) reach files only inside that folder (a plain name is
// taken there; a name with a folder in it fails as a missing file does).
#include <dialogscript.h>
#include <docopen.h>
#include <langcmds.h>
#include <langwnd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "shell.h"

static CLvex40App theApp;

namespace {

std::string g_dir;
LangProgramHooks g_program;  // the program's hooks, behind the checks below

// The name inside the program folder, or "" for a name with a folder in it.
std::string Inside(const char *path) {
  if (!path || !*path || std::strpbrk(path, "/\\") || !std::strcmp(path, ".") || !std::strcmp(path, ".."))
    return {};
  return g_dir + "/" + path;
}
int FzOpen(const char *path) {
  const std::string p = Inside(path);
  return !p.empty() && g_program.openImage ? g_program.openImage(p.c_str()) : 0;
}
int FzSaveCopy(const char *path) {
  const std::string p = Inside(path);
  return !p.empty() && g_program.saveImageCopy ? g_program.saveImageCopy(p.c_str()) : 0;
}
int FzSaveFrame(const char *path, int kind) {
  const std::string p = Inside(path);
  return !p.empty() && g_program.saveSequenceFrame ? g_program.saveSequenceFrame(p.c_str(), kind) : 0;
}
FRAGMENT *FzLoadSelection(const char *path) {
  const std::string p = Inside(path);
  return !p.empty() && g_program.loadSelection ? g_program.loadSelection(p.c_str()) : nullptr;
}

void Pump() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) continue;
    if (theApp.PreTranslateMessage(&m)) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

void ShutDown() {
  if (CMainFrame *f = theApp.m_mainFrame) {
    if (f->m_scriptExists && f->m_script) ::SendMessageA(f->m_script->Edit(), EM_SETMODIFY, FALSE, 0);
    theApp.m_endingUnasked = TRUE;
    f->SendMessage(WM_CLOSE);
  }
  Pump();
  theApp.ExitInstance();
  std::filesystem::remove_all(g_dir);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  g_dir = std::filesystem::temp_directory_path().string() + "/lvfuzz_script_" + std::to_string(getpid());
  std::filesystem::remove_all(g_dir);
  std::filesystem::create_directories(g_dir + "/run");
  std::filesystem::permissions(g_dir + "/run", std::filesystem::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", (g_dir + "/run").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (g_dir + "/config").c_str(), 1);
  // no scanner backends: the start-up would wait for every backend SANE knows to look for devices
  std::filesystem::create_directories(g_dir + "/sane");
  std::ofstream(g_dir + "/sane/dll.conf") << "";
  setenv("SANE_CONFIG_DIR", (g_dir + "/sane").c_str(), 1);
  std::ofstream(g_dir + "/lvex50.INI") << "[TOOLS]\nTOOLNUMBER=0\n";
  theApp.m_programPath = g_dir + "/lvex50";
  theApp.SetCommandLine("");
  if (!theApp.InitInstance() || !theApp.m_mainFrame) std::abort();
  theApp.m_mainFrame->OpenScriptWindow(theApp.m_mainFrame->m_hWnd, FALSE);
  if (!theApp.m_mainFrame->m_script) std::abort();
  g_program = GetLangProgramHooks();
  LangProgramHooks checked = g_program;
  checked.openImage = FzOpen;
  checked.saveImageCopy = FzSaveCopy;
  checked.saveSequenceFrame = FzSaveFrame;
  checked.loadSelection = FzLoadSelection;
  SetLangProgramHooks(checked);
  std::atexit(ShutDown);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  dialogscript::Script cancelEveryDialog({});
  NewImageParams rec;
  rec.kind = 2;
  rec.first = 24;
  rec.second = 16;
  rec.third = 72 | (72 << 16);
  rec.fourth = RGB(250, 250, 250);
  CLvex40DocTemplate::OpenDocumentFileWithParams(nullptr, TRUE, &rec);
  Pump();
  CLangWnd *w = theApp.m_mainFrame->m_script;
  w->SetText(std::string(reinterpret_cast<const char *>(data), size));
  w->RunScript();
  Pump();
  theApp.m_endingUnasked = TRUE;
  docwin::CloseAll();
  theApp.m_endingUnasked = FALSE;
  Pump();
  return 0;
}
