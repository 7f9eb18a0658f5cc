// The filing journal is outside input: anyone who can write to a shared folder can put one there.
// Whatever it says, undo and finalize's settling of an unfinished run keep every byte of every
// file and change nothing outside the folder; a journal that breaks a rule is refused whole.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "filing/filing_journal.hpp"
#include "filing/finalize.hpp"
#include "filing/rating_sidecar.hpp"
#include "filing/filing_texts.hpp"
#include "filing/undo_finalize.hpp"
#include "platform/sha256.hpp"
#include "tests/support/test_support.hpp"

namespace quenvo::filing {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

const std::string P = "3_精选";

// Every entry under `root` as {relative path: what it is}: a file's bytes, a link's target or
// "folder". Two equal snapshots mean nothing was lost, moved, replaced, created or relinked.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string name = it->path().lexically_relative(root).string();
    if (it->is_symlink()) {
      out[name] = "link to " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      out[name] = "folder";
    } else {
      out[name] = "file " + testing::read_file(it->path());
    }
  }
  return out;
}

std::map<std::string, std::string> snapshot_without_journal(const fs::path& root) {
  auto out = snapshot(root);
  out.erase("shoot/" + std::string(JOURNAL_FILE_NAME));
  return out;
}

// A temporary file of a process that has ended: what the clean-ups of filing remove.
std::string stale_temporary_name() {
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ::waitpid(ended, nullptr, 0);
  return ".quenvo-" + std::to_string(ended) + "-0123456789abcdef.tmp";
}

std::string journal(bool complete, const std::string& created, const std::string& photos) {
  return R"({"journal":"quenvo-filing","version":1,"complete":)" +
         std::string(complete ? "true" : "false") + R"(,"state":null,"created":[)" + created +
         R"(],"photos":[)" + photos + "]}";
}

std::string move(const std::string& from, const std::string& to) {
  return R"({"from":")" + from + R"(","to":")" + to + R"("})";
}

std::string photo(const std::string& moves, const std::string& sidecar = "") {
  return R"({"moves":[)" + moves + "]" + (sidecar.empty() ? "" : R"(,"sidecar":)" + sidecar) + "}";
}

std::string sidecar(const std::string& path, int rating, const std::string& sha256) {
  return R"({"path":")" + path + R"(","rating":)" + std::to_string(rating) + R"(,"sha256":")" +
         sha256 + R"("})";
}

const std::string RATING_5_SHA = platform::sha256_hex(rating_sidecar_text(5));

struct Case {
  const char* name;
  std::string created;  // the journal's created list, JSON
  std::string photos;   // the journal's photos, JSON
  // Builds the hostile part of the folder: links, hard links, planted files.
  std::function<void(const fs::path& shoot)> setup;
  // The error text both runs answer; nothing when the journal is taken (and must harm nothing).
  std::optional<core::Text> refused;
};

core::Text unsafe(const std::string& entry) {
  return filing_text(FilingText::journal_unsafe, entry);
}

TEST(JournalSafety, NoJournalCanLoseAByteOrReachOutsideTheFolder) {
  const auto none = [](const fs::path&) {};
  const auto pick_exists = [](const fs::path& shoot) {
    testing::write_file(shoot / P / "a.jpg", "the filed copy");
  };
  const std::vector<Case> cases = {
      {"a move onto itself", "", photo(move("a.jpg", "a.jpg")), none, unsafe("a.jpg")},
      {"a move onto itself in a subfolder", "", photo(move(P + "/a.jpg", P + "/a.jpg")),
       pick_exists, unsafe(P + "/a.jpg")},
      {"a dot part", "", photo(move("./a.jpg", "a.jpg")), none, unsafe("./a.jpg")},
      {"a dot part in the new name", "", photo(move(P + "/a.jpg", P + "/./a.jpg")), pick_exists,
       unsafe(P + "/./a.jpg")},
      {"a dot-dot part", "", photo(move("../out/outside.jpg", P + "/outside.jpg")), none,
       unsafe("../out/outside.jpg")},
      {"an absolute path", "", photo(move("/etc/hostname", P + "/hostname")), none,
       unsafe("/etc/hostname")},
      {"a new name outside the subfolders", "", photo(move("a.jpg", "b.jpg")), none,
       unsafe("b.jpg")},
      {"from a link to elsewhere", "", photo(move("lnk/new/p.jpg", "a.jpg")), none,
       unsafe("lnk/new/p.jpg")},
      {"to through a link to elsewhere", "", photo(move("b.jpg", "lnk/outside.jpg")), none,
       unsafe("lnk/outside.jpg")},
      {"to through a subfolder that is a link", "", photo(move("b.jpg", P + "/outside.jpg")),
       [](const fs::path& shoot) { fs::create_directory_symlink("../out", shoot / P); },
       unsafe(P + "/outside.jpg")},
      {"a sidecar through a link", "",
       photo(move("b.jpg", P + "/b.jpg"), sidecar("lnk/victim.txt", 5, RATING_5_SHA)), none,
       unsafe("lnk/victim.txt")},
      {"a rating sidecar in a subfolder that is a link", "",
       photo("", sidecar(P + "/planted.xmp", 5, RATING_5_SHA)),
       [](const fs::path& shoot) {
         fs::create_directory_symlink("../out", shoot / P);
         testing::write_file(shoot / "../out/planted.xmp", rating_sidecar_text(5));
       },
       unsafe(P + "/planted.xmp")},
      {"a sidecar that is a photo", "",
       photo(move("b.jpg", P + "/b.jpg"),
             sidecar(P + "/a.jpg", 5, platform::sha256_hex("the filed copy"))),
       pick_exists, unsafe(P + "/a.jpg")},
      {"a sidecar whose bytes are not the rating text", "",
       photo(move("b.jpg", P + "/b.jpg"),
             sidecar(P + "/own.xmp", 5, platform::sha256_hex("the user's own edits"))),
       [](const fs::path& shoot) {
         testing::write_file(shoot / P / "own.xmp", "the user's own edits");
       },
       unsafe(P + "/own.xmp")},
      {"a sidecar with the text of another rating", "",
       photo(move("b.jpg", P + "/b.jpg"), sidecar(P + "/b.xmp", 3, RATING_5_SHA)),
       [](const fs::path& shoot) {
         testing::write_file(shoot / P / "b.xmp", rating_sidecar_text(5));
       },
       unsafe(P + "/b.xmp")},
      {"a created folder through a link", R"("lnk/emptydir")", "", none, unsafe("lnk/emptydir")},
      {"a created folder that is a link", R"("3_精选")", "",
       [](const fs::path& shoot) { fs::create_directory_symlink("../out/emptydir", shoot / P); },
       unsafe(P)},
      {"a created folder that is not a subfolder", R"("a-folder")", "",
       [](const fs::path& shoot) { fs::create_directory(shoot / "a-folder"); }, unsafe("a-folder")},
      // Taken journals: the entries are plausible, but the two names are one file.
      {"from a link to to", "", photo(move("c.jpg", P + "/a.jpg")),
       [](const fs::path& shoot) {
         testing::write_file(shoot / P / "a.jpg", "the only copy");
         fs::create_symlink(P + "/a.jpg", shoot / "c.jpg");
       },
       std::nullopt},
      {"two hard links of one file", "", photo(move("a.jpg", P + "/a.jpg")),
       [](const fs::path& shoot) {
         fs::create_directory(shoot / P);
         fs::create_hard_link(shoot / "a.jpg", shoot / P / "a.jpg");
       },
       std::nullopt},
  };
  for (const auto& c : cases) {
    for (const bool complete : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (complete ? ", through undo" : ", through finalize"));
      TempDir root;
      const fs::path shoot = root / "shoot";
      testing::write_file(shoot / "a.jpg", "the only copy");
      testing::write_file(shoot / "b.jpg", "another photo");
      testing::write_file(root / "out/outside.jpg", "not the user's shoot");
      testing::write_file(root / "out/victim.txt", "not a photo at all");
      testing::write_file(root / "out" / stale_temporary_name(), "someone else's");
      fs::create_directories(root / "out/emptydir");
      fs::create_directory_symlink("../out", shoot / "lnk");
      c.setup(shoot);
      testing::write_file(shoot / JOURNAL_FILE_NAME, journal(complete, c.created, c.photos));

      auto before = snapshot(root.path());
      const std::string folder = shoot.string();
      const auto answer = [&]() -> std::optional<core::Text> {
        if (complete) {
          auto undone = undo_finalize(folder);
          return undone ? std::nullopt : std::optional(undone.error());
        }
        auto filed = finalize(folder, {}, {}, {});
        return filed ? std::nullopt : std::optional(filed.error());
      }();
      EXPECT_EQ(answer, c.refused);
      auto after = snapshot(root.path());
      if (!c.refused) {
        // A taken journal is used up (undo) or replaced (finalize), and finalize creates the
        // subfolders that are missing: empty folders, nothing else.
        before.erase("shoot/" + std::string(JOURNAL_FILE_NAME));
        after.erase("shoot/" + std::string(JOURNAL_FILE_NAME));
        for (const auto name : core::FILING_SUBFOLDERS) {
          const std::string sub = "shoot/" + std::string(name);
          const auto made = after.find(sub);
          if (!before.contains(sub) && made != after.end() && made->second == "folder")
            after.erase(made);
        }
      }
      EXPECT_EQ(after, before) << "every file keeps every byte, nothing outside changes";
    }
  }
}

TEST(JournalSafety, AnOversizedJournalIsRefusedUnread) {
  TempDir root;
  const fs::path shoot = root / "shoot";
  testing::write_file(shoot / "a.jpg", "the only copy");
  // Only the size is looked at: a sparse file of zeros past the limit is refused as too large,
  // not as unreadable. Whether its run ended is unknown, so finalize does not replace it either.
  testing::write_file(shoot / JOURNAL_FILE_NAME, "");
  fs::resize_file(shoot / JOURNAL_FILE_NAME, MAX_JOURNAL_BYTES + 1);
  const auto before = snapshot_without_journal(root.path());
  const auto undone = undo_finalize(shoot.string());
  ASSERT_FALSE(undone.ok());
  EXPECT_EQ(undone.error(), filing_text(FilingText::journal_too_large));
  const auto filed = finalize(shoot.string(), {}, {}, {});
  ASSERT_FALSE(filed.ok());
  EXPECT_EQ(filed.error(), filing_text(FilingText::journal_too_large));
  EXPECT_EQ(snapshot_without_journal(root.path()), before);
  EXPECT_EQ(fs::file_size(shoot / JOURNAL_FILE_NAME), MAX_JOURNAL_BYTES + 1);
}

}  // namespace
}  // namespace quenvo::filing
