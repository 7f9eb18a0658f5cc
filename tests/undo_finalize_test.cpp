// undo_finalize: after finalize, undo puts the tree back byte for byte, except what it reports as
// kept; it never overwrites and deletes only where an identical copy exists.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "filing/filing_journal.hpp"
#include "filing/journal_moves.hpp"
#include "filing/finalize.hpp"
#include "filing/rating_sidecar.hpp"
#include "filing/filing_texts.hpp"
#include "filing/undo_finalize.hpp"
#include "host/commands.hpp"
#include "platform/folder_lock.hpp"
#include "tests/support/file_tree.hpp"
#include "tests/support/filing_fixtures.hpp"
#include "tests/support/scratch_volume.hpp"
#include "tests/support/test_support.hpp"

namespace quenvo::filing {
namespace {

namespace fs = std::filesystem;
using testing::absolute;
using testing::C;
using testing::file_tree;
using testing::FileTree;
using testing::JOURNAL;
using testing::P;
using testing::PhotoSpec;
using testing::R;
using testing::STATE;
using testing::TempDir;

// The folders under `root`, relative, so that a test sees the subfolders undo removes.
std::vector<std::string> folders(const fs::path& root) {
  std::vector<std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // is_directory also says yes to a link that points at a folder, so links are ruled out
    // separately.
    if (entry.is_directory() && !entry.is_symlink())
      out.push_back(entry.path().lexically_relative(root).string());
  }
  // Directory iteration has no defined order; sorting lets two listings be compared with ==.
  std::sort(out.begin(), out.end());
  return out;
}

// A shoot with name clashes, pairs, companions, own sidecars and a file already in a subfolder.
const FileTree SHOOT = {
    {"IMG_0001.JPG", "j1"},
    {"IMG_0001.CR3", "r1"},
    {"IMG_0001.CR3.xmp", "edit 1"},
    {"IMG_0002.JPG", "j2"},
    {"IMG_0002.XMP", "own 2"},
    {"IMG_0003.JPG", "j3"},
    {"IMG_0003.wav", "voice 3"},
    {"a/IMG_0003.JPG", "a j3"},
    {"a/IMG_0003.AAE", "apple 3"},
    {"IMG_0004.JPG", "j4"},
    {P + "IMG_0004.JPG", "filed last year"},
    {STATE, "{\"picks\":[\"IMG_0003.JPG\"]}"},
};

// Rejects come first, then candidates, then picks. Each inner list is one photo, so IMG_0001 is a
// single candidate made of two files. Sidecars, the voice note and the AAE are not passed in:
// finalize has to find them beside the photos.
core::Result<FinalizeCounts> file_the_shoot(const fs::path& folder) {
  return finalize(folder.string(), absolute(folder, {{"IMG_0004.JPG"}}),
                  absolute(folder, {{"IMG_0001.JPG", "IMG_0001.CR3"}, {"IMG_0002.JPG"}}),
                  absolute(folder, {{"IMG_0003.JPG"}, {"a/IMG_0003.JPG"}}));
}

TEST(UndoFinalize, PutsEveryFileBackAndRemovesWhatFinalizeAdded) {
  TempDir folder;
  testing::make_tree(folder.path(), SHOOT);
  // Last year's file means the picks subfolder is in this list already, so undo must leave it
  // standing while removing the rejects and candidates subfolders.
  const auto before_folders = folders(folder.path());
  const auto counts = file_the_shoot(folder.path());
  ASSERT_TRUE(counts.ok()) << counts.error();
  EXPECT_EQ(counts.value().picks, 2u);
  // Filed as expected: the clash with last year's IMG_0004 and the two IMG_0003 take suffixes.
  const FileTree filed = file_tree(folder.path());
  // The suffix goes to the companion as well as to its photo, so the AAE from a/ still matches
  // IMG_0003_1.JPG.
  EXPECT_EQ(filed.at(P + "IMG_0003_1.AAE"), "apple 3");
  // Last year's file of this name lies among the picks, a different subfolder, so the reject keeps
  // its name.
  EXPECT_EQ(filed.at(R + "IMG_0004.JPG"), "j4");
  // The photo's own sidecar is IMG_0001.CR3.xmp, which is not named after the stem, so a rating
  // sidecar is written as well.
  EXPECT_EQ(filed.at(C + "IMG_0001.xmp"), rating_sidecar_text(3));
  // Filing takes the saved decisions out of the folder; their text has to survive in the journal
  // for undo to write it back.
  EXPECT_FALSE(filed.contains(STATE));
  ASSERT_TRUE(filed.contains(JOURNAL));
  // The page saves decisions again after filing; undo brings back the text from before.
  testing::write_file(folder / STATE, "{\"picks\":[]}");

  const auto undone = undo_finalize(folder.path().string());
  ASSERT_TRUE(undone.ok()) << undone.error();
  // Files are counted, not photos: SHOOT has 12 entries, less last year's file, which never moved,
  // and the saved decisions, which are restored from text, leaves 10.
  EXPECT_EQ(undone.value().restored, 10u);
  EXPECT_TRUE(undone.value().kept.empty());
  EXPECT_EQ(file_tree(folder.path()), SHOOT)
      << "every byte back in place, rating sidecars and journal gone";
  EXPECT_EQ(folders(folder.path()), before_folders) << "the subfolders finalize created are gone";
}

TEST(UndoFinalize, AFinalizeThatMovesNothingLeavesTheLastRunUndoable) {
  TempDir folder;
  testing::make_tree(folder.path(), SHOOT);
  ASSERT_TRUE(file_the_shoot(folder.path()).ok());
  // The listed photos are no longer at their old paths, and finalize treats that as nothing to do,
  // not as an error.
  const auto again = file_the_shoot(folder.path());  // the button pressed twice: nothing is left
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again.value().picks + again.value().candidates + again.value().rejects, 0u);
  // The empty second run must not replace the first run's journal, or this undo would have no
  // moves to reverse.
  ASSERT_TRUE(undo_finalize(folder.path().string()).ok());
  EXPECT_EQ(file_tree(folder.path()), SHOOT);
}

TEST(UndoFinalize, KeepsWhatChangedOrWhoseNameIsTakenAndSaysWhy) {
  TempDir folder;
  testing::make_tree(folder.path(), SHOOT);
  ASSERT_TRUE(file_the_shoot(folder.path()).ok());
  // After filing: an editor changes a rating sidecar, a new photo takes an old name, and the
  // user copies one filed file back by hand (an identical copy: that one counts as restored).
  testing::write_file(folder / (P + "IMG_0003.xmp"), "rated 4 in another program");
  testing::write_file(folder / "IMG_0002.JPG", "a newer photo");
  fs::copy_file(folder / (C + "IMG_0001.CR3"), folder / "IMG_0001.CR3");

  const auto undone = undo_finalize(folder.path().string());
  ASSERT_TRUE(undone.ok()) << undone.error();
  // Of the ten moved files only IMG_0002.JPG stays behind. The hand-made copy of IMG_0001.CR3
  // counts as restored, and the edited IMG_0003.xmp was never among the ten, since finalize wrote
  // it.
  EXPECT_EQ(undone.value().restored, 9u);
  const std::vector<std::pair<std::string, core::Text>> kept = {
      {C + "IMG_0002.JPG", filing::filing_text(filing::FilingText::name_taken)},
      {P + "IMG_0003.xmp", filing::filing_text(filing::FilingText::sidecar_changed)},
  };
  ASSERT_EQ(undone.value().kept.size(), kept.size());
  // Compared by position, so the order of the report is checked too: the candidate comes before
  // the pick.
  for (std::size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(undone.value().kept[i].path, (folder / kept[i].first).string());
    EXPECT_EQ(undone.value().kept[i].reason, kept[i].second);
  }
  // Starting from SHOOT also demands that IMG_0002.XMP goes back although its photo could not, so
  // files are judged one by one. The journal is absent here, so it goes even when something is
  // kept.
  FileTree expected = SHOOT;
  expected["IMG_0002.JPG"] = "a newer photo";
  expected[C + "IMG_0002.JPG"] = "j2";
  expected[P + "IMG_0003.xmp"] = "rated 4 in another program";
  EXPECT_EQ(file_tree(folder.path()), expected);
}

TEST(UndoFinalize, BringsFilesBackAcrossFileSystems) {
  // Declared before the volumes and therefore destroyed after them: they must be unmounted first,
  // because a folder in use as a mount point cannot be removed.
  TempDir folder;
  // Each subfolder the mount point of a volume of its own: a real folder on another file system.
  std::vector<std::unique_ptr<testing::ScratchVolume>> volumes;
  for (const std::string& sub : {R, C, P}) {
    // The subfolder constants end in a slash, which is cut off here to name the folder itself.
    // Each volume holds 1 MiB.
    volumes.push_back(std::make_unique<testing::ScratchVolume>(
        folder / sub.substr(0, sub.size() - 1), 1024 * 1024));
    if (!volumes.back()->mounted()) GTEST_SKIP() << volumes.back()->why_not();
  }
  FileTree shoot = SHOOT;
  // The volumes then hold nothing but what finalize puts there. The count below stays at 10, as
  // this file was never one of those moved.
  shoot.erase(P + "IMG_0004.JPG");
  testing::make_tree(folder.path(), shoot);
  // A rename cannot cross file systems, so every move, here and in the undo, has to copy the bytes
  // and then delete the source.
  ASSERT_TRUE(file_the_shoot(folder.path()).ok());
  EXPECT_EQ(testing::read_file(folder / P / "IMG_0003_1.JPG"), "a j3");

  const auto undone = undo_finalize(folder.path().string());
  ASSERT_TRUE(undone.ok()) << undone.error();
  EXPECT_EQ(undone.value().restored, 10u);
  EXPECT_EQ(file_tree(folder.path()), shoot) << "the copies on the other file systems are gone";
}

TEST(UndoFinalize, RecreatesAPhotoFolderRemovedSinceAndKeepsNamesThatAreNotUtf8) {
  TempDir folder;
  // The byte FF never occurs in UTF-8, so these names cannot be written into JSON text as they
  // are.
  const FileTree shoot = {{"day 2/IMG\xff.JPG", "j"}, {"day 2/IMG\xff.JPG.xmp", "x"}};
  testing::make_tree(folder.path(), shoot);
  ASSERT_TRUE(
      finalize(folder.path().string(), {}, {}, absolute(folder.path(), {{"day 2/IMG\xff.JPG"}}))
          .ok());
  // The filed name carries U+FFFD (EF BF BD) in place of the byte FF. The old name cannot be
  // worked out from it, so the journal has to record the original bytes.
  EXPECT_TRUE(file_tree(folder.path()).contains(P + "IMG\xEF\xBF\xBD.JPG.xmp"));
  // fs::remove throws on a folder that still has entries, so this line also proves that filing
  // took both files out.
  fs::remove(folder / "day 2");  // emptied by filing, removed by the user
  const auto undone = undo_finalize(folder.path().string());
  ASSERT_TRUE(undone.ok()) << undone.error();
  EXPECT_EQ(file_tree(folder.path()), shoot) << "the exact bytes of the old names";
}

TEST(UndoFinalize, RefusesWithoutAReadableJournalOrWhileTheFolderIsBusy) {
  TempDir folder;
  testing::make_tree(folder.path(), {{"IMG.JPG", "j"}});
  const auto none = undo_finalize(folder.path().string());
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), filing_text(FilingText::no_journal));
  // A folder that does not exist gets the same answer as one that was never filed.
  EXPECT_EQ(undo_finalize((folder / "missing").string()).error(),
            filing_text(FilingText::no_journal));

  ASSERT_TRUE(
      finalize(folder.path().string(), {}, {}, absolute(folder.path(), {{"IMG.JPG"}})).ok());
  const FileTree filed = file_tree(folder.path());
  {
    // Held only to the end of this block; otherwise the cases below would be refused as busy
    // before their journal was looked at.
    platform::FolderLock held;
    // A false result means the lock was obtained. Undo is then refused even though the holder is
    // in the same process.
    ASSERT_FALSE(held.try_lock(folder.path()));
    const auto busy = undo_finalize(folder.path().string());
    ASSERT_FALSE(busy.ok());
    EXPECT_EQ(busy.error(), filing_text(FilingText::folder_busy));
    EXPECT_EQ(file_tree(folder.path()), filed);
  }
  // An empty file, JSON cut off after its first character, and well-formed JSON that names the
  // format and version but lists no photos.
  for (const char* broken : {"", "{", "{\"journal\":\"quenvo-filing\",\"version\":1}"}) {
    SCOPED_TRACE(broken);
    testing::write_file(folder / JOURNAL, broken);
    const auto unreadable = undo_finalize(folder.path().string());
    ASSERT_FALSE(unreadable.ok());
    EXPECT_EQ(unreadable.error(), filing_text(FilingText::unreadable_journal));
    FileTree expected = filed;
    // The broken journal itself must stay as it was, too.
    expected[JOURNAL] = broken;
    EXPECT_EQ(file_tree(folder.path()), expected) << "nothing touched";
  }
}

TEST(UndoFinalize, WithoutAJournalClearsTheHalfWrittenJournalOfAKilledRun) {
  TempDir folder;
  // A child that exits at once supplies a process id that no longer runs. Waiting for it matters:
  // until it is reaped, the ended child still occupies its id.
  const pid_t ended = ::fork();
  // _exit leaves without running the exit handlers or flushing the output buffers inherited from
  // the test program.
  if (ended == 0) ::_exit(0);
  ::waitpid(ended, nullptr, 0);
  const std::string stale = ".quenvo-" + std::to_string(ended) + "-0123456789abcdef.tmp";
  testing::make_tree(folder.path(), {{"IMG.JPG", "j"}, {stale, "{\"journal\":\"quenvo-fi"}});
  const auto none = undo_finalize(folder.path().string());
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), filing_text(FilingText::no_journal));
  // The leftover is removed even though the call itself reports an error.
  EXPECT_EQ(file_tree(folder.path()), (FileTree{{"IMG.JPG", "j"}}));
}

TEST(UndoFinalize, JournalRoundTripsEveryField) {
  filing::FilingJournal journal;
  journal.complete = true;
  // The bytes FF here and FE in the path below are not valid UTF-8, so the journal text must
  // encode them in a way that parsing reverses exactly.
  journal.state = std::string("{\"picks\":[\"\xff\"]}");
  journal.created = {"2_备选"};
  journal.photos.push_back({{{"a/IMG\xfe.JPG", "2_备选/IMG\xEF\xBF\xBD.JPG"}, {"b", "2_备选/b"}},
                            filing::JournalSidecar{"2_备选/IMG.xmp", 3, "abc"}});
  // The smallest entry, with no moves and no rating sidecar: it must come back as an entry of its
  // own and not be dropped.
  journal.photos.push_back({{}, std::nullopt});
  const auto back = filing::parse_journal(filing::journal_text(journal));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->complete, true);
  EXPECT_EQ(back->state, journal.state);
  EXPECT_EQ(back->created, journal.created);
  // Has to stop the test on failure, since the lines below index into the list.
  ASSERT_EQ(back->photos.size(), 2u);
  EXPECT_EQ(back->photos[0].moves[0].from, "a/IMG\xfe.JPG");
  EXPECT_EQ(back->photos[0].moves[1].to, "2_备选/b");
  EXPECT_EQ(back->photos[0].sidecar->rating, 3);
  EXPECT_EQ(back->photos[0].sidecar->sha256, "abc");
  EXPECT_FALSE(back->photos[1].sidecar);
}

TEST(UndoFinalize, CommandsAnswerWhatCameBackAndWhetherAFolderWasFiled) {
  TempDir folder;
  testing::make_tree(folder.path(), {{"IMG_1.JPG", "j"}, {"IMG_1.XMP", "x"}});
  const std::string f = folder.path().string();
  const core::EventSink sink = [](std::string_view, std::string) {};
  const std::string args = "{\"folder\":\"" + f + "\"}";
  // A folder that was never filed is a plain null here, whereas undoing it is an error.
  EXPECT_EQ(host::run_command("load_filing_journal", args, sink).text, "null");
  const host::Answer none = host::run_command("undo_finalize", args, sink);
  EXPECT_EQ(none.kind, host::AnswerKind::error);
  // The command's message arrives as the Chinese wording of the text.
  EXPECT_EQ(none.text, testing::chinese(filing_text(FilingText::no_journal)));

  ASSERT_EQ(host::run_command("finalize",
                              "{\"folder\":\"" + f +
                                  "\",\"rejects\":[],\"candidates\":[],\"picks\":[{\"path\":\"" +
                                  f + "/IMG_1.JPG\"}]}",
                              sink)
                .kind,
            host::AnswerKind::result);
  // One photo, although two files moved: the JPEG and its sidecar share an entry.
  EXPECT_EQ(host::run_command("load_filing_journal", args, sink).text,
            "{\"complete\":true,\"photos\":1}");
  // Takes the old name of the sidecar, so undo can restore only the JPEG: one restored, one kept.
  testing::write_file(folder / "IMG_1.XMP", "newer");
  const host::Answer undone = host::run_command("undo_finalize", args, sink);
  EXPECT_EQ(undone.kind, host::AnswerKind::result);
  EXPECT_EQ(undone.text,
            "{\"restored\":1,\"kept\":[{\"path\":\"" + f + "/" + P + "IMG_1.XMP\",\"reason\":\"" +
                testing::chinese(filing::filing_text(filing::FilingText::name_taken)) + "\"}]}");
  // The journal is gone although a file was kept, so the folder no longer counts as filed.
  EXPECT_EQ(host::run_command("load_filing_journal", args, sink).text, "null");
  EXPECT_EQ(host::command_runs("undo_finalize"), host::Runs::task);
  EXPECT_EQ(host::command_runs("load_filing_journal"), host::Runs::task);
}

}  // namespace
}  // namespace quenvo::filing
