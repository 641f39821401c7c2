// The image document's container item: an object embedded in an image document. It keeps the
// framework's handling but for its place (always 10, 10, 210, 210), a repaint of every view of
// the document when the object changes, one object active in place a view, the inside-out
// object hidden when its user interface goes, and no activation while the document itself is
// being edited in place inside another program.
#pragma once

#include <win/afxole.h>

#include <lvex40doc.h>

class CLvex40CntrItem : public COleClientItem {
  DECLARE_SERIAL(CLvex40CntrItem)
 public:
  explicit CLvex40CntrItem(CLvex40Doc *container = nullptr);
  CLvex40Doc *GetDocument() const { return static_cast<CLvex40Doc *>(COleClientItem::GetDocument()); }

  void OnChange(OLE_NOTIFICATION what, DWORD param) override;
  BOOL OnChangeItemPosition(const CRect &pos) override;
  void OnGetItemPosition(CRect &pos) override;
  void OnActivate() override;
  void OnDeactivateUI(BOOL undoable) override;
  void Serialize(CArchive &ar) override;
  BOOL CanActivate() override;
};
