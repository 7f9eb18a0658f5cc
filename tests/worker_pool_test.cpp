// The worker pool: every item runs once, and an item that throws costs only itself.
#include "platform/worker_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace quenvo::platform {
namespace {

TEST(WorkerPool, RunsEveryItemOnceEvenWhenSomeThrow) {
  constexpr std::size_t COUNT = 200;
  std::vector<std::atomic<int>> runs(COUNT);
  parallel_for_each_index(COUNT, [&](std::size_t i) {
    runs[i].fetch_add(1);
    if (i % 7 == 3) throw std::runtime_error("one bad photo");
  });
  for (std::size_t i = 0; i < COUNT; ++i) EXPECT_EQ(runs[i].load(), 1) << "item " << i;
}

}  // namespace
}  // namespace quenvo::platform
