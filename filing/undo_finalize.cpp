#include "filing/undo_finalize.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>

#include "filing/filing_journal.hpp"
#include "filing/finalize.hpp"
#include "filing/folder_scope.hpp"
#include "filing/journal_moves.hpp"
#include "filing/session_state.hpp"
#include "core/utf8_text.hpp"
#include "platform/file_ops.hpp"
#include "filing/filing_texts.hpp"

namespace quenvo::filing {
namespace {

namespace fs = std::filesystem;

// A path for the answer: JSON text must be UTF-8.
std::string shown(const fs::path& path) {
  return core::utf8_lossy(path.string());
}

}  // namespace

core::Result<UndoResult> undo_finalize(const std::string& folder, const FileTransfer& transfer) {
  const fs::path base = filing::plain_folder(folder);
  if (!platform::entry_exists(base / filing::JOURNAL_FILE_NAME)) {
    // A finalize killed while writing its journal filed nothing but left the journal's temporary
    // file; nothing else will clear it if the user undoes and never files again.
    platform::remove_stale_temporaries(base);
    return core::Failure{filing_text(FilingText::no_journal)};
  }
  auto lock = lock_for_filing(folder);
  if (!lock) return core::Failure{lock.error()};
  filing::JournalRead read = filing::read_journal(folder);
  if (read.found == filing::JournalFound::none)
    return core::Failure{filing_text(FilingText::no_journal)};
  // A journal that breaks any rule is refused whole: nothing of it is done.
  if (read.found != filing::JournalFound::found)
    return core::Failure{filing::refused_journal_text(read)};
  const filing::FilingJournal& journal = read.journal;

  // Killed copies (of finalize, or of an earlier undo) leave temporary files in these folders.
  std::set<fs::path> folders = {base};
  for (const auto& photo : journal.photos) {
    for (const auto& move : photo.moves) {
      folders.insert((base / move.from).parent_path());
      folders.insert((base / move.to).parent_path());
    }
  }
  for (const auto& created : journal.created) folders.insert(base / created);
  for (const auto& dir : folders) platform::remove_stale_temporaries(dir);

  // Files go back in reverse filing order; a copy back learns its fate when its batch is
  // settled, so the answer is put together afterwards, in the same order.
  struct Step {
    std::optional<KeptFile> sidecar_kept;
    const filing::JournalMove* move = nullptr;
    std::size_t number = 0;  // in `back`
  };
  std::vector<Step> steps;
  filing::MovesBack back(base, transfer);
  for (auto photo = journal.photos.rbegin(); photo != journal.photos.rend(); ++photo) {
    if (photo->sidecar) {
      if (auto changed = filing::remove_rating_sidecar(base, *photo->sidecar)) {
        steps.push_back({KeptFile{shown(base / photo->sidecar->path), std::move(*changed)}});
      }
    }
    for (auto move = photo->moves.rbegin(); move != photo->moves.rend(); ++move) {
      steps.push_back({std::nullopt, &*move, back.add(*move)});
    }
  }
  back.finish();
  UndoResult result;
  for (Step& step : steps) {
    if (step.sidecar_kept) {
      result.kept.push_back(std::move(*step.sidecar_kept));
      continue;
    }
    const filing::BackResult& moved = back.result(step.number);
    if (moved.back == filing::Back::restored) ++result.restored;
    if (moved.back == filing::Back::kept)
      result.kept.push_back({shown(base / step.move->to), moved.reason});
  }
  // Subfolders the run created go when nothing is left in them (last created first).
  for (auto created = journal.created.rbegin(); created != journal.created.rend(); ++created) {
    platform::remove_empty_directory(base / *created);
  }
  for (const auto& dir : folders) platform::sync_directory(dir);

  if (journal.state) {
    platform::replace_file_atomically(state_file_path(folder), *journal.state);
  } else {
    platform::remove_file(state_file_path(folder));
  }
  filing::remove_journal(folder);
  // The answer lists kept files in filing order.
  std::reverse(result.kept.begin(), result.kept.end());
  return result;
}

std::optional<FilingSummary> filing_summary(const std::string& folder) {
  const filing::JournalRead read = filing::read_journal(folder);
  if (read.found != filing::JournalFound::found) return std::nullopt;
  return FilingSummary{read.journal.photos.size(), read.journal.complete};
}

}  // namespace quenvo::filing
