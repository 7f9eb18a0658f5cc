// Encoding of the photo worker messages: a small writer that appends fields to a frame and a
// reader that takes them back in the same order, failing (never reading past the payload) on
// anything short or out of range.
#include "scan/photo_worker_protocol.hpp"

#include <bit>
#include <array>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "scan/face_cache.hpp"

namespace quenvo::scan {
namespace {

namespace fs = std::filesystem;

// Upper bound that every request decoder hands to `enumerator`. A kind added after `faces` must
// move this constant too, or its requests are refused as malformed.
constexpr RequestKind LAST_REQUEST_KIND = RequestKind::faces;
// What a worker says to a hello; the number is the layout of these messages, so a worker of
// another layout is not taken for a working one.
constexpr std::string_view HELLO_MARKER = "quenvo-photo-worker 3";

// Every field of a Photo crosses the socket. A field added to Photo changes its size here and
// stops the build until it is written and read below too (checked where the size is known).
#if defined(__GLIBCXX__) && __SIZEOF_POINTER__ == 8
static_assert(sizeof(core::Photo) == 352,
              "a new Photo field must be carried by the photo worker messages");
// With 64-bit libstdc++ the 280 bytes are six optional strings of 40, three optional 32-bit
// numbers of 8 and one optional 64-bit number of 16.
static_assert(sizeof(PhotoInfo) == 280,
              "a new PhotoInfo field must be carried by the photo worker messages");
// A string of 32 bytes and six 32-bit numbers give the 56.
static_assert(sizeof(DetailCrop) == 56,
              "a new DetailCrop field must be carried by the photo worker messages");
static_assert(sizeof(SharpnessMap) == 520,
              "a new SharpnessMap field must be carried by the photo worker messages");
#endif

// Builds one frame front to back. Numbers go out in the machine's own byte order, which suits two
// processes on one machine but not a stored or networked format.
class Writer {
 public:
  // Room for a typical message up front, so that appending rarely moves the bytes.
  Writer() {
    bytes_.reserve(256);
    // The header's place is held from the start because the payload length is known only in
    // `frame`, and the payload then needs no shifting.
    bytes_.resize(FRAME_HEADER_BYTES);
  }

  // The width of T is the wire format: a `std::uint8_t` takes one byte, a `std::uint32_t` four.
  // Callers therefore cast bools and enumerators to a byte explicitly, and Reader must ask for the
  // same type.
  template <class T>
  requires std::is_trivially_copyable_v<T>
  void number(T value) {
    const auto* raw = reinterpret_cast<const std::uint8_t*>(&value);
    bytes_.insert(bytes_.end(), raw, raw + sizeof value);
  }
  // A 32-bit byte count, then the bytes without a terminator, so "abc" takes 7 bytes and embedded
  // zeros survive. The faces answer relies on that to carry binary data.
  void text(std::string_view value) {
    number(std::uint32_t(value.size()));
    bytes_.insert(bytes_.end(), value.begin(), value.end());
  }
  // A reason: its words in every language, in the order of core::Language.
  void reason(const core::Text& value) {
    for (std::size_t l = 0; l < core::LANGUAGES; ++l) text(value.in(core::Language(l)));
  }
  // A presence byte, then the value (a text, or a number) when there is one.
  template <class T>
  void optional(const std::optional<T>& value) {
    // An absent value costs one byte and nothing follows it; an ISO of 400 costs five, the
    // presence byte and four for the number.
    number(std::uint8_t(value ? 1 : 0));
    if (!value) return;
    if constexpr (std::is_same_v<T, std::string>) text(*value);
    else number(*value);
  }

  // The frame with its header filled in.
  std::vector<std::uint8_t> frame() && {
    // The length counts the payload without the header, so a hello request, which is a single kind
    // byte, says 1. The buffer is moved out, which is why `frame` can be called only on a writer
    // given up with `std::move`.
    const auto length = std::uint32_t(bytes_.size() - FRAME_HEADER_BYTES);
    std::memcpy(bytes_.data(), &length, sizeof length);
    return std::move(bytes_);
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Takes fields from the front of a payload it does not own, so the bytes must outlive it. A failed
// read may leave the position and the target half changed; callers must then give up the whole
// message.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  template <class T>
  requires std::is_trivially_copyable_v<T>
  bool number(T& value) {
    // `at_` never passes the end, so this subtraction cannot wrap, whereas adding a size to `at_`
    // could. With 3 bytes left a 32-bit number is refused and `at_` stays put.
    if (bytes_.size() - at_ < sizeof value) return false;
    // Copied rather than read through a cast pointer, since fields follow texts of any length and
    // are not aligned.
    std::memcpy(&value, bytes_.data() + at_, sizeof value);
    at_ += sizeof value;
    return true;
  }
  bool text(std::string& value) {
    std::uint32_t length = 0;
    // The claimed length is held against the bytes really left before anything is allocated, so a
    // corrupt count of 4 billion fails here instead of exhausting memory.
    if (!number(length) || bytes_.size() - at_ < length) return false;
    value.assign(reinterpret_cast<const char*>(bytes_.data() + at_), length);
    at_ += length;
    return true;
  }
  template <class T>
  bool optional(std::optional<T>& value) {
    std::uint8_t present = 0;
    // Only 0 and 1 are presence bytes; another value means the two sides are out of step.
    if (!number(present) || present > 1) return false;
    if (!present) {
      value.reset();
      return true;
    }
    // The value must exist before it can be read into. If that read fails, the optional stays
    // engaged with an unusable value, so the result must be checked and not the optional.
    value.emplace();
    if constexpr (std::is_same_v<T, std::string>) return text(*value);
    else return number(*value);
  }
  bool reason(core::Text& value) {
    std::array<std::string, core::LANGUAGES> words;
    // Words come in the order `Writer::reason` wrote them, with no count sent: both sides must
    // agree on `core::LANGUAGES`. The target is set only once all of them have been read.
    for (std::string& w : words)
      if (!text(w)) return false;
    value = core::Text::each([&](core::Language l) { return words[std::size_t(l)]; });
    return true;
  }
  bool path(fs::path& value) {
    std::string bytes;
    if (!text(bytes)) return false;
    // The bytes become the path as they are, matching the `native()` strings the encoders write,
    // so a file name that is not valid UTF-8 still arrives intact.
    value = fs::path(std::move(bytes));
    return true;
  }
  // True when every byte was taken: a longer payload is as malformed as a shorter one.
  bool finished() const { return at_ == bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// Reads a one-byte enumerator and checks it before the cast. It holds only for enumerations that
// run from 0 to `last` without gaps, so `last` must be the highest one.
template <class E>
bool enumerator(Reader& in, E& value, E last) {
  std::uint8_t raw = 0;
  if (!in.number(raw) || raw > std::uint8_t(last)) return false;
  value = E(raw);
  return true;
}

// The order here is the format: `read_photo_fields`, and `read_shot` from `exposure_bias` on, must
// take the same fields with the same types. Swapping two fields of equal width on one side would
// go unnoticed by the length checks.
void write_photo(Writer& out, const core::Photo& p) {
  out.number(p.id);
  out.text(p.path);
  out.optional(p.raw_path);
  out.text(p.filename);
  out.number(std::uint8_t(p.is_raw));
  out.number(p.taken_at);
  out.text(p.thumb_path);
  out.text(p.preview_path);
  // Doubles travel as their bit patterns, so the value read back is exactly the one measured, with
  // no rounding through text.
  out.number(std::bit_cast<std::uint64_t>(p.quality.sharpness));
  out.number(std::bit_cast<std::uint64_t>(p.quality.brightness));
  out.number(std::bit_cast<std::uint64_t>(p.quality.clipped_high));
  out.number(std::bit_cast<std::uint64_t>(p.quality.score));
  out.number(std::uint8_t(p.quality.verdict));
  out.number(std::uint8_t(p.cull_state));
  out.number(p.rating);
  out.text(p.rating_source);
  out.number(p.orientation);
  out.number(p.dhash);
  out.optional(p.exposure_bias);
  out.number(std::uint8_t(p.shot.dated));
  out.optional(p.shot.subsec_ms);
  out.optional(p.shot.f_number);
  out.optional(p.shot.focal_length);
  // A bool goes as a byte, so that the reader can refuse anything but 0 and 1.
  out.optional(p.shot.bracket_mark ? std::optional<std::uint8_t>(*p.shot.bracket_mark)
                                   : std::nullopt);
}

// Every 64-bit pattern is accepted, NaN and infinities included; a caller that needs a range must
// check it itself.
bool read_double(Reader& in, double& value) {
  std::uint64_t bits = 0;
  if (!in.number(bits)) return false;
  value = std::bit_cast<double>(bits);
  return true;
}

// The shot settings of a record, after its measured fields.
bool read_shot(Reader& in, core::Photo& p) {
  std::uint8_t dated = 0;
  std::optional<std::uint8_t> mark;
  // `&&` fixes the order of the reads and stops at the first failure. The `(assignment, true)`
  // terms store a checked byte in mid-chain without ending it, even when the stored value is
  // false. An absent mark stays nothing, which is distinct from a mark of false.
  return in.optional(p.exposure_bias) && in.number(dated) && dated <= 1 &&
         (p.shot.dated = dated, true) && in.optional(p.shot.subsec_ms) &&
         in.optional(p.shot.f_number) && in.optional(p.shot.focal_length) && in.optional(mark) &&
         (!mark || *mark <= 1) &&
         (p.shot.bracket_mark = mark ? std::optional<bool>(*mark == 1) : std::nullopt, true);
}

// Mirrors `write_photo` field by field. Besides lengths it refuses an `is_raw` byte above 1,
// enumerators past their last and an orientation outside 1 to 8. On false, `p` is partly filled
// and must be dropped.
bool read_photo_fields(Reader& in, core::Photo& p) {
  std::uint8_t is_raw = 0;
  return in.number(p.id) && in.text(p.path) && in.optional(p.raw_path) && in.text(p.filename) &&
         in.number(is_raw) && is_raw <= 1 && (p.is_raw = is_raw, true) && in.number(p.taken_at) &&
         in.text(p.thumb_path) && in.text(p.preview_path) && read_double(in, p.quality.sharpness) &&
         read_double(in, p.quality.brightness) && read_double(in, p.quality.clipped_high) &&
         read_double(in, p.quality.score) &&
         enumerator(in, p.quality.verdict, core::Verdict::overexposed) &&
         enumerator(in, p.cull_state, core::CullState::culled) && in.number(p.rating) &&
         in.text(p.rating_source) && in.number(p.orientation) && p.orientation >= 1 &&
         p.orientation <= 8 && in.number(p.dhash) && read_shot(in, p);
}

}  // namespace

// The kind byte leads each request, so that `request_kind` can tell which decoder the payload
// needs.
std::vector<std::uint8_t> encode_request(const PhotoRequest& request) {
  Writer out;
  out.number(std::uint8_t(RequestKind::photo));
  out.number(request.id);
  out.text(request.pair.main.native());
  // `Writer::optional` takes only texts and trivially copyable values, so the optional path is
  // turned into an optional string first.
  out.optional(request.pair.raw ? std::optional<std::string>(request.pair.raw->native())
                                : std::nullopt);
  out.text(request.cache_dir.native());
  return std::move(out).frame();
}

std::optional<PhotoRequest> decode_request(std::span<const std::uint8_t> payload) {
  Reader in(payload);
  PhotoRequest request;
  std::optional<std::string> raw;
  RequestKind kind{};
  // The kind is tested first, because the bytes after it mean something else in another request.
  // `finished` comes last, to refuse leftover bytes.
  if (!enumerator(in, kind, LAST_REQUEST_KIND) || kind != RequestKind::photo ||
      !in.number(request.id) || !in.path(request.pair.main) || !in.optional(raw) ||
      !in.path(request.cache_dir) || !in.finished()) {
    return std::nullopt;
  }
  if (raw) request.pair.raw = fs::path(std::move(*raw));
  return request;
}

std::vector<std::uint8_t> encode_answer(const PhotoAnswer& answer) {
  Writer out;
  out.number(std::uint8_t(answer.kind));
  if (answer.kind == AnswerKind::record && answer.photo) {
    write_photo(out, *answer.photo);
  } else if (answer.kind == AnswerKind::record) {
    // A record without its photo cannot be sent: the decoder would try to read photo fields from
    // what follows. It goes as `unreadable` with the same reason instead. The call recurses once
    // only, as the new kind is not `record`, and the started `out` is discarded.
    return encode_answer({AnswerKind::unreadable, std::nullopt, answer.reason});
  } else {
    out.reason(answer.reason);
  }
  return std::move(out).frame();
}

// After the kind comes either a photo or a reason, never both, so `photo` is set exactly when the
// kind is `record`.
std::optional<PhotoAnswer> decode_answer(std::span<const std::uint8_t> payload) {
  Reader in(payload);
  PhotoAnswer answer;
  if (!enumerator(in, answer.kind, AnswerKind::too_large)) return std::nullopt;
  if (answer.kind == AnswerKind::record) {
    answer.photo.emplace();
    if (!read_photo_fields(in, *answer.photo)) return std::nullopt;
  } else if (!in.reason(answer.reason)) {
    return std::nullopt;
  }
  if (!in.finished()) return std::nullopt;
  return answer;
}

// Looks at the first byte only. A kind returned here does not mean the request is well formed; its
// own decoder still has to accept the rest.
std::optional<RequestKind> request_kind(std::span<const std::uint8_t> payload) {
  Reader in(payload);
  RequestKind kind{};
  if (!enumerator(in, kind, LAST_REQUEST_KIND)) return std::nullopt;
  return kind;
}

std::vector<std::uint8_t> encode_info_request(const fs::path& file) {
  Writer out;
  out.number(std::uint8_t(RequestKind::info));
  out.text(file.native());
  return std::move(out).frame();
}

std::optional<fs::path> decode_info_request(std::span<const std::uint8_t> payload) {
  Reader in(payload);
  RequestKind kind{};
  fs::path file;
  if (!enumerator(in, kind, LAST_REQUEST_KIND) || kind != RequestKind::info || !in.path(file) ||
      !in.finished()) {
    return std::nullopt;
  }
  return file;
}

// This answer has no kind byte and no reason. A photo about which nothing is known is ten zero
// presence bytes, still a valid answer.
std::vector<std::uint8_t> encode_info_answer(const PhotoInfo& info) {
  Writer out;
  out.optional(info.exposure);
  out.optional(info.aperture);
  out.optional(info.iso);
  out.optional(info.focal_length);
  out.optional(info.lens);
  out.optional(info.camera);
  out.optional(info.taken);
  out.optional(info.width);
  out.optional(info.height);
  out.optional(info.file_size);
  return std::move(out).frame();
}

// Nothing means a malformed payload, and `InfoWorker::read` then kills the worker. A PhotoInfo
// with every field empty is a good answer, after which the worker is kept.
std::optional<PhotoInfo> decode_info_answer(std::span<const std::uint8_t> payload) {
  Reader in(payload);
  PhotoInfo info;
  if (!in.optional(info.exposure) || !in.optional(info.aperture) || !in.optional(info.iso) ||
      !in.optional(info.focal_length) || !in.optional(info.lens) || !in.optional(info.camera) ||
      !in.optional(info.taken) || !in.optional(info.width) || !in.optional(info.height) ||
      !in.optional(info.file_size) || !in.finished()) {
    return std::nullopt;
  }
  return info;
}

std::vector<std::uint8_t> encode_hello_request() {
  Writer out;
  out.number(std::uint8_t(RequestKind::hello));
  return std::move(out).frame();
}

std::vector<std::uint8_t> encode_hello_answer() {
  Writer out;
  out.text(HELLO_MARKER);
  return std::move(out).frame();
}

// The whole marker must match, with no bytes after it, so a worker answering with layout 2 is
// refused even though its text reads well.
bool is_hello_answer(std::span<const std::uint8_t> payload) {
  Reader in(payload);
  std::string marker;
  return in.text(marker) && in.finished() && marker == HELLO_MARKER;
}

std::optional<std::uint32_t> frame_payload_length(
    std::span<const std::uint8_t, FRAME_HEADER_BYTES> header) {
  std::uint32_t length = 0;
  std::memcpy(&length, header.data(), sizeof length);
  // Checked on the header alone, so an absurd length can be turned down before its payload is
  // received. A length equal to the limit passes, and so does 0, which the decoders then refuse as
  // too short.
  if (length > MAX_FRAME_PAYLOAD_BYTES) return std::nullopt;
  return length;
}

namespace {

// The kind of a loupe answer, then the value with `record` or the reason otherwise; nothing
// (a malformed answer) when the value does not read.
template <class Answer, class ReadValue>
std::optional<Answer> decode_loupe_answer(std::span<const std::uint8_t> payload,
                                          const ReadValue& read_value) {
  // Shared by the crop, sharpness and faces answers. `read_value` must fill the answer's own value
  // and return false on bad data; the kind, the reason and the check for leftover bytes are dealt
  // with here.
  Reader in(payload);
  Answer answer;
  if (!enumerator(in, answer.kind, AnswerKind::too_large)) return std::nullopt;
  if (answer.kind == AnswerKind::record) {
    if (!read_value(in, answer)) return std::nullopt;
  } else if (!in.reason(answer.reason)) {
    return std::nullopt;
  }
  if (!in.finished()) return std::nullopt;
  return answer;
}

// The request kind of a loupe request; false for any other.
bool loupe_request_kind(Reader& in, RequestKind expected) {
  // Consumes the kind byte, so on success the reader stands at the request's first field.
  RequestKind kind{};
  return enumerator(in, kind, LAST_REQUEST_KIND) && kind == expected;
}

}  // namespace

std::vector<std::uint8_t> encode_crop_request(const CropRequest& request) {
  Writer out;
  out.number(std::uint8_t(RequestKind::crop));
  out.text(request.main.native());
  out.number(std::bit_cast<std::uint64_t>(request.cx));
  out.number(std::bit_cast<std::uint64_t>(request.cy));
  out.number(request.width);
  out.number(request.height);
  out.text(request.cache_dir.native());
  return std::move(out).frame();
}

std::optional<CropRequest> decode_crop_request(std::span<const std::uint8_t> payload) {
  Reader in(payload);
  CropRequest request;
  if (!loupe_request_kind(in, RequestKind::crop) || !in.path(request.main) ||
      !read_double(in, request.cx) || !read_double(in, request.cy) || !in.number(request.width) ||
      !in.number(request.height) || !in.path(request.cache_dir) || !in.finished()) {
    return std::nullopt;
  }
  return request;
}

std::vector<std::uint8_t> encode_crop_answer(const CropAnswer& answer) {
  // As in `encode_answer`, a record without its value is sent as `unreadable`. The test also makes
  // the dereference of `answer.crop` below valid.
  if (answer.kind == AnswerKind::record && !answer.crop)
    return encode_crop_answer({AnswerKind::unreadable, std::nullopt, answer.reason});
  Writer out;
  out.number(std::uint8_t(answer.kind));
  if (answer.kind == AnswerKind::record) {
    const DetailCrop& c = *answer.crop;
    out.text(c.path);
    // The six numbers are read back in this same order by `decode_crop_answer`; being of one type,
    // a swapped pair would still decode.
    for (const std::uint32_t value : {c.x, c.y, c.width, c.height, c.full_width, c.full_height})
      out.number(value);
  } else {
    out.reason(answer.reason);
  }
  return std::move(out).frame();
}

std::optional<CropAnswer> decode_crop_answer(std::span<const std::uint8_t> payload) {
  return decode_loupe_answer<CropAnswer>(payload, [](Reader& in, CropAnswer& answer) {
    // The crop is created in the answer before it is read. If a field fails, `decode_loupe_answer`
    // discards the whole answer, so a half-read crop never gets out.
    DetailCrop& c = answer.crop.emplace();
    return in.text(c.path) && in.number(c.x) && in.number(c.y) && in.number(c.width) &&
           in.number(c.height) && in.number(c.full_width) && in.number(c.full_height);
  });
}

std::vector<std::uint8_t> encode_sharpness_request(const fs::path& main) {
  Writer out;
  out.number(std::uint8_t(RequestKind::sharpness));
  out.text(main.native());
  return std::move(out).frame();
}

std::optional<fs::path> decode_sharpness_request(std::span<const std::uint8_t> payload) {
  Reader in(payload);
  fs::path main;
  if (!loupe_request_kind(in, RequestKind::sharpness) || !in.path(main) || !in.finished())
    return std::nullopt;
  return main;
}

std::vector<std::uint8_t> encode_sharpness_answer(const SharpnessAnswer& answer) {
  if (answer.kind == AnswerKind::record && !answer.map)
    return encode_sharpness_answer({AnswerKind::unreadable, std::nullopt, answer.reason});
  Writer out;
  out.number(std::uint8_t(answer.kind));
  if (answer.kind == AnswerKind::record) {
    // No tile count is sent. The reader loops over its own `SharpnessMap::tiles`, so changing the
    // number of tiles changes the message layout.
    for (const double tile : answer.map->tiles) out.number(std::bit_cast<std::uint64_t>(tile));
    out.number(answer.map->sharpest);
  } else {
    out.reason(answer.reason);
  }
  return std::move(out).frame();
}

std::optional<SharpnessAnswer> decode_sharpness_answer(std::span<const std::uint8_t> payload) {
  return decode_loupe_answer<SharpnessAnswer>(payload, [](Reader& in, SharpnessAnswer& answer) {
    SharpnessMap& map = answer.map.emplace();
    for (double& tile : map.tiles) {
      if (!read_double(in, tile)) return false;
    }
    // `sharpest` is an index into `tiles`, so it must be below their number; a value equal to
    // `tiles.size()` already makes the answer malformed.
    return in.number(map.sharpest) && map.sharpest < map.tiles.size();
  });
}

// The faces travel as encode_photo_faces writes them, so the worker's answer is checked as
// strictly as the cache file.
std::vector<std::uint8_t> encode_faces_request(const FacesRequest& request) {
  Writer out;
  out.number(std::uint8_t(RequestKind::faces));
  out.text(request.main.native());
  out.text(request.cache_dir.native());
  return std::move(out).frame();
}

std::optional<FacesRequest> decode_faces_request(std::span<const std::uint8_t> payload) {
  Reader in(payload);
  FacesRequest request;
  if (!loupe_request_kind(in, RequestKind::faces) || !in.path(request.main) ||
      !in.path(request.cache_dir) || !in.finished())
    return std::nullopt;
  return request;
}

std::vector<std::uint8_t> encode_faces_answer(const FacesAnswer& answer) {
  if (answer.kind == AnswerKind::record && !answer.faces)
    return encode_faces_answer({AnswerKind::unreadable, std::nullopt, answer.reason});
  Writer out;
  out.number(std::uint8_t(answer.kind));
  if (answer.kind == AnswerKind::record) {
    const std::vector<std::uint8_t> faces = encode_photo_faces(*answer.faces);
    // The encoded faces are a block with a layout of its own, wrapped as one text. Its length
    // prefix lets the reader lift it out whole, and `faces` lives until the bytes are copied into
    // the frame.
    out.text(std::string_view(reinterpret_cast<const char*>(faces.data()), faces.size()));
  } else {
    out.reason(answer.reason);
  }
  return std::move(out).frame();
}

std::optional<FacesAnswer> decode_faces_answer(std::span<const std::uint8_t> payload) {
  return decode_loupe_answer<FacesAnswer>(payload, [](Reader& in, FacesAnswer& answer) {
    std::string bytes;
    if (!in.text(bytes)) return false;
    // Two layers of checks: the outer length was verified by `text`, the block's content is judged
    // by `decode_photo_faces`. If that gives nothing, the whole answer counts as malformed, not as
    // a photo without faces.
    answer.faces = decode_photo_faces(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    return answer.faces.has_value();
  });
}

}  // namespace quenvo::scan
