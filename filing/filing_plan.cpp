// Planning reads each subfolder once and stats each candidate file once; it moves nothing.
#include "filing/filing_plan.hpp"

#include "filing/file_names.hpp"
#include "filing/utf8_bytes.hpp"
#include "platform/file_ops.hpp"

namespace quenvo::filing {
namespace {

namespace fs = std::filesystem;

// The tail a file keeps after the new stem: "." and its extension as written, or nothing when
// it has none or the extension is not UTF-8.
std::string own_tail(std::string_view name) { return filed_name("", name); }

// "." and `extension`. (Built by appending: GCC 12 warns falsely on `"." + std::string(...)`.)
std::string dotted(std::string_view extension) {
  std::string tail = ".";
  tail += extension;
  return tail;
}

struct SourceFile {
  fs::path from;
  std::string tail;
};

class Planner {
 public:
  PlannedPhoto plan(const PhotoFiles& photo, const ListToFile& list, std::size_t index) {
    PlannedPhoto planned;
    planned.list = index;
    planned.path = photo.path;
    planned.rating = list.rating;

    const std::string main_name = file_name_of(photo.path).value_or("");
    const std::string stem = lossy_utf8(split_name(main_name).stem);

    std::vector<SourceFile> sources;
    add(sources, photo.path, own_tail(main_name));
    add_sidecar_of(sources, photo.path);
    if (photo.raw_path) {
      add(sources, *photo.raw_path, own_tail(file_name_of(*photo.raw_path).value_or("")));
      add_sidecar_of(sources, *photo.raw_path);
    }

    const std::string sidecar_tail = dotted(kSidecarExtension);
    bool own_sidecar = false;
    std::vector<std::string> tails;
    for (const auto& source : sources) {
      tails.push_back(source.tail);
      own_sidecar = own_sidecar || fold_case(source.tail) == sidecar_tail;
    }
    // The rating sidecar's name is kept free even when none is due, so that the photo's files
    // never sit beside a stranger's sidecar of their stem.
    tails.push_back(sidecar_tail);
    const std::string new_stem = unique_stem(taken_, list.dest, stem, tails);
    for (const auto& tail : tails) taken_.take(list.dest, new_stem + tail);

    for (auto& source : sources) {
      planned.files.push_back({std::move(source.from), list.dest / (new_stem + source.tail)});
    }
    if (list.rating > 0 && !own_sidecar) planned.rating_sidecar = list.dest / (new_stem + sidecar_tail);
    return planned;
  }

 private:
  // Adds `path` when something that is not a folder is there and no earlier photo claimed it.
  void add(std::vector<SourceFile>& sources, const std::string& path, std::string tail) {
    if (path.empty() || !platform::entry_exists(path) || platform::is_real_directory(path)) return;
    const std::string key = fs::path(path).lexically_normal().string();
    if (!claimed_.insert(key).second) return;
    sources.push_back({path, std::move(tail)});
  }

  void add_sidecar_of(std::vector<SourceFile>& sources, const std::string& path) {
    const auto sidecar = sidecar_path_of(path);
    if (sidecar) add(sources, *sidecar, dotted(kSidecarExtension));
  }

  TakenNames taken_;
  std::set<std::string> claimed_;  // sources planned so far, lexically normal
};

}  // namespace

std::unordered_set<std::string>& TakenNames::names_in(const fs::path& dest) {
  const auto found = names_.find(dest);
  if (found != names_.end()) return found->second;
  std::unordered_set<std::string> names;
  for (const auto& name : platform::entry_names(dest)) names.insert(fold_case(name));
  return names_.emplace(dest, std::move(names)).first->second;
}

bool TakenNames::taken(const fs::path& dest, std::string_view name) {
  return names_in(dest).contains(fold_case(name));
}

void TakenNames::take(const fs::path& dest, std::string_view name) {
  names_in(dest).insert(fold_case(name));
}

std::string unique_stem(TakenNames& names, const fs::path& dest, std::string_view stem,
                        const std::vector<std::string>& tails) {
  for (std::uint64_t counter = 0;; ++counter) {
    const std::string candidate = with_suffix(stem, counter);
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
  Planner planner;
  std::vector<PlannedPhoto> plan;
  for (std::size_t index = 0; index < lists.size(); ++index) {
    for (const PhotoFiles& photo : *lists[index].photos) {
      plan.push_back(planner.plan(photo, lists[index], index));
    }
  }
  return plan;
}

}  // namespace quenvo::filing
