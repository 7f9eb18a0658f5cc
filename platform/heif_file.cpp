/*
 * Opens a HEIF range with libheif and returns the input, context and primary image handle together
 * as one File. libheif pulls the bytes through callbacks that share an Input, which holds the read
 * position and the errno of a failed read. error_text consults that errno first, so a disk error
 * is not reported as a damaged picture.
 */
#include "platform/heif_file.hpp"

#include <cerrno>

#include "platform/codec_input.hpp"
#include "platform/image_codecs.hpp"

namespace quenvo::platform::heif {
namespace {

constexpr const char* HEIF_NAME = "HEIF";

std::int64_t input_position(void* data) {
  return static_cast<Input*>(data)->position;
}

// Succeeds only when all the bytes asked for arrive; a short read fails without setting
// read_errno, and the position moves only on success.
int input_read(void* out, size_t size, void* data) {
  auto* input = static_cast<Input*>(data);
  const std::int64_t got = read_range(input->range, std::uint64_t(input->position),
                                      {static_cast<std::uint8_t*>(out), size});
  if (got < 0) input->read_errno = errno;
  if (got < 0 || std::size_t(got) != size) return 1;
  input->position += got;
  return 0;
}

// The end itself is a valid position: in a range of 1000 bytes, 1000 is accepted and 1001 refused.
int input_seek(std::int64_t position, void* data) {
  auto* input = static_cast<Input*>(data);
  if (position < 0 || std::uint64_t(position) > input->range.length) return 1;
  input->position = position;
  return 0;
}

// The range is complete from the start, so this answers at once without waiting for more data.
heif_reader_grow_status input_wait(std::int64_t target_size, void* data) {
  return target_size >= 0 && std::uint64_t(target_size) <= static_cast<Input*>(data)->range.length
             ? heif_reader_grow_status_size_reached
             : heif_reader_grow_status_size_beyond_eof;
}

const heif_reader READER{1, input_position, input_read, input_seek, input_wait};

}  // namespace

core::Text error_text(const heif_error& error, const Input& input) {
  if (input.read_errno != 0) return read_error_text(input.read_errno);
  // Subcodes are tested before the broader code, because they tell a cut-off or oversized file
  // from a damaged one.
  if (error.subcode == heif_suberror_End_of_data) return codec::truncated_text(HEIF_NAME);
  if (error.subcode == heif_suberror_No_ftyp_box) return codec::not_format_text(HEIF_NAME);
  if (error.subcode == heif_suberror_Security_limit_exceeded) return codec::too_large_text();
  switch (error.code) {
    case heif_error_Memory_allocation_error:
      return codec::too_large_text();
    case heif_error_Unsupported_filetype:
    case heif_error_Unsupported_feature:
      return codec::variant_text(HEIF_NAME);
    default:
      return codec::damaged_text(HEIF_NAME);
  }
}

core::Result<File> open_file(const FileRange& range) {
  if (const core::Result<const Library*> loaded = load_library(); !loaded)
    return core::Failure{loaded.error()};
  File file;
  // On the heap because libheif keeps this pointer for later reads while decoding; the address
  // must stay the same when File is moved.
  file.input = std::make_unique<Input>(Input{range});
  file.context.reset(library().heif_context_alloc());
  if (!file.context) return core::Failure{codec::too_large_text()};
  library().heif_context_set_maximum_image_size_limit(file.context.get(), int(MAX_DECODED_EDGE));
  heif_error error = library().heif_context_read_from_reader(file.context.get(), &READER,
                                                             file.input.get(), nullptr);
  if (error.code != heif_error_Ok) return core::Failure{error_text(error, *file.input)};
  heif_image_handle* primary = nullptr;
  error = library().heif_context_get_primary_image_handle(file.context.get(), &primary);
  if (error.code != heif_error_Ok) return core::Failure{error_text(error, *file.input)};
  file.primary.reset(primary);
  return file;
}

}  // namespace quenvo::platform::heif
