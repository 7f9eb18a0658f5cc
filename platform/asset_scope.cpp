/*
 * Turns an asset URL into a canonical path with a content type, or into a failure that gives the
 * reason. A request passes through decoding, canonicalisation, the root comparison, the file check
 * and the type lookup in that order, and the first step that fails ends it. The caller supplies
 * the roots; asset_roots builds such a list in the canonical form that the plain text comparison
 * relies on. No state is kept between calls.
 */
#include "platform/asset_scope.hpp"

#include <algorithm>
#include <system_error>

#include "core/photo_extensions.hpp"
#include "platform/paths.hpp"

namespace quenvo::platform {
namespace {

// The content type of each photo format the web view can show. The cache holds JPEG only; the
// others keep an original of the folder viewable should the page ever show one. HEIF is left
// out: the web view cannot decode it, so serving it would only waste a read.
std::optional<std::string_view> content_type_of(core::ImageFormat format) {
  switch (format) {
    case core::ImageFormat::jpeg:
      return "image/jpeg";
    case core::ImageFormat::png:
      return "image/png";
    case core::ImageFormat::webp:
      return "image/webp";
    case core::ImageFormat::tiff:
      return "image/tiff";
    case core::ImageFormat::heif:
      return std::nullopt;
  }
  return std::nullopt;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Escapes become single bytes: "%2F" gives 2 × 16 + 15 = 47, which is "/". A "+" stays a plus, as
// this is not form encoding.
std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // Both digits must exist: "%2" has size 2, so at i = 0 the test 2 >= 2 refuses it, while "%2F"
    // passes.
    if (i + 2 >= text.size()) return std::nullopt;  // a cut-off escape
    const int high = hex_value(text[i + 1]);
    const int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return out;
}

// The canonical form of an existing path, or nothing.
std::optional<std::filesystem::path> canonical_or_none(const std::filesystem::path& path) {
  std::error_code error;
  auto canonical = std::filesystem::canonical(path, error);
  if (error) return std::nullopt;
  return canonical;
}

}  // namespace

std::optional<std::string> asset_url_path(std::string_view url) {
  const std::string prefix = std::string(ASSET_SCHEME) + "://" + std::string(ASSET_HOST) + "/";
  if (!url.starts_with(prefix)) return std::nullopt;
  std::string_view encoded = url.substr(prefix.size());
  // Cut before decoding, so that an escaped "%3F" or "%23" stays part of the file name.
  encoded = encoded.substr(0, encoded.find_first_of("?#"));
  auto path = percent_decode(encoded);
  // The slash after the host belongs to the prefix, so the path must bring its own, normally as
  // "%2F".
  if (!path || path->empty() || path->front() != '/') return std::nullopt;
  // System calls end a path at the first NUL and would look up a shorter name than the one given
  // here.
  if (path->find('\0') != std::string::npos) return std::nullopt;
  return path;
}

std::filesystem::path app_cache_root() {
  const auto app = app_cache_dir();
  return app.empty() ? preview_cache_dir() : app;
}

std::vector<std::filesystem::path> asset_roots() {
  std::vector<std::filesystem::path> candidates;
  if (auto home = home_dir(); !home.empty()) candidates.push_back(home);
  candidates.push_back(app_cache_root());
  for (std::string_view volume : VOLUME_ROOTS) candidates.emplace_back(volume);

  std::vector<std::filesystem::path> roots;
  for (const auto& candidate : candidates) {
    const auto canonical = canonical_or_none(candidate);
    if (!canonical || *canonical == canonical->root_path()) continue;
    // Only equal roots are merged; one nested in another stays and does no harm.
    if (std::find(roots.begin(), roots.end(), *canonical) == roots.end()) {
      roots.push_back(*canonical);
    }
  }
  return roots;
}

bool within_roots(const std::filesystem::path& canonical,
                  std::span<const std::filesystem::path> roots) {
  const std::string& file = canonical.native();
  for (const auto& root : roots) {
    std::string prefix = root.native();
    if (prefix.empty()) continue;
    // With the slash added, "/mnt" becomes "/mnt/" and no longer matches "/mnt2/a.jpg".
    if (prefix.back() != '/') prefix.push_back('/');
    if (file.size() > prefix.size() && file.starts_with(prefix)) return true;
  }
  return false;
}

std::optional<std::string_view> image_content_type(const std::filesystem::path& path) {
  const auto format = core::image_format_of(path);
  return format ? content_type_of(*format) : std::nullopt;
}

core::Result<AssetFile> resolve_asset(std::string_view url,
                                      std::span<const std::filesystem::path> roots) {
  const auto path = asset_url_path(url);
  if (!path) return core::Failure{"not an asset URL"};
  const auto canonical = canonical_or_none(*path);
  if (!canonical) return core::Failure{"no such file"};
  if (!within_roots(*canonical, roots)) return core::Failure{"outside the access scope"};
  std::error_code error;
  // With the error argument a failed status query returns false instead of throwing, so it is
  // refused too.
  if (!std::filesystem::is_regular_file(*canonical, error)) return core::Failure{"not a file"};
  const auto type = image_content_type(*canonical);
  if (!type) return core::Failure{"not an image"};
  // The type points to a string literal, so the view stays valid after the return.
  return AssetFile{*canonical, *type};
}

}  // namespace quenvo::platform
