// The image document's container item.
#include "cntritem.h"

IMPLEMENT_SERIAL(CLvex40CntrItem, COleClientItem, 0)

CLvex40CntrItem::CLvex40CntrItem(CLvex40Doc *container) : COleClientItem(container) {}

void CLvex40CntrItem::OnChange(OLE_NOTIFICATION what, DWORD param) {
  COleClientItem::OnChange(what, param);
  if (CLvex40Doc *doc = GetDocument()) doc->InvalidateAllViews(nullptr, nullptr, TRUE);
}

BOOL CLvex40CntrItem::OnChangeItemPosition(const CRect &pos) {
  return COleClientItem::OnChangeItemPosition(pos) ? TRUE : FALSE;
}

void CLvex40CntrItem::OnGetItemPosition(CRect &pos) { pos.SetRect(10, 10, 210, 210); }

void CLvex40CntrItem::OnActivate() {
  // one object active in place a view: another one there is closed, saved when changed
  if (COleDocument *doc = COleClientItem::GetDocument())
    if (COleClientItem *other = doc->GetInPlaceActiveItem(GetActiveView()); other && other != this)
      other->Close(OLECLOSE_SAVEIFDIRTY);
  COleClientItem::OnActivate();
}

void CLvex40CntrItem::OnDeactivateUI(BOOL undoable) {
  COleClientItem::OnDeactivateUI(undoable);
  // an inside-out object stays active in place unless it is told to hide
  if (m_lpObject && (GetMiscStatus(m_nDrawAspect) & OLEMISC_INSIDEOUT))
    m_lpObject->DoVerb(OLEIVERB_HIDE, nullptr, &m_xOleClientSite, 0, nullptr, nullptr);
}

void CLvex40CntrItem::Serialize(CArchive &ar) { COleClientItem::Serialize(ar); }

BOOL CLvex40CntrItem::CanActivate() {
  CLvex40Doc *doc = GetDocument();
  if (doc && doc->IsInPlaceActive()) return FALSE;  // the document is itself edited in place elsewhere
  return COleClientItem::CanActivate();
}
