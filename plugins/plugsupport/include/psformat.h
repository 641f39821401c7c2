// Number texts of the tool modules.
#pragma once

// A double with four decimals, cut (not rounded): the integer part truncated toward zero,
// a point and four digits of the fraction ("%li.%04d"); a negative value above -1 is
// written "-0.%04d". The text lives in a buffer of the calling thread until its next call.
// A value that is not a number counts as 0; one beyond the range of a long is held at it.
const char *FormatFixed4(double value);
