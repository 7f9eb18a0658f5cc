// PhotoFile: a photo's file opened for reading, and FileRange, the stretch of it a decoder reads.
//
// Decoders never get a whole file in memory: they read the stretch they need through read_at, a
// block at a time, so a photo of any size costs only the decoder's own buffers. The file is
// opened without blocking and must be a regular file, so a FIFO or device named like a photo
// cannot stall a scan. Every failure is a plain text for the user (platform/reader_texts.hpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "core/result.hpp"

namespace quenvo::platform {

// Largest photo file read; far above any camera's RAW or TIFF.
inline constexpr std::uint64_t MAX_PHOTO_FILE_BYTES = std::uint64_t(1) << 30;

class PhotoFile {
 public:
  // The file open for reading, or why it cannot be: it cannot be opened ("cannot open the file:
  // {os error}"), is not a regular file, is empty, or is larger than MAX_PHOTO_FILE_BYTES.
  static core::Result<PhotoFile> open(const std::filesystem::path& path);

  // Any regular file open for reading, of any size, empty included: the same opening without
  // the photo's limits, for the whole-file reader.
  static core::Result<PhotoFile> open_regular(const std::filesystem::path& path);

  PhotoFile(PhotoFile&& other) noexcept;
  PhotoFile& operator=(PhotoFile&& other) noexcept;
  PhotoFile(const PhotoFile&) = delete;
  PhotoFile& operator=(const PhotoFile&) = delete;
  ~PhotoFile();

  int fd() const { return fd_; }
  std::uint64_t size() const { return size_; }

 private:
  PhotoFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// A stretch of an open file: the whole photo, or the JPEG embedded in a RAW file.
struct FileRange {
  // No default: a range always names its file (and `{}` stays an empty byte span elsewhere).
  FileRange(int file, std::uint64_t start, std::uint64_t bytes)
      : fd(file), offset(start), length(bytes) {}

  int fd;                // borrowed from a PhotoFile that outlives the range
  std::uint64_t offset;  // first byte of the stretch in the file
  std::uint64_t length;  // bytes in the stretch
};

inline FileRange whole_file(const PhotoFile& file) {
  return {file.fd(), 0, file.size()};
}

// Reads up to out.size() bytes at `at` within the range (fewer at its end): the number read, or
// -1 with errno set when the file cannot be read.
std::int64_t read_range(const FileRange& range, std::uint64_t at, std::span<std::uint8_t> out);

// Text of a read error for the user: "cannot read the file: {os error}".
core::Text read_error_text(int code);

}  // namespace quenvo::platform
