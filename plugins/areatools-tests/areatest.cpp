// The area tools' test host.
#include "areatest.h"

#include <filesystem>

using ZkWA2000::WA;

namespace areatest {
namespace {

// Stands in for the message box: it records the text, with null stored as an empty string, and
// answers OK so the test runs on without waiting.
int RecordBox(HWND, LPCSTR text, LPCSTR caption, UINT, void *user) {
  static_cast<AreaHost *>(user)->boxes.push_back({text ? text : "", caption ? caption : ""});
  return IDOK;
}

}  // namespace

void AreaHost::SetUp() {
  dir = TestTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::vector<std::string> mods = Modules();
  host = new TestHost(dir + "/LVEXDB.DAT", mods);
  host->EnableViewServices();
  // A failed start leaves SetUp here, with s still null; TearDown runs all the same.
  ASSERT_TRUE(host->Start());
  s = &host->site;
  for (const std::string &m : mods)
    if (HMODULE h = LoadLibraryA(m.c_str())) held.push_back(h);
  oldBoxes = LvSetMessageBoxHandler(RecordBox, this);
  SetImage(8, 16, 12);
  // Comes last, so tests begin without traces or run counts from the setup.
  ClearTrace();
}

// The host stops before the image and the modules it uses are let go; the folder with its data
// file goes last.
void AreaHost::TearDown() {
  LvSetMessageBoxHandler(oldBoxes, nullptr);
  if (host) {
    host->Stop();
    delete host;
  }
  if (image) image->Release();
  for (HMODULE h : held) FreeLibrary(h);
  std::filesystem::remove_all(dir);
}

void AreaHost::SetImage(int type, int w, int h) {
  if (image) image->Release();
  image = NewWA(type, w, h, nullptr);
  if (type == 4) {
    PALETTEENTRY pal[256];
    for (int i = 0; i < 256; ++i) pal[i] = {BYTE(i), BYTE(255 - i), BYTE(i / 2), 0};
    image->SetPaletteEntries(0, 256, pal);
  }
  {
    // The inner block ends the pixel access before the host gets the image.
    WAPIX px(image, 1);
    const int n = w * (image->GetBPP() / 8);
    for (int y = 0; y < h; ++y) {
      BYTE *r = px.GetAccessToRow(y);
      // The pattern runs over bytes, not pixels: byte 10 of row 0 is 370 & 255 = 114.
      for (int x = 0; x < n; ++x) r[x] = BYTE((x * 37 + y * 11) & 0xFF);
    }
  }
  host->SetImage(image);
  host->doc.size = {w, h};
}

void *AreaHost::Proc(const char *module, const char *name) {
  HMODULE m = GetModuleHandleA(module);
  return m ? reinterpret_cast<void *>(GetProcAddress(m, name)) : nullptr;
}

std::string AreaHost::Trace() {
  auto f = reinterpret_cast<const char *(*)()>(Proc("lvtm_areafx.so", "AtTrace"));
  return f ? f() : "";
}
void AreaHost::ClearTrace() {
  if (auto f = reinterpret_cast<void (*)()>(Proc("lvtm_areafx.so", "AtClear"))) f();
}
int AreaHost::Runs() {
  auto f = reinterpret_cast<int (*)()>(Proc("lvtm_areafx.so", "AtRuns"));
  // -1 tells a missing module or export from zero runs.
  return f ? f() : -1;
}

std::vector<BYTE> AreaHost::Pixels(WA *wa) const {
  std::vector<BYTE> v;
  WAPIX px(wa, 0);
  const int n = wa->GetW() * (wa->GetBPP() / 8);
  for (int y = 0; y < wa->GetH(); ++y) {
    const BYTE *r = px.GetAccessToRow(y);
    // Rows are packed without padding: 16 x 12 in 8 bits gives 192 bytes.
    v.insert(v.end(), r, r + n);
  }
  return v;
}

// An early return leaves the later members null or empty, which the destructor allows for.
ToolWindow::ToolWindow(LVSITE *site, WORD effectId) : s(site) {
  area = LVCreateToolInstanceByIDNumber(s, effectId, nullptr);
  if (!area) return;
  LVGetParameter(s, area, -32, 0, &effect);
  LVTOOLWND *w = nullptr;
  LVGetParameter(s, area, LVSP_TOOLWND, 0, &w);
  if (!w) return;
  window = LVGetPaneDialogWindow(s, w);
  for (LVPANEGROUP *g = LVGetNextPane(s, w, nullptr); g; g = LVGetNextPane(s, w, g)) panes.push_back(g);
  LVReleaseToolWnd(w);
}

ToolWindow::~ToolWindow() {
  if (effect) LVDeleteTool(s, effect);
  if (area) {
    // The tuners are closed while their tool still exists.
    LVCloseAllToolTuners(s, area);
    LVDeleteTool(s, area);
  }
}

HWND ToolWindow::AreaItem(int id) const {
  for (LVPANEGROUP *g : panes)
    if (LVTUNERDATA *d = LVGetPaneData(s, g); d && d->tool == area)
      return GetDlgItem(window, id + LVGetPaneIDShift(s, g));
  return nullptr;
}

}  // namespace areatest
