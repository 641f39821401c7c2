// Shared pieces of the tests of the second deformation family.
#include "d2test.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using ZkWA2000::WA;

namespace d2t {

// All samples start at 0. The size_t cast comes first so that the product is not computed in int.
Image Make(int type, int w, int h) {
  Image im;
  im.type = type, im.w = w, im.h = h;
  im.v.assign(size_t(w) * h * im.channels(), 0);
  return im;
}

// The same type, size and seed give the same picture, so a run can be repeated on equal input.
Image Noise(int type, int w, int h, unsigned seed) {
  Image im = Make(type, w, h);
  // A xorshift state of 0 would stay 0 for good; the + 1 makes seed 0 start from 1.
  unsigned x = seed * 2654435761u + 1;
  for (int &s : im.v) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    s = int(x % unsigned(im.maxValue() + 1));
  }
  return im;
}

// The caller owns the returned picture and must Release it.
WA *ToWA(const Image &im) {
  WA *wa = NewWA(im.type, im.w, im.h, nullptr);
  WAPIX px(wa, 1);
  const int c = im.channels();
  for (int y = 0; y < im.h; ++y) {
    BYTE *r = px.GetAccessToRow(y);
    for (int x = 0; x < im.w; ++x)
      for (int k = 0; k < c; ++k) {
        // Image keeps red first, so with three channels stored sample k = 0 comes from channel 2.
        // Other pictures use channel 0 alone.
        const int s = im.at(x, y, c == 3 ? 2 - k : 0);  // stored blue, green, red
        if (im.type == 32 || im.type == 64) reinterpret_cast<WORD *>(r)[x * c + k] = WORD(s);
        else r[x * c + k] = BYTE(s);
      }
  }
  return wa;
}

// Undoes ToWA's channel swap and sample widths, so a round trip gives equal samples.
Image FromWA(WA *wa) {
  Image im = Make(wa->GetType(), wa->GetW(), wa->GetH());
  WAPIX px(wa, 0);
  const int c = im.channels();
  for (int y = 0; y < im.h; ++y) {
    const BYTE *r = px.GetAccessToRow(y);
    for (int x = 0; x < im.w; ++x)
      for (int k = 0; k < c; ++k)
        im.at(x, y, c == 3 ? 2 - k : 0) =
            (im.type == 32 || im.type == 64) ? reinterpret_cast<const WORD *>(r)[x * c + k] : r[x * c + k];
  }
  return im;
}

Host::Host(const char *name) {
  dir = TestTempDir(name);
  static const char *const kModules[] = {"pagecurlfx.so", "lenscorrectfx.so", "burstfx.so", "randdeformfx.so"};
  // The optional modules are added only if their file lies beside the test program.
  std::vector<std::string> present = {"lvtm_area.so"};
  for (const char *m : kModules)
    if (std::filesystem::exists(ProgramDir() + "/" + m)) present.push_back(m);
  host = new TestHost(dir + "/LVEXDB.DAT", present);
  host->Start();
  s = &host->site;
}

Host::~Host() {
  host->Stop();
  delete host;
  // Setting D2T_KEEP to any value leaves the directory for inspection.
  if (!getenv("D2T_KEEP")) std::filesystem::remove_all(dir);
}

int Set(LVSITE *s, LVTOOLINSTANCE *t, int id, int value) { return LVSetParameter(s, t, id, 0, &value); }

// Returns -1 with im untouched if the tool can't be created, otherwise the tool's result; im is
// then overwritten even when the run fails.
int Run(Host &h, const char *toolName, Image &im, const std::function<void(LVSITE *, LVTOOLINSTANCE *)> &setup,
        FRAGMENT *selection, Image *layerMask, int mode) {
  LVSITE *s = h.s;
  LVTOOLINSTANCE *t = LVCreateToolByIDNumber(s, LVGetRegToolIDNumber(s, toolName));
  if (!t) return -1;
  WA *wa = ToWA(im);
  WA *mask = layerMask ? ToWA(*layerMask) : nullptr;
  FRAGMENT *all = selection ? selection : CreateEmptyFrg(1);
  // Balances the DeleteFragment below, so the caller still holds its selection afterwards.
  if (selection) ShareFragment(selection);
  LVSetParameter(s, t, LVSP_INWA, 0, &wa);
  if (mask) LVSetParameter(s, t, LVSP_INMASKWA, 0, &mask);
  LVSetParameterByRef(s, t, LVSP_INFRG, 0, &all);
  LVSetParameter(s, t, LVSP_OUTMODE, 0, &mode);
  // Runs last before execution, so a test can override the parameters set above.
  if (setup) setup(s, t);
  int r = LVToolExecute(s, t, 0, 0, nullptr, nullptr);
  im = FromWA(wa);
  if (layerMask) *layerMask = FromWA(mask);
  LVDeleteTool(s, t);
  DeleteFragment(all);
  wa->Release();
  if (mask) mask->Release();
  return r;
}

// Four ints of header, then one int per sample: 2 x 2 pixels of three channels take 16 + 48 = 64
// bytes.
void WriteImage(const std::string &path, const Image &im) {
  std::ofstream f(path, std::ios::binary);
  int head[4] = {im.type, im.w, im.h, im.channels()};
  f.write(reinterpret_cast<const char *>(head), sizeof head);
  f.write(reinterpret_cast<const char *>(im.v.data()), std::streamsize(im.v.size() * sizeof(int)));
}

Image ReadImage(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  int head[4] = {};
  f.read(reinterpret_cast<char *>(head), sizeof head);
  Image im = Make(head[0], head[1], head[2]);
  f.read(reinterpret_cast<char *>(im.v.data()), std::streamsize(im.v.size() * sizeof(int)));
  // A missing or short file is reported by an empty v.
  if (!f) im.v.clear();
  return im;
}

std::string ProgramDir() {
  char buf[4096] = {};
  // readlink adds no terminator, so the length comes from n.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string p(buf, n > 0 ? size_t(n) : 0);
  return p.substr(0, p.rfind('/'));
}

// Returns system()'s status, 0 on success. The shell splits args, so one string can carry several
// arguments.
int Python(const std::string &script, const std::string &args) {
  const char *py = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  std::string cmd = std::string(py) + " " + ProgramDir() + "/" + script + " " + args;
  return system(cmd.c_str());
}

}  // namespace d2t
