// libFuzzer target of the picture frame factory's bitmap reader: the input is taken as a frame
// piece and as a mat file (from memory and through a factory over a folder of its own), then
// turned, shaded, tinted and composed; and, without its file header, as an edge template.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "picfactory.h"

namespace {

std::string FzFolder() {
  static std::string root;
  if (root.empty()) {
    char tmpl[] = "/tmp/lvfuzzframeXXXXXX";
    root = mkdtemp(tmpl);
    std::system(("mkdir -p " + root + "/Frame/Frame/T " + root + "/Frame/Mat").c_str());
    std::atexit([] { std::system(("rm -rf " + root).c_str()); });
  }
  return root;
}

void FzWrite(const std::string &path, const uint8_t *data, size_t size) {
  if (FILE *f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  for (bool square : {true, false}) {
    PfBitmap file;
    if (!PfReadBitmap(data, size, square, &file)) continue;
    for (int side = 0; side < 4 && square; ++side) {
      PfBitmap piece;
      CPicFactory::TurnPiece(file, side, &piece);
      CPicFactory::ShadePiece(&piece, side, side, side % 3);
    }
    if (!square) CPicFactory::TintMat(&file, RGB(10, 200, 255));
  }
  // the same bytes as the files a factory finds, composed around a small image
  std::string root = FzFolder();
  FzWrite(root + "/Frame/Frame/T/S.bmp", data, size);
  FzWrite(root + "/Frame/Mat/M.bmp", data, size);
  CPicFactory factory(root.c_str());
  int w = size > 0 ? 8 + data[0] % 40 : 20, h = size > 1 ? 8 + data[1] % 40 : 20;
  int f = size > 2 ? data[2] % 12 : 3, m = size > 3 ? data[3] % 9 : 2;
  static const int types[] = {8, 16, 32, 64};
  int type = types[size > 4 ? data[4] % 4 : 1];
  factory.PrepareFrame(type, w, h, RGB(200, 100, 50), f, m, size > 5 ? data[5] % 5 : 0, size > 6 ? data[6] % 4 : 0,
                       "S", "M");
  std::vector<BYTE> row(size_t(w) * 6);
  for (int y = 0; y < h; ++y) factory.ComposeRow(row.data(), y);
  // without the file header, as an edge template over a small mask
  if (size > 14) {
    ZkWA2000::WA *mask = new ZkWA2000::WA(8, w, h, nullptr, true);
    CPicFactory::ApplyMaskBitmap(mask, data + 14, size - 14);
    mask->Release();
  }
  return 0;
}
