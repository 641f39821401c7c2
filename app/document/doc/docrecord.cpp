// The recording operations of the document's commands (see docrecord.h): each builds its
// statement list and hands it to the macro recorder.
#include "docrecord.h"

#include <langlex.h>
#include <langrecord.h>

#include <cstdarg>
#include <cstdio>

#include "docclip.h"
#include "lvex40doc.h"
#include "selstore.h"

namespace {

// Text passes through these three variables as follows: while g_drCollecting is set, DrCollect is
// the record target and appends to g_drCollected, and g_drSaved holds the target that was in place
// before, to be put back when collecting ends. Nothing here locks them.
std::vector<std::string> g_drCollected;
LangRecordTarget g_drSaved = nullptr;
bool g_drCollecting = false;

// Appends the whole list in order, so the SetActiveLayer statement stays directly before the
// statement that depends on it.
void DrCollect(const LangStatementList &list) { g_drCollected.insert(g_drCollected.end(), list.begin(), list.end()); }

// Mask selections are written as the document's selection files.
int DrWriteMask(FRAGMENT *mask, const char *path) { return SaveSelectionToFile(mask, path); }
// The constructor runs during static initialization, which registers DrWriteMask without any
// explicit setup call.
struct DrInstall {
  DrInstall() { SetRecordMaskWriter(DrWriteMask); }
} g_drInstall;

// Formats in two passes: the first vsnprintf only measures, the second writes. The argument list
// is copied up front because the measuring pass uses up the first one. The buffer has one byte
// more than the length for the terminator, and the final resize drops it. "Rotate(%d);" with 90
// measures 11, allocates 12 and returns the 11 characters "Rotate(90);". An empty or failed format
// gives an empty string.
std::string DrText(const char *format, ...) {
  va_list ap, copy;
  va_start(ap, format);
  va_copy(copy, ap);
  int n = vsnprintf(nullptr, 0, format, ap);
  va_end(ap);
  std::string out(n > 0 ? size_t(n) + 1 : 1, '\0');
  if (n > 0) vsnprintf(out.data(), out.size(), format, copy);
  va_end(copy);
  out.resize(n > 0 ? size_t(n) : 0);
  return out;
}

// A null text is quoted as an empty one, so callers may pass optional names unchecked. The result
// is a temporary; its c_str() stays valid only until the full expression that calls DrText ends.
std::string DrQ(const char *text) { return QuoteStringLiteral(text ? text : ""); }

// The active image window's document's active layer position; false without one.
bool DrActiveIndex(int *index) {
  // On a false return the index is left unwritten, so callers must test the result before using
  // it.
  CLvex40Doc *d = DocHost()->ActiveDocument();
  if (!d || !DocHost()->ActiveImageWindow() || !d->Layers()) return false;
  // Having no active layer is not a failure: the result is still true, with -1 as the position.
  CLayer *l = d->GetActiveLayer();
  *index = l ? d->Layers()->GetLayerIndex(l) : -1;
  return true;
}

// "SetActiveLayer(%d);" and the statement; nothing without an active image window.
void DrWithLayer(const std::string &statement) {
  // The statement text is already built when this check is made, so callers with costlier
  // arguments test IsMacroRecording themselves first.
  int index;
  if (!IsMacroRecording() || !DrActiveIndex(&index)) return;
  RecordStatements({DrText("SetActiveLayer(%d);", index), statement});
}
// For statements that concern the whole image or carry their own index: no layer is selected first
// and no active image window is required.
void DrPlain(const std::string &statement) {
  if (IsMacroRecording()) RecordStatement(statement);
}
// The caller names the layer, so the position recorded need not be that of the active one.
void DrAtLayer(int index, const std::string &statement) {
  if (IsMacroRecording()) RecordStatements({DrText("SetActiveLayer(%d);", index), statement});
}
// "FreeAllFrags();", the selection, "SetActiveLayer(%d);" (the active layer, or the given
// one when it is not negative) and the statement.
void DrWithSelection(FRAGMENT *selection, int layer, const std::string &statement) {
  // A layer of 0 or more is used as given and the active window is not consulted; only a negative
  // one makes DrActiveIndex fill in the position. With layer 2 the list gets "SetActiveLayer(2);"
  // even when no window is active.
  int index = layer;
  if (!IsMacroRecording() || (layer < 0 && !DrActiveIndex(&index))) return;
  // The order matters on playback: old selections are freed before the new one is set up, and the
  // layer is chosen last so that the statement acts on it.
  LangStatementList list{"FreeAllFrags();"};
  RecordSelection(list, selection);
  list.push_back(DrText("SetActiveLayer(%d);", index));
  list.push_back(statement);
  RecordStatements(list);
}

}  // namespace

// Repeated calls with the same value do nothing. Without the g_drCollecting test, a second start
// would save DrCollect as the previous target and stopping would then leave it installed. Neither
// start nor stop empties the collected list, so a later recording appends to the earlier one.
void SetMacroRecording(BOOL on) {
  if (on && !g_drCollecting) {
    g_drSaved = GetRecordTarget();
    SetRecordTarget(DrCollect);
    g_drCollecting = true;
  } else if (!on && g_drCollecting) {
    SetRecordTarget(g_drSaved);
    g_drSaved = nullptr;
    g_drCollecting = false;
  }
}
// Tests the target rather than g_drCollecting, so a target installed by other code also counts as
// recording, and may still do so after SetMacroRecording(FALSE) has restored it.
BOOL IsMacroRecording() { return GetRecordTarget() != nullptr; }
// Returns the live list by reference: later recordings change it, and a caller that wants a fresh
// start clears it here.
std::vector<std::string> &RecordedStatements() { return g_drCollected; }

void RecordFlattenImage() { DrPlain("FlattenImage();"); }
void RecordMergeLayer() { DrWithLayer("MergeLayer();"); }
void RecordMergeVisibleLayers() { DrPlain("MergeVisibleLayers();"); }
void RecordGroupLayer() { DrWithLayer("GroupLayer();"); }
void RecordUngroupLayer() { DrWithLayer("UngroupLayer();"); }
void RecordBringLayerToFront() { DrWithLayer("BringLayerToFront();"); }
void RecordBringLayerForward() { DrWithLayer("BringLayerForward();"); }
void RecordSendLayerToBack() { DrWithLayer("SendLayerToBack();"); }
void RecordSendLayerBackward() { DrWithLayer("SendLayerBackward();"); }
void RecordDeleteLayer() { DrWithLayer("DeleteLayer();"); }
void RecordCreateNewLayer(const char *name, const char *mode, int opacity, int clipping, int fill) {
  if (IsMacroRecording())
    DrWithLayer(DrText("CreateNewLayer(%s,%s,%d,%d,%d);", DrQ(name).c_str(), DrQ(mode).c_str(), opacity, clipping, fill));
}
// A null document name records nothing, while a null new name is written as an empty text.
void RecordDuplicateLayer(const char *documentName, const char *newName, int flag) {
  if (IsMacroRecording() && documentName)
    DrWithLayer(DrText("DuplicateLayer(%s,%s,%d);", DrQ(documentName).c_str(), DrQ(newName).c_str(), flag));
}
void RecordDuplicateImage(const char *name, int flag) {
  if (IsMacroRecording()) DrPlain(DrText("DuplicateImage(%s,%d);", DrQ(name).c_str(), flag));
}
// The colour is split from its low byte upwards, which for a COLORREF is red, green, blue:
// 0x00336699 is written as {153,102,51}.
void RecordCreateNewImage(const char *title, int width, int height, int xResolution, int yResolution,
                          COLORREF background) {
  if (IsMacroRecording())
    DrPlain(DrText("CreateNewImage(%s,%d,%d,%d,%d,{%d,%d,%d});", DrQ(title).c_str(), width, height, xResolution,
                   yResolution, int(background & 0xFF), int((background >> 8) & 0xFF), int((background >> 16) & 0xFF)));
}
// The statement's argument order differs from the parameter order: angle and distance come first,
// then softness and opacity, with the colour last, low byte first.
void RecordLayerDropShadow(int softness, int opacity, int angle, int distance, int colour, int merge, int link) {
  DrWithLayer(DrText("LayerDropShadow(%d,%d,%d,%d,%d,%d,{%d,%d,%d});", angle, distance, softness, opacity, merge, link,
                     colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));
}
void RecordTransformLayer(FRAGMENT *selection, int layerIndex, int kind, int scaled, int mapped, int rotated,
                          POINT p, SIZE z, const POINT c[4], int angle) {
  if (!IsMacroRecording()) return;
  // A negative index becomes 0 here, so DrWithSelection does not fall back to the active layer for
  // this statement.
  DrWithSelection(selection, layerIndex < 0 ? 0 : layerIndex,
                  DrText("TransformLayer(%d,%d,%d,%d,{%d,%d},{%d,%d},{%d,%d},{%d,%d},{%d,%d},{%d,%d},%d);", kind, scaled,
                         mapped, rotated, int(p.x), int(p.y), int(z.cx), int(z.cy), int(c[0].x), int(c[0].y),
                         int(c[1].x), int(c[1].y), int(c[2].x), int(c[2].y), int(c[3].x), int(c[3].y), angle));
}
void RecordCopyToNewLayer(FRAGMENT *selection, int cut) {
  if (selection) DrWithSelection(selection, -1, DrText("CopyToNewLayer(%d);", cut));
}
// The width is written multiplied by ten: 5 with flags 0 gives "ClearSelection(50,0);". The flags
// pass through unchanged.
void RecordClearSelection(FRAGMENT *selection, int width, int flags) {
  if (selection) DrWithSelection(selection, -1, DrText("ClearSelection(%d,%d);", width * 10, flags));
}
void RecordSetLayerOptions(const char *name, const char *mode, int opacity, const BYTE r[8][4]) {
  if (!IsMacroRecording()) return;
  // Each row of four bytes is packed into one number, first byte lowest: {1,2,3,4} becomes
  // 0x4030201. Converting to unsigned before shifting keeps a fourth byte of 128 or more from
  // overflowing a signed int.
  unsigned v[8];
  for (int i = 0; i < 8; ++i)
    v[i] = unsigned(r[i][0]) | unsigned(r[i][1]) << 8 | unsigned(r[i][2]) << 16 | unsigned(r[i][3]) << 24;
  DrWithLayer(DrText("SetLayerOptions(%s,%s,%d,0x%x,0x%x,0x%x,0x%x,0x%x,0x%x,0x%x,0x%x);", DrQ(name).c_str(),
                     DrQ(mode).c_str(), opacity, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]));
}
void RecordChangeLayerMergeMode(const char *modeName) {
  if (IsMacroRecording()) DrWithLayer(DrText("ChangeLayerMergeMode(%s);", DrQ(modeName).c_str()));
}
void RecordSetLayerOpacity(int percent) { DrWithLayer(DrText("SetLayerOpacity(%d);", percent)); }
void RecordShowLayer(int index) { DrAtLayer(index, "ShowLayer();"); }
void RecordHideLayer(int index) { DrAtLayer(index, "HideLayer();"); }
void RecordEditLayerMask(int index, int flag) { DrAtLayer(index, DrText("EditLayerMask(%d);", flag)); }
void RecordAddLayerMask(int reveal) { DrWithLayer(DrText("AddLayerMask(%d);", reveal)); }
void RecordRemoveLayerMask(int apply) { DrWithLayer(DrText("RemoveLayerMask(%d);", apply)); }
void RecordEnableLayerMask(int flag) { DrWithLayer(DrText("EnableLayerMask(%d);", flag)); }
void RecordAddLayerMaskWithSelection(FRAGMENT *selection, int reveal) {
  if (selection) DrWithSelection(selection, -1, DrText("AddLayerMaskWithSelection(%d);", reveal));
}
void RecordLockLayerPixels(int flag) { DrWithLayer(DrText("LockLayerPixels(%d);", flag)); }
void RecordLockLayerPosition(int flag) { DrWithLayer(DrText("LockLayerPosition(%d);", flag)); }
// The first index selects the layer through SetActiveLayer, the second becomes the statement's
// argument.
void RecordAddLayerLink(int activeIndex, int index) { DrAtLayer(activeIndex, DrText("AddLayerLink(%d);", index)); }
void RecordDeleteLayerLink(int index) { DrPlain(DrText("DeleteLayerLink(%d);", index)); }
void RecordAlignLayer(int kind) { DrWithLayer(DrText("AlignLayer(%d);", kind)); }
void RecordDistributeLayer(int kind) { DrWithLayer(DrText("DistributeLayer(%d);", kind)); }
void RecordResize(int w, int h, int xr, int yr) { DrPlain(DrText("Resize(%d,%d,%d,%d);", w, h, xr, yr)); }
void RecordCanvasSize(int l, int t, int r, int b) { DrPlain(DrText("CanvasSize({%d,%d,%d,%d});", l, t, r, b)); }
// Takes a position and a size, unlike the four braced values of CanvasSize, and the fifth argument
// is always 0.
void RecordCrop(int l, int t, int w, int h) { DrPlain(DrText("Crop(%d,%d,%d,%d,0);", l, t, w, h)); }
void RecordRotate(int hundredths) { DrPlain(DrText("Rotate(%d);", hundredths)); }
void RecordFlipImage(int h, int v) { DrPlain(DrText("FlipImage(%d,%d);", h, v)); }
void RecordLayerWEB(const char *text) {
  if (IsMacroRecording()) DrWithLayer(DrText("LayerWEB(%s);", DrQ(text).c_str()));
}
// Unlike RecordCopyToNewLayer, a null selection does not stop the recording; it is handed on to
// RecordSelection as it is.
void RecordFlipLayer(FRAGMENT *selection, int h, int v) { DrWithSelection(selection, -1, DrText("Flip(%d,%d);", h, v)); }
void RecordRotateLayer(FRAGMENT *selection, int hundredths) {
  DrWithSelection(selection, -1, DrText("RotateLayer(%d);", hundredths));
}
void RecordEdges(int templateId, int lighting) { DrWithLayer(DrText("Edges(%d,%d);", templateId, lighting)); }
