// PictureReader: every format behind one row-by-row interface, and the whole-picture decoders
// built on it. A held picture (the formats that cannot stream) gives its rows by copying and its
// whole picture by moving it, so it never exists twice.
#include <algorithm>
#include <new>
#include <utility>

#include "platform/picture_source.hpp"
#include "platform/reader_texts.hpp"

namespace quenvo::platform {

namespace {

// Rows a whole-picture read asks for at a time.
constexpr std::uint32_t ROWS_PER_CALL = 16;

// Serves a picture that is already decoded. Rows can be copied out, or the whole picture moved out
// once, but not both: taking it needs a source from which no row was read, and after that every
// read fails.
class HeldPicture final : public PictureReader::Source {
 public:
  explicit HeldPicture(Picture picture) : picture_(std::move(picture)) {
    // Taken from the member, because the parameter has been moved from by now.
    width = picture_.width;
    height = picture_.height;
    channels = picture_.channels;
  }

  bool read(std::span<std::uint8_t* const> rows) override {
    // rows_read never passes height, so the subtraction cannot wrap. With height 100 and 96 rows
    // read, a request for 16 is refused as a whole and copies nothing. The taken_ test is needed
    // because the size fields stay set after the pixels have moved away.
    if (taken_ || rows.size() > height - rows_read) {
      error = reader_text(ReaderText::rows_past_end);
      return false;
    }
    for (std::uint8_t* row : rows) {
      std::copy_n(picture_.row(rows_read), picture_.row_bytes(), row);
      ++rows_read;
    }
    return true;
  }

  // Nothing is left to decode, so unread rows cannot turn out damaged.
  bool finish() override { return !taken_; }

  core::Result<Picture> take_picture() override {
    if (taken_ || rows_read != 0) return core::Failure{reader_text(ReaderText::partly_read)};
    taken_ = true;
    return std::move(picture_);
  }

 private:
  Picture picture_;
  bool taken_ = false;
};

// Adapts JpegRowReader to the Source interface. PictureReader looks only at the base class fields,
// so size, error and row count are copied from the reader whenever they change here.
class JpegRows final : public PictureReader::Source {
 public:
  explicit JpegRows(const FileRange& range) : reader_(range) {
    width = reader_.width();
    height = reader_.height();
    channels = reader_.channels();
    // Copied in the constructor so that open_jpeg_source finds the reason when ok() is false.
    error = reader_.error();
  }
  bool ok() const { return reader_.ok(); }

  bool read(std::span<std::uint8_t* const> rows) override {
    if (reader_.read(rows)) {
      rows_read += std::uint32_t(rows.size());
      return true;
    }
    error = reader_.error();
    return false;
  }
  bool finish() override {
    if (reader_.finish()) return true;
    error = reader_.error();
    return false;
  }
  // Replaces the row-by-row default with the reader's own whole-picture read; its failure is kept
  // in `error` as well as returned.
  core::Result<Picture> take_picture() override {
    core::Result<Picture> picture = reader_.read_picture();
    if (!picture) error = picture.error();
    return picture;
  }

 private:
  JpegRowReader reader_;
};

}  // namespace

// Default for sources that stream. It must start at the first row, since rows already handed over
// cannot be had again. The row pointers lead straight into the new picture, so read() fills it
// without a copy in between.
core::Result<Picture> PictureReader::Source::take_picture() {
  if (rows_read != 0) return core::Failure{reader_text(ReaderText::partly_read)};
  Picture picture;
  try {
    picture = codec::make_picture(width, height, channels);
  } catch (const std::bad_alloc&) {
    return core::Failure{codec::too_large_text()};
  }
  std::uint8_t* rows[ROWS_PER_CALL];
  for (std::uint32_t first = 0; first < picture.height; first += ROWS_PER_CALL) {
    // The last batch may be short: a height of 50 gives batches of 16, 16, 16 and 2.
    const std::uint32_t count = std::min(ROWS_PER_CALL, picture.height - first);
    for (std::uint32_t i = 0; i < count; ++i) rows[i] = picture.row(first + i);
    if (!read(std::span<std::uint8_t* const>(rows, count))) return core::Failure{error};
  }
  // Needed even though every row has arrived: a source may find the picture bad only when decoding
  // ends, and the picture is then dropped.
  if (!finish()) return core::Failure{error};
  return picture;
}

// Also the way out for an interlaced PNG, which is decoded whole before its first row can be asked
// for.
SourcePtr held_picture_source(Picture picture) {
  return std::make_unique<HeldPicture>(std::move(picture));
}

core::Result<SourcePtr> open_jpeg_source(const FileRange& range) {
  auto source = std::make_unique<JpegRows>(range);
  if (!source->ok()) return core::Failure{source->error};
  return SourcePtr(std::move(source));
}

core::Result<PictureReader> PictureReader::open(const FileRange& range, ImageFormat format,
                                                std::uint32_t reduce_to_edge) {
  // Starts as a failure, so a format value that matches no case ends in the failure return below.
  core::Result<SourcePtr> source = core::Failure{""};
  try {
    switch (format) {
      case ImageFormat::jpeg:
        source = open_jpeg_source(range);
        break;
      case ImageFormat::png:
        source = open_png_source(codec::Input(range));
        break;
      case ImageFormat::webp:
        // The only opener that takes the edge limit; for the other formats reduce_to_edge has no
        // effect.
        source = open_webp_source(codec::Input(range), reduce_to_edge);
        break;
      case ImageFormat::tiff:
        source = open_tiff_source(codec::Input(range));
        break;
      case ImageFormat::heif:
        source = open_heif_source(range);
        break;
    }
  } catch (const std::bad_alloc&) {
    return core::Failure{codec::too_large_text()};
  }
  if (!source) return core::Failure{source.error()};
  return PictureReader(std::move(*source));
}

PictureReader::PictureReader(std::unique_ptr<Source> source) : source_(std::move(source)) {}
// The special members are defaulted here, where Source is a complete type, which unique_ptr needs
// to delete it. A moved-from reader holds no source, so it may only be destroyed or assigned to.
PictureReader::PictureReader(PictureReader&&) noexcept = default;
PictureReader& PictureReader::operator=(PictureReader&&) noexcept = default;
PictureReader::~PictureReader() = default;

std::uint32_t PictureReader::width() const {
  return source_->width;
}
std::uint32_t PictureReader::height() const {
  return source_->height;
}
std::uint8_t PictureReader::channels() const {
  return source_->channels;
}
const core::Text& PictureReader::error() const {
  return source_->error;
}

// Running out of memory inside a decoder becomes an ordinary failure with its text in error(), so
// callers need no handler of their own.
bool PictureReader::read(std::span<std::uint8_t* const> rows) {
  try {
    return source_->read(rows);
  } catch (const std::bad_alloc&) {
    source_->error = codec::too_large_text();
    return false;
  }
}

bool PictureReader::finish() {
  try {
    return source_->finish();
  } catch (const std::bad_alloc&) {
    source_->error = codec::too_large_text();
    return false;
  }
}

// Take the reason from the returned Failure: a refusal because rows were already read is reported
// there and does not set error().
core::Result<Picture> PictureReader::read_picture() {
  try {
    return source_->take_picture();
  } catch (const std::bad_alloc&) {
    source_->error = codec::too_large_text();
    return core::Failure{source_->error};
  }
}

namespace {

// Joins opening and decoding for the in-memory decoders. The source dies on return, by which time
// the picture has been moved out of it.
core::Result<Picture> whole_picture(core::Result<SourcePtr> source) {
  if (!source) return core::Failure{source.error()};
  return (*source)->take_picture();
}

}  // namespace

// The handler covers opening as well as decoding, since both allocate; take_picture itself catches
// only the failure to allocate the picture.
core::Result<Picture> decode_png(std::span<const std::uint8_t> bytes) {
  try {
    return whole_picture(open_png_source(codec::Input(bytes)));
  } catch (const std::bad_alloc&) {
    return core::Failure{codec::too_large_text()};
  }
}

core::Result<Picture> decode_webp(std::span<const std::uint8_t> bytes) {
  try {
    // With an edge of 0, a WebP too large to hold is refused instead of reduced.
    return whole_picture(open_webp_source(codec::Input(bytes), 0));
  } catch (const std::bad_alloc&) {
    return core::Failure{codec::too_large_text()};
  }
}

core::Result<Picture> decode_tiff(std::span<const std::uint8_t> bytes) {
  try {
    return whole_picture(open_tiff_source(codec::Input(bytes)));
  } catch (const std::bad_alloc&) {
    return core::Failure{codec::too_large_text()};
  }
}

core::Result<Picture> decode_image(std::span<const std::uint8_t> bytes, ImageFormat format) {
  switch (format) {
    case ImageFormat::jpeg:
      return decode_jpeg(bytes);
    case ImageFormat::png:
      return decode_png(bytes);
    case ImageFormat::webp:
      return decode_webp(bytes);
    case ImageFormat::tiff:
      return decode_tiff(bytes);
    case ImageFormat::heif:
      // open_heif_source takes only a FileRange, so bytes in memory have no way into it.
      return core::Failure{reader_text(ReaderText::heif_from_memory)};
  }
  // Reached only by a value outside the enumerators; with no default case, compilers can warn when
  // a new format is left out.
  return core::Failure{reader_text(ReaderText::unknown_format)};
}

}  // namespace quenvo::platform
