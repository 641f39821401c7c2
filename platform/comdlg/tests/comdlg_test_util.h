// Helpers of the common dialog tests: an owner window for the dialogs, a scratch folder
// and python3 as the reference for orders and colour conversions.
#pragma once

#include <windows.h>
#include <win/commdlg.h>
#include <win/shellapi.h>

#include <dlgscript.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace cdt {

struct TempDir {
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/comdlgtestXXXXXX";
    if (mkdtemp(tmpl)) path = tmpl;
  }
  ~TempDir() {
    if (!path.empty()) {
      std::string cmd = "chmod -R u+rwx '" + path + "' 2>/dev/null; rm -rf '" + path + "'";
      (void)!system(cmd.c_str());
    }
  }
  std::string operator/(const std::string &name) const { return path + "/" + name; }
};

inline std::string Capture(const std::string &cmd) {
  std::string out;
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

inline void Touch(const std::string &path) {
  if (FILE *f = fopen(path.c_str(), "wb")) fclose(f);
}

// A suite with an owner window for the dialogs.
class Suite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { owner_ = dlgscript::MakeOwner(); }
  static void TearDownTestSuite() {
    DestroyWindow(owner_);
    owner_ = nullptr;
  }
  void SetUp() override { LvClearMessageBoxes(); }
  static inline HWND owner_ = nullptr;
};

}  // namespace cdt
