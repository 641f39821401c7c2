// Helpers of the layered-file tests: stacks of known pixels, temporary files and the
// independent readers (psd-tools through psd_dump.py, ImageMagick's convert).
#pragma once

#include <windows.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fraglib.h>

#include "layerfiles.h"
#include "lfstream.h"

namespace lft {

inline const char *Python() { return "/usr/bin/python3"; }
inline const char *Convert() { return "/usr/bin/convert"; }

// readlink adds no terminating zero, so the string is built from the returned length. If the call
// fails the length is taken as 0 and the result is an empty string.
inline std::string ProgramFolder() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string p(buf, n > 0 ? size_t(n) : 0);
  return p.substr(0, p.find_last_of('/'));
}

// The exit status is 0 only if both imports succeed. The tests that need the script skip
// themselves otherwise.
inline bool HavePsdTools() {
  return std::system((std::string(Python()) + " -c 'import psd_tools, numpy' >/dev/null 2>&1").c_str()) == 0;
}
inline bool HaveConvert() { return access(Convert(), X_OK) == 0; }

// Owns a fresh directory for one test and removes it with all its contents at the end of the
// scope. A copy would remove the same directory a second time, so pass the path on and not the
// object.
struct TempDir {
  std::string path;
  TempDir() {
    char t[] = "/tmp/lftestXXXXXX";
    // mkdtemp replaces the X characters in place, which is why t is a writable array and not a
    // pointer to a literal.
    path = mkdtemp(t);
  }
  ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string operator/(const std::string &n) const { return path + "/" + n; }
};

inline std::vector<BYTE> ReadAll(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<BYTE>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
inline std::string ReadText(const std::string &path) {
  std::vector<BYTE> d = ReadAll(path);
  return std::string(d.begin(), d.end());
}
inline void WriteAll(const std::string &path, const std::vector<BYTE> &d) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char *>(d.data()), std::streamsize(d.size()));
}

inline std::map<std::string, std::string> Dump(const std::string &file, const std::string &dir, bool composite = false) {
  std::map<std::string, std::string> m;
  std::string cmd = std::string(Python()) + " " + ProgramFolder() + "/psd_dump.py '" + file + "' '" + dir + "'" +
                    (composite ? " composite" : "") + " 2>" + dir + "/dump.err";
  if (std::system(cmd.c_str()) != 0) {
    m["error"] = "psd_dump failed";
    return m;
  }
  std::ifstream in(dir + "/info.txt");
  std::string line;
  while (std::getline(in, line)) {
    size_t eq = line.find('=');
    // Split at the first '=', so a value may itself contain that character; lines without one are
    // ignored.
    if (eq != std::string::npos) m[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return m;
}

// A work area filled by f(x, y, channel) (y counting from the top row of the picture).
inline ZkWA2000::WA *MakeWA(int type, int w, int h, const std::function<int(int, int, int)> &f) {
  // The caller gets the reference and has to Release it.
  ZkWA2000::WA *wa = NewWA(type, w, h, nullptr);
  ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> acc = wa->GetAccess();
  for (int y = 0; y < h; ++y) {
    // Rows are stored bottom-up while f counts from the top: with h = 5, picture row 0 goes to
    // stored row 4.
    BYTE *row = acc->GetWriteRow(h - 1 - y);
    for (int x = 0; x < w; ++x) switch (type) {
        case 8: row[x] = BYTE(f(x, y, 0)); break;
        case 16:
          // Channel 0 goes to the last byte of the pixel, channel 2 to the first: for x = 1 they
          // land in bytes 5, 4 and 3.
          for (int c = 0; c < 3; ++c) row[3 * x + 2 - c] = BYTE(f(x, y, c));
          break;
        case 32: {
          int v = f(x, y, 0);
          // Two-byte samples are stored low byte first: 0x1234 becomes 0x34, 0x12.
          row[2 * x] = BYTE(v);
          row[2 * x + 1] = BYTE(v >> 8);
          break;
        }
        case 64:
          for (int c = 0; c < 3; ++c) {
            int v = f(x, y, c);
            // Both orders combined: channel 0 takes bytes 4 and 5 of the six, channel 2 takes
            // bytes 0 and 1.
            row[6 * x + 4 - 2 * c] = BYTE(v);
            row[6 * x + 5 - 2 * c] = BYTE(v >> 8);
          }
          break;
      }
  }
  return wa;
}

// Sample c of pixel (x, y from the top) of a work area.
inline int Sample(ZkWA2000::WA *wa, int x, int y, int c) {
  // Inverse of MakeWA's layout. The types with one sample per pixel ignore c.
  ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> acc = wa->GetReadAccess();
  const BYTE *row = acc->GetReadRow(wa->GetH() - 1 - y);
  switch (wa->GetType()) {
    case 16: return row[3 * x + 2 - c];
    case 32: return row[2 * x] | row[2 * x + 1] << 8;
    case 64: return row[6 * x + 4 - 2 * c] | row[6 * x + 5 - 2 * c] << 8;
    default: return row[x];
  }
}

// A CFile over memory that fails (disk full) once more than `limit` bytes were written.
class FailingFile : public CMemFile {
 public:
  explicit FailingFile(size_t limit) : m_limit(limit) {}
  void Write(const void *buf, UINT count) override {
    // Checked before anything is stored, so a write that would cross the limit leaves no partial
    // data, while one that ends exactly on it passes. Bytes written again after a seek count
    // again.
    if (m_written + count > m_limit) AfxThrowFileException(CFileException::diskFull, -1);
    m_written += count;
    CMemFile::Write(buf, count);
  }

 private:
  size_t m_limit, m_written = 0;
};

// Reads a layered stream from bytes into a new stack; throws what the reader throws.
inline CLayersManager *ReadBytes(const std::vector<BYTE> &bytes, int *result = nullptr) {
  CLayersManager *m = new CLayersManager(static_cast<CLayersDocument *>(nullptr));
  // The file works directly on the caller's bytes, hence the Detach on both ways out before f is
  // destroyed.
  CMemFile f(const_cast<BYTE *>(bytes.data()), UINT(bytes.size()));
  try {
    CRWLayers rw(m, &f);
    int r = rw.ReadLayers(FALSE);
    if (result) *result = r;
  } catch (...) {
    f.Detach();
    // The caller never sees the stack when reading throws, so it is released here. On success the
    // caller releases it.
    m->Release();
    throw;
  }
  f.Detach();
  return m;
}

inline std::vector<BYTE> WriteBytes(CLayersManager *m, BOOL own, BOOL composite = TRUE) {
  CMemFile f;
  CRWLayers rw(m, &f);
  rw.SetOwnVariant(own);
  rw.WriteLayers(composite);
  // The bytes are copied out because the buffer belongs to f and goes with it.
  std::vector<BYTE> out(f.GetData(), f.GetData() + f.GetLength());
  return out;
}

}  // namespace lft
