// The library state, its application object and the exports the main program calls.
#include "printint.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace pk {

PrintApp &App() {
  static PrintApp app;
  return app;
}

LibraryState &State() {
  static LibraryState state;
  return state;
}

namespace {
// the library's application object exists from the load on, as the framework expects
struct MakeApp {
  MakeApp() { App(); }
} g_makeApp;
}  // namespace

void SetLibraryFolder() {
  char path[MAX_PATH] = "";
  GetModuleFileNameA(LvThisModule(), path, sizeof path);
  std::string p = path;
  size_t slash = p.find_last_of("/\\");
  LibraryState &s = State();
  s.folder = slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
  s.settingsPath = s.folder + "ZKPRINT40.DAT";
  s.separationPath = s.folder + "ZKPRINT40.INI";
}

CString LoadText(UINT id) {
  char buf[512] = "";
  LoadStringA(LvThisModule(), id, buf, sizeof buf);
  return buf;
}

namespace {

UINT JobThread(LPVOID param) {
  auto *pair = static_cast<std::pair<PrintJob *, PrintSettings *> *>(param);
  PrintJob *job = pair->first;
  PrintSettings *settings = pair->second;
  delete pair;
  {
    PrintEngine engine(job, settings);
    engine.RunPrintJob();
  }  // the engine frees the job, its copy and the settings
  State().runningJobs.fetch_sub(1);
  return 0;
}

UINT MarksThread(LPVOID param) {
  auto *pair = static_cast<std::pair<PrintJob *, PrintSettings *> *>(param);
  PrintJob *job = pair->first;
  PrintSettings *settings = pair->second;
  delete pair;
  {
    PrintEngine engine(job, settings);
    engine.RunMarksJob();
  }
  State().runningJobs.fetch_sub(1);
  return 0;
}

}  // namespace

CString AskPrintFile(const CString &title) {
  // the document's name with the extension of the file asked for, in the document's folder
  std::string t = (LPCSTR)title;
  size_t slash = t.find_last_of("/\\");
  std::string folder = slash == std::string::npos ? std::string() : t.substr(0, slash);
  std::string name = slash == std::string::npos ? t : t.substr(slash + 1);
  if (size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  if (name.empty()) name = "Untitled";
  name += ".pdf";
  char file[MAX_PATH] = "";
  std::snprintf(file, sizeof file, "%s", name.c_str());
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = AfxGetMainWnd() ? AfxGetMainWnd()->GetSafeHwnd() : GetActiveWindow();
  ofn.lpstrFilter = "PDF Files (*.pdf)\0*.pdf\0\0";
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  ofn.lpstrTitle = "Print to File";
  ofn.lpstrDefExt = "pdf";
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_EXPLORER | OFN_PATHMUSTEXIST;
  if (!GetSaveFileNameA(&ofn)) return CString();
  return CString(file);
}

void StartJob(PrintJob *job, PrintSettings *settings, bool marks) {
  // the job's printer is its own copy, taken here on the user-interface thread, with the
  // settings' copies and collation written into that copy
  job->TakePrinter();
  // the marks sheet always goes to the printer; a picture when no file output was chosen
  if ((marks || settings->outputTarget == 0) && strcasecmp(job->Port(), "FILE:") == 0) {
    job->outputFile = AskPrintFile(settings->title);
    if (job->outputFile.IsEmpty()) {
      delete job;
      delete settings;
      return;
    }
  }
  if (job->devMode) {
    if (auto *dm = static_cast<DEVMODEA *>(GlobalLock(job->devMode))) {
      dm->dmCopies = short(std::clamp(settings->copies, 1, 100));
      dm->dmCollate = settings->collate ? 1 : 0;
      dm->dmFields |= DM_COPIES | DM_COLLATE;
      GlobalUnlock(job->devMode);
    }
  }
  State().runningJobs.fetch_add(1);
  auto *param = new std::pair<PrintJob *, PrintSettings *>(job, settings);
  if (!AfxBeginThread(marks ? MarksThread : JobThread, param, THREAD_PRIORITY_BELOW_NORMAL)) {
    delete param;
    delete job;
    delete settings;
    State().runningJobs.fetch_sub(1);
  }
}

// A record that knows no paper yet (a first start, or a settings file that could not be
// stored) takes the printer's physical page and margins of 25 mm.
void CompletePaper(PrintSettings *s) {
  if (s->paperWidth == 0 && s->paperHeight == 0 && IsRectEmpty(&s->margins)) {
    CDC dc;
    if (App().CreatePrinterDC(dc)) {
      int w = dc.GetDeviceCaps(PHYSICALWIDTH), h = dc.GetDeviceCaps(PHYSICALHEIGHT);
      int dx = dc.GetDeviceCaps(LOGPIXELSX), dy = dc.GetDeviceCaps(LOGPIXELSY);
      // device to HIMETRIC: the product first, rounded to the nearest
      if (dx > 0 && dy > 0) {
        s->paperWidth = int(((int64_t)w * 2540 + dx / 2) / dx);
        s->paperHeight = int(((int64_t)h * 2540 + dy / 2) / dy);
      }
      ::DeleteDC(dc.Detach());
    } else {
      // no printer: an A4 sheet, so that the dialogs have a page to lay out
      s->paperWidth = 21000;
      s->paperHeight = 29700;
    }
    s->margins = RECT{2500, 2500, 2500, 2500};
  }
}

}  // namespace pk

using namespace pk;

extern "C" {

void initPrinting(void) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  SetLibraryFolder();
  auto *s = new PrintSettings;
  s->LoadSettings();
  PRINTDLGA pd{};
  App().GetPrinterDeviceDefaults(&pd);
  CompletePaper(s);
  // the printer prints on the page the dialogs lay the picture out on: the one stored (the
  // printer's own defaults know nothing of an earlier run's page setup)
  PaperToPrinter(s);
  s->SaveSettings();
  delete s;
}

void endPrinting(void) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  State().stopRequested = true;
  while (State().runningJobs.load() != 0) Sleep(100);
  delete State().current;
  State().current = nullptr;
}

void quickPrint(CAbstractWriteWA *source) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (!source) return;
  auto *s = new PrintSettings;
  s->LoadSettings();
  CompletePaper(s);
  if (s->pictureWidth < 1 || s->pictureHeight < 1) {
    // nothing placed yet: the page frame
    s->pictureWidth = std::max(1, s->paperWidth - s->margins.left - s->margins.right);
    s->pictureHeight = std::max(1, s->paperHeight - s->margins.top - s->margins.bottom);
  }
  StartJob(new PrintJob(source), s, false);
}

}  // extern "C"
