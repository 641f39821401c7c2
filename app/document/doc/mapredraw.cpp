// The document's redraw map: the cells of the changed image composed by the map's worker for
// the views, stopped and waited for before the stack changes and for good when the document
// closes.
#include <maprect.h>

#include "lvex40doc.h"

#include <new>

namespace {

class CMapRectRedraw : public CDocRedraw, public CMapRectDoc {
 public:
  explicit CMapRectRedraw(CLvex40Doc *doc) : m_doc(doc), m_map(this) {}
  ~CMapRectRedraw() override { m_map.StopWorker(); }
  void SetImageSize(int w, int h) override { m_map.SetImageSize(w, h); }
  void QueueRect(const RECT &rc) override {
    if (!m_closed) m_map.Invalidate(&rc);
  }
  void StopWorker() override { m_map.StopWorker(); }
  void RestartWorker() override {
    if (!m_closed) m_map.Restart();
  }
  void FinishNow() override { m_map.FinishNow(); }
  bool HasHiddenWork() override { return !m_closed && m_map.HasDeferred(); }
  void PresentRect(const RECT &rc) override {
    if (!m_closed && !m_map.Present(&rc)) m_map.Invalidate(&rc);
  }
  void Close() override {
    m_closed = true;
    m_map.StopWorker();
  }
  CMapRect *Map() override { return &m_map; }

  // Memory running out (for the composite's pages or the composing's own) leaves the cell to
  // be composed again: on the worker nothing else would catch it, and the picture and the work
  // stay as they are.
  BOOL MapCompose(const RECT &rc) override {
    if (CLayersManager *m = m_doc->Layers()) {
      try {
        m->ComposeRect(&rc);
      } catch (const ZkWA2000::OutOfMemory &) {
        return FALSE;
      } catch (const std::bad_alloc &) {
        return FALSE;
      }
      m_doc->CountComposed(rc);
    }
    return TRUE;
  }
  LPARAM MapActiveLayer() override { return reinterpret_cast<LPARAM>(m_doc->GetActiveLayer()); }
  HWND MapMainFrame() override { return DocHost()->MainWindow(); }
  void MapCompositionDone() override { DocHost()->CompositionDone(m_doc); }

 private:
  CLvex40Doc *m_doc;
  bool m_closed = false;
  CMapRect m_map;
};

}  // namespace

std::unique_ptr<CDocRedraw> NewMapRedraw(CLvex40Doc *doc) { return std::unique_ptr<CDocRedraw>(new CMapRectRedraw(doc)); }
