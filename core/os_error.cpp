#include "core/os_error.hpp"

#include <cstring>

namespace quenvo::core {

std::string os_error_text(int code) {
  // strerror_r (GNU form) is thread-safe, unlike strerror; workers may fail at the same time.
  char buffer[256];
  const char* description = strerror_r(code, buffer, sizeof buffer);
  return std::string(description) + " (os error " + std::to_string(code) + ")";
}

std::string os_error_text(const std::error_code& error) {
  if (error.category() == std::system_category() || error.category() == std::generic_category()) {
    return os_error_text(error.value());
  }
  return error.message();
}

}  // namespace quenvo::core
