// CString: byte strings (UTF-8); positions and lengths count bytes.
#include <win/afx.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {
// Implements the comparing, slicing, trimming, searching, editing and formatting of a string held
// in one std::string, m_s. Case mapping touches ASCII letters only, so the bytes of longer UTF-8
// characters pass through unchanged. Out-of-range positions are clamped or give an empty or -1
// result instead of raising an exception. GetBuffer and GetBufferSetLength hand out m_s's own
// storage; after writing there directly, the caller uses ReleaseBuffer to set the length.
int asciiLower(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
int asciiUpper(int c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }
// The range covers tab, line feed, vertical tab, form feed and carriage return, whatever the
// locale.
bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
}  // namespace

int CString::CompareNoCase(LPCSTR s) const {
  // Bytes are compared unsigned, so those of non-ASCII characters sort after all ASCII. "ABC"
  // against "abd" gives -1 at the third byte, and "ab" against "abc" gives -1 because the
  // terminator is the smaller. A null s compares as empty.
  const BYTE *a = reinterpret_cast<const BYTE *>(m_s.c_str());
  const BYTE *b = reinterpret_cast<const BYTE *>(s ? s : "");
  for (;; ++a, ++b) {
    int x = asciiLower(*a), y = asciiLower(*b);
    if (x != y) return x < y ? -1 : 1;
    if (!x) return 0;
  }
}

CString CString::Mid(int first, int count) const {
  if (first < 0) first = 0;
  if (count < 0) count = 0;
  // Starting at or past the end gives an empty string; substr would throw for a start beyond it. A
  // count that is too large is cut by substr: Mid(3, 10) of "hello" is "lo".
  if (size_t(first) >= m_s.size()) return CString();
  return CString(std::string_view(m_s).substr(size_t(first), size_t(count)));
}

CString CString::Right(int count) const {
  if (count <= 0) return CString();
  if (size_t(count) >= m_s.size()) return *this;
  return CString(std::string_view(m_s).substr(m_s.size() - size_t(count)));
}

// The length of the leading run of bytes found in set. A null set matches nothing and gives an
// empty string.
CString CString::SpanIncluding(LPCSTR set) const {
  return Left(int(std::strspn(m_s.c_str(), set ? set : "")));
}
// The leading part before the first byte found in set; with a null set nothing stops the run.
CString CString::SpanExcluding(LPCSTR set) const {
  return Left(int(std::strcspn(m_s.c_str(), set ? set : "")));
}

CString &CString::MakeUpper() {
  for (char &c : m_s) c = char(asciiUpper(BYTE(c)));
  return *this;
}
CString &CString::MakeLower() {
  for (char &c : m_s) c = char(asciiLower(BYTE(c)));
  return *this;
}
CString &CString::MakeReverse() {
  std::reverse(m_s.begin(), m_s.end());
  return *this;
}

CString &CString::TrimLeft() {
  size_t i = 0;
  while (i < m_s.size() && isSpace(m_s[i])) ++i;
  m_s.erase(0, i);
  return *this;
}
CString &CString::TrimRight() {
  while (!m_s.empty() && isSpace(m_s.back())) m_s.pop_back();
  return *this;
}
CString &CString::TrimLeft(char ch) {
  // When every byte is ch the search returns npos, which min turns into the full length, so the
  // whole string is erased.
  m_s.erase(0, std::min(m_s.find_first_not_of(ch), m_s.size()));
  return *this;
}
CString &CString::TrimRight(char ch) {
  while (!m_s.empty() && m_s.back() == ch) m_s.pop_back();
  return *this;
}
CString &CString::TrimLeft(LPCSTR set) {
  m_s.erase(0, std::min(m_s.find_first_not_of(set ? set : ""), m_s.size()));
  return *this;
}
CString &CString::TrimRight(LPCSTR set) {
  size_t keep = m_s.find_last_not_of(set ? set : "");
  // keep is the last byte that stays: trimming spaces from "ab  " finds 1 and erases from 2. If no
  // byte stays, everything goes. An empty set removes nothing.
  m_s.erase(keep == std::string::npos ? 0 : keep + 1);
  return *this;
}

int CString::Replace(char from, char to) {
  int n = 0;
  for (char &c : m_s)
    if (c == from) {
      c = to;
      ++n;
    }
  return n;
}

int CString::Replace(LPCSTR from, LPCSTR to) {
  // An empty from would match at every position and the loop would not end.
  if (!from || !*from) return 0;
  // Copies are taken because from or to may point into this string, whose storage changes below.
  std::string f(from), t(to ? to : "");
  int n = 0;
  // The search resumes after the inserted text, so a replacement containing from isn't replaced
  // again: "a" to "aa" in "aba" gives "aabaa" and returns 2.
  for (size_t pos = m_s.find(f); pos != std::string::npos; pos = m_s.find(f, pos + t.size())) {
    m_s.replace(pos, f.size(), t);
    ++n;
  }
  return n;
}

int CString::Remove(char ch) {
  size_t before = m_s.size();
  m_s.erase(std::remove(m_s.begin(), m_s.end(), ch), m_s.end());
  return int(before - m_s.size());
}

int CString::Insert(int index, char ch) {
  // A negative index inserts at the front, one past the end appends.
  index = std::clamp(index, 0, GetLength());
  m_s.insert(size_t(index), 1, ch);
  return GetLength();
}
int CString::Insert(int index, LPCSTR s) {
  index = std::clamp(index, 0, GetLength());
  m_s.insert(size_t(index), s ? s : "");
  return GetLength();
}
int CString::Delete(int index, int count) {
  if (index < 0) index = 0;
  if (count > 0 && index < GetLength()) m_s.erase(size_t(index), size_t(count));
  return GetLength();
}

int CString::Find(char ch, int start) const {
  // A start equal to the length is allowed; there an empty s is found, while a character is not.
  if (start < 0 || size_t(start) > m_s.size()) return -1;
  size_t p = m_s.find(ch, size_t(start));
  return p == std::string::npos ? -1 : int(p);
}
int CString::Find(LPCSTR s, int start) const {
  if (!s || start < 0 || size_t(start) > m_s.size()) return -1;
  size_t p = m_s.find(s, size_t(start));
  return p == std::string::npos ? -1 : int(p);
}
int CString::ReverseFind(char ch) const {
  size_t p = m_s.rfind(ch);
  return p == std::string::npos ? -1 : int(p);
}
int CString::FindOneOf(LPCSTR set) const {
  size_t p = m_s.find_first_of(set ? set : "");
  return p == std::string::npos ? -1 : int(p);
}

void CString::FormatV(LPCSTR format, va_list args) {
  va_list copy;
  // Measuring uses up a va_list, so it runs on a copy and args stays fresh for the second pass.
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n < 0) {
    m_s.clear();
    return;
  }
  // The extra byte is for the terminator vsnprintf writes, and is cut off again below. Building in
  // out lets an argument point into this same string.
  std::string out(size_t(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, args);
  out.resize(size_t(n));
  m_s = std::move(out);
}

void CString::Format(LPCSTR format, ...) {
  va_list a;
  va_start(a, format);
  FormatV(format, a);
  va_end(a);
}

void CString::AppendFormat(LPCSTR format, ...) {
  // Formatting apart from m_s means a failed format appends nothing.
  CString more;
  va_list a;
  va_start(a, format);
  more.FormatV(format, a);
  va_end(a);
  m_s += more.m_s;
}

void CString::FormatMessage(LPCSTR format, ...) {
  LPCSTR args[9] = {};
  va_list a;
  va_start(a, format);
  // Only as many arguments as the highest "%n" asks for are taken.
  int highest = 0;
  for (LPCSTR p = format; p && *p; ++p)
    if (p[0] == '%' && p[1] >= '1' && p[1] <= '9') highest = std::max(highest, p[1] - '0');
  // Arguments are taken in order up to the highest number, so "%3" alone still needs three, each
  // of them a string pointer.
  for (int i = 0; i < highest; ++i) args[i] = va_arg(a, LPCSTR);
  va_end(a);
  std::string out;
  for (LPCSTR p = format; p && *p; ++p) {
    // With "a" and "b", "%2-%1" gives "b-a". Inserted text isn't scanned again, a null argument
    // inserts nothing, and a % before any other character is copied as it is.
    if (p[0] == '%' && p[1] >= '1' && p[1] <= '9') {
      LPCSTR s = args[p[1] - '1'];
      out += s ? s : "";
      ++p;
    } else if (p[0] == '%' && p[1] == '%') {
      out += '%';
      ++p;
    } else {
      out += *p;
    }
  }
  m_s = std::move(out);
}

BOOL CString::LoadString(UINT id) {
  char buffer[4096];
  int n = ::LoadStringA(AfxGetResourceHandle(), id, buffer, sizeof buffer);
  // On failure the string keeps its previous contents.
  if (n <= 0) return FALSE;
  m_s.assign(buffer, size_t(n));
  return TRUE;
}

LPSTR CString::GetBuffer(int minLength) {
  // The string only grows here, filled with null bytes, and is never shortened. The pointer holds
  // until the string is next changed.
  if (minLength > 0 && size_t(minLength) > m_s.size()) m_s.resize(size_t(minLength));
  return m_s.data();
}

LPSTR CString::GetBufferSetLength(int length) {
  m_s.resize(length > 0 ? size_t(length) : 0);
  return m_s.data();
}

void CString::ReleaseBuffer(int newLength) {
  // A negative length means up to the first null byte: after GetBuffer(10) and writing "abc" the
  // length becomes 3. A length beyond the present size doesn't extend the string.
  if (newLength < 0) newLength = int(std::strlen(m_s.c_str()));
  m_s.resize(std::min(size_t(newLength), m_s.size()));
}
