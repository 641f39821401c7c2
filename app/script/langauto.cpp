// The automation object (see langauto.h).
#include <hostapi.h>
#include <langauto.h>
#include <langcommand.h>
#include <langlex.h>

#include <strings.h>

#include <cstdio>
#include <vector>

namespace {

// Every command of the dictionary, unsorted, made on the first use.
const LangCommandList &LaCommands() {
  // Filled once and never changed afterwards, which matters because a command's position in this
  // list is the base of its dispatch id. GetIDsOfNames and Invoke must both see the same order.
  static const LangCommandList list = [] {
    LangCommandList l;
    GetAllCommands(l, false);
    return l;
  }();
  return list;
}

// Thrown by LaInteger and BuildArguments, and caught only inside BuildArguments. The index counts
// from 0 in the order the client wrote the arguments, not in array order.
struct LaDispatchExcept {
  HRESULT code;
  UINT index;
};

// The next character of the format that is not a blank; 0 at its end.
char LaNextFormatChar(const char *&f) {
  while (*f == ' ' || *f == '\t') ++f;
  // At the end the cursor stays on the terminator, so a further call gives 0 again instead of
  // running past the text.
  return *f ? *f++ : '\0';
}

// The integer value of an argument by its variant type.
int LaInteger(const VARIANT &v, UINT index) {
  // The by-value members of the variant share one union, so the address of llVal serves for each
  // width; the switch below picks the type to read through.
  const void *p = (v.vt & VT_BYREF) ? v.byref : &v.llVal;
  const VARTYPE t = v.vt & ~VARTYPE(VT_BYREF);
  if ((v.vt & VT_BYREF) && !p) throw LaDispatchExcept{DISP_E_TYPEMISMATCH, index};
  if (v.vt & VT_BYREF) {
    // By reference only these four types are taken; the other integer types are accepted by value
    // alone.
    if (t != VT_I2 && t != VT_BOOL && t != VT_I4 && t != VT_UI1) throw LaDispatchExcept{DISP_E_TYPEMISMATCH, index};
  }
  switch (t) {
    case VT_I2:
    // Both are signed 16-bit values, so a VARIANT_TRUE argument reaches the command as -1, not 1.
    case VT_BOOL: return *static_cast<const SHORT *>(p);
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    // Unsigned values are read as signed 32-bit ones: 4294967295 becomes -1.
    case VT_UINT: return *static_cast<const LONG *>(p);
    case VT_I1: return *static_cast<const signed char *>(p);
    case VT_UI1: return *static_cast<const BYTE *>(p);
    case VT_UI2: return *static_cast<const USHORT *>(p);
    default: throw LaDispatchExcept{DISP_E_TYPEMISMATCH, index};
  }
}

std::string LaNarrow(const OLECHAR *s) {
  if (!s) return std::string();
  size_t n = 0;
  while (s[n]) ++n;
  return lvdisp::NarrowN(s, n);
}

HWND LaMainWindow() {
  // The application's own main window comes first, the host site's is the fallback. The result can
  // be null, so callers test it before showing or hiding.
  CWinApp *app = AfxGetApp();
  if (app && app->m_pMainWnd) return app->m_pMainWnd->m_hWnd;
  LVSITE *s = GetLangHostSite();
  return s ? LVGetMainWnd(s) : nullptr;
}

}  // namespace

IMPLEMENT_DYNCREATE(AutomationApp, CCmdTarget)
// the class and its dispatch interface are this program's own
IMPLEMENT_OLECREATE(AutomationApp, "Lvex50.Application", 0x6c1d2f40, 0x5b1e, 0x4a7d, 0x9c, 0x31, 0x4c, 0x56, 0x58, 0x35,
                    0x30, 0x41)

BEGIN_INTERFACE_MAP(AutomationApp, CCmdTarget)
  INTERFACE_PART(AutomationApp, IID_IDispatch, RedefinedDispatch)
END_INTERFACE_MAP()

BEGIN_DISPATCH_MAP(AutomationApp, CCmdTarget)
  DISP_PROPERTY_EX(AutomationApp, "UserControl", GetUserControl, SetUserControl, VT_BOOL)
  DISP_PROPERTY_EX(AutomationApp, "Visible", GetVisible, SetVisible, VT_BOOL)
  DISP_FUNCTION(AutomationApp, "DummyMethod1", DummyMethod1, VT_EMPTY, VTS_NONE)
END_DISPATCH_MAP()

AutomationApp::AutomationApp() {
  EnableAutomation();
  // Each living object holds one lock on the application, given back in the destructor; the two
  // calls must stay paired.
  AfxOleLockApp();
}

AutomationApp::~AutomationApp() { AfxOleUnlockApp(); }

bool AutomationApp::GetUserControl() { return AfxOleGetUserCtrl() != FALSE; }
void AutomationApp::SetUserControl(bool on) {
  // Control can be given to the user but not taken back through this property.
  if (!on) return;
  AfxOleSetUserCtrl(TRUE);
  if (HWND main = LaMainWindow()) ::ShowWindow(main, SW_SHOW);
}
bool AutomationApp::GetVisible() {
  HWND main = LaMainWindow();
  return main && ::IsWindowVisible(main);
}
void AutomationApp::SetVisible(bool on) {
  HWND main = LaMainWindow();
  if (!main || on == (::IsWindowVisible(main) != FALSE)) return;
  // While the user has control, a client's request to hide the window is ignored.
  if (!on && AfxOleGetUserCtrl()) return;
  ::ShowWindow(main, on ? SW_SHOW : SW_HIDE);
}
void AutomationApp::DummyMethod1() { ::MessageBoxA(LaMainWindow(), "AutomationApp::DummyMethod1() invoked!", "", MB_OK); }

// Turns the client's variants into the argument text a script statement would carry, walking the
// command's format. With the format "%d,%p" and the arguments 5, 10, 20 the array holds 20, 10, 5;
// arg(0) is element 2, and the text becomes "5,10,20,". The argument readers take the comma after
// each argument, so the last one may stay.
HRESULT AutomationApp::BuildArguments(const char *format, const DISPPARAMS *params, std::string &text, UINT *argIndex) {
  text.clear();
  const UINT count = params ? params->cArgs : 0;
  UINT used = 0;
  // the first argument the client wrote is the last of the array
  auto arg = [&](UINT u) -> const VARIANT & { return params->rgvarg[count - 1 - u]; };
  const char *f = format ? format : "";
  try {
    char c = LaNextFormatChar(f);
    while (c) {
      if (c != '%') return E_FAIL;
      const char k = LaNextFormatChar(f);
      // A point, a colour and a rectangle are passed as 2, 3 and 4 separate integers, not as one
      // argument.
      int numbers = k == 'd' ? 1 : k == 'p' ? 2 : k == 'c' ? 3 : k == 'r' ? 4 : 0;
      if (k == 's') {
        if (used >= count) return DISP_E_BADPARAMCOUNT;
        const VARIANT &v = arg(used);
        if (v.vt != VT_BSTR) throw LaDispatchExcept{DISP_E_TYPEMISMATCH, used};
        // Quoting keeps commas, brackets and quotes inside the client's string from being read as
        // argument syntax.
        text += QuoteStringLiteral(lvdisp::Narrow(v.bstrVal).c_str()) + ",";
        ++used;
      } else if (numbers) {
        // used never exceeds count, so this unsigned subtraction cannot wrap.
        if (count - used < UINT(numbers)) return DISP_E_BADPARAMCOUNT;
        for (int i = 0; i < numbers; ++i, ++used) text += std::to_string(LaInteger(arg(used), used)) + ",";
      } else {
        return E_FAIL;
      }
      c = LaNextFormatChar(f);
      // The comma between two parameter kinds is optional; "%d%d" and "%d,%d" read the same.
      if (c == ',') c = LaNextFormatChar(f);
    }
  } catch (const LaDispatchExcept &e) {
    if (argIndex) *argIndex = e.index;
    return e.code;
  }
  return S_OK;
}

HRESULT AutomationApp::XRedefinedDispatch::GetTypeInfoCount(UINT *count) {
  // No type information is offered, so clients have to find members by name through GetIDsOfNames.
  if (count) *count = 0;
  return E_NOTIMPL;
}
HRESULT AutomationApp::XRedefinedDispatch::GetTypeInfo(UINT, LCID, ITypeInfo **out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}

// Looks each name up among the script commands first, ignoring case, and only then in the dispatch
// map, so a command hides a property or method of the same name.
HRESULT AutomationApp::XRedefinedDispatch::GetIDsOfNames(REFIID riid, LPOLESTR *names, UINT count, LCID,
                                                         DISPID *ids) {
  METHOD_PROLOGUE(AutomationApp, RedefinedDispatch)
  const LangCommandList &list = LaCommands();
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  if (count && (!names || !ids)) return E_INVALIDARG;
  for (UINT i = 0; i < count; ++i) {
    const std::string name = LaNarrow(names[i]);
    ids[i] = DISPID_UNKNOWN;
    for (size_t n = 0; n < list.size(); ++n)
      if (!list[n]->IsAutomationDisabled() && strcasecmp(list[n]->GetName(), name.c_str()) == 0) {
        // The command at position 7 gets id 1007. Disabled commands are passed over but still
        // count, so the ids of the others do not depend on them.
        ids[i] = DISPID(1000 + n);
        break;
      }
    if (ids[i] != DISPID_UNKNOWN) continue;
    HRESULT hr = lvdisp::GetIDs(pThis->GetDispatchMap(), riid, &names[i], 1, &ids[i]);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// Runs a script command for an id that falls in the list's range from 1000 up, and hands other ids
// to the dispatch map, which serves UserControl, Visible and DummyMethod1. Id 1003 selects list
// entry 3.
HRESULT AutomationApp::XRedefinedDispatch::Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS *params,
                                                  VARIANT *result, EXCEPINFO *, UINT *argErr) {
  METHOD_PROLOGUE(AutomationApp, RedefinedDispatch)
  const LangCommandList &list = LaCommands();
  const long index = long(id) - 1000;
  if (list.empty() || index < 0 || size_t(index) >= list.size())
    return lvdisp::InvokeMap(pThis, pThis->GetDispatchMap(), id, riid, flags, params, result, argErr);
  if (result) VariantClear(result);
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  LangCommand *command = list[size_t(index)];
  // GetIDsOfNames never gives out such an id as a command, but a client can still pass the number
  // directly.
  if (command->IsAutomationDisabled()) return DISP_E_MEMBERNOTFOUND;
  if (params && params->cNamedArgs) return DISP_E_NONAMEDARGS;
  if (params && params->cArgs && !params->rgvarg) return E_INVALIDARG;
  try {
    std::string args;
    UINT u = 0;
    HRESULT hr = BuildArguments(command->GetFormat(), params, args, &u);
    if (FAILED(hr)) {
      // the position in the argument array, which holds the arguments in reverse order
      if (hr == DISP_E_TYPEMISMATCH && argErr && params) *argErr = params->cArgs - 1 - u;
      return hr;
    }
    // The object's one context goes to every command called through it, so state a command leaves
    // there is still present for the next call.
    const int done = command->Execute(args.c_str(), &pThis->m_context);
    if (result) {
      result->vt = VT_BOOL;
      // A command that answers 0 still returns S_OK; the client learns of it only from this value.
      result->boolVal = VARIANT_BOOL(done & 0xFFFF);
    }
    HWND main = LaMainWindow();
    // Under user control the main window must not stay hidden after a command.
    if (AfxOleGetUserCtrl() && main && !::IsWindowVisible(main)) ::ShowWindow(main, SW_SHOW);
    return S_OK;
  } catch (...) {
    // A C++ exception must not cross the COM boundary, so whatever the command throws ends here as
    // a plain failure code.
    return E_FAIL;
  }
}

// Accepts only this program's own ProgID, in any case, and creates the object through COM rather
// than directly. The class factory therefore has to be registered first, which is done here when
// needed and not repeated on later calls.
HRESULT LangCreateObject(const char *progId, IDispatch **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  COleObjectFactory &f = AutomationApp::factory;
  if (!progId || strcasecmp(progId, f.GetProgID()) != 0) return REGDB_E_CLASSNOTREG;
  if (!f.IsRegistered() && !f.Register()) return CO_E_CLASSSTRING;
  return CoCreateInstance(f.GetClassID(), nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                          reinterpret_cast<void **>(out));
}
