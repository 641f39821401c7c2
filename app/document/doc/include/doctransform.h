// Geometry of a layer's selected part: lifting the selected pixels of a layer into a floating
// layer, mirrored and turned copies of a layer or its part, the same for selection masks; the
// drop shadow and the edge templates of the active layer. The document's operations are
// members of CLvex40Doc (lvex40doc.h); the helpers they share with the view are here.
#pragma once

#include "lvex40doc.h"

#include <imagexform.h>

// The Drop Shadow record (colour: red in the low byte, then green, then blue).
struct DROPSHADOW {
  int withUndo = 1;
  CLayer *shadowLayer = nullptr;  // a shadow already made (the dialog's preview) or null
  int softness = 0;
  int opacity = 75;  // percent
  int angle = 120;   // degrees
  int distance = 5;  // pixels
  int colour = 0;
  int mergeDown = 0;
  int link = 0;
};

// The selection limited to the layer's content: the layer's mask values at or above the
// IntersectLevel threshold (kept, not two-level) intersected with the selection, cut to the
// bounds of what is left; null when nothing is left.
FRAGMENT *LayerContentFragment(CLayer *l, FRAGMENT *selection);
// IntersectLevel x 255 / 100 (0 gives 1), the level read from the settings and held to 0..100.
int ContentThreshold();

// The rectangle a numeric transform works on: the layer's, or the content under a non-empty
// selection. 0 (with message 10269 for empty content) when there is none.
int GetTransformRect(CLayer *l, FRAGMENT *selection, RECT *out);
// A new work area of the rectangle's size and the layer image's (mask's) type holding the part
// of the layer's image (mask) inside the rectangle; null for no layer, an empty rectangle, no
// such image, or no memory.
ZkWA2000::WA *CopyLayerImageRect(CLayer *l, const RECT &rc);
ZkWA2000::WA *CopyLayerMaskRect(CLayer *l, const RECT &rc);
// The mask fragment mirrored in place (new fragment) or turned about its centre (degrees,
// placed at the turned bounds); null when the fragment has no mask or the engine failed.
FRAGMENT *FlipMaskFragment(FRAGMENT *f, BOOL horizontal, BOOL vertical);
FRAGMENT *RotateMaskFragment(FRAGMENT *f, double angle, XformProgress cb);

// A layer part transformed as the document's layer transform does it: the part's image, mask
// and selection mask (the last two may be null; each work area's pixel (0, 0) at the corner of
// rect, the part's rectangle) scaled, mapped onto the quadrilateral and turned by -angle
// degrees, in that order, and the corner the result goes to. The work areas that came out are
// new references the record releases; a step the engines refuse keeps the work area before it
// (with nothing asked the result is new references to the part itself). 0 without an image.
struct TransformedPart {
  ZkWA2000::WA *image = nullptr, *mask = nullptr, *selection = nullptr;
  POINT at = {0, 0};
  TransformedPart() = default;
  TransformedPart(const TransformedPart &) = delete;
  TransformedPart &operator=(const TransformedPart &) = delete;
  ~TransformedPart();
};
int TransformLayerPart(ZkWA2000::WA *image, ZkWA2000::WA *mask, ZkWA2000::WA *selection, const RECT &rect,
                       int positionMode, int x, int y, int scale, int width, int height, int distort,
                       const XFORMQUAD *quad, int rotate, double angle, TransformedPart *out);

// The shadow copy's offset of the Edges command's light (0 none, 1 top left, 2 top right,
// 3 bottom left, 4 bottom right), image pixels with rows counted upward.
POINT EdgeLightOffset(int lighting);
// The drop shadow's top-left corner for the layer's rectangle.
POINT ShadowCorner(const RECT &r, int angle, int distance);

// Laying an edge template (a bitmap resource of the program) over a mask work area in place:
// 1 done. The picture factory installs it; without one the mask stays as it is.
typedef int (*EdgeTemplateProc)(ZkWA2000::WA *mask, UINT templateId);
void SetEdgeTemplateProc(EdgeTemplateProc proc);

// Merging the active layer down (the document's layer commands install it): 1 done.
typedef int (*MergeDownProc)(CLvex40Doc *doc);
void SetMergeDownProc(MergeDownProc proc);

// The Drop Shadow dialog (template 298) over the document: IDOK with the choices in the record
// (the colour already the background colour or black; shadowLayer a preview shadow the dialog
// kept, one reference for the caller, or null). The dialogs' library installs it.
typedef int (*DropShadowDialogProc)(CLvex40Doc *doc, DROPSHADOW *choice);
void SetDropShadowDialogProc(DropShadowDialogProc proc);
// Command 33088 Drop Shadow: the dialog, the statement, the shadow below the active layer as one
// "Drop shadow" step. 1 done.
int DropShadowCommand(CLvex40Doc *doc);
