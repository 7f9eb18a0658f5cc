// ScanControl: the pause and stop flags of one scan, shared by the commands and that scan.
//
// Each scan has its own, made when it starts (core/running_scans.hpp keeps the running ones of a
// program context), so a pause or stop meant for one scan never reaches another, and starting a
// scan clears nobody's flags. Both flags are relaxed atomics: they publish nothing but themselves,
// and the scan sees a change at its next look (between photos and chunks).
#pragma once

#include <atomic>

namespace quenvo::core {

struct ScanControl {
  std::atomic<bool> paused{false};     // set and cleared by pause_scan
  std::atomic<bool> cancelled{false};  // set by cancel_scan; never cleared
};

}  // namespace quenvo::core
