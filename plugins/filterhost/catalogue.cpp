// The plug-in catalogue and its file.
#include "catalogue.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>

#include "runner.h"

#include <commctrl.h>

namespace filterhost {

// ---- handles ---------------------------------------------------------------------------

namespace {

// A handle is the address of this record, not of the data. The data block can therefore move when
// it is resized while the handle keeps its value.
struct PluginHandleRec {
  void *data;
  char tag[4];  // "OTOF"
  int32_t size;
};

// The records now alive. Being local to the function, the set is built at the first call, whatever
// the order in which other static objects are constructed.
std::set<PluginHandleRec *> &Handles() {
  static std::set<PluginHandleRec *> handles;
  return handles;
}

// Takes any integer, also one that is no handle. The set is asked by address first, and only a
// record found there is dereferenced for its tag; swapping the two tests would read through
// arbitrary numbers.
PluginHandleRec *Rec(intptr_t h) {
  auto *r = reinterpret_cast<PluginHandleRec *>(h);
  if (!r || !Handles().count(r) || memcmp(r->tag, "OTOF", 4) != 0 || !r->data || r->size <= 0) return nullptr;
  return r;
}

// the largest data block a filter may ask for
constexpr int32_t kMaxHandle = 0x40000000;

}  // namespace

// The block starts zeroed. A size of 0 gets one byte and is reported as 1, because Rec refuses
// records whose size is not positive.
intptr_t NewPluginHandle(int32_t size) {
  if (size < 0 || size > kMaxHandle) return 0;
  void *data = calloc(size_t(std::max(size, 1)), 1);
  if (!data) return 0;
  auto *r = new (std::nothrow) PluginHandleRec{data, {'O', 'T', 'O', 'F'}, std::max(size, 1)};
  if (!r) {
    free(data);
    return 0;
  }
  Handles().insert(r);
  return reinterpret_cast<intptr_t>(r);
}

bool IsPluginHandle(intptr_t h) { return Rec(h) != nullptr; }

// Plain numbers and 0 are ignored, so callers may pass a value without asking whether it is a
// handle. The record leaves the set before it is freed, so a stale handle is no longer recognised,
// unless a new record gets the same address.
void DisposePluginHandle(intptr_t h) {
  if (PluginHandleRec *r = Rec(h)) {
    Handles().erase(r);
    free(r->data);
    delete r;
  }
}

int32_t PluginHandleSize(intptr_t h) {
  PluginHandleRec *r = Rec(h);
  return r ? r->size : 0;
}

// The pointer holds only until the handle is resized or disposed of; fetch it again after
// SetPluginHandleSize.
void *PluginHandleData(intptr_t h) {
  PluginHandleRec *r = Rec(h);
  return r ? r->data : nullptr;
}

// Answers 0 when done, -111 when the value is no live handle, -108 when the size is out of range
// or memory runs out. A failed realloc leaves the old block in place, so record and data still
// agree after an error.
int16_t SetPluginHandleSize(intptr_t h, int32_t size) {
  auto *r = reinterpret_cast<PluginHandleRec *>(h);
  if (!r || !Handles().count(r) || memcmp(r->tag, "OTOF", 4) != 0) return -111;
  if (!r->data || size < 0 || size > kMaxHandle) return -108;
  const int32_t n = std::max(size, 1);
  void *p = realloc(r->data, size_t(n));
  if (!p) return -108;
  // realloc leaves the new tail undefined. Growing from 10 to 16 bytes clears bytes 10 to 15, as
  // NewPluginHandle would have done.
  if (n > r->size) memset(static_cast<uint8_t *>(p) + r->size, 0, size_t(n - r->size));
  r->data = p;
  r->size = n;
  return 0;
}

// A value is either a handle or a plain number. A number comes back as it is, a handle as a new
// one with its own data, which the caller must dispose of. Running out of memory throws instead of
// returning 0, which would look like a valid number.
intptr_t DuplicateValue(intptr_t v) {
  if (!IsPluginHandle(v)) return v;
  const int32_t n = PluginHandleSize(v);
  intptr_t c = NewPluginHandle(n);
  if (!c) throw piInst_err_nomemory();
  memcpy(PluginHandleData(c), PluginHandleData(v), size_t(n));
  return c;
}

// ---- catalogue -------------------------------------------------------------------------

namespace {

// Copies at most size - 1 characters and ends the text: "abcd" into 4 bytes gives "abc". A null
// source gives an empty text; size must be at least 1. Bytes after the terminator are not touched,
// so buffers written whole to the file are zeroed by the caller first.
void CopyText(char *dst, size_t size, const char *src) {
  size_t n = 0;
  if (src)
    while (n + 1 < size && src[n]) ++n;
  memcpy(dst, src ? src : "", n);
  dst[n] = 0;
}

// The file's numbers are stored low byte first whatever the machine's order: 0x1234 becomes 34 12.
void Put16(std::vector<uint8_t> &v, size_t at, uint16_t x) { v[at] = uint8_t(x), v[at + 1] = uint8_t(x >> 8); }
void Put32(std::vector<uint8_t> &v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = uint8_t(x >> (8 * i));
}
uint16_t Get16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

std::string OtherName() {
  char text[128] = {};
  if (!LoadStringA(LvThisModule(), 5101, text, sizeof text)) strcpy(text, "Other");
  return text;
}

}  // namespace

// Slot 0 is the category for filters without one. It starts with a use of its own and
// ReleaseCategory leaves it alone, so it is not given to another name.
PluginCatalogue::PluginCatalogue() {
  categories_.resize(5);
  categories_[0].uses = 1;
  CopyText(categories_[0].name, sizeof categories_[0].name, OtherName().c_str());
}

PluginCatalogue::~PluginCatalogue() {
  for (CatalogueEntry &e : entries_) DisposePluginHandle(e.parameters), DisposePluginHandle(e.data);
  for (Category &c : categories_)
    if (c.popup) DestroyMenu(c.popup);
}

// Returns the slot of the name and takes one use of it, which Remove gives back through
// ReleaseCategory. Entries refer to categories by slot, so a category in use must not move.
int PluginCatalogue::AddCategory(const char *name) {
  if (!name || !*name) {
    ++categories_[0].uses;
    return 0;
  }
  // Only slots in use may match: a released slot still carries its old name.
  for (int i = int(categories_.size()) - 1; i >= 0; --i)
    if (categories_[size_t(i)].uses > 0 && strcmp(categories_[size_t(i)].name, name) == 0) {
      ++categories_[size_t(i)].uses;
      return i;
    }
  int slot = -1;
  // Free slots are taken from the end: the first named category gets slot 4, the next 3. With
  // slots 1 to 4 taken the list grows to 10 and the new one gets slot 5.
  for (int i = int(categories_.size()) - 1; i > 0; --i)
    if (categories_[size_t(i)].uses == 0) {
      slot = i;
      break;
    }
  if (slot < 0) {
    slot = int(categories_.size());
    categories_.resize(categories_.size() + 5);
  }
  // The reference is taken after the resize, which may move the slots. A reused slot can still own
  // the menu of its former category, which has to be destroyed before the slot is reset.
  Category &c = categories_[size_t(slot)];
  if (c.popup) DestroyMenu(c.popup);
  c = Category();
  CopyText(c.name, sizeof c.name, name);
  c.uses = 1;
  return slot;
}

void PluginCatalogue::ReleaseCategory(int slot) {
  if (slot <= 0 || size_t(slot) >= categories_.size()) return;
  if (categories_[size_t(slot)].uses > 0) --categories_[size_t(slot)].uses;
  bool onlyOther = true;
  for (size_t i = 1; i < categories_.size(); ++i)
    if (categories_[i].uses > 0) onlyOther = false;
  // The list shrinks only when no named category is in use, so no entry can refer to a slot that
  // is cut off. Menus beyond the first five slots are destroyed first, as nothing else would hold
  // them.
  if (onlyOther && categories_.size() > 5) {
    for (size_t i = 5; i < categories_.size(); ++i)
      if (categories_[i].popup) DestroyMenu(categories_[i].popup);
    categories_.resize(5);
  }
}

const char *PluginCatalogue::CategoryName(int slot) const {
  if (slot < 0 || size_t(slot) >= categories_.size()) return "";
  return categories_[size_t(slot)].name;
}

// The entry's handles now belong to the catalogue, and the caller must already have taken the
// category's use through AddCategory. The id in e is replaced by the next number.
int PluginCatalogue::Add(const CatalogueEntry &e) {
  entries_.push_back(e);
  entries_.back().id = nextId_++;
  return 1;
}

// The pointer is for immediate use: adding or removing an entry may move the others.
CatalogueEntry *PluginCatalogue::Find(int id) {
  for (CatalogueEntry &e : entries_)
    if (e.id == id) return &e;
  return nullptr;
}

// The handles in out are the catalogue's own, not duplicates, so the caller must not dispose of
// them. GetParameters and GetData give copies that the caller owns.
bool PluginCatalogue::Copy(int id, CatalogueEntry &out) const {
  for (const CatalogueEntry &e : entries_)
    if (e.id == id) {
      out = e;
      return true;
    }
  return false;
}

// Frees what the entry owns and gives back its category use before erasing it. The return matters:
// the iterator is invalid after erase.
void PluginCatalogue::Remove(int id) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it)
    if (it->id == id) {
      DisposePluginHandle(it->parameters);
      DisposePluginHandle(it->data);
      ReleaseCategory(it->category);
      entries_.erase(it);
      return;
    }
}

void PluginCatalogue::RemovePath(const char *path) {
  // Ids are collected first because Remove erases from the list being walked. One module can have
  // several entries.
  std::vector<int> ids;
  for (const CatalogueEntry &e : entries_)
    if (strcmp(e.path, path) == 0) ids.push_back(e.id);
  for (int id : ids) Remove(id);
}

intptr_t PluginCatalogue::GetParameters(int id) const {
  for (const CatalogueEntry &e : entries_)
    if (e.id == id) return DuplicateValue(e.parameters);
  return 0;
}

intptr_t PluginCatalogue::GetData(int id) const {
  for (const CatalogueEntry &e : entries_)
    if (e.id == id) return DuplicateValue(e.data);
  return 0;
}

void PluginCatalogue::SetParameters(int id, intptr_t v) {
  if (CatalogueEntry *e = Find(id)) {
    // The copy is made before the old value goes: v may be the entry's own handle, and if
    // DuplicateValue throws, the entry keeps what it had. SetData follows the same order.
    intptr_t copy = DuplicateValue(v);
    DisposePluginHandle(e->parameters);
    e->parameters = copy;
  }
}

void PluginCatalogue::SetData(int id, intptr_t v) {
  if (CatalogueEntry *e = Find(id)) {
    intptr_t copy = DuplicateValue(v);
    DisposePluginHandle(e->data);
    e->data = copy;
  }
}

// ---- the file --------------------------------------------------------------------------

std::vector<uint8_t> PluginCatalogue::Serialise() const {
  const size_t nf = folders_.size(), ne = entries_.size();
  // The layout is a 20-byte header, then with folders a 2-byte count and their fixed-size records,
  // then a 4-byte count and the filter records. Without folders the filter part starts at 20, with
  // one at 22 + kFolderSize. The entries' parameters and data are not written.
  const size_t filterAt = nf ? nf * kFolderSize + 22 : 20;
  std::vector<uint8_t> v(filterAt + 4 + ne * kRecordSize, 0);
  Put16(v, 0, 1);
  Put32(v, 2, 1346978882u);
  Put16(v, 6, uint16_t(nf));
  Put32(v, 8, 20);
  Put32(v, 12, uint32_t(ne));
  Put32(v, 16, uint32_t(filterAt));
  if (nf) Put16(v, 20, uint16_t(nf));
  for (size_t i = 0; i < nf; ++i) {
    char p[kFolderSize] = {};
    CopyText(p, sizeof p, folders_[i].c_str());
    memcpy(&v[22 + i * kFolderSize], p, kFolderSize);
  }
  Put32(v, filterAt, uint32_t(ne));
  for (size_t i = 0; i < ne; ++i) {
    const CatalogueEntry &e = entries_[i];
    uint8_t *r = &v[filterAt + 4 + i * kRecordSize];
    memcpy(r, e.path, 260);
    r[259] = 0;
    for (int k = 0; k < 4; ++k) r[260 + k] = uint8_t(e.timeLow >> (8 * k)), r[264 + k] = uint8_t(e.timeHigh >> (8 * k));
    char cat[128] = {};
    // The category goes out by name, since slots are handed out anew when the file is read.
    CopyText(cat, sizeof cat, CategoryName(e.category));
    memcpy(r + 268, cat, 128);
    memcpy(r + 396, e.name, 256);
    r[396 + 255] = 0;
    r[652] = uint8_t(e.modes), r[653] = uint8_t(e.modes >> 8);
    memcpy(r + 654, e.entry, 260);
    r[654 + 259] = 0;
    memcpy(r + 914, e.aboutEntry, 260);
    r[914 + 259] = 0;
    // Parse does not read this id back; Add numbers the entries afresh.
    for (int k = 0; k < 4; ++k) r[1174 + k] = uint8_t(uint32_t(e.id) >> (8 * k));
    memcpy(r + 1178, e.caseInfo, 28);
  }
  return v;
}

// False means a bad header or a folder table that does not fit the data. Entries are added to
// those already present, while the folder list is replaced.
bool PluginCatalogue::Parse(const uint8_t *data, size_t size) {
  if (!data || size < kHeaderSize || Get16(data) != 1 || Get32(data + 2) != 1346978882u) return false;
  const size_t nf = Get16(data + 6), folderAt = Get32(data + 8), ne = Get32(data + 12), filterAt = Get32(data + 16);
  folders_.clear();
  if (nf) {
    // The offset is compared before it is subtracted, so the unsigned difference cannot wrap, and
    // dividing the remaining room avoids a product that could overflow.
    if (folderAt > size || (size - folderAt) < 2 || (size - folderAt - 2) / kFolderSize < nf) return false;
    for (size_t i = 0; i < nf; ++i) {
      const char *p = reinterpret_cast<const char *>(data + folderAt + 2 + i * kFolderSize);
      folders_.emplace_back(p, strnlen(p, kFolderSize - 1));
    }
  }
  // A missing filter table is no error: the folders are known and a scan can find the modules
  // again.
  if (filterAt > size || size - filterAt < 4) return true;
  // Only whole records that are really there are read: a header announcing 10 with data for 3
  // gives 3. The strnlen limits below likewise keep a text without terminator inside its field.
  const size_t avail = (size - filterAt - 4) / kRecordSize;
  for (size_t i = 0; i < std::min(ne, avail); ++i) {
    const uint8_t *r = data + filterAt + 4 + i * kRecordSize;
    CatalogueEntry e;
    CopyText(e.path, sizeof e.path, std::string(reinterpret_cast<const char *>(r), strnlen((const char *)r, 259)).c_str());
    e.timeLow = Get32(r + 260), e.timeHigh = Get32(r + 264);
    const std::string cat(reinterpret_cast<const char *>(r + 268), strnlen((const char *)r + 268, 127));
    // "Other" is written by its name: it comes back to its own slot
    e.category = cat == categories_[0].name ? AddCategory("") : AddCategory(cat.c_str());
    CopyText(e.name, sizeof e.name, std::string((const char *)r + 396, strnlen((const char *)r + 396, 255)).c_str());
    e.modes = Get16(r + 652);
    CopyText(e.entry, sizeof e.entry, std::string((const char *)r + 654, strnlen((const char *)r + 654, 259)).c_str());
    CopyText(e.aboutEntry, sizeof e.aboutEntry, std::string((const char *)r + 914, strnlen((const char *)r + 914, 259)).c_str());
    memcpy(e.caseInfo, r + 1178, 28);
    Add(e);
  }
  return true;
}

// Returns 0 when the file cannot be opened or Parse rejects it. The whole file is read into memory
// first, so Parse can check each offset against the true size.
int PluginCatalogue::Load() {
  FILE *f = fopen(path_.c_str(), "rb");
  if (!f) {
    // the platform's path rules (case, separators) through its own open
    HANDLE h = CreateFileA(path_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    std::vector<uint8_t> bytes;
    uint8_t buf[65536];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got) bytes.insert(bytes.end(), buf, buf + got);
    CloseHandle(h);
    return Parse(bytes.data(), bytes.size()) ? 1 : 0;
  }
  std::vector<uint8_t> bytes;
  uint8_t buf[65536];
  size_t got;
  while ((got = fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + got);
  fclose(f);
  return Parse(bytes.data(), bytes.size()) ? 1 : 0;
}

int PluginCatalogue::Write() {
  if (path_.empty()) return 0;
  const std::vector<uint8_t> v = Serialise();
  HANDLE h = CreateFileA(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  DWORD put = 0;
  // A short write counts as failure. CREATE_ALWAYS has already emptied the old file, so the
  // partial one is deleted, and changed_ stays as it was.
  const bool ok = WriteFile(h, v.data(), DWORD(v.size()), &put, nullptr) && put == v.size();
  CloseHandle(h);
  if (!ok) {
    DeleteFileA(path_.c_str());
    return 0;
  }
  changed_ = false;
  return 1;
}

// ---- modules and folders ---------------------------------------------------------------

namespace {

// Named types only: an integer type is a number in a pointer's place and must not reach
// strcasecmp. FALSE ends the enumeration at the first match.
BOOL HasPiPLType(HMODULE, LPSTR type, LONG_PTR param) {
  if (!IS_INTRESOURCE(type) && strcasecmp(type, "PiPL") == 0) {
    *reinterpret_cast<bool *>(param) = true;
    return FALSE;
  }
  return TRUE;
}

// The bytes belong to the module and hold until it is freed; there is nothing to release. On
// failure the result is null and size is 0.
const uint8_t *ResourceBytes(HMODULE m, int id, const char *type, size_t &size) {
  size = 0;
  HRSRC r = FindResourceA(m, MAKEINTRESOURCEA(id), type);
  if (!r) return nullptr;
  HGLOBAL g = LoadResource(m, r);
  if (!g) return nullptr;
  size = SizeofResource(m, r);
  return static_cast<const uint8_t *>(LockResource(g));
}

}  // namespace

// The modeless "Plug-ins' registration" dialog shown while new folders are read.
struct RegistrationDialog {
  HWND owner = nullptr, dialog = nullptr;
  HCURSOR cursor = nullptr;
  int total = 0;
  static INT_PTR CALLBACK Proc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
  void Show(int count) {
    total = count;
    if (dialog) return;
    // Taken before the dialog is created, as the dialog may become the active window itself. The
    // owner is disabled while the dialog is up, so the user cannot work in it during the scan.
    owner = GetActiveWindow();
    dialog = CreateDialogParamA(LvThisModule(), MAKEINTRESOURCEA(104), owner, Proc, 0);
    if (!dialog) return;
    if (owner) EnableWindow(owner, FALSE);
    SetDlgItemTextA(dialog, 1008, "");
    SetDlgItemTextA(dialog, 1009, "");
    char title[260] = {};
    LoadStringA(LvThisModule(), 20003, title, sizeof title);
    SetDlgItemTextA(dialog, 1007, title);
    SendDlgItemMessageA(dialog, 1010, PBM_SETRANGE32, 0, 100);
    SendDlgItemMessageA(dialog, 1010, PBM_SETPOS, 0, 0);
    ShowWindow(dialog, SW_SHOW);
    SetFocus(dialog);
    cursor = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  }
  void Module(const char *path, const char *name) {
    if (!dialog) return;
    if (path) SetDlgItemTextA(dialog, 1009, path);
    if (name) SetDlgItemTextA(dialog, 1008, name);
  }
  void Step(int done) {
    if (!dialog || total <= 0) return;
    // Whole percent: 3 of 8 gives 37. The cap covers files that arrived after they were counted.
    SendDlgItemMessageA(dialog, 1010, PBM_SETPOS, WPARAM(std::min(100, done * 100 / total)), 0);
    MSG m;
    // The scan runs on the window's own thread, so messages are handled here to keep the dialog
    // painted. The limit of 16 stops a busy queue from holding up the scan.
    for (int i = 0; i < 16 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++i)
      if (!IsDialogMessageA(dialog, &m)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
      }
  }
  void Hide() {
    if (!dialog) return;
    SetCursor(cursor);
    // The owner is enabled before the dialog is destroyed; while it is disabled Windows would
    // activate some other window instead.
    if (owner) EnableWindow(owner, TRUE);
    DestroyWindow(dialog);
    dialog = nullptr;
  }
  ~RegistrationDialog() { Hide(); }
};

// Set only while Rescan reads added folders, and pointing at its local dialog; elsewhere it is
// null and the scan runs without progress.
RegistrationDialog *g_registration = nullptr;
int g_registered = 0;

// False means an entry could not be added and stops the folder's scan. A module that cannot be
// opened answers true, so one bad file does not hide those after it.
bool PluginCatalogue::AddModule(const char *path, const FILETIME &time) {
  HMODULE m = GetModuleHandleA(path);
  bool loaded = false;
  if (!m) {
    // Opened as data, the module runs no code of its own; only its resources are read. A module
    // that was already loaded is used as it is and must not be freed at the end, hence the flag.
    m = LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    loaded = m != nullptr;
  }
  if (!m) return true;
  bool ok = true;
  auto add = [&](const FilterDecl &d, const char *about) {
    CatalogueEntry e;
    CopyText(e.path, sizeof e.path, path);
    e.timeLow = time.dwLowDateTime, e.timeHigh = time.dwHighDateTime;
    e.category = AddCategory(d.category.c_str());
    CopyText(e.name, sizeof e.name, d.name.c_str());
    if (g_registration) g_registration->Module(nullptr, e.name);
    e.modes = d.modes;
    CopyText(e.entry, sizeof e.entry, d.entry.c_str());
    CopyText(e.aboutEntry, sizeof e.aboutEntry, about);
    memcpy(e.caseInfo, d.caseInfo, 28);
    changed_ = true;
    return Add(e) == 1;
  };
  bool hasPiPL = false;
  EnumResourceTypesA(m, HasPiPLType, reinterpret_cast<LONG_PTR>(&hasPiPL));
  if (hasPiPL) {
    std::vector<FilterDecl> found;
    std::string about;
    bool end = false;
    auto one = [&](int id) {
      size_t size = 0;
      const uint8_t *bytes = ResourceBytes(m, id, "PiPL", size);
      if (!bytes) return;
      FilterDecl d;
      const PiplResult r = ReadPiPL(bytes, size, d);
      // EndModule stops the search through the remaining ids, but filters found before it are
      // still added. The first filter's entry point serves as the about entry for all of them.
      if (r == PiplResult::EndModule) end = true;
      if (r != PiplResult::Entry) return;
      if (about.empty()) about = d.entry;
      found.push_back(d);
    };
    // Ids 16000 and 16 are tried first, which also decides whose entry point becomes the about
    // entry; the loop then skips both so that no filter is listed twice.
    one(16000);
    if (!end) one(16);
    for (int id = 1; id <= 32766 && !end; ++id)
      if (id != 16 && id != 16000) one(id);
    for (const FilterDecl &d : found)
      if (!(ok = add(d, about.c_str()))) break;
  }
  // These resources are numbered from 1 and the first gap ends them. A resource that is no entry
  // still uses up its number, so the filter of resource 3 gets ENTRYPOINT3 even if 2 was passed
  // over.
  for (int n = 1; ok; ++n) {
    size_t pimiSize = 0, nameSize = 0;
    const uint8_t *pimi = ResourceBytes(m, n, "PiMI", pimiSize);
    if (!pimi) break;
    const uint8_t *name = ResourceBytes(m, n, "_8BFM", nameSize);
    FilterDecl d;
    const PiplResult r = ReadPiMI(name, nameSize, pimi, pimiSize, d);
    if (r == PiplResult::EndModule) break;
    if (r != PiplResult::Entry) continue;
    char entry[32];
    snprintf(entry, sizeof entry, "ENTRYPOINT%d", n);
    d.entry = entry;
    ok = add(d, "ENTRYPOINT1");
  }
  if (loaded) FreeLibrary(m);
  return ok;
}


bool PluginCatalogue::ScanFolder(const std::string &folder, Action action, std::vector<std::string> *found) {
  std::string dir = folder;
  if (dir.empty() || (dir.back() != '\\' && dir.back() != '/')) dir += '\\';
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((dir + "*.8bf").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return true;
  // The listing is finished and closed before any module is handled, so the search is not held
  // open while modules are read and messages dispatched.
  std::vector<std::pair<std::string, FILETIME>> files;
  do {
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files.emplace_back(dir + fd.cFileName, fd.ftLastWriteTime);
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  for (const auto &[path, time] : files) {
    // Noted before the action, so found lists the files present on disk, whether or not they yield
    // a filter.
    if (found) found->push_back(path);
    if (g_registration) g_registration->Module(path.c_str(), nullptr);
    bool go = true;
    switch (action) {
      case Action::Add: go = AddModule(path.c_str(), time); break;
      case Action::Remove:
        RemovePath(path.c_str());
        changed_ = true;
        break;
      // Path and both halves of the write time must match. Otherwise the module's old entries go
      // and it is read anew, which also picks up new files. A module that yields no filters has no
      // entry to match and is read each time.
      case Action::Check: {
        bool same = false;
        for (const CatalogueEntry &e : entries_)
          if (strcmp(e.path, path.c_str()) == 0 && e.timeLow == time.dwLowDateTime && e.timeHigh == time.dwHighDateTime)
            same = true;
        if (!same) {
          RemovePath(path.c_str());
          go = AddModule(path.c_str(), time);
          changed_ = true;
        }
        break;
      }
    }
    if (g_registration) g_registration->Step(++g_registered);
    if (!go) return false;
  }
  return true;
}

namespace {

// Must select files by the same rule as ScanFolder, or the progress would not end at 100 percent.
int CountModules(const std::string &folder) {
  std::string dir = folder;
  if (dir.empty() || (dir.back() != '\\' && dir.back() != '/')) dir += '\\';
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((dir + "*.8bf").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return 0;
  int n = 0;
  do {
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++n;
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  return n;
}

}  // namespace

void PluginCatalogue::Rescan(const std::vector<std::string> &newFolders) {
  HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  std::vector<std::string> kept, added, removed;
  // With A and B known and B and C wanted, B is kept, C added and A removed. The split needs the
  // old list, so folders_ is replaced only afterwards. SetUp may pass folders_ itself; then every
  // folder is kept.
  for (const std::string &f : newFolders)
    (std::find(folders_.begin(), folders_.end(), f) != folders_.end() ? kept : added).push_back(f);
  for (const std::string &f : folders_)
    if (std::find(newFolders.begin(), newFolders.end(), f) == newFolders.end()) removed.push_back(f);
  folders_ = newFolders;
  for (const std::string &f : removed) ScanFolder(f, Action::Remove, nullptr);
  std::vector<std::string> found;
  RegistrationDialog registration;
  int count = 0;
  for (const std::string &f : added) count += CountModules(f);
  if (count) registration.Show(count);
  g_registration = &registration;
  g_registered = 0;
  for (const std::string &f : added) ScanFolder(f, Action::Add, &found);
  // Cleared before the dialog is hidden, so the check of the kept folders below cannot reach it.
  g_registration = nullptr;
  registration.Hide();
  for (const std::string &f : kept) ScanFolder(f, Action::Check, &found);
  if (!kept.empty()) {
    std::vector<int> gone;
    // Files deleted from kept folders leave entries whose path was not found. The added folders'
    // files are in found too, so their fresh entries stay.
    for (const CatalogueEntry &e : entries_)
      if (std::find(found.begin(), found.end(), e.path) == found.end()) gone.push_back(e.id);
    for (int id : gone) Remove(id), changed_ = true;
  }
  if (!removed.empty() || !added.empty()) changed_ = true;
  // Called last, when entries, folders and changed_ have their final state.
  if (onRescanned) onRescanned(*this);
  SetCursor(old);
}

// Works once: after a success, later calls answer 1 without looking at their arguments. A file
// that cannot be read is no failure; the catalogue starts empty and is marked as changed.
int PluginCatalogue::SetUp(const char *cataloguePath, const char *folder) {
  if (setUp_) return 1;
  if (!cataloguePath || !*cataloguePath) return 0;
  path_ = std::string(cataloguePath).substr(0, 259);
  folder_ = folder ? std::string(folder).substr(0, 259) : std::string();
  if (!Load()) changed_ = true;
  // A given folder replaces the list stored in the file, whose other folders then count as
  // removed. Without one the stored folders are checked for changes.
  if (!folder_.empty())
    Rescan({folder_});
  else
    Rescan(folders_);
  setUp_ = true;
  return 1;
}

}  // namespace filterhost
