// Identifiers, class objects, BSTR strings and VARIANT conversions.
#include "ole_test_util.h"

#include <cmath>

namespace {

// Calls the basic COM services directly and compares exact results and failure codes: GUID text,
// class registration, BSTR lengths, VARIANT conversion and copying, and the fetching of dispatch
// arguments. Thing and Factory are small counted objects for the class tests, and a Thing also
// shows what copying and clearing a VARIANT does to a reference. The conversion tests run from
// tables and turn each successful result into VT_R8 again, so that one double can check any target
// type.
TEST(Guid, TextRoundTripAndBadText) {
  GUID g;
  ASSERT_EQ(CoCreateGuid(&g), S_OK);
  OLECHAR text[39];
  ASSERT_EQ(StringFromGUID2(g, text, 39), 39);
  // The text is 38 characters and its terminator needs one more, so a buffer of 38 is refused with
  // 0.
  EXPECT_EQ(StringFromGUID2(g, text, 38), 0);
  CLSID back;
  ASSERT_EQ(CLSIDFromString(text, &back), S_OK);
  EXPECT_TRUE(IsEqualGUID(g, back));
  StringFromGUID2(IID_IDispatch, text, 39);
  EXPECT_EQ(std::u16string(text), u"{00020400-0000-0000-C000-000000000046}");
  for (const char16_t *bad : {u"{00020400-0000-0000-C000-00000000004}", u"{00020400-0000-0000-C000-00000000004G}",
                              u"00020400-0000-0000-C000-000000000046", u""})
    EXPECT_EQ(CLSIDFromString(bad, &back), CO_E_CLASSSTRING);
}

// Must be created with new: it starts with one reference, owned by its creator, and deletes itself
// when the count reaches zero.
struct Thing final : IUnknown {
  std::atomic<ULONG> refs{1};
  HRESULT QueryInterface(REFIID riid, void **out) override {
    if (riid == IID_IUnknown) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override {
    // The count is kept in a local because refs no longer exists once the object is deleted.
    ULONG n = --refs;
    if (!n) delete this;
    return n;
  }
};

// Its Release never deletes, so a test can keep it on the stack and read refs after others have
// let go.
struct Factory : IClassFactory {
  std::atomic<ULONG> refs{1};
  int made = 0;
  HRESULT QueryInterface(REFIID riid, void **out) override {
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **out) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    auto *t = new Thing;
    // Counted before the interface is asked for, so an object whose interface is refused still
    // counts.
    made++;
    HRESULT hr = t->QueryInterface(riid, out);
    // Gives up the creation reference. After a successful query the caller holds the only one
    // left; after a refused query the count goes from 1 to 0 and the object is destroyed here.
    t->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

TEST(ClassObjects, RegisteredInProcessOnly) {
  const CLSID clsid = {0x5A3C0001, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
  Factory f;
  IUnknown *u = nullptr;
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, (void **)&u), REGDB_E_CLASSNOTREG);
  DWORD cookie = 0, single = 0;
  ASSERT_EQ(CoRegisterClassObject(clsid, &f, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
  // One reference is the factory's own and one belongs to the registration; revoking brings it
  // back to 1.
  EXPECT_EQ(f.refs, 2u);
  for (int i = 0; i < 2; i++) {
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, (void **)&u), S_OK);
    u->Release();
  }
  // The factory is found and makes a Thing, and it is Thing's QueryInterface that refuses
  // IDispatch.
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch, (void **)&u), E_NOINTERFACE);
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
  // A cookie is good for one revocation.
  EXPECT_EQ(CoRevokeClassObject(cookie), E_INVALIDARG);
  EXPECT_EQ(f.refs, 1u);
  // a single-use registration makes one object
  ASSERT_EQ(CoRegisterClassObject(clsid, &f, CLSCTX_LOCAL_SERVER, REGCLS_SINGLEUSE, &single), S_OK);
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, (void **)&u), S_OK);
  u->Release();
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, (void **)&u), REGDB_E_CLASSNOTREG);
  CoRevokeClassObject(single);
  // Two from the loop, one refused and one from the single-use registration. The failed lookups
  // never reached the factory.
  EXPECT_EQ(f.made, 4);  // the refused interface made one too
}

TEST(Bstr, LengthsAndNull) {
  BSTR a = SysAllocString(u"Lumivex");
  EXPECT_EQ(SysStringLen(a), 7u);
  EXPECT_EQ(SysStringByteLen(a), 14u);
  EXPECT_EQ(a[7], 0);
  BSTR b = SysAllocStringLen(u"ab\0cd", 5);  // embedded zero kept
  EXPECT_EQ(SysStringLen(b), 5u);
  EXPECT_EQ(b[3], u'c');
  BSTR c = SysAllocStringByteLen("xyz", 3);  // odd byte length
  EXPECT_EQ(SysStringByteLen(c), 3u);
  // Length in characters is the byte length halved and rounded down: 3 / 2 = 1.
  EXPECT_EQ(SysStringLen(c), 1u);
  // Six UTF-8 bytes become three UTF-16 units, as the second character needs a surrogate pair.
  BSTR u8 = LvSysAllocStringA("\xC3\xA9\xF0\x9F\x98\x80");  // e acute, one astral character
  EXPECT_EQ(std::u16string(u8, SysStringLen(u8)), u"\u00E9\U0001F600");
  // Passed by address because the string may move; the loop below must free the pointer left in a.
  EXPECT_TRUE(SysReAllocString(&a, u"x"));
  EXPECT_EQ(SysStringLen(a), 1u);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysAllocStringLen(nullptr, 0x7FFFFFFF), nullptr);  // too long: refused
  for (BSTR s : {a, b, c, u8}) SysFreeString(s);
  SysFreeString(nullptr);
}

// The tag is written after VariantInit, which would reset it to VT_EMPTY. The value is left for
// the caller to set.
VARIANT Var(VARTYPE vt) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  return v;
}

TEST(Variant, Conversions) {
  struct Case {
    VARIANT from;
    VARTYPE to;
    HRESULT hr;
    double value;  // as VT_R8 after the conversion, when it succeeds
  };
  VARIANT i4 = Var(VT_I4);
  i4.lVal = 70000;
  VARIANT r8 = Var(VT_R8);
  r8.dblVal = 2.5;
  VARIANT r8n = Var(VT_R8);
  r8n.dblVal = -3.5;
  VARIANT big = Var(VT_R8);
  big.dblVal = 1e300;
  VARIANT b = Var(VT_BOOL);
  b.boolVal = VARIANT_TRUE;
  VARIANT ui8 = Var(VT_UI8);
  ui8.ullVal = 0xFFFFFFFFFFFFFFFFull;
  // Halves round to the even neighbour: 2.5 gives 2 and -3.5 gives -4. 70000 is beyond a short's
  // 32767, and true is -1 because VARIANT_TRUE has all bits set.
  Case cases[] = {
      {i4, VT_I2, DISP_E_OVERFLOW, 0},   {i4, VT_R8, S_OK, 70000}, {i4, VT_UI1, DISP_E_OVERFLOW, 0},
      {r8, VT_I4, S_OK, 2},              {r8n, VT_I2, S_OK, -4},   {big, VT_R4, DISP_E_OVERFLOW, 0},
      {big, VT_I8, DISP_E_OVERFLOW, 0},  {b, VT_I4, S_OK, -1},     {ui8, VT_I8, DISP_E_OVERFLOW, 0},
      {Var(VT_EMPTY), VT_I4, S_OK, 0},   {Var(VT_NULL), VT_I4, DISP_E_TYPEMISMATCH, 0},
      {Var(VT_UNKNOWN), VT_I4, DISP_E_TYPEMISMATCH, 0}, {Var(0x77), VT_I4, DISP_E_BADVARTYPE, 0},
      {i4, 0x77, DISP_E_BADVARTYPE, 0},
  };
  for (auto &c : cases) {
    VARIANT out;
    VariantInit(&out);
    EXPECT_EQ(VariantChangeType(&out, &c.from, 0, c.to), c.hr) << c.from.vt << "->" << c.to;
    if (c.hr == S_OK) {
      EXPECT_EQ(out.vt, c.to);
      VARIANT d;
      VariantInit(&d);
      ASSERT_EQ(VariantChangeType(&d, &out, 0, VT_R8), S_OK);
      EXPECT_EQ(d.dblVal, c.value);
    } else {
      EXPECT_EQ(out.vt, VT_EMPTY);  // left alone
    }
  }
}

TEST(Variant, StringsBothWays) {
  // Blanks around a number are accepted, but trailing letters and the word nan are a type
  // mismatch. A well-formed number that is too large, such as 40000 for a short, is an overflow
  // instead.
  struct Case {
    const char *text;
    VARTYPE to;
    HRESULT hr;
    double value;
  } cases[] = {
      {" 42 ", VT_I4, S_OK, 42},       {"12a", VT_I4, DISP_E_TYPEMISMATCH, 0}, {"", VT_R8, DISP_E_TYPEMISMATCH, 0},
      {"1e999", VT_R8, DISP_E_OVERFLOW, 0}, {"40000", VT_I2, DISP_E_OVERFLOW, 0}, {"-1.25", VT_R8, S_OK, -1.25},
      {"9223372036854775807", VT_I8, S_OK, 9223372036854775807.0}, {"-1", VT_UI8, DISP_E_OVERFLOW, 0},
      {"True", VT_BOOL, S_OK, -1},     {"nan", VT_R8, DISP_E_TYPEMISMATCH, 0},
  };
  for (auto &c : cases) {
    VARIANT s = Var(VT_BSTR), out;
    s.bstrVal = LvSysAllocStringA(c.text);
    VariantInit(&out);
    EXPECT_EQ(VariantChangeType(&out, &s, 0, c.to), c.hr) << c.text;
    if (c.hr == S_OK) {
      VARIANT d;
      VariantInit(&d);
      ASSERT_EQ(VariantChangeType(&d, &out, 0, VT_R8), S_OK);
      EXPECT_EQ(d.dblVal, c.value) << c.text;
    }
    // Runs after failures too, which is why out is initialised before the conversion.
    VariantClear(&out);
    VariantClear(&s);
  }
  VARIANT r = Var(VT_R8), t;
  r.dblVal = 0.1;
  VariantInit(&t);
  ASSERT_EQ(VariantChangeType(&t, &r, 0, VT_BSTR), S_OK);
  EXPECT_EQ(std::u16string(t.bstrVal), u"0.1");
  ASSERT_EQ(VariantChangeType(&t, &t, 0, VT_DISPATCH), DISP_E_TYPEMISMATCH);  // in place, refused: left alone
  EXPECT_EQ(t.vt, VT_BSTR);
  VariantClear(&t);
}

TEST(Variant, ClearCopyAndByRef) {
  VARIANT bad = Var(0x99);
  EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
  EXPECT_EQ(bad.vt, 0x99);
  VARIANT s = Var(VT_BSTR), c;
  s.bstrVal = SysAllocString(u"abc");
  VariantInit(&c);
  ASSERT_EQ(VariantCopy(&c, &s), S_OK);
  EXPECT_NE(c.bstrVal, s.bstrVal);
  // The source goes first, so the text read next can only come from the copy's own string.
  VariantClear(&s);
  EXPECT_EQ(std::u16string(c.bstrVal), u"abc");
  VariantClear(&c);
  auto *t = new Thing;
  VARIANT u = Var(VT_UNKNOWN);
  u.punkVal = t;
  ASSERT_EQ(VariantCopy(&c, &u), S_OK);
  // Copying an interface pointer shares the object and adds a reference: 1 + 1 = 2.
  EXPECT_EQ(t->refs, 2u);
  VariantClear(&c);
  // Destroys the Thing, so t must not be used after this.
  VariantClear(&u);  // the last reference
  LONG l = 5;
  // The VARIANT holds only the address of l, and the conversion reads the 5 through it.
  VARIANT ref = Var(VT_I4 | VT_BYREF);
  ref.plVal = &l;
  ASSERT_EQ(VariantChangeType(&c, &ref, 0, VT_R8), S_OK);
  EXPECT_EQ(c.dblVal, 5.0);
  ref.plVal = nullptr;
  EXPECT_EQ(VariantChangeType(&c, &ref, 0, VT_R8), E_INVALIDARG);
}

TEST(Dispatch, GetParam) {
  VARIANT args[3];
  for (auto &a : args) VariantInit(&a);
  // arguments arrive last first: (7, "x", named 5 = 2.5)
  args[0].vt = VT_R8;
  args[0].dblVal = 2.5;
  args[1].vt = VT_BSTR;
  args[1].bstrVal = SysAllocString(u"x");
  args[2].vt = VT_I4;
  args[2].lVal = 7;
  DISPID named[] = {5};
  // Three arguments, one of them named. Named ones come first in the array, so position 0 is
  // args[3 - 1 - 0], the 7, while id 5 matches named[0] and so args[0].
  DISPPARAMS p{args, named, 3, 1};
  VARIANT r;
  UINT err = 99;
  ASSERT_EQ(DispGetParam(&p, 0, VT_I2, &r, &err), S_OK);
  EXPECT_EQ(r.iVal, 7);
  ASSERT_EQ(DispGetParam(&p, 5, VT_R8, &r, &err), S_OK);
  EXPECT_EQ(r.dblVal, 2.5);
  EXPECT_EQ(DispGetParam(&p, 1, VT_I4, &r, &err), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(err, 1u);
  // Only positions 0 and 1 exist; the third argument is named and does not answer to a position.
  EXPECT_EQ(DispGetParam(&p, 2, VT_I4, &r, &err), DISP_E_PARAMNOTFOUND);
  // Claims two arguments but has no array, which must be refused before anything is read.
  DISPPARAMS lying{nullptr, nullptr, 2, 0};
  EXPECT_EQ(DispGetParam(&lying, 0, VT_I4, &r, &err), E_INVALIDARG);
  VariantClear(&args[1]);
}

}  // namespace
