// Written with the core's JSON writer, read with nlohmann-json; a journal that does not have the
// expected shape in every detail counts as unreadable rather than half-used.
#include "filing/filing_journal.hpp"

#include <algorithm>
#include <filesystem>
#include <iterator>

#include <nlohmann/json.hpp>

#include "core/file_names.hpp"
#include "core/filing_folders.hpp"
#include "core/json_text.hpp"
#include "core/os_error.hpp"
#include "core/utf8_text.hpp"
#include "filing/folder_scope.hpp"
#include "filing/rating_sidecar.hpp"
#include "platform/file_ops.hpp"
#include "platform/sha256.hpp"
#include "platform/whole_file.hpp"
#include "filing/filing_texts.hpp"
#include "platform/reader_texts.hpp"

namespace quenvo::filing {
namespace {

using Json = nlohmann::json;

// Marks the file as ours, so that a stranger's file of the same name is never taken for a journal.
constexpr std::string_view JOURNAL_KIND = "quenvo-filing";
// parse_journal accepts exactly this number, so raising it makes journals already lying in folders
// unreadable.
constexpr std::uint64_t JOURNAL_VERSION = 1;

std::filesystem::path journal_path(const std::string& folder) {
  return std::filesystem::path(folder) / JOURNAL_FILE_NAME;
}

// Bytes that are UTF-8 as a string; other bytes as {"hex": "..."}, since JSON strings are text.
void write_bytes(core::JsonWriter& out, std::string_view bytes) {
  // The JSON reader refuses strings that are not valid UTF-8, so one raw name would otherwise cost
  // the whole journal.
  if (core::is_valid_utf8(bytes)) {
    out.string(bytes);
    return;
  }
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string hex;
  // The bytes are taken as unsigned because a negative char would index before DIGITS. Byte 0xE9
  // becomes "e9": 14 picks 'e', 9 picks '9'.
  for (const unsigned char byte : bytes) {
    hex += DIGITS[byte >> 4];
    hex += DIGITS[byte & 0xF];
  }
  out.open_object().key("hex").string(hex).close_object();
}

// The inverse of write_bytes. It takes only what that writes: lower-case digits in pairs, so "E9"
// or "e" gives nothing. An empty "hex" gives an empty string.
std::optional<std::string> read_bytes(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (!value.is_object() || !value.contains("hex") || !value["hex"].is_string())
    return std::nullopt;
  const auto& hex = value["hex"].get_ref<const std::string&>();
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    // Each digit pushes the one before it up four bits: "e9" goes 0, 14, then 224 | 9 = 233.
    int byte = 0;
    for (const char c : hex.substr(i, 2)) {
      byte <<= 4;
      if (c >= '0' && c <= '9') byte |= c - '0';
      else if (c >= 'a' && c <= 'f') byte |= c - 'a' + 10;
      else return std::nullopt;
    }
    bytes += static_cast<char>(byte);
  }
  return bytes;
}

// The key is looked for first because operator[] on a const Json object is undefined for a key
// that is absent.
std::optional<std::string> read_path(const Json& object, const char* key) {
  if (!object.is_object() || !object.contains(key)) return std::nullopt;
  return read_bytes(object[key]);
}

// Compared byte for byte, so another letter case or a trailing "/" does not match.
bool is_subfolder(const std::filesystem::path& name) {
  return std::find(core::FILING_SUBFOLDERS.begin(), core::FILING_SUBFOLDERS.end(), name.native()) !=
         core::FILING_SUBFOLDERS.end();
}

// A new name that finalize gives: a plain name directly inside one of the three subfolders.
bool in_a_subfolder(const std::string& path) {
  // The path is counted in parts: "a/b.jpg" has two, while "b.jpg" has one and "a/b/c.jpg" three.
  // An absolute "/b.jpg" also has two, but its first is "/", which is no subfolder.
  const std::filesystem::path p(path);
  return std::distance(p.begin(), p.end()) == 2 && is_subfolder(*p.begin());
}

// The first entry of `journal` that finalize could not have written (see JournalFound::unsafe).
std::optional<std::string> first_unsafe(const std::string& folder, const FilingJournal& journal) {
  FolderScope scope(folder);
  for (const std::string& created : journal.created) {
    const auto path = plain_folder(folder) / created;
    // A created folder that no longer exists is accepted; only an entry that is there and is not a
    // real directory counts against the journal.
    if (!is_subfolder(created) ||
        (platform::entry_exists(path) && !platform::is_real_directory(path))) {
      return created;
    }
  }
  const std::string sidecar_tail = "." + std::string(core::SIDECAR_EXTENSION);
  for (const JournalPhoto& photo : journal.photos) {
    for (const JournalMove& move : photo.moves) {
      // The old path may lie at any depth within the scope, whereas the new one must also sit
      // directly in a subfolder.
      if (!scope.holds(move.from)) return move.from;
      if (!scope.holds(move.to) || !in_a_subfolder(move.to) || move.to == move.from) return move.to;
    }
    if (const auto& sidecar = photo.sidecar) {
      // Undo removes this file when its bytes match the hash: only the rating text finalize
      // writes may be named, or a journal could have any file of the folder deleted.
      const bool ours =
          sidecar->rating > 0 &&
          sidecar->sha256 == platform::sha256_hex(rating_sidecar_text(sidecar->rating));
      // The hash is recomputed from the rating, so changing what rating_sidecar_text returns makes
      // journals with sidecars written before the change unsafe. The ending is matched in lower
      // case only, the form in which the plan builds it.
      if (!scope.holds(sidecar->path) || !in_a_subfolder(sidecar->path) ||
          !sidecar->path.ends_with(sidecar_tail) || !ours) {
        return sidecar->path;
      }
    }
  }
  return std::nullopt;
}

// An empty "moves" array is accepted. "sidecar" may be left out, but once present, even as null,
// it must be complete or the photo is refused.
std::optional<JournalPhoto> read_photo(const Json& value) {
  if (!value.is_object() || !value.contains("moves") || !value["moves"].is_array())
    return std::nullopt;
  JournalPhoto photo;
  for (const Json& move : value["moves"]) {
    auto from = read_path(move, "from");
    auto to = read_path(move, "to");
    if (!from || !to) return std::nullopt;
    photo.moves.push_back({std::move(*from), std::move(*to)});
  }
  if (value.contains("sidecar")) {
    const Json& sidecar = value["sidecar"];
    auto path = read_path(sidecar, "path");
    // read_path has already shown that sidecar is an object, so the lookups after it are valid.
    // Negative and fractional ratings fail the unsigned test, and the limit of 255 keeps the cast
    // below from wrapping 256 to 0. The hash may be any string here; first_unsafe compares it
    // later.
    if (!path || !sidecar.contains("rating") || !sidecar["rating"].is_number_unsigned() ||
        sidecar["rating"].get<std::uint64_t>() > 255 || !sidecar.contains("sha256") ||
        !sidecar["sha256"].is_string()) {
      return std::nullopt;
    }
    photo.sidecar = JournalSidecar{
        std::move(*path), static_cast<std::uint8_t>(sidecar["rating"].get<std::uint64_t>()),
        sidecar["sha256"].get<std::string>()};
  }
  return photo;
}

}  // namespace

// One photo to a line, so a journal of thousands of photos stays readable.
std::string journal_text(const FilingJournal& journal) {
  core::JsonWriter out;
  out.open_object();
  out.key("journal").string(JOURNAL_KIND).key("version").uint(JOURNAL_VERSION);
  out.key("complete").boolean(journal.complete).key("state");
  // null says there was no state file, which stays distinct from one that existed with empty text.
  if (journal.state) {
    write_bytes(out, *journal.state);
  } else {
    out.null();
  }
  out.key("created").open_array();
  for (const std::string& created : journal.created) write_bytes(out, created);
  out.close_array();
  out.key("photos").open_array();
  for (const JournalPhoto& photo : journal.photos) {
    out.next_line().open_object().key("moves").open_array();
    for (const JournalMove& move : photo.moves) {
      out.open_object().key("from");
      write_bytes(out, move.from);
      out.key("to");
      write_bytes(out, move.to);
      out.close_object();
    }
    out.close_array();
    // The key is left out when there is no sidecar, since read_photo would refuse a null.
    if (photo.sidecar) {
      out.key("sidecar").open_object().key("path");
      write_bytes(out, photo.sidecar->path);
      out.key("rating").uint(photo.sidecar->rating).key("sha256").string(photo.sidecar->sha256);
      out.close_object();
    }
    out.close_object();
  }
  out.close_array().close_object();
  // Taking the text consumes the writer, so nothing may be added to it afterwards.
  std::string text = std::move(out).text();
  text += '\n';
  return text;
}

std::optional<FilingJournal> parse_journal(std::string_view text) {
  // With exceptions off, malformed text comes back as a discarded value instead of being thrown.
  const Json json = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  const auto has = [&](const char* key) { return json.contains(key); };
  // Each key is tested for presence before it is read, so the order within each pair matters.
  // "state" needs only to be present here because its two forms are told apart below. Keys not
  // named here are ignored.
  if (!has("journal") || json["journal"] != JOURNAL_KIND || !has("version") ||
      json["version"] != JOURNAL_VERSION || !has("complete") || !json["complete"].is_boolean() ||
      !has("state") || !has("created") || !json["created"].is_array() || !has("photos") ||
      !json["photos"].is_array()) {
    return std::nullopt;
  }
  FilingJournal journal;
  journal.complete = json["complete"].get<bool>();
  if (!json["state"].is_null()) {
    journal.state = read_bytes(json["state"]);
    // Without this test a malformed state would pass for "there was no state file", and an undo
    // would act on that.
    if (!journal.state) return std::nullopt;
  }
  for (const Json& created : json["created"]) {
    auto path = read_bytes(created);
    if (!path) return std::nullopt;
    journal.created.push_back(std::move(*path));
  }
  for (const Json& value : json["photos"]) {
    auto photo = read_photo(value);
    // One bad photo refuses the whole journal, because skipping it would leave its moves out of
    // the undo without a word.
    if (!photo) return std::nullopt;
    journal.photos.push_back(std::move(*photo));
  }
  return journal;
}

// The checks go from cheap to costly: existence, size, shape, then each entry against the folder.
// Each later check relies on the one before it.
JournalRead read_journal(const std::string& folder) {
  const auto path = journal_path(folder);
  if (!platform::entry_exists(path)) return {};
  const auto file = platform::read_whole_file(path, MAX_JOURNAL_BYTES);
  // The size limit is recognised by comparing error texts, so both sides must keep using the same
  // reader text. Every other read failure ends up as unreadable below.
  if (!file && file.error() == platform::reader_text(platform::ReaderText::file_too_large))
    return {JournalFound::too_large, {}, {}};
  auto journal = file ? parse_journal(file.value().text()) : std::nullopt;
  if (!journal) return {JournalFound::unreadable, {}, {}};
  // first_unsafe returns its own copy of the path, so it survives the move of the journal. The
  // path may hold bytes that are not UTF-8, hence the lossy form for display.
  if (auto unsafe = first_unsafe(folder, *journal))
    return {JournalFound::unsafe, std::move(*journal), core::utf8_lossy(*unsafe)};
  return {JournalFound::found, std::move(*journal), {}};
}

// none and found are listed only to make the switch complete; they would get the unreadable text,
// so callers should ask only about a refused journal. With no default label, compilers can warn
// when a new state is added.
core::Text refused_journal_text(const JournalRead& read) {
  switch (read.found) {
    case JournalFound::too_large:
      return filing_text(FilingText::journal_too_large);
    case JournalFound::unsafe:
      return filing_text(FilingText::journal_unsafe, read.unsafe_path);
    case JournalFound::none:
    case JournalFound::unreadable:
    case JournalFound::found:
      break;
  }
  return filing_text(FilingText::unreadable_journal);
}

core::Status write_journal(const std::string& folder, const FilingJournal& journal) {
  // A set error code tests as true, so this branch is the failure.
  if (const auto error =
          platform::replace_file_atomically(journal_path(folder), journal_text(journal))) {
    return core::Failure{core::os_error_text(error)};
  }
  return core::Done{};
}

// The directory is synced after the removal so that the deletion lasts; otherwise a power cut
// could bring the old journal back and make a finished run look undoable.
void remove_journal(const std::string& folder) {
  platform::remove_file(journal_path(folder));
  platform::sync_directory(folder);
}

}  // namespace quenvo::filing
