// A request waits for one of LOUPE_WORKERS turns, takes a kept worker (or starts one), and puts
// the worker back only after a well-formed answer; a worker that crashed, overran its time (then
// it is killed), ran out of memory or answered nonsense is dropped. Workers in use and kept
// together never number more than the turns.
//
// A kept worker may have died while it waited (the system's memory killer, a kill from outside),
// which is not the photo's fault: the request then goes once more to a fresh worker.
#include "scan/loupe_workers.hpp"

#include <algorithm>
#include <iterator>
#include <string>
#include <thread>
#include <system_error>
#include <utility>

#include "core/os_error.hpp"
#include "platform/reader_texts.hpp"
#include "scan/face_cache.hpp"
#include "scan/photo_worker_protocol.hpp"
#include "scan/scan_texts.hpp"
#include "scan/worker_frame.hpp"

namespace quenvo::scan {
namespace {

namespace fs = std::filesystem;
using platform::ChildProcess;
using Clock = std::chrono::steady_clock;

// How long a worker that closed its socket gets to end before it is killed.
constexpr std::chrono::milliseconds WORKER_END_GRACE{200};

}  // namespace

LoupeWorkerOptions face_worker_options() {
  LoupeWorkerOptions options;
  options.time_limit = FACE_TIME_LIMIT;
  options.workers = FACE_WORKERS;
  options.niceness = FACE_WORKER_NICENESS;
  return options;
}

LoupeWorkers::LoupeWorkers(LoupeWorkerOptions options) : options_(std::move(options)) {
  options_.workers = std::max<std::size_t>(options_.workers, 1);
}

std::optional<LoupeWorkers::IdleWorker> LoupeWorkers::begin_turn(const fs::path& cropped) {
  std::unique_lock hold(lock_);
  turn_free_.wait(hold, [this] { return turns_ < options_.workers; });
  ++turns_;
  if (idle_.empty()) return std::nullopt;
  // The worker that keeps this photo's picture; else, for a crop, one that keeps none, so that
  // the other side's picture stays; else the last kept.
  auto chosen = std::prev(idle_.end());
  if (!cropped.empty()) {
    const auto keeps = std::find_if(idle_.begin(), idle_.end(),
                                    [&](const IdleWorker& w) { return w.cropped == cropped; });
    const auto empty = std::find_if(idle_.begin(), idle_.end(),
                                    [](const IdleWorker& w) { return w.cropped.empty(); });
    chosen = keeps != idle_.end() ? keeps : empty != idle_.end() ? empty : chosen;
  }
  std::optional<IdleWorker> worker = std::move(*chosen);
  idle_.erase(chosen);
  return worker;
}

void LoupeWorkers::end_turn(std::optional<IdleWorker> kept) {
  {
    const std::lock_guard hold(lock_);
    if (kept) idle_.push_back(std::move(*kept));
    --turns_;
  }
  turn_free_.notify_one();
}

template <class Answer, class Decode>
core::Result<Answer> LoupeWorkers::exchange(const std::vector<std::uint8_t>& request,
                                            const Decode& decode, const fs::path& cropped) {
  std::optional<IdleWorker> idle = begin_turn(cropped);
  std::optional<ChildProcess> worker;
  fs::path keeps;  // what the worker keeps for crops once it has answered
  if (idle) {
    worker = std::move(idle->process);
    keeps = std::move(idle->cropped);
  }
  std::optional<IdleWorker> kept;
  struct EndTurn {
    LoupeWorkers& workers;
    std::optional<IdleWorker>& kept;
    ~EndTurn() { workers.end_turn(std::move(kept)); }
  } end_turn{*this, kept};

  const auto deadline = Clock::now() + options_.time_limit;
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool fresh = false;
    if (!worker) {
      std::error_code error;
      worker = platform::spawn_child(options_.program, error);
      if (!worker)
        return core::Failure{
            scan_text(ScanText::reader_not_started_why, core::os_error_text(error))};
      if (options_.niceness > 0) worker->lower_priority(options_.niceness);
      fresh = true;
    }
    if (!worker->send(request)) {
      worker->kill();
      worker.reset();
      if (fresh) return core::Failure{scan_text(ScanText::reader_not_started)};
      continue;
    }
    ReceivedFrame frame = receive_frame(*worker, deadline);
    if (frame.wait == FrameWait::overran) {
      worker->kill();
      return core::Failure{scan_text(ScanText::read_timeout)};
    }
    if (frame.wait == FrameWait::ended) {
      const platform::ChildEnd end = worker->finish(WORKER_END_GRACE);
      worker.reset();
      if (!fresh) continue;
      return core::Failure{reason_for_worker_end(end)};
    }
    std::optional<Answer> answer;
    if (frame.wait == FrameWait::received) answer = decode(frame.payload);
    if (!answer) {
      worker->kill();  // in no state to be trusted with another photo
      return core::Failure{scan_text(ScanText::reader_failed)};
    }
    if (answer->kind == AnswerKind::too_large) {
      worker->finish(WORKER_END_GRACE);  // it ends itself after this answer
      return core::Failure{platform::reader_text(platform::ReaderText::too_large)};
    }
    // A crop of a photo replaces the picture the worker kept; a fresh worker keeps none before.
    if (!cropped.empty()) keeps = cropped;
    else if (fresh) keeps.clear();
    kept = IdleWorker{std::move(*worker), std::move(keeps)};
    return std::move(*answer);
  }
  return core::Failure{scan_text(ScanText::reader_failed)};
}

core::Result<DetailCrop> LoupeWorkers::crop(const std::filesystem::path& main, double cx, double cy,
                                            std::uint32_t width, std::uint32_t height,
                                            const std::filesystem::path& cache_dir) {
  core::Result<CropAnswer> answer = exchange<CropAnswer>(
      encode_crop_request({main, cx, cy, width, height, cache_dir}), decode_crop_answer, main);
  if (!answer) return core::Failure{answer.error()};
  if (answer->kind != AnswerKind::record) return core::Failure{std::move(answer->reason)};
  return std::move(*answer->crop);
}

core::Result<SharpnessMap> LoupeWorkers::sharpness(const std::filesystem::path& main) {
  core::Result<SharpnessAnswer> answer =
      exchange<SharpnessAnswer>(encode_sharpness_request(main), decode_sharpness_answer);
  if (!answer) return core::Failure{answer.error()};
  if (answer->kind != AnswerKind::record) return core::Failure{std::move(answer->reason)};
  return *answer->map;
}

core::Result<PhotoFaces> LoupeWorkers::faces(const std::filesystem::path& main,
                                             const std::filesystem::path& cache_dir) {
  if (auto kept = stored_faces(cache_dir, main)) return std::move(*kept);
  core::Result<FacesAnswer> answer =
      exchange<FacesAnswer>(encode_faces_request({main, cache_dir}), decode_faces_answer);
  if (!answer) return core::Failure{answer.error()};
  if (answer->kind != AnswerKind::record) return core::Failure{std::move(answer->reason)};
  return std::move(*answer->faces);
}

void LoupeWorkers::prepare_faces() {
  // A request about no file: the worker loads its models before it looks for the file, then
  // answers that there is none, and is kept.
  const std::vector<std::uint8_t> request = encode_faces_request({{}, {}});
  std::vector<std::thread> starting;
  for (std::size_t i = 0; i < options_.workers; ++i) {
    starting.emplace_back([&] {
      std::size_t held = 0;
      {
        const std::lock_guard hold(lock_);
        held = idle_.size() + turns_;
      }
      if (held >= options_.workers) return;  // already as many as the pool keeps
      (void)exchange<FacesAnswer>(request, decode_faces_answer);
    });
  }
  for (std::thread& thread : starting) thread.join();
}

}  // namespace quenvo::scan
