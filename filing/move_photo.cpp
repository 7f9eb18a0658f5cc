#include "filing/move_photo.hpp"

#include <cerrno>
#include <vector>

#include "core/file_names.hpp"
#include "core/os_error.hpp"
#include "core/utf8_text.hpp"
#include "platform/file_ops.hpp"

namespace quenvo::filing {
namespace {

struct Placed {
  const filing::PlannedFile* file;
  bool copied;  // a copy: its source is still there
};

// Puts the placed files back where they came from, last first.
void put_back(const std::vector<Placed>& placed, const FileTransfer& transfer) {
  for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
    const filing::PlannedFile& file = *it->file;
    if (it->copied) {
      platform::remove_file(file.to);  // its source is untouched, so the copy may go
    } else if (transfer.rename(file.to, file.from) && !transfer.copy(file.to, file.from)) {
      platform::remove_file(file.to);  // copied back whole: the moved one may go
    }
    // If neither worked the file stays filed, whole; nothing is lost.
  }
}

// "<file name>: <system text>"; the name made UTF-8 for the answer.
std::string failure_text(const filing::PlannedFile& file, const std::error_code& error) {
  return core::utf8_lossy(core::file_name_of(file.from.string()).value_or(file.from.string())) +
         ": " + core::os_error_text(error);
}

}  // namespace

PhotoMove move_photo(const filing::PlannedPhoto& photo, const FileTransfer& transfer) {
  std::vector<Placed> placed;
  for (const filing::PlannedFile& file : photo.files) {
    if (platform::is_real_directory(file.from)) continue;  // folders never move
    if (!transfer.rename(file.from, file.to)) {
      placed.push_back({&file, false});
      continue;
    }
    const auto error = transfer.copy(file.from, file.to);
    if (!error) {
      placed.push_back({&file, true});
      continue;
    }
    if (!platform::entry_exists(file.from)) continue;  // gone since planning
    put_back(placed, transfer);
    return {false, failure_text(file, error)};
  }
  for (const Placed& p : placed) {
    if (p.copied)
      platform::remove_file(p.file->from);  // one that stays is a duplicate, never a loss
  }
  return {!placed.empty(), std::nullopt};
}

}  // namespace quenvo::filing
