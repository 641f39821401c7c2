// Control factories: hosted controls created from a description, cloned with their
// contents, saved into a toolbar state file and rebuilt from it; and what the bar does with
// its hosted controls (inserting, widths, the resize by mouse, colours in customize mode).
#include "uiframework.h"

#include <algorithm>

#ifndef CB_GETHORIZONTALEXTENT
// Creates, clones, saves and reloads the controls hosted on a toolbar, and ties each to a
// separator item that reserves its space. CCtrlFactory handles plain combo boxes, edits and
// buttons by window class, while CTBCtrlFactory overrides the virtual steps for the program's two
// composite controls. The bar's insert methods get the current factory from GetCtrlFactory, add
// the separator item, create or clone the window, and then register the object in m_controls and
// with a token. Cloning takes two steps that must run in order: CloneControl makes the window,
// then CopyControlContents fills it.
#define CB_GETHORIZONTALEXTENT 0x015D
#define CB_SETHORIZONTALEXTENT 0x015E
#define CB_GETDROPPEDWIDTH 0x015F
#define CB_SETDROPPEDWIDTH 0x0160
#endif

namespace {
// The current factory, not owned. It is set by the first factory constructed or by SetCtrlFactory,
// and cleared when that factory is destroyed.
CCtrlFactory *g_factory = nullptr;

std::string ClassOf(HWND w) {
  char cls[64] = {};
  if (w) ::GetClassNameA(w, cls, sizeof cls);
  return cls;
}

// The size as a rectangle at the origin, so right and bottom can be used as width and height.
CRect WindowSize(CWnd *w) {
  RECT rc;
  w->GetWindowRect(&rc);
  return CRect(0, 0, rc.right - rc.left, rc.bottom - rc.top);
}

// The height with the list open. The window rectangle of a closed combo box shows just the
// selection field and would lose the list height.
int DroppedHeight(CWnd *combo) {
  RECT drop{};
  combo->SendMessage(CB_GETDROPPEDCONTROLRECT, 0, LPARAM(&drop));
  return drop.bottom - drop.top;
}

// The same window class made again: a child of parent with the source's style, size and id.
BOOL CloneWindow(CWnd *object, CWnd *source, CWnd *parent, BOOL visible, int height) {
  DWORD style = DWORD(::GetWindowLongA(source->m_hWnd, GWL_STYLE));
  // Visibility is the one style bit not taken from the source, because a source may be hidden
  // while its copy should show.
  style = visible ? (style | WS_VISIBLE) : (style & ~WS_VISIBLE);
  DWORD ex = DWORD(::GetWindowLongA(source->m_hWnd, GWL_EXSTYLE));
  CRect rc = WindowSize(source);
  // A negative height keeps the source's own; combo boxes pass the height with the list open.
  if (height >= 0) rc.bottom = height;
  std::string cls = ClassOf(source->m_hWnd);
  // The caption is cut at 255 characters here; CloneEdit empties it and leaves the full text to
  // CopyEditContents.
  char text[256] = {};
  ::GetWindowTextA(source->m_hWnd, text, sizeof text);
  return object->CreateEx(ex, cls.c_str(), text, style | WS_CHILD, rc, parent, UINT(source->GetDlgCtrlID()));
}
}  // namespace

// The first factory constructed becomes current by itself; later ones need SetCtrlFactory.
CCtrlFactory::CCtrlFactory() {
  if (!g_factory) g_factory = this;
}

CCtrlFactory::~CCtrlFactory() {
  // Prevents a dangling pointer, and leaves the setting alone if another factory has taken over.
  if (g_factory == this) g_factory = nullptr;
}

// Falls back to a plain CCtrlFactory when none is registered, so the result is not null.
CCtrlFactory *GetCtrlFactory() {
  if (!g_factory) {
    static CCtrlFactory base;
    // The constructor of base registers it on the first pass. This line matters later, when a
    // registered factory was destroyed and the static already exists.
    if (!g_factory) g_factory = &base;
  }
  return g_factory;
}

// Null is refused and the current factory stays. The previous one is not deleted, and the new one
// must live as long as it is in use.
BOOL SetCtrlFactory(CCtrlFactory *factory) {
  if (!factory) return FALSE;
  g_factory = factory;
  return TRUE;
}

// A stock object, so callers need not delete it.
HFONT ToolBarControlFont() { return HFONT(::GetStockObject(DEFAULT_GUI_FONT)); }

// Goes by the window class, not the C++ type, so a derived class on a standard Edit window still
// counts as kEdit. Without a window the answer is kOther.
CCtrlFactory::Kind CCtrlFactory::KindOf(CWnd *control) {
  if (!control || !control->m_hWnd) return kOther;
  std::string cls = ClassOf(control->m_hWnd);
  if (lstrcmpiA(cls.c_str(), "ComboBox") == 0) return kComboBox;
  if (lstrcmpiA(cls.c_str(), "Edit") == 0) return kEdit;
  if (lstrcmpiA(cls.c_str(), "Button") == 0) return kButton;
  return kOther;
}

// The base creates nothing; InsertControlObject treats FALSE as a failure and removes the item
// again.
BOOL CCtrlFactory::CreateControl(CWnd *, DWORD, DWORD, const RECT &, UINT, CWnd *, void *) { return FALSE; }

// TRUE means that the colours were set and the brush should be used. The brush is a stock object
// and needs no cleanup.
BOOL CCtrlFactory::OnCtlColor(HDC dc, CWnd *control, HBRUSH *brush) {
  Kind k = KindOf(control);
  if (k != kComboBox && k != kEdit) return FALSE;
  ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
  ::SetBkColor(dc, ::GetSysColor(COLOR_WINDOW));
  if (brush) *brush = HBRUSH(::GetStockObject(WHITE_BRUSH));
  return TRUE;
}

BOOL CCtrlFactory::IsResizable(CWnd *control) { return KindOf(control) != kOther; }

void CCtrlFactory::InitControl(CWnd *control) {
  if (KindOf(control) == kOther) return;
  control->SendMessage(WM_SETFONT, WPARAM(ToolBarControlFont()), 0);
  // WM_SETFONT was sent with a redraw flag of 0, so the repaint is asked for here.
  control->Invalidate();
}

BOOL CCtrlFactory::CloneComboBox(CWnd *object, CWnd *source, CWnd *parent, BOOL visible) {
  // For a combo box the creation height includes the list: an open height of 200 creates the copy
  // with 203.
  return CloneWindow(object, source, parent, visible, DroppedHeight(source) + 3);
}

BOOL CCtrlFactory::CloneEdit(CWnd *object, CWnd *source, CWnd *parent, BOOL visible) {
  BOOL ok = CloneWindow(object, source, parent, visible, -1);
  if (ok) ::SetWindowTextA(object->m_hWnd, "");  // the contents come with the copy
  return ok;
}

BOOL CCtrlFactory::CloneButton(CWnd *object, CWnd *source, CWnd *parent, BOOL visible) {
  return CloneWindow(object, source, parent, visible, -1);
}

BOOL CCtrlFactory::CloneOther(CWnd *, CWnd *, CWnd *, BOOL) { return FALSE; }

// Replaces the copy's list with the source's strings and item data, then its selection and sizes.
BOOL CCtrlFactory::CopyComboBoxContents(CWnd *copy, CWnd *source) {
  int n = int(source->SendMessage(CB_GETCOUNT, 0, 0));
  copy->SendMessage(CB_RESETCONTENT, 0, 0);
  for (int i = 0; i < n; i++) {
    int len = int(source->SendMessage(CB_GETLBTEXTLEN, WPARAM(i), 0));
    // CB_GETLBTEXTLEN leaves out the terminator, hence the extra byte. On an error of -1 the
    // buffer is one zero byte and an empty string is added.
    std::string t(size_t(std::max(len, 0)) + 1, '\0');
    if (len >= 0) source->SendMessage(CB_GETLBTEXT, WPARAM(i), LPARAM(t.data()));
    int at = int(copy->SendMessage(CB_ADDSTRING, 0, LPARAM(t.c_str())));
    // The data goes to the position that CB_ADDSTRING returned, because a sorting combo box may
    // place the string somewhere other than i.
    if (at >= 0) copy->SendMessage(CB_SETITEMDATA, WPARAM(at), source->SendMessage(CB_GETITEMDATA, WPARAM(i), 0));
  }
  int sel = int(source->SendMessage(CB_GETCURSEL, 0, 0));
  // A source without a selection gives a copy with its first entry selected.
  copy->SendMessage(CB_SETCURSEL, WPARAM(sel < 0 ? 0 : sel), 0);
  copy->SendMessage(CB_SETHORIZONTALEXTENT, source->SendMessage(CB_GETHORIZONTALEXTENT, 0, 0), 0);
  copy->SendMessage(CB_SETDROPPEDWIDTH, source->SendMessage(CB_GETDROPPEDWIDTH, 0, 0), 0);
  // Index -1 addresses the selection field instead of a list entry.
  copy->SendMessage(CB_SETITEMHEIGHT, WPARAM(-1), source->SendMessage(CB_GETITEMHEIGHT, WPARAM(-1), 0));
  return TRUE;
}

BOOL CCtrlFactory::CopyEditContents(CWnd *copy, CWnd *source) {
  copy->SendMessage(EM_SETLIMITTEXT, source->SendMessage(EM_GETLIMITTEXT, 0, 0), 0);
  int len = ::GetWindowTextLengthA(source->m_hWnd);
  // One byte more than the text length for the terminator, and the call below is given that same
  // size.
  std::string t(size_t(std::max(len, 0)) + 1, '\0');
  ::GetWindowTextA(source->m_hWnd, t.data(), len + 1);
  ::SetWindowTextA(copy->m_hWnd, t.c_str());
  return TRUE;
}

BOOL CCtrlFactory::CopyButtonContents(CWnd *copy, CWnd *source) {
  copy->SendMessage(BM_SETSTATE, (source->SendMessage(BM_GETSTATE, 0, 0) & BST_PUSHED) ? 1 : 0, 0);
  copy->SendMessage(BM_SETCHECK, source->SendMessage(BM_GETCHECK, 0, 0), 0);
  // The low byte of a button's style holds its type, and BM_SETSTYLE changes that part.
  copy->SendMessage(BM_SETSTYLE, ::GetWindowLongA(source->m_hWnd, GWL_STYLE) & 0xFF, TRUE);
  // Image handles are passed on, not duplicated, so source and copy show the same icon, bitmap or
  // cursor.
  for (WPARAM type : {WPARAM(IMAGE_ICON), WPARAM(IMAGE_BITMAP), WPARAM(IMAGE_CURSOR)})
    if (LRESULT image = source->SendMessage(BM_GETIMAGE, type, 0)) copy->SendMessage(BM_SETIMAGE, type, image);
  return TRUE;
}

BOOL CCtrlFactory::CopyOtherContents(CWnd *, CWnd *) { return FALSE; }

// Writes a full record for a combo box. Other kinds get just a class name that CreateByClassName
// does not know, so loading creates nothing for them.
void CCtrlFactory::SaveControl(CWnd *control, tbfile::ControlRecord &r) {
  r = tbfile::ControlRecord{};
  if (KindOf(control) != kComboBox) {
    r.cls = "WND_UNKNOWN";
    return;
  }
  RECT rc;
  control->GetWindowRect(&rc);
  r.cls = "WND_COMBOBOX";
  r.style = DWORD(::GetWindowLongA(control->m_hWnd, GWL_STYLE));
  r.exStyle = DWORD(::GetWindowLongA(control->m_hWnd, GWL_EXSTYLE));
  r.id = UINT(control->GetDlgCtrlID());
  r.width = uint16_t(rc.right - rc.left);
  // Saved with the list height, as in CloneComboBox, because LoadControl passes it straight to
  // CreateEx.
  r.height = uint16_t(DroppedHeight(control) + 3);
  int n = int(control->SendMessage(CB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; i++) {
    int len = int(control->SendMessage(CB_GETLBTEXTLEN, WPARAM(i), 0));
    std::string t(size_t(std::max(len, 0)) + 1, '\0');
    if (len >= 0) control->SendMessage(CB_GETLBTEXT, WPARAM(i), LPARAM(t.data()));
    // The buffer includes the terminator; this cuts the string to its text before it is stored.
    t.resize(strlen(t.c_str()));
    r.items.push_back(t);
  }
  int sel = int(control->SendMessage(CB_GETCURSEL, 0, 0));
  // 0xFFFF marks no selection, and LoadControl leaves the selection alone when it finds it.
  r.selected = sel < 0 ? 0xFFFF : uint16_t(sel);
  r.horzExtent = DWORD(control->SendMessage(CB_GETHORIZONTALEXTENT, 0, 0));
  r.droppedWidth = DWORD(control->SendMessage(CB_GETDROPPEDWIDTH, 0, 0));
  r.selFieldHeight = DWORD(control->SendMessage(CB_GETITEMHEIGHT, WPARAM(-1), 0));
}

// Needs a CComboBox object without a window and a record of the combo box class. On FALSE the
// caller destroys whatever was made.
BOOL CCtrlFactory::LoadControl(CWnd *object, CCToolBar *bar, const tbfile::ControlRecord &r) {
  if (r.cls != "WND_COMBOBOX" || !dynamic_cast<CComboBox *>(object)) return FALSE;
  CRect rc(0, 0, r.width, r.height);
  // Created hidden whatever the saved style says; LoadControlRecord decides on showing it once it
  // is complete.
  if (!object->CreateEx(0, "ComboBox", "", (r.style & ~WS_VISIBLE) | WS_CHILD, rc, bar, r.id)) return FALSE;
  ::SetWindowLongA(object->m_hWnd, GWL_STYLE, LONG((r.style & ~WS_VISIBLE) | WS_CHILD));
  ::SetWindowLongA(object->m_hWnd, GWL_EXSTYLE, LONG(r.exStyle));
  if (r.hasItems)
    for (auto &t : r.items) object->SendMessage(CB_ADDSTRING, 0, LPARAM(t.c_str()));
  // Must follow the strings, since a selection in an empty list fails.
  if (r.selected != 0xFFFF) object->SendMessage(CB_SETCURSEL, r.selected, 0);
  object->SendMessage(CB_SETHORIZONTALEXTENT, r.horzExtent, 0);
  object->SendMessage(CB_SETDROPPEDWIDTH, r.droppedWidth, 0);
  object->SendMessage(CB_SETITEMHEIGHT, WPARAM(-1), LPARAM(r.selFieldHeight));
  return TRUE;
}

// Returns an object without a window, which the caller owns, or null for an unknown name.
CWnd *CCtrlFactory::CreateByClassName(const std::string &name) {
  if (name == "WND_COMBOBOX") return new CComboBox;
  if (name == "WND_EDIT") return new CEdit;
  return nullptr;
}

CWnd *CCtrlFactory::NewObjectLike(CWnd *control) {
  if (!control) return nullptr;
  // The program's own classes are tested first: KindOf sees just the window class and would give a
  // CMyEdit copy the plain CEdit type.
  if (dynamic_cast<CMColorCtrl *>(control)) return new CMColorCtrl;
  if (dynamic_cast<CMySBComboBox *>(control)) return new CMySBComboBox;
  if (dynamic_cast<CComboBoxSeparator *>(control)) return new CComboBoxSeparator;
  if (dynamic_cast<CMyEdit *>(control)) return new CMyEdit;
  switch (KindOf(control)) {
    case kComboBox: return new CComboBox;
    case kEdit: return new CEdit;
    case kButton: return new CButton;
    default: return nullptr;
  }
}

BOOL CCtrlFactory::CloneControl(CWnd *object, CWnd *source, CWnd *bar, BOOL visible) {
  // The copy must not have a window yet, while source and bar must have theirs.
  if (!object || !source || !bar || object->m_hWnd || !source->m_hWnd || !bar->m_hWnd) return FALSE;
  switch (KindOf(source)) {
    case kComboBox: return CloneComboBox(object, source, bar, visible);
    case kEdit: return CloneEdit(object, source, bar, visible);
    case kButton: return CloneButton(object, source, bar, visible);
    default: return CloneOther(object, source, bar, visible);
  }
}

BOOL CCtrlFactory::CopyControlContents(CWnd *copy, CWnd *source) {
  if (!copy || !source || !copy->m_hWnd || !source->m_hWnd) return FALSE;
  switch (KindOf(source)) {
    case kComboBox: return CopyComboBoxContents(copy, source);
    case kEdit: return CopyEditContents(copy, source);
    case kButton: return CopyButtonContents(copy, source);
    default: return CopyOtherContents(copy, source);
  }
}

// A control that can archive itself writes its own record; the rest go through SaveControl.
void CCtrlFactory::SaveControlRecord(CWnd *control, tbfile::ControlRecord &record) {
  if (auto *own = dynamic_cast<CTBArchivable *>(control)) own->SaveRecord(record);
  else SaveControl(control, record);
}

// Makes the object, lets it or LoadControl build the window, and shows or hides it at the end. The
// caller owns the result.
CWnd *CCtrlFactory::LoadControlRecord(const tbfile::ControlRecord &record, CCToolBar *bar, BOOL show) {
  CWnd *object = CreateByClassName(record.cls);
  if (!object) return nullptr;
  BOOL ok;
  if (auto *own = dynamic_cast<CTBArchivable *>(object)) {
    // Set just around LoadRecord, so code reached from there can find the bar.
    m_loadingBar = bar;
    ok = own->LoadRecord(record, bar);
    m_loadingBar = nullptr;
  } else {
    ok = LoadControl(object, bar, record);
  }
  if (!ok) {
    // The window goes before the object, and a failed load may have left either one half made.
    if (object->m_hWnd) object->DestroyWindow();
    delete object;
    return nullptr;
  }
  object->ShowWindow(show ? SW_SHOWNA : SW_HIDE);
  return object;
}

// ---- the program's factory ------------------------------------------------------------------------

BOOL CTBCtrlFactory::CreateControl(CWnd *control, DWORD, DWORD, const RECT &rect, UINT id, CWnd *bar, void *) {
  // Both controls are dialogs with their own layout, so the style arguments are not used; the size
  // and the id are applied after creation.
  BOOL made = FALSE;
  if (auto *c = dynamic_cast<CMColorCtrl *>(control)) made = c->Create(bar);
  else if (auto *l = dynamic_cast<CMySBComboBox *>(control)) made = l->CDialog::Create(256, bar);
  if (!made) return FALSE;
  control->SetWindowPos(nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ::SetWindowLongPtrA(control->m_hWnd, GWLP_ID, LONG_PTR(id));
  return TRUE;
}

BOOL CTBCtrlFactory::IsResizable(CWnd *control) {
  // Its window is not one of the standard classes, so the base would call it kOther and refuse the
  // resize.
  if (dynamic_cast<CMySBComboBox *>(control)) return TRUE;
  return CCtrlFactory::IsResizable(control);
}

BOOL CTBCtrlFactory::CloneOther(CWnd *object, CWnd *source, CWnd *parent, BOOL visible) {
  BOOL made = FALSE;
  // Both objects must be of the same class; a mismatched pair creates nothing and gives FALSE.
  if (dynamic_cast<CMColorCtrl *>(source) && dynamic_cast<CMColorCtrl *>(object))
    made = static_cast<CMColorCtrl *>(object)->Create(parent);
  else if (dynamic_cast<CMySBComboBox *>(source) && dynamic_cast<CMySBComboBox *>(object))
    made = static_cast<CMySBComboBox *>(object)->CDialog::Create(256, parent);
  if (!made) return FALSE;
  CRect rc = WindowSize(source);
  object->SetWindowPos(nullptr, 0, 0, rc.Width(), rc.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ::SetWindowLongPtrA(object->m_hWnd, GWLP_ID, LONG_PTR(source->GetDlgCtrlID()));
  object->ShowWindow(visible ? SW_SHOWNA : SW_HIDE);
  return TRUE;
}

BOOL CTBCtrlFactory::CopyOtherContents(CWnd *copy, CWnd *source) {
  if (dynamic_cast<CMColorCtrl *>(source)) {
    // The colours live in two child windows with the same ids in both dialogs, so they are copied
    // pair by pair.
    for (int id : {1167, 1168}) {
      HWND from = ::GetDlgItem(source->m_hWnd, id), to = ::GetDlgItem(copy->m_hWnd, id);
      if (from && to) SetSwatchColor(to, GetSwatchColor(from));
    }
    return TRUE;
  }
  if (dynamic_cast<CMySBComboBox *>(source)) {
    // Temporary wrappers around the inner combo boxes, so the ordinary combo box copy can be
    // reused.
    CWnd from, to;
    HWND f = ::GetDlgItem(source->m_hWnd, 1180), t = ::GetDlgItem(copy->m_hWnd, 1180);
    if (!f || !t) return FALSE;
    from.m_hWnd = f, to.m_hWnd = t;
    BOOL ok = CopyComboBoxContents(&to, &from);
    // Detached before the wrappers go out of scope, because a CWnd destructor destroys a window it
    // still holds.
    from.m_hWnd = to.m_hWnd = nullptr;
    return ok;
  }
  return FALSE;
}

CWnd *CTBCtrlFactory::CreateByClassName(const std::string &name) {
  if (name == "WND_MCOLOR") return new CMColorCtrl;
  if (name == "WND_SCOMBOBOX") return new CMySBComboBox;
  // Names not known here fall through to the standard classes.
  return CCtrlFactory::CreateByClassName(name);
}

// ---- the bar's hosted controls ------------------------------------------------------------------

int FindToolBarControls(UINT id, std::vector<CWnd *> &list) {
  // The list is rebuilt on each call, with bars in list order and the items of a bar from last to
  // first. An id of 0 gives an empty list.
  list.clear();
  if (!id) return 0;
  for (CCToolBar *bar : ToolBarList())
    for (int i = bar->GetButtonCount() - 1; i >= 0; i--)
      if (CWnd *c = bar->ControlAt(i))
        if (UINT(c->GetDlgCtrlID()) == id) list.push_back(c);
  return int(list.size());
}

namespace {
// A separator item carrying the control object, at index (the end when out of range).
int InsertControlItem(CCToolBar *bar, int index, CWnd *object, UINT id, int width) {
  TBBUTTON b{};
  // For a separator, iBitmap is the width in pixels and not an image index.
  b.iBitmap = width;
  b.idCommand = int(id);
  b.fsStyle = TBSTYLE_SEP;
  b.dwData = DWORD_PTR(object);
  b.iString = -1;
  // On a bar with 5 items, index -1 or 9 both become 5, which appends. The index actually used is
  // returned, since callers need it for the rollback.
  if (index < 0 || index > bar->GetButtonCount()) index = bar->GetButtonCount();
  if (!::SendMessageA(bar->m_hWnd, TB_INSERTBUTTONA, WPARAM(index), LPARAM(&b))) return -1;
  return index;
}
}  // namespace

CComboBox *CCToolBar::InsertComboBox(int index, DWORD style, const RECT &rect, UINT id, CRuntimeClass *cls) {
  CComboBox *combo = nullptr;
  if (cls) combo = dynamic_cast<CComboBox *>(cls->CreateObject());
  if (!combo) combo = new CComboBox;
  // The item comes first because the combo box is placed at the item's rectangle.
  int at = InsertControlItem(this, index, combo, id, rect.right - rect.left);
  if (at < 0) {
    delete combo;
    return nullptr;
  }
  RECT item;
  GetItemRect(at, &item);
  CRect rc(item.left, item.top, item.left + (rect.right - rect.left), item.top + (rect.bottom - rect.top));
  if (!combo->Create(style | WS_CHILD, rc, this, id)) {
    delete combo;
    ::SendMessageA(m_hWnd, TB_DELETEBUTTON, WPARAM(at), 0);
    return nullptr;
  }
  m_controls.push_back(combo);
  LvControlToken(combo);
  GetCtrlFactory()->InitControl(combo);
  // A disabled child window passes mouse presses to its parent, so in customize mode a press on
  // the control reaches the bar and can start a drag.
  if (IsCustomizeMode()) combo->EnableWindow(FALSE);
  AdjustLayout();
  return combo;
}

// Takes ownership of object in every case: on failure it is deleted and null is returned, so the
// caller must not touch it again.
CWnd *CCToolBar::InsertControlObject(int index, CWnd *object, DWORD style, DWORD exStyle, const RECT &rect, UINT id,
                                     void *data) {
  CCtrlFactory *factory = GetCtrlFactory();
  if (!object || !factory) {
    delete object;
    return nullptr;
  }
  int at = InsertControlItem(this, index, object, id, rect.right - rect.left);
  if (at < 0) {
    delete object;
    return nullptr;
  }
  if (!factory->CreateControl(object, style, exStyle, rect, id, this, data)) {
    // CreateControl can fail after the window exists, so the window is removed before the object
    // and its separator item.
    if (object->m_hWnd) object->DestroyWindow();
    delete object;
    ::SendMessageA(m_hWnd, TB_DELETEBUTTON, WPARAM(at), 0);
    return nullptr;
  }
  m_controls.push_back(object);
  LvControlToken(object);
  object->ShowWindow(SW_SHOWNA);
  factory->InitControl(object);
  if (IsCustomizeMode()) object->EnableWindow(FALSE);
  AdjustLayout();
  return object;
}

CWnd *CCToolBar::InsertControl(int index, CRuntimeClass *cls, DWORD style, DWORD exStyle, const RECT &rect, UINT id,
                               void *data) {
  if (!cls || !GetCtrlFactory()) return nullptr;
  CObject *made = cls->CreateObject();
  // A class that is not a window is deleted again through the CObject pointer.
  CWnd *object = dynamic_cast<CWnd *>(made);
  if (!object) {
    delete made;
    return nullptr;
  }
  return InsertControlObject(index, object, style, exStyle, rect, id, data);
}

// Leaves the source as it is and returns the new control, or null with nothing left on the bar.
CWnd *CCToolBar::InsertControlCopy(int index, CWnd *source) {
  CCtrlFactory *factory = GetCtrlFactory();
  if (!source || !source->m_hWnd || !factory) return nullptr;
  CWnd *copy = factory->NewObjectLike(source);
  if (!copy) return nullptr;
  auto fail = [&]() -> CWnd * {
    if (copy->m_hWnd) copy->DestroyWindow();
    delete copy;
    return nullptr;
  };
  // Here the window precedes the item, because the item's width and id are read from the finished
  // copy.
  if (!factory->CloneControl(copy, source, this, TRUE)) return fail();
  CRect size = WindowSize(copy);
  int at = InsertControlItem(this, index, copy, UINT(copy->GetDlgCtrlID()), size.Width());
  if (at < 0) return fail();
  m_controls.push_back(copy);
  LvControlToken(copy);
  PlaceControls();
  copy->ShowWindow(SW_SHOWNA);
  factory->InitControl(copy);
  // Contents come after InitControl, so the selection field height copied from the source is not
  // overwritten by the font change.
  factory->CopyControlContents(copy, source);
  if (IsCustomizeMode()) copy->EnableWindow(FALSE);
  AdjustLayout();
  return copy;
}

BOOL CCToolBar::IsControlResizable(int index) {
  CWnd *c = ControlAt(index);
  return c && GetCtrlFactory() && GetCtrlFactory()->IsResizable(c);
}

// Sets the separator item and the window to the same width; changing just one would leave a gap or
// an overlap.
void CCToolBar::SetControlWidth(int index, int width) {
  CWnd *c = ControlAt(index);
  if (!c) return;
  // A width below one pixel would leave an item nobody can pick again.
  width = std::max(width, 1);
  TBBUTTONINFOA info{};
  info.cbSize = sizeof info;
  info.dwMask = TBIF_BYINDEX | TBIF_COMMAND | TBIF_SIZE;
  info.idCommand = c->GetDlgCtrlID();
  // The field is 16 bits wide, so a larger width is capped instead of wrapping round: 65537 would
  // become 1.
  info.cx = WORD(std::min(width, 0xFFFF));
  ::SendMessageA(m_hWnd, TB_SETBUTTONINFOA, WPARAM(index), LPARAM(&info));  // a separator's width
  CRect rc = WindowSize(c);
  c->SetWindowPos(nullptr, 0, 0, width, rc.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// TRUE over the last four pixels of the selected control's item: with a right edge of 120, x from
// 116 to 119.
BOOL CCToolBar::InResizeBand(CPoint point) const {
  if (!IsCustomizeMode() || m_selected < 0) return FALSE;
  if (!const_cast<CCToolBar *>(this)->IsControlResizable(m_selected)) return FALSE;
  RECT item;
  GetItemRect(m_selected, &item);
  return point.y >= item.top && point.y < item.bottom && point.x < item.right && point.x >= item.right - 4;
}
