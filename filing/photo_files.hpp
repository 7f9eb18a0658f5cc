// PhotoFiles: how the page names the photos it wants filed or copied.
#pragma once

#include <optional>
#include <string>

namespace quenvo::filing {

struct PhotoFiles {
  std::string path;  // main file (the ordinary image of a RAW+JPEG pair, or the only file)
  std::optional<std::string> raw_path;  // RAW companion, when the page sent one as text
};

}  // namespace quenvo::filing
