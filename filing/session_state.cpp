#include "filing/session_state.hpp"

namespace quenvo {

std::optional<std::string> load_session(const std::string&) { return std::nullopt; }

Status save_session(const std::string&, const std::string&) {
  return Failure{"save_session is not yet available"};
}

}  // namespace quenvo
