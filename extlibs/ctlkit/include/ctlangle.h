// ctlkit's angle picker "ZK_SELECTANGLE" (global class, registered when the library loads):
// a dial whose hand points at the angle, counted counterclockwise from the right, or clockwise
// from the top with the style CTLKIT_SELANGLE_CLOCKWISE (a compass, as for a rotation or a
// light's direction). The user turns it with the left button or the arrow keys. Angles are
// whole degrees 0 .. 359, or tenths of a degree 0 .. 3599 with the style CTLKIT_SELANGLE_TENTHS.
#pragma once

#include <windows.h>

#define CTLKIT_SELECTANGLE "ZK_SELECTANGLE"
#define CTLKIT_SELANGLE_TENTHS 0x0001     // style: angles in tenths of a degree
#define CTLKIT_SELANGLE_CLOCKWISE 0x0002  // style: 0 at the top, counted clockwise
// to the owner, wParam the angle, lParam the picker window:
#define CTLKIT_SELANGLE_START 1534     // the button went down on the dial
#define CTLKIT_SELANGLE_DRAG 1535      // the hand follows the pointer
#define CTLKIT_SELANGLE_CHOSEN 1537    // the button was released, or a key turned the dial
// to the picker:
#define CTLKIT_SELANGLE_SET 1538       // lParam the angle (any value; drawn modulo a turn); no notice
#define CTLKIT_SELANGLE_GET 1539       // answers the angle
