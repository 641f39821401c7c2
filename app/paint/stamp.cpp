// The stamp brush: prints the layers of a layered file along the stroke, in constant,
// incremental, random or angular order, each print scaled and composed into the stroke layer
// with the stamp's own opacity, mode and mask.
#include "brush.h"
#include "paintattr.h"

#include <climits>
#include <cmath>
#include <cstring>

#include <layerfiles.h>
#include <layermgr.h>
#include <lvex40doc.h>
#include <lvex40view.h>

using ZkWA2000::WA;

namespace {
// The name and extension of a path (after its last separator).
const char *StampFileName(const char *path) {
  const char *a = std::strrchr(path, '/'), *b = std::strrchr(path, '\\');
  const char *s = a > b ? a : b;
  return s ? s + 1 : path;
}
}  // namespace

CString RelativeStampPath(const char *path) {
  if (!path || !*path) return CString();
  CString r = "brush\\";
  r += StampFileName(path);
  return r;
}

CString FullStampPath(const char *path) {
  if (!path || !*path) return CString();
  CString r = PaintProgramDir().c_str();
  r += "brush/";
  r += StampFileName(path);
  return r;
}

CLayersManager *ReadStampFile(const char *path) {
  if (!path || !*path) return nullptr;
  CLayersManager *m = new CLayersManager(static_cast<CLayersDocument *>(nullptr));
  bool ok = false;
  try {
    CFile f;
    CFileException fe;
    if (f.Open(path, CFile::modeRead | CFile::shareDenyWrite, &fe)) {
      CRWLayers rw(m, &f);
      ok = rw.ReadLayers(FALSE) && m->GetLayerCount() > 0;
      f.Close();
    }
  } catch (CException *e) {
    e->Delete();
    ok = false;
  } catch (...) {
    ok = false;
  }
  if (!ok) {
    m->Release();
    return nullptr;
  }
  return m;
}

IMPLEMENT_DYNAMIC(CStampBrush, CPaintBrush)

CStampBrush::CStampBrush() : CPaintBrush("STAMPBRUSH", ID_TOOL_STAMP, 100) {
  m_strCaption = PaintText(10332);
  m_hCursor = ::LoadCursorA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(271));
}

CStampBrush::~CStampBrush() {
  if (stamps) stamps->Release();
  stamps = nullptr;
}

void CStampBrush::SetStampFile(const char *file, int index) {
  reloadStamps = 1;
  stampFile = file ? file : "";
  selectedStamp = currentStamp = index;
}

void CStampBrush::SelectStamp(int index) {
  selectedStamp = index;
  if (stamps && index >= 0 && index < stamps->GetLayerCount()) stamps->SetActiveLayerAt(index);
}

void CStampBrush::SetShape(int, const char *name) {
  if (!name) {
    m_strShape = "";
    m_bMasksStale = 1;
    return;
  }
  if (m_strShape == name) return;
  m_strShape = name;
  m_bMasksStale = 1;
}

void CStampBrush::SizeForStamp(int w, int h) {
  int num = 1, den = 1;
  GetPressure(&num, &den);
  if (den <= 0) den = 1;
  long long dw = static_cast<long long>(w) * scale / 100 * num / den;
  long long dh = static_cast<long long>(h) * scale / 100 * num / den;
  m_nDabW = int(std::min<long long>(std::max<long long>(dw, 0), 30000));
  m_nDabH = int(std::min<long long>(std::max<long long>(dh, 0), 30000));
}

int CStampBrush::Prepare() {
  if (reloadStamps) {
    if (stamps) stamps->Release();
    stamps = ReadStampFile(FullStampPath(stampFile));
    reloadStamps = 0;
    if (stamps && selectedStamp >= 0 && selectedStamp < stamps->GetLayerCount()) stamps->SetActiveLayerAt(selectedStamp);
    if (m_hCursor) ::SetCursor(m_hCursor);
  }
  if (!stamps) {
    DocHost()->ShowMessageBox(PaintText(10373), nullptr, MB_OK | MB_ICONEXCLAMATION);
    return 0;
  }
  if (!CPaintBrush::Prepare()) return 0;
  SizeForStamp(stamps->Width(), stamps->Height());
  const int at = stamps->GetLayerIndex(stamps->GetActiveLayer());
  m_nextStamp = at < 0 ? 0 : at;
  return 1;
}

void CStampBrush::OnLButtonDown(UINT flags, int x, int y) {
  m_bDabAtPress = 0;  // the first print goes through PlaceStamp
  brush::OnLButtonDown(flags, x, y);
  if (!m_bPainting) return;
  m_nMinDist2 = (m_nDabW * m_nDabW + m_nDabH * m_nDabH) / m_nSpacing / m_nSpacing;
  PlaceStamp(m_ptLast.x, m_ptLast.y);
}

namespace {
void CALLBACK StampDdaStep(int x, int y, LPARAM data) { reinterpret_cast<CStampBrush *>(data)->PlaceStamp(x, y); }
}  // namespace

void CStampBrush::OnMouseMove(UINT flags, int x, int y) {
  m_bPressureStale = 1;
  if (!(flags & MK_LBUTTON) || !m_bPainting) return;
  POINT p{x, y};
  WindowToImage(&p);
  ::LineDDA(m_ptLast.x, m_ptLast.y, p.x, p.y, StampDdaStep, reinterpret_cast<LPARAM>(this));
  m_ptLast = p;
}

void CStampBrush::PlaceStamp(int x, int y) {
  if (!m_bFirstDab) {
    const long long dx = x - m_ptLastDab.x, dy = y - m_ptLastDab.y;
    if (dx * dx + dy * dy < m_nMinDist2) return;
  }
  currentStamp = -1;
  if (stamps && stamps->GetLayerCount() > 0) {
    const int count = stamps->GetLayerCount();
    int index = -1;
    switch (style) {
      case 0: index = stamps->GetLayerIndex(stamps->GetActiveLayer()); break;
      case 1:
        if (m_nextStamp >= count) m_nextStamp = 0;
        index = m_nextStamp++;
        break;
      case 2: index = rand() % count; break;
      case 3:
        if (!m_bFirstDab) {
          const double a = std::atan2(double(y - m_ptLastDab.y), double(x - m_ptLastDab.x)) * 57.29582790879778;
          index = int((a + 180) * count / 360);
          index = index < 0 ? 0 : (index > count - 1 ? count - 1 : index);
        }
        break;
    }
    if (CLayer *l = index >= 0 ? stamps->GetLayerAt(index) : nullptr) {
      SizeForStamp(l->Rect().right - l->Rect().left, l->Rect().bottom - l->Rect().top);
      currentStamp = index;
    }
  }
  m_ptCur = POINT{x, y};
  m_rcDab.left = x - m_nDabW / 2;
  m_rcDab.top = y - m_nDabH / 2;
  m_rcDab.right = m_rcDab.left + m_nDabW;
  m_rcDab.bottom = m_rcDab.top + m_nDabH;
  if (m_bFirstDab)
    if (CLvex40Doc *doc = Document()) doc->CreateBackup(PaintText(m_nUndoNameID));
  PaintDab(m_rcDab.left, m_rcDab.top, m_rcDab.right, m_rcDab.bottom);
  UpdateView(&m_rcDab);
  m_ptLastDab = m_ptCur;
  m_bFirstDab = 0;
}

int CStampBrush::PaintDab(int left, int top, int right, int bottom) {
  if (!m_bConfined && !GrowLayer(left, top, right, bottom)) return 0;
  const RECT dab{left, top, right, bottom};
  if (!PrepareStrokeLayer(dab, 0)) return 0;
  return StampDab(dab);
}

int CStampBrush::StampDab(const RECT &dab) {
  m_nMinDist2 = gap2;
  if (!m_pStrokeLayer || !m_pStrokeWA) return 0;
  const int type = m_pStrokeWA->GetType();
  if (type != 8 && type != 16 && type != 32 && type != 64) return 0;
  const unsigned p = unsigned(GetPressure(nullptr, nullptr));
  const RECT S = m_pStrokeLayer->Rect(), L = m_layerOptions.rect;
  if (m_pixStrokeExtra) {
    RECT a;
    if (IntersectImageRect(&a, dab, S)) {
      const int pw = m_pPaperWA ? m_pPaperWA->GetW() : 0, ph = m_pPaperWA ? m_pPaperWA->GetH() : 0;
      for (int y = a.top; y < a.bottom; ++y) {
        const int ly = y - L.top;
        BYTE *xrow = m_pixStrokeExtra->GetWriteRow(y - S.top);
        const BYTE *prow = (m_pixPaper && ph > 0) ? m_pixPaper->GetReadRow(((ly % ph) + ph) % ph) : nullptr;
        for (int x = a.left; x < a.right; ++x) {
          const int lx = x - L.left;
          int v = GetMaskValueXY(lx, ly);
          if (prow) v = v * (255 - prow[((lx % pw) + pw) % pw]) / 255;
          xrow[x - S.left] = BYTE(v);
        }
      }
    }
  }
  if (!stamps || currentStamp < 0) return 1;
  CLayer *stamp = stamps->GetLayerAt(currentStamp);
  if (!stamp || dab.right <= dab.left || dab.bottom <= dab.top) return 1;
  CLayer *copy = nullptr;
  try {
    copy = new CLayer(*stamp);
  } catch (...) {
    return 0;
  }
  const RECT sr = copy->Rect();
  const bool sameSize = sr.right - sr.left == dab.right - dab.left && sr.bottom - sr.top == dab.bottom - dab.top;
  if (sameSize) {
    copy->MoveTo(POINT{dab.left, dab.top});
  } else if (!copy->ScaleImage(dab, 1, 0, nullptr, nullptr)) {
    copy->Release();
    return 0;
  }
  LAYEROPTIONS o = copy->GetOptions();
  o.opacity = int(static_cast<long long>(o.opacity) * p / 255);
  copy->SetOptions(&o);
  if (copy->PixelType() != type) ConvertLayerPixelType(copy, type);
  if (copy->PixelType() != type) {
    copy->Release();
    return 0;
  }
  m_pStrokeLayer->ComposeLayer(copy, m_layerOptions.maskEditing && m_bConfined, FALSE, TRUE, TRUE);
  copy->Release();
  return 1;
}
