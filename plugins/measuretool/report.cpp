// The report appended to the measurement log file: a header and one block by measure type.
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include <psformat.h>

#include "measurecore.h"

namespace mt {

namespace {

// Builds the text of one measurement report and passes it on piece by piece. WriteReport sends a
// common header, then a block chosen by measureType, through a Writer that remembers the first
// failure. Fixed wording is fetched by number from the text source, while Format and Printf fill
// in values. The profile and histogram blocks list their values and end with the character plot
// from RoughGraph.
const std::string kStars = "\r\n*******************************************";

// Only %s is replaced, so other percent signs in the text pass through unchanged, and the inserted
// value is not scanned again.
std::string Format(const std::string &format, const std::string &a) {
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
      out += a;
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

std::string Printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char *format, ...) {
  // Longer output is cut to 511 characters and the terminating null.
  char buffer[512];
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// Once a piece is refused the sink is not called again, so callers may ignore single results and
// check failed at the end. The sink is held by reference and must outlive the writer.
struct Writer {
  const PieceSink &sink;
  bool failed = false;
  bool operator()(const std::string &piece) {
    if (failed) return false;
    if (!sink(piece)) failed = true;
    return !failed;
  }
};

std::string ChannelName(const TextSource &text, int channel) {
  return text(1061 + (channel >= 0 && channel <= 3 ? channel : 0));
}

}  // namespace

// Needs 256 values. Each column sums four neighbours, each quartered with the remainder dropped:
// 10, 11, 3, 8 give 2 + 2 + 0 + 2 = 6.
std::string RoughGraph(const int *v) {
  std::string out = "\r\n\r\n\r\n**********************- Rough graph -***************************\r\n\r\n^";
  long long column[64];
  long long M = 0;
  for (int j = 0; j < 64; ++j) {
    column[j] = (long long)(v[4 * j] / 4) + v[4 * j + 1] / 4 + v[4 * j + 2] / 4 + v[4 * j + 3] / 4;
    if (column[j] > M) M = column[j];
  }
  for (int r = 63; r >= 0; --r) {
    // Row r spans one 64th of the peak, open below and closed above. With a peak of 128, a column
    // of 64 lands in row 31 and the peak in row 63; a column of 0 gets no mark.
    const long long lo = (long long)(r * double(M) * 0.015625), hi = (long long)((r + 1) * double(M) * 0.015625);
    out += "\r\n!";
    for (int j = 0; j < 64; ++j) out += lo < column[j] && column[j] <= hi ? '+' : ' ';
  }
  out += "\r\n" + std::string(70, '-') + ">\r\n\r\n";
  return out;
}

void WriteReport(const ReportInput &in, const TextSource &text, const PieceSink &sink,
                 const std::function<void()> &onError) {
  const MeasureData &d = *in.data;
  Writer w{sink};
  auto done = [&] {
    if (w.failed && onError) onError();
  };
  // header
  if (!w(kStars) || !w(text(1054)) || !w(kStars) || !w(text(1055)) ||
      !w(in.fileName.empty() ? text(1066) : in.fileName) || !w(kStars) || !w(text(1056)) || !w(d.comments))
    return done();
  // The channel indexes the arrays below, so a value outside 0 to 3 falls back to 0.
  const int channel = d.channel >= 0 && d.channel <= 3 ? d.channel : 0;
  switch (d.measureType) {
    case 0:
      w(kStars) && w(text(1068)) && w(Format(text(1070), FormatFixed4(d.realRes)));
      break;
    case 1:
      w(kStars) && w(text(1057)) && w(in.resultText);
      break;
    case 2:
      w(kStars) && w(text(1058)) && w(in.resultText);
      break;
    case 4:
      w(kStars) && w(text(1059)) && w(in.resultText);
      break;
    case 3: {
      if (!w(kStars) || !w(text(1069)) || !w(in.resultText) || !w("\r\n\r\n********* PROFILE ****************") ||
          !w("\r\n" + ChannelName(text, channel) + "\t\t" + text(1071)) || !w("\r\n" + std::string(51, '*')))
        break;
      const std::vector<POINT> walk =
          ProfileWalk(POINT{d.profileX1, d.profileY1}, POINT{d.profileX2, d.profileY2});
      int i = 0;
      for (const POINT &p : walk) {
        if (!in.samples || i >= d.profileCount) break;
        // Samples lie channel after channel: with 10 per channel, sample 4 of channel 2 is at 24.
        const int sample = in.samples[size_t(channel) * size_t(d.profileCount) + size_t(i)];
        if (!w(Printf("\r\n X = %d Y = %d\t %d", int(p.x), int(p.y), sample))) break;
        ++i;
      }
      // The loop also ends when samples run out, and the graph is still due then.
      if (!w.failed) w(RoughGraph(d.profileCurve[channel]));
      break;
    }
    case 5: {
      const int *h = d.histogram[channel];
      double total = 0.0, squares = 0.0;
      // Summed as doubles, so large counts cannot overflow. The root of squares / total is the
      // root mean square: one pixel of 3 and one of 4 give sqrt(12.5).
      for (int i = 0; i < 256; ++i) total += h[i], squares += double(i) * i * h[i];
      const std::string noValue = text(1012);
      if (!w(kStars) || !w(text(1060)) || !w(in.resultText) ||
          !w("\r\n\r\n********* HISTOGRAM ****************") ||
          !w(Format(text(1072), total > 0.0 ? std::string(FormatFixed4(std::sqrt(squares / total))) : noValue)) ||
          !w("\r\n" + ChannelName(text, channel) + "\t\t" + text(1065)) || !w("\r\n" + std::string(51, '*')))
        break;
      bool ok = true;
      // An empty histogram prints the no-value text on each line instead of dividing by zero.
      for (int i = 0; i < 256 && ok; ++i)
        ok = total > 0.0 ? w(Printf("\r\n %d\t\t %s%%", i, FormatFixed4(h[i] * 100.0 / total)))
                         : w(Printf("\r\n %d\t\t %s", i, noValue.c_str()));
      if (ok) w(RoughGraph(h));
      break;
    }
    // An unknown type leaves just the header and is no error.
    default:
      break;
  }
  done();
}

}  // namespace mt
