// printkit: printing the active image (page set-up, the Print picture and Print Marks
// dialogs, jobs on worker threads, halftoning and separations, export of the printed
// picture as BMP, TIFF, CMYK TIFF or EPS). The main program calls the six exports below;
// everything else is the library's own.
#pragma once

#include <windows.h>

class CAbstractWriteWA;

extern "C" {
// First and last call of the program's run.
LVEXPORT void initPrinting(void);
LVEXPORT void endPrinting(void);
LVEXPORT void pageSetup(void);
// Show their dialog, then print from a copy of the image taken before they return.
LVEXPORT void print(CAbstractWriteWA *source, const char *title);
LVEXPORT void printMarks(CAbstractWriteWA *source, const char *title);
LVEXPORT void quickPrint(CAbstractWriteWA *source);
}
