// The slices resource (image resource 1050): the PSD slices layout, version 6, named
// "Slice"; the own variant "LVSlice" adds a format text and seven option numbers a record.
#include <algorithm>
#include <cstring>
#include <vector>

#include "layerfiles.h"
#include "layername.h"
#include "lfstream.h"
#include "sliceset.h"

namespace {

// Bytes of a record with empty texts: 12 for three numbers, 4 for the name count, 4 more, 16 of
// rectangle, 16 for four text counts, 1 and 16 make 69. The own form adds a format count and seven
// numbers, 32 bytes.
constexpr DWORD kFixedPsd = 69, kFixedOwn = 101;

bool IsWhole(const RECT &r, LONG w, LONG h) { return r.left == 0 && r.top == 0 && r.right == w && r.bottom == h; }

// Decides whether a record for the whole picture has to be added. DataSize() and
// WriteSlicesResource() both ask it, so that size and content agree.
bool AnyWhole(CLayersManager *m) {
  for (CSlice *s : m->Slices())
    if (s->Data() && IsWhole(s->Data()->rect, m->Width(), m->Height())) return true;
  return false;
}

// A text's characters as the resource holds them: UTF-16 units, each a character of ours (our
// texts are UTF-8) and, for a plain ASCII text, each byte of it.
std::u16string Units(const CString &t) { return LayerNameToUtf16(std::string(t.GetString(), size_t(t.GetLength()))); }

// Has to count exactly the texts that record() writes, because the size goes out before the data.
// An automatic name is written empty and counts 0.
DWORD TextChars(const CSliceData &d, BOOL own) {
  DWORD n = (d.flags & FLAG_AUTO_NAME) ? 0 : DWORD(Units(d.name).size());
  for (const CString *t : {&d.url, &d.target, &d.statusText, &d.altText}) n += DWORD(Units(*t).size());
  if (own) n += DWORD(Units(d.format).size());
  return n;
}

DWORD DataSize(CLayersManager *m, BOOL own) {
  const DWORD fixed = own ? kFixedOwn : kFixedPsd;
  // The seven 4-byte fields ahead of the records.
  DWORD size = 28;
  for (CSlice *s : m->Slices())
    if (s->Data()) size += fixed + 2 * TextChars(*s->Data(), own);
  if (!AnyWhole(m)) size += fixed;
  return size;
}

void Wide(LfStream &s, const CString &t) {
  const std::u16string units = Units(t);
  s.W32(DWORD(units.size()));
  for (char16_t u : units) {
    s.W8(BYTE(u >> 8));
    s.W8(BYTE(u));
  }
}

// One record as read.
struct SliceRecord {
  CString name, url, target, message, alt, format;
  LONG rect[4];  // left, top, right, bottom, rows from the top
  LONG options[7];
  bool hasOwn = false;
};

struct Short {};
// A cursor over the block that throws Short before it would run past the end. at stays at or below
// n, so n - at cannot wrap.
struct Reader {
  const BYTE *d;
  size_t n, at = 0;
  void Need(size_t k) {
    if (k > n - at) throw Short();
  }
  DWORD U32() {
    Need(4);
    DWORD v = DWORD(d[at]) << 24 | DWORD(d[at + 1]) << 16 | DWORD(d[at + 2]) << 8 | d[at + 3];
    at += 4;
    return v;
  }
  CString Wide() {
    DWORD count = U32();
    // Compared in units, so that doubling a huge count cannot overflow.
    if (count > (n - at) / 2) throw Short();
    std::u16string units;
    for (DWORD i = 0; i < count; ++i) units += char16_t(d[at + 2 * i] << 8 | d[at + 2 * i + 1]);
    at += size_t(count) * 2;
    // units that are all bytes and make UTF-8 come from our older files, which wrote each
    // byte of a text as a unit
    std::string t;
    if (std::all_of(units.begin(), units.end(), [](char16_t u) { return u <= 0xFF; })) {
      for (char16_t u : units) t += char(u);
      // A changed result means the bytes were not UTF-8, so the units are real characters. Units
      // C3 A9 are kept as the two bytes of one character; a lone E9 is converted as U+00E9.
      if (LayerNameFromCounted(t) != t) t = LayerNameFromUtf16(units);
    } else {
      t = LayerNameFromUtf16(units);
    }
    return CString(t.c_str(), int(t.size()));
  }
  void Skip(size_t k) {
    Need(k);
    at += k;
  }
};

// A slice from a record, or null when its rectangle (flipped) is empty.
CSlice *MakeSliceFromRecord(const SliceRecord &r, LONG height, BOOL own) {
  // Limiting each value first keeps the subtractions below inside a LONG.
  constexpr long long kMax = 1 << 24;
  for (LONG v : r.rect)
    if (v < -kMax || v > kMax) return nullptr;
  if (height < -kMax || height > kMax) return nullptr;
  // Turns rows from the top into rows from the bottom: with height 100, rows 20 to 50 become 50 to
  // 80.
  LONG left = r.rect[0], right = r.rect[2], top = height - r.rect[3], bottom = height - r.rect[1];
  if (right <= left || bottom <= top) return nullptr;
  CSlice *s = new CSlice(int(left), int(top), int(right), int(bottom));
  CSliceData *d = s->Data();
  // An empty name leaves the new slice's name and automatic flag alone, matching how automatic
  // names are written.
  if (!r.name.IsEmpty()) {
    d->name = r.name;
    d->flags &= ~DWORD(FLAG_AUTO_NAME);
  }
  d->url = r.url;
  d->target = r.target;
  d->statusText = r.message;
  d->altText = r.alt;
  if (own && r.hasOwn) {
    // An empty format keeps the one a new slice starts with.
    if (!r.format.IsEmpty()) d->format = r.format;
    d->options = DWORD(r.options[0]);
    d->gifColorDepth = r.options[1];
    d->gifTransparentIndex = r.options[2];
    d->pngColorDepth = r.options[3];
    d->pngTransparentIndex = r.options[4];
    d->jpegQuality = r.options[5];
    d->pngTransparentColor = COLORREF(r.options[6]);
  }
  return s;
}

}  // namespace

// Signature 4, number 2, name length 1 and data size 4 make 11; then come the 5 or 7 letters of
// the name.
DWORD GetSlicesResourceSize(CLayersManager *m, BOOL own) { return 11 + (own ? 7 : 5) + DataSize(m, own); }

void WriteSlicesResource(LfStream &s, CLayersManager *m, const char sig[4], BOOL own) {
  const char *name = own ? "LVSlice" : "Slice";
  const LONG W = m->Width(), H = m->Height();
  const DWORD size = DataSize(m, own);
  s.Write(sig, 4);
  s.W16(1050);
  s.W8(BYTE(std::strlen(name)));
  s.Write(name, std::strlen(name));  // length byte and name are even together
  s.W32(size);
  const ULONGLONG dataAt = s.Position();
  const bool whole = AnyWhole(m);
  const auto &list = m->Slices();
  s.W32(6);
  s.W32(0);
  s.W32(0);
  s.W32(DWORD(H));
  s.W32(DWORD(W));
  s.W32(0);  // empty group name
  s.W32(DWORD(list.size() + (whole ? 0 : 1)));
  // Slices count down from this number, while one covering the whole picture gets 0 for both.
  DWORD id = 16777215, group = 16777215;
  // Writes one record; a null d stands for the whole picture with empty texts. Any change to the
  // fields must be matched in kFixedPsd, kFixedOwn, TextChars() and ReadSlicesResource().
  auto record = [&](DWORD rid, DWORD gid, DWORD origin, const CSliceData *d) {
    s.W32(rid);
    s.W32(gid);
    s.W32(origin);
    Wide(s, (d && !(d->flags & FLAG_AUTO_NAME)) ? d->name : CString());
    s.W32(1);
    RECT r = d ? d->rect : RECT{0, 0, W, H};
    s.W32(DWORD(r.left));
    s.W32(DWORD(H - r.bottom));
    s.W32(DWORD(r.right));
    s.W32(DWORD(H - r.top));
    Wide(s, d ? d->url : CString());
    Wide(s, d ? d->target : CString());
    Wide(s, d ? d->statusText : CString());
    Wide(s, d ? d->altText : CString());
    s.W8(0);
    s.W32(0);
    s.W32(0);
    s.W32(0);
    s.W32(0);
    if (own) {
      // Supplies default option values when there is no slice.
      CSliceData fresh;
      const CSliceData &o = d ? *d : fresh;
      Wide(s, d ? o.format : CString());
      s.W32(o.options);
      s.W32(DWORD(o.gifColorDepth));
      s.W32(DWORD(o.gifTransparentIndex));
      s.W32(DWORD(o.pngColorDepth));
      s.W32(DWORD(o.pngTransparentIndex));
      s.W32(DWORD(o.jpegQuality));
      s.W32(DWORD(o.pngTransparentColor));
    }
  };
  // Written from last to first; the reader also walks its records backwards, which restores the
  // order.
  for (size_t i = list.size(); i-- > 0;) {
    const CSliceData *d = list[i]->Data();
    if (!d) continue;
    bool isWhole = IsWhole(d->rect, W, H);
    record(isWhole ? 0 : id--, isWhole ? 0 : group--, 2, d);
  }
  if (!whole) record(0, 0, 0, nullptr);
  (void)dataAt;
  // The pad byte keeps the resource even and is not part of the size written above.
  if (size & 1) s.W8(0);
}

// Returns false only for null arguments. Damaged data still replaces the present slices with
// whatever could be read, and the set ends with at least one slice. The own flag has to match the
// variant that was written, since it decides the record layout.
bool ReadSlicesResource(CLayersManager *m, const BYTE *data, size_t size, BOOL own) {
  if (!m || !data) return false;
  Reader r{data, size};
  LONG bound[4] = {0, 0, 0, 0};  // top, left, bottom, right
  std::vector<SliceRecord> recs;
  try {
    r.U32();
    for (LONG &b : bound) b = LONG(r.U32());
    r.Wide();
    DWORD count = r.U32();
    for (DWORD i = 0; i < count; ++i) {
      SliceRecord rec;
      r.Skip(12);
      rec.name = r.Wide();
      r.Skip(4);
      for (LONG &v : rec.rect) v = LONG(r.U32());
      rec.url = r.Wide();
      rec.target = r.Wide();
      rec.message = r.Wide();
      rec.alt = r.Wide();
      r.Skip(1);
      r.Wide();
      r.Skip(12);
      if (own) {
        rec.format = r.Wide();
        for (LONG &v : rec.options) v = LONG(r.U32());
        rec.hasOwn = true;
      }
      // Reached only when every field was read, so a partial record is not kept.
      recs.push_back(rec);
    }
  } catch (Short &) {
    // a record that would run past the block is dropped with the ones after it
  }
  // A bound out of range becomes 0, so the differences below cannot overflow.
  for (LONG &b : bound)
    if (b < -(1 << 24) || b > (1 << 24)) b = 0;
  const LONG BW = bound[3] - bound[1], BH = bound[2] - bound[0];
  std::vector<CSlice *> &set = m->Slices();
  // The old slices are deleted only after parsing, and the current index is reset because it would
  // refer to one of them.
  for (CSlice *s : set) delete s;
  set.clear();
  m->SetCurrentSlice(-1);
  const LONG H = bound[2];
  if (!own) {
    CSlice *whole = nullptr;
    int wholeAt = -1;
    // The last record is left out of this loop and the next; with fewer than two records neither
    // runs. If no earlier record fills the bounds, a plain slice of their size is made.
    for (int i = int(recs.size()) - 2; i >= 0; --i) {
      const LONG *rc = recs[size_t(i)].rect;
      if (rc[0] == bound[1] && rc[1] == bound[0] && rc[2] == bound[3] && rc[3] == bound[2]) {
        whole = MakeSliceFromRecord(recs[size_t(i)], H, own);
        wholeAt = i;
        break;
      }
    }
    if (!whole && BW > 0 && BH > 0) whole = new CSlice(int(BW), int(BH));
    if (whole) set.push_back(whole);
    // The slice for the whole area is already first in the set; the others are placed onto it one
    // at a time.
    for (int i = int(recs.size()) - 2; i >= 0; --i) {
      if (i == wholeAt) continue;
      if (CSlice *s = MakeSliceFromRecord(recs[size_t(i)], H, own)) PlaceUserSlice(s, set);
    }
  } else {
    for (size_t i = recs.size(); i-- > 0;) {
      CSlice *s = MakeSliceFromRecord(recs[i], H, own);
      if (!s) continue;
      // Of several slices with the same rectangle only the first met is kept, which is the one
      // nearest the end of the file.
      bool dup = false;
      for (CSlice *o : set) {
        const RECT &a = o->Data()->rect, &b = s->Data()->rect;
        if (a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom) dup = true;
      }
      if (dup)
        delete s;
      else
        set.push_back(s);
    }
    // A slice covering everything is kept only when it stands alone; beside others, one such slice
    // is removed.
    if (set.size() > 1)
      for (size_t i = set.size(); i-- > 0;)
        if (IsWhole(set[i]->Data()->rect, BW, BH)) {
          delete set[i];
          set.erase(set.begin() + long(i));
          break;
        }
  }
  // Covers an empty or unusable block: the picture gets one slice of its full size.
  if (set.empty()) set.push_back(new CSlice(m->Width(), m->Height()));
  SortSlices(set);
  return true;
}
