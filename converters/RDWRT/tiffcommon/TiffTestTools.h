// Helpers of the TIFF converter tests: loading a converter module from the
// program folder, driving it over a file, running libtiff's and ImageMagick's
// tools, and making test pictures.
#pragma once

#include <convapi.h>
#include <convdrive.h>
#include <convio.h>
#include <windows.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tifftest {

// A converter module loaded from the program folder, as the loader does.
struct Module {
  explicit Module(const char *name) {
    handle = LoadLibraryA(name);
    if (handle)
      convdrive::Resolve(fn, [this](const char *n) { return reinterpret_cast<void *>(GetProcAddress(handle, n)); });
  }
  ~Module() {
    if (handle) FreeLibrary(handle);
  }
  HMODULE handle = nullptr;
  convdrive::Functions fn;
};

// A scratch folder removed with everything in it at the end.
struct TempDir {
  TempDir() {
    char tmpl[] = "/tmp/lvtiffXXXXXX";
    path = mkdtemp(tmpl) ? tmpl : "/tmp";
  }
  ~TempDir() {
    std::string cmd = "rm -rf '" + path + "'";
    if (system(cmd.c_str())) {
    }
  }
  std::string operator/(const std::string &name) const { return path + "/" + name; }
  std::string path;
};

struct RunResult {
  int status = -1;
  std::string out;  // standard output and standard error together
};

inline RunResult Run(const std::string &cmd) {
  RunResult r;
  FILE *p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  r.status = pclose(p);
  return r;
}

// Standard output only, as bytes (standard error discarded).
inline std::vector<uint8_t> RunBytes(const std::string &cmd) {
  std::vector<uint8_t> v;
  FILE *p = popen((cmd + " 2>/dev/null").c_str(), "r");
  if (!p) return v;
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) v.insert(v.end(), buf, buf + n);
  pclose(p);
  return v;
}

inline std::vector<uint8_t> ReadFile(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string &path, const std::vector<uint8_t> &data) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char *>(data.data()), std::streamsize(data.size()));
}

inline bool HaveTools() {
  return Run("command -v tiffcp && command -v tiffinfo && command -v convert").status == 0;
}

// A picture of w x h pixels with `samples` samples of `bits` (8 or 16) bits,
// values in host order: gradients, flat areas and noise, so that every coder
// meets runs, repeats and literal stretches.
inline std::vector<uint8_t> Picture(int w, int h, int samples, int bits, unsigned seed = 1) {
  const int b = bits / 8;
  std::vector<uint8_t> v(size_t(w) * h * samples * b);
  uint32_t s = seed * 2654435761u + 7;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < samples; ++c) {
        s = s * 1103515245u + 12345u;
        uint32_t val;
        if (y < h / 3) val = uint32_t((x * 7 + c * 40 + y) * 257);  // gradient
        else if (y < 2 * h / 3) val = (x / 9 % 2) ? 0xFFFF : uint32_t(c * 0x3000);  // flat runs
        else val = s >> 8;  // noise
        size_t i = ((size_t(y) * w + x) * samples + c) * b;
        if (b == 1) v[i] = uint8_t(val >> 8);
        else {
          uint16_t u = uint16_t(val);
          std::memcpy(&v[i], &u, 2);
        }
      }
  return v;
}

// Writes a PAM file (what ImageMagick reads for every sample layout).
inline void WritePam(const std::string &path, int w, int h, int samples, int bits,
                     const std::vector<uint8_t> &px) {
  const char *tuple = samples == 1 ? "GRAYSCALE" : samples == 2 ? "GRAYSCALE_ALPHA"
                      : samples == 3 ? "RGB" : "RGB_ALPHA";
  std::ostringstream hdr;
  hdr << "P7\nWIDTH " << w << "\nHEIGHT " << h << "\nDEPTH " << samples << "\nMAXVAL "
      << (bits == 16 ? 65535 : 255) << "\nTUPLTYPE " << tuple << "\nENDHDR\n";
  std::string h0 = hdr.str();
  std::vector<uint8_t> out(h0.begin(), h0.end());
  if (bits == 16) {
    for (size_t i = 0; i + 1 < px.size(); i += 2) {  // PAM is big-endian
      out.push_back(px[i + 1]);
      out.push_back(px[i]);
    }
  } else {
    out.insert(out.end(), px.begin(), px.end());
  }
  WriteFile(path, out);
}

// A decoded image as the converter hands it over.
struct Image {
  ConvResult result = CONV_FAILURE;
  ConvImageRecord rec{};
  std::vector<uint8_t> rows;  // height rows of bytesPerRow
  uint8_t palette[768] = {};
};

inline Image ReadWith(const convdrive::Functions &fn, const std::string &path, int index = CONV_FIRST_IMAGE) {
  Image img;
  INT file = convio::OpenRead(path.c_str());
  if (file < 0) return img;
  img.rec.file = file;
  img.rec.imageIndex = index;
  img.rec.palette = img.palette;
  ConvImageRecord &rec = img.rec;
  img.result = convdrive::Read(
      fn, rec,
      [&] {
        img.rows.assign(size_t(rec.height) * size_t(rec.bytesPerRow), 0);
        return true;
      },
      [&](int row, const BYTE *data) {
        std::memcpy(&img.rows[size_t(row) * rec.bytesPerRow], data, size_t(rec.bytesPerRow));
        return true;
      });
  convio::Close(file);
  return img;
}

}  // namespace tifftest
