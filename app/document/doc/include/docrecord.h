// The statement makers of the macro recorder that the document's commands call before they
// change the document. Each appends its statements to the macro being recorded and does
// nothing while recording is off; "SetActiveLayer(%d);" carries the index of the active
// layer of the active image window's document, and nothing is recorded without an active
// image window.
#pragma once

#include <windows.h>

#include <fraglib.h>

#include <string>
#include <vector>

// Recording on or off, and the statements recorded so far (oldest first).
void SetMacroRecording(BOOL on);
BOOL IsMacroRecording();
std::vector<std::string> &RecordedStatements();

// The statements that rebuild a selection.
void RecordSelection(FRAGMENT *selection);

void RecordFlattenImage();
void RecordMergeLayer();
void RecordMergeVisibleLayers();
void RecordGroupLayer();
void RecordUngroupLayer();
void RecordBringLayerToFront();
void RecordBringLayerForward();
void RecordSendLayerToBack();
void RecordSendLayerBackward();
void RecordDeleteLayer();
void RecordCreateNewLayer(const char *name, const char *blendModeName, int opacity, int clipping, int fill);
void RecordDuplicateLayer(const char *documentName, const char *newName, int flag);
void RecordCopyToNewLayer(FRAGMENT *selection, int cut);
// "LayerDropShadow(angle,distance,softness,opacity,merge,link,{r,g,b});" after the active layer.
void RecordLayerDropShadow(int softness, int opacity, int angle, int distance, int colour, int merge, int link);
// "TransformLayer(kind,scaled,mapped,rotated,{x,y},{w,h},{corners},angle);" after the selection
// and "SetActiveLayer(%d);" with the given layer index; the angle in hundredths of a degree as
// given (the caller reverses its sign).
void RecordTransformLayer(FRAGMENT *selection, int layerIndex, int kind, int scaled, int mapped, int rotated,
                          POINT position, SIZE size, const POINT corners[4], int angle);
void RecordSetLayerOptions(const char *name, const char *blendModeName, int opacity, const BYTE ranges[8][4]);
void RecordChangeLayerMergeMode(const char *modeName);
void RecordSetLayerOpacity(int percent);
void RecordShowLayer(int index);
void RecordHideLayer(int index);
void RecordEditLayerMask(int index, int flag);
void RecordAddLayerMask(int reveal);
void RecordRemoveLayerMask(int apply);
void RecordEnableLayerMask(int flag);
void RecordAddLayerMaskWithSelection(FRAGMENT *selection, int reveal);
void RecordLockLayerPixels(int flag);
void RecordLockLayerPosition(int flag);
void RecordAddLayerLink(int activeIndex, int index);
void RecordDeleteLayerLink(int index);
void RecordAlignLayer(int kind);
void RecordDistributeLayer(int kind);
void RecordResize(int width, int height, int xResolution, int yResolution);
void RecordCanvasSize(int left, int top, int right, int bottom);
void RecordCrop(int left, int top, int width, int height);
void RecordRotate(int hundredths);
void RecordFlipImage(int horizontal, int vertical);
void RecordLayerWEB(const char *text);
void RecordEdges(int templateId, int lighting);
void RecordFlipLayer(FRAGMENT *selection, int horizontal, int vertical);
void RecordRotateLayer(FRAGMENT *selection, int angle);
