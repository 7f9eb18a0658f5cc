/*
 * Builds per-user folder paths from environment variables. The preview folder asks for the
 * application folder, which asks for the user cache base; an empty path passed up this chain means
 * no base is known, and only the last step swaps in the temporary folder.
 */
#include "platform/paths.hpp"

#include <cstdlib>
#include <string>
#include <system_error>

#include "core/app_info.hpp"

namespace quenvo::platform {
namespace {

// An unset variable and an empty one both give an empty path.
std::filesystem::path env_path(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? std::filesystem::path(value) : std::filesystem::path();
}

}  // namespace

std::filesystem::path home_dir() {
  return env_path("HOME");
}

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

std::filesystem::path app_cache_dir() {
  const auto base = user_cache_base();
  return base.empty() ? base : base / std::string(core::APP_ID);
}

std::filesystem::path preview_cache_dir() {
  const auto app = app_cache_dir();
  return (app.empty() ? temp_dir() : app) / PREVIEW_CACHE_FOLDER_NAME;
}

}  // namespace quenvo::platform
