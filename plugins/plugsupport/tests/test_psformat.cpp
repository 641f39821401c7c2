// Four-decimal texts: cut, never rounded; the sign of values between -1 and 0 kept.
#include <gtest/gtest.h>

#include <psformat.h>

#include <cmath>
#include <string>

TEST(PsFormat, FormatFixed4Cuts) {
  const struct {
    double v;
    const char *text;
  } cases[] = {
      {0.0, "0.0000"},         {5.0, "5.0000"},          {1.57079632679, "1.5707"},
      {12.69999999, "12.6999"}, {0.99999, "0.9999"},     {-0.5, "-0.5000"},
      {-0.00001, "-0.0000"},   {-2.25, "-2.2500"},       {123456789.0625, "123456789.0625"},
      {std::nan(""), "0.0000"},
  };
  for (const auto &c : cases) EXPECT_EQ(std::string(FormatFixed4(c.v)), c.text) << c.v;
}
