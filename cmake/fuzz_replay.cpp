// Replay driver of the fuzz targets in the test build (lv_fuzz in Lumivex.cmake): a main()
// that gives the target's LLVMFuzzerTestOneInput every file of its corpus, then mutations of
// them for a few seconds from a fixed seed, so that the sanitizers of the test build see what
// a fault found once by libFuzzer (run_fuzzer.sh) looked like, on every run.
//
// Usage: fuzz_NAME [-max_total_time=SECONDS] [-max_len=BYTES] [-seed=N] PATH...
// Each PATH is a corpus folder (every regular file in it, sorted by name) or one file. The
// input that brings the process down is kept as "fuzz-crash-<pid>" in the working folder.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// the sanitizers' runtime, when one is linked (a build without sanitizers has the header
// but not the runtime)
#if (defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)) && defined(__has_include)
#if __has_include(<sanitizer/common_interface_defs.h>)
#include <sanitizer/common_interface_defs.h>
#define LV_REPLAY_DEATH_CALLBACK 1
#endif
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace {

const uint8_t *g_data = nullptr;  // the input being run, written out when the process dies
size_t g_size = 0;
char g_crash_path[64];

void KeepInput() {
  static volatile sig_atomic_t kept = 0;
  if (kept || !g_data) return;
  kept = 1;
  int fd = open(g_crash_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  size_t done = 0;
  while (done < g_size) {
    ssize_t n = write(fd, g_data + done, g_size - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  close(fd);
  static const char msg[] = "fuzz replay: the input is kept in ";
  (void)!write(2, msg, sizeof msg - 1);
  (void)!write(2, g_crash_path, strlen(g_crash_path));
  (void)!write(2, "\n", 1);
}

void OnSignal(int sig) {
  KeepInput();
  signal(sig, SIG_DFL);
  raise(sig);
}

// xorshift64*: the same mutations on every machine for one seed
struct Rng {
  uint64_t s;
  uint64_t Next() {
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return s * 2685821657736338717ULL;
  }
  size_t Below(size_t n) { return n ? size_t(Next() % n) : 0; }
};

void Mutate(std::vector<uint8_t> &b, Rng &r, size_t max_len, const std::vector<std::vector<uint8_t>> &corpus) {
  static const uint32_t interesting[] = {0, 1, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0x8000, 0xFFFF,
                                         0x10000, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 16, 64, 255};
  int steps = 1 + int(r.Below(4));
  for (int i = 0; i < steps; ++i) {
    switch (r.Below(b.empty() ? 2 : 9)) {
      case 0:  // insert a few bytes
      case 1: {
        size_t at = r.Below(b.size() + 1), n = 1 + r.Below(8);
        std::vector<uint8_t> ins(n);
        for (auto &c : ins) c = uint8_t(r.Next());
        b.insert(b.begin() + long(at), ins.begin(), ins.end());
        break;
      }
      case 2:  // flip a bit
        b[r.Below(b.size())] ^= uint8_t(1u << r.Below(8));
        break;
      case 3:  // a random byte
        b[r.Below(b.size())] = uint8_t(r.Next());
        break;
      case 4: {  // an interesting 8/16/32-bit value, either byte order
        uint32_t v = interesting[r.Below(sizeof interesting / sizeof *interesting)];
        size_t w = size_t(1) << r.Below(3), at = r.Below(b.size());
        bool big = r.Below(2);
        for (size_t k = 0; k < w && at + k < b.size(); ++k)
          b[at + k] = uint8_t(v >> (8 * (big ? w - 1 - k : k)));
        break;
      }
      case 5: {  // erase a run
        size_t at = r.Below(b.size()), n = 1 + r.Below(std::min<size_t>(b.size() - at, 16));
        b.erase(b.begin() + long(at), b.begin() + long(at + n));
        break;
      }
      case 6:  // cut the tail
        b.resize(r.Below(b.size()));
        break;
      case 7: {  // copy a run within the input
        size_t from = r.Below(b.size()), to = r.Below(b.size());
        size_t n = std::min({b.size() - from, b.size() - to, 1 + r.Below(32)});
        std::memmove(&b[to], &b[from], n);
        break;
      }
      case 8: {  // splice the head of another corpus file
        const auto &o = corpus[r.Below(corpus.size())];
        if (o.empty()) break;
        size_t at = r.Below(b.size()), n = std::min(o.size(), 1 + r.Below(64));
        size_t from = r.Below(o.size() - n + 1);
        b.resize(std::max(b.size(), at + n));
        std::memcpy(&b[at], &o[from], n);
        break;
      }
    }
  }
  if (b.size() > max_len) b.resize(max_len);
}

bool ReadFile(const std::string &path, std::vector<uint8_t> &out) {
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  out.clear();
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return true;
}

void Run(const std::vector<uint8_t> &b) {
  // a copy of its own, so that reads past the end are reported at the input's end
  uint8_t *copy = static_cast<uint8_t *>(std::malloc(b.size() ? b.size() : 1));
  if (!b.empty()) std::memcpy(copy, b.data(), b.size());
  g_data = copy;
  g_size = b.size();
  LLVMFuzzerTestOneInput(copy, b.size());
  g_data = nullptr;
  std::free(copy);
}

}  // namespace

// fontconfig keeps its configuration for the process (text is drawn through it)
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

int main(int argc, char **argv) {
  double seconds = 2;
  size_t max_len = 4096;
  uint64_t seed = 0x4C756D69766578ULL;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const char *a = argv[i];
    if (!std::strncmp(a, "-max_total_time=", 16)) seconds = std::atof(a + 16);
    else if (!std::strncmp(a, "-max_len=", 9)) max_len = size_t(std::strtoull(a + 9, nullptr, 10));
    else if (!std::strncmp(a, "-seed=", 6)) seed = std::strtoull(a + 6, nullptr, 10) | 1;
    else if (a[0] == '-') std::fprintf(stderr, "fuzz replay: %s ignored\n", a);
    else paths.push_back(a);
  }
  std::snprintf(g_crash_path, sizeof g_crash_path, "fuzz-crash-%d", int(getpid()));
#ifdef LV_REPLAY_DEATH_CALLBACK
  __sanitizer_set_death_callback(KeepInput);
#endif
  // gcc links the undefined-behaviour checks as a runtime of their own, with its own list
  using SetDeathCallback = void (*)(void (*)());
  if (void *ubsan = dlopen("libubsan.so.1", RTLD_NOW | RTLD_NOLOAD))
    if (auto set = reinterpret_cast<SetDeathCallback>(dlsym(ubsan, "__sanitizer_set_death_callback"))) set(KeepInput);
  for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) signal(sig, OnSignal);
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);

  std::vector<std::string> files;
  for (const auto &p : paths) {
    struct stat st;
    if (stat(p.c_str(), &st) != 0) {
      std::fprintf(stderr, "fuzz replay: no %s\n", p.c_str());
      return 2;
    }
    if (!S_ISDIR(st.st_mode)) {
      files.push_back(p);
      continue;
    }
    std::vector<std::string> here;
    if (DIR *d = opendir(p.c_str())) {
      while (dirent *e = readdir(d)) {
        std::string f = p + "/" + e->d_name;
        if (e->d_name[0] != '.' && stat(f.c_str(), &st) == 0 && S_ISREG(st.st_mode)) here.push_back(f);
      }
      closedir(d);
    }
    std::sort(here.begin(), here.end());
    files.insert(files.end(), here.begin(), here.end());
  }

  std::vector<std::vector<uint8_t>> corpus;
  for (const auto &f : files) {
    std::vector<uint8_t> b;
    if (!ReadFile(f, b)) {
      std::fprintf(stderr, "fuzz replay: cannot read %s\n", f.c_str());
      return 2;
    }
    std::fprintf(stderr, "fuzz replay: %s (%zu bytes)\n", f.c_str(), b.size());
    Run(b);
    corpus.push_back(std::move(b));
  }
  if (corpus.empty()) corpus.emplace_back();

  Rng r{seed};
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  unsigned long runs = 0;
  std::vector<uint8_t> b;
  while (std::chrono::steady_clock::now() < end) {
    b = corpus[r.Below(corpus.size())];
    Mutate(b, r, max_len, corpus);
    Run(b);
    ++runs;
  }
  std::fprintf(stderr, "fuzz replay: %zu corpus files, %lu mutated inputs, seed %llu\n", files.size(), runs,
               (unsigned long long)seed);
  return 0;
}
