// The commands of the script language and their dictionary "LANG.ini".
//
// The program fixes what each command number does; the words of the language (names,
// parameter formats and descriptions, help texts, obsolete and automation marks) come from
// "LANG.ini" beside the program, read with the profile functions. Sections:
//   "SELECT AREA"   numbers 0 to 13            BuiltInCommand (selections of a run)
//   "SYSTEM"        numbers 0 to 14            BuiltInCommand (files, sequences, undo)
//   "BUILTIN TOOLS" 0-11, 19-21, 27-38, 99-102, 200-214   ToolBICommand (document)
//   "TOOLS"         0 to "NUMBER" - 1          ToolCommand (registered plug-in tools)
// Keys for number n: "COMMAND"n, "FORMAT"n ("%d" integer, "%s" text, "%c" colour, "%p"
// point, "%r" rectangle; one parameter a "%"), "PARAM"n i (n and i run together),
// "OBSOLETE"n, "AUTOMATION_DISABLED"n, "HELP"n (built-in sections), "TOOL"n ("TOOLS").
//
// The three built-in tables are made when the program starts and live until it ends;
// their callbacks are slots that the main program fills (SetCallback). Plug-in tool
// commands are made on the first GetToolCommands and run through the runner the main
// program installs (SetToolCommandRunner). Lists handed out hold plain pointers into
// these tables.
#pragma once

#include <windows.h>

#include <exception>
#include <string>
#include <vector>

struct LVSITE;
struct RunContext;

#define LANG_SECTION_SELECT "SELECT AREA"
#define LANG_SECTION_SYSTEM "SYSTEM"
#define LANG_SECTION_BUILTIN "BUILTIN TOOLS"
#define LANG_SECTION_TOOLS "TOOLS"

class LVEXPORT LangCommand {
 public:
  // Thrown by the argument readers for a malformed argument; a command turns it into a
  // failed statement.
  class LexExcept : public std::exception {
   public:
    const char *what() const noexcept override { return "malformed script argument"; }
  };

  virtual ~LangCommand();
  virtual const char *GetName() = 0;
  virtual const char *GetDescription() = 0;
  virtual const char *GetFormat() = 0;
  virtual int GetParamCount() = 0;
  virtual const char *GetParam(int i) = 0;  // "" outside 0 .. count - 1
  // Non-zero when the statement was carried out.
  virtual int Execute(const char *args, RunContext *context) = 0;
  virtual int IsObsolete();
  virtual int IsAutomationDisabled();
};

// A command whose texts come from the dictionary (all keys read when it is made).
class LVEXPORT INIFileCommand : public LangCommand {
 public:
  INIFileCommand(const char *section, int number);
  const char *GetName() override { return m_name.c_str(); }
  const char *GetFormat() override { return m_format.c_str(); }
  int GetParamCount() override { return int(m_params.size()); }
  const char *GetParam(int i) override;
  int IsObsolete() override { return m_obsolete; }
  int IsAutomationDisabled() override { return m_automationDisabled; }
  int GetNumber() const { return m_number; }

 protected:
  int m_number;
  std::string m_name;
  std::string m_format;
  std::vector<std::string> m_params;
  int m_obsolete;
  int m_automationDisabled;
};

// What a built-in command does: reads its arguments from the text (a LexExcept from the
// readers fails the statement) and works with the run's context.
typedef int (*LangCommandProc)(const char *args, RunContext *context);

// "SELECT AREA" and "SYSTEM" commands.
class LVEXPORT BuiltInCommand : public INIFileCommand {
 public:
  BuiltInCommand(const char *section, int number);
  const char *GetDescription() override { return m_help.c_str(); }
  int Execute(const char *args, RunContext *context) override;  // 0 without a callback
  void SetCallback(LangCommandProc proc) { m_proc = proc; }
  LangCommandProc GetCallback() const { return m_proc; }

 private:
  std::string m_help;
  LangCommandProc m_proc = nullptr;
};

// "BUILTIN TOOLS" commands: the main program's image and layer operations.
class LVEXPORT ToolBICommand : public INIFileCommand {
 public:
  explicit ToolBICommand(int number);
  const char *GetDescription() override { return m_help.c_str(); }
  int Execute(const char *args, RunContext *context) override;  // 0 without a callback
  void SetCallback(LangCommandProc proc) { m_proc = proc; }
  LangCommandProc GetCallback() const { return m_proc; }

 private:
  std::string m_help;
  LangCommandProc m_proc = nullptr;
};

// "TOOLS" commands: run a registered tool of a tool module by its internal name.
class LVEXPORT ToolCommand : public INIFileCommand {
 public:
  explicit ToolCommand(int number);
  // The tool's status description (string text-id base + 3 of its module), loaded on the
  // first call; a failed load is not tried again.
  const char *GetDescription() override;
  int Execute(const char *args, RunContext *context) override;  // through the runner
  const char *GetToolName() const { return m_toolName.c_str(); }

 private:
  std::string m_toolName;
  bool m_descriptionLoaded = false;
  std::string m_description;
};

// Runs a plug-in tool command on the active image (the main program's tool runner).
typedef int (*ToolCommandRunner)(ToolCommand *command, const char *args, RunContext *context);
LVEXPORT void SetToolCommandRunner(ToolCommandRunner runner);

// The host site through which tools are created and their texts found (the main
// program's); null until set. Set it before the first lookup: the plug-in tool commands
// are made once, on the first use.
LVEXPORT void SetLangHostSite(LVSITE *site);
LVEXPORT LVSITE *GetLangHostSite();

typedef std::vector<LangCommand *> LangCommandList;

// The dictionary: the program folder + "LANG.ini", computed once.
LVEXPORT const char *GetLangIniPath();
LVEXPORT int ReadLangIniInt(const char *section, const char *key, int def);
LVEXPORT std::string ReadLangIniString(const char *section, const char *key);  // at most 259 bytes

// The built-in tables by command number; null for a number a table does not hold.
LVEXPORT BuiltInCommand *GetSelectAreaCommand(int number);
LVEXPORT BuiltInCommand *GetSystemCommand(int number);
LVEXPORT ToolBICommand *GetBuiltInToolCommand(int number);
// The numbers of the "BUILTIN TOOLS" table in table order (46).
LVEXPORT const std::vector<int> &GetBuiltInToolNumbers();

// The plug-in tool commands in dictionary order, made on the first call: commands with a
// name whose tool can be created (errors frozen meanwhile).
LVEXPORT const std::vector<ToolCommand *> &GetToolCommands();
// Appends "SELECT AREA", "SYSTEM", then GetEffectCommands; sorted by name when asked.
LVEXPORT void GetAllCommands(LangCommandList &list, bool sorted);
// Appends the "BUILTIN TOOLS" and plug-in tool commands that are not obsolete.
LVEXPORT void GetEffectCommands(LangCommandList &list, bool sorted);
// Exact, case-sensitive lookups (obsolete commands are found too); null when none.
LVEXPORT LangCommand *FindCommand(const char *name);
LVEXPORT LangCommand *FindEffectCommand(const char *name);
LVEXPORT ToolCommand *FindToolCommandByToolName(const char *toolName);
