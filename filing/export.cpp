#include "filing/export.hpp"

namespace quenvo {

Result<std::uint64_t> export_winners(const std::vector<PhotoFiles>&, const std::string&) {
  return Failure{"export_winners is not yet available"};
}

}  // namespace quenvo
