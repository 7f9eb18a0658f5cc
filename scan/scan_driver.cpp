// The scan driver.
//
// It resolves the cache folder (a folder that cannot be written ends the scan with its error),
// lists the photo pairs and sends scan-start. The pairs then go through in chunks of SCAN_CHUNK
// on the worker pool; every photo passes the pause gate (of this scan's own flags), runs its
// step, bumps the shared done counter and sends its own scan-progress from the worker. The real
// step first asks the measurement cache, in this process: an unchanged photo measured before gets
// its stored record without a worker, which is what makes reopening a folder fast. Each step
// writes its record, or the files it could not read and why, into the chunk's slot for its pair,
// so records and unreadable files come back in pair order without a lock. After every chunk the
// photos so far are regrouped and the groups completed since the last send (all but the last) go
// out as scan-groups; grouping is planned on positions and only those new groups are copied. A
// stop kills the photos being read in workers, skips the rest of the chunk and starts no further
// chunk. The end is the same for a full and a stopped scan: final grouping, cache pruning, the
// ScanResult.
//
// A pair whose paths are not valid UTF-8 is never read: its record would hold a path that names
// no file. Discovery keeps such files apart (two of them never share a pair slot), and each one is
// listed as unreadable with a request to rename it.
#include "scan/scan_driver.hpp"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <memory>
#include <thread>
#include <utility>

#include "core/event_names.hpp"
#include "core/file_names.hpp"
#include "core/utf8_text.hpp"
#include "platform/worker_pool.hpp"
#include "scan/cache.hpp"
#include "scan/cached_photo.hpp"
#include "scan/grouping.hpp"
#include "scan/scan_texts.hpp"

namespace quenvo::scan {
namespace {

// Sending is best effort: a sink that fails must not stop the scan or reach the worker pool.
void send(const core::EventSink& sink, core::Event event, std::string payload) noexcept {
  if (!sink) return;
  try {
    sink(core::event_name(event), std::move(payload));
  } catch (...) {
  }
}

bool cancelled(const core::ScanControl& control) {
  return control.cancelled.load(std::memory_order_relaxed);
}

// What one pair gave: its record, or the files that stand in the unreadable list.
struct PhotoSlot {
  std::optional<core::Photo> record;
  std::vector<core::Unreadable> unreadable;
  std::optional<core::Text> scan_error;  // no photo can be read: the scan fails with this
};

bool is_text(const std::filesystem::path& path) {
  return core::is_valid_utf8(path.native());
}

// The entries of a pair whose paths are not all text, main file first; empty for a pair of text.
std::vector<core::Unreadable> misnamed_files(const PhotoPair& pair) {
  const bool raw_misnamed = pair.raw && !is_text(*pair.raw);
  if (is_text(pair.main) && !raw_misnamed) return {};
  std::vector<core::Unreadable> files;
  files.push_back(
      {core::path_text(pair.main),
       scan_text(is_text(pair.main) ? ScanText::raw_name_not_utf8 : ScanText::name_not_utf8)});
  if (raw_misnamed)
    files.push_back({core::path_text(*pair.raw), scan_text(ScanText::name_not_utf8)});
  return files;
}

PhotoSlot read_pair(std::uint64_t id, const PhotoPair& pair, const ScanSteps& steps,
                    const std::filesystem::path& cache) {
  PhotoSlot slot;
  slot.unreadable = misnamed_files(pair);
  if (!slot.unreadable.empty()) return slot;
  PhotoOutcome outcome;
  try {
    outcome = steps.process(id, pair, cache);
  } catch (...) {
    outcome = PhotoOutcome{};
  }
  if (outcome.ends_scan) {
    slot.scan_error = std::move(outcome.reason);
  } else if (outcome.photo) {
    slot.record = std::move(outcome.photo);
    // The id is the pair's position whatever the step wrote, so ids never collide.
    slot.record->id = id;
  } else if (!outcome.stopped) {
    core::Text reason =
        outcome.reason.empty() ? scan_text(ScanText::unreadable) : std::move(outcome.reason);
    slot.unreadable.push_back({core::path_text(pair.main), std::move(reason)});
  }
  return slot;
}

// One photo: gate, work, count, report. A step that throws counts as a photo without record.
PhotoSlot photo_step(std::uint64_t id, const PhotoPair& pair, const core::ScanControl& control,
                     const ScanSteps& steps, const std::filesystem::path& cache,
                     std::atomic<std::uint64_t>& done, std::uint64_t total,
                     const core::EventSink& sink) {
  PhotoSlot slot;
  if (wait_while_paused(control)) slot = read_pair(id, pair, steps, cache);
  const std::uint64_t now = done.fetch_add(1, std::memory_order_relaxed) + 1;
  send(sink, core::Event::scan_progress,
       core::scan_progress_payload(now, total, slot.record ? &*slot.record : nullptr));
  return slot;
}

// Sends the groups completed since the last send; the last group, and a bracket still being shot,
// may yet change.
void send_completed_groups(std::span<const core::Photo> photos, std::size_t& emitted,
                           const core::EventSink& sink) {
  const GroupingPlan plan = plan_groups(photos);
  const std::size_t end = plan.settled;
  if (end <= emitted) return;
  std::vector<core::Group> fresh;
  fresh.reserve(end - emitted);
  for (std::size_t g = emitted; g < end; ++g)
    fresh.push_back(make_group(photos, plan.groups[g], g));
  send(sink, core::Event::scan_groups, core::scan_groups_payload(fresh));
  emitted = end;
}

}  // namespace

bool wait_while_paused(const core::ScanControl& control) {
  while (control.paused.load(std::memory_order_relaxed) && !cancelled(control)) {
    std::this_thread::sleep_for(PAUSE_POLL_MS);
  }
  return !cancelled(control);
}

ScanSteps real_scan_steps(const core::ScanControl& control) {
  return real_scan_steps(control, PhotoWorkerOptions{photo_worker_program()});
}

ScanSteps real_scan_steps(const core::ScanControl& control, PhotoWorkerOptions workers) {
  auto pool = std::make_shared<PhotoWorkers>(std::move(workers), control);
  return ScanSteps{
      [] { return writable_cache_dir(); },
      [](const std::filesystem::path& folder) { return find_photo_pairs(folder); },
      [pool](std::uint64_t id, const PhotoPair& pair, const std::filesystem::path& cache) {
        // A photo measured before needs no worker: its stored record is read right here.
        if (std::optional<core::Photo> stored = cached_photo(id, pair.main, pair.raw, cache)) {
          return PhotoOutcome(std::move(*stored));
        }
        return pool->read(id, pair, cache);
      },
      [](const std::filesystem::path& cache) { prune_cache(cache); },
  };
}

core::Result<core::ScanResult> scan_folder(const std::string& folder, core::ScanControl& control,
                                           const core::EventSink& sink) {
  return scan_folder(folder, control, sink, real_scan_steps(control));
}

core::Result<core::ScanResult> scan_folder(const std::string& folder, core::ScanControl& control,
                                           const core::EventSink& sink, const ScanSteps& steps) {
  // The flags are this scan's own (core/running_scans.hpp makes them): none is cleared here, so a
  // stop that reached this scan before it started holds.
  const core::Result<std::filesystem::path> cache_folder = steps.cache_dir();
  if (!cache_folder) return core::Failure{cache_folder.error()};
  const std::filesystem::path& cache = cache_folder.value();
  const std::vector<PhotoPair> pairs = steps.find_pairs(std::filesystem::path(folder));
  const std::uint64_t total = pairs.size();
  if (total == 0) return core::Failure{scan_text(ScanText::no_photos)};
  send(sink, core::Event::scan_start, core::scan_start_payload(total));

  std::atomic<std::uint64_t> done{0};
  std::vector<core::Photo> photos;
  photos.reserve(pairs.size());
  std::vector<core::Unreadable> unreadable;
  std::size_t emitted = 0;
  std::vector<PhotoSlot> slots;

  for (std::size_t start = 0; start < pairs.size() && !cancelled(control); start += SCAN_CHUNK) {
    const std::size_t count = std::min(SCAN_CHUNK, pairs.size() - start);
    slots.assign(count, PhotoSlot{});
    platform::parallel_for_each_index(count, [&](std::size_t k) {
      slots[k] = photo_step(start + k, pairs[start + k], control, steps, cache, done, total, sink);
    });
    for (PhotoSlot& slot : slots) {
      if (slot.scan_error) return core::Failure{std::move(*slot.scan_error)};
      if (slot.record) photos.push_back(std::move(*slot.record));
      std::move(slot.unreadable.begin(), slot.unreadable.end(), std::back_inserter(unreadable));
    }
    send_completed_groups(photos, emitted, sink);
  }

  Grouping grouping = build_groups(photos);
  steps.prune(cache);
  return core::ScanResult{std::move(grouping.groups), std::move(grouping.rejected), total,
                          grouping.kept, std::move(unreadable)};
}

}  // namespace quenvo::scan
