// libFuzzer target: the archive reader on any bytes, through objects, strings and maps.
#include <win/afx.h>

#include <set>
#include <vector>

namespace {
// Every item made while reading, freed after the run (items may refer to each other).
std::set<CObject *> g_items;
}  // namespace

// (at namespace scope: the archive's reading operator the macro defines is then not unused)
class CFuzzItem : public CObject {
  DECLARE_SERIAL(CFuzzItem)
 public:
  CString m_name;
  CObject *m_child = nullptr;
  CStringArray m_list;
  CFuzzItem() { g_items.insert(this); }
  ~CFuzzItem() override { g_items.erase(this); }  // the archive deletes what it could not finish
  void Serialize(CArchive &ar) override {
    if (ar.IsLoading()) {
      DWORD d;
      ar >> d >> m_name;
      m_child = ar.ReadObject(nullptr);
      m_list.Serialize(ar);
    }
  }
};
IMPLEMENT_SERIAL(CFuzzItem, CObject, 1)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<BYTE> copy(data, data + size);
  CMemFile f(copy.data(), UINT(copy.size()));
  CMapStringToOb map;
  try {
    CArchive ar(&f, CArchive::load, 128);
    map.Serialize(ar);
  } catch (CException *e) {
    e->Delete();
  }
  // Values of other serializable classes (collections made by name) leak: run with
  // -detect_leaks=0.
  while (!g_items.empty()) delete *g_items.begin();
  return 0;
}
