// The recording operations of the document's, view's and Layers palette's commands: each
// writes the script statements of one user action, just before the action changes the
// document, and hands them to the macro recorder (langrecord.h), which passes them on to the
// script window when it is open, visible and recording. Texts are written with the script's
// quoting, hexadecimal words in lower case.
//
// "active layer" operations find the active image window's document and write
// "SetActiveLayer(%d);" with its active layer's position first; without an active image
// window they record nothing. "selection" operations write "FreeAllFrags();" and the
// statements that rebuild the selection before that.
#pragma once

#include <windows.h>

#include <fraglib.h>

#include <string>
#include <vector>

// Statements collected in a list instead of the script window: on, the recorder hands every
// list to RecordedStatements(); off, the target set before is back.
void SetMacroRecording(BOOL on);
// Whether anything takes recorded statements now.
BOOL IsMacroRecording();
std::vector<std::string> &RecordedStatements();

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
// The target by its title; an empty title is the image the statement runs on.
void RecordDuplicateLayer(const char *documentName, const char *newName, int flag);
void RecordDuplicateImage(const char *name, int flag);
// After the image was made: "CreateNewImage(title,w,h,xres,yres,{r,g,b});".
void RecordCreateNewImage(const char *title, int width, int height, int xResolution, int yResolution, COLORREF background);
void RecordCopyToNewLayer(FRAGMENT *selection, int cut);
void RecordClearSelection(FRAGMENT *selection, int width, int flags);
// "LayerDropShadow(angle,distance,softness,opacity,merge,link,{r,g,b});" after the active layer.
void RecordLayerDropShadow(int softness, int opacity, int angle, int distance, int colour, int merge, int link);
// "TransformLayer(kind,scaled,mapped,rotated,{x,y},{w,h},{corners},angle);" after the selection
// (none: the whole layer) and "SetActiveLayer(%d);" with the given layer index; the angle in
// hundredths of a degree as given (the caller reverses its sign).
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
// The angle in hundredths of a degree, clockwise positive.
void RecordRotate(int hundredths);
void RecordFlipImage(int horizontal, int vertical);
void RecordLayerWEB(const char *text);
void RecordEdges(int templateId, int lighting);
// The selection or, for the whole layer, an empty fragment.
void RecordFlipLayer(FRAGMENT *selection, int horizontal, int vertical);
// The angle in hundredths of a degree, clockwise positive.
void RecordRotateLayer(FRAGMENT *selection, int hundredths);
