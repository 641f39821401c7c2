// libwinframework, the base half: objects and run-time classes, exceptions, strings,
// collections, files and archives. Windows, documents and the application are in
// win/afxwin.h. See docs/framework.md.
#pragma once

#include <windows.h>

#include <cstdarg>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

class CObject;
class CArchive;
class CString;

// ---------------------------------------------------------------------------------------
// Run-time classes

struct CRuntimeClass {
  // Filled from the stringised class name in the IMPLEMENT macros, so it points to a literal and
  // needs no freeing. FromName looks classes up by this text.
  LPCSTR m_lpszClassName;
  int m_nObjectSize;
  UINT m_wSchema;  // 0xFFFF: not serializable
  // Null for a class set up with IMPLEMENT_DYNAMIC; such a class has type information but no
  // factory to make objects from it.
  CObject *(*m_pfnCreateObject)();
  // Links each class to its parent, which makes a derivation test a walk from one descriptor
  // towards the root with plain address comparison.
  CRuntimeClass *m_pBaseClass;

  CObject *CreateObject() const;
  BOOL IsDerivedFrom(const CRuntimeClass *base) const;
  // Registered classes (IMPLEMENT_DYNCREATE / IMPLEMENT_SERIAL) by name.
  static CRuntimeClass *FromName(LPCSTR className);
  static CObject *CreateObject(LPCSTR className);
  void Store(CArchive &ar) const;
  static CRuntimeClass *Load(CArchive &ar, UINT *schema);
};

// Adds a class to the process-wide list while its library is loaded.
struct AFX_CLASSINIT {
  // Registration happens in the constructor and is undone in the destructor, so the lifetime of
  // the static object decides how long the class can be found by name. The descriptor it points to
  // must live at least as long.
  explicit AFX_CLASSINIT(CRuntimeClass *cls);
  ~AFX_CLASSINIT();
  CRuntimeClass *m_class;
};

// Sits in the top bit so it can be combined with a small schema number without disturbing it, as
// in VERSIONABLE_SCHEMA | 2.
#define VERSIONABLE_SCHEMA (0x80000000u)
// Pastes the name onto "class" to reach the static descriptor: RUNTIME_CLASS(CFile) becomes
// &CFile::classCFile. The address identifies the class, so two descriptors are the same class
// exactly when the pointers are equal.
#define RUNTIME_CLASS(name) (&name::class##name)

// Leaves the class body in public access, so members written after the macro are public until
// another access label follows.
#define DECLARE_DYNAMIC(name)        \
 public:                             \
  static CRuntimeClass class##name;  \
  CRuntimeClass *GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(name) \
  DECLARE_DYNAMIC(name)         \
  static CObject *CreateObject();

#define DECLARE_SERIAL(name) \
  DECLARE_DYNCREATE(name)    \
  friend CArchive &operator>>(CArchive &ar, name *&object);

// The initialisers follow the field order of CRuntimeClass, so reordering that struct means
// changing this line too. They are constants, so the descriptor is ready before dynamic
// initialisation starts and the AFX_CLASSINIT objects can use it whatever the order of source
// files. Use it in one source file per class, since it defines a static member.
#define LV_IMPLEMENT_RUNTIMECLASS(name, base, schema, create)                                    \
  CRuntimeClass name::class##name = {#name, int(sizeof(name)), UINT(schema), create,             \
                                     RUNTIME_CLASS(base)};                                       \
  CRuntimeClass *name::GetRuntimeClass() const { return RUNTIME_CLASS(name); }

// Creates no AFX_CLASSINIT object, so a class with this macro alone is not in the list that
// FromName searches.
#define IMPLEMENT_DYNAMIC(name, base) LV_IMPLEMENT_RUNTIMECLASS(name, base, 0xFFFF, nullptr)

// Needs a default constructor, because CreateObject uses plain new. The schema stays 0xFFFF, so
// objects can be created by name but do not count as serializable.
#define IMPLEMENT_DYNCREATE(name, base)                                  \
  CObject *name::CreateObject() { return new name; }                     \
  LV_IMPLEMENT_RUNTIMECLASS(name, base, 0xFFFF, name::CreateObject)      \
  static AFX_CLASSINIT lv_classinit_##name(RUNTIME_CLASS(name));

// Beyond IMPLEMENT_DYNCREATE it sets a real schema and defines the typed extraction operator. The
// static_cast there checks nothing itself: its correctness rests on ReadObject being given the
// expected class.
#define IMPLEMENT_SERIAL(name, base, schema)                                      \
  CObject *name::CreateObject() { return new name; }                              \
  LV_IMPLEMENT_RUNTIMECLASS(name, base, schema, name::CreateObject)               \
  static AFX_CLASSINIT lv_classinit_##name(RUNTIME_CLASS(name));                  \
  CArchive &operator>>(CArchive &ar, name *&object) {                             \
    object = static_cast<name *>(ar.ReadObject(RUNTIME_CLASS(name)));             \
    return ar;                                                                    \
  }

// Root for everything that needs run-time type information or archiving. The protected constructor
// means it serves as a base and is not created on its own.
class CObject {
 public:
  static CRuntimeClass classCObject;
  virtual CRuntimeClass *GetRuntimeClass() const;
  virtual ~CObject() = default;

  BOOL IsKindOf(const CRuntimeClass *cls) const;
  BOOL IsSerializable() const;
  virtual void Serialize(CArchive &ar);
  virtual void AssertValid() const {}

 protected:
  CObject() = default;

 private:
  // Deleting the copy operations here also removes the implicit ones of derived classes, so
  // objects travel by pointer or reference. The collections therefore offer Copy or Append-style
  // methods in place of assignment.
  CObject(const CObject &) = delete;
  CObject &operator=(const CObject &) = delete;
};

// Checked down-cast: null when the object is not of that class.
#define DYNAMIC_DOWNCAST(cls, object) \
  (static_cast<cls *>(AfxDynamicDownCast(RUNTIME_CLASS(cls), object)))
// Does no check, so the caller must already know the real type; where that is uncertain, use
// DYNAMIC_DOWNCAST and test for null.
#define STATIC_DOWNCAST(cls, object) (static_cast<cls *>(object))
CObject *AfxDynamicDownCast(CRuntimeClass *cls, CObject *object);

// The argument disappears completely and is not evaluated, so it must not contain work the program
// depends on. VERIFY is the form that still evaluates its expression, though it ignores the
// result.
#define ASSERT(e) ((void)0)
#define VERIFY(e) ((void)(e))
#define ASSERT_VALID(p) ((void)0)
#define TRACE(...) ((void)0)

// ---------------------------------------------------------------------------------------
// Exceptions (thrown by pointer; the catcher calls Delete)

class CException : public CObject {
  DECLARE_DYNAMIC(CException)
 public:
  CException() = default;
  explicit CException(BOOL autoDelete) : m_bAutoDelete(autoDelete) {}
  void Delete();
  virtual BOOL GetErrorMessage(LPSTR buffer, UINT max, PUINT helpContext = nullptr);
  virtual int ReportError(UINT type = MB_OK, UINT messageId = 0);

 protected:
  // TRUE suits an exception made with new, which Delete is to free. An object that is static or
  // reused is constructed with FALSE so that a catcher can call Delete on it in the same way.
  BOOL m_bAutoDelete = TRUE;
};

class CMemoryException : public CException {
  DECLARE_DYNAMIC(CMemoryException)
 public:
  BOOL GetErrorMessage(LPSTR buffer, UINT max, PUINT helpContext = nullptr) override;
};

class CNotSupportedException : public CException {
  DECLARE_DYNAMIC(CNotSupportedException)
 public:
  BOOL GetErrorMessage(LPSTR buffer, UINT max, PUINT helpContext = nullptr) override;
};

class CInvalidArgException : public CException {
  DECLARE_DYNAMIC(CInvalidArgException)
 public:
  BOOL GetErrorMessage(LPSTR buffer, UINT max, PUINT helpContext = nullptr) override;
};

class CResourceException : public CException {
  DECLARE_DYNAMIC(CResourceException)
 public:
  BOOL GetErrorMessage(LPSTR buffer, UINT max, PUINT helpContext = nullptr) override;
};

// Thrown after the user was already told (a DDV failure, a cancelled operation).
class CUserException : public CException {
  DECLARE_DYNAMIC(CUserException)
};

class CFileException : public CException {
  DECLARE_DYNAMIC(CFileException)
 public:
  // Values count up from 0, so none is 0 and endOfFile is 14. CArchiveException has its own
  // numbering, where endOfFile is 3, so a cause from one class must not be passed to the other.
  enum {
    none,
    genericException,
    fileNotFound,
    badPath,
    tooManyOpenFiles,
    accessDenied,
    invalidFile,
    removeCurrentDir,
    directoryFull,
    badSeek,
    hardIO,
    sharingViolation,
    lockViolation,
    diskFull,
    endOfFile
  };
  // The cause is the portable code a handler tests, and the system error is kept beside it for
  // detail; -1 stands for no system error given.
  CFileException(int cause = none, LONG osError = -1, LPCSTR fileName = nullptr);
  BOOL GetErrorMessage(LPSTR buffer, UINT max, PUINT helpContext = nullptr) override;
  static int OsErrorToException(LONG osError);
  static void ThrowOsError(LONG osError, LPCSTR fileName = nullptr);

  int m_cause;
  LONG m_lOsError;
  // Holds its own copy of the name, so the exception can outlive the buffer or string the name
  // came from while the stack unwinds.
  std::string m_strFileName;
};

class CArchiveException : public CException {
  DECLARE_DYNAMIC(CArchiveException)
 public:
  enum { none, genericException, readOnly, endOfFile, writeOnly, badIndex, badClass, badSchema };
  CArchiveException(int cause = none, LPCSTR fileName = nullptr);
  BOOL GetErrorMessage(LPSTR buffer, UINT max, PUINT helpContext = nullptr) override;

  int m_cause;
  std::string m_strFileName;
};

// The [[noreturn]] marks let callers use these as guards without an else or a dummy return, as the
// collections do when an index is out of range or a list is empty.
[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowNotSupportedException();
[[noreturn]] void AfxThrowInvalidArgException();
[[noreturn]] void AfxThrowResourceException();
[[noreturn]] void AfxThrowUserException();
[[noreturn]] void AfxThrowFileException(int cause, LONG osError = -1, LPCSTR fileName = nullptr);
[[noreturn]] void AfxThrowArchiveException(int cause, LPCSTR fileName = nullptr);

#define TRY try
// Catches by pointer, and a pointer to a derived exception also matches its base. List the derived
// classes first: CATCH(CException, e) ahead of AND_CATCH(CFileException, e) would take the file
// errors too.
#define CATCH(cls, e) catch (cls * e)
#define AND_CATCH(cls, e) catch (cls * e)
#define END_CATCH
// Covers CException pointers and nothing else. Standard library exceptions, such as the
// std::bad_alloc a growing std::vector can throw, pass through this handler.
#define CATCH_ALL(e) catch (CException * e)
#define AND_CATCH_ALL(e) catch (CException * e)
#define END_CATCH_ALL
#define THROW(e) throw(e)
// Rethrows the same pointer and is valid only while a handler is running. The handler must not
// call Delete on the exception first, or the next catcher receives a dead object.
#define THROW_LAST() throw

// ---------------------------------------------------------------------------------------
// Module states: each library with an application object has its own (its instance and
// resource module); AFX_MANAGE_STATE switches to it for the rest of a scope.

struct AFX_MODULE_STATE {
  HINSTANCE m_hCurrentInstanceHandle = nullptr;
  HINSTANCE m_hCurrentResourceHandle = nullptr;
  // A borrowed pointer; the text must stay alive as long as the state refers to it.
  LPCSTR m_lpszCurrentAppName = nullptr;
  class CWinApp *m_pCurrentWinApp = nullptr;
  BOOL m_bDLL = FALSE;
};

AFX_MODULE_STATE *AfxGetModuleState();
AFX_MODULE_STATE *AfxGetAppModuleState();
AFX_MODULE_STATE *AfxSetModuleState(AFX_MODULE_STATE *state);  // returns the previous one
// The program's own state (its application object sets it).
void AfxSetAppModuleState(AFX_MODULE_STATE *state);

class AFX_MAINTAIN_STATE {
 public:
  // Switches in the constructor and keeps the state that was active before. Because the destructor
  // puts that one back, nested scopes unwind in the right order, also when an exception leaves the
  // scope.
  explicit AFX_MAINTAIN_STATE(AFX_MODULE_STATE *state) : m_prev(AfxSetModuleState(state)) {}
  ~AFX_MAINTAIN_STATE() { AfxSetModuleState(m_prev); }

 private:
  AFX_MODULE_STATE *m_prev;
};
// Declares a local variable with a fixed name, so it can appear once per scope. Put it ahead of
// the first resource or instance lookup, since it affects only what runs after it.
#define AFX_MANAGE_STATE(p) AFX_MAINTAIN_STATE lv_ctlState(p)

HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE resources);

// ---------------------------------------------------------------------------------------
// Strings (UTF-8 bytes; lengths and positions count bytes)

class CString {
 public:
  CString() = default;
  CString(const CString &) = default;
  CString(CString &&) noexcept = default;
  // A null pointer becomes an empty string, so the rest of the class never has to deal with a null
  // buffer. The constructor is implicit, which lets literals be passed where a CString is
  // expected.
  CString(LPCSTR s) : m_s(s ? s : "") {}
  // Copies exactly length bytes, zero bytes included, so s must have that many readable. A zero or
  // negative length gives an empty string.
  CString(LPCSTR s, int length) : m_s(s ? std::string(s, length > 0 ? size_t(length) : 0) : std::string()) {}
  CString(char ch, int repeat = 1) : m_s(repeat > 0 ? size_t(repeat) : 0, ch) {}
  CString(std::string_view s) : m_s(s) {}
  CString &operator=(const CString &) = default;
  CString &operator=(CString &&) noexcept = default;
  CString &operator=(LPCSTR s) {
    m_s = s ? s : "";
    return *this;
  }
  CString &operator=(char ch) {
    m_s.assign(1, ch);
    return *this;
  }

  int GetLength() const { return int(m_s.size()); }
  BOOL IsEmpty() const { return m_s.empty(); }
  void Empty() { m_s.clear(); }
  // An index outside the string gives 0 instead of failing, so a loop that runs until GetAt
  // returns 0 stops at the end. A zero byte stored inside the string looks the same, so use
  // GetLength where those can occur.
  char GetAt(int i) const { return (i >= 0 && size_t(i) < m_s.size()) ? m_s[i] : 0; }
  void SetAt(int i, char ch) {
    if (i >= 0 && size_t(i) < m_s.size()) m_s[i] = ch;
  }
  // Returns the byte by value, so s[i] = ch does not compile; SetAt is the way to change one, and
  // it ignores an index outside the string.
  char operator[](int i) const { return GetAt(i); }
  // The pointer belongs to the string and is good until the string is changed or destroyed. Copy
  // the text if it has to last longer.
  operator LPCSTR() const { return m_s.c_str(); }
  LPCSTR GetString() const { return m_s.c_str(); }
  const std::string &str() const { return m_s; }

  CString &operator+=(const CString &s) {
    m_s += s.m_s;
    return *this;
  }
  CString &operator+=(LPCSTR s) {
    if (s) m_s += s;
    return *this;
  }
  CString &operator+=(char ch) {
    m_s += ch;
    return *this;
  }
  // The sum is built as a std::string and enters through the string_view constructor, which keeps
  // the full length even with zero bytes inside.
  friend CString operator+(const CString &a, const CString &b) { return CString(a.m_s + b.m_s); }
  friend CString operator+(const CString &a, LPCSTR b) { return CString(a.m_s + (b ? b : "")); }
  friend CString operator+(LPCSTR a, const CString &b) { return CString(std::string(a ? a : "") + b.m_s); }
  friend CString operator+(const CString &a, char b) { return CString(a.m_s + b); }
  friend CString operator+(char a, const CString &b) { return CString(std::string(1, a) + b.m_s); }

  // Stops at the first zero byte, whereas comparing two CStrings looks at the whole length.
  // CString("a\0b", 3) therefore equals the literal "a" but not CString("a").
  int Compare(LPCSTR s) const { return std::strcmp(m_s.c_str(), s ? s : ""); }
  int CompareNoCase(LPCSTR s) const;
  // Plain byte order, the same as Compare; no locale rules take part.
  int Collate(LPCSTR s) const { return Compare(s); }
  int CollateNoCase(LPCSTR s) const { return CompareNoCase(s); }
  friend bool operator==(const CString &a, const CString &b) { return a.m_s == b.m_s; }
  friend bool operator==(const CString &a, LPCSTR b) { return a.Compare(b) == 0; }
  friend bool operator==(LPCSTR a, const CString &b) { return b.Compare(a) == 0; }
  friend bool operator!=(const CString &a, const CString &b) { return a.m_s != b.m_s; }
  friend bool operator!=(const CString &a, LPCSTR b) { return a.Compare(b) != 0; }
  friend bool operator!=(LPCSTR a, const CString &b) { return b.Compare(a) != 0; }
  friend bool operator<(const CString &a, const CString &b) { return a.m_s < b.m_s; }
  friend bool operator>(const CString &a, const CString &b) { return a.m_s > b.m_s; }
  friend bool operator<=(const CString &a, const CString &b) { return a.m_s <= b.m_s; }
  friend bool operator>=(const CString &a, const CString &b) { return a.m_s >= b.m_s; }

  // Passes the full length as the count, which is too much whenever first is above 0: for "hello",
  // Mid(2) asks for 5 bytes where 3 remain. The two-argument form has to stop at the end of the
  // string.
  CString Mid(int first) const { return Mid(first, GetLength()); }
  CString Mid(int first, int count) const;
  // The count is in bytes, so a cut can fall inside a multi-byte UTF-8 character; Left(1) of a
  // string that starts with a two-byte letter keeps half of it.
  CString Left(int count) const { return Mid(0, count); }
  CString Right(int count) const;
  CString SpanIncluding(LPCSTR set) const;
  CString SpanExcluding(LPCSTR set) const;

  CString &MakeUpper();
  CString &MakeLower();
  CString &MakeReverse();
  CString &TrimLeft();
  CString &TrimRight();
  CString &Trim() { return TrimRight().TrimLeft(); }
  CString &TrimLeft(char ch);
  CString &TrimRight(char ch);
  CString &TrimLeft(LPCSTR set);
  CString &TrimRight(LPCSTR set);
  int Replace(char from, char to);
  int Replace(LPCSTR from, LPCSTR to);
  int Remove(char ch);
  int Insert(int index, char ch);
  int Insert(int index, LPCSTR s);
  int Delete(int index, int count = 1);

  int Find(char ch, int start = 0) const;
  int Find(LPCSTR s, int start = 0) const;
  int ReverseFind(char ch) const;
  int FindOneOf(LPCSTR set) const;

  // Variadic arguments get no implicit conversion to LPCSTR, so pass a CString through GetString()
  // for %s.
  void Format(LPCSTR format, ...);
  void FormatV(LPCSTR format, va_list args);
  void AppendFormat(LPCSTR format, ...);
  // "%1".."%9" replaced by the arguments (strings).
  void FormatMessage(LPCSTR format, ...);
  // From the string table of the current resource module.
  BOOL LoadString(UINT id);

  // A writable buffer of at least minLength bytes (plus the terminator); ReleaseBuffer
  // ends the string at newLength, or at the first zero byte when -1.
  LPSTR GetBuffer(int minLength = 0);
  LPSTR GetBufferSetLength(int length);
  void ReleaseBuffer(int newLength = -1);
  void FreeExtra() { m_s.shrink_to_fit(); }
  // Reserves capacity without changing the length, and a zero or negative length is ignored.
  void Preallocate(int length) {
    if (length > 0) m_s.reserve(size_t(length));
  }

 private:
  std::string m_s;
};

// Where a list or map element is, for walking; opaque.
struct __POSITION {};
typedef __POSITION *POSITION;
// All bits set, so it differs from null, which means the end of a walk, and from a real element
// address. CMap hands it out as the start and resolves it on the first step.
#define BEFORE_START_POSITION ((POSITION)-1L)

// ---------------------------------------------------------------------------------------
// Files

class CFile : public CObject {
  DECLARE_DYNAMIC(CFile)
 public:
  // Combined with |, for example modeCreate | modeWrite | shareDenyWrite is 0x1021. The access and
  // share values are small fields, not separate bits: shareDenyRead (0x30) contains the bits of
  // both shareExclusive and shareDenyWrite, so compare the masked field and do not test one bit.
  // modeRead is 0 and cannot be tested with & at all.
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,
    typeBinary = 0x8000
  };
  enum SeekPosition { begin = 0, current = 1, end = 2 };
  static inline const HANDLE hFileNull = INVALID_HANDLE_VALUE;

  CFile();
  explicit CFile(HANDLE file);
  CFile(LPCSTR fileName, UINT openFlags);  // throws CFileException
  ~CFile() override;

  // Tells of failure through its result and the optional error object, while the constructor that
  // takes a name throws.
  virtual BOOL Open(LPCSTR fileName, UINT openFlags, CFileException *error = nullptr);
  virtual UINT Read(void *buffer, UINT count);
  virtual void Write(const void *buffer, UINT count);
  virtual ULONGLONG Seek(LONGLONG offset, UINT from);
  // This and SeekToEnd go through the virtual Seek, so they also work for files kept in memory.
  // SeekToEnd returns the resulting position, which is the length.
  void SeekToBegin() { Seek(0, begin); }
  ULONGLONG SeekToEnd() { return Seek(0, end); }
  virtual ULONGLONG GetPosition() const;
  virtual ULONGLONG GetLength() const;
  virtual void SetLength(ULONGLONG length);
  virtual void Flush();
  virtual void Close();
  virtual void Abort();
  virtual CString GetFilePath() const { return m_strFileName; }
  virtual CString GetFileName() const;
  virtual CString GetFileTitle() const;
  virtual void SetFilePath(LPCSTR path) { m_strFileName = path; }
  static void Rename(LPCSTR oldName, LPCSTR newName);
  static void Remove(LPCSTR fileName);
  operator HANDLE() const { return m_hFile; }

  HANDLE m_hFile;

 protected:
  BOOL m_bCloseOnDelete;
  CString m_strFileName;
};

class CMemFile : public CFile {
  DECLARE_DYNAMIC(CMemFile)
 public:
  explicit CMemFile(UINT growBytes = 1024);
  CMemFile(BYTE *buffer, UINT size, UINT growBytes = 0);
  ~CMemFile() override;

  void Attach(BYTE *buffer, UINT size, UINT growBytes = 0);
  BYTE *Detach();  // the caller frees it with free()

  // Memory has no name to open, so this reports failure; the contents come from Attach or from
  // writing.
  BOOL Open(LPCSTR, UINT, CFileException * = nullptr) override { return FALSE; }
  UINT Read(void *buffer, UINT count) override;
  void Write(const void *buffer, UINT count) override;
  ULONGLONG Seek(LONGLONG offset, UINT from) override;
  ULONGLONG GetPosition() const override { return m_nPosition; }
  ULONGLONG GetLength() const override { return m_nFileSize; }
  void SetLength(ULONGLONG length) override;
  void Flush() override {}
  void Close() override;
  void Abort() override { Close(); }
  // Growing the file may move the buffer, so fetch the pointer again after a Write or SetLength.
  const BYTE *GetData() const { return m_lpBuffer; }

 protected:
  // Blocks it allocates have to come from the malloc family, because whoever calls Detach releases
  // them with free().
  void GrowFile(size_t newSize);

  UINT m_nGrowBytes;
  size_t m_nPosition = 0;
  // The capacity of m_lpBuffer. m_nFileSize is the part in use, which GetLength reports, and must
  // not exceed this.
  size_t m_nBufferSize = 0;
  size_t m_nFileSize = 0;
  BYTE *m_lpBuffer = nullptr;
  BOOL m_bAutoDelete = TRUE;
};

// Text lines over a file: "\r\n" or "\n" ends a line.
class CStdioFile : public CFile {
  DECLARE_DYNAMIC(CStdioFile)
 public:
  CStdioFile() = default;
  CStdioFile(LPCSTR fileName, UINT openFlags) : CFile(fileName, openFlags) {}
  virtual BOOL ReadString(CString &line);
  virtual LPSTR ReadString(LPSTR buffer, UINT max);
  virtual void WriteString(LPCSTR text);
};

// ---------------------------------------------------------------------------------------
// Archives

class CDocument;

class CArchive {
 public:
  // Bit flags around one direction bit. Storing is the absence of load, so test mode & load and
  // not mode & store, which is 0.
  enum Mode { store = 0, load = 1, bNoFlushOnDelete = 2, bNoByteSwap = 4 };

  CArchive(CFile *file, UINT mode, int bufferSize = 4096, void *buffer = nullptr);
  ~CArchive();
  CArchive(const CArchive &) = delete;
  CArchive &operator=(const CArchive &) = delete;

  BOOL IsLoading() const { return m_bLoading; }
  BOOL IsStoring() const { return !m_bLoading; }
  // Describes a loading archive: nothing is left in the buffer, though the file may hold more.
  // While storing, the same equality means there is no room left.
  BOOL IsBufferEmpty() const { return m_cur == m_end; }
  CFile *GetFile() const { return m_pFile; }
  UINT GetObjectSchema();
  void SetObjectSchema(UINT schema) { m_nObjectSchema = schema; }

  UINT Read(void *buffer, UINT count);
  void Write(const void *buffer, UINT count);
  void Flush();
  void Close();
  void Abort();

  // Bytes not yet read (buffer plus the rest of the file).
  ULONGLONG BytesLeft() const;
  // Raises end-of-file unless at least count bytes are left to read.
  void EnsureLeft(ULONGLONG count) const;

  // The collections put a count before their elements and read it back first, so this and
  // WriteCount must stay exact mirrors.
  DWORD_PTR ReadCount();
  void WriteCount(DWORD_PTR count);
  void WriteString(LPCSTR text);  // text without terminator
  LPSTR ReadString(LPSTR buffer, UINT max);
  BOOL ReadString(CString &line);

  CObject *ReadObject(const CRuntimeClass *expected);
  void WriteObject(const CObject *object);
  CRuntimeClass *ReadClass(const CRuntimeClass *expected = nullptr, UINT *schema = nullptr,
                           DWORD *objectTag = nullptr);
  void WriteClass(const CRuntimeClass *cls);
  void SerializeClass(const CRuntimeClass *cls);

  // Writes the bytes of the value as they lie in memory, so the stored size is that of the
  // argument's type. Reading must use a type of the same size, or the values after it are
  // misaligned.
  template <class T>
  CArchive &operator<<(T v)
    requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
  {
    put(&v, sizeof v);
    return *this;
  }
  template <class T>
  CArchive &operator>>(T &v)
    requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
  {
    get(&v, sizeof v);
    return *this;
  }
  // The template leaves bool out, but a bool would still convert to CString through its char
  // constructor and be stored as a one-character string. Deleting the overload turns that into a
  // compile error.
  CArchive &operator<<(bool) = delete;
  CArchive &operator<<(const CString &s);
  CArchive &operator>>(CString &s);
  CArchive &operator<<(const CObject *object) {
    WriteObject(object);
    return *this;
  }
  CArchive &operator>>(CObject *&object) {
    // With no expected class the result can be of whatever class the archive names, so the caller
    // checks the type before casting down.
    object = ReadObject(nullptr);
    return *this;
  }
  CArchive &operator<<(const POINT &p) { return *this << p.x << p.y; }
  CArchive &operator>>(POINT &p) { return *this >> p.x >> p.y; }
  CArchive &operator<<(const SIZE &s) { return *this << s.cx << s.cy; }
  CArchive &operator>>(SIZE &s) { return *this >> s.cx >> s.cy; }
  CArchive &operator<<(const RECT &r) { return *this << r.left << r.top << r.right << r.bottom; }
  CArchive &operator>>(RECT &r) { return *this >> r.left >> r.top >> r.right >> r.bottom; }

  CDocument *m_pDocument = nullptr;
  CString m_strFileName;

 private:
  // The fast path copies straight into the buffer when the value fits. Both a full buffer and an
  // archive opened for loading go to putSlow, so one branch covers space and direction.
  void put(const void *p, size_t n) {
    if (size_t(m_end - m_cur) >= n && !m_bLoading) {
      std::memcpy(m_cur, p, n);
      m_cur += n;
    } else {
      putSlow(p, n);
    }
  }
  // Has no result to report a short read, so getSlow must either deliver all n bytes or throw.
  void get(void *p, size_t n) {
    if (size_t(m_end - m_cur) >= n && m_bLoading) {
      std::memcpy(p, m_cur, n);
      m_cur += n;
    } else {
      getSlow(p, n);
    }
  }
  void putSlow(const void *p, size_t n);
  void getSlow(void *p, size_t n);
  void fillBuffer(size_t wanted);
  void writeTag(DWORD tag, bool isClass);
  [[noreturn]] void fail(int cause) const;

  CFile *m_pFile;
  BOOL m_bLoading;
  UINT m_nMode;
  BYTE *m_buf;
  // Stays between m_buf and m_end. The fast paths cast m_end - m_cur to size_t, so a cursor past
  // the end would look like an enormous amount of room.
  BYTE *m_cur;
  BYTE *m_end;  // loading: end of the bytes read; storing: end of the buffer
  size_t m_bufSize;
  // Marks m_buf as memory supplied by the caller, which the archive must not free.
  bool m_userBuffer;
  UINT m_nObjectSchema = UINT(-1);
  int m_depth = 0;
  struct Maps;
  Maps *m_maps = nullptr;
};

// Element helpers the templates use; the defaults copy bytes.
template <class T>
void SerializeElements(CArchive &ar, T *elements, INT_PTR count) {
  static_assert(std::is_trivially_copyable_v<T>, "give this element type its own SerializeElements");
  // Pointers are trivially copyable and pass the assertion above, so they are refused here. Doing
  // it at run time keeps CPtrArray and the like compilable, since their virtual Serialize is
  // instantiated even if unused. A pointer to a class derived from CObject also lands here, as the
  // specialisation is for CObject * alone.
  if constexpr (std::is_pointer_v<T>) AfxThrowNotSupportedException();  // no address goes to a file
  if (ar.IsStoring())
    ar.Write(elements, UINT(count * sizeof(T)));
  else
    ar.Read(elements, UINT(count * sizeof(T)));
}
// Declared ahead of the collections so that they pick this version; the byte-copying default would
// fail its assertion for CString.
template <>
void SerializeElements<CString>(CArchive &ar, CString *elements, INT_PTR count);
template <>
void SerializeElements<CObject *>(CArchive &ar, CObject **elements, INT_PTR count);

// Smallest number of bytes one archived element takes (for checking counts).
template <class T>
constexpr ULONGLONG ArchivedElementMinSize() {
  // A lower bound, not the real size: 1000 strings need at least 1000 bytes, even when they are
  // empty. A type whose own SerializeElements writes fewer than sizeof(T) bytes would have valid
  // data rejected by the count check.
  if constexpr (std::is_same_v<T, CString>)
    return 1;
  else if constexpr (std::is_pointer_v<T>)
    return 2;
  else
    return sizeof(T);
}

#include "win/afxcoll.h"
