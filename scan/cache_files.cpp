#include "scan/cache_files.hpp"

#include "core/file_names.hpp"
#include "platform/sha256.hpp"

namespace quenvo::scan {

namespace fs = std::filesystem;

std::string cache_key(const fs::path& main) { return platform::sha256_hex(core::path_text(main)); }

CacheFiles cache_files(const fs::path& cache_dir, std::string_view key) {
  const std::string name(key);
  return {cache_dir / (name + ".jpg"), cache_dir / (name + "_p.jpg")};
}

fs::path thumb_file(const fs::path& cache_dir, const fs::path& main) {
  return cache_files(cache_dir, cache_key(main)).thumb;
}

fs::path preview_file(const fs::path& cache_dir, const fs::path& main) {
  return cache_files(cache_dir, cache_key(main)).preview;
}

}  // namespace quenvo::scan
