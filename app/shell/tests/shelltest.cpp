// What both shell test programs share: the temporary program folder, shell commands and the
// program's loop (the application object is each program's own).
#include "shelltest.h"

#include <cstdio>

#include "docopen.h"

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

void *ShellTest::NewImage(int w, int h, COLORREF background) {
  NewImageParams rec;
  rec.kind = 2;
  rec.first = w;
  rec.second = h;
  rec.third = 72 | (72 << 16);
  rec.fourth = background;
  return CLvex40DocTemplate::OpenDocumentFileWithParams(nullptr, TRUE, &rec);
}
