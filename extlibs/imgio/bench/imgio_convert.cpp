// imgio_convert: reads an image file through imgio and writes it again through imgio, as
// the program opens and saves a file. Built with the benchmarks; scripts/bench-peers.sh
// times it as a whole process against other programs doing the same conversion.
//
//   imgio_convert [options] INPUT OUTPUT
//     -c none|packbits|lzw   TIFF compression (default none)
//     -r RATIO               JPEG 2000: lossy coding to RATIO:1 (default lossless)
//     -q QUALITY             JPEG quality 1..100 (default 90)
//     -rle                   TGA run-length coding (default none)
//
// The output format follows OUTPUT's extension. The converters take their options from
// imgio.ini in the program folder: the driver sets the keys it needs for the run and puts
// back what was there before when it ends.
#include <imgio.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../tests/memimage.h"

using namespace imgiotest;

namespace {

const char kIni[] = "imgio.ini";

// One settings key set for the run and restored afterwards.
struct SavedKey {
  std::string section, key, old;
  bool had = false;
};
std::vector<SavedKey> g_saved;

void SetKey(const char *section, const char *key, const std::string &value) {
  SavedKey s{section, key, {}, false};
  char buf[256];
  const char sentinel[] = "\001absent\001";
  GetPrivateProfileStringA(section, key, sentinel, buf, sizeof buf, kIni);
  if (strcmp(buf, sentinel) != 0) {
    s.had = true;
    s.old = buf;
  }
  g_saved.push_back(s);
  WritePrivateProfileStringA(section, key, value.c_str(), kIni);
}

void RestoreKeys() {
  for (auto it = g_saved.rbegin(); it != g_saved.rend(); ++it)
    WritePrivateProfileStringA(it->section.c_str(), it->key.c_str(), it->had ? it->old.c_str() : nullptr, kIni);
  g_saved.clear();
}

int FormatOf(const char *path) {
  const char *dot = strrchr(path, '.');
  if (!dot) return 0;
  struct {
    const char *ext;
    int format;
  } const table[] = {{".tif", IMEXP_FORMAT_TIFF}, {".tiff", IMEXP_FORMAT_TIFF}, {".jp2", IMEXP_FORMAT_JP2},
                     {".j2k", IMEXP_FORMAT_JPC},  {".j2c", IMEXP_FORMAT_JPC},   {".jpc", IMEXP_FORMAT_JPC},
                     {".bmp", IMEXP_FORMAT_BMP},  {".tga", IMEXP_FORMAT_TGA},   {".png", IMEXP_FORMAT_PNG},
                     {".jpg", IMEXP_FORMAT_JPEG}, {".jpeg", IMEXP_FORMAT_JPEG}, {".gif", IMEXP_FORMAT_GIF}};
  for (const auto &t : table)
    if (strcasecmp(dot, t.ext) == 0) return t.format;
  return 0;
}

int Usage() {
  fprintf(stderr,
          "usage: imgio_convert [-c none|packbits|lzw] [-r RATIO] [-q QUALITY] [-rle] INPUT OUTPUT\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  const char *compression = "none";
  double ratio = 0;
  int quality = 90;
  bool rle = false;
  std::vector<const char *> files;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-c" && i + 1 < argc) compression = argv[++i];
    else if (a == "-r" && i + 1 < argc) ratio = atof(argv[++i]);
    else if (a == "-q" && i + 1 < argc) quality = atoi(argv[++i]);
    else if (a == "-rle") rle = true;
    else if (!a.empty() && a[0] == '-') return Usage();
    else files.push_back(argv[i]);
  }
  if (files.size() != 2 || quality < 1 || quality > 100 || ratio < 0) return Usage();
  int tiffComp;
  if (strcmp(compression, "none") == 0) tiffComp = 0;
  else if (strcmp(compression, "packbits") == 0) tiffComp = 3;
  else if (strcmp(compression, "lzw") == 0) tiffComp = 4;
  else return Usage();
  const int format = FormatOf(files[1]);
  if (!format) {
    fprintf(stderr, "imgio_convert: no writer for %s\n", files[1]);
    return 2;
  }

  const char tiff[] = "Lumivex TIFF Writer v3.00", j2k[] = "JPEG 2000 Compressor";
  SetKey(tiff, "RCompression", std::to_string(tiffComp));
  SetKey(tiff, "GCompression", std::to_string(tiffComp));
  SetKey("TrueVision tgacodec", "Compression", rle ? "1" : "0");
  SetKey("JPEG", "Quality", std::to_string(quality));
  SetKey(j2k, "IsLossless", ratio > 0 ? "0" : "1");
  SetKey(j2k, "IsInteger", "0");
  SetKey(j2k, "IsRate", "1");
  if (ratio > 0) {
    char text[32];
    snprintf(text, sizeof text, "%f", 1.0 / ratio);
    SetKey(j2k, "Rate", text);
  }

  int rc = 0;
  MemImage img;
  MemSink sink(img);
  char path[MAX_PATH];
  snprintf(path, sizeof path, "%s", files[0]);
  if (!ImExp_ReadFile(&sink, nullptr, path, 0xFFFF, nullptr, nullptr, 0)) {
    fprintf(stderr, "imgio_convert: cannot read %s\n", files[0]);
    rc = 1;
  } else {
    MemSource source(img);
    snprintf(path, sizeof path, "%s", files[1]);
    int fmt = format;
    if (!ImExp_WriteFile(&source, nullptr, path, &fmt, nullptr, nullptr, 0)) {
      fprintf(stderr, "imgio_convert: cannot write %s\n", files[1]);
      rc = 1;
    }
  }
  RestoreKeys();
  return rc;
}
