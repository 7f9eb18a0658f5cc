// A HEIF file opened with libheif (loaded on first use, platform/heif_library.hpp), read through a
// reader over a PhotoFile range. Shared by the HEIF decoder and the EXIF block finder; private to
// the platform adapters.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/result.hpp"
#include "platform/heif_library.hpp"
#include "platform/photo_file.hpp"

namespace quenvo::platform::heif {

struct ContextFree {
  void operator()(heif_context* context) const { library().heif_context_free(context); }
};
struct HandleRelease {
  void operator()(heif_image_handle* handle) const { library().heif_image_handle_release(handle); }
};
using Context = std::unique_ptr<heif_context, ContextFree>;
using Handle = std::unique_ptr<heif_image_handle, HandleRelease>;

// Where libheif reads from, and whether reading failed. Lives as long as the context.
struct Input {
  FileRange range;
  std::int64_t position = 0;
  int read_errno = 0;
};

struct File {
  std::unique_ptr<Input> input;  // stable address: libheif keeps a pointer to it
  Context context;
  Handle primary;
};

// The file's structure read and its primary image found, or the reason it cannot be (libheif
// not loadable among them).
core::Result<File> open_file(const FileRange& range);

// The text of a libheif error.
core::Text error_text(const heif_error& error, const Input& input);

}  // namespace quenvo::platform::heif
