// LoupeWorkers: the photo worker processes that decode for the loupe (detail_crop,
// sharpness_map) and find faces, so that a file which makes a decoder crash, loop or eat memory
// costs a worker, never the calling process.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "core/result.hpp"
#include "platform/child_process.hpp"
#include "scan/detail_crop.hpp"
#include "scan/faces.hpp"
#include "scan/photo_workers.hpp"
#include "scan/sharpness_map.hpp"

namespace quenvo::scan {

// Loupe decodes that run at once: one per side of a duel. Further calls wait for a turn, so any
// number of calls at once costs at most this many workers' memory (per pool: see `workers`).
inline constexpr std::size_t LOUPE_WORKERS = 2;
// Longest a worker may take for one request, the wait for a turn not counted. A crop of a
// 24-megapixel JPEG takes a fraction of a second, a large TIFF decoded whole a few seconds.
inline constexpr std::chrono::milliseconds LOUPE_TIME_LIMIT{20'000};

// Face searches that run at once: a group's frames are searched two at a time, by workers of their
// own, so that a loupe decode never waits behind the page's background face work.
inline constexpr std::size_t FACE_WORKERS = 2;
// The face workers run on what the scan and the page leave of the processor: at this niceness a
// worker gets about a tenth of a core that a scan worker also wants, so faces never slow a scan
// by more than that, and take the whole processor once the scan has ended.
inline constexpr int FACE_WORKER_NICENESS = 10;
// Longer than the loupe's: loading the landmark model costs about 2 s of processor, which may take
// ten times as long beside a running scan at the niceness above.
inline constexpr std::chrono::milliseconds FACE_TIME_LIMIT{90'000};

struct LoupeWorkerOptions {
  std::filesystem::path program = photo_worker_program();   // the worker program to start
  std::chrono::milliseconds time_limit = LOUPE_TIME_LIMIT;  // per request
  std::size_t workers = LOUPE_WORKERS;                      // requests answered at once
  int niceness = 0;                                         // of every worker started; 0 keeps ours
};

// The options of the pool that finds faces.
LoupeWorkerOptions face_worker_options();

// Workers start when first needed and are kept between requests (starting one costs tens of
// milliseconds); they end with this object. Safe from any thread.
class LoupeWorkers {
 public:
  explicit LoupeWorkers(LoupeWorkerOptions options = {});
  LoupeWorkers(const LoupeWorkers&) = delete;
  LoupeWorkers& operator=(const LoupeWorkers&) = delete;

  // detail_crop(main, cx, cy, width, height, cache_dir) as a worker answers it (the worker writes
  // the crop file). A worker that cannot be started, crashes, runs out of memory or overruns its
  // time answers the scan's reason for such a photo.
  core::Result<DetailCrop> crop(const std::filesystem::path& main, double cx, double cy,
                                std::uint32_t width, std::uint32_t height,
                                const std::filesystem::path& cache_dir);

  // sharpness_map(main) as a worker answers it, failing as crop does.
  core::Result<SharpnessMap> sharpness(const std::filesystem::path& main);

  // read_photo_faces(main, cache_dir) as a worker answers it, failing as crop does; faces kept in
  // the cache for the unchanged photo are answered here without a worker.
  core::Result<PhotoFaces> faces(const std::filesystem::path& main,
                                 const std::filesystem::path& cache_dir);

  // Starts every worker of the pool and has each load its face models, so that the first photo
  // asked about does not wait for them; returns when all are ready (or failed: the first request
  // then starts a worker as usual).
  void prepare_faces();

 private:
  // A kept worker and the photo whose picture it keeps for crops (empty for none).
  struct IdleWorker {
    platform::ChildProcess process;
    std::filesystem::path cropped;
  };

  // `cropped` is the photo of a crop request (empty for other requests): the request goes to the
  // idle worker that keeps that photo's picture when there is one, and the worker is then known
  // to keep it.
  template <class Answer, class Decode>
  core::Result<Answer> exchange(const std::vector<std::uint8_t>& request, const Decode& decode,
                                const std::filesystem::path& cropped = {});
  std::optional<IdleWorker> begin_turn(const std::filesystem::path& cropped);
  void end_turn(std::optional<IdleWorker> kept);

  LoupeWorkerOptions options_;
  std::mutex lock_;
  std::condition_variable turn_free_;
  std::size_t turns_ = 0;         // requests being answered now
  std::vector<IdleWorker> idle_;  // workers kept for the next request
};

}  // namespace quenvo::scan
