#include "platform/paths.hpp"

#include <cstdlib>
#include <system_error>

namespace quenvo::platform {
namespace {

std::filesystem::path env_path(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? std::filesystem::path(value) : std::filesystem::path();
}

}  // namespace

std::filesystem::path home_dir() { return env_path("HOME"); }

std::filesystem::path user_cache_base() {
  // The XDG convention ignores a relative value.
  if (auto xdg = env_path("XDG_CACHE_HOME"); xdg.is_absolute()) return xdg;
  if (auto home = home_dir(); !home.empty()) return home / ".cache";
  return {};
}

std::filesystem::path temp_dir() {
  std::error_code error;
  auto dir = std::filesystem::temp_directory_path(error);
  return error ? std::filesystem::path("/tmp") : dir;
}

}  // namespace quenvo::platform
