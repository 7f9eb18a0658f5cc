// The messages between the scan and its photo workers: records and requests come back exactly as
// they were sent (any bytes in paths, every bit of every double), and anything cut short, too long
// or out of range is refused rather than read past its end.
#include "scan/photo_worker_protocol.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>

#include "platform/reader_texts.hpp"

namespace quenvo::scan {
namespace {

namespace fs = std::filesystem;

// A record whose fields sit where encodings tend to slip: an id that neither a signed integer nor
// a double can hold, a negative time beyond 32 bits, an empty name, a quote and a line break in a
// path, and a hash with its top and bottom bits set.
core::Photo odd_photo() {
  core::Photo p;
  p.id = 0xFFFF'FFFF'FFFF'FFFEull;
  p.path = "/shoot/caf\xEF\xBF\xBD \"x\"\n.jpg";
  // The explicit length counts 8 characters, the NUL and 5 more. Without it the string would end
  // after "/shoot/a".
  p.raw_path = std::string("/shoot/a\0b.cr2", 14);  // an embedded NUL survives
  p.filename = "";
  p.is_raw = true;
  p.taken_at = -62'135'596'800;
  p.thumb_path = "/cache/t.jpg";
  p.preview_path = "/cache/p.jpg";
  p.quality = {std::numeric_limits<double>::quiet_NaN(), -0.0,
               std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::infinity(),
               core::Verdict::overexposed};
  p.cull_state = core::CullState::culled;
  p.rating = 5;
  p.orientation = 8;
  p.dhash = 0x8000'0000'0000'0001ull;
  return p;
}

// Strips the header from an encoded frame and checks on the way that the announced length equals
// the bytes that follow. The decoders below take the bare payload. EXPECT is used because the
// ASSERT macros need a function returning void.
std::vector<std::uint8_t> payload_of(const std::vector<std::uint8_t>& frame) {
  EXPECT_GE(frame.size(), FRAME_HEADER_BYTES);
  const auto length = frame_payload_length(
      std::span<const std::uint8_t, FRAME_HEADER_BYTES>(frame.data(), FRAME_HEADER_BYTES));
  EXPECT_EQ(length, frame.size() - FRAME_HEADER_BYTES);
  return {frame.begin() + FRAME_HEADER_BYTES, frame.end()};
}

// Floating-point equality can't serve here: NaN differs from itself, and -0.0 equals 0.0 although
// the sign bit differs.
std::uint64_t bits(double value) {
  return std::bit_cast<std::uint64_t>(value);
}

TEST(PhotoWorkerProtocol, ARecordComesBackBitForBit) {
  const core::Photo sent = odd_photo();
  const auto answer = decode_answer(payload_of(encode_answer({AnswerKind::record, sent, {}})));
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->kind, AnswerKind::record);
  const core::Photo& got = answer->photo.value();
  EXPECT_EQ(got.id, sent.id);
  EXPECT_EQ(got.path, sent.path);
  EXPECT_EQ(got.raw_path, sent.raw_path);
  EXPECT_EQ(got.filename, sent.filename);
  EXPECT_EQ(got.is_raw, sent.is_raw);
  EXPECT_EQ(got.taken_at, sent.taken_at);
  EXPECT_EQ(got.thumb_path, sent.thumb_path);
  EXPECT_EQ(got.preview_path, sent.preview_path);
  EXPECT_EQ(bits(got.quality.sharpness), bits(sent.quality.sharpness));
  EXPECT_EQ(bits(got.quality.brightness), bits(sent.quality.brightness));
  EXPECT_EQ(bits(got.quality.clipped_high), bits(sent.quality.clipped_high));
  EXPECT_EQ(bits(got.quality.score), bits(sent.quality.score));
  EXPECT_EQ(got.quality.verdict, sent.quality.verdict);
  EXPECT_EQ(got.cull_state, sent.cull_state);
  EXPECT_EQ(got.rating, sent.rating);
  EXPECT_EQ(got.orientation, sent.orientation);
  EXPECT_EQ(got.dhash, sent.dhash);

  // A record without companion must come back with no RAW path at all, not with an empty one.
  core::Photo plain;
  plain.path = "/a.jpg";
  const auto no_raw = decode_answer(payload_of(encode_answer({AnswerKind::record, plain, {}})));
  ASSERT_TRUE(no_raw && no_raw->photo);
  EXPECT_FALSE(no_raw->photo->raw_path);
}

TEST(PhotoWorkerProtocol, ReasonsAndRequestsComeBackUnchanged) {
  // A reason travels in every language: the worker is never told the user's.
  const core::Text damaged = platform::reader_text(platform::ReaderText::damaged, "JPEG");
  // Both kinds of refusal carry a reason and no photo, and the text is read back in two languages
  // to show that each one made the trip.
  for (const AnswerKind kind : {AnswerKind::unreadable, AnswerKind::too_large}) {
    const auto answer = decode_answer(payload_of(encode_answer({kind, std::nullopt, damaged})));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->kind, kind);
    EXPECT_EQ(answer->reason.in(core::Language::chinese), "JPEG 数据已损坏");
    EXPECT_EQ(answer->reason.in(core::Language::english), "damaged JPEG data");
    EXPECT_FALSE(answer->photo);
  }
  // B2 E2 is not valid UTF-8. A request has to hand over the path's exact bytes, or the worker
  // could not open the file; native() compares those bytes without conversion.
  const PhotoRequest sent{42, {"/shoot/\xB2\xE2.jpg", "/shoot/\xB2\xE2.CR2"}, "/cache/thumbs"};
  const auto request = decode_request(payload_of(encode_request(sent)));
  ASSERT_TRUE(request);
  EXPECT_EQ(request->id, 42u);
  EXPECT_EQ(request->pair.main.native(), sent.pair.main.native());
  EXPECT_EQ(request->pair.raw->native(), sent.pair.raw->native());
  EXPECT_EQ(request->cache_dir, sent.cache_dir);
  // The companion is optional in the request too and must stay absent.
  const auto alone =
      decode_request(payload_of(encode_request({1, {"/a.jpg", std::nullopt}, "/c"})));
  ASSERT_TRUE(alone);
  EXPECT_FALSE(alone->pair.raw);
}

TEST(PhotoWorkerProtocol, ShootingInformationComesBackUnchangedAndKindsAreNotConfused) {
  // Empty text and zero are values of their own here: `camera` is present but empty and `height`
  // is present but 0. They must not come back as absent, nor the missing fields of `sparse` as
  // zero or empty.
  scan::PhotoInfo full;
  full.exposure = "1/250";
  full.aperture = "f/2.8";
  full.iso = 0xFFFF'FFFFu;
  full.focal_length = "85 mm";
  full.lens = std::string("RF\0 85", 6);  // an embedded NUL survives
  full.camera = "";
  full.taken = "2024-05-01 12:34:56";
  full.width = 6000;
  full.height = 0;
  full.file_size = 0xFFFF'FFFF'FFFF'FFFFull;
  scan::PhotoInfo sparse;
  sparse.height = 4000;
  for (const scan::PhotoInfo& sent : {full, sparse, scan::PhotoInfo{}}) {
    const auto got = decode_info_answer(payload_of(encode_info_answer(sent)));
    // The optional fields are compared as such, so absent and zero count as different.
    ASSERT_TRUE(got);
    EXPECT_EQ(std::tie(got->exposure, got->aperture, got->iso, got->focal_length, got->lens,
                       got->camera, got->taken, got->width, got->height, got->file_size),
              std::tie(sent.exposure, sent.aperture, sent.iso, sent.focal_length, sent.lens,
                       sent.camera, sent.taken, sent.width, sent.height, sent.file_size));
  }

  const fs::path odd_path = "/shoot/\xB2\xE2 \"x\".jpg";
  const auto info_request = payload_of(encode_info_request(odd_path));
  // The kind is read from the payload without decoding the rest, so a receiver can choose the
  // right decoder first.
  EXPECT_EQ(request_kind(info_request), RequestKind::info);
  EXPECT_EQ(decode_info_request(info_request).value().native(), odd_path.native());
  const auto photo_request = payload_of(encode_request({7, {"/a.jpg", std::nullopt}, "/c"}));
  EXPECT_EQ(request_kind(photo_request), RequestKind::photo);
  // A worker must never read one kind as the other.
  EXPECT_FALSE(decode_request(info_request));
  EXPECT_FALSE(decode_info_request(photo_request));
  // The first byte of a request payload holds its kind; the rest stays valid, so nothing else can
  // cause the refusal.
  auto unknown_kind = info_request;
  unknown_kind[0] = 0xFF;  // no kind has this number
  EXPECT_FALSE(request_kind(unknown_kind));

  const auto answer = payload_of(encode_info_answer(full));
  // Tries every shorter length, from the empty payload to one byte missing, so the cut falls
  // inside each field and between fields. The full length is left out because it is valid.
  for (std::size_t n = 0; n < answer.size(); ++n) {
    EXPECT_FALSE(decode_info_answer(std::span(answer).first(n))) << n;
  }
  for (std::size_t n = 0; n < info_request.size(); ++n) {
    EXPECT_FALSE(decode_info_request(std::span(info_request).first(n))) << n;
  }
  auto longer = answer;
  longer.push_back(0);
  EXPECT_FALSE(decode_info_answer(longer));
  // Every field is absent here, and the first byte is the flag of the first one. A 2 must be
  // refused and not taken for "present".
  auto bad_flag = payload_of(encode_info_answer(scan::PhotoInfo{}));
  bad_flag[0] = 2;  // "present" is 0 or 1
  EXPECT_FALSE(decode_info_answer(bad_flag));
}

// The hello that checks a new worker: its request is neither of the other kinds, and only the
// exact marker counts as its answer.
TEST(PhotoWorkerProtocol, OnlyTheExactHelloAnswerCounts) {
  const auto hello = payload_of(encode_hello_request());
  EXPECT_EQ(request_kind(hello), RequestKind::hello);
  EXPECT_FALSE(decode_request(hello));
  EXPECT_FALSE(decode_info_request(hello));

  const auto answer = payload_of(encode_hello_answer());
  EXPECT_TRUE(is_hello_answer(answer));
  for (std::size_t n = 0; n < answer.size(); ++n) {
    EXPECT_FALSE(is_hello_answer(std::span(answer).first(n))) << n;
  }
  auto longer = answer;
  longer.push_back(0);
  EXPECT_FALSE(is_hello_answer(longer));
  auto other_marker = answer;
  // One flipped bit keeps the length the same, so the content of the marker has to be compared and
  // not just its size.
  other_marker.back() ^= 1;  // another layout's number
  EXPECT_FALSE(is_hello_answer(other_marker));
  // Regular answers of the other two kinds must not pass as a hello either.
  EXPECT_FALSE(is_hello_answer(payload_of(encode_answer({AnswerKind::unreadable, {}, "x"}))));
  EXPECT_FALSE(is_hello_answer(payload_of(encode_info_answer(scan::PhotoInfo{}))));
}

// Every prefix of a valid payload, and the payload with a byte too many, is refused; so are
// enumerators out of range and frames announcing more than the largest payload.
TEST(PhotoWorkerProtocol, MalformedMessagesAreRefused) {
  // Both messages include the optional RAW path, so the cuts below also fall inside that part.
  const auto answer = payload_of(encode_answer({AnswerKind::record, odd_photo(), {}}));
  const auto request = payload_of(encode_request({7, {"/a.jpg", "/a.cr2"}, "/c"}));
  for (std::size_t n = 0; n < answer.size(); ++n) {
    EXPECT_FALSE(decode_answer(std::span(answer).first(n))) << n;
  }
  for (std::size_t n = 0; n < request.size(); ++n) {
    EXPECT_FALSE(decode_request(std::span(request).first(n))) << n;
  }
  // Bytes after a complete message are an error as well: a decoder has to end exactly where the
  // payload does.
  auto longer = answer;
  longer.push_back(0);
  EXPECT_FALSE(decode_answer(longer));
  auto longer_request = request;
  longer_request.push_back(0);
  EXPECT_FALSE(decode_request(longer_request));

  auto bad_kind = answer;
  // The first byte of an answer to a photo request is its kind, and 3 is out of range.
  bad_kind[0] = 3;
  EXPECT_FALSE(decode_answer(bad_kind));

  // One byte over the limit, so the test fixes the exact boundary. The header alone must be
  // refused, before a receiver would set aside memory for the payload.
  const std::uint32_t too_long = MAX_FRAME_PAYLOAD_BYTES + 1;
  std::array<std::uint8_t, FRAME_HEADER_BYTES> header{};
  // Copies the length to the front of the header in the machine's own byte order.
  std::memcpy(header.data(), &too_long, sizeof too_long);
  EXPECT_FALSE(frame_payload_length(header));
}

}  // namespace
}  // namespace quenvo::scan
