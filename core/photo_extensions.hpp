// Which files are photos, by the extension of their name: the one list that discovery, the
// decoders, photo_info, export and the page's image scheme all follow.
//
// Extensions are compared after Unicode lower-casing (so "x.JPEG" and a Kelvin-sign "x.\u212Adc"
// are photos), and only when the extension is valid UTF-8; the stem does not matter.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>

namespace quenvo::core {

// The decoder an ordinary image needs.
enum class ImageFormat { jpeg, png, webp, tiff, heif };

struct ImageExtension {
  std::string_view name;  // lower case, without the dot
  ImageFormat format;
};

inline constexpr std::array<ImageExtension, 9> IMAGE_EXTENSIONS{{
    {"jpg", ImageFormat::jpeg},
    {"jpeg", ImageFormat::jpeg},
    {"png", ImageFormat::png},
    {"webp", ImageFormat::webp},
    {"tif", ImageFormat::tiff},
    {"tiff", ImageFormat::tiff},
    {"heic", ImageFormat::heif},
    {"heif", ImageFormat::heif},
    {"hif", ImageFormat::heif},
}};

// Camera RAW files, read through LibRaw; lower case, without the dot.
inline constexpr std::array<std::string_view, 28> RAW_EXTENSIONS{
    "cr2", "cr3", "crw", "nef", "nrw", "arw", "srf", "sr2", "dng", "raf",
    "orf", "rw2", "pef", "ptx", "rwl", "srw", "iiq", "3fr", "fff", "mef",
    "mos", "x3f", "dcr", "kdc", "k25", "mrw", "erf", "gpr"};

// The format of an ordinary image, or nothing for a RAW file or a file that is no photo.
std::optional<ImageFormat> image_format_of(const std::filesystem::path& path);

// True for a camera RAW file.
bool is_raw_file(const std::filesystem::path& path);

// True for an ordinary image or a RAW file.
bool is_photo_file(const std::filesystem::path& path);

}  // namespace quenvo::core
