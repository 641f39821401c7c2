// Streams over global memory blocks, and storages held in memory. A storage's stream is a
// stream over a block the storage keeps; the storage knows which of its elements are open
// so that an element is open once at a time.
#include "ole_internal.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// A global block shared by a stream and its clones; the stream's size is kept here (the
// block may be larger).
struct Block {
  // Null until resize allocates it or CreateStreamOnHGlobal stores the caller's. GlobalReAlloc may
  // answer with a different handle, so code reads it from here again after a resize instead of
  // holding on to a copy.
  HGLOBAL h = nullptr;
  ULONGLONG size = 0;
  bool freeOnRelease = false;
  // Runs when the last holder of the shared_ptr lets go, be it a stream, a clone or a storage
  // element, so a clone may outlive the stream it was made from.
  ~Block() {
    if (freeOnRelease && h) GlobalFree(h);
  }
  // Sets the logical size and reallocates when the block is too small, more than twice too large,
  // or to be emptied. With a block of 100 bytes, 60 keeps the block, 40 shrinks it and 120 grows
  // it. Sizes above 0x7FFFFFFF are refused before anything changes.
  HRESULT resize(ULONGLONG n) {
    if (n > 0x7FFFFFFFull) return STG_E_MEDIUMFULL;
    if (!h) {
      h = GlobalAlloc(GMEM_MOVEABLE, (SIZE_T)n);
      if (!h) return E_OUTOFMEMORY;
    } else if (n > GlobalSize(h) || n == 0 || n < GlobalSize(h) / 2) {
      // A failed GlobalReAlloc leaves the old block valid, and h and size are not yet touched, so
      // the contents survive the error.
      HGLOBAL r = GlobalReAlloc(h, (SIZE_T)n, GMEM_MOVEABLE);
      if (!r) return E_OUTOFMEMORY;
      h = r;
    }
    // A block kept through a small shrink still has its old bytes past size. Clearing from size up
    // to n makes regrown space read as zeros instead of bringing them back.
    if (n > size) {
      auto *p = static_cast<BYTE *>(GlobalLock(h));
      if (p) std::memset(p + size, 0, (size_t)(n - size));
      GlobalUnlock(h);
    }
    size = n;
    return S_OK;
  }
};

// Needed ahead of MemStream, which keeps a shared_ptr to it. The destructor reads its fields and
// so is defined further down, after the full type.
struct Element;

class MemStream final : public lvole::ComObject<MemStream, IStream, IID_ISequentialStream, IID_IStream> {
 public:
  // A caller passing an element has already marked it open, and the destructor takes the mark off.
  // A null elem is for streams that hold no mark: clones, copy sources and streams over a plain
  // block.
  MemStream(std::shared_ptr<Block> b, bool writable, std::shared_ptr<Element> elem, std::u16string name)
      : block_(std::move(b)), writable_(writable), elem_(std::move(elem)), name_(std::move(name)) {}
  ~MemStream();

  // Copies what is left up to the shared size. At or past the end this is S_OK with zero bytes
  // read, so a caller finds the end by the count and not by the result.
  HRESULT Read(void *buf, ULONG bytes, ULONG *read) override {
    if (read) *read = 0;
    if (!buf && bytes) return STG_E_INVALIDPOINTER;
    ULONGLONG left = pos_ < block_->size ? block_->size - pos_ : 0;
    ULONG n = (ULONG)std::min<ULONGLONG>(bytes, left);
    if (n) {
      auto *p = static_cast<BYTE *>(GlobalLock(block_->h));
      if (!p) return STG_E_READFAULT;
      std::memcpy(buf, p + pos_, n);
      GlobalUnlock(block_->h);
    }
    pos_ += n;
    if (read) *read = n;
    return S_OK;
  }
  HRESULT Write(const void *buf, ULONG bytes, ULONG *written) override {
    if (written) *written = 0;
    if (!writable_) return STG_E_ACCESSDENIED;
    if (!buf && bytes) return STG_E_INVALIDPOINTER;
    if (!bytes) return S_OK;
    if (pos_ + bytes > block_->size) {
      // grow by at least a half, so that many small writes stay cheap
      ULONGLONG want = pos_ + bytes;
      // With 100 bytes in a block of 100, writing 10 at the end gives want 110 and cap 150. The
      // next writes up to 150 then need no reallocation.
      if (!block_->h || want > GlobalSize(block_->h)) {
        ULONGLONG cap = std::max<ULONGLONG>(want, block_->size + block_->size / 2);
        // Close to the limit the reserve is given up and just the needed size is tried, so the
        // data and not the spare half decides whether the stream is full.
        if (cap > 0x7FFFFFFFull) cap = want;
        HRESULT hr = block_->resize(cap);  // zero-fills what it adds
        if (FAILED(hr)) return hr;
      } else if (pos_ > block_->size) {
        // The block has room, but the bytes past size may be left over from earlier contents. With
        // size 110 and position 120, bytes 110 to 119 are cleared before the write lands at 120.
        auto *p = static_cast<BYTE *>(GlobalLock(block_->h));
        if (!p) return STG_E_MEDIUMFULL;
        std::memset(p + block_->size, 0, (size_t)(pos_ - block_->size));  // the gap a seek left
        GlobalUnlock(block_->h);
      }
      // After a reallocation resize has left size at cap. It must come back to want, or the
      // reserve would count as data for Read, Stat and seeks from the end.
      block_->size = want;
    }
    auto *p = static_cast<BYTE *>(GlobalLock(block_->h));
    if (!p) return STG_E_MEDIUMFULL;
    std::memcpy(p + pos_, buf, bytes);
    GlobalUnlock(block_->h);
    pos_ += bytes;
    if (written) *written = bytes;
    return S_OK;
  }
  // Positions past the end are allowed and change nothing in the block; a later Write fills the
  // gap. On an error both the position and newPos keep their values.
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *newPos) override {
    long long base;
    switch (origin) {
      case STREAM_SEEK_SET: base = 0; break;
      case STREAM_SEEK_CUR: base = (long long)pos_; break;
      case STREAM_SEEK_END: base = (long long)block_->size; break;
      default: return STG_E_INVALIDFUNCTION;
    }
    long long to;
    // The sum is checked for signed overflow first, so a huge move cannot wrap round to a position
    // that looks valid.
    if (__builtin_add_overflow(base, move.QuadPart, &to) || to < 0) return STG_E_INVALIDFUNCTION;
    pos_ = (ULONGLONG)to;
    if (newPos) newPos->QuadPart = pos_;
    return S_OK;
  }
  HRESULT SetSize(ULARGE_INTEGER size) override {
    if (!writable_) return STG_E_ACCESSDENIED;
    // The position is left alone even when the end moves before it. Read then yields zero bytes,
    // while Write zero-fills from the new end.
    return block_->resize(size.QuadPart);
  }
  // Copies from the current position in pieces of at most 64 KB and moves that position along.
  // Both counts are reported after a failure too, so the caller can tell how far it got.
  HRESULT CopyTo(IStream *to, ULARGE_INTEGER bytes, ULARGE_INTEGER *read, ULARGE_INTEGER *written) override {
    if (!to) return STG_E_INVALIDPOINTER;
    ULONGLONG want = bytes.QuadPart, r = 0, w = 0;
    BYTE buf[65536];
    HRESULT hr = S_OK;
    while (want) {
      ULONG n = 0, m = 0;
      hr = Read(buf, (ULONG)std::min<ULONGLONG>(want, sizeof buf), &n);
      // Zero bytes read is the end of this stream. Asking for more than is left therefore
      // succeeds, with the smaller counts.
      if (FAILED(hr) || !n) break;
      r += n;
      hr = to->Write(buf, n, &m);
      w += m;
      if (FAILED(hr)) break;
      want -= n;
    }
    if (read) read->QuadPart = r;
    if (written) written->QuadPart = w;
    return FAILED(hr) ? hr : S_OK;
  }
  // Writes go straight into the block, so no pending changes exist for a commit to carry over.
  HRESULT Commit(DWORD) override { return S_OK; }
  HRESULT Revert() override { return S_OK; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT Stat(STATSTG *out, DWORD flags) override {
    if (!out) return STG_E_INVALIDPOINTER;
    std::memset(out, 0, sizeof *out);
    out->type = STGTY_STREAM;
    out->cbSize.QuadPart = block_->size;
    out->grfMode = writable_ ? STGM_READWRITE : STGM_READ;
    // The name is a separate task allocation that the caller frees. Streams without an element,
    // clones among them, leave pwcsName null.
    if (!(flags & STATFLAG_NONAME) && elem_) out->pwcsName = lvole::taskString(name_);
    return S_OK;
  }
  HRESULT Clone(IStream **out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    // The clone shares the bytes and their size but has its own position from here on. It gets no
    // element, so that the open mark is cleared once, by the stream that was opened.
    auto *c = new MemStream(block_, writable_, nullptr, name_);
    c->pos_ = pos_;
    *out = c;
    return S_OK;
  }

  std::shared_ptr<Block> block() const { return block_; }

 private:
  std::shared_ptr<Block> block_;
  // May lie past block_->size after a seek, or after another stream on the same block has cut it,
  // so Read and Write compare the two each time.
  ULONGLONG pos_ = 0;
  bool writable_;
  std::shared_ptr<Element> elem_;  // the storage element kept open, when there is one
  std::u16string name_;
};

// ---- storages ----

struct Element {
  std::u16string name;
  bool isStream = true;
  // Set for streams and null for storages. Open streams share it, so the bytes stay alive even
  // after the element has left its parent's list.
  std::shared_ptr<Block> data;               // a stream's bytes
  std::vector<std::shared_ptr<Element>> kids;  // a storage's elements
  CLSID clsid{};
  DWORD stateBits = 0;
  // Set under g_stgMx when a stream or storage object is handed out, and cleared by that object's
  // destructor.
  bool open = false;
};

// One mutex serves every storage in the process and is not recursive. Code holding it must not
// release a stream or storage that carries an open mark, since the destructor locks it again.
std::mutex g_stgMx;  // guards the open marks and element lists

MemStream::~MemStream() {
  if (elem_) {
    std::lock_guard lk(g_stgMx);
    elem_->open = false;
  }
}

// A compound file's directory entry has room for 32 UTF-16 units including the terminating zero,
// hence the limit of 31. The four refused characters are reserved by that format.
bool validName(const std::u16string &n) {
  if (n.empty() || n.size() > 31) return false;
  for (char16_t c : n)
    if (c == '/' || c == '\\' || c == ':' || c == '!') return false;
  return true;
}

class MemStorage;

class StatEnum final : public lvole::ComObject<StatEnum, IEnumSTATSTG, IID_IEnumSTATSTG> {
 public:
  // Takes over the names in items, which must be task allocations not shared with anyone, as the
  // destructor frees them.
  explicit StatEnum(std::vector<STATSTG> items) : items_(std::move(items)) {}
  ~StatEnum() {
    for (auto &s : items_) CoTaskMemFree(s.pwcsName);
  }
  HRESULT Next(ULONG count, STATSTG *out, ULONG *fetched) override {
    if (!out) return STG_E_INVALIDPOINTER;
    ULONG n = 0;
    while (n < count && at_ < items_.size()) {
      out[n] = items_[at_++];
      // The struct copy still points to the enumerator's own name. Replacing it with a fresh copy
      // lets the caller free its name without harming a later Reset or Clone.
      out[n].pwcsName = lvole::taskString(out[n].pwcsName);
      n++;
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    // at_ does not pass the item count, so this cannot wrap. Skipping 5 with 3 left goes to the
    // end and answers S_FALSE.
    size_t left = items_.size() - at_;
    at_ += std::min<size_t>(left, count);
    return count <= left ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    at_ = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumSTATSTG **out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    std::vector<STATSTG> copy = items_;
    // Copying the vector copies just the pointers. Without new strings both enumerators would free
    // the same names.
    for (auto &s : copy) s.pwcsName = lvole::taskString(s.pwcsName);
    auto *e = new StatEnum(std::move(copy));
    e->at_ = at_;
    *out = e;
    return S_OK;
  }

 private:
  std::vector<STATSTG> items_;
  size_t at_ = 0;
};

class MemStorage final : public lvole::ComObject<MemStorage, IStorage, IID_IStorage> {
 public:
  // Unless isRoot is set, the caller has marked the element open and this object owes it the
  // clearing in its destructor.
  MemStorage(std::shared_ptr<Element> e, bool writable, bool isRoot)
      : elem_(std::move(e)), writable_(writable), root_(isRoot) {}
  ~MemStorage() {
    if (!root_) {
      std::lock_guard lk(g_stgMx);
      elem_->open = false;
    }
  }

  HRESULT CreateStream(LPCOLESTR name, DWORD mode, DWORD, DWORD, IStream **out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    std::shared_ptr<Element> e;
    // The element comes back already marked open, so nobody else can open it between create
    // dropping the lock and the stream being made.
    HRESULT hr = create(name, mode, true, e);
    if (FAILED(hr)) return hr;
    *out = new MemStream(e->data, true, e, e->name);
    return S_OK;
  }
  HRESULT OpenStream(LPCOLESTR name, void *, DWORD mode, DWORD, IStream **out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    std::u16string n = lvole::wideOf(name);
    // Lookup, check and marking happen under one lock; otherwise two callers could both find the
    // element closed.
    std::lock_guard lk(g_stgMx);
    auto e = find(n);
    if (!e || !e->isStream) return STG_E_FILENOTFOUND;
    if (e->open) return STG_E_ACCESSDENIED;
    // The low two bits hold the access: read is 0, write 1, read and write 2. STGM_READWRITE with
    // STGM_SHARE_EXCLUSIVE is 0x12, which leaves 2 and asks for writing.
    bool w = (mode & 3) != STGM_READ;
    if (w && !writable_) return STG_E_ACCESSDENIED;
    e->open = true;
    *out = new MemStream(e->data, w, e, e->name);
    return S_OK;
  }
  HRESULT CreateStorage(LPCOLESTR name, DWORD mode, DWORD, DWORD, IStorage **out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    std::shared_ptr<Element> e;
    HRESULT hr = create(name, mode, false, e);
    if (FAILED(hr)) return hr;
    *out = new MemStorage(e, true, false);
    return S_OK;
  }
  HRESULT OpenStorage(LPCOLESTR name, IStorage *, DWORD mode, SNB, DWORD, IStorage **out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    std::lock_guard lk(g_stgMx);
    auto e = find(lvole::wideOf(name));
    if (!e || e->isStream) return STG_E_FILENOTFOUND;
    if (e->open) return STG_E_ACCESSDENIED;
    bool w = (mode & 3) != STGM_READ;
    if (w && !writable_) return STG_E_ACCESSDENIED;
    e->open = true;
    *out = new MemStorage(e, w, false);
    return S_OK;
  }
  HRESULT CopyTo(DWORD, const IID *, SNB, IStorage *to) override {
    if (!to) return STG_E_INVALIDPOINTER;
    std::vector<std::shared_ptr<Element>> kids;
    {
      std::lock_guard lk(g_stgMx);
      // A copy of the list is enough, since the pointers keep the elements alive. The lock has to
      // go before copying, because a destination of this same kind takes it in its own methods.
      kids = elem_->kids;
    }
    for (auto &k : kids) {
      HRESULT hr = copyElement(*k, to, k->name.c_str());
      if (FAILED(hr)) return hr;
    }
    to->SetClass(elem_->clsid);
    return S_OK;
  }
  HRESULT MoveElementTo(LPCOLESTR name, IStorage *to, LPCOLESTR newName, DWORD flags) override {
    if (!to || !name || !newName) return STG_E_INVALIDPOINTER;
    std::shared_ptr<Element> e;
    {
      std::lock_guard lk(g_stgMx);
      e = find(lvole::wideOf(name));
    }
    if (!e) return STG_E_FILENOTFOUND;
    // The source is destroyed after the copy has succeeded, so a failed copy leaves it in place.
    HRESULT hr = copyElement(*e, to, newName);
    if (FAILED(hr)) return hr;
    return flags == 1 /* STGMOVE_COPY */ ? S_OK : DestroyElement(name);
  }
  HRESULT Commit(DWORD) override { return S_OK; }
  HRESULT Revert() override { return S_OK; }
  HRESULT EnumElements(DWORD, void *, DWORD, IEnumSTATSTG **out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    std::vector<STATSTG> items;
    std::lock_guard lk(g_stgMx);
    // Names and sizes are taken down now, so the enumerator lists the elements as they are at this
    // moment and later changes do not disturb it.
    for (auto &k : elem_->kids) {
      STATSTG s{};
      s.type = k->isStream ? STGTY_STREAM : STGTY_STORAGE;
      if (k->isStream) s.cbSize.QuadPart = k->data->size;
      s.clsid = k->clsid;
      s.pwcsName = lvole::taskString(k->name);
      items.push_back(s);
    }
    *out = new StatEnum(std::move(items));
    return S_OK;
  }
  HRESULT DestroyElement(LPCOLESTR name) override {
    if (!writable_) return STG_E_ACCESSDENIED;
    std::u16string n = lvole::wideOf(name);
    std::lock_guard lk(g_stgMx);
    auto &v = elem_->kids;
    for (size_t i = 0; i < v.size(); i++)
      if (lvole::sameName(v[i]->name, n)) {
        // An element in use stays in the list, so that what is written through its open stream
        // still belongs to the storage.
        if (v[i]->open) return STG_E_ACCESSDENIED;
        v.erase(v.begin() + i);
        return S_OK;
      }
    return STG_E_FILENOTFOUND;
  }
  HRESULT RenameElement(LPCOLESTR oldName, LPCOLESTR newName) override {
    if (!writable_) return STG_E_ACCESSDENIED;
    std::u16string n = lvole::wideOf(newName);
    if (!validName(n)) return STG_E_INVALIDNAME;
    std::lock_guard lk(g_stgMx);
    auto e = find(lvole::wideOf(oldName));
    if (!e) return STG_E_FILENOTFOUND;
    // Names must stay unique within a storage, because find returns the first match and a second
    // element of that name could not be reached.
    if (find(n)) return STG_E_FILEALREADYEXISTS;
    if (e->open) return STG_E_ACCESSDENIED;
    e->name = n;
    return S_OK;
  }
  HRESULT SetElementTimes(LPCOLESTR, const FILETIME *, const FILETIME *, const FILETIME *) override { return S_OK; }
  HRESULT SetClass(REFCLSID clsid) override {
    if (!writable_) return STG_E_ACCESSDENIED;
    elem_->clsid = clsid;
    return S_OK;
  }
  HRESULT SetStateBits(DWORD bits, DWORD mask) override {
    if (!writable_) return STG_E_ACCESSDENIED;
    // Bits outside the mask are kept. With 5 stored, mask 3 and bits 2, the result is 4 | 2 = 6.
    elem_->stateBits = (elem_->stateBits & ~mask) | (bits & mask);
    return S_OK;
  }
  HRESULT Stat(STATSTG *out, DWORD flags) override {
    if (!out) return STG_E_INVALIDPOINTER;
    std::memset(out, 0, sizeof *out);
    out->type = STGTY_STORAGE;
    out->clsid = elem_->clsid;
    out->grfStateBits = elem_->stateBits;
    out->grfMode = writable_ ? STGM_READWRITE : STGM_READ;
    if (!(flags & STATFLAG_NONAME)) out->pwcsName = lvole::taskString(elem_->name);
    return S_OK;
  }

 private:
  // The caller must hold g_stgMx; locking here would deadlock the methods that already do. Null
  // means no element of that name.
  std::shared_ptr<Element> find(const std::u16string &n) {
    for (auto &k : elem_->kids)
      if (lvole::sameName(k->name, n)) return k;
    return nullptr;
  }
  // Adds a new element marked open. A taken name is an error unless mode has STGM_CREATE, which
  // replaces the old element, stream or storage alike, provided it is closed.
  HRESULT create(LPCOLESTR name, DWORD mode, bool stream, std::shared_ptr<Element> &out) {
    if (!writable_) return STG_E_ACCESSDENIED;
    std::u16string n = lvole::wideOf(name);
    if (!validName(n)) return STG_E_INVALIDNAME;
    std::lock_guard lk(g_stgMx);
    auto &v = elem_->kids;
    for (size_t i = 0; i < v.size(); i++)
      if (lvole::sameName(v[i]->name, n)) {
        if (!(mode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
        if (v[i]->open) return STG_E_ACCESSDENIED;
        v.erase(v.begin() + i);
        break;
      }
    auto e = std::make_shared<Element>();
    e->name = n;
    e->isStream = stream;
    if (stream) {
      e->data = std::make_shared<Block>();
      e->data->freeOnRelease = true;
      // Allocates the handle even for an empty stream, so running out of memory shows here, before
      // the element joins the list.
      HRESULT hr = e->data->resize(0);
      if (FAILED(hr)) return hr;
    }
    e->open = true;
    v.push_back(e);
    out = e;
    return S_OK;
  }
  // Works through the public interface of the destination, so any IStorage will do. For a storage
  // it recurses by way of CopyTo until the whole subtree is copied.
  static HRESULT copyElement(Element &e, IStorage *to, LPCOLESTR name) {
    if (e.isStream) {
      IStream *s = nullptr;
      HRESULT hr = to->CreateStream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s);
      if (FAILED(hr)) return hr;
      // Being without an element, this stack stream leaves the open mark of e alone when it is
      // destroyed.
      MemStream src(e.data, false, nullptr, u"");
      ULARGE_INTEGER all;
      all.QuadPart = e.data->size;
      hr = src.CopyTo(s, all, nullptr, nullptr);
      s->Release();
      return hr;
    }
    IStorage *s = nullptr;
    HRESULT hr = to->CreateStorage(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s);
    if (FAILED(hr)) return hr;
    // The shared_ptr does not own e; the caller's pointer keeps it alive meanwhile. Passing true
    // for isRoot stops the destructor from clearing a mark that someone else may hold.
    MemStorage src(std::shared_ptr<Element>(std::shared_ptr<Element>(), &e), false, true);
    hr = src.CopyTo(0, nullptr, nullptr, s);
    s->Release();
    return hr;
  }

  std::shared_ptr<Element> elem_;
  bool writable_;
  bool root_;
};

}  // namespace

extern "C" HRESULT CreateStreamOnHGlobal(HGLOBAL mem, BOOL deleteOnRelease, LPSTREAM *out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  auto b = std::make_shared<Block>();
  if (mem) {
    if (GlobalFlags(mem) == GMEM_INVALID_HANDLE) return E_INVALIDARG;
    b->h = mem;
    // The stream covers the whole allocation, which GlobalAlloc may have rounded up beyond the
    // bytes asked for.
    b->size = GlobalSize(mem);
  } else {
    HRESULT hr = b->resize(0);
    if (FAILED(hr)) return hr;
  }
  // Set from the caller's wish for a given handle as well as a new one. When false, the handle
  // outlives the stream and the caller has to free it.
  b->freeOnRelease = deleteOnRelease != 0;
  *out = new MemStream(b, true, nullptr, u"");
  return S_OK;
}

extern "C" HRESULT GetHGlobalFromStream(LPSTREAM stream, HGLOBAL *out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  // Works for this file's own streams, those of a storage included. Another implementation of
  // IStream, or a null pointer, fails the cast and gives E_INVALIDARG.
  auto *m = dynamic_cast<MemStream *>(stream);
  if (!m) return E_INVALIDARG;
  auto b = m->block();
  // the block is cut to the stream's size, so that GlobalSize answers the size written
  if (b->h && GlobalSize(b->h) != b->size) {
    // With 110 bytes written into 150, the block goes down to 110. If that fails the larger block
    // is still good and is handed out as it is.
    HGLOBAL r = GlobalReAlloc(b->h, (SIZE_T)b->size, GMEM_MOVEABLE);
    if (r) b->h = r;
  }
  *out = b->h;
  return S_OK;
}

extern "C" HRESULT StgCreateDocfile(LPCOLESTR name, DWORD mode, DWORD, IStorage **out) {
  if (!out) return STG_E_INVALIDPOINTER;
  *out = nullptr;
  // Storages live in memory, so a file name is refused. Read access is refused next, since a new
  // storage that cannot be written would stay empty.
  if (name) return STG_E_INVALIDNAME;
  if ((mode & 3) == STGM_READ) return STG_E_INVALIDFLAG;
  // The root has no parent list and is not marked open. The tree lives as long as storages and
  // streams hold its elements.
  auto root = std::make_shared<Element>();
  root->isStream = false;
  root->name = u"Root Entry";
  *out = new MemStorage(root, true, true);
  return S_OK;
}
