// Archives against byte layouts made by Python's struct module, and archives as input:
// truncated, damaged and lying files.
#include <gtest/gtest.h>
#include <win/afx.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>

namespace {

// Runs a Python program that prints the hex of the bytes object `out`.
std::vector<BYTE> python(const std::string &body) {
  // A writable array, because mkstemp replaces the X's in place with the name it chose.
  char path[] = "/tmp/lvfwpyXXXXXX";
  int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  std::string script = "import struct, sys\n" + body + "\nsys.stdout.write(out.hex())\n";
  EXPECT_EQ(write(fd, script.data(), script.size()), ssize_t(script.size()));
  close(fd);
  std::string cmd = std::string("python3 ") + path;
  FILE *p = popen(cmd.c_str(), "r");
  std::string hex;
  char buf[65536];
  size_t n;
  while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) hex.append(buf, n);
  if (p) pclose(p);
  unlink(path);
  std::vector<BYTE> bytes;
  // Each pair of hex digits is one byte, so "0aff" becomes 0x0A and 0xFF.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(BYTE(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// The archived string prefix, as its own Python function.
const char *kPyStr =
    "def s(b):\n"
    "    n = len(b)\n"
    "    if n < 255: return struct.pack('<B', n) + b\n"
    "    if n < 0xFFFE: return struct.pack('<BH', 255, n) + b\n"
    "    return struct.pack('<BHI', 255, 0xFFFF, n) + b\n";

// Several Python expressions at once (one interpreter start): `outs` is a list of bytes.
std::vector<std::vector<BYTE>> pythonMany(const std::vector<std::string> &bodies) {
  // Each body must leave its result in out, which is appended to outs before the next body
  // overwrites it.
  std::string body = "outs = []\n";
  for (const std::string &b : bodies) body += b + "\nouts.append(out)\n";
  body += "out = b''.join(struct.pack('<I', len(o)) + o for o in outs)";
  std::vector<BYTE> all = python(body);
  std::vector<std::vector<BYTE>> parts;
  // Undoes the framing, a 4-byte little-endian length before each part. Parts of 2 and 0 bytes
  // take 4 + 2 + 4 = 10 bytes, and i goes from 0 to 6 to 10. The memcpy reads the length in host
  // order, so the host must be little-endian as well.
  for (size_t i = 0; i + 4 <= all.size();) {
    uint32_t n;
    std::memcpy(&n, &all[i], 4);
    parts.emplace_back(all.begin() + long(i + 4), all.begin() + long(i + 4 + n));
    i += 4 + n;
  }
  EXPECT_EQ(parts.size(), bodies.size());
  return parts;
}

// Call this only after the storing archive has closed, since until then bytes may still sit in its
// buffer. That is why the tests put the archive in an inner scope.
std::vector<BYTE> contents(CMemFile &f) {
  return std::vector<BYTE>(f.GetData(), f.GetData() + f.GetLength());
}

// Loads bytes through `read`, returning the archive exception's cause (none if it passed).
template <class F>
int loadCause(const std::vector<BYTE> &bytes, F read, int bufferSize = 4096) {
  // CMemFile takes a writable buffer, so it works on a copy and the caller's bytes stay untouched.
  std::vector<BYTE> copy(bytes);
  CMemFile f(copy.data(), UINT(copy.size()));
  CArchive ar(&f, CArchive::load, bufferSize);
  try {
    read(ar);
  } catch (CArchiveException *e) {
    // The cause is read before Delete frees the exception. Exceptions of other types aren't caught
    // here and reach the test.
    int c = e->m_cause;
    e->Delete();
    return c;
  }
  return CArchiveException::none;
}

}  // namespace

// A serializable object with a number and a string. The order, m_time and then m_name, is repeated
// by hand in the Python layouts, so both have to change together.
class CPaletteItem : public CObject {
  DECLARE_SERIAL(CPaletteItem)
 public:
  DWORD m_time = 0;
  CString m_name;
  void Serialize(CArchive &ar) override {
    if (ar.IsStoring())
      ar << m_time << m_name;
    else
      ar >> m_time >> m_name;
  }
};
// The schema number 1 is stored after the new-class tag; the hand-made streams carry the same 1,
// except the one that expects badSchema.
IMPLEMENT_SERIAL(CPaletteItem, CObject, 1)

class CVersioned : public CObject {
  // Its only data is the schema number found in the stream, which shows that Serialize was given
  // the stored version and not the compiled one.
  DECLARE_SERIAL(CVersioned)
 public:
  UINT m_loadedSchema = 0;
  void Serialize(CArchive &ar) override {
    if (ar.IsLoading()) m_loadedSchema = ar.GetObjectSchema();
  }
};
// VERSIONABLE_SCHEMA leaves a differing schema to Serialize; without it, loading one raises
// badSchema.
IMPLEMENT_SERIAL(CVersioned, CObject, VERSIONABLE_SCHEMA | 3)

class CNode : public CObject {
  // A linked list in which every node is read from inside the Serialize of the one before, so the
  // length of the list is the depth of the recursion.
  DECLARE_SERIAL(CNode)
 public:
  CNode *m_next = nullptr;
  // Each node owns the next, so deleting the head frees the whole chain.
  ~CNode() override { delete m_next; }
  void Serialize(CArchive &ar) override {
    if (ar.IsStoring())
      ar << m_next;
    else
      ar >> m_next;
  }
};
IMPLEMENT_SERIAL(CNode, CObject, 1)

TEST(Archive, StringLengthFormsMatchPython) {
  // The lengths lie on both sides of each change of prefix: 254 is the last with one byte, 255 the
  // first with three, 65533 the last with three and 65534 the first with seven.
  for (int n : {0, 254, 255, 65533, 65534, 65535, 70000}) {
    SCOPED_TRACE(n);
    std::vector<BYTE> expected = python(std::string(kPyStr) + "out = s(bytes((i * 7) & 0x7F for i in range(" +
                                        std::to_string(n) + ")))");
    std::string text(size_t(n), ' ');
    // The same pattern as in the Python expression. It has null bytes, the first at position 0, so
    // a string that ended at a terminator would come out short.
    for (int i = 0; i < n; ++i) text[size_t(i)] = char((i * 7) & 0x7F);
    CMemFile f;
    {
      CArchive ar(&f, CArchive::store);
      ar << CString(std::string_view(text));
    }
    EXPECT_EQ(contents(f), expected);

    CString back;
    EXPECT_EQ(loadCause(expected, [&](CArchive &ar) { ar >> back; }), CArchiveException::none);
    EXPECT_EQ(back.str(), text);
    // Cut anywhere in the length prefix, at the first byte of text, and just before the end.
    for (size_t cut : {size_t(0), size_t(1), size_t(2), size_t(4), size_t(6), expected.size() / 2, expected.size() - 1}) {
      // For short strings some cuts reach the full length and would not truncate anything. For n =
      // 0 the layout is one byte, so only a cut of 0 remains.
      if (cut >= expected.size()) continue;
      std::vector<BYTE> part(expected.begin(), expected.begin() + long(cut));
      // The small buffer of 128 makes longer strings run out after several refills as well as in
      // the first one.
      EXPECT_EQ(loadCause(part, [&](CArchive &ar) { ar >> back; }, 128), CArchiveException::endOfFile) << cut;
    }
  }
}

TEST(Archive, ValuesAndCountsMatchPython) {
  std::vector<BYTE> expected = python(
      "out = struct.pack('<BhHiIqfd', 0xAB, -2, 0xFFFE, -5, 0x89ABCDEF, -7, 1.5, -0.25)"
      " + struct.pack('<H', 0) + struct.pack('<H', 0xFFFE) + struct.pack('<HI', 0xFFFF, 0xFFFF)"
      " + struct.pack('<HI', 0xFFFF, 100000)");
  CMemFile f;
  {
    CArchive ar(&f, CArchive::store);
    // The casts pick the operator and with it the number of bytes written, matching the Python
    // format letter by letter; the '<' there means little-endian without padding.
    ar << BYTE(0xAB) << short(-2) << WORD(0xFFFE) << LONG(-5) << DWORD(0x89ABCDEF) << LONGLONG(-7) << 1.5f << -0.25;
    ar.WriteCount(0);
    // A count of 0xFFFE still fits in one word, whereas a string length of 0xFFFE already uses the
    // long form.
    ar.WriteCount(0xFFFE);
    // 0xFFFF is itself the mark for a 32-bit count, so this value must be written as the mark
    // followed by the full number.
    ar.WriteCount(0xFFFF);
    ar.WriteCount(100000);
  }
  EXPECT_EQ(contents(f), expected);

  BYTE b;
  short s;
  WORD w;
  LONG l;
  DWORD d;
  LONGLONG q;
  float fl;
  double db;
  DWORD_PTR c[4];
  ASSERT_EQ(loadCause(expected,
                      [&](CArchive &ar) {
                        ar >> b >> s >> w >> l >> d >> q >> fl >> db;
                        for (auto &x : c) x = ar.ReadCount();
                      }),
            CArchiveException::none);
  EXPECT_EQ(b, 0xAB);
  EXPECT_EQ(s, -2);
  EXPECT_EQ(w, 0xFFFE);
  EXPECT_EQ(l, -5);
  EXPECT_EQ(d, 0x89ABCDEFu);
  EXPECT_EQ(q, -7);
  EXPECT_EQ(fl, 1.5f);
  EXPECT_EQ(db, -0.25);
  EXPECT_EQ(c[0], 0u);
  EXPECT_EQ(c[1], 0xFFFEu);
  EXPECT_EQ(c[2], 0xFFFFu);
  EXPECT_EQ(c[3], 100000u);
}

// A map of two palette items: the first object brings its class (0xFFFF, schema, name),
// the second refers to it as class 1 (0x8001); the first object is index 2.
static const char *kPyPaletteMap =
    "out = struct.pack('<H', 2)"
    " + s(b'/pics/a.png') + struct.pack('<HHH', 0xFFFF, 1, 12) + b'CPaletteItem' + struct.pack('<I', 11) + s(b'a')"
    " + s(b'/pics/b.png') + struct.pack('<H', 0x8001) + struct.pack('<I', 22) + s(b'bb')";

TEST(Archive, ObjectsWithClassTagsMatchPython) {
  std::vector<BYTE> expected = python(std::string(kPyStr) + kPyPaletteMap);
  CPaletteItem a, b;
  a.m_time = 11;
  a.m_name = "a";
  b.m_time = 22;
  b.m_name = "bb";
  CMemFile f;
  {
    CArchive ar(&f, CArchive::store);
    // Count, keys and objects are written by hand to fix their order, because a map promises none.
    // Loading the same bytes through the map below shows that it uses this layout.
    ar.WriteCount(2);
    ar << CString("/pics/a.png") << &a << CString("/pics/b.png") << &b;
  }
  EXPECT_EQ(contents(f), expected);

  CMapStringToOb map;
  ASSERT_EQ(loadCause(expected, [&](CArchive &ar) { map.Serialize(ar); }), CArchiveException::none);
  ASSERT_EQ(map.GetCount(), 2);
  CObject *o = nullptr;
  ASSERT_TRUE(map.Lookup("/pics/b.png", o));
  // Checked before the static_casts, which would not notice an object of another class.
  ASSERT_TRUE(o->IsKindOf(RUNTIME_CLASS(CPaletteItem)));
  EXPECT_EQ(static_cast<CPaletteItem *>(o)->m_time, 22u);
  EXPECT_EQ(static_cast<CPaletteItem *>(o)->m_name, "bb");
  ASSERT_TRUE(map.Lookup("/pics/a.png", o));
  EXPECT_EQ(static_cast<CPaletteItem *>(o)->m_name, "a");

  // Ours written by the map itself reads back the same.
  CMemFile again;
  {
    CArchive ar(&again, CArchive::store);
    map.Serialize(ar);
  }
  CMapStringToOb map2;
  ASSERT_EQ(loadCause(contents(again), [&](CArchive &ar) { map2.Serialize(ar); }), CArchiveException::none);
  // Only the number of entries is compared, as the map may have written them in either order.
  EXPECT_EQ(map2.GetCount(), 2);
  // The maps hold plain pointers and don't free the loaded objects, so each one is deleted here.
  for (CMapStringToOb *m : {&map, &map2}) {
    POSITION pos = m->GetStartPosition();
    while (pos) {
      CString k;
      m->GetNextAssoc(pos, k, o);
      delete o;
    }
  }

  // Every truncation is the end of the file, and nothing read before it leaks.
  for (size_t cut = 0; cut < expected.size(); ++cut) {
    std::vector<BYTE> part(expected.begin(), expected.begin() + long(cut));
    CMapStringToOb partial;
    EXPECT_EQ(loadCause(part, [&](CArchive &ar) { partial.Serialize(ar); }), CArchiveException::endOfFile) << cut;
    // Entries stored before the exception are still in the map and have to be freed too.
    POSITION pos = partial.GetStartPosition();
    while (pos) {
      CString k;
      partial.GetNextAssoc(pos, k, o);
      delete o;
    }
  }
}

TEST(Archive, SameObjectTwiceIsOneIndexAndOneObject) {
  // Classes and objects share one numbering: the class gets 1 and the object 2. The second write
  // is therefore just the index 2, and the null pointer is 0. The bytes in between are m_time = 5
  // and an empty name.
  std::vector<BYTE> expected =
      python("out = struct.pack('<HHH', 0xFFFF, 1, 12) + b'CPaletteItem' + struct.pack('<IB', 5, 0) + struct.pack('<HH', 2, 0)");
  CPaletteItem a;
  a.m_time = 5;
  CMemFile f;
  {
    CArchive ar(&f, CArchive::store);
    ar << &a << &a << static_cast<CObject *>(nullptr);
  }
  EXPECT_EQ(contents(f), expected);
  // z starts out non-null, so that the null read from the archive is visible.
  CObject *x = nullptr, *y = nullptr, *z = &a;
  ASSERT_EQ(loadCause(expected, [&](CArchive &ar) { ar >> x >> y >> z; }), CArchiveException::none);
  EXPECT_EQ(x, y);
  EXPECT_EQ(z, nullptr);
  // x and y are the same object, so there is exactly one delete.
  delete x;
}

TEST(Archive, DamagedObjectStreamsRaiseTheirCause) {
  // Each stream breaks one rule and names the cause it must raise. A tag with the top bit set
  // names a class, so 0x8005 asks for class 5 when none has been given. 0x7FFF says that a 32-bit
  // tag follows, and 0x80000009 is then class 9. In "object index naming a class" index 1 exists,
  // but it belongs to CPaletteItem itself and not to an object.
  struct Case {
    const char *what;
    const char *py;
    int cause;
  } cases[] = {
      {"unknown class", "out = struct.pack('<HHH', 0xFFFF, 1, 7) + b'CNoSuch'", CArchiveException::badClass},
      {"empty class name", "out = struct.pack('<HHH', 0xFFFF, 1, 0)", CArchiveException::badClass},
      {"other schema", "out = struct.pack('<HHH', 0xFFFF, 2, 12) + b'CPaletteItem' + struct.pack('<IB', 1, 0)",
       CArchiveException::badSchema},
      {"class index never given", "out = struct.pack('<H', 0x8005)", CArchiveException::badIndex},
      {"object index never given", "out = struct.pack('<H', 7)", CArchiveException::badIndex},
      {"object index naming a class",
       "out = struct.pack('<HHH', 0xFFFF, 1, 12) + b'CPaletteItem' + struct.pack('<IB', 1, 0) + struct.pack('<H', 1)",
       CArchiveException::badIndex},
      {"class of no serializable kind", "out = struct.pack('<HHH', 0xFFFF, 0xFFFF, 7) + b'CObject'", CArchiveException::badClass},
      {"big tag past the end", "out = struct.pack('<HI', 0x7FFF, 0x80000009)", CArchiveException::badIndex},
      {"name longer than the file", "out = struct.pack('<HHH', 0xFFFF, 1, 200) + b'CPal'", CArchiveException::endOfFile},
      {"string claiming 4 GB", "out = struct.pack('<HHH', 0xFFFF, 1, 12) + b'CPaletteItem' + struct.pack('<IBHI', 1, 255, 0xFFFF, 0xFFFFFFFF)",
       CArchiveException::endOfFile},
  };
  std::vector<std::string> bodies;
  for (const Case &c : cases) bodies.push_back(c.py);
  std::vector<std::vector<BYTE>> fixtures = pythonMany(bodies);
  // An assertion, since the loop below indexes fixtures by the position in cases.
  ASSERT_EQ(fixtures.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case &c = cases[i];
    SCOPED_TRACE(c.what);
    const std::vector<BYTE> &bytes = fixtures[i];
    EXPECT_EQ(loadCause(bytes,
                        [&](CArchive &ar) {
                          // A set, because an index in the stream can return an object already
                          // read, and each may be deleted only once. They are kept until reading
                          // ends, as later tags may still refer to them.
                          std::set<CObject *> got;
                          try {
                            while (ar.BytesLeft()) got.insert(ar.ReadObject(nullptr));
                          } catch (...) {
                            for (CObject *o : got) delete o;
                            // Rethrows the same exception pointer, which loadCause then examines
                            // and deletes.
                            throw;
                          }
                          for (CObject *o : got) delete o;
                        }),
              c.cause);
  }
}

TEST(Archive, ExpectedClassAndVersionableSchema) {
  // A palette item where a node is expected is refused.
  std::vector<BYTE> item = python("out = struct.pack('<HHH', 0xFFFF, 1, 12) + b'CPaletteItem' + struct.pack('<IB', 1, 0)");
  // The class is compared with the expected one while reading, so the exception comes before there
  // is anything to delete.
  EXPECT_EQ(loadCause(item, [&](CArchive &ar) { delete ar.ReadObject(RUNTIME_CLASS(CNode)); }), CArchiveException::badClass);
  // A versionable class takes any stored schema and tells it.
  std::vector<BYTE> v = python("out = struct.pack('<HHH', 0xFFFF, 9, 10) + b'CVersioned'");
  CObject *o = nullptr;
  ASSERT_EQ(loadCause(v, [&](CArchive &ar) { o = ar.ReadObject(RUNTIME_CLASS(CVersioned)); }), CArchiveException::none);
  ASSERT_NE(o, nullptr);
  // 9 is the schema in the stream; the class was declared with 3.
  EXPECT_EQ(static_cast<CVersioned *>(o)->m_loadedSchema, 9u);
  delete o;
}

TEST(Archive, CountsAreCheckedBeforeAllocating) {
  // The count claims 4294967295 elements and only three bytes follow. The answer has to be
  // endOfFile, not an attempt to allocate that many.
  std::vector<BYTE> bytes = python("out = struct.pack('<HI', 0xFFFF, 0xFFFFFFFF) + b'xyz'");
  CStringArray strings;
  EXPECT_EQ(loadCause(bytes, [&](CArchive &ar) { strings.Serialize(ar); }), CArchiveException::endOfFile);
  CDWordArray words;
  // Three elements of 4 bytes need 12 bytes, but only 8 are there.
  std::vector<BYTE> few = python("out = struct.pack('<H', 3) + struct.pack('<II', 1, 2)");
  EXPECT_EQ(loadCause(few, [&](CArchive &ar) { words.Serialize(ar); }), CArchiveException::endOfFile);
  CMapStringToOb map;
  EXPECT_EQ(loadCause(bytes, [&](CArchive &ar) { map.Serialize(ar); }), CArchiveException::endOfFile);
}

TEST(Archive, DeepNestingIsRefused) {
  // The first node brings its class, and each 0x8001 is another node of class 1 inside the one
  // before, so 5000 of them nest 5001 deep. The final 0 is the null m_next that ends the chain.
  std::string py = "out = struct.pack('<HHH', 0xFFFF, 1, 5) + b'CNode' + struct.pack('<H', 0x8001) * 5000 + struct.pack('<H', 0)";
  std::vector<BYTE> bytes = python(py);
  EXPECT_EQ(loadCause(bytes, [&](CArchive &ar) { delete ar.ReadObject(nullptr); }), CArchiveException::genericException);
  // The same stream with 51 nodes must load. Together the two cases only require the limit to lie
  // somewhere between these depths.
  std::vector<BYTE> shallow = python("out = struct.pack('<HHH', 0xFFFF, 1, 5) + b'CNode' + struct.pack('<H', 0x8001) * 50 + struct.pack('<H', 0)");
  EXPECT_EQ(loadCause(shallow, [&](CArchive &ar) { delete ar.ReadObject(nullptr); }), CArchiveException::none);
}

TEST(Archive, FileArchiveCrossesBufferAndFileBoundaries) {
  char dir[] = "/tmp/lvfwarXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/test.dat";
  CString big('q', 70000);
  {
    CFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite);
    // Declared after the file, the archive is destroyed first and flushes into a file that is
    // still open. Each record takes 4 + 1 + 1 = 6 bytes, so with a buffer of 512 the number of
    // record 85 starts at 510 and crosses the boundary.
    CArchive ar(&f, CArchive::store, 512);
    for (int i = 0; i < 300; ++i) ar << DWORD(i) << CString("x");
    // The string of 70000 bytes is far larger than the buffer and uses the longest length prefix;
    // the double after it shows that the position is still right.
    ar << big << 2.5;
  }
  {
    CFile f(path.c_str(), CFile::modeRead);
    CArchive ar(&f, CArchive::load, 512);
    for (int i = 0; i < 300; ++i) {
      DWORD d;
      CString s;
      ar >> d >> s;
      ASSERT_EQ(d, DWORD(i));
      ASSERT_EQ(s, "x");
    }
    CString s;
    double v;
    ar >> s >> v;
    EXPECT_EQ(s, big);
    EXPECT_EQ(v, 2.5);
    BYTE more;
    try {
      ar >> more;
      // Reached only if the read past the last value did not throw.
      ADD_FAILURE() << "read past the end";
    } catch (CArchiveException *e) {
      EXPECT_EQ(e->m_cause, CArchiveException::endOfFile);
      e->Delete();
    }
  }
  CFileException err;
  CFile missing;
  // Given an exception object, Open reports failure by returning FALSE and filling it in, and
  // doesn't throw.
  EXPECT_FALSE(missing.Open((std::string(dir) + "/none.dat").c_str(), CFile::modeRead, &err));
  EXPECT_EQ(err.m_cause, CFileException::fileNotFound);
  // rmdir removes only an empty directory, so the file goes first.
  CFile::Remove(path.c_str());
  rmdir(dir);
}

TEST(RuntimeClass, KindsAndCreationByName) {
  // The class is found by the name that IMPLEMENT_SERIAL registered; an unknown name gives null,
  // as checked further down.
  CObject *o = CRuntimeClass::CreateObject("CPaletteItem");
  ASSERT_NE(o, nullptr);
  EXPECT_TRUE(o->IsKindOf(RUNTIME_CLASS(CObject)));
  EXPECT_TRUE(o->IsKindOf(RUNTIME_CLASS(CPaletteItem)));
  EXPECT_FALSE(o->IsKindOf(RUNTIME_CLASS(CNode)));
  // The checked cast gives null for an object of another class, where a static_cast would return a
  // pointer regardless.
  EXPECT_EQ(DYNAMIC_DOWNCAST(CNode, o), nullptr);
  EXPECT_EQ(DYNAMIC_DOWNCAST(CPaletteItem, o), o);
  EXPECT_TRUE(o->IsSerializable());
  delete o;
  EXPECT_EQ(CRuntimeClass::CreateObject("CNoSuch"), nullptr);
  CMemFile f;
  // A class can have run-time type information without being serializable: CMemFile is known to be
  // a CFile but can't be stored as an object.
  EXPECT_FALSE(f.IsSerializable());
  EXPECT_TRUE(f.IsKindOf(RUNTIME_CLASS(CFile)));
}
