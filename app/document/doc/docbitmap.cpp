// The composite drawn into a caller's bitmap, scaled to fill it (the Navigator's thumbnail).
#include "lvex40doc.h"

#include <drawctx.h>

namespace {
// Everything DrawCompositeToBitmap holds, given back on every way out (also when the draw
// context's library throws while it is configured or draws).
struct DbHeld {
  HDC memory = nullptr;
  HGDIOBJ oldBitmap = nullptr;
  HRGN region = nullptr;
  ZK_DRAWCONTEXT *dc = nullptr;
  ZkWA2000::WA *composite = nullptr, *mask = nullptr;
  DbHeld() = default;
  DbHeld(const DbHeld &) = delete;
  DbHeld &operator=(const DbHeld &) = delete;
  ~DbHeld() {
    if (region) ::DeleteObject(region);
    if (memory && oldBitmap) ::SelectObject(memory, oldBitmap);
    delete dc;
    if (memory) ::DeleteDC(memory);
    if (composite) composite->Release();
    if (mask) mask->Release();
  }
};
}  // namespace

int CLvex40Doc::DrawCompositeToBitmap(HBITMAP bitmap) {
  if (!m_hasLayers || !bitmap) return 0;
  // the whole image is drawn: cells that no view shows are composed first, else they show as
  // the composite was before the change (white after a step taken back that remade it)
  if (m_redraw && m_redraw->HasHiddenWork()) m_redraw->FinishNow();
  DbHeld held;
  held.composite = GetCompositeWA();
  if (!held.composite) return 0;
  if (HDC display = ::CreateDCA("DISPLAY", nullptr, nullptr, nullptr)) {
    held.memory = ::CreateCompatibleDC(display);
    ::DeleteDC(display);
  }
  BITMAP bm = {};
  if (!held.memory || !::GetObjectA(bitmap, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return 0;
  held.dc = WACreateDrawContext(held.composite, nullptr);
  if (!held.dc) return 0;
  // drawn as the views show it: through the colour management and the monitor gamma
  const char *monitor = nullptr, *target = nullptr;
  int monitorIntent = 0, targetIntent = 0;
  if (DocHost()->ColorManagement(&monitor, &target, &monitorIntent, &targetIntent))
    held.dc->SetColorProfiles(monitor, target, monitorIntent, targetIntent);
  held.oldBitmap = ::SelectObject(held.memory, bitmap);
  if (!held.oldBitmap) return 0;
  const LONG W = held.composite->GetW(), H = held.composite->GetH();
  // the whole image fills the bitmap, its bottom row at the bottom
  held.dc->SetXF(ZKXFORM(XFFACT(0, bm.bmWidth, 0, W), XFFACT(0, bm.bmHeight, H, 0)), 1);
  held.mask = GetCompositeMaskWA();
  if (held.mask) held.dc->SetDrawContextMask(held.mask);
  ZK_MG gamma;
  DocHost()->MonitorGamma(&gamma.red, &gamma.green, &gamma.blue);
  held.dc->SetMonitorGamma(gamma);
  held.region = ::CreateRectRgn(0, 0, bm.bmWidth, bm.bmHeight);
  held.dc->Draw(held.memory, held.region, nullptr, 1, 1, nullptr);
  return 1;
}
