// The edge templates and their catalogue (menu 141), drawn and compiled at build time;
// LvEdgeTemplateResources is referenced by the Edges code so that the linker keeps this object.
#include <windows.h>

#include "edges_res.inc"

void LvEdgeTemplateResources() {}
