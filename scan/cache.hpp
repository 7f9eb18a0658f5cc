// The preview cache: its folder and the byte budget that keeps it bounded.
#pragma once

#include <cstdint>
#include <filesystem>

namespace quenvo {

inline constexpr std::uint64_t CACHE_BUDGET_BYTES = 10'000'000'000;

// "<user cache>/<app id>/thumbs", created with its parents; never fails.
std::filesystem::path cache_dir();

// Deletes the oldest files until the folder holds at most `budget` bytes; never fails.
void prune_cache(const std::filesystem::path& dir, std::uint64_t budget = CACHE_BUDGET_BYTES);

}  // namespace quenvo
