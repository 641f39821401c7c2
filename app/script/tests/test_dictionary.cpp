// The command dictionary: the shipped "LANG.ini" read by python3's configparser, and a
// small dictionary of the test's own in a copy of the test program (the dictionary is read
// once per process from the program folder), with tool commands over the host's test host.
#include <gtest/gtest.h>
#include <hostapi.h>
#include <langauto.h>
#include <langrecord.h>
#include <langrun.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "testhost.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path &p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// What the recorder and the sequence generator write, number by number; the dictionary
// holds each name and its parameters as kinds ({%d,%d} a point, {%d,%d,%d} a colour,
// {%d,%d,%d,%d} a rectangle, 0x%x and a number written as it is an integer).
const char kCheckScript[] = R"PY(
import configparser, re, sys
path = sys.argv[1]
recorded = {
 "SELECT AREA": {0: "SelectWholeImage();", 1: "AddRect(%d,%d,%d,%d,%d);", 2: "AddEllipse(%d,%d,%d,%d,%d);",
   3: "AddLine(%d,%d,%d,%d,%d,%d,%d);",
   4: "AddText(%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%s,%s,%d);\r\n",
   5: "BeginPolygon();", 6: "AddPolygonPoint(%d,%d);", 7: "EndPolygon(%d);", 8: "AddMask(%s,%d);",
   9: "SetEdgeType(%d);", 10: "SetEdgeDegree(%d);", 11: "FreeAllFrags();", 12: "InvertSelection();",
   13: "SetActiveLayer(%d);"},
 "SYSTEM": {2: "BeginDIBSeq(%s);", 3: "AddToDIBSeq();", 4: "EndDIBSeq();", 5: "BegintgacodecSeq(%s);",
   6: "AddTotgacodecSeq();", 7: "EndtgacodecSeq();", 8: "BeginJPEGSeq(%s);", 9: "AddToJPEGSeq();",
   10: "EndJPEGSeq();", 11: "Undo();"},
 "BUILTIN TOOLS": {0: "Resize(%d,%d,%d,%d);", 1: "CanvasSize({%d,%d,%d,%d});", 2: "Crop(%d,%d,%d,%d,0);",
   4: "Rotate(%d);", 6: "FlipImage(%d,%d);", 7: "Edges(%d,%d);", 8: "CreateNewLayer(%s,%s,%d,%d,%d);",
   9: "SetLayerOptions(%s,%s,%d,0x%x,0x%x,0x%x,0x%x,0x%x,0x%x,0x%x,0x%x);", 10: "DeleteLayer();",
   11: "CopyToNewLayer(%d);",
   19: "TransformLayer(%d,%d,%d,%d,{%d,%d},{%d,%d},{%d,%d},{%d,%d},{%d,%d},{%d,%d},%d);",
   20: "Flip(%d,%d);", 21: "RotateLayer(%d);", 27: "AddLayerMask(%d);", 28: "AddLayerMaskWithSelection(%d);",
   29: "EnableLayerMask(%d);", 30: "RemoveLayerMask(%d);", 31: "GroupLayer();", 32: "UngroupLayer();",
   33: "BringLayerToFront();", 34: "BringLayerForward();", 35: "SendLayerToBack();", 36: "SendLayerBackward();",
   37: "AlignLayer(%d);", 38: "DistributeLayer(%d);", 99: "MergeLayer();", 100: "MergeVisibleLayers();",
   101: "FlattenImage();", 102: "LayerWEB(%s);", 200: "ShowLayer();", 201: "HideLayer();",
   202: "EditLayerMask(%d);", 203: "AddLayerLink(%d);", 204: "DeleteLayerLink(%d);",
   205: "ChangeLayerMergeMode(%s);", 206: "LockLayerPixels(%d);", 207: "LockLayerPosition(%d);",
   208: "SetLayerOpacity(%d);", 209: "ClearSelection(%d,%d);", 210: "DuplicateImage(%s,%d);",
   211: "DuplicateLayer(%s,%s,%d);", 213: "CreateNewImage(%s,%d,%d,%d,%d,{%d,%d,%d});",
   214: "LayerDropShadow(%d,%d,%d,%d,%d,%d,{%d,%d,%d});"},
}
numbers = {"SELECT AREA": list(range(14)), "SYSTEM": list(range(15)),
  "BUILTIN TOOLS": list(range(12)) + list(range(19, 22)) + list(range(27, 39)) + list(range(99, 103)) + list(range(200, 215))}
errors = []
ini = configparser.ConfigParser(interpolation=None, strict=True)  # a repeated section or key raises
try:
    ini.read(path, encoding="utf-8")
except configparser.Error as e:
    print("configparser:", e); sys.exit(1)
if set(ini.sections()) - set(numbers) - {"TOOLS"}:
    errors.append("unknown sections %s" % ini.sections())
names = {}
for sec, nums in numbers.items():
    if not ini.has_section(sec):
        errors.append("no section " + sec); continue
    s = ini[sec]
    made = set()
    for n in nums:
        name, fmt = s.get("COMMAND%d" % n, ""), s.get("FORMAT%d" % n, "")
        if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", name):
            errors.append("%s %d: name %r" % (sec, n, name))
        if not re.fullmatch(r"(%[dscpr](,%[dscpr])*)?", fmt):
            errors.append("%s %d: format %r" % (sec, n, fmt))
        if not s.get("HELP%d" % n, ""):
            errors.append("%s %d: no help" % (sec, n))
        if name in names:
            errors.append("%s %d: name %s also %s" % (sec, n, name, names[name]))
        names[name] = "%s %d" % (sec, n)
        for i in range(fmt.count("%")):
            key = ("PARAM%d%d" % (n, i)).lower()
            if key in made:
                errors.append("%s: key %s of two parameters" % (sec, key))
            made.add(key)
            if not s.get(key, ""):
                errors.append("%s %d: no description of parameter %d" % (sec, n, i))
        if sec in recorded and n in recorded[sec]:
            stmt = recorded[sec][n].rstrip("\r\n")
            want_name, args = stmt[:stmt.index("(")], stmt[stmt.index("(") + 1:stmt.rindex(")")]
            for long, kind in (("{%d,%d,%d,%d}", "%r"), ("{%d,%d,%d}", "%c"), ("{%d,%d}", "%p"), ("0x%x", "%d")):
                args = args.replace(long, kind)
            args = ",".join("%d" if re.fullmatch(r"\d+", a) else a for a in args.split(",")) if args else ""
            if (name, fmt) != (want_name, args):
                errors.append("%s %d: %r %r, recorder writes %r %r" % (sec, n, name, fmt, want_name, args))
    for key in s:
        if key.startswith("param") and key not in made:
            errors.append("%s: stray key %s" % (sec, key))
with open(sys.argv[2], "w", encoding="utf-8") as out:
    for sec in ini.sections():
        for key, value in ini[sec].items():
            out.write("%s\t%s\t%s\n" % (sec, key, value))
for e in errors:
    print(e)
sys.exit(1 if errors else 0)
)PY";

}  // namespace

TEST(Dictionary, ShippedFileHoldsEveryCommand) {
  fs::path dir = TestTempDir("langini");
  std::ofstream(dir / "check.py") << kCheckScript;
  std::string cmd = "/usr/bin/python3 '" + (dir / "check.py").string() + "' '" + GetLangIniPath() + "' '" +
                    (dir / "values.txt").string() + "' > '" + (dir / "log.txt").string() + "' 2>&1";
  int rc = std::system(cmd.c_str());
  EXPECT_EQ(rc, 0) << ReadAll(dir / "log.txt");
  // every value reads the same through the program's profile functions
  std::istringstream values(ReadAll(dir / "values.txt"));
  std::string line;
  int keys = 0;
  while (std::getline(values, line)) {
    size_t a = line.find('\t'), b = line.find('\t', a + 1);
    ASSERT_NE(b, std::string::npos) << line;
    std::string section = line.substr(0, a), key = line.substr(a + 1, b - a - 1), value = line.substr(b + 1);
    EXPECT_EQ(ReadLangIniString(section.c_str(), key.c_str()), value) << section << "/" << key;
    ++keys;
  }
  EXPECT_GT(keys, 0);
  fs::remove_all(dir);
  // and the program reads the same
  LangCommand *crop = FindCommand("Crop");
  ASSERT_NE(crop, nullptr);
  EXPECT_EQ(crop, GetBuiltInToolCommand(2));
  EXPECT_STREQ(crop->GetFormat(), "%d,%d,%d,%d,%d");
  EXPECT_EQ(crop->GetParamCount(), 5);
  EXPECT_STREQ(GetBuiltInToolCommand(1)->GetFormat(), "%r");
  EXPECT_EQ(FindCommand("AddText"), GetSelectAreaCommand(4));
  EXPECT_EQ(GetSelectAreaCommand(4)->GetParamCount(), 18);
  EXPECT_GT(strlen(GetSelectAreaCommand(4)->GetParam(17)), 0u);
  EXPECT_EQ(GetBuiltInToolNumbers().size(), 46u);
  EXPECT_EQ(GetSelectAreaCommand(14), nullptr);
  EXPECT_EQ(GetSystemCommand(15), nullptr);
  EXPECT_EQ(GetBuiltInToolCommand(12), nullptr);
}

// ---- a dictionary of the test's own -------------------------------------------------------

namespace {

const char kSmallDictionary[] = R"INI(
[SELECT AREA]
COMMAND0=AddRect
FORMAT0=%d,%d,%d,%d
PARAM00=left
PARAM01=top
PARAM02=width
PARAM03=height
HELP0=Adds a rectangle
COMMAND1=Same
COMMAND3=AddEllipse
FORMAT3=%d, %p
PARAM30=first
PARAM31=second

[SYSTEM]
COMMAND0=Same
COMMAND1=Open
FORMAT1=%s
PARAM10=file
AUTOMATION_DISABLED1=1

[BUILTIN TOOLS]
COMMAND0=Old
OBSOLETE0=1
COMMAND1=Zoom
FORMAT1=%d,%c
COMMAND2=Twice
COMMAND19=Twice
COMMAND200=same

[TOOLS]
NUMBER=999999999
COMMAND999999999=Beyond
TOOL999999999=Test_Invert
COMMAND0=Invert
FORMAT0=%d
TOOL0=Test_Invert
COMMAND1=Grey
TOOL1=Test_GreyOnly
COMMAND2=Ghost
TOOL2=No_Such_Tool
TOOL3=Test_Invert
COMMAND4=Zoom
TOOL4=Test_Fail
COMMAND5=Retired
TOOL5=Test_Fail
OBSOLETE5=1
)INI";

bool InChild() { return std::getenv("LV_SCRIPT_DICTIONARY_CHILD") != nullptr; }

TestHost *Host() {
  static TestHost host(std::string(GetLangIniPath()) + ".tools.dat",
                         {"testmodules/lvtm_effects.so", "testmodules/lvtm_area.so"});
  static bool started = [] {
    EXPECT_TRUE(host.Start());
    SetLangHostSite(&host.site);
    return true;
  }();
  (void)started;
  return &host;
}

bool Has(const LangCommandList &list, LangCommand *c) { return std::find(list.begin(), list.end(), c) != list.end(); }

int Succeed(const char *, RunContext *) { return 1; }

}  // namespace

// Runs the tests of filter in a copy of this program beside the dictionary given.
void RunInCopiedProgram(const char *folder, const char *dictionary, const char *filter, int tests) {
  char self[4096] = {};
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  fs::path exe(self), bin = exe.parent_path();
  fs::path dir = TestTempDir(folder);
  for (const auto &e : fs::directory_iterator(bin)) {
    std::string name = e.path().filename().string();
    if (name == "LANG.ini" || name.rfind("test_", 0) == 0 || name.rfind("bench_", 0) == 0) continue;
    fs::create_symlink(e.path(), dir / name);
  }
  fs::copy_file(exe, dir / exe.filename());
  std::ofstream(dir / "LANG.ini") << dictionary;
  std::string cmd = "LV_SCRIPT_DICTIONARY_CHILD=1 '" + (dir / exe.filename()).string() + "' --gtest_filter='" +
                    filter + "' > '" + (dir / "log.txt").string() + "' 2>&1";
  int rc = std::system(cmd.c_str());
  std::string log = ReadAll(dir / "log.txt");
  EXPECT_EQ(rc, 0) << log;
  EXPECT_NE(log.find("[  PASSED  ] " + std::to_string(tests) + " test"), std::string::npos) << log;
  fs::remove_all(dir);
}

TEST(Dictionary, SmallDictionaryInACopiedProgram) {
  RunInCopiedProgram("smalldict", kSmallDictionary, "DictionaryChild.*", 2);
}

TEST(DictionaryChild, Lookups) {
  if (!InChild()) GTEST_SKIP() << "runs in a copy of the program";
  Host();
  BuiltInCommand *rect = GetSelectAreaCommand(0);
  EXPECT_EQ(FindCommand("AddRect"), rect);
  EXPECT_EQ(rect->GetParamCount(), 4);
  EXPECT_STREQ(rect->GetParam(3), "height");
  EXPECT_STREQ(rect->GetParam(4), "");
  EXPECT_STREQ(rect->GetDescription(), "Adds a rectangle");
  EXPECT_EQ(GetSelectAreaCommand(3)->GetParamCount(), 2);
  EXPECT_EQ(GetSelectAreaCommand(1)->GetParamCount(), 0);
  EXPECT_STREQ(GetSelectAreaCommand(1)->GetFormat(), "");
  // equal names: the earlier section, then the earlier number of the table
  EXPECT_EQ(FindCommand("Same"), GetSelectAreaCommand(1));
  EXPECT_EQ(FindCommand("Twice"), GetBuiltInToolCommand(2));
  EXPECT_EQ(FindCommand("Zoom"), GetBuiltInToolCommand(1));
  EXPECT_EQ(FindEffectCommand("Zoom"), GetBuiltInToolCommand(1));
  EXPECT_EQ(FindEffectCommand("AddRect"), nullptr);
  // exact, case-sensitive names; an empty name finds the first command without one
  EXPECT_EQ(FindCommand("same"), GetBuiltInToolCommand(200));
  EXPECT_EQ(FindCommand("SAME"), nullptr);
  EXPECT_EQ(FindCommand("AddRect "), nullptr);
  EXPECT_EQ(FindCommand(""), GetSelectAreaCommand(2));
  EXPECT_EQ(FindCommand(nullptr), nullptr);
  EXPECT_EQ(GetSystemCommand(1)->IsAutomationDisabled(), 1);
  EXPECT_EQ(GetSystemCommand(0)->IsAutomationDisabled(), 0);

  // obsolete: found and run, never listed among the effect commands
  LangCommand *old = FindCommand("Old");
  ASSERT_EQ(old, GetBuiltInToolCommand(0));
  EXPECT_EQ(old->IsObsolete(), 1);
  LangCommandList effects, all, sorted;
  GetEffectCommands(effects, false);
  GetAllCommands(all, false);
  GetAllCommands(sorted, true);
  EXPECT_FALSE(Has(effects, old));
  EXPECT_FALSE(Has(all, old));
  EXPECT_TRUE(Has(effects, GetBuiltInToolCommand(1)));
  GetBuiltInToolCommand(0)->SetCallback(Succeed);
  int position = -1;
  EXPECT_EQ(RunStatements({"Old();"}, &position), 1);
  GetBuiltInToolCommand(0)->SetCallback(nullptr);
  EXPECT_EQ(RunStatements({"Old();"}, &position), 0);  // an empty slot fails the statement

  // lists: unsorted in table order, sorted by the platform's comparison
  ASSERT_GE(all.size(), 29u);
  for (int k = 0; k < 14; ++k) EXPECT_EQ(all[size_t(k)], GetSelectAreaCommand(k)) << k;
  for (int k = 0; k < 15; ++k) EXPECT_EQ(all[size_t(14 + k)], GetSystemCommand(k)) << k;
  EXPECT_EQ(sorted.size(), all.size());

  // automation: a command marked disabled has no name there, and its identifier is no member;
  // names ignore case and the first command of the list wins
  {
    IDispatch *d = nullptr;
    ASSERT_EQ(LangCreateObject("Lvex50.Application", &d), S_OK);
    const size_t open = size_t(std::find(all.begin(), all.end(), GetSystemCommand(1)) - all.begin());
    ASSERT_LT(open, all.size());
    auto id = [d](const char *text, HRESULT expected) {
      BSTR name = lvdisp::Wide(text);
      DISPID out = 0;
      EXPECT_EQ(d->GetIDsOfNames(IID_NULL, &name, 1, 0, &out), expected) << text;
      SysFreeString(name);
      return out;
    };
    id("Open", DISP_E_UNKNOWNNAME);
    id("OPEN", DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id("SAME", S_OK), DISPID(1001));
    EXPECT_EQ(id("addrect", S_OK), DISPID(1000));
    VARIANT arg = {};
    arg.vt = VT_BSTR;
    arg.bstrVal = lvdisp::Wide("a.png");
    DISPPARAMS params = {&arg, nullptr, 1, 0};
    VARIANT result = {};
    EXPECT_EQ(d->Invoke(DISPID(1000 + open), IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    VariantClear(&arg);
    d->Release();
  }
  EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(),
                             [](LangCommand *a, LangCommand *b) { return lstrcmpA(a->GetName(), b->GetName()) < 0; }));
  auto at = [&](const char *name) {
    return std::find_if(sorted.begin(), sorted.end(), [&](LangCommand *c) { return !strcmp(c->GetName(), name); });
  };
  EXPECT_LT(at("AddEllipse"), at("AddRect"));
  LangCommandList appended = {old};
  GetEffectCommands(appended, true);  // appends to what the list holds
  EXPECT_EQ(appended.front(), old);
  EXPECT_EQ(appended.size(), effects.size() + 1);
}

TEST(DictionaryChild, ToolCommands) {
  if (!InChild()) GTEST_SKIP() << "runs in a copy of the program";
  TestHost *host = Host();
  const std::vector<ToolCommand *> &tools = GetToolCommands();
  // dropped: an unregistered tool, an empty name, numbers without entries, a number not
  // below "NUMBER"
  ASSERT_EQ(tools.size(), 4u);
  EXPECT_STREQ(tools[0]->GetName(), "Invert");
  EXPECT_STREQ(tools[1]->GetName(), "Grey");
  EXPECT_STREQ(tools[2]->GetName(), "Zoom");
  EXPECT_STREQ(tools[3]->GetName(), "Retired");
  EXPECT_EQ(&GetToolCommands(), &tools);
  EXPECT_EQ(LVGetErrorCode(&host->site), 0);  // errors were frozen meanwhile
  EXPECT_EQ(FindCommand("Ghost"), nullptr);
  EXPECT_EQ(FindCommand("Invert"), tools[0]);
  EXPECT_EQ(FindEffectCommand("Grey"), tools[1]);
  EXPECT_EQ(FindToolCommandByToolName("Test_Fail"), tools[2]);
  EXPECT_EQ(FindToolCommandByToolName("No_Such_Tool"), nullptr);
  EXPECT_EQ(FindToolCommandByToolName("test_fail"), nullptr);
  EXPECT_EQ(tools[0]->GetParamCount(), 1);
  LangCommandList effects;
  GetEffectCommands(effects, false);
  EXPECT_TRUE(Has(effects, tools[2]));
  EXPECT_FALSE(Has(effects, tools[3]));
  EXPECT_EQ(effects.back(), tools[2]);

  // descriptions: string base + 3 of the tool's module, cached
  EXPECT_STREQ(tools[0]->GetDescription(), "Inverts the colours");
  EXPECT_STREQ(tools[1]->GetDescription(), "");
  const char *first = tools[0]->GetDescription();
  EXPECT_EQ(tools[0]->GetDescription(), first);

  // the runner slot: none fails the statement, a LexExcept from it too
  int position = -1;
  EXPECT_EQ(RunStatements({"Invert(1);"}, &position), 0);
  static std::string seen;
  SetToolCommandRunner([](ToolCommand *c, const char *args, RunContext *) {
    seen = std::string(c->GetToolName()) + " " + args;
    Lex::StringIStream in(args);
    Lex::TokenReader r(in);
    return ReadInt(r);
  });
  EXPECT_EQ(RunStatements({"Invert( 7 );", "Invert(x);", "Invert(1);"}, &position), 0);
  EXPECT_EQ(position, 1);
  EXPECT_EQ(seen, "Test_Invert x");
  SetToolCommandRunner(nullptr);
}

// ---- the recorder's tool statements, through commands of a dictionary of the test's own ----

namespace {

const char kRecorderDictionary[] = R"INI(
[TOOLS]
NUMBER=3
COMMAND0=Params
FORMAT0=%d,%c,%s,%p,%r
TOOL0=Test_Params
COMMAND1=OddKind
FORMAT1=%d,%x
TOOL1=Test_Own
COMMAND2=TextOfANumber
FORMAT2=%s
TOOL2=Test_Grow
)INI";

}  // namespace

TEST(Dictionary, RecordedToolStatementsInACopiedProgram) {
  RunInCopiedProgram("recorddict", kRecorderDictionary, "RecorderChild.*", 1);
}

// A tool run becomes its command's statement with the tool's parameters written by the
// format's kinds, texts of any length quoted; a kind that cannot be written from the tool's
// parameter gives the line that fails the script, never a statement without the tool.
TEST(RecorderChild, ToolStatementsByTheFormatsKinds) {
  if (!InChild()) GTEST_SKIP() << "runs in a copy of the program";
  static TestHost host(std::string(GetLangIniPath()) + ".recordtools.dat", {"testmodules/lvtm_script.so"});
  ASSERT_TRUE(host.Start());
  SetLangHostSite(&host.site);
  LVSITE *site = &host.site;
  ZkWA2000::WA *shown = new ZkWA2000::WA(16, 8, 8, nullptr, true);
  host.SetImage(shown);
  const std::string text = "say \"hi\" \\ " + std::string(200, 'x');
  struct {
    const char *tool;
    std::string expect;
  } cases[] = {
      {"Test_Params", "Params(-7,{17,34,51}," + QuoteStringLiteral(text.c_str()) + ",{3,-4},{1,2,3,4});"},
      {"Test_Own", "UNSUPPORTED TOOL"},   // "%x" is no kind the recorder writes
      {"Test_Grow", "UNSUPPORTED TOOL"},  // a number is not written as a text
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.tool);
    LVTOOLINSTANCE *t = LVCreateTool(site, c.tool);
    ASSERT_TRUE(t);
    int number = -7, colour = 0x332211;
    const char *words = text.c_str();
    POINT point = {3, -4};
    LVRECT rect = {1, 2, 3, 4};
    LVSetParameter(site, t, 0, 0, &number);
    if (strcmp(c.tool, "Test_Grow") != 0) {
      EXPECT_EQ(LVSetParameter(site, t, 1, 0, &colour), 0);
      EXPECT_EQ(LVSetParameter(site, t, 2, 0, &words), 0);
      EXPECT_EQ(LVSetParameter(site, t, 3, 0, &point), 0);
      EXPECT_EQ(LVSetParameter(site, t, 4, 0, &rect), 0);
    }
    ASSERT_EQ(LVSetParameterByRef(site, t, LVSP_INWA, 0, &shown), 0);
    LangStatementList list;
    RecordToolExecution(t, 1, nullptr, list);
    EXPECT_EQ(list, (LangStatementList{"SetActiveLayer(1);", c.expect}));
    LVDeleteTool(site, t);
  }
  host.SetImage(nullptr);
  shown->Release();
}

// The program's tools with a text parameter, recorded with the shipped dictionary: a tool
// hands its text out as a string of the caller's own (the value holds its pointer), which the
// recorder writes quoted, of any length; a tool that cannot give its text back leaves the
// line that fails the script.
TEST(Dictionary, RecordedTextParametersOfTheProgramsTools) {
  RunInCopiedProgram("recordtexts", ReadAll(GetLangIniPath()).c_str(), "RecorderTextChild.*", 1);
}

TEST(RecorderTextChild, ToolStatementsWithTheirTexts) {
  if (!InChild()) GTEST_SKIP() << "runs in a copy of the program";
  const std::string dir = TestTempDir("recordtexts_files");
  // a texture file whose path fills the texture tool's path buffer (143 characters)
  std::string file = dir + "/";
  file += std::string(143 - file.size() - 4, 't') + ".png";
  ASSERT_EQ(file.size(), 143u);
  ASSERT_EQ(std::system(("/usr/bin/python3 -c \"from PIL import Image; Image.new('RGB', (6, 5), (90, 90, 90)).save('" +
                         file + "')\"").c_str()),
            0);
  static TestHost host(std::string(GetLangIniPath()) + ".recordtexts.dat", {"texturefx.so", "fillfx.so", "warpfx.so"});
  ASSERT_TRUE(host.Start());
  SetLangHostSite(&host.site);
  LVSITE *site = &host.site;
  auto number = [&](LVTOOLINSTANCE *t, int id, int v) { return LVSetParameter(site, t, id, 0, &v); };
  struct {
    const char *tool;
    std::function<void(LVTOOLINSTANCE *)> setUp;
    std::string expect;
  } cases[] = {
      {"CustomTexture",
       [&](LVTOOLINSTANCE *t) {
         EXPECT_EQ(number(t, 0, 40), 0);
         EXPECT_EQ(number(t, 1, 12), 0);
         EXPECT_EQ(number(t, 2, 9), 0);
         const char *path = file.c_str();
         EXPECT_EQ(LVSetParameter(site, t, 3, 0, &path), 0);
       },
       "Custom(40,12,9," + QuoteStringLiteral(file.c_str()) + ");"},
      // the pattern's path is kept when it is chosen in the tool's window
      {"PatternFill", [&](LVTOOLINSTANCE *t) { EXPECT_EQ(number(t, 0, 2), 0); }, "Pattern(2,\"\");"},
      // the mesh file is read when it is set, never given back
      {"Warp", [&](LVTOOLINSTANCE *t) { EXPECT_EQ(number(t, 0, 5), 0); }, "UNSUPPORTED TOOL"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.tool);
    LVTOOLINSTANCE *t = LVCreateTool(site, c.tool);
    ASSERT_TRUE(t);
    c.setUp(t);
    LangStatementList list;
    RecordToolExecution(t, 0, nullptr, list);
    EXPECT_EQ(list, (LangStatementList{"SetActiveLayer(0);", c.expect}));
    LVDeleteTool(site, t);
  }
}
