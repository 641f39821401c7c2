// Fuzz target of a layered file opened by the document as the user opens one: the input is
// the file, opened by CLvex40Doc::OnOpenDocument under the ".PSD" and then the ".LVD" name
// (the layered reader, the text layers' tables and their rendering, the layers attached),
// then composed (the merged picture on white and with its transparency) as the views and the
// saves compose it. The document host answers every question with Cancel and shows nothing.
//
// With LV_FUZZ_WRITE_SEEDS=FOLDER set the program instead writes seed files of its own into
// the folder (documents with text layers, saved by the document's writer) and ends.
#include <lvex40doc.h>
#include <layermgr.h>
#include <textlayer.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class QuietHost : public CDocHost {
 public:
  QuietHost() { SetDocHost(this); }
  LRESULT SendToWindow(HWND, UINT, WPARAM, LPARAM) override { return 0; }
  void PostToWindow(HWND, UINT, WPARAM, LPARAM) override {}
  void EnablePreview(BOOL) override {}
  void UpdateGlobalSelection() override {}
  int ProfileInt(const char *, const char *, int def) override { return def; }
  void ReportError(int, int, const char *) override {}
  int ShowMessageBox(const char *, const char *, UINT) override { return IDCANCEL; }
  int NewImageDialog(int *, int *, DWORD *, COLORREF *) override { return 0; }
  void CompositionDone(CLvex40Doc *) override {}
  void RecordError(int, const char *, int, const char *) override {}
  void ShowErrorState() override {}
};

QuietHost &Host() {
  static QuietHost host;
  return host;
}

void Open(const std::string &path) {
  CLvex40Doc *d = new CLvex40Doc;
  d->m_bAutoDelete = FALSE;
  try {
    if (d->OnOpenDocument(path.c_str())) {
      if (ZkWA2000::WA *merged = d->GetMergedWAEx(FALSE)) merged->Release();
      if (ZkWA2000::WA *merged = d->GetMergedWAEx(TRUE)) merged->Release();
    }
  } catch (CException *e) {
    e->Delete();
  }
  delete d;
}

// A text layer of the characters over the document's active layer.
void AddText(CLvex40Doc *d, const char *text, const char *face, int size, bool bold, bool italic, int angle,
             COLORREF colour, int x, int y) {
  CLayerText *l = new CLayerText(d->Layers()->PixelType());
  std::vector<CCharFormat> chars;
  for (const char *p = text; *p; ++p) {
    CCharFormat c;
    c.ch = BYTE(*p == '\n' ? '\r' : *p);
    c.face = face;
    c.size = size;
    c.bold = bold;
    c.italic = italic;
    c.underline = *p == 'u';
    chars.push_back(c);
  }
  l->SetText(chars);
  l->SetTextFrame(0, colour, 1, 0, angle, 0, 1);
  l->Render(1);
  l->Offset(x, y);
  d->InsertLayer(d->GetActiveLayer(), l, FALSE, FALSE, FALSE);
  l->Release();
}

void WriteSeeds(const std::string &dir) {
  struct Seed {
    const char *name;
    int type, w, h;
    bool second;
  } seeds[] = {{"text.psd", 8 * 3, 24, 12, false}, {"text_two.lvd", 8 * 3, 30, 16, true},
               {"text_grey.psd", 8, 16, 10, false}};
  for (const Seed &s : seeds) {
    CLvex40Doc *d = new CLvex40Doc;
    d->m_bAutoDelete = FALSE;
    if (d->OnCreateImage(2, s.w, s.h, 72 | (72 << 16), RGB(250, 240, 200))) {
      AddText(d, "Ab\nu", "DejaVu Sans", 80, true, false, 0, RGB(200, 10, 10), 2, 1);
      if (s.second) AddText(d, "xy", "DejaVu Serif", 60, false, true, 90, RGB(0, 0, 255), 12, 3);
      d->SaveToFile((dir + "/" + s.name).c_str(), FALSE);
    }
    delete d;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  Host();
  if (const char *dir = std::getenv("LV_FUZZ_WRITE_SEEDS")) {
    WriteSeeds(dir);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Host();
  static const std::string base = "/dev/shm/lvfuzz_doc_" + std::to_string(getpid());
  for (const char *ext : {".psd", ".lvd"}) {
    const std::string path = base + ext;
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    Open(path);
    std::remove(path.c_str());
  }
  return 0;
}
