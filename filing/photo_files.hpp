// PhotoFiles and FinalizeCounts: how the page names the photos it wants filed or copied,
// and what finalize answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quenvo::filing {

struct PhotoFiles {
  std::string path;                     // main file (the ordinary image of a RAW+JPEG pair, or the only file)
  std::optional<std::string> raw_path;  // RAW companion, when the page sent one as text
};

// A photo that finalize left in place because one of its files could not be moved.
struct NotFiled {
  std::string path;    // the photo's main file, as sent
  std::string reason;  // the file that failed and the operating system's error text
};

struct FinalizeCounts {
  std::uint64_t candidates = 0;  // photos of each list of which at least one file was moved
  std::uint64_t picks = 0;
  std::uint64_t rejects = 0;
  std::vector<NotFiled> not_filed;  // in list order; the state file is kept when any is here
};

}  // namespace quenvo::filing
