// The photo worker's loop.
//
// The worker runs one photo at a time on its main thread. Running out of memory inside a reader
// (the address-space cap makes allocations fail long before the machine's memory is gone) shows
// as std::bad_alloc: the worker answers "too large" and ends, because a reader interrupted that
// way may have left its library's state half made. Any other exception that escapes a reader is
// answered as a reader failure, and the worker goes on. A reader that crashes or loops takes the
// worker with it; the scan notices and replaces it.
//
// A request for a photo's shooting information is served by the same loop under the same limits.
// Its user takes any failure as "nothing known", so running out of memory on it ends the worker
// without an answer, and any other exception answers with every field unknown.
//
// The loupe's requests (a detail crop, a sharpness map) and requests for faces are served as a
// photo is: running out of memory answers "too large" and ends the worker, any other exception is
// a reader failure. Without a landmark model the worker says so once on standard error.
#include "scan/photo_worker_service.hpp"

#include <array>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

#include "platform/allocator.hpp"
#include "platform/child_process.hpp"
#include "platform/process_limits.hpp"
#include "scan/photo.hpp"
#include "scan/photo_faces.hpp"
#include "scan/photo_workers.hpp"
#include "scan/scan_texts.hpp"

namespace quenvo::scan {
namespace {

PhotoAnswer answer_for(const PhotoReader& read, const PhotoRequest& request) {
  core::Result<core::Photo> photo = read(request);
  if (photo) return {AnswerKind::record, std::move(photo).value(), {}};
  return {AnswerKind::unreadable, std::nullopt, photo.error()};
}

// The answer frame to one of the loupe's requests, from `work`'s value or reason; nothing when
// the work ran out of memory.
template <class Answer, class Work, class Encode>
std::optional<std::vector<std::uint8_t>> loupe_answer(const Work& work, const Encode& encode) {
  Answer answer;
  try {
    auto value = work();
    if (value) {
      answer.kind = AnswerKind::record;
      if constexpr (std::is_same_v<Answer, CropAnswer>) answer.crop = std::move(value).value();
      else if constexpr (std::is_same_v<Answer, FacesAnswer>)
        answer.faces = std::move(value).value();
      else answer.map = std::move(value).value();
    } else {
      answer.reason = value.error();
    }
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  } catch (...) {
    answer = Answer{};
    answer.reason = scan_text(ScanText::reader_failed);
  }
  return encode(answer);
}

}  // namespace

core::Result<core::Photo> read_requested_photo(const PhotoRequest& request) {
  return read_photo(request.id, request.pair.main, request.pair.raw, request.cache_dir);
}

core::Result<PhotoFaces> read_requested_faces(const FacesRequest& request,
                                              platform::FaceFinder& finder) {
  return read_photo_faces(request.main, request.cache_dir, finder);
}

core::Result<DetailCrop> make_requested_crop(const CropRequest& request, PictureKeep& keep) {
  return detail_crop(request.main, request.cx, request.cy, request.width, request.height,
                     request.cache_dir, keep);
}

int run_photo_worker(const PhotoReader& read, const InfoReader& read_info, const CropMaker& crop,
                     const SharpnessReader& measure_sharpness, const FaceReader& read_faces) {
  const int channel = platform::CHILD_CHANNEL_FD;
  if (!platform::is_channel(channel)) {
    std::fputs("quenvo-photo-worker: this program is started by Quenvo itself\n", stderr);
    return WORKER_STARTUP_FAILED;
  }
  platform::exit_when_channel_closes(channel);
  platform::tune_allocator_for_scans();
  platform::share_one_heap();
  const std::uint64_t baseline = platform::address_space_in_use();
  if (baseline == 0 || !platform::limit_address_space(baseline + PHOTO_MEMORY_BUDGET_BYTES)) {
    return WORKER_STARTUP_FAILED;
  }

  std::optional<platform::FaceFinder> finder;  // made at the first request for faces
  PictureKeep keep;  // the picture of the photo under the loupe, for its next regions
  std::vector<std::uint8_t> payload;
  for (;;) {
    std::array<std::uint8_t, FRAME_HEADER_BYTES> header{};
    if (!platform::read_exact(channel, header)) return WORKER_DONE;
    const auto length = frame_payload_length(header);
    if (!length) return WORKER_BAD_REQUEST;
    payload.resize(*length);
    if (!platform::read_exact(channel, payload)) return WORKER_DONE;
    if (request_kind(payload) == RequestKind::hello) {
      if (!platform::write_all(channel, encode_hello_answer())) return WORKER_DONE;
      continue;
    }
    if (request_kind(payload) == RequestKind::info) {
      const auto file = decode_info_request(payload);
      if (!file) return WORKER_BAD_REQUEST;
      PhotoInfo info;
      try {
        info = read_info(*file);
      } catch (const std::bad_alloc&) {
        return WORKER_OUT_OF_MEMORY;
      } catch (...) {
        info = PhotoInfo{};
      }
      if (!platform::write_all(channel, encode_info_answer(info))) return WORKER_DONE;
      continue;
    }
    if (const std::optional<RequestKind> kind = request_kind(payload);
        kind == RequestKind::crop || kind == RequestKind::sharpness || kind == RequestKind::faces) {
      std::optional<std::vector<std::uint8_t>> answer;  // nothing when it ran out of memory
      std::vector<std::uint8_t> too_large;
      if (kind == RequestKind::crop) {
        const std::optional<CropRequest> request = decode_crop_request(payload);
        if (!request) return WORKER_BAD_REQUEST;
        too_large = encode_crop_answer({AnswerKind::too_large, std::nullopt, {}});
        answer = loupe_answer<CropAnswer>([&] { return crop(*request, keep); }, encode_crop_answer);
      } else if (kind == RequestKind::faces) {
        const std::optional<FacesRequest> request = decode_faces_request(payload);
        if (!request) return WORKER_BAD_REQUEST;
        too_large = encode_faces_answer({AnswerKind::too_large, std::nullopt, {}});
        answer = loupe_answer<FacesAnswer>(
            [&] {
              if (!finder) {
                finder.emplace(platform::landmark_model_places());
                if (!finder->has_landmarks())
                  std::fprintf(stderr, "quenvo-photo-worker: %s; eyes are not judged\n",
                               finder->model_problem().c_str());
              }
              return read_faces(*request, *finder);
            },
            encode_faces_answer);
      } else {
        const std::optional<std::filesystem::path> main = decode_sharpness_request(payload);
        if (!main) return WORKER_BAD_REQUEST;
        too_large = encode_sharpness_answer({AnswerKind::too_large, std::nullopt, {}});
        answer = loupe_answer<SharpnessAnswer>([&] { return measure_sharpness(*main); },
                                               encode_sharpness_answer);
      }
      if (!answer) {
        platform::write_all(channel, too_large);
        return WORKER_OUT_OF_MEMORY;
      }
      if (!platform::write_all(channel, *answer)) return WORKER_DONE;
      continue;
    }
    const auto request = decode_request(payload);
    if (!request) return WORKER_BAD_REQUEST;

    PhotoAnswer answer;
    bool out_of_memory = false;
    try {
      answer = answer_for(read, *request);
    } catch (const std::bad_alloc&) {
      out_of_memory = true;
    } catch (...) {
      answer = {AnswerKind::unreadable, std::nullopt, scan_text(ScanText::reader_failed)};
    }
    if (out_of_memory) {
      // The encoded answer is a few bytes; the reader's memory is free again by now.
      platform::write_all(channel, encode_answer({AnswerKind::too_large, std::nullopt, {}}));
      return WORKER_OUT_OF_MEMORY;
    }
    if (!platform::write_all(channel, encode_answer(answer))) return WORKER_DONE;
  }
}

}  // namespace quenvo::scan
