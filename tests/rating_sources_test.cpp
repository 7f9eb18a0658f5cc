// Ratings that other programs leave beside and inside a photo: the sidecar named after the whole
// file name (darktable, digiKam) and xmp:Rating in the XMP packet embedded in the photo
// (Lightroom, cameras that rate). The embedded packets are written by exiftool or exiv2, not by
// our own code, so the reader is checked against what those programs really put in the files.
#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/exif.hpp"
#include "platform/image_codecs.hpp"
#include "scan/metadata.hpp"
#include "tests/support/heif_fixtures.hpp"
#include "tests/support/image_fixtures.hpp"
#include "tests/support/test_support.hpp"

namespace quenvo::scan {
namespace {

namespace fs = std::filesystem;
using testing::as_string;
using testing::pattern_picture;
using testing::TempDir;
using testing::write_file;

std::string jpeg_bytes() {
  return as_string(platform::encode_jpeg(pattern_picture(16, 16, 3), 90).value());
}

// Sets XMP-xmp:Rating with exiftool, the way a user's tools put it into a photo.
void exiftool_rating(const fs::path& file, const std::string& rating) {
  const std::string command =
      "exiftool -q -q -overwrite_original '-XMP-xmp:Rating=" + rating + "' '" + file.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// A small TIFF-structured RAW (a TIFF named .DNG) with Xmp.xmp.Rating set by exiv2.
void raw_with_exiv2_rating(const fs::path& file, long rating) {
  testing::write_tiff(file, 8, 8, {}, std::vector<std::uint8_t>(8 * 8 * 3, 128));
  platform::prepare_exif_reader();
  auto image = Exiv2::ImageFactory::open(file.string());
  image->readMetadata();
  image->xmpData()["Xmp.xmp.Rating"] = rating;
  image->writeMetadata();
}

// A sidecar in darktable's manner: its own namespace, a history, the rating as an attribute.
std::string darktable_style(const std::string& rating) {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/" x:xmptk="XMP Core 4.4.0-Exiv2">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about=""
    xmlns:xmp="http://ns.adobe.com/xap/1.0/"
    xmlns:darktable="http://darktable.sf.net/"
   xmp:Rating=")" +
         rating + R"("
   darktable:history_end="2">
   <darktable:history>
    <rdf:Seq>
     <rdf:li darktable:operation="exposure" darktable:enabled="1"/>
     <rdf:li darktable:operation="colorin" darktable:enabled="1"/>
    </rdf:Seq>
   </darktable:history>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
)";
}

// The element form, as some tools write it.
std::string element_form(const std::string& rating) {
  return R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/"><xmp:Rating>)" +
         rating + R"(</xmp:Rating></rdf:Description></rdf:RDF></x:xmpmeta>)";
}

TEST(XmpPacketRating, AttributeAndElementFormsAndWhatIsNoRating) {
  struct Case {
    std::string packet;
    std::optional<std::int64_t> rating;
  };
  const std::vector<Case> cases = {
      {darktable_style("4"), 4},
      {element_form("2"), 2},
      {darktable_style("-1"), -1},
      {element_form("9"), 9},
      {element_form("3.5"), std::nullopt},
      {element_form("many"), std::nullopt},
      {R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about=""/></rdf:RDF></x:xmpmeta>)",
       std::nullopt},
      {"<x:xmpmeta><rdf:RDF><rdf:Description xmp:Rating=\"4\"", std::nullopt},  // cut short
      {"not XML at all", std::nullopt},
      // Entities that expand a billionfold: refused, not expanded.
      {R"(<?xml version="1.0"?><!DOCTYPE x [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;"><!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;"><!ENTITY e "&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;"><!ENTITY f "&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;"><!ENTITY g "&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;"><!ENTITY h "&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;"><!ENTITY i "&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;">]><x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmp:Label="&i;"><xmp:Rating>3</xmp:Rating></rdf:Description></rdf:RDF></x:xmpmeta>)",
       std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::xmp_packet_rating(c.packet), c.rating) << c.packet;
}

struct Found {
  int rating;
  std::string source;
  bool operator==(const Found&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Found& f) {
  return out << "{" << f.rating << ", " << f.source << "}";
}

Found found(const fs::path& main, const std::optional<fs::path>& raw) {
  const RatingFound rating = find_rating(main, raw);
  EXPECT_EQ(read_rating(main, raw), rating.rating);
  return {rating.rating, rating_source_name(rating.source, main, raw)};
}

// Embedded packets in the still formats a scan reads, each written by exiftool or exiv2.
TEST(EmbeddedRating, JpegHeifAndTiffRaw) {
  TempDir dir;

  const fs::path jpeg = dir / "IMG_0001.JPG";
  write_file(jpeg, jpeg_bytes());
  exiftool_rating(jpeg, "4");
  EXPECT_EQ(found(jpeg, std::nullopt), (Found{4, "IMG_0001.JPG"}));

  const fs::path heif = dir / "IMG_0002.HEIC";
  write_file(heif, testing::heif_file(pattern_picture(64, 64, 3)));
  exiftool_rating(heif, "3");
  EXPECT_EQ(found(heif, std::nullopt), (Found{3, "IMG_0002.HEIC"}));

  // A RAW+JPEG pair whose rating sits in the RAW file alone.
  const fs::path pair_jpeg = dir / "IMG_0003.JPG";
  const fs::path raw = dir / "IMG_0003.DNG";
  write_file(pair_jpeg, jpeg_bytes());
  raw_with_exiv2_rating(raw, 2);
  EXPECT_EQ(found(pair_jpeg, raw), (Found{2, "IMG_0003.DNG"}));
  EXPECT_EQ(found(raw, std::nullopt), (Found{2, "IMG_0003.DNG"}));

  // Rejected in the program that rated it: counts as no rating. A 9 is clamped.
  const fs::path rejected = dir / "IMG_0004.JPG";
  write_file(rejected, jpeg_bytes());
  exiftool_rating(rejected, "-1");
  EXPECT_EQ(found(rejected, std::nullopt), (Found{0, ""}));
  const fs::path nine = dir / "IMG_0005.HEIC";
  write_file(nine, testing::heif_file(pattern_picture(64, 64, 3)));
  exiftool_rating(nine, "9");
  EXPECT_EQ(found(nine, std::nullopt), (Found{5, "IMG_0005.HEIC"}));
}

// Sidecars named after the whole file name, in any spelling of "xmp", beside the main file and
// the RAW file; the highest rating of all places wins, named by the first place that gives it.
TEST(NamedSidecarRating, BesideBothFilesInAnySpelling) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> sidecars;  // beside IMG.JPG and IMG.CR3
    Found expected;
  };
  const std::vector<Case> cases = {
      {"darktable beside the RAW", {{"IMG.CR3.xmp", darktable_style("4")}}, {4, "IMG.CR3.xmp"}},
      {"upper case beside the JPEG", {{"IMG.JPG.XMP", element_form("3")}}, {3, "IMG.JPG.XMP"}},
      {"mixed case", {{"IMG.CR3.Xmp", darktable_style("2")}}, {2, "IMG.CR3.Xmp"}},
      {"negative counts as none", {{"IMG.CR3.xmp", darktable_style("-1")}}, {0, ""}},
      {"9 clamped to 5", {{"IMG.CR3.xmp", element_form("9")}}, {5, "IMG.CR3.xmp"}},
      {"the highest wins",
       {{"IMG.xmp", darktable_style("2")}, {"IMG.CR3.xmp", darktable_style("5")}},
       {5, "IMG.CR3.xmp"}},
      {"a tie is named by the first place read",
       {{"IMG.xmp", darktable_style("3")}, {"IMG.CR3.xmp", darktable_style("3")}},
       {3, "IMG.xmp"}},
      {"another photo's name counts for nothing",
       {{"IMG.jpg.xmp", darktable_style("4")}, {"IMG.CR3.xmp.bak", darktable_style("4")}},
       {0, ""}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path main = dir / "IMG.JPG";
    const fs::path raw = dir / "IMG.CR3";
    write_file(main, jpeg_bytes());
    write_file(raw, "not a real RAW file");
    for (const auto& [name, text] : c.sidecars) write_file(dir / name, text);
    EXPECT_EQ(found(main, raw), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace quenvo::scan
