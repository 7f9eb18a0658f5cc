// The one place that turns an operating-system error into the text the page shows:
// "{description} (os error {code})", e.g. "Permission denied (os error 13)".
#pragma once

#include <string>
#include <system_error>

namespace quenvo::core {

// Text for an errno value.
std::string os_error_text(int code);

// Text for a std::error_code. Codes from the system or generic category carry their number;
// any other category is not an operating-system error and reads as its message alone.
std::string os_error_text(const std::error_code& error);

}  // namespace quenvo::core
