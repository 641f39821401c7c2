// The remaining document operations: the conversion of the document to grey or to colour
// (host interface F) and the view's menu of the layers under a point.
#include <cstring>

#include "lvex40doc.h"

int CLvex40Doc::ConvertPixelType(int type, BOOL progress) {
  if (type != 8 && type != 16 && type != 32 && type != 64) return 0;
  if (!m_hasLayers || !m_layers) return 0;
  m_redraw->StopWorker();
  if (progress) DocHost()->WaitCursor(TRUE);
  int ok = 1;
  LockLayers();
  for (int i = 0; i < m_layers->GetLayerCount() && ok; ++i) ok = ConvertLayerPixelType(m_layers->GetLayerAt(i), type);
  if (ok) m_layers->SetPixelType(type);
  UnlockLayers();
  if (progress) DocHost()->WaitCursor(FALSE);
  m_redraw->RestartWorker();
  return ok;
}

namespace {
int dhConvert(CLvex40Doc *d, int type, BOOL progress) {
  d->BeginLayerChange(TRUE, FALSE, nullptr);
  int r = d->ConvertPixelType(type, progress);
  d->NotifyViewsEditWA();
  d->ResetAllViews();
  d->InvalidateImageRect(nullptr, 1, 0);
  DocHost()->UpdateLayerPalette(d);
  d->EndLayerChange(TRUE, FALSE, nullptr);
  return r;
}
}  // namespace

int CLvex40Doc::ConvertToGrey(BOOL progress) { return dhConvert(this, 8, progress); }
int CLvex40Doc::ConvertToRGB() { return dhConvert(this, 16, TRUE); }

int CLvex40Doc::FillLayerMenuAtPoint(HMENU menu, int x, int y) {
  if (!menu || !m_hasLayers || !m_layers) return 0;
  for (int i = 0; i < m_layers->GetLayerCount(); ++i) {
    CLayer *l = m_layers->GetLayerAt(i);
    const RECT &r = l->Rect();
    if (x < r.left || x >= r.right || y < r.top || y >= r.bottom || !l->IsVisible()) continue;
    if (l->HasMask()) {
      POINT at{0, 0};
      ZkWA2000::WA *m = l->GetMask(&at);
      BYTE v = 255;
      if (m) {
        int mx = x - at.x, my = y - at.y;
        if (mx >= 0 && my >= 0 && mx < m->GetW() && my < m->GetH()) {
          ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> a = m->GetReadAccess();
          v = a->GetReadRow(my)[mx];
        } else {
          v = 0;
        }
        m->Release();
      }
      if (!v) continue;
    }
    CString name = l->GetName();
    char text[64];
    if (name.GetLength() > 30)
      snprintf(text, sizeof text, "%.27s...", static_cast<const char *>(name));
    else
      snprintf(text, sizeof text, "%s", static_cast<const char *>(name));
    InsertMenuA(menu, 0, MF_BYPOSITION | MF_STRING, UINT_PTR(i + 1), text);
  }
  return 1;
}
