// The print settings record and its file "ZKPRINT40.DAT": little-endian, no signature, the
// items in a fixed order; strings as a length (one byte below 255, else 255 and 16 bits
// below 65534, else 255, 65535 and 32 bits) and their characters. The five named halftone
// rasters live in the separation settings file through ditherlib.
#include "printint.h"

#include <unistd.h>
#include <win/profilebatch.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace pk {

const char *const kRasterNames[5] = {"RasterC", "RasterM", "RasterY", "RasterK", "RasterP"};

PrintSettings::PrintSettings() {
  for (int c = 0; c < 5; c++)
    for (int i = 0; i < 256; i++) curves[c][i] = BYTE(i);
  const char *sep = State().separationPath.c_str();
  for (int i = 0; i < 5; i++) rasters[i] = RasterLoad(sep, kRasterNames[i]);
}

PrintSettings::~PrintSettings() {
  const char *sep = State().separationPath.c_str();
  for (int i = 0; i < 5; i++)
    if (rasters[i]) RasterStore(&rasters[i], 1, sep, kRasterNames[i]);
}

namespace {

class Writer {
 public:
  void Int(int v) {
    uint32_t u = uint32_t(v);
    for (int i = 0; i < 4; i++) out.push_back(BYTE(u >> (8 * i)));
  }
  void Word(unsigned v) {
    out.push_back(BYTE(v));
    out.push_back(BYTE(v >> 8));
  }
  void String(const CString &s) {
    size_t n = size_t(s.GetLength());
    if (n < 255) {
      out.push_back(BYTE(n));
    } else if (n < 65534) {
      out.push_back(255);
      Word(unsigned(n));
    } else {
      out.push_back(255);
      Word(65535);
      Int(int(uint32_t(n)));
    }
    const char *p = s;
    out.insert(out.end(), p, p + n);
  }
  std::vector<BYTE> out;
};

class Reader {
 public:
  Reader(const BYTE *d, size_t n) : data_(d), size_(n) {}
  bool Int(int &v) {
    if (size_ - at_ < 4) return false;
    uint32_t u = uint32_t(data_[at_]) | uint32_t(data_[at_ + 1]) << 8 | uint32_t(data_[at_ + 2]) << 16 |
                 uint32_t(data_[at_ + 3]) << 24;
    at_ += 4;
    v = int(u);
    return true;
  }
  bool Word(unsigned &v) {
    if (size_ - at_ < 2) return false;
    v = unsigned(data_[at_]) | unsigned(data_[at_ + 1]) << 8;
    at_ += 2;
    return true;
  }
  bool String(CString &s) {
    if (size_ - at_ < 1) return false;
    size_t n = data_[at_++];
    if (n == 255) {
      unsigned w;
      if (!Word(w)) return false;
      n = w;
      if (w == 65535) {
        int v;
        if (!Int(v)) return false;
        n = uint32_t(v);
      }
    }
    if (n > size_ - at_) return false;  // a length is bounded by the file
    s = CString(reinterpret_cast<const char *>(data_ + at_), int(n));
    at_ += n;
    return true;
  }
  bool Bytes(BYTE *dst, size_t n) {
    if (size_ - at_ < n) return false;
    std::memcpy(dst, data_ + at_, n);
    at_ += n;
    return true;
  }

 private:
  const BYTE *data_;
  size_t size_, at_ = 0;
};

// Whether the regular file at path holds exactly these bytes.
bool SameBytes(const std::string &path, const std::vector<BYTE> &data) {
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::vector<BYTE> have(data.size() + 1);
  const size_t n = std::fread(have.data(), 1, have.size(), f);
  std::fclose(f);
  return n == data.size() && std::equal(data.begin(), data.end(), have.begin());
}

}  // namespace

std::vector<BYTE> PrintSettings::Serialize() const {
  Writer w;
  w.Int(orientation);
  w.Int(units);
  w.Int(paperSource);
  w.Int(keepProportions);
  w.Int(copies);
  w.Int(collate);
  w.String(paperName);
  w.Int(paperWidth);
  w.Int(paperHeight);
  for (const RECT *r : {&margins, &minMargins}) {
    w.Int(r->left);
    w.Int(r->top);
    w.Int(r->right);
    w.Int(r->bottom);
  }
  w.Int(pictureX);
  w.Int(pictureY);
  w.Int(pictureWidth);
  w.Int(pictureHeight);
  w.Int(columns);
  w.Int(rows);
  w.Int(printMode);
  w.Int(outputTarget);
  w.Int(resolutionX);
  w.Int(resolutionY);
  for (int v : {rasterKind, rasterKindBlack, correctionByValue, dotCorrection, reservedFlag, printCyan, printMagenta,
                printYellow, printBlack, addCrosses, mirror, negative, captionFileName, captionComponent,
                captionRasterInfo, rowBytes, swapRedBlue, topDown, epsRowBytes})
    w.Int(v);
  for (const CString *s : {&title, &docName, &captionDate, &captionTime, &captionDescription, &rasterName})
    w.String(*s);
  w.Int(marksColumns);
  w.Int(marksRows);
  w.Int(marksKeepProportions);
  w.Int(markWidth);
  w.Int(markHeight);
  for (int c = 0; c < 4; c++) w.out.insert(w.out.end(), Curve(c), Curve(c) + 256);
  w.out.insert(w.out.end(), Curve(4), Curve(4) + 256);
  return std::move(w.out);
}

void PrintSettings::Deserialize(const BYTE *data, size_t size) {
  Reader r(data, size);
  // each item is taken only when the file holds all of it; reading stops at the first
  // item that is missing, the rest keeps its value
  auto ints = [&](std::initializer_list<int *> fields) {
    for (int *f : fields)
      if (!r.Int(*f)) return false;
    return true;
  };
  if (!ints({&orientation, &units, &paperSource, &keepProportions, &copies, &collate})) return;
  if (!r.String(paperName)) return;
  if (!ints({&paperWidth, &paperHeight})) return;
  for (RECT *rc : {&margins, &minMargins}) {
    int v[4];
    if (!ints({&v[0], &v[1], &v[2], &v[3]})) return;
    *rc = RECT{v[0], v[1], v[2], v[3]};
  }
  if (!ints({&pictureX, &pictureY, &pictureWidth, &pictureHeight, &columns, &rows, &printMode, &outputTarget,
             &resolutionX, &resolutionY}))
    return;
  if (!ints({&rasterKind, &rasterKindBlack, &correctionByValue, &dotCorrection, &reservedFlag, &printCyan,
             &printMagenta, &printYellow, &printBlack, &addCrosses, &mirror, &negative, &captionFileName,
             &captionComponent, &captionRasterInfo, &rowBytes, &swapRedBlue, &topDown, &epsRowBytes}))
    return;
  for (CString *s : {&title, &docName, &captionDate, &captionTime, &captionDescription, &rasterName})
    if (!r.String(*s)) return;
  if (!ints({&marksColumns, &marksRows, &marksKeepProportions, &markWidth, &markHeight})) return;
  for (int c = 0; c < 4; c++)
    if (!r.Bytes(Curve(c), 256)) return;
  r.Bytes(Curve(4), 256);
}

void PrintSettings::ReloadRasters() {
  // ditherlib releases a raster only together with storing it: each goes to a scratch
  // file, then the rasters are loaded again from the separation settings. The scratch stores
  // are one batch: the file is written once, not once a key (each write a safe replace)
  const std::string &sep = State().separationPath;
  std::string scratch = sep + "t";
  LvBeginProfileBatch();
  for (int i = 0; i < 5; i++) {
    if (rasters[i]) RasterStore(&rasters[i], 1, scratch.c_str(), kRasterNames[i]);
    rasters[i] = RasterLoad(sep.c_str(), kRasterNames[i]);
  }
  LvEndProfileBatch();
  unlink(scratch.c_str());
}

void PrintSettings::LoadSettings(const char *path) {
  std::string p = path ? path : State().settingsPath;
  FILE *f = p.empty() ? nullptr : std::fopen(p.c_str(), "rb");
  if (!f) return;
  std::vector<BYTE> data;
  BYTE buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    data.insert(data.end(), buf, buf + n);
    if (data.size() > (size_t(1) << 30)) break;  // no settings file is that large
  }
  std::fclose(f);
  Deserialize(data.data(), data.size());
  ReloadRasters();
}

void PrintSettings::SaveSettings(const char *path) {
  std::string p = path ? path : State().settingsPath;
  if (p.empty()) return;
  std::vector<BYTE> data = Serialize();
  // a file that holds these bytes already is left as it is (a start saves what it loaded);
  // one that could not be written stops the save all the same
  if (SameBytes(p, data)) {
    if (access(p.c_str(), W_OK) != 0) return;
  } else {
    FILE *f = std::fopen(p.c_str(), "wb");
    if (!f) return;
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
  }
  const std::string &sep = State().separationPath;
  for (int i = 0; i < 5; i++) {
    if (!rasters[i]) continue;
    RasterStore(&rasters[i], 1, sep.c_str(), kRasterNames[i]);
    rasters[i] = RasterLoad(sep.c_str(), kRasterNames[i]);
  }
}

}  // namespace pk
