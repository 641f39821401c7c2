// The document's server item: the extent in hundredths of a millimetre (0 dots per inch taking
// the screen's), the copy commands' clipboard rendered through it (the packed bitmap of 16-bit
// grey and 48-bit images read by python3-pil and netpbm's bmptopnm with a 14-byte file header
// added, the marker, the selection payload, the embedded document pasted back), a copy that
// outlives its document, and the image drawn into a device context.
#include <docclip.h>
#include <layermgr.h>
#include <lvex40doc.h>

#include <fstream>

#include "docopen.h"
#include "shelltest.h"
#include "srvritem.h"

using ZkWA2000::WA;

namespace {

// The sample of plane k at (x, r) of the test pictures, 0..255 (r from the bottom row).
int SiSample(int x, int r, int k) { return (r * 40 + x * 13 + k * 71) & 255; }

// w x h of the type, each sample's high byte SiSample, its low byte 0x5A (dropped).
WA *SiDeepImage(int type, int w, int h) {
  WA *wa = NewWA(type, w, h, nullptr);
  WAPIX px(wa, 1);
  const int planes = type == 64 ? 3 : 1;
  for (int r = 0; r < h; ++r) {
    BYTE *row = px.GetAccessToRow(r);
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < planes; ++k) {
        row[2 * (x * planes + k)] = 0x5A;
        row[2 * (x * planes + k) + 1] = BYTE(SiSample(x, r, k));
      }
  }
  return wa;
}

std::vector<BYTE> SiClipboardBytes(UINT format) {
  std::vector<BYTE> out;
  if (!OpenClipboard(nullptr)) return out;
  if (HANDLE h = GetClipboardData(format)) {
    const SIZE_T n = GlobalSize(h);
    if (const void *p = GlobalLock(h)) {
      out.assign(static_cast<const BYTE *>(p), static_cast<const BYTE *>(p) + n);
      GlobalUnlock(h);
    }
  }
  CloseClipboard();
  return out;
}

// The embedded document on the clipboard pasted as a new image: its size and pixel type.
void SiPastesAsNewImage(int w, int h, int type) {
  LPDATAOBJECT data = nullptr;
  ASSERT_EQ(OleGetClipboard(&data), S_OK);
  CLvex40Doc *pasted = nullptr;
  EXPECT_EQ(PasteDataAsNewImage(data, LvEmbedSourceFormat(), &pasted), 0);
  data->Release();
  ASSERT_TRUE(pasted);
  EXPECT_EQ(pasted->ImageWidth(), w);
  EXPECT_EQ(pasted->ImageHeight(), h);
  EXPECT_EQ(pasted->Layers()->PixelType(), type);
  App().CloseDocument(pasted);
}

}  // namespace

TEST(ServerItem, ExtentTable) {
  struct Case {
    int w, h;
    DWORD resolution;
    LONG cx, cy;
  } cases[] = {
      {100, 50, MAKELONG(72, 72), 3527, 1763},    // 100 x 2540 / 72, 50 x 2540 / 72
      {300, 300, MAKELONG(300, 150), 2540, 5080},
      {96, 48, 0, 2540, 1270},                     // both from the screen (96)
      {120, 120, MAKELONG(0, 120), 3175, 2540},    // horizontal from the screen
      {1, 1, MAKELONG(2540, 2541), 1, 0},          // integer division
  };
  for (const Case &c : cases) {
    const SIZE s = ItemExtent(c.w, c.h, c.resolution, 96, 96);
    EXPECT_EQ(s.cx, c.cx) << c.w << "x" << c.h;
    EXPECT_EQ(s.cy, c.cy) << c.w << "x" << c.h;
  }
}

TEST(ServerItem, CopyRendersThroughTheItem) {
  for (int type : {32, 64}) {
    const int w = 5, h = 3;
    WA *wa = SiDeepImage(type, w, h);
    void *d = App().CreateNewImage(type == 64 ? "deep48" : "grey16", 0, wa, 0, 1);
    wa->Release();
    ShellTest::Pump();
    ASSERT_TRUE(d) << type;
    auto *doc = static_cast<CLvex40Doc *>(d);
    doc->Layers()->SetResolution(MAKELONG(0, 150));

    // the embedded item's extent: the screen's horizontal resolution, 150 vertically
    COleServerItem *embedded = doc->GetEmbeddedItem();
    ASSERT_TRUE(embedded && embedded->IsKindOf(RUNTIME_CLASS(CLvex40SrvrItem)));
    CSize extent;
    ASSERT_TRUE(embedded->OnGetExtent(DVASPECT_CONTENT, extent));
    EXPECT_EQ(extent.cx, LONG(w * 2540 / App().m_ppiX));
    EXPECT_EQ(extent.cy, LONG(h * 2540 / 150));

    ASSERT_EQ(doc->CopyToClipboard(FALSE), 1);
    for (UINT f : {UINT(CF_DIB), UINT(CF_BITMAP), UINT(CF_PALETTE), UINT(MaskClipFormat()), UINT(MarkerClipFormat())})
      EXPECT_TRUE(IsClipboardFormatAvailable(f)) << f;
    const std::vector<BYTE> marker = SiClipboardBytes(MarkerClipFormat());
    EXPECT_EQ(std::string(marker.begin(), marker.end()), "LVEX");
    // no selection: the sizes, then a store holding an empty fragment
    const std::vector<BYTE> mask = SiClipboardBytes(MaskClipFormat());
    ASSERT_GE(mask.size(), 10u);
    EXPECT_EQ(mask[0] | mask[1] << 8, w);
    EXPECT_EQ(mask[2] | mask[3] << 8, h);
    EXPECT_EQ(std::string(mask.begin() + 4, mask.begin() + 9), "LVFRG");

    // the packed bitmap: 8 bits with the grey ramp, or 24 bits, with a file header added
    const std::vector<BYTE> dib = SiClipboardBytes(CF_DIB);
    ASSERT_GE(dib.size(), 40u);
    const int bits = dib[14] | dib[15] << 8;
    EXPECT_EQ(bits, type == 64 ? 24 : 8);
    const int entries = bits == 8 ? 256 : 0;
    const std::string path = ShellTest::dir + "/item" + std::to_string(type) + ".bmp";
    {
      std::ofstream out(path, std::ios::binary);
      const DWORD fileSize = DWORD(14 + dib.size()), offset = DWORD(14 + 40 + 4 * entries);
      out.write("BM", 2);
      out.write(reinterpret_cast<const char *>(&fileSize), 4);
      out.write("\0\0\0\0", 4);
      out.write(reinterpret_cast<const char *>(&offset), 4);
      out.write(reinterpret_cast<const char *>(dib.data()), std::streamsize(dib.size()));
    }
    std::string want;  // top row first, R, G, B
    for (int r = h - 1; r >= 0; --r)
      for (int x = 0; x < w; ++x)
        for (int k = 0; k < 3; ++k) want += std::to_string(SiSample(x, r, type == 64 ? 2 - k : 0)) + ",";
    const std::string pil = ShellTest::Run(
        "/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + path +
        "').convert('RGB'); print(''.join('%d,%d,%d,' % im.getpixel((x, y)) for y in range(im.height) for x in "
        "range(im.width)))\" 2>&1");
    EXPECT_EQ(pil, want) << type;
    if (!ShellTest::Run("command -v bmptopnm").empty()) {
      const std::string pnm = ShellTest::Run("bmptopnm '" + path +
                                             "' 2>/dev/null | ppmtoppm | pnmtoplainpnm | tail -n +4 | tr -s ' \\n' ',,'");
      EXPECT_EQ(pnm, want) << type;
    }

    // the embedded document on the clipboard is the copy: pasted as a new image, alike
    SiPastesAsNewImage(w, h, type);
    App().CloseDocument(d);
    ShellTest::Pump();
  }
  // the document gone, the copy still gives what it offered
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_NE(GetClipboardData(CF_BITMAP), nullptr);
  EXPECT_NE(GetClipboardData(CF_DIB), nullptr);
  CloseClipboard();
}

TEST(ServerItem, CopyOutlivesItsDocument) {
  const int w = 5, h = 3;
  WA *big = NewWA(64, 40, 30, nullptr);
  void *a = App().CreateNewImage("target", 0, big, 0, 1);
  big->Release();
  WA *wa = SiDeepImage(64, w, h);
  void *b = App().CreateNewImage("source", 0, wa, 0, 1);
  wa->Release();
  ShellTest::Pump();
  ASSERT_TRUE(a && b);
  ASSERT_EQ(static_cast<CLvex40Doc *>(b)->CopyToClipboard(FALSE), 1);
  // nothing asked for before the source closes
  App().CloseDocument(b);
  ShellTest::Pump();

  // the embedded document pastes as it did with its source open, as layers
  auto *target = static_cast<CLvex40Doc *>(a);
  const int layers = target->Layers()->GetLayerCount();
  EXPECT_EQ(PasteFromClipboard(target), 0);
  EXPECT_EQ(target->Layers()->GetLayerCount(), layers + 1);
  SiPastesAsNewImage(w, h, 64);

  // the picture formats too, with the source's pixels (rows of 16 bytes, blue first)
  const std::vector<BYTE> dib = SiClipboardBytes(CF_DIB);
  ASSERT_EQ(dib.size(), 40u + 16u * h);
  for (int r = 0; r < h; ++r)
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < 3; ++k) EXPECT_EQ(dib[40 + 16 * r + 3 * x + k], SiSample(x, r, k)) << x << "," << r;
  const std::vector<BYTE> marker = SiClipboardBytes(MarkerClipFormat());
  EXPECT_EQ(std::string(marker.begin(), marker.end()), "LVEX");
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_NE(GetClipboardData(CF_BITMAP), nullptr);
  CloseClipboard();
  App().CloseDocument(a);
  ShellTest::Pump();
}

TEST(ServerItem, DrawsTheImageIntoADeviceContext) {
  const int w = 6, h = 4;
  WA *wa = new WA(16, w, h, nullptr, true);
  {
    WAPIX px(wa, 1);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) px.SetPixel(x, y, x < w / 2 ? 255 : 0, y == 0 ? 255 : 0, x < w / 2 ? 0 : 255);
  }
  void *d = App().CreateNewImage("drawn", 0, wa, 0, 1);
  wa->Release();
  ShellTest::Pump();
  ASSERT_TRUE(d);
  auto *doc = static_cast<CLvex40Doc *>(d);
  auto *item = new CLvex40SrvrItem(doc);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;  // top-down
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void *bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_TRUE(bmp && bits);
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mem, bmp);
  CDC dc;
  dc.Attach(mem);
  CSize size(1, 1);
  EXPECT_TRUE(item->OnDraw(&dc, size));
  EXPECT_EQ(size, CSize(1, 1));  // left as it is
  dc.Detach();
  GdiFlush();
  const DWORD *p = static_cast<const DWORD *>(bits);
  // the image's bottom row (y 0, with green) is the bitmap's last
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const DWORD want = (x < w / 2 ? 0xFF0000u : 0x0000FFu) | (y == h - 1 ? 0x00FF00u : 0u);
      EXPECT_EQ(p[y * w + x] & 0xFFFFFFu, want) << x << "," << y;
    }
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bmp);
  // a bitmap of the display and its palette (none on a true-colour display)
  HPALETTE pal = reinterpret_cast<HPALETTE>(1);
  HBITMAP b = item->RenderBitmap(&pal);
  EXPECT_TRUE(b);
  EXPECT_EQ(pal, nullptr);
  if (b) DeleteObject(b);
  item->ExternalRelease();
  App().CloseDocument(d);
  ShellTest::Pump();
}
