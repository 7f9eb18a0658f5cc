// The plan of a finalize run: for every photo, which files move to which names, and where its
// rating sidecar goes. Everything is decided before the first file moves, so that the journal
// can record the whole run up front and a crash at any point leaves a state that the plan
// explains.
//
// Files. A photo's files are its main file, its RAW file and its companions (companions.hpp).
//
// Names. A photo's files all share one new stem (the main file's stem, with a suffix "_1",
// "_2", ... when needed); each keeps the rest of its own name after that stem (its tail, such as
// ".JPG", ".CR2.xmp" or ".XMP"). unique_stem picks the first stem under which every name the photo
// will occupy (its files and its rating sidecar) is free in the subfolder, both among the files
// that are there and the names planned for photos before it. Names are compared with ASCII letter
// case folded, so a volume that ignores case cannot make two planned names collide.
//
// Rating sidecars. A candidate or pick gets one at "<new stem>.xmp" unless it has a sidecar
// "<stem>.xmp" of its own, in any letter case (an upper-case IMG_0001.XMP counts, so no second
// one is written beside it on a volume that ignores case).
//
// Claims. A file is planned once: a source already planned for an earlier photo (the same photo
// sent twice, a sidecar shared by two photos) is not planned again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "filing/photo_files.hpp"

namespace quenvo::filing {

struct PlannedFile {
  std::filesystem::path from;  // where the file is now
  std::filesystem::path to;    // its new name in the subfolder, free when planned
};

struct PlannedPhoto {
  std::size_t list = 0;            // which list it came from: 0 rejects, 1 candidates, 2 picks
  std::string path;                // the main file's path as sent: names the photo in reports
  std::vector<PlannedFile> files;  // main, RAW, sidecars: filed together or not at all
  // Where the rating sidecar goes, when the photo is to get one (no sidecar of its own).
  std::optional<std::filesystem::path> rating_sidecar;
  std::uint8_t rating = 0;  // the rating to write there
};

// One list of photos and the subfolder it is filed into.
struct ListToFile {
  const std::vector<PhotoFiles>* photos;
  std::filesystem::path dest;
  std::uint8_t rating;  // 0: no rating sidecars
};

// The names taken in each subfolder, folded: read from the folder once, grown as names are planned.
class TakenNames {
 public:
  bool taken(const std::filesystem::path& dest, std::string_view name);
  void take(const std::filesystem::path& dest, std::string_view name);

 private:
  std::unordered_set<std::string>& names_in(const std::filesystem::path& dest);
  std::map<std::filesystem::path, std::unordered_set<std::string>> names_;
};

// The first of "stem", "stem_1", "stem_2", ... under which `stem + tail` is free in `dest` for
// every tail. The stem is shortened, at a character boundary, as far as it must be for the name
// with the longest tail to fit in 255 bytes, so a name at the limit can still take a counter.
std::string unique_stem(TakenNames& names, const std::filesystem::path& dest, std::string_view stem,
                        const std::vector<std::string>& tails);

// The plan for the lists, in list order and, within a list, in photo order.
std::vector<PlannedPhoto> plan_filing(const std::vector<ListToFile>& lists);

}  // namespace quenvo::filing
