// Loading and saving a separation context from its settings file.
#include <cstdio>
#include <cstring>

#include "cmykint.h"

namespace {

// Creates a context from an INI file and can write it back when it is released. InitCMYK reads
// inks, tables and methods, with defaults for missing keys, and ends with Derive, so the context
// is ready for conversion; TermCMYK saves on request and frees it either way. Both find the file
// through SettingsPath.
const char *const kInkSections[7] = {"CyanColor",  "MagentaColor", "YellowColor", "BlueColor",
                                     "GreenColor", "RedColor",     "DarkColor"};
// Rows follow the order of CmykContext::inks: single inks, then C+M, C+Y, M+Y and all three.
const INT kInkDefaults[7][3] = {{0, 255, 255}, {255, 0, 255}, {255, 255, 0}, {0, 0, 255},
                                {0, 255, 0},   {255, 0, 0},   {0, 0, 0}};
const char *const kRGB[3] = {"R", "G", "B"};

void WriteInt(const char *section, const char *key, int v, const char *path) {
  char buf[16];
  snprintf(buf, sizeof buf, "%d", v);
  WritePrivateProfileStringA(section, key, buf, path);
}

// Writes all 256 entries of a black table, keyed by index, as one section.
void WriteTable(const char *section, const INT *table, const char *path) {
  std::string buf;
  char line[32];
  for (int i = 0; i < 256; i++) {
    int n = snprintf(line, sizeof line, "%d=%d", i, table[i]);
    buf.append(line, (size_t)n);
    buf.push_back('\0');
  }
  // The section call expects strings that each end in a zero, with one more zero after the last.
  buf.push_back('\0');
  WritePrivateProfileSectionA(section, buf.data(), path);
}

}  // namespace

namespace cmyk {

std::string SettingsPath(const char *path) {
  if (path) return path;
  char module[MAX_PATH * 4];
  DWORD n = GetModuleFileNameA(Module(), module, sizeof module);
  // A result equal to the buffer size means a truncated path. The folder is then empty, and a bare
  // file name makes the profile functions look in the Windows directory.
  std::string folder(module, n < sizeof module ? n : 0);
  size_t slash = folder.find_last_of("/\\");
  folder.resize(slash == std::string::npos ? 0 : slash + 1);
  return folder + "CMYKCONV.INI";
}

HINSTANCE Module() {
  static HINSTANCE self = LvThisModule();
  return self;
}

}  // namespace cmyk

extern "C" {

CmykContext *InitCMYK(const char *settingsPath) {
  // LPTR zeroes the block. It belongs to the caller until TermCMYK releases it with the matching
  // LocalFree.
  auto *ctx = static_cast<CmykContext *>(LocalAlloc(LPTR, sizeof(CmykContext)));
  if (!ctx) return nullptr;
  const std::string path = cmyk::SettingsPath(settingsPath);
  const char *p = path.c_str();
  for (int i = 0; i < 3; i++) ctx->paperWhite[i] = 255;
  for (int n = 0; n < 7; n++)
    for (int i = 0; i < 3; i++)
      ctx->inks[n][i] = (INT)GetPrivateProfileIntA(kInkSections[n], kRGB[i], kInkDefaults[n][i], p);
  char method[20];
  GetPrivateProfileStringA("BlackGenerationMethod", "Method", "MaxOfRGB", method, sizeof method, p);
  // Anything but the exact text MinOfRGB, case included, selects the maximum.
  ctx->blackFromMax = strcmp(method, "MinOfRGB") != 0;
  char key[12];
  for (int i = 0; i < 256; i++) {
    snprintf(key, sizeof key, "%d", i);
    ctx->maxBlackTable[i] = (INT)GetPrivateProfileIntA("MaxBlackGeneration", key, -1, p);
    ctx->minBlackTable[i] = (INT)GetPrivateProfileIntA("MinBlackGeneration", key, -1, p);
  }
  ctx->separationMethod = (INT)GetPrivateProfileIntA("SeparationMethod", "Method", 0, p);
  ctx->suppressNoise = 0;
  cmyk::Derive(ctx);
  return ctx;
}

void TermCMYK(CmykContext *ctx, int save, const char *settingsPath) {
  if (!ctx) return;
  if (save) {
    const std::string path = cmyk::SettingsPath(settingsPath);
    const char *p = path.c_str();
    for (int n = 0; n < 7; n++)
      for (int i = 0; i < 3; i++) WriteInt(kInkSections[n], kRGB[i], ctx->inks[n][i], p);
    WritePrivateProfileStringA("BlackGenerationMethod", "Method", ctx->blackFromMax ? "MaxOfRGB" : "MinOfRGB", p);
    // After Derive the tables hold the computed defaults as numbers, so the next load reads them
    // as set entries, not as -1.
    WriteTable("MaxBlackGeneration", ctx->maxBlackTable, p);
    WriteTable("MinBlackGeneration", ctx->minBlackTable, p);
    WriteInt("SeparationMethod", "Method", ctx->separationMethod, p);
  }
  LocalFree(ctx);
}

}  // extern "C"
