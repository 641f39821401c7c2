// The writer's options by image class: settings keys, defaults, corrections.
#include <convsettings.h>

#include <cstdio>

#include "WriterCore.h"

namespace tiffwr {

// Maps an image's bit depth to one of three option classes and moves that class's options between
// the settings and an Options record. One table, kFields, pairs each key with its member and
// default, and reading, storing and writing all loop over it. ReadOptions returns the numbers as
// found, so callers pass them through CorrectOptions before use.
const char kSectionName[] = "Lumivex TIFF Writer v3.00";

// Depths outside 1 to 8 and 16 fall through to true colour, so 15, 24 and 32 share one set of
// keys.
OptionClass ClassOf(int bitsPerPixel) {
  if (bitsPerPixel == 1) return kBilevel;
  if ((bitsPerPixel >= 2 && bitsPerPixel <= 8) || bitsPerPixel == 16) return kGreyPalette;
  return kTrueColour;
}

const ClassKeys &KeysOf(OptionClass c) {
  static const ClassKeys bilevel = {"BCompression", "BLzwPredictor", nullptr,      "BResolution",
                                    "BCustomXRes",  "BCustomYRes",   "BByteOrder", "BOneStrip",
                                    "BTiled",       nullptr};
  static const ClassKeys grey = {"GCompression", "GLzwPredictor", "GJpegQuality", "GResolution",
                                 "GCustomXRes",  "GCustomYRes",   "GByteOrder",   "GOneStrip",
                                 "GTiled",       nullptr};
  static const ClassKeys colour = {"RCompression", "RLzwPredictor", "RJpegQuality", "RResolution",
                                   "RCustomXRes",  "RCustomYRes",   "RByteOrder",   "ROneStrip",
                                   "RTiled",       "Planar"};
  switch (c) {
    case kBilevel: return bilevel;
    case kGreyPalette: return grey;
    default: return colour;
  }
}

void CorrectOptions(Options &o, OptionClass c) {
  if (o.customX < 10 || o.customX > 9999) o.customX = 300;
  if (o.customY < 10 || o.customY > 9999) o.customY = 300;
  if (o.jpegQuality < 1 || o.jpegQuality > 100) o.jpegQuality = 75;
  if (o.compression < 0 || o.compression > 5) o.compression = 0;
  if (o.resolution < 0 || o.resolution > 4) o.resolution = 0;
  // An index that is in range can still be wrong for the class: JPEG is refused for bilevel, the
  // fax codings and fax resolutions for the other two.
  if (c == kBilevel) {
    if (o.compression == kCompJpeg) o.compression = kCompNone;
  } else {
    if (o.compression == kCompFax3 || o.compression == kCompFaxT4) o.compression = kCompNone;
    if (o.resolution == kResFax || o.resolution == kResFaxFine) o.resolution = kResNoChange;
  }
  // Must precede the oneStrip line: with compression 2, tiled 1, oneStrip 1 and planar 0, tiled
  // drops first and oneStrip survives. In the other order both would be lost.
  if (o.compression == kCompFaxT4) o.tiled = 0;
  if (o.tiled || o.planar) o.oneStrip = 0;
}

namespace {

struct Field {
  const char *ClassKeys::*key;
  int32_t Options::*value;
  int32_t def;
};
// A new option needs a row here besides its members in Options and ClassKeys.
const Field kFields[] = {
    {&ClassKeys::compression, &Options::compression, 0},
    {&ClassKeys::predictor, &Options::predictor, 0},
    {&ClassKeys::jpegQuality, &Options::jpegQuality, 75},
    {&ClassKeys::resolution, &Options::resolution, 0},
    {&ClassKeys::customX, &Options::customX, 300},
    {&ClassKeys::customY, &Options::customY, 300},
    {&ClassKeys::byteOrder, &Options::byteOrder, 0},
    {&ClassKeys::oneStrip, &Options::oneStrip, 0},
    {&ClassKeys::tiled, &Options::tiled, 0},
    {&ClassKeys::planar, &Options::planar, 0},
};

}  // namespace

// A bilevel read leaves jpegQuality at 0, since that class has no key for it; CorrectOptions then
// lifts it to 75.
Options ReadOptions(char **sectionBuffer, const char *settingsPath, OptionClass c) {
  const ClassKeys &keys = KeysOf(c);
  Options o;
  for (const Field &f : kFields) {
    const char *key = keys.*(f.key);
    // Keys a class lacks are fixed at 0.
    o.*(f.value) = key ? convsettings::ReadSectionInt(sectionBuffer, key, kSectionName, f.def, settingsPath) : 0;
  }
  return o;
}

// Stops at the first failure, so keys set before it stay in the buffer.
bool StoreOptions(char **sectionBuffer, const Options &o, OptionClass c) {
  const ClassKeys &keys = KeysOf(c);
  char text[16];
  for (const Field &f : kFields) {
    const char *key = keys.*(f.key);
    if (!key) continue;
    snprintf(text, sizeof text, "%u", unsigned(o.*(f.value)));
    if (!convsettings::SetSectionValue(sectionBuffer, key, text)) return false;
  }
  return true;
}

bool WriteOptions(const char *settingsPath, const Options &o, OptionClass c) {
  const ClassKeys &keys = KeysOf(c);
  char text[16];
  bool ok = true;
  for (const Field &f : kFields) {
    const char *key = keys.*(f.key);
    if (!key) continue;
    snprintf(text, sizeof text, "%u", unsigned(o.*(f.value)));
    // The call stands left of && so that the remaining keys are still written after one fails.
    ok = convsettings::ProfileWrite(kSectionName, key, text, settingsPath) && ok;
  }
  return ok;
}

}  // namespace tiffwr
