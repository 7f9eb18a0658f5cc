/*
 * Opens regular files as owned descriptors and reads stretches of them by position. Opening a
 * photo adds size limits to the plain opening, and the size noted then bounds the ranges built
 * from it. Reads use pread, which leaves the descriptor's own offset alone, so ranges sharing one
 * descriptor do not disturb each other.
 */
#include "platform/photo_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "core/os_error.hpp"
#include "platform/reader_texts.hpp"

namespace quenvo::platform {

core::Result<PhotoFile> PhotoFile::open_regular(const std::filesystem::path& path) {
  // O_NONBLOCK: opening a FIFO named like a photo must not wait for a writer; regular files
  // ignore the flag.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    return core::Failure{reader_text(ReaderText::cannot_open, core::os_error_text(errno))};
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    // Saved first, since close may overwrite errno.
    const int code = errno;
    ::close(fd);
    return core::Failure{read_error_text(code)};
  }
  if (!S_ISREG(info.st_mode) || info.st_size < 0) {
    ::close(fd);
    return core::Failure{reader_text(ReaderText::not_a_file)};
  }
  return PhotoFile(fd, std::uint64_t(info.st_size));
}

core::Result<PhotoFile> PhotoFile::open(const std::filesystem::path& path) {
  core::Result<PhotoFile> file = open_regular(path);
  if (!file) return file;
  // Returning a failure destroys `file`, which closes the descriptor.
  if (file->size() == 0) return core::Failure{reader_text(ReaderText::empty_file)};
  if (file->size() > MAX_PHOTO_FILE_BYTES)
    return core::Failure{reader_text(ReaderText::file_too_large)};
  return file;
}

PhotoFile::PhotoFile(PhotoFile&& other) noexcept : fd_(other.fd_), size_(other.size_) {
  // Marks the source as owning nothing, or its destructor would close the descriptor now held
  // here.
  other.fd_ = -1;
}

PhotoFile& PhotoFile::operator=(PhotoFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    size_ = other.size_;
    other.fd_ = -1;
  }
  return *this;
}

PhotoFile::~PhotoFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::int64_t read_range(const FileRange& range, std::uint64_t at, std::span<std::uint8_t> out) {
  if (at >= range.length) return 0;
  // The check above keeps the subtraction from wrapping. With length 100, at 90 and a 64-byte
  // buffer, 10 bytes are wanted.
  const std::uint64_t wanted = std::min<std::uint64_t>(out.size(), range.length - at);
  std::uint64_t done = 0;
  while (done < wanted) {
    const ssize_t got =
        ::pread(range.fd, out.data() + done, wanted - done, off_t(range.offset + at + done));
    if (got < 0 && errno == EINTR) continue;
    // Bytes read by earlier rounds are not reported; errno is still pread's.
    if (got < 0) return -1;
    if (got == 0) break;  // the file shrank while being read: what is there is all there is
    done += std::uint64_t(got);
  }
  return std::int64_t(done);
}

core::Text read_error_text(int code) {
  return reader_text(ReaderText::cannot_read, core::os_error_text(code));
}

}  // namespace quenvo::platform
