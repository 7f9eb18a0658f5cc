// Helpers shared by the test programs: temporary folders, file writing, a recording event sink.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/event_sink.hpp"
#include "core/text.hpp"

namespace quenvo::testing {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& p) const { return path_ / p; }

 private:
  std::filesystem::path path_;
};

// Writes `bytes` to `path`, creating parent folders.
void write_file(const std::filesystem::path& path, std::string_view bytes);
std::string read_file(const std::filesystem::path& path);

// A text the core raised, in one language, for comparing with the words a test expects.
inline std::string english(const core::Text& text) {
  return text.in(core::Language::english);
}
inline std::string chinese(const core::Text& text) {
  return text.in(core::Language::chinese);
}

// Records every event it is handed, from any thread.
class RecordingSink {
 public:
  core::EventSink sink();
  std::vector<std::pair<std::string, std::string>> events() const;

 private:
  mutable std::mutex lock_;
  std::vector<std::pair<std::string, std::string>> events_;
};

}  // namespace quenvo::testing
