#include "core/running_scans.hpp"

namespace quenvo::core {
namespace {

namespace fs = std::filesystem;

fs::path resolved(const std::string& folder) {
  std::error_code error;
  fs::path path = fs::weakly_canonical(fs::path(folder), error);
  if (error) path = fs::path(folder).lexically_normal();
  if (!path.empty() && !path.has_filename() && path.has_relative_path()) path = path.parent_path();
  return path;
}

// True when `outer` is `inner` or holds it, compared part by part.
bool holds(const fs::path& outer, const fs::path& inner) {
  auto o = outer.begin();
  auto i = inner.begin();
  for (; o != outer.end(); ++o, ++i) {
    if (i == inner.end() || *o != *i) return false;
  }
  return true;
}

}  // namespace

RunningScans::Entry::~Entry() {
  if (!scans_) return;
  const std::lock_guard lock(scans_->mutex_);
  scans_->folders_.erase(at_);
}

RunningScans::Entry RunningScans::enter(const std::string& folder) {
  fs::path path = resolved(folder);
  const std::lock_guard lock(mutex_);
  return Entry(*this, folders_.insert(std::move(path)));
}

bool RunningScans::overlaps(const std::string& folder) const {
  const fs::path path = resolved(folder);
  const std::lock_guard lock(mutex_);
  for (const fs::path& running : folders_) {
    if (holds(running, path) || holds(path, running)) return true;
  }
  return false;
}

}  // namespace quenvo::core
