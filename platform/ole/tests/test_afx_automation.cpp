// Automation objects of a creatable class: made through the class object registered in
// this process, reached through their IDispatch, typed arguments converted or refused
// with the value untouched, the object gone with its last reference; the application's
// OLE lock and user control under "/Embedding".
#include "ole_test_util.h"

#include <win/afxdisp.h>

// The framework expects one application object per program. The embedding test below gives it
// different command lines before AfxOleInit.
CWinApp theOleTestApp("OLE Test");

namespace {

// Constructions minus destructions, which lets a test see that the last Release really deleted the
// object.
int g_liveObjects = 0;

class CTestAutomation : public CCmdTarget {
  DECLARE_DYNCREATE(CTestAutomation)
 public:
  // Automation must be enabled for the object to have an IDispatch. The lock on the application
  // lasts as long as the object, so the lock count follows the number of live objects.
  CTestAutomation() {
    EnableAutomation();
    AfxOleLockApp();
    g_liveObjects++;
  }
  ~CTestAutomation() override {
    g_liveObjects--;
    AfxOleUnlockApp();
  }
  int scale = 3;
  int GetScale() { return scale; }
  void SetScale(int v) { scale = v; }
  // Joins its arguments, so 64 and "px" give "64px", which shows that both arrived in the right
  // order. The parameter types must agree with VTS_I2 VTS_BSTR in the map below, since the call is
  // built from those.
  bool Resize(short width, LPCSTR unit) {
    lastResize = std::to_string(width) + unit;
    return width > 0;
  }
  // Keeps its old text when a call is refused before reaching Resize.
  std::string lastResize;
  DECLARE_DISPATCH_MAP()
  DECLARE_OLECREATE(CTestAutomation)
};
// Entries get their dispatch ids by position: Scale is 1 and Resize is 2. Adding an entry makes 3
// valid and upsets the test that expects no such member.
IMPLEMENT_DYNCREATE(CTestAutomation, CCmdTarget)
BEGIN_DISPATCH_MAP(CTestAutomation, CCmdTarget)
  DISP_PROPERTY_EX(CTestAutomation, "Scale", GetScale, SetScale, VT_I4)
  DISP_FUNCTION(CTestAutomation, "Resize", Resize, VT_BOOL, VTS_I2 VTS_BSTR)
END_DISPATCH_MAP()
IMPLEMENT_OLECREATE(CTestAutomation, "Lumivex.TestAutomation", 0x5a1e0c31, 0x1d2e, 0x4f60, 0x9a, 0x11, 0x30, 0x42,
                    0x77, 0x0b, 0xc3, 0x5d)

DISPID IdOf(IDispatch *d, const char16_t *name) {
  LPOLESTR s = const_cast<LPOLESTR>(name);
  DISPID id = DISPID_UNKNOWN;
  EXPECT_EQ(d->GetIDsOfNames(IID_NULL, &s, 1, 0, &id), S_OK);
  return id;
}

// Automation wants the new value of a property as a named argument with the id DISPID_PROPERTYPUT.
// The VARIANT is copied shallowly, so a string in it still belongs to the caller.
HRESULT PutScale(IDispatch *d, VARIANT v, UINT *argErr) {
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS p{&v, &named, 1, 1};
  return d->Invoke(IdOf(d, u"scale"), IID_NULL, 0, DISPATCH_PROPERTYPUT, &p, nullptr, nullptr, argErr);
}

TEST(AfxAutomation, CreatedThroughItsRegisteredFactory) {
  olet::OleScope ole;
  IDispatch *d = nullptr;
  // Must come before the registration below, as it shows that the class cannot be created without
  // it.
  EXPECT_EQ(CoCreateInstance(CTestAutomation::guid, nullptr, CLSCTX_ALL, IID_IDispatch, (void **)&d),
            REGDB_E_CLASSNOTREG);
  ASSERT_TRUE(COleObjectFactory::UpdateRegistryAll());
  ASSERT_TRUE(COleObjectFactory::RegisterAll());
  EXPECT_EQ(COleObjectFactory::FindFactory(CTestAutomation::guid), &CTestAutomation::factory);
  ASSERT_EQ(CoCreateInstance(CTestAutomation::guid, nullptr, CLSCTX_ALL, IID_IDispatch, (void **)&d), S_OK);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(g_liveObjects, 1);
  EXPECT_EQ(AfxOleGetLockCount(), 1);
  auto *object = static_cast<CTestAutomation *>(CCmdTarget::FromIDispatch(d));
  ASSERT_NE(object, nullptr);
  // FALSE asks for the pointer without a new reference. The object's life therefore still hangs on
  // d alone, which the end of the test relies on.
  EXPECT_EQ(object->GetIDispatch(FALSE), d);

  // IUnknown is the dispatch interface; an unknown interface is refused.
  IUnknown *u = nullptr;
  EXPECT_EQ(d->QueryInterface(IID_IUnknown, (void **)&u), S_OK);
  EXPECT_EQ(u, static_cast<IUnknown *>(d));
  u->Release();
  EXPECT_EQ(d->QueryInterface(IID_IStream, (void **)&u), E_NOINTERFACE);
  EXPECT_EQ(u, nullptr);

  // Aggregation is refused.
  IClassFactory *cf = nullptr;
  ASSERT_EQ(CoGetClassObject(CTestAutomation::guid, CLSCTX_ALL, nullptr, IID_IClassFactory, (void **)&cf), S_OK);
  IUnknown *outer = d;
  EXPECT_EQ(cf->CreateInstance(outer, IID_IUnknown, (void **)&u), CLASS_E_NOAGGREGATION);
  cf->Release();

  // Setting the property: right types and convertible texts pass, the rest are refused
  // and leave the value as it was.
  struct Case {
    VARIANT v;
    HRESULT hr;
    int scale;
  };
  // The inputs are a plain integer, a numeric text, a text that is no number, a double beyond the
  // 32-bit range and an interface pointer.
  VARIANT i4{};
  i4.vt = VT_I4;
  i4.lVal = 40;
  VARIANT text{};
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(u"12");
  VARIANT word{};
  word.vt = VT_BSTR;
  word.bstrVal = SysAllocString(u"twelve");
  VARIANT huge{};
  huge.vt = VT_R8;
  huge.dblVal = 1e12;
  VARIANT unk{};
  unk.vt = VT_UNKNOWN;
  // Borrowed without AddRef, so this variant must not be cleared; that would release a reference
  // the test still needs.
  unk.punkVal = d;
  // The order matters, because scale carries over: 40, then 12 from the text, and the three
  // refused values must leave that 12 standing.
  Case cases[] = {{i4, S_OK, 40},
                  {text, S_OK, 12},
                  {word, DISP_E_TYPEMISMATCH, 12},
                  {huge, DISP_E_OVERFLOW, 12},
                  {unk, DISP_E_TYPEMISMATCH, 12}};
  for (auto &c : cases) {
    // Starts at a value no call here would report, so that reading 0 afterwards proves the failing
    // argument was written.
    UINT argErr = 99;
    EXPECT_EQ(PutScale(d, c.v, &argErr), c.hr) << c.v.vt;
    EXPECT_EQ(object->scale, c.scale) << c.v.vt;
    if (FAILED(c.hr)) {
      EXPECT_EQ(argErr, 0u);
    }
  }
  SysFreeString(text.bstrVal);
  SysFreeString(word.bstrVal);

  // A method with two arguments (given last first); the second wrongly typed is named.
  VARIANT args[2];
  VariantInit(&args[0]);
  VariantInit(&args[1]);
  args[0].vt = VT_BSTR;
  args[0].bstrVal = SysAllocString(u"px");
  args[1].vt = VT_I2;
  args[1].iVal = 64;
  // Points at args and does not copy it, so the second Invoke sees the changed args[0] through the
  // same p.
  DISPPARAMS p{args, nullptr, 2, 0};
  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(d->Invoke(IdOf(d, u"RESIZE"), IID_NULL, 0, DISPATCH_METHOD, &p, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.vt, VT_BOOL);
  EXPECT_EQ(result.boolVal, VARIANT_TRUE);
  EXPECT_EQ(object->lastResize, "64px");
  // Frees the "px" string before the slot is reused. The pointer stored next is again borrowed,
  // and the array is not cleared after that.
  VariantClear(&args[0]);
  args[0].vt = VT_DISPATCH;
  args[0].pdispVal = d;
  UINT argErr = 99;
  EXPECT_EQ(d->Invoke(IdOf(d, u"Resize"), IID_NULL, 0, DISPATCH_METHOD, &p, &result, nullptr, &argErr),
            DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argErr, 0u);  // the unit, last in the call, first in the array
  EXPECT_EQ(object->lastResize, "64px");
  EXPECT_EQ(d->Invoke(3, IID_NULL, 0, DISPATCH_METHOD, &p, &result, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);

  // The last reference deletes the object and lets the application go.
  d->Release();
  EXPECT_EQ(g_liveObjects, 0);
  EXPECT_EQ(AfxOleGetLockCount(), 0);

  // The factory is shared by the process, so its registration is withdrawn and the failed creation
  // from the start is checked again.
  COleObjectFactory::RevokeAll();
  EXPECT_FALSE(CTestAutomation::factory.IsRegistered());
  EXPECT_EQ(CoCreateInstance(CTestAutomation::guid, nullptr, CLSCTX_ALL, IID_IDispatch, (void **)&d),
            REGDB_E_CLASSNOTREG);
}

// A class that answers IDispatch itself: its own names from 1000 on, the map's members
// through the map.
class CCommandAutomation : public CCmdTarget {
 public:
  CCommandAutomation() { EnableAutomation(); }
  bool visible = false;
  // The ids handled by the class itself, in call order. Calls that go to the map leave no entry.
  std::vector<DISPID> ran;
  bool GetVisible() { return visible; }
  void SetVisible(bool on) { visible = on; }
  DECLARE_DISPATCH_MAP()

 protected:
  // Declares a nested object that implements IDispatch and is part of the outer one.
  // METHOD_PROLOGUE gives its methods pThis, the CCommandAutomation around it.
  BEGIN_INTERFACE_PART(Dispatch, IDispatch)
    HRESULT GetTypeInfoCount(UINT *count) override {
      *count = 0;
      return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    // Catches just the exact name "RUN" asked for on its own. Other requests go to the map, which
    // matches "visible" to its entry and gives it id 1.
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR *names, UINT count, LCID, DISPID *ids) override {
      METHOD_PROLOGUE(CCommandAutomation, Dispatch)
      if (count == 1 && std::u16string(names[0]) == u"RUN") {
        ids[0] = 1000;
        return S_OK;
      }
      return lvdisp::GetIDs(pThis->GetDispatchMap(), riid, names, count, ids);
    }
    // Ids from 1000 on are recorded without a look at flags or arguments. The map numbers its few
    // entries from 1, so the two ranges do not meet.
    HRESULT Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS *p, VARIANT *result, EXCEPINFO *,
                   UINT *argErr) override {
      METHOD_PROLOGUE(CCommandAutomation, Dispatch)
      if (id >= 1000) {
        pThis->ran.push_back(id);
        return S_OK;
      }
      return lvdisp::InvokeMap(pThis, pThis->GetDispatchMap(), id, riid, flags, p, result, argErr);
    }
  END_INTERFACE_PART(Dispatch)
  DECLARE_INTERFACE_MAP()
};
BEGIN_DISPATCH_MAP(CCommandAutomation, CCmdTarget)
  DISP_PROPERTY_EX(CCommandAutomation, "Visible", GetVisible, SetVisible, VT_BOOL)
END_DISPATCH_MAP()
BEGIN_INTERFACE_MAP(CCommandAutomation, CCmdTarget)
  INTERFACE_PART(CCommandAutomation, IID_IDispatch, Dispatch)
END_INTERFACE_MAP()

TEST(AfxAutomation, AClassAnswersIDispatchItself) {
  // Starts with one reference from its creation, and the query adds a second. Both are given back
  // at the end, the interface first.
  auto *object = new CCommandAutomation;
  IDispatch *d = nullptr;
  ASSERT_EQ(object->ExternalQueryInterface(IID_IDispatch, (void **)&d), S_OK);
  EXPECT_NE(d, object->GetIDispatch(FALSE));  // its own part, not the map's IDispatch
  EXPECT_EQ(IdOf(d, u"RUN"), 1000);
  EXPECT_EQ(IdOf(d, u"visible"), 1);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXPECT_EQ(d->Invoke(1000, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(object->ran, std::vector<DISPID>{1000});
  VARIANT on;
  VariantInit(&on);
  on.vt = VT_BOOL;
  on.boolVal = VARIANT_TRUE;
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS put{&on, &named, 1, 1};
  EXPECT_EQ(d->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr), S_OK);
  EXPECT_TRUE(object->visible);
  d->Release();
  object->ExternalRelease();  // the creation reference: the object goes
}

TEST(AfxAutomation, StartedForEmbeddingEndsWithTheLastLock) {
  // The two switches that take control from the user, with an empty line and a longer word as
  // counterparts. "/Embeddingx" shows that the whole switch has to match.
  struct Line {
    const char *line;
    BOOL userCtrl;
  } lines[] = {{"", TRUE}, {"/Embedding", FALSE}, {"-automation", FALSE}, {"/Embeddingx", TRUE}};
  for (auto &l : lines) {
    // Reset in each round, because an earlier line may have turned user control off.
    AfxOleSetUserCtrl(TRUE);
    theOleTestApp.SetCommandLine(l.line);
    ASSERT_TRUE(AfxOleInit());
    EXPECT_EQ(AfxOleGetUserCtrl(), l.userCtrl) << l.line;
    // No main window: the end is a quit message for this thread's loop.
    MSG m;
    // Empties the queue first, so that a quit message found later can come only from the unlock
    // below.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    // Takes the lock count from 0 to 1 and back. Reaching 0 is what ends an application that the
    // user does not control.
    AfxOleLockApp();
    AfxOleUnlockApp();
    bool quit = PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
    EXPECT_EQ(quit, !l.userCtrl) << l.line;
    AfxOleTerm();
  }
  // Command line and user control are global to the process, so they are put back for tests that
  // run later.
  theOleTestApp.SetCommandLine("");
  AfxOleSetUserCtrl(TRUE);
}

}  // namespace
