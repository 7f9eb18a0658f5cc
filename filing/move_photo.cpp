#include "filing/move_photo.hpp"

#include "core/file_names.hpp"
#include "core/os_error.hpp"
#include "core/utf8_text.hpp"
#include "platform/file_ops.hpp"

namespace quenvo::filing {
namespace {

// One file of a photo on its way: renamed already, or a copy in the batch.
struct Placed {
  const filing::PlannedFile* file;
  bool copied;            // a copy: its source is still there
  std::size_t copy = 0;   // its number in the batch
  bool in_place = false;  // for a copy: renamed from its temporary name to the planned one
};

// A photo whose copies wait for their batch to be made durable.
struct Waiting {
  std::size_t photo;  // its number in the plan
  std::vector<Placed> placed;
};

// "<file name>: <system text>"; the name made UTF-8 for the answer.
std::string failure_text(const filing::PlannedFile& file, const std::error_code& error) {
  return core::utf8_lossy(core::file_name_of(file.from.string()).value_or(file.from.string())) +
         ": " + core::os_error_text(error);
}

// Puts the placed files back where they came from, last first.
void put_back(const std::vector<Placed>& placed, platform::CopyBatch& batch,
              const FileTransfer& transfer) {
  for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
    const filing::PlannedFile& file = *it->file;
    if (it->copied) {
      // Its source is untouched, so the copy may go.
      if (it->in_place) {
        platform::remove_file(file.to);
      } else {
        batch.discard(it->copy);
      }
    } else if (transfer.rename(file.to, file.from) && !transfer.copy(file.to, file.from)) {
      platform::remove_file(file.to);  // copied back whole: the moved one may go
    }
    // If neither worked the file stays filed, whole; nothing is lost.
  }
}

// Makes the batch durable, places every waiting photo's copies or puts the photo back, and
// deletes the sources of the photos that are whole at their new names.
void settle(platform::CopyBatch& batch, std::vector<Waiting>& waiting,
            std::vector<PhotoMove>& moves, const FileTransfer& transfer) {
  batch.make_durable();
  for (Waiting& photo : waiting) {
    std::optional<std::string> failure;
    for (Placed& p : photo.placed) {
      if (!p.copied) continue;
      std::error_code error = batch.error(p.copy);
      if (!error) error = batch.place(p.copy);  // EEXIST: the name was taken meanwhile
      if (error) {
        failure = failure_text(*p.file, error);
        break;
      }
      p.in_place = true;
    }
    if (failure) put_back(photo.placed, batch, transfer);
    moves[photo.photo] = {!failure, failure};
  }
  // The new names are on the disk before any source goes.
  batch.sync_folders();
  for (const Waiting& photo : waiting) {
    if (!moves[photo.photo].filed) continue;
    for (const Placed& p : photo.placed) {
      if (p.copied)
        platform::remove_file(p.file->from);  // one that stays is a duplicate, never a loss
    }
  }
  batch.clear();
  waiting.clear();
}

}  // namespace

std::vector<PhotoMove> move_photos(const std::vector<filing::PlannedPhoto>& plan,
                                   const FileTransfer& transfer) {
  std::vector<PhotoMove> moves(plan.size());
  platform::CopyBatch batch = transfer.batch();
  std::vector<Waiting> waiting;
  for (std::size_t i = 0; i < plan.size(); ++i) {
    std::vector<Placed> placed;
    std::optional<std::string> failure;
    bool copies = false;
    for (const filing::PlannedFile& file : plan[i].files) {
      if (platform::is_real_directory(file.from)) continue;  // folders never move
      if (!transfer.rename(file.from, file.to)) {
        placed.push_back({&file, false});
        continue;
      }
      std::size_t copy = 0;
      const auto error = batch.stage(file.from, file.to, copy);
      if (!error) {
        placed.push_back({&file, true, copy});
        copies = true;
        continue;
      }
      if (!platform::entry_exists(file.from)) continue;  // gone since planning
      failure = failure_text(file, error);
      break;
    }
    if (failure) {
      put_back(placed, batch, transfer);
      moves[i] = {false, failure};
    } else if (!copies) {
      moves[i] = {!placed.empty(), std::nullopt};
    } else {
      waiting.push_back({i, std::move(placed)});
      if (batch.full()) settle(batch, waiting, moves, transfer);
    }
  }
  if (!waiting.empty()) settle(batch, waiting, moves, transfer);
  return moves;
}

}  // namespace quenvo::filing
