// read_photo_info: the shooting information a photographer checks between two frames (exposure,
// aperture, ISO, focal length, lens, camera, capture time, pixel size) and the file's size.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quenvo::scan {

// Each field is nothing when the photo does not say or says something unusable.
struct PhotoInfo {
  std::optional<std::string> exposure;      // "1/250", "2 s"
  std::optional<std::string> aperture;      // "f/2.8"
  std::optional<std::uint32_t> iso;         // 400
  std::optional<std::string> focal_length;  // "85 mm"
  std::optional<std::string> lens;          // the lens model as the camera wrote it
  std::optional<std::string> camera;        // make and model, the make said once
  std::optional<std::string> taken;         // "2024-05-01 12:34:56", the camera's wall clock
  std::optional<std::uint32_t> width;       // pixels as stored, before any turn
  std::optional<std::uint32_t> height;
  std::optional<std::uint64_t> file_size;  // bytes of the main file
};

// Reads `file`'s EXIF data through the scan's EXIF reader (the same formats and limits). A file
// whose name is not a photo's is not opened at all; a file without EXIF data gives only its size.
PhotoInfo read_photo_info(const std::filesystem::path& file);

// The rules on their own, so each can be checked directly. Each gives nothing for an unusable
// value.

// An exposure time of numerator/denominator seconds: "1/250" below a second, else "2 s", "1.3 s".
std::optional<std::string> exposure_text(std::uint32_t numerator, std::uint32_t denominator);
// An f-number: "f/2.8", "f/8", "f/11".
std::optional<std::string> aperture_text(double f_number);
// An APEX aperture value as an f-number, 2^(value / 2).
std::optional<double> apex_f_number(std::uint32_t numerator, std::uint32_t denominator);
// A focal length in millimetres: "85 mm", "18.5 mm".
std::optional<std::string> focal_length_text(std::uint32_t numerator, std::uint32_t denominator);
// An EXIF date "YYYY:MM:DD hh:mm:ss" as "YYYY-MM-DD hh:mm:ss"; nothing for another form, a field
// out of range or the all-zero date of a camera whose clock was never set.
std::optional<std::string> taken_text(std::string_view exif_date);
// A camera's name from EXIF Make and Model: the model alone when it already names the make
// ("Canon" + "Canon EOS R5"), else both ("SONY" + "ILCE-7M4").
std::optional<std::string> camera_text(std::string_view make, std::string_view model);
// An EXIF text as the page may show it: control characters dropped, blanks trimmed, text that is
// not UTF-8 kept to its printable ASCII, at most MAX_INFO_TEXT_BYTES; nothing when empty.
std::optional<std::string> info_text(std::string_view raw);

// Longest text field answered; real lens and camera names are far shorter.
inline constexpr std::size_t MAX_INFO_TEXT_BYTES = 120;

}  // namespace quenvo::scan
