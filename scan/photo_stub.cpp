// Placeholder bodies so the core links while photo.cpp is written.
#include "scan/photo.hpp"

namespace quenvo {

std::optional<Photo> process_one(std::uint64_t, const std::filesystem::path&,
                                 const std::optional<std::filesystem::path>&,
                                 const std::filesystem::path&) {
  return std::nullopt;
}
std::string cache_key(const std::filesystem::path&) { return {}; }
std::optional<ByteRange> find_embedded_jpeg(std::span<const std::uint8_t>) { return std::nullopt; }

}  // namespace quenvo
