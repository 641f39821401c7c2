// The automation object "Lvex50.Application": every script command not marked
// "AUTOMATION_DISABLED" is a method of its dispatch interface (identifier 1000 + the
// command's position among all commands, unsorted), called with the statement's arguments
// as integers and texts and answering a boolean; the properties "UserControl" and "Visible"
// and the method "DummyMethod1" are its fixed members (identifiers 1 to 3). Calls of one
// object share one run context, as the lines of a script do. The class is registered with
// the framework's object factory of this process; there is no outside caller.
#pragma once

#include <windows.h>
#include <win/afxdisp.h>

#include <langrun.h>

class LVEXPORT AutomationApp : public CCmdTarget {
  DECLARE_DYNCREATE(AutomationApp)
 public:
  AutomationApp();
  ~AutomationApp() override;

  RunContext &Context() { return m_context; }

  // The argument text of a call of a command of this format: each value and a comma.
  // S_OK, or the dispatch error with the offending argument's position (the first
  // argument written is 0) in argIndex.
  static HRESULT BuildArguments(const char *format, const DISPPARAMS *params, std::string &text, UINT *argIndex);

  BEGIN_INTERFACE_PART(RedefinedDispatch, IDispatch)
    HRESULT GetTypeInfoCount(UINT *count) override;
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **out) override;
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR *names, UINT count, LCID lcid, DISPID *ids) override;
    HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                   EXCEPINFO *excep, UINT *argErr) override;
  END_INTERFACE_PART(RedefinedDispatch)
  DECLARE_INTERFACE_MAP()
  DECLARE_DISPATCH_MAP()
  DECLARE_OLECREATE(AutomationApp)

 protected:
  bool GetUserControl();
  void SetUserControl(bool on);
  bool GetVisible();
  void SetVisible(bool on);
  void DummyMethod1();

 private:
  RunContext m_context;
};

// A new object of a class registered by its programmatic identifier (ignoring case), as
// IDispatch; the class's factory is registered on the first use.
LVEXPORT HRESULT LangCreateObject(const char *progId, IDispatch **out);
