// The packed bitmap of 16-bit grey and 48-bit colour work areas, saved with a 14-byte file
// header and read by python3-pil and netpbm's bmptopnm.
#include <fstream>

#include "renderings.h"
#include "shelltest.h"

TEST(Renderings, DeepImagesAsBitmapsReadByPILAndBmptopnm) {
  struct Case {
    int type, bits;
  } cases[] = {{32, 8}, {64, 24}};
  for (const Case &c : cases) {
    const int w = 5, h = 3;
    ZkWA2000::WA *wa = NewWA(c.type, w, h, nullptr);
    {
      WAPIX px(wa, 1);
      for (int r = 0; r < h; ++r) {
        BYTE *row = px.GetAccessToRow(r);
        const int samples = c.type == 64 ? 3 : 1;
        for (int i = 0; i < w * samples; ++i) {
          const int v = (r * 40 + i * 13) & 255;
          row[2 * i] = BYTE(0x5A);  // the low byte is dropped
          row[2 * i + 1] = BYTE(v);
        }
      }
    }
    HGLOBAL g = PackedDibOfWA(wa);
    ASSERT_TRUE(g);
    const SIZE_T size = GlobalSize(g);
    const BYTE *p = static_cast<const BYTE *>(GlobalLock(g));
    const BITMAPINFOHEADER *bi = reinterpret_cast<const BITMAPINFOHEADER *>(p);
    EXPECT_EQ(bi->biBitCount, c.bits);
    const int entries = c.bits == 8 ? 256 : 0;
    const std::string path = ShellTest::dir + "/dib" + std::to_string(c.type) + ".bmp";
    {
      std::ofstream out(path, std::ios::binary);
      const DWORD fileSize = DWORD(14 + size), offset = DWORD(14 + 40 + 4 * entries);
      out.write("BM", 2);
      out.write(reinterpret_cast<const char *>(&fileSize), 4);
      out.write("\0\0\0\0", 4);
      out.write(reinterpret_cast<const char *>(&offset), 4);
      out.write(reinterpret_cast<const char *>(p), std::streamsize(size));
    }
    GlobalUnlock(g);
    GlobalFree(g);
    // the expected picture, top row first: work-area row r is bitmap row r from the bottom
    std::string want;
    for (int r = h - 1; r >= 0; --r)
      for (int x = 0; x < w; ++x)
        for (int k = 0; k < 3; ++k) {
          const int i = c.type == 64 ? 3 * x + (2 - k) : x;  // RGB from B, G, R samples
          want += std::to_string((r * 40 + i * 13) & 255) + ",";
        }
    const std::string pil = ShellTest::Run(
        "/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + path +
        "').convert('RGB'); print(''.join('%d,%d,%d,' % im.getpixel((x, y)) for y in range(im.height) for x in "
        "range(im.width)))\"");
    EXPECT_EQ(pil, want) << c.type;
    if (!ShellTest::Run("command -v bmptopnm").empty()) {
      const std::string pnm = ShellTest::Run("bmptopnm '" + path +
                                             "' 2>/dev/null | ppmtoppm | pnmtoplainpnm | tail -n +4 | tr -s ' \\n' ',,'");
      EXPECT_EQ(pnm, want) << c.type;
    }
    wa->Release();
  }
}
