// The process-wide data-parallel worker pool (oneTBB underneath).
//
// The scan hands it one chunk of photos at a time. Photo steps take very different times (a RAW
// preview versus a 24-megapixel decode), so the chunk is split down to single items and idle
// workers steal what is left; the calling thread works along until every item has finished.
#pragma once

#include <cstddef>
#include <functional>

namespace quenvo::platform {

// Calls `body(i)` once for every i in [0, count), several at once, and returns when all have
// finished. `body` must not throw; an exception that escapes it anyway is caught here, for that
// item alone, so that it never crosses into the caller and every other item still runs.
void parallel_for_each_index(std::size_t count, const std::function<void(std::size_t)>& body);

// How many items parallel_for_each_index runs at once (the processor's threads, at least 1).
std::size_t parallel_width();

}  // namespace quenvo::platform
