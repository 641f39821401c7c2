// The drawing document and view of the document/view tests: points added by dragging with
// the left button, drawn as black pixels, archived as one array; Save enabled only while
// modified. Their run-time classes and message maps are in test_docview.cpp.
#pragma once
#include <win/afxwin.h>

class CDrawDoc : public CDocument {
  DECLARE_DYNCREATE(CDrawDoc)
 public:
  CDWordArray m_points;  // x | y << 16
  void Serialize(CArchive &ar) override { m_points.Serialize(ar); }
  void DeleteContents() override { m_points.RemoveAll(); }
  void OnUpdateSave(CCmdUI *ui) { ui->Enable(IsModified()); }
  DECLARE_MESSAGE_MAP()
};

class CDrawView : public CView {
  DECLARE_DYNCREATE(CDrawView)
 public:
  CDrawDoc *doc() const { return static_cast<CDrawDoc *>(GetDocument()); }
  void OnDraw(CDC *dc) override {
    for (INT_PTR i = 0; i < doc()->m_points.GetSize(); ++i) {
      DWORD p = doc()->m_points[i];
      dc->SetPixel(int(p & 0xFFFF), int(p >> 16), RGB(0, 0, 0));
    }
  }
  void add(CPoint p) {
    if (p.x < 0 || p.y < 0) return;
    doc()->m_points.Add(DWORD(p.x) | DWORD(p.y) << 16);
    doc()->SetModifiedFlag();
    doc()->UpdateAllViews(nullptr);
  }
  void OnLButtonDown(UINT, CPoint p) {
    SetCapture();
    add(p);
  }
  void OnMouseMove(UINT flags, CPoint p) {
    if (flags & MK_LBUTTON) add(p);
  }
  void OnLButtonUp(UINT, CPoint) { ::ReleaseCapture(); }
  DECLARE_MESSAGE_MAP()
};
