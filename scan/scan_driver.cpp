#include "scan/scan_driver.hpp"

namespace quenvo {

Result<ScanResult> scan_folder(const std::string&, ScanControl&, const EventSink&) {
  return Failure{"scan_folder is not yet available"};
}

bool wait_while_paused(const ScanControl& control) { return !control.cancelled.load(std::memory_order_relaxed); }

}  // namespace quenvo
