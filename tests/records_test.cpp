// JSON forms of the records: key orders, nulls, numbers, escaping, and what is never written.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/records.hpp"

namespace quenvo::core {
namespace {

using Json = nlohmann::ordered_json;

// Builds one fully known photo record and checks the JSON that the core writers make from it. The
// tests change a field or two of a fresh copy, serialise it as a result, a group, a photo or an
// event payload, then either parse the text back or search it directly. Parsing shows structure,
// key order and values; searching shows the exact spelling, which a parser would hide. Fields left
// unset here, such as the RAW path and the orientation, matter too, because several tests expect
// their defaults in the output.
core::Photo sample_photo() {
  core::Photo p;
  p.id = 7;
  p.path = "/shoot/IMG_1.jpg";
  p.filename = "IMG_1.jpg";
  p.taken_at = 1714566896;
  p.thumb_path = "/cache/t.jpg";
  p.preview_path = "/cache/p.jpg";
  p.quality = {120.5, 98.25, 0.01, 76.0922, core::Verdict::ok};
  p.rating = 3;
  p.dhash = 0xDEADBEEFCAFEF00Dull;
  return p;
}

// Key order survives only because Json is ordered_json, which keeps the order of the text. With
// plain nlohmann::json the keys would come back sorted and the order tests would prove nothing.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

std::string photo_json(const core::Photo& p, core::KeyOrder order) {
  return core::to_json(p, order);
}

TEST(RecordsJson, ScanResultKeysStandInDeclarationOrder) {
  core::ScanResult result;
  result.groups.push_back(core::Group{0, {sample_photo()}, {}});
  result.total = 3;
  result.kept = 1;
  result.unreadable.push_back({"/shoot/IMG_2.jpg", "damaged JPEG data"});
  const Json json = Json::parse(core::to_json(result, core::Language::english));
  // The whole list is compared, so an added, dropped or moved key fails alike. The parentheses
  // around the vector keep the macro from splitting its braces at the commas.
  EXPECT_EQ(keys_of(json),
            (std::vector<std::string>{"groups", "rejected", "total", "kept", "unreadable"}));
  EXPECT_EQ(keys_of(json["unreadable"][0]), (std::vector<std::string>{"path", "reason"}));
  EXPECT_EQ(keys_of(json["groups"][0]),
            (std::vector<std::string>{"id", "photos", "culled", "kind"}));
  EXPECT_EQ(keys_of(json["groups"][0]["photos"][0]),
            (std::vector<std::string>{"id", "path", "raw_path", "filename", "is_raw", "taken_at",
                                      "thumb_path", "preview_path", "quality", "cullState",
                                      "rating", "orientation", "exposure_bias", "rating_source"}));
  EXPECT_EQ(
      keys_of(json["groups"][0]["photos"][0]["quality"]),
      (std::vector<std::string>{"sharpness", "brightness", "clipped_high", "score", "verdict"}));
}

// Unreadable files are listed in their order, with their text exactly (a lossy path included).
TEST(RecordsJson, UnreadableFilesAreListedAsGiven) {
  core::ScanResult result;
  // An empty list is still written, as [], and the closing brace in the pattern holds it to be the
  // last key of the result.
  EXPECT_NE(core::to_json(result, core::Language::english).find(R"("kept":0,"unreadable":[]})"),
            std::string::npos);
  // The bytes EF BF BD are U+FFFD, the replacement character. Two different files can end up with
  // the same lossy path, so equal entries must both stay: three go in and three are expected out.
  result.unreadable = {{"/shoot/\xEF\xBF\xBD.jpg", "the file name is not valid UTF-8"},
                       {"/shoot/\xEF\xBF\xBD.jpg", "the file name is not valid UTF-8"},
                       {"/shoot/a \"b\".tif", "unsupported colour space (CMYK)"}};
  const Json json = Json::parse(core::to_json(result, core::Language::english));
  ASSERT_EQ(json["unreadable"].size(), 3u);
  EXPECT_EQ(json["unreadable"][1]["path"], "/shoot/\xEF\xBF\xBD.jpg");
  EXPECT_EQ(json["unreadable"][2]["path"], "/shoot/a \"b\".tif");
  EXPECT_EQ(json["unreadable"][2]["reason"], "unsupported colour space (CMYK)");
}

TEST(RecordsJson, EventPayloadKeysStandInAlphabeticalOrder) {
  // The same photo stands in both lists so that the culled one is not empty and its nested quality
  // keys can be checked below.
  const core::Group group{4, {sample_photo()}, {sample_photo()}};
  const Json json = Json::parse(core::scan_groups_payload(std::span<const core::Group>(&group, 1)));
  EXPECT_EQ(keys_of(json[0]), (std::vector<std::string>{"culled", "id", "kind", "photos"}));
  EXPECT_EQ(keys_of(json[0]["photos"][0]),
            (std::vector<std::string>{"cullState", "exposure_bias", "filename", "id", "is_raw",
                                      "orientation", "path", "preview_path", "quality", "rating",
                                      "rating_source", "raw_path", "taken_at", "thumb_path"}));
  EXPECT_EQ(
      keys_of(json[0]["culled"][0]["quality"]),
      (std::vector<std::string>{"brightness", "clipped_high", "score", "sharpness", "verdict"}));
}

TEST(RecordsJson, ProgressPayloadCarriesNullsForAPhotoWithoutRecord) {
  // Without a photo the four photo fields turn null but their keys stay. Comparing the whole
  // string also fixes the key order and the absence of spaces.
  EXPECT_EQ(core::scan_progress_payload(3, 30, nullptr),
            R"({"done":3,"file":null,"orientation":null,"thumb":null,"total":30,"verdict":null})");
  core::Photo p = sample_photo();
  p.quality.verdict = core::Verdict::blurry;
  EXPECT_EQ(
      core::scan_progress_payload(4, 30, &p),
      R"({"done":4,"file":"IMG_1.jpg","orientation":1,"thumb":"/cache/t.jpg","total":30,"verdict":"blurry"})");
  EXPECT_EQ(core::scan_start_payload(25), R"({"total":25})");
}

TEST(RecordsJson, GroupKindIsBurstOrBracket) {
  // The kind is not given here, so the first check covers the default. The second goes through the
  // event payload, so both writers are covered.
  core::Group group{1, {sample_photo()}, {}};
  EXPECT_EQ(Json::parse(core::to_json(group, KeyOrder::declaration))["kind"], "burst");
  group.kind = core::GroupKind::bracket;
  EXPECT_EQ(
      Json::parse(core::scan_groups_payload(std::span<const core::Group>(&group, 1)))[0]["kind"],
      "bracket");
}

TEST(RecordsJson, PhotoValuesAreWrittenExactly) {
  core::Photo p = sample_photo();
  p.taken_at = -86400;  // before 1970
  p.is_raw = true;
  p.cull_state = core::CullState::culled;
  // This text is a snapshot: later changes to p do not reach it, which is why the checks after
  // them serialise again.
  const std::string text = photo_json(p, core::KeyOrder::declaration);
  EXPECT_NE(text.find(R"("raw_path":null)"), std::string::npos);
  EXPECT_NE(text.find(R"("taken_at":-86400)"), std::string::npos);
  EXPECT_NE(text.find(R"("is_raw":true)"), std::string::npos);
  EXPECT_NE(text.find(R"("cullState":"culled")"), std::string::npos);
  EXPECT_NE(text.find(R"("rating":3)"), std::string::npos);
  p.orientation = 6;
  // An unset exposure bias is null, while an unset rating source is an empty string. The closing
  // brace pins the source as the photo's last key.
  EXPECT_NE(photo_json(p, KeyOrder::declaration)
                .find(R"("rating":3,"orientation":6,"exposure_bias":null,"rating_source":""})"),
            std::string::npos);
  // Two thirds has no finite decimal form, so this needs 16 digits to read back as the same
  // double. The comma in the pattern rules out further digits.
  p.exposure_bias = -2.0 / 3;
  EXPECT_NE(photo_json(p, KeyOrder::declaration).find(R"("exposure_bias":-0.6666666666666666,)"),
            std::string::npos);
  // Where the stars were found, named by file, for the page's hover text.
  p.rating_source = "IMG_0042.CR3.xmp";
  EXPECT_NE(photo_json(p, KeyOrder::declaration).find(R"("rating_source":"IMG_0042.CR3.xmp"})"),
            std::string::npos);
  // The shot settings are grouping's own, like the hash.
  p.shot.f_number = 7.1;
  // The search covers the whole text, so no other value of the sample may contain "7.1".
  EXPECT_EQ(photo_json(p, KeyOrder::declaration).find("7.1"), std::string::npos);
  EXPECT_EQ(text.find("dhash"), std::string::npos);
  // Looks for the hash as a decimal number, which would catch it even under another key.
  EXPECT_EQ(text.find(std::to_string(p.dhash)), std::string::npos);

  p.raw_path = "/shoot/IMG_1.CR2";
  EXPECT_NE(photo_json(p, core::KeyOrder::alphabetical).find(R"("raw_path":"/shoot/IMG_1.CR2")"),
            std::string::npos);
}

TEST(RecordsJson, DoublesAreShortestAndNonFiniteIsNull) {
  struct Case {
    double value;
    const char* text;
  };
  // A whole number loses its fraction (1.0 becomes 1), and a small exponent has two digits
  // (1e-07). JSON has no NaN or infinity, so those become null.
  const Case cases[] = {
      {1.0, "1"},
      {0.1, "0.1"},
      {76.0922, "76.0922"},
      {50.390625, "50.390625"},
      {1e-7, "1e-07"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const Case& c : cases) {
    core::Photo p = sample_photo();
    p.quality.sharpness = c.value;
    const std::string text = photo_json(p, core::KeyOrder::declaration);
    // Key and comma enclose the number; without the comma, the expected "1" would also match a
    // value such as 120.5.
    EXPECT_NE(text.find(std::string(R"("sharpness":)") + c.text + ","), std::string::npos)
        << c.text << " in " << text;
    const Json json = Json::parse(text);
    if (std::isfinite(c.value)) {
      // Exact equality is right here, since the shortest form must still read back as the
      // identical double.
      EXPECT_EQ(json["quality"]["sharpness"].get<double>(), c.value);
    } else {
      EXPECT_TRUE(json["quality"]["sharpness"].is_null());
    }
  }
}

TEST(RecordsJson, AwkwardFileNamesRoundTrip) {
  // Quotes, backslashes and control characters must be escaped inside a JSON string. The round
  // trip accepts whichever valid escape the writer picks.
  for (const std::string& name :
       {std::string("a \"quoted\" name.jpg"), std::string("back\\slash.jpg"),
        std::string("line\nbreak.jpg"), std::string("tab\tand\x01control.jpg"),
        std::string("照片 100%.jpg")}) {
    core::Photo p = sample_photo();
    p.filename = name;
    p.path = "/shoot/" + name;
    const std::string text = photo_json(p, core::KeyOrder::declaration);
    const Json json = Json::parse(text);
    EXPECT_EQ(json["filename"].get<std::string>(), name);
    EXPECT_EQ(json["path"].get<std::string>(), "/shoot/" + name);
  }
  // Non-ASCII text is written as it is, not as \u escapes.
  core::Photo p = sample_photo();
  p.filename = "照片.jpg";
  EXPECT_NE(photo_json(p, core::KeyOrder::declaration).find("\"照片.jpg\""), std::string::npos);
}

}  // namespace
}  // namespace quenvo::core
