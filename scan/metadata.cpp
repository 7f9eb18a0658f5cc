// Capture time, star rating and orientation of a photo.
//
// Capture time: DateTimeOriginal (EXIF sub-directory), else DateTime (IFD0), of the main file's
// primary image, read as "YYYY:MM:DD hh:mm:ss" wall-clock time taken as UTC. The day count is
// our own simple calendar: every fourth year is a leap year (no century rule) and no field is
// range-checked, so it agrees with UNIX time for 1969..2099 and stays defined for any digits.
// Without a usable date the file's modification time stands in; without that, 0.
//
// Rating: the highest of the IFD0 Rating tag (BYTE, SHORT or LONG), the sidecar rating, the
// rating of the sidecar named after the whole file name and the rating in the embedded XMP
// packet, for the main file and then its RAW companion, clamped to MAX_RATING. Other programs
// leave ratings in all of these (darktable writes IMG_0042.CR3.xmp; Lightroom and cameras that
// rate put xmp:Rating into the photo), and a rated photo must be protected wherever its rating
// is. Both sidecars are read as text: the attribute form xmp:Rating="N" is looked for first and
// the element form <xmp:Rating>N only when the attribute gives no usable number, so a "-1"
// (rejected) never counts. The embedded packet is parsed by exiv2's XMP toolkit; a negative
// rating there counts as none too.
//
// Orientation: the IFD0 Orientation tag (SHORT, 1..8); anything else counts as 1.
//
// Shot settings, for telling the frames of an exposure bracket from other shots: the sub-second of
// the capture time, FNumber, FocalLength, ExposureBiasValue, and whether the camera marks the
// frame as bracketed. The marks read: the standard ExposureMode (2 is "auto bracket"), Canon's
// AutoExposureBracketing (shot information, not 0 while AEB is on), Sony's ReleaseMode (5 is
// exposure bracketing; 0, 2, 6 and 8 are plain, continuous and the other brackets) and Nikon's
// ShootingMode (bit 4 is exposure bracketing). A value that says nothing leaves the mark unknown.
//
// read_photo_metadata gives all of these with the main file's EXIF block parsed once, where the
// separate readers would parse it once each; the shot settings cost no read of their own.
#include "scan/metadata.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>
#include <span>
#include <string>
#include <vector>
#include <system_error>

#include "core/file_names.hpp"
#include "core/utf8_text.hpp"
#include "platform/exif.hpp"
#include "platform/whole_file.hpp"

namespace quenvo::scan {
namespace {

using platform::ExifDirectory;
using platform::ExifField;
using platform::ExifTagId;
using platform::ExifValueType;

// Highest star rating; larger ratings are clamped to it.
constexpr std::uint32_t MAX_RATING = 5;

// The capture-date tags in the order they are tried.
constexpr std::array<ExifTagId, 2> CAPTURE_DATE_TAGS{{
    {ExifDirectory::exif, 0x9003},  // DateTimeOriginal
    {ExifDirectory::ifd0, 0x0132},  // DateTime
}};

// The star-rating tag of IFD0.
constexpr std::array<ExifTagId, 1> RATING_TAGS{{{ExifDirectory::ifd0, 0x4746}}};

// The orientation tag of IFD0.
constexpr std::array<ExifTagId, 1> ORIENTATION_TAGS{{{ExifDirectory::ifd0, 0x0112}}};

// How the shot was taken, in the order of ShotSlot.
constexpr std::array<ExifTagId, 9> SHOT_TAGS{{
    {ExifDirectory::exif, 0x9291},             // SubSecTimeOriginal
    {ExifDirectory::exif, 0x829d},             // FNumber
    {ExifDirectory::exif, 0x920a},             // FocalLength
    {ExifDirectory::exif, 0x9204},             // ExposureBiasValue
    {ExifDirectory::exif, 0xa402},             // ExposureMode
    {ExifDirectory::canon_shot_info, 0x0010},  // AutoExposureBracketing
    {ExifDirectory::sony1, 0xb049},            // ReleaseMode
    {ExifDirectory::sony2, 0xb049},            // ReleaseMode, in a maker note without header
    {ExifDirectory::nikon3, 0x0089},           // ShootingMode
}};
enum ShotSlot : std::size_t {
  SUBSEC,
  F_NUMBER,
  FOCAL_LENGTH,
  EXPOSURE_BIAS,
  EXPOSURE_MODE,
  CANON_AEB,
  SONY_RELEASE,
  SONY_RELEASE_BARE,
  NIKON_SHOOTING
};

// The bracket marks' values.
constexpr std::uint32_t EXPOSURE_MODE_AUTO_BRACKET = 2;
constexpr std::uint32_t EXPOSURE_MODE_LAST = 2;
constexpr std::uint32_t SONY_EXPOSURE_BRACKETING = 5;
constexpr std::array<std::uint32_t, 4> SONY_OTHER_RELEASES{0, 2, 6, 8};
constexpr std::uint32_t NIKON_EXPOSURE_BRACKETING_BIT = 1u << 4;

// Everything read from a main file, in one pass: the capture dates, the rating, the orientation
// and the shot settings.
constexpr std::array<ExifTagId, 4 + SHOT_TAGS.size()> MAIN_FILE_TAGS{
    {CAPTURE_DATE_TAGS[0], CAPTURE_DATE_TAGS[1], RATING_TAGS[0], ORIENTATION_TAGS[0], SHOT_TAGS[0],
     SHOT_TAGS[1], SHOT_TAGS[2], SHOT_TAGS[3], SHOT_TAGS[4], SHOT_TAGS[5], SHOT_TAGS[6],
     SHOT_TAGS[7], SHOT_TAGS[8]}};
constexpr std::size_t FIRST_SHOT_TAG = 4;

// Sub-second texts count tenths, hundredths and thousandths from their first digit.
constexpr std::size_t SUBSEC_DIGITS = 3;

// EXIF orientations: 1 upright as stored ... 8 turned a quarter clockwise to be upright.
constexpr std::uint32_t FIRST_ORIENTATION = 1, LAST_ORIENTATION = 8;

// "YYYY:MM:DD hh:mm:ss": its length and where the separators stand.
constexpr std::size_t EXIF_DATE_LENGTH = 19;
constexpr std::array<std::size_t, 5> EXIF_DATE_COLONS_AND_BLANK{4, 7, 10, 13, 16};
constexpr std::size_t EXIF_DATE_BLANK = 10;

// Days before each month in a common year.
constexpr std::array<std::int64_t, 12> DAYS_BEFORE_MONTH{0,   31,  59,  90,  120, 151,
                                                         181, 212, 243, 273, 304, 334};

constexpr std::int64_t SECONDS_PER_DAY = 86400;
constexpr std::int64_t EPOCH_YEAR = 1970;

// The two ways a sidecar states a rating, tried in this order.
constexpr std::string_view RATING_ATTRIBUTE = "xmp:Rating=\"";
constexpr std::string_view RATING_ELEMENT = "<xmp:Rating>";

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

std::int64_t number_at(std::string_view text, std::size_t from, std::size_t length) {
  std::int64_t value = 0;
  for (std::size_t i = from; i < from + length; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

// The value of the run of ASCII digits starting at `from`; nothing when the run is empty or its
// value does not fit 32 bits.
std::optional<std::uint32_t> digits_at(std::string_view text, std::size_t from) {
  std::uint64_t value = 0;
  std::size_t i = from;
  for (; i < text.size() && is_digit(text[i]); ++i) {
    value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    // Digits only ever make the value larger, so the first overflow settles it.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  if (i == from) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

std::optional<std::uint32_t> rating_after(std::string_view text, std::string_view marker) {
  const auto at = text.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  return digits_at(text, at + marker.size());
}

using ExifFields = std::optional<std::vector<std::optional<ExifField>>>;

// The capture time that date fields give, in the order they are tried.
std::optional<std::int64_t> capture_time_of(std::span<const std::optional<ExifField>> dates) {
  for (const std::optional<ExifField>& field : dates) {
    if (!field || field->type != ExifValueType::ascii) continue;
    if (const auto seconds = exif_date_seconds(field->text)) return *seconds;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> rating_of(const std::optional<ExifField>& rating) {
  if (!rating) return std::nullopt;
  switch (rating->type) {
    case ExifValueType::byte:
    case ExifValueType::short_int:
    case ExifValueType::long_int:
      return rating->first;
    default:
      return std::nullopt;
  }
}

std::uint8_t orientation_of(const std::optional<ExifField>& orientation) {
  if (!orientation || orientation->type != ExifValueType::short_int || !orientation->first)
    return 1;
  const std::uint32_t value = *orientation->first;
  return value >= FIRST_ORIENTATION && value <= LAST_ORIENTATION ? std::uint8_t(value) : 1;
}

// A positive RATIONAL as a number; nothing for 0/0, x/0 and 0.
std::optional<double> positive_ratio(const std::optional<ExifField>& field) {
  if (!field || field->type != ExifValueType::rational || !field->ratio) return std::nullopt;
  if (field->ratio->numerator == 0 || field->ratio->denominator == 0) return std::nullopt;
  return double(field->ratio->numerator) / double(field->ratio->denominator);
}

std::optional<double> signed_ratio(const std::optional<ExifField>& field) {
  if (!field || field->type != ExifValueType::signed_rational || !field->signed_ratio)
    return std::nullopt;
  if (field->signed_ratio->denominator == 0) return std::nullopt;
  return double(field->signed_ratio->numerator) / double(field->signed_ratio->denominator);
}

// A SHORT or SSHORT as a signed number (a SHORT of 65535 is Canon's -1).
std::optional<std::int32_t> short_of(const std::optional<ExifField>& field) {
  if (!field) return std::nullopt;
  if (field->type == ExifValueType::signed_short) return field->signed_first;
  if (field->type == ExifValueType::short_int && field->first)
    return std::int32_t(std::int16_t(std::uint16_t(*field->first)));
  return std::nullopt;
}

std::optional<std::uint32_t> unsigned_short_of(const std::optional<ExifField>& field) {
  if (!field || field->type != ExifValueType::short_int) return std::nullopt;
  return field->first;
}

// Whether the camera marks the shot as a frame of an exposure bracket; the standard tag first,
// then the maker notes, the first that says anything deciding.
std::optional<bool> bracket_mark_of(std::span<const std::optional<ExifField>> shot) {
  if (const auto mode = unsigned_short_of(shot[EXPOSURE_MODE]); mode && *mode <= EXPOSURE_MODE_LAST)
    return *mode == EXPOSURE_MODE_AUTO_BRACKET;
  if (const auto aeb = short_of(shot[CANON_AEB])) return *aeb != 0;
  for (const ShotSlot slot : {SONY_RELEASE, SONY_RELEASE_BARE}) {
    const auto release = unsigned_short_of(shot[slot]);
    if (!release) continue;
    if (*release == SONY_EXPOSURE_BRACKETING) return true;
    if (std::find(SONY_OTHER_RELEASES.begin(), SONY_OTHER_RELEASES.end(), *release) !=
        SONY_OTHER_RELEASES.end())
      return false;
  }
  if (const auto mode = unsigned_short_of(shot[NIKON_SHOOTING]))
    return (*mode & NIKON_EXPOSURE_BRACKETING_BIT) != 0;
  return std::nullopt;
}

// The rating among fields read with RATING_TAGS.
std::optional<std::uint32_t> exif_rating(const ExifFields& fields) {
  if (!fields) return std::nullopt;
  return rating_of((*fields)[0]);
}

// Sidecars hold a few kilobytes (darktable's history can reach a few hundred); anything far
// larger is no sidecar worth reading.
constexpr std::uint64_t MAX_SIDECAR_BYTES = 16 << 20;

std::optional<std::uint32_t> sidecar_text_rating(const std::filesystem::path& sidecar) {
  const auto bytes = platform::read_whole_file(sidecar, MAX_SIDECAR_BYTES);
  if (!bytes || !core::is_valid_utf8(bytes.value().text())) return std::nullopt;
  return sidecar_rating(bytes.value().text());
}

std::optional<std::uint32_t> sidecar_file_rating(const std::filesystem::path& file) {
  const auto sidecar = core::sidecar_path(file.native());
  if (!sidecar) return std::nullopt;
  return sidecar_text_rating(*sidecar);
}

std::optional<std::uint32_t> named_sidecar_rating(const std::filesystem::path& file) {
  const auto sidecar = named_sidecar(file);
  if (!sidecar) return std::nullopt;
  return sidecar_text_rating(*sidecar);
}

// The rating of an embedded XMP packet; negative ones (rejected in the program that wrote them)
// count as none.
std::optional<std::uint32_t> embedded_rating(const std::optional<std::string>& packet) {
  if (!packet) return std::nullopt;
  const auto rating = platform::xmp_packet_rating(*packet);
  if (!rating || *rating < 0) return std::nullopt;
  return static_cast<std::uint32_t>(
      std::min<std::int64_t>(*rating, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

std::optional<std::int64_t> exif_date_seconds(std::string_view text) {
  if (text.size() < EXIF_DATE_LENGTH) return std::nullopt;
  for (std::size_t i = 0; i < EXIF_DATE_LENGTH; ++i) {
    const bool separator =
        std::find(EXIF_DATE_COLONS_AND_BLANK.begin(), EXIF_DATE_COLONS_AND_BLANK.end(), i) !=
        EXIF_DATE_COLONS_AND_BLANK.end();
    const char wanted = i == EXIF_DATE_BLANK ? ' ' : ':';
    if (separator ? text[i] != wanted : !is_digit(text[i])) return std::nullopt;
  }
  const std::int64_t year = number_at(text, 0, 4);
  const std::int64_t month = number_at(text, 5, 2);
  const std::int64_t day = number_at(text, 8, 2);
  const std::int64_t hour = number_at(text, 11, 2);
  const std::int64_t minute = number_at(text, 14, 2);
  const std::int64_t second = number_at(text, 17, 2);

  const std::int64_t leap = (year % 4 == 0 && month > 2) ? 1 : 0;
  // C++ division truncates toward zero, which is the rule for years before 1969 too.
  const std::int64_t days = 365 * (year - EPOCH_YEAR) + (year - (EPOCH_YEAR - 1)) / 4 +
                            DAYS_BEFORE_MONTH[std::clamp<std::int64_t>(month - 1, 0, 11)] + leap +
                            (day - 1);
  return days * SECONDS_PER_DAY + hour * 3600 + minute * 60 + second;
}

std::optional<std::uint16_t> subsec_milliseconds(std::string_view text) {
  if (text.empty() || !is_digit(text[0])) return std::nullopt;
  std::uint16_t ms = 0;
  std::uint16_t scale = 100;
  for (std::size_t i = 0; i < SUBSEC_DIGITS && i < text.size() && is_digit(text[i]); ++i) {
    ms = std::uint16_t(ms + (text[i] - '0') * scale);
    scale /= 10;
  }
  return ms;
}

std::optional<std::uint32_t> sidecar_rating(std::string_view text) {
  if (auto rating = rating_after(text, RATING_ATTRIBUTE)) return rating;
  return rating_after(text, RATING_ELEMENT);
}

std::int64_t modification_seconds(const std::filesystem::path& file) {
  std::error_code error;
  const auto written = std::filesystem::last_write_time(file, error);
  if (error) return 0;
  const auto since_epoch = std::chrono::file_clock::to_sys(written).time_since_epoch();
  // duration_cast drops the fraction; a time before 1970 is no time at all here.
  return std::max<std::int64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count(), 0);
}

std::int64_t read_capture_time(const std::filesystem::path& main) {
  if (const auto fields = platform::read_exif_fields(main, CAPTURE_DATE_TAGS)) {
    if (const auto seconds = capture_time_of(*fields)) return *seconds;
  }
  return modification_seconds(main);
}

namespace {

// The rating of both files, given the main file's EXIF rating and embedded XMP packet. Each
// file's EXIF and XMP are read together (platform::read_embedded_metadata): one parse of a RAW
// file instead of two.
RatingFound rating_with(std::optional<std::uint32_t> main_exif,
                        const std::optional<std::string>& main_xmp,
                        const std::filesystem::path& main,
                        const std::optional<std::filesystem::path>& raw) {
  std::uint32_t rating = 0;
  RatingSource source = RatingSource::none;
  // Compared clamped, so a 9 found after a 5 does not take the name from the 5.
  const auto take = [&](std::optional<std::uint32_t> found, RatingSource from) {
    if (found && std::min(*found, MAX_RATING) > rating) {
      rating = std::min(*found, MAX_RATING);
      source = from;
    }
  };
  take(main_exif, RatingSource::main_exif);
  take(sidecar_file_rating(main), RatingSource::main_sidecar);
  take(named_sidecar_rating(main), RatingSource::main_named_sidecar);
  take(embedded_rating(main_xmp), RatingSource::main_xmp);
  if (raw) {
    const platform::EmbeddedMetadata embedded = platform::read_embedded_metadata(*raw, RATING_TAGS);
    take(exif_rating(embedded.fields), RatingSource::raw_exif);
    take(sidecar_file_rating(*raw), RatingSource::raw_sidecar);
    take(named_sidecar_rating(*raw), RatingSource::raw_named_sidecar);
    take(embedded_rating(embedded.xmp), RatingSource::raw_xmp);
  }
  return {static_cast<std::uint8_t>(rating), source};
}

}  // namespace

RatingFound find_rating(const std::filesystem::path& main,
                        const std::optional<std::filesystem::path>& raw) {
  const platform::EmbeddedMetadata embedded = platform::read_embedded_metadata(main, RATING_TAGS);
  return rating_with(exif_rating(embedded.fields), embedded.xmp, main, raw);
}

std::uint8_t read_rating(const std::filesystem::path& main,
                         const std::optional<std::filesystem::path>& raw) {
  return find_rating(main, raw).rating;
}

std::uint8_t read_orientation(const std::filesystem::path& file) {
  const auto fields = platform::read_exif_fields(file, ORIENTATION_TAGS);
  return fields ? orientation_of((*fields)[0]) : 1;
}

PhotoMetadata read_photo_metadata(const std::filesystem::path& main,
                                  const std::optional<std::filesystem::path>& raw) {
  PhotoMetadata metadata;
  const platform::EmbeddedMetadata embedded =
      platform::read_embedded_metadata(main, MAIN_FILE_TAGS);
  const ExifFields& fields = embedded.fields;
  std::optional<std::int64_t> taken_at;
  std::optional<std::uint32_t> main_rating;
  if (fields) {
    const std::span<const std::optional<ExifField>> all(*fields);
    taken_at = capture_time_of(all.first(CAPTURE_DATE_TAGS.size()));
    main_rating = rating_of(all[CAPTURE_DATE_TAGS.size()]);
    metadata.orientation = orientation_of(all[CAPTURE_DATE_TAGS.size() + 1]);
    const auto shot = all.subspan(FIRST_SHOT_TAG, SHOT_TAGS.size());
    metadata.exposure_bias = signed_ratio(shot[EXPOSURE_BIAS]);
    metadata.shot.dated = taken_at.has_value();
    // The sub-second belongs to DateTimeOriginal; a time from DateTime has none.
    if (taken_at && shot[SUBSEC] && shot[SUBSEC]->type == ExifValueType::ascii && all[0] &&
        capture_time_of(all.first(1)))
      metadata.shot.subsec_ms = subsec_milliseconds(shot[SUBSEC]->text);
    metadata.shot.f_number = positive_ratio(shot[F_NUMBER]);
    metadata.shot.focal_length = positive_ratio(shot[FOCAL_LENGTH]);
    metadata.shot.bracket_mark = bracket_mark_of(shot);
  }
  metadata.taken_at = taken_at ? *taken_at : modification_seconds(main);
  const RatingFound rating = rating_with(main_rating, embedded.xmp, main, raw);
  metadata.rating = rating.rating;
  metadata.rating_source = rating.source;
  return metadata;
}

}  // namespace quenvo::scan
