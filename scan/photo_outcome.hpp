// PhotoOutcome: what the work on one photo gave the scan.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/records.hpp"
#include "core/text.hpp"

namespace quenvo::scan {

// The photo's record; or no record and why (the photo then stands in the scan's `unreadable`
// list); or no record because the scan was stopped while the photo was being read (it then
// stands nowhere, like a photo the stop kept from starting); or no record because no photo can be
// read at all (the photo reader does not work): the scan then fails with `reason`.
struct PhotoOutcome {
  std::optional<core::Photo> photo;  // the record, when there is one
  core::Text reason;       // why there is none; empty when unknown (a generic text is shown)
  bool stopped = false;    // the scan was stopped while the photo was being read
  bool ends_scan = false;  // `reason` is the whole scan's error, not this photo's

  PhotoOutcome() = default;
  // A record, or no record for an unknown reason (the stand-in steps of tests answer so).
  PhotoOutcome(std::optional<core::Photo> record) : photo(std::move(record)) {}

  static PhotoOutcome unreadable(core::Text why) {
    PhotoOutcome outcome;
    outcome.reason = std::move(why);
    return outcome;
  }
  static PhotoOutcome scan_failed(core::Text why) {
    PhotoOutcome outcome;
    outcome.reason = std::move(why);
    outcome.ends_scan = true;
    return outcome;
  }
  static PhotoOutcome stopped_early() {
    PhotoOutcome outcome;
    outcome.stopped = true;
    return outcome;
  }
};

}  // namespace quenvo::scan
