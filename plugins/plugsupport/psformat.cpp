/*
 * Writes a double with four decimals, cut off and not rounded (1.99999 gives "1.9999"), into a
 * buffer of the calling thread that its next call overwrites.
 */
#include "psformat.h"

#include <climits>
#include <cmath>
#include <cstdio>

const char *FormatFixed4(double value) {
  thread_local char buffer[48];
  if (std::isnan(value)) value = 0.0;
  const double limit = double(LONG_MAX);
  if (value > limit) value = limit;
  if (value < -limit) value = -limit;
  long whole = long(value);
  double fraction = std::fabs(value - double(whole));
  int digits = int(fraction * 10000.0);
  if (digits > 9999) digits = 9999;
  // An integer zero has no sign, so -0.25 needs its minus written out.
  if (value < 0.0 && whole == 0)
    snprintf(buffer, sizeof buffer, "-0.%04d", digits);
  else
    snprintf(buffer, sizeof buffer, "%li.%04d", whole, digits);
  return buffer;
}
