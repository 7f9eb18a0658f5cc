// Written with the core's JSON writer, read with nlohmann-json; a journal that does not have the
// expected shape in every detail counts as unreadable rather than half-used.
#include "filing/filing_journal.hpp"

#include <filesystem>

#include <nlohmann/json.hpp>

#include "core/json_text.hpp"
#include "core/os_error.hpp"
#include "core/utf8_text.hpp"
#include "platform/file_ops.hpp"
#include "platform/whole_file.hpp"

namespace quenvo::filing {
namespace {

using Json = nlohmann::json;

// Marks the file as ours, so that a stranger's file of the same name is never taken for a journal.
constexpr std::string_view JOURNAL_KIND = "quenvo-filing";
constexpr std::uint64_t JOURNAL_VERSION = 1;

std::filesystem::path journal_path(const std::string& folder) {
  return std::filesystem::path(folder) / JOURNAL_FILE_NAME;
}

// Bytes that are UTF-8 as a string; other bytes as {"hex": "..."}, since JSON strings are text.
void write_bytes(core::JsonWriter& out, std::string_view bytes) {
  if (core::is_valid_utf8(bytes)) {
    out.string(bytes);
    return;
  }
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string hex;
  for (const unsigned char byte : bytes) {
    hex += DIGITS[byte >> 4];
    hex += DIGITS[byte & 0xF];
  }
  out.open_object().key("hex").string(hex).close_object();
}

std::optional<std::string> read_bytes(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (!value.is_object() || !value.contains("hex") || !value["hex"].is_string())
    return std::nullopt;
  const auto& hex = value["hex"].get_ref<const std::string&>();
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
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

// A relative path that stays inside the folder: not empty, not absolute, no "..".
bool stays_inside(const std::string& path) {
  if (path.empty() || path.front() == '/') return false;
  for (const auto& part : std::filesystem::path(path)) {
    if (part == "..") return false;
  }
  return true;
}

std::optional<std::string> read_path(const Json& object, const char* key) {
  if (!object.is_object() || !object.contains(key)) return std::nullopt;
  auto path = read_bytes(object[key]);
  if (!path || !stays_inside(*path)) return std::nullopt;
  return path;
}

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
    if (photo.sidecar) {
      out.key("sidecar").open_object().key("path");
      write_bytes(out, photo.sidecar->path);
      out.key("rating").uint(photo.sidecar->rating).key("sha256").string(photo.sidecar->sha256);
      out.close_object();
    }
    out.close_object();
  }
  out.close_array().close_object();
  std::string text = std::move(out).text();
  text += '\n';
  return text;
}

std::optional<FilingJournal> parse_journal(std::string_view text) {
  const Json json = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  const auto has = [&](const char* key) { return json.contains(key); };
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
    if (!journal.state) return std::nullopt;
  }
  for (const Json& created : json["created"]) {
    auto path = read_bytes(created);
    if (!path || !stays_inside(*path)) return std::nullopt;
    journal.created.push_back(std::move(*path));
  }
  for (const Json& value : json["photos"]) {
    auto photo = read_photo(value);
    if (!photo) return std::nullopt;
    journal.photos.push_back(std::move(*photo));
  }
  return journal;
}

JournalRead read_journal(const std::string& folder) {
  const auto path = journal_path(folder);
  if (!platform::entry_exists(path)) return {};
  const auto text = platform::read_whole_text(path);
  auto journal = text ? parse_journal(*text) : std::nullopt;
  if (!journal) return {JournalFound::unreadable, {}};
  return {JournalFound::found, std::move(*journal)};
}

core::Status write_journal(const std::string& folder, const FilingJournal& journal) {
  if (const auto error =
          platform::replace_file_atomically(journal_path(folder), journal_text(journal))) {
    return core::Failure{core::os_error_text(error)};
  }
  return core::Done{};
}

void remove_journal(const std::string& folder) {
  platform::remove_file(journal_path(folder));
  platform::sync_directory(folder);
}

}  // namespace quenvo::filing
