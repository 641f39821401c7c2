// Automation in this process: BSTR strings, VARIANT values and the IDispatch interface.
// A BSTR points at its characters; the 32-bit byte length sits just before them and a
// terminator after them. Wrongly typed values are refused with DISP_E_* results.
#pragma once

#include <win/ole2.h>

typedef OLECHAR *BSTR;
typedef unsigned short VARTYPE;
typedef short VARIANT_BOOL;
typedef double DATE;
typedef LONG DISPID;
typedef DISPID MEMBERID;
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

enum VARENUM {
  VT_EMPTY = 0, VT_NULL = 1, VT_I2 = 2, VT_I4 = 3, VT_R4 = 4, VT_R8 = 5, VT_CY = 6, VT_DATE = 7, VT_BSTR = 8,
  VT_DISPATCH = 9, VT_ERROR = 10, VT_BOOL = 11, VT_VARIANT = 12, VT_UNKNOWN = 13, VT_I1 = 16, VT_UI1 = 17,
  VT_UI2 = 18, VT_UI4 = 19, VT_I8 = 20, VT_UI8 = 21, VT_INT = 22, VT_UINT = 23,
  VT_ARRAY = 0x2000, VT_BYREF = 0x4000, VT_TYPEMASK = 0xFFF
};

typedef union tagCY {
  struct { ULONG Lo; LONG Hi; };
  LONGLONG int64;
} CY;

struct IDispatch;
typedef struct tagVARIANT {
  VARTYPE vt;
  WORD wReserved1, wReserved2, wReserved3;
  union {
    LONGLONG llVal;
    ULONGLONG ullVal;
    LONG lVal;
    ULONG ulVal;
    BYTE bVal;
    CHAR cVal;
    SHORT iVal;
    USHORT uiVal;
    INT intVal;
    UINT uintVal;
    FLOAT fltVal;
    DOUBLE dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    CY cyVal;
    DATE date;
    BSTR bstrVal;
    IUnknown *punkVal;
    IDispatch *pdispVal;
    PVOID byref;
    LONG *plVal;
    SHORT *piVal;
    DOUBLE *pdblVal;
    BSTR *pbstrVal;
    struct tagVARIANT *pvarVal;
  };
} VARIANT, VARIANTARG, *LPVARIANT, *LPVARIANTARG;

typedef struct tagDISPPARAMS {
  VARIANTARG *rgvarg;          // arguments in reverse order
  DISPID *rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
} DISPPARAMS;

typedef struct tagEXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  PVOID pvReserved;
  HRESULT(*pfnDeferredFillIn)(struct tagEXCEPINFO *);
  SCODE scode;
} EXCEPINFO;

struct ITypeInfo;

struct IDispatch : IUnknown {
  virtual HRESULT GetTypeInfoCount(UINT *count) = 0;
  virtual HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo **out) = 0;
  virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR *names, UINT count, LCID lcid, DISPID *ids) = 0;
  virtual HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                         EXCEPINFO *excep, UINT *argErr) = 0;
};
typedef IDispatch *LPDISPATCH;

#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPATCH_PROPERTYPUT 0x4
#define DISPATCH_PROPERTYPUTREF 0x8
#define DISPID_UNKNOWN (-1)
#define DISPID_VALUE 0
#define DISPID_PROPERTYPUT (-3)

#define DISP_E_UNKNOWNINTERFACE ((HRESULT)0x80020001L)
#define DISP_E_MEMBERNOTFOUND ((HRESULT)0x80020003L)
#define DISP_E_PARAMNOTFOUND ((HRESULT)0x80020004L)
#define DISP_E_TYPEMISMATCH ((HRESULT)0x80020005L)
#define DISP_E_UNKNOWNNAME ((HRESULT)0x80020006L)
#define DISP_E_NONAMEDARGS ((HRESULT)0x80020007L)
#define DISP_E_BADVARTYPE ((HRESULT)0x80020008L)
#define DISP_E_EXCEPTION ((HRESULT)0x80020009L)
#define DISP_E_OVERFLOW ((HRESULT)0x8002000AL)
#define DISP_E_BADINDEX ((HRESULT)0x8002000BL)
#define DISP_E_UNKNOWNLCID ((HRESULT)0x8002000CL)
#define DISP_E_ARRAYISLOCKED ((HRESULT)0x8002000DL)
#define DISP_E_BADPARAMCOUNT ((HRESULT)0x8002000EL)
#define DISP_E_PARAMNOTOPTIONAL ((HRESULT)0x8002000FL)
#define DISP_E_BADCALLEE ((HRESULT)0x80020010L)
#define DISP_E_NOTACOLLECTION ((HRESULT)0x80020011L)
#define DISP_E_DIVBYZERO ((HRESULT)0x80020012L)

extern "C" {
BSTR SysAllocString(LPCOLESTR s);
BSTR SysAllocStringLen(LPCOLESTR s, UINT length);      // s may be null: the characters left zero
BSTR SysAllocStringByteLen(LPCSTR s, UINT bytes);      // bytes, not characters
BSTR LvSysAllocStringA(LPCSTR utf8);                   // from UTF-8 text
INT SysReAllocString(BSTR *b, LPCOLESTR s);
INT SysReAllocStringLen(BSTR *b, LPCOLESTR s, UINT length);
void SysFreeString(BSTR b);
UINT SysStringLen(BSTR b);
UINT SysStringByteLen(BSTR b);

void VariantInit(VARIANTARG *v);
// Frees what the value owns and leaves it VT_EMPTY; DISP_E_BADVARTYPE (the value left
// alone) for a type this layer does not know.
HRESULT VariantClear(VARIANTARG *v);
HRESULT VariantCopy(VARIANTARG *dest, const VARIANTARG *src);
// Converts between the numeric types, VT_BOOL and VT_BSTR (and reads through VT_BYREF):
// DISP_E_TYPEMISMATCH when a value cannot stand for the other type, DISP_E_OVERFLOW when
// it does not fit, DISP_E_BADVARTYPE for an unknown type. dest may be src.
HRESULT VariantChangeType(VARIANTARG *dest, const VARIANTARG *src, USHORT flags, VARTYPE vt);
// Argument `position` (counted from the first, named arguments by their DISPID) as `vt`.
HRESULT DispGetParam(DISPPARAMS *params, UINT position, VARTYPE vt, VARIANT *result, UINT *argErr);
}
