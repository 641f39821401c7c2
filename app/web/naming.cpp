// Naming schemes: slice names and the file names of a page's images, the settings file the
// web output reads and the clock of the date elements.
#include <win/afxwin.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "webslices.h"

namespace {

// An empty string means that no path was set, so WebSettingsPath moves on to the application's
// profile.
std::string g_webSettings;
time_t (*g_namingClock)() = nullptr;

bool IsNameSeparator(char c) { return c == '_' || c == '-' || c == ' '; }

// The element codes of a scheme from the settings.
int SchemeCode(LPCSTR key, int def) {
  // Read afresh for every element, so a changed settings file takes effect with the next name; a
  // missing key gives def.
  return int(GetPrivateProfileIntA("save_for_web", key, def, WebSettingsPath()));
}

}  // namespace

// The pointer may lead into g_webSettings, so it must not be kept across a call of
// SetWebSettingsPath.
LPCSTR WebSettingsPath() {
  if (!g_webSettings.empty()) return g_webSettings.c_str();
  if (CWinApp *app = AfxGetApp())
    if (app->m_pszProfileName && *app->m_pszProfileName) return app->m_pszProfileName;
  return "lvex50.INI";
}

void SetWebSettingsPath(LPCSTR path) { g_webSettings = path ? path : ""; }

void SetWebNamingClock(time_t (*clock)()) { g_namingClock = clock; }

CString WebDocumentName(LPCSTR title) {
  // A title may come as the image's path: only its file name counts, cut before its last dot.
  CString t(title);
  // ReverseFind gives -1 for a separator that is absent, so the larger result is the last
  // separator of either kind. The folder goes first so that a dot in a folder name is not taken
  // for the extension's: "/a.b/photo" stays "photo", and "/a/photo.v2.png" gives "photo.v2".
  int slash = std::max(t.ReverseFind('/'), t.ReverseFind('\\'));
  if (slash >= 0) t = t.Mid(slash + 1);
  int dot = t.ReverseFind('.');
  return dot >= 0 ? t.Left(dot) : t;
}

CString SliceNumberLetters(int number) {
  // Base-26 digits, the least significant first; A is 0.
  unsigned n = number < 0 ? 0u : unsigned(number);
  CString s;
  // The test comes last so that 0 still gives one letter, "A". 28 gives "CB": 28 % 26 = 2 is C,
  // then 28 / 26 = 1 is B.
  do {
    s += char('A' + n % 26);
    n /= 26;
  } while (n);
  return s;
}

// The name built so far is also an input: its last character decides whether a separator is added.
// The elements must therefore be appended in scheme order to the same string. A code without a
// case, NAME_NONE included, adds nothing.
void AppendNamePart(CString &name, int code, LPCSTR docName, LPCSTR sliceName, int number, BOOL fileScheme) {
  char buf[64];
  if (code == NAME_SLICE) {
    if (fileScheme)
      name += sliceName;
    else
      name += (sliceName && *sliceName) ? sliceName : "slice";
    return;
  }
  char last = name.IsEmpty() ? 0 : name[name.GetLength() - 1];
  bool afterSep = last && IsNameSeparator(last);
  time_t now = 0;
  struct tm t = {};
  if (code >= NAME_DDMMYYYY && code <= NAME_YYYYMMDD) {
    now = g_namingClock ? g_namingClock() : time(nullptr);
    gmtime_r(&now, &t);
  }
  // tm counts months from 0 and years from 1900. 5 March 2024 becomes "05032024" for NAME_DDMMYYYY
  // and "20240305" for NAME_YYYYMMDD. For codes that are not dates these values are not used.
  unsigned day = unsigned(t.tm_mday), month = unsigned(t.tm_mon + 1), year = unsigned(t.tm_year + 1900);
  switch (code) {
    case NAME_DOC:
      name += docName;
      break;
    case NAME_NUMBER:
      snprintf(buf, sizeof buf, "%i", number);
      name += buf;
      break;
    case NAME_NUMBER2:
      // Pads to two digits only up to 9: 7 gives "07", 12 gives "12".
      snprintf(buf, sizeof buf, number <= 9 ? "%.2i" : "%i", number);
      name += buf;
      break;
    case NAME_LOWER:
    case NAME_UPPER: {
      CString l = SliceNumberLetters(number);
      if (code == NAME_LOWER) l.MakeLower();
      name += l;
      break;
    }
    case NAME_DDMMYYYY:
      snprintf(buf, sizeof buf, "%.2u%.2u%u", day, month, year);
      name += buf;
      break;
    case NAME_DDMMYY:
      snprintf(buf, sizeof buf, "%.2u%.2u%.2u", day, month, year % 100);
      name += buf;
      break;
    case NAME_DDMM:
      snprintf(buf, sizeof buf, "%.2u%.2u", day, month);
      name += buf;
      break;
    case NAME_MMDDYY:
      snprintf(buf, sizeof buf, "%.2u%.2u%.2u", month, day, year % 100);
      name += buf;
      break;
    case NAME_MMDD:
      snprintf(buf, sizeof buf, "%.2u%.2u", month, day);
      name += buf;
      break;
    case NAME_YYYYMMDD:
      snprintf(buf, sizeof buf, "%u%.2u%.2u", year, month, day);
      name += buf;
      break;
    case NAME_UNDERSCORE:
      // Unlike the hyphen and the space below, an underscore may open the name; the default file
      // scheme, which starts with one, depends on this.
      if (!afterSep) name += '_';
      break;
    case NAME_HYPHEN:
      if (last && !afterSep) name += '-';
      break;
    case NAME_SPACE:
      if (last && !afterSep) name += ' ';
      break;
    default:
      break;
  }
}

CString MakeSliceFileName(const CSlice *slice, LPCSTR docName) {
  CString sliceName = "MySlice";
  int number = 1;
  if (slice && slice->Data()) {
    sliceName = slice->Data()->name;
    number = slice->Data()->number;
  }
  CString name;
  // Used for keys the settings lack: with none set, slice number 3 gives "_03".
  static const int defaults[8] = {NAME_UNDERSCORE, NAME_NUMBER2, NAME_NONE, NAME_NONE,
                                  NAME_NONE,       NAME_NONE,    NAME_NONE, NAME_NONE};
  for (int i = 0; i < 8; ++i) {
    char key[24];
    snprintf(key, sizeof key, "fnaming%i", i + 1);
    AppendNamePart(name, SchemeCode(key, defaults[i]), docName, sliceName, number, TRUE);
  }
  return name;
}

CString CleanFileName(LPCSTR text) {
  std::string in = text ? text : "", out;
  // Read as unsigned so that UTF-8 bytes from 0x80 up are not taken for control characters by the
  // comparison with 0x20.
  for (unsigned char c : in) {
    if (c < 0x20 || c == 0x7F) continue;
    if (std::strchr("/\\:*?\"<>|", c)) continue;
    out += char(c);
  }
  // No ".." is left anywhere.
  size_t at;
  while ((at = out.find("..")) != std::string::npos) out.erase(at, 1);
  // A name no file system refuses for its length (200 bytes, whole UTF-8 characters).
  if (out.size() > 200) {
    // Steps back while the first byte cut off is a continuation byte. A three-byte character at
    // 199 to 201 is dropped whole, leaving 199 bytes.
    size_t cut = 200;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  // Nor a leading dot (a hidden file).
  out.erase(0, out.find_first_not_of('.') == std::string::npos ? out.size() : out.find_first_not_of('.'));
  return CString(out.c_str());
}

BOOL NameSlice(CSlice *slice, LPCSTR title) {
  if (!slice || !slice->Data()) return FALSE;
  CSliceData *d = slice->Data();
  // A name that is not automatic stays as it is, and this still counts as success.
  if (!(d->flags & FLAG_AUTO_NAME)) return TRUE;
  CString doc = title ? CString(title) : CString("MyDoc");
  d->name.Empty();  // an automatic name is written in place
  static const int defaults[6] = {NAME_DOC, NAME_UNDERSCORE, NAME_NUMBER2, NAME_NONE, NAME_NONE, NAME_NONE};
  for (int i = 0; i < 6; ++i) {
    char key[24];
    snprintf(key, sizeof key, "snaming%i", i + 1);
    // AppendNamePart works on a copy that is stored back after each element, so the next one sees
    // the separator just added. By default, title "Photo" and number 3 give "Photo_03".
    CString name = d->name;
    AppendNamePart(name, SchemeCode(key, defaults[i]), doc, "", d->number, FALSE);
    d->name = name;
  }
  return TRUE;
}

void RenameSlices(IWebDocument *doc, std::vector<CSlice *> *set, BOOL /*refresh: the slice palette is not here*/) {
  if (!doc || !set) return;
  CString base = WebDocumentName(doc->GetWebTitle());
  // NameSlice passes over null entries, so the set may hold them.
  for (size_t i = set->size(); i-- > 0;) NameSlice((*set)[i], base);
}

namespace {
void WebRenameHook(CLayersDocument *doc, std::vector<CSlice *> &set) {
  // A document that does not implement IWebDocument gives null here and its slices keep their
  // names.
  if (IWebDocument *w = dynamic_cast<IWebDocument *>(doc)) RenameSlices(w, &set, FALSE);
}
}  // namespace

void InstallSliceNaming() { SetSliceRenameHook(WebRenameHook); }
