// The "SELECT AREA" commands: shapes joined into the run's selection, polygons point by
// point, selection files, the smooth edge, inversion, release and the run's active layer;
// the macro temporary folder.
#include <langcmds.h>

#include <fraglib.h>
#include <hostsel.h>
#include <textfrag.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Reads `count` integers against the command's own format of "%d"s; false when one is
// missing or not a number.
bool SelInts(const char *args, int count, int *out) {
  std::string format;
  for (int i = 0; i < count; ++i) format += i ? ",%d" : "%d";
  const char *a = args, *f = format.c_str();
  for (int i = 0; i < count; ++i) {
    std::string raw, kind;
    LangArgument value;
    if (!NextFormatArgument(a, f, raw, kind) || !ConvertArgument(raw.c_str(), kind.c_str(), value)) return false;
    out[i] = value.numbers[0];
  }
  return true;
}

// Joins the shape (the command's reference, always released) to the run's selection: the
// first shape makes the combined fragment and always adds.
int SelCombine(RunContext *c, FRAGMENT *shape, int mode) {
  if (!c->selection && shape) {
    FRGITEM item = {FRGC_ADD, shape};
    c->selection = CreateComplexFrg(1, &item);
  } else if (c->selection && shape) {
    AddToComplexFrg(c->selection, shape, mode);
  }
  if (shape) DeleteFragment(shape);
  return c->selection ? 1 : 0;
}

// A shape as the program's selection tools make it: with edge antialiasing while the tools
// have it switched on, so a recorded selection gives the same edge pixels when it is run.
FRAGMENT *SelAsTools(FRAGMENT *f) {
  if (f) EnableFrgEdgeAntialiasing(f, LVIsEdgeAntialiasingEnabled(GetLangHostSite()) ? 1 : 0);
  return f;
}

int SelWholeImage(const char *, RunContext *c) { return SelCombine(c, CreateEmptyFrg(1), FRGC_ADD); }

int SelRect(const char *args, RunContext *c) {
  int v[5];
  if (!SelInts(args, 5, v)) return 0;
  LVRECT r = {v[0], v[1], v[2], v[3]};
  FRAGMENT *f = CreateRectFrg(&r, 0);
  return f ? SelCombine(c, f, v[4]) : 0;
}

int SelEllipse(const char *args, RunContext *c) {
  int v[5];
  if (!SelInts(args, 5, v)) return 0;
  LVRECT r = {v[0], v[1], v[2], v[3]};
  FRAGMENT *f = SelAsTools(CreateEllipticFrg(&r, 0));
  return f ? SelCombine(c, f, v[4]) : 0;
}

int SelLine(const char *args, RunContext *c) {
  int v[7];
  if (!SelInts(args, 7, v)) return 0;
  FRAGMENT *f = SelAsTools(CreateLineFrg(v[0], v[1], v[2], v[3], v[4], v[5], 0));
  return f ? SelCombine(c, f, v[6]) : 0;
}

// AddText: x, y, the font's thirteen numbers, face name, text, mode. A face name that a
// font description cannot hold fails the statement.
int SelText(const char *args, RunContext *c) {
  Lex::StringIStream in(args);
  Lex::TokenReader r(in);
  int n[15];
  for (int &v : n) v = ReadInt(r);
  std::string face = ReadString(r);
  std::string text = ReadString(r);
  int mode = ReadInt(r);
  LOGFONTA font = {};
  if (face.size() >= sizeof font.lfFaceName) return 0;
  font.lfHeight = n[2];
  font.lfWidth = n[3];
  font.lfEscapement = n[4];
  font.lfOrientation = n[5];
  font.lfWeight = n[6];
  font.lfItalic = BYTE(n[7]);
  font.lfUnderline = BYTE(n[8]);
  font.lfStrikeOut = BYTE(n[9]);
  font.lfCharSet = BYTE(n[10]);
  font.lfOutPrecision = BYTE(n[11]);
  font.lfClipPrecision = BYTE(n[12]);
  font.lfQuality = BYTE(n[13]);
  font.lfPitchAndFamily = BYTE(n[14]);
  memcpy(font.lfFaceName, face.c_str(), face.size() + 1);
  FRAGMENT *f = CreateTextFrg(n[0], n[1], &font, text.c_str(), 0);
  if (!f) return 0;
  POINT origin = {n[0], n[1]};
  SetFragmentOriginPoint(f, &origin);
  return SelCombine(c, f, mode);
}

int SelBeginPolygon(const char *, RunContext *c) {
  if (c->polygon) DeleteFragment(c->polygon);
  c->polygon = nullptr;
  return 1;
}

int SelPolygonPoint(const char *args, RunContext *c) {
  int v[2];
  if (!SelInts(args, 2, v)) return 0;
  if (c->polygon) {
    AddPointToPolygonFrg(c->polygon, v[0], v[1]);
  } else {
    POINT p = {v[0], v[1]};
    c->polygon = CreatePolygonFrg(&p, 1, 0, 0);
  }
  return 1;
}

int SelEndPolygon(const char *args, RunContext *c) {
  int mode;
  if (!SelInts(args, 1, &mode)) return 0;
  FRAGMENT *polygon = SelAsTools(c->polygon);
  c->polygon = nullptr;
  return SelCombine(c, polygon, mode);
}

int SelMask(const char *args, RunContext *c) {
  Lex::StringIStream in(args);
  Lex::TokenReader r(in);
  std::string name = ReadString(r);
  int mode = ReadInt(r);
  if (name.find_first_of("\\/") == std::string::npos) {
    std::string folder = GetMacroTempFolder();
    if (folder.empty()) return 0;
    name = folder + "/" + name;
  }
  const LangProgramHooks &hooks = GetLangProgramHooks();
  if (!hooks.loadSelection) return 0;
  FRAGMENT *f = hooks.loadSelection(name.c_str());
  return f ? SelCombine(c, f, mode) : 0;
}

int SelEdgeType(const char *args, RunContext *c) {
  int v;
  if (!SelInts(args, 1, &v)) return 0;
  c->edgeType = v;
  return 1;
}

int SelEdgeDegree(const char *args, RunContext *c) {
  int v;
  if (!SelInts(args, 1, &v)) return 0;
  c->edgeDegree = v;
  return 1;
}

int SelFreeAll(const char *, RunContext *c) {
  if (c->selection) DeleteFragment(c->selection);
  c->selection = nullptr;
  c->edgeDegree = 0;
  c->edgeType = 0;
  return 1;
}

int SelInvert(const char *, RunContext *c) {
  if (c->selection) SetFrgInversion(c->selection, !IsFrgInverted(c->selection));
  return 1;
}

int SelActiveLayer(const char *args, RunContext *c) {
  int v;
  if (!SelInts(args, 1, &v)) return 0;
  c->activeLayer = v;
  return 1;
}

std::string ProgramFolder() {
  std::string ini = GetLangIniPath();
  size_t cut = ini.find_last_of("\\/");
  return cut == std::string::npos ? std::string(".") : ini.substr(0, cut);
}

bool EnsureFolder(const std::string &path) {
  DWORD a = GetFileAttributesA(path.c_str());
  if (a != INVALID_FILE_ATTRIBUTES) return (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return CreateDirectoryA(path.c_str(), nullptr) || (GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::string GetMacroTempFolder() {
  std::string scripts = ProgramFolder() + "/Macroses";
  std::string temp = scripts + "/TEMP";
  if (!EnsureFolder(scripts) || !EnsureFolder(temp)) return std::string();
  return temp;
}

std::string NewMacroTempFile() {
  std::string folder = GetMacroTempFolder();
  if (folder.empty()) return folder;
  // "LANG" and four hexadecimal digits, the first free one from a changing start
  const unsigned start = unsigned(GetTickCount()) & 0xFFFF;
  for (unsigned i = 0; i < 0x10000; ++i) {
    char part[16];
    snprintf(part, sizeof part, "/LANG%04X.tmp", (start + i) & 0xFFFF);
    std::string name = folder + part;
    HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      return name;
    }
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return std::string();
}

void InstallSelectionCommands() {
  static const LangCommandProc kProcs[14] = {SelWholeImage, SelRect,     SelEllipse,      SelLine,     SelText,
                                             SelBeginPolygon, SelPolygonPoint, SelEndPolygon, SelMask,
                                             SelEdgeType, SelEdgeDegree, SelFreeAll,      SelInvert,   SelActiveLayer};
  for (int n = 0; n < 14; ++n)
    if (BuiltInCommand *c = GetSelectAreaCommand(n)) c->SetCallback(kProcs[n]);
}

void InstallScriptCommands() {
  InstallSelectionCommands();
  InstallSystemCommands();
  InstallToolRunner();
}
