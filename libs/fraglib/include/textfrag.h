// Text fragments: the pixels the platform's text output paints for a line of text in a font
// at a position. x is the text's left edge, y the row just past its line box (the box covers
// rows y - h .. y - 1, h the text height). The fragment keeps its own copy of the text and of
// the LOGFONTA; its bound is measured once with the font's metrics (turned by the font's
// escapement) and a mask of it is made on the first point test and kept.
#pragma once

#include "fraglib.h"

extern "C" {

LVEXPORT FRAGMENT *CreateTextFrg(int x, int y, const LOGFONTA *font, const char *text, int inverted);
// 1 with the font copied out; 0 for a wrong fragment or a null output.
LVEXPORT int GetTextFrgFont(FRAGMENT *f, LOGFONTA *out);
// Bytes of the text without the terminator (0 without text); -1 for a wrong fragment.
LVEXPORT int GetTextFrgTextLength(FRAGMENT *f);
// Copies at most n bytes (zero-padded) and ends the buffer with a zero, so a text of n or more
// bytes is cut to n - 1. 0 for a wrong fragment, a null buffer or n < 1.
LVEXPORT int GetTextFrgText(FRAGMENT *f, char *buffer, int n);
}
