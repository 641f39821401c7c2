// Log-file reports byte for byte against golden reports a Python script builds from the
// report's description: a distance, a 10-pixel profile, a histogram all in level 0, an
// empty histogram, a calibration; a write that fails ends the report with one message.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "measurecore.h"
#include "pyrun.h"

using ZkWA2000::WA;

namespace {

// The handle is a static local, so the library loads on the first call only and the lambda needs
// no capture. The buffer holds 128 characters and the terminator, and an id with no string gives
// an empty text.
mt::TextSource ModuleTexts() {
  static HMODULE m = LoadLibraryA("measuretool.so");
  return [](int id) {
    char buffer[129] = "";
    LoadStringA(m, UINT(id), buffer, sizeof buffer);
    return std::string(buffer);
  };
}

// cut4 cuts to four decimals and doesn't round; it writes the sign itself when the whole part is
// 0, because %d of 0 would lose it. rough draws 64 columns of four values each, every value
// quartered and cut before the sum. A column marks the one row where lo < c <= hi, so a zero
// column marks none. With 1000 in level 0 the first column is 250, M is 250, and only the top row
// (246 to 250) gets a plus.
const char *kGolden = R"PY(
import sys
d = sys.argv[1]
S = '\r\n' + '*' * 43
NAMES = ['Value', 'RED', 'GREEN', 'BLUE']

def cut4(v):
    w = int(v)
    f = int(abs(v - w) * 10000)
    return ('-0.%04d' % f) if (v < 0 and w == 0) else ('%d.%04d' % (w, f))

def header(fname, comments):
    return (S + '\r\nLumivex v.3.0 Measurement module' + S + '\r\nFile name: ' + (fname or 'Not saved file') +
            S + '\r\nComments:\r\n' + comments)

def rough(v):
    cols = [int(v[4*j] / 4) + int(v[4*j+1] / 4) + int(v[4*j+2] / 4) + int(v[4*j+3] / 4) for j in range(64)]
    M = max(0, max(cols))
    out = '\r\n\r\n\r\n' + '*' * 22 + '- Rough graph -' + '*' * 27 + '\r\n\r\n^'
    for r in range(63, -1, -1):
        lo, hi = int(r * M * 0.015625), int((r + 1) * M * 0.015625)
        out += '\r\n!' + ''.join('+' if lo < c <= hi else ' ' for c in cols)
    return out + '\r\n' + '-' * 70 + '>\r\n\r\n'

out = {}
out['distance'] = header('photo.tif', 'first line\r\nsecond') + S + '\r\nLength Measurement\r\n' + 'Length = 5.0000 pixels'
out['calibration'] = header('', '') + S + '\r\nCalibration\r\n' + 'Resolution: %s dots/inch\r\n' % cut4(254.5)

samples = [int(x) for x in open(d + '/samples.txt').read().split()]  # 10 green values
curve = [samples[i * 10 // 256] for i in range(256)]
prof = header('a.lvd', 'c') + S + '\r\nProfile Measurements\r\n' + 'RES' + '\r\n\r\n********* PROFILE ****************'
prof += '\r\n%s\t\t%s' % (NAMES[2], 'Value of pixel') + '\r\n' + '*' * 51
for i in range(10):
    prof += '\r\n X = %d Y = %d\t %d' % (i, 3, samples[i])
out['profile'] = prof + rough(curve)

h = [1000] + [0] * 255
hist = header('', '') + S + '\r\nHistogram Measurements\r\n' + 'HRES' + '\r\n\r\n********* HISTOGRAM ****************'
hist += '\r\nRoot mean square value = %s\r\n' % cut4(0.0)
hist += '\r\n%s\t\t%s' % (NAMES[0], 'Percent of pixels in selected area') + '\r\n' + '*' * 51
for i in range(256):
    hist += '\r\n %d\t\t %s%%' % (i, cut4(h[i] * 100.0 / sum(h)))
out['histogram'] = hist + rough(h)

# no counts at all: "No value" in place of the numbers that would divide by zero
empty = header('', '') + S + '\r\nHistogram Measurements\r\n' + '' + '\r\n\r\n********* HISTOGRAM ****************'
empty += '\r\nRoot mean square value = No value\r\n'
empty += '\r\n%s\t\t%s' % (NAMES[1], 'Percent of pixels in selected area') + '\r\n' + '*' * 51
for i in range(256):
    empty += '\r\n %d\t\t No value' % i
out['empty'] = empty + rough([0] * 256)

for k, v in out.items():
    open(d + '/' + k + '.golden', 'wb').write(v.encode('latin-1'))
print('done')
)PY";

// Joins the pieces in the order WriteReport hands them over. The comma expression makes the
// callback return true, so no piece counts as failed and the error callback must stay silent.
std::string Report(const MeasureData &d, const std::string &result, const std::string &file, const BYTE *samples = nullptr) {
  std::string out;
  mt::ReportInput in = {&d, result, file, samples};
  int errors = 0;
  mt::WriteReport(in, ModuleTexts(), [&](const std::string &p) { return out += p, true; }, [&] { ++errors; });
  EXPECT_EQ(errors, 0);
  return out;
}

TEST(Report, GoldenReports) {
  const std::string dir = TempFolder("report");
  // One zeroed structure serves all the reports below, and each step changes only what differs, so
  // the order of the steps matters.
  auto *d = new MeasureData{};
  // a profile of 10 pixels along row 3 of a colour image
  WA *img = NewWA(16, 12, 5, nullptr);
  {
    WAPIX px(img, 1);
    // Pixels are stored blue, green, red, so + 1 sets green. The ten pixels used run from 3 to 9 *
    // 25 + 3 = 228 and stay within a byte.
    for (int x = 0; x < 12; ++x) px.GetAccessToRow(3)[3 * x + 1] = BYTE(x * 25 + 3);
  }
  mt::ProfileSamples p;
  ASSERT_TRUE(mt::SampleProfile(img, {0, 3}, {10, 3}, &p));
  img->Release();
  std::string samples;
  // Plane 2 is green and the planes lie 10 samples apart. The script gets the sampled values
  // themselves, so the profile comparison is about the report's text and curve.
  for (int i = 0; i < 10; ++i) samples += std::to_string(p.planes[size_t(2 * 10 + i)]) + " ";
  WriteBytes(dir + "/samples.txt", samples.data(), samples.size());
  // The script prints this word after its last file is written, so a match means that all the
  // golden files are there.
  ASSERT_EQ(RunPython(dir, kGolden), "done\n");

  strcpy(d->comments, "first line\r\nsecond");
  d->measureType = 1;
  EXPECT_EQ(Report(*d, "Length = 5.0000 pixels", "photo.tif"), ReadBytes(dir + "/distance.golden"));

  // An empty comment and an empty file name take the header's "Not saved file" path. The
  // calibration report prints realRes and leaves the result text out.
  d->comments[0] = 0;
  d->measureType = 0;
  d->realRes = 254.5;
  EXPECT_EQ(Report(*d, "ignored", ""), ReadBytes(dir + "/calibration.golden"));

  strcpy(d->comments, "c");
  d->measureType = 3;
  d->channel = 2;
  d->profileCount = p.count;
  d->profileX1 = 0, d->profileY1 = 3, d->profileX2 = 10, d->profileY2 = 3;
  // The report draws its rough graph from this curve, while the ten X/Y lines take their values
  // from the planes passed to Report.
  memcpy(d->profileCurve, p.curve, sizeof d->profileCurve);
  EXPECT_EQ(Report(*d, "RES", "a.lvd", p.planes.data()), ReadBytes(dir + "/profile.golden"));

  d->comments[0] = 0;
  d->measureType = 5;
  d->channel = 0;
  // With every count in level 0 the root mean square is 0.0000, level 0 gets 100.0000% and the
  // other levels 0.0000%.
  d->histogram[0][0] = 1000;
  const std::string hist = Report(*d, "HRES", "");
  EXPECT_EQ(hist, ReadBytes(dir + "/histogram.golden"));
  // a row of the rough graph: "!" and 64 characters after its line break
  const size_t row = hist.find("\r\n!");
  ASSERT_NE(row, std::string::npos);
  // row + 2 skips the line break and lands on the "!", so the distance to the next break is 1 +
  // 64.
  EXPECT_EQ(hist.find("\r\n", row + 2) - (row + 2), 65u);

  // Channel 1 of the histogram was never filled and is still zero from the initialisation, which
  // gives the report with no counts.
  d->channel = 1;
  EXPECT_EQ(Report(*d, "", ""), ReadBytes(dir + "/empty.golden"));
  delete d;
  std::filesystem::remove_all(dir);
}

// A piece that is not written whole shows the message once and ends the report.
TEST(Report, FailedWriteEndsTheReport) {
  MeasureData *d = new MeasureData{};
  d->measureType = 5;
  d->histogram[0][3] = 7;
  for (int failAt : {1, 5, 12, 100}) {
    int pieces = 0, errors = 0;
    mt::ReportInput in = {d, "r", "", nullptr};
    // The callback accepts failAt - 1 pieces and refuses the next: for 5, pieces 1 to 4 pass and
    // the fifth fails. The report must have at least 100 pieces for the last case, which the 256
    // histogram levels provide.
    mt::WriteReport(in, ModuleTexts(), [&](const std::string &) { return ++pieces < failAt; }, [&] { ++errors; });
    EXPECT_EQ(errors, 1) << failAt;
    EXPECT_EQ(pieces, failAt) << "nothing is written after the failed piece";
  }
  delete d;
}

}  // namespace
