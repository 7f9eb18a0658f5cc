/*
 * Hands every caller the same process-wide ScanControl, built on first use.
 */
#include "core/scan_control.hpp"

namespace quenvo::core {

ScanControl& scan_control() {
  static ScanControl control;
  return control;
}

}  // namespace quenvo::core
