// OLE in this process: the component object core (interfaces, identifiers, task memory,
// class objects), streams and storages in memory, data objects and the OLE clipboard, and
// drag and drop. Interfaces are C++ classes with pure virtual members in their slot order;
// every object and every address stays in this process. Automation (BSTR, VARIANT,
// IDispatch) is in win/oleauto.h.
#pragma once

#include <windows.h>
#include <win/shellapi.h>  // CoTaskMemAlloc, CoTaskMemFree

// ---- identifiers ---------------------------------------------------------------------

typedef struct _GUID {
  // The four members take 4, 2, 2 and 8 bytes with no padding between them, so two equal
  // identifiers are equal in every byte.
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
} GUID, IID, CLSID, FMTID;
// 4 + 2 + 2 + 8 = 16. The build stops here if DWORD ever becomes a type of 8 bytes, as unsigned
// long is on many 64-bit systems.
static_assert(sizeof(GUID) == 16);
typedef GUID *LPGUID;
typedef IID *LPIID;
typedef CLSID *LPCLSID;
// The REF types are C++ references: callers pass the identifier itself, not its address, and there
// is no null to test for.
typedef const GUID &REFGUID;
typedef const IID &REFIID;
typedef const CLSID &REFCLSID;

// Compares the three integers first and the last eight bytes only when those agree. The builtin
// spares this header an include of <cstring>.
inline bool IsEqualGUID(REFGUID a, REFGUID b) {
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
         __builtin_memcmp(a.Data4, b.Data4, 8) == 0;
}
// GUID, IID, CLSID and FMTID are names of one type, so this operator serves them all; the compiler
// will not notice a class identifier passed where an interface identifier belongs.
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
#define IsEqualIID IsEqualGUID
#define IsEqualCLSID IsEqualGUID

// Text in these interfaces is made of wide characters, so a string for one of the byte-string
// calls ending in A has to be converted first.
typedef WCHAR OLECHAR;
typedef OLECHAR *LPOLESTR;
typedef const OLECHAR *LPCOLESTR;
typedef LONG SCODE;
typedef WORD CLIPFORMAT;
typedef HANDLE HMETAFILEPICT;
typedef HANDLE HENHMETAFILE;
typedef struct _POINTL { LONG x, y; } POINTL, *PPOINTL;
typedef struct tagSIZEL { LONG cx, cy; } SIZEL, *PSIZEL, *LPSIZEL;

extern "C" {
// Only declared here: extern keeps one object of each identifier for the program, where a plain
// const would give each source file its own and need a value at once.
extern const IID IID_IUnknown, IID_IClassFactory, IID_ISequentialStream, IID_IStream, IID_IStorage,
    IID_IEnumSTATSTG, IID_IEnumFORMATETC, IID_IDataObject, IID_IDropSource, IID_IDropTarget, IID_IDispatch,
    IID_NULL, GUID_NULL, CLSID_NULL;
extern const IID IID_IPersist, IID_IPersistStorage, IID_IOleObject, IID_IOleClientSite, IID_IOleWindow,
    IID_IOleInPlaceObject, IID_IOleInPlaceActiveObject, IID_IOleInPlaceUIWindow, IID_IOleInPlaceFrame,
    IID_IOleInPlaceSite, IID_IAdviseSink;
}

// ---- results -------------------------------------------------------------------------

#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
// The test is on the sign, which is bit 31 of the code. S_FALSE (1) and the other _S_ codes
// therefore count as success, and a caller who needs to tell them from S_OK has to compare the
// value.
#define FAILED(hr) (((HRESULT)(hr)) < 0)
// The parts are joined without masking: severity 1, facility 7 and code 5 give 0x80000000 |
// 0x00070000 | 0x5 = 0x80070005, which is E_ACCESSDENIED. A code above 0xFFFF would run into the
// facility bits.
#define MAKE_HRESULT(sev, fac, code) ((HRESULT)(((ULONG)(sev) << 31) | ((ULONG)(fac) << 16) | ((ULONG)(code))))
// Keeps the low 16 bits and loses the facility: E_ACCESSDENIED and STG_E_ACCESSDENIED both give 5.
#define HRESULT_CODE(hr) ((hr) & 0xFFFF)
#define S_OK ((HRESULT)0)
#define NOERROR S_OK
#define S_FALSE ((HRESULT)1)
// Where long has 64 bits the literal alone is a positive number; the cast to HRESULT makes it the
// negative value that FAILED looks for.
#define E_NOTIMPL ((HRESULT)0x80004001L)
#define E_NOINTERFACE ((HRESULT)0x80004002L)
#define E_POINTER ((HRESULT)0x80004003L)
#define E_ABORT ((HRESULT)0x80004004L)
#define E_FAIL ((HRESULT)0x80004005L)
#define E_UNEXPECTED ((HRESULT)0x8000FFFFL)
#define E_ACCESSDENIED ((HRESULT)0x80070005L)
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#define E_INVALIDARG ((HRESULT)0x80070057L)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110L)
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111L)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154L)
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0L)
#define CO_E_CLASSSTRING ((HRESULT)0x800401F3L)
#define OLE_E_ADVISENOTSUPPORTED ((HRESULT)0x80040003L)
#define OLE_E_NOTRUNNING ((HRESULT)0x80040005L)
// A success code with a meaning of its own: SUCCEEDED does not tell it from S_OK, so it is
// compared by value.
#define OLE_S_STATIC ((HRESULT)0x00040001L)
#define DV_E_FORMATETC ((HRESULT)0x80040064L)
#define DV_E_LINDEX ((HRESULT)0x80040068L)
#define DV_E_TYMED ((HRESULT)0x80040069L)
#define DV_E_DVASPECT ((HRESULT)0x8004006BL)
#define DATA_S_SAMEFORMATETC ((HRESULT)0x00040130L)
// A drag that ended in a drop and one that was cancelled are both successes; the caller compares
// with this code and the next to learn which it was.
#define DRAGDROP_S_DROP ((HRESULT)0x00040100L)
#define DRAGDROP_S_CANCEL ((HRESULT)0x00040101L)
#define DRAGDROP_S_USEDEFAULTCURSORS ((HRESULT)0x00040102L)
// Differs from DRAGDROP_S_DROP only in the severity bit (0x80040100 against 0x00040100), so
// HRESULT_CODE gives 0x100 for both and cannot tell them apart.
#define DRAGDROP_E_NOTREGISTERED ((HRESULT)0x80040100L)
#define DRAGDROP_E_ALREADYREGISTERED ((HRESULT)0x80040101L)
#define DRAGDROP_E_INVALIDHWND ((HRESULT)0x80040102L)
#define CLIPBRD_E_CANT_OPEN ((HRESULT)0x800401D0L)
#define CLIPBRD_E_CANT_EMPTY ((HRESULT)0x800401D1L)
#define CLIPBRD_E_CANT_SET ((HRESULT)0x800401D2L)
#define CLIPBRD_E_BAD_DATA ((HRESULT)0x800401D3L)
#define STG_E_INVALIDFUNCTION ((HRESULT)0x80030001L)
#define STG_E_FILENOTFOUND ((HRESULT)0x80030002L)
#define STG_E_ACCESSDENIED ((HRESULT)0x80030005L)
#define STG_E_INSUFFICIENTMEMORY ((HRESULT)0x80030008L)
#define STG_E_INVALIDPOINTER ((HRESULT)0x80030009L)
#define STG_E_READFAULT ((HRESULT)0x8003001EL)
#define STG_E_SHAREVIOLATION ((HRESULT)0x80030020L)
#define STG_E_FILEALREADYEXISTS ((HRESULT)0x80030050L)
#define STG_E_INVALIDPARAMETER ((HRESULT)0x80030057L)
#define STG_E_MEDIUMFULL ((HRESULT)0x80030070L)
#define STG_E_INVALIDNAME ((HRESULT)0x800300FCL)
#define STG_E_INVALIDFLAG ((HRESULT)0x800300FFL)
#define STG_E_REVERTED ((HRESULT)0x80030102L)

// ---- the core ------------------------------------------------------------------------

struct IUnknown {
  // A successful query hands out a counted reference, which the caller ends with Release. These
  // three methods hold the first slots of every interface derived from this one, so nothing may be
  // put before or between them.
  virtual HRESULT QueryInterface(REFIID riid, void **out) = 0;
  virtual ULONG AddRef() = 0;
  // The object ends itself when its count reaches zero. There is no virtual destructor, so delete
  // on an interface pointer is not a way to destroy an object, and the pointer must not be used
  // after the caller's last Release.
  virtual ULONG Release() = 0;
};
typedef IUnknown *LPUNKNOWN;

struct IClassFactory : IUnknown {
  // A non-null outer asks for aggregation, and then riid has to be IID_IUnknown; a class that
  // cannot be aggregated answers CLASS_E_NOAGGREGATION.
  virtual HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **out) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;
};
typedef IClassFactory *LPCLASSFACTORY;

#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
// The contexts are bits: 0x1 | 0x4 = 0x5 here, and CLSCTX_ALL adds the handler bit for 0x7.
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER)
// The first of three plain numbers, and it is zero, so it is recognised by comparison and not by
// testing a bit.
#define REGCLS_SINGLEUSE 0
#define REGCLS_MULTIPLEUSE 1
#define REGCLS_MULTI_SEPARATE 2
#define COINIT_APARTMENTTHREADED 0x2
#define COINIT_MULTITHREADED 0x0

extern "C" {
// A caller balances each successful call with OleUninitialize, and S_FALSE (already initialised on
// this thread) counts as one.
HRESULT OleInitialize(LPVOID reserved);
void OleUninitialize(void);
HRESULT CoInitialize(LPVOID reserved);
HRESULT CoInitializeEx(LPVOID reserved, DWORD flags);
void CoUninitialize(void);
// The block may move, so the result replaces the old pointer. Keep the old one until the result is
// known not to be NULL, or a failed call loses the block.
LPVOID CoTaskMemRealloc(LPVOID mem, SIZE_T bytes);
// Class objects registered by this process; nothing is written anywhere else.
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown *factory, DWORD context, DWORD flags, LPDWORD cookie);
// Takes the cookie that CoRegisterClassObject stored; the class identifier is not enough, as one
// class may be registered more than once.
HRESULT CoRevokeClassObject(DWORD cookie);
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, LPVOID server, REFIID riid, LPVOID *out);
// The short way for a single object: CoGetClassObject for the factory, CreateInstance on it, then
// its release. For many objects of one class, holding the factory saves the repeated lookup.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown *outer, DWORD context, REFIID riid, LPVOID *out);
HRESULT CoCreateGuid(GUID *out);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}": answers the characters written with the
// terminator, or 0 when the buffer is too small.
int StringFromGUID2(REFGUID guid, LPOLESTR out, int size);
// The braced form has 32 hex digits, 4 hyphens and 2 braces, 38 characters, so a buffer for
// StringFromGUID2 needs 39 with the terminator.
HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID out);
}

// ---- streams and storages ------------------------------------------------------------

#define STGM_DIRECT 0x00000000
#define STGM_TRANSACTED 0x00010000
// The access mode is a value in the low two bits, not a set of flags. Reading is 0, so mode &
// STGM_READ is 0 for every mode; mask with 3 and compare.
#define STGM_READ 0x00000000
#define STGM_WRITE 0x00000001
#define STGM_READWRITE 0x00000002
// The share modes are values in the bits 0x70. STGM_SHARE_DENY_READ (0x30) contains the bits of
// both DENY_WRITE and EXCLUSIVE, so testing a single bit misreads it; mask with 0x70 and compare.
#define STGM_SHARE_DENY_NONE 0x00000040
#define STGM_SHARE_DENY_READ 0x00000030
#define STGM_SHARE_DENY_WRITE 0x00000020
#define STGM_SHARE_EXCLUSIVE 0x00000010
#define STGM_CREATE 0x00001000
// Zero, so it is the absence of STGM_CREATE that asks for failure when the element exists.
#define STGM_FAILIFTHERE 0x00000000
#define STGM_DELETEONRELEASE 0x04000000

// The origins for IStream::Seek, with the same values as the C library's SEEK_SET, SEEK_CUR and
// SEEK_END.
#define STREAM_SEEK_SET 0
#define STREAM_SEEK_CUR 1
#define STREAM_SEEK_END 2
#define STATFLAG_DEFAULT 0
#define STATFLAG_NONAME 1
#define STGTY_STORAGE 1
#define STGTY_STREAM 2
#define STGC_DEFAULT 0

typedef struct tagSTATSTG {
  LPOLESTR pwcsName;  // CoTaskMemAlloc'd unless STATFLAG_NONAME
  DWORD type;
  ULARGE_INTEGER cbSize;
  // The order is modified, created, accessed, while IStorage::SetElementTimes takes created,
  // accessed, modified. All three have one type, so a mix-up compiles.
  FILETIME mtime, ctime, atime;
  DWORD grfMode;
  DWORD grfLocksSupported;
  CLSID clsid;
  DWORD grfStateBits;
  DWORD reserved;
} STATSTG;
// A list of names that ends with a null pointer; no count goes with it.
typedef LPOLESTR *SNB;

struct ISequentialStream : IUnknown {
  // Success can bring fewer bytes than asked for, as at the end of the stream, so the caller goes
  // by the count in read.
  virtual HRESULT Read(void *buffer, ULONG bytes, ULONG *read) = 0;
  virtual HRESULT Write(const void *buffer, ULONG bytes, ULONG *written) = 0;
};

struct IStream : ISequentialStream {
  // The move is signed so that it can go back from the current position or the end; the resulting
  // position is unsigned.
  virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *newPos) = 0;
  virtual HRESULT SetSize(ULARGE_INTEGER size) = 0;
  // Copies from this stream's current position to the current position of the other, and moves
  // both. Read and written are counted apart because the target may take fewer bytes than were
  // read.
  virtual HRESULT CopyTo(IStream *to, ULARGE_INTEGER bytes, ULARGE_INTEGER *read, ULARGE_INTEGER *written) = 0;
  virtual HRESULT Commit(DWORD flags) = 0;
  virtual HRESULT Revert() = 0;
  virtual HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER bytes, DWORD type) = 0;
  virtual HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER bytes, DWORD type) = 0;
  virtual HRESULT Stat(STATSTG *out, DWORD flags) = 0;
  // The clone works on the same bytes but has a seek position of its own, so a write through one
  // is seen through the other.
  virtual HRESULT Clone(IStream **out) = 0;
};
typedef IStream *LPSTREAM;

struct IEnumSTATSTG : IUnknown {
  // Answers S_FALSE when fewer than count entries were left, so a loop tests for S_OK and not with
  // SUCCEEDED. The caller frees each entry's pwcsName.
  virtual HRESULT Next(ULONG count, STATSTG *out, ULONG *fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumSTATSTG **out) = 0;
};

struct IStorage : IUnknown {
  virtual HRESULT CreateStream(LPCOLESTR name, DWORD mode, DWORD reserved1, DWORD reserved2, IStream **out) = 0;
  // The mode is the third argument here and the second in CreateStream; the reserved pointer comes
  // between.
  virtual HRESULT OpenStream(LPCOLESTR name, void *reserved1, DWORD mode, DWORD reserved2, IStream **out) = 0;
  virtual HRESULT CreateStorage(LPCOLESTR name, DWORD mode, DWORD reserved1, DWORD reserved2, IStorage **out) = 0;
  // As in OpenStream, an extra pointer stands before the mode; CreateStorage has the mode right
  // after the name.
  virtual HRESULT OpenStorage(LPCOLESTR name, IStorage *priority, DWORD mode, SNB exclude, DWORD reserved,
                              IStorage **out) = 0;
  // Two separate filters: excludeCount counts only the interface identifiers in exclude, while
  // excludeNames is an SNB that carries its own end.
  virtual HRESULT CopyTo(DWORD excludeCount, const IID *exclude, SNB excludeNames, IStorage *to) = 0;
  virtual HRESULT MoveElementTo(LPCOLESTR name, IStorage *to, LPCOLESTR newName, DWORD flags) = 0;
  virtual HRESULT Commit(DWORD flags) = 0;
  // Drops the changes made since the last commit of a transacted storage. Elements opened from it
  // before are then dead and answer STG_E_REVERTED.
  virtual HRESULT Revert() = 0;
  virtual HRESULT EnumElements(DWORD reserved1, void *reserved2, DWORD reserved3, IEnumSTATSTG **out) = 0;
  virtual HRESULT DestroyElement(LPCOLESTR name) = 0;
  virtual HRESULT RenameElement(LPCOLESTR oldName, LPCOLESTR newName) = 0;
  virtual HRESULT SetElementTimes(LPCOLESTR name, const FILETIME *c, const FILETIME *a, const FILETIME *m) = 0;
  virtual HRESULT SetClass(REFCLSID clsid) = 0;
  // Only the bits set in mask change: with old bits 0x2, bits 0x1 and mask 0x3 the result is 0x1;
  // with mask 0x1 it is 0x3.
  virtual HRESULT SetStateBits(DWORD bits, DWORD mask) = 0;
  virtual HRESULT Stat(STATSTG *out, DWORD flags) = 0;
};
typedef IStorage *LPSTORAGE;

extern "C" {
// A stream over a global memory block (a new one when mem is NULL). The stream's size is
// the block's size; writes past the end grow the block.
HRESULT CreateStreamOnHGlobal(HGLOBAL mem, BOOL deleteOnRelease, LPSTREAM *out);
// Gives the block the stream itself works on, not a copy. If the stream was made with
// deleteOnRelease, the block goes with the stream's last reference, so it must be used before
// that.
HRESULT GetHGlobalFromStream(LPSTREAM stream, HGLOBAL *out);
// A storage: with no name, a new one in memory, gone with its last reference. Named
// storages (compound files on disk) are not made here: STG_E_INVALIDNAME.
HRESULT StgCreateDocfile(LPCOLESTR name, DWORD mode, DWORD reserved, IStorage **out);
}

// ---- data objects --------------------------------------------------------------------

#define TYMED_NULL 0
// The kinds of medium are bits. A FORMATETC may join several that the caller accepts; an STGMEDIUM
// names the single one it holds.
#define TYMED_HGLOBAL 1
#define TYMED_FILE 2
#define TYMED_ISTREAM 4
#define TYMED_ISTORAGE 8
#define TYMED_GDI 16
#define TYMED_MFPICT 32
#define TYMED_ENHMF 64
typedef DWORD DVASPECT;
#define DVASPECT_CONTENT 1
#define DVASPECT_THUMBNAIL 2
#define DVASPECT_ICON 4
#define DVASPECT_DOCPRINT 8
#define DATADIR_GET 1
#define DATADIR_SET 2
#define CF_ENHMETAFILE 14

// The target-device record: its offsets count from the record's start and must lie
// within tdSize.
typedef struct tagDVTARGETDEVICE {
  // The fixed part is 4 + 4 * 2 = 12 bytes, so an offset of 12 points at tdData[0]. The record is
  // as long as tdSize says: a copy by sizeof would cut off the names and the device mode.
  DWORD tdSize;
  WORD tdDriverNameOffset;
  WORD tdDeviceNameOffset;
  WORD tdPortNameOffset;
  WORD tdExtDevmodeOffset;
  BYTE tdData[1];
} DVTARGETDEVICE;

typedef struct tagFORMATETC {
  // A 64-bit build leaves 6 unused bytes between this and the pointer, so two formats are compared
  // member by member, not with memcmp.
  CLIPFORMAT cfFormat;
  // Assigning a FORMATETC copies only this pointer, and both then share one record. Null means the
  // format is not tied to a device.
  DVTARGETDEVICE *ptd;
  DWORD dwAspect;
  // -1 stands for the whole content; other values pick a page or part where the aspect has them.
  LONG lindex;
  DWORD tymed;
} FORMATETC, *LPFORMATETC;

typedef struct tagSTGMEDIUM {
  // Says which member of the union is valid, and so how the content is freed; it has to be set
  // together with that member.
  DWORD tymed;
  union {
    HBITMAP hBitmap;
    HMETAFILEPICT hMetaFilePict;
    HENHMETAFILE hEnhMetaFile;
    HGLOBAL hGlobal;
    LPOLESTR lpszFileName;
    IStream *pstm;
    IStorage *pstg;
  };
  // Null leaves the content to whoever holds the medium. Otherwise the provider keeps control of
  // it, and the holder only releases this reference.
  IUnknown *pUnkForRelease;
} STGMEDIUM, *LPSTGMEDIUM;

struct IEnumFORMATETC : IUnknown {
  virtual HRESULT Next(ULONG count, FORMATETC *out, ULONG *fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumFORMATETC **out) = 0;
};
typedef IEnumFORMATETC *LPENUMFORMATETC;

// Declared ahead because IDataObject needs only pointers to it; its definition follows with the
// embedding interfaces.
struct IAdviseSink;
struct IEnumSTATDATA;

struct IDataObject : IUnknown {
  // The object supplies the medium and the caller ends it with ReleaseStgMedium. In GetDataHere
  // the caller supplies the medium and the object only fills it.
  virtual HRESULT GetData(FORMATETC *format, STGMEDIUM *medium) = 0;
  virtual HRESULT GetDataHere(FORMATETC *format, STGMEDIUM *medium) = 0;
  virtual HRESULT QueryGetData(FORMATETC *format) = 0;
  virtual HRESULT GetCanonicalFormatEtc(FORMATETC *in, FORMATETC *out) = 0;
  // With release TRUE a successful call passes the medium to the object, and the caller must not
  // free it; after a failure it is still the caller's.
  virtual HRESULT SetData(FORMATETC *format, STGMEDIUM *medium, BOOL release) = 0;
  virtual HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC **out) = 0;
  virtual HRESULT DAdvise(FORMATETC *format, DWORD flags, IAdviseSink *sink, DWORD *connection) = 0;
  virtual HRESULT DUnadvise(DWORD connection) = 0;
  virtual HRESULT EnumDAdvise(IEnumSTATDATA **out) = 0;
};
typedef IDataObject *LPDATAOBJECT;

extern "C" {
// Frees what a medium holds (or releases pUnkForRelease instead) and empties it.
void ReleaseStgMedium(LPSTGMEDIUM medium);
// A copy of a global block, GDI bitmap or palette; NULL when it cannot be copied.
HANDLE OleDuplicateData(HANDLE source, CLIPFORMAT format, UINT flags);
// A format enumerator over a copy of the given formats (target devices copied too).
HRESULT CreateFormatEnumerator(UINT count, const FORMATETC *formats, IEnumFORMATETC **out);

// The clipboard: the data object is held, its global-memory, stream and GDI formats are
// put on the clipboard to be rendered when someone asks; OleFlushClipboard renders them
// all and lets the object go.
HRESULT OleSetClipboard(LPDATAOBJECT data);
// The caller gets a reference of its own and releases it.
HRESULT OleGetClipboard(LPDATAOBJECT *out);
HRESULT OleFlushClipboard(void);
// The answer no is S_FALSE, which is a success code, so compare with S_OK.
HRESULT OleIsCurrentClipboard(LPDATAOBJECT data);
// S_OK when an object can be made from the data ("Embedded Object", "Embed Source",
// "FileName", "FileNameW"), OLE_S_STATIC when only a picture can, else S_FALSE.
HRESULT OleQueryCreateFromData(LPDATAOBJECT data);
// S_OK when the data offers "Link Source", else S_FALSE.
HRESULT OleQueryLinkFromData(LPDATAOBJECT data);
}

// ---- drag and drop -------------------------------------------------------------------

#define DROPEFFECT_NONE 0
#define DROPEFFECT_COPY 1
#define DROPEFFECT_MOVE 2
#define DROPEFFECT_LINK 4
// A bit added to one of the effects above while the target scrolls; mask it out before comparing
// the effect with DROPEFFECT_COPY and the like.
#define DROPEFFECT_SCROLL 0x80000000

struct IDropSource : IUnknown {
  // Answers S_OK to go on, DRAGDROP_S_DROP to drop or DRAGDROP_S_CANCEL to stop.
  virtual HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keyState) = 0;
  // A source with no cursors of its own answers DRAGDROP_S_USEDEFAULTCURSORS.
  virtual HRESULT GiveFeedback(DWORD effect) = 0;
};
typedef IDropSource *LPDROPSOURCE;

struct IDropTarget : IUnknown {
  // On entry effect holds what the source allows, and the target replaces it with its choice. The
  // point is in screen coordinates.
  virtual HRESULT DragEnter(IDataObject *data, DWORD keyState, POINTL pt, DWORD *effect) = 0;
  // No data object comes with the moves: a target that needs it keeps a reference from DragEnter
  // and lets it go in DragLeave or Drop, whichever ends the visit.
  virtual HRESULT DragOver(DWORD keyState, POINTL pt, DWORD *effect) = 0;
  virtual HRESULT DragLeave() = 0;
  virtual HRESULT Drop(IDataObject *data, DWORD keyState, POINTL pt, DWORD *effect) = 0;
};
typedef IDropTarget *LPDROPTARGET;

extern "C" {
HRESULT RegisterDragDrop(HWND hwnd, LPDROPTARGET target);
// Called before the window is destroyed, so that the reference registered for it is let go.
HRESULT RevokeDragDrop(HWND hwnd);
// Modal on this thread's queued input: mouse moves go to the registered target under the
// cursor (the window or its nearest registered parent), the source decides after every
// input whether to go on, drop or cancel; Esc is passed to it. When the queued input
// runs out with the drag still going, the drag is cancelled.
HRESULT DoDragDrop(LPDATAOBJECT data, LPDROPSOURCE source, DWORD okEffects, LPDWORD effect);
}

// ---- embedding: objects, their sites and in-place activation ----------------------------

struct IMoniker;
struct IOleContainer;
struct IEnumOLEVERB;
struct IEnumSTATDATA;

typedef HGLOBAL HOLEMENU;


#define OLEIVERB_PRIMARY 0
// The predefined verbs below zero; from zero up the numbers are the object's own verbs.
#define OLEIVERB_SHOW (-1)
#define OLEIVERB_OPEN (-2)
#define OLEIVERB_HIDE (-3)
#define OLEIVERB_UIACTIVATE (-4)
#define OLEIVERB_INPLACEACTIVATE (-5)
#define OLEIVERB_DISCARDUNDOSTATE (-6)
#define OLECLOSE_SAVEIFDIRTY 0
#define OLECLOSE_NOSAVE 1
#define OLECLOSE_PROMPTSAVE 2
#define OLEMISC_RECOMPOSEONRESIZE 0x1
#define OLEMISC_INSIDEOUT 0x80
#define OLEMISC_ACTIVATEWHENVISIBLE 0x100
#define USERCLASSTYPE_FULL 1
#define USERCLASSTYPE_SHORT 2
#define USERCLASSTYPE_APPNAME 3
#define OLE_E_NOCONNECTION ((HRESULT)0x80040004L)
#define OLE_E_INVALIDRECT ((HRESULT)0x8004000DL)
#define OLE_E_NOT_INPLACEACTIVE ((HRESULT)0x80040010L)
#define OLEOBJ_E_INVALIDVERB ((HRESULT)0x80040181L)
// Not the success twin of OLEOBJ_E_INVALIDVERB: that one ends in 0x181, as
// OLEOBJ_S_CANNOT_DOVERB_NOW does, so these codes are compared whole.
#define OLEOBJ_S_INVALIDVERB ((HRESULT)0x00040180L)
#define OLEOBJ_S_CANNOT_DOVERB_NOW ((HRESULT)0x00040181L)
#define INPLACE_E_NOTOOLSPACE ((HRESULT)0x800401A1L)
#define CO_E_ALREADYINITIALIZED ((HRESULT)0x800401F1L)

// A RECT whose four members are widths, one for each side, and not the coordinates of corners.
typedef RECT BORDERWIDTHS;
typedef LPRECT LPBORDERWIDTHS;
typedef LPCRECT LPCBORDERWIDTHS;

typedef struct tagOLEINPLACEFRAMEINFO {
  // The caller of GetWindowContext sets this to the size of the structure before the call.
  UINT cb;
  BOOL fMDIApp;
  HWND hwndFrame;
  HACCEL haccel;
  UINT cAccelEntries;
} OLEINPLACEFRAMEINFO, *LPOLEINPLACEFRAMEINFO;

typedef struct tagOleMenuGroupWidths {
  // The counts of menus in six groups that alternate between the container (0, 2, 4) and the
  // object (1, 3, 5); each side fills in its own.
  LONG width[6];
} OLEMENUGROUPWIDTHS, *LPOLEMENUGROUPWIDTHS;

// What an object's data is described by on the clipboard ("Object Descriptor"): the fixed
// part, then the two wide texts at the offsets it gives (0: none), counted from its start.
#pragma pack(push, 4)
typedef struct tagOBJECTDESCRIPTOR {
  ULONG cbSize;
  CLSID clsid;
  DWORD dwDrawAspect;
  SIZEL sizel;
  POINTL pointl;
  DWORD dwStatus;
  DWORD dwFullUserTypeName;
  DWORD dwSrcOfCopy;
} OBJECTDESCRIPTOR, *LPOBJECTDESCRIPTOR;
#pragma pack(pop)
// 4 + 16 + 4 + 8 + 8 + 4 + 4 + 4 = 52. Programs exchange this layout as bytes, so a size change
// would put each later offset in the wrong place.
static_assert(sizeof(OBJECTDESCRIPTOR) == 52);

struct IAdviseSink : IUnknown {
  // The notifications return nothing, so a sink cannot report a failure. The medium stays the
  // caller's and is not released here.
  virtual void OnDataChange(FORMATETC *format, STGMEDIUM *medium) = 0;
  virtual void OnViewChange(DWORD aspect, LONG index) = 0;
  virtual void OnRename(IMoniker *moniker) = 0;
  virtual void OnSave() = 0;
  virtual void OnClose() = 0;
};
typedef IAdviseSink *LPADVISESINK;

struct IPersist : IUnknown {
  virtual HRESULT GetClassID(CLSID *out) = 0;
};

struct IPersistStorage : IPersist {
  // S_OK means changed and S_FALSE unchanged; SUCCEEDED is true for both.
  virtual HRESULT IsDirty() = 0;
  // A new object gets either this or Load, once, before its other storage calls.
  virtual HRESULT InitNew(IStorage *storage) = 0;
  virtual HRESULT Load(IStorage *storage) = 0;
  // Starts a phase in which the object must not write to its storage; SaveCompleted ends it. When
  // sameAsLoad is TRUE the storage is the one the object already works with.
  virtual HRESULT Save(IStorage *storage, BOOL sameAsLoad) = 0;
  virtual HRESULT SaveCompleted(IStorage *storage) = 0;
  // The object releases its storage and what it opened in it, and gets a storage again through
  // SaveCompleted.
  virtual HRESULT HandsOffStorage() = 0;
};
typedef IPersistStorage *LPPERSISTSTORAGE;

struct IOleClientSite : IUnknown {
  virtual HRESULT SaveObject() = 0;
  virtual HRESULT GetMoniker(DWORD assign, DWORD which, IMoniker **out) = 0;
  virtual HRESULT GetContainer(IOleContainer **out) = 0;
  virtual HRESULT ShowObject() = 0;
  virtual HRESULT OnShowWindow(BOOL show) = 0;
  virtual HRESULT RequestNewObjectLayout() = 0;
};
typedef IOleClientSite *LPOLECLIENTSITE;

struct IOleObject : IUnknown {
  virtual HRESULT SetClientSite(IOleClientSite *site) = 0;
  virtual HRESULT GetClientSite(IOleClientSite **out) = 0;
  virtual HRESULT SetHostNames(LPCOLESTR containerApp, LPCOLESTR containerObject) = 0;
  virtual HRESULT Close(DWORD saveOption) = 0;
  virtual HRESULT SetMoniker(DWORD which, IMoniker *moniker) = 0;
  virtual HRESULT GetMoniker(DWORD assign, DWORD which, IMoniker **out) = 0;
  virtual HRESULT InitFromData(IDataObject *data, BOOL creation, DWORD reserved) = 0;
  virtual HRESULT GetClipboardData(DWORD reserved, IDataObject **out) = 0;
  virtual HRESULT DoVerb(LONG verb, LPMSG msg, IOleClientSite *site, LONG index, HWND parent, LPCRECT posRect) = 0;
  virtual HRESULT EnumVerbs(IEnumOLEVERB **out) = 0;
  virtual HRESULT Update() = 0;
  virtual HRESULT IsUpToDate() = 0;
  virtual HRESULT GetUserClassID(CLSID *out) = 0;
  // The text comes from the task allocator, and the caller frees it with CoTaskMemFree.
  virtual HRESULT GetUserType(DWORD form, LPOLESTR *out) = 0;
  // Sizes are in hundredths of a millimetre, not pixels: one inch is 2540.
  virtual HRESULT SetExtent(DWORD aspect, SIZEL *size) = 0;
  virtual HRESULT GetExtent(DWORD aspect, SIZEL *size) = 0;
  // The connection number stored here is what Unadvise takes to end the notifications.
  virtual HRESULT Advise(IAdviseSink *sink, DWORD *connection) = 0;
  virtual HRESULT Unadvise(DWORD connection) = 0;
  virtual HRESULT EnumAdvise(IEnumSTATDATA **out) = 0;
  virtual HRESULT GetMiscStatus(DWORD aspect, DWORD *status) = 0;
  virtual HRESULT SetColorScheme(LOGPALETTE *palette) = 0;
};
typedef IOleObject *LPOLEOBJECT;

struct IOleWindow : IUnknown {
  virtual HRESULT GetWindow(HWND *out) = 0;
  virtual HRESULT ContextSensitiveHelp(BOOL enterMode) = 0;
};

struct IOleInPlaceObject : IOleWindow {
  // Ends the user-interface activation too when it is still on; UIDeactivate ends only that and
  // leaves the object active in place.
  virtual HRESULT InPlaceDeactivate() = 0;
  virtual HRESULT UIDeactivate() = 0;
  virtual HRESULT SetObjectRects(LPCRECT posRect, LPCRECT clipRect) = 0;
  virtual HRESULT ReactivateAndUndo() = 0;
};
typedef IOleInPlaceObject *LPOLEINPLACEOBJECT;

struct IOleInPlaceActiveObject : IOleWindow {
  // S_OK means the key was used and S_FALSE that the caller should go on with it.
  virtual HRESULT TranslateAccelerator(LPMSG msg) = 0;
  virtual HRESULT OnFrameWindowActivate(BOOL activate) = 0;
  virtual HRESULT OnDocWindowActivate(BOOL activate) = 0;
  // The type is named with struct because its definition comes only after this interface.
  virtual HRESULT ResizeBorder(LPCRECT border, struct IOleInPlaceUIWindow *uiWindow, BOOL frameWindow) = 0;
  virtual HRESULT EnableModeless(BOOL enable) = 0;
};
typedef IOleInPlaceActiveObject *LPOLEINPLACEACTIVEOBJECT;

struct IOleInPlaceUIWindow : IOleWindow {
  virtual HRESULT GetBorder(LPRECT border) = 0;
  // Only asks whether the space can be had; SetBorderSpace is the call that takes it.
  virtual HRESULT RequestBorderSpace(LPCBORDERWIDTHS widths) = 0;
  virtual HRESULT SetBorderSpace(LPCBORDERWIDTHS widths) = 0;
  virtual HRESULT SetActiveObject(IOleInPlaceActiveObject *object, LPCOLESTR name) = 0;
};
typedef IOleInPlaceUIWindow *LPOLEINPLACEUIWINDOW;

struct IOleInPlaceFrame : IOleInPlaceUIWindow {
  // The container adds its menus to the shared menu and writes its groups' counts; the object adds
  // its own afterwards, and RemoveMenus takes the container's out before the menu is destroyed.
  virtual HRESULT InsertMenus(HMENU shared, LPOLEMENUGROUPWIDTHS widths) = 0;
  virtual HRESULT SetMenu(HMENU shared, HOLEMENU ole, HWND activeObject) = 0;
  virtual HRESULT RemoveMenus(HMENU shared) = 0;
  virtual HRESULT SetStatusText(LPCOLESTR text) = 0;
  virtual HRESULT EnableModeless(BOOL enable) = 0;
  virtual HRESULT TranslateAccelerator(LPMSG msg, WORD id) = 0;
};
typedef IOleInPlaceFrame *LPOLEINPLACEFRAME;

struct IOleInPlaceSite : IOleWindow {
  // Activation calls run in this order: this question, OnInPlaceActivate, then OnUIActivate. They
  // are undone in reverse by OnUIDeactivate and OnInPlaceDeactivate.
  virtual HRESULT CanInPlaceActivate() = 0;
  virtual HRESULT OnInPlaceActivate() = 0;
  virtual HRESULT OnUIActivate() = 0;
  // The caller releases the interfaces it gets. The document window is null when it is the same as
  // the frame.
  virtual HRESULT GetWindowContext(IOleInPlaceFrame **frame, IOleInPlaceUIWindow **doc, LPRECT posRect,
                                   LPRECT clipRect, LPOLEINPLACEFRAMEINFO frameInfo) = 0;
  virtual HRESULT Scroll(SIZE extent) = 0;
  virtual HRESULT OnUIDeactivate(BOOL undoable) = 0;
  virtual HRESULT OnInPlaceDeactivate() = 0;
  virtual HRESULT DiscardUndoState() = 0;
  virtual HRESULT DeactivateAndUndo() = 0;
  // The object asks for a new place; the site answers by calling SetObjectRects, and the object
  // moves only then.
  virtual HRESULT OnPosRectChange(LPCRECT posRect) = 0;
};
typedef IOleInPlaceSite *LPOLEINPLACESITE;
