// PhotoFiles and FinalizeCounts: how the page names the photos it wants filed or copied,
// and what finalize answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quenvo {

struct PhotoFiles {
  std::string path;                     // main file (the ordinary image of a RAW+JPEG pair, or the only file)
  std::optional<std::string> raw_path;  // RAW companion, when the page sent one as text
};

struct FinalizeCounts {
  std::uint64_t candidates = 0;  // photos of each list of which at least one file was moved
  std::uint64_t picks = 0;
  std::uint64_t rejects = 0;
};

}  // namespace quenvo
