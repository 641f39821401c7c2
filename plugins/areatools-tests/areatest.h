// What the area tools' tests share: a test host over the area tools, the test effects and
// the insert tool's stand-in, a view services host, recorded message boxes, and the test
// effects' traces.
#pragma once

#include <gtest/gtest.h>
#include <hostapi.h>

#include <string>
#include <vector>

#include "testhost.h"

namespace areatest {

struct Box {
  std::string text, caption;
};

struct AreaHost : ::testing::Test {
  std::string dir;
  TestHost *host = nullptr;
  LVSITE *s = nullptr;
  ZkWA2000::WA *image = nullptr;
  std::vector<Box> boxes;
  LVMSGBOXHANDLER oldBoxes = nullptr;
  std::vector<HMODULE> held;  // the modules stay loaded while the test reads their globals

  // modules beside the program to load besides areakit (test modules by default)
  virtual std::vector<std::string> Modules() const {
    return {"areakit.so", "testmodules/lvtm_areafx.so", "testmodules/lvtm_insertstub.so"};
  }
  void SetUp() override;
  void TearDown() override;
  // the document's image: w x h of `type` with a fixed pattern (a reference kept here)
  void SetImage(int type, int w, int h);
  LVTOOLINSTANCE *Create(const char *name) { return LVCreateToolByIDNumber(s, LVGetRegToolIDNumber(s, name)); }
  WORD Id(const char *name) { return LVGetRegToolIDNumber(s, name); }
  // exports of a loaded module
  void *Proc(const char *module, const char *name);
  std::string Trace();
  void ClearTrace();
  int Runs();
  std::vector<BYTE> Pixels(ZkWA2000::WA *wa) const;
};

// A tool window made by the host for an effect: the area tool, the effect, the window and
// the pane groups in order.
struct ToolWindow {
  LVSITE *s = nullptr;
  LVTOOLINSTANCE *area = nullptr, *effect = nullptr;
  HWND window = nullptr;
  std::vector<LVPANEGROUP *> panes;
  ToolWindow(LVSITE *site, WORD effectId);
  ~ToolWindow();
  // the control of the area tool's main pane
  HWND AreaItem(int id) const;
};

}  // namespace areatest
