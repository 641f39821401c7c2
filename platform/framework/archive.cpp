// CArchive: buffered little-endian reading and writing of values, strings, counts and
// objects with class tags. A loaded archive is outside input: every length, count and
// index is checked before it is used.
#include <win/afx.h>

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

namespace {
// References to classes and objects begin with one WORD. 0 stands for a null object, 0xFFFF
// announces that a class description follows, and otherwise the top bit tells a class index from
// an object index. 0x7FFF says that the index follows as a DWORD, whose own top bit then marks a
// class. WriteClass and WriteObject produce these tags and ReadClass takes them apart, so the two
// sides must change together.
constexpr WORD kNullTag = 0;
constexpr WORD kNewClassTag = 0xFFFF;
constexpr WORD kClassTag = 0x8000;
constexpr WORD kBigObjectTag = 0x7FFF;
constexpr DWORD kBigClassTag = 0x80000000u;
// Indices stay below 0x40000000 and so never touch the bit of kBigClassTag.
constexpr DWORD kMaxMapCount = 0x3FFFFFFEu;
// ReadObject and Serialize call each other for nested objects; this bounds the stack that loading
// can use.
constexpr int kMaxDepth = 1000;
constexpr WORD kMaxClassNameLength = 255;
}  // namespace

// Classes and objects share one numbering, which starts at 1 and follows the order of first
// appearance. The writer counts with next, the reader by the size of entries, so both must give
// out a number at the same point of the stream. The first object written, for example, gives its
// class 1 and itself 2; a second object of that class starts with tag 0x8001 and becomes 3.
struct CArchive::Maps {
  // Storing: index of each class and object written so far.
  std::unordered_map<const CRuntimeClass *, DWORD> classes;
  std::unordered_map<const CObject *, DWORD> objects;
  // Loading: entry i is a class (cls set) or an object (obj set); entry 0 is none.
  struct Entry {
    CRuntimeClass *cls;
    CObject *obj;
    UINT schema;
  };
  std::vector<Entry> entries{Entry{nullptr, nullptr, 0}};
  DWORD next = 1;
};

CArchive::CArchive(CFile *file, UINT mode, int bufferSize, void *buffer)
    : m_pFile(file), m_bLoading((mode & load) != 0), m_nMode(mode) {
  // A buffer of our own is at least 64 KB: fewer calls into the file, same bytes.
  m_bufSize = buffer ? size_t(std::max(bufferSize, 128)) : size_t(std::max(bufferSize, 65536));
  m_userBuffer = buffer != nullptr;
  m_buf = m_userBuffer ? static_cast<BYTE *>(buffer) : static_cast<BYTE *>(std::malloc(m_bufSize));
  if (!m_buf) AfxThrowMemoryException();
  m_cur = m_buf;
  // m_end is the end of the bytes read when loading, but the end of the room when storing. A
  // loading archive starts with no bytes, so its first read goes to the file.
  m_end = m_bLoading ? m_buf : m_buf + m_bufSize;
  if (file) m_strFileName = file->GetFilePath();
}

CArchive::~CArchive() {
  // An exception that left the destructor would end the program, so a failed flush is dropped
  // here. A caller that must know about it calls Close first, which lets the exception through.
  if (m_pFile && !m_bLoading && !(m_nMode & bNoFlushOnDelete)) {
    try {
      Flush();
    } catch (CException *e) {
      e->Delete();
    }
  }
  if (!m_userBuffer) std::free(m_buf);
  delete m_maps;
}

void CArchive::fail(int cause) const { AfxThrowArchiveException(cause, m_strFileName); }

// The schema can be taken once, as the call resets it to UINT(-1). A Serialize that reads nested
// objects must ask first, because loading a new object overwrites the value.
UINT CArchive::GetObjectSchema() {
  UINT s = m_nObjectSchema;
  m_nObjectSchema = UINT(-1);
  return s;
}

// wanted must not exceed the buffer size. At the end of the file fewer bytes may be there on
// return, so the callers check again.
void CArchive::fillBuffer(size_t wanted) {
  // Keep the unread bytes, then read as much as fits.
  size_t left = size_t(m_end - m_cur);
  std::memmove(m_buf, m_cur, left);
  m_cur = m_buf;
  m_end = m_buf + left;
  while (size_t(m_end - m_buf) < wanted) {
    UINT got = m_pFile->Read(m_end, UINT(m_bufSize - size_t(m_end - m_buf)));
    if (got == 0) break;
    m_end += got;
  }
}

// n must be no less than the bytes still buffered, since all of those are copied first. A
// remainder of at least a whole buffer is read straight into the caller's memory, a smaller one
// goes through fillBuffer. For 100 bytes with 30 buffered, 30 are copied at once and 70 after the
// refill.
void CArchive::getSlow(void *p, size_t n) {
  if (!m_bLoading) fail(CArchiveException::writeOnly);
  if (!m_pFile) fail(CArchiveException::genericException);
  BYTE *out = static_cast<BYTE *>(p);
  size_t have = size_t(m_end - m_cur);
  std::memcpy(out, m_cur, have);
  m_cur += have;
  out += have;
  n -= have;
  if (n >= m_bufSize) {
    while (n > 0) {
      UINT got = m_pFile->Read(out, UINT(std::min<size_t>(n, 0x40000000)));
      if (got == 0) fail(CArchiveException::endOfFile);
      out += got;
      n -= got;
    }
    return;
  }
  fillBuffer(n);
  if (size_t(m_end - m_cur) < n) fail(CArchiveException::endOfFile);
  std::memcpy(out, m_cur, n);
  m_cur += n;
}

// n must be no less than the room left, since the first copy fills the buffer completely. With 10
// bytes of room, 50 bytes become 10, a flush, and 40 left in the buffer. Data too long for that is
// written directly, after a flush that keeps the bytes in order.
void CArchive::putSlow(const void *p, size_t n) {
  if (m_bLoading) fail(CArchiveException::readOnly);
  if (!m_pFile) fail(CArchiveException::genericException);
  const BYTE *in = static_cast<const BYTE *>(p);
  size_t room = size_t(m_end - m_cur);
  if (n < room + m_bufSize) {
    std::memcpy(m_cur, in, room);
    m_cur += room;
    in += room;
    n -= room;
    Flush();
    std::memcpy(m_cur, in, n);
    m_cur += n;
    return;
  }
  Flush();
  while (n > 0) {
    UINT chunk = UINT(std::min<size_t>(n, 0x40000000));
    m_pFile->Write(in, chunk);
    in += chunk;
    n -= chunk;
  }
}

UINT CArchive::Read(void *buffer, UINT count) {
  if (!m_bLoading) fail(CArchiveException::writeOnly);
  // Reads what there is, as a file would; only the value operators insist on all bytes.
  BYTE *out = static_cast<BYTE *>(buffer);
  UINT done = 0;
  while (done < count) {
    if (m_cur == m_end) {
      if (!m_pFile) break;
      fillBuffer(1);
      if (m_cur == m_end) break;
    }
    size_t n = std::min(size_t(count - done), size_t(m_end - m_cur));
    std::memcpy(out + done, m_cur, n);
    m_cur += n;
    done += UINT(n);
  }
  return done;
}

void CArchive::Write(const void *buffer, UINT count) {
  if (count) put(buffer, count);
  else if (m_bLoading) fail(CArchiveException::readOnly);
}

void CArchive::Flush() {
  if (!m_pFile) return;
  if (m_bLoading) {
    // Give back what was read ahead, so the file stands where the archive does.
    if (m_end != m_cur) m_pFile->Seek(-LONGLONG(m_end - m_cur), CFile::current);
    m_cur = m_end = m_buf;
  } else {
    if (m_cur != m_buf) m_pFile->Write(m_buf, UINT(m_cur - m_buf));
    m_cur = m_buf;
  }
}

// Flush has to come first, as it does nothing once m_pFile is null.
void CArchive::Close() {
  Flush();
  m_pFile = nullptr;
}

// Drops what is buffered; with m_pFile null the destructor has nothing left to flush.
void CArchive::Abort() {
  m_cur = m_buf;
  m_end = m_bLoading ? m_buf : m_buf + m_bufSize;
  m_pFile = nullptr;
}

// Adds the unread buffer to the rest of the file. With a file of 100000 bytes, 65536 read ahead
// and 1000 of them used, that is 64536 + 34464 = 99000. A storing archive gives 0.
ULONGLONG CArchive::BytesLeft() const {
  ULONGLONG left = m_bLoading ? ULONGLONG(m_end - m_cur) : 0;
  if (m_pFile && m_bLoading) {
    ULONGLONG length = m_pFile->GetLength(), pos = m_pFile->GetPosition();
    if (length > pos) left += length - pos;
  }
  return left;
}

// The buffer is compared first, so that a small item does not have to ask the file for its length.
void CArchive::EnsureLeft(ULONGLONG count) const {
  if (count > ULONGLONG(m_end - m_cur) && count > BytesLeft()) fail(CArchiveException::endOfFile);
}

DWORD_PTR CArchive::ReadCount() {
  WORD w;
  *this >> w;
  if (w != 0xFFFF) return w;
  DWORD d;
  *this >> d;
  return d;
}

// 0xFFFF is the mark for the long form, so the count 65535 itself must use it: 65534 takes two
// bytes, 65535 takes six.
void CArchive::WriteCount(DWORD_PTR count) {
  if (count < 0xFFFF) {
    *this << WORD(count);
  } else {
    if (count > 0xFFFFFFFFu) AfxThrowInvalidArgException();
    *this << WORD(0xFFFF) << DWORD(count);
  }
}

// The length grows from a BYTE to a WORD to a DWORD, each step announced by the largest value of
// the one before. Length 254 takes one byte and 255 takes three. 65534 already takes the DWORD
// form, because the WORD 0xFFFE has another meaning to the reader.
CArchive &CArchive::operator<<(const CString &s) {
  size_t n = size_t(s.GetLength());
  if (n < 0xFF) {
    *this << BYTE(n);
  } else if (n < 0xFFFE) {
    *this << BYTE(0xFF) << WORD(n);
  } else {
    if (n > 0xFFFFFFFFu) AfxThrowInvalidArgException();
    *this << BYTE(0xFF) << WORD(0xFFFF) << DWORD(n);
  }
  put(s.GetString(), n);
  return *this;
}

CArchive &CArchive::operator>>(CString &s) {
  BYTE b;
  *this >> b;
  DWORD n = b;
  if (b == 0xFF) {
    WORD w;
    *this >> w;
    n = w;
    if (w == 0xFFFE) fail(CArchiveException::genericException);  // a wide-character string: not ours
    if (w == 0xFFFF) *this >> n;
  }
  // Checked before the string is sized, so a false length fails here and not in a huge allocation.
  EnsureLeft(n);
  if (n > 0x7FFFFFFFu) fail(CArchiveException::genericException);  // no string of ours is that long
  LPSTR p = s.GetBufferSetLength(int(n));
  try {
    get(p, n);
  } catch (...) {
    s.Empty();
    throw;
  }
  return *this;
}

void CArchive::WriteString(LPCSTR text) {
  if (text) Write(text, UINT(std::strlen(text)));
}

BOOL CArchive::ReadString(CString &line) {
  std::string s;
  BYTE c;
  bool any = false;
  while (Read(&c, 1) == 1) {
    any = true;
    if (c == '\n') break;
    s += char(c);
  }
  if (!s.empty() && s.back() == '\r') s.pop_back();
  line = CString(std::string_view(s));
  return any;
}

// At most max - 1 characters are stored, which leaves a place for the zero. The rest of a longer
// line stays in the archive for the next call.
LPSTR CArchive::ReadString(LPSTR buffer, UINT max) {
  if (!buffer || max == 0) return nullptr;
  UINT n = 0;
  BYTE c;
  bool any = false;
  while (n + 1 < max && Read(&c, 1) == 1) {
    any = true;
    if (c == '\n') break;
    buffer[n++] = char(c);
  }
  if (n > 0 && buffer[n - 1] == '\r') --n;
  buffer[n] = 0;
  return any ? buffer : nullptr;
}

// ---------------------------------------------------------------------------------------
// Objects and classes

void CRuntimeClass::Store(CArchive &ar) const {
  WORD length = WORD(std::strlen(m_lpszClassName));
  ar << WORD(m_wSchema & 0xFFFF) << length;
  ar.Write(m_lpszClassName, length);
}

CRuntimeClass *CRuntimeClass::Load(CArchive &ar, UINT *schema) {
  WORD s, length;
  ar >> s >> length;
  // The limit also keeps the closing zero inside the name array.
  if (length == 0 || length > kMaxClassNameLength) AfxThrowArchiveException(CArchiveException::badClass, ar.m_strFileName);
  char name[kMaxClassNameLength + 1];
  ar.EnsureLeft(length);
  if (ar.Read(name, length) != length) AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
  name[length] = 0;
  if (schema) *schema = s;
  return FromName(name);
}

// Class 5 becomes 0x8005 and object 5 becomes 0x0005. From 0x7FFF on the long form is used: class
// 0x7FFF is the WORD 0x7FFF followed by 0x80007FFF.
void CArchive::writeTag(DWORD index, bool isClass) {
  if (index < kBigObjectTag) {
    *this << WORD(isClass ? (kClassTag | index) : index);
  } else {
    *this << kBigObjectTag << DWORD(isClass ? (kBigClassTag | index) : index);
  }
}

void CArchive::WriteClass(const CRuntimeClass *cls) {
  if (m_bLoading) fail(CArchiveException::readOnly);
  if (!m_maps) m_maps = new Maps;
  auto it = m_maps->classes.find(cls);
  if (it != m_maps->classes.end()) {
    writeTag(it->second, true);
    return;
  }
  if (m_maps->next > kMaxMapCount) fail(CArchiveException::badIndex);
  *this << kNewClassTag;
  cls->Store(*this);
  m_maps->classes.emplace(cls, m_maps->next++);
}

void CArchive::WriteObject(const CObject *object) {
  if (m_bLoading) fail(CArchiveException::readOnly);
  if (!object) {
    *this << kNullTag;
    return;
  }
  if (!m_maps) m_maps = new Maps;
  auto it = m_maps->objects.find(object);
  if (it != m_maps->objects.end()) {
    writeTag(it->second, false);
    return;
  }
  CRuntimeClass *cls = object->GetRuntimeClass();
  if (cls->m_wSchema == 0xFFFF) AfxThrowNotSupportedException();
  WriteClass(cls);
  if (m_maps->next > kMaxMapCount) fail(CArchiveException::badIndex);
  // Numbered before Serialize, so an object that is reached again through its own members is
  // written as an index and the recursion ends.
  m_maps->objects.emplace(object, m_maps->next++);
  const_cast<CObject *>(object)->Serialize(*this);
}

// Returns null when the tag is 0 or an object's index, and objectTag then holds it. A caller that
// passes no objectTag accepts classes only.
CRuntimeClass *CArchive::ReadClass(const CRuntimeClass *expected, UINT *schemaOut, DWORD *objectTag) {
  if (!m_bLoading) fail(CArchiveException::writeOnly);
  if (!m_maps) m_maps = new Maps;
  WORD tag;
  *this >> tag;
  DWORD fullTag;
  if (tag == kBigObjectTag)
    *this >> fullTag;
  else
    fullTag = (DWORD(tag & kClassTag) << 16) | (tag & ~kClassTag);
  if (objectTag) *objectTag = fullTag;

  CRuntimeClass *cls;
  UINT schema;
  // Tested before the class bit, which 0xFFFF has set as well. Short tags were widened above so
  // that one test serves both forms: 0x8005 became 0x80000005.
  if (tag == kNewClassTag) {
    cls = CRuntimeClass::Load(*this, &schema);
    if (!cls || cls->m_wSchema == 0xFFFF) fail(CArchiveException::badClass);
    UINT own = cls->m_wSchema & ~VERSIONABLE_SCHEMA;
    // A class without VERSIONABLE_SCHEMA loads only its own schema; a versionable one gets the
    // stored number and must deal with it in Serialize.
    if (!(cls->m_wSchema & VERSIONABLE_SCHEMA) && own != schema) fail(CArchiveException::badSchema);
    if (m_maps->entries.size() > kMaxMapCount) fail(CArchiveException::badIndex);
    m_maps->entries.push_back({cls, nullptr, schema});
  } else if (fullTag & kBigClassTag) {
    DWORD index = fullTag & ~kBigClassTag;
    if (index == 0 || index >= m_maps->entries.size() || !m_maps->entries[index].cls) fail(CArchiveException::badIndex);
    cls = m_maps->entries[index].cls;
    schema = m_maps->entries[index].schema;
  } else {
    // An object's index (or none); ReadObject resolves it.
    if (!objectTag) fail(CArchiveException::badIndex);
    return nullptr;
  }
  if (expected && !cls->IsDerivedFrom(expected)) fail(CArchiveException::badClass);
  if (schemaOut) *schemaOut = schema;
  return cls;
}

void CArchive::SerializeClass(const CRuntimeClass *cls) {
  if (IsStoring()) {
    WriteClass(cls);
  } else {
    UINT schema;
    ReadClass(cls, &schema);
    m_nObjectSchema = schema;
  }
}

CObject *CArchive::ReadObject(const CRuntimeClass *expected) {
  UINT schema = 0;
  DWORD tag = 0;
  CRuntimeClass *cls = ReadClass(expected, &schema, &tag);
  if (!cls) {
    if (tag == 0) return nullptr;
    if (tag >= m_maps->entries.size() || !m_maps->entries[tag].obj) fail(CArchiveException::badIndex);
    CObject *known = m_maps->entries[tag].obj;
    if (expected && !known->IsKindOf(expected)) fail(CArchiveException::badClass);
    return known;
  }
  if (m_depth >= kMaxDepth) fail(CArchiveException::genericException);
  CObject *object = cls->CreateObject();
  if (!object) fail(CArchiveException::badClass);
  // An index and not a pointer, because nested reads add entries and may move the vector.
  size_t slot = m_maps->entries.size();
  if (slot > kMaxMapCount) {
    delete object;
    fail(CArchiveException::badIndex);
  }
  // Entered before Serialize, as in WriteObject, so that references back to this object resolve
  // while it is still loading.
  m_maps->entries.push_back({nullptr, object, schema});
  m_nObjectSchema = schema;
  ++m_depth;
  try {
    object->Serialize(*this);
  } catch (...) {
    --m_depth;
    // The entry stays, which keeps the numbering, but it must not lead to the deleted object.
    m_maps->entries[slot].obj = nullptr;
    delete object;
    throw;
  }
  --m_depth;
  return object;
}

// ---------------------------------------------------------------------------------------
// Collections

template <>
void SerializeElements<CString>(CArchive &ar, CString *elements, INT_PTR count) {
  for (INT_PTR i = 0; i < count; ++i) {
    if (ar.IsStoring())
      ar << elements[i];
    else
      ar >> elements[i];
  }
}

template <>
void SerializeElements<CObject *>(CArchive &ar, CObject **elements, INT_PTR count) {
  for (INT_PTR i = 0; i < count; ++i) {
    if (ar.IsStoring())
      ar << elements[i];
    else
      ar >> elements[i];
  }
}

// The SERIAL classes can be created by name from an archive. The DYNAMIC ones have run-time type
// information only.
IMPLEMENT_SERIAL(CByteArray, CObject, 0)
IMPLEMENT_SERIAL(CWordArray, CObject, 0)
IMPLEMENT_SERIAL(CDWordArray, CObject, 0)
IMPLEMENT_DYNAMIC(CUIntArray, CObject)
IMPLEMENT_DYNAMIC(CPtrArray, CObject)
IMPLEMENT_SERIAL(CObArray, CObject, 0)
IMPLEMENT_SERIAL(CStringArray, CObject, 0)
IMPLEMENT_DYNAMIC(CPtrList, CObject)
IMPLEMENT_SERIAL(CObList, CObject, 0)
IMPLEMENT_SERIAL(CStringList, CObject, 0)
IMPLEMENT_DYNAMIC(CMapStringToPtr, CObject)
IMPLEMENT_SERIAL(CMapStringToOb, CObject, 0)
IMPLEMENT_SERIAL(CMapStringToString, CObject, 0)
IMPLEMENT_DYNAMIC(CMapPtrToPtr, CObject)
IMPLEMENT_DYNAMIC(CMapWordToPtr, CObject)
IMPLEMENT_SERIAL(CMapWordToOb, CObject, 0)
