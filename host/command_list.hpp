// The commands of the command table, in one list: each one's name, how it runs, its arguments with
// their types and whether they may be left out, its answer and the errors it may answer, in words.
//
// Everything that states the command contract follows this list: the table in host/commands.cpp
// checks every call's arguments against it before the command's body runs (and a body that reads
// an argument the list does not give it fails loudly), `quenvo-cli --help` prints it, and
// `quenvo-cli --commands-json` writes it for the page's test that compares it with the page's own
// map of commands (ui/src/commands.ts), so the two sides cannot name different commands or
// arguments.
//
// To add a command: write its entry here (arguments in the order its body reads them, so the first
// bad one is the one named), its body and its line in the table of host/commands.cpp (same order:
// the build checks it), and its entry in ui/src/commands.ts (the page's tests check it). To add an
// argument: add it here and in ui/src/commands.ts, then read it in the body.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace quenvo::host {

enum class Runs {
  inline_call,  // answered on the calling thread at once; never waits for a task
  task,         // runs off the calling thread and answers when done
};

constexpr std::string_view runs_name(Runs runs) {
  return runs == Runs::task ? "task" : "inline";
}

// The JSON value an argument takes. Names as on the wire of the contract (--commands-json and
// ui/src/commands.ts): text, path, boolean, number, pixels, integer, photos, paths.
enum class ArgType {
  text,     // a string
  path,     // a string naming a file or folder; one holding a NUL character is refused
  boolean,  // true or false
  number,   // any JSON number
  pixels,   // a whole number of at least 1 (600 or 600.0)
  integer,  // a whole number (3 or 3.0)
  photos,   // an array of {"path", "raw_path"} objects; elements the command cannot use are
            // skipped, and a path member holding a NUL character refuses the call
  paths,    // an array of strings, each naming a file; one holding a NUL character is refused
};

constexpr std::string_view arg_type_name(ArgType type) {
  switch (type) {
    case ArgType::text:
      return "text";
    case ArgType::path:
      return "path";
    case ArgType::boolean:
      return "boolean";
    case ArgType::number:
      return "number";
    case ArgType::pixels:
      return "pixels";
    case ArgType::integer:
      return "integer";
    case ArgType::photos:
      return "photos";
    case ArgType::paths:
      return "paths";
  }
  return {};
}

// How a rejection says what the argument must be: "argument `x` must be ...".
constexpr std::string_view arg_type_words(ArgType type) {
  switch (type) {
    case ArgType::text:
    case ArgType::path:
      return "a string";
    case ArgType::boolean:
      return "a boolean";
    case ArgType::number:
      return "a number";
    case ArgType::pixels:
      return "a whole number of at least 1";
    case ArgType::integer:
      return "a whole number";
    case ArgType::photos:
      return "an array";
    case ArgType::paths:
      return "an array of strings";
  }
  return {};
}

// What a value of the type is, for the help text.
constexpr std::string_view arg_type_about(ArgType type) {
  switch (type) {
    case ArgType::text:
      return "a string";
    case ArgType::path:
      return "a string naming a file or folder, without NUL characters";
    case ArgType::boolean:
      return "true or false";
    case ArgType::number:
      return "a number";
    case ArgType::pixels:
      return "a whole number of pixels, at least 1";
    case ArgType::integer:
      return "a whole number";
    case ArgType::photos:
      return "an array of {\"path\": MAIN, \"raw_path\": RAW-or-null} objects";
    case ArgType::paths:
      return "an array of strings naming files";
  }
  return {};
}

struct Argument {
  std::string_view key;
  ArgType type;
  bool optional;  // may be left out; when given, it must have its type all the same
  std::string_view about;
};

struct CommandInfo {
  std::string_view name;
  Runs runs;
  std::string_view about;  // one line
  std::span<const Argument> arguments;
  std::string_view answer;                   // the result's JSON shape, in words
  std::span<const std::string_view> errors;  // the error answers it may give, in words
};

namespace command_list {

constexpr bool REQUIRED = false;
constexpr bool OPTIONAL = true;

// The number a caller gives a scan, named by pause_scan and cancel_scan.
constexpr std::string_view SCAN_NUMBER =
    "the caller's number for the scan; pause_scan and cancel_scan name a scan by it";
constexpr std::string_view PHOTO_FOLDER = "the photo folder";

inline constexpr Argument SCAN_FOLDER_ARGS[] = {
    {"folder", ArgType::path, REQUIRED, "the folder to scan"},
    {"scan", ArgType::integer, OPTIONAL, SCAN_NUMBER},
};
inline constexpr std::string_view SCAN_FOLDER_ERRORS[] = {
    "the folder holds no photo (sends no event)",
    "the preview cache folder cannot be written: names the folder and the system's reason",
    "the photo reader cannot be started, so no photo can be read",
};

inline constexpr Argument PAUSE_SCAN_ARGS[] = {
    {"paused", ArgType::boolean, REQUIRED,
     "true holds the scan before its next photo, false lets it go on"},
    {"scan", ArgType::integer, OPTIONAL,
     "the scan to pause (its scan_folder number); every running scan when left out"},
};

inline constexpr Argument CANCEL_SCAN_ARGS[] = {
    {"scan", ArgType::integer, OPTIONAL,
     "the scan to stop (its scan_folder number); every running scan when left out"},
};

inline constexpr Argument LOAD_SESSION_ARGS[] = {
    {"folder", ArgType::path, REQUIRED, PHOTO_FOLDER},
};

inline constexpr Argument SAVE_SESSION_ARGS[] = {
    {"folder", ArgType::path, REQUIRED, PHOTO_FOLDER},
    {"data", ArgType::text, REQUIRED, "the state file's whole text"},
};
inline constexpr std::string_view SAVE_SESSION_ERRORS[] = {
    "the state file cannot be written: the system's reason",
};

inline constexpr Argument FINALIZE_ARGS[] = {
    {"folder", ArgType::path, REQUIRED, PHOTO_FOLDER},
    {"rejects", ArgType::photos, REQUIRED, "the photos to file as rejected"},
    {"candidates", ArgType::photos, REQUIRED, "the photos to file as candidates"},
    {"picks", ArgType::photos, REQUIRED, "the photos to file as picks"},
};
inline constexpr std::string_view FINALIZE_ERRORS[] = {
    "a scan of the folder, of one inside it or of one holding it still runs",
    "the folder is being filed or its filing undone by another call",
    "a photo lies outside the folder: names it",
    "a name the filing needs for its subfolders is taken by a file: names it",
    "the journal of an earlier filing is unreadable, too large or unsafe",
    "the file system refuses a step: its error text (what was moved stays in the journal)",
};

inline constexpr Argument EXPORT_WINNERS_ARGS[] = {
    {"photos", ArgType::photos, REQUIRED, "the photos to copy, with their RAW files and sidecars"},
    {"dest", ArgType::path, REQUIRED, "the destination folder, created with any missing parent"},
};
inline constexpr std::string_view EXPORT_WINNERS_ERRORS[] = {
    "a path is not a photo file by its extension: names it (nothing is copied)",
    "the destination or a file cannot be copied: the file system's error text (the photos "
    "before it stay copied)",
};

inline constexpr Argument UNDO_FINALIZE_ARGS[] = {
    {"folder", ArgType::path, REQUIRED, PHOTO_FOLDER},
};
inline constexpr std::string_view UNDO_FINALIZE_ERRORS[] = {
    "the folder holds no filing to undo",
    "the folder is being filed or its filing undone by another call",
    "the filing journal is unreadable, too large or unsafe (nothing of it is done)",
    "the file system refuses a step: its error text",
};

inline constexpr Argument LOAD_FILING_JOURNAL_ARGS[] = {
    {"folder", ArgType::path, REQUIRED, PHOTO_FOLDER},
};

inline constexpr Argument PHOTO_ARGS[] = {
    {"path", ArgType::path, REQUIRED, "the photo file"},
};

inline constexpr Argument DETAIL_CROP_ARGS[] = {
    {"path", ArgType::path, REQUIRED, "the photo file"},
    {"cx", ArgType::number, REQUIRED, "the region's centre across the upright photo, 0 to 1"},
    {"cy", ArgType::number, REQUIRED, "the region's centre down the upright photo, 0 to 1"},
    {"width", ArgType::pixels, REQUIRED, "the region's width in the photo's own pixels"},
    {"height", ArgType::pixels, REQUIRED, "the region's height in the photo's own pixels"},
};
inline constexpr std::string_view DETAIL_CROP_ERRORS[] = {
    "the preview cache folder cannot be written: names the folder and the system's reason",
    "the photo cannot be decoded: the photo reader's reason",
};
inline constexpr std::string_view SHARPNESS_MAP_ERRORS[] = {
    "the photo cannot be decoded: the photo reader's reason",
};

inline constexpr Argument GROUP_FACES_ARGS[] = {
    {"paths", ArgType::paths, REQUIRED, "the photo files of one group"},
};

inline constexpr std::array<CommandInfo, 15> COMMANDS{{
    {"scan_folder", Runs::task,
     "scans a folder: finds, reads and groups its photos, sending scan-start, scan-progress and "
     "scan-groups; once another scan has begun, this one's events are dropped",
     SCAN_FOLDER_ARGS,
     "the ScanResult {groups, rejected, total, kept, unreadable}; a stopped scan answers the "
     "photos done so far",
     SCAN_FOLDER_ERRORS},
    {"pause_scan",
     Runs::inline_call,
     "holds or resumes a scan before its next photo",
     PAUSE_SCAN_ARGS,
     "null, also when no scan has the number (it may just have ended)",
     {}},
    {"cancel_scan",
     Runs::inline_call,
     "stops a scan before its next photo; it answers the photos done so far",
     CANCEL_SCAN_ARGS,
     "null, also when no scan has the number (it may just have ended)",
     {}},
    {"load_session",
     Runs::inline_call,
     "reads the folder's state file (the decisions kept)",
     LOAD_SESSION_ARGS,
     "the file's text as a JSON string, or null when there is none",
     {}},
    {"save_session", Runs::inline_call, "writes the folder's state file", SAVE_SESSION_ARGS, "null",
     SAVE_SESSION_ERRORS},
    {"finalize", Runs::task,
     "files the folder's photos into its subfolders and writes the picks' rating sidecars",
     FINALIZE_ARGS,
     "{candidates, filed_picks: [{path, raw_path}], not_filed: [{path, reason}], picks, "
     "rejects}",
     FINALIZE_ERRORS},
    {"export_winners", Runs::task,
     "copies photos with their RAW files and sidecars to another folder, sending "
     "export-progress",
     EXPORT_WINNERS_ARGS, "the number of photos whose main file was copied", EXPORT_WINNERS_ERRORS},
    {"undo_finalize", Runs::task, "puts back what the folder's last filing moved and wrote",
     UNDO_FINALIZE_ARGS, "{restored, kept: [{path, reason}]}", UNDO_FINALIZE_ERRORS},
    {"load_filing_journal",
     Runs::task,
     "tells whether the folder's last filing can be undone",
     LOAD_FILING_JOURNAL_ARGS,
     "{complete, photos}, or null when the folder holds no journal",
     {}},
    {"photo_info",
     Runs::inline_call,
     "the shooting information of a photo",
     PHOTO_ARGS,
     "{exposure, aperture, iso, focal_length, lens, camera, taken, width, height, file_size}, "
     "each null where the photo does not say",
     {}},
    {"detail_crop", Runs::task,
     "a region of a photo at full resolution, written to the preview cache", DETAIL_CROP_ARGS,
     "{path, x, y, width, height, full_width, full_height}: the region's file and where it lies",
     DETAIL_CROP_ERRORS},
    {"sharpness_map", Runs::task, "the sharpness of a photo's tiles, 8 by 8", PHOTO_ARGS,
     "{tiles: [64 numbers], sharpest}", SHARPNESS_MAP_ERRORS},
    {"faces",
     Runs::task,
     "the faces of one photo",
     PHOTO_ARGS,
     "{width, height, faces: [{box, eyes, left_eye, right_eye, sharpness}]}; none for a photo "
     "that cannot be read",
     {}},
    {"group_faces",
     Runs::task,
     "the faces of a group's photos, with who is who across them",
     GROUP_FACES_ARGS,
     "{photos: [{path, width, height, faces: [{box, eyes, left_eye, right_eye, sharpness, "
     "person, soft}]}]}",
     {}},
    {"prepare_faces",
     Runs::task,
     "starts the face workers and loads their models ahead of use",
     {},
     "{}",
     {}},
}};

}  // namespace command_list

using command_list::COMMANDS;

// The command's entry, or nothing for an unknown name.
constexpr const CommandInfo* find_command_info(std::string_view name) {
  for (const CommandInfo& info : COMMANDS) {
    if (info.name == name) return &info;
  }
  return nullptr;
}

}  // namespace quenvo::host
