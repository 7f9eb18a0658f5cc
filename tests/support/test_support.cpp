/*
 * Gives tests real files on disk and an in-memory list of events. TempDir claims a folder under a
 * random name and its destructor deletes it with whatever the test left inside. The function
 * RecordingSink hands out appends under the same mutex that events() holds while copying, so a
 * test can read the list while other threads still report.
 */
#include "tests/support/test_support.hpp"

#include <fstream>
#include <random>
#include <sstream>

namespace quenvo::testing {

TempDir::TempDir() {
  std::random_device random;
  const auto base = std::filesystem::temp_directory_path();
  for (;;) {
    path_ = base / ("quenvo-test-" + std::to_string(random()));
    // False means the name already exists, so another number is drawn; any other failure throws
    // and ends the loop.
    if (std::filesystem::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Tests may leave read-only folders behind; make them writable so removal succeeds.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // is_directory follows links, and so would permissions: without the second check a link could
    // change a folder outside the tree.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

core::EventSink RecordingSink::sink() {
  // The function captures `this`, so the recorder must outlive every copy of it.
  return [this](std::string_view name, std::string payload) {
    const std::lock_guard guard(lock_);
    events_.emplace_back(std::string(name), std::move(payload));
  };
}

std::vector<std::pair<std::string, std::string>> RecordingSink::events() const {
  const std::lock_guard guard(lock_);
  return events_;
}

}  // namespace quenvo::testing
