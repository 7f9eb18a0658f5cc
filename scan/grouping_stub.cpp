// Placeholder body so the core links while grouping.cpp is written.
#include "scan/grouping.hpp"

namespace quenvo {

Grouping build_groups(std::span<const Photo>) { return {}; }

}  // namespace quenvo
