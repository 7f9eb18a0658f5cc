// oneTBB adapter for the worker pool. A blocked range with grain 1 and the simple partitioner
// splits the work into single items, so two slow photos never end up queued behind each other
// on one worker while another worker is idle.
#include "platform/worker_pool.hpp"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>

namespace quenvo::platform {

void parallel_for_each_index(std::size_t count, const std::function<void(std::size_t)>& body) {
  if (count == 0) return;
  // Each item is caught on its own: an exception that left the loop would make oneTBB cancel
  // the items not yet started, and the rest of the chunk would vanish without a word.
  tbb::parallel_for(
      tbb::blocked_range<std::size_t>(0, count, 1),
      [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t i = range.begin(); i != range.end(); ++i) {
          try {
            body(i);
          } catch (...) {
            // Nothing may escape into a command; this item's result stays as the caller set it.
          }
        }
      },
      tbb::simple_partitioner{});
}

std::size_t parallel_width() {
  return std::size_t(std::max(1, tbb::this_task_arena::max_concurrency()));
}

}  // namespace quenvo::platform
