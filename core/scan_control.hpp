// ScanControl: the pause and stop flags shared by the commands and a running scan.
//
// It is the only process-wide state of the core. Both flags are relaxed atomics: they publish
// nothing but themselves, and a scan sees a change at its next look (between photos and chunks).
#pragma once

#include <atomic>

namespace quenvo::core {

struct ScanControl {
  std::atomic<bool> paused{
      false};  // set by pause_scan(true), cleared by pause_scan(false) or a new scan
  std::atomic<bool> cancelled{
      false};  // set by cancel_scan, cleared only by the start of a new scan
};

// The one instance of the process. Tests make their own and pass it where a ScanControl is taken.
ScanControl& scan_control();

}  // namespace quenvo::core
