// lvrescomp: compiles a resource file into a C++ source that carries the resources in
// the Windows binary layouts and registers them with the kernel layer when its module is
// loaded, and turns a module-definition file into an ordinal export table.
//
//   lvrescomp [--depfile out.d] in.rc out.cpp
//   lvrescomp --exports in.def out.cpp
//
// Resource file format (UTF-8 text, one statement a line):
//
//   // comment to the end of the line
//   DEFINE IDC_SIZE 101            a symbolic number, usable wherever a number is
//   LANGUAGE 0x09 0x01             language (primary, sub) of the resources below; 0 0
//                                  (language-neutral) until the first LANGUAGE line
//
//   STRINGTABLE                    strings: id "text" (RT_STRING blocks of 16)
//     100 "Crop_Tool"
//     101 ":5\\&Processings"       C escapes: \\ \" \n \t \r \0 \xHH \uHHHH
//   END
//
//   DIALOG 1000 0 0 120 60         id x y cx cy (DLGTEMPLATE); DIALOGEX id x y cx cy
//     STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION   [helpid] gives a DLGTEMPLATEEX
//     EXSTYLE 0
//     CAPTION "Options"
//     FONT 8 "MS Sans Serif"       DIALOGEX: FONT size "face" [weight italic charset]
//     MENU name-or-#n              CLASS "name"-or-#n
//     CONTROL "&OK" IDOK BUTTON WS_CHILD|WS_VISIBLE|BS_DEFPUSHBUTTON 5 40 50 14
//     CONTROL #181 -1 STATIC WS_CHILD|WS_VISIBLE|SS_ICON 5 5 0 0 0 0 DATA 01 02
//   END
//
//   Controls: text ("..." or #ordinal), id, class, style, x, y, cx, cy, then optional
//   extended style and help id, then optional DATA with creation-data bytes in hex.
//   The classes BUTTON, EDIT, STATIC, LISTBOX, SCROLLBAR and COMBOBOX become the atoms
//   0x80 to 0x85, #n is any atom, other texts are class names. Styles are taken exactly
//   as written (give WS_CHILD | WS_VISIBLE yourself). A dialog without STYLE gets
//   WS_POPUP | WS_BORDER | WS_SYSMENU, plus WS_CAPTION with a CAPTION; FONT always adds
//   DS_SETFONT. Numbers: decimal, 0x hex, '-' and '~', joined with '|' or '+', and the
//   usual WS_, WS_EX_, DS_, BS_, ES_, SS_, LBS_, CBS_, SBS_ and IDOK-style names.
//
//   MENU 181                       menu template (MENUITEMTEMPLATE)
//     POPUP "&File"                items may carry GRAYED INACTIVE CHECKED MENUBREAK
//       MENUITEM "&Open" 100         MENUBARBREAK HELP
//       MENUITEM SEPARATOR
//     END
//   END
//
//   BITMAP 245 "tool.bmp"          a .bmp file beside the resource file (stored without
//                                  its 14-byte file header, as RT_BITMAP)
//   ICON 181 "app.ico"             an icon file: one RT_ICON each image + RT_GROUP_ICON
//   CURSOR CUR0 "cur0.cur"         a cursor file: RT_CURSOR each image + RT_GROUP_CURSOR
//   RCDATA 7 "table.bin"           raw data (RT_RCDATA)
//   ACCELERATORS 128               accelerator table (RT_ACCELERATOR, 9): entries of
//     "N" 57600 VIRTKEY CONTROL      8 bytes (flags, key, command, 0), 0x80 in the last
//     VK_F1 57670 VIRTKEY SHIFT      entry's flags. A key is a quoted character ("^C" is
//     "a" 100                        Ctrl+C), a VK_ name or a number; flags VIRTKEY,
//   END                              SHIFT, CONTROL, ALT, NOINVERT (ASCII is the default)
//   TOOLBAR 128 16 15              toolbar (type 241): version 1, button width, height,
//     BUTTON 57600                   count, then each button's command (0 for a
//     SEPARATOR                      separator), all 16-bit; its images are the BITMAP
//   END                              of the same id
//   RESOURCE "IBV" IB_BLUR "blur.ico"   any type, by name or number, from a file
//   RESOURCE "PiPL" 16000 HEX      ... or inline hex bytes up to END
//     01 00 00 00
//   END
//
// Resource ids: a number (or DEFINE name) is a numeric id; any other word or a quoted
// text is a name (stored in capitals; names are found without regard to case).
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct Fail : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// ---- output helpers -----------------------------------------------------------------

void Put16(Bytes &b, uint32_t v) {
  b.push_back((uint8_t)v);
  b.push_back((uint8_t)(v >> 8));
}
void Put32(Bytes &b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
void Align4(Bytes &b) {
  while (b.size() % 4) b.push_back(0);
}

std::u16string Utf16(const std::string &s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = (unsigned char)s[i];
    char32_t cp;
    size_t n;
    if (c < 0x80) cp = c, n = 1;
    else if ((c & 0xE0) == 0xC0) cp = c & 0x1F, n = 2;
    else if ((c & 0xF0) == 0xE0) cp = c & 0x0F, n = 3;
    else if ((c & 0xF8) == 0xF0) cp = c & 0x07, n = 4;
    else throw Fail("invalid UTF-8 text");
    if (i + n > s.size()) throw Fail("invalid UTF-8 text");
    for (size_t k = 1; k < n; k++) {
      unsigned char d = (unsigned char)s[i + k];
      if ((d & 0xC0) != 0x80) throw Fail("invalid UTF-8 text");
      cp = (cp << 6) | (d & 0x3F);
    }
    i += n;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back((char16_t)(0xD800 + (cp >> 10)));
      out.push_back((char16_t)(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back((char16_t)cp);
    }
  }
  return out;
}

void PutWide(Bytes &b, const std::string &s) {
  for (char16_t c : Utf16(s)) Put16(b, c);
  Put16(b, 0);
}

std::string Upper(std::string s) {
  for (char &c : s)
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
  return s;
}

Bytes ReadFile(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw Fail("cannot read " + path);
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

uint16_t Get16(const Bytes &b, size_t o) {
  if (o + 2 > b.size()) throw Fail("file too short");
  return (uint16_t)(b[o] | (b[o + 1] << 8));
}
uint32_t Get32(const Bytes &b, size_t o) { return Get16(b, o) | ((uint32_t)Get16(b, o + 2) << 16); }

// ---- lexer -----------------------------------------------------------------------------

struct Token {
  std::string text;
  bool quoted = false;
};

std::vector<Token> Tokenize(const std::string &line, int lineNo) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == ',') {
      i++;
      continue;
    }
    if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') break;
    Token t;
    if (c == '"') {
      t.quoted = true;
      i++;
      for (;;) {
        if (i >= line.size()) throw Fail("line " + std::to_string(lineNo) + ": unterminated text");
        char d = line[i++];
        if (d == '"') break;
        if (d != '\\') {
          t.text += d;
          continue;
        }
        if (i >= line.size()) throw Fail("line " + std::to_string(lineNo) + ": bad escape");
        char e = line[i++];
        switch (e) {
          case 'n': t.text += '\n'; break;
          case 't': t.text += '\t'; break;
          case 'r': t.text += '\r'; break;
          case '0': t.text += '\0'; break;
          case '\\': t.text += '\\'; break;
          case '"': t.text += '"'; break;
          case 'x':
          case 'u': {
            size_t n = e == 'x' ? 2 : 4;
            if (i + n > line.size()) throw Fail("line " + std::to_string(lineNo) + ": bad escape");
            unsigned long cp = strtoul(line.substr(i, n).c_str(), nullptr, 16);
            i += n;
            // as UTF-8
            if (cp < 0x80) t.text += (char)cp;
            else if (cp < 0x800) {
              t.text += (char)(0xC0 | (cp >> 6));
              t.text += (char)(0x80 | (cp & 0x3F));
            } else {
              t.text += (char)(0xE0 | (cp >> 12));
              t.text += (char)(0x80 | ((cp >> 6) & 0x3F));
              t.text += (char)(0x80 | (cp & 0x3F));
            }
            break;
          }
          default: throw Fail("line " + std::to_string(lineNo) + ": unknown escape \\" + std::string(1, e));
        }
      }
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != ',' &&
             line[i] != '"')
        t.text += line[i++];
    }
    out.push_back(t);
  }
  // Glue expressions written with blanks around '|' and '+'.
  std::vector<Token> glued;
  for (const Token &t : out) {
    bool joinPrev = !glued.empty() && !t.quoted && !glued.back().quoted &&
                    (t.text[0] == '|' || t.text[0] == '+' || glued.back().text.back() == '|' ||
                     glued.back().text.back() == '+');
    if (joinPrev) glued.back().text += t.text;
    else glued.push_back(t);
  }
  return glued;
}

// ---- symbols and numbers -------------------------------------------------------------

const std::map<std::string, uint32_t> &Constants() {
  static const std::map<std::string, uint32_t> c = {
      {"WS_OVERLAPPED", 0x00000000}, {"WS_POPUP", 0x80000000}, {"WS_CHILD", 0x40000000},
      {"WS_MINIMIZE", 0x20000000}, {"WS_VISIBLE", 0x10000000}, {"WS_DISABLED", 0x08000000},
      {"WS_CLIPSIBLINGS", 0x04000000}, {"WS_CLIPCHILDREN", 0x02000000}, {"WS_MAXIMIZE", 0x01000000},
      {"WS_CAPTION", 0x00C00000}, {"WS_BORDER", 0x00800000}, {"WS_DLGFRAME", 0x00400000},
      {"WS_VSCROLL", 0x00200000}, {"WS_HSCROLL", 0x00100000}, {"WS_SYSMENU", 0x00080000},
      {"WS_THICKFRAME", 0x00040000}, {"WS_GROUP", 0x00020000}, {"WS_TABSTOP", 0x00010000},
      {"WS_MINIMIZEBOX", 0x00020000}, {"WS_MAXIMIZEBOX", 0x00010000}, {"WS_OVERLAPPEDWINDOW", 0x00CF0000},
      {"WS_POPUPWINDOW", 0x80880000},
      {"WS_EX_DLGMODALFRAME", 0x1}, {"WS_EX_NOPARENTNOTIFY", 0x4}, {"WS_EX_TOPMOST", 0x8},
      {"WS_EX_ACCEPTFILES", 0x10}, {"WS_EX_TRANSPARENT", 0x20}, {"WS_EX_TOOLWINDOW", 0x80},
      {"WS_EX_WINDOWEDGE", 0x100}, {"WS_EX_CLIENTEDGE", 0x200}, {"WS_EX_CONTEXTHELP", 0x400},
      {"WS_EX_RIGHT", 0x1000}, {"WS_EX_STATICEDGE", 0x20000}, {"WS_EX_CONTROLPARENT", 0x10000},
      {"DS_ABSALIGN", 0x01}, {"DS_SYSMODAL", 0x02}, {"DS_LOCALEDIT", 0x20}, {"DS_SETFONT", 0x40},
      {"DS_MODALFRAME", 0x80}, {"DS_NOIDLEMSG", 0x100}, {"DS_SETFOREGROUND", 0x200}, {"DS_3DLOOK", 0x04},
      {"DS_FIXEDSYS", 0x08}, {"DS_NOFAILCREATE", 0x10}, {"DS_CONTROL", 0x400}, {"DS_CENTER", 0x800},
      {"DS_CENTERMOUSE", 0x1000}, {"DS_CONTEXTHELP", 0x2000}, {"DS_SHELLFONT", 0x48},
      {"BS_PUSHBUTTON", 0x0}, {"BS_DEFPUSHBUTTON", 0x1}, {"BS_CHECKBOX", 0x2}, {"BS_AUTOCHECKBOX", 0x3},
      {"BS_RADIOBUTTON", 0x4}, {"BS_3STATE", 0x5}, {"BS_AUTO3STATE", 0x6}, {"BS_GROUPBOX", 0x7},
      {"BS_USERBUTTON", 0x8}, {"BS_AUTORADIOBUTTON", 0x9}, {"BS_OWNERDRAW", 0xB}, {"BS_LEFTTEXT", 0x20},
      {"BS_ICON", 0x40}, {"BS_BITMAP", 0x80}, {"BS_LEFT", 0x100}, {"BS_RIGHT", 0x200}, {"BS_CENTER", 0x300},
      {"BS_TOP", 0x400}, {"BS_BOTTOM", 0x800}, {"BS_VCENTER", 0xC00}, {"BS_PUSHLIKE", 0x1000},
      {"BS_MULTILINE", 0x2000}, {"BS_NOTIFY", 0x4000}, {"BS_FLAT", 0x8000},
      {"ES_LEFT", 0x0}, {"ES_CENTER", 0x1}, {"ES_RIGHT", 0x2}, {"ES_MULTILINE", 0x4}, {"ES_UPPERCASE", 0x8},
      {"ES_LOWERCASE", 0x10}, {"ES_PASSWORD", 0x20}, {"ES_AUTOVSCROLL", 0x40}, {"ES_AUTOHSCROLL", 0x80},
      {"ES_NOHIDESEL", 0x100}, {"ES_OEMCONVERT", 0x400}, {"ES_READONLY", 0x800}, {"ES_WANTRETURN", 0x1000},
      {"ES_NUMBER", 0x2000},
      {"SS_LEFT", 0x0}, {"SS_CENTER", 0x1}, {"SS_RIGHT", 0x2}, {"SS_ICON", 0x3}, {"SS_BLACKRECT", 0x4},
      {"SS_GRAYRECT", 0x5}, {"SS_WHITERECT", 0x6}, {"SS_BLACKFRAME", 0x7}, {"SS_GRAYFRAME", 0x8},
      {"SS_WHITEFRAME", 0x9}, {"SS_SIMPLE", 0xB}, {"SS_LEFTNOWORDWRAP", 0xC}, {"SS_OWNERDRAW", 0xD},
      {"SS_BITMAP", 0xE}, {"SS_ETCHEDHORZ", 0x10}, {"SS_ETCHEDVERT", 0x11}, {"SS_ETCHEDFRAME", 0x12},
      {"SS_NOPREFIX", 0x80}, {"SS_NOTIFY", 0x100}, {"SS_CENTERIMAGE", 0x200}, {"SS_SUNKEN", 0x1000},
      {"SS_EDITCONTROL", 0x2000},
      {"LBS_NOTIFY", 0x1}, {"LBS_SORT", 0x2}, {"LBS_NOREDRAW", 0x4}, {"LBS_MULTIPLESEL", 0x8},
      {"LBS_OWNERDRAWFIXED", 0x10}, {"LBS_OWNERDRAWVARIABLE", 0x20}, {"LBS_HASSTRINGS", 0x40},
      {"LBS_USETABSTOPS", 0x80}, {"LBS_NOINTEGRALHEIGHT", 0x100}, {"LBS_MULTICOLUMN", 0x200},
      {"LBS_WANTKEYBOARDINPUT", 0x400}, {"LBS_EXTENDEDSEL", 0x800}, {"LBS_DISABLENOSCROLL", 0x1000},
      {"LBS_NOSEL", 0x4000}, {"LBS_STANDARD", 0xA00003},
      {"CBS_SIMPLE", 0x1}, {"CBS_DROPDOWN", 0x2}, {"CBS_DROPDOWNLIST", 0x3}, {"CBS_OWNERDRAWFIXED", 0x10},
      {"CBS_OWNERDRAWVARIABLE", 0x20}, {"CBS_AUTOHSCROLL", 0x40}, {"CBS_OEMCONVERT", 0x80},
      {"CBS_SORT", 0x100}, {"CBS_HASSTRINGS", 0x200}, {"CBS_NOINTEGRALHEIGHT", 0x400},
      {"CBS_DISABLENOSCROLL", 0x800},
      {"SBS_HORZ", 0x0}, {"SBS_VERT", 0x1},
      {"IDOK", 1}, {"IDCANCEL", 2}, {"IDABORT", 3}, {"IDRETRY", 4}, {"IDIGNORE", 5}, {"IDYES", 6},
      {"IDNO", 7}, {"IDCLOSE", 8}, {"IDHELP", 9}, {"IDC_STATIC", 0xFFFFFFFF},
  };
  return c;
}

struct Compiler {
  std::map<std::string, uint32_t> defines;

  bool IsNumberWord(const std::string &w) const {
    if (w.empty()) return false;
    size_t i = (w[0] == '-' || w[0] == '~') ? 1 : 0;
    if (i < w.size() && w[i] >= '0' && w[i] <= '9') return true;
    return defines.count(w) || Constants().count(w);
  }

  uint32_t Term(std::string w, int lineNo) const {
    bool neg = false, inv = false;
    while (!w.empty() && (w[0] == '-' || w[0] == '~')) {
      (w[0] == '-' ? neg : inv) ^= true;
      w.erase(0, 1);
    }
    uint32_t v;
    if (auto it = defines.find(w); it != defines.end()) v = it->second;
    else if (auto c = Constants().find(w); c != Constants().end()) v = c->second;
    else {
      char *end = nullptr;
      errno = 0;
      unsigned long long x = strtoull(w.c_str(), &end, 0);
      if (w.empty() || *end || errno || x > 0xFFFFFFFFull)
        throw Fail("line " + std::to_string(lineNo) + ": not a number: " + w);
      v = (uint32_t)x;
    }
    if (inv) v = ~v;
    if (neg) v = 0u - v;
    return v;
  }

  uint32_t Number(const Token &t, int lineNo) const {
    if (t.quoted) throw Fail("line " + std::to_string(lineNo) + ": number expected");
    uint32_t v = 0;
    std::string cur;
    char op = '|';
    auto flush = [&]() {
      uint32_t x = Term(cur, lineNo);
      v = op == '|' ? (v | x) : (v + x);
      cur.clear();
    };
    for (char c : t.text) {
      if ((c == '|' || c == '+') && !cur.empty()) {
        flush();
        op = c;
      } else {
        cur += c;
      }
    }
    flush();
    return v;
  }

  // ---- resources ---------------------------------------------------------------------

  struct Id {
    bool isName = false;
    uint16_t num = 0;
    std::string name;
  };

  struct Resource {
    Id type, name;
    uint16_t lang;
    Bytes data;
  };

  std::vector<Resource> resources;
  std::vector<std::string> deps;
  std::string folder;  // of the resource file, with '/'
  uint16_t lang = 0;
  uint16_t nextImageId = 1;

  Id IdOf(const Token &t, int lineNo) const {
    Id id;
    if (!t.quoted && IsNumberWord(t.text)) {
      uint32_t v = Number(t, lineNo);
      if (v > 0xFFFF) throw Fail("line " + std::to_string(lineNo) + ": id out of range");
      id.num = (uint16_t)v;
    } else {
      if (t.text.empty()) throw Fail("line " + std::to_string(lineNo) + ": empty name");
      id.isName = true;
      id.name = Upper(t.text);
    }
    return id;
  }

  static Id Num(uint16_t n) {
    Id id;
    id.num = n;
    return id;
  }

  void Add(Id type, Id name, Bytes data) { resources.push_back({type, name, lang, std::move(data)}); }

  std::string FilePath(std::string f) {
    for (char &c : f)
      if (c == '\\') c = '/';
    std::string p = (!f.empty() && f[0] == '/') ? f : folder + f;
    deps.push_back(p);
    return p;
  }

  Bytes Bitmap(const std::string &path) {
    Bytes b = ReadFile(path);
    if (b.size() < 14 + 12 || b[0] != 'B' || b[1] != 'M') throw Fail(path + ": not a BMP file");
    return Bytes(b.begin() + 14, b.end());
  }

  void IconOrCursor(Id name, const std::string &path, bool cursor) {
    Bytes f = ReadFile(path);
    if (Get16(f, 0) != 0 || Get16(f, 2) != (cursor ? 2 : 1)) throw Fail(path + ": not an icon or cursor file");
    uint16_t count = Get16(f, 4);
    if (count == 0) throw Fail(path + ": no images");
    Bytes group;
    Put16(group, 0);
    Put16(group, cursor ? 2 : 1);
    Put16(group, count);
    for (uint16_t i = 0; i < count; i++) {
      size_t e = 6 + 16 * (size_t)i;
      if (e + 16 > f.size()) throw Fail(path + ": directory too short");
      uint8_t w = f[e], h = f[e + 1], colors = f[e + 2];
      uint16_t w1 = Get16(f, e + 4), w2 = Get16(f, e + 6);
      uint32_t bytes = Get32(f, e + 8), offset = Get32(f, e + 12);
      if ((uint64_t)offset + bytes > f.size()) throw Fail(path + ": image outside the file");
      Bytes image(f.begin() + offset, f.begin() + offset + bytes);
      uint16_t planes = w1, bits = w2;
      if (cursor || planes == 0 || bits == 0) {
        if (image.size() >= 16 && Get32(image, 0) == 40) {
          planes = Get16(image, 12);
          bits = Get16(image, 14);
        } else if (cursor) {
          planes = 1;
          bits = 0;
        }
      }
      uint16_t id = nextImageId++;
      if (cursor) {
        Bytes data;
        Put16(data, w1);  // hot spot
        Put16(data, w2);
        data.insert(data.end(), image.begin(), image.end());
        Put16(group, w ? w : 256);
        Put16(group, 2 * (h ? h : 256));
        Put16(group, planes);
        Put16(group, bits);
        Put32(group, (uint32_t)data.size());
        Put16(group, id);
        Add(Num(1), Num(id), std::move(data));
      } else {
        group.push_back(w);
        group.push_back(h);
        group.push_back(colors);
        group.push_back(0);
        Put16(group, planes);
        Put16(group, bits);
        Put32(group, bytes);
        Put16(group, id);
        Add(Num(3), Num(id), std::move(image));
      }
    }
    Add(Num(cursor ? 12 : 14), name, std::move(group));
  }

  // Data from "file" or from HEX lines up to END.
  Bytes DataSource(const std::vector<Token> &t, size_t at, std::vector<std::string> &lines, size_t &li,
                   int lineNo) {
    if (at >= t.size()) throw Fail("line " + std::to_string(lineNo) + ": data source expected");
    if (t[at].quoted) return ReadFile(FilePath(t[at].text));
    if (Upper(t[at].text) != "HEX") throw Fail("line " + std::to_string(lineNo) + ": file or HEX expected");
    Bytes b;
    for (;;) {
      if (li >= lines.size()) throw Fail("missing END of HEX data");
      li++;
      std::vector<Token> toks = Tokenize(lines[li - 1], (int)li);
      if (!toks.empty() && Upper(toks[0].text) == "END") break;
      for (const Token &x : toks) HexBytes(x.text, b, (int)li);
    }
    return b;
  }

  static void HexBytes(const std::string &s, Bytes &b, int lineNo) {
    std::string h = s;
    if (h.size() % 2) throw Fail("line " + std::to_string(lineNo) + ": odd number of hex digits");
    for (size_t i = 0; i < h.size(); i += 2) {
      char *end = nullptr;
      std::string two = h.substr(i, 2);
      unsigned long v = strtoul(two.c_str(), &end, 16);
      if (*end) throw Fail("line " + std::to_string(lineNo) + ": bad hex " + s);
      b.push_back((uint8_t)v);
    }
  }

  // ---- dialogs -----------------------------------------------------------------------

  static void PutSzOrOrd(Bytes &b, const Token *t, const Compiler &c, int lineNo, bool upper = false) {
    if (!t) {
      Put16(b, 0);
      return;
    }
    if (!t->quoted && !t->text.empty() && t->text[0] == '#') {
      Token n{t->text.substr(1), false};
      Put16(b, 0xFFFF);
      Put16(b, c.Number(n, lineNo) & 0xFFFF);
      return;
    }
    PutWide(b, upper ? Upper(t->text) : t->text);
  }

  void Dialog(const std::vector<Token> &head, bool ex, std::vector<std::string> &lines, size_t &li, int lineNo) {
    if (head.size() < 6) throw Fail("line " + std::to_string(lineNo) + ": DIALOG id x y cx cy expected");
    Id name = IdOf(head[1], lineNo);
    int16_t x = (int16_t)Number(head[2], lineNo), y = (int16_t)Number(head[3], lineNo);
    int16_t cx = (int16_t)Number(head[4], lineNo), cy = (int16_t)Number(head[5], lineNo);
    uint32_t helpId = ex && head.size() > 6 ? Number(head[6], lineNo) : 0;
    bool styleGiven = false;
    uint32_t style = 0x80880000, exStyle = 0;  // WS_POPUP | WS_BORDER | WS_SYSMENU
    Token caption, menu, cls;
    bool hasCaption = false, hasMenu = false, hasClass = false, hasFont = false;
    uint16_t pointSize = 0, weight = 0;
    uint8_t italic = 0, charset = 1;
    std::string face;
    Bytes items;
    uint16_t count = 0;
    for (;;) {
      if (li >= lines.size()) throw Fail("missing END of DIALOG");
      int ln = (int)li + 1;
      std::vector<Token> t = Tokenize(lines[li++], ln);
      if (t.empty()) continue;
      std::string kw = Upper(t[0].text);
      if (kw == "END") break;
      if (kw == "STYLE" && t.size() == 2) {
        style = Number(t[1], ln);
        styleGiven = true;
      } else if (kw == "EXSTYLE" && t.size() == 2) {
        exStyle = Number(t[1], ln);
      } else if (kw == "CAPTION" && t.size() == 2) {
        caption = t[1];
        hasCaption = true;
      } else if (kw == "MENU" && t.size() == 2) {
        menu = t[1];
        hasMenu = true;
      } else if (kw == "CLASS" && t.size() == 2) {
        cls = t[1];
        hasClass = true;
      } else if (kw == "FONT" && t.size() >= 3 && t[2].quoted) {
        hasFont = true;
        pointSize = (uint16_t)Number(t[1], ln);
        face = t[2].text;
        if (t.size() > 3) weight = (uint16_t)Number(t[3], ln);
        if (t.size() > 4) italic = (uint8_t)Number(t[4], ln);
        if (t.size() > 5) charset = (uint8_t)Number(t[5], ln);
      } else if (kw == "CONTROL") {
        Control(t, ex, items, ln);
        count++;
      } else {
        throw Fail("line " + std::to_string(ln) + ": unknown dialog statement " + t[0].text);
      }
    }
    if (!styleGiven && hasCaption) style |= 0x00C00000;
    if (hasFont) style |= 0x40;
    Bytes b;
    if (ex) {
      Put16(b, 1);
      Put16(b, 0xFFFF);
      Put32(b, helpId);
      Put32(b, exStyle);
      Put32(b, style);
    } else {
      Put32(b, style);
      Put32(b, exStyle);
    }
    Put16(b, count);
    Put16(b, (uint16_t)x);
    Put16(b, (uint16_t)y);
    Put16(b, (uint16_t)cx);
    Put16(b, (uint16_t)cy);
    PutSzOrOrd(b, hasMenu ? &menu : nullptr, *this, lineNo, true);
    PutSzOrOrd(b, hasClass ? &cls : nullptr, *this, lineNo);
    if (hasCaption) PutWide(b, caption.text);
    else Put16(b, 0);
    if (style & 0x40) {
      Put16(b, pointSize);
      if (ex) {
        Put16(b, weight);
        b.push_back(italic);
        b.push_back(charset);
      }
      PutWide(b, face);
    }
    // Items start at double-word boundaries counted from the template's start; the
    // item bytes were laid out as if starting at a boundary.
    Align4(b);
    b.insert(b.end(), items.begin(), items.end());
    Add(Num(5), name, std::move(b));
  }

  void Control(const std::vector<Token> &t, bool ex, Bytes &items, int ln) {
    if (t.size() < 9) throw Fail("line " + std::to_string(ln) + ": CONTROL text id class style x y cx cy expected");
    const Token &text = t[1];
    uint32_t id = Number(t[2], ln);
    const Token &cls = t[3];
    uint32_t style = Number(t[4], ln);
    int16_t x = (int16_t)Number(t[5], ln), y = (int16_t)Number(t[6], ln);
    int16_t cx = (int16_t)Number(t[7], ln), cy = (int16_t)Number(t[8], ln);
    uint32_t exStyle = 0, helpId = 0;
    Bytes data;
    size_t k = 9;
    if (k < t.size() && Upper(t[k].text) != "DATA") exStyle = Number(t[k++], ln);
    if (k < t.size() && Upper(t[k].text) != "DATA") helpId = Number(t[k++], ln);
    if (k < t.size()) {
      if (Upper(t[k].text) != "DATA") throw Fail("line " + std::to_string(ln) + ": DATA expected");
      for (k++; k < t.size(); k++) HexBytes(t[k].text, data, ln);
    }
    if (data.size() > 0xFFFF) throw Fail("line " + std::to_string(ln) + ": creation data too long");
    Align4(items);
    if (ex) {
      Put32(items, helpId);
      Put32(items, exStyle);
      Put32(items, style);
    } else {
      Put32(items, style);
      Put32(items, exStyle);
    }
    Put16(items, (uint16_t)x);
    Put16(items, (uint16_t)y);
    Put16(items, (uint16_t)cx);
    Put16(items, (uint16_t)cy);
    if (ex) Put32(items, id);
    else Put16(items, id & 0xFFFF);
    static const char *atoms[] = {"BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX"};
    bool atom = false;
    for (int a = 0; a < 6; a++)
      if (Upper(cls.text) == atoms[a]) {
        Put16(items, 0xFFFF);
        Put16(items, 0x80 + a);
        atom = true;
      }
    if (!atom) PutSzOrOrd(items, &cls, *this, ln);
    PutSzOrOrd(items, &text, *this, ln);
    Put16(items, (uint32_t)data.size());
    items.insert(items.end(), data.begin(), data.end());
  }

  // ---- menus -------------------------------------------------------------------------

  struct MenuItem {
    std::string text;
    uint16_t flags = 0;
    uint16_t id = 0;
    bool popup = false;
    std::vector<MenuItem> children;
  };

  uint16_t MenuFlags(const std::vector<Token> &t, size_t from, int ln) {
    uint16_t f = 0;
    for (size_t i = from; i < t.size(); i++) {
      std::string w = Upper(t[i].text);
      if (w == "GRAYED") f |= 0x1;
      else if (w == "INACTIVE") f |= 0x2;
      else if (w == "CHECKED") f |= 0x8;
      else if (w == "MENUBARBREAK") f |= 0x20;
      else if (w == "MENUBREAK") f |= 0x40;
      else if (w == "HELP") f |= 0x4000;
      else throw Fail("line " + std::to_string(ln) + ": unknown menu option " + t[i].text);
    }
    return f;
  }

  std::vector<MenuItem> MenuBody(std::vector<std::string> &lines, size_t &li) {
    std::vector<MenuItem> items;
    for (;;) {
      if (li >= lines.size()) throw Fail("missing END of MENU");
      int ln = (int)li + 1;
      std::vector<Token> t = Tokenize(lines[li++], ln);
      if (t.empty()) continue;
      std::string kw = Upper(t[0].text);
      if (kw == "END") break;
      MenuItem m;
      if (kw == "POPUP" && t.size() >= 2 && t[1].quoted) {
        m.popup = true;
        m.text = t[1].text;
        m.flags = MenuFlags(t, 2, ln);
        m.children = MenuBody(lines, li);
      } else if (kw == "MENUITEM" && t.size() == 2 && Upper(t[1].text) == "SEPARATOR") {
      } else if (kw == "MENUITEM" && t.size() >= 3 && t[1].quoted) {
        m.text = t[1].text;
        m.id = (uint16_t)Number(t[2], ln);
        m.flags = MenuFlags(t, 3, ln);
      } else {
        throw Fail("line " + std::to_string(ln) + ": bad menu statement");
      }
      items.push_back(std::move(m));
    }
    return items;
  }

  static void PutMenu(Bytes &b, const std::vector<MenuItem> &items) {
    for (size_t i = 0; i < items.size(); i++) {
      const MenuItem &m = items[i];
      uint16_t f = m.flags | (m.popup ? 0x10 : 0) | (i + 1 == items.size() ? 0x80 : 0);
      Put16(b, f);
      if (!m.popup) Put16(b, m.id);
      PutWide(b, m.text);
      if (m.popup) PutMenu(b, m.children);
    }
  }

  // ---- accelerators -------------------------------------------------------------------

  static uint32_t VirtualKey(const std::string &name) {
    static const std::map<std::string, uint32_t> keys = {
        {"VK_BACK", 0x08},   {"VK_TAB", 0x09},    {"VK_RETURN", 0x0D}, {"VK_ESCAPE", 0x1B}, {"VK_SPACE", 0x20},
        {"VK_PRIOR", 0x21},  {"VK_NEXT", 0x22},   {"VK_END", 0x23},    {"VK_HOME", 0x24},   {"VK_LEFT", 0x25},
        {"VK_UP", 0x26},     {"VK_RIGHT", 0x27},  {"VK_DOWN", 0x28},   {"VK_INSERT", 0x2D}, {"VK_DELETE", 0x2E},
        {"VK_HELP", 0x2F},   {"VK_ADD", 0x6B},    {"VK_SUBTRACT", 0x6D}, {"VK_MULTIPLY", 0x6A},
        {"VK_DIVIDE", 0x6F}, {"VK_OEM_PLUS", 0xBB}, {"VK_OEM_MINUS", 0xBD}};
    auto it = keys.find(name);
    if (it != keys.end()) return it->second;
    if (name.size() >= 4 && name.compare(0, 4, "VK_F") == 0) {
      int n = std::atoi(name.c_str() + 4);
      if (n >= 1 && n <= 24) return 0x70 + uint32_t(n - 1);
    }
    return 0xFFFFFFFFu;
  }

  Bytes Accelerators(std::vector<std::string> &lines, size_t &li) {
    struct Entry {
      uint16_t flags, key, id;
    };
    std::vector<Entry> entries;
    for (;;) {
      if (li >= lines.size()) throw Fail("missing END of ACCELERATORS");
      int ln = (int)li + 1;
      std::vector<Token> t = Tokenize(lines[li++], ln);
      if (t.empty()) continue;
      if (!t[0].quoted && Upper(t[0].text) == "END") break;
      if (t.size() < 2) throw Fail("line " + std::to_string(ln) + ": key and command expected");
      Entry e{0, 0, 0};
      for (size_t k = 2; k < t.size(); k++) {
        std::string f = Upper(t[k].text);
        if (f == "VIRTKEY") e.flags |= 0x01;
        else if (f == "NOINVERT") e.flags |= 0x02;
        else if (f == "SHIFT") e.flags |= 0x04;
        else if (f == "CONTROL") e.flags |= 0x08;
        else if (f == "ALT") e.flags |= 0x10;
        else if (f != "ASCII") throw Fail("line " + std::to_string(ln) + ": unknown accelerator flag " + t[k].text);
      }
      uint32_t key;
      if (t[0].quoted) {
        const std::string &k = t[0].text;
        if (k.size() == 2 && k[0] == '^' && !(e.flags & 0x01)) {
          char c = char(std::toupper((unsigned char)k[1]));
          if (c < '@' || c > '_') throw Fail("line " + std::to_string(ln) + ": bad control key");
          key = uint32_t(c - '@');
        } else if (k.size() == 1) {
          key = (e.flags & 0x01) ? uint32_t(std::toupper((unsigned char)k[0])) : uint32_t((unsigned char)k[0]);
        } else {
          throw Fail("line " + std::to_string(ln) + ": one character expected");
        }
      } else if (Upper(t[0].text).compare(0, 3, "VK_") == 0) {
        key = VirtualKey(Upper(t[0].text));
        if (key == 0xFFFFFFFFu) throw Fail("line " + std::to_string(ln) + ": unknown key " + t[0].text);
      } else {
        key = Number(t[0], ln);
      }
      uint32_t id = Number(t[1], ln);
      if (key > 0xFFFF || id > 0xFFFF) throw Fail("line " + std::to_string(ln) + ": key or command out of range");
      e.key = (uint16_t)key;
      e.id = (uint16_t)id;
      entries.push_back(e);
    }
    if (entries.empty()) throw Fail("empty ACCELERATORS");
    Bytes b;
    for (size_t i = 0; i < entries.size(); i++) {
      Put16(b, (uint16_t)(entries[i].flags | (i + 1 == entries.size() ? 0x80 : 0)));
      Put16(b, entries[i].key);
      Put16(b, entries[i].id);
      Put16(b, 0);
    }
    return b;
  }

  // ---- driver ------------------------------------------------------------------------

  void Compile(const std::string &rcPath) {
    size_t slash = rcPath.rfind('/');
    folder = slash == std::string::npos ? "" : rcPath.substr(0, slash + 1);
    Bytes raw = ReadFile(rcPath);
    std::string text(raw.begin(), raw.end());
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    std::map<uint16_t, std::map<uint16_t, std::u16string>> strs;  // lang -> id -> text
    for (size_t li = 0; li < lines.size();) {
      int ln = (int)li + 1;
      std::vector<Token> t = Tokenize(lines[li++], ln);
      if (t.empty()) continue;
      std::string kw = Upper(t[0].text);
      auto need = [&](size_t n) {
        if (t.size() != n) throw Fail("line " + std::to_string(ln) + ": wrong number of arguments to " + kw);
      };
      if (kw == "DEFINE") {
        need(3);
        defines[t[1].text] = Number(t[2], ln);
      } else if (kw == "LANGUAGE") {
        if (t.size() != 2 && t.size() != 3) need(3);
        uint32_t p = Number(t[1], ln), s = t.size() > 2 ? Number(t[2], ln) : 0;
        lang = (uint16_t)((s << 10) | (p & 0x3FF));
      } else if (kw == "STRINGTABLE") {
        need(1);
        for (;;) {
          if (li >= lines.size()) throw Fail("missing END of STRINGTABLE");
          int sl = (int)li + 1;
          std::vector<Token> s = Tokenize(lines[li++], sl);
          if (s.empty()) continue;
          if (Upper(s[0].text) == "END" && !s[0].quoted) break;
          if (s.size() != 2 || !s[1].quoted) throw Fail("line " + std::to_string(sl) + ": id \"text\" expected");
          uint32_t id = Number(s[0], sl);
          if (id > 0xFFFF) throw Fail("line " + std::to_string(sl) + ": string id out of range");
          std::u16string w = Utf16(s[1].text);
          if (w.size() > 0xFFFF) throw Fail("line " + std::to_string(sl) + ": string too long");
          if (!strs[lang].emplace((uint16_t)id, w).second)
            throw Fail("line " + std::to_string(sl) + ": string " + std::to_string(id) + " given twice");
        }
      } else if (kw == "DIALOG" || kw == "DIALOGEX") {
        Dialog(t, kw == "DIALOGEX", lines, li, ln);
      } else if (kw == "MENU") {
        need(2);
        Id name = IdOf(t[1], ln);
        std::vector<MenuItem> items = MenuBody(lines, li);
        Bytes b;
        Put16(b, 0);
        Put16(b, 0);
        PutMenu(b, items);
        Add(Num(4), name, std::move(b));
      } else if (kw == "BITMAP") {
        need(3);
        Add(Num(2), IdOf(t[1], ln), Bitmap(FilePath(t[2].text)));
      } else if (kw == "ICON" || kw == "CURSOR") {
        need(3);
        IconOrCursor(IdOf(t[1], ln), FilePath(t[2].text), kw == "CURSOR");
      } else if (kw == "RCDATA") {
        if (t.size() < 3) need(3);
        Id name = IdOf(t[1], ln);
        Add(Num(10), name, DataSource(t, 2, lines, li, ln));
      } else if (kw == "ACCELERATORS") {
        need(2);
        Id name = IdOf(t[1], ln);
        Add(Num(9), name, Accelerators(lines, li));
      } else if (kw == "TOOLBAR") {
        need(4);
        Id name = IdOf(t[1], ln);
        uint32_t w = Number(t[2], ln), h = Number(t[3], ln);
        if (w > 0xFFFF || h > 0xFFFF) throw Fail("line " + std::to_string(ln) + ": button size out of range");
        std::vector<uint16_t> ids;
        for (;;) {
          if (li >= lines.size()) throw Fail("missing END of TOOLBAR");
          int bl = (int)li + 1;
          std::vector<Token> b = Tokenize(lines[li++], bl);
          if (b.empty()) continue;
          std::string bk = Upper(b[0].text);
          if (bk == "END") break;
          if (bk == "SEPARATOR" && b.size() == 1) {
            ids.push_back(0);
          } else if (bk == "BUTTON" && b.size() == 2) {
            uint32_t id = Number(b[1], bl);
            if (id == 0 || id > 0xFFFF) throw Fail("line " + std::to_string(bl) + ": button id out of range");
            ids.push_back((uint16_t)id);
          } else {
            throw Fail("line " + std::to_string(bl) + ": BUTTON id or SEPARATOR expected");
          }
        }
        Bytes bytes;
        Put16(bytes, 1);
        Put16(bytes, (uint16_t)w);
        Put16(bytes, (uint16_t)h);
        Put16(bytes, (uint16_t)ids.size());
        for (uint16_t id : ids) Put16(bytes, id);
        Add(Num(241), name, std::move(bytes));
      } else if (kw == "RESOURCE") {
        if (t.size() < 4) need(4);
        Id type = IdOf(t[1], ln), name = IdOf(t[2], ln);
        Add(type, name, DataSource(t, 3, lines, li, ln));
      } else {
        throw Fail("line " + std::to_string(ln) + ": unknown statement " + t[0].text);
      }
    }
    // String blocks: block b holds ids 16 (b - 1) to 16 (b - 1) + 15.
    for (auto &[l, table] : strs) {
      std::map<uint16_t, std::map<int, std::u16string>> blocks;
      for (auto &[id, s] : table) blocks[(uint16_t)((id >> 4) + 1)][id & 15] = s;
      for (auto &[block, entries] : blocks) {
        Bytes b;
        for (int k = 0; k < 16; k++) {
          auto it = entries.find(k);
          if (it == entries.end()) {
            Put16(b, 0);
            continue;
          }
          Put16(b, (uint32_t)it->second.size());
          for (char16_t c : it->second) Put16(b, c);
        }
        resources.push_back({Num(6), Num(block), l, std::move(b)});
      }
    }
    // The same type, name and language twice is an error.
    for (size_t i = 0; i < resources.size(); i++)
      for (size_t j = i + 1; j < resources.size(); j++) {
        const Resource &a = resources[i], &b = resources[j];
        auto same = [](const Id &x, const Id &y) { return x.isName == y.isName && x.num == y.num && x.name == y.name; };
        if (same(a.type, b.type) && same(a.name, b.name) && a.lang == b.lang)
          throw Fail("resource " + (a.name.isName ? a.name.name : std::to_string(a.name.num)) + " given twice");
      }
  }
};

std::string CString(const std::string &s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if ((unsigned char)c < 0x20 || (unsigned char)c >= 0x7F) {
      char buf[8];
      snprintf(buf, sizeof buf, "\\%03o", (unsigned char)c);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

void WriteOut(const std::string &path, const std::string &text) {
  std::string tmp = path + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary);
    f << text;
    if (!f) throw Fail("cannot write " + path);
  }
  if (rename(tmp.c_str(), path.c_str()) != 0) throw Fail("cannot write " + path);
}

std::string Generate(const Compiler &c, const std::string &source) {
  std::ostringstream o;
  o << "// Generated by lvrescomp from " << source << ". Do not edit.\n";
  o << "#include <win/resdata.h>\n\nnamespace {\n\n";
  for (size_t i = 0; i < c.resources.size(); i++) {
    const Bytes &d = c.resources[i].data;
    // A string literal, not a list of numbers: the compiler reads a large bitmap given as
    // text many times faster and in a fraction of the memory. The array has room for the
    // literal's closing NUL; the table gives the data's own size.
    o << "alignas(8) const unsigned char lv_res_" << i << "[" << d.size() + 1 << "] =";
    for (size_t k = 0; k < d.size(); k++) {
      if (k % 64 == 0) o << (k ? "\"\n  \"" : "\n  \"");
      unsigned char b = d[k];
      if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\' && b != '?') {
        o << (char)b;
      } else {
        // always three octal digits, so a following digit never joins the escape
        char esc[8];
        snprintf(esc, sizeof esc, "\\%03o", b);
        o << esc;
      }
    }
    o << (d.empty() ? " \"\";\n" : "\";\n");
  }
  o << "\nconst LvResEntry lv_res_entries[] = {\n";
  for (size_t i = 0; i < c.resources.size(); i++) {
    const auto &r = c.resources[i];
    o << "    {" << (r.type.isName ? CString(r.type.name) : "nullptr") << ", " << r.type.num << ", "
      << (r.name.isName ? CString(r.name.name) : "nullptr") << ", " << r.name.num << ", " << r.lang << ", lv_res_"
      << i << ", " << r.data.size() << "},\n";
  }
  if (c.resources.empty()) o << "    {nullptr, 0, nullptr, 0, 0, nullptr, 0},\n";
  o << "};\n\nconst LvResTable lv_res_table = {LV_RES_TABLE_VERSION, " << c.resources.size()
    << ", lv_res_entries};\n\n";
  o << "struct LvResRegistration {\n"
       "  LvResRegistration() { LvRegisterResources(&lv_res_table); }\n"
       "  ~LvResRegistration() { LvUnregisterResources(&lv_res_table); }\n"
       "} lv_res_registration;\n\n}  // namespace\n";
  return o.str();
}

// Module-definition file: "LIBRARY name", "EXPORTS", then lines
// "Name[=Internal] @N [NONAME] [DATA] [PRIVATE]"; ';' starts a comment.
std::string Exports(const std::string &defPath) {
  Bytes raw = ReadFile(defPath);
  std::istringstream in(std::string(raw.begin(), raw.end()));
  struct Exp {
    std::string name, internal;
    unsigned ordinal;
    bool noname, data;
  };
  std::vector<Exp> exps;
  bool inExports = false;
  int ln = 0;
  for (std::string line; std::getline(in, line);) {
    ln++;
    if (size_t sc = line.find(';'); sc != std::string::npos) line.resize(sc);
    std::istringstream ls(line);
    std::vector<std::string> w;
    for (std::string x; ls >> x;) w.push_back(x);
    if (w.empty()) continue;
    std::string kw = Upper(w[0]);
    if (kw == "EXPORTS") {
      inExports = true;
      continue;
    }
    if (kw == "LIBRARY" || kw == "NAME" || kw == "DESCRIPTION" || kw == "VERSION" || kw == "HEAPSIZE" ||
        kw == "STACKSIZE" || kw == "SECTIONS") {
      inExports = false;
      continue;
    }
    if (!inExports) throw Fail(defPath + ":" + std::to_string(ln) + ": export outside EXPORTS");
    Exp e{};
    std::string word = w[0];
    size_t k = 1;
    // "Name @N" or "Name @ N" or "Name@N"
    std::string ordText;
    if (size_t at = word.find('@'); at != std::string::npos) {
      ordText = word.substr(at + 1);
      word.resize(at);
    } else if (k < w.size() && w[k][0] == '@') {
      ordText = w[k++].substr(1);
      if (ordText.empty() && k < w.size()) ordText = w[k++];
    }
    if (size_t eq = word.find('='); eq != std::string::npos) {
      e.name = word.substr(0, eq);
      e.internal = word.substr(eq + 1);
    } else {
      e.name = e.internal = word;
    }
    if (ordText.empty()) throw Fail(defPath + ":" + std::to_string(ln) + ": ordinal expected");
    char *end = nullptr;
    unsigned long ord = strtoul(ordText.c_str(), &end, 10);
    if (*end || ord == 0 || ord > 0xFFFF) throw Fail(defPath + ":" + std::to_string(ln) + ": bad ordinal");
    e.ordinal = (unsigned)ord;
    for (; k < w.size(); k++) {
      std::string f = Upper(w[k]);
      if (f == "NONAME") e.noname = true;
      else if (f == "DATA") e.data = true;
      else if (f != "PRIVATE" && f != "CONSTANT")
        throw Fail(defPath + ":" + std::to_string(ln) + ": unknown option " + w[k]);
    }
    for (const Exp &o : exps)
      if (o.ordinal == e.ordinal || o.name == e.name)
        throw Fail(defPath + ":" + std::to_string(ln) + ": export given twice");
    exps.push_back(e);
  }
  std::ostringstream o;
  o << "// Generated by lvrescomp from " << defPath << ". Do not edit.\n";
  o << "#include <win/resdata.h>\n\n";
  o << "// Only the addresses are taken: the types here need not match the definitions.\n";
  o << "extern \"C\" {\n";
  std::map<std::string, bool> declared;
  for (const Exp &e : exps) {
    if (declared[e.internal]) continue;
    declared[e.internal] = true;
    if (e.data) o << "extern char " << e.internal << ";\n";
    else o << "void " << e.internal << "();\n";
  }
  o << "LVEXPORT const LvExportTable *" << "LvModuleExportTable" << "();\n}\n\n";
  o << "namespace {\nconst LvExportEntry lv_exports[] = {\n";
  for (const Exp &e : exps)
    o << "    {" << e.ordinal << ", " << (e.noname ? "nullptr" : CString(e.name)) << ", (void *)&" << e.internal
      << "},\n";
  if (exps.empty()) o << "    {0, nullptr, nullptr},\n";
  o << "};\n}  // namespace\n\n";
  // The table itself stays inside the module and a function gives its address: every
  // library bound by ordinal has one, and a global of one name in several libraries of
  // a process would be one object defined many times.
  o << "namespace {\nconst LvExportTable lv_table = {LV_EXPORT_TABLE_VERSION, " << exps.size()
    << ", lv_exports};\n}  // namespace\n\n";
  o << "const LvExportTable *" << "LvModuleExportTable" << "() { return &lv_table; }\n";
  return o.str();
}

std::string DepEscape(const std::string &p) {
  std::string o;
  for (char c : p) {
    if (c == ' ' || c == '#') o += '\\';
    if (c == '$') o += '$';
    o += c;
  }
  return o;
}

int Usage() {
  fprintf(stderr,
          "usage: lvrescomp [--depfile out.d] in.rc out.cpp\n"
          "       lvrescomp --exports in.def out.cpp\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 3 && args[0] == "--exports") {
      WriteOut(args[2], Exports(args[1]));
      return 0;
    }
    std::string depfile;
    if (args.size() == 4 && args[0] == "--depfile") {
      depfile = args[1];
      args.erase(args.begin(), args.begin() + 2);
    }
    if (args.size() != 2) return Usage();
    Compiler c;
    c.Compile(args[0]);
    WriteOut(args[1], Generate(c, args[0]));
    if (!depfile.empty()) {
      std::string d = DepEscape(args[1]) + ": " + DepEscape(args[0]);
      for (const std::string &p : c.deps) d += " \\\n  " + DepEscape(p);
      WriteOut(depfile, d + "\n");
    }
    return 0;
  } catch (const std::exception &e) {
    fprintf(stderr, "lvrescomp: %s\n", e.what());
    return 1;
  }
}
