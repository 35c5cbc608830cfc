// Typed values are read in the "C" form under a locale whose decimal separator is a comma. The
// test set-up compiles such a locale into the build tree and points LOCPATH at it.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "IGraphics.h"

namespace {

TEST(ParseValueText, ReadsTheCFormUnderACommaLocale) {
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
    FAIL() << "no de_DE.UTF-8 locale (LOCPATH=" << (std::getenv("LOCPATH") ? std::getenv("LOCPATH") : "") << ")";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  const double point = ParseValueText(nullptr, "1.5");
  const double thousands = ParseValueText(nullptr, "2k5");
  const double comma = ParseValueText(nullptr, "1,5");
  std::setlocale(LC_ALL, "C");
  ASSERT_EQ(std::string(probe), "1,5") << "the locale is not in force";
  EXPECT_DOUBLE_EQ(point, 1.5);
  EXPECT_DOUBLE_EQ(thousands, 2500.0);
  EXPECT_DOUBLE_EQ(comma, 1.0);  // a comma ends the number, as in the C form
}

}  // namespace
