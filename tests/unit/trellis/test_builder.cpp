#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "trellis/builder.h"

namespace {

TEST(Builder, EachPreparationDrawsAFreshKey) {
  const auto a = trellis::Builder::prepare();
  const auto b = trellis::Builder::prepare();
  EXPECT_NE(a.key(), b.key());
  EXPECT_NE(a.key(), (std::array<std::uint8_t, 16>{}));
}

}  // namespace
