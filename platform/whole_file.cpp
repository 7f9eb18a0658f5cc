/*
 * Checks a file's size against the caller's limit before allocating for it, then fills the buffer
 * with one ranged read; the text variant builds on this and drops the reason for a failure.
 */
#include "platform/whole_file.hpp"
#include "platform/reader_texts.hpp"

#include <cerrno>

namespace quenvo::platform {

core::Result<FileBytes> read_whole_file(const std::filesystem::path& path,
                                        std::uint64_t max_bytes) {
  const core::Result<PhotoFile> file = PhotoFile::open_regular(path);
  if (!file) return core::Failure{file.error()};
  if (file->size() > max_bytes) return core::Failure{reader_text(ReaderText::file_too_large)};
  const auto capacity = static_cast<std::size_t>(file->size());
  FileBytes bytes{std::make_unique_for_overwrite<std::uint8_t[]>(capacity), 0};
  // A file that shrank while being read yields what is there.
  const std::int64_t got = read_range(whole_file(*file), 0, {bytes.data.get(), capacity});
  if (got < 0) return core::Failure{read_error_text(errno)};
  // The count read, not the capacity: buffer bytes past it may be uninitialised.
  bytes.size = std::size_t(got);
  return bytes;
}

std::optional<std::string> read_whole_text(const std::filesystem::path& path) {
  const auto file = read_whole_file(path);
  if (!file) return std::nullopt;
  // Copied, because the view points into `file`, which dies on return.
  return std::string(file.value().text());
}

}  // namespace quenvo::platform
