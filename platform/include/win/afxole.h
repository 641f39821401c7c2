// The framework's OLE classes (in libwinole, built when the framework is): a file over a
// stream, data sources with cached and delayed formats, and the reader of data objects.
#pragma once

#include <win/afxwin.h>
#include <win/ole2.h>

#include <atomic>
#include <vector>

typedef DWORD DROPEFFECT;

// A CFile over an IStream. Errors throw CFileException (reading past the end is not an
// error: Read answers what there was).
class COleStreamFile : public CFile {
  DECLARE_DYNAMIC(COleStreamFile)
 public:
  explicit COleStreamFile(LPSTREAM stream = nullptr);
  ~COleStreamFile() override;

  void Attach(LPSTREAM stream);  // the file takes the reference
  LPSTREAM Detach();             // the caller gets it
  LPSTREAM GetStream() const { return m_lpStream; }
  BOOL CreateMemoryStream(CFileException *error = nullptr);
  BOOL CreateStream(LPSTORAGE storage, LPCSTR name, DWORD openFlags = modeReadWrite | shareExclusive | modeCreate,
                    CFileException *error = nullptr);
  BOOL OpenStream(LPSTORAGE storage, LPCSTR name, DWORD openFlags = modeReadWrite | shareExclusive,
                  CFileException *error = nullptr);

  BOOL Open(LPCSTR, UINT, CFileException * = nullptr) override { return FALSE; }
  UINT Read(void *buffer, UINT count) override;
  void Write(const void *buffer, UINT count) override;
  ULONGLONG Seek(LONGLONG offset, UINT from) override;
  ULONGLONG GetPosition() const override;
  ULONGLONG GetLength() const override;
  void SetLength(ULONGLONG length) override;
  void Flush() override;
  void Close() override;
  void Abort() override;

 protected:
  LPSTREAM m_lpStream = nullptr;
};

// A data object of cached formats (the source owns the media) and delayed ones (rendered
// by the virtual functions when asked for). Counted: the creator holds the first
// reference; SetClipboard hands it to the clipboard. The last ExternalRelease deletes a
// source made with new; a source on the stack must not be released to zero.
class COleDataSource : public CCmdTarget {
  DECLARE_DYNAMIC(COleDataSource)
 public:
  COleDataSource();
  ~COleDataSource() override;

  void CacheGlobalData(CLIPFORMAT format, HGLOBAL data, LPFORMATETC fe = nullptr);
  void CacheData(CLIPFORMAT format, LPSTGMEDIUM medium, LPFORMATETC fe = nullptr);
  void DelayRenderData(CLIPFORMAT format, LPFORMATETC fe = nullptr);
  void DelayRenderFileData(CLIPFORMAT format, LPFORMATETC fe = nullptr);
  void Empty();

  void SetClipboard();
  static void FlushClipboard();
  static COleDataSource *GetClipboardOwner();
  DROPEFFECT DoDragDrop(DWORD effects = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK, LPCRECT startRect = nullptr,
                        LPDROPSOURCE source = nullptr);

  LPDATAOBJECT GetDataObject(BOOL addRef = TRUE);
  DWORD ExternalAddRef() { return ++m_dwRef; }
  DWORD ExternalRelease();

  // Delayed rendering: a global block, a file (a stream over memory), or any medium.
  virtual BOOL OnRenderGlobalData(LPFORMATETC fe, HGLOBAL *out);
  virtual BOOL OnRenderFileData(LPFORMATETC fe, CFile *file);
  virtual BOOL OnRenderData(LPFORMATETC fe, LPSTGMEDIUM medium);

 protected:
  struct Entry {
    FORMATETC fe;
    STGMEDIUM medium;  // TYMED_NULL while delayed
    bool file;         // delayed as a file
  };
  struct XDataObject final : IDataObject {
    COleDataSource *self;
    HRESULT QueryInterface(REFIID riid, void **out) override;
    ULONG AddRef() override { return self->ExternalAddRef(); }
    ULONG Release() override { return self->ExternalRelease(); }
    HRESULT GetData(FORMATETC *fe, STGMEDIUM *m) override;
    HRESULT GetDataHere(FORMATETC *fe, STGMEDIUM *m) override;
    HRESULT QueryGetData(FORMATETC *fe) override;
    HRESULT GetCanonicalFormatEtc(FORMATETC *, FORMATETC *out) override;
    HRESULT SetData(FORMATETC *, STGMEDIUM *, BOOL) override { return E_NOTIMPL; }
    HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC **out) override;
    HRESULT DAdvise(FORMATETC *, DWORD, IAdviseSink *, DWORD *) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT EnumDAdvise(IEnumSTATDATA **) override { return OLE_E_ADVISENOTSUPPORTED; }
  } m_xDataObject;

  Entry *Find(const FORMATETC &fe, DWORD *tymed);
  void Add(CLIPFORMAT format, LPFORMATETC fe, DWORD defaultTymed, const STGMEDIUM *medium, bool file);
  std::vector<Entry> m_entries;
  std::atomic<ULONG> m_dwRef{1};
};

// Reads a data object: the clipboard's or one attached.
class COleDataObject {
 public:
  COleDataObject() = default;
  ~COleDataObject() { Release(); }
  COleDataObject(const COleDataObject &) = delete;
  COleDataObject &operator=(const COleDataObject &) = delete;

  void Attach(LPDATAOBJECT data, BOOL autoRelease = TRUE);
  LPDATAOBJECT Detach();
  void Release();
  BOOL AttachClipboard();
  LPDATAOBJECT GetIDataObject(BOOL addRef);

  void BeginEnumFormats();
  BOOL GetNextFormat(LPFORMATETC fe);  // the caller frees fe->ptd with CoTaskMemFree
  BOOL IsDataAvailable(CLIPFORMAT format, LPFORMATETC fe = nullptr);
  BOOL GetData(CLIPFORMAT format, LPSTGMEDIUM medium, LPFORMATETC fe = nullptr);
  HGLOBAL GetGlobalData(CLIPFORMAT format, LPFORMATETC fe = nullptr);  // the caller frees it
  CFile *GetFileData(CLIPFORMAT format, LPFORMATETC fe = nullptr);      // the caller deletes it

 protected:
  LPDATAOBJECT m_lpDataObject = nullptr;
  LPENUMFORMATETC m_lpEnumerator = nullptr;
  BOOL m_bAutoRelease = TRUE;
};
