// The framework's OLE classes (in libwinole, built when the framework is): a file over a
// stream, data sources with cached and delayed formats, and the reader of data objects.
#pragma once

#include <win/afxdisp.h>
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
  // The drag begins once the pointer leaves startRect (screen; by default a few pixels
  // around it) with the button held; the source (a plain one by default) decides the rest.
  DROPEFFECT DoDragDrop(DWORD effects = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK, LPCRECT startRect = nullptr,
                        class COleDropSource *source = nullptr);

  LPDATAOBJECT GetDataObject(BOOL addRef = TRUE);

  // Delayed rendering: a global block, a file (a stream over memory), or any medium.
  virtual BOOL OnRenderGlobalData(LPFORMATETC fe, HGLOBAL *out);
  virtual BOOL OnRenderFileData(LPFORMATETC fe, CFile *file);
  virtual BOOL OnRenderData(LPFORMATETC fe, LPSTGMEDIUM medium);

 public:
  struct Entry {
    FORMATETC fe;
    STGMEDIUM medium;  // TYMED_NULL while delayed
    bool file;         // delayed as a file
  };
  const std::vector<Entry> &Entries() const { return m_entries; }

 protected:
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

// A window's drop target: RegisterDragDrop for the window, the drag's data read through a
// COleDataObject, the answers from the overridables (points in the window's client
// coordinates). The plain target accepts nothing, so nothing dropped on its window falls
// through to a parent's target.
class COleDropTarget : public CCmdTarget {
  DECLARE_DYNAMIC(COleDropTarget)
 public:
  COleDropTarget() = default;
  ~COleDropTarget() override;
  BOOL Register(CWnd *wnd);
  virtual void Revoke();

  virtual DROPEFFECT OnDragEnter(CWnd *wnd, COleDataObject *data, DWORD keyState, CPoint point);
  virtual DROPEFFECT OnDragOver(CWnd *wnd, COleDataObject *data, DWORD keyState, CPoint point);
  virtual void OnDragLeave(CWnd *wnd);
  virtual BOOL OnDrop(CWnd *wnd, COleDataObject *data, DROPEFFECT effect, CPoint point);
  // -1: not handled here, OnDrop decides.
  virtual DROPEFFECT OnDropEx(CWnd *wnd, COleDataObject *data, DROPEFFECT defaultEffect, DROPEFFECT allowed,
                              CPoint point);
  virtual DROPEFFECT OnDragScroll(CWnd *wnd, DWORD keyState, CPoint point);
  // A target is a member of its window's object: its count never deletes it.
  void OnFinalRelease() override {}

  HWND m_hWnd = nullptr;

 protected:
  COleDataObject m_dataObject;
  DROPEFFECT m_lastEffect = DROPEFFECT_NONE;
  // The effect the answer and the keys choose among those allowed.
  static DROPEFFECT Choose(DROPEFFECT answer, DROPEFFECT allowed);
  CWnd *Window() const { return m_hWnd ? CWnd::FromHandle(m_hWnd) : nullptr; }
  CPoint ClientPoint(POINTL pt) const;

  BEGIN_INTERFACE_PART(DropTarget, IDropTarget)
    HRESULT DragEnter(IDataObject *data, DWORD keyState, POINTL pt, DWORD *effect) override;
    HRESULT DragOver(DWORD keyState, POINTL pt, DWORD *effect) override;
    HRESULT DragLeave() override;
    HRESULT Drop(IDataObject *data, DWORD keyState, POINTL pt, DWORD *effect) override;
  END_INTERFACE_PART(DropTarget)
  DECLARE_INTERFACE_MAP()
};

// The source of a drag: Esc or the other button cancels, releasing the button that began
// the drag drops. OnBeginDrag waits on queued input until the pointer leaves the start
// rectangle (the drag begins) or the button is released or Esc pressed (it does not);
// when the input runs out with the button still held, the drag begins.
class COleDropSource : public CCmdTarget {
  DECLARE_DYNAMIC(COleDropSource)
 public:
  COleDropSource() = default;
  virtual SCODE QueryContinueDrag(BOOL escapePressed, DWORD keyState);
  virtual SCODE GiveFeedback(DROPEFFECT effect);
  virtual BOOL OnBeginDrag(CWnd *wnd);
  void OnFinalRelease() override {}

  CRect m_rectStartDrag;
  BOOL m_bDragStarted = FALSE;
  DWORD m_dwButtonCancel = MK_RBUTTON;
  DWORD m_dwButtonDrop = MK_LBUTTON;

 protected:
  BEGIN_INTERFACE_PART(DropSource, IDropSource)
    HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keyState) override;
    HRESULT GiveFeedback(DWORD effect) override;
  END_INTERFACE_PART(DropSource)
  DECLARE_INTERFACE_MAP()
  friend class COleDataSource;
};

// ---------------------------------------------------------------------------------------
// The server side of embedding: a document that another document embeds (through its
// storage, its object and its in-place activation), the item that stands for it on the
// clipboard and in the container, the in-place frame with its resize bar, and the
// template server that makes such documents for the template's class object. Everything
// stays in this process; the container is another part of this program.

class COleServerItem;
class COleIPFrameWnd;
class COleClientItem;

// The common base of the framework's OLE documents. As a container it owns its client items
// (the objects embedded in it): they go with it.
class COleDocument : public CDocument {
  DECLARE_DYNAMIC(COleDocument)
 public:
  COleDocument() = default;
  ~COleDocument() override;

  void AddItem(COleClientItem *item);
  void RemoveItem(COleClientItem *item);
  const std::vector<COleClientItem *> &ClientItems() const { return m_clientItems; }
  // The item active in place in the view (any view when null), or null.
  COleClientItem *GetInPlaceActiveItem(CWnd *view);
  // The client items in an archive: their count, then each by its run-time class (loading
  // makes them by that class and adds them to the document).
  void SerializeItems(CArchive &ar);

  // The storage the document was embedded from (no reference of its own is kept beyond
  // the embedding's).
  LPSTORAGE m_lpRootStg = nullptr;
  BOOL m_bSameAsLoad = TRUE;
  // The "Contents" stream of the storage written from, or read into, obj (the document
  // itself when null) through an archive.
  virtual void SaveToStorage(CObject *obj = nullptr);
  virtual void LoadFromStorage();

 protected:
  std::vector<COleClientItem *> m_clientItems;
};

// A document that can be linked to: here only a base with the document's class object.
class COleLinkingDoc : public COleDocument {
  DECLARE_DYNAMIC(COleLinkingDoc)
 public:
  COleLinkingDoc() = default;
  BOOL Register(COleObjectFactory *factory, LPCSTR pathName);
  void Revoke();
  COleObjectFactory *m_pFactory = nullptr;
};

// The items of a document (the base of the server item).
class CDocItem : public CCmdTarget {
  DECLARE_DYNAMIC(CDocItem)
 public:
  CDocItem() = default;
  virtual BOOL IsBlank() const { return FALSE; }
};

class COleServerDoc : public COleLinkingDoc {
  DECLARE_DYNAMIC(COleServerDoc)
 public:
  COleServerDoc();
  ~COleServerDoc() override;

  // The item standing for the whole document, made once by OnGetEmbeddedItem.
  COleServerItem *GetEmbeddedItem();
  BOOL IsEmbedded() const { return m_bEmbedded; }
  BOOL IsInPlaceActive() const { return m_pInPlaceFrame != nullptr; }
  // The container's site asks for the document to be saved into its storage.
  void SaveEmbedding();
  // Every item of the document is told (OnUpdate) but the sender.
  void UpdateAllItems(COleServerItem *sender, LPARAM hint = 0, CObject *hintObject = nullptr,
                      DVASPECT aspect = DVASPECT_CONTENT);
  // The containers are told that the document changed, was saved, or closed.
  void NotifyChanged();
  void NotifySaved();
  void NotifyClosed();
  // Asks the container for a new position of the in-place object (window coordinates of
  // the container's window); the container answers through SetObjectRects.
  void RequestPositionChange(LPCRECT posRect);
  COleIPFrameWnd *GetInPlaceFrame() const { return m_pInPlaceFrame; }
  LPOLECLIENTSITE GetClientSite() const { return m_lpClientSite; }
  // A copy of one of the document's items still on the clipboard renders its formats now
  // and keeps them, so that it outlives the document (whose items render nothing once it
  // is gone). OnCloseDocument calls it; whoever ends a document another way calls it
  // before deleting it.
  void RenderClipboardCopy();

  // Overridables.
  virtual COleServerItem *OnGetEmbeddedItem() = 0;
  virtual void OnNewEmbedding(LPSTORAGE storage);
  virtual void OnOpenEmbedding(LPSTORAGE storage);
  virtual void OnSaveEmbedding(LPSTORAGE storage);
  virtual void OnShowDocument(BOOL show);
  virtual void OnShowViews(BOOL visible) { (void)visible; }
  virtual void OnClose(DWORD saveOption);
  virtual BOOL OnUpdateDocument();
  virtual void OnDeactivate();
  virtual void OnDeactivateUI(BOOL undoable);
  virtual void OnSetItemRects(LPCRECT posRect, LPCRECT clipRect);
  virtual void OnFrameWindowActivate(BOOL frameActive);
  virtual void OnDocWindowActivate(BOOL docActive);
  virtual BOOL OnReactivateAndUndo() { return FALSE; }
  virtual COleIPFrameWnd *CreateInPlaceFrame(CWnd *parent);
  virtual void DestroyInPlaceFrame(COleIPFrameWnd *frame);
  BOOL SaveModified() override;
  void OnChangedViewList() override;
  void OnCloseDocument() override;

  // Activation as asked by a verb; FALSE when the site refused or a frame or bar could
  // not be made.
  BOOL ActivateInPlace();
  void ActivateUI();  // again after UIDeactivate, while still active in place
  void DeactivateInPlace();
  void OnFileUpdate();
  void OnFinalRelease() override;

  COleServerItem *m_pEmbeddedItem = nullptr;
  LPOLECLIENTSITE m_lpClientSite = nullptr;
  LPOLEINPLACESITE m_lpInPlaceSite = nullptr;
  LPOLEINPLACEFRAME m_lpInPlaceFrame = nullptr;  // the container's frame and document windows
  LPOLEINPLACEUIWINDOW m_lpDocFrame = nullptr;
  COleIPFrameWnd *m_pInPlaceFrame = nullptr;
  BOOL m_bUIActive = FALSE;
  CRect m_rectPos, m_rectClip;  // the last position the container gave
  CString m_strHostObj;
  std::vector<LPADVISESINK> m_advises;  // null once unadvised
  std::vector<COleServerItem *> m_items;

 protected:
  BEGIN_INTERFACE_PART(PersistStorage, IPersistStorage)
    HRESULT GetClassID(CLSID *out) override;
    HRESULT IsDirty() override;
    HRESULT InitNew(IStorage *storage) override;
    HRESULT Load(IStorage *storage) override;
    HRESULT Save(IStorage *storage, BOOL sameAsLoad) override;
    HRESULT SaveCompleted(IStorage *storage) override;
    HRESULT HandsOffStorage() override;
  END_INTERFACE_PART(PersistStorage)

  BEGIN_INTERFACE_PART(OleObject, IOleObject)
    HRESULT SetClientSite(IOleClientSite *site) override;
    HRESULT GetClientSite(IOleClientSite **out) override;
    HRESULT SetHostNames(LPCOLESTR containerApp, LPCOLESTR containerObject) override;
    HRESULT Close(DWORD saveOption) override;
    HRESULT SetMoniker(DWORD, IMoniker *) override { return E_NOTIMPL; }
    HRESULT GetMoniker(DWORD, DWORD, IMoniker **out) override;
    HRESULT InitFromData(IDataObject *, BOOL, DWORD) override { return E_NOTIMPL; }
    HRESULT GetClipboardData(DWORD reserved, IDataObject **out) override;
    HRESULT DoVerb(LONG verb, LPMSG msg, IOleClientSite *site, LONG index, HWND parent, LPCRECT posRect) override;
    HRESULT EnumVerbs(IEnumOLEVERB **out) override;
    HRESULT Update() override;
    HRESULT IsUpToDate() override { return S_OK; }
    HRESULT GetUserClassID(CLSID *out) override;
    HRESULT GetUserType(DWORD form, LPOLESTR *out) override;
    HRESULT SetExtent(DWORD aspect, SIZEL *size) override;
    HRESULT GetExtent(DWORD aspect, SIZEL *size) override;
    HRESULT Advise(IAdviseSink *sink, DWORD *connection) override;
    HRESULT Unadvise(DWORD connection) override;
    HRESULT EnumAdvise(IEnumSTATDATA **out) override;
    HRESULT GetMiscStatus(DWORD aspect, DWORD *status) override;
    HRESULT SetColorScheme(LOGPALETTE *palette) override;
  END_INTERFACE_PART(OleObject)

  BEGIN_INTERFACE_PART(OleInPlaceObject, IOleInPlaceObject)
    HRESULT GetWindow(HWND *out) override;
    HRESULT ContextSensitiveHelp(BOOL) override { return S_OK; }
    HRESULT InPlaceDeactivate() override;
    HRESULT UIDeactivate() override;
    HRESULT SetObjectRects(LPCRECT posRect, LPCRECT clipRect) override;
    HRESULT ReactivateAndUndo() override;
  END_INTERFACE_PART(OleInPlaceObject)

  BEGIN_INTERFACE_PART(OleInPlaceActiveObject, IOleInPlaceActiveObject)
    HRESULT GetWindow(HWND *out) override;
    HRESULT ContextSensitiveHelp(BOOL) override { return S_OK; }
    HRESULT TranslateAccelerator(LPMSG msg) override;
    HRESULT OnFrameWindowActivate(BOOL activate) override;
    HRESULT OnDocWindowActivate(BOOL activate) override;
    HRESULT ResizeBorder(LPCRECT, IOleInPlaceUIWindow *, BOOL) override { return S_OK; }
    HRESULT EnableModeless(BOOL) override { return S_OK; }
  END_INTERFACE_PART(OleInPlaceActiveObject)

  BEGIN_INTERFACE_PART(DataObject, IDataObject)
    HRESULT GetData(FORMATETC *fe, STGMEDIUM *m) override;
    HRESULT GetDataHere(FORMATETC *fe, STGMEDIUM *m) override;
    HRESULT QueryGetData(FORMATETC *fe) override;
    HRESULT GetCanonicalFormatEtc(FORMATETC *in, FORMATETC *out) override;
    HRESULT SetData(FORMATETC *, STGMEDIUM *, BOOL) override { return E_NOTIMPL; }
    HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC **out) override;
    HRESULT DAdvise(FORMATETC *, DWORD, IAdviseSink *, DWORD *) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT EnumDAdvise(IEnumSTATDATA **) override { return OLE_E_ADVISENOTSUPPORTED; }
  END_INTERFACE_PART(DataObject)

  DECLARE_INTERFACE_MAP()
  static const AFX_MSGMAP *GetThisMessageMap();
  const AFX_MSGMAP *GetMessageMap() const override;
  friend class COleServerItem;
  friend class COleIPFrameWnd;
};

// The item: its formats are rendered when asked for (delayed), its extent and drawing
// come from the overridables, and CopyToClipboard offers it with "Embed Source" (a
// storage whose "Contents" stream the item's Serialize writes) and "Object Descriptor".
// GetClipboardData delays them all when the source is the item's own kind (as
// CopyToClipboard makes; such a copy renders them as its document goes,
// COleServerDoc::RenderClipboardCopy); any other source gets them rendered at once.
class COleServerItem : public CDocItem {
  DECLARE_DYNAMIC(COleServerItem)
 public:
  COleServerItem(COleServerDoc *doc, BOOL autoDelete);
  ~COleServerItem() override;

  COleServerDoc *GetDocument() const { return m_pDocument; }
  COleDataSource *GetDataSource() { return &m_dataSource; }
  BOOL IsLinkedItem() const { return FALSE; }
  BOOL IsConnected() const;
  // Puts a new data source with the item's formats on the clipboard.
  void CopyToClipboard(BOOL includeLink = FALSE);
  // Fills a data source with "Embed Source", "Object Descriptor" and the item's own formats.
  void GetClipboardData(COleDataSource *source, BOOL includeLink = FALSE, LPPOINT offset = nullptr,
                        LPSIZE size = nullptr);
  // "Embed Source" and "Object Descriptor" rendered now and cached in the source.
  void AddOtherClipboardData(COleDataSource *source);
  void GetEmbedSourceData(LPSTGMEDIUM medium);
  void GetObjectDescriptorData(LPPOINT offset, LPSIZE size, LPSTGMEDIUM medium);
  void NotifyChanged(DVASPECT aspect = DVASPECT_CONTENT);

  // Overridables.
  virtual BOOL OnDraw(CDC *dc, CSize &size) = 0;
  virtual BOOL OnDrawEx(CDC *dc, DVASPECT aspect, CSize &size);
  // The extent in hundredths of a millimetre; the base answers the one last set.
  virtual BOOL OnGetExtent(DVASPECT aspect, CSize &size);
  virtual BOOL OnSetExtent(DVASPECT aspect, const CSize &size);
  virtual BOOL OnRenderGlobalData(LPFORMATETC fe, HGLOBAL *out) {
    (void)fe;
    (void)out;
    return FALSE;
  }
  virtual BOOL OnRenderFileData(LPFORMATETC fe, CFile *file) {
    (void)fe;
    (void)file;
    return FALSE;
  }
  virtual BOOL OnRenderData(LPFORMATETC fe, LPSTGMEDIUM medium);
  virtual void OnSetColorScheme(const LOGPALETTE *palette) { (void)palette; }
  // The document changed (UpdateAllItems): the base tells the containers.
  virtual void OnUpdate(COleServerItem *sender, LPARAM hint, CObject *hintObject, DVASPECT aspect);
  void Serialize(CArchive &ar) override { (void)ar; }
  void OnFinalRelease() override;

  BOOL m_bAutoDelete;
  CSize m_sizeExtent;  // hundredths of a millimetre
  // The target device the item was last asked to render for, as the request gave it (its
  // size checked and its offsets within it), or null.
  DVTARGETDEVICE *m_ptd = nullptr;

 protected:
  // The data source that renders through the item.
  class XItemDataSource : public COleDataSource {
   public:
    ~XItemDataSource() override;
    COleServerItem *m_pItem = nullptr;
    COleServerItem *m_pHolder = nullptr;  // the item this copy keeps alive, or null
    BOOL OnRenderGlobalData(LPFORMATETC fe, HGLOBAL *out) override;
    BOOL OnRenderFileData(LPFORMATETC fe, CFile *file) override;
    BOOL OnRenderData(LPFORMATETC fe, LPSTGMEDIUM medium) override;
    // Renders the delayed formats the item can give now and keeps them in place.
    void CacheDelayed();
  };
  XItemDataSource m_dataSource;
  COleServerDoc *m_pDocument;
  friend class COleServerDoc;
};



// What a client item is told of its object (OnChange).
enum OLE_NOTIFICATION { OLE_CHANGED, OLE_SAVED, OLE_CLOSED, OLE_RENAMED, OLE_CHANGED_STATE, OLE_CHANGED_ASPECT };

// The container side: an object embedded in a document of this program, made through its
// class object (registered in this process), kept in a storage of its own, shown in its own
// window or activated in place in a view of the container. The item is the object's client
// site, in-place site and advise sink, and its in-place frame stands for the view's
// top-level frame. The document owns the item (Delete, or the document's end, lets it go).
class COleClientItem : public CDocItem {
  DECLARE_SERIAL(COleClientItem)
 public:
  explicit COleClientItem(COleDocument *container = nullptr);
  ~COleClientItem() override;

  enum ItemState { emptyState, loadedState, openState, activeState, activeUIState };
  COleDocument *GetDocument() const { return m_pDocument; }
  CView *GetActiveView() const { return m_pView; }
  UINT GetItemState() const { return m_nItemState; }
  BOOL IsInPlaceActive() const { return m_nItemState == activeState || m_nItemState == activeUIState; }
  const CLSID &GetClassID() const { return m_clsid; }
  // The object's status bits for an aspect (0 without an object).
  DWORD GetMiscStatus(DVASPECT aspect) const;

  // A new object of the class, started in a new storage; FALSE when the class has no class
  // object here or the object refuses.
  BOOL CreateNewItem(REFCLSID clsid);
  // Runs a verb with the view as the object's place; FALSE when it failed.
  BOOL DoVerb(LONG verb, CView *view, LPMSG msg = nullptr);
  void Close(DWORD saveOption = OLECLOSE_SAVEIFDIRTY);
  void Deactivate();    // in place
  void DeactivateUI();  // the object stays active in place
  // The object placed at pos within clip (the view's coordinates; OnGetItemPosition and
  // OnGetClipRect when null).
  BOOL SetItemRects(LPCRECT pos = nullptr, LPCRECT clip = nullptr);
  // Lets the object go (closed with the option); the item keeps its storage.
  void Release(DWORD saveOption = OLECLOSE_NOSAVE);
  // Released, taken out of its document and deleted.
  void Delete();

  // Overridables.
  virtual void OnChange(OLE_NOTIFICATION what, DWORD param);
  virtual BOOL OnChangeItemPosition(const CRect &pos);
  virtual void OnGetItemPosition(CRect &pos);
  virtual void OnGetClipRect(CRect &clip);
  virtual void OnActivate();
  virtual void OnActivateUI();
  virtual void OnDeactivate();
  virtual void OnDeactivateUI(BOOL undoable);
  virtual BOOL CanActivate();
  // The object's class and its storage (saved from the object first): every stream and
  // storage in it. Loading makes the object again when its class is here; when it is not, the
  // storage is kept and written back as it came.
  void Serialize(CArchive &ar) override;
  // The document owns the item: references never delete it.
  void OnFinalRelease() override {}

  LPOLEOBJECT m_lpObject = nullptr;
  LPSTORAGE m_lpStorage = nullptr;
  DVASPECT m_nDrawAspect = DVASPECT_CONTENT;

 protected:
  BOOL Attach(LPOLEOBJECT object, BOOL fresh);  // site, storage (new or loaded), advise
  void SaveObject();
  COleDocument *m_pDocument = nullptr;
  CView *m_pView = nullptr;
  UINT m_nItemState = emptyState;
  CLSID m_clsid{};
  DWORD m_dwConnection = 0;
  BOOL m_bSaving = FALSE;
  LPOLEINPLACEACTIVEOBJECT m_lpActiveObject = nullptr;
  HWND FrameWindow() const;

  BEGIN_INTERFACE_PART(OleClientSite, IOleClientSite)
    HRESULT SaveObject() override;
    HRESULT GetMoniker(DWORD, DWORD, IMoniker **out) override;
    HRESULT GetContainer(IOleContainer **out) override;
    HRESULT ShowObject() override { return S_OK; }
    HRESULT OnShowWindow(BOOL show) override;
    HRESULT RequestNewObjectLayout() override { return E_NOTIMPL; }
  END_INTERFACE_PART(OleClientSite)

  BEGIN_INTERFACE_PART(OleIPSite, IOleInPlaceSite)
    HRESULT GetWindow(HWND *out) override;
    HRESULT ContextSensitiveHelp(BOOL) override { return S_OK; }
    HRESULT CanInPlaceActivate() override;
    HRESULT OnInPlaceActivate() override;
    HRESULT OnUIActivate() override;
    HRESULT GetWindowContext(IOleInPlaceFrame **frame, IOleInPlaceUIWindow **doc, LPRECT posRect, LPRECT clipRect,
                             LPOLEINPLACEFRAMEINFO info) override;
    HRESULT Scroll(SIZE) override { return S_OK; }
    HRESULT OnUIDeactivate(BOOL undoable) override;
    HRESULT OnInPlaceDeactivate() override;
    HRESULT DiscardUndoState() override { return S_OK; }
    HRESULT DeactivateAndUndo() override;
    HRESULT OnPosRectChange(LPCRECT posRect) override;
  END_INTERFACE_PART(OleIPSite)

  BEGIN_INTERFACE_PART(OleIPFrame, IOleInPlaceFrame)
    HRESULT GetWindow(HWND *out) override;
    HRESULT ContextSensitiveHelp(BOOL) override { return S_OK; }
    HRESULT GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
    HRESULT RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
    HRESULT SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
    HRESULT SetActiveObject(IOleInPlaceActiveObject *object, LPCOLESTR name) override;
    HRESULT InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return S_OK; }
    HRESULT SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    HRESULT RemoveMenus(HMENU) override { return S_OK; }
    HRESULT SetStatusText(LPCOLESTR) override { return S_OK; }
    HRESULT EnableModeless(BOOL) override { return S_OK; }
    HRESULT TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }
  END_INTERFACE_PART(OleIPFrame)

  BEGIN_INTERFACE_PART(AdviseSink, IAdviseSink)
    void OnDataChange(FORMATETC *, STGMEDIUM *) override {}
    void OnViewChange(DWORD aspect, LONG index) override;
    void OnRename(IMoniker *) override {}
    void OnSave() override;
    void OnClose() override;
  END_INTERFACE_PART(AdviseSink)

  DECLARE_INTERFACE_MAP()
  friend class COleDocument;
};

// A copy of a target-device record whose size and offsets have been checked: the
// record's declared size covers its fixed part, each non-zero offset lies inside it and
// each name ends within it. Null (and FALSE) for a record that fails.
BOOL LvCheckTargetDevice(const DVTARGETDEVICE *td, DVTARGETDEVICE **copy);

// The resize bar: a hatched border with eight handles around the in-place object;
// dragging a handle moves the frame with the pointer and, on release, asks the document
// for the new position, which the container grants or not.
class COleResizeBar : public CWnd {
  DECLARE_DYNAMIC(COleResizeBar)
 public:
  COleResizeBar() = default;
  ~COleResizeBar() override;
  enum { kBorder = 6 };  // the hatched band and the handles, pixels
  BOOL Create(CWnd *parent, DWORD style = WS_CHILD | WS_VISIBLE, UINT id = AFX_IDW_RESIZE_BAR);
  // Which handle is at p (client coordinates): 0..7 clockwise from the top-left, or -1.
  int HitTestHandles(CPoint p) const;
  CRect HandleRect(int handle) const;
  CRect TrackedRect(CPoint p) const;

  void OnPaint();
  void OnLButtonDown(UINT flags, CPoint p);
  void OnMouseMove(UINT flags, CPoint p);
  void OnLButtonUp(UINT flags, CPoint p);
  BOOL OnSetCursor(CWnd *wnd, UINT hit, UINT msg);

 protected:
  int m_nTracking = -1;
  CPoint m_ptStart;
  CRect m_rectStart;  // the frame's rectangle when the drag began (parent's coordinates)
  static const AFX_MSGMAP *GetThisMessageMap();
  const AFX_MSGMAP *GetMessageMap() const override;
};

// The frame of a document active in place: a child of the container's window holding the
// document's view, with its bars put into the container's frame by OnCreateControlBars.
class COleIPFrameWnd : public CFrameWnd {
  DECLARE_DYNCREATE(COleIPFrameWnd)
 public:
  COleIPFrameWnd() = default;
  ~COleIPFrameWnd() override;

  virtual BOOL OnCreateControlBars(CWnd *frameWnd, CWnd *docWnd);
  virtual BOOL OnCreateControlBars(CFrameWnd *frameWnd, CFrameWnd *docWnd);
  // Places the frame so the object's view covers posRect (the container window's
  // coordinates) with the resize bar's border around it, showing only what lies inside
  // clipRect.
  virtual void RepositionFrame(LPCRECT posRect, LPCRECT clipRect);
  void RecalcLayout(BOOL notify = TRUE) override;
  BOOL PreCreateWindow(CREATESTRUCTA &cs) override;
  void PostNcDestroy() override { delete this; }
  // The container's frame window, when it is one of this program's frames.
  CFrameWnd *GetContainerFrame() const { return m_pMainFrame; }
  COleServerDoc *GetServerDocument() const { return m_pServerDoc; }
  COleResizeBar *GetResizeBar() const;

  int OnCreate(LPCREATESTRUCT cs);

  COleServerDoc *m_pServerDoc = nullptr;
  CFrameWnd *m_pMainFrame = nullptr;
  CFrameWnd *m_pDocFrame = nullptr;
  BOOL m_bUIActive = FALSE;
  CRect m_rectPos, m_rectClip;
  CPoint m_ptContentOffset;  // where the whole object lies in the frame (the frame shows
  CSize m_sizeContent;       // only what the clip rectangle lets through)

 protected:
  static const AFX_MSGMAP *GetThisMessageMap();
  const AFX_MSGMAP *GetMessageMap() const override;
};

// The class object of a document template: each object it makes is a new document of the
// template (embedded, not shown), and what the container asks for goes to its IOleObject.
class COleTemplateServer : public COleObjectFactory {
  DECLARE_DYNAMIC(COleTemplateServer)
 public:
  COleTemplateServer();
  void ConnectTemplate(REFCLSID clsid, CDocTemplate *tmpl, BOOL multiInstance);
  // Nothing is written: there is no registry. TRUE.
  void UpdateRegistry(int appType = 0, LPCSTR *regStrings = nullptr, LPCSTR *regOverwrite = nullptr);
  BOOL Unregister() { return TRUE; }
  CCmdTarget *OnCreateObject() override;
  CDocTemplate *m_pDocTemplate = nullptr;
};

#define ID_FILE_UPDATE 0xE10A

enum { OAT_INPLACE_SERVER = 0, OAT_SERVER = 1, OAT_CONTAINER = 2, OAT_DISPATCH_OBJECT = 3 };

// The clipboard formats the server side uses ("Embed Source", "Object Descriptor").
CLIPFORMAT LvEmbedSourceFormat();
CLIPFORMAT LvObjectDescriptorFormat();
