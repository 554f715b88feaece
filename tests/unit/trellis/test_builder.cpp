#include <gtest/gtest.h>

#include <signal.h>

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

TEST(Builder, PreparationLeavesTheProcessIgnoringSigpipe) {
  // A write to a closed standard error, or to a peer that has gone, must fail, not end the
  // shell before its report reaches anyone.
  struct sigaction fresh {}, before {}, after {};
  fresh.sa_handler = SIG_DFL;
  ::sigaction(SIGPIPE, &fresh, &before);
  (void)trellis::Builder::prepare();
  ::sigaction(SIGPIPE, &before, &after);
  EXPECT_EQ(after.sa_handler, SIG_IGN);
}

}  // namespace
