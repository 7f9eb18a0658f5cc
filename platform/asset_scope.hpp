// The "asset" URL scheme through which the page shows cache images, and the access scope that
// decides which files of the disk it may read.
//
// A URL is "asset://localhost/" followed by the whole absolute path encoded as one URI
// component. The check decodes it, resolves the path to its canonical form (symlinks followed,
// "." and ".." removed) and only then compares it with the roots, so neither a traversal nor a
// symlink can lead out of scope. A root covers what lies below it, never the root itself, and the
// comparison respects the "/" boundary ("/home/al" does not cover "/home/alice"). Only regular
// files with an image extension are served.
//
// Free of GTK and WebKit so that the rules can be tested on their own; the window's scheme
// handler calls `resolve_asset` and streams the file it answers.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace quenvo::platform {

// Scheme and host of cache-image URLs, as the page builds them.
inline constexpr std::string_view ASSET_SCHEME = "asset";
inline constexpr std::string_view ASSET_HOST = "localhost";

// Linux stands in these mount roots for the "/Volumes" of removable and network volumes.
inline constexpr std::string_view VOLUME_ROOTS[] = {"/media", "/run/media", "/mnt"};

// The absolute path carried by an asset URL, percent-decoded. Nothing when the URL has another
// scheme or host, a malformed escape, an encoded NUL, or a path that is not absolute. A query or
// fragment after the encoded path is ignored.
std::optional<std::string> asset_url_path(std::string_view url);

// The application's per-user cache folder (where the scan keeps its previews), or, when no
// user cache folder is known, the temporary folder the scan falls back to.
std::filesystem::path app_cache_root();

// The roots in their canonical form: $HOME, the application's cache folder and the volume roots.
// Roots that do not exist are left out, and so is "/" itself, which would open the whole disk.
std::vector<std::filesystem::path> asset_roots();

// True when `canonical` lies strictly below one of `roots`. Both sides must be canonical.
bool within_roots(const std::filesystem::path& canonical,
                  std::span<const std::filesystem::path> roots);

// The content type of an image file by its extension (any letter case), or nothing.
std::optional<std::string_view> image_content_type(const std::filesystem::path& path);

struct AssetFile {
  std::filesystem::path path;     // canonical
  std::string_view content_type;  // an image type
};

// The file an asset URL may serve, or the reason it is refused.
core::Result<AssetFile> resolve_asset(std::string_view url,
                                      std::span<const std::filesystem::path> roots);

}  // namespace quenvo::platform
