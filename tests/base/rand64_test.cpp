#include "base/rand64.h"

#include <gtest/gtest.h>

namespace {

// Keys, magics and the book's choices all come from this sequence: a change to any
// of its constants or to the warm-up must show here, not only in a search's nodes.
TEST(Rand64, SequenceIsPinned) {
  Rand64 raw(0);
  EXPECT_EQ(raw.next(), 0x00001A3372C3EFE4ULL);
  EXPECT_EQ(raw.next(), 0x51100E58FDF73717ULL);
  EXPECT_EQ(raw.next(), 0x65CA9AE0591BB637ULL);

  Rand64 warmed;  // the default warm-up
  EXPECT_EQ(warmed.next(), 0xA23F7E2075FC0663ULL);
  EXPECT_EQ(warmed.next(), 0x87E7FBECA8338670ULL);
  EXPECT_EQ(warmed.next(), 0x76294E6BD7BD1704ULL);
}

}  // namespace
