// Placeholder bodies so the core links while discovery.cpp is written.
#include "scan/discovery.hpp"

namespace quenvo {

bool is_ext(const std::filesystem::path&, std::span<const std::string_view>) { return false; }
std::vector<PhotoPair> find_photo_pairs(const std::filesystem::path&) { return {}; }

}  // namespace quenvo
