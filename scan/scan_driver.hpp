// scan_folder: the whole scan of one folder — discovery, chunks of photos on the worker pool,
// each photo read in a worker process, progress and group events, pause and stop, final grouping,
// cache pruning, and the list of photos that could not be read.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/event_sink.hpp"
#include "core/records.hpp"
#include "core/result.hpp"
#include "core/scan_control.hpp"
#include "scan/discovery.hpp"
#include "scan/photo_outcome.hpp"
#include "scan/photo_workers.hpp"

namespace quenvo::scan {

// Photos per chunk: bounds the work in flight and how long the page waits for new groups.
inline constexpr std::size_t SCAN_CHUNK = 24;
// How long a paused photo sleeps between two looks at the flags.
inline constexpr std::chrono::milliseconds PAUSE_POLL_MS{120};

// A photo whose path is not valid UTF-8 gets no record (ScanText::name_not_utf8): the page and
// the filing work on paths as text, and such a path could not be shown or moved faithfully.

// The pieces a scan is made of. scan_folder uses the real ones; tests swap in their own to make
// photos fail, take long or stop the scan at an exact moment.
struct ScanSteps {
  // The cache folder, or the error text that ends the scan before it starts.
  std::function<core::Result<std::filesystem::path>()> cache_dir;
  std::function<std::vector<PhotoPair>(const std::filesystem::path& folder)> find_pairs;
  // The photo's record, or why there is none; called from the worker threads.
  std::function<PhotoOutcome(std::uint64_t id, const PhotoPair& pair,
                             const std::filesystem::path& cache_dir)>
      process;
  std::function<void(const std::filesystem::path& cache_dir)> prune;
};

// writable_cache_dir, find_photo_pairs, photos taken from the measurement cache or else read by
// worker processes (the installed worker program unless `workers` names another) and prune_cache.
// The workers live as long as the steps.
ScanSteps real_scan_steps(const core::ScanControl& control);
ScanSteps real_scan_steps(const core::ScanControl& control, PhotoWorkerOptions workers);

// Fails with ScanText::no_photos, when the cache folder cannot be written, or when a photo step
// says that no photo can be read (the photo reader does not start); a stopped scan is a
// successful one. `control` is this scan's own: the scan reads it and clears nothing in it, so a
// stop set before the scan starts holds.
core::Result<core::ScanResult> scan_folder(const std::string& folder, core::ScanControl& control,
                                           const core::EventSink& sink);
core::Result<core::ScanResult> scan_folder(const std::string& folder, core::ScanControl& control,
                                           const core::EventSink& sink, const ScanSteps& steps);

// The gate every photo passes before its work starts: true when the photo goes ahead.
bool wait_while_paused(const core::ScanControl& control);

}  // namespace quenvo::scan
