// The tutorial player's lesson reader: words, names, coordinates and the command states.
#include <tutorlesson.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace Tutor {

namespace {

// A fixed ASCII set: unlike isspace it does not depend on the locale and takes negative char
// values.
bool TlIsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
bool TlIsDigit(char c) { return c >= '0' && c <= '9'; }

// atoi's reading (leading white space, a sign, digits), saturating instead of overflowing.
long long TlDecimal(const std::string &s, size_t from = 0, size_t to = std::string::npos) {
  // The default end, npos, becomes the length of the string here, so the loops below need only one
  // bound.
  to = std::min(to, s.size());
  size_t i = from;
  while (i < to && TlIsSpace(s[i])) ++i;
  bool neg = false;
  // The sign is stepped over even if no digit follows; such a text, like an empty one, reads as 0.
  if (i < to && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
  long long v = 0;
  // The cap of 2^40 lies far above the 32-bit range, yet ten times it still fits in 64 bits.
  // However many digits follow, the value stays at the cap, and the callers then clamp it to 32
  // bits.
  for (; i < to && TlIsDigit(s[i]); ++i) v = std::min<long long>(v * 10 + (s[i] - '0'), 1LL << 40);
  return neg ? -v : v;
}

int TlInt(const std::string &s) {
  return static_cast<int>(std::clamp<long long>(TlDecimal(s), INT_MIN, INT_MAX));
}

// "X@Y" -> (X, Y) limited to the 32-bit range; false without the at sign.
bool TlPair(const std::string &word, long long *x, long long *y) {
  // The first "@" divides the word. Either side may be empty and then counts as 0, so "@" alone is
  // a valid pair 0,0.
  size_t at = word.find('@');
  if (at == std::string::npos) return false;
  *x = std::clamp<long long>(TlDecimal(word, 0, at), INT_MIN, INT_MAX);
  *y = std::clamp<long long>(TlDecimal(word, at + 1), INT_MIN, INT_MAX);
  return true;
}

LONG TlLong(long long v) { return static_cast<LONG>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

std::string TlLower(std::string s) {
  for (char &c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Command states: the command that takes the next word.
enum { TS_NONE, TS_TEXT, TS_MENU, TS_CLICK, TS_CLICKTOOLCTL, TS_SETCHECK, TS_SETTOOLCHECK,
       TS_COMBO, TS_EDIT, TS_SETVALUE, TS_TOOLBAR, TS_WAIT };

}  // namespace

// Cuts the first word off the front of text. The return value, not the word, tells whether there
// was one, because "" in quotes is a real but empty word. The white space that ends a word stays
// in text and is skipped by the next call.
bool TakeLessonWord(std::string &text, std::string &word) {
  size_t i = 0;
  while (i < text.size() && TlIsSpace(text[i])) ++i;
  if (i == text.size()) {
    text.clear();
    word.clear();
    return false;
  }
  size_t end;
  if (text[i] == '"') {
    // Without a closing quote the word runs to the end of the text. After a closing quote the next
    // word may follow at once: "a"b gives a, then b.
    size_t close = text.find('"', i + 1);
    word = text.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
    end = close == std::string::npos ? text.size() : close + 1;
  } else {
    // A tab is not in this set, so it ends no word, although the skipping above passes over
    // leading tabs.
    end = text.find_first_of(" \r\n", i);
    if (end == std::string::npos) end = text.size();
    word = text.substr(i, end - i);
  }
  text.erase(0, end);
  return true;
}

bool IsLessonFileName(const std::string &file, std::string *lesson) {
  // Only the last three letters count, not the dot, so "odd lvt" passes too.
  if (file.size() < 3 || TlLower(file.substr(file.size() - 3)) != "lvt") return false;
  if (lesson) {
    // Cuts at the last dot: "a.b.lvt" gives "a.b". A name without a dot is passed on whole.
    size_t dot = file.rfind('.');
    *lesson = dot == std::string::npos ? file : file.substr(0, dot);
  }
  return true;
}

std::vector<std::string> ListLessons(const std::string &folder) {
  std::vector<std::string> out;
  // With an error code a missing or unreadable folder gives an empty list instead of an exception.
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::string lesson;
    // An error on a single entry only leaves that entry out, since the increment sets ec anew
    // before the loop tests it.
    if (it->is_regular_file(ec) && IsLessonFileName(it->path().filename().string(), &lesson))
      out.push_back(lesson);
  }
  // A directory is read in no particular order. The sort is by bytes, so capitals come before
  // small letters.
  std::sort(out.begin(), out.end());
  return out;
}

bool ReadLesson(const std::string &folder, const std::string &name, std::string *text) {
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  std::string file = path + name + ".lvt";
  std::error_code ec;
  // The plain ".lvt" name is tried first; the folder is searched only if it does not exist.
  if (!std::filesystem::exists(file, ec)) {
    // the extension in any case, as the listing takes it
    std::filesystem::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      std::string f = it->path().filename().string();
      // The name must match exactly and only the ending may differ in case: for "Layers",
      // "Layers.LVT" has 6 + 4 characters. If nothing matches, file keeps the name that does not
      // exist and the open below fails.
      if (f.size() == name.size() + 4 && f.compare(0, name.size(), name) == 0 && f[name.size()] == '.' &&
          TlLower(f.substr(name.size() + 1)) == "lvt") {
        file = it->path().string();
        break;
      }
    }
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  // Read into a local string first, so *text changes only when the whole read succeeded. Binary
  // mode keeps CR LF as it stands.
  std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  *text = std::move(whole);
  return true;
}

// Built on the first call and kept until the program ends, so the reference stays valid. The keys
// are case-sensitive.
const std::map<std::string, uint32_t> &ControlNames() {
  static const std::map<std::string, uint32_t> names = {
      {"IDOK", 1},
      {"IDYES", 6},
      {"IDCANCEL", 2},
      {"IDNO", 7},
      {"edt1", 0x480},
      {"IDAPPLY", 0x30000069},
      {"IDPREVIEW", 0x200003e8},
      {"IDCLOSE", 0x20000067},
      {"IDHELP", 0x20000068},
      {"IDTIP", 0x20000065},
      {"IDAREATYPE", 0x20000064},
      {"IDMEASURETYPE", 0x30000065},
      {"IDMEASUREAUTO", 0x70000065},
      {"IDMEASUREMANUAL", 0x70000066},
  };
  return names;
}

bool ControlNumber(const std::string &word, const std::map<std::string, uint32_t> &names, uint32_t *n) {
  // A leading digit settles that the word is a number, and whatever follows the digits is ignored:
  // "12abc" is 12. The value is capped at each digit, so it cannot wrap round to some other
  // control's number.
  if (!word.empty() && TlIsDigit(word[0])) {
    uint64_t v = 0;
    for (size_t i = 0; i < word.size() && TlIsDigit(word[i]); ++i)
      v = std::min<uint64_t>(v * 10 + static_cast<uint64_t>(word[i] - '0'), 0xFFFFFFFFu);
    *n = static_cast<uint32_t>(v);
    return true;
  }
  auto it = names.find(word);
  // *n is left alone when the name is unknown.
  if (it == names.end()) return false;
  *n = it->second;
  return true;
}

POINT ImageWordPoint(const std::string &word, int w, int h) {
  long long x, y;
  if (!TlPair(word, &x, &y)) return POINT{0, 0};
  // Thousandths of the size, cut toward zero: 333 of 100 gives 33, and -100 of 640 gives -64. The
  // product is made in 64 bits, where two 32-bit factors fit.
  return POINT{TlLong(x * w / 1000), TlLong(y * h / 1000)};
}

POINT WindowWordPoint(const std::string &word, int w, int h) {
  long long x, y;
  if (!TlPair(word, &x, &y)) return POINT{0, 0};
  // Scales by 1000/1024 first and rounds to a whole number, then takes thousandths of the size and
  // rounds again. For 500 and a width of 640: 500512 / 1024 = 488, then 312820 / 1000 = 312.
  // Joining both steps into one division could shift results by a pixel.
  long long xs = (x * 1000 + 512) / 1024, ys = (y * 1000 + 512) / 1024;
  return POINT{TlLong((xs * w + 500) / 1000), TlLong((ys * h + 500) / 1000)};
}

std::string ExplanationText(const std::string &word) {
  std::string out;
  out.reserve(word.size());
  for (size_t i = 0; i < word.size(); ++i) {
    // The length test keeps a backslash at the very end from looking past the text; it is copied
    // like any other character.
    if (word[i] == '\\' && i + 1 < word.size() && word[i + 1] == 'n') {
      out += "\r\n";
      // Skips the n, which would otherwise be copied after the line break.
      ++i;
    } else {
      out += word[i];
    }
  }
  return out;
}

std::string EditText(const std::string &word, const std::string &programFolder) {
  if (word.empty() || word[0] != '#') return word;
  std::string path = word.substr(1);
  if (!path.empty() && path[0] == '/') return path;
  std::string folder = programFolder;
  // Adds the slash only where it is missing. An empty program folder gets none, so the path stays
  // relative instead of starting at the root.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + path;
}

bool ScreenGridSearch(const RECT &screen, const std::function<bool(int x, int y)> &accept, POINT *found) {
  // Rows from top to bottom, each from left to right, and the first accepted point ends the
  // search. Right and bottom are not tried themselves. The counters are 64 bits wide so that
  // adding 10 near INT_MAX cannot overflow.
  for (long long y = screen.top; y < screen.bottom; y += 10)
    for (long long x = screen.left; x < screen.right; x += 10)
      if (accept(static_cast<int>(x), static_cast<int>(y))) {
        if (found) *found = POINT{static_cast<LONG>(x), static_cast<LONG>(y)};
        return true;
      }
  return false;
}

POINT ClampToScreen(POINT p, const RECT &screen) {
  // The lower limit is 0, not the left or top of the rectangle, and right and bottom themselves
  // are allowed. The max keeps the upper limit from falling below 0, which std::clamp does not
  // permit.
  return POINT{std::clamp<LONG>(p.x, 0, std::max<LONG>(0, screen.right)),
               std::clamp<LONG>(p.y, 0, std::max<LONG>(0, screen.bottom))};
}

// Moves each axis by at most 10 on its own, so the path is diagonal until the shorter axis
// arrives. A rest below 10 is taken whole: from 20 to 25 is one step, and repeated calls reach the
// target exactly.
POINT GlideStep(POINT cur, POINT target) {
  auto axis = [](LONG c, LONG t) -> LONG {
    long long d = static_cast<long long>(t) - c;
    return static_cast<LONG>(c + std::clamp<long long>(d, -10, 10));
  };
  return POINT{axis(cur.x, target.x), axis(cur.y, target.y)};
}

LessonPlayer::LessonPlayer(const std::map<std::string, uint32_t> &names) : names_(names) {}

// Drops a half-read command and its menu positions along with the old text, so the first word of
// the new lesson is read as a command.
void LessonPlayer::Load(std::string text) {
  text_ = std::move(text);
  state_ = TS_NONE;
  path_.clear();
}

// Gives an empty word at the end of the text. Numbers made from it become 0 and control names are
// not found, so a command cut short needs no check of its own.
std::string LessonPlayer::Next() {
  std::string w;
  TakeLessonWord(text_, w);
  return w;
}

// Plays one word, plus any further arguments that its command takes through Next. A command still
// waiting for its word when the text ends is dropped: "click" or "menu 1 2" alone produce no
// action.
bool LessonPlayer::Step(std::vector<TutorAction> &out) {
  std::string word;
  if (!TakeLessonWord(text_, word)) return false;
  if (state_ == TS_NONE)
    PlayCommand(word, out);
  else
    PlayArgument(word, out);
  return true;
}

void LessonPlayer::PlayArgument(const std::string &word, std::vector<TutorAction> &out) {
  int state = state_;
  // Cleared before the switch, so a command takes a single word unless its case sets the state
  // again, as the menu does.
  state_ = TS_NONE;
  uint32_t n = 0;
  switch (state) {
    case TS_TEXT:
      out.push_back({TA_TEXT, 0, 0, 0, ExplanationText(word), {}, {}});
      return;
    case TS_MENU:
      if (!word.empty() && TlIsDigit(word[0])) {
        path_.push_back(TlInt(word));
        state_ = TS_MENU;
        return;
      }
      // The first word that is not a number closes the menu. In "menu 0 12 home" the path 0, 12
      // goes out first and then home plays as a command, so the word is not lost. With no
      // positions there is no menu action.
      if (!path_.empty()) out.push_back({TA_MENU, 0, 0, 0, {}, {}, std::move(path_)});
      // A moved-from vector has no promised content, so it is emptied before the next menu
      // collects into it.
      path_.clear();
      PlayCommand(word, out);
      return;
    case TS_CLICK:
    case TS_CLICKTOOLCTL:
    case TS_SETCHECK:
    case TS_SETTOOLCHECK: {
      // Indexed by the distance from TS_CLICK, so these four states must stay next to each other
      // and in the order of this table.
      static const TutorActionKind kinds[] = {TA_CLICK, TA_CLICKTOOLCTL, TA_SETCHECK, TA_SETTOOLCHECK};
      if (ControlNumber(word, names_, &n)) out.push_back({kinds[state - TS_CLICK], n, 0, 0, {}, {}, {}});
      return;
    }
    case TS_COMBO: {
      // The index is taken before the control is looked up. Otherwise an unknown name would leave
      // it in the text, to be played as a command.
      int index = TlInt(Next());
      if (ControlNumber(word, names_, &n)) out.push_back({TA_COMBO, n, index, 0, {}, {}, {}});
      return;
    }
    case TS_EDIT: {
      // Taken before the lookup for the same reason. The text goes out as written, with a leading
      // "#" still in place for EditText to resolve.
      std::string text = Next();
      if (ControlNumber(word, names_, &n)) out.push_back({TA_EDIT, n, 0, 0, std::move(text), {}, {}});
      return;
    }
    case TS_SETVALUE: {
      std::string text = Next();
      out.push_back({TA_SETVALUE, 0, TlInt(word), 0, std::move(text), {}, {}});
      return;
    }
    // The word is consumed without an action, so it is not mistaken for a command.
    case TS_TOOLBAR:
      return;
    case TS_WAIT:
      // Anything but a number is dropped together with its wait.
      if (!word.empty() && TlIsDigit(word[0])) out.push_back({TA_WAIT, 0, TlInt(word), 0, {}, {}, {}});
      return;
  }
}

void LessonPlayer::PlayCommand(const std::string &raw, std::vector<TutorAction> &out) {
  static const std::map<std::string, int> takers = {
      {"text", TS_TEXT},         {"menu", TS_MENU},       {"click", TS_CLICK},
      {"clicktoolctl", TS_CLICKTOOLCTL}, {"setcheck", TS_SETCHECK}, {"settoolcheck", TS_SETTOOLCHECK},
      {"combo", TS_COMBO},       {"edit", TS_EDIT},       {"setvalue", TS_SETVALUE},
      {"toolbar", TS_TOOLBAR},   {"wait", TS_WAIT}};
  static const std::map<std::string, int> targets = {
      {"mainwnd", 0}, {"imagewnd", 1}, {"toolwnd", 2}, {"prevwnd", 3}, {"layerwnd", 4}, {"brushwnd", 5}};
  // Commands match in any case, and an unknown one is reported in small letters: "Bogus" goes out
  // as "bogus".
  std::string word = TlLower(raw);
  if (auto t = takers.find(word); t != takers.end()) {
    // Nothing goes out yet; the next Step hands its word to PlayArgument under this state.
    state_ = t->second;
    return;
  }
  if (auto t = targets.find(word); t != targets.end()) {
    out.push_back({TA_TARGET, static_cast<uint32_t>(t->second), 0, 0, {}, {}, {}});
    return;
  }
  if (word == "position") {
    // Two statements, because each Next moves the text on: the position must be read before the
    // size.
    std::string pos = Next();
    std::string size = Next();
    out.push_back({TA_POSITION, 0, 0, 0, std::move(pos), std::move(size), {}});
  } else if (word == "minimize" || word == "maximize" || word == "restore") {
    out.push_back({word == "minimize" ? TA_MINIMIZE : word == "maximize" ? TA_MAXIMIZE : TA_RESTORE,
                   0, 0, 0, {}, {}, {}});
  } else if (word == "activatetool" || word == "activateimage") {
    std::string title = Next();
    int number = TlInt(Next());
    out.push_back({word == "activatetool" ? TA_ACTIVATETOOL : TA_ACTIVATEIMAGE, 0, number, 0,
                   std::move(title), {}, {}});
  } else if (word == "home") {
    out.push_back({TA_HOME, 0, 0, 0, {}, {}, {}});
  } else if (word == "buttondown" || word == "mousemoveto") {
    out.push_back({word == "buttondown" ? TA_BUTTONDOWN : TA_MOUSEMOVETO, 0, 0, 0, Next(), {}, {}});
  } else if (word == "buttonup") {
    out.push_back({TA_BUTTONUP, 0, 0, 0, {}, {}, {}});
  } else if (word == "tooltip") {
    std::string text = Next();
    int ms = TlInt(Next());
    out.push_back({TA_TOOLTIP, 0, ms, 0, std::move(text), {}, {}});
  } else if (word == "delay") {
    // A negative or missing delay becomes 0.
    out.push_back({TA_DELAY, 0, std::max(0, TlInt(Next())), 0, {}, {}, {}});
  } else if (word == "setclicktoolctl" || word == "setshowtoolctl") {
    out.push_back({TA_CLICKTOOLCTL_MODE, word == "setclicktoolctl" ? 1u : 0u, 0, 0, {}, {}, {}});
  } else if (word == "setedge") {
    // The type is held to 0 to 4 and the value to 0 or more, so "setedge 9 -4" gives 4 and 0. The
    // two reads must keep this order.
    int type = std::clamp(TlInt(Next()), 0, 4);
    int value = std::max(0, TlInt(Next()));
    out.push_back({TA_SETEDGE, 0, type, value, {}, {}, {}});
  } else {
    // The state stays TS_NONE, so the word after an unknown command is tried as a command itself.
    out.push_back({TA_UNKNOWN, 0, 0, 0, word, {}, {}});
  }
}

}  // namespace Tutor
