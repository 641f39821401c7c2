// STAND-IN (until the script recorder lands): the statement makers collect their texts in a
// list instead of the macro being recorded. The texts are the recorder's own; only where
// they go is the stand-in's. The statements that rebuild a selection are not written yet.
#include "docrecord.h"

#include <cstdarg>
#include <cstdio>

#include "lvex40doc.h"

namespace {
BOOL g_recOn = FALSE;
std::vector<std::string> g_recTexts;

void RecAppend(const char *format, ...) {
  char text[1200];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  g_recTexts.push_back(text);
}

// The active image window's document's active layer index; false without one.
bool RecActiveIndex(int *index) {
  CLvex40Doc *d = DocHost()->ActiveDocument();
  if (!d || !DocHost()->ActiveImageWindow() || !d->Layers()) return false;
  CLayer *l = d->GetActiveLayer();
  *index = l ? d->Layers()->GetLayerIndex(l) : -1;
  return true;
}

bool RecBegin() { return g_recOn != FALSE; }

// "SetActiveLayer(%d);" and the statement; nothing without an active image window.
template <typename... A>
void RecWithLayer(const char *format, A... args) {
  int index;
  if (!RecBegin() || !RecActiveIndex(&index)) return;
  RecAppend("SetActiveLayer(%d);", index);
  RecAppend(format, args...);
}
template <typename... A>
void RecPlain(const char *format, A... args) {
  if (RecBegin()) RecAppend(format, args...);
}
}  // namespace

void SetMacroRecording(BOOL on) { g_recOn = on ? TRUE : FALSE; }
BOOL IsMacroRecording() { return g_recOn; }
std::vector<std::string> &RecordedStatements() { return g_recTexts; }

void RecordSelection(FRAGMENT *) {}

void RecordFlattenImage() { RecPlain("FlattenImage();"); }
void RecordMergeLayer() { RecPlain("MergeLayer();"); }
void RecordMergeVisibleLayers() { RecPlain("MergeVisibleLayers();"); }
void RecordGroupLayer() { RecPlain("GroupLayer();"); }
void RecordUngroupLayer() { RecPlain("UngroupLayer();"); }
void RecordBringLayerToFront() { RecPlain("BringLayerToFront();"); }
void RecordBringLayerForward() { RecPlain("BringLayerForward();"); }
void RecordSendLayerToBack() { RecPlain("SendLayerToBack();"); }
void RecordSendLayerBackward() { RecPlain("SendLayerBackward();"); }
void RecordDeleteLayer() { RecWithLayer("DeleteLayer();"); }
void RecordCreateNewLayer(const char *name, const char *mode, int opacity, int clipping, int fill) {
  RecWithLayer("CreateNewLayer(%s,%s,%d,%d,%d);", name, mode, opacity, clipping, fill);
}
void RecordDuplicateLayer(const char *documentName, const char *newName, int flag) {
  RecWithLayer("DuplicateLayer(%s,%s,%d);", documentName, newName, flag);
}
void RecordLayerDropShadow(int softness, int opacity, int angle, int distance, int colour, int merge, int link) {
  RecWithLayer("LayerDropShadow(%d,%d,%d,%d,%d,%d,{%d,%d,%d});", angle, distance, softness, opacity, merge, link,
               colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}
void RecordTransformLayer(FRAGMENT *selection, int layerIndex, int kind, int scaled, int mapped, int rotated,
                          POINT p, SIZE z, const POINT c[4], int angle) {
  if (!RecBegin()) return;
  RecordSelection(selection);
  RecAppend("SetActiveLayer(%d);", layerIndex);
  RecAppend("TransformLayer(%d,%d,%d,%d,{%d,%d},{%d,%d},{%d,%d},{%d,%d},{%d,%d},{%d,%d},%d);", kind, scaled, mapped,
            rotated, int(p.x), int(p.y), int(z.cx), int(z.cy), int(c[0].x), int(c[0].y), int(c[1].x), int(c[1].y),
            int(c[2].x), int(c[2].y), int(c[3].x), int(c[3].y), angle);
}
void RecordCopyToNewLayer(FRAGMENT *selection, int cut) {
  int index;
  if (!RecBegin() || !RecActiveIndex(&index)) return;
  RecAppend("FreeAllFrags();");
  RecordSelection(selection);
  RecAppend("SetActiveLayer(%d);", index);
  RecAppend("CopyToNewLayer(%d);", cut);
}
void RecordSetLayerOptions(const char *name, const char *mode, int opacity, const BYTE r[8][4]) {
  unsigned v[8];
  for (int i = 0; i < 8; ++i) v[i] = unsigned(r[i][0]) | unsigned(r[i][1]) << 8 | unsigned(r[i][2]) << 16 | unsigned(r[i][3]) << 24;
  RecWithLayer("SetLayerOptions(%s,%s,%d,0x%x,0x%x,0x%x,0x%x,0x%x,0x%x,0x%x,0x%x);", name, mode, opacity, v[0], v[1],
               v[2], v[3], v[4], v[5], v[6], v[7]);
}
void RecordChangeLayerMergeMode(const char *modeName) { RecWithLayer("ChangeLayerMergeMode(%s);", modeName); }
void RecordSetLayerOpacity(int percent) { RecWithLayer("SetLayerOpacity(%d);", percent); }
void RecordShowLayer(int index) {
  if (!RecBegin()) return;
  RecAppend("SetActiveLayer(%d);", index);
  RecAppend("ShowLayer();");
}
void RecordHideLayer(int index) {
  if (!RecBegin()) return;
  RecAppend("SetActiveLayer(%d);", index);
  RecAppend("HideLayer();");
}
void RecordEditLayerMask(int index, int flag) {
  if (!RecBegin()) return;
  RecAppend("SetActiveLayer(%d);", index);
  RecAppend("EditLayerMask(%d);", flag);
}
void RecordAddLayerMask(int reveal) { RecWithLayer("AddLayerMask(%d);", reveal); }
void RecordRemoveLayerMask(int apply) { RecWithLayer("RemoveLayerMask(%d);", apply); }
void RecordEnableLayerMask(int flag) { RecWithLayer("EnableLayerMask(%d);", flag); }
void RecordAddLayerMaskWithSelection(FRAGMENT *selection, int reveal) {
  int index;
  if (!RecBegin() || !RecActiveIndex(&index)) return;
  RecAppend("FreeAllFrags();");
  RecordSelection(selection);
  RecAppend("SetActiveLayer(%d);", index);
  RecAppend("AddLayerMaskWithSelection(%d);", reveal);
}
void RecordLockLayerPixels(int flag) { RecWithLayer("LockLayerPixels(%d);", flag); }
void RecordLockLayerPosition(int flag) { RecWithLayer("LockLayerPosition(%d);", flag); }
void RecordAddLayerLink(int activeIndex, int index) {
  if (!RecBegin()) return;
  RecAppend("SetActiveLayer(%d);", activeIndex);
  RecAppend("AddLayerLink(%d);", index);
}
void RecordDeleteLayerLink(int index) { RecPlain("DeleteLayerLink(%d);", index); }
void RecordAlignLayer(int kind) { RecWithLayer("AlignLayer(%d);", kind); }
void RecordDistributeLayer(int kind) { RecWithLayer("DistributeLayer(%d);", kind); }
void RecordResize(int w, int h, int xr, int yr) { RecPlain("Resize(%d,%d,%d,%d);", w, h, xr, yr); }
void RecordCanvasSize(int l, int t, int r, int b) { RecPlain("CanvasSize({%d,%d,%d,%d});", l, t, r, b); }
void RecordCrop(int l, int t, int w, int h) { RecPlain("Crop(%d,%d,%d,%d,0);", l, t, w, h); }
void RecordRotate(int hundredths) { RecPlain("Rotate(%d);", hundredths); }
void RecordFlipImage(int h, int v) { RecPlain("FlipImage(%d,%d);", h, v); }
void RecordLayerWEB(const char *text) { RecWithLayer("LayerWEB(%s);", text); }
void RecordFlipLayer(FRAGMENT *selection, int h, int v) {
  if (!RecBegin()) return;
  RecordSelection(selection);
  RecAppend("Flip(%d,%d);", h, v);
}
void RecordRotateLayer(FRAGMENT *selection, int angle) {
  if (!RecBegin()) return;
  RecordSelection(selection);
  RecAppend("RotateLayer(%d);", angle);
}
void RecordEdges(int templateId, int lighting) { RecWithLayer("Edges(%d,%d);", templateId, lighting); }
