#include "platform/allocator.hpp"

#include <malloc.h>

namespace quenvo::platform {

// Buffers below this size come from the heap and are reused: a 2048-pixel preview (≈ 12 MB) and
// the resampler's row windows fit; a rare full-size picture still gets its own mapping.
constexpr int MMAP_THRESHOLD_BYTES = 32 << 20;
// Free memory at the top of the heap is kept up to this much instead of being returned at once.
constexpr int TRIM_THRESHOLD_BYTES = 128 << 20;

void share_one_heap() {
  mallopt(M_ARENA_MAX, 1);
}

void tune_allocator_for_scans() {
  mallopt(M_MMAP_THRESHOLD, MMAP_THRESHOLD_BYTES);
  mallopt(M_TRIM_THRESHOLD, TRIM_THRESHOLD_BYTES);
}

}  // namespace quenvo::platform
