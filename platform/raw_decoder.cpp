// decode_raw_half_size: LibRaw over the photo's FileRange.
//
// LibRaw reads through a stream of ours that serves its small reads (many single bytes while it
// decodes compressed data) from a buffer refilled with pread, so the file is never held whole
// and nothing is read through a path that could name another file by now. Its messages go to
// our callbacks instead of standard error: a read past the end of the file marks the file as
// truncated, which is then the reason given.
#include "platform/raw_decoder.hpp"

#include <libraw/libraw.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/codec_input.hpp"
#include "platform/reader_texts.hpp"

namespace quenvo::platform {
namespace {

// Bytes read from the file at a time; LibRaw's own file stream buffers about as much.
constexpr std::size_t STREAM_BLOCK = 1 << 16;

// LibRaw's input: the FileRange behind a read buffer.
class RangeStream final : public LibRaw_abstract_datastream {
 public:
  explicit RangeStream(const FileRange& range) : range_(range), block_(STREAM_BLOCK) {}

  int valid() override { return 1; }

  int read(void* out, size_t size, size_t count) override {
    if (size == 0 || count == 0) return 0;
    const std::uint64_t wanted = std::uint64_t(size) * count;
    auto* to = static_cast<std::uint8_t*>(out);
    std::uint64_t done = 0;
    while (done < wanted && position_ < range_.length) {
      if (!fill()) break;
      const std::uint64_t from_block =
          std::min<std::uint64_t>(wanted - done, block_start_ + block_length_ - position_);
      std::memcpy(to + done, block_.data() + (position_ - block_start_), from_block);
      done += from_block;
      position_ += from_block;
    }
    return int(done / size);
  }

  int seek(INT64 offset, int whence) override {
    std::int64_t base = 0;
    if (whence == SEEK_CUR) base = std::int64_t(position_);
    else if (whence == SEEK_END) base = std::int64_t(range_.length);
    else if (whence != SEEK_SET) return -1;
    const std::int64_t target = base + offset;
    // Like a file: a position past the end is allowed (reads there find nothing), before the
    // start is not.
    if (target < 0) return -1;
    position_ = std::uint64_t(target);
    return 0;
  }

  INT64 tell() override { return INT64(position_); }
  INT64 size() override { return INT64(range_.length); }

  int get_char() override {
    if (position_ >= range_.length || !fill()) return -1;
    return block_[position_++ - block_start_];
  }

  char* gets(char* out, int capacity) override {
    if (capacity <= 0) return nullptr;
    int n = 0;
    while (n + 1 < capacity) {
      const int c = get_char();
      if (c < 0) break;
      out[n++] = char(c);
      if (c == '\n') break;
    }
    if (n == 0) return nullptr;
    out[n] = '\0';
    return out;
  }

  // One number or word, as fscanf would read it; LibRaw reads a few text headers this way.
  int scanf_one(const char* format, void* value) override {
    char text[32];
    int n = 0;
    int c = get_char();
    while (c == ' ' || c == '\t' || c == '\n' || c == '\r') c = get_char();
    while (c >= 0 && c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != 0 &&
           n + 1 < int(sizeof text)) {
      text[n++] = char(c);
      c = get_char();
    }
    if (n == 0) return -1;
    text[n] = '\0';
    return std::sscanf(text, format, value);
  }

  int eof() override { return position_ >= range_.length; }
  void* make_jas_stream() override { return nullptr; }

  bool failed() const { return read_errno_ != 0; }
  int read_errno() const { return read_errno_; }

 private:
  // Makes the block hold position_; false when the file cannot be read there.
  bool fill() {
    if (position_ >= block_start_ && position_ < block_start_ + block_length_) return true;
    const std::int64_t got = read_range(range_, position_, block_);
    if (got <= 0) {
      if (got < 0) read_errno_ = errno;
      return false;
    }
    block_start_ = position_;
    block_length_ = std::uint64_t(got);
    return true;
  }

  FileRange range_;
  std::vector<std::uint8_t> block_;
  std::uint64_t block_start_ = 0;
  std::uint64_t block_length_ = 0;
  std::uint64_t position_ = 0;
  int read_errno_ = 0;
};

// What LibRaw's data callback saw. Damaged data alone is not fatal: LibRaw reports many small
// faults that real cameras write and still makes a good picture.
struct Trouble {
  bool ran_out = false;  // a read past the end of the data
};

// LibRaw's turn (bit 0 mirror left-right, bit 1 mirror top-bottom, bit 2 swap the axes, applied
// swap first) as the EXIF orientation of the stored picture.
std::uint8_t exif_orientation(int flip) {
  constexpr std::uint8_t FROM_FLIP[8] = {1, 2, 4, 3, 5, 8, 6, 7};
  return FROM_FLIP[flip & 7];
}

core::Text unsupported_text(const LibRaw& raw) {
  std::string camera = raw.imgdata.idata.make;
  if (raw.imgdata.idata.model[0] != '\0') {
    if (!camera.empty()) camera += ' ';
    camera += raw.imgdata.idata.model;
  }
  if (camera.empty())
    return reader_text(ReaderText::raw_unsupported, reader_text(ReaderText::unknown_camera));
  return reader_text(ReaderText::raw_unsupported, camera);
}

core::Text failure_text(int code, const LibRaw& raw, const RangeStream& stream,
                        const Trouble& trouble) {
  if (stream.failed()) return read_error_text(stream.read_errno());
  switch (code) {
    case LIBRAW_UNSUFFICIENT_MEMORY:
    case LIBRAW_TOO_BIG:
    case LIBRAW_MEMPOOL_OVERFLOW:
      return codec::too_large_text();
    case LIBRAW_FILE_UNSUPPORTED:
    case LIBRAW_NOT_IMPLEMENTED:
    case LIBRAW_REQUEST_FOR_NONEXISTENT_IMAGE:
      return unsupported_text(raw);
    default:
      if (trouble.ran_out) return reader_text(ReaderText::raw_truncated);
      return codec::damaged_text("RAW");
  }
}

}  // namespace

core::Result<RawPicture> decode_raw_half_size(const FileRange& range) {
  // LibRaw keeps several hundred kilobytes of state: never on the stack.
  auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
  Trouble trouble;
  raw->set_dataerror_handler(
      [](void* data, const char*, const int offset) {
        if (offset < 0) static_cast<Trouble*>(data)->ran_out = true;
      },
      &trouble);
  raw->set_memerror_handler([](void*, const char*, const char*) {}, nullptr);
  libraw_output_params_t& params = raw->imgdata.params;
  params.half_size = 1;
  params.use_camera_wb = 1;
  params.output_bps = 8;
  params.user_flip = 0;  // rows as stored; the turn is answered as the orientation
  params.max_raw_memory_mb = unsigned(MAX_RAW_SAMPLE_BYTES >> 20);

  RangeStream stream(range);
  int code = raw->open_datastream(&stream);
  if (code != LIBRAW_SUCCESS) return core::Failure{failure_text(code, *raw, stream, trouble)};
  // The file's turn, read before unpacking applies user_flip.
  const std::uint8_t orientation = exif_orientation(raw->imgdata.sizes.flip);
  if ((code = raw->unpack()) != LIBRAW_SUCCESS || (code = raw->dcraw_process()) != LIBRAW_SUCCESS)
    return core::Failure{failure_text(code, *raw, stream, trouble)};
  // LibRaw fills what it could not read with zeros and goes on; a picture with a missing part is
  // no picture of the photo.
  if (trouble.ran_out) return core::Failure{reader_text(ReaderText::raw_truncated)};

  int width = 0, height = 0, colours = 0, bits = 0;
  raw->get_mem_image_format(&width, &height, &colours, &bits);
  if (colours != 3 || bits != 8 ||
      !codec::size_allowed(std::uint64_t(width), std::uint64_t(height)))
    return core::Failure{unsupported_text(*raw)};
  RawPicture out;
  out.picture = codec::make_picture(std::uint32_t(width), std::uint32_t(height), 3);
  out.orientation = orientation;
  code = raw->copy_mem_image(out.picture.data.data(), int(out.picture.row_bytes()), 0);
  if (code != LIBRAW_SUCCESS) return core::Failure{failure_text(code, *raw, stream, trouble)};
  return out;
}

bool is_unsupported_raw(const core::Text& reason) {
  const core::Text start = reader_text(ReaderText::raw_unsupported, "");
  for (std::size_t l = 0; l < core::LANGUAGES; ++l) {
    if (!reason.in(core::Language(l)).starts_with(start.in(core::Language(l)))) return false;
  }
  return true;
}

}  // namespace quenvo::platform
