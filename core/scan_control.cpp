#include "core/scan_control.hpp"

namespace quenvo {

ScanControl& scan_control() {
  static ScanControl control;
  return control;
}

}  // namespace quenvo
