#include <gtest/gtest.h>

#include <string>

#include "trellis/registry.h"

namespace {

// Counts how many of its instances have been destroyed, moved-from shells excluded.
struct Tracked {
  Tracked(int value, int* destroyed) : value(value), destroyed(destroyed) {}
  Tracked(Tracked&& other) noexcept : value(other.value), destroyed(other.destroyed) {
    other.destroyed = nullptr;
  }
  ~Tracked() {
    if (destroyed) ++*destroyed;
  }
  int value;
  int* destroyed;
};

TEST(StateRegistry, TheFirstRegistrationWinsAndTheSecondValueIsDestroyed) {
  trellis::StateRegistry registry;
  int first_destroyed = 0, second_destroyed = 0;

  EXPECT_TRUE(registry.manage(Tracked(1, &first_destroyed)));
  Tracked* stored = registry.try_get<Tracked>();
  ASSERT_NE(stored, nullptr);

  EXPECT_FALSE(registry.manage(Tracked(2, &second_destroyed)));
  EXPECT_EQ(second_destroyed, 1);  // gone by the time manage returns
  EXPECT_EQ(first_destroyed, 0);
  EXPECT_EQ(registry.try_get<Tracked>(), stored);  // same address, same value
  EXPECT_EQ(stored->value, 1);
}

TEST(StateRegistry, KeepsOneValuePerTypeAtAStableAddress) {
  trellis::StateRegistry registry;
  EXPECT_EQ(registry.try_get<int>(), nullptr);
  ASSERT_TRUE(registry.manage(7));
  int* number = registry.try_get<int>();
  for (int i = 0; i < 100; ++i) registry.manage(std::to_string(i));  // other types come and go
  EXPECT_EQ(registry.try_get<int>(), number);
  EXPECT_EQ(*number, 7);
  EXPECT_EQ(*registry.try_get<std::string>(), "0");
}

}  // namespace
