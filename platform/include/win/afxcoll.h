// libwinframework collections: arrays, lists and maps (templates and the typed classes).
// Included by win/afx.h.
#pragma once

#include <algorithm>
#include <cstdint>

// ---------------------------------------------------------------------------------------
// Arrays

template <class TYPE, class ARG_TYPE = const TYPE &>
class CArray : public CObject {
 public:
  CArray() = default;
  INT_PTR GetSize() const { return INT_PTR(m_data.size()); }
  INT_PTR GetCount() const { return INT_PTR(m_data.size()); }
  BOOL IsEmpty() const { return m_data.empty(); }
  // Is -1 for an empty array, so a loop of the form i <= GetUpperBound() runs zero times, provided
  // i is signed.
  INT_PTR GetUpperBound() const { return INT_PTR(m_data.size()) - 1; }
  // Growing adds value-initialised elements (zero, null or empty) and shrinking destroys the tail.
  // growBy is accepted for callers that pass it, but the vector chooses its own capacity.
  void SetSize(INT_PTR newSize, INT_PTR growBy = -1) {
    (void)growBy;
    if (newSize < 0) AfxThrowInvalidArgException();
    m_data.resize(size_t(newSize));
  }
  void FreeExtra() { m_data.shrink_to_fit(); }
  void RemoveAll() { m_data.clear(); }
  // checked runs first, so a bad index raises the framework's exception and the std::out_of_range
  // of at() does not surface.
  const TYPE &GetAt(INT_PTR i) const { return m_data.at(checked(i)); }
  TYPE &GetAt(INT_PTR i) { return m_data.at(checked(i)); }
  void SetAt(INT_PTR i, ARG_TYPE v) { m_data.at(checked(i)) = v; }
  TYPE &ElementAt(INT_PTR i) { return m_data.at(checked(i)); }
  const TYPE *GetData() const { return m_data.data(); }
  TYPE *GetData() { return m_data.data(); }
  void SetAtGrow(INT_PTR i, ARG_TYPE v) {
    if (i < 0) AfxThrowInvalidArgException();
    // Fills the gap with default elements: with 2 elements, setting index 5 makes the size 6 and
    // leaves 2, 3 and 4 empty.
    if (size_t(i) >= m_data.size()) m_data.resize(size_t(i) + 1);
    m_data[size_t(i)] = v;
  }
  INT_PTR Add(ARG_TYPE v) {
    m_data.push_back(v);
    return INT_PTR(m_data.size()) - 1;
  }
  INT_PTR Append(const CArray &src) {
    INT_PTR first = GetSize();
    m_data.insert(m_data.end(), src.m_data.begin(), src.m_data.end());
    return first;
  }
  void Copy(const CArray &src) {
    if (&src != this) m_data = src.m_data;
  }
  const TYPE &operator[](INT_PTR i) const { return GetAt(i); }
  TYPE &operator[](INT_PTR i) { return ElementAt(i); }
  void InsertAt(INT_PTR i, ARG_TYPE v, INT_PTR count = 1) {
    if (i < 0 || count < 0) AfxThrowInvalidArgException();
    // An index beyond the end first pads the array up to it: with 3 elements, inserting one at 5
    // pads to 5 and ends with 6.
    if (size_t(i) > m_data.size()) m_data.resize(size_t(i));
    m_data.insert(m_data.begin() + i, size_t(count), TYPE(v));
  }
  void RemoveAt(INT_PTR i, INT_PTR count = 1) {
    // Both values are known to be non-negative before they are added as size_t, so the sum cannot
    // wrap. A range that ends exactly at the size is allowed.
    if (i < 0 || count < 0 || size_t(i) + size_t(count) > m_data.size()) AfxThrowInvalidArgException();
    m_data.erase(m_data.begin() + i, m_data.begin() + i + count);
  }
  void Serialize(CArchive &ar) override {
    if (ar.IsStoring()) {
      ar.WriteCount(m_data.size());
    } else {
      DWORD_PTR n = ar.ReadCount();
      // The count comes from the file, so it is held against the bytes that remain before memory
      // is set aside for it. Three DWORDs need 12 bytes left.
      ar.EnsureLeft(ULONGLONG(n) * ArchivedElementMinSize<TYPE>());
      m_data.assign(n, TYPE());
    }
    // Serves both directions. When loading, the elements are overwritten in place, which is why
    // the vector must already have its final size.
    SerializeElements<TYPE>(ar, m_data.data(), INT_PTR(m_data.size()));
  }

 protected:
  size_t checked(INT_PTR i) const {
    if (i < 0 || size_t(i) >= m_data.size()) AfxThrowInvalidArgException();
    return size_t(i);
  }
  std::vector<TYPE> m_data;
};

// Only declares the run-time class members; each class also needs the matching IMPLEMENT macro in
// a source file.
#define LV_TYPED_ARRAY(name, type, argtype, decl) \
  class name : public CArray<type, argtype> {     \
    decl(name)                                    \
  };

// The classes holding pointers do not own what they point to: removing an element or destroying
// the array drops the pointer and leaves the object. CStringArray takes LPCSTR arguments, and a
// null one is stored as an empty string.
LV_TYPED_ARRAY(CByteArray, BYTE, BYTE, DECLARE_SERIAL)
LV_TYPED_ARRAY(CWordArray, WORD, WORD, DECLARE_SERIAL)
LV_TYPED_ARRAY(CDWordArray, DWORD, DWORD, DECLARE_SERIAL)
LV_TYPED_ARRAY(CUIntArray, UINT, UINT, DECLARE_DYNAMIC)
LV_TYPED_ARRAY(CPtrArray, void *, void *, DECLARE_DYNAMIC)
LV_TYPED_ARRAY(CObArray, CObject *, CObject *, DECLARE_SERIAL)
LV_TYPED_ARRAY(CStringArray, CString, LPCSTR, DECLARE_SERIAL)

// ---------------------------------------------------------------------------------------
// Lists

template <class TYPE, class ARG_TYPE = const TYPE &>
class CList : public CObject {
  struct Node {
    Node *next;
    Node *prev;
    TYPE data;
  };
  // A POSITION is the node's address in disguise, so it stays valid while other elements come and
  // go and dies with its own element. Null converts to null.
  static Node *N(POSITION p) { return reinterpret_cast<Node *>(p); }
  static POSITION P(Node *n) { return reinterpret_cast<POSITION>(n); }

 public:
  CList() = default;
  ~CList() override { RemoveAll(); }
  INT_PTR GetCount() const { return m_count; }
  INT_PTR GetSize() const { return m_count; }
  BOOL IsEmpty() const { return m_count == 0; }

  TYPE &GetHead() { return head()->data; }
  const TYPE &GetHead() const { return head()->data; }
  TYPE &GetTail() { return tail()->data; }
  const TYPE &GetTail() const { return tail()->data; }
  // The value is copied out before unlink, which frees the node. An empty list throws in head().
  TYPE RemoveHead() {
    Node *n = head();
    TYPE v = n->data;
    unlink(n);
    return v;
  }
  TYPE RemoveTail() {
    Node *n = tail();
    TYPE v = n->data;
    unlink(n);
    return v;
  }
  POSITION AddHead(ARG_TYPE v) { return InsertBefore(P(m_head), v); }
  POSITION AddTail(ARG_TYPE v) { return InsertAfter(P(m_tail), v); }
  // Walks the source backwards so its order survives: adding 1, 2 in front of 3 inserts 2, then 1,
  // and gives 1, 2, 3.
  void AddHead(const CList *list) {
    for (Node *n = list->m_tail; n; n = n->prev) AddHead(n->data);
  }
  void AddTail(const CList *list) {
    for (Node *n = list->m_head; n; n = n->next) AddTail(n->data);
  }
  void RemoveAll() {
    while (m_head) unlink(m_head);
  }
  POSITION GetHeadPosition() const { return P(m_head); }
  POSITION GetTailPosition() const { return P(m_tail); }
  // Returns the element at pos and moves pos on, to null after the last one, so pos must not be
  // null on entry. To remove while walking, save the old position first; pos has already left that
  // node.
  TYPE &GetNext(POSITION &pos) {
    Node *n = N(pos);
    pos = P(n->next);
    return n->data;
  }
  const TYPE &GetNext(POSITION &pos) const {
    Node *n = N(pos);
    pos = P(n->next);
    return n->data;
  }
  TYPE &GetPrev(POSITION &pos) {
    Node *n = N(pos);
    pos = P(n->prev);
    return n->data;
  }
  const TYPE &GetPrev(POSITION &pos) const {
    Node *n = N(pos);
    pos = P(n->prev);
    return n->data;
  }
  TYPE &GetAt(POSITION pos) { return N(pos)->data; }
  const TYPE &GetAt(POSITION pos) const { return N(pos)->data; }
  void SetAt(POSITION pos, ARG_TYPE v) { N(pos)->data = v; }
  void RemoveAt(POSITION pos) { unlink(N(pos)); }
  // A null position means the head of the list, which is how AddHead works on an empty list too.
  // InsertAfter mirrors this with the tail.
  POSITION InsertBefore(POSITION pos, ARG_TYPE v) {
    Node *at = N(pos);
    Node *n = new Node{at, at ? at->prev : nullptr, TYPE(v)};
    if (!at) {  // empty list or insert at head of an empty list
      n->next = m_head;
      if (m_head) m_head->prev = n;
      n->prev = nullptr;
      m_head = n;
      if (!m_tail) m_tail = n;
    } else {
      // The old neighbour must be relinked before at->prev is overwritten, as that pointer is the
      // only way to reach it from here.
      if (at->prev) at->prev->next = n; else m_head = n;
      at->prev = n;
    }
    ++m_count;
    return P(n);
  }
  POSITION InsertAfter(POSITION pos, ARG_TYPE v) {
    Node *at = N(pos);
    Node *n = new Node{at ? at->next : nullptr, at, TYPE(v)};
    if (!at) {
      n->prev = m_tail;
      if (m_tail) m_tail->next = n;
      m_tail = n;
      if (!m_head) m_head = n;
    } else {
      if (at->next) at->next->prev = n; else m_tail = n;
      at->next = n;
    }
    ++m_count;
    return P(n);
  }
  // The search starts behind after, so passing the last result back in finds the next equal
  // element.
  POSITION Find(ARG_TYPE v, POSITION after = nullptr) const {
    for (Node *n = after ? N(after)->next : m_head; n; n = n->next)
      if (n->data == v) return P(n);
    return nullptr;
  }
  // Steps through the nodes one by one, so a loop that calls it for each index takes quadratic
  // time; use GetNext for walking.
  POSITION FindIndex(INT_PTR index) const {
    if (index < 0 || index >= m_count) return nullptr;
    Node *n = m_head;
    while (index--) n = n->next;
    return P(n);
  }
  void Serialize(CArchive &ar) override {
    if (ar.IsStoring()) {
      ar.WriteCount(DWORD_PTR(m_count));
      for (Node *n = m_head; n; n = n->next) SerializeElements<TYPE>(ar, &n->data, 1);
    } else {
      DWORD_PTR count = ar.ReadCount();
      ar.EnsureLeft(ULONGLONG(count) * ArchivedElementMinSize<TYPE>());
      while (count--) {
        TYPE v{};
        SerializeElements<TYPE>(ar, &v, 1);
        // Appends to what the list already holds, unlike CArray, whose loading replaces the
        // contents. Call RemoveAll first for an exact copy of the stored list.
        AddTail(v);
      }
    }
  }

 private:
  Node *head() const {
    if (!m_head) AfxThrowInvalidArgException();
    return m_head;
  }
  Node *tail() const {
    if (!m_tail) AfxThrowInvalidArgException();
    return m_tail;
  }
  // The single place where nodes are freed. A missing neighbour means the node was at that end, so
  // the head or tail pointer moves instead. Pointed-to objects are left alone.
  void unlink(Node *n) {
    if (n->prev) n->prev->next = n->next; else m_head = n->next;
    if (n->next) n->next->prev = n->prev; else m_tail = n->prev;
    delete n;
    --m_count;
  }
  Node *m_head = nullptr;
  Node *m_tail = nullptr;
  INT_PTR m_count = 0;
};

#undef LV_TYPED_ARRAY
#define LV_TYPED_LIST(name, type, argtype, decl) \
  class name : public CList<type, argtype> {     \
    decl(name)                                   \
  };
LV_TYPED_LIST(CPtrList, void *, void *, DECLARE_DYNAMIC)
LV_TYPED_LIST(CObList, CObject *, CObject *, DECLARE_SERIAL)
LV_TYPED_LIST(CStringList, CString, LPCSTR, DECLARE_SERIAL)
#undef LV_TYPED_LIST

// ---------------------------------------------------------------------------------------
// Maps: hashed; walking goes bucket by bucket, the newest entry of a bucket first.

inline UINT HashKey(LPCSTR key) {
  // Multiplies by 33 and adds the next byte: "ab" gives 97 * 33 + 98 = 3299, which is bucket 1 of
  // 17. The BYTE cast keeps bytes above 127 from being sign-extended. The key must not be null.
  UINT h = 0;
  while (*key) h = (h << 5) + h + UINT(BYTE(*key++));
  return h;
}
inline UINT HashKey(const CString &key) { return HashKey(LPCSTR(key)); }
// Hashes the address and drops the low four bits, which tend to be equal in aligned allocations.
inline UINT HashKey(const void *key) { return UINT(uintptr_t(key) >> 4); }
template <class K>
  requires std::is_integral_v<K>
inline UINT HashKey(K key) {
  // Sixteen neighbouring keys share one hash: 32 to 47 all give 2. Lookups still compare the key
  // itself.
  return UINT(uint64_t(key) >> 4);
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class CMap : public CObject {
  struct Assoc {
    Assoc *next;
    // The bucket index, already reduced by the table size, and not the full hash. GetNextAssoc
    // uses it to find the next bucket.
    UINT hash;
    KEY key;
    VALUE value;
  };
  static Assoc *A(POSITION p) { return reinterpret_cast<Assoc *>(p); }

 public:
  explicit CMap(INT_PTR blockSize = 10) { (void)blockSize; }
  ~CMap() override { RemoveAll(); }
  INT_PTR GetCount() const { return m_count; }
  INT_PTR GetSize() const { return m_count; }
  BOOL IsEmpty() const { return m_count == 0; }
  UINT GetHashTableSize() const { return m_tableSize; }
  void InitHashTable(UINT size, BOOL = TRUE) {
    // Entries remember their bucket, so the size can change only while the map is empty. The table
    // itself is created on the first insertion.
    if (m_count == 0 && size > 0) {
      m_table.clear();
      m_tableSize = size;
    }
  }
  BOOL Lookup(ARG_KEY key, VALUE &value) const {
    Assoc *a = find(key);
    if (!a) return FALSE;
    value = a->value;
    return TRUE;
  }
  // Inserts a default value when the key is absent, so reading through it changes the map; use
  // Lookup to test for a key. Lookup leaves its output untouched on a miss.
  VALUE &operator[](ARG_KEY key) {
    if (Assoc *a = find(key)) return a->value;
    if (m_table.empty()) m_table.assign(m_tableSize, nullptr);
    UINT h = HashKey(key) % m_tableSize;
    Assoc *a = new Assoc{m_table[h], h, KEY(key), VALUE()};
    m_table[h] = a;
    ++m_count;
    return a->value;
  }
  void SetAt(ARG_KEY key, ARG_VALUE value) { (*this)[key] = value; }
  BOOL RemoveKey(ARG_KEY key) {
    if (m_table.empty()) return FALSE;
    // Points at the link that leads to the entry, be it the bucket slot or a next field, so
    // removing the first entry needs no special case.
    Assoc **link = &m_table[HashKey(key) % m_tableSize];
    for (; *link; link = &(*link)->next) {
      if ((*link)->key == key) {
        Assoc *a = *link;
        *link = a->next;
        delete a;
        --m_count;
        return TRUE;
      }
    }
    return FALSE;
  }
  void RemoveAll() {
    for (Assoc *&head : m_table)
      while (head) {
        Assoc *a = head;
        head = a->next;
        delete a;
      }
    m_table.clear();
    m_count = 0;
  }
  POSITION GetStartPosition() const { return m_count ? BEFORE_START_POSITION : nullptr; }
  void GetNextAssoc(POSITION &pos, KEY &key, VALUE &value) const {
    Assoc *a = A(pos);
    // The start marker is not an address, so it is replaced by the first entry found before
    // anything is read through it.
    if (pos == BEFORE_START_POSITION) {
      a = nullptr;
      for (UINT i = 0; i < m_table.size() && !a; ++i) a = m_table[i];
    }
    if (!a) AfxThrowInvalidArgException();
    key = a->key;
    value = a->value;
    Assoc *next = a->next;
    // When the chain ends, the search resumes in the bucket after this one. Since pos already
    // names the next entry, the one just returned may be removed with RemoveKey.
    for (UINT i = a->hash + 1; !next && i < m_table.size(); ++i) next = m_table[i];
    pos = reinterpret_cast<POSITION>(next);
  }
  void Serialize(CArchive &ar) override {
    if (ar.IsStoring()) {
      ar.WriteCount(DWORD_PTR(m_count));
      POSITION pos = GetStartPosition();
      while (pos) {
        KEY k;
        VALUE v;
        GetNextAssoc(pos, k, v);
        SerializeElements<KEY>(ar, &k, 1);
        SerializeElements<VALUE>(ar, &v, 1);
      }
    } else {
      DWORD_PTR count = ar.ReadCount();
      ar.EnsureLeft(ULONGLONG(count) * (ArchivedElementMinSize<KEY>() + ArchivedElementMinSize<VALUE>()));
      while (count--) {
        KEY k{};
        VALUE v{};
        SerializeElements<KEY>(ar, &k, 1);
        SerializeElements<VALUE>(ar, &v, 1);
        // Goes through SetAt, so entries already in the map stay unless a loaded key matches, and
        // of duplicate keys the last value wins.
        SetAt(k, v);
      }
    }
  }

 private:
  Assoc *find(ARG_KEY key) const {
    if (m_table.empty()) return nullptr;
    for (Assoc *a = m_table[HashKey(key) % m_tableSize]; a; a = a->next)
      if (a->key == key) return a;
    return nullptr;
  }
  std::vector<Assoc *> m_table;
  // The number of buckets does not grow with the contents, so chains lengthen as entries are
  // added. Call InitHashTable before filling a large map.
  UINT m_tableSize = 17;
  INT_PTR m_count = 0;
};

// With LPCSTR as the argument type, string maps hash and compare the text, not the pointer, and
// store their own copy of the key.
#define LV_TYPED_MAP(name, k, ak, v, av, decl) \
  class name : public CMap<k, ak, v, av> {     \
    decl(name)                                 \
  };
LV_TYPED_MAP(CMapStringToPtr, CString, LPCSTR, void *, void *, DECLARE_DYNAMIC)
LV_TYPED_MAP(CMapStringToOb, CString, LPCSTR, CObject *, CObject *, DECLARE_SERIAL)
LV_TYPED_MAP(CMapStringToString, CString, LPCSTR, CString, LPCSTR, DECLARE_SERIAL)
LV_TYPED_MAP(CMapPtrToPtr, void *, void *, void *, void *, DECLARE_DYNAMIC)
LV_TYPED_MAP(CMapWordToPtr, WORD, WORD, void *, void *, DECLARE_DYNAMIC)
LV_TYPED_MAP(CMapWordToOb, WORD, WORD, CObject *, CObject *, DECLARE_SERIAL)
#undef LV_TYPED_MAP
