// The images of the tools' buttons and lists: the curve and level tools' buttons ("ib_l_smooth",
// "ib_l_hist", "ib_l_auto", "ib_l_mincolor", "ib_l_grey", "ib_l_maxcolor", "ib_l_equ",
// "ib_l_restore", "ib_restore_rgb"), their curve styles ("ib_l_splinectl", "ib_l_freehand",
// "ib_l_linear"), the calculator's operations ("ib_calc_add" ... "ib_calc_ext"), the colour
// pipette ("ib_pipe"), preview and options buttons ("ib_preview", "ib_setopt", "ib_options"),
// the directions ("ib_both_x", "ib_both_y", "ib_both_xy"), the crop targets ("ib_oldwnd",
// "ib_newwnd"), the kinds of measurement ("zk_calibr", "zk_measlen", "zk_measangl",
// "zk_profile", "zk_measarea", "zk_meashist") and the shapes of measured regions
// ("ib_rectangle", "ib_ellipse", "ib_polygon", "ib_line", "ib_text", "ib_wand"). Drawn centred in the rectangle on a 16 x 16 grid scaled to it; false for any
// other name. Disabled images are drawn in greys.
#pragma once

#include <windows.h>

bool CtlDrawToolImage(HDC dc, const RECT &r, const char *name, bool enabled);
