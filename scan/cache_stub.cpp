// Placeholder bodies so the core links while cache.cpp is written.
#include "scan/cache.hpp"

namespace quenvo {

std::filesystem::path cache_dir() { return {}; }
void prune_cache(const std::filesystem::path&, std::uint64_t) {}

}  // namespace quenvo
