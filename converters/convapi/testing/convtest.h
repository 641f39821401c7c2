// Test helpers of the converter modules: loading a module from the program folder, reading
// and writing through it, and decoding files with ImageMagick for comparison.
#pragma once

#include <convapi.h>
#include <convdrive.h>
#include <convio.h>
#include <convsettings.h>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace convtest {

inline std::string ProgramDir() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  buf[n] = 0;
  std::string s(buf);
  return s.substr(0, s.rfind('/'));
}

// A converter module loaded from the program folder, as the loader does.
struct Module {
  HMODULE handle = nullptr;
  convdrive::Functions f;
  ConvDllInfo info{};

  explicit Module(const char* name) {
    handle = LoadLibraryA(name);
    if (!handle) return;
    convdrive::Resolve(f, [this](const char* n) { return reinterpret_cast<void*>(GetProcAddress(handle, n)); });
    if (f.ConvGetDllInfo) f.ConvGetDllInfo(&info, 0);
  }
  ~Module() {
    if (handle) FreeLibrary(handle);
  }
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
};

// A scratch folder, removed with its files at the end.
struct TempDir {
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/convtestXXXXXX";
    if (mkdtemp(tmpl)) path = tmpl;
  }
  ~TempDir() {
    if (!path.empty()) {
      std::string cmd = "rm -rf '" + path + "'";
      (void)!system(cmd.c_str());
    }
  }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

inline bool Shell(const std::string& cmd) { return system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

// ImageMagick's convert (the program itself where it is installed as such).
inline std::string ConvertTool() {
  return access("/usr/bin/convert-im6.q16", X_OK) == 0 ? "/usr/bin/convert-im6.q16" : "convert";
}

inline bool HaveTool(const char* tool) { return Shell(std::string("command -v ") + tool); }

inline std::string Capture(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

inline std::vector<BYTE> Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void Spit(const std::string& path, const std::vector<BYTE>& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// An 8-bit RGB image (rows from the top) with an optional alpha plane.
struct Rgb {
  int w = 0, h = 0;
  std::vector<BYTE> px;      // r, g, b
  std::vector<BYTE> alpha;   // empty: opaque
};

// Parses a binary PPM (P6) or PGM (P5) of 8-bit samples.
inline bool ParsePnm(const std::string& s, int& w, int& h, int& channels, const BYTE*& data) {
  if (s.size() < 2 || s[0] != 'P' || (s[1] != '6' && s[1] != '5')) return false;
  channels = s[1] == '6' ? 3 : 1;
  size_t pos = 2;
  int vals[3];
  for (int& v : vals) {
    while (pos < s.size() && (isspace(static_cast<unsigned char>(s[pos])) || s[pos] == '#')) {
      if (s[pos] == '#') while (pos < s.size() && s[pos] != '\n') ++pos;
      else ++pos;
    }
    v = 0;
    while (pos < s.size() && isdigit(static_cast<unsigned char>(s[pos]))) v = v * 10 + (s[pos++] - '0');
  }
  ++pos;
  w = vals[0];
  h = vals[1];
  if (vals[2] != 255 || s.size() < pos + size_t(w) * h * channels) return false;
  data = reinterpret_cast<const BYTE*>(s.data() + pos);
  return true;
}

// What ImageMagick decodes (first image), as 8-bit RGB and, when asked, the alpha plane.
inline Rgb Magick(const std::string& path, bool withAlpha = false) {
  Rgb img;
  std::string s = Capture(ConvertTool() + " '" + path + "[0]' -auto-orient -depth 8 ppm:- 2>/dev/null");
  int ch;
  const BYTE* d;
  if (!ParsePnm(s, img.w, img.h, ch, d) || ch != 3) return Rgb{};
  img.px.assign(d, d + size_t(img.w) * img.h * 3);
  if (withAlpha) {
    std::string a = Capture(ConvertTool() + " '" + path + "[0]' -auto-orient -alpha extract -depth 8 pgm:- 2>/dev/null");
    int w, h;
    if (ParsePnm(a, w, h, ch, d) && w == img.w && h == img.h && ch == 1) img.alpha.assign(d, d + size_t(w) * h);
  }
  return img;
}

// Sample i (8 bits) of a row of `bits` bits a pixel, MSB first.
inline int SampleAt(const BYTE* row, int x, int bits) {
  switch (bits) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 2: return (row[x >> 2] >> (6 - 2 * (x & 3))) & 3;
    case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
    case 8: return row[x];
    case 16: return row[2 * x + 1];   // little-endian 16-bit: the high byte
  }
  return 0;
}

struct ReadOutcome {
  ConvResult result = CONV_FAILURE;
  ConvImageRecord rec{};
  Rgb img;
  BYTE palette[768] = {};
};

// Reads a file through a converter and turns every row into 8-bit RGB (and alpha).
inline ReadOutcome ReadFile(const Module& m, const std::string& path) {
  ReadOutcome o;
  INT file = convio::OpenRead(path.c_str());
  if (file < 0) return o;
  ConvImageRecord& rec = o.rec;
  rec.file = file;
  rec.imageIndex = CONV_FIRST_IMAGE;
  rec.palette = o.palette;
  auto after = [&] {
    o.img.w = rec.width;
    o.img.h = rec.height;
    o.img.px.assign(size_t(rec.width) * rec.height * 3, 0);
    if (rec.colorType == CONV_RGB_ALPHA || rec.colorType == CONV_GREY_ALPHA)
      o.img.alpha.assign(size_t(rec.width) * rec.height, 0);
    return true;
  };
  auto sink = [&](int row, const BYTE* d) {
    BYTE* out = o.img.px.data() + size_t(row) * rec.width * 3;
    BYTE* a = o.img.alpha.empty() ? nullptr : o.img.alpha.data() + size_t(row) * rec.width;
    const int w = rec.width, bpr = rec.bytesPerRow;
    for (int x = 0; x < w; ++x) {
      BYTE r = 0, g = 0, b = 0, al = 255;
      switch (rec.colorType) {
        case CONV_PALETTE: {
          int i = SampleAt(d, x, rec.bitsPerPixel);
          r = o.palette[i]; g = o.palette[256 + i]; b = o.palette[512 + i];
          break;
        }
        case CONV_GREY:
          r = g = b = BYTE(rec.bitsPerPixel == 1 ? SampleAt(d, x, 1) * 255
                          : rec.bitsPerPixel == 4 ? SampleAt(d, x, 4) * 17 : SampleAt(d, x, rec.bitsPerPixel));
          break;
        case CONV_GREY_ALPHA:
          if (rec.bitsPerPixel == 8) { r = g = b = d[2 * x]; al = d[2 * x + 1]; }
          else { r = g = b = d[4 * x + 1]; al = d[4 * x + 3]; }
          break;
        default: {
          const bool alpha = rec.colorType == CONV_RGB_ALPHA;
          const int bytes = rec.bitsPerPixel == 48 ? 2 : 1;
          if (rec.planes == 1) {
            const int step = (alpha ? 4 : 3) * bytes;
            const BYTE* p = d + x * step + (bytes - 1);
            r = p[0]; g = p[bytes]; b = p[2 * bytes];
            if (alpha) al = p[3 * bytes];
          } else {
            const BYTE* p = d + x * bytes + (bytes - 1);
            r = p[0]; g = p[bpr]; b = p[2 * bpr];
            if (alpha) al = p[3 * bpr];
          }
          if (rec.bgrOrder) std::swap(r, b);
        }
      }
      out[3 * x] = r; out[3 * x + 1] = g; out[3 * x + 2] = b;
      if (a) a[x] = al;
    }
    return true;
  };
  o.result = convdrive::Read(m.f, rec, after, sink);
  convio::Close(file);
  return o;
}

// An image to write: one 8-bit sample (index or grey) or r, g, b (and a) per pixel.
struct Source {
  int w = 0, h = 0;
  WORD colorType = CONV_RGB;
  WORD bits = 24;
  std::vector<BYTE> samples;
  BYTE palette[768] = {};
  WORD resUnit = CONV_RES_NONE;
  int xRes = 0, yRes = 0;
};

inline void PackSample(BYTE* row, int x, int bits, int v) {
  switch (bits) {
    case 1: if (v & 1) row[x >> 3] |= BYTE(0x80 >> (x & 7)); break;
    case 4: row[x >> 1] |= BYTE((v & 15) << ((x & 1) ? 0 : 4)); break;
    default: row[x] = BYTE(v);
  }
}

// Writes the source through a converter into path (the section buffer is passed on).
inline ConvResult WriteFile(const Module& m, const std::string& path, Source& src,
                            ConvSectionBuffer* section = nullptr, ConvImageRecord* recOut = nullptr) {
  INT file = convio::Create(path.c_str());
  if (file < 0) return CONV_OUTPUT_ERROR;
  ConvImageRecord rec{};
  rec.file = file;
  rec.width = src.w;
  rec.height = src.h;
  rec.colorType = src.colorType;
  rec.bitsPerPixel = src.bits;
  rec.palette = src.palette;
  rec.resolutionUnit = src.resUnit;
  rec.xResolution = src.xRes;
  rec.yResolution = src.yRes;
  const int spp = src.colorType == CONV_RGB_ALPHA ? 4 : src.colorType == CONV_RGB ? 3 : 1;
  auto source = [&](int row, BYTE* d) {
    const BYTE* s = src.samples.data() + size_t(row) * src.w * spp;
    for (int x = 0; x < src.w; ++x, s += spp) {
      if (spp == 1) {
        PackSample(d, x, src.bits, s[0]);
      } else if (rec.planes == 1) {
        BYTE* p = d + x * spp;
        p[0] = rec.bgrOrder ? s[2] : s[0]; p[1] = s[1]; p[2] = rec.bgrOrder ? s[0] : s[2];
        if (spp == 4) p[3] = s[3];
      } else {
        for (int c = 0; c < spp && c < 4; ++c) d[c * rec.bytesPerRow + x] = s[c];
      }
    }
    return true;
  };
  ConvResult r = convdrive::Write(m.f, rec, section, 0, nullptr, source);
  if (!convio::Close(file) && r == CONV_OK) r = CONV_OUTPUT_ERROR;
  if (recOut) *recOut = rec;
  return r;
}

// Largest difference of two equally sized images' samples; -1 when the sizes differ.
inline int MaxDiff(const Rgb& a, const Rgb& b) {
  if (a.w != b.w || a.h != b.h || a.px.size() != b.px.size()) return -1;
  int m = 0;
  for (size_t i = 0; i < a.px.size(); ++i) m = std::max(m, std::abs(int(a.px[i]) - int(b.px[i])));
  return m;
}

// A deterministic test picture: smooth gradients with some noise, so that run-length
// coders meet both runs and literals.
inline Rgb TestPicture(int w, int h, unsigned seed = 1) {
  Rgb img;
  img.w = w;
  img.h = h;
  img.px.resize(size_t(w) * h * 3);
  unsigned s = seed;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      s = s * 1103515245u + 12345u;
      BYTE* p = &img.px[(size_t(y) * w + x) * 3];
      bool flat = (x / 8 + y / 8) % 3 == 0;
      p[0] = BYTE(flat ? 200 : x * 255 / std::max(1, w - 1));
      p[1] = BYTE(flat ? 40 : y * 255 / std::max(1, h - 1));
      p[2] = BYTE(flat ? 90 : (s >> 16) & 0xFF);
    }
  return img;
}

// A test suite over one converter module, named by Derived::kModule, with a scratch folder
// that holds the test picture (37 x 13) as "src.ppm" for ImageMagick fixtures. Its tests fail
// where the module is missing and are skipped where ImageMagick is.
template <class Derived>
class MagickSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    module_ = new Module(Derived::kModule);
    dir_ = new TempDir;
    Rgb pic = TestPicture(37, 13);
    std::string ppm = "P6\n37 13\n255\n";
    ppm.append(reinterpret_cast<const char*>(pic.px.data()), pic.px.size());
    Spit(*dir_ / "src.ppm", std::vector<BYTE>(ppm.begin(), ppm.end()));
  }
  static void TearDownTestSuite() {
    delete module_;
    module_ = nullptr;
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(module_->handle, nullptr) << "module not found in the program folder";
    if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  }
  static inline Module* module_ = nullptr;
  static inline TempDir* dir_ = nullptr;
};

}  // namespace convtest
