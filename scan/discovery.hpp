// Discovery: the photos of a folder, paired RAW with image, in scan order.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quenvo::scan {

inline constexpr std::array<std::string_view, 9> IMAGE_EXTS{"jpg",  "jpeg", "png",  "webp", "tif",
                                                            "tiff", "heic", "heif", "hif"};
inline constexpr std::array<std::string_view, 28> RAW_EXTS{
    "cr2", "cr3", "crw", "nef", "nrw", "arw", "srf", "sr2", "dng", "raf",
    "orf", "rw2", "pef", "ptx", "rwl", "srw", "iiq", "3fr", "fff", "mef",
    "mos", "x3f", "dcr", "kdc", "k25", "mrw", "erf", "gpr"};

// True when the path's file name has an extension that, lower-cased, is an entry of `table`.
bool is_ext(const std::filesystem::path& path, std::span<const std::string_view> table);

struct PhotoPair {
  std::filesystem::path main;  // the ordinary image, or the RAW file when there is none
  std::optional<std::filesystem::path> raw;  // the RAW companion of an ordinary image
};

// Never fails: what cannot be read is skipped.
std::vector<PhotoPair> find_photo_pairs(const std::filesystem::path& folder);

}  // namespace quenvo::scan
