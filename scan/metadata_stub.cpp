// Placeholder bodies so the core links while metadata.cpp is written.
#include "scan/metadata.hpp"

namespace quenvo {

std::int64_t read_capture_time(const std::filesystem::path&) { return 0; }
std::uint8_t read_rating(const std::filesystem::path&, const std::optional<std::filesystem::path>&) {
  return 0;
}

}  // namespace quenvo
