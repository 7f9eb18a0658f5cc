/*
 * Unpacks the embedded page into a map from path to bytes and content type. The first file that
 * fails ends the decoding, so the caller gets a complete page or an error. Content types are
 * settled here once, from each path's extension.
 */
#include "shell/gtk/page_files.hpp"

#include <brotli/decode.h>

#include <array>
#include <utility>

namespace quenvo::shell {
namespace {

// Content types by extension; everything the page build emits is listed.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> CONTENT_TYPES{{
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".woff2", "font/woff2"},
    {".woff", "font/woff"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".ico", "image/x-icon"},
    {".json", "application/json"},
    {".webmanifest", "application/manifest+json"},
    {".txt", "text/plain; charset=utf-8"},
}};

constexpr std::string_view UNKNOWN_TYPE = "application/octet-stream";

}  // namespace

std::string_view page_content_type(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: in "/a.b/file" the dot is at 2 and the slash
  // at 4, so the type is unknown.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return UNKNOWN_TYPE;
  }
  // Keeps the dot, as the table does; "/app.min.js" gives ".js". The comparison is case-sensitive.
  const std::string_view extension = path.substr(dot);
  for (const auto& [known, type] : CONTENT_TYPES) {
    if (extension == known) return type;
  }
  return UNKNOWN_TYPE;
}

core::Result<PageFiles> decode_page(std::span<const EmbeddedFile> files) {
  PageFiles page;
  for (const EmbeddedFile& file : files) {
    std::string bytes(file.size, '\0');
    // Goes in as the buffer's capacity and comes out as the number of bytes written. Data that is
    // too long fails by status; data that is too short decodes successfully and is caught by the
    // size comparison.
    std::size_t decoded = file.size;
    const auto status = BrotliDecoderDecompress(file.packed_size, file.packed, &decoded,
                                                reinterpret_cast<std::uint8_t*>(bytes.data()));
    if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != file.size) {
      return core::Failure{std::string("page file ") + file.path + " does not decode"};
    }
    page.emplace(file.path, PageFile{std::string(page_content_type(file.path)), std::move(bytes)});
  }
  if (page.find(PAGE_ENTRY) == page.end()) {
    return core::Failure{"the page has no " + std::string(PAGE_ENTRY)};
  }
  return page;
}

}  // namespace quenvo::shell
