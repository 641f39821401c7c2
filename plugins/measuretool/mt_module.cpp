// The Measure tool module: registration, the instance data, the settings, the entry
// points and the measure-type table.
#include <psformat.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "measure.h"

// Connects a measuring tool to its host: it registers a static tool descriptor, then loads, saves
// and releases the data of each tool instance. ToolEntryPoint hands over the descriptor,
// MeasureInit fills the instance's MeasureData from the stored settings, and MeasureTerminate
// writes them back and frees what the instance holds. In between, the parameter calls reach the
// current measurement through DataOf. Module handles and status-bar sources are shared by the
// instances, and a locked table maps 32-bit numbers to the objects that own hooks.
HMODULE g_module = nullptr;
HICON g_crossIcon = nullptr;
HCURSOR g_selPointCursor = nullptr, g_move1Cursor = nullptr, g_wandCursor = nullptr;
int g_positionSource = 0, g_promptSource = 0;

namespace {

// Live instances: the first registers the two status-bar sources, the last removes them.
int g_instances = 0;

const DWORD kFragmentFlags[7] = {1, 0, 0, 0, 0, 0, 0};
const DWORD kMethodFlags[7] = {0, 0, 0, 0, 0, 0, 0};
const DWORD kCapsFlags[7] = {3, 0, 0, 0, 0, 0, 0};
const LVPARAMDEF kFragmentParam = {-22, 0, LVPT_FRAGMENT, 1, 6, 0, 0};
const LVPARAMDEF *const kParams[] = {&kFragmentParam, nullptr};
const LVPANEDEF kPanes[9] = {
    {10, 0, 9, 300, 100}, {11, 0, 1, 301, 101}, {3, 0, 1, 305, 105}, {0, 0, 1, 302, 102}, {1, 0, 1, 303, 103},
    {2, 0, 1, 304, 104},  {4, 0, 1, 310, 110},  {5, 0, 1, 311, 111}, {6, 0, 1, 312, 112},
};
// A new pane needs both an entry in kPanes and its pointer here, ahead of the closing null.
const LVPANEDEF *const kPaneList[] = {&kPanes[0], &kPanes[1], &kPanes[2], &kPanes[3], &kPanes[4],
                                      &kPanes[5], &kPanes[6], &kPanes[7], &kPanes[8], nullptr};
const LVTOOLDESC kMeasureTool = {0x300,         100,          10000,       200,     WORD(sizeof(MeasureData)), 0,
                                 kFragmentFlags, kMethodFlags, kCapsFlags, kParams, kPaneList};
// The descriptor takes the block size as a WORD, so a larger struct would be registered with a
// truncated size.
static_assert(sizeof(MeasureData) < 65536);

std::mutex g_hookLock;
// Slot i belongs to id i + 1, which leaves 0 as an id that finds no object.
std::vector<void *> g_hookObjects;

// Can be called repeatedly, as each handle is loaded only while it is still null.
void LoadModuleResources() {
  if (!g_module) g_module = LvThisModule();
  if (!g_crossIcon) g_crossIcon = LoadIconA(g_module, "CROSSICO");
  if (!g_selPointCursor) g_selPointCursor = LoadCursorA(g_module, "SELPOINT");
  if (!g_move1Cursor) g_move1Cursor = LoadCursorA(g_module, "MOVE1");
}

}  // namespace

LVAPI_C BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_module = instance;
    LoadModuleResources();
  }
  return TRUE;
}

// Takes the first cleared slot before growing the table: with ids 1 to 3 given out and 2 released,
// the next object gets 2. An id must therefore not be used after its release.
DWORD RegisterHookObject(void *object) {
  std::lock_guard<std::mutex> lock(g_hookLock);
  for (size_t i = 0; i < g_hookObjects.size(); ++i)
    if (!g_hookObjects[i]) {
      g_hookObjects[i] = object;
      return DWORD(i + 1);
    }
  g_hookObjects.push_back(object);
  return DWORD(g_hookObjects.size());
}

void *HookObject(DWORD id) {
  std::lock_guard<std::mutex> lock(g_hookLock);
  return id >= 1 && id <= g_hookObjects.size() ? g_hookObjects[id - 1] : nullptr;
}

void UnregisterHookObject(DWORD id) {
  std::lock_guard<std::mutex> lock(g_hookLock);
  // Cleared rather than erased, since erasing would shift the ids of the objects behind it.
  if (id >= 1 && id <= g_hookObjects.size()) g_hookObjects[id - 1] = nullptr;
}

void UnregisterHookObjectOf(void *object) {
  std::lock_guard<std::mutex> lock(g_hookLock);
  for (void *&o : g_hookObjects)
    if (o == object) o = nullptr;
}

std::string LoadText(int id) {
  char buffer[129] = "";
  if (LoadStringA(g_module ? g_module : LvThisModule(), UINT(id), buffer, sizeof buffer) <= 0) return {};
  return buffer;
}

MeasureData *DataOf(LVSITE *site, LVTOOLINSTANCE *tool) {
  return static_cast<MeasureData *>(LVGetDataAddress(site, tool));
}

int PaneShift(MeasureData *d, LVPANEGROUP *pane) { return pane ? LVGetPaneIDShift(d->site, pane) : 0; }

LVPANEGROUP *FindPane(LVSITE *site, HWND toolWnd, LVTOOLINSTANCE *tool, DWORD paneId) {
  LVTOOLWND *w = LVHWNDToPaneDialog(site, toolWnd);
  if (!w) return nullptr;
  for (LVPANEGROUP *p = LVGetNextPane(site, w, nullptr); p; p = LVGetNextPane(site, w, p)) {
    LVTUNERDATA *t = LVGetPaneData(site, p);
    if (t && t->tool == tool && t->paneId == paneId) return p;
  }
  return nullptr;
}

HWND PaneItem(MeasureData *d, LVPANEGROUP *pane, int id) {
  if (!d->toolWnd || !pane) return nullptr;
  // The host shifts control ids per pane, so the plain id has to be moved by the same amount to
  // find the control.
  return GetDlgItem(d->toolWnd, id + PaneShift(d, pane));
}

void SetSBStringMessage(LVSITE *site, int id, int show) {
  if (!show) {
    LVDeleteSBMessage(site, g_promptSource, 0);
    return;
  }
  std::string text = LoadText(id);
  // When the text cannot be loaded, the earlier prompt stays in place.
  if (!text.empty()) LVSetSBMessage(site, g_promptSource, text.c_str());
}

Measurement::Measurement(LVSITE *s, LVTOOLINSTANCE *t) : site(s), tool(t), data(DataOf(s, t)) {}

void Measurement::SetAuto(int flag) {
  autoMode = flag;
  // Switching automatic mode on computes at once; afterwards Refresh does so, and it does nothing
  // while the mode is off.
  if (flag) Compute();
}

void Measurement::Refresh() {
  if (autoMode) Compute();
}

namespace {

void ReadReal(LVSITE *s, const char *key, const char *def, double *field) {
  char text[65] = "";
  LVGetProfileString(s, "Measure", key, def, text, sizeof text);
  double v = 0.0;
  // An empty text counts as a number and sets the field to 0. A refused text leaves the field as
  // it was, so the caller has to set its default first.
  if (mt::ParseRealNumber(text, &v)) *field = v;
}

}  // namespace

extern "C" {

LVEXPORT int ToolEntryPoint(LVSITE *site) {
  LoadModuleResources();
  return LVRegisterTool(site, &kMeasureTool);
}

LVEXPORT int MeasureInit(LVSITE *site, LVTOOLINSTANCE *tool) {
  MeasureData *d = DataOf(site, tool);
  // Returns before g_instances is raised; MeasureTerminate likewise returns before lowering it
  // when there is no data block, which keeps the count balanced.
  if (!d) return LVE_MEMORY;
  LoadModuleResources();
  if (!g_wandCursor) g_wandCursor = LoadCursorA(g_module, "WAND");
  d->site = site;
  d->profileSamples = nullptr;
  if (g_instances++ == 0) {
    g_positionSource = LVRegisterSBSource(site, 0, 1, 1);
    g_promptSource = LVRegisterSBSource(site, 1, 1, 1);
  }
  d->measureType = LVGetProfileInt(site, "Measure", "Type", 0);
  if (d->measureType < 0 || d->measureType > 5) d->measureType = 0;
  d->physicalUnits = LVGetProfileInt(site, "Measure", "PhysicalUnits", 0);
  d->unitType = LVGetProfileInt(site, "Measure", "UnitType", 0);
  // DistanceResult and CalibrationResult know only the units 0 and 1 and give no format for
  // another.
  if (d->unitType < 0 || d->unitType > 1) d->unitType = 0;
  d->autoMode = LVGetProfileInt(site, "Measure", "Auto", 0);
  LVGetProfileString(site, "Measure", "LogFileName", "", d->logFileName, sizeof d->logFileName);
  // a text that is not a number keeps the default
  d->realLength = 1.0;
  ReadReal(site, "RealLength", "1.0", &d->realLength);
  d->realRes = 300.0;
  ReadReal(site, "RealRes", "300", &d->realRes);
  d->setResInImage = LVGetProfileInt(site, "Measure", "SetResInImage", 0);
  d->useRealRes = LVGetProfileInt(site, "Measure", "UseRealRes", 1);
  d->channel = 0;
  d->colourChannels = 1;
  RegisterProfileGraphClass(g_module);
  return 0;
}

LVEXPORT int MeasureTerminate(LVSITE *site, LVTOOLINSTANCE *tool) {
  MeasureData *d = DataOf(site, tool);
  if (!d) return 0;
  if (d->profileSamples) {
    GlobalFree(d->profileSamples);
    d->profileSamples = nullptr;
  }
  LVWriteProfileString(site, "Measure", "LogFileName", d->logFileName);
  LVWriteProfileInt(site, "Measure", "Type", d->measureType);
  LVWriteProfileInt(site, "Measure", "PhysicalUnits", d->physicalUnits);
  LVWriteProfileInt(site, "Measure", "UnitType", d->unitType);
  LVWriteProfileInt(site, "Measure", "Auto", d->autoMode);
  LVWriteProfileString(site, "Measure", "RealLength", FormatFixed4(d->realLength));
  LVWriteProfileString(site, "Measure", "RealRes", FormatFixed4(d->realRes));
  LVWriteProfileInt(site, "Measure", "SetResInImage", d->setResInImage);
  LVWriteProfileInt(site, "Measure", "UseRealRes", d->useRealRes);
  if (d->measurement) {
    Measurement *m = d->measurement;
    // Detached first, so that code reached from the destructor finds no measurement in the block
    // rather than one half destroyed.
    d->measurement = nullptr;
    delete m;
  }
  // Comes after the measurement is deleted, so the sources are still registered while its
  // destructor runs.
  if (--g_instances == 0) {
    LVUnregisterSBSource(site, g_promptSource);
    LVUnregisterSBSource(site, g_positionSource);
    g_promptSource = g_positionSource = 0;
  }
  UnregisterProfileGraphClass(g_module);
  return 0;
}

LVEXPORT int MeasureGetParameter(LVSITE *site, LVTOOLINSTANCE *tool, int id, int index, void *value) {
  if (id != -22) return LVDefGetParameter(site, tool, id, index, value);
  MeasureData *d = DataOf(site, tool);
  FRAGMENT *f = d && d->measurement ? d->measurement->GetFragment() : nullptr;
  int r = LVCopyParameter(site, value, &f, LVPT_FRAGMENT, 1);
  // The fragment is deleted once copied, so a type's GetFragment must hand out one that the caller
  // may destroy, not its own working fragment.
  DeleteFragment(f);
  return r;
}

LVEXPORT int MeasureSetParameter(LVSITE *site, LVTOOLINSTANCE *tool, int id, int index, void *value) {
  if (id != -22) return LVDefSetParameter(site, tool, id, index, value);
  MeasureData *d = DataOf(site, tool);
  // value points to a fragment pointer, not to the fragment itself. Without a measurement nothing
  // changes and the result is still 0.
  if (d && d->measurement && value) d->measurement->SetFragment(*static_cast<FRAGMENT **>(value));
  return 0;
}

LVEXPORT int MeasureHelp(LVSITE *site, int request, void *) {
  if (request == 0 || request == 2 || request == 4) return LVCallStandardHelp(site, g_module, 2000);
  return -1;
}

}  // extern "C"
