#include "filing/finalize.hpp"

namespace quenvo {

Result<FinalizeCounts> finalize(const std::string&, const std::vector<PhotoFiles>&,
                                const std::vector<PhotoFiles>&, const std::vector<PhotoFiles>&) {
  return Failure{"finalize is not yet available"};
}

}  // namespace quenvo
