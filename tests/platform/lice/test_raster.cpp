// Pixel operations against hand-computed words.
#include <gtest/gtest.h>

#include "lice.h"

TEST(LiceBitmap, SizesAndSpans) {
  LICE_MemBitmap mem(5, 3);
  EXPECT_EQ(mem.getWidth(), 5);
  EXPECT_EQ(mem.getHeight(), 3);
  EXPECT_EQ(mem.getRowSpan(), 5);
  LICE_SysBitmap sys(5, 3);
  EXPECT_EQ(sys.getRowSpan(), 8);
  ASSERT_NE(sys.getBits(), nullptr);
  EXPECT_EQ(sys.getBits()[0], 0u);
}
