// imgio: finds the converters (modules in the program folder and the built-in ones),
// picks one for a file, and drives the reading and writing sequences of the converter
// interface between the converter's rows and the caller's sink or source.
#include "imgio.h"

#include <convdrive.h>
#include <convio.h>
#include <convsettings.h>
#include <convuser.h>
#include <win/commdlg.h>
#include <win/replacefile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "builtin.h"
#include "pixconv.h"
#include "registry.h"

namespace imgio {
namespace {

// The settings file whose sections hold the converters' options (program folder).
const char kSettingsFile[] = "imgio.ini";

constexpr size_t kConverterCount = std::size(kRegistry);

struct Converter {
  enum State { kUntried, kReady, kAbsent };
  State state = kUntried;
  std::string module;     // file name, or empty for a built-in converter
  HMODULE handle = nullptr;
  convdrive::Functions f;
  ConvDllInfo info{};
  bool Reads() const { return state == kReady && (info.capabilities & CONV_CAN_READ) && f.CanRead(); }
  bool Writes() const { return state == kReady && (info.capabilities & CONV_CAN_WRITE) && f.CanWrite(); }
};

std::mutex g_lock;                 // one conversion at a time: modules keep per-call globals
// The converter list's loading and states, apart from conversions: the format lists (which
// ask only what a loaded converter announces) do not wait for a conversion running on
// another thread. Taken after g_lock where both are.
std::mutex g_listLock;

// The converters, one place each in the order of kRegistry (modules from the program folder,
// then the built-in ones). A converter is loaded only when a search asks it, and a search
// asks only those whose entry may answer yes: a conversion maps the modules it needs and no
// other. A module that is not there (or is no converter) is passed over.
struct ConverterList {
  Converter items[kConverterCount];
};
ConverterList* g_converters = nullptr;

ConverterList& List() {
  if (!g_converters) g_converters = new ConverterList;
  return *g_converters;
}

// Loads the converter in place i (the built-in ones all at once, from their own module,
// which stays for the process).
void Load(ConverterList& list, size_t i) {
  const Registration& r = kRegistry[i];
  if (r.builtinIndex >= 0) {
    HMODULE h = LoadLibraryA(kBuiltinModule);
    auto entry = h ? LvProc<PFN_ImgioBuiltinConverter>(GetProcAddress(h, kBuiltinEntry)) : nullptr;
    for (size_t k = 0; k < kConverterCount; ++k) {
      if (kRegistry[k].builtinIndex < 0) continue;
      Converter& c = list.items[k];
      c.state = entry && entry(kRegistry[k].builtinIndex, &c.f, &c.info) ? Converter::kReady : Converter::kAbsent;
    }
    return;
  }
  Converter& c = list.items[i];
  c.state = Converter::kAbsent;
  HMODULE h = LoadLibraryA(r.module);
  if (!h) return;
  convdrive::Resolve(c.f, [h](const char* n) { return reinterpret_cast<void*>(GetProcAddress(h, n)); });
  if (!c.f.ConvGetDllInfo) {
    c.f = convdrive::Functions();
    FreeLibrary(h);
    return;
  }
  c.module = r.module;
  c.handle = h;
  c.f.ConvGetDllInfo(&c.info, 0);
  // a module exports only what its flags announce: use nothing else
  if (!(c.info.capabilities & CONV_HAS_CHECKFILE)) c.f.RDCheckFile = nullptr;
  c.state = Converter::kReady;
}

// The first converter, in order, that want accepts, asking only those that may (what
// may says of a converter's entry) and loading them as they are asked.
template <class May, class Want>
const Converter* FirstConverter(May may, Want want) {
  std::lock_guard<std::mutex> guard(g_listLock);
  ConverterList& list = List();
  for (size_t i = 0; i < kConverterCount; ++i) {
    Converter& c = list.items[i];
    if (c.state == Converter::kUntried) {
      if (!may(kRegistry[i])) continue;
      Load(list, i);
    }
    if (c.state == Converter::kReady && want(c)) return &c;
  }
  return nullptr;
}

// Every converter, all loaded (those that are not there read and write nothing).
Converter* Converters() {
  std::lock_guard<std::mutex> guard(g_listLock);
  ConverterList& list = List();
  for (size_t i = 0; i < kConverterCount; ++i)
    if (list.items[i].state == Converter::kUntried) Load(list, i);
  return list.items;
}

// True when the file name matches one of the patterns ("*.BMP;*.DIB"), without regard to case.
bool MatchesPattern(const char* path, const char* patterns) {
  const char* dot = strrchr(path, '.');
  const char* slash = strrchr(path, '/');
  if (!dot || (slash && dot < slash)) return false;
  std::string list(patterns);
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string p = list.substr(start, end - start);
    size_t star = p.find("*.");
    if (star != std::string::npos && strcasecmp(p.c_str() + star + 1, dot) == 0) return true;
    start = end + 1;
  }
  return false;
}

// The first bytes of a file (up to 12), which the searches for its reader look at; the file
// is left at its start.
struct Head {
  BYTE bytes[12] = {};
  size_t size = 0;
};

Head ReadHead(INT file) {
  Head h;
  if (convio::Seek(file, 0, 0) != 0) return h;
  long n = convio::Read(file, h.bytes, sizeof h.bytes);
  h.size = n > 0 ? size_t(n) : 0;
  convio::Seek(file, 0, 0);
  return h;
}

// The file name a format's first bytes stand for, for converters without a check of their
// own: JPEG 2000 files (JP2 signature box) and raw codestreams (SOC, SIZ), whatever the
// file is called. Empty when the bytes tell nothing.
const char* SignatureName(const Head& h) {
  static const BYTE kJp2[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
  static const BYTE kCodestream[4] = {0xFF, 0x4F, 0xFF, 0x51};
  if (h.size == sizeof kJp2 && memcmp(h.bytes, kJp2, sizeof kJp2) == 0) return "file.jp2";
  if (h.size >= sizeof kCodestream && memcmp(h.bytes, kCodestream, sizeof kCodestream) == 0) return "file.jpc";
  return "";
}

// The reader of an open file: a signature test first, then the file name's extension. Only
// converters whose test may accept the file's first bytes, or whose patterns may match the
// name, are asked (and loaded).
const Converter* FindReader(INT file, const char* path) {
  const Head head = ReadHead(file);
  if (const Converter* c = FirstConverter(
          [&head](const Registration& r) { return r.MayAccept(head.bytes, head.size); },
          [file](const Converter& c) { return c.Reads() && c.f.RDCheckFile && c.f.RDCheckFile(file, 0); }))
    return c;
  auto byName = [](const char* name) {
    return FirstConverter([name](const Registration& r) { return r.Reads() && MatchesPattern(name, r.filePattern); },
                          [name](const Converter& c) {
                            return c.Reads() && !c.f.RDCheckFile && MatchesPattern(name, c.info.filePattern);
                          });
  };
  if (const char* name = SignatureName(head); *name)
    if (const Converter* c = byName(name)) return c;
  return byName(path);
}

struct ProgressScope {
  CProgress* p;
  bool begun = false;
  // later: the progress begins with Begin (a save's, once the options dialog has gone)
  explicit ProgressScope(CProgress* progress, bool later = false) : p(progress) {
    if (!later) Begin();
  }
  ~ProgressScope() { End(); }
  void Begin() {
    if (p && !begun) p->Begin();
    begun = true;
  }
  void End() {
    if (p && begun) p->End();
    p = nullptr;
  }
  bool Step(int done, int total) const { return !p || p->Step(done, total) != 0; }
};

int ReadFile(CAbstractReadWA* sink, char* path, int selector, CProgress* progress) {
  SetLastError(0);
  if (!sink || !path) return 0;
  std::lock_guard<std::mutex> guard(g_lock);
  INT file = convio::OpenRead(path);
  if (file < 0) return 0;
  const Converter* c = FindReader(file, path);
  if (!c || convio::Seek(file, 0, 0) != 0) {
    convio::Close(file);
    return 0;
  }
  ProgressScope scope(progress);
  BYTE palette[768] = {};
  ConvImageRecord rec{};
  rec.settingsPath = const_cast<char*>(kSettingsFile);
  rec.file = file;
  rec.imageIndex = selector;
  rec.palette = palette;
  ReadPlan plan;
  std::vector<BYTE> waRow, alphaRow;
  bool sinkFailed = false;
  bool direct = false;  // the converter's rows are work-area rows: handed on as they are
  auto afterHeader = [&] {
    if (!PlanRead(rec, palette, plan)) return false;
    int64_t stride = WaStride(plan.type, rec.width);
    direct = ReadRowCopyBytes(rec, plan) == stride && convdrive::BandRowBytes(rec) >= stride;
    int64_t alphaStride = Wa16(plan.type) ? int64_t(rec.width) * 2 : rec.width;
    try {
      waRow.assign(size_t(stride), 0);
      if (plan.alpha) alphaRow.assign(size_t(alphaStride), 0);
    } catch (...) {
      return false;
    }
    int dpiX = 300, dpiY = 300;
    if (rec.resolutionUnit == CONV_RES_INCH && rec.xResolution > 0 && rec.yResolution > 0) {
      dpiX = rec.xResolution;
      dpiY = rec.yResolution;
    } else if (rec.resolutionUnit == CONV_RES_CM && rec.xResolution > 0 && rec.yResolution > 0) {
      dpiX = int((int64_t(rec.xResolution) * 254 + 50) / 100);
      dpiY = int((int64_t(rec.yResolution) * 254 + 50) / 100);
    }
    if (sink->BeginRead(1) || sink->BeginImage(selector == CONV_FIRST_IMAGE ? 0 : selector, 0) ||
        sink->SetSize(0, 0, rec.width, rec.height) || sink->SetType(0, 0, plan.type) ||
        (plan.paletteCount && sink->SetPalette(0, 0, plan.palette, plan.paletteCount)) ||
        sink->SetResolution(0, 0, dpiX, dpiY)) {
      sinkFailed = true;
      return false;
    }
    return true;
  };
  // The converter hands rows top first; work-area rows count from the bottom.
  auto rowSink = [&](int row, const BYTE* data) {
    if (!direct) ConvertReadRow(rec, plan, data, waRow.data(), plan.alpha ? alphaRow.data() : nullptr);
    const int waIndex = rec.height - 1 - row;
    if (sink->PutRow(0, 0, waIndex, direct ? data : waRow.data()) ||
        (plan.alpha && sink->PutAlphaRow(0, 0, waIndex, alphaRow.data()))) {
      sinkFailed = true;
      return false;
    }
    return true;
  };
  bool stopped = false;
  auto step = [&](int done, int total) {
    if (!scope.Step(done, total)) stopped = true;
    return !stopped;
  };
  ConvResult r = convdrive::Read(c->f, rec, afterHeader, rowSink, step);
  convio::Close(file);
  if (r == CONV_OK) sink->EndImage(0, 0, 0, 0, 0);
  if (stopped) SetLastError(ERROR_CANCELLED);  // the caller tells a cancel from a failure by it
  return r == CONV_OK && !sinkFailed;
}

// The options of the last save that went through with a writer's dialog, one section
// buffer a settings section for the session (writers that share a section share it). The
// next save of the section's writers starts from it; its keys are also written to the
// settings file, so that the next session starts from them too. Guarded by g_lock.
struct KeptOptions {
  std::string section;
  ConvSectionBuffer buffer = nullptr;
};
std::vector<KeptOptions>* g_keptOptions = nullptr;

KeptOptions* FindKept(const char* section) {
  if (!section || !g_keptOptions) return nullptr;
  for (KeptOptions& k : *g_keptOptions)
    if (k.section == section) return &k;
  return nullptr;
}

// A copy of the section's kept buffer for one save (null when nothing is kept or memory
// runs out: the converter then reads the settings file): a save that fails or is cancelled
// leaves the kept one as it was.
ConvSectionBuffer KeptCopy(const char* section) {
  const KeptOptions* k = FindKept(section);
  if (!k || !k->buffer) return nullptr;
  const size_t size = convsettings::SectionSize(k->buffer);
  char* copy = static_cast<char*>(malloc(size));
  if (copy) memcpy(copy, k->buffer, size);
  return copy;
}

// Writes the buffer's entries into the section of the settings file, each key only when the
// file holds another value: a save with unchanged options does not rewrite the file.
void WriteKeptOptions(const char* section, const char* buffer) {
  for (const char* e = buffer; e && *e; e += strlen(e) + 1) {
    const char* eq = strchr(e, '=');
    if (!eq) continue;
    const char* k = e;
    while (convsettings::IsBlank(*k)) ++k;
    const char* kend = eq;
    while (kend > k && convsettings::IsBlank(kend[-1])) --kend;
    if (kend == k) continue;
    const std::string key(k, kend);
    const char* value = eq + 1;
    while (convsettings::IsBlank(*value)) ++value;
    // a value of the file's can never be this (a line break ends it): a missing key differs
    char now[256];
    GetPrivateProfileStringA(section, key.c_str(), "\n", now, sizeof now, kSettingsFile);
    if (strcmp(now, value) != 0) WritePrivateProfileStringA(section, key.c_str(), value, kSettingsFile);
  }
}

// The buffer of a save that went through becomes the section's kept one (which it takes).
void KeepOptions(const char* section, ConvSectionBuffer buffer) {
  if (!section || !buffer) {
    free(buffer);
    return;
  }
  KeptOptions* k = FindKept(section);
  if (!k) {
    if (!g_keptOptions) g_keptOptions = new std::vector<KeptOptions>;
    g_keptOptions->push_back({section, nullptr});
    k = &g_keptOptions->back();
  }
  free(k->buffer);
  k->buffer = buffer;
  WriteKeptOptions(section, buffer);
}

// After the converter's set-up has written new options to the settings file, the next save
// reads them there.
void ForgetOptions(const char* section) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (KeptOptions* k = FindKept(section)) {
    free(k->buffer);
    k->buffer = nullptr;
  }
}

const char* SettingsSection(const Converter* c) {
  return kRegistry[size_t(c - List().items)].settingsSection;
}

const Converter* FindWriter(const char* path, int format) {
  return FirstConverter(
      [path, format](const Registration& r) {
        return r.Writes() && (format ? r.formatId == format : MatchesPattern(path, r.filePattern));
      },
      [path, format](const Converter& c) {
        return c.Writes() && (format ? c.info.formatId == format : MatchesPattern(path, c.info.filePattern));
      });
}

int WriteFile(CAbstractWriteWA* source, HWND owner, char* path, int* format, CProgress* progress, int interactive) {
  SetLastError(ERROR_NOT_SUPPORTED);  // what a refusal before the file is made answers
  if (!source || !path) return 0;
  std::lock_guard<std::mutex> guard(g_lock);
  const Converter* c = FindWriter(path, format ? *format : 0);
  if (!c) return 0;
  int count = 1, flag = 0;
  if (source->GetImageCount(&count) || count < 1 || source->SelectImage(0, &flag)) return 0;
  int width = 0, height = 0, type = 0;
  if (source->GetSize(0, 0, &width, &height) || source->GetType(0, 0, &type)) return 0;
  if (width <= 0 || height <= 0 || WaBits(type) == 0) return 0;
  PALETTEENTRY waPalette[256] = {};
  if ((type == 1 || type == 2 || type == 4) && source->GetPalette(0, 0, waPalette)) return 0;
  int dpiX = 0, dpiY = 0;
  if (source->GetResolution(0, 0, &dpiX, &dpiY)) dpiX = dpiY = 0;
  const bool alpha = source->HasAlpha(0, 0) == 1;
  std::vector<WriteLayout> layouts = WriteLayouts(type, alpha, c->info.formatMask);
  if (layouts.empty()) return 0;
  const WriteLayout layout = layouts.front();
  const bool wantAlpha = alpha && (layout.colorType == CONV_GREY_ALPHA || layout.colorType == CONV_RGB_ALPHA);

  std::vector<BYTE> waRow, alphaRow;
  try {
    waRow.assign(size_t(WaStride(type, width)), 0);
    if (wantAlpha) alphaRow.assign(size_t(width) * (Wa16(type) ? 2 : 1), 0);
  } catch (...) {
    return 0;
  }
  // The image goes to a new file beside the target, which it replaces only when whole:
  // a cancelled dialog or a failed write leaves the target as it was.
  LvReplaceFile out;
  if (!out.Begin(path)) return 0;
  INT file = convio::Create(out.TempPath());
  if (file < 0) return 0;
  // the progress window shows once the converter's options dialog has gone: opened
  // before it, it covered the dialog
  ProgressScope scope(progress, true);
  BYTE palette[768];
  FillWritePalette(type, waPalette, layout, palette);
  ConvImageRecord rec{};
  rec.settingsPath = const_cast<char*>(kSettingsFile);
  rec.file = file;
  rec.ownerWindow = owner;
  rec.width = width;
  rec.height = height;
  rec.colorType = layout.colorType;
  rec.bitsPerPixel = layout.bits;
  rec.palette = palette;
  if (dpiX > 0 && dpiY > 0) {
    rec.resolutionUnit = CONV_RES_INCH;
    rec.xResolution = dpiX;
    rec.yResolution = dpiY;
    // converters that only know per-centimetre values (BMP) get those
    if (c->info.formatId == CONV_ID_BMP) {
      rec.resolutionUnit = CONV_RES_CM;
      rec.xResolution = (dpiX * 100 + 127) / 254;
      rec.yResolution = (dpiY * 100 + 127) / 254;
    }
  }
  const char* settingsSection = SettingsSection(c);
  ConvSectionBuffer section = KeptCopy(settingsSection);
  // Work-area rows that are already the converter's rows are asked for straight into the
  // band (whole rows only: a work-area row's padding never reaches the converter).
  bool direct = false;
  // Converted rows that fill the converter's row whole need no clearing of the band first.
  bool wholeRows = false;
  auto afterSetup = [&] {
    scope.Begin();
    const int64_t stride = WaStride(type, width);
    direct = WriteRowCopyBytes(type, rec) == stride && convdrive::BandRowBytes(rec) >= stride;
    wholeRows = !direct && !wantAlpha && WriteRowFillBytes(type, rec) == convdrive::BandRowBytes(rec);
    return true;
  };
  // The converter asks for rows top first; work-area rows count from the bottom.
  auto rowSource = [&](int row, BYTE* dst) {
    const int waIndex = height - 1 - row;
    if (direct) return source->GetRow(0, 0, waIndex, dst) == 0;
    if (source->GetRow(0, 0, waIndex, waRow.data())) return false;
    if (wantAlpha && source->GetAlphaRow(0, 0, waIndex, alphaRow.data())) return false;
    ConvertWriteRow(type, waPalette, rec, waRow.data(), wantAlpha ? alphaRow.data() : nullptr, dst);
    return true;
  };
  bool stopped = false;
  auto step = [&](int done, int total) {
    if (!scope.Step(done, total)) stopped = true;
    return !stopped;
  };
  SetLastError(0);
  ConvResult r = convdrive::Write(c->f, rec, &section, interactive ? 1 : 0, afterSetup, rowSource, step, &wholeRows);
  DWORD err = GetLastError();
  const bool closed = convio::Close(file);
  if (r == CONV_OK && closed && out.Commit()) {
    if (format) *format = c->info.formatId;
    // the options chosen in the dialog are the defaults of the next save
    if (interactive) KeepOptions(settingsSection, section);
    else free(section);
    return 1;
  }
  if (r == CONV_OK && closed) err = GetLastError();  // the commit's
  else if (r == CONV_CANCELLED || stopped) err = ERROR_CANCELLED;
  else if (err == 0) err = ERROR_WRITE_FAULT;
  free(section);  // what the converter chose for a save that did not go through is not kept
  out.Abort();
  scope.End();
  SetLastError(err);  // the caller tells a cancel from a failure by it
  return 0;
}

// Writes "text\0pattern\0" entries; returns the size of all.
// Only the list's lock: a loaded converter's announcement never changes.
int FillFormats(char* buffer, int size, bool (*want)(const Converter&, int), int arg) {
  std::string all;
  const Converter* converters = Converters();
  for (size_t i = 0; i < kConverterCount; ++i) {
    const Converter& c = converters[i];
    if (!want(c, arg)) continue;
    all.append(c.info.fileTypeText);
    all.push_back('\0');
    all.append(c.info.filePattern);
    all.push_back('\0');
  }
  if (buffer && size > 0) {
    size_t n = std::min(all.size(), size_t(size));
    memcpy(buffer, all.data(), n);
    if (n < all.size()) buffer[size - 1] = 0;
  }
  return int(all.size());
}

}  // namespace
}  // namespace imgio

using namespace imgio;

LVAPI_C int ImExp_ReadFile(CAbstractReadWA* sink, HWND, char* path, int selector, CProgress* progress, char**, int) {
  return ReadFile(sink, path, selector, progress);
}

namespace imgio {
namespace {

// Dialogs of imgio.rc.
enum {
  IDD_CONVERTERS = 2,
  IDC_CONV_LIST = 1101, IDC_CONV_SETUP = 1102, IDC_CONV_ABOUT = 1103,
};

// The window layer, bound when a dialog or a window is first asked for: a conversion
// alone never maps it (nor the drawing layer and the font libraries it brings).
using convuser::User;

// The common dialogs, bound the same way when a file is first to be chosen.
struct CommonDialogs {
  bool bound = false;
  decltype(&::GetOpenFileNameA) GetOpenFileNameA = nullptr;
};

const CommonDialogs& Dialogs() {
  static const CommonDialogs api = [] {
    CommonDialogs a;
    HMODULE m = User().bound ? LoadLibraryA("comdlg32") : nullptr;
    a.bound = convuser::detail::Bind(m, a.GetOpenFileNameA, "GetOpenFileNameA");
    return a;
  }();
  return api;
}

// The converter set-up dialog: the converters with options or an about box; Setup and
// About call the selected one's (options go to the library's settings file).
const Converter* SelectedConverter(HWND dlg) {
  LRESULT i = User().SendDlgItemMessageA(dlg, IDC_CONV_LIST, LB_GETCURSEL, 0, 0);
  if (i < 0) return nullptr;
  LRESULT k = User().SendDlgItemMessageA(dlg, IDC_CONV_LIST, LB_GETITEMDATA, WPARAM(i), 0);
  return k >= 0 && size_t(k) < kConverterCount ? &g_converters->items[size_t(k)] : nullptr;
}

bool HasSetup(const Converter& c) {
  return c.state == Converter::kReady && (c.info.capabilities & CONV_HAS_SETUP) && c.f.ConvSetup;
}
bool HasAbout(const Converter& c) {
  return c.state == Converter::kReady && (c.info.capabilities & CONV_HAS_ABOUT) && c.f.ConvAbout;
}

void UpdateConverterButtons(HWND dlg) {
  const Converter* c = SelectedConverter(dlg);
  User().EnableWindow(User().GetDlgItem(dlg, IDC_CONV_SETUP), c && HasSetup(*c));
  User().EnableWindow(User().GetDlgItem(dlg, IDC_CONV_ABOUT), c && HasAbout(*c));
}

INT_PTR CALLBACK ConvertersDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG: {
      const Converter* list = g_converters->items;
      for (size_t k = 0; k < kConverterCount; ++k) {
        if (!HasSetup(list[k]) && !HasAbout(list[k])) continue;
        LRESULT i = User().SendDlgItemMessageA(dlg, IDC_CONV_LIST, LB_ADDSTRING, 0, LPARAM(list[k].info.name));
        if (i >= 0) User().SendDlgItemMessageA(dlg, IDC_CONV_LIST, LB_SETITEMDATA, WPARAM(i), LPARAM(k));
      }
      User().SendDlgItemMessageA(dlg, IDC_CONV_LIST, LB_SETCURSEL, 0, 0);
      UpdateConverterButtons(dlg);
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const Converter* c = SelectedConverter(dlg);
      if (id == IDC_CONV_LIST && HIWORD(wParam) == LBN_SELCHANGE) {
        UpdateConverterButtons(dlg);
      } else if ((id == IDC_CONV_SETUP || (id == IDC_CONV_LIST && HIWORD(wParam) == LBN_DBLCLK)) && c &&
                 HasSetup(*c)) {
        if (c->f.ConvSetup(dlg, kSettingsFile)) ForgetOptions(SettingsSection(c));
      } else if (id == IDC_CONV_ABOUT && c && HasAbout(*c)) {
        c->f.ConvAbout(dlg);
      } else if (id == IDCANCEL || id == IDOK) {
        User().EndDialog(dlg, IDOK);
      } else {
        return FALSE;
      }
      return TRUE;
    }
  }
  return FALSE;
}

HINSTANCE ThisLibrary() { return LvThisModule(); }

}  // namespace
}  // namespace imgio

LVAPI_C int ImExp_SelectFileAndRead(CAbstractReadWA* sink, HWND owner, char* path, int selector, CProgress* progress,
                                    char**, int) {
  if (!sink || !path || !User().bound || !Dialogs().bound) return 0;
  // the types the converters read, each its text and its patterns, the list ended by an empty text
  const int size = ImExp_FillReadFormatsInfo(nullptr, 0);
  std::vector<char> filter(size_t(std::max(size, 0)) + 2, '\0');
  if (size > 0) ImExp_FillReadFormatsInfo(filter.data(), size);
  // the caller's buffer holds MAX_PATH characters: the dialog is told so, and the path it
  // starts from is what the caller left there
  char chosen[MAX_PATH];
  const size_t n = strnlen(path, MAX_PATH - 1);
  memcpy(chosen, path, n);
  chosen[n] = 0;
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = size > 0 ? filter.data() : nullptr;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = chosen;
  ofn.nMaxFile = sizeof chosen;
  ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  if (!Dialogs().GetOpenFileNameA(&ofn)) return 0;  // cancelled: the caller's path as it was
  memcpy(path, chosen, strnlen(chosen, MAX_PATH - 1) + 1);
  path[MAX_PATH - 1] = 0;
  return ReadFile(sink, path, selector, progress);
}

LVAPI_C int ImExp_WriteFile(CAbstractWriteWA* source, HWND owner, char* path, int* format, CProgress* progress,
                            char**, int interactive) {
  return WriteFile(source, owner, path, format, progress, interactive);
}

LVAPI_C int ImExp_FillReadFormatsInfo(char* buffer, int size) {
  return FillFormats(buffer, size, [](const Converter& c, int) { return c.Reads(); }, 0);
}

LVAPI_C int ImExp_FillSaveFormatsInfoEx(char* buffer, int size, int pixelType) {
  return FillFormats(
      buffer, size,
      [](const Converter& c, int type) { return c.Writes() && !WriteLayouts(type, false, c.info.formatMask).empty(); },
      pixelType);
}

LVAPI_C int ImExp_ShowFileInfo(HWND window, LPCSTR path, int) {
  if (!path) return 0;
  char text[256];
  {
    std::lock_guard<std::mutex> guard(g_lock);
    INT file = convio::OpenRead(path);
    if (file < 0) return 0;
    const Converter* c = FindReader(file, path);
    ConvImageInfo info{};
    ConvResult r = c && c->f.RDGetImageInfo ? c->f.RDGetImageInfo(file, 0, 0, &info) : CONV_NOT_SUPPORTED;
    convio::Close(file);
    if (r != CONV_OK) return 0;
    info.formatText[sizeof info.formatText - 1] = 0;
    info.compressionText[sizeof info.compressionText - 1] = 0;
    snprintf(text, sizeof text, "%s%s%s\n%d x %d, %d bits", info.formatText[0] ? info.formatText : c->info.name,
             info.compressionText[0] ? ", " : "", info.compressionText, info.width, info.height, info.bitsPerPixel);
  }
  if (!window) return 1;
  if (!User().bound) return 0;
  // a static control is a pane that shows the text; any other window owns a box of its own
  // (an open dialog's title is not the place for it)
  char cls[16] = "";
  User().GetClassNameA(window, cls, sizeof cls);
  if (!strcasecmp(cls, "Static")) return User().SetWindowTextA(window, text);
  User().MessageBoxA(window, text, "Image Info", MB_OK | MB_ICONINFORMATION);
  return 1;
}

LVAPI_C int ImExp_ConfigureConverters(HWND owner) {
  if (!User().bound) return 0;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    Converters();  // every converter, for the list; it never changes once made
  }
  INT_PTR r = User().DialogBoxParamA(ThisLibrary(), MAKEINTRESOURCEA(IDD_CONVERTERS), owner, ConvertersDlgProc, 0);
  return r == IDOK;
}
