// The command table and its argument reading.
//
// Arguments are read strictly, as the command list (host/command_list.hpp) gives them: before a
// body runs, every argument of its command is read by its exact key and type, and a missing
// required key or a value of another JSON type rejects the call with a text that names the
// argument and the command; the body never runs. Extra keys are ignored. The bodies read their
// arguments again through the same readers, each of which first finds the argument in the list,
// so a body cannot read an argument its command does not declare. The elements of photo lists are
// the exception: the filing bodies take them as free JSON values, skipping what they cannot use,
// so their reading lives beside each command.
//
// Paths are checked for NUL characters wherever they are read: the operating system would see
// the path cut short at the first one and act on another file than the one named.
#include "host/commands.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/event_names.hpp"
#include "core/json_limits.hpp"
#include "core/json_text.hpp"
#include "core/photo_extensions.hpp"
#include "core/records.hpp"
#include "core/utf8_text.hpp"
#include "filing/export.hpp"
#include "filing/finalize.hpp"
#include "filing/session_state.hpp"
#include "filing/undo_finalize.hpp"
#include "host/host_texts.hpp"
#include "host/photo_info_cache.hpp"
#include "scan/cache.hpp"
#include "scan/discovery.hpp"
#include "scan/face_judgement.hpp"
#include "scan/scan_driver.hpp"

namespace quenvo::host {
namespace {

using Json = nlohmann::json;

// An argument of the right type, or the rejection that names what is wrong.
template <class T>
using Arg = core::Result<T>;

struct Call {
  const CommandInfo& command;
  const Json& args;
  const core::EventSink& sink;
  CommandContext& context;
};

std::string command_name(const Call& call) {
  return std::string(call.command.name);
}

core::Failure missing(const Call& call, std::string_view key) {
  return core::Failure{"command " + command_name(call) + " is missing argument `" +
                       std::string(key) + "`"};
}

core::Failure mistyped(const Call& call, std::string_view key, std::string_view expected) {
  return core::Failure{"command " + command_name(call) + ": argument `" + std::string(key) +
                       "` must be " + std::string(expected)};
}

// The list's entry for argument `key` of the call's command, of one of `types`. A body that reads
// an argument its command does not declare so is a fault of this file: it ends the call as an
// internal error instead of reading what nothing checked.
const Argument& declared(const Call& call, std::string_view key,
                         std::initializer_list<ArgType> types) {
  for (const Argument& argument : call.command.arguments) {
    if (argument.key == key && std::find(types.begin(), types.end(), argument.type) != types.end())
      return argument;
  }
  throw std::logic_error("command " + command_name(call) + " reads argument `" + std::string(key) +
                         "`, which host/command_list.hpp does not give it");
}

const Json* find_arg(const Call& call, std::string_view key) {
  const auto it = call.args.find(key);
  return it == call.args.end() ? nullptr : &*it;
}

Arg<std::string> read_string(const Call& call, std::string_view key) {
  declared(call, key, {ArgType::text, ArgType::path});
  const Json* value = find_arg(call, key);
  if (!value) return missing(call, key);
  if (!value->is_string()) return mistyped(call, key, "a string");
  return value->get<std::string>();
}

Arg<const Json*> read_array(const Call& call, std::string_view key) {
  declared(call, key, {ArgType::photos, ArgType::paths});
  const Json* value = find_arg(call, key);
  if (!value) return missing(call, key);
  if (!value->is_array()) return mistyped(call, key, "an array");
  return value;
}

bool holds_nul(std::string_view text) {
  return text.find('\0') != std::string_view::npos;
}

core::Failure nul_in(const Call& call, std::string_view key) {
  return core::Failure{"command " + command_name(call) + ": argument `" + std::string(key) +
                       "` holds a path with a NUL character"};
}

// A string argument that names a path.
Arg<std::string> read_path(const Call& call, std::string_view key) {
  declared(call, key, {ArgType::path});
  auto text = read_string(call, key);
  if (text && holds_nul(text.value())) return nul_in(call, key);
  return text;
}

// A list of photos: an array whose path members hold no NUL character.
Arg<const Json*> read_photo_list(const Call& call, std::string_view key) {
  declared(call, key, {ArgType::photos});
  const auto list = read_array(call, key);
  if (!list) return list;
  for (const Json& element : *list.value()) {
    if (!element.is_object()) continue;
    for (const char* member : {"path", "raw_path"}) {
      const auto it = element.find(member);
      if (it != element.end() && it->is_string() && holds_nul(it->get_ref<const std::string&>())) {
        return nul_in(call, key);
      }
    }
  }
  return list;
}

// A list of paths: an array of strings, none holding a NUL character.
Arg<const Json*> read_path_list(const Call& call, std::string_view key) {
  declared(call, key, {ArgType::paths});
  const auto list = read_array(call, key);
  if (!list) return list;
  for (const Json& element : *list.value()) {
    if (!element.is_string()) return mistyped(call, key, "an array of strings");
    if (holds_nul(element.get_ref<const std::string&>())) return nul_in(call, key);
  }
  return list;
}

Arg<bool> read_bool(const Call& call, std::string_view key) {
  declared(call, key, {ArgType::boolean});
  const Json* value = find_arg(call, key);
  if (!value) return missing(call, key);
  if (!value->is_boolean()) return mistyped(call, key, "a boolean");
  return value->get<bool>();
}

Arg<double> read_number(const Call& call, std::string_view key) {
  declared(call, key, {ArgType::number});
  const Json* value = find_arg(call, key);
  if (!value) return missing(call, key);
  if (!value->is_number()) return mistyped(call, key, "a number");
  return value->get<double>();
}

// A count of pixels: a whole number of at least 1 (an integral JSON number such as 600 or 600.0).
Arg<std::uint32_t> read_pixels(const Call& call, std::string_view key) {
  declared(call, key, {ArgType::pixels});
  const Json* value = find_arg(call, key);
  if (!value) return missing(call, key);
  if (value->is_number_unsigned() && value->get<std::uint64_t>() >= 1) {
    return std::uint32_t(std::min<std::uint64_t>(value->get<std::uint64_t>(), UINT32_MAX));
  }
  if (value->is_number_float()) {
    const double number = value->get<double>();
    if (number >= 1 && number == std::floor(number))
      return std::uint32_t(std::min<double>(number, UINT32_MAX));
  }
  return mistyped(call, key, "a whole number of at least 1");
}

// A whole number that fits 64 bits with its sign (an integral JSON number such as 3 or 3.0).
Arg<std::int64_t> read_integer(const Call& call, std::string_view key) {
  declared(call, key, {ArgType::integer});
  const Json* value = find_arg(call, key);
  if (!value) return missing(call, key);
  if (value->is_number_unsigned()) {
    if (value->get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
      return std::int64_t(value->get<std::uint64_t>());
  } else if (value->is_number_integer()) {
    return value->get<std::int64_t>();
  } else if (value->is_number_float()) {
    // 2^63 is the first double past the range; every integral double below it fits.
    const double number = value->get<double>();
    if (number == std::floor(number) && number >= -0x1p63 && number < 0x1p63)
      return std::int64_t(number);
  }
  return mistyped(call, key, "a whole number");
}

// The optional argument `scan`: the number of the scan the call names, or none for every scan.
Arg<std::optional<core::ScanId>> read_scan_number(const Call& call) {
  if (!find_arg(call, "scan")) {
    declared(call, "scan", {ArgType::integer});
    return std::optional<core::ScanId>();
  }
  const auto number = read_integer(call, "scan");
  if (!number) return core::Failure{number.error()};
  return std::optional<core::ScanId>(number.value());
}

// Reads one argument of the call's command as the list types it: why the call is rejected, or
// nothing when the argument is fine (or optional and left out).
std::optional<core::Failure> check_argument(const Call& call, const Argument& argument) {
  if (argument.optional && !find_arg(call, argument.key)) return std::nullopt;
  const auto failure = [](const auto& read) -> std::optional<core::Failure> {
    if (read) return std::nullopt;
    return core::Failure{read.error()};
  };
  switch (argument.type) {
    case ArgType::text:
      return failure(read_string(call, argument.key));
    case ArgType::path:
      return failure(read_path(call, argument.key));
    case ArgType::boolean:
      return failure(read_bool(call, argument.key));
    case ArgType::number:
      return failure(read_number(call, argument.key));
    case ArgType::pixels:
      return failure(read_pixels(call, argument.key));
    case ArgType::integer:
      return failure(read_integer(call, argument.key));
    case ArgType::photos:
      return failure(read_photo_list(call, argument.key));
    case ArgType::paths:
      return failure(read_path_list(call, argument.key));
  }
  return std::nullopt;
}

std::optional<std::string> text_member(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// finalize: an element that is not an object, or whose path is not text, is skipped.
std::vector<filing::PhotoFiles> photo_files_for_finalize(const Json& list) {
  std::vector<filing::PhotoFiles> out;
  for (const Json& element : list) {
    if (!element.is_object()) continue;
    auto path = text_member(element, "path");
    if (!path) continue;
    out.push_back({std::move(*path), text_member(element, "raw_path")});
  }
  return out;
}

// export_winners: a path that is not text counts as an empty path.
std::vector<filing::PhotoFiles> photo_files_for_export(const Json& list) {
  std::vector<filing::PhotoFiles> out;
  for (const Json& element : list) {
    if (!element.is_object()) {
      out.push_back({});
      continue;
    }
    out.push_back({text_member(element, "path").value_or(""), text_member(element, "raw_path")});
  }
  return out;
}

// A rejection reads the same in every language (English words for the calling program's
// developer; see host/host_texts.hpp).
Answer rejected(const core::Text& text) {
  return {AnswerKind::rejected, text.in(core::Language::english)};
}
// A command's error in the user's language.
Answer error(const Call& call, const core::Text& text) {
  return {AnswerKind::error, text.in(call.context.language)};
}
Answer result(core::JsonWriter json) {
  return {AnswerKind::result, std::move(json).text()};
}
Answer null_result() {
  return result(core::JsonWriter().null());
}

// A list of files each with the reason it stayed where it was: [{"path","reason"}, ...].
template <class Item>
void write_reasons(core::JsonWriter& out, const std::vector<Item>& items, core::Language language) {
  out.open_array();
  for (const Item& item : items) {
    out.open_object()
        .key("path")
        .string(item.path)
        .key("reason")
        .string(item.reason.in(language))
        .close_object();
  }
  out.close_array();
}

// The picks at their new paths, as PhotoFiles for export_winners. A path that is not UTF-8 could
// not be sent back as it is, so such a pick (or its RAW file) is left out.
void write_filed_picks(core::JsonWriter& out, const std::vector<filing::PhotoFiles>& picks) {
  out.open_array();
  for (const filing::PhotoFiles& pick : picks) {
    if (!core::is_valid_utf8(pick.path)) continue;
    out.open_object().key("path").string(pick.path).key("raw_path");
    if (pick.raw_path && core::is_valid_utf8(*pick.raw_path)) {
      out.string(*pick.raw_path);
    } else {
      out.null();
    }
    out.close_object();
  }
  out.close_array();
}

Answer run_scan_folder(const Call& call) {
  const auto folder = read_path(call, "folder");
  if (!folder) return rejected(folder.error());
  const auto number = read_scan_number(call);
  if (!number) return rejected(number.error());
  // The scan counts as running (and its events go on) until this entry goes, after its end.
  const core::RunningScans::Entry scan =
      call.context.scans.enter(folder.value(), number.value(), call.sink);
  auto scanned = scan::scan_folder(folder.value(), scan.control(), scan.sink());
  if (!scanned) return error(call, scanned.error());
  return {AnswerKind::result, core::to_json(scanned.value(), call.context.language)};
}

Answer run_pause_scan(const Call& call) {
  const auto paused = read_bool(call, "paused");
  if (!paused) return rejected(paused.error());
  const auto number = read_scan_number(call);
  if (!number) return rejected(number.error());
  call.context.scans.pause(number.value(), paused.value());
  return null_result();
}

Answer run_cancel_scan(const Call& call) {
  const auto number = read_scan_number(call);
  if (!number) return rejected(number.error());
  call.context.scans.cancel(number.value());
  return null_result();
}

Answer run_load_session(const Call& call) {
  const auto folder = read_path(call, "folder");
  if (!folder) return rejected(folder.error());
  const auto text = filing::load_session(folder.value());
  if (!text) return null_result();
  return result(core::JsonWriter().string(*text));
}

Answer run_save_session(const Call& call) {
  const auto folder = read_path(call, "folder");
  if (!folder) return rejected(folder.error());
  const auto data = read_string(call, "data");
  if (!data) return rejected(data.error());
  const auto saved = filing::save_session(folder.value(), data.value());
  if (!saved) return error(call, saved.error());
  return null_result();
}

Answer run_finalize(const Call& call) {
  const auto folder = read_path(call, "folder");
  if (!folder) return rejected(folder.error());
  const auto rejects = read_photo_list(call, "rejects");
  if (!rejects) return rejected(rejects.error());
  const auto candidates = read_photo_list(call, "candidates");
  if (!candidates) return rejected(candidates.error());
  const auto picks = read_photo_list(call, "picks");
  if (!picks) return rejected(picks.error());
  // Filing while the folder is being scanned would leave the photos not yet reached loose.
  if (call.context.scans.overlaps(folder.value()))
    return error(call, host_text(HostText::scan_running));
  const auto counts = filing::finalize(folder.value(), photo_files_for_finalize(*rejects.value()),
                                       photo_files_for_finalize(*candidates.value()),
                                       photo_files_for_finalize(*picks.value()));
  if (!counts) return error(call, counts.error());
  core::JsonWriter out;
  out.open_object().key("candidates").uint(counts.value().candidates).key("filed_picks");
  write_filed_picks(out, counts.value().filed_picks);
  out.key("not_filed");
  write_reasons(out, counts.value().not_filed, call.context.language);
  out.key("picks").uint(counts.value().picks).key("rejects").uint(counts.value().rejects);
  return result(std::move(out.close_object()));
}

// Export copies photos and their companions only: a main or RAW path that is not a photo file
// by its extension (a document, a key file) ends the call before anything is copied.
std::optional<std::string> first_non_photo(const std::vector<filing::PhotoFiles>& photos) {
  for (const filing::PhotoFiles& photo : photos) {
    if (!photo.path.empty() && !core::is_photo_file(photo.path)) return photo.path;
    if (photo.raw_path && !photo.raw_path->empty() && !core::is_photo_file(*photo.raw_path))
      return *photo.raw_path;
  }
  return std::nullopt;
}

Answer run_export_winners(const Call& call) {
  const auto photos = read_photo_list(call, "photos");
  if (!photos) return rejected(photos.error());
  const auto dest = read_path(call, "dest");
  if (!dest) return rejected(dest.error());
  const auto files = photo_files_for_export(*photos.value());
  if (const auto stranger = first_non_photo(files))
    return error(call, host_text(HostText::not_a_photo, *stranger));
  const auto progress = [&call](std::uint64_t done, std::uint64_t total) {
    call.sink(core::event_name(core::Event::export_progress),
              core::export_progress_payload(done, total));
  };
  const auto copied = filing::export_winners(files, dest.value(), {}, progress);
  if (!copied) return error(call, copied.error());
  return result(core::JsonWriter().uint(copied.value()));
}

Answer run_undo_finalize(const Call& call) {
  const auto folder = read_path(call, "folder");
  if (!folder) return rejected(folder.error());
  const auto undone = filing::undo_finalize(folder.value());
  if (!undone) return error(call, undone.error());
  core::JsonWriter out;
  out.open_object().key("restored").uint(undone.value().restored).key("kept");
  write_reasons(out, undone.value().kept, call.context.language);
  return result(std::move(out.close_object()));
}

Answer run_load_filing_journal(const Call& call) {
  const auto folder = read_path(call, "folder");
  if (!folder) return rejected(folder.error());
  const auto summary = filing::filing_summary(folder.value());
  if (!summary) return null_result();
  return result(core::JsonWriter()
                    .open_object()
                    .key("complete")
                    .boolean(summary->complete)
                    .key("photos")
                    .uint(summary->photos)
                    .close_object());
}

// Read-only and quick (one EXIF block), so it answers inline; answers are kept per photo.
Answer run_photo_info(const Call& call) {
  const auto path = read_path(call, "path");
  if (!path) return rejected(path.error());
  return result(core::JsonWriter().json(call.context.photo_info.json(path.value())));
}

Answer run_detail_crop(const Call& call) {
  const auto path = read_path(call, "path");
  if (!path) return rejected(path.error());
  const auto cx = read_number(call, "cx");
  if (!cx) return rejected(cx.error());
  const auto cy = read_number(call, "cy");
  if (!cy) return rejected(cy.error());
  const auto width = read_pixels(call, "width");
  if (!width) return rejected(width.error());
  const auto height = read_pixels(call, "height");
  if (!height) return rejected(height.error());
  const auto cache = scan::writable_cache_dir();
  if (!cache) return error(call, cache.error());
  const auto crop = call.context.loupe.crop(path.value(), cx.value(), cy.value(), width.value(),
                                            height.value(), cache.value());
  if (!crop) return error(call, crop.error());
  const scan::DetailCrop& c = crop.value();
  return result(std::move(core::JsonWriter()
                              .open_object()
                              .key("path")
                              .string(c.path)
                              .key("x")
                              .uint(c.x)
                              .key("y")
                              .uint(c.y)
                              .key("width")
                              .uint(c.width)
                              .key("height")
                              .uint(c.height)
                              .key("full_width")
                              .uint(c.full_width)
                              .key("full_height")
                              .uint(c.full_height)
                              .close_object()));
}

Answer run_sharpness_map(const Call& call) {
  const auto path = read_path(call, "path");
  if (!path) return rejected(path.error());
  const auto map = call.context.loupe.sharpness(path.value());
  if (!map) return error(call, map.error());
  core::JsonWriter out;
  out.open_object().key("tiles").open_array();
  for (const double tile : map.value().tiles) out.number(tile);
  out.close_array().key("sharpest").uint(map.value().sharpest);
  return result(std::move(out.close_object()));
}

// The faces of one photo; none (and no size) for a photo that cannot be read, so the page's
// background work goes on past it.
scan::PhotoFaces faces_of_photo(const Call& call, const std::filesystem::path& path) {
  const auto cache = scan::writable_cache_dir();
  if (!cache) return {};
  auto faces = call.context.faces.faces(path, cache.value());
  if (!faces) return {};
  return std::move(faces).value();
}

void write_eye(core::JsonWriter& out, const std::optional<double>& ratio) {
  if (ratio) out.number(*ratio);
  else out.null();
}

// One face's members, without the object's braces.
void write_face(core::JsonWriter& out, const scan::Face& face) {
  out.key("box").open_array();
  for (const double value : {face.box.x, face.box.y, face.box.width, face.box.height})
    out.number(value);
  out.close_array().key("eyes").string(scan::eyes_name(face.eyes)).key("left_eye");
  write_eye(out, face.left_eye);
  out.key("right_eye");
  write_eye(out, face.right_eye);
  out.key("sharpness").number(face.sharpness);
}

Answer run_faces(const Call& call) {
  const auto path = read_path(call, "path");
  if (!path) return rejected(path.error());
  const scan::PhotoFaces photo = faces_of_photo(call, path.value());
  core::JsonWriter out;
  out.open_object().key("width").uint(photo.width).key("height").uint(photo.height);
  out.key("faces").open_array();
  for (const scan::Face& face : photo.faces) {
    out.open_object();
    write_face(out, face);
    out.close_object();
  }
  return result(std::move(out.close_array().close_object()));
}

Answer run_group_faces(const Call& call) {
  const auto list = read_array(call, "paths");
  if (!list) return rejected(list.error());
  std::vector<std::string> paths;
  for (const Json& element : *list.value()) {
    if (!element.is_string()) return rejected(mistyped(call, "paths", "an array of strings").text);
    if (holds_nul(element.get_ref<const std::string&>()))
      return rejected(nul_in(call, "paths").text);
    paths.push_back(element.get<std::string>());
  }
  // The frames are searched as many at a time as the face pool has workers; each thread takes the
  // next frame not yet taken, and writes only its own slot.
  std::vector<scan::PhotoFaces> photos(paths.size());
  std::atomic<std::size_t> next{0};
  const auto search = [&] {
    for (std::size_t p = next++; p < paths.size(); p = next++)
      photos[p] = faces_of_photo(call, paths[p]);
  };
  std::vector<std::thread> helpers;
  for (std::size_t h = 1; h < std::min(scan::FACE_WORKERS, paths.size()); ++h) {
    try {
      helpers.emplace_back(search);
    } catch (const std::system_error&) {
      break;  // no thread to be had: this one searches them all
    }
  }
  search();
  for (std::thread& helper : helpers) helper.join();
  const auto judged = scan::judge_group(photos);

  core::JsonWriter out;
  out.open_object().key("photos").open_array();
  for (std::size_t p = 0; p < photos.size(); ++p) {
    out.open_object().key("path").string(paths[p]);
    out.key("width").uint(photos[p].width).key("height").uint(photos[p].height);
    out.key("faces").open_array();
    for (const scan::JudgedFace& face : judged[p]) {
      out.open_object();
      write_face(out, face.face);
      out.key("person").uint(face.person).key("soft").boolean(face.soft).close_object();
    }
    out.close_array().close_object();
  }
  return result(std::move(out.close_array().close_object()));
}

// Starts the face workers and loads their models ahead of the first question about faces; the
// page asks while the user chooses a folder, when the processor is idle.
Answer run_prepare_faces(const Call& call) {
  call.context.faces.prepare_faces();
  return result(std::move(core::JsonWriter().open_object().close_object()));
}

// The bodies, in the order of the command list; how each runs and what it takes is the list's.
struct Body {
  std::string_view name;
  Answer (*run)(const Call&);
};

constexpr std::array<Body, COMMANDS.size()> BODIES{{
    {"scan_folder", run_scan_folder},
    {"pause_scan", run_pause_scan},
    {"cancel_scan", run_cancel_scan},
    {"load_session", run_load_session},
    {"save_session", run_save_session},
    {"finalize", run_finalize},
    {"export_winners", run_export_winners},
    {"undo_finalize", run_undo_finalize},
    {"load_filing_journal", run_load_filing_journal},
    {"photo_info", run_photo_info},
    {"detail_crop", run_detail_crop},
    {"sharpness_map", run_sharpness_map},
    {"faces", run_faces},
    {"group_faces", run_group_faces},
    {"prepare_faces", run_prepare_faces},
}};

constexpr bool bodies_follow_the_list() {
  for (std::size_t i = 0; i < COMMANDS.size(); ++i) {
    if (BODIES[i].name != COMMANDS[i].name) return false;
  }
  return true;
}
static_assert(bodies_follow_the_list(),
              "BODIES must name the commands of host/command_list.hpp, in its order");

}  // namespace

std::optional<Runs> command_runs(std::string_view name) {
  const CommandInfo* command = find_command_info(name);
  if (!command) return std::nullopt;
  return command->runs;
}

Answer run_command(std::string_view name, ParsedArgs parsed, const core::EventSink& sink,
                   CommandContext& context) {
  const Json& args = parsed.value;
  const CommandInfo* command = find_command_info(name);
  if (!command) return rejected("unknown command: " + std::string(name));
  if (!args.is_object()) {
    return rejected("command " + std::string(name) + ": arguments must be a JSON object");
  }
  const Call call{*command, args, sink, context};
  // Nothing below may throw across the command boundary; a body that throws anyway (for
  // example out of memory) becomes an error answer instead of ending the process.
  try {
    for (const Argument& argument : command->arguments) {
      if (auto failure = check_argument(call, argument)) return rejected(failure->text);
    }
    return BODIES[std::size_t(command - COMMANDS.data())].run(call);
  } catch (const std::exception& e) {
    return {AnswerKind::error,
            host_text(HostText::internal_error, std::string(e.what())).in(context.language)};
  }
}

Answer run_command(std::string_view name, std::string_view args_json, const core::EventSink& sink,
                   CommandContext& context) {
  if (!find_command_info(name)) return rejected("unknown command: " + std::string(name));
  if (auto exceeded = core::json_limits_exceeded(args_json)) {
    return rejected("command " + std::string(name) + ": " + *exceeded);
  }
  const Json args = Json::parse(args_json, nullptr, /*allow_exceptions=*/false);
  if (args.is_discarded()) {
    return rejected("command " + std::string(name) + ": arguments must be a JSON object");
  }
  return run_command(name, ParsedArgs{args}, sink, context);
}

Answer run_command(std::string_view name, std::string_view args_json, const core::EventSink& sink) {
  CommandContext context;
  return run_command(name, args_json, sink, context);
}

}  // namespace quenvo::host
