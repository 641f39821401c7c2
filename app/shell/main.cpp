// lvex50: the program's entry. The application object lives in the shell's code; the
// command line becomes the framework's. With DISPLAY set (and LV_HEADLESS not) the windows
// show on that X display; otherwise the program runs headless.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <readahead.h>
#include <win/lvdisplaylost.h>

#include "docopen.h"
#include "shell.h"

// The display gone (its server ended, the connection broke), the program ends with it as X
// programs do: at once, whatever is open or running (a modal dialog, a menu, a command), with a
// failure status, since nothing can be shown or asked any more; its hand-over socket goes with
// it, so a new start on that display is a first start.
[[noreturn]] static void EndWithTheDisplay() {
  fputs("lvex50: the connection to the X display was lost; the program ends\n", stderr);
  std::quick_exit(1);
}

// The display starts before the application object is made: what the object asks of the
// display while it is made (the display's colour profile) is then the display's.
static bool StartDisplayFromEnvironment() {
  const char *display = getenv("DISPLAY"), *headless = getenv("LV_HEADLESS");
  if (!display || !*display || (headless && *headless)) return false;
  LvSetDisplayLostHandler(EndWithTheDisplay);
  return LvStartDisplay("x11");
}
[[maybe_unused]] static const bool g_displayStarted = StartDisplayFromEnvironment();

static CLvex40App theApp;

// The picture of a plain open of one file (no printing, no embedding), by the path the open
// will use.
static void StartReadingAhead(CLvex40App &app) {
  CCommandLineInfo info;
  app.ParseCommandLine(info);
  if (info.m_nShellCommand != CCommandLineInfo::FileOpen || info.m_bRunEmbedded || info.m_bRunAutomated) return;
  std::string full = ExactFullPath(info.m_strFileName);
  if (!full.empty() && !IsLayeredExtension(full.c_str())) readahead::Start(full);
}

// The address-checked build reports leaked memory when the program ends: the system's scanner
// backends keep some of what their initialisation allocates for good, and the font library a
// block of its configuration once text has been drawn (seen when a start ends after a message),
// which are not ours to free.
extern "C" const char *__lsan_default_suppressions() { return "leak:libsane\nleak:libfontconfig.so\n"; }

int main(int argc, char **argv) {
  InstallStopSignals();
  std::string line;
  for (int k = 1; k < argc; ++k) {
    if (!line.empty()) line += ' ';
    line += '"';
    line += argv[k];
    line += '"';
  }
  theApp.SetCommandLine(line.c_str());
  // the words are the arguments themselves: a name may hold blanks and double quotes
  theApp.SetCommandArguments(argc - 1, argv + 1);
  // a picture to open is read while the windows are made; what the open did not take goes
  StartReadingAhead(theApp);
  int code;
  const bool started = theApp.InitApplication() && theApp.InitInstance();
  readahead::Drop();
  if (!started) {
    if (theApp.m_pMainWnd && theApp.m_pMainWnd->m_hWnd) theApp.m_pMainWnd->DestroyWindow();
    code = theApp.ExitInstance();
    // a start that could not go on ends with a failure status (a hand-over is a success)
    if (!theApp.m_handedOver && code == 0) code = 1;
  } else {
    code = theApp.Run();
  }
  if (const char *trace = getenv("LUMIVEX_TRACE"); trace && *trace) {
    if (FILE *f = fopen(trace, "w")) {
      for (const std::string &s : theApp.m_trace) fprintf(f, "%s\n", s.c_str());
      fclose(f);
    }
  }
  LvStopDisplay();
  return code;
}
