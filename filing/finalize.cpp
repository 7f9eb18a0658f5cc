// finalize in order:
//  1. Every path must lie inside the folder (FolderScope); otherwise nothing is touched.
//  2. The folder is locked, so a second run on it (finalize or undo, from any process) gets an
//     error instead of filing photos twice.
//  3. Each subfolder that exists must be a real folder (no link to elsewhere); otherwise nothing
//     is touched.
//  4. Temporary files that killed runs left behind are removed, and a run that a crash cut short
//     is settled from its journal: photos whose files all reached their new names stay filed
//     (copies whose sources remain lose the sources), the others go back whole. What it filed is
//     carried into the new journal, with the state file's text from before it, so one undo
//     brings back everything. A journal that read_journal refuses (or cannot read for its size)
//     is never settled: the run stops, since its photos may be half moved. A refused journal of
//     a run that ended is only replaced.
//  5. The subfolders are created in list order; one that cannot be created ends the run after
//     the lists before it (which are then filed), as before.
//  6. The whole run is planned (filing_plan.hpp) and written to the journal before the first
//     move (a run with nothing to move keeps the last journal); then the photos are filed in
//     list order, each as a unit, copies to another volume made durable in batches
//     (move_photo.hpp); the rating sidecars follow the photos that were filed.
//  7. The state file is deleted only when every photo was filed: otherwise the decisions still
//     describe photos in the folder. The journal is written once more, complete, and stays for
//     undo_finalize.
#include "filing/finalize.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <set>

#include "core/os_error.hpp"
#include "filing/filing_journal.hpp"
#include "filing/filing_plan.hpp"
#include "filing/folder_scope.hpp"
#include "filing/journal_moves.hpp"
#include "filing/move_photo.hpp"
#include "filing/rating_sidecar.hpp"
#include "filing/session_state.hpp"
#include "platform/file_ops.hpp"
#include "platform/whole_file.hpp"
#include "platform/sha256.hpp"
#include "filing/filing_texts.hpp"

namespace quenvo::filing {
namespace {

namespace fs = std::filesystem;

struct FilingList {
  const std::vector<PhotoFiles>& photos;
  std::string_view subfolder;
  std::uint8_t rating;  // 0: no rating sidecar
  std::uint64_t FinalizeCounts::*count;
};

// The first path of the lists that lies outside the folder.
std::optional<std::string> first_outside(const std::string& folder,
                                         const std::array<FilingList, 3>& lists) {
  filing::FolderScope scope(folder);
  for (const FilingList& list : lists) {
    for (const PhotoFiles& photo : list.photos) {
      if (!scope.relative(photo.path)) return photo.path;
      if (photo.raw_path && !scope.relative(*photo.raw_path)) return *photo.raw_path;
    }
  }
  return std::nullopt;
}

// `path`, which lies inside `base`, relative to it.
std::string relative_to(const fs::path& base, const fs::path& path) {
  return path.lexically_normal().lexically_relative(base).string();
}

// The folders that hold the files of a journal's moves, and its subfolders.
std::set<fs::path> folders_of(const fs::path& base, const filing::FilingJournal& journal) {
  std::set<fs::path> folders;
  for (const auto& photo : journal.photos) {
    for (const auto& move : photo.moves) {
      folders.insert((base / move.from).parent_path());
      folders.insert((base / move.to).parent_path());
    }
  }
  return folders;
}

struct EarlierRun {
  filing::FilingJournal carried;  // the journal this run starts from
  bool unfinished = false;        // an earlier run's journal that a crash left incomplete
};

// Settles an earlier run that did not end and answers what it filed, to be carried into this
// run's journal; for a run that ended, or none, a fresh journal with the state file's text.
// The folder's journal, unless it is one that must not be settled and must not be replaced
// either: a refused journal of a run that did not end (its photos may be half moved; the user
// has to see why), or one too large to tell.
core::Result<filing::JournalRead> read_earlier_run(const std::string& folder) {
  filing::JournalRead earlier = filing::read_journal(folder);
  const bool unfinished_or_unknown =
      earlier.found == filing::JournalFound::too_large ||
      (earlier.found == filing::JournalFound::unsafe && !earlier.journal.complete);
  if (unfinished_or_unknown) return core::Failure{filing::refused_journal_text(earlier)};
  return earlier;
}

EarlierRun settle_earlier_run(const std::string& folder, const fs::path& base,
                              const filing::JournalRead& earlier, const FileTransfer& transfer) {
  EarlierRun run;
  filing::FilingJournal& carried = run.carried;
  if (earlier.found != filing::JournalFound::found || earlier.journal.complete) {
    carried.state = platform::read_whole_text(state_file_path(folder));
    return run;
  }
  run.unfinished = true;
  for (const auto& dir : folders_of(base, earlier.journal)) platform::remove_stale_temporaries(dir);
  carried.state = earlier.journal.state;
  carried.created = earlier.journal.created;
  for (const auto& photo : earlier.journal.photos) {
    if (filing::reached_new_paths(base, photo)) {
      filing::finish_moves(base, photo);
      if (photo.sidecar) write_rating_sidecar(base / photo.sidecar->path, photo.sidecar->rating);
      carried.photos.push_back(photo);
      continue;
    }
    bool stays_filed = false;  // a file that cannot go back keeps the photo in the journal
    for (auto move = photo.moves.rbegin(); move != photo.moves.rend(); ++move) {
      stays_filed =
          filing::move_back(base, *move, transfer).back == filing::Back::kept || stays_filed;
    }
    if (photo.sidecar && !stays_filed) filing::remove_rating_sidecar(base, *photo.sidecar);
    if (stays_filed) carried.photos.push_back(photo);
  }
  return run;
}

// The first subfolder whose name is taken by anything but a real folder.
std::optional<std::string_view> first_subfolder_not_folder(const fs::path& base) {
  for (const std::string_view name : core::FILING_SUBFOLDERS) {
    const fs::path dest = base / name;
    if (platform::entry_exists(dest) && !platform::is_real_directory(dest)) return name;
  }
  return std::nullopt;
}

filing::JournalPhoto journal_photo(const fs::path& base, const filing::PlannedPhoto& photo) {
  filing::JournalPhoto entry;
  for (const auto& file : photo.files) {
    entry.moves.push_back({relative_to(base, file.from), relative_to(base, file.to)});
  }
  if (photo.rating_sidecar) {
    entry.sidecar = filing::JournalSidecar{relative_to(base, *photo.rating_sidecar), photo.rating,
                                           platform::sha256_hex(rating_sidecar_text(photo.rating))};
  }
  return entry;
}

// Where the main file and the RAW file of a filed photo are now; nothing when the main file did
// not move (it had gone before filing).
std::optional<PhotoFiles> filed_paths(const PhotoFiles& sent, const filing::PlannedPhoto& photo) {
  const auto new_path = [&photo](const std::string& old) -> std::optional<std::string> {
    const fs::path from = fs::path(old).lexically_normal();
    for (const auto& file : photo.files) {
      if (file.from.lexically_normal() == from && platform::entry_exists(file.to))
        return file.to.string();
    }
    return std::nullopt;
  };
  auto main = new_path(sent.path);
  if (!main) return std::nullopt;
  return PhotoFiles{std::move(*main), sent.raw_path ? new_path(*sent.raw_path) : std::nullopt};
}

}  // namespace

core::Result<platform::FolderLock> lock_for_filing(const std::string& folder) {
  platform::FolderLock lock;
  if (const auto error = lock.try_lock(folder)) {
    if (error.value() == EWOULDBLOCK) return core::Failure{filing_text(FilingText::folder_busy)};
    return core::Failure{core::os_error_text(error)};
  }
  return lock;
}

core::Result<FinalizeCounts> finalize(const std::string& folder,
                                      const std::vector<PhotoFiles>& rejects,
                                      const std::vector<PhotoFiles>& candidates,
                                      const std::vector<PhotoFiles>& picks,
                                      const FileTransfer& transfer) {
  const std::array<FilingList, 3> lists{{
      {rejects, core::REJECTS_FOLDER, 0, &FinalizeCounts::rejects},
      {candidates, core::CANDIDATES_FOLDER, CANDIDATE_RATING, &FinalizeCounts::candidates},
      {picks, core::PICKS_FOLDER, PICK_RATING, &FinalizeCounts::picks},
  }};
  if (const auto outside = first_outside(folder, lists))
    return core::Failure{filing_text(FilingText::outside_folder, *outside)};

  const fs::path base = filing::plain_folder(folder);
  if (const auto error = platform::make_directories(base))
    return core::Failure{core::os_error_text(error)};
  auto lock = lock_for_filing(folder);
  if (!lock) return core::Failure{lock.error()};

  const auto earlier_read = read_earlier_run(folder);
  if (!earlier_read) return core::Failure{earlier_read.error()};
  if (const auto taken = first_subfolder_not_folder(base))
    return core::Failure{filing_text(FilingText::subfolder_not_folder, std::string(*taken))};

  platform::remove_stale_temporaries(base);
  EarlierRun earlier = settle_earlier_run(folder, base, earlier_read.value(), transfer);
  filing::FilingJournal& journal = earlier.carried;
  const std::size_t carried = journal.photos.size();

  std::vector<filing::ListToFile> ready;
  std::optional<core::Failure> stopped;
  for (const FilingList& list : lists) {
    const auto dest = base / list.subfolder;
    const bool existed = platform::entry_exists(dest);
    if (const auto error = platform::make_directories(dest)) {
      stopped = core::Failure{core::os_error_text(error)};
      break;
    }
    if (!existed) journal.created.push_back(std::string(list.subfolder));
    platform::remove_stale_temporaries(dest);
    ready.push_back({&list.photos, dest, list.rating});
  }

  const auto plan = filing::plan_filing(ready);
  // The photo each planned entry stands for: the plan keeps the lists' order, photo by photo.
  std::vector<const PhotoFiles*> sent;
  for (std::size_t list = 0; list < ready.size(); ++list) {
    for (const PhotoFiles& photo : lists[list].photos) sent.push_back(&photo);
  }
  for (const auto& photo : plan) journal.photos.push_back(journal_photo(base, photo));
  // A run that moves nothing (the same lists sent again, say) leaves the last run's journal, so
  // that run can still be undone.
  const bool moves = carried > 0 || std::any_of(plan.begin(), plan.end(), [](const auto& photo) {
                       return !photo.files.empty();
                     });
  if (moves) {
    if (auto written = filing::write_journal(folder, journal); !written)
      return core::Failure{written.error()};
  } else if (earlier.unfinished) {
    filing::remove_journal(folder);  // a crashed run whose photos all went back: nothing to undo
  }

  FinalizeCounts counts;
  std::vector<filing::JournalPhoto> filed(journal.photos.begin(), journal.photos.begin() + carried);
  std::set<fs::path> touched;  // folders whose entries changed
  const std::vector<PhotoMove> outcomes = move_photos(plan, transfer);
  for (std::size_t i = 0; i < plan.size(); ++i) {
    const filing::PlannedPhoto& photo = plan[i];
    const PhotoMove& moved = outcomes[i];
    if (moved.failure) {
      counts.not_filed.push_back({photo.path, *moved.failure});
      continue;
    }
    if (!moved.filed) continue;
    ++(counts.*lists[photo.list].count);
    if (&lists[photo.list].photos == &picks && i < sent.size()) {
      if (auto now = filed_paths(*sent[i], photo)) counts.filed_picks.push_back(std::move(*now));
    }
    if (photo.rating_sidecar) write_rating_sidecar(*photo.rating_sidecar, photo.rating);
    filed.push_back(journal.photos[carried + i]);
    for (const auto& file : photo.files) {
      touched.insert(file.from.parent_path());
      touched.insert(file.to.parent_path());
    }
  }
  // The moves are on the disk before the journal says the run ended.
  for (const auto& dir : touched) platform::sync_directory(dir);

  if (!stopped && counts.not_filed.empty()) platform::remove_file(state_file_path(folder));
  journal.photos = std::move(filed);
  journal.complete = true;
  if (moves)
    filing::write_journal(folder, journal);  // on failure the next run settles it as a crash
  if (stopped) return *stopped;
  return counts;
}

}  // namespace quenvo::filing
