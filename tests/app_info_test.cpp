// The version's numbers, as the window hands them to WebDriver.
#include "core/app_info.hpp"

#include <gtest/gtest.h>

namespace quenvo::core {
namespace {

TEST(VersionNumbers, TakesTheDottedTextApart) {
  EXPECT_EQ(version_numbers("0.1.0"), (VersionNumbers{0, 1, 0}));
  EXPECT_EQ(version_numbers("12.3.45"), (VersionNumbers{12, 3, 45}));
  EXPECT_EQ(version_numbers("2.0"), (VersionNumbers{2, 0, 0}));
  static_assert(version_numbers() == version_numbers(VERSION));
}

}  // namespace
}  // namespace quenvo::core
