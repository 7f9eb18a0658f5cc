// The one line that quenvo-cli keeps rewriting on a terminal while a scan runs, in place of the
// JSON lines of its events, in the user's language (host/host_texts.hpp):
//
//   412/1200 photos, 38.5 photos/s, 0:20 left, 17 rejected
//   412/1200 张照片，38.5 张/秒，还剩 0:20，已剔除 17 张
//
// It is built from the scan's events alone ("scan-start" and "scan-progress"), so it counts what
// the page's progress view counts. Progress events of different workers may arrive out of order,
// so the count shown is the highest `done` seen. The speed counts from "scan-start"; the time left
// is the photos still to do at that speed, unknown ("--:--") until the first photo is done. Once
// every photo is done the line gives the time the scan took instead. Photos that yielded no
// record are named as unreadable, only when there are any; once the scan is stopping, such photos
// were skipped, and the line says that the scan stopped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/language.hpp"

namespace quenvo::host {

struct ScanTally {
  std::uint64_t done = 0;        // the highest `done` of the progress events so far
  std::uint64_t total = 0;       // photos the scan will process, from scan-start
  std::uint64_t rejected = 0;    // finished with a verdict other than "ok"
  std::uint64_t unreadable = 0;  // finished without a record while the scan was running on
  // The scan was asked to stop: photos without a record from now on were skipped, not unreadable.
  bool stopping = false;
};

// Folds one event into `tally`; false when the line does not show this event. A scan-start
// begins a new tally (keeping `stopping`).
bool add_scan_event(ScanTally& tally, std::string_view name, std::string_view payload);

// The line for `tally`, `seconds` after scan-start, in `language`.
std::string scan_progress_line(const ScanTally& tally, double seconds, core::Language language);

}  // namespace quenvo::host
