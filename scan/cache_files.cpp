/*
 * Derives a photo's cache names from a hash of its path and writes the cache files. The naming
 * functions only build paths and touch no disk. measurement_name_for works backwards, from a file
 * name to its key, so it must share its suffixes with cache_files.
 */
#include "scan/cache_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/file_names.hpp"
#include "core/os_error.hpp"
#include "platform/sha256.hpp"
#include "scan/scan_texts.hpp"

namespace quenvo::scan {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view THUMB_SUFFIX = ".jpg";
constexpr std::string_view PREVIEW_SUFFIX = "_p.jpg";
constexpr std::string_view MEASUREMENT_SUFFIX = "_m.bin";
constexpr std::size_t KEY_DIGITS = 64;  // a SHA-256 in hex

bool is_key(std::string_view text) {
  return text.size() == KEY_DIGITS &&
         text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

core::Failure cache_write_failure(int code) {
  return core::Failure{scan_text(ScanText::preview_not_cached, core::os_error_text(code))};
}

}  // namespace

std::string cache_key(const fs::path& main) {
  return platform::sha256_hex(core::path_text(main));
}

CacheFiles cache_files(const fs::path& cache_dir, std::string_view key) {
  const std::string name(key);
  return {cache_dir / (name + std::string(THUMB_SUFFIX)),
          cache_dir / (name + std::string(PREVIEW_SUFFIX)),
          cache_dir / (name + std::string(MEASUREMENT_SUFFIX))};
}

fs::path thumb_file(const fs::path& cache_dir, const fs::path& main) {
  return cache_files(cache_dir, cache_key(main)).thumb;
}

fs::path preview_file(const fs::path& cache_dir, const fs::path& main) {
  return cache_files(cache_dir, cache_key(main)).preview;
}

fs::path measurement_file(const fs::path& cache_dir, const fs::path& main) {
  return cache_files(cache_dir, cache_key(main)).measurement;
}

std::string measurement_name_for(std::string_view cache_file_name) {
  // The preview's suffix first: it ends in the thumbnail's. A detail crop ends in ".jpg" too,
  // but what stands before it is no key.
  for (const std::string_view suffix : {PREVIEW_SUFFIX, THUMB_SUFFIX}) {
    if (!cache_file_name.ends_with(suffix)) continue;
    const std::string_view key = cache_file_name.substr(0, cache_file_name.size() - suffix.size());
    // Cutting 6 characters from a 70-character preview name, or 4 from a 68-character thumbnail
    // name, leaves the 64 digits.
    if (is_key(key)) return std::string(key) + std::string(MEASUREMENT_SUFFIX);
  }
  // prune_cache finds no entry under an empty name, so a crop or measurement file takes no other
  // file with it.
  return {};
}

fs::path detail_crop_file(const fs::path& cache_dir, std::string_view key, std::uint32_t x,
                          std::uint32_t y, std::uint32_t width, std::uint32_t height) {
  return cache_dir / (std::string(key) + "_d" + std::to_string(x) + "_" + std::to_string(y) + "_" +
                      std::to_string(width) + "x" + std::to_string(height) + ".jpg");
}

core::Status write_cache_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
  // mkostemp replaces the six X's in place, so `temp` then holds the real name that rename and
  // unlink need.
  std::string temp = path.native() + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return cache_write_failure(errno);
  int failure = 0;
  std::size_t written = 0;
  while (written < bytes.size()) {
    // A write may take only part of the bytes; the next round continues after those already
    // written.
    const ssize_t put = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // A write that returns 0 sets no errno, so ENOSPC serves as the reason.
      failure = put < 0 ? errno : ENOSPC;
      break;
    }
    written += std::size_t(put);
  }
  // Closes after a failed write too, and can itself report a late write error; the first failure
  // is the one kept.
  if (::close(fd) != 0 && failure == 0) failure = errno;
  if (failure == 0 && ::rename(temp.c_str(), path.c_str()) != 0) failure = errno;
  // `failure` already holds the code, so unlink may overwrite errno without changing the reported
  // reason.
  if (failure != 0) {
    ::unlink(temp.c_str());
    return cache_write_failure(failure);
  }
  return core::Done{};
}

}  // namespace quenvo::scan
