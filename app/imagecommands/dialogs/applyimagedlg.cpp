// "Apply Image" and "Mixing": the lists of open documents, layers and channels, the settings,
// and the result shown in the document while the dialog is open.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <doccmdhost.h>
#include <docclip.h>
#include <fraglib.h>
#include <layer.h>
#include <layermgr.h>
#include <layernames.h>
#include <lvex40doc.h>

#include "applyimagedlg.h"
#include "imagedialogs.h"
#include "layerdialogs.h"

// Runs the two modal dialogs that combine layers and channels of open documents of equal size.
// OnInitDialog fills the lists from the stored settings, and OnCommand then reads the controls
// into members after each change and renews the result where needed. CApplyImage puts a composed
// layer in place of the active one and takes its input from a saved state, while CMixingsDlg
// computes into a layer of its own and delivers it as a new document or a selection. The
// destructors store the settings, and only after OK. The m_ready and m_quiet flags keep changes
// made by the code itself from counting as the user's.
void LvImageCommandResources();

namespace {

// The numbers hold within one dialog only: 1197 is a mask label here and the Bottom channel list
// in Mixing.
enum {
  kAiSourceDoc = 1145, kAiSourceLayer = 1146, kAiSourceChannel = 1148, kAiSourceInvert = 1150,
  kAiTarget = 1153, kAiMode = 1155, kAiOpacity = 1083, kAiOpacitySpin = 1158, kAiScale = 1188,
  kAiOffset = 1189, kAiScaleLabel = 1186, kAiOffsetLabel = 1191, kAiPreserve = 1160, kAiMask = 1162,
  kAiMaskDoc = 1198, kAiMaskLayer = 1175, kAiMaskChannel = 1181, kAiMaskInvert = 1187, kAiMaskGroup = 1184,
  kAiMaskLabel1 = 1178, kAiMaskLabel2 = 1197, kAiBlending = 1190, kAiPreview = 196,
};
enum {
  kMxMode = 1155, kMxOpacity = 1083, kMxOpacitySpin = 1249, kMxScale = 1188, kMxOffset = 1189,
  kMxScaleLabel = 1186, kMxOffsetLabel = 1191, kMxMask = 1162, kMxMaskInvert = 1187, kMxMaskGroup = 1213,
  kMxMaskLabel1 = 1210, kMxMaskLabel2 = 1211, kMxBlending = 1151, kMxResult = 1089, kMxResultLabel = 1202,
  kMxPreview = 196,
};
// top, bottom, mask: document, layer, channel, Invert
const int kMxIds[3][4] = {{1180, 1192, 1193, 1194}, {1195, 1196, 1197, 1198}, {1206, 1207, 1208, 1187}};
// The order matches the rows of kMxIds, and each word starts a settings key, as in "Top_doc" or
// "Mask_inverted".
const char *const kMxKeys[3] = {"Top", "Bottom", "Mask"};

const char kAiSection[] = "APPLY IMAGE";
const char kMxSection[] = "MIXINGS";

// These texts are shown in the lists and also stored as settings. After a change of wording,
// stored choices no longer match and AidSelect falls back to the first entry. AI_MERGED and
// unknown ids take the default.
const char *AidChannelName(int id) {
  switch (id) {
    case AI_CH_RGB: return "RGB";
    case AI_CH_RED: return "Red";
    case AI_CH_GREEN: return "Green";
    case AI_CH_BLUE: return "Blue";
    case AI_CH_TRANSPARENCY: return "Transparency";
    case AI_CH_SELECTION: return "Selection";
    case AI_CH_GREY: return "Grey";
    default: return "Merged";
  }
}

// Without an application object the default is returned and the writers below do nothing.
CString AidString(const char *section, const char *key, const char *def) {
  CWinApp *app = AfxGetApp();
  return app ? app->GetProfileString(section, key, def) : CString(def);
}
int AidInt(const char *section, const char *key, int def) {
  CWinApp *app = AfxGetApp();
  return app ? int(app->GetProfileInt(section, key, def)) : def;
}
void AidWriteString(const char *section, const char *key, const char *v) {
  if (CWinApp *app = AfxGetApp()) app->WriteProfileString(section, key, v);
}
void AidWriteInt(const char *section, const char *key, int v) {
  if (CWinApp *app = AfxGetApp()) app->WriteProfileInt(section, key, v);
}
// A stored scale (times 10000) as a factor within 1 to 2; an offset as a 16-bit value within
// -255 to 255.
double AidScale(const char *section, const char *key) {
  // A stored 15000 gives 1.5; 30000 would give 3 and is held at 2.
  return std::clamp(AidInt(section, key, 10000) / 10000.0, 1.0, 2.0);
}
int AidOffset(const char *section, const char *key) {
  // The cast to short brings back a sign stored as an unsigned 16-bit number: 65526 is read as
  // -10.
  return std::clamp(int(short(AidInt(section, key, 0))), -255, 255);
}

bool AidGrey(int type) { return type == 8 || type == 32; }
bool AidColour(int type) { return type == 16 || type == 64; }
// For these types AidFillLayers leaves out the "Merged" entry.
bool AidNoLayers(int type) { return type == 1 || type == 2 || type == 4; }

int AidAdd(CComboBox &box, const char *text, DWORD_PTR data) {
  // The data goes to the index AddString returns, as a sorted list may put the entry anywhere.
  int i = box.AddString(text);
  box.SetItemData(i, data);
  return i;
}
// An empty, unknown or differently spelled text selects the first entry, so a filled list ends up
// with a selection.
void AidSelect(CComboBox &box, const CString &stored) {
  int i = stored.IsEmpty() ? -1 : box.FindStringExact(-1, stored);
  // FindStringExact ignores case; the stored text is matched exactly
  if (i >= 0) {
    CString t;
    box.GetLBText(i, t);
    if (t != stored) i = -1;
  }
  box.SetCurSel(i >= 0 ? i : 0);
}
CString AidSelText(const CComboBox &box) {
  CString t;
  int i = box.GetCurSel();
  if (i >= 0) box.GetLBText(i, t);
  return t;
}
// The caller chooses the value for "nothing selected", because 0 is a real item value: the first
// document, for instance.
DWORD_PTR AidSelData(const CComboBox &box, DWORD_PTR none) {
  int i = box.GetCurSel();
  return i >= 0 ? box.GetItemData(i) : none;
}

// The blend modes of the list, -1 a separator.
void AidFillModes(CComboBox &box, bool grey, bool mixing) {
  // The numbers are indices for GetBlendModeName. The grey list lacks 14 and 3 to 6, the mixing
  // list lacks 3 to 6, and mixing takes precedence over grey.
  static const int colour[] = {0, 9, -1, 7, 8, 10, 12, 11, -1, 15, 16, -1, 1, 2, 13, 14, -1, 3, 4, 5, 6, -1, 17, 18};
  static const int greyModes[] = {0, 9, -1, 7, 8, 10, 12, 11, -1, 15, 16, -1, 1, 2, 13, -1, 17, 18};
  static const int mixModes[] = {0, 9, -1, 7, 8, 10, 12, 11, -1, 15, 16, -1, 1, 2, 13, 14, -1, 17, 18};
  box.ResetContent();
  const int *list = mixing ? mixModes : grey ? greyModes : colour;
  size_t n = mixing ? std::size(mixModes) : grey ? std::size(greyModes) : std::size(colour);
  // Separators are ordinary entries with the text "_".
  for (size_t i = 0; i < n; ++i) AidAdd(box, list[i] < 0 ? "_" : static_cast<const char *>(GetBlendModeName(list[i])), 0);
}

// "Merged" and a separator (documents that can hold layers), then the layers top first.
void AidFillLayers(CComboBox &box, CLayersManager *stack, int type, const CString &stored) {
  box.ResetContent();
  if (!AidNoLayers(type)) {
    // The data value 1 marks the merged entry. Layers get 0, so a layer that happens to be named
    // "Merged" is still told apart by Pick.
    AidAdd(box, AidChannelName(AI_MERGED), 1);
    AidAdd(box, "_", 0);
  }
  // Index 0 is the bottom layer, so the loop counts down. Without a stack no layers are listed.
  if (stack)
    for (int i = stack->GetLayerCount() - 1; i >= 0; --i) AidAdd(box, stack->GetLayerAt(i)->GetName(), 0);
  AidSelect(box, stored);
}

// The rendered selection of a document over the image, or null.
FRAGMENT *AidSelectionMask(CLvex40Doc *doc) {
  // The fragment from GetSelection is deleted here as soon as the mask has been rendered from it.
  FRAGMENT *sel = doc ? doc->GetSelection() : nullptr;
  if (!sel) return nullptr;
  FRAGMENT *m = CreateFragmentMaskWA(sel, 0, 0, doc->ImageWidth(), doc->ImageHeight(), FALSE);
  DeleteFragment(sel);
  LVRECT r;
  // A mask without any area counts as no selection, and the channel lists then offer no
  // "Selection" entry.
  if (m && (!GetMaskRect(m, &r) || r.width <= 0 || r.height <= 0)) {
    DeleteFragment(m);
    m = nullptr;
  }
  return m;
}

// The list's documents: the open ones of the target's size, the target first when it is
// not among them.
void AidAddDocuments(CApplyImageLayers &layers, CLvex40Doc *target, CLayersManager *targetStack,
                     const std::vector<AiOpenDocument> &open) {
  // A copy is taken because the target may have to be put in front of the caller's list.
  std::vector<AiOpenDocument> docs = open;
  bool hasTarget = false;
  for (const AiOpenDocument &d : docs) hasTarget = hasTarget || d.doc == target;
  if (!hasTarget) docs.insert(docs.begin(), AiOpenDocument{target, target->GetTitle()});
  for (const AiOpenDocument &d : docs) {
    if (!d.doc || !d.doc->Layers()) continue;
    // The composition works pixel by pixel over one image rectangle, so documents of another size
    // are left out.
    if (d.doc->ImageWidth() != target->ImageWidth() || d.doc->ImageHeight() != target->ImageHeight()) continue;
    // For the target the given stack replaces the live one. Its lists then show the state before
    // the dialog's own changes, not the layer the dialog itself puts in.
    layers.AddDocument(d.doc, d.title, d.doc == target ? targetStack : d.doc->Layers(), AidSelectionMask(d.doc));
  }
}

// The item data is the index in m_docs, and the other functions look the document up by it. The
// target is selected first; a stored title overrides this when it is in the list. With equal
// titles the last one wins, since the loop runs on.
void AidFillDocuments(CComboBox &box, const CApplyImageLayers &layers, CLvex40Doc *target, const CString &stored) {
  box.ResetContent();
  int sel = 0;
  for (size_t i = 0; i < layers.m_docs.size(); ++i) {
    int k = AidAdd(box, layers.m_docs[i].title, i);
    if (layers.m_docs[i].doc == target) sel = k;
  }
  box.SetCurSel(sel);
  if (!stored.IsEmpty()) {
    for (int i = 0; i < box.GetCount(); ++i) {
      CString t;
      box.GetLBText(i, t);
      if (t == stored) box.SetCurSel(i);
    }
  }
}

// Paletted stacks are reported as 4 unless their type is 1, so they count as neither grey nor
// colour and get no "Merged" entry. An invalid index or a missing stack gives 16.
int AidDocType(const CApplyImageLayers &layers, int index) {
  if (index < 0 || index >= int(layers.m_docs.size()) || !layers.m_docs[size_t(index)].stack) return 16;
  CLayersManager *s = layers.m_docs[size_t(index)].stack;
  return s->IsPaletted() && s->PixelType() != 1 ? 4 : s->PixelType();
}

void AidShow(HWND dlg, int id, BOOL show) { ::ShowWindow(::GetDlgItem(dlg, id), show ? SW_SHOW : SW_HIDE); }

// Whether a child is shown itself, whatever its dialog: while the dialog opens it is not visible
// yet, and neither is any child by IsWindowVisible.
BOOL AidShown(HWND dlg, int id) { return (::GetWindowLongA(::GetDlgItem(dlg, id), GWL_STYLE) & WS_VISIBLE) != 0; }

// Grows (or shrinks, by a negative height) a child's height.
void AidGrow(HWND dlg, int id, int dy) {
  // GetWindowRect answers in screen coordinates while MoveWindow places a child in its parent's
  // client area, hence the conversion of the corner.
  HWND w = ::GetDlgItem(dlg, id);
  if (!w) return;
  RECT r;
  ::GetWindowRect(w, &r);
  POINT p{r.left, r.top};
  ::ScreenToClient(dlg, &p);
  ::MoveWindow(w, p.x, p.y, r.right - r.left, r.bottom - r.top + dy, TRUE);
}
void AidMove(HWND dlg, int id, int dy) {
  HWND w = ::GetDlgItem(dlg, id);
  if (!w) return;
  RECT r;
  ::GetWindowRect(w, &r);
  POINT p{r.left, r.top};
  ::ScreenToClient(dlg, &p);
  ::MoveWindow(w, p.x, p.y + dy, r.right - r.left, r.bottom - r.top, TRUE);
}
// The dialog itself is placed in screen coordinates, so its rectangle needs no conversion.
void AidGrowWindow(HWND dlg, int dy) {
  RECT r;
  ::GetWindowRect(dlg, &r);
  ::MoveWindow(dlg, r.left, r.top, r.right - r.left, r.bottom - r.top + dy, TRUE);
}

// A number typed into an edit: TRUE with the value when the whole text is one.
BOOL AidReadDouble(HWND dlg, int id, double *out) {
  char buf[64] = "";
  ::GetDlgItemTextA(dlg, id, buf, sizeof buf);
  char *end = nullptr;
  double v = std::strtod(buf, &end);
  // Empty text and trailing characters are refused, as in "1.5x", and then out is left alone.
  if (end == buf || *end) return FALSE;
  *out = v;
  return TRUE;
}
// The value is held within 100000 either way before it becomes an int. A huge number thus stays
// outside the dialogs' ranges and is refused by their checks.
BOOL AidReadInt(HWND dlg, int id, int *out) {
  char buf[64] = "";
  ::GetDlgItemTextA(dlg, id, buf, sizeof buf);
  char *end = nullptr;
  long v = std::strtol(buf, &end, 10);
  if (end == buf || *end) return FALSE;
  *out = int(std::clamp(v, -100000L, 100000L));
  return TRUE;
}
void AidSetDouble(HWND dlg, int id, double v) {
  char buf[32];
  // The %g format drops trailing zeros: 1.5 shows as "1.5" and 1.0 as "1".
  std::snprintf(buf, sizeof buf, "%g", v);
  ::SetDlgItemTextA(dlg, id, buf);
}

// The warning of an edit outside its range (the data exchange's message).
void AidRangeWarning(HWND dlg, const char *text) { ::MessageBoxA(dlg, text, nullptr, MB_OK | MB_ICONEXCLAMATION); }

}  // namespace

// =======================================================================================
// Apply Image

CApplyImage::CApplyImage(CWnd *parent) : CMyModalDlg(242) {
  LvImageCommandResources();
  m_pParentWnd = parent;
  // The settings must be in the members before OnInitDialog, which selects the list entries by
  // them.
  ReadSettings();
}

CApplyImage::~CApplyImage() {
  // Cancel also reads the controls into the members, but the flag then stays unset and nothing is
  // stored.
  if (m_endedOk) WriteSettings();
  DropSource();
  DropMask();
}

// Names are kept as text and matched against the lists later, since the documents may differ next
// time. Numbers are forced into range here: a stored opacity of 300 gives 100.
void CApplyImage::ReadSettings() {
  m_sourceDoc = AidString(kAiSection, "Source_doc", "");
  m_sourceLayer = AidString(kAiSection, "Source_layer", AidChannelName(AI_MERGED));
  m_sourceChannel = AidString(kAiSection, "Source_channel", "RGB");
  m_sourceInverted = AidInt(kAiSection, "Source_inverted", 0) ? 1 : 0;
  m_maskDoc = AidString(kAiSection, "Mask_doc", "");
  m_maskLayer = AidString(kAiSection, "Mask_source", AidChannelName(AI_MERGED));
  m_maskChannel = AidString(kAiSection, "Mask_channel", "Grey");
  m_maskInverted = AidInt(kAiSection, "Mask_inverted", 0) ? 1 : 0;
  m_merge = AidString(kAiSection, "MERGE", GetBlendModeName(0));
  m_preview = AidInt(kAiSection, "PREVIEW", 0) ? 1 : 0;
  m_opacity = std::clamp(AidInt(kAiSection, "OPACITY", 100), 1, 100);
  m_mask = AidInt(kAiSection, "MASK", 0) ? 1 : 0;
  m_addScale = AidScale(kAiSection, "add_scale");
  m_addOffset = AidOffset(kAiSection, "add_offset");
  m_subScale = AidScale(kAiSection, "sub_scale");
  m_subOffset = AidOffset(kAiSection, "sub_offset");
}

void CApplyImage::WriteSettings() const {
  AidWriteString(kAiSection, "Source_doc", m_sourceDoc);
  AidWriteString(kAiSection, "Source_layer", m_sourceLayer);
  AidWriteString(kAiSection, "Source_channel", m_sourceChannel);
  AidWriteInt(kAiSection, "Source_inverted", m_sourceInverted);
  AidWriteString(kAiSection, "Mask_doc", m_maskDoc);
  AidWriteString(kAiSection, "Mask_source", m_maskLayer);
  AidWriteString(kAiSection, "Mask_channel", m_maskChannel);
  AidWriteInt(kAiSection, "Mask_inverted", m_maskInverted);
  AidWriteString(kAiSection, "MERGE", m_merge);
  AidWriteInt(kAiSection, "PREVIEW", m_preview);
  AidWriteInt(kAiSection, "OPACITY", m_opacity);
  AidWriteInt(kAiSection, "MASK", m_mask);
  // Scales are stored as whole numbers times 10000, the form AidScale reads. Further decimals are
  // cut: 1.23456 is stored as 12345.
  AidWriteInt(kAiSection, "add_scale", int(m_addScale * 10000));
  AidWriteInt(kAiSection, "add_offset", m_addOffset);
  AidWriteInt(kAiSection, "sub_scale", int(m_subScale * 10000));
  AidWriteInt(kAiSection, "sub_offset", m_subOffset);
}

BOOL CApplyImage::OnInitDialog() {
  CMyModalDlg::OnInitDialog();
  // This order fixes the meaning of m_boxes in the whole class: 0 source layer, 1 source channel,
  // 2 mode, 3 mask layer, 4 mask channel, 5 source document, 6 mask document.
  const int ids[7] = {kAiSourceLayer, kAiSourceChannel, kAiMode, kAiMaskLayer, kAiMaskChannel, kAiSourceDoc, kAiMaskDoc};
  for (int i = 0; i < 7; ++i) m_boxes[i].SubclassDlgItem(UINT(ids[i]), this);
  // the mask controls' height: from the Mask box to the bottom of their group
  RECT box, group;
  ::GetWindowRect(::GetDlgItem(m_hWnd, kAiMask), &box);
  ::GetWindowRect(::GetDlgItem(m_hWnd, kAiMaskGroup), &group);
  m_maskGroupHeight = int(std::max<LONG>(0, group.bottom - box.bottom));
  // On this way out m_ready is not set, so OnCommand leaves later notifications to the base class.
  if (!m_doc || !m_doc->Layers()) {
    ShowMaskControls(FALSE);
    return TRUE;
  }
  CLayersManager *live = m_doc->Layers();
  const int type = live->PixelType();
  // the state before the command: the command's own step (one step a command)
  if (m_doc->Backups().UndoCount() > 0) m_saved = m_doc->Backups().FindStep(DocText(64), TRUE);
  CLayer *active = m_doc->GetActiveLayer();
  // A layer with locked transparency forces Preserve on, and the box is then disabled so that it
  // cannot be cleared.
  m_preserve = active && active->GetTransparencyLock() ? 1 : 0;
  ::EnableWindow(::GetDlgItem(m_hWnd, kAiPreserve), !m_preserve);
  AidFillModes(m_boxes[2], AidGrey(type), false);
  int modeAt = m_boxes[2].FindStringExact(-1, m_merge);
  // A stored mode that this list lacks, such as 3 for a grey document, leaves the list without a
  // selection.
  m_boxes[2].SetCurSel(modeAt);
  // Scale and offset have one pair of edits but two sets of values. This flag chooses the set:
  // mode 17 uses the add values, anything else the sub values.
  m_isAdd = m_merge == GetBlendModeName(17);
  m_layers.m_type = type;
  m_layers.m_image = RECT{0, 0, live->Width(), live->Height()};
  // The target comes from the saved state. Each composition thus starts from the untouched layer,
  // not from the result shown before it.
  m_layers.m_target = m_saved ? m_saved->GetActiveLayer() : nullptr;
  m_layers.m_lockDoc = m_doc;
  AidAddDocuments(m_layers, m_doc, m_saved ? m_saved : live, m_open);
  FillDocuments();
  CString target;
  // GetImage hands out a reference, which is released once the type has been read. The text
  // describes the active layer's image, not the document's type.
  ZkWA2000::WA *activeImage = active ? active->GetImage() : nullptr;
  const char *kind = activeImage && AidColour(activeImage->GetType()) ? "RGB" : "Grey";
  if (activeImage) activeImage->Release();
  target.Format("%s (%s, %s)", static_cast<const char *>(m_doc->GetTitle()),
                active ? static_cast<const char *>(active->GetName()) : "", kind);
  SetDlgItemText(kAiTarget, target);
  // The layer and channel lists depend on the selected document, so FillDocuments has to run
  // first.
  FillSourceLists();
  FillMaskLists();
  ShowMaskControls(m_mask);
  ShowToneControls();
  ::SendDlgItemMessageA(m_hWnd, kAiOpacitySpin, UDM_SETRANGE32, 1, 100);
  ShowValues();
  // This is set after all the controls are filled, because setting an edit's text sends EN_CHANGE,
  // which would otherwise be taken for typing.
  m_ready = TRUE;
  if (m_preview) ShowResult();
  return TRUE;
}

void CApplyImage::FillDocuments() {
  AidFillDocuments(m_boxes[5], m_layers, m_doc, m_sourceDoc);
  AidFillDocuments(m_boxes[6], m_layers, m_doc, m_maskDoc);
}

// Rebuilds the source's channel and layer lists for the selected document. The stored names are
// selected again when the new lists have them, otherwise the first entry is.
void CApplyImage::FillSourceLists() {
  int d = int(AidSelData(m_boxes[5], 0));
  int type = AidDocType(m_layers, d);
  CComboBox &ch = m_boxes[1];
  ch.ResetContent();
  if (AidColour(type)) {
    for (int id : {AI_CH_RGB, AI_CH_RED, AI_CH_GREEN, AI_CH_BLUE}) AidAdd(ch, AidChannelName(id), DWORD_PTR(id));
  } else {
    // Grey documents get the single entry Grey, and the remaining types, paletted ones among them,
    // the single entry RGB.
    int id = AidGrey(type) ? AI_CH_GREY : AI_CH_RGB;
    AidAdd(ch, AidChannelName(id), DWORD_PTR(id));
  }
  AidAdd(ch, AidChannelName(AI_CH_TRANSPARENCY), AI_CH_TRANSPARENCY);
  // The index is checked because AidSelData gives 0 for an empty document list as well.
  if (d < int(m_layers.m_docs.size()) && m_layers.m_docs[size_t(d)].selection) {
    AidAdd(ch, "_", 0);
    AidAdd(ch, AidChannelName(AI_CH_SELECTION), AI_CH_SELECTION);
  }
  AidSelect(ch, m_sourceChannel);
  AidFillLayers(m_boxes[0], d < int(m_layers.m_docs.size()) ? m_layers.m_docs[size_t(d)].stack : nullptr, type,
                m_sourceLayer);
}

void CApplyImage::FillMaskLists() {
  int d = int(AidSelData(m_boxes[6], 0));
  int type = AidDocType(m_layers, d);
  CComboBox &ch = m_boxes[4];
  ch.ResetContent();
  // Unlike the source, the mask has Grey in first place for each type and no RGB entry; Red, Green
  // and Blue follow for colour documents.
  AidAdd(ch, AidChannelName(AI_CH_GREY), AI_CH_GREY);
  if (AidColour(type))
    for (int id : {AI_CH_RED, AI_CH_GREEN, AI_CH_BLUE}) AidAdd(ch, AidChannelName(id), DWORD_PTR(id));
  AidAdd(ch, AidChannelName(AI_CH_TRANSPARENCY), AI_CH_TRANSPARENCY);
  if (d < int(m_layers.m_docs.size()) && m_layers.m_docs[size_t(d)].selection) {
    AidAdd(ch, "_", 0);
    AidAdd(ch, AidChannelName(AI_CH_SELECTION), AI_CH_SELECTION);
  }
  AidSelect(ch, m_maskChannel);
  AidFillLayers(m_boxes[3], d < int(m_layers.m_docs.size()) ? m_layers.m_docs[size_t(d)].stack : nullptr, type,
                m_maskLayer);
}

void CApplyImage::ShowValues() {
  CheckDlgButton(kAiSourceInvert, m_sourceInverted);
  CheckDlgButton(kAiMaskInvert, m_maskInverted);
  CheckDlgButton(kAiPreserve, m_preserve);
  CheckDlgButton(kAiMask, m_mask);
  CheckDlgButton(kAiPreview, m_preview);
  SetDlgItemInt(kAiOpacity, UINT(m_opacity), FALSE);
  AidSetDouble(m_hWnd, kAiScale, m_isAdd ? m_addScale : m_subScale);
  // The TRUE makes the call read the UINT as signed, so an offset of -10 shows as "-10".
  SetDlgItemInt(kAiOffset, UINT(m_isAdd ? m_addOffset : m_subOffset), TRUE);
}

void CApplyImage::ShowToneControls() {
  CString mode = AidSelText(m_boxes[2]);
  // Only modes 17 and 18 use scale and offset. Hiding the edits has a further effect: ReadControls
  // and OnOK skip their values while kAiScale is hidden.
  BOOL tone = mode == GetBlendModeName(17) || mode == GetBlendModeName(18);
  for (int id : {kAiScale, kAiOffset, kAiScaleLabel, kAiOffsetLabel}) AidShow(m_hWnd, id, tone);
}

void CApplyImage::ShowMaskControls(BOOL show) {
  // The state is taken before the loop changes it. The sizes then change only on a real switch,
  // and a repeated call cannot grow the dialog twice.
  const BOOL shown = AidShown(m_hWnd, kAiMaskGroup);
  for (int id : {kAiMaskDoc, kAiMaskLayer, kAiMaskChannel, kAiMaskInvert, kAiMaskGroup, kAiMaskLabel1, kAiMaskLabel2})
    AidShow(m_hWnd, id, show);
  SetDlgItemText(kAiMask, show ? "Mask:" : "Mask...");
  if (shown != show) {
    int dy = show ? m_maskGroupHeight : -m_maskGroupHeight;
    AidGrow(m_hWnd, kAiBlending, dy);
    AidGrowWindow(m_hWnd, dy);
  }
}

// The controls' values; an out-of-range scale or offset keeps the value it had.
void CApplyImage::ReadControls() {
  m_sourceDoc = AidSelText(m_boxes[5]);
  m_maskDoc = AidSelText(m_boxes[6]);
  m_sourceLayer = AidSelText(m_boxes[0]);
  m_sourceChannel = AidSelText(m_boxes[1]);
  m_merge = AidSelText(m_boxes[2]);
  m_maskLayer = AidSelText(m_boxes[3]);
  m_maskChannel = AidSelText(m_boxes[4]);
  m_sourceInverted = IsDlgButtonChecked(kAiSourceInvert) ? 1 : 0;
  m_maskInverted = IsDlgButtonChecked(kAiMaskInvert) ? 1 : 0;
  m_preserve = IsDlgButtonChecked(kAiPreserve) ? 1 : 0;
  m_mask = IsDlgButtonChecked(kAiMask) ? 1 : 0;
  m_preview = IsDlgButtonChecked(kAiPreview) ? 1 : 0;
  int v;
  // Text that is incomplete or out of range keeps the last good value, so the preview goes on
  // working while the user types.
  if (AidReadInt(m_hWnd, kAiOpacity, &v) && v >= 1 && v <= 100) m_opacity = v;
  if (AidShown(m_hWnd, kAiScale)) {
    double s;
    // On a change of mode this runs before m_isAdd is updated, so the numbers still go to the set
    // of the mode being left.
    if (AidReadDouble(m_hWnd, kAiScale, &s) && s >= 1.0 && s <= 2.0) (m_isAdd ? m_addScale : m_subScale) = s;
    if (AidReadInt(m_hWnd, kAiOffset, &v) && v >= -255 && v <= 255) (m_isAdd ? m_addOffset : m_subOffset) = v;
  }
  // The layer builder keeps its own copy of Preserve, which has to be current before anything is
  // rebuilt.
  m_layers.m_preserve = m_preserve;
}

// Turns the current selection into a request for m_layers. It reads the lists themselves, but
// takes the inversion from the members, so ReadControls has to run first.
AiPick CApplyImage::Pick(BOOL mask) const {
  AiPick p;
  const CComboBox *docs = &m_boxes[mask ? 6 : 5];
  const CComboBox &layers = m_boxes[mask ? 3 : 0], &channels = m_boxes[mask ? 4 : 1];
  p.doc = int(AidSelData(*docs, DWORD_PTR(-1)));
  p.merged = AidSelData(layers, 0) == 1;
  p.layer = AidSelText(layers);
  // A separator in the channel list carries 0, the same as no selection, and the test below turns
  // both into document -1.
  p.channel = int(AidSelData(channels, 0));
  p.invert = mask ? m_maskInverted : m_sourceInverted;
  if (layers.GetCurSel() < 0 || p.channel == 0) p.doc = -1;  // nothing chosen: no layer
  return p;
}

void CApplyImage::DropSource() {
  if (m_source) m_source->Release();
  // ShowResult takes null as the sign to build the source again, so the pointer is cleared
  // together with the release.
  m_source = nullptr;
}
void CApplyImage::DropMask() {
  if (m_maskBuilt) m_maskBuilt->Release();
  m_maskBuilt = nullptr;
}

// Takes over the caller's reference: it is released on failure and stays with the stack on
// success. Callers must not release the layer afterwards.
BOOL CApplyImage::PutInPlace(CLayer *l) {
  CLayer *active = m_doc->GetActiveLayer();
  CLayersManager *live = m_doc->Layers();
  // The new layer goes in and becomes active before the old one is deleted, so the document keeps
  // a layer and an active one throughout.
  if (!active || !live || !live->InsertLayerAbove(active, l)) {
    l->Release();
    return FALSE;
  }
  m_doc->SetActiveLayer(l, TRUE, FALSE);
  m_doc->DeleteLayer(active, FALSE, TRUE);
  DocHost()->UpdateLayerPalette(m_doc);
  DocHost()->UpdateNavigator();
  m_doc->InvalidateImageRect(nullptr, FALSE, FALSE);
  return TRUE;
}

// Builds what is missing and composes it over the saved target. m_maskBuilt and m_source are kept
// between calls, so a change of mode or opacity costs only the composition. Where a step fails,
// the function returns FALSE and the layer already in the document stays.
BOOL CApplyImage::ShowResult() {
  if (!m_doc || !m_saved || !m_saved->GetActiveLayer() || !m_doc->GetActiveLayer()) return FALSE;
  if (m_mask && !m_maskBuilt) {
    m_maskBuilt = m_layers.MaskLayer(Pick(TRUE));
    if (!m_maskBuilt) return FALSE;
  }
  if (!m_source) {
    // The mask's channel and inversion are applied while the source is weighted, not when the mask
    // layer is built. That is why a change of the inversion drops the source alone.
    AiPick mask = Pick(TRUE);
    CLayer *s = m_layers.SourceLayer(Pick(FALSE));
    if (s && m_mask) {
      CLayer *w = CApplyImageLayers::WeightByMask(s, m_maskBuilt, mask.channel, mask.invert);
      // The weighted layer replaces the plain one, which is released even when the weighting gave
      // null; the test below catches that case.
      s->Release();
      s = w;
    }
    if (!s) return FALSE;
    m_source = s;
  }
  AiBlend b;
  b.mode = m_merge;
  b.opacity = m_opacity;
  b.addScale = m_addScale;
  b.addOffset = m_addOffset;
  b.subScale = m_subScale;
  b.subOffset = m_subOffset;
  DocHost()->WaitCursor(TRUE);
  CLayer *r = m_layers.Compose(m_source, b);
  // The wait cursor is switched off before the null test, so a failed composition does not leave
  // it on.
  DocHost()->WaitCursor(FALSE);
  if (!r) return FALSE;
  r->SetVisible(TRUE);
  if (!PutInPlace(r)) return FALSE;
  m_shown = TRUE;
  return TRUE;
}

// Puts back a clone of the saved layer. The saved state keeps its own, which serves as the target
// of the next preview.
void CApplyImage::Revert() {
  if (!m_shown || !m_saved || !m_saved->GetActiveLayer()) return;
  CLayer *copy;
  try {
    copy = m_saved->GetActiveLayer()->Clone();
  } catch (...) {
    // If the clone cannot be made, the result stays in place and m_shown remains set, matching
    // what the document shows.
    return;
  }
  if (PutInPlace(copy)) m_shown = FALSE;
}

void CApplyImage::ShowOrRevert() {
  if (m_preview)
    ShowResult();
  else if (m_shown)
    Revert();
}

// Handles a change in three steps: read all the controls, drop the built layers that depend on the
// changed one, then show or revert. OK, Cancel and other notification codes go to the base class.
BOOL CApplyImage::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  if (!m_ready || m_quiet || id == IDOK || id == IDCANCEL) return CMyModalDlg::OnCommand(wParam, lParam);
  const bool picked = code == CBN_SELCHANGE, clicked = code == BN_CLICKED, edited = code == EN_CHANGE;
  if (!picked && !clicked && !edited) return CMyModalDlg::OnCommand(wParam, lParam);
  ReadControls();
  switch (id) {
    case kAiSourceDoc:
      if (!picked) break;
      FillSourceLists();
      // Refilling may have selected another layer or channel, so the members are read a second
      // time.
      ReadControls();
      DropSource();
      ShowOrRevert();
      break;
    case kAiSourceLayer:
    case kAiSourceChannel:
      if (!picked) break;
      // The mask does not depend on the source, so m_maskBuilt is kept.
      DropSource();
      ShowOrRevert();
      break;
    case kAiSourceInvert:
    case kAiMaskInvert:
      if (!clicked) break;
      // Either inversion is already worked into m_source, which is therefore rebuilt; the mask
      // layer holds no inversion and stays.
      DropSource();
      ShowOrRevert();
      break;
    case kAiMaskDoc:
      if (!picked) break;
      FillMaskLists();
      ReadControls();
      // The source carries the weight of the old mask, so it goes together with the mask.
      DropSource();
      DropMask();
      ShowOrRevert();
      break;
    case kAiMaskLayer:
    case kAiMaskChannel:
      if (!picked) break;
      DropSource();
      DropMask();
      ShowOrRevert();
      break;
    case kAiPreserve:
      if (!clicked) break;
      // Preserve affects how the layers are built, so the merged images, the source and the mask
      // made under the old value all go.
      m_layers.DropMerged();
      DropSource();
      DropMask();
      ShowOrRevert();
      break;
    case kAiMask:
      if (!clicked) break;
      ShowMaskControls(m_mask);
      // The source was built with or without the weighting and has to be made again. A mask built
      // earlier can be used once more.
      DropSource();
      if (m_preview) ShowResult();
      break;
    case kAiMode:
      if (!picked) break;
      // ReadControls has stored the edits under the old mode by now, so the flag may change and
      // the other set be shown.
      m_isAdd = m_merge == GetBlendModeName(17);
      ShowToneControls();
      // Setting the scale sends EN_CHANGE at once. Without the flag, ReadControls would then store
      // the offset still on display, from the old mode, in the new mode's set.
      m_quiet = TRUE;
      AidSetDouble(m_hWnd, kAiScale, m_isAdd ? m_addScale : m_subScale);
      SetDlgItemInt(kAiOffset, UINT(m_isAdd ? m_addOffset : m_subOffset), TRUE);
      m_quiet = FALSE;
      if (m_preview) ShowResult();
      break;
    case kAiOpacity:
    case kAiPreview:
      if (!edited && !clicked) break;
      ShowOrRevert();
      break;
    case kAiScale:
    case kAiOffset:
      if (!edited) break;
      if (m_preview) ShowResult();
      break;
  }
  return TRUE;
}

void CApplyImage::OnOK() {
  ReadControls();
  int v;
  // ReadControls silently keeps the last good value, so the text itself is tested again here; the
  // dialog stays open until it is valid.
  if (!AidReadInt(m_hWnd, kAiOpacity, &v) || v < 1 || v > 100) {
    AidRangeWarning(m_hWnd, "Please enter an integer between 1 and 100.");
    return;
  }
  // Hidden scale and offset edits are not tested, as they cannot be corrected by the user.
  if (AidShown(m_hWnd, kAiScale)) {
    double s;
    if (!AidReadDouble(m_hWnd, kAiScale, &s) || s < 1.0 || s > 2.0) {
      AidRangeWarning(m_hWnd, "Please enter a number between 1 and 2.");
      return;
    }
    if (!AidReadInt(m_hWnd, kAiOffset, &v) || v < -255 || v > 255) {
      AidRangeWarning(m_hWnd, "Please enter an integer between -255 and 255.");
      return;
    }
  }
  // the result is in place (Preview) or made now; when it cannot be made the dialog stays
  if (m_doc && !m_shown && !ShowResult()) {
    ::MessageBoxA(m_hWnd, "The image could not be applied with these choices.", "Apply Image",
                  MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  if (m_doc) m_doc->SetModifiedFlag(TRUE);
  // The destructor stores the settings when it finds this flag.
  m_endedOk = TRUE;
  CMyModalDlg::OnOK();
}

void CApplyImage::OnCancel() {
  if (m_ready) ReadControls();
  CMyModalDlg::OnCancel();
}

// =======================================================================================
// Mixing

CMixingsDlg::CMixingsDlg(CWnd *parent) : CMyModalDlg(221) {
  LvImageCommandResources();
  m_pParentWnd = parent;
  ReadSettings();
}

CMixingsDlg::~CMixingsDlg() {
  // The settings are written under the same condition as in CApplyImage. The releases that follow
  // give back the dialog's own references, each of which may be missing after a failed start.
  if (m_endedOk) WriteSettings();
  if (m_r) m_r->Release();
  if (m_w) m_w->Release();
  if (m_copy) m_copy->Release();
}

void CMixingsDlg::ReadSettings() {
  char key[32];
  // Each of the three inputs has four keys, built from its prefix: "Top_doc", "Top_layer",
  // "Top_channel" and "Top_inverted" for i = 0.
  for (int i = 0; i < 3; ++i) {
    std::snprintf(key, sizeof key, "%s_doc", kMxKeys[i]);
    m_doc3[i] = AidString(kMxSection, key, "");
    std::snprintf(key, sizeof key, "%s_layer", kMxKeys[i]);
    m_layer3[i] = AidString(kMxSection, key, AidChannelName(AI_MERGED));
    std::snprintf(key, sizeof key, "%s_channel", kMxKeys[i]);
    m_channel3[i] = AidString(kMxSection, key, "Grey");
    std::snprintf(key, sizeof key, "%s_inverted", kMxKeys[i]);
    m_inverted3[i] = AidInt(kMxSection, key, 0) ? 1 : 0;
  }
  m_merge = AidString(kMxSection, "merge", GetBlendModeName(0));
  m_preview = AidInt(kMxSection, "preview", 0) ? 1 : 0;
  // the stored opacity is clamped as a whole (300 gives 100)
  m_opacity = std::clamp(AidInt(kMxSection, "opacity", 100), 1, 100);
  m_mask = AidInt(kMxSection, "mask", 0) ? 1 : 0;
  // 0 stands for a new document and 1 for a selection, in the order of the entries added to the
  // result list.
  m_result = std::clamp(AidInt(kMxSection, "result", 0), 0, 1);
  m_addScale = AidScale(kMxSection, "add_scale");
  m_addOffset = AidOffset(kMxSection, "add_offset");
  m_subScale = AidScale(kMxSection, "sub_scale");
  m_subOffset = AidOffset(kMxSection, "sub_offset");
}

void CMixingsDlg::WriteSettings() const {
  char key[32];
  for (int i = 0; i < 3; ++i) {
    std::snprintf(key, sizeof key, "%s_doc", kMxKeys[i]);
    AidWriteString(kMxSection, key, m_doc3[i]);
    std::snprintf(key, sizeof key, "%s_layer", kMxKeys[i]);
    AidWriteString(kMxSection, key, m_layer3[i]);
    std::snprintf(key, sizeof key, "%s_channel", kMxKeys[i]);
    AidWriteString(kMxSection, key, m_channel3[i]);
    std::snprintf(key, sizeof key, "%s_inverted", kMxKeys[i]);
    AidWriteInt(kMxSection, key, m_inverted3[i]);
  }
  AidWriteString(kMxSection, "merge", m_merge);
  AidWriteInt(kMxSection, "preview", m_preview);
  AidWriteInt(kMxSection, "opacity", m_opacity);
  AidWriteInt(kMxSection, "mask", m_mask);
  AidWriteInt(kMxSection, "result", m_result);
  AidWriteInt(kMxSection, "add_scale", int(m_addScale * 10000));
  AidWriteInt(kMxSection, "add_offset", m_addOffset);
  AidWriteInt(kMxSection, "sub_scale", int(m_subScale * 10000));
  AidWriteInt(kMxSection, "sub_offset", m_subOffset);
}

BOOL CMixingsDlg::OnInitDialog() {
  CMyModalDlg::OnInitDialog();
  for (int i = 0; i < 3; ++i) {
    // Input i has its layer in box 2 * i, its channel in 2 * i + 1 and its document in 7 + i; box
    // 6 is the mode. The bottom input, i = 1, uses boxes 2, 3 and 8.
    m_boxes[2 * i].SubclassDlgItem(UINT(kMxIds[i][1]), this);
    m_boxes[2 * i + 1].SubclassDlgItem(UINT(kMxIds[i][2]), this);
  }
  m_boxes[6].SubclassDlgItem(kMxMode, this);
  for (int i = 0; i < 3; ++i) m_boxes[7 + i].SubclassDlgItem(UINT(kMxIds[i][0]), this);
  RECT box, group;
  ::GetWindowRect(::GetDlgItem(m_hWnd, kMxMask), &box);
  ::GetWindowRect(::GetDlgItem(m_hWnd, kMxMaskGroup), &group);
  m_maskGroupHeight = int(std::max<LONG>(0, group.bottom - box.bottom));
  CLayersManager *live = m_doc ? m_doc->Layers() : nullptr;
  if (!live) return TRUE;
  const int type = live->PixelType();
  const RECT image{0, 0, live->Width(), live->Height()};
  try {
    // The stack is copied before R is inserted, so the lists made from the copy cannot offer R as
    // an input to itself.
    m_copy = new CLayersManager(live);
  } catch (...) {
    return TRUE;
  }
  LAYEROPTIONS o;
  InitLayerOptions(&o);
  o.name = "Mixing";
  try {
    // When either layer cannot be made the dialog still opens, but m_ready stays unset and changes
    // are not acted on.
    m_r = new CLayer(&image, &o, type, FALSE);
    m_w = new CLayer(&image, &o, type, TRUE);
  } catch (...) {
    return TRUE;
  }
  // R waits hidden until it holds a result
  m_r->SetVisible(FALSE);
  // Remembered before R becomes active, because TakeOut has to activate this layer again.
  m_prevActive = m_doc->GetActiveLayer();
  if (!live->InsertLayerBelow(nullptr, m_r)) {
    m_r->Release();
    // A null m_r makes the later steps return early, and OnOK then just closes the dialog.
    m_r = nullptr;
    return TRUE;
  }
  m_r->AddRef();  // the stack's and ours
  m_doc->SetActiveLayer(m_r, TRUE, FALSE);
  m_layers.m_type = type;
  m_layers.m_image = image;
  m_layers.m_lockDoc = m_doc;
  // The copy stands for the target, so its entries keep naming the layers as they were when the
  // dialog opened.
  AidAddDocuments(m_layers, m_doc, m_copy, m_open);
  AidFillModes(m_boxes[6], false, true);
  m_boxes[6].SetCurSel(m_boxes[6].FindStringExact(-1, m_merge));
  m_isAdd = m_merge == GetBlendModeName(17);
  for (int i = 0; i < 3; ++i) {
    // The document must be selected before FillLists, which takes the type and the selection from
    // it.
    AidFillDocuments(m_boxes[7 + i], m_layers, m_doc, m_doc3[i]);
    FillLists(i);
  }
  ::SendDlgItemMessageA(m_hWnd, kMxResult, CB_RESETCONTENT, 0, 0);
  ::SendDlgItemMessageA(m_hWnd, kMxResult, CB_ADDSTRING, 0, LPARAM("New Document"));
  ::SendDlgItemMessageA(m_hWnd, kMxResult, CB_ADDSTRING, 0, LPARAM("Selection"));
  ::SendDlgItemMessageA(m_hWnd, kMxResult, CB_SETCURSEL, WPARAM(m_result), 0);
  ShowMaskControls(m_mask);
  ShowToneControls();
  ::SendDlgItemMessageA(m_hWnd, kMxOpacitySpin, UDM_SETRANGE32, 1, 100);
  for (int i = 0; i < 3; ++i) CheckDlgButton(kMxIds[i][3], m_inverted3[i]);
  CheckDlgButton(kMxMask, m_mask);
  CheckDlgButton(kMxPreview, m_preview);
  SetDlgItemInt(kMxOpacity, UINT(m_opacity), FALSE);
  AidSetDouble(m_hWnd, kMxScale, m_isAdd ? m_addScale : m_subScale);
  SetDlgItemInt(kMxOffset, UINT(m_isAdd ? m_addOffset : m_subOffset), TRUE);
  // From here on changes are handled; all the controls have been set by now.
  m_ready = TRUE;
  if (m_preview) ShowOrHide();
  return TRUE;
}

void CMixingsDlg::FillLists(int which) {
  int d = int(AidSelData(m_boxes[7 + which], 0));
  int type = AidDocType(m_layers, d);
  CComboBox &ch = m_boxes[2 * which + 1];
  ch.ResetContent();
  AidAdd(ch, AidChannelName(AI_CH_GREY), AI_CH_GREY);
  // The test is for "not grey", so paletted documents get Red, Green and Blue here, unlike in
  // CApplyImage::FillMaskLists.
  if (!AidGrey(type))
    for (int id : {AI_CH_RED, AI_CH_GREEN, AI_CH_BLUE}) AidAdd(ch, AidChannelName(id), DWORD_PTR(id));
  AidAdd(ch, AidChannelName(AI_CH_TRANSPARENCY), AI_CH_TRANSPARENCY);
  if (d < int(m_layers.m_docs.size()) && m_layers.m_docs[size_t(d)].selection) {
    AidAdd(ch, "_", 0);
    AidAdd(ch, AidChannelName(AI_CH_SELECTION), AI_CH_SELECTION);
  }
  AidSelect(ch, m_channel3[which]);
  AidFillLayers(m_boxes[2 * which], d < int(m_layers.m_docs.size()) ? m_layers.m_docs[size_t(d)].stack : nullptr,
                type, m_layer3[which]);
}

void CMixingsDlg::ShowToneControls() {
  CString mode = AidSelText(m_boxes[6]);
  BOOL tone = mode == GetBlendModeName(17) || mode == GetBlendModeName(18);
  for (int id : {kMxScale, kMxOffset, kMxScaleLabel, kMxOffsetLabel}) AidShow(m_hWnd, id, tone);
}

void CMixingsDlg::ShowMaskControls(BOOL show) {
  // As in Apply Image, the old state is read first so that sizes change only when the visibility
  // does.
  const BOOL shown = AidShown(m_hWnd, kMxMaskGroup);
  for (int id : {kMxIds[2][0], kMxIds[2][1], kMxIds[2][2], kMxIds[2][3], int(kMxMaskGroup), int(kMxMaskLabel1),
                 int(kMxMaskLabel2)})
    AidShow(m_hWnd, id, show);
  SetDlgItemText(kMxMask, show ? "Mask:" : "Mask...");
  if (shown != show) {
    int dy = show ? m_maskGroupHeight : -m_maskGroupHeight;
    AidGrow(m_hWnd, kMxBlending, dy);
    // The result list and its label keep their size and move by the height that the blending group
    // gains or loses.
    AidMove(m_hWnd, kMxResult, dy);
    AidMove(m_hWnd, kMxResultLabel, dy);
    AidGrowWindow(m_hWnd, dy);
  }
}

void CMixingsDlg::ReadControls() {
  for (int i = 0; i < 3; ++i) {
    m_doc3[i] = AidSelText(m_boxes[7 + i]);
    m_layer3[i] = AidSelText(m_boxes[2 * i]);
    m_channel3[i] = AidSelText(m_boxes[2 * i + 1]);
    m_inverted3[i] = IsDlgButtonChecked(kMxIds[i][3]) ? 1 : 0;
  }
  m_merge = AidSelText(m_boxes[6]);
  m_mask = IsDlgButtonChecked(kMxMask) ? 1 : 0;
  m_preview = IsDlgButtonChecked(kMxPreview) ? 1 : 0;
  // CB_GETCURSEL gives -1 without a selection, which becomes 0, a new document.
  m_result = std::max(0, int(::SendDlgItemMessageA(m_hWnd, kMxResult, CB_GETCURSEL, 0, 0)));
  int v;
  if (AidReadInt(m_hWnd, kMxOpacity, &v) && v >= 1 && v <= 100) m_opacity = v;
  if (AidShown(m_hWnd, kMxScale)) {
    double s;
    // As in Apply Image, the numbers belong to the set m_isAdd names, which on a change of mode is
    // still the old one.
    if (AidReadDouble(m_hWnd, kMxScale, &s) && s >= 1.0 && s <= 2.0) (m_isAdd ? m_addScale : m_subScale) = s;
    if (AidReadInt(m_hWnd, kMxOffset, &v) && v >= -255 && v <= 255) (m_isAdd ? m_addOffset : m_subOffset) = v;
  }
}

// The argument is 0 for top, 1 for bottom and 2 for the mask. A missing layer choice or a
// separator as the channel gives document -1.
AiPick CMixingsDlg::Pick(int which) const {
  AiPick p;
  p.doc = int(AidSelData(m_boxes[7 + which], DWORD_PTR(-1)));
  p.merged = AidSelData(m_boxes[2 * which], 0) == 1;
  p.layer = AidSelText(m_boxes[2 * which]);
  p.channel = int(AidSelData(m_boxes[2 * which + 1], 0));
  p.invert = m_inverted3[which];
  if (m_boxes[2 * which].GetCurSel() < 0 || p.channel == 0) p.doc = -1;
  return p;
}

// Computes the result into R with the current members and lists. Nothing is kept between calls
// here, so any change can simply call it again.
BOOL CMixingsDlg::Compute() {
  if (!m_r || !m_w) return FALSE;
  AiBlend b;
  b.mode = m_merge;
  b.opacity = m_opacity;
  b.addScale = m_addScale;
  b.addOffset = m_addOffset;
  b.subScale = m_subScale;
  b.subOffset = m_subOffset;
  AiPick mask = Pick(2);
  // W's mask starts hidden for every computation
  const RECT all = m_w->Rect();
  FillLayerMaskRect(m_w, &all, 0, 12);
  DocHost()->WaitCursor(TRUE);
  // The bottom input is passed before the top one, and a null mask means that masking is off.
  BOOL ok = m_layers.Compute(m_r, m_w, Pick(1), Pick(0), m_mask ? &mask : nullptr, b);
  DocHost()->WaitCursor(FALSE);
  return ok;
}

// With Preview on, the result is computed anew at each call. With Preview off, R is hidden if it
// was shown; otherwise there is nothing to repaint.
void CMixingsDlg::ShowOrHide() {
  if (!m_r) return;
  if (m_preview) {
    Compute();
    m_shown = TRUE;
    m_r->SetVisible(TRUE);
  } else if (m_shown) {
    m_shown = FALSE;
    m_r->SetVisible(FALSE);
  } else {
    return;
  }
  m_doc->InvalidateImageRect(nullptr, FALSE, FALSE);
}

BOOL CMixingsDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  if (!m_ready || m_quiet || id == IDOK || id == IDCANCEL) return CMyModalDlg::OnCommand(wParam, lParam);
  const bool picked = code == CBN_SELCHANGE, clicked = code == BN_CLICKED, edited = code == EN_CHANGE;
  if (!picked && !clicked && !edited) return CMyModalDlg::OnCommand(wParam, lParam);
  ReadControls();
  for (int i = 0; i < 3; ++i) {
    // Another document changes the lists below it, so they are refilled and the controls read
    // again before the result is renewed.
    if (id == kMxIds[i][0] && picked) {
      FillLists(i);
      ReadControls();
      ShowOrHide();
      return TRUE;
    }
    if (((id == kMxIds[i][1] || id == kMxIds[i][2]) && picked) || (id == kMxIds[i][3] && clicked)) {
      ShowOrHide();
      return TRUE;
    }
  }
  switch (id) {
    case kMxMode:
      if (!picked) break;
      m_isAdd = m_merge == GetBlendModeName(17);
      ShowToneControls();
      // The flag works as in CApplyImage: it stops the offset of the old mode from being stored in
      // the new mode's set.
      m_quiet = TRUE;
      AidSetDouble(m_hWnd, kMxScale, m_isAdd ? m_addScale : m_subScale);
      SetDlgItemInt(kMxOffset, UINT(m_isAdd ? m_addOffset : m_subOffset), TRUE);
      m_quiet = FALSE;
      if (m_preview) ShowOrHide();
      break;
    case kMxPreview:
    case kMxOpacity:
      if (clicked || edited) ShowOrHide();
      break;
    case kMxScale:
    case kMxOffset:
      // Without Preview the new value only waits in the members until the next computation.
      if (edited && m_preview) ShowOrHide();
      break;
    case kMxMask:
      if (clicked) ShowMaskControls(m_mask);  // the result follows the next other change
      break;
  }
  return TRUE;
}

// R out of the document, the remembered layer active again.
void CMixingsDlg::TakeOut() {
  if (!m_r || !m_doc || !m_doc->Layers()) return;
  const int preview = m_preview;
  // Clearing m_preview for a moment sends ShowOrHide into its hiding branch. The user's choice is
  // put back, since OnOK and the settings still need it.
  m_preview = 0;
  ShowOrHide();
  m_preview = preview;
  // The remembered layer is activated before R leaves, so the active layer is not one outside the
  // stack. The index test covers a layer that is no longer there.
  if (m_prevActive && m_doc->Layers()->GetLayerIndex(m_prevActive) >= 0) m_doc->SetActiveLayer(m_prevActive, TRUE, FALSE);
  // The dialog's own reference, added in OnInitDialog, keeps R alive, so OnOK can still compute
  // into it.
  if (m_doc->Layers()->DetachLayer(m_r)) m_r->Release();  // the stack's reference
  DocHost()->UpdateLayerPalette(m_doc);
  m_doc->InvalidateImageRect(nullptr, FALSE, FALSE);
}

void CMixingsDlg::OnOK() {
  // Set before the result is delivered, so the settings are stored even when the delivery fails.
  m_endedOk = TRUE;
  if (m_ready) ReadControls();
  // R leaves the document first; the result goes out by the new document or the selection alone.
  TakeOut();
  if (!m_r) {
    CMyModalDlg::OnOK();
    return;
  }
  // TakeOut has hidden R and cleared m_shown, so the result is computed from the final values,
  // even after a preview.
  if (!m_preview || !m_shown) Compute();
  // TakeOut or the start left R hidden, and the layer handed on has to be visible.
  m_r->SetVisible(TRUE);
  // Both results need grey pixels of type 8. If the conversion fails, either branch ends in its
  // failure message.
  const BOOL grey = ConvertLayerPixelType(m_r, 8);
  const char *failure = nullptr;
  if (m_result == 0) {
    m_delivered = grey ? DocCommandHost()->NewDocumentFromLayer(m_r, nullptr) : nullptr;
    if (m_delivered)
      m_delivered->SetModifiedFlag(TRUE);
    else
      failure = "Can't create new document!";
  } else {
    ZkWA2000::WA *img = grey ? m_r->GetImage() : nullptr;
    // The mask is placed at R's corner, so the selection lies where the pixels were.
    FRAGMENT *f = img ? CreateMaskUsingWA(img, m_r->Rect().left, m_r->Rect().top) : nullptr;
    if (img) img->Release();
    if (f) {
      m_doc->SetSelection(f, FALSE);
      // This function made the fragment and deletes it after the document has been given the
      // selection.
      DeleteFragment(f);
      DocHost()->UpdateGlobalSelection();
    } else {
      failure = "Can't create new selectiont!";
    }
  }
  // The message does not keep the dialog open: it closes with OK all the same.
  if (failure) ::MessageBoxA(m_hWnd, failure, "Lumivex Error", MB_OK | MB_ICONERROR);
  CMyModalDlg::OnOK();
}

void CMixingsDlg::OnCancel() {
  if (m_ready) ReadControls();
  // Takes R out again and activates the former layer, as on OK, but without delivering anything.
  TakeOut();
  CMyModalDlg::OnCancel();
}

// =======================================================================================

int RunApplyImageDialog(CLvex40Doc *doc, BOOL mixing, const std::vector<AiOpenDocument> &open) {
  HWND main = DocHost()->MainWindow();
  // Without a main window the dialog runs with no owner.
  CWnd *owner = main ? CWnd::FromHandle(main) : nullptr;
  if (mixing) {
    CMixingsDlg dlg(owner);
    // Both members must be set before DoModal, because OnInitDialog builds its lists from them.
    dlg.m_doc = doc;
    dlg.m_open = open;
    // Any other answer of DoModal, such as its -1 for a dialog that could not be created, is
    // reported as IDCANCEL.
    return dlg.DoModal() == IDOK ? IDOK : IDCANCEL;
  }
  CApplyImage dlg(owner);
  dlg.m_doc = doc;
  dlg.m_open = open;
  return dlg.DoModal() == IDOK ? IDOK : IDCANCEL;
}

namespace {
// The open image documents of the application's document templates.
std::vector<AiOpenDocument> AidTemplateDocuments() {
  std::vector<AiOpenDocument> open;
  CWinApp *app = AfxGetApp();
  // An empty list is enough for the dialogs above, since AidAddDocuments adds the target itself.
  if (!app || !app->m_pDocManager) return open;
  POSITION tp = app->m_pDocManager->GetFirstDocTemplatePosition();
  // GetNextDocTemplate and GetNextDoc move the position on and set it to null after the last
  // entry, which ends both loops. Documents of other classes fail the cast and are passed over.
  while (tp) {
    CDocTemplate *t = app->m_pDocManager->GetNextDocTemplate(tp);
    POSITION dp = t ? t->GetFirstDocPosition() : nullptr;
    while (dp)
      if (auto *d = dynamic_cast<CLvex40Doc *>(t->GetNextDoc(dp))) open.push_back(AiOpenDocument{d, d->GetTitle()});
  }
  return open;
}
}  // namespace

int CImageCommandsHost::ApplyImageDialog(CLvex40Doc *doc, BOOL mixing) {
  // The list is collected anew at each call, so it holds the documents open at that moment.
  return RunApplyImageDialog(doc, mixing, AidTemplateDocuments());
}

int CImageCommandsHost::DuplicateLayerDialog(CLvex40Doc *doc, CLvex40Doc *&target, CString &name, BOOL &activate) {
  return RunDuplicateLayerDialog(doc, AidTemplateDocuments(), TRUE, target, name, activate);
}
