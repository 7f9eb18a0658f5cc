// Planning reads each subfolder once and stats each candidate file once; it moves nothing.
#include "filing/filing_plan.hpp"

#include <algorithm>

#include "core/file_names.hpp"
#include "core/utf8_text.hpp"
#include "filing/companions.hpp"
#include "filing/filed_names.hpp"
#include "platform/file_ops.hpp"

namespace quenvo::filing {
namespace {

namespace fs = std::filesystem;

// Longest file name in bytes that Linux accepts (NAME_MAX), whatever the file system below.
constexpr std::size_t NAME_MAX_BYTES = 255;

// "." and `extension`. (Built by appending: GCC 12 warns falsely on `"." + std::string(...)`.)
std::string dotted(std::string_view extension) {
  std::string tail = ".";
  tail += extension;
  return tail;
}

// The tail a file keeps after the new stem: a companion's byte for byte; for the main and the
// RAW file "." and the extension, dropped when the extension is not UTF-8.
std::string filed_tail(const PhotoFile& file) {
  if (file.role == FileRole::companion || core::is_valid_utf8(file.tail)) return file.tail;
  return {};
}

class Planner {
 public:
  explicit Planner(const std::vector<PhotoFiles>& all) : finder_(all, /*claim=*/true) {}

  PlannedPhoto plan(const PhotoFiles& photo, const ListToFile& list, std::size_t index) {
    PlannedPhoto planned;
    planned.list = index;
    planned.path = photo.path;
    planned.rating = list.rating;

    const std::string stem =
        core::utf8_lossy(core::split_name(core::file_name_of(photo.path).value_or("")).stem);
    const std::string sidecar_tail = dotted(core::SIDECAR_EXTENSION);
    const auto files = finder_.files_of(photo);
    bool own_sidecar = false;  // "<stem>.xmp" in any letter case: the photo's own rating place
    std::vector<std::string> tails;
    for (const PhotoFile& file : files) {
      tails.push_back(filed_tail(file));
      own_sidecar = own_sidecar || (file.role == FileRole::companion &&
                                    core::to_lower_ascii(file.tail) == sidecar_tail);
    }
    // The rating sidecar's name is kept free even when none is due, so that the photo's files
    // never sit beside a stranger's sidecar of their stem.
    tails.push_back(sidecar_tail);
    const std::string new_stem = unique_stem(taken_, list.dest, stem, tails);
    for (const auto& tail : tails) taken_.take(list.dest, new_stem + tail);

    for (std::size_t i = 0; i < files.size(); ++i) {
      planned.files.push_back({files[i].path, list.dest / (new_stem + tails[i])});
    }
    if (list.rating > 0 && !own_sidecar)
      planned.rating_sidecar = list.dest / (new_stem + sidecar_tail);
    return planned;
  }

 private:
  CompanionFinder finder_;
  TakenNames taken_;
};

}  // namespace

std::unordered_set<std::string>& TakenNames::names_in(const fs::path& dest) {
  const auto found = names_.find(dest);
  if (found != names_.end()) return found->second;
  std::unordered_set<std::string> names;
  for (const auto& name : platform::entry_names(dest)) names.insert(core::to_lower_ascii(name));
  return names_.emplace(dest, std::move(names)).first->second;
}

bool TakenNames::taken(const fs::path& dest, std::string_view name) {
  return names_in(dest).contains(core::to_lower_ascii(name));
}

void TakenNames::take(const fs::path& dest, std::string_view name) {
  names_in(dest).insert(core::to_lower_ascii(name));
}

std::string unique_stem(TakenNames& names, const fs::path& dest, std::string_view stem,
                        const std::vector<std::string>& tails) {
  std::size_t longest_tail = 0;
  for (const auto& tail : tails) longest_tail = std::max(longest_tail, tail.size());
  for (std::uint64_t counter = 0;; ++counter) {
    // A name at the limit already has no room for "_1": the stem gives way, never the counter.
    const std::size_t counter_bytes = with_suffix("", counter).size();
    const std::size_t fixed = longest_tail + counter_bytes;
    const std::string_view kept =
        core::utf8_prefix(stem, fixed < NAME_MAX_BYTES ? NAME_MAX_BYTES - fixed : 0);
    // An empty stem without a counter would leave a hidden name of the tail alone.
    if (kept.empty() && counter == 0 && !stem.empty()) continue;
    const std::string candidate = with_suffix(kept, counter);
    bool free = true;
    for (const auto& tail : tails) {
      if (names.taken(dest, candidate + tail)) {
        free = false;
        break;
      }
    }
    if (free) return candidate;
  }
}

std::vector<PlannedPhoto> plan_filing(const std::vector<ListToFile>& lists) {
  std::vector<PhotoFiles> all;
  for (const ListToFile& list : lists)
    all.insert(all.end(), list.photos->begin(), list.photos->end());
  Planner planner(all);
  std::vector<PlannedPhoto> plan;
  for (std::size_t index = 0; index < lists.size(); ++index) {
    for (const PhotoFiles& photo : *lists[index].photos) {
      plan.push_back(planner.plan(photo, lists[index], index));
    }
  }
  return plan;
}

}  // namespace quenvo::filing
