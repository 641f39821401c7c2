// Test pictures, PNM files for ImageMagick and mean errors, shared by the tests and the
// benchmark.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace testimg {

// Rows top-down; colour pictures as B, G, R bytes, grey ones one byte a pixel.
struct Picture {
  int w = 0, h = 0, channels = 3;
  std::vector<uint8_t> px;
  // Rows lie back to back with no padding, w * channels bytes each. The size_t cast comes first so
  // that the product can't overflow int on a large picture.
  uint8_t *Row(int y) { return px.data() + size_t(y) * w * channels; }
  const uint8_t *Row(int y) const { return px.data() + size_t(y) * w * channels; }
};

// Scales x to 0..255, rounded to nearest, so the first column is 0 and the last 255. It divides by
// w - 1 and needs w of at least 2; at w = 64, x = 1 gives (255 + 31) / 63 = 4.
inline Picture GreyGradient(int w, int h) {
  Picture p{w, h, 1, std::vector<uint8_t>(size_t(w) * h)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.px[size_t(y) * w + x] = uint8_t((x * 255 + (w - 1) / 2) / (w - 1));
  return p;
}

// Smooth colour fields, hard-edged shapes and some grain, like a photograph.
inline Picture PhotoLike(int w, int h, uint32_t seed = 1) {
  Picture p{w, h, 3, std::vector<uint8_t>(size_t(w) * h * 3)};
  uint32_t s = seed;
  // A linear congruential generator that wraps at 32 bits. Only its top byte is used, as the low
  // bits repeat after short periods; the same seed and size give the same picture.
  auto rnd = [&s]() { return (s = s * 1664525u + 1013904223u) >> 24; };
  for (int y = 0; y < h; ++y) {
    uint8_t *row = p.Row(y);
    for (int x = 0; x < w; ++x) {
      const double u = double(x) / w, v = double(y) / h;
      double r = 128 + 100 * std::sin(6.1 * u + 1.3 * v) * std::cos(2.2 * v);
      double g = 110 + 90 * std::sin(3.7 * v + 0.7) + 30 * std::cos(9 * u * v);
      double b = 140 + 80 * std::cos(4.3 * u - 2.1 * v);
      const double dx = u - 0.62, dy = v - 0.4;
      if (dx * dx + dy * dy < 0.03) r = 230 - 60 * v, g = 180 * u, b = 40;           // a disc
      if (u > 0.1 && u < 0.3 && v > 0.55 && v < 0.9) r = 30, g = 60 + 120 * u, b = 200;  // a box
      // Gives -6 to 6. One value serves all three channels, so the grain changes brightness rather
      // than hue.
      const int n = int(rnd() % 13) - 6;
      row[3 * x + 0] = uint8_t(std::clamp(int(b) + n, 0, 255));
      // The clamp is needed because the green field alone can fall below 0, and a plain cast would
      // wrap it to a bright value.
      row[3 * x + 1] = uint8_t(std::clamp(int(g) + n, 0, 255));
      row[3 * x + 2] = uint8_t(std::clamp(int(r) + n, 0, 255));
    }
  }
  return p;
}

inline bool WritePnm(const std::string &path, const Picture &p) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P%d\n%d %d\n255\n", p.channels == 3 ? 6 : 5, p.w, p.h);
  std::vector<uint8_t> row(size_t(p.w) * p.channels);
  for (int y = 0; y < p.h; ++y) {
    const uint8_t *s = p.Row(y);
    // PNM wants R, G, B, so a colour pixel is written in reverse, source byte 2 first.
    for (int x = 0; x < p.w; ++x)
      for (int c = 0; c < p.channels; ++c) row[size_t(x) * p.channels + c] = s[x * p.channels + (p.channels == 3 ? 2 - c : 0)];
    std::fwrite(row.data(), 1, row.size(), f);
  }
  return std::fclose(f) == 0;
}

inline bool ReadPnm(const std::string &path, Picture &p) {
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  int kind = 0, maxv = 0;
  // The fgetc eats the one whitespace byte after the maximum; the pixels start right behind it and
  // may themselves look like whitespace.
  const bool ok = std::fscanf(f, "P%d %d %d %d", &kind, &p.w, &p.h, &maxv) == 4 && (kind == 5 || kind == 6) &&
                  maxv == 255 && std::fgetc(f) != EOF;
  if (!ok) {
    std::fclose(f);
    return false;
  }
  p.channels = kind == 6 ? 3 : 1;
  p.px.resize(size_t(p.w) * p.h * p.channels);
  const bool read = std::fread(p.px.data(), 1, p.px.size(), f) == p.px.size();
  std::fclose(f);
  // Back from the file's R, G, B to the B, G, R that Picture holds.
  if (p.channels == 3)
    for (size_t i = 0; i < p.px.size(); i += 3) std::swap(p.px[i], p.px[i + 2]);
  return read;
}

// Mean absolute difference per sample.
inline double MeanError(const Picture &a, const Picture &b) {
  // Real pictures differ by at most 255, so 1e9 marks a pair that can't be compared.
  if (a.px.size() != b.px.size() || a.px.empty()) return 1e9;
  double s = 0;
  for (size_t i = 0; i < a.px.size(); ++i) s += std::abs(int(a.px[i]) - int(b.px[i]));
  return s / double(a.px.size());
}

inline std::string Tool() {
  static const std::string t = [] {
    for (const char *c : {"/usr/bin/convert", "/usr/local/bin/convert"})
      if (FILE *f = std::fopen(c, "rb")) {
        std::fclose(f);
        return std::string(c);
      }
    return std::string();
  }();
  return t;
}

// Runs convert with these arguments between the two files.
inline bool Convert(const std::string &in, const std::string &args, const std::string &out) {
  // The arguments stay unquoted so that the shell splits them into options; a path inside them
  // needs its own quotes.
  const std::string cmd = Tool() + " '" + in + "' " + args + " '" + out + "' 2>/dev/null";
  return std::system(cmd.c_str()) == 0;
}

}  // namespace testimg
