// What both shell test programs share: the temporary program folder, shell commands and the
// program's loop (the application object is each program's own).
#include "shelltest.h"

#include <cstdio>

std::string ShellTest::dir;

std::string ShellTest::Run(const std::string &command) {
  std::string out;
  if (FILE *p = popen(command.c_str(), "r")) {
    char b[4096];
    size_t n;
    while ((n = fread(b, 1, sizeof b, p)) > 0) out.append(b, n);
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

void ShellTest::Pump() {
  CWinApp *app = AfxGetApp();
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) continue;
    if (app && app->PreTranslateMessage(&m)) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}
