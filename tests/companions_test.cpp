// Companions travel with their photo: every kind of sidecar, in either letter case, of the main
// or the RAW file, through finalize and export. Each case checks the whole tree afterwards and
// that every input file is there exactly once with its SHA-256 unchanged.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/file_names.hpp"
#include "core/photo_extensions.hpp"
#include "filing/companions.hpp"
#include "filing/export.hpp"
#include "filing/finalize.hpp"
#include "filing/rating_sidecar.hpp"
#include "platform/sha256.hpp"
#include "tests/support/file_tree.hpp"
#include "tests/support/filing_fixtures.hpp"
#include "tests/support/test_support.hpp"

namespace quenvo::filing {
namespace {

namespace fs = std::filesystem;
using testing::absolute;
using testing::C;
using testing::file_tree;
using testing::filed_tree;
using testing::FileTree;
using testing::P;
using testing::PhotoSpec;
using testing::R;
using testing::TempDir;

const std::string W = "winners/";

// Each file's bytes, by name: unique per file, so a census by hash tells every file apart.
FileTree with_own_bytes(const std::vector<std::string>& names) {
  FileTree tree;
  for (const auto& name : names) tree[name] = "bytes of " + name;
  return tree;
}

// Every file of `before` is in `after` exactly once, with the same SHA-256.
void expect_each_file_once(const FileTree& before, const FileTree& after) {
  std::map<std::string, int> count;
  for (const auto& [path, bytes] : after) ++count[platform::sha256_hex(bytes)];
  for (const auto& [path, bytes] : before) {
    EXPECT_EQ(count[platform::sha256_hex(bytes)], 1)
        << path << " must be there exactly once, unchanged";
  }
}

struct CompanionCase {
  const char* name;
  std::vector<std::string> files;  // the shoot, each file with bytes of its own
  FileTree strangers;              // files already in the subfolders
  std::vector<PhotoSpec> rejects, candidates, picks;
  std::map<std::string, std::string> moved;  // old name → new name; everything else stays
  std::vector<std::string> rated;            // new rating sidecars (candidates 3, picks 5)
};

TEST(Companions, TravelWithTheirPhotoUnderItsNewStem) {
  const std::vector<CompanionCase> cases = {
      {"every_kind_beside_the_stem_in_lower_case",
       {"IMG_0001.JPG", "IMG_0001.xmp", "IMG_0001.pp3", "IMG_0001.dop", "IMG_0001.on1",
        "IMG_0001.aae", "IMG_0001.thm", "IMG_0001.wav"},
       {},
       {},
       {},
       {{"IMG_0001.JPG"}},
       {{"IMG_0001.JPG", P + "IMG_0001.JPG"},
        {"IMG_0001.xmp", P + "IMG_0001.xmp"},
        {"IMG_0001.pp3", P + "IMG_0001.pp3"},
        {"IMG_0001.dop", P + "IMG_0001.dop"},
        {"IMG_0001.on1", P + "IMG_0001.on1"},
        {"IMG_0001.aae", P + "IMG_0001.aae"},
        {"IMG_0001.thm", P + "IMG_0001.thm"},
        {"IMG_0001.wav", P + "IMG_0001.wav"}},
       {}},
      {"upper_case_as_cameras_write_and_STEM_XMP_is_its_own_sidecar",
       {"IMG_0002.JPG", "IMG_0002.XMP", "IMG_0002.AAE", "IMG_0002.THM", "IMG_0002.WAV",
        "img_0002.On1"},
       {},
       {},
       {{"IMG_0002.JPG"}},
       {},
       {{"IMG_0002.JPG", C + "IMG_0002.JPG"},
        {"IMG_0002.XMP", C + "IMG_0002.XMP"},
        {"IMG_0002.AAE", C + "IMG_0002.AAE"},
        {"IMG_0002.THM", C + "IMG_0002.THM"},
        {"IMG_0002.WAV", C + "IMG_0002.WAV"},
        {"img_0002.On1", C + "IMG_0002.On1"}},
       {}},
      {"full_names_of_main_and_raw_followed_by_an_extension",
       {"IMG_0003.JPG", "IMG_0003.CR2", "IMG_0003.CR2.xmp", "IMG_0003.CR2.pp3", "IMG_0003.CR2.dop",
        "IMG_0003.JPG.on1"},
       {},
       {},
       {},
       {{"IMG_0003.JPG", "IMG_0003.CR2"}},
       {{"IMG_0003.JPG", P + "IMG_0003.JPG"},
        {"IMG_0003.CR2", P + "IMG_0003.CR2"},
        {"IMG_0003.CR2.xmp", P + "IMG_0003.CR2.xmp"},
        {"IMG_0003.CR2.pp3", P + "IMG_0003.CR2.pp3"},
        {"IMG_0003.CR2.dop", P + "IMG_0003.CR2.dop"},
        {"IMG_0003.JPG.on1", P + "IMG_0003.JPG.on1"}},
       {P + "IMG_0003.xmp"}},  // IMG_0003.CR2.xmp is not "<stem>.xmp": the rating still gets one
      {"companion_of_the_raw_file_in_another_case",
       {"IMG_0004.jpg", "IMG_0004.NEF", "img_0004.nef.XMP"},
       {},
       {},
       {{"IMG_0004.jpg", "IMG_0004.NEF"}},
       {},
       {{"IMG_0004.jpg", C + "IMG_0004.jpg"},
        {"IMG_0004.NEF", C + "IMG_0004.NEF"},
        {"img_0004.nef.XMP", C + "IMG_0004.nef.XMP"}},
       {C + "IMG_0004.xmp"}},
      {"a_taken_companion_name_moves_the_whole_photo_to_a_suffix",
       {"IMG_0005.JPG", "IMG_0005.CR2", "IMG_0005.CR2.xmp", "IMG_0005.WAV"},
       {{P + "IMG_0005.CR2.xmp", "a stranger's edit"}},
       {},
       {},
       {{"IMG_0005.JPG", "IMG_0005.CR2"}},
       {{"IMG_0005.JPG", P + "IMG_0005_1.JPG"},
        {"IMG_0005.CR2", P + "IMG_0005_1.CR2"},
        {"IMG_0005.CR2.xmp", P + "IMG_0005_1.CR2.xmp"},
        {"IMG_0005.WAV", P + "IMG_0005_1.WAV"}},
       {P + "IMG_0005_1.xmp"}},
      // The THM is sent as a photo of its own: it is no companion of the JPG, and the sidecar of
      // their shared stem goes with the photo filed first.
      {"a_companion_that_is_itself_a_photo_is_filed_as_that_photo",
       {"IMG_0006.JPG", "IMG_0006.THM", "IMG_0006.xmp"},
       {},
       {},
       {{"IMG_0006.JPG"}},
       {{"IMG_0006.THM"}},
       {{"IMG_0006.JPG", C + "IMG_0006.JPG"},
        {"IMG_0006.xmp", C + "IMG_0006.xmp"},
        {"IMG_0006.THM", P + "IMG_0006.THM"}},
       {P + "IMG_0006.xmp"}},
      {"look_alike_names_are_no_companions",
       {"IMG_0007.JPG", "IMG_0007.txt", "IMG_00070.xmp", "IMG_0007-edit.xmp", "IMG_0007.JPG.bak",
        "IMG.xmp", "IMG_0007.xmp.bak"},
       {},
       {},
       {{"IMG_0007.JPG"}},
       {},
       {{"IMG_0007.JPG", C + "IMG_0007.JPG"}},
       {C + "IMG_0007.xmp"}},
      {"same_stem_from_two_folders_each_with_its_companions",
       {"a/IMG_0008.JPG", "a/IMG_0008.XMP", "b/IMG_0008.JPG", "b/IMG_0008.CR3",
        "b/IMG_0008.CR3.xmp"},
       {},
       {{"a/IMG_0008.JPG"}, {"b/IMG_0008.JPG", "b/IMG_0008.CR3"}},
       {},
       {},
       {{"a/IMG_0008.JPG", R + "IMG_0008.JPG"},
        {"a/IMG_0008.XMP", R + "IMG_0008.XMP"},
        {"b/IMG_0008.JPG", R + "IMG_0008_1.JPG"},
        {"b/IMG_0008.CR3", R + "IMG_0008_1.CR3"},
        {"b/IMG_0008.CR3.xmp", R + "IMG_0008_1.CR3.xmp"}},
       {}},
      {"main_gone_its_companions_still_move_and_count",
       {"IMG_0009.CR3", "IMG_0009.CR3.xmp", "IMG_0009.dop"},
       {},
       {},
       {},
       {{"IMG_0009.JPG", "IMG_0009.CR3"}},
       {{"IMG_0009.CR3", P + "IMG_0009.CR3"},
        {"IMG_0009.CR3.xmp", P + "IMG_0009.CR3.xmp"},
        {"IMG_0009.dop", P + "IMG_0009.dop"}},
       {P + "IMG_0009.xmp"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    const FileTree shoot = with_own_bytes(c.files);
    testing::make_tree(folder.path(), shoot);
    testing::make_tree(folder.path(), c.strangers);
    const auto counts =
        finalize(folder.path().string(), absolute(folder.path(), c.rejects),
                 absolute(folder.path(), c.candidates), absolute(folder.path(), c.picks));
    ASSERT_TRUE(counts.ok()) << counts.error();
    EXPECT_TRUE(counts.value().not_filed.empty());

    FileTree expected = c.strangers;
    for (const auto& [name, bytes] : shoot) {
      const auto moved = c.moved.find(name);
      expected[moved == c.moved.end() ? name : moved->second] = bytes;
    }
    for (const auto& rated : c.rated) {
      expected[rated] = rating_sidecar_text(rated.starts_with(P) ? PICK_RATING : CANDIDATE_RATING);
    }
    const FileTree after = filed_tree(folder.path());
    EXPECT_EQ(after, expected);
    expect_each_file_once(shoot, after);
  }
}

TEST(Companions, ExportCopiesThemUnderTheSameRules) {
  TempDir folder;
  const FileTree shoot =
      with_own_bytes({"IMG_0003.JPG", "IMG_0003.CR2", "IMG_0003.CR2.xmp", "IMG_0003.XMP",
                      "IMG_0003.JPG.on1", "IMG_0003.wav", "IMG_0003.THM", "other.xmp"});
  testing::make_tree(folder.path(), shoot);
  testing::make_tree(folder.path(), {{W + "IMG_0003.CR2.xmp", "already exported once"}});
  const auto copied = export_winners(absolute(folder.path(), {{"IMG_0003.JPG", "IMG_0003.CR2"}}),
                                     (folder / W).string());
  ASSERT_TRUE(copied.ok()) << copied.error();
  EXPECT_EQ(copied.value(), 1u);
  FileTree expected = shoot;  // the sources stay
  expected[W + "IMG_0003.CR2.xmp"] = "already exported once";
  for (const char* name : {"IMG_0003.JPG", "IMG_0003.CR2", "IMG_0003.CR2.xmp", "IMG_0003.XMP",
                           "IMG_0003.JPG.on1", "IMG_0003.wav", "IMG_0003.THM"}) {
    std::string numbered = name;
    numbered.insert(8, "_1");  // after "IMG_0003": the whole photo takes the next free counter
    expected[W + numbered] = shoot.at(name);
  }
  EXPECT_EQ(file_tree(folder.path()), expected);
}

TEST(Companions, SidecarExtensionsAreNeverPhotoExtensions) {
  // Otherwise a photo of the scan could be taken for another photo's companion.
  for (const auto extension : core::COMPANION_EXTENSIONS) {
    const fs::path name = "IMG_0001." + std::string(extension);
    EXPECT_FALSE(core::is_photo_file(name)) << extension;
  }
}

}  // namespace
}  // namespace quenvo::filing
