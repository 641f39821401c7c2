// The document's test side: an application host that records what the document sends, fake
// views and a fake redraw map, and small picture helpers.
#pragma once

#include <gtest/gtest.h>

#include <lvex40doc.h>

#include <map>
#include <string>
#include <vector>

// Lets document code run without windows by keeping what it sends, asks and reports in plain
// vectors and counters. A FakeDocHost installs itself when constructed and removes the installed
// host when destroyed, so two of them cannot be nested. Its records grow in call order until a
// test clears them. The fake view and redraw object do the same for invalidation and redraw calls,
// and the picture helpers give back objects with one reference that the caller must release.
struct SentMessage {
  HWND window;
  UINT msg;
  WPARAM wp;
  LPARAM lp;
  bool posted;
};

class FakeDocHost : public CDocHost {
 public:
  CLvex40Doc *active = nullptr;
  HWND activeWindow = reinterpret_cast<HWND>(0xA11);
  std::vector<SentMessage> sent;
  std::vector<int> preview;  // 0 off, 1 on, in order
  std::map<std::string, int> profile;
  std::vector<std::pair<int, std::string>> errors;
  std::vector<std::string> boxes;
  int boxAnswer = IDOK;
  int newImageAnswer = 1;
  int newImageCalls = 0;
  int paletteUpdates = 0;
  std::string saveAnswer;  // the path the save dialog chooses ("" cancels)
  std::string lastFilter, lastSaveName;

  FakeDocHost() { SetDocHost(this); }
  ~FakeDocHost() override {
    if (transfer) transfer->Release();
    SetDocHost(nullptr);
  }
  // The window is null exactly when no document is active, so a test switches both by setting one
  // field.
  HWND ActiveImageWindow() override { return active ? activeWindow : nullptr; }
  CLvex40Doc *ActiveDocument() override { return active; }
  LRESULT SendToWindow(HWND w, UINT msg, WPARAM wp, LPARAM lp) override {
    sent.push_back({w, msg, wp, lp, false});  // a work area sent is lent for the call only
    return 1;
  }
  void PostToWindow(HWND w, UINT msg, WPARAM wp, LPARAM lp) override { sent.push_back({w, msg, wp, lp, true}); }
  void EnablePreview(BOOL on) override { preview.push_back(on ? 1 : 0); }
  void UpdateLayerPalette(CLvex40Doc *) override { ++paletteUpdates; }
  int ProfileInt(const char *section, const char *key, int def) override {
    // Section and key are joined with a slash, so a test writes
    // profile["LoadOptions/IntersectLevel"]; a key that holds a slash itself needs nothing
    // special.
    auto it = profile.find(std::string(section) + "/" + key);
    return it == profile.end() ? def : it->second;
  }
  void ReportError(int code, int, const char *path) override { errors.push_back({code, path ? path : ""}); }
  int ShowMessageBox(const char *text, const char *, UINT) override {
    boxes.push_back(text);
    return boxAnswer;
  }
  // The values are filled in whatever newImageAnswer is. The resolution packs 72 into both halves
  // of the DWORD, 0x00480048.
  int NewImageDialog(int *w, int *h, DWORD *res, COLORREF *bg) override {
    ++newImageCalls;
    *w = 30, *h = 20, *res = 72 | (72u << 16), *bg = RGB(10, 20, 30);
    return newImageAnswer;
  }
  BOOL SaveDialog(CString &name, const CString &filter, const char *, DWORD) override {
    // Filter and proposed name are saved before the answer is checked, so a cancelled dialog
    // records them too, and before name is overwritten.
    lastFilter = static_cast<const char *>(filter);
    lastSaveName = static_cast<const char *>(name);
    if (saveAnswer.empty()) return FALSE;
    name = saveAnswer.c_str();
    return TRUE;
  }
  // Returns copies in call order, with sent and posted messages mixed; the posted field tells them
  // apart.
  std::vector<SentMessage> Of(UINT msg) const {
    std::vector<SentMessage> out;
    for (const SentMessage &m : sent)
      if (m.msg == msg) out.push_back(m);
    return out;
  }
};

class FakeImageView : public CDocImageView {
 public:
  explicit FakeImageView(uintptr_t id) : wnd(reinterpret_cast<HWND>(id)) {}
  HWND wnd;
  std::vector<RECT> invalidated;
  int resets = 0;
  HWND ImageWindow() const override { return wnd; }
  void InvalidateImage(const RECT &rc, BOOL) override { invalidated.push_back(rc); }
  void ResetImage() override { ++resets; }
};

struct RedrawLog {
  std::vector<RECT> queued;
  int stops = 0, restarts = 0, finishes = 0, closes = 0;
  SIZE size = {};
};

class FakeRedraw : public CDocRedraw {
 public:
  explicit FakeRedraw(RedrawLog *log) : m_log(log) {}
  void SetImageSize(int w, int h) override { m_log->size = SIZE{w, h}; }
  void QueueRect(const RECT &rc) override { m_log->queued.push_back(rc); }
  void StopWorker() override { ++m_log->stops; }
  void RestartWorker() override { ++m_log->restarts; }
  void FinishNow() override { ++m_log->finishes; }
  void Close() override { ++m_log->closes; }

 private:
  // Borrowed from the test: the log has to outlive this object, and it stays readable after the
  // document has dropped the redraw object.
  RedrawLog *m_log;
};

// A 24-bit work area filled with one colour (B, G, R bytes).
inline ZkWA2000::WA *SolidWA(int type, int w, int h, BYTE v0, BYTE v1 = 0, BYTE v2 = 0) {
  ZkWA2000::WA *wa = new ZkWA2000::WA(type, w, h, nullptr, true);
  auto acc = wa->GetAccess();
  // The type is a code and not a depth: type 16 takes 3 bytes a pixel, so a row 10 wide writes 30
  // bytes.
  int bpp = type == 16 ? 3 : type == 64 ? 6 : type == 32 ? 2 : 1;
  for (int y = 0; y < h; ++y) {
    BYTE *row = acc->GetWriteRow(y);
    // The three values repeat by byte, not by pixel. With one byte a pixel and the default v1 and
    // v2, columns 0, 3, 6 get v0 and the others 0; pass three equal values for an even fill, as
    // SolidLayer does.
    for (int x = 0; x < w * bpp; ++x) row[x] = x % 3 == 0 ? v0 : x % 3 == 1 ? v1 : v2;
  }
  return wa;
}

// A layer over a new solid work area at (x, y); one reference for the caller.
inline CLayer *SolidLayer(int type, int x, int y, int w, int h, BYTE v, const char *name = nullptr) {
  ZkWA2000::WA *wa = SolidWA(type, w, h, v, v, v);
  CLayer *l = new CLayer(wa, POINT{x, y}, FALSE, nullptr, 0);
  // Drops the creating reference, which leaves the picture to the layer.
  wa->Release();
  if (name) l->SetName(name);
  return l;
}

inline bool SameRect(const RECT &a, const RECT &b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
