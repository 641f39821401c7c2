// The catalogue of filter plug-ins: the chosen folders, each filter module found there with
// what its resources declare, the categories, and the parameters each filter left behind in
// this run of the program. Stored in "Plugindb4.dat".
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pipl.h"

namespace filterhost {

struct CatalogueEntry {
  char path[260] = {};
  DWORD timeLow = 0, timeHigh = 0;
  int category = 0;
  char name[256] = {};
  uint16_t modes = 0;
  char entry[260] = {};
  char aboutEntry[260] = {};
  int id = 0;
  int menuId = 0;
  uint8_t caseInfo[28] = {};
  intptr_t parameters = 0;  // remembered parameters handle (a PluginHandle or any value)
  intptr_t data = 0;        // remembered data word
};

// One record of the file.
constexpr size_t kRecordSize = 1206;
constexpr size_t kHeaderSize = 20;
constexpr size_t kFolderSize = 260;

class PluginCatalogue {
 public:
  struct Category {
    int uses = 0;
    HMENU popup = nullptr;
    char name[128] = {};
  };

  PluginCatalogue();
  ~PluginCatalogue();

  // Set-up: loads the file and reads the folder (or re-checks the folders of the file). 1,
  // or 0 for an empty catalogue path.
  int SetUp(const char *cataloguePath, const char *folder);
  bool IsSetUp() const { return setUp_; }
  bool Changed() const { return changed_; }
  void Rescan(const std::vector<std::string> &folders);

  // The file: 1 loaded / written, 0 not.
  int Load();
  int Write();
  // The file's bytes from the catalogue, and a catalogue from bytes (counts bounded by the
  // length, every string terminated).
  std::vector<uint8_t> Serialise() const;
  bool Parse(const uint8_t *data, size_t size);

  int Add(const CatalogueEntry &e);  // 1, giving it the next id
  CatalogueEntry *Find(int id);
  bool Copy(int id, CatalogueEntry &out) const;
  void Remove(int id);
  void RemovePath(const char *path);
  intptr_t GetParameters(int id) const;  // duplicates of valid handles
  intptr_t GetData(int id) const;
  void SetParameters(int id, intptr_t v);
  void SetData(int id, intptr_t v);

  int AddCategory(const char *name);
  void ReleaseCategory(int slot);
  const char *CategoryName(int slot) const;
  std::vector<Category> &Categories() { return categories_; }
  std::vector<CatalogueEntry> &Entries() { return entries_; }
  const std::vector<std::string> &Folders() const { return folders_; }

  // Reads one module's declarations into entries; false when adding failed.
  bool AddModule(const char *path, const FILETIME &time);

  // the attached menu (the menus' code keeps it)
  HMENU menu = nullptr;
  int menuFirstId = 0;
  int menuStart = -1;  // where the module's items begin; -1 while none are built
  void (*onRescanned)(PluginCatalogue &) = nullptr;

 private:
  enum class Action { Add, Check, Remove };
  bool ScanFolder(const std::string &folder, Action action, std::vector<std::string> *found);

  std::vector<Category> categories_;
  std::vector<CatalogueEntry> entries_;
  int nextId_ = 1;
  std::vector<std::string> folders_;
  std::string path_, folder_;
  bool setUp_ = false, changed_ = false;
};

// Handles the host gives filters: a registry, so that only handles it issued and has not
// freed are taken as valid.
intptr_t NewPluginHandle(int32_t size);
bool IsPluginHandle(intptr_t h);
void DisposePluginHandle(intptr_t h);
int32_t PluginHandleSize(intptr_t h);
void *PluginHandleData(intptr_t h);
int16_t SetPluginHandleSize(intptr_t h, int32_t size);
// A copy of a valid handle (throws piInst_err_nomemory when memory runs out); any other
// value unchanged.
intptr_t DuplicateValue(intptr_t v);

}  // namespace filterhost
