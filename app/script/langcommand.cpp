// The command dictionary "LANG.ini", the command objects and the lookups by name.
#include <langcommand.h>

#include <hostapi.h>
#include <win/profilebatch.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <memory>
#include <string>

namespace {

constexpr DWORD kTextSize = 260;  // dictionary texts are cut to 259 bytes

// Handed to the tool library calls made here. GetToolCommands reads it once, while its list is
// being built, so SetLangHostSite has to run before the first lookup that reaches the tools.
LVSITE *g_site = nullptr;
// Does the actual work of ToolCommand::Execute; while it is null those commands return 0.
ToolCommandRunner g_runner = nullptr;

std::string Key(const char *base, int n) { return base + std::to_string(n); }

// The numbers of the "BUILTIN TOOLS" table in table order.
std::vector<int> MakeBuiltInToolNumbers() {
  // The numbering has gaps (11 is followed by 19, 38 by 99), so a position in this vector is not a
  // command number.
  std::vector<int> v;
  for (int n = 0; n <= 11; ++n) v.push_back(n);
  for (int n = 19; n <= 21; ++n) v.push_back(n);
  for (int n = 27; n <= 38; ++n) v.push_back(n);
  for (int n = 99; n <= 102; ++n) v.push_back(n);
  for (int n = 200; n <= 214; ++n) v.push_back(n);
  return v;
}

// The three built-in tables, made when the program starts.
struct BuiltInTables {
  // In these two vectors the position equals the command number, and the getters by number index
  // them directly; a gap or another order here would hand out wrong commands.
  std::vector<std::unique_ptr<BuiltInCommand>> select, system;
  std::vector<std::unique_ptr<ToolBICommand>> tools;
  BuiltInTables() {
    for (int n = 0; n <= 13; ++n) select.push_back(std::make_unique<BuiltInCommand>(LANG_SECTION_SELECT, n));
    for (int n = 0; n <= 14; ++n) system.push_back(std::make_unique<BuiltInCommand>(LANG_SECTION_SYSTEM, n));
    // The numbers come through a function with its own static, so they are ready even though this
    // constructor runs during static initialisation.
    for (int n : GetBuiltInToolNumbers()) tools.push_back(std::make_unique<ToolBICommand>(n));
  }
};

BuiltInTables &Tables() {
  // A local static is made on the first call, so code in another source file that asks for a
  // command during its own static initialisation still finds complete tables.
  static BuiltInTables tables;
  return tables;
}

// Built at load time, as the program's static tables are.
const BuiltInTables &g_tablesAtStart = Tables();

bool SameName(const char *a, const char *b) { return lstrcmpA(a, b) == 0; }

// The numbers below `number` that have a "COMMAND"n key in "TOOLS", ascending: a command
// without one has an empty name and is never made, so a huge "NUMBER" costs nothing.
std::vector<int> NamedToolNumbers(int number) {
  std::vector<char> keys(4096);
  for (;;) {
    // A null key asks for all key names of the section, each ended by a zero. A list that was cut
    // returns the buffer size less 2: 4094 for 4096 bytes fails the test below and the buffer
    // doubles, up to 64 MiB.
    DWORD n = GetPrivateProfileStringA(LANG_SECTION_TOOLS, nullptr, "", keys.data(), DWORD(keys.size()),
                                       GetLangIniPath());
    if (n + 2 < keys.size() || keys.size() >= (64u << 20)) break;
    keys.resize(keys.size() * 2);
  }
  // Two extra zeros make sure the walk below meets an empty name and stops, whatever the call left
  // at the end of the buffer.
  keys.push_back('\0');
  keys.push_back('\0');
  std::vector<int> numbers;
  for (const char *k = keys.data(); *k; k += strlen(k) + 1) {
    if (strncasecmp(k, "COMMAND", 7) != 0) continue;
    const char *d = k + 7;
    size_t len = strlen(d);
    // Only the spelling that Key() produces counts: "COMMAND7" passes, "COMMAND07" does not, since
    // the later read asks for "COMMAND7". Nine digits at most keep atoi within int.
    if (len == 0 || len > 9 || (d[0] == '0' && len > 1) || strspn(d, "0123456789") != len) continue;
    int n = atoi(d);
    if (n < number) numbers.push_back(n);
  }
  // Keys come in file order and may repeat; without unique a repeated key would give the same
  // command twice.
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}

void SortByName(LangCommandList &list) {
  // Stable, so commands with equal names keep their table order and a sorted list comes out the
  // same each time.
  std::stable_sort(list.begin(), list.end(),
                   [](LangCommand *a, LangCommand *b) { return lstrcmpA(a->GetName(), b->GetName()) < 0; });
}

}  // namespace

// ---- dictionary --------------------------------------------------------------------------

const char *GetLangIniPath() {
  static const std::string path = [] {
    std::vector<char> buf(4096);
    for (;;) {
      DWORD n = GetModuleFileNameA(nullptr, buf.data(), DWORD(buf.size()));
      // A path that was cut fills the buffer, so only a smaller count proves that it is whole. If
      // the call fails, n is 0 and the result is the bare "LANG.ini".
      if (n < buf.size() - 1 || buf.size() >= (1u << 20)) {
        buf.resize(std::min<size_t>(n, buf.size() - 1));
        break;
      }
      buf.resize(buf.size() * 2);
    }
    std::string file(buf.begin(), buf.end());
    size_t cut = file.find_last_of("\\/");
    return (cut == std::string::npos ? std::string() : file.substr(0, cut + 1)) + "LANG.ini";
  }();
  return path.c_str();
}

int ReadLangIniInt(const char *section, const char *key, int def) {
  return int(GetPrivateProfileIntA(section, key, def, GetLangIniPath()));
}

// A missing key and an empty value both give "", so callers test for an empty text and need no
// separate error.
std::string ReadLangIniString(const char *section, const char *key) {
  char buf[kTextSize] = {};
  GetPrivateProfileStringA(section, key, "", buf, kTextSize, GetLangIniPath());
  return buf;
}

// ---- command objects ---------------------------------------------------------------------

LangCommand::~LangCommand() = default;
int LangCommand::IsObsolete() { return 0; }
int LangCommand::IsAutomationDisabled() { return 0; }

INIFileCommand::INIFileCommand(const char *section, int number) : m_number(number) {
  m_name = ReadLangIniString(section, Key("COMMAND", number).c_str());
  m_format = ReadLangIniString(section, Key("FORMAT", number).c_str());
  // Each "%" in the format stands for one parameter, whose key is the command number followed
  // directly by the index: with FORMAT5 = "%d,%d" the keys read are PARAM50 and PARAM51.
  size_t count = std::count(m_format.begin(), m_format.end(), '%');
  for (size_t i = 0; i < count; ++i)
    m_params.push_back(ReadLangIniString(section, (Key("PARAM", number) + std::to_string(i)).c_str()));
  m_obsolete = ReadLangIniInt(section, Key("OBSOLETE", number).c_str(), 0);
  m_automationDisabled = ReadLangIniInt(section, Key("AUTOMATION_DISABLED", number).c_str(), 0);
}

// An index out of range gives "", so the result is never null.
const char *INIFileCommand::GetParam(int i) {
  return i >= 0 && size_t(i) < m_params.size() ? m_params[size_t(i)].c_str() : "";
}

BuiltInCommand::BuiltInCommand(const char *section, int number)
    : INIFileCommand(section, number), m_help(ReadLangIniString(section, Key("HELP", number).c_str())) {}

// Returns 0 when no procedure is set or when the argument readers throw LexExcept on malformed
// arguments. Other exceptions pass through to the caller. The procedure gets "" in place of null
// arguments.
int BuiltInCommand::Execute(const char *args, RunContext *context) {
  if (!m_proc) return 0;
  try {
    return m_proc(args ? args : "", context);
  } catch (const LexExcept &) {
    return 0;
  }
}

ToolBICommand::ToolBICommand(int number)
    : INIFileCommand(LANG_SECTION_BUILTIN, number),
      m_help(ReadLangIniString(LANG_SECTION_BUILTIN, Key("HELP", number).c_str())) {}

int ToolBICommand::Execute(const char *args, RunContext *context) {
  if (!m_proc) return 0;
  try {
    return m_proc(args ? args : "", context);
  } catch (const LexExcept &) {
    return 0;
  }
}

// The name under "TOOL" identifies the registered tool and is separate from the "COMMAND" name
// that scripts use; FindToolCommandByToolName searches by the former, FindEffectCommand by the
// latter.
ToolCommand::ToolCommand(int number)
    : INIFileCommand(LANG_SECTION_TOOLS, number),
      m_toolName(ReadLangIniString(LANG_SECTION_TOOLS, Key("TOOL", number).c_str())) {}

const char *ToolCommand::GetDescription() {
  if (m_descriptionLoaded) return m_description.c_str();
  // Set before the attempt, so a failed load is remembered as an empty description and the library
  // is not tried again.
  m_descriptionLoaded = true;
  LVSITE *site = g_site;
  WORD id = LVGetRegToolIDNumber(site, m_toolName.c_str());
  // The id itself travels in the pointer argument; it is not an address and must not be
  // dereferenced.
  const void *key = reinterpret_cast<const void *>(uintptr_t(id));
  LVTOOLINFO info = {};
  // The lock comes last in the condition, so the unlock below runs only after a successful one.
  // The text is copied into m_description while the library is still locked.
  if (id && LVGetRegToolInfo(site, key, 1, &info) && LVLockRegToolLibrary(site, key, 1)) {
    if (HMODULE module = LVGetRegToolModule(site, key, 1)) {
      char buf[kTextSize] = {};
      if (LoadStringA(module, info.textBase + 3, buf, int(kTextSize)) > 0) m_description = buf;
    }
    LVUnlockRegToolLibrary(site, key, 1);
  }
  return m_description.c_str();
}

// Unlike the built-in commands this one has no procedure of its own: it passes itself to the
// shared runner, which can ask it for the tool name and format.
int ToolCommand::Execute(const char *args, RunContext *context) {
  if (!g_runner) return 0;
  try {
    return g_runner(this, args ? args : "", context);
  } catch (const LexExcept &) {
    return 0;
  }
}

void SetToolCommandRunner(ToolCommandRunner runner) { g_runner = runner; }
void SetLangHostSite(LVSITE *site) { g_site = site; }
LVSITE *GetLangHostSite() { return g_site; }

// ---- tables and lists --------------------------------------------------------------------

const std::vector<int> &GetBuiltInToolNumbers() {
  static const std::vector<int> numbers = MakeBuiltInToolNumbers();
  return numbers;
}

BuiltInCommand *GetSelectAreaCommand(int number) {
  auto &t = Tables().select;
  return number >= 0 && size_t(number) < t.size() ? t[size_t(number)].get() : nullptr;
}

BuiltInCommand *GetSystemCommand(int number) {
  auto &t = Tables().system;
  return number >= 0 && size_t(number) < t.size() ? t[size_t(number)].get() : nullptr;
}

// Searched by number because the table has gaps: 12, for example, gives null.
ToolBICommand *GetBuiltInToolCommand(int number) {
  for (auto &c : Tables().tools)
    if (c->GetNumber() == number) return c.get();
  return nullptr;
}

const std::vector<ToolCommand *> &GetToolCommands() {
  // Owns the commands, while the list below holds bare pointers to them. Both are filled once, on
  // the first call, so the pointers handed out stay valid while the program runs.
  static std::vector<std::unique_ptr<ToolCommand>> owned;
  static const std::vector<ToolCommand *> list = [] {
    std::vector<ToolCommand *> v;
    HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    // An upper bound that is itself excluded: with NUMBER=5 the keys COMMAND0 to COMMAND4 are
    // considered. Without the key there are no tool commands.
    int number = ReadLangIniInt(LANG_SECTION_TOOLS, "NUMBER", 0);
    // each tool made and let go here stores its settings as it ends: gathered, they replace
    // the settings file once instead of once a value (a first run wrote some two hundred)
    LvBeginProfileBatch();
    for (int n : NamedToolNumbers(number)) {
      auto cmd = std::make_unique<ToolCommand>(n);
      if (!*cmd->GetName()) continue;
      LVFreezeError(g_site);
      // A trial only: a command whose tool cannot be created is left out of the list, and the
      // instance is deleted at once.
      LVTOOLINSTANCE *tool = LVCreateTool(g_site, cmd->GetToolName());
      LVUnfreezeError(g_site);
      if (!tool) continue;
      LVDeleteTool(g_site, tool);
      // The pointer has to be taken before the move on the next line, which leaves cmd empty.
      v.push_back(cmd.get());
      owned.push_back(std::move(cmd));
    }
    LvEndProfileBatch();
    SetCursor(old);
    return v;
  }();
  return list;
}

// Appends to the caller's list and leaves out obsolete commands. Sorting covers only the new
// entries; what the list already held stays in front, untouched.
void GetEffectCommands(LangCommandList &list, bool sorted) {
  LangCommandList found;
  for (auto &c : Tables().tools)
    if (!c->IsObsolete()) found.push_back(c.get());
  for (ToolCommand *c : GetToolCommands())
    if (!c->IsObsolete()) found.push_back(c);
  if (sorted) SortByName(found);
  list.insert(list.end(), found.begin(), found.end());
}

void GetAllCommands(LangCommandList &list, bool sorted) {
  LangCommandList found;
  for (auto &c : Tables().select) found.push_back(c.get());
  for (auto &c : Tables().system) found.push_back(c.get());
  // Asked for unsorted, because the sort below has to mix these with the select and system
  // commands anyway. Only this group is filtered for obsolete entries.
  GetEffectCommands(found, false);
  if (sorted) SortByName(found);
  list.insert(list.end(), found.begin(), found.end());
}

// The first match wins, so a built-in tool hides a registered one of the same name. Obsolete
// commands are found here although GetEffectCommands omits them.
LangCommand *FindEffectCommand(const char *name) {
  if (!name) return nullptr;
  for (auto &c : Tables().tools)
    if (SameName(c->GetName(), name)) return c.get();
  for (ToolCommand *c : GetToolCommands())
    if (SameName(c->GetName(), name)) return c;
  return nullptr;
}

LangCommand *FindCommand(const char *name) {
  if (!name) return nullptr;
  for (auto &c : Tables().select)
    if (SameName(c->GetName(), name)) return c.get();
  for (auto &c : Tables().system)
    if (SameName(c->GetName(), name)) return c.get();
  return FindEffectCommand(name);
}

ToolCommand *FindToolCommandByToolName(const char *toolName) {
  if (!toolName) return nullptr;
  for (ToolCommand *c : GetToolCommands())
    if (SameName(c->GetToolName(), toolName)) return c;
  return nullptr;
}
