// The clipboard and paste tests' host: the document's recording host that also keeps the
// errors recorded by source and line, the errors shown, the paste dialog's script and the
// file dialogs' answers; helpers for files and the program folder.
#pragma once

#include <docclip.h>
#include <selstore.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "doctest.h"

// Replaces the dialogs and error reporting behind a paste with scripted answers: a test sets the
// answer fields, runs a command, then reads what the host recorded. ClipHost is installed by its
// base's constructor, so it has to exist before the document code that asks for a host. The file
// helpers hand work to outside programs through the shell and wrap paths in single quotes, so a
// path must not contain one.
struct RecordedError {
  int code;
  std::string source;
  int line;
  std::string arg;
};

class ClipHost : public FakeDocHost {
 public:
  std::vector<RecordedError> recorded;
  int shown = 0;
  int pasteDialogPick = -1;  // index in the list the dialog gets, -1 cancels
  std::vector<std::string> pasteDialogListed;
  std::string openAnswer;  // "" cancels
  std::string selectionAnswer;
  CLvex40Doc *newImage = nullptr;  // what NewImageFromWA answers (the host keeps it)
  ZkWA2000::WA *newImageWA = nullptr;
  ~ClipHost() override {
    if (newImageWA) newImageWA->Release();
  }
  void RecordError(int code, const char *source, int line, const char *arg) override {
    // Null texts are kept as empty strings, because building a std::string from a null pointer is
    // undefined.
    recorded.push_back({code, source ? source : "", line, arg ? arg : ""});
  }
  void ShowErrorState() override { ++shown; }
  UINT PasteSpecialDialog(OLEUIPASTESPECIALA *ps) override {
    pasteDialogListed.clear();
    for (int i = 0; i < ps->cPasteEntries; ++i) pasteDialogListed.push_back(ps->arrPasteEntries[i].lpstrFormatName);
    // Cancelling returns before nSelectedIndex is written, so the caller's value stays as it was.
    if (pasteDialogPick < 0) return 2;  // cancel
    ps->nSelectedIndex = pasteDialogPick;
    return OLEUI_OK;
  }
  BOOL OpenImageDialog(CString &path) override {
    if (openAnswer.empty()) return FALSE;
    path = openAnswer.c_str();
    return TRUE;
  }
  int SelectionFileDialog(CString &path, BOOL) override {
    if (selectionAnswer.empty()) return IDCANCEL;
    path = selectionAnswer.c_str();
    return IDOK;
  }
  CLvex40Doc *NewImageFromWA(ZkWA2000::WA *wa) override {
    // A refused image takes no reference and leaves the picture of the previous call in
    // newImageWA.
    if (!newImage) return nullptr;
    // The new reference is taken before the old one is dropped, so passing the same work area
    // twice cannot free it in between.
    wa->AddRef();
    if (newImageWA) newImageWA->Release();
    newImageWA = wa;
    return newImage;
  }
};

inline std::string ClipProgramDir() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  // readlink writes no terminator, so the length comes from its result; a failure gives an empty
  // path.
  std::string p(buf, n > 0 ? size_t(n) : 0);
  return p.substr(0, p.rfind('/'));
}

struct ClipTempDir {
  std::string path;
  ClipTempDir() {
    char t[] = "/tmp/lvclipXXXXXX";
    // mkdtemp rewrites the X characters in place, which is why the template is a writable array.
    path = mkdtemp(t);
  }
  ~ClipTempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string operator/(const std::string &n) const { return path + "/" + n; }
};

inline std::string ClipReadBytes(const std::string &p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}
inline void ClipWriteBytes(const std::string &p, const std::string &b) {
  std::ofstream f(p, std::ios::binary);
  f << b;
}
inline std::string ClipRunOut(const std::string &cmd) {
  std::string out;
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}
inline bool ClipHavePython(const char *modules) {
  return std::system(("/usr/bin/python3 -c 'import " + std::string(modules) + "' >/dev/null 2>&1").c_str()) == 0;
}
// A global block holding the bytes.
inline HGLOBAL ClipGlobal(const std::string &b) {
  // An empty string still gets one byte, since a movable block of size 0 has no memory to lock.
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, b.size() ? b.size() : 1);
  void *p = GlobalLock(g);
  if (!b.empty()) memcpy(p, b.data(), b.size());
  GlobalUnlock(g);
  return g;
}
