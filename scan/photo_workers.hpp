// PhotoWorkers: the worker processes that read photos for one scan.
//
// Decoding and metadata reading of a photo run in a separate process of ours, never in the
// window's or the command line's own: a file that makes a reader crash, loop or eat memory then
// costs one worker, which is killed and replaced, and the photo is reported as unreadable.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/scan_control.hpp"
#include "platform/codec_input.hpp"
#include "platform/child_process.hpp"
#include "platform/worker_pool.hpp"
#include "scan/discovery.hpp"
#include "scan/photo_outcome.hpp"

namespace quenvo::scan {

// The worker program, found beside the running program (or in ../libexec/quenvo when installed).
inline constexpr std::string_view PHOTO_WORKER_PROGRAM = "quenvo-photo-worker";
// Longest a worker may spend on one photo, pauses not counted; a 24-megapixel JPEG takes well
// under a second, a large TIFF from a slow disk a few seconds.
inline constexpr std::chrono::milliseconds PHOTO_TIME_LIMIT{30'000};
// How often a waiting scan looks at the pause and stop flags while a worker reads a photo.
inline constexpr std::chrono::milliseconds WORKER_POLL_MS{50};
// Longest a scan's first worker may take to start and answer a hello. Starting takes tens of
// milliseconds; a worker program that hangs or speaks nonsense would otherwise cost every photo
// its whole time limit before the scan could move on.
inline constexpr std::chrono::milliseconds WORKER_HELLO_LIMIT{2'000};

// A photo whose worker did not answer is unreadable for a reason of scan/scan_texts.hpp: the
// worker crashed (ScanText::reader_failed), overran its time (read_timeout), ran out of memory
// under its limit (the readers' "too large to read"), or was ended by a signal that another
// process sent, SIGKILL, SIGTERM, ... (reader_ended_outside). A scan whose first worker does not
// start and answer its hello fails: no photo could be read (reader_start_failed, reader_silent,
// reader_garbled, reader_quit).

struct PhotoWorkerOptions {
  std::filesystem::path program;                            // the worker program to start
  std::chrono::milliseconds time_limit = PHOTO_TIME_LIMIT;  // per photo, pauses not counted
  // Workers started together before the first photo: one per thread that reads at once.
  std::size_t started_together = platform::parallel_width();
};

// The installed worker program beside the running one.
std::filesystem::path photo_worker_program();

// The reason for a photo whose worker closed its socket without an answer, from how it ended.
core::Text reason_for_worker_end(const platform::ChildEnd& end);

// A pool of workers for one scan: as many as read at once, which is as many as the scan's worker
// pool has threads. Workers start together when first needed and end with the pool. They must
// answer a hello within WORKER_HELLO_LIMIT; when none does, every read answers at once with an
// outcome that ends the scan.
class PhotoWorkers {
 public:
  PhotoWorkers(PhotoWorkerOptions options, const core::ScanControl& control);
  PhotoWorkers(const PhotoWorkers&) = delete;
  PhotoWorkers& operator=(const PhotoWorkers&) = delete;

  // Reads one photo in a worker, from any thread. While the scan is paused the worker is
  // stopped (and its time does not run); when the scan is stopped the worker is killed. Checks
  // the worker program first, once per pool.
  PhotoOutcome read(std::uint64_t id, const PhotoPair& pair,
                    const std::filesystem::path& cache_dir);

 private:
  std::optional<PhotoOutcome> refusal_of_first_worker();
  PhotoOutcome await_answer(platform::ChildProcess worker);
  void give_back(platform::ChildProcess worker);

  PhotoWorkerOptions options_;
  const core::ScanControl& control_;
  std::mutex lock_;
  std::vector<platform::ChildProcess> idle_;  // workers waiting for a photo
  std::mutex check_lock_;                     // held while the first worker is checked
  bool checked_ = false;                      // the first worker answered, or failed to
  std::optional<core::Text> broken_;          // why the worker program does not work
};

}  // namespace quenvo::scan
