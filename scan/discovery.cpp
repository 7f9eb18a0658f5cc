// Discovery: walks the chosen folder, keeps the photo files and pairs each RAW file with the
// ordinary image of the same shot.
//
// The walk is our own depth-first recursion over std::filesystem::directory_iterator (error-code
// forms only, so nothing throws): each folder's entries in the order the file system lists them,
// a subfolder entered as soon as it is met, symbolic links to folders never entered (the chosen
// folder itself may be one). Excluded folders are not entered at all. Pairing keys are the parent
// folder text plus the Unicode lower-cased stem; within a key the file listed later wins its slot.
// The pairs come back sorted by the bytes of the main file's name.
//
// Paths that are not valid UTF-8 pair only among themselves, and one never takes another's slot:
// their text form replaces the broken bytes by U+FFFD, so two different files (a GBK-named
// "测试.jpg" and "照片.jpg" unpacked on a UTF-8 system) would otherwise share a key and one would
// silently vanish. Each stays a photo of its own, which the scan then lists as unreadable with a
// request to rename it.
#include "scan/discovery.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "core/file_names.hpp"
#include "core/filing_folders.hpp"
#include "core/photo_extensions.hpp"
#include "core/utf8_text.hpp"

namespace quenvo::scan {
namespace {

namespace fs = std::filesystem;

// The chosen folder has depth 0 and its entries depth 1; folders at depth 3 are not entered, so
// photos are found in the folder and down to two subfolder levels below it.
constexpr int MAX_DEPTH = 3;

// Folders that finalize creates, and one that users keep for chosen photos; compared by bytes.
constexpr std::array<std::string_view, 4> EXCLUDED_NAMES{
    core::REJECTS_FOLDER, core::CANDIDATES_FOLDER, core::PICKS_FOLDER, core::WINNERS_FOLDER};

bool is_excluded_name(std::string_view name) {
  if (!name.empty() && name.front() == '.') return true;  // hidden, including "._" companions
  return std::find(EXCLUDED_NAMES.begin(), EXCLUDED_NAMES.end(), name) != EXCLUDED_NAMES.end();
}

// The pair key; keys of paths that are not valid UTF-8 start with a byte that no text holds, so
// they never meet the key of a path that is.
std::string pair_key(const fs::path& file) {
  const std::string stem = core::split_name(file.filename().native()).stem;
  const std::string key = core::path_text(file.parent_path()) + "/" + core::to_lower_unicode(stem);
  return core::is_valid_utf8(file.native()) ? key : "\xFF" + key;
}

// Appends the photo files below `dir` (whose entries have depth `depth`) in walk order.
void walk(const fs::path& dir, int depth, std::vector<fs::path>& kept) {
  std::error_code error;
  fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    const fs::directory_entry& entry = *it;
    const std::string name = entry.path().filename().native();
    if (is_excluded_name(name)) continue;
    std::error_code status_error;
    const fs::file_status own = entry.symlink_status(status_error);
    if (status_error) continue;
    if (fs::is_directory(own)) {
      if (depth < MAX_DEPTH) walk(entry.path(), depth + 1, kept);
      continue;
    }
    // A link to a photo counts under its own path; a link to a folder or nowhere does not.
    const fs::file_status target = fs::is_symlink(own) ? entry.status(status_error) : own;
    if (status_error || !fs::is_regular_file(target)) continue;
    if (core::is_photo_file(entry.path())) kept.push_back(entry.path());
  }
}

}  // namespace

std::vector<PhotoPair> find_photo_pairs(const fs::path& folder) {
  std::vector<fs::path> kept;
  walk(folder, 1, kept);

  // Slots per key, in the order keys first appear, so the result does not depend on hashing.
  struct Slots {
    std::optional<fs::path> main;
    std::optional<fs::path> raw;
  };
  std::vector<Slots> slots;
  std::unordered_map<std::string, std::size_t> index_of_key;
  for (fs::path& file : kept) {
    const bool text = core::is_valid_utf8(file.native());
    const auto [place, added] = index_of_key.try_emplace(pair_key(file), slots.size());
    if (added) slots.emplace_back();
    std::optional<fs::path>* target =
        core::is_raw_file(file) ? &slots[place->second].raw : &slots[place->second].main;
    if (*target && !text) {
      // Two files whose names differ only in broken bytes: the new one gets slots of its own.
      place->second = slots.size();
      slots.emplace_back();
      target = core::is_raw_file(file) ? &slots.back().raw : &slots.back().main;
    }
    *target = std::move(file);
  }

  std::vector<PhotoPair> pairs;
  pairs.reserve(slots.size());
  for (Slots& slot : slots) {
    if (slot.main) {
      pairs.push_back({std::move(*slot.main), std::move(slot.raw)});
    } else {
      pairs.push_back({std::move(*slot.raw), std::nullopt});
    }
  }
  // std::string compares as unsigned bytes, so this is byte order with shorter prefixes first.
  std::stable_sort(pairs.begin(), pairs.end(), [](const PhotoPair& a, const PhotoPair& b) {
    return a.main.filename().native() < b.main.filename().native();
  });
  return pairs;
}

}  // namespace quenvo::scan
