// The messages between a worker's user and a photo worker: one request, one answer, strictly in
// turn over one socket. A request is a photo to read for a scan (answered with its record, or why
// it has none), a photo whose shooting information is asked for (answered with it), a hello
// (answered with a fixed marker, which shows that the worker started and speaks this protocol), or
// the loupe's work on a photo: a detail crop or a sharpness map (answered with it, or why there is
// none), or a photo's faces (answered with them, or why there are none); its first byte says which.
//
// A message is a frame: its payload's length as 4 bytes, then the payload. Numbers are written
// in the machine's own byte order (both ends are the same build on the same machine), texts and
// paths as a 4-byte length and their bytes, so any path, valid UTF-8 or not, goes through
// unchanged. A reason travels in every language the core speaks (core/text.hpp), one text after
// the other: the worker is never told the user's language, and the answer picks it. That is
// simpler than a language in every request, which every reader below would have to be handed,
// and than reason codes, which would need a code for every way a reason is put together.
// Doubles travel as their bit patterns, which keeps a record bit for bit the same as
// the one the worker made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/records.hpp"
#include "core/text.hpp"
#include "scan/detail_crop.hpp"
#include "scan/discovery.hpp"
#include "scan/faces.hpp"
#include "scan/photo_info.hpp"
#include "scan/sharpness_map.hpp"

namespace quenvo::scan {

// The frame header: the payload's length.
inline constexpr std::size_t FRAME_HEADER_BYTES = 4;
// Longest payload either side accepts; a record or a request with three paths is far below.
inline constexpr std::uint32_t MAX_FRAME_PAYLOAD_BYTES = 1 << 20;

// What a request asks for.
enum class RequestKind : std::uint8_t {
  photo = 0,      // a PhotoRequest, answered with a PhotoAnswer
  info = 1,       // a file's path, answered with its PhotoInfo
  crop = 2,       // a CropRequest, answered with a CropAnswer
  sharpness = 3,  // a photo's main file, answered with a SharpnessAnswer
  hello = 4,      // nothing else, answered with the hello marker
  faces = 5,      // a FacesRequest, answered with a FacesAnswer
};

struct PhotoRequest {
  std::uint64_t id = 0;             // the photo's id in its scan
  PhotoPair pair;                   // its files
  std::filesystem::path cache_dir;  // where its preview and thumbnail go
};

enum class AnswerKind : std::uint8_t {
  record = 0,      // the photo's record
  unreadable = 1,  // no record; `reason` says why
  too_large = 2,   // the worker ran out of memory on it; the worker ends after this answer
};

struct PhotoAnswer {
  AnswerKind kind = AnswerKind::unreadable;
  std::optional<core::Photo> photo;  // with `record`
  core::Text reason;                 // with `unreadable`
};

// detail_crop's arguments.
struct CropRequest {
  std::filesystem::path main;
  double cx = 0.5;
  double cy = 0.5;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::filesystem::path cache_dir;  // where the crop file goes
};

// The answers to the loupe's requests take the kinds of a PhotoAnswer: `record` with the value,
// `unreadable` with the reason, `too_large` when the worker ran out of memory and ends.
struct CropAnswer {
  AnswerKind kind = AnswerKind::unreadable;
  std::optional<DetailCrop> crop;  // with `record`
  core::Text reason;               // with `unreadable`
};

struct SharpnessAnswer {
  AnswerKind kind = AnswerKind::unreadable;
  std::optional<SharpnessMap> map;  // with `record`
  core::Text reason;                // with `unreadable`
};

// read_photo_faces' arguments.
struct FacesRequest {
  std::filesystem::path main;
  std::filesystem::path cache_dir;  // where the photo's preview and faces are kept
};

struct FacesAnswer {
  AnswerKind kind = AnswerKind::unreadable;
  std::optional<PhotoFaces> faces;  // with `record`
  core::Text reason;                // with `unreadable`
};

// Whole frames, header included.
std::vector<std::uint8_t> encode_request(const PhotoRequest& request);
std::vector<std::uint8_t> encode_answer(const PhotoAnswer& answer);
std::vector<std::uint8_t> encode_info_request(const std::filesystem::path& file);
std::vector<std::uint8_t> encode_info_answer(const PhotoInfo& info);
std::vector<std::uint8_t> encode_crop_request(const CropRequest& request);
std::vector<std::uint8_t> encode_crop_answer(const CropAnswer& answer);
std::vector<std::uint8_t> encode_sharpness_request(const std::filesystem::path& main);
std::vector<std::uint8_t> encode_sharpness_answer(const SharpnessAnswer& answer);
std::vector<std::uint8_t> encode_faces_request(const FacesRequest& request);
std::vector<std::uint8_t> encode_faces_answer(const FacesAnswer& answer);
std::vector<std::uint8_t> encode_hello_request();
std::vector<std::uint8_t> encode_hello_answer();

// The payload of a frame, header excluded; nothing when it is malformed.
std::optional<RequestKind> request_kind(std::span<const std::uint8_t> payload);
std::optional<PhotoRequest> decode_request(std::span<const std::uint8_t> payload);
std::optional<PhotoAnswer> decode_answer(std::span<const std::uint8_t> payload);
std::optional<std::filesystem::path> decode_info_request(std::span<const std::uint8_t> payload);
std::optional<PhotoInfo> decode_info_answer(std::span<const std::uint8_t> payload);
std::optional<CropRequest> decode_crop_request(std::span<const std::uint8_t> payload);
std::optional<CropAnswer> decode_crop_answer(std::span<const std::uint8_t> payload);
std::optional<std::filesystem::path> decode_sharpness_request(
    std::span<const std::uint8_t> payload);
std::optional<SharpnessAnswer> decode_sharpness_answer(std::span<const std::uint8_t> payload);
std::optional<FacesRequest> decode_faces_request(std::span<const std::uint8_t> payload);
std::optional<FacesAnswer> decode_faces_answer(std::span<const std::uint8_t> payload);
bool is_hello_answer(std::span<const std::uint8_t> payload);

// The payload length a frame header announces; nothing above MAX_FRAME_PAYLOAD_BYTES.
std::optional<std::uint32_t> frame_payload_length(
    std::span<const std::uint8_t, FRAME_HEADER_BYTES> header);

}  // namespace quenvo::scan
