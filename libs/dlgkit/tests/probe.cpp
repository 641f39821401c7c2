// Loads the dialog library named on the command line and reports, one line each, whether
// it loaded and which of its window classes exist. Run from a folder of its own beside a
// test build of the control library.
#include <windows.h>

#include <cstdio>

int main(int argc, char **argv) {
  if (argc < 2) return 2;
  HMODULE m = LoadLibraryA(argv[1]);
  printf("loaded %d\n", m ? 1 : 0);
  static const char *const kClasses[] = {"ZK_CTL_DIB32", "ZK_CTL_SCRL32", "ZK_CUSTOMNCDLG32", "ZK_CTL_PALEDIT32", "ZK_CTL_PAL32"};
  for (const char *c : kClasses) {
    WNDCLASSA wc;
    printf("%s %d\n", c, GetClassInfoA(m, c, &wc) ? 1 : 0);
  }
  if (m) FreeLibrary(m);
  return 0;
}
