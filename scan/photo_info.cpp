// Shooting information of one photo, for the captions of the duel, the single view and the
// lightbox.
//
// Every tag is read in one pass of the scan's EXIF reader (platform/exif: only still-image
// formats, only the EXIF block where the container allows, exiv2's failures read as "no EXIF
// data"), so a hostile file costs no more here than in a scan. Values are checked and written as
// a photographer reads them: 1/250, f/2.8, ISO 400, 85 mm. A value that makes no sense (a zero
// denominator, the all-zero date of an unset camera clock, a text of control characters) is left
// out rather than shown.
//
// ISO: ISOSpeedRatings, whose SHORT cannot hold more than 65535 (cameras then write 65535), else
// RecommendedExposureIndex, else ISOSpeed. Aperture: FNumber, else the APEX ApertureValue.
// Pixel size: PixelXDimension and PixelYDimension of the EXIF directory; IFD0's ImageWidth is
// left alone, since in many RAW formats it describes a thumbnail.
#include "scan/photo_info.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "core/photo_extensions.hpp"
#include "core/utf8_text.hpp"
#include "platform/exif.hpp"
#include "scan/discovery.hpp"
#include "scan/metadata.hpp"

namespace quenvo::scan {
namespace {

using platform::ExifDirectory;
using platform::ExifField;
using platform::ExifTagId;
using platform::ExifValueType;

// The tags read, and where each stands in INFO_TAGS.
enum Slot : std::size_t {
  EXPOSURE_TIME,
  F_NUMBER,
  APERTURE_VALUE,
  ISO_RATINGS,
  RECOMMENDED_EXPOSURE_INDEX,
  ISO_SPEED,
  FOCAL_LENGTH,
  LENS_MODEL,
  MAKE,
  MODEL,
  DATE_TIME_ORIGINAL,
  DATE_TIME,
  PIXEL_X,
  PIXEL_Y,
  SLOTS
};
constexpr std::array<ExifTagId, SLOTS> INFO_TAGS{{
    {ExifDirectory::exif, 0x829A},  // ExposureTime
    {ExifDirectory::exif, 0x829D},  // FNumber
    {ExifDirectory::exif, 0x9202},  // ApertureValue
    {ExifDirectory::exif, 0x8827},  // ISOSpeedRatings (PhotographicSensitivity)
    {ExifDirectory::exif, 0x8832},  // RecommendedExposureIndex
    {ExifDirectory::exif, 0x8833},  // ISOSpeed
    {ExifDirectory::exif, 0x920A},  // FocalLength
    {ExifDirectory::exif, 0xA434},  // LensModel
    {ExifDirectory::ifd0, 0x010F},  // Make
    {ExifDirectory::ifd0, 0x0110},  // Model
    {ExifDirectory::exif, 0x9003},  // DateTimeOriginal
    {ExifDirectory::ifd0, 0x0132},  // DateTime
    {ExifDirectory::exif, 0xA002},  // PixelXDimension
    {ExifDirectory::exif, 0xA003},  // PixelYDimension
}};

// ISOSpeedRatings' value when the sensitivity does not fit its SHORT.
constexpr std::uint32_t ISO_OVERFLOW = 65535;
// Beyond these a value is garbage, not a lens or an aperture.
constexpr double MAX_F_NUMBER = 1000;
constexpr double MAX_FOCAL_LENGTH_MM = 100000;
// Below this many seconds an exposure is written as a fraction of a second.
constexpr double FRACTION_BELOW_SECONDS = 1.0;
// A reciprocal this close to a whole number, or at least RECIPROCAL_ALWAYS, is written 1/n;
// otherwise (0.3 s, 0.6 s) the seconds are written as a decimal.
constexpr double RECIPROCAL_TOLERANCE = 0.05;
constexpr double RECIPROCAL_ALWAYS = 4.0;

// Trailing words of a maker's company name that a camera's name leaves out.
constexpr std::array<std::string_view, 7> COMPANY_WORDS{"CORPORATION", "CORP.", "CORP", "IMAGING",
                                                        "CO.,LTD.",    "INC.",  "LTD."};

// A number with at most one decimal, the decimal left out when it is 0: "8", "2.8".
std::string one_decimal(double value) {
  char text[64];
  const double tenths = std::round(value * 10);
  if (std::fmod(tenths, 10) == 0) {
    std::snprintf(text, sizeof text, "%.0f", tenths / 10);
  } else {
    std::snprintf(text, sizeof text, "%.1f", tenths / 10);
  }
  return text;
}

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool same_ascii_case_blind(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

bool starts_with_case_blind(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         same_ascii_case_blind(text.substr(0, prefix.size()), prefix);
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The make without trailing company words: "NIKON CORPORATION" -> "NIKON".
std::string_view maker_name(std::string_view make) {
  for (;;) {
    const auto blank = make.rfind(' ');
    if (blank == std::string_view::npos) return make;
    const std::string_view last = make.substr(blank + 1);
    bool company = false;
    for (std::string_view word : COMPANY_WORDS)
      company = company || same_ascii_case_blind(last, word);
    if (!company) return make;
    make = trim_blanks(make.substr(0, blank));
  }
}

// The first word of a maker's name: "OM Digital Solutions" -> "OM".
std::string_view first_word(std::string_view text) {
  return text.substr(0, text.find(' '));
}

const ExifField* field_of(const std::vector<std::optional<ExifField>>& fields, Slot slot) {
  const auto& field = fields[slot];
  return field ? &*field : nullptr;
}

std::optional<platform::ExifRational> ratio_of(const ExifField* field) {
  if (!field || field->type != ExifValueType::rational) return std::nullopt;
  return field->ratio;
}

std::optional<std::uint32_t> whole_of(const ExifField* field) {
  if (!field) return std::nullopt;
  switch (field->type) {
    case ExifValueType::short_int:
    case ExifValueType::long_int:
      return field->first;
    default:
      return std::nullopt;
  }
}

std::optional<std::string> text_of(const ExifField* field) {
  if (!field || field->type != ExifValueType::ascii) return std::nullopt;
  return info_text(field->text);
}

std::optional<std::uint32_t> positive(std::optional<std::uint32_t> value) {
  return value && *value > 0 ? value : std::nullopt;
}

std::optional<std::uint32_t> iso_of(const std::vector<std::optional<ExifField>>& fields) {
  const auto ratings = positive(whole_of(field_of(fields, ISO_RATINGS)));
  if (ratings && *ratings != ISO_OVERFLOW) return ratings;
  if (const auto index = positive(whole_of(field_of(fields, RECOMMENDED_EXPOSURE_INDEX))))
    return index;
  if (const auto speed = positive(whole_of(field_of(fields, ISO_SPEED)))) return speed;
  return ratings;  // 65535 itself: at least that much
}

std::optional<std::string> aperture_of(const std::vector<std::optional<ExifField>>& fields) {
  if (const auto f = ratio_of(field_of(fields, F_NUMBER)); f && f->denominator != 0) {
    if (auto text = aperture_text(double(f->numerator) / f->denominator)) return text;
  }
  if (const auto av = ratio_of(field_of(fields, APERTURE_VALUE))) {
    if (const auto f = apex_f_number(av->numerator, av->denominator)) return aperture_text(*f);
  }
  return std::nullopt;
}

std::optional<std::string> taken_of(const std::vector<std::optional<ExifField>>& fields) {
  for (Slot slot : {DATE_TIME_ORIGINAL, DATE_TIME}) {
    const ExifField* field = field_of(fields, slot);
    if (!field || field->type != ExifValueType::ascii) continue;
    if (auto text = taken_text(field->text)) return text;
  }
  return std::nullopt;
}

bool is_photo_name(const std::filesystem::path& file) {
  return core::is_photo_file(file);
}

}  // namespace

std::optional<std::string> exposure_text(std::uint32_t numerator, std::uint32_t denominator) {
  if (numerator == 0 || denominator == 0) return std::nullopt;
  const double seconds = double(numerator) / denominator;
  if (seconds >= FRACTION_BELOW_SECONDS) return one_decimal(seconds) + " s";
  const double reciprocal = double(denominator) / numerator;
  const double whole = std::round(reciprocal);
  if (std::abs(reciprocal - whole) < RECIPROCAL_TOLERANCE || reciprocal >= RECIPROCAL_ALWAYS) {
    char text[32];
    std::snprintf(text, sizeof text, "1/%.0f", whole);
    return text;
  }
  return one_decimal(seconds) + " s";
}

std::optional<std::string> aperture_text(double f_number) {
  if (!std::isfinite(f_number) || f_number <= 0 || f_number > MAX_F_NUMBER) return std::nullopt;
  return "f/" + one_decimal(f_number);
}

std::optional<double> apex_f_number(std::uint32_t numerator, std::uint32_t denominator) {
  if (denominator == 0) return std::nullopt;
  const double f = std::pow(2.0, double(numerator) / denominator / 2);
  if (!std::isfinite(f) || f > MAX_F_NUMBER) return std::nullopt;
  return f;
}

std::optional<std::string> focal_length_text(std::uint32_t numerator, std::uint32_t denominator) {
  if (numerator == 0 || denominator == 0) return std::nullopt;
  const double mm = double(numerator) / denominator;
  if (mm > MAX_FOCAL_LENGTH_MM) return std::nullopt;
  return one_decimal(mm) + " mm";
}

std::optional<std::string> taken_text(std::string_view exif_date) {
  if (!exif_date_seconds(exif_date)) return std::nullopt;
  const auto number = [&](std::size_t from, std::size_t length) {
    int value = 0;
    for (std::size_t i = from; i < from + length; ++i) value = value * 10 + (exif_date[i] - '0');
    return value;
  };
  const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
  const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
  // Second 60 is a leap second; year 0 is the blank date of an unset clock.
  if (year == 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
      second > 60) {
    return std::nullopt;
  }
  std::string text(exif_date.substr(0, 19));
  text[4] = '-';
  text[7] = '-';
  return text;
}

std::optional<std::string> camera_text(std::string_view make, std::string_view model) {
  const auto clean_make = info_text(make);
  const auto clean_model = info_text(model);
  if (!clean_model) return clean_make;
  if (!clean_make) return clean_model;
  const std::string_view maker = maker_name(*clean_make);
  if (starts_with_case_blind(*clean_model, first_word(maker))) return clean_model;
  return std::string(maker) + " " + *clean_model;
}

std::optional<std::string> info_text(std::string_view raw) {
  std::string kept;
  for (char c : raw) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) continue;
    kept += c;
  }
  if (!core::is_valid_utf8(kept)) {
    std::string ascii;
    for (char c : kept) {
      if (static_cast<unsigned char>(c) < 0x80) ascii += c;
    }
    kept = std::move(ascii);
  }
  if (kept.size() > MAX_INFO_TEXT_BYTES) {
    std::size_t end = MAX_INFO_TEXT_BYTES;
    // Back up to the start of a character: continuation bytes are 10xxxxxx.
    while (end > 0 && (static_cast<unsigned char>(kept[end]) & 0xC0) == 0x80) --end;
    kept.resize(end);
  }
  const std::string_view trimmed = trim_blanks(kept);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

PhotoInfo read_photo_info(const std::filesystem::path& file) {
  PhotoInfo info;
  if (!is_photo_name(file)) return info;
  std::error_code error;
  if (std::filesystem::is_regular_file(file, error)) {
    const auto size = std::filesystem::file_size(file, error);
    if (!error) info.file_size = size;
  }
  const auto fields = platform::read_exif_fields(file, INFO_TAGS);
  if (!fields) return info;
  const auto& all = *fields;
  if (const auto t = ratio_of(field_of(all, EXPOSURE_TIME)))
    info.exposure = exposure_text(t->numerator, t->denominator);
  info.aperture = aperture_of(all);
  info.iso = iso_of(all);
  if (const auto f = ratio_of(field_of(all, FOCAL_LENGTH)))
    info.focal_length = focal_length_text(f->numerator, f->denominator);
  info.lens = text_of(field_of(all, LENS_MODEL));
  const auto make = field_of(all, MAKE);
  const auto model = field_of(all, MODEL);
  info.camera = camera_text(
      make && make->type == ExifValueType::ascii ? std::string_view(make->text) : "",
      model && model->type == ExifValueType::ascii ? std::string_view(model->text) : "");
  info.taken = taken_of(all);
  info.width = positive(whole_of(field_of(all, PIXEL_X)));
  info.height = positive(whole_of(field_of(all, PIXEL_Y)));
  return info;
}

}  // namespace quenvo::scan
