// The automation object through its IDispatch: names, identifiers, argument texts built
// from variants, errors and the run context shared by one object's calls.
#include <gtest/gtest.h>
#include <langauto.h>
#include <langcommand.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Filled by LaRecord in call order. A test must clear it before its own calls, because it outlives
// each test.
std::vector<std::string> g_laArgs;
int g_laAnswer = 1;
// The " @7" suffix makes the run context visible in the recorded text: it appears only if an
// earlier call on the same context set the active layer to 7.
int LaRecord(const char *args, RunContext *c) {
  g_laArgs.push_back(std::string(args) + (c && c->activeLayer == 7 ? " @7" : ""));
  return g_laAnswer;
}
int LaSetLayer(const char *args, RunContext *c) {
  // Built argument texts end in a comma; atoi stops there, so "7," gives 7.
  c->activeLayer = atoi(args);
  return 1;
}

// The value members share storage, so narrow types are written again through their own member.
// VT_I1 with 0xFF stores one byte that reads back as -1.
VARIANT LaInt(VARTYPE vt, LONG v) {
  VARIANT x = {};
  x.vt = vt;
  x.lVal = v;
  if (vt == VT_I2 || vt == VT_BOOL) x.iVal = SHORT(v);
  if (vt == VT_UI1 || vt == VT_I1) x.bVal = BYTE(v);
  return x;
}
// The returned variant owns its string; the LaCall that receives it frees it.
VARIANT LaText(const char *s) {
  VARIANT x = {};
  x.vt = VT_BSTR;
  x.bstrVal = lvdisp::Wide(s);
  return x;
}

// Arguments as the client writes them; the array holds them in reverse.
struct LaCall {
  // params points into this vector, and the destructor clears its variants. Copying a LaCall would
  // therefore share the array and free its strings twice. Variants passed in are copied with their
  // string pointers, so a text argument can serve one LaCall only.
  std::vector<VARIANT> rev;
  DISPPARAMS params = {};
  explicit LaCall(std::vector<VARIANT> written) : rev(written.rbegin(), written.rend()) {
    params.rgvarg = rev.empty() ? nullptr : rev.data();
    params.cArgs = UINT(rev.size());
  }
  ~LaCall() {
    for (VARIANT &v : rev) VariantClear(&v);
  }
};

DISPID LaId(IDispatch *d, const char *name, HRESULT *hr = nullptr) {
  BSTR w = lvdisp::Wide(name);
  DISPID id = DISPID_UNKNOWN;
  HRESULT r = d->GetIDsOfNames(IID_NULL, &w, 1, 0, &id);
  SysFreeString(w);
  if (hr) *hr = r;
  return id;
}

// A command's callback replaced for the test's length.
template <class C>
struct LaSlot {
  C *c;
  LangCommandProc old = nullptr;
  // An unknown name or a command of another class leaves c null, and the slot then does nothing.
  // Tests must check c, or the real callback would run.
  LaSlot(const char *name, LangCommandProc proc) : c(dynamic_cast<C *>(FindCommand(name))) {
    if (c) old = c->GetCallback(), c->SetCallback(proc);
  }
  ~LaSlot() {
    if (c) c->SetCallback(old);
  }
};

}  // namespace

// Every value is followed by a comma, the last one too. %c takes three integers, %p two and %r
// four, so "%p %r" uses six arguments. Surplus arguments are ignored: "%d,%d" with 1, -2, 3 gives
// "1,-2,".
TEST(Automation, ArgumentTexts) {
  struct Case {
    const char *format;
    std::vector<VARIANT> args;
    HRESULT hr;
    std::string text;
    // Counted from the first written argument, unlike the error position Invoke reports: for
    // "%d,%s" with 200 and 5, the 5 is at fault and the index is 1. Compared only on a type
    // mismatch.
    UINT index;
  } cases[] = {
      {"%c", {LaInt(VT_I4, 255), LaInt(VT_I4, 0), LaInt(VT_I4, 0)}, S_OK, "255,0,0,", 0},
      {"%s", {LaText("say \"hi\"")}, S_OK, "\"say \\\"hi\\\"\",", 0},
      {"%d,%d", {LaInt(VT_I4, 1)}, DISP_E_BADPARAMCOUNT, "", 0},
      {"%d,%d", {LaInt(VT_I4, 1), LaInt(VT_I2, -2), LaInt(VT_I4, 3)}, S_OK, "1,-2,", 0},
      {"%d", {LaText("9")}, DISP_E_TYPEMISMATCH, "", 0},
      {"%d,%s", {LaInt(VT_UI1, 200), LaInt(VT_I4, 5)}, DISP_E_TYPEMISMATCH, "", 1},
      {"%p %r", {LaInt(VT_BOOL, -1), LaInt(VT_UI2, 65535), LaInt(VT_I1, 0xFF), LaInt(VT_UINT, 7), LaInt(VT_INT, 8),
                 LaInt(VT_UI4, 9)},
       S_OK, "-1,65535,-1,7,8,9,", 0},
      {"%d%d", {LaInt(VT_I4, 4), LaInt(VT_I4, 5)}, S_OK, "4,5,", 0},
      {"", {LaInt(VT_I4, 4)}, S_OK, "", 0},
      {"%x", {LaInt(VT_I4, 4)}, E_FAIL, "", 0},
      {"d", {}, E_FAIL, "", 0},
      {"%d", {LaInt(VT_R8, 1)}, DISP_E_TYPEMISMATCH, "", 0},
  };
  for (Case &c : cases) {
    LaCall call(c.args);
    std::string text;
    // A start value no case expects, so an index left unset cannot pass for 0.
    UINT index = 99;
    HRESULT hr = AutomationApp::BuildArguments(c.format, &call.params, text, &index);
    EXPECT_EQ(hr, c.hr) << c.format;
    if (hr == S_OK) {
      EXPECT_EQ(text, c.text) << c.format;
    }
    if (hr == DISP_E_TYPEMISMATCH) {
      EXPECT_EQ(index, c.index) << c.format;
    }
  }
  // a value by reference is read where it points
  LONG v = 42;
  VARIANT r = {};
  r.vt = VT_BYREF | VT_I4;
  r.byref = &v;
  DISPPARAMS p = {&r, nullptr, 1, 0};
  std::string text;
  EXPECT_EQ(AutomationApp::BuildArguments("%d", &p, text, nullptr), S_OK);
  EXPECT_EQ(text, "42,");
  // By reference the unsigned 16-bit type is refused, although the table above accepts it by
  // value.
  r.vt = VT_BYREF | VT_UI2;
  EXPECT_EQ(AutomationApp::BuildArguments("%d", &p, text, nullptr), DISP_E_TYPEMISMATCH);
}

TEST(Automation, NamesAndIdentifiers) {
  IDispatch *d = nullptr;
  EXPECT_EQ(LangCreateObject("Other.Application", &d), REGDB_E_CLASSNOTREG);
  ASSERT_EQ(LangCreateObject("lvex50.APPLICATION", &d), S_OK);
  ASSERT_TRUE(d);
  LangCommandList all;
  GetAllCommands(all, false);
  // A command's identifier is 1000 plus its position in this list, so the position is looked up
  // rather than fixed here.
  size_t pos = 0;
  while (pos < all.size() && strcmp(all[pos]->GetName(), "Resize") != 0) ++pos;
  ASSERT_LT(pos, all.size());
  for (const char *n : {"Resize", "RESIZE", "resize"}) EXPECT_EQ(LaId(d, n), DISPID(1000 + pos)) << n;
  EXPECT_EQ(LaId(d, "UserControl"), 1);
  EXPECT_EQ(LaId(d, "visible"), 2);
  EXPECT_EQ(LaId(d, "DummyMethod1"), 3);
  HRESULT hr = S_OK;
  LaId(d, "NoSuchCommand", &hr);
  EXPECT_EQ(hr, DISP_E_UNKNOWNNAME);
  BSTR w = lvdisp::Wide("Resize");
  DISPID id;
  EXPECT_EQ(d->GetIDsOfNames(IID_IDispatch, &w, 1, 0, &id), DISP_E_UNKNOWNINTERFACE);
  SysFreeString(w);
  UINT n = 5;
  EXPECT_EQ(d->GetTypeInfoCount(&n), E_NOTIMPL);
  // identifiers outside the command range go to the fixed members
  DISPPARAMS none = {};
  VARIANT result = {};
  EXPECT_EQ(d->Invoke(2, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.vt, VT_BOOL);
  // 999 lies just below the first command's identifier and 1000 plus the list's size just past the
  // last, so both ends of the range are checked.
  EXPECT_NE(d->Invoke(999, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr), S_OK);
  EXPECT_NE(d->Invoke(DISPID(1000 + all.size()), IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr),
            S_OK);
  d->Release();
}

TEST(Automation, CallsRunTheCommandsWithOneContext) {
  // The slots come before any assertion that can leave the test, so their destructors restore the
  // callbacks on every return.
  LaSlot<ToolBICommand> rotate("Rotate", LaRecord), resize("Resize", LaRecord);
  LaSlot<BuiltInCommand> layer("SetActiveLayer", LaSetLayer);
  ASSERT_TRUE(rotate.c && resize.c && layer.c);
  IDispatch *d = nullptr;
  ASSERT_EQ(LangCreateObject("Lvex50.Application", &d), S_OK);
  const DISPID rot = LaId(d, "rotate"), lay = LaId(d, "SetActiveLayer");
  g_laArgs.clear();
  {
    // Sets layer 7 in the object's context; the Rotate calls below must still see it.
    LaCall call({LaInt(VT_I4, 7)});
    VARIANT result = {};
    EXPECT_EQ(d->Invoke(lay, IID_NULL, 0, DISPATCH_METHOD, &call.params, &result, nullptr, nullptr), S_OK);
  }
  struct {
    std::vector<VARIANT> args;
    int answer;
    HRESULT hr;
    // Success is expected as exactly 1, not the usual VARIANT_TRUE of -1.
    VARIANT_BOOL result;
    UINT argErr;
  } cases[] = {
      {{LaInt(VT_I4, 9000)}, 1, S_OK, 1, 0},
      {{LaInt(VT_I2, -1205)}, 0, S_OK, 0, 0},  // a failed command is S_OK with false
      {{}, 1, DISP_E_BADPARAMCOUNT, 0, 0},
      {{LaText("9000")}, 1, DISP_E_TYPEMISMATCH, 0, 0},
  };
  for (auto &c : cases) {
    LaCall call(c.args);
    g_laAnswer = c.answer;
    VARIANT result = {};
    UINT argErr = 77;
    EXPECT_EQ(d->Invoke(rot, IID_NULL, 0, DISPATCH_METHOD, &call.params, &result, nullptr, &argErr), c.hr);
    if (c.hr == S_OK) {
      EXPECT_EQ(result.vt, VT_BOOL);
      EXPECT_EQ(result.boolVal, c.result);
    }
    if (c.hr == DISP_E_TYPEMISMATCH) {
      EXPECT_EQ(argErr, c.argErr);
    }
  }
  // the argument error is the position in the (reversed) array
  {
    // Reversed, the array is 4, "x", 2, 1, so the text written third is at position 1.
    LaCall call({LaInt(VT_I4, 1), LaInt(VT_I4, 2), LaText("x"), LaInt(VT_I4, 4)});
    UINT argErr = 77;
    EXPECT_EQ(d->Invoke(LaId(d, "Resize"), IID_NULL, 0, DISPATCH_METHOD, &call.params, nullptr, nullptr, &argErr),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 1u);
  }
  // Only two entries: calls with a bad count or type never reach the callback, while the one
  // answered with 0 did run.
  EXPECT_EQ(g_laArgs, (std::vector<std::string>{"9000, @7", "-1205, @7"}));
  // named arguments and a foreign interface are refused
  LaCall call({LaInt(VT_I4, 1)});
  DISPID named = 0;
  call.params.rgdispidNamedArgs = &named;
  call.params.cNamedArgs = 1;
  EXPECT_EQ(d->Invoke(rot, IID_NULL, 0, DISPATCH_METHOD, &call.params, nullptr, nullptr, nullptr), DISP_E_NONAMEDARGS);
  // Cleared so that the next refusal can come only from the interface identifier.
  call.params.cNamedArgs = 0;
  EXPECT_EQ(d->Invoke(rot, IID_IDispatch, 0, DISPATCH_METHOD, &call.params, nullptr, nullptr, nullptr),
            DISP_E_UNKNOWNINTERFACE);
  d->Release();
  g_laAnswer = 1;
}
