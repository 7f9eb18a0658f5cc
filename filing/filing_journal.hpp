// The filing journal ".quenvo_filing.json": what the last finalize did to a folder, so that it can
// be undone, also after a crash in the middle of it (or of the undo).
//
// finalize writes it before its first move (atomically, fsynced, like the state file): every
// planned move, the rating sidecars it will create with the SHA-256 of their bytes, the
// subfolders it created, and the state file's text as it was. It is written again, marked
// complete, when the run has ended, without the photos that stayed in place.
//
// Progress needs no further writes: every target name was free when planned and nothing is ever
// replaced, so where a file is now tells how far its move got. A file only at its old path has
// not moved (or has been put back); only at its new path, moved; at both, it was copied to
// another file system and the source not yet deleted (the two are then identical); a partial
// copy exists only under a hidden temporary name. Whole photos are resolved the same way: one
// whose files all reached their new names was filed; any other goes back as a unit.
//
// Paths are stored relative to the folder, so the journal still fits a folder that was moved or
// renamed as a whole. A name that is not UTF-8 is stored as {"hex": "..."}.
//
// Read back, the journal is outside input: anyone who can write to the folder can put one there.
// read_journal therefore takes it only when every entry is one that finalize could have written
// (see JournalFound::unsafe); otherwise the whole journal is refused and nothing is done with it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace quenvo::filing {

// The journal's name inside the photo folder; the leading "." hides it from discovery.
inline constexpr std::string_view JOURNAL_FILE_NAME = ".quenvo_filing.json";

struct JournalMove {
  std::string from;  // relative to the folder
  std::string to;
};

struct JournalSidecar {
  std::string path;     // relative to the folder
  std::uint8_t rating;  // the rating written into it
  std::string sha256;   // of the bytes written: only such a file is removed by undo
};

struct JournalPhoto {
  std::vector<JournalMove> moves;         // main, RAW, companions, in the order they move
  std::optional<JournalSidecar> sidecar;  // the rating sidecar finalize writes for it
};

struct FilingJournal {
  bool complete = false;             // the run ended (crashed runs leave false)
  std::optional<std::string> state;  // the state file's text before filing; none: there was none
  std::vector<std::string> created;  // subfolders the run created, relative, in creation order
  std::vector<JournalPhoto> photos;  // in filing order
};

std::string journal_text(const FilingJournal& journal);
// Nothing when the text is not a journal of this form.
std::optional<FilingJournal> parse_journal(std::string_view text);

// Largest journal that is read. finalize writes well under 100 bytes a photo, so this is room for
// hundreds of thousands of photos; anything larger is refused before it is read, so a planted
// file cannot cost seconds and gigabytes.
inline constexpr std::uint64_t MAX_JOURNAL_BYTES = 64ull << 20;

enum class JournalFound {
  none,        // no journal in the folder
  unreadable,  // a file of that name that is not a journal
  too_large,   // more than MAX_JOURNAL_BYTES: not read
  // A journal with an entry finalize never writes: a path with a "." or ".." part, or through a
  // link or anything but a real folder below the photo folder; a new name outside the three
  // subfolders, or the same as the old one; a created folder other than the three; a rating
  // sidecar that is not an ".xmp" name or whose recorded bytes are not the rating text.
  unsafe,
  found,
};

struct JournalRead {
  JournalFound found = JournalFound::none;
  FilingJournal journal;    // for found; for unsafe only to tell whether its run ended
  std::string unsafe_path;  // for unsafe: the first entry that broke a rule, as written
};

JournalRead read_journal(const std::string& folder);
// The error text for a journal that was not found whole (unreadable, too large or unsafe).
core::Text refused_journal_text(const JournalRead& read);
// Replaces the journal atomically and durably; the error is the operating system's text.
core::Status write_journal(const std::string& folder, const FilingJournal& journal);
void remove_journal(const std::string& folder);

}  // namespace quenvo::filing
