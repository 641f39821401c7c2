// Shared fixtures of the web output's tests: a temporary folder with its own settings file,
// a stand-in document (title, layer stack, composite) and stand-in image writers that record
// their calls and write small files.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pixelhelp.h"
#include "webpage.h"

namespace webtest {

inline std::string ReadFile(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void WriteFile(const std::string &path, const std::string &text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

inline bool Exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// Runs a command; its exit status and its standard output.
inline int Run(const std::string &cmd, std::string *out = nullptr) {
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  int rc = pclose(p);
  if (out) *out = text;
  return WEXITSTATUS(rc);
}

// A temporary folder holding the settings file the web output reads.
class TempFolder {
 public:
  TempFolder() {
    char tmpl[] = "/tmp/lvwebXXXXXX";
    path_ = mkdtemp(tmpl);
    path_ += "/";
    ini_ = path_ + "web.ini";
    SetWebSettingsPath(ini_.c_str());
  }
  ~TempFolder() {
    SetWebSettingsPath(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string &path() const { return path_; }
  std::string operator/(const std::string &name) const { return path_ + name; }
  void Set(const char *section, const char *key, const std::string &value) const {
    WritePrivateProfileStringA(section, key, value.c_str(), ini_.c_str());
  }
  void Set(const char *section, const char *key, int value) const { Set(section, key, std::to_string(value)); }

 private:
  std::string path_, ini_;
};

// A document of W x H with a layer stack whose slices the test sets, and a composite of
// 24-bit colour whose pixel at x, y (from the bottom) is (x, y, x ^ y) in R, G, B.
class StandInDoc : public CLayersDocument, public IWebDocument {
 public:
  StandInDoc(int W, int H, const char *title = "MyDoc.lvd")
      : mgr_(new CLayersManager(16, this, W, H, 96 | (96u << 16), 0, TRUE)), title_(title) {}
  ~StandInDoc() override { mgr_->Release(); }
  void LockLayers() override {}
  void UnlockLayers() override {}
  CString GetWebTitle() const override { return title_; }
  CLayersManager *GetWebLayers() const override { return mgr_; }
  ZkWA2000::WA *GetMergedWA() override {
    ZkWA2000::WA *wa = NewWorkArea(16, mgr_->Width(), mgr_->Height(), nullptr);
    if (!wa) return nullptr;
    ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> a = wa->GetAccess();
    for (int y = 0; y < mgr_->Height(); ++y) {
      BYTE *row = a->GetWriteRow(y);
      for (int x = 0; x < mgr_->Width(); ++x) {
        if (fewColors) {
          static const BYTE colors[4][3] = {{0, 0, 255}, {0, 200, 0}, {40, 40, 40}, {250, 250, 250}};
          const BYTE *c = colors[(x / 5 + y / 5) % 4];
          row[3 * x] = c[2], row[3 * x + 1] = c[1], row[3 * x + 2] = c[0];
          continue;
        }
        row[3 * x] = BYTE(x ^ y);
        row[3 * x + 1] = BYTE(y);
        row[3 * x + 2] = BYTE(x);
      }
    }
    return wa;
  }
  // Replaces the slices by these rectangles (image coordinates: top is the lower edge).
  void SetSlices(const std::vector<RECT> &rects) {
    for (CSlice *s : mgr_->Slices()) delete s;
    mgr_->Slices().clear();
    for (const RECT &r : rects) mgr_->Slices().push_back(new CSlice(r.left, r.top, r.right, r.bottom));
    SortSlices(mgr_->Slices());
  }
  CSliceData *Slice(size_t i) { return mgr_->Slices()[i]->Data(); }
  bool fewColors = false;  // four colours in 5 x 5 blocks instead of the gradient
  std::vector<CSlice *> &Slices() { return mgr_->Slices(); }

 private:
  CLayersManager *mgr_;

 public:
  CString title_;
};

// Stand-in writers: each call is recorded, and the file gets a small header and the image's
// pixels (a plain PPM of the image through its palette) so tests can compare crops.
struct WriterLog {
  struct Call {
    std::string kind, path;
    int depth, transparent, interlace, quality, progressive, optimize, w, h;
  };
  std::vector<Call> calls;
  int palettes = 0, destroyed = 0, reductions = 0;
  std::vector<std::string> failPaths;  // the writer fails on these
};
inline WriterLog *g_log = nullptr;

inline bool WritePpm(LPCSTR path, ZkWA2000::WA *wa) {
  FILE *f = fopen(path, "wb");
  if (!f) return false;
  int w = wa->GetW(), h = wa->GetH(), bpp = wa->GetBPP();
  PALETTEENTRY pal[256] = {};
  if (bpp <= 8) wa->GetPaletteEntries(0, WORD(1 << bpp), pal);
  fprintf(f, "P6\n%d %d\n255\n", w, h);
  ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> a = wa->GetReadAccess();
  for (int y = h - 1; y >= 0; --y) {
    const BYTE *row = a->GetReadRow(y);
    for (int x = 0; x < w; ++x) {
      BYTE rgb[3];
      if (bpp == 24) {
        rgb[0] = row[3 * x + 2], rgb[1] = row[3 * x + 1], rgb[2] = row[3 * x];
      } else {
        int i = bpp == 8 ? row[x] : bpp == 4 ? (row[x / 2] >> (x % 2 ? 0 : 4)) & 15 : (row[x / 8] >> (7 - x % 8)) & 1;
        rgb[0] = pal[i].peRed, rgb[1] = pal[i].peGreen, rgb[2] = pal[i].peBlue;
      }
      fwrite(rgb, 1, 3, f);
    }
  }
  return fclose(f) == 0;
}

inline bool Fails(LPCSTR path) {
  for (const std::string &p : g_log->failPaths)
    if (p == path) return true;
  return false;
}

inline void Record(const char *kind, LPCSTR path, ZkWA2000::WA *wa, int depth, int transparent, int interlace,
                   int quality, int progressive, int optimize) {
  g_log->calls.push_back({kind, path, depth, transparent, interlace, quality, progressive, optimize, wa->GetW(),
                          wa->GetH()});
}

inline WebWriters StandInWriters() {
  WebWriters w;
  w.buildPalette = [](ZkWA2000::WA *wa, int, int, void **dither, PALETTEENTRY *pal) -> int {
    if (!wa) return 0;
    ++g_log->palettes;
    *dither = reinterpret_cast<void *>(0x1);
    for (int i = 0; i < 256; ++i) pal[i] = PALETTEENTRY{BYTE(i), BYTE(i), BYTE(i), 0};
    return 1;
  };
  // The stand-in keeps the colours: a copy of the piece.
  w.reduce = [](ZkWA2000::WA *wa, int, int, int, void *, PALETTEENTRY *) -> ZkWA2000::WA * {
    ++g_log->reductions;
    wa->AddRef();
    return wa;
  };
  w.destroyDither = [](void *) { ++g_log->destroyed; };
  w.writeGIF = [](LPCSTR path, ZkWA2000::WA *wa, PALETTEENTRY *, int t, CProgress *) -> int {
    Record("gif", path, wa, 0, t, 0, 0, 0, 0);
    return !Fails(path) && WritePpm(path, wa);
  };
  w.writePNG = [](LPCSTR path, ZkWA2000::WA *wa, PALETTEENTRY *, int depth, int interlace, int t, COLORREF,
                  CProgress *) -> int {
    Record("png", path, wa, depth, t, interlace, 0, 0, 0);
    return !Fails(path) && WritePpm(path, wa);
  };
  w.writeJPEG = [](LPCSTR path, ZkWA2000::WA *wa, int q, int prog, int opt, CProgress *) -> int {
    Record("jpg", path, wa, 0, 0, 0, q, prog, opt);
    return !Fails(path) && WritePpm(path, wa);
  };
  return w;
}

// Installs the stand-in writers and a fresh log for one test.
class StandInWriterScope {
 public:
  StandInWriterScope() : old_(GetWebWriters()) {
    g_log = &log;
    SetWebWriters(StandInWriters());
  }
  ~StandInWriterScope() {
    SetWebWriters(old_);
    g_log = nullptr;
  }
  WriterLog log;

 private:
  WebWriters old_;
};

// The colour of pixel (x, y) of a button's icon drawn (32 x 32) over the grey (192, 192, 192);
// CLR_INVALID without an icon.
inline COLORREF ButtonIconPixel(HWND dialog, int control, int x, int y) {
  HICON icon = HICON(SendDlgItemMessageA(dialog, control, BM_GETIMAGE, IMAGE_ICON, 0));
  if (!icon) return CLR_INVALID;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bm = CreateCompatibleBitmap(screen, 32, 32);
  HGDIOBJ old = SelectObject(mem, bm);
  HBRUSH grey = CreateSolidBrush(RGB(192, 192, 192));
  RECT r{0, 0, 32, 32};
  FillRect(mem, &r, grey);
  DrawIcon(mem, 0, 0, icon);
  const COLORREF c = GetPixel(mem, x, y);
  SelectObject(mem, old);
  DeleteObject(grey);
  DeleteObject(bm);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return c;
}

}  // namespace webtest
