/*
 * Loads and saves a folder's state text through one shared path, giving nothing for an unusable
 * file on load and a Status on save.
 */
#include "filing/session_state.hpp"

#include "core/os_error.hpp"
#include "core/utf8_text.hpp"
#include "platform/file_ops.hpp"
#include "platform/whole_file.hpp"

namespace quenvo::filing {

std::filesystem::path state_file_path(const std::string& folder) {
  return std::filesystem::path(folder) / STATE_FILE_NAME;
}

std::optional<std::string> load_session(const std::string& folder) {
  // A run begins here: what killed saves left behind goes (live writers' files stay).
  platform::remove_stale_temporaries(folder);
  auto text = platform::read_whole_text(state_file_path(folder));
  // `!text` tests for a failed read, not for empty text, and must come before the dereference.
  if (!text || !core::is_valid_utf8(*text)) return std::nullopt;
  return text;
}

core::Status save_session(const std::string& folder, const std::string& data) {
  // The call returns its error, so a true value here means the save failed.
  if (const auto error = platform::replace_file_atomically(state_file_path(folder), data)) {
    return core::Failure{core::os_error_text(error)};
  }
  return core::Done{};
}

}  // namespace quenvo::filing
