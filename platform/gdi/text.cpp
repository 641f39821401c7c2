// Fonts and text: face names mapped to installed fonts through fontconfig, glyphs drawn
// with FreeType.
#include "gdi_internal.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_BITMAP_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <strings.h>
#include <tuple>
#include <vector>

namespace lvgdi {

namespace {

// One library handle serves both the faces opened in OpenFace and the rasterising in
// GetGlyphOutlineA; the static's initialiser runs once, on the first call.
FT_Library Lib() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    FT_Init_FreeType(&l);
    return l;
  }();
  return lib;
}

// Windows face names and the font families that stand in for them (listed: offered by the
// font enumeration beside the families themselves). Other face names are the families
// fontconfig knows by them; a face it does not know falls back to these by its pitch and
// family bits, so the program's own faces look the same on every machine.
struct Alias { const char *name; const char *family; bool listed; };
// PickFamily takes the first match without regard to case. The family strings must be spelled as
// fontconfig reports them, because MatchFile compares them with its answer, and Realize reads
// "Mono" and "Serif" out of them to choose a fallback.
const Alias kAliases[] = {
    {"Arial", "Liberation Sans", true},           {"Helvetica", "Liberation Sans", false},
    {"MS Sans Serif", "Liberation Sans", true},   {"MS Shell Dlg", "Liberation Sans", false},
    {"MS Shell Dlg 2", "Liberation Sans", false}, {"Microsoft Sans Serif", "Liberation Sans", false},
    {"Tahoma", "Liberation Sans", true},          {"Verdana", "DejaVu Sans", true},
    {"Segoe UI", "Liberation Sans", false},       {"System", "Liberation Sans", false},
    {"Small Fonts", "Liberation Sans", false},    {"Arial Narrow", "Liberation Sans Narrow", true},
    {"Times New Roman", "Liberation Serif", true}, {"Times", "Liberation Serif", false},
    {"MS Serif", "Liberation Serif", true},       {"Roman", "Liberation Serif", false},
    {"Courier New", "Liberation Mono", true},     {"Courier", "Liberation Mono", false},
    {"Fixedsys", "Liberation Mono", false},       {"Terminal", "Liberation Mono", false},
    {"Lucida Console", "Liberation Mono", false},
};

// The high four bits hold the family and the low two the pitch. Fixed pitch wins over the family:
// FIXED_PITCH | FF_ROMAN gives the monospaced face, not the serif one.
std::string GenericFamily(const LOGFONTA &lf) {
  int fam = lf.lfPitchAndFamily & 0xF0, pitch = lf.lfPitchAndFamily & 3;
  if (fam == FF_MODERN || pitch == FIXED_PITCH) return "Liberation Mono";
  if (fam == FF_ROMAN) return "Liberation Serif";
  return "Liberation Sans";
}

// An alias comes first, then the face name as it stands, and the generic family only for an empty
// name. A name that turns out not to be installed is dealt with later, in Realize. The extra zero
// byte ends a name that fills the whole field.
std::string PickFamily(const LOGFONTA &lf) {
  char face[LF_FACESIZE + 1] = {};
  std::memcpy(face, lf.lfFaceName, LF_FACESIZE);
  for (const Alias &a : kAliases)
    if (strcasecmp(face, a.name) == 0) return a.family;
  if (face[0]) return face;
  return GenericFamily(lf);
}

// fontconfig's own data is released when the library is unloaded
bool FcReady() {
  // The outcome is kept, so a failed start is not tried again, and the clean-up is registered only
  // after a successful one.
  static bool init = [] {
    bool ok = FcInit();
    if (ok) std::atexit([] { FcFini(); });
    return ok;
  }();
  return init;
}

// The file of a family with the weight and slant asked for; only an exact family match counts.
// fontconfig's answer is kept: the program adds no fonts while it runs, and a text drawn
// letter by letter would otherwise ask for each letter.
bool MatchFile(const std::string &family, bool bold, bool italic, std::string &path, int &index);

// Failures are kept as well as hits, so a family that is not installed costs one fontconfig query
// for each weight and slant. On failure path and index are left as they were.
bool FindFile(const std::string &family, bool bold, bool italic, std::string &path, int &index) {
  struct Found {
    bool ok;
    std::string path;
    int index;
  };
  static std::map<std::tuple<std::string, bool, bool>, Found> found;
  auto key = std::make_tuple(family, bold, italic);
  auto it = found.find(key);
  if (it == found.end()) {
    Found f{false, {}, 0};
    f.ok = MatchFile(family, bold, italic, f.path, f.index);
    it = found.emplace(std::move(key), std::move(f)).first;
  }
  if (it->second.ok) path = it->second.path, index = it->second.index;
  return it->second.ok;
}

bool MatchFile(const std::string &family, bool bold, bool italic, std::string &path, int &index) {
  if (!FcReady()) return false;
  FcPattern *pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, (const FcChar8 *)family.c_str());
  FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  // Applies the configured substitutions and then the defaults for unset properties; fontconfig
  // expects both before a match.
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res;
  FcPattern *m = FcFontMatch(nullptr, pat, &res);
  bool ok = false;
  if (m) {
    FcChar8 *fam = nullptr, *file = nullptr;
    int idx = 0;
    // FcFontMatch returns the nearest font it has, even for a family nobody installed, so the name
    // of the result must be compared. Weight and slant are not checked here: a regular file may
    // answer a bold request, and Realize then makes the style up.
    if (FcPatternGetString(m, FC_FAMILY, 0, &fam) == FcResultMatch && strcasecmp((const char *)fam, family.c_str()) == 0 &&
        FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch) {
      FcPatternGetInteger(m, FC_INDEX, 0, &idx);
      // The string belongs to the matched pattern, so it is copied before that pattern is
      // destroyed.
      path = (const char *)file;
      index = idx;
      ok = true;
    }
    FcPatternDestroy(m);
  }
  FcPatternDestroy(pat);
  return ok;
}

// A face is opened once for each path and index and shared by fonts of different sizes, which is
// why RealFont::Size has to run before a glyph is loaded. A file that fails to open is remembered
// as null.
FT_Face OpenFace(const std::string &path, int index) {
  static std::map<std::pair<std::string, int>, FT_Face> faces;
  auto key = std::make_pair(path, index);
  auto it = faces.find(key);
  if (it != faces.end()) return it->second;
  FT_Face f = nullptr;
  if (FT_New_Face(Lib(), path.c_str(), index, &f) != 0) f = nullptr;
  faces[key] = f;
  return f;
}

}  // namespace

// A font made ready for drawing: face, size and metrics in pixels.
struct RealFont {
  // Shared through OpenFace, so the pixel size set on it may be another font's.
  FT_Face face = nullptr;
  // Pixels per em across and down; they differ when the LOGFONT asks for a width of its own.
  int ppemX = 16, ppemY = 16;
  bool mono = false;  // drawn without antialiasing
  bool synthBold = false, synthItalic = false;
  TEXTMETRICA tm{};
  // ulPos is counted downwards from the baseline, soPos upwards.
  int ulPos = 0, ulSize = 1, soPos = 0, soSize = 1;
  std::string family;
  LOGFONTA lf{};  // what it was realized from, for which resolution
  int dpiY = 0;
  struct Glyph {
    int advance = 0;
    // left runs from the pen to the bitmap's first column; top is the height of its first row
    // above the baseline, so drawing starts at y - top.
    int left = 0, top = 0, w = 0, h = 0, pitch = 0;
    std::vector<BYTE> cov;  // coverage 0..255, w x h
  };
  // A map keeps its elements in place, so the references handed out by Get survive later
  // insertions.
  std::map<uint32_t, Glyph> glyphs;
  // Escapement (tenths of a degree, counterclockwise): glyphs drawn turned by it; their
  // advance stays the unturned one, laid along the turned baseline.
  int esc = 0;
  std::map<uint32_t, Glyph> turned;
  const Glyph &GetTurned(uint32_t cp);
  // Must come before a glyph is loaded, as the face may have been left at a different size by
  // another RealFont.
  void Size() const {
    if (face) FT_Set_Pixel_Sizes(face, (FT_UInt)ppemX, (FT_UInt)ppemY);
  }
  // Embedded bitmaps are refused because Synth and GetTurned need an outline to work on. The
  // hinting target follows the render mode, so one-bit glyphs are fitted to whole pixels.
  FT_Int32 LoadFlags() const { return FT_LOAD_NO_BITMAP | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL); }
  const Glyph &Get(uint32_t cp);
};

// Keyed by the Font's address: an entry has to go when its Font does, or a new Font at the same
// address would find the old one's glyphs. FontRelease moves it out.
static std::map<Font *, std::unique_ptr<RealFont>> &Realized() {
  static std::map<Font *, std::unique_ptr<RealFont>> m;
  return m;
}

// The fonts last deleted, realized with their glyphs, newest last: a font made again with the
// same description for the same resolution takes one back (text drawn letter by letter
// makes and deletes a font for each letter).
constexpr size_t kKeptFonts = 16;
static std::vector<std::unique_ptr<RealFont>> &Kept() {
  static std::vector<std::unique_ptr<RealFont>> kept;
  return kept;
}

void FontRelease(Font *f) {
  auto it = Realized().find(f);
  // A font that was never measured or drawn with has no entry, and there is nothing to keep.
  if (it == Realized().end()) return;
  std::vector<std::unique_ptr<RealFont>> &kept = Kept();
  // At the limit the oldest makes room, so the list stays at sixteen or fewer.
  if (kept.size() == kKeptFonts) kept.erase(kept.begin());
  kept.push_back(std::move(it->second));
  Realized().erase(it);
}

// Font units to pixels, rounded to nearest with halves away from zero. 1479 units at 16 pixels and
// 2048 units an em: (23664 + 1024) / 2048 = 12. Negative values are rounded on their magnitude, so
// -217 gives -2, because integer division cuts towards zero. The product is 64 bits wide to avoid
// overflow, and upem must be positive.
static int Scale(int v, int ppem, int upem) {
  int64_t n = (int64_t)v * ppem;
  return (int)(n >= 0 ? (n + upem / 2) / upem : -((-n + upem / 2) / upem));
}

// Looks among the fonts in use, then among those kept after deletion, and builds a new one last.
// Null means the DC has no font or no file could be found and opened. The caches have no lock of
// their own; the callers here hold GdiLock.
static RealFont *Realize(DC *dc) {
  Font *f = LookupAs<Font>(dc->st.font, OBJ_FONT);
  if (!f) return nullptr;
  auto it = Realized().find(f);
  if (it != Realized().end()) return it->second.get();
  const LOGFONTA &lf = f->lf;
  const int dpiY = dc->kind == DC_PRINTER ? dc->pm.dpiY : GetDisplay().dpiY;
  std::vector<std::unique_ptr<RealFont>> &kept = Kept();
  // Newest first. The whole LOGFONT is compared byte for byte, bytes behind the name's terminator
  // included; a difference there merely misses the kept font and builds another.
  for (size_t k = kept.size(); k-- > 0;)
    if (kept[k]->dpiY == dpiY && std::memcmp(&kept[k]->lf, &lf, sizeof lf) == 0) {
      // The raw pointer is taken before the owner moves; the object itself stays where it is, and
      // the emptied slot is then erased.
      RealFont *out = kept[k].get();
      Realized()[f] = std::move(kept[k]);
      kept.erase(kept.begin() + ptrdiff_t(k));
      return out;
    }
  auto rf = std::make_unique<RealFont>();
  rf->lf = lf;
  rf->dpiY = dpiY;
  bool bold = lf.lfWeight >= FW_SEMIBOLD, italic = lf.lfItalic != 0;
  std::string fam = PickFamily(lf), path;
  int index = 0;
  // The second search assigns fam on the way, so from here on it names the family really used, not
  // the one asked for.
  if (!FindFile(fam, bold, italic, path, index) && !FindFile(fam = GenericFamily(lf), bold, italic, path, index)) {
    const char *fallback = fam.find("Serif") != std::string::npos ? "DejaVu Serif"
                           : fam.find("Mono") != std::string::npos ? "DejaVu Sans Mono"
                                                                   : "DejaVu Sans";
    fam = fallback;
    // The last attempt drops the style, which is synthesised further down if the file lacks it. On
    // failure nothing enters Realized, and the caller's text function fails.
    if (!FindFile(fam, bold, italic, path, index) && !FindFile(fam, false, false, path, index)) return nullptr;
  }
  rf->family = fam;
  rf->face = OpenFace(path, index);
  if (!rf->face) return nullptr;
  FT_Face face = rf->face;
  // A style is made up only where the file does not already have it; doing both would thicken or
  // slant the glyphs twice.
  rf->synthBold = bold && !(face->style_flags & FT_STYLE_FLAG_BOLD);
  rf->synthItalic = italic && !(face->style_flags & FT_STYLE_FLAG_ITALIC);
  int upem = face->units_per_EM ? face->units_per_EM : 2048;
  auto *os2 = (TT_OS2 *)FT_Get_Sfnt_Table(face, FT_SFNT_OS2);
  auto *hhea = (TT_HoriHeader *)FT_Get_Sfnt_Table(face, FT_SFNT_HHEA);
  auto *post = (TT_Postscript *)FT_Get_Sfnt_Table(face, FT_SFNT_POST);
  // The cell's height comes from the OS/2 table's Windows ascent and descent. Without that table
  // the face's own values serve, with the descender negated because it is counted upwards from the
  // baseline.
  int winAsc = os2 ? os2->usWinAscent : face->ascender;
  int winDesc = os2 ? os2->usWinDescent : -face->descender;
  // Their sum is a divisor below, so it must not be zero. With 2048 units the substitute is 1843
  // above and 205 below, together one em.
  if (winAsc + winDesc <= 0) {
    winAsc = upem * 9 / 10;
    winDesc = upem - winAsc;
  }
  int h = lf.lfHeight;
  // Height zero means 12 points: at 96 dpi, (1152 + 36) / 72 = 16 pixels, negative because it is
  // an em height.
  if (h == 0) h = -(12 * dpiY + 36) / 72;
  // A negative height is the em height itself; a positive one is the cell height and has to be
  // converted. With 2048 units an em and a cell of 2288, height 20 gives (40960 + 1144) / 2288 =
  // 18 pixels an em.
  int ppem = h < 0 ? -h : (int)(((int64_t)h * upem + (winAsc + winDesc) / 2) / (winAsc + winDesc));
  ppem = std::clamp(ppem, 1, 8192);
  int avgUnits = os2 && os2->xAvgCharWidth ? os2->xAvgCharWidth : upem / 2;
  int ppemX = ppem;
  // lfWidth is the average character width wanted, so the horizontal scale follows from it: 8
  // pixels with an average of 1000 units and 2048 an em gives (16384 + 500) / 1000 = 16. Zero or
  // less keeps the vertical scale.
  if (lf.lfWidth > 0) ppemX = std::clamp((int)(((int64_t)lf.lfWidth * upem + avgUnits / 2) / avgUnits), 1, 8192);
  rf->ppemX = ppemX;
  rf->ppemY = ppem;
  rf->mono = lf.lfQuality == NONANTIALIASED_QUALITY;
  // The remainder keeps its sign, so -900 stays -900, while a full turn of 3600 becomes 0 and
  // takes the unturned path.
  rf->esc = lf.lfEscapement % 3600;
  TEXTMETRICA &tm = rf->tm;
  tm.tmAscent = Scale(winAsc, ppem, upem);
  tm.tmDescent = Scale(winDesc, ppem, upem);
  tm.tmHeight = tm.tmAscent + tm.tmDescent;
  tm.tmInternalLeading = std::max(0, tm.tmHeight - ppem);
  if (hhea) {
    // The line gap less whatever the Windows cell already adds over the hhea one, so that spacing
    // is not counted twice. With a gap of 67 and both cells 2288, 67 units remain, 1 pixel at size
    // 16.
    int ext = hhea->Line_Gap - ((winAsc + winDesc) - (hhea->Ascender - hhea->Descender));
    tm.tmExternalLeading = std::max(0, Scale(ext, ppem, upem));
  }
  tm.tmAveCharWidth = std::max(1, Scale(avgUnits, ppemX, upem));
  tm.tmMaxCharWidth = std::max(1, Scale((int)(face->bbox.xMax - face->bbox.xMin), ppemX, upem));
  tm.tmWeight = lf.lfWeight ? lf.lfWeight : (face->style_flags & FT_STYLE_FLAG_BOLD ? FW_BOLD : FW_NORMAL);
  tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = dpiY;
  tm.tmFirstChar = 32;
  tm.tmLastChar = 255;
  tm.tmDefaultChar = 31;
  tm.tmBreakChar = 32;
  tm.tmItalic = lf.lfItalic;
  tm.tmUnderlined = lf.lfUnderline;
  tm.tmStruckOut = lf.lfStrikeOut;
  bool fixed = FT_IS_FIXED_WIDTH(face);
  // "Mono" is tested before "Serif", and a name with neither counts as sans serif.
  int family = fam.find("Mono") != std::string::npos ? FF_MODERN : fam.find("Serif") != std::string::npos ? FF_ROMAN : FF_SWISS;
  // the pitch bit is set for variable-pitch fonts, as Windows reports it
  tm.tmPitchAndFamily = (BYTE)(family | TMPF_VECTOR | TMPF_TRUETYPE | (fixed ? 0 : TMPF_FIXED_PITCH));
  tm.tmCharSet = lf.lfCharSet;
  if (post) {
    // The font counts the position upwards, with negative values below the baseline; the sign is
    // turned to suit bitmap rows.
    rf->ulPos = -Scale(post->underlinePosition, ppem, upem);
    rf->ulSize = std::max(1, Scale(post->underlineThickness, ppem, upem));
  }
  if (os2) {
    rf->soPos = Scale(os2->yStrikeoutPosition, ppem, upem);
    rf->soSize = std::max(1, Scale(os2->yStrikeoutSize, ppem, upem));
  } else {
    // Without an OS/2 table the strike-out lies a third of the ascent up and keeps its thickness
    // of one pixel.
    rf->soPos = tm.tmAscent / 3;
  }
  RealFont *out = rf.get();
  // Stored only once complete, so a failed attempt leaves no half-made font behind.
  Realized()[f] = std::move(rf);
  return out;
}

// Alters the outline in the slot, so it has to run between loading and rendering. The next load
// replaces the outline, and the effect does not add up.
static void Synth(const RealFont &rf, FT_GlyphSlot slot) {
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return;
  if (rf.synthItalic) {
    // Shifts x by 0x366A / 0x10000, about 0.21 of the height: a point 10 pixels above the baseline
    // moves some 2 pixels right, and the baseline stays put.
    FT_Matrix m{0x10000, 0x366A, 0, 0x10000};  // about 12 degrees
    FT_Outline_Transform(&slot->outline, &m);
  }
  // The strength is in 64ths of a pixel: ppemY * 2 is a 32nd of the em, so size 64 gains 2 pixels,
  // and half a pixel is the least.
  if (rf.synthBold) FT_Outline_Embolden(&slot->outline, std::max<FT_Pos>(32, rf.ppemY * 2));
}

// Renders the loaded glyph into g's coverage (0..255) and bitmap placement.
static void Render(FT_GlyphSlot slot, bool mono, RealFont::Glyph &g) {
  // On failure the glyph keeps its zero size: it draws nothing, but its advance still moves the
  // pen.
  if (FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0) return;
  const FT_Bitmap &bm = slot->bitmap;
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  g.w = (int)bm.width;
  g.h = (int)bm.rows;
  g.cov.resize((size_t)g.w * g.h);
  for (int y = 0; y < g.h; y++) {
    // Rows are found by pitch, not by width, since FreeType may pad them.
    const unsigned char *row = bm.buffer + (ptrdiff_t)y * bm.pitch;
    // One-bit rows have the leftmost pixel in the highest bit: x = 10 is byte 1, bit 5. They are
    // widened to 0 or 255, so DrawRun needs a single format.
    for (int x = 0; x < g.w; x++)
      g.cov[(size_t)y * g.w + x] = bm.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0)
                                                                        : row[x];
  }
}

// A character is loaded once for each realized font. One without a glyph has index 0 and shows the
// font's missing-glyph shape; a load that fails is remembered as an empty glyph with no advance.
const RealFont::Glyph &RealFont::Get(uint32_t cp) {
  auto it = glyphs.find(cp);
  if (it != glyphs.end()) return it->second;
  Glyph g;
  Size();
  FT_UInt gi = FT_Get_Char_Index(face, cp);
  if (FT_Load_Glyph(face, gi, LoadFlags()) == 0) {
    FT_GlyphSlot slot = face->glyph;
    Synth(*this, slot);
    // From 64ths of a pixel to whole ones, to the nearest: 740 gives 772 >> 6 = 12.
    g.advance = (int)((slot->advance.x + 32) >> 6);
    // Makes room for about the thickness Synth added, so emboldened letters do not run together.
    if (synthBold) g.advance += std::max(1, ppemY / 32);
    Render(slot, mono, g);
  }
  return glyphs[cp] = std::move(g);
}

// The glyph turned by the font's escapement: its outline rotated about the pen position.
const RealFont::Glyph &RealFont::GetTurned(uint32_t cp) {
  auto it = turned.find(cp);
  if (it != turned.end()) return it->second;
  Glyph g;
  // Has to precede the load below: Get may load the unturned glyph into the same face's slot and
  // would overwrite the turned one.
  g.advance = Get(cp).advance;
  Size();
  FT_UInt gi = FT_Get_Char_Index(face, cp);
  if (FT_Load_Glyph(face, gi, LoadFlags()) == 0) {
    FT_GlyphSlot slot = face->glyph;
    Synth(*this, slot);
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
      const double a = esc * 3.14159265358979323846 / 1800.0;
      // FreeType's y axis points up, so the matrix turns counterclockwise: at 900 the cosine is 0
      // and the sine 1, and a point at (10, 0) goes to (0, 10), straight above the pen.
      const FT_Fixed c = (FT_Fixed)std::lround(std::cos(a) * 65536.0), s = (FT_Fixed)std::lround(std::sin(a) * 65536.0);
      FT_Matrix m{c, -s, s, c};
      FT_Outline_Transform(&slot->outline, &m);
    }
    Render(slot, mono, g);
  }
  return turned[cp] = std::move(g);
}

// UTF-8 to code points; a byte that does not start a valid sequence stands for itself.
static std::vector<uint32_t> Decode(const char *s, int n) {
  std::vector<uint32_t> out;
  const unsigned char *p = (const unsigned char *)s;
  int i = 0;
  while (i < n) {
    unsigned c = p[i];
    // The length is read from the lead byte; a continuation byte (0x80 to 0xBF) or 0xF8 and above
    // gives 0 and is invalid as a start.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool ok = len > 0 && i + len <= n;
    uint32_t cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
    // Each continuation byte adds six bits: C3 A9 starts with 3 and becomes 3 * 64 + 41 = 233.
    for (int k = 1; ok && k < len; k++) {
      if ((p[i + k] & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Only one byte is consumed, so decoding resumes with the next one. A lone E9 at the end of
    // the text comes out as 233, which lets Latin-1 bytes show as the letters they mean.
    if (!ok) {
      out.push_back(c);
      i++;
    } else {
      out.push_back(cp);
      i += len;
    }
  }
  return out;
}

// Adds up whole-pixel advances over the range [a, b), without kerning; the drawing code moves its
// pen by the same advances, so measured and drawn widths agree.
static int Width(RealFont *rf, const std::vector<uint32_t> &cps, size_t a, size_t b) {
  int w = 0;
  for (size_t i = a; i < b; i++) w += rf->Get(cps[i]).advance;
  return w;
}

// Draws a run of glyphs with its baseline at (x, y), bitmap coordinates.
static void DrawRun(DC *dc, RealFont *rf, const std::vector<uint32_t> &cps, int x, int y, const INT *dx,
                    const Rgn *extraClip) {
  Bitmap *b = dc->Target();
  if (!b) return;
  COLORREF tc = ResolveColor(dc, dc->st.textColor);
  uint32_t tpix = RgbToPix(*b, tc);
  int tr = GetRValue(tc), tg = GetGValue(tc), tb = GetBValue(tc);
  const Rgn &clip = dc->Clip();
  Rgn both;
  const Rgn *cl = &clip;
  // The caller's rectangle narrows the DC's clip and cannot widen it; null leaves the DC's clip
  // alone.
  if (extraClip) {
    both = Combine(clip, *extraClip, RGN_AND);
    cl = &both;
  }
  // the baseline's direction on the bitmap (y down)
  const double ang = rf->esc * 3.14159265358979323846 / 1800.0;
  // The sine is negated because bitmap rows count downwards: at 900 the direction is (0, -1), and
  // the run climbs.
  const double ux = rf->esc ? std::cos(ang) : 1.0, uy = rf->esc ? -std::sin(ang) : 0.0;
  int pen = x;
  double along = 0;
  for (size_t i = 0; i < cps.size(); i++) {
    const RealFont::Glyph &g = rf->esc ? rf->GetTurned(cps[i]) : rf->Get(cps[i]);
    int gx = pen + g.left, gy = y - g.top;
    if (rf->esc) {
      // Each glyph is placed from the total distance so far, so the rounding errors of single
      // steps do not pile up along a slanted run.
      gx = x + (int)std::lround(along * ux) + g.left;
      gy = y + (int)std::lround(along * uy) - g.top;
    }
    for (int yy = 0; yy < g.h; yy++)
      for (int xx = 0; xx < g.w; xx++) {
        int a = g.cov[(size_t)yy * g.w + xx];
        if (!a) continue;
        int px = gx + xx, py = gy + yy;
        if (!cl->Contains(px, py)) continue;
        // With 8 bits a pixel or fewer there is no blending: coverage of at least half sets the
        // text colour and anything less leaves the pixel alone.
        if (a == 255 || b->bpp <= 8) {
          if (a >= 128) SetPix(*b, px, py, tpix);
          continue;
        }
        COLORREF d = PixToRgb(*b, GetPix(*b, px, py));
        // Weighted mean of text and background, rounded: black text at coverage 64 over white
        // gives (255 * 191 + 127) / 255 = 191.
        int r = (tr * a + GetRValue(d) * (255 - a) + 127) / 255;
        int gg = (tg * a + GetGValue(d) * (255 - a) + 127) / 255;
        int bb = (tb * a + GetBValue(d) * (255 - a) + 127) / 255;
        SetPix(*b, px, py, RgbToPix(*b, RGB(r, gg, bb)));
      }
    // dx is indexed by decoded character, not by byte, so it needs one entry for each element of
    // cps.
    pen += dx ? dx[i] : g.advance;
    along += dx ? dx[i] : g.advance;
  }
  Font *f = LookupAs<Font>(dc->st.font, OBJ_FONT);
  if (f && (f->lf.lfUnderline || f->lf.lfStrikeOut) && rf->esc) {
    // lines along the turned baseline: offset o across it (down positive), thickness n
    Paint p = SolidPaint(dc, tc);
    // Half-pixel steps make sure that rounding leaves no holes in a slanted line. The vector (-uy,
    // ux) points across the baseline, straight down for an unturned run.
    auto line = [&](int o, int n) {
      for (int k = 0; k < n; k++)
        for (double t = 0; t < along; t += 0.5) {
          int xx = x + (int)std::lround(t * ux - (o + k) * uy), yy = y + (int)std::lround(t * uy + (o + k) * ux);
          if (cl->Contains(xx, yy)) SetPix(*b, xx, yy, p.pix);
        }
    };
    // The position is the middle of the underline, so half the thickness is taken off to reach its
    // first row.
    if (f->lf.lfUnderline) line(rf->ulPos - rf->ulSize / 2, rf->ulSize);
    if (f->lf.lfStrikeOut) line(-rf->soPos, rf->soSize);
  } else if (f && (f->lf.lfUnderline || f->lf.lfStrikeOut)) {
    Paint p = SolidPaint(dc, tc);
    // Covers x up to the pen's final position, so spaces are underlined and given advances are
    // respected.
    auto line = [&](int top, int size) {
      for (int yy = top; yy < top + size; yy++)
        for (int xx = x; xx < pen; xx++)
          if (cl->Contains(xx, yy)) SetPix(*b, xx, yy, p.pix);
    };
    if (f->lf.lfUnderline) line(y + rf->ulPos - rf->ulSize / 2, rf->ulSize);
    if (f->lf.lfStrikeOut) line(y - rf->soPos, rf->soSize);
  }
}

// Takes bitmap coordinates, which callers have already mapped through the DC. A colour that yields
// no paint leaves the surface as it is.
static void FillBox(DC *dc, int l, int t, int r, int b, COLORREF c, const Rgn *extraClip) {
  Paint p = SolidPaint(dc, c);
  if (p.kind == Paint::NONE) return;
  Rgn box;
  box.SetRect(l, t, r, b);
  if (extraClip) box = Combine(box, *extraClip, RGN_AND);
  FillRgnRop2(dc, box, p, R2_COPYPEN);
}

}  // namespace lvgdi

using namespace lvgdi;

namespace {

struct FamilyEntry {
  std::string name;
  bool mono = false;
};

// Every scalable family fontconfig knows (by its first name) and the listed Windows names of
// those standing in for them, sorted without regard to case, each once; names too long for a
// LOGFONT are left out.
std::vector<FamilyEntry> FontFamilies() {
  std::vector<FamilyEntry> out;
  if (!FcReady()) return out;
  std::map<std::string, bool> families;  // name -> fixed pitch
  FcPattern *pat = FcPatternCreate();
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  FcObjectSet *os = FcObjectSetBuild(FC_FAMILY, FC_SPACING, nullptr);
  FcFontSet *set = FcFontList(nullptr, pat, os);
  for (int i = 0; set && i < set->nfont; i++) {
    FcChar8 *fam = nullptr;
    if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &fam) != FcResultMatch || !fam || !*fam) continue;
    // The default stands when a font states no spacing, since a failed lookup leaves the variable
    // alone.
    int spacing = FC_PROPORTIONAL;
    FcPatternGetInteger(set->fonts[i], FC_SPACING, 0, &spacing);
    bool mono = spacing == FC_MONO || spacing == FC_CHARCELL;
    // A family comes up once for each spacing or file, and it counts as fixed pitch only if all of
    // its entries are.
    auto it = families.find((const char *)fam);
    if (it == families.end()) families[(const char *)fam] = mono;
    else it->second = it->second && mono;
  }
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(os);
  FcPatternDestroy(pat);
  for (auto &kv : families) out.push_back({kv.first, kv.second});
  for (const Alias &a : kAliases) {
    if (!a.listed) continue;
    // A Windows name is offered only if the family behind it is installed, and takes over that
    // family's pitch.
    auto it = families.find(a.family);
    if (it != families.end()) out.push_back({a.name, it->second});
  }
  std::sort(out.begin(), out.end(),
            [](const FamilyEntry &a, const FamilyEntry &b) { return strcasecmp(a.name.c_str(), b.name.c_str()) < 0; });
  // Sorting has put names that differ only in case side by side, so comparing with the last one
  // kept is enough to find duplicates.
  std::vector<FamilyEntry> unique;
  for (auto &e : out) {
    // A name must leave room for its terminator, so 31 characters is the longest kept.
    // EnumFamilies copies the names without a check of its own and depends on this.
    if (e.name.size() >= LF_FACESIZE) continue;
    if (!unique.empty() && strcasecmp(unique.back().name.c_str(), e.name.c_str()) == 0) continue;
    unique.push_back(e);
  }
  return unique;
}

// A null or empty name lists everything. The result is the callback's last return value, or 1 if
// it was never called; a zero from the callback ends the listing.
int EnumFamilies(const char *only, FONTENUMPROCA proc, LPARAM data) {
  if (!proc) return 0;
  int last = 1;
  // The list is complete before the first callback runs, and no lock is taken here.
  for (const FamilyEntry &f : FontFamilies()) {
    if (only && *only && strcasecmp(only, f.name.c_str()) != 0) continue;
    ENUMLOGFONTEXA elf{};
    LOGFONTA &lf = elf.elfLogFont;
    // No font is opened for the listing: sizes, weights and character ranges are constants, and
    // just the name and the pitch and family bits vary.
    lf.lfHeight = 16;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = ANSI_CHARSET;
    lf.lfOutPrecision = OUT_STROKE_PRECIS;
    lf.lfClipPrecision = CLIP_STROKE_PRECIS;
    lf.lfQuality = DRAFT_QUALITY;
    // "Sans" rules out the match on "Serif", so "MS Sans Serif" is listed as sans serif and "MS
    // Serif" as roman.
    bool serif = f.name.find("Serif") != std::string::npos && f.name.find("Sans") == std::string::npos;
    lf.lfPitchAndFamily = (BYTE)(f.mono ? FIXED_PITCH | FF_MODERN : VARIABLE_PITCH | (serif ? FF_ROMAN : FF_SWISS));
    // The structure starts zeroed and the name is shorter than the field, so the copy ends in a
    // zero.
    std::memcpy(lf.lfFaceName, f.name.data(), f.name.size());
    std::memcpy(elf.elfFullName, f.name.data(), f.name.size());
    std::memcpy(elf.elfStyle, "Regular", 7);
    std::memcpy(elf.elfScript, "Western", 7);
    NEWTEXTMETRICEXA ntm{};
    TEXTMETRICA &tm = ntm.ntmTm.tm;
    tm.tmHeight = 16;
    tm.tmWeight = FW_NORMAL;
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFF;
    tm.tmDefaultChar = 0x1F;
    tm.tmBreakChar = 0x20;
    // the pitch bit of a text metric is set for a variable pitch, as Windows has it
    tm.tmPitchAndFamily = (BYTE)((lf.lfPitchAndFamily & 0xF0) | (f.mono ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR | TMPF_TRUETYPE);
    tm.tmCharSet = ANSI_CHARSET;
    ntm.ntmTm.ntmSizeEM = 2048;
    last = proc(&lf, &tm, TRUETYPE_FONTTYPE, data);
    if (!last) break;
  }
  return last;
}

}  // namespace

extern "C" {

HFONT CreateFontIndirectA(const LOGFONTA *lf) {
  if (!lf) return nullptr;
  // Just the description is stored; the file is looked for when Realize first needs it, so
  // creation succeeds for a face that does not exist.
  auto *f = new Font;
  f->lf = *lf;
  f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
  return (HFONT)Register(f);
}

HFONT CreateFontA(int height, int width, int esc, int orient, int weight, DWORD italic, DWORD underline, DWORD strike,
                  DWORD charSet, DWORD outPrec, DWORD clipPrec, DWORD quality, DWORD pitch, LPCSTR face) {
  LOGFONTA lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = esc;
  lf.lfOrientation = orient;
  lf.lfWeight = weight;
  // Any non-zero flag becomes 1, so equal requests have equal bytes and can find a kept font in
  // Realize.
  lf.lfItalic = (BYTE)(italic != 0);
  lf.lfUnderline = (BYTE)(underline != 0);
  lf.lfStrikeOut = (BYTE)(strike != 0);
  lf.lfCharSet = (BYTE)charSet;
  lf.lfOutPrecision = (BYTE)outPrec;
  lf.lfClipPrecision = (BYTE)clipPrec;
  lf.lfQuality = (BYTE)quality;
  lf.lfPitchAndFamily = (BYTE)pitch;
  // The zeroed structure supplies the terminator for a name cut at 31 characters. A null face
  // leaves the name empty, and the pitch and family bits choose.
  if (face) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirectA(&lf);
}

BOOL GetTextMetricsA(HDC hdc, LPTEXTMETRICA tm) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  if (!dc || !tm) return FALSE;
  RealFont *rf = Realize(dc);
  if (!rf) return FALSE;
  *tm = rf->tm;
  return TRUE;
}

// Reports the name asked for, not the family standing in for it.
int GetTextFaceA(HDC hdc, int count, LPSTR face) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  Font *f = dc ? LookupAs<Font>(dc->st.font, OBJ_FONT) : nullptr;
  if (!f) return 0;
  int n = (int)strnlen(f->lf.lfFaceName, LF_FACESIZE);
  // This size includes the terminator, while the copy below returns the length without it: "Arial"
  // gives 6 here and 5 there, and with room for 4 it is cut to "Ari" and gives 3.
  if (!face) return n + 1;
  if (count <= 0) return 0;
  int k = std::min(n, count - 1);
  std::memcpy(face, f->lf.lfFaceName, k);
  face[k] = 0;
  return k;
}

// The face name is the one filter; the character set in lf and the flags are not looked at.
int EnumFontFamiliesExA(HDC hdc, LPLOGFONTA lf, FONTENUMPROCA proc, LPARAM data, DWORD) {
  if (!hdc || !lf) return 0;
  char face[LF_FACESIZE + 1] = {};
  std::memcpy(face, lf->lfFaceName, LF_FACESIZE);
  return EnumFamilies(face, proc, data);
}

int EnumFontFamiliesA(HDC hdc, LPCSTR family, FONTENUMPROCA proc, LPARAM data) {
  if (!hdc) return 0;
  return EnumFamilies(family, proc, data);
}

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, LPSIZE size) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  // Null text is accepted with a count of zero, which gives width 0 and the full line height.
  if (!dc || !size || count < 0 || (!text && count > 0)) return FALSE;
  RealFont *rf = Realize(dc);
  if (!rf) return FALSE;
  auto cps = Decode(text, count);
  size->cx = Width(rf, cps, 0, cps.size());
  size->cy = rf->tm.tmHeight;
  return TRUE;
}

BOOL GetTextExtentPointA(HDC hdc, LPCSTR text, int count, LPSIZE size) { return GetTextExtentPoint32A(hdc, text, count, size); }

BOOL GetCharWidth32A(HDC hdc, UINT first, UINT last, LPINT widths) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  // The difference is taken only after the order is checked, as it would wrap round for unsigned
  // values.
  if (!dc || !widths || last < first || last - first > 0x10000) return FALSE;
  RealFont *rf = Realize(dc);
  if (!rf) return FALSE;
  // The values are code points as they stand and do not pass through Decode.
  for (UINT c = first; c <= last; c++) widths[c - first] = rf->Get(c).advance;
  return TRUE;
}

// Works in this order: background rectangle, decoding, total width, alignment, text background,
// glyphs, and last the current position. The width has to be known before centred or right-aligned
// text can be placed.
BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT *rc, LPCSTR text, UINT count, const INT *dx) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  if (!dc || (!text && count > 0) || count > 0x100000) return FALSE;
  RealFont *rf = Realize(dc);
  if (!rf) return FALSE;
  Rgn rcRgn;
  // Without one of these two options the rectangle is ignored, even if given.
  bool haveRc = rc && (options & (ETO_OPAQUE | ETO_CLIPPED));
  if (haveRc) rcRgn.SetRect(dc->X(rc->left), dc->Y(rc->top), dc->X(rc->right), dc->Y(rc->bottom));
  if (haveRc && (options & ETO_OPAQUE))
    FillBox(dc, rcRgn.box.left, rcRgn.box.top, rcRgn.box.right, rcRgn.box.bottom, dc->st.bkColor, nullptr);
  auto cps = Decode(text, (int)count);
  int w = 0;
  for (size_t i = 0; i < cps.size(); i++) w += dx ? dx[i] : rf->Get(cps[i]).advance;
  UINT align = dc->st.textAlign;
  // The DC's current position replaces the x and y passed in.
  if (align & TA_UPDATECP) {
    x = dc->st.cur.x;
    y = dc->st.cur.y;
  }
  int bx = dc->X(x), by = dc->Y(y);
  // TA_CENTER has the bits of TA_RIGHT among its own, so the masked value is compared whole and
  // not tested bit by bit.
  int hal = align & TA_CENTER;
  if (rf->esc) {
    // the reference point moves along and across the turned baseline
    const double ang = rf->esc * 3.14159265358979323846 / 1800.0, ux = std::cos(ang), uy = -std::sin(ang);
    double along = hal == TA_RIGHT ? -w : hal == TA_CENTER ? -w / 2 : 0;
    // Positive is towards the letters' feet. TA_BASELINE includes the bit of TA_BOTTOM and so must
    // be tested first.
    double across = (align & TA_BASELINE) == TA_BASELINE ? 0 : (align & TA_BOTTOM) ? -rf->tm.tmDescent : rf->tm.tmAscent;
    // With top alignment at 900 the direction is (0, -1), so the baseline moves right by the
    // ascent and the letters' tops meet the reference point.
    int ox = bx + (int)std::lround(along * ux - across * uy), oy = by + (int)std::lround(along * uy + across * ux);
    DrawRun(dc, rf, cps, ox, oy, dx, haveRc && (options & ETO_CLIPPED) ? &rcRgn : nullptr);
    // The position moves in logical coordinates: back for right alignment, on for left, and not at
    // all for centred text.
    if (align & TA_UPDATECP) {
      if (hal == TA_RIGHT) dc->st.cur.x = x - w;
      else if (hal != TA_CENTER) dc->st.cur.x = x + w;
    }
    return TRUE;
  }
  if (hal == TA_RIGHT) bx -= w;
  else if (hal == TA_CENTER) bx -= w / 2;
  int base;
  if ((align & TA_BASELINE) == TA_BASELINE) base = by;
  else if (align & TA_BOTTOM) base = by - rf->tm.tmDescent;
  else base = by + rf->tm.tmAscent;
  const Rgn *extra = haveRc && (options & ETO_CLIPPED) ? &rcRgn : nullptr;
  // Fills the text's cell. After ETO_OPAQUE the given rectangle is already the background, and
  // filling the cell too could paint outside it.
  if (dc->st.bkMode == OPAQUE && !(haveRc && (options & ETO_OPAQUE)))
    FillBox(dc, bx, base - rf->tm.tmAscent, bx + w, base + rf->tm.tmDescent, dc->st.bkColor, extra);
  DrawRun(dc, rf, cps, bx, base, dx, extra);
  if (align & TA_UPDATECP) {
    if (hal == TA_RIGHT) dc->st.cur.x = x - w;
    else if (hal != TA_CENTER) dc->st.cur.x = x + w;
  }
  return TRUE;
}

BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int count) {
  // Checked before the conversion, which would turn -1 into a huge count.
  if (count < 0) return FALSE;
  return ExtTextOutA(hdc, x, y, 0, nullptr, text, (UINT)count, nullptr);
}

// Strips the prefix characters, splits the text into lines, and then either measures the rectangle
// or draws line by line. The measured widths rest on the same tab and advance rules as the drawing
// loop, so a change to one needs the same change in the other.
int DrawTextA(HDC hdc, LPCSTR text, int count, LPRECT rc, UINT fmt) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  if (!dc || !rc || (!text && count != 0)) return 0;
  RealFont *rf = Realize(dc);
  if (!rf) return 0;
  if (count < 0) count = text ? (int)std::strlen(text) : 0;
  auto all = Decode(text, count);
  // prefix characters: "&x" underlines x, "&&" is one ampersand
  std::vector<int> underline;  // index in the cleaned text of underlined characters
  std::vector<uint32_t> cps;
  for (size_t i = 0; i < all.size(); i++) {
    // "a&bc" becomes "abc" with index 1 underlined. A single ampersand at the very end has nothing
    // to mark and stays as text.
    if (!(fmt & DT_NOPREFIX) && all[i] == '&' && i + 1 < all.size()) {
      i++;
      if (all[i] != '&' && !(fmt & DT_HIDEPREFIX)) underline.push_back((int)cps.size());
    }
    cps.push_back(all[i]);
  }
  // Tab stops lie eight average characters apart; with DT_TABSTOP bits 8 to 15 of the format give
  // the number, and zero there falls back to eight.
  int tabW = rf->tm.tmAveCharWidth * 8;
  if (fmt & DT_TABSTOP) tabW = rf->tm.tmAveCharWidth * (int)((fmt >> 8) & 0xFF);
  if (tabW <= 0) tabW = rf->tm.tmAveCharWidth * 8;
  // lines: [start, end) in cps
  struct Line { size_t a, b; int w; };
  std::vector<Line> lines;
  // A tab goes on to the next stop: with stops 40 apart, 50 becomes 80, and 40 itself becomes 80
  // too. Stops count from the start of the range, so a line has to be measured from its own first
  // character.
  auto widthOf = [&](size_t a, size_t b) {
    int w = 0;
    for (size_t i = a; i < b; i++) {
      if (cps[i] == '\t' && (fmt & DT_EXPANDTABS)) w = (w / tabW + 1) * tabW;
      else if (cps[i] == '\r' || cps[i] == '\n') continue;
      else w += rf->Get(cps[i]).advance;
    }
    return w;
  };
  int maxW = rc->right - rc->left;
  size_t i = 0;
  while (true) {
    size_t a = i, e = i;
    // On a single line, carriage returns and line feeds stay in the range, but widthOf and the
    // drawing loop pass over them.
    if (fmt & DT_SINGLELINE) e = cps.size();
    else
      while (e < cps.size() && cps[e] != '\r' && cps[e] != '\n') e++;
    // word breaks within the paragraph
    size_t s = a;
    while (true) {
      size_t end = e;
      if ((fmt & DT_WORDBREAK) && !(fmt & DT_SINGLELINE) && widthOf(s, e) > maxW) {
        // Finds the last space with everything before it still fitting. With room for five
        // characters of equal width, "ab cd ef" has spaces at 2 and 5; both prefixes fit, so the
        // line is "ab cd" and "ef" follows. A space at the very start is no break, as the line
        // would be empty.
        size_t lastBreak = SIZE_MAX;
        for (size_t k = s; k < e; k++) {
          if (cps[k] == ' ' && k > s && widthOf(s, k) <= maxW) lastBreak = k;
          if (widthOf(s, k + 1) > maxW) break;
        }
        if (lastBreak != SIZE_MAX) {
          end = lastBreak;
        } else if ((fmt & DT_EDITCONTROL) && !(fmt & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS))) {
          // as a multiline edit shows it: a word wider than the line (a long path) is broken
          // after its last character that fits, at least one a line
          end = s + 1;
          while (end < e && widthOf(s, end + 1) <= maxW) end++;
        } else {
          // otherwise a word is never broken: one wider than the line has a line of its own,
          // cut at the rectangle's edge (and the measured rectangle widened to it)
          end = s;
          while (end < e && cps[end] != ' ') end++;
        }
      }
      size_t trimmed = end;
      while ((fmt & DT_WORDBREAK) && trimmed > s && cps[trimmed - 1] == ' ') trimmed--;
      // Empty ranges are stored too, so a blank line between two others, or an empty text, still
      // takes up a line's height.
      lines.push_back({s, trimmed, widthOf(s, trimmed)});
      if (end >= e) break;
      // The spaces at the break belong to neither line; the next one starts at the following word.
      s = end;
      while (s < e && cps[s] == ' ') s++;
      if (s >= e) break;
    }
    if (e >= cps.size()) break;
    i = e + 1;
    // A carriage return with its line feed is one break, not two.
    if (cps[e] == '\r' && i < cps.size() && cps[i] == '\n') i++;
    // A break at the very end opens no further line: "ab\n" is one line high.
    if (i >= cps.size()) break;
  }
  int lh = rf->tm.tmHeight + ((fmt & DT_EXTERNALLEADING) ? rf->tm.tmExternalLeading : 0);
  int totalH = lh * (int)lines.size();
  int widest = 0;
  for (auto &l : lines) widest = std::max(widest, l.w);
  // Text with an ellipsis is shortened to the rectangle when drawn, so its measured width is
  // limited likewise.
  if (fmt & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS)) widest = std::min(widest, std::max(maxW, 0));
  // Measuring ends here: left and top stay, right and bottom are replaced, and nothing is drawn.
  if (fmt & DT_CALCRECT) {
    rc->right = rc->left + widest;
    rc->bottom = rc->top + totalH;
    return totalH;
  }
  int y = rc->top;
  if (fmt & DT_SINGLELINE) {
    // In a height of 60 with lines of 15 the text starts 22 down. A line taller than the rectangle
    // starts above its top.
    if (fmt & DT_VCENTER) y = rc->top + (rc->bottom - rc->top - lh) / 2;
    else if (fmt & DT_BOTTOM) y = rc->bottom - lh;
  }
  Rgn clipRc;
  clipRc.SetRect(dc->X(rc->left), dc->Y(rc->top), dc->X(rc->right), dc->Y(rc->bottom));
  const Rgn *extra = (fmt & DT_NOCLIP) ? nullptr : &clipRc;
  // Walks through the underlined positions once across all lines; it can do so because both they
  // and k only go up.
  size_t ui = 0;
  for (const Line &l : lines) {
    std::vector<uint32_t> run;
    std::vector<INT> adv;
    std::vector<int> ulx;
    int pos = 0;
    // Collects glyphs with their own advances, because a tab becomes a space as wide as the gap to
    // the next stop. run and adv must stay the same length, as DrawRun reads adv by glyph index.
    for (size_t k = l.a; k < l.b; k++) {
      uint32_t c = cps[k];
      if (c == '\r' || c == '\n') continue;
      int start = pos;
      if (c == '\t' && (fmt & DT_EXPANDTABS)) {
        pos = (pos / tabW + 1) * tabW;
        run.push_back(' ');
        adv.push_back(pos - start);
      } else {
        int a = rf->Get(c).advance;
        pos += a;
        run.push_back(c);
        adv.push_back(a);
      }
      while (ui < underline.size() && (size_t)underline[ui] < k) ui++;
      // Stored in pairs: the left and right edge of the character from the line's start.
      if (ui < underline.size() && (size_t)underline[ui] == k) ulx.push_back(start), ulx.push_back(pos);
    }
    if ((fmt & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS)) && pos > maxW) {
      // too wide: characters go from the end until the text and "..." fit
      int dot = rf->Get('.').advance;
      // Ten characters of 7 pixels and dots of 3 in a width of 50: characters go until 35 + 9 = 44
      // fits. If none are left the three dots are written anyway, and the clip cuts them.
      while (!run.empty() && pos + 3 * dot > maxW) {
        pos -= adv.back();
        run.pop_back();
        adv.pop_back();
      }
      for (int k = 0; k < 3; k++) {
        run.push_back('.');
        adv.push_back(dot);
        pos += dot;
      }
      while (ulx.size() >= 2 && ulx[ulx.size() - 1] > pos - 3 * dot) ulx.resize(ulx.size() - 2);
    }
    // Placed only now, because centring and right alignment need the width left after shortening.
    int x = rc->left;
    if (fmt & DT_CENTER) x = rc->left + (rc->right - rc->left - pos) / 2;
    else if (fmt & DT_RIGHT) x = rc->right - pos;
    int bx = dc->X(x), base = dc->Y(y) + rf->tm.tmAscent;
    if (dc->st.bkMode == OPAQUE) FillBox(dc, bx, dc->Y(y), bx + pos, dc->Y(y) + rf->tm.tmHeight, dc->st.bkColor, extra);
    DrawRun(dc, rf, run, bx, base, adv.data(), extra);
    // The prefix underline is one pixel high, in the second row below the baseline coordinate,
    // whatever the font's own underline measures.
    for (size_t k = 0; k + 1 < ulx.size(); k += 2) {
      Paint p = SolidPaint(dc, dc->st.textColor);
      Rgn ul;
      ul.SetRect(bx + ulx[k], base + 1, bx + ulx[k + 1], base + 2);
      if (extra) ul = Combine(ul, *extra, RGN_AND);
      FillRgnRop2(dc, ul, p, R2_COPYPEN);
    }
    y += lh;
  }
  // Counted from the rectangle's top, so the gap above is included: a 15 pixel line starting 22
  // down returns 37.
  if ((fmt & DT_SINGLELINE) && (fmt & (DT_VCENTER | DT_BOTTOM))) return y - rc->top;
  return totalH;
}

// ---- outlines -----------------------------------------------------------------------------

static LONG ToFixed(FT_Pos v26_6) { return (LONG)(v26_6 * 1024); }  // 26.6 -> 16.16
// The whole part is rounded down and the fraction is never negative: -0.5 is stored as -1 and
// 0x8000.
static FIXED Fx(LONG v) {
  FIXED f;
  f.fract = (WORD)(v & 0xFFFF);
  f.value = (SHORT)(v >> 16);
  return f;
}

namespace {
// Receives FreeType's outline callbacks and writes a header for each contour, followed by its
// curve records. Lengths and counts are unknown when a record starts and are filled in afterwards.
// Open records are held as offsets, since pointers would go stale when the vector grows.
struct OutlineWriter {
  std::vector<BYTE> out;
  bool cubic = false;
  size_t header = SIZE_MAX;  // offset of the open contour's header
  size_t curve = SIZE_MAX;   // offset of the open curve record
  WORD curveType = 0;
  FT_Vector last{0, 0};
  void Put(const void *p, size_t n) { out.insert(out.end(), (const BYTE *)p, (const BYTE *)p + n); }
  void Close() {
    // The header's first four bytes take the contour's length, header included. With no contour
    // open there is nothing to write, so calling it twice does no harm.
    if (header != SIZE_MAX) {
      DWORD cb = (DWORD)(out.size() - header);
      std::memcpy(out.data() + header, &cb, 4);
    }
    header = curve = SIZE_MAX;
  }
  // Needs an open record, so Curve must have been called first. The point count lies two bytes
  // into that record and is copied in and out because the bytes need not be aligned.
  void Point(const FT_Vector &v) {
    POINTFX p{Fx(ToFixed(v.x)), Fx(ToFixed(v.y))};
    Put(&p, sizeof p);
    WORD n;
    std::memcpy(&n, out.data() + curve + 2, 2);
    n++;
    std::memcpy(out.data() + curve + 2, &n, 2);
  }
  void Curve(WORD type) {
    // Successive straight segments are gathered into one polyline record.
    if (curve != SIZE_MAX && curveType == type && type == TT_PRIM_LINE) return;
    curve = out.size();
    curveType = type;
    WORD h[2] = {type, 0};
    Put(h, 4);
  }
  // Starts a contour and thereby ends the one before; the last contour needs a Close from the
  // caller. Returning 0 tells FreeType to go on.
  static int Move(const FT_Vector *to, void *u) {
    auto *w = (OutlineWriter *)u;
    w->Close();
    w->header = w->out.size();
    TTPOLYGONHEADER h{0, TT_POLYGON_TYPE, {Fx(ToFixed(to->x)), Fx(ToFixed(to->y))}};
    w->Put(&h, sizeof h);
    w->last = *to;
    return 0;
  }
  static int Line(const FT_Vector *to, void *u) {
    auto *w = (OutlineWriter *)u;
    w->Curve(TT_PRIM_LINE);
    w->Point(*to);
    w->last = *to;
    return 0;
  }
  static int Conic(const FT_Vector *c, const FT_Vector *to, void *u) {
    auto *w = (OutlineWriter *)u;
    if (w->cubic) {
      // The control points lie two thirds of the way from each end to the quadratic one: from 0 by
      // 30 to 60 they are 20 and 40, and the curve's shape is unchanged. This is why last must be
      // kept up to date by each callback.
      FT_Vector c1{w->last.x + 2 * (c->x - w->last.x) / 3, w->last.y + 2 * (c->y - w->last.y) / 3};
      FT_Vector c2{to->x + 2 * (c->x - to->x) / 3, to->y + 2 * (c->y - to->y) / 3};
      w->Curve(TT_PRIM_CSPLINE);
      w->Point(c1);
      w->Point(c2);
      w->Point(*to);
    } else {
      w->Curve(TT_PRIM_QSPLINE);
      w->Point(*c);
      w->Point(*to);
    }
    w->curve = SIZE_MAX;  // each curve is its own record
    w->last = *to;
    return 0;
  }
  static int Cubic(const FT_Vector *c1, const FT_Vector *c2, const FT_Vector *to, void *u) {
    // Taken over as it is whatever the cubic flag says, so a face with cubic outlines gives cubic
    // records for GGO_NATIVE as well.
    auto *w = (OutlineWriter *)u;
    w->Curve(TT_PRIM_CSPLINE);
    w->Point(*c1);
    w->Point(*c2);
    w->Point(*to);
    w->curve = SIZE_MAX;
    w->last = *to;
    return 0;
  }
};
}  // namespace

DWORD GetGlyphOutlineA(HDC hdc, UINT ch, UINT format, LPGLYPHMETRICS gm, DWORD size, LPVOID buffer, const MAT2 *mat) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  if (!dc || !gm || !mat) return GDI_ERROR;
  RealFont *rf = Realize(dc);
  if (!rf) return GDI_ERROR;
  // The two modifier bits are removed so that the rest can be compared as a plain kind.
  UINT kind = format & ~(UINT)(GGO_GLYPH_INDEX | GGO_UNHINTED);
  if (kind > GGO_GRAY8_BITMAP) return GDI_ERROR;
  rf->Size();
  FT_UInt gi = (format & GGO_GLYPH_INDEX) ? ch : FT_Get_Char_Index(rf->face, ch);
  // Outlines are loaded without hinting, so their shape is not bent to the pixel grid; metrics and
  // bitmaps are hinted unless the caller asks otherwise.
  FT_Int32 flags = FT_LOAD_NO_BITMAP | ((format & GGO_UNHINTED) || kind == GGO_NATIVE || kind == GGO_BEZIER ? FT_LOAD_NO_HINTING : 0);
  if (FT_Load_Glyph(rf->face, gi, flags) != 0) return GDI_ERROR;
  FT_GlyphSlot slot = rf->face->glyph;
  Synth(*rf, slot);
  auto fx = [](FIXED f) { return (FT_Fixed)(((int32_t)f.value << 16) | f.fract); };
  // FT_Matrix is filled in the order xx, xy, yx, yy, so eM21 comes second: the new x is eM11 * x +
  // eM21 * y.
  FT_Matrix m{fx(mat->eM11), fx(mat->eM21), fx(mat->eM12), fx(mat->eM22)};
  bool identity = m.xx == 0x10000 && m.yy == 0x10000 && m.xy == 0 && m.yx == 0;
  if (!identity) FT_Outline_Transform(&slot->outline, &m);
  FT_BBox bb;
  FT_Outline_Get_CBox(&slot->outline, &bb);
  // Widens the box to whole pixels, also for negative values: -10 becomes -64, and a maximum of 70
  // becomes 128.
  bb.xMin &= ~63;
  bb.yMin &= ~63;
  bb.xMax = (bb.xMax + 63) & ~63;
  bb.yMax = (bb.yMax + 63) & ~63;
  FT_Vector adv{slot->advance.x, 0};
  if (!identity) FT_Vector_Transform(&adv, &m);
  // A glyph without ink, such as a space, still reports a box of one pixel.
  gm->gmBlackBoxX = (UINT)std::max<FT_Pos>(1, (bb.xMax - bb.xMin) >> 6);
  gm->gmBlackBoxY = (UINT)std::max<FT_Pos>(1, (bb.yMax - bb.yMin) >> 6);
  // The box's upper left corner, with y counted upwards from the baseline.
  gm->gmptGlyphOrigin = {(LONG)(bb.xMin >> 6), (LONG)(bb.yMax >> 6)};
  gm->gmCellIncX = (SHORT)((adv.x + 32) >> 6);
  gm->gmCellIncY = (SHORT)((adv.y + 32) >> 6);
  // Zero is success for a metrics request; failures return GDI_ERROR.
  if (kind == GGO_METRICS) return 0;
  if (kind == GGO_NATIVE || kind == GGO_BEZIER) {
    OutlineWriter w;
    w.cubic = kind == GGO_BEZIER;
    FT_Outline_Funcs fn{OutlineWriter::Move, OutlineWriter::Line, OutlineWriter::Conic, OutlineWriter::Cubic, 0, 0};
    FT_Outline_Decompose(&slot->outline, &fn, &w);
    w.Close();
    // A null buffer asks for the size needed; the outline has been built in full by then, so the
    // answer is exact.
    if (!buffer) return (DWORD)w.out.size();
    if (size < w.out.size()) return GDI_ERROR;
    if (!w.out.empty()) std::memcpy(buffer, w.out.data(), w.out.size());
    return (DWORD)w.out.size();
  }
  // bitmaps: rows top-down, each a multiple of four bytes
  int W = (int)gm->gmBlackBoxX, H = (int)gm->gmBlackBoxY;
  bool mono = kind == GGO_BITMAP;
  // A width of 33 takes 8 bytes a row at one bit a pixel and 36 at one byte.
  int pitch = mono ? ((W + 31) / 32) * 4 : ((W + 3) / 4) * 4;
  DWORD need = (DWORD)pitch * (DWORD)H;
  if (!buffer) return need;
  if (size < need) return GDI_ERROR;
  // FreeType draws into a tight 8-bit image first, which is then converted to the format and row
  // padding asked for.
  std::vector<BYTE> img((size_t)W * H, 0);
  FT_Bitmap target;
  FT_Bitmap_Init(&target);
  target.width = (unsigned)W;
  target.rows = (unsigned)H;
  target.pitch = W;
  target.num_grays = 256;
  target.pixel_mode = FT_PIXEL_MODE_GRAY;
  target.buffer = img.data();
  // Moves the box's lower left corner to the origin, which is where the bitmap begins; otherwise
  // parts left of the pen or below the baseline would be lost.
  FT_Outline_Translate(&slot->outline, -bb.xMin, -bb.yMin);
  FT_Outline_Get_Bitmap(Lib(), &slot->outline, &target);
  // Clears the padding too, and the one-bit case below only ever sets bits.
  std::memset(buffer, 0, need);
  // The highest value, not the number of values: 64 gives 65 levels from 0 to 64, and coverage 128
  // becomes (8192 + 127) / 255 = 32.
  int levels = kind == GGO_GRAY2_BITMAP ? 4 : kind == GGO_GRAY4_BITMAP ? 16 : 64;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      int a = img[(size_t)y * W + x];
      BYTE *row = (BYTE *)buffer + (size_t)y * pitch;
      if (mono) {
        if (a >= 128) row[x >> 3] |= (BYTE)(0x80 >> (x & 7));
      } else {
        row[x] = (BYTE)((a * levels + 127) / 255);
      }
    }
  return need;
}

// Lays out the structure with four strings behind it. The name members hold offsets from the start
// of the structure, not real pointers. A null structure returns the size needed.
UINT GetOutlineTextMetricsA(HDC hdc, UINT size, LPOUTLINETEXTMETRICA otm) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  if (!dc) return 0;
  RealFont *rf = Realize(dc);
  if (!rf) return 0;
  FT_Face f = rf->face;
  std::string family = rf->family, style = f->style_name ? f->style_name : "Regular";
  std::string full = family + (style == "Regular" ? "" : " " + style);
  UINT base = sizeof(OUTLINETEXTMETRICA);
  // The family counts twice because it is stored as both family and face name; each string has its
  // own terminator.
  UINT need = base + (UINT)(family.size() + 1) * 2 + (UINT)(style.size() + 1) + (UINT)(full.size() + 1);
  if (!otm) return need;
  if (size < base) return 0;
  OUTLINETEXTMETRICA o{};
  o.otmSize = need;
  o.otmTextMetrics = rf->tm;
  int upem = f->units_per_EM ? f->units_per_EM : 2048;
  int ppem = rf->ppemY;
  auto *os2 = (TT_OS2 *)FT_Get_Sfnt_Table(f, FT_SFNT_OS2);
  auto *hhea = (TT_HoriHeader *)FT_Get_Sfnt_Table(f, FT_SFNT_HHEA);
  auto *post = (TT_Postscript *)FT_Get_Sfnt_Table(f, FT_SFNT_POST);
  if (os2) {
    std::memcpy(&o.otmPanoseNumber, os2->panose, 10);
    o.otmfsSelection = os2->fsSelection;
    o.otmfsType = os2->fsType;
    o.otmAscent = Scale(os2->sTypoAscender, ppem, upem);
    o.otmDescent = Scale(os2->sTypoDescender, ppem, upem);
    o.otmLineGap = (UINT)std::max(0, Scale(os2->sTypoLineGap, ppem, upem));
    o.otmsCapEmHeight = (UINT)std::max(0, Scale(os2->sCapHeight, ppem, upem));
    o.otmsXHeight = (UINT)std::max(0, Scale(os2->sxHeight, ppem, upem));
    o.otmptSubscriptSize = {Scale(os2->ySubscriptXSize, ppem, upem), Scale(os2->ySubscriptYSize, ppem, upem)};
    o.otmptSubscriptOffset = {Scale(os2->ySubscriptXOffset, ppem, upem), Scale(os2->ySubscriptYOffset, ppem, upem)};
    o.otmptSuperscriptSize = {Scale(os2->ySuperscriptXSize, ppem, upem), Scale(os2->ySuperscriptYSize, ppem, upem)};
    o.otmptSuperscriptOffset = {Scale(os2->ySuperscriptXOffset, ppem, upem), Scale(os2->ySuperscriptYOffset, ppem, upem)};
    o.otmsStrikeoutSize = (UINT)rf->soSize;
    o.otmsStrikeoutPosition = rf->soPos;
  }
  o.otmsCharSlopeRise = 1;
  o.otmsCharSlopeRun = 0;
  if (post) {
    // The font gives whole degrees in the upper 16 bits, the structure wants tenths: -12 becomes
    // -120.
    o.otmItalicAngle = (int)(post->italicAngle >> 16) * 10;
    o.otmsUnderscoreSize = rf->ulSize;
    // Keeps the font's sign, negative below the baseline, unlike ulPos, which is turned round for
    // drawing.
    o.otmsUnderscorePosition = Scale(post->underlinePosition, ppem, upem);
  }
  o.otmEMSquare = (UINT)upem;
  // The y axis points up here, so the top is yMax and the bottom yMin.
  o.otmrcFontBox = {Scale((int)f->bbox.xMin, ppem, upem), Scale((int)f->bbox.yMax, ppem, upem),
                    Scale((int)f->bbox.xMax, ppem, upem), Scale((int)f->bbox.yMin, ppem, upem)};
  if (hhea) {
    o.otmMacAscent = Scale(hhea->Ascender, ppem, upem);
    o.otmMacDescent = Scale(hhea->Descender, ppem, upem);
    o.otmMacLineGap = (UINT)std::max(0, Scale(hhea->Line_Gap, ppem, upem));
  }
  o.otmusMinimumPPEM = 9;
  UINT off = base;
  std::vector<BYTE> strings;
  // Returns where the string will lie and moves the offset on; the strings added must be the ones
  // counted in need.
  auto add = [&](const std::string &s) {
    UINT at = off;
    strings.insert(strings.end(), s.begin(), s.end());
    strings.push_back(0);
    off += (UINT)s.size() + 1;
    return (PSTR)(uintptr_t)at;
  };
  o.otmpFamilyName = add(family);
  o.otmpFaceName = add(family);
  o.otmpStyleName = add(style);
  o.otmpFullName = add(full);
  std::memcpy(otm, &o, std::min<UINT>(size, base));
  // The strings are copied only if all of them fit; a buffer with room for the structure alone
  // gets just that, and the full size is returned.
  if (size >= need) std::memcpy((BYTE *)otm + base, strings.data(), strings.size());
  return need;
}

}  // extern "C"
