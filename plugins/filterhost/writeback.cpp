// The row writers of the filter host.
#include "writeback.h"

#include <fraglib.h>
#include <rastercore.h>
#include <smoothedge.h>

#include <cstring>
#include <vector>

#include "psworkarea.h"

namespace filterhost {

// Works a row at a time: reads the store's samples in the image's channel order, takes the edge
// bytes of the selections, and blends into the image and, if asked, the transparency. It returns
// without writing when the store and the image differ in sample size or colour kind.
void WriteStoreIntoLayer(const WriteBackArgs &a) {
  if (!a.store || !a.image || a.out.Empty()) return;
  const Box out = Intersect(a.out, a.layer);
  if (out.Empty()) return;
  const int type = a.image->GetType();
  const bool colour = type == 16 || type == 64, wide = type == 32 || type == 64;
  const int u = colour ? 3 : 1, bytes = wide ? 2 : 1;
  if (a.store->SampleBytes() != bytes || (a.store->Type() & 4 ? 3 : 1) != u) return;
  const bool writeAlpha = a.alpha && (a.store->Type() & 2) && a.alpha->GetType() == 8;
  const int n = u + (writeAlpha ? 1 : 0);
  // The store's channels 0, 1, 2 go to the image's 2, 1, 0, the reverse of the map CopyImage uses
  // to fill the store.
  static const int kMap[4] = {2, 1, 0, 3};
  int map[4] = {0, 1, 2, 3};
  if (colour) memcpy(map, kMap, sizeof map);
  // The transparency follows the colour samples in row: for a grey image map[1] becomes 1, for a
  // colour one map[3] becomes 3.
  if (writeAlpha) map[u] = a.store->Channels() - 1;
  const int w = out.W();
  std::vector<uint8_t> row(size_t(w) * size_t(n) * size_t(bytes)), e1(static_cast<size_t>(w)), e2(static_cast<size_t>(w));
  SmoothedEdgeAccess *s1 = a.selection ? InitAccessToSmoothedEdge(a.selection, nullptr) : nullptr;
  SmoothedEdgeAccess *s2 = a.second ? InitAccessToSmoothedEdge(a.second, nullptr) : nullptr;
  WAPIX *img = plugsupport::NewWAPIX(a.image, 1);
  WAPIX *alp = writeAlpha ? plugsupport::NewWAPIX(a.alpha, 1) : nullptr;
  for (int y = out.y0; y < out.y1 && img; ++y) {
    a.store->Read(Box{out.x0, y, out.x1, y + 1}, 0, n - 1, row.data(), 0, map, false);
    // Box rows are in document coordinates, while work area rows count from the layer's lowest
    // row.
    BYTE *dst = plugsupport::GetWAPIXRow(y - a.layer.y0, img);
    BYTE *adst = alp ? plugsupport::GetWAPIXRow(y - a.layer.y0, alp) : nullptr;
    if (!dst) continue;
    dst += size_t(out.x0 - a.layer.x0) * u * bytes;
    if (adst) adst += out.x0 - a.layer.x0;
    const bool weighted = s1 || s2;
    if (s1) GetSmoothedEdgeRow(e1.data(), y, out.x0, w, s1);
    if (s2) GetSmoothedEdgeRow(e2.data(), y, out.x0, w, s2);
    for (int x = 0; x < w; ++x) {
      if (bytes == 1 && n == u) {
        // a run of fully weighted pixels takes the store's samples as they are
        int e = x;
        while (e < w && !(s1 && e1[size_t(e)]) && !(s2 && e2[size_t(e)])) ++e;
        // Allowed only without transparency, when row is packed exactly like dst. x stops at e - 1
        // because the loop adds one.
        if (e > x) {
          memcpy(dst + size_t(x) * u, &row[size_t(x) * n], size_t(e - x) * u);
          x = e - 1;
          continue;
        }
      }
      unsigned wt = 255;
      // Edge bytes are 0 where fully selected, so the weight is their complement. Two selections
      // multiply: edges of 127 and 127 give 128 * 128 / 255 = 64.
      if (s1 && s2)
        wt = (255u - e2[size_t(x)]) * (255u - e1[size_t(x)]) / 255u;
      else if (s1)
        wt = 255u - e1[size_t(x)];
      else if (s2)
        wt = 255u - e2[size_t(x)];
      if (weighted && wt == 0) continue;
      const uint8_t *src = &row[size_t(x) * n * bytes];
      if (bytes == 1) {
        uint8_t *d = dst + size_t(x) * u;
        for (int k = 0; k < u; ++k) d[k] = uint8_t(wt == 255 ? src[k] : Blend(src[k], d[k], wt));
      } else {
        uint16_t *d = reinterpret_cast<uint16_t *>(dst) + size_t(x) * u;
        for (int k = 0; k < u; ++k) {
          // Puts the sample together with its low byte first, from a byte buffer that may not be
          // aligned.
          const unsigned now = unsigned(src[2 * k]) | unsigned(src[2 * k + 1]) << 8;
          d[k] = uint16_t(wt == 255 ? now : Blend(now, d[k], wt));
        }
      }
      if (adst) {
        // a 16-bit transparency sample contributes its more significant byte
        const unsigned t = bytes == 1 ? src[u] : src[2 * u + 1];
        adst[x] = uint8_t(wt == 255 ? t : (adst[x] * (255 - wt) + t * wt) / 255);
      }
    }
    // The test comes after a finished row, so stopping leaves whole rows written and still reaches
    // the releases below.
    if (a.step && a.step()) break;
  }
  if (img) plugsupport::DeleteWAPIX(img);
  if (alp) plugsupport::DeleteWAPIX(alp);
  if (s1) FreeAccessToSmoothedEdge(s1);
  if (s2) FreeAccessToSmoothedEdge(s2);
}

}  // namespace filterhost
