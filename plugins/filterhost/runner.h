// The one object that loads a catalogued filter, fills its parameter block, calls it with
// the selectors in order, serves its rectangle requests and turns its results into outcomes.
#pragma once

#include <pifilter.h>
#include <windows.h>

#include <cstdint>
#include <stdexcept>

#include "catalogue.h"
#include "tiles.h"

namespace ZkWA2000 {
class WA;
}

namespace filterhost {

struct piInst_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct piInst_err_nomemory : piInst_error {
  piInst_err_nomemory() : piInst_error("out of memory") {}
};

// Called with (0, 0, 100) to open, (1, done, total) to report (non-zero: stop), (2, 100, 100)
// to close.
typedef int (*RunProgress)(int what, int done, int total);

struct Sources {
  const BITMAPINFOHEADER *background = nullptr;
  Box layer;  // document coordinates
  ZkWA2000::WA *image = nullptr;
  ZkWA2000::WA *transparency = nullptr;
  ImageTileStore *store = nullptr;
  Box maskRect;
  ZkWA2000::WA *mask = nullptr;
  bool inverted = false;
};

enum RunResult { kRunDone = 0, kRunStopped = 1, kRunFailed = 2, kRunNoModule = 3, kRunBadMode = 4,
                 kRunNoMemory = 5, kRunBadCase = 6 };

class PluginInstance {
 public:
  PluginInstance();
  ~PluginInstance();

  int SetConstantFields();
  bool BindSources(const Sources &s);
  void SetColours(COLORREF background, COLORREF foreground);
  int Run(HWND owner, int id, int dialogMode, int filterCase, RunProgress progress);
  int About(HWND owner, int id);

  // the catalogue the runner takes its filters from
  PluginCatalogue *catalogue = nullptr;

  // read after a run
  int dialogMode = 1;
  Box changed;
  int textId = 0;
  bool aborted = false;
  PIFilterRecord rec = {};

  // for the callback suites
  const Sources &Src() const { return src_; }
  int16_t AdvanceState();
  void Progress(int32_t done, int32_t total);
  int interpolation = 1;

 private:
  struct Request {
    PIRect rect = {};
    int lo = 0, hi = 0;
    int32_t rate = 0;
    bool valid = false;
  };
  struct Buffer {
    uint8_t *data = nullptr;
    size_t size = 0;
  };

  int SetUpRecord(int filterCase);
  int Call(int selector);
  int Outcome(int result);
  bool ServeInput();
  bool ServeOutput();
  bool ServeMask();
  bool WriteBack();
  bool Serve();
  bool Alloc(Buffer &b, size_t size, bool whollyWritten = false);
  void FreeBuffers();
  Box HostBox(const PIRect &r) const;
  void ShowErrorString();

  HMODULE module_ = nullptr;
  CatalogueEntry entry_;
  Sources src_;
  HWND owner_ = nullptr;
  PIAboutRecord about_ = {};
  PIPlatformData platform_ = {};
  PIFilterEntry entryProc_ = nullptr;
  RunProgress progress_ = nullptr;
  bool progressOpen_ = false;
  uint8_t errorString_[256] = {};
  Request in_, out_, mask_;
  Buffer inBuf_, outBuf_, maskBuf_;
  intptr_t parameters_ = 0, data_ = 0;
  PIBufferProcs bufferProcs_ = {};
  PIHandleProcs handleProcs_ = {};
  PIImageServicesProcs imageProcs_ = {};
  PIPropertyProcs propertyProcs_ = {};
  PIDescriptorParameters descriptor_ = {};
  uint16_t background_[3] = {}, foreground_[3] = {};
};

// The module's one runner (null outside its life).
extern PluginInstance *g_instance;

// The colour dialog's re-entry flag (set while it is open).
extern bool g_colourDialogOpen;

}  // namespace filterhost
