// The user's own sidecars at filing: whatever darktable, Lightroom or any other program left
// beside a photo travels with it byte for byte and is never written into. A pick or candidate
// gets a rating sidecar "<stem>.xmp" only when it has none of its own (in any letter case); a
// sidecar named after the whole file name (IMG_0042.CR3.xmp) is not the photo's rating place, so
// one is written beside it. Undo puts every byte back.
//
// exiftool reads every sidecar back as a second reader: the user's files say exactly what they
// said before filing, and a written rating sidecar reads as the rating.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "filing/finalize.hpp"
#include "filing/rating_sidecar.hpp"
#include "filing/undo_finalize.hpp"
#include "tests/support/file_tree.hpp"
#include "tests/support/test_support.hpp"

namespace quenvo::filing {
namespace {

namespace fs = std::filesystem;
using testing::file_tree;
using testing::FileTree;
using testing::TempDir;

const std::string PICKS = "3_精选/";
const std::string CANDIDATES = "2_备选/";

// darktable's manner: its own namespace, a history sequence, the rating as an attribute.
const std::string DARKTABLE = R"(<?xml version="1.0" encoding="UTF-8"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/" x:xmptk="XMP Core 4.4.0-Exiv2">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about=""
    xmlns:xmp="http://ns.adobe.com/xap/1.0/"
    xmlns:xmpMM="http://ns.adobe.com/xap/1.0/mm/"
    xmlns:darktable="http://darktable.sf.net/"
   xmp:Rating="1"
   xmpMM:DerivedFrom="IMG_0042.CR3"
   darktable:xmp_version="5"
   darktable:history_end="2">
   <darktable:history>
    <rdf:Seq>
     <rdf:li darktable:num="0" darktable:operation="exposure" darktable:enabled="1"/>
     <rdf:li darktable:num="1" darktable:operation="filmicrgb" darktable:enabled="1"/>
    </rdf:Seq>
   </darktable:history>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
)";

// Lightroom's manner: Camera Raw develop settings beside a rating in element form, and a keyword.
const std::string LIGHTROOM =
    R"(<x:xmpmeta xmlns:x="adobe:ns:meta/" x:xmptk="Adobe XMP Core 7.0-c000">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about=""
    xmlns:xmp="http://ns.adobe.com/xap/1.0/"
    xmlns:crs="http://ns.adobe.com/camera-raw-settings/1.0/"
    xmlns:dc="http://purl.org/dc/elements/1.1/">
   <xmp:Rating>2</xmp:Rating>
   <crs:Version>15.0</crs:Version>
   <crs:Exposure2012>+0.35</crs:Exposure2012>
   <crs:Highlights2012>-40</crs:Highlights2012>
   <dc:subject>
    <rdf:Bag>
     <rdf:li>harbour</rdf:li>
    </rdf:Bag>
   </dc:subject>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
)";

const std::string MALFORMED = "<x:xmpmeta><rdf:RDF><rdf:Description xmp:Rating=\"2\"";

// What exiftool reads in `file`: its XMP tags, one "[group] name : value" line each.
std::string exiftool_reads(const fs::path& file) {
  const std::string command = "exiftool -q -q -a -G1 -s -XMP:All '" + file.string() + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  std::array<char, 4096> buffer;
  while (pipe && std::fgets(buffer.data(), int(buffer.size()), pipe.get())) out += buffer.data();
  return out;
}

TEST(UserSidecars, TravelByteForByteAndARatingSidecarOnlyWhereThereIsNone) {
  struct Case {
    const char* name;
    FileTree sidecars;  // beside IMG_0042.JPG and IMG_0042.CR3
    bool pick;          // else a candidate
    bool rating_written;
  };
  const std::vector<Case> cases = {
      {"darktable's sidecar of the RAW only", {{"IMG_0042.CR3.xmp", DARKTABLE}}, true, true},
      {"darktable's sidecar of the JPEG only", {{"IMG_0042.JPG.xmp", DARKTABLE}}, false, true},
      {"Lightroom's sidecar", {{"IMG_0042.xmp", LIGHTROOM}}, true, false},
      {"both names", {{"IMG_0042.xmp", LIGHTROOM}, {"IMG_0042.CR3.xmp", DARKTABLE}}, true, false},
      {"upper-case sidecar of the stem", {{"IMG_0042.XMP", LIGHTROOM}}, true, false},
      {"a sidecar that is no XMP", {{"IMG_0042.xmp", MALFORMED}}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    FileTree before = {{"IMG_0042.JPG", "jpg"}, {"IMG_0042.CR3", "raw"}};
    before.insert(c.sidecars.begin(), c.sidecars.end());
    testing::make_tree(folder.path(), before);
    std::map<std::string, std::string> read_before;
    for (const auto& [name, text] : c.sidecars) {
      read_before[name] = exiftool_reads(folder / name);
      // exiftool really reads the user's packets (the rating among them), so their comparison
      // below says something.
      if (text != MALFORMED) EXPECT_NE(read_before[name].find("Rating"), std::string::npos) << name;
    }

    const std::vector<PhotoFiles> photo{
        {(folder / "IMG_0042.JPG").string(), (folder / "IMG_0042.CR3").string()}};
    const auto counts =
        finalize(folder.path().string(), {}, c.pick ? std::vector<PhotoFiles>{} : photo,
                 c.pick ? photo : std::vector<PhotoFiles>{});
    ASSERT_TRUE(counts.ok()) << counts.error();

    const std::string sub = c.pick ? PICKS : CANDIDATES;
    FileTree expected;
    for (const auto& [name, text] : before) expected[sub + name] = text;
    const int rating = c.pick ? PICK_RATING : CANDIDATE_RATING;
    if (c.rating_written) expected[sub + "IMG_0042.xmp"] = rating_sidecar_text(rating);
    FileTree after = file_tree(folder.path());
    after.erase(".quenvo_filing.json");
    EXPECT_EQ(after, expected);

    for (const auto& [name, text] : c.sidecars) {
      EXPECT_EQ(exiftool_reads(folder / sub / name), read_before[name]) << name;
    }
    if (c.rating_written) {
      EXPECT_EQ(
          exiftool_reads(folder / sub / "IMG_0042.xmp"),
          "[XMP-xmp]       Rating                          : " + std::to_string(rating) + "\n");
    }

    ASSERT_TRUE(undo_finalize(folder.path().string()).ok());
    EXPECT_EQ(file_tree(folder.path()), before) << "undo puts every byte back";
  }
}

}  // namespace
}  // namespace quenvo::filing
