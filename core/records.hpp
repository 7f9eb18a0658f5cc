// The records of a scan — Photo, Quality, Group, ScanResult, Unreadable — and their JSON forms.
//
// Plain values: each owns its strings and lists, and copying one copies everything. They are the
// vocabulary shared by the scan, the command table and the page, and they cross threads by value.
//
// Two JSON forms exist. The answer of scan_folder writes keys in declaration order; events write
// them in alphabetical order. Readers take keys by name, so the order is a matter of form only,
// but it is kept exactly. `dhash` is never written.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.hpp"
#include "core/json_text.hpp"

namespace quenvo::core {

enum class Verdict { ok, blurry, underexposed, overexposed };
enum class CullState { ok, culled };

std::string_view verdict_name(Verdict verdict);     // "ok", "blurry", "underexposed", "overexposed"
std::string_view cull_state_name(CullState state);  // "ok", "culled"

struct Quality {
  double sharpness = 0;     // largest tile variance of the Laplacian; higher is sharper
  double brightness = 0;    // mean grey level, 0..255
  double clipped_high = 0;  // share of pixels at 250 or above, 0..1
  double score = 0;         // 0..100, orders and cuts the photos of a group
  Verdict verdict = Verdict::ok;
};

// How the camera says a photo was taken, from its EXIF data: what tells the frames of an exposure
// bracket from other shots. Each value is empty where the file does not state it.
struct ShotSettings {
  bool dated = false;                      // taken_at is the EXIF capture date, not a file time
  std::optional<std::uint16_t> subsec_ms;  // SubSecTimeOriginal, 0..999
  std::optional<double> f_number;          // FNumber
  std::optional<double> focal_length;      // FocalLength in mm
  std::optional<bool> bracket_mark;        // the camera marks the frame as part of an AEB set
                                           // (true) or as a plain shot (false)
};

struct Photo {
  std::uint64_t id = 0;                 // position of its pair in scan order; unique within a scan
  std::string path;                     // main file: the ordinary image, or the RAW file alone
  std::optional<std::string> raw_path;  // RAW companion of an ordinary image; JSON null when absent
  std::string filename;                 // last component of `path`
  bool is_raw = false;                  // `path` itself is a RAW file
  std::int64_t taken_at = 0;            // capture time in seconds; only differences matter
  std::string thumb_path;               // cached 640-pixel JPEG
  std::string preview_path;             // cached JPEG of at most 2048 pixels
  Quality quality;
  CullState cull_state = CullState::ok;  // JSON key "cullState"
  std::uint8_t rating = 0;               // 0..5 stars found in the photo's files
  std::string rating_source;     // name of the file the rating was found in; empty when unrated
  std::uint8_t orientation = 1;  // EXIF orientation 1..8 that turns the previews upright
  std::uint64_t dhash = 0;       // look-alike hash for grouping; never serialised
  std::optional<double> exposure_bias;  // ExposureBiasValue in EV; JSON null when unknown
  ShotSettings shot;                    // for finding exposure brackets; never serialised
};

// A burst of look-alike shots, or the frames of one exposure bracket (kept whole, never culled).
enum class GroupKind { burst, bracket };
std::string_view group_kind_name(GroupKind kind);  // "burst", "bracket"

struct Group {
  std::uint64_t id = 0;       // 0 for the first group of a grouping, counting up
  std::vector<Photo> photos;  // the photos that enter the duels, ascending taken_at
  std::vector<Photo> culled;  // cut by score, descending score, cull_state culled
  GroupKind kind = GroupKind::burst;
};

// A photo file that was found but got no record, and why, in words for the user.
struct Unreadable {
  std::string path;  // text form of the file's path (lossy when its name is not UTF-8)
  Text reason;       // short plain text, e.g. "damaged JPEG data", "took too long to read"
};

struct ScanResult {
  std::vector<Group> groups;    // ascending id
  std::vector<Photo> rejected;  // set aside by verdict, ascending id
  std::uint64_t total = 0;      // photos the scan set out to process, also when stopped early
  std::uint64_t kept = 0;       // photos in all `photos` arrays together
  std::vector<Unreadable> unreadable;  // found photos that got no record, in scan order
};

enum class KeyOrder {
  declaration,   // the answer of scan_folder
  alphabetical,  // event payloads
};

void write_json(JsonWriter& out, const Quality& quality, KeyOrder order);
void write_json(JsonWriter& out, const Photo& photo, KeyOrder order);
void write_json(JsonWriter& out, const Group& group, KeyOrder order);
void write_json(JsonWriter& out, const Unreadable& file, Language language, KeyOrder order);
void write_json(JsonWriter& out, const ScanResult& result, Language language, KeyOrder order);

std::string to_json(const Photo& photo, KeyOrder order);
std::string to_json(const Group& group, KeyOrder order);
// The answer of scan_folder, its reasons in `language`.
std::string to_json(const ScanResult& result, Language language,
                    KeyOrder order = KeyOrder::declaration);

// Payloads of the three scan events (keys in alphabetical order).
std::string scan_start_payload(std::uint64_t total);
// {"done","total"} of an export.
std::string export_progress_payload(std::uint64_t done, std::uint64_t total);
// `photo` is the record the step produced, or null when it produced none.
std::string scan_progress_payload(std::uint64_t done, std::uint64_t total, const Photo* photo);
std::string scan_groups_payload(std::span<const Group> groups);

}  // namespace quenvo::core
