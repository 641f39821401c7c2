// libFuzzer target: the bar-state reader on any settings file, applied to a frame with a
// docking toolbar, a plain toolbar and a status bar.
#include <win/afxext.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Writes each input to a settings file, has one long-lived frame load its bar state from it, and
// lays the frame out again. The application object names the file, so its profile name is set
// before LoadBarState. The frame is built on first use and kept, so bar positions carry over from
// one input to the next.
CWinApp g_app("FuzzBars");

class CFuzzFrame : public CFrameWnd {
 public:
  CToolBar m_docking, m_plain;
  CStatusBar m_status;
  int OnCreate(LPCREATESTRUCT cs) {
    if (CFrameWnd::OnCreate(cs) == -1) return -1;
    static const UINT buttons[] = {ID_FILE_NEW, ID_FILE_OPEN, ID_SEPARATOR, ID_FILE_SAVE};
    static const UINT panes[] = {ID_SEPARATOR, ID_SEPARATOR};  // no strings needed
    if (!m_docking.Create(this) || !m_docking.SetButtons(buttons, 4)) return -1;
    if (!m_plain.Create(this, WS_CHILD | WS_VISIBLE | CBRS_LEFT, 0xE80A) || !m_plain.SetButtons(buttons, 4)) return -1;
    if (!m_status.Create(this) || !m_status.SetIndicators(panes, 2)) return -1;
    // Both the bar and the frame must allow docking before DockControlBar.
    m_docking.EnableDocking(CBRS_ALIGN_TOP | CBRS_ALIGN_LEFT);
    EnableDocking(CBRS_ALIGN_ANY);
    DockControlBar(&m_docking);
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CFuzzFrame, CFrameWnd)
  ON_WM_CREATE()
END_MESSAGE_MAP()

CFuzzFrame *frame() {
  static CFuzzFrame *f = [] {
    auto *w = new CFuzzFrame;
    if (!w->Create(nullptr, "Fuzz", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(10, 10, 500, 400))) std::abort();
    return w;
  }();
  return f;
}

std::string &path() {
  // The process id keeps parallel runs from overwriting each other's file.
  static std::string p = "/tmp/lvfuzzbars" + std::to_string(getpid()) + ".INI";
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FILE *f = std::fopen(path().c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  // Closing flushes the buffered bytes, so the reader sees the whole input.
  std::fclose(f);
  g_app.m_pszProfileName = path().c_str();
  CFuzzFrame *w = frame();
  w->LoadBarState("F");
  w->RecalcLayout();
  std::remove(path().c_str());
  return 0;
}
