// The filter host tool's instance data and the module's exports.
#pragma once

#include <fraglib.h>
#include <hostapi.h>

#include "tiles.h"

namespace filterhost {

struct FilterToolData {
  // parameters
  void *image;                 // -21 the image object
  FRAGMENT *selection;         // -6 and -8
  int quiet;                   // -9
  int outMode;                 // -7
  int edge;                    // -13
  int edgeType;                // -14
  int given;                   // 58
  LVRECT givenArea;            // 52
  POINT givenPos;              // 53
  int givenFlags;              // 59
  ZkWA2000::WA *givenImage;    // -5
  ZkWA2000::WA *givenAlpha;    // -27
  // the run
  INT_PTR progress;
  int docW, docH;
  int layer;
  Box layerRect;
  BYTE protectedAlpha, maskEdited, hasAlpha, selInUse, autoMask;
  int16_t filterCase;
  ZkWA2000::WA *imageWA, *alphaWA;
  ImageTileStore *store;
  Box outRect;
  BYTE inverted;
  Box maskRect;
  ZkWA2000::WA *maskWA;
  Box region;
  int dialogMode;
  Box changed;
  BYTE resultReady;
  BYTE selMoved;
  POINT selOrigin;
  BYTE secondMoved;
  POINT secondOrigin;
  LVPANEGROUP *pane;
  HWND paneWindow;
  LVSITE *site;
  LVTOOLINSTANCE *tool;
  int errorId;  // 0 none, 1 stopped silently
};

class PluginCatalogue;
extern PluginCatalogue *g_catalogue;

// The catalogue id of the filter chosen in the pane (0 when none).
int SelectedFilter(FilterToolData *d);
// Sets the pane's dialog-mode buttons from the tool's dialog mode.
void SetDialogButtons(FilterToolData *d);

}  // namespace filterhost

extern "C" {
LVEXPORT int PIInitPluginSupport(const char *const *paths);
LVEXPORT int PIAttachPluginMenu(HMENU menu, int firstId);
LVEXPORT void PIDettachPluginMenu();
LVEXPORT int PIGetPluginIDByMenuID(int commandId);
LVEXPORT int PIGetPluginName(int id, char *buffer, int *length);
LVEXPORT void *PIGetFirstPluginCatgPosition();
LVEXPORT const char *PIGetNextPluginCatg(void **position, int *slot);
LVEXPORT void *PIGetFirstPluginPosition();
LVEXPORT const char *PIGetNextPluginName(void **position, int category, int *id);
LVEXPORT int PIOpenPluginDialog(HWND owner);
LVEXPORT int PIOpenPluginAboutDialog(HWND owner, int id);
LVEXPORT INT_PTR SelectFilterProc(LVSITE *s, HWND pane, LVTUNERDATA *user, UINT message, WPARAM wp, LPARAM lp);
}
