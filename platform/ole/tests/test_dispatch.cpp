// Dispatch maps: members numbered from 1 in map order (the class's own, then its base's),
// names without regard to case, properties and methods with converted arguments, and
// wrongly typed or counted calls refused.
#include "ole_test_util.h"

#include <win/afxdisp.h>

namespace {

// Drives an IDispatch built over a plain C++ object and its dispatch map. Base and App supply the
// members, and their maps tie names to functions, result types and parameter types. The test first
// looks names up, then calls by number through Invoke, and checks the effect in the App object
// itself as well as in the returned VARIANT.
class Base {
 public:
  int dummyCalls = 0;
  void DummyMethod1() { dummyCalls++; }
  DECLARE_DISPATCH_MAP()
};
BEGIN_DISPATCH_MAP(Base, void)
  DISP_FUNCTION(Base, "DummyMethod1", DummyMethod1, VT_EMPTY, VTS_NONE)
END_DISPATCH_MAP()

class App : public Base {
 public:
  bool userControl = false, visible = false;
  std::string joined;
  bool GetUserControl() { return userControl; }
  void SetUserControl(bool on) { userControl = on; }
  bool GetVisible() { return visible; }
  void SetVisible(bool on) { visible = on; }
  LONG Join(LPCSTR text, short n) {
    // Keeps the converted arguments visible to the test; the returned length gives it a result to
    // compare.
    joined = text + std::string(":") + std::to_string(n);
    return (LONG)joined.size();
  }
  DECLARE_DISPATCH_MAP()
};
// The order here fixes the numbers 1 to 3, and Base's entry follows as 4. Adding or moving an
// entry shifts the numbers that the test passes to Invoke.
BEGIN_DISPATCH_MAP(App, Base)
  DISP_PROPERTY_EX(App, "UserControl", GetUserControl, SetUserControl, VT_BOOL)
  DISP_PROPERTY_EX(App, "Visible", GetVisible, SetVisible, VT_BOOL)
  DISP_FUNCTION(App, "Join", Join, VT_I4, VTS_BSTR VTS_I2)
END_DISPATCH_MAP()

TEST(DispatchMap, NamesNumbersAndCalls) {
  App app;
  // Works on app through a pointer, so app has to outlive it.
  auto *d = new COleDispatchImpl(&app, App::GetThisDispatchMap());
  struct Name {
    const char16_t *name;
    HRESULT hr;
    DISPID id;
  } names[] = {{u"UserControl", S_OK, 1}, {u"visible", S_OK, 2}, {u"JOIN", S_OK, 3}, {u"DummyMethod1", S_OK, 4},
               {u"Nothing", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN}};
  for (auto &n : names) {
    LPOLESTR s = const_cast<LPOLESTR>(n.name);
    // A preset value no member has, so the unknown name shows that DISPID_UNKNOWN was really
    // written.
    DISPID id = 77;
    EXPECT_EQ(d->GetIDsOfNames(IID_NULL, &s, 1, 0, &id), n.hr);
    EXPECT_EQ(id, n.id);
  }
  LPOLESTR s = const_cast<LPOLESTR>(u"Visible");
  DISPID id;
  EXPECT_EQ(d->GetIDsOfNames(IID_IDispatch, &s, 1, 0, &id), DISP_E_UNKNOWNINTERFACE);

  // put Visible = "True" (converted), get it back
  VARIANT arg;
  VariantInit(&arg);
  arg.vt = VT_BSTR;
  arg.bstrVal = SysAllocString(u"True");
  // A property put passes its new value as an argument named with this reserved id.
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS p{&arg, &put, 1, 1};
  ASSERT_EQ(d->Invoke(2, IID_NULL, 0, DISPATCH_PROPERTYPUT, &p, nullptr, nullptr, nullptr), S_OK);
  EXPECT_TRUE(app.visible);
  VariantClear(&arg);
  VARIANT r;
  VariantInit(&r);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  ASSERT_EQ(d->Invoke(2, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &r, nullptr, nullptr), S_OK);
  EXPECT_EQ(r.vt, VT_BOOL);
  EXPECT_EQ(r.boolVal, VARIANT_TRUE);

  // Join("ab", 7): arguments arrive last first
  VARIANT args[2];
  VariantInit(&args[0]);
  VariantInit(&args[1]);
  // Sent as a double on purpose: the map declares a short, so 7.0 must be converted on the way.
  args[0].vt = VT_R8;
  args[0].dblVal = 7;
  args[1].vt = VT_BSTR;
  args[1].bstrVal = SysAllocString(u"ab");
  DISPPARAMS j{args, nullptr, 2, 0};
  ASSERT_EQ(d->Invoke(3, IID_NULL, 0, DISPATCH_METHOD, &j, &r, nullptr, nullptr), S_OK);
  EXPECT_EQ(app.joined, "ab:7");
  EXPECT_EQ(r.vt, VT_I4);
  EXPECT_EQ(r.lVal, 4);

  // refused calls
  UINT argErr = 99;
  args[0].dblVal = 1e9;  // no short holds it
  EXPECT_EQ(d->Invoke(3, IID_NULL, 0, DISPATCH_METHOD, &j, &r, nullptr, &argErr), DISP_E_OVERFLOW);
  // The index is into the array, where the number comes first, although it is Join's second
  // parameter.
  EXPECT_EQ(argErr, 0u);
  args[0].vt = VT_UNKNOWN;
  args[0].punkVal = nullptr;
  EXPECT_EQ(d->Invoke(3, IID_NULL, 0, DISPATCH_METHOD, &j, &r, nullptr, &argErr), DISP_E_TYPEMISMATCH);
  // Passes the text alone, one argument fewer than Join declares.
  DISPPARAMS shortCall{&args[1], nullptr, 1, 0};
  EXPECT_EQ(d->Invoke(3, IID_NULL, 0, DISPATCH_METHOD, &shortCall, &r, nullptr, nullptr), DISP_E_BADPARAMCOUNT);
  DISPPARAMS lying{nullptr, nullptr, 2, 0};
  EXPECT_EQ(d->Invoke(3, IID_NULL, 0, DISPATCH_METHOD, &lying, &r, nullptr, nullptr), E_INVALIDARG);
  // Valid numbers run from 1 to 4, so these lie just outside, below zero and far beyond.
  for (DISPID bad : {0, 5, -1, 1000})
    EXPECT_EQ(d->Invoke(bad, IID_NULL, 0, DISPATCH_METHOD, &none, &r, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
  // Member 1 exists but is a property, so calling it as a method finds nothing.
  EXPECT_EQ(d->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &none, &r, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
  // A member without parameters may be called with no DISPPARAMS at all.
  ASSERT_EQ(d->Invoke(4, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(app.dummyCalls, 1);
  // The string still belongs to the test, after the refused calls as well.
  VariantClear(&args[1]);
  d->Release();
}

}  // namespace
