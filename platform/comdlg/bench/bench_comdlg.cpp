// The open dialog on a folder of 10,000 files until it has listed them (the dialog is
// cancelled at its first idle moment), against `ls -f | sort -f` on the same folder.
// Goal: within twice the time of the shell pipeline.
#include <windows.h>
#include <win/commdlg.h>

#include <benchmark/benchmark.h>
#include <dlgscript.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Folder {
  std::string path;
  Folder() {
    char tmpl[] = "/tmp/comdlgbenchXXXXXX";
    if (!mkdtemp(tmpl)) return;
    path = tmpl;
    for (int i = 0; i < 10000; ++i) {
      char name[64];
      snprintf(name, sizeof name, "%s/Image_%05d%s", path.c_str(), (i * 7919) % 10000, i % 3 ? ".bmp" : ".TIF");
      if (FILE *f = fopen(name, "wb")) fclose(f);
    }
  }
  ~Folder() {
    if (!path.empty()) (void)!system(("rm -rf '" + path + "'").c_str());
  }
};

Folder &TheFolder() {
  static Folder f;
  return f;
}

void BM_OpenDialogListsFolder(benchmark::State &state) {
  HWND owner = dlgscript::MakeOwner();
  const std::string &dir = TheFolder().path;
  LRESULT listed = 0;
  for (auto _ : state) {
    dlgscript::Script user({[&listed](HWND d) {
      HWND view = FindWindowExA(d, nullptr, "SHELLDLL_DefView", nullptr);
      HWND list = view ? FindWindowExA(view, nullptr, WC_LISTVIEWA, nullptr) : nullptr;
      listed = list ? SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) : 0;
      dlgscript::Cancel()(d);
    }});
    char file[MAX_PATH] = "";
    OPENFILENAMEA o{};
    o.lStructSize = sizeof o;
    o.hwndOwner = owner;
    o.lpstrFilter = "All files (*.*)\0*.*\0";
    o.lpstrFile = file;
    o.nMaxFile = sizeof file;
    o.lpstrInitialDir = dir.c_str();
    o.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR;
    benchmark::DoNotOptimize(GetOpenFileNameA(&o));
  }
  state.counters["listed"] = static_cast<double>(listed);
  DestroyWindow(owner);
}
BENCHMARK(BM_OpenDialogListsFolder)->Unit(benchmark::kMillisecond);

void BM_LsSortPipeline(benchmark::State &state) {
  std::string cmd = "ls -f '" + TheFolder().path + "' | sort -f > /dev/null";
  for (auto _ : state) benchmark::DoNotOptimize(system(cmd.c_str()));
}
BENCHMARK(BM_LsSortPipeline)->Unit(benchmark::kMillisecond);

}  // namespace
